// The transport fees as the signed-in accounts department sets them: the schools, one school's
// transport students by grade, one grade's students by section with their fees, and the fee dialog
// that merges a typed fee into the student's transport link (and refuses what is no fee).
#include "ui_fixture.h"
#include "widget_input.h"

#include "investor/transport_fee_edit_dialog.h"
#include "investor/transport_fee_kit.h"
#include "investor/transport_fees_page.h"
#include "investor/transport_grade_students_fees_page.h"
#include "investor/transport_students_fees_page.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/pro_card.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <variant>

namespace {

// --- Rules that need no backend

TEST(TransportFeeRules, ShowsAStoredFeeOnlyWhenItReadsAsAnAmountAboveZero)
{
    // `stored` is the raw field value as the document holds it, and `shown` is the whole label
    // text, currency included.
    struct Case { QVariant stored; QString shown; };
    // Amounts are rounded to whole numbers and grouped by thousands, so 450.4 gives 450 and 2.5
    // gives 3. Zero, negatives, null and unreadable text all share one placeholder. The bool needs
    // its own case because QVariant would convert true to 1, which would then show as a fee of
    // one.
    const Case cases[] = {
        {QVariant(250000), u"250,000 د.ع"_s},
        {QVariant(1000000.0), u"1,000,000 د.ع"_s},
        {QVariant(2.5), u"3 د.ع"_s},               // halves away from zero
        {QVariant(u"300000"_s), u"300,000 د.ع"_s},  // a number stored as text
        {QVariant(u" 450.4 "_s), u"450 د.ع"_s},
        {QVariant(u"1,000"_s), u"غير محددة"_s},     // commas do not read as a number
        {QVariant(u"خمسمئة"_s), u"غير محددة"_s},
        {QVariant(0), u"غير محددة"_s},
        {QVariant(-5000), u"غير محددة"_s},
        {QVariant(), u"غير محددة"_s},
        {QVariant(true), u"غير محددة"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TransportFeeKit::_money(c.stored), c.shown) << c.stored.toString().toStdString();
}

TEST(TransportFeeRules, ReadsTypedFeesWithSpacesAndCommasAndRefusesTheRest)
{
    // An empty optional means that the text is refused. Zero is an accepted fee, so it has to stay
    // distinct from a refusal.
    struct Case { QString typed; std::optional<double> fee; };
    // Spaces and commas are dropped wherever they stand, so "  1, 250 ,000  " reads as 1250000,
    // and Arabic-Indic digits count as digits. What is left must be one complete number, which
    // rules out "12abc" and "1.2.3", and " , " leaves nothing to read. The 400 nines exceed the
    // range of a double and must be refused, not stored as infinity.
    const Case cases[] = {
        {u"500000"_s, 500000.0},
        {u"1 000 000"_s, 1000000.0},
        {u"1,000,000"_s, 1000000.0},
        {u"  1, 250 ,000  "_s, 1250000.0},
        {u"1\u00a0000"_s, 1000.0},  // a no-break space from a pasted number
        {u"750.5"_s, 750.5},
        {u"١٢٠٠"_s, 1200.0},
        {u"0"_s, 0.0},
        {u"-0"_s, 0.0},
        {u"-5"_s, std::nullopt},
        {u"- 1,000"_s, std::nullopt},
        {u"abc"_s, std::nullopt},
        {u"12abc"_s, std::nullopt},
        {u"1.2.3"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" , "_s, std::nullopt},
        {QString(400, u'9'), std::nullopt},  // no finite number
    };
    for (const Case &c : cases) {
        const std::optional<double> fee = TransportFeeKit::typedFee(c.typed);
        EXPECT_EQ(fee, c.fee) << c.typed.toStdString();
        // Negative zero compares equal to zero, so the check above cannot tell them apart. The
        // sign bit shows that "-0" became a plain 0 that can be stored and printed without a
        // minus.
        if (fee && *fee == 0)
            EXPECT_FALSE(std::signbit(*fee)) << c.typed.toStdString();
    }
}

TEST(TransportFeeRules, PlacesALinkInItsGradeAndSection)
{
    struct Case { QVariantMap link; QString grade; QString section; };
    // `gradeName` wins over `grade`, and `sectionName` over `section`; the second name is used
    // when the first is absent, null or blank. In the first case both are present, so " الأول " is
    // taken and trimmed and "الثاني" is ignored. Numbers are turned into text, and a link with
    // neither name gets the placeholder group and not an empty title.
    const Case cases[] = {
        {{{u"gradeName"_s, u" الأول "_s}, {u"grade"_s, u"الثاني"_s}, {u"sectionName"_s, u"أ"_s}, {u"section"_s, u"ب"_s}},
         u"الأول"_s, u"أ"_s},
        {{{u"grade"_s, u"الثاني"_s}, {u"section"_s, u" ب "_s}}, u"الثاني"_s, u"ب"_s},
        {{{u"gradeName"_s, QVariant()}, {u"grade"_s, u"الثالث"_s}}, u"الثالث"_s, u"بدون شعبة"_s},
        {{{u"gradeName"_s, u"  "_s}, {u"sectionName"_s, u""_s}}, u"صف غير محدد"_s, u"بدون شعبة"_s},
        {{}, u"صف غير محدد"_s, u"بدون شعبة"_s},
        {{{u"gradeName"_s, 5}, {u"sectionName"_s, 2}}, u"5"_s, u"2"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TransportFeeKit::_gradeOf(c.link), c.grade);
        EXPECT_EQ(TransportFeeKit::_sectionOf(c.link), c.section);
    }
}

TEST(TransportFeeRules, PrefillsTheDialogWithTheStoredValueUnlessItIsBlank)
{
    // The field gets the raw text and not the formatted amount, so 250000 comes without separators
    // or currency.
    EXPECT_EQ(_TransportFeeEditDialog::initialText(QVariant(250000)), u"250000"_s);
    // This value shows as "غير محددة" in the list, yet the dialog still offers it, because typed
    // commas are accepted and saving turns it into a number.
    EXPECT_EQ(_TransportFeeEditDialog::initialText(QVariant(u"1,000"_s)), u"1,000"_s);
    // Blank text becomes truly empty, since a QLineEdit shows its placeholder only while it holds
    // no characters at all.
    EXPECT_EQ(_TransportFeeEditDialog::initialText(QVariant(u"   "_s)), QString());
    EXPECT_EQ(_TransportFeeEditDialog::initialText(QVariant()), QString());
}

// --- The screens against the stand-in, as the accounts department

const QString kTransportFeesPassword = u"transport-fees-1"_s;

// Signs in an investor account that lists only school s1 and gives each test a fresh navigator
// window. Links are seeded and checked behind the client's back, while the pages under test read
// and write as that account.
class TransportFeesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The key is static and outlives a single test, so it is cleared before this test builds
        // its own navigator.
        NorvoAppNavigator::key() = nullptr;
        // Only s1 is listed here. The tests use s2 as a school of somebody else, so adding it to
        // this account would break them.
        seedAccount(u"inv.transport"_s, kTransportFeesPassword,
                    {{"role", "investor"}, {"isActive", true}, {"fullName", "حسابات النقل"},
                     {"schoolIds", QJsonArray{"s1"}}});
        // The account has to exist before the sign-in, and the sign-in has to come before any page
        // is built, because the pages load their data as the signed-in user.
        signInAs(u"inv.transport"_s, kTransportFeesPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 1100);
        // An empty page at the bottom gives the window a depth of 1, which is what a test returns
        // to after popping its own page.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so that its pages are gone before the base fixture takes down
        // what they work against.
        window.reset();
        UiTest::TearDown();
    }

