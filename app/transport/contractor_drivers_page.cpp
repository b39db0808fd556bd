/*
 * Lists a contractor's drivers at one school as cards, and runs the dialogs that add, show, call
 * and delete them. _reload numbers a load, and load fills m_drivers and draws either the cards or
 * a notice. A card's menu comes from one table, and its choices go through runMenuChoice to
 * coroutines that ask by dialog, send one service request through driversFailureOf, reload the
 * list and emit flowFinished. These coroutines can outlive the page, so the page's methods check a
 * QPointer to it after each wait, before they touch a member again.
 */
#include "transport/contractor_drivers_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "transport/transport_driver_management_service.h"
#include "transport/transport_driver_transfer_service.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_local_photo_store.h"
#include "transport/transport_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_notice.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Red marks deletion, blue the transfer of students before a deletion, and green a call that can
// be made. Grey is for the call icon of a driver without a number and for the labels in the
// details dialog.
const QColor kDriversRed(0xC6, 0x28, 0x28);
const QColor kDriversBlue(0x15, 0x65, 0xC0);
const QColor kDriversGrey(0x71, 0x80, 0x96);
const QColor kDriversGreen(0x2E, 0x7D, 0x32);
// Room below the last card for the floating button.
constexpr int kDriversButtonRoom = 96;

// A new value also needs a case in driversIcon: the switch there has no default, so a glyph
// without a case would come out as an empty transparent icon.
enum class DriversGlyph { Phone, Swap, Badge, Car, Ticket, Account, Info, Warning, Delete };

// The screen's small line icons, drawn in one colour on a transparent square.
QIcon driversIcon(DriversGlyph glyph, const QColor &colour)
{
    // All shapes use the coordinates of this 48 by 48 square. The callers show the icon at about
    // half that size, such as 22 or 26, so a pen 4 wide ends up as a line of about 2.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case DriversGlyph::Phone: {
        // A handset: two ear pieces joined by a curved grip.
        QPainterPath handset;
        handset.moveTo(12, 8);
        handset.lineTo(19, 8);
        handset.lineTo(21, 17);
        handset.lineTo(16, 21);
        handset.cubicTo(19, 28, 22, 31, 27, 33);
        handset.lineTo(31, 28);
        handset.lineTo(40, 30);
        handset.lineTo(40, 37);
        handset.cubicTo(40, 40, 37, 41, 34, 40);
        handset.cubicTo(21, 37, 11, 27, 8, 14);
        handset.cubicTo(7, 11, 9, 8, 12, 8);
        // The handset is a filled shape, so the pen goes off; with it on, the outline would grow
        // by half the pen's width on each side.
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawPath(handset);
        break;
    }
    case DriversGlyph::Swap:
        p.drawLine(QPointF(8, 16), QPointF(38, 16));
        p.drawPolyline(QPolygonF({QPointF(31, 9), QPointF(38, 16), QPointF(31, 23)}));
        p.drawLine(QPointF(40, 32), QPointF(10, 32));
        p.drawPolyline(QPolygonF({QPointF(17, 25), QPointF(10, 32), QPointF(17, 39)}));
        break;
    case DriversGlyph::Badge:
        p.drawRoundedRect(QRectF(6, 12, 36, 28), 4, 4);
        p.drawRect(QRectF(20, 6, 8, 8));
        p.drawEllipse(QPointF(17, 25), 4, 4);
        p.drawLine(QPointF(11, 34), QPointF(23, 34));
        p.drawLine(QPointF(28, 23), QPointF(37, 23));
        p.drawLine(QPointF(28, 30), QPointF(37, 30));
        break;
    case DriversGlyph::Car:
        p.drawPolyline(QPolygonF({QPointF(6, 30), QPointF(6, 24), QPointF(12, 14), QPointF(36, 14), QPointF(42, 24),
                                  QPointF(42, 30), QPointF(6, 30)}));
        p.drawLine(QPointF(6, 24), QPointF(42, 24));
        p.setBrush(colour);
        p.drawEllipse(QPointF(14, 33), 4, 4);
        p.drawEllipse(QPointF(34, 33), 4, 4);
        break;
    case DriversGlyph::Ticket: {
        QPainterPath ticket;
        ticket.moveTo(6, 12);
        ticket.lineTo(42, 12);
        ticket.lineTo(42, 20);
        // The arc starts at 90 degrees, the point (42, 20) where the edge stopped, and turns
        // counter-clockwise through (38, 24) to (42, 28). That cuts a notch of radius 4 into the
        // right side instead of adding a bump.
        ticket.arcTo(QRectF(38, 20, 8, 8), 90, 180);
        ticket.lineTo(42, 36);
        ticket.lineTo(6, 36);
        ticket.lineTo(6, 28);
        // The same notch on the left, walked upwards: from 270 degrees at (6, 28) through (10, 24)
        // to (6, 20), after which closing the path draws the rest of the edge.
        ticket.arcTo(QRectF(2, 20, 8, 8), 270, 180);
        ticket.closeSubpath();
        p.drawPath(ticket);
        p.setPen(QPen(colour, 3, Qt::DotLine));
        p.drawLine(QPointF(24, 15), QPointF(24, 33));
        break;
    }
    case DriversGlyph::Account:
        p.drawEllipse(QPointF(24, 24), 18, 18);
        p.drawEllipse(QPointF(24, 19), 6, 6);
        // QPainter counts arc angles in sixteenths of a degree, hence the factor 16. The arc runs
        // from 20 to 160 degrees, the upper part of the ellipse, and makes the shoulders under the
        // head.
        p.drawArc(QRectF(13, 28, 22, 16), 20 * 16, 140 * 16);
        break;
    case DriversGlyph::Info:
        p.drawEllipse(QPointF(24, 24), 18, 18);
        p.drawLine(QPointF(24, 22), QPointF(24, 34));
        p.setBrush(colour);
        p.drawEllipse(QPointF(24, 15), 1.5, 1.5);
        break;
    case DriversGlyph::Warning:
        p.drawPolygon(QPolygonF({QPointF(24, 6), QPointF(43, 40), QPointF(5, 40)}));
        p.drawLine(QPointF(24, 18), QPointF(24, 29));
        p.setBrush(colour);
        p.drawEllipse(QPointF(24, 35), 1.5, 1.5);
        break;
    case DriversGlyph::Delete:
        p.drawLine(QPointF(8, 12), QPointF(40, 12));
        p.drawLine(QPointF(19, 12), QPointF(19, 7));
        p.drawLine(QPointF(19, 7), QPointF(29, 7));
        p.drawLine(QPointF(29, 7), QPointF(29, 12));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(14, 42), QPointF(34, 42), QPointF(36, 12)}));
        p.drawLine(QPointF(20, 20), QPointF(20, 34));
        p.drawLine(QPointF(28, 20), QPointF(28, 34));
        break;
    }
    // Painting ends before the icon takes the pixmap, so that the pixmap is not copied while a
    // painter is still open on it.
    p.end();
    return QIcon(pixmap);
}

