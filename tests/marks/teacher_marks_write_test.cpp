// The backend's side of a teacher's marks save, called as a real signed-in teacher: who may write
// which records, the edit limit and its audit entry, and that a refused save changes nothing.
#include "ui_fixture.h"

#include "backend/backend_error.h"
#include "marks/teacher_marks_service.h"
#include "services/norvo_document_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <memory>
#include <vector>

namespace {

using Service = TeacherMarksService;

const QString kWriteSchool = u"sch1"_s;
const QString kWriteSubject = u"رياضيات"_s;
// The section of the subject, which forms part of the record id; the students' own section is
// "rA".
const QString kWriteSubjectSection = u"subA"_s;

// Builds ids such as "subA_رياضيات_s1". The subject is part of the id, so one student has a
// separate record for each subject.
QString writeRecordId(const QString &studentId, const QString &subject = kWriteSubject)
{
    return kWriteSubjectSection + u'_' + subject + u'_' + studentId;
}

// The fields in order are school, grade, section name, roster section, subject section and
// subject. The defaults match the teacher's one assignment, so a test changes just the part it
// wants refused.
Service::Section writeSection(const QString &subject = kWriteSubject, const QString &section = u"أ"_s)
{
    return {kWriteSchool, u"الأول"_s, section, u"rA"_s, kWriteSubjectSection, subject};
}

// A mathematics teacher of section "أ" of the first grade of school sch1; its students and those of
// another section and another school, with stored marks.
class TeacherMarksWriteTest : public UiTest
{
protected:
    // Seeds the starting point of the limits: s1 has marks but no counters, s2 has used both
    // changes of f1Month1, b1 sits in another section and far in another school.
    void SetUp() override
    {
        UiTest::SetUp();
        const auto student = [](const QString &id, const QString &name, const QString &school, const QString &section) {
            StandIn::seedDocument(u"students"_s, id,
                                  {{"fullName", name}, {"schoolId", school}, {"gradeName", "الأول"},
                                   {"sectionId", "rA"}, {"sectionName", section}, {"schoolName", "مدرسة النور"}});
        };
        student(u"s1"_s, u"أحمد"_s, kWriteSchool, u"أ"_s);
        student(u"s2"_s, u"باسم"_s, kWriteSchool, u"أ"_s);
        student(u"b1"_s, u"سعاد"_s, kWriteSchool, u"ب"_s);
        student(u"far"_s, u"بعيد"_s, u"sch2"_s, u"أ"_s);
        // f1Month2 is 70 so that the semester average can be checked later, and the quiz without a
        // full mark serves the quiz test.
        StandIn::seedDocument(u"marks"_s, writeRecordId(u"s1"_s),
                              {{"studentId", "s1"}, {"quizzes", QJsonArray{QJsonObject{{"quizNumber", 1}, {"score", 4}}}},
                               {"marks", QJsonObject{{"f1Month1", 60}, {"f1Month2", 70}}}});
        // A count of 2 means that the next change of f1Month1 for s2 would be the third.
        StandIn::seedDocument(u"marks"_s, writeRecordId(u"s2"_s),
                              {{"studentId", "s2"},
                               {"marks", QJsonObject{{"f1Month1", 62}, {"teacherEditCounts", QJsonObject{{"f1Month1", 2}}}}}});
        // The same student's record in another subject, there to show that a mathematics save
        // leaves it alone.
        StandIn::seedDocument(u"marks"_s, u"subA_علوم_s1"_s,
                              {{"studentId", "s1"}, {"marks", QJsonObject{{"f1Month1", 50}}}});
    }

