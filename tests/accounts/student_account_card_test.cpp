// The student account card: its figures, its menu, the fee and discount dialogs with their writes,
// the receipt and the payment history, against the stand-in.
#include "accounts/student_payment_history_page.h"
#include "accounts_fixture.h"
#include "fixed_time_zone.h"
#include "tuition/tuition_documents_fixture.h"
#include "ui/norvo_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <cctype>
#include <optional>

namespace {

// Shared helpers for the card's tests: they find dialogs and widgets by object name, read the
// card's figures and menu as plain strings, and read stored numbers straight from the store. An
// absent item comes back as null or an empty string, so a test can assert absence without a
// separate helper.
class StudentAccountCardTest : public AccountsTest
{
protected:
    // Polls until a dialog with this object name is open. When the wait runs out the result is
    // null, so callers put ASSERT_NE before the first use of the pointer.
    QDialog *openDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        // The assignment inside the condition keeps the pointer found by the last poll, so no
        // second lookup is needed after the wait.
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    // Waits for the dialog to go rather than checking once. False means it was still open when the
    // wait ran out.
    bool closed(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // Reads one property ("label", "value") of the money widget for a key, so "fee" looks up
    // accountMoney_fee. The result is empty when the widget is not shown, and also when it has no
    // such property.
    static QString figure(const StudentAccountCard *card, const QString &key, const char *property)
    {
        const QWidget *money = findShown(card, u"accountMoney_"_s + key);
        return money ? money->property(property).toString() : QString();
    }

    // Collects the data value of each action in menu order, so comparing two lists checks the
    // order as well as the entries. An action without data would add an empty string and break the
    // comparison.
    static QStringList menuValues(StudentAccountCard *card)
    {
        QStringList values;
        for (const QAction *action : card->menuForTest()->actions())
            values << action->data().toString();
        return values;
    }

    // Finds an entry by object name, "fee" giving accountCard_fee. It returns null when the menu
    // lacks the entry, so a caller that uses the result directly relies on the entry being there.
    static QAction *menuAction(StudentAccountCard *card, const QString &value)
    {
        return card->menuForTest()->findChild<QAction *>(u"accountCard_"_s + value);
    }

    // The stored number of a student's field (past the client).
    double storedNumber(const QString &id, const QString &field)
    {
        return stored(u"students"_s, id).value(field).toDouble();
    }

    // Lives as long as the test object, so dates are shown in the same zone on any machine. The
    // zone decides the day: 1736548200 is 2025-01-10 22:30 in UTC, while the card is expected to
    // show 2025/01/11.
    FixedTimeZone zone;
};

// ---------------------------------------------------------------------------------------------
// Figures

struct FigureCase
{
    // Becomes the test name, the text printed on failure and the screenshot name, so it has to
    // stay unique once its punctuation is replaced.
    const char *label;
    // Amounts are given as numbers in some cases and as text in others. A paid amount of "250000"
    // must count as 250,000, but a discount switch holding the text "true" must not count as
    // switched on.
    QJsonObject student;
    QString feeLabel;
    QString fee;
    QString paid;
    // The fee and remaining labels change together: both gain the words for "after discount" when
    // a discount applies, and both keep the short form otherwise.
    QString remainingLabel;
    QString remaining;
    // The full fee less what is paid, shown struck through. With a fee of 1,000,000, 100,000 paid
    // and 12.5 percent off, it is 900,000 while the remaining figure is 775,000.
    QString beforeDiscount; // empty: not shown
    // A remaining amount of 0 is not enough for the mark. The cases where the discount takes the
    // whole fee and nothing was paid expect false; 600,000 paid of 600,000 expects true.
    bool paidMark;
    // The percentage is rounded for display but the amount is not derived from the rounded one:
    // 12.5 percent of 1,000,000 reads 13% and still 125,000. A discount larger than the fee
    // appears capped, 800,000 on a fee of 500,000 as 500,000.
    QString discountLine; // empty: not shown
    // An absent lastPaymentAt gives the "no payment" text, while a stored 0 is a real moment and
    // gives 1970/01/01.
    QString lastPayment;
};

// GoogleTest picks up this overload through argument-dependent lookup and prints the label in
// place of the raw bytes of the struct. It must stay in the same namespace as the type.
void PrintTo(const FigureCase &c, std::ostream *os)
{
    *os << c.label;
}

// Uses WithParamInterface rather than TestWithParam because the fixture already brings in
// ::testing::Test, and a second copy of that base would be ambiguous.
class StudentAccountCardFigures : public StudentAccountCardTest, public ::testing::WithParamInterface<FigureCase>
{
};

// Seeds one record, opens its card and compares each figure with the expected text. The student
// must be seeded before the card opens, as the card is built from that record.
TEST_P(StudentAccountCardFigures, ShowsTheFeeRulesFigures)
{
    const FigureCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s, c.student);
    StudentAccountCard *card = openCard(u"st1"_s);

