// Posting in a teacher's name: the cascade of choices and its resets, the section and subject
// entries, which daily entries the history shows and how, the done toggle and the deletion, and the
// composer's arguments; against the stand-in signed in as the schools' manager.
#include "fixed_time_zone.h"
#include "timetables_fixture.h"

#include "plans/lesson_plan_page.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/manager_teacher_send_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>

namespace {

using Scope = ManagerTeacherSendPage::SendScope;

const QString kSendManager = u"send_manager"_s;
const QString kSendPassword = u"secret-pass-1"_s;

// An empty section id, section name or subject id leaves its key out instead of storing an empty
// text. The cases below thus test entries that really lack the field.
QJsonObject sendAssignment(const QString &school, const QString &grade, const QString &sectionId,
                           const QString &sectionName, const QString &subject, const QString &subjectId = {})
{
    QJsonObject entry{{u"schoolId"_s, school}, {u"gradeName"_s, grade}, {u"subject"_s, subject}};
    if (!sectionId.isEmpty())
        entry.insert(u"sectionId"_s, sectionId);
    if (!sectionName.isEmpty())
        entry.insert(u"sectionName"_s, sectionName);
    if (!subjectId.isEmpty())
        entry.insert(u"subjectId"_s, subjectId);
    return entry;
}

// Turns literal JSON into the map form that the page's static functions take.
QList<QVariantMap> sendMaps(const QJsonArray &array)
{
    QList<QVariantMap> maps;
    for (const QJsonValue &value : array)
        maps << value.toObject().toVariantMap();
    return maps;
}

// An entry without the key gives an empty text, so the result has as many values as there are
// entries.
QStringList sendColumn(const QList<QVariantMap> &entries, const QString &key)
{
    QStringList values;
    for (const QVariantMap &entry : entries)
        values << entry.value(key).toString();
    return values;
}

// ---------------------------------------------------------------------------------------------
// Section and subject entries

struct SendEntriesCase
{
    const char *name;
    QJsonArray assignments;
    QString grade;
    QString sectionId;
    QString sectionName;
    QStringList sectionKeys;  // "key=name"
    QStringList subjectKeys;  // "key=name"
};

class SendEntries : public ::testing::TestWithParam<SendEntriesCase> {};

// Joins key and name into one text, so that a single list comparison checks the keys, the names
// and their order.
QStringList sendKeyed(const QList<QVariantMap> &entries)
{
    QStringList out;
    for (const QVariantMap &entry : entries)
        out << entry.value(u"key"_s).toString() + u'=' + entry.value(u"name"_s).toString();
    return out;
}

// The sections are taken from the grade alone, the subjects from the grade and the section chosen
// by id or name. Both functions get the same unfiltered assignments.
TEST_P(SendEntries, KeysSectionsAndSubjectsOfTheChosenGrade)
{
    const QList<QVariantMap> assignments = sendMaps(GetParam().assignments);
    EXPECT_EQ(sendKeyed(ManagerTeacherSendPage::sectionsOf(assignments, GetParam().grade)), GetParam().sectionKeys);
    EXPECT_EQ(sendKeyed(ManagerTeacherSendPage::subjectsOf(assignments, GetParam().grade, GetParam().sectionId,
                                                           GetParam().sectionName)),
              GetParam().subjectKeys);
}

// A section or subject is keyed by its id when it has one, otherwise by "name:" and its trimmed
// name. In the first case " sec-a " and "sec-a" make one section, while the subjects give sub-m
// and name:علوم, ordered by name against the order of the input. When two entries share an id the
// later one sets the name, and a missing section name is replaced by the id. So sec-a, first named
// أ, ends up as sec-a after a nameless entry. The last case also reads subjectName where subject
// is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendEntries,
    ::testing::Values(
        SendEntriesCase{"TwoSubjectsOfOneSectionGiveOneSectionAndTwoSubjects",
                        {sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"علوم"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u" sec-a "_s, u"أ"_s, u"رياضيات"_s, u"sub-m"_s)},
                        u"الخامس"_s, u"sec-a"_s, u"أ"_s,
                        {u"sec-a=أ"_s},
                        {u"sub-m=رياضيات"_s, u"name:علوم=علوم"_s}},
        SendEntriesCase{"ASectionKnownByNameOnlyIsKeyedAndMatchedByName",
                        {sendAssignment(u"s1"_s, u"الخامس"_s, {}, u" ب "_s, u"رياضيات"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"علوم"_s)},
                        u"الخامس"_s, {}, u"ب"_s,
                        {u"sec-a=أ"_s, u"name:ب=ب"_s},
                        {u"name:رياضيات=رياضيات"_s}},
        SendEntriesCase{"ASectionWithoutANameIsNamedByItsIdAndALaterOneReplacesItInPlace",
                        {sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-z"_s, {}, u"علوم"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-b"_s, u"ب"_s, u"علوم"_s, u"sub-s"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-b"_s, u"ب الجديدة"_s, u"علوم حديثة"_s, u"sub-s"_s)},
                        u"الخامس"_s, u"sec-b"_s, u"ب الجديدة"_s,
                        {u"sec-z=sec-z"_s, u"sec-b=ب الجديدة"_s},
                        {u"sub-s=علوم حديثة"_s}},
        SendEntriesCase{"ALaterEntryOfTheSameIdWithoutANameRenamesTheSectionToItsId",
                        {sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"علوم"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, {}, u"فيزياء"_s)},
                        u"الخامس"_s, u"sec-a"_s, u"sec-a"_s,
                        {u"sec-a=sec-a"_s},
                        {u"name:علوم=علوم"_s, u"name:فيزياء=فيزياء"_s}},
        SendEntriesCase{"OtherGradesEntriesWithoutSectionAndBlankSubjectsAreLeftOut",
                        {sendAssignment(u"s1"_s, u"السادس"_s, u"sec-c"_s, u"ج"_s, u"تاريخ"_s),
                         sendAssignment(u"s1"_s, u" الخامس "_s, {}, {}, u"علوم"_s),
                         sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"  "_s),
                         QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, u"sec-a"_s},
                                     {u"sectionName"_s, u"أ"_s}, {u"subjectName"_s, u"فيزياء"_s}}},
                        u"الخامس"_s, u"sec-a"_s, {},
                        {u"sec-a=أ"_s},
                        {u"name:فيزياء=فيزياء"_s}}),
    [](const ::testing::TestParamInfo<SendEntriesCase> &info) { return std::string(info.param.name); });

