// The founder's home, signed in as a real founder account: the schools and cards a table of
// profiles gives, the screens the cards open (read-only), the live refunds card, a failed school
// read and its retry, and the founder's schools that lead into the day book.
#include "ui_fixture.h"
#include "widget_input.h"

#include "accounting/dovrane_daily_accountant_page.h"
#include "accounting/monitor_refund_schools_page.h"
#include "investor/founder_financial_summary_page.h"
#include "investor/founder_home_page.h"
#include "investor/investor_success_rates_page.h"
#include "supervision/monitor_audit_pages.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// Used both to create the account and to sign in, so the two steps in signInFounder cannot
// disagree.
const QString kFounderPassword = u"founder-home-1"_s;

// Each test gets its own navigator window over the same four schools. The helpers judge navigation
// by the window's depth: a tap that opens a page adds one, a pop takes one away.
class FounderHomeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // By name: s3 "أ", s1 "ب"; s2 has only a schoolName, s4 neither.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "ب"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"schoolName", "ج"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "أ"}});
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"city", "البصرة"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1400);
        // A blank bottom page, so that the home is pushed on top of something and popTop has a
        // page to go back to.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so its pages are destroyed while what UiTest set up is still
        // there.
        window.reset();
        UiTest::TearDown();
    }

    // A founder (an accounts account with the founder mark) signed in; its record with its uid.
    QVariantMap signInFounder(const QString &username, QJsonObject record)
    {
        // The record is a copy, so the caller's case stays unchanged; insert replaces a role or
        // founder mark already in it.
        record.insert(u"role"_s, u"investor"_s);
        record.insert(u"isFounder"_s, true);
        const QString uid = seedAccount(username, kFounderPassword, record);
        signInAs(username, kFounderPassword);
        QVariantMap profile = record.toVariantMap();
        // The uid exists only once the account is seeded, so it is added to the profile and not to
        // the stored record.
        profile.insert(u"uid"_s, uid);
        return profile;
    }

    // An Error state ends the wait as well as a loaded list, so the caller has to check state()
    // itself. The wait for the animation matters too, because the tests tap cards right after this
    // returns.
    FounderHomePage *openHome(const QVariantMap &profile)
    {
        auto *home = new FounderHomePage(profile);
        window->push(home);
        EXPECT_TRUE(waitUntil([&] {
            return home->state() != FounderHomePage::State::Loading && !window->isAnimating();
        }));
        return home;
    }

    // Returns null when no page was pushed in time. A qobject_cast of null is null again, so one
    // null check in the caller catches both a card that opened nothing and a card that opened the
    // wrong page.
    QWidget *tapAndWaitForTop(QWidget *control)
    {
        const int before = window->depth();
        tap(control);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }));
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    // Returns void because ASSERT_TRUE needs that. A failure here leaves only this helper; the
    // calling test goes on.
    void popTop()
    {
        const int before = window->depth();
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    // Keeps the order of the list, so comparing the result also checks how the schools are sorted.
    static QStringList idsOf(const QList<QVariantMap> &schools)
    {
        QStringList ids;
        for (const QVariantMap &school : schools)
            ids << RecordText::documentId(school);
        return ids;
    }

    std::unique_ptr<NorvoNavigator> window;
};

