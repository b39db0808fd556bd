// The teacher's choosers of the lesson dialogs: the rules of schools and subjects as tables, and the
// choosers themselves offscreen in a plain parent, as a signed-in teacher against the stand-in.
#include "plans/lesson_plan_choosers.h"

#include "support/ui_fixture.h"
#include "widget_input.h"
#include "widgets/dovrane_live_selector.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace LessonPlanParts;

// Readable texts in the failure messages.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace lesson_plan_choosers_test {

// The user id that the rule cases pass as the signed-in teacher. The other ids in the tables, u-2
// and u-3, are there only to differ from it.
const QString kUid = u"u-1"_s;

// Builds a school record in the form the rule reads, with the document id under _documentId beside
// its own fields. The map is taken by value, so the insert touches only this copy, and an
// _documentId among the given fields would be replaced.
QVariantMap school(const QString &id, QVariantMap fields)
{
    fields.insert(u"_documentId"_s, id);
    return fields;
}

// ---- the schools rule ----

struct SchoolCase
{
    // Also becomes the suffix of the generated test name, so it must be unique within the suite
    // and made of letters and digits only, as GoogleTest demands.
    const char *name;
    QVariantMap profile;
    // Filled as two lists, ids first and names second: {{s4}, {}} links by id and {{}, {الرشيد}}
    // links by name.
    SchoolLinks links;
    QVariantMap school;
    bool kept;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SchoolCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SchoolCase &c, std::ostream *os) { *os << c.name; }

class LessonSchoolRule : public ::testing::TestWithParam<SchoolCase>
{
};

// Gives the rule a single school per case, so the size of the result is 1 when the school is kept
// and 0 when it is not, and a failure points at the one link the case is about.
TEST_P(LessonSchoolRule, KeepsTheSchoolsTheTeacherIsKnownBy)
{
    const SchoolCase &c = GetParam();
    EXPECT_EQ(teacherSchools(kUid, c.profile, c.links, {c.school}).size(), c.kept ? 1 : 0);
}

// Each kept case offers one link, so no second link can hide a broken one. Ids and names are
// compared after trimming on both sides: " الأمل" in the profile meets "  الأمل" in the record. A
// list field that holds a plain string counts for nothing, even when the string is the right id:
// schoolIds = "s2" does not keep s2. schoolName of a record is read only when name does not
// decide: name "أخرى" beats the matching schoolName "الفرات". The last case fills every kind of
// link with values that miss.
INSTANTIATE_TEST_SUITE_P(Links, LessonSchoolRule, ::testing::Values(
    SchoolCase{"ProfileSchoolIdTrimmed", {{u"schoolId"_s, u" s1 "_s}}, {}, school(u"s1"_s, {}), true},
    SchoolCase{"ProfileSchoolIdsList", {{u"schoolIds"_s, QVariantList{u""_s, u" s2 "_s}}}, {}, school(u"s2"_s, {}), true},
    SchoolCase{"SchoolIdsThatAreNoList", {{u"schoolIds"_s, u"s2"_s}}, {}, school(u"s2"_s, {}), false},
    SchoolCase{"ProfileSchoolName", {{u"schoolName"_s, u" النور "_s}}, {}, school(u"s3"_s, {{u"name"_s, u"النور"_s}}), true},
    SchoolCase{"SchoolNamesAfterTrimming", {{u"schoolNames"_s, QVariantList{u" الأمل "_s}}}, {},
               school(u"s3"_s, {{u"name"_s, u"  الأمل"_s}}), true},
    SchoolCase{"SchoolNamesMeetAnOlderSchoolName", {{u"schoolNames"_s, QVariantList{u"الفرات"_s}}}, {},
               school(u"s3"_s, {{u"schoolName"_s, u"الفرات "_s}}), true},
    SchoolCase{"TheNameComesBeforeTheOlderName", {{u"schoolNames"_s, QVariantList{u"الفرات"_s}}}, {},
               school(u"s3"_s, {{u"name"_s, u"أخرى"_s}, {u"schoolName"_s, u"الفرات"_s}}), false},
    SchoolCase{"LinkedId", {}, {{u"s4"_s}, {}}, school(u"s4"_s, {}), true},
    SchoolCase{"LinkedName", {}, {{}, {u"الرشيد"_s}}, school(u"s4"_s, {{u"name"_s, u" الرشيد"_s}}), true},
    SchoolCase{"TeacherIdTrimmed", {}, {}, school(u"s5"_s, {{u"teacherId"_s, u" u-1 "_s}}), true},
    SchoolCase{"OwnerId", {}, {}, school(u"s5"_s, {{u"ownerId"_s, kUid}}), true},
    SchoolCase{"CreatedBy", {}, {}, school(u"s5"_s, {{u"createdBy"_s, kUid}}), true},
    SchoolCase{"TeacherIdsList", {}, {}, school(u"s5"_s, {{u"teacherIds"_s, QVariantList{u"u-2"_s, kUid}}}), true},
    SchoolCase{"TeacherIdsThatAreNoList", {}, {}, school(u"s5"_s, {{u"teacherIds"_s, kUid}}), false},
    SchoolCase{"UnrelatedSchool", {{u"schoolIds"_s, QVariantList{u"s1"_s}}, {u"schoolNames"_s, QVariantList{u"النور"_s}}},
               {{u"s2"_s}, {u"الأمل"_s}},
               school(u"s9"_s, {{u"name"_s, u"بعيدة"_s}, {u"teacherId"_s, u"u-2"_s}, {u"teacherIds"_s, QVariantList{u"u-3"_s}}}),
               false}),
    [](const auto &info) { return std::string(info.param.name); });