// The padded and the plain form of the same grade merge into one. The blank name and the entry
// without a name add nothing, so five entries give two grades.
TEST(SendGradeNames, DistinctTrimmedNonEmptyInTextOrder)
{
    const QList<QVariantMap> assignments = sendMaps(
        {QJsonObject{{u"gradeName"_s, u"السادس"_s}}, QJsonObject{{u"gradeName"_s, u" الخامس "_s}},
         QJsonObject{{u"gradeName"_s, u"الخامس"_s}}, QJsonObject{{u"gradeName"_s, u"  "_s}}, QJsonObject{}});
    EXPECT_EQ(ManagerTeacherSendPage::gradeNamesOf(assignments), (QStringList{u"الخامس"_s, u"السادس"_s}));
}

// ---------------------------------------------------------------------------------------------
// The history's choice of entries

const Scope kSendScope{u"t1"_s, u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"sub-m"_s, u"رياضيات"_s};
// A choice whose section and subject are known by name only, so both ids are empty and matching
// has to fall back to the names.
const Scope kSendNameScope{u"t1"_s, u"s1"_s, u"الخامس"_s, {}, u"ب"_s, {}, u"رياضيات"_s};

// Builds a history entry that matches kSendScope as it stands, so each case lists only the field
// it is about. The changes overwrite the defaults or add to them.
QJsonObject sendEntry(std::initializer_list<std::pair<QString, QJsonValue>> changes = {})
{
    QJsonObject entry{{u"teacherId"_s, u"t1"_s},       {u"schoolId"_s, u"s1"_s},   {u"gradeName"_s, u"الخامس"_s},
                      {u"sectionId"_s, u"sec-a"_s},    {u"sectionName"_s, u"أ"_s}, {u"subjectId"_s, u"sub-m"_s},
                      {u"subjectName"_s, u"رياضيات"_s}, {u"entryType"_s, u"preparation"_s}};
    for (const auto &[key, value] : changes) {
        // An undefined value takes the field away. This is how a case gets an entry that lacks one
        // of the default fields.
        if (value.isUndefined())
            entry.remove(key);
        else
            entry.insert(key, value);
    }
    return entry;
}

// One entry held against one choice. The entry differs from the default by what the case's name
// says.
struct SendMatchCase
{
    const char *name;
    Scope scope;
    QJsonObject entry;
    bool matches;
};

class SendMatches : public ::testing::TestWithParam<SendMatchCase> {};

TEST_P(SendMatches, ComparesTheEntryWithTheChosenAssignment)
{
    EXPECT_EQ(ManagerTeacherSendPage::matchesScope(GetParam().entry.toVariantMap(), GetParam().scope), GetParam().matches);
}

// Given to sendEntry() as a value, it removes the field, which is not the same as leaving a blank
// text in it.
const QJsonValue kSendGone = QJsonValue::Undefined;

