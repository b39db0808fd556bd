#pragma once

#include <QCoroTask>
#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QWidget;

// What the contractor's and the driver's homes share about the transport logins kept on this
// device: the account glyphs, the greeting card's brand cap, the sheet's drag handle, the dialog that asks for another login's
// user name and password, and the confirmed sign-out.
//
// Object names of the dialogs start with the caller's prefix ("contractor", "driver"):
// <prefix>AddAccountDialog / Username / Password / Cancel / Submit and
// <prefix>SignOutDialog / Icon / Cancel / Confirm.
class TransportAccountKit
{
public:
    enum class Glyph { Logout, PersonAdd, SwitchAccount };

    // How long sign-out waits for the role's saved login to leave the device.
    static constexpr std::chrono::milliseconds loginRemovalLimit{2000};

    // The removal of a role's saved logins of one user name (the saved-login services' remove).
    using LoginRemoval = QCoro::Task<> (*)(QString username);

    // A line glyph in one colour on a transparent square.
    static QIcon icon(Glyph glyph, QColor colour);
    // The transport screens' line icons: `draw` paints on a 48 by 48 square with a round pen of
    // that width and colour and no brush; the icon is drawn at twice the size for sharp scaling.
    static QIcon lineIcon(QColor colour, qreal penWidth, const std::function<void(QPainter &)> &draw);
    // A person's head and shoulders as those icons draw one.
    static void drawPerson(QPainter &p, QPointF head, qreal radius, QRectF body);
    // The grey drag handle at the top of a bottom sheet.
    static QWidget *sheetHandle(QWidget *sheet);
    // The brand cap in its translucent rounded 62 by 62 box: the leading picture of a transport
    // home's greeting card. It takes no taps.
    static QWidget *brandCap(QString objectName);

    // A dialog titled `title` with "اسم المستخدم" and "كلمة المرور" (shown as "•"): "إضافة وتبديل"
    // closes it with both values trimmed, only when neither is empty; "إلغاء" gives nothing.
    static QCoro::Task<std::optional<std::pair<QString, QString>>> askCredentials(QWidget *context, QString title,
                                                                                  QString namePrefix);

    // Asks whether to sign out; on the red button forgets the signed-in account in the device's
    // general list, signs out and then removes the role's saved logins of the profile's user name,
    // waited for at most loginRemovalLimit. Failures of the removals are only logged. It goes on
    // after the sign-out although the screen that asked is gone by then.
    static QCoro::Task<> confirmSignOut(QWidget *context, QVariantMap profile, QString namePrefix,
                                        LoginRemoval removeLogin);

private:
    TransportAccountKit() = delete;
};
