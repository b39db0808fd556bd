// The manager's home against the stand-in, signed in as the manager: which schools it finds (by
// the profile's ids, else by the schools' manager e-mail), the empty state, the columns by width,
// the school sheet, the cards of all schools and sign-out.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_motion.h"
#include "manager/manager_home_page.h"
#include "manager/manager_quick_card.h"
#include "pages/account_switcher_sheet.h"
#include "services/account_manager.h"
#include "timetables/manager_student_schedule_page.h"
#include "transport/transport_feature_card.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_role_header.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace {

// Checks the manager's home from the signed-in account to the screens that its cards open. A test
// usually seeds schools, gets a profile from signInManager and hands it to showHome, which waits
// for the page to leave its loading state; the schools found then decide between the empty state,
// cards that open at once and cards that first ask for a school in a sheet. Helpers tap a control
// and wait for the page or sheet it brings, and backTo clears the way for the next tap. The pages
// live in the window made by SetUp, which TearDown destroys before it looks for entrances still
// running.
const QString kManagerHomePassword = u"manager-home-1"_s;
// Also the base of the e-mail in managerHomeMail(), so the account and the schools that name it
// stay in step.
const QString kManagerHomeUser = u"home.manager"_s;

struct ManagerHomeSeededSchool
{
    QString id;
    QJsonObject data;
};

class ManagerHomeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 3000);
        // The home is pushed over this empty page, so it is not the window's first one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The order matters: destroying the window destroys the home and its cards, so an entrance
        // still counted afterwards belongs to no living card.
        window.reset();
        UiTest::TearDown();
        EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "a card's entrance outlived the home";
    }

    // The manager's account, signed in; its profile as the sign-in gate hands it to the home.
    QVariantMap signInManager(QJsonObject record)
    {
        // The role is set whatever the caller passed; the full name below is a default, so a test
        // may bring its own.
        record.insert(u"role"_s, u"manager"_s);
        if (!record.contains(u"fullName"_s))
            record.insert(u"fullName"_s, u"أحمد المدير"_s);
        const QString uid = seedAccount(kManagerHomeUser, kManagerHomePassword, record);
        signInAs(kManagerHomeUser, kManagerHomePassword);
        // From here on the fields go into the returned profile alone; seedAccount was given the
        // record without them.
        record.insert(u"email"_s, email(kManagerHomeUser));
        record.insert(u"username"_s, kManagerHomeUser);
        record.insert(u"_documentId"_s, uid);
        return record.toVariantMap();
    }

    static void seedSchools(const QList<ManagerHomeSeededSchool> &schools)
    {
        for (const ManagerHomeSeededSchool &school : schools)
            StandIn::seedDocument(u"schools"_s, school.id, school.data);
    }

    ManagerHomePage *showHome(QVariantMap profile)
    {
        auto *home = new ManagerHomePage(std::move(profile));
        window->push(home);
        // Leaving Loading is enough: the schools, empty and error states all end the wait, so the
        // caller checks which one came.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && home->state() != ManagerHomePage::State::Loading; }));
        return home;
    }

    // The key is the tail of the card's object name: teachers gives managerHomeCard_teachers. A
    // key without a card gives null.
    static ManagerQuickCard *card(ManagerHomePage *home, const QString &key)
    {
        return home->findChild<ManagerQuickCard *>(u"managerHomeCard_"_s + key);
    }

    // Taps the control and waits for a new page on top; nullptr when none came.
    QWidget *tapAndWaitForTop(QWidget *control)
    {
        // Taken before the tap; one page more than this and no animation running means the new
        // page is in place.
        const int before = window->depth();
        tap(control);
        const bool pushed = waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); });
        EXPECT_TRUE(pushed) << control->objectName().toStdString();
        return pushed ? window->top() : nullptr;
    }

    void backTo(QWidget *home)
    {
        // Pops as many pages as it takes to reach the home, then waits for stillness, as the next
        // tap is aimed at a control of the home. A failing ASSERT below leaves this helper alone;
        // the test itself goes on.
        window->popUntil([home](QWidget *top) { return top == home; });
        ASSERT_TRUE(waitUntil([&] { return window->top() == home && !window->isAnimating(); }));
    }

    // Taps the card and waits for the school sheet.
    NorvoBottomSheet *openSheet(QWidget *control)
    {
        tap(control);
        NorvoBottomSheet *sheet = nullptr;
        // The condition assigns as well as compares: each poll stores the present sheet, and the
        // wait ends with the first that is not null. After a timeout the result is null, so
        // callers assert it.
        EXPECT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        return sheet;
    }

    std::unique_ptr<NorvoNavigator> window;
};

