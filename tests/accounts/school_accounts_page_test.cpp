#include "accounts/school_accounts_rules.h"
#include "accounts_fixture.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_watermark_card.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- The folder rules, apart from the screen ----

struct FolderCase
{
    const char *what;
    QVariantMap student;
    QString schoolId;
    QString schoolName;
    bool belongs;
};

// Each case gives the student only the field it is about, so a match can only come from that
// field. The folder's id and name are both passed every time, because either may decide.
class SchoolAccountsFolderRule : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SchoolAccountsFolderRule, PutsTheStudentInTheSchoolsFolderOrNot)
{
    const FolderCase &c = GetParam();
    EXPECT_EQ(SchoolAccountsRules::_belongsToFolder(c.student, c.schoolId, c.schoolName), c.belongs) << c.what;
}

// Reduces to النور once the generic words مدرسة and الأهلية are dropped. It is also the title the
// page shows when openAccounts() is called without arguments.
const QString kNoor = u"مدرسة النور الأهلية"_s;

// Ids are compared as trimmed text: "  sch1 " equals sch1, and the number 17 equals "17". Names
// are a second way in: with no id given, مدرسه النور الاهليه reduces to النور and matches. An id
// or name that is empty after this cleaning does not match: "" fails against "  ", and مدرسة أهلية
// fails because no word is left.
INSTANTIATE_TEST_SUITE_P(Students, SchoolAccountsFolderRule, ::testing::Values(
    FolderCase{"schoolId", {{u"schoolId"_s, u"sch1"_s}}, u"sch1"_s, kNoor, true},
    FolderCase{"school_id with blanks", {{u"school_id"_s, u"  sch1 "_s}}, u"sch1"_s, kNoor, true},
    FolderCase{"currentSchoolId as a number", {{u"currentSchoolId"_s, 17}}, u"17"_s, kNoor, true},
    FolderCase{"another school's id", {{u"schoolId"_s, u"sch2"_s}}, u"sch1"_s, kNoor, false},
    FolderCase{"schoolIds list", {{u"schoolIds"_s, QVariantList{u"x"_s, u" sch1"_s}}}, u"sch1"_s, kNoor, true},
    FolderCase{"school_ids list", {{u"school_ids"_s, QVariantList{u"sch1"_s}}}, u"sch1"_s, kNoor, true},
    FolderCase{"schoolIds as a text is no list", {{u"schoolIds"_s, u"sch1"_s}}, u"sch1"_s, kNoor, false},
    FolderCase{"school map id", {{u"school"_s, QVariantMap{{u"id"_s, u"sch1"_s}}}}, u"sch1"_s, kNoor, true},
    FolderCase{"school map schoolId", {{u"school"_s, QVariantMap{{u"schoolId"_s, u"sch1"_s}}}}, u"sch1"_s, kNoor, true},
    FolderCase{"school map name", {{u"school"_s, QVariantMap{{u"name"_s, u"النور"_s}}}}, u"sch1"_s, kNoor, true},
    FolderCase{"school map schoolName", {{u"school"_s, QVariantMap{{u"schoolName"_s, u"ثانوية النور"_s}}}}, u"sch1"_s,
               kNoor, true},
    FolderCase{"schoolName without the generic words", {{u"schoolName"_s, u"النور"_s}}, u"sch1"_s, kNoor, true},
    FolderCase{"school_name spelt with other hamza and teh", {{u"school_name"_s, u"مدرسه النور الاهليه"_s}},
               u"sch1"_s, kNoor, true},
    FolderCase{"currentSchoolName containing the school's", {{u"currentSchoolName"_s, u"النور الجديدة"_s}},
               u"sch1"_s, kNoor, true},
    FolderCase{"a name of generic words only", {{u"schoolName"_s, u"مدرسة أهلية"_s}}, u"sch1"_s, kNoor, false},
    FolderCase{"another school's name", {{u"schoolName"_s, u"مدرسة الفرات"_s}}, u"sch1"_s, kNoor, false},
    FolderCase{"two letters inside the name are too short", {{u"schoolName"_s, u"نو"_s}}, u"sch1"_s, u"النور"_s,
               false},
    FolderCase{"a blank school id matches no blank id", {{u"schoolId"_s, u""_s}}, u"  "_s, kNoor, false},
    FolderCase{"nothing about the school", {{u"fullName"_s, u"طالب"_s}}, u"sch1"_s, kNoor, false}));

