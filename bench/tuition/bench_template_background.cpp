// A school's letterhead as a page background, against a running stand-in: loadBackgroundPng of a
// template of about 5 MiB (8 pieces), signed in as the system administrator,
//  - first call: the template's version is not cached, so the school record and all 8 pieces are
//    read, joined and page 1 rendered at 144 dpi; beside the 8 piece rows read plainly over HTTP
//    (service key) and the same page rendered alone;
//  - cached call: the same version again, so only the school record is read before rendering;
//    beside the school row read plainly and the page rendered alone.
// Two versions of the template are stored and the school record is switched between them before
// every first call (outside the timing): one version is cached per template, so each switch makes
// the next call read its pieces. Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_template_background [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// a school, an administrator and the pieces named after the run through the service key, and
// deletes them again at the end.
#include "backend/norvo_backend.h"
#include "backend/auth_client.h"
#include "pdf/pdf_reader.h"
#include "tuition/school_pdf_template_service.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

// An A4 letterhead with a band of noise of the given side (pixels), which hardly compresses.
QByteArray benchTemplatePdfWithNoise(int side)
{
    QImage noise(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xFF000000 | random.bounded(0x1000000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(0xF7, 0xFB, 0xFF));
    painter.drawImage(QRect(0, 0, writer.width(), 120), noise);
    painter.end();
    return bytes;
}

// A letterhead of between 95 % of `target` and `target` bytes: the noise is resized until it fits.
QByteArray benchTemplatePdf(qsizetype target)
{
    int side = 1000;
    QByteArray pdf;
    for (int attempt = 0; attempt < 12; ++attempt) {
        pdf = benchTemplatePdfWithNoise(side);
        if (pdf.size() <= target && pdf.size() >= target * 95 / 100)
            break;
        side = std::max(16, int(side * std::sqrt(double(target) * 0.975 / double(pdf.size()))));
    }
    return pdf;
}

QJsonArray benchTemplateNumbers(const QByteArray &bytes)
{
    QJsonArray list;
    for (char c : bytes)
        list.append(int(quint8(c)));
    return list;
}

QNetworkAccessManager &benchTemplateNetwork()
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    return *nam;
}

// One plain service-key request, waited for; its status.
int benchTemplateRequest(const Env &env, const QByteArray &method, const QString &query)
{
    QUrl url(env.url + u"/rest/v1/norvo_documents"_s);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("apikey", env.serviceKey);
    request.setRawHeader("Authorization", "Bearer " + env.serviceKey);
    QNetworkReply *reply = benchTemplateNetwork().sendCustomRequest(request, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status / 100 != 2)
        out() << method << " " << query << ": " << status << " " << body.left(300) << Qt::endl;
    return status;
}

// The first page at 144 dpi as PNG, as the service renders it.
QByteArray benchTemplateRender(const QByteArray &pdf)
{
    const NorvoPdfReader reader(pdf);
    const QImage page = reader.renderPage(0, 144);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return png;
}

