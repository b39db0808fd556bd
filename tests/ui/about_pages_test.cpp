/*
 * Opens the about, privacy and terms pages in a navigator and checks what a reader sees, where the
 * links lead and when the logo moves. open() puts the page above a blank one and returns once the
 * transition has ended, so the checks meet a settled page. Label texts and link targets are read
 * through QTextDocument, as rich text holds markup and escapes. Where a value depends on the
 * build, the expectation is taken from AppSettings or the test is skipped. The two legal pages
 * share one set of tests, driven by the table in legalCases().
 */
#include "pages/about_page.h"
#include "pages/privacy_policy_page.h"
#include "pages/terms_page.h"
#include "ui/norvo_navigator.h"
#include "ui_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVariantAnimation>
#include <functional>
#include <memory>

namespace {

// A label's text as the reader sees it (rich text reduced to its characters).
QString plainTextOf(const QLabel *label)
{
    // A missing label gives an empty text, so the comparison fails with a message instead of the
    // test crashing.
    if (!label)
        return {};
    // Only a label set to Qt::RichText is converted. One left on automatic detection returns its
    // text as stored, with any markup in it.
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The first link target in a label's rich text.
QString hrefOf(const QLabel *label)
{
    static const QRegularExpression href(u"href=\"([^\"]+)\""_s);
    const QRegularExpressionMatch m = href.match(label ? label->text() : QString());
    if (!m.hasMatch())
        return {};
    // The captured target is still escaped HTML, and the document turns it back into plain
    // characters: "?a=1&amp;b=2" becomes "?a=1&b=2", the form a click would deliver.
    QTextDocument document;
    document.setHtml(m.captured(1));
    return document.toPlainText();
}

class AboutPagesTest : public UiTest
{
protected:
    void TearDown() override
    {
        // The pages go before the base fixture is taken down. Left to the member's destructor they
        // would outlive UiTest::TearDown().
        navigator.reset();
        UiTest::TearDown();
    }

    // The page above a first page, as when a home or the sign-in screen opens it.
    template <typename Page>
    Page *open(Page *page, QSize size = QSize(480, 900))
    {
        // A second call in the same test replaces the navigator, and with it the pages it holds,
        // so pointers from the first call must not be used afterwards.
        navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(size);
        navigator->push(new QWidget);
        navigator->push(page);
        navigator->show();
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. After a timeout the test therefore goes on with the page as it stands.
        EXPECT_TRUE(waitUntil([&] { return !navigator->isAnimating() && page->isVisible(); }));
        return page;
    }

    std::unique_ptr<NorvoNavigator> navigator;
};

TEST_F(AboutPagesTest, TheAboutPageShowsTheGroupThisBuildsVersionAndTheDeveloperCredit)
{
    AboutPage *page = open(new AboutPage);
    struct Case { QString name; QString text; };
    // The version, developer name and handle follow the build's settings; the other texts are
    // fixed and must be changed here together with the page.
    const Case cases[] = {
        {u"aboutTitle"_s, u"حول البرنامج"_s},
        {u"aboutGroupName"_s, u"مدارس الدوفران الأهلية"_s},
        {u"aboutVersion"_s, u"الإصدار v"_s + AppSettings::appVersion()},
        {u"aboutDeveloperLine"_s, u"تطوير وبرمجة بواسطة ORBENZA"_s},
        {u"aboutDeveloperName"_s, AppSettings::developerName()},
        {u"aboutDeveloperHandle"_s, AppSettings::developerHandle()},
        {u"aboutClosing"_s, u"نحو إدارة مدرسية أكثر ذكاءً وتنظيمًا"_s},
    };
    for (const Case &c : cases) {
        auto *label = find<QLabel>(page, c.name);
        ASSERT_NE(label, nullptr) << c.name.toStdString();
        EXPECT_TRUE(label->isVisible()) << c.name.toStdString();
        EXPECT_EQ(plainTextOf(label), c.text) << c.name.toStdString();
    }
    // The release's version, without its build number.
    EXPECT_FALSE(AppSettings::appVersion().isEmpty());
    // A version such as 1.2.0+7 has to appear as 1.2.0. The comparison above would not notice the
    // suffix, since both of its sides come from appVersion().
    EXPECT_FALSE(plainTextOf(find<QLabel>(page, u"aboutVersion"_s)).contains(u'+'));
    // The handle reads left to right, whatever the page's direction.
    EXPECT_EQ(find<QLabel>(page, u"aboutDeveloperHandle"_s)->layoutDirection(), Qt::LeftToRight);
    auto *entrance = page->findChild<QVariantAnimation *>(u"aboutEntrance"_s);
    ASSERT_NE(entrance, nullptr);
    // The screenshot waits for the entrance to end, otherwise it would catch the page partway
    // through its animation.
    ASSERT_TRUE(waitUntil([&] { return entrance->state() == QAbstractAnimation::Stopped; }));
    saveScreenshot(page->window(), u"about"_s);
}

TEST_F(AboutPagesTest, TheDevelopersHandleOpensTheProfileThroughTheLinkService)
{
    // Without a valid address there is no link to follow, so the test has nothing to check in such
    // a build.
    const QUrl profile = AboutPage::handleUrl(AppSettings::developerHandle());
    if (!profile.isValid())
        GTEST_SKIP() << "this build's handle is not a plain handle";
    AboutPage *page = open(new AboutPage);
    auto *handle = find<QLabel>(page, u"aboutDeveloperHandle"_s);
    const QString href = hrefOf(handle);
    ASSERT_EQ(href, profile.toString());
    // Emits the signal a click on the link would raise. The comparison above has already ruled out
    // a missing label, whose target would read as empty.
    emit handle->linkActivated(href);
    EXPECT_EQ(openedUrls, QStringList{profile.toString()});
}

// A leading @ and outer spaces are dropped; letters, digits, dots and underscores may remain. A
// lone @, an inner space or a character such as / ? : leaves no valid address, so a handle can add
// only a profile name to the fixed address and not alter its path, query or scheme. Refused
// handles compare as an empty string.
TEST(AboutPageHandle, LinksOnlyAPlainHandle)
{
    struct Case { QString handle; QString url; };
    const Case cases[] = {
        {u"@orbenza"_s, u"https://www.instagram.com/orbenza"_s},
        {u" orbenza.dev_1 "_s, u"https://www.instagram.com/orbenza.dev_1"_s},
        {u"@"_s, QString()},
        {QString(), QString()},
        {u"@or benza"_s, QString()},
        {u"@x/../admin"_s, QString()},
        {u"@x?next=https://evil.example"_s, QString()},
        {u"javascript:alert(1)"_s, QString()},
    };
    for (const Case &c : cases) {
        const QUrl url = AboutPage::handleUrl(c.handle);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.url) << c.handle.toStdString();
    }
}

TEST_F(AboutPagesTest, TheLogoFloatsWhileShownAndStopsWhenCoveredOrLeft)
{
    // QPointer turns null when the page is deleted, which is how the end of the test sees that
    // going back destroyed it.
    QPointer<AboutPage> page = open(new AboutPage);
    auto *controller = page->findChild<QVariantAnimation *>(u"aboutLogoController"_s);
    auto *logo = find<QWidget>(page, u"aboutLogo"_s);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(controller->duration(), AboutPage::logoPeriodMs);
    // -1 makes a Qt animation repeat without end, so only the page itself can stop it when it is
    // covered.
    EXPECT_EQ(controller->loopCount(), -1);
    EXPECT_EQ(controller->state(), QAbstractAnimation::Running);
    // A missing image leaves the school icon in the frame, which floats all the same.
    EXPECT_EQ(logo->property("showsImage").toBool(), QFile::exists(AboutPage::logoImagePath));
    // The movement has to pass 0.5 in either direction to prove that the running animation reaches
    // the logo, and the next check holds it within 3.
    EXPECT_TRUE(waitUntil([&] { return std::abs(logo->property("floatOffset").toDouble()) > 0.5; }));
    EXPECT_LE(std::abs(logo->property("floatOffset").toDouble()), 3.0);

    navigator->push(new QWidget);
    ASSERT_TRUE(waitUntil([&] { return !navigator->isAnimating(); }));
    // A covered page still exists, so the animation has to stop by itself here and resume once
    // pop() uncovers the page. The state is read only after the transition has ended.
    EXPECT_EQ(controller->state(), QAbstractAnimation::Stopped);
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !navigator->isAnimating(); }));
    EXPECT_EQ(controller->state(), QAbstractAnimation::Running);

    find<QPushButton>(page, u"aboutBack"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); })); // the controller goes with it
    EXPECT_EQ(navigator->depth(), 1);
}

