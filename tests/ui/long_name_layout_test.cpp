// Students whose names are far longer than a row: the screens that list or show them keep to the
// window's width, show every control of every row, and cut the long name with its whole text in a
// tooltip. The window is as wide as the app's smallest.
#include "ui_fixture.h"

#include "accounts/school_accounts_page.h"
#include "accounts/student_account_card.h"
#include "attendance/manager_general_attendance_page.h"
#include "layout_auditor.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_all_students_page.h"
#include "student_records/manager_student_details_page.h"
#include "student_records/manager_students_manage_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Seeded into the documents and later used to pick entries from the boxes by their text, so seed
// and lookup have to share one constant. kGrade also becomes part of object names such as
// allStudentsGradeToggle_.
const QString kSchool = u"مدرسة النور الأهلية"_s;
const QString kGrade = u"الأول المتوسط"_s;

// The 300 letters of a name typed without a limit, in words, and the same without a blank.
QString longName(bool words)
{
    // Nine letters times 30 make 270 characters. With words the 29 blanks between them bring the
    // name to 299, without words it is one run that offers no blank to wrap at.
    QStringList parts;
    for (int i = 0; i < 30; ++i)
        parts << u"عبدالرحمن"_s;
    return parts.join(words ? u" "_s : u""_s);
}

// Seeds one school with one grade, one section and three students, two of them with long names,
// plus a manager and an accounts user. Each test signs in, pushes a page with show(), waits until
// its data is on screen and then expects findings() to be empty. The counts in the tests, three
// rows and two cut names, follow from this seed.
class LongNameLayout : public UiTest
{
protected:
    static inline const QString kPassword = u"long-names-1"_s;

