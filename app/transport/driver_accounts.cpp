#include "transport/driver_accounts.h"

#include "school/dovrane_structure_icons.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_local_photo_avatar.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb driverAccountsBlue = 0xFF155FA0;
constexpr QRgb driverAccountsGreen = 0xFF16A34A;

const QString kDriverAccountsSchool = u"المدرسة"_s;

QLabel *driverAccountsPicture(const QIcon &icon, int size, QWidget *parent, const QString &objectName = {})
{
    auto *label = new QLabel(parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The bus in a softly tinted circle, at the start of every login's card.
QLabel *driverAccountsBusCircle(QWidget *parent)
{
    constexpr int side = 40;
    auto *label = new QLabel(parent);
    label->setObjectName(u"driverAccountBus"_s);
    label->setFixedSize(side, side);
    const qreal ratio = label->devicePixelRatioF();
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
    painter.drawPixmap(QRectF((side - glyph) / 2, (side - glyph) / 2, glyph, glyph), bus, QRectF(bus.rect()));
    painter.end();
    label->setPixmap(pixmap);
    return label;
}

void driverAccountsClose(QWidget *sheet, const QVariant &value)
{
    if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
        bottom->close(value);
}

void driverAccountsPopToFirst(QWidget *home)
{
    // The sign-in gate shows the home of whoever is signed in now.
    if (NorvoNavigator *navigator = NorvoNavigator::of(home))
        navigator->popToFirst();
}

} // namespace

bool DriverAccounts::isCurrentLogin(const DriverSavedAccount &login, const QVariantMap &profile)
{
    return login.schoolId == RecordText::of(profile, u"schoolId"_s)
           && login.driverId == RecordText::of(profile, u"driverId"_s);
}

QCoro::Task<> DriverAccounts::_ensureCurrentAccountSaved(QVariantMap profile)
{
    try {
        const QString username = RecordText::of(profile, u"username"_s).trimmed();
        if (username.isEmpty() || !AuthService::auth().currentUser())
            co_return;
        const QString key = username.toLower();
        for (const DriverSavedAccount &login : co_await DriverSavedAccountsService::load()) {
            if (login.username.trimmed().toLower() == key)
                co_return;
        }
        // The password typed at sign-in is not known here: the one stored with the account's record
        // is taken, and without one nothing is saved.
        const std::optional<QVariantMap> record = co_await AuthService::ownRecord();
        if (!record || RecordText::of(*record, u"role"_s) != u"driver"_s)
            co_return;
        const QString password = RecordText::of(*record, u"password"_s);
        if (password.trimmed().isEmpty())
            co_return;
        co_await DriverSavedAccountsService::saveDriverLogin(password, *record, username);
    } catch (const std::exception &e) {
        qDebug().noquote() << "DriverAccounts: current login not saved:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> DriverAccounts::_showSavedAccountsDialog(QWidget *home, QVariantMap profile)
{
    QPointer<QWidget> shown(home);
    co_await _ensureCurrentAccountSaved(profile);
    if (!shown)
        co_return;
    QList<DriverSavedAccount> logins;
    try {
        logins = co_await DriverSavedAccountsService::load();
    } catch (const std::exception &e) {
        // An unreadable store lists nothing; adding a login stays possible.
        qDebug().noquote() << "DriverAccounts: saved logins not read:" << NorvoWidgetKit::errorText(e);
    }
    if (!shown)
        co_return;

    auto *sheet = new QWidget;
    sheet->setObjectName(u"driverAccountsSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(18, 10, 18, 18);
    outer->setSpacing(12);
    outer->addWidget(TransportAccountKit::sheetHandle(sheet), 0, Qt::AlignHCenter);
    QLabel *heading = NorvoWidgetKit::label(u"اختر المدرسة / الحساب"_s, u"driverAccountsTitle"_s, sheet, Qt::AlignCenter);
    heading->setFont(NorvoWidgetKit::sized(heading->font(), 19, QFont::ExtraBold));
    heading->setAlignment(Qt::AlignCenter);
    outer->addWidget(heading);

    // The logins scroll when they are more than the sheet's height holds.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    const QIcon check = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check, QColor::fromRgb(driverAccountsGreen));
    const QIcon chevron = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x94, 0xA3, 0xB8));
    const QIcon logout = TransportAccountKit::icon(TransportAccountKit::Glyph::Logout, QColor(0x5B, 0x6B, 0x7B));
    for (qsizetype i = 0; i < logins.size(); ++i) {
        const DriverSavedAccount &login = logins.at(i);
        const bool current = isCurrentLogin(login, profile);
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(driverAccountsBusCircle(content));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::label(login.schoolName.trimmed().isEmpty() ? kDriverAccountsSchool : login.schoolName,
                                              u"driverAccountTitle"_s, content);
        title->setFont(NorvoWidgetKit::bold(title->font()));
        // The user name only: the password never leaves the store but for the switch.
        QLabel *subtitle = NorvoWidgetKit::label(login.driverName + u" • "_s + login.username,
                                                 u"driverAccountSubtitle"_s, content);
        subtitle->setStyleSheet(u"color: #5B6B7B;"_s);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(current ? driverAccountsPicture(check, 24, content, u"driverAccountCurrent"_s)
                               : driverAccountsPicture(chevron, 18, content, u"driverAccountChevron"_s));
        auto *remove = new QToolButton(content);
        remove->setObjectName(u"driverAccountRemove"_s);
        remove->setIcon(logout);
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(u"إزالة من هذا الجهاز"_s);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        QObject::connect(remove, &QToolButton::clicked, sheet,
                         [sheet, i] { driverAccountsClose(sheet, QVariantList{u"remove"_s, int(i)}); });
        row->addWidget(remove);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 10, 12), Qt::white, std::nullopt, 16,
                                              [sheet, i] { driverAccountsClose(sheet, QVariantList{u"switch"_s, int(i)}); });
        card->setObjectName(u"driverAccount_"_s + QString::number(i));
        card->setProperty("username", login.username);
        card->setProperty("current", current);
        rows->addWidget(card);
    }
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(u"driverAccountsList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // The sheet's own white shows through around the cards.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // As tall as the logins, so that the sheet grows with them up to its limit.
    scroll->setMinimumHeight(qMin(list->sizeHint().height(), 420));
    scroll->setVisible(!logins.isEmpty());
    outer->addWidget(scroll, 1);

    auto *add = new QPushButton(TransportAccountKit::icon(TransportAccountKit::Glyph::PersonAdd, QColor(DovraneTheme::navy)),
                                u"إضافة حساب سائق آخر"_s, sheet);
    add->setObjectName(u"driverAddAccount"_s);
    add->setIconSize(QSize(22, 22));
    DovraneTheme::setVariant(add, u"outlined"_s);
    QObject::connect(add, &QPushButton::clicked, sheet, [sheet] { driverAccountsClose(sheet, QVariantList{u"add"_s, -1}); });
    outer->addWidget(add);

    const QVariant picked = co_await NorvoBottomSheet::show(home, sheet);
    if (!shown)
        co_return;
    const QVariantList answer = picked.toList();
    if (answer.size() != 2)
        co_return;
    const QString action = answer.at(0).toString();
    const int index = answer.at(1).toInt();
    if (action == u"add"_s) {
        co_await _addDriverAccount(home);
        co_return;
    }
    if (index < 0 || index >= logins.size())
        co_return;
    if (action == u"switch"_s)
        co_await _switchSavedAccount(home, profile, logins.at(index));
    else if (action == u"remove"_s)
        co_await _removeSavedAccount(home, profile, logins.at(index));
}

QCoro::Task<> DriverAccounts::_switchSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login)
{
    if (isCurrentLogin(login, profile))
        co_return;
    QPointer<QWidget> shown(home);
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
    driverAccountsPopToFirst(home);
}