// One legal page and what it must show. make is a factory because both tests run for each case and
// each run needs a fresh page of its own.
struct LegalCase
{
    const char *name;
    std::function<QWidget *()> make;
    QString objectName;
    QString title;
    QStringList headings;
    // Paragraphs checked word for word, by heading.
    QList<QPair<QString, QString>> paragraphs;
};

// GoogleTest finds this by its name and uses it to print a parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const LegalCase &c, std::ostream *os) { *os << c.name; }

// Runs while the tests are being registered, before a fixture's SetUp, so it can use only settings
// that are readable by then.
QList<LegalCase> legalCases()
{
    QStringList privacyHeadings{u"مقدمة"_s, u"البيانات التي قد نعالجها"_s, u"كيفية استخدام البيانات"_s,
                                u"مشاركة البيانات"_s, u"حماية البيانات"_s, u"بيانات الطلاب"_s, u"الاحتفاظ والحذف"_s};
    QList<QPair<QString, QString>> privacyParagraphs{
        {u"مقدمة"_s, u"نحترم خصوصية مستخدمي الدوفران ونلتزم بحماية البيانات المستخدمة لتقديم خدمات إدارة المدرسة والتعليم."_s},
        {u"حماية البيانات"_s, u"نتخذ إجراءات تقنية وتنظيمية مناسبة لحماية البيانات، مع العلم أن أي خدمة إلكترونية لا يمكن ضمان حمايتها بنسبة 100%."_s},
    };
    // The contact section is expected last, and only when the build has a contact: eight headings
    // with one, seven without. A contact of spaces alone counts as none.
    if (!AppSettings::privacyContact().trimmed().isEmpty()) {
        privacyHeadings << u"التواصل"_s;
        privacyParagraphs.append({u"التواصل"_s, u"للاستفسارات المتعلقة بالخصوصية: "_s + AppSettings::privacyContact().trimmed()});
    }
    return {
        {"Privacy", [] { return new PrivacyPolicyPage; }, u"privacyPolicyPage"_s, u"سياسة الخصوصية"_s,
         privacyHeadings, privacyParagraphs},
        {"Terms", [] { return new TermsPage; }, u"termsPage"_s, u"الشروط والأحكام"_s,
         {u"استخدام الدوفران"_s, u"الحسابات"_s, u"صحة البيانات"_s, u"الصلاحيات"_s, u"التقارير والقرارات"_s,
          u"توفر الخدمة"_s, u"الملكية الفكرية"_s, u"تعليق الحساب"_s, u"التحديثات"_s, u"آخر تحديث"_s},
         {{u"الصلاحيات"_s, u"لا يجوز محاولة تجاوز صلاحيات الحساب أو الوصول إلى بيانات أو حسابات غير مصرح بها أو العبث بالنظام."_s},
          {u"التحديثات"_s, u"قد يتم تحديث هذه الشروط عند تطوير الخدمة. يظهر تاريخ آخر تحديث في هذه الصفحة."_s},
          {u"آخر تحديث"_s, u"9 آب 2026"_s}}},
    };
}