struct SchoolNameCase
{
    QString name;
    QString canonical;
};

class SchoolAccountsCanonicalName : public ::testing::TestWithParam<SchoolNameCase> {};

TEST_P(SchoolAccountsCanonicalName, DropsTheGenericWordsInTheirOrder)
{
    EXPECT_EQ(SchoolAccountsRules::_canonicalSchoolName(GetParam().name), GetParam().canonical)
        << GetParam().name.toStdString();
}

// Teh marbuta is normalised as well, so دجلة comes out as دجله. Runs of blanks shrink and the ends
// are trimmed: "  ثانوية   الفرات   للبنين " leaves just الفرات. A name made only of generic
// words, such as مدرسة بنون, ends empty, as does a null one.
INSTANTIATE_TEST_SUITE_P(Names, SchoolAccountsCanonicalName, ::testing::Values(
    SchoolNameCase{u"مدرسة النور الأهلية"_s, u"النور"_s},
    SchoolNameCase{u"  ثانوية   الفرات   للبنين "_s, u"الفرات"_s},
    SchoolNameCase{u"متوسطة دجلة للبنات"_s, u"دجله"_s},
    // "اعدادية" goes before "الاعدادية" is tried, so the article stays.
    SchoolNameCase{u"الإعدادية المركزية"_s, u"ال المركزيه"_s},
    // A generic word inside a longer word goes too.
    SchoolNameCase{u"ثانويةالنور"_s, u"النور"_s},
    SchoolNameCase{u"مدرسة بنون"_s, u""_s},
    SchoolNameCase{QString(), QString()}));

struct SameNameCase
{
    QString first;
    QString second;
    bool same;
};

class SchoolAccountsSameName : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(SchoolAccountsSameName, ComparesCanonicalNames)
{
    const SameNameCase &c = GetParam();
    EXPECT_EQ(SchoolAccountsRules::_sameSchoolName(c.first, c.second), c.same)
        << c.first.toStdString() << " / " << c.second.toStdString();
    EXPECT_EQ(SchoolAccountsRules::_sameSchoolName(c.second, c.first), c.same) << "both ways";
}

// A contained name is enough for a match, provided it is long enough: نور with three letters
// matches النور, نو with two does not. Equal text is not enough on its own: مدرسة against مدرسة
// fails because both reduce to nothing.
INSTANTIATE_TEST_SUITE_P(Names, SchoolAccountsSameName, ::testing::Values(
    SameNameCase{u"مدرسة النور"_s, u"النور الأهلية"_s, true},
    SameNameCase{u"النور"_s, u"النور الجديدة"_s, true},
    SameNameCase{u"نور"_s, u"النور"_s, true},
    SameNameCase{u"نو"_s, u"النور"_s, false},
    SameNameCase{u"مدرسة"_s, u"مدرسة"_s, false},
    SameNameCase{u"الفرات"_s, u"النور"_s, false}));

QueryDocumentSnapshot accountsRulesStudent(const QString &id, const QVariantMap &data)
{
    return QueryDocumentSnapshot(DocumentReference(u"students"_s, id), data);
}

