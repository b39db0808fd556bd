// The stand-in's private PostgreSQL cluster: reached only through its own socket folder, by its owner.
#include "backend_probe.h"
#include "standin.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One value of the stand-in's libpq connection string ("host", "port").
QString connValue(const QString &key)
{
    // Matching on the key plus '=' keeps "host" from also picking up a "hostaddr=" part. Splitting
    // at spaces means a value must hold no space itself.
    for (const QString &part : StandIn::env().pgConn.split(u' ', Qt::SkipEmptyParts))
        if (part.startsWith(key + u'='))
            return part.mid(key.size() + 1);
    return {};
}

struct Attempt
{
    const char *name;
    bool asNobody;   // run psql as the unprivileged "nobody" account
    bool overTcp;    // 127.0.0.1 instead of the socket folder
    bool reaches;
};

void PrintTo(const Attempt &a, std::ostream *os) { *os << a.name; }

class ClusterAccess : public ::testing::TestWithParam<Attempt> {};

TEST_P(ClusterAccess, OnlyTheOwnerReachesTheClusterThroughItsSocket)
{
    // Without root, setpriv could not switch accounts and psql would never start, so the expected
    // refusal would pass without testing the cluster.
    if (geteuid() != 0 && GetParam().asNobody)
        GTEST_SKIP() << "switching to another account needs root";
    const QString host = GetParam().overTcp ? u"127.0.0.1"_s : connValue(u"host"_s);
    const QString conninfo = u"host=%1 port=%2 user=postgres dbname=postgres connect_timeout=5"_s.arg(host, connValue(u"port"_s));
    // -X skips any psqlrc, -w makes a password request fail instead of waiting for input, and -tA
    // prints the bare value.
    QStringList args{u"-X"_s, u"-w"_s, u"-tA"_s, conninfo, u"-c"_s, u"SELECT 'reached'"_s};
    QString program = u"psql"_s;
    if (GetParam().asNobody) {
        // Clearing the supplementary groups matters because a group kept from root might still
        // open the folder. The "--" ends setpriv's own options, so the ones after psql reach psql.
        args = QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, u"psql"_s} + args;
        program = u"setpriv"_s;
    }
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    // The switched account may have no access to the directory the tests run in; the root
    // directory can be entered.
    psql.setWorkingDirectory(u"/"_s);
    psql.start(program, args);
    ASSERT_TRUE(psql.waitForFinished(30000));
    const QByteArray out = psql.readAll();
    // For OwnerOverTcp psql fails to connect and exits non-zero, so the left side is false and
    // equals reaches.
    EXPECT_EQ(out.contains("reached") && psql.exitCode() == 0, GetParam().reaches) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Accounts, ClusterAccess, ::testing::Values(
    Attempt{"OwnerOverTheSocket", false, false, true},
    Attempt{"NobodyOverTheSocket", true, false, false},
    Attempt{"OwnerOverTcp", false, true, false},
    Attempt{"NobodyOverTcp", true, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClusterSetup, ListensOnNoAddressAndAllowsOnlyLocalConnections)
{
    EXPECT_EQ(BackendProbe::sql("SHOW listen_addresses"), "");
    // Together the two counts demand exactly one rule in all, of type local; one added host line
    // would make the first count 1.
    EXPECT_EQ(BackendProbe::sql("SELECT count(*) FROM pg_hba_file_rules WHERE type <> 'local'"), "0");
    EXPECT_EQ(BackendProbe::sql("SELECT count(*) FROM pg_hba_file_rules WHERE type = 'local'"), "1");
    struct stat folder {};
    ASSERT_EQ(stat(connValue(u"host"_s).toLocal8Bit().constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask keeps the group and other bits: mode 0700 gives 0 and passes, 0750 gives 050 and
    // fails.
    EXPECT_EQ(folder.st_mode & 077, 0u) << "the socket folder is open to others";
}

} // namespace
