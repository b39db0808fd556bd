// The accountant's day book as the accounts department sees it: the six figures of a day, which
// hand-overs count, one record per hand-over (also when tapped twice), a failed write or read, the
// read-only day book (also as a founder account), the school the profile names, and the day and
// range documents.
#include "refunds_fixture.h"

#include "accounting/dovrane_accountant_closings.h"
#include "accounting/dovrane_daily_accountant_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "backend/json_codec.h"
#include "utils/record_text.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

class DailyAccountant : public RefundsTest
{
protected:
    using Page = DovraneDailyAccountantPage;
    static inline const QString kToday = u"2026-06-15"_s;

    static QList<QVariantMap> schools(const QStringList &ids = {u"sch1"_s, u"sch2"_s})
    {
        // Only these two ids have names; another id would give a school document with an empty
        // name, because QMap::value falls back to a default string.
        const QMap<QString, QString> names{{u"sch1"_s, u"مدرسة النور الأهلية"_s}, {u"sch2"_s, u"مدرسة الفرات"_s}};
        QList<QVariantMap> list;
        for (const QString &id : ids)
            list << QVariantMap{{u"_documentId"_s, id}, {u"name"_s, names.value(id)}};
        return list;
    }

    // Returns once the page has left Loading, which can mean Shown, Failed or Unresolved, so a
    // test that needs the figures has to check the state itself. The accountant's name is not
    // covered by this wait, and tests that depend on it wait for it separately.
    Page *openDayBook(const QString &preferred = u"sch1"_s, bool readOnly = false,
                      const QList<QVariantMap> &given = schools())
    {
        auto *page = show(new Page(given, preferred, investorUid, readOnly));
        EXPECT_TRUE(waitUntil([&] { return page->state() != Page::State::Loading; }));
        return page;
    }

    // Waits for the next build of the page after the action.
    static bool rebuiltAfter(Page *page, const std::function<void()> &action)
    {
        // The connection is made before the action runs, so a build that happens inside the action
        // itself is not missed. It is single shot: the first build drops it, and later builds no
        // longer write to this local flag.
        bool built = false;
        QObject::connect(page, &Page::built, page, [&built] { built = true; }, Qt::SingleShotConnection);
        action();
        return waitUntil([&] { return built; });
    }

    static _DailyBox *box(const QWidget *page, const QString &name) { return findShown<_DailyBox>(page, name); }
    static QString value(const QWidget *page, const QString &name)
    {
        _DailyBox *tile = box(page, name);
        return tile ? tile->value() : u"<none>"_s;
    }

    // The six tiles' values in their order.
    static QStringList figures(const QWidget *page)
    {
        QStringList values;
        // The expected lists in the tests follow this order: cash, card, total, refunded,
        // delivered, left. Changing it here means changing each of those lists.
        for (const QString &name : {u"dailyBoxCash"_s, u"dailyBoxCard"_s, u"dailyBoxTotal"_s, u"dailyBoxRefunded"_s,
                                    u"dailyBoxDelivered"_s, u"dailyBoxLeft"_s})
            values << value(page, name);
        return values;
    }

    static void seedClosing(const QString &id, QJsonObject fields)
    {
        // The day is filled in only when the caller gave none, so a test can place a hand-over on
        // another day or store a malformed date by passing its own.
        if (!fields.contains(u"date"_s))
            fields.insert(u"date"_s, kToday);
        StandIn::seedDocument(DovraneAccountantClosings::collection, id, fields);
    }

    // The stored hand-over records, each with its document id, read past the client.
    static QList<QPair<QString, QVariantMap>> storedClosings()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&order=created_at.asc&collection_path=eq."_s
                 + DovraneAccountantClosings::collection;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // Some tests expect no stored records at all, and the body of a failed request could look
        // just like that. Checking the status keeps such a failure from passing as an empty list.
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QPair<QString, QVariantMap>> rows;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            rows.append({row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap()});
        return rows;
    }

    // The pushed page once it is the top one and done animating.
    template <typename T>
    T *waitForTop(int depth)
    {
        // The depth alone changes while the push may still be animating, so both conditions are
        // awaited. Callers take the depth before the tap and pass it plus one. Null means either
        // that the page never came or that the top page is of another type, which is why callers
        // assert on the result.
        waitUntil([&] { return window->depth() == depth && !window->isAnimating(); });
        return window->depth() == depth ? qobject_cast<T *>(window->top()) : nullptr;
    }

    static QString pdfText(const QByteArray &pdf)
    {
        return NorvoPdfArabic::comparable(NorvoPdfReader(pdf).textLines().join(u'\n'));
    }
    // The searched part goes through the same comparable() as the extracted text in pdfText;
    // comparing a raw string with the converted text could miss Arabic that is really there.
    static bool pdfHas(const QString &text, const QString &part)
    {
        return text.contains(NorvoPdfArabic::comparable(part));
    }
};

