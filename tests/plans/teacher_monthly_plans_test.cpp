// The teacher's answers to the committee's monthly plan requests, signed in as the teacher: the
// requests of a school, each subject's state on the batch page (sent, locked, unlock asked, refused
// or approved), the batch that checks everything before it sends, and the unlock dialog; what the
// server stored is read back.
#include "plans/teacher_committee_plan_pages.h"

#include "committee/committee_plans_fixture.h"
#include "services/norvo_clock.h"
#include "support/captured_log.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace TeacherCommitteeHubParts;

namespace teacher_monthly_plans_test {

// The screens' waiting and finding, for fixtures that are not UiTest themselves.
struct Ui : UiTest
{
    using UiTest::findShown;
    using UiTest::shownText;
    using UiTest::waitUntil;
};

// Used for the seeded schedule and plans and handed to both pages; the expected page titles repeat
// the same name as literal text, so a change here must be made there too.
const QString kSchoolName = u"مدرسة النور"_s;
// The text of the bottom button while at least one subject can be sent. The state table uses it
// both as the expected text and as the sign that the button is enabled.
const QString kSubmit = u"إرسال الخطط المحددة"_s;
// The text of the same button when no open subject is ticked, whether every subject is locked or
// the last tick was taken away.
const QString kLockedButton = u"الخطة مقفلة"_s;

// Each test gets a shown window with the teacher signed in and request r1 already stored. Plans,
// unlock requests and messages are seeded by the test itself, and this must happen before the page
// is opened, since a page shows what was stored when it loaded.
class TeacherMonthlyPlansTest : public CommitteePlansTest
{
protected:
    void SetUp() override
    {
        CommitteePlansTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        seedRequest(u"r1"_s, {teacher.id});
        // Sundays of the teacher's week for mathematics: five of them in March 2026.
        StandIn::seedDocument(u"schedules"_s, u"row_math"_s,
                              {{"ownerId", teacher.id}, {"schoolId", "s1"}, {"schoolName", kSchoolName},
                               {"subject", "رياضيات"}, {"gradeName", "الرابع"}, {"sectionName", "أ"},
                               {"dayName", "الأحد"}, {"timeText", "08:00"}});
        // The pages are built from the signed-in profile, so the sign-in comes before any page is
        // opened.
        signInAs(teacher);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1200);
        // An empty page at the bottom of the stack. Test pages lie above it, so a depth of 1 means
        // the last of them has been popped.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The clock source is static and would outlive the test that replaced it, so the default
        // is put back before the next one runs.
        NorvoClock::setSource({});
        // A test that stopped early may have left its dialog open. It is closed as rejected while
        // its page still exists, so nothing is filed on the way out.
        for (const char *name : {"monthlyUnlockDialog"})
            if (QDialog *dialog = NorvoDialogs::findOpen(QString::fromLatin1(name)))
                dialog->done(QDialog::Rejected);
        window.reset();
        // Widgets released with deleteLater are deleted here, because no event loop runs between
        // tests. They have to be gone before the base fixture takes its own state down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommitteePlansTest::TearDown();
    }

    // Another subject of the same grade and section as assignment(). Only the name and the school
    // change, so several entries can stand side by side on one batch page; a school other than s1
    // lies outside request r1.
    static QVariantMap subject(const QString &name, const QString &schoolId = u"s1"_s)
    {
        QVariantMap a = assignment();
        a.insert(u"subject"_s, name);
        a.insert(u"schoolId"_s, schoolId);
        return a;
    }

    // A sent plan of r1 for the assignment.
    void seedPlan(const QString &id, const QVariantMap &of, QJsonObject pages = {{"fromPage", 4}, {"toPage", 18}},
                  const QString &requestId = u"r1"_s) const
    {
        // The key comes from the service and is not written by hand, so a seeded plan matches its
        // entry by the same rule that real plans follow. The period covers the whole of March
        // 2026, and the lesson counts of locked cards rest on it.
        QJsonObject plan{{"requestId", requestId}, {"teacherId", teacher.id}, {"teacherName", "أحمد علي"},
                         {"assignmentKey", ExamCommitteeService::assignmentKey(of)}, {"schoolId", "s1"},
                         {"schoolName", kSchoolName}, {"subjectName", of.value(u"subject"_s).toString()},
                         {"gradeId", "g4"}, {"gradeName", "الرابع"}, {"sectionId", "c2"}, {"sectionName", "أ"},
                         {"details", "ما أرسل"}, {"status", "submitted"},
                         {"periodStart", "2026-03-01T00:00:00.000Z"}, {"periodEnd", "2026-03-31T00:00:00.000Z"}};
        // The plan has no page fields of its own. A caller can therefore store them under other
        // names, such as pageFrom and pageTo, or pass an empty object to leave the pages out
        // entirely.
        for (auto it = pages.begin(); it != pages.end(); ++it)
            plan.insert(it.key(), it.value());
        StandIn::seedDocument(u"teacher_monthly_plans"_s, id, plan);
    }