    EXPECT_EQ(figure(card, u"fee"_s, "label"), c.feeLabel);
    EXPECT_EQ(figure(card, u"fee"_s, "value"), c.fee);
    EXPECT_EQ(figure(card, u"paid"_s, "label"), u"المسدّد"_s);
    EXPECT_EQ(figure(card, u"paid"_s, "value"), c.paid);
    EXPECT_EQ(figure(card, u"remaining"_s, "label"), c.remainingLabel);
    EXPECT_EQ(figure(card, u"remaining"_s, "value"), c.remaining);
    // Compared in all cases: figure() returns an empty string for a widget that is not shown, so
    // an empty expectation asserts that the figure is absent.
    EXPECT_EQ(figure(card, u"remainingBeforeDiscount"_s, "value"), c.beforeDiscount);
    // The guard is needed because findShown() gives null when the figure is not shown, and the
    // property read would then dereference it.
    if (!c.beforeDiscount.isEmpty())
        EXPECT_TRUE(findShown(card, u"accountMoney_remainingBeforeDiscount"_s)->property("struck").toBool());
    // The amount that is really owed must not be struck, even beside a struck one. The direct
    // dereference relies on this figure being shown in each case.
    EXPECT_FALSE(findShown(card, u"accountMoney_remaining"_s)->property("struck").toBool());
    EXPECT_EQ(findShown(card, u"accountCardPaidMark"_s) != nullptr, c.paidMark);
    EXPECT_EQ(shownText(card, u"accountCardDiscountLine"_s), c.discountLine);
    EXPECT_EQ(shownText(card, u"accountCardLastPayment"_s), u"آخر تسديد: "_s + c.lastPayment);
    saveScreenshot(window.get(), u"account_card_"_s + QString::fromUtf8(c.label).replace(u' ', u'_'));
}

// Traced for "percent with a note": 1,000,000 less 125,000 is 875,000, and less the 100,000 paid
// is 775,000. The note is stored with spaces around it and is expected trimmed at the end of the
// discount line.
INSTANTIATE_TEST_SUITE_P(
    Cards, StudentAccountCardFigures,
    ::testing::Values(
        FigureCase{"no discount", {{"tuitionFee", 1000000}, {"tuitionPaid", "250000"}},
                   u"القسط"_s, u"1,000,000"_s, u"250,000"_s, u"المتبقي"_s, u"750,000"_s, {}, false, {},
                   u"لا توجد دفعة"_s},
        FigureCase{"percent with a note",
                   {{"tuitionFee", 1000000}, {"tuitionPaid", 100000}, {"tuitionDiscountEnabled", true},
                    {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 12.5},
                    {"tuitionDiscountNote", " خصم أخوة "}},
                   u"القسط بعد الخصم"_s, u"875,000"_s, u"100,000"_s, u"المتبقي بعد الخصم"_s, u"775,000"_s,
                   u"900,000"_s, false, u"الخصم: 13% = 125,000 د.ع • القسط بعد الخصم: 875,000 د.ع • خصم أخوة"_s,
                   u"لا توجد دفعة"_s},
        FigureCase{"amount larger than the fee",
                   {{"tuitionFee", 500000}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "amount"},
                    {"tuitionDiscountValue", 800000}},
                   u"القسط بعد الخصم"_s, u"0"_s, u"0"_s, u"المتبقي بعد الخصم"_s, u"0"_s, u"500,000"_s, false,
                   u"الخصم: 500,000 د.ع • القسط بعد الخصم: 0 د.ع"_s, u"لا توجد دفعة"_s},
        FigureCase{"whole fee off by percent",
                   {{"tuitionFee", 900000}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                    {"tuitionDiscountValue", 100}},
                   u"القسط بعد الخصم"_s, u"0"_s, u"0"_s, u"المتبقي بعد الخصم"_s, u"0"_s, u"900,000"_s, false,
                   u"الخصم: 100% = 900,000 د.ع • القسط بعد الخصم: 0 د.ع"_s, u"لا توجد دفعة"_s},
        FigureCase{"discount switched on by text only",
                   {{"tuitionFee", 400000}, {"tuitionDiscountEnabled", "true"}, {"tuitionDiscountType", "percent"},
                    {"tuitionDiscountValue", 50}},
                   u"القسط"_s, u"400,000"_s, u"0"_s, u"المتبقي"_s, u"400,000"_s, {}, false, {}, u"لا توجد دفعة"_s},
        FigureCase{"fully paid, last payment in seconds",
                   {{"tuitionFee", 600000}, {"tuitionPaid", 600000}, {"lastPaymentAt", 1736548200}},
                   u"القسط"_s, u"600,000"_s, u"600,000"_s, u"المتبقي"_s, u"0"_s, {}, true, {}, u"2025/01/11"_s},
        FigureCase{"last payment 0", {{"tuitionFee", 600000}, {"tuitionPaid", 0}, {"lastPaymentAt", 0}},
                   u"القسط"_s, u"600,000"_s, u"0"_s, u"المتبقي"_s, u"600,000"_s, {}, false, {}, u"1970/01/01"_s}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in a parameterized test name, so
        // "no discount" becomes no_discount. The cast to unsigned char matters because isalnum()
        // is undefined for negative char values.
        std::string name = info.param.label;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Covers the fallback for an empty name and the pending and deleted banners, then gives the same
// card a newer version of the record and expects it to redraw itself without being reopened.
TEST_F(StudentAccountCardTest, ShowsTheNameBannersAndANewVersionInPlace)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", ""}, {"registrationStatus", "pending_manager"},
                                      {"isDeleted", true}, {"tuitionFee", 300000}});
    StudentAccountCard *card = openCard(u"st1"_s);
    EXPECT_EQ(shownText(card, u"accountCardName"_s), u"طالب بدون اسم"_s);
    EXPECT_NE(findShown(card, u"accountCardPendingBanner"_s), nullptr);
    EXPECT_NE(findShown(card, u"accountCardDeletedBanner"_s), nullptr);
    EXPECT_NE(findShown(card, u"accountCardRestore"_s), nullptr);
    EXPECT_EQ(find<QToolButton>(card, u"accountCardMenuButton"_s)->toolTip(), u"خيارات الطالب"_s);

    // This version leaves out registrationStatus and isDeleted and is paid in full, so both
    // banners must disappear and the paid mark must appear.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "سارة"}, {"tuitionFee", 300000}, {"tuitionPaid", 300000}});
    // Seeding alone is not relied on to refresh the card; the new version is handed over
    // explicitly, and the checks below go through the same card pointer.
    card->setDocument(studentDocument(u"st1"_s));
    EXPECT_EQ(shownText(card, u"accountCardName"_s), u"سارة"_s);
    EXPECT_EQ(findShown(card, u"accountCardPendingBanner"_s), nullptr);
    EXPECT_EQ(findShown(card, u"accountCardDeletedBanner"_s), nullptr);
    EXPECT_EQ(figure(card, u"paid"_s, "value"), u"300,000"_s);
    EXPECT_NE(findShown(card, u"accountCardPaidMark"_s), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Menu

struct MenuCase
{
    const char *label;
    // Statuses and ids come with stray spaces in some cases: a userUid of two blanks counts as no
    // account, and " returned_to_accounts " still counts as pending.
    QJsonObject student;
    bool readOnly;
    // The expected entries in menu order. A pending record gains deletePending after platform,
    // unless it is approved or already has a section. A deleted record gets restore in that place
    // instead, even when it is also pending. A read-only card keeps just history and receipt.
    QStringList values;
    QString platformText; // empty: no platform entry
    // Follows the paid amount on the record: the text "5" and the number 1 enable the entry, while
    // 0 or no field leaves it disabled though still listed.
    bool receiptEnabled;
};

void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.label;
}

