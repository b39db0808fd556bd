// The live refund counter of the homes and the founder's refund schools, with the register they
// open read-only.
#include "refunds_fixture.h"

#include "accounting/monitor_refund_schools_page.h"
#include "accounting/refund_count_badge.h"
#include "investor/founder_home_page.h"
#include "services/norvo_document_store.h"
#include "widgets/dovrane_watermark_card.h"

using namespace Qt::StringLiterals;

namespace {

// Checks how refunds are counted and summed per school, first on a live badge and its pure tally,
// then on the founder's list of school cards. The tests on the fixture seed stored refunds, show a
// widget, and wait on the event loop until counts or texts arrive. Founder tests sign in before
// building a page, then read the cards by object name and follow taps to the page on top of the
// window. The later tests cover empty, failed and abandoned loads.
class RefundCount : public RefundsTest
{
protected:
    // The founder (an accounts account with the founder mark) of the schools given, signed in.
    QJsonObject signInFounder(const QJsonArray &schoolIds)
    {
        // The school ids go into the stored profile, but tests that build the schools page
        // directly still pass their own list to it.
        QJsonObject profile{{"role", "investor"}, {"isFounder", true}, {"fullName", "المؤسس"}, {"schoolIds", schoolIds}};
        // The uid is known only once the account exists, so it is added to the local copy
        // afterwards. The returned profile can then be handed to the founder's home as a complete
        // one.
        profile.insert(u"uid"_s, makeAccount(u"founder1"_s, profile));
        signInAs(u"founder1"_s);
        return profile;
    }

    static QString subtitle(const QWidget *page, const QString &schoolId)
    {
        return shownText(page, u"refundSchoolSubtitle_"_s + schoolId);
    }

    // The school cards shown, in order, by school id.
    static QStringList cardIds(const QWidget *page)
    {
        // The underscore in the prefix keeps out names such as refundSchoolTitle_sch1, and 13 is
        // the length of "refundSchool_", so "refundSchool_sch1" gives "sch1". A card that exists
        // but has not been shown yet is skipped, so callers have to wait for the cards.
        QStringList ids;
        for (auto *card : page->findChildren<DovraneWatermarkCard *>()) {
            if (card->objectName().startsWith(u"refundSchool_"_s) && !card->isHidden())
                ids << card->objectName().mid(13);
        }
        return ids;
    }
};

TEST_F(RefundCount, TheBadgeCountsEveryRefundOfItsSchoolsLive)
{
    // An old date and a cleared benefit do not keep a refund out, and the benefit is not taken off
    // the sum.
    seedRefund(u"a"_s, 150000, localIso(QDate(2020, 1, 1), QTime(9, 0)),
               {{"benefitAmount", 90000}, {"benefitCleared", true}});
    // This one has no date and its amount is text, yet it must add 50000.
    seedRefund(u"b"_s, 0, QString(), {{"schoolId", "sch2"}, {"amount", "50000"}, {"benefitAmount", 7}});
    // The trailing space makes this a different school id. Were it trimmed, the badge would reach
    // 3 and 200010 instead of 2 and 200000.
    seedRefund(u"c"_s, 10, localIso(QDate(2026, 6, 15), QTime(9, 0)), {{"schoolId", "sch1 "}});

    QList<std::pair<int, double>> built;
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    auto *badge = new RefundCountBadge({u"sch1"_s, u"sch2"_s}, [&built](int count, double total) -> QWidget * {
        built.append({count, total});
        auto *label = new QLabel(QString::number(count) + u" عملية استرجاع"_s);
        label->setObjectName(u"badgeText"_s);
        return label;
    });
    column->addWidget(badge);
    show(host);
    ASSERT_FALSE(built.isEmpty());
    // The builder must first run with zeros, before any refund has arrived, so the badge has
    // something to show while it loads.
    EXPECT_EQ(built.first(), (std::pair<int, double>{0, 0}));
    ASSERT_TRUE(waitUntil([&] { return badge->count() == 2; })) << badge->count() << " " << badge->total();
    EXPECT_EQ(badge->total(), 200000);
    EXPECT_EQ(built.last(), (std::pair<int, double>{2, 200000}));
    EXPECT_EQ(shownText(host, u"badgeText"_s), u"2 عملية استرجاع"_s);

    // A refund recorded later counts at once.
    QSignalSpy changed(badge, &RefundCountBadge::changed);
    // The spy is attached after the first two refunds are in, so what it records comes from this
    // one: 200000 + 25000 = 225000.
    seedRefund(u"d"_s, 25000, localIso(QDate(2026, 6, 15), QTime(10, 0)));
    ASSERT_TRUE(waitUntil([&] { return badge->count() == 3; }));
    EXPECT_EQ(badge->total(), 225000);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toInt(), 3);
    EXPECT_EQ(changed.last().at(1).toDouble(), 225000);
    // The text gets its own wait because the rebuilt label may appear later than the new count.
    EXPECT_TRUE(waitUntil([&] { return shownText(host, u"badgeText"_s) == u"3 عملية استرجاع"_s; }));
}

