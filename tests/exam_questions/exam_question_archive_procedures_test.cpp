// The archive's procedures through the service, as real signed-in accounts: who may list, write
// and delete, and which schools' records each reaches.
#include "exam_questions/exam_question_archive_service.h"

#include "committee/committee_account_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace ExamQuestionArchiveProceduresTests {

using Service = ExamQuestionArchiveService;

// A committee of s1 and another of s2.
class ExamQuestionArchiveProcedures : public CommitteeAccountTest
{
protected:
    void SetUp() override
    {
        CommitteeAccountTest::SetUp();
        // This committee has its school in the schoolIds list, the other one in the single
        // schoolId, so both forms have to give access to the school's records.
        makeAccount(u"archive.committee"_s, {{"role", "examCommittee"}, {"fullName", "لجنة س1"},
                                             {"schoolIds", QJsonArray{"s1"}}});
        makeAccount(u"archive.other"_s, {{"role", "examCommittee"}, {"schoolId", "s2"}});
    }

    // A complete record with a nested image entry and two empty ids. The tests compare it as a
    // whole with what is stored and listed, so every field has to survive the way to the backend
    // and back unchanged.
    static QVariantMap record(const QString &school, const QString &year = u"2024-2025"_s)
    {
        return {{u"schoolId"_s, school},
                {u"schoolName"_s, u"مدرسة "_s + school},
                {u"teacherUid"_s, u"t1"_s},
                {u"teacherName"_s, u"مدرس"_s},
                {u"subjectId"_s, u""_s},
                {u"subjectName"_s, u"رياضيات"_s},
                {u"gradeId"_s, u""_s},
                {u"gradeName"_s, u"الخامس"_s},
                {u"academicYear"_s, year},
                {u"examLabel"_s, u"نصف السنة"_s},
                {u"images"_s, QVariantList{QVariantMap{{u"url"_s, u"http://m/1.jpg"_s}, {u"key"_s, u"k1"_s},
                                                       {u"name"_s, u"1.jpg"_s}, {u"sizeBytes"_s, 2048}}}},
                {u"imageCount"_s, 1},
                {u"createdAt"_s, u"2025-01-05T10:00:00.000Z"_s},
                {u"updatedAt"_s, u"2025-01-05T10:00:00.000Z"_s}};
    }

    // The stored records, read past the procedures: id to data.
    static QVariantMap storedArchive()
    {
        // The aggregate over an empty table is null, and coalesce turns that into an empty object.
        // An empty archive is therefore an empty map.
        return NorvoJson::parse(BackendProbe::sql(
                                    "SELECT coalesce(jsonb_object_agg(document_id, data), '{}')::text "
                                    "FROM norvo_local.exam_question_archive"))
            .toMap();
    }

    // Writes a record as the other committee, for its school s2.
    void seedOtherSchoolRecord(const QString &id)
    {
        // The account of s1 may not write for s2, so the owner does it. The test is left signed in
        // as archive.committee, and the tests that use this helper rely on that.
        signInAs(u"archive.other"_s);
        wait(Service::create(record(u"s2"_s), id));
        signInAs(u"archive.committee"_s);
    }

    // Waits for the task and returns the code of the backend's refusal. A task that succeeds is
    // reported as a failure and gives an empty string; errors of other types pass through to the
    // test.
    static QString refusalOf(QCoro::Task<> &&task)
    {
        try {
            TaskWait::wait(std::move(task), 60000);
        } catch (const NorvoBackendError &e) {
            return e.code();
        }
        ADD_FAILURE() << "not refused";
        return {};
    }
};