// All four schools are linked by id, so only the sorting is under test. They go in as a, b, c, d
// and must come out reversed: d has no name and sorts as empty, c begins with ا or a space, and b
// precedes a because أ (U+0623) is below ن (U+0646). With an empty user id the result is empty,
// although the profile names school "a" and the blank teacherId of the record equals the blank
// user id.
TEST(LessonSchoolOrder, ByNameElseOlderNameInCharacterCodeOrderAndNoneWithoutAUser)
{
    const QList<QVariantMap> schools{
        school(u"a"_s, {{u"name"_s, u"مدرسة النور"_s}}), school(u"b"_s, {{u"schoolName"_s, u"مدرسة الأمل"_s}}),
        school(u"c"_s, {{u"name"_s, u" الفرات"_s}}), school(u"d"_s, {})};
    QStringList ids;
    for (const QVariantMap &kept : teacherSchools(kUid, {}, {{u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {}}, schools))
        ids << kept.value(u"_documentId"_s).toString();
    EXPECT_EQ(ids, (QStringList{u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
    // A blank teacherId is nobody's.
    EXPECT_TRUE(teacherSchools(u""_s, {{u"schoolId"_s, u"a"_s}}, {}, {school(u"a"_s, {{u"teacherId"_s, u""_s}})}).isEmpty());
}

// The key has the form section:id:name, and the id is the part between the first and second colon.
// A name may therefore hold colons itself: section:sec-a:أ:ب still gives sec-a. A key with an
// empty or absent second part gives an empty id, as does the empty key.
TEST(LessonDestinationKey, JoinsAndSplitsTheSectionId)
{
    EXPECT_EQ(destinationKey(u"sec-a"_s, u"أ"_s), u"section:sec-a:أ"_s);
    EXPECT_EQ(sectionLabel(u"أ"_s), u"الشعبة أ"_s);
    EXPECT_EQ(sectionIdOfKey(u"section:sec-a:أ:ب"_s), u"sec-a"_s);
    EXPECT_EQ(sectionIdOfKey(u"section::أ"_s), u""_s);
    EXPECT_EQ(sectionIdOfKey(u"section"_s), u""_s);
    EXPECT_EQ(sectionIdOfKey(u""_s), u""_s);
}

// ---- the subjects rule: school s1, grade "الخامس", grade record g5 of that name ----

QVariantMap assignment(const QString &schoolId, QVariantMap fields)
{
    // Replaces a schoolId already among the fields, so the school argument decides.
    fields.insert(u"schoolId"_s, schoolId);
    return fields;
}

// An assignment that fits the school and grade asked for by the suite, so that a case built on it
// varies only the section or the subject. It overwrites schoolId and gradeName; cases that need
// others of these call assignment() directly.
QVariantMap fifth(QVariantMap fields)
{
    fields.insert(u"gradeName"_s, u"الخامس"_s);
    return assignment(u"s1"_s, std::move(fields));
}

struct SubjectCase
{
    const char *name;
    // A plain QVariant rather than a list, so that a case can also hold a value of the wrong type,
    // as NoListNoSubject does with a string.
    QVariant assignments;
    // An empty id means no section was given, and then assignments of every section count.
    QString sectionId;
    // The expected options in their expected order; the test compares positions as well as
    // contents.
    QList<SubjectOption> options;
};

void PrintTo(const SubjectCase &c, std::ostream *os) { *os << c.name; }

class LessonSubjectRule : public ::testing::TestWithParam<SubjectCase>
{
};

// Flattens both lists to "id|name" strings before comparing, for example "m1|رياضيات". The
// comparison then covers id, name and order at once, and a failure shows readable text.
TEST_P(LessonSubjectRule, OffersTheAssignedSubjects)
{
    const SubjectCase &c = GetParam();
    // The second argument maps grade record ids to grade names. It lets an assignment that carries
    // only gradeId g5 be matched with the asked grade "الخامس".
    const QList<SubjectOption> options =
        teacherSubjects({{u"assignments"_s, c.assignments}}, {{u"g5"_s, u"الخامس"_s}, {u"g6"_s, u"السادس"_s}},
                        u"s1"_s, u"الخامس"_s, c.sectionId);
    QStringList shown;
    for (const SubjectOption &o : options)
        shown << o.id + u'|' + o.name;
    QStringList expected;
    for (const SubjectOption &o : c.options)
        expected << o.id + u'|' + o.name;
    EXPECT_EQ(shown, expected);
}

// An option takes the trimmed subjectId as its id, or "name:" plus the subject name when there is
// none. Options are merged by id: m1 "رياضيات", m2 "أحياء", m1 "الرياضيات" gives two options, m2
// first and then m1 under its later name. A subjectId alone offers nothing when both names are
// blank. gradeName beats gradeId, so "السادس" with g5 does not fit the fifth grade. An entry that
// is not a map is skipped without losing the entries beside it.
INSTANTIATE_TEST_SUITE_P(Assignments, LessonSubjectRule, ::testing::Values(
    SubjectCase{"NoListNoSubject", u"رياضيات"_s, u"secA"_s, {}},
    SubjectCase{"ASectionlessAssignmentFitsEverySection",
                QVariantList{fifth({{u"subject"_s, u"رياضيات"_s}, {u"subjectId"_s, u" m1 "_s}})}, u"secA"_s,
                {{u"m1"_s, u"رياضيات"_s}}},
    SubjectCase{"AnotherSectionIsLeftOut",
                QVariantList{fifth({{u"subject"_s, u"رياضيات"_s}, {u"sectionId"_s, u"secB"_s}})}, u"secA"_s, {}},
    SubjectCase{"TheSameSectionTrimmed",
                QVariantList{fifth({{u"subject"_s, u"رياضيات"_s}, {u"sectionId"_s, u" secA "_s}})}, u"secA"_s,
                {{u"name:رياضيات"_s, u"رياضيات"_s}}},
    SubjectCase{"NoSectionGivenTakesEverySection",
                QVariantList{fifth({{u"subject"_s, u"رياضيات"_s}, {u"sectionId"_s, u"secB"_s}})}, u""_s,
                {{u"name:رياضيات"_s, u"رياضيات"_s}}},
    SubjectCase{"WithoutSubjectIdTheIdIsTheName", QVariantList{fifth({{u"subjectName"_s, u" علوم "_s}})}, u"secA"_s,
                {{u"name:علوم"_s, u"علوم"_s}}},
    SubjectCase{"SubjectComesBeforeSubjectName",
                QVariantList{fifth({{u"subject"_s, u"فيزياء"_s}, {u"subjectName"_s, u"كيمياء"_s}})}, u"secA"_s,
                {{u"name:فيزياء"_s, u"فيزياء"_s}}},
    SubjectCase{"ABlankSubjectIsLeftOut",
                QVariantList{fifth({{u"subject"_s, u"  "_s}, {u"subjectName"_s, u""_s}, {u"subjectId"_s, u"m1"_s}})},
                u"secA"_s, {}},
    SubjectCase{"TheLaterNameOfOneIdWins",
                QVariantList{fifth({{u"subject"_s, u"رياضيات"_s}, {u"subjectId"_s, u"m1"_s}}),
                             fifth({{u"subject"_s, u"أحياء"_s}, {u"subjectId"_s, u"m2"_s}}),
                             fifth({{u"subject"_s, u"الرياضيات"_s}, {u"subjectId"_s, u"m1"_s}})},
                u"secA"_s, {{u"m2"_s, u"أحياء"_s}, {u"m1"_s, u"الرياضيات"_s}}},
    SubjectCase{"TheGradeByItsRecordId",
                QVariantList{assignment(u"s1"_s, {{u"gradeId"_s, u" g5 "_s}, {u"subject"_s, u"رياضيات"_s}})}, u"secA"_s,
                {{u"name:رياضيات"_s, u"رياضيات"_s}}},
    SubjectCase{"TheGradeNameComesBeforeTheRecordId",
                QVariantList{assignment(u"s1"_s, {{u"gradeName"_s, u"السادس"_s}, {u"gradeId"_s, u"g5"_s},
                                                  {u"subject"_s, u"رياضيات"_s}})},
                u"secA"_s, {}},
    SubjectCase{"AnotherSchoolIsLeftOutAndTheSameTrimmedIsNot",
                QVariantList{assignment(u"s2"_s, {{u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"رياضيات"_s}}),
                             assignment(u" s1 "_s, {{u"gradeName"_s, u" الخامس "_s}, {u"subject"_s, u"علوم"_s}}),
                             u"not a map"_s},
                u"secA"_s, {{u"name:علوم"_s, u"علوم"_s}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the choosers against the stand-in ----

class LessonChoosersTest : public UiTest
{
protected:
    // Used both to seed an account and to sign in with it, so the two calls in signInTeacher()
    // cannot drift apart.
    static inline const QString kPassword = u"teacher-pass-1"_s;

    // The base fixture is set up first and the host built on top of it; TearDown() undoes this in
    // the opposite order.
    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<QWidget>();
        host->setLayoutDirection(Qt::RightToLeft);
        host->resize(420, 600);
        column = new QVBoxLayout(host.get());
    }

    // Deleting the host deletes the choosers still placed in it, before the base fixture goes and
    // while the members their callbacks write to still exist. The layout belongs to the host too,
    // so column dangles from here on.
    void TearDown() override
    {
        host.reset();
        UiTest::TearDown();
    }

    // A signed-in teacher with the profile fields; its user id.
    QString signInTeacher(const QString &username, QJsonObject profile)
    {
        // Inserted after the caller's fields, so role and fullName given in the profile are
        // replaced.
        profile.insert(u"role"_s, u"teacher"_s);
        profile.insert(u"fullName"_s, u"أ. "_s + username);
        const QString uid = seedAccount(username, kPassword, profile);
        signInAs(username, kPassword);
        return uid;
    }

    // Puts the chooser into the host's layout, which makes the host its parent and owner; a test
    // need not delete it. The host is shown here because the searches in these tests look for
    // shown widgets.
    template <typename T>
    T *place(T *chooser)
    {
        column->addWidget(chooser);
        host->show();
        return chooser;
    }

    // Reads the items in order: the visible names by default, the ids or keys with Qt::UserRole. A
    // null box gives an empty list, which boxOffering() relies on when it builds its message for a
    // drop-down that never appeared.
    static QStringList items(QComboBox *box, int role = Qt::DisplayRole)
    {
        QStringList out;
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemData(i, role).toString();
        return out;
    }

    // Waits until a shown drop-down of that name offers the items.
    QComboBox *boxOffering(const QString &name, const QStringList &expected)
    {
        // Looked up again on each poll, so a drop-down that was replaced meanwhile is not kept. On
        // a timeout the last result is returned: null, or a box with the wrong items. The mismatch
        // is already reported here, so the callers' ASSERT_TRUE(box) only stops the test before a
        // null pointer is used.
        QComboBox *box = nullptr;
        const bool offered = waitUntil([&] {
            box = findShown<QComboBox>(host.get(), name);
            return box && items(box) == expected;
        });
        EXPECT_TRUE(offered) << name.toStdString() << ": " << items(box).join(u", "_s).toStdString();
        return box;
    }

    // Acts as a user's pick. QComboBox emits activated only on user interaction, so
    // setCurrentIndex() alone would change the text without that signal; it is emitted by hand.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    std::unique_ptr<QWidget> host;
    QVBoxLayout *column = nullptr;
    // One entry per call, in order. Comparing the whole list therefore also catches a callback
    // that fires twice or should have stayed silent.
    QList<QStringList> calls; // the callbacks' arguments
};

// s1 is linked through the profile and s2 to s5 each through a different field of the record,
// while s6 names only another teacher and must be missing. The teacher signs in first because the
// records need the uid.
TEST_F(LessonChoosersTest, SchoolsOfTheProfileAndTheSchoolRecordsNamingTheTeacher)
{
    const QString uid = signInTeacher(u"teacher1"_s, {{u"schoolIds"_s, QJsonArray{"s1"}}});
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الأمل"}, {"ownerId", uid}});
    // An older record: its name is its schoolName.
    StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"schoolName", " الفرات"}, {"teacherIds", QJsonArray{"other", uid}}});
    StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", "مدرسة الرشيد"}, {"createdBy", uid}});
    StandIn::seedDocument(u"schools"_s, u"s5"_s, {{"name", "مدرسة الزهراء"}, {"teacherId", uid}});
    StandIn::seedDocument(u"schools"_s, u"s6"_s, {{"name", "مدرسة بعيدة"}, {"teacherIds", QJsonArray{"other"}}});

    int loads = 0;
    auto *chooser = place(new _SchoolSelector({}, [this](QString id, QString name) { calls.append({id, name}); }));
    // Connected only after the chooser was placed, yet the test expects to count the first load,
    // so loaded must not be emitted from within the constructor.
    QObject::connect(chooser, &_SchoolSelector::loaded, [&loads] { ++loads; });
    // The name of s3 is shown with its leading space, which also sorts it first. The others share
    // "مدرسة ال" and are ordered by the next letter: أ, ر, ز, ن.
    QComboBox *box = boxOffering(u"lessonSchool"_s,
                                 {u" الفرات"_s, u"مدرسة الأمل"_s, u"مدرسة الرشيد"_s, u"مدرسة الزهراء"_s, u"مدرسة النور"_s});
    ASSERT_TRUE(box);
    EXPECT_EQ(items(box, Qt::UserRole), (QStringList{u"s3"_s, u"s2"_s, u"s4"_s, u"s5"_s, u"s1"_s}));
    // Two or more: open, and nothing chosen by itself.
    QCoreApplication::processEvents();
    // A choice made by itself can arrive after the list is shown. These passes through the event
    // loop give it the chance to do so; without them the empty calls below would prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(calls.isEmpty());

    choose(box, 0);
    EXPECT_EQ(calls, (QList<QStringList>{{u"s3"_s, u" الفرات"_s}}));
    // The way for the owner to set the school from outside: the same drop-down moves to s4.
    chooser->setCurrentSchoolId(u"s4"_s);
    EXPECT_EQ(box->currentText(), u"مدرسة الرشيد"_s);
    EXPECT_EQ(loads, 1); // shown again, never reloaded
}

// The padded " s1 " in the profile must still find the school, and s2 exists but has no link to
// the teacher, so one item remains.
TEST_F(LessonChoosersTest, TheOnlySchoolIsChosenByItselfOnceAndLocked)
{
    signInTeacher(u"teacher1"_s, {{u"schoolId"_s, u" s1 "_s}});
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الأمل"}});

    auto *chooser = place(new _SchoolSelector({}, [this](QString id, QString name) { calls.append({id, name}); }));
    QComboBox *box = boxOffering(u"lessonSchool"_s, {u"مدرسة النور"_s});
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEnabled());
    // The choice may come later than the filled drop-down, so it is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    // Being given the id it has just reported, then hidden and shown again, must not make the
    // chooser report a second time; calls is compared as a whole below.
    chooser->setCurrentSchoolId(u"s1"_s);
    EXPECT_EQ(box->currentIndex(), 0);
    chooser->hide();
    chooser->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QList<QStringList>{{u"s1"_s, u"مدرسة النور"_s}}));

    // A chooser given the school already shows it and calls nobody; one given a school no longer
    // listed, which its locked drop-down could not change, gets the only school.
    calls.clear();
    // The leading "held" and "gone" tell the two callbacks apart in the shared list.
    place(new _SchoolSelector(u"s1"_s, [this](QString id, QString name) { calls.append({u"held"_s, id, name}); }));
    place(new _SchoolSelector(u"gone"_s, [this](QString id, QString name) { calls.append({u"gone"_s, id, name}); }));
    // The two lists load side by side: wait for both before reading what they did.
    QComboBox *held = host->findChildren<QComboBox *>(u"lessonSchool"_s).at(1);
    // The first chooser is still in the host, so index 1 is the drop-down of the one given s1.
    // That chooser makes no call, and only its text can show that its list has arrived.
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty() && held->currentText() == u"مدرسة النور"_s; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QList<QStringList>{{u"gone"_s, u"s1"_s, u"مدرسة النور"_s}}));
}

