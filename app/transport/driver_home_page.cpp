/*
 * Runs the driver's trip screen, from loading the students through the outbound leg, the arrival
 * at school and the return leg to the end of the trip. What is shown comes from a few members (the
 * students, the trip day, the last position and the progress flags), and redraw rebuilds cards,
 * controls and map from them, so an operation changes state first and then redraws. Buttons start
 * coroutines through run, and after a wait these check that the page still exists before touching
 * it. One flag lets a single leg operation run at a time, while student events are tracked per
 * student id. Reading the trip state replaces the local trip day with the service's answer.
 */
#include "transport/driver_home_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "transport/driver_accounts.h"
#include "transport/driver_home_map.h"
#include "transport/driver_navigation.h"
#include "transport/driver_student_photos.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_local_photo_store.h"
#include "transport/transport_service.h"
#include "transport/transport_tracking_service.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb driverHomeGreen = 0xFF16A34A;
constexpr QRgb driverHomeRed = 0xFFDC2626;
constexpr QRgb driverHomeArrivalBlue = 0xFF1565C0;
constexpr QRgb driverHomeGrey = 0xFF5B6B7B;

// These words are compared with the statuses kept in m_day and are also sent out as student events
// and trip types. A changed spelling would no longer match what is stored: an outbound status
// would read as waiting, and a return status would bring back the delivery button.
const QString kDriverWaiting = u"waiting"_s;
const QString kDriverArrived = u"arrived"_s;
const QString kDriverBoarded = u"boarded"_s;
const QString kDriverAbsent = u"absent"_s;
const QString kDriverDelivered = u"delivered"_s;
const QString kDriverNotBoarded = u"not_boarded"_s;
const QString kDriverToSchool = u"to_school"_s;
const QString kDriverReturn = u"return"_s;

enum class DriverHomeGlyph { Tick, Cross, House, PersonPin, Undo, MoreVert, PersonOff, Save };

// The screen's line icons, drawn in one colour on a 48 by 48 square.
QIcon driverHomeIcon(DriverHomeGlyph glyph, QColor colour)
{
    // The drawing works in the 48 by 48 space with a pen of width 4. The colour is captured as
    // well, because the dots of MoreVert are filled rather than stroked.
    return TransportAccountKit::lineIcon(colour, 4, [glyph, colour](QPainter &p) {
        switch (glyph) {
        case DriverHomeGlyph::Tick:
            p.drawPolyline(QPolygonF({QPointF(10, 25), QPointF(20, 35), QPointF(38, 14)}));
            break;
        case DriverHomeGlyph::Cross:
            p.drawLine(QPointF(13, 13), QPointF(35, 35));
            p.drawLine(QPointF(35, 13), QPointF(13, 35));
            break;
        case DriverHomeGlyph::House:
            p.drawPolyline(QPolygonF({QPointF(6, 24), QPointF(24, 8), QPointF(42, 24)}));
            p.drawPolyline(QPolygonF({QPointF(11, 20), QPointF(11, 40), QPointF(37, 40), QPointF(37, 20)}));
            p.drawRect(QRectF(20, 28, 8, 12));
            break;
        case DriverHomeGlyph::PersonPin: {
            QPainterPath pin;
            pin.moveTo(24, 44);
            pin.cubicTo(12, 32, 9, 25, 9, 19);
            // The arc goes clockwise from the left end at (9, 19) over the top to (39, 19), where
            // the second curve takes over and runs back to the tip.
            pin.arcTo(QRectF(9, 4, 30, 30), 180, -180);
            pin.cubicTo(39, 25, 36, 32, 24, 44);
            p.drawPath(pin);
            p.drawEllipse(QPointF(24, 16), 4, 4);
            // drawArc counts in sixteenths of a degree, so 180 * 16 is the upper half of the
            // ellipse: the shoulders below the head.
            p.drawArc(QRectF(17, 22, 14, 10), 0, 180 * 16);
            break;
        }
        case DriverHomeGlyph::Undo: {
            QPainterPath back;
            back.moveTo(12, 20);
            back.lineTo(30, 20);
            // The bend starts at (30, 20), where the line above ended, and turns clockwise to (30,
            // 38), from where the lower line runs back to the left.
            back.arcTo(QRectF(20, 20, 20, 18), 90, -180);
            back.lineTo(16, 38);
            p.drawPath(back);
            p.drawPolyline(QPolygonF({QPointF(19, 12), QPointF(11, 20), QPointF(19, 28)}));
            break;
        }
        case DriverHomeGlyph::MoreVert:
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            for (qreal y : {12.0, 24.0, 36.0})
                p.drawEllipse(QPointF(24, y), 3.5, 3.5);
            break;
        case DriverHomeGlyph::PersonOff:
            TransportAccountKit::drawPerson(p, QPointF(24, 15), 6, QRectF(12, 29, 24, 12));
            p.drawLine(QPointF(8, 8), QPointF(40, 40));
            break;
        case DriverHomeGlyph::Save:
            p.drawRoundedRect(QRectF(9, 9, 30, 30), 3, 3);
            p.drawRect(QRectF(16, 9, 14, 9));
            p.drawRect(QRectF(15, 27, 18, 12));
            break;
        }
    });
}

// The row of a student card that a tap turns into the way to the student's home; the avatar and
// the options button inside it keep their own taps.
class DriverHomeCardRow : public QWidget
{
public:
    explicit DriverHomeCardRow(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(u"driverStudentRow"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this row the receiver of the matching release. An ignored press
    // would go on to the parent, and the release would go with it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts when the left button is released inside the row, so pressing and then
        // sliding off it does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    const std::function<void()> m_onTap;
};

QPushButton *driverHomeButton(const QString &text, const QString &objectName, const QIcon &icon, QWidget *parent)
{
    auto *button = new QPushButton(icon, text, parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the button from answering the Enter key when it is placed in a dialog.
    button->setAutoDefault(false);
    return button;
}

// A filled button of one colour.
void driverHomeFill(QPushButton *button, QColor colour, int minHeight = 48)
{
    // The first arg fills the colour, the second the height. The disabled look is part of the same
    // sheet, so callers only have to call setEnabled.
    button->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 16px; min-height: %2px;"
        " padding: 0 16px; font-weight: 800; text-align: center; }"
        " QPushButton:disabled { background: #A7B4C2; color: #EEF2F6; }"_s.arg(colour.name())
            .arg(minHeight));
}

// An outlined button of one colour.
void driverHomeOutline(QPushButton *button, QColor colour, int minHeight = 44)
{
    // The colour's placeholder appears twice, and one arg call fills both, so text and border
    // match.
    button->setStyleSheet(
        u"QPushButton { background: white; color: %1; border: 1.5px solid %1; border-radius: 16px;"
        " min-height: %2px; padding: 0 16px; font-weight: 800; text-align: center; }"
        " QPushButton:disabled { color: #9AA8B6; border-color: #D3DCE5; }"_s.arg(colour.name())
            .arg(minHeight));
}

// A tonal button: the brand blue on a light blue ground.
void driverHomeTonal(QPushButton *button)
{
    button->setStyleSheet(
        u"QPushButton { background: #DCEBFA; color: #0C3152; border: none; border-radius: 16px; min-height: 50px;"
        " padding: 0 16px; font-weight: 800; text-align: center; }"
        " QPushButton:disabled { background: #E7ECF1; color: #9AA8B6; }"_s);
}

// A status chip: an icon and a text on a light ground of the colour.
QWidget *driverHomeChip(const QIcon &icon, const QString &text, QColor colour, const QString &objectName)
{
    auto *chip = new QWidget;
    chip->setObjectName(objectName);
    chip->setAttribute(Qt::WA_StyledBackground);
    QColor ground = colour;
    ground.setAlphaF(0.10);
    // The selector names the chip itself, so the tint and the round corners do not spread to the
    // icon and text inside it. A plain QWidget paints such a background only with
    // WA_StyledBackground, set above.
    chip->setStyleSheet(u"#%1 { background: rgba(%2,%3,%4,%5); border-radius: 14px; }"_s.arg(objectName)
                            .arg(ground.red())
                            .arg(ground.green())
                            .arg(ground.blue())
                            .arg(ground.alphaF()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(NorvoWidgetKit::iconLabel(icon, 18, chip));
    QLabel *label = NorvoWidgetKit::label(text, objectName + u"Text"_s, chip);
    label->setStyleSheet(u"color: %1; font-weight: 800;"_s.arg(colour.name()));
    row->addWidget(label, 1);
    return chip;
}

QString driverHomeStudentId(const QVariantMap &student)
{
    // The trimmed id is the key for trip statuses, running events and photos. Going through this
    // function keeps those lookups in step; an id taken raw from the record could carry spaces and
    // miss its entry.
    return RecordText::of(student, u"studentId"_s).trimmed();
}

// The name in messages and procedure calls.
QString driverHomeMessageName(const QVariantMap &student)
{
    // Differs from the card's name in the fallback alone: this one fits into a sentence.
    return RecordText::first(student, {u"studentName"_s}, u"الطالب"_s);
}

// The name on the card.
QString driverHomeCardName(const QVariantMap &student)
{
    return RecordText::first(student, {u"studentName"_s}, u"طالب"_s);
}

QWidget *driverHomeSheetHandle(QWidget *sheet)
{
    auto *handle = TransportAccountKit::sheetHandle(sheet);
    return handle;
}

} // namespace

// --- The screen

DriverHomePage::DriverHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_driverId(RecordText::of(m_profile, u"driverId"_s)),
      m_schoolId(RecordText::of(m_profile, u"schoolId"_s)),
      m_contractorId(RecordText::of(m_profile, u"contractorId"_s)), m_photos(new DriverStudentPhotos(this))
{
    setObjectName(u"driverHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred between the refresh on one side and the two account actions.
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"driverHomeRefresh"_s);
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh, QColor(DovraneTheme::navy)));
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] { run(_reload(), u"reload"_s); });
    // The desktop's pull to refresh: the button and the refresh key.
    auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The key goes through the button's click, which does nothing while the button is disabled, so
    // it cannot start a second load during the first one.
    connect(shortcut, &QShortcut::activated, m_refresh, &QToolButton::click);

    auto *switchAccount = new QToolButton(this);
    switchAccount->setObjectName(u"driverHomeSwitchAccount"_s);
    switchAccount->setIcon(TransportAccountKit::icon(TransportAccountKit::Glyph::SwitchAccount, QColor(DovraneTheme::navy)));
    switchAccount->setIconSize(QSize(24, 24));
    switchAccount->setToolTip(u"تبديل المدرسة / الحساب"_s);
    switchAccount->setAutoRaise(true);
    connect(switchAccount, &QToolButton::clicked, this,
            [this] { run(DriverAccounts::_showSavedAccountsDialog(this, m_profile), u"accounts"_s); });
    auto *signOut = new QToolButton(this);
    signOut->setObjectName(u"driverHomeSignOut"_s);
    signOut->setIcon(TransportAccountKit::icon(TransportAccountKit::Glyph::Logout, QColor(DovraneTheme::navy)));
    signOut->setIconSize(QSize(24, 24));
    signOut->setToolTip(u"تسجيل الخروج"_s);
    signOut->setAutoRaise(true);
    connect(signOut, &QToolButton::clicked, this,
            [this] { run(DriverAccounts::_confirmSignOut(this, m_profile), u"signOut"_s); });
    auto *title = NorvoWidgetKit::boldLabel(u"النقل المدرسي - السائق"_s, this, 1.15);
    title->setObjectName(u"driverHomeTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addWidget(m_refresh);
    // Keeps the title centred between one button and two.
    bar->addSpacing(switchAccount->sizeHint().width() + signOut->sizeHint().width() - m_refresh->sizeHint().width());
    bar->addWidget(title, 1);
    bar->addWidget(switchAccount);
    bar->addWidget(signOut);

    m_body = new QStackedWidget;
    m_body->setObjectName(u"driverHomeBody"_s);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    auto *loading = new QWidget;
    loading->setObjectName(u"driverHomeLoading"_s);
    loading->setAttribute(Qt::WA_TranslucentBackground);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *progress = new QProgressBar(loading);
    // An empty range makes the bar show endless movement instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(220);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    // The order of the three pages is fixed: showBody addresses them as 0 for loading, 1 for the
    // error and 2 for the list.
    m_body->addWidget(loading);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"driverHomeError"_s, nullptr);
    m_error->setContentsMargins(24, 24, 24, 24);
    m_body->addWidget(m_error);
    // Creates the card, map and control members that redraw works on, so it has to come before the
    // first redraw.
    m_body->addWidget(buildList());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(m_body, 0.045, 0.78, this), 1);

    redraw();
    // The task runs at once up to its first wait, and that part already redraws and disables the
    // refresh button, so the widgets have to be in place by now.
    run(_reload(), u"reload"_s);
}