    // A student's transport link at the school, with the transport on unless the fields say otherwise.
    static void seedLink(const QString &id, const QString &school, QJsonObject fields)
    {
        // The student id doubles as the document id. Both inserts overwrite a value of the same
        // name in `fields`, so a caller cannot set a different student or school through it.
        fields.insert(u"studentId"_s, id);
        fields.insert(u"schoolId"_s, school);
        // The flag is added only when absent, which lets a test pass false or even the text "true"
        // and have it stored unchanged.
        if (!fields.contains(u"transportEnabled"_s))
            fields.insert(u"transportEnabled"_s, true);
        StandIn::seedDocument(u"transport_assignments"_s, id, fields);
    }

    // The link's data as stored, read past the client.
    static QVariantMap storedLink(const QString &id)
    {
        StandIn::Request r;
        // The document path is percent-encoded as one value, so a1 is asked for as
        // transport_assignments%2Fa1 and no character of the id can alter the query.
        r.path = u"/rest/v1/norvo_documents?select=data&path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(u"transport_assignments/"_s + id));
        // The service key returns the whole document, including fields such as `driverUid` that
        // the department's own read leaves out. That is what lets a test prove that a save left
        // them alone.
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        const QVariantList rows = NorvoJson::parse(result.body).toList();
        // No matching row gives an empty map, the same result as a link whose data is empty.
        return rows.isEmpty() ? QVariantMap() : rows.first().toMap().value(u"data"_s).toMap();
    }