    // createdAt decides which of several requests for one plan counts, so tests that seed two must
    // give them different times.
    void seedUnlock(const QString &id, const QString &planId, const QString &status, const QString &createdAt,
                    const QString &reason = u"خطأ في الصفحات"_s) const
    {
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id,
                              {{"planId", planId}, {"requestId", "r1"}, {"teacherId", teacher.id},
                               {"committeeUid", committee.id}, {"schoolId", "s1"}, {"status", status},
                               {"reason", reason}, {"createdAt", createdAt}});
    }

    // Returns once the data is loaded and the slide-in has ended, because taps and lookups need
    // the page settled. A failed load is reported without stopping the test, and the page is
    // returned all the same.
    _MonthlyBatchSubmitPage *openBatch(const QList<QVariantMap> &assignments, const QString &requestId = u"r1"_s)
    {
        auto *page = new _MonthlyBatchSubmitPage(profile(), requestId, kSchoolName, assignments);
        window->push(page);
        EXPECT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && !window->isAnimating(); }));
        return page;
    }

    // The page is made through the public function, which returns a plain QWidget. The object name
    // and the cast together check that it built the expected page.
    _TeacherMonthlyRequestsSchoolPage *openRequests()
    {
        QWidget *page = monthlyRequestsSchoolPage(profile(), u"s1"_s, kSchoolName, {assignment()});
        EXPECT_EQ(page->objectName(), u"teacherMonthlyRequestsSchoolPage"_s);
        window->push(page);
        auto *requests = qobject_cast<_TeacherMonthlyRequestsSchoolPage *>(page);
        EXPECT_TRUE(Ui::waitUntil([&] { return requests->isLoaded() && !window->isAnimating(); }));
        return requests;
    }

    // Finds the widget of one subject by its object name and position: monthlyEntryTo with index 2
    // becomes monthlyEntryTo_2. The result is null when nothing of that name is shown, and tests
    // use that to check that a control is absent.
    template <typename T = QWidget>
    static T *entryWidget(QWidget *page, const QString &name, int index)
    {
        return Ui::findShown<T>(page, name + u'_' + QString::number(index));
    }

    static QPushButton *submitButton(QWidget *page) { return Ui::findShown<QPushButton>(page, u"monthlyBatchSubmit"_s); }

    // Works only on an open, ticked subject, since the fields are not shown otherwise. Leaving out
    // the details clears whatever the box held before.
    static void fill(QWidget *page, int index, const QString &from, const QString &to, const QString &details = {})
    {
        entryWidget<QLineEdit>(page, u"monthlyEntryFrom"_s, index)->setText(from);
        entryWidget<QLineEdit>(page, u"monthlyEntryTo"_s, index)->setText(to);
        entryWidget<QPlainTextEdit>(page, u"monthlyEntryDetails"_s, index)->setPlainText(details);
    }

    // Presses the bottom button and waits for the sending to end; the bar's text.
    static QString submit(_MonthlyBatchSubmitPage *page)
    {
        bool finished = false;
        // Connected before the tap, so that a sending which ends during the tap itself is not
        // missed.
        const auto connection =
            QObject::connect(page, &_MonthlyBatchSubmitPage::submitFinished, [&finished] { finished = true; });
        tap(submitButton(page));
        EXPECT_TRUE(Ui::waitUntil([&] { return finished; }));
        // The lambda refers to a local variable. Left connected, a later sending from the same
        // page would write to it after this function has returned.
        QObject::disconnect(connection);
        return NorvoSnackBar::currentText(page);
    }

    // Reads the state from the card's own property and not from its colours or buttons. A card
    // that is not shown fails the test and counts as unlocked, so call this only when the page is
    // loaded.
    static bool isLocked(QWidget *page, int index)
    {
        auto *card = entryWidget<DovraneWatermarkCard>(page, u"monthlyEntryCard"_s, index);
        EXPECT_TRUE(card) << "card " << index;
        return card && card->property("locked").toBool();
    }

    // Released by TearDown and not by the destructor, so that the pages are gone before the base
    // fixture is taken down.
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// One subject in each state

struct EntryStateCase
{
    // Becomes the test's name as well, so it has to be unique and made of letters and digits.
    const char *name;
    bool sent;
    QString unlockStatus; // empty: no unlock request
    bool locked;
    QString notice;       // the object name of the state's own line, if any
    bool unlockButton;
    // The expected text, and through it the expected enabled state: the button must be on exactly
    // when this is kSubmit.
    QString button;
};

// Makes a failure message show the case's name instead of the raw bytes of the struct.
void PrintTo(const EntryStateCase &c, std::ostream *os) { *os << c.name; }

class MonthlyEntryState : public TeacherMonthlyPlansTest, public ::testing::WithParamInterface<EntryStateCase>
{
};