DriverHomePage::~DriverHomePage()
{
    // Leaving the screen ends the stream; the backend is not told that sharing ended.
    closeStream();
}

QString DriverHomePage::driverNameOf(const QVariantMap &profile)
{
    // The first of the two names that has a value is taken, otherwise the general word for the
    // driver.
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"السائق"_s);
}

QString DriverHomePage::outboundStatusText(const QString &stored)
{
    // Anything but the three known words, including an empty or unknown one, reads as waiting, so
    // the buttons always have a state to start from.
    if (stored == kDriverArrived || stored == kDriverBoarded || stored == kDriverAbsent)
        return stored;
    return kDriverWaiting;
}

QString DriverHomePage::outboundStatusOf(const QString &studentId) const
{
    return outboundStatusText(m_day.outbound.value(studentId));
}

QString DriverHomePage::returnStatusOf(const QString &studentId) const
{
    // Handed back as stored, without a default. An empty answer means that nothing is recorded
    // yet, which returnControls treats as still on the bus.
    return m_day.returnStatuses.value(studentId);
}

QWidget *DriverHomePage::buildList()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"driverHomeList"_s, QMargins(16, 16, 16, 56), 12, &column);
    scroll->setObjectName(u"driverHomeScroll"_s);
    QWidget *host = scroll->widget();

    // Left empty here: the header shows the number of students, so showHeader fills the slot once
    // they are loaded.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);

    auto *studentsHeading = NorvoWidgetKit::label(u"الطلاب"_s, u"driverStudentsHeading"_s, host);
    studentsHeading->setFont(NorvoWidgetKit::sized(studentsHeading->font(), 19, QFont::Black));
    column->addWidget(studentsHeading);
    m_cards = new QVBoxLayout;
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    column->addLayout(m_cards);

    auto *mapHeading = NorvoWidgetKit::label(u"الخريطة"_s, u"driverMapHeading"_s, host);
    mapHeading->setFont(NorvoWidgetKit::sized(mapHeading->font(), 19, QFont::Black));
    column->addWidget(mapHeading);
    m_map = new DriverHomeMap(host);
    // A tap on a marker starts the same navigation as a tap on the student's card.
    connect(m_map, &DriverHomeMap::studentTapped, this, [this](const QVariantMap &student) {
        run(DriverNavigation::navigateToStudent(this, student), u"navigate"_s);
    });
    column->addWidget(m_map);

    m_sharingNote = NorvoWidgetKit::centredLabel(u"أي طالب يقع منزله ضمن 100 متر من موقعك يظهر اسمه باللون الأخضر."_s,
                                                 u"driverSharingNote"_s, host);
    m_sharingNote->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(QColor::fromRgb(driverHomeGreen).name()));
    column->addWidget(m_sharingNote);

    m_controls = new QVBoxLayout;
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(8);
    column->addLayout(m_controls);

    // The cancel is not held back by a running leg operation.
    m_cancelTrip = driverHomeButton(u"إلغاء الرحلة"_s, u"driverCancelTrip"_s,
                                    driverHomeIcon(DriverHomeGlyph::Cross, QColor::fromRgb(driverHomeRed)), host);
    driverHomeOutline(m_cancelTrip, QColor::fromRgb(driverHomeRed));
    connect(m_cancelTrip, &QPushButton::clicked, this, [this] { run(_cancelCurrentTrip(), u"cancelTrip"_s); });
    column->addWidget(m_cancelTrip);
    m_stopSharing = driverHomeButton(u"إيقاف مشاركة الموقع"_s, u"driverStopSharing"_s,
                                     driverHomeIcon(DriverHomeGlyph::Cross, QColor(DovraneTheme::navy)), host);
    DovraneTheme::setVariant(m_stopSharing, u"outlined"_s);
    connect(m_stopSharing, &QPushButton::clicked, this, [this] { run(_stopLocationSharing(), u"stopSharing"_s); });
    column->addWidget(m_stopSharing);
    column->addStretch(1);
    return scroll;
}

void DriverHomePage::showBody(const QString &state)
{
    // The numbers follow the order in which the constructor added the pages. Any other word shows
    // the list.
    if (state == u"loading"_s)
        m_body->setCurrentIndex(0);
    else if (state == u"error"_s)
        m_body->setCurrentIndex(1);
    else
        m_body->setCurrentIndex(2);
}

void DriverHomePage::showHeader()
{
    // The old header is removed first, so a reload replaces it instead of adding a second one.
    NorvoWidgetKit::clearLayout(m_headerSlot);
    auto *header = new DovraneRoleHeader(driverNameOf(m_profile), u"حساب سائق النقل"_s,
                                         u"الطلاب المرتبطون بك: "_s + QString::number(m_students.size()),
                                         TransportLocalPhotoAvatar::busIcon(),
                                         TransportAccountKit::brandCap(u"driverHomeCap"_s));
    header->setObjectName(u"driverHomeHeader"_s);
    m_headerSlot->addWidget(header);
}

