// A school's payment settings: the grade key and typed fees, the re-pricing of the school's
// students, and the settings screen driven as the accounts department.
#include "accounting/dovrane_payment_schedule_page.h"
#include "accounting/dovrane_payment_schedule_service.h"
#include "accounts/accounts_fixture.h"
#include "fixed_time_zone.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- The grade key and the typed fees, apart from the backend ----

struct GradeKeyCase
{
    // Printed with a failed check to tell which row broke, since the rows share one test body.
    const char *what;
    QString typed;
    QString key;
};

// Needs no fixture state: the function under test is static and works on the text alone.
class PaymentScheduleGradeKey : public ::testing::TestWithParam<GradeKeyCase> {};

TEST_P(PaymentScheduleGradeKey, FoldsTheWritingsOfOneGrade)
{
    // Compares the whole folded text, so a leftover blank or mark fails the row as surely as a
    // wrong letter.
    EXPECT_EQ(DovranePaymentScheduleService::normalizeGradeName(GetParam().typed), GetParam().key) << GetParam().what;
}

// A row can exercise several folds at once. In the first, the outer blanks go, the run of spaces
// and a tab becomes one space, أ becomes ا and ئ becomes ي, which gives "الاول الابتدايي". The
// last row guards the other side: Latin case is left alone, so "Grade 1" and "grade 1" remain
// different keys.
INSTANTIATE_TEST_SUITE_P(Forms, PaymentScheduleGradeKey, ::testing::Values(
    GradeKeyCase{"blanks around and inside", u"  الأول   \t الابتدائي "_s, u"الاول الابتدايي"_s},
    GradeKeyCase{"every alef form", u"إأآٱا"_s, u"ااااا"_s},
    GradeKeyCase{"alef maqsura and yeh with hamza", u"ى ئ"_s, u"ي ي"_s},
    GradeKeyCase{"waw with hamza", u"مؤهل"_s, u"موهل"_s},
    GradeKeyCase{"teh marbuta", u"الروضة"_s, u"الروضه"_s},
    GradeKeyCase{"short vowels, shadda, sukun, tanween", u"الأوَّلُ ثانْيًا"_s, u"الاول ثانيا"_s},
    GradeKeyCase{"tatweel", u"الروضــــة"_s, u"الروضه"_s},
    GradeKeyCase{"Latin letters keep their case", u"Grade 1"_s, u"Grade 1"_s}));

struct TypedFeeCase
{
    const char *what;
    QString typed;
    // No value means that the entry has to be dropped, which is different from being kept with a
    // fee of 0.
    std::optional<double> kept;
};

class PaymentScheduleTypedFee : public ::testing::TestWithParam<TypedFeeCase> {};

// Feeds one grade and text pair through keptFees and checks either that nothing comes back or that
// the pair comes back with its number.
TEST_P(PaymentScheduleTypedFee, KeepsOnlyANumberAboveZero)
{
    const DovraneGradeFees kept = DovranePaymentScheduleService::keptFees({{u"الأول"_s, GetParam().typed}});
    // Rejected texts leave here, before the dereference of the optional below.
    if (!GetParam().kept) {
        EXPECT_TRUE(kept.isEmpty()) << GetParam().what;
        return;
    }
    // Has to stop the test on failure, because first() must not be called on an empty list.
    ASSERT_EQ(kept.size(), 1) << GetParam().what;
    // The grade is returned as written, with its hamza, and not as its folded key.
    EXPECT_EQ(kept.first().first, u"الأول"_s);
    EXPECT_DOUBLE_EQ(kept.first().second, *GetParam().kept) << GetParam().what;
}

// Blanks around the number and commas inside it are ignored, so " 2,000,000 " gives 2000000. A
// number followed by other letters is refused as a whole: "2000000 د.ع" yields no fee, not the
// 2000000 it starts with.
INSTANTIATE_TEST_SUITE_P(Texts, PaymentScheduleTypedFee, ::testing::Values(
    TypedFeeCase{"plain digits", u"1500000"_s, 1500000},
    TypedFeeCase{"commas between thousands", u" 2,000,000 "_s, 2000000},
    TypedFeeCase{"a fraction", u"1250.5"_s, 1250.5},
    TypedFeeCase{"Arabic-Indic digits", u"٣٠٠٠٠٠"_s, 300000},
    TypedFeeCase{"empty", u""_s, std::nullopt},
    TypedFeeCase{"zero", u"0"_s, std::nullopt},
    TypedFeeCase{"below zero", u"-5000"_s, std::nullopt},
    TypedFeeCase{"words", u"مليون"_s, std::nullopt},
    TypedFeeCase{"digits and letters", u"2000000 د.ع"_s, std::nullopt}));

