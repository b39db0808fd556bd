// The manager's transport screens against the stand-in, signed in as the school's manager: the hub
// and its switch (what counts as on, the stored record, who may switch), the drivers and a driver's
// students as contractors change them, and the search of a student's driver.
#include "transport/manager_transport_page.h"
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"
#include "wait_for.h"
#include "widget_input.h"

#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The snack bar text expected when an entry is tapped while transport is off; the locked-hub test
// compares it word for word.
const QString kTransportLocked = u"فعّل النقل المدرسي أولًا."_s;
const QString kTransportOn = u"🔓 النقل المدرسي مفعّل"_s;
const QString kTransportOff = u"🔒 النقل المدرسي متوقف"_s;
// Object names of the hub's three entry controls. The locked-hub test walks this list, so an entry
// left out of it has no check that it stays locked.
const QStringList kTransportEntries{u"managerTransportContractors"_s, u"managerTransportDrivers"_s,
                                    u"managerTransportSearch"_s};

} // namespace

// --- The normal form of names

struct TransportNormalCase
{
    // Becomes part of the test's name through the generator below, so it has to be unique in the
    // list and hold only letters, digits and underscores.
    const char *name;
    QString text;
    QString normal;
};

class TransportSearchNormalForm : public ::testing::TestWithParam<TransportNormalCase>
{
};

TEST_P(TransportSearchNormalForm, ReadsNamesTheSameWay)
{
    // The raw text is printed on failure because two forms that differ only in marks or hamza look
    // nearly alike in a plain comparison.
    EXPECT_EQ(ManagerStudentDriverSearchPage::_normalize(GetParam().text), GetParam().normal)
        << GetParam().text.toStdString();
}