TEST_F(DailyAccountant, TheDaySumsCashCardAndMixedPaymentsRefundsAndOnlyThisSchoolsDeliveredHandOvers)
{
    // The blanks around the stored name are deliberate: the page is expected to show it trimmed.
    seedSchedule(u"sch1"_s, {{"accountantName", " سعد المحاسب "}});
    // Cash and card by method, a written split wins, a partial split adds the amount to card only
    // for a card payment; createdAt stands in for a missing paymentDate.
    seedPayment(u"cash"_s, u"s1"_s, 1000, kToday, {{"studentName", "أحمد"}});
    seedPayment(u"card"_s, u"s2"_s, 2000, kToday, {{"studentName", "بلال"}, {"paymentMethod", "card"}});
    // The card half is stored as text and still has to count as the number 2000, next to a cash
    // half stored as a number.
    seedPayment(u"mixed"_s, u"s3"_s, 3000, kToday,
                {{"studentName", "جمال"}, {"paymentMethod", "mixed"}, {"cashAmount", 1000}, {"cardAmount", "2000"}});
    // With a card payment and just the cash part written, the cash figure gains 200 and the card
    // figure gains the whole 500, not the remaining 300.
    seedPayment(u"cardWithCash"_s, u"s4"_s, 500, kToday,
                {{"studentName", "داود"}, {"paymentMethod", "card"}, {"cashAmount", 200}});
    // Here 300 of the 700 counts, all of it as cash. The day's total is therefore cash plus card,
    // 2,900 + 4,500 = 7,400, and not the sum of the six amounts, which is 7,600.
    seedPayment(u"cashWithCash"_s, u"s5"_s, 700, kToday, {{"studentName", "هادي"}, {"cashAmount", 300}});
    seedDocument(u"tuition_payments"_s, u"created"_s,
                 {{"schoolId", "sch1"}, {"studentName", "وليد"}, {"amount", 400}, {"paymentDate", QJsonValue()},
                  {"createdAt", "2026-06-15T08:00:00.000Z"}});
    // Not this day or not this school: yesterday, the other school, and a time stored in UTC on the
    // 14th that is already the 15th locally (the day book keeps the stored day).
    seedPayment(u"yesterday"_s, u"s6"_s, 50000, u"2026-06-14"_s);
    seedPayment(u"otherSchool"_s, u"s7"_s, 60000, kToday, {{"schoolId", "sch2"}});
    seedDocument(u"tuition_payments"_s, u"lateUtc"_s,
                 {{"schoolId", "sch1"}, {"amount", 70000}, {"paymentDate", "2026-06-14T22:30:00.000Z"}});

    // Both refunds lower what is left, 1000 + 200 = 1,200, but the benefit shown under them is
    // 300: the 50 of the second refund is already cleared and drops out.
    seedRefund(u"r1"_s, 1000, u"2026-06-15T10:00:00.000Z"_s, {{"studentName", "أحمد"}, {"benefitAmount", 300}});
    seedRefund(u"r2"_s, 200, u"2026-06-15T11:00:00.000Z"_s,
               {{"studentName", "بلال"}, {"benefitAmount", 50}, {"benefitCleared", true}});
    seedRefund(u"rOther"_s, 5000, u"2026-06-15T11:00:00.000Z"_s, {{"schoolId", "sch2"}});

    // Of these six hand-overs just this one counts. The delivered flag has to be the boolean true,
    // so false, a missing flag and the text "true" are all left out. The record of sch2 is left
    // out although its accountantId is sch1, because a filled schoolId decides first.
    seedClosing(u"this"_s, {{"schoolId", "sch1"}, {"accountantId", "sch1"}, {"deliveredAmount", 1500}, {"delivered", true}});
    seedClosing(u"notDelivered"_s, {{"schoolId", "sch1"}, {"deliveredAmount", 100}, {"delivered", false}});
    seedClosing(u"noFlag"_s, {{"schoolId", "sch1"}, {"deliveredAmount", 100}});
    seedClosing(u"textFlag"_s, {{"schoolId", "sch1"}, {"deliveredAmount", 100}, {"delivered", "true"}});
    seedClosing(u"otherByAccountant"_s,
                {{"schoolId", "sch2"}, {"accountantId", "sch1"}, {"deliveredAmount", 999}, {"delivered", true}});
    seedClosing(u"yesterday"_s,
                {{"schoolId", "sch1"}, {"date", "2026-06-14"}, {"deliveredAmount", 333}, {"delivered", true}});

    Page *page = openDayBook();
    ASSERT_EQ(page->state(), Page::State::Shown);
    // cash 1000 + 1000 + 200 + 300 + 400; card 2000 + 2000 + 500; left 7400 - 1200 - 1500.
    EXPECT_EQ(figures(page), (QStringList{u"2,900"_s, u"4,500"_s, u"7,400"_s, u"1,200"_s, u"1,500"_s, u"4,700"_s}));
    EXPECT_EQ(box(page, u"dailyBoxRefunded"_s)->secondTitle(), u"المستفاد من الاسترجاع"_s);
    EXPECT_EQ(box(page, u"dailyBoxRefunded"_s)->secondValue(), u"300"_s);
    EXPECT_EQ(shownText(page, u"dailyAccountantDay"_s), u"2026/06/15"_s);
    // The name may arrive after the figures, so it is awaited here while the tiles above were read
    // at once.
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"dailyAccountantName"_s) == u"سعد المحاسب"_s; }));
    EXPECT_EQ(page->accountantId(), u"sch1"_s);

    EXPECT_EQ(findShown<QPushButton>(page, u"dailyAccountantDeliver"_s)->text(), u"تسليم 4,700 د.ع للمؤسسة"_s);
    EXPECT_EQ(findShown<QLabel>(page, u"dailyAccountantNothingPending"_s), nullptr);
    ASSERT_NE(findShown<QWidget>(page, u"dailyAccountantDeliveries"_s), nullptr);
    EXPECT_EQ(shownText(page, u"dailyDelivery_0"_s), u"1. 1,500 د.ع • تم التسليم بواسطة سعد المحاسب"_s);
    EXPECT_EQ(find<QLabel>(page, u"dailyDelivery_1"_s), nullptr);

    // The detail line shows the written parts, not the counted ones. For the card payment with 200
    // in cash the card is named without a figure, since no card amount was stored; the 700 payment
    // shows its full amount but just 300 as cash.
    const QMap<QString, QString> expected{
        {u"جمال"_s, u"وارد 3,000 د.ع • نقداً 1,000 + بطاقة 2,000"_s},
        {u"داود"_s, u"وارد 500 د.ع • نقداً 200 + بطاقة"_s},
        {u"هادي"_s, u"وارد 700 د.ع • نقداً 300"_s},
        {u"وليد"_s, u"وارد 400 د.ع • نقداً"_s},
    };
    // The payment rows first, in the order read; then the refund rows.
    QMap<QString, QString> payments;
    for (int i = 0; i < page->figures().payments.size(); ++i) {
        auto *row = find<QWidget>(page, u"dailyPayment_%1"_s.arg(i));
        // The order in which payments are read is not part of the test, so rows are collected by
        // student name. Two rows with one name would merge into one entry, and the size check
        // below, six for six seeded payments of this day and school, would then fail.
        payments.insert(find<QLabel>(row, u"dailyMovementName"_s)->text(), find<QLabel>(row, u"dailyMovementDetail"_s)->text());
    }
    EXPECT_EQ(payments.size(), 6);
    EXPECT_EQ(payments.value(u"أحمد"_s), u"وارد 1,000 د.ع • نقداً"_s);
    EXPECT_EQ(payments.value(u"بلال"_s), u"وارد 2,000 د.ع • بطاقة"_s);
    for (const QString &name : {u"جمال"_s, u"داود"_s, u"هادي"_s, u"وليد"_s})
        EXPECT_EQ(payments.value(name), expected.value(name)) << name.toStdString();
    QStringList refundLines;
    // Looks one row further than the two refunds expected, so a refund of the other school that
    // slipped in would show up as a third line. Sorting then removes the dependence on row order.
    for (int i = 0; i < 3; ++i)
        if (auto *row = find<QWidget>(page, u"dailyRefund_%1"_s.arg(i)))
            refundLines << find<QLabel>(row, u"dailyMovementName"_s)->text() + u": "_s
                               + find<QLabel>(row, u"dailyMovementDetail"_s)->text();
    refundLines.sort();
    EXPECT_EQ(refundLines, (QStringList{u"أحمد: مبلغ مسترجع للطالب 1,000 د.ع"_s, u"بلال: مبلغ مسترجع للطالب 200 د.ع"_s}));

    // The refund tile opens the register of this school, clearing allowed.
    _DailyBox *refunds = box(page, u"dailyBoxRefunded"_s);
    ASSERT_TRUE(refunds->isTappable());
    const int depth = window->depth();
    // The name dailyBoxCard is used twice: for the tile with the card takings and for the tappable
    // card inside a tile. Searching from the refund tile and not from the page is what makes the
    // tap land on the right one.
    tap(find<QWidget>(refunds, u"dailyBoxCard"_s));
    auto *registry = waitForTop<RefundRegistryPage>(depth + 1);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->schoolIds(), QStringList{u"sch1"_s});
    EXPECT_EQ(registry->title(), u"المبالغ المسترجعة للطلاب"_s);
    EXPECT_TRUE(registry->canClearBenefit());
}