// School, grade and teacher must be equal once trimmed, and ownerId is read only where teacherId
// is missing. A section chosen by id needs that id in the entry, so an equal name does not help,
// while a section chosen by name ignores the entry's id. Subjects are compared by id when both
// sides have one: sub-x against sub-m fails although both are called رياضيات. If either side lacks
// the id, the names decide. The entry type plays no part.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendMatches,
    ::testing::Values(
        SendMatchCase{"SameAssignment", kSendScope, sendEntry(), true},
        SendMatchCase{"TrimmedFields", kSendScope,
                      sendEntry({{u"teacherId"_s, u" t1 "_s}, {u"gradeName"_s, u" الخامس "_s}, {u"sectionId"_s, u"sec-a "_s}}), true},
        SendMatchCase{"AnyTypePasses", kSendScope, sendEntry({{u"entryType"_s, u"dailyPlan"_s}}), true},
        SendMatchCase{"OwnerIdStandsInForAMissingTeacherId", kSendScope,
                      sendEntry({{u"teacherId"_s, kSendGone}, {u"ownerId"_s, u"t1"_s}}), true},
        SendMatchCase{"APresentTeacherIdWinsOverOwnerId", kSendScope,
                      sendEntry({{u"teacherId"_s, u"t2"_s}, {u"ownerId"_s, u"t1"_s}}), false},
        SendMatchCase{"AnotherSchool", kSendScope, sendEntry({{u"schoolId"_s, u"s2"_s}}), false},
        SendMatchCase{"AnotherGrade", kSendScope, sendEntry({{u"gradeName"_s, u"السادس"_s}}), false},
        SendMatchCase{"NoGrade", kSendScope, sendEntry({{u"gradeName"_s, kSendGone}}), false},
        SendMatchCase{"AnotherSectionId", kSendScope, sendEntry({{u"sectionId"_s, u"sec-b"_s}}), false},
        SendMatchCase{"SameSectionNameButNoSectionId", kSendScope, sendEntry({{u"sectionId"_s, kSendGone}}), false},
        SendMatchCase{"SectionChosenByName", kSendNameScope,
                      sendEntry({{u"sectionId"_s, kSendGone}, {u"sectionName"_s, u"ب"_s}, {u"subjectId"_s, kSendGone}}), true},
        SendMatchCase{"SectionByNameIgnoresTheEntrysId", kSendNameScope,
                      sendEntry({{u"sectionName"_s, u"ب"_s}, {u"subjectId"_s, kSendGone}}), true},
        SendMatchCase{"AnotherSectionName", kSendNameScope, sendEntry({{u"sectionName"_s, u"أ"_s}}), false},
        SendMatchCase{"SubjectIdsThatDifferDoNotMatchWhateverTheName", kSendScope,
                      sendEntry({{u"subjectId"_s, u"sub-x"_s}}), false},
        SendMatchCase{"EntryWithoutSubjectIdMatchesByName", kSendScope, sendEntry({{u"subjectId"_s, kSendGone}}), true},
        SendMatchCase{"EntryWithoutSubjectIdAndAnotherName", kSendScope,
                      sendEntry({{u"subjectId"_s, kSendGone}, {u"subjectName"_s, u"علوم"_s}}), false},
        SendMatchCase{"SubjectWithoutIdMatchesAnEntryWithAnIdByName", kSendNameScope,
                      sendEntry({{u"sectionName"_s, u"ب"_s}, {u"subjectId"_s, u"sub-m"_s}}), true},
        SendMatchCase{"SubjectStandsInForAMissingSubjectName", kSendScope,
                      sendEntry({{u"subjectId"_s, kSendGone}, {u"subjectName"_s, kSendGone}, {u"subject"_s, u" رياضيات "_s}}), true}),
    [](const ::testing::TestParamInfo<SendMatchCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Texts and order of the history

struct SendTextCase
{
    const char *name;
    QJsonObject entry;
    QString label;
    QString pages;
};

class SendTexts : public ::testing::TestWithParam<SendTextCase> {};

// Label and pages are derived separately from the same entry, so one case can check both.
TEST_P(SendTexts, LabelsAndPagesOfAnEntry)
{
    const QVariantMap entry = GetParam().entry.toVariantMap();
    EXPECT_EQ(ManagerTeacherSendPage::_entryTypeLabel(entry), GetParam().label);
    EXPECT_EQ(ManagerTeacherSendPage::_pagesText(entry), GetParam().pages);
}

// A stored label wins when it is not blank. Otherwise the type decides, and dailyPlan or no type
// at all reads as a preparation. Pages may be numbers or text: 3 and " 7 " give a range, while a
// blank end page counts as none and leaves just the start. A quiz shows no pages even if it has a
// fromPage.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendTexts,
    ::testing::Values(
        SendTextCase{"PreparationWithBothPages", {{u"entryType"_s, u"preparation"_s}, {u"fromPage"_s, 3}, {u"toPage"_s, u" 7 "_s}},
                     u"تحضير"_s, u"من صفحة 3 إلى صفحة 7"_s},
        SendTextCase{"PreparationWithOnlyAStartPage", {{u"entryType"_s, u" preparation "_s}, {u"fromPage"_s, 12}, {u"toPage"_s, u" "_s}},
                     u"تحضير"_s, u"من صفحة 12"_s},
        SendTextCase{"PreparationWithOnlyAnEndPage", {{u"entryType"_s, u"preparation"_s}, {u"toPage"_s, 9}}, u"تحضير"_s,
                     u"إلى صفحة 9"_s},
        SendTextCase{"PreparationWithoutPages", {{u"entryType"_s, u"preparation"_s}}, u"تحضير"_s, {}},
        SendTextCase{"QuizHasNoPages", {{u"entryType"_s, u"quiz"_s}, {u"fromPage"_s, 3}}, u"كوز"_s, {}},
        SendTextCase{"Exam", {{u"entryType"_s, u"exam"_s}}, u"امتحان"_s, {}},
        SendTextCase{"StoredLabelWins", {{u"entryType"_s, u"quiz"_s}, {u"typeLabel"_s, u" اختبار قصير "_s}}, u"اختبار قصير"_s, {}},
        SendTextCase{"BlankLabelOfADailyPlan", {{u"entryType"_s, u"dailyPlan"_s}, {u"typeLabel"_s, u" "_s}}, u"تحضير"_s, {}},
        SendTextCase{"NoType", {}, u"تحضير"_s, {}}),
    [](const ::testing::TestParamInfo<SendTextCase> &info) { return std::string(info.param.name); });

// The entry of the other section has the latest date of all and must still be missing, since
// entries are matched before they are ordered. A date that cannot be read is treated like no date,
// and those two entries keep the order they came in.
TEST(SendHistoryOrder, NewestFirstWithUndatedEntriesLastAndOthersLeftOut)
{
    const QList<QVariantMap> entries{
        sendEntry({{u"note"_s, u"undated"_s}}).toVariantMap(),
        sendEntry({{u"note"_s, u"old"_s}, {u"createdAt"_s, u"2026-03-01T08:00:00Z"_s}}).toVariantMap(),
        sendEntry({{u"note"_s, u"unreadable"_s}, {u"createdAt"_s, u"yesterday"_s}}).toVariantMap(),
        [] {
            // A Timestamp cannot be put into a JSON object, so it is added after the conversion.
            // The history therefore has to order dates held as text and as Timestamp together.
            QVariantMap entry = sendEntry({{u"note"_s, u"newest"_s}}).toVariantMap();
            entry.insert(u"createdAt"_s, QVariant::fromValue(Timestamp::parse(u"2026-03-09T08:00:00Z"_s).value()));
            return entry;
        }(),
        sendEntry({{u"note"_s, u"middle"_s}, {u"createdAt"_s, u"2026-03-05T08:00:00Z"_s}}).toVariantMap(),
        sendEntry({{u"note"_s, u"other section"_s}, {u"sectionId"_s, u"sec-b"_s}, {u"createdAt"_s, u"2026-03-10T08:00:00Z"_s}})
            .toVariantMap()};
    EXPECT_EQ(sendColumn(ManagerTeacherSendPage::historyOf(entries, kSendScope), u"note"_s),
              (QStringList{u"newest"_s, u"middle"_s, u"old"_s, u"undated"_s, u"unreadable"_s}));
}