// Menus draw every item in one colour; this one gives an item the colour of its action's
// "itemColour" property.
class DriversMenuStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of its base style, so it gets a fresh instance of the
    // application's style by name. Handing it QApplication::style() itself would let one menu
    // delete the style that the whole application uses.
    explicit DriversMenuStyle(QObject *owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        // QWidget::setStyle does not take ownership, so the style is made a child of its owner,
        // here the menu, and goes away with it.
        setParent(owner);
    }

    // The style option carries an item's text but not its action, so the action is found again by
    // comparing texts. A coloured item therefore needs a text that no other coloured item of the
    // same menu has; with a duplicate, the first action's colour would win.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        const auto *menu = qobject_cast<const QMenu *>(widget);
        if (element == CE_MenuItem && item && menu) {
            for (const QAction *action : menu->actions()) {
                // Separators and plain items have no such property. The conversion then gives an
                // invalid colour, and the item is drawn by the normal path at the end.
                const QColor colour = action->property("itemColour").value<QColor>();
                if (!colour.isValid() || action->text() != item->text)
                    continue;
                // The option is const and belongs to the menu, so the colour goes into a copy that
                // lives for this one draw.
                QStyleOptionMenuItem tinted(*item);
                // The disabled group is left as it is, so a disabled item keeps the palette's own
                // look. Three roles are set because base styles differ in which of them they use
                // for an item's text.
                for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                    tinted.palette.setColor(group, QPalette::Text, colour);
                    tinted.palette.setColor(group, QPalette::ButtonText, colour);
                    tinted.palette.setColor(group, QPalette::WindowText, colour);
                }
                QProxyStyle::drawControl(element, &tinted, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The filled form is for the action that goes ahead and the outlined one for the others. Only the
// filled form has a look of its own for the disabled state.
QString driversButtonStyle(const QColor &colour, bool filled)
{
    if (filled)
        return u"QPushButton { background-color: %1; color: white; border: none; border-radius: 10px;"
               " padding: 10px 22px; font-weight: bold; }"
               "QPushButton:disabled { background-color: #9AA7B4; }"_s.arg(colour.name());
    return u"QPushButton { background-color: transparent; color: %1; border: 1px solid %1; border-radius: 10px;"
           " padding: 10px 22px; }"_s.arg(colour.name());
}

// The icon may be left out, which gives a button with text only. The caller still has to set the
// style sheet, connect the click and place the button in a row.
QPushButton *driversDialogButton(const QString &text, const QString &objectName, QWidget *parent,
                                 const QIcon &icon = {})
{
    auto *button = new QPushButton(icon, text, parent);
    button->setObjectName(objectName);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text field
    // could press one of them, such as the cancel button. With this off, these buttons answer only
    // to a deliberate press.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The row of a dialog's actions, at the end of the line.
QHBoxLayout *driversActionRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The stretch goes in first and takes the spare width, so buttons added later gather at the
    // far end of the line in the order they are added.
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

// A dialog across the window: as wide as the window lets it be, less a margin.
void driversWideDialog(QDialog *dialog)
{
    // The margin is 80 in total and the floor 360: a parent 1000 wide gives 920, while one 400
    // wide gives 360 rather than 320. A dialog without a parent keeps its own width.
    if (const QWidget *window = dialog->parentWidget())
        dialog->setMinimumWidth(std::max(360, window->width() - 80));
}

// The title of a dialog made by NorvoDialogs::create, with an icon before it.
void driversTitleIcon(QDialog *dialog, const QIcon &icon)
{
    // The cast is unchecked, so the dialog must have a QVBoxLayout, as the ones from
    // NorvoDialogs::create are taken to have throughout this code. If no label is named
    // dialogTitle, the dialog stays as it is, without the icon.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *title = dialog->findChild<QLabel *>(u"dialogTitle"_s);
    if (!title)
        return;
    // The title leaves its old place first because a widget can sit in only one layout. It stays a
    // child of the dialog meanwhile, and the new row returns to position 0, above anything added
    // earlier.
    layout->removeWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *iconLabel = new QLabel(dialog);
    iconLabel->setObjectName(u"dialogTitleIcon"_s);
    iconLabel->setPixmap(icon.pixmap(26, 26));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    row->addWidget(title, 1);
    layout->insertLayout(0, row);
}

// The name of a driver row as the lists show it.
QString driversNameOf(const QVariantMap &driver, const QString &fallback)
{
    // The fallback is used only for an empty name. The text is not trimmed here, so a name made of
    // spaces counts as a name.
    const QString name = RecordText::of(driver, u"fullName"_s);
    return name.isEmpty() ? fallback : name;
}

// The name of the chosen driver among the rows, for the messages that follow the choice.
QString driversChosenName(const QString &driverId, const QList<QVariantMap> &rows)
{
    // The first row with the id decides. A row found without a name and an id that is not in the
    // list both give the same general wording, so a message built from the result has no gap in
    // it.
    for (const QVariantMap &row : rows) {
        if (RecordText::of(row, u"driverId"_s) == driverId)
            return driversNameOf(row, u"السائق الجديد"_s);
    }
    return u"السائق الجديد"_s;
}

// Awaits one driver operation (a task made beforehand, as GCC 12 wants it) into result; its
// failure comes back as text, already logged, and empty on success.
template <typename T>
QCoro::Task<QString> driversFailureOf(QCoro::Task<T> task, T &result)
{
    try {
        result = co_await std::move(task);
    } catch (const std::exception &e) {
        const QString failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ContractorDriversPage:" << failure;
        co_return failure;
    }
    co_return QString();
}

// The rows other than the driver of that id, in the list's order.
QList<QVariantMap> driversOtherThan(const QString &driverId, const QList<QVariantMap> &drivers)
{
    QList<QVariantMap> others;
    for (const QVariantMap &row : drivers) {
        if (RecordText::of(row, u"driverId"_s) != driverId)
            others << row;
    }
    return others;
}

// A confirmation with an icon before its title; true for the confirming button.
QCoro::Task<bool> driversConfirm(QWidget *context, QIcon titleIcon, QString title, QString text, QString confirmText,
                                 QIcon confirmIcon, QColor confirmColour)
{
    // The arguments come by value because a coroutine's reference parameters could point to
    // temporaries that are gone once it has been suspended.
    QDialog *dialog = NorvoDialogs::create(context, title, u"contractorDriverConfirmDialog"_s);
    driversTitleIcon(dialog, titleIcon);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *textLabel = NorvoWidgetKit::label(text, u"dialogText"_s, dialog);
    // The text can be selected with the mouse, so names in the warning can be copied.
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(textLabel);
    QHBoxLayout *row = driversActionRow(layout);
    auto *cancel = driversDialogButton(u"إلغاء"_s, u"driverConfirmCancel"_s, dialog);
    cancel->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), false));
    auto *accept = driversDialogButton(confirmText, u"driverConfirmAccept"_s, dialog, confirmIcon);
    accept->setStyleSheet(driversButtonStyle(confirmColour, true));
    row->addWidget(cancel);
    row->addWidget(accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(accept, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    const int answer = co_await NorvoDialogs::run(dialog);
    // Cancelling and every result other than Accepted count as a no, so the operation that follows
    // needs a press of the confirming button.
    co_return answer == QDialog::Accepted;
}

// The list of the other drivers to move the students to: the chosen driver's id, or the empty text
// when the dialog is cancelled.
QCoro::Task<QString> driversChooseTarget(QWidget *context, QString title, QList<QVariantMap> others)
{
    QDialog *dialog = NorvoDialogs::create(context, title, u"contractorDriverTargetDialog"_s);
    driversWideDialog(dialog);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // The choice is held by a shared pointer because the cards' callbacks and this coroutine both
    // use it. It starts empty and stays so unless a card is clicked, which is how cancelling is
    // told apart from choosing.
    auto chosen = std::make_shared<QString>();

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"driverTargetList"_s, QMargins(0, 0, 0, 0), 8, &column, dialog);
    // About 76 for each row, up to 360, after which the list scrolls: two drivers give 160, while
    // five would need 388 and get 360.
    scroll->setMinimumHeight(std::min(360, 76 * int(others.size()) + 8));
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QVariantMap &row = others.at(i);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new DovraneIconBadge(driversIcon(DriversGlyph::Badge, QColor(DovraneTheme::blue)),
                                             QColor(DovraneTheme::blue), 40, content),
                        0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = NorvoWidgetKit::boldLabel(driversNameOf(row, u"سائق"_s), content);
        name->setObjectName(u"driverTargetName"_s);
        texts->addWidget(name);
        QStringList vehicle;
        // Blank parts are left out before joining, so a driver with only one of the two fields
        // gets that text without a stray separator. With neither, the line is hidden and takes no
        // room.
        for (const QString &field : {u"vehicleType"_s, u"vehicleNumber"_s}) {
            const QString value = RecordText::of(row, field);
            if (!value.trimmed().isEmpty())
                vehicle << value;
        }
        auto *subtitle = NorvoWidgetKit::label(vehicle.join(u" • "_s), u"driverTargetSubtitle"_s, content,
                                               Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        subtitle->setVisible(!vehicle.isEmpty());
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        const QString id = RecordText::of(row, u"driverId"_s);
        // A click on the whole card is the choice; there is no separate confirming button. The id
        // is copied into the callback, so it does not depend on the loop's row.
        auto *card = new DovraneWatermarkCard(content, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 16,
                                              [dialog, chosen, id] {
                                                  *chosen = id;
                                                  // The id is stored before the dialog ends, because
                                                  // ending it lets the waiting coroutine go on and
                                                  // read the value.
                                                  dialog->done(QDialog::Accepted);
                                              });
        card->setObjectName(u"driverTarget-%1"_s.arg(i));
        card->setCursor(Qt::PointingHandCursor);
        column->addWidget(card);
    }
    column->addStretch(1);
    layout->addWidget(scroll, 1);

    QHBoxLayout *actions = driversActionRow(layout);
    auto *cancel = driversDialogButton(u"إلغاء"_s, u"driverTargetCancel"_s, dialog);
    cancel->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), false));
    actions->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    co_await NorvoDialogs::run(dialog);
    // The dialog's result code is not needed: the stored id is empty exactly when no card was
    // chosen, and the callers stop on an empty text.
    co_return *chosen;
}