// 3000 is the fee of two grades but is listed once, and the order follows the amounts and not the
// grades: 3000, 1000, 3000, 2000 becomes 1000, 2000, 3000.
TEST(PaymentScheduleOptions, AreTheDistinctFeesAscending)
{
    const DovraneGradeFees fees{{u"أ"_s, 3000}, {u"ب"_s, 1000}, {u"ج"_s, 3000}, {u"د"_s, 2000}};
    EXPECT_EQ(DovranePaymentScheduleService::tuitionOptions(fees), (QList<double>{1000, 2000, 3000}));
}

// ---- Against the stand-in, signed in as the accounts department of sch1 and sch2 ----

const QString kFirst = u"الأول الابتدائي"_s;
const QString kSecond = u"الثاني الابتدائي"_s;
const QString kThird = u"الثالث الابتدائي"_s;
// Serves as the odd grade out: one test stores a fee for it without seeding the grade, another
// types 0 as its fee.
const QString kSixth = u"السادس الابتدائي"_s;

class PaymentScheduleTest : public AccountsTest
{
protected:
    // The clock source is set by a static call and so outlives the test object. Without the reset
    // a time fixed by one test would carry over into the next.
    void TearDown() override
    {
        NorvoClock::setSource(nullptr);
        AccountsTest::TearDown();
    }

    // Stores one grade document. The schoolId and name arguments overwrite entries of the same
    // name in fields, while a subject given in fields is kept.
    static void seedGrade(const QString &id, const QString &schoolId, const QString &name, QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        // A null name leaves the field out, so that a test can supply the grade under "gradeName"
        // instead. A name of blanks is not null and is stored as it is.
        if (!name.isNull())
            fields.insert(u"name"_s, name);
        // A document without a subject of its own gets an empty one, so the field is present in
        // each seeded grade.
        if (!fields.contains(u"subject"_s))
            fields.insert(u"subject"_s, QString());
        StandIn::seedDocument(u"grades"_s, id, fields);
    }

    // Freezes the clock. The value is computed once and captured by copy, so each reading gives
    // the same instant and a stored stamp can be compared for equality with NorvoClock::isoNow().
    static void fixClock(const QDateTime &now)
    {
        // The source delivers microseconds, hence the factor of 1000 on Qt's milliseconds.
        const qint64 micros = now.toMSecsSinceEpoch() * 1000;
        NorvoClock::setSource([micros] { return micros; });
    }

    // The order matters: choose() takes a position in this list, so 0 stands for sch1 and 1 for
    // sch2.
    static QList<QVariantMap> schoolDocuments()
    {
        return {{{u"_documentId"_s, u"sch1"_s}, {u"name"_s, u"مدرسة النور الأهلية"_s}},
                {{u"_documentId"_s, u"sch2"_s}, {u"name"_s, u"مدرسة الفرات"_s}}};
    }

    DovranePaymentSchedulePage *openSettings() { return show(new DovranePaymentSchedulePage(schoolDocuments())); }

    // Chooses the school as the user does and waits for its form (or its failure).
    bool choose(DovranePaymentSchedulePage *page, int index)
    {
        // setCurrentIndex alone does not send activated, which Qt reserves for a user's choice, so
        // the signal is emitted by hand. That also makes choosing the current school again work as
        // a reload, where setCurrentIndex would change nothing.
        auto *picker = find<QComboBox>(page, u"paymentScheduleSchool"_s);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        // The end of loading is read from the progress bar being hidden, which happens on success
        // and on failure alike. A true result therefore does not mean that the form was filled;
        // callers check that themselves.
        return waitUntil([&] { return find<QProgressBar>(page, u"paymentScheduleLoading"_s)->isHidden(); });
    }

