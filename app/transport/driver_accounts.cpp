/*
 * Supplies the driver's part of the saved-login and sign-out flows, which themselves run in
 * TransportSavedLogins and TransportAccountKit. A role record built here hands them the texts, the
 * bus badge and the load, save and remove functions, and each stored DriverSavedAccount is turned
 * into the Login they work with. Before the sheet opens, the signed-in login is added to the list
 * if it is not there yet. No state is held between calls: profiles and logins come in by value, so
 * each coroutine owns its copy across its waits.
 */
#include "transport/driver_accounts.h"

#include "services/auth_service.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_saved_logins.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb driverAccountsBlue = 0xFF155FA0;

// The bus in a softly tinted circle, at the start of every login's card.
QWidget *driverAccountsBusCircle(QWidget *parent)
{
    constexpr int side = 40;
    auto *label = new QLabel(parent);
    label->setObjectName(u"driverAccountBus"_s);
    label->setFixedSize(side, side);
    const qreal ratio = label->devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it is 80
    // by 80 pixels, and the painter below still works on 40 by 40.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ground = QColor::fromRgb(driverAccountsBlue);
    ground.setAlphaF(0.12);
    painter.setBrush(ground);
    painter.drawEllipse(QRectF(0, 0, side, side));
    constexpr qreal glyph = 22;
    const QPixmap bus = DovraneIconBadge::tintedPixmap(TransportLocalPhotoAvatar::busIcon(), QSizeF(glyph, glyph),
                                                       QColor::fromRgb(driverAccountsBlue), ratio);
    // The target is in logical units and the source in the bus pixmap's own pixels. The glyph sits
    // (40 - 22) / 2 = 9 units in from each side.
    painter.drawPixmap(QRectF((side - glyph) / 2, (side - glyph) / 2, glyph, glyph), bus, QRectF(bus.rect()));
    // Painting has to end before the label takes the pixmap, since a pixmap still being painted on
    // should not be copied.
    painter.end();
    label->setPixmap(pixmap);
    return label;
}

TransportSavedLogins::Login driverAccountsLogin(const DriverSavedAccount &login, const QVariantMap &profile)
{
    // The values are matched to Login's fields by position, so their order has to follow that
    // struct. The last one marks the signed-in login.
    return {login.username, login.password, login.driverName, login.schoolName, DriverAccounts::isCurrentLogin(login, profile)};
}

QCoro::Task<QList<TransportSavedLogins::Login>> driverAccountsLogins(QVariantMap profile)
{
    QList<TransportSavedLogins::Login> logins;
    // The list is awaited once, before the first pass, and then kept for the whole loop.
    for (const DriverSavedAccount &login : co_await DriverSavedAccountsService::load())
        logins.append(driverAccountsLogin(login, profile));
    co_return logins;
}

TransportSavedLogins::Role driverAccountsRole()
{
    // Filled by position as well. The functions are passed as pointers for the shared flows to
    // call later; nothing runs here.
    return {u"driver"_s,
            u"driver"_s,
            u"إضافة حساب سائق آخر"_s,
            u"إضافة حساب سائق"_s,
            u"هذا الحساب ليس حساب سائق"_s,
            &driverAccountsLogins,
            &DriverSavedAccountsService::saveDriverLogin,
            &DriverSavedAccountsService::remove,
            &driverAccountsBusCircle};
}

} // namespace

bool DriverAccounts::isCurrentLogin(const DriverSavedAccount &login, const QVariantMap &profile)
{
    // Both ids have to match, so the same driver id at another school counts as another login.
    return login.schoolId == RecordText::of(profile, u"schoolId"_s)
           && login.driverId == RecordText::of(profile, u"driverId"_s);
}

QCoro::Task<> DriverAccounts::_ensureCurrentAccountSaved(QVariantMap profile)
{
    try {
        const QString username = RecordText::of(profile, u"username"_s).trimmed();
        if (username.isEmpty() || !AuthService::auth().currentUser())
            co_return;
        // Names are compared trimmed and in lower case, so a stored " Ali " and a signed-in "ali"
        // are one login and no second entry is made.
        const QString key = username.toLower();
        for (const DriverSavedAccount &login : co_await DriverSavedAccountsService::load()) {
            if (login.username.trimmed().toLower() == key)
                co_return;
        }
        // The password typed at sign-in is not known here: the one stored with the account's record
        // is taken, and without one nothing is saved.
        const std::optional<QVariantMap> record = co_await AuthService::ownRecord();
        // A record with another role ends the attempt here, so it does not get into the driver
        // list.
        if (!record || RecordText::of(*record, u"role"_s) != u"driver"_s)
            co_return;
        const QString password = RecordText::of(*record, u"password"_s);
        // Trimming serves only this test; the password is passed on exactly as stored, spaces
        // included.
        if (password.trimmed().isEmpty())
            co_return;
        co_await DriverSavedAccountsService::saveDriverLogin(password, *record, username);
    } catch (const std::exception &e) {
        // The error stops here, so _showSavedAccountsDialog still opens its sheet when the login
        // could not be saved.
        qDebug().noquote() << "DriverAccounts: current login not saved:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> DriverAccounts::_showSavedAccountsDialog(QWidget *home, QVariantMap profile)
{
    // The home can be destroyed while the login is being saved, so it is watched and checked
    // before the sheet is laid over it.
    QPointer<QWidget> shown(home);
    co_await _ensureCurrentAccountSaved(profile);
    if (!shown)
        co_return;
    const TransportSavedLogins::Role role = driverAccountsRole();
    co_await TransportSavedLogins::showSheet(home, profile, role);
}

QCoro::Task<> DriverAccounts::_switchSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login)
{
    const TransportSavedLogins::Login shown = driverAccountsLogin(login, profile);
    co_await TransportSavedLogins::switchTo(home, shown);
}

QCoro::Task<> DriverAccounts::_removeSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login)
{
    const TransportSavedLogins::Login shown = driverAccountsLogin(login, profile);
    const TransportSavedLogins::Role role = driverAccountsRole();
    co_await TransportSavedLogins::forget(home, shown, role);
}

QCoro::Task<> DriverAccounts::_addDriverAccount(QWidget *home)
{
    const TransportSavedLogins::Role role = driverAccountsRole();
    co_await TransportSavedLogins::add(home, role);
}

QCoro::Task<> DriverAccounts::_confirmSignOut(QWidget *context, QVariantMap profile)
{
    // The remove function goes along as a callback, and the profile is moved because this is its
    // last use here.
    co_await TransportAccountKit::confirmSignOut(context, std::move(profile), u"driver"_s,
                                                 &DriverSavedAccountsService::remove);
}
