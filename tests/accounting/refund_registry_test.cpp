// The refund register: which refunds a period lists and what it sums, the custom period and its
// refusal, the clearing of a benefit (once only, also when pressed twice or raced), the register
// opened read-only, and the text of its two documents.
#include "refunds_fixture.h"

#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Each test runs with the clock held at 15 June 2026, 10:00 local in a UTC+3 zone, so Today and
// the year in the seeds and expectations never drift. The seed helpers must run before the page is
// checked, and their amounts are tied to the totals the tests expect.
class RefundRegistry : public RefundsTest
{
protected:
    // The refunds around today (15 June 2026) and this year, of sch1 unless said.
    void seedPeriodRefunds()
    {
        // Must match the day of kNow. The ids below name the side of a bound each refund stands
        // on, and the expected lists are built from those ids.
        const QDate today(2026, 6, 15);
        // The first millisecond of today. In UTC+3 it is stored as 21:00 of 14 June, so a filter
        // that compared the stored UTC day instead of the local moment would drop it.
        seedRefund(u"start"_s, 1000, localIso(today, QTime(0, 0)), {{"benefitAmount", 100}});
        // The last millisecond of today, at the other school. It is marked cleared but still
        // carries a benefit of 50, which must show in its row and stay out of the open benefit
        // sum.
        seedRefund(u"end"_s, 2000, localIso(today, QTime(23, 59, 59, 999)),
                   {{"schoolId", "sch2"}, {"benefitAmount", 50}, {"benefitCleared", true}});
        // The empty time makes seedRefund leave refundedAt out, so the register has to fall back
        // to createdAt. The amount given in the fields wins over the 0 argument, and being text it
        // also checks that "1500" is summed as a number.
        seedRefund(u"created"_s, 0, QString(), {{"amount", "1500"}, {"createdAt", localIso(today, QTime(12, 0))}});
        // One millisecond after "end": outside Today, inside the year.
        seedRefund(u"nextDay"_s, 7, localIso(today.addDays(1), QTime(0, 0)));
        seedRefund(u"yesterday"_s, 9, localIso(today.addDays(-1), QTime(23, 59, 59, 999)));
        // A refundedAt that is no date, with no createdAt beside it. It is expected in neither
        // Today nor the year.
        seedRefund(u"noDate"_s, 11, u"أمس"_s);
        // Refunded today, but the school id has spaces around it. It is absent from the expected
        // lists, so the school must match exactly, without trimming.
        seedRefund(u"spaces"_s, 13, localIso(today, QTime(9, 0)), {{"schoolId", " sch1 "}});
        // This and the next three stand on and just outside the year's bounds: 1 January 00:00 and
        // 31 December 23:59:59.999 belong to 2026, one millisecond further either way does not.
        seedRefund(u"yearFirst"_s, 17, localIso(QDate(2026, 1, 1), QTime(0, 0)));
        seedRefund(u"yearLast"_s, 19, localIso(QDate(2026, 12, 31), QTime(23, 59, 59, 999)));
        seedRefund(u"lastYear"_s, 23, localIso(QDate(2025, 12, 31), QTime(23, 59, 59, 999)));
        seedRefund(u"nextYear"_s, 29, localIso(QDate(2027, 1, 1), QTime(0, 0)));
    }