// Each case pins one rule. Alefs with hamza or madda become a bare alef and alef maqsura becomes
// ya, while ta marbuta is left as it is. Only outer spaces are trimmed, so two spaces between
// words remain two. A text of marks and spaces ends up empty, and Qt counts a null QString equal
// to an empty one.
INSTANTIATE_TEST_SUITE_P(
    Texts, TransportSearchNormalForm,
    ::testing::Values(TransportNormalCase{"HamzaAlefs", u"أحمد إسراء آمنة"_s, u"احمد اسراء امنة"_s},
                      TransportNormalCase{"AlefMaqsura", u"مصطفى"_s, u"مصطفي"_s},
                      TransportNormalCase{"Diacritics", u"مُحَمَّدٌ"_s, u"محمد"_s},
                      TransportNormalCase{"SuperscriptAlef", u"هٰذا"_s, u"هذا"_s},
                      // The ends of the removed range: U+065F goes, U+064A (ya) and U+0660 (a digit) stay.
                      TransportNormalCase{"RangeEnds", u"\u064A\u065F\u0660"_s, u"\u064A\u0660"_s},
                      TransportNormalCase{"TaMarbutaStays", u"فاطمة"_s, u"فاطمة"_s},
                      TransportNormalCase{"TrimmedAndLowerCase", u"  Ali HASSAN\t"_s, u"ali hassan"_s},
                      TransportNormalCase{"InnerSpacesStay", u"علي  حسن"_s, u"علي  حسن"_s},
                      TransportNormalCase{"OnlyMarks", u" \u064E\u064E "_s, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The screens

class ManagerTransportScreenTest : public TransportAccountsTest
{
protected:
    // Both schools start with transport on, so a test that needs it off seeds the record again.
    // Accounts are made here but the manager is not signed in: the tests do that themselves, after
    // any setup done as the contractor.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}, {u"transportEnabled"_s, true}});
        StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{u"name"_s, u"مدرسة الأمل"_s}, {u"transportEnabled"_s, true}});
        alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        manager = makeManager(u"mgr_one"_s, u"sch1"_s);
    }

    void TearDown() override
    {
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        // Handles what closing the windows has posted while the base fixture is still up.
        QCoreApplication::processEvents();
        TransportAccountsTest::TearDown();
    }

    // A driver of the contractor at sch1, made through the backend as the contractor; its id.
    QString addDriver(const QString &name, const QString &phone = {}, const QString &number = {},
                      const QString &type = {})
    {
        // Leaves the contractor signed in. A test that goes on as the manager must call
        // signInAs(manager) after its last addDriver or link; the check only saves a second
        // sign-in when several calls follow each other.
        if (currentUid() != alpha.uid)
            signInAs(alpha);
        // The id is empty when the answer carries no driverId, so a failed creation shows up in
        // the caller's later checks rather than here.
        return wait(TransportService::createDriver(u"c-alpha"_s, name, phone, u"sch1"_s, number, type))
            .value(u"driverId"_s)
            .toString();
    }

    void link(const QString &driverId, const QString &studentId)
    {
        // Switches the session to the contractor just as addDriver does, with the same duty on the
        // caller to sign the manager in afterwards.
        if (currentUid() != alpha.uid)
            signInAs(alpha);
        wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, studentId));
    }

    // A procedure called by the contractor on its own account, beside the manager's session.
    void asContractor(const QString &procedure, const QJsonObject &arguments)
    {
        const QByteArray token =
            StandIn::signIn(email(alpha.username), kPassword).value(u"access_token"_s).toString().toUtf8();
        const StandIn::HttpResult result = StandIn::postJson(u"/rest/v1/rpc/"_s + procedure, arguments, token);
        // Accepts any 2xx status, since 200 / 100 and 204 / 100 are both 2. ASSERT returns from
        // this helper only; the calling test runs on with the failure recorded.
        ASSERT_EQ(result.status / 100, 2) << result.body.toStdString();
    }

    // Shows a page in a fresh navigator above an empty widget, so the page sits at depth 2. It
    // returns once the push animation is over, because tapAndWaitForTop counts depth and waits for
    // the animation itself. Opening a second page in the same test destroys the first window.
    template <typename Page>
    Page *open(Page *page)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(720, 900);
        window->push(new QWidget);
        window->push(page);
        window->show();
        // EXPECT and not ASSERT, as a function that returns a value cannot use the fatal form.
        EXPECT_TRUE(waitFor([&] { return !window->isAnimating(); }));
        return page;
    }

    // Waits for the first read of the school record as well as for the animation. Before that read
    // the hub's flag says nothing about the stored one, and a check for "off" could pass too
    // early.
    ManagerTransportPage *openHub(const QString &schoolId = u"sch1"_s)
    {
        auto *hub = open(new ManagerTransportPage(schoolId, u"مدرسة النور"_s));
        EXPECT_TRUE(waitFor([&] { return hub->hasReadSchool(); }));
        return hub;
    }

    // Taps and waits for a pushed page; nullptr when none came.
    QWidget *tapAndWaitForTop(QWidget *control)
    {
        // Read before the tap, since the push may happen while the tap is being handled.
        const int before = window->depth();
        tap(control);
        const bool pushed = waitFor([&] { return window->depth() == before + 1 && !window->isAnimating(); });
        return pushed ? window->top() : nullptr;
    }

    // Finds a descendant by object name and type. A missing one is recorded as a failure but still
    // returned as nullptr, so a caller that dereferences the result at once will crash after the
    // message.
    template <typename T = QWidget>
    static T *child(const QWidget *root, const QString &name)
    {
        auto *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    static QString textOf(const QWidget *root, const QString &name)
    {
        auto *label = root->findChild<QLabel *>(name);
        // The marker keeps a missing label apart from one with empty text. A wait for "not empty"
        // is also met by a missing label, so such waits are followed by a comparison with the
        // exact text.
        return label ? label->text() : u"<none>"_s;
    }

    static QString barText(QWidget *page) { return NorvoSnackBar::currentText(page); }

    static void dismissBar(QWidget *page)
    {
        // Deleted at once instead of waiting for it to time out, so the next barText can only come
        // from a bar shown after this call.
        if (NorvoSnackBar *bar = NorvoSnackBar::current(page))
            delete bar;
    }

    // Clicks the hub's switch and waits for the request's answer; whether it changed the flag.
    bool clickSwitch(ManagerTransportPage *hub)
    {
        // These locals are written by the handler below through references, which is why it is
        // disconnected before the function returns: a later signal would write to variables that
        // no longer exist.
        bool answered = false, changed = false;
        const auto heard = QObject::connect(hub, &ManagerTransportPage::switchChangeFinished, hub, [&](bool ok) {
            answered = true;
            changed = ok;
        });
        auto *toggle = child<QCheckBox>(hub, u"managerTransportSwitch"_s);
        // Remembered to show that the tap alone does not flip the box. Only the stored record may
        // do that, so a refused change needs no flipping back.
        const bool before = toggle->isChecked();
        tapCheckBox(toggle);
        // The switch waits for the stored record.
        EXPECT_EQ(toggle->isChecked(), before);
        // The answer to the request and the hub's new state are two events. A true result means
        // the backend accepted the change; callers still wait for isTransportEnabled before they
        // look at the box or the status text.
        EXPECT_TRUE(waitFor([&] { return answered; }));
        QObject::disconnect(heard);
        return changed;
    }

    // Set in SetUp: alpha is the contractor of sch1, known to the backend as c-alpha, and manager
    // runs sch1.
    TransportAccount alpha, manager;
    // Owns the navigator of the page under test; null until open is called.
    std::unique_ptr<NorvoNavigator> window;
};

// --- The hub

struct TransportFlagCase
{
    const char *name;
    // When false the school's record is deleted and the flag below is not used.
    bool storeSchool;
    QJsonValue flag; // undefined: the field is left out
};

// Adds the parameter through WithParamInterface because the screen fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ManagerTransportLockedHub : public ManagerTransportScreenTest,
                                  public ::testing::WithParamInterface<TransportFlagCase>
{
};