class StudentAccountCardMenu : public StudentAccountCardTest, public ::testing::WithParamInterface<MenuCase>
{
};

// The menu is derived from the record and the read-only flag alone here; no entry is triggered.
TEST_P(StudentAccountCardMenu, OffersTheEntriesTheRecordAllows)
{
    const MenuCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s, c.student);
    StudentAccountCard *card = openCard(u"st1"_s, c.readOnly);
    EXPECT_EQ(menuValues(card), c.values);
    // An empty text skips this check. Whether the platform entry exists at all is settled by the
    // list comparison above.
    if (!c.platformText.isEmpty())
        EXPECT_EQ(menuAction(card, u"platform"_s)->text(), c.platformText);
    // The receipt entry is looked up without a null check, which holds because each expected list
    // contains it, the read-only one included.
    EXPECT_EQ(menuAction(card, u"receipt"_s)->isEnabled(), c.receiptEnabled);
    EXPECT_EQ(find<QToolButton>(card, u"accountCardMenuButton"_s)->toolTip(),
              c.readOnly ? u"عرض التفاصيل"_s : u"خيارات الطالب"_s);
}

// The entries of a record that is neither deleted nor open to deletePending. The order is part of
// the expectation, so a new entry has to be inserted where the menu shows it.
const QStringList kAccountCardFullMenu{u"fee"_s, u"payment"_s, u"discount"_s, u"platform"_s, u"history"_s, u"receipt"_s};

INSTANTIATE_TEST_SUITE_P(
    Records, StudentAccountCardMenu,
    ::testing::Values(
        MenuCase{"plain student", {{"userUid", "  "}, {"tuitionPaid", 0}}, false, kAccountCardFullMenu,
                 u"إنشاء حساب للمنصة"_s, false},
        MenuCase{"pending with an account",
                 {{"userUid", "u1"}, {"registrationStatus", " returned_to_accounts "}, {"tuitionPaid", "5"}}, false,
                 {u"fee"_s, u"payment"_s, u"discount"_s, u"platform"_s, u"deletePending"_s, u"history"_s, u"receipt"_s},
                 u"بيانات حساب المنصة"_s, true},
        MenuCase{"pending but approved", {{"pendingManagerAssignment", true}, {"managerApprovalStatus", "approved"}},
                 false, kAccountCardFullMenu, u"إنشاء حساب للمنصة"_s, false},
        MenuCase{"pending in a section", {{"registrationStatus", "pending_manager"}, {"sectionId", "sec1"}}, false,
                 kAccountCardFullMenu, {}, false},
        MenuCase{"deleted pending",
                 {{"registrationStatus", "pending_manager"}, {"isDeleted", true}, {"tuitionPaid", 1}}, false,
                 {u"fee"_s, u"payment"_s, u"discount"_s, u"platform"_s, u"restore"_s, u"history"_s, u"receipt"_s},
                 {}, true},
        MenuCase{"read-only deleted", {{"isDeleted", true}, {"registrationStatus", "pending_manager"}}, true,
                 {u"history"_s, u"receipt"_s}, {}, false}),
    [](const auto &info) {
        // Applies the same naming rule as the figure cases: "read-only deleted" becomes
        // read_only_deleted. Two labels that differ only in punctuation would collide.
        std::string name = info.param.label;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The deleted banner still informs on a read-only card, but the button that would change the
// record must be gone.
TEST_F(StudentAccountCardTest, ReadOnlyCardHasNoRestoreButton)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"isDeleted", true}});
    StudentAccountCard *card = openCard(u"st1"_s, true, QString());
    EXPECT_NE(findShown(card, u"accountCardDeletedBanner"_s), nullptr);
    EXPECT_EQ(findShown(card, u"accountCardRestore"_s), nullptr);
}

// The page pushed by the history entry must carry over the student's id, name and the card's
// read-only flag.
TEST_F(StudentAccountCardTest, HistoryOpensThePaymentsOfTheStudent)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "أحمد علي"}});
    StudentAccountCard *card = openCard(u"st1"_s, true, QString());
    card->triggerMenuValue(u"history"_s);
    // Asserted rather than expected, because the cast below would otherwise yield null and the
    // following lines would dereference it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StudentPaymentHistoryPage *>(window->top()) != nullptr; }));
    auto *history = qobject_cast<StudentPaymentHistoryPage *>(window->top());
    EXPECT_EQ(history->studentId(), u"st1"_s);
    EXPECT_EQ(history->studentName(), u"أحمد علي"_s);
    EXPECT_TRUE(history->readOnly());
}

// The card is opened first and the role changes afterwards, so the refusal has to come from a
// check made when the entry is triggered, not from how the menu was built.
TEST_F(StudentAccountCardTest, ChangingActionsRefuseAnotherRole)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 100000}});
    StudentAccountCard *card = openCard(u"st1"_s);
    makeAccount(u"manager1"_s, {{"role", "manager"}, {"schoolId", "sch1"}});
    signInAs(u"manager1"_s);
    for (const QString &value : {u"fee"_s, u"discount"_s}) {
        // Removes the bar left by the previous round, so the text read below belongs to this
        // entry. Deleting a null pointer does nothing, which covers a round that starts without a
        // bar.
        delete NorvoSnackBar::current(window.get());
        card->triggerMenuValue(value);
        EXPECT_EQ(barText(), u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s) << value.toStdString();
        // Neither dialog may open for either entry: the refusal comes before the user can type
        // anything.
        EXPECT_EQ(NorvoDialogs::findOpen(u"accountFeeDialog"_s), nullptr);
        EXPECT_EQ(NorvoDialogs::findOpen(u"accountDiscountDialog"_s), nullptr);
    }
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionFee"_s), 100000);
}

// ---------------------------------------------------------------------------------------------
// Fee

