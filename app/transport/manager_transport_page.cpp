/*
 * Gives a manager a transport hub for one school, with three screens behind it. The header switch
 * mirrors the transportEnabled flag of the school's record: a click only asks the backend, and the
 * record's next snapshot moves the switch and m_enabled, which gates the entries. The driver list
 * and the list of one driver's students redraw from live queries. The student search instead loads
 * its rows once per refresh, normalises the names, then filters in memory at each change of the
 * text and adds cards in batches as the list is scrolled.
 */
#include "transport/manager_transport_page.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/document_reference.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "transport/manager_contractors_page.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/arabic_text_fold.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_navigator_push.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Held as plain integers and turned into a QColor with fromRgba where used. That call reads the
// leading FF as full opacity, so a value written without it would come out transparent.
constexpr QRgb kTransportHubBlue = 0xFF075AA8;
constexpr QRgb kTransportHubLightBlue = 0xFF1496D4;
constexpr QRgb kTransportHubYellow = 0xFFFFD85A;
constexpr QRgb kTransportHubMuted = 0xFF667085;
constexpr QRgb kTransportHubIdleBus = 0xFFC3CAD4;
const QString kTransportSwitchProcedure = u"norvo_set_transport_enabled"_s;
const QString kTransportLockedText = u"فعّل النقل المدرسي أولًا."_s;

enum class TransportHubGlyph { Business, Badge, Search };

// The entries' glyphs, drawn in one colour on a transparent square (the toolkit has none of them).
QIcon transportHubIcon(TransportHubGlyph glyph, QColor colour)
{
    // Shapes are laid out on a 64 unit square and stroked with a round pen 5 wide. Filled shapes
    // switch the pen off first, because a stroke would widen them by 2.5 on each side.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case TransportHubGlyph::Business: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The handle is drawn first and reaches y 21, two units below the top of the body at 19,
        // so the body covers its lower edge and the two look joined.
        painter.drawRoundedRect(QRectF(23, 9, 18, 12), 3, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(7, 19, 50, 36), 6, 6);
        painter.setBrush(Qt::transparent);
        // Clear mode cuts the seam and the clasp out of the filled body, so whatever lies behind
        // the icon shows through. The seam takes the body's full width, x 7 to 57.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawRect(QRectF(7, 33, 50, 3));
        painter.drawRoundedRect(QRectF(28, 30, 8, 9), 2, 2);
        break;
    }
    case TransportHubGlyph::Badge: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(6, 14, 52, 40), 6, 6);
        painter.drawLine(QPointF(26, 8), QPointF(38, 8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(22, 30), 6, 6);
        painter.drawRoundedRect(QRectF(13, 38, 18, 8), 4, 4);
        painter.setPen(pen);
        painter.drawLine(QPointF(37, 28), QPointF(50, 28));
        painter.drawLine(QPointF(37, 39), QPointF(46, 39));
        break;
    }
    case TransportHubGlyph::Search: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(38, 26), 13, 13);
        // The handle starts at the rim of the lens: (47.5, 35.5) is 9.5 right of and 9.5 below the
        // centre, about 13.4 away for a radius of 13.
        painter.drawLine(QPointF(47.5, 35.5), QPointF(58, 46));
        painter.drawLine(QPointF(6, 16), QPointF(18, 16));
        painter.drawLine(QPointF(6, 30), QPointF(18, 30));
        painter.drawLine(QPointF(6, 44), QPointF(34, 44));
        break;
    }
    }
    return QIcon(pixmap);
}