    void SetUp() override
    {
        UiTest::SetUp();
        // Made before the window and released after it, so every widget of the test lives while
        // the look is in place.
        look = std::make_unique<AppLook>();
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", kSchool}});
        StandIn::seedDocument(u"grades"_s, u"g1"_s,
                              {{"schoolId", "sch1"}, {"name", kGrade}, {"gradeName", kGrade}, {"isGradeHeader", true}});
        StandIn::seedDocument(u"sections"_s, u"sec1"_s,
                              {{"schoolId", "sch1"}, {"gradeId", "g1"}, {"name", u"أ"_s}, {"gradeName", kGrade},
                               {"schoolName", kSchool}});
        // One name with blanks, one without, and a short one as the ordinary row between them. The
        // short name must not add to the count in expectCutNames.
        const QList<std::pair<QString, QString>> students{
            {u"st1"_s, longName(true)}, {u"st2"_s, longName(false)}, {u"st3"_s, u"علي حسين محمد"_s}};
        // All three share the section sec1, so opening a single section shows both long names and
        // the short one together.
        for (const auto &[id, name] : students) {
            StandIn::seedDocument(u"students"_s, id,
                                  {{"schoolId", "sch1"}, {"schoolName", kSchool}, {"gradeId", "g1"},
                                   {"gradeName", kGrade}, {"sectionId", "sec1"}, {"sectionName", u"أ"_s},
                                   {"fullName", name}, {"guardianPhone", "07701234567"},
                                   {"registrationStatus", "approved"}, {"tuitionFee", 1500000}, {"tuitionPaid", 0}});
        }
        for (const char *user : {"manager1", "accounts1"}) {
            // Wrapped in a QByteArray so that the text is compared. Comparing the two char
            // pointers directly would compare addresses.
            const bool manager = QByteArray(user) == "manager1";
            // The account comes first because its uid goes into the user document and, for the
            // accounts user, into the accountant document too.
            const QString uid = account(email(QString::fromLatin1(user)), kPassword);
            seedUser(uid, {{"uid", uid}, {"username", QString::fromLatin1(user)}, {"email", email(QString::fromLatin1(user))},
                           {"role", manager ? "manager" : "investor"}, {"fullName", manager ? u"مدير"_s : u"الحسابات"_s},
                           {"schoolId", "sch1"}, {"schoolIds", QJsonArray{"sch1"}}, {"isActive", true}});
            if (!manager)
                StandIn::seedDocument(u"dovrane_accountants"_s, u"acc1"_s,
                                      {{"investorKey", uid}, {"name", u"كريم"_s}, {"isActive", true}});
            // The manager's pass leaves the field as it was and the accounts pass stores its uid,
            // which the accounts page is later given.
            accountsUid = manager ? accountsUid : uid;
        }
        window = std::make_unique<NorvoNavigator>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1280, 720);
        // A blank first page lies under the tested one. The navigator refuses to pop its first
        // page, so without this one the record test could not remove a record before showing the
        // next.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the window and its pages go first, then the look, then the base
        // fixture.
        window.reset();
        look.reset();
        UiTest::TearDown();
    }

    // Hands the page to the navigator and waits out the transition, since a page that is still
    // sliding in has a shifted position and would be measured wrongly. The returned pointer keeps
    // the concrete type but does not own the page.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    static void settleLayouts()
    {
        // Handling one layout request can post another, for instance when a child's new size hint
        // reaches its parent. Several passes let such chains run out, and the fixed number keeps a
        // layout that keeps asking from hanging the test.
        for (int pass = 0; pass < 6; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // The findings of the check on what the window (or the dialog) shows.
    static QString findings(const QWidget *root, const QString &screen)
    {
        // Geometry is read right after this, so pending layout requests have to be handled first.
        // An empty report means no finding, and the tests compare it with QString(), which equals
        // any empty string.
        settleLayouts();
        LayoutAuditor auditor(screen);
        auditor.inspect(root);
        return auditor.report();
    }

    // Every long name on the screen is cut, its whole text in the tooltip.
    static void expectCutNames(const QWidget *root, const QString &objectName, int count)
    {
        // A label counts when it is visible and its tooltip is the whole of either long name.
        // Hidden labels are skipped, and the short name matches neither text, so the seed gives 2.
        int cut = 0;
        for (const QLabel *label : root->findChildren<QLabel *>(objectName)) {
            if (!label->isVisible())
                continue;
            if (label->toolTip() == longName(true) || label->toolTip() == longName(false))
                ++cut;
        }
        EXPECT_EQ(cut, count) << objectName.toStdString();
    }

    QString accountsUid;
    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(LongNameLayout, TheSectionsStudentListKeepsEveryRowAndItsMenuInTheWindow)
{
    signInAs(u"manager1"_s, kPassword);
    const QVariantMap section{{u"gradeId"_s, u"g1"_s}, {u"schoolId"_s, u"sch1"_s}, {u"name"_s, u"أ"_s},
                              {u"gradeName"_s, kGrade}, {u"schoolName"_s, kSchool}};
    auto *page = show(new ManagerStudentsManagePage(u"sec1"_s, kGrade + u" / أ"_s, section));
    // Three menus mean that all three rows have been built. Auditing earlier could pass on a list
    // that is still empty.
    ASSERT_TRUE(waitUntil([&] { return page->findChildren<QToolButton *>(u"manageStudentMenu"_s).size() == 3; }));
    EXPECT_EQ(findings(window.get(), u"section students"_s), QString());
    expectCutNames(page, u"managerStudentName"_s, 2);
    // Every row's menu lies inside the window, where a press reaches it.
    for (const QToolButton *menu : page->findChildren<QToolButton *>(u"manageStudentMenu"_s)) {
        // The button's position is relative to its parent, so it is mapped to the window before
        // comparing. The whole rectangle must fit, not just its corner.
        const QRect at(menu->mapTo(window.get(), QPoint(0, 0)), menu->size());
        EXPECT_TRUE(window->rect().contains(at)) << at.x() << "," << at.y();
    }
}

TEST_F(LongNameLayout, TheAttendanceRegisterKeepsItsRowsInTheWindow)
{
    signInAs(u"manager1"_s, kPassword);
    auto *page = show(new ManagerGeneralAttendancePage({u"sch1"_s}));
    // The flag is shared with the lambda because the page lives until TearDown, longer than this
    // function's locals, and may still emit the signal then.
    auto shown = std::make_shared<bool>(false);
    QObject::connect(page, &ManagerGeneralAttendancePage::studentsShown, page, [shown] { *shown = true; });
    for (const auto &[field, text] : {std::pair{u"generalAttendanceSchool"_s, kSchool},
                                      std::pair{u"generalAttendanceGrade"_s, kGrade},
                                      std::pair{u"generalAttendanceSection"_s, u"أ"_s}}) {
        QComboBox *box = nullptr;
        // The boxes are handled in the order school, grade, section, and each is awaited until it
        // offers its text, because a list may be filled only after the choice before it.
        ASSERT_TRUE(waitUntil([&] {
            box = findShown<QComboBox>(page, field);
            return box && box->findText(text) >= 0;
        })) << field.toStdString();
        box->setCurrentIndex(box->findText(text));
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the test sends it
        // itself to act like a user.
        emit box->activated(box->currentIndex());
    }
    ASSERT_TRUE(waitUntil([&] { return *shown; }));
    EXPECT_EQ(findings(window.get(), u"attendance register"_s), QString());
    expectCutNames(page, u"generalAttendanceStudentName"_s, 2);
}

TEST_F(LongNameLayout, TheRegisterOfAllStudentsKeepsItsCardsInTheWindow)
{
    signInAs(u"manager1"_s, kPassword);
    auto *page = show(new ManagerAllStudentsPage({u"sch1"_s}));
    QToolButton *grade = nullptr;
    // The assignment inside the condition leaves the found button in the variable once the wait
    // succeeds. The same pattern is used for the section below.
    ASSERT_TRUE(waitUntil([&] { return (grade = findShown<QToolButton>(page, u"allStudentsGradeToggle_"_s + kGrade)); }));
    grade->click();
    // Built with the page's own function, so the object name looked for matches the one the page
    // gives its toggle.
    const QString key = ManagerAllStudentsPage::sectionKey(u"sch1"_s, kGrade, u"sec1"_s);
    QToolButton *section = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (section = findShown<QToolButton>(page, u"allStudentsSectionToggle_"_s + key)); }));
    section->click();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"allStudentsName_st2"_s) != nullptr; }));
    EXPECT_EQ(findings(window.get(), u"all students"_s), QString());
    EXPECT_EQ(findShown<QLabel>(page, u"allStudentsName_st2"_s)->toolTip(), longName(false));
}