// --- Which schools the home finds

struct ManagerSchoolsCase
{
    // Also the name of the gtest case, hence letters and digits alone.
    const char *name;
    QJsonValue schoolIds; // undefined: the profile has none
    QList<ManagerHomeSeededSchool> schools;
    QStringList shown;    // in the home's order
    QString emptyText;    // when none is shown
};

class ManagerHomeSchools : public ManagerHomeTest, public ::testing::WithParamInterface<ManagerSchoolsCase> {};

// For a profile with ids of which none has a school record.
const QString kManagerHomeNoMatchText = u"هذا المدير مرتبط بمدارس، لكن لم يتم العثور على بيانات مطابقة."_s;
// For a profile without usable ids when no school names its e-mail either.
const QString kManagerHomeNotLinkedText = u"لا توجد مدارس مرتبطة بهذا المدير.\n\nتأكد من ربط المدير بالمدرسة من إدارة المستخدمين."_s;

QJsonObject managerHomeSchool(const QString &name, const QString &managerEmail)
{
    // managerEmail is written even when the text is empty, whereas a null name leaves the name
    // field out altogether; this is how the tests make a school without a name.
    QJsonObject data{{u"managerEmail"_s, managerEmail}};
    if (!name.isNull())
        data.insert(u"name"_s, name);
    return data;
}

// A school's managerEmail from its form: "%1" is the signed-in manager's e-mail, "%U" the same in
// capitals; any other text is kept.
QString managerHomeMail(QString form)
{
    const QString mail = kManagerHomeUser + AppSettings::emailDomain();
    return form.replace(u"%1"_s, mail).replace(u"%U"_s, mail.toUpper());
}

TEST_P(ManagerHomeSchools, ShowsTheManagersSchoolsInNameOrder)
{
    const ManagerSchoolsCase &c = GetParam();
    // Built here: the e-mail domain is a setting of the build.
    QList<ManagerHomeSeededSchool> schools = c.schools;
    // Works on the copy, since the test's parameter is const: managerEmail still holds its form
    // here and is replaced with the address built from it.
    for (ManagerHomeSeededSchool &school : schools)
        school.data.insert(u"managerEmail"_s, managerHomeMail(school.data.value(u"managerEmail"_s).toString()));
    // Seeded before the home opens, so the schools are there for its first load.
    seedSchools(schools);
    QJsonObject record;
    // An undefined value leaves the field out of the account altogether, so the profile has no
    // schoolIds at all.
    if (!c.schoolIds.isUndefined())
        record.insert(u"schoolIds"_s, c.schoolIds);
    ManagerHomePage *home = showHome(signInManager(record));

    QStringList shown = home->schoolIdsInOrder();
    EXPECT_EQ(shown, c.shown);
    // Without a school the reason matters: emptyText tells a profile whose ids lead nowhere from
    // one with no link at all.
    if (c.shown.isEmpty()) {
        EXPECT_EQ(home->state(), ManagerHomePage::State::Empty);
        EXPECT_EQ(shownText(home, u"managerHomeEmptyTitle"_s), u"لا توجد مدارس مرتبطة بهذا المدير"_s);
        EXPECT_EQ(shownText(home, u"managerHomeEmptyText"_s), c.emptyText);
        EXPECT_TRUE(home->cards().isEmpty()) << "no card is reachable without a school";
    } else {
        EXPECT_EQ(home->state(), ManagerHomePage::State::Schools);
        auto *header = home->findChild<DovraneRoleHeader *>(u"managerHomeHeader"_s);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->name(), u"أحمد المدير"_s);
        EXPECT_EQ(header->roleTitle(), u"حساب مدير المدرسة"_s);
        // One school gives the singular title alone; from two on the plural title is followed by
        // the number, so two schools show a 2.
        EXPECT_EQ(header->description(), c.shown.size() == 1
                                             ? u"مدرسة الدوفران"_s
                                             : u"مدارس الدوفران • "_s + QString::number(c.shown.size()) + u" مدارس مرتبطة"_s);
    }
}

