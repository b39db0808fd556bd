/*
 * Drives the waiting-students panel of ManagerAllStudentsPage from seeded records through cards
 * and dialogs to the stored documents and the snack bar. openRegister() and openPanel() fill page
 * and host, and the card helpers search under host, so a panel has to be open before they are
 * used. Lists, dialogs and writes arrive asynchronously, so the tests poll with waitUntil() before
 * they judge a result. An action is either clicked in the panel and followed by its bar text, or
 * started as a coroutine whose end is polled through a flag; the second way also gives an end to
 * wait for when nothing should happen.
 */
#include "student_records/manager_all_students_page.h"
#include "student_records_fixture.h"
#include "task_wait.h"
#include "ui/norvo_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The register's waiting students at the stand-in: the register is pushed (its first show starts
// the live list of the students) and its panel is put on a page of its own above it.
class PendingPanelTest : public StudentRecordsTest
{
protected:
    // Keeps the page in the fixture, because openPanel() and the tests call its methods directly.
    // A test that must attach a spy before the first show creates the page itself instead.
    ManagerAllStudentsPage *openRegister(const QStringList &schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        page = show(new ManagerAllStudentsPage(schoolIds));
        return page;
    }

    // The register (unless open already) and its panel above it.
    QWidget *openPanel(const QList<QueryDocumentSnapshot> &sections = {},
                       const QStringList &schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        // A page set beforehand is used as it is, and schoolIds is then ignored: the list reaches
        // only a register created here.
        if (!page)
            openRegister(schoolIds);
        // The panel sits in a host of its own, so lookups through host cannot hit a widget of the
        // register beneath it.
        host = new QWidget;
        host->setObjectName(u"pendingPanelHost"_s);
        auto *column = new QVBoxLayout(host);
        column->addWidget(page->_pendingRequestsPanel(sections));
        // The stretch takes the spare height, so the panel keeps its own size at the top.
        column->addStretch(1);
        show(host);
        return host;
    }

    // Null means that no such card is on show, which covers a student who is not listed as well as
    // a folded tile.
    QWidget *card(const QString &id) { return findShown(host, u"pendingStudent_"_s + id); }
    bool cardShows(const QString &id) { return waitUntil([&] { return card(id) != nullptr; }); }
    // Also true for a card that never came, so a test has to see the card first for this to prove
    // a departure.
    bool cardGoes(const QString &id) { return waitUntil([&] { return card(id) == nullptr; }); }

    // Returns void because ASSERT_NE needs it. A failed assertion leaves only this helper and the
    // test runs on; the dialog it then waits for stays null and the test's own ASSERT stops it.
    void click(const QString &button)
    {
        auto *target = findShown<QPushButton>(host, button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        target->click();
    }

    // Hands the task to the runner and returns at once, which leaves the test free to answer the
    // dialog the task is waiting for. The flag is what finishes() polls.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        return running.start(std::move(task));
    }
    bool finishes(const std::shared_ptr<bool> &done) { return waitUntil([&] { return *done; }); }

    // The dialog opens some time after the action starts, so the condition stores each lookup in
    // found. The result of the wait is dropped: on a timeout the caller gets null and has to
    // assert on it.
    static QDialog *dialog(const QString &name)
    {
        QDialog *found = nullptr;
        waitUntil([&] { return (found = NorvoDialogs::findOpen(name)) != nullptr; });
        return found;
    }

