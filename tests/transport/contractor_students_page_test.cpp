// The contractor's students screen and student search against the stand-in, signed in as a real
// contractor: the link state of each row, the grade groups, linking, changing and removing through
// the screen, and the search across the contractor's schools.
#include "transport/contractor_students_page.h"
#include "transport_accounts_fixture.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_snack_bar.h"
#include "widget_input.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each list case seeds students, drivers and links, shows a page in a fresh window, and reaches
// its widgets by object names that end in a student id or a position. After an action that makes
// the page read again, a case waits until `loads` has grown and the page is idle, because a reload
// replaces the rows. Seeding normally comes before opening, since a page starts reading when it is
// built. The link states run as a table over the same fixture, while the search cases build their
// own page and wait on its loading flag alone.
const QString kStudentsRpc = u"/rest/v1/rpc/norvo_transport_school_students"_s;

// Signed in as alpha, who serves sch1 and sch2. The second contractor serves sch1 too, which makes
// sch1 the place where foreign drivers and links can turn up, while sch2 belongs to alpha alone.
class ContractorScreensTest : public TransportAccountsTest
{
protected:
    // The base fixture goes first because the account helpers come from it. The account of cs_beta
    // is not kept: the cases only need its contractor id, c-beta, on seeded records.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        alpha = makeContractor(u"cs_alpha"_s, u"c-alpha"_s, {u"sch1"_s, u"sch2"_s});
        makeContractor(u"cs_beta"_s, u"c-beta"_s, {u"sch1"_s});
        signInAs(alpha);
    }

    // Takes the widgets down before the base fixture, so that no page is still alive when the
    // things it was reading from are dismantled.
    void TearDown() override
    {
        // The page is a child of the window and dies with it, so `students` must not be used after
        // this line.
        window.reset();
        // Objects released with deleteLater wait for an event loop to come round; none runs here,
        // so their deletion is forced while the base fixture is still up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TransportAccountsTest::TearDown();
    }

    // The vehicle defaults let a case that only cares about who the driver works for leave them
    // out. A case about missing vehicle data has to pass empty strings explicitly.
    void seedDriver(const QString &id, const QString &contractorId, const QString &schoolId, const QString &name,
                    const QString &vehicleType = u"باص"_s, const QString &vehicleNumber = u"12"_s)
    {
        StandIn::seedDocument(u"transport_drivers"_s, id,
                              {{u"schoolId"_s, schoolId}, {u"contractorId"_s, contractorId}, {u"fullName"_s, name},
                               {u"vehicleType"_s, vehicleType}, {u"vehicleNumber"_s, vehicleNumber}});
    }

    // The student's id is also the document's id, so a student has a single link record, and
    // `stored` can look it up by that id. `fields` is taken by value because it is completed here.
    static void seedLink(const QString &studentId, QJsonObject fields)
    {
        // Inserting replaces an existing key, so the record's studentId cannot differ from the
        // document id, even if a case passes one.
        fields.insert(u"studentId"_s, studentId);
        // A case for another school must name it in `fields`. The search case does so with sch2;
        // without that the link would be filed under sch1.
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"transport_assignments"_s, studentId, fields);
    }

    // Polls instead of sleeping, so replies and timers on this thread keep being delivered. The
    // condition is tested before any event is handled, and a condition that already holds returns
    // at once. It is called many times, so it must tolerate repetition; on expiry the result is
    // false and the caller has to check it.
    static bool waitUntil(const std::function<bool()> &condition, int hangMs = 20000)
    {
        // A limit for a hang, not an expected duration: a passing case leaves the loop as soon as
        // its condition holds.
        QDeadlineTimer deadline(hangMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            // The 20 ms cap brings control back to the condition and the deadline even when events
            // keep arriving.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents leaves deferred deletions pending when no event loop is running, so
            // without this line replaced widgets would linger and still be found by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    // Searches the descendants of the window and returns null when there is no window or no match.
    // Hidden widgets are found as well, so a result other than null proves existence, not
    // visibility. T may be any QObject type, which is how the menu actions are reached.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

    // A label's text while it is on screen; empty when it is missing or hidden.
    QString shown(const QString &name) const
    {
        // An empty result cannot tell a missing label from a hidden one or from one without text;
        // cases that care check the widget itself.
        auto *label = find<QLabel>(name);
        if (!label)
            return QString();
        // Walks from the label up to, but not including, the window, since a hidden ancestor hides
        // the label too. A widget that was never shown also reports isHidden(), so the explicit
        // show/hide flag is required as well; without it a freshly built row could read as empty.
        for (const QWidget *w = label; w && w != window.get(); w = w->parentWidget())
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return QString();
        return label->text();
    }

    // Puts the page in a new window and hands it back with its own type. A second call destroys
    // the previous window together with its page, so pointers into the earlier one end there.
    template <typename Page>
    Page *show(Page *page)
    {
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        auto *layout = new QVBoxLayout(window.get());
        // Adding the page to the layout makes it a child of the window, which then owns it;
        // callers pass a plain `new` and never delete it.
        layout->addWidget(page);
        window->show();
        return page;
    }

    // Returns once the first load is over, whether it succeeded or failed, so a case can look at
    // either outcome straight away.
    ContractorStudentsPage *openStudents(const QString &schoolId = u"sch1"_s)
    {
        students = show(new ContractorStudentsPage(u"c-alpha"_s, schoolId));
        // The page is built, and may be reading, before this connection exists. That is why the
        // wait below asks isLoading() and not the counter. With the page as context, the
        // connection also ends with it.
        QObject::connect(students, &ContractorStudentsPage::loadFinished, students, [this] { ++loads; });
        EXPECT_TRUE(waitUntil([&] { return !students->isLoading(); }));
        // Drops the first load from the count. From here 0 means that nothing was read again, and
        // the first reload makes it 1.
        loads = 0;
        return students;
    }

    // Opens the grade group at the index (in the screen's order).
    void openGroup(int index)
    {
        auto *header = find<QToolButton>(u"contractorStudentsGroup_"_s + QString::number(index));
        // A fatal assertion leaves only the function it stands in, so the calling case carries on
        // after a missing group and fails at its own checks.
        ASSERT_NE(header, nullptr);
        // The header is a toggle: clicking one that is already open would close it. The check lets
        // a case ask for an open group without knowing its state.
        if (!header->isChecked())
            header->click();
    }

    // Runs a reload started by the screen to its end.
    void waitForReload(int before)
    {
        // `before` has to be read ahead of the action that starts the reload; read afterwards, it
        // could already include a quick load, and the wait would run into its limit. Both halves
        // count: the counter shows that a load ended, the flag that no further one is under way.
        ASSERT_TRUE(waitUntil([&] { return loads > before && !students->isLoading(); }));
        flushDeletes();
    }

    // The widgets a rebuild replaced are gone, so that names find the new ones.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Callers read the results right after this without waiting, so the page has to rebuild them
    // within the text change itself. The flush then removes the old result widgets, which would
    // otherwise answer to the same names.
    void typeSearch(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        flushDeletes();
    }

    // Yields null after the time limit, with a failure that does not stop the case; callers assert
    // on the result before they go on.
    NorvoBottomSheet *waitForSheet()
    {
        NorvoBottomSheet *sheet = nullptr;
        // The assignment inside the condition keeps the sheet that ended the wait, so it need not
        // be looked up a second time.
        EXPECT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        return sheet;
    }

    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    // Empty while the student's group has never been opened, because the rows are only built on
    // opening.
    QString subtitleOf(const QString &studentId) const { return shown(u"contractorStudentSubtitle_"_s + studentId); }

    TransportAccount alpha;
    std::unique_ptr<QWidget> window;
    // Borrowed from `window` and set by openStudents alone; the search cases leave it null, so
    // waitForReload is not for them.
    ContractorStudentsPage *students = nullptr;
    // Number of loads finished since openStudents returned.
    int loads = 0;
};

// ---------------------------------------------------------------------------------------------
// The link state of a row.

enum class Control { Add, Menu, Lock };

// One student with an optional link, and the line and control its row must show for contractor
// c-alpha.
struct LinkStateCase
{
    // Becomes part of the test's name, so it has to be unique and made of ASCII letters, digits or
    // underscores.
    const char *name;
    // A section of blanks only counts as none and leaves no trace in the subtitle.
    QString section;
    QJsonObject link; // empty: no link record
    QString subtitle;
    Control control;
};

class ContractorLinkStates : public ContractorScreensTest, public ::testing::WithParamInterface<LinkStateCase>
{
};

// Comparing the presence of all three controls with the expected one also proves that the other
// two are absent.
TEST_P(ContractorLinkStates, ShowTheirLineAndTheirOneControl)
{
    const LinkStateCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s, u"الأول"_s, c.section);
    // No record at all and a record with its flag off are different inputs, so an empty link must
    // not be seeded as an empty document.
    if (!c.link.isEmpty())
        seedLink(u"st1"_s, c.link);
    openStudents();
    openGroup(0);
    EXPECT_EQ(subtitleOf(u"st1"_s), c.subtitle);
    EXPECT_EQ(find<QPushButton>(u"contractorStudentAdd_st1"_s) != nullptr, c.control == Control::Add);
    EXPECT_EQ(find<QToolButton>(u"contractorStudentMenu_st1"_s) != nullptr, c.control == Control::Menu);
    EXPECT_EQ(find<QLabel>(u"contractorStudentLock_st1"_s) != nullptr, c.control == Control::Lock);
    if (c.control == Control::Add)
        EXPECT_EQ(find<QPushButton>(u"contractorStudentAdd_st1"_s)->text(), u"إضافة للنقل"_s);
}