// The date text follows local time, so the zone is held fixed for the whole test; without that the
// result would depend on the machine.
TEST(SendHistoryDate, LocalDayAndMonthPaddedToTwoDigits)
{
    const FixedTimeZone zone;
    // 22:30 UTC on 5 March already falls on 6 March in the fixed zone. Day and month get a leading
    // zero.
    EXPECT_EQ(ManagerTeacherSendPage::createdDateText({{u"createdAt"_s, u"2026-03-05T22:30:00Z"_s}}), u"06/03/2026"_s);
    EXPECT_EQ(ManagerTeacherSendPage::createdDateText(
                  {{u"createdAt"_s, QVariant::fromValue(Timestamp::parse(u"2026-11-20T08:00:00Z"_s).value())}}),
              u"20/11/2026"_s);
    // A missing date and one that cannot be read both give an empty text, not an error.
    EXPECT_EQ(ManagerTeacherSendPage::createdDateText({}), QString());
    EXPECT_EQ(ManagerTeacherSendPage::createdDateText({{u"createdAt"_s, u"قريباً"_s}}), QString());
}

// ---------------------------------------------------------------------------------------------
// The screen

class TeacherSendScreen : public TimetablesUiTest
{
protected:
    // Signs in as the manager of both schools and seeds three teachers who differ in how they
    // belong to a school. Which of them the page offers depends on their assignments.
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        seedAccount(kSendManager, kSendPassword, {{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}});
        signInAs(kSendManager, kSendPassword);
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}});
        // This school has its name under schoolName instead of name, and has to appear in the
        // chooser all the same.
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"schoolName"_s, u"الأمل"_s}});
        // The school list names only s1, but the last assignment is in s2, so this teacher must be
        // offered in both schools. Section أ appears with two subjects, one with an id and one
        // without, and section ب has no id.
        seedUser(u"t1"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أحمد"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                           {u"assignments"_s, QJsonArray{
                                sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"رياضيات"_s, u"sub-m"_s),
                                sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"علوم"_s),
                                sendAssignment(u"s1"_s, u"الخامس"_s, {}, u"ب"_s, u"رياضيات"_s),
                                sendAssignment(u"s1"_s, u"السادس"_s, u"sec-c"_s, u"ج"_s, u"تاريخ"_s),
                                sendAssignment(u"s2"_s, u"السابع"_s, u"sec-z"_s, u"ز"_s, u"فيزياء"_s)}}});
        // In s1 only through its school list.
        seedUser(u"t2"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"باسم"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}},
                           {u"assignments"_s, QJsonArray{sendAssignment(u"s2"_s, u"السابع"_s, u"sec-z"_s, u"ز"_s, u"كيمياء"_s)}}});
        // This teacher has no school list and its name stands under name. The assignment in s1 is
        // enough to offer it there.
        seedUser(u"t3"_s, {{u"role"_s, u"teacher"_s}, {u"name"_s, u"زياد"_s},
                           {u"assignments"_s, QJsonArray{sendAssignment(u"s1"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"رياضيات"_s)}}});
    }

    // Opens the page above an empty opener and returns when loading has ended, whether it
    // succeeded or failed. A test of a failing load therefore has to arm the failure before
    // calling this.
    ManagerTeacherSendPage *open(QStringList schoolIds = {u"s1"_s, u"s2"_s})
    {
        auto navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(900, 1100);
        navigator->push(new QWidget);
        page = new ManagerTeacherSendPage(std::move(schoolIds));
        navigator->push(page);
        // The plain pointer is taken before the next line moves the ownership to the window, after
        // which the local one is empty. It stays valid as long as the window lives.
        nav = navigator.get();
        window = std::move(navigator);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }

    // School النور, teacher أحمد, grade الخامس, section أ and the subject given.
    void chooseMathOfSectionA(const QString &subject = u"رياضيات"_s)
    {
        // The order is fixed, because each chooser is filled by the choice before it. With the
        // default subject the choice equals kSendScope, so entries from sendEntry() show up in its
        // history. A failed ASSERT leaves just this function.
        ASSERT_TRUE(choose(page, u"sendSchool"_s, u"النور"_s));
        ASSERT_TRUE(choose(page, u"sendTeacher"_s, u"أحمد"_s));
        ASSERT_TRUE(choose(page, u"sendGrade"_s, u"الخامس"_s));
        ASSERT_TRUE(choose(page, u"sendSection"_s, u"أ"_s));
        ASSERT_TRUE(choose(page, u"sendSubject"_s, subject));
        // With all five choices made, the composer can be opened.
        ASSERT_TRUE(page->canOpen());
    }

    // The chooser found is used without a check, so the name must be that of an existing one.
    bool enabled(const QString &name) { return find<QComboBox>(page, name)->isEnabled(); }
    QString current(const QString &name) { return find<QComboBox>(page, name)->currentText(); }

    // Waits until the cards, read from index 0 up to the first gap, show exactly these documents
    // in this order, and the page's own list agrees. It polls because the history arrives on its
    // own time. A card too many fails as much as one missing.
    bool historyShows(const QStringList &ids)
    {
        return waitUntil([&] {
            QStringList shown;
            for (int i = 0;; ++i) {
                auto *card = find<QWidget>(page, u"sendEntry_"_s + QString::number(i));
                if (!card)
                    break;
                shown << card->property("documentId").toString();
            }
            return shown == ids && sendColumn(page->historyEntries(), u"_documentId"_s) == ids;
        });
    }

    // Connects to the signal first and then runs the action, so an end reported within the action
    // is not missed. The connection is dropped again because it refers to the local flag.
    template <typename Signal>
    bool runAndWait(Signal signal, const std::function<void()> &action)
    {
        bool finished = false;
        const auto connection = QObject::connect(page, signal, [&] { finished = true; });
        action();
        const bool done = waitUntil([&] { return finished; });
        QObject::disconnect(connection);
        return done;
    }

    // Both are plain pointers into the window's tree, set by open(). They must not be used once
    // the window has been replaced.
    ManagerTeacherSendPage *page = nullptr;
    NorvoNavigator *nav = nullptr;
};