// The bus at the end of a search result: filled in the hub's blue for a linked student, outlined in
// light grey for one without a driver.
QPixmap transportSearchBusDrawn(bool linked, int side, qreal ratio)
{
    if (linked)
        return DovraneIconBadge::tintedPixmap(TransportLocalPhotoAvatar::busIcon(), QSizeF(side, side),
                                              QColor::fromRgba(kTransportHubBlue), ratio);
    // At side 26 and ratio 2 the pixmap has 52 pixels a side but is still painted in logical units
    // up to 26. Without the ratio set on it, the drawing would fill only a quarter of the area.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is laid out on a 24 unit grid and scaled to the wanted side: 26 gives a unit of
    // about 1.08, so the 1.6 pen becomes about 1.73 wide.
    const qreal u = side / 24.0;
    painter.setPen(QPen(QColor::fromRgba(kTransportHubIdleBus), 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(3 * u, 4 * u, 18 * u, 14 * u), 3 * u, 3 * u);
    painter.drawLine(QPointF(3 * u, 11 * u), QPointF(21 * u, 11 * u));
    painter.drawLine(QPointF(12 * u, 4 * u), QPointF(12 * u, 11 * u));
    painter.drawEllipse(QPointF(7.5 * u, 19.5 * u), 1.8 * u, 1.8 * u);
    painter.drawEllipse(QPointF(16.5 * u, 19.5 * u), 1.8 * u, 1.8 * u);
    return pixmap;
}

// The two buses drawn once per size and pixel ratio.
QPixmap transportSearchBus(bool linked, int side, qreal ratio)
{
    // Kept for the life of the program, because the search rebuilds its cards as the user types
    // and would otherwise paint the same bus again for each one. It grows only with new
    // combinations of state, size and ratio.
    static QHash<QString, QPixmap> drawn;
    // A linked bus of side 26 at ratio 2 has the key "1:26:2". The ratio belongs in it, so a
    // window on a screen with another scale gets a bus drawn for that scale.
    const QString key = u"%1:%2:%3"_s.arg(linked).arg(side).arg(ratio);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, transportSearchBusDrawn(linked, side, ratio));
    return *found;
}

QLabel *transportHeavyLabel(const QString &text, QWidget *parent, qreal scale, QRgb colour)
{
    QLabel *label = NorvoWidgetKit::boldLabel(text, parent, scale);
    QFont font = label->font();
    font.setWeight(QFont::ExtraBold);
    label->setFont(font);
    // name() gives the colour as #rrggbb without its alpha, so 0xFF102A43 reaches the style sheet
    // as #102a43.
    label->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(colour).name()));
    return label;
}

// Coloured through the palette: a style sheet per label is parsed per label, which a search
// rebuilding its cards at every keystroke pays for each time.
QLabel *transportGreyLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    // The palette is copied, changed in one role and set back, so the label keeps its other
    // colours.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kTransportHubMuted));
    label->setPalette(palette);
    return label;
}

QLabel *transportChevron(QWidget *parent)
{
    // The screens are laid out right to left, so an arrow pointing left is the one that leads
    // onward.
    auto *chevron = new QLabel(parent);
    chevron->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x98, 0xA2, 0xB3))
                           .pixmap(22, 22));
    return chevron;
}

// An entry of the hub: a flat card with the icon in a tinted box, the heavy title, the subtitle and
// a chevron; the whole card is the tap target.
DovraneWatermarkCard *transportHubAction(const QString &objectName, const QIcon &icon, const QString &title,
                                         const QString &subtitle, std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new DovraneIconBadge(icon, QColor::fromRgba(kTransportHubBlue), 48, content), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *titleLabel = transportHeavyLabel(title, content, 1.05, 0xFF102A43);
    // The child names are built from the card's own: managerTransportDrivers gets
    // managerTransportDriversTitle and managerTransportDriversSubtitle. Renaming an entry
    // therefore renames these too.
    titleLabel->setObjectName(objectName + u"Title"_s);
    texts->addWidget(titleLabel);
    texts->addWidget(transportGreyLabel(subtitle, objectName + u"Subtitle"_s, content));
    row->addLayout(texts, 1);
    row->addWidget(transportChevron(content), 0, Qt::AlignVCenter);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20,
                                          std::move(onTap));
    card->setObjectName(objectName);
    return card;
}

// True only for a stored boolean true. A text "true" or a number 1 would pass toBool() alone, but
// the type check turns both into false, as it does a missing field.
bool transportFlagTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

// --- The hub's header card: the school, the switch and its status line.

