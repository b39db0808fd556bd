/*
 * Builds the sheet of saved logins and runs the choice made on it. A tap does no work itself: it
 * closes the sheet with a two-item answer, the action and the row index, which showSheet checks
 * and turns into a call to add, switchTo or forget. The flows are coroutines holding a plain
 * pointer to the home widget, which may be deleted while they wait, so they watch it through a
 * QPointer and test that before using the widget again. A flow that changes the signed-in account
 * ends by going back to the navigator's first screen.
 */
#include "transport/transport_saved_logins.h"

#include "school/dovrane_structure_icons.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "transport/transport_account_kit.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb savedLoginsGreen = 0xFF16A34A;

// The answer's layout is a contract with showSheet: first the action text, then the index as an
// int. A tap on the third card gives {"switch", 2}. When no bottom sheet is found for the widget,
// nothing happens.
void savedLoginsClose(QWidget *sheet, const QString &action, qsizetype index)
{
    if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
        bottom->close(QVariantList{action, int(index)});
}

void savedLoginsPopToFirst(QWidget *home)
{
    // The sign-in gate shows the home of whoever is signed in now.
    if (NorvoNavigator *navigator = NorvoNavigator::of(home))
        navigator->popToFirst();
}

// The index is the login's position in the list the sheet was built from. Both click handlers
// capture it by value, and showSheet looks it up in that same list, so the cards must keep the
// list's order.
QWidget *savedLoginCard(const TransportSavedLogins::Login &login, qsizetype index, const TransportSavedLogins::Role &role,
                        QWidget *sheet)
{
    const QString &prefix = role.namePrefix;
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(role.picture(content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A school name of blanks alone falls back to the general word for a school; any other name is
    // shown untrimmed.
    QLabel *title = NorvoWidgetKit::label(login.schoolName.trimmed().isEmpty() ? u"المدرسة"_s : login.schoolName,
                                          prefix + u"AccountTitle"_s, content);
    title->setFont(NorvoWidgetKit::bold(title->font()));
    // The user name only: the password never leaves the store but for the switch.
    QLabel *subtitle = NorvoWidgetKit::label(login.holderName + u" • "_s + login.username, prefix + u"AccountSubtitle"_s,
                                             content);
    subtitle->setStyleSheet(u"color: #5B6B7B;"_s);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The icon and the object name set below depend on the same flag, so they must change
    // together.
    QLabel *mark = login.current
                       ? NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check,
                                                                               QColor::fromRgb(savedLoginsGreen)),
                                                   24, content)
                       : NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft,
                                                                               QColor(0x94, 0xA3, 0xB8)),
                                                   18, content);
    mark->setObjectName(prefix + (login.current ? u"AccountCurrent"_s : u"AccountChevron"_s));
    row->addWidget(mark);
    auto *remove = new QToolButton(content);
    remove->setObjectName(prefix + u"AccountRemove"_s);
    remove->setIcon(TransportAccountKit::icon(TransportAccountKit::Glyph::Logout, QColor(0x5B, 0x6B, 0x7B)));
    remove->setIconSize(QSize(20, 20));
    remove->setToolTip(u"إزالة من هذا الجهاز"_s);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    // The sheet is the connection's context object, so the handler is dropped when the sheet is
    // destroyed and never runs with a dangling pointer.
    QObject::connect(remove, &QToolButton::clicked, sheet, [sheet, index] { savedLoginsClose(sheet, u"remove"_s, index); });
    row->addWidget(remove);
    // The current login's card answers "switch" like the others; switchTo then returns at once for
    // it.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 10, 12), Qt::white, std::nullopt, 16,
                                          [sheet, index] { savedLoginsClose(sheet, u"switch"_s, index); });
    card->setObjectName(prefix + u"Account_"_s + QString::number(index));
    card->setProperty("username", login.username);
    card->setProperty("current", login.current);
    return card;
}