    // The teacher, with its one assignment, and any profile fields given over it.
    void signInAsTeacher(const QJsonObject &over)
    {
        QJsonObject profile{{"role", "teacher"}, {"fullName", "أستاذ علي"}, {"schoolIds", QJsonArray{kWriteSchool}},
                            {"assignments", QJsonArray{QJsonObject{{"schoolId", kWriteSchool}, {"gradeName", "الأول"},
                                                                   {"sectionId", kWriteSubjectSection},
                                                                   {"sectionName", "أ"}, {"subject", kWriteSubject}}}}};
        // An override replaces the whole field: giving "assignments" removes the default
        // assignment and does not add to it.
        for (auto it = over.begin(); it != over.end(); ++it)
            profile.insert(it.key(), it.value());
        // The account is created and signed in without isActive, and the full profile is stored
        // afterwards. An inactive teacher thus has a working session, and the refusal under test
        // comes from the save and not from the sign-in.
        QJsonObject active = profile;
        active.remove("isActive");
        const QString uid = seedAccount(u"marks_writer"_s, u"secret-1"_s, active);
        signInAs(u"marks_writer"_s, u"secret-1"_s);
        profile.insert("email", email(u"marks_writer"_s));
        profile.insert("username", u"marks_writer"_s);
        seedUser(uid, profile);
    }

    // Every stored marks record and grade-change entry with its times, as one text.
    static QByteArray storedState()
    {
        // Read with the service key and sorted by path, so two calls give equal bytes when nothing
        // changed in between. Selecting updated_at lets the comparison also catch a changed time
        // on a record whose data is the same.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path,data,updated_at&order=path.asc"
                 "&collection_path=in.(marks,grade_change_logs)"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        return result.body;
    }

    // Picks the change entries out of the shared query by their path prefix, in path order and not
    // in order of time.
    static QList<QVariantMap> logs()
    {
        QList<QVariantMap> found;
        for (const QJsonValue &row : QJsonDocument::fromJson(storedState()).array())
            if (row.toObject().value("path").toString().startsWith(u"grade_change_logs/"_s))
                found << row.toObject().value("data").toObject().toVariantMap();
        return found;
    }

    // The exam marks and counters of the student's mathematics record; empty when there is none.
    static QVariantMap marksOf(const QString &studentId)
    {
        return stored(u"marks"_s, writeRecordId(studentId)).value(u"marks"_s).toMap();
    }

    // Saves one student's value for one kind and returns the backend's answer. An empty optional
    // clears the mark, and a refusal reaches the caller as an exception.
    static QList<Service::Stored> save(const QString &studentId, std::optional<int> value, const QString &kind = u"f1Month1"_s)
    {
        return wait(Service::saveExamKind(writeSection(), kind, {Service::ExamChange{studentId, value}}));
    }
};

// ---------------------------------------------------------------------------------------------
// Refusals: each leaves every record and entry as it was

struct RefusalCase
{
    const char *name;
    QJsonObject profile;                 // over the teacher's own
    // By default the teacher's own section, so a case spells out just what it departs from.
    Service::Section section = writeSection();
    QString kind = u"f1Month1"_s;
    QList<Service::ExamChange> changes;
    QString message;                     // the backend's, exactly; empty: any Arabic text
    // 403 stands for a save this account may not make; the cases for an unknown kind and a
    // repeated student expect 400 instead.
    int status = 403;
};

// Lets GoogleTest print the case name when a parameter appears in a failure.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class TeacherMarksWriteRefusals : public TeacherMarksWriteTest, public ::testing::WithParamInterface<RefusalCase> {};

// The state is taken after the sign-in, because that seeds documents too, and is compared as bytes
// at the end. A single changed mark, counter or log entry of any student fails the case.
TEST_P(TeacherMarksWriteRefusals, RefuseTheWholeSaveAndChangeNothing)
{
    const RefusalCase &c = GetParam();
    signInAsTeacher(c.profile);
    const QByteArray before = storedState();
    // A try block rather than EXPECT_THROW, since the status and the text of the error are checked
    // as well.
    try {
        wait(Service::saveExamKind(c.section, c.kind, c.changes));
        ADD_FAILURE() << "the save went through";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), c.status) << e.message().toStdString();
        if (c.message.isEmpty())
            EXPECT_TRUE(e.message().contains(QRegularExpression(u"\\p{Arabic}"_s))) << e.message().toStdString();
        else
            EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(storedState(), before);
}