    // Returns the text found rather than a bool, so a failed comparison prints what the bar really
    // said. Used where a click started the action and there is no flag to wait for.
    QString barBecomes(const QString &expected)
    {
        waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == expected; });
        return NorvoSnackBar::currentText(window.get());
    }

    // Keeps the order of ids, so a test can hand the sections over unsorted and check the order
    // the dialog gives them.
    static QList<QueryDocumentSnapshot> sectionsOf(const QStringList &ids)
    {
        QList<QueryDocumentSnapshot> sections;
        for (const QString &id : ids)
            sections << documentOf(u"sections"_s, id);
        return sections;
    }

    // Seeds a student that carries both marks of waiting, the status and the flag. Those two and
    // the grade name are defaults a caller can replace: passing registrationStatus "active" leaves
    // a student who waits by the flag alone.
    static void seedWaiting(const QString &id, const QString &schoolId, QJsonObject fields = {})
    {
        if (!fields.contains(u"registrationStatus"_s))
            fields.insert(u"registrationStatus"_s, u"pending_manager"_s);
        if (!fields.contains(u"pendingManagerAssignment"_s))
            fields.insert(u"pendingManagerAssignment"_s, true);
        // Tests for the key and not for a value, so an explicit null stays null; the panel test
        // uses that to make the card fall back on the grade field.
        if (!fields.contains(u"gradeName"_s))
            fields.insert(u"gradeName"_s, u"الأول"_s);
        // Written after the defaults and without a check: the approval state and the empty section
        // overwrite whatever the caller passed for them.
        fields.insert(u"managerApprovalStatus"_s, u"pending"_s);
        fields.insert(u"sectionId"_s, QString());
        fields.insert(u"sectionName"_s, QString());
        seedStudent(id, schoolId, fields);
    }

    // An account is tied to its student by studentId, so several logins can belong to one student.
    // It starts without a section, grade or school name.
    static void seedStudentLogin(const QString &id, const QString &studentId, const QString &schoolId)
    {
        seedDocument(u"users"_s, id,
                     {{"uid", id}, {"role", "student"}, {"studentId", studentId}, {"schoolId", schoolId},
                      {"username", id}, {"isActive", true}, {"registrationStatus", "pending_manager"}});
    }

    // Both start as null in every test, since GoogleTest builds a new fixture for each;
    // openPanel() relies on this to tell whether a register is already up.
    ManagerAllStudentsPage *page = nullptr;
    QWidget *host = nullptr;
    // Lives as long as the fixture, so a started task is still held when a failed ASSERT leaves
    // the test body early.
    TaskWait::Runner running;
};

// ---- The panel -----------------------------------------------------------------------------