// No driver d1 is seeded in the cases that use this link, so the driver's name on the row can only
// come from the link record itself.
const QJsonObject kMineLink{{u"transportEnabled"_s, true}, {u"contractorId"_s, u"c-alpha"_s},
                            {u"driverId"_s, u"d1"_s}, {u"driverName"_s, u"سائق أول"_s}};

// A link counts only when it is enabled and names a contractor: with the flag off, or the
// contractor id empty, the row reads as not added, even though a driver's name is stored. Section
// أ with alpha's link gives "السائق: سائق أول • شعبة أ", and a blank section drops the bullet
// along with its part. For another contractor's link, neither the driver nor the section is told.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContractorLinkStates,
    ::testing::Values(
        LinkStateCase{"NoLink", u"أ"_s, {}, u"شعبة أ • غير مضاف لوسيلة النقل"_s, Control::Add},
        LinkStateCase{"NoLinkNoSection", u"  "_s, {}, u"غير مضاف لوسيلة النقل"_s, Control::Add},
        LinkStateCase{"EndedLinkOfThisContractor", u"أ"_s,
                      {{u"transportEnabled"_s, false}, {u"contractorId"_s, u"c-alpha"_s}, {u"driverName"_s, u"سائق"_s}},
                      u"شعبة أ • غير مضاف لوسيلة النقل"_s, Control::Add},
        LinkStateCase{"EnabledWithoutAContractor", u"أ"_s,
                      {{u"transportEnabled"_s, true}, {u"contractorId"_s, u""_s}, {u"driverName"_s, u"سائق"_s}},
                      u"شعبة أ • غير مضاف لوسيلة النقل"_s, Control::Add},
        LinkStateCase{"Mine", u"أ"_s, kMineLink, u"السائق: سائق أول • شعبة أ"_s, Control::Menu},
        LinkStateCase{"MineNoSection", u" "_s, kMineLink, u"السائق: سائق أول"_s, Control::Menu},
        LinkStateCase{"AnotherContractors", u"أ"_s,
                      {{u"transportEnabled"_s, true}, {u"contractorId"_s, u"c-beta"_s}, {u"driverName"_s, u"سائقه"_s}},
                      u"مرتبط بمتعهد آخر"_s, Control::Lock}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Groups, linking, removing.

TEST_F(ContractorScreensTest, GroupsComeInPlainTextOrderCollapsedAndNumberEachFromOne)
{
    // Plain text puts الثالث before الثاني (ل before ن), the reverse of the school order.
    seedStudent(u"s-a"_s, u"sch1"_s, u"أحمد"_s, u"الثاني"_s);
    // The blanks around the grade must not open a group of their own: trimmed, it joins s-d, which
    // gives that group its count of 2.
    seedStudent(u"s-b"_s, u"sch1"_s, u"باسم"_s, u" الثالث "_s);
    seedStudent(u"s-c"_s, u"sch1"_s, u"جعفر"_s, u"الثاني"_s);
    seedStudent(u"s-d"_s, u"sch1"_s, u"دعاء"_s, u"الثالث"_s);
    // A grade of blanks only falls into the group for an unspecified grade.
    seedStudent(u"s-e"_s, u"sch1"_s, u"هدى"_s, u"  "_s);
    seedStudent(u"s-f"_s, u"sch1"_s, u"وليد"_s, u"الثاني"_s);
    // Alpha serves sch2 as well, so this student may only be missing because the page is limited
    // to one school.
    seedStudent(u"far"_s, u"sch2"_s, u"بعيد"_s);
    openStudents();

    // The group for an unspecified grade stands last, in line with plain text order too: its name
    // starts with ص, which comes after ا.
    EXPECT_EQ(students->groups().keys(), (QStringList{u"الثالث"_s, u"الثاني"_s, u"صف غير محدد"_s}));
    EXPECT_EQ(shown(u"contractorStudentsGroupTitle_0"_s), u"الثالث"_s);
    EXPECT_EQ(shown(u"contractorStudentsGroupCount_0"_s), u"2 طالب"_s);
    EXPECT_EQ(shown(u"contractorStudentsGroupTitle_1"_s), u"الثاني"_s);
    EXPECT_EQ(shown(u"contractorStudentsGroupCount_1"_s), u"3 طالب"_s);
    EXPECT_EQ(shown(u"contractorStudentsGroupTitle_2"_s), u"صف غير محدد"_s);
    EXPECT_EQ(shown(u"contractorStudentsGroupCount_2"_s), u"1 طالب"_s);
    // Collapsed: no row is there before its group is opened.
    EXPECT_EQ(find(u"contractorStudent_s-a"_s), nullptr);

    for (int i = 0; i < 3; ++i)
        openGroup(i);
    // Gives -1 for a missing avatar, so a row that was not built fails the comparison with a
    // readable value.
    const auto number = [&](const QString &id) {
        auto *avatar = find<TransportNumberedPhotoAvatar>(u"contractorStudentAvatar_"_s + id);
        return avatar ? avatar->number() : -1;
    };
    // Within a group in the service's order (by name); each group counts from 1.
    EXPECT_EQ(number(u"s-b"_s), 1);
    EXPECT_EQ(number(u"s-d"_s), 2);
    EXPECT_EQ(number(u"s-a"_s), 1);
    EXPECT_EQ(number(u"s-c"_s), 2);
    EXPECT_EQ(number(u"s-f"_s), 3);
    EXPECT_EQ(number(u"s-e"_s), 1);
    // Checked with all three groups open, so the student is truly absent and not just inside a
    // collapsed group.
    EXPECT_EQ(find(u"contractorStudent_far"_s), nullptr);
    auto *avatar = find<TransportNumberedPhotoAvatar>(u"contractorStudentAvatar_s-a"_s);
    EXPECT_EQ(avatar->kind(), u"students"_s);
    EXPECT_EQ(avatar->personId(), u"s-a"_s);
    EXPECT_EQ(shown(u"contractorStudentName_s-a"_s), u"أحمد"_s);

    // Closing a group hides its rows.
    find<QToolButton>(u"contractorStudentsGroup_0"_s)->click();
    // Closing keeps the row and hides it, unlike a group never opened, which has no rows. The
    // check therefore needs isVisible(), not a null lookup.
    EXPECT_FALSE(find(u"contractorStudent_s-b"_s)->isVisible());
}

// One student goes through the whole life of a link, each step starting from the record the
// previous one left. Both sides are checked after each step: the stored document and the row built
// from the reload.
TEST_F(ContractorScreensTest, LinksThroughTheSheetChangesTheDriverAndRemovesAtOnce)
{
    seedDriver(u"d-a1"_s, u"c-alpha"_s, u"sch1"_s, u"سائق أول"_s, u"باص"_s, u"12"_s);
    seedDriver(u"d-a2"_s, u"c-alpha"_s, u"sch1"_s, u"سائق ثان"_s, u"كيا"_s, u"7"_s);
    // The vehicle is passed as empty on purpose, since the defaults would fill it in. A blank name
    // must still give the entry a text, the plain word for driver.
    seedDriver(u"d-a3"_s, u"c-alpha"_s, u"sch1"_s, u"  "_s, u""_s, u""_s);
    // Differs from the others by its contractor, at the same school. Four drivers are stored but
    // the sheet may offer three, numbered 0 to 2 in its object names.
    seedDriver(u"d-b1"_s, u"c-beta"_s, u"sch1"_s, u"سائق غيره"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    openStudents();
    openGroup(0);

    // Added: the sheet lists this contractor's drivers of the school, numbered.
    tap(find<QPushButton>(u"contractorStudentAdd_st1"_s));
    NorvoBottomSheet *sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shown(u"contractorStudentsDriverSheetTitle"_s), u"اختر السائق"_s);
    EXPECT_EQ(shown(u"contractorStudentsDriverName_0"_s), u"سائق أول"_s);
    EXPECT_EQ(shown(u"contractorStudentsDriverVehicle_0"_s), u"باص 12"_s);
    EXPECT_EQ(shown(u"contractorStudentsDriverName_1"_s), u"سائق ثان"_s);
    EXPECT_EQ(shown(u"contractorStudentsDriverVehicle_1"_s), u"كيا 7"_s);
    EXPECT_EQ(shown(u"contractorStudentsDriverName_2"_s), u"سائق"_s);
    // Another contractor's driver at the school is not offered.
    EXPECT_EQ(find(u"contractorStudentsDriver_3"_s), nullptr);
    ASSERT_NE(find(u"contractorStudentsDriver_1"_s), nullptr);
    auto *second = find(u"contractorStudentsDriver_1"_s)->findChild<TransportNumberedPhotoAvatar *>();
    ASSERT_NE(second, nullptr);
    // The object names count from 0 and the avatars from 1, so entry 1 carries the number 2.
    EXPECT_EQ(second->number(), 2);
    EXPECT_EQ(second->kind(), u"drivers"_s);
    EXPECT_EQ(second->personId(), u"d-a2"_s);
    int before = loads;
    tap(find(u"contractorStudentsDriver_0"_s));
    waitForReload(before);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"driverId"_s).toString(), u"d-a1"_s);
    // The group stays open over the reload.
    EXPECT_EQ(subtitleOf(u"st1"_s), u"السائق: سائق أول • شعبة أ"_s);

    // Changed: the same sheet, the other driver.
    auto *change = find<QAction>(u"contractorStudentChange_st1"_s);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->text(), u"تغيير السائق"_s);
    // Triggering the action runs it without opening the row's menu, whose popup would otherwise
    // need handling.
    change->trigger();
    ASSERT_NE(waitForSheet(), nullptr);
    before = loads;
    tap(find(u"contractorStudentsDriver_1"_s));
    waitForReload(before);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"driverId"_s).toString(), u"d-a2"_s);
    EXPECT_EQ(subtitleOf(u"st1"_s), u"السائق: سائق ثان • شعبة أ"_s);

    // Removed at once: no question comes between the menu and the removal.
    auto *remove = find<QAction>(u"contractorStudentRemove_st1"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), u"إزالة من النقل"_s);
    before = loads;
    remove->trigger();
    waitForReload(before);
    // Compared as a QVariant and not through toBool(), which would also give false for a missing
    // field. The removal has to leave the record in place with its flag turned off.
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(subtitleOf(u"st1"_s), u"شعبة أ • غير مضاف لوسيلة النقل"_s);
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
}

