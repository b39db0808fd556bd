// A school's students with their tuition figures, signed in as a real accounts department: which
// records belong to the school, the grade groups and cards, the two locks, the guardian's phone,
// payment reminders, the chat link and the summary mode's payment history.
#include "ui_fixture.h"
#include "widget_input.h"

#include "app_settings.h"
#include "investor/investor_school_students_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <memory>

namespace {

// Maps print as their JSON text when a comparison fails.
std::string mapText(const QVariantMap &map)
{
    return NorvoJson::serialize(map).toStdString();
}

const QString kTuitionViewPassword = u"tuition-view-1"_s;
// مدرسة is one of the generic words the name comparison ignores, so النور is the part that
// identifies the school in the tests below.
const QString kSchoolName = u"مدرسة النور"_s;

class InvestorSchoolStudentsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The account holds s2 as well as s1, so records filed under s2 are within its reach and
        // the page itself has to decide which of them belong to s1.
        seedAccount(u"inv.view"_s, kTuitionViewPassword,
                    {{"role", "investor"}, {"fullName", "حسابات"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
        signInAs(u"inv.view"_s, kTuitionViewPassword);
        // The window is built after signing in, and its empty first page gives open() something to
        // push onto.
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, the reverse of the order in SetUp.
        window.reset();
        UiTest::TearDown();
    }

    // Each call pushes a new page on top of the earlier ones. It waits for the animation and the
    // read; a page whose read failed has to report itself loaded too, or the failure test would
    // stop here.
    InvestorSchoolStudentsPage *open(bool summaryMode, const QString &schoolId = u"s1"_s,
                                     const QString &schoolName = kSchoolName)
    {
        auto *page = new InvestorSchoolStudentsPage(schoolId, schoolName, summaryMode);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && page->isLoaded(); }));
        return page;
    }

    // A record goes to s1 unless the test names another school, so only records meant to sit
    // elsewhere need to carry a schoolId.
    static void student(const QString &id, QJsonObject fields)
    {
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"s1"_s);
        StandIn::seedDocument(u"students"_s, id, fields);
    }

    // A document's data as stored, read past the client.
    static QVariantMap stored(const QString &collection, const QString &id)
    {
        // The filter compares the whole document path, so the slash is encoded with the rest:
        // students/p becomes students%2Fp.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection + u'/' + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // Without this check a refused read would look the same as a document that doesn't exist,
        // as both end in an empty map.
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        const QVariantList rows = NorvoJson::parse(result.body).toList();
        return rows.isEmpty() ? QVariantMap() : rows.first().toMap().value(u"data"_s).toMap();
    }

    // The same without the read marks the document layer carries back into a merged write.
    static QVariantMap storedFields(const QString &collection, const QString &id)
    {
        // Only the two marks with a leading underscore are removed. A plain updatedAt stays, so a
        // write that adds one still shows up in a comparison.
        QVariantMap data = stored(collection, id);
        data.remove(u"_createdAt"_s);
        data.remove(u"_updatedAt"_s);
        return data;
    }

    static QList<QVariantMap> storedIn(const QString &collection)
    {
        // Rows come oldest first, so the result follows the order in which the documents were
        // created. The reminder test compares against that order.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&order=created_at.asc&collection_path=eq."_s + collection;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        QList<QVariantMap> out;
        for (const QVariant &row : NorvoJson::parse(StandIn::http(r).body).toList())
            out << row.toMap().value(u"data"_s).toMap();
        return out;
    }

    // Finds only a card that is on show. The card of a student in a closed grade group gives null,
    // which the tests use to tell open groups from closed ones.
    static QWidget *card(const InvestorSchoolStudentsPage *page, const QString &id)
    {
        return findShown<QWidget>(page, u"investorStudentCard_"_s + id);
    }

    // An absent card gives an empty text in place of a null dereference, so this can be polled
    // while the list is still changing.
    static QString cardText(const InvestorSchoolStudentsPage *page, const QString &id, const QString &name)
    {
        QWidget *c = card(page, id);
        return c ? shownText(c, name) : QString();
    }

    // Records a failure together with the text the bar really held, and also returns the result,
    // so callers can wrap it in an ASSERT when the following steps depend on it.
    bool barSays(const QString &text)
    {
        const bool shown = waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == text; });
        EXPECT_TRUE(shown) << "bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
        return shown;
    }

    // The wait's own result is dropped: when no such dialog opens in time the pointer is still
    // null, and the caller has to check it.
    static QDialog *openDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    // Confirms the due date picker on the day it offers.
    static QDate confirmDueDate()
    {
        QDialog *picker = openDialog(u"norvoDatePicker"_s);
        EXPECT_NE(picker, nullptr);
        // The EXPECT above doesn't stop the function, so this return prevents the null from being
        // used and hands back an invalid date.
        if (!picker)
            return {};
        // Read before the click, because confirming ends the dialog that owns the calendar.
        const QDate day = picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->selectedDate();
        picker->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        return day;
    }

    // A member is constructed before SetUp() runs, so the look is in place before the window is
    // built; declared above the window, it is also destroyed after it.
    AppLook look; // the app's own theme, as the screenshots show it
    std::unique_ptr<NorvoNavigator> window;
};

// --- Rules