// The three ids given come down to one school: " s1 " and "s1" are the same once trimmed, and the
// blank one is dropped. A single school needs no choice, so it is set at once. باسم has s1 in his
// school list but no assignment there, so he is not offered.
TEST_F(TeacherSendScreen, OneSchoolIsChosenAtOnceAndOnlyItsAssignedTeachersAreOffered)
{
    open({u" s1 "_s, u"s1"_s, u""_s});
    ASSERT_EQ(page->schools().size(), 1);
    EXPECT_EQ(page->chosenSchoolId(), u"s1"_s);
    EXPECT_EQ(current(u"sendSchool"_s), u"النور"_s);
    EXPECT_TRUE(enabled(u"sendTeacher"_s));
    EXPECT_FALSE(enabled(u"sendGrade"_s));
    EXPECT_EQ(entriesOf(page, u"sendTeacher"_s), (QStringList{u"أحمد"_s, u"زياد"_s}));
}

// Walks down the five choices, then changes one in the middle and one at the top. After each
// change the later choices must be empty and the history closed, or the page would show entries
// that no longer belong to what is chosen.
TEST_F(TeacherSendScreen, EachChoiceClearsTheLaterOnesAndHidesTheHistory)
{
    open();
    EXPECT_EQ(entriesOf(page, u"sendSchool"_s), (QStringList{u"الأمل"_s, u"النور"_s}));
    // With two schools none is chosen in advance, so the teacher chooser stays empty and disabled.
    EXPECT_TRUE(page->chosenSchoolId().isEmpty());
    EXPECT_FALSE(enabled(u"sendTeacher"_s));
    EXPECT_TRUE(entriesOf(page, u"sendTeacher"_s).isEmpty());

    ASSERT_TRUE(choose(page, u"sendSchool"_s, u"النور"_s));
    EXPECT_FALSE(enabled(u"sendGrade"_s));
    ASSERT_TRUE(choose(page, u"sendTeacher"_s, u"أحمد"_s));
    // The teacher's third grade belongs to s2 and is not offered here.
    EXPECT_EQ(entriesOf(page, u"sendGrade"_s), (QStringList{u"الخامس"_s, u"السادس"_s}));
    EXPECT_FALSE(enabled(u"sendSection"_s));
    ASSERT_TRUE(choose(page, u"sendGrade"_s, u"الخامس"_s));
    // Two assignments name section أ, one for each subject, and give one entry.
    EXPECT_EQ(entriesOf(page, u"sendSection"_s), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_FALSE(enabled(u"sendSubject"_s));
    ASSERT_TRUE(choose(page, u"sendSection"_s, u"أ"_s));
    EXPECT_EQ(page->chosenSectionId(), u"sec-a"_s);
    EXPECT_EQ(page->chosenSectionName(), u"أ"_s);
    EXPECT_EQ(entriesOf(page, u"sendSubject"_s), (QStringList{u"رياضيات"_s, u"علوم"_s}));
    EXPECT_FALSE(find<QPushButton>(page, u"sendOpenComposer"_s)->isEnabled());
    // Four of the five choices are not enough: listening starts with the subject and stops when it
    // is cleared.
    EXPECT_FALSE(page->isListeningToHistory());
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"علوم"_s));
    // This assignment has no subject id, so its key is made from the name.
    EXPECT_EQ(page->chosenSubjectKey(), u"name:علوم"_s);
    EXPECT_TRUE(find<QPushButton>(page, u"sendOpenComposer"_s)->isEnabled());
    EXPECT_TRUE(page->isListeningToHistory());
    EXPECT_FALSE(find<QWidget>(page, u"sendHistory"_s)->isHidden());

    // Another grade keeps school and teacher only.
    ASSERT_TRUE(choose(page, u"sendGrade"_s, u"السادس"_s));
    EXPECT_EQ(page->chosenTeacherId(), u"t1"_s);
    EXPECT_TRUE(page->chosenSectionId().isEmpty());
    EXPECT_TRUE(page->chosenSubjectKey().isEmpty());
    EXPECT_EQ(current(u"sendSection"_s), QString());
    EXPECT_FALSE(page->isListeningToHistory());
    EXPECT_TRUE(find<QWidget>(page, u"sendHistory"_s)->isHidden());

    // Another school clears everything below it; the school-list teacher is offered only where it teaches.
    ASSERT_TRUE(choose(page, u"sendSection"_s, u"ج"_s));
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"تاريخ"_s));
    ASSERT_TRUE(page->isListeningToHistory());
    // The change is made from a complete choice with an open history, so that every later value
    // has something to lose.
    ASSERT_TRUE(choose(page, u"sendSchool"_s, u"الأمل"_s));
    EXPECT_TRUE(page->chosenTeacherId().isEmpty());
    EXPECT_TRUE(page->chosenGradeName().isEmpty());
    EXPECT_TRUE(page->chosenSectionId().isEmpty());
    EXPECT_TRUE(page->chosenSectionName().isEmpty());
    EXPECT_TRUE(page->chosenSubjectKey().isEmpty());
    EXPECT_FALSE(page->isListeningToHistory());
    EXPECT_TRUE(find<QWidget>(page, u"sendHistory"_s)->isHidden());
    // أحمد is offered because of his assignment in s2, although his school list names s1 alone.
    EXPECT_EQ(entriesOf(page, u"sendTeacher"_s), (QStringList{u"أحمد"_s, u"باسم"_s}));
    EXPECT_EQ(current(u"sendTeacher"_s), QString());
    EXPECT_FALSE(enabled(u"sendGrade"_s));
}

