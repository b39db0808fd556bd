// Question delivery requests: the delivery items and the teachers' texts as tables, and requests
// made, toggled and deleted by a signed-in committee of the stand-in, with the messages and the
// push they send and the bad input that writes nothing.
#include "backend/backend_error.h"
#include "committee_signed_in_test.h"
#include "fixed_time_zone.h"
#include "wait_for.h"

#include <functional>

namespace {

using Service = ExamCommitteeService;

// Grade is fixed at "g1" and no subjectId is set, so the assignments built here differ by school,
// subject and section, and the expected delivery keys fall back to the subject's name.
QVariantMap questionAssignment(const QString &school, const QString &schoolName, const QString &subject,
                               const QString &section, QVariantMap extra = {})
{
    QVariantMap a{{u"schoolId"_s, school}, {u"schoolName"_s, schoolName}, {u"subject"_s, subject},
                  {u"gradeId"_s, u"g1"_s}, {u"sectionId"_s, section}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

QVariantMap questionTeacher(const QString &uid, const QString &name, QVariantList assignments)
{
    return {{u"uid"_s, uid}, {u"fullName"_s, name}, {u"assignments"_s, assignments}};
}

// Spells out the expected item by hand, key included, so a change in how the service forms keys
// shows up as a failing comparison.
QVariantMap questionItem(const QString &teacher, const QString &teacherName, const QString &school,
                         const QString &schoolName, const QString &subject, const QString &subjectId = {})
{
    // The key joins teacher, school and subject with '|', taking the subject id when there is one
    // and the name otherwise: teacher t3, school s1 and id m7 give "t3|s1|m7".
    return {{u"deliveryKey"_s, teacher + u'|' + school + u'|' + (subjectId.isEmpty() ? subject : subjectId)},
            {u"teacherUid"_s, teacher}, {u"teacherName"_s, teacherName}, {u"schoolId"_s, school},
            {u"schoolName"_s, schoolName}, {u"subjectId"_s, subjectId}, {u"subjectName"_s, subject}};
}

// --- Delivery items

struct QuestionItemsCase
{
    const char *name;
    QList<QVariantMap> teachers;
    QStringList schoolIds;
    QList<QVariantMap> items;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on
// failure; without it the struct would be dumped as raw bytes.
void PrintTo(const QuestionItemsCase &c, std::ostream *os) { *os << c.name; }

class CommitteeQuestionItems : public ::testing::TestWithParam<QuestionItemsCase> {};

// The lists are compared whole, so the order of the items and the set of keys in each map count as
// much as their values.
TEST_P(CommitteeQuestionItems, OneItemPerTeacherSchoolAndSubject)
{
    EXPECT_EQ(Service::questionItemsForTeachers(GetParam().teachers, GetParam().schoolIds), GetParam().items);
}

// The first two differ in section alone and must merge into one item; the third has the same
// subject in another school and must stay separate.
const QVariantMap kQuestionMathC1 = questionAssignment(u"s1"_s, u"النور"_s, u"رياضيات"_s, u"c1"_s);
const QVariantMap kQuestionMathC2 = questionAssignment(u"s1"_s, u"النور"_s, u"رياضيات"_s, u"c2"_s);
const QVariantMap kQuestionMathS2 = questionAssignment(u"s2"_s, u"الأمل"_s, u"رياضيات"_s, u"c1"_s);
const QVariantMap kQuestionScience = questionAssignment(u"s1"_s, u"النور"_s, u"علوم"_s, u"c1"_s);

// Sorting goes by names, not ids: in the third case s2 comes before s1 because الأمل sorts before
// النور. In the last case the blank uid gives way to the trimmed _documentId "t3", the missing
// teacher and subject names become plain words while the missing school name stays empty, and the
// teacher with neither uid nor _documentId yields no item at all.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeQuestionItems,
    ::testing::Values(
        QuestionItemsCase{"OneSubjectInTwoSectionsIsDeliveredOnceOtherSchoolsLeftOut",
                          {questionTeacher(u"t1"_s, u"سامر"_s, {kQuestionMathC1, kQuestionMathC2, kQuestionMathS2})},
                          {u"s1"_s},
                          {questionItem(u"t1"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s)}},
        QuestionItemsCase{"TwoTeachersOfOneSubjectBothDeliverSortedByName",
                          {questionTeacher(u"t1"_s, u"سامر"_s, {kQuestionMathC1}), questionTeacher(u"t2"_s, u"باسل"_s, {kQuestionMathC2})},
                          {u"s1"_s},
                          {questionItem(u"t2"_s, u"باسل"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s),
                           questionItem(u"t1"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s)}},
        QuestionItemsCase{"NoSchoolsCountsEverySchoolSortedBySchoolThenSubject",
                          {questionTeacher(u"t1"_s, u"سامر"_s, {kQuestionScience, kQuestionMathS2, kQuestionMathC1})},
                          {},
                          {questionItem(u"t1"_s, u"سامر"_s, u"s2"_s, u"الأمل"_s, u"رياضيات"_s),
                           questionItem(u"t1"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s),
                           questionItem(u"t1"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"علوم"_s)}},
        QuestionItemsCase{"DocumentIdSubjectIdAndFallbackNames",
                          {{{u"_documentId"_s, u" t3 "_s}, {u"uid"_s, u" "_s},
                            {u"assignments"_s, QVariantList{QVariantMap{{u"schoolId"_s, u"s1"_s}, {u"subjectId"_s, u"m7"_s},
                                                                        {u"gradeId"_s, u"g1"_s}}}}},
                           {{u"fullName"_s, u"بلا معرف"_s}, {u"assignments"_s, QVariantList{kQuestionScience}}}},
                          {u"s1"_s},
                          {questionItem(u"t3"_s, u"مدرس"_s, u"s1"_s, u""_s, u"مادة"_s, u"m7"_s)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Stored items are read defensively: entries that are no map, lack a delivery key or have a blank
// teacher are dropped without an error.
TEST(CommitteeQuestionItemsFromRequest, KeepsTheMapsWithATeacherAndAKey)
{
    const QVariantMap valid{{u"deliveryKey"_s, u"t1|s1|m"_s}, {u"teacherUid"_s, u"t1"_s}, {u"subjectName"_s, u"م"_s}};
    // Three bad entries come before the good one: a text, a map without a key, and a map whose
    // teacher is a single space. The space shows that the teacher id is tested after trimming.
    const QVariantList stored{u"text"_s, QVariantMap{{u"teacherUid"_s, u"t1"_s}},
                              QVariantMap{{u"teacherUid"_s, u" "_s}, {u"deliveryKey"_s, u"k"_s}}, valid};
    EXPECT_EQ(Service::questionItemsFromRequest({{u"questionItems"_s, stored}}), QList<QVariantMap>{valid});
    // A valid item placed directly under questionItems, without a list around it, is not accepted
    // as a list of one.
    EXPECT_TRUE(Service::questionItemsFromRequest({{u"questionItems"_s, valid}}).isEmpty()) << "not a list";
    EXPECT_TRUE(Service::questionItemsFromRequest({}).isEmpty());
}

// --- The teacher's text

struct QuestionTextCase
{
    const char *name;
    // An empty school name or year drops its whole line from the text, label included.
    QString schoolName, year;
    QList<QVariantMap> items;
    QString note;
    QString text;
};

void PrintTo(const QuestionTextCase &c, std::ostream *os) { *os << c.name; }

class CommitteeQuestionText : public ::testing::TestWithParam<QuestionTextCase> {};

TEST_P(CommitteeQuestionText, ListsTheSubjectsPerSchool)
{
    const QuestionTextCase &c = GetParam();
    // The comparison is exact, line breaks and Arabic commas included, since this string is what
    // the teacher reads.
    EXPECT_EQ(Service::_questionRequestText(c.schoolName, c.year, c.items, c.note), c.text);
}

// Shared by the message and the push: the message goes on with lines for school, year and
// subjects, the push adds at most the note.
const QString kQuestionOpeningText = u"يرجى تسليم الأسئلة إلى اللجنة الامتحانية."_s;

// Subjects are grouped under their school in order of first appearance: الأمل, النور, الأمل gives
// two lines, with the third item joined to the first line. A missing schoolName falls back to the
// schoolId, then to the word المدرسة, but a schoolName that is present and empty is kept, hence
// the line ": لغة". With no items the subject line remains as an empty line before the note.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeQuestionText,
    ::testing::Values(
        QuestionTextCase{"SchoolYearSubjectsAndNote", u"النور"_s, u"2025-2026"_s,
                         {questionItem(u"t1"_s, u"س"_s, u"s1"_s, u"النور"_s, u"علوم"_s),
                          questionItem(u"t1"_s, u"س"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s)},
                         u"قبل الخميس"_s,
                         kQuestionOpeningText + u"\nالمدرسة: النور\nالسنة الدراسية: 2025-2026\nالنور: علوم، رياضيات\nقبل الخميس"_s},
        QuestionTextCase{"NoYearNoSchoolTwoSchoolsInFirstItemOrder", u""_s, u""_s,
                         {questionItem(u"t1"_s, u"س"_s, u"s2"_s, u"الأمل"_s, u"علوم"_s),
                          questionItem(u"t1"_s, u"س"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s),
                          questionItem(u"t1"_s, u"س"_s, u"s2"_s, u"الأمل"_s, u"لغة"_s)},
                         u""_s, kQuestionOpeningText + u"\nالأمل: علوم، لغة\nالنور: رياضيات"_s},
        QuestionTextCase{"ItemsWithoutASchoolNameByIdElseAPlainWord", u""_s, u"2025-2026"_s,
                         {{{u"schoolId"_s, u"s9"_s}, {u"subjectName"_s, u"علوم"_s}},
                          {{u"subjectName"_s, u"فنون"_s}},
                          {{u"schoolName"_s, u""_s}, {u"subjectName"_s, u"لغة"_s}}},
                         u""_s, kQuestionOpeningText + u"\nالسنة الدراسية: 2025-2026\ns9: علوم\nالمدرسة: فنون\n: لغة"_s},
        QuestionTextCase{"NoSubjectsLeaveAnEmptyLine", u"النور"_s, u""_s, {}, u"ملاحظة"_s,
                         kQuestionOpeningText + u"\nالمدرسة: النور\n\nملاحظة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Requests of a signed-in committee

// A committee of s1 and s2; three teachers of s1: سامر teaches mathematics in two sections and
// science in s1 and mathematics in s2, باسل's only tie to s1 is its science assignment, خالد has
// no assignment at all.
class CommitteeQuestionsTest : public CommitteeSignedInTest
{
protected:
    // The profile is read back last, from the stored user document, so the tests pass the service
    // what the backend holds rather than a hand-made map.
    void SetUp() override
    {
        CommitteeSignedInTest::SetUp();
        // The two school lists run in parallel: s1 belongs to النور and s2 to الأمل. Reordering
        // one without the other would pair ids with the wrong names.
        committee = makeAccount(u"q.committee"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                                                   {"schoolNames", QJsonArray{"النور", "الأمل"}}, {"fullName", "لجنة النور"}});
        // The JSON twin of questionAssignment, with the same keys and the same grade, for
        // documents seeded into the store.
        const auto assignment = [](const char *school, const char *schoolName, const char *subject, const char *section) {
            return QJsonObject{{"schoolId", school}, {"schoolName", schoolName}, {"subject", subject},
                               {"gradeId", "g1"}, {"sectionId", section}};
        };
        // Four assignments make three delivery items over both schools, and two when the request
        // is limited to s1, because sections c1 and c2 of mathematics count once.
        seedUser(u"t_a"_s, {{"uid", "t_a"}, {"role", "teacher"}, {"schoolId", "s1"}, {"fullName", "سامر"},
                            {"assignments", QJsonArray{assignment("s1", "النور", "رياضيات", "c1"),
                                                       assignment("s1", "النور", "رياضيات", "c2"),
                                                       assignment("s1", "النور", "علوم", "c1"),
                                                       assignment("s2", "الأمل", "رياضيات", "c1")}}});
        // No schoolId or schoolIds here on purpose: adding one would let the teacher be found
        // without looking at assignments, and the lookup test would prove nothing.
        seedUser(u"t_b"_s, {{"uid", "t_b"}, {"role", "teacher"}, {"fullName", "باسل"},
                            {"assignments", QJsonArray{assignment("s1", "النور", "علوم", "c2")}}});
        // The opposite case: tied to s1 through schoolIds alone, so this teacher is listed and
        // messaged but has no delivery item.
        seedUser(u"t_c"_s, {{"uid", "t_c"}, {"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}, {"fullName", "خالد"}});
        // Belongs to s9, outside the committee's schools, and must not turn up in a lookup for s1.
        seedUser(u"t_far"_s, {{"uid", "t_far"}, {"role", "teacher"}, {"fullName", "بعيد"},
                              {"assignments", QJsonArray{assignment("s9", "البعيدة", "علوم", "c1")}}});
        signInAs(committee);
        profile = stored(u"users"_s, committee.id);
    }

    // Reads the message ids straight from the database, bypassing the service under test, in order
    // of recipient name so that tests can index the result.
    static QStringList messageIdsOf(const QString &requestId)
    {
        // string_agg over no rows is NULL; coalesce turns it into an empty text, which the split
        // below turns into an empty list.
        const QByteArray ids = BackendProbe::sql(
            "SELECT coalesce(string_agg(document_id, ',' ORDER BY data ->> 'recipientName'), '') FROM public.norvo_documents "
            "WHERE collection_path = 'exam_committee_messages' AND data ->> 'requestId' = '" + requestId.toUtf8() + "'");
        return QString::fromUtf8(ids).split(u',', Qt::SkipEmptyParts);
    }

    // Stores a request with one item each for t1 and t2, so a test varies only the delivered
    // lists. An empty owner means the signed-in committee, whose requests may be changed. The old
    // updatedAt lets a test see that a write took place.
    void seedRequest(const QString &id, const QJsonArray &keys, const QJsonArray &teachers, const QString &owner = {})
    {
        StandIn::seedDocument(u"exam_question_requests"_s, id,
                              {{"committeeUid", owner.isEmpty() ? committee.id : owner}, {"schoolIds", QJsonArray{"s1"}},
                               {"teacherIds", QJsonArray{"t1", "t2"}},
                               {"questionItems", QJsonArray{QJsonObject{{"deliveryKey", "t1|s1|m"}, {"teacherUid", "t1"}},
                                                            QJsonObject{{"deliveryKey", "t2|s1|m"}, {"teacherUid", "t2"}}}},
                               {"deliveredQuestionKeys", keys}, {"deliveredTeacherIds", teachers},
                               {"status", "open"}, {"updatedAt", "2025-01-01T00:00:00.000Z"}});
    }

    // A member of the fixture, so it is constructed before SetUp runs and lives until the test has
    // ended.
    FixedTimeZone zone;

public:
    CommitteeSignedInAccount committee;
    // Public because the lambdas of the refusal table are not members and read it through a
    // reference to the fixture.
    QVariantMap profile;
};

TEST_F(CommitteeQuestionsTest, TheCommitteeFindsATeacherTiedToItsSchoolOnlyByAnAssignment)
{
    const QList<QVariantMap> teachers = wait(Service::teachersForSchoolIds({u"s1"_s}));
    QStringList names;
    for (const QVariantMap &t : teachers)
        names << t.value(u"fullName"_s).toString();
    // Besides the order by name this shows who is left out: بعيد, whose assignment is in s9.
    EXPECT_EQ(names, (QStringList{u"باسل"_s, u"خالد"_s, u"سامر"_s}));
    // Stops the test here on an empty list, since the next line indexes it. The first entry is
    // باسل by name order, with one assignment.
    ASSERT_FALSE(teachers.isEmpty());
    EXPECT_EQ(Service::assignmentsForTeacher(teachers[0]).size(), 1) << "its assignments are readable too";
}

TEST_F(CommitteeQuestionsTest, ARequestWritesItselfAMessagePerTeacherAndOnePush)
{
    const QList<QVariantMap> teachers = wait(Service::teachersForSchoolIds({u"s1"_s}));
    ASSERT_EQ(teachers.size(), 3);

    // Year, note, school id and school name are padded with spaces; the stored values below have
    // none, so the trimming is covered here too.
    const QString id = wait(Service::sendQuestionDeliveryRequest(u" 2025-2026 "_s, profile, u" أحضروا النسخ "_s,
                                                                 u" s1 "_s, u" النور "_s, teachers));

    // The middle of the id is left unchecked; the prefix and the committee's id at the end are the
    // parts the test relies on.
    EXPECT_TRUE(id.startsWith(u"question_request_"_s) && id.endsWith(u'_' + committee.id)) << id.toStdString();
    const QVariantMap request = stored(u"exam_question_requests"_s, id);
    // The teacher's name outranks the subject: باسل's science precedes سامر's mathematics,
    // although by subject alone mathematics would come first. سامر's mathematics in s2 is absent
    // because the request names s1.
    const QVariantList items{questionItem(u"t_b"_s, u"باسل"_s, u"s1"_s, u"النور"_s, u"علوم"_s),
                             questionItem(u"t_a"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"رياضيات"_s),
                             questionItem(u"t_a"_s, u"سامر"_s, u"s1"_s, u"النور"_s, u"علوم"_s)};
    // The time depends on the clock, so it is taken from the stored request and then expected
    // again in updatedAt and in the messages, which proves that one timestamp serves them all.
    const QString createdAt = request.value(u"createdAt"_s).toString();
    EXPECT_TRUE(createdAt.endsWith(u'Z')) << createdAt.toStdString();
    // Whole-map equality also rejects extra fields. خالد is in teacherIds although no item belongs
    // to him: having no subject does not drop a teacher as long as others have some.
    EXPECT_EQ(request, (QVariantMap{
        {u"committeeUid"_s, committee.id}, {u"committeeName"_s, u"لجنة النور"_s},
        {u"teacherIds"_s, QVariantList{u"t_b"_s, u"t_c"_s, u"t_a"_s}},
        {u"teacherNames"_s, QVariantList{u"باسل"_s, u"خالد"_s, u"سامر"_s}}, {u"questionItems"_s, items},
        {u"deliveredQuestionKeys"_s, QVariantList{}}, {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"schoolNames"_s, QVariantList{u"النور"_s}}, {u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s},
        {u"academicYear"_s, u"2025-2026"_s}, {u"note"_s, u"أحضروا النسخ"_s}, {u"status"_s, u"open"_s},
        {u"createdAt"_s, createdAt}, {u"updatedAt"_s, createdAt}}));

    // Ordered by recipient name: باسل, خالد (no subject: an empty line), سامر.
    const QStringList messageIds = messageIdsOf(id);
    // Must be fatal, as the loop below indexes three ids.
    ASSERT_EQ(messageIds.size(), 3);
    const QString head = kQuestionOpeningText + u"\nالمدرسة: النور\nالسنة الدراسية: 2025-2026\n"_s;
    // Each message lists its recipient's own items and no one else's. The head ends in a line
    // break, so خالد's text has an empty line where the subjects would stand.
    const QList<std::tuple<QString, QString, QVariantList, QString>> expected{
        {u"t_b"_s, u"باسل"_s, {items[0]}, head + u"النور: علوم\nأحضروا النسخ"_s},
        {u"t_c"_s, u"خالد"_s, {}, head + u"\nأحضروا النسخ"_s},
        {u"t_a"_s, u"سامر"_s, {items[1], items[2]}, head + u"النور: رياضيات، علوم\nأحضروا النسخ"_s}};
    for (int i = 0; i < 3; ++i) {
        const auto &[teacher, name, own, text] = expected[i];
        EXPECT_TRUE(messageIds[i].startsWith(u"committee_message_"_s)) << messageIds[i].toStdString();
        // The requestId stored here ties a message to its request; messageIdsOf searches by it,
        // and the deletion test finds the messages through it.
        EXPECT_EQ(stored(u"exam_committee_messages"_s, messageIds[i]), (QVariantMap{
            {u"recipientUid"_s, teacher}, {u"recipientName"_s, name}, {u"committeeUid"_s, committee.id},
            {u"committeeName"_s, u"لجنة النور"_s}, {u"schoolIds"_s, QVariantList{u"s1"_s}},
            {u"schoolNames"_s, QVariantList{u"النور"_s}}, {u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s},
            {u"questionItems"_s, own}, {u"type"_s, u"questionDeliveryRequest"_s}, {u"requestId"_s, id},
            {u"title"_s, u"تسليم الأسئلة"_s}, {u"academicYear"_s, u"2025-2026"_s}, {u"message"_s, text},
            {u"isRead"_s, false}, {u"status"_s, u"pending"_s}, {u"createdAt"_s, createdAt},
            {u"updatedAt"_s, createdAt}}))
            << name.toStdString();
    }

    // The push is polled for, so the test does not depend on its having arrived by the time the
    // send returns.
    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));
    const QJsonArray pushes = StandIn::pushes();
    // Three recipients share one push; a push per teacher would fail here.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), (QJsonArray{u"t_b"_s, u"t_c"_s, u"t_a"_s}));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تسليم الأسئلة"_s);
    // The push is shorter than the message: the opening and the note joined by a space, without
    // school, year or subjects.
    EXPECT_EQ(body.value(u"message"_s).toString(), kQuestionOpeningText + u" أحضروا النسخ"_s);
    EXPECT_EQ(body.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"questionDeliveryRequest"_s}, {u"requestId"_s, id},
                           {u"academicYear"_s, u"2025-2026"_s}}));
}

TEST_F(CommitteeQuestionsTest, WithoutAChosenSchoolTheProfilesSchoolsAndNoNoteOrYear)
{
    const QList<QVariantMap> teachers{stored(u"users"_s, u"t_a"_s)};
    // The blank school id makes the request fall back to the profile's schools, and the blank year
    // is trimmed to an empty text.
    const QString id = wait(Service::sendQuestionDeliveryRequest(u"  "_s, profile, u""_s, u" "_s, u""_s, teachers));

    const QVariantMap request = stored(u"exam_question_requests"_s, id);
    EXPECT_EQ(request.value(u"schoolIds"_s).toList(), (QVariantList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(request.value(u"schoolNames"_s).toList(), (QVariantList{u"النور"_s, u"الأمل"_s}));
    // With no single school chosen, the singular fields are left out altogether, while the year
    // below is stored as an empty text. Code reading a request has to cope with both forms.
    EXPECT_FALSE(request.contains(u"schoolId"_s));
    EXPECT_FALSE(request.contains(u"schoolName"_s));
    EXPECT_EQ(request.value(u"academicYear"_s), u""_s);
    // Mathematics in s2, then mathematics and science in s1; with s1 chosen it would be two.
    EXPECT_EQ(request.value(u"questionItems"_s).toList().size(), 3) << "mathematics in s2 counts as well";

    const QStringList messageIds = messageIdsOf(id);
    ASSERT_EQ(messageIds.size(), 1);
    // School, year and note are blank and leave no line behind, so the subjects follow the opening
    // directly, ordered by school name.
    EXPECT_EQ(stored(u"exam_committee_messages"_s, messageIds[0]).value(u"message"_s),
              kQuestionOpeningText + u"\nالأمل: رياضيات\nالنور: رياضيات، علوم"_s);
    ASSERT_TRUE(waitFor([] { return !StandIn::pushes().isEmpty(); }));
    // Without a note the push is the bare opening, with no trailing space.
    EXPECT_EQ(StandIn::pushes()[0].toObject().value(u"body"_s).toObject().value(u"message"_s).toString(), kQuestionOpeningText);
}

// Bad input and refused requests: an Arabic message, nothing stored, nothing pushed.
struct QuestionRefusalCase
{
    const char *name;
    // The table is built outside any running test, so the act receives the fixture as an argument
    // and returns a task for the test body to wait on.
    std::function<QCoro::Task<>(const CommitteeQuestionsTest &)> act;
    QString message;
};

void PrintTo(const QuestionRefusalCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class CommitteeQuestionRefusal : public CommitteeQuestionsTest,
                                 public ::testing::WithParamInterface<QuestionRefusalCase> {};

TEST_P(CommitteeQuestionRefusal, ChangesNothing)
{
    // The foreign request lies in s1, one of the committee's own schools, so ownership is the
    // reason left for refusing it.
    StandIn::seedDocument(u"exam_question_requests"_s, u"q_other"_s,
                          {{"committeeUid", "another_committee"}, {"schoolIds", QJsonArray{"s1"}}, {"status", "open"}});
    // Taken after the seeding above, so that any later write, to whichever document, makes the two
    // texts differ.
    const QByteArray before = allStoredText();
    QString message;
    try {
        wait(GetParam().act(*this));
        // Reached only if the act succeeds. It records a failure without throwing, so the checks
        // below still run and show what was written.
        ADD_FAILURE() << "no error";
    } catch (const NorvoError &e) {
        // A refusal may come as either of two exception types; both are reduced to their message,
        // which is compared with the table. An exception of another type would escape and fail the
        // test.
        message = e.message();
    } catch (const NorvoBackendError &e) {
        message = e.message();
    }
    EXPECT_EQ(message, GetParam().message);
    EXPECT_EQ(allStoredText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The refusal table's acts have no result.
QCoro::Task<> questionWithoutId(QCoro::Task<QString> request)
{
    co_await std::move(request);
}

// Toggling and deleting a foreign request are refused with different messages. The id q_none is
// seeded nowhere, and the blank id is three spaces, so it must be seen as empty after trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommitteeQuestionRefusal,
    ::testing::Values(
        QuestionRefusalCase{"NoTeacher",
                            [](auto &t) {
                                return questionWithoutId(Service::sendQuestionDeliveryRequest(
                                    u"2025-2026"_s, t.profile, u""_s, u"s1"_s, u"النور"_s, {}));
                            },
                            u"اختر مدرساً واحداً على الأقل"_s},
        QuestionRefusalCase{"TeachersWithoutSubjectsInTheSchool",
                            [](auto &t) {
                                // School s2 is in the committee's scope, but t_c has no
                                // assignments and t_b's one is in s1, so no item is left to
                                // request.
                                return questionWithoutId(Service::sendQuestionDeliveryRequest(
                                    u"2025-2026"_s, t.profile, u""_s, u"s2"_s, u"الأمل"_s,
                                    {QVariantMap{{u"uid"_s, u"t_c"_s}},
                                     QVariantMap{{u"uid"_s, u"t_b"_s},
                                                 {u"assignments"_s, QVariantList{kQuestionScience}}}}));
                            },
                            u"المدرسون المحددون لا يملكون مواد ضمن نطاق اللجنة"_s},
        QuestionRefusalCase{"ASchoolOutsideTheCommitteesScope",
                            [](auto &t) {
                                // The teacher does have a subject in s9, which rules out the
                                // refusal for missing subjects; the school itself is outside s1
                                // and s2.
                                return questionWithoutId(Service::sendQuestionDeliveryRequest(
                                    u"2025-2026"_s, t.profile, u""_s, u"s9"_s, u"البعيدة"_s,
                                    {QVariantMap{{u"uid"_s, u"t_far"_s},
                                                 {u"assignments"_s,
                                                  QVariantList{questionAssignment(u"s9"_s, u"البعيدة"_s, u"علوم"_s,
                                                                                  u"c1"_s)}}}}));
                            },
                            u"هذه المدرسة ليست ضمن نطاق حساب اللجنة"_s},
        QuestionRefusalCase{"ToggleOnAnotherCommitteesRequest",
                            [](auto &) { return Service::markQuestionSubjectDelivered(true, u"t1|s1|m"_s, u"q_other"_s); },
                            u"لا يمكن تعديل طلب تابع للجنة أخرى"_s},
        QuestionRefusalCase{"ToggleOnAMissingRequest",
                            [](auto &) { return Service::markQuestionSubjectDelivered(true, u"t1|s1|m"_s, u"q_none"_s); },
                            u"طلب تسليم الأسئلة غير موجود"_s},
        QuestionRefusalCase{"DeletingABlankId",
                            [](auto &) { return Service::deleteQuestionDeliveryRequest(u"   "_s); },
                            u"تعذر تحديد طلب الأسئلة"_s},
        QuestionRefusalCase{"DeletingAnotherCommitteesRequest",
                            [](auto &) { return Service::deleteQuestionDeliveryRequest(u"q_other"_s); },
                            u"لا يمكن حذف طلب تابع للجنة أخرى"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Delivery marks

struct DeliveryMarkCase
{
    const char *name;
    // Two separate records of delivery: keys mark single items, teacher ids mark a teacher as a
    // whole. A case sets both to show that toggling one key leaves unrelated entries alone.
    QJsonArray keys, teachers;   // as stored before
    bool delivered;
    QString key;
    QVariantList keysAfter, teachersAfter;
};

void PrintTo(const DeliveryMarkCase &c, std::ostream *os) { *os << c.name; }

class CommitteeDeliveryMark : public CommitteeQuestionsTest, public ::testing::WithParamInterface<DeliveryMarkCase> {};

TEST_P(CommitteeDeliveryMark, RewritesTheDeliveredLists)
{
    const DeliveryMarkCase &c = GetParam();
    seedRequest(u"q1"_s, c.keys, c.teachers);
    // The seeded request belongs to the signed-in committee, so the call passes the ownership
    // check that the refusal table covers.
    wait(Service::markQuestionSubjectDelivered(c.delivered, c.key, u"q1"_s));
    const QVariantMap after = stored(u"exam_question_requests"_s, u"q1"_s);
    EXPECT_EQ(after.value(u"deliveredQuestionKeys"_s).toList(), c.keysAfter);
    EXPECT_EQ(after.value(u"deliveredTeacherIds"_s).toList(), c.teachersAfter);
    // Checked in the cases that leave both lists as they were too: a repeated mark still renews
    // the time.
    EXPECT_NE(after.value(u"updatedAt"_s), u"2025-01-01T00:00:00.000Z"_s);
    // Guards against a write that replaces the document with the changed fields alone and loses
    // the items.
    EXPECT_EQ(after.value(u"questionItems"_s).toList().size(), 2) << "the rest of the request stays";
}

// Unmarking t1|s1|m finds the item with that key and takes its teacher out of the whole-teacher
// marks, so [t1, t2] becomes [t2]; a teacher mark left there would outlive the unmarked key. If t1
// is not listed, [t2] stays. The key x|s1|y matches no item: it is still added to the keys, and t1
// keeps its mark.
INSTANTIATE_TEST_SUITE_P(
    Marks, CommitteeDeliveryMark,
    ::testing::Values(
        DeliveryMarkCase{"MarkingAddsTheKeyAtTheEnd", {"t2|s1|m"}, {}, true, u"t1|s1|m"_s,
                         {u"t2|s1|m"_s, u"t1|s1|m"_s}, {}},
        DeliveryMarkCase{"MarkingTwiceKeepsItOnce", {"t1|s1|m"}, {}, true, u"t1|s1|m"_s, {u"t1|s1|m"_s}, {}},
        DeliveryMarkCase{"UnmarkingTakesTheKeyOut", {"t1|s1|m", "t2|s1|m"}, {}, false, u"t1|s1|m"_s,
                         {u"t2|s1|m"_s}, {}},
        DeliveryMarkCase{"UnmarkingAnUnmarkedKeyKeepsTheLists", {"t2|s1|m"}, {"t2"}, false, u"t1|s1|m"_s,
                         {u"t2|s1|m"_s}, {u"t2"_s}},
        DeliveryMarkCase{"UnmarkingLiftsTheTeachersEarlierMark", {}, {"t1", "t2"}, false, u"t1|s1|m"_s, {}, {u"t2"_s}},
        DeliveryMarkCase{"AKeyOfNoItemIsMarkedAndLiftsNoTeacher", {}, {"t1"}, true, u"x|s1|y"_s, {u"x|s1|y"_s},
                         {u"t1"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeQuestionsTest, DeletingARequestRemovesItAndItsMessages)
{
    const QString id = wait(Service::sendQuestionDeliveryRequest(u"2025-2026"_s, profile, u""_s, u"s1"_s, u"النور"_s,
                                                                 {stored(u"users"_s, u"t_a"_s)}));
    // Makes sure there is a message to delete; otherwise the last check would pass even if the
    // deletion ignored messages.
    ASSERT_EQ(messageIdsOf(id).size(), 1);
    // The id is padded with spaces and must be trimmed before the lookup, or the request would not
    // be found.
    wait(Service::deleteQuestionDeliveryRequest(u" "_s + id + u" "_s));
    EXPECT_TRUE(stored(u"exam_question_requests"_s, id).isEmpty());
    EXPECT_TRUE(messageIdsOf(id).isEmpty());
}

} // namespace