void DriverHomePage::redraw()
{
    // While a load runs, the list is left as it was. A position that arrives in this time is
    // stored by takePosition and shown by the redraw that ends the load.
    if (m_loading) {
        showBody(u"loading"_s);
        return;
    }
    // A null text stands for no error. An error whose text is empty but not null still shows the
    // error page.
    if (!m_loadError.isNull()) {
        m_error->setText(u"تعذر تحميل الطلاب:\n"_s + m_loadError);
        showBody(u"error"_s);
        return;
    }
    showBody(u"list"_s);
    showCards();
    showTripControls();
    m_sharingNote->setVisible(m_sharing);
    // A trip can be cancelled from the start of the outbound leg until the return leg has ended,
    // which includes the stay at school between the two.
    m_cancelTrip->setVisible(m_day.outboundStarted && !m_day.returnEnded);
    m_stopSharing->setVisible(m_sharing);
    feedMap();
}

void DriverHomePage::feedMap()
{
    // Nearness is worked out anew from the last position on each call and is not stored, so the
    // markers' colours follow the driver.
    QSet<QString> near;
    for (const QVariantMap &student : std::as_const(m_students)) {
        if (_isStudentNear(student))
            near.insert(driverHomeStudentId(student));
    }
    m_map->setStudents(m_students, m_officialPhotos, near);
    m_map->setPosition(m_position);
}

void DriverHomePage::showCards()
{
    // The cards are thrown away and rebuilt on each redraw, so nothing that has to last may be
    // kept in them; it belongs in the page's members.
    NorvoWidgetKit::clearLayout(m_cards);
    if (m_students.isEmpty()) {
        auto *text = NorvoWidgetKit::centredLabel(u"لا يوجد طلاب مرتبطون بك حتى الآن."_s, u"driverHomeNoStudentsText"_s, nullptr);
        text->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(driverHomeGrey).name()));
        auto *card = new DovraneWatermarkCard(text, QMargins(18, 22, 18, 22));
        card->setObjectName(u"driverHomeNoStudents"_s);
        m_cards->addWidget(card);
        return;
    }
    // The position in the list goes along because the avatar shows it, counted from 1.
    for (qsizetype i = 0; i < m_students.size(); ++i)
        m_cards->addWidget(studentCard(m_students.at(i), int(i)));
}

QWidget *DriverHomePage::studentCard(const QVariantMap &student, int index)
{
    const QString id = driverHomeStudentId(student);
    const QString name = driverHomeCardName(student);
    const bool near = _isStudentNear(student);
    const QString green = QColor::fromRgb(driverHomeGreen).name();

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The handlers hold a copy of the student's record, so a reload that replaces m_students does
    // not change what this card refers to.
    auto *row = new DriverHomeCardRow([this, student] {
        run(DriverNavigation::navigateToStudent(this, student), u"navigate"_s);
    });
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    auto *avatar = new TransportNumberedPhotoAvatar(
        u"students"_s, id, name, TransportNumberedPhotoAvatar::personIcon(), index + 1, 29, false,
        [this, id, name] { run(TransportLocalPhotoStore::preview(this, id, u"students"_s, name), u"preview"_s); }, row);
    avatar->setObjectName(u"driverStudentAvatar"_s);
    rowLayout->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(name, u"driverStudentName"_s, row);
    title->setFont(NorvoWidgetKit::sized(title->font(), 16, QFont::ExtraBold));
    title->setProperty("near", near);
    if (near)
        title->setStyleSheet(u"color: %1;"_s.arg(green));
    texts->addWidget(title);
    QString subtitle;
    // Near the home, the second line says so in place of the class. Otherwise it joins grade and
    // section, such as "3 - A", and leaves the dash out when there is no section.
    if (near) {
        subtitle = u"قريب من منزل الطالب • أقل من 100 متر"_s;
    } else {
        subtitle = RecordText::of(student, u"gradeName"_s);
        const QString section = RecordText::of(student, u"sectionName"_s).trimmed();
        if (!section.isEmpty())
            subtitle += u" - "_s + RecordText::of(student, u"sectionName"_s);
    }
    QLabel *subtitleLabel = NorvoWidgetKit::label(subtitle, u"driverStudentSubtitle"_s, row);
    subtitleLabel->setStyleSheet(near ? u"color: %1; font-weight: 700;"_s.arg(green)
                                      : u"color: %1;"_s.arg(QColor::fromRgb(driverHomeGrey).name()));
    texts->addWidget(subtitleLabel);
    rowLayout->addLayout(texts, 1);

    auto *options = new QToolButton(row);
    options->setObjectName(u"driverStudentOptions"_s);
    options->setToolTip(u"خيارات الطالب"_s);
    options->setIcon(driverHomeIcon(DriverHomeGlyph::MoreVert, QColor(DovraneTheme::navy)));
    options->setIconSize(QSize(22, 22));
    options->setAutoRaise(true);
    options->setCursor(Qt::PointingHandCursor);
    connect(options, &QToolButton::clicked, this, [this, student] {
        QPointer<DriverHomePage> self(this);
        // The options may call this after a wait of their own, when the page could be gone, so it
        // holds a guarded pointer and checks it first.
        std::function<void()> navigate = [self, student] {
            if (self)
                self->run(DriverNavigation::navigateToStudent(self, student), u"navigate"_s);
        };
        run(m_photos->_showImageOptions(this, student, std::move(navigate)), u"options"_s);
    });
    rowLayout->addWidget(options, 0, Qt::AlignVCenter);
    column->addWidget(row);

    // Both builders return null when the student has nothing to record in their leg, and then no
    // row is added to the card.
    if (QWidget *outbound = outboundControls(student))
        column->addWidget(outbound);
    if (QWidget *back = returnControls(student))
        column->addWidget(back);

    // A near student's card gets the green border as well; without a colour no special border is
    // asked for.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white,
                                          near ? std::optional<QColor>(QColor::fromRgb(driverHomeGreen)) : std::nullopt, 20);
    card->setObjectName(u"driverStudentCard"_s);
    card->setProperty("studentId", id);
    card->setProperty("near", near);
    return card;
}

QWidget *DriverHomePage::outboundControls(const QVariantMap &student)
{
    // Outbound events can be recorded only between the start of the trip and the confirmed arrival
    // at school.
    if (!(m_day.outboundStarted && !m_day.outboundEnded))
        return nullptr;
    const QString id = driverHomeStudentId(student);
    const QString status = outboundStatusOf(id);
    // While an event of this student is on its way, the student's buttons are disabled; those of
    // other students stay usable.
    const bool busy = _studentEventBusy(id);
    const QColor green = QColor::fromRgb(driverHomeGreen);
    const QColor red = QColor::fromRgb(driverHomeRed);

    auto *host = new QWidget;
    host->setObjectName(u"driverOutboundControls"_s);
    host->setProperty("status", status);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Shared by the waiting and arrived states. It captures by reference because it is called only
    // while this function runs; the click handler inside it outlives the function and therefore
    // takes its own copy of the student.
    const auto absentButton = [&] {
        auto *absent = driverHomeButton(u"غائب"_s, u"driverAbsent"_s, driverHomeIcon(DriverHomeGlyph::Cross, red), host);
        driverHomeOutline(absent, red);
        absent->setEnabled(!busy);
        connect(absent, &QPushButton::clicked, this,
                [this, student] { run(_setOutboundStudentEvent(student, kDriverAbsent), u"studentEvent"_s); });
        return absent;
    };

    // The status decides what can follow. Boarded offers nothing more, absent offers the undo,
    // arrived offers boarded or absent, and waiting offers arrived or absent. Boarded cannot be
    // reached straight from waiting, and _setOutboundStudentEvent enforces the same rule.
    if (status == kDriverBoarded) {
        row->addWidget(driverHomeChip(driverHomeIcon(DriverHomeGlyph::Tick, green), u"ركب الطالب"_s, green,
                                      u"driverBoardedChip"_s));
        row->addStretch(1);
    } else if (status == kDriverAbsent) {
        row->addWidget(driverHomeChip(driverHomeIcon(DriverHomeGlyph::Cross, red), u"غائب"_s, red, u"driverAbsentChip"_s));
        auto *undo = driverHomeButton(u"تراجع"_s, u"driverUndoAbsent"_s,
                                      driverHomeIcon(DriverHomeGlyph::Undo, QColor(DovraneTheme::blue)), host);
        DovraneTheme::setVariant(undo, u"text"_s);
        undo->setEnabled(!busy);
        connect(undo, &QPushButton::clicked, this, [this, student] { run(_undoOutboundAbsent(student), u"undoAbsent"_s); });
        row->addWidget(undo);
        row->addStretch(1);
    } else if (status == kDriverArrived) {
        auto *boarded = driverHomeButton(u"ركب الطالب"_s, u"driverBoarded"_s,
                                         driverHomeIcon(DriverHomeGlyph::Tick, Qt::white), host);
        driverHomeFill(boarded, QColor(DovraneTheme::navy), 44);
        boarded->setEnabled(!busy);
        connect(boarded, &QPushButton::clicked, this,
                [this, student] { run(_setOutboundStudentEvent(student, kDriverBoarded), u"studentEvent"_s); });
        row->addWidget(boarded, 1);
        row->addWidget(absentButton(), 1);
    } else {
        auto *arrived = driverHomeButton(u"وصلت للطالب"_s, u"driverArrived"_s,
                                         driverHomeIcon(DriverHomeGlyph::PersonPin, Qt::white), host);
        driverHomeFill(arrived, green, 44);
        arrived->setEnabled(!busy);
        connect(arrived, &QPushButton::clicked, this,
                [this, student] { run(_setOutboundStudentEvent(student, kDriverArrived), u"studentEvent"_s); });
        row->addWidget(arrived, 1);
        row->addWidget(absentButton());
    }
    return host;
}

