/*
 * Builds the account switching sheet out of the accounts saved on this device and runs its three
 * actions as coroutines. Data takes one path: load() first stores the signed-in account, then
 * reads and filters the saved list, and rebuild() turns that list and the state flags into
 * widgets. Taps on a row, its remove button or the add button start switchTo(), remove() or
 * addAccount(), which change state, call rebuild() or load() again, or close the sheet. Since the
 * sheet can be destroyed during a wait, each coroutine checks a QPointer to it before touching
 * members after a suspension.
 */
#include "pages/account_switcher_sheet.h"

#include "dovrane_theme.h"
#include "keychain/secure_store.h"
#include "pages/login_page.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown in the snack bar for whatever reason a switch failed; the details go to the debug output
// only.
const QString switchFailedText = u"تعذر التبديل إلى الحساب. قد تحتاج إلى تسجيل دخوله من جديد."_s;
const QString removeCurrentText = u"لا يمكن حذف الحساب المستخدم حالياً."_s;
const QString removeFailedText = u"تعذر حذف الحساب المحفوظ"_s;
constexpr int barMs = 4000;
constexpr int avatarSize = 42;
constexpr int maxListHeight = 420;
constexpr QRgb checkGreen = 0xFF2E7D32;

// Gives an empty string when nobody is signed in. Callers therefore test that an account's own uid
// is not empty before comparing, or an account saved without a uid would pass for the current one.
QString currentUid()
{
    const std::optional<User> user = AuthService::auth().currentUser();
    return user ? user->uid() : QString();
}

// The keyring's own text for the debug output (its message is the same for every failure).
QString switcherLogText(std::exception_ptr error)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined; the callers
    // pass it only from a handler or after testing it. Rethrowing is what lets the handlers below
    // choose by type.
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError &e) {
        return e.detail();
    } catch (...) {
        return NorvoWidgetKit::errorText(std::current_exception());
    }
}

// The first character of a text, a surrogate pair kept whole.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    // A character outside the basic plane takes two UTF-16 units, so cutting after one would leave
    // half a pair. An emoji first gives left(2), an Arabic or Latin letter gives left(1). The size
    // test covers a text that ends in a lone high surrogate.
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// Draws on a 48 by 48 canvas, and callers scale the result down, for example to 28, 24 or 18
// pixels. All coordinates below are in that canvas. A kind that matches no branch gives a fully
// transparent icon.
QIcon switcherIcon(const QString &kind, const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == u"switch") {
        // Two people with the arrows of an exchange between them.
        p.drawEllipse(QRectF(6, 8, 12, 12));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half turn. Starting at
        // 0 it runs counter-clockwise over the top, which gives the shoulders under the head.
        p.drawArc(QRectF(2, 24, 20, 18), 0, 180 * 16);
        p.drawEllipse(QRectF(30, 8, 12, 12));
        p.drawArc(QRectF(26, 24, 20, 18), 0, 180 * 16);
        p.drawPolyline(QPolygonF({QPointF(20, 30), QPointF(28, 30), QPointF(25, 27)}));
        p.drawPolyline(QPolygonF({QPointF(28, 37), QPointF(20, 37), QPointF(23, 40)}));
    } else if (kind == u"addPerson") {
        p.drawEllipse(QRectF(8, 6, 16, 16));
        p.drawArc(QRectF(2, 26, 28, 26), 0, 180 * 16);
        p.drawLine(QPointF(38, 14), QPointF(38, 30));
        p.drawLine(QPointF(30, 22), QPointF(46, 22));
    } else if (kind == u"check") {
        // A thicker pen than the other icons use, replacing the one set above.
        p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(10, 25), QPointF(20, 35), QPointF(38, 14)}));
    } else if (kind == u"close") {
        p.drawLine(QPointF(14, 14), QPointF(34, 34));
        p.drawLine(QPointF(34, 14), QPointF(14, 34));
    }
    return QIcon(pixmap);
}