// s1 and s2 name another manager; m1 and m2 name this one, in other letter cases and with blanks.
const QList<ManagerHomeSeededSchool> kManagerHomeMixedSchools{
    {u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, u"other@x.y"_s)},
    {u"s2"_s, managerHomeSchool(u"مدرسة الأمل"_s, u"someone.else@x.y"_s)},
    {u"m1"_s, managerHomeSchool(u"مدرسة الفجر"_s, u"  %U "_s)},
    {u"m2"_s, managerHomeSchool(u"الرواد"_s, u"%1"_s)},
};

// Ids win over the e-mail as soon as a non-empty one is present, even if it leads to no record:
// gone1 and gone2 give the empty state although m1 and m2 name this manager. The e-mail is used
// when the list is missing, is not a list or holds nothing but empty entries. m2 comes before m1
// because its name starts with alif and that of m1 with meem, which has the higher character code.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ManagerHomeSchools,
    ::testing::Values(
        // By id, sorted by name: "مدرسة الأمل" before "مدرسة النور".
        ManagerSchoolsCase{"ids", QJsonArray{u"s1"_s, u"s2"_s}, kManagerHomeMixedSchools, {u"s2"_s, u"s1"_s}, {}},
        // An id without a school record is passed over.
        ManagerSchoolsCase{"oneIdMissing", QJsonArray{u"s1"_s, u"gone"_s}, kManagerHomeMixedSchools, {u"s1"_s}, {}},
        // With ids, a school that names the manager's e-mail is not shown.
        ManagerSchoolsCase{"idsOverEmail", QJsonArray{u"s2"_s}, kManagerHomeMixedSchools, {u"s2"_s}, {}},
        ManagerSchoolsCase{"onlyMissingIds", QJsonArray{u"gone1"_s, u"gone2"_s}, kManagerHomeMixedSchools, {}, kManagerHomeNoMatchText},
        // Without ids: by the e-mail, whatever its letter case and blanks.
        ManagerSchoolsCase{"byEmail", QJsonValue(QJsonValue::Undefined), kManagerHomeMixedSchools, {u"m2"_s, u"m1"_s}, {}},
        ManagerSchoolsCase{"upperCaseEmail", QJsonValue(QJsonValue::Undefined),
                           {{u"m3"_s, managerHomeSchool(u"مدرسة"_s, u" %U\t"_s)}}, {u"m3"_s}, {}},
        // Empty entries are dropped, leaving no ids: the e-mail decides.
        ManagerSchoolsCase{"emptyEntries", QJsonArray{u""_s, u""_s}, kManagerHomeMixedSchools, {u"m2"_s, u"m1"_s}, {}},
        // A school list that is not a list counts as none.
        ManagerSchoolsCase{"idsNotAList", QJsonValue(u"s1"_s), kManagerHomeMixedSchools, {u"m2"_s, u"m1"_s}, {}},
        ManagerSchoolsCase{"nothingMatches", QJsonValue(QJsonValue::Undefined),
                           {{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, u"other@x.y"_s)}}, {}, kManagerHomeNotLinkedText}),
    [](const ::testing::TestParamInfo<ManagerSchoolsCase> &info) { return std::string(info.param.name); });