class LegalPages : public AboutPagesTest, public ::testing::WithParamInterface<LegalCase>
{
protected:
    // findChildren returns sibling cards in the order they were added to their parent, and the
    // check of the heading order rests on that.
    static QList<QWidget *> cards(QWidget *page) { return page->findChildren<QWidget *>(u"legalSection"_s); }
};

TEST_P(LegalPages, ShowTheirTitleAndSectionsInOrder)
{
    const LegalCase &c = GetParam();
    QWidget *page = open(c.make());
    EXPECT_EQ(page->objectName(), c.objectName);
    EXPECT_EQ(shownText(page, u"legalTitle"_s), c.title);
    EXPECT_EQ(shownText(page, u"legalHeaderTitle"_s), c.title);

    QStringList headings;
    QHash<QString, QString> paragraphs;
    for (QWidget *card : cards(page)) {
        const QString heading = find<QLabel>(card, u"legalSectionHeading"_s)->text();
        headings << heading;
        paragraphs.insert(heading, plainTextOf(find<QLabel>(card, u"legalSectionText"_s)));
    }
    EXPECT_EQ(headings, c.headings);
    // The headings are compared in full, the paragraphs only where the case lists them. A heading
    // that is absent yields an empty text and fails here.
    for (const auto &[heading, text] : c.paragraphs)
        EXPECT_EQ(paragraphs.value(heading), text) << heading.toStdString();
}