double benchTemplateElapsed(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_tpl_"_s + run;
    const QString email = u"bench.templates."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QByteArray pdf = benchTemplatePdf(SchoolPdfTemplateService::maxBytes);
    const qsizetype pieceBytes = SchoolPdfTemplateService::pieceBytes;
    const int count = int((pdf.size() + pieceBytes - 1) / pieceBytes);
    if (pdf.size() > SchoolPdfTemplateService::maxBytes) {
        out() << "the template came out over the upload limit: " << pdf.size() << Qt::endl;
        return 1;
    }

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString adminId = created->toObject().value(u"id"_s).toString();
    const QStringList versions{u"1000"_s, u"2000"_s};
    const auto schoolRecord = [&](const QString &version) {
        return document(u"schools"_s, school,
                        {{u"name"_s, u"مدرسة القياس"_s},
                         {u"pdfTemplates"_s, QJsonObject{{u"reportTemplate"_s,
                                                          QJsonObject{{u"fileName"_s, u"letter.pdf"_s},
                                                                      {u"storage"_s, u"firestoreChunks"_s},
                                                                      {u"templateType"_s, u"report"_s},
                                                                      {u"chunkCount"_s, count},
                                                                      {u"sizeBytes"_s, pdf.size()},
                                                                      {u"version"_s, version.toLongLong()}}}}}});
    };
    bool seeded = control(*env, u"/documents"_s,
                          QJsonArray{document(u"users"_s, adminId, {{u"role"_s, u"superAdmin"_s}, {u"email"_s, email},
                                                                    {u"fullName"_s, u"مدير القياس"_s}}),
                                     schoolRecord(versions.first())})
                      .has_value();
    for (const QString &version : versions) {
        for (int i = 0; seeded && i < count; ++i) {
            const QString id = SchoolPdfTemplateService::pieceId(school, u"report"_s, version, i);
            seeded = control(*env, u"/documents"_s,
                             QJsonArray{document(SchoolPdfTemplateService::piecesCollection, id,
                                                 {{u"schoolId"_s, school}, {u"templateType"_s, u"report"_s},
                                                  {u"version"_s, version.toLongLong()}, {u"index"_s, i},
                                                  {u"chunkCount"_s, count},
                                                  {u"bytes"_s, benchTemplateNumbers(pdf.mid(i * pieceBytes, pieceBytes))}})})
                         .has_value();
        }
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = seeded ? 0 : 1;
    std::vector<double> firsts, cached, pieceReads, schoolReads, renders;
    try {
        if (status != 0)
            throw std::runtime_error("seeding failed");
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const QByteArray expected = benchTemplateRender(pdf);
        for (int r = 0; r < rounds; ++r) {
            // Switch versions: the next call misses the cache.
            const QString version = versions.at((r + 1) % 2);
            if (!control(*env, u"/documents"_s, QJsonArray{schoolRecord(version)}))
                throw std::runtime_error("switching the version failed");
            QElapsedTimer timer;
            timer.start();
            const QByteArray first = await(SchoolPdfTemplateService::loadBackgroundPng(school, u"report"_s));
            firsts.push_back(benchTemplateElapsed(timer));
            if (first != expected)
                throw std::runtime_error("the first call did not render the template");

            timer.restart();
            const QByteArray again = await(SchoolPdfTemplateService::loadBackgroundPng(school, u"report"_s));
            cached.push_back(benchTemplateElapsed(timer));
            if (again != expected)
                throw std::runtime_error("the cached call did not render the template");

            timer.restart();
            for (int i = 0; i < count; ++i) {
                const QString path = SchoolPdfTemplateService::piecesCollection + u'/'
                                     + SchoolPdfTemplateService::pieceId(school, u"report"_s, version, i);
                if (benchTemplateRequest(*env, "GET", u"select=data&path=eq."_s + path) / 100 != 2)
                    throw std::runtime_error("a plain piece read failed");
            }
            pieceReads.push_back(benchTemplateElapsed(timer));

            timer.restart();
            if (benchTemplateRequest(*env, "GET", u"select=data&path=eq.schools/"_s + school) / 100 != 2)
                throw std::runtime_error("a plain school read failed");
            schoolReads.push_back(benchTemplateElapsed(timer));

            timer.restart();
            benchTemplateRender(pdf);
            renders.push_back(benchTemplateElapsed(timer));
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();

    bool cleaned = benchTemplateRequest(*env, "DELETE", u"collection_path=eq."_s + SchoolPdfTemplateService::piecesCollection
                                                            + u"&document_id=like."_s + school + u"*"_s) / 100 == 2;
    cleaned = benchTemplateRequest(*env, "DELETE", u"collection_path=eq.schools&document_id=eq."_s + school) / 100 == 2 && cleaned;
    cleaned = benchTemplateRequest(*env, "DELETE", u"collection_path=eq.users&document_id=eq."_s + adminId) / 100 == 2 && cleaned;
    if (!cleaned)
        out() << "clean-up incomplete" << Qt::endl;
    if (status != 0)
        return status;

    std::vector<double> plainFirst, plainCached;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        plainFirst.push_back(schoolReads[i] + pieceReads[i] + renders[i]);
        plainCached.push_back(schoolReads[i] + renders[i]);
    }
    out() << "template background, " << pdf.size() << " bytes in " << count << " pieces, " << rounds << " rounds" << Qt::endl;
    timing(u"template background first call (school + "_s + QString::number(count) + u" pieces + render)"_s, firsts,
           u"plain school and piece reads + render"_s, plainFirst);
    timing(u"template background cached call (school + render)"_s, cached, u"plain school read + render"_s, plainCached);
    timing(u"template page render alone (144 dpi, PNG)"_s, renders);
    return 0;
}