TEST_F(ManagerHomeTest, FollowsTheSchoolsLive)
{
    // The profile below names s1 and s2, but s2 has no record yet, so the home starts as that of a
    // single school.
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}}));
    EXPECT_EQ(home->headerDescription(), u"مدرسة الدوفران"_s);

    // The record appears while the home is open and nothing on the page is tapped, so the second
    // school must arrive by itself.
    StandIn::seedDocument(u"schools"_s, u"s2"_s, managerHomeSchool(u"مدرسة الأمل"_s, QString()));
    ASSERT_TRUE(waitUntil([&] { return home->schools().size() == 2; }));
    // The late school takes its place by name: s2 goes before s1 and not to the end.
    EXPECT_EQ(home->schoolIdsInOrder(), (QStringList{u"s2"_s, u"s1"_s}));
    EXPECT_EQ(home->headerDescription(), u"مدارس الدوفران • 2 مدارس مرتبطة"_s);
    // Looked up after the change, as a header found earlier may have been replaced. The text on
    // show is checked besides the page's own value above.
    auto *header = findShown<DovraneRoleHeader>(home, u"managerHomeHeader"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->description(), u"مدارس الدوفران • 2 مدارس مرتبطة"_s);
}

// --- Columns by the width the grid has

struct ManagerColumnsCase
{
    // Width of the grid, not of the window.
    int width;
    int columns;
};

class ManagerHomeColumns : public ManagerHomeTest, public ::testing::WithParamInterface<ManagerColumnsCase> {};

TEST_P(ManagerHomeColumns, StandInRowsByTheAvailableWidth)
{
    // The rule is checked alone first, then against the cards as they are laid out.
    EXPECT_EQ(ManagerHomePage::columnsFor(GetParam().width), GetParam().columns);

    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s}}}));
    auto *grid = home->findChild<QWidget *>(u"managerHomeGrid"_s);
    ASSERT_NE(grid, nullptr);
    // A grid that has no width yet would give a wrong frame, so the layout is waited for.
    ASSERT_TRUE(waitUntil([&] { return grid->width() > 0; }));
    // The grid's width is the window's less a fixed frame: size the window so the grid gets exactly the width.
    const int frame = window->width() - grid->width();
    // Say the window is 1000 wide and the grid 960: the frame is 40, and a grid of 899 is reached
    // with a window of 939.
    window->resize(GetParam().width + frame, window->height());
    ASSERT_TRUE(waitUntil([&] { return grid->width() == GetParam().width; })) << grid->width();
    EXPECT_EQ(home->gridColumns(), GetParam().columns);

    // The first row holds that many cards, the first at the right; each card keeps its proportion.
    const QList<ManagerQuickCard *> cards = home->cards();
    ASSERT_EQ(cards.size(), 10);
    int firstRow = 0;
    // Cards of one row share their y, so counting those level with the first gives the columns in
    // use.
    for (ManagerQuickCard *c : cards)
        firstRow += c->y() == cards.first()->y() ? 1 : 0;
    EXPECT_EQ(firstRow, GetParam().columns);
    // x grows to the right, so the greater x of the first card puts it to the right of the second.
    EXPECT_GT(cards.at(0)->x(), cards.at(1)->x()) << "right to left";
    // Widths and heights are whole pixels, so the proportion can be off by a little.
    EXPECT_NEAR(qreal(cards.first()->width()) / cards.first()->height(), ManagerHomePage::cardAspect, 0.02);
}

// Each pair lies on the two sides of a step: from 899 to 900 two columns become three, from 1179
// to 1180 three become four.
INSTANTIATE_TEST_SUITE_P(Widths, ManagerHomeColumns,
                         ::testing::Values(ManagerColumnsCase{899, 2}, ManagerColumnsCase{900, 3},
                                           ManagerColumnsCase{1179, 3}, ManagerColumnsCase{1180, 4}));

// --- Cards and the school sheet

// What a placeholder of a screen of all schools received.
QStringList managerHomeSchoolIdsOf(QWidget *page)
{
    // A null page gives an empty list, so a comparison with the expected ids fails instead of
    // crashing.
    return page ? page->property("schoolIds").toStringList() : QStringList();
}

