/*
 * Shows, school by school, how many days each teacher was recorded present or absent. _refresh
 * awaits _load, which reads three collections side by side and passes them to _summarise; showData
 * then rebuilds the list from the result, or showFailure shows the error. m_scope, the cleaned
 * school ids, decides both which records count and the order of the sections. Each refresh takes a
 * new m_serial, and a load whose number is no longer current is dropped without touching the
 * screen.
 */
#include "supervision/monitor_teacher_attendance_summary_page.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Opaque ARGB values: violet marks the intro, green the present days, red the absent ones, blue
// their total.
constexpr QRgb kSummaryViolet = 0xFF7C4DFF;
constexpr QRgb kSummaryGreen = 0xFF16875A;
constexpr QRgb kSummaryRed = 0xFFFF5252;
constexpr QRgb kSummaryBlue = 0xFF155FA0;
// Stands in for the name of a teacher when neither the user document nor the attendance record
// gives one.
const QString kSummaryTeacherWord = u"مدرس"_s;

QString summaryTrimmed(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

bool summaryIsTrue(const QVariantMap &record, const QString &key)
{
    // Only a real boolean counts: a missing key, the text "true" or the number 1 all give false,
    // where toBool() alone would accept the last two.
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The number large above its label, both in the colour, on the colour at 8 %.
QWidget *summaryStatBox(const QString &label, int number, QRgb rgb, const QString &objectName, QWidget *parent)
{
    const QColor colour = QColor::fromRgba(rgb);
    QColor ground = colour;
    ground.setAlphaF(0.08);
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    // A plain QWidget paints a style sheet background only with this attribute.
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector is tied to the object name, so the ground and its rounding do not spread to the
    // labels inside. HexArgb is needed because the default colour name drops the alpha, which
    // would turn the 8 % tint into the full colour.
    box->setStyleSheet(u"QWidget#%1 { background: %2; border-radius: 12px; }"_s.arg(objectName,
                                                                                  ground.name(QColor::HexArgb)));
    box->setProperty("boxColour", colour);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    QLabel *count = NorvoWidgetKit::boldLabel(QString::number(number), box, 1.4);
    count->setObjectName(u"teacherSummaryNumber"_s);
    count->setAlignment(Qt::AlignCenter);
    count->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name()));
    column->addWidget(count);
    QLabel *text = NorvoWidgetKit::centredLabel(label, u"teacherSummaryLabel"_s, box);
    text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name()));
    column->addWidget(text);
    return box;
}

QWidget *summaryPlainCard(const QString &text, const QString &objectName)
{
    auto *label = NorvoWidgetKit::centredLabel(text, objectName + u"Text"_s, nullptr);
    auto *card = new DovraneWatermarkCard(label, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(objectName);
    return card;
}

} // namespace

