/*
 * Shows the students of the given schools by grade and section, each card with a last-seen time
 * and a colour for its age. Two sources feed it independently: the live students stream fills
 * m_studentData and m_studentOrder, and a single read of the users fills m_tables, which supplies
 * a time for students who have none of their own. Both lead to refresh, as does a changed choice
 * in the picker. There the lists are derived, the times resolved and the cards handed to fillCards
 * if they differ. The two sources may answer in either order.
 */
#include "supervision/monitor_student_level_page.h"

#include "dovrane_theme.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_level_page.h"
#include "student_records/student_level_picker.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 86,400,000 milliseconds, the divisor that turns a time difference into whole days.
constexpr qint64 kLevelMsPerDay = 24LL * 60 * 60 * 1000;

// Empty keys are skipped, otherwise the records lacking a field would all compete for one entry
// under "".
void monitorLevelIndex(QHash<QString, QVariantMap> &table, const QString &key, const QVariantMap &record)
{
    if (!key.isEmpty())
        table.insert(key, record); // a later record replaces an earlier one
}

// The result points into the table itself, so it is valid only while that table is unchanged. An
// empty or unknown key gives null.
const QVariantMap *monitorLevelLookUp(const QHash<QString, QVariantMap> &table, const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    const auto found = table.constFind(key);
    return found == table.cend() ? nullptr : &found.value();
}

// lastSeenAt, or lastSeen only when lastSeenAt is missing; an unreadable lastSeenAt stays unreadable.
std::optional<QDateTime> monitorLevelOwnTime(const QVariantMap &record)
{
    // A missing key yields a null variant, which selects lastSeen. A text that cannot be parsed is
    // not null, so it is passed on and ends as no time.
    const QVariant at = record.value(u"lastSeenAt"_s);
    return MonitorStudentLevelPage::_parseLastSeen(at.isNull() ? record.value(u"lastSeen"_s) : at);
}

} // namespace