TEST_F(InvestorSchoolStudentsTest, StudentsBelongByAnIdOrByTheSchoolsNameAsPeopleWriteIt)
{
    // The page's id is s1 in each case; pageName varies because the match by name depends on how
    // much of it is left without the generic words. For مدرسة النور that is النور, which also
    // stands inside ثانوية النّور للبنين once the shadda is ignored. A different id doesn't rule
    // out a match by name, and a name made only of generic words matches nothing.
    struct Case { const char *what; QString pageName; QVariantMap student; bool belongs; };
    const Case cases[] = {
        {"own id", kSchoolName, {{u"schoolId"_s, u" s1 "_s}}, true},
        {"another id, nothing else", kSchoolName, {{u"schoolId"_s, u"s7"_s}}, false},
        {"in school_ids", kSchoolName, {{u"school_ids"_s, QVariantList{u"s7"_s, u"s1"_s}}}, true},
        {"generic words around the name", kSchoolName,
         {{u"schoolId"_s, u"s7"_s}, {u"schoolName"_s, u"ثانوية النّور للبنين"_s}}, true},
        {"school_name", kSchoolName, {{u"school_name"_s, u"النور"_s}}, true},
        {"currentSchoolName", kSchoolName, {{u"currentSchoolName"_s, u"النور الأهلية"_s}}, true},
        {"school map name", kSchoolName, {{u"school"_s, QVariantMap{{u"name"_s, u"مدرسة النور"_s}}}}, true},
        {"school map schoolName", kSchoolName, {{u"school"_s, QVariantMap{{u"schoolName"_s, u"النور"_s}}}}, true},
        {"school map of another school", kSchoolName,
         {{u"school"_s, QVariantMap{{u"id"_s, u"s7"_s}, {u"name"_s, u"الأمل"_s}}}}, false},
        {"a longer name containing the page's", kSchoolName, {{u"schoolName"_s, u"النور الجديدة"_s}}, true},
        {"another name", kSchoolName, {{u"schoolName"_s, u"مدرسة الأمل"_s}}, false},
        // The page's name reduces to two letters: too few to be found inside a longer name.
        {"two letters are not enough", u"مدرسة أب"_s, {{u"schoolName"_s, u"مدرسة أبجد"_s}}, false},
        {"two letters, the same name", u"مدرسة أب"_s, {{u"schoolName"_s, u"أب"_s}}, true},
        {"only generic words", u"مدرسة"_s, {{u"schoolName"_s, u"مدرسة"_s}}, false},
    };
    for (const Case &c : cases) {
        // Built without a window or a wait, as the rule needs only the page's id and name and the
        // record it is given.
        InvestorSchoolStudentsPage page(u"s1"_s, c.pageName, false);
        EXPECT_EQ(page._belongsToThisSchool(c.student), c.belongs) << c.what;
    }
}