// Seeds one subject in the given state and checks the parts every state shares first. Locked
// states end after their sent pages and lesson count; the two open states go on to the form, its
// prefilled values and the tick box.
TEST_P(MonthlyEntryState, ShowsItsCardAndBottomButton)
{
    const EntryStateCase &c = GetParam();
    if (c.sent)
        seedPlan(u"p1"_s, assignment());
    if (!c.unlockStatus.isEmpty()) {
        // An older request of the other status first: only the newest counts.
        seedUnlock(u"e0"_s, u"p1"_s, c.unlockStatus == u"rejected"_s ? u"used"_s : u"rejected"_s,
                   u"2026-03-02T08:00:00.000Z"_s);
        // Three days newer than the other request, so this status must win. In the "used" case,
        // for example, the older one is rejected, and a page that read it would show the rejected
        // notice and fail.
        seedUnlock(u"e1"_s, u"p1"_s, c.unlockStatus, u"2026-03-05T08:00:00.000Z"_s);
    }
    _MonthlyBatchSubmitPage *page = openBatch({assignment()});
    EXPECT_EQ(Ui::shownText(page, u"monthlyBatchTitle"_s), u"إرسال خطة المواد - مدرسة النور"_s);
    ASSERT_EQ(page->data().size(), 1);

    EXPECT_EQ(isLocked(page, 0), c.locked);
    EXPECT_EQ(submitButton(page)->text(), c.button);
    EXPECT_EQ(submitButton(page)->isEnabled(), c.button == kSubmit);
    EXPECT_EQ(entryWidget(page, u"monthlyEntryUnlock"_s, 0) != nullptr, c.unlockButton);
    // Both notices are looked up in every state, so one that appears where it does not belong
    // fails just like one that is missing.
    for (const char *notice : {"monthlyEntryPending", "monthlyEntryRejected"})
        EXPECT_EQ(entryWidget(page, QString::fromLatin1(notice), 0) != nullptr, c.notice == QLatin1String(notice))
            << notice;
    if (c.notice == u"monthlyEntryPending"_s)
        EXPECT_EQ(Ui::shownText(page, u"monthlyEntryPendingReason_0"_s), u"السبب: خطأ في الصفحات"_s);

    if (c.locked) {
        EXPECT_EQ(Ui::shownText(page, u"monthlyEntryTitle_0"_s), u"رياضيات"_s);
        EXPECT_EQ(Ui::shownText(page, u"monthlyEntrySentPages_0"_s), u"الخطة المرسلة: من صفحة 4 إلى صفحة 18"_s);
        // The plan runs from 1 to 31 March 2026 and the only lesson of the week is on Sunday: the
        // 1st, 8th, 15th, 22nd and 29th make 5.
        EXPECT_EQ(Ui::shownText(page, u"monthlyEntryLessons_0"_s), u"عدد الحصص ضمن فترة الخطة: 5 حصة"_s);
        // A locked subject has no tick box, so it cannot be picked for sending. The checks after
        // this block need the form and would find nothing.
        EXPECT_FALSE(entryWidget(page, u"monthlyEntryCheck"_s, 0));
        return;
    }
    auto *check = entryWidget<QCheckBox>(page, u"monthlyEntryCheck"_s, 0);
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->text(), u"رياضيات"_s);
    // Only two states get this far, never sent and unlock approved, so this one flag picks between
    // all the expected values below.
    const bool approved = c.unlockStatus == u"approved"_s;
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntrySubtitle_0"_s),
              (approved ? u"الرابع • شعبة أ • فتح معتمد لمرة واحدة"_s : u"الرابع • شعبة أ"_s)
                  + u"\nعدد الحصص ضمن الفترة: 5"_s);
    EXPECT_EQ(entryWidget<DovraneWatermarkCard>(page, u"monthlyEntryCard"_s, 0)->backgroundColor(),
              approved ? QColor::fromRgba(_MonthlyBatchSubmitPage::approvedTint) : QColor(Qt::white));
    // Filled with what was sent when the unlock is approved, empty before the first sending.
    EXPECT_EQ(entryWidget<QLineEdit>(page, u"monthlyEntryFrom"_s, 0)->text(), approved ? u"4"_s : u""_s);
    EXPECT_EQ(entryWidget<QLineEdit>(page, u"monthlyEntryTo"_s, 0)->text(), approved ? u"18"_s : u""_s);
    EXPECT_EQ(entryWidget<QPlainTextEdit>(page, u"monthlyEntryDetails"_s, 0)->toPlainText(),
              approved ? u"ما أرسل"_s : u""_s);

    // Unticked, the fields go and so does the sending; ticked again, what was typed is back.
    fill(page, 0, u"2"_s, u"9"_s);
    // It is the only subject on the page, so taking its tick away leaves nothing to send and the
    // button falls back to its locked text.
    tapCheckBox(check);
    EXPECT_FALSE(entryWidget(page, u"monthlyEntryFields"_s, 0));
    EXPECT_EQ(submitButton(page)->text(), kLockedButton);
    EXPECT_FALSE(submitButton(page)->isEnabled());
    tapCheckBox(check);
    EXPECT_EQ(entryWidget<QLineEdit>(page, u"monthlyEntryTo"_s, 0)->text(), u"9"_s);
    EXPECT_TRUE(submitButton(page)->isEnabled());
}