// A first change of s1's 60, which has no counter, so the edit limit cannot be what refuses it;
// the refusal has to come from the account or the assignment.
const QList<Service::ExamChange> kFreeEntry{{u"s1"_s, 90}};

// Several cases put a valid change of s1 beside a refused one, so a backend that stored changes
// one by one would leave s1 at 90 and fail the comparison. Clearing a value counts as a change
// too: s2 may not be emptied after two edits. teacherEditCounts is sent as a kind to show that the
// counters cannot be set like a mark.
INSTANTIATE_TEST_SUITE_P(Saves, TeacherMarksWriteRefusals, ::testing::Values(
    // s2's kind holds a value after two changes; s1's change in the same save is not written either.
    RefusalCase{"AThirdChange", {}, writeSection(), u"f1Month1"_s, {{u"s1"_s, 90}, {u"s2"_s, 70}},
                u"التعديل مقفول بعد محاولتين للطلاب: باسم. التعديل الثالث يكون من اللجنة الامتحانية أو المتابعة."_s},
    RefusalCase{"AThirdChangeClearingTheValue", {}, writeSection(), u"f1Month1"_s, {{u"s2"_s, std::nullopt}},
                u"التعديل مقفول بعد محاولتين للطلاب: باسم. التعديل الثالث يكون من اللجنة الامتحانية أو المتابعة."_s},
    RefusalCase{"AResetOfTheCounters", {}, writeSection(), u"teacherEditCounts"_s, {{u"s2"_s, 0}},
                u"نوع الدرجة غير معروف: teacherEditCounts"_s, 400},
    RefusalCase{"AnotherTeachersSubject", {}, writeSection(u"علوم"_s), u"f1Month1"_s, kFreeEntry,
                u"هذه المادة والشعبة ليستا ضمن تكليفاتك"_s},
    RefusalCase{"AnotherSectionOfTheSubject", {}, writeSection(kWriteSubject, u"ب"_s), u"f1Month1"_s, {{u"b1"_s, 90}},
                u"هذه المادة والشعبة ليستا ضمن تكليفاتك"_s},
    RefusalCase{"AStudentOfAnotherSection", {}, writeSection(), u"f1Month1"_s, {{u"s1"_s, 90}, {u"b1"_s, 90}},
                u"الطالب ليس من طلاب هذه الشعبة"_s},
    RefusalCase{"AnotherSchoolsStudent", {}, writeSection(), u"f1Month1"_s, {{u"s1"_s, 90}, {u"far"_s, 90}},
                u"الطالب ليس من طلاب هذه المدرسة"_s},
    RefusalCase{"AnAssignmentOfAnotherSchool",
                {{"assignments", QJsonArray{QJsonObject{{"schoolId", "sch2"}, {"gradeName", "الأول"}, {"sectionId", "subA"},
                                                        {"sectionName", "أ"}, {"subject", "رياضيات"}}}}},
                writeSection(), u"f1Month1"_s, kFreeEntry, u"هذه المادة والشعبة ليستا ضمن تكليفاتك"_s},
    RefusalCase{"AnInactiveTeacher", {{"isActive", false}}, writeSection(), u"f1Month1"_s, kFreeEntry,
                u"هذا الحساب موقوف ولا يمكنه حفظ الدرجات"_s},
    RefusalCase{"ACommitteeAccount", {{"role", "examCommittee"}}, writeSection(), u"f1Month1"_s, kFreeEntry,
                u"حفظ الدرجات من هذه الشاشة متاح للمدرسين فقط"_s},
    RefusalCase{"AStudentTwiceInOneSave", {}, writeSection(), u"f1Month1"_s, {{u"s1"_s, std::nullopt}, {u"s1"_s, 9}},
                u"الطالب مكرر في الحفظ"_s, 400}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The document API takes no teacher's write of a marks record or a grade-change entry.
TEST_F(TeacherMarksWriteTest, DirectDocumentWritesAreRefused)
{
    signInAsTeacher({});
    const QByteArray before = storedState();
    // Starts from the real stored record, so the write differs from it just in the counter set
    // back to 0 and the mark of 99.
    QVariantMap reset = stored(u"marks"_s, writeRecordId(u"s2"_s));
    QVariantMap marks = reset.value(u"marks"_s).toMap();
    marks.insert(u"teacherEditCounts"_s, QVariantMap{{u"f1Month1"_s, 0}});
    marks.insert(u"f1Month1"_s, 99);
    reset.insert(u"marks"_s, marks);
    // Three ways round the marks service are tried: merging into an existing record, creating a
    // new one, and adding a log entry. The kind of exception does not matter here, since the
    // unchanged state is checked at the end.
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"marks"_s, writeRecordId(u"s2"_s), reset, true)), std::exception);
    // A subject for which s1 has no record, so this attempt is a creation and not an update.
    const QVariantMap created{{u"studentId"_s, u"s1"_s}, {u"marks"_s, QVariantMap{{u"midYear"_s, 100}}}};
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"marks"_s, u"subA_تاريخ_s1"_s, created, false)), std::exception);
    const QVariantMap entry{{u"schoolId"_s, kWriteSchool}, {u"studentId"_s, u"s1"_s}, {u"markKey"_s, u"f1Month1"_s}};
    EXPECT_THROW(wait(NorvoDocumentStore::add(u"grade_change_logs"_s, entry)), std::exception);
    EXPECT_EQ(storedState(), before);
}