// Every case signs in its own account, checks a fresh home, then pops it and signs out, so no case
// starts from the previous one's page or session.
TEST_F(FounderHomeTest, TheSchoolsHeaderAndCardsFollowTheProfile)
{
    struct Case
    {
        const char *what;
        QJsonObject record;
        QStringList shown;
        QString description;
        // These cards depend on the ids left in the profile, not on the schools found. With
        // "gone1" and a blank the list shows no school, yet one usable id remains, so they stay
        // enabled while the school cards do not.
        bool idCards;     // success rates, the two audits, the refunds
        bool schoolCards; // the summary and the day book
    };
    // In the last case five ids give four schools: "gone" has no document and " s1 " counts once
    // its spaces are trimmed. By name they come out as s4, s3, s1, s2. The nameless s4 leads,
    // although the text shown for it, "مدرسة", would sort after "ج".
    const Case cases[] = {
        {"no list", {}, {}, u"لا توجد مدارس مرتبطة بهذا الحساب"_s, false, false},
        {"an empty list", {{"schoolIds", QJsonArray{}}}, {}, u"لا توجد مدارس مرتبطة بهذا الحساب"_s, false, false},
        {"only schools that are gone", {{"schoolIds", QJsonArray{"gone1", " "}}}, {},
         u"لا توجد مدارس مرتبطة بهذا الحساب"_s, true, false},
        {"three schools by name, one gone", {{"schoolIds", QJsonArray{"s2", " s1 ", "gone", "s3", "s4"}}},
         {u"s4"_s, u"s3"_s, u"s1"_s, u"s2"_s}, u"4 مدارس مرتبطة"_s, true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject record = c.record;
        record.insert(u"fullName"_s, u"أبو علي"_s);
        // The counter gives each case its own user name, from founder.case1 to founder.case4.
        FounderHomePage *home = openHome(signInFounder(u"founder.case"_s + QString::number(++n), record));
        ASSERT_EQ(home->state(), FounderHomePage::State::Schools);
        EXPECT_EQ(idsOf(home->schools()), c.shown);
        ASSERT_NE(home->header(), nullptr);
        EXPECT_EQ(home->header()->name(), u"أبو علي"_s);
        EXPECT_EQ(home->header()->roleTitle(), u"حساب المؤسس"_s);
        EXPECT_EQ(home->header()->description(), c.description);
        ASSERT_EQ(home->cards().size(), 6);
        EXPECT_EQ(home->card(FounderHomePage::FinancialSummaryCard)->isEnabled(), c.schoolCards);
        EXPECT_EQ(home->card(FounderHomePage::DayBookCard)->isEnabled(), c.schoolCards);
        for (auto which : {FounderHomePage::SuccessRatesCard, FounderHomePage::GradeChangesCard,
                           FounderHomePage::DeletedPaymentsCard, FounderHomePage::RefundsCard})
            EXPECT_EQ(home->card(which)->isEnabled(), c.idCards) << home->card(which)->title().toStdString();
        // The notice is expected only for an empty list; with schools present its text must come
        // back empty.
        EXPECT_EQ(shownText(home, u"founderHomeNoSchools"_s),
                  c.shown.isEmpty() ? u"لم يتم ربط مدارس بهذا الحساب بعد."_s : QString());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shownText(home, u"founderHomeSchoolName_s2"_s), u"ج"_s);
            EXPECT_EQ(shownText(home, u"founderHomeSchoolName_s4"_s), u"مدرسة"_s);
        }
        // A disabled card takes no tap.
        if (!c.schoolCards) {
            const int before = window->depth();
            tap(home->card(FounderHomePage::DayBookCard));
            // Lets a page that the tap might have queued be pushed before the depth is compared;
            // otherwise the check could pass too early.
            QCoreApplication::processEvents();
            EXPECT_EQ(window->depth(), before);
        }
        popTop();
        wait(AuthService::signOut());
    }
}

