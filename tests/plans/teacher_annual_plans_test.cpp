// The teacher's annual plans of one school, signed in as the teacher: the dialog's year and page
// checks, the sending that files or updates one plan per year and subject, and the list's cards of
// the plans the server holds.
#include "plans/teacher_committee_plan_pages.h"

#include "committee/committee_plans_fixture.h"
#include "services/norvo_clock.h"
#include "support/captured_log.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace TeacherCommitteeHubParts;

namespace teacher_annual_plans_test {

// The screens' waiting and finding, for fixtures that are not UiTest themselves.
struct Ui : UiTest
{
    using UiTest::findShown;
    using UiTest::shownText;
    using UiTest::waitUntil;
};

// The clock at a UTC instant given in ISO text.
void setClock(const QString &iso)
{
    // The trailing Z makes the parsed time UTC, and the factor 1000 turns milliseconds into the
    // microseconds the clock source returns.
    const qint64 micros = QDateTime::fromString(iso, Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000;
    // The instant is captured by value, so the clock stands still at it until the next setSource
    // call; both fixtures reset the source in TearDown.
    NorvoClock::setSource([micros] { return micros; });
}

QDialog *openPlanDialog()
{
    // The pointer is assigned inside the polled condition. On a timeout it stays null and the
    // failure recorded here is not fatal, so callers check the result before using it.
    QDialog *dialog = nullptr;
    EXPECT_TRUE(Ui::waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"simplePlanDialog"_s)) != nullptr; }));
    return dialog;
}

// Sets the fields of an open dialog without submitting it. The dialog must not be null, and
// details left out clear the details field.
void fillPlanDialog(QDialog *dialog, const QString &from, const QString &to, const QString &details = {},
                    std::optional<QString> year = std::nullopt)
{
    dialog->findChild<QLineEdit *>(u"simplePlanFromPage"_s)->setText(from);
    dialog->findChild<QLineEdit *>(u"simplePlanToPage"_s)->setText(to);
    dialog->findChild<QPlainTextEdit *>(u"simplePlanDetails"_s)->setPlainText(details);
    // No year keeps the default the dialog put there, whereas an empty string would overwrite it
    // with nothing.
    if (year)
        dialog->findChild<QLineEdit *>(u"simplePlanYear"_s)->setText(*year);
}

// ---------------------------------------------------------------------------------------------
// The dialog on its own

class SimplePlanDialogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both steps matter when an assertion ends a test early: a frozen clock or an open dialog
        // would otherwise carry over into the next test, where findOpen could return the wrong
        // dialog.
        NorvoClock::setSource({});
        if (QDialog *dialog = NorvoDialogs::findOpen(u"simplePlanDialog"_s))
            dialog->done(QDialog::Rejected);
        // Objects released with deleteLater are destroyed only when their deferred delete event is
        // delivered, so it is forced here before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // As a fixture member it is in place before the test body runs and until the fixture is
    // destroyed, so local years do not depend on the machine's zone.
    FixedTimeZone zone;
};

TEST_F(SimplePlanDialogTest, TheYearIsTheLocalOneAtTheTurnOfTheYear)
{
    // 21:30 UTC on the last day of 2025 is already 2026 three hours east.
    setClock(u"2025-12-31T21:30:00.000Z"_s);
    // 21:30 UTC plus three hours is 00:30 on 1 January 2026, so the year starts at 2026; the 20:59
    // instant further down is 23:59 local and still gives 2025.
    EXPECT_EQ(_SimplePlanDialog::defaultYear(), u"2026-2027"_s);
    // The dialog opens without the task being waited on, so the test can work its fields first and
    // collect the outcome at the end.
    auto asked = _SimplePlanDialog::ask(nullptr, u"الخطة السنوية - رياضيات"_s);
    QDialog *dialog = openPlanDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"simplePlanYear"_s)->text(), u"2026-2027"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"الخطة السنوية - رياضيات"_s);
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"simplePlanFromPage"_s)->text().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"simplePlanToPage"_s)->text().isEmpty());

    setClock(u"2025-12-31T20:59:00.000Z"_s);
    EXPECT_EQ(_SimplePlanDialog::defaultYear(), u"2025-2026"_s);
    tap(dialog->findChild<QPushButton *>(u"simplePlanCancel"_s));
    // Cancelling completes the task with an empty optional, which is how a caller tells it from a
    // sent plan.
    EXPECT_FALSE(TaskWait::wait(std::move(asked)).has_value());
}