struct FeeCase
{
    const char *label;
    QJsonObject student;                // of st1 at sch1, grade "الأول متوسط" unless given
    // Several keys may stand for the same grade. Entries that are unreadable or 0 are passed over,
    // so of "not a number", 0 and the text "1200000" the last one becomes the approved fee.
    std::optional<QJsonObject> schedule; // the school's payment settings; none: no document
    // An approved fee for the grade puts its entry first and the manual entry second. Without one,
    // the manual entry stands alone.
    QStringList choices;                // the drop-down's texts
    // The approved fee wins even over a different stored fee: 1,500,000 is offered to a student
    // who has 1,800,000. Without one, the student's own fee is used, rounded to a whole number
    // (750000.6 gives 750001), or nothing when there is none.
    QString startText;                  // the fee field at start
    // True when there is no approved fee, so the manual field is open from the start; otherwise it
    // appears only after the manual entry is chosen.
    bool manualShown;
    // Expected in the case whose settings hold a tuitionOptions list but no fee for this student's
    // grade.
    bool olderNote;
    bool chooseManual;
    std::optional<QString> typed; // none: saved as it starts
    QString message;
    // For a refused save this is the fee seeded at the start, which shows that the old value
    // stayed.
    double storedFee;
    // "grade_default" for the approved fee, "manual" for a typed one. The refused cases seed no
    // source, so an empty result there shows that the save added none.
    QString storedSource; // empty: nothing written
};

void PrintTo(const FeeCase &c, std::ostream *os)
{
    *os << c.label;
}

class StudentAccountCardFee : public StudentAccountCardTest, public ::testing::WithParamInterface<FeeCase>
{
};

// Runs the whole path: seed the record and settings, open the dialog from the menu, check its
// starting state, optionally switch to manual and type, save, then read the stored record.
TEST_P(StudentAccountCardFee, OffersTheApprovedFeeAndSavesTheChoice)
{
    const FeeCase &c = GetParam();
    // A copy, since the parameter is const and the default grade may have to be added. Later
    // expectations read this copy, so they see the grade that was really seeded.
    QJsonObject student = c.student;
    if (!student.contains(u"gradeName"_s))
        student.insert(u"gradeName"_s, u"الأول متوسط"_s);
    seedStudent(u"st1"_s, u"sch1"_s, student);
    // Without a schedule no settings document is written, which is a different state from settings
    // that lack the grade.
    if (c.schedule)
        seedSchedule(u"sch1"_s, *c.schedule);
    StudentAccountCard *card = openCard(u"st1"_s);

    card->triggerMenuValue(u"fee"_s);
    QDialog *dialog = openDialog(u"accountFeeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"قيمة قسط طالب st1"_s);
    // Only the outer spaces go. Matching a schedule key ignores hamza forms, vowel marks and inner
    // spacing, but the grade shown and later stored must keep its own spelling.
    const QString grade = student.value(u"gradeName"_s).toString().trimmed();
    EXPECT_EQ(shownText(dialog, u"accountFeeGrade"_s), u"الصف: "_s + grade);
    auto *choice = find<QComboBox>(dialog, u"accountFeeChoice"_s);
    QStringList choices;
    for (int i = 0; i < choice->count(); ++i)
        choices << choice->itemText(i);
    EXPECT_EQ(choices, c.choices);
    // Uses find() rather than findShown() because the field holds its starting value even while
    // the manual part is hidden.
    auto *field = find<QLineEdit>(dialog, u"accountFeeValue"_s);
    EXPECT_EQ(field->text(), c.startText);
    EXPECT_EQ(findShown(dialog, u"accountFeeManual"_s) != nullptr, c.manualShown);
    EXPECT_EQ(findShown(dialog, u"accountFeeOlderNote"_s) != nullptr, c.olderNote);
    if (c.manualShown)
        EXPECT_EQ(shownText(dialog, u"accountFeeHelp"_s), c.choices.size() > 1
                                                                ? u"استخدمها فقط إذا كان هذا الطالب عنده استثناء."_s
                                                                : u"لا توجد قيمة معتمدة لهذا الصف في الإعدادات."_s);
    // Switching to manual swaps the approved fee in the field for the student's current one:
    // 1500000 becomes 1800000 in the exception case, written without group separators.
    if (c.chooseManual) {
        choice->setCurrentIndex(choice->findData(u"__manual__"_s));
        EXPECT_NE(findShown(dialog, u"accountFeeManual"_s), nullptr);
        const double gross = student.value(u"tuitionFee"_s).toDouble();
        EXPECT_EQ(field->text(), gross > 0 ? QString::number(qRound64(gross)) : QString());
    }
    // Typed after the switch to manual, because that switch refills the field and would overwrite
    // the text. Group separators and outer spaces are accepted: " 1,900,000 " is saved as 1900000.
    if (c.typed)
        field->setText(*c.typed);
    find<QPushButton>(dialog, u"accountFeeSave"_s)->click();
    // The dialog closes even when the fee is refused for being below the paid amount; that message
    // is then read from the window's bar and not from the dialog.
    ASSERT_TRUE(closed(u"accountFeeDialog"_s));
    EXPECT_EQ(barText(), c.message);

    const QVariantMap after = stored(u"students"_s, u"st1"_s);
    EXPECT_EQ(after.value(u"tuitionFee"_s).toDouble(), c.storedFee);
    EXPECT_EQ(after.value(u"tuitionFeeSource"_s).toString(), c.storedSource);
    if (!c.storedSource.isEmpty()) {
        EXPECT_EQ(after.value(u"tuitionFeeGrade"_s).toString(), grade);
        EXPECT_TRUE(after.contains(u"tuitionUpdatedAt"_s));
        // Saving a fee must leave the paid amount alone. If neither side has the field, both read
        // as 0.
        EXPECT_EQ(after.value(u"tuitionPaid"_s).toDouble(), student.value(u"tuitionPaid"_s).toDouble());
    }
}

const QString kApprovedSaved = u"تم اعتماد قسط الصف للطالب"_s;
const QString kManualSaved = u"تم حفظ القسط اليدوي للطالب"_s;
const QString kManualEntry = u"إدخال يدوي / استثناء"_s;

// The limits around 500,000 paid: a fee of 500,000 is accepted and 499,999 is refused. With a 10
// percent discount, 550,000 is above the paid amount, but its net of 495,000 is not, so it is
// refused with a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Fees, StudentAccountCardFee,
    ::testing::Values(
        FeeCase{"approved by a key in other hamza vowel and spacing forms",
                {{"gradeName", "  الأوّل  متوسط "}, {"tuitionFee", 0}},
                QJsonObject{{"tuitionByGrade", QJsonObject{{"الإول   متوسط", 1500000}, {"الثاني متوسط", 1700000}}}},
                {u"القسط المعتمد للصف: 1,500,000 د.ع"_s, kManualEntry}, u"1500000"_s, false, false, false,
                std::nullopt, kApprovedSaved, 1500000, u"grade_default"_s},
        FeeCase{"zero and unreadable entries passed over",
                {{"tuitionFee", 0}},
                QJsonObject{{"tuitionByGrade",
                             QJsonObject{{"الأول متوسط", "غير رقم"}, {"الإول متوسط", 0}, {"الاول متوسط ", "1200000"}}}},
                {u"القسط المعتمد للصف: 1,200,000 د.ع"_s, kManualEntry}, u"1200000"_s, false, false, false,
                std::nullopt, kApprovedSaved, 1200000, u"grade_default"_s},
        FeeCase{"no approved fee, older values noted, decimals rounded",
                {{"tuitionFee", 750000.6}, {"tuitionFeeSource", "manual"}},
                QJsonObject{{"tuitionByGrade", QJsonObject{{"الثاني متوسط", 1700000}}},
                            {"tuitionOptions", QJsonArray{1000000, "900000", 0}}},
                {kManualEntry}, u"750001"_s, true, true, false, std::nullopt, kManualSaved, 750001, u"manual"_s},
        FeeCase{"no settings at all", {}, std::nullopt, {kManualEntry}, u""_s, true, false, false, u"2,000,000"_s,
                kManualSaved, 2000000, u"manual"_s},
        FeeCase{"manual exception beside an approved fee",
                {{"tuitionFee", 1800000}, {"tuitionFeeSource", "manual"}},
                QJsonObject{{"tuitionByGrade", QJsonObject{{"الأول متوسط", 1500000}}}},
                {u"القسط المعتمد للصف: 1,500,000 د.ع"_s, kManualEntry}, u"1500000"_s, false, false, true,
                u" 1,900,000 "_s, kManualSaved, 1900000, u"manual"_s},
        FeeCase{"approved replaces a manual fee",
                {{"tuitionFee", 1800000}, {"tuitionFeeSource", "manual"}, {"tuitionPaid", 1500000}},
                QJsonObject{{"tuitionByGrade", QJsonObject{{"الأول متوسط", 1500000}}}},
                {u"القسط المعتمد للصف: 1,500,000 د.ع"_s, kManualEntry}, u"1500000"_s, false, false, false,
                std::nullopt, kApprovedSaved, 1500000, u"grade_default"_s},
        FeeCase{"fee equal to the paid amount", {{"tuitionFee", 900000}, {"tuitionPaid", 500000}}, std::nullopt,
                {kManualEntry}, u"900000"_s, true, false, false, u"500000"_s, kManualSaved, 500000, u"manual"_s},
        FeeCase{"fee one dinar below the paid amount", {{"tuitionFee", 900000}, {"tuitionPaid", 500000}},
                std::nullopt, {kManualEntry}, u"900000"_s, true, false, false, u"499999"_s,
                u"قيمة القسط لا يمكن أن تكون أقل من المبلغ المسدّد"_s, 900000, {}},
        FeeCase{"net fee below the paid amount",
                {{"tuitionFee", 900000}, {"tuitionPaid", 500000}, {"tuitionDiscountEnabled", true},
                 {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10}},
                std::nullopt, {kManualEntry}, u"900000"_s, true, false, false, u"550000"_s,
                u"القسط بعد الخصم لا يمكن أن يكون أقل من المبلغ المسدد"_s, 900000, {}}),
    [](const ::testing::TestParamInfo<FeeCase> &info) { return "case" + std::to_string(info.index); });