TEST_F(LongNameLayout, TheStudentsRecordKeepsToTheWindow)
{
    signInAs(u"manager1"_s, kPassword);
    for (const QString &id : {u"st1"_s, u"st2"_s}) {
        const QString name = id == u"st1"_s ? longName(true) : longName(false);
        auto *page = show(new ManagerStudentDetailsPage(id, name));
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        EXPECT_EQ(findings(window.get(), u"record of "_s + id), QString());
        // The first record is removed and its transition finished before the second is pushed, so
        // each audit sees a single record over the blank page.
        window->popPage(page);
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

TEST_F(LongNameLayout, TheAccountCardsAndThePaymentDialogShowTheirFieldsWhole)
{
    signInAs(u"accounts1"_s, kPassword);
    auto *page = show(new SchoolAccountsPage(kSchool, u"sch1"_s, SchoolAccountsPage::kAmber, false, accountsUid));
    QAbstractButton *grade = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grade = findShown<QAbstractButton>(page, u"accountsGrade_"_s + kGrade + u"Toggle"_s)); }));
    // A click toggles, so clicking a grade that is already open would close it and the cards would
    // not appear.
    if (!grade->isChecked())
        grade->click();
    ASSERT_TRUE(waitUntil([&] { return findShown<StudentAccountCard>(page, u"studentAccountCard_st2"_s) != nullptr; }));
    settleLayouts();
    EXPECT_EQ(findings(window.get(), u"accounts"_s), QString());

    StudentAccountCard *card = nullptr;
    // Picks the card of st1 by its id and keeps the earlier pick for every other card. Without a
    // match the pointer stays null and the assertion below stops the test.
    for (StudentAccountCard *each : page->findChildren<StudentAccountCard *>())
        card = each->studentId() == u"st1"_s ? each : card;
    ASSERT_NE(card, nullptr);
    card->triggerMenuValue(u"payment"_s);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"accountPaymentDialog"_s)); }));
    settleLayouts();
    // The dialog is audited from its own root, apart from the page behind it.
    EXPECT_EQ(findings(dialog, u"payment dialog"_s), QString());
    // The remaining amount sits below the amount box, not over it.
    const QWidget *amount = find(dialog, u"accountPaymentAmount"_s);
    const QWidget *remaining = find(dialog, u"accountPaymentRemaining"_s);
    // Both edges are mapped to the dialog because the two widgets may have different parents. With
    // an amount box at y 100 and 40 high, the remaining amount has to start at 140 or lower down.
    EXPECT_GE(remaining->mapTo(dialog, QPoint(0, 0)).y(), amount->mapTo(dialog, QPoint(0, amount->height())).y());
    find<QPushButton>(dialog, u"accountPaymentCancel"_s)->click();
}

} // namespace