// A tappable row of the list; its children draw the avatar, the texts and the trailing control.
class AccountRow : public QAbstractButton
{
public:
    explicit AccountRow(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"accountRow"_s);
        setCursor(Qt::PointingHandCursor);
        // Asks Qt to repaint the row when the pointer enters or leaves; paintEvent() reads
        // underMouse() and would otherwise keep showing an outdated highlight.
        setAttribute(Qt::WA_Hover);
    }

    // The button has no text or icon of its own, so its size comes from the layout holding its
    // children. row() installs that layout right after creating the item.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the highlight is painted here. At rest nothing is drawn and the sheet's background
        // shows through.
        if (!underMouse() && !isDown())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The same navy at two strengths: alpha 22 of 255 while pressed, 12 while merely hovered.
        p.setBrush(QColor(12, 49, 82, isDown() ? 22 : 12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The list scrolls once it is taller than a sheet should be, and is as tall as its rows before.
class ListScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // Follows the content up to maxListHeight: rows adding up to 150 pixels give 150, rows adding
    // up to 600 give 420 and the rest scrolls.
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return QSize(content.width(), qMin(content.height(), maxListHeight));
    }
    // Lets a cramped sheet squeeze the list to 120 pixels but no further. A list shorter than that
    // keeps its full height, so one row of 62 pixels asks for 62. Width 0 leaves the width to the
    // surrounding layout.
    QSize minimumSizeHint() const override { return QSize(0, qMin(sizeHint().height(), 120)); }

protected:
    // A scroll area is not told when its content's size changes (rows shown after loading); the
    // sheet's layout has to be.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea installs itself as an event filter on its widget in setWidget(), so the
        // content's layout requests arrive here. updateGeometry() makes the outer layout ask for
        // sizeHint() again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

// m_allowedRoles is declared before m_mode, so it is initialised first and modeFor() reads the
// member, not the parameter that has just been moved from. Swapping the two declarations would
// break this. The widgets must all exist before rebuild() and load() at the end, because both use
// them.
AccountSwitcherSheet::AccountSwitcherSheet(std::optional<QSet<QString>> allowedRoles, QWidget *parent)
    : QWidget(parent), m_allowedRoles(std::move(allowedRoles)), m_mode(modeFor(m_allowedRoles))
{
    setObjectName(u"accountSwitcherSheet"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(12);

    auto *handle = new QFrame(this);
    handle->setObjectName(u"accountSwitcherHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #D3DCE5; border-radius: 2px;"_s);
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    QString title = u"تبديل الحساب"_s;
    QString note;
    QString addText = u"إضافة حساب"_s;
    if (m_mode == Mode::ManagerAndCommittee) {
        title = u"تبديل حساب المدير واللجنة"_s;
        note = u"تقدر تضيف حساب مدير أو لجنة امتحانية وتحفظه على هذا الجهاز، وبعدها تبدّل بينهم بدون تسجيل خروج يدوي."_s;
        addText = u"إضافة حساب مدير أو لجنة"_s;
    } else if (m_mode == Mode::AccountsOnly) {
        title = u"تبديل حسابات الجهاز"_s;
        note = u"الحسابات هنا محفوظة محليًا على هذا الجهاز فقط، ولا يتم إنشاء ربط سحابي بينها."_s;
        addText = u"إضافة حساب حسابات آخر"_s;
    }

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *titleIcon = new QLabel(this);
    titleIcon->setPixmap(switcherIcon(u"switch"_s, QColor(DovraneTheme::navy)).pixmap(28, 28));
    QLabel *titleLabel = NorvoWidgetKit::label(title, u"accountSwitcherTitle"_s, this);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(u"color: #0C3152;"_s);
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(titleLabel, 1);
    layout->addLayout(titleRow);

    if (!note.isEmpty()) {
        QLabel *noteLabel = NorvoWidgetKit::label(note, u"accountSwitcherNote"_s, this);
        noteLabel->setStyleSheet(u"color: #5B6B7B;"_s);
        layout->addWidget(noteLabel);
    }

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"accountSwitcherLoading"_s);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_empty = NorvoWidgetKit::centredLabel(m_mode == Mode::AccountsOnly
                                               ? u"لا توجد حسابات حسابات محفوظة على هذا الجهاز بعد."_s
                                               : u"لا توجد حسابات محفوظة بعد."_s,
                                           u"accountSwitcherEmpty"_s, this);
    layout->addWidget(m_empty);

    // Created without a parent because setWidget() below hands it to the scroll area. Its layout
    // is set before that call, as QScrollArea requires for the content to become visible.
    m_list = new QWidget;
    m_list->setObjectName(u"accountSwitcherList"_s);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    auto *scroll = new ListScroll(this);
    scroll->setObjectName(u"accountSwitcherScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content take the width of the viewport, so rows fill the line and no horizontal
    // scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false); // the panel's white shows through
    // Has to come after setWidget(), which switches this property on for the widget it receives.
    m_list->setAutoFillBackground(false);
    layout->addWidget(scroll);
    m_scroll = scroll;

    m_add = new QPushButton(switcherIcon(u"addPerson"_s, Qt::white), addText, this);
    m_add->setObjectName(u"accountSwitcherAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    connect(m_add, &QPushButton::clicked, this, [this] { addAccount(); });
    layout->addWidget(m_add);

    // Puts the widgets in a consistent state at once. load() then runs up to its first suspension
    // inside the constructor and finishes later from the event loop.
    rebuild();
    load();
}

AccountSwitcherSheet::~AccountSwitcherSheet() = default;

// The content starts loading as soon as it is constructed, before it has a host. The guard turns
// into nullptr if the content is deleted while show() runs, so the caller does not receive a
// dangling pointer.
AccountSwitcherSheet *AccountSwitcherSheet::showSheet(QWidget *context, std::optional<QSet<QString>> allowedRoles)
{
    auto *content = new AccountSwitcherSheet(std::move(allowedRoles));
    QPointer<AccountSwitcherSheet> guard(content);
    // The sheet runs on its own until it closes; it hands nothing back to the opener.
    NorvoBottomSheet::show(context, content);
    return guard.data();
}

// Picks the wording of the sheet, while the filtering in load() uses the roles themselves. Manager
// and examCommittee together give ManagerAndCommittee even if further roles are allowed; investor
// gives AccountsOnly only when it stands alone, so investor with manager is Plain. No set and an
// empty set are Plain too.
AccountSwitcherSheet::Mode AccountSwitcherSheet::modeFor(const std::optional<QSet<QString>> &allowedRoles)
{
    if (!allowedRoles)
        return Mode::Plain;
    if (allowedRoles->contains(u"manager"_s) && allowedRoles->contains(u"examCommittee"_s))
        return Mode::ManagerAndCommittee;
    if (allowedRoles->size() == 1 && allowedRoles->contains(u"investor"_s))
        return Mode::AccountsOnly;
    return Mode::Plain;
}

// A blank role gets the general word for an account, and a role missing from the table is shown as
// it is stored. The table is built once, on the first call.
QString AccountSwitcherSheet::roleLabel(const QString &role)
{
    static const QHash<QString, QString> labels{
        {u"investor"_s, u"حسابات"_s},
        {u"founder"_s, u"مؤسس"_s},
        {u"manager"_s, u"مدير"_s},
        {u"student"_s, u"طالب"_s},
        {u"teacher"_s, u"مدرس"_s},
        {u"examCommittee"_s, u"اللجنة الامتحانية"_s},
        {u"monitor"_s, u"متابعة"_s},
        {u"contractor"_s, u"متعهد"_s},
        {u"driver"_s, u"سائق"_s},
        {u"superAdmin"_s, u"مدير النظام"_s},
    };
    if (role.trimmed().isEmpty())
        return u"حساب"_s;
    return labels.value(role, role);
}

QCoro::Task<> AccountSwitcherSheet::load()
{
    QPointer self(this);
    // Each load takes a new number, and a load that finds a higher one after its wait drops its
    // result. If one starts while another is running, only the later one fills the list and ends
    // the loading state.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    rebuild();
    try {
        co_await AccountManager::saveCurrentAccountFromStoredRecord();
    } catch (...) {
        // The saved list is still worth showing; the signed-in account just is not added to it.
        qDebug().noquote() << "AccountSwitcherSheet: current account not saved:" << switcherLogText(std::current_exception());
    }
    if (!self)
        co_return;
    QList<SavedAccount> accounts = co_await AccountManager::getAccounts();
    if (!self || generation != m_loadGeneration)
        co_return;
    // An empty set is treated like no set; filtering by it would remove every account.
    if (m_allowedRoles && !m_allowedRoles->isEmpty())
        accounts.removeIf([this](const SavedAccount &a) { return !m_allowedRoles->contains(a.role); });
    // The list and the flag change together before rebuild(), which shows the rows, or the empty
    // text, only once m_loading is false. The signal comes last so that listeners find the rows in
    // place.
    m_accounts = std::move(accounts);
    m_loading = false;
    rebuild();
    emit loaded();
}

// Takes the account by value, since the row whose click handler supplied it is discarded by the
// rebuild() below while the switch is still waiting.
QCoro::Task<> AccountSwitcherSheet::switchTo(SavedAccount account)
{
    // One switch at a time: two sign-ins racing could leave either account signed in.
    if (m_switching)
        co_return;
    // Tapping the account already in use needs no sign-in; the sheet just closes.
    if (!account.uid.isEmpty() && account.uid == currentUid()) {
        closeSheet();
        co_return;
    }
    QPointer self(this);
    // Set before the first suspension, so a second tap meets the test above. rebuild() then shows
    // a progress bar in this account's row.
    m_switching = account;
    rebuild();
    std::exception_ptr failure;
    try {
        co_await AccountManager::switchTo(account);
    } catch (...) {
        // Kept for after the handler, so that one path below covers both outcomes. The failure is
        // logged even when the sheet is gone, which needs no member, and only then is the sheet
        // checked.
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << "AccountSwitcherSheet: switch failed:" << switcherLogText(failure);
    if (!self)
        co_return;
    // Cleared before rebuild(), otherwise the row would still be drawn with its progress bar and
    // the next tap would be ignored.
    m_switching.reset();
    if (!failure) {
        closeSheet();
        co_return;
    }
    rebuild();
    NorvoSnackBar::show(this, switchFailedText, barMs);
}

// Forgets a saved account, except the one signed in, which is refused before the store is touched.
// On success the list is read again instead of being edited in place; on failure the rows stay as
// they are.
QCoro::Task<> AccountSwitcherSheet::remove(SavedAccount account)
{
    if (!account.uid.isEmpty() && account.uid == currentUid()) {
        NorvoSnackBar::show(this, removeCurrentText, barMs);
        co_return;
    }
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await AccountManager::removeAccount(account);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qDebug().noquote() << "AccountSwitcherSheet: saved account not removed:" << switcherLogText(failure);
        // Only these two error types carry a message meant for display. It is added after a colon;
        // with any other exception, or an empty message, the general text stands alone.
        QString shown;
        try {
            std::rethrow_exception(failure);
        } catch (const SecureStoreError &e) {
            shown = e.message();
        } catch (const NorvoError &e) {
            shown = e.message();
        } catch (...) {
        }
        NorvoSnackBar::show(this, shown.isEmpty() ? removeFailedText : removeFailedText + u": "_s + shown, barMs);
        co_return;
    }
    co_await load();
}

// Hides the sheet, waits for the sign-in page to close, shows the sheet again and reloads. The
// page's result is not used: the list is read again even when the user backed out. Without a
// navigator nothing happens.
QCoro::Task<> AccountSwitcherSheet::addAccount()
{
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    QPointer self(this);
    // The sign-in screen comes above the sheet: the sheet steps aside until it closes.
    QPointer<NorvoBottomSheet> sheet = NorvoBottomSheet::of(this);
    if (sheet)
        sheet->hide();
    co_await navigator->pushForResult(new LoginPage(true, m_allowedRoles));
    if (sheet) {
        // NorvoBottomSheet has its own show() taking a context and content, which hides the
        // inherited one, so the base class has to be named. The sheet and this content are checked
        // separately, as either may have gone during the wait.
        sheet->QWidget::show();
        sheet->raise();
        sheet->setFocus(Qt::OtherFocusReason);
    }
    if (!self)
        co_return;
    co_await load();
}

bool AccountSwitcherSheet::isMarked(const SavedAccount &account) const
{
    // Both fields must agree, so two accounts saved without a uid are still told apart by their
    // usernames.
    return m_switching && m_switching->uid == account.uid && m_switching->username == account.username;
}

void AccountSwitcherSheet::closeSheet()
{
    if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(this))
        sheet->close();
}

// Discards all rows and builds them afresh from m_accounts, m_switching and the current user.
// Exactly one of the progress bar, the empty text and the list is visible: loading hides the other
// two, and afterwards the list's emptiness decides.
void AccountSwitcherSheet::rebuild()
{
    // Rows go later: this may run inside a row's own click.
    for (QWidget *old : m_list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        m_listLayout->removeWidget(old);
        // Until the event loop deletes it the old row is still a child, so its name is cleared to
        // keep a search by object name from finding it next to its replacement.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }

    m_progress->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_accounts.isEmpty());
    m_scroll->setVisible(!m_loading && !m_accounts.isEmpty());
    if (m_loading)
        return;

    // Read once for all rows, so they are compared with the same user.
    const QString current = currentUid();
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        // Dividers go between rows: three accounts get two, one account gets none.
        if (i > 0) {
            auto *divider = new QFrame(m_list);
            divider->setObjectName(u"accountSwitcherDivider"_s);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: #E4EAF0; border: none;"_s);
            m_listLayout->addWidget(divider);
        }
        m_listLayout->addWidget(row(m_accounts.at(i), current));
    }
}

// Builds one row from left-over space and fixed parts: avatar, texts that stretch, and one
// trailing control. The item belongs to m_list, and rebuild() adds it to the layout.
QWidget *AccountSwitcherSheet::row(const SavedAccount &account, const QString &currentUidText)
{
    auto *item = new AccountRow(m_list);
    item->setProperty("username", account.username);
    item->setProperty("uid", account.uid);
    auto *layout = new QHBoxLayout(item);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(12);

    const QString fullName = account.fullName.trimmed();
    // The name's first character stands in for a picture; a blank name gets a fixed letter, and
    // the title below then falls back to the username.
    auto *avatar = new QLabel(fullName.isEmpty() ? u"ح"_s : firstCharacter(fullName), item);
    avatar->setObjectName(u"accountRowAvatar"_s);
    avatar->setTextFormat(Qt::PlainText);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(avatarSize, avatarSize);
    // The radius is half of avatarSize, 21 for 42, which makes the square label a circle.
    avatar->setStyleSheet(u"QLabel { background: #EAF4FB; color: #0C3152; font-weight: 800;"
                          " border-radius: %1px; }"_s.arg(avatarSize / 2));
    layout->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(fullName.isEmpty() ? account.username : account.fullName, u"accountRowTitle"_s, item);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    // Role, school and username in that order, joined by bullets. A blank school is left out, so
    // no two bullets meet.
    QStringList parts{roleLabel(account.role)};
    if (const QString school = account.schoolName.trimmed(); !school.isEmpty())
        parts << school;
    parts << account.username;
    QLabel *subtitle = NorvoWidgetKit::label(parts.join(u" • "_s), u"accountRowSubtitle"_s, item);
    subtitle->setStyleSheet(u"color: #5B6B7B;"_s);
    QFont small = subtitle->font();
    small.setPixelSize(13);
    subtitle->setFont(small);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    // The order matters: a switch in progress comes first, then the tick for the current user. The
    // remove button appears on the other rows only, and remove() repeats the test for the current
    // user in case the session changed since the row was built.
    if (isMarked(account)) {
        auto *progress = new QProgressBar(item);
        progress->setObjectName(u"accountRowProgress"_s);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(36, 8);
        layout->addWidget(progress, 0, Qt::AlignVCenter);
    } else if (!account.uid.isEmpty() && account.uid == currentUidText) {
        auto *check = new QLabel(item);
        check->setObjectName(u"accountRowCheck"_s);
        check->setPixmap(switcherIcon(u"check"_s, QColor(checkGreen)).pixmap(24, 24));
        layout->addWidget(check, 0, Qt::AlignVCenter);
    } else {
        auto *removeButton = new QToolButton(item);
        removeButton->setObjectName(u"accountRowRemove"_s);
        removeButton->setIcon(switcherIcon(u"close"_s, QColor(0xFF5B6B7B)));
        removeButton->setIconSize(QSize(18, 18));
        removeButton->setToolTip(u"حذف الحساب المحفوظ"_s);
        removeButton->setAutoRaise(true);
        removeButton->setCursor(Qt::PointingHandCursor);
        // The account is captured by value because m_accounts may be replaced by a later load
        // while this button exists. The button takes its own mouse presses, so removing does not
        // also trigger the row's switch.
        connect(removeButton, &QToolButton::clicked, this, [this, account] { remove(account); });
        layout->addWidget(removeButton, 0, Qt::AlignVCenter);
    }

    // Covers taps on the row outside the remove button. Taps on other rows during a switch get as
    // far as switchTo(), which drops them.
    connect(item, &QAbstractButton::clicked, this, [this, account] {
        if (isMarked(account))
            return; // already on its way
        switchTo(account);
    });
    return item;
}