// The input arrives as زيد, مصطفى, آمنة and so on, so a result in arrival order would fail. After
// normalising, احمد comes before امنه because their second letters decide, and ح precedes م.
TEST(SchoolAccountsRulesTest, SortsTheFolderByNormalisedNameAndLeavesOtherSchoolsOut)
{
    const QList<QueryDocumentSnapshot> documents{
        accountsRulesStudent(u"z"_s, {{u"schoolId"_s, u"sch1"_s}, {u"fullName"_s, u"زيد"_s}}),
        accountsRulesStudent(u"m"_s, {{u"schoolId"_s, u"sch1"_s}, {u"fullName"_s, u"مصطفى"_s}}),
        accountsRulesStudent(u"a1"_s, {{u"schoolId"_s, u"sch1"_s}, {u"fullName"_s, u"آمنة"_s}}),
        accountsRulesStudent(u"other"_s, {{u"schoolId"_s, u"sch2"_s}, {u"fullName"_s, u"باسم"_s}}),
        accountsRulesStudent(u"a2"_s, {{u"schoolId"_s, u"sch1"_s}, {u"fullName"_s, u"أحمد"_s}}),
        accountsRulesStudent(u"noname"_s, {{u"schoolId"_s, u"sch1"_s}}),
        accountsRulesStudent(u"b"_s, {{u"schoolId"_s, u"sch1"_s}, {u"fullName"_s, u"احمد"_s}}),
    };
    QStringList ids;
    for (const QueryDocumentSnapshot &student : SchoolAccountsRules::folder(documents, u"sch1"_s, kNoor))
        ids << student.id();
    // A missing name sorts first; أحمد and احمد are one name (kept in arrival order); آمنة reads امنه.
    EXPECT_EQ(ids, (QStringList{u"noname"_s, u"a2"_s, u"b"_s, u"a1"_s, u"z"_s, u"m"_s}));
}

TEST(SchoolAccountsRulesTest, TotalsReadAmountsLenientlyAndAddUpWhatEachStudentStillOwes)
{
    // Text that holds a number counts as that number, other text and missing fields as 0. Fees:
    // 1000 + 500 + 0 = 1500. Paid: 1800 + 0 + 0 = 1800. What is owed is cut off at 0 for each
    // student before adding, 0 + 500 + 0 = 500, whereas 1500 - 1800 would give -300.
    const SchoolAccountsTotals totals = SchoolAccountsRules::totals({
        accountsRulesStudent(u"a"_s, {{u"tuitionFee"_s, u"1000"_s}, {u"tuitionPaid"_s, 1800}}),
        accountsRulesStudent(u"b"_s, {{u"tuitionFee"_s, 500}, {u"tuitionPaid"_s, u"غير رقم"_s}}),
        accountsRulesStudent(u"c"_s, {}),
    });
    EXPECT_EQ(totals.students, 3);
    EXPECT_DOUBLE_EQ(totals.fees, 1500);
    EXPECT_DOUBLE_EQ(totals.paid, 1800);
    // a's surplus does not pay b's fee.
    EXPECT_DOUBLE_EQ(totals.remaining, 500);
}

// ---- The screen against the stand-in ----

class SchoolAccountsPageTest : public AccountsTest
{
protected:
    // fields is a copy, so adding the school leaves the caller's object alone. A schoolId already
    // in it is replaced by the argument.
    static void seedGrade(const QString &id, const QString &schoolId, QJsonObject fields)
    {
        fields.insert(u"schoolId"_s, schoolId);
        StandIn::seedDocument(u"grades"_s, id, fields);
    }