TEST_F(ContractorScreensTest, ClosingTheSheetLinksNothing)
{
    seedDriver(u"d-a1"_s, u"c-alpha"_s, u"sch1"_s, u"سائق أول"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    openStudents();
    openGroup(0);
    // Taken after the page has loaded, so that the later comparison covers just the opening and
    // closing of the sheet.
    const QByteArray before = allStoredText();
    tap(find<QPushButton>(u"contractorStudentAdd_st1"_s));
    NorvoBottomSheet *sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(window.get()) == nullptr; }));
    // Gives work queued by the closing a chance to run, so a link or reload started late would
    // still be caught below.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(allStoredText(), before);
}

// Drivers are offered per school: one at sch1 does not help a student of sch2. A message takes the
// place of an empty sheet.
TEST_F(ContractorScreensTest, WithoutDriversAtTheSchoolAddingAsksForADriverFirst)
{
    // The contractor's only driver serves its other school.
    seedDriver(u"d-a1"_s, u"c-alpha"_s, u"sch1"_s, u"سائق أول"_s);
    seedStudent(u"st2"_s, u"sch2"_s, u"زينب"_s);
    openStudents(u"sch2"_s);
    openGroup(0);
    tap(find<QPushButton>(u"contractorStudentAdd_st2"_s));
    ASSERT_TRUE(waitUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), u"أضف سائقًا أولًا قبل ربط الطالب."_s);
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
}

