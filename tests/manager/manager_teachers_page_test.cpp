// The teachers of a school as their manager sees them: one card per person over the live teacher
// accounts, the rules of that merging, the history of moved subjects and removed teachers with its
// restore rule, and the screens the cards open; against the stand-in as the school's manager.
#include "teachers_screen_fixture.h"

#include "manager/manager_teacher_records.h"
#include "manager/manager_teachers_page.h"
#include "services/firestore/timestamp.h"
#include "timetables/link_teacher_assignment_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDialog>
#include <QPushButton>
#include <QToolButton>

namespace {

using ManagerTeacherRecords::activeIdentityIds;
using ManagerTeacherRecords::buildUniqueTeachers;
using ManagerTeacherRecords::uniqueTeacherKey;

// The school under test throughout. The seeding helpers and the expected texts share it, so a
// record counts as foreign only when a test names another school.
const QString kSchool = u"s1"_s;
const QString kSchoolName = u"النور"_s;

// Builds the list form that fields such as schoolIds have in a document. A QVariantList is needed
// since one case passes a bare string instead, to show that this is not accepted as a list.
QVariantList texts(std::initializer_list<QString> values)
{
    QVariantList list;
    for (const QString &value : values)
        list << value;
    return list;
}

// One assignment of a teacher. The school name is added only if one was passed: a
// default-constructed QString is null, while a blank " " is not, so "no school name" and "a blank
// school name" remain two separate inputs.
QVariantMap entry(const QString &schoolId, const QString &subject, const QString &schoolName = {})
{
    QVariantMap map{{u"schoolId"_s, schoolId}, {u"subject"_s, subject}};
    if (!schoolName.isNull())
        map.insert(u"schoolName"_s, schoolName);
    return map;
}

// A teacher account of the screen's school unless the fields say otherwise.
NorvoDoc teacherDoc(const QString &id, const QVariantMap &fields)
{
    QVariantMap data{{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, texts({kSchool})}};
    // The given fields are laid over the defaults and replace them, so a case can change the role
    // or the school list as well as add fields.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        data.insert(it.key(), it.value());
    return NorvoDoc{id, data};
}

// id|name|email|username|active|school names|subjects, lists joined with "+".
QString summary(const TeacherViewData &t)
{
    // Blank values leave their place empty, as in "c|سعيد|||1|النور|" for a teacher with no
    // e-mail, no user name and no subjects. Values are not trimmed here, so blanks kept by the
    // merging stay visible in the comparison.
    return QStringList{t.documentId, t.name, t.email, t.username, t.active ? u"1"_s : u"0"_s,
                       t.schoolNames.join(u'+'), t.subjects.join(u'+')}
        .join(u'|');
}

// The accounts of one situation and the people that must come out of them.
struct UniqueCase
{
    // Free text with blanks is fine here, because the suite is instantiated without a name
    // function: GoogleTest numbers the cases, and the label is printed only on a failure.
    const char *label;
    QList<NorvoDoc> docs;
    // One summary() string per person, in display order. A leading id tells which account of a
    // merged person was kept.
    QStringList teachers;
};

class UniqueTeachers : public ::testing::TestWithParam<UniqueCase> {};

// Feeds the accounts of a case to buildUniqueTeachers in the listed order. The order is part of
// the input: the first account of a person leads, and later ones only fill its blanks and add
// schools and subjects.
TEST_P(UniqueTeachers, MergesAccountsOfOnePersonAndHidesTheOthers)
{
    QStringList shown;
    for (const TeacherViewData &teacher : buildUniqueTeachers(GetParam().docs, kSchool, kSchoolName))
        shown << summary(teacher);
    // Compares count, order and content in one step, so an extra person, a wrong leading account
    // or a wrong sorting each make it fail.
    EXPECT_EQ(shown, GetParam().teachers) << GetParam().label;
}

// A valid QVariant that holds a null pointer, standing for a field that is present but null. This
// is not the same as a missing key; the cases expect such a fullName to give way to "name".
const QVariant kNull = QVariant::fromValue(nullptr);

// First case: both e-mails normalise to one person. Account a keeps its id, name and e-mail as
// written, b supplies the user name, and the lists merge to two school names and two subjects,
// with the repeated subject, the s2 entry and the string passed over. Among the hidden accounts, "
// s1" with a blank does not match the school, even with an assignment for it. The text "false" in
// isActive does not hide d; the boolean does. A role with blanks around it is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueTeachers,
    ::testing::Values(
        UniqueCase{"e-mails differing in case and blanks are one person, the first account leading",
                   {teacherDoc(u"a"_s, {{u"email"_s, u" Ali@X.school "_s}, {u"fullName"_s, u"علي"_s},
                                        {u"assignments"_s, QVariantList{entry(kSchool, u"رياضيات"_s, kSchoolName)}}}),
                    teacherDoc(u"b"_s, {{u"email"_s, u"ali@x.school"_s}, {u"fullName"_s, u"علي الثاني"_s},
                                        {u"username"_s, u"ali"_s},
                                        {u"assignments"_s, QVariantList{entry(kSchool, u" علوم "_s, u" فرع النور "_s),
                                                                        entry(u"s2"_s, u"تاريخ"_s, u"الأمل"_s),
                                                                        entry(kSchool, u"رياضيات"_s), u"not a map"_s}}})},
                   {u"a|علي| Ali@X.school |ali|1|النور+فرع النور|رياضيات+علوم"_s}},
        UniqueCase{"without e-mail the uid makes the person",
                   {teacherDoc(u"a"_s, {{u"uid"_s, u" u1 "_s}, {u"fullName"_s, u"سعيد"_s}}),
                    teacherDoc(u"b"_s, {{u"uid"_s, u"u1"_s}, {u"assignments"_s, QVariantList{entry(kSchool, u"فيزياء"_s)}}}),
                    teacherDoc(u"c"_s, {{u"uid"_s, u"u2"_s}, {u"fullName"_s, u"سعيد"_s}})},
                   {u"a|سعيد|||1|النور|فيزياء"_s, u"c|سعيد|||1|النور|"_s}},
        UniqueCase{"without e-mail and uid each document is its own person",
                   {teacherDoc(u"a"_s, {{u"fullName"_s, u"نزار"_s}}), teacherDoc(u"b"_s, {{u"fullName"_s, u"نزار"_s}})},
                   {u"a|نزار|||1|النور|"_s, u"b|نزار|||1|النور|"_s}},
        UniqueCase{"inactive, deleted, removed, other schools' and other roles' accounts are left out",
                   {teacherDoc(u"a"_s, {{u"fullName"_s, u"أ"_s}, {u"isActive"_s, false}}),
                    teacherDoc(u"b"_s, {{u"fullName"_s, u"ب"_s}, {u"_deleted"_s, true}}),
                    teacherDoc(u"c"_s, {{u"fullName"_s, u"ت"_s}, {u"archivedSchoolIds"_s, texts({kSchool})}}),
                    teacherDoc(u"d"_s, {{u"fullName"_s, u"د"_s}, {u"isActive"_s, u"false"_s}}),
                    teacherDoc(u"e"_s, {{u"fullName"_s, u"هـ"_s}, {u"archivedSchoolIds"_s, texts({u"s2"_s})}}),
                    teacherDoc(u"f"_s, {{u"fullName"_s, u"ف"_s}, {u"schoolIds"_s, texts({u"s2"_s, u" s1"_s})},
                                        {u"assignments"_s, QVariantList{entry(kSchool, u"رياضيات"_s)}}}),
                    teacherDoc(u"g"_s, {{u"fullName"_s, u"ج"_s}, {u"role"_s, u"manager"_s}}),
                    teacherDoc(u"h"_s, {{u"fullName"_s, u"ح"_s}, {u"role"_s, u" teacher "_s}}),
                    teacherDoc(u"i"_s, {{u"fullName"_s, u"ي"_s}, {u"schoolIds"_s, u"s1"_s}})},
                   {u"h|ح|||1|النور|"_s, u"d|د|||1|النور|"_s, u"e|هـ|||1|النور|"_s}},
        UniqueCase{"an inactive account adds nothing to the active one of the same person",
                   {teacherDoc(u"a"_s, {{u"email"_s, u"k@x"_s}, {u"isActive"_s, false},
                                        {u"assignments"_s, QVariantList{entry(kSchool, u"علوم"_s)}}}),
                    teacherDoc(u"b"_s, {{u"email"_s, u"K@x"_s}, {u"fullName"_s, u"كمال"_s}})},
                   {u"b|كمال|K@x||1|النور|"_s}},
        UniqueCase{"the name is fullName, else name, else a fallback; an empty fullName stays empty",
                   {teacherDoc(u"a"_s, {{u"email"_s, u"a@x"_s}, {u"fullName"_s, kNull}, {u"name"_s, u"بكر"_s}}),
                    teacherDoc(u"b"_s, {{u"email"_s, u"b@x"_s}, {u"name"_s, u"جميل"_s}}),
                    teacherDoc(u"c"_s, {{u"email"_s, u"c@x"_s}}),
                    teacherDoc(u"d"_s, {{u"email"_s, u"d@x"_s}, {u"fullName"_s, u""_s}, {u"name"_s, u"زياد"_s}})},
                   {u"d||d@x||1|النور|"_s, u"a|بكر|a@x||1|النور|"_s, u"b|جميل|b@x||1|النور|"_s,
                    u"c|مدرس بدون اسم|c@x||1|النور|"_s}},
        UniqueCase{"blank values of the first account are taken from the next one",
                   {teacherDoc(u"a"_s, {{u"email"_s, u"k@x"_s}, {u"fullName"_s, u"  "_s}, {u"username"_s, u" "_s}}),
                    teacherDoc(u"b"_s, {{u"email"_s, u"K@X"_s}, {u"fullName"_s, u"كريم"_s}, {u"username"_s, u"karim"_s}})},
                   {u"a|كريم|k@x|karim|1|النور|"_s}},
        UniqueCase{"sorted by name, then by e-mail",
                   {teacherDoc(u"a"_s, {{u"fullName"_s, u"ب"_s}, {u"email"_s, u"z@x"_s}}),
                    teacherDoc(u"b"_s, {{u"fullName"_s, u"ب"_s}, {u"email"_s, u"a@x"_s}}),
                    teacherDoc(u"c"_s, {{u"fullName"_s, u"أ"_s}, {u"email"_s, u"m@x"_s}})},
                   {u"c|أ|m@x||1|النور|"_s, u"b|ب|a@x||1|النور|"_s, u"a|ب|z@x||1|النور|"_s}},
        UniqueCase{"assignments of other schools give no subject and no school name",
                   {teacherDoc(u"a"_s, {{u"fullName"_s, u"عمر"_s},
                                        {u"assignments"_s, QVariantList{entry(u"s2"_s, u"تاريخ"_s, u"الأمل"_s),
                                                                        entry(kSchool, u"  "_s, u" "_s)}}})},
                   {u"a|عمر|||1|النور|"_s}}));

