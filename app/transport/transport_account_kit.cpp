/*
 * Draws the small line icons and widgets shared by the transport homes and runs two dialog flows
 * as coroutines, one asking for a login and one signing out. The icons share one canvas: lineIcon
 * prepares the pixmap, scale and pen, and icon draws the chosen glyph on it. Sign-out opens its
 * dialog, restyles it while it waits for an answer, and after a yes removes the account, ends the
 * session and drops the saved login under a time limit. The class keeps no state, so whatever must
 * survive a suspension lives in the coroutines' own parameters and locals.
 */
#include "transport/transport_account_kit.h"

#include "services/account_manager.h"
#include "services/auth_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "dovrane_theme.h"
#include "widgets/dovrane_watermark.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb transportAccountRed = 0xFFC62828;

// The removal of the saved login; its failure is only logged.
QCoro::Task<> transportAccountForget(TransportAccountKit::LoginRemoval removeLogin, QString username)
{
    // The exception is caught here because the waiting side may already have given up at its
    // limit, and then nobody would be left to receive it.
    try {
        co_await removeLogin(std::move(username));
    } catch (const std::exception &e) {
        qDebug().noquote() << "TransportAccountKit: saved login not removed:" << NorvoWidgetKit::errorText(e);
    }
}

// Waits on a timer instead of on the removal itself. The timer fires at the limit, or earlier when
// the finished removal restarts it with 0 ms. With a limit of 2000 ms, a removal that takes 300 ms
// ends the wait after about 300 ms, and one that takes 5 seconds ends it after 2000 ms.
QCoro::Task<> transportAccountForgetWithin(TransportAccountKit::LoginRemoval removeLogin, QString username,
                                           std::chrono::milliseconds limit)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    // The timer lives in this coroutine's frame and is destroyed when the wait ends, so a removal
    // that finishes later must not reach it through a plain pointer.
    QPointer<QTimer> watch(&deadline);
    // The removal goes on by itself when the limit is reached first.
    QCoro::connect(transportAccountForget(removeLogin, std::move(username)), &deadline, [watch] {
        // Restarted rather than stopped: a stopped timer never emits its timeout, and the co_await
        // below would not resume.
        if (watch)
            watch->start(0);
    });
    co_await deadline;
}

// A fixed-size widget that paints a translucent white box with a thin border and the brand emblem
// over it. It has no background of its own, so the card behind shows through.
class TransportBrandCap : public QWidget
{
public:
    static constexpr int side = 62;

    explicit TransportBrandCap(const QString &objectName)
    {
        setObjectName(objectName);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath box;
        // The half-pixel inset puts the 1-pixel border on whole pixels: the path runs from 0.5 to
        // 61.5, so the stroke covers 0 to 62 and is not cut off at the widget's edge.
        box.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 20, 20);
        painter.fillPath(box, QColor(255, 255, 255, qRound(255 * 0.12)));
        painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.20)), 1));
        painter.drawPath(box);
        DovraneWatermark::paintEmblem(painter, QRectF(8, 8, side - 16, side - 16), 1.0);
    }
};

} // namespace

QIcon TransportAccountKit::lineIcon(QColor colour, qreal penWidth, const std::function<void(QPainter &)> &draw)
{
    constexpr int side = 96;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before draw runs, so callers think in 48 units: the point (24, 24) lands on pixel (48,
    // 48), and a pen of 3.6 becomes 7.2 pixels wide.
    p.scale(side / 48.0, side / 48.0);
    p.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pixmap);
}

void TransportAccountKit::drawPerson(QPainter &p, QPointF head, qreal radius, QRectF body)
{
    p.drawEllipse(head, radius, radius);
    QPainterPath shoulders;
    shoulders.moveTo(body.bottomLeft());
    // Doubling the height puts the ellipse's centre line on the body's bottom edge, so its upper
    // half fills the body. For QRectF(8, 29, 24, 12) the arc starts at (8, 41), passes (20, 29)
    // and ends at (32, 41). It starts exactly where moveTo left off, so no joining line appears,
    // and the bottom stays open.
    shoulders.arcTo(body.adjusted(0, 0, 0, body.height()), 180, -180);
    p.drawPath(shoulders);
}