// The open states are the first and the last. Among the locked ones only a pending request hides
// the unlock button; after a used or a rejected request the teacher may ask again.
INSTANTIATE_TEST_SUITE_P(States, MonthlyEntryState, ::testing::Values(
    EntryStateCase{"NotSent", false, {}, false, {}, false, kSubmit},
    EntryStateCase{"SentWithoutUnlock", true, {}, true, {}, true, kLockedButton},
    EntryStateCase{"SentAfterAnUnlockWasUsed", true, u"used"_s, true, {}, true, kLockedButton},
    EntryStateCase{"UnlockPending", true, u"pending"_s, true, u"monthlyEntryPending"_s, false, kLockedButton},
    EntryStateCase{"UnlockRejected", true, u"rejected"_s, true, u"monthlyEntryRejected"_s, true, kLockedButton},
    EntryStateCase{"UnlockApproved", true, u"approved"_s, false, {}, false, kSubmit}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TeacherMonthlyPlansTest, OnlyPlansOfTheOpenRequestCountAndOldPageFieldsAreRead)
{
    seedRequest(u"r2"_s, {teacher.id});
    // Same teacher and same subject as the first entry, but for r2. Matching by subject alone
    // would wrongly lock that entry with pages 2 to 3.
    seedPlan(u"p_other"_s, assignment(), {{"fromPage", 2}, {"toPage", 3}}, u"r2"_s);
    seedPlan(u"p_science"_s, subject(u"علوم"_s), {{"pageFrom", 7}, {"pageTo", 12}});
    // Stored without any page field, to show what the card falls back to.
    seedPlan(u"p_arabic"_s, subject(u"عربي"_s), {});

    _MonthlyBatchSubmitPage *page = openBatch({assignment(), subject(u"علوم"_s), subject(u"عربي"_s)});

    EXPECT_FALSE(isLocked(page, 0)) << "a plan of another request is not this one's";
    EXPECT_TRUE(isLocked(page, 1));
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntrySentPages_1"_s), u"الخطة المرسلة: من صفحة 7 إلى صفحة 12"_s);
    // The fixture's only schedule row is for mathematics, so science has no lesson to count even
    // though its plan covers the whole month.
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntryLessons_1"_s), u"عدد الحصص ضمن فترة الخطة: 0 حصة"_s);
    // Missing pages are shown as first page 1 and last page 0.
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntrySentPages_2"_s), u"الخطة المرسلة: من صفحة 1 إلى صفحة 0"_s);
}

// ---------------------------------------------------------------------------------------------
// The batch

struct BatchCheckCase
{
    const char *name;
    QString from;
    QString to;
    // The whole text of the bar, including the name of the subject that was refused.
    QString bar;
};

void PrintTo(const BatchCheckCase &c, std::ostream *os) { *os << c.name; }

class MonthlyBatchCheck : public TeacherMonthlyPlansTest, public ::testing::WithParamInterface<BatchCheckCase>
{
};

// The first and third subjects are valid and only the second is not. If each were checked just
// before its own sending, the first would already be stored when the second failed, and the
// comparison of the records would show it.
TEST_P(MonthlyBatchCheck, OfTheSecondSubjectSendsNothingAndNamesIt)
{
    _MonthlyBatchSubmitPage *page = openBatch({assignment(), subject(u"علوم"_s), subject(u"عربي"_s)});
    fill(page, 0, u"1"_s, u"10"_s);
    fill(page, 1, GetParam().from, GetParam().to);
    fill(page, 2, u"3"_s, u"6"_s);
    // Taken after the page has loaded and been filled, so any difference later can come only from
    // the sending.
    const QByteArray before = committeeRecordsText();

    EXPECT_EQ(submit(page), GetParam().bar);
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(entryWidget<QLineEdit>(page, u"monthlyEntryFrom"_s, 1)->text(), GetParam().from) << "typed values stay";
}

// An empty last page and a first page of 0 both count as not filled in; 9 to 4 has two valid
// numbers in the wrong order. Equal pages are allowed, as the test that sends 5 to 5 shows.
INSTANTIATE_TEST_SUITE_P(Pages, MonthlyBatchCheck, ::testing::Values(
    BatchCheckCase{"AnEmptyPage", u"4"_s, u""_s, u"أكمل الصفحات لمادة علوم"_s},
    BatchCheckCase{"AZeroPage", u"0"_s, u"4"_s, u"أكمل الصفحات لمادة علوم"_s},
    BatchCheckCase{"TheLastBeforeTheFirst", u"9"_s, u"4"_s,
                   u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية لمادة علوم"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Mathematics is locked by its plan and science is unticked by hand, so the page has subjects but
// none of them can be sent.
TEST_F(TeacherMonthlyPlansTest, NothingTickedSendsNothing)
{
    seedPlan(u"p1"_s, assignment());
    _MonthlyBatchSubmitPage *page = openBatch({assignment(), subject(u"علوم"_s)});
    tapCheckBox(entryWidget<QCheckBox>(page, u"monthlyEntryCheck"_s, 1));
    EXPECT_FALSE(submitButton(page)->isEnabled());
    // The button is off; the sending itself refuses as well.
    wait(page->_submit());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"اختر مادة واحدة على الأقل للإرسال"_s);
    // The one plan is the seeded one.
    EXPECT_EQ(storedPlans(u"teacher_monthly_plans"_s).size(), 1);
}

TEST_F(TeacherMonthlyPlansTest, TheTickedSubjectsAreSentOneAfterAnotherAndLockedAfterwards)
{
    _MonthlyBatchSubmitPage *page = openBatch({assignment(), subject(u"علوم"_s), subject(u"عربي"_s)});
    // The spaces around the details are there to be trimmed: the stored text is read back without
    // them.
    fill(page, 0, u"1"_s, u"10"_s, u"  الكسور  "_s);
    fill(page, 1, u"5"_s, u"5"_s);
    // The third subject keeps its empty pages. Unticked, it is left out of the check as well as
    // the sending, or the whole batch would be refused.
    tapCheckBox(entryWidget<QCheckBox>(page, u"monthlyEntryCheck"_s, 2));

    EXPECT_EQ(submit(page), u"تم إرسال 2 خطة مادة بنجاح"_s);
    // The end of the sending does not mean that the reload is done. isLoaded is asked first
    // because isLocked fails the test when the card is not on the page.
    ASSERT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && isLocked(page, 0); }));
    EXPECT_TRUE(isLocked(page, 1));
    EXPECT_FALSE(isLocked(page, 2));
    EXPECT_EQ(submitButton(page)->text(), kSubmit) << "the third is open and ticked again after the reload";

    const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans[0].value(u"subjectName"_s).toString(), u"رياضيات"_s);
    EXPECT_EQ(plans[0].value(u"details"_s).toString(), u"الكسور"_s);
    EXPECT_EQ(plans[0].value(u"toPage"_s).toInt(), 10);
    EXPECT_EQ(plans[1].value(u"subjectName"_s).toString(), u"علوم"_s);
    EXPECT_EQ(plans[1].value(u"fromPage"_s).toInt(), 5);
    EXPECT_EQ(plans[1].value(u"toPage"_s).toInt(), 5);
}