TEST_P(ManagerTransportLockedHub, CountsAsOffAndLocksEveryEntry)
{
    const TransportFlagCase &c = GetParam();
    // SetUp stored this school with the flag true. The seed has to replace the whole record for
    // the FieldMissing case to mean anything: a merge would leave the old true in place.
    if (c.storeSchool) {
        QJsonObject school{{u"name"_s, u"مدرسة النور"_s}};
        if (!c.flag.isUndefined())
            school.insert(u"transportEnabled"_s, c.flag);
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, school);
    } else {
        // Removes the record itself, so the hub has to finish its first read with nothing found
        // and still count as off.
        runSql(u"DELETE FROM public.norvo_documents WHERE path = 'schools/sch1'"_s);
    }
    signInAs(manager);
    ManagerTransportPage *hub = openHub();
    EXPECT_FALSE(hub->isTransportEnabled());
    EXPECT_EQ(textOf(hub, u"managerTransportStatus"_s), kTransportOff);
    EXPECT_FALSE(child<QCheckBox>(hub, u"managerTransportSwitch"_s)->isChecked());
    for (const QString &entry : kTransportEntries) {
        SCOPED_TRACE(entry.toStdString());
        // Clears the bar of the previous entry. All the entries give the same text, so a bar left
        // standing would make the next check pass without a new one.
        dismissBar(hub);
        tap(child(hub, entry));
        EXPECT_EQ(barText(hub), kTransportLocked);
        // Still the empty widget and the hub: the tap pushed nothing.
        EXPECT_EQ(window->depth(), 2);
    }
}

// Only a JSON boolean true counts as on. The text "true" and the number 1 are read as off, and so
// are null, a missing field and a missing record.
INSTANTIATE_TEST_SUITE_P(Flags, ManagerTransportLockedHub,
                         ::testing::Values(TransportFlagCase{"NoSchoolRecord", false, QJsonValue()},
                                           TransportFlagCase{"FieldMissing", true, QJsonValue(QJsonValue::Undefined)},
                                           TransportFlagCase{"False", true, QJsonValue(false)},
                                           TransportFlagCase{"TextTrue", true, QJsonValue(u"true"_s)},
                                           TransportFlagCase{"NumberOne", true, QJsonValue(1)},
                                           TransportFlagCase{"Null", true, QJsonValue(QJsonValue::Null)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ManagerTransportScreenTest, AnEnabledHubOpensItsThreeScreensForTheSchool)
{
    signInAs(manager);
    ManagerTransportPage *hub = openHub();
    EXPECT_TRUE(hub->isTransportEnabled());
    EXPECT_EQ(textOf(hub, u"managerTransportStatus"_s), kTransportOn);
    EXPECT_EQ(textOf(hub, u"managerTransportSchoolName"_s), u"مدرسة النور"_s);
    EXPECT_TRUE(child<QCheckBox>(hub, u"managerTransportSwitch"_s)->isChecked());

    QWidget *contractors = tapAndWaitForTop(child(hub, u"managerTransportContractors"_s));
    ASSERT_NE(contractors, nullptr);
    EXPECT_EQ(contractors->objectName(), u"managerContractorsPage"_s);
    // The school is read back through Qt properties, which shows that the hub handed its own id
    // and name on to the page.
    EXPECT_EQ(contractors->property("schoolId").toString(), u"sch1"_s);
    EXPECT_EQ(contractors->property("schoolName").toString(), u"مدرسة النور"_s);
    window->pop();
    // The next tap compares depths, so the pop has to be complete first. A page still sliding out
    // could be counted or could take the tap.
    ASSERT_TRUE(waitFor([&] { return window->top() == hub && !window->isAnimating(); }));

    auto *drivers = qobject_cast<ManagerDriversViewPage *>(tapAndWaitForTop(child(hub, u"managerTransportDrivers"_s)));
    // qobject_cast gives nullptr both for a page of another type and for the nullptr returned when
    // no page came, so one check covers the two.
    ASSERT_NE(drivers, nullptr);
    EXPECT_EQ(drivers->schoolId(), u"sch1"_s);
    window->pop();
    ASSERT_TRUE(waitFor([&] { return window->top() == hub && !window->isAnimating(); }));

    auto *search =
        qobject_cast<ManagerStudentDriverSearchPage *>(tapAndWaitForTop(child(hub, u"managerTransportSearch"_s)));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->property("schoolId").toString(), u"sch1"_s);
}

TEST_F(ManagerTransportScreenTest, TheSwitchStoresTheFlagAndFollowsTheRecord)
{
    // Seeded without the flag, so the hub starts off. The location is there to show that switching
    // writes its own field and leaves the others.
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}, {u"location"_s, u"البصرة"_s}});
    signInAs(manager);
    ManagerTransportPage *hub = openHub();
    auto *toggle = child<QCheckBox>(hub, u"managerTransportSwitch"_s);

    ASSERT_TRUE(clickSwitch(hub));
    EXPECT_EQ(barText(hub), u"تم تفعيل النقل المدرسي."_s);
    EXPECT_EQ(stored(u"schools"_s, u"sch1"_s).value(u"transportEnabled"_s), QVariant(true));
    EXPECT_EQ(stored(u"schools"_s, u"sch1"_s).value(u"location"_s).toString(), u"البصرة"_s);
    // Waits for the hub to hear of the stored change, which can come after the request's answer.
    ASSERT_TRUE(waitFor([&] { return hub->isTransportEnabled(); }));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(textOf(hub, u"managerTransportStatus"_s), kTransportOn);

    // Without this the bar from switching on could be taken for the one from switching off.
    dismissBar(hub);
    ASSERT_TRUE(clickSwitch(hub));
    EXPECT_EQ(barText(hub), u"تم إيقاف النقل المدرسي مع إبقاء البيانات محفوظة."_s);
    EXPECT_EQ(stored(u"schools"_s, u"sch1"_s).value(u"transportEnabled"_s), QVariant(false));
    ASSERT_TRUE(waitFor([&] { return !hub->isTransportEnabled(); }));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(textOf(hub, u"managerTransportStatus"_s), kTransportOff);

    // A change stored by someone else moves the switch too.
    StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}, {u"transportEnabled"_s, true}});
    // No tap and no request from this page: the hub must be following the record, not just its own
    // answers.
    ASSERT_TRUE(waitFor([&] { return hub->isTransportEnabled(); }));
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(ManagerTransportScreenTest, AFailedSwitchShowsNothingAndKeepsTheStoredState)
{
    signInAs(manager);
    ManagerTransportPage *hub = openHub();
    // Set after the hub has opened and limited to one call of this procedure, so the school read
    // is not touched and only the switch request gets the 500.
    StandIn::failNext(u"/rest/v1/rpc/norvo_set_transport_enabled"_s, 1, 500);
    EXPECT_FALSE(clickSwitch(hub));
    EXPECT_EQ(NorvoSnackBar::current(hub), nullptr);
    // SetUp stored true and the request failed, so box and record both still say on.
    EXPECT_TRUE(child<QCheckBox>(hub, u"managerTransportSwitch"_s)->isChecked());
    EXPECT_EQ(stored(u"schools"_s, u"sch1"_s).value(u"transportEnabled"_s), QVariant(true));
}