// ---------------------------------------------------------------------------------------------
// What a save stores

TEST_F(TeacherMarksWriteTest, TwoChangesLeaveOneAuditEntryAndTheThirdIsRefused)
{
    // f1Month1 of s1 goes through the values 60, 60, 65, 100, 100, and then a refused 99.
    signInAsTeacher({});
    // Entering where the kind is empty is free; writing the stored value again is no change.
    auto answer = save(u"s1"_s, 80, u"midYear"_s);
    // midYear was empty, so filling it starts no counter.
    EXPECT_FALSE(marksOf(u"s1"_s).contains(u"teacherEditCounts"_s));
    // 60 is the stored value, so the save is answered with one result but does not count as a
    // change.
    answer = save(u"s1"_s, 60);
    ASSERT_EQ(answer.size(), 1);
    EXPECT_FALSE(answer.first().secondChange);
    EXPECT_FALSE(marksOf(u"s1"_s).contains(u"teacherEditCounts"_s));

    answer = save(u"s1"_s, 65);
    // 60 to 65 is the first change: the counter appears with 1, and the log stays empty because
    // just the second change is recorded there.
    EXPECT_EQ(marksOf(u"s1"_s).value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 1}}));
    EXPECT_FALSE(answer.first().secondChange);
    EXPECT_TRUE(logs().isEmpty());

    // 150 is above the range and is stored as 100. This is the second change, so it brings the
    // counter to 2 and the one log entry, from 65 to 100.
    answer = save(u"s1"_s, 150); // brought to 100
    EXPECT_TRUE(answer.first().secondChange);
    EXPECT_EQ(answer.first().oldValue, QVariant(65));
    EXPECT_EQ(answer.first().newValue, 100);
    const QVariantMap stored = marksOf(u"s1"_s);
    EXPECT_EQ(stored.value(u"f1Month1"_s), QVariant(100));
    EXPECT_EQ(stored.value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 2}}));
    // The average was worked out again with the new value: (100 + 70) / 2 = 85.
    EXPECT_EQ(stored.value(u"firstSemesterAverage"_s), QVariant(85));
    EXPECT_EQ(answer.first().record.value(u"marks"_s).toMap(), stored) << "the answer is what was stored";

    const QList<QVariantMap> entries = logs();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap &log = entries.first();
    EXPECT_EQ(log.value(u"studentId"_s), u"s1"_s);
    EXPECT_EQ(log.value(u"studentName"_s), u"أحمد"_s);
    EXPECT_EQ(log.value(u"schoolId"_s), kWriteSchool);
    EXPECT_EQ(log.value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_EQ(log.value(u"gradeName"_s), u"الأول"_s);
    // The roster section, as in the students' own documents; the subject section is in the record
    // id.
    EXPECT_EQ(log.value(u"sectionId"_s), u"rA"_s);
    EXPECT_EQ(log.value(u"sectionName"_s), u"أ"_s);
    EXPECT_EQ(log.value(u"subjectName"_s), kWriteSubject);
    EXPECT_EQ(log.value(u"teacherUid"_s), NorvoDocumentStore::currentUserId());
    EXPECT_EQ(log.value(u"teacherName"_s), u"أستاذ علي"_s);
    EXPECT_EQ(log.value(u"markKey"_s), u"f1Month1"_s);
    EXPECT_EQ(log.value(u"markLabel"_s), u"الفصل الأول - الشهر الأول"_s);
    // Exam marks are logged as plain numbers, unlike quiz scores, which are texts with their full
    // mark.
    EXPECT_EQ(log.value(u"oldValue"_s), QVariant(65));
    EXPECT_EQ(log.value(u"newValue"_s), QVariant(100));
    EXPECT_EQ(log.value(u"operation"_s), u"استبدال"_s);
    EXPECT_EQ(log.value(u"readByMonitorIds"_s), QVariantList());
    EXPECT_TRUE(log.value(u"changedAt"_s).toString().endsWith(u'Z'));

    // The same value again is no change, and so not refused; another one is.
    save(u"s1"_s, 100);
    // With the counter at 2 a different value is refused, and both the mark and the number of
    // entries stay as they were.
    EXPECT_THROW(save(u"s1"_s, 99), NorvoBackendError);
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(100));
    EXPECT_EQ(logs().size(), 1);
}