// The page's own check looks at the pages typed, which are all valid here, so the refusal comes
// from the service in the middle of the batch. What was sent before it is not taken back.
TEST_F(TeacherMonthlyPlansTest, ARefusalOfTheSecondSubjectKeepsTheFirstSentAndLockedAfterTheReload)
{
    // The request covers s1 only: the service refuses the subject of s2.
    _MonthlyBatchSubmitPage *page =
        openBatch({assignment(), subject(u"علوم"_s, u"s2"_s), subject(u"عربي"_s)});
    fill(page, 0, u"1"_s, u"10"_s);
    fill(page, 1, u"2"_s, u"8"_s);
    fill(page, 2, u"3"_s, u"6"_s);

    EXPECT_EQ(submit(page), u"تعذر إرسال الخطط: هذه المادة خارج نطاق طلب اللجنة"_s);
    QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 1) << "the first stays sent, the third is never tried";
    EXPECT_EQ(plans[0].value(u"subjectName"_s).toString(), u"رياضيات"_s);
    // The data in memory still has no plan for the first subject, although one is stored. This
    // leaves the typed values of the third in place after the failure.
    EXPECT_FALSE(page->data().entry(0)->plan) << "the page is not reloaded";
    EXPECT_EQ(entryWidget<QLineEdit>(page, u"monthlyEntryTo"_s, 2)->text(), u"6"_s);

    // Reloading by hand brings the page in line with the storage: only the subject that was really
    // sent is locked.
    wait(page->_reload());
    EXPECT_TRUE(isLocked(page, 0));
    EXPECT_FALSE(isLocked(page, 1));
    EXPECT_FALSE(isLocked(page, 2));
}