class ManagerTransportHeader : public QWidget
{
public:
    ManagerTransportHeader(const QString &schoolName, std::function<void(bool)> onSwitch)
        : m_onSwitch(std::move(onSwitch))
    {
        setObjectName(u"managerTransportHeader"_s);
        // The rounded ground is painted in paintEvent; a translucent background lets the page show
        // at the corners outside the curve.
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 18, 20, 18);
        row->setSpacing(14);
        auto *bus = new QLabel(this);
        bus->setObjectName(u"managerTransportHeaderBus"_s);
        bus->setPixmap(DovraneIconBadge::tintedPixmap(TransportLocalPhotoAvatar::busIcon(), QSizeF(58, 58),
                                                      QColor::fromRgba(kTransportHubYellow), devicePixelRatioF()));
        row->addWidget(bus, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel *name = transportHeavyLabel(schoolName, this, 1.2, 0xFFFFFFFF);
        name->setObjectName(u"managerTransportSchoolName"_s);
        texts->addWidget(name);
        m_status = NorvoWidgetKit::label(QString(), u"managerTransportStatus"_s, this);
        m_status->setStyleSheet(u"color: rgba(255, 255, 255, 0.92);"_s);
        texts->addWidget(m_status);
        row->addLayout(texts, 1);
        m_switch = new QCheckBox(this);
        m_switch->setObjectName(u"managerTransportSwitch"_s);
        m_switch->setToolTip(u"النقل المدرسي"_s);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        // The switch shows the stored flag only: a click is put back at once and the change asked
        // for; the record's next reading moves it.
        QObject::connect(m_switch, &QCheckBox::clicked, this, [this](bool checked) {
            // The argument already holds the wanted state, so putting the switch back first loses
            // nothing. With transport off, a click arrives with true, the box returns to off, and
            // the callback is then asked for true.
            setSwitchedOn(m_on);
            m_onSwitch(checked);
        });
        // Gives the status line its first text; the header reads as off until a record has
        // arrived.
        setSwitchedOn(false);
    }

    // The one place that moves the switch, which keeps m_on, the box and the status line in step.
    // Signals are blocked around setChecked, so a change made from code emits no toggled signal.
    void setSwitchedOn(bool on)
    {
        m_on = on;
        m_switch->blockSignals(true);
        m_switch->setChecked(on);
        m_switch->blockSignals(false);
        m_status->setText(on ? u"🔓 النقل المدرسي مفعّل"_s : u"🔒 النقل المدرسي متوقف"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient starts at the top right, where a right-to-left row begins, and runs to the
        // opposite corner.
        QLinearGradient ground(rect().topRight(), rect().bottomLeft());
        ground.setColorAt(0, QColor::fromRgba(kTransportHubBlue));
        ground.setColorAt(1, QColor::fromRgba(kTransportHubLightBlue));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
    }

private:
    const std::function<void(bool)> m_onSwitch;
    // The last state given to setSwitchedOn, not the one the user asked for; a click is reset to
    // it.
    bool m_on = false;
    QLabel *m_status = nullptr;
    QCheckBox *m_switch = nullptr;
};

// --- The hub

ManagerTransportPage::ManagerTransportPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerTransportPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"إدارة النقل"_s, u"managerTransport"_s);
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"managerTransportList"_s, QMargins(16, 8, 16, 16), 12, &column);

    // The header knows nothing of the backend: it calls back with the wanted state, and the page
    // runs the request as a coroutine with itself as context.
    m_header = new ManagerTransportHeader(m_schoolName, [this](bool on) { QCoro::connect(_setEnabled(on), this, [] {}); });
    column->addWidget(m_header);
    column->addSpacing(4);

    // Wraps an opener into a tap handler. The openers passed below capture nothing, as they must
    // to convert to a plain function pointer, and receive the page as an argument instead.
    const auto entry = [this](QWidget *(*open)(const ManagerTransportPage &)) {
        return [this, open] {
            // Read at the tap and not when the entry is built, so the same cards serve both states
            // and follow the record without being redrawn.
            if (!m_enabled) {
                _locked();
                return;
            }
            // The target page is created only past the check, so a locked entry builds no page and
            // starts none of its queries.
            DovraneNavigatorPush::open(this, open(*this));
        };
    };
    column->addWidget(transportHubAction(
        u"managerTransportContractors"_s, transportHubIcon(TransportHubGlyph::Business, Qt::white), u"المتعهدون"_s,
        u"إضافة المتعهد وإظهار اسم المستخدم وكلمة المرور."_s,
        entry([](const ManagerTransportPage &p) { return openContractors(p.m_schoolId, p.m_schoolName); })));
    column->addWidget(transportHubAction(
        u"managerTransportDrivers"_s, transportHubIcon(TransportHubGlyph::Badge, Qt::white), u"السائقون"_s,
        u"مشاهدة السائقين والطلاب المرتبطين بكل سائق فقط."_s,
        entry([](const ManagerTransportPage &p) { return openDrivers(p.m_schoolId); })));
    column->addWidget(transportHubAction(
        u"managerTransportSearch"_s, transportHubIcon(TransportHubGlyph::Search, Qt::white), u"البحث عن طالب"_s,
        u"ابحث عن الطالب واعرف السائق المرتبط به مباشرة."_s,
        entry([](const ManagerTransportPage &p) { return openStudentSearch(p.m_schoolId); })));
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92), 1);

    // The school's document is listened to rather than read once, which is how a change of the
    // flag, made here or elsewhere, gets back to the header.
    m_schoolStream = NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(m_schoolId).snapshots();
    connect(m_schoolStream.data(), &DocumentSnapshotStream::snapshot, this,
            [this](const DocumentSnapshot &school) { applySchool(school.data()); });
    // Transport stays off on screen while the record cannot be read.
    connect(m_schoolStream.data(), &DocumentSnapshotStream::error, this,
            [](const QString &message) { qDebug().noquote() << "ManagerTransportPage:" << message; });
}