TEST_F(LessonChoosersTest, AFailedLoadOffersTheReloadWhichLoadsAndChoosesAgain)
{
    signInTeacher(u"teacher1"_s, {{u"schoolIds"_s, QJsonArray{"s1"}}});
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
    // Fails just the next GET and lets later ones through, which is what makes the reload succeed.
    // It is set after the sign-in and directly before the chooser, so that no earlier read uses it
    // up.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");

    bool loaded = false;
    auto *chooser = place(new _SchoolSelector({}, [this](QString id, QString name) { calls.append({id, name}); }));
    QObject::connect(chooser, &_SchoolSelector::loaded, [&loaded] { loaded = true; });
    QPushButton *reload = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reload = findShown<QPushButton>(host.get(), u"lessonSchoolReload"_s)); }));
    // loaded is emitted for a failed load as well, so whoever waits for it learns that the loading
    // has ended.
    EXPECT_TRUE(loaded);
    EXPECT_EQ(reload->text(), u"إعادة تحميل المدارس"_s);
    EXPECT_FALSE(findShown<QComboBox>(host.get(), u"lessonSchool"_s));
    EXPECT_FALSE(findShown<QProgressBar>(host.get(), u"lessonSchoolLoading"_s));
    EXPECT_TRUE(calls.isEmpty());

    // The progress bar is checked without waiting: it has to appear within the tap itself.
    // Afterwards the only school is chosen by itself, just as after a first load that succeeds.
    tap(reload);
    EXPECT_TRUE(findShown<QProgressBar>(host.get(), u"lessonSchoolLoading"_s));
    ASSERT_TRUE(boxOffering(u"lessonSchool"_s, {u"مدرسة النور"_s}));
    EXPECT_FALSE(findShown<QPushButton>(host.get(), u"lessonSchoolReload"_s));
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, (QList<QStringList>{{u"s1"_s, u"مدرسة النور"_s}}));
}