// A new fee must carry the derived discount fields with it: 10 percent of 1,000,000 is 100,000,
// and 900,000 less the 500,000 paid leaves 400,000. Keeping the old base of 900,000 would store a
// discount of 90,000.
TEST_F(StudentAccountCardTest, FeeWithADiscountWritesTheDiscountFiguresOfTheNewFee)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 900000}, {"tuitionPaid", 500000}, {"tuitionDiscountEnabled", true},
                                      {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10}});
    StudentAccountCard *card = openCard(u"st1"_s);
    card->triggerMenuValue(u"fee"_s);
    QDialog *dialog = openDialog(u"accountFeeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, u"accountFeeValue"_s)->setText(u"1000000"_s);
    find<QPushButton>(dialog, u"accountFeeSave"_s)->click();
    EXPECT_EQ(barText(), kManualSaved);
    const QVariantMap after = stored(u"students"_s, u"st1"_s);
    EXPECT_EQ(after.value(u"tuitionFee"_s).toDouble(), 1000000);
    EXPECT_EQ(after.value(u"tuitionDiscountBaseAmount"_s).toDouble(), 1000000);
    EXPECT_EQ(after.value(u"tuitionDiscountAppliedAmount"_s).toDouble(), 100000);
    EXPECT_EQ(after.value(u"tuitionRemaining"_s).toDouble(), 400000);
}

struct TypedRefusalCase
{
    // Used unchanged as the test name, so it may hold only letters, digits and underscores, as in
    // "two_points".
    const char *label;
    QString typed;
};

class StudentAccountCardFeeRefusal : public StudentAccountCardTest, public ::testing::WithParamInterface<TypedRefusalCase>
{
};