MonitorTeacherAttendanceSummaryPage::MonitorTeacherAttendanceSummaryPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_scope([this] {
          // Reads the member and not the parameter, which has been moved from by now; this relies
          // on m_schoolIds being declared before m_scope. The first occurrence sets the order: "
          // s1", "", "s1", "s2" becomes "s1", "s2".
          QStringList scope;
          for (const QString &id : m_schoolIds) {
              const QString trimmed = id.trimmed();
              if (!trimmed.isEmpty() && !scope.contains(trimmed))
                  scope << trimmed;
          }
          return scope;
      }())
{
    setObjectName(u"monitorTeacherAttendanceSummaryPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, u"حضور المدرسين"_s, u"monitorTeacherAttendanceSummaryPage"_s);
    // The desktop's pull of the list: the refresh takes the place of the spacing that balances the
    // back button.
    delete bar->takeAt(bar->count() - 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"teacherSummaryRefresh"_s);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setIconSize(QSize(24, 24));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    // The button stays enabled during a load; a second click simply starts a newer one, and the
    // serial in _refresh settles which result is shown.
    connect(m_refresh, &QToolButton::clicked, this, [this] { QCoro::connect(_refresh(), this, [] {}); });
    bar->addWidget(m_refresh);
    layout->addLayout(bar);
    // Fills the four member pointers, so it has to run before the first _refresh below, which
    // hides and shows them straight away.
    QWidget *body = DovraneListPage::liveBody(u"teacherSummary"_s, &m_progress, &m_message, &m_scroll, &m_list);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    QCoro::connect(_refresh(), this, [] {});
}

MonitorTeacherAttendanceSummaryPage::~MonitorTeacherAttendanceSummaryPage() = default;

MonitorTeacherAttendanceSummaryPage::_TeacherAttendanceData
MonitorTeacherAttendanceSummaryPage::_summarise(const QList<QVariantMap> &users, const QList<QVariantMap> &records,
                                                const QList<QVariantMap> &schools, const QStringList &scope)
{
    _TeacherAttendanceData data;
    // A set for quick lookups; the list itself is kept for its order.
    const QSet<QString> inScope(scope.cbegin(), scope.cend());

    for (const QVariantMap &school : schools) {
        // The document id wins, and the stored "id" field serves only when that is blank.
        QString id = RecordText::documentId(school).trimmed();
        if (id.isEmpty())
            id = summaryTrimmed(school, u"id"_s);
        if (id.isEmpty() || !inScope.contains(id))
            continue;
        const QString name = RecordText::of(school, u"name"_s);
        // A blank name becomes a general word, while any other is kept as stored. A school without
        // a document gets no entry at all, and showData falls back to its own word for it.
        data.schoolNames.insert(id, name.trimmed().isEmpty() ? u"مدرسة"_s : name);
    }

    // Every school of the scope gets a table, even an empty one. From here on a key's presence in
    // tables is the scope test for both loops below, so this must come first.
    for (const QString &id : scope)
        data.tables.insert(id, {});
    for (const QVariantMap &user : users) {
        // Decides only who is listed without any records; the attendance loop below does not ask
        // for role or activity.
        if (summaryTrimmed(user, u"role"_s) != u"teacher"_s || summaryIsTrue(user, u"_deleted"_s)
            || RecordText::isFalse(user, u"isActive"_s))
            continue;
        QString id = RecordText::documentId(user).trimmed();
        if (id.isEmpty())
            id = summaryTrimmed(user, u"uid"_s);
        if (id.isEmpty())
            continue;
        const QString name = RecordText::first(user, {u"fullName"_s, u"name"_s}, kSummaryTeacherWord);
        QStringList schoolsOfTeacher = RecordText::texts(user, u"schoolIds"_s);
        // A teacher may carry one schoolId, a list of schoolIds, or both; they are joined so that
        // either is enough.
        if (const QString single = summaryTrimmed(user, u"schoolId"_s); !single.isEmpty())
            schoolsOfTeacher.prepend(single);
        for (const QString &school : std::as_const(schoolsOfTeacher)) {
            auto table = data.tables.find(school);
            // A teacher of two schools in the scope gets a row in each, with separate counts. The
            // contains check keeps the first row when a school is named twice or a user id comes
            // again.
            if (table != data.tables.end() && !table->contains(id))
                table->insert(id, _TeacherStats{name, 0, 0});
        }
    }

    // Every stored day counts, whoever the teacher is now; leave and unknown statuses count nowhere.
    for (const QVariantMap &record : records) {
        auto table = data.tables.find(summaryTrimmed(record, u"schoolId"_s));
        const QString teacher = summaryTrimmed(record, u"teacherId"_s);
        const QString status = summaryTrimmed(record, u"status"_s);
        // Filtering the status here is what lets the counting below treat everything that is not
        // "present" as "absent".
        if (table == data.tables.end() || teacher.isEmpty() || (status != u"present"_s && status != u"absent"_s))
            continue;
        auto stats = table->find(teacher);
        // No row was made from the users, for instance because the teacher is no longer active, so
        // the record makes one. The name comes from the first counted record; later records only
        // add to the counts.
        if (stats == table->end()) {
            const QString stored = summaryTrimmed(record, u"teacherName"_s);
            stats = table->insert(teacher, _TeacherStats{stored.isEmpty() ? kSummaryTeacherWord : stored, 0, 0});
        }
        // Records of present, present, absent and leave for one teacher end as present 2, absent
        // 1.
        if (status == u"present"_s)
            ++stats->present;
        else
            ++stats->absent;
    }
    return data;
}

QCoro::Task<MonitorTeacherAttendanceSummaryPage::_TeacherAttendanceData>
MonitorTeacherAttendanceSummaryPage::_load(QStringList scope)
{
    // Started together, awaited one after the other.
    QCoro::Task<QList<QVariantMap>> users = NorvoDocumentStore::all(u"users"_s);
    // A QCoro task starts running when it is created, so holding all three before the first
    // co_await makes the reads overlap. Awaiting each call in place would run them one after
    // another.
    QCoro::Task<QList<QVariantMap>> records = NorvoDocumentStore::all(u"dovrane_teacher_attendance"_s);
    QCoro::Task<QList<QVariantMap>> schools = NorvoDocumentStore::all(u"schools"_s);
    const QList<QVariantMap> userDocs = co_await std::move(users);
    const QList<QVariantMap> recordDocs = co_await std::move(records);
    const QList<QVariantMap> schoolDocs = co_await std::move(schools);
    // The reads cover whole collections; narrowing them to the scope happens entirely in
    // _summarise.
    co_return _summarise(userDocs, recordDocs, schoolDocs, scope);
}

QList<std::pair<QString, MonitorTeacherAttendanceSummaryPage::_TeacherStats>>
MonitorTeacherAttendanceSummaryPage::_sortedTeachers(const QHash<QString, _TeacherStats> &table)
{
    QList<std::pair<QString, _TeacherStats>> teachers;
    // A QHash has no dependable order, so the pairs are copied to a list before sorting.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        teachers.append({it.key(), it.value()});
    // By name; the id keeps teachers of the same name in a steady order.
    std::sort(teachers.begin(), teachers.end(), [](const auto &a, const auto &b) {
        // With t2 "Ali", t1 "Ali" and t3 "Adam" the order is t3, t1, t2. Comparing the ids on
        // equal names also gives std::sort a strict order without ties, since ids are unique
        // within a table.
        return a.second.name != b.second.name ? a.second.name < b.second.name : a.first < b.first;
    });
    return teachers;
}

QCoro::Task<> MonitorTeacherAttendanceSummaryPage::_refresh()
{
    QPointer self(this);
    // Marks this call as the newest. If load 1 is still running when a click starts load 2,
    // m_serial is 2; load 1 then finds 1 != 2 and leaves, and only load 2 is shown.
    const quint64 serial = ++m_serial;
    m_loading = true;
    m_message->hide();
    m_scroll->hide();
    m_progress->show();
    try {
        const _TeacherAttendanceData data = co_await _load(m_scope);
        // self is tested first because reading m_serial already needs a living page. An overtaken
        // call returns without emitting loaded().
        if (!self || serial != m_serial)
            co_return; // gone, or a newer refresh took over
        showData(data);
    } catch (const std::exception &error) {
        // The same test as above, so the late failure of an older load cannot replace the newer
        // one's progress or result.
        if (!self || serial != m_serial)
            co_return;
        const QString text = NorvoWidgetKit::errorText(error);
        qDebug().noquote() << "MonitorTeacherAttendanceSummaryPage:" << text;
        showFailure(text);
    }
}

void MonitorTeacherAttendanceSummaryPage::showFailure(const QString &message)
{
    // Cleared before loaded() is emitted, so a slot that asks isLoading() gets false.
    m_loading = false;
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(u"تعذر تحميل حضور المدرسين:\n"_s + message);
    m_message->show();
    Q_EMIT loaded();
}

void MonitorTeacherAttendanceSummaryPage::showData(const _TeacherAttendanceData &data)
{
    m_loading = false;
    // Removes the cards of the previous load; without it each refresh would append a second set
    // below the first.
    NorvoWidgetKit::clearLayout(m_list);
    QWidget *host = m_list->parentWidget();

    auto *intro = new QWidget;
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(12);
    introRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Checklist, QColor::fromRgba(kSummaryViolet)),
                                             QColor::fromRgba(kSummaryViolet), 44, intro));
    introRow->addWidget(NorvoWidgetKit::label(u"ملخص قراءة فقط من سجل حضور المدرسين الذي تسجله الإدارة."_s,
                                              u"teacherSummaryIntroText"_s, intro),
                        1);
    auto *introCard = new DovraneWatermarkCard(intro, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    introCard->setObjectName(u"teacherSummaryIntro"_s);
    m_list->addWidget(introCard);

    // Created once and shared by all teacher cards.
    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    // Follows the scope and not the hash, so the schools keep the order they were passed in and
    // one without any data still gets its section.
    for (const QString &schoolId : m_scope) {
        auto *section = new QWidget(host);
        section->setObjectName(u"teacherSummarySchool_"_s + schoolId);
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(10);
        QLabel *heading = NorvoWidgetKit::boldLabel(data.schoolNames.value(schoolId, u"المدرسة"_s), section, 1.15);
        heading->setObjectName(u"teacherSummarySchoolName"_s);
        column->addWidget(heading);

        const QList<std::pair<QString, _TeacherStats>> teachers = _sortedTeachers(data.tables.value(schoolId));
        // Appears only when the school has neither a listed teacher nor a counted record. A
        // teacher without records does have a row and is shown with three zeros.
        if (teachers.isEmpty())
            column->addWidget(summaryPlainCard(u"لا توجد سجلات حضور للمدرسين"_s, u"teacherSummaryEmpty"_s));
        for (const auto &[teacherId, stats] : teachers) {
            auto *content = new QWidget;
            auto *cardColumn = new QVBoxLayout(content);
            cardColumn->setContentsMargins(0, 0, 0, 0);
            cardColumn->setSpacing(10);
            auto *top = new QHBoxLayout;
            top->setSpacing(12);
            top->addWidget(new DovraneIconBadge(person, QColor::fromRgba(DovraneTheme::blue), 40, content));
            QLabel *name = NorvoWidgetKit::boldLabel(stats.name, content);
            name->setObjectName(u"teacherSummaryName"_s);
            top->addWidget(name, 1);
            cardColumn->addLayout(top);
            auto *boxes = new QHBoxLayout;
            boxes->setSpacing(8);
            boxes->addWidget(summaryStatBox(u"حاضر"_s, stats.present, kSummaryGreen, u"teacherSummaryPresent"_s, content), 1);
            boxes->addWidget(summaryStatBox(u"غائب"_s, stats.absent, kSummaryRed, u"teacherSummaryAbsent"_s, content), 1);
            // The total is the sum of the two counts, so 18 present and 2 absent give 20; leave
            // days are not part of it.
            boxes->addWidget(summaryStatBox(u"أيام مسجلة"_s, stats.present + stats.absent, kSummaryBlue,
                                            u"teacherSummaryDays"_s, content),
                             1);
            cardColumn->addLayout(boxes);
            auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
            // Unique only within a school's section, since a teacher of two schools gets a card
            // with this name in both.
            card->setObjectName(u"teacherSummaryTeacher_"_s + teacherId);
            column->addWidget(card);
        }
        m_list->addWidget(section);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_list->addStretch(1);

    // The list becomes visible only once it is complete, and loaded() comes last so that its
    // receivers find the finished screen.
    m_progress->hide();
    m_message->hide();
    m_scroll->show();
    Q_EMIT loaded();
}