// The school s1 exists but nothing links it to this teacher. A load that succeeds with no result
// shows a disabled field with an explanation, unlike a failed one, which offers the reload.
TEST_F(LessonChoosersTest, ATeacherWithoutSchoolsSeesTheDisabledField)
{
    signInTeacher(u"teacher1"_s, {});
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});

    place(new _SchoolSelector({}, [this](QString id, QString name) { calls.append({id, name}); }));
    QLineEdit *empty = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (empty = findShown<QLineEdit>(host.get(), u"lessonSchoolEmpty"_s)); }));
    EXPECT_FALSE(empty->isEnabled());
    EXPECT_EQ(empty->placeholderText(), u"لا توجد مدرسة مرتبطة بحسابك بعد"_s);
    EXPECT_FALSE(findShown<QComboBox>(host.get(), u"lessonSchool"_s));
    EXPECT_TRUE(calls.isEmpty());
}

// g5 and g5m share a name and give one item, " الثالث " is trimmed, gb is left out because its
// blank name is not replaced by gradeName, and x1 belongs to another school. Character code order
// is not the order of the grades: "الثالث" (third) precedes "الثاني" (second) because ل is below
// ن.
TEST_F(LessonChoosersTest, GradesAreEveryGradeOfTheSchoolInCharacterCodeOrderAndFollowChanges)
{
    signInTeacher(u"teacher1"_s, {{u"schoolIds"_s, QJsonArray{"s1", "s2"}}});
    StandIn::seedDocument(u"grades"_s, u"g4"_s, {{"schoolId", "s1"}, {"name", "الرابع"}});
    StandIn::seedDocument(u"grades"_s, u"g5"_s, {{"schoolId", "s1"}, {"name", "الخامس"}});
    StandIn::seedDocument(u"grades"_s, u"g5m"_s, {{"schoolId", "s1"}, {"name", "الخامس"}, {"subject", "رياضيات"}});
    StandIn::seedDocument(u"grades"_s, u"g3"_s, {{"schoolId", "s1"}, {"name", " الثالث "}});
    StandIn::seedDocument(u"grades"_s, u"g2"_s, {{"schoolId", "s1"}, {"name", "الثاني"}});
    StandIn::seedDocument(u"grades"_s, u"gb"_s, {{"schoolId", "s1"}, {"name", "  "}, {"gradeName", "السادس"}});
    StandIn::seedDocument(u"grades"_s, u"x1"_s, {{"schoolId", "s2"}, {"name", "الأول"}});

    QStringList chosen;
    place(new _GradeSelector(u"s1"_s, u"الخامس"_s, [&chosen](QString name) { chosen << name; }));
    QComboBox *box = boxOffering(u"lessonGrade"_s, {u"الثالث"_s, u"الثاني"_s, u"الخامس"_s, u"الرابع"_s});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), u"الخامس"_s);

    // Seeded while the chooser is shown: the new grade must turn up without any call on the
    // chooser. It sorts first and moves the others down, so index 1 below is "الثالث", which was
    // at 0 before.
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{"schoolId", "s1"}, {"name", "الأول"}});
    box = boxOffering(u"lessonGrade"_s, {u"الأول"_s, u"الثالث"_s, u"الثاني"_s, u"الخامس"_s, u"الرابع"_s});
    ASSERT_TRUE(box);
    choose(box, 1);
    EXPECT_EQ(chosen, QStringList{u"الثالث"_s});
}