QIcon TransportAccountKit::icon(Glyph glyph, QColor colour)
{
    return lineIcon(colour, 3.6, [glyph](QPainter &p) {
        switch (glyph) {
        case Glyph::Logout:
            p.drawPolyline(QPolygonF({QPointF(22, 8), QPointF(9, 8), QPointF(9, 40), QPointF(22, 40)}));
            p.drawLine(QPointF(18, 24), QPointF(40, 24));
            p.drawPolyline(QPolygonF({QPointF(33, 16), QPointF(41, 24), QPointF(33, 32)}));
            break;
        case Glyph::PersonAdd:
            drawPerson(p, QPointF(20, 15), 6, QRectF(8, 29, 24, 12));
            p.drawLine(QPointF(37, 16), QPointF(37, 28));
            p.drawLine(QPointF(31, 22), QPointF(43, 22));
            break;
        case Glyph::SwitchAccount:
            drawPerson(p, QPointF(20, 15), 6, QRectF(8, 29, 24, 12));
            // Qt counts these angles in sixteenths of a degree, counterclockwise from three
            // o'clock. The arc runs from 30 to 310 degrees and leaves an 80-degree gap on the
            // right; its start, near (42, 17.5), meets the corner of the arrowhead drawn next.
            p.drawArc(QRectF(29, 14, 14, 14), 30 * 16, 280 * 16);
            p.drawPolyline(QPolygonF({QPointF(42, 11), QPointF(42, 17), QPointF(36, 17)}));
            break;
        }
    });
}

QWidget *TransportAccountKit::brandCap(QString objectName)
{
    // Returned without a parent, so it belongs to the caller until a layout or a parent widget
    // takes it over.
    return new TransportBrandCap(objectName);
}