    // The grade names of the fee fields shown, top to bottom, with their texts.
    static QList<QPair<QString, QString>> feeFields(QWidget *page)
    {
        // Widgets handed to deleteLater remain children until their deferred delete runs. Running
        // those events first keeps the fields of an earlier form out of the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QPair<QString, QString>> out;
        const QString prefix = u"paymentScheduleFee_"_s;
        for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
            // The second condition leaves out fields that exist but are not shown. What follows
            // the prefix in the object name is the grade as the page writes it.
            if (field->objectName().startsWith(prefix) && findShown<QLineEdit>(page, field->objectName()) == field)
                out.append({field->objectName().mid(prefix.size()), field->text()});
        }
        return out;
    }

    // Gives nullptr when the grade has no visible field. Callers use the result at once, so the
    // school must have been chosen and the grade must be on its form.
    static QLineEdit *feeField(QWidget *page, const QString &grade)
    {
        return findShown<QLineEdit>(page, u"paymentScheduleFee_"_s + grade);
    }

    // Counts up from 1 and stops at the first number without a visible text. The labels must be
    // numbered without gaps: with dates 1, 2 and 3 shown, the empty text of number 4 ends the
    // loop.
    static QStringList shownDates(QWidget *page)
    {
        QStringList out;
        for (int n = 1; !shownText(page, u"paymentScheduleDate_"_s + QString::number(n)).isEmpty(); ++n)
            out << shownText(page, u"paymentScheduleDate_"_s + QString::number(n));
        return out;
    }

    void save(QWidget *page)
    {
        // A bar left from an earlier action would satisfy barAfterSave() at once with the old
        // text, so it is hidden before the click.
        NorvoSnackBar *shown = NorvoSnackBar::current(window.get());
        if (shown)
            shown->hide();
        findShown<QPushButton>(page, u"paymentScheduleSave"_s)->click();
    }

    // The bar's text once a new one shows after save().
    QString barAfterSave()
    {
        // The outcome of the wait is not checked here. If no bar appears, the comparison in the
        // calling test fails on the text returned below.
        waitUntil([&] {
            NorvoSnackBar *bar = NorvoSnackBar::current(window.get());
            return bar && bar->isVisible() && !bar->text().isEmpty();
        });
        return NorvoSnackBar::currentText(window.get());
    }

    // Opens the date picker from the screen's button.
    QDialog *openDatePicker(QWidget *page)
    {
        findShown<QPushButton>(page, u"paymentScheduleAddDate"_s)->click();
        QDialog *dialog = nullptr;
        // The dialog is looked up repeatedly and stored from inside the condition, since it need
        // not be open when click() returns. The result is nullptr if it never opens, so callers
        // assert on it before use.
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; });
        return dialog;
    }

    // Returns as soon as the dialog is confirmed. The page adds the date afterwards, so callers
    // wait on shownDates() before going on.
    static void pickDate(QDialog *dialog, QDate day)
    {
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
    }
};

// ---- The re-pricing ----

struct RepricedCase
{
    const char *id;
    QJsonObject seeded;
    // Expected after the re-pricing: nothing when the student keeps its record.
    std::optional<double> fee;
    // Expected fee before the discount; 0 when no discount is enabled.
    double base = 0;
    // Expected discount in money, never above the fee.
    double applied = 0;
    // Expected fee less discount less payments, never below 0.
    double remaining = 0;
};