TEST_F(ManagerHomeTest, WithOneSchoolEveryScreenOpensWithoutASheet)
{
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())}});
    // The second id has no record. The home goes by the schools found and not by the number of
    // ids, so this manager has one school and is not asked to choose.
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s, u"gone"_s}}}));
    ASSERT_EQ(home->cards().size(), 10);
    // Drawn by their own entrance: it runs once shown and ends in full view.
    ASSERT_TRUE(waitUntil([&] {
        // The transport card is not among the ten in cards(), so its entrance is waited for
        // separately. The exact comparison needs the progress to end at 1.0 itself.
        return home->cards().last()->entranceProgress() == 1.0 && home->transportCard()->entranceProgress() == 1.0;
    }));

    struct Opens
    {
        QString card;
        QString page;
    };
    // These three take a single school and carry it in the properties schoolId and schoolName.
    const QList<Opens> oneSchool{{u"teachers"_s, u"managerTeachersPage"_s},
                                 {u"pdfCenter"_s, u"managerPdfCenterPage"_s},
                                 {u"administration"_s, u"managerAdministrationPage"_s}};
    for (const Opens &o : oneSchool) {
        SCOPED_TRACE(o.card.toStdString());
        QWidget *page = tapAndWaitForTop(card(home, o.card));
        ASSERT_NE(page, nullptr);
        // With one school there is nothing to choose, so no sheet may be open once the page has
        // come.
        EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
        EXPECT_EQ(page->objectName(), o.page);
        EXPECT_EQ(page->property("schoolId").toString(), u"s1"_s);
        EXPECT_EQ(page->property("schoolName").toString(), u"مدرسة النور"_s);
        backTo(home);
    }

    QWidget *grades = tapAndWaitForTop(card(home, u"grades"_s));
    ASSERT_NE(grades, nullptr);
    EXPECT_EQ(grades->objectName(), u"gradesPage"_s);
    backTo(home);

    // The cast gives null both for no page and for a page of another class, so one assertion
    // covers both.
    auto *schedule = qobject_cast<ManagerStudentSchedulePage *>(tapAndWaitForTop(card(home, u"studentSchedule"_s)));
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->schoolId(), u"s1"_s);
    EXPECT_EQ(schedule->schoolName(), u"مدرسة النور"_s);
    backTo(home);

    ASSERT_NE(home->transportCard(), nullptr);
    EXPECT_EQ(home->transportCard()->title(), u"إدارة النقل"_s);
    EXPECT_EQ(home->transportCard()->subtitle(), u"إدارة المتعهدين والسائقين والنقل المدرسي"_s);
    EXPECT_TRUE(home->transportCard()->isActive());
    // The transport card has a class of its own and is reached by its own getter, yet with one
    // school it opens its screen as directly as the others.
    QWidget *transport = tapAndWaitForTop(home->transportCard());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->objectName(), u"managerTransportPage"_s);
    EXPECT_EQ(transport->property("schoolId").toString(), u"s1"_s);
    backTo(home);

    // A card of all schools gets the one school too.
    QWidget *level = tapAndWaitForTop(card(home, u"studentLevel"_s));
    // The list form is kept for a single school: schoolIds holds one entry, and the id without a
    // record is not passed on.
    EXPECT_EQ(managerHomeSchoolIdsOf(level), QStringList{u"s1"_s});
}

TEST_F(ManagerHomeTest, TheCardsOfAllSchoolsGetEverySchoolInNameOrder)
{
    // The school without a name sorts first.
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())},
                 {u"s2"_s, managerHomeSchool(u"مدرسة الأمل"_s, QString())},
                 {u"s3"_s, managerHomeSchool(QString(), QString())}});
    ManagerHomePage *home =
        showHome(signInManager({{u"fullName"_s, u"سعاد"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s, u"s3"_s}}}));
    // s3 sorts as an empty text, then s2 comes before s1 by name. The profile lists them as s1,
    // s2, s3, so its own order must not show through.
    const QStringList order{u"s3"_s, u"s2"_s, u"s1"_s};

    struct Opens
    {
        QString card;
        QString page;
    };
    // Even with several schools these five open without the sheet: each takes the whole list in
    // one property. A sheet in between would keep the new page from coming, and tapAndWaitForTop
    // would fail.
    const QList<Opens> allSchools{{u"studentLevel"_s, u"managerStudentLevelPage"_s},
                                  {u"allStudents"_s, u"managerAllStudentsPage"_s},
                                  {u"generalAttendance"_s, u"managerGeneralAttendancePage"_s},
                                  {u"studentNotice"_s, u"managerStudentNoticePage"_s},
                                  {u"teacherSend"_s, u"managerTeacherSendPage"_s}};
    for (const Opens &o : allSchools) {
        SCOPED_TRACE(o.card.toStdString());
        QWidget *page = tapAndWaitForTop(card(home, o.card));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), o.page);
        EXPECT_EQ(managerHomeSchoolIdsOf(page), order);
        // The notice screen also gets the manager's full name from the profile, as the sender.
        if (o.card == u"studentNotice"_s)
            EXPECT_EQ(page->property("senderName").toString(), u"سعاد"_s);
        backTo(home);
    }
}