TEST_F(ManagerTransportScreenTest, SwitchingOffAndOnKeepsContractorsDriversAndLinks)
{
    const QString driver = addDriver(u"أبو علي"_s, u"07700000000"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
    link(driver, u"st1"_s);
    link(driver, u"st2"_s);
    // Writes the three transport collections as one text of "collection/id=json" entries. JSON
    // objects are written with sorted keys, so two equal records give the same text and one
    // comparison covers every field.
    const auto transportText = [&] {
        QString text;
        for (const QString &collection : {u"transport_contractors"_s, u"transport_drivers"_s, u"transport_assignments"_s})
            for (const QString &id : storedIds(collection))
                text += collection + u'/' + id + u'=' + QString::fromUtf8(QJsonDocument::fromVariant(stored(collection, id)).toJson());
        return text;
    };
    const QString before = transportText();
    // Two empty texts would also be equal, so the final comparison proves something only if there
    // were records to begin with.
    ASSERT_FALSE(before.isEmpty());

    signInAs(manager);
    ManagerTransportPage *hub = openHub();
    ASSERT_TRUE(clickSwitch(hub));
    ASSERT_TRUE(waitFor([&] { return !hub->isTransportEnabled(); }));
    ASSERT_TRUE(clickSwitch(hub));
    ASSERT_TRUE(waitFor([&] { return hub->isTransportEnabled(); }));
    // One full round, off and on again. The school's own flag is not among the collections
    // compared, only the contractors, drivers and links.
    EXPECT_EQ(transportText(), before);
}

// Callers the switch refuses: each leaves every record as it was.
struct TransportSwitchRefusalCase
{
    const char *name;
    const char *caller; // "otherManager", "contractor", "inactiveManager", "manager"
    const char *school;
    // False sends an empty value in place of the flag, which is a different thing from sending
    // false.
    bool sendFlag;
    const char *message;
};

// Uses the screen fixture for its accounts and schools, but opens no page: the procedure is called
// directly, so the refusal is the backend's own and not the hub's.
class ManagerTransportSwitchRefusal : public ManagerTransportScreenTest,
                                      public ::testing::WithParamInterface<TransportSwitchRefusalCase>
{
};

// Signs in as the caller of the case, asks to switch off, and compares both the error text and
// everything stored.
TEST_P(ManagerTransportSwitchRefusal, IsRefusedAndChangesNothing)
{
    const TransportSwitchRefusalCase &c = GetParam();
    const QString caller = QString::fromUtf8(c.caller);
    // Each branch makes a caller with one thing wrong. The last one manages sch-gone, a school in
    // its list but without a record, so the call passes the membership check and fails on the
    // missing school.
    if (caller == u"otherManager"_s)
        signInAs(makeManager(u"mgr_two"_s, u"sch2"_s));
    else if (caller == u"contractor"_s)
        signInAs(alpha);
    else if (caller == u"inactiveManager"_s)
        signInAs(makeAccount(u"mgr_off"_s, {{u"role"_s, u"manager"_s},
                                             {u"schoolIds"_s, QJsonArray{u"sch1"_s}},
                                             {u"isActive"_s, false}}));
    else
        signInAs(makeAccount(u"mgr_gone"_s, {{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"sch-gone"_s}}}));
    // Taken after the sign-in, because making the account stores records of its own.
    const QByteArray before = allStoredText();
    // Asks for off while sch1 and sch2 are stored as on, so a call wrongly let through would
    // change the stored text.
    QVariantMap arguments{{u"p_school_id"_s, QString::fromUtf8(c.school)},
                          {u"p_enabled"_s, c.sendFlag ? QVariant(false) : QVariant()}};
    EXPECT_EQ(backendErrorOf(NorvoBackend::instance().rest().rpc(u"norvo_set_transport_enabled"_s, arguments)),
              QString::fromUtf8(c.message));
    EXPECT_EQ(allStoredText(), before);
}