    // A student of sch1 with a 10% discount on 1,000,000, paid 1,000,000 in two payments, with an
    // earlier cleared refund of 100,000 and an open one of 300,000 keeping 200,000 as benefit.
    void seedStudentRefunds()
    {
        // The stored figures already agree with the records: 1,000,000 paid less refunds of
        // 100,000 and 300,000 is 600,000, and 900,000 after the discount less 600,000 leaves
        // 300,000. Any later difference therefore comes from the clearing.
        seedStudent(u"s1"_s, u"sch1"_s,
                    {{"fullName", "علي حسن"}, {"tuitionFee", 1000000}, {"tuitionPaid", 600000},
                     {"tuitionRemaining", 300000}, {"tuitionDiscountEnabled", true},
                     {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", "10"}});
        for (const auto &[id, amount] : {std::pair{u"p1"_s, 600000}, std::pair{u"p2"_s, 400000}})
            seedDocument(u"tuition_payments"_s, id, {{"studentId", "s1"}, {"schoolId", "sch1"}, {"amount", amount}});
        // Dated yesterday, so it stays out of the Today list while still counting among the
        // student's refunds when the paid amount is recomputed.
        seedRefund(u"r0"_s, 100000, localIso(QDate(2026, 6, 14), QTime(9, 0)),
                   {{"studentId", "s1"}, {"benefitAmount", 0}, {"benefitCleared", true}});
        seedRefund(u"r1"_s, 300000, localIso(QDate(2026, 6, 15), QTime(9, 30)),
                   {{"studentId", "s1"}, {"studentName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"},
                    {"receiptNumber", "7755"}, {"benefitAmount", 200000}, {"originalBenefitAmount", 200000},
                    {"benefitCleared", false}, {"refundedByName", "سعد المحاسب"}});
    }

    // Answers the clearing question with yes.
    void confirmClearing()
    {
        // The clearing must already have been started, as this answers a question that is open or
        // about to open. When there is no dialog, press records a failure and returns.
        QDialog *dialog = openDialog(u"refundClearDialog"_s);
        press(dialog, u"refundClearYes"_s);
    }

    // The comparable lines of a document's text.
    static QStringList pdfLines(const QByteArray &pdf)
    {
        // Lines go through comparable so that Arabic text taken from a PDF can be matched with
        // plain text. Whatever is searched for in them must go through it too when it holds
        // Arabic.
        QStringList lines;
        for (const QString &line : NorvoPdfReader(pdf).textLines())
            lines << NorvoPdfArabic::comparable(line);
        return lines;
    }

    // True when a single line holds all the parts, in any order. Requiring one line ties a label
    // to its value, or a table row's cells to each other; parts scattered over several lines do
    // not count.
    static bool hasLine(const QStringList &lines, const QStringList &parts)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const QString &part) { return line.contains(NorvoPdfArabic::comparable(part)); });
        });
    }
};

// The same seeds are read through both chips. Expected ids are given in list order, so a wrong
// order fails as surely as a missing refund.
TEST_F(RefundRegistry, TodayAndTheYearListTheirRefundsNewestFirstWithBothBoundsIncluded)
{
    seedPeriodRefunds();
    RefundRegistryPage *page = openRegistry();

    EXPECT_EQ(page->period(), RefundRegistryPage::Period::Today);
    // The year on the chip comes from the held clock, not from the machine's date.
    EXPECT_EQ(find<QPushButton>(page, u"refundRegistryYear"_s)->text(), u"السنة 2026"_s);
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryToday"_s)->isChecked());
    // Waiting for the exact list comes first, since the totals and cells checked below depend on
    // all three refunds having arrived.
    ASSERT_TRUE(waitListed(page, {u"end"_s, u"created"_s, u"start"_s}));
    EXPECT_EQ(plain(page, u"refundRegistryRange"_s), u"المدة: 2026/06/15 - 00:00 → 2026/06/15 - 23:59"_s);
    EXPECT_EQ(plain(page, u"refundRegistryCount"_s), u"عدد العمليات: 3"_s);
    // 1,000 + 2,000 + 1,500 = 4,500: the cleared refund counts in full, and so does the one dated
    // by createdAt.
    EXPECT_EQ(plain(page, u"refundRegistryTotal"_s), u"المبالغ المسترجعة للطلاب: 4,500 د.ع"_s);
    // The cleared refund keeps a benefit of 50 on record; it no longer counts as open.
    EXPECT_EQ(plain(page, u"refundRegistryBenefit"_s), u"المستفاد من الاسترجاع: 100 د.ع"_s);
    auto *table = findShown<QTableWidget>(page, u"refundRegistryTable"_s);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    // Row 0 is the newest refund, "end". Its benefit cell still shows 50 although the open sum
    // above leaves that 50 out.
    EXPECT_EQ(plain(table, u"refundCell_0_0"_s), u"2026/06/15 - 23:59"_s);
    EXPECT_EQ(plain(table, u"refundCell_0_4"_s), u"2,000 د.ع"_s);
    EXPECT_EQ(plain(table, u"refundCell_0_5"_s), u"50 د.ع"_s);
    EXPECT_EQ(page->rangeFileName(), u"Refunds_2026-06-15_2026-06-15.pdf"_s);

    tap(find<QPushButton>(page, u"refundRegistryYear"_s));
    EXPECT_EQ(page->period(), RefundRegistryPage::Period::Year);
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryYear"_s)->isChecked());
    EXPECT_FALSE(find<QPushButton>(page, u"refundRegistryToday"_s)->isChecked());
    // Seven of the eleven seeds. Those of 2025 and 2027 fall outside, and "noDate" and "spaces"
    // stay out here as well, so their absence from Today was not a matter of the period.
    EXPECT_EQ(listedIds(page), (QStringList{u"yearLast"_s, u"nextDay"_s, u"end"_s, u"created"_s, u"start"_s,
                                            u"yesterday"_s, u"yearFirst"_s}));
    EXPECT_EQ(plain(page, u"refundRegistryRange"_s), u"المدة: 2026/01/01 - 00:00 → 2026/12/31 - 23:59"_s);

    // A chip already chosen runs again.
    tap(find<QPushButton>(page, u"refundRegistryYear"_s));
    // Pressing a checked button could toggle it off; the chosen chip has to stay checked.
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryYear"_s)->isChecked());
    tap(find<QPushButton>(page, u"refundRegistryToday"_s));
    EXPECT_EQ(listedIds(page), (QStringList{u"end"_s, u"created"_s, u"start"_s}));
}