MonitorStudentLevelPage::MonitorStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorStudentLevelPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    buildUi();

    // The query has no school filter; showStudents does the selecting. The picker must already
    // exist here, since both slots use it.
    m_stream = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &MonitorStudentLevelPage::showStudents);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &MonitorStudentLevelPage::showError);
    // The callback is empty because readUsers stores its result and refreshes the page itself.
    QCoro::connect(readUsers(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
MonitorStudentLevelPage::~MonitorStudentLevelPage() = default;

MonitorStudentLevelPage::LookupTables MonitorStudentLevelPage::_lookupTables(const QList<QVariantMap> &users,
                                                                             const QStringList &schoolIds)
{
    const QSet<QString> schools(schoolIds.cbegin(), schoolIds.cend());
    LookupTables tables;
    for (const QVariantMap &user : users) {
        const QString school = RecordText::of(user, u"schoolId"_s);
        // A record without a school cannot be ruled out and is kept; one that names a school
        // outside the list is dropped.
        if (!school.isEmpty() && !schools.contains(school))
            continue;
        // Document id and uid share one table, so a student's userUid may hold either. With id
        // "u1" and uid "x9", both keys lead to the same record.
        monitorLevelIndex(tables.users, RecordText::documentId(user).trimmed(), user);
        monitorLevelIndex(tables.users, RecordText::of(user, u"uid"_s).trimmed(), user);
        monitorLevelIndex(tables.studentIds, RecordText::of(user, u"studentId"_s).trimmed(), user);
        // Trimmed and lower-cased exactly as in _resolveLastSeen; the two must stay alike or names
        // stop matching.
        monitorLevelIndex(tables.userNames, RecordText::of(user, u"username"_s).trimmed().toLower(), user);
    }
    return tables;
}

std::optional<QDateTime> MonitorStudentLevelPage::_resolveLastSeen(const QString &studentId,
                                                                   const QVariantMap &student,
                                                                   const LookupTables &tables)
{
    // The student's own time wins even when the users record holds a later one.
    if (const std::optional<QDateTime> own = monitorLevelOwnTime(student))
        return own;
    // The tables are tried in turn: studentId, then userUid, then user name. The first record
    // found decides, so if it has no readable time the result is none and the remaining tables are
    // not tried.
    const QVariantMap *user = monitorLevelLookUp(tables.studentIds, studentId);
    if (!user)
        user = monitorLevelLookUp(tables.users, RecordText::of(student, u"userUid"_s).trimmed());
    if (!user)
        user = monitorLevelLookUp(tables.userNames, RecordText::of(student, u"username"_s).trimmed().toLower());
    return user ? monitorLevelOwnTime(*user) : std::nullopt;
}

std::optional<QDateTime> MonitorStudentLevelPage::_parseLastSeen(const QVariant &value)
{
    // The stored type is compared exactly instead of asking for a conversion, so a plain number,
    // for example, is not taken for a time.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<QString>()) {
        if (const std::optional<Timestamp> parsed = Timestamp::parse(value.toString().trimmed()))
            return parsed->toDate();
    }
    return std::nullopt;
}

QString MonitorStudentLevelPage::_lastSeenText(const std::optional<QDateTime> &time)
{
    if (!time)
        return u"آخر ظهور: لا يوجد ظهور مسجل"_s;
    const QDateTime local = time->toLocalTime();
    // Each arg() fills the lowest-numbered marker left, so the calls must run day, month, year,
    // hour, minute. 5 March at 9:07 local time starts 05/03 and ends 09:07.
    return u"آخر ظهور: %1/%2/%3 - %4:%5"_s.arg(local.date().day(), 2, 10, QChar(u'0'))
        .arg(local.date().month(), 2, 10, QChar(u'0'))
        .arg(local.date().year())
        .arg(local.time().hour(), 2, 10, QChar(u'0'))
        .arg(local.time().minute(), 2, 10, QChar(u'0'));
}

QColor MonitorStudentLevelPage::_lastSeenColor(const std::optional<QDateTime> &time)
{
    if (!time)
        return QColor::fromRgba(red);
    // Truncated toward zero, so a time ahead of the clock counts as 0 days.
    const qint64 days = (NorvoClock::now().toMSecsSinceEpoch() - time->toMSecsSinceEpoch()) / kLevelMsPerDay;
    // Only completed days count: 3 days and 23 hours is still 3 and green, exactly 4 days is
    // amber, 7 days and 23 hours is still amber, and 8 days is red.
    if (days <= 3)
        return QColor::fromRgba(green);
    if (days <= 7)
        return QColor::fromRgba(amber);
    return QColor::fromRgba(red);
}

namespace {

// The banner above the choosers.
QWidget *monitorLevelBanner(QWidget *)
{
    auto *banner = new QWidget;
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Checklist, QColor::fromRgba(DovraneTheme::blue)),
                                              QColor::fromRgba(DovraneTheme::blue), 44, banner));
    bannerRow->addWidget(NorvoWidgetKit::label(u"مستوى الطالب مع آخر ظهور، الدرجات، الحضور، التحضير والسلوك."_s,
                                               u"monitorLevelBannerText"_s, banner),
                         1);
    auto *bannerCard = new DovraneWatermarkCard(banner, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    bannerCard->setObjectName(u"monitorLevelBanner"_s);
    return bannerCard;
}

} // namespace

void MonitorStudentLevelPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"مستوى الطالب"_s, u"monitorStudentLevelPage"_s);
    m_picker = new StudentLevelPicker(u"monitorLevel"_s, &monitorLevelBanner);
    // refresh reads the grade and section back from the picker, so the signal needs to carry
    // nothing.
    connect(m_picker, &StudentLevelPicker::choiceChanged, this, &MonitorStudentLevelPage::refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(m_picker, 0.035, 0.92, this), 1);
}