TEST_F(DailyAccountant, AnEmptyDayShowsZerosAndNothingPendingAndRefundsAboveTheTakingsLeaveZero)
{
    Page *page = openDayBook();
    EXPECT_EQ(figures(page), QStringList(6, u"0"_s));
    EXPECT_NE(findShown<QLabel>(page, u"dailyAccountantNothingPending"_s), nullptr);
    EXPECT_EQ(findShown<QPushButton>(page, u"dailyAccountantDeliver"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"dailyAccountantDeliveries"_s), nullptr);
    // With no schedule seeded there is no accountant to name, and the page falls back to the
    // general word for accountant.
    EXPECT_EQ(shownText(page, u"dailyAccountantName"_s), u"المحاسب"_s);

    seedPayment(u"p"_s, u"s1"_s, 1000, kToday);
    seedRefund(u"r"_s, 800, u"2026-06-15T10:00:00.000Z"_s);
    seedClosing(u"h"_s, {{"schoolId", "sch1"}, {"deliveredAmount", 500}, {"delivered", true}});
    // The page already stands on 15 June, so this also shows that setDay reads again for an
    // unchanged day. Without that reload the three records just seeded would not appear.
    ASSERT_TRUE(rebuiltAfter(page, [&] { page->setDay(QDate(2026, 6, 15)); }));
    // 1000 taken in, less 800 refunded and 500 delivered, is -300. The last tile shows 0 instead,
    // and the hand-over button stays away as it does on an empty day.
    EXPECT_EQ(figures(page), (QStringList{u"1,000"_s, u"0"_s, u"1,000"_s, u"800"_s, u"500"_s, u"0"_s}));
    EXPECT_NE(findShown<QLabel>(page, u"dailyAccountantNothingPending"_s), nullptr);
    EXPECT_EQ(findShown<QPushButton>(page, u"dailyAccountantDeliver"_s), nullptr);
}