// Checks the empty state first, then that a refund arriving while the page is open fills it
// without a reload.
TEST_F(RefundRegistry, AnEmptyPeriodSaysSoAndOffersNoDocument)
{
    // Within the year but not today, so the register is empty because of the period and not
    // because there are no refunds at all.
    seedRefund(u"old"_s, 500, localIso(QDate(2026, 6, 1), QTime(9, 0)));
    RefundRegistryPage *page = openRegistry();
    EXPECT_EQ(shownText(page, u"refundRegistryEmptyText"_s), u"لا توجد مبالغ مسترجعة ضمن المدة المحددة"_s);
    EXPECT_EQ(findShown<QTableWidget>(page, u"refundRegistryTable"_s), nullptr);
    for (const QString &name : {u"refundRegistryPreview"_s, u"refundRegistryDownload"_s, u"refundRegistryPrint"_s})
        EXPECT_FALSE(find<QPushButton>(page, name)->isEnabled()) << name.toStdString();

    // A refund recorded now shows up live.
    seedRefund(u"new"_s, 800, localIso(QDate(2026, 6, 15), QTime(9, 45)));
    // Nothing is tapped between the seeding and this wait, so the list can change only through the
    // page's live view.
    ASSERT_TRUE(waitListed(page, {u"new"_s}));
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryPrint"_s)->isEnabled());
    EXPECT_EQ(plain(page, u"refundRegistryTotal"_s), u"المبالغ المسترجعة للطلاب: 800 د.ع"_s);
}

