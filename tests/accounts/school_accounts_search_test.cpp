// The account search of the school accounts screen: receipts first, then names; a found receipt
// printed again, a found student's card on a page of its own.
#include "accounts_search_fixture.h"

#include "accounts/school_accounts_search.h"

#include <QRegularExpression>

namespace {

// These tests run the account search on the real screen and answer its dialogs the way a user
// would. Records are seeded first, the folder of students is handed to startSearch, and a query is
// typed with search. A test then reads where that query led: the receipt dialog, the results
// dialog, the message bar or a new page on the window. waitFinished comes last, because the search
// stays pending while a dialog or a student's page is open.
class SchoolAccountsSearchTest : public AccountsSearchTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first, since the seeding below goes through its helpers.
        AccountsSearchTest::SetUp();
        // The three names differ in spelling on purpose: st1 is written with a hamza on the alef,
        // st2 without one, and st3 ends in a taa marbuta. The name tests search for the plain
        // forms and still expect to find them. st2 also keeps its grade under "grade" instead of
        // "gradeName", so both fields get read.
        seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "أحمد علي"}, {"gradeName", "الأول"}, {"tuitionFee", 900000}});
        seedStudent(u"st2"_s, u"sch1"_s, {{"fullName", "محمد احمد"}, {"grade", "الثاني"}});
        seedStudent(u"st3"_s, u"sch1"_s, {{"fullName", "فاطمة حسن"}, {"gradeName", "الثالث"}});
    }

    // The order matters: the results dialog lists matches in folder order, and a test below
    // expects st1 before st2.
    QList<QueryDocumentSnapshot> sch1Folder() { return folder({u"st1"_s, u"st2"_s, u"st3"_s}); }

    // The search started on the page as its button starts it.
    void startSearch(SchoolAccountsPage *page, const QList<QueryDocumentSnapshot> &students)
    {
        // The search is handed to start and not waited for here, so the test can answer the
        // dialogs while it is pending. *finished stays false until the search returns.
        start(page->_showAccountSearch(students), page);
    }
};

// --- receipts ---------------------------------------------------------------------------------

struct ReceiptCase
{
    // GoogleTest puts the label into the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    const char *label;
    // Blanks and letter case may differ from the stored number, since both are levelled before the
    // comparison.
    QString typed;
    QString shownNumber; // in the found-receipt dialog
    QString studentName;
};

// WithParamInterface is added because the base is already a test fixture; TestWithParam would
// bring in a second ::testing::Test base.
class AccountsReceiptLookupTest : public SchoolAccountsSearchTest, public ::testing::WithParamInterface<ReceiptCase>
{
};

