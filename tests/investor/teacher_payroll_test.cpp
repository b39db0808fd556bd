// The accounts department's teacher payroll against the stand-in, signed in as a real accounts
// department: the filling of payroll teachers from the teacher accounts of its schools, the payment
// editor's refusals, the one salary per teacher and month that the server holds when saves arrive at
// once, the salary pickup notice with its notice record and push, the teacher editor, one teacher's
// payments and the delete confirmation.

#include "investor/delete_confirm_page.h"
#include "investor/salary_payment_editor_page.h"
#include "investor/teacher_editor_page.h"
#include "investor/teacher_payments_page.h"
#include "investor/teacher_salaries_page.h"
#include "investor/teacher_salary_service.h"
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "support/widget_input.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <vector>

namespace {

// --- Rules that need no backend

TEST(TeacherPayrollRules, MatchesTeacherNamesAfterFoldingTheirSpelling)
{
    struct Case { QString a; QString b; bool same; };
    // Containment is tried both ways round, so swapping the two names gives the same answer. Names
    // that fold to nothing are refused even though they are equal, since otherwise any two
    // unreadable names would count as one teacher.
    const Case cases[] = {
        {u"أحمد علي"_s, u"احمد علي"_s, true},                 // hamza on alif
        {u"  فاطمة   الزهراء "_s, u"فاطمه الزهراء"_s, true},   // ta marbuta, white space
        {u"مُحَمَّد"_s, u"محمد"_s, true},                        // diacritics
        {u"مصطفى"_s, u"مصطفي"_s, true},                        // alif maqsura
        {u"علي"_s, u"علي حسن"_s, false},                       // 3 letters: only equal names match
        {u"حسن كريم"_s, u"الأستاذ حسن كريم الجبوري"_s, true},  // a longer name inside the other
        {u"الأستاذ حسن كريم الجبوري"_s, u"حسن كريم"_s, true},
        {u"سعاد"_s, u"سعاد"_s, true},
        {u""_s, u""_s, false},
        {u"..."_s, u"..."_s, false},                             // nothing left after folding
        {u"Ali Hasan"_s, u"ali hasan"_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TeacherSalaryService::_sameTeacherName(c.a, c.b), c.same) << c.a.toStdString() << " / "
                                                                            << c.b.toStdString();
}

// The sync compares accounts and hand-made entries by this key, so an entry titled "د." has to
// give the same key as the bare name. The title is recognised with a dot, with a space alone and
// with extra white space after it.
TEST(TeacherPayrollRules, TheSyncKeyDropsTheTitleDoctor)
{
    const QString bare = TeacherSalaryService::syncNameKey(u"أحمد علي"_s);
    for (const QString &titled : {u"د. أحمد علي"_s, u"د أحمد علي"_s, u"د.  احمد علي"_s})
        EXPECT_EQ(TeacherSalaryService::syncNameKey(titled), bare) << titled.toStdString();
    // A name that only begins with the letter keeps it.
    EXPECT_NE(TeacherSalaryService::syncNameKey(u"داود سالم"_s), TeacherSalaryService::syncNameKey(u"اود سالم"_s));
}

TEST(TeacherPayrollRules, ReadsStoredMonthsAndAmountsLeniently)
{
    struct MonthCase { QVariant value; int month; };
    // Zero stands for a month that could not be read. A stored number is cut to its whole part, so
    // 4.9 gives 4, but a text must be a whole number after trimming: " 12 " gives 12 and "3.5"
    // gives 0.
    const MonthCase months[] = {
        {QVariant(3), 3}, {QVariant(4.9), 4}, {QVariant(u"3"_s), 3}, {QVariant(u" 12 "_s), 12},
        {QVariant(u"3.5"_s), 0}, {QVariant(u"آذار"_s), 0}, {QVariant(), 0},
    };
    for (const MonthCase &c : months)
        EXPECT_EQ(TeacherSalaryService::_readMonth(c.value), c.month) << c.value.toString().toStdString();

    struct AmountCase { QVariant value; double amount; QString money; };
    // The amount keeps its fraction for adding up, while the money text is rounded to whole units
    // and grouped: 2.5 stays 2.5 in a sum but is shown as 3. An unreadable or missing amount
    // counts as 0, so one bad record cannot spoil a total.
    const AmountCase amounts[] = {
        {QVariant(900000), 900000, u"900,000"_s},
        {QVariant(1250000.25), 1250000.25, u"1,250,000"_s},
        {QVariant(u"750,000"_s), 750000, u"750,000"_s},  // shown as the total counts it
        {QVariant(u"2.5"_s), 2.5, u"3"_s},
        {QVariant(u"مبلغ"_s), 0, u"0"_s},
        {QVariant(), 0, u"0"_s},
    };
    for (const AmountCase &c : amounts) {
        EXPECT_EQ(TeacherSalaryService::_amount(c.value), c.amount) << c.value.toString().toStdString();
        EXPECT_EQ(TeacherSalaryService::_money(c.value), c.money) << c.value.toString().toStdString();
    }
}

TEST(TeacherPayrollRules, GroupsPaymentsByTeacherAndSumsThemAll)
{
    // The total is 1,000,000 + 500,000 + 250,000.5 + 100 + 7 = 1,750,107.5. The groups leave out
    // the 100 of p4, so adding up the group totals would give less than totalPaid.
    const QList<NorvoDoc> payments{
        {u"p1"_s, {{u"teacherId"_s, u"tB"_s}, {u"teacherName"_s, u"ياسر"_s}, {u"schoolId"_s, u"s1"_s},
                   {u"amount"_s, u"1,000,000"_s}, {u"month"_s, u"3"_s}}},
        {u"p2"_s, {{u"teacherId"_s, u"tA"_s}, {u"teacherName"_s, u"أمل"_s}, {u"amount"_s, 500000}}},
        {u"p3"_s, {{u"teacherId"_s, u"tB"_s}, {u"teacherName"_s, u"اسم آخر"_s}, {u"amount"_s, 250000.5}}},
        {u"p4"_s, {{u"teacherId"_s, u""_s}, {u"amount"_s, 100}}},   // in the total, in no group
        {u"p5"_s, {{u"teacherId"_s, u"tC"_s}, {u"amount"_s, 7}}},     // no name stored
    };
    const TeacherSalaryTotals totals = TeacherSalaryService::totalsOf(payments);
    EXPECT_DOUBLE_EQ(totals.totalPaid, 1750107.5);
    ASSERT_EQ(totals.groups.size(), 3);
    // By name, code unit by code unit: "أمل" (U+0623) before "ياسر" and "مدرس".
    EXPECT_EQ(totals.groups.at(0).teacherId, u"tA"_s);
    // The group of tC gets the general word for a teacher as its name, and it is sorted by that
    // word like a stored name, which puts it between the other two.
    EXPECT_EQ(totals.groups.at(1).teacherName, u"مدرس"_s);
    const _TeacherSalarySummary &b = totals.groups.at(2);
    EXPECT_EQ(b.teacherName, u"ياسر"_s);          // the first payment's name
    // The school comes from p1 like the name does; p3 stores no school and must not blank it.
    EXPECT_EQ(b.schoolId, u"s1"_s);
    EXPECT_DOUBLE_EQ(b.total, 1250000.5);
    ASSERT_EQ(b.payments.size(), 2);
    EXPECT_EQ(b.payments.at(1).id, u"p3"_s);
}

// --- The screens against the stand-in

class TeacherPayrollTest : public UiTest
{
protected:
    static inline const QString kPassword = u"payroll-pass-1"_s;

    // The account has to be seeded before the sign-in that uses it. The blank widget becomes the
    // bottom page of the navigator, so a page under test can close itself and leave something
    // behind; the teacher editor test relies on this when it waits for a depth of 1.
    void SetUp() override
    {
        UiTest::SetUp();
        // The key is reached through a static accessor and so outlives a single test. Clearing it
        // before the new navigator is made keeps a pointer from an earlier window out of this one.
        NorvoAppNavigator::key() = nullptr;
        key = seedAccount(u"payroll.inv"_s, kPassword,
                          {{"role", "investor"}, {"fullName", "قسم الحسابات"}, {"isActive", true},
                           {"schoolIds", QJsonArray{"s1", "s2"}}});
        signInAs(u"payroll.inv"_s, kPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1100);
        window->push(new QWidget);
        window->show();
    }

    // The window and its pages go first, while the things set up by the base fixture are still
    // there for their destructors.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // The ids are the same two that the seeded department account holds. Tests that want a payroll
    // without any synchronised school pass an empty list instead.
    static QList<QMap<QString, QString>> twoSchools()
    {
        return {{{u"id"_s, u"s1"_s}, {u"name"_s, u"مدرسة النور"_s}}, {{u"id"_s, u"s2"_s}, {u"name"_s, u"مدرسة الفجر"_s}}};
    }

    // A teacher account (a users record only: the payroll never signs it in).
    static void seedTeacher(const QString &id, QJsonObject fields)
    {
        // A role given by the caller wins, which is how the tests seed a monitor under a teacher's
        // name. The uid is set in any case, so it equals the document id.
        if (!fields.contains(u"role"_s))
            fields.insert(u"role"_s, u"teacher"_s);
        fields.insert(u"uid"_s, id);
        StandIn::seedDocument(u"users"_s, id, fields);
    }

    void seedEntry(const QString &id, QJsonObject fields)
    {
        // Entries belong to the signed-in department unless the test names another one. Entries
        // with a foreign key are there to show that they are neither changed nor usable.
        if (!fields.contains(u"investorKey"_s))
            fields.insert(u"investorKey"_s, key);
        StandIn::seedDocument(TeacherSalaryService::kTeachers, id, fields);
    }

    // Month and amount are taken as raw JSON values so that a test can store them as numbers or as
    // texts, such as "4" and "500,000", both of which the payroll has to read.
    void seedPayment(const QString &id, const QString &teacherId, const QJsonValue &month, const QJsonValue &amount,
                     const QString &teacherName = u"سالم"_s)
    {
        StandIn::seedDocument(TeacherSalaryService::kPayments, id,
                              {{"investorKey", key}, {"teacherId", teacherId}, {"teacherName", teacherName},
                               {"schoolId", "s1"}, {"month", month}, {"amount", amount}});
    }

    template <typename T>
    T *show(T *page)
    {
        // Input sent during the slide-in animation could miss its target, so the page is handed
        // back once the navigator is at rest. The check is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The payroll screen once its first synchronisation ended and both lists arrived.
    TeacherSalariesPage *openPayroll(QList<QMap<QString, QString>> schools, int teachers = -1, int payments = -1)
    {
        // A count of -1 means that the list's size is not waited for. The finished synchronisation
        // alone is not enough, because the page's lists may receive the written entries later. The
        // sizes must match exactly, so a surplus entry makes the wait run out just as a missing
        // one does.
        auto *page = show(new TeacherSalariesPage(key, std::move(schools)));
        EXPECT_TRUE(waitUntil([&] {
            return page->syncsDone() > 0 && (teachers < 0 || page->teachers().size() == teachers)
                   && (payments < 0 || page->payments().size() == payments);
        }));
        return page;
    }

    template <typename Page>
    Page *waitForTop()
    {
        // The pointer is set anew on each poll and is null while a page of another type is on top.
        // A wait that runs out is not reported here, so callers check the result for null before
        // they use it.
        Page *top = nullptr;
        waitUntil([&] { return (top = qobject_cast<Page *>(window->top())) && !window->isAnimating(); });
        return top;
    }

    // Every stored document of a collection, read past the client, oldest first, with its id.
    static QList<NorvoDoc> storedIn(const QString &collection)
    {
        // The service key reads past the signed-in account's rights, so entries of other
        // departments are listed as well. Tests can thus prove that nothing was written, rather
        // than that nothing is visible. The oldest-first order lets them pair records by position.
        StandIn::Request r;
        // The collection path is percent-encoded because it is placed inside a query string, where
        // reserved characters would otherwise change the request.
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&order=created_at.asc&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<NorvoDoc> documents;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            documents.append({row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap()});
        return documents;
    }

    static QList<QJsonObject> pushBodies()
    {
        QList<QJsonObject> out;
        for (const QJsonValue &push : StandIn::pushes())
            out << push.toObject().value(u"body"_s).toObject();
        return out;
    }

    QString barText()
    {
        // The bar may appear a little after the action that causes it. If none comes in time the
        // result is an empty text, and the caller's comparison fails with that.
        waitUntil([&] { return !NorvoSnackBar::currentText(window.get()).isEmpty(); });
        return NorvoSnackBar::currentText(window.get());
    }

    // The index of the payroll teacher card showing that name; -1 when none does.
    static int teacherIndex(TeacherSalariesPage *page, const QString &name)
    {
        // Cards are named by their position in the list, so the index found here also serves for
        // the other widgets of the same card, such as its school line. It holds only until the
        // list changes.
        for (int i = 0; i < page->teachers().size(); ++i) {
            if (shownText(page, u"teacherSalariesTeacherName_"_s + QString::number(i)) == name)
                return i;
        }
        return -1;
    }

    static void choose(QComboBox *box, int index)
    {
        // Setting the index from code does not make Qt emit activated, which is kept for a choice
        // made by the user, so the signal is sent by hand. The index counts from zero: in the
        // month box, index 3 is month 4.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // The value seedAccount returned, used as the investorKey of what the department owns. It is
    // set in SetUp, so the seeding helpers can rely on it in every test body.
    QString key;
    std::unique_ptr<NorvoNavigator> window;
};

// --- Filling the payroll from the teacher accounts

TEST_F(TeacherPayrollTest, TheSyncMakesOneEntryPerAllowedSchoolAndLinksAHandEntryTitledDoctor)
{
    // Four entries should come out of these accounts. t1 gives s1 and s2, but not s9, which the
    // department does not have. t2 gives s1 alone because s2 is archived for it, and t5 gives s1.
    // The inactive t3, the deleted t4 and the monitor m1 give none.
    seedTeacher(u"t1"_s, {{"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s1", "s2", "s9"}}, {"isActive", true}});
    seedTeacher(u"t2"_s, {{"fullName", "نادية كامل"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                          {"archivedSchoolIds", QJsonArray{"s2"}}});
    seedTeacher(u"t3"_s, {{"fullName", "موقوف"}, {"schoolIds", QJsonArray{"s1"}}, {"isActive", false}});
    seedTeacher(u"t4"_s, {{"fullName", "محذوف"}, {"schoolIds", QJsonArray{"s1"}}, {"_deleted", true}});
    seedTeacher(u"t5"_s, {{"fullName", "أحمد علي"}, {"schoolIds", QJsonArray{"s1"}}});
    seedTeacher(u"m1"_s, {{"role", "monitor"}, {"fullName", "مشرف"}, {"schoolIds", QJsonArray{"s1"}}});
    // Made by hand: the doctor at s1 is the account t5; the entry without a school is never touched;
    // another department's entry under the same name stays its own.
    seedEntry(u"hand1"_s, {{"name", "د. احمد علي"}, {"schoolId", "s1"}});
    seedEntry(u"hand2"_s, {{"name", "أحمد علي"}, {"schoolId", ""}});
    seedEntry(u"other1"_s, {{"investorKey", "another-department"}, {"name", "أحمد علي"}, {"schoolId", "s1"}});

    // Five entries are the department's own: two for t1, one for t2, and the two made by hand. The
    // one of the other department is stored too but must not reach this page.
    TeacherSalariesPage *page = openPayroll(twoSchools(), 5);

    struct Expected { QString account; QString school; QString name; };
    // The last item also checks a renaming: the hand entry was stored as "د. احمد علي" and takes
    // over the account's spelling when it is linked.
    QList<Expected> expected{{u"t1"_s, u"s1"_s, u"سالم جبار"_s}, {u"t1"_s, u"s2"_s, u"سالم جبار"_s},
                             {u"t2"_s, u"s1"_s, u"نادية كامل"_s}, {u"t5"_s, u"s1"_s, u"أحمد علي"_s}};
    int synced = 0;
    for (const NorvoDoc &entry : storedIn(TeacherSalaryService::kTeachers)) {
        if (entry.id == u"other1"_s) {
            EXPECT_FALSE(entry.data.contains(u"teacherUid"_s));
            continue;
        }
        if (entry.id == u"hand2"_s) {
            EXPECT_EQ(entry.data.value(u"name"_s).toString(), u"أحمد علي"_s);
            EXPECT_FALSE(entry.data.contains(u"teacherUid"_s));
            continue;
        }
        // Entries are counted apart from the matching, so that the total and the emptied list of
        // expectations together prove that there is neither a missing nor an extra one.
        ++synced;
        EXPECT_EQ(entry.data.value(u"investorKey"_s).toString(), key);
        EXPECT_EQ(entry.data.value(u"syncedFromUsers"_s), QVariant(true));
        EXPECT_EQ(entry.data.value(u"userUid"_s), entry.data.value(u"teacherUid"_s));
        EXPECT_TRUE(entry.data.contains(u"updatedAt"_s));
        const Expected found{entry.data.value(u"teacherUid"_s).toString(), entry.data.value(u"schoolId"_s).toString(),
                             entry.data.value(u"name"_s).toString()};
        const auto match = std::find_if(expected.begin(), expected.end(), [&](const Expected &e) {
            return e.account == found.account && e.school == found.school && e.name == found.name;
        });
        ASSERT_NE(match, expected.end()) << found.account.toStdString() << "|" << found.school.toStdString();
        // A matched expectation is used up. Should the sync have made the same account and school
        // twice, the second entry finds nothing left and fails the assertion above.
        expected.erase(match);
        // The hand entry of the doctor is the one linked to t5: nothing new was added for it.
        if (found.account == u"t5"_s)
            EXPECT_EQ(entry.id, u"hand1"_s);
        else
            EXPECT_TRUE(entry.data.contains(u"createdAt"_s));
    }
    EXPECT_EQ(synced, 4);
    EXPECT_TRUE(expected.isEmpty());

    // A second synchronisation finds every entry again and adds nothing.
    const int before = page->syncsDone();
    findShown<QToolButton>(page, u"teacherSalariesRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->syncsDone() > before; }));
    // Six are stored because the other department's entry is counted here, while the page shows
    // five.
    EXPECT_EQ(storedIn(TeacherSalaryService::kTeachers).size(), 6);
    EXPECT_EQ(page->teachers().size(), 5);
    EXPECT_EQ(shownText(page, u"teacherSalariesTeacherSchool_"_s + QString::number(teacherIndex(page, u"نادية كامل"_s))),
              u"مدرسة النور"_s);
}

// The account itself holds s1 and s2, yet the page is given no schools, and it is the page's list
// that the sync goes by. The run still counts as done, otherwise openPayroll would wait in vain.
TEST_F(TeacherPayrollTest, ADepartmentWithoutSchoolsSyncsNothing)
{
    seedTeacher(u"t1"_s, {{"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s1"}}});
    TeacherSalariesPage *page = openPayroll({});
    EXPECT_TRUE(storedIn(TeacherSalaryService::kTeachers).isEmpty());
    EXPECT_NE(findShown(page, u"teacherSalariesTeachersEmpty"_s), nullptr);
    EXPECT_EQ(shownText(page, u"teacherSalariesTeachersEmptyText"_s), u"أضف المدرسين يدوياً حتى تبدأ بتسجيل الرواتب"_s);
    EXPECT_EQ(shownText(page, u"teacherSalariesGroupsEmptyText"_s), u"لا توجد رواتب مدفوعة بعد"_s);
    auto *add = findShown<QPushButton>(page, u"teacherSalariesAddPayment"_s);
    ASSERT_NE(add, nullptr);
    // A payment needs a payroll teacher to belong to, so with an empty list the button stays off.
    EXPECT_FALSE(add->isEnabled());
}

// --- The payment editor

struct AmountCase { const char *name; QString typed; QString refusal; };

// Joining the fixture with the parameter interface gives each amount case a freshly set up window
// and signed-in department.
class TeacherPayrollAmounts : public TeacherPayrollTest, public ::testing::WithParamInterface<AmountCase> {};

// One body serves both outcomes: a case with an empty refusal is one that must be saved.
// Everything before the save is the same for both, so the typed text alone decides.
TEST_P(TeacherPayrollAmounts, ASalaryThatIsNotAPositiveNumberIsRefusedAndNothingWritten)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    TeacherSalariesPage *page = openPayroll(twoSchools(), 1, 0);
    findShown<QPushButton>(page, u"teacherSalariesAddPayment"_s)->click();
    auto *editor = waitForTop<_SalaryPaymentEditorPage>();
    ASSERT_NE(editor, nullptr);
    // Nothing has been chosen yet; a new payment starts on the first payroll teacher.
    EXPECT_EQ(editor->selectedTeacherId(), u"e1"_s);
    choose(find<QComboBox>(editor, u"paymentEditorMonth"_s), 3);
    find<QLineEdit>(editor, u"paymentEditorAmount"_s)->setText(GetParam().typed);
    find<QPushButton>(editor, u"paymentEditorSave"_s)->click();

    // The message is read straight after the click, without a wait, so the refusal has to come
    // from the editor's own check and before a save is started.
    if (!GetParam().refusal.isEmpty()) {
        EXPECT_EQ(editor->errorText(), GetParam().refusal);
        EXPECT_EQ(window->top(), editor);
        EXPECT_FALSE(editor->isSaving());
        EXPECT_TRUE(storedIn(TeacherSalaryService::kPayments).isEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    const QList<NorvoDoc> stored = storedIn(TeacherSalaryService::kPayments);
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap payment = stored.first().data;
    EXPECT_EQ(payment.value(u"investorKey"_s).toString(), key);
    EXPECT_EQ(payment.value(u"teacherId"_s).toString(), u"e1"_s);
    EXPECT_EQ(payment.value(u"teacherName"_s).toString(), u"سالم"_s);
    EXPECT_EQ(payment.value(u"schoolId"_s).toString(), u"s1"_s);
    // Index 3 was chosen in the month box, and the stored month counts from 1.
    EXPECT_EQ(payment.value(u"month"_s).toInt(), 4);
    EXPECT_DOUBLE_EQ(payment.value(u"amount"_s).toDouble(), 900000.0);
    // The record is already stored at this point, but the page learns of it separately, so its
    // list needs a wait of its own before the totals are read.
    ASSERT_TRUE(waitUntil([&] { return page->payments().size() == 1; }));
    EXPECT_EQ(shownText(page, u"salaryTotalCardAmount"_s), u"900,000 د.ع"_s);
    EXPECT_EQ(shownText(page, u"teacherSalariesGroupLine_0"_s), u"1 دفعة • المجموع 900,000 د.ع"_s);
}

// Commas are taken as grouping, so "900,000" is saved as 900000. Points are not: "900.000.5" has
// two of them and is no number. Zero is refused along with negative amounts.
INSTANTIATE_TEST_SUITE_P(Typed, TeacherPayrollAmounts, ::testing::Values(
    AmountCase{"Zero", u"0"_s, u"اكتب مبلغاً صحيحاً"_s},
    AmountCase{"Negative", u"-5000"_s, u"اكتب مبلغاً صحيحاً"_s},
    AmountCase{"Letters", u"تسعمئة"_s, u"اكتب مبلغاً صحيحاً"_s},
    AmountCase{"Empty", u""_s, u"اكتب مبلغاً صحيحاً"_s},
    AmountCase{"TwoPoints", u"900.000.5"_s, u"اكتب مبلغاً صحيحاً"_s},
    AmountCase{"ThousandsComma", u"900,000"_s, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// The duplicate check has to read stored months leniently, as the text "4" must block a new
// payment for month 4. It also has to leave out the payment being edited, or no correction could
// ever be saved without changing its month.
TEST_F(TeacherPayrollTest, ASecondPaymentForTheSameTeacherAndMonthIsRefusedButItsOwnEditIsNot)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    seedPayment(u"p1"_s, u"e1"_s, u"4"_s, u"500,000"_s);    // month and amount stored as texts
    TeacherSalariesPage *page = openPayroll(twoSchools(), 1, 1);
    EXPECT_EQ(shownText(page, u"salaryTotalCardAmount"_s), u"500,000 د.ع"_s);

    findShown<QPushButton>(page, u"teacherSalariesAddPayment"_s)->click();
    auto *editor = waitForTop<_SalaryPaymentEditorPage>();
    ASSERT_NE(editor, nullptr);
    choose(find<QComboBox>(editor, u"paymentEditorMonth"_s), 3);
    find<QLineEdit>(editor, u"paymentEditorAmount"_s)->setText(u"600000"_s);
    find<QPushButton>(editor, u"paymentEditorSave"_s)->click();
    // Again there is no wait after the click: the page already knew the payment of that month, so
    // the editor can refuse without asking the server.
    EXPECT_EQ(editor->errorText(), u"يوجد راتب مسجل لهذا المدرس في الشهر 4. عدّل الدفعة الموجودة."_s);
    EXPECT_EQ(storedIn(TeacherSalaryService::kPayments).size(), 1);
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));

    // The same payment opened for editing starts on its month and amount, and saves unchanged.
    page->_openPaymentForm(page->payments().first());
    editor = waitForTop<_SalaryPaymentEditorPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(shownText(editor, u"paymentEditorTitle"_s), u"تعديل الراتب"_s);
    EXPECT_EQ(editor->selectedMonth(), 4);
    // The field starts without the grouping comma although the stored text has one.
    EXPECT_EQ(find<QLineEdit>(editor, u"paymentEditorAmount"_s)->text(), u"500000"_s);
    find<QPushButton>(editor, u"paymentEditorSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    const QList<NorvoDoc> stored = storedIn(TeacherSalaryService::kPayments);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().data.value(u"month"_s).toInt(), 4);
    EXPECT_DOUBLE_EQ(stored.first().data.value(u"amount"_s).toDouble(), 500000.0);
}

// --- One salary per teacher and month, held by the server

TEST_F(TeacherPayrollTest, TwoSavesOfOneTeachersMonthSentAtOnceRecordOneSalary)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    // The input is filled by hand instead of through an editor, because the editor disables its
    // button after the first click and could not send two saves at once.
    TeacherSalaryPaymentInput input;
    input.investorKey = key;
    input.teacherId = u"e1"_s;
    input.month = 4;
    input.typedAmount = u"900000"_s;
    input.teachers = {{u"e1"_s, {{u"name"_s, u"سالم"_s}, {u"schoolId"_s, u"s1"_s}}}};
    // Both saw no salary of the month when they started, as two clicks or two devices would.
    std::vector<QCoro::Task<>> saves;
    // A QCoro task begins to run when it is called, not when it is awaited. Both saves are
    // therefore under way before the loop below waits for the first one.
    saves.push_back(TeacherSalaryService::savePayment(input));
    saves.push_back(TeacherSalaryService::savePayment(input));
    QStringList refusals;
    // Which of the two saves wins is not fixed, so refusals are gathered from both and compared as
    // a list. An error of another type is not caught here and fails the test.
    for (QCoro::Task<> &save : saves) {
        try {
            wait(std::move(save));
        } catch (const NorvoError &e) {
            EXPECT_EQ(e.code(), TeacherSalaryService::kRefused);
            refusals << e.message();
        }
    }
    // Exactly one refusal is expected: an empty list would mean two recorded salaries, and two
    // refusals would mean none.
    EXPECT_EQ(refusals, QStringList{u"يوجد راتب مسجل لهذا المدرس في الشهر 4. عدّل الدفعة الموجودة."_s});
    const QList<NorvoDoc> stored = storedIn(TeacherSalaryService::kPayments);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().data.value(u"teacherId"_s).toString(), u"e1"_s);
    EXPECT_EQ(stored.first().data.value(u"month"_s).toInt(), 4);
    EXPECT_EQ(stored.first().data.value(u"investorKey"_s).toString(), key);
    // The id of a new payment ends with the department's key.
    EXPECT_TRUE(stored.first().id.endsWith(u'_' + key)) << stored.first().id.toStdString();
}

// The editor holds an empty list of payments, so its own check finds no conflict and the save
// really goes to the server. The refusal then arrives later, through the failed save, and must
// leave the editor open and usable.
TEST_F(TeacherPayrollTest, TheEditorShowsTheServersRefusalOfAMonthRecordedSinceItOpenedAndKeepsItsValues)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    const QList<NorvoDoc> teachers{{u"e1"_s, {{u"name"_s, u"سالم"_s}, {u"schoolId"_s, u"s1"_s}}}};
    // The editor opened before another device recorded month 4 (stored as a text).
    auto *editor = show(new _SalaryPaymentEditorPage(key, teachers, {}));
    // Seeding after the editor is shown is what makes its knowledge out of date; the order of
    // these two steps is the point of the test.
    seedPayment(u"p1"_s, u"e1"_s, u"4"_s, 500000);
    choose(find<QComboBox>(editor, u"paymentEditorMonth"_s), 3);
    find<QLineEdit>(editor, u"paymentEditorAmount"_s)->setText(u"600000"_s);
    auto *save = find<QPushButton>(editor, u"paymentEditorSave"_s);
    tap(save);
    // Both states are read directly after the tap, while the request cannot have been answered
    // yet.
    EXPECT_TRUE(editor->isSaving());
    EXPECT_FALSE(save->isEnabled()) << "disabled while the save runs";
    ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
    EXPECT_EQ(editor->errorText(), u"يوجد راتب مسجل لهذا المدرس في الشهر 4. عدّل الدفعة الموجودة."_s);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(window->top(), editor);
    // The chosen month and the typed amount have to survive the refusal, so that the user can
    // correct one of them and save again.
    EXPECT_EQ(editor->selectedMonth(), 4);
    EXPECT_EQ(find<QLineEdit>(editor, u"paymentEditorAmount"_s)->text(), u"600000"_s);
    const QList<NorvoDoc> stored = storedIn(TeacherSalaryService::kPayments);
    ASSERT_EQ(stored.size(), 1);
    // The amount of the other device is still there, so the refused 600,000 did not overwrite it.
    EXPECT_DOUBLE_EQ(stored.first().data.value(u"amount"_s).toDouble(), 500000.0);
}

TEST_F(TeacherPayrollTest, ADoubleClickOnSaveRecordsOneSalaryAndTheButtonStaysDisabledUntilTheEditorCloses)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    TeacherSalariesPage *page = openPayroll(twoSchools(), 1, 0);
    findShown<QPushButton>(page, u"teacherSalariesAddPayment"_s)->click();
    auto *editor = waitForTop<_SalaryPaymentEditorPage>();
    ASSERT_NE(editor, nullptr);
    choose(find<QComboBox>(editor, u"paymentEditorMonth"_s), 3);
    find<QLineEdit>(editor, u"paymentEditorAmount"_s)->setText(u"900000"_s);
    // The button is destroyed together with the editor, while the loop below goes on using it.
    // QPointer turns null at that moment, where a plain pointer would dangle.
    QPointer<QPushButton> save = find<QPushButton>(editor, u"paymentEditorSave"_s);
    tap(save);
    // The second tap comes before anything waits for the first save, as in a real double click.
    tap(save);
    EXPECT_FALSE(save->isEnabled());
    // Clicks go on until the editor is gone: none of them finds the button enabled.
    bool enabledMeanwhile = false;
    ASSERT_TRUE(waitUntil([&] {
        // The state is noted before the tap, so a button that was enabled again during closing
        // would be caught even if the tap itself did no harm.
        if (save && save->isVisible()) {
            enabledMeanwhile = enabledMeanwhile || save->isEnabled();
            tap(save);
        }
        return window->top() == page && !window->isAnimating();
    }));
    EXPECT_FALSE(enabledMeanwhile);
    ASSERT_TRUE(waitUntil([&] { return page->payments().size() == 1; }));
    EXPECT_EQ(storedIn(TeacherSalaryService::kPayments).size(), 1);
    // No message may be left on the payroll page: the extra clicks must pass without an error, not
    // end in a refusal for the month just saved.
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
}

struct SalaryRefusalCase
{
    const char *name;
    // Empty for a new payment; otherwise the id of the payment to be corrected.
    QString paymentId;
    QString teacherId;
    int month;
    double amount;
    QString message;
    int status;
};

// GoogleTest finds this function by the parameter's type and prints the case name in its reports;
// without it the struct would be shown as raw bytes.
void PrintTo(const SalaryRefusalCase &c, std::ostream *os) { *os << c.name; }

class TeacherPayrollServerRefusals : public TeacherPayrollTest, public ::testing::WithParamInterface<SalaryRefusalCase> {};

// The server's own checks, called past the editor's: each refusal writes nothing.
TEST_P(TeacherPayrollServerRefusals, RefuseAndWriteNothing)
{
    const SalaryRefusalCase &c = GetParam();
    // The department's teacher e1 has months 4 and 6 recorded. Moving p2 from 6 to 4 therefore
    // runs into p1, while month 7 is free and leaves the unknown payment as the only reason for a
    // refusal.
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    seedEntry(u"other"_s, {{"name", "غريب"}, {"investorKey", "another-department"}});
    StandIn::seedDocument(TeacherSalaryService::kPayments, u"theirs"_s,
                          {{"investorKey", "another-department"}, {"teacherId", "other"}, {"month", 5}, {"amount", 10}});
    seedPayment(u"p1"_s, u"e1"_s, 4, 500000);
    seedPayment(u"p2"_s, u"e1"_s, 6, 500000);
    const QList<NorvoDoc> before = storedIn(TeacherSalaryService::kPayments);
    const QVariantMap arguments{{u"p_payment_id"_s, c.paymentId},
                                {u"p_teacher_id"_s, c.teacherId},
                                {u"p_month"_s, c.month},
                                {u"p_amount"_s, c.amount}};
    try {
        // Calling the function directly passes by both the editor and savePayment, so the messages
        // and the statuses below are the server's own.
        wait(NorvoBackend::instance().rest().rpc(u"norvo_teacher_salary_payment_save_v1"_s, arguments));
        // A failure added this way does not end the test, so the stored payments are still
        // compared and show what the save changed.
        ADD_FAILURE() << "the save went through";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.status(), c.status);
    }
    const QList<NorvoDoc> after = storedIn(TeacherSalaryService::kPayments);
    ASSERT_EQ(after.size(), before.size());
    // Both reads are ordered by creation time, so equal positions hold the same payment. Comparing
    // the contents also catches a refused save that altered an existing record without adding one.
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(after.at(i).data, before.at(i).data) << after.at(i).id.toStdString();
}

// Some cases break two rules and so fix the order of the checks. Month 6 is already recorded for
// e1, yet the foreign payment is answered with 403 and the zero amount with its own message, not
// with the one about a recorded month. Another department's teacher gets the same answer as an
// unknown one.
INSTANTIATE_TEST_SUITE_P(Saves, TeacherPayrollServerRefusals, ::testing::Values(
    SalaryRefusalCase{"SecondOfTheMonth", {}, u"e1"_s, 4, 100, u"يوجد راتب مسجل لهذا المدرس في الشهر 4. عدّل الدفعة الموجودة."_s, 400},
    SalaryRefusalCase{"EditMovedOntoARecordedMonth", u"p2"_s, u"e1"_s, 4, 100, u"يوجد راتب مسجل لهذا المدرس في الشهر 4. عدّل الدفعة الموجودة."_s, 400},
    SalaryRefusalCase{"UnknownPayment", u"gone"_s, u"e1"_s, 7, 100, u"الدفعة غير موجودة أو ليست من رواتبك"_s, 403},
    SalaryRefusalCase{"AnotherDepartmentsPayment", u"theirs"_s, u"e1"_s, 6, 100, u"الدفعة غير موجودة أو ليست من رواتبك"_s, 403},
    SalaryRefusalCase{"AnotherDepartmentsTeacher", {}, u"other"_s, 6, 100, u"اختر المدرس"_s, 400},
    SalaryRefusalCase{"UnknownTeacher", {}, u"nobody"_s, 6, 100, u"اختر المدرس"_s, 400},
    SalaryRefusalCase{"MonthOutOfRange", {}, u"e1"_s, 13, 100, u"اختر شهراً من 1 إلى 12"_s, 400},
    SalaryRefusalCase{"AmountNotAboveZero", {}, u"e1"_s, 6, 0, u"اكتب مبلغاً صحيحاً"_s, 400}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TeacherPayrollTest, SalariesAreWrittenOnlyThroughTheServersSaveAndOtherRolesAreRefused)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    seedPayment(u"p1"_s, u"e1"_s, 4, 500000);
    // The direct record carries the department's own key and valid values, so it is the way of
    // writing that gets refused and not the content.
    const QVariantMap direct{{u"investorKey"_s, key}, {u"teacherId"_s, u"e1"_s}, {u"month"_s, 4}, {u"amount"_s, 1}};
    // Two kinds of direct write are tried: a whole new document, and a change of one field in a
    // payment the department owns.
    EXPECT_THROW(wait(NorvoDocumentStore::set(TeacherSalaryService::kPayments, u"p9"_s, direct, false)), std::exception);
    EXPECT_THROW(wait(NorvoDocumentStore::set(TeacherSalaryService::kPayments, u"p1"_s, {{u"month"_s, 5}}, true)),
                 std::exception);
    EXPECT_EQ(storedIn(TeacherSalaryService::kPayments).size(), 1);

    // A correction through the server keeps the other fields and moves the month.
    TeacherSalaryPaymentInput input;
    input.investorKey = key;
    input.paymentId = u"p1"_s;
    input.teacherId = u"e1"_s;
    input.month = 5;
    input.typedAmount = u"550,000"_s;
    // The teacher is passed without a school here, so the check of schoolId below shows that the
    // missing value does not wipe out the stored one.
    input.teachers = {{u"e1"_s, {{u"name"_s, u"سالم"_s}}}};
    wait(TeacherSalaryService::savePayment(input));
    const QVariantMap corrected = storedIn(TeacherSalaryService::kPayments).first().data;
    EXPECT_EQ(corrected.value(u"month"_s).toInt(), 5);
    EXPECT_DOUBLE_EQ(corrected.value(u"amount"_s).toDouble(), 550000.0);
    EXPECT_EQ(corrected.value(u"schoolId"_s).toString(), u"s1"_s) << "the teacher entry's school";

    // The input is left as it was, still with the department's key, and only the signed-in account
    // changes. The refusal must therefore follow from the role of the caller, not from the key
    // that is sent along.
    seedAccount(u"payroll.manager"_s, kPassword, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}});
    signInAs(u"payroll.manager"_s, kPassword);
    try {
        wait(TeacherSalaryService::savePayment(input));
        // Reaching this line means that no error was thrown, which the catch block alone would not
        // notice.
        ADD_FAILURE() << "a manager saved a salary";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.message(), u"تسجيل رواتب المدرسين متاح لقسم الحسابات فقط"_s);
    }
}