TEST_F(ExamQuestionArchiveProcedures, AWrittenRecordIsListedWithItsIdAndReplacedWhole)
{
    signInAs(u"archive.committee"_s);
    const QString id = Service::newDocumentId();
    wait(Service::create(record(u"s1"_s), id));
    // The stored data is exactly what was handed in. The id is not part of it; the listing adds it
    // as _documentId, as the next comparison shows.
    EXPECT_EQ(storedArchive().value(id), QVariant(record(u"s1"_s)));

    QList<QVariantMap> listed = wait(Service::listForSchools({u"s1"_s}));
    ASSERT_EQ(listed.size(), 1);
    QVariantMap expected = record(u"s1"_s);
    expected.insert(u"_documentId"_s, id);
    EXPECT_EQ(listed.first(), expected);

    // A rewrite is the whole record: what it leaves out is gone.
    QVariantMap rewritten = record(u"s1"_s);
    rewritten.remove(u"images"_s);
    rewritten.insert(u"updatedAt"_s, u"2025-02-01T09:00:00"_s);
    wait(Service::create(rewritten, id));
    listed = wait(Service::listForSchools({u"s1"_s}));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_FALSE(listed.first().contains(u"images"_s));
    EXPECT_EQ(listed.first().value(u"updatedAt"_s), u"2025-02-01T09:00:00"_s);

    // Written back with the pages imagesOf gives, it keeps them as a list.
    rewritten.insert(u"images"_s, QVariant::fromValue(Service::imagesOf(record(u"s1"_s))));
    wait(Service::create(rewritten, id));
    EXPECT_EQ(storedArchive().value(id).toMap().value(u"images"_s), record(u"s1"_s).value(u"images"_s));

    // The blanks around the id have to be trimmed, or the record would still be there at the next
    // check.
    wait(Service::deleteDocument(u"  "_s + id + u" "_s));
    EXPECT_TRUE(wait(Service::listForSchools({u"s1"_s})).isEmpty());
    EXPECT_TRUE(storedArchive().isEmpty());
    EXPECT_NO_THROW(wait(Service::deleteDocument(id))); // already gone
}

TEST_F(ExamQuestionArchiveProcedures, ListsOnlyTheCallersSchoolsWhateverItAsks)
{
    seedOtherSchoolRecord(u"question_archive_1_2"_s);
    wait(Service::create(record(u"s1"_s, u"2023-2024"_s), u"question_archive_1_1"_s));
    wait(Service::create(record(u"s1"_s, u"2024-2025"_s), u"question_archive_1_3"_s));

    const auto ids = [this](const QStringList &schools) {
        QStringList out;
        for (const QVariantMap &r : wait(Service::listForSchools(schools)))
            out << r.value(u"_documentId"_s).toString();
        return out;
    };
    // Asking for s2 as well isn't refused; its record is just left out. Of the two others the
    // later school year comes first, although it was also the later one written.
    EXPECT_EQ(ids({u"s1"_s, u"s2"_s}), (QStringList{u"question_archive_1_3"_s, u"question_archive_1_1"_s}));
    EXPECT_TRUE(ids({u"s2"_s}).isEmpty());
    // An empty list of schools means no records, not all those the caller may see.
    EXPECT_TRUE(ids({}).isEmpty());
    EXPECT_EQ(ids({u" s1 "_s}).size(), 2);
}

TEST_F(ExamQuestionArchiveProcedures, ListsEveryRecordPastTheCapOnAnAnswersRows)
{
    // More records of one school than the backend answers rows of a table read.
    ASSERT_EQ(BackendProbe::sql("INSERT INTO norvo_local.exam_question_archive (document_id, school_id, data) "
                                "SELECT 'r' || i, 's1', jsonb_build_object('schoolId', 's1', 'academicYear', "
                                "'2024-2025', 'examLabel', 'الشهر ' || i) FROM generate_series(1, 1200) i"),
              QByteArray());
    signInAs(u"archive.committee"_s);
    EXPECT_EQ(wait(Service::listForSchools({u"s1"_s})).size(), 1200);
}

TEST_F(ExamQuestionArchiveProcedures, RefusesWritesAndDeletesOutsideTheCallersSchools)
{
    seedOtherSchoolRecord(u"theirs"_s);
    const QVariantMap before = storedArchive();

    // A new record of another school, an unnamed school, and a record of theirs taken over.
    EXPECT_EQ(refusalOf(Service::create(record(u"s2"_s), u"mine"_s)), u"42501"_s);
    EXPECT_EQ(refusalOf(Service::create(record(u""_s), u"mine"_s)), u"42501"_s);
    // The new data names the caller's own school, yet the stored record under this id belongs to
    // s2. Checking only the data sent would let the write through, so the stored school has to
    // count too.
    EXPECT_EQ(refusalOf(Service::create(record(u"s1"_s), u"theirs"_s)), u"42501"_s);
    EXPECT_EQ(refusalOf(Service::deleteDocument(u"theirs"_s)), u"42501"_s);
    EXPECT_EQ(storedArchive(), before);
}