// The key decides which accounts merge. The e-mail comes first, trimmed and in lower case, then
// the trimmed uid, then the document id. The prefixes keep the three kinds apart, so a uid that
// happens to equal some document id cannot join two people.
TEST(UniqueTeacherKey, TakesTheEmailThenTheUidThenTheDocument)
{
    struct Case { QVariantMap profile; QString key; };
    // The document id d1 is passed in every case but may appear only when e-mail and uid are null,
    // blank or missing. The first case has both an e-mail and a uid and must ignore the uid.
    const Case cases[] = {
        {{{u"email"_s, u"  Ali@X.School "_s}, {u"uid"_s, u"u1"_s}}, u"email:ali@x.school"_s},
        {{{u"email"_s, u"  "_s}, {u"uid"_s, u" u1 "_s}}, u"uid:u1"_s},
        {{{u"email"_s, kNull}, {u"uid"_s, u" "_s}}, u"doc:d1"_s},
        {{}, u"doc:d1"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uniqueTeacherKey(c.profile, u"d1"_s), c.key);
}

// Unlike the cards, this set is not limited to the manager's school. Account d belongs to s2 and
// is removed from s1, yet its id is expected, because a removed teacher with a live account
// elsewhere is the one who can be restored.
TEST(ActiveIdentityIds, AreTheLiveActiveDocumentsAndTheirUidsOfEverySchool)
{
    // Account a gives two identities, its document id and its trimmed uid. The inactive b and the
    // deleted c give neither, so their uids must be absent too.
    const QList<NorvoDoc> docs{
        teacherDoc(u"a"_s, {{u"uid"_s, u" U1 "_s}}),
        teacherDoc(u"b"_s, {{u"uid"_s, u"u2"_s}, {u"isActive"_s, false}}),
        teacherDoc(u"c"_s, {{u"uid"_s, u"u3"_s}, {u"_deleted"_s, true}}),
        teacherDoc(u"d"_s, {{u"schoolIds"_s, texts({u"s2"_s})}, {u"archivedSchoolIds"_s, texts({kSchool})}}),
    };
    // A set comparison: order is irrelevant, but an additional id fails the test. The uid keeps
    // its capital letter, as only blanks are removed.
    EXPECT_EQ(activeIdentityIds(docs), (QSet<QString>{u"a"_s, u"U1"_s, u"d"_s}));
}

// A history record, given as differences from a plain removal, and whether it may offer a restore.
struct RestoreCase
{
    const char *label;
    // Laid over the base record in the test, so a case lists just the fields it is about and can
    // replace the status.
    QVariantMap record;
    bool restorable;
};

// The rule is a static function of the record and the set of active identities, so the suite needs
// neither a page nor a sign-in.
class RestoreRule : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreRule, FollowsTheActiveIdentitiesAndTheDeletedAccountFlags)
{
    // t1 active with a uid, t2 inactive, t3 active without a uid.
    const QList<NorvoDoc> docs{teacherDoc(u"t1"_s, {{u"uid"_s, u"uid-1"_s}}),
                               teacherDoc(u"t2"_s, {{u"uid"_s, u"uid-2"_s}, {u"isActive"_s, false}}),
                               teacherDoc(u"t3"_s, {{u"schoolIds"_s, texts({u"s2"_s})}})};
    // A removal that has not been undone, the state in which a restore is possible at all. A
    // matching identity must come from the case; this base alone names none.
    QVariantMap record{{u"action"_s, u"archive_teacher"_s}, {u"status"_s, u"archived"_s}};
    for (auto it = GetParam().record.cbegin(); it != GetParam().record.cend(); ++it)
        record.insert(it.key(), it.value());
    // The identities come from activeIdentityIds and not from a hand-written set, so the rule is
    // tested with what that function delivers: here t1, uid-1 and t3.
    EXPECT_EQ(ManagerTeachersPage::canRestoreArchived(record, activeIdentityIds(docs)), GetParam().restorable)
        << GetParam().label;
}