TEST_F(DailyAccountant, AHandOverTappedTwiceWritesOneWholeRecordAndMovesTheAmountToDelivered)
{
    seedSchedule(u"sch1"_s, {{"accountantName", "سعد المحاسب"}});
    seedPayment(u"p1"_s, u"s1"_s, 250000, kToday);
    seedPayment(u"p2"_s, u"s2"_s, 100000, kToday, {{"paymentMethod", "card"}});
    Page *page = openDayBook();
    ASSERT_TRUE(waitUntil([&] { return page->accountantName() == u"سعد المحاسب"_s; }));
    auto *deliver = findShown<QPushButton>(page, u"dailyAccountantDeliver"_s);
    ASSERT_NE(deliver, nullptr);
    EXPECT_EQ(deliver->text(), u"تسليم 350,000 د.ع للمؤسسة"_s);

    // The write is held back so the second tap (and a direct call) come while it runs.
    StandIn::delayNext(u"/rest/v1/norvo_documents"_s, 1, 1500, "POST");
    QSignalSpy finished(page, &Page::deliveryFinished);
    tap(deliver);
    // The page must be marked as delivering by the time the tap returns, before the delayed write
    // has answered. If the flag were set later, the second tap below could start a second write.
    ASSERT_TRUE(page->isDelivering());
    EXPECT_FALSE(deliver->isEnabled());
    tap(deliver);
    // The second tap is stopped by the disabled button, so it does not test the method. This
    // direct call goes past the button and checks that _markDelivered itself refuses to run while
    // a delivery is under way.
    QCoro::connect(page->_markDelivered(350000), page, [] {});
    ASSERT_TRUE(waitUntil([&] { return finished.size() >= 1; }));
    EXPECT_TRUE(barText().contains(u"تم تسجيل تسليم 350,000 د.ع للمؤسسة"_s)) << barText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->state() == Page::State::Shown && value(page, u"dailyBoxLeft"_s) == u"0"_s; }));
    // Counted after the page has loaded again and shows nothing left, so a second delivery that
    // ran to its end meanwhile would have raised the count above one.
    EXPECT_EQ(finished.size(), 1);

    const auto stored = storedClosings();
    ASSERT_EQ(stored.size(), 1);
    const QString id = stored.first().first;
    // Checked on its own because all_of is true for an empty range, so the digits check below
    // would accept an empty id.
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); })) << id.toStdString();
    const QVariantMap record = stored.first().second;
    EXPECT_EQ(record.value(u"accountantId"_s), QVariant(u"sch1"_s));
    EXPECT_EQ(record.value(u"accountantName"_s), QVariant(u"سعد المحاسب"_s));
    EXPECT_EQ(record.value(u"schoolId"_s), QVariant(u"sch1"_s));
    EXPECT_EQ(record.value(u"schoolName"_s), QVariant(u"مدرسة النور الأهلية"_s));
    EXPECT_EQ(record.value(u"date"_s), QVariant(kToday));
    EXPECT_EQ(record.value(u"deliveredAmount"_s).toLongLong(), 350000);
    EXPECT_EQ(record.value(u"delivered"_s), QVariant(true));
    EXPECT_EQ(storedTime(record.value(u"deliveredAt"_s)), kNow);
    EXPECT_EQ(record.value(u"investorKey"_s), QVariant(investorUid));
    // The nine fields are the ones compared above, so an extra field written to the record fails
    // here until it is given a check of its own.
    EXPECT_EQ(record.size(), 9);

    EXPECT_EQ(figures(page), (QStringList{u"250,000"_s, u"100,000"_s, u"350,000"_s, u"0"_s, u"350,000"_s, u"0"_s}));
    EXPECT_EQ(findShown<QPushButton>(page, u"dailyAccountantDeliver"_s), nullptr);
    EXPECT_NE(findShown<QLabel>(page, u"dailyAccountantNothingPending"_s), nullptr);
    EXPECT_EQ(shownText(page, u"dailyDelivery_0"_s), u"1. 350,000 د.ع • تم التسليم بواسطة سعد المحاسب"_s);

    // Nothing to hand over writes nothing.
    for (double amount : {0.0, -5.0}) {
        // Each task is awaited to its end, so a write it had started would be done before the
        // records are counted again. The count of one is the earlier hand-over.
        auto task = page->_markDelivered(amount);
        wait(std::move(task));
    }
    EXPECT_EQ(storedClosings().size(), 1);
}

