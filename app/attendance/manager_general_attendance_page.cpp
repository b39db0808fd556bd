/*
 * Builds the frame of the attendance page: a bar with an alerts and a PDF button above two tabs.
 * The constructor stores the allowed schools and the local day before it builds the widgets. Each
 * button starts a coroutine, and a pair of setters shows that work as running by disabling the
 * button, taking away its icon and turning its ring.
 */
#include "attendance/manager_general_attendance_page.h"

#include "services/norvo_clock.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor generalAttendanceRed(0xC6, 0x28, 0x28);
const QColor generalAttendanceNavy(0x0C, 0x31, 0x52);

// The alerts button's bell, drawn: the toolkit's standard icons have none.
QIcon generalAttendanceBell(const QColor &colour)
{
    // Twice the 22 by 22 icon size of the button, which leaves detail for dense screens.
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath bell;
    bell.moveTo(22, 6);
    // The outline mirrors itself around x = 22: each point on the left has a partner whose x adds
    // up to 44 with it, such as 11 and 33. A change on one side needs the same on the other.
    bell.cubicTo(13, 6, 11, 14, 11, 21);
    bell.lineTo(11, 29);
    bell.lineTo(7, 34);
    bell.lineTo(37, 34);
    bell.lineTo(33, 29);
    bell.lineTo(33, 21);
    bell.cubicTo(33, 14, 31, 6, 22, 6);
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(22, 38), 4, 4);
    painter.drawEllipse(QPointF(22, 5), 2.5, 2.5);
    return QIcon(pixmap);
}

QToolButton *generalAttendanceHeaderButton(QWidget *page, const QIcon &icon, const QString &tip, const QString &name)
{
    auto *button = new QToolButton(page);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    // The button shows no text, so the tip also serves as the name that screen readers announce.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(38, 38);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A small spinner over the middle of a header button, shown while its work runs.
DovraneBusyRing *generalAttendanceRing(QToolButton *button, const QString &name)
{
    // The button is the ring's parent, so the ring moves and is deleted with it. Centring happens
    // only here, which works because the button already has its fixed size.
    auto *ring = new DovraneBusyRing(generalAttendanceNavy, 20, 2.4, button);
    ring->setObjectName(name);
    ring->move((button->width() - ring->width()) / 2, (button->height() - ring->height()) / 2);
    return ring;
}

QIcon generalAttendancePdfIcon(QWidget *page)
{
    return page->style()->standardIcon(QStyle::SP_FileIcon);
}

} // namespace

// The time is made local before its date is taken. At 22:30 UTC in a zone three hours ahead it is
// already 01:30 of the next day, and the register has to open on that day.
ManagerGeneralAttendancePage::ManagerGeneralAttendancePage(QStringList allowedSchoolIds, QWidget *parent)
    : QWidget(parent), m_scope{std::move(allowedSchoolIds)}, m_selectedDate(NorvoClock::now().toLocalTime().date())
{
    setObjectName(u"managerGeneralAttendancePage"_s);
    setProperty("schoolIds", m_scope.allowedSchoolIds);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    buildUi();
}

// The fields and lists own their subscriptions: they end with the page.
ManagerGeneralAttendancePage::~ManagerGeneralAttendancePage() = default;

QString ManagerGeneralAttendancePage::dateKey() const
{
    // Zero-padded and in the same format as the report's day key, so both can be compared as text.
    return m_selectedDate.toString(u"yyyy-MM-dd"_s);
}

void ManagerGeneralAttendancePage::buildUi()
{
    QHBoxLayout *bar = DovranePageBar::create(this, u"سجل الغياب العام"_s, u"generalAttendance"_s);
    m_alertsButton = generalAttendanceHeaderButton(this, generalAttendanceBell(generalAttendanceRed),
                                                   u"تنبيهات الغياب"_s, u"generalAttendanceAlerts"_s);
    m_alertsRing = generalAttendanceRing(m_alertsButton, u"generalAttendanceAlertsRing"_s);
    // The page is the context of the connection, so the empty continuation is dropped if the page
    // is destroyed first.
    connect(m_alertsButton, &QToolButton::clicked, this, [this] { QCoro::connect(showAbsenceAlerts(), this, [] {}); });
    m_pdfButton = generalAttendanceHeaderButton(this, generalAttendancePdfIcon(this), u"تصدير PDF"_s,
                                                u"generalAttendancePdf"_s);
    m_pdfRing = generalAttendanceRing(m_pdfButton, u"generalAttendancePdfRing"_s);
    connect(m_pdfButton, &QToolButton::clicked, this, [this] { QCoro::connect(showPdfCenter(), this, [] {}); });
    bar->addWidget(m_alertsButton);
    bar->addWidget(m_pdfButton);

    auto *tabs = new QTabWidget;
    tabs->setObjectName(u"generalAttendanceTabs"_s);
    tabs->setDocumentMode(true);
    tabs->addTab(buildRegisterTab(), u"تسجيل اليوم"_s);
    tabs->addTab(buildSummaryTab(), u"مشاهدة السجل"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    // The stretch of 1 gives the tabs all the height that the bar leaves.
    layout->addWidget(new DovraneScreenBackground(tabs, 0.035, 0.92, this), 1);
}

// The header's buttons follow the two busy flags.
void ManagerGeneralAttendancePage::setExportingPdf(bool exporting)
{
    // Flag, button and ring change together here. The disabled button keeps a second click from
    // starting another export, so every call with true needs a later one with false, on failure
    // too, or the button stays disabled.
    m_exportingPdf = exporting;
    m_pdfButton->setEnabled(!exporting);
    m_pdfButton->setIcon(exporting ? QIcon() : generalAttendancePdfIcon(this));
    m_pdfRing->setRunning(exporting);
}

void ManagerGeneralAttendancePage::setLoadingAlerts(bool loading)
{
    m_loadingAlerts = loading;
    m_alertsButton->setEnabled(!loading);
    // The icon is emptied while loading because the ring turns in the same place; afterwards the
    // bell is drawn anew.
    m_alertsButton->setIcon(loading ? QIcon() : generalAttendanceBell(generalAttendanceRed));
    m_alertsRing->setRunning(loading);
}
