// The manager's official letter against the stand-in, signed in as the manager of "s1" (a school
// without a letterhead template of its own): one page whatever the body's length, the date of the
// local day, refused blanks, safe file names and the application's own letterhead.
#include "attendance/manager_official_report_page.h"
#include "fixed_time_zone.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_image.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "tuition/school_pdf_template_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace {

const QString kPassword = u"manager-pass-1"_s;

// A local instant in the fixed zone (three hours ahead of UTC).
void setLocalNow(const QDateTime &local)
{
    // The clock source counts in microseconds, hence the factor of 1000. The lambda captures one
    // fixed value, so time stands still until the next call. The QDateTime is read in the
    // process's local zone: 00:00:30 on 2 May, three hours ahead, becomes 21:00:30 UTC on 1 May.
    const qint64 micros = local.toMSecsSinceEpoch() * 1000;
    NorvoClock::setSource([micros] { return micros; });
}

// Every page's lines as they show, in the form that compares with an input text.
QString pdfText(const QByteArray &pdf)
{
    QStringList lines;
    for (const QString &line : NorvoPdfReader(pdf).textLines())
        lines << NorvoPdfArabic::comparable(line);
    return lines.join(u'\n');
}

bool contains(const QString &text, const QString &part)
{
    // Only the part is converted here, so the text must already be in comparable form, as
    // pdfText() returns it. Passing raw text would compare two different forms.
    return text.contains(NorvoPdfArabic::comparable(part));
}

QString repeated(const QString &sentence, int times)
{
    // The copies are joined by single spaces and hold no line break, so a long body is one
    // paragraph that the letter has to wrap by itself.
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << sentence;
    return parts.join(u' ');
}