    // Pushes a page and returns it once the animation has ended and its data has arrived. The
    // `requires` test lets pages without an `isLoaded()` method use the same helper; for them the
    // end of the animation is enough.
    template <typename Page>
    Page *show(Page *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        if constexpr (requires { page->isLoaded(); })
            EXPECT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        return page;
    }

    QWidget *tapAndWaitForTop(ProCard *card)
    {
        // The depth is read before the tap, because afterwards the new page may already be
        // counted. Exactly one more page is expected.
        const int before = window->depth();
        tap(find<QWidget>(card, u"proCardTapArea"_s));
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << card->title().toStdString();
        // A timeout gives null, and `qobject_cast` passes null on, so the caller's ASSERT_NE stops
        // the test before the page is used.
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    // Taps the student's card and waits for the fee dialog.
    static QDialog *openFeeDialog(TransportGradeStudentsFeesPage *page, const QString &id)
    {
        QWidget *card = page->card(id);
        EXPECT_NE(card, nullptr) << id.toStdString();
        if (!card)
            return nullptr;
        tap(card);
        QDialog *dialog = nullptr;
        // The lambda stores what it finds in `dialog` while it polls. The result of the wait is
        // not needed: after a timeout `dialog` is still null, and callers assert on that.
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"transportFeeEditDialog"_s)) != nullptr; });
        return dialog;
    }

    // Finds the editor widget inside the dialog frame, which is where the saving state can be
    // asked for. A null dialog gives null.
    static _TransportFeeEditDialog *feeEditor(QDialog *dialog)
    {
        return dialog ? dialog->findChild<_TransportFeeEditDialog *>(u"transportFeeEdit"_s) : nullptr;
    }

    // Returns a copy of the row, so the result stays valid when the page rebuilds its list after a
    // change. An unknown id gives an empty optional.
    static std::optional<TransportGradeStudentsFeesPage::Row> rowOf(const TransportGradeStudentsFeesPage *page,
                                                                   const QString &id)
    {
        for (const TransportGradeStudentsFeesPage::Row &row : page->rows()) {
            if (row.id == id)
                return row;
        }
        return std::nullopt;
    }

    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(TransportFeesTest, TheSchoolsListOpensTheTransportStudentsCountedByGradeInAcademicOrder)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الثاني الابتدائي"}, {"studentName", "علي"}});
    seedLink(u"a2"_s, u"s1"_s, {{"gradeName", "الثاني الابتدائي"}, {"studentName", "عمر"}});
    // This link carries only the older `grade` name and must still be counted under its grade.
    seedLink(u"a3"_s, u"s1"_s, {{"grade", "الأول الابتدائي"}, {"studentName", "سارة"}});
    seedLink(u"a4"_s, u"s1"_s, {{"studentName", "بلا صف"}});
    // Neither a5 nor a6 counts: one is switched off and the other holds the text "true" where a
    // real bool is required. They are the only links of the third grade, so that grade must not
    // appear at all.
    seedLink(u"a5"_s, u"s1"_s, {{"gradeName", "الثالث الابتدائي"}, {"transportEnabled", false}});
    seedLink(u"a6"_s, u"s1"_s, {{"gradeName", "الثالث الابتدائي"}, {"transportEnabled", "true"}});
    // Another department's school: neither read nor counted.
    seedLink(u"b1"_s, u"s2"_s, {{"gradeName", "الأول الابتدائي"}});

    {
        // An account without schools gets a message and no cards. The page is popped again so that
        // the real list starts from depth 1.
        auto *none = show(new TransportFeesPage({}));
        EXPECT_EQ(shownText(none, u"transportFeesEmpty"_s), u"لا توجد مدارس مرتبطة بهذا الحساب"_s);
        EXPECT_TRUE(none->cards().isEmpty());
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }

    // The second school has no name and must fall back to the general title "مدرسة".
    auto *schools = new TransportFeesPage({QVariantMap{{u"_documentId"_s, u"s1"_s}, {u"name"_s, u"مدرسة النور"_s}},
                                           QVariantMap{{u"_documentId"_s, u"s9"_s}}});
    window->push(schools);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    EXPECT_EQ(shownText(schools, u"transportFeesTitle"_s), u"أجور النقل"_s);
    ASSERT_EQ(schools->cards().size(), 2);
    EXPECT_EQ(schools->cards().at(0)->title(), u"مدرسة النور"_s);
    EXPECT_EQ(schools->cards().at(1)->title(), u"مدرسة"_s);
    EXPECT_EQ(schools->cards().at(0)->subtitle(), u"طلاب النقل المشتركين وتحديد الأجور لكل طالب"_s);

    auto *grades = qobject_cast<TransportStudentsFeesPage *>(tapAndWaitForTop(schools->cards().at(0)));
    ASSERT_NE(grades, nullptr);
    EXPECT_EQ(grades->schoolId(), u"s1"_s);
    ASSERT_TRUE(waitUntil([&] { return grades->isLoaded(); }));
    EXPECT_EQ(shownText(grades, u"transportStudentsFeesTitle"_s), u"أجور النقل - مدرسة النور"_s);
    // The second grade was seeded first, yet the first grade leads. a3 makes up the first grade,
    // a1 and a2 the second, and a4 the group without a grade, which comes last.
    const QList<QPair<QString, int>> expected{
        {u"الأول الابتدائي"_s, 1}, {u"الثاني الابتدائي"_s, 2}, {u"صف غير محدد"_s, 1}};
    EXPECT_EQ(grades->grades(), expected);
    ASSERT_EQ(grades->cards().size(), 3);
    EXPECT_EQ(grades->cards().at(1)->subtitle(), u"2 طالب مشترك بالنقل"_s);

    // The entry without a grade opens a screen of exactly that record.
    auto *ungraded = qobject_cast<TransportGradeStudentsFeesPage *>(tapAndWaitForTop(grades->cards().at(2)));
    ASSERT_NE(ungraded, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ungraded->isLoaded(); }));
    EXPECT_EQ(shownText(ungraded, u"transportGradeFeesTitle"_s), u"صف غير محدد - أجور النقل"_s);
    ASSERT_EQ(ungraded->rows().size(), 1);
    EXPECT_EQ(ungraded->rows().first().id, u"a4"_s);
    EXPECT_EQ(ungraded->rows().first().name, u"بلا صف"_s);
}