// Opens the composer twice, first for a section and subject with ids, then for ones known by name.
// The arguments show which values the page hands on.
TEST_F(TeacherSendScreen, TheComposerGetsTheChosenAssignment)
{
    open();
    chooseMathOfSectionA();
    find<QPushButton>(page, u"sendOpenComposer"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->objectName() == u"lessonPlanPage"_s; }));
    QWidget *composer = nav->top();
    // The cast checks the type as well, giving null for a widget of another class that has the
    // same object name.
    auto *lessonPage = qobject_cast<LessonPlanPage *>(composer);
    ASSERT_NE(lessonPage, nullptr);
    const LessonPlanPageArguments &arguments = lessonPage->arguments();
    EXPECT_TRUE(arguments.isManagerProxy);
    EXPECT_TRUE(arguments.openAddOnStart);
    EXPECT_EQ(arguments.teacherId, u"t1"_s);
    EXPECT_EQ(arguments.teacherName, u"أحمد"_s);
    EXPECT_EQ(arguments.schoolId, u"s1"_s);
    EXPECT_EQ(arguments.schoolName, u"النور"_s);
    EXPECT_EQ(arguments.gradeName, u"الخامس"_s);
    EXPECT_EQ(arguments.sectionId, u"sec-a"_s);
    EXPECT_EQ(arguments.sectionName, u"أ"_s);
    EXPECT_EQ(arguments.subjectId, u"sub-m"_s);
    EXPECT_EQ(arguments.subjectName, u"رياضيات"_s);

    // Back on the screen, nothing has changed; a section known by name goes with an empty id.
    ASSERT_TRUE(waitUntil([&] { return !nav->isAnimating(); }));
    nav->popPage(composer);
    ASSERT_TRUE(waitUntil([&] { return nav->top() == page && !nav->isAnimating(); }));
    EXPECT_TRUE(page->canOpen());
    ASSERT_TRUE(choose(page, u"sendSection"_s, u"ب"_s));
    // Choosing another section has cleared the subject, so the same subject has to be chosen
    // again.
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"رياضيات"_s));
    find<QPushButton>(page, u"sendOpenComposer"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->objectName() == u"lessonPlanPage"_s; }));
    auto *second = qobject_cast<LessonPlanPage *>(nav->top());
    ASSERT_NE(second, nullptr);
    // The key of this section is name:ب, but that form must stay inside the page: the composer
    // gets an empty id and the plain name.
    EXPECT_EQ(second->arguments().sectionId, QString());
    EXPECT_EQ(second->arguments().sectionName, u"ب"_s);
    EXPECT_EQ(second->arguments().subjectId, QString());
}