// Restoring needs one active identity, from oldTeacherId or from the list, compared without
// blanks. " t3 " matches although that account is at s2, while t2 and uid-2 fail because their
// account is inactive. A true deletion flag for the old account blocks the restore even with uid-1
// active; a false flag, or one about the new teacher, does not. The text "t1" in place of a list
// is not read, though t1 itself is active.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRule,
    ::testing::Values(
        RestoreCase{"the removed teacher's uid is active", {{u"oldTeacherId"_s, u" uid-1 "_s}}, true},
        RestoreCase{"an identity of the list is an active document of another school",
                    {{u"oldTeacherId"_s, u"gone"_s}, {u"teacherIdentityIds"_s, texts({u"x"_s, u" t3 "_s})}}, true},
        RestoreCase{"the only identity is an inactive account",
                    {{u"oldTeacherId"_s, u"uid-2"_s}, {u"teacherIdentityIds"_s, texts({u"t2"_s, u"uid-2"_s})}}, false},
        RestoreCase{"no identity at all", {{u"teacherIdentityIds"_s, texts({u""_s, u" "_s})}}, false},
        RestoreCase{"already restored", {{u"status"_s, u"restored"_s}, {u"oldTeacherId"_s, u"uid-1"_s}}, false},
        RestoreCase{"the old account was deleted",
                    {{u"oldTeacherId"_s, u"uid-1"_s}, {u"oldTeacherAccountDeleted"_s, true}}, false},
        RestoreCase{"an earlier version's deletion flag",
                    {{u"oldTeacherId"_s, u"uid-1"_s}, {u"accountDeleted"_s, true}}, false},
        RestoreCase{"a deletion flag that is false",
                    {{u"oldTeacherId"_s, u"uid-1"_s}, {u"oldTeacherAccountDeleted"_s, false}}, true},
        RestoreCase{"the new teacher's deletion does not matter",
                    {{u"oldTeacherId"_s, u"uid-1"_s}, {u"newTeacherAccountDeleted"_s, true}}, true},
        RestoreCase{"an identity list that is no list",
                    {{u"oldTeacherId"_s, u"gone"_s}, {u"teacherIdentityIds"_s, u"t1"_s}}, false}));