// A number that does not read keeps the dialog and what was typed, and writes nothing.
TEST_P(StudentAccountCardFeeRefusal, KeepsTheDialogOpen)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 900000}});
    StudentAccountCard *card = openCard(u"st1"_s);
    card->triggerMenuValue(u"fee"_s);
    QDialog *dialog = openDialog(u"accountFeeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *field = find<QLineEdit>(dialog, u"accountFeeValue"_s);
    field->setText(GetParam().typed);
    find<QPushButton>(dialog, u"accountFeeSave"_s)->click();
    // Read from the dialog, not the window: an unreadable number is reported where the user can
    // still correct it.
    EXPECT_EQ(NorvoSnackBar::currentText(dialog), u"أدخل قيمة قسط صحيحة"_s);
    // Comparing pointers shows that the very same dialog stayed open, not that another one
    // replaced it.
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountFeeDialog"_s), dialog);
    EXPECT_EQ(field->text(), GetParam().typed);
    // Leaves through Cancel and waits for the close before reading the store, so the check also
    // covers the way out.
    find<QPushButton>(dialog, u"accountFeeCancel"_s)->click();
    ASSERT_TRUE(closed(u"accountFeeDialog"_s));
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionFee"_s), 900000);
}

INSTANTIATE_TEST_SUITE_P(Typed, StudentAccountCardFeeRefusal,
                         ::testing::Values(TypedRefusalCase{"letters", u"مليون"_s}, TypedRefusalCase{"negative", u"-5"_s},
                                           TypedRefusalCase{"empty", u"  "_s}, TypedRefusalCase{"two_points", u"1.2.3"_s}),
                         [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Discount

struct DiscountCase
{
    const char *label;
    QJsonObject student;
    // The switch is set explicitly in each case, whatever the record starts with. The details are
    // shown only while it is on.
    bool on;
    QString type;
    // Leaving this unset saves the value the dialog derived from the record, which shows the
    // effect of its rounding: a stored 12.5 starts as 13 and is saved as 13.
    std::optional<QString> typed; // none: the value as the dialog starts
    QString note;
    // Set for input the dialog can judge and refuse with its own message; the test then cancels. A
    // missing fee is reported through the next field instead, after the dialog has closed.
    QString dialogRefusal; // the dialog stays open with it
    QString message;       // the screen's bar after the dialog
    // Lists only the fields worth checking in a case; other stored fields are not compared.
    QJsonObject written;   // empty: nothing written
};

void PrintTo(const DiscountCase &c, std::ostream *os)
{
    *os << c.label;
}

class StudentAccountCardDiscount : public StudentAccountCardTest, public ::testing::WithParamInterface<DiscountCase>
{
};

// Opens the dialog, fills it in and saves, then follows one of three outcomes: refused inside the
// dialog, refused on the window's bar after closing, or written without any message.
TEST_P(StudentAccountCardDiscount, ChecksAndWritesTheDiscount)
{
    const DiscountCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s, c.student);
    // The complete record as seeded, so a refused case can show that no field changed, not just
    // the discount ones.
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    StudentAccountCard *card = openCard(u"st1"_s);
    card->triggerMenuValue(u"discount"_s);
    QDialog *dialog = openDialog(u"accountDiscountDialog"_s);
    ASSERT_NE(dialog, nullptr);
    find<QCheckBox>(dialog, u"accountDiscountEnabled"_s)->setChecked(c.on);
    EXPECT_EQ(findShown(dialog, u"accountDiscountDetails"_s) != nullptr, c.on);
    auto *type = find<QComboBox>(dialog, u"accountDiscountType"_s);
    // The type is chosen by its data key and not by its translated text. The lookup also works for
    // the "off" case, where the details are hidden.
    type->setCurrentIndex(type->findData(c.type));
    EXPECT_EQ(find<QLabel>(dialog, u"accountDiscountValueLabel"_s)->text(),
              c.type == u"percent"_s ? u"نسبة الخصم %"_s : u"مبلغ الخصم"_s);
    if (c.typed)
        find<QLineEdit>(dialog, u"accountDiscountValue"_s)->setText(*c.typed);
    find<QLineEdit>(dialog, u"accountDiscountNote"_s)->setText(c.note);
    find<QPushButton>(dialog, u"accountDiscountSave"_s)->click();

    // The dialog is still open on this path, so it has to be cancelled here or the wait for its
    // closing below would fail.
    if (!c.dialogRefusal.isEmpty()) {
        EXPECT_EQ(NorvoSnackBar::currentText(dialog), c.dialogRefusal);
        EXPECT_EQ(NorvoDialogs::findOpen(u"accountDiscountDialog"_s), dialog);
        find<QPushButton>(dialog, u"accountDiscountCancel"_s)->click();
    }
    ASSERT_TRUE(closed(u"accountDiscountDialog"_s));
    if (!c.message.isEmpty())
        EXPECT_EQ(barText(), c.message);
    if (c.written.isEmpty()) {
        EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
        return;
    }
    // None of the seeded students has tuitionUpdatedAt, so its presence shows that the save
    // arrived. Reading the fields without this wait could still see the old record.
    ASSERT_TRUE(waitUntil([&] { return stored(u"students"_s, u"st1"_s).contains(u"tuitionUpdatedAt"_s); }));
    const QVariantMap after = stored(u"students"_s, u"st1"_s);
    // A field that was not written reads as an invalid QVariant, which does not equal 0, false or
    // an empty string. Switching the discount off must therefore really write its zeros, including
    // fields the record did not have.
    for (auto it = c.written.begin(); it != c.written.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value().toVariant()) << it.key().toStdString();
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty()) << "no message after a saved discount";
}