// Runs the service without the page. Seven students, s01 to s07, take their grade's fee; s08 to
// s11 are passed over for being priced by hand, deleted, in a grade without a fee, or without a
// grade.
TEST_F(PaymentScheduleTest, RepricesEveryStudentOfTheSchoolByTheGradesFeeOnce)
{
    // A fixed time lets the stored update stamp be compared exactly further down.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    fixClock(now);
    // Screen order: the later of two writings of one grade wins.
    const DovraneGradeFees fees{{kFirst, 1000000}, {u"الروضة"_s, 500000}, {u"الروضه"_s, 600000},
                                {u"المؤهل الرئيسي"_s, 750000}};
    // Sums worth following: s02 has its payment stored as text, 1000000 - 300000 = 700000. s03
    // gets 10 percent of 1000000, so 100000 off and 900000 left. s04 asks for 900000 off a fee of
    // 600000 and is held to 600000; so is s05 with 150 percent, and its 50000 paid does not push
    // the rest below 0. s06 has its discount switched off, so the old applied amount of 1 returns
    // to 0. s07 paid 900000 against 750000 and owes 0.
    const RepricedCase cases[] = {
        {"s01", {{"gradeName", kFirst}, {"tuitionPaid", 200000}, {"tuitionFeeSource", "grade_default"}},
         1000000, 0, 0, 800000},
        {"s02", {{"gradeName", "  الاول الابتدائى "}, {"tuitionFeeSource", "unset"}, {"tuitionPaid", "300000"}},
         1000000, 0, 0, 700000},
        {"s03", {{"grade", "الأوَّل   الابتدائي"}, {"tuitionDiscountEnabled", true},
                 {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10}},
         1000000, 1000000, 100000, 900000},
        {"s04", {{"gradeName", "ٱلروضــة"}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "amount"},
                 {"tuitionDiscountValue", "900000"}},
         600000, 600000, 600000, 0},
        {"s05", {{"gradeName", "الروضة"}, {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                 {"tuitionDiscountValue", 150}, {"tuitionPaid", 50000}},
         600000, 600000, 600000, 0},
        {"s06", {{"gradeName", "الموهل الرييسي"}, {"tuitionDiscountEnabled", false},
                 {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 20}, {"tuitionDiscountAppliedAmount", 1}},
         750000, 0, 0, 750000},
        {"s07", {{"gradeName", "المؤهل الرئيسي"}, {"tuitionPaid", 900000}}, 750000, 0, 0, 0},
        {"s08", {{"gradeName", kFirst}, {"tuitionFeeSource", "manual"}, {"tuitionFee", 123}}, std::nullopt},
        {"s09", {{"gradeName", kFirst}, {"isDeleted", true}, {"tuitionFee", 123}}, std::nullopt},
        {"s10", {{"gradeName", "السادس الإعدادي"}, {"tuitionFee", 123}}, std::nullopt},
        {"s11", {{"gradeName", "   "}, {"tuitionFee", 123}}, std::nullopt},
    };
    for (const RepricedCase &c : cases)
        seedStudent(QString::fromLatin1(c.id), u"sch1"_s, c.seeded);
    // Same grade as s01 but in another school, to show that the re-pricing stays within the school
    // it was given.
    seedStudent(u"other"_s, u"sch2"_s, {{"gradeName", kFirst}, {"tuitionFee", 123}});

    // The count returned covers the students rewritten, not the eleven seeded for the school.
    // Waiting for it also ensures that the writes are done before the records are read.
    EXPECT_EQ(wait(DovranePaymentScheduleService::applyGradeTuitionToStudents(u"sch1"_s, fees)), 7);

    for (const RepricedCase &c : cases) {
        const QVariantMap student = stored(u"students"_s, QString::fromLatin1(c.id));
        // The students expected to be left alone were all seeded with a fee of 123. The missing
        // stamp shows that they were not written at all, not merely written with the same fee.
        if (!c.fee) {
            EXPECT_EQ(student.value(u"tuitionFee"_s).toDouble(), 123) << c.id;
            EXPECT_FALSE(student.contains(u"tuitionUpdatedAt"_s)) << c.id;
            continue;
        }
        EXPECT_EQ(student.value(u"tuitionFee"_s).toDouble(), *c.fee) << c.id;
        // The source is set on each re-priced student, whether it was "unset" as for s02 or absent
        // as for s03.
        EXPECT_EQ(student.value(u"tuitionFeeSource"_s).toString(), u"grade_default"_s) << c.id;
        EXPECT_EQ(student.value(u"tuitionDiscountBaseAmount"_s).toDouble(), c.base) << c.id;
        EXPECT_EQ(student.value(u"tuitionDiscountAppliedAmount"_s).toDouble(), c.applied) << c.id;
        EXPECT_EQ(student.value(u"tuitionRemaining"_s).toDouble(), c.remaining) << c.id;
        EXPECT_EQ(student.value(u"tuitionUpdatedAt"_s).toString(), NorvoClock::isoNow()) << c.id;
        // What was paid is the payments' business, never the re-pricing's.
        EXPECT_EQ(student.value(u"tuitionPaid"_s), QVariantMap(c.seeded.toVariantMap()).value(u"tuitionPaid"_s))
            << c.id;
    }
    // The grade as stored, trimmed and not folded.
    EXPECT_EQ(stored(u"students"_s, u"s02"_s).value(u"tuitionFeeGrade"_s).toString(), u"الاول الابتدائى"_s);
    // This student has no "gradeName", so the grade came from "grade". Its vowel marks and the
    // three blanks inside survive, although matching ignored them.
    EXPECT_EQ(stored(u"students"_s, u"s03"_s).value(u"tuitionFeeGrade"_s).toString(), u"الأوَّل   الابتدائي"_s);
    EXPECT_FALSE(stored(u"students"_s, u"other"_s).contains(u"tuitionUpdatedAt"_s));
}

// ---- The screen ----