// Sorting has to cope with dates as text and as Timestamp values in one list, and with records
// that have no usable date.
TEST(TeachersHistory, IsNewestFirstWithUndatedRecordsLast)
{
    // The input is in no useful order, and the newest record is the one holding a Timestamp. Text
    // and typed dates must therefore be compared by their moment, not by their stored form. The
    // parse result is dereferenced directly, which relies on the literal being a valid date.
    const QList<NorvoDoc> records{
        {u"jan"_s, {{u"createdAt"_s, u"2024-01-02T10:00:00Z"_s}}},
        {u"none"_s, {}},
        {u"march"_s, {{u"createdAt"_s, QVariant::fromValue(*Timestamp::parse(u"2024-03-01T08:00:00Z"_s))}}},
        {u"dec"_s, {{u"createdAt"_s, u"2023-12-31T00:00:00Z"_s}}},
        {u"garbled"_s, {{u"createdAt"_s, u"soon"_s}}},
    };
    QStringList order;
    for (const NorvoDoc &record : ManagerTeachersPage::sortedHistory(records))
        order << record.id;
    // "garbled" has a date field that cannot be read and is treated like "none". The two stay in
    // input order behind the dated records.
    EXPECT_EQ(order, (QStringList{u"march"_s, u"jan"_s, u"dec"_s, u"none"_s, u"garbled"_s}));
}

// Covers where the title and subtitle of a moved subject come from: the record's own fields, else
// the first assignment in it, else a general text.
TEST(TeachersHistory, ATransferIsNamedByItsSubjectElseItsEntry)
{
    struct Case { QVariantMap record; QString title; QString subtitle; };
    // Differs from the first record in subject, grade and section, so the result shows which
    // source was used.
    const QVariantMap firstEntry{{u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"السادس"_s}, {u"sectionName"_s, u"ب"_s}};
    // The first record wins over its entry. The second takes subject, grade and section from the
    // entry, and its missing teacher names become the general word for a teacher. The third has no
    // entry: it gets the general title, and its subtitle drops the grade and section lines instead
    // of leaving them blank. In the fourth the entry is a string, not a map, and is ignored.
    const Case cases[] = {
        {{{u"subject"_s, u"رياضيات"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s},
          {u"oldTeacherName"_s, u"علي"_s}, {u"newTeacherName"_s, u"سعيد"_s}, {u"assignments"_s, QVariantList{firstEntry}}},
         u"رياضيات"_s, u"الخامس\nالشعبة: أ\nتم إلغاء ارتباط علي ونقل الصلاحية إلى سعيد"_s},
        {{{u"subject"_s, u""_s}, {u"gradeName"_s, u""_s}, {u"sectionName"_s, u""_s}, {u"assignments"_s, QVariantList{firstEntry}}},
         u"علوم"_s, u"السادس\nالشعبة: ب\nتم إلغاء ارتباط مدرس ونقل الصلاحية إلى مدرس"_s},
        {{{u"subject"_s, u""_s}, {u"oldTeacherName"_s, u"علي"_s}}, u"مادة منقولة"_s,
         u"تم إلغاء ارتباط علي ونقل الصلاحية إلى مدرس"_s},
        {{{u"assignments"_s, QVariantList{u"رياضيات"_s}}}, u"مادة منقولة"_s,
         u"تم إلغاء ارتباط مدرس ونقل الصلاحية إلى مدرس"_s},
    };
    for (const Case &c : cases) {
        // Title and subtitle are computed separately from the same record, so both are checked to
        // keep their fallbacks in step.
        EXPECT_EQ(ManagerTeachersPage::transferTitle(c.record), c.title);
        EXPECT_EQ(ManagerTeachersPage::transferSubtitle(c.record), c.subtitle);
    }
}