// Of seven students only two sections remain. st2 and st3 both have section "أ" after trimming,
// and it appears once, with the id secA1. st4 has the name "غير محدد" (unspecified), st5 no
// section id, st6 a blank name and st7 another grade, so none of them adds a section.
TEST_F(LessonChoosersTest, SectionsComeOnlyFromTheGradesStudents)
{
    signInTeacher(u"teacher1"_s, {{u"schoolIds"_s, QJsonArray{"s1"}}});
    const auto student = [](const QString &id, const char *grade, const char *sectionId, const char *sectionName) {
        StandIn::seedDocument(u"students"_s, id,
                              {{"schoolId", "s1"}, {"gradeName", grade}, {"sectionId", sectionId},
                               {"sectionName", sectionName}, {"fullName", id}});
    };
    // A section record without students offers nothing.
    StandIn::seedDocument(u"sections"_s, u"secJ"_s, {{"schoolId", "s1"}, {"gradeName", "الخامس"}, {"name", "ج"}});
    student(u"st1"_s, "الخامس", "secB", "ب");
    student(u"st2"_s, "الخامس", " secA1 ", " أ ");
    student(u"st3"_s, "الخامس", "secA2", "أ");
    student(u"st4"_s, "الخامس", "secU", "غير محدد");
    student(u"st5"_s, "الخامس", "", "د");
    student(u"st6"_s, "الخامس", "secE", " ");
    student(u"st7"_s, "السادس", "secH", "هـ");

    QList<QStringList> chosen;
    // The third argument is the key already chosen; it selects "الشعبة ب" once the list is there.
    // The callback gets the key and the visible label.
    place(new _DestinationSelector(u"s1"_s, u"الخامس"_s, u"section:secB:ب"_s,
                                   [&chosen](QString key, QString label) { chosen.append({key, label}); }));
    QComboBox *box = boxOffering(u"lessonSection"_s, {u"الشعبة أ"_s, u"الشعبة ب"_s});
    ASSERT_TRUE(box);
    EXPECT_EQ(items(box, Qt::UserRole), (QStringList{u"section:secA1:أ"_s, u"section:secB:ب"_s}));
    EXPECT_EQ(box->currentText(), u"الشعبة ب"_s);
    choose(box, 0);
    EXPECT_EQ(chosen, (QList<QStringList>{{u"section:secA1:أ"_s, u"الشعبة أ"_s}}));
}

