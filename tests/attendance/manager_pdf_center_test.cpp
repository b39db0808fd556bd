// The manager's PDF centre, offscreen, signed in as a manager of the school: its three cards and
// the screens they open with the school.
#include "attendance/manager_grade_register_page.h"
#include "attendance/manager_official_report_page.h"
#include "attendance/manager_pdf_center_page.h"
#include "ui/norvo_navigator.h"
#include "ui_fixture.h"
#include "widget_input.h"
#include "widgets/pro_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Signs in a manager of "s1" and shows a navigator with a blank page at the bottom. The test
// pushes the centre on it, so the depths are fixed: blank 1, centre 2, opened screen 3.
class ManagerPdfCenter : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"pdfmgr"_s, u"pdf-center-pass"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"pdfmgr"_s, u"pdf-center-pass"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(600, 900);
        window->push(new QWidget);
        window->show();
    }
    void TearDown() override
    {
        // The screens go before the base class tears down the environment they were working with.
        window.reset();
        UiTest::TearDown();
    }

    std::unique_ptr<NorvoNavigator> window;
};

} // namespace

TEST_F(ManagerPdfCenter, EachCardOpensItsScreenForTheSchoolAndBackReturns)
{
    auto *centre = new ManagerPdfCenterPage(u"s1"_s, u"مدرسة النور"_s);
    window->push(centre);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    EXPECT_EQ(centre->schoolId(), u"s1"_s);

    struct Case
    {
        QString card;
        QString title;
        QString subtitle;
        QString opens;
    };
    // Titles and subtitles are compared word for word, so a change of wording in the centre has to
    // be made here too.
    const Case cases[] = {
        {u"pdfCenterGradeRegister"_s, u"استيراد سجل الدرجات العام"_s,
         u"جلب سجل الشعبة حسب المدرس والمواد ثم طباعته أو حفظه PDF"_s, u"managerGradeRegisterPage"_s},
        {u"pdfCenterResults"_s, u"نتائج الطلاب"_s,
         u"بطاقات النتائج والقرار كما تظهر لدى اللجنة الامتحانية - مشاهدة وطباعة فقط"_s,
         u"examCommitteeStudentGradesPage"_s},
        {u"pdfCenterOfficialReport"_s, u"تصدير تقرير PDF"_s,
         u"إنشاء التقرير الرسمي الحالي مع الموضوع والرسالة واسم المدير"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.card.toStdString());
        auto *card = find<ProCard>(centre, c.card);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title(), c.title);
        EXPECT_EQ(card->subtitle(), c.subtitle);
        // The tap goes to the card's inner area, found by a name the cards share, so the search
        // must start from this card and not from the centre.
        tap(find<QWidget>(card, u"proCardTapArea"_s));
        // This is an assertion because the checks below cast and read whatever is on top, which
        // would be the centre itself if nothing had opened.
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 3 && !window->isAnimating(); }));
        QWidget *opened = window->top();
        if (c.card == u"pdfCenterGradeRegister"_s) {
            auto *page = qobject_cast<ManagerGradeRegisterPage *>(opened);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->schoolId(), u"s1"_s);
            EXPECT_EQ(page->schoolName(), u"مدرسة النور"_s);
            // The register finishes loading before the pop below, so it is not closed in the
            // middle of its request.
            EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        } else if (c.card == u"pdfCenterResults"_s) {
            EXPECT_EQ(opened->objectName(), c.opens);
            // The results screen is checked through its properties rather than its class. The
            // profile carries the school both as a single value and as a list of one, and the
            // manager's view must be read-only.
            const QVariantMap profile = opened->property("profile").toMap();
            EXPECT_EQ(profile.value(u"schoolId"_s).toString(), u"s1"_s);
            EXPECT_EQ(profile.value(u"schoolIds"_s).toStringList(), QStringList{u"s1"_s});
            EXPECT_EQ(profile.value(u"schoolName"_s).toString(), u"مدرسة النور"_s);
            EXPECT_EQ(profile.value(u"schoolNames"_s).toStringList(), QStringList{u"مدرسة النور"_s});
            EXPECT_TRUE(opened->property("readOnly").toBool());
            EXPECT_EQ(opened->property("title").toString(), u"نتائج الطلاب"_s);
        } else {
            EXPECT_TRUE(qobject_cast<ManagerOfficialReportPage *>(opened));
        }
        window->pop();
        // The next card can be tapped only once the centre is back on top and at rest, so a
        // failure here ends the test.
        ASSERT_TRUE(waitUntil([&] { return window->top() == centre && !window->isAnimating(); }));
    }
}