// NoFlag pairs the second manager with sch2, the school that manager does run, so the missing flag
// is the only reason left for refusal.
INSTANTIATE_TEST_SUITE_P(
    Callers, ManagerTransportSwitchRefusal,
    ::testing::Values(
        TransportSwitchRefusalCase{"ManagerOfAnotherSchool", "otherManager", "sch1", true, "هذه المدرسة ليست ضمن مدارسك"},
        TransportSwitchRefusalCase{"Contractor", "contractor", "sch1", true,
                                   "تشغيل النقل المدرسي وإيقافه متاحان لمدير المدرسة فقط"},
        TransportSwitchRefusalCase{"InactiveManager", "inactiveManager", "sch1", true, "هذا الحساب موقوف"},
        TransportSwitchRefusalCase{"SchoolWithoutRecord", "manager", "sch-gone", true, "المدرسة غير موجودة"},
        TransportSwitchRefusalCase{"NoFlag", "otherManager", "sch2", false, "حدد حالة النقل المدرسي: تشغيل أو إيقاف"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Drivers and a driver's students

TEST_F(ManagerTransportScreenTest, TheDriversOfTheSchoolOpenTheirStudents)
{
    // One driver with every detail and one with a name alone, to show both ends of the subtitle.
    const QString first = addDriver(u"أبو علي"_s, u"07701112222"_s, u"12345 بصرة"_s, u"كيا"_s);
    const QString bare = addDriver(u"سائق بلا سيارة"_s);
    // Another school's driver stays off the list.
    const TransportAccount gamma = makeContractor(u"tr_gamma"_s, u"c-gamma"_s, {u"sch2"_s});
    signInAs(gamma);
    wait(TransportService::createDriver(u"c-gamma"_s, u"سائق الأمل"_s, {}, u"sch2"_s, {}, {}));

    signInAs(manager);
    auto *page = open(new ManagerDriversViewPage(u"sch1"_s));
    ASSERT_TRUE(waitFor([&] { return page->driverCount() == 2; }));
    // Maps driver ids to rows so that the test does not depend on the order of the list; the
    // suffixes below are built from it.
    QMap<QString, int> rowOf;
    for (int i = 0; i < 2; ++i)
        rowOf.insert(child(page, u"managerDriverCard_"_s + QString::number(i))->property("driverId").toString(), i);
    ASSERT_TRUE(rowOf.contains(first) && rowOf.contains(bare));
    // Makes names such as managerDriverName_0 for the row where this driver landed.
    const QString full = u"_"_s + QString::number(rowOf.value(first));
    const QString empty = u"_"_s + QString::number(rowOf.value(bare));
    EXPECT_EQ(textOf(page, u"managerDriverName"_s + full), u"أبو علي"_s);
    EXPECT_EQ(textOf(page, u"managerDriverSubtitle"_s + full), u"كيا • 12345 بصرة\n07701112222"_s);
    // The subtitle is type, bullet, number, line break, phone. Missing parts leave the separators
    // standing, so a driver with none of them shows " • " and an empty second line.
    EXPECT_EQ(textOf(page, u"managerDriverSubtitle"_s + empty), u" • \n"_s);
    for (int i = 0; i < 2; ++i) {
        auto *avatar = child<TransportNumberedPhotoAvatar>(page, u"managerDriverAvatar_"_s + QString::number(i));
        // Avatars count from 1 while rows count from 0, whichever driver is in the row.
        EXPECT_EQ(avatar->number(), i + 1);
        EXPECT_EQ(avatar->kind(), u"drivers"_s);
    }

    auto *students = qobject_cast<DriverStudentsViewPage *>(tapAndWaitForTop(child(page, u"managerDriverCard"_s + full)));
    ASSERT_NE(students, nullptr);
    EXPECT_EQ(students->driverId(), first);
    EXPECT_EQ(students->driverName(), u"أبو علي"_s);
    EXPECT_EQ(textOf(students, u"driverStudentsTitle"_s), u"طلاب أبو علي"_s);
}

TEST_F(ManagerTransportScreenTest, ASchoolWithoutDriversSaysSo)
{
    signInAs(manager);
    auto *page = open(new ManagerDriversViewPage(u"sch1"_s));
    // The message is filled in once the empty list has arrived, so this also waits for the load to
    // end.
    ASSERT_TRUE(waitFor([&] { return !textOf(page, u"managerDriversMessage"_s).isEmpty(); }));
    EXPECT_EQ(textOf(page, u"managerDriversMessage"_s), u"لا يوجد سائقون مضافون من المتعهد حتى الآن."_s);
    EXPECT_FALSE(child(page, u"managerDriversLoading"_s)->isVisible());
}

TEST_F(ManagerTransportScreenTest, ADriversStudentsFollowTheContractorsLinks)
{
    const QString driver = addDriver(u"أبو علي"_s);
    // The second student's section is only spaces and the third one's link is ended before the
    // page opens, so the list should begin with a single student.
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s, u"الأول"_s, u"أ"_s);
    seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s, u"الثاني"_s, u"  "_s);
    seedStudent(u"st3"_s, u"sch1"_s, u"حسن"_s);
    link(driver, u"st1"_s);
    link(driver, u"st3"_s);
    // An ended link stays stored with transportEnabled false.
    wait(TransportService::removeStudentForContractor(u"c-alpha"_s, u"sch1"_s, u"st3"_s));
    // The ended link still names this driver. That makes the count of 1 below a proof that the
    // page looks at the flag and not at the driver id alone.
    ASSERT_EQ(stored(u"transport_assignments"_s, u"st3"_s).value(u"driverId"_s).toString(), driver);

    signInAs(manager);
    auto *page = open(new DriverStudentsViewPage(driver, u"أبو علي"_s));
    ASSERT_TRUE(waitFor([&] { return page->studentCount() == 1; }));
    EXPECT_EQ(textOf(page, u"driverStudentName_0"_s), u"علي"_s);
    // Class and section joined by " - ".
    EXPECT_EQ(textOf(page, u"driverStudentSubtitle_0"_s), u"الأول - أ"_s);
    EXPECT_EQ(child<TransportNumberedPhotoAvatar>(page, u"driverStudentAvatar_0"_s)->personId(), u"st1"_s);

    // The contractor links another student while the manager looks: it shows without a reload.
    asContractor(u"norvo_transport_assign_student"_s, {{u"p_school_id"_s, u"sch1"_s},
                                                       {u"p_contractor_id"_s, u"c-alpha"_s},
                                                       {u"p_student_id"_s, u"st2"_s},
                                                       {u"p_driver_id"_s, driver}});
    // The manager's page is the same one throughout; only a live listener can bring the count from
    // 1 to 2.
    ASSERT_TRUE(waitFor([&] { return page->studentCount() == 2; }));
    EXPECT_EQ(textOf(page, u"driverStudentName_1"_s), u"زينب"_s);
    EXPECT_EQ(textOf(page, u"driverStudentSubtitle_1"_s), u"الثاني"_s); // a blank section adds nothing
    EXPECT_EQ(child<TransportNumberedPhotoAvatar>(page, u"driverStudentAvatar_1"_s)->number(), 2);

    // Ending both links leaves the empty text.
    asContractor(u"norvo_transport_remove_student"_s,
                 {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, u"c-alpha"_s}, {u"p_student_id"_s, u"st1"_s}});
    asContractor(u"norvo_transport_remove_student"_s,
                 {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, u"c-alpha"_s}, {u"p_student_id"_s, u"st2"_s}});
    ASSERT_TRUE(waitFor([&] { return page->studentCount() == 0; }));
    EXPECT_EQ(textOf(page, u"driverStudentsMessage"_s), u"لا يوجد طلاب مرتبطون بهذا السائق."_s);
}