// Releasing the stream ends the subscription.
ManagerTransportPage::~ManagerTransportPage() = default;

bool ManagerTransportPage::transportEnabledOf(const std::optional<QVariantMap> &school)
{
    // A missing record, a missing field and a value that is not a boolean each count as off.
    return school && transportFlagTrue(school->value(u"transportEnabled"_s));
}

void ManagerTransportPage::applySchool(const std::optional<QVariantMap> &school)
{
    // The state is set first, then the header, and the signal comes last, so a slot on
    // schoolApplied sees the new values.
    m_enabled = transportEnabledOf(school);
    m_readSchool = true;
    m_header->setSwitchedOn(m_enabled);
    Q_EMIT schoolApplied();
}

QCoro::Task<> ManagerTransportPage::_setEnabled(bool enabled)
{
    // The page may be closed while the request is pending; the pointer is tested after the wait,
    // before the snack bar or the signal uses the page.
    QPointer self(this);
    QVariantMap arguments{{u"p_school_id"_s, m_schoolId}, {u"p_enabled"_s, enabled}};
    // Decides only the message and the signal. m_enabled is not written here even on success:
    // applySchool alone sets it from the record, so the screen cannot run ahead of what is stored.
    bool changed = false;
    try {
        co_await NorvoBackend::instance().rest().rpc(kTransportSwitchProcedure, std::move(arguments));
        changed = true;
    } catch (const std::exception &e) {
        // No message: the switch keeps showing the stored state.
        qDebug().noquote() << "ManagerTransportPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (changed)
        NorvoSnackBar::show(this, enabled ? u"تم تفعيل النقل المدرسي."_s
                                          : u"تم إيقاف النقل المدرسي مع إبقاء البيانات محفوظة."_s);
    // Emitted after a failed request as well, with false, so an observer learns that the attempt
    // is over either way.
    Q_EMIT switchChangeFinished(changed);
}

void ManagerTransportPage::_locked()
{
    // Reached from an entry tapped while m_enabled is false; the hub stays where it is and only
    // says what to switch on first.
    NorvoSnackBar::show(this, kTransportLockedText);
}

// Builds the page without a parent. The hub's tap handler passes the result straight on to the
// navigator, and the two openers below work the same way.
QWidget *ManagerTransportPage::openContractors(QString schoolId, QString schoolName)
{
    return new ManagerContractorsPage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerTransportPage::openDrivers(QString schoolId)
{
    return new ManagerDriversViewPage(std::move(schoolId));
}

QWidget *ManagerTransportPage::openStudentSearch(QString schoolId)
{
    return new ManagerStudentDriverSearchPage(std::move(schoolId));
}

// --- The drivers of the school

ManagerDriversViewPage::ManagerDriversViewPage(QString schoolId, QWidget *parent)
    : TransportLiveListPage(u"السائقون"_s, u"managerDrivers"_s, parent), m_schoolId(std::move(schoolId))
{
    setObjectName(u"managerDriversViewPage"_s);
    // Keeps a few cards together at the top instead of spreading them over the height.
    list()->setAlignment(Qt::AlignTop);
    // Connected before listen(), so a first result that came at once would still be passed on as
    // driversShown.
    connect(this, &TransportLiveListPage::listShown, this, &ManagerDriversViewPage::driversShown);
    // The query itself limits the drivers to this school, so showSnapshot needs no filter of its
    // own. The text is the heading for a failure and ends in a line break that leaves room for the
    // details.
    listen(NorvoFirestoreCompat::instance().collection(u"transport_drivers"_s).where(u"schoolId"_s, m_schoolId).snapshots(),
           u"تعذر تحميل السائقين:\n"_s);
}

ManagerDriversViewPage::~ManagerDriversViewPage() = default;

QString ManagerDriversViewPage::driverSubtitleOf(const QVariantMap &driver)
{
    // Two lines: "Van • 12" and, below it, the phone. The separator and the line break are fixed,
    // so they stay even where a field is blank.
    return RecordText::of(driver, u"vehicleType"_s) + u" • "_s + RecordText::of(driver, u"vehicleNumber"_s) + u'\n'
           + RecordText::of(driver, u"phone"_s);
}

void ManagerDriversViewPage::showSnapshot(const QuerySnapshot &snapshot)
{
    // Every snapshot starts the list anew, so the numbers and object names below always follow the
    // order of the latest one.
    QVBoxLayout *cards = startList();
    // Set before either call of finish(), so the count already fits the list when the drawing is
    // completed; it is zero for an empty snapshot.
    m_count = int(snapshot.size());
    if (snapshot.isEmpty()) {
        finish(u"لا يوجد سائقون مضافون من المتعهد حتى الآن."_s);
        return;
    }
    for (int i = 0; i < snapshot.size(); ++i) {
        const QueryDocumentSnapshot &document = snapshot.documents().at(i);
        const QVariantMap driver = document.data();
        const QString id = document.id();
        // Object names count from 0 while the number on the photo counts from 1: the first driver
        // is managerDriverCard_0 with number 1.
        const QString suffix = u"_"_s + QString::number(i);
        const QString name = RecordText::of(driver, u"fullName"_s).trimmed();
        const QString title = name.isEmpty() ? u"سائق"_s : name;
        const QString opened = name.isEmpty() ? u"السائق"_s : name;

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new TransportNumberedPhotoAvatar(u"drivers"_s, id, title,
                                                        transportHubIcon(TransportHubGlyph::Badge, Qt::black), i + 1, 24,
                                                        false, {}, content);
        avatar->setObjectName(u"managerDriverAvatar"_s + suffix);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, content, 1.05);
        titleLabel->setObjectName(u"managerDriverName"_s + suffix);
        texts->addWidget(titleLabel);
        texts->addWidget(transportGreyLabel(driverSubtitleOf(driver), u"managerDriverSubtitle"_s + suffix, content));
        row->addLayout(texts, 1);
        row->addWidget(transportChevron(content), 0, Qt::AlignVCenter);
        // The handler keeps its own copies of the id and the name, because the document belongs to
        // the snapshot and the card may be tapped long after that has gone. The students page is
        // created at the tap.
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18,
                                              [this, id, opened] {
                                                  DovraneNavigatorPush::open(this, new DriverStudentsViewPage(id, opened));
                                              });
        card->setObjectName(u"managerDriverCard"_s + suffix);
        card->setProperty("driverId", id);
        cards->addWidget(card);
    }
    finish();
}