TEST_F(TransportFeesTest, ASchoolWithoutTransportStudentsSaysSo)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"transportEnabled", false}});
    // a2 starts out enabled and is then seeded again directly, because `seedLink` would put the
    // flag back in.
    seedLink(u"a2"_s, u"s1"_s, {{"gradeName", "الأول"}});
    // A link without the flag is no transport student either.
    StandIn::seedDocument(u"transport_assignments"_s, u"a2"_s, {{"schoolId", "s1"}, {"gradeName", "الأول"}});

    auto *grades = show(new TransportStudentsFeesPage(u"s1"_s, u"مدرسة النور"_s));
    EXPECT_EQ(shownText(grades, u"transportStudentsFeesMessage"_s), u"لا يوجد طلاب مشتركين بالنقل في هذه المدرسة."_s);
    EXPECT_TRUE(grades->cards().isEmpty());

    // The grade does have links, but none that is enabled, so this page must apply the same filter
    // as the list of grades.
    auto *students = show(new TransportGradeStudentsFeesPage(u"s1"_s, u"الأول"_s));
    EXPECT_EQ(shownText(students, u"transportGradeFeesMessage"_s), u"لا يوجد طلاب في هذا الصف."_s);
}

TEST_F(TransportFeesTest, HeadsSectionsOnlyWhereTheyTellStudentsApartAndNumbersEachFromOne)
{
    // The first grade has no sections; the second one named section; the third three sections.
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "سارة"}});
    seedLink(u"a2"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "أحمد"}});
    seedLink(u"b1"_s, u"s1"_s, {{"gradeName", "الثاني"}, {"sectionName", "أ"}, {"studentName", "هدى"}});
    seedLink(u"c1"_s, u"s1"_s, {{"gradeName", "الثالث"}, {"studentName", "نور"}});
    seedLink(u"c2"_s, u"s1"_s, {{"gradeName", "الثالث"}, {"sectionName", "ب"}, {"studentName", "زيد"}});
    // c3 names its section in `section` and c2 in `sectionName`; both belong under the one heading
    // "الشعبة ب".
    seedLink(u"c3"_s, u"s1"_s, {{"gradeName", "الثالث"}, {"section", "ب"}, {"studentName", "باسم"}});
    // Without a student name the row shows "طالب" and is still listed and numbered.
    seedLink(u"c4"_s, u"s1"_s, {{"gradeName", "الثالث"}, {"sectionName", "أ"}});

    using Row = TransportGradeStudentsFeesPage::Row;
    // What one grade's page must show; `numbered` and `names` run in the same order as the page's
    // rows.
    struct Case
    {
        QString grade;
        QStringList headings;
        QList<QPair<QString, int>> numbered; // id and number, in order
        QStringList names;
    };
    // Students are ordered by name within a section, and the numbers restart at each one. In the
    // third grade أ holds c4 as 1, ب holds c3 (باسم) as 1 and c2 (زيد) as 2, and c1 without a
    // section comes last as 1 again. A grade where nobody has a section gets no heading, but a
    // single named section does.
    const Case cases[] = {
        {u"الأول"_s, {}, {{u"a2"_s, 1}, {u"a1"_s, 2}}, {u"أحمد"_s, u"سارة"_s}},
        {u"الثاني"_s, {u"الشعبة أ"_s}, {{u"b1"_s, 1}}, {u"هدى"_s}},
        {u"الثالث"_s, {u"الشعبة أ"_s, u"الشعبة ب"_s, u"بدون شعبة"_s},
         {{u"c4"_s, 1}, {u"c3"_s, 1}, {u"c2"_s, 2}, {u"c1"_s, 1}},
         {u"طالب"_s, u"باسم"_s, u"زيد"_s, u"نور"_s}},
    };
    for (const Case &c : cases) {
        // Each round pushes another page onto the same window and leaves the earlier ones below
        // it, so the lookups that follow start from this page and not from the window.
        auto *page = show(new TransportGradeStudentsFeesPage(u"s1"_s, c.grade));
        EXPECT_EQ(page->headings(), c.headings) << c.grade.toStdString();
        QList<QPair<QString, int>> numbered;
        QStringList names;
        for (const Row &row : page->rows()) {
            numbered.append({row.id, row.number});
            names << row.name;
        }
        EXPECT_EQ(numbered, c.numbered) << c.grade.toStdString();
        EXPECT_EQ(names, c.names) << c.grade.toStdString();
        // What is drawn: one heading widget per heading, one card per student.
        int headingWidgets = 0;
        // Only labels that bear an expected heading text are counted, so a lost or doubled heading
        // changes the number.
        for (QLabel *label : page->findChildren<QLabel *>(u"transportGradeFeesSectionTitle"_s))
            headingWidgets += c.headings.contains(label->text()) ? 1 : 0;
        EXPECT_EQ(headingWidgets, c.headings.size()) << c.grade.toStdString();
        for (const auto &[id, number] : c.numbered) {
            QWidget *card = page->card(id);
            ASSERT_NE(card, nullptr) << id.toStdString();
            EXPECT_EQ(find<QLabel>(card, u"transportGradeFeesNumber"_s)->text(), QString::number(number));
        }
    }
}

