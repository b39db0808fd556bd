/*
 * Shows a student the exam timetables sent to their own section, either as a list of cards or as
 * the dated entries of one picked timetable. Lists from the collection stream enter through
 * showList, which keeps the matching ones newest first, while stream failures enter through
 * showError. Both, like a tap that goes through select, change the state and then call rebuild,
 * which empties the shared body layout and builds the one view that fits. The body layout must
 * exist before the stream is connected, because the stream's signals end in rebuild.
 */
#include "student/pages/student_exam_schedule_panel.h"

#include "dovrane_theme.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "student/utils/student_visuals.h"
#include "timetables/manager_exam_schedule_panel.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace StudentPortal {

namespace {

const QString kStudentExamCollection = u"exam_schedules"_s;
const QString kStudentExamDefaultTitle = u"جدول الامتحانات"_s;

// Surrounding blanks are dropped so that stray spaces in stored ids and names cannot make two
// equal values differ in _matches.
QString studentExamText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The default stands in for a title that is absent or null. A title that is present but empty
// stays empty.
QString studentExamTitle(const QVariantMap &schedule)
{
    const QVariant title = schedule.value(u"title"_s);
    return title.isValid() && !title.isNull() ? RecordText::of(title) : kStudentExamDefaultTitle;
}

QLabel *studentExamLabel(const QString &text, const QString &objectName, QWidget *parent, qreal boldScale = 0)
{
    auto *label = NorvoWidgetKit::label(text, objectName, parent);
    if (boldScale > 0)
        label->setFont(NorvoWidgetKit::bold(label->font(), boldScale));
    return label;
}

// At most `lines` lines of the label's font tall.
void studentExamLimitLines(QLabel *label, int lines)
{
    // The height comes from the font the label has at this moment, so the font must be set first,
    // as studentExamLabel does. With a line spacing of 20 and two lines the limit is 20 * 2 + 2 =
    // 42 pixels.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}

} // namespace

StudentExamSchedulePanel::StudentExamSchedulePanel(QVariantMap profile, QString examScheduleId, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_examScheduleId(std::move(examScheduleId))
{
    setObjectName(u"studentExamSchedulePanel"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    // The selection takes the trimmed id, while examScheduleId() goes on returning the id as it
    // was given. A blank id leaves m_selected empty, which rebuild treats as nothing picked.
    const QString initial = m_examScheduleId.trimmed();
    if (!initial.isEmpty())
        m_selected = initial;

    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    buildLoading();

    m_stream = NorvoDocumentStore::streamCollection(kStudentExamCollection);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &StudentExamSchedulePanel::showList);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &StudentExamSchedulePanel::showError);
}

StudentExamSchedulePanel::~StudentExamSchedulePanel() = default;

// Checks school, then grade, then section, and stops at the first mismatch. The id decides
// whenever the profile has one: with a schoolId of s1, a timetable that has the right schoolName
// but no schoolId is refused, because names are compared only for a profile without an id. The
// same holds for the section.
bool StudentExamSchedulePanel::_matches(const QVariantMap &schedule, const QVariantMap &profile)
{
    const QString schoolId = studentExamText(profile, u"schoolId"_s);
    const QString schoolName = studentExamText(profile, u"schoolName"_s);
    if (!schoolId.isEmpty()) {
        if (studentExamText(schedule, u"schoolId"_s) != schoolId)
            return false;
    } else if (!schoolName.isEmpty()) {
        if (studentExamText(schedule, u"schoolName"_s) != schoolName)
            return false;
    } else {
        return false;
    }
    // The grade is compared by name alone, exactly apart from surrounding blanks; a blank grade on
    // both sides counts as agreement.
    if (studentExamText(schedule, u"gradeName"_s) != studentExamText(profile, u"gradeName"_s))
        return false;
    const QString sectionId = studentExamText(profile, u"sectionId"_s);
    if (!sectionId.isEmpty())
        return studentExamText(schedule, u"sectionId"_s) == sectionId;
    const QString sectionName = studentExamText(profile, u"sectionName"_s);
    if (!sectionName.isEmpty())
        return studentExamText(schedule, u"sectionName"_s) == sectionName;
    // Exam timetables are sent to a section: a student without one has none.
    return false;
}

// Accepts the time in two forms: a stored Timestamp is read directly, and whatever else is there
// is turned into text and parsed. The result is the sort key in matchingSchedules, so even an
// unreadable value has to give some number.
qint64 StudentExamSchedulePanel::savedAtMicros(const QVariantMap &timetable)
{
    const QVariant value = timetable.value(u"updatedAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().microsecondsSinceEpoch();
    if (const std::optional<Timestamp> parsed = Timestamp::parse(RecordText::of(value).trimmed()))
        return parsed->microsecondsSinceEpoch();
    // The fallback shifts with the time zone: where local time was three hours ahead of UTC it is
    // -10,800,000,000 microseconds, which sorts after a timetable saved at the epoch itself.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

QList<QVariantMap> StudentExamSchedulePanel::matchingSchedules(const QList<QVariantMap> &schedules,
                                                               const QVariantMap &profile)
{
    QList<QVariantMap> matching;
    for (const QVariantMap &schedule : schedules) {
        if (_matches(schedule, profile))
            matching << schedule;
    }
    // Greater-than puts the latest save first. The sort is stable, so timetables with equal times,
    // including those without a readable one, keep the order in which they arrived.
    std::stable_sort(matching.begin(), matching.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return savedAtMicros(a) > savedAtMicros(b);
    });
    return matching;
}

QList<QVariantMap> StudentExamSchedulePanel::orderedEntries(const QVariant &items)
{
    QList<QVariantMap> entries;
    // A value that is not a QVariantList, a missing one included, yields no entries; the details
    // view then shows a count of 0 and no rows.
    if (items.metaType() != QMetaType::fromType<QVariantList>())
        return entries;
    for (const QVariant &item : items.toList()) {
        if (item.metaType() == QMetaType::fromType<QVariantMap>())
            entries << item.toMap();
    }
    // Dates are compared as text, which matches calendar order as long as they are written year
    // first with padded numbers: 09 sorts before 10, but an unpadded 9 would come after it.
    // Entries with equal text keep their stored order.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"date"_s) < RecordText::of(b, u"date"_s);
    });
    return entries;
}