TEST_F(PaymentScheduleTest, ShowsTheStoredSettingsOfTheChosenSchool)
{
    // Due dates are stored in UTC and shown as local days, so the zone is pinned to get the same
    // days on any machine.
    FixedTimeZone zone;
    // Seeded second grade first, to prove that the form sorts. The grades below add a subject
    // document repeating the first grade, which must not give a second field, a grade named under
    // "gradeName", and a blank one that must be left out.
    seedGrade(u"g2"_s, u"sch1"_s, kSecond, {{"isGradeHeader", true}});
    seedGrade(u"g1"_s, u"sch1"_s, kFirst, {{"isGradeHeader", true}});
    seedGrade(u"g1m"_s, u"sch1"_s, kFirst, {{"subject", "الرياضيات"}});
    seedGrade(u"g3"_s, u"sch1"_s, QString(), {{"gradeName", kThird}});
    seedGrade(u"g0"_s, u"sch1"_s, u"  "_s);
    // Mixes usable and unusable values. The fee 1500000.4 is shown without its fraction and
    // "2500000" is read from text, while a fee of 0 leaves its field empty. The blank grade and
    // the fee in words get no field. Of four dates two can be read, and they are stored latest
    // first.
    seedSchedule(u"sch1"_s, {{"tuitionByGrade", QJsonObject{{kFirst, 1500000.4}, {kSixth, "2500000"}, {kSecond, 0},
                                                            {" ", 100}, {u"الرابع الابتدائي"_s, "كثير"}}},
                             {"dates", QJsonArray{"2026-11-01T09:00:00Z", "2026-09-01T09:00:00Z", "غير تاريخ", 5}},
                             {"accountantName", "  أحمد علي  "},
                             {"receiptA4Orientation", "landscape"},
                             {"receiptA5Orientation", "Portrait"}});

    auto *page = openSettings();
    EXPECT_EQ(shownText(page, u"paymentScheduleChooseSchool"_s), u"اختر المدرسة"_s);
    // No form before a school is chosen, so there is nothing yet that could be saved.
    EXPECT_EQ(findShown<QWidget>(page, u"paymentScheduleForm"_s), nullptr);
    auto *picker = find<QComboBox>(page, u"paymentScheduleSchool"_s);
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->itemText(0), u"مدرسة النور الأهلية"_s);

    ASSERT_TRUE(choose(page, 0));
    EXPECT_EQ(shownText(page, u"paymentScheduleChooseSchool"_s), QString());
    // The school's grades in grade order, then the stored fee of a grade the school no longer has.
    EXPECT_EQ(feeFields(page), (QList<QPair<QString, QString>>{
                                   {kFirst, u"1500000"_s}, {kSecond, u""_s}, {kThird, u""_s}, {kSixth, u"2500000"_s}}));
    EXPECT_EQ(findShown<QWidget>(page, u"paymentScheduleNoGrades"_s), nullptr);
    EXPECT_EQ(shownText(page, u"paymentScheduleDatesCount"_s), u"عدد الدفعات: 2"_s);
    EXPECT_EQ(shownDates(page), (QStringList{u"2026/09/01"_s, u"2026/11/01"_s}));
    EXPECT_EQ(findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->text(), u"أحمد علي"_s);
    EXPECT_EQ(findShown<QComboBox>(page, u"paymentScheduleA4"_s)->currentData().toString(), u"landscape"_s);
    // The stored value is "Portrait" with a capital, which is not accepted, so A5 falls back to
    // its default of landscape.
    EXPECT_EQ(findShown<QComboBox>(page, u"paymentScheduleA5"_s)->currentData().toString(), u"landscape"_s);
    EXPECT_TRUE(findShown<QPushButton>(page, u"paymentScheduleSave"_s)->isEnabled());

    // Another school's form comes from its own (missing) record.
    ASSERT_TRUE(choose(page, 1));
    EXPECT_TRUE(feeFields(page).isEmpty());
    EXPECT_NE(findShown<QWidget>(page, u"paymentScheduleNoGrades"_s), nullptr);
    EXPECT_EQ(shownText(page, u"paymentScheduleDatesCount"_s), u"عدد الدفعات: 0"_s);
    EXPECT_EQ(findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->text(), QString());
    // The defaults differ by paper size: portrait for A4, landscape for A5.
    EXPECT_EQ(findShown<QComboBox>(page, u"paymentScheduleA4"_s)->currentData().toString(), u"portrait"_s);
    EXPECT_EQ(findShown<QComboBox>(page, u"paymentScheduleA5"_s)->currentData().toString(), u"landscape"_s);
}