TEST_F(DailyAccountant, AFailedHandOverShowsTheErrorAndKeepsTheFiguresWithNothingRecorded)
{
    seedPayment(u"p1"_s, u"s1"_s, 4000, kToday);
    Page *page = openDayBook();
    auto *deliver = findShown<QPushButton>(page, u"dailyAccountantDeliver"_s);
    ASSERT_NE(deliver, nullptr);
    // Fails one POST and leaves reads alone, so the error comes from the write itself and the next
    // attempt goes through.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    QSignalSpy finished(page, &Page::deliveryFinished);
    tap(deliver);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(barText().startsWith(u"تعذر تسجيل التسليم: "_s)) << barText().toStdString();
    EXPECT_TRUE(storedClosings().isEmpty());
    EXPECT_EQ(value(page, u"dailyBoxLeft"_s), u"4,000"_s);
    EXPECT_EQ(value(page, u"dailyBoxDelivered"_s), u"0"_s);
    // The button is there for another try, and that one records the amount.
    ASSERT_TRUE(deliver->isEnabled());
    // The same button pointer is tapped again, so a failed hand-over has to leave the shown
    // widgets in place and enable the button, not build the page anew.
    tap(deliver);
    ASSERT_TRUE(waitUntil([&] { return value(page, u"dailyBoxDelivered"_s) == u"4,000"_s; }));
    EXPECT_EQ(storedClosings().size(), 1);
}

TEST_F(DailyAccountant, AFailedReadShowsTheErrorAndARetryThatReadsAgain)
{
    seedPayment(u"p1"_s, u"s1"_s, 1000, u"2026-06-14"_s);
    Page *page = openDayBook();
    ASSERT_EQ(page->state(), Page::State::Shown);
    // Set up after the first load has finished. Placed before openDayBook it would be used up by
    // that load, and the change of day would succeed.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    ASSERT_TRUE(rebuiltAfter(page, [&] { page->setDay(QDate(2026, 6, 14)); }));
    EXPECT_EQ(page->state(), Page::State::Failed);
    EXPECT_TRUE(shownText(page, u"dailyAccountantFailureText"_s).startsWith(u"تعذر تحميل السجل اليومي: "_s))
        << shownText(page, u"dailyAccountantFailureText"_s).toStdString();
    EXPECT_EQ(findShown<QWidget>(page, u"dailyAccountantLoading"_s), nullptr);
    EXPECT_EQ(box(page, u"dailyBoxCash"_s), nullptr);
    auto *retry = findShown<QPushButton>(page, u"dailyAccountantRetry"_s);
    ASSERT_NE(retry, nullptr);
    // The retry takes no day of its own: it has to repeat the read for 14 June, the day that
    // failed, and not return to today. The cash of 1,000 exists on the 14th alone, so it proves
    // which day was read.
    ASSERT_TRUE(rebuiltAfter(page, [&] { tap(retry); }));
    EXPECT_EQ(page->state(), Page::State::Shown);
    EXPECT_EQ(value(page, u"dailyBoxCash"_s), u"1,000"_s);
    EXPECT_EQ(shownText(page, u"dailyAccountantDay"_s), u"2026/06/14"_s);
}