TEST_F(ManagerHomeTest, TheSchoolSheetListsTheSchoolsAndOpensTheOneTapped)
{
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())},
                 {u"s3"_s, managerHomeSchool(QString(), QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s3"_s}}}));

    NorvoBottomSheet *sheet = openSheet(card(home, u"teachers"_s));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shownText(sheet, u"managerHomeSchoolSheetTitle"_s), u"اختر المدرسة"_s);
    // Rows are numbered in name order, as on the home: 0 is s3, which has no name, and 1 is s1.
    auto *first = sheet->findChild<QWidget *>(u"managerHomeSchoolRow_0"_s);
    auto *second = sheet->findChild<QWidget *>(u"managerHomeSchoolRow_1"_s);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->property("schoolName").toString(), u"مدرسة بدون اسم"_s);
    EXPECT_EQ(second->property("schoolName").toString(), u"مدرسة النور"_s);

    // The school without a name reaches its screen as "مدرسة".
    QWidget *page = tapAndWaitForTop(first);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"managerTeachersPage"_s);
    EXPECT_EQ(page->property("schoolId").toString(), u"s3"_s);
    // The fallback differs by place: the row in the sheet carries the longer text checked above,
    // while the opened screen receives this shorter one.
    EXPECT_EQ(page->property("schoolName").toString(), u"مدرسة"_s);
    backTo(home);

    // The transport card asks through the same kind of sheet. The variable is set anew, as the
    // earlier sheet belongs to the tap before.
    sheet = openSheet(home->transportCard());
    ASSERT_NE(sheet, nullptr);
    page = tapAndWaitForTop(sheet->findChild<QWidget *>(u"managerHomeSchoolRow_1"_s));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"managerTransportPage"_s);
    EXPECT_EQ(page->property("schoolId").toString(), u"s1"_s);
    EXPECT_EQ(page->property("schoolName").toString(), u"مدرسة النور"_s);
}

TEST_F(ManagerHomeTest, DismissingTheSchoolSheetOpensNothing)
{
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())},
                 {u"s2"_s, managerHomeSchool(u"مدرسة الأمل"_s, QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}}));
    const int depth = window->depth();
    // The list needs one element type, hence the casts to QWidget. A quick card and the transport
    // card stand for the two kinds of control that ask for a school.
    for (QWidget *control : {static_cast<QWidget *>(card(home, u"grades"_s)), static_cast<QWidget *>(home->transportCard())}) {
        NorvoBottomSheet *sheet = openSheet(control);
        ASSERT_NE(sheet, nullptr);
        sheet->close();
        ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(window.get()) == nullptr; }));
        // This wait is expected to run out: the test passes if the depth stays the same for the
        // whole time, so a screen that opens with some delay after the sheet has gone is caught
        // too.
        EXPECT_FALSE(waitUntil([&] { return window->depth() != depth; }, 300)) << "a dismissed sheet opened a screen";
    }
}

// --- Account actions

