#include "ui_fixture.h"

#include "system_admin/system_admin_home_page.h"
#include "pdf/pdf_reader.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "tuition/pdf_template_management_page.h"
#include "tuition/school_pdf_template_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widget_input.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

// The collection of the pieces, which tests seed, list and delete directly, behind the service's
// back.
const QString kTemplatePieces = u"pdf_template_chunks"_s;

// Bytes that differ from piece to piece, so that a piece out of place or cut short shows.
QByteArray templatePatternBytes(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 31 alone repeats after 256 bytes, and a full piece of 665600 bytes is exactly 2600 such
    // rounds, so all pieces would look alike. The i / 997 term breaks that: with seed 3, byte 0 is
    // 21, while byte 665600, the first of the second piece, is 21 + 667, cut to 8 bits, which is
    // 176.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 997) & 0xFF);
    return bytes;
}

// An A4 PDF whose first page is filled with `first` and every later page with grey; a square of
// noise of the given side (pixels) makes the file as large as needed, since noise does not compress.
QByteArray templateTestPdf(QColor first, int pages, int noiseSide)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so the 60 by 60 square below is a small
    // patch in the page's top left corner.
    writer.setResolution(72);
    QImage noise(noiseSide, noiseSide, QImage::Format_RGB32);
    // A fixed seed gives the same noise, and so the same picture data, on every run.
    QRandomGenerator random(42);
    for (int y = 0; y < noiseSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noiseSide; ++x)
            line[x] = 0xFF000000 | random.bounded(0x1000000);
    }
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The painter already starts on the first page, so only later ones need newPage.
        if (page > 0)
            writer.newPage();
        const QRect whole(0, 0, writer.width(), writer.height());
        painter.fillRect(whole, page == 0 ? first : QColor(0x80, 0x80, 0x80));
        // The noise stays in the corner, which leaves the middle of the page in the plain colour
        // the tests sample. With a side of 0 the image is null and nothing is drawn.
        if (page == 0 && noiseSide > 0)
            painter.drawImage(QRect(0, 0, 60, 60), noise);
    }
    // Ending the painter finishes the document and writes its closing part into the buffer; bytes
    // taken before this would not be a complete PDF.
    painter.end();
    return bytes;
}