TEST_F(ContractorScreensTest, AFailedLinkOrRemovalKeepsTheListAndSaysWhy)
{
    seedDriver(u"d-a1"_s, u"c-alpha"_s, u"sch1"_s, u"سائق أول"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
    // The link names driver d1, who is not seeded. The row needs only the name in the link, and
    // the removal fails before anything is changed.
    seedLink(u"st2"_s, kMineLink);
    openStudents();
    openGroup(0);
    // Kept to compare addresses later: the same pointer under the same name shows that the row was
    // not rebuilt.
    QWidget *row = find(u"contractorStudent_st1"_s);
    ASSERT_NE(row, nullptr);

    // Arms one failure with status 500 for the next POST to this path. Set after the page has
    // opened and just before the tap, so that it meets the link request.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_assign_student"_s, 1, 500, "POST");
    tap(find<QPushButton>(u"contractorStudentAdd_st1"_s));
    ASSERT_NE(waitForSheet(), nullptr);
    tap(find(u"contractorStudentsDriver_0"_s));
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith(u"تعذر ربط الطالب: "_s); })) << barText().toStdString();
    // A longer text than the fixed phrase means that a reason follows it.
    EXPECT_GT(barText().size(), QString(u"تعذر ربط الطالب: "_s).size());

    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_remove_student"_s, 1, 500, "POST");
    find<QAction>(u"contractorStudentRemove_st2"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith(u"تعذر إزالة الطالب من النقل: "_s); }))
        << barText().toStdString();

    // Nothing was reloaded: the same rows, as they were.
    QCoreApplication::processEvents();
    // The reload belongs to a successful change only; after a failure the counter must stay where
    // openStudents left it.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(find(u"contractorStudent_st1"_s), row);
    EXPECT_EQ(subtitleOf(u"st1"_s), u"شعبة أ • غير مضاف لوسيلة النقل"_s);
    EXPECT_EQ(subtitleOf(u"st2"_s), u"السائق: سائق أول • شعبة أ"_s);
    // The refused request left no link record behind, so the unchanged row still agrees with what
    // is stored.
    EXPECT_TRUE(stored(u"transport_assignments"_s, u"st1"_s).isEmpty());
}