// Runs the real page inside a navigator under a stopped clock. Each test opens the page with
// open(), types through fill() and, where it needs the letter, calls takePreview(), which goes
// through the button and hands back what the preview held. The navigator is also published as the
// application's global one, and that pointer, the clock source and the print handler outlive a
// test unless TearDown() clears them.
class OfficialReportTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The school document holds nothing but a name, which is what makes the page fall back on
        // the application's letterhead.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
        seedAccount(u"manager1"_s, kPassword,
                    {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"manager1"_s, kPassword);
        // 00:00:30 of 2 May local; it is still the 1st in UTC.
        setLocalNow(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 30)));
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // A blank bottom page lies under the report, so closing the preview and the report has
        // something to return to.
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    void TearDown() override
    {
        // A test's handler may capture its local variables by reference, so it must not stay
        // installed once the test body has returned.
        NorvoPdfOutput::setPrintHandler(nullptr);
        // The global pointer is cleared before the window is destroyed, otherwise it would point
        // at a deleted navigator for a moment and into the next test.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        NorvoClock::setSource({});
        UiTest::TearDown();
    }

    ManagerOfficialReportPage *open()
    {
        auto *page = new ManagerOfficialReportPage(u"s1"_s);
        window->push(page);
        // Two things must settle before a test acts: the letterhead, which loads asynchronously
        // and which the live preview shows, and the push animation, during which a tap could miss
        // its target.
        EXPECT_TRUE(waitUntil([&] { return page->letterhead().isFinished() && !window->isAnimating(); }));
        return page;
    }

    static void fill(ManagerOfficialReportPage *page, const QString &subject, const QString &body,
                     const QString &manager)
    {
        // The fields are found by object name and used without a null check, so renaming one in
        // the page crashes these tests instead of failing them.
        page->findChild<QLineEdit *>(u"officialReportSubject"_s)->setText(subject);
        page->findChild<QPlainTextEdit *>(u"officialReportBody"_s)->setPlainText(body);
        page->findChild<QLineEdit *>(u"officialReportManager"_s)->setText(manager);
    }

    static QPushButton *pdfButton(ManagerOfficialReportPage *page)
    {
        return page->findChild<QPushButton *>(u"officialReportPdf"_s);
    }

    // The cast gives null while any other page is on top, which lets takePreview() poll it until
    // the preview arrives.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Presses the button, waits for the preview, checks the screen is busy meanwhile, closes it.
    struct Shown { QByteArray bytes; QString fileName; QString title; };
    Shown takePreview(ManagerOfficialReportPage *page)
    {
        tap(pdfButton(page));
        // On a timeout the failure names the bar's text, since a refused or failed build is
        // reported there. The empty Shown lets a caller stop on its empty bytes.
        if (!waitUntil([&] { return preview() && !window->isAnimating(); })) {
            ADD_FAILURE() << "no preview; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        // The page stays busy for as long as the preview is open, not just while the letter is
        // built. That is why these checks come before pop() and the opposite ones after it.
        EXPECT_TRUE(page->isBusy());
        EXPECT_EQ(pdfButton(page)->text(), u"جاري التجهيز..."_s);
        EXPECT_FALSE(pdfButton(page)->isEnabled());
        // The values are copied out before pop(), because preview() no longer finds the page once
        // it has left the top.
        const Shown shown{preview()->bytes(), preview()->fileName(), preview()->title()};
        window->pop();
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && !page->isBusy(); }));
        EXPECT_EQ(pdfButton(page)->text(), u"معاينة / طباعة / تحميل PDF"_s);
        EXPECT_TRUE(pdfButton(page)->isEnabled());
        return shown;
    }

    // As a member, the zone is in force before SetUp() builds its first local time, and being
    // declared before the window it is destroyed after it.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(OfficialReportTest, ShortAndVeryLongBodiesEachPrintOnOnePage)
{
    const QString sentence = u"نحيطكم علما بأن الطالب المذكور قد تغيب عن الدوام الرسمي دون عذر مقبول"_s;
    struct Case { const char *name; QString body; bool endPrinted; };
    // The marker words for start and end do not occur in the repeated sentence, so finding one
    // proves that that end of the body was printed. A copy with its space is about 70 characters,
    // which makes the long body some 6,300 characters and the endless one some 105,000.
    const Case cases[] = {
        {"short", u"بداية الرسالة القصيرة\nنهاية"_s, true},
        // Several pages at the body's own size: set smaller, nothing left off.
        {"long", u"بداية "_s + repeated(sentence, 90) + u" نهاية"_s, true},
        // More than fits at the smallest size: still one page, its start printed.
        {"endless", u"بداية "_s + repeated(sentence, 1500) + u" نهاية"_s, false},
    };
    ManagerOfficialReportPage *page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The blanks around subject and manager are deliberate: the file name expected below has
        // no extra underscore where they stood.
        fill(page, u"  فصل طالب "_s, c.body, u" أحمد علي "_s);
        const Shown shown = takePreview(page);
        ASSERT_FALSE(shown.bytes.isEmpty());
        const NorvoPdfReader reader(shown.bytes);
        EXPECT_EQ(reader.pageCount(), 1);
        // 595.28 by 841.89 points is A4 upright, 210 by 297 mm at 72 points to the inch.
        EXPECT_NEAR(reader.pageSize(0).width(), 595.28, 0.5);
        EXPECT_NEAR(reader.pageSize(0).height(), 841.89, 0.5);
        const QString text = pdfText(shown.bytes);
        for (const QString &line : {u"م/ فصل طالب"_s, u"التاريخ: 2024/05/02"_s, u"المدير"_s, u"أحمد علي"_s,
                                    u"بداية"_s})
            EXPECT_TRUE(contains(text, line)) << line.toStdString() << "\n" << text.left(2000).toStdString();
        // This works both ways: the end must be there when the body fits and must be missing when
        // it was cut, so a change that lets the endless body through also fails.
        EXPECT_EQ(contains(text, u"نهاية"_s), c.endPrinted);
        EXPECT_EQ(shown.fileName, u"تقرير_فصل_طالب_2024-05-02.pdf"_s);
        EXPECT_EQ(shown.title, u"التقرير الرسمي"_s);
        // The image is kept for looking at and nothing is asserted on it. The name is wrapped in
        // std::string because comparing two char pointers would compare addresses.
        if (c.endPrinted && std::string(c.name) == "long") {
            const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
            QDir().mkpath(dir);
            reader.renderPage(0, 96).save(dir + u"/official_letter_long.png"_s);
        }
    }
}

TEST_F(OfficialReportTest, TheDateIsTheLocalDayAtEveryRedrawAndBuild)
{
    // This replaces the instant set by SetUp(), and must come before open() because the preview
    // draws its date while the page is being built.
    setLocalNow(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 50)));
    ManagerOfficialReportPage *page = open();
    const auto shownDate = [&] { return NorvoPdfArabic::comparable(shownText(page, u"officialReportPreviewDate"_s)); };
    EXPECT_EQ(shownDate(), u"التاريخ: 2024/05/01"_s);

    // Past midnight: the next keystroke shows the new day, and the letter carries it.
    setLocalNow(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10)));
    // Filling the fields stands for the keystroke. Only twenty seconds have passed since the first
    // instant, and in UTC it is still 21:00:10 on 1 May, so a date taken from UTC would show the
    // old day.
    fill(page, u"إشعار"_s, u"نص"_s, u"المدير العام"_s);
    EXPECT_EQ(shownDate(), u"التاريخ: 2024/05/02"_s);
    const Shown shown = takePreview(page);
    EXPECT_TRUE(contains(pdfText(shown.bytes), u"التاريخ: 2024/05/02"_s)) << pdfText(shown.bytes).toStdString();
    EXPECT_EQ(shown.fileName, u"تقرير_إشعار_2024-05-02.pdf"_s);
}

