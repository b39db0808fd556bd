/*
 * Chooses the one screen that fits the session and the user's profile, and swaps it when either
 * changes. An auth event enters onAuthState(), a new user leads through reload() to loadProfile(),
 * and route() reads the resulting members and hands a screen to show(). Students pass one more
 * step, an account lock check, before their home page. Waiting coroutines and timers carry a
 * generation number, and their result is dropped once a newer load or a sign-out has raised it.
 * State must therefore be updated before route() is called, since route() decides from the members
 * alone.
 */
#include "pages/auth_gate.h"

#include "committee/exam_committee_home_page.h"
#include "investor/founder_home_page.h"
#include "investor/investor_home_page.h"
#include "manager/manager_home_page.h"
#include "pages/change_password_page.h"
#include "pages/login_page.h"
#include "pages/root_back_guard.h"
#include "pages/student_account_locked_screen.h"
#include "student/pages/student_home_connected.h"
#include "supervision/inquiry_home_page.h"
#include "supervision/monitor_home_page.h"
#include "system_admin/system_admin_home_page.h"
#include "teacher/teacher_home_page.h"
#include "transport/contractor_home_page.h"
#include "transport/driver_home_page.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "utils/record_text.h"
#include "dovrane_theme.h"

#include <QCoroTimer>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString trimmedText(const QVariantMap &map, const QString &key)
{
    return RecordText::of(map, key).trimmed();
}

// Only a real boolean true counts. A text "true" or a number 1, which toBool() alone would accept,
// gives false, as does a missing key.
bool isTrue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Equal stretches above and below centre the column vertically, and its width stops at 460. The
// page must not have a layout yet; the caller gives the returned column its own.
QWidget *centredColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto *column = new QWidget(page);
    column->setMaximumWidth(460);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return column;
}

} // namespace

// Connects before reading the current user, so no change falls between the two. The direct call
// also means that a screen, login or loading, is in place when the constructor returns.
AuthGate::AuthGate(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"authGate"_s);
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    connect(&AuthService::authState(), &FirebaseAuth::authStateChanged, this,
            [this](const std::optional<User> &user) { onAuthState(user); });
    // The stream's current value: a session restored before the gate was built counts as an event.
    onAuthState(AuthService::auth().currentUser());
}

AuthGate::~AuthGate() = default;

bool AuthGate::isFounderProfile(const QVariantMap &profile)
{
    return AuthService::isFounderProfile(profile);
}

// Founder is tested first and overrides the stored role. Next comes inquiry, read from
// accountType, or from appRole only when accountType is null or absent. With no accountType,
// appRole "inquiry" and role "monitor" the result is "inquiry"; with accountType "teacher" the
// appRole is not looked at and role decides.
QString AuthGate::resolvedRole(const QVariantMap &profile)
{
    if (isFounderProfile(profile))
        return u"founder"_s;
    const QVariant accountType = profile.value(u"accountType"_s);
    const QString kind = RecordText::of(accountType.isNull() ? profile.value(u"appRole"_s) : accountType).trimmed();
    if (kind == u"inquiry"_s)
        return u"inquiry"_s;
    return trimmedText(profile, u"role"_s);
}

// Works on its own copy and writes the same four founder fields however the founder was
// recognised, so the pages that receive the profile can rely on them. Other profiles pass through
// unchanged.
QVariantMap AuthGate::withFounderFields(QVariantMap profile)
{
    if (!isFounderProfile(profile))
        return profile;
    profile.insert(u"appRole"_s, u"founder"_s);
    profile.insert(u"accountType"_s, u"founder"_s);
    profile.insert(u"isFounder"_s, true);
    profile.insert(u"readOnly"_s, true);
    return profile;
}

// An unknown role gives an empty text, which homeFor() takes as having no home. A new role needs
// an entry here as well as a branch there.
QString AuthGate::roleTitle(const QString &role)
{
    static const QHash<QString, QString> titles = {
        {u"superAdmin"_s, u"مدير النظام"_s},
        {u"investor"_s, u"قسم الحسابات"_s},
        {u"founder"_s, u"المؤسس"_s},
        {u"manager"_s, u"مدير المدرسة"_s},
        {u"teacher"_s, u"المدرس"_s},
        {u"monitor"_s, u"المشرف"_s},
        {u"inquiry"_s, u"الاستعلامات"_s},
        {u"examCommittee"_s, u"اللجنة الامتحانية"_s},
        {u"student"_s, u"الطالب"_s},
        {u"contractor"_s, u"المتعهد"_s},
        {u"driver"_s, u"السائق"_s},
    };
    return titles.value(role);
}

