/*
 * Takes one list body through its states (loading, rows, empty, failure) and checks which of its
 * parts is hidden after each change. The page around it is never shown, so everything is read from
 * the widgets' own flags, texts and layout, with no event loop and no backend. The tests need
 * create() first, addEmptyState() before any state if the body is to have an empty display, and
 * beginRows() before cards are added. Since the state calls reuse the same widgets, what one state
 * leaves behind can leak into the next, and the tests look for that.
 */
#include "system_admin/admin_list_body.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Which of the body's parts shows, as "loading", "message", "empty", "list".
QString shownParts(const AdminListBody &parts)
{
    // isHidden() reads the widget's own flag, whereas isVisible() would be false for every part
    // because the page is never shown.
    QStringList shown;
    if (!parts.loading->isHidden())
        shown << u"loading"_s;
    if (!parts.message->isHidden())
        shown << u"message"_s;
    if (parts.empty && !parts.empty->isHidden())
        shown << u"empty"_s;
    if (!parts.scroll->isHidden())
        shown << u"list"_s;
    // Two parts showing at once give a text such as "loading list", which matches no expected
    // value.
    return shown.join(u' ');
}

} // namespace

// Every state shows one part alone, whatever state came before, with or without an empty display.
TEST(AdminListBody, EachStateShowsOnePartAlone)
{
    struct Step
    {
        const char *name;
        std::function<void(const AdminListBody &)> run;
        QString withDisplay;
        QString withoutDisplay;
    };
    // The steps run in this order on one body, so each starts from what the step before left.
    // showEmpty() without a text falls back to the message when there is no empty display; with a
    // text it uses the message either way.
    const QList<Step> steps{
        {"rows", [](const AdminListBody &b) { b.beginRows(); }, u"list"_s, u"list"_s},
        {"empty", [](const AdminListBody &b) { b.showEmpty(); }, u"empty"_s, u"message"_s},
        {"failure", [](const AdminListBody &b) { b.showFailure(u"تعذر"_s); }, u"message"_s, u"message"_s},
        {"empty text", [](const AdminListBody &b) { b.showEmpty(u"لا شيء"_s); }, u"message"_s, u"message"_s},
        {"rows again", [](const AdminListBody &b) { b.beginRows(); }, u"list"_s, u"list"_s},
        {"empty again", [](const AdminListBody &b) { b.showEmpty(); }, u"empty"_s, u"message"_s},
    };
    for (const bool display : {true, false}) {
        QWidget page;
        AdminListBody body = AdminListBody::create(&page, u"القائمة"_s, u"adminList"_s);
        if (display)
            body.addEmptyState(QIcon(), u"لا يوجد"_s, QString(), u"adminListEmpty"_s);
        EXPECT_EQ(shownParts(body), u"loading"_s);
        for (const Step &step : steps) {
            step.run(body);
            EXPECT_EQ(shownParts(body), display ? step.withDisplay : step.withoutDisplay)
                << step.name << (display ? " with" : " without") << " an empty display";
        }
    }
}

TEST(AdminListBody, AFailureAfterABoldEmptyTextIsInThePlainFont)
{
    QWidget page;
    const AdminListBody body = AdminListBody::create(&page, u"القائمة"_s, u"adminList"_s);
    body.showEmpty(u"لا توجد حسابات بعد"_s, true);
    EXPECT_TRUE(body.message->font().bold());
    body.showFailure(u"تعذر تحميل الحسابات: خطأ"_s);
    // Both states write to the same label, so the bold font set above has to be taken back.
    EXPECT_FALSE(body.message->font().bold());
    EXPECT_EQ(body.message->text(), u"تعذر تحميل الحسابات: خطأ"_s);
}

// The rows replace the earlier cards; the list keeps room under its last card.
TEST(AdminListBody, RowsStartOnAnEmptyList)
{
    QWidget page;
    const AdminListBody body = AdminListBody::create(&page, u"القائمة"_s, u"adminList"_s);
    QWidget *host = body.beginRows();
    body.list->addWidget(new QWidget(host));
    body.endRows();
    body.beginRows();
    // The count covers spacers as well as widgets, so anything left over from the first round
    // would fail here.
    EXPECT_EQ(body.list->count(), 0);
    EXPECT_EQ(body.list->contentsMargins().bottom(), 96);
}
