// The schema the server applies at start: the document table's shape, and a second start on the
// same database changing nothing.
#include "backend_probe.h"
#include "standin.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SchemaTest : public StandInTest
{
};

TEST_F(SchemaTest, TheDocumentTableHasItsColumnsAndIndexes)
{
    EXPECT_EQ(BackendProbe::sql(
                  "SELECT string_agg(column_name || ' ' || data_type, ', ' ORDER BY ordinal_position) "
                  "FROM information_schema.columns WHERE table_schema = 'public' AND table_name = 'norvo_documents'"),
              "path text, collection_path text, document_id text, data jsonb, "
              "created_at timestamp with time zone, updated_at timestamp with time zone");
    EXPECT_EQ(BackendProbe::sql("SELECT string_agg(a.attname, ',') FROM pg_index i JOIN pg_attribute a "
                                "ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                                "WHERE i.indrelid = 'public.norvo_documents'::regclass AND i.indisprimary"),
              "path");
    const QByteArray indexes = BackendProbe::sql(
        "SELECT string_agg(indexdef, ' | ') FROM pg_indexes WHERE tablename = 'norvo_documents'");
    EXPECT_TRUE(indexes.contains("(collection_path, path)")) << indexes.toStdString();
    EXPECT_TRUE(indexes.contains("(collection_path, document_id)")) << indexes.toStdString();
    EXPECT_TRUE(indexes.contains("USING gin (data norvo_access.jsonb_path_contains)")) << indexes.toStdString();
    EXPECT_EQ(BackendProbe::sql("SELECT relrowsecurity FROM pg_class WHERE oid = 'public.norvo_documents'::regclass"), "t");
    // The e-mail of an account is kept lower-cased by the table itself.
    EXPECT_TRUE(BackendProbe::sql("INSERT INTO norvo_auth.users (email, encrypted_password) VALUES ('Upper@x.y', 'x')")
                    .startsWith("<error:"));
}

TEST_F(SchemaTest, ASecondStartOnTheSameDatabaseKeepsTheData)
{
    StandIn::seedDocument(u"keep"_s, u"1"_s, QJsonObject{{"v", 1}});
    StandIn::createUser(u"keep@dovrane.school"_s, u"secret-1"_s);
    const QByteArray before = BackendProbe::sql("SELECT json_agg(d)::text FROM norvo_documents d");

    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(StandIn::env().serverBinary,
                 {u"--port"_s, u"0"_s, u"--db"_s, StandIn::env().pgConn, u"--jwt-secret"_s,
                  QString::fromUtf8(StandIn::env().jwtSecret), u"--storage-dir"_s, storage.path()});
    QEventLoop loop;
    QByteArray output;
    QObject::connect(&second, &QProcess::readyRead, &loop, [&] {
        output += second.readAll();
        if (output.contains("listening"))
            loop.quit();
    });
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only catches hangs
    loop.exec();
    EXPECT_TRUE(output.contains("listening")) << output.toStdString();
    second.terminate();
    second.waitForFinished(10000);

    EXPECT_EQ(BackendProbe::sql("SELECT json_agg(d)::text FROM norvo_documents d"), before);
    EXPECT_EQ(BackendProbe::count("norvo_auth.users"), 1);
    EXPECT_FALSE(StandIn::signIn(u"keep@dovrane.school"_s, u"secret-1"_s).isEmpty());
}

} // namespace
