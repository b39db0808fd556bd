// Pages of the archive: the picture's preparation (sizes per pass of the ladder, orientation, the
// pictures refused) and its upload to the stand-in's media service with up to three attempts.
#include "exam_questions/exam_question_archive_service.h"

#include "committee/committee_account_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace ExamQuestionArchiveUploadTests {

using Service = ExamQuestionArchiveService;

// A picture whose share of random pixels decides how badly it compresses; the rest a soft gradient.
QImage picture(int width, int height, double noise, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on each run, so encoded sizes and the number of passes do
    // not vary with chance.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one 32-bit value per pixel, which is what makes this cast valid;
        // another format would need different access.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // generateDouble stays below 1, so a noise of 1.0 makes every pixel random, while 0
            // skips the generator and leaves the pure gradient.
            if (noise > 0 && random.generateDouble() < noise)
                line[x] = random.generate() | 0xff000000u;
            else
                line[x] = qRgb(x * 255 / width, y * 255 / height, 128);
        }
    }
    return image;
}

// A quality of -1 leaves the choice to the format's writer. A failed write marks the test as
// failed but still returns whatever bytes were produced.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// The JPEG with an orientation tag placed right after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // Lengths are given explicitly throughout because the literals contain zero bytes, at which a
    // plain C string would end. "MM" announces big-endian numbers, and the final 8 is the offset
    // of the directory that follows this 8-byte head.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                       // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);     // orientation, SHORT, one value
    // High byte first, to agree with the big-endian mark above.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\0\0\0\0\0\0", 6);                 // padding, no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment's length counts its own two bytes but not the marker. Here the tag data takes 26
    // bytes and the payload 32, so 34 is written, as the bytes 0 and 34.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    // The first two bytes are the start marker; everything after them moves back unchanged behind
    // the new segment.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Bytes that cannot be decoded give a null image of size 0 x 0, so the size comparisons in the
// tests fail instead of crashing.
QImage decoded(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// One encoding as the preparation reports it through its callback, in the order they were made.
struct Encoding
{
    QSize size;
    int quality;
    qint64 bytes;
};

// The qualities tried within one pass, from best to worst. Both the order and the count matter:
// the pass test finds an encoding's pass by dividing its index by 8 and its quality by the
// remainder.
const QList<int> kLadder{86, 80, 74, 68, 62, 56, 50, 44};

struct PassCase
{
    const char *name;
    QSize picture;
    double noise;
    qint64 byteTarget;
    // Its length is also the expected number of passes.
    QList<QSize> passSizes; // the picture's size in each pass the preparation reached, in order
};
void PrintTo(const PassCase &c, std::ostream *os) { *os << c.name; }

class ExamQuestionArchivePasses : public ::testing::TestWithParam<PassCase> {};

// The callback records each encoding made, and the rest of the test checks that list: sizes by
// pass, qualities by step, and a stop at the first encoding within the target.
TEST_P(ExamQuestionArchivePasses, ShrinkThePictureUntilAnEncodingFits)
{
    const PassCase &c = GetParam();
    QList<Encoding> made;
    const _PreparedExamImage prepared = Service::prepareBytes(
        encoded(picture(c.picture.width(), c.picture.height(), c.noise), "png"), u"scan.png"_s,
        Service::kFirstLongestSide, c.byteTarget,
        [&](QSize size, int quality, qint64 bytes) { made.append({size, quality, bytes}); });

    ASSERT_FALSE(made.isEmpty());
    // Rounds up, because the last pass may stop early: 17 encodings are two full passes and one
    // begun, (17 + 7) / 8 = 3.
    const int passes = int((made.size() + kLadder.size() - 1) / kLadder.size());
    QStringList seen;
    for (const Encoding &e : made)
        seen << u"%1x%2 q%3 %4"_s.arg(e.size.width()).arg(e.size.height()).arg(e.quality).arg(e.bytes);
    // A wrong count ends the test here, since the loop would otherwise index past the expected
    // sizes. The message lists every encoding made.
    ASSERT_EQ(passes, c.passSizes.size()) << seen.join(u", "_s).toStdString();
    for (qsizetype i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made.at(i).size, c.passSizes.at(i / kLadder.size()));
        EXPECT_EQ(made.at(i).quality, kLadder.at(i % kLadder.size()));
        if (i + 1 < made.size())
            EXPECT_GT(made.at(i).bytes, c.byteTarget); // every earlier encoding was too large
    }
    // The first that fits, else the last one made.
    EXPECT_TRUE(made.last().bytes <= c.byteTarget || made.size() == 48);
    // Ties the returned bytes to the last report, so the encoding handed over is the one that
    // ended the search.
    EXPECT_EQ(prepared.bytes.size(), made.last().bytes);
    EXPECT_EQ(decoded(prepared.bytes).size(), made.last().size);
    EXPECT_EQ(prepared.contentType, u"image/jpeg"_s);
    EXPECT_EQ(prepared.fileName, u"scan.jpg"_s);
}