    // One of each kind of student of sch1, and one of another school.
    void seedMixedSchool()
    {
        // The one discounted student: 10 percent off 1000 gives a fee of 900, and 300 paid leaves
        // 600. It has no grade field at all, so it belongs under صف غير محدد.
        seedStudent(u"nograde"_s, u"sch1"_s,
                    {{"fullName", "باسم"}, {"tuitionFee", 1000}, {"tuitionPaid", 300},
                     {"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"}, {"tuitionDiscountValue", 10}});
        seedStudent(u"gradeonly"_s, u"sch1"_s, {{"fullName", "جعفر"}, {"grade", "الثاني"}, {"tuitionFee", 500}});
        // A gradeName of blanks counts as no grade. With its hamza normalised, أحمد sorts before
        // باسم and the rest, which puts this student first in the folder.
        seedStudent(u"blankgrade"_s, u"sch1"_s, {{"fullName", "أحمد"}, {"gradeName", "   "}});
        seedStudent(u"deleted"_s, u"sch1"_s, {{"fullName", "حسن"}, {"gradeName", "الأول"}, {"isDeleted", true}});
        // Deleted and pending at once, to settle which wins: the pending section does.
        seedStudent(u"delpending"_s, u"sch1"_s,
                    {{"fullName", "داود"}, {"isDeleted", true}, {"registrationStatus", "pending_manager"}});
        seedStudent(u"pending"_s, u"sch1"_s,
                    {{"fullName", "زينب"}, {"gradeName", "الأول"}, {"pendingManagerAssignment", true}});
        // The blanks around the status and the reason have to be trimmed, or the status would not
        // be recognised and the label would show them.
        seedStudent(u"returned"_s, u"sch1"_s,
                    {{"fullName", "سارة"}, {"gradeName", "الثاني"}, {"registrationStatus", " returned_to_accounts "},
                     {"managerReturnReason", "  نقص الوثائق "}});
        seedStudent(u"elsewhere"_s, u"sch2"_s, {{"fullName", "علي"}, {"tuitionFee", 9000}});
        // Defined grades: one stored with blanks, one that students already have, a subject row.
        seedGrade(u"g1"_s, u"sch1"_s, {{"name", "  الأول  "}, {"isGradeHeader", true}});
        seedGrade(u"g2"_s, u"sch1"_s, {{"name", "الثاني"}, {"isGradeHeader", true}});
        seedGrade(u"g3"_s, u"sch1"_s, {{"name", "الثالث"}, {"subject", "الرياضيات"}});
    }

    // The body once built (the summary shown).
    bool waitForBody(SchoolAccountsPage *page)
    {
        // The page fills in after it opens, so the tests poll instead of looking once. False means
        // the summary did not appear in time.
        return waitUntil([&] { return findShown<QWidget>(page, u"accountsSummary"_s) != nullptr; });
    }

    // The shown grade sections in their order, by group name.
    static QStringList gradeSections(SchoolAccountsPage *page)
    {
        QStringList names;
        auto *host = findShown<QWidget>(page, u"accountsBody"_s);
        // With no body on show the list is empty, so a check for no sections has to come after
        // waitForBody().
        if (!host || !host->layout())
            return names;
        // Walks the layout rather than the child list, because the layout holds the order on the
        // screen. Spacers and nested layouts have no widget and are skipped. Toggles and labels
        // inside a section are not direct items, so they are not mistaken for sections.
        for (int i = 0; i < host->layout()->count(); ++i) {
            QWidget *w = host->layout()->itemAt(i)->widget();
            if (w && w->objectName().startsWith(u"accountsGrade_"_s))
                names << w->objectName().mid(QStringLiteral("accountsGrade_").size());
        }
        return names;
    }

    // Opens the grade section's rows.
    void openSection(SchoolAccountsPage *page, const QString &group)
    {
        // A click flips the toggle, so a section that is already open is left alone. A failed
        // ASSERT_NE only leaves this helper; the calling test runs on, marked as failed.
        auto *toggle = findShown<QToolButton>(page, u"accountsGrade_"_s + group + u"Toggle"_s);
        ASSERT_NE(toggle, nullptr) << group.toStdString();
        if (!toggle->isChecked())
            toggle->click();
    }