// What counts is the text of schoolId, exactly; amounts are read leniently.
TEST(RefundCountTally, MatchesTheSchoolIdTextExactlyAndSumsAmountsLeniently)
{
    const QList<QVariantMap> refunds{
        {{u"schoolId"_s, 5}, {u"amount"_s, u"150000"_s}},
        {{u"schoolId"_s, u"5"_s}, {u"amount"_s, 50000.4}},
        {{u"schoolId"_s, u" 5"_s}, {u"amount"_s, 1}},
        {{u"schoolId"_s, u"s2"_s}, {u"amount"_s, u"abc"_s}},
        {{u"amount"_s, 3}},
    };
    // The number 5 and the text "5" both match, while " 5" does not: 150000 + 50000.4 = 200000.4.
    EXPECT_EQ(RefundCountBadge::tally(refunds, {u"5"_s}), (std::pair<int, double>{2, 200000.4}));
    // An unreadable amount adds 0, but its refund still counts.
    EXPECT_EQ(RefundCountBadge::tally(refunds, {u"s2"_s}), (std::pair<int, double>{1, 0}));
    // A refund without a schoolId reads as the empty text, so an empty id matches it. An empty
    // list of ids matches nothing.
    EXPECT_EQ(RefundCountBadge::tally(refunds, {u""_s}), (std::pair<int, double>{1, 3}));
    EXPECT_EQ(RefundCountBadge::tally(refunds, {}), (std::pair<int, double>{0, 0}));
}

TEST_F(RefundCount, ABadgeOfNoSchoolAlwaysReportsNothing)
{
    seedRefund(u"a"_s, 150000, localIso(QDate(2026, 6, 15), QTime(9, 0)));
    int calls = 0;
    auto *badge = new RefundCountBadge({}, [&calls](int count, double total) -> QWidget * {
        ++calls;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(total, 0);
        return new QLabel(u"لا توجد استرجاعات مسجلة"_s);
    });
    show(badge);
    // With no school there is nothing to wait for: the builder has run once by now and the seeded
    // refund must not reach it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(badge->count(), 0);
    EXPECT_EQ(badge->total(), 0);
}

TEST_F(RefundCount, TheFoundersSchoolsShowTheirRefundsAndOpenTheRegisterReadOnly)
{
    // A school stored without a name, to bring out the general title checked below.
    seedSchool(u"sch3"_s, QString());
    signInFounder({"sch1", "sch2", "sch3"});
    seedRefund(u"a"_s, 150000, localIso(QDate(2026, 6, 15), QTime(9, 0)),
               {{"studentId", "s1"}, {"benefitAmount", 40000}, {"benefitCleared", false}});
    seedRefund(u"b"_s, 50000, localIso(QDate(2026, 3, 1), QTime(9, 0)));
    // Refund ids are not trimmed, although the page trims the ids it is given, so this one leaves
    // sch2 without refunds.
    seedRefund(u"c"_s, 999, localIso(QDate(2026, 6, 15), QTime(9, 0)), {{"schoolId", " sch2"}});

    auto *page = show(new MonitorRefundSchoolsPage({u" sch2"_s, u""_s, u"sch1"_s, u"sch2 "_s, u"missing"_s,
                                                    u"sch3"_s, u"  "_s}));
    // Cards rebuilt in a shown list are shown from the event loop, after their texts are set.
    ASSERT_TRUE(waitUntil([&] {
        return subtitle(page, u"sch1"_s) == u"2 عملية • 200,000 د.ع"_s && !cardIds(page).isEmpty();
    }));
    // Ids are trimmed, blanks and repeats dropped, and a school with no document left out. The
    // order of first appearance stays, so " sch2" puts sch2 ahead of sch1.
    EXPECT_EQ(cardIds(page), (QStringList{u"sch2"_s, u"sch1"_s, u"sch3"_s}));
    EXPECT_EQ(shownText(page, u"monitorRefundSchoolsTitle"_s), u"المبالغ المسترجعة للطلاب"_s);
    EXPECT_EQ(shownText(page, u"refundSchoolTitle_sch1"_s), u"مدرسة النور الأهلية"_s);
    EXPECT_EQ(shownText(page, u"refundSchoolTitle_sch3"_s), u"مدرسة"_s);
    EXPECT_EQ(subtitle(page, u"sch2"_s), u"لا توجد مبالغ مسترجعة"_s);

    tap(find<QWidget>(page, u"refundSchool_sch1"_s));
    RefundRegistryPage *registry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (registry = qobject_cast<RefundRegistryPage *>(window->top())) != nullptr; }));
    EXPECT_EQ(shownText(registry, u"refundRegistryTitle"_s), u"المبالغ المسترجعة - مدرسة النور الأهلية"_s);
    EXPECT_FALSE(registry->canClearBenefit());
    ASSERT_TRUE(waitListed(registry, {u"a"_s}));
    EXPECT_NE(menuEntry(registry, u"a"_s, u"print"_s), nullptr);
    // The benefit of this refund is still uncleared, so the entry is absent because the register
    // is read-only, not because the clearing was already done.
    EXPECT_EQ(menuEntry(registry, u"a"_s, u"clear"_s), nullptr);
}