// A non-blank dateText wins even when date is present too. Otherwise date is read by the manager
// panel's storedDate and written by its _dateText, so the format is kept in one place.
QString StudentExamSchedulePanel::_formatDate(const QVariantMap &entry)
{
    const QString written = studentExamText(entry, u"dateText"_s);
    if (!written.isEmpty())
        return written;
    if (const std::optional<QDate> day = ManagerExamSchedulePanel::storedDate(entry.value(u"date"_s)))
        return ManagerExamSchedulePanel::_dateText(*day);
    return {};
}

void StudentExamSchedulePanel::showList(const QList<QVariantMap> &schedules)
{
    // Counted before rebuild runs, since a count of 0 there still means loading. A list that
    // arrives after a failure also clears the error, so the panel recovers by itself.
    ++m_lists;
    m_error.clear();
    m_matching = matchingSchedules(schedules, m_profile);
    rebuild();
}

void StudentExamSchedulePanel::showError(const QString &message)
{
    qDebug().noquote() << "StudentExamSchedulePanel:" << message;
    // An empty m_error means no error to rebuild, so a failure without a message gets a general
    // text; otherwise it would go unseen. The matching timetables are kept, but the error view
    // takes their place until the next list.
    m_error = message.isEmpty() ? u"خطأ غير معروف"_s : message;
    rebuild();
}

// std::nullopt returns to the list. The id comes by value, so it does not depend on the card that
// supplied it while the views are being rebuilt.
void StudentExamSchedulePanel::select(std::optional<QString> id)
{
    m_selected = std::move(id);
    rebuild();
}

void StudentExamSchedulePanel::rebuild()
{
    // The order of the tests below decides which state wins: an error hides earlier data, and
    // loading is told apart from an empty result by m_lists, because m_matching is empty in both
    // cases.
    NorvoWidgetKit::clearLayout(m_body);
    if (!m_error.isEmpty()) {
        buildError();
    } else if (m_lists == 0) {
        buildLoading();
    } else if (m_matching.isEmpty()) {
        buildEmpty();
    } else {
        // The picked id is looked up afresh in the latest list, so the details show current data.
        // If it is not there, the list view is built and m_selected is kept, so the details open
        // once a later list contains it.
        const auto chosen = std::find_if(m_matching.cbegin(), m_matching.cend(), [this](const QVariantMap &schedule) {
            return m_selected && RecordText::documentId(schedule) == *m_selected;
        });
        if (chosen != m_matching.cend())
            buildDetails(*chosen);
        else
            buildList();
    }
    emit shown();
}