// --- The students of one driver

DriverStudentsViewPage::DriverStudentsViewPage(QString driverId, QString driverName, QWidget *parent)
    : TransportLiveListPage(u"طلاب "_s + driverName, u"driverStudents"_s, parent), m_driverId(std::move(driverId)),
      m_driverName(std::move(driverName))
{
    // Base classes are initialised before members, so the page title has read driverName by the
    // time it is moved into m_driverName.
    setObjectName(u"driverStudentsViewPage"_s);
    list()->setSpacing(8);
    list()->setAlignment(Qt::AlignTop);
    connect(this, &TransportLiveListPage::listShown, this, &DriverStudentsViewPage::studentsShown);
    // Asks for every assignment of the driver, whether or not transport is enabled on it;
    // showSnapshot leaves out those that are not.
    listen(NorvoFirestoreCompat::instance()
               .collection(u"transport_assignments"_s)
               .where(u"driverId"_s, m_driverId)
               .snapshots(),
           u"تعذر تحميل طلاب السائق:\n"_s);
}

DriverStudentsViewPage::~DriverStudentsViewPage() = default;

void DriverStudentsViewPage::showSnapshot(const QuerySnapshot &snapshot)
{
    QVBoxLayout *cards = startList();
    // Filtered into a list of its own before anything is drawn, because the count, the numbering
    // and the empty text must all follow the enabled links. Of five assignments with three
    // enabled, the cards run from 1 to 3; with none enabled, the empty text appears although the
    // snapshot holds documents.
    QList<QueryDocumentSnapshot> linked;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        if (transportFlagTrue(document.data().value(u"transportEnabled"_s)))
            linked << document;
    }
    m_count = int(linked.size());
    if (linked.isEmpty()) {
        finish(u"لا يوجد طلاب مرتبطون بهذا السائق."_s);
        return;
    }
    for (int i = 0; i < linked.size(); ++i) {
        const QVariantMap link = linked.at(i).data();
        const QString suffix = u"_"_s + QString::number(i);
        // The assignment's own document id stands in where the record has no studentId. The result
        // picks the photo and is set as the card's studentId property.
        const QString studentId = RecordText::first(link, {u"studentId"_s}, linked.at(i).id());
        const QString stored = RecordText::of(link, u"studentName"_s).trimmed();
        const QString name = stored.isEmpty() ? u"طالب"_s : stored;
        // The section is joined on only when it holds text: grade "Fifth" with section "B" reads
        // "Fifth - B", and with a blank section just "Fifth".
        QString subtitle = RecordText::of(link, u"gradeName"_s);
        const QString section = RecordText::of(link, u"sectionName"_s).trimmed();
        if (!section.isEmpty())
            subtitle += u" - "_s + section;

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, studentId, name,
                                                        TransportNumberedPhotoAvatar::personIcon(), i + 1, 22, false, {},
                                                        content);
        avatar->setObjectName(u"driverStudentAvatar"_s + suffix);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = NorvoWidgetKit::boldLabel(name, content, 1.05);
        titleLabel->setObjectName(u"driverStudentName"_s + suffix);
        texts->addWidget(titleLabel);
        texts->addWidget(transportGreyLabel(subtitle, u"driverStudentSubtitle"_s + suffix, content));
        row->addLayout(texts, 1);
        // Given no tap handler, so these cards open nothing further.
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
        card->setObjectName(u"driverStudentCard"_s + suffix);
        card->setProperty("studentId", studentId);
        cards->addWidget(card);
    }
    finish();
}