TEST_F(PaymentScheduleTest, SavesTheFormAndRepricesTheSchoolsStudents)
{
    // Makes noon local time fall at 09:00 UTC, which the stored due date below relies on.
    FixedTimeZone zone;
    const QStringList grades{kFirst, kSecond, kThird, kSixth};
    for (int i = 0; i < grades.size(); ++i)
        seedGrade(u"g"_s + QString::number(i), u"sch1"_s, grades.at(i), {{"isGradeHeader", true}});
    // "keptByOthers" is a field the form knows nothing of; it is there to show that saving merges
    // into the record and does not replace it.
    seedSchedule(u"sch1"_s, {{"tuitionByGrade", QJsonObject{{kSecond, 900000}}}, {"accountantName", "قديم"},
                             {"keptByOthers", "نعم"}});
    // One student for each outcome: st1 is re-priced, st2 is in the grade whose fee gets emptied,
    // and st3 has a fee set by hand.
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"tuitionPaid", 500000}});
    seedStudent(u"st2"_s, u"sch1"_s, {{"gradeName", kSecond}, {"tuitionFee", 900000}});
    seedStudent(u"st3"_s, u"sch1"_s, {{"gradeName", kThird}, {"tuitionFeeSource", "manual"}, {"tuitionFee", 1}});

    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 0));
    feeField(page, kFirst)->setText(u"2,000,000"_s);
    feeField(page, kSecond)->clear();
    feeField(page, kThird)->setText(u"1500000"_s);
    feeField(page, kSixth)->setText(u"0"_s);
    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"  محمد حسن "_s);
    auto *a4 = findShown<QComboBox>(page, u"paymentScheduleA4"_s);
    // Looked up by the stored value, so the test depends on neither the labels nor their order.
    a4->setCurrentIndex(a4->findData(u"landscape"_s));
    auto *a5 = findShown<QComboBox>(page, u"paymentScheduleA5"_s);
    a5->setCurrentIndex(a5->findData(u"portrait"_s));
    QDialog *picker = openDatePicker(page);
    ASSERT_NE(picker, nullptr);
    pickDate(picker, QDate(2026, 10, 15));
    // The save has to wait for this, or it could run before the chosen day is on the form.
    ASSERT_TRUE(waitUntil([&] { return shownDates(page) == QStringList{u"2026/10/15"_s}; }));

    save(page);
    // Counts st1 alone, although three students were seeded.
    EXPECT_EQ(barAfterSave(), u"تم حفظ الإعدادات وتحديث أقساط 1 طالب"_s);

    const QVariantMap record = stored(u"dovrane_payment_schedules"_s, u"sch1"_s);
    EXPECT_EQ(record.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(record.value(u"schoolName"_s).toString(), u"مدرسة النور الأهلية"_s);
    EXPECT_EQ(record.value(u"accountantName"_s).toString(), u"محمد حسن"_s);
    // The accountant's id is the school's id, not something made from the typed name.
    EXPECT_EQ(record.value(u"accountantId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(record.value(u"receiptA4Orientation"_s).toString(), u"landscape"_s);
    EXPECT_EQ(record.value(u"receiptA5Orientation"_s).toString(), u"portrait"_s);
    // Only fees above 0; the emptied grade's stored fee drops out of the map.
    const QVariantMap byGrade = record.value(u"tuitionByGrade"_s).toMap();
    // keys() follows the map's own sorting, not the order on the screen. The sixth grade is absent
    // because its typed 0 counts as no fee.
    EXPECT_EQ(byGrade.keys(), (QStringList{kFirst, kThird}));
    EXPECT_EQ(byGrade.value(kFirst).toDouble(), 2000000);
    EXPECT_EQ(byGrade.value(kThird).toDouble(), 1500000);
    // Ascending by amount, so the third grade's 1500000 comes before the first grade's 2000000.
    const QVariantList options = record.value(u"tuitionOptions"_s).toList();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.at(0).toDouble(), 1500000);
    EXPECT_EQ(options.at(1).toDouble(), 2000000);
    // The due day at noon local time, stored in UTC.
    const QVariantList dates = record.value(u"dates"_s).toList();
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates.first().toString(), u"2026-10-15T09:00:00.000Z"_s);
    EXPECT_FALSE(record.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_EQ(record.value(u"keptByOthers"_s).toString(), u"نعم"_s);

    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionFee"_s).toDouble(), 2000000);
    // The new fee less what was already paid: 2000000 - 500000.
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionRemaining"_s).toDouble(), 1500000);
    // A grade without a fee keeps its students' fees; a fee set by hand stays.
    EXPECT_EQ(stored(u"students"_s, u"st2"_s).value(u"tuitionFee"_s).toDouble(), 900000);
    // The fee alone would not tell, since a rewrite could leave the same 900000. The missing stamp
    // shows that st2 was not touched.
    EXPECT_FALSE(stored(u"students"_s, u"st2"_s).contains(u"tuitionUpdatedAt"_s));
    EXPECT_EQ(stored(u"students"_s, u"st3"_s).value(u"tuitionFee"_s).toDouble(), 1);

    // The saved fees come back as plain digits.
    ASSERT_TRUE(choose(page, 0));
    EXPECT_EQ(feeFields(page), (QList<QPair<QString, QString>>{
                                   {kFirst, u"2000000"_s}, {kSecond, u""_s}, {kThird, u"1500000"_s}, {kSixth, u""_s}}));
}

// The check on the name comes before any write, so neither the settings record nor the students
// change, even though a valid fee was typed.
TEST_F(PaymentScheduleTest, ABlankAccountantNameWritesNothing)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst, {{"isGradeHeader", true}});
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kFirst}, {"tuitionFee", 700}});

    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 0));
    feeField(page, kFirst)->setText(u"1000000"_s);
    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"   "_s);
    save(page);
    EXPECT_EQ(barAfterSave(), u"اكتب اسم المحاسب المسؤول عن المدرسة"_s);
    EXPECT_TRUE(stored(u"dovrane_payment_schedules"_s, u"sch1"_s).isEmpty());
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionFee"_s).toDouble(), 700);
    // What was typed stays on the form.
    EXPECT_EQ(feeField(page, kFirst)->text(), u"1000000"_s);
}

// The one student of the grade has a fee set by hand, so the count is 0 and the bar leaves out the
// part about students.
TEST_F(PaymentScheduleTest, SavingWithNoStudentRepricedSaysOnlySaved)
{
    seedGrade(u"g1"_s, u"sch2"_s, kFirst, {{"isGradeHeader", true}});
    seedStudent(u"st1"_s, u"sch2"_s, {{"gradeName", kFirst}, {"tuitionFeeSource", "manual"}, {"tuitionFee", 700}});

    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 1));
    feeField(page, kFirst)->setText(u"1000000"_s);
    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"سعاد"_s);
    save(page);
    EXPECT_EQ(barAfterSave(), u"تم حفظ الإعدادات"_s);
    EXPECT_EQ(stored(u"dovrane_payment_schedules"_s, u"sch2"_s).value(u"accountantName"_s).toString(), u"سعاد"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"tuitionFee"_s).toDouble(), 700);
}