QWidget *DriverHomePage::returnControls(const QVariantMap &student)
{
    const QString id = driverHomeStudentId(student);
    // A student absent on the way to school is not on the return leg, so the card shows no return
    // controls.
    if (!(m_day.returnStarted && !m_day.returnEnded) || outboundStatusOf(id) == kDriverAbsent)
        return nullptr;
    const QString status = returnStatusOf(id);
    const QColor green = QColor::fromRgb(driverHomeGreen);

    auto *host = new QWidget;
    host->setObjectName(u"driverReturnControls"_s);
    host->setProperty("status", status);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    if (status == kDriverNotBoarded) {
        const QColor red = QColor::fromRgb(driverHomeRed);
        row->addWidget(driverHomeChip(driverHomeIcon(DriverHomeGlyph::Cross, red), u"لم يركب حافلة العودة"_s, red,
                                      u"driverNotBoardedChip"_s));
        row->addStretch(1);
    } else if (status == kDriverDelivered) {
        row->addWidget(driverHomeChip(driverHomeIcon(DriverHomeGlyph::House, green), u"تم إنزال الطالب في المنزل"_s,
                                      green, u"driverDeliveredChip"_s));
        row->addStretch(1);
    } else {
        // Any status other than the two above, including none at all, means the student is still
        // to be brought home.
        auto *delivered = driverHomeButton(u"تم إنزال الطالب في المنزل"_s, u"driverDelivered"_s,
                                           driverHomeIcon(DriverHomeGlyph::House, Qt::white), host);
        driverHomeFill(delivered, green, 44);
        delivered->setEnabled(!_studentEventBusy(id));
        connect(delivered, &QPushButton::clicked, this,
                [this, student] { run(_markDeliveredHome(student), u"delivered"_s); });
        row->addWidget(delivered, 1);
    }
    return host;
}

void DriverHomePage::showTripControls()
{
    // The controls are rebuilt to match the stage of the trip. The branches below are tried in
    // trip order, and each one relies on the earlier ones having been ruled out: a return that has
    // not started, for example, is asked about only once the outbound leg has ended.
    NorvoWidgetKit::clearLayout(m_controls);
    // While a leg operation runs, the leg buttons are disabled, which goes with the check of the
    // same flag at the start of those operations.
    const bool idle = !m_legOperation;
    const bool hasStudents = !m_students.isEmpty();
    const QIcon bus = TransportLocalPhotoAvatar::busIcon();

    if (!m_day.outboundStarted) {
        auto *start = driverHomeButton(u"بدء رحلة الذهاب ومشاركة الموقع"_s, u"driverStartOutbound"_s, bus, nullptr);
        DovraneTheme::setVariant(start, u"filled"_s);
        start->setEnabled(idle && hasStudents);
        connect(start, &QPushButton::clicked, this, [this] { run(_startOutboundTrip(), u"startOutbound"_s); });
        m_controls->addWidget(start);
    } else if (!m_day.outboundEnded) {
        const bool allowed = _outboundCanArriveSchool(m_students);
        auto *arrive = driverHomeButton(u"تم الوصول إلى المدرسة"_s, u"driverArriveSchool"_s,
                                        DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School, Qt::white),
                                        nullptr);
        // Whether the arrival is allowed changes the look, not whether the button can be pressed.
        // Pressed too early, _arriveSchool answers with a message saying what is still to be done.
        if (allowed)
            driverHomeFill(arrive, QColor::fromRgb(driverHomeArrivalBlue), 54);
        else
            DovraneTheme::setVariant(arrive, u"filled"_s);
        arrive->setProperty("arrivalAllowed", allowed);
        arrive->setEnabled(idle);
        connect(arrive, &QPushButton::clicked, this, [this] { run(_arriveSchool(m_students), u"arriveSchool"_s); });
        m_controls->addWidget(arrive);
        auto *hint = NorvoWidgetKit::centredLabel(
            u"لكل طالب: وصلت للطالب ← ركب أو غائب. وبعد إكمال الجميع أكد الوصول للمدرسة."_s, u"driverArriveHint"_s, nullptr);
        hint->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(driverHomeGrey).name()));
        m_controls->addWidget(hint);
    } else if (!m_day.returnStarted) {
        auto *start = driverHomeButton(u"تحديد ركاب العودة وبدء الرحلة"_s, u"driverStartReturn"_s, bus, nullptr);
        driverHomeTonal(start);
        start->setEnabled(idle && hasStudents);
        connect(start, &QPushButton::clicked, this, [this] { run(_prepareAndStartReturn(m_students), u"startReturn"_s); });
        m_controls->addWidget(start);
    } else if (m_day.returnEnded) {
        // A finished trip shows a note and, below it, the button for the next one.
        const QColor green = QColor::fromRgb(driverHomeGreen);
        auto *done = new QWidget;
        done->setAttribute(Qt::WA_TranslucentBackground);
        auto *doneRow = new QHBoxLayout(done);
        doneRow->setContentsMargins(0, 0, 0, 0);
        doneRow->setSpacing(10);
        doneRow->addWidget(NorvoWidgetKit::iconLabel(driverHomeIcon(DriverHomeGlyph::Tick, green), 26, done));
        QLabel *doneText = NorvoWidgetKit::label(u"تم إكمال هذه الرحلة"_s, u"driverTripCompleteText"_s, done);
        doneText->setStyleSheet(u"color: %1; font-weight: 800;"_s.arg(green.name()));
        doneRow->addWidget(doneText, 1);
        auto *card = new DovraneWatermarkCard(done, QMargins(16, 14, 16, 14));
        card->setObjectName(u"driverTripComplete"_s);
        m_controls->addWidget(card);
        QString label = u"بدء رحلة جديدة"_s;
        // After session 1 the label announces number 2. Without a session number of at least 1,
        // the label stays without one.
        if (m_day.sessionNo >= 1)
            label += u" • التالية "_s + QString::number(m_day.sessionNo + 1);
        auto *again = driverHomeButton(label, u"driverNewTrip"_s, bus, nullptr);
        DovraneTheme::setVariant(again, u"filled"_s);
        again->setEnabled(idle && hasStudents);
        // The same operation starts the first trip and each later one; it looks at the trip state
        // to tell whether a new trip has to be opened.
        connect(again, &QPushButton::clicked, this, [this] { run(_startOutboundTrip(), u"startOutbound"_s); });
        m_controls->addWidget(again);
    } else {
        auto *edit = driverHomeButton(u"تعديل ركاب العودة / تحديد غائب"_s, u"driverEditReturn"_s,
                                      driverHomeIcon(DriverHomeGlyph::PersonOff, QColor(DovraneTheme::navy)), nullptr);
        driverHomeTonal(edit);
        edit->setEnabled(idle);
        connect(edit, &QPushButton::clicked, this, [this] { run(_editReturnRiders(m_students), u"editReturn"_s); });
        m_controls->addWidget(edit);
        auto *end = driverHomeButton(u"إنهاء رحلة العودة وإيقاف التتبع والتنبيهات"_s, u"driverEndReturn"_s,
                                     driverHomeIcon(DriverHomeGlyph::Tick, Qt::white), nullptr);
        driverHomeFill(end, QColor::fromRgb(driverHomeRed), 54);
        // Enabled even while students are still on the bus: _endReturnTrip checks that and tells
        // the driver what remains.
        end->setEnabled(idle);
        connect(end, &QPushButton::clicked, this, [this] { run(_endReturnTrip(m_students), u"endReturn"_s); });
        m_controls->addWidget(end);
    }
}

void DriverHomePage::bar(const QString &text)
{
    NorvoSnackBar::show(this, text, kBarMs);
}

void DriverHomePage::run(QCoro::Task<> &&task, const QString &operation)
{
    // The task is tied to the page, so the signal is sent only if the page still exists when the
    // task ends. It reports the end of the operation, not its success: several operations finish
    // normally after showing an error message.
    QCoro::connect(std::move(task), this, [this, operation] { emit operationFinished(operation); });
}

void DriverHomePage::sendPushOnce(const QString &studentId, const QString &event, const QString &message)
{
    // Not waited for: the task keeps what it needs and never fails.
    QCoro::connect(m_pushOnce.sendStudentPushOnce(m_day.sessionNo, m_schoolId, m_driverId, studentId, event, message),
                   this, [] {});
}

// --- Loading