// Signs in a super administrator and offers helpers of three sorts: those that press the page's
// buttons, those that read or change the store directly, and those that wait for the service's
// answers.
class PdfTemplatesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The uid is kept because the upload test compares it with the record's uploadedBy.
        adminUid = seedAccount(u"templates_admin"_s, u"secret-pass-1"_s, {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
        signInAs(u"templates_admin"_s, u"secret-pass-1"_s);
    }

    // The picker is static and would carry one test's file into the next, so it is cleared. The
    // window with its page is destroyed before the base fixture takes down what the page works
    // with.
    void TearDown() override
    {
        PdfTemplateManagementPage::setFilePicker(nullptr);
        window.reset();
        UiTest::TearDown();
    }

    // Opens the template page in a fresh navigator. Schools are normally seeded before this call,
    // and showsSchool is then used to wait until the page has loaded them.
    PdfTemplateManagementPage *openPage()
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        // An empty page goes underneath, so the template page lies on top of another one, as it
        // does when opened from the administrator's home.
        window->push(new QWidget);
        auto *page = new PdfTemplateManagementPage;
        window->push(page);
        window->show();
        return page;
    }

    // Waits until the cards show the school.
    static bool showsSchool(QWidget *page, const QString &schoolId)
    {
        // The picker is looked up anew in each round, since it may be missing or hidden until the
        // schools arrive. Its current data is the school's id, not the name shown.
        return waitUntil([&] {
            auto *picker = find<QComboBox>(page, u"pdfTemplatesSchool"_s);
            return picker && picker->isVisible() && picker->currentData().toString() == schoolId;
        });
    }

    // Runs the action and returns the text of the message bar it brings up. If none appears within
    // 60 seconds, a failure is recorded and the text is empty.
    static QString nextMessage(QWidget *page, const std::function<void()> &action)
    {
        // A bar left from an earlier step is hidden before the action, otherwise its text would be
        // taken for this action's answer.
        if (NorvoSnackBar *bar = NorvoSnackBar::current(page))
            bar->hide();
        action();
        QString text;
        EXPECT_TRUE(waitUntil([&] { return !(text = NorvoSnackBar::currentText(page)).isEmpty(); }, 60000));
        return text;
    }

    // Uploads the file for the kind through the card; the message shown.
    static QString upload(QWidget *page, const QString &kind, const QString &name, const QByteArray &bytes)
    {
        // Name and bytes are captured by value because the picker stays installed after this
        // function has returned, until another replaces it or TearDown clears it.
        PdfTemplateManagementPage::setFilePicker([name, bytes](QWidget *) {
            return std::optional<PdfTemplateManagementPage::PickedFile>({name, bytes, 0});
        });
        return nextMessage(page, [&] { find<QPushButton>(page, u"pdfTemplateUpload_"_s + kind)->click(); });
    }

    // Deletes the kind's template through the card, answering the confirmation; the message shown.
    static QString removeTemplate(QWidget *page, const QString &kind, QString *dialogText = nullptr)
    {
        // The whole exchange runs inside nextMessage's action: press delete, wait for the dialog,
        // read it if asked, confirm. The message awaited is therefore the one that follows the
        // confirmation.
        return nextMessage(page, [&] {
            find<QPushButton>(page, u"pdfTemplateDelete_"_s + kind)->click();
            QDialog *dialog = nullptr;
            // ASSERT leaves only this lambda. If the dialog never opens, nextMessage still waits
            // for a message and then records its own failure.
            ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"pdfTemplateDeleteDialog"_s)) != nullptr; }));
            // The labels are read before confirming, while the dialog is certain to exist.
            if (dialogText) {
                QStringList texts;
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    texts << label->text();
                *dialogText = texts.join(u'\n');
            }
            find<QPushButton>(dialog, u"pdfTemplateDeleteConfirm"_s)->click();
        });
    }

    // Every stored piece by id, read past the client under test.
    static QMap<QString, QVariantMap> storedPieces()
    {
        // Reads with the service key and not the signed-in user's session. The result is a QMap,
        // so its keys come sorted by id, which for one version is also the order of the pieces.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s + kTemplatePieces;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.left(400).toStdString();
        QMap<QString, QVariantMap> pieces;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            pieces.insert(row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap());
        return pieces;
    }

    // Removes one document directly in the store, without the client taking part. The path is
    // percent-encoded whole, slash included, so schools/b is sent as schools%2Fb.
    static void removeStored(const QString &collection, const QString &id)
    {
        StandIn::Request r;
        r.method = "DELETE";
        r.path = u"/rest/v1/norvo_documents?path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(collection + u'/' + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_LT(result.status, 300) << result.body.toStdString();
    }

    // The record under pdfTemplates for an entry such as receiptTemplate. A missing school field
    // or entry gives an empty map and not an error, so a caller sees it as missing values.
    static QVariantMap templateRecord(const QString &schoolId, const QString &entry)
    {
        return stored(u"schools"_s, schoolId).value(u"pdfTemplates"_s).toMap().value(entry).toMap();
    }

    // Turns the stored list of numbers from 0 to 255 back into bytes; the counterpart of
    // jsonBytes.
    static QByteArray pieceBytes(const QVariantMap &piece)
    {
        QByteArray bytes;
        for (const QVariant &n : piece.value(u"bytes"_s).toList())
            bytes.append(char(n.toInt()));
        return bytes;
    }

    // Writes bytes in the form a piece stores them, a list of numbers. Plain char may be signed,
    // so without the step through quint8 the byte 0xFF would be written as -1 and not 255.
    static QJsonArray jsonBytes(const QByteArray &bytes)
    {
        QJsonArray list;
        for (char c : bytes)
            list.append(int(quint8(c)));
        return list;
    }

    // An empty optional means the school has no usable template. Tests that expect an error pass
    // the task to norvoErrorOf and do not use this helper.
    static std::optional<QByteArray> loadPdf(const QString &schoolId, const QString &kind)
    {
        return TaskWait::wait(SchoolPdfTemplateService::loadPdf(schoolId, kind));
    }

    // The background as PNG data. The tests compare it with defaultBackgroundPng to tell a
    // rendered template from the stand-by picture.
    static QByteArray background(const QString &schoolId, const QString &kind)
    {
        return TaskWait::wait(SchoolPdfTemplateService::loadBackgroundPng(schoolId, kind));
    }

    QString adminUid;
    // Owns the navigator under test. openPage replaces it, so a page pointer must not be used
    // after a second call or after TearDown.
    std::unique_ptr<NorvoNavigator> window;
};

struct SizeCase
{
    const char *name;
    qsizetype size;
    QList<qsizetype> pieces; // sizes; empty with accepted false: refused
    bool accepted;
};

// GoogleTest finds this by its name and prints the case's name in failures; without it the struct
// would be shown as raw bytes.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class TemplateUploadSizes : public PdfTemplatesTest, public ::testing::WithParamInterface<SizeCase> {};

