/*
 * Shows a day's attendance counts for the schools in its scope and opens the matching name lists.
 * Two streams feed it, one for schools and one for the chosen day's attendance; their handlers
 * store what arrived and call refresh, which derives the rows, messages and cards from the stored
 * state. Choosing another school filters rows already held, while choosing another day replaces
 * the attendance stream. The static functions filter, count and group without touching the page,
 * and the names page uses the same grouping.
 */
#include "supervision/monitor_attendance_page.h"

#include "attendance/attendance_day_picker.h"
#include "plans/monitor_plans_page.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "supervision/monitor_attendance_names_page.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QCoroTask>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The stored status values. They are matched exactly, but after the row's status has been trimmed.
const QString kMonitorPresent = u"حاضر"_s;
const QString kMonitorAbsent = u"غائب"_s;

QString monitorTrimmed(const QVariantMap &row, const QString &key)
{
    return RecordText::of(row, key).trimmed();
}

// A label of a group: the trimmed field, the general word when it is missing or blank.
QString monitorLabel(const QVariantMap &row, const QString &key, const QString &fallback)
{
    const QString text = monitorTrimmed(row, key);
    return text.isEmpty() ? fallback : text;
}

// A mode other than "present" or "absent" counts as "all", which still means only these two
// statuses: a row with a blank or different status belongs to no list.
bool monitorInMode(const QString &status, const QString &mode)
{
    if (mode == u"present"_s)
        return status == kMonitorPresent;
    if (mode == u"absent"_s)
        return status == kMonitorAbsent;
    return status == kMonitorPresent || status == kMonitorAbsent;
}

// What one of the three cards shows, with the mode handed to the names page when it is clicked.
struct MonitorChoice
{
    QString name;
    QString title;
    QString subtitle;
    int count;
    QColor colour;
    QString mode;
};

} // namespace

// The order matters: the stream handlers and refresh write to widgets made by buildUi, and the
// first refresh puts up the date and the busy ring while both streams are still awaited.
MonitorAttendancePage::MonitorAttendancePage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_scope(MonitorPlansParts::scopeOf(schoolIds)),
      m_day(QDate::currentDate())
{
    setObjectName(u"monitorAttendancePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    buildUi();
    subscribe();
    refresh();
}

MonitorAttendancePage::~MonitorAttendancePage() = default;

// Zero-padded because the result is compared as text with the stored date: 7 March 2024 gives
// "2024-03-07", and "2024-3-7" would match nothing.
QString MonitorAttendancePage::dayKey(const QDate &day)
{
    return u"%1-%2-%3"_s.arg(day.year(), 4, 10, QChar(u'0'))
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(day.day(), 2, 10, QChar(u'0'));
}

QString MonitorAttendancePage::dateText(const QDate &day)
{
    // Starts with Monday because dayOfWeek() runs from 1 for Monday to 7 for Sunday. 7 March 2024
    // is a Thursday, so 4 - 1 picks index 3 and the text is "الخميس - 07/03/2024".
    static const QStringList weekdays{u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                      u"الجمعة"_s,  u"السبت"_s,    u"الأحد"_s};
    return weekdays.value(day.dayOfWeek() - 1) + u" - "_s
           + u"%1/%2/%3"_s.arg(day.day(), 2, 10, QChar(u'0')).arg(day.month(), 2, 10, QChar(u'0')).arg(day.year());
}

// Keeps the rows in their incoming order. The type and day are tested again although the stream
// already filters by them, so the result is right for an unfiltered list too.
QList<QVariantMap> MonitorAttendancePage::dayRows(const QList<QVariantMap> &rows, const QString &dayKey,
                                                  const QStringList &scope, const QString &schoolId)
{
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        if (RecordText::of(row, u"attendanceType"_s) != u"dailyGeneral"_s || RecordText::of(row, u"date"_s) != dayKey)
            continue;
        const QString school = monitorTrimmed(row, u"schoolId"_s);
        // The scope applies even when one school is chosen, and an empty schoolId means the whole
        // scope. An empty scope therefore keeps no row.
        if (!scope.contains(school) || (!schoolId.isEmpty() && school != schoolId))
            continue;
        kept << row;
    }
    return kept;
}