// --- The search of a student's driver

class ManagerStudentSearchTest : public ManagerTransportScreenTest
{
protected:
    // The names are chosen to differ in hamza, ya and marks, so that they match only after
    // normalising. Five students belong to sch1 and one to sch2, and the ones without a seeded
    // link stand for students who were never assigned.
    void SetUp() override
    {
        ManagerTransportScreenTest::SetUp();
        seedStudent(u"st-ahmad"_s, u"sch1"_s, u"أحمد علي"_s, u"الأول"_s, u" أ "_s);
        seedStudent(u"st-mustafa"_s, u"sch1"_s, u"مصطفي كريم"_s, u"الثاني"_s, QString());
        seedStudent(u"st-mohammad"_s, u"sch1"_s, u"مُحَمَّد جاسم"_s, QString(), QString());
        seedStudent(u"st-mahmoud"_s, u"sch1"_s, u"محمود"_s);
        seedStudent(u"st-latin"_s, u"sch1"_s, u"Ali Hassan"_s);
        seedStudent(u"st-other"_s, u"sch2"_s, u"أحمد الآخر"_s);
        // Links as the backend stores them: one named driver, one linked without a name, one ended
        // that still names its old driver.
        seedLink(u"st-ahmad"_s, true, u" أبو علي "_s);
        seedLink(u"st-mahmoud"_s, true, QString());
        seedLink(u"st-mustafa"_s, false, u"السائق القديم"_s);
        signInAs(manager);
    }

    // The record's id is the student's id, so a student has one link and a second seed for the
    // same student takes its place. School and driver id are fixed, as the tests vary only the
    // flag and the driver's name.
    static void seedLink(const QString &studentId, bool enabled, const QString &driverName)
    {
        StandIn::seedDocument(u"transport_assignments"_s, studentId,
                              {{u"studentId"_s, studentId},
                               {u"schoolId"_s, u"sch1"_s},
                               {u"transportEnabled"_s, enabled},
                               {u"driverId"_s, u"d-1"_s},
                               {u"driverName"_s, driverName}});
    }

    ManagerStudentDriverSearchPage *openSearch()
    {
        auto *page = open(new ManagerStudentDriverSearchPage(u"sch1"_s));
        // Ends on Loaded or on Failed, so the failure test can use it too; the caller checks which
        // of them it got.
        EXPECT_TRUE(waitFor([&] { return page->loadState() != ManagerStudentDriverSearchPage::LoadState::Loading; }));
        return page;
    }

    static QLineEdit *field(QWidget *page) { return child<QLineEdit>(page, u"studentSearchField"_s); }