TEST_F(OfficialReportTest, TheLivePreviewFollowsTheFieldsAndStandsInForBlanks)
{
    ManagerOfficialReportPage *page = open();
    // Nothing has been typed yet, so each part shows its placeholder, the subject still behind its
    // fixed prefix.
    EXPECT_EQ(shownText(page, u"officialReportPreviewSubject"_s), u"م/ الموضوع"_s);
    EXPECT_TRUE(shownText(page, u"officialReportPreviewBody"_s).contains(u"نص الرسالة يظهر هنا"_s));
    EXPECT_EQ(shownText(page, u"officialReportPreviewManager"_s), u"اسم المدير"_s);

    // The body label holds rich text, so the typed angle brackets must be escaped and the line
    // break turned into a br tag. Unescaped, the word would turn bold and its tags vanish.
    fill(page, u"فصل طالب"_s, u"سطر <b>أول</b>\nسطر ثان"_s, u"أحمد"_s);
    EXPECT_EQ(shownText(page, u"officialReportPreviewSubject"_s), u"م/ فصل طالب"_s);
    // Typed markup stays text.
    EXPECT_TRUE(shownText(page, u"officialReportPreviewBody"_s).contains(u"&lt;b&gt;أول&lt;/b&gt;<br>سطر ثان"_s));
    EXPECT_EQ(shownText(page, u"officialReportPreviewManager"_s), u"أحمد"_s);
    QWidget *card = page->findChild<QWidget *>(u"officialReportPreview"_s);
    saveScreenshot(card, u"official_letter_preview"_s);

    // A body far longer than the card keeps the card in the page's proportions.
    fill(page, u"فصل طالب"_s, repeated(u"سطر طويل من نص الرسالة"_s, 3000), u"أحمد"_s);
    EXPECT_TRUE(waitUntil([&] { return card->height() > 0 && card->width() > 0; }));
    // Pending layout events are run first, so that the sizes measured are those after the long
    // text was set.
    QCoreApplication::processEvents();
    // 1.414 is the height of A4 over its width, 297 / 210. A card 500 wide may be between 697 and
    // 717 high.
    EXPECT_NEAR(double(card->height()) / card->width(), 1.414, 0.02) << card->width() << "x" << card->height();
}

TEST_F(OfficialReportTest, ABlankFieldShowsTheBarAndBuildsNothing)
{
    struct Case { QString subject, body, manager; };
    // Blank covers spaces, tabs and line breaks as well as an empty string, and one blank field
    // out of three is enough to refuse.
    const Case cases[] = {
        {u""_s, u"نص"_s, u"أحمد"_s},
        {u"   "_s, u"نص"_s, u"أحمد"_s},
        {u"فصل"_s, u" \n\t "_s, u"أحمد"_s},
        {u"فصل"_s, u"نص"_s, u"  "_s},
        {u""_s, u""_s, u""_s},
    };
    ManagerOfficialReportPage *page = open();
    QWidget *screen = window->top();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subject.toStdString() + "|" + c.body.toStdString() + "|" + c.manager.toStdString());
        fill(page, c.subject, c.body, c.manager);
        EXPECT_FALSE(page->_validate());
        tap(pdfButton(page));
        EXPECT_TRUE(waitUntil([&] {
            return NorvoSnackBar::currentText(window.get()) == u"أكمل الموضوع ونص الرسالة واسم المدير"_s;
        })) << NorvoSnackBar::currentText(window.get()).toStdString();
        EXPECT_EQ(window->top(), screen);
        EXPECT_FALSE(page->isBusy());
        // The refusal leaves the input as typed, even a body of nothing but white space.
        EXPECT_EQ(page->findChild<QPlainTextEdit *>(u"officialReportBody"_s)->toPlainText(), c.body);
        // Every case expects the same message, so a bar left over from one case would satisfy the
        // next case's wait at once.
        if (NorvoSnackBar *bar = NorvoSnackBar::current(window.get()))
            bar->hide();
    }
}