int MonitorAttendancePage::countStatus(const QList<QVariantMap> &rows, const QString &status)
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [&](const QVariantMap &row) { return monitorTrimmed(row, u"status"_s) == status; }));
}

// Works in three passes: rows are put into groups, each group's students are sorted, then the
// groups themselves. Rows outside the mode are dropped first, so a group without rows can't arise.
QList<MonitorAttendanceGroup> MonitorAttendancePage::groups(const QList<QVariantMap> &rows, const QString &mode,
                                                            const QMap<QString, QString> &schoolNames)
{
    QList<MonitorAttendanceGroup> groups;
    // Positions are stored instead of pointers because appending to the list may move its
    // elements. They hold only until the groups are sorted at the end.
    QHash<QString, qsizetype> index; // key of school, grade and section -> position in groups
    for (const QVariantMap &row : rows) {
        if (!monitorInMode(monitorTrimmed(row, u"status"_s), mode))
            continue;
        const QString schoolId = monitorTrimmed(row, u"schoolId"_s);
        // Only an absent field takes the general word into the key; a blank one is keyed as empty
        // text. The two stay separate groups, though both show the same label.
        const QString grade = row.contains(u"gradeName"_s) ? monitorTrimmed(row, u"gradeName"_s) : u"بدون صف"_s;
        const QString section =
            row.contains(u"sectionName"_s) ? monitorTrimmed(row, u"sectionName"_s) : u"بدون شعبة"_s;
        // The separator keeps neighbouring parts from running together: grade "1" with section
        // "12" and grade "11" with section "2" would otherwise both end in "112".
        const QString key = schoolId + u'\x1f' + grade + u'\x1f' + section;
        auto found = index.constFind(key);
        if (found == index.cend()) {
            MonitorAttendanceGroup group;
            // The first row of a group settles its school name: the row's own text, then the name
            // from the schools documents, then a general word. Later rows of the group don't
            // change it.
            group.schoolName = monitorTrimmed(row, u"schoolName"_s);
            if (group.schoolName.isEmpty())
                group.schoolName = schoolNames.value(schoolId).trimmed();
            if (group.schoolName.isEmpty())
                group.schoolName = u"مدرسة"_s;
            group.gradeName = monitorLabel(row, u"gradeName"_s, u"بدون صف"_s);
            group.sectionName = monitorLabel(row, u"sectionName"_s, u"بدون شعبة"_s);
            // The size before the append is the position the new group is about to get: with two
            // groups present it is stored as 2.
            found = index.insert(key, groups.size());
            groups << group;
        }
        groups[*found].rows << row;
    }
    // Plain text order of the names as stored, untrimmed. Students with equal names keep the order
    // of the rows.
    for (MonitorAttendanceGroup &group : groups) {
        std::stable_sort(group.rows.begin(), group.rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::of(a, u"studentName"_s) < RecordText::of(b, u"studentName"_s);
        });
    }
    // School name first, then grade, then section. Grades go through compareAcademicGrades instead
    // of a text comparison, and its sign decides; 0 passes the choice on to the section.
    std::stable_sort(groups.begin(), groups.end(), [](const MonitorAttendanceGroup &a, const MonitorAttendanceGroup &b) {
        if (a.schoolName != b.schoolName)
            return a.schoolName < b.schoolName;
        if (const int grade = compareAcademicGrades(a.gradeName, b.gradeName); grade != 0)
            return grade < 0;
        return a.sectionName < b.sectionName;
    });
    return groups;
}

QString MonitorAttendancePage::modeTitle(const QString &mode)
{
    if (mode == u"present"_s)
        return u"الطلاب الحاضرون"_s;
    if (mode == u"absent"_s)
        return u"الطلاب الغائبون"_s;
    return u"الحضور والغياب"_s;
}