TEST_F(TransportFeesTest, ShowsEachFeeInBlueWhenStoredAndInGreyWhenMissing)
{
    struct Case { QString id; QJsonValue fee; QString shown; bool stored; };
    // Text and colour follow different rules. f3 and f4 hold a value that does not read as an
    // amount above zero, so they show "غير محددة" and still count as stored. Only f5, which has no
    // field at all, counts as lacking a fee.
    const Case cases[] = {
        {u"f1"_s, 250000, u"أجور النقل: 250,000 د.ع"_s, true},
        {u"f2"_s, u"300000"_s, u"أجور النقل: 300,000 د.ع"_s, true},
        {u"f3"_s, u"1,000"_s, u"أجور النقل: غير محددة"_s, true},
        {u"f4"_s, 0, u"أجور النقل: غير محددة"_s, true},
        {u"f5"_s, QJsonValue::Undefined, u"أجور النقل: غير محددة"_s, false},
    };
    for (const Case &c : cases) {
        QJsonObject fields{{"gradeName", "الأول"}, {"studentName", c.id}};
        // Undefined stands for a link without the field, so nothing is inserted for it.
        if (!c.fee.isUndefined())
            fields.insert(u"dovraneTransportFee"_s, c.fee);
        seedLink(c.id, u"s1"_s, fields);
    }
    auto *page = show(new TransportGradeStudentsFeesPage(u"s1"_s, u"الأول"_s));
    for (const Case &c : cases) {
        const std::optional<TransportGradeStudentsFeesPage::Row> row = rowOf(page, c.id);
        ASSERT_TRUE(row) << c.id.toStdString();
        EXPECT_EQ(row->fee, c.shown) << c.id.toStdString();
        EXPECT_EQ(row->hasFee, c.stored) << c.id.toStdString();
        auto *label = find<QLabel>(page->card(c.id), u"transportGradeFeesFee"_s);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown);
        // The colour is checked on the drawn label, because `hasFee` alone does not prove that the
        // card uses it.
        EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(),
                  c.stored ? TransportFeeKit::feeStoredColour : TransportFeeKit::feeMissingColour)
            << c.id.toStdString();
    }
}