    // The section (pending or grade) that holds the student's card, by object name.
    static QString sectionOfCard(SchoolAccountsPage *page, const QString &studentId)
    {
        auto *card = findShown<StudentAccountCard>(page, u"studentAccountCard_"_s + studentId);
        // Climbs from the card to its section; with no card shown, the loop does not run and the
        // result is empty. Widgets within a section share its prefix, as the toggle
        // accountsGrade_الأولToggle does, so the type is checked too.
        for (QWidget *w = card; w && w != page; w = w->parentWidget())
            if (w->objectName() == u"accountsPending"_s || w->objectName().startsWith(u"accountsGrade_"_s))
                if (qobject_cast<DovraneWatermarkCard *>(w))
                    return w->objectName();
        return {};
    }
};

TEST_F(SchoolAccountsPageTest, ShowsTheTotalsPendingAndGradeSectionsOfTheSchool)
{
    seedMixedSchool();
    auto *page = openAccounts();
    ASSERT_TRUE(waitForBody(page));
    EXPECT_EQ(shownText(page, u"schoolAccountsTitle"_s), u"مدرسة النور الأهلية"_s);

    // Every student counts, each fee after its discount (1000 less 10 %, and 500).
    EXPECT_EQ(shownText(page, u"accountsSummaryStudentsValue"_s), u"7"_s);
    // 900 for nograde and 500 for gradeonly; the other five have no fee. Only nograde has paid,
    // 300, so 600 + 500 = 1,100 remains.
    EXPECT_EQ(shownText(page, u"accountsSummaryFeesValue"_s), u"1,400"_s);
    EXPECT_EQ(shownText(page, u"accountsSummaryPaidValue"_s), u"300"_s);
    EXPECT_EQ(shownText(page, u"accountsSummaryRemainingValue"_s), u"1,100"_s);
    ASSERT_EQ(page->folderStudents().size(), 7);
    EXPECT_EQ(page->folderStudents().first().id(), u"blankgrade"_s) << "name order";

    // Pending: the deleted-and-pending one, the waiting one and the returned one.
    EXPECT_EQ(shownText(page, u"accountsPendingBadge"_s), u"3"_s);
    EXPECT_EQ(shownText(page, u"accountsPendingSubtitle"_s), u"3 طالب • 1 مُرجع من المدير"_s);
    // The returned student shows the manager's reason and not the grade الثاني. A waiting one
    // shows its grade, and without a grade the label ends after بانتظار المدير, with no trailing
    // dot.
    EXPECT_EQ(shownText(page, u"accountsPendingStatus_returned"_s), u"مُرجع من المدير • نقص الوثائق"_s);
    EXPECT_EQ(shownText(page, u"accountsPendingStatus_pending"_s), u"بانتظار المدير • الأول"_s);
    EXPECT_EQ(shownText(page, u"accountsPendingStatus_delpending"_s), u"بانتظار المدير"_s);
    auto *editReturned = findShown<QPushButton>(page, u"accountsEdit_returned"_s);
    auto *editPending = findShown<QPushButton>(page, u"accountsEdit_pending"_s);
    ASSERT_NE(editReturned, nullptr);
    ASSERT_NE(editPending, nullptr);
    EXPECT_EQ(editReturned->text(), u"تعديل وإعادة إرسال"_s);
    EXPECT_EQ(editPending->text(), u"تعديل"_s);

    // Grade sections: the defined empty grade, the one grade students share with the defined list
    // (once), no grade, and the deleted students last; no subject row.
    EXPECT_EQ(gradeSections(page), (QStringList{u"الأول"_s, u"الثاني"_s, u"صف غير محدد"_s, u"طلاب محذوفين"_s}));
    // The students deleted and pending both name الأول, yet neither is counted here, as their
    // cards belong to other sections. In the same way returned is not counted under الثاني, which
    // leaves gradeonly alone there.
    EXPECT_EQ(shownText(page, u"accountsGrade_الأولSubtitle"_s), u"0 طالب"_s);
    EXPECT_EQ(shownText(page, u"accountsGrade_الثانيSubtitle"_s), u"1 طالب"_s);
    EXPECT_EQ(shownText(page, u"accountsGrade_صف غير محددSubtitle"_s), u"2 طالب"_s);
    EXPECT_EQ(shownText(page, u"accountsGrade_طلاب محذوفينSubtitle"_s), u"1 طالب"_s);
    EXPECT_NE(findShown<QToolButton>(page, u"accountsAdd_الأول"_s), nullptr);
    EXPECT_EQ(find<QToolButton>(page, u"accountsAdd_طلاب محذوفين"_s), nullptr);
    EXPECT_EQ(find<QToolButton>(page, u"accountsAdd_الأول"_s)->toolTip(), u"إضافة طالب جديد"_s);

    // Sections start closed: no card of theirs until one opens.
    EXPECT_EQ(findShown<StudentAccountCard>(page, u"studentAccountCard_gradeonly"_s), nullptr);
    for (const QString &group : gradeSections(page))
        openSection(page, group);
    EXPECT_EQ(sectionOfCard(page, u"gradeonly"_s), u"accountsGrade_الثاني"_s);
    EXPECT_EQ(sectionOfCard(page, u"nograde"_s), u"accountsGrade_صف غير محدد"_s);
    EXPECT_EQ(sectionOfCard(page, u"blankgrade"_s), u"accountsGrade_صف غير محدد"_s);
    EXPECT_EQ(sectionOfCard(page, u"deleted"_s), u"accountsGrade_طلاب محذوفين"_s);
    EXPECT_EQ(sectionOfCard(page, u"delpending"_s), u"accountsPending"_s);
    EXPECT_EQ(sectionOfCard(page, u"pending"_s), u"accountsPending"_s);
    EXPECT_EQ(sectionOfCard(page, u"returned"_s), u"accountsPending"_s);
    // A pending student with a grade could turn up twice, once as pending and once under الثاني.
    // All sections are open by now, and still only one card may exist.
    EXPECT_EQ(page->findChildren<StudentAccountCard *>(u"studentAccountCard_returned"_s).size(), 1);
    EXPECT_EQ(find<QWidget>(page, u"studentAccountCard_elsewhere"_s), nullptr);

    auto *search = findShown<QPushButton>(page, u"accountsSearch"_s);
    auto *statement = findShown<QPushButton>(page, u"accountsStatement"_s);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(statement, nullptr);
    EXPECT_TRUE(search->isEnabled());
    EXPECT_TRUE(statement->isEnabled());
    EXPECT_NE(findShown<QWidget>(page, u"accountsImportCard"_s), nullptr);
    EXPECT_EQ(findShown<QPushButton>(page, u"accountsImportStudents"_s)->text(), u"استيراد أسماء الطلاب"_s);
    EXPECT_EQ(findShown<QPushButton>(page, u"accountsImportBalances"_s)->text(), u"استيراد الأرصدة السابقة"_s);
    EXPECT_EQ(findShown<QWidget>(page, u"accountsEmpty"_s), nullptr);
    // The opened sections' posted relayout, before the picture.
    auto *host = findShown<QWidget>(page, u"accountsBody"_s);
    waitUntil([&] { return host->height() >= host->minimumSizeHint().height(); });
    saveScreenshot(page, u"school_accounts_mixed"_s);
}