QCoro::Task<> DriverHomePage::_reload()
{
    QPointer<DriverHomePage> self(this);
    // Each load takes a number and gives up when a newer one exists. This can happen because the
    // refresh button is enabled again once the students are in, while the photos are still being
    // read: if load 5 starts then, load 4 finds the number changed and leaves its photos unused.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Set to null, not to an empty text, because redraw takes any text that is not null for an
    // error.
    m_loadError = QString();
    m_refresh->setEnabled(false);
    redraw();

    QList<QVariantMap> rows;
    QString failure;
    try {
        rows = co_await TransportService::assignedStudentsForDriver(m_driverId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "DriverHomePage: students not loaded:" << failure;
    }
    // A newer load replaces this one.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_refresh->setEnabled(true);
    if (!failure.isNull()) {
        m_loadError = failure;
        // After a failure the old students are dropped and the load ends here, so neither photos
        // nor trip state are read until the next refresh.
        m_students.clear();
        redraw();
        emit studentsShown();
        co_return;
    }
    m_students = std::move(rows);
    // The header depends on the number of students and is not part of redraw, so it is renewed
    // here.
    showHeader();
    redraw();
    emit studentsShown();

    // The official photos, all asked for at once (the tasks start as they are made).
    QStringList ids;
    std::vector<QCoro::Task<std::optional<QByteArray>>> reads;
    for (const QVariantMap &student : std::as_const(m_students)) {
        const QString id = driverHomeStudentId(student);
        // A skipped student enters neither list, so entry i of ids and entry i of reads belong
        // together. The loop below depends on that.
        if (id.isEmpty() || ids.contains(id))
            continue;
        ids.append(id);
        reads.push_back(TransportLocalPhotoStore::latest(u"students"_s, id));
    }
    QHash<QString, QByteArray> photos;
    for (size_t i = 0; i < reads.size(); ++i) {
        // The reads are already running, so awaiting them one after another takes about as long as
        // the slowest. This loop touches only local variables, so the page is checked once, after
        // it.
        std::optional<QByteArray> bytes = co_await std::move(reads[i]);
        if (bytes && !bytes->isEmpty())
            photos.insert(ids.at(qsizetype(i)), *bytes);
    }
    if (!self || generation != m_generation)
        co_return;
    m_officialPhotos = std::move(photos);
    // The map alone uses these photos, so the cards need no rebuild here.
    feedMap();

    // Read last, so until it arrives the controls show the trip state known before.
    co_await _loadTripState();
}

QCoro::Task<> DriverHomePage::_loadTripState()
{
    // A call made while another is still reading returns at once, without waiting for that answer
    // and without sending tripStateLoaded.
    if (m_tripLoading || m_schoolId.isEmpty() || m_driverId.isEmpty())
        co_return;
    QPointer<DriverHomePage> self(this);
    m_tripLoading = true;
    try {
        const QVariantMap answer = co_await TransportTripService::today(m_driverId, m_schoolId);
        if (self) {
            // The whole trip day is replaced, so the statuses set locally before the answer give
            // way to the service's.
            m_day = TransportTripDay::fromAnswer(answer);
            redraw();
        }
    } catch (const std::exception &e) {
        // The controls keep the last known state.
        qDebug().noquote() << "DriverHomePage: trip state not read:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike; if it stayed set, no later read would start.
    m_tripLoading = false;
    emit tripStateLoaded();
}

// --- Position sharing

QCoro::Task<bool> DriverHomePage::_ensureLocationPermission()
{
    QPointer<DriverHomePage> self(this);
    // The location service is checked before the permission, since a granted permission gives no
    // position while the service is off.
    if (!NorvoLocation::serviceEnabled()) {
        bar(u"فعّل خدمة الموقع GPS أولًا."_s);
        co_return false;
    }
    NorvoLocationPermission permission = NorvoLocation::permission();
    // Only a plain denial leads to a request. Any other answer short of granted goes straight to
    // the message below.
    if (permission == NorvoLocationPermission::Denied) {
        permission = co_await NorvoLocation::requestPermission();
        if (!self)
            co_return false;
    }
    if (permission != NorvoLocationPermission::Granted) {
        bar(u"يجب السماح للتطبيق بالوصول إلى الموقع حتى يتمكن المتعهد من متابعة السائق."_s);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> DriverHomePage::_startLocationSharing(QString tripType)
{
    // A start still waiting for its first fix counts as sharing, so that no second stream opens.
    if (m_sharing || m_sharingStarting) {
        bar(u"مشاركة الموقع مفعّلة حاليًا."_s);
        co_return;
    }
    QPointer<DriverHomePage> self(this);
    // Set before the first wait, so that a second start meanwhile is refused. Every way out below
    // that still has the page clears it again; otherwise sharing could not be started any more.
    m_sharingStarting = true;
    const bool allowed = co_await _ensureLocationPermission();
    if (!self)
        co_return;
    if (!allowed) {
        m_sharingStarting = false;
        co_return;
    }

    QString failure;
    try {
        const NorvoPosition fix = co_await NorvoLocation::currentPosition(kFirstFixTimeoutMs);
        if (!self)
            co_return;
        // Set before publishing, because _publishPosition reads the trip type from this member.
        m_tripType = tripType;
        takePosition(fix);
        // The first position is waited for, and an error from it ends the start before a stream is
        // opened. Later positions are treated more lightly, through publishStreamed.
        co_await _publishPosition(fix);
        if (!self)
            co_return;
        // A stream left from before is closed first, so that positions are not taken and sent
        // twice.
        closeStream();
        m_stream = NorvoLocation::openStream(kStreamDistanceMetres, this);
        connect(m_stream.data(), &NorvoPositionStream::positionUpdated, this, [this](const NorvoPosition &position) {
            takePosition(position);
            // Not waited for; a refused position is dropped and the stream goes on.
            QCoro::connect(publishStreamed(position), this, [] {});
        });
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_sharingStarting = false;
    // The error is shown here and not passed on, so a leg that calls this as its last step still
    // counts as done: the trip has started even if sharing has not.
    if (!failure.isNull()) {
        bar(u"تعذر تشغيل مشاركة الموقع: "_s + failure);
        co_return;
    }
    // From here on the page counts as sharing, and the redraw shows the note and the stop button.
    m_sharing = true;
    redraw();
    bar(tripType == kDriverReturn ? u"بدأت مشاركة الموقع لرحلة العودة."_s : u"بدأت مشاركة الموقع لرحلة الذهاب."_s);
}

QCoro::Task<> DriverHomePage::_publishPosition(NorvoPosition position)
{
    QPointer<DriverHomePage> self(this);
    // Copied before the wait, so this position goes out with the trip type it was taken under,
    // even if endSharing clears the member meanwhile.
    const QString contractorId = m_contractorId;
    const QString driverId = m_driverId;
    const QString schoolId = m_schoolId;
    const QString tripType = m_tripType;
    try {
        co_await TransportTrackingService::updateDriverLocation(contractorId, driverId, schoolId, tripType,
                                                                position.accuracy, position.heading,
                                                                position.coordinate.latitude(),
                                                                position.coordinate.longitude(), position.speed);
    } catch (const std::exception &e) {
        qDebug().noquote() << "DriverHomePage: position not published:" << NorvoWidgetKit::errorText(e);
        // Listeners hear of the failure too. The error is then thrown on: the start of sharing
        // needs it to stop, and publishStreamed swallows it.
        if (self)
            emit positionPublished(position.coordinate.latitude(), position.coordinate.longitude(), false);
        throw;
    }
    if (self)
        emit positionPublished(position.coordinate.latitude(), position.coordinate.longitude(), true);
}

QCoro::Task<> DriverHomePage::publishStreamed(NorvoPosition position)
{
    try {
        co_await _publishPosition(std::move(position));
    } catch (const std::exception &) {
        // Already logged by _publishPosition; the next fix is published as usual.
    }
}

void DriverHomePage::takePosition(const NorvoPosition &position)
{
    // Everything is redrawn, not just the car, since each position can change who is near and with
    // it the colours and texts of the cards.
    m_position = position;
    redraw();
}

void DriverHomePage::closeStream()
{
    if (!m_stream)
        return;
    // The member is emptied before the stream is cancelled, so code that runs during the cancel
    // already finds no stream. deleteLater keeps the object alive until control is back in the
    // event loop, in case the call came from one of its own signals.
    NorvoPositionStream *stream = m_stream.data();
    m_stream.clear();
    stream->cancel();
    stream->deleteLater();
}

QCoro::Task<> DriverHomePage::_stopLocationSharing()
{
    // A false answer means that the page is gone, so nothing below may touch it.
    const bool here = co_await endSharing();
    if (!here)
        co_return;
    redraw();
    bar(u"تم إيقاف مشاركة الموقع."_s);
}

QCoro::Task<bool> DriverHomePage::endSharing()
{
    QPointer<DriverHomePage> self(this);
    // The stream is closed before the service is told, so no new position follows the stop. During
    // that call m_sharing is still true, and a new start is refused until it has ended.
    closeStream();
    try {
        co_await TransportTrackingService::stopDriverLocation(m_contractorId, m_driverId, m_schoolId);
    } catch (const std::exception &e) {
        // The local sharing ends all the same.
        qDebug().noquote() << "DriverHomePage: sharing stop not told:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return false;
    m_sharing = false;
    m_tripType.clear();
    co_return true;
}

// --- The rules

QList<QVariantMap> DriverHomePage::_returnEligibleStudents(const QList<QVariantMap> &students) const
{
    QList<QVariantMap> eligible;
    for (const QVariantMap &student : students) {
        // Everyone not marked absent is eligible, including a student whose outbound status was
        // left at waiting.
        if (outboundStatusOf(driverHomeStudentId(student)) != kDriverAbsent)
            eligible.append(student);
    }
    return eligible;
}

bool DriverHomePage::_returnCanEnd(const QList<QVariantMap> &students) const
{
    if (!(m_day.returnStarted && !m_day.returnEnded))
        return false;
    // Each eligible student has to be delivered or marked as not riding. With one absent from the
    // morning, one delivered and one without a return status, the third holds the return open. If
    // nobody is eligible, the return can end.
    for (const QVariantMap &student : _returnEligibleStudents(students)) {
        const QString status = returnStatusOf(driverHomeStudentId(student));
        if (status != kDriverDelivered && status != kDriverNotBoarded)
            return false;
    }
    return true;
}

bool DriverHomePage::_outboundCanArriveSchool(const QList<QVariantMap> &students) const
{
    // An empty list does not allow the arrival, although the loop below would find nothing against
    // it.
    if (!(m_day.outboundStarted && !m_day.outboundEnded) || students.isEmpty())
        return false;
    for (const QVariantMap &student : students) {
        const QString status = outboundStatusOf(driverHomeStudentId(student));
        // Each student needs a final answer: one who is still waiting, or whose home has been
        // reached but who has not boarded, holds the arrival back.
        if (status != kDriverBoarded && status != kDriverAbsent)
            return false;
    }
    return true;
}

std::optional<double> DriverHomePage::_distanceToStudentHome(const QVariantMap &student) const
{
    // No distance is given without a valid driver position and a valid home point. Callers have to
    // keep this apart from a distance of zero.
    if (!m_position || !m_position->coordinate.isValid())
        return std::nullopt;
    const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(student);
    if (!home)
        return std::nullopt;
    return NorvoLocation::groundDistance(m_position->coordinate, *home);
}

bool DriverHomePage::_isStudentNear(const QVariantMap &student) const
{
    const std::optional<double> distance = _distanceToStudentHome(student);
    // An unknown distance counts as not near; a distance exactly at the limit counts as near.
    return distance && *distance <= kNearMetres;
}

// --- The legs of the trip

QCoro::Task<std::optional<QString>> DriverHomePage::failureOf(std::function<QCoro::Task<>()> call)
{
    QPointer<DriverHomePage> self(this);
    QString failure;
    try {
        // The function stays in this coroutine's frame until the awaited task has ended. That
        // matters because a lambda coroutine reads its captures from the lambda object, which
        // therefore has to outlive its waits.
        QCoro::Task<> task = call();
        co_await std::move(task);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The answer has three forms: no value when the page is gone, a null text when the call
    // succeeded, and the error's text when it failed. Callers have to test for the value first and
    // then use isNull.
    if (!self)
        co_return std::nullopt;
    co_return std::optional<QString>(failure);
}

QCoro::Task<> DriverHomePage::runLeg(std::function<QCoro::Task<>()> steps, QString done, QString failed)
{
    // The flag is set without being tested, so callers check it beforehand. The redraw then
    // disables the leg buttons.
    m_legOperation = true;
    redraw();
    auto attempt = failureOf(std::move(steps));
    const std::optional<QString> failure = co_await std::move(attempt);
    // The page is gone, and the flag with it, so no member may be touched any more.
    if (!failure)
        co_return;
    m_legOperation = false;
    redraw();
    // A failure shows the given opening followed by the error. On success a null done text means
    // no message, for steps that end with one of their own.
    if (!failure->isNull())
        bar(failed + *failure);
    else if (!done.isNull())
        bar(done);
}

QCoro::Task<> DriverHomePage::closeLeg()
{
    QPointer<DriverHomePage> self(this);
    // Sharing is stopped before the trip state is read, and it shows its own message. The caller's
    // closing message comes after that, once runLeg is done.
    co_await _stopLocationSharing();
    if (!self)
        co_return;
    co_await _loadTripState();
}

QCoro::Task<> DriverHomePage::_startOutboundTrip()
{
    if (m_legOperation)
        co_return;
    QPointer<DriverHomePage> self(this);
    // With an outbound leg already open, no second trip is started and the steps go straight to
    // position sharing.
    const bool startTrip = !m_day.outboundStarted || m_day.outboundEnded;
    auto steps = [this, self, startTrip]() -> QCoro::Task<> {
        if (startTrip) {
            co_await TransportTripService::startOutbound(m_contractorId, m_driverId, m_schoolId);
            if (!self)
                co_return;
            // The trip state is read before sharing starts, so the controls already show the open
            // leg while the first position is awaited, which can take a while.
            co_await _loadTripState();
            if (!self)
                co_return;
        }
        // Reports its own success or failure, which is why the leg below is given no closing
        // message.
        co_await _startLocationSharing(kDriverToSchool);
    };
    auto leg = runLeg(std::move(steps), QString(), u"تعذر بدء رحلة الذهاب: "_s);
    co_await std::move(leg);
}

QCoro::Task<> DriverHomePage::_arriveSchool(QList<QVariantMap> students)
{
    if (m_legOperation)
        co_return;
    // The button can be pressed before every student has a final status, so the rule is checked
    // here, before anything is sent.
    if (!_outboundCanArriveSchool(students)) {
        bar(u"حدد كل طالب: ركب أو غائب، وبعدها أكد الوصول إلى المدرسة."_s);
        co_return;
    }
    QPointer<DriverHomePage> self(this);
    auto steps = [this, self, students]() -> QCoro::Task<> {
        // The arrival is recorded first: if that fails, the error leaves these steps and no
        // student is told of an arrival.
        co_await TransportTripService::arriveSchool(m_driverId, m_schoolId);
        if (!self)
            co_return;
        // The push test gets its own copy of the statuses, so it does not depend on the page or on
        // a trip state read in the meantime.
        const QHash<QString, QString> outbound = m_day.outbound;
        TransportPushService::StudentTest boarded = [outbound](const QVariantMap &student) {
            // Students marked absent get no arrival message; those who boarded do.
            return outboundStatusText(outbound.value(driverHomeStudentId(student))) == kDriverBoarded;
        };
        co_await TransportPushService::sendToStudents(TransportPushService::kArrivedSchool,
                                                      TransportPushService::kArrivedSchoolText, m_schoolId, students,
                                                      std::move(boarded));
        if (!self)
            co_return;
        co_await closeLeg();
    };
    auto leg = runLeg(std::move(steps), u"تم تسجيل الوصول إلى المدرسة وإشعار الطلاب الذين ركبوا."_s,
                      u"تعذر تأكيد الوصول إلى المدرسة: "_s);
    co_await std::move(leg);
}

QCoro::Task<std::optional<QStringList>> DriverHomePage::chooseRiders(QList<QVariantMap> eligible, bool editing)
{
    // Who does not ride, by student id; everyone else rides.
    auto notRiding = std::make_shared<QSet<QString>>();
    QSet<QString> delivered;
    for (const QVariantMap &student : std::as_const(eligible)) {
        const QString id = driverHomeStudentId(student);
        // When a running return is edited, the sheet opens with the recorded state; for a new
        // return everyone starts as riding.
        if (editing && returnStatusOf(id) == kDriverNotBoarded)
            notRiding->insert(id);
        if (editing && returnStatusOf(id) == kDriverDelivered)
            delivered.insert(id);
    }

    auto *sheet = new QWidget;
    sheet->setObjectName(editing ? u"driverEditRidersSheet"_s : u"driverRidersSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    // The sheet takes at least 72 percent of the window's height: 576 pixels in a window 800 high.
    if (QWidget *top = window())
        sheet->setMinimumHeight(int(top->height() * 0.72));
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(18, 10, 18, 18);
    outer->setSpacing(10);
    outer->addWidget(driverHomeSheetHandle(sheet), 0, Qt::AlignHCenter);
    auto *heading = NorvoWidgetKit::boldLabel(editing ? u"تعديل طلاب رحلة العودة"_s : u"طلاب رحلة العودة"_s, sheet, 1.15);
    heading->setObjectName(u"driverRidersTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    outer->addWidget(heading);
    QLabel *hint = NorvoWidgetKit::centredLabel(
        editing ? u"إذا اكتشفت طالب غير موجود في السيارة، غيّره إلى غائب في الإياب."_s
                : u"الجميع محدد ✓ كراكبين. غيّر الطالب إلى × فقط إذا لم يركب."_s,
        u"driverRidersHint"_s, sheet);
    hint->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(driverHomeGrey).name()));
    outer->addWidget(hint);

    QVBoxLayout *rows = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"driverRidersList"_s, QMargins(0, 0, 0, 0), 0, &rows, sheet);
    const QColor green = QColor::fromRgb(driverHomeGreen);
    const QColor red = QColor::fromRgb(driverHomeRed);
    for (qsizetype i = 0; i < eligible.size(); ++i) {
        const QVariantMap &student = eligible.at(i);
        const QString id = driverHomeStudentId(student);
        if (i > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: #E4EAF0;"_s);
            rows->addWidget(divider);
        }
        auto *rowHost = new QWidget;
        rowHost->setObjectName(u"driverRiderRow"_s);
        rowHost->setProperty("studentId", id);
        auto *row = new QHBoxLayout(rowHost);
        row->setContentsMargins(4, 10, 4, 10);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::label(driverHomeCardName(student), u"driverRiderName"_s, rowHost);
        name->setFont(NorvoWidgetKit::bold(name->font()));
        texts->addWidget(name);
        QLabel *state = NorvoWidgetKit::label(QString(), u"driverRiderState"_s, rowHost);
        state->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(driverHomeGrey).name()));
        texts->addWidget(state);
        row->addLayout(texts, 1);
        // A student already brought home is shown but cannot be changed. The row has no toggle, so
        // this id cannot end up among those who do not ride.
        if (delivered.contains(id)) {
            state->setText(u"تم إنزال الطالب في المنزل"_s);
            rowHost->setEnabled(false);
            QLabel *house = NorvoWidgetKit::iconLabel(driverHomeIcon(DriverHomeGlyph::House, green), 28, rowHost);
            house->setObjectName(u"driverRiderDelivered"_s);
            row->addWidget(house);
        } else {
            auto *toggle = new QToolButton(rowHost);
            toggle->setObjectName(u"driverRiderToggle"_s);
            toggle->setFixedSize(40, 40);
            toggle->setIconSize(QSize(22, 22));
            toggle->setCursor(Qt::PointingHandCursor);
            // Draws the toggle and its text from the shared set. It is called once while the row
            // is built and again after each click, so the two cannot drift apart.
            const auto show = [toggle, state, notRiding, id, editing, green, red] {
                const bool riding = !notRiding->contains(id);
                toggle->setProperty("riding", riding);
                toggle->setIcon(driverHomeIcon(riding ? DriverHomeGlyph::Tick
                                                      : (editing ? DriverHomeGlyph::PersonOff : DriverHomeGlyph::Cross),
                                               Qt::white));
                toggle->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: 20px; }"_s.arg(
                    (riding ? green : red).name()));
                state->setText(riding ? u"راكب"_s : (editing ? u"غائب في الإياب"_s : u"لم يركب"_s));
            };
            show();
            connect(toggle, &QToolButton::clicked, toggle, [notRiding, id, show] {
                // Flips the choice: remove answers false when the id was not in the set, and then
                // it is put in.
                if (!notRiding->remove(id))
                    notRiding->insert(id);
                show();
            });
            row->addWidget(toggle);
        }
        rows->addWidget(rowHost);
    }
    rows->addStretch(1);
    outer->addWidget(scroll, 1);

    auto *confirm = driverHomeButton(editing ? u"حفظ التعديل"_s : u"تأكيد الركوب وبدء رحلة العودة"_s,
                                     editing ? u"driverEditRidersSave"_s : u"driverRidersConfirm"_s,
                                     editing ? driverHomeIcon(DriverHomeGlyph::Save, Qt::white)
                                             : TransportLocalPhotoAvatar::busIcon(),
                                     sheet);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    connect(confirm, &QPushButton::clicked, sheet, [sheet] {
        // Confirming is what closes the sheet with true; the check after the wait depends on this
        // value.
        if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
            bottom->close(true);
    });
    outer->addWidget(confirm);

    QPointer<DriverHomePage> self(this);
    const QVariant answer = co_await NorvoBottomSheet::show(this, sheet);
    // Any other answer, such as that of a sheet closed without confirming, means no choice, and
    // the callers then change nothing.
    if (!self || !(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return std::nullopt;
    // An empty list is a valid choice and says that everyone rides, unlike the missing value
    // returned above. The ids follow the order of the students.
    QStringList chosen;
    for (const QVariantMap &student : std::as_const(eligible)) {
        const QString id = driverHomeStudentId(student);
        if (notRiding->contains(id))
            chosen.append(id);
    }
    co_return chosen;
}

QCoro::Task<> DriverHomePage::_prepareAndStartReturn(QList<QVariantMap> students)
{
    if (m_legOperation)
        co_return;
    // Students absent on the way to school are left out of the sheet, of the call and of the
    // messages.
    const QList<QVariantMap> eligible = _returnEligibleStudents(students);
    if (eligible.isEmpty()) {
        bar(u"لا يوجد طلاب لرحلة العودة اليوم."_s);
        co_return;
    }
    QPointer<DriverHomePage> self(this);
    const std::optional<QStringList> chosen = co_await chooseRiders(eligible, false);
    // Another leg operation may have begun while the sheet was open, so the flag is checked a
    // second time.
    if (!self || !chosen || m_legOperation)
        co_return;
    const QStringList notBoarded = *chosen;
    auto steps = [this, self, eligible, notBoarded]() -> QCoro::Task<> {
        // The service is given those who do not ride; everyone else counts as riding.
        co_await TransportTripService::startReturn(m_contractorId, m_driverId, notBoarded, m_schoolId);
        if (!self)
            co_return;
        const QHash<QString, QString> outbound = m_day.outbound;
        // The two tests split the students who boarded in the morning. With A and B boarded, C
        // left at waiting and B marked as not riding, A is told of the ride home, B of not being
        // on it, and C gets neither message.
        TransportPushService::StudentTest ridingHome = [outbound, notBoarded](const QVariantMap &student) {
            const QString id = driverHomeStudentId(student);
            return outboundStatusText(outbound.value(id)) == kDriverBoarded && !notBoarded.contains(id);
        };
        TransportPushService::StudentTest leftBehind = [outbound, notBoarded](const QVariantMap &student) {
            const QString id = driverHomeStudentId(student);
            return outboundStatusText(outbound.value(id)) == kDriverBoarded && notBoarded.contains(id);
        };
        co_await TransportPushService::sendToStudents(TransportPushService::kBoardedReturn,
                                                      TransportPushService::kBoardedReturnText, m_schoolId, eligible,
                                                      std::move(ridingHome));
        if (!self)
            co_return;
        co_await TransportPushService::sendToStudents(TransportPushService::kReturnNotBoarded,
                                                      TransportPushService::kReturnNotBoardedText, m_schoolId, eligible,
                                                      std::move(leftBehind));
        if (!self)
            co_return;
        // Brings the new return leg into m_day before sharing starts, so the cards can already
        // offer the delivery button.
        co_await _loadTripState();
        if (!self)
            co_return;
        co_await _startLocationSharing(kDriverReturn);
    };
    auto leg = runLeg(std::move(steps), QString(), u"تعذر بدء رحلة العودة: "_s);
    co_await std::move(leg);
}

QCoro::Task<> DriverHomePage::_editReturnRiders(QList<QVariantMap> students)
{
    // Riders can be edited only while a return is running, since the call below would otherwise
    // start one.
    if (m_legOperation || !(m_day.returnStarted && !m_day.returnEnded))
        co_return;
    const QList<QVariantMap> eligible = _returnEligibleStudents(students);
    if (eligible.isEmpty())
        co_return;
    // Noted before the sheet opens, as the state to compare the new choice with.
    QSet<QString> wereNotBoarded;
    for (const QVariantMap &student : eligible) {
        const QString id = driverHomeStudentId(student);
        if (returnStatusOf(id) == kDriverNotBoarded)
            wereNotBoarded.insert(id);
    }
    QPointer<DriverHomePage> self(this);
    const std::optional<QStringList> chosen = co_await chooseRiders(eligible, true);
    if (!self || !chosen || m_legOperation)
        co_return;
    const QStringList notBoarded = *chosen;
    QStringList newlyNotBoarded;
    // Only students who have just been marked are told. If A was already marked and the choice is
    // now A and B, the message goes to B alone.
    for (const QString &id : notBoarded) {
        if (!wereNotBoarded.contains(id))
            newlyNotBoarded.append(id);
    }
    auto steps = [this, self, eligible, notBoarded, newlyNotBoarded]() -> QCoro::Task<> {
        // The same call that starts a return also records the edit. It carries the full list of
        // those not riding, not just the changes, so a student switched back to riding is simply
        // no longer in it.
        co_await TransportTripService::startReturn(m_contractorId, m_driverId, notBoarded, m_schoolId);
        if (!self)
            co_return;
        if (!newlyNotBoarded.isEmpty()) {
            TransportPushService::StudentTest newlyLeft = [newlyNotBoarded](const QVariantMap &student) {
                return newlyNotBoarded.contains(driverHomeStudentId(student));
            };
            co_await TransportPushService::sendToStudents(TransportPushService::kReturnNotBoarded,
                                                          TransportPushService::kReturnNotBoardedText, m_schoolId,
                                                          eligible, std::move(newlyLeft));
            if (!self)
                co_return;
        }
        // Sharing is left as it is: the return is already running, and only the statuses have to
        // be read again.
        co_await _loadTripState();
    };
    auto leg = runLeg(std::move(steps), u"تم تعديل طلاب رحلة العودة"_s, u"تعذر تعديل طلاب رحلة العودة: "_s);
    co_await std::move(leg);
}

QCoro::Task<> DriverHomePage::_endReturnTrip(QList<QVariantMap> students)
{
    if (m_legOperation)
        co_return;
    // As with the arrival, the button is open to early presses, and this check answers with what
    // is still to be done.
    if (!_returnCanEnd(students)) {
        bar(u"باقي طلاب راكبين. سجل نزولهم أولًا ثم أنهِ الرحلة."_s);
        co_return;
    }
    QPointer<DriverHomePage> self(this);
    auto steps = [this, self]() -> QCoro::Task<> {
        // The service has to accept the end first; if it fails, sharing goes on and the return
        // stays open.
        co_await TransportTripService::endReturn(m_driverId, m_schoolId);
        if (!self)
            co_return;
        co_await closeLeg();
    };
    auto leg = runLeg(std::move(steps), u"تم إنهاء رحلة العودة."_s, u"تعذر إنهاء رحلة العودة: "_s);
    co_await std::move(leg);
}

QCoro::Task<> DriverHomePage::_cancelCurrentTrip()
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"رجوع"_s, false, {}, false, false, u"driverCancelTripBack"_s});
    buttons.append(NorvoDialogs::Button{u"إلغاء الرحلة"_s, true, {}, true, true, u"driverCancelTripConfirm"_s});
    auto asked = NorvoDialogs::ask(this, u"إلغاء الرحلة؟"_s,
                                   u"ستنحذف الرحلة الحالية ويتوقف تتبع الموقع. إذا وصل إشعار سابق إلى جهاز الطالب فلا يمكن سحبه."_s,
                                   std::move(buttons), u"driverCancelTripDialog"_s);
    // The dialog is already open here, because ask runs up to its first wait when it is called.
    // That makes it possible to find the confirm button by name and colour it before the answer is
    // awaited.
    if (QDialog *dialog = NorvoDialogs::findOpen(u"driverCancelTripDialog"_s)) {
        if (auto *confirm = dialog->findChild<QPushButton *>(u"driverCancelTripConfirm"_s))
            driverHomeFill(confirm, QColor::fromRgb(driverHomeRed), 40);
    }
    QPointer<DriverHomePage> self(this);
    const QVariant answer = co_await std::move(asked);
    // Only a true answer cancels the trip; closing the dialog in another way gives no such value
    // and changes nothing.
    if (!self || !(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return;

    QString failure;
    try {
        co_await TransportTripService::cancelTrip(m_driverId, m_schoolId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        bar(u"تعذر إلغاء الرحلة: "_s + failure);
        co_return;
    }
    // Sharing ends only after the service has accepted the cancel. After a failed cancel the trip
    // is still running and its position is still sent.
    const bool here = co_await endSharing();
    if (!here)
        co_return;
    // The local state is cleared before the service is asked again, so the start button comes back
    // even if that read fails. The session number is left alone.
    m_day.outboundStarted = false;
    m_day.outboundEnded = false;
    m_day.returnStarted = false;
    m_day.returnEnded = false;
    m_day.outbound.clear();
    m_day.returnStatuses.clear();
    redraw();
    co_await _loadTripState();
    if (!self)
        co_return;
    bar(u"تم إلغاء الرحلة وإيقاف التتبع."_s);
}

// --- One student's events

QCoro::Task<std::optional<QString>> DriverHomePage::runStudentEvent(QString studentId,
                                                                   std::function<QCoro::Task<>()> call)
{
    // Marks the student as busy and redraws. Callers have already put the new status into m_day,
    // so the card shows it at once with its buttons disabled.
    m_inProgress.insert(studentId);
    redraw();
    auto attempt = failureOf(std::move(call));
    const std::optional<QString> failure = co_await std::move(attempt);
    if (failure)
        m_inProgress.remove(studentId);
    co_return failure;
}

QCoro::Task<> DriverHomePage::_setOutboundStudentEvent(QVariantMap student, QString event)
{
    const QString id = driverHomeStudentId(student);
    // Without an id there is nothing to record the event under, and a student with an event still
    // running has to wait for its end.
    if (id.isEmpty() || _studentEventBusy(id))
        co_return;
    // Whether there was an entry, and its exact text, are kept for a possible return to the old
    // state. The normalised status would not do, since it turns a missing or unknown entry into
    // waiting.
    const bool hadStatus = m_day.outbound.contains(id);
    const QString stored = m_day.outbound.value(id);
    const QString previous = outboundStatusText(stored);
    // Boarded has to follow arrived, and the driver is told so before anything is sent. Absent has
    // no such condition.
    if (event == kDriverBoarded && previous != kDriverArrived) {
        bar(u"سجّل وصلت للطالب أولًا، ثم ركب الطالب."_s);
        co_return;
    }
    if (event == previous)
        co_return;

    const QString name = driverHomeMessageName(student);
    // Set before the service answers, so the card changes at once; a failure takes it back below.
    m_day.outbound.insert(id, event);
    auto call = runStudentEvent(id, [this, event, id, name]() -> QCoro::Task<> {
        co_await TransportTripService::outboundStudentEvent(m_driverId, event, m_schoolId, id, name);
    });
    const std::optional<QString> failure = co_await std::move(call);
    if (!failure)
        co_return;
    // The messages go out only after the service has recorded the event. Boarded sends none at
    // this point; those students hear of the arrival at school later.
    if (failure->isNull()) {
        if (event == kDriverArrived)
            sendPushOnce(id, TransportPushService::kDriverAtHome, TransportPushService::kDriverAtHomeText);
        else if (event == kDriverAbsent)
            sendPushOnce(id, TransportPushService::kOutboundAbsent, TransportPushService::kOutboundAbsentText);
        redraw();
        // Not waited for: the card already shows the new status, and the service's answer replaces
        // the local trip day when it arrives.
        QCoro::connect(_loadTripState(), this, [] {});
        co_return;
    }
    // Restores exactly what was there before: the old text if there was an entry, otherwise no
    // entry at all.
    if (hadStatus)
        m_day.outbound.insert(id, stored);
    else
        m_day.outbound.remove(id);
    redraw();
    // The service's refusal for a wrong order is recognised by this phrase in the error text and
    // gets its own wording. Other errors are shown with the student's name.
    if (failure->contains(u"mark driver arrival first"_s))
        bar(u"يجب تسجيل وصلت للطالب أولًا ثم الضغط على ركب الطالب."_s);
    else
        bar(u"تعذر تحديث حالة "_s + name + u": "_s + *failure);
}

QCoro::Task<> DriverHomePage::_undoOutboundAbsent(QVariantMap student)
{
    const QString id = driverHomeStudentId(student);
    // The status is checked again at the click, since it may have changed since the button was
    // drawn.
    if (id.isEmpty() || _studentEventBusy(id) || outboundStatusOf(id) != kDriverAbsent)
        co_return;
    const QString name = driverHomeMessageName(student);
    const QString stored = m_day.outbound.value(id);
    // Undoing leads to arrived, not to the status before the absence. A student marked absent
    // straight from waiting can therefore be marked as boarded next.
    m_day.outbound.insert(id, kDriverArrived);
    auto call = runStudentEvent(id, [this, id, name]() -> QCoro::Task<> {
        co_await TransportTripService::outboundStudentEvent(m_driverId, kDriverArrived, m_schoolId, id, name);
    });
    const std::optional<QString> failure = co_await std::move(call);
    if (!failure)
        co_return;
    if (failure->isNull()) {
        redraw();
        QCoro::connect(_loadTripState(), this, [] {});
        bar(u"تم التراجع عن غياب "_s + name);
        co_return;
    }
    // Putting the old text back is enough here: an absent status means that there was an entry.
    m_day.outbound.insert(id, stored);
    redraw();
    bar(u"تعذر التراجع عن غياب "_s + name + u": "_s + *failure);
}

QCoro::Task<> DriverHomePage::_markDeliveredHome(QVariantMap student)
{
    const QString id = driverHomeStudentId(student);
    if (id.isEmpty() || _studentEventBusy(id))
        co_return;
    const bool hadStatus = m_day.returnStatuses.contains(id);
    const QString previous = m_day.returnStatuses.value(id);
    // A student already delivered is not recorded again, so no second message goes out. One marked
    // as not riding is not turned away here.
    if (previous == kDriverDelivered)
        co_return;
    const QString name = driverHomeMessageName(student);
    m_day.returnStatuses.insert(id, kDriverDelivered);
    auto call = runStudentEvent(id, [this, id, name]() -> QCoro::Task<> {
        co_await TransportTripService::deliveredHome(m_driverId, m_schoolId, id, name);
    });
    const std::optional<QString> failure = co_await std::move(call);
    if (!failure)
        co_return;
    if (failure->isNull()) {
        // The message follows a recorded delivery and goes out before the trip state is read
        // again, so it still uses the session number known now.
        sendPushOnce(id, TransportPushService::kDeliveredHome, TransportPushService::kDeliveredHomeText);
        redraw();
        QCoro::connect(_loadTripState(), this, [] {});
        co_return;
    }
    // As with the outbound events, a student who had no return status goes back to having none,
    // which brings the delivery button back.
    if (hadStatus)
        m_day.returnStatuses.insert(id, previous);
    else
        m_day.returnStatuses.remove(id);
    redraw();
    bar(u"تعذر تسجيل وصول "_s + name + u": "_s + *failure);
}