TEST_P(AccountsReceiptLookupTest, FindsTheReceiptAndOffersItForPrinting)
{
    // The number is stored as text, which is what keeps its leading zeros.
    seedPayment(u"p17"_s, u"st1"_s, u"sch1"_s, {{"receiptNumber", "00017"}});
    // The blanks around the stored number have to be trimmed: the dialog shows RX5501, and "rx
    // 5501" typed in lower case must reach the same payment.
    seedPayment(u"pRx"_s, u"st3"_s, u"sch1"_s, {{"receiptNumber", " RX5501 "}});
    // Without a receiptNumber the payment goes by its id. The last ten of the 18 characters,
    // ab12cd34ef, become the number shown, AB12CD34EF, and typing the whole id finds it too.
    seedPayment(u"cashpay-ab12cd34ef"_s, u"st2"_s, u"sch1"_s);
    // A student known to the payment by the record's own studentId field.
    seedStudent(u"doc9"_s, u"sch1"_s, {{"fullName", "زينب كريم"}, {"studentId", "legacy-9"}});
    // "legacy-9" is not the id of any student document, so the payment reaches doc9 only through
    // that record's studentId field.
    seedPayment(u"p9"_s, u"legacy-9"_s, u"sch1"_s, {{"receiptNumber", "00090"}});

    auto *page = openAccounts();
    // All four payments are present in every case, so each query has to pick its own one from
    // among the others.
    startSearch(page, folder({u"st1"_s, u"st2"_s, u"st3"_s, u"doc9"_s}));
    search(GetParam().typed);
    const QString text = receiptDialogText();
    // Only the start of the text is compared: number, student and the prompt for a PDF size. What
    // follows the prompt is left open.
    EXPECT_TRUE(text.startsWith(u"رقم الوصل: "_s + GetParam().shownNumber + u"\nالطالب: "_s + GetParam().studentName
                                + u"\n\nاختر قياس ملف PDF."_s))
        << text.toStdString();
    // Cancelling ends the search without printing and leaves the accounts page on top.
    press(u"accountsReceiptDialog"_s, u"accountsReceiptCancel"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(window->top(), page);
}

// For the first case " 0 0 0 1\t7 " loses its spaces and its tab and becomes 00017, the number of
// p17. The third and fourth cases reach the same payment, once by its whole id and once by the
// last ten characters.
INSTANTIATE_TEST_SUITE_P(
    Typed, AccountsReceiptLookupTest,
    ::testing::Values(ReceiptCase{"blanksBetweenDigits", u" 0 0 0 1\t7 "_s, u"00017"_s, u"أحمد علي"_s},
                      ReceiptCase{"lowerCase", u"rx 5501"_s, u"RX5501"_s, u"فاطمة حسن"_s},
                      ReceiptCase{"wholeIdWithoutNumber", u"CashPay-AB12cd34EF"_s, u"AB12CD34EF"_s, u"محمد احمد"_s},
                      ReceiptCase{"lastTenOfTheId", u"ab12cd34ef"_s, u"AB12CD34EF"_s, u"محمد احمد"_s},
                      ReceiptCase{"studentByItsOwnStudentId", u"00090"_s, u"00090"_s, u"زينب كريم"_s}),
    [](const auto &info) { return std::string(info.param.label); });

// The digits typed are both a receipt number of st1 and part of the name of st4. The dialog naming
// st1 shows that receipts are tried first and that a hit ends the search before names are
// compared.
TEST_F(SchoolAccountsSearchTest, AReceiptNumberWinsOverANameHoldingIt)
{
    seedStudent(u"st4"_s, u"sch1"_s, {{"fullName", "طالب 4521"}});
    seedPayment(u"p4521"_s, u"st1"_s, u"sch1"_s, {{"receiptNumber", "4521"}});
    auto *page = openAccounts();
    startSearch(page, folder({u"st1"_s, u"st4"_s}));
    search(u"4521"_s);
    EXPECT_TRUE(receiptDialogText().contains(u"الطالب: أحمد علي"_s));
    press(u"accountsReceiptDialog"_s, u"accountsReceiptCancel"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_EQ(window->top(), page);
}

// The payment lookup is limited to the school id the screen was opened with, whatever students are
// passed in.
TEST_F(SchoolAccountsSearchTest, AnotherSchoolsPaymentIsNeverFound)
{
    seedStudent(u"far1"_s, u"sch2"_s, {{"fullName", "سارة"}});
    seedPayment(u"pFar"_s, u"far1"_s, u"sch2"_s, {{"receiptNumber", "777"}});
    auto *page = openAccounts();
    // Even with the other school's student handed over, the payment is not the screen's school's.
    startSearch(page, folder({u"st1"_s, u"far1"_s}));
    // No sch1 payment has this number, so the query goes on to the names, matches neither of the
    // two and ends with the no-match message.
    search(u"777"_s);
    EXPECT_EQ(barText(), u"لا يوجد طالب أو رقم وصل مطابق للبحث"_s);
    EXPECT_TRUE(waitFinished());
    // The missing dialog is checked after the search has finished, so one that was merely late to
    // open could not slip through.
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountsReceiptDialog"_s), nullptr);
}

// The counterpart of the test above: the same sch2 payment is found once the screen has no school
// id to narrow the read by.
TEST_F(SchoolAccountsSearchTest, WithoutASchoolIdEveryReadablePaymentCounts)
{
    seedStudent(u"far1"_s, u"sch2"_s, {{"fullName", "سارة"}});
    seedPayment(u"pFar"_s, u"far1"_s, u"sch2"_s, {{"receiptNumber", "777"}});
    // The id is blank but the school name is set, which shows that the name does not narrow the
    // payments.
    auto *page = openAccounts(u""_s, u"مدرسة الفرات"_s);
    startSearch(page, folder({u"far1"_s}));
    search(u"777"_s);
    EXPECT_TRUE(receiptDialogText().contains(u"الطالب: سارة"_s));
    press(u"accountsReceiptDialog"_s, u"accountsReceiptCancel"_s);
    EXPECT_TRUE(waitFinished());
}

struct LostStudentCase
{
    const char *label;
    // Either an id that no student in the folder has, or only blanks.
    QString studentId; // of the payment
};

class AccountsReceiptWithoutStudentTest : public SchoolAccountsSearchTest,
                                          public ::testing::WithParamInterface<LostStudentCase>
{
};

// A blank studentId must not match the first student that has no studentId field of its own.
TEST_P(AccountsReceiptWithoutStudentTest, IsReportedAndNothingOpens)
{
    // The receipt number itself is valid and matches, so the search gets past the lookup and stops
    // at the missing student.
    seedPayment(u"pGhost"_s, GetParam().studentId, u"sch1"_s, {{"receiptNumber", "31337"}});
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    search(u"31337"_s);
    // The message differs from the no-match one: once a receipt is found, the search does not fall
    // back to names.
    EXPECT_EQ(barText(), u"تم العثور على الوصل لكن تعذر العثور على الطالب"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountsReceiptDialog"_s), nullptr);
    EXPECT_TRUE(printed.isEmpty());
}

// "ghost" is a real id with no student behind it. The blank id is the riskier case, because a
// missing studentId field also reads as empty and would compare equal to it.
INSTANTIATE_TEST_SUITE_P(Payments, AccountsReceiptWithoutStudentTest,
                         ::testing::Values(LostStudentCase{"studentNotInTheFolder", u"ghost"_s},
                                           LostStudentCase{"blankStudentId", u"  "_s}),
                         [](const auto &info) { return std::string(info.param.label); });

// The receipt must be printed for the payment that was searched for, not for the student's latest
// one.
TEST_F(SchoolAccountsSearchTest, A5PrintsTheFoundPaymentThoughNewerOnesExist)
{
    // The older payment is the one looked up. Number, amount and date all differ from the newer
    // one, so the printed text tells which was used.
    seedPayment(u"pOld"_s, u"st1"_s, u"sch1"_s,
                {{"receiptNumber", "00011"}, {"amount", 125000}, {"paymentDate", "2024-03-01T09:00:00.000Z"}});
    seedPayment(u"pNew"_s, u"st1"_s, u"sch1"_s,
                {{"receiptNumber", "00012"}, {"amount", 300000}, {"paymentDate", "2024-09-01T09:00:00.000Z"}});
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    search(u"00011"_s);
    press(u"accountsReceiptDialog"_s, u"accountsReceiptA5"_s);
    EXPECT_TRUE(waitFinished());
    // This has to be an ASSERT, because first() on an empty list is undefined.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first().second, u"وصل تسديد A5 - أحمد علي.pdf"_s);
    const AccountsPdfText text = printedText();
    EXPECT_TRUE(text.has(u"00011"_s)) << text.dump().toStdString();
    EXPECT_TRUE(text.has(u"125,000"_s)) << text.dump().toStdString();
    // The newer payment's number must not appear on the sheet at all.
    EXPECT_FALSE(text.has(u"00012"_s)) << text.dump().toStdString();
}

// The snapshot in the folder is used to find the student, but the figures on the receipt come from
// a new read of the record.
TEST_F(SchoolAccountsSearchTest, A4PrintsFromTheFreshStudentRecord)
{
    seedPayment(u"p20"_s, u"st1"_s, u"sch1"_s, {{"receiptNumber", "00020"}});
    // The folder is taken before the record is seeded again. Taken afterwards it would already
    // hold the new fee, and the test would pass without any fresh read.
    const QList<QueryDocumentSnapshot> students = sch1Folder();
    // The fee changed after the folder was delivered: the receipt shows the stored figures.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "أحمد علي"}, {"gradeName", "الأول"}, {"tuitionFee", 1234000}});
    auto *page = openAccounts();
    startSearch(page, students);
    search(u"00020"_s);
    press(u"accountsReceiptDialog"_s, u"accountsReceiptA4"_s);
    EXPECT_TRUE(waitFinished());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first().second, u"وصل تسديد A4 - أحمد علي.pdf"_s);
    const AccountsPdfText text = printedText();
    // The folder's copy still says 900,000, so 1,234,000 can only come from the stored record.
    EXPECT_TRUE(text.has(u"1,234,000"_s)) << text.dump().toStdString();
}

// The two school ids are kept apart because the student handed over and the student in the store
// can disagree by the time the receipt is printed.
struct ReceiptRefusalCase
{
    const char *label;
    QString foundSchoolId;  // of the student as the folder delivered it
    QString storedSchoolId; // of the stored student when printing (none stored when blank)
    QString message;
};

class AccountsReceiptRefusalTest : public SchoolAccountsSearchTest,
                                   public ::testing::WithParamInterface<ReceiptRefusalCase>
{
};

// The query dialog is skipped and the receipt step is called directly, with a student snapshot
// built by hand. That allows a snapshot whose school differs from the stored record's.
TEST_P(AccountsReceiptRefusalTest, ShowsTheReceiptServicesRefusal)
{
    seedPayment(u"p30"_s, u"st9"_s, u"sch1"_s, {{"receiptNumber", "00030"}});
    QVariantMap data{{u"fullName"_s, u"طالب منقول"_s}, {u"schoolId"_s, GetParam().foundSchoolId}};
    // With a blank id st9 gets no stored record at all, and only the hand-made snapshot knows the
    // student.
    if (!GetParam().storedSchoolId.isEmpty())
        seedStudent(u"st9"_s, GetParam().storedSchoolId, {{"fullName", "طالب منقول"}});
    // The reference points at students/st9 while the data comes from the test, so the snapshot is
    // independent of what was seeded.
    const QueryDocumentSnapshot student(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(u"st9"_s), data);
    // The payment is fetched with the search's own two steps: read the school's payments, then
    // find the number among them.
    const auto payments = wait(SchoolAccountsSearch::readPayments(u"sch1"_s));
    const auto payment = SchoolAccountsSearch::findReceipt(payments, u"00030"_s);
    // The optional is dereferenced further down, so the test must stop here if nothing was found.
    ASSERT_TRUE(payment.has_value());

    auto *page = openAccounts();
    start(page->_openReceiptFromSearch(*payment, student), page);
    press(u"accountsReceiptDialog"_s, u"accountsReceiptA4"_s);
    EXPECT_EQ(barText(), GetParam().message);
    EXPECT_TRUE(waitFinished());
    EXPECT_TRUE(printed.isEmpty());
}

// In the second case the payment belongs to sch1 while the stored student is now in sch2. The
// current school decides, and it has no payment for the student.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AccountsReceiptRefusalTest,
    ::testing::Values(ReceiptRefusalCase{"studentWithoutSchool", u""_s, u""_s, u"الطالب غير مربوط بمدرسة لطباعة الوصل"_s},
                      // Moved to the other school since: no payment of it there.
                      ReceiptRefusalCase{"studentMovedAway", u"sch1"_s, u"sch2"_s, u"لا توجد دفعة مسجلة لطباعة وصل تسديد"_s}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SchoolAccountsSearchTest, AFailedPaymentReadIsReported)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    // The failures are armed only after the page is open and the folder is read, so that they hit
    // the payment read the query sets off.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500);
    search(u"00017"_s);
    // Only the fixed opening is compared, as the error's own text follows it.
    EXPECT_TRUE(barText().startsWith(u"تعذر تنفيذ البحث: "_s)) << barText().toStdString();
    EXPECT_TRUE(waitFinished());
}

// --- names ------------------------------------------------------------------------------------

TEST_F(SchoolAccountsSearchTest, OneNameMatchOpensTheStudentsCardAtOnce)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    // The query ends in a plain haa where the stored name has a taa marbuta. Only st3 matches, so
    // no list is offered.
    search(u"فاطمه"_s);
    // The wait covers the page transition as well, so the new page is inspected at rest.
    ASSERT_TRUE(waitUntil([&] { return window->top() != page && !window->isAnimating(); }));
    QWidget *studentPage = window->top();
    EXPECT_EQ(studentPage->objectName(), u"accountsSearchStudentPage"_s);
    EXPECT_EQ(studentPage->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(shownText(studentPage, u"accountsSearchStudentTitle"_s), u"فاطمة حسن"_s);
    auto *card = find<StudentAccountCard>(studentPage, u"studentAccountCard_st3"_s);
    ASSERT_NE(card, nullptr);
    // On this page the card can be edited and carries the investor's key; the next test opens a
    // read-only one.
    EXPECT_EQ(card->investorKey(), investorUid);
    EXPECT_FALSE(card->readOnly());
    EXPECT_EQ(card->accent(), SchoolAccountsPage::kAmber);
    EXPECT_NE(studentPage->findChild<QScrollArea *>(), nullptr);
    EXPECT_EQ(NorvoDialogs::findOpen(u"accountsSearchResultsDialog"_s), nullptr);
    // The search returns once the user leaves the page.
    EXPECT_FALSE(*finished);
    // Leaving the student's page is what lets the pending search return.
    window->pop();
    EXPECT_TRUE(waitFinished());
}

TEST_F(SchoolAccountsSearchTest, SeveralMatchesAreOfferedAndTheChosenOneOpens)
{
    // The page is built by hand with a colour of its own, and as read-only. The card opened from
    // the results has to take over both.
    auto *page = show(new SchoolAccountsPage(u"مدرسة النور الأهلية"_s, u"sch1"_s, QColor(0x12, 0x34, 0x56), true, {}));
    startSearch(page, sch1Folder());
    search(u"احمد"_s);
    QDialog *results = openDialog(u"accountsSearchResultsDialog"_s);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(shownText(results, u"dialogTitle"_s), u"نتائج البحث (2)"_s);
    // Both spellings match, in the folder's order, each with its grade.
    const auto rows = results->findChildren<QAbstractButton *>(QRegularExpression(u"^accountsSearchResult_"_s));
    // The pattern ends in an underscore, which leaves out the close button and the labels inside
    // the rows, so only the rows are counted.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->objectName(), u"accountsSearchResult_st1"_s);
    EXPECT_EQ(rows.at(1)->objectName(), u"accountsSearchResult_st2"_s);
    EXPECT_EQ(shownText(rows.at(1), u"accountsSearchResultName"_s), u"محمد احمد"_s);
    // st2 has no gradeName, so the grade shown here comes from its "grade" field.
    EXPECT_EQ(shownText(rows.at(1), u"accountsSearchResultGrade"_s), u"الثاني"_s);
    // The second row is clicked, so a search that just opened the first match would fail.
    rows.at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return window->top() != page && !window->isAnimating(); }));
    auto *card = find<StudentAccountCard>(window->top(), u"studentAccountCard_st2"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->readOnly());
    EXPECT_EQ(card->accent(), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(card->investorKey().isEmpty());
    window->pop();
    EXPECT_TRUE(waitFinished());
}