// One pair of page texts and its expected outcome. The error text picks the branch of the test;
// fromPage and toPage are read only when it is empty.
struct PageCheckCase
{
    const char *name;
    QString from;
    QString to;
    QString error; // empty: accepted
    int fromPage = 0;
    int toPage = 0;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PageCheckCase &c, std::ostream *os) { *os << c.name; }

class SimplePlanDialogPages : public SimplePlanDialogTest, public ::testing::WithParamInterface<PageCheckCase>
{
};

TEST_P(SimplePlanDialogPages, KeepTheDialogOpenWithTheErrorOrCloseItWithTheResult)
{
    const PageCheckCase &c = GetParam();
    auto asked = _SimplePlanDialog::ask(nullptr, u"الخطة السنوية - علوم"_s);
    QDialog *dialog = openPlanDialog();
    ASSERT_TRUE(dialog);
    // The details and the year are padded on purpose: an accepted case must return both trimmed.
    fillPlanDialog(dialog, c.from, c.to, u"  الفصل الأول  "_s, u"  2026-2027 "_s);
    tap(dialog->findChild<QPushButton *>(u"simplePlanSend"_s));

    // A refused send leaves the task pending. The dialog therefore has to be cancelled before the
    // wait, which would otherwise have nothing to finish it.
    if (!c.error.isEmpty()) {
        EXPECT_EQ(_SimplePlanDialog::of(dialog)->errorText(), c.error);
        // Comparing pointers shows that the very same dialog is still open, not a new one opened
        // in its place.
        EXPECT_EQ(NorvoDialogs::findOpen(u"simplePlanDialog"_s), dialog) << "the dialog stays open";
        tap(dialog->findChild<QPushButton *>(u"simplePlanCancel"_s));
        EXPECT_FALSE(TaskWait::wait(std::move(asked)).has_value());
        return;
    }
    const std::optional<_SimplePlanResult> result = TaskWait::wait(std::move(asked));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fromPage, c.fromPage);
    EXPECT_EQ(result->toPage, c.toPage);
    EXPECT_EQ(result->academicYear, u"2026-2027"_s);
    EXPECT_EQ(result->details, u"الفصل الأول"_s);
}

const QString kBadPages = u"اكتب الصفحات بشكل صحيح"_s;
const QString kPagesOutOfOrder = u"صفحة النهاية لا يمكن أن تكون قبل البداية"_s;

// Pages 1 to 0 expect the bad-page error although they are also out of order, so the number check
// comes before the order check. Equal pages such as 7 to 7 are accepted. The lambda turns the case
// names into test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Pages, SimplePlanDialogPages, ::testing::Values(
    PageCheckCase{"AZeroFirstPage", u"0"_s, u"5"_s, kBadPages},
    PageCheckCase{"AZeroLastPage", u"1"_s, u"0"_s, kBadPages},
    PageCheckCase{"AnEmptyFirstPage", u""_s, u"5"_s, kBadPages},
    PageCheckCase{"ABlankLastPage", u"2"_s, u"  "_s, kBadPages},
    PageCheckCase{"Letters", u"ab"_s, u"5"_s, kBadPages},
    PageCheckCase{"ANegativePage", u"-3"_s, u"5"_s, kBadPages},
    PageCheckCase{"AFraction", u"2.5"_s, u"5"_s, kBadPages},
    PageCheckCase{"TheLastBeforeTheFirst", u"9"_s, u"4"_s, kPagesOutOfOrder},
    PageCheckCase{"EqualPages", u"7"_s, u"7"_s, {}, 7, 7},
    PageCheckCase{"BlanksAround", u" 2 "_s, u" 10 "_s, {}, 2, 10},
    PageCheckCase{"ArabicIndicDigits", u"٣"_s, u"١٢"_s, {}, 3, 12}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The page against the stand-in