TEST_F(TransportFeesTest, ASavedFeeIsStoredAsANumberAndShowsInTheList)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "علي"}, {"driverUid", "drv-1"},
                                {"contractorUid", "ctr-1"}, {"driverName", "سائق"}});
    seedLink(u"a2"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "عمر"}, {"dovraneTransportFee", "1,000"}});
    auto *page = show(new TransportGradeStudentsFeesPage(u"s1"_s, u"الأول"_s));

    // The field starts with the stored value's text form: a saved fee is a decimal number, whose
    // text form may carry ".0", so those are compared as the numbers they read as.
    struct Case { QString id; std::variant<QString, double> prefilled; QString typed; double stored; QString shown; };
    // The order matters, since each a1 case starts from what the one before it saved: empty, then
    // 1000000, then 1250000. Saving 0 is allowed and stored as 0, although the list then shows the
    // fee as not set. A null `typed` means that the field is left as it was prefilled.
    const Case cases[] = {
        {u"a1"_s, QString(), u"1 000 000"_s, 1000000, u"أجور النقل: 1,000,000 د.ع"_s},
        {u"a1"_s, 1000000.0, u"1,250,000"_s, 1250000, u"أجور النقل: 1,250,000 د.ع"_s},
        {u"a1"_s, 1250000.0, u"0"_s, 0, u"أجور النقل: غير محددة"_s},
        // Saving a fee stored with commas again stores the number.
        {u"a2"_s, u"1,000"_s, QString(), 1000, u"أجور النقل: 1,000 د.ع"_s},
    };
    for (const Case &c : cases) {
        QDialog *dialog = openFeeDialog(page, c.id);
        ASSERT_NE(dialog, nullptr) << c.typed.toStdString();
        EXPECT_EQ(find<QLabel>(dialog, u"dialogTitle"_s)->text(),
                  u"أجور نقل "_s + (c.id == u"a1"_s ? u"علي"_s : u"عمر"_s));
        auto *field = find<QLineEdit>(dialog, u"transportFeeEditField"_s);
        ASSERT_NE(field, nullptr);
        if (const auto *text = std::get_if<QString>(&c.prefilled))
            EXPECT_EQ(field->text(), *text) << c.typed.toStdString();
        else
            EXPECT_EQ(TransportFeeKit::typedFee(field->text()), std::get<double>(c.prefilled)) << c.typed.toStdString();
        EXPECT_EQ(field->placeholderText(), u"مثال: 500000"_s);
        EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
        // The test is for null and not for empty, because an empty string would clear the field.
        if (!c.typed.isNull())
            field->setText(c.typed);
        find<QPushButton>(dialog, u"transportFeeEditSave"_s)->click();
        ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"transportFeeEditDialog"_s); }))
            << c.typed.toStdString();

        const QVariantMap stored = storedLink(c.id);
        const QVariant fee = stored.value(u"dovraneTransportFee"_s);
        EXPECT_TRUE(NorvoDocumentValues::isNumber(fee)) << c.typed.toStdString();
        EXPECT_EQ(fee.toDouble(), c.stored) << c.typed.toStdString();
        // The list follows the stored link.
        EXPECT_TRUE(waitUntil([&] {
            // The row is looked up anew on every poll, because the list changes only when the
            // update reaches the page.
            const auto row = rowOf(page, c.id);
            return row && row->fee == c.shown;
        })) << c.typed.toStdString();
    }
    // Nothing else of the link changed, the fields the department cannot read included.
    const QVariantMap link = storedLink(u"a1"_s);
    EXPECT_EQ(link.value(u"driverUid"_s).toString(), u"drv-1"_s);
    EXPECT_EQ(link.value(u"contractorUid"_s).toString(), u"ctr-1"_s);
    EXPECT_EQ(link.value(u"driverName"_s).toString(), u"سائق"_s);
    EXPECT_EQ(link.value(u"studentName"_s).toString(), u"علي"_s);
    EXPECT_EQ(link.value(u"transportEnabled"_s), QVariant(true));
}