// An invalid date changes nothing. Choosing the day already shown keeps its stream and the rows
// held, and only redraws.
void MonitorAttendancePage::setDay(const QDate &day)
{
    if (!day.isValid())
        return;
    m_day = day;
    // subscribeDay reads m_day and empties the old rows, so it has to run after the assignment
    // above and before the refresh below.
    if (dayKey(m_day) != m_streamDayKey)
        subscribeDay();
    refresh();
}

void MonitorAttendancePage::buildUi()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    column->addLayout(DovranePageBar::create(this, u"الحضور والغياب"_s, u"monitorAttendance"_s));

    QVBoxLayout *list = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"monitorAttendanceList"_s, QMargins(0, 0, 0, 0), 12, &list, content);
    column->addWidget(scroll, 1);

    // The header card: heading, the date text and the day's change.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *headerTexts = new QVBoxLayout;
    QLabel *heading = NorvoWidgetKit::boldLabel(u"سجل الإدارة"_s, header, 1.15);
    heading->setObjectName(u"monitorAttendanceHeading"_s);
    headerTexts->addWidget(heading);
    // Left empty here; refresh writes the date.
    m_dateLabel = NorvoWidgetKit::label(QString(), u"monitorAttendanceDate"_s, header);
    headerTexts->addWidget(m_dateLabel);
    headerRow->addLayout(headerTexts, 1);
    auto *change = new QPushButton(u"تغيير"_s, header);
    change->setObjectName(u"monitorAttendanceChangeDay"_s);
    DovraneTheme::setVariant(change, u"outlined"_s);
    connect(change, &QPushButton::clicked, this, [this] { QCoro::connect(pickDay(), this, [] {}); });
    headerRow->addWidget(change, 0, Qt::AlignVCenter);
    list->addWidget(new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18));

    auto *chooserRow = new QVBoxLayout;
    m_schoolChooser = new QComboBox(content);
    m_schoolChooser->setObjectName(u"monitorAttendanceSchool"_s);
    chooserRow->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, m_schoolChooser, content));
    chooserRow->addWidget(m_schoolChooser);
    list->addLayout(chooserRow);
    // activated reports only a choice made by the user, so the index set in rebuildSchoolChooser
    // doesn't come back through here and trigger another refresh.
    connect(m_schoolChooser, &QComboBox::activated, this, [this](int index) {
        // The entry for all schools carries an empty string, which is what dayRows takes as no
        // school filter.
        m_schoolId = m_schoolChooser->itemData(index).toString();
        refresh();
    });

    m_busy = new DovraneBusyRing(QColor(DovraneTheme::blue), 36, 3.5, content);
    m_busy->setObjectName(u"monitorAttendanceBusy"_s);
    list->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"monitorAttendanceError"_s, content);
    m_error->setStyleSheet(u"color: #C64242;"_s);
    m_error->hide();
    list->addWidget(m_error);

    // Holds the cards in a widget of their own, so refresh can hide and rebuild them without
    // touching the header, the chooser or the messages.
    m_body = new QWidget(content);
    m_cards = new QVBoxLayout(m_body);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    list->addWidget(m_body);
    list->addStretch(1);

    // With no schools loaded yet this leaves the single entry for all schools, so the chooser
    // isn't blank during the wait.
    rebuildSchoolChooser();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

// The schools stream is opened once for the life of the page; the attendance stream opened at the
// end is replaced whenever the day changes.
void MonitorAttendancePage::subscribe()
{
    m_schoolsStream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_schoolsStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        // A delivery carries the full list, so both collections start afresh and a school that was
        // removed disappears from them.
        m_schools.clear();
        m_schoolNames.clear();
        for (const QVariantMap &school : docs) {
            const QString id = RecordText::documentId(school).trimmed();
            if (!m_scope.contains(id))
                continue;
            m_schools << school;
            const QString name = RecordText::of(school, u"name"_s).trimmed();
            m_schoolNames.insert(id, name.isEmpty() ? u"مدرسة"_s : name);
        }
        std::stable_sort(m_schools.begin(), m_schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
        });
        m_schoolsReady = true;
        m_schoolsError.clear();
        // Has to come before refresh: the rebuild may clear m_schoolId, and refresh filters the
        // rows by it.
        rebuildSchoolChooser();
        refresh();
    });
    connect(m_schoolsStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "MonitorAttendancePage: schools:" << message;
        m_schoolsError = message;
        // refresh comes first because it composes the text of m_error, which the snack bar then
        // repeats.
        refresh();
        NorvoSnackBar::show(this, m_error->text());
    });

    subscribeDay();
}

