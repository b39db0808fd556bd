// The contractor's drivers screen against the stand-in, signed in as the real contractor of school
// sch1, offscreen: the list and its states, the creation with its one-time credentials, details and
// calls (the dialer replaced), the menu's operations, and the delete and transfer flows with every
// dialog, their counts and the links the stand-in holds afterwards.
#include "transport/contractor_drivers_page.h"
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui_fixture.h"
#include "wait_for.h"
#include "widget_input.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Drives the drivers page through its own widgets and dialogs, then compares the labels, the snack
// bar and the stored documents with what is expected. Most tests add drivers through the service
// before opening the page, so its first load already lists them and card indexes follow the order
// of creation. Steps of a dialog flow run inside runFlow, which waits for the page's flowFinished
// signal; the reload that follows a change is a separate event, counted in bodies and waited for
// on its own. Tests in which nothing may change compare a snapshot of the stored text taken after
// opening with one taken at the end.
const QString kChoiceDialog = u"contractorDriverDeleteChoiceDialog"_s;
const QString kTargetDialog = u"contractorDriverTargetDialog"_s;
const QString kConfirmDialog = u"contractorDriverConfirmDialog"_s;

// Only catches hangs: the stand-in may answer slowly on a busy machine.
constexpr int kDriversHangMs = 30000;

// How the replaced dialer answers.
enum class DriversDialer { Opens, Refuses, Throws };

} // namespace