void StudentExamSchedulePanel::buildLoading()
{
    auto *ring = new QProgressBar(this);
    ring->setObjectName(u"studentExamLoading"_s);
    // A range of 0 to 0 makes QProgressBar a busy indicator, as there is no progress to measure.
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setMaximumWidth(220);
    m_body->addWidget(ring, 0, Qt::AlignCenter);
}

void StudentExamSchedulePanel::buildError()
{
    auto *text = NorvoWidgetKit::centredLabel(u"تعذر تحميل جدول الامتحانات: "_s + m_error, u"studentExamError"_s, this);
    m_body->addWidget(text, 1);
}

void StudentExamSchedulePanel::buildEmpty()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto *icon = new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::CalendarNotes, QColor(DovraneTheme::blue)),
                                      QColor(DovraneTheme::blue), 64, content);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = studentExamLabel(u"لا يوجد جدول امتحانات حالياً"_s, u"studentExamEmptyTitle"_s, content, 1.15);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(NorvoWidgetKit::centredLabel(u"سيظهر هنا عندما ترسله إدارة المدرسة."_s, u"studentExamEmptyText"_s,
                                                   content));
    auto *card = new DovraneWatermarkCard(content, QMargins(24, 24, 24, 24));
    card->setObjectName(u"studentExamEmpty"_s);
    card->setMaximumWidth(520);
    m_body->addStretch(1);
    m_body->addWidget(card, 0, Qt::AlignHCenter);
    m_body->addStretch(1);
}

void StudentExamSchedulePanel::buildList()
{
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"studentExamList"_s, QMargins(16, 8, 16, 16), 12, &column, this);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(
        StudentVisuals::icon(StudentVisualIcon::CalendarMonth, QColor(DovraneTheme::blue)), QColor(DovraneTheme::blue),
        48, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->addWidget(studentExamLabel(u"جداول الامتحانات"_s, u"studentExamListTitle"_s, header, 1.15));
    headerTexts->addWidget(
        NorvoWidgetKit::label(u"اختر الشهر أو الفصل لعرض مواعيد المواد."_s, u"studentExamListText"_s, header));
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(new DovraneWatermarkCard(header));

    const QString grade = studentExamText(m_profile, u"gradeName"_s);
    const QString section = studentExamText(m_profile, u"sectionName"_s);
    for (int i = 0; i < m_matching.size(); ++i) {
        const QVariantMap &schedule = m_matching.at(i);
        const QString id = RecordText::documentId(schedule);
        const QVariant items = schedule.value(u"items"_s);
        const qsizetype count = items.metaType() == QMetaType::fromType<QVariantList>() ? items.toList().size() : 0;

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *title = studentExamLabel(studentExamTitle(schedule), u"studentExamCardTitle"_s, content, 1.05);
        studentExamLimitLines(title, 2);
        texts->addWidget(title);
        // Five entries, grade G and section A give 5 مادة  •  G • A; a blank section drops its
        // bullet as well.
        QString line = QString::number(count) + u" مادة  •  "_s + grade + u' ';
        if (!section.isEmpty())
            line += u"• "_s + section;
        texts->addWidget(NorvoWidgetKit::label(line, u"studentExamCardLine"_s, content));
        row->addLayout(texts, 1);
        auto *arrow = new QLabel(content);
        arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
        row->addWidget(arrow);

        auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20,
                                              [this, id] { select(id); });
        card->setObjectName(u"studentExamCard_"_s + QString::number(i));
        card->setProperty("scheduleId", id);
        column->addWidget(card);
    }
    column->addStretch(1);
    m_body->addWidget(scroll, 1);
}