// The day's rows only, by a server filter on the type and the day: the same rows as the whole
// collection picked on the client, read several times faster (see bench_monitor_attendance).
void MonitorAttendancePage::subscribeDay()
{
    // Cuts off the previous day's stream, so a late delivery from it can't be stored as the rows
    // of the new day.
    if (m_attendanceStream)
        m_attendanceStream->disconnect(this);
    m_attendance.clear();
    // Puts the page back into waiting, so an empty list isn't taken for a day without attendance
    // before the first delivery.
    m_attendanceReady = false;
    m_attendanceError.clear();
    m_streamDayKey = dayKey(m_day);
    m_attendanceStream = NorvoDocumentStore::streamCollection(
        u"attendance"_s, {{u"attendanceType"_s, u"dailyGeneral"_s}, {u"date"_s, m_streamDayKey}});
    connect(m_attendanceStream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &docs) {
                m_attendance = docs;
                m_attendanceReady = true;
                // A delivery after an error takes the message down again, and the next refresh
                // shows the cards.
                m_attendanceError.clear();
                refresh();
            });
    connect(m_attendanceStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "MonitorAttendancePage: attendance:" << message;
        m_attendanceError = message;
        refresh();
        NorvoSnackBar::show(this, m_error->text());
    });
}

// Rebuilds the entries and then finds the earlier choice by its id, because positions may shift.
// With schools s1 and s2 listed, s2 is found at 2; an id no longer listed gives -1, which qMax
// turns into entry 0.
void MonitorAttendancePage::rebuildSchoolChooser()
{
    m_schoolChooser->clear();
    m_schoolChooser->addItem(u"كل المدارس"_s, QString());
    for (const QVariantMap &school : std::as_const(m_schools)) {
        const QString id = RecordText::documentId(school).trimmed();
        m_schoolChooser->addItem(m_schoolNames.value(id), id);
    }
    const int chosen = m_schoolChooser->findData(m_schoolId);
    if (chosen < 0)
        m_schoolId.clear(); // the chosen school left the list: all schools again, as the chooser shows
    m_schoolChooser->setCurrentIndex(qMax(0, chosen));
}