QCoro::Task<> DriverAccounts::_removeSavedAccount(QWidget *home, QVariantMap profile, DriverSavedAccount login)
{
    const bool current = isCurrentLogin(login, profile);
    QPointer<QWidget> shown(home);
    QString failure;
    try {
        co_await DriverSavedAccountsService::remove(login.username);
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
    if (!current) {
        NorvoSnackBar::show(home, u"تمت إزالة الحساب من هذا الجهاز فقط"_s);
        co_return;
    }
    co_await AuthService::signOut();
    if (!shown)
        co_return;
    driverAccountsPopToFirst(home);
}

QCoro::Task<> DriverAccounts::_addDriverAccount(QWidget *home)
{
    QPointer<QWidget> shown(home);
    const std::optional<std::pair<QString, QString>> typed =
        co_await TransportAccountKit::askCredentials(home, u"إضافة حساب سائق"_s, u"driver"_s);
    if (!shown || !typed)
        co_return;
    const QString username = typed->first;
    const QString password = typed->second;

    QString failure;
    try {
        // Only a driver's account: its role is known once its password has proved it, in an auth
        // client of its own, before the session moves to it.
        const QVariantMap verified = co_await AuthService::verifyAccountWithoutSwitch(username, password);
        if (RecordText::of(verified, u"role"_s) != u"driver"_s)
            throw NorvoError(u"هذا الحساب ليس حساب سائق"_s);
        // The login is kept only once its password has signed in, so a mistyped password never
        // lands on the device's list.
        co_await AuthService::switchToSavedAccount(username, password);
        try {
            const std::optional<QVariantMap> own = co_await AuthService::ownRecord();
            const QVariantMap record = own.value_or(verified);
            co_await DriverSavedAccountsService::saveDriverLogin(password, record, username);
        } catch (const std::exception &e) {
            qDebug().noquote() << "DriverAccounts: added login not kept:" << NorvoWidgetKit::errorText(e);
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
    driverAccountsPopToFirst(home);
}

QCoro::Task<> DriverAccounts::_confirmSignOut(QWidget *context, QVariantMap profile)
{
    co_await TransportAccountKit::confirmSignOut(context, std::move(profile), u"driver"_s,
                                                 &DriverSavedAccountsService::remove);
}