// The screen against the stand-in, as the manager of s1.
class TeachersPageTest : public TeachersScreenTest
{
protected:
    // Opens the page and waits for the first complete build, so that a test can read cards and
    // history at once. Records and sign-in must come first. It is not suited to a failing teacher
    // query, which never reaches a rebuild.
    ManagerTeachersPage *openPage(const QString &schoolId = kSchool, const QString &schoolName = kSchoolName)
    {
        page = open(new ManagerTeachersPage(schoolId, schoolName));
        settled();
        return page;
    }

    // Waits until the page has rebuilt at least `rebuilds` times and that rebuild's history read ended.
    bool settled(int rebuilds = 1)
    {
        // Both conditions are needed. The cards are rebuilt before their history read has ended,
        // so the counter alone would let a test look at the history too early.
        const bool done = waitUntil([&] {
            return page->rebuilds() >= rebuilds && page->historyState() != ManagerTeachersPage::HistoryState::Reading;
        });
        EXPECT_TRUE(done) << "rebuilds: " << page->rebuilds();
        // The result is returned besides being recorded, so that a caller whose next lines depend
        // on it can wrap the call in ASSERT_TRUE.
        return done;
    }

    // Writes a teacher account of s1 unless the data names other schools. Called again with the
    // same id, it plays a change made to the account while the page is open.
    static void seedTeacher(const QString &id, QJsonObject data)
    {
        // Replaces a role in the data, so this helper cannot seed any other kind of account.
        data.insert(u"role"_s, u"teacher"_s);
        if (!data.contains(u"schoolIds"_s))
            data.insert(u"schoolIds"_s, QJsonArray{kSchool});
        StandIn::seedDocument(u"users"_s, id, data);
    }

    // Adds one history record, of s1 unless the data says otherwise. One test uses the exception
    // to seed a record of s2 that must not appear.
    static void seedHistory(const QString &id, QJsonObject data)
    {
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, kSchool);
        data.insert(u"schoolName"_s, kSchoolName);
        StandIn::seedDocument(u"teacher_transfer_history"_s, id, data);
    }

    // Widgets of a card carry its position, counted from 0, after the name: managerTeacherEmail_0
    // belongs to the first card. The index follows the sorting, so a teacher's index can change
    // when others come or go.
    QString cardText(const QString &name, int index) const
    {
        return shownText(page, name + u'_' + QString::number(index));
    }

    // A missing section and a hidden one both count as not shown. isHidden looks at the widget's
    // own state and not at that of its parents, so the answer does not depend on whether the
    // window is on screen.
    bool historyShown() const
    {
        auto *history = find<QWidget>(page, u"managerTeachersHistory"_s);
        return history && !history->isHidden();
    }

    // A QPointer turns null when the page is destroyed, so it cannot be left pointing at a deleted
    // widget.
    QPointer<ManagerTeachersPage> page;
};