// Drives the whole chain of pickers, days first, then start time, then end time, once with a
// refused range, once with a good one and once cancelled at the days.
TEST_F(RefundRegistry, ACustomPeriodTakesTheChosenDaysAndTimesAndRefusesAnEndBeforeItsStart)
{
    seedPeriodRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"end"_s, u"created"_s, u"start"_s}));

    // Picks 14 June from the start time to the end time, each as (hour on the dial, minute, after noon).
    struct Clock
    {
        // Twelve-hour dial: {11, 59, true} means 23:59 and {8, 0, false} means 08:00.
        int hour;
        int minute;
        bool pm;
    };
    // A failed ASSERT in here leaves only this lambda; the test itself goes on to the checks after
    // the call.
    const auto choose = [&](Clock from, Clock to) {
        tap(find<QPushButton>(page, u"refundRegistryCustom"_s));
        QDialog *days = openDialog(u"norvoDateRangePicker"_s);
        ASSERT_NE(days, nullptr);
        EXPECT_EQ(days->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حدد مدة سجل الاسترجاعات"_s);
        EXPECT_EQ(days->findChild<QLabel *>(u"norvoDateRangePickerStartCaption"_s)->text(), u"من تاريخ"_s);
        EXPECT_EQ(days->findChild<QLabel *>(u"norvoDateRangePickerEndCaption"_s)->text(), u"إلى تاريخ"_s);
        EXPECT_EQ(days->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->text(), u"اختيار"_s);
        auto *start = days->findChild<QCalendarWidget *>(u"norvoDateRangePickerStart"_s);
        EXPECT_EQ(start->minimumDate(), QDate(2025, 1, 1));
        EXPECT_EQ(start->maximumDate(), QDate(2100, 12, 31));
        // Both calendars get the same day, so the times alone decide whether the end lies after
        // the start.
        start->setSelectedDate(QDate(2026, 6, 14));
        days->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->setSelectedDate(QDate(2026, 6, 14));
        press(days, u"norvoDateRangePickerSave"_s);
        // Both time pickers carry the same object name and differ only in their title. Waiting for
        // the title keeps the second round from setting the first picker again.
        for (const auto &[title, clock] : {std::pair{u"اختر وقت البداية"_s, from}, std::pair{u"اختر وقت النهاية"_s, to}}) {
            ASSERT_TRUE(waitUntil([&] {
                QDialog *open = NorvoDialogs::findOpen(u"norvoTimePicker"_s);
                return open && open->findChild<QLabel *>(u"dialogTitle"_s)->text() == title;
            })) << title.toStdString();
            // Guarded pointer: the dialog may be deleted once confirmed, and the wait at the end
            // of the round then sees null instead of a dangling pointer.
            QPointer<QDialog> time = NorvoDialogs::findOpen(u"norvoTimePicker"_s);
            time->findChild<QSpinBox *>(u"norvoTimePickerHour"_s)->setValue(clock.hour);
            time->findChild<QSpinBox *>(u"norvoTimePickerMinute"_s)->setValue(clock.minute);
            time->findChild<QPushButton *>(clock.pm ? u"norvoTimePickerPm"_s : u"norvoTimePickerAm"_s)->click();
            press(time, u"norvoTimePickerConfirm"_s);
            ASSERT_TRUE(waitUntil([&] { return !time || !time->isVisible(); }));
        }
    };

    // 08:00 to 07:59 on one day is refused, and all stays as before: the period, the list and the
    // checked chip, which must go back from Custom to Today.
    choose({8, 0, false}, {7, 59, false});
    EXPECT_EQ(barText(), u"وقت النهاية يجب أن يكون بعد وقت البداية"_s);
    EXPECT_EQ(page->period(), RefundRegistryPage::Period::Today);
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryToday"_s)->isChecked());
    EXPECT_FALSE(find<QPushButton>(page, u"refundRegistryCustom"_s)->isChecked());
    EXPECT_EQ(listedIds(page), (QStringList{u"end"_s, u"created"_s, u"start"_s}));

    choose({8, 0, false}, {11, 59, true});
    ASSERT_TRUE(waitUntil([&] { return page->period() == RefundRegistryPage::Period::Custom; }));
    EXPECT_EQ(page->start(), QDateTime(QDate(2026, 6, 14), QTime(8, 0), Qt::LocalTime));
    // The chosen end minute counts in full: 23:59 becomes 23:59:59.999. Without that, "yesterday",
    // refunded in that last millisecond, would be missing from the list below.
    EXPECT_EQ(page->end(), QDateTime(QDate(2026, 6, 14), QTime(23, 59, 59, 999), Qt::LocalTime));
    EXPECT_TRUE(find<QPushButton>(page, u"refundRegistryCustom"_s)->isChecked());
    EXPECT_EQ(listedIds(page), QStringList{u"yesterday"_s});
    EXPECT_EQ(page->rangeFileName(), u"Refunds_2026-06-14_2026-06-14.pdf"_s);

    // Cancelling the days leaves the period as it was.
    tap(find<QPushButton>(page, u"refundRegistryCustom"_s));
    // Cancelled at the first dialog, so the earlier custom range must survive, not fall back to
    // Today.
    press(openDialog(u"norvoDateRangePicker"_s), u"norvoDateRangePickerCancel"_s);
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"norvoDateRangePicker"_s) == nullptr; }));
    EXPECT_EQ(page->period(), RefundRegistryPage::Period::Custom);
    EXPECT_EQ(listedIds(page), QStringList{u"yesterday"_s});
}