// Redraws from stored state alone, so it can be called after any change and in any order of the
// two streams. It ends in one of three states: a failure text, the busy ring or the cards.
void MonitorAttendancePage::refresh()
{
    m_dateLabel->setText(dateText(m_day));
    m_dayRows = dayRows(m_attendance, dayKey(m_day), m_scope, m_schoolId);
    // The old cards go before the state is known, so none with outdated counts remain behind a
    // failure or a wait.
    NorvoWidgetKit::clearLayout(m_cards);

    QString failure;
    // One failure is shown at a time, and the schools come first: with both streams failed, the
    // attendance error appears only once the schools error is cleared.
    if (!m_schoolsError.isEmpty())
        failure = u"تعذر تحميل المدارس: "_s + m_schoolsError;
    else if (!m_attendanceError.isEmpty())
        failure = u"تعذر تحميل سجل الحضور والغياب:\n"_s + m_attendanceError;
    m_error->setText(failure);
    m_error->setVisible(!failure.isEmpty());
    // Both streams must have delivered at least once, since the rows need the one and the school
    // names the other. A failure ends the waiting.
    const bool waiting = failure.isEmpty() && (!m_schoolsReady || !m_attendanceReady);
    m_busy->setRunning(waiting);
    m_busy->setVisible(waiting);
    m_body->setVisible(failure.isEmpty() && !waiting);
    if (!failure.isEmpty() || waiting) {
        // Emitted on this early way out as well, so a listener hears of each pass.
        Q_EMIT refreshed();
        return;
    }

    const int present = countStatus(m_dayRows, kMonitorPresent);
    const int absent = countStatus(m_dayRows, kMonitorAbsent);
    // Depends on the rows, not on the counts: one saved row is enough, even when its status is
    // neither of the two.
    const bool enabled = !m_dayRows.isEmpty();
    // The third count is the sum and not the number of rows, to agree with what the "all" list
    // keeps: 25 present, 3 absent and 1 row with another status give 28.
    const QList<MonitorChoice> choices{
        {u"monitorAttendancePresentCard"_s, u"الحضور"_s, u"عرض أسماء الطلاب الحاضرين حسب الصف والشعبة"_s, present,
         QColor(0x16, 0x8B, 0x58), u"present"_s},
        {u"monitorAttendanceAbsentCard"_s, u"الغياب"_s, u"عرض أسماء الطلاب الغائبين حسب الصف والشعبة"_s, absent,
         QColor(0xC6, 0x42, 0x42), u"absent"_s},
        {u"monitorAttendanceAllCard"_s, u"الحضور والغياب"_s, u"عرض جميع الطلاب مع حالة كل طالب حسب الصف والشعبة"_s,
         present + absent, QColor(0x41, 0x69, 0xA8), u"all"_s},
    };
    for (const MonitorChoice &choice : choices) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *count = new QLabel(QString::number(choice.count), inner);
        count->setObjectName(u"monitorAttendanceCount"_s);
        count->setFont(NorvoWidgetKit::bold(count->font(), 1.5));
        count->setStyleSheet(u"color: %1;"_s.arg(choice.colour.name()));
        count->setMinimumWidth(48);
        count->setAlignment(Qt::AlignCenter);
        row->addWidget(count);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::boldLabel(choice.title, inner, 1.1);
        title->setObjectName(u"monitorAttendanceCardTitle"_s);
        title->setStyleSheet(u"color: %1;"_s.arg(choice.colour.name()));
        texts->addWidget(title);
        texts->addWidget(NorvoWidgetKit::label(choice.subtitle, u"monitorAttendanceCardSubtitle"_s, inner));
        row->addLayout(texts, 1);
        // Mirrored in a right-to-left line: it points left, onwards.
        auto *arrow = new QLabel(u"›"_s, inner);
        arrow->setFont(NorvoWidgetKit::bold(arrow->font(), 1.6));
        row->addWidget(arrow);
        std::function<void()> action;
        // The mode is copied into the callback because the list of choices ends with this
        // function. Without rows the callback stays empty.
        if (enabled)
            action = [this, mode = choice.mode] { openNames(mode); };
        auto *card = new DovraneWatermarkCard(inner, QMargins(16, 14, 16, 14), Qt::white, choice.colour, 18, action);
        card->setObjectName(choice.name);
        card->setEnabled(enabled);
        m_cards->addWidget(card);
    }
    if (!enabled) {
        auto *note = NorvoWidgetKit::centredLabel(u"لا يوجد سجل حضور محفوظ من الإدارة لهذا التاريخ."_s,
                                                  u"monitorAttendanceEmptyNote"_s, nullptr);
        auto *card = new DovraneWatermarkCard(note, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        card->setObjectName(u"monitorAttendanceEmptyCard"_s);
        m_cards->addWidget(card);
    }
    Q_EMIT refreshed();
}

// Hands over the rows already filtered by day and school but not by mode; the names page does that
// part. The texts and rows are those of this moment.
void MonitorAttendancePage::openNames(const QString &mode)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new MonitorAttendanceNamesPage(mode, dateText(m_day), m_dayRows, m_schoolNames, m_schoolId));
}

// Cancelling gives no date, and the page stays as it was. The page may also be closed while the
// picker is open, so the guard is tested before setDay.
QCoro::Task<> MonitorAttendancePage::pickDay()
{
    QPointer self(this);
    const std::optional<QDate> chosen = co_await AttendanceDayPicker::pick(this, m_day);
    if (!self || !chosen)
        co_return;
    setDay(*chosen);
}