TEST_F(PaymentScheduleTest, DueDatesComeFromThePickerAndWaitForTheSave)
{
    FixedTimeZone zone;
    // Fixes what the picker takes for today, so its opening date can be stated.
    fixClock(QDateTime(QDate(2026, 2, 10), QTime(8, 0), Qt::UTC));
    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 0));

    // Without a due date the picker opens on today, within 2025-01-01 .. 2100-01-01.
    QDialog *picker = openDatePicker(page);
    ASSERT_NE(picker, nullptr);
    auto *calendar = picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 2, 10));
    EXPECT_EQ(calendar->minimumDate(), QDate(2025, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    pickDate(picker, QDate(2026, 3, 1));
    ASSERT_TRUE(waitUntil([&] { return shownDates(page).size() == 1; }));

    // Then on the latest due date plus 30 days; the same day may be added twice; the list stays sorted.
    picker = openDatePicker(page);
    ASSERT_NE(picker, nullptr);
    // 1 March plus 30 days is 31 March.
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->selectedDate(), QDate(2026, 3, 31));
    pickDate(picker, QDate(2026, 1, 20));
    ASSERT_TRUE(waitUntil([&] { return shownDates(page).size() == 2; }));
    picker = openDatePicker(page);
    ASSERT_NE(picker, nullptr);
    // Still 31 March: the start is counted from the latest date, 1 March, and not from 20 January,
    // which was added last and would give 19 February.
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->selectedDate(), QDate(2026, 3, 31));
    pickDate(picker, QDate(2026, 3, 1));
    ASSERT_TRUE(waitUntil([&] { return shownDates(page).size() == 3; }));
    EXPECT_EQ(shownDates(page), (QStringList{u"2026/01/20"_s, u"2026/03/01"_s, u"2026/03/01"_s}));
    EXPECT_EQ(shownText(page, u"paymentScheduleDatesCount"_s), u"عدد الدفعات: 3"_s);

    // A cancelled picker adds nothing.
    picker = openDatePicker(page);
    ASSERT_NE(picker, nullptr);
    picker->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    // Waits until the dialog is gone, so that the count below is read after the cancel has taken
    // effect.
    ASSERT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"norvoDatePicker"_s) == nullptr; }));
    EXPECT_EQ(shownDates(page).size(), 3);

    // Deleting asks nothing and changes only the form.
    findShown<QPushButton>(page, u"paymentScheduleDateDelete_1"_s)->click();
    // Number 1 is the first date in sorted order, 20 January. The remaining dates are numbered
    // from 1 again, which shownDates() needs in order to find them.
    ASSERT_TRUE(waitUntil([&] { return shownDates(page).size() == 2; }));
    EXPECT_EQ(shownDates(page), (QStringList{u"2026/03/01"_s, u"2026/03/01"_s}));
    EXPECT_TRUE(stored(u"dovrane_payment_schedules"_s, u"sch1"_s).isEmpty());

    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"أحمد"_s);
    save(page);
    EXPECT_EQ(barAfterSave(), u"تم حفظ الإعدادات"_s);
    const QVariantList dates = stored(u"dovrane_payment_schedules"_s, u"sch1"_s).value(u"dates"_s).toList();
    // Both entries of 1 March are stored; saving does not merge equal days.
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.at(0).toString(), u"2026-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(dates.at(1).toString(), u"2026-03-01T09:00:00.000Z"_s);
}