// Uploads patterned bytes of the given size and checks message, record, pieces and read-back
// together. The bytes are not a real PDF, which shows that an upload is judged here by size and
// not by content.
TEST_P(TemplateUploadSizes, SplitIntoPiecesOrRefused)
{
    const SizeCase &c = GetParam();
    // The city has nothing to do with templates. It is checked after the upload to show that
    // writing the record leaves the school's other fields in place.
    StandIn::seedDocument(u"schools"_s, u"sz"_s, {{"name", "مدرسة الحجم"}, {"city", "البصرة"}});
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"sz"_s));
    const QByteArray bytes = templatePatternBytes(c.size, 3);

    const QString message = upload(page, u"receipt"_s, u"receipt.pdf"_s, bytes);
    const QMap<QString, QVariantMap> pieces = storedPieces();
    // A refused file must leave no trace: neither pieces nor even an empty pdfTemplates field on
    // the school.
    if (!c.accepted) {
        EXPECT_EQ(message, u"حجم القالب يجب ألا يتجاوز 5MB في النسخة المجانية"_s);
        EXPECT_TRUE(pieces.isEmpty());
        EXPECT_FALSE(stored(u"schools"_s, u"sz"_s).contains(u"pdfTemplates"_s));
        return;
    }
    EXPECT_EQ(message, u"تم رفع قالب وصولات A4 بنجاح"_s);
    const QVariantMap record = templateRecord(u"sz"_s, u"receiptTemplate"_s);
    // The version is part of the pieces' ids, so its text form is taken from the record and used
    // to look them up.
    const QString version = NorvoDocumentValues::textForm(record.value(u"version"_s));
    EXPECT_EQ(record.value(u"fileName"_s), QVariant(u"receipt.pdf"_s));
    EXPECT_EQ(record.value(u"storage"_s), QVariant(u"firestoreChunks"_s));
    EXPECT_EQ(record.value(u"templateType"_s), QVariant(u"receipt"_s));
    EXPECT_EQ(record.value(u"chunkCount"_s).toLongLong(), c.pieces.size());
    EXPECT_EQ(record.value(u"sizeBytes"_s).toLongLong(), c.size);
    EXPECT_EQ(record.value(u"uploadedBy"_s), QVariant(adminUid));
    EXPECT_TRUE(Timestamp::parse(record.value(u"uploadedAt"_s).toString()).has_value());
    EXPECT_TRUE(NorvoDocumentValues::isInteger(record.value(u"version"_s)));
    EXPECT_EQ(stored(u"schools"_s, u"sz"_s).value(u"city"_s), QVariant(u"البصرة"_s));

    // ASSERT, because the loop below relies on the counts matching. Equal counts plus every
    // expected id being present also mean that no stray piece was stored.
    ASSERT_EQ(pieces.size(), c.pieces.size());
    QByteArray joined;
    for (int i = 0; i < c.pieces.size(); ++i) {
        // The index is padded to three digits, so piece 1 ends in _001 and sorting by id keeps the
        // pieces in order past the ninth.
        const QString id = u"sz_receipt_"_s + version + u'_' + QString::number(i).rightJustified(3, u'0');
        ASSERT_TRUE(pieces.contains(id)) << id.toStdString();
        const QVariantMap piece = pieces.value(id);
        EXPECT_EQ(piece.value(u"schoolId"_s), QVariant(u"sz"_s));
        EXPECT_EQ(piece.value(u"templateType"_s), QVariant(u"receipt"_s));
        EXPECT_EQ(NorvoDocumentValues::textForm(piece.value(u"version"_s)), version);
        EXPECT_EQ(piece.value(u"index"_s).toInt(), i);
        EXPECT_EQ(piece.value(u"chunkCount"_s).toInt(), c.pieces.size());
        EXPECT_TRUE(Timestamp::parse(piece.value(u"createdAt"_s).toString()).has_value());
        const QByteArray part = pieceBytes(piece);
        EXPECT_EQ(part.size(), c.pieces.at(i)) << "piece " << i;
        // Joining in index order and comparing with the upload catches pieces that have the right
        // sizes but were swapped.
        joined += part;
    }
    EXPECT_EQ(joined, bytes);
    // Read back whole through the service; an empty upload is no template at all.
    const std::optional<QByteArray> loaded = loadPdf(u"sz"_s, u"receipt"_s);
    if (c.size == 0) {
        EXPECT_FALSE(loaded.has_value());
        EXPECT_EQ(background(u"sz"_s, u"receipt"_s), SchoolPdfTemplateService::defaultBackgroundPng());
    } else {
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, bytes);
    }
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_receipt"_s), u"الملف: receipt.pdf"_s);
}