TEST_F(SchoolAccountsPageTest, ReadOnlyHidesImportAddAndEditButKeepsSearchAndStatement)
{
    seedMixedSchool();
    // The third argument makes the page read-only and the fourth is the investor key; both are
    // read back from a card below.
    auto *page = openAccounts(u"sch1"_s, kNoor, true, u""_s);
    ASSERT_TRUE(waitForBody(page));
    EXPECT_EQ(find<QWidget>(page, u"accountsImportCard"_s), nullptr);
    EXPECT_EQ(find<QWidget>(page, u"accountsEdit_returned"_s), nullptr);
    EXPECT_EQ(find<QWidget>(page, u"accountsEdit_pending"_s), nullptr);
    for (const QString &group : gradeSections(page))
        EXPECT_EQ(find<QWidget>(page, u"accountsAdd_"_s + group), nullptr) << group.toStdString();
    EXPECT_TRUE(findShown<QPushButton>(page, u"accountsSearch"_s)->isEnabled());
    EXPECT_TRUE(findShown<QPushButton>(page, u"accountsStatement"_s)->isEnabled());
    auto *card = findShown<StudentAccountCard>(page, u"studentAccountCard_pending"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->readOnly());
    EXPECT_EQ(card->investorKey(), u""_s);
}

TEST_F(SchoolAccountsPageTest, AnEmptySchoolShowsZerosTheEmptyStateAndDisablesSearchAndStatement)
{
    auto *page = openAccounts(u"sch2"_s, u"مدرسة الفرات"_s);
    ASSERT_TRUE(waitForBody(page));
    EXPECT_EQ(shownText(page, u"accountsSummaryStudentsValue"_s), u"0"_s);
    EXPECT_EQ(shownText(page, u"accountsSummaryFeesValue"_s), u"0"_s);
    EXPECT_EQ(shownText(page, u"accountsSummaryRemainingValue"_s), u"0"_s);
    EXPECT_EQ(shownText(page, u"accountsEmptyTitle"_s), u"لا يوجد طلبة في هذه الحافظة بعد"_s);
    EXPECT_EQ(shownText(page, u"accountsEmptyNote"_s), u"سيظهر الطالب هنا تلقائيًا عند إضافته من مدير المدرسة"_s);
    EXPECT_FALSE(findShown<QPushButton>(page, u"accountsSearch"_s)->isEnabled());
    EXPECT_FALSE(findShown<QPushButton>(page, u"accountsStatement"_s)->isEnabled());
    // Sections without content are left out whole, the pending one as well as those for no grade
    // and for deleted students.
    EXPECT_EQ(findShown<QWidget>(page, u"accountsPending"_s), nullptr);
    EXPECT_TRUE(gradeSections(page).isEmpty());
}