TEST_F(PendingPanelTest, ListsTheWaitingStudentsOfTheAllowedSchoolsByName)
{
    // Waits by its status alone, the flag being false, and has all the optional fields that a card
    // can show.
    seedWaiting(u"byStatus"_s, u"sch1"_s,
                {{"fullName", "زينب علي"}, {"pendingManagerAssignment", false}, {"schoolName", kSchool1},
                 {"parentPhone", "07701112222"}, {"homeAddress", "البصرة - الجزائر"}});
    // Waits by its flag alone. Its null gradeName makes the card take "الثاني" from grade, and it
    // has no school name, phone or address.
    seedWaiting(u"byFlag"_s, u"sch1"_s,
                {{"fullName", "أحمد حسن"}, {"registrationStatus", "active"}, {"gradeName", QJsonValue::Null},
                 {"grade", "الثاني"}});
    // Carries both marks and still must not be listed, because it is deleted.
    seedWaiting(u"deleted"_s, u"sch1"_s, {{"isDeleted", true}});
    seedWaiting(u"otherSchool"_s, u"sch2"_s);
    // Has neither mark, yet seedWaiting() still stores managerApprovalStatus "pending": that field
    // alone does not put a student on the list.
    seedWaiting(u"returned"_s, u"sch1"_s,
                {{"registrationStatus", "returned_to_accounts"}, {"pendingManagerAssignment", false}});
    seedStudent(u"ordinary"_s, u"sch1"_s, {{"registrationStatus", "active"}});

    // Only sch1 is allowed, which is what keeps the otherwise complete student of sch2 out.
    openPanel({}, {u"sch1"_s});
    // Both expected cards are awaited first. Once they are there the list has arrived, and the
    // missing cards checked next mean something.
    ASSERT_TRUE(cardShows(u"byStatus"_s));
    ASSERT_TRUE(cardShows(u"byFlag"_s));
    for (const QString id : {u"deleted"_s, u"otherSchool"_s, u"returned"_s, u"ordinary"_s})
        EXPECT_EQ(card(id), nullptr) << id.toStdString();

    EXPECT_EQ(shownText(host, u"pendingCount"_s), u"2"_s);
    EXPECT_EQ(shownText(host, u"pendingTitle"_s), u"طلبات معلقة"_s);
    EXPECT_EQ(shownText(host, u"pendingSubtitle"_s), u"طلاب أضافتهم الحسابات ويحتاجون اختيار شعبة"_s);
    QStringList order;
    // Reads the cards in the order of the widget tree. أحمد comes before زينب, so byFlag has to be
    // first although it was seeded second.
    for (QWidget *shown : find(host, u"pendingList"_s)->findChildren<QWidget *>(QRegularExpression(u"^pendingStudent_"_s)))
        order << shown->objectName();
    EXPECT_EQ(order, (QStringList{u"pendingStudent_byFlag"_s, u"pendingStudent_byStatus"_s}));

    const QWidget *full = card(u"byStatus"_s);
    EXPECT_EQ(shownText(full, u"pendingName"_s), u"زينب علي"_s);
    EXPECT_EQ(shownText(full, u"pendingSchool"_s), kSchool1);
    EXPECT_EQ(shownText(full, u"pendingGrade"_s), u"الصف: الأول"_s);
    EXPECT_EQ(shownText(full, u"pendingPhone"_s), u"ولي الأمر: 07701112222"_s);
    EXPECT_EQ(shownText(full, u"pendingAddress"_s), u"العنوان: البصرة - الجزائر"_s);
    const QWidget *bare = card(u"byFlag"_s);
    EXPECT_EQ(shownText(bare, u"pendingGrade"_s), u"الصف: الثاني"_s);
    // A field without a value leaves its line out of the card instead of showing a label with
    // nothing after it.
    for (const QString line : {u"pendingSchool"_s, u"pendingPhone"_s, u"pendingAddress"_s})
        EXPECT_EQ(findShown(bare, line), nullptr) << line.toStdString();
    EXPECT_NE(findShown<QPushButton>(bare, u"pendingApprove_byFlag"_s), nullptr);
    EXPECT_NE(findShown<QPushButton>(bare, u"pendingReturn_byFlag"_s), nullptr);
}

TEST_F(PendingPanelTest, ShowsNothingUntilAStudentWaitsAndFollowsTheLiveList)
{
    seedStudent(u"ordinary"_s, u"sch1"_s);
    page = new ManagerAllStudentsPage({u"sch1"_s, u"sch2"_s});
    // The spy has to be attached before show(), because the first show starts the list and an
    // early signal would be missed.
    QSignalSpy lists(page, &ManagerAllStudentsPage::pendingStudentsChanged);
    show(page);
    openPanel();
    QWidget *panel = find(host, u"allStudentsPending"_s);
    ASSERT_NE(panel, nullptr);
    // Waits for the first list, as a panel that is hidden before any answer came would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return lists.count() > 0; }));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(findShown(host, u"pendingTile"_s), nullptr);

    // The new student belongs to the second allowed school and arrives while the panel is open,
    // without a new panel being built.
    seedWaiting(u"late"_s, u"sch2"_s, {{"fullName", "طالب جديد"}});
    ASSERT_TRUE(cardShows(u"late"_s));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(shownText(host, u"pendingCount"_s), u"1"_s);
}