TEST_F(ContractorScreensTest, AFailedOrEmptyLoadSaysSoAndTheRefreshReadsAgain)
{
    // Has to be armed before the page is built, because the first read starts with it.
    StandIn::failNext(kStudentsRpc, 1, 500, "POST");
    openStudents();
    const QString failure = shown(u"contractorStudentsMessage"_s);
    EXPECT_TRUE(failure.startsWith(u"تعذر تحميل طلاب المدرسة:\n"_s)) << failure.toStdString();
    EXPECT_GT(failure.size(), QString(u"تعذر تحميل طلاب المدرسة:\n"_s).size());

    auto *refresh = find<QToolButton>(u"contractorStudentsRefresh"_s);
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    EXPECT_FALSE(refresh->isEnabled()); // until the new load has finished
    // openStudents reset the counter, so this refresh takes it from 0 to 1; the next one is
    // therefore awaited with 1.
    waitForReload(0);
    EXPECT_TRUE(refresh->isEnabled());
    // The same label serves both outcomes, so the text must change from the failure to the notice
    // of an empty school.
    EXPECT_EQ(shown(u"contractorStudentsMessage"_s), u"لا يوجد طلاب مسجلون في هذه المدرسة."_s);

    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    refresh->click();
    waitForReload(1);
    EXPECT_EQ(shown(u"contractorStudentsMessage"_s), QString());
    EXPECT_EQ(shown(u"contractorStudentsGroupTitle_0"_s), u"الأول"_s);
}