class TeacherAnnualPlansTest : public CommitteePlansTest
{
protected:
    // The base fixture is set up first, then the teacher is signed in before any page is built.
    // The blank widget pushed here is the bottom of the stack, so a test can pop its own page and
    // still leave one in the window.
    void SetUp() override
    {
        CommitteePlansTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        signInAs(teacher);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1000);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        NorvoClock::setSource({});
        if (QDialog *dialog = NorvoDialogs::findOpen(u"simplePlanDialog"_s))
            dialog->done(QDialog::Rejected);
        // The window and the deletions it leaves pending are finished before the base fixture is
        // torn down, so no page outlives the setup it was opened under.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommitteePlansTest::TearDown();
    }

    // Differs from assignment() in the subject alone, so its plan key differs only in that part.
    static QVariantMap science()
    {
        QVariantMap a = assignment();
        a.insert(u"subject"_s, u"علوم"_s);
        return a;
    }

    // Pushes the page and returns once its load is done and the push animation has ended, so that
    // taps reach a settled page. The cast has to succeed, because the wait dereferences its
    // result.
    _TeacherAnnualSchoolPage *open(const QList<QVariantMap> &assignments)
    {
        QWidget *page = annualSchoolPage(profile(), u"s1"_s, u"مدرسة النور"_s, assignments);
        EXPECT_EQ(page->objectName(), u"teacherAnnualSchoolPage"_s);
        window->push(page);
        auto *annual = qobject_cast<_TeacherAnnualSchoolPage *>(page);
        EXPECT_TRUE(Ui::waitUntil([&] { return annual->isLoaded() && !window->isAnimating(); }));
        return annual;
    }

    // Sends the card's plan through its dialog and waits for the sending's bar.
    QString sendThroughCard(_TeacherAnnualSchoolPage *page, int card, const QString &from, const QString &to,
                            const QString &details = {})
    {
        bool finished = false;
        // Connected before the tap, so the signal cannot be missed however soon the sending ends.
        const auto connection =
            QObject::connect(page, &_TeacherAnnualSchoolPage::sendFinished, [&finished] { finished = true; });
        tap(Ui::findShown<QPushButton>(page, u"annualPlanSend_"_s + QString::number(card)));
        QDialog *dialog = openPlanDialog();
        if (!dialog)
            return {};
        fillPlanDialog(dialog, from, to, details);
        tap(dialog->findChild<QPushButton *>(u"simplePlanSend"_s));
        EXPECT_TRUE(Ui::waitUntil([&] { return finished; }));
        QObject::disconnect(connection);
        // A refused sending emits sendFinished too, so this returns the success text or the error
        // text alike.
        return NorvoSnackBar::currentText(page);
    }

    static QString subtitleOf(_TeacherAnnualSchoolPage *page, int card)
    {
        return Ui::shownText(page, u"annualPlanSubtitle_"_s + QString::number(card));
    }

    // A missing button gives an empty string, so the caller's comparison fails instead of the test
    // crashing.
    static QString buttonOf(_TeacherAnnualSchoolPage *page, int card)
    {
        auto *button = Ui::findShown<QPushButton>(page, u"annualPlanSend_"_s + QString::number(card));
        return button ? button->text() : QString();
    }

    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(TeacherAnnualPlansTest, ASecondSendingOfOneYearAndSubjectUpdatesItsOnePlan)
{
    // March 2026 gives the default year 2026-2027. The sendings below pass no year, so that
    // default is what gets stored.
    setClock(u"2026-03-10T08:00:00.000Z"_s);
    _TeacherAnnualSchoolPage *page = open({assignment(), science()});
    EXPECT_EQ(Ui::shownText(page, u"annualPlansTitle"_s), u"الخطة السنوية - مدرسة النور"_s);
    EXPECT_EQ(Ui::shownText(page, u"annualPlanTitle_0"_s), u"رياضيات"_s);
    EXPECT_EQ(subtitleOf(page, 0), u"لم ترسل خطة بعد"_s);
    EXPECT_EQ(buttonOf(page, 0), u"إرسال"_s);

    EXPECT_EQ(sendThroughCard(page, 0, u"3"_s, u"40"_s, u"  الوحدات الأولى  "_s), u"تم إرسال الخطة السنوية"_s);
    // The end of the sending does not yet mean the card is redrawn, so the wait is for the loaded
    // state together with the new page range.
    ASSERT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && subtitleOf(page, 0) == u"من صفحة 3 إلى صفحة 40"_s; }));
    EXPECT_EQ(buttonOf(page, 0), u"تحديث"_s);
    EXPECT_TRUE(Ui::findShown<QLabel>(page, u"annualPlanIcon_0"_s)->property("sent").toBool());
    EXPECT_EQ(subtitleOf(page, 1), u"لم ترسل خطة بعد"_s) << "the other subject stays unsent";
    EXPECT_FALSE(Ui::findShown<QLabel>(page, u"annualPlanIcon_1"_s)->property("sent").toBool());

    QList<QVariantMap> plans = storedPlans(u"teacher_annual_plans"_s);
    ASSERT_EQ(plans.size(), 1);
    // The id and creation time of the first sending are kept to show later that the second one
    // changed this document and did not replace it.
    const QString planId = plans[0].value(u"_documentId"_s).toString();
    const QString createdAt = plans[0].value(u"createdAt"_s).toString();
    EXPECT_EQ(plans[0].value(u"academicYear"_s).toString(), u"2026-2027"_s);
    // The key joins school, subject, grade and section with bars; the year is not part of it and
    // is stored as its own field.
    EXPECT_EQ(plans[0].value(u"assignmentKey"_s).toString(), u"s1|رياضيات|g4|c2"_s);
    EXPECT_EQ(plans[0].value(u"details"_s).toString(), u"الوحدات الأولى"_s);
    EXPECT_EQ(plans[0].value(u"teacherId"_s).toString(), teacher.id);

    // "تحديث" starts from the defaults again, not from the plan sent.
    setClock(u"2026-04-02T08:00:00.000Z"_s);
    // The clock now stands in April of the same year, so the default academic year is unchanged
    // and the next sending meets the same plan.
    tap(Ui::findShown<QPushButton>(page, u"annualPlanSend_0"_s));
    QDialog *dialog = openPlanDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"simplePlanFromPage"_s)->text().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"simplePlanToPage"_s)->text().isEmpty());
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit *>(u"simplePlanDetails"_s)->toPlainText().isEmpty());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"simplePlanYear"_s)->text(), u"2026-2027"_s);
    tap(dialog->findChild<QPushButton *>(u"simplePlanCancel"_s));
    // The cancelled dialog must be gone first, or the next lookup by name could return it instead
    // of the new one.
    ASSERT_TRUE(Ui::waitUntil([] { return !NorvoDialogs::findOpen(u"simplePlanDialog"_s); }));

    EXPECT_EQ(sendThroughCard(page, 0, u"5"_s, u"60"_s), u"تم إرسال الخطة السنوية"_s);
    ASSERT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && subtitleOf(page, 0) == u"من صفحة 5 إلى صفحة 60"_s; }));
    plans = storedPlans(u"teacher_annual_plans"_s);
    ASSERT_EQ(plans.size(), 1) << "the same year and subject: one plan";
    EXPECT_EQ(plans[0].value(u"_documentId"_s).toString(), planId);
    EXPECT_EQ(plans[0].value(u"fromPage"_s).toInt(), 5);
    EXPECT_EQ(plans[0].value(u"toPage"_s).toInt(), 60);
    // targetPage follows the last page, 60, and the empty details of this sending replace the
    // earlier text.
    EXPECT_EQ(plans[0].value(u"targetPage"_s).toInt(), 60);
    EXPECT_EQ(plans[0].value(u"details"_s).toString(), u""_s);
    EXPECT_EQ(plans[0].value(u"createdAt"_s).toString(), createdAt);
    // updatedAt is compared with the first creation time, so it must have moved while createdAt
    // stayed.
    EXPECT_NE(plans[0].value(u"updatedAt"_s).toString(), createdAt);
}