// Follows one clearing from the menu through the question to the stored refund, the student and
// the live page, then repeats it with outdated data.
TEST_F(RefundRegistry, ClearingMovesTheBenefitIntoTheRefundAndRecomputesTheStudentOnce)
{
    seedStudentRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r1"_s}));
    EXPECT_EQ(plain(page, u"refundRegistryBenefit"_s), u"المستفاد من الاسترجاع: 200,000 د.ع"_s);
    QAction *clear = menuEntry(page, u"r1"_s, u"clear"_s);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), u"حذف"_s);
    EXPECT_EQ(actions(page, u"r1"_s)->toolTip(), u"إجراءات العملية"_s);
    // A copy taken before the clearing, still saying the benefit of 200,000 is open. The repeat at
    // the end uses it to act like a screen that has not caught up.
    const QVariantMap listed = page->listed().first();

    clear->trigger();
    QDialog *dialog = openDialog(u"refundClearDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف مبلغ المستفاد؟"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"refundClearNo"_s)->text(), u"إلغاء"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"refundClearYes"_s)->text(), u"حذف ونقل للمسترجع"_s);
    // The question's label is not looked up by name, so all labels are searched for the full
    // sentence, which must quote the refund's own benefit.
    bool asked = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        asked = asked || label->text()
                             == u"سيختفي مبلغ 200,000 د.ع من المستفاد من الاسترجاع، ويُنقل إلى إجمالي المبالغ المسترجعة للطلاب بالأعلى."_s;
    EXPECT_TRUE(asked);
    // The spy has to exist before the button is pressed, or the signal could pass unseen and the
    // wait would run out.
    QSignalSpy finished(page, &RefundRegistryPage::clearingFinished);
    press(dialog, u"refundClearYes"_s);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(barText(), u"تم حذف مبلغ المستفاد وإضافته إلى إجمالي المبالغ المسترجعة"_s);

    const QVariantMap refund = stored(u"tuition_payment_refunds"_s, u"r1"_s);
    // 300,000 + 200,000 = 500,000. The open benefit drops to 0, while originalBenefitAmount keeps
    // 200,000 as the record of what was moved.
    EXPECT_EQ(refund.value(u"amount"_s).toDouble(), 500000);
    EXPECT_EQ(refund.value(u"benefitAmount"_s).toDouble(), 0);
    EXPECT_EQ(refund.value(u"originalBenefitAmount"_s).toDouble(), 200000);
    EXPECT_EQ(refund.value(u"benefitCleared"_s), QVariant(true));
    // False because s1 exists and was recomputed; the parameterised test below covers the refunds
    // where it becomes true.
    EXPECT_EQ(refund.value(u"benefitClearedWithoutStudent"_s), QVariant(false));
    EXPECT_EQ(refund.value(u"benefitClearedByUid"_s).toString(), investorUid);
    EXPECT_EQ(refund.value(u"benefitClearedByName"_s).toString(), u"قسم الحسابات"_s);
    // The server's time of the clearing.
    EXPECT_TRUE(storedTime(refund.value(u"benefitClearedAt"_s)).isValid());

    // Paid: 1,000,000 of payments less 400,000 of refunds now; the fee less 10% is 900,000.
    const QVariantMap student = stored(u"students"_s, u"s1"_s);
    // Refunds now come to 100,000 + 500,000 = 600,000, so 1,000,000 of payments leaves 400,000
    // paid. Moving the benefit into the refund lowers the paid amount by exactly that benefit.
    EXPECT_EQ(student.value(u"tuitionPaid"_s).toDouble(), 600000 - 200000);
    // 900,000 due after the discount less 400,000 paid.
    EXPECT_EQ(student.value(u"tuitionRemaining"_s).toDouble(), 500000);
    EXPECT_EQ(student.value(u"tuitionDiscountBaseAmount"_s).toDouble(), 1000000);
    // 10% of the 1,000,000 fee. The fee itself stays undiscounted; the reduction is held apart in
    // the discount fields.
    EXPECT_EQ(student.value(u"tuitionDiscountAppliedAmount"_s).toDouble(), 100000);
    EXPECT_EQ(student.value(u"tuitionFee"_s).toDouble(), 1000000);
    EXPECT_TRUE(storedTime(student.value(u"tuitionUpdatedAt"_s)).isValid());
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());

    // The live view shows the change: the entry is gone and the totals moved.
    ASSERT_TRUE(waitUntil([&] { return actions(page, u"r1"_s) && !menuEntry(page, u"r1"_s, u"clear"_s)
                                       && plain(page, u"refundRegistryBenefit"_s).endsWith(u" 0 د.ع"_s); }));
    // Only r1 falls on today; r0's 100,000 belongs to the day before and is not in this sum.
    EXPECT_EQ(plain(page, u"refundRegistryTotal"_s), u"المبالغ المسترجعة للطلاب: 500,000 د.ع"_s);

    // A second press from the list as it was before adds nothing.
    auto again = page->clearBenefit(listed);
    // The question is answered between starting the call and waiting for it. Waiting first would
    // hang, since the call cannot finish while its question is open.
    confirmClearing();
    wait(std::move(again));
    EXPECT_EQ(barText(), u"تم حذف مبلغ المستفاد لهذه العملية مسبقاً"_s);
    // The stale copy must not be trusted over the stored refund: adding the benefit again would
    // give 700,000 here and 200,000 paid for the student.
    EXPECT_EQ(stored(u"tuition_payment_refunds"_s, u"r1"_s).value(u"amount"_s).toDouble(), 500000);
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"tuitionPaid"_s).toDouble(), 400000);
}

