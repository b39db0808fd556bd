#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"
#include "marks/reports_page.h"

#include "school/grades_page.h"
#include "school/student_details_page.h"
#include "school/teacher_grade_subjects_page.h"
#include "school/teacher_section_students_page.h"
#include "school/teacher_subject_page.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <ctime>

namespace {


// Times here count microseconds. The LL suffix keeps the products in 64 bits: a day is
// 86'400'000'000, far beyond a 32-bit int.
constexpr qint64 _hour = 3'600'000'000LL;
constexpr qint64 _day = 24 * _hour;
// 2024-03-10T12:00:00Z
constexpr qint64 _now = 1'710'072'000'000'000LL;

// Text form of a time for seeded documents, so the pages have to parse it back before they can
// colour it.
QString iso(qint64 micros)
{
    return NorvoClock::isoText(micros);
}


// ---------------------------------------------------------------------------------------------
// Last seen

struct LastSeenCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *label;
    // A negative value puts the time ahead of the clock.
    std::optional<qint64> ago;     // microseconds before now; none: no time known
    QRgb colour;
    QString hint;
};

class LastSeen : public ::testing::TestWithParam<LastSeenCase>
{
protected:
    // The hint is local time, so its text depends on the zone. The expected hints are three hours
    // ahead of UTC.
    FixedTimeZone zone;
};

// The colour depends on the full days that have passed: up to 3 is green, 4 to 7 amber, 8 or more
// red. One microsecond under four days still counts as 3 and stays green. A missing time is red,
// while a time ahead of the clock is green.
TEST_P(LastSeen, ColourFollowsWholeDaysAndTheHintShowsLocalTime)
{
    const LastSeenCase &c = GetParam();
    const std::optional<Timestamp> time =
        c.ago ? std::optional(Timestamp::fromMicrosecondsSinceEpoch(_now - *c.ago)) : std::nullopt;
    // The current time is an argument of the colour helper, so this suite sets no clock source.
    const Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(_now);
    EXPECT_EQ(TeacherSectionStudentsPage::lastSeenColor(time, now), QColor(c.colour));
    EXPECT_EQ(TeacherSectionStudentsPage::lastSeenHint(time), c.hint);
}

// The cases sit on both sides of each colour change. For example, 3 days and 23 hours before 10
// March 12:00 UTC is 6 March 13:00 UTC, which the hint shows as 16:00.
INSTANTIATE_TEST_SUITE_P(
    Times, LastSeen,
    ::testing::Values(
        LastSeenCase{"threeDays23Hours", 3 * _day + 23 * _hour, TeacherSectionStudentsPage::green, u"آخر ظهور: 06/03/2024 - 16:00"_s},
        LastSeenCase{"aMicrosecondUnderFourDays", 4 * _day - 1, TeacherSectionStudentsPage::green, u"آخر ظهور: 06/03/2024 - 15:00"_s},
        LastSeenCase{"exactlyFourDays", 4 * _day, TeacherSectionStudentsPage::amber, u"آخر ظهور: 06/03/2024 - 15:00"_s},
        LastSeenCase{"sevenDays23Hours", 7 * _day + 23 * _hour, TeacherSectionStudentsPage::amber, u"آخر ظهور: 02/03/2024 - 16:00"_s},
        LastSeenCase{"eightDays", 8 * _day, TeacherSectionStudentsPage::red, u"آخر ظهور: 02/03/2024 - 15:00"_s},
        LastSeenCase{"aheadOfTheClock", -2 * _hour, TeacherSectionStudentsPage::green, u"آخر ظهور: 10/03/2024 - 17:00"_s},
        // 22:30 UTC is already the next day here.
        LastSeenCase{"localDateDiffersFromUtc", 13 * _hour + 30 * 60'000'000LL, TeacherSectionStudentsPage::green, u"آخر ظهور: 10/03/2024 - 01:30"_s},
        LastSeenCase{"none", std::nullopt, TeacherSectionStudentsPage::red, u"لا يوجد ظهور مسجل"_s}),
    [](const ::testing::TestParamInfo<LastSeenCase> &info) { return std::string(info.param.label); });