// Closing the list is a normal way out: the search ends and the accounts page stays on top.
TEST_F(SchoolAccountsSearchTest, ClosingTheResultsOpensNothing)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    search(u"احمد"_s);
    press(u"accountsSearchResultsDialog"_s, u"accountsSearchResultsClose"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_EQ(window->top(), page);
}

TEST_F(SchoolAccountsSearchTest, NoMatchIsReported)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    search(u"خالد"_s);
    EXPECT_EQ(barText(), u"لا يوجد طالب أو رقم وصل مطابق للبحث"_s);
    EXPECT_TRUE(waitFinished());
    EXPECT_EQ(window->top(), page);
}

// --- the query dialog ---------------------------------------------------------------------------

TEST_F(SchoolAccountsSearchTest, AnEmptyQueryKeepsTheDialogOpenAndCancelEndsTheSearch)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    // A query of nothing but blanks counts as empty.
    search(u"   "_s);
    // The event loop gets a turn first, so a dialog that was about to close would be gone by the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_NE(NorvoDialogs::findOpen(u"accountsSearchDialog"_s), nullptr);
    EXPECT_FALSE(*finished);
    press(u"accountsSearchDialog"_s, u"accountsSearchCancel"_s);
    EXPECT_TRUE(waitFinished());
    // Cancelling is not an error and leaves no message behind.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(SchoolAccountsSearchTest, TheSearchActionOfTheKeyboardSearches)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    QDialog *dialog = openDialog(u"accountsSearchDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *field = find<QLineEdit>(dialog, u"accountsSearchField"_s);
    ASSERT_NE(field, nullptr);
    field->setText(u"خالد"_s);
    // The signal is emitted directly, which needs neither keyboard focus nor a real key event.
    Q_EMIT field->returnPressed();
    EXPECT_EQ(barText(), u"لا يوجد طالب أو رقم وصل مطابق للبحث"_s);
    EXPECT_TRUE(waitFinished());
}