    // Types the text as one change; the cards of the earlier query are gone after it.
    static void type(QWidget *page, const QString &text)
    {
        // setText replaces the whole text in one change, so a query is not run for each letter.
        field(page)->setText(text);
        // Cards removed with deleteLater would still be found under names such as
        // studentSearchName_0, and textOf could read an old one. Sending the deferred deletes now
        // removes them without going back to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The names of the result cards in order.
    static QStringList resultNames(ManagerStudentDriverSearchPage *page)
    {
        QStringList names;
        // Goes by cardCount, the cards built so far, which in a long list is smaller than
        // resultCount.
        for (int i = 0; i < page->cardCount(); ++i)
            names << textOf(page, u"studentSearchName_"_s + QString::number(i));
        return names;
    }
};

TEST_F(ManagerStudentSearchTest, QueriesMatchNormalisedNamesOfTheSchoolOnly)
{
    ManagerStudentDriverSearchPage *page = openSearch();
    ASSERT_EQ(page->loadState(), ManagerStudentDriverSearchPage::LoadState::Loaded);
    EXPECT_EQ(page->students().size(), 5);
    // Asked of the window, as its focusWidget holds even when the window is not the active one on
    // the desktop.
    EXPECT_EQ(page->window()->focusWidget(), field(page));
    EXPECT_EQ(textOf(page, u"studentSearchMessage"_s), u"اكتب اسم الطالب للبحث."_s);

    struct Query
    {
        QString typed;
        QStringList names;   // in the loaded order
        QString message;     // when no card shows
    };
    // Matching is by part of the name after normalising both sides. The single letter finds four
    // of the five students, in code point order of the stored names: U+062D, then U+0635, then the
    // mark U+064F as second character. Spaces or marks alone count as no query and bring back the
    // prompt, while a name from sch2 gives the "no match" text.
    const QList<Query> queries{
        {u"احمد"_s, {u"أحمد علي"_s}, {}},
        {u"مصطفى"_s, {u"مصطفي كريم"_s}, {}},
        {u"محمد"_s, {u"مُحَمَّد جاسم"_s}, {}},
        {u"مَحْمود"_s, {u"محمود"_s}, {}},
        {u"  ali  "_s, {u"Ali Hassan"_s}, {}},
        {u"م"_s, {u"أحمد علي"_s, u"محمود"_s, u"مصطفي كريم"_s, u"مُحَمَّد جاسم"_s}, {}},
        {u"   "_s, {}, u"اكتب اسم الطالب للبحث."_s},
        {u"\u064E\u064E"_s, {}, u"اكتب اسم الطالب للبحث."_s},
        {u"الآخر"_s, {}, u"لا توجد نتيجة مطابقة في هذه المدرسة."_s},
    };
    for (const Query &q : queries) {
        SCOPED_TRACE(q.typed.toStdString());
        type(page, q.typed);
        EXPECT_EQ(resultNames(page), q.names);
        EXPECT_EQ(page->resultCount(), q.names.size());
        if (q.message.isEmpty()) {
            // isVisibleTo looks at the widget's own state up to the page and does not depend on
            // the window being on screen.
            EXPECT_FALSE(child(page, u"studentSearchMessage"_s)->isVisibleTo(page));
        } else {
            EXPECT_TRUE(child(page, u"studentSearchMessage"_s)->isVisibleTo(page));
            EXPECT_EQ(textOf(page, u"studentSearchMessage"_s), q.message);
        }
        // Numbers start at 1 for every query.
        for (int i = 0; i < page->cardCount(); ++i)
            EXPECT_EQ(child<TransportNumberedPhotoAvatar>(page, u"studentSearchAvatar_"_s + QString::number(i))->number(),
                      i + 1);
    }
}

TEST_F(ManagerStudentSearchTest, ResultsTellTheClassAndTheLinkedDriver)
{
    ManagerStudentDriverSearchPage *page = openSearch();
    struct Shown
    {
        QString typed;
        QString name;
        QString classLine;
        QString driverLine;
        bool linked;
    };
    // Section and driver name are stored with outer spaces and shown without them. An active link
    // without a name still counts as linked, with a general text. The ended link shows as not
    // linked although its record still holds a driver name, and so does a student without any link
    // record.
    const QList<Shown> cases{
        {u"احمد"_s, u"أحمد علي"_s, u"الأول • شعبة أ"_s, u"السائق: أبو علي"_s, true},
        {u"محمود"_s, u"محمود"_s, u"الأول • شعبة أ"_s, u"السائق: مرتبط بسائق"_s, true},
        {u"مصطفى"_s, u"مصطفي كريم"_s, u"الثاني"_s, u"السائق: غير مرتبط بسائق"_s, false},
        {u"جاسم"_s, u"مُحَمَّد جاسم"_s, u"الصف غير محدد"_s, u"السائق: غير مرتبط بسائق"_s, false},
    };
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(page, c.typed);
        // Exactly one card is needed, because the lines below read the one numbered 0.
        ASSERT_EQ(resultNames(page), QStringList{c.name});
        EXPECT_EQ(textOf(page, u"studentSearchClass_0"_s), c.classLine);
        EXPECT_EQ(textOf(page, u"studentSearchDriver_0"_s), c.driverLine);
        EXPECT_EQ(child(page, u"studentSearchBus_0"_s)->property("linked").toBool(), c.linked);
    }
}