// The first four values name the same instant in different forms, so they must give the same
// microseconds: 15:00 at +03:00 is 12:00 UTC. A bare number is refused even though it would be a
// valid count of milliseconds, and so are plain words, an empty text and a missing value.
TEST(LastSeenTime, ReadsTimestampsDateTimesAndIsoTextsOnly)
{
    const Timestamp at = Timestamp::fromMicrosecondsSinceEpoch(_now);
    struct Case { const char *label; QVariant value; std::optional<qint64> micros; };
    const Case cases[] = {
        {"timestamp", QVariant::fromValue(at), _now},
        {"dateTime", QDateTime::fromMSecsSinceEpoch(_now / 1000, Qt::UTC), _now},
        {"isoUtc", u"2024-03-10T12:00:00.000Z"_s, _now},
        {"isoOffset", u"2024-03-10T15:00:00+03:00"_s, _now},
        {"words", u"أمس"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"epochMilliseconds", QVariant(qint64(_now / 1000)), std::nullopt},
        {"missing", QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Timestamp> time = TeacherSectionStudentsPage::timeOf(c.value);
        // Both sides must agree on whether there is a time before either is dereferenced. A
        // mismatch ends the whole test, not just this case.
        ASSERT_EQ(time.has_value(), c.micros.has_value()) << c.label;
        if (time)
            EXPECT_EQ(time->microsecondsSinceEpoch(), *c.micros) << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// The screens

class TeacherViewsTest : public UiTest
{
protected:
    // The account must exist before the sign-in, and the sign-in comes before any page is built.
    void SetUp() override
    {
        UiTest::SetUp();
        // Seeded times are offsets from _now, so the pages must see the same instant as their
        // present. Otherwise a record four days old would drift to another colour.
        NorvoClock::setSource([] { return _now; });
        seedAccount(u"views_teacher"_s, u"secret-1"_s, {{"role", "teacher"}, {"fullName", "مدرس"}, {"schoolIds", kTestSchools}});
        signInAs(u"views_teacher"_s, u"secret-1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // An empty bottom page, so that a test can pop the page it pushed and still have one
        // beneath it.
        window->push(new QWidget);
        window->show();
    }

    // The navigator goes first, so its pages are destroyed while the fixed clock and the base
    // fixture are still in place.
    void TearDown() override
    {
        window.reset();
        // The source is set through a static call and would otherwise outlive this test and fix
        // the time for later ones.
        NorvoClock::setSource({});
        UiTest::TearDown();
    }

    // Pushes a page and waits for the transition, not for the data, so callers wait for isLoaded
    // themselves. It uses EXPECT because ASSERT needs a function returning void. The page comes
    // back as its own type, which lets callers use its accessors.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Checks the top page as well as the animation, because an idle navigator alone does not prove
    // that the expected page is on top.
    bool settled(QWidget *top)
    {
        return waitUntil([&] { return window->top() == top && !window->isAnimating(); });
    }

    // As the client writes them: every student carries the school of its section.
    static void seedStudent(const QString &id, QJsonObject data)
    {
        // A school given by the caller is kept; inserting without this check would overwrite the
        // "sch2" of a student meant to be elsewhere.
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    std::unique_ptr<NorvoNavigator> window;
    // Built with the fixture object, before SetUp creates the navigator, and destroyed after
    // TearDown has removed it.
    FixedTimeZone zone;
};

// Each of the five students in section rA gets its time, or lack of one, by a different route, so
// a broken route shows up as one wrong row.
TEST_F(TeacherViewsTest, SectionStudentsShowLastSeenFromTheRecordElseFromTheLogin)
{
    seedStudent(u"s1"_s, {{"fullName", "زينب"}, {"sectionId", "rA"}, {"lastSeenAt", iso(_now - 3 * _day - 23 * _hour)}});
    // No time of its own: the login that names it as its student, in this school.
    seedStudent(u"s2"_s, {{"fullName", "بتول"}, {"sectionId", "rA"}});
    // Eight full days before now is 2 March 12:00 UTC, so the card is red and reads 15:00.
    StandIn::seedDocument(u"users"_s, u"login2"_s,
                          {{"schoolId", "sch1"}, {"studentId", "s2"}, {"lastSeenAt", iso(_now - 8 * _day)}});
    // Found by the record's userUid among the logins' uids, its time under lastSeen.
    seedStudent(u"s3"_s, {{"fullName", "حوراء"}, {"sectionId", "rA"}, {"userUid", " u3 "}, {"lastSeenAt", "غير معروف"}});
    // The student's own lastSeenAt is words rather than a time, so it must not block the search
    // for a login. The spaces around u3 are ignored in the match.
    StandIn::seedDocument(u"users"_s, u"login3"_s, {{"schoolId", "sch1"}, {"uid", "u3"}, {"lastSeen", iso(_now - 4 * _day)}});
    // Found by user name, letter case aside.
    seedStudent(u"s4"_s, {{"fullName", "أمير"}, {"sectionId", "rA"}, {"username", "Amir.K"}});
    StandIn::seedDocument(u"users"_s, u"login4"_s,
                          {{"schoolId", "sch1"}, {"username", " amir.k"}, {"lastSeenAt", iso(_now - 2 * _hour)}});
    // A login of another school is not looked at.
    seedStudent(u"s5"_s, {{"sectionId", "rA"}});
    // If the school were ignored, s5 would be green with a time of 15:00 today instead of having
    // no recorded time.
    StandIn::seedDocument(u"users"_s, u"login5"_s, {{"schoolId", "sch2"}, {"studentId", "s5"}, {"lastSeenAt", iso(_now)}});
    seedStudent(u"other"_s, {{"fullName", "آخر"}, {"sectionId", "rB"}});

    // Two section ids go in. The last one, rA, picks the students, while subA is the subject's own
    // section and is what the details, attendance and marks pages receive.
    auto *page = show(new TeacherSectionStudentsPage(u"sch1"_s, u"الأول"_s, u"أ"_s, u"رياضيات"_s, u"r1"_s, u"subA"_s,
                                                     u"rA"_s));
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
    EXPECT_EQ(shownText(page, u"teacherStudentsTitle"_s), u"رياضيات - الشعبة أ"_s);

    struct Row { QString name; QString hint; QRgb colour; };
    // Rows are sorted by the stored name. The student without one shows a general word for a
    // student, yet comes first because its empty name is what gets sorted.
    const QList<Row> expected{
        {u"طالب"_s, u"لا يوجد ظهور مسجل"_s, TeacherSectionStudentsPage::red},                 // no name: first
        {u"أمير"_s, u"آخر ظهور: 10/03/2024 - 13:00"_s, TeacherSectionStudentsPage::green},
        {u"بتول"_s, u"آخر ظهور: 02/03/2024 - 15:00"_s, TeacherSectionStudentsPage::red},
        {u"حوراء"_s, u"آخر ظهور: 06/03/2024 - 15:00"_s, TeacherSectionStudentsPage::amber},
        {u"زينب"_s, u"آخر ظهور: 06/03/2024 - 16:00"_s, TeacherSectionStudentsPage::green},
    };
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        auto *card = find<DovraneWatermarkCard>(page, u"teacherStudent-"_s + QString::number(i));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherStudentName"_s)->text(), expected[i].name);
        auto *hint = card->findChild<QLabel *>(u"teacherStudentLastSeen"_s);
        EXPECT_EQ(hint->text(), expected[i].hint);
        // The colour is read from the label's palette, so it has to be set there to be seen by
        // this check.
        EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(expected[i].colour));
        auto *avatar = card->findChild<TransportNumberedPhotoAvatar *>();
        // Cards are named from 0 but numbered for the reader from 1.
        EXPECT_EQ(avatar->number(), i + 1);
        EXPECT_EQ(avatar->radius(), 22);
    }
    // Indexes 0 to 4 are the five students of rA, so a sixth card would mean the student of rB had
    // slipped in.
    EXPECT_FALSE(find<QWidget>(page, u"teacherStudent-5"_s));

    // A student opens its details with the trimmed name (empty when missing), section and subject.
    tap(find<QWidget>(page, u"teacherStudent-0"_s));
    auto *details = qobject_cast<StudentDetailsPage *>(window->top());
    ASSERT_TRUE(details);
    // The first card is s5. Its details get the empty name, not the word shown on the card.
    EXPECT_EQ(details->studentId(), u"s5"_s);
    EXPECT_EQ(details->studentName(), u""_s);
    EXPECT_EQ(details->sectionId(), u"subA"_s);
    EXPECT_EQ(details->subjectName(), u"رياضيات"_s);
    window->pop();
    ASSERT_TRUE(settled(page));

    find<QPushButton>(page, u"teacherStudentsAttendance"_s)->click();
    // The attendance page is checked through its object name and properties, so its type is not
    // needed here. It receives both ids: subA for the lesson and rA for the roster.
    QWidget *attendance = window->top();
    ASSERT_EQ(attendance->objectName(), u"sectionAttendancePage"_s);
    EXPECT_EQ(attendance->property("sectionId"), u"subA"_s);
    EXPECT_EQ(attendance->property("rosterSectionId"), u"rA"_s);
    EXPECT_EQ(attendance->property("lessonTitle"), u"الأول - الشعبة أ"_s);
    EXPECT_EQ(attendance->property("subjectName"), u"رياضيات"_s);
    EXPECT_EQ(attendance->property("subjectId"), u"r1"_s);
    // The push must finish before the pop, so that the two transitions do not overlap.
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    window->pop();
    ASSERT_TRUE(settled(page));

    // The marks sheet gets the rows as read, not as shown.
    find<QPushButton>(page, u"teacherStudentsPdf"_s)->click();
    auto *reports = qobject_cast<ReportsPage *>(window->top());
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->objectName(), u"reportsPage"_s);
    // Comparing lists of ids checks the order as well as the content. The second list comes from a
    // fresh read with the same section filter, so handing over the name-sorted rows would fail
    // whenever the two orders differ.
    QStringList handed, read;
    for (const QVariantMap &row : reports->students())
        handed << row.value(u"_documentId"_s).toString();
    QVariantMap bySection{{u"sectionId"_s, u"rA"_s}};
    for (const QVariantMap &row : wait(NorvoDocumentStore::where(u"students"_s, bySection)))
        read << row.value(u"_documentId"_s).toString();
    EXPECT_EQ(handed, read);
    EXPECT_EQ(reports->subjectSectionId(), u"subA"_s);
    EXPECT_EQ(reports->subjectId(), u"r1"_s);
    EXPECT_EQ(reports->subjectName(), u"رياضيات"_s);
}

// An empty section and a failed read both end with isLoaded true, but only the empty one keeps the
// PDF and attendance buttons.
TEST_F(TeacherViewsTest, SectionStudentsWithoutAnyAndAFailedReadSaySo)
{
    struct Case { const char *label; int failures; QString message; bool buttons; };
    const Case cases[] = {
        {"empty", 0, u"لا يوجد طلاب في هذه الشعبة"_s, true},
        // The filtered read and the store's whole-collection fallback both fail.
        {"failed", 2, u"تعذر تحميل الطلاب: "_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failures)
            StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failures, 500, "GET");
        // The empty section name gives the title its wording for no section, and no student is
        // seeded under the roster "none".
        auto *page = show(new TeacherSectionStudentsPage(u"sch1"_s, u"الأول"_s, u""_s, u"علوم"_s, u"r1"_s, u""_s, u"none"_s));
        ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        EXPECT_EQ(shownText(page, u"teacherStudentsTitle"_s), u"علوم - بدون شعبة"_s);
        const QString shown = c.buttons ? shownText(page, u"teacherStudentsEmpty"_s) : shownText(page, u"teacherStudentsMessage"_s);
        // Only the start is compared, since the failure message ends in a colon and may go on with
        // details of the error.
        EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
        // isVisibleTo asks whether the button would show if the page did, so the result does not
        // depend on the state of the window.
        EXPECT_EQ(find<QWidget>(page, u"teacherStudentsPdf"_s)->isVisibleTo(page), c.buttons);
        EXPECT_EQ(find<QWidget>(page, u"teacherStudentsAttendance"_s)->isVisibleTo(page), c.buttons);
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

// An assignment names a subject section, not a roster. The page finds the roster through a student
// of the same school, grade and section name, and takes that student's sectionId.
TEST_F(TeacherViewsTest, SubjectSectionsFindTheirRosterThroughTheSchoolsStudents)
{
    seedStudent(u"a1"_s, {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionName", "أ"}, {"sectionId", "rosterA"}});
    seedStudent(u"c1"_s, {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionName", "ج"}, {"sectionId", "rosterC"}});
    // Section ب of this grade exists only in another school, or in another grade.
    seedStudent(u"x1"_s, {{"schoolId", "sch2"}, {"gradeName", "الأول"}, {"sectionName", "ب"}, {"sectionId", "rosterX"}});
    seedStudent(u"x2"_s, {{"schoolId", "sch1"}, {"gradeName", "الثاني"}, {"sectionName", "ب"}, {"sectionId", "rosterY"}});
    // The spaces around the grade id and section name must not stop the match with rosterA, and
    // the id must reach the attendance page without them.
    const QVariantMap a{{u"schoolId"_s, u"sch1"_s}, {u"gradeId"_s, u" r1 "_s}, {u"sectionId"_s, u"subA"_s},
                        {u"sectionName"_s, u" أ "_s}, {u"subject"_s, u"رياضيات"_s}};
    const QVariantMap b{{u"schoolId"_s, u"sch1"_s}, {u"gradeId"_s, u"r1"_s}, {u"sectionId"_s, u"subB"_s},
                        {u"sectionName"_s, u"ب"_s}, {u"subject"_s, u"رياضيات"_s}};
    const QVariantMap none{{u"schoolId"_s, u"sch1"_s}, {u"gradeId"_s, u"r1"_s}, {u"subject"_s, u"رياضيات"_s}};
    // The same assignment is passed twice to show that duplicates keep their own entry and card,
    // in the order given.
    auto *page = show(new TeacherSubjectPage(u"sch1"_s, u"الأول"_s, u"رياضيات"_s, {a, b, none, a}));
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
    EXPECT_EQ(shownText(page, u"teacherSubjectTitle"_s), u"الأول - رياضيات"_s);

    QStringList rosters;
    for (const QVariantMap &entry : page->entries())
        rosters << entry.value(u"_rosterId"_s).toString();
    ASSERT_EQ(rosters.size(), 4);
    EXPECT_EQ(rosters.at(0), u"rosterA"_s);
    EXPECT_EQ(rosters.at(1), u""_s);
    // Without a section name, either roster of this grade in this school will do. The rosters of
    // the other school and the other grade remain wrong.
    EXPECT_TRUE(rosters.at(2) == u"rosterA"_s || rosters.at(2) == u"rosterC"_s) << rosters.at(2).toStdString();
    EXPECT_EQ(rosters.at(3), u"rosterA"_s);

    struct Card { QString title; QString hint; bool tappable; };
    const Card cards[] = {
        {u"الشعبة أ"_s, u"اضغط لفتح الطلاب"_s, true},
        {u"الشعبة ب"_s, u"لا توجد قائمة طلاب لهذه الشعبة"_s, false},
        {u"بدون شعبة"_s, u"اضغط لفتح الطلاب"_s, true},
        {u"الشعبة أ"_s, u"اضغط لفتح الطلاب"_s, true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto *card = find<DovraneWatermarkCard>(page, u"teacherSection-"_s + QString::number(i));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherSectionTitle"_s)->text(), cards[i].title);
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherSectionHint"_s)->text(), cards[i].hint);
        EXPECT_EQ(card->isTappable(), cards[i].tappable);
    }

    // Section ب has no roster, so its card must not open anything and the same page stays on top.
    tap(find<QWidget>(page, u"teacherSection-1"_s));
    EXPECT_EQ(window->top(), page);

    tap(find<QWidget>(page, u"teacherSection-0"_s));
    auto *students = qobject_cast<TeacherSectionStudentsPage *>(window->top());
    ASSERT_TRUE(students);
    EXPECT_EQ(shownText(students, u"teacherStudentsTitle"_s), u"رياضيات - الشعبة أ"_s);
    ASSERT_TRUE(waitUntil([&] { return students->isLoaded(); }));
    // Of the two students seeded in this grade and school, only a1 is in rosterA.
    ASSERT_EQ(students->students().size(), 1);
    EXPECT_EQ(students->students().first().value(u"_documentId"_s), u"a1"_s);
    find<QPushButton>(students, u"teacherStudentsAttendance"_s)->click();
    QWidget *attendance = window->top();
    ASSERT_EQ(attendance->objectName(), u"sectionAttendancePage"_s);
    // The attendance page still gets the assignment's own section id, although the students were
    // found under rosterA.
    EXPECT_EQ(attendance->property("sectionId"), u"subA"_s);
    EXPECT_EQ(attendance->property("subjectId"), u"r1"_s);   // the assignment's grade id, trimmed
}

// With no assignments, or when the read fails, the page shows a message in place of the cards and
// still counts as loaded.
TEST_F(TeacherViewsTest, SubjectSectionsWithoutAssignmentsOrWithAFailedReadSaySo)
{
    struct Case { const char *label; QList<QVariantMap> assignments; int failures; QString message; };
    const Case cases[] = {
        {"none", {}, 0, u"لا توجد شعب لهذه المادة"_s},
        {"failed", {QVariantMap{{u"sectionName"_s, u"أ"_s}}}, 2, u"تعذر تحميل الشعب: "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failures)
            StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failures, 500, "GET");
        auto *page = show(new TeacherSubjectPage(u"sch1"_s, u"الأول"_s, u"علوم"_s, c.assignments));
        ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        const QString shown = shownText(page, u"teacherSubjectMessage"_s);
        EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
        EXPECT_FALSE(find<QWidget>(page, u"teacherSection-0"_s));
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

// An assignment's own subject is used whenever the key is present, even if empty; the grade row's
// name counts only when the key is missing.
TEST(TeacherGradeSubjects, GroupsByTheAssignmentsSubjectElseTheGradeRowsInCharacterOrder)
{
    // An invalid QVariant leaves the key out altogether, which keeps a missing subject distinct
    // from an empty one.
    const auto assignment = [](QVariant subject, QVariant rowSubject, const QString &section) {
        QVariantMap a{{u"sectionName"_s, section}};
        if (subject.isValid())
            a.insert(u"subject"_s, subject);
        if (rowSubject.isValid())
            a.insert(u"_subjectName"_s, rowSubject);
        return a;
    };
    const QList<QVariantMap> assignments{
        assignment(u" علوم "_s, u"رياضيات"_s, u"أ"_s),   // its own subject wins
        assignment(QVariant(), u"رياضيات"_s, u"ب"_s),
        assignment(u"رياضيات"_s, QVariant(), u"ج"_s),
        assignment(u""_s, u"تاريخ"_s, u"د"_s),            // present though empty: left out
        assignment(QVariant(), QVariant(), u"هـ"_s),
        assignment(u"إسلامية"_s, QVariant(), u"و"_s),
        assignment(u"اجتماعيات"_s, QVariant(), u"ز"_s),
    };
    QStringList shown;
    // Each group becomes one text such as "subject:section,section", so one comparison checks the
    // group order, the members and their order. رياضيات gathers ب through the grade row and ج
    // through its own subject, while د and هـ appear nowhere.
    for (const auto &[subject, members] : TeacherGradeSubjectsPage::groupBySubject(assignments)) {
        QStringList sections;
        for (const QVariantMap &m : members)
            sections << m.value(u"sectionName"_s).toString();
        shown << subject + u':' + sections.join(u',');
    }
    // إ (U+0625) before ا (U+0627): plain character order.
    EXPECT_EQ(shown, (QStringList{u"إسلامية:و"_s, u"اجتماعيات:ز"_s, u"رياضيات:ب,ج"_s, u"علوم:أ"_s}));
}

TEST_F(TeacherViewsTest, TheGradeCardOpensTheTeachersSubjectsAndTheirSections)
{
    StandIn::seedDocument(u"grades"_s, u"h1"_s,
                          {{"name", "الأول"}, {"subject", ""}, {"isGradeHeader", true}, {"schoolId", "sch1"}});
    StandIn::seedDocument(u"grades"_s, u"x1"_s,
                          {{"name", "الأول"}, {"subject", " رياضيات "}, {"isGradeHeader", false}, {"schoolId", "sch1"},
                           {"sortOrder", 1}});
    StandIn::seedDocument(u"grades"_s, u"x2"_s,
                          {{"name", "الأول"}, {"subject", "علوم"}, {"isGradeHeader", false}, {"schoolId", "sch1"},
                           {"sortOrder", 2}});
    // These assignments carry no subject, so the names have to come from the grade rows that their
    // gradeId points to. They are listed with x2 first, the reverse of the order expected on
    // screen.
    const QJsonArray assignments{
        QJsonObject{{"schoolId", "sch1"}, {"gradeId", "x2"}, {"sectionId", "subB"}, {"sectionName", "ب"}},
        QJsonObject{{"schoolId", "sch1"}, {"gradeId", "x1"}, {"sectionId", "subA"}, {"sectionName", "أ"}},
    };
    seedAccount(u"card_teacher"_s, u"secret-2"_s, {{"role", "teacher"}, {"assignments", assignments}});
    // Replaces the teacher signed in by SetUp, whose account has no assignments.
    signInAs(u"card_teacher"_s, u"secret-2"_s);

    auto *grades = show(new GradesPage(u"sch1"_s, u"النور"_s, false));
    QWidget *card = nullptr;
    // The card appears only once the grades have been read, so the condition looks for it again on
    // each try and keeps the pointer it finds.
    ASSERT_TRUE(waitUntil([&] { return (card = grades->findChild<QWidget *>(u"teacherGrade-الأول"_s)) != nullptr; }));
    tap(card);
    auto *subjects = qobject_cast<TeacherGradeSubjectsPage *>(window->top());
    ASSERT_TRUE(subjects);
    EXPECT_EQ(shownText(subjects, u"teacherGradeSubjectsTitle"_s), u"الأول"_s);
    QStringList names;
    for (auto *label : subjects->findChildren<QLabel *>(u"teacherSubjectName"_s))
        names << label->text();
    // The spaces around the first subject are trimmed.
    EXPECT_EQ(names, (QStringList{u"رياضيات"_s, u"علوم"_s}));
    // The subjects page was opened by a tap, not by show, so its transition has to be waited for
    // before the next tap.
    ASSERT_TRUE(settled(subjects));

    tap(find<QWidget>(subjects, u"teacherSubject-علوم"_s));
    auto *sections = qobject_cast<TeacherSubjectPage *>(window->top());
    ASSERT_TRUE(sections);
    EXPECT_EQ(shownText(sections, u"teacherSubjectTitle"_s), u"الأول - علوم"_s);
    ASSERT_TRUE(waitUntil([&] { return sections->isLoaded(); }));
    // Only the assignment of the tapped subject is handed on; the one for رياضيات in section أ
    // stays behind.
    ASSERT_EQ(sections->entries().size(), 1);
    EXPECT_EQ(sections->entries().first().value(u"sectionId"_s), u"subB"_s);
}

} // namespace