TEST_P(LegalPages, LongParagraphsWrapInsideTheirCardsAndTheListScrolls)
{
    // A window this small forces long paragraphs to wrap and the content to outgrow the view.
    QWidget *page = open(GetParam().make(), QSize(340, 560));
    auto *scroll = find<QScrollArea>(page, u"legalScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // A scroll range above zero means the layout has been worked out; widths and heights read
    // earlier could still be those from before it.
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));

    const int viewportWidth = scroll->viewport()->width();
    int wrapped = 0;
    for (QWidget *card : cards(page)) {
        auto *heading = find<QLabel>(card, u"legalSectionHeading"_s);
        auto *text = find<QLabel>(card, u"legalSectionText"_s);
        EXPECT_LE(card->geometry().right(), viewportWidth) << heading->text().toStdString();
        EXPECT_LE(text->width(), card->width());
        // The heading stays above its paragraph, in its own style.
        EXPECT_LT(heading->geometry().bottom(), text->geometry().top());
        // pixelSize() is -1 for a font set in points, so this also requires the size to be given
        // in pixels.
        EXPECT_EQ(heading->font().pixelSize(), 16);
        EXPECT_EQ(heading->font().weight(), QFont::Black);
        EXPECT_EQ(text->font().pixelSize(), 14);
        EXPECT_EQ(text->font().weight(), QFont::Normal);
        // Counts a paragraph as long when it is taller than three font heights: at 20 pixels,
        // anything above 60. At least one must be, or the width checks would have met only short
        // texts.
        if (text->height() > 3 * text->fontMetrics().height())
            ++wrapped;
    }
    EXPECT_GT(wrapped, 0) << "no paragraph ran over several lines";
}

// The case name becomes the end of the test's name, as in Pages/LegalPages.<test>/Privacy, so it
// has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Pages, LegalPages, ::testing::ValuesIn(legalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutPagesTest, ThePrivacyContactAddressOpensAMessageToIt)
{
    const QString contact = AppSettings::privacyContact().trimmed();
    if (contact.isEmpty())
        GTEST_SKIP() << "this build has no privacy contact";
    QWidget *page = open(new PrivacyPolicyPage);
    QLabel *text = nullptr;
    for (QWidget *card : page->findChildren<QWidget *>(u"legalSection"_s)) {
        if (find<QLabel>(card, u"legalSectionHeading"_s)->text() == u"التواصل"_s)
            text = find<QLabel>(card, u"legalSectionText"_s);
    }
    // Stops before the signal below is emitted on a null label if no card carries the contact
    // heading.
    ASSERT_NE(text, nullptr);
    const QString href = hrefOf(text);
    // The contact is trimmed here as in the expected paragraph, so spaces around the setting must
    // not reach the address.
    EXPECT_EQ(href, u"mailto:"_s + contact);
    emit text->linkActivated(href);
    EXPECT_EQ(openedUrls, QStringList{u"mailto:"_s + contact});
}

} // namespace