// A plain TEST, since the function is static and needs neither an account nor a window.
TEST(InvestorSchoolStudentsRules, ChatNumbersAreIraqiNumbersInInternationalDigits)
{
    // The results come down to one form. 07701234567 swaps its leading 0 for 964, 00964 loses its
    // two zeros, and a bare 7701234567 gets 964 in front, all giving 9647701234567. A number with
    // another country's code, +44 here, keeps that code. Text without usable digits gives an empty
    // number.
    struct Case { QString phone; QString number; };
    const Case cases[] = {
        {u"07701234567"_s, u"9647701234567"_s},
        {u"+964 770 123 4567"_s, u"9647701234567"_s},
        {u"00964-770-123-4567"_s, u"9647701234567"_s},
        {u"7701234567"_s, u"9647701234567"_s},
        {u"(0770) 123-4567"_s, u"9647701234567"_s},
        {u"+44 20 7946 0958"_s, u"442079460958"_s},
        {u"٠٧٧٠١٢٣٤٥٦٧"_s, u""_s},   // only 0-9 count as digits
        {u"غير معروف"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InvestorSchoolStudentsPage::_whatsAppNumber(c.phone), c.number) << c.phone.toStdString();
}

// Pins how the figures depend on each other: net is the fee after any discount, remaining is net
// less what was paid, and complete and due are drawn from these.
TEST(InvestorSchoolStudentsRules, FiguresFollowTheFeeRules)
{
    struct Case
    {
        const char *what;
        QVariantMap student;
        double net;
        double remaining;
        bool complete;
        bool due;
    };
    // 25 percent of 1,000,000 is 250,000, so the net is 750,000, and with nothing paid the same
    // amount remains.
    const QVariantMap quarterOff{{u"tuitionFee"_s, 1000000},
                                 {u"tuitionDiscountEnabled"_s, true},
                                 {u"tuitionDiscountType"_s, u"percent"_s},
                                 {u"tuitionDiscountValue"_s, 25}};
    // Amounts stored as text count like numbers: 500000 less 500000 leaves 0 and completes the
    // fee. Without a fee the remainder is 0 as well, yet the record is neither complete nor due,
    // so a zero remainder alone must not be read as paid.
    const Case cases[] = {
        {"nothing paid", {{u"tuitionFee"_s, 500000}}, 500000, 500000, false, true},
        {"paid as text", {{u"tuitionFee"_s, u"500000"_s}, {u"tuitionPaid"_s, u"500000"_s}}, 500000, 0, true, false},
        {"no fee", {{u"tuitionPaid"_s, 0}}, 0, 0, false, false},
        {"a quarter off", quarterOff, 750000, 750000, false, true},
    };
    for (const Case &c : cases) {
        const auto f = InvestorSchoolStudentsPage::_figuresOf(c.student);
        // The expected amounts are whole numbers, which a double holds exactly, so plain equality
        // is enough.
        EXPECT_EQ(f.net, c.net) << c.what;
        EXPECT_EQ(f.remaining, c.remaining) << c.what;
        EXPECT_EQ(f.complete, c.complete) << c.what;
        EXPECT_EQ(f.due, c.due) << c.what;
    }
}

// --- The list

TEST_F(InvestorSchoolStudentsTest, GroupsTheSchoolsStudentsByGradeWithTheirFigures)
{
    // Fee and payment are equal, which makes this the completed card of the list.
    student(u"a"_s, {{"fullName", "زيد"}, {"gradeName", "الثاني الابتدائي"}, {"tuitionFee", 400000},
                     {"tuitionPaid", 400000}});
    // Has a discount, a payment stored as text, and its phone only under mobile with spaces around
    // it. The figures checked further down come from this record.
    student(u"b"_s, {{"fullName", "أحمد"}, {"gradeName", "الثاني الابتدائي"}, {"tuitionFee", 1000000},
                     {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                     {"tuitionDiscountValue", 25}, {"tuitionPaid", "250000"}, {"mobile", " 0770 123 4567 "}});
    // Its grade sits under the field grade with spaces around it, and isDeleted doesn't take it
    // off the list.
    student(u"c"_s, {{"fullName", "سارة"}, {"grade", " الأول الابتدائي "}, {"isDeleted", true}});
    // Without a grade the student lands in the group صف غير محدد.
    student(u"d"_s, {{"fullName", "علي"}});
    // _deleted, unlike isDeleted, keeps a record off the list.
    student(u"gone"_s, {{"fullName", "محذوف"}, {"_deleted", true}});
    // Listed by its school's name under another of the department's schools.
    student(u"e"_s, {{"fullName", "هدى"}, {"schoolId", "s2"}, {"schoolName", "ثانوية النور للبنين"},
                     {"gradeName", "الثاني الابتدائي"}});
    // Filed under s2 with a name that doesn't match either, so neither way of belonging applies.
    student(u"f"_s, {{"fullName", "غيره"}, {"schoolId", "s2"}, {"schoolName", "مدرسة الأمل"}});

    InvestorSchoolStudentsPage *page = open(false);
    EXPECT_EQ(shownText(page, u"investorSchoolStudentsTitle"_s), kSchoolName);
    // c makes up the first group, b, a and e the second, and d the one without a grade. The groups
    // are read by index below, so another size has to stop the test.
    ASSERT_EQ(page->groups().size(), 3);
    QStringList grades;
    for (const auto &group : page->groups())
        grades << group.grade;
    // The first title is the trimmed form of the grade stored with spaces.
    EXPECT_EQ(grades, (QStringList{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"صف غير محدد"_s}));
    QStringList second;
    for (const QVariantMap &s : page->groups().at(1).students)
        second << RecordText::documentId(s);
    // The first letters decide: أ is U+0623, ز is U+0632 and ه is U+0647, so b comes before a and
    // a before e, whatever order they were stored in.
    EXPECT_EQ(second, (QStringList{u"b"_s, u"a"_s, u"e"_s})); // أحمد، زيد، هدى by code units

    // One card per group; only the first is open.
    const QList<QWidget *> groupCards = page->findChildren<QWidget *>(u"investorGradeGroup"_s);
    ASSERT_EQ(groupCards.size(), 3);
    // Counts b, a and e; the student listed by the school's name counts like the others.
    EXPECT_EQ(shownText(groupCards.at(1), u"investorGradeGroupSubtitle"_s), u"3 طالب"_s);
    EXPECT_NE(card(page, u"c"_s), nullptr);
    // The second group is still closed, so its cards are not on show until its header is tapped.
    EXPECT_EQ(card(page, u"b"_s), nullptr);
    tap(find<QToolButton>(groupCards.at(1), u"investorGradeGroupHeader"_s));
    ASSERT_TRUE(waitUntil([&] { return card(page, u"b"_s) != nullptr; }));

    // A quarter off a million, a phone kept only in mobile.
    EXPECT_EQ(cardText(page, u"b"_s, u"studentFeeGross"_s), u"القسط قبل الخصم: 1,000,000"_s);
    // 1,000,000 less its 25 percent, 250,000, leaves 750,000.
    EXPECT_EQ(cardText(page, u"b"_s, u"studentFeeNet"_s), u"القسط بعد الخصم: 750,000"_s);
    EXPECT_EQ(cardText(page, u"b"_s, u"studentFeeDiscount"_s), u"الخصم: 250,000"_s);
    // A discounted card has the three labels above in place of the plain fee label, which is on
    // show only without a discount, as on card a.
    EXPECT_EQ(cardText(page, u"b"_s, u"studentFee"_s), QString());
    EXPECT_EQ(cardText(page, u"b"_s, u"studentPaid"_s), u"المسدّد: 250,000"_s);
    // What remains is counted from the discounted fee: 750,000 - 250,000 = 500,000.
    EXPECT_EQ(cardText(page, u"b"_s, u"studentRemaining"_s), u"المتبقي: 500,000"_s);
    EXPECT_TRUE(cardText(page, u"b"_s, u"studentPhone"_s).contains(u"0770 123 4567"_s));
    EXPECT_EQ(cardText(page, u"b"_s, u"studentStatusChip"_s), u"⏳ بانتظار التسديد"_s);
    EXPECT_NE(findShown<QPushButton>(card(page, u"b"_s), u"studentReminderButton"_s), nullptr);
    // The number under mobile is enough to enable the chat button.
    EXPECT_TRUE(findShown<QPushButton>(card(page, u"b"_s), u"studentWhatsAppButton"_s)->isEnabled());

    // Paid in full: complete, no single reminder.
    EXPECT_EQ(cardText(page, u"a"_s, u"studentFee"_s), u"القسط: 400,000"_s);
    EXPECT_EQ(cardText(page, u"a"_s, u"studentStatusChip"_s), u"✓ القسط مكتمل"_s);
    EXPECT_EQ(findShown<QPushButton>(card(page, u"a"_s), u"studentReminderButton"_s), nullptr);

    // No fee at all: waiting, yet nothing to remind of; no phone and no address.
    EXPECT_EQ(cardText(page, u"c"_s, u"studentStatusChip"_s), u"⏳ بانتظار التسديد"_s);
    // With no fee the student isn't due, so the reminder button is missing although the chip says
    // payment is awaited.
    EXPECT_EQ(findShown<QPushButton>(card(page, u"c"_s), u"studentReminderButton"_s), nullptr);
    EXPECT_EQ(cardText(page, u"c"_s, u"studentPhone"_s), u"رقم ولي الأمر غير مسجل"_s);
    EXPECT_EQ(cardText(page, u"c"_s, u"studentAddress"_s), u"عنوان الطالب غير مسجل"_s);
    // Without a phone the chat button stays on the card but is disabled, unlike the reminder
    // button, which isn't shown at all.
    EXPECT_FALSE(findShown<QPushButton>(card(page, u"c"_s), u"studentWhatsAppButton"_s)->isEnabled());
    // The button offers to add a number when there is none; with a number present it reads تعديل,
    // as the phone editor test checks.
    EXPECT_EQ(findShown<QPushButton>(card(page, u"c"_s), u"studentPhoneEdit"_s)->text(), u"إضافة رقم"_s);

    // The view follows the collection: a new student of the grade shows up and the open group stays open.
    student(u"g"_s, {{"fullName", "باسم"}, {"gradeName", "الثاني الابتدائي"}});
    // The page is neither reopened nor reloaded by the test: the card has to arrive through the
    // page's own following of the collection.
    ASSERT_TRUE(waitUntil([&] { return card(page, u"g"_s) != nullptr; }));
    // Still on show after the update, so refreshing the list did not close the group opened by
    // hand.
    EXPECT_NE(card(page, u"b"_s), nullptr);
    // Laid out in full before the picture is taken.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *list = findShown<QWidget>(page, u"investorSchoolStudentsList"_s);
        // A visible card isn't enough: the list must also have grown to at least its minimum
        // height, or the screenshot would catch squeezed cards.
        return card(page, u"g"_s)->isVisible() && list->height() >= list->minimumSizeHint().height();
    }));
    saveScreenshot(window.get(), u"investor_school_students"_s);
}