TEST_F(TransportFeesTest, ARefusedFeeKeepsTheDialogOpenAndWritesNothing)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "علي"}, {"dovraneTransportFee", 300000}});
    auto *page = show(new TransportGradeStudentsFeesPage(u"s1"_s, u"الأول"_s));
    // The whole link is kept, so the later comparisons would notice a change to any field and not
    // just to the fee.
    const QVariantMap before = storedLink(u"a1"_s);

    QDialog *dialog = openFeeDialog(page, u"a1"_s);
    ASSERT_NE(dialog, nullptr);
    auto *field = find<QLineEdit>(dialog, u"transportFeeEditField"_s);
    EXPECT_EQ(field->text(), u"300000"_s);
    // The empty string is the prefilled fee deleted by the user. It is refused like the others and
    // does not remove the stored 300000.
    for (const QString &typed : {u"-5"_s, u"-1,000"_s, u"abc"_s, u"12abc"_s, u""_s, u"1.2.3"_s}) {
        field->setText(typed);
        find<QPushButton>(dialog, u"transportFeeEditSave"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(dialog) == u"أدخل قيمة صحيحة"_s; }))
            << typed.toStdString();
        // Comparing with the same pointer proves that the dialog stayed open and was not closed
        // and opened again.
        EXPECT_EQ(NorvoDialogs::findOpen(u"transportFeeEditDialog"_s), dialog) << typed.toStdString();
        EXPECT_EQ(field->text(), typed);
        // A refusal must leave the editor out of its saving state, or the next press in this loop
        // could not be judged.
        EXPECT_FALSE(feeEditor(dialog)->isSaving());
        if (QWidget *bar = NorvoSnackBar::current(dialog))
            bar->hide(); // the next refusal shows its own bar
    }
    EXPECT_EQ(storedLink(u"a1"_s), before);

    // "إلغاء" closes without a change.
    find<QPushButton>(dialog, u"transportFeeEditCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"transportFeeEditDialog"_s); }));
    EXPECT_EQ(storedLink(u"a1"_s), before);
}