TEST_F(TeacherMonthlyPlansTest, AnApprovedUnlockAllowsOneMoreSendingAndIsSpent)
{
    seedPlan(u"p1"_s, assignment());
    seedUnlock(u"e1"_s, u"p1"_s, u"approved"_s, u"2026-03-05T08:00:00.000Z"_s);
    _MonthlyBatchSubmitPage *page = openBatch({assignment()});
    // Only the last page is changed. The first page keeps the 4 filled in from the sent plan, and
    // the stored result is expected to be 4 to 25.
    entryWidget<QLineEdit>(page, u"monthlyEntryTo"_s, 0)->setText(u"25"_s);

    EXPECT_EQ(submit(page), u"تم إرسال 1 خطة مادة بنجاح"_s);
    ASSERT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && isLocked(page, 0); }));
    // With the approval spent, the subject is locked again and a new unlock can be asked for.
    EXPECT_TRUE(entryWidget(page, u"monthlyEntryUnlock"_s, 0));
    const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 1);
    // Sending again updates the existing plan under its own id: there is still one document, and
    // it is p1.
    EXPECT_EQ(plans[0].value(u"_documentId"_s).toString(), u"p1"_s);
    EXPECT_EQ(plans[0].value(u"fromPage"_s).toInt(), 4);
    EXPECT_EQ(plans[0].value(u"toPage"_s).toInt(), 25);
    EXPECT_EQ(stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s).value(u"status"_s).toString(), u"used"_s);
}

TEST_F(TeacherMonthlyPlansTest, AMessageWithoutARequestOpensAPageWhoseSendingIsRefused)
{
    // No period: today only, a Sunday with one lesson of mathematics.
    NorvoClock::setSource([] { return QDateTime::fromString(u"2026-03-08T09:00:00.000Z"_s, Qt::ISODateWithMs)
                                          .toMSecsSinceEpoch() * 1000; });
    // The empty id stands for a message that names no request. The page still opens and counts
    // lessons; the service refuses only when something is sent.
    _MonthlyBatchSubmitPage *page = openBatch({assignment()}, QString());
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntrySubtitle_0"_s), u"الرابع • شعبة أ\nعدد الحصص ضمن الفترة: 1"_s);
    fill(page, 0, u"1"_s, u"3"_s);
    EXPECT_EQ(submit(page), u"تعذر إرسال الخطط: طلب الخطة غير موجود"_s);
    EXPECT_TRUE(storedPlans(u"teacher_monthly_plans"_s).isEmpty());
}

TEST_F(TeacherMonthlyPlansTest, AFailedLoadKeepsTheProgressIndicatorAndTheButtonOff)
{
    CapturedLog log;
    // Just one read fails. The page is then expected to stay in its loading state and not to show
    // an empty list.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    // Built here and not through openBatch, which expects the load to succeed.
    auto *page = new _MonthlyBatchSubmitPage(profile(), u"r1"_s, kSchoolName, {assignment()});
    window->push(page);
    // The failure shows nothing on the screen, so the log line is what tells the test that the
    // load has ended.
    ASSERT_TRUE(Ui::waitUntil([&] { return log.contains(u"MonthlyBatchSubmitPage:"_s); }));
    EXPECT_TRUE(Ui::findShown(page, u"monthlyBatchLoading"_s));
    EXPECT_FALSE(Ui::findShown(page, u"monthlyBatchList"_s));
    EXPECT_EQ(submitButton(page)->text(), kLockedButton);
    EXPECT_FALSE(submitButton(page)->isEnabled());
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty()) << "nothing is reported";
}

// ---------------------------------------------------------------------------------------------
// The unlock dialog

class MonthlyUnlockDialog : public TeacherMonthlyPlansTest
{
protected:
    // Needs the first subject to be locked with its unlock button shown. The dialog is looked up
    // by name among the open ones, since the page does not hand it out.
    QDialog *openUnlock(_MonthlyBatchSubmitPage *page)
    {
        tap(entryWidget<QPushButton>(page, u"monthlyEntryUnlock"_s, 0));
        QDialog *dialog = nullptr;
        EXPECT_TRUE(Ui::waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"monthlyUnlockDialog"_s)) != nullptr; }));
        return dialog;
    }

    // Returns the bar shown on the dialog itself, which matters only when the reason is refused
    // and the dialog stays open. After an accepted reason the answer appears on the page's bar
    // instead.
    static QString sendReason(QDialog *dialog, const QString &reason)
    {
        dialog->findChild<QPlainTextEdit *>(u"monthlyUnlockReason"_s)->setPlainText(reason);
        tap(dialog->findChild<QPushButton *>(u"monthlyUnlockSend"_s));
        return NorvoSnackBar::currentText(dialog);
    }

    static QList<QVariantMap> unlockRequests() { return storedPlans(u"exam_monthly_plan_edit_requests"_s); }
};