TEST_F(PaymentScheduleTest, AFailedLoadEmptiesTheFormAndDisablesSaving)
{
    seedGrade(u"g1"_s, u"sch1"_s, kFirst, {{"isGradeHeader", true}});
    seedSchedule(u"sch1"_s, {{"accountantName", "أحمد"}, {"dates", QJsonArray{"2026-09-01T09:00:00Z"}},
                             {"tuitionByGrade", QJsonObject{{kFirst, 1000}}}, {"receiptA4Orientation", "landscape"}});
    seedSchedule(u"sch2"_s, {{"accountantName", "سعاد"}});

    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 0));
    // Makes sure that the first school's values really were on the form; otherwise the empty
    // fields checked later would prove nothing.
    ASSERT_EQ(findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->text(), u"أحمد"_s);

    // Set after the first school has loaded, so that the single failing read falls on the load of
    // the second.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    ASSERT_TRUE(choose(page, 1));
    EXPECT_TRUE(barText().startsWith(u"تعذر تحميل إعدادات المدرسة: "_s)) << barText().toStdString();
    // Nothing of the school shown before stays to be saved as this one's.
    EXPECT_EQ(findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->text(), QString());
    EXPECT_TRUE(feeFields(page).isEmpty());
    EXPECT_TRUE(shownDates(page).isEmpty());
    EXPECT_EQ(findShown<QComboBox>(page, u"paymentScheduleA4"_s)->currentData().toString(), u"portrait"_s);
    // A failed load is not reported as a school without grades; the error text takes that place.
    EXPECT_EQ(findShown<QWidget>(page, u"paymentScheduleNoGrades"_s), nullptr);
    EXPECT_TRUE(shownText(page, u"paymentScheduleLoadError"_s).startsWith(u"تعذر تحميل إعدادات المدرسة: "_s));
    auto *saveButton = findShown<QPushButton>(page, u"paymentScheduleSave"_s);
    EXPECT_FALSE(saveButton->isEnabled());
    // With a name typed in, the blank-name check cannot be what stops the save; the disabled
    // button has to.
    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"غيره"_s);
    // Qt ignores click() on a disabled button. Events are processed afterwards so that a save
    // started in spite of this would have a chance to run before the record is read.
    saveButton->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(u"dovrane_payment_schedules"_s, u"sch2"_s).value(u"accountantName"_s).toString(), u"سعاد"_s);

    // Choosing the school again tries again.
    ASSERT_TRUE(choose(page, 1));
    // Just one read was set to fail, so the second attempt reaches the record.
    EXPECT_EQ(findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->text(), u"سعاد"_s);
    EXPECT_TRUE(findShown<QPushButton>(page, u"paymentScheduleSave"_s)->isEnabled());
    EXPECT_EQ(shownText(page, u"paymentScheduleLoadError"_s), QString());
}

struct FailedSaveCase
{
    const char *what;
    int writesServed;       // writes that go through before one fails
    QString barStart;
    // Whether the settings record exists afterwards; false only when its own write is the one that
    // fails.
    bool recordSaved;
    int repriced;           // of st1, st2, st3 in that order
};

// The base is already a gtest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second ::testing::Test base.
class PaymentScheduleFailedSave : public PaymentScheduleTest, public ::testing::WithParamInterface<FailedSaveCase> {};

// The save writes the settings record first and then one student after another. Failing a chosen
// write shows how far it got and whether the bar says so.
TEST_P(PaymentScheduleFailedSave, ShowsTheErrorAndWhatWasRepriced)
{
    const FailedSaveCase &c = GetParam();
    seedGrade(u"g1"_s, u"sch1"_s, kFirst, {{"isGradeHeader", true}});
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s})
        seedStudent(id, u"sch1"_s, {{"gradeName", kFirst}, {"tuitionFee", 700}});

    auto *page = openSettings();
    ASSERT_TRUE(choose(page, 0));
    feeField(page, kFirst)->setText(u"1000000"_s);
    findShown<QLineEdit>(page, u"paymentScheduleAccountant"_s)->setText(u"أحمد"_s);
    // Writes meant to succeed are taken up by a delay of 1 ahead of the failure, which pushes the
    // failure on to the next write. Nothing is queued when the very first write should fail.
    if (c.writesServed > 0)
        StandIn::delayNext(u"/rest/v1/norvo_documents"_s, c.writesServed, 1, "POST");
    // Limited to "POST", so that reads made during the save do not use up the failure.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    save(page);
    const QString bar = barAfterSave();
    EXPECT_TRUE(bar.startsWith(c.barStart)) << c.what << ": " << bar.toStdString();
    // The bar must be longer than its fixed start, which shows that the cause is appended.
    EXPECT_GT(bar.size(), c.barStart.size()) << c.what << ": the error's text follows";

    EXPECT_EQ(!stored(u"dovrane_payment_schedules"_s, u"sch1"_s).isEmpty(), c.recordSaved) << c.what;
    int repriced = 0;
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s})
        repriced += stored(u"students"_s, id).value(u"tuitionFee"_s).toDouble() == 1000000 ? 1 : 0;
    EXPECT_EQ(repriced, c.repriced) << c.what;
    // Holds in each case. The failure is set for one write only, so a later write to st3 would
    // have gone through; its old fee shows that the re-pricing stops at the first error.
    EXPECT_EQ(stored(u"students"_s, u"st3"_s).value(u"tuitionFee"_s).toDouble(), 700) << c.what;
}

// Write 1 is the record, write 2 is st1 and write 3 is st2. With 2 writes served, the record and
// st1 are stored and st2 fails, so the bar reports 1 student updated and an error for the rest.
INSTANTIATE_TEST_SUITE_P(Writes, PaymentScheduleFailedSave, ::testing::Values(
    FailedSaveCase{"the settings record", 0, u"تعذر حفظ الإعدادات: "_s, false, 0},
    FailedSaveCase{"the first student", 1,
                   u"تم حفظ الإعدادات وتعذر تحديث أقساط الطلاب: "_s, true, 0},
    FailedSaveCase{"the second student", 2,
                   u"تم حفظ الإعدادات وتحديث أقساط 1 طالب، وتعذر تحديث أقساط بقية الطلاب: "_s, true, 1}));

} // namespace