// Two pages start from the same uncleared refund and both get a yes before either result is
// awaited. Which one wins is left open; only the stored outcome is checked.
TEST_F(RefundRegistry, TwoClearingsOfOneRefundAtOnceAddTheBenefitOnce)
{
    seedStudentRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r1"_s}));
    // A second screen on the same refunds, as another opener would show them.
    auto *other = new RefundRegistryPage({u"sch1"_s}, u"المبالغ المسترجعة - مدرسة النور الأهلية"_s, true);
    // Shown without appearing on the screen, and not pushed onto the navigator window, so the test
    // owns this page and deletes it itself.
    other->setAttribute(Qt::WA_DontShowOnScreen);
    other->show();
    ASSERT_TRUE(waitListed(other, {u"r1"_s}));
    // Both calls receive this same copy, so neither page can tell from its argument that the other
    // is clearing.
    const QVariantMap refund = page->listed().first();

    // Each question is answered before the next one opens, so confirmClearing never has two
    // dialogs of the same name to choose from.
    auto first = page->clearBenefit(refund);
    confirmClearing();
    auto second = other->clearBenefit(refund);
    confirmClearing();
    wait(std::move(first));
    wait(std::move(second));

    // One addition gives 500,000; two would give 700,000 and leave the student at 200,000.
    EXPECT_EQ(stored(u"tuition_payment_refunds"_s, u"r1"_s).value(u"amount"_s).toDouble(), 500000);
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"tuitionPaid"_s).toDouble(), 400000);
    // Deleted only after both clearings have been awaited, so none is still running on this page.
    delete other;
}

// Shows that the refund and the student change together or not at all, and that a failure does not
// leave the refund locked against another try.
TEST_F(RefundRegistry, AFailedClearingPutsTheRefundBackAndSaysWhy)
{
    seedStudentRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r1"_s}));

    // The refund's write goes through, the student's fails: the transaction puts the refund back.
    armFailingWrites("students");
    // The signal is expected after a failure as well, so the same spy serves both attempts.
    QSignalSpy finished(page, &RefundRegistryPage::clearingFinished);
    menuEntry(page, u"r1"_s, u"clear"_s)->trigger();
    confirmClearing();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    // Lifted before the second attempt, which has to write the student again.
    disarmFailingWrites();
    const QString bar = barText();
    EXPECT_TRUE(bar.startsWith(u"تعذر حذف مبلغ المستفاد: "_s)) << bar.toStdString();
    // Longer than the fixed opening, so a reason must follow it.
    EXPECT_GT(bar.size(), QStringLiteral("تعذر حذف مبلغ المستفاد: ").size());

    const QVariantMap refund = stored(u"tuition_payment_refunds"_s, u"r1"_s);
    // All three fields are back at their seeded values; a refund left at 500,000 with the student
    // still at 600,000 would put the two out of step.
    EXPECT_EQ(refund.value(u"amount"_s).toDouble(), 300000);
    EXPECT_EQ(refund.value(u"benefitAmount"_s).toDouble(), 200000);
    EXPECT_EQ(refund.value(u"benefitCleared"_s), QVariant(false));
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"tuitionPaid"_s).toDouble(), 600000);

    // Nothing was cleared, so the benefit may be cleared again, once.
    ASSERT_TRUE(waitUntil([&] { return menuEntry(page, u"r1"_s, u"clear"_s) != nullptr; }));
    menuEntry(page, u"r1"_s, u"clear"_s)->trigger();
    confirmClearing();
    // The spy keeps counting, so the second attempt is the signal that brings it to 2.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(stored(u"tuition_payment_refunds"_s, u"r1"_s).value(u"amount"_s).toDouble(), 500000);
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"tuitionPaid"_s).toDouble(), 400000);
}