// One line of a card's menu. The value is the key that runMenuChoice compares, and it also becomes
// the action's data and the end of its object name, so a change to it must be made in both places.
struct DriverMenuItem
{
    QString value;
    QString label;
    // Without a glyph the action gets no icon at all; the photo items use this.
    std::optional<DriversGlyph> glyph;
    QColor colour; // invalid: the menu's own
    bool bold;
    bool dividerBefore;
};

// The order here is the order in the menu, and dividerBefore puts a separator above its item. The
// list is built on the first call and shared by every card, so it must not hold anything that
// belongs to one driver.
const QList<DriverMenuItem> &driverMenuItems()
{
    static const QList<DriverMenuItem> items{
        {u"details"_s, u"تفاصيل السائق"_s, DriversGlyph::Info, QColor(), false, false},
        {u"photo_change"_s, u"تغيير الصورة"_s, std::nullopt, QColor(), false, true},
        {u"photo_view"_s, u"معاينة الصورة"_s, std::nullopt, QColor(), false, false},
        {u"photo_delete"_s, u"حذف الصورة"_s, std::nullopt, kDriversRed, false, false},
        {u"transfer_delete_driver"_s, u"نقل الطلاب ثم حذف السائق"_s, DriversGlyph::Swap, kDriversBlue, true, true},
        {u"delete_driver"_s, u"حذف السائق"_s, DriversGlyph::Delete, kDriversRed, true, true},
    };
    return items;
}

} // namespace