TEST_F(ManagerStudentSearchTest, TheClearButtonShowsWithTextAndEmptiesTheField)
{
    ManagerStudentDriverSearchPage *page = openSearch();
    auto *clear = child<QAction>(field(page), u"studentSearchClear"_s);
    EXPECT_FALSE(clear->isVisible());
    // A single space is no query, yet it is text in the field, so the button has to show.
    type(page, u" "_s);
    EXPECT_TRUE(clear->isVisible());
    type(page, u"احمد"_s);
    ASSERT_EQ(page->cardCount(), 1);
    clear->trigger();
    EXPECT_TRUE(field(page)->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(page->cardCount(), 0);
    EXPECT_EQ(textOf(page, u"studentSearchMessage"_s), u"اكتب اسم الطالب للبحث."_s);
}

TEST_F(ManagerStudentSearchTest, TypingNeverReloadsButTheRefreshButtonDoes)
{
    ManagerStudentDriverSearchPage *page = openSearch();
    type(page, u"احمد"_s);
    ASSERT_EQ(resultNames(page), QStringList{u"أحمد علي"_s});
    // Stored after the page has loaded. The new name would match the query, so its absence below
    // shows that typing searches the list already in memory.
    seedStudent(u"st-new"_s, u"sch1"_s, u"أحمد الجديد"_s);
    seedLink(u"st-new"_s, true, u"سائق جديد"_s);
    type(page, u"احم"_s);
    type(page, u"احمد"_s);
    EXPECT_EQ(resultNames(page), QStringList{u"أحمد علي"_s});

    bool loaded = false;
    // Connected before the tap, so the signal cannot be missed however quickly the load ends.
    QObject::connect(page, &ManagerStudentDriverSearchPage::loadFinished, page, [&] { loaded = true; });
    tap(child(page, u"studentSearchRefresh"_s));
    // Checked without waiting: the state has to change within the tap itself.
    EXPECT_EQ(page->loadState(), ManagerStudentDriverSearchPage::LoadState::Loading);
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_EQ(field(page)->text(), u"احمد"_s);
    // The query is kept over the reload and run again on the new list. The new student comes
    // first, because its second word starts with U+0627 and the other's with U+0639.
    EXPECT_EQ(resultNames(page), (QStringList{u"أحمد الجديد"_s, u"أحمد علي"_s}));
    EXPECT_EQ(textOf(page, u"studentSearchDriver_0"_s), u"السائق: سائق جديد"_s);
}

TEST_F(ManagerStudentSearchTest, AFailedLoadShowsTheErrorAndTheRefreshTriesAgain)
{
    // The filtered read and the store's fallback read of the whole collection both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 503, "GET");
    ManagerStudentDriverSearchPage *page = openSearch();
    ASSERT_EQ(page->loadState(), ManagerStudentDriverSearchPage::LoadState::Failed);
    EXPECT_TRUE(textOf(page, u"studentSearchFailure"_s).startsWith(u"تعذر تحميل طلاب المدرسة:\n"_s));
    // Something must follow the fixed heading, namely the reason of the failure.
    EXPECT_GT(textOf(page, u"studentSearchFailure"_s).size(), QString(u"تعذر تحميل طلاب المدرسة:\n"_s).size());
    EXPECT_FALSE(field(page)->isVisibleTo(page));

    // The two prepared failures are used up by now, so this load goes through.
    tap(child(page, u"studentSearchRefresh"_s));
    ASSERT_TRUE(waitFor([&] { return page->loadState() == ManagerStudentDriverSearchPage::LoadState::Loaded; }));
    EXPECT_TRUE(field(page)->isVisibleTo(page));
    EXPECT_FALSE(child(page, u"studentSearchFailure"_s)->isVisibleTo(page));
    type(page, u"احمد"_s);
    EXPECT_EQ(resultNames(page), QStringList{u"أحمد علي"_s});
}

TEST_F(ManagerStudentSearchTest, LongResultListsGrowAsTheyScrollAndKeepCounting)
{
    // Six more than one batch, so the first batch cannot hold them all and a second, partly filled
    // one is needed.
    const int extra = ManagerStudentDriverSearchPage::cardsPerBatch + 6;
    // Counting from 100 keeps the numbers at three digits, so sorting the names as text gives the
    // same order as sorting by number.
    for (int i = 0; i < extra; ++i)
        seedStudent(u"st-many-"_s + QString::number(100 + i), u"sch1"_s, u"طالب "_s + QString::number(100 + i));
    ManagerStudentDriverSearchPage *page = openSearch();
    type(page, u"طالب"_s);
    ASSERT_EQ(page->resultCount(), extra);
    // All the matches are counted at once, but only the first batch has cards.
    EXPECT_EQ(page->cardCount(), ManagerStudentDriverSearchPage::cardsPerBatch);

    auto *scroll = child<QScrollArea>(page, u"studentSearchScroll"_s);
    // The bar is moved on each poll, since the maximum grows when new cards are laid out and one
    // jump to the old end might not be enough.
    ASSERT_TRUE(waitFor([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return page->cardCount() == extra;
    }));
    // Numbering runs on across batches instead of starting again at 1.
    for (int i = 0; i < extra; ++i)
        EXPECT_EQ(child<TransportNumberedPhotoAvatar>(page, u"studentSearchAvatar_"_s + QString::number(i))->number(), i + 1);
    // The last student was seeded with i = extra - 1, so its number is 100 + extra - 1, that is 99
    // + extra.
    EXPECT_EQ(textOf(page, u"studentSearchName_"_s + QString::number(extra - 1)), u"طالب "_s + QString::number(99 + extra));
}