TEST_F(PendingPanelTest, KeepsAStudentWhileEitherMarkOfTheHandOverStaysAndShowsItOnce)
{
    // Rewrites the same student at each step. The name changes along with the marks, so that a
    // wait can tell the new state of the card from the one before.
    const auto handOver = [](const char *name, const char *status, bool flag) {
        seedStudent(u"later"_s, u"sch1"_s,
                    {{"fullName", name}, {"registrationStatus", status}, {"pendingManagerAssignment", flag}});
    };
    // Gives an empty string while there is no card, so it can be polled before the card appears.
    const auto shownName = [&] { return card(u"later"_s) ? shownText(card(u"later"_s), u"pendingName"_s) : QString(); };
    handOver("طالب لاحق", "active", false);
    page = new ManagerAllStudentsPage({u"sch1"_s, u"sch2"_s});
    QSignalSpy lists(page, &ManagerAllStudentsPage::pendingStudentsChanged);
    show(page);
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return lists.count() > 0; }));
    EXPECT_EQ(card(u"later"_s), nullptr);

    // An ordinary student handed over by its status alone, then by both marks: one card.
    handOver("بالحالة", "pending_manager", false);
    ASSERT_TRUE(waitUntil([&] { return shownName() == u"بالحالة"_s; }));
    handOver("بالعلامتين", "pending_manager", true);
    ASSERT_TRUE(waitUntil([&] { return shownName() == u"بالعلامتين"_s; }));
    // A student who matches both by status and by flag is still counted once.
    EXPECT_EQ(shownText(host, u"pendingCount"_s), u"1"_s);
    // The status moves on while the flag stays: still waiting.
    handOver("بالعلامة", "active", true);
    ASSERT_TRUE(waitUntil([&] { return shownName() == u"بالعلامة"_s; }));
    EXPECT_EQ(shownText(host, u"pendingCount"_s), u"1"_s);
    // Neither mark is left.
    handOver("بالعلامة", "active", false);
    // The name can stay the same in this step, because the wait is for the card to go and not for
    // a new text.
    EXPECT_TRUE(cardGoes(u"later"_s));
}

TEST_F(PendingPanelTest, FoldsAndOpensItsTile)
{
    seedWaiting(u"p1"_s, u"sch1"_s);
    openPanel();
    ASSERT_TRUE(cardShows(u"p1"_s));
    auto *toggle = findShown<QToolButton>(host, u"pendingToggle"_s);
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    // Checked without a wait, so folding has to take effect within the click itself. The tile
    // remains, which leaves the toggle in reach for opening it again.
    EXPECT_EQ(card(u"p1"_s), nullptr);
    EXPECT_NE(findShown(host, u"pendingTile"_s), nullptr);
    toggle->click();
    EXPECT_NE(card(u"p1"_s), nullptr);
}

TEST_F(PendingPanelTest, AFailedLiveListShowsTheWarningCard)
{
    seedWaiting(u"p1"_s, u"sch1"_s);
    // Set up before openPanel(), because the first show of the register starts the reads. p1 does
    // wait in the store, so its missing card comes from the failed read and not from an empty
    // list.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return findShown(host, u"pendingError"_s) != nullptr; }));
    EXPECT_TRUE(shownText(host, u"pendingErrorText"_s).startsWith(u"تعذر التحميل: "_s))
        << shownText(host, u"pendingErrorText"_s).toStdString();
    EXPECT_EQ(card(u"p1"_s), nullptr);
}

// ---- Approval ------------------------------------------------------------------------------