void AuthGate::onAuthState(const std::optional<User> &user)
{
    if (!user) {
        m_signedIn = false;
        // Forgotten so that the same user signing in again counts as new and gets a fresh profile
        // load.
        m_lastUid.clear();
        ++m_generation; // a load still running belongs to the session that ended
        m_profileDone = false;
        m_profile.reset();
        m_lockRequested = false;
        m_lockInfo.reset();
        route();
        return;
    }
    m_signedIn = true;
    const QString uid = user->uid();
    // Auth events also arrive for a user already known, so only a changed uid starts a full load
    // with the retry count back at 0.
    if (!uid.isEmpty() && uid != m_lastUid) {
        m_lastUid = uid;
        reload(true);
        return;
    }
    // The same user's token refreshes and updates: only a pending password change reloads, so the
    // update that a new password makes brings the cleared flag.
    if (m_profileDone && m_profile && isTrue(*m_profile, u"mustChangePassword"_s))
        retryProfile();
    else if (m_screenKey == u"login"_s)
        route();
}

// Clears all that was learned about the previous profile, including a student's lock state, before
// route() runs; with m_profileDone false that shows the loading screen. The generation is raised
// first, which makes loads and retry timers already under way drop out.
void AuthGate::reload(bool resetRetries)
{
    if (resetRetries)
        m_retryCount = 0;
    const int generation = ++m_generation;
    m_profileDone = false;
    m_profileFailed = false;
    m_profile.reset();
    m_lockRequested = false;
    m_lockInfo.reset();
    route();
    QCoro::connect(loadProfile(generation, m_retryCount), this, [] {});
}

// Raising the count has two effects: loadProfile() pauses before asking again, and route() comes
// nearer to giving up.
void AuthGate::retryProfile()
{
    ++m_retryCount;
    reload(false);
}

// Both waits are followed by the same test, because the gate may have been destroyed or a newer
// load started meanwhile. The first attempt, with a count of 0, asks at once.
QCoro::Task<> AuthGate::loadProfile(int generation, int retryCount)
{
    QPointer<AuthGate> self(this);
    if (retryCount > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(reloadPauseMs));
        if (!self || generation != m_generation)
            co_return;
    }
    std::optional<QVariantMap> profile;
    bool failed = false;
    try {
        // A thrown error and an empty result both end as m_profileFailed; only the error is
        // logged.
        profile = co_await AuthService::myProfileForGate();
    } catch (const std::exception &e) {
        failed = true;
        qDebug().noquote() << "AuthGate: profile load failed:" << QString::fromUtf8(e.what());
    }
    if (!self || generation != m_generation)
        co_return; // a newer load or a sign-out took over
    m_profileDone = true;
    m_profileFailed = failed || !profile;
    // The founder fields are added before route(), which passes this map on to the home page.
    if (profile)
        m_profile = withFounderFields(std::move(*profile));
    route();
}

