/*
 * Runs the quick actions of ManagerAllStudentsPage directly: hiding a student, editing address and
 * guardian phone, calling and chatting. SetUp() shows the register, and each test then seeds its
 * records and passes the action a snapshot or a phone number. Actions with a dialog run as a
 * started task: the test finds the dialog, answers it, waits for the flag and only then reads the
 * bar and the store. The call and chat actions have no dialog and are simply awaited, with the
 * opened links as their result.
 */
#include "student_records/manager_all_students_page.h"
#include "student_records_fixture.h"
#include "task_wait.h"
#include "ui/norvo_dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The quick actions of the register's student cards at the stand-in, run on a shown register while
// the test answers their dialogs.
class QuickEditsTest : public StudentRecordsTest
{
protected:
    // The base fixture is set up first, since showing the page builds on it. The register is up
    // before any student is seeded, so the tests fetch their snapshots themselves instead of
    // taking them from a card.
    void SetUp() override
    {
        StudentRecordsTest::SetUp();
        page = show(new ManagerAllStudentsPage({u"sch1"_s, u"sch2"_s}));
    }

    // Returns while the action is still waiting at its dialog; the test answers the dialog next
    // and then polls the flag through finishes().
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        return running.start(std::move(task));
    }
    bool finishes(const std::shared_ptr<bool> &done) { return waitUntil([&] { return *done; }); }

    // Polls until the dialog is open and returns null if it never is, so callers assert on the
    // result before they click.
    static QDialog *dialog(const QString &name)
    {
        QDialog *found = nullptr;
        waitUntil([&] { return (found = NorvoDialogs::findOpen(name)) != nullptr; });
        return found;
    }

    static void click(QDialog *dialog, const QString &button) { find<QPushButton>(dialog, button)->click(); }

    // Reads the bar as it is now, without waiting, so it belongs after finishes().
    QString bar() { return NorvoSnackBar::currentText(window.get()); }

    // Every login points to its student by studentId. The role can be changed to seed an account
    // that the manager is not allowed to close.
    static void seedLogin(const QString &id, const QString &studentId, const QString &role = u"student"_s)
    {
        seedDocument(u"users"_s, id,
                     {{"uid", id}, {"role", role}, {"studentId", studentId}, {"schoolId", "sch1"}, {"username", id},
                      {"isActive", true}, {"sectionId", "sec1"}});
    }

    // A placed student with a tuition account.
    static void seedPlaced(const QString &id, QJsonObject fields = {})
    {
        // These values overwrite the same keys in fields, which is meant for extras such as a name
        // or a phone. The amounts agree with each other: 300000 paid and 600000 remaining make the
        // fee of 900000.
        fields.insert(u"gradeId"_s, u"g1"_s);
        fields.insert(u"gradeName"_s, u"الأول"_s);
        fields.insert(u"sectionId"_s, u"sec1"_s);
        fields.insert(u"sectionName"_s, u"أ"_s);
        fields.insert(u"isActive"_s, true);
        fields.insert(u"tuitionFee"_s, 900000);
        fields.insert(u"tuitionPaid"_s, 300000);
        fields.insert(u"tuitionRemaining"_s, 600000);
        seedStudent(id, u"sch1"_s, fields);
    }

    ManagerAllStudentsPage *page = nullptr;
    TaskWait::Runner running;
};

// ---- Hiding a student -----------------------------------------------------------------------