// Six accounts lead to two cards: t1 and t1b are one person, t2 is another, and the remaining
// three are each left out for a different reason. The test then reads every part of the cards and
// opens the sign-in dialog.
TEST_F(TeachersPageTest, EachPersonHasOneCardFromTheLiveTeacherList)
{
    signInAsManager();
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}, {"email", "Ahmad@X.school"}, {"username", "ahmad"},
                          {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"subject", "Math"}, {"schoolName", "النور"}}}}});
    // The same e-mail as t1 but for case and blanks. Its Science entry must join the first card,
    // while History belongs to s2 and must not, and neither its name nor a card of its own may
    // appear.
    seedTeacher(u"t1b"_s, {{"fullName", "أحمد ٢"}, {"email", " ahmad@x.school "}, {"schoolIds", QJsonArray{"s1", "s2"}},
                           {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"subject", "Science"}},
                                                      QJsonObject{{"schoolId", "s2"}, {"subject", "History"}}}}});
    // Has a uid that differs from its document id and no user name, which matters for the avatar
    // and the sign-in line below.
    seedTeacher(u"t2"_s, {{"fullName", "باسم"}, {"email", "basim@x.school"}, {"uid", "b-uid"}});
    // This account and the next two must stay hidden: removed from the school, inactive, and at
    // another school.
    seedTeacher(u"t3"_s, {{"fullName", "جابر"}, {"archivedSchoolIds", QJsonArray{"s1"}}});
    seedTeacher(u"t4"_s, {{"fullName", "داود"}, {"isActive", false}});
    seedTeacher(u"t5"_s, {{"fullName", "هاني"}, {"schoolIds", QJsonArray{"s2"}}});
    openPage();

    // The checks below address cards 0 and 1, so the test ends here if the number is wrong.
    ASSERT_EQ(page->teachers().size(), 2);
    EXPECT_EQ(shownText(page, u"managerTeachersCount"_s), u"عدد المدرسين: 2"_s);
    EXPECT_EQ(shownText(page, u"managerTeachersLinkedCount"_s), u"2"_s);
    EXPECT_EQ(shownText(page, u"managerTeachersHeaderSchool"_s), kSchoolName);
    EXPECT_EQ(find<QWidget>(page, u"managerTeachersEmpty"_s), nullptr);

    EXPECT_EQ(cardText(u"managerTeacherName"_s, 0), u"أحمد"_s);
    // The address appears as the leading account stores it. The lower-case form serves for
    // matching only.
    EXPECT_EQ(cardText(u"managerTeacherEmail"_s, 0), u"Ahmad@X.school"_s);
    EXPECT_EQ(cardText(u"managerTeacherUsername"_s, 0), u"اسم المستخدم: ahmad"_s);
    EXPECT_EQ(cardText(u"managerTeacherSchools"_s, 0), u"المدارس: النور"_s);
    EXPECT_EQ(cardText(u"managerTeacherSubjects"_s, 0), u"المواد: Math، Science"_s);
    EXPECT_EQ(cardText(u"managerTeacherRole"_s, 0), u"مدرس"_s);
    EXPECT_EQ(cardText(u"managerTeacherStatus"_s, 0), u"نشط"_s);
    EXPECT_EQ(cardText(u"managerTeacherName"_s, 1), u"باسم"_s);
    // Lines without content are left out as widgets, not shown blank: t2 has no user name and no
    // subjects.
    EXPECT_EQ(find<QWidget>(page, u"managerTeacherUsername_1"_s), nullptr);
    EXPECT_EQ(find<QWidget>(page, u"managerTeacherSubjects_1"_s), nullptr); // linked without assignments
    EXPECT_EQ(find<QWidget>(page, u"managerTeacher_2"_s), nullptr);

    for (int i = 0; i < 2; ++i) {
        auto *avatar = find<TransportNumberedPhotoAvatar>(page, u"managerTeacherAvatar_"_s + QString::number(i));
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->kind(), u"teachers"_s);
        // The photo hangs on the document id of the leading account: t1 and not t1b for the merged
        // person, and t2 rather than its uid.
        EXPECT_EQ(avatar->personId(), i == 0 ? u"t1"_s : u"t2"_s);
        // The number shown counts from 1, while the widget names count from 0.
        EXPECT_EQ(avatar->number(), i + 1);
        EXPECT_EQ(avatar->radius(), 23);
        EXPECT_TRUE(avatar->allowsPick());
    }
    EXPECT_FALSE(historyShown()); // no record

    // The sign-in line falls back to the e-mail without a user name, and shows no password.
    find<QPushButton>(page, u"managerTeacherLogin_1"_s)->click();
    QDialog *dialog = nullptr;
    // The assignment inside the condition is intended: each poll stores what it found, so the
    // dialog can be used as soon as the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"managerTeacherLoginDialog"_s)) != nullptr; }));
    EXPECT_EQ(shownText(dialog, u"managerTeacherLoginName"_s), u"باسم"_s);
    EXPECT_EQ(shownText(dialog, u"managerTeacherLoginLine"_s), u"اسم المستخدم: basim@x.school"_s);
    find<QPushButton>(dialog, u"managerTeacherLoginClose"_s)->click();
    // Waits for the dialog to be gone instead of checking once, as closing need not be finished
    // when click() returns.
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"managerTeacherLoginDialog"_s) == nullptr; }));
}

// Changes three records behind the open page and never reloads it. Each step passes only if the
// page listens to the teacher accounts and rebuilds by itself.
TEST_F(TeachersPageTest, AChangeOfATeacherAccountRebuildsTheCardsLive)
{
    signInAsManager();
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    openPage();
    ASSERT_EQ(page->teachers().size(), 1);

    // A new account written after the page was built; its card is expected in second place by
    // name.
    seedTeacher(u"t2"_s, {{"fullName", "باسم"}, {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}, {"subject", "علوم"}}}}});
    ASSERT_TRUE(waitUntil([&] { return cardText(u"managerTeacherName"_s, 1) == u"باسم"_s; }));
    EXPECT_EQ(cardText(u"managerTeacherSubjects"_s, 1), u"المواد: علوم"_s);
    EXPECT_EQ(shownText(page, u"managerTeachersCount"_s), u"عدد المدرسين: 2"_s);

    // Removed from the school: the card goes, the account stays.
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}, {"archivedSchoolIds", QJsonArray{"s1"}}});
    // Checks the number and the name together, because the remaining teacher moves from index 1 to
    // index 0. Only both show that the right card went away.
    ASSERT_TRUE(waitUntil([&] { return page->teachers().size() == 1 && cardText(u"managerTeacherName"_s, 0) == u"باسم"_s; }));
    EXPECT_EQ(shownText(page, u"managerTeachersCount"_s), u"عدد المدرسين: 1"_s);

    // Restored: back again.
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}, {"archivedSchoolIds", QJsonArray{}}});
    // The restored teacher sorts first again, so the card is back at index 0 and pushes the other
    // one down.
    ASSERT_TRUE(waitUntil([&] { return page->teachers().size() == 2 && cardText(u"managerTeacherName"_s, 0) == u"أحمد"_s; }));
}