// The tests run from the most general to the most specific: session, profile loaded, profile
// usable, password change, student lock, home page. Each one relies on those before it, so
// m_profile is known to hold a value once the failure branch is passed.
void AuthGate::route()
{
    if (!m_signedIn) {
        // A login page already showing is kept, so a repeated signed-out event does not throw away
        // what the user has typed.
        if (m_screenKey != u"login"_s)
            show(u"login"_s, new LoginPage());
        return;
    }
    if (!m_profileDone) {
        show(u"loading"_s, loadingScreen());
        return;
    }

    const QString role = m_profile ? resolvedRole(*m_profile) : QString();
    // A pending password change is acted on even if the profile names no role; the test below
    // counts a missing role as a problem only without it.
    const bool mustChange = m_profile && isTrue(*m_profile, u"mustChangePassword"_s);
    if (m_profileFailed || (!mustChange && role.isEmpty())) {
        if (!AuthService::auth().currentUser()) {
            show(u"login"_s, new LoginPage()); // the session ended while loading
            return;
        }
        // A failed load or an empty role may pass, so it is tried again automatically until
        // m_retryCount reaches maxProfileRetries, with the loading screen kept up throughout.
        if (m_retryCount < maxProfileRetries) {
            show(u"loading"_s, loadingScreen());
            // Remembered so that a sign-out or reload before the timer fires cancels this retry.
            // The timer also has the gate as its context and does not fire once the gate is gone.
            const int generation = m_generation;
            QTimer::singleShot(emptyRoleRetryDelayMs, this, [this, generation] {
                if (generation == m_generation)
                    retryProfile();
            });
            return;
        }
        // Given up: a way out instead of an endless spinner.
        if (m_profileFailed)
            show(u"loadFailed"_s, loadFailedScreen());
        else
            show(u"noAccess"_s, noAccessScreen(role));
        return;
    }
    if (mustChange) {
        show(u"changePassword"_s, new ChangePasswordPage());
        return;
    }
    // Students are taken out here because their home page depends on the lock check.
    if (role == u"student"_s) {
        routeStudent(*m_profile);
        return;
    }
    if (QWidget *home = homeFor(role, *m_profile)) {
        // Contractor and driver pages are shown directly; the other roles' pages are wrapped in
        // the back guard.
        const bool guarded = role != u"contractor"_s && role != u"driver"_s;
        show(u"home:"_s + role, guarded ? new RootBackGuard(home) : home);
        return;
    }
    show(u"noAccess"_s, noAccessScreen(role));
}

// Runs up to twice for one student: the first pass starts the lock check and shows the loading
// screen, then loadLock() stores the answer and calls route(), which returns here with m_lockInfo
// set. A different studentId starts a new check.
void AuthGate::routeStudent(const QVariantMap &profile)
{
    const QString studentId = trimmedText(profile, u"studentId"_s);
    if (!m_lockRequested || m_lockStudentId != studentId) {
        m_lockRequested = true;
        m_lockStudentId = studentId;
        m_lockInfo.reset();
        QCoro::connect(loadLock(++m_lockGeneration, profile), this, [] {});
    }
    if (!m_lockInfo) {
        show(u"loading"_s, loadingScreen());
        return;
    }
    if (!m_lockInfo->locked) {
        show(u"home:student"_s, new RootBackGuard(homeFor(u"student"_s, profile)));
        return;
    }
    // The locked screen gets the contact phone and two actions, sign out and check again. The
    // second goes through a QPointer and does nothing if the gate has been destroyed.
    auto *locked = new StudentAccountLockedScreen(
        m_lockInfo->phone, [this] { signOut(); },
        [self = QPointer<AuthGate>(this)] {
            if (!self)
                return;
            self->m_lockRequested = false; // check again; the loading screen shows meanwhile
            self->m_lockInfo.reset();
            self->route();
        });
    show(u"locked"_s, locked);
}

// Takes the profile by value because m_profile may be reset during the wait. The result counts
// only if it comes from the latest check and that check is still wanted: reload() and a sign-out
// clear m_lockRequested without raising m_lockGeneration.
QCoro::Task<> AuthGate::loadLock(int generation, QVariantMap profile)
{
    QPointer<AuthGate> self(this);
    StudentAccountLockInfo info = co_await StudentAccountLock::load(std::move(profile));
    if (!self || generation != m_lockGeneration || !m_lockRequested)
        co_return;
    m_lockInfo = info;
    route();
}