TEST_F(LessonChoosersTest, SubjectsFollowTheSignedInTeachersOwnAssignments)
{
    // Another teacher of the same section, whose subject never shows here.
    seedAccount(u"teacher2"_s, kPassword,
                {{"role", "teacher"},
                 {"schoolIds", QJsonArray{"s1"}},
                 {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"gradeName", "الخامس"},
                                                        {"sectionId", "secA"}, {"subject", "فيزياء"}}}}});
    // The second assignment has no section, so it fits secA, and no subjectId, so its option id
    // becomes "name:علوم". That is the id passed to the chooser below as the current choice.
    signInTeacher(u"teacher1"_s,
                  {{u"schoolIds"_s, QJsonArray{"s1"}},
                   {u"assignments"_s,
                    QJsonArray{QJsonObject{{"schoolId", "s1"}, {"gradeName", "الخامس"}, {"sectionId", "secA"},
                                           {"subject", "رياضيات"}, {"subjectId", "m1"}},
                               QJsonObject{{"schoolId", "s1"}, {"gradeId", "g5"}, {"subjectName", "علوم"}}}}});
    // The second assignment knows its grade only as g5. This record supplies the name "الخامس" for
    // it; without the record "علوم" could not be matched.
    StandIn::seedDocument(u"grades"_s, u"g5"_s, {{"schoolId", "s1"}, {"name", "الخامس"}});

    place(new _TeacherSubjectSelector(u"s1"_s, u"الخامس"_s, u"secA"_s, u"name:علوم"_s,
                                      [this](QString id, QString name) { calls.append({id, name}); }));
    EXPECT_TRUE(findShown<QProgressBar>(host.get(), u"lessonSubjectLoading"_s));
    QComboBox *box = boxOffering(u"lessonSubject"_s, {u"رياضيات"_s, u"علوم"_s});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), u"علوم"_s);
    EXPECT_EQ(box->placeholderText(), u"اختر المادة المرتبطة بك"_s);
    EXPECT_FALSE(findShown<QProgressBar>(host.get(), u"lessonSubjectLoading"_s));
    choose(box, 0);
    EXPECT_EQ(calls, (QList<QStringList>{{u"m1"_s, u"رياضيات"_s}}));
}