// --- The search of a student's driver

ManagerStudentDriverSearchPage::ManagerStudentDriverSearchPage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId))
{
    setObjectName(u"managerStudentDriverSearchPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"البحث عن طالب"_s, u"studentSearch"_s);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"studentSearchRefresh"_s);
    m_refresh->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    bar->addWidget(m_refresh);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The loading bar, the failure text and the content share this column, and showState shows the
    // one that fits m_state. Inside the content, filter() in turn chooses between the message and
    // the result list.
    m_progress = DovraneListPage::progress(u"studentSearchLoading"_s, body);
    bodyColumn->addWidget(m_progress, 0, Qt::AlignCenter);
    m_failureLabel = NorvoWidgetKit::centredLabel(QString(), u"studentSearchFailure"_s, body);
    m_failureLabel->hide();
    bodyColumn->addWidget(m_failureLabel, 1);

    m_content = new QWidget(body);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(16, 8, 16, 0);
    contentColumn->setSpacing(8);
    m_field = new QLineEdit(m_content);
    m_field->setObjectName(u"studentSearchField"_s);
    m_field->setPlaceholderText(u"اكتب جزءًا من اسم الطالب"_s);
    NorvoWidgetKit::setUpTextBox(m_field);
    m_field->addAction(transportHubIcon(TransportHubGlyph::Search, QColor::fromRgba(kTransportHubMuted)),
                       QLineEdit::LeadingPosition);
    m_clear = m_field->addAction(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Error,
                                                             QColor::fromRgba(kTransportHubMuted)),
                                 QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"studentSearchClear"_s);
    m_clear->setToolTip(u"مسح البحث"_s);
    // Hidden while the field is empty; filter() shows it again as soon as there is text to clear.
    m_clear->setVisible(false);
    // Clearing emits textChanged, which runs filter() and so brings back the opening prompt
    // without further code here.
    connect(m_clear, &QAction::triggered, m_field, &QLineEdit::clear);
    connect(m_field, &QLineEdit::textChanged, this, [this] { filter(); });
    contentColumn->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الطالب"_s, m_field, m_content));
    contentColumn->addWidget(m_field);
    m_message = NorvoWidgetKit::centredLabel(QString(), u"studentSearchMessage"_s, m_content);
    contentColumn->addWidget(m_message, 1);
    m_scroll = DovraneScrollList::column(u"studentSearchList"_s, QMargins(0, 4, 0, 16), 8, &m_list, m_content);
    m_scroll->setObjectName(u"studentSearchScroll"_s);
    m_list->setAlignment(Qt::AlignTop);
    m_scroll->hide();
    contentColumn->addWidget(m_scroll, 1);
    // More cards as the list nears its end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // With a scroll maximum of 3000, reaching 2600 adds the next batch, so new cards are there
        // before the user hits the end. The first test stops this once every result has its card.
        if (m_cards < m_results.size() && value >= m_scroll->verticalScrollBar()->maximum() - 400)
            addCards();
    });
    // Hidden until the rows have arrived, so nobody can type into a search that has nothing to
    // look through.
    m_content->hide();
    bodyColumn->addWidget(m_content, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92), 1);

    // Comes last because it calls showState() at once, which uses the progress bar, the failure
    // label and the content built above.
    _reload();
}

