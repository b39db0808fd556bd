// The question archive's service:
//  - prepare photo: a 12-megapixel photograph (4000 x 3000, a gradient with some grain) made ready
//    for upload (decode, scale to 2400, the first encoding that fits), with the peak memory it took;
//  - prepare ladder: the same photograph, noisy enough that no encoding fits, so that every pass of
//    the ladder runs (48 encodings, five scalings);
//  - anchor of both: one JPEG encoding at quality 86 of the photograph at 2400 pixels;
//  - list: listForSchools over R records (2,000 by default) of one school, signed in as a
//    committee of the school, beside the same query through libpq.
// Timings are p50 (and p99 with 20 rounds or more).
//
//   [NORVO_STANDIN_ENV=<dir>/env] bench_exam_question_archive [--rounds N] [--records R]
//
// Without an env file only the preparation runs. Starts nothing: the env file is the one
// `tests/support/standin.sh start DIR SERVER` writes. Inserts the run's records straight into the
// stand-in's database and removes them, and the account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "exam_questions/exam_question_archive_service.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_memory.h"

using namespace NorvoBench;

namespace {

QImage archiveBenchPhoto(double grain)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int jitter = grain > 0 && random.generateDouble() < grain ? int(random.bounded(255)) : 0;
            line[x] = qRgb((x * 255 / image.width() + jitter) & 0xff, (y * 255 / image.height() + jitter) & 0xff, 120);
        }
    }
    return image;
}

QByteArray archiveBenchEncoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Times prepareBytes over rounds beside the anchor's rounds; prints its peak memory above the
// resident size before it.
void archiveBenchPrepare(const QString &figure, const QByteArray &file, qint64 byteTarget, int rounds,
                         const std::vector<double> &anchorMs)
{
    std::vector<double> ms;
    double peakMb = 0;
    int encodings = 0;
    qint64 bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        resetPeakMemory();
        const double before = memoryMb("VmRSS");
        encodings = 0;
        QElapsedTimer clock;
        clock.start();
        const _PreparedExamImage prepared = ExamQuestionArchiveService::prepareBytes(
            file, u"photo.png"_s, ExamQuestionArchiveService::kFirstLongestSide, byteTarget,
            [&](QSize, int, qint64) { ++encodings; });
        ms.push_back(clock.nsecsElapsed() / 1e6);
        peakMb = std::max(peakMb, memoryMb("VmHWM") - before);
        bytes = prepared.bytes.size();
    }
    out() << figure << ": " << encodings << " encodings, " << bytes << " bytes sent" << Qt::endl;
    timing(figure, ms, u"one JPEG encoding"_s, anchorMs);
    result(figure + u" peak memory"_s, peakMb, u"MB"_s);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));
    const int recordCount = qMax(1, intArg(args, u"--records"_s, 2000));

    // Preparation, as PNG files: their decoding is part of the work.
    const QImage photo = archiveBenchPhoto(0.02);
    const QByteArray photoFile = archiveBenchEncoded(photo, "png", -1);
    const QByteArray noisyFile = archiveBenchEncoded(archiveBenchPhoto(1.0), "png", -1);
    std::vector<double> encodeMs;
    {
        const QImage scaled = photo.scaled(2400, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            archiveBenchEncoded(scaled, "jpeg", 86);
            encodeMs.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    archiveBenchPrepare(u"prepare photo"_s, photoFile, ExamQuestionArchiveService::kByteTarget, rounds, encodeMs);
    archiveBenchPrepare(u"prepare ladder"_s, noisyFile, 1, rounds, encodeMs);

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "no NORVO_STANDIN_ENV: the listing is left out" << Qt::endl;
        return 0;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_question_archive_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString email = u"bench.question.archive."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    QString uid;
    const auto cleanUp = [&] {
        db.exec("DELETE FROM norvo_local.exam_question_archive WHERE school_id = $1", {school.toUtf8()});
        removeSeeded(*env, Seeded{{exactly(u"users/"_s + uid)}, {email}, {}, {}, {}});
    };

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    uid = created->toObject().value(u"id"_s).toString();
    if (!NorvoBench::seed(*env, {document(u"users"_s, uid,
                                          {{u"role"_s, u"examCommittee"_s}, {u"uid"_s, uid}, {u"email"_s, email},
                                           {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}})})) {
        cleanUp();
        return 1;
    }
    // Records as the upload dialog writes them: four pages each.
    if (!db.exec("INSERT INTO norvo_local.exam_question_archive (document_id, school_id, data) "
                 "SELECT $1::text || '_' || i, $2::text, jsonb_build_object("
                 "  'schoolId', $2::text, 'schoolName', 'مدرسة القياس', 'teacherUid', 't' || (i % 40),"
                 "  'teacherName', 'مدرس ' || (i % 40), 'subjectId', '', 'subjectName', 'مادة ' || (i % 7),"
                 "  'gradeId', '', 'gradeName', 'الصف ' || (i % 6), 'academicYear', (2020 + i % 5) || '-' || (2021 + i % 5),"
                 "  'examLabel', 'الشهر الأول', 'imageCount', 4, 'createdByUid', 'c', 'createdByName', 'اللجنة',"
                 "  'createdAt', to_char(now() - i * interval '1 hour', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'),"
                 "  'updatedAt', to_char(now(), 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'),"
                 "  'images', (SELECT jsonb_agg(jsonb_build_object('url', 'http://m/' || i || '_' || p || '.jpg',"
                 "      'key', 'exam/' || i || '_' || p || '.jpg', 'name', 'page' || p || '.jpg', 'sizeBytes', 1800000))"
                 "      FROM generate_series(1, 4) p)) "
                 "FROM generate_series(1, $3::int) i",
                 {prefix.toUtf8(), school.toUtf8(), QByteArray::number(recordCount)})) {
        cleanUp();
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        std::vector<double> listMs, anchorMs;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            const QList<QVariantMap> records = await(ExamQuestionArchiveService::listForSchools({school}));
            listMs.push_back(clock.nsecsElapsed() / 1e6);
            if (records.size() != recordCount)
                throw std::runtime_error(("listed " + QString::number(records.size()) + " records").toStdString());

            QList<QStringList> rows;
            clock.start();
            db.exec("SELECT a.document_id, a.data::text FROM norvo_local.exam_question_archive a "
                    "WHERE a.school_id = ANY ($1::text[]) ORDER BY a.document_id",
                    {(u"{"_s + school + u"}"_s).toUtf8()}, &rows);
            anchorMs.push_back(clock.nsecsElapsed() / 1e6);
        }
        timing(u"list "_s + QString::number(recordCount) + u" records"_s, listMs, u"libpq"_s, anchorMs);
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    cleanUp();
    return status;
}