TEST_F(SchoolAccountsPageTest, DefinedGradesWithoutStudentsShowEmptySectionsWithTheirAddButton)
{
    seedGrade(u"f1"_s, u"sch2"_s, {{"name", "الأول"}, {"isGradeHeader", true}});
    // No isGradeHeader here, and the name is under gradeName: with no subject, the row still
    // counts as a grade.
    seedGrade(u"f2"_s, u"sch2"_s, {{"gradeName", "الثاني"}});
    auto *page = openAccounts(u"sch2"_s, u"مدرسة الفرات"_s);
    ASSERT_TRUE(waitForBody(page));
    EXPECT_EQ(gradeSections(page), (QStringList{u"الأول"_s, u"الثاني"_s}));
    EXPECT_EQ(shownText(page, u"accountsGrade_الثانيSubtitle"_s), u"0 طالب"_s);
    EXPECT_NE(findShown<QToolButton>(page, u"accountsAdd_الثاني"_s), nullptr);
    // A defined grade is enough to replace the empty state, but search and statement depend on
    // students and stay disabled.
    EXPECT_EQ(findShown<QWidget>(page, u"accountsEmpty"_s), nullptr);
    EXPECT_FALSE(findShown<QPushButton>(page, u"accountsSearch"_s)->isEnabled());
    EXPECT_FALSE(findShown<QPushButton>(page, u"accountsStatement"_s)->isEnabled());
}

TEST_F(SchoolAccountsPageTest, AFailedStudentQueryReplacesTheBodyWithTheError)
{
    // The stream's read and the store's whole-collection fallback both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // The failures have to be set up before the page opens, as its first read is the one that must
    // fail. One failure would not be enough, because the fallback read could still deliver the
    // students.
    auto *page = openAccounts();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"accountsError"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"accountsError"_s).startsWith(u"تعذر تحميل الحسابات: "_s))
        << shownText(page, u"accountsError"_s).toStdString();
    EXPECT_EQ(findShown<QWidget>(page, u"accountsSummary"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"accountsLoading"_s), nullptr);
}