// The values are taken from the menu's own table, so they follow its order and cannot drift away
// from what the cards offer.
const QStringList &ContractorDriversPage::menuValues()
{
    static const QStringList values = [] {
        QStringList list;
        for (const DriverMenuItem &item : driverMenuItems())
            list << item.value;
        return list;
    }();
    return values;
}

// The list and the refresh button must exist before the reload at the end, because load uses both
// before its first wait.
ContractorDriversPage::ContractorDriversPage(QString contractorId, QString schoolId, QWidget *parent)
    : QWidget(parent), m_contractorId(std::move(contractorId)), m_schoolId(std::move(schoolId))
{
    setObjectName(u"contractorDriversPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(this, u"السائقون"_s, u"contractorDrivers"_s);
    // The desktop's pull to refresh: a button in the bar and the refresh key.
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"contractorDriversRefresh"_s);
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh, QColor(DovraneTheme::navy)));
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    bar->addWidget(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
    // The key works only while the focus is on this page or on one of its children, so other pages
    // in the same window can have a refresh key of their own.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The key presses the button instead of calling _reload, so it follows the button's state:
    // while a load has the button disabled, click does nothing and no second load starts.
    connect(shortcut, &QShortcut::activated, m_refresh, &QToolButton::click);

    auto *scroll = DovraneScrollList::column(u"contractorDriversList"_s, QMargins(16, 8, 16, kDriversButtonRoom), 12,
                                             &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    // The button is in no layout. It is made after the background and is its sibling, so it is
    // stacked above the list, and its place has to be set by hand.
    m_add = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white), u"إضافة سائق"_s, this);
    m_add->setObjectName(u"contractorDriversAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(48);
    // A QCoro task starts when it is called and nothing here waits for its end, so the
    // continuation is empty. The outcome reaches the user and listeners from inside _add.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_add(), this, [] {}); });
    placeAddButton();

    _reload();
}

ContractorDriversPage::~ContractorDriversPage() = default;

void ContractorDriversPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating button, so its place is worked out again for every new size of
    // the page.
    placeAddButton();
}

// At the bottom of the screen's end side (the left, right to left), above the list.
void ContractorDriversPage::placeAddButton()
{
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(140, 48));
}

void ContractorDriversPage::_reload()
{
    // Raising the number makes any load still waiting out of date. For example, if load 1 is
    // waiting when a driver is added, the reload starts load 2; when answer 1 arrives, 1 is not 2
    // and it is dropped, whichever answer comes first.
    QCoro::connect(load(++m_generation), this, [] {});
}

QCoro::Task<> ContractorDriversPage::load(quint64 generation)
{
    QPointer self(this);
    // The rows are cleared before the request, so m_drivers is empty during a load and after a
    // failed one. It is filled again only together with the cards that show it.
    m_loading = true;
    m_refresh->setEnabled(false);
    m_drivers.clear();
    showBodyText(QString(), u"contractorDriversLoading"_s);
    QList<QVariantMap> rows;
    auto read = TransportService::contractorDrivers(m_contractorId, m_schoolId);
    const QString failure = co_await driversFailureOf(std::move(read), rows);
    // A newer load replaces this one.
    if (!self || generation != m_generation)
        co_return;
    // Only the newest load gets this far. A replaced one must not enable the button or send
    // bodyShown, since the load that replaced it is still running.
    m_loading = false;
    m_refresh->setEnabled(true);
    if (!failure.isEmpty()) {
        showBodyText(u"تعذر تحميل السائقين:\n"_s + failure, u"contractorDriversError"_s);
    } else if (rows.isEmpty()) {
        showBodyText(u"لا يوجد سائقون مضافون حتى الآن."_s, u"contractorDriversEmpty"_s);
    } else {
        m_drivers = std::move(rows);
        showDrivers();
    }
    // Sent for cards, for the empty notice and for a failure alike, once for each load that was
    // not replaced.
    emit bodyShown();
}

void ContractorDriversPage::showBodyText(const QString &text, const QString &name)
{
    DovraneListNotice::show(m_list, text, name);
}

void ContractorDriversPage::showDrivers()
{
    NorvoWidgetKit::clearLayout(m_list);
    for (qsizetype i = 0; i < m_drivers.size(); ++i)
        m_list->addWidget(driverCard(m_drivers.at(i), int(i)));
    // The stretch comes after the last card and takes the spare height, so that a few cards stay
    // at the top instead of spreading over the page.
    m_list->addStretch(1);
}