// A full piece holds 665600 bytes. The limit of 5242880 is 5 * 1024 * 1024, which makes seven full
// pieces, 4659200 bytes, and a last one of 583680. One byte more is refused, while 0 bytes are
// accepted and give a record without pieces.
INSTANTIATE_TEST_SUITE_P(Sizes, TemplateUploadSizes, ::testing::Values(
    SizeCase{"empty", 0, {}, true},
    SizeCase{"onePieceAndOneByte", 665601, {665600, 1}, true},
    SizeCase{"exactlyTheLimit", 5242880, {665600, 665600, 665600, 665600, 665600, 665600, 665600, 583680}, true},
    SizeCase{"oneByteOverTheLimit", 5242881, {}, false}),
    [](const ::testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST_F(PdfTemplatesTest, TheFirstPageOfAnUploadedTemplateBecomesTheBackground)
{
    StandIn::seedDocument(u"schools"_s, u"bg"_s, {{"name", "مدرسة الخلفية"}});
    const QByteArray pdf = templateTestPdf(QColor(0x22, 0x66, 0xAA), 2, 900); // over one piece
    // Makes sure the file really spans more than one piece, so the background below also depends
    // on the pieces being joined correctly.
    ASSERT_GT(pdf.size(), SchoolPdfTemplateService::pieceBytes);
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"bg"_s));
    ASSERT_EQ(upload(page, u"report"_s, u"letter.pdf"_s, pdf), u"تم رفع قالب التقارير بنجاح"_s);

    // The second page is grey, so finding the first page's colour in the picture shows which page
    // was rendered.
    const QImage png = QImage::fromData(background(u"bg"_s, u"report"_s), "PNG");
    ASSERT_FALSE(png.isNull());
    const NorvoPdfReader reader(pdf);
    const QSizeF points = reader.pageSize(0);
    // A point is 1/72 inch, so at 144 dots per inch each point becomes 2 pixels. An A4 page of
    // about 595 by 842 points gives roughly 1190 by 1684, and the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(png.width(), points.width() * 2, 2);  // 144 dots per inch
    EXPECT_NEAR(png.height(), points.height() * 2, 2);
    // The middle is far from the noise in the corner, so it shows the plain fill.
    const QColor middle = png.pixelColor(png.width() / 2, png.height() / 2);
    EXPECT_NEAR(middle.red(), 0x22, 3);
    EXPECT_NEAR(middle.green(), 0x66, 3);
    EXPECT_NEAR(middle.blue(), 0xAA, 3);
    // The other kinds of the school have no template.
    EXPECT_EQ(background(u"bg"_s, u"receipt"_s), SchoolPdfTemplateService::defaultBackgroundPng());
}

TEST_F(PdfTemplatesTest, ASecondLoadOfTheSameVersionReadsNoPieces)
{
    StandIn::seedDocument(u"schools"_s, u"cache"_s, {{"name", "مدرسة الذاكرة"}});
    const QByteArray pdf = templateTestPdf(QColor(0x11, 0x88, 0x44), 1, 900);
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"cache"_s));
    ASSERT_EQ(upload(page, u"report"_s, u"a.pdf"_s, pdf), u"تم رفع قالب التقارير بنجاح"_s);
    // This first load is what fills the cache, and the rest of the test depends on it.
    ASSERT_EQ(loadPdf(u"cache"_s, u"report"_s), std::optional<QByteArray>(pdf));

    const QMap<QString, QVariantMap> pieces = storedPieces();
    // Guards the test itself: without stored pieces, deleting them would prove nothing.
    ASSERT_GE(pieces.size(), 2);
    for (const QString &id : pieces.keys())
        removeStored(kTemplatePieces, id);
    // The pieces are gone from the store but the school's record still names the same version, so
    // only remembered bytes can answer. The background is drawn from them as well.
    EXPECT_EQ(loadPdf(u"cache"_s, u"report"_s), std::optional<QByteArray>(pdf));
    const QImage png = QImage::fromData(background(u"cache"_s, u"report"_s), "PNG");
    EXPECT_EQ(png.pixelColor(png.width() / 2, png.height() / 2).green(), 0x88);

    // A new version is read from its own pieces.
    const QByteArray next = templatePatternBytes(1000, 9);
    ASSERT_EQ(upload(page, u"report"_s, u"b.pdf"_s, next), u"تم رفع قالب التقارير بنجاح"_s);
    // The earlier bytes are still remembered at this point, so getting the new ones shows that the
    // cache goes by version and not by school and kind alone.
    EXPECT_EQ(loadPdf(u"cache"_s, u"report"_s), std::optional<QByteArray>(next));
}