// Takes ownership of the screen through the layout and makes it current before the old one is
// removed. The old one is deleted later, since the call may come from a button on it. Passing the
// screen already shown only updates the key and emits nothing.
void AuthGate::show(const QString &key, QWidget *screen)
{
    if (screen == m_screen) {
        m_screenKey = key;
        return;
    }
    QWidget *old = m_screen;
    m_screen = screen;
    m_screenKey = key;
    m_layout->addWidget(screen);
    m_layout->setCurrentWidget(screen);
    if (old) {
        m_layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    emit screenChanged(key);
}

// Gives a new page without a parent, which the caller must pass on to a wrapper or to show(), or
// nullptr for a role without a home.
QWidget *AuthGate::homeFor(const QString &role, const QVariantMap &profile)
{
    if (roleTitle(role).isEmpty())
        return nullptr;
    if (role == u"superAdmin"_s)
        return new SystemAdminHomePage(profile);
    // Founders resolve to their own role: "investor" is an accounts department.
    if (role == u"founder"_s)
        return new FounderHomePage(profile);
    if (role == u"investor"_s)
        return new InvestorHomePage(profile);
    if (role == u"teacher"_s)
        return new TeacherHomePage(profile);
    if (role == u"examCommittee"_s)
        return new ExamCommitteeHomePage(profile);
    if (role == u"manager"_s)
        return new ManagerHomePage(profile);
    if (role == u"contractor"_s)
        return new ContractorHomePage(profile);
    if (role == u"driver"_s)
        return new DriverHomePage(profile);
    if (role == u"student"_s)
        return new StudentHomeConnected(profile);
    if (role == u"inquiry"_s)
        return new InquiryHomePage(profile);
    if (role == u"monitor"_s)
        return new MonitorHomePage(profile);
    return nullptr;
}

QWidget *AuthGate::loadingScreen()
{
    // Returning the same widget lets show() see that nothing changed, so the busy bar runs on
    // across retries and the lock check instead of being rebuilt.
    if (m_screenKey == u"loading"_s && m_screen)
        return m_screen; // keep the one shown
    auto *page = new QWidget;
    page->setObjectName(u"gateLoading"_s);
    auto *column = centredColumn(page);
    auto *layout = new QVBoxLayout(column);
    auto *icon = new QLabel(column);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(u"QLabel { opacity: 0.2; }"_s);
    auto *bar = new QProgressBar(column);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(140, 4);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    return page;
}

// The role is shown as stored so the user can report it; with an empty role the text simply ends
// after the colon.
QWidget *AuthGate::noAccessScreen(const QString &role)
{
    auto *page = new QWidget;
    page->setObjectName(u"gateNoAccess"_s);
    auto *column = centredColumn(page);
    auto *layout = new QVBoxLayout(column);
    auto *text = new QLabel(u"لا توجد صلاحية للدخول.\nدورك الحالي: "_s + role, column);
    text->setObjectName(u"gateNoAccessText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto *button = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                   u"تسجيل الخروج وإعادة الدخول"_s, column);
    button->setObjectName(u"gateSignOut"_s);
    DovraneTheme::setVariant(button, u"filled"_s);
    connect(button, &QPushButton::clicked, this, [this, button] {
        // Disabled at once so that a second click cannot start another sign-out while the first is
        // running.
        button->setEnabled(false);
        signOut();
    });
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addWidget(button);
    return page;
}

QWidget *AuthGate::loadFailedScreen()
{
    auto *page = new QWidget;
    page->setObjectName(u"gateLoadFailed"_s);
    auto *column = centredColumn(page);
    auto *layout = new QVBoxLayout(column);
    auto *text = new QLabel(u"تعذر تحميل بيانات الحساب. تحقق من الاتصال ثم أعد المحاولة."_s, column);
    text->setObjectName(u"gateLoadFailedText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto *retry = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), u"إعادة المحاولة"_s, column);
    retry->setObjectName(u"gateRetry"_s);
    DovraneTheme::setVariant(retry, u"filled"_s);
    // A manual retry starts from a count of 0, so it asks without a pause and gets the full number
    // of automatic retries again.
    connect(retry, &QPushButton::clicked, this, [this] { reload(true); });
    auto *signOutButton = new QPushButton(u"تسجيل الخروج"_s, column);
    signOutButton->setObjectName(u"gateSignOut"_s);
    DovraneTheme::setVariant(signOutButton, u"outlined"_s);
    connect(signOutButton, &QPushButton::clicked, this, [this, signOutButton] {
        signOutButton->setEnabled(false);
        signOut();
    });
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addWidget(retry);
    layout->addWidget(signOutButton);
    return page;
}

// Changes no screen itself: the login page follows when the sign-out reaches onAuthState() as an
// event without a user.
void AuthGate::signOut()
{
    // The saved account goes first, so this device no longer offers it; a secure store that cannot
    // be written must not keep the user signed in.
    QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), this, [] {});
}