TEST_F(MonthlyUnlockDialog, TwoCharactersKeepItOpenAndThreeFileTheRequest)
{
    seedPlan(u"p1"_s, assignment());
    _MonthlyBatchSubmitPage *page = openBatch({assignment()});
    QDialog *dialog = openUnlock(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"طلب فتح الخطة"_s);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(u"monthlyUnlockReason"_s)->placeholderText(),
              u"اكتب سبب طلب فتح الخطة..."_s);

    // Five characters are typed but only two remain after trimming, so the length is measured on
    // the trimmed text.
    EXPECT_EQ(sendReason(dialog, u"  اب "_s), u"اكتب سبب فتح الخطة بشكل واضح"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"monthlyUnlockDialog"_s), dialog);
    EXPECT_TRUE(unlockRequests().isEmpty());

    bool finished = false;
    QObject::connect(page, &_MonthlyBatchSubmitPage::editRequestFinished, [&finished] { finished = true; });
    // Three letters after trimming are just enough, and the stored reason below is the trimmed
    // one.
    sendReason(dialog, u" ابج "_s);
    ASSERT_TRUE(Ui::waitUntil([&] { return finished; }));
    EXPECT_FALSE(NorvoDialogs::findOpen(u"monthlyUnlockDialog"_s));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إرسال طلب فتح الخطة إلى اللجنة"_s);
    const QList<QVariantMap> requests = unlockRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(u"planId"_s).toString(), u"p1"_s);
    EXPECT_EQ(requests[0].value(u"reason"_s).toString(), u"ابج"_s);
    EXPECT_EQ(requests[0].value(u"status"_s).toString(), u"pending"_s);
    EXPECT_EQ(requests[0].value(u"committeeUid"_s).toString(), committee.id);

    // Reloaded: the request waits, and nothing more can be asked.
    ASSERT_TRUE(Ui::waitUntil([&] { return page->isLoaded() && entryWidget(page, u"monthlyEntryPending"_s, 0); }));
    EXPECT_EQ(Ui::shownText(page, u"monthlyEntryPendingReason_0"_s), u"السبب: ابج"_s);
    EXPECT_FALSE(entryWidget(page, u"monthlyEntryUnlock"_s, 0));
}

// The signal that ends an unlock request is sent after a cancel too. It is therefore counted: 1
// after the cancel, 2 after the refused request.
TEST_F(MonthlyUnlockDialog, CancelFilesNothingAndTheServicesRefusalReachesTheBar)
{
    seedPlan(u"p1"_s, assignment());
    // The newest is rejected, so the button is offered; an older one still waits.
    seedUnlock(u"e0"_s, u"p1"_s, u"pending"_s, u"2026-03-02T08:00:00.000Z"_s);
    // The page looks at the newest request only and offers the button, while the service also
    // finds the older pending one. That difference is what lets the test reach the service's
    // refusal.
    seedUnlock(u"e1"_s, u"p1"_s, u"rejected"_s, u"2026-03-05T08:00:00.000Z"_s);
    _MonthlyBatchSubmitPage *page = openBatch({assignment()});
    const QByteArray before = committeeRecordsText();

    int finished = 0;
    QObject::connect(page, &_MonthlyBatchSubmitPage::editRequestFinished, [&finished] { ++finished; });
    QDialog *dialog = openUnlock(page);
    ASSERT_TRUE(dialog);
    tap(dialog->findChild<QPushButton *>(u"monthlyUnlockCancel"_s));
    ASSERT_TRUE(Ui::waitUntil([&] { return finished == 1 && !NorvoDialogs::findOpen(u"monthlyUnlockDialog"_s); }));
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty());

    dialog = openUnlock(page);
    ASSERT_TRUE(dialog);
    sendReason(dialog, u"صفحات خاطئة"_s);
    ASSERT_TRUE(Ui::waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر إرسال الطلب: يوجد طلب تعديل قيد المراجعة لهذه المادة"_s);
    // The records are the same as before both dialogs: neither the cancel nor the refusal stored
    // anything.
    EXPECT_EQ(committeeRecordsText(), before);
}

// ---------------------------------------------------------------------------------------------
// The requests of the school