TEST_F(OfficialReportTest, SubjectsGiveSafeFileNames)
{
    struct Case { QString subject; QString fileName; };
    // The subject is trimmed, a run of white space becomes one underscore and each forbidden
    // character becomes one of its own. In the second case the colon, the space and the opening
    // quote give three underscores, and the closing quote plus the separator before the date give
    // two. A blank subject gets a fixed word instead.
    const Case cases[] = {
        {u"فصل طالب"_s, u"تقرير_فصل_طالب_2024-05-02.pdf"_s},
        {u" 2024/05: \"إنذار\" "_s, u"تقرير_2024_05___إنذار__2024-05-02.pdf"_s},
        {u"a<b>c|d?e*f\\g"_s, u"تقرير_a_b_c_d_e_f_g_2024-05-02.pdf"_s},
        {u"نقل \t  الطالب\nإلى"_s, u"تقرير_نقل_الطالب_إلى_2024-05-02.pdf"_s},
        {u"   "_s, u"تقرير_رسمي_2024-05-02.pdf"_s},
    };
    ManagerOfficialReportPage *page = open();
    for (const Case &c : cases) {
        page->findChild<QLineEdit *>(u"officialReportSubject"_s)->setText(c.subject);
        const QString name = page->_fileName();
        EXPECT_EQ(name, c.fileName) << c.subject.toStdString();
        for (QChar unsafe : u"<>:\"/\\|?*"_s)
            EXPECT_FALSE(name.contains(unsafe)) << name.toStdString();
    }
}

TEST_F(OfficialReportTest, ASchoolWithoutTemplateGetsTheApplicationsLetterhead)
{
    ManagerOfficialReportPage *page = open();
    // The expected image goes through the same decoder as the page's, so the two can be compared
    // for exact equality.
    const QImage own = NorvoPdf::decodeImage(SchoolPdfTemplateService::defaultBackgroundPng());
    // The live preview shows it, not the failure text.
    EXPECT_EQ(page->letterhead().image(), own);
    EXPECT_EQ(findShown<QLabel>(page, u"officialReportPreviewFailed"_s), nullptr);

    fill(page, u"فصل طالب"_s, u"نص"_s, u"أحمد"_s);
    const Shown shown = takePreview(page);
    // The page is the letterhead stretched over it: its drawn corners and middle match the image.
    const QImage printed = NorvoPdfReader(shown.bytes).renderPage(0, 36);
    // The aspect ratio is ignored because the letterhead is stretched to the page, and keeping it
    // would shift the sampled points.
    const QImage expected = own.scaled(printed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Drawing into a PDF and scaling an image smooth differently, so each channel may differ by up
    // to 39 out of 255.
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
    };
    // The points lie a few pixels inside the edge, where smoothing against the border matters
    // less. Width minus 5 mirrors 4: with columns 0 to 297, column 293 is also four from the edge.
    for (const QPoint &at : {QPoint(4, 4), QPoint(printed.width() - 5, 4), QPoint(printed.width() / 2, 20),
                             QPoint(4, printed.height() - 5), QPoint(printed.width() / 2, printed.height() - 8)})
        EXPECT_TRUE(near(printed.pixelColor(at), expected.pixelColor(at)))
            << at.x() << "," << at.y() << " " << printed.pixelColor(at).name().toStdString() << " vs "
            << expected.pixelColor(at).name().toStdString();
}

TEST_F(OfficialReportTest, AFailedPreviewShowsItsBarAndFreesTheButton)
{
    ManagerOfficialReportPage *page = open();
    NorvoAppNavigator::key() = nullptr; // without a navigator the bytes go to the printer
    int printed = 0;
    // The co_return after the throw is never reached, but it is what makes the lambda a coroutine.
    // The exception is then stored in the task and surfaces where it is awaited, rather than
    // leaving the call itself.
    NorvoPdfOutput::setPrintHandler([&printed](QByteArray, QString) -> QCoro::Task<bool> {
        ++printed;
        throw NorvoError(u"الطابعة غير متاحة"_s);
        co_return false;
    });
    fill(page, u"فصل طالب"_s, u"نص"_s, u"أحمد"_s);
    tap(pdfButton(page));
    EXPECT_TRUE(waitUntil([&] {
        // The bar is looked up from the page here, as the global navigator has been taken away.
        return NorvoSnackBar::currentText(page) == u"تعذر فتح التقرير: الطابعة غير متاحة"_s;
    })) << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    // One tap makes one attempt: the failure is reported and not retried.
    EXPECT_EQ(printed, 1);
    EXPECT_TRUE(pdfButton(page)->isEnabled());
    EXPECT_EQ(pdfButton(page)->text(), u"معاينة / طباعة / تحميل PDF"_s);
}

TEST_F(OfficialReportTest, AnUnreadableLetterheadFailsTheBuild)
{
    // The static builder is called directly, without a page. Missing bytes and undecodable bytes
    // must both throw, so that no letter goes out on a bare page.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not an image")})
        EXPECT_THROW(ManagerOfficialReportPage::letterPdf(bytes, u"م"_s, u"2024/05/02"_s, u"نص"_s, u"أحمد"_s),
                     NorvoPdfError);
}

} // namespace