// Three entries match the choice and two differ from it, by section and by teacher. The test
// checks their order and texts, then that a later write appears without reopening the page.
TEST_F(TeacherSendScreen, TheHistoryListsTheAssignmentsEntriesLiveWithTheirTexts)
{
    const FixedTimeZone zone;
    // The note is padded and must be shown trimmed. Pages 3 and 7 make up the range checked below.
    StandIn::seedDocument(u"lesson_plans"_s, u"prep"_s,
                          sendEntry({{u"note"_s, u" الدرس الأول "_s}, {u"fromPage"_s, 3}, {u"toPage"_s, 7},
                                     {u"createdAt"_s, u"2026-03-05T08:00:00Z"_s}, {u"isCompleted"_s, false}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"quiz"_s,
                          sendEntry({{u"entryType"_s, u"quiz"_s}, {u"typeLabel"_s, u"كوز"_s}, {u"isCompleted"_s, true},
                                     {u"createdAt"_s, u"2026-03-06T22:15:00Z"_s}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"daily"_s, sendEntry({{u"entryType"_s, u"dailyPlan"_s}, {u"typeLabel"_s, u""_s}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"otherSection"_s, sendEntry({{u"sectionId"_s, u"sec-b"_s}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"otherTeacher"_s, sendEntry({{u"teacherId"_s, u"t3"_s}}));
    open();
    chooseMathOfSectionA();
    // Newest first: the quiz of 6 March, the preparation of 5 March, and last the entry without a
    // date.
    ASSERT_TRUE(historyShows({u"quiz"_s, u"prep"_s, u"daily"_s}));

    EXPECT_EQ(shownText(page, u"sendEntryLabel_0"_s), u"كوز"_s);
    EXPECT_EQ(find<QWidget>(page, u"sendEntryIcon_0"_s)->property("iconKind"), QVariant(u"quiz"_s));
    // 22:15 UTC on 6 March is already 7 March in the fixed zone.
    EXPECT_EQ(shownText(page, u"sendEntryDate_0"_s), u"07/03/2026"_s);
    // The button names what a press will do, not the present state, so an entry that is done
    // offers to undo it.
    EXPECT_EQ(find<QPushButton>(page, u"sendEntryToggle_0"_s)->text(), u"إلغاء الإنجاز"_s);
    // A text the entry does not have gets no label at all, rather than an empty one. The same
    // holds for the date and the note of the third entry.
    EXPECT_EQ(find<QLabel>(page, u"sendEntryPages_0"_s), nullptr);
    EXPECT_EQ(find<QToolButton>(page, u"sendEntryMenu_0"_s)->toolTip(), u"خيارات"_s);

    EXPECT_EQ(shownText(page, u"sendEntryLabel_1"_s), u"تحضير"_s);
    EXPECT_EQ(find<QWidget>(page, u"sendEntryIcon_1"_s)->property("iconKind"), QVariant(u"book"_s));
    EXPECT_EQ(shownText(page, u"sendEntryNote_1"_s), u"الدرس الأول"_s);
    EXPECT_EQ(shownText(page, u"sendEntryPages_1"_s), u"من صفحة 3 إلى صفحة 7"_s);
    EXPECT_EQ(find<QPushButton>(page, u"sendEntryToggle_1"_s)->text(), u"تم الإنجاز"_s);

    EXPECT_EQ(shownText(page, u"sendEntryLabel_2"_s), u"تحضير"_s);
    EXPECT_EQ(find<QLabel>(page, u"sendEntryDate_2"_s), nullptr);
    EXPECT_EQ(find<QLabel>(page, u"sendEntryNote_2"_s), nullptr);

    // A new entry of the assignment, written elsewhere, comes in by itself.
    StandIn::seedDocument(u"lesson_plans"_s, u"fresh"_s, sendEntry({{u"createdAt"_s, u"2026-03-09T08:00:00Z"_s}}));
    ASSERT_TRUE(historyShows({u"fresh"_s, u"quiz"_s, u"prep"_s, u"daily"_s}));

    // Another subject of the same teacher: the same live list, other entries.
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"علوم"_s));
    // The seeded entries are all for رياضيات. The chosen subject has no id, so the names decide,
    // none matches, and the empty text appears.
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"sendHistoryEmpty"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"sendHistoryEmpty"_s), u"لا يوجد تحضير أو كوز محفوظ لهذا الربط حالياً."_s);
}

// Toggles three times: on, a failed attempt to turn it off, and off again. After the failure the
// stored flag and the button must both still say done.
TEST_F(TeacherSendScreen, TheDoneToggleWritesTheFlagAndAFailedOneSaysSo)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"prep"_s,
                          sendEntry({{u"note"_s, u"درس"_s}, {u"isCompleted"_s, false}, {u"createdAt"_s, u"2026-03-05T08:00:00Z"_s}}));
    open();
    chooseMathOfSectionA();
    ASSERT_TRUE(historyShows({u"prep"_s}));

    // The signal tells that the write has ended. The button's text is awaited separately, because
    // it follows the history and may change later.
    ASSERT_TRUE(runAndWait(&ManagerTeacherSendPage::toggleFinished,
                           [&] { find<QPushButton>(page, u"sendEntryToggle_0"_s)->click(); }));
    QVariantMap plan = stored(u"lesson_plans"_s, u"prep"_s);
    EXPECT_EQ(plan.value(u"isCompleted"_s), QVariant(true));
    EXPECT_FALSE(plan.value(u"updatedAt"_s).toString().isEmpty());
    // The note is still there, so the toggle updates the document instead of replacing it.
    EXPECT_EQ(plan.value(u"note"_s), u"درس"_s);
    ASSERT_TRUE(waitUntil([&] {
        // The button is looked up at each poll, since the card may have been built anew in the
        // meantime, and it may be missing for a moment.
        auto *toggle = find<QPushButton>(page, u"sendEntryToggle_0"_s);
        return toggle && toggle->text() == u"إلغاء الإنجاز"_s;
    }));

    // Makes the next single write fail. It has to be armed after the first toggle, which would
    // otherwise use it up.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    ASSERT_TRUE(runAndWait(&ManagerTeacherSendPage::toggleFinished,
                           [&] { find<QPushButton>(page, u"sendEntryToggle_0"_s)->click(); }));
    // The message must be longer than its fixed beginning, which means that a reason follows it.
    EXPECT_TRUE(snackStartingWith(u"تعذر تحديث الإنجاز: "_s).size() > QString(u"تعذر تحديث الإنجاز: "_s).size());
    EXPECT_EQ(stored(u"lesson_plans"_s, u"prep"_s).value(u"isCompleted"_s), QVariant(true));
    EXPECT_EQ(find<QPushButton>(page, u"sendEntryToggle_0"_s)->text(), u"إلغاء الإنجاز"_s);

    // The one failure is used up, so the same button works again without reloading the page.
    ASSERT_TRUE(runAndWait(&ManagerTeacherSendPage::toggleFinished,
                           [&] { find<QPushButton>(page, u"sendEntryToggle_0"_s)->click(); }));
    EXPECT_EQ(stored(u"lesson_plans"_s, u"prep"_s).value(u"isCompleted"_s), QVariant(false));
    ASSERT_TRUE(waitUntil([&] {
        auto *toggle = find<QPushButton>(page, u"sendEntryToggle_0"_s);
        return toggle && toggle->text() == u"تم الإنجاز"_s;
    }));
}