TEST_F(InvestorSchoolStudentsTest, ShowsTheEmptyAndTheFailedRead)
{
    // The collection isn't empty; its one student belongs to s2, so the message has to come from
    // sorting out the school's own records.
    student(u"x"_s, {{"fullName", "طالب آخر"}, {"schoolId", "s2"}});
    InvestorSchoolStudentsPage *empty = open(false);
    EXPECT_EQ(shownText(empty, u"investorSchoolStudentsMessage"_s), u"لا يوجد طلاب في هذه المدرسة"_s);
    // With nobody listed, the reminder for the whole school isn't offered.
    EXPECT_EQ(findShown<QPushButton>(empty, u"investorSchoolReminder"_s), nullptr);

    // Queued only now, after the first page has finished its read, so the failures meet the second
    // page.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    InvestorSchoolStudentsPage *failed = open(false);
    // Whatever the read left of the failures goes before anything else reads.
    StandIn::Request r;
    r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    // The request is made in the condition and the loop ends at the first answer other than 500;
    // 25 rounds cover the 20 failures queued.
    for (int i = 0; i < 25 && StandIn::http(r).status == 500; ++i) {
    }
    const QString message = shownText(failed, u"investorSchoolStudentsMessage"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل الطلاب: "_s)) << message.toStdString();
    // Some error text has to follow the fixed prefix.
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل الطلاب: ").size());
}

// --- Locks

TEST_F(InvestorSchoolStudentsTest, EachLockWritesOnlyItsOwnField)
{
    // field is the one field the tapped tile may change; marksBefore and accountBefore are the
    // stored state of both locks, and lockStateAfter is what the card has to show in the end.
    struct Case
    {
        const char *what;
        QString tile;
        QString field;
        bool marksBefore;
        bool accountBefore;
        QString bar;
        QString lockStateAfter;
    };
    const Case cases[] = {
        {"lock the marks", u"studentMarksLockTile"_s, u"gradesLocked"_s, false, false, u"تم قفل الدرجات فقط"_s,
         u"marks"_s},
        {"open the marks", u"studentMarksLockTile"_s, u"gradesLocked"_s, true, false, u"تم فتح الدرجات للطالب"_s,
         u"open"_s},
        {"lock the account", u"studentAccountLockTile"_s, u"dovraneStudentAccountLocked"_s, false, false,
         u"تم قفل حساب الطالب بالكامل"_s, u"account"_s},
        // Both set: clearing the account lock leaves the marks lock.
        {"open the account", u"studentAccountLockTile"_s, u"dovraneStudentAccountLocked"_s, true, true,
         u"تم فتح حساب الطالب"_s, u"marks"_s},
    };
    // Students of earlier cases stay in the collection, so each case works on an id of its own,
    // lock1 to lock4.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = u"lock"_s + QString::number(++n);
        // The record mixes value types on purpose of the comparison below: a number kept as text,
        // a nested map and an array holding text and a number. A write that dropped or converted
        // one of them would no longer match.
        student(id, {{"fullName", "منى"},
                     {"gradeName", "الأول الابتدائي"},
                     {"tuitionFee", 750000},
                     {"tuitionPaid", "1000.5"},
                     {"gradesLocked", c.marksBefore},
                     {"dovraneStudentAccountLocked", c.accountBefore},
                     {"guardianPhone", "07701234567"},
                     {"school", QJsonObject{{"id", "s1"}, {"name", kSchoolName}}},
                     {"subjects", QJsonArray{"عربي", 3}},
                     {"createdAt", "2026-01-05T08:00:00.000Z"}});
        // Read back from storage, not rebuilt from the literals, so the later comparison is
        // between two documents that came the same way.
        const QVariantMap before = storedFields(u"students"_s, id);
        InvestorSchoolStudentsPage *page = open(false);
        ASSERT_NE(card(page, id), nullptr);
        // The account lock outranks the marks lock: with both set, the button shows account.
        const QString stateBefore = c.accountBefore ? u"account"_s : c.marksBefore ? u"marks"_s : u"open"_s;
        EXPECT_EQ(findShown<QToolButton>(card(page, id), u"studentLockButton"_s)->property("lockState").toString(),
                  stateBefore);
        tap(findShown<QToolButton>(card(page, id), u"studentLockButton"_s));
        // The sheet is looked up through the page it belongs to; null means that none is open on
        // it.
        NorvoBottomSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
        EXPECT_EQ(shownText(sheet->content(), u"studentLockSheetTitle"_s), u"منى"_s);
        auto *tile = find<QPushButton>(sheet->content(), c.tile);
        ASSERT_NE(tile, nullptr);
        tap(tile);
        ASSERT_TRUE(barSays(c.bar));
        // A successful write closes the sheet. A failed one leaves it open, as the next test
        // shows.
        ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(page) == nullptr; }));

        QVariantMap expected = before;
        // Only the tapped lock flips. In the last case both are true before, the account lock
        // turns false and the marks lock stays true, so the card goes from account to marks.
        expected.insert(c.field, !(c.field == u"gradesLocked"_s ? c.marksBefore : c.accountBefore));
        const QVariantMap after = storedFields(u"students"_s, id);
        // Compares the whole document, so an extra field, a time stamp included, fails just like a
        // changed one.
        EXPECT_EQ(after, expected) << mapText(after) << "\n" << mapText(expected);
        // The card shows the new state once the change comes back.
        EXPECT_TRUE(waitUntil([&] {
            // The card is looked up again on every poll, and null is allowed, because the refresh
            // can replace the widget that was there before.
            QWidget *shown = card(page, id);
            auto *lock = shown ? findShown<QToolButton>(shown, u"studentLockButton"_s) : nullptr;
            return lock && lock->property("lockState").toString() == c.lockStateAfter;
        }));
        // Leaves the stack as the next case expects it, with only the empty page below.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