TEST_F(QuickEditsTest, DeleteHidesTheStudentKeepsItsTuitionAndClosesEveryAccount)
{
    // Two logins for one student, as hiding has to close every account and not just the first one
    // found.
    seedPlaced(u"st1"_s, {{"fullName", "علي كريم"}});
    seedLogin(u"login1"_s, u"st1"_s);
    seedLogin(u"login2"_s, u"st1"_s);
    const auto done = start(page->_deleteStudent(studentDocument(u"st1"_s)));
    QDialog *ask = dialog(u"studentDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(shownText(ask, u"dialogTitle"_s), u"حذف الطالب"_s);
    EXPECT_EQ(shownText(ask, u"dialogText"_s),
              u"هل تريد حذف \"علي كريم\"؟\n\nسيتم إخفاء الطالب من الإدارة وتعطيل حساب الدخول مع بقاء سجله المالي محفوظاً."_s);
    click(ask, u"studentDeleteConfirm"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(bar(), u"تم إخفاء الطالب من الإدارة مع الاحتفاظ بسجله المالي وتعطيل حسابه"_s);

    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    EXPECT_EQ(student.value(u"isDeleted"_s), QVariant(true));
    EXPECT_EQ(student.value(u"isActive"_s), QVariant(false));
    EXPECT_EQ(student.value(u"deletedByRole"_s), u"manager"_s);
    EXPECT_FALSE(student.value(u"deletedAt"_s).toString().isEmpty());
    // The placement is moved, not lost: "g1" is now in deletedPreviousGradeId while gradeId is
    // empty, and the section goes the same way.
    EXPECT_EQ(student.value(u"deletedPreviousGradeId"_s), u"g1"_s);
    EXPECT_EQ(student.value(u"deletedPreviousGradeName"_s), u"الأول"_s);
    EXPECT_EQ(student.value(u"deletedPreviousSectionId"_s), u"sec1"_s);
    EXPECT_EQ(student.value(u"deletedPreviousSectionName"_s), u"أ"_s);
    for (const QString cleared : {u"gradeId"_s, u"gradeName"_s, u"sectionId"_s, u"sectionName"_s})
        EXPECT_EQ(student.value(cleared), QString()) << cleared.toStdString();
    // The financial record has to come through unchanged, which the dialog promises the manager.
    EXPECT_EQ(student.value(u"tuitionFee"_s).toInt(), 900000);
    EXPECT_EQ(student.value(u"tuitionPaid"_s).toInt(), 300000);
    EXPECT_EQ(student.value(u"tuitionRemaining"_s).toInt(), 600000);
    EXPECT_EQ(student.value(u"fullName"_s), u"علي كريم"_s);
    // The accounts are closed by two marks, isActive and studentSoftDeleted. Unlike the student
    // they keep their sectionId.
    for (const QString login : {u"login1"_s, u"login2"_s}) {
        const QVariantMap account = stored(u"users"_s, login);
        EXPECT_EQ(account.value(u"isActive"_s), QVariant(false)) << login.toStdString();
        EXPECT_EQ(account.value(u"studentSoftDeleted"_s), QVariant(true));
        EXPECT_EQ(account.value(u"sectionId"_s), u"sec1"_s);
    }
}

TEST_F(QuickEditsTest, DeleteCancelledWritesNothing)
{
    seedPlaced(u"st1"_s);
    seedLogin(u"login1"_s, u"st1"_s);
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    const auto done = start(page->_deleteStudent(studentDocument(u"st1"_s)));
    QDialog *ask = dialog(u"studentDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    // No name is passed to the seed here, so the question shows the default one that contains the
    // id.
    EXPECT_TRUE(shownText(ask, u"dialogText"_s).startsWith(u"هل تريد حذف \"طالب st1\"؟"_s));
    click(ask, u"studentDeleteCancel"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
    EXPECT_EQ(stored(u"users"_s, u"login1"_s).value(u"isActive"_s), QVariant(true));
    // Cancelling is silent: no message, neither of success nor of failure.
    EXPECT_TRUE(bar().isEmpty());
}

struct QuickDeleteFailureCase
{
    const char *label;
    bool recordGone;     // the record was removed meanwhile
    bool refusedAccount; // one account is not the manager's to close
    QString message;     // the bar after "حدث خطأ أثناء الحذف: " (empty: any error text)
};

class QuickDeleteFailure : public QuickEditsTest, public ::testing::WithParamInterface<QuickDeleteFailureCase>
{
};

// Hiding is all or nothing: when the record is gone or one account is refused, neither the student
// nor the other login may be changed.
TEST_P(QuickDeleteFailure, SaysWhyAndLeavesTheStudentAndItsAccountsAsTheyWere)
{
    const QuickDeleteFailureCase &c = GetParam();
    seedPlaced(u"st1"_s);
    seedLogin(u"login1"_s, u"st1"_s);
    // This second login has the role parent and is the one refused. login1 could be closed on its
    // own, so finding it still active shows that nothing was written in part.
    if (c.refusedAccount)
        seedLogin(u"login2"_s, u"st1"_s, u"parent"_s);
    // Taken before the removal, so the page works on a student it still has in hand while the
    // store no longer does.
    const QueryDocumentSnapshot shown = studentDocument(u"st1"_s);
    if (c.recordGone)
        wait(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(u"st1"_s).remove());
    // Read after the removal. When the record is gone, the comparison at the end shows that the
    // failed action did not create it again.
    const QVariantMap before = stored(u"students"_s, u"st1"_s);

    const auto done = start(page->_deleteStudent(shown));
    QDialog *ask = dialog(u"studentDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    click(ask, u"studentDeleteConfirm"_s);
    ASSERT_TRUE(finishes(done));
    const QString prefix = u"حدث خطأ أثناء الحذف: "_s;
    // Only the missing record has a fixed message. For the refused account it is enough that some
    // text follows the prefix.
    if (c.message.isEmpty())
        EXPECT_TRUE(bar().startsWith(prefix) && bar().size() > prefix.size()) << bar().toStdString();
    else
        EXPECT_EQ(bar(), prefix + c.message);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
    const QVariantMap account = stored(u"users"_s, u"login1"_s);
    EXPECT_EQ(account.value(u"isActive"_s), QVariant(true));
    EXPECT_FALSE(account.contains(u"studentSoftDeleted"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, QuickDeleteFailure,
    ::testing::Values(QuickDeleteFailureCase{"recordGone", true, false, u"سجل الطالب غير موجود"_s},
                      QuickDeleteFailureCase{"accountRefused", false, true, QString()}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Address and guardian phone ---------------------------------------------------------------

struct QuickTextEditCase
{
    const char *label;
    bool phone;        // else the address
    QString typed;
    bool saved;        // else refused and nothing written
    QString stored;    // the stored field after the save
    QString message;
};

class QuickTextEdit : public QuickEditsTest, public ::testing::WithParamInterface<QuickTextEditCase>
{
};

// Covers saving and refusing for both dialogs. A refused phone number ends the task just as a save
// does, so one wait serves both outcomes.
TEST_P(QuickTextEdit, StoresTheTrimmedTextOrRefusesIt)
{
    const QuickTextEditCase &c = GetParam();
    // Seeded under the older field names, parentPhone and studentAddress. The dialogs have to
    // start from these values, while a save goes to guardianPhone or address.
    seedPlaced(u"st1"_s, {{"parentPhone", "07809998888"}, {"studentAddress", "الزبير"}});
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    const auto done = start(c.phone ? page->_editGuardianPhone(studentDocument(u"st1"_s))
                                    : page->_editStudentAddress(studentDocument(u"st1"_s)));
    QDialog *ask = dialog(c.phone ? u"guardianPhoneDialog"_s : u"studentAddressDialog"_s);
    ASSERT_NE(ask, nullptr);
    if (c.phone) {
        auto *field = find<QLineEdit>(ask, u"guardianPhoneField"_s);
        EXPECT_EQ(field->text(), u"07809998888"_s); // the shown phone, from another field
        field->setText(c.typed);
        click(ask, u"guardianPhoneSave"_s);
    } else {
        auto *field = find<QPlainTextEdit>(ask, u"studentAddressField"_s);
        EXPECT_EQ(field->toPlainText(), u"الزبير"_s);
        field->setPlainText(c.typed);
        click(ask, u"studentAddressSave"_s);
    }
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(bar(), c.message);

    const QVariantMap after = stored(u"students"_s, u"st1"_s);
    if (!c.saved) {
        // A refused text must leave the whole record alone, updatedAt included.
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(after.value(c.phone ? u"guardianPhone"_s : u"address"_s), c.stored);
    EXPECT_NE(after.value(u"updatedAt"_s), before.value(u"updatedAt"_s));
    // Only the one field is written: the older fields stay (and still show on the card).
    EXPECT_EQ(after.value(u"parentPhone"_s), u"07809998888"_s);
    EXPECT_EQ(after.value(u"studentAddress"_s), u"الزبير"_s);
}

// The number of Latin digits decides for a phone: 077-012-3456 has ten and is stored with its
// dashes, 077012345 has nine and is refused. Eleven Eastern digits are refused too. An empty or
// blank text is no error but clears the field, and a cleared address has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Typed, QuickTextEdit,
    ::testing::Values(
        QuickTextEditCase{"phoneEleven", true, u"07701234567"_s, true, u"07701234567"_s, u"تم حفظ رقم ولي الأمر"_s},
        QuickTextEditCase{"phoneTenWithDashes", true, u"  077-012-3456 "_s, true, u"077-012-3456"_s,
                          u"تم حفظ رقم ولي الأمر"_s},
        QuickTextEditCase{"phoneNine", true, u"077012345"_s, false, {}, u"اكتب رقم هاتف صحيحاً"_s},
        QuickTextEditCase{"phoneEasternDigits", true, u"٠٧٧٠١٢٣٤٥٦٧"_s, false, {}, u"اكتب رقم هاتف صحيحاً"_s},
        QuickTextEditCase{"phoneEmpty", true, QString(), true, QString(), u"تم حفظ رقم ولي الأمر"_s},
        QuickTextEditCase{"phoneBlank", true, u"   "_s, true, QString(), u"تم حفظ رقم ولي الأمر"_s},
        QuickTextEditCase{"address", false, u"  البصرة - الجزائر\n"_s, true, u"البصرة - الجزائر"_s,
                          u"تم حفظ عنوان الطالب"_s},
        QuickTextEditCase{"addressCleared", false, u" \n "_s, true, QString(), u"تم حذف عنوان الطالب"_s}),
    [](const auto &info) { return std::string(info.param.label); });

struct QuickTextAnswerCase
{
    const char *label;
    bool phone;
    bool failWrite; // else the dialog is cancelled
    // Empty when the dialog is cancelled, because then nothing is said; otherwise the start of the
    // error text.
    QString message;
};

class QuickTextAnswer : public QuickEditsTest, public ::testing::WithParamInterface<QuickTextAnswerCase>
{
};

TEST_P(QuickTextAnswer, CancelOrAFailedWriteLeavesTheRecord)
{
    const QuickTextAnswerCase &c = GetParam();
    // Seeded under the very fields that a save writes, so a text that slipped through would
    // replace them and show in the comparison.
    seedPlaced(u"st1"_s, {{"guardianPhone", "07701234567"}, {"address", "البصرة"}});
    const QVariantMap before = stored(u"students"_s, u"st1"_s);
    const auto done = start(c.phone ? page->_editGuardianPhone(studentDocument(u"st1"_s))
                                    : page->_editStudentAddress(studentDocument(u"st1"_s)));
    // The object names of the dialog and its buttons share this start: "guardianPhone" gives
    // guardianPhoneDialog, guardianPhoneSave and guardianPhoneCancel.
    const QString prefix = c.phone ? u"guardianPhone"_s : u"studentAddress"_s;
    QDialog *ask = dialog(prefix + u"Dialog"_s);
    ASSERT_NE(ask, nullptr);
    // The typed phone is a valid one, so the save gets as far as the write and is not stopped by
    // the check of the number.
    if (c.phone)
        find<QLineEdit>(ask, u"guardianPhoneField"_s)->setText(u"07809998888"_s);
    else
        find<QPlainTextEdit>(ask, u"studentAddressField"_s)->setPlainText(u"الزبير"_s);
    if (c.failWrite) {
        // Armed just before the save, so that the refused POST is the write of this edit.
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
        click(ask, prefix + u"Save"_s);
    } else {
        click(ask, prefix + u"Cancel"_s);
    }
    ASSERT_TRUE(finishes(done));
    if (c.message.isEmpty())
        EXPECT_TRUE(bar().isEmpty()) << bar().toStdString();
    else
        EXPECT_TRUE(bar().startsWith(c.message) && bar().size() > c.message.size()) << bar().toStdString();
    EXPECT_EQ(stored(u"students"_s, u"st1"_s), before);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuickTextAnswer,
    ::testing::Values(QuickTextAnswerCase{"phoneCancelled", true, false, QString()},
                      QuickTextAnswerCase{"addressCancelled", false, false, QString()},
                      QuickTextAnswerCase{"phoneWriteFails", true, true, u"تعذر حفظ رقم ولي الأمر: "_s},
                      QuickTextAnswerCase{"addressWriteFails", false, true, u"تعذر حفظ عنوان الطالب: "_s}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Calling and chatting -------------------------------------------------------------------

struct QuickNumberCase
{
    const char *label;
    QString phone;
    QString number;
};

class QuickChatNumber : public ::testing::TestWithParam<QuickNumberCase>
{
};

TEST_P(QuickChatNumber, IsTheInternationalForm)
{
    EXPECT_EQ(ManagerAllStudentsPage::_whatsAppNumber(GetParam().phone), GetParam().number);
}

// 07701234567 loses its zero and gains 964, while 009647701234567 only loses the leading zeros. A
// landline and another country's number keep their digits as they are. A number that starts with 7
// gets the 964 whatever its length, so "77" becomes 96477. Eastern digits do not count as digits,
// which leaves an empty result.
INSTANTIATE_TEST_SUITE_P(
    Phones, QuickChatNumber,
    ::testing::Values(QuickNumberCase{"leadingZero", u"07701234567"_s, u"9647701234567"_s},
                      QuickNumberCase{"tenDigits", u"7701234567"_s, u"9647701234567"_s},
                      QuickNumberCase{"doubleZeroPrefix", u"009647701234567"_s, u"9647701234567"_s},
                      QuickNumberCase{"plusAndGroups", u"+964 770-123 4567"_s, u"9647701234567"_s},
                      QuickNumberCase{"landline", u"0401234567"_s, u"0401234567"_s},
                      QuickNumberCase{"otherCountry", u"00441234567890"_s, u"00441234567890"_s},
                      QuickNumberCase{"shortSeven", u"77"_s, u"96477"_s},
                      QuickNumberCase{"noDigits", u"لا يوجد"_s, QString()},
                      QuickNumberCase{"easternDigits", u"٠٧٧٠١٢٣٤٥٦٧"_s, QString()}),
    [](const auto &info) { return std::string(info.param.label); });

struct QuickLinkCase
{
    const char *label;
    bool chat;        // else the dialer
    QString phone;
    QString url;      // fully encoded; empty: nothing is opened
};

class QuickLink : public QuickEditsTest, public ::testing::WithParamInterface<QuickLinkCase>
{
};

// A number without digits opens nothing and says nothing; any other opens exactly one link.
TEST_P(QuickLink, OpensTheGuardiansNumber)
{
    const QuickLinkCase &c = GetParam();
    wait(c.chat ? page->_openGuardianWhatsApp(c.phone) : page->_callGuardian(c.phone));
    if (c.url.isEmpty()) {
        EXPECT_TRUE(openedUrls.isEmpty());
    } else {
        ASSERT_EQ(openedUrls.size(), 1);
        // Compared in encoded form because the chat text is a zero-width space, which would be
        // invisible in the expected string; encoded it reads %E2%80%8B.
        EXPECT_EQ(openedUrls.first().toString(QUrl::FullyEncoded), c.url);
    }
    EXPECT_TRUE(bar().isEmpty()) << bar().toStdString();
}

// The dialer link keeps a plus sign and drops blanks, dashes and brackets: "+964 (770) 123 4567"
// becomes tel:+9647701234567. The chat link takes the international form instead, so "0770 123
// 4567" turns into 9647701234567, while the landline 040-123456 only loses its dash.
INSTANTIATE_TEST_SUITE_P(
    Phones, QuickLink,
    ::testing::Values(
        QuickLinkCase{"dialerDropsBlanksAndDashes", false, u" 0770 123-4567 "_s, u"tel:07701234567"_s},
        QuickLinkCase{"dialerKeepsPlusSigns", false, u"+964 (770) 123 4567"_s, u"tel:+9647701234567"_s},
        QuickLinkCase{"dialerWithoutDigits", false, u"—"_s, QString()},
        QuickLinkCase{"chatLeadingZero", true, u"0770 123 4567"_s, u"https://wa.me/9647701234567?text=%E2%80%8B"_s},
        QuickLinkCase{"chatLandline", true, u"040-123456"_s, u"https://wa.me/040123456?text=%E2%80%8B"_s},
        QuickLinkCase{"chatWithoutDigits", true, QString(), QString()}),
    [](const auto &info) { return std::string(info.param.label); });

struct QuickLinkFailureCase
{
    const char *label;
    bool chat;
    bool throws;     // else the launcher answers that it did not open the link
    QString message; // empty: nothing is said
};

class QuickLinkFailure : public QuickEditsTest, public ::testing::WithParamInterface<QuickLinkFailureCase>
{
};

TEST_P(QuickLinkFailure, SaysSoOnlyWhereItShould)
{
    const QuickLinkFailureCase &c = GetParam();
    // Counts the calls, because a dialer that refuses leaves the bar empty: without the count,
    // that case would look the same as a link that was never tried.
    int attempts = 0;
    const bool throws = c.throws;
    // Stands in for the launcher in two ways: it throws, or it returns false for a link that was
    // not opened. The page has to catch the exception and turn it into a message.
    NorvoUi::setOpenUrlHandler([&attempts, throws](const QUrl &) -> bool {
        ++attempts;
        if (throws)
            throw std::runtime_error("no handler");
        return false;
    });
    wait(c.chat ? page->_openGuardianWhatsApp(u"07701234567"_s) : page->_callGuardian(u"07701234567"_s));
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(bar(), c.message);
}

// Only the dialer makes a difference between the two: a refusal stays silent and an exception is
// reported. The chat gives the same message for both.
INSTANTIATE_TEST_SUITE_P(
    Launcher, QuickLinkFailure,
    ::testing::Values(QuickLinkFailureCase{"dialerRefuses", false, false, QString()},
                      QuickLinkFailureCase{"dialerFails", false, true, u"تعذر فتح تطبيق الاتصال"_s},
                      QuickLinkFailureCase{"chatRefused", true, false, u"تعذر فتح واتساب"_s},
                      QuickLinkFailureCase{"chatFails", true, true, u"تعذر فتح واتساب"_s}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