void StudentExamSchedulePanel::buildDetails(const QVariantMap &schedule)
{
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"studentExamDetails"_s, QMargins(16, 8, 16, 16), 12, &column, this);

    auto *back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), u"كل الجداول"_s);
    back->setObjectName(u"studentExamAllSchedules"_s);
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    column->addWidget(back, 0, Qt::AlignLeading);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Assignment, Qt::white),
                                              Qt::white, 48, header));
    auto *headerTexts = new QVBoxLayout;
    auto *title = studentExamLabel(studentExamTitle(schedule), u"studentExamDetailsTitle"_s, header, 1.15);
    QString subtitle = RecordText::of(schedule, u"gradeName"_s);
    const QString section = studentExamText(schedule, u"sectionName"_s);
    if (!section.isEmpty())
        subtitle += u"  •  "_s + section;
    auto *sub = NorvoWidgetKit::label(subtitle, u"studentExamDetailsSection"_s, header);
    for (QLabel *label : {title, sub})
        label->setStyleSheet(u"color: white;"_s);
    headerTexts->addWidget(title);
    headerTexts->addWidget(sub);
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(new DovraneWatermarkCard(header, QMargins(18, 18, 18, 18), QColor(DovraneTheme::navy)));

    const QList<QVariantMap> entries = orderedEntries(schedule.value(u"items"_s));
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(studentExamLabel(u"مواعيد الامتحانات"_s, u"studentExamHeading"_s, nullptr, 1.05), 1);
    auto *chip = NorvoWidgetKit::label(QString::number(entries.size()) + u" مادة"_s, u"studentExamCount"_s, nullptr);
    chip->setStyleSheet(u"background: #E8F1FA; border-radius: 10px; padding: 3px 10px;"_s);
    headingRow->addWidget(chip);
    column->addLayout(headingRow);

    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap &entry = entries.at(i);
        const QString suffix = QString::number(i);
        auto *content = new QWidget;
        // The parts sit left to right (icon, texts, day box); each text still runs right to left.
        content->setLayoutDirection(Qt::LeftToRight);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(
                           StudentVisuals::icon(StudentVisualIcon::OpenBook, QColor(0xFF2E7D32)), QColor(0xFF2E7D32), 42,
                           content),
                       0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *subject = studentExamLabel(RecordText::of(entry, u"subjectName"_s), u"studentExamSubject_"_s + suffix,
                                         content, 1.05);
        studentExamLimitLines(subject, 2);
        texts->addWidget(subject);
        const QString lesson = studentExamText(entry, u"lessonName"_s);
        if (!lesson.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(lesson, u"studentExamLesson_"_s + suffix, content));
        const QString note = studentExamText(entry, u"note"_s);
        if (!note.isEmpty()) {
            auto *noteLabel = NorvoWidgetKit::label(note, u"studentExamNote_"_s + suffix, content);
            noteLabel->setStyleSheet(u"background: #F1F4F8; border-radius: 8px; padding: 6px;"_s);
            texts->addWidget(noteLabel);
        }
        // Runs after the optional lesson and note were added, so it covers whichever labels exist.
        // AlignAbsolute is needed because Qt mirrors a plain AlignRight in a right-to-left widget,
        // which would push the text to the left.
        for (int t = 0; t < texts->count(); ++t) {
            if (auto *label = qobject_cast<QLabel *>(texts->itemAt(t)->widget())) {
                label->setLayoutDirection(Qt::RightToLeft);
                label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
            }
        }
        row->addLayout(texts, 1);

        auto *dayBox = new QWidget(content);
        dayBox->setFixedWidth(104);
        dayBox->setLayoutDirection(Qt::RightToLeft);
        auto *dayColumn = new QVBoxLayout(dayBox);
        dayColumn->setContentsMargins(6, 6, 6, 6);
        dayColumn->setSpacing(2);
        auto *day = new QLabel(RecordText::of(entry, u"day"_s), dayBox);
        day->setObjectName(u"studentExamDay_"_s + suffix);
        auto *date = new QLabel(_formatDate(entry), dayBox);
        date->setObjectName(u"studentExamDate_"_s + suffix);
        for (QLabel *label : {day, date}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            dayColumn->addWidget(label);
        }
        day->setFont(NorvoWidgetKit::bold(day->font()));
        // Lets the style paint the box's background. The sheet has no selector, so the fill also
        // applies to the two labels inside.
        dayBox->setAttribute(Qt::WA_StyledBackground);
        dayBox->setStyleSheet(u"background: #EEF4FB; border-radius: 12px;"_s);
        row->addWidget(dayBox, 0, Qt::AlignTop);

        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
        card->setObjectName(u"studentExamRow_"_s + suffix);
        column->addWidget(card);
    }
    column->addStretch(1);
    m_body->addWidget(scroll, 1);
}

} // namespace StudentPortal