TEST_F(ManagerHomeTest, SignOutAsksAndCancellingKeepsTheSessionAndTheSavedAccount)
{
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s}}}));
    // Puts the account among the saved ones, so that sign-out has something to remove; without it
    // the last check would pass on a list that was empty all along.
    wait(AccountManager::saveCurrentAccount(kManagerHomePassword, kManagerHomeUser));
    const QString uid = currentUid();
    ASSERT_FALSE(uid.isEmpty());
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);

    // Presses sign-out, checks the question and answers it with the given button. Waiting for the
    // dialog to go lets the next call find its own dialog and not this one.
    const auto answer = [&](const QString &button) {
        find<QAbstractButton>(home, u"managerHomeSignOut"_s)->click();
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"managerSignOutDialog"_s)) != nullptr; }));
        // The expectation above has already recorded the failure; going on would read a null
        // dialog.
        if (!dialog)
            return;
        const QStringList texts = [&] {
            QStringList found;
            // Gathered from all labels, so the check holds wherever in the dialog the texts stand.
            for (QLabel *label : dialog->findChildren<QLabel *>())
                found << label->text();
            return found;
        }();
        EXPECT_TRUE(texts.contains(u"تسجيل الخروج"_s));
        EXPECT_TRUE(texts.contains(u"هل تريد تسجيل الخروج من الحساب؟"_s));
        auto *pressed = dialog->findChild<QPushButton *>(button);
        // Within a lambda ASSERT leaves the lambda alone; the test goes on after the call.
        ASSERT_NE(pressed, nullptr);
        pressed->click();
        EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"managerSignOutDialog"_s) == nullptr; }));
    };

    answer(u"managerSignOutCancel"_s);
    // Lets events already queued run, so that a sign-out started in spite of the cancel gets a
    // turn before the session is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(currentUid(), uid);
    EXPECT_EQ(wait(AccountManager::getAccounts()).size(), 1);

    // Confirming does two things: the session ends and the saved account is removed. The end of
    // the session is waited for, as it may come after the click has returned.
    answer(u"managerSignOutConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return currentUid().isEmpty(); }));
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

TEST_F(ManagerHomeTest, TheSwitcherOpensFromTheBarAndTheLogoWithTheManagersRoles)
{
    seedSchools({{u"s1"_s, managerHomeSchool(u"مدرسة النور"_s, QString())}});
    ManagerHomePage *home = showHome(signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s}}}));
    // The expected mode is worked out from the three roles by the sheet's own function, so the
    // test fixes the roles and not the value of the mode.
    const auto expected = AccountSwitcherSheet::modeFor(QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s});
    for (const QString &control : {u"managerHomeSwitchAccount"_s, u"managerHomeLogo"_s}) {
        SCOPED_TRACE(control.toStdString());
        QWidget *widget = find<QWidget>(home, control);
        ASSERT_NE(widget, nullptr);
        // The two controls need not be the same kind of widget: a button is clicked, another
        // widget gets a tap.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->click();
        else
            tap(widget);
        NorvoBottomSheet *bottom = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (bottom = NorvoBottomSheet::current(window.get())) != nullptr; }));
        // The search covers what lies below the bottom sheet; if it finds nothing, the content
        // itself is tried.
        auto *sheet = bottom->findChild<AccountSwitcherSheet *>();
        if (!sheet)
            sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->mode(), expected);
        // Closed before the next round; otherwise current() would find this sheet again and the
        // second control would pass without opening one.
        bottom->close();
        ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(window.get()) == nullptr; }));
    }
}

TEST_F(ManagerHomeTest, AFailingSchoolsReadShowsTheError)
{
    const QVariantMap profile = signInManager({{u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    // Armed after the sign-in, so that seeding the account and signing in still work. Ten failures
    // in a row cover a home that sends more than one request.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500);
    auto *home = new ManagerHomePage(profile);
    window->push(home);
    ASSERT_TRUE(waitUntil([&] { return home->state() != ManagerHomePage::State::Loading; }));
    EXPECT_EQ(home->state(), ManagerHomePage::State::Error);
    // The start alone is compared, as the error's own text follows it.
    EXPECT_TRUE(shownText(home, u"managerHomeErrorText"_s).startsWith(u"حدث خطأ:\n"_s))
        << shownText(home, u"managerHomeErrorText"_s).toStdString();
    EXPECT_TRUE(home->cards().isEmpty());
}

} // namespace