TEST_F(TeacherAnnualPlansTest, TheCardsShowTheTeachersPlansOfTheSchoolTheOneReadLastOfAKey)
{
    const auto plan = [this](const QString &id, QJsonObject fields) {
        fields.insert(u"teacherId"_s, teacher.id);
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"s1"_s);
        StandIn::seedDocument(u"teacher_annual_plans"_s, id, fields);
    };
    // Two years of one subject: the one read last (by id) is listed.
    plan(u"annual_a"_s, {{"assignmentKey", "s1|رياضيات|g4|c2"}, {"academicYear", "2024-2025"},
                         {"fromPage", 1}, {"toPage", 10}});
    plan(u"annual_b"_s, {{"assignmentKey", "s1|رياضيات|g4|c2"}, {"academicYear", "2025-2026"},
                         {"fromPage", 11}, {"toPage", 20}});
    // No stored key: rebuilt from the plan's fields; no page fields: 1 to 0.
    plan(u"annual_c"_s, {{"subjectName", "علوم"}, {"gradeId", "g4"}, {"sectionId", "c2"}});
    // The subject of another school is not this school's plan.
    plan(u"annual_d"_s, {{"schoolId", "s2"}, {"assignmentKey", "s1|عربي|g4|c2"}, {"fromPage", 4}, {"toPage", 8}});
    // This assignment's key equals the one stored in annual_d, whose schoolId is s2. Its card must
    // stay unsent, which shows that plans are chosen by the schoolId field and not by the school
    // inside the key.
    QVariantMap arabic = assignment();
    arabic.insert(u"subject"_s, u"عربي"_s);

    _TeacherAnnualSchoolPage *page = open({assignment(), science(), arabic});

    EXPECT_EQ(subtitleOf(page, 0), u"من صفحة 11 إلى صفحة 20"_s);
    EXPECT_EQ(buttonOf(page, 0), u"تحديث"_s);
    EXPECT_EQ(subtitleOf(page, 1), u"من صفحة 1 إلى صفحة 0"_s);
    EXPECT_EQ(buttonOf(page, 1), u"تحديث"_s);
    EXPECT_EQ(subtitleOf(page, 2), u"لم ترسل خطة بعد"_s);
    EXPECT_EQ(buttonOf(page, 2), u"إرسال"_s);
    // Four plans are seeded and two remain: annual_a and annual_b share one key, annual_c has its
    // own, and annual_d belongs to another school.
    EXPECT_EQ(page->plans().size(), 2);
}