TEST_F(PdfTemplatesTest, ReplacingATemplateSwitchesTheRecordAndRemovesTheOldPieces)
{
    // The report entry has no pieces behind it and is never loaded. It is there only to show that
    // replacing the receipt leaves its neighbour and the phone number alone.
    StandIn::seedDocument(u"schools"_s, u"rep"_s,
                          {{"name", "مدرسة الاستبدال"},
                           {"phone", "0780"},
                           {"pdfTemplates", QJsonObject{{"reportTemplate", QJsonObject{{"fileName", "report.pdf"},
                                                                                    {"version", 5},
                                                                                    {"chunkCount", 1}}}}}});
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"rep"_s));
    // 700000 bytes make two pieces, 665600 and 34400, while the replacement of 300 bytes makes
    // one. Leftovers would therefore show even if the new piece had overwritten an old one.
    const QByteArray first = templatePatternBytes(700000, 1);
    ASSERT_EQ(upload(page, u"receipt"_s, u"first.pdf"_s, first), u"تم رفع قالب وصولات A4 بنجاح"_s);
    const QString firstVersion = NorvoDocumentValues::textForm(templateRecord(u"rep"_s, u"receiptTemplate"_s).value(u"version"_s));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"pdfTemplateFile_receipt"_s) == u"الملف: first.pdf"_s; }));

    const QByteArray second = templatePatternBytes(300, 2);
    ASSERT_EQ(upload(page, u"receipt"_s, u"second.pdf"_s, second), u"تم رفع قالب وصولات A4 بنجاح"_s);
    const QVariantMap record = templateRecord(u"rep"_s, u"receiptTemplate"_s);
    const QString secondVersion = NorvoDocumentValues::textForm(record.value(u"version"_s));
    EXPECT_NE(secondVersion, firstVersion);
    EXPECT_EQ(record.value(u"fileName"_s), QVariant(u"second.pdf"_s));
    // Comparing the full list of ids, and not just looking for the new one, proves that both
    // pieces of the first version were removed.
    EXPECT_EQ(storedPieces().keys(), QStringList{u"rep_receipt_"_s + secondVersion + u"_000"_s});
    EXPECT_EQ(loadPdf(u"rep"_s, u"receipt"_s), std::optional<QByteArray>(second));
    // The other entry and the school's other fields stay.
    const QVariantMap school = stored(u"schools"_s, u"rep"_s);
    EXPECT_EQ(school.value(u"phone"_s), QVariant(u"0780"_s));
    EXPECT_EQ(templateRecord(u"rep"_s, u"reportTemplate"_s).value(u"fileName"_s), QVariant(u"report.pdf"_s));
    // The card is waited for, since its text follows the school's record and may change later than
    // the message appears.
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"pdfTemplateFile_receipt"_s) == u"الملف: second.pdf"_s; }));
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"الملف: report.pdf"_s);
}

TEST_F(PdfTemplatesTest, AMissingPieceGivesTheIncompleteErrorAndTheDefaultBackground)
{
    StandIn::seedDocument(u"schools"_s, u"miss"_s, {{"name", "مدرسة ناقصة"}});
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"miss"_s));
    const QByteArray pdf = templateTestPdf(Qt::red, 1, 1300); // three pieces or more
    ASSERT_EQ(upload(page, u"report"_s, u"r.pdf"_s, pdf), u"تم رفع قالب التقارير بنجاح"_s);
    const QString version = NorvoDocumentValues::textForm(templateRecord(u"miss"_s, u"reportTemplate"_s).value(u"version"_s));
    // At least three pieces are needed for the one with index 2, removed next, to exist.
    ASSERT_GE(storedPieces().size(), 3);
    removeStored(kTemplatePieces, u"miss_report_"_s + version + u"_002"_s);

    // The same gap is treated differently by the two calls: loadPdf reports an error, while the
    // background falls back to the default so that printing can go on without the letterhead.
    EXPECT_EQ(norvoErrorOf(SchoolPdfTemplateService::loadPdf(u"miss"_s, u"report"_s)), u"قالب PDF المرتبط بالمدرسة غير مكتمل"_s);
    EXPECT_EQ(background(u"miss"_s, u"report"_s), SchoolPdfTemplateService::defaultBackgroundPng());
}