TEST_F(TeacherMarksWriteTest, ASaveKeepsWhatOthersStoredAndCreatesAMissingRecord)
{
    signInAsTeacher({});
    // Changes f1Month2 from 70 to 90. The seeded record held no names or section ids, so the ones
    // checked below were added by this save.
    save(u"s1"_s, 90, u"f1Month2"_s);
    const QVariantMap record = stored(u"marks"_s, writeRecordId(u"s1"_s));
    EXPECT_EQ(record.value(u"quizzes"_s).toList().size(), 1) << "a quiz stays";
    EXPECT_EQ(record.value(u"studentName"_s), u"أحمد"_s);
    EXPECT_EQ(record.value(u"subjectSectionId"_s), kWriteSubjectSection);
    EXPECT_EQ(record.value(u"sectionId"_s), kWriteSubjectSection);
    EXPECT_EQ(stored(u"marks"_s, u"subA_علوم_s1"_s).value(u"marks"_s).toMap().value(u"f1Month1"_s), QVariant(50))
        << "another subject's record is not touched";

    // s3 has no marks record, and its document carries the roster section id but no section name;
    // the save is accepted all the same.
    StandIn::seedDocument(u"students"_s, u"s3"_s,
                          {{"fullName", "جعفر"}, {"schoolId", kWriteSchool}, {"gradeName", "الأول"}, {"sectionId", "rA"}});
    const auto answer = wait(Service::saveExamKind(writeSection(), u"finalExam"_s, {{u"s3"_s, 70}}));
    ASSERT_EQ(answer.size(), 1);
    const QVariantMap created = stored(u"marks"_s, writeRecordId(u"s3"_s));
    EXPECT_EQ(created.value(u"studentId"_s), u"s3"_s);
    // The new record takes the mark and the same describing fields as an existing one.
    EXPECT_EQ(created.value(u"marks"_s).toMap().value(u"finalExam"_s), QVariant(70));
    EXPECT_EQ(created.value(u"subjectName"_s), kWriteSubject);
}