// One way for a refund to have no student to recompute.
struct WithoutStudentCase
{
    const char *name;
    // Merged into the seeded refund; an empty object leaves studentId out altogether.
    QJsonObject fields;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be reported as raw bytes rather than by name.
void PrintTo(const WithoutStudentCase &c, std::ostream *os) { *os << c.name; }

// RefundRegistry already descends from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefundRegistryWithoutStudent : public RefundRegistry, public ::testing::WithParamInterface<WithoutStudentCase> {};

TEST_P(RefundRegistryWithoutStudent, ClearsOnlyTheRefundAndMarksIt)
{
    QJsonObject fields = GetParam().fields;
    // Stored as text, so the clearing must read it as a number: 750 + 250 = 1,000, not a joined
    // string or 750 + 0.
    fields.insert(u"benefitAmount"_s, "250");
    seedRefund(u"r2"_s, 750, localIso(QDate(2026, 6, 15), QTime(8, 0)), fields);
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r2"_s}));

    QSignalSpy finished(page, &RefundRegistryPage::clearingFinished);
    menuEntry(page, u"r2"_s, u"clear"_s)->trigger();
    confirmClearing();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    const QVariantMap refund = stored(u"tuition_payment_refunds"_s, u"r2"_s);
    EXPECT_EQ(refund.value(u"amount"_s).toDouble(), 1000);
    EXPECT_EQ(refund.value(u"benefitCleared"_s), QVariant(true));
    // Marks that no student was recomputed. The students collection must also stay empty: a
    // clearing may not create a record for the missing id.
    EXPECT_EQ(refund.value(u"benefitClearedWithoutStudent"_s), QVariant(true));
    EXPECT_TRUE(storedIn(u"students"_s).isEmpty());
}

// No id at all, an id of blanks only, and an id whose document does not exist. All three must end
// the same way.
INSTANTIATE_TEST_SUITE_P(Cases, RefundRegistryWithoutStudent,
                         ::testing::Values(WithoutStudentCase{"NoStudentId", {}},
                                           WithoutStudentCase{"BlankStudentId", {{"studentId", "  "}}},
                                           WithoutStudentCase{"StudentGone", {{"studentId", "ghost"}}}));

// Covers two ways of not clearing: answering no, and a register opened without the right to clear.
TEST_F(RefundRegistry, ADeclinedQuestionOrAReadOnlyRegisterClearsNothing)
{
    seedStudentRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r1"_s}));
    QSignalSpy finished(page, &RefundRegistryPage::clearingFinished);
    menuEntry(page, u"r1"_s, u"clear"_s)->trigger();
    press(openDialog(u"refundClearDialog"_s), u"refundClearNo"_s);
    // A declined question still ends with the signal; waiting for it makes sure the stored values
    // below are read after the call is over.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));

    auto *readOnly = show(new RefundRegistryPage({u"sch1"_s}, u"المبالغ المسترجعة - مدرسة النور الأهلية"_s, false));
    ASSERT_TRUE(waitListed(readOnly, {u"r1"_s}));
    // The menu itself remains in a read-only register, so the missing clear entry is not just a
    // missing menu.
    EXPECT_NE(menuEntry(readOnly, u"r1"_s, u"preview"_s), nullptr);
    EXPECT_EQ(menuEntry(readOnly, u"r1"_s, u"clear"_s), nullptr);
    // Even asked directly, a read-only register asks nothing and writes nothing.
    wait(readOnly->clearBenefit(readOnly->listed().first()));
    EXPECT_EQ(NorvoDialogs::findOpen(u"refundClearDialog"_s), nullptr);

    EXPECT_EQ(stored(u"tuition_payment_refunds"_s, u"r1"_s).value(u"amount"_s).toDouble(), 300000);
    EXPECT_EQ(stored(u"students"_s, u"s1"_s).value(u"tuitionPaid"_s).toDouble(), 600000);
}

// Checks the receipt's text and the two file names, which differ between preview and print.
TEST_F(RefundRegistry, TheReceiptShowsOneRefundWithoutItsBenefit)
{
    seedStudentRefunds();
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r1"_s}));
    EXPECT_EQ(RefundRegistryPage::singleFileName(page->listed().first()), u"Refund_7755.pdf"_s);
    // With no receipt number the name falls back to the clock's milliseconds, predictable here
    // only because the clock is held.
    EXPECT_EQ(RefundRegistryPage::singleFileName({}), u"Refund_"_s + QString::number(kNow.toMSecsSinceEpoch()) + u".pdf"_s);

    menuEntry(page, u"r1"_s, u"preview"_s)->trigger();
    // The fixture's print handler catches the bytes and the offered name, so no preview window or
    // printer is involved.
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 1; }));
    // The preview offers the period's name, a single refund's too.
    EXPECT_EQ(printed[0].second, u"Refunds_2026-06-15_2026-06-15.pdf"_s);
    const QStringList lines = pdfLines(printed[0].first);
    EXPECT_EQ(NorvoPdfReader(printed[0].first).pageCount(), 1);
    // Each inner list must be found together on one line, so a value printed beside the wrong
    // label fails.
    const QList<QStringList> expected{
        {u"إيصال استرجاع مبلغ للطالب"_s},
        {u"اسم الطالب:"_s, u"علي حسن"_s},
        {u"المدرسة:"_s, u"مدرسة النور الأهلية"_s},
        {u"المبلغ المسترجع:"_s, u"300,000"_s},
        {u"رقم الوصل الأصلي:"_s, u"7755"_s},
        {u"تاريخ الاسترجاع:"_s, u"09:30"_s},
        {u"تم الاسترجاع بواسطة:"_s, u"سعد المحاسب"_s},
    };
    for (const QStringList &parts : expected)
        EXPECT_TRUE(hasLine(lines, parts)) << parts.join(u" | "_s).toStdString() << "\n"
                                           << lines.join(u'\n').toStdString();
    // The refund does carry a benefit of 200,000, so this would fail if the receipt showed it, by
    // amount here or by its caption below.
    EXPECT_FALSE(lines.join(u'\n').contains(u"200,000"_s));
    EXPECT_FALSE(lines.join(u'\n').contains(NorvoPdfArabic::comparable(u"المستفاد"_s)));

    menuEntry(page, u"r1"_s, u"print"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 2; }));
    // Printing offers the name made from the receipt number, unlike the preview of the same refund
    // above.
    EXPECT_EQ(printed[1].second, u"Refund_7755.pdf"_s);
}