TEST_F(RefundCount, NoLinkedSchoolIsSaid)
{
    signInFounder({"missing"});
    // No ids, only blank ids, and an id without a stored school must all end in the same message.
    for (const QStringList &ids : {QStringList{}, QStringList{u" "_s, u""_s}, QStringList{u"missing"_s}}) {
        auto *page = show(new MonitorRefundSchoolsPage(ids));
        EXPECT_TRUE(waitUntil([&] {
            return shownText(page, u"monitorRefundSchoolsMessage"_s) == u"لا توجد مدارس مرتبطة بحساب المتابعة"_s;
        })) << ids.join(u',').toStdString();
        EXPECT_TRUE(cardIds(page).isEmpty());
    }
}

TEST_F(RefundCount, AFailedSchoolReadIsSaidInPlaceOfTheList)
{
    signInFounder({"sch1", "sch2"});
    // Armed after signing in, so that the failure is left for the page's own reads. One failed
    // read out of two is enough to replace the whole list.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    auto *page = show(new MonitorRefundSchoolsPage({u"sch1"_s, u"sch2"_s}));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"monitorRefundSchoolsMessage"_s).isEmpty(); }));
    const QString message = shownText(page, u"monitorRefundSchoolsMessage"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل المدارس: "_s)) << message.toStdString();
    // Some reason must follow the fixed prefix.
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل المدارس: ").size());
    EXPECT_TRUE(cardIds(page).isEmpty());
}

TEST_F(RefundCount, LeavingWhileTheSchoolsLoadEndsTheLoadQuietly)
{
    signInFounder({"sch1", "sch2"});
    // The two school reads and a later probe all answer late, the probe last.
    StandIn::delayNext(u"/rest/v1/norvo_documents"_s, 3, 300, "GET");
    // The load starts in the constructor, so the page is deleted with its reads still pending. The
    // repeated sch1 adds no third read.
    delete new MonitorRefundSchoolsPage({u"sch1"_s, u"sch2"_s, u"sch1"_s});
    // The reads answer into a flow whose screen is gone: it must touch nothing of it.
    EXPECT_TRUE(wait(NorvoDocumentStore::get(u"schools"_s, u"sch2"_s)).has_value());
    // Runs whatever the late answers left queued. Nothing is asserted about the page: the test
    // passes if the process survives.
    QCoreApplication::processEvents();
}

TEST_F(RefundCount, TheFoundersHomeOpensItsRefundSchools)
{
    const QJsonObject founder = signInFounder({"sch2"});
    auto *home = show(new FounderHomePage(founder.toVariantMap()));
    // The home has to reach its schools state before its card is looked up and tapped.
    ASSERT_TRUE(waitUntil([&] { return home->state() == FounderHomePage::State::Schools; }));
    _FounderActionCard *card = home->card(FounderHomePage::RefundsCard);
    EXPECT_EQ(card->title(), u"المبالغ المسترجعة"_s);
    tap(card);
    MonitorRefundSchoolsPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<MonitorRefundSchoolsPage *>(window->top())) != nullptr; }));
    // The single card shows that the school ids of the profile were carried through the home to
    // the page.
    EXPECT_TRUE(waitUntil([&] { return cardIds(page) == QStringList{u"sch2"_s}; }));
}

} // namespace