// Holds the state the tests share: the navigator window, the signed-in contractor, the user names
// of the drivers made, the links handed to the dialer and the number of reloads. GoogleTest builds
// a new object for each test, so these start fresh and no test sees another's counts.
class ContractorDriversScreenTest : public TransportAccountsTest
{
protected:
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        look = std::make_unique<AppLook>();
        // The handler reads the dialer field when it is called, so a test can pick the answer
        // after SetUp has run.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            // Recorded before the answer is decided, so a test can inspect the link even when the
            // dialer refuses or throws.
            openedUrls << url;
            if (dialer == DriversDialer::Throws)
                throw std::runtime_error("no dialer on this machine");
            return dialer == DriversDialer::Opens;
        });
        // The account covers school sch1 alone, the same school and contractor id that addDriver,
        // link and open pass on. Changing one of these ids means changing them in the helpers too.
        contractor = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}});
        seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
        seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
        seedStudent(u"st3"_s, u"sch1"_s, u"حسن"_s);
        signInAs(contractor);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A plain widget takes the bottom of the navigator, so the drivers page is pushed on top
        // of another page and is not the first one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before the object is destroyed;
        // otherwise a later call would reach a dead object.
        NorvoUi::setOpenUrlHandler(nullptr);
        // The photo menu test installs a chooser that refers to a local variable of its body,
        // which is already gone when TearDown runs.
        NorvoImagePicker::setFileChooser({});
        // The navigator goes first, so the loop below deals with what remains, such as a dialog
        // left open by a test that stopped early.
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        TransportAccountsTest::TearDown();
        // Released last, after the widgets and the base teardown, as it was created before the
        // window in SetUp.
        look.reset();
    }

    // A driver made through the service as the signed-in contractor; its id.
    QString addDriver(const QString &name, const QString &phone = {}, const QString &type = {},
                      const QString &number = {})
    {
        // The service takes the vehicle number before the type, while this helper takes the type
        // before the number. The swap here is deliberate, and both are strings, so the compiler
        // would not notice a mix-up.
        const QVariantMap created = wait(TransportService::createDriver(u"c-alpha"_s, name, phone, u"sch1"_s, number, type));
        // The user name is generated when the driver is created, so tests cannot spell it out and
        // look it up here by driver id.
        usernames[created.value(u"driverId"_s).toString()] = created.value(u"username"_s).toString();
        return created.value(u"driverId"_s).toString();
    }

    // Assigns the students one after another, each call finished before the next starts. The ids
    // must be among st1 to st3, which SetUp seeds.
    void link(const QString &driverId, const QStringList &students)
    {
        for (const QString &student : students)
            wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, student));
    }

    // Pushes a new page and returns once its first body is shown and the push animation is over. A
    // failed load counts as shown too, which the load failure test relies on. On a timeout the
    // failure is recorded and the page is still returned.
    ContractorDriversPage *open()
    {
        auto *page = new ContractorDriversPage(u"c-alpha"_s, u"sch1"_s);
        bool shown = false;
        // The connection lives as long as this object, so once the method returns the lambda can
        // no longer write to the local flag. It is declared after the flag and therefore destroyed
        // before it.
        QObject scope;
        // Connected before the push, so a signal sent while the page is being pushed is not
        // missed.
        QObject::connect(page, &ContractorDriversPage::bodyShown, &scope, [&shown] { shown = true; });
        window->push(page);
        EXPECT_TRUE(waitFor([&] { return shown && !window->isAnimating(); }, kDriversHangMs));
        // Counting starts after the first load, so bodies stays 0 until the page reloads: one
        // refresh or one successful deletion makes it 1.
        QObject::connect(page, &ContractorDriversPage::bodyShown, page, [this] { ++bodies; });
        return page;
    }

    // The index is the position in the shown list, counted from 0. Gives null when there is no
    // such card, which tests use to check presence. Cards should be looked up again after a
    // reload, since positions shift.
    static QWidget *card(ContractorDriversPage *page, int index)
    {
        return page->findChild<QWidget *>(u"contractorDriver-%1"_s.arg(index));
    }

    // Finds the entry by its value, such as "details" or "delete_driver", so the tests can trigger
    // it without opening the menu. Gives null when the card or the entry is missing.
    static QAction *menuAction(ContractorDriversPage *page, int index, const QString &value)
    {
        QWidget *c = card(page, index);
        return c ? c->findChild<QAction *>(u"contractorDriverAction-"_s + value) : nullptr;
    }

    // Polls until the dialog is open, because a flow may show it some time after the action that
    // asks for it. A timeout records a failure and returns null; EXPECT is used since ASSERT
    // cannot leave a function that returns a value. Callers check the pointer before using it.
    static QDialog *dialogNamed(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; }, kDriversHangMs))
            << name.toStdString();
        return dialog;
    }

    // Accepts a null dialog, so it can be chained straight onto dialogNamed. The ASSERT leaves
    // this helper and not the calling test, which goes on with its next statement.
    static void press(QDialog *dialog, const QString &button)
    {
        auto *b = dialog ? dialog->findChild<QPushButton *>(button) : nullptr;
        ASSERT_TRUE(b) << button.toStdString();
        b->click();
    }

    // A missing dialog or label gives an empty string, so a comparison with the expected text
    // fails instead of crashing.
    static QString dialogText(QDialog *dialog, const QString &name = u"dialogText"_s)
    {
        auto *label = dialog ? dialog->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    // Runs the action and waits for the page's flow to end.
    static void runFlow(ContractorDriversPage *page, const std::function<void()> &steps)
    {
        bool finished = false;
        QObject scope;
        // Connected before the steps run, because a flow can end inside them, as when a move has
        // no target. An ASSERT that fails inside the steps leaves just that lambda; the wait below
        // still runs and may time out if a dialog keeps the flow open.
        QObject::connect(page, &ContractorDriversPage::flowFinished, &scope, [&finished] { finished = true; });
        steps();
        ASSERT_TRUE(waitFor([&] { return finished; }, kDriversHangMs));
    }

    // The tests read an empty text as no bar being shown.
    QString bar() const { return NorvoSnackBar::currentText(window.get()); }

    // Searches the whole tree below the root, including labels that are hidden at the moment, so a
    // text that is merely out of view is found as well.
    static QStringList shownLabels(QWidget *root)
    {
        QStringList texts;
        for (const QLabel *label : root->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
    TransportAccount contractor;
    // Driver id to generated user name, filled by addDriver. A driver created through the page's
    // own dialog is not in it.
    QMap<QString, QString> usernames;
    QList<QUrl> openedUrls;
    DriversDialer dialer = DriversDialer::Opens;
    int bodies = 0; // loads finished after opening
};

// --- the list, creation and the cards ---------------------------------------------------------

TEST_F(ContractorDriversScreenTest, AnEmptySchoolStillAddsAndTheCredentialsShowOnlyOnce)
{
    auto *page = open();
    EXPECT_EQ(page->property("contractorId").toString(), u"c-alpha"_s);
    EXPECT_EQ(page->property("schoolId").toString(), u"sch1"_s);
    // The empty state is a label of its own, and the add button is still there to be tapped below.
    auto *empty = page->findChild<QLabel *>(u"contractorDriversEmpty"_s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"لا يوجد سائقون مضافون حتى الآن."_s);

    tap(page->findChild<QPushButton *>(u"contractorDriversAdd"_s));
    QDialog *add = dialogNamed(u"contractorDriverAddDialog"_s);
    ASSERT_TRUE(add);
    // Only the name is given.
    add->findChild<QLineEdit *>(u"driverNameField"_s)->setText(u"  سائق أول  "_s);
    QString credentials;
    // The flow does not end when the add dialog is confirmed but after the credentials dialog is
    // dismissed, so both are handled inside the steps. The text is copied before the closing
    // press, while the dialog still exists.
    runFlow(page, [&] {
        press(add, u"driverAddConfirm"_s);
        QDialog *shown = dialogNamed(u"contractorDriverCredentialsDialog"_s);
        credentials = dialogText(shown, u"driverCredentialsText"_s);
        press(shown, u"driverCredentialsDone"_s);
    });
    // The anchors make the two lines the entire text: a user name of "dr" and six lowercase
    // letters, such as drabcdef, and a password of exactly six digits, such as 012345. The
    // captures are then used to sign in.
    const auto match = QRegularExpression(u"^اسم المستخدم: (dr[a-z]{6})\nكلمة المرور: ([0-9]{6})$"_s).match(credentials);
    ASSERT_TRUE(match.hasMatch()) << credentials.toStdString();
    const QString username = match.captured(1);
    const QString password = match.captured(2);
    EXPECT_TRUE(passwordWorks(email(username), password));
    EXPECT_TRUE(bar().isEmpty()) << bar().toStdString();

    // The end of the flow does not mean the list has been reloaded, so the test waits for the load
    // to finish with one driver in it.
    ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->shownDrivers().size() == 1; }, kDriversHangMs));
    const QString driverId = page->shownDrivers().first().value(u"driverId"_s).toString();
    const QVariantMap stored = TransportAccountsTest::stored(u"transport_drivers"_s, driverId);
    // The name was typed with two spaces on either side and is stored without them.
    EXPECT_EQ(stored.value(u"fullName"_s).toString(), u"سائق أول"_s);
    // The fields left blank read back as empty strings. An absent value would also convert to an
    // empty string, so these three checks accept both forms.
    EXPECT_EQ(stored.value(u"phone"_s).toString(), QString());
    EXPECT_EQ(stored.value(u"vehicleType"_s).toString(), QString());
    EXPECT_EQ(stored.value(u"vehicleNumber"_s).toString(), QString());
    QWidget *first = card(page, 0);
    ASSERT_TRUE(first);
    // With neither vehicle nor phone the first part of the subtitle is empty, so the text starts
    // with the line break that precedes the user name.
    EXPECT_EQ(first->findChild<QLabel *>(u"contractorDriverSubtitle"_s)->text(), u"\nيوزر: "_s + username);
    // Neither the card nor anything else on the screen shows the password again.
    for (const QString &text : shownLabels(window.get()))
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    for (const QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<const QDialog *>(w)) << w->objectName().toStdString();

    // And the driver's own session opens with them.
    wait(AuthService::signOut());
    // This replaces the contractor's session, so steps that need the contractor have to come
    // before it. From here currentUid is the driver's, and the check below reads that user's role.
    wait(AuthService::auth().signInWithEmailAndPassword(email(username), password));
    EXPECT_EQ(TransportAccountsTest::stored(u"users"_s, currentUid()).value(u"role"_s).toString(), u"driver"_s);
}