// The index counts from 0 and goes into the card's object name, while the avatar shows index + 1.
// Both are places in the current list and can change with a reload; the driver's lasting key is
// the id.
QWidget *ContractorDriversPage::driverCard(const QVariantMap &driver, int index)
{
    const QString id = RecordText::of(driver, u"driverId"_s);
    const QString name = driversNameOf(driver, u"سائق"_s);
    const QString phone = RecordText::of(driver, u"phone"_s);
    const QString vehicleNumber = RecordText::of(driver, u"vehicleNumber"_s);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = new TransportNumberedPhotoAvatar(u"drivers"_s, id, name,
                                                    driversIcon(DriversGlyph::Badge, QColor(DovraneTheme::navy)),
                                                    index + 1, 24, true, {}, content);
    avatar->setObjectName(u"contractorDriverAvatar"_s);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(name, content, 1.08);
    title->setObjectName(u"contractorDriverName"_s);
    title->setWordWrap(true);
    texts->addWidget(title);
    // The password is never part of a card: it was shown once, when the driver was made.
    QString subtitle = RecordText::of(driver, u"vehicleType"_s);
    if (!vehicleNumber.isEmpty())
        subtitle += u" • "_s + vehicleNumber;
    if (!phone.isEmpty())
        subtitle += u"\nهاتف: "_s + phone;
    subtitle += u"\nيوزر: "_s + RecordText::of(driver, u"username"_s);
    // At the start edge even for a line that begins with digits or the separator.
    auto *subtitleLabel = NorvoWidgetKit::label(subtitle, u"contractorDriverSubtitle"_s, content,
                                                Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    subtitleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);

    // One trimmed number decides the icon's colour, the enabled state and the tip, and it is also
    // what the click dials, so the four agree with each other.
    const QString trimmedPhone = phone.trimmed();
    auto *call = new QToolButton(content);
    call->setObjectName(u"contractorDriverCall"_s);
    call->setIcon(driversIcon(DriversGlyph::Phone, trimmedPhone.isEmpty() ? kDriversGrey : kDriversGreen));
    call->setIconSize(QSize(22, 22));
    call->setAutoRaise(true);
    call->setEnabled(!trimmedPhone.isEmpty());
    call->setToolTip(trimmedPhone.isEmpty() ? u"لا يوجد رقم هاتف"_s : u"اتصال بالسائق"_s);
    call->setCursor(Qt::PointingHandCursor);
    connect(call, &QToolButton::clicked, this, [this, trimmedPhone] { _callDriver(trimmedPhone); });
    row->addWidget(call, 0, Qt::AlignVCenter);

    auto *menuButton = new QToolButton(content);
    menuButton->setObjectName(u"contractorDriverMenu"_s);
    menuButton->setToolTip(u"خيارات السائق"_s);
    menuButton->setText(u"⋮"_s);
    menuButton->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu does not take ownership, so the menu is a child of the button and is
    // deleted with the card when the list is redrawn.
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(u"contractorDriverMenuList"_s);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setStyle(new DriversMenuStyle(menu));
    for (const DriverMenuItem &item : driverMenuItems()) {
        if (item.dividerBefore)
            menu->addSeparator();
        QAction *action = menu->addAction(item.label);
        action->setObjectName(u"contractorDriverAction-"_s + item.value);
        action->setData(item.value);
        // The icon is a finished pixmap that the menu style does not recolour, so it has to be
        // drawn in the item's colour here. An item without a colour gets a navy icon and keeps the
        // menu's own text colour.
        const QColor iconColour = item.colour.isValid() ? item.colour : QColor(DovraneTheme::navy);
        if (item.glyph)
            action->setIcon(driversIcon(*item.glyph, iconColour));
        // DriversMenuStyle reads this property when it draws. It is set only for items with a
        // colour, since the style takes a missing one to mean the normal look.
        if (item.colour.isValid())
            action->setProperty("itemColour", item.colour);
        if (item.bold) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        // The row is copied into the callback, so the choice acts on the driver this card was
        // drawn for, whatever happens to m_drivers later.
        connect(action, &QAction::triggered, this, [this, value = item.value, driver] { runMenuChoice(value, driver); });
    }
    menuButton->setMenu(menu);
    row->addWidget(menuButton, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20);
    card->setObjectName(u"contractorDriver-%1"_s.arg(index));
    card->setProperty("driverId", id);
    return card;
}

// Each value of driverMenuItems needs a branch here, since an unknown one does nothing. The two
// deletion flows also receive the current m_drivers, from which they work out the possible new
// drivers.
void ContractorDriversPage::runMenuChoice(const QString &value, const QVariantMap &driver)
{
    const QString id = RecordText::of(driver, u"driverId"_s);
    const QString name = driversNameOf(driver, u"سائق"_s);
    if (value == u"details"_s)
        QCoro::connect(_showDriverDetails(driver), this, [] {});
    else if (value == u"photo_change"_s)
        QCoro::connect(TransportLocalPhotoStore::pickAndCrop(this, id, u"drivers"_s, name), this, [] {});
    else if (value == u"photo_view"_s)
        QCoro::connect(TransportLocalPhotoStore::preview(this, id, u"drivers"_s, name), this, [] {});
    else if (value == u"photo_delete"_s)
        QCoro::connect(TransportLocalPhotoStore::deletePhoto(this, id, name), this, [] {});
    else if (value == u"transfer_delete_driver"_s)
        QCoro::connect(_transferStudentsThenDeleteDriver(driver, m_drivers), this, [] {});
    else if (value == u"delete_driver"_s)
        QCoro::connect(_deleteDriverWithChoice(driver, m_drivers), this, [] {});
}