TEST_F(ExamQuestionArchiveProcedures, RefusesEveryoneButActiveCommitteeAccounts)
{
    seedOtherSchoolRecord(u"kept"_s);
    signInAs(u"archive.committee"_s);
    // Gives the rewrite and the deletion below an existing record, so they are refused because of
    // the account and not for want of a target.
    wait(Service::create(record(u"s1"_s), u"ours"_s));
    const QVariantMap before = storedArchive();
    makeAccount(u"archive.teacher"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}});
    // Has the role and the school that would give access, so being inactive is the only reason
    // left for the refusal.
    makeAccount(u"archive.stopped"_s, {{"role", "examCommittee"}, {"isActive", false}, {"schoolIds", QJsonArray{"s1"}}});
    makeAccount(u"archive.manager"_s, {{"role", "manager"}, {"schoolId", "s1"}});

    for (const QString &who : {u"archive.teacher"_s, u"archive.stopped"_s, u"archive.manager"_s}) {
        SCOPED_TRACE(who.toStdString());
        signInAs(who);
        // refusalOf takes only tasks without a result, and the listing returns one, so its error
        // is caught by hand here.
        try {
            wait(Service::listForSchools({u"s1"_s}));
            ADD_FAILURE() << "listed";
        } catch (const NorvoBackendError &e) {
            EXPECT_EQ(e.code(), u"42501"_s);
        }
        EXPECT_EQ(refusalOf(Service::create(record(u"s1"_s), u"new"_s)), u"42501"_s);
        EXPECT_EQ(refusalOf(Service::create(record(u"s1"_s), u"ours"_s)), u"42501"_s);
        EXPECT_EQ(refusalOf(Service::deleteDocument(u"ours"_s)), u"42501"_s);
    }
    wait(AuthService::signOut());
    // Signed out, only the fact of a refusal is checked and not its code.
    EXPECT_FALSE(refusalOf(Service::deleteDocument(u"ours"_s)).isEmpty());
    EXPECT_EQ(storedArchive(), before);
}

TEST_F(ExamQuestionArchiveProcedures, ABlankIdFailsBeforeAnythingIsSent)
{
    signInAs(u"archive.committee"_s);
    wait(Service::create(record(u"s1"_s), u"ours"_s));
    // A call that reached the backend would take this failure away from the next one.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_question_archive_delete"_s, 1, 503);
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_question_archive_write"_s, 1, 503);
    for (const QString &blank : {QString(), u"   "_s, u"\t\n"_s}) {
        EXPECT_EQ(norvoErrorOf(Service::deleteDocument(blank)), u"معرّف الأرشيف غير صالح"_s);
        EXPECT_EQ(norvoErrorOf(Service::create(record(u"s1"_s), blank)), u"معرّف الأرشيف غير صالح"_s);
    }
    EXPECT_EQ(backendErrorOf(Service::deleteDocument(u"ours"_s)), u"Injected failure"_s);
    EXPECT_EQ(backendErrorOf(Service::create(record(u"s1"_s), u"ours"_s)), u"Injected failure"_s);
    // The same record remains and no other: the deletion failed, and no blank id has created
    // anything.
    EXPECT_EQ(storedArchive().keys(), QStringList{u"ours"_s});
}

TEST_F(ExamQuestionArchiveProcedures, RecordsAreOutOfReachOfTableReads)
{
    signInAs(u"archive.committee"_s);
    wait(Service::create(record(u"s1"_s), u"ours"_s));
    // The token is that of the committee that may list this record through the service, so what is
    // tested is the way of reading and not the account.
    const QByteArray token = wait(NorvoBackend::instance().auth().accessToken());
    for (const QString &path : {u"/rest/v1/exam_question_archive?select=*"_s,
                                u"/rest/v1/norvo_documents?select=path&collection_path=eq.exam_question_archive"_s}) {
        const StandIn::HttpResult result = StandIn::get(path, token);
        // Looks for the record's id in the answer and not at the status, so an error and an empty
        // list are both accepted. The two paths try the archive's own table and the general
        // documents table.
        EXPECT_FALSE(result.body.contains("ours")) << path.toStdString() << ' ' << result.body.toStdString();
    }
}

} // namespace ExamQuestionArchiveProceduresTests
