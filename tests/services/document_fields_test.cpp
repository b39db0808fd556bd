// Reads of a few fields of each document, once and live, signed in as the roles that make them: the
// row permissions and the fields a role may see hold as for a whole read.
#include "document_store_fixture.h"

#include "backend/http_transport.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// Each document's data by its id, without the keys every read adds.
QMap<QString, QVariantMap> byId(const QList<QVariantMap> &documents)
{
    QMap<QString, QVariantMap> out;
    for (QVariantMap document : documents) {
        const QString id = document.take(u"_documentId"_s).toString();
        for (const QString &key : {u"_path"_s, u"_createdAt"_s, u"_updatedAt"_s})
            document.remove(key);
        out.insert(id, document);
    }
    return out;
}

class DocumentFieldsTest : public DocumentStoreTest
{
protected:
    void SetUp() override
    {
        DocumentStoreTest::SetUp();
        seedRaw(R"([
            {"collection":"students","id":"a1","data":{"schoolId":"A","gradeName":"الأول","fullName":"أحمد","guardianPhone":"0770"}},
            {"collection":"students","id":"a2","data":{"schoolId":"A","gradeName":null,"fullName":"بلال"}},
            {"collection":"students","id":"a3","data":{"schoolId":"A","gradeName":"الثاني","_deleted":true}},
            {"collection":"students","id":"b1","data":{"schoolId":"B","gradeName":"الثالث","fullName":"جمال"}}])");
    }

    // Signs the shared client in as a new account of that role in that school.
    void signInAs(const QString &name, const QString &role, const QString &school)
    {
        const QString email = name + u"@dovrane.school"_s;
        const QString id = StandIn::createUser(email, u"secret-123"_s).value(u"id"_s).toString();
        StandIn::seedDocument(u"users"_s, id,
                              QJsonObject{{u"uid"_s, id}, {u"role"_s, role}, {u"email"_s, email}, {u"isActive"_s, true},
                                          {u"schoolId"_s, school}, {u"schoolIds"_s, QJsonArray{school}}});
        wait(NorvoBackend::instance().auth().signInWithPassword(email, u"secret-123"_s));
    }

    static QList<QVariantMap> gradesOfA(QStringList fields = {u"gradeName"_s})
    {
        return wait(NorvoDocumentStore::whereFields(u"students"_s, {{u"schoolId"_s, u"A"_s}}, std::move(fields)));
    }
};

TEST_F(DocumentFieldsTest, AManagerReadsOnlyTheAskedFieldsOfItsSchool)
{
    signInAs(u"manager.a"_s, u"manager"_s, u"A"_s);
    // The compared field comes too; a null one and the soft-deleted document do not.
    const QMap<QString, QVariantMap> expected{
        {u"a1"_s, {{u"schoolId"_s, u"A"_s}, {u"gradeName"_s, u"الأول"_s}}},
        {u"a2"_s, {{u"schoolId"_s, u"A"_s}}}};
    EXPECT_EQ(byId(gradesOfA()), expected);

    // The same from the fall-back after a failed read.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_EQ(byId(gradesOfA()), expected);
}

// What each caller gets of school A's students when it asks for the full name and the guardian's
// phone: only the rows and the fields its role may read.
struct CallerCase
{
    const char *name;
    QString role;
    QString school;
    QMap<QString, QVariantMap> expected;
};
void PrintTo(const CallerCase &c, std::ostream *os) { *os << c.name; }

class DocumentFieldsOfCaller : public DocumentFieldsTest, public ::testing::WithParamInterface<CallerCase>
{
};

TEST_P(DocumentFieldsOfCaller, ReadsWhatItsRoleShows)
{
    signInAs(QString::fromLatin1(GetParam().name).toLower(), GetParam().role, GetParam().school);
    EXPECT_EQ(byId(gradesOfA({u"fullName"_s, u"guardianPhone"_s})), GetParam().expected);
}

const QVariantMap kAhmad{{u"schoolId"_s, u"A"_s}, {u"fullName"_s, u"أحمد"_s}};
const QVariantMap kAhmadWithPhone{{u"schoolId"_s, u"A"_s}, {u"fullName"_s, u"أحمد"_s}, {u"guardianPhone"_s, u"0770"_s}};
const QVariantMap kBilal{{u"schoolId"_s, u"A"_s}, {u"fullName"_s, u"بلال"_s}};

INSTANTIATE_TEST_SUITE_P(Callers, DocumentFieldsOfCaller, ::testing::Values(
    CallerCase{"ManagerOfTheSchool", u"manager"_s, u"A"_s, {{u"a1"_s, kAhmadWithPhone}, {u"a2"_s, kBilal}}},
    // A teacher sees the class fields of its school's students; a manager elsewhere the fields a
    // notice to every student copies; a teacher elsewhere nothing.
    CallerCase{"TeacherOfTheSchool", u"teacher"_s, u"A"_s, {{u"a1"_s, kAhmad}, {u"a2"_s, kBilal}}},
    CallerCase{"ManagerOfAnotherSchool", u"manager"_s, u"B"_s, {{u"a1"_s, kAhmad}, {u"a2"_s, kBilal}}},
    CallerCase{"TeacherOfAnotherSchool", u"teacher"_s, u"B"_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentFieldsTest, AFieldNameThatIsNoPlainNameFailsBeforeAnyRequest)
{
    const quint64 before = HttpTransport::requestsSent();
    try {
        gradesOfA({u"gradeName,data"_s});
        ADD_FAILURE() << "no error";
    } catch (const NorvoError &e) {
        EXPECT_EQ(e.message(), u"اسم الحقل غير صالح: gradeName,data"_s);
    }
    EXPECT_EQ(HttpTransport::requestsSent(), before);
}

// The documents that changes bring are cut as the first read cuts them.
TEST_F(DocumentFieldsTest, ALiveListKeepsTheFieldsAlone)
{
    signInAs(u"manager.live"_s, u"manager"_s, u"A"_s);
    auto stream = NorvoDocumentStore::streamFields(u"students"_s, {{u"schoolId"_s, u"A"_s}}, {u"gradeName"_s});
    QList<QVariantMap> last;
    bool listed = false;
    QObject::connect(stream.data(), &NorvoCollectionStream::documents, stream.data(),
                     [&](const QList<QVariantMap> &documents) {
                         last = documents;
                         listed = true;
                     });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    EXPECT_EQ(byId(last).keys(), (QList<QString>{u"a1"_s, u"a2"_s}));

    seed(u"students"_s, u"a4"_s, R"({"schoolId":"A","gradeName":"الرابع","fullName":"دانة","guardianPhone":"0771"})");
    ASSERT_TRUE(waitUntil([&] { return byId(last).contains(u"a4"_s); }));
    EXPECT_EQ(byId(last).value(u"a4"_s), (QVariantMap{{u"schoolId"_s, u"A"_s}, {u"gradeName"_s, u"الرابع"_s}}));

    seed(u"students"_s, u"a1"_s, R"({"schoolId":"B","gradeName":"الأول"})"); // moved to another school
    ASSERT_TRUE(waitUntil([&] { return !byId(last).contains(u"a1"_s); }));
    EXPECT_EQ(byId(last).keys(), (QList<QString>{u"a2"_s, u"a4"_s}));
}

} // namespace