// Asks for the new driver's data, creates the account and then shows its user name and password.
// Every way out sends flowFinished("add") once, except when the page is gone. The signal does not
// wait for the reloaded list; bodyShown tells of that.
QCoro::Task<> ContractorDriversPage::_add()
{
    QPointer self(this);
    struct Typed
    {
        QString name, phone, vehicleType, vehicleNumber;
    };
    // The typed texts are kept apart from the dialog, so they can be read after it has closed
    // without touching its fields.
    auto typed = std::make_shared<Typed>();

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة سائق"_s, u"contractorDriverAddDialog"_s);
    dialog->setMinimumWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const auto field = [dialog, layout](const QString &label, const QString &name, Qt::InputMethodHints hints) {
        auto *box = new QLineEdit(dialog);
        box->setObjectName(name);
        box->setInputMethodHints(hints);
        NorvoWidgetKit::setUpTextBox(box);
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
        return box;
    };
    QLineEdit *name = field(u"الاسم الثلاثي للسائق"_s, u"driverNameField"_s, Qt::ImhNone);
    // The hint only asks an on-screen keyboard for dialling keys. It does not check what is typed,
    // so letters from a normal keyboard still get in.
    QLineEdit *phone = field(u"رقم الهاتف"_s, u"driverPhoneField"_s, Qt::ImhDialableCharactersOnly);
    QLineEdit *vehicleType = field(u"نوع المركبة"_s, u"driverVehicleTypeField"_s, Qt::ImhNone);
    QLineEdit *vehicleNumber = field(u"رقم المركبة"_s, u"driverVehicleNumberField"_s, Qt::ImhNone);
    QHBoxLayout *actions = driversActionRow(layout);
    auto *cancel = driversDialogButton(u"إلغاء"_s, u"driverAddCancel"_s, dialog);
    cancel->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), false));
    auto *confirm = driversDialogButton(u"إضافة"_s, u"driverAddConfirm"_s, dialog);
    confirm->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), true));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    // "إضافة" always closes; only a name makes it a yes.
    connect(confirm, &QPushButton::clicked, dialog, [=] {
        *typed = Typed{name->text(), phone->text(), vehicleType->text(), vehicleNumber->text()};
        // The texts are stored before the dialog ends. A blank name gives Rejected, so the flow
        // stops as if cancelled, without a message or a request; the other three fields may be
        // empty. The name is trimmed only for this test and is sent as typed.
        dialog->done(typed->name.trimmed().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    });
    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self)
        co_return;
    if (answer != QDialog::Accepted) {
        emit flowFinished(u"add"_s);
        co_return;
    }

    QVariantMap created;
    auto create = TransportService::createDriver(m_contractorId, typed->name, typed->phone, m_schoolId,
                                                 typed->vehicleNumber, typed->vehicleType);
    const QString failure = co_await driversFailureOf(std::move(create), created);
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر إضافة السائق: "_s + failure);
        emit flowFinished(u"add"_s);
        co_return;
    }
    // The reload starts before the credentials are shown, so the list behind that dialog is
    // already being renewed while the user reads them. A failed reload does not keep the
    // credentials from appearing.
    _reload();

    // The one place the driver's password is ever shown.
    QDialog *shown = NorvoDialogs::create(this, u"تم إنشاء حساب السائق"_s, u"contractorDriverCredentialsDialog"_s);
    auto *shownLayout = static_cast<QVBoxLayout *>(shown->layout());
    auto *credentials = NorvoWidgetKit::label(u"اسم المستخدم: "_s + RecordText::of(created, u"username"_s)
                                                  + u"\nكلمة المرور: "_s + RecordText::of(created, u"password"_s),
                                              u"driverCredentialsText"_s, shown);
    credentials->setFont(NorvoWidgetKit::bold(credentials->font(), 1.35));
    // Selection works by mouse and by keyboard, so both values can be copied before the dialog is
    // closed.
    credentials->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shownLayout->addWidget(credentials);
    auto *done = driversDialogButton(u"تم"_s, u"driverCredentialsDone"_s, shown);
    done->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), true));
    driversActionRow(shownLayout)->addWidget(done);
    connect(done, &QPushButton::clicked, shown, [shown] { shown->done(QDialog::Accepted); });
    co_await NorvoDialogs::run(shown);
    if (!self)
        co_return;
    emit flowFinished(u"add"_s);
}

// Shows one row as it was when its card was drawn. It sends no request and no flowFinished, and
// the row is taken by value because the list can be reloaded while the dialog is open.
QCoro::Task<> ContractorDriversPage::_showDriverDetails(QVariantMap driver)
{
    QPointer self(this);
    const QString id = RecordText::of(driver, u"driverId"_s);
    const QString name = RecordText::of(driver, u"fullName"_s).trimmed();
    const QString phone = RecordText::of(driver, u"phone"_s).trimmed();

    QDialog *dialog = NorvoDialogs::create(this, u"تفاصيل السائق"_s, u"contractorDriverDetailsDialog"_s);
    driversWideDialog(dialog);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *avatar = new TransportLocalPhotoAvatar(u"drivers"_s, id, driversNameOf(driver, u"سائق"_s),
                                                 driversIcon(DriversGlyph::Badge, QColor(DovraneTheme::navy)), 42,
                                                 false, {}, content);
    avatar->setObjectName(u"driverDetailsAvatar"_s);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    struct DetailRow
    {
        QString key;
        DriversGlyph glyph;
        QString label;
        QString value;
    };
    // The values are trimmed, so a field holding only spaces counts as missing and shows "غير
    // مسجل". The row itself stays, so every driver's details have the same five rows.
    const QList<DetailRow> rows{
        {u"name"_s, DriversGlyph::Account, u"الاسم الثلاثي"_s, name},
        {u"phone"_s, DriversGlyph::Phone, u"رقم الهاتف"_s, phone},
        {u"vehicleType"_s, DriversGlyph::Car, u"نوع المركبة"_s, RecordText::of(driver, u"vehicleType"_s).trimmed()},
        {u"vehicleNumber"_s, DriversGlyph::Ticket, u"رقم المركبة"_s, RecordText::of(driver, u"vehicleNumber"_s).trimmed()},
        {u"username"_s, DriversGlyph::Account, u"اسم المستخدم"_s, RecordText::of(driver, u"username"_s).trimmed()},
    };
    for (const DetailRow &row : rows) {
        auto *frame = new QFrame(content);
        frame->setObjectName(u"driverDetail-"_s + row.key);
        // The rule names the frame by its id because a QLabel is a QFrame too: a plain QFrame rule
        // would put a border and background on each label inside the row as well. The key is part
        // of the selector, so it has to be a plain word.
        frame->setStyleSheet(u"QFrame#driverDetail-%1 { background: #F8FAFC; border: 1px solid #E2E8F0;"
                             " border-radius: 12px; }"_s.arg(row.key));
        auto *line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto *icon = new QLabel(frame);
        icon->setPixmap(driversIcon(row.glyph, QColor(DovraneTheme::blue)).pixmap(22, 22));
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = NorvoWidgetKit::label(row.label, u"driverDetailLabel"_s, frame);
        label->setFont(NorvoWidgetKit::scaled(label->font(), 0.88));
        label->setStyleSheet(u"color: %1;"_s.arg(kDriversGrey.name()));
        texts->addWidget(label);
        auto *value = NorvoWidgetKit::boldLabel(row.value.isEmpty() ? u"غير مسجل"_s : row.value, frame);
        value->setObjectName(u"driverDetailValue"_s);
        // At the start edge even for a value of digits only (they would pull it to the left).
        value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        column->addWidget(frame);
    }
    column->addStretch(1);
    QScrollArea *scroll = DovraneScrollList::around(content, dialog);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the rows need, up to what the window leaves; beyond that it scrolls.
    const int room = dialog->parentWidget() ? dialog->parentWidget()->height() - 200 : 520;
    // With a parent 900 high the room is 700, so rows needing 500 get 516. With one 600 high the
    // room is 400 and the rest scrolls. With one 350 high the room would be 150; the inner max
    // lifts it to 200, because std::clamp needs an upper limit no lower than the lower one.
    scroll->setMinimumHeight(std::clamp(content->sizeHint().height() + 16, 200, std::max(200, room)));
    layout->addWidget(scroll, 1);

    QHBoxLayout *actions = driversActionRow(layout);
    // Without a number there is no call button at all, unlike on the card, where it is shown
    // disabled.
    if (!phone.isEmpty()) {
        auto *call = driversDialogButton(u"اتصال"_s, u"driverDetailsCall"_s, dialog,
                                         driversIcon(DriversGlyph::Phone, kDriversGreen));
        call->setStyleSheet(driversButtonStyle(kDriversGreen, false));
        // The dialog stays open while the dialer takes over.
        connect(call, &QPushButton::clicked, this, [this, phone] { _callDriver(phone); });
        actions->addWidget(call);
    }
    auto *close = driversDialogButton(u"إغلاق"_s, u"driverDetailsClose"_s, dialog);
    close->setStyleSheet(driversButtonStyle(QColor(DovraneTheme::navy), true));
    actions->addWidget(close);
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    co_await NorvoDialogs::run(dialog);
    if (!self)
        co_return;
}