TEST_F(ContractorScreensTest, TheScreensKeepTheirArgumentsAsProperties)
{
    ContractorStudentsPage page(u"c-alpha"_s, u"sch1"_s);
    EXPECT_EQ(page.property("contractorId").toString(), u"c-alpha"_s);
    EXPECT_EQ(page.property("schoolId").toString(), u"sch1"_s);
    EXPECT_EQ(page.objectName(), u"contractorStudentsPage"_s);
    ContractorStudentSearchPage search(u"c-alpha"_s, {u"sch1"_s, u"sch2"_s}, {u"أ"_s, u"ب"_s});
    EXPECT_EQ(search.property("schoolIds").toStringList(), (QStringList{u"sch1"_s, u"sch2"_s}));
    EXPECT_EQ(search.property("schoolNames").toStringList(), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_EQ(search.objectName(), u"contractorStudentSearchPage"_s);
    // Both pages begin reading when built. Waiting here keeps them from being destroyed in the
    // middle of a load; how the loads end does not matter to this case.
    waitUntil([&] { return !page.isLoading() && !search.isLoading(); });
}

// ---------------------------------------------------------------------------------------------
// The search.

TEST_F(ContractorScreensTest, SearchFindsStudentsOfEverySchoolIgnoringCaseButNotLetterForms)
{
    seedDriver(u"d-a1"_s, u"c-alpha"_s, u"sch2"_s, u"سائق الأمل"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"حسن كريم"_s, u"الأول"_s, u"أ"_s);
    // The Latin name is there for the letter case queries, as Arabic has no capitals. Grade and
    // section are padded to show that the card trims them.
    seedStudent(u"st2"_s, u"sch2"_s, u"Sara Ali"_s, u" الثاني "_s, u" ب "_s);
    seedStudent(u"st3"_s, u"sch2"_s, u"أحمد"_s, u""_s, u""_s);
    // The school is given because seedLink would otherwise file the link under sch1.
    seedLink(u"st2"_s, {{u"schoolId"_s, u"sch2"_s}, {u"transportEnabled"_s, true}, {u"contractorId"_s, u"c-alpha"_s},
                        {u"driverId"_s, u"d-a1"_s}, {u"driverName"_s, u" سائق الأمل "_s}});
    // Ids and names belong together by position: the second name is that of sch2.
    auto *page = show(new ContractorStudentSearchPage(u"c-alpha"_s, {u"sch1"_s, u"sch2"_s},
                                                      {u"مدرسة النور"_s, u"مدرسة الأمل"_s}));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(shown(u"contractorStudentSearchTitle"_s), u"بحث عن طالب"_s);
    auto *field = find<QLineEdit>(u"contractorStudentSearchField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), u"اسم الطالب"_s);
    // The field has the focus from the start, so the user can type without tapping it.
    EXPECT_EQ(window->focusWidget(), field);
    EXPECT_EQ(shown(u"contractorStudentSearchMessage"_s), u"اكتب اسم الطالب للبحث."_s);

    struct Query { QString typed; QStringList names; QString message; };
    // An empty message means that none is shown. The typed text is trimmed and may match anywhere
    // in the name: "  ali " finds "Sara Ali", and سن is found inside حسن. Blanks alone are no
    // query and bring the prompt back, not the notice that nothing matched.
    const Query queries[] = {
        {u"   "_s, {}, u"اكتب اسم الطالب للبحث."_s},
        {u"SARA"_s, {u"Sara Ali"_s}, {}},
        {u"  ali "_s, {u"Sara Ali"_s}, {}},
        {u"سن"_s, {u"حسن كريم"_s}, {}},
        // No letter forms are folded: ا does not find أ.
        {u"احمد"_s, {}, u"لا توجد نتيجة مطابقة."_s},
        {u"أحمد"_s, {u"أحمد"_s}, {}},
    };
    for (const Query &q : queries) {
        SCOPED_TRACE(q.typed.toStdString());
        typeSearch(field, q.typed);
        QStringList names;
        // Results are numbered from 0 without gaps, so the first empty name ends the list. A card
        // left over from the previous query would lengthen it and fail the comparison.
        for (int i = 0; !shown(u"contractorStudentSearchName_"_s + QString::number(i)).isEmpty(); ++i)
            names << shown(u"contractorStudentSearchName_"_s + QString::number(i));
        EXPECT_EQ(names, q.names);
        EXPECT_EQ(shown(u"contractorStudentSearchMessage"_s), q.message);
    }

    // The card's lines: school, grade and section, then the driver.
    typeSearch(field, u"sara"_s);
    EXPECT_EQ(shown(u"contractorStudentSearchDetails_0"_s), u"مدرسة الأمل • الثاني • شعبة ب\nالسائق: سائق الأمل"_s);
    typeSearch(field, u"حسن"_s);
    EXPECT_EQ(shown(u"contractorStudentSearchDetails_0"_s), u"مدرسة النور • الأول • شعبة أ\nالسائق: غير مرتبط بسائق"_s);
    typeSearch(field, u"أحمد"_s);
    // With grade and section both empty, the first line is the school alone, without stray
    // bullets.
    EXPECT_EQ(shown(u"contractorStudentSearchDetails_0"_s), u"مدرسة الأمل\nالسائق: غير مرتبط بسائق"_s);
}

TEST_F(ContractorScreensTest, SearchLeavesOutASchoolWhoseReadFailsAndNamesUnnamedSchoolsByPlace)
{
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    seedStudent(u"st2"_s, u"sch2"_s, u"زينب"_s);
    // The schools are read one after another: the one failure meets the first school.
    StandIn::failNext(kStudentsRpc, 1, 500, "POST");
    // Two schools but one name, so the second has nothing at its position in the list.
    auto *page = show(new ContractorStudentSearchPage(u"c-alpha"_s, {u"sch1"_s, u"sch2"_s}, {u"مدرسة النور"_s}));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->students().size(), 1);
    EXPECT_EQ(page->students().first().value(u"studentId"_s).toString(), u"st2"_s);
    // The number is the school's place in the list that was passed in, counted from 1. It stays 2
    // although the first school dropped out.
    EXPECT_EQ(page->students().first().value(u"_linkedSchoolName"_s).toString(), u"المدرسة 2"_s);
    // This student exists, but at the school whose read failed, so the search must not know about
    // him.
    typeSearch(find<QLineEdit>(u"contractorStudentSearchField"_s), u"علي"_s);
    EXPECT_EQ(shown(u"contractorStudentSearchMessage"_s), u"لا توجد نتيجة مطابقة."_s);
    // A school that could not be read is passed over silently.
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());

    // A school the contractor does not serve is refused by the backend and left out the same way.
    const QList<QVariantMap> rows = wait(ContractorStudentSearchPage::_loadStudents(
        u"c-alpha"_s, {u"sch9"_s, u"sch1"_s}, {u"مدرسة بعيدة"_s, u"مدرسة النور"_s}));
    ASSERT_EQ(rows.size(), 1);
    // Leaving out the first school must not shift the names: sch1 stands second and keeps the
    // second name.
    EXPECT_EQ(rows.first().value(u"_linkedSchoolName"_s).toString(), u"مدرسة النور"_s);
}

} // namespace
