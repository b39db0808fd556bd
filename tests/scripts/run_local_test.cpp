// scripts/run-local as a newcomer runs it, on a throwaway data folder: the app offscreen, kept
// open until the test has checked the stand-in the script started, then closed.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace run_local_test {

const QString kScript = QStringLiteral(NORVO_TEST_SOURCE_DIR "/scripts/run-local");
const QString kBuild = QStringLiteral(NORVO_TEST_BUILD_DIR);
const QString kAdminEmail = QStringLiteral(NORVO_TEST_ADMIN_EMAIL);
const QString kServer = kBuild + u"/local_backend/norvo_local_backend"_s;
const QString kApp = kBuild + u"/host/AL_DOVRANE"_s;

bool runsAsRoot() { return ::geteuid() == 0; }

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Answer
{
    int status = 0;
    QJsonValue json;
};

Answer http(const QByteArray &method, const QString &url, const QByteArray &apiKey, const QByteArray &bearer,
            const QJsonValue &body = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", apiKey);
    request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? apiKey : bearer));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray payload = body.isUndefined() ? QByteArray()
        : body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
    QNetworkReply *reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    answer.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    reply->deleteLater();
    return answer;
}

// Processes whose command line or environment names the folder: what a run left running.
QStringList processesNaming(const QString &folder)
{
    QStringList found;
    const QByteArray needle = folder.toUtf8();
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid || pid == ::getpid())
            continue;
        for (const char *part : {"cmdline", "environ"}) {
            QFile file(u"/proc/%1/%2"_s.arg(entry, QLatin1String(part)));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
                QFile cmdline(u"/proc/%1/cmdline"_s.arg(entry));
                cmdline.open(QIODevice::ReadOnly);
                found << entry + u": "_s + QString::fromUtf8(cmdline.readAll().replace('\0', ' '));
                break;
            }
        }
    }
    return found;
}

// One run of the script, as the test's own account or as an ordinary one.
class ScriptRun
{
public:
    ScriptRun(const QString &data, const QString &home, const QString &user)
        : m_quitFile(home + u"/quit"_s)
    {
        QFile::remove(m_quitFile);
        QStringList command{u"env"_s,
                            u"HOME="_s + home,
                            u"NORVO_LOCAL_DATA="_s + data,
                            u"NORVO_BUILD_DIR="_s + kBuild,
                            u"QT_QPA_PLATFORM=offscreen"_s,
                            u"NORVO_QUIT_AFTER_FIRST_FRAME="_s + m_quitFile};
        // An ordinary account cannot write the test's build folder: it runs what is built.
        if (!user.isEmpty())
            command << u"NORVO_SKIP_BUILD=1"_s;
        command << u"bash"_s << kScript;
        if (user.isEmpty())
            m_process.start(command.takeFirst(), command);
        else
            m_process.start(u"runuser"_s, QStringList{u"-u"_s, user, u"--"_s} + command);
        m_process.setReadChannel(QProcess::StandardOutput);
    }

    ~ScriptRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            QFile quit(m_quitFile);
            quit.open(QIODevice::WriteOnly);
            quit.close();
            if (!m_process.waitForFinished(60000))
                m_process.kill();
        }
    }

    // Reads what the script prints until it opens the app; false when it ended or hung first.
    bool waitForApp()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300000) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_printed << line;
                static const QRegularExpression opened(u"^local backend on (http://127\\.0\\.0\\.1:\\d+)"_s);
                if (const auto match = opened.match(line); match.hasMatch()) {
                    url = match.captured(1);
                    return true;
                }
                if (line.startsWith(u"password (shown once): "_s))
                    password = line.mid(QStringLiteral("password (shown once): ").size());
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(1000);
        }
        return false;
    }

    // Closes the app; the script's exit status.
    int quit()
    {
        QFile quit(m_quitFile);
        quit.open(QIODevice::WriteOnly);
        quit.close();
        if (!m_process.waitForFinished(120000)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Everything the script printed so far, its errors last.
    QString printed()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_printed.join(u'\n') + u'\n' + m_errors;
    }

    QString url;
    QString password;

private:
    QString m_quitFile;
    QProcess m_process;
    QStringList m_printed;
    QString m_errors;
};

struct Mode
{
    const char *name;
    bool ordinaryAccount;
};

class RunLocalTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_data = m_folder.path() + u"/local-backend"_s;
        m_home = m_folder.path() + u"/home"_s;
        QDir().mkpath(m_home);
        if (!GetParam().ordinaryAccount) {
            if (!runsAsRoot())
                GTEST_SKIP() << "runs as root only; this account is an ordinary one";
            return;
        }
        if (!runsAsRoot())
            return; // the test's own account is the ordinary one
        m_user = u"nobody"_s;
        // nobody works in the throwaway folder, and runs the test build's programs where it can.
        for (const QString &path : {m_folder.path(), m_home})
            ::chown(path.toLocal8Bit().constData(), 65534, 65534);
        ::chmod(m_folder.path().toLocal8Bit().constData(), 0755);
        QProcess probe;
        probe.start(u"runuser"_s, {u"-u"_s, m_user, u"--"_s, u"sh"_s, u"-c"_s,
                                  u"test -x \"$0\" && test -x \"$1\" && test -r \"$2\" && test -r \"$3\""_s,
                                  kServer, kApp, kBuild + u"/CMakeCache.txt"_s, kScript});
        probe.waitForFinished(30000);
        if (probe.exitCode() != 0)
            GTEST_SKIP() << "the account nobody cannot reach the test build in " << kBuild.toStdString();
    }

    void TearDown() override
    {
        // As root the cluster lives where the postgres user reaches it, outside the data folder.
        QFile home(m_data + u"/cluster-home"_s);
        if (home.open(QIODevice::ReadOnly)) {
            const QString cluster = QString::fromUtf8(home.readAll()).trimmed();
            if (cluster.startsWith(u"/var/lib/norvo-dovrane/"_s))
                QDir(cluster).removeRecursively();
        }
    }

    QString anonKey() const
    {
        return run(kServer, {u"--print-key"_s, u"anon"_s, u"--jwt-secret-file"_s, m_data + u"/jwt-secret"_s});
    }

    QString clusterHome() const
    {
        QFile file(m_data + u"/cluster-home"_s);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    // Nothing the script started runs on once it has ended.
    void expectNothingLeftRunning() const
    {
        EXPECT_EQ(processesNaming(m_data), QStringList{});
        const QString cluster = clusterHome();
        ASSERT_FALSE(cluster.isEmpty());
        EXPECT_FALSE(QFile::exists(cluster + u"/pgdata/postmaster.pid"_s)) << cluster.toStdString();
        EXPECT_EQ(processesNaming(cluster), QStringList{});
    }

    QTemporaryDir m_folder;
    QString m_data;
    QString m_home;
    QString m_user;
};

TEST_P(RunLocalTest, TheFirstStartsPrintedPasswordSignsInAndASecondStartKeepsEverythingAndPrintsNone)
{
    QString password;
    QByteArray key;
    {
        ScriptRun first(m_data, m_home, m_user);
        ASSERT_TRUE(first.waitForApp()) << first.printed().toStdString();
        ASSERT_FALSE(first.password.isEmpty()) << first.printed().toStdString();
        EXPECT_TRUE(first.printed().contains(u"system administrator: "_s + kAdminEmail.section(u'@', 0, 0)));
        password = first.password;
        key = anonKey().toUtf8();

        const Answer session = http("POST", first.url + u"/auth/v1/token?grant_type=password"_s, key, {},
                                    QJsonObject{{"email", kAdminEmail}, {"password", password}});
        ASSERT_EQ(session.status, 200) << QJsonDocument(session.json.toObject()).toJson().toStdString();
        const QByteArray token = session.json[u"access_token"_s].toString().toUtf8();
        const QString uid = session.json[u"user"_s][u"id"_s].toString();
        const Answer profile = http("GET", first.url + u"/rest/v1/norvo_documents?select=data&path=eq.users/"_s + uid,
                                    key, token);
        ASSERT_EQ(profile.json.toArray().size(), 1);
        EXPECT_EQ(profile.json[0][u"data"_s][u"role"_s].toString(), u"superAdmin"_s);
        EXPECT_EQ(profile.json[0][u"data"_s][u"isActive"_s], QJsonValue(true));

        // A record the administrator writes after the first start.
        const QJsonObject school{{"path", "schools/kept"}, {"collection_path", "schools"},
                                 {"document_id", "kept"}, {"data", QJsonObject{{"name", u"مدرسة باقية"_s}}}};
        const Answer written = http("POST", first.url + u"/rest/v1/norvo_documents?on_conflict=path"_s, key, token,
                                    school);
        ASSERT_LT(written.status, 300) << QJsonDocument(written.json.toObject()).toJson().toStdString();
        ASSERT_EQ(first.quit(), 0) << first.printed().toStdString();
    }
    expectNothingLeftRunning();

    ScriptRun second(m_data, m_home, m_user);
    ASSERT_TRUE(second.waitForApp()) << second.printed().toStdString();
    EXPECT_TRUE(second.password.isEmpty());
    EXPECT_FALSE(second.printed().contains(u"password"_s)) << second.printed().toStdString();
    const Answer session = http("POST", second.url + u"/auth/v1/token?grant_type=password"_s, key, {},
                                QJsonObject{{"email", kAdminEmail}, {"password", password}});
    ASSERT_EQ(session.status, 200) << "the first start's password no longer signs in";
    const Answer kept = http("GET", second.url + u"/rest/v1/norvo_documents?select=data&path=eq.schools/kept"_s, key,
                             session.json[u"access_token"_s].toString().toUtf8());
    ASSERT_EQ(kept.json.toArray().size(), 1);
    EXPECT_EQ(kept.json[0][u"data"_s][u"name"_s].toString(), u"مدرسة باقية"_s);
    EXPECT_EQ(second.quit(), 0) << second.printed().toStdString();
    expectNothingLeftRunning();
}

INSTANTIATE_TEST_SUITE_P(Accounts, RunLocalTest,
                         ::testing::Values(Mode{"Root", false}, Mode{"OrdinaryAccount", true}),
                         [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

} // namespace run_local_test
