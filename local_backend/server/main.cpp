// norvo_local_backend: the local stand-in of the hosted backend.
//   norvo_local_backend --port P --db CONNINFO (--jwt-secret S | --jwt-secret-file F) --storage-dir D
//                       [--test-controls] [--require-confirmation] [--jwt-exp SECONDS]
//                       [--db-pool-size N] [--auth-rate-limit N] [--auth-rate-window SECONDS] [--realtime-send-buffer BYTES]
//                       [--realtime-account-sockets N] [--realtime-account-channels N]
//   norvo_local_backend --print-key anon|service_role (--jwt-secret S | --jwt-secret-file F)
//   norvo_local_backend --db CONNINFO --create-admin --admin-username U --admin-email E
//       applies the schema and makes the system administrator when there is none: prints its new
//       password alone on a line, or nothing when it was there already
#include "admin_seed.h"
#include "auth_store.h"
#include "database.h"
#include "jwt.h"
#include "schema_migrator.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvo_local_backend"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Loopback port to serve on (0: any free port)."), QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("libpq connection string."), QStringLiteral("conninfo"));
    const QCommandLineOption secretOption(QStringLiteral("jwt-secret"), QStringLiteral("Secret that signs tokens and keys."), QStringLiteral("secret"));
    const QCommandLineOption secretFileOption(QStringLiteral("jwt-secret-file"), QStringLiteral("File holding the secret."), QStringLiteral("file"));
    const QCommandLineOption storageOption(QStringLiteral("storage-dir"), QStringLiteral("Folder of the storage buckets."), QStringLiteral("dir"));
    const QCommandLineOption testOption(QStringLiteral("test-controls"), QStringLiteral("Serve the /__test controls."));
    const QCommandLineOption confirmOption(QStringLiteral("require-confirmation"), QStringLiteral("Sign-up answers a user without a session."));
    const QCommandLineOption expOption(QStringLiteral("jwt-exp"), QStringLiteral("Access token lifetime in seconds."), QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption reuseOption(QStringLiteral("refresh-reuse-interval"), QStringLiteral("Seconds a rotated refresh token may be presented again."), QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption keyOption(QStringLiteral("print-key"), QStringLiteral("Print a key for a role and exit."), QStringLiteral("role"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"), QStringLiteral("Write the port served on to this file."), QStringLiteral("file"));
    const QCommandLineOption authLimitOption(QStringLiteral("auth-rate-limit"), QStringLiteral("Sign-ins and sign-ups one address may make per window."), QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption authWindowOption(QStringLiteral("auth-rate-window"), QStringLiteral("The window of the auth rate limit, in seconds."), QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption sendBufferOption(QStringLiteral("realtime-send-buffer"), QStringLiteral("Unsent bytes one realtime subscriber may hold before it is closed."), QStringLiteral("bytes"), QStringLiteral("16777216"));
    const QCommandLineOption accountSocketsOption(QStringLiteral("realtime-account-sockets"), QStringLiteral("Realtime sockets with a channel that one account may hold."), QStringLiteral("count"), QStringLiteral("20"));
    const QCommandLineOption accountChannelsOption(QStringLiteral("realtime-account-channels"), QStringLiteral("Realtime channels that one account may hold."), QStringLiteral("count"), QStringLiteral("500"));
    const QCommandLineOption createAdminOption(QStringLiteral("create-admin"), QStringLiteral("Make the system administrator when there is none, and exit."));
    const QCommandLineOption adminUserOption(QStringLiteral("admin-username"), QStringLiteral("User name of the administrator made by --create-admin."), QStringLiteral("name"));
    const QCommandLineOption adminEmailOption(QStringLiteral("admin-email"), QStringLiteral("Sign-in e-mail of the administrator made by --create-admin."), QStringLiteral("email"));
    // Statements mostly wait on the database's own processes: twice the cores keeps them busy.
    const int defaultPool = std::clamp(2 * QThread::idealThreadCount(), 4, 32);
    const QCommandLineOption poolOption(QStringLiteral("db-pool-size"), QStringLiteral("Database connections (and worker threads) for requests."), QStringLiteral("count"), QString::number(defaultPool));
    parser.addOptions({poolOption, portOption, dbOption, secretOption, secretFileOption, storageOption, testOption,
                       confirmOption, expOption, reuseOption, keyOption, portFileOption, authLimitOption, authWindowOption,
                       sendBufferOption, accountSocketsOption, accountChannelsOption, createAdminOption, adminUserOption, adminEmailOption});
    parser.process(application);

    if (parser.isSet(createAdminOption)) {
        if (!parser.isSet(dbOption) || parser.value(adminUserOption).isEmpty() || parser.value(adminEmailOption).isEmpty()) {
            std::fprintf(stderr, "--create-admin needs --db, --admin-username and --admin-email\n");
            return 2;
        }
        Database db;
        try {
            db.open(parser.value(dbOption));
            SchemaMigrator::apply(db);
            const AdminSeed::Result made = AdminSeed::create(db, parser.value(adminUserOption), parser.value(adminEmailOption),
                                                             QStringLiteral("مدير النظام"));
            if (made.created)
                std::printf("%s\n", qPrintable(made.password));
            return 0;
        } catch (const DbError &e) {
            std::fprintf(stderr, "database: %s %s\n", qPrintable(e.sqlState), qPrintable(e.message));
        } catch (const AuthFailure &f) {
            std::fprintf(stderr, "%s\n", qPrintable(f.message));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        return 1;
    }

    QByteArray secret = parser.value(secretOption).toUtf8();
    if (parser.isSet(secretFileOption)) {
        QFile file(parser.value(secretFileOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the secret file\n");
            return 2;
        }
        secret = file.readAll().trimmed();
    }
    if (secret.size() < 32) {
        std::fprintf(stderr, "the JWT secret must have at least 32 characters\n");
        return 2;
    }

    if (parser.isSet(keyOption)) {
        const QByteArray role = parser.value(keyOption).toUtf8();
        if (role != "anon" && role != "service_role") {
            std::fprintf(stderr, "--print-key takes anon or service_role\n");
            return 2;
        }
        std::printf("%s\n", Jwt::makeKey(role, secret).constData());
        return 0;
    }

    if (!parser.isSet(dbOption) || !parser.isSet(storageOption)) {
        std::fprintf(stderr, "--db and --storage-dir are required\n");
        return 2;
    }

    BackendContext ctx;
    ctx.options.jwtSecret = secret;
    ctx.options.jwtLifetimeSeconds = qMax<qint64>(1, parser.value(expOption).toLongLong());
    ctx.options.requireEmailConfirmation = parser.isSet(confirmOption);
    ctx.options.refreshTokenReuseSeconds = qMax<qint64>(0, parser.value(reuseOption).toLongLong());
    ctx.options.testControls = parser.isSet(testOption);
    ctx.options.authRateLimit = qMax<qint64>(1, parser.value(authLimitOption).toLongLong());
    ctx.options.authRateWindowSeconds = qMax<qint64>(1, parser.value(authWindowOption).toLongLong());
    ctx.options.realtimeSendBufferBytes = qMax<qint64>(64 * 1024, parser.value(sendBufferOption).toLongLong());
    ctx.options.realtimeSocketsPerAccount = qMax<qint64>(1, parser.value(accountSocketsOption).toLongLong());
    ctx.options.realtimeChannelsPerAccount = qMax<qint64>(1, parser.value(accountChannelsOption).toLongLong());
    ctx.options.storageDir = QDir(parser.value(storageOption)).absolutePath();
    QDir().mkpath(ctx.options.storageDir);

    {
        Database migrator;
        try {
            migrator.open(parser.value(dbOption));
            SchemaMigrator::apply(migrator);
        } catch (const DbError &e) {
            std::fprintf(stderr, "database: %s %s\n", qPrintable(e.sqlState), qPrintable(e.message));
            return 1;
        }
    }
    DatabasePool pool(parser.value(dbOption), parser.value(poolOption).toInt());
    try {
        pool.open();
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s %s\n", qPrintable(e.sqlState), qPrintable(e.message));
        return 1;
    }
    ctx.db = &pool;

    LocalBackendServer server(ctx, parser.value(dbOption));
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    if (parser.isSet(portFileOption)) {
        QFile file(parser.value(portFileOption));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(server.serverPort()) + '\n');
    }
    std::printf("norvo_local_backend listening on http://127.0.0.1:%u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return application.exec();
}