// Here the page is destroyed while the query dialog is still waiting for an answer. The dialog has
// to go with it, and no message may appear.
TEST_F(SchoolAccountsSearchTest, LeavingTheScreenDuringTheQueryEndsTheSearchSilently)
{
    auto *page = openAccounts();
    startSearch(page, sch1Folder());
    ASSERT_NE(openDialog(u"accountsSearchDialog"_s), nullptr);
    // QPointer turns null when the page is deleted, which makes the deletion something the test
    // can wait for.
    const QPointer<SchoolAccountsPage> guard(page);
    window->pop();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(dialogGone(u"accountsSearchDialog"_s));
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

// --- the headless rules -------------------------------------------------------------------------

struct ReceiptNumberCase
{
    const char *label;
    QString id;
    // An invalid QVariant means the field is missing; a blank string means it is there but empty.
    QVariant receiptNumber;
    QString expected;
};

// No screen is opened for these cases, so plain TestWithParam is enough.
class AccountsReceiptNumberTest : public ::testing::TestWithParam<ReceiptNumberCase>
{
};

TEST_P(AccountsReceiptNumberTest, ReadsThePaymentsNumber)
{
    QVariantMap data;
    // The field is left out for an invalid value, so a missing number and a blank one are tested
    // separately.
    if (GetParam().receiptNumber.isValid())
        data.insert(u"receiptNumber"_s, GetParam().receiptNumber);
    const QueryDocumentSnapshot payment(
        NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s).doc(GetParam().id), data);
    EXPECT_EQ(SchoolAccountsSearch::_paymentReceiptNumber(payment), GetParam().expected);
}