// The add dialog ending without a name: nothing is made, nothing is said.
struct DriversAddEndCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char *name;
    QString typedName;
    QString button;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct. It has to stay in the same namespace as the struct.
void PrintTo(const DriversAddEndCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriversAddEnd : public ContractorDriversScreenTest,
                                public ::testing::WithParamInterface<DriversAddEndCase>
{
};

TEST_P(ContractorDriversAddEnd, CreatesNothingAndSaysNothing)
{
    auto *page = open();
    // Taken after the page has loaded, so the comparison covers just what the dialog does.
    const QByteArray before = allStoredText();
    tap(page->findChild<QPushButton *>(u"contractorDriversAdd"_s));
    QDialog *add = dialogNamed(u"contractorDriverAddDialog"_s);
    ASSERT_TRUE(add);
    add->findChild<QLineEdit *>(u"driverNameField"_s)->setText(GetParam().typedName);
    // The other fields are filled in to show that they do not make up for a missing name.
    add->findChild<QLineEdit *>(u"driverPhoneField"_s)->setText(u"0770"_s);
    add->findChild<QLineEdit *>(u"driverVehicleTypeField"_s)->setText(u"كيا"_s);
    add->findChild<QLineEdit *>(u"driverVehicleNumberField"_s)->setText(u"12"_s);
    // Confirming with a blank name ends the flow just as cancelling does: the dialog closes and
    // does not stay open for a correction.
    runFlow(page, [&] { press(add, GetParam().button); });
    EXPECT_FALSE(NorvoDialogs::findOpen(u"contractorDriverAddDialog"_s));
    EXPECT_FALSE(NorvoDialogs::findOpen(u"contractorDriverCredentialsDialog"_s));
    EXPECT_TRUE(bar().isEmpty()) << bar().toStdString();
    EXPECT_EQ(allStoredText(), before);
    // Not even a sign-in account was made.
    EXPECT_EQ(sqlText(u"SELECT count(*) FROM norvo_auth.users WHERE email ~ '^dr[a-z]{6}@'"_s), u"0"_s);
    // The list is not reloaded when nothing was created.
    EXPECT_EQ(bodies, 0);
}

// Cancelled carries a valid name, so there the button alone prevents the creation. The other two
// press confirm with an empty name and with three spaces, which must count as the same thing.
INSTANTIATE_TEST_SUITE_P(
    Ends, ContractorDriversAddEnd,
    ::testing::Values(DriversAddEndCase{"Cancelled", u"سائق"_s, u"driverAddCancel"_s},
                      DriversAddEndCase{"BlankName", QString(), u"driverAddConfirm"_s},
                      DriversAddEndCase{"SpacesOnly", u"   "_s, u"driverAddConfirm"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContractorDriversScreenTest, CardsShowVehicleAndPhoneWithTheirNumberAndCallButton)
{
    struct Expected
    {
        QString id;
        QString subtitle; // before "\nيوزر: " and the user name
        bool callable;
    };
    // The elements of a braced list are evaluated from left to right, so the drivers are created
    // in the order written. The loop below depends on that, matching card i with entry i.
    const QList<Expected> expected{
        {addDriver(u"سائق كامل"_s, u"0770 123 4567"_s, u"كيا"_s, u"12 بغداد"_s), u"كيا • 12 بغداد\nهاتف: 0770 123 4567"_s,
         true},
        // A number without a type begins with the separator.
        {addDriver(u"سائق بلا نوع"_s, {}, {}, u"55"_s), u" • 55"_s, false},
        {addDriver(u"سائق بلا رقم"_s, u"0780"_s, u"باص"_s), u"باص\nهاتف: 0780"_s, true},
    };
    auto *page = open();
    ASSERT_EQ(page->shownDrivers().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QWidget *c = card(page, i);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->property("driverId").toString(), expected.at(i).id);
        // Traced for the third driver: a type and no number gives the type without a separator,
        // then the phone line with 0780, then the user name. The second has no phone, so its user
        // name follows the vehicle line directly.
        EXPECT_EQ(c->findChild<QLabel *>(u"contractorDriverSubtitle"_s)->text(),
                  expected.at(i).subtitle + u"\nيوزر: "_s + usernames.value(expected.at(i).id));
        auto *avatar = c->findChild<TransportNumberedPhotoAvatar *>(u"contractorDriverAvatar"_s);
        ASSERT_TRUE(avatar);
        // The number on the avatar counts from 1 while cards count from 0, so card 0 carries
        // number 1.
        EXPECT_EQ(avatar->number(), i + 1);
        EXPECT_EQ(avatar->kind(), u"drivers"_s);
        EXPECT_EQ(avatar->personId(), expected.at(i).id);
        EXPECT_TRUE(avatar->allowsPick());
        auto *call = c->findChild<QToolButton *>(u"contractorDriverCall"_s);
        // Without a phone the button stays on the card but is disabled, and its tooltip gives the
        // reason.
        EXPECT_EQ(call->isEnabled(), expected.at(i).callable);
        EXPECT_EQ(call->toolTip(), expected.at(i).callable ? u"اتصال بالسائق"_s : u"لا يوجد رقم هاتف"_s);
        EXPECT_EQ(c->findChild<QToolButton *>(u"contractorDriverMenu"_s)->toolTip(), u"خيارات السائق"_s);
    }
    EXPECT_EQ(card(page, 0)->findChild<QLabel *>(u"contractorDriverName"_s)->text(), u"سائق كامل"_s);

    const QString shots = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
    QDir().mkpath(shots);
    // The picture is for looking at; the result of saving is not checked, so an unwritable folder
    // does not fail the test.
    window->grab().save(shots + u"/contractor_drivers.png"_s);

    // The options, in order, with their dividers.
    QStringList entries;
    for (const QAction *action : card(page, 0)->findChild<QMenu *>(u"contractorDriverMenuList"_s)->actions())
        entries << (action->isSeparator() ? u"—"_s : action->text());
    // The comparison is exact, so adding, renaming or reordering a menu entry needs a change here
    // as well.
    EXPECT_EQ(entries, (QStringList{u"تفاصيل السائق"_s, u"—"_s, u"تغيير الصورة"_s, u"معاينة الصورة"_s, u"حذف الصورة"_s,
                                    u"—"_s, u"نقل الطلاب ثم حذف السائق"_s, u"—"_s, u"حذف السائق"_s}));
}

TEST_F(ContractorDriversScreenTest, ALoadThatFailsSaysWhyAndRefreshingBringsTheList)
{
    // Set before the page opens, so its first load takes the failure. One failure is requested,
    // which leaves the later refresh to succeed.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_contractor_drivers_v2"_s, 1, 500);
    auto *page = open();
    auto *error = page->findChild<QLabel *>(u"contractorDriversError"_s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text().startsWith(u"تعذر تحميل السائقين:\n"_s)) << error->text().toStdString();
    // The text must be longer than its fixed opening, which shows that a reason follows without
    // tying the test to its wording.
    EXPECT_GT(error->text().size(), QString(u"تعذر تحميل السائقين:\n"_s).size());

    // Added through the service, without the page taking part, so the refresh is what brings it
    // into the list.
    addDriver(u"سائق جديد"_s);
    auto *refresh = page->findChild<QToolButton *>(u"contractorDriversRefresh"_s);
    // Nothing is awaited between the click and the three checks below, so the page must mark
    // itself as loading, show the indicator and disable the button within the click itself.
    refresh->click();
    // The indicator stays until the new load has finished.
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(page->findChild<QProgressBar *>(u"contractorDriversLoading"_s));
    EXPECT_FALSE(refresh->isEnabled());
    // The failed first load was awaited in open and is not counted, so 1 means the refreshed list
    // is on the screen.
    ASSERT_TRUE(waitFor([&] { return bodies == 1; }, kDriversHangMs));
    EXPECT_EQ(page->shownDrivers().size(), 1);
    EXPECT_TRUE(card(page, 0));
    EXPECT_TRUE(refresh->isEnabled());
}

// --- details and calls ------------------------------------------------------------------------

TEST_F(ContractorDriversScreenTest, DetailsSayNotRecordedAndOfferACallOnlyWithAPhone)
{
    const QString bare = addDriver(u"سائق بلا هاتف"_s);
    const QString full = addDriver(u"سائق كامل"_s, u"0770 123 4567"_s, u"كيا"_s, u"12"_s);
    auto *page = open();
    // Reads the rows by key and in a fixed order, so the result does not depend on how the dialog
    // lays them out.
    const auto values = [](QDialog *dialog) {
        QStringList texts;
        for (const QString &key : {u"name"_s, u"phone"_s, u"vehicleType"_s, u"vehicleNumber"_s, u"username"_s})
            texts << dialog->findChild<QWidget *>(u"driverDetail-"_s + key)->findChild<QLabel *>(u"driverDetailValue"_s)->text();
        return texts;
    };

    menuAction(page, 0, u"details"_s)->trigger();
    QDialog *details = dialogNamed(u"contractorDriverDetailsDialog"_s);
    ASSERT_TRUE(details);
    // The phone, type and number that were not given share one placeholder, while the user name
    // exists because it is generated.
    EXPECT_EQ(values(details), (QStringList{u"سائق بلا هاتف"_s, u"غير مسجل"_s, u"غير مسجل"_s, u"غير مسجل"_s,
                                            usernames.value(bare)}));
    // Here the call button is left out altogether, unlike the one on the card, which is shown
    // disabled.
    EXPECT_FALSE(details->findChild<QPushButton *>(u"driverDetailsCall"_s));
    press(details, u"driverDetailsClose"_s);
    // Both details dialogs have the same object name. Without this wait the next lookup could
    // return the first driver's dialog while it is still closing.
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"contractorDriverDetailsDialog"_s); }, kDriversHangMs));

    menuAction(page, 1, u"details"_s)->trigger();
    details = dialogNamed(u"contractorDriverDetailsDialog"_s);
    ASSERT_TRUE(details);
    EXPECT_EQ(values(details),
              (QStringList{u"سائق كامل"_s, u"0770 123 4567"_s, u"كيا"_s, u"12"_s, usernames.value(full)}));
    QDir().mkpath(QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s);
    // Lets pending layout and paint events run, so the picture shows the finished dialog.
    QCoreApplication::processEvents();
    details->grab().save(QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots/contractor_driver_details.png"_s);
    press(details, u"driverDetailsCall"_s);
    // Checked without waiting, because the handler is called during the click.
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first().scheme(), u"tel"_s);
    // The number goes into the link as it was stored, with its spaces kept.
    EXPECT_EQ(openedUrls.first().path(), u"0770 123 4567"_s);
    // The call leaves the dialog open.
    EXPECT_EQ(NorvoDialogs::findOpen(u"contractorDriverDetailsDialog"_s), details);
    press(details, u"driverDetailsClose"_s);
}