// Traced for "percent": 15 percent of 1,000,000 is 150,000, and 850,000 less 100,000 paid leaves
// 750,000. An amount above the fee keeps its typed value of 800,000, but only 500,000 is applied.
// A discount that brings the net fee exactly down to the paid amount is allowed and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Discounts, StudentAccountCardDiscount,
    ::testing::Values(
        DiscountCase{"percent", {{"tuitionFee", 1000000}, {"tuitionPaid", 100000}}, true, u"percent"_s, u"15"_s,
                     u"  خصم أخوة "_s, {}, {},
                     {{"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 15},
                      {"tuitionDiscountBaseAmount", 1000000}, {"tuitionDiscountAppliedAmount", 150000},
                      {"tuitionDiscountNote", "خصم أخوة"}, {"tuitionRemaining", 750000}}},
        DiscountCase{"amount larger than the fee", {{"tuitionFee", 500000}}, true, u"amount"_s, u"800,000"_s, {}, {}, {},
                     {{"tuitionDiscountType", "amount"}, {"tuitionDiscountValue", 800000},
                      {"tuitionDiscountAppliedAmount", 500000}, {"tuitionRemaining", 0}}},
        DiscountCase{"stored 12.5 percent saved unchanged",
                     {{"tuitionFee", 1000000}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                      {"tuitionDiscountValue", 12.5}},
                     true, u"percent"_s, std::nullopt, {}, {}, {},
                     {{"tuitionDiscountValue", 13}, {"tuitionDiscountAppliedAmount", 130000}, {"tuitionRemaining", 870000}}},
        DiscountCase{"off writes zeros even without a fee",
                     {{"tuitionFee", 0}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "amount"},
                      {"tuitionDiscountValue", 5000}, {"tuitionDiscountNote", "منحة"}},
                     false, u"amount"_s, std::nullopt, u"منحة"_s, {}, {},
                     {{"tuitionDiscountEnabled", false}, {"tuitionDiscountType", ""}, {"tuitionDiscountValue", 0},
                      {"tuitionDiscountBaseAmount", 0}, {"tuitionDiscountAppliedAmount", 0}, {"tuitionDiscountNote", ""},
                      {"tuitionRemaining", 0}}},
        DiscountCase{"percent above 100", {{"tuitionFee", 1000000}}, true, u"percent"_s, u"100.5"_s, {},
                     u"نسبة الخصم لا يمكن أن تتجاوز 100"_s, {}, {}},
        DiscountCase{"empty value", {{"tuitionFee", 1000000}}, true, u"amount"_s, u""_s, {},
                     u"أدخل قيمة خصم صحيحة"_s, {}, {}},
        DiscountCase{"unreadable value", {{"tuitionFee", 1000000}}, true, u"amount"_s, u"خمسين"_s, {},
                     u"أدخل قيمة خصم صحيحة"_s, {}, {}},
        DiscountCase{"negative value", {{"tuitionFee", 1000000}}, true, u"percent"_s, u"-10"_s, {},
                     u"أدخل قيمة خصم صحيحة"_s, {}, {}},
        DiscountCase{"no fee yet", {{"tuitionFee", "غير محدد"}}, true, u"percent"_s, u"10"_s, {}, {},
                     u"حدد قيمة القسط أولاً قبل إضافة الخصم"_s, {}},
        // Paid 500,000: 80% of 1,500,000 would leave a fee of 300,000 and 200,000 owed back unseen.
        DiscountCase{"hiding an overpayment", {{"tuitionFee", 1500000}, {"tuitionPaid", 500000}}, true, u"percent"_s,
                     u"80"_s, {}, u"لا يمكن تطبيق هذا الخصم: المسدد يزيد على صافي القسط بمبلغ 200,000، أعد هذا المبلغ أولاً"_s,
                     {}, {}},
        DiscountCase{"down to what is paid", {{"tuitionFee", 1000000}, {"tuitionPaid", 500000}}, true, u"amount"_s,
                     u"500,000"_s, {}, {}, {},
                     {{"tuitionDiscountAppliedAmount", 500000}, {"tuitionRemaining", 0}}}),
    [](const ::testing::TestParamInfo<DiscountCase> &info) { return "case" + std::to_string(info.index); });

TEST_F(StudentAccountCardTest, DiscountDialogStartsFromTheRecord)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000000}, {"tuitionDiscountEnabled", true},
                                      {"tuitionDiscountValue", 12.5}, {"tuitionDiscountNote", "منحة"}});
    StudentAccountCard *card = openCard(u"st1"_s);
    card->triggerMenuValue(u"discount"_s);
    QDialog *dialog = openDialog(u"accountDiscountDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(find<QCheckBox>(dialog, u"accountDiscountEnabled"_s)->isChecked());
    EXPECT_EQ(find<QComboBox>(dialog, u"accountDiscountType"_s)->currentData().toString(), u"percent"_s);
    EXPECT_EQ(find<QLineEdit>(dialog, u"accountDiscountValue"_s)->text(), u"13"_s);
    EXPECT_EQ(find<QLineEdit>(dialog, u"accountDiscountNote"_s)->text(), u"منحة"_s);
    // Switching off hides the rest and keeps it.
    find<QCheckBox>(dialog, u"accountDiscountEnabled"_s)->setChecked(false);
    EXPECT_EQ(findShown(dialog, u"accountDiscountDetails"_s), nullptr);
    find<QCheckBox>(dialog, u"accountDiscountEnabled"_s)->setChecked(true);
    // The value must survive being hidden, so a user who switches the discount off and on again
    // does not have to retype it.
    EXPECT_EQ(find<QLineEdit>(dialog, u"accountDiscountValue"_s)->text(), u"13"_s);
    find<QPushButton>(dialog, u"accountDiscountCancel"_s)->click();
    ASSERT_TRUE(closed(u"accountDiscountDialog"_s));
}

// ---------------------------------------------------------------------------------------------
// A payment recorded elsewhere while a dialog is open