TEST_F(TeacherPayrollTest, APaymentWithAnUnreadableMonthStartsOnTheCurrentMonth)
{
    // The clock counts in microseconds, hence the factor of 1000 on Qt's milliseconds. The moment
    // is built in local time at noon, so it falls in July whatever time zone the test runs in.
    const qint64 now = QDateTime(QDate(2026, 7, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    NorvoClock::setSource([now] { return now; });
    const QList<NorvoDoc> teachers{{u"e1"_s, {{u"name"_s, u"سالم"_s}}}, {u"e2"_s, {{u"name"_s, u"هدى"_s}}}};
    // The given id makes this an edit of a payment whose teacher and month are both unusable, so
    // each field has to fall back on its own default.
    auto *editor = show(new _SalaryPaymentEditorPage(key, teachers, {}, u"p1"_s,
                                                     {{u"teacherId"_s, u"gone"_s}, {u"month"_s, u"آذار"_s},
                                                      {u"amount"_s, 1250.5}}));
    // The source is shared by the whole process. It can be reset already because the editor has
    // picked its starting month by now, and later tests must not run on the fixed time.
    NorvoClock::setSource(nullptr);
    EXPECT_EQ(editor->selectedMonth(), 7);
    EXPECT_EQ(find<QComboBox>(editor, u"paymentEditorMonth"_s)->currentText(), u"الشهر 7"_s);
    // A teacher no longer on the payroll: the first payroll teacher.
    EXPECT_EQ(editor->selectedTeacherId(), u"e1"_s);
    // The field works in whole units, so 1250.5 is rounded up to 1251.
    EXPECT_EQ(find<QLineEdit>(editor, u"paymentEditorAmount"_s)->text(), u"1251"_s);
    EXPECT_EQ(_SalaryPaymentEditorPage::initialAmountText({{u"amount"_s, u"1,500,000"_s}}), u"1500000"_s);
    // A payment without an amount leaves the field empty; a 0 would look like a typed value.
    EXPECT_EQ(_SalaryPaymentEditorPage::initialAmountText({}), QString());
}

// --- The pickup notice

TEST_F(TeacherPayrollTest, ThePickupNoticeFindsTheOneAccountAndEveryTapSendsItsOwnNotice)
{
    // Three accounts share one name, and a single one fits: t2 teaches at another school and m1
    // has the wrong role. Name, school and role are all needed to arrive at t1.
    seedTeacher(u"t1"_s, {{"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s1"}}});
    seedTeacher(u"t2"_s, {{"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s2"}}});   // a namesake elsewhere
    seedTeacher(u"m1"_s, {{"role", "monitor"}, {"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s1"}}});
    // The entry names a supervisor's account: the name search finds the teacher of its school.
    seedEntry(u"e1"_s, {{"name", "سالم  جبار"}, {"schoolId", "s1"}, {"teacherUid", "m1"}});
    // With no schools given, the synchronisation changes nothing. The wrong link to m1 is thus
    // still in place when the bell is pressed, and the notice itself has to repair it.
    TeacherSalariesPage *page = openPayroll({}, 1);

    int sent = 0;
    // Only successful endings are counted, so each wait below also fails when a notice ends with
    // an error.
    QObject::connect(page, &TeacherSalariesPage::pickupNoticeFinished, page, [&](bool ok) { sent += ok ? 1 : 0; });
    findShown<QToolButton>(page, u"teacherSalariesNotify_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return sent == 1; }));
    EXPECT_EQ(barText(), u"تم إرسال إشعار استلام الراتب إلى سالم  جبار"_s);
    // The account found by name is written back to the entry, replacing m1.
    EXPECT_EQ(stored(TeacherSalaryService::kTeachers, u"e1"_s).value(u"teacherUid"_s).toString(), u"t1"_s);

    // The first notice has ended before this click, so the records and pushes come about one after
    // the other and can be paired by index further down.
    findShown<QToolButton>(page, u"teacherSalariesNotify_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return sent == 2; }));

    const QList<NorvoDoc> notices = storedIn(u"notifications"_s);
    ASSERT_EQ(notices.size(), 2);
    // The double space inside the name is kept as stored in the entry; folding is for comparing
    // and does not touch what is shown or sent.
    const QString message = u"مرحباً أستاذ سالم  جبار، نتمنى لك يوماً طيباً. يرجى التفضل بمراجعة قسم الحسابات لاستلام راتبك. مع خالص التقدير من إدارة مدارس الدوفران الأهلية."_s;
    for (const NorvoDoc &notice : notices) {
        EXPECT_EQ(notice.data.value(u"userUid"_s).toString(), u"t1"_s);
        EXPECT_EQ(notice.data.value(u"teacherUid"_s).toString(), u"t1"_s);
        EXPECT_EQ(notice.data.value(u"teacherName"_s).toString(), u"سالم  جبار"_s);
        EXPECT_EQ(notice.data.value(u"schoolId"_s).toString(), u"s1"_s);
        EXPECT_EQ(notice.data.value(u"title"_s).toString(), u"إشعار استلام الراتب"_s);
        EXPECT_EQ(notice.data.value(u"message"_s).toString(), message);
        EXPECT_EQ(notice.data.value(u"type"_s).toString(), u"salaryPickupNotice"_s);
        EXPECT_EQ(notice.data.value(u"isRead"_s), QVariant(false));
        EXPECT_TRUE(notice.data.value(u"eventId"_s).toString().startsWith(u"salaryPickup_"_s));
        EXPECT_TRUE(notice.data.contains(u"createdAt"_s));
    }
    // Each tap needs an event id of its own, otherwise the second notice could pass for a
    // repetition of the first.
    EXPECT_NE(notices.at(0).data.value(u"eventId"_s), notices.at(1).data.value(u"eventId"_s));

    const QList<QJsonObject> pushes = pushBodies();
    ASSERT_EQ(pushes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject &push = pushes.at(i);
        EXPECT_EQ(push.value(u"external_id"_s).toString(), u"t1"_s);
        EXPECT_EQ(push.value(u"external_ids"_s).toArray(), QJsonArray{u"t1"_s});
        EXPECT_EQ(push.value(u"title"_s).toString(), u"إشعار استلام الراتب"_s);
        EXPECT_EQ(push.value(u"message"_s).toString(), message);
        const QJsonObject data = push.value(u"data"_s).toObject();
        EXPECT_EQ(data.value(u"type"_s).toString(), u"salaryPickupNotice"_s);
        EXPECT_EQ(data.value(u"message"_s).toString(), message);
        // The push carries the event id of its own notice, which ties the two together.
        EXPECT_EQ(data.value(u"eventId"_s).toString(), notices.at(i).data.value(u"eventId"_s).toString());
    }
}

// Both spellings fold to the same name and both accounts are at s1, one through schoolIds and one
// through the single schoolId. With two candidates no account may be picked, since the notice
// could go to the wrong person.
TEST_F(TeacherPayrollTest, NamesakesAtTheSameSchoolGiveTheNotFoundBarAndWriteNothing)
{
    seedTeacher(u"t1"_s, {{"fullName", "هدى سامي"}, {"schoolIds", QJsonArray{"s1"}}});
    seedTeacher(u"t2"_s, {{"fullName", "هدي سامي"}, {"schoolId", "s1"}});
    seedEntry(u"e1"_s, {{"name", "هدى سامي"}, {"schoolId", "s1"}});
    TeacherSalariesPage *page = openPayroll({}, 1);

    bool done = false;
    // It starts as true so that the later check for false proves that the signal reported it.
    bool sent = true;
    QObject::connect(page, &TeacherSalariesPage::pickupNoticeFinished, page, [&](bool ok) {
        done = true;
        sent = ok;
    });
    findShown<QToolButton>(page, u"teacherSalariesNotify_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(sent);
    EXPECT_EQ(barText(), u"لم يتم العثور على حساب المدرس المرتبط. اضغط تحديث قائمة المدرسين، ثم جرّب مرة أخرى."_s);
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());
    EXPECT_TRUE(pushBodies().isEmpty());
    // An undecided search must not leave a link behind, or later notices would follow it without
    // searching.
    EXPECT_FALSE(stored(TeacherSalaryService::kTeachers, u"e1"_s).contains(u"teacherUid"_s));
}

TEST_F(TeacherPayrollTest, AFailedPushKeepsTheNoticeAndSaysItFailed)
{
    seedTeacher(u"t1"_s, {{"fullName", "سالم جبار"}, {"schoolIds", QJsonArray{"s1"}}});
    seedEntry(u"e1"_s, {{"name", "سالم جبار"}, {"schoolId", "s1"}, {"teacherUid", "t1"}});
    TeacherSalariesPage *page = openPayroll({}, 1);
    // One request to the push function is answered with status 500; the writing of the notice
    // record goes through another path and is not affected.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);

    bool done = false;
    bool sent = true;
    QObject::connect(page, &TeacherSalariesPage::pickupNoticeFinished, page, [&](bool ok) {
        done = true;
        sent = ok;
    });
    findShown<QToolButton>(page, u"teacherSalariesNotify_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(barText().startsWith(u"تعذر إرسال إشعار استلام الراتب: "_s)) << barText().toStdString();
    // The record is written before the push is sent and is not taken back when the push fails, so
    // the teacher can still find the notice in the app's data.
    EXPECT_EQ(storedIn(u"notifications"_s).size(), 1);
    EXPECT_TRUE(pushBodies().isEmpty());
}

// --- The teacher editor

struct TeacherEditorCase
{
    const char *name;
    QList<QMap<QString, QString>> schools;
    QString storedSchool;      // the edited entry's school; no entry when null
    // Whether the school box is shown, which takes at least two schools to choose from.
    bool selector;
    QString savedSchool;
};

class TeacherPayrollEditor : public TeacherPayrollTest, public ::testing::WithParamInterface<TeacherEditorCase> {};

TEST_P(TeacherPayrollEditor, SavesTheNameAndTheSchoolTheDepartmentCanChoose)
{
    const TeacherEditorCase &c = GetParam();
    // A null text means that a teacher is being added. The test asks for null and not for empty,
    // because an empty school would be a valid stored value of an edited entry.
    const bool edit = !c.storedSchool.isNull();
    if (edit)
        seedEntry(u"e1"_s, {{"name", "قديم"}, {"schoolId", c.storedSchool}, {"teacherUid", "t9"}});
    // The edited entry is passed without its teacherUid although the stored one has it. If saving
    // replaced the whole document, the link would be lost, and the check near the end would show
    // it.
    auto *editor = edit ? show(new _TeacherEditorPage(key, c.schools, u"e1"_s,
                                                      {{u"name"_s, u"قديم"_s}, {u"schoolId"_s, c.storedSchool}}))
                        : show(new _TeacherEditorPage(key, c.schools));
    EXPECT_EQ(shownText(editor, u"teacherEditorTitle"_s), edit ? u"تعديل المدرس"_s : u"إضافة مدرس"_s);
    auto *selector = findShown<QComboBox>(editor, u"teacherEditorSchool"_s);
    EXPECT_EQ(selector != nullptr, c.selector);
    if (selector && edit && c.storedSchool == u"old"_s)
        EXPECT_EQ(selector->currentIndex(), -1);   // a school not among the department's shows nothing

    auto *name = find<QLineEdit>(editor, u"teacherEditorName"_s);
    // The name is trimmed before it is tested, so spaces alone count as blank. The editor stays
    // open, which lets the same test go on to the valid name.
    name->setText(u"   "_s);
    find<QPushButton>(editor, u"teacherEditorSave"_s)->click();
    EXPECT_FALSE(editor->isSaving());              // a blank name does nothing
    name->setText(u"  كريم ناصر "_s);
    find<QPushButton>(editor, u"teacherEditorSave"_s)->click();
    // A depth of 1 means that the editor has closed and the blank page from SetUp is left.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));

    const QList<NorvoDoc> entries = storedIn(TeacherSalaryService::kTeachers);
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries.first().data;
    EXPECT_EQ(entry.value(u"name"_s).toString(), u"كريم ناصر"_s);
    EXPECT_EQ(entry.value(u"schoolId"_s).toString(), c.savedSchool);
    EXPECT_EQ(entry.value(u"investorKey"_s).toString(), key);
    if (edit)
        EXPECT_EQ(entry.value(u"teacherUid"_s).toString(), u"t9"_s);   // the link stays
    else
        EXPECT_TRUE(entry.contains(u"createdAt"_s));
}

// With one school the editor takes it without asking, with none it stores an empty text, and with
// two it starts on the first. An entry from a school outside the list keeps that school when
// saved, even though the box has nothing selected.
INSTANTIATE_TEST_SUITE_P(Schools, TeacherPayrollEditor, ::testing::Values(
    TeacherEditorCase{"OneSchoolNoSelector", {{{u"id"_s, u"s1"_s}, {u"name"_s, u"النور"_s}}}, QString(), false, u"s1"_s},
    TeacherEditorCase{"NoSchool", {}, QString(), false, u""_s},
    TeacherEditorCase{"TwoSchoolsFirstChosen",
                      {{{u"id"_s, u"s1"_s}, {u"name"_s, u"النور"_s}}, {{u"id"_s, u"s2"_s}, {u"name"_s, u"الفجر"_s}}},
                      QString(), true, u"s1"_s},
    TeacherEditorCase{"EditKeepsAForeignSchool",
                      {{{u"id"_s, u"s1"_s}, {u"name"_s, u"النور"_s}}, {{u"id"_s, u"s2"_s}, {u"name"_s, u"الفجر"_s}}},
                      u"old"_s, true, u"old"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- One teacher's payments and the delete confirmation

TEST_F(TeacherPayrollTest, ATeachersPaymentsListTheHighestMonthFirstAndDeleteAfterConfirming)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    // Month 6 is stored as a text to show that the order is by number: compared as texts, "6"
    // would come before "12". The total is 400,000 + 1,100,000 + 300,000 = 1,800,000.
    seedPayment(u"p1"_s, u"e1"_s, 1, 400000);
    seedPayment(u"p2"_s, u"e1"_s, 12, u"1,100,000"_s);
    seedPayment(u"p3"_s, u"e1"_s, u"6"_s, 300000);
    TeacherSalariesPage *page = openPayroll(twoSchools(), 1, 3);
    EXPECT_EQ(shownText(page, u"teacherSalariesGroupLine_0"_s), u"3 دفعة • المجموع 1,800,000 د.ع"_s);

    tap(findShown(page, u"teacherSalariesGroup_0"_s));
    auto *payments = waitForTop<_TeacherPaymentsPage>();
    ASSERT_NE(payments, nullptr);
    ASSERT_TRUE(waitUntil([&] { return payments->payments().size() == 3; }));
    EXPECT_EQ(shownText(payments, u"teacherPaymentsSchool"_s), u"مدرسة النور"_s);
    EXPECT_EQ(shownText(payments, u"teacherPaymentsTotal"_s), u"مجموع المدفوع: 1,800,000 د.ع"_s);
    EXPECT_EQ(shownText(payments, u"teacherPaymentMonth_0"_s), u"الشهر 12"_s);
    EXPECT_EQ(shownText(payments, u"teacherPaymentAmount_0"_s), u"1,100,000 د.ع"_s);
    EXPECT_EQ(shownText(payments, u"teacherPaymentMonth_1"_s), u"الشهر 6"_s);
    EXPECT_EQ(shownText(payments, u"teacherPaymentMonth_2"_s), u"الشهر 1"_s);

    // Cancelling keeps the payment; confirming deletes it.
    struct Step { QString button; int left; };
    // Both steps press the delete button of row 0, which is p2 with month 12. The cancelled step
    // has to come first, as it needs that payment to be still there for the second one.
    for (const Step &step : {Step{u"deleteConfirmNo"_s, 3}, Step{u"deleteConfirmYes"_s, 2}}) {
        findShown<QToolButton>(payments, u"teacherPaymentDelete_0"_s)->click();
        auto *confirm = waitForTop<_DeleteConfirmPage>();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(shownText(confirm, u"deleteConfirmTitle"_s), u"حذف دفعة راتب"_s);
        EXPECT_EQ(shownText(confirm, u"deleteConfirmMessage"_s), u"هل تريد حذف هذه الدفعة من سجل الرواتب؟"_s);
        find<QPushButton>(confirm, step.button)->click();
        ASSERT_TRUE(waitUntil([&] { return window->top() == payments && !window->isAnimating(); }));
        ASSERT_TRUE(waitUntil([&] { return payments->payments().size() == step.left; })) << step.button.toStdString();
        // After cancelling, the page's count is right from the start and its wait ends at once, so
        // the stored documents are what proves that nothing was deleted.
        EXPECT_EQ(storedIn(TeacherSalaryService::kPayments).size(), step.left);
    }
    EXPECT_TRUE(stored(TeacherSalaryService::kPayments, u"p2"_s).isEmpty());
}

// The payment is stored under another name than the payroll entry, "سالم القديم" against "سالم",
// so the heading checked at the end shows which of the two it was taken from.
TEST_F(TeacherPayrollTest, DeletingAPayrollTeacherKeepsItsPaymentsUnderTheStoredName)
{
    seedEntry(u"e1"_s, {{"name", "سالم"}, {"schoolId", "s1"}});
    seedPayment(u"p1"_s, u"e1"_s, 2, 400000, u"سالم القديم"_s);
    TeacherSalariesPage *page = openPayroll(twoSchools(), 1, 1);

    findShown<QToolButton>(page, u"teacherSalariesDelete_0"_s)->click();
    auto *confirm = waitForTop<_DeleteConfirmPage>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(shownText(confirm, u"deleteConfirmTitle"_s), u"حذف المدرس"_s);
    EXPECT_EQ(shownText(confirm, u"deleteConfirmMessage"_s),
              u"سيتم حذف المدرس من قائمة الرواتب فقط. الدفعات السابقة ستبقى محفوظة في السجل."_s);
    find<QPushButton>(confirm, u"deleteConfirmYes"_s)->click();
    // The page's list has to be empty as well as the confirmation closed; the two happen
    // independently, and the checks below need both.
    ASSERT_TRUE(waitUntil([&] { return page->teachers().isEmpty() && window->top() == page; }));
    EXPECT_TRUE(stored(TeacherSalaryService::kTeachers, u"e1"_s).isEmpty());
    EXPECT_EQ(storedIn(TeacherSalaryService::kPayments).size(), 1);
    EXPECT_EQ(shownText(page, u"teacherSalariesGroupName_0"_s), u"سالم القديم"_s);
    // The payment is still listed, yet no payroll teacher is left to pay, and it is the teachers
    // that decide whether the button is enabled.
    EXPECT_FALSE(findShown<QPushButton>(page, u"teacherSalariesAddPayment"_s)->isEnabled());
}

} // namespace