// The marks flow lists an assignment naming no section as "بدون شعبة" and opens a section of its grade.
TEST_F(TeacherMarksWriteTest, AnAssignmentNamingNoSectionWritesTheStudentsOfItsGrade)
{
    // The section name is empty, so the assignment is matched by school, grade and subject.
    signInAsTeacher({{"assignments", QJsonArray{QJsonObject{{"schoolId", kWriteSchool}, {"gradeName", "الأول"},
                                                            {"sectionId", kWriteSubjectSection}, {"sectionName", ""},
                                                            {"subject", kWriteSubject}}}}});
    // In the same school but in the second grade, outside what the assignment covers even without
    // a section.
    StandIn::seedDocument(u"students"_s, u"g2"_s,
                          {{"fullName", "زيد"}, {"schoolId", kWriteSchool}, {"gradeName", "الثاني"}, {"sectionName", "أ"}});
    // b1 belongs to section "ب", which the default assignment refuses; with no section named it is
    // accepted because its grade matches.
    wait(Service::saveExamKind(writeSection(kWriteSubject, QString()), u"midYear"_s, {{u"b1"_s, 75}}));
    EXPECT_EQ(marksOf(u"b1"_s).value(u"midYear"_s), QVariant(75));
    EXPECT_THROW(wait(Service::saveExamKind(writeSection(kWriteSubject, QString()), u"midYear"_s, {{u"g2"_s, 75}})),
                 NorvoBackendError)
        << "a student of another grade";
}

TEST_F(TeacherMarksWriteTest, QuizScoresAreAuditedWhenChangedAndAQuizIsRemovedFromItsSection)
{
    signInAsTeacher({});
    const QString day = u"2024-03-09T21:00:00.000Z"_s;
    // s1 already holds a score of 4 for quiz 1, while s2 has no quizzes, so one save covers a
    // changed score and a first one.
    auto answer = wait(Service::saveQuiz(writeSection(), 1, day, u"2024/03/10"_s, 10, u"2024-03-10T12:00:00.000Z"_s,
                                         {{u"s1"_s, 7}, {u"s2"_s, 9}}));
    ASSERT_EQ(answer.size(), 2);
    EXPECT_TRUE(answer.at(0).changed) << "s1's stored score of quiz 1 was 4 of no full mark";
    // No earlier score exists for s2, so its entry is not a change and the log gets just the one
    // line for s1.
    EXPECT_FALSE(answer.at(1).previous.has_value());
    ASSERT_EQ(logs().size(), 1);
    // The seeded quiz had no maxScore, so the old value shows "-" in its place.
    EXPECT_EQ(logs().first().value(u"oldValue"_s), u"4 / -"_s);
    EXPECT_EQ(logs().first().value(u"newValue"_s), u"7 / 10"_s);
    EXPECT_EQ(logs().first().value(u"markKey"_s), u"quiz1"_s);
    EXPECT_EQ(logs().first().value(u"teacherName"_s), u"أستاذ علي"_s);

    // 11 is above the full mark of 10, so the backend refuses it itself and does not depend on the
    // page's own check.
    EXPECT_THROW(wait(Service::saveQuiz(writeSection(), 2, day, u"2024/03/10"_s, 10, u"2024-03-10T12:00:00.000Z"_s,
                                        {{u"s1"_s, 11}})),
                 NorvoBackendError);
    // The score is valid here, but the subject is outside the teacher's assignment.
    EXPECT_THROW(wait(Service::saveQuiz(writeSection(u"علوم"_s), 1, day, u"2024/03/10"_s, 10,
                                        u"2024-03-10T12:00:00.000Z"_s, {{u"s1"_s, 1}})),
                 NorvoBackendError);

    // Quiz 1 is removed for both students in one call, and the answer has one result for each.
    answer = wait(Service::deleteQuiz(writeSection(), 1, {u"s1"_s, u"s2"_s}));
    EXPECT_EQ(answer.size(), 2);
    EXPECT_TRUE(stored(u"marks"_s, writeRecordId(u"s1"_s)).value(u"quizzes"_s).toList().isEmpty());
    EXPECT_EQ(marksOf(u"s2"_s).value(u"f1Month1"_s), QVariant(62)) << "the exam marks stay";
    EXPECT_EQ(logs().size(), 1) << "a removal is not audited";
}