// Once for the screen's life: the students' own times follow the live list, the users' do not.
QCoro::Task<> MonitorStudentLevelPage::readUsers()
{
    // The page may be destroyed while the read is awaited. After resuming, both the normal and the
    // failing path test this pointer before they touch a member.
    QPointer self(this);
    try {
        const QList<QVariantMap> users = co_await NorvoDocumentStore::all(u"users"_s);
        if (!self)
            co_return;
        m_tables = _lookupTables(users, m_schoolIds);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The screen goes on with the students' own times.
        qDebug().noquote() << "MonitorStudentLevelPage: users:" << NorvoWidgetKit::errorText(error);
    }
    // Set after a failed read too: it says that the read has ended, not that the tables are
    // filled.
    m_usersRead = true;
    // Before the first students snapshot there is nothing to resolve. showStudents will then call
    // refresh itself and find the tables ready.
    if (m_studentsRead)
        refresh();
}

void MonitorStudentLevelPage::showStudents(const QuerySnapshot &snapshot)
{
    const QSet<QString> schools(m_schoolIds.cbegin(), m_schoolIds.cend());
    // Each snapshot replaces the whole set, so students who were removed or moved to another
    // school disappear.
    m_studentData.clear();
    m_studentOrder.clear();
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap data = document.data();
        if (!schools.contains(RecordText::of(data, u"schoolId"_s)))
            continue;
        // The hash has no order of its own, so the ids are listed separately to keep the
        // snapshot's order.
        m_studentOrder.append(document.id());
        m_studentData.insert(document.id(), std::move(data));
    }
    m_studentsRead = true;
    m_picker->showContent();
    refresh();
}

// The students of the last snapshot stay in the members; only the picker changes to the error.
void MonitorStudentLevelPage::showError(const QString &message)
{
    qDebug().noquote() << "MonitorStudentLevelPage: students:" << message;
    m_picker->showError(message);
    Q_EMIT refreshed();
}

// Runs after a students snapshot, after the users read and on each changed choice. It works from
// the stored members alone, so repeating it does no harm.
void MonitorStudentLevelPage::refresh()
{
    // The choices follow the same rules as the manager's lookup of a student.
    QList<ManagerStudentLevelPage::Student> students;
    students.reserve(m_studentOrder.size());
    for (const QString &id : std::as_const(m_studentOrder))
        students.append(ManagerStudentLevelPage::studentOf(id, m_studentData.value(id)));
    const ManagerStudentLevelPage::Lists lists =
        ManagerStudentLevelPage::derive(students, m_schoolIds, m_picker->grade(), m_picker->section());
    m_picker->showChoices(lists);

    QList<LevelStudent> shown;
    for (const ManagerStudentLevelPage::Student &student : lists.sectionStudents) {
        shown.append({student.id, ManagerStudentLevelPage::titleOf(student),
                      _resolveLastSeen(student.id, m_studentData.value(student.id), m_tables)});
    }
    // The cards are laid out again only when they would differ.
    if (shown != m_shownStudents || m_cardsOn != m_picker->section().has_value())
        fillCards(shown);
    // Emitted even when the cards were left as they were, since the choices have been set again.
    Q_EMIT refreshed();
}

void MonitorStudentLevelPage::fillCards(const QList<LevelStudent> &students)
{
    // Remembers whether a section was chosen when the cards were laid out. No section and a
    // section without students both give an empty list, and this flag lets refresh tell them
    // apart.
    m_cardsOn = m_picker->section().has_value();
    m_shownStudents = m_cardsOn ? students : QList<LevelStudent>();
    QList<StudentLevelPicker::Card> cards;
    for (const LevelStudent &student : students) {
        cards.append({.id = student.id,
                      .title = student.title,
                      .avatarName = student.title,
                      .lastSeen = _lastSeenText(student.lastSeen),
                      .lastSeenColor = _lastSeenColor(student.lastSeen)});
    }
    // showCards may return no heading, hence the test before its font is enlarged 1.3 times.
    if (QLabel *heading = m_picker->showCards(cards))
        heading->setFont(NorvoWidgetKit::scaled(heading->font(), 1.3));
}