TEST_F(PdfTemplatesTest, DeletingRemovesTheEntryAndThePiecesOfEveryVersion)
{
    // The school starts without any record, so the seeded receipt piece of version 1 below is
    // named by nothing and can only be found through its own fields or id.
    StandIn::seedDocument(u"schools"_s, u"del"_s, {{"name", "مدرسة الحذف"}});
    // What a failed earlier upload left behind, and pieces that are not this kind's or school's.
    StandIn::seedDocument(kTemplatePieces, u"del_receipt_1_000"_s,
                          {{"schoolId", "del"}, {"templateType", "receipt"}, {"version", 1}, {"index", 0},
                           {"chunkCount", 1}, {"bytes", jsonBytes("x")}});
    StandIn::seedDocument(kTemplatePieces, u"del_report_1_000"_s,
                          {{"schoolId", "del"}, {"templateType", "report"}, {"version", 1}, {"index", 0},
                           {"chunkCount", 1}, {"bytes", jsonBytes("y")}});
    StandIn::seedDocument(kTemplatePieces, u"other_receipt_1_000"_s,
                          {{"schoolId", "other"}, {"templateType", "receipt"}, {"version", 1}, {"index", 0},
                           {"chunkCount", 1}, {"bytes", jsonBytes("z")}});
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"del"_s));
    ASSERT_EQ(upload(page, u"report"_s, u"report.pdf"_s, templatePatternBytes(50, 6)), u"تم رفع قالب التقارير بنجاح"_s);
    ASSERT_EQ(upload(page, u"receipt"_s, u"receipt.pdf"_s, templatePatternBytes(700000, 7)), u"تم رفع قالب وصولات A4 بنجاح"_s);
    // Loading before the deletion puts the template in the cache, so the empty answer after it
    // also shows that a deleted template is not served from memory.
    ASSERT_TRUE(loadPdf(u"del"_s, u"receipt"_s).has_value());

    // Cancelling changes nothing.
    find<QPushButton>(page, u"pdfTemplateDelete_receipt"_s)->click();
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"pdfTemplateDeleteDialog"_s)) != nullptr; }));
    find<QPushButton>(dialog, u"pdfTemplateDeleteCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"pdfTemplateDeleteDialog"_s) == nullptr; }));
    // Three pieces were seeded, the small report adds one and the 700000 byte receipt two, which
    // makes 6. The orphaned receipt piece is still among them, so the upload did not clear it.
    EXPECT_EQ(storedPieces().size(), 6);

    QString asked;
    // The 3 in the message are the two pieces just uploaded and the orphan of version 1.
    EXPECT_EQ(removeTemplate(page, u"receipt"_s, &asked), u"تم حذف قالب وصولات A4 بنجاح (3 جزء)"_s);
    EXPECT_TRUE(asked.contains(u"حذف قالب وصولات A4"_s)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(u"سيتم حذف جميع النسخ المرفوعة من قالب وصولات A4 لهذه المدرسة من قاعدة البيانات. هل تريد المتابعة؟"_s));

    const QVariantMap templates = stored(u"schools"_s, u"del"_s).value(u"pdfTemplates"_s).toMap();
    EXPECT_FALSE(templates.contains(u"receiptTemplate"_s));
    EXPECT_TRUE(templates.contains(u"reportTemplate"_s));
    // What remains is the seeded report piece, the uploaded report piece and the other school's
    // piece. The orphaned report piece shows that deleting one kind does not tidy up another.
    const QStringList left = storedPieces().keys();
    EXPECT_EQ(left.size(), 3);
    EXPECT_TRUE(left.contains(u"del_report_1_000"_s));
    EXPECT_TRUE(left.contains(u"other_receipt_1_000"_s));
    EXPECT_FALSE(loadPdf(u"del"_s, u"receipt"_s).has_value());
    EXPECT_EQ(background(u"del"_s, u"receipt"_s), SchoolPdfTemplateService::defaultBackgroundPng());
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"pdfTemplateFile_receipt"_s) == u"لم يُرفع قالب بعد"_s; }));
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"الملف: report.pdf"_s);

    // A kind without a template: nothing to remove.
    EXPECT_EQ(removeTemplate(page, u"receiptA5Landscape"_s), u"تم حذف قالب A5 الأفقي بنجاح (0 جزء)"_s);
}

TEST_F(PdfTemplatesTest, ALegacyTopLevelRecordIsReadButNotShownAndGoesWithItsKind)
{
    const QByteArray pdf = templateTestPdf(QColor(0x99, 0x33, 0x66), 1, 0);
    // The older form keeps the record in one top-level field whose name contains the dot, not in a
    // reportTemplate entry inside a pdfTemplates map. Readers have to look in both places.
    StandIn::seedDocument(u"schools"_s, u"leg"_s,
                          {{"name", "مدرسة قديمة"},
                           {"pdfTemplates.reportTemplate", QJsonObject{{"fileName", "legacy.pdf"}, {"version", 77},
                                                                       {"chunkCount", 1}}}});
    // The piece's id follows from the record: school leg, kind report, version 77, index 000.
    StandIn::seedDocument(kTemplatePieces, u"leg_report_77_000"_s,
                          {{"schoolId", "leg"}, {"templateType", "report"}, {"version", 77}, {"index", 0},
                           {"chunkCount", 1}, {"bytes", jsonBytes(pdf)}});
    EXPECT_EQ(loadPdf(u"leg"_s, u"report"_s), std::optional<QByteArray>(pdf));
    const QImage png = QImage::fromData(background(u"leg"_s, u"report"_s), "PNG");
    EXPECT_EQ(png.pixelColor(png.width() / 2, png.height() / 2).red(), 0x99);

    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"leg"_s));
    // The card looks only at the nested form, so it says that nothing was uploaded although the
    // service can load the template. Its delete button must work all the same, as the next step
    // shows.
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"لم يُرفع قالب بعد"_s);
    EXPECT_EQ(removeTemplate(page, u"report"_s), u"تم حذف قالب التقارير بنجاح (1 جزء)"_s);
    // Removing the pieces alone would leave a record pointing at nothing, so the dotted field
    // itself has to go too.
    EXPECT_FALSE(stored(u"schools"_s, u"leg"_s).contains(u"pdfTemplates.reportTemplate"_s));
    EXPECT_FALSE(loadPdf(u"leg"_s, u"report"_s).has_value());
}