TEST_F(PendingPanelTest, ApprovalPlacesTheStudentAndItsAccountsInTheChosenSection)
{
    seedSection(u"secB"_s, u"sch1"_s, u"الأول"_s, u"ب"_s);
    seedSection(u"secA"_s, u"sch1"_s, u"الأول"_s, u"أ"_s);
    // The blanks around school and grade must not stop the match with p1, whose own grade is
    // padded too. The name is offered as stored, blanks included.
    seedSection(u"secSpaced"_s, u" sch1 "_s, u"  الأول  "_s, u" ج "_s);
    // This section and the next three each miss one condition: an ordinary section, a name that is
    // not blank, the student's grade and the student's school.
    seedSection(u"main"_s, u"sch1"_s, u"الأول"_s, u"الرئيسية"_s, {{"isNoSection", true}});
    seedSection(u"unnamed"_s, u"sch1"_s, u"الأول"_s, u"  "_s);
    seedSection(u"otherGrade"_s, u"sch1"_s, u"الثاني"_s, u"أ"_s);
    seedSection(u"otherSchool"_s, u"sch2"_s, u"الأول"_s, u"أ"_s);
    // The tuition amounts are there to show that approval leaves them alone, and the padded grade
    // to show where it is trimmed.
    seedWaiting(u"p1"_s, u"sch1"_s,
                {{"fullName", "سارة خالد"}, {"schoolName", kSchool1}, {"gradeName", " الأول "},
                 {"tuitionFee", 750000}, {"tuitionPaid", 250000}});
    seedStudentLogin(u"login1"_s, u"p1"_s, u"sch1"_s);
    seedStudentLogin(u"login2"_s, u"p1"_s, u"sch1"_s);
    openPanel(sectionsOf({u"secB"_s, u"secA"_s, u"secSpaced"_s, u"main"_s, u"unnamed"_s, u"otherGrade"_s,
                          u"otherSchool"_s}));
    ASSERT_TRUE(cardShows(u"p1"_s));

    click(u"pendingApprove_p1"_s);
    QDialog *ask = dialog(u"pendingApproveDialog"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(shownText(ask, u"dialogTitle"_s), u"اعتماد سارة خالد"_s);
    EXPECT_EQ(shownText(ask, u"pendingApproveGrade"_s), u"الصف: الأول"_s);
    auto *choice = find<QComboBox>(ask, u"pendingApproveSection"_s);
    auto *confirm = find<QPushButton>(ask, u"pendingApproveConfirm"_s);
    ASSERT_NE(choice, nullptr);
    QStringList offered;
    for (int i = 0; i < choice->count(); ++i)
        offered << choice->itemText(i);
    // The names are sorted as stored: " ج " comes first because a blank sorts before every letter,
    // and أ and ب follow in order.
    EXPECT_EQ(offered, (QStringList{u" ج "_s, u"أ"_s, u"ب"_s}));
    EXPECT_EQ(choice->currentIndex(), -1);
    EXPECT_FALSE(confirm->isEnabled());
    // Index 2 is ب, so secB has to turn up in the student and in both accounts, although it was
    // the first section handed over.
    choice->setCurrentIndex(2);
    EXPECT_TRUE(confirm->isEnabled());
    confirm->click();

    // The click only starts the approval, so the bar text is awaited before the store is read.
    EXPECT_EQ(barBecomes(u"تم اعتماد سارة خالد ونقله إلى شعبة ب"_s), u"تم اعتماد سارة خالد ونقله إلى شعبة ب"_s);
    const QVariantMap student = stored(u"students"_s, u"p1"_s);
    EXPECT_EQ(student.value(u"registrationStatus"_s), u"active"_s);
    EXPECT_EQ(student.value(u"managerApprovalStatus"_s), u"approved"_s);
    EXPECT_EQ(student.value(u"pendingManagerAssignment"_s), QVariant(false));
    EXPECT_EQ(student.value(u"managerReturnReason"_s), QString());
    EXPECT_FALSE(student.value(u"managerApprovedAt"_s).toString().isEmpty());
    EXPECT_FALSE(student.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_EQ(student.value(u"sectionId"_s), u"secB"_s);
    EXPECT_EQ(student.value(u"sectionName"_s), u"ب"_s);
    EXPECT_EQ(student.value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(student.value(u"tuitionFee"_s).toInt(), 750000);
    EXPECT_EQ(student.value(u"tuitionPaid"_s).toInt(), 250000);
    // The student keeps its grade with the blanks, while the accounts below receive "الأول"
    // without them.
    EXPECT_EQ(student.value(u"gradeName"_s), u" الأول "_s);
    // The logins were seeded without school name, grade or section, so these values can only come
    // from the approval, and both accounts have to get them.
    for (const QString login : {u"login1"_s, u"login2"_s}) {
        const QVariantMap account = stored(u"users"_s, login);
        EXPECT_EQ(account.value(u"schoolId"_s), u"sch1"_s) << login.toStdString();
        EXPECT_EQ(account.value(u"schoolName"_s), kSchool1);
        EXPECT_EQ(account.value(u"gradeName"_s), u"الأول"_s);
        EXPECT_EQ(account.value(u"sectionId"_s), u"secB"_s);
        EXPECT_EQ(account.value(u"sectionName"_s), u"ب"_s);
        EXPECT_EQ(account.value(u"registrationStatus"_s), u"active"_s);
        EXPECT_EQ(account.value(u"isActive"_s), QVariant(true));
        EXPECT_FALSE(account.value(u"updatedAt"_s).toString().isEmpty());
    }
    EXPECT_TRUE(cardGoes(u"p1"_s));
}

// One section that must not be offered. The label becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct PendingNoCandidateCase
{
    const char *label;
    QString sectionSchool;
    QString sectionGrade;
    QString sectionName;
    bool mainSection;
};

// WithParamInterface adds the parameter to a fixture that is already a Test; TestWithParam would
// bring in a second Test base.
class PendingNoCandidate : public PendingPanelTest, public ::testing::WithParamInterface<PendingNoCandidateCase>
{
};

// With no section to offer, the action ends with a message and opens no dialog. It is started
// directly, so the flag gives a definite end at which to check that nothing was written.
TEST_P(PendingNoCandidate, SaysSoAndWritesNothing)
{
    const PendingNoCandidateCase &c = GetParam();
    seedSection(u"only"_s, c.sectionSchool, c.sectionGrade, c.sectionName, {{"isNoSection", c.mainSection}});
    seedWaiting(u"p1"_s, u"sch1"_s, {{"gradeName", "الأول"}});
    // The whole record is compared, so a change to a field that no check names would show as well.
    const QVariantMap before = stored(u"students"_s, u"p1"_s);
    openRegister();
    const auto done = start(page->_approvePendingStudent(studentDocument(u"p1"_s), sectionsOf({u"only"_s})));
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(barText(), u"لا توجد شعبة مضافة للصف الأول. أضف شعبة أولاً ثم اعتمد الطالب."_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingApproveDialog"_s), nullptr);
    EXPECT_EQ(stored(u"students"_s, u"p1"_s), before);
}

// Each row spoils one point of a section that would fit: "blankName" has the right school and
// grade, but its name holds only blanks.
INSTANTIATE_TEST_SUITE_P(
    Sections, PendingNoCandidate,
    ::testing::Values(PendingNoCandidateCase{"mainSectionOnly", u"sch1"_s, u"الأول"_s, u"الرئيسية"_s, true},
                      PendingNoCandidateCase{"blankName", u"sch1"_s, u"الأول"_s, u"   "_s, false},
                      PendingNoCandidateCase{"otherSchool", u"sch2"_s, u"الأول"_s, u"أ"_s, false},
                      PendingNoCandidateCase{"otherGrade", u"sch1"_s, u"الثاني"_s, u"أ"_s, false}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Returning -----------------------------------------------------------------------------

struct PendingReturnCase
{
    const char *label;
    QString typed;
    // What managerReturnReason has to hold: the typed text without the blanks and line breaks at
    // its ends.
    QString stored;
};

class PendingReturn : public PendingPanelTest, public ::testing::WithParamInterface<PendingReturnCase>
{
};

// Goes through the panel's button and the dialog. The reason is optional: an empty or blank one is
// accepted and stored as an empty string.
TEST_P(PendingReturn, HandsTheStudentBackWithTheTrimmedReason)
{
    seedWaiting(u"p1"_s, u"sch1"_s, {{"fullName", "سارة خالد"}, {"tuitionPaid", 100000}});
    seedStudentLogin(u"login1"_s, u"p1"_s, u"sch1"_s);
    openPanel();
    ASSERT_TRUE(cardShows(u"p1"_s));

    click(u"pendingReturn_p1"_s);
    QDialog *ask = dialog(u"pendingReturnDialog"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(shownText(ask, u"pendingReturnText"_s),
              u"سيبقى سارة خالد محفوظاً بالكامل مع القسط والدفعات وحساب المنصة إن كان منشأ. لن يتم حذف أي شيء."_s);
    find<QPlainTextEdit>(ask, u"pendingReturnReason"_s)->setPlainText(GetParam().typed);
    find<QPushButton>(ask, u"pendingReturnConfirm"_s)->click();

    EXPECT_EQ(barBecomes(u"تم إرجاع الطلب للحسابات بدون حذف الطالب أو أي دفعة"_s),
              u"تم إرجاع الطلب للحسابات بدون حذف الطالب أو أي دفعة"_s);
    const QVariantMap student = stored(u"students"_s, u"p1"_s);
    EXPECT_EQ(student.value(u"registrationStatus"_s), u"returned_to_accounts"_s);
    EXPECT_EQ(student.value(u"managerApprovalStatus"_s), u"returned"_s);
    EXPECT_EQ(student.value(u"pendingManagerAssignment"_s), QVariant(false));
    EXPECT_EQ(student.value(u"managerReturnReason"_s), GetParam().stored);
    EXPECT_FALSE(student.value(u"managerReturnedAt"_s).toString().isEmpty());
    EXPECT_EQ(student.value(u"tuitionPaid"_s).toInt(), 100000);
    // A return must not leave the time stamp of an approval; the seed has none, so one found here
    // would come from this action.
    EXPECT_FALSE(student.contains(u"managerApprovedAt"_s));
    // Nothing but the record changes: the account keeps its state.
    EXPECT_EQ(stored(u"users"_s, u"login1"_s).value(u"registrationStatus"_s), u"pending_manager"_s);
    // The card goes because both marks are gone: the status is now returned_to_accounts and the
    // flag is false.
    EXPECT_TRUE(cardGoes(u"p1"_s));
}

INSTANTIATE_TEST_SUITE_P(Reasons, PendingReturn,
                         ::testing::Values(PendingReturnCase{"typed", u"  تصحيح الاسم\n"_s, u"تصحيح الاسم"_s},
                                           PendingReturnCase{"none", QString(), QString()},
                                           PendingReturnCase{"blank", u" \n "_s, QString()}),
                         [](const auto &info) { return std::string(info.param.label); });

// ---- Answers that write nothing, failures ----------------------------------------------------

struct PendingAbandonCase
{
    const char *label;
    bool approve;      // else the return
    bool closeScreen;  // else the dialog's cancel
};

class PendingAbandon : public PendingPanelTest, public ::testing::WithParamInterface<PendingAbandonCase>
{
};

// Leaves either dialog by its cancel button or by closing the screen. In both cases the task has
// to end and the student and its account have to stay as they were.
TEST_P(PendingAbandon, WritesNothing)
{
    const PendingAbandonCase &c = GetParam();
    seedSection(u"secA"_s, u"sch1"_s, u"الأول"_s, u"أ"_s);
    seedWaiting(u"p1"_s, u"sch1"_s);
    seedStudentLogin(u"login1"_s, u"p1"_s, u"sch1"_s);
    const QVariantMap before = stored(u"students"_s, u"p1"_s);
    const QVariantMap accountBefore = stored(u"users"_s, u"login1"_s);
    openRegister();
    const QString dialogName = c.approve ? u"pendingApproveDialog"_s : u"pendingReturnDialog"_s;
    const auto done = start(c.approve ? page->_approvePendingStudent(studentDocument(u"p1"_s), sectionsOf({u"secA"_s}))
                                      : page->_returnPendingStudentToAccounts(studentDocument(u"p1"_s)));
    QDialog *ask = dialog(dialogName);
    ASSERT_NE(ask, nullptr);
    // A valid answer is entered first, so it is the cancelling that prevents the write and not an
    // incomplete form.
    if (c.approve)
        find<QComboBox>(ask, u"pendingApproveSection"_s)->setCurrentIndex(0);
    else
        find<QPlainTextEdit>(ask, u"pendingReturnReason"_s)->setPlainText(u"سبب"_s);
    // Takes the register away while its dialog is open. The waiting task must still come to an
    // end, otherwise finishes() below runs out of time.
    if (c.closeScreen)
        ASSERT_TRUE(window->pop());
    else
        find<QPushButton>(ask, c.approve ? u"pendingApproveCancel"_s : u"pendingReturnCancel"_s)->click();
    ASSERT_TRUE(finishes(done));
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(dialogName) == nullptr; }));
    EXPECT_EQ(stored(u"students"_s, u"p1"_s), before);
    EXPECT_EQ(stored(u"users"_s, u"login1"_s), accountBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, PendingAbandon,
                         ::testing::Values(PendingAbandonCase{"approveCancelled", true, false},
                                           PendingAbandonCase{"approveScreenClosed", true, true},
                                           PendingAbandonCase{"returnCancelled", false, false},
                                           PendingAbandonCase{"returnScreenClosed", false, true}),
                         [](const auto &info) { return std::string(info.param.label); });

struct PendingFailureCase
{
    const char *label;
    bool approve;
    // The fixed start of the bar text; the error itself follows it.
    QString prefix;
};

class PendingWriteFailure : public PendingPanelTest, public ::testing::WithParamInterface<PendingFailureCase>
{
};

TEST_P(PendingWriteFailure, SaysWhyAndLeavesTheStudentWaiting)
{
    const PendingFailureCase &c = GetParam();
    seedSection(u"secA"_s, u"sch1"_s, u"الأول"_s, u"أ"_s);
    seedWaiting(u"p1"_s, u"sch1"_s);
    const QVariantMap before = stored(u"students"_s, u"p1"_s);
    openRegister();
    const QString dialogName = c.approve ? u"pendingApproveDialog"_s : u"pendingReturnDialog"_s;
    const auto done = start(c.approve ? page->_approvePendingStudent(studentDocument(u"p1"_s), sectionsOf({u"secA"_s}))
                                      : page->_returnPendingStudentToAccounts(studentDocument(u"p1"_s)));
    QDialog *ask = dialog(dialogName);
    ASSERT_NE(ask, nullptr);
    // Armed only when the dialog is up, so that the refused POST is the one caused by confirming
    // and not an earlier request.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    if (c.approve) {
        find<QComboBox>(ask, u"pendingApproveSection"_s)->setCurrentIndex(0);
        find<QPushButton>(ask, u"pendingApproveConfirm"_s)->click();
    } else {
        find<QPushButton>(ask, u"pendingReturnConfirm"_s)->click();
    }
    ASSERT_TRUE(finishes(done));
    const QString bar = barText();
    // The size check makes sure that a reason follows the prefix, while its wording is left open.
    EXPECT_TRUE(bar.startsWith(c.prefix) && bar.size() > c.prefix.size()) << bar.toStdString();
    EXPECT_EQ(stored(u"students"_s, u"p1"_s), before);
}

INSTANTIATE_TEST_SUITE_P(Writes, PendingWriteFailure,
                         ::testing::Values(PendingFailureCase{"approval", true, u"تعذر اعتماد الطالب: "_s},
                                           PendingFailureCase{"return", false, u"تعذر إرجاع الطلب: "_s}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