// The long side shrinks by 0.82 per pass: 1968 * 0.82 = 1613.8 gives 1614. After 1085 the same
// step would give about 890, but the last pass stays at 1000. Each pass scales the picture of the
// pass before, which the rounding shows: 1211 * 1323 / 1614 = 992.7 gives 993, while scaling from
// 1800 would give 992.
const QList<QSize> kSixPassesOf2400x1800{{2400, 1800}, {1968, 1476}, {1614, 1211},
                                         {1323, 993}, {1085, 814}, {1000, 750}};

// A limit applies to the longer side and does not enlarge: 1800 x 3600 becomes 1200 x 2400, but
// 1200 x 1600 stays. That is why the 1500 x 1000 picture repeats its size three times: the limits
// 2400, 1968 and 1614 exceed 1500, and 1323 is the first to shrink it. A target of 1 byte cannot
// be met, which forces all six passes.
INSTANTIATE_TEST_SUITE_P(Pictures, ExamQuestionArchivePasses, ::testing::Values(
    PassCase{"PhotographScaledToTheFirstSide", {4000, 3000}, 0.0, Service::kByteTarget, {{2400, 1800}}},
    PassCase{"ScanSentAtItsOwnSize", {1200, 1600}, 0.0, Service::kByteTarget, {{1200, 1600}}},
    PassCase{"TallScanScaledByItsHeight", {1800, 3600}, 0.0, Service::kByteTarget, {{1200, 2400}}},
    PassCase{"NoisyPhotographFitsLowerOnTheLadder", {2400, 1800}, 1.0, Service::kByteTarget, {{2400, 1800}}},
    PassCase{"NoisyPictureOverASmallTargetNeedsSmallerPasses", {2400, 1800}, 1.0, 300000,
             kSixPassesOf2400x1800.mid(0, 4)},
    PassCase{"NothingFitsSoTheLastEncodingIsTaken", {2400, 1800}, 0.05, 1, kSixPassesOf2400x1800},
    PassCase{"SmallPictureScaledOnlyFromTheFourthPass", {1500, 1000}, 0.05, 1,
             {{1500, 1000}, {1500, 1000}, {1500, 1000}, {1323, 882}, {1085, 723}, {1000, 666}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ExamQuestionArchivePreparation, APictureTurnedByItsTagIsSentUpright)
{
    // Stored 300 x 200 with a red top-left corner; the tag asks for a quarter turn clockwise.
    QImage stored = picture(300, 200, 0.0);
    // The painter is a temporary, so it has finished with the image by the end of this statement,
    // before the image is encoded.
    QPainter(&stored).fillRect(0, 0, 40, 40, Qt::red);
    const QByteArray rotated = withOrientation(encoded(stored, "jpeg", 95), 6);
    QBuffer buffer;
    buffer.setData(rotated);
    QImageReader tagged(&buffer);
    ASSERT_EQ(tagged.transformation(), QImageIOHandler::TransformationRotate90); // the fixture is what it says

    const _PreparedExamImage prepared = Service::prepareBytes(rotated, u"IMG_1.JPG"_s, 2400, Service::kByteTarget);
    QBuffer sent;
    sent.setData(prepared.bytes);
    QImageReader sentReader(&sent);
    // The pixels themselves have been turned, so the tag must be gone; a viewer that honours it
    // would turn the page a second time.
    EXPECT_EQ(sentReader.transformation(), QImageIOHandler::TransformationNone);
    const QImage upright = sentReader.read();
    ASSERT_EQ(upright.size(), QSize(200, 300));
    // After the turn the 40 x 40 square covers x from 160 to 199 and y from 0 to 39, so this point
    // is near its middle. The point checked next comes from the gradient's left edge, where red is
    // about 17. Wide thresholds leave room for JPEG's changes to colour.
    EXPECT_GT(qRed(upright.pixel(180, 20)), 200);   // the red corner is now top right
    EXPECT_LT(qRed(upright.pixel(20, 20)), 200);
    EXPECT_EQ(prepared.fileName, u"IMG_1.jpg"_s);
}

TEST(ExamQuestionArchivePreparation, TransparentPartsBecomeWhitePaper)
{
    QImage page(200, 100, QImage::Format_ARGB32);
    // Transparent here means black with zero alpha. JPEG has no alpha, so merely dropping it would
    // turn the paper black, and the black square would no longer stand out.
    page.fill(Qt::transparent);
    QPainter(&page).fillRect(0, 0, 50, 50, Qt::black);
    const QImage sent = decoded(Service::prepareBytes(encoded(page, "png"), u"p.png"_s, 2400, Service::kByteTarget).bytes);
    EXPECT_GT(qGray(sent.pixel(150, 80)), 240);
    EXPECT_LT(qGray(sent.pixel(10, 10)), 20);
}

TEST(ExamQuestionArchivePreparation, ARecompressionIsScaledAndKeepsTheName)
{
    const _PreparedExamImage first{encoded(picture(2400, 1600, 0.0), "jpeg", 86), u"image/jpeg"_s, u"ورقة.jpg"_s};
    const _PreparedExamImage again = TaskWait::wait(Service::_recompressPrepared(first, 1800, 72), 60000);
    // The longer side meets the given 1800 and the other follows: 1600 * 1800 / 2400 = 1200.
    EXPECT_EQ(decoded(again.bytes).size(), QSize(1800, 1200));
    EXPECT_EQ(again.fileName, u"ورقة.jpg"_s);

    // Bytes that do not decode are sent again as they are.
    const _PreparedExamImage broken{QByteArray("not a picture"), u"image/jpeg"_s, u"x.jpg"_s};
    const _PreparedExamImage same = TaskWait::wait(Service::_recompressPrepared(broken, 1400, 62), 60000);
    // The result is the input and not an error or an empty body, so a retry still has something to
    // send.
    EXPECT_EQ(same.bytes, broken.bytes);
    EXPECT_EQ(same.fileName, u"x.jpg"_s);
}

// The checksum PNG chunks carry, worked out bit by bit. A wrong value could get the picture
// refused as damaged before its claimed size is looked at, and the pixel limit would go untested.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0 minus the lowest bit is all ones when that bit is set and zero otherwise, so the
        // constant is mixed in for set bits without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// Both are written big-endian.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(type + data), crc.data());
    return length + type + data + crc;
}

// A PNG that claims a huge picture in its head; its pixels never come.
QByteArray hugePngHead(quint32 width, quint32 height)
{
    // Width and height take the first eight bytes; those not set below stay zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", {}) + pngChunk("IEND", {});
}

// A committee of s1 signed in, the stand-in's media service behind the client, short pauses.
class ExamQuestionArchiveUpload : public CommitteeAccountTest
{
protected:
    // The base fixture goes first, because creating the account and signing in rely on what it
    // sets up. The last two timing values are the pauses between attempts, cut to 1 so that tests
    // with retries finish quickly.
    void SetUp() override
    {
        CommitteeAccountTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        makeAccount(u"upload.committee"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"upload.committee"_s);
        Service::setUploadTimingForTests(-1, 1, 1);
    }
    void TearDown() override
    {
        // The timing belongs to the service class and not to this fixture, so it would carry over
        // into later tests if it were left in place.
        Service::setUploadTimingForTests(-1, -1, -1);
        CommitteeAccountTest::TearDown();
    }

    // The file is closed as it goes out of scope, so its bytes are on disk by the time the caller
    // uses the returned path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // Headers are looked up by lower-case name. A missing one reads as empty and so fails a
    // comparison with any expected text.
    static QByteArray header(const QJsonValue &request, const QString &name)
    {
        return request[u"headers"_s][name].toString().toUtf8();
    }
    // Request bodies are recorded as base64 text, since JSON cannot hold raw bytes.
    static QByteArray bodyOf(const QJsonValue &request)
    {
        return QByteArray::fromBase64(request[u"body"_s].toString().toLatin1());
    }

    static QByteArray sessionToken() { return wait(NorvoBackend::instance().auth().accessToken()); }

    // Takes just the path of the stored address and asks the test server for it without an API key
    // or token. The path stays percent-encoded so that names outside ASCII survive.
    static StandIn::HttpResult fetch(const QString &url)
    {
        StandIn::Request r;
        r.path = QUrl(url).path(QUrl::FullyEncoded);
        r.noApiKey = true;
        return StandIn::http(r);
    }

    QTemporaryDir dir;
};

TEST_F(ExamQuestionArchiveUpload, APhotographIsStoredWithTheSessionsTokenAndItsHeaders)
{
    // The line break and the upper-case suffix are deliberate: the header and the returned entry
    // must both carry the cleaned name with .jpg.
    const QString path = file(u"صفحة\r\n1.PNG"_s, encoded(picture(4000, 3000, 0.0), "png"));
    const ExamQuestionArchiveImage image = wait(Service::uploadImage(path));

    const QJsonArray requests = StandIn::mediaRequests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonValue request = requests.at(0);
    EXPECT_EQ(request[u"method"_s].toString(), u"PUT"_s);
    EXPECT_EQ(request[u"path"_s].toString(), u"/media/v1/upload"_s);
    EXPECT_EQ(request[u"status"_s].toInt(), 200);
    EXPECT_EQ(header(request, u"content-type"_s), "image/jpeg");
    EXPECT_EQ(header(request, u"content-length"_s), QByteArray::number(bodyOf(request).size()));
    EXPECT_EQ(header(request, u"x-file-name"_s), u"صفحة1.jpg"_s.toUtf8());
    EXPECT_EQ(header(request, u"x-upload-source"_s), "exam-question-archive");
    EXPECT_EQ(header(request, u"authorization"_s), "Bearer " + sessionToken());

    EXPECT_EQ(image.name, u"صفحة1.jpg"_s);
    // The size is that of the JPEG sent, not of the PNG picked from disk.
    EXPECT_EQ(image.sizeBytes, bodyOf(request).size());
    EXPECT_FALSE(image.key.isEmpty());
    const StandIn::HttpResult served = fetch(image.url);
    ASSERT_EQ(served.status, 200);
    // Fetching the returned address proves that it leads to the same bytes that were uploaded, not
    // merely that an address came back.
    EXPECT_EQ(served.body, bodyOf(request));
    EXPECT_EQ(decoded(served.body).size(), QSize(2400, 1800));
}

struct RefusedFile
{
    const char *name;
    QString fileName;
    QByteArray bytes; // "<missing>": no file at all
    QString message;  // the message, or its beginning when it ends with ": "
};
void PrintTo(const RefusedFile &c, std::ostream *os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second test base.
class ExamQuestionArchiveRefusedFile : public ExamQuestionArchiveUpload,
                                       public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(ExamQuestionArchiveRefusedFile, FailsBeforeAnythingIsSent)
{
    const RefusedFile &c = GetParam();
    // For the missing case the path is built but no file is written there.
    const QString path = c.bytes == "<missing>" ? dir.filePath(c.fileName) : file(c.fileName, c.bytes);
    const QString message = norvoErrorOf(Service::uploadImage(path));
    // Some messages go on with a reason that is not fixed by the test, so just their beginning is
    // compared.
    if (c.message.endsWith(u": "_s))
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    else
        EXPECT_EQ(message, c.message);
    EXPECT_TRUE(StandIn::mediaRequests().isEmpty());
}

// The content decides and not the suffix: text named .jpg is refused as an unsupported format, and
// so is a PNG that ends two bytes after its signature. The huge picture claims 20000 * 20000 = 400
// million pixels against a limit of 32 million, and its message repeats the claimed size.
INSTANTIATE_TEST_SUITE_P(Files, ExamQuestionArchiveRefusedFile, ::testing::Values(
    RefusedFile{"Empty", u"empty.jpg"_s, {}, u"الصورة فارغة"_s},
    RefusedFile{"TextNamedJpg", u"notes.jpg"_s, "الأسئلة في الملف المرفق", u"صيغة الصورة غير مدعومة. اختر JPG أو PNG أو WEBP"_s},
    RefusedFile{"CutOffPng", u"cut.png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10),
                u"صيغة الصورة غير مدعومة. اختر JPG أو PNG أو WEBP"_s},
    RefusedFile{"Missing", u"gone.png"_s, "<missing>", u"تعذر قراءة ملف الصورة: "_s},
    RefusedFile{"OverThePixelCap", u"huge.png"_s, hugePngHead(20000, 20000),
                u"أبعاد الصورة كبيرة جداً (20000×20000). الحد الأعلى 32 ميغابكسل، اختر صورة أصغر"_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct UploadAnswer
{
    const char *name;
    int status;
    QByteArray body;
    QString error; // empty: accepted
    QString url;
    QString key;
};
void PrintTo(const UploadAnswer &c, std::ostream *os) { *os << c.name; }

class ExamQuestionArchiveUploadAnswer : public ExamQuestionArchiveUpload,
                                        public ::testing::WithParamInterface<UploadAnswer> {};

TEST_P(ExamQuestionArchiveUploadAnswer, IsAcceptedOnlyWithOkAndAnAddress)
{
    const UploadAnswer &c = GetParam();
    StandIn::answerNext(u"/media/v1/upload"_s, 1, c.status, c.body);
    // Built by hand to go straight to a single upload, without the preparation and the three
    // attempts of uploadImage.
    const _PreparedExamImage prepared{encoded(picture(60, 40, 0.0), "jpeg", 80), u"image/jpeg"_s, u"p.jpg"_s};
    if (c.error.isEmpty()) {
        const _MediaUploadResult result = wait(Service::_uploadBytes(prepared));
        EXPECT_EQ(result.url, c.url);
        EXPECT_EQ(result.key, c.key);
    } else {
        EXPECT_EQ(norvoErrorOf(Service::_uploadBytes(prepared)), c.error);
    }
    // One request in every case: this level does not retry, not even after a 5xx, and does not
    // follow the redirect.
    EXPECT_EQ(StandIn::mediaRequests().size(), 1);
}

// The status is judged before the body, so a 500 fails even with ok true and an address. With a
// 2xx status, ok has to be a real boolean, as the text "true" is refused, and the address
// non-empty after trimming. For the reason, error comes before message, and null or blank text
// counts as none; a plain-text body is used, trimmed, after a failing status but not after 200.
INSTANTIATE_TEST_SUITE_P(Answers, ExamQuestionArchiveUploadAnswer, ::testing::Values(
    UploadAnswer{"Accepted", 200, R"({"ok":true,"url":"http://m/p.jpg","key":"exam/p.jpg"})", {}, u"http://m/p.jpg"_s, u"exam/p.jpg"_s},
    UploadAnswer{"CreatedWithBlanksAndNoKey", 201, R"( {"ok":true,"url":"  http://m/p.jpg "} )", {}, u"http://m/p.jpg"_s, {}},
    UploadAnswer{"OkWithEmptyUrl", 200, R"({"ok":true,"url":"","key":"k"})", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"OkAsText", 200, R"({"ok":"true","url":"http://m/p.jpg"})", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"RefusedWithError", 200, R"({"ok":false,"error":"الملف كبير","message":"m"})", u"الملف كبير"_s},
    UploadAnswer{"RefusedWithNullErrorAndAMessage", 200, R"({"ok":false,"error":null,"message":"حاول لاحقاً"})", u"حاول لاحقاً"_s},
    UploadAnswer{"RefusedWithBlankError", 200, R"({"ok":false,"error":"  "})", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"NotJson", 200, "<html>proxy</html>", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"JsonArray", 200, R"([{"ok":true,"url":"http://m/p.jpg"}])", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"EmptyBody", 200, "", u"استجابة خدمة الصور غير صالحة"_s},
    UploadAnswer{"ServerErrorWithError", 500, R"({"ok":true,"url":"http://m/p.jpg","error":" boom "})", u"خدمة الصور HTTP 500: boom"_s},
    UploadAnswer{"ServerErrorWithMessage", 500, R"({"error":null,"message":"down"})", u"خدمة الصور HTTP 500: down"_s},
    UploadAnswer{"BadGatewayWithoutBody", 502, "", u"خدمة الصور HTTP 502"_s},
    UploadAnswer{"UnavailableWithPlainBody", 503, " upstream gone \n", u"خدمة الصور HTTP 503: upstream gone"_s},
    UploadAnswer{"RedirectIsNotFollowed", 302, "", u"خدمة الصور HTTP 302"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExamQuestionArchiveUpload, ThreeFailuresSendSmallerReencodingsAndReportTheLast)
{
    StandIn::answerNext(u"/media/v1/upload"_s, 2, 500, R"({"ok":false,"error":"busy"})");
    // The third answer differs from the first two so that the final message shows which failure it
    // reports.
    StandIn::answerNext(u"/media/v1/upload"_s, 1, 507, R"({"ok":false,"error":"full"})");
    // The name says webp while the bytes are PNG; the page is still accepted, and its name becomes
    // exam.jpg.
    const QString path = file(u"exam.webp"_s, encoded(picture(2400, 1800, 0.0), "png"));
    EXPECT_EQ(norvoErrorOf(Service::uploadImage(path)),
              u"فشل رفع الصورة إلى خدمة الصور بعد 3 محاولات. خدمة الصور HTTP 507: full"_s);

    const QJsonArray requests = StandIn::mediaRequests();
    ASSERT_EQ(requests.size(), 3);
    // The first attempt sends the prepared picture, the next two limit the longer side to 1800 and
    // 1400: 1800 * 1400 / 2400 = 1050.
    const QList<QSize> sizes{{2400, 1800}, {1800, 1350}, {1400, 1050}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QByteArray body = bodyOf(requests.at(i));
        EXPECT_EQ(decoded(body).size(), sizes.at(i));
        // Each re-encoding has its own length, so the header must be set anew per attempt and not
        // kept from the first.
        EXPECT_EQ(header(requests.at(i), u"content-length"_s), QByteArray::number(body.size()));
        EXPECT_EQ(header(requests.at(i), u"x-file-name"_s), "exam.jpg");
        EXPECT_EQ(header(requests.at(i), u"x-upload-source"_s), "exam-question-archive");
        EXPECT_EQ(header(requests.at(i), u"authorization"_s), "Bearer " + sessionToken());
    }
}

TEST_F(ExamQuestionArchiveUpload, AfterTwoTimeOutsTheThirdReencodingIsStoredWithTheFirstSize)
{
    // A time limit that an answer on loopback always meets, and answers far past it.
    Service::setUploadTimingForTests(2500, 1, 1);
    // Two answers are held back for far longer than the limit, so the first two attempts have to
    // end by timing out. Their requests are recorded all the same, which is why three are counted
    // below.
    StandIn::delayNext(u"/media/v1/upload"_s, 2, 60000);
    const QString path = file(u"late.png"_s, encoded(picture(3000, 2000, 0.02), "png"));
    const ExamQuestionArchiveImage image = wait(Service::uploadImage(path));

    const QJsonArray requests = StandIn::mediaRequests();
    ASSERT_EQ(requests.size(), 3);
    // The entry keeps the size of the first preparation, although the stored body is the third,
    // smaller one. After a retry sizeBytes can therefore differ from the length of the served
    // file.
    EXPECT_EQ(image.sizeBytes, bodyOf(requests.at(0)).size());
    const StandIn::HttpResult served = fetch(image.url);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bodyOf(requests.at(2)));
    // The 3000 x 2000 picture is first prepared at 2400 x 1600; the third attempt then gives 1600
    // * 1400 / 2400 = 933.
    EXPECT_EQ(decoded(served.body).size(), QSize(1400, 933));
    EXPECT_EQ(image.name, u"late.jpg"_s);
}

TEST_F(ExamQuestionArchiveUpload, AFirstFailureIsMendedByTheSecondAttempt)
{
    StandIn::failNext(u"/media/v1/upload"_s, 1, 503, "PUT");
    const QString path = file(u"one.png"_s, encoded(picture(1000, 800, 0.0), "png"));
    const ExamQuestionArchiveImage image = wait(Service::uploadImage(path));
    const QJsonArray requests = StandIn::mediaRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0)[u"status"_s].toInt(), 503);
    // The address leads to the body of the second request, the one that was accepted.
    EXPECT_EQ(fetch(image.url).body, bodyOf(requests.at(1)));
    EXPECT_EQ(decoded(bodyOf(requests.at(1))).size(), QSize(1000, 800)); // never enlarged
}

// The media service's token check, as plain HTTP: a committee account's session uploads; no
// token, an account of another role and a token that is no session's do not.
class ExamQuestionArchiveMediaToken : public StandInTest {};

TEST_F(ExamQuestionArchiveMediaToken, TakesTheCommitteesSessionAndRefusesEveryOtherCaller)
{
    const QByteArray jpeg = encoded(picture(20, 20, 0.0), "jpeg", 80);
    // Creates a user, gives it a profile with the role, and signs it in for a token. An empty role
    // leaves the profile out, which yields a valid session whose account has no role at all.
    const auto session = [](const QString &name, const QString &role) {
        const QString email = name + u"@dovrane.school"_s;
        const QString uid = StandIn::createUser(email, u"pass-media"_s).value(u"id"_s).toString();
        if (!role.isEmpty())
            StandIn::seedDocument(u"users"_s, uid, {{u"uid"_s, uid}, {u"role"_s, role}, {u"email"_s, email},
                                                    {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        const QByteArray token = StandIn::signIn(email, u"pass-media"_s).value(u"access_token"_s).toString().toLatin1();
        // An empty token would make the later requests fail for the wrong reason, so it is
        // reported here under the user's name.
        EXPECT_FALSE(token.isEmpty()) << name.toStdString();
        return token;
    };
    const QByteArray committee = session(u"media.committee"_s, u"examCommittee"_s);
    const auto upload = [&](const QByteArray &authorization) {
        StandIn::Request r;
        r.method = "PUT";
        r.path = u"/media/v1/upload"_s;
        r.body = jpeg;
        r.noApiKey = true;
        r.headers = {{"content-type", "image/jpeg"}, {"x-upload-source", "exam-question-archive"}};
        // With no authorization the header is left out altogether, so that case tests a missing
        // header and not an empty one.
        if (!authorization.isEmpty())
            r.headers.append({"authorization", authorization});
        return StandIn::http(r);
    };
    // Shows first that the picture and the other headers are acceptable; the refusals below then
    // come down to the authorization alone.
    EXPECT_EQ(upload("Bearer " + committee).status, 200);
    // 401 is for callers without a valid session: no header, a made-up token, the anonymous key,
    // the right token under another scheme, or one cut short by two characters. 403 is for real
    // sessions whose account has no profile or another role.
    const struct
    {
        QByteArray authorization;
        int status;
    } refused[] = {
        {{}, 401},
        {"Bearer not-a-token", 401},
        {"Bearer " + StandIn::env().anonKey, 401},
        {"Basic " + committee, 401},
        {QByteArray("Bearer ") + committee.left(committee.size() - 2), 401},
        {"Bearer " + session(u"media.none"_s, {}), 403},
        {"Bearer " + session(u"media.manager"_s, u"manager"_s), 403},
        {"Bearer " + session(u"media.student"_s, u"student"_s), 403},
    };
    for (const auto &c : refused) {
        const StandIn::HttpResult r = upload(c.authorization);
        EXPECT_EQ(r.status, c.status) << c.authorization.toStdString();
        // The field has to be present and false; a missing one is undefined, which does not equal
        // false.
        EXPECT_EQ(r.object().value(u"ok"_s), QJsonValue(false));
        EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty());
    }
}

} // namespace ExamQuestionArchiveUploadTests