TEST_F(PdfTemplatesTest, RecordsThatNameNoUsableTemplate)
{
    // An empty record means that no pdfTemplates field is seeded at all; notAMap is the exception
    // and gets its value further down.
    struct Case { const char *school; QJsonObject record; };
    const Case cases[] = {
        {"noField", {}},
        {"zeroPieces", {{"version", 1}, {"chunkCount", 0}}},
        {"noVersion", {{"chunkCount", 1}}},
        {"notAMap", {}},
    };
    for (const Case &c : cases) {
        QJsonObject school{{"name", c.school}};
        if (!c.record.isEmpty())
            school.insert("pdfTemplates", QJsonObject{{"reportTemplate", c.record}});
        // Puts a text where the record's map should be, which a QJsonObject in the table cannot
        // express. It must read as no template and not as an error.
        if (QString::fromLatin1(c.school) == u"notAMap"_s)
            school.insert("pdfTemplates", QJsonObject{{"reportTemplate", "text"}});
        StandIn::seedDocument(u"schools"_s, QString::fromLatin1(c.school), school);
        EXPECT_FALSE(loadPdf(QString::fromLatin1(c.school), u"report"_s).has_value()) << c.school;
        EXPECT_EQ(background(QString::fromLatin1(c.school), u"report"_s), SchoolPdfTemplateService::defaultBackgroundPng());
    }
    // A blank id and a school that does not exist count as having no template, while an unknown
    // kind, below, is an error for loadPdf and still the default for the background.
    EXPECT_FALSE(loadPdf(u"  "_s, u"report"_s).has_value());
    EXPECT_FALSE(loadPdf(u"nowhere"_s, u"report"_s).has_value());
    EXPECT_EQ(norvoErrorOf(SchoolPdfTemplateService::loadPdf(u"noField"_s, u"letter"_s)), u"Unsupported PDF template type: letter"_s);
    EXPECT_EQ(background(u"noField"_s, u"letter"_s), SchoolPdfTemplateService::defaultBackgroundPng());

    // A piece count stored as text is an error, unlike a missing or zero count, which means no
    // template. Only the presence of an error is checked, not its wording.
    StandIn::seedDocument(u"schools"_s, u"textCount"_s,
                          {{"pdfTemplates", QJsonObject{{"reportTemplate", QJsonObject{{"version", 1}, {"chunkCount", "2"}}}}}});
    EXPECT_FALSE(norvoErrorOf(SchoolPdfTemplateService::loadPdf(u"textCount"_s, u"report"_s)).isEmpty());

    // A template that is not a readable PDF still gives the default background.
    StandIn::seedDocument(u"schools"_s, u"junk"_s,
                          {{"pdfTemplates", QJsonObject{{"reportTemplate", QJsonObject{{"version", 3}, {"chunkCount", 1}}}}}});
    // Only the bytes are seeded. Loading still succeeds, so the piece is found by its id and its
    // other fields are not required for reading.
    StandIn::seedDocument(kTemplatePieces, u"junk_report_3_000"_s, {{"bytes", jsonBytes("not a pdf")}});
    EXPECT_EQ(loadPdf(u"junk"_s, u"report"_s), std::optional<QByteArray>("not a pdf"));
    EXPECT_EQ(background(u"junk"_s, u"report"_s), SchoolPdfTemplateService::defaultBackgroundPng());
    // The default is compared with so often here that it must itself be a picture that can be
    // decoded, or two empty results would match.
    EXPECT_FALSE(QImage::fromData(SchoolPdfTemplateService::defaultBackgroundPng(), "PNG").isNull());
}

TEST_F(PdfTemplatesTest, TheCardsFollowTheChosenSchoolAndTheFirstWhenItGoes)
{
    // The schools are seeded out of order, so the page has to sort them by name to show a first
    // and b second.
    StandIn::seedDocument(u"schools"_s, u"b"_s,
                          {{"name", "ب"}, {"pdfTemplates", QJsonObject{{"reportTemplate", QJsonObject{{"fileName", "b.pdf"}}}}}});
    StandIn::seedDocument(u"schools"_s, u"a"_s, {{"name", "أ"}});
    StandIn::seedDocument(u"schools"_s, u"c"_s, {{"name", "ج"}});
    auto *page = openPage();
    ASSERT_TRUE(showsSchool(page, u"a"_s)); // the first by name
    auto *picker = find<QComboBox>(page, u"pdfTemplatesSchool"_s);
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(1), u"ب"_s);
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"لم يُرفع قالب بعد"_s);

    // setCurrentIndex changes the box but does not emit activated, which Qt sends only for a
    // user's choice, so the signal is emitted by hand for the page to react.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"الملف: b.pdf"_s);
    // Uploads go to the chosen school; while one runs, nothing else can start.
    const QString message = nextMessage(page, [&] {
        PdfTemplateManagementPage::setFilePicker([](QWidget *) {
            return std::optional<PdfTemplateManagementPage::PickedFile>({u"a5.pdf"_s, templatePatternBytes(20, 8), 0});
        });
        find<QPushButton>(page, u"pdfTemplateUpload_receiptA5Portrait"_s)->click();
        EXPECT_EQ(find<QPushButton>(page, u"pdfTemplateUpload_receiptA5Portrait"_s)->text(), u"جاري الرفع..."_s);
        EXPECT_FALSE(picker->isEnabled());
        // Covers all kinds, the one being uploaded included, so neither a second upload nor a
        // deletion can start meanwhile.
        for (const QString &kind : SchoolPdfTemplateService::kinds()) {
            EXPECT_FALSE(find<QPushButton>(page, u"pdfTemplateUpload_"_s + kind)->isEnabled());
            EXPECT_FALSE(find<QPushButton>(page, u"pdfTemplateDelete_"_s + kind)->isEnabled());
        }
    });
    EXPECT_EQ(message, u"تم رفع قالب A5 العمودي بنجاح"_s);
    EXPECT_TRUE(find<QPushButton>(page, u"pdfTemplateDelete_report"_s)->isEnabled());
    EXPECT_EQ(find<QPushButton>(page, u"pdfTemplateUpload_receiptA5Portrait"_s)->text(), u"اختيار ورفع PDF"_s);
    EXPECT_EQ(templateRecord(u"b"_s, u"receiptA5PortraitTemplate"_s).value(u"fileName"_s), QVariant(u"a5.pdf"_s));

    // The chosen school is deleted in the store while the page is open. The page has to notice by
    // itself and move to the first school that is left.
    removeStored(u"schools"_s, u"b"_s);
    ASSERT_TRUE(showsSchool(page, u"a"_s));
    EXPECT_EQ(shownText(page, u"pdfTemplateFile_report"_s), u"لم يُرفع قالب بعد"_s);
}