TEST_F(RefundRegistry, TheListDocumentHoldsThePeriodItsTotalAndEveryRefund)
{
    seedStudentRefunds();
    // A refund from the second school, later in the day than r1 and so listed before it. Its 11:05
    // is past the held 10:00, yet it is listed because Today runs to the end of the day.
    seedRefund(u"r3"_s, 45000, localIso(QDate(2026, 6, 15), QTime(11, 5)),
               {{"schoolId", "sch2"}, {"studentName", "زينب كريم"}, {"schoolName", "مدرسة الفرات"},
                {"receiptNumber", "9001"}, {"benefitAmount", 5000}, {"refundedByName", "ليلى"}});
    RefundRegistryPage *page = openRegistry();
    ASSERT_TRUE(waitListed(page, {u"r3"_s, u"r1"_s}));

    tap(find<QPushButton>(page, u"refundRegistryPrint"_s));
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 1; }));
    EXPECT_EQ(printed[0].second, u"Refunds_2026-06-15_2026-06-15.pdf"_s);
    const NorvoPdfReader reader(printed[0].first);
    // The list document is landscape.
    EXPECT_EQ(reader.pageSize(0).width() > reader.pageSize(0).height(), true);
    const QStringList lines = pdfLines(printed[0].first);
    // The total is 300,000 + 45,000 = 345,000, benefits left out. Each refund's cells must share
    // one line; hasLine does not check the order of the rows.
    const QList<QStringList> expected{
        {u"سجل المبالغ المسترجعة للطلاب"_s},
        {u"من "_s, u" إلى "_s, u"2026"_s},
        {u"عدد العمليات: 2"_s, u"مجموع المبالغ المسترجعة:"_s, u"345,000"_s},
        {u"التاريخ"_s, u"الطالب"_s, u"المدرسة"_s, u"رقم الوصل"_s, u"المبلغ"_s, u"المسترجع بواسطة"_s},
        {u"زينب كريم"_s, u"مدرسة الفرات"_s, u"9001"_s, u"45,000"_s, u"ليلى"_s, u"11:05"_s},
        {u"علي حسن"_s, u"مدرسة النور الأهلية"_s, u"7755"_s, u"300,000"_s, u"سعد المحاسب"_s, u"09:30"_s},
    };
    for (const QStringList &parts : expected)
        EXPECT_TRUE(hasLine(lines, parts)) << parts.join(u" | "_s).toStdString() << "\n"
                                           << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(NorvoPdfArabic::comparable(u"المستفاد"_s)));

    // Saved into the Downloads folder, under the period's name.
    QTemporaryDir home;
    // Kept so that the redirection of the Downloads folder can be undone at the end; the variable
    // belongs to the whole process and would reach later tests.
    const QByteArray savedProfile = qgetenv("USERPROFILE");
    QDir(home.path()).mkpath(u"Downloads"_s);
    // Set before the tap, so that the download lands in the temporary folder and not in the real
    // profile.
    qputenv("USERPROFILE", home.path().toUtf8());
    tap(find<QPushButton>(page, u"refundRegistryDownload"_s));
    const QString path = home.path() + u"/Downloads/Refunds_2026-06-15_2026-06-15.pdf"_s;
    // EXPECT rather than ASSERT from here on: a failure must not leave the test before USERPROFILE
    // is restored.
    EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()).startsWith(u"تم حفظ ملف PDF بنجاح\n"_s); }));
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).contains(u"Refunds_2026-06-15_2026-06-15.pdf"_s));
    EXPECT_TRUE(QFile::exists(path));
    qputenv("USERPROFILE", savedProfile);
}

} // namespace