TEST_F(StudentAccountCardTest, APaymentRecordedMeanwhileSurvivesTheFeeAndTheDiscount)
{
    // The version the card is opened with and keeps throughout, since the test does not hand it a
    // newer one.
    const QJsonObject first{{"tuitionFee", 1000000}, {"tuitionPaid", 100000}};
    seedStudent(u"st1"_s, u"sch1"_s, first);
    StudentAccountCard *card = openCard(u"st1"_s);

    card->triggerMenuValue(u"fee"_s);
    QDialog *fee = openDialog(u"accountFeeDialog"_s);
    ASSERT_NE(fee, nullptr);
    QJsonObject paidMore = first;
    paidMore.insert(u"tuitionPaid"_s, 300000);
    // Stands in for a payment of 200,000 arriving while the fee dialog is open. The dialog was
    // opened when 100,000 was paid.
    seedStudent(u"st1"_s, u"sch1"_s, paidMore);
    find<QLineEdit>(fee, u"accountFeeValue"_s)->setText(u"1200000"_s);
    find<QPushButton>(fee, u"accountFeeSave"_s)->click();
    EXPECT_EQ(barText(), kManualSaved);
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionPaid"_s), 300000);
    // 1,200,000 less the fresh 300,000. Working from the card's own 100,000 would have stored
    // 1,100,000.
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionRemaining"_s), 900000);

    // The card still shows the first version: the fresh paid amount decides the refusal.
    card->triggerMenuValue(u"fee"_s);
    fee = openDialog(u"accountFeeDialog"_s);
    ASSERT_NE(fee, nullptr);
    // Clears the bar of the save above, so the message read next can only come from the second
    // attempt.
    delete NorvoSnackBar::current(window.get());
    // Chosen to lie between the two paid amounts: above the 100,000 the card knows, below the
    // 300,000 that is stored. Only a check against the stored record refuses it.
    find<QLineEdit>(fee, u"accountFeeValue"_s)->setText(u"250000"_s);
    find<QPushButton>(fee, u"accountFeeSave"_s)->click();
    EXPECT_EQ(barText(), u"قيمة القسط لا يمكن أن تكون أقل من المبلغ المسدّد"_s);
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionFee"_s), 1200000);

    card->triggerMenuValue(u"discount"_s);
    QDialog *discount = openDialog(u"accountDiscountDialog"_s);
    ASSERT_NE(discount, nullptr);
    // Starts from the stored record and not from the first version, so the fee of 1,200,000 and
    // the other fields written above are kept.
    QJsonObject paidAgain = QJsonObject::fromVariantMap(stored(u"students"_s, u"st1"_s));
    paidAgain.insert(u"tuitionPaid"_s, 500000);
    seedStudent(u"st1"_s, u"sch1"_s, paidAgain);
    find<QCheckBox>(discount, u"accountDiscountEnabled"_s)->setChecked(true);
    auto *type = find<QComboBox>(discount, u"accountDiscountType"_s);
    type->setCurrentIndex(type->findData(u"amount"_s));
    find<QLineEdit>(discount, u"accountDiscountValue"_s)->setText(u"200000"_s);
    find<QPushButton>(discount, u"accountDiscountSave"_s)->click();
    ASSERT_TRUE(closed(u"accountDiscountDialog"_s));
    // A saved discount shows no message to wait for, so the test polls for the applied amount
    // itself.
    ASSERT_TRUE(waitUntil([&] { return storedNumber(u"st1"_s, u"tuitionDiscountAppliedAmount"_s) == 200000; }));
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionPaid"_s), 500000);
    // 1,200,000 less the discount of 200,000 and the fresh 500,000 paid. The 300,000 from before
    // the dialog opened would give 700,000.
    EXPECT_EQ(storedNumber(u"st1"_s, u"tuitionRemaining"_s), 500000);
}

// ---------------------------------------------------------------------------------------------
// Receipt

TEST_F(StudentAccountCardTest, ReceiptPrintsTheNewestPaymentOnTheChosenSize)
{
    // The paid amount matches the two payments below, 300,000 and 400,000, and being above 0 it is
    // also what enables the receipt entry.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "أحمد علي"}, {"tuitionFee", 1000000}, {"tuitionPaid", 700000}});
    // The fields both payments share. Each copy then adds its amount, date and receipt number.
    const QJsonObject payment{{"studentId", "st1"}, {"studentName", "أحمد علي"}, {"schoolId", "sch1"},
                              {"paymentMethod", "cash"}, {"cardAmount", 0}, {"accountantName", "سارة"}};
    QJsonObject older = payment;
    older.insert(u"amount"_s, 300000);
    older.insert(u"cashAmount"_s, 300000);
    older.insert(u"paymentDate"_s, u"2025-01-10T09:00:00.000Z"_s);
    older.insert(u"receiptNumber"_s, u"10001"_s);
    QJsonObject newer = payment;
    newer.insert(u"amount"_s, 400000);
    newer.insert(u"cashAmount"_s, 400000);
    newer.insert(u"paymentDate"_s, u"2025-02-10T09:00:00.000Z"_s);
    newer.insert(u"receiptNumber"_s, u"10002"_s);
    seedDocument(u"tuition_payments"_s, u"p1"_s, older);
    seedDocument(u"tuition_payments"_s, u"p2"_s, newer);
    // Opened read-only: printing a receipt changes nothing on the record, so it must work there as
    // well.
    StudentAccountCard *card = openCard(u"st1"_s, true, QString());

    card->triggerMenuValue(u"receipt"_s);
    QDialog *dialog = openDialog(u"accountReceiptSizeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"معاينة وصل التسديد"_s);
    find<QPushButton>(dialog, u"accountReceiptA5"_s)->click();
    // Printing finishes some time after the click, so the captured document is awaited before its
    // name and text are read.
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(printed.first().second, u"وصل تسديد A5 - أحمد علي.pdf"_s);
    // The receipt number is checked in the text extracted from the PDF, so the test covers what is
    // printed and not just which payment was picked.
    const TuitionPdfText text = TuitionPdfText::of(printed.first().first);
    EXPECT_TRUE(text.has({u"رقم الوصل:"_s, u"10002"_s})) << text.dump().toStdString();
    // Finding 10002 alone would also pass if both payments were printed, so the older number must
    // be absent.
    EXPECT_FALSE(text.has(u"10001"_s)) << text.dump().toStdString();
}

// The record claims 100 paid, which enables the receipt entry, but the one payment document
// belongs to sch2 while the student is at sch1. The lookup must not accept it merely because the
// student id matches.
TEST_F(StudentAccountCardTest, ReceiptWithoutAPaymentShowsTheReasonAlone)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"tuitionFee", 1000000}, {"tuitionPaid", 100}});
    seedDocument(u"tuition_payments"_s, u"p9"_s,
                 {{"studentId", "st1"}, {"schoolId", "sch2"}, {"amount", 100}, {"receiptNumber", "10009"}});
    StudentAccountCard *card = openCard(u"st1"_s);
    card->triggerMenuValue(u"receipt"_s);
    QDialog *dialog = openDialog(u"accountReceiptSizeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    find<QPushButton>(dialog, u"accountReceiptA4"_s)->click();
    EXPECT_EQ(barText(), u"لا توجد دفعة مسجلة لطباعة وصل تسديد"_s);
    // Checked after the message has appeared, when the outcome of the request is known; checked
    // earlier, it could pass before anything had been decided.
    EXPECT_TRUE(printed.isEmpty());
}

} // namespace