TEST_F(TeacherAnnualPlansTest, TheServicesRefusalReachesTheBarAndNothingIsWritten)
{
    // The page is opened for s1 but the assignment carries no school, so the refusal also shows
    // that the page's school is not filled in for it.
    QVariantMap schoolless = assignment();
    schoolless.remove(u"schoolId"_s);
    _TeacherAnnualSchoolPage *page = open({schoolless});
    // Taken after the page has loaded, so the comparison covers the sending alone.
    const QByteArray before = committeeRecordsText();

    EXPECT_EQ(sendThroughCard(page, 0, u"1"_s, u"9"_s), u"تعذر إرسال الخطة: تعذر تحديد المادة المرتبطة بالخطة"_s);
    EXPECT_EQ(committeeRecordsText(), before);
    // The dialog closes although the sending is refused; the error is shown on the page's bar.
    EXPECT_FALSE(NorvoDialogs::findOpen(u"simplePlanDialog"_s));
}

TEST_F(TeacherAnnualPlansTest, AFailedLoadKeepsTheProgressIndicator)
{
    CapturedLog log;
    // Set before the page is built, so that its load meets the one failing GET. open() is not used
    // here because it waits for isLoaded().
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    QWidget *page = annualSchoolPage(profile(), u"s1"_s, u"مدرسة النور"_s, {assignment()});
    window->push(page);
    // The progress indicator also shows during an ordinary load. Waiting for the logged failure
    // makes the checks below describe the state after it.
    ASSERT_TRUE(Ui::waitUntil([&] { return log.contains(u"TeacherAnnualSchoolPage:"_s); }));
    EXPECT_TRUE(Ui::findShown(page, u"annualPlansLoading"_s));
    EXPECT_FALSE(Ui::findShown(page, u"annualPlanCard_0"_s));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty()) << "nothing is reported";
}

TEST_F(TeacherAnnualPlansTest, ADialogLeftOpenWhenThePageGoesSendsNothing)
{
    _TeacherAnnualSchoolPage *page = open({assignment()});
    tap(Ui::findShown<QPushButton>(page, u"annualPlanSend_0"_s));
    QDialog *dialog = openPlanDialog();
    ASSERT_TRUE(dialog);
    // Valid pages are entered so that an accidental submission would pass the dialog's checks and
    // show up as a stored plan.
    fillPlanDialog(dialog, u"1"_s, u"9"_s);
    // QPointer becomes null when the dialog is destroyed, so the wait proves its deletion and not
    // merely that it was hidden.
    QPointer<QDialog> watched(dialog);
    window->popPage(page);
    EXPECT_TRUE(Ui::waitUntil([&] { return !watched; })) << "the dialog goes with its page";
    EXPECT_TRUE(storedPlans(u"teacher_annual_plans"_s).isEmpty());
}

} // namespace teacher_annual_plans_test