// Three answers to the dialog in turn: cancel, confirm with a failing server, and confirm with a
// working one. The entry may disappear only after the last.
TEST_F(TeacherSendScreen, DeletionAsksFirstAndAFailedOneSaysSo)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"prep"_s, sendEntry({{u"createdAt"_s, u"2026-03-05T08:00:00Z"_s}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"quiz"_s, sendEntry({{u"entryType"_s, u"quiz"_s}}));
    open();
    chooseMathOfSectionA();
    // The dated entry comes before the undated quiz, so index 0 below means prep.
    ASSERT_TRUE(historyShows({u"prep"_s, u"quiz"_s}));

    // Opens the deletion of the first card and presses the given button. The page reports the end
    // of a cancelled deletion as well, so all three answers can be awaited the same way. An ASSERT
    // in here leaves the lambda it stands in, not the test.
    const auto answer = [&](const QString &button) {
        ASSERT_TRUE(runAndWait(&ManagerTeacherSendPage::deletionFinished, [&] {
            page->findChild<QAction *>(u"sendEntryDelete_0"_s)->trigger();
            ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"sendDeleteDialog"_s) != nullptr; }));
            QDialog *dialog = NorvoDialogs::findOpen(u"sendDeleteDialog"_s);
            EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"حذف الإرسال"_s);
            find<QPushButton>(dialog, button)->click();
        }));
    };
    answer(u"sendDeleteCancel"_s);
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).contains(u"prep"_s));

    // Both removals of the row fail, and so does the deleted mark.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    // Without this the removal could still succeed by marking the row as deleted. The failures are
    // counted, so the next confirmation meets a working server.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    answer(u"sendDeleteConfirm"_s);
    EXPECT_TRUE(snackStartingWith(u"تعذر حذف الإرسال: "_s).size() > QString(u"تعذر حذف الإرسال: "_s).size());
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).contains(u"prep"_s));

    answer(u"sendDeleteConfirm"_s);
    EXPECT_FALSE(storedCollection(u"lesson_plans"_s).contains(u"prep"_s));
    ASSERT_TRUE(historyShows({u"quiz"_s}));
}

// One failed read is enough to fail the whole load. It is armed before open(), which starts the
// loading, and the retry then finds the server working.
TEST_F(TeacherSendScreen, AFailedLoadOffersARetry)
{
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    open();
    ASSERT_TRUE(page->loadError().has_value());
    EXPECT_TRUE(shownText(page, u"sendLoadErrorText"_s).startsWith(u"تعذر تحميل بيانات المدرسين:\n"_s));
    // The choosers are hidden along with the failure, since there is nothing to choose from, and
    // come back after the retry.
    EXPECT_TRUE(find<QWidget>(page, u"sendScroll"_s)->isHidden());
    find<QPushButton>(page, u"sendRetry"_s)->click();
    // Both conditions are needed: the loading must have ended and the error must be gone.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !page->loadError(); }));
    EXPECT_EQ(page->schools().size(), 2);
    EXPECT_FALSE(find<QWidget>(page, u"sendScroll"_s)->isHidden());
}

// A failing history must not block the page: the choosers still work and the composer can be
// opened.
TEST_F(TeacherSendScreen, AFailedHistoryReadSaysSoAndTheChoicesStayUsable)
{
    open();
    ASSERT_TRUE(choose(page, u"sendSchool"_s, u"النور"_s));
    ASSERT_TRUE(choose(page, u"sendTeacher"_s, u"أحمد"_s));
    ASSERT_TRUE(choose(page, u"sendGrade"_s, u"الخامس"_s));
    ASSERT_TRUE(choose(page, u"sendSection"_s, u"أ"_s));
    // Armed just before the last choice, because choosing the subject is what starts the history
    // read. The count of ten makes a read that is tried again fail too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500, "GET");
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"رياضيات"_s));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"sendHistoryError"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"sendHistoryError"_s).startsWith(u"تعذر تحميل سجل الإرسال: "_s));
    EXPECT_TRUE(enabled(u"sendSubject"_s));
    // Changes the subject while the error is shown. The choice must still be accepted and
    // complete.
    ASSERT_TRUE(choose(page, u"sendSubject"_s, u"علوم"_s));
    EXPECT_TRUE(page->canOpen());
}

// Calls the store directly instead of using the page, to check what the signed-in manager may
// write whatever the page allows. The first entry lies in a school of the manager, the second in
// s9, which is not.
TEST_F(TeacherSendScreen, TheManagerChangesOnlyTheDoneFlagOfEntriesOfItsSchools)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"own"_s, sendEntry());
    StandIn::seedDocument(u"lesson_plans"_s, u"far"_s, sendEntry({{u"schoolId"_s, u"s9"_s}}));
    const CollectionReference plans = NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s);
    // The entry belongs to the manager's school, so it is the changed field that is refused.
    EXPECT_ANY_THROW(wait(plans.doc(u"own"_s).update({{u"note"_s, u"تعديل"_s}})));
    EXPECT_FALSE(stored(u"lesson_plans"_s, u"own"_s).contains(u"note"_s));
    // Here the field is the permitted one and the school is the reason. The seeded entry has no
    // isCompleted, so the check below would find any trace of the write.
    EXPECT_ANY_THROW(wait(plans.doc(u"far"_s).update({{u"isCompleted"_s, true}})));
    EXPECT_FALSE(stored(u"lesson_plans"_s, u"far"_s).contains(u"isCompleted"_s));
    // A row the manager cannot see is not removed (whether or not the call reports it).
    try {
        wait(plans.doc(u"far"_s).remove());
    } catch (const std::exception &) {
    }
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).contains(u"far"_s));
}

} // namespace