TEST_F(DailyAccountant, ReadOnlyOffersNoHandOverAndItsRefundRegisterNoClearing)
{
    seedPayment(u"p1"_s, u"s1"_s, 9000, kToday);
    Page *page = openDayBook(u"sch1"_s, true);
    EXPECT_EQ(value(page, u"dailyBoxLeft"_s), u"9,000"_s);
    EXPECT_EQ(find<QPushButton>(page, u"dailyAccountantDeliver"_s), nullptr);
    // Money is still pending: the text that nothing is, is not shown either.
    EXPECT_EQ(findShown<QLabel>(page, u"dailyAccountantNothingPending"_s), nullptr);
    // Leaving out the button is not enough, since the method can be called directly. In read-only
    // mode _markDelivered has to end without writing, even for the exact amount that is pending.
    auto writing = page->_markDelivered(9000);
    wait(std::move(writing));
    EXPECT_TRUE(storedClosings().isEmpty());

    const int depth = window->depth();
    tap(find<QWidget>(box(page, u"dailyBoxRefunded"_s), u"dailyBoxCard"_s));
    auto *registry = waitForTop<RefundRegistryPage>(depth + 1);
    ASSERT_NE(registry, nullptr);
    EXPECT_FALSE(registry->canClearBenefit());
}

TEST_F(DailyAccountant, AFounderAccountOfRoleFounderReadsTheDaysFiguresOfItsSchool)
{
    // The account is signed in before the page is opened, so the reads run as this founder and not
    // as the fixture's investor.
    makeAccount(u"founder.daybook"_s, {{"role", "founder"}, {"fullName", "المؤسس"}, {"schoolIds", QJsonArray{"sch1"}}});
    signInAs(u"founder.daybook"_s);
    seedPayment(u"p1"_s, u"s1"_s, 9000, kToday);
    seedPayment(u"other"_s, u"s2"_s, 500, kToday, {{"schoolId", "sch2"}});
    seedRefund(u"r1"_s, 1000, u"2026-06-15T10:00:00.000Z"_s);
    seedClosing(u"c1"_s, {{"schoolId", "sch1"}, {"deliveredAmount", 2000}, {"delivered", true}});
    Page *page = openDayBook(u"sch1"_s, true, schools({u"sch1"_s}));
    // Left is 9,000 - 1,000 - 2,000 = 6,000. The 500 of sch2 does not appear in the takings, and
    // refunds and hand-overs are read for this role as well as payments.
    EXPECT_EQ(figures(page), (QStringList{u"9,000"_s, u"0"_s, u"9,000"_s, u"1,000"_s, u"2,000"_s, u"6,000"_s}));
}