// With no teacher left for s1, the page shows its empty card and below it the history. Four
// records of s1 are expected in the order h4, h1, h2, h3: June, May, April, then the one without a
// date.
TEST_F(TeachersPageTest, WithoutTeachersTheEmptyCardShowsAndTheHistoryFollowsNewestFirst)
{
    signInAsManager();
    // Active at another school, removed from this one (its removal keeps the school, marked).
    seedTeacher(u"t9"_s, {{"fullName", "علي"}, {"schoolIds", QJsonArray{"s2", "s1"}}, {"archivedSchoolIds", QJsonArray{"s1"}}});
    // Together with t9 this sets up both outcomes of the restore rule: t9 has a live account at
    // s2, t8 does not.
    seedTeacher(u"t8"_s, {{"fullName", "منير"}, {"isActive", false}});                  // inactive
    // The one record that may be restored: still archived, and t9 is active.
    seedHistory(u"h1"_s, {{"action", "archive_teacher"}, {"status", "archived"}, {"oldTeacherName", "علي"},
                          {"oldTeacherId", "t9"}, {"createdAt", "2024-05-01T10:00:00Z"}});
    // A moved subject without a subject or an entry to name it, so the general title is expected.
    // A transfer offers no restore button.
    seedHistory(u"h2"_s, {{"action", "transfer_assignment"}, {"status", "transferred"}, {"subject", ""},
                          {"oldTeacherName", "علي"}, {"newTeacherName", "سعيد"}, {"createdAt", "2024-04-01T10:00:00Z"}});
    // Names the active t9 but is already restored, so it has no button. It has no old teacher
    // name, which brings up the general word for a teacher, and no date, which puts it last.
    seedHistory(u"h3"_s, {{"action", "archive_teacher"}, {"status", "restored"}, {"oldTeacherId", "t9"}});
    // The newest record. Both of its identity fields point to the inactive t8, so no restore is
    // offered.
    seedHistory(u"h4"_s, {{"action", "archive_teacher"}, {"status", "archived"}, {"oldTeacherName", "منير"},
                          {"oldTeacherId", "t8"}, {"teacherIdentityIds", QJsonArray{"t8"}}, {"createdAt", "2024-06-01T10:00:00Z"}});
    // A record of s2 that would be restorable at its own school. It must not turn up as a fifth
    // line.
    seedHistory(u"h5"_s, {{"schoolId", "s2"}, {"action", "archive_teacher"}, {"status", "archived"}, {"oldTeacherId", "t9"}});
    openPage();

    EXPECT_EQ(shownText(page, u"managerTeachersCount"_s), u"عدد المدرسين: 0"_s);
    EXPECT_EQ(shownText(page, u"managerTeachersEmptyText"_s),
              u"لا يوجد مدرسون مرتبطون بهذه المدرسة حالياً.\nاربط المدرس بالمدرسة من إدارة المستخدمين."_s);
    ASSERT_EQ(page->historyState(), ManagerTeachersPage::HistoryState::Shown);
    EXPECT_TRUE(historyShown());
    EXPECT_EQ(shownText(page, u"managerTeachersHistoryHeading"_s), u"سجل الصلاحيات والمدرسين السابقين"_s);

    // The expected display of one history line; restore says whether the button exists at all, not
    // whether it is enabled.
    struct Row { QString title; QString subtitle; bool restore; };
    const Row rows[] = {
        {u"مدرس سابق: منير"_s, u"تم إلغاء ارتباط المدرس بهذه المدرسة فقط، وحسابه ما زال فعالاً"_s, false},
        {u"مدرس سابق: علي"_s, u"تم إلغاء ارتباط المدرس بهذه المدرسة فقط، وحسابه ما زال فعالاً"_s, true},
        {u"مادة منقولة"_s, u"تم إلغاء ارتباط علي ونقل الصلاحية إلى سعيد"_s, false},
        {u"مدرس سابق: مدرس"_s, u"تمت استعادة المدرس إلى المدرسة"_s, false},
    };
    for (int i = 0; i < 4; ++i) {
        // Adds the line index to a failure message, since the checks in this loop look the same
        // for all four lines.
        SCOPED_TRACE(i);
        EXPECT_EQ(cardText(u"managerHistoryTitle"_s, i), rows[i].title);
        EXPECT_EQ(cardText(u"managerHistorySubtitle"_s, i), rows[i].subtitle);
        auto *restore = find<QToolButton>(page, u"managerHistoryRestore_"_s + QString::number(i));
        EXPECT_EQ(restore != nullptr, rows[i].restore);
        // Only one of the four lines has the button, so the tooltip is read behind a null check.
        if (restore)
            EXPECT_EQ(restore->toolTip(), u"استعادة المدرس"_s);
    }
    EXPECT_TRUE(find<QLabel>(page, u"managerHistoryTitle_2"_s)->font().strikeOut());
    EXPECT_FALSE(find<QLabel>(page, u"managerHistoryTitle_1"_s)->font().strikeOut());
    EXPECT_EQ(find<QWidget>(page, u"managerHistory_4"_s), nullptr); // another school's record
}