TEST_F(SchoolAccountsPageTest, AnotherUsersChangeRebuildsTheTotalsAndKeepsEachCardObject)
{
    seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "باسم"}, {"gradeName", "الأول"}, {"tuitionFee", 1000}});
    seedStudent(u"s2"_s, u"sch1"_s, {{"fullName", "جعفر"}, {"gradeName", "الأول"}, {"tuitionFee", 500}});
    seedStudent(u"p1"_s, u"sch1"_s, {{"fullName", "زينب"}, {"registrationStatus", "pending_manager"}});
    auto *page = openAccounts();
    ASSERT_TRUE(waitForBody(page));
    openSection(page, u"الأول"_s);
    // QPointer turns null when its card is destroyed. A plain pointer would not show that, and a
    // new card at the same address could pass for the old one.
    QPointer<StudentAccountCard> card = findShown<StudentAccountCard>(page, u"studentAccountCard_s1"_s);
    QPointer<StudentAccountCard> pendingCard = findShown<StudentAccountCard>(page, u"studentAccountCard_p1"_s);
    QPointer<StudentAccountCard> leaving = findShown<StudentAccountCard>(page, u"studentAccountCard_s2"_s);
    ASSERT_TRUE(card && pendingCard && leaving);

    // A payment written by another client, and a student moved to another school.
    seedStudent(u"s1"_s, u"sch1"_s, {{"fullName", "باسم"}, {"gradeName", "الأول"}, {"tuitionFee", 1000}, {"tuitionPaid", 400}});
    // Each change is waited for by a total that it alone brings about, so the two updates cannot
    // be confused: paid goes from 0 to 400, then the students from 3 to 2.
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"accountsSummaryPaidValue"_s) == u"400"_s; }));
    StandIn::seedDocument(u"students"_s, u"s2"_s, {{"fullName", "جعفر"}, {"schoolId", "sch2"}});
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"accountsSummaryStudentsValue"_s) == u"2"_s; }));
    // The 500 of s2 has left with it: 1,000 in fees less 400 paid leaves 600, and p1 adds nothing.
    EXPECT_EQ(shownText(page, u"accountsSummaryFeesValue"_s), u"1,000"_s);
    EXPECT_EQ(shownText(page, u"accountsSummaryRemainingValue"_s), u"600"_s);

    // The same card objects, in their places, with the new document; the leaver's card is gone.
    ASSERT_TRUE(card);
    EXPECT_EQ(findShown<StudentAccountCard>(page, u"studentAccountCard_s1"_s), card.data());
    EXPECT_EQ(card->record().value(u"tuitionPaid"_s).toDouble(), 400);
    EXPECT_EQ(sectionOfCard(page, u"s1"_s), u"accountsGrade_الأول"_s) << "the open section stays open";
    ASSERT_TRUE(pendingCard);
    EXPECT_EQ(findShown<StudentAccountCard>(page, u"studentAccountCard_p1"_s), pendingCard.data());
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull(); }));
    EXPECT_EQ(shownText(page, u"accountsGrade_الأولSubtitle"_s), u"1 طالب"_s);
}

TEST_F(SchoolAccountsPageTest, ThePageBarGoesBack)
{
    auto *page = openAccounts();
    ASSERT_TRUE(waitForBody(page));
    QPointer<SchoolAccountsPage> guard(page);
    findShown<QPushButton>(page, u"schoolAccountsBack"_s)->click();
    // Going back may destroy the page or only take it off the top; either counts. page is compared
    // as an address and not used, since the object may be gone.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || window->top() != page; }));
}


} // namespace