TEST_F(DailyAccountant, TheSchoolComesFromTheProfileThenThePreferredIdThenTheOnlySchool)
{
    seedPayment(u"p1"_s, u"s1"_s, 1000, kToday);
    seedPayment(u"p2"_s, u"s2"_s, 2000, kToday, {{"schoolId", "sch2"}});
    struct Case
    {
        const char *what;
        QJsonObject profile;
        QString preferred;
        QStringList given;
        QString shownCash; // empty: the school cannot be told
    };
    // The shown cash tells which school was chosen: 1,000 is sch1 and 2,000 is sch2. A school
    // named by the profile is final: sch9 is not among the given ones, and the page stays
    // unresolved instead of falling back to the preferred sch1. A list names a school if a single
    // id remains after trimming and dropping blanks and duplicates, so "sch2", " sch2" and "" make
    // one. A blank preferred id counts as none, and then a sole given school is taken.
    const Case cases[] = {
        {"a school the opener did not give", {{"schoolId", "sch9"}}, u"sch1"_s, {u"sch1"_s, u"sch2"_s}, {}},
        {"two schools fall back to the preferred id", {}, u"sch2"_s, {u"sch1"_s, u"sch2"_s}, u"2,000"_s},
        {"school_id wins over the preferred id", {{"school_id", " sch2 "}}, u"sch1"_s, {u"sch1"_s, u"sch2"_s}, u"2,000"_s},
        {"currentSchoolId wins over the preferred id", {{"currentSchoolId", "sch2"}}, u"sch1"_s, {u"sch1"_s, u"sch2"_s}, u"2,000"_s},
        {"the one entry of schoolIds wins", {{"schoolIds", QJsonArray{"sch2", " sch2", ""}}}, u"sch1"_s, {u"sch1"_s, u"sch2"_s}, u"2,000"_s},
        {"the one entry of school_ids", {{"schoolIds", QJsonArray{"sch1", "sch2"}}, {"school_ids", QJsonArray{"sch2"}}}, u"sch1"_s, {u"sch1"_s, u"sch2"_s}, u"2,000"_s},
        {"no preferred id and one school given", {}, u" "_s, {u"sch1"_s}, u"1,000"_s},
        {"no preferred id and two schools given", {}, QString(), {u"sch1"_s, u"sch2"_s}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString user = u"scope%1"_s.arg(++n);
        QJsonObject profile = c.profile;
        profile.insert(u"role"_s, u"investor"_s);
        // Two ids name no single school, so this default does not decide a case by itself. A case
        // that brings its own schoolIds keeps them.
        if (!profile.contains(u"schoolIds"_s))
            profile.insert(u"schoolIds"_s, QJsonArray{"sch1", "sch2"});
        makeAccount(user, profile);
        signInAs(user);
        Page *page = openDayBook(c.preferred, false, schools(c.given));
        if (c.shownCash.isEmpty()) {
            EXPECT_EQ(page->state(), Page::State::Unresolved);
            EXPECT_EQ(shownText(page, u"dailyAccountantUnresolved"_s), Page::unresolvedText);
            EXPECT_EQ(box(page, u"dailyBoxCash"_s), nullptr);
            EXPECT_EQ(findShown<QPushButton>(page, u"dailyAccountantDeliver"_s), nullptr);
        } else {
            EXPECT_EQ(page->state(), Page::State::Shown);
            EXPECT_EQ(value(page, u"dailyBoxCash"_s), c.shownCash);
        }
        // The page is removed and its animation awaited before the next round, because each case
        // signs in another account and pushes a new page on the same window.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

TEST_F(DailyAccountant, TheDayDocumentPreviewsAndPrintsUnderItsNames)
{
    seedSchedule(u"sch1"_s, {{"accountantName", "سعد المحاسب"}});
    seedPayment(u"p1"_s, u"s1"_s, 1000, kToday, {{"studentName", "أحمد علي"}});
    seedRefund(u"r1"_s, 300, u"2026-06-15T10:00:00.000Z"_s, {{"studentName", "بلال حسن"}});
    Page *page = openDayBook();
    // The document carries the accountant's name, so it is printed after the name has loaded;
    // otherwise the name check on the PDF would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return page->accountantName() == u"سعد المحاسب"_s; }));

    tap(findShown<QPushButton>(page, u"dailyAccountantPrint"_s));
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 1; }));
    // Printing straight from the day book uses a title without an extension, while printing from
    // the preview further down uses the preview's file name. Both carry the day in ISO form.
    EXPECT_EQ(printed[0].second, u"السجل اليومي للمحاسب - 2026-06-15"_s);
    const QString text = pdfText(printed[0].first);
    EXPECT_TRUE(pdfHas(text, u"سعد المحاسب"_s)) << text.toStdString();
    EXPECT_TRUE(pdfHas(text, u"أحمد علي"_s));
    EXPECT_TRUE(pdfHas(text, u"بلال حسن"_s));

    const int depth = window->depth();
    tap(findShown<QPushButton>(page, u"dailyAccountantPreview"_s));
    auto *preview = waitForTop<_DailyAccountantPdfPreviewPage>(depth + 1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title(), u"معاينة السجل اليومي"_s);
    EXPECT_EQ(preview->fileName(), u"السجل_اليومي_2026-06-15.pdf"_s);
    // The preview page is pushed before its PDF is finished, so pdfBytes is read after isBuilt has
    // turned true.
    ASSERT_TRUE(waitUntil([&] { return preview->isBuilt(); }));
    EXPECT_TRUE(pdfHas(pdfText(preview->pdfBytes()), u"أحمد علي"_s));
    tap(find<QPushButton>(preview, u"dailyAccountantPdfPreviewPrint"_s));
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 2; }));
    EXPECT_EQ(printed[1].second, u"السجل_اليومي_2026-06-15.pdf"_s);
}