// Two different causes lead to the same disabled field: assignments that do not fit the section,
// and a read that fails. Neither may call the callback.
TEST_F(LessonChoosersTest, NoFittingSubjectAndAFailedReadShowTheDisabledField)
{
    signInTeacher(u"teacher1"_s,
                  {{u"schoolIds"_s, QJsonArray{"s1"}},
                   {u"assignments"_s, QJsonArray{QJsonObject{{"schoolId", "s1"}, {"gradeName", "الخامس"},
                                                             {"sectionId", "secA"}, {"subject", "رياضيات"}}}}});
    // Waits for the field and then checks its state and that no drop-down is shown beside it. The
    // test of shown comes first, so empty is not dereferenced when the wait ran out.
    const auto emptyShown = [this] {
        QLineEdit *empty = nullptr;
        const bool shown =
            waitUntil([&] { return (empty = findShown<QLineEdit>(host.get(), u"lessonSubjectEmpty"_s)) != nullptr; });
        return shown && !empty->isEnabled() && empty->placeholderText() == u"لا توجد مادة مرتبطة بك لهذا الصف والشعبة"_s
            && !findShown<QComboBox>(host.get(), u"lessonSubject"_s);
    };
    const auto onChanged = [this](QString id, QString name) { calls.append({id, name}); };

    auto *other = place(new _TeacherSubjectSelector(u"s1"_s, u"الخامس"_s, u"secB"_s, {}, onChanged));
    EXPECT_TRUE(emptyShown());
    // Removed so that its own empty field cannot satisfy the second emptyShown().
    delete other;

    // The next chooser asks for secA, which the assignment does fit. An empty field can then only
    // come from the failed read.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    place(new _TeacherSubjectSelector(u"s1"_s, u"الخامس"_s, u"secA"_s, {}, onChanged));
    EXPECT_TRUE(emptyShown());
    EXPECT_TRUE(calls.isEmpty());
}

// The label with the value is found under the field's object name plus "Value". A value of blanks
// only counts as missing and is shown as "-".
TEST_F(LessonChoosersTest, TheProxyFieldShowsItsValueOrADash)
{
    place(new _ProxyInfoField(QStyle::SP_DirHomeIcon, u"المدرسة"_s, u"مدرسة النور"_s, u"proxySchool"_s));
    place(new _ProxyInfoField(QStyle::SP_FileIcon, u"المادة"_s, u"   "_s, u"proxySubject"_s));
    EXPECT_TRUE(findShown<_ProxyInfoField>(host.get(), u"proxySchool"_s));
    EXPECT_EQ(shownText(host.get(), u"proxySchoolValue"_s), u"مدرسة النور"_s);
    EXPECT_EQ(shownText(host.get(), u"proxySubjectValue"_s), u"-"_s);
    EXPECT_TRUE(findShown<QLabel>(host.get(), u"proxySchoolValue"_s)->font().bold());
}

} // namespace lesson_plan_choosers_test