TEST_F(TeacherMonthlyPlansTest, TheRequestsOfTheSchoolComeNewestFirstWithTheirNotes)
{
    // Fills in what most messages share, the teacher as recipient and the monthly request type,
    // unless the test gives its own value. A message with an unwanted recipient or type therefore
    // has to name it.
    const auto message = [this](const QString &id, QJsonObject fields) {
        fields.insert(u"recipientUid"_s, fields.value(u"recipientUid"_s).toString(teacher.id));
        if (!fields.contains(u"type"_s))
            fields.insert(u"type"_s, u"monthlyPlanRequest"_s);
        StandIn::seedDocument(u"exam_committee_messages"_s, id, fields);
    };
    // Names its school only in a list, with s1 in second place, and has no end of period and no
    // committee name.
    message(u"m_old"_s, {{"requestId", "r1"}, {"schoolIds", QJsonArray{"s2", "s1"}},
                         {"createdAt", "2026-03-01T08:00:00.000Z"}, {"periodStart", "2026-03-01T00:00:00.000Z"}});
    // A period chosen as local days and stored as UTC: shown by the local day, three hours east.
    message(u"m_new"_s, {{"requestId", "r1"}, {"schoolId", "s1"}, {"committeeName", "لجنة النور"},
                         {"note", "  قبل نهاية الشهر "}, {"createdAt", "2026-03-05T08:00:00.000Z"},
                         {"periodStart", "2026-02-28T21:00:00.000Z"}, {"periodEnd", "2026-03-30T21:00:00.000Z"}});
    // Without a creation date it must sort last and still be listed. The blank committee name has
    // to give way to the general one.
    message(u"m_undated"_s, {{"requestId", "r1"}, {"schoolId", "s1"}, {"committeeName", "  "}});
    // This message and the next two each miss one condition: type, school or recipient. They carry
    // the latest date of all, so one that slipped through would stand at the top of the list.
    message(u"m_type"_s, {{"type", "questionDeliveryRequest"}, {"schoolId", "s1"},
                          {"createdAt", "2026-03-09T08:00:00.000Z"}});
    message(u"m_school"_s, {{"schoolIds", QJsonArray{"s2"}}, {"schoolId", "s2"},
                            {"createdAt", "2026-03-09T08:00:00.000Z"}});
    message(u"m_other"_s, {{"recipientUid", otherTeacher.id}, {"schoolId", "s1"},
                           {"createdAt", "2026-03-09T08:00:00.000Z"}});

    _TeacherMonthlyRequestsSchoolPage *page = openRequests();
    EXPECT_EQ(Ui::shownText(page, u"monthlyRequestsTitle"_s), u"الخطة الشهرية - مدرسة النور"_s);
    QStringList ids;
    for (const QVariantMap &request : page->requests())
        ids << RecordText::documentId(request);
    EXPECT_EQ(ids, (QStringList{u"m_new"_s, u"m_old"_s, u"m_undated"_s}));

    const auto card = [&](int i) { return Ui::findShown<ProCard>(page, u"monthlyRequestCard_"_s + QString::number(i)); };
    ASSERT_TRUE(card(0) && card(1) && card(2));
    // 21:00 UTC on 28 February is midnight on 1 March three hours east, and 21:00 on 30 March is
    // the start of the 31st. Shown by the UTC day, both dates would be one day early.
    EXPECT_EQ(card(0)->title(), u"01/03/2026 - 31/03/2026"_s);
    EXPECT_EQ(card(0)->subtitle(), u"لجنة النور\nقبل نهاية الشهر"_s);
    EXPECT_EQ(card(1)->title(), u"01/03/2026 - -"_s);
    EXPECT_EQ(card(1)->subtitle(), u"اللجنة الامتحانية"_s);
    // A missing date becomes a dash, so with both ends missing the separator stands between two of
    // them.
    EXPECT_EQ(card(2)->title(), u"- - -"_s);
    EXPECT_EQ(card(2)->subtitle(), u"اللجنة الامتحانية"_s);
}

TEST_F(TeacherMonthlyPlansTest, ARequestOpensItsBatchPageAndTheListIsReadAgainOnTheWayBack)
{
    _TeacherMonthlyRequestsSchoolPage *page = openRequests();
    EXPECT_EQ(Ui::shownText(page, u"monthlyRequestsMessage"_s), u"لا توجد طلبات خطة شهرية لهذه المدرسة حالياً"_s);

    // The message is stored after the list was loaded, so the page is popped and opened afresh to
    // read it.
    seedRequestMessage(u"m1"_s, u"r1"_s, teacher);
    window->popPage(page);
    ASSERT_TRUE(Ui::waitUntil([&] { return !window->isAnimating() && window->depth() == 1; }));
    page = openRequests();
    ProCard *card = Ui::findShown<ProCard>(page, u"monthlyRequestCard_0"_s);
    ASSERT_TRUE(card);

    // The tap goes to the card inside the ProCard, found as its child.
    tap(card->findChild<DovraneWatermarkCard *>());
    _MonthlyBatchSubmitPage *batch = nullptr;
    ASSERT_TRUE(Ui::waitUntil([&] {
        batch = qobject_cast<_MonthlyBatchSubmitPage *>(window->top());
        return batch && batch->isLoaded() && !window->isAnimating();
    }));
    EXPECT_EQ(batch->requestId(), u"r1"_s);
    // One subject, the single assignment that openRequests gave to the list page and that was
    // passed on from there.
    EXPECT_EQ(batch->data().size(), 1);

    // A second request arrives while the batch page is open; back on the list it is shown.
    seedRequest(u"r2"_s, {teacher.id});
    seedRequestMessage(u"m2"_s, u"r2"_s, teacher);
    tap(Ui::findShown<QPushButton>(batch, u"monthlyBatchBack"_s));
    // The same page object has to be on top again with two requests, which shows that it read the
    // list anew by itself and was not replaced by another page.
    ASSERT_TRUE(Ui::waitUntil([&] { return window->top() == page && page->isLoaded() && page->requests().size() == 2; }));
}

} // namespace teacher_monthly_plans_test