ManagerStudentDriverSearchPage::~ManagerStudentDriverSearchPage() = default;

QString ManagerStudentDriverSearchPage::_normalize(const QString &text)
{
    using F = ArabicTextFold;
    // Stored names and typed text both pass through this one rule, and they match only because
    // they are folded alike. A change here takes effect on both sides, but names already in
    // m_normalizedNames keep the old form until the next load.
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::OtherMarks, F::Fold::AlefHamza | F::Fold::AlefMaqsura,
                                  F::Blanks::Keep, true, false, true};
    return F::apply(text, rule);
}

void ManagerStudentDriverSearchPage::_reload()
{
    // Each load carries its own number, and only the holder of the latest may write its result. If
    // refresh is pressed while load 1 is pending, load 2 begins, and the answer of load 1 is
    // dropped whichever comes first.
    const quint64 generation = ++m_generation;
    m_state = LoadState::Loading;
    // Shows the loading bar before the request starts. The text in the field is left alone, so the
    // same search is applied again to the new rows.
    showState();
    QCoro::connect(load(generation), this, [] {});
}

QCoro::Task<> ManagerStudentDriverSearchPage::load(quint64 generation)
{
    // Tested before m_generation is read after the wait, since that member exists only while the
    // page does.
    QPointer self(this);
    QList<QVariantMap> rows;
    QString failure;
    bool failed = false;
    try {
        rows = co_await TransportService::managerSchoolStudentsWithTransport(m_schoolId);
    } catch (const std::exception &e) {
        // The failure is only noted here. Whether it may be shown depends on the check below, so
        // an overtaken load cannot replace newer rows with its error.
        failed = true;
        failure = NorvoWidgetKit::errorText(e);
    }
    // A later load (or the screen's end) has taken over.
    if (!self || generation != m_generation)
        co_return;
    if (failed) {
        // The rows of an earlier load stay in memory but out of sight, because showState hides the
        // whole content for this state.
        m_state = LoadState::Failed;
        m_failure = failure;
    } else {
        m_state = LoadState::Loaded;
        // m_students and m_normalizedNames run in parallel: the name at index i belongs to the row
        // at index i. They must be replaced together, as m_results holds indices that are looked
        // up in both.
        m_students = std::move(rows);
        m_normalizedNames.clear();
        m_normalizedNames.reserve(m_students.size());
        // as_const keeps the loop from detaching the list, which a range-for over a non-const
        // QList may do.
        for (const QVariantMap &student : std::as_const(m_students))
            m_normalizedNames << _normalize(RecordText::of(student, u"fullName"_s));
    }
    showState();
    Q_EMIT loadFinished();
}

void ManagerStudentDriverSearchPage::showState()
{
    // Each of the three parts is tied to one value of m_state, so no two of them are visible
    // together.
    m_progress->setVisible(m_state == LoadState::Loading);
    m_failureLabel->setVisible(m_state == LoadState::Failed);
    m_content->setVisible(m_state == LoadState::Loaded);
    if (m_state == LoadState::Failed)
        m_failureLabel->setText(u"تعذر تحميل طلاب المدرسة:\n"_s + m_failure);
    if (m_state != LoadState::Loaded)
        return;
    // Run again after each load, because the results on screen hold indices into the rows that
    // were just replaced.
    filter();
    // The field takes the focus after the first successful load only, so a later refresh does not
    // pull it away from where the user is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_field->setFocus();
    }
}