TEST_F(InvestorSchoolStudentsTest, AFailedLockWriteKeepsTheSheetOpenWithItsError)
{
    student(u"s"_s, {{"fullName", "منى"}, {"gradesLocked", false}});
    InvestorSchoolStudentsPage *page = open(false);
    tap(findShown<QToolButton>(card(page, u"s"_s), u"studentLockButton"_s));
    NorvoBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    // One failure, for POST only, queued after the page has loaded: it meets the lock's write and
    // leaves reads alone.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    tap(find<QPushButton>(sheet->content(), u"studentMarksLockTile"_s));
    // Only the prefix is fixed; the error's own text comes after it.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر تحديث قفل الدرجات: "_s); }));
    // The very same sheet is still open, not a new one with the same content.
    EXPECT_EQ(NorvoBottomSheet::current(page), sheet);
    // The content must accept input again after the failure, or the user could not retry from the
    // open sheet.
    EXPECT_TRUE(sheet->content()->isEnabled());
    saveScreenshot(window.get(), u"investor_school_students_locks"_s);
    // Read from storage: the failed write must not have changed the lock.
    EXPECT_EQ(stored(u"students"_s, u"s"_s).value(u"gradesLocked"_s), QVariant(false));
}

// --- The guardian's phone

TEST_F(InvestorSchoolStudentsTest, ThePhoneEditorRefusesFewerThanTenDigitsAndStoresThePhoneAsTyped)
{
    student(u"p"_s, {{"fullName", "ليث"}, {"mobile", "07800000000"}});
    // Taken with the read marks included, since a refused number must cause no write at all.
    const QVariantMap before = stored(u"students"_s, u"p"_s);
    InvestorSchoolStudentsPage *page = open(false);
    QPushButton *edit = findShown<QPushButton>(card(page, u"p"_s), u"studentPhoneEdit"_s);
    EXPECT_EQ(edit->text(), u"تعديل"_s);
    tap(edit);
    QDialog *dialog = openDialog(u"guardianPhoneDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, u"dialogTitle"_s)->text(), u"تعديل رقم ولي الأمر"_s);
    auto *field = find<QLineEdit>(dialog, u"guardianPhoneField"_s);
    // The field starts with the number on record, here the one under mobile, as there is no
    // guardianPhone yet.
    EXPECT_EQ(field->text(), u"07800000000"_s);

    // Nine digits: refused, nothing written, what was typed stays.
    field->setText(u" 0770-12-345 "_s);
    // 0770, 12 and 345 have 4 + 2 + 3 = 9 digits. Dashes and spaces don't count, so the length of
    // the text is not what decides.
    find<QPushButton>(dialog, u"guardianPhoneSave"_s)->click();
    ASSERT_TRUE(barSays(u"اكتب رقم هاتف صحيحاً"_s));
    // The refusal leaves the same dialog open, so the number can be corrected in place.
    EXPECT_EQ(NorvoDialogs::findOpen(u"guardianPhoneDialog"_s), dialog);
    EXPECT_EQ(field->text(), u" 0770-12-345 "_s);
    EXPECT_EQ(stored(u"students"_s, u"p"_s), before) << mapText(stored(u"students"_s, u"p"_s));

    // Ten digits: stored trimmed, dashes and all, with its time stamp; mobile stays as it was.
    field->setText(u" 0770-123-456 "_s);
    // 0770, 123 and 456 have 4 + 3 + 3 = 10 digits, the fewest that are accepted.
    find<QPushButton>(dialog, u"guardianPhoneSave"_s)->click();
    ASSERT_TRUE(barSays(u"تم حفظ رقم ولي الأمر"_s));
    const QVariantMap after = stored(u"students"_s, u"p"_s);
    // The editor writes to guardianPhone even though the number it offered came from mobile.
    EXPECT_EQ(after.value(u"guardianPhone"_s), QVariant(u"0770-123-456"_s));
    EXPECT_EQ(after.value(u"mobile"_s), QVariant(u"07800000000"_s));
    EXPECT_FALSE(after.value(u"updatedAt"_s).toString().isEmpty());
    // Both fields are now set, and the card has to prefer guardianPhone to mobile.
    EXPECT_TRUE(waitUntil([&] { return cardText(page, u"p"_s, u"studentPhone"_s).contains(u"0770-123-456"_s); }));
}

TEST_F(InvestorSchoolStudentsTest, TheAddressEditorWritesOnlyAddressAndAnEmptyOneRemovesIt)
{
    // The address is kept only under homeAddress, a field the card reads but the editor must not
    // write.
    student(u"ad"_s, {{"fullName", "ليث"}, {"homeAddress", "البصرة - الجزائر"}});
    InvestorSchoolStudentsPage *page = open(false);
    EXPECT_EQ(cardText(page, u"ad"_s, u"studentAddress"_s), u"العنوان: البصرة - الجزائر"_s);
    struct Case { QString typed; QString stored; QString bar; };
    const Case cases[] = {
        {u"  البصرة - العشار  "_s, u"البصرة - العشار"_s, u"تم حفظ عنوان الطالب"_s},
        {u"   "_s, u""_s, u"تم حذف عنوان الطالب"_s},
    };
    // The cases build on each other: the second starts from the address stored by the first.
    for (const Case &c : cases) {
        QPushButton *edit = findShown<QPushButton>(card(page, u"ad"_s), u"studentAddressEdit"_s);
        ASSERT_NE(edit, nullptr);
        // There is an address to show in both rounds, from homeAddress and then from address, so
        // the button offers an edit each time.
        EXPECT_EQ(edit->text(), u"تعديل"_s);
        tap(edit);
        QDialog *dialog = openDialog(u"studentAddressDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(find<QLabel>(dialog, u"dialogTitle"_s)->text(), u"تعديل عنوان الطالب"_s);
        // The typed text is trimmed before it is stored, so spaces alone come down to nothing and
        // bring the bar for a removal.
        find<QPlainTextEdit>(dialog, u"studentAddressField"_s)->setPlainText(c.typed);
        find<QPushButton>(dialog, u"studentAddressSave"_s)->click();
        ASSERT_TRUE(barSays(c.bar));
        const QVariantMap after = stored(u"students"_s, u"ad"_s);
        EXPECT_EQ(after.value(u"address"_s), QVariant(c.stored));
        // The older field survives both writes, which is what the card falls back to at the end.
        EXPECT_EQ(after.value(u"homeAddress"_s), QVariant(u"البصرة - الجزائر"_s));
        EXPECT_FALSE(after.value(u"updatedAt"_s).toString().isEmpty());
    }
    // The empty address falls back to the other field on the card.
    EXPECT_TRUE(waitUntil([&] { return cardText(page, u"ad"_s, u"studentAddress"_s) == u"العنوان: البصرة - الجزائر"_s; }));
}

// --- Payment reminders

TEST_F(InvestorSchoolStudentsTest, ASchoolReminderGoesOnlyToStudentsWhoOweAndAPaidGradeAsksNothing)
{
    // Of 300,000, r1 owes all, r2 owes 300,000 - 100,000 = 200,000 and r3 nothing. r4 has no fee,
    // and p1 is alone in its grade with the fee paid, stored as text.
    student(u"r1"_s, {{"fullName", "أول"}, {"gradeName", "الأول الابتدائي"}, {"tuitionFee", 300000}});
    student(u"r2"_s, {{"fullName", "ثان"}, {"gradeName", "الأول الابتدائي"}, {"tuitionFee", 300000},
                      {"tuitionPaid", 100000}});
    student(u"r3"_s, {{"fullName", "ثالث"}, {"gradeName", "الأول الابتدائي"}, {"tuitionFee", 300000},
                      {"tuitionPaid", 300000}});
    student(u"r4"_s, {{"fullName", "رابع"}, {"gradeName", "الأول الابتدائي"}});
    student(u"p1"_s, {{"fullName", "خامس"}, {"gradeName", "الثالث الابتدائي"}, {"tuitionFee", 200000},
                      {"tuitionPaid", "200000"}});
    InvestorSchoolStudentsPage *page = open(false);

    // A grade whose students have all paid: the bar, and no date picker.
    const QList<QWidget *> groups = page->findChildren<QWidget *>(u"investorGradeGroup"_s);
    // One group for each of the two grades; the second, الثالث الابتدائي, holds only p1.
    ASSERT_EQ(groups.size(), 2);
    // Counts finished reminder flows. Waiting for the first one to end gives the picker check
    // below its meaning: the flow is over, so a picker can't still be on its way.
    int flows = 0;
    QObject::connect(page, &InvestorSchoolStudentsPage::flowFinished, page, [&flows] { ++flows; });
    tap(find<QToolButton>(groups.at(1), u"investorGradeReminder"_s));
    ASSERT_TRUE(barSays(u"لا يوجد طلاب مستحقون للتسديد ضمن صف الثالث الابتدائي"_s));
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    EXPECT_EQ(NorvoDialogs::findOpen(u"norvoDatePicker"_s), nullptr);

    // The whole school: two owe.
    tap(findShown<QPushButton>(page, u"investorSchoolReminder"_s));
    const QDate day = confirmDueDate();
    // The picker offers a day one week ahead, and it was confirmed unchanged.
    EXPECT_EQ(day, QDate::currentDate().addDays(7));
    QDialog *confirm = openDialog(u"paymentReminderBatchDialog"_s);
    ASSERT_NE(confirm, nullptr);
    // The count is made before anything is sent. Only r1 and r2 are in it: r3 and p1 have paid,
    // and r4 has no fee to owe.
    EXPECT_EQ(find<QLabel>(confirm, u"dialogText"_s)->text(),
              u"سيتم إرسال الإشعار إلى 2 طالب ضمن المدرسة كاملة.\nالطلاب المكتمل قسطهم مستثنون تلقائياً."_s);
    // Nothing goes out on the date alone; a batch needs this second confirmation.
    find<QPushButton>(confirm, u"paymentReminderBatchSend"_s)->click();
    ASSERT_TRUE(barSays(u"تم إرسال 2 إشعار تسديد"_s));

    QStringList reminded;
    for (const QVariantMap &notice : storedIn(u"notifications"_s)) {
        EXPECT_EQ(notice.value(u"type"_s), QVariant(u"dovranePaymentReminder"_s));
        EXPECT_EQ(notice.value(u"schoolId"_s), QVariant(u"s1"_s));
        reminded << notice.value(u"studentId"_s).toString();
    }
    // One notice for each student who owes, in the order of creation, and none for the other
    // three.
    EXPECT_EQ(reminded, (QStringList{u"r1"_s, u"r2"_s}));
}

TEST_F(InvestorSchoolStudentsTest, ASingleReminderAsksForTheDayAndCancellingSendsNothing)
{
    // The fee is wholly unpaid, which is what puts the reminder button on the card.
    student(u"one"_s, {{"fullName", "أول"}, {"tuitionFee", 300000}});
    InvestorSchoolStudentsPage *page = open(false);
    QPushButton *remind = findShown<QPushButton>(card(page, u"one"_s), u"studentReminderButton"_s);
    ASSERT_NE(remind, nullptr);

    tap(remind);
    QDialog *picker = openDialog(u"norvoDatePicker"_s);
    ASSERT_NE(picker, nullptr);
    auto *calendar = picker->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar->minimumDate(), today);
    // The range runs from today to 1 January two years on: on a day in 2030 the last choice would
    // be 1 January 2032.
    EXPECT_EQ(calendar->maximumDate(), QDate(today.year() + 2, 1, 1));
    picker->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    // The dialog has to be gone first, or the next search for a picker could find the cancelled
    // one.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"norvoDatePicker"_s) == nullptr; }));
    EXPECT_TRUE(storedIn(u"notifications"_s).isEmpty());

    // The same button starts the flow again, so cancelling must not leave it blocked.
    tap(remind);
    confirmDueDate();
    // A single reminder goes out right after the date; there is no batch dialog to confirm in
    // between.
    ASSERT_TRUE(barSays(u"تم إرسال تذكير التسديد للطالب"_s));
    // Exactly one, so the cancelled round left nothing behind that was sent later.
    EXPECT_EQ(storedIn(u"notifications"_s).size(), 1);
}

// --- The chat link

TEST_F(InvestorSchoolStudentsTest, TheChatButtonOpensThePreparedMessageForTheGuardian)
{
    // The amount in the message is the remainder: 1,250,000 - 250,000 = 1,000,000.
    student(u"w"_s, {{"fullName", "نور"}, {"phone", "0770 123 4567"}, {"tuitionFee", 1250000},
                     {"tuitionPaid", 250000}});
    InvestorSchoolStudentsPage *page = open(false);
    tap(findShown<QPushButton>(card(page, u"w"_s), u"studentWhatsAppButton"_s));
    ASSERT_TRUE(waitUntil([&] { return openedUrls.size() == 1; }));
    const QUrl link(openedUrls.first());
    // The local 0770 123 4567 appears in the link as 9647701234567, in the form the number rules
    // above lay down.
    EXPECT_TRUE(openedUrls.first().startsWith(AppSettings::chatLinkBase() + u"9647701234567?"_s))
        << openedUrls.first().toStdString();
    // Decoded in full, so the Arabic text and the line breaks can be compared as the guardian
    // would read them.
    EXPECT_EQ(QUrlQuery(link).queryItemValue(u"text"_s, QUrl::FullyDecoded),
              u"السلام عليكم، ولي أمر الطالب نور.\nنود تذكيركم بأن المبلغ المتبقي من القسط المدرسي هو 1,000,000"
              " دينار.\nمع التقدير - إدارة مدرسة النور"_s);

    // No application takes the link.
    NorvoUi::setOpenUrlHandler([](const QUrl &) { return false; });
    // The handler set above answers false, meaning that the link was not opened, and the page has
    // to say so in its bar.
    tap(findShown<QPushButton>(card(page, u"w"_s), u"studentWhatsAppButton"_s));
    EXPECT_TRUE(barSays(u"تعذر فتح واتساب على هذا الجهاز"_s));
}

// --- Summary mode

TEST_F(InvestorSchoolStudentsTest, SummaryModeShowsNoToolsAndEachStudentsPaymentHistory)
{
    student(u"h"_s, {{"fullName", "حسن"}, {"tuitionFee", 500000}, {"tuitionPaid", 300000}, {"phone", "07701234567"}});
    student(u"n"_s, {{"fullName", "نادية"}, {"tuitionFee", 500000}});
    // All payments go to student h of s1, which leaves n as the student without any.
    const auto payment = [](const QString &id, QJsonObject fields) {
        fields.insert(u"schoolId"_s, u"s1"_s);
        fields.insert(u"studentId"_s, u"h"_s);
        StandIn::seedDocument(u"tuition_payments"_s, id, fields);
    };
    // The three records differ in where their data sits. The first has a paymentDate and a note of
    // spaces only, the second an amount as text and just a createdAt, and the third no date, a
    // fraction, and a description in place of a note.
    payment(u"older"_s, {{"amount", 100000}, {"paymentDate", "2026-02-01T09:00:00.000Z"}, {"note", "  "}});
    payment(u"newer"_s, {{"amount", "200000"}, {"createdAt", "2026-03-10T09:00:00.000Z"}, {"note", "الدفعة الثانية"}});
    payment(u"undated"_s, {{"amount", 1500.5}, {"description", "قديمة"}});

    InvestorSchoolStudentsPage *page = open(true);
    // These are the tools of the normal mode. h owes money and has a phone, so the reminder and
    // chat buttons would be on show for this student if the mode didn't hide them.
    for (const QString &name : {u"investorSchoolReminder"_s, u"investorGradeReminder"_s, u"studentLockButton"_s,
                                u"studentPhoneEdit"_s, u"studentAddressEdit"_s, u"studentReminderButton"_s,
                                u"studentWhatsAppButton"_s})
        EXPECT_EQ(findShown<QWidget>(page, name), nullptr) << name.toStdString();
    // The history button doesn't depend on there being payments: n has none and still gets it.
    EXPECT_NE(findShown<QPushButton>(card(page, u"n"_s), u"studentHistoryButton"_s), nullptr);
    QPushButton *history = findShown<QPushButton>(card(page, u"h"_s), u"studentHistoryButton"_s);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->text(), u"تفاصيل الدفعات السابقة"_s);

    tap(history);
    NorvoBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    EXPECT_EQ(shownText(sheet->content(), u"paymentHistoryTitle"_s), u"دفعات حسن"_s);
    // The rows can arrive after the sheet has opened, so the test waits for all three before
    // reading them.
    ASSERT_TRUE(waitUntil([&] { return sheet->content()->findChildren<QWidget *>(u"paymentHistoryRow"_s).size() == 3; }));
    saveScreenshot(window.get(), u"investor_school_students_history"_s);
    QStringList amounts, days, notes;
    for (QWidget *row : sheet->content()->findChildren<QWidget *>(u"paymentHistoryRow"_s)) {
        amounts << shownText(row, u"paymentHistoryAmount"_s);
        days << shownText(row, u"paymentHistoryDate"_s);
        notes << shownText(row, u"paymentHistoryNote"_s);
    }
    // Newest first, with the undated payment last: 10 March, dated by its createdAt, then 1
    // February. Amounts are shown without fractions, so 1500.5 becomes 1,501.
    EXPECT_EQ(amounts, (QStringList{u"200,000 دينار"_s, u"100,000 دينار"_s, u"1,501 دينار"_s}));
    EXPECT_EQ(days, (QStringList{u"2026/03/10"_s, u"2026/02/01"_s, QString()}));
    // A note of spaces only counts as no note, and a description is shown where the note is
    // missing.
    EXPECT_EQ(notes, (QStringList{u"الدفعة الثانية"_s, QString(), u"قديمة"_s}));
    sheet->close();
    // The first sheet must be gone before the next tap, or the wait below would accept it as the
    // sheet for n.
    ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(page) == nullptr; }));

    tap(findShown<QPushButton>(card(page, u"n"_s), u"studentHistoryButton"_s));
    ASSERT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }));
    // Polled as well, because the message can only appear once the read for this student has come
    // back empty.
    EXPECT_TRUE(waitUntil([&] {
        return shownText(sheet->content(), u"paymentHistoryMessage"_s) == u"لا توجد دفعات مسجلة"_s;
    }));
}

} // namespace