// Eight first saves of one kind sent at once count as the same saves one after another: the first
// creates the record, the next two are its two changes (the second leaves the audit entry) and the
// other five are refused by the edit limit.
TEST_F(TeacherMarksWriteTest, FirstSavesSentAtOnceCountAsOneAfterAnother)
{
    // The save function is not used here: it waits for each answer, which would send the requests
    // one after another.
    signInAsTeacher({});
    // s3 has no marks record, so the requests also compete to create it.
    StandIn::seedDocument(u"students"_s, u"s3"_s,
                          {{"fullName", "جعفر"}, {"schoolId", kWriteSchool}, {"gradeName", "الأول"}, {"sectionId", "rA"},
                           {"sectionName", "أ"}});
    // The requests are built by hand and need a token of their own, from a second sign-in to the
    // same account.
    const QByteArray token =
        StandIn::signIn(email(u"marks_writer"_s), u"secret-1"_s).value(u"access_token"_s).toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());

    constexpr int kSaves = 8;
    // One connection each, so that every save reaches the server at once.
    std::vector<std::unique_ptr<QNetworkAccessManager>> connections;
    QList<int> statuses;
    QList<QByteArray> bodies;
    int pending = 0;
    for (int i = 0; i < kSaves; ++i) {
        // The values run from 61 to 68 and are all different. Two equal ones could follow each
        // other as no change, and the number of accepted saves would no longer be fixed.
        const QJsonObject payload{{"kind", "f1Month1"},
                                  {"changes", QJsonArray{QJsonObject{{"studentId", "s3"}, {"value", 61 + i}}}}};
        // Calls the database function directly with the school, grade, sections and subject of the
        // teacher's assignment.
        const QJsonObject arguments{{"p_operation", "exam"},          {"p_school_id", kWriteSchool},
                                    {"p_grade_name", "الأول"},        {"p_section_name", "أ"},
                                    {"p_roster_section_id", "rA"},    {"p_subject_section_id", kWriteSubjectSection},
                                    {"p_subject_name", kWriteSubject}, {"p_payload", payload}};
        QNetworkRequest request(QUrl(StandIn::env().url + u"/rest/v1/rpc/norvo_teacher_marks_write"_s));
        request.setRawHeader("apikey", StandIn::env().anonKey);
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A single manager opens at most six connections to one host over HTTP/1.1, fewer than the
        // eight saves, so some would wait in a queue.
        connections.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkReply *reply = connections.back()->post(request, QJsonDocument(arguments).toJson(QJsonDocument::Compact));
        ++pending;
        // reply is captured by value, as the loop variable is gone when the answer arrives, while
        // the lists and the counter are shared by reference. Answers are appended in order of
        // arrival, so a list index does not tell which value was sent.
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            bodies << reply->readAll();
            --pending;
            reply->deleteLater();
        });
    }
    // Fatal on a timeout, because the loop below reads eight entries from each list.
    ASSERT_TRUE(waitUntil([&] { return pending == 0; }));

    int taken = 0;
    for (int i = 0; i < kSaves; ++i) {
        if (statuses.at(i) == 200) {
            ++taken;
            continue;
        }
        // A loser must be turned away by the edit limit with its usual message, not by a conflict
        // or a server error.
        EXPECT_EQ(statuses.at(i), 403) << bodies.at(i).toStdString();
        EXPECT_TRUE(QString::fromUtf8(bodies.at(i)).contains(u"التعديل مقفول بعد محاولتين للطلاب: جعفر"_s))
            << bodies.at(i).toStdString();
    }
    // One creation and two changes. If two saves read the same counter at once, more than three
    // would get through.
    EXPECT_EQ(taken, 3);
    const QVariantMap marks = marksOf(u"s3"_s);
    EXPECT_EQ(marks.value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 2}}));
    const QList<QVariantMap> entries = logs();
    // Just the second change writes an entry, so there is one entry however the eight saves were
    // ordered.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().value(u"studentId"_s), u"s3"_s);
    // Which of the eight came last is not known beforehand, so the logged value is compared with
    // the stored mark and not with a fixed number.
    EXPECT_EQ(entries.first().value(u"newValue"_s), marks.value(u"f1Month1"_s)) << "the last change taken stands";
}

} // namespace