// The call buttons of the card and of the details are disabled or absent without a number, so the
// first test matters for calls made from elsewhere.
void ContractorDriversPage::_callDriver(const QString &phone)
{
    const QString number = phone.trimmed();
    if (number.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد رقم هاتف مسجل لهذا السائق."_s);
        return;
    }
    // Scheme and path without a host give the form "tel:number", without slashes. Setting the
    // parts separately lets QUrl encode characters, such as spaces, that cannot stand in an
    // address as they are.
    QUrl url;
    url.setScheme(u"tel"_s);
    url.setPath(number);
    bool opened = false;
    // This runs from a button's click, and Qt does not support exceptions leaving a slot, so none
    // may get out. An exception and a plain false get different messages: the first says the call
    // failed, the second that no dialling application could be opened.
    try {
        opened = NorvoUi::openUrl(url);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ContractorDriversPage:" << NorvoWidgetKit::errorText(e);
        NorvoSnackBar::show(this, u"تعذر إجراء الاتصال بهذا الرقم."_s);
        return;
    } catch (...) {
        NorvoSnackBar::show(this, u"تعذر إجراء الاتصال بهذا الرقم."_s);
        return;
    }
    if (!opened)
        NorvoSnackBar::show(this, u"تعذر فتح تطبيق الاتصال."_s);
}