TEST_F(TransportFeesTest, AFailedWriteKeepsTheDialogOpenWithTheTypedFee)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "علي"}});
    auto *page = show(new TransportGradeStudentsFeesPage(u"s1"_s, u"الأول"_s));
    QDialog *dialog = openFeeDialog(page, u"a1"_s);
    ASSERT_NE(dialog, nullptr);
    auto *field = find<QLineEdit>(dialog, u"transportFeeEditField"_s);
    auto *save = find<QPushButton>(dialog, u"transportFeeEditSave"_s);
    field->setText(u"400,000"_s);

    // Just one POST fails, so the first save meets the error and the second press below gets
    // through.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    save->click();
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(dialog).startsWith(u"تعذر حفظ أجور النقل: "_s); }));
    // Text must follow the fixed prefix, so the user also sees the error itself.
    EXPECT_GT(NorvoSnackBar::currentText(dialog).size(), QStringLiteral("تعذر حفظ أجور النقل: ").size());
    EXPECT_EQ(NorvoDialogs::findOpen(u"transportFeeEditDialog"_s), dialog);
    EXPECT_EQ(field->text(), u"400,000"_s);
    // The saving state has to end after an error as well, with both buttons enabled, so that the
    // user can try again or cancel.
    EXPECT_FALSE(feeEditor(dialog)->isSaving());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(find<QPushButton>(dialog, u"transportFeeEditCancel"_s)->isEnabled());
    EXPECT_FALSE(storedLink(u"a1"_s).contains(u"dovraneTransportFee"_s));

    // The same press again writes it.
    save->click();
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"transportFeeEditDialog"_s); }));
    EXPECT_EQ(storedLink(u"a1"_s).value(u"dovraneTransportFee"_s).toDouble(), 400000.0);
}

TEST_F(TransportFeesTest, AFailedSubscriptionShowsItsErrorInPlaceOfTheList)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}});
    // Twenty reads in a row fail, so a repeated read within that number cannot fill the list after
    // all.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    // `show()` waits for `isLoaded()`, so a failed subscription has to count as loaded too;
    // otherwise the page would go on waiting and never reach its message.
    auto *page = show(new TransportStudentsFeesPage(u"s1"_s, u"مدرسة النور"_s));
    const QString message = shownText(page, u"transportStudentsFeesMessage"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل طلاب النقل: "_s)) << message.toStdString();
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل طلاب النقل: ").size());
    EXPECT_TRUE(page->cards().isEmpty());
}

TEST_F(TransportFeesTest, TheDepartmentReadsOnlyItsSchoolsLinksAndChangesOnlyTheFee)
{
    seedLink(u"a1"_s, u"s1"_s, {{"gradeName", "الأول"}, {"studentName", "علي"}, {"driverUid", "drv-1"}});
    seedLink(u"b1"_s, u"s2"_s, {{"gradeName", "الأول"}, {"studentName", "غريب"}});

    const std::optional<QVariantMap> own = wait(NorvoDocumentStore::get(u"transport_assignments"_s, u"a1"_s));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->value(u"studentName"_s).toString(), u"علي"_s);
    // The read succeeds but leaves this field out, although it is stored in the link.
    EXPECT_FALSE(own->contains(u"driverUid"_s));
    // Another school's link comes back as an empty optional, as if it did not exist, and not as an
    // error.
    EXPECT_FALSE(wait(NorvoDocumentStore::get(u"transport_assignments"_s, u"b1"_s)));

    struct Write { QString id; QVariantMap data; };
    // The first two change a field other than the fee on the department's own link; the last sets
    // a fee, but on a link of school s2. Each breaks just one rule, so each refusal has a single
    // cause.
    const Write refused[] = {
        {u"a1"_s, {{u"transportEnabled"_s, false}}},
        {u"a1"_s, {{u"studentName"_s, u"اسم آخر"_s}}},
        {u"b1"_s, {{u"dovraneTransportFee"_s, 1000}}},
    };
    for (const Write &w : refused) {
        EXPECT_ANY_THROW(wait(NorvoDocumentStore::set(u"transport_assignments"_s, w.id, w.data)))
            << w.id.toStdString() << " " << w.data.firstKey().toStdString();
    }
    // The exceptions alone do not show that nothing was written, so the stored links are read with
    // the service key.
    EXPECT_EQ(storedLink(u"a1"_s).value(u"transportEnabled"_s), QVariant(true));
    EXPECT_EQ(storedLink(u"a1"_s).value(u"studentName"_s).toString(), u"علي"_s);
    EXPECT_FALSE(storedLink(u"b1"_s).contains(u"dovraneTransportFee"_s));
}

} // namespace