TEST_F(PdfTemplatesTest, TheAdministratorsHomeOpensTheScreen)
{
    window = std::make_unique<NorvoNavigator>();
    window->resize(900, 900);
    window->push(new SystemAdminHomePage({{u"role"_s, u"superAdmin"_s}}));
    window->show();
    auto *card = find<QWidget>(window.get(), u"systemAdminCard_pdfTemplates"_s);
    ASSERT_NE(card, nullptr);
    tap(card);
    // Waits for the transition as well as the depth, so that the top page is looked at only once
    // it has settled.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
    EXPECT_EQ(window->top()->objectName(), u"pdfTemplateManagementPage"_s);
    EXPECT_EQ(shownText(window->top(), u"pdfTemplatesTitle"_s), u"قوالب PDF"_s);
}

TEST_F(PdfTemplatesTest, WithoutSchoolsThePageAsksForOne)
{
    auto *page = openPage();
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"pdfTemplatesMessage"_s) == u"أضف مدرسة أولاً"_s; }));
}

// The roles that print read a school's letterhead; other schools' stay closed to them.
TEST_F(PdfTemplatesTest, TheAccountsDepartmentAndTheManagerReadTheirSchoolsTemplates)
{
    // loadPdf hands the stored bytes back without parsing them, so a short text is enough to
    // recognise.
    const QByteArray pdf("%PDF-fake");
    StandIn::seedDocument(u"schools"_s, u"theirs"_s,
                          {{"name", "theirs"}, {"pdfTemplates", QJsonObject{{"receiptTemplate", QJsonObject{{"version", 4}, {"chunkCount", 1}}}}}});
    StandIn::seedDocument(kTemplatePieces, u"theirs_receipt_4_000"_s,
                          {{"schoolId", "theirs"}, {"templateType", "receipt"}, {"version", 4}, {"index", 0},
                           {"chunkCount", 1}, {"bytes", jsonBytes(pdf)}});
    for (const QString &role : {u"investor"_s, u"manager"_s}) {
        // A school of each reader's own, so that no read is answered from the cache.
        const QString mine = role + u"_school"_s;
        StandIn::seedDocument(u"schools"_s, mine,
                              {{"name", mine}, {"pdfTemplates", QJsonObject{{"receiptTemplate", QJsonObject{{"version", 4}, {"chunkCount", 1}}}}}});
        StandIn::seedDocument(kTemplatePieces, mine + u"_receipt_4_000"_s,
                              {{"schoolId", mine}, {"templateType", "receipt"}, {"version", 4}, {"index", 0},
                               {"chunkCount", 1}, {"bytes", jsonBytes(pdf)}});
        // Ends the administrator's session, or in the second round the previous reader's, so that
        // the load below runs with the rights of the role being tested.
        wait(AuthService::signOut());
        // The reader is tied to its own school through both schoolId and schoolIds, and to no
        // other.
        seedAccount(role + u"_reader"_s, u"secret-pass-1"_s,
                    {{"role", role}, {"schoolId", mine}, {"schoolIds", QJsonArray{mine}}});
        signInAs(role + u"_reader"_s, u"secret-pass-1"_s);
        EXPECT_EQ(loadPdf(mine, u"receipt"_s), std::optional<QByteArray>(pdf)) << role.toStdString();
        EXPECT_EQ(background(u"theirs"_s, u"receipt"_s), SchoolPdfTemplateService::defaultBackgroundPng());
    }
}

} // namespace