// Deletes a driver after up to three dialogs: how to delete, then for a transfer the new driver,
// then a last confirmation. Nothing is sent before that confirmation. Both arguments are copies,
// since they are used after waits during which a reload may replace m_drivers.
QCoro::Task<> ContractorDriversPage::_deleteDriverWithChoice(QVariantMap driver, QList<QVariantMap> drivers)
{
    QPointer self(this);
    const QString driverId = RecordText::of(driver, u"driverId"_s);
    const QString name = driversNameOf(driver, u"السائق"_s);
    // Without an id there is nothing to name in a request, so the flow ends before any dialog, but
    // it still sends its signal for those who wait for it.
    if (driverId.isEmpty()) {
        emit flowFinished(u"delete"_s);
        co_return;
    }
    const QList<QVariantMap> others = driversOtherThan(driverId, drivers);

    QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, QVariant(), {}, false, false, u"driverDeleteChoiceCancel"_s},
        {u"حذف فقط"_s, u"delete"_s, driversIcon(DriversGlyph::Delete, QColor(DovraneTheme::navy)), false, false,
         u"driverDeleteChoiceDelete"_s},
    };
    // The transfer is offered only when there is another driver to receive the students, so the
    // target list that follows has at least one row.
    if (!others.isEmpty())
        buttons.append({u"نقل الطلاب ثم الحذف"_s, u"transfer_delete"_s, driversIcon(DriversGlyph::Swap, Qt::white), true,
                        false, u"driverDeleteChoiceTransfer"_s});
    const QVariant answer = co_await NorvoDialogs::ask(
        this, u"حذف السائق "_s + name,
        u"اختر طريقة الحذف.\n\nحذف فقط: يتم حذف السائق وإلغاء ربط الطلاب الموجودين عنده.\n\nنقل الطلاب ثم الحذف: يتم نقل "
        "جميع طلابه إلى سائق آخر ثم حذف السائق."_s,
        std::move(buttons), u"contractorDriverDeleteChoiceDialog"_s);
    if (!self)
        co_return;
    // Cancel carries an empty QVariant, whose text matches neither value. The test names the two
    // accepted answers, so anything unexpected ends the flow instead of deleting.
    const QString choice = answer.toString();
    if (choice != u"delete"_s && choice != u"transfer_delete"_s) {
        emit flowFinished(u"delete"_s);
        co_return;
    }
    const bool transfer = choice == u"transfer_delete"_s;

    QString targetId;
    QString targetName;
    if (transfer) {
        targetId = co_await driversChooseTarget(this, u"اختر السائق الجديد"_s, others);
        if (!self)
            co_return;
        // Cancelling the choice of a new driver ends the whole flow; it does not fall back to
        // deletion without a transfer.
        if (targetId.isEmpty()) {
            emit flowFinished(u"delete"_s);
            co_return;
        }
        targetName = driversChosenName(targetId, others);
    }

    bool confirmed = false;
    // The two texts differ because the results do: one names the driver who receives the students,
    // the other says they lose their link to a driver but stay in the school.
    if (transfer) {
        confirmed = co_await driversConfirm(
            this, driversIcon(DriversGlyph::Warning, kDriversRed), u"تأكيد العملية"_s,
            u"سيتم نقل جميع الطلاب المرتبطين بـ "_s + name + u" إلى "_s + targetName
                + u" ثم حذف حساب السائق نهائيًا."_s,
            u"نقل الطلاب وحذف السائق"_s, driversIcon(DriversGlyph::Delete, Qt::white), kDriversRed);
    } else {
        confirmed = co_await driversConfirm(
            this, driversIcon(DriversGlyph::Warning, kDriversRed), u"تأكيد العملية"_s,
            u"سيتم حذف "_s + name + u" نهائيًا وإلغاء ربط جميع الطلاب الموجودين عنده. لن يتم حذف الطلاب من المدرسة."_s,
            u"حذف السائق"_s, driversIcon(DriversGlyph::Delete, Qt::white), kDriversRed);
    }
    if (!self)
        co_return;
    if (!confirmed) {
        emit flowFinished(u"delete"_s);
        co_return;
    }

    QVariantMap result;
    // The conditional calls only the chosen function. This matters because a QCoro task starts as
    // soon as it is called, so making both tasks and then picking one would send both requests.
    auto remove = transfer ? TransportDriverManagementService::transferStudentsAndDeleteDriver(m_contractorId, driverId,
                                                                                                m_schoolId, targetId)
                           : TransportDriverManagementService::deleteDriver(m_contractorId, driverId, m_schoolId);
    const QString failure = co_await driversFailureOf(std::move(remove), result);
    if (!self)
        co_return;
    // On failure the cards stay as they were and no reload starts, so the user can try again from
    // the same card.
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر حذف السائق: "_s + failure);
        emit flowFinished(u"delete"_s);
        co_return;
    }
    // The answer's affectedStudents is the number of students moved or unlinked, depending on the
    // way chosen, and it fills the matching message below.
    const QString count = QString::number(TransportService::_countOf(QVariant(result), u"affectedStudents"_s));
    _reload();
    if (transfer)
        NorvoSnackBar::show(this, u"تم نقل "_s + count + u" طالب وحذف السائق بنجاح."_s);
    else
        NorvoSnackBar::show(this, u"تم حذف السائق وإلغاء ربط "_s + count + u" طالب."_s);
    emit flowFinished(u"delete"_s);
}

// The direct way to what the deletion dialog also offers: it skips the question of how to delete
// and asks only for the new driver and one confirmation. It uses a different service, whose result
// is the plain number of students moved.
QCoro::Task<> ContractorDriversPage::_transferStudentsThenDeleteDriver(QVariantMap driver, QList<QVariantMap> drivers)
{
    QPointer self(this);
    const QString driverId = RecordText::of(driver, u"driverId"_s);
    const QString name = driversNameOf(driver, u"السائق"_s);
    const QList<QVariantMap> others = driversOtherThan(driverId, drivers);
    // The menu shows this item even for a single driver, so the lack of a target is explained here
    // instead of opening an empty list.
    if (others.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد سائق آخر لنقل الطلاب إليه. أضف سائقًا آخر أولًا."_s);
        emit flowFinished(u"transfer"_s);
        co_return;
    }

    const QString targetId = co_await driversChooseTarget(this, u"نقل الطلاب إلى سائق آخر"_s, others);
    if (!self)
        co_return;
    if (targetId.isEmpty()) {
        emit flowFinished(u"transfer"_s);
        co_return;
    }
    // The name is looked up in the list the user chose from, so the confirmation and the final
    // message name the same driver even if the page has been reloaded meanwhile.
    const QString targetName = driversChosenName(targetId, others);

    const bool confirmed = co_await driversConfirm(
        this, driversIcon(DriversGlyph::Swap, kDriversBlue), u"تأكيد النقل والحذف"_s,
        u"سيتم أولًا نقل جميع الطلاب المرتبطين بالسائق "_s + name + u" إلى السائق "_s + targetName
            + u".\n\nبعد نجاح نقل الطلاب فقط سيتم حذف السائق "_s + name + u" نهائيًا.\n\nلن يتم حذف أي طالب من المدرسة."_s,
        u"نقل الطلاب ثم حذف السائق"_s, driversIcon(DriversGlyph::Swap, Qt::white), kDriversBlue);
    if (!self)
        co_return;
    if (!confirmed) {
        emit flowFinished(u"transfer"_s);
        co_return;
    }

    // Filled only on success, and read only after the failure test below, so the 0 never reaches a
    // message in place of a real count.
    int moved = 0;
    auto transferThenDelete = TransportDriverTransferService::transferStudentsThenDeleteDriver(m_contractorId, m_schoolId,
                                                                                              driverId, targetId);
    const QString failure = co_await driversFailureOf(std::move(transferThenDelete), moved);
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"لم يتم حذف السائق لأن عملية نقل الطلاب لم تكتمل: "_s + failure);
        emit flowFinished(u"transfer"_s);
        co_return;
    }
    // The reload takes the deleted driver's card away and renumbers the rest. The message is built
    // from names and a count held by this coroutine, so it does not depend on the new list.
    _reload();
    NorvoSnackBar::show(this, u"تم نقل "_s + QString::number(moved) + u" طالب إلى "_s + targetName + u" ثم حذف "_s + name
                                  + u" بنجاح."_s);
    emit flowFinished(u"transfer"_s);
}