struct DriversCallCase
{
    const char *name;
    DriversDialer dialer;
    QString bar; // empty: none
};
void PrintTo(const DriversCallCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriversCall : public ContractorDriversScreenTest, public ::testing::WithParamInterface<DriversCallCase>
{
};

TEST_P(ContractorDriversCall, HandsTheDialerATelLinkAndTellsWhatItAnswered)
{
    addDriver(u"سائق"_s, u"+964 770 123 4567"_s);
    auto *page = open();
    // Set after the page has opened and before the click, which is when the handler reads it.
    dialer = GetParam().dialer;
    card(page, 0)->findChild<QToolButton *>(u"contractorDriverCall"_s)->click();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first().scheme(), u"tel"_s);
    EXPECT_EQ(openedUrls.first().path(), u"+964 770 123 4567"_s);
    // Read straight after the click, so the bar has to be shown within it. In the Failed case this
    // also shows that the page catches the dialer's exception and turns it into a message
    // different from the one for a refusal.
    EXPECT_EQ(bar(), GetParam().bar);
    EXPECT_EQ(page->shownDrivers().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ContractorDriversCall,
    ::testing::Values(DriversCallCase{"Opened", DriversDialer::Opens, QString()},
                      DriversCallCase{"NoApplication", DriversDialer::Refuses, u"تعذر فتح تطبيق الاتصال."_s},
                      DriversCallCase{"Failed", DriversDialer::Throws, u"تعذر إجراء الاتصال بهذا الرقم."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContractorDriversScreenTest, ACallWithoutANumberAsksNoDialer)
{
    auto *page = open();
    // Called directly because a card without a phone has its call button disabled and cannot lead
    // here. A number made of spaces counts as no number, and the method stops before it builds a
    // link.
    page->_callDriver(u"   "_s);
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_EQ(bar(), u"لا يوجد رقم هاتف مسجل لهذا السائق."_s);
}

// --- the menu's photo entries -----------------------------------------------------------------

struct DriversPhotoMenuCase
{
    const char *name;
    QString value;
    QString dialog; // the dialog it opens, or empty
    QString bar;    // the bar it shows, or empty
    int picks;      // file choosers opened
};
void PrintTo(const DriversPhotoMenuCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriversPhotoMenu : public ContractorDriversScreenTest,
                                   public ::testing::WithParamInterface<DriversPhotoMenuCase>
{
};

TEST_P(ContractorDriversPhotoMenu, ReachesThePhotoStoreForTheDriver)
{
    addDriver(u"سائق الصورة"_s);
    auto *page = open();
    int picks = 0;
    // The picker is cancelled: the store says nothing then.
    NorvoImagePicker::setFileChooser([&picks](QWidget *) {
        ++picks;
        return QString();
    });
    const QByteArray before = allStoredText();
    menuAction(page, 0, GetParam().value)->trigger();
    if (!GetParam().dialog.isEmpty()) {
        QDialog *dialog = dialogNamed(GetParam().dialog);
        ASSERT_TRUE(dialog);
        // This dialog alone is checked for its text, which names the driver whose photo would go.
        // Rejecting it afterwards keeps the stored data as it was.
        if (GetParam().value == u"photo_delete"_s)
            EXPECT_EQ(dialogText(dialog), u"سيتم حذف صورة سائق الصورة فقط."_s);
        dialog->reject();
    }
    // The bar is awaited, since the trigger can return before the photo store has answered.
    if (!GetParam().bar.isEmpty())
        EXPECT_TRUE(waitFor([&] { return bar() == GetParam().bar; }, kDriversHangMs)) << bar().toStdString();
    if (GetParam().picks > 0)
        EXPECT_TRUE(waitFor([&] { return picks == GetParam().picks; }, kDriversHangMs));
    // The three entries end without a write: a cancelled chooser, a view with no photo to show and
    // a rejected deletion.
    EXPECT_EQ(allStoredText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ContractorDriversPhotoMenu,
    ::testing::Values(DriversPhotoMenuCase{"Change", u"photo_change"_s, QString(), QString(), 1},
                      DriversPhotoMenuCase{"View", u"photo_view"_s, QString(), u"لا توجد صورة محفوظة لهذا السائق"_s, 0},
                      DriversPhotoMenuCase{"Delete", u"photo_delete"_s, u"transportPhotoDeleteDialog"_s, QString(), 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- deleting and moving ----------------------------------------------------------------------

TEST_F(ContractorDriversScreenTest, WithOneDriverOnlyDeletingIsOfferedAndMovingHasNoTarget)
{
    addDriver(u"سائق وحيد"_s);
    auto *page = open();
    const QByteArray before = allStoredText();

    runFlow(page, [&] {
        menuAction(page, 0, u"delete_driver"_s)->trigger();
        QDialog *choice = dialogNamed(kChoiceDialog);
        ASSERT_TRUE(choice);
        EXPECT_EQ(dialogText(choice, u"dialogTitle"_s), u"حذف السائق سائق وحيد"_s);
        EXPECT_EQ(dialogText(choice),
                  u"اختر طريقة الحذف.\n\nحذف فقط: يتم حذف السائق وإلغاء ربط الطلاب الموجودين عنده.\n\nنقل الطلاب ثم "
                  "الحذف: يتم نقل جميع طلابه إلى سائق آخر ثم حذف السائق."_s);
        EXPECT_TRUE(choice->findChild<QPushButton *>(u"driverDeleteChoiceDelete"_s));
        // With no other driver to take the students, the button for moving them is missing from
        // the dialog.
        EXPECT_FALSE(choice->findChild<QPushButton *>(u"driverDeleteChoiceTransfer"_s));
        press(choice, u"driverDeleteChoiceCancel"_s);
    });

    // The steps only trigger the entry and press nothing: the flow ends by itself with a bar,
    // before a target dialog is opened.
    runFlow(page, [&] { menuAction(page, 0, u"transfer_delete_driver"_s)->trigger(); });
    EXPECT_EQ(bar(), u"لا يوجد سائق آخر لنقل الطلاب إليه. أضف سائقًا آخر أولًا."_s);
    EXPECT_FALSE(NorvoDialogs::findOpen(kTargetDialog));
    EXPECT_EQ(allStoredText(), before);
    EXPECT_EQ(bodies, 0);
}

TEST_F(ContractorDriversScreenTest, DeletingOnlyEndsTheStudentsLinksAndCountsThem)
{
    // Created first, so this driver is card 0, the one whose menu is used below.
    const QString gone = addDriver(u"سائق يحذف"_s);
    const QString kept = addDriver(u"سائق باق"_s);
    link(gone, {u"st1"_s, u"st2"_s});
    link(kept, {u"st3"_s});
    auto *page = open();

    runFlow(page, [&] {
        menuAction(page, 0, u"delete_driver"_s)->trigger();
        QDialog *choice = dialogNamed(kChoiceDialog);
        ASSERT_TRUE(choice);
        EXPECT_TRUE(choice->findChild<QPushButton *>(u"driverDeleteChoiceTransfer"_s));
        press(choice, u"driverDeleteChoiceDelete"_s);
        QDialog *confirm = dialogNamed(kConfirmDialog);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(dialogText(confirm, u"dialogTitle"_s), u"تأكيد العملية"_s);
        EXPECT_TRUE(confirm->findChild<QLabel *>(u"dialogTitleIcon"_s));
        EXPECT_EQ(dialogText(confirm),
                  u"سيتم حذف سائق يحذف نهائيًا وإلغاء ربط جميع الطلاب الموجودين عنده. لن يتم حذف الطلاب من المدرسة."_s);
        EXPECT_EQ(confirm->findChild<QPushButton *>(u"driverConfirmAccept"_s)->text(), u"حذف السائق"_s);
        press(confirm, u"driverConfirmAccept"_s);
    });
    // The count is 2 for st1 and st2. The third student is linked to the other driver and is not
    // included.
    EXPECT_EQ(bar(), u"تم حذف السائق وإلغاء ربط 2 طالب."_s);
    EXPECT_EQ(storedIds(u"transport_drivers"_s), QStringList{kept});
    // Ending a link keeps the assignment document and switches it off. The comparison is with a
    // real false, so a missing document or field would not pass.
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st2"_s).value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st3"_s).value(u"driverId"_s).toString(), kept);
    // The students stay in the school.
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"fullName"_s).toString(), u"علي"_s);
    // The reload must be finished before the list is read and before the second deletion, which
    // needs the remaining driver to have moved up to card 0.
    ASSERT_TRUE(waitFor([&] { return bodies == 1; }, kDriversHangMs));
    ASSERT_EQ(page->shownDrivers().size(), 1);
    EXPECT_EQ(page->shownDrivers().first().value(u"driverId"_s).toString(), kept);

    // The last driver, with its one student.
    runFlow(page, [&] {
        menuAction(page, 0, u"delete_driver"_s)->trigger();
        press(dialogNamed(kChoiceDialog), u"driverDeleteChoiceDelete"_s);
        press(dialogNamed(kConfirmDialog), u"driverConfirmAccept"_s);
    });
    EXPECT_EQ(bar(), u"تم حذف السائق وإلغاء ربط 1 طالب."_s);
    // The counter runs on from the first deletion, so the second reload brings it to 2.
    ASSERT_TRUE(waitFor([&] { return bodies == 2; }, kDriversHangMs));
    EXPECT_TRUE(page->findChild<QLabel *>(u"contractorDriversEmpty"_s));
}

TEST_F(ContractorDriversScreenTest, DeletingWithAMoveLinksTheStudentsToTheChosenDriverFirst)
{
    const QString gone = addDriver(u"سائق يحذف"_s);
    const QString other = addDriver(u"سائق آخر"_s, {}, u"كيا"_s);
    const QString target = addDriver(u"سائق الهدف"_s, {}, u"باص"_s, u"77"_s);
    link(gone, {u"st1"_s, u"st2"_s});
    auto *page = open();

    runFlow(page, [&] {
        menuAction(page, 0, u"delete_driver"_s)->trigger();
        press(dialogNamed(kChoiceDialog), u"driverDeleteChoiceTransfer"_s);
        QDialog *targets = dialogNamed(kTargetDialog);
        ASSERT_TRUE(targets);
        EXPECT_EQ(dialogText(targets, u"dialogTitle"_s), u"اختر السائق الجديد"_s);
        // The others, in the list's order, without the driver being deleted.
        QStringList names, subtitles;
        // The loop ends at the first index without a row, so it collects the rows numbered without
        // a gap from 0. The deleted driver is left out: the second driver becomes target 0 and the
        // third becomes target 1.
        for (int i = 0; QWidget *row = targets->findChild<QWidget *>(u"driverTarget-%1"_s.arg(i)); ++i) {
            names << row->findChild<QLabel *>(u"driverTargetName"_s)->text();
            subtitles << row->findChild<QLabel *>(u"driverTargetSubtitle"_s)->text();
        }
        EXPECT_EQ(names, (QStringList{u"سائق آخر"_s, u"سائق الهدف"_s}));
        // The same rule as on the cards: a type alone has no separator, and a type with a number
        // is joined by one.
        EXPECT_EQ(subtitles, (QStringList{u"كيا"_s, u"باص • 77"_s}));
        // The second row is tapped on purpose, so a page that simply took the first driver would
        // fail the checks on the stored links.
        tap(targets->findChild<QWidget *>(u"driverTarget-1"_s));
        QDialog *confirm = dialogNamed(kConfirmDialog);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(dialogText(confirm),
                  u"سيتم نقل جميع الطلاب المرتبطين بـ سائق يحذف إلى سائق الهدف ثم حذف حساب السائق نهائيًا."_s);
        EXPECT_EQ(confirm->findChild<QPushButton *>(u"driverConfirmAccept"_s)->text(), u"نقل الطلاب وحذف السائق"_s);
        QDir().mkpath(QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s);
        confirm->grab().save(QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots/contractor_driver_confirm.png"_s);
        press(confirm, u"driverConfirmAccept"_s);
    });
    EXPECT_EQ(bar(), u"تم نقل 2 طالب وحذف السائق بنجاح."_s);
    EXPECT_EQ(storedIds(u"transport_drivers"_s).size(), 2);
    EXPECT_FALSE(storedIds(u"transport_drivers"_s).contains(gone));
    for (const QString &student : {u"st1"_s, u"st2"_s}) {
        const QVariantMap moved = stored(u"transport_assignments"_s, student);
        EXPECT_EQ(moved.value(u"driverId"_s).toString(), target) << student.toStdString();
        // The moved links stay switched on, unlike those ended by a deletion without a move.
        EXPECT_EQ(moved.value(u"transportEnabled"_s), QVariant(true));
    }
    // Confirms that no student ended up with the driver who was offered but not chosen.
    EXPECT_TRUE(wait(TransportService::contractorDriverStudents(u"c-alpha"_s, other, u"sch1"_s)).isEmpty());
    ASSERT_TRUE(waitFor([&] { return bodies == 1; }, kDriversHangMs));
    EXPECT_EQ(page->shownDrivers().size(), 2);
}

TEST_F(ContractorDriversScreenTest, MovingFromTheMenuMovesEveryStudentThenRemovesTheDriver)
{
    const QString source = addDriver(u"سائق ينقل"_s);
    const QString target = addDriver(u"سائق يستلم"_s);
    link(source, {u"st1"_s, u"st3"_s});
    link(target, {u"st2"_s});
    auto *page = open();

    runFlow(page, [&] {
        menuAction(page, 0, u"transfer_delete_driver"_s)->trigger();
        QDialog *targets = dialogNamed(kTargetDialog);
        ASSERT_TRUE(targets);
        EXPECT_EQ(dialogText(targets, u"dialogTitle"_s), u"نقل الطلاب إلى سائق آخر"_s);
        // The driver being moved from is not offered, so with two drivers there is a single row,
        // number 0.
        EXPECT_FALSE(targets->findChild<QWidget *>(u"driverTarget-1"_s));
        tap(targets->findChild<QWidget *>(u"driverTarget-0"_s));
        QDialog *confirm = dialogNamed(kConfirmDialog);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(dialogText(confirm, u"dialogTitle"_s), u"تأكيد النقل والحذف"_s);
        EXPECT_EQ(dialogText(confirm),
                  u"سيتم أولًا نقل جميع الطلاب المرتبطين بالسائق سائق ينقل إلى السائق سائق يستلم.\n\nبعد نجاح نقل الطلاب "
                  "فقط سيتم حذف السائق سائق ينقل نهائيًا.\n\nلن يتم حذف أي طالب من المدرسة."_s);
        EXPECT_EQ(confirm->findChild<QPushButton *>(u"driverConfirmAccept"_s)->text(), u"نقل الطلاب ثم حذف السائق"_s);
        press(confirm, u"driverConfirmAccept"_s);
    });
    // Counts the students that were moved, st1 and st3, and not the three the target has
    // afterwards, since st2 was there before.
    EXPECT_EQ(bar(), u"تم نقل 2 طالب إلى سائق يستلم ثم حذف سائق ينقل بنجاح."_s);
    EXPECT_EQ(storedIds(u"transport_drivers"_s), QStringList{target});
    for (const QString &student : {u"st1"_s, u"st2"_s, u"st3"_s})
        EXPECT_EQ(stored(u"transport_assignments"_s, student).value(u"driverId"_s).toString(), target)
            << student.toStdString();
    ASSERT_TRUE(waitFor([&] { return bodies == 1; }, kDriversHangMs));
    ASSERT_EQ(page->shownDrivers().size(), 1);
}

// Leaving a flow at any of its dialogs: nothing is written, said or reloaded.
struct DriversCancelCase
{
    const char *name;
    QString menuValue;
    QStringList steps; // "dialog/button" presses, or "pick" for the first target
};
void PrintTo(const DriversCancelCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriversCancel : public ContractorDriversScreenTest,
                                public ::testing::WithParamInterface<DriversCancelCase>
{
};

TEST_P(ContractorDriversCancel, ChangesNothing)
{
    const QString first = addDriver(u"سائق أول"_s);
    addDriver(u"سائق ثان"_s);
    link(first, {u"st1"_s});
    auto *page = open();
    const QByteArray before = allStoredText();
    runFlow(page, [&] {
        // The steps are played in order, and each waits for its dialog to open, so a case must
        // list them in the sequence the flow shows them. The last step is the one that cancels.
        menuAction(page, 0, GetParam().menuValue)->trigger();
        for (const QString &step : GetParam().steps) {
            if (step == u"pick"_s) {
                QDialog *targets = dialogNamed(kTargetDialog);
                ASSERT_TRUE(targets);
                tap(targets->findChild<QWidget *>(u"driverTarget-0"_s));
                continue;
            }
            // The dialog's object name comes before the slash and the button's after it, so
            // neither may contain a slash.
            const QStringList parts = step.split(u'/');
            press(dialogNamed(parts.at(0)), parts.at(1));
        }
    });
    EXPECT_EQ(allStoredText(), before);
    EXPECT_TRUE(bar().isEmpty()) << bar().toStdString();
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(page->shownDrivers().size(), 2);
}

// Together the cases cancel both menu flows at each dialog they show. ChoiceTransferConfirmation
// goes furthest: it chooses the move, picks the first target and cancels at the confirmation.
INSTANTIATE_TEST_SUITE_P(
    Steps, ContractorDriversCancel,
    ::testing::Values(
        DriversCancelCase{"Choice", u"delete_driver"_s, {kChoiceDialog + u"/driverDeleteChoiceCancel"_s}},
        DriversCancelCase{"DeleteConfirmation", u"delete_driver"_s,
                          {kChoiceDialog + u"/driverDeleteChoiceDelete"_s, kConfirmDialog + u"/driverConfirmCancel"_s}},
        DriversCancelCase{"ChoiceTarget", u"delete_driver"_s,
                          {kChoiceDialog + u"/driverDeleteChoiceTransfer"_s, kTargetDialog + u"/driverTargetCancel"_s}},
        DriversCancelCase{"ChoiceTransferConfirmation", u"delete_driver"_s,
                          {kChoiceDialog + u"/driverDeleteChoiceTransfer"_s, u"pick"_s,
                           kConfirmDialog + u"/driverConfirmCancel"_s}},
        DriversCancelCase{"MoveTarget", u"transfer_delete_driver"_s, {kTargetDialog + u"/driverTargetCancel"_s}},
        DriversCancelCase{"MoveConfirmation", u"transfer_delete_driver"_s,
                          {u"pick"_s, kConfirmDialog + u"/driverConfirmCancel"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// An operation the backend fails: its bar, and the list as it was.
struct DriversFailureCase
{
    const char *name;
    QString route;
    QString menuValue; // empty: the add flow
    QStringList steps;
    // The fixed beginning of the bar; the reason is expected to follow it.
    QString phrase;
};
void PrintTo(const DriversFailureCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriversFailure : public ContractorDriversScreenTest,
                                 public ::testing::WithParamInterface<DriversFailureCase>
{
};

TEST_P(ContractorDriversFailure, ShowsItsBarAndKeepsTheList)
{
    const QString first = addDriver(u"سائق أول"_s);
    addDriver(u"سائق ثان"_s);
    link(first, {u"st1"_s});
    auto *page = open();
    const QByteArray before = allStoredText();
    // Set after the drivers are made and the page is loaded, so the single failure is left for the
    // operation under test. In the Add case, addDriver would otherwise use it up, as it creates
    // drivers too.
    StandIn::failNext(GetParam().route, 1, 500);
    runFlow(page, [&] {
        if (GetParam().menuValue.isEmpty()) {
            tap(page->findChild<QPushButton *>(u"contractorDriversAdd"_s));
            QDialog *add = dialogNamed(u"contractorDriverAddDialog"_s);
            ASSERT_TRUE(add);
            add->findChild<QLineEdit *>(u"driverNameField"_s)->setText(u"سائق ثالث"_s);
            press(add, u"driverAddConfirm"_s);
            // Leaves the lambda only; runFlow then waits for the flow to end and the checks below
            // still run.
            return;
        }
        menuAction(page, 0, GetParam().menuValue)->trigger();
        for (const QString &step : GetParam().steps) {
            if (step == u"pick"_s) {
                tap(dialogNamed(kTargetDialog)->findChild<QWidget *>(u"driverTarget-0"_s));
                continue;
            }
            const QStringList parts = step.split(u'/');
            press(dialogNamed(parts.at(0)), parts.at(1));
        }
    });
    EXPECT_TRUE(bar().startsWith(GetParam().phrase)) << bar().toStdString();
    // Something must follow the fixed phrase, so the user is told a reason and not just that it
    // failed.
    EXPECT_GT(bar().size(), GetParam().phrase.size());
    EXPECT_FALSE(NorvoDialogs::findOpen(u"contractorDriverCredentialsDialog"_s));
    // For the two moving cases this includes the links: st1 must still belong to the first driver,
    // with neither the move nor the deletion carried out.
    EXPECT_EQ(allStoredText(), before);
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(page->shownDrivers().size(), 2);
    EXPECT_TRUE(card(page, 1));
}

// Deleting with a move from the choice dialog uses the same route and the same message as a plain
// deletion. The separate menu entry has its own route and a message saying the driver was kept
// because the move did not complete.
INSTANTIATE_TEST_SUITE_P(
    Operations, ContractorDriversFailure,
    ::testing::Values(
        DriversFailureCase{"Add", u"/rest/v1/rpc/norvo_transport_create_driver"_s, QString(), {}, u"تعذر إضافة السائق: "_s},
        DriversFailureCase{"Delete", u"/rest/v1/rpc/norvo_transport_manage_driver"_s, u"delete_driver"_s,
                           {kChoiceDialog + u"/driverDeleteChoiceDelete"_s, kConfirmDialog + u"/driverConfirmAccept"_s},
                           u"تعذر حذف السائق: "_s},
        DriversFailureCase{"DeleteWithMove", u"/rest/v1/rpc/norvo_transport_manage_driver"_s, u"delete_driver"_s,
                           {kChoiceDialog + u"/driverDeleteChoiceTransfer"_s, u"pick"_s,
                            kConfirmDialog + u"/driverConfirmAccept"_s},
                           u"تعذر حذف السائق: "_s},
        DriversFailureCase{"Move", u"/rest/v1/rpc/norvo_transport_transfer_students_delete_driver"_s,
                           u"transfer_delete_driver"_s, {u"pick"_s, kConfirmDialog + u"/driverConfirmAccept"_s},
                           u"لم يتم حذف السائق لأن عملية نقل الطلاب لم تكتمل: "_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContractorDriversScreenTest, ARowWithoutADriverIdDeletesNothing)
{
    addDriver(u"سائق"_s);
    auto *page = open();
    const QByteArray before = allStoredText();
    runFlow(page, [&] {
        // Called directly with a row that has a name but no driverId, alongside the page's real
        // list. The continuation is empty because runFlow learns of the end from flowFinished,
        // which the page must send even when it gives up at once.
        QCoro::connect(page->_deleteDriverWithChoice({{u"fullName"_s, u"بلا معرف"_s}}, page->shownDrivers()), page,
                       [] {});
    });
    // The flow stops before its first dialog, so the user is not asked about a driver that cannot
    // be identified.
    EXPECT_FALSE(NorvoDialogs::findOpen(kChoiceDialog));
    EXPECT_TRUE(bar().isEmpty());
    EXPECT_EQ(allStoredText(), before);
}