void ManagerStudentDriverSearchPage::filter()
{
    m_clear->setVisible(!m_field->text().isEmpty());
    // The old cards, the indices and the card count are reset together. addCards continues from
    // m_cards, so a leftover count would skip the first results of the new search.
    NorvoWidgetKit::clearLayout(m_list);
    m_results.clear();
    m_cards = 0;
    const QString query = _normalize(m_field->text());
    // Tested on the normalised text, so input of which nothing remains counts as no search. The
    // clear button goes by the raw text and is still offered then.
    if (query.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"اكتب اسم الطالب للبحث."_s);
        m_message->show();
        return;
    }
    // Results are kept as indices, in the order of the loaded rows. Matches at rows 0 and 2 give
    // m_results {0, 2}, so the second card shows row 2.
    for (int i = 0; i < m_normalizedNames.size(); ++i) {
        if (m_normalizedNames.at(i).contains(query))
            m_results << i;
    }
    if (m_results.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد نتيجة مطابقة في هذه المدرسة."_s);
        m_message->show();
        return;
    }
    m_message->hide();
    // Moving the bar can fire valueChanged and, through it, addCards. The results and the count
    // already belong to the new search by now, so that would merely draw the first batch a little
    // earlier.
    m_scroll->verticalScrollBar()->setValue(0);
    m_scroll->show();
    addCards();
}

void ManagerStudentDriverSearchPage::addCards()
{
    // Draws one batch beyond the cards already there and stops at the last result. If a batch were
    // 20, then 45 results would take three calls: 0 to 19, 20 to 39 and 40 to 44.
    const int end = qMin(int(m_results.size()), m_cards + cardsPerBatch);
    for (int n = m_cards; n < end; ++n) {
        // Two steps: n is the place among the results, and m_results turns it into the row of
        // m_students.
        const QVariantMap &student = m_students.at(m_results.at(n));
        const QString suffix = u"_"_s + QString::number(n);
        const QString stored = RecordText::of(student, u"fullName"_s);
        const QString name = stored.isEmpty() ? u"طالب"_s : stored;
        const QString grade = RecordText::of(student, u"gradeName"_s).trimmed();
        const QString section = RecordText::of(student, u"sectionName"_s).trimmed();
        // Collected first and joined afterwards, so a missing grade or section leaves no stray
        // separator; with both missing, a fixed text says that the class is not set.
        QStringList classParts;
        if (!grade.isEmpty())
            classParts << grade;
        if (!section.isEmpty())
            classParts << u"شعبة "_s + section;
        const bool linked = transportFlagTrue(student.value(u"transportEnabled"_s));
        const QString driverName = RecordText::of(student, u"driverName"_s).trimmed();
        // The flag decides before the name does: without it the student counts as not linked even
        // if a driver's name is stored, and with it a blank name still reads as linked to a
        // driver.
        const QString driver = linked ? (driverName.isEmpty() ? u"مرتبط بسائق"_s : driverName) : u"غير مرتبط بسائق"_s;

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        // The number counts the matches of this search and not the school's students, so the same
        // student can carry another number after the next keystroke.
        auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, RecordText::of(student, u"studentId"_s), name,
                                                        TransportNumberedPhotoAvatar::personIcon(), n + 1, 22, false, {},
                                                        content);
        avatar->setObjectName(u"studentSearchAvatar"_s + suffix);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::boldLabel(name, content, 1.05);
        title->setObjectName(u"studentSearchName"_s + suffix);
        texts->addWidget(title);
        texts->addWidget(transportGreyLabel(classParts.isEmpty() ? u"الصف غير محدد"_s : classParts.join(u" • "_s),
                                            u"studentSearchClass"_s + suffix, content));
        texts->addWidget(transportGreyLabel(u"السائق: "_s + driver, u"studentSearchDriver"_s + suffix, content));
        row->addLayout(texts, 1);
        auto *bus = new QLabel(content);
        bus->setObjectName(u"studentSearchBus"_s + suffix);
        bus->setProperty("linked", linked);
        // Comes from the cache, so a whole batch of cards paints each kind of bus at most once.
        bus->setPixmap(transportSearchBus(linked, 26, devicePixelRatioF()));
        row->addWidget(bus, 0, Qt::AlignVCenter);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
        card->setObjectName(u"studentSearchCard"_s + suffix);
        card->setProperty("studentId", RecordText::of(student, u"studentId"_s));
        m_list->addWidget(card);
    }
    // Marks where the next call goes on; the scroll handler compares it with the number of results
    // to see whether any are left.
    m_cards = end;
}