// The id of 20 characters is cut to its last ten, 0123456789. An id of exactly ten stays whole,
// and "short-id" with eight is used as it is. Results are upper-cased, and a number stored as an
// integer, such as 42, is read as text.
INSTANTIATE_TEST_SUITE_P(
    Payments, AccountsReceiptNumberTest,
    ::testing::Values(ReceiptNumberCase{"trimmedAndUpperCased", u"p1"_s, u" ab-7 "_s, u"AB-7"_s},
                      ReceiptNumberCase{"numberStored", u"p1"_s, 42, u"42"_s},
                      ReceiptNumberCase{"blankFallsBackToTheId", u"short-id"_s, u"  "_s, u"SHORT-ID"_s},
                      ReceiptNumberCase{"longIdCutToItsLastTen", u"abcdefghij0123456789"_s, {}, u"0123456789"_s},
                      ReceiptNumberCase{"tenCharacterIdKept", u"abcdefghij"_s, {}, u"ABCDEFGHIJ"_s}),
    [](const auto &info) { return std::string(info.param.label); });

// This levels typed text more strictly than trimming does: inner spaces, tabs and line breaks go
// too, so " a b\tc\n12 " becomes ABC12. Blank input gives an empty key.
TEST(AccountsReceiptKeyTest, DropsEveryWhiteSpaceAndUpperCases)
{
    EXPECT_EQ(SchoolAccountsSearch::_receiptKey(u" a b\tc\n12 "_s), u"ABC12"_s);
    EXPECT_EQ(SchoolAccountsSearch::_receiptKey(u"   "_s), u""_s);
}

} // namespace