QWidget *TransportAccountKit::sheetHandle(QWidget *sheet)
{
    // The sheet owns the handle as its parent, but the handle is not put into a layout here; that
    // is left to the caller.
    auto *handle = new QWidget(sheet);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #CBD5E1; border-radius: 2px;"_s);
    return handle;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> TransportAccountKit::askCredentials(QWidget *context,
                                                                                            QString title,
                                                                                            QString namePrefix)
{
    QDialog *dialog = NorvoDialogs::create(context, title, namePrefix + u"AddAccountDialog"_s);
    dialog->setMinimumWidth(400);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const auto field = [dialog, layout](const QString &label, const QString &objectName) {
        auto *box = new QLineEdit(dialog);
        box->setObjectName(objectName);
        NorvoWidgetKit::setUpTextBox(box);
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
        return box;
    };
    QLineEdit *usernameBox = field(u"اسم المستخدم"_s, namePrefix + u"AddAccountUsername"_s);
    QLineEdit *passwordBox = field(u"كلمة المرور"_s, namePrefix + u"AddAccountPassword"_s);
    passwordBox->setEchoMode(QLineEdit::Password);
    passwordBox->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(namePrefix + u"AddAccountCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *submit = new QPushButton(u"إضافة وتبديل"_s, dialog);
    submit->setObjectName(namePrefix + u"AddAccountSubmit"_s);
    DovraneTheme::setVariant(submit, u"filled"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text box
    // could click one of them. With that off, Enter in the password box submits through
    // returnPressed alone, and Enter in the user name box does not press cancel.
    cancel->setAutoDefault(false);
    submit->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    layout->addLayout(buttons);

    // Shared between this coroutine and the accept lambda, which fills it before closing the
    // dialog. The result can then be read after the dialog has ended without going back to its
    // text boxes.
    auto typed = std::make_shared<std::optional<std::pair<QString, QString>>>();
    const auto accept = [dialog, usernameBox, passwordBox, typed] {
        // Trimming comes before the empty test, so a name made of spaces counts as missing.
        const QString u = usernameBox->text().trimmed();
        const QString p = passwordBox->text().trimmed();
        if (u.isEmpty() || p.isEmpty())
            return; // both are needed; the dialog stays open
        *typed = std::make_pair(u, p);
        dialog->accept();
    };
    QObject::connect(submit, &QPushButton::clicked, dialog, accept);
    QObject::connect(passwordBox, &QLineEdit::returnPressed, dialog, accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    // Cancelling ends the dialog with Rejected and so gives nullopt. The pair is stored before
    // accept() is called, so it is complete by the time the code resumes here.
    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<> TransportAccountKit::confirmSignOut(QWidget *context, QVariantMap profile, QString namePrefix,
                                                  LoginRemoval removeLogin)
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, namePrefix + u"SignOutCancel"_s});
    buttons.append(NorvoDialogs::Button{u"تسجيل الخروج"_s, true, icon(Glyph::Logout, Qt::white), true, true,
                                        namePrefix + u"SignOutConfirm"_s});
    const QString dialogName = namePrefix + u"SignOutDialog"_s;
    // A QCoro task starts running as soon as it is called, so the dialog can already be found by
    // name while the answer is pending. The restyling has to happen before the co_await below,
    // which resumes after the user has answered. If no open dialog is found, the question is still
    // asked, just without the extra styling.
    auto asked = NorvoDialogs::ask(context, u"تسجيل الخروج"_s, u"هل أنت متأكد من تسجيل الخروج من الحساب؟"_s,
                                   std::move(buttons), dialogName);
    // The title carries the red logout icon at its start; the question is set in 16 points.
    if (QDialog *dialog = NorvoDialogs::findOpen(dialogName)) {
        if (auto *text = dialog->findChild<QLabel *>(u"dialogText"_s))
            text->setFont(NorvoWidgetKit::sized(text->font(), 16, QFont::Normal));
        auto *title = dialog->findChild<QLabel *>(u"dialogTitle"_s);
        auto *column = qobject_cast<QVBoxLayout *>(dialog->layout());
        if (title && column) {
            // The position is read before the title is taken out, so the new row lands in the same
            // place. removeWidget does not delete the title; it remains a child of the dialog and
            // moves into the row.
            const int at = column->indexOf(title);
            column->removeWidget(title);
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *mark = new QLabel(dialog);
            mark->setObjectName(namePrefix + u"SignOutIcon"_s);
            mark->setPixmap(icon(Glyph::Logout, QColor::fromRgb(transportAccountRed)).pixmap(26, 26));
            mark->setFixedSize(26, 26);
            row->addWidget(mark);
            row->addWidget(title, 1);
            column->insertLayout(at, row);
        }
    }
    const QVariant answer = co_await std::move(asked);
    // Nothing but a real bool true signs out. An invalid variant, or another type that toBool()
    // would convert to true, such as the number 1, counts as no.
    if (!(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return;

    // The profile was passed by value, so the name can be read whatever has become of the asking
    // screen. An empty name skips the saved-login removal at the end.
    const QString username = RecordText::of(profile, u"username"_s).trimmed();
    try {
        // The current account is removed before the session is signed out. Each of the two steps
        // has its own try block, so a std::exception from one does not keep the following ones
        // from running.
        co_await AccountManager::removeCurrentAccount();
    } catch (const std::exception &e) {
        qDebug().noquote() << "TransportAccountKit: saved account not removed:" << NorvoWidgetKit::errorText(e);
    }
    try {
        co_await AuthService::signOut();
    } catch (const std::exception &e) {
        qDebug().noquote() << "TransportAccountKit: sign-out failed:" << NorvoWidgetKit::errorText(e);
    }
    // The screen that asked is gone by now; the role's login leaves the device all the same.
    if (!username.isEmpty())
        co_await transportAccountForgetWithin(removeLogin, username, loginRemovalLimit);
}