// One home is used for all six cards, and each opened page is popped before the next tap, since
// the cards can be tapped only while the home is on top.
TEST_F(FounderHomeTest, TheCardsOpenTheirScreensReadOnlyWithTheFoundersSchools)
{
    const QVariantMap profile = signInFounder(u"founder.open"_s, {{"schoolIds", QJsonArray{"s1", "s3"}}});
    const QString uid = profile.value(u"uid"_s).toString();
    FounderHomePage *home = openHome(profile);

    EXPECT_NE(qobject_cast<FounderFinancialSummaryPage *>(
                  tapAndWaitForTop(home->card(FounderHomePage::FinancialSummaryCard))),
              nullptr);
    popTop();

    auto *rates = qobject_cast<InvestorSuccessRatesPage *>(tapAndWaitForTop(home->card(FounderHomePage::SuccessRatesCard)));
    ASSERT_NE(rates, nullptr);
    // The pages that take ids get them in the profile's order, s1 then s3, not in the order of the
    // names.
    EXPECT_EQ(rates->property("schoolIds").toStringList(), (QStringList{u"s1"_s, u"s3"_s}));
    popTop();

    auto *grades = qobject_cast<MonitorGradeChangesPage *>(tapAndWaitForTop(home->card(FounderHomePage::GradeChangesCard)));
    ASSERT_NE(grades, nullptr);
    EXPECT_EQ(grades->schoolIds(), (QStringList{u"s1"_s, u"s3"_s}));
    EXPECT_EQ(grades->viewerId(), uid);
    EXPECT_FALSE(grades->canEditMarks());
    popTop();

    auto *deleted =
        qobject_cast<MonitorDeletedPaymentsPage *>(tapAndWaitForTop(home->card(FounderHomePage::DeletedPaymentsCard)));
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->schoolIds(), (QStringList{u"s1"_s, u"s3"_s}));
    popTop();

    auto *refunds = qobject_cast<MonitorRefundSchoolsPage *>(tapAndWaitForTop(home->card(FounderHomePage::RefundsCard)));
    ASSERT_NE(refunds, nullptr);
    // Polled rather than read once, because the page may still be filling its list when the push
    // animation ends.
    EXPECT_TRUE(waitUntil([&] { return idsOf(refunds->schools()) == QStringList{u"s1"_s, u"s3"_s}; }));
    popTop();

    // The day book's schools, by name, each opening its day book read-only.
    auto *schools =
        qobject_cast<FounderAccountingSchoolsPage *>(tapAndWaitForTop(home->card(FounderHomePage::DayBookCard)));
    ASSERT_NE(schools, nullptr);
    // Here the order is by name, so s3 "أ" comes before s1 "ب", the reverse of the profile's list.
    EXPECT_EQ(idsOf(schools->schools()), (QStringList{u"s3"_s, u"s1"_s}));
    EXPECT_EQ(shownText(schools, u"founderAccountingSchoolName_s3"_s), u"أ"_s);
    auto *dayBook = qobject_cast<DovraneDailyAccountantPage *>(
        tapAndWaitForTop(find<QWidget>(schools, u"founderAccountingSchool_s1"_s)));
    ASSERT_NE(dayBook, nullptr);
    EXPECT_TRUE(dayBook->isReadOnly());
    EXPECT_EQ(dayBook->preferredSchoolId(), u"s1"_s);
    // The day book gets both schools, not just the tapped one, which is only its preferred school.
    EXPECT_EQ(idsOf(dayBook->schools()), (QStringList{u"s3"_s, u"s1"_s}));
}

TEST_F(FounderHomeTest, TheRefundsCardCountsTheLinkedSchoolsRefundsLive)
{
    FounderHomePage *home = openHome(signInFounder(u"founder.refunds"_s, {{"schoolIds", QJsonArray{"s1", "s3"}}}));
    _FounderActionCard *refunds = home->card(FounderHomePage::RefundsCard);
    EXPECT_EQ(refunds->description(), u"لا توجد استرجاعات مسجلة"_s);
    // Seeded after the home is open, so the card can change only by following the data. r1 and r2
    // give 1000.5 + 500 = 1500.5, shown rounded as 1,501; the amount "500" counts although it is
    // text. r3 belongs to s2, which is not linked, so the count is 2.
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r1"_s, {{"schoolId", "s1"}, {"amount", 1000.5}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r2"_s, {{"schoolId", "s3"}, {"amount", "500"}});
    StandIn::seedDocument(u"tuition_payment_refunds"_s, u"r3"_s, {{"schoolId", "s2"}, {"amount", 7}});
    EXPECT_TRUE(waitUntil([&] { return refunds->description() == u"2 عملية • 1,501 د.ع"_s; }))
        << refunds->description().toStdString();
}

TEST_F(FounderHomeTest, AFailedSchoolReadSaysSoAndARetryLoadsThem)
{
    const QVariantMap profile = signInFounder(u"founder.fail"_s, {{"schoolIds", QJsonArray{"s1"}}});
    // Armed after the sign-in, so that no read made while signing in can use up the single
    // failure.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    FounderHomePage *home = openHome(profile);
    ASSERT_EQ(home->state(), FounderHomePage::State::Error);
    // Only the start is compared, as the rest of the message depends on the error.
    EXPECT_TRUE(shownText(home, u"founderHomeError"_s).startsWith(u"تعذر تحميل المدارس: "_s));
    // The one failure is spent by now, so this read succeeds and the same home moves from Error to
    // Schools.
    tap(find<QWidget>(home, u"founderHomeRetry"_s));
    ASSERT_TRUE(waitUntil([&] { return home->state() == FounderHomePage::State::Schools; }));
    EXPECT_EQ(idsOf(home->schools()), QStringList{u"s1"_s});
    EXPECT_TRUE(home->card(FounderHomePage::DayBookCard)->isEnabled());
}

} // namespace