QWidget *savedLoginsSheet(const QList<TransportSavedLogins::Login> &logins, const TransportSavedLogins::Role &role)
{
    const QString &prefix = role.namePrefix;
    auto *sheet = new QWidget;
    sheet->setObjectName(prefix + u"AccountsSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(18, 10, 18, 18);
    outer->setSpacing(12);
    outer->addWidget(TransportAccountKit::sheetHandle(sheet), 0, Qt::AlignHCenter);
    QLabel *heading = NorvoWidgetKit::label(u"اختر المدرسة / الحساب"_s, prefix + u"AccountsTitle"_s, sheet, Qt::AlignCenter);
    heading->setFont(NorvoWidgetKit::sized(heading->font(), 19, QFont::ExtraBold));
    heading->setAlignment(Qt::AlignCenter);
    outer->addWidget(heading);

    // The logins scroll when they are more than the sheet's height holds.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (qsizetype i = 0; i < logins.size(); ++i)
        rows->addWidget(savedLoginCard(logins.at(i), i, role, sheet));
    // The minimum height set below follows the list up to a cap: a list 300 high asks for 300, one
    // 900 high asks for 420 and leaves the rest to scrolling.
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(prefix + u"AccountsList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list was created without a parent; from here the scroll area owns it.
    scroll->setWidget(list);
    // The sheet's own white shows through around the cards.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // As tall as the logins, so that the sheet grows with them up to its limit.
    scroll->setMinimumHeight(qMin(list->sizeHint().height(), 420));
    // With no logins the scroll area is hidden, leaving the heading and the add button.
    scroll->setVisible(!logins.isEmpty());
    outer->addWidget(scroll, 1);

    auto *add = new QPushButton(TransportAccountKit::icon(TransportAccountKit::Glyph::PersonAdd, QColor(DovraneTheme::navy)),
                                role.addButtonText, sheet);
    add->setObjectName(prefix + u"AddAccount"_s);
    add->setIconSize(QSize(22, 22));
    DovraneTheme::setVariant(add, u"outlined"_s);
    // Adding concerns no row, hence -1. showSheet handles "add" before its range check, which
    // would refuse that index.
    QObject::connect(add, &QPushButton::clicked, sheet, [sheet] { savedLoginsClose(sheet, u"add"_s, -1); });
    outer->addWidget(add);
    return sheet;
}

} // namespace

QCoro::Task<> TransportSavedLogins::showSheet(QWidget *home, QVariantMap profile, Role role)
{
    // Taken before the first wait: once the home is deleted this turns null, while the plain
    // pointer would dangle.
    QPointer<QWidget> shown(home);
    QList<Login> logins;
    try {
        logins = co_await role.load(profile);
    } catch (const std::exception &e) {
        // An unreadable store lists nothing; adding a login stays possible.
        qDebug().noquote() << "TransportSavedLogins: saved logins not read:" << NorvoWidgetKit::errorText(e);
    }
    if (!shown)
        co_return;

    QWidget *sheet = savedLoginsSheet(logins, role);
    const QVariant picked = co_await NorvoBottomSheet::show(home, sheet);
    if (!shown)
        co_return;
    const QVariantList answer = picked.toList();
    // A sheet closed without a choice ends here, since a variant that holds no list converts to an
    // empty one.
    if (answer.size() != 2)
        co_return;
    const QString action = answer.at(0).toString();
    const int index = answer.at(1).toInt();
    if (action == u"add"_s) {
        co_await add(home, role);
        co_return;
    }
    // With three logins, 0 to 2 pass. The check has to come before the at() calls below, which
    // require a valid index.
    if (index < 0 || index >= logins.size())
        co_return;
    if (action == u"switch"_s)
        co_await switchTo(home, logins.at(index));
    else if (action == u"remove"_s)
        co_await forget(home, logins.at(index), role);
}

QCoro::Task<> TransportSavedLogins::switchTo(QWidget *home, Login login)
{
    if (login.current)
        co_return;
    QPointer<QWidget> shown(home);
    // Null means success. The test below is isNull, so an error text that is empty but not null
    // still counts as a failure.
    QString failure;
    try {
        co_await AuthService::switchToSavedAccount(login.username, login.password);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!shown)
        co_return;
    if (!failure.isNull()) {
        NorvoSnackBar::show(home, u"تعذر تبديل الحساب: "_s + failure);
        co_return;
    }
    savedLoginsPopToFirst(home);
}

// The removal is awaited before any sign-out, so the session ends only after the login is gone
// from the device.
QCoro::Task<> TransportSavedLogins::forget(QWidget *home, Login login, Role role)
{
    QPointer<QWidget> shown(home);
    QString failure;
    try {
        co_await role.remove(login.username);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!shown)
        co_return;
    if (!failure.isNull()) {
        // Nothing was removed: the signed-in account stays signed in.
        NorvoSnackBar::showError(home, u"تعذر إزالة الحساب من هذا الجهاز: "_s + failure);
        co_return;
    }
    // Forgetting another account's login leaves the session alone, so the home stays on screen and
    // just shows a message.
    if (!login.current) {
        NorvoSnackBar::show(home, u"تمت إزالة الحساب من هذا الجهاز فقط"_s);
        co_return;
    }
    co_await AuthService::signOut();
    if (!shown)
        co_return;
    savedLoginsPopToFirst(home);
}

// The order is ask, verify, compare the role, switch, save. Everything up to the role check leaves
// the current session in place, so a wrong password or role costs the user nothing.
QCoro::Task<> TransportSavedLogins::add(QWidget *home, Role role)
{
    QPointer<QWidget> shown(home);
    const std::optional<std::pair<QString, QString>> typed =
        co_await TransportAccountKit::askCredentials(home, role.addDialogTitle, role.role);
    // A dialog closed without credentials gives no value and ends the flow silently.
    if (!shown || !typed)
        co_return;
    const QString username = typed->first;
    const QString password = typed->second;

    QString failure;
    try {
        // Only an account of the role: its role is known once its password has proved it, in an
        // auth client of its own, before the session moves to it.
        const QVariantMap verified = co_await AuthService::verifyAccountWithoutSwitch(username, password);
        // The throw is caught by the outer handler of this same method, so a wrong role is
        // reported in the same way as a failed sign-in.
        if (RecordText::of(verified, u"role"_s) != role.role)
            throw NorvoError(role.wrongRoleMessage);
        // The login is kept only once its password has signed in, so a mistyped password never
        // lands on the device's list.
        co_await AuthService::switchToSavedAccount(username, password);
        // By now the session has moved to the new account. Without this inner try a failed save
        // would reach the outer handler, which would report the whole addition as failed and skip
        // the return to the first screen.
        try {
            const std::optional<QVariantMap> own = co_await AuthService::ownRecord();
            // The record read as the signed-in user is preferred; the one from the verification
            // stands in when there is none.
            const QVariantMap record = own.value_or(verified);
            co_await role.save(password, record, username);
        } catch (const std::exception &e) {
            qDebug().noquote() << "TransportSavedLogins: added login not kept:" << NorvoWidgetKit::errorText(e);
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!shown)
        co_return;
    if (!failure.isNull()) {
        NorvoSnackBar::show(home, u"تعذر إضافة الحساب: "_s + failure);
        co_return;
    }
    savedLoginsPopToFirst(home);
}