TEST_F(DailyAccountant, ARangeReportCoversWholeLocalDaysByInstantAndRefusesAnEndBeforeItsStart)
{
    // Turns a local day and time into the stored UTC text, keeping the milliseconds that the
    // boundary records need. In a UTC+3 zone, midnight of 16 June becomes
    // 2026-06-15T21:00:00.000Z.
    const auto local = [](const QDate &day, const QTime &time) {
        return QDateTime(day, time, Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
    };
    const QDate day(2026, 6, 16);
    const auto payment = [&](const QString &id, const QString &name, const QString &at) {
        seedDocument(u"tuition_payments"_s, id, {{"schoolId", "sch1"}, {"studentName", name}, {"amount", 100}, {"paymentDate", at}});
    };
    // The four payments sit one millisecond on either side of the day's two borders: the first and
    // last instants of 16 June belong to the report, the instant before and the instant after do
    // not.
    payment(u"first"_s, u"سامر أول"_s, local(day, QTime(0, 0)));
    payment(u"last"_s, u"سامر آخر"_s, local(day, QTime(23, 59, 59, 999)));
    payment(u"after"_s, u"نادر بعد"_s, local(day.addDays(1), QTime(0, 0)));
    payment(u"before"_s, u"نادر قبل"_s, local(day.addDays(-1), QTime(23, 59, 59, 999)));
    // Just after local midnight of the 16th, still the 15th in UTC.
    seedRefund(u"midnight"_s, 250, local(day, QTime(0, 30)), {{"studentName", "رامي منتصف"}});
    // Hand-overs are placed by their calendar date text and not by an instant. The record with the
    // date written day first is left out although it means the same day, and so is the undelivered
    // one.
    seedClosing(u"in"_s, {{"schoolId", "sch1"}, {"date", "2026-06-16"}, {"deliveredAmount", 40}, {"delivered", true}});
    seedClosing(u"badDate"_s, {{"schoolId", "sch1"}, {"date", "16/06/2026"}, {"deliveredAmount", 41}, {"delivered", true}});
    seedClosing(u"undelivered"_s, {{"schoolId", "sch1"}, {"date", "2026-06-16"}, {"deliveredAmount", 42}, {"delivered", false}});

    Page *page = openDayBook();
    // The day book places the refund on the day its stored time carries: the 15th.
    EXPECT_EQ(value(page, u"dailyBoxRefunded"_s), u"250"_s);

    const int depth = window->depth();
    // Start and end are the same day, which is valid and covers it from 00:00 to 23:59:59.999. The
    // equal dates thus separate this case from the refused one below, where the end is a day
    // earlier.
    QCoro::connect(page->openRangeReportFor(day, day), page, [] {});
    auto *report = waitForTop<_RangeAccountantPdfPreviewPage>(depth + 1);
    ASSERT_NE(report, nullptr);
    QStringList payments;
    for (const QVariantMap &p : report->payments())
        payments << RecordText::documentId(p);
    payments.sort();
    EXPECT_EQ(payments, (QStringList{u"first"_s, u"last"_s}));
    ASSERT_EQ(report->refunds().size(), 1);
    EXPECT_EQ(RecordText::documentId(report->refunds().first()), u"midnight"_s);
    ASSERT_EQ(report->deliveries().size(), 1);
    EXPECT_EQ(RecordText::documentId(report->deliveries().first()), u"in"_s);
    EXPECT_EQ(report->title(), u"التقرير المالي 2026/06/16 - 2026/06/16"_s);
    EXPECT_EQ(report->fileName(), u"تقرير_الحسابات_2026-06-16_الى_2026-06-16.pdf"_s);
    ASSERT_TRUE(waitUntil([&] { return report->isBuilt(); }));
    const QString text = pdfText(report->pdfBytes());
    for (const QString &shown : {u"سامر أول"_s, u"سامر آخر"_s, u"رامي منتصف"_s, u"2026/06/16"_s})
        EXPECT_TRUE(pdfHas(text, shown)) << shown.toStdString() << "\n" << text.toStdString();
    for (const QString &left : {u"نادر بعد"_s, u"نادر قبل"_s})
        EXPECT_FALSE(pdfHas(text, left)) << left.toStdString();
    tap(find<QPushButton>(report, u"rangeAccountantPdfPreviewPrint"_s));
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 1; }));
    // The range report prints under a fixed name without its dates, unlike the fileName checked
    // above.
    EXPECT_EQ(printed[0].second, u"التقرير_المالي.pdf"_s);
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->depth() == depth && !window->isAnimating(); }));

    // An end before the start is refused and opens nothing.
    QSignalSpy ended(page, &Page::rangeReportFinished);
    // The finished signal has to come for a refusal too; it is what the test waits on, since no
    // page is pushed that could be awaited.
    QCoro::connect(page->openRangeReportFor(day, day.addDays(-1)), page, [] {});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(barText(), u"تاريخ النهاية يجب أن يكون بعد تاريخ البداية"_s);
    EXPECT_EQ(window->depth(), depth);

    // The picker opens on the chosen day's month up to the chosen day.
    tap(findShown<QPushButton>(page, u"dailyAccountantRange"_s));
    QDialog *picker = openDialog(u"norvoDateRangePicker"_s);
    ASSERT_NE(picker, nullptr);
    // The start is the first of the month of the day shown in the day book, 15 June, and the end
    // is that day itself.
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerStart"_s)->selectedDate(), QDate(2026, 6, 1));
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->selectedDate(), QDate(2026, 6, 15));
    EXPECT_EQ(picker->findChild<QLabel *>(u"norvoDateRangePickerStartCaption"_s)->text(), u"من تاريخ"_s);
    EXPECT_EQ(picker->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->text(), u"اختيار"_s);
    press(picker, u"norvoDateRangePickerSave"_s);
    auto *chosen = waitForTop<_RangeAccountantPdfPreviewPage>(depth + 1);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), u"التقرير المالي 2026/06/01 - 2026/06/15"_s);
    // The range ends with the last millisecond of 15 June. The payment made exactly then is in,
    // and the one made a millisecond later, at midnight of the 16th, is out.
    ASSERT_EQ(chosen->payments().size(), 1);
    EXPECT_EQ(RecordText::documentId(chosen->payments().first()), u"before"_s);
}

} // namespace