// The history is an addition to the cards, so its failure must not take them away. The section
// disappears without an error text, and the cards go on following the accounts.
TEST_F(TeachersPageTest, TheHistoryIsLeftOutWhenItsReadFailsAndTheCardsStay)
{
    signInAsManager();
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    seedHistory(u"h1"_s, {{"action", "transfer_assignment"}, {"subject", "Math"}});
    openPage();
    // Proves that the history was there before the failure; otherwise its absence later could have
    // another cause.
    ASSERT_TRUE(historyShown());

    // The next rebuild's read fails: the filtered read and the store's whole-collection fallback.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // Triggers the second rebuild by a change to the account. The failure has to be armed before
    // this write, or the new history read could slip through.
    seedTeacher(u"t1"_s, {{"fullName", "أحمد علي"}});
    // The first rebuild came with openPage, so the second is the one whose history read failed.
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(page->historyState(), ManagerTeachersPage::HistoryState::Hidden);
    EXPECT_FALSE(historyShown());
    EXPECT_EQ(find<QWidget>(page, u"managerTeachersHistoryHeading"_s), nullptr);
    // The changed name shows that the second rebuild reached the cards, not merely that the old
    // ones were left standing.
    EXPECT_EQ(cardText(u"managerTeacherName"_s, 0), u"أحمد علي"_s);
}

// The counterpart of the previous test: here the teacher list itself cannot be read, so there is
// nothing to show but the error.
TEST_F(TeachersPageTest, AFailedTeacherQueryReplacesTheBodyWithTheError)
{
    signInAsManager();
    // Set up after the sign-in and before the page exists, so the failures fall on the page's
    // first reads.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // Opened without openPage, because that waits for a rebuild and none happens when the query
    // fails.
    page = open(new ManagerTeachersPage(kSchool, kSchoolName));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"managerTeachersMessage"_s).startsWith(u"حدث خطأ:\n"_s); }))
        << shownText(page, u"managerTeachersMessage"_s).toStdString();
    // isVisibleTo asks about the list relative to the page, so the answer comes from the page
    // hiding it and not from the state of the window. The header, in contrast, is never created.
    EXPECT_FALSE(find<QWidget>(page, u"managerTeachersList"_s)->isVisibleTo(page));
    EXPECT_EQ(find<QWidget>(page, u"managerTeachersHeader"_s), nullptr);
    EXPECT_EQ(page->rebuilds(), 0);
}

// Follows the link button of a merged card. The linking screen must get the leading account of the
// person and the manager's school as a fixed choice.
TEST_F(TeachersPageTest, TheLinkButtonOpensTheLinkingScreenBoundToTheSchool)
{
    signInAsManager();
    StandIn::seedDocument(u"schools"_s, kSchool, {{"name", "النور"}});
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}, {"email", "ahmad@x.school"}});
    // The same address in capitals, so both accounts share one card and the button has to decide
    // between them.
    seedTeacher(u"t1b"_s, {{"fullName", "أحمد الآخر"}, {"email", "AHMAD@x.school"}});
    openPage();
    find<QPushButton>(page, u"managerTeacherLink_0"_s)->click();
    // The object name is checked before the cast below. static_cast does not verify the type, so
    // on any other screen the pointer would be wrong.
    ASSERT_TRUE(waitUntil([&] { return navigator()->top()->objectName() == u"linkTeacherAssignmentPage"_s; }));
    auto *link = static_cast<LinkTeacherAssignmentPage *>(navigator()->top());
    EXPECT_TRUE(link->isFixedSchool());
    EXPECT_EQ(shownText(link, u"linkTeacherName"_s), u"أحمد"_s); // the account met first
    EXPECT_EQ(shownText(link, u"linkFixedSchoolName"_s), kSchoolName);
}

// Covers the two ways out of the page that do not belong to a card: the subject activity in the
// bar and the sheet for adding a teacher.
TEST_F(TeachersPageTest, TheBarActionOpensTheSchoolsSubjectActivityAndTheAddSheetOffersBothWays)
{
    signInAsManager();
    openPage();
    find<QToolButton>(page, u"managerTeachersSubjectsActivity"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top()->objectName() == u"managerSubjectsActivityPage"_s; }));
    // The school is read back through property() by name, so the opened page must expose schoolId
    // and schoolName under these names.
    EXPECT_EQ(navigator()->top()->property("schoolId").toString(), kSchool);
    EXPECT_EQ(navigator()->top()->property("schoolName").toString(), kSchoolName);
    navigator()->pop();
    // Waits for the page to be on top and for the animation to end, so that the next clicks meet a
    // page that is at rest.
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !navigator()->isAnimating(); }));

    // Opens the sheet once for each choice, since picking one closes it.
    for (const QString &choice : {u"managerTeachersAddNew"_s, u"managerTeachersAddExisting"_s}) {
        find<QPushButton>(page, u"managerTeachersAdd"_s)->click();
        NorvoBottomSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        EXPECT_EQ(shownText(sheet->content(), u"managerTeachersAddSheetTitle"_s), u"إضافة مدرس"_s);
        auto *button = find<QPushButton>(sheet->content(), choice);
        ASSERT_NE(button, nullptr);
        button->click();
        // Has to finish before the next round. Otherwise current() could still return the closing
        // sheet, and the second choice would be looked up in the wrong one.
        EXPECT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(window.get()) == nullptr; }));
    }
}

} // namespace
