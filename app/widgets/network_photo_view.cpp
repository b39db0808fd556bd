/*
 * Loads a picture in a coroutine started by the constructor, then draws it with zoom and pan. The
 * drawn rectangle is derived at each paint from the widget's size, the fill mode, the zoom and the
 * pan, so no scaled copy is kept. Input handlers change only the zoom and pan; clampPan() then
 * limits the pan to what the picture's overhang allows. Until a picture arrives, and after a
 * failure, the image is null, and the geometry and input code treats that as nothing to show or
 * move.
 */
#include "widgets/network_photo_view.h"

#include "services/network_image_fetch.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_line_icons.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kNetworkPhotoGround(0xF1, 0xF4, 0xF8);
const QColor kNetworkPhotoMuted(0x8A, 0x99, 0xA8);

} // namespace

NetworkPhotoView::NetworkPhotoView(QString address, QWidget *parent, const QString &namePrefix)
    : QWidget(parent), m_address(std::move(address)), m_background(kNetworkPhotoGround)
{
    setObjectName(namePrefix);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::OpenHandCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(namePrefix + u"Loading"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    layout->addWidget(m_progress, 0, Qt::AlignCenter);

    m_failed = new QWidget(this);
    m_failed->setObjectName(namePrefix + u"Error"_s);
    auto *failedColumn = new QVBoxLayout(m_failed);
    failedColumn->setAlignment(Qt::AlignCenter);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    m_failedIcon = new QLabel(m_failed);
    m_failedIcon->setObjectName(namePrefix + u"ErrorIcon"_s);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(m_failedIcon, 0, Qt::AlignCenter);
    m_failedText = NorvoWidgetKit::centredLabel(QString(), namePrefix + u"ErrorText"_s, m_failed);
    m_failedText->hide();
    failedColumn->addWidget(m_failedText);
    m_failed->hide();
    layout->addWidget(m_failed, 0, Qt::AlignCenter);
    refreshFailureIcon();

    // The coroutine begins running right here, up to its first wait, so this call must follow the
    // creation of the widgets it shows and hides.
    QCoro::connect(load(), this, [] {});
}

void NetworkPhotoView::setFill(Fill fill)
{
    // The size at zoom 1 depends on the fill mode, so an old zoom and pan would show another part
    // of the picture.
    m_fill = fill;
    m_zoom = 1.0;
    m_pan = {};
    update();
}

void NetworkPhotoView::setZoomRange(qreal minimum, qreal maximum)
{
    // The limits are widened to take in 1: asking for (2, 3) gives (1, 3). A double click relies
    // on this, as it sets the zoom to 1 without clamping.
    m_minZoom = std::min<qreal>(minimum, 1.0);
    m_maxZoom = std::max<qreal>(maximum, 1.0);
    m_zoom = std::clamp(m_zoom, m_minZoom, m_maxZoom);
    clampPan();
    setCursor(zoomable() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void NetworkPhotoView::setBackground(const QColor &colour, qreal cornerRadius)
{
    m_background = colour;
    m_cornerRadius = cornerRadius;
    update();
}

void NetworkPhotoView::setFailureText(const QString &text)
{
    m_failedText->setText(text);
    m_failedText->setVisible(!text.isEmpty());
}

void NetworkPhotoView::setFailureIconSide(int side)
{
    m_failureIconSide = side;
    refreshFailureIcon();
}

void NetworkPhotoView::refreshFailureIcon()
{
    const QIcon icon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::BrokenImage, kNetworkPhotoMuted);
    m_failedIcon->setPixmap(icon.pixmap(QSize(m_failureIconSide, m_failureIconSide), devicePixelRatioF()));
}

QSize NetworkPhotoView::sizeHint() const
{
    if (m_image.isNull())
        return QSize(480, 260);
    const int width = 480;
    // A 1600 x 900 picture gives 480 x 270. The inner max below keeps the upper bound from falling
    // under the lower one, which std::clamp does not allow.
    const int height = int(std::lround(width * double(m_image.height()) / std::max(1, m_image.width())));
    return QSize(width, std::clamp(height, minimumHeight(), std::max(minimumHeight(), maximumHeight())));
}

QCoro::Task<> NetworkPhotoView::load()
{
    // The widget may be destroyed during the wait. This pointer lives in the coroutine's frame, so
    // it can be tested afterwards before any member is touched.
    QPointer self(this);
    QImage image;
    try {
        const QByteArray bytes = co_await NetworkImageFetch::get(m_address);
        // Bytes that cannot be decoded give a null image, and a caught exception leaves it null
        // too, so both end in the Failed branch below.
        image = QImage::fromData(bytes);
    } catch (const std::exception &e) {
        qDebug().noquote() << "NetworkPhotoView:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_image = image;
    m_progress->hide();
    if (m_image.isNull()) {
        m_failed->show();
        setCursor(Qt::ArrowCursor);
        setState(State::Failed);
    } else {
        // sizeHint() now follows the picture's proportions instead of the 480 x 260 placeholder,
        // and the layout has to ask again.
        updateGeometry();
        setState(State::Shown);
    }
    update();
}

void NetworkPhotoView::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

bool NetworkPhotoView::zoomable() const
{
    return m_maxZoom > m_minZoom;
}

// The picture's size at zoom 1: fitted whole, or covering the widget.
QSizeF NetworkPhotoView::baseSize() const
{
    if (m_image.isNull())
        return {};
    // For an 800 x 400 picture in a 400 x 400 widget, Fit gives 400 x 200 and Crop gives 800 x
    // 400, with 200 px hanging over at the left and right.
    return QSizeF(m_image.size())
        .scaled(QSizeF(size()), m_fill == Fill::Crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
}

// The picture at zoom 1, scaled about the centre and moved by the pan.
QRectF NetworkPhotoView::shownRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF shown = baseSize() * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_pan;
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void NetworkPhotoView::setZoom(qreal zoom)
{
    zoomAbout(QRectF(rect()).center(), zoom);
}

void NetworkPhotoView::zoomAbout(QPointF at, qreal zoom)
{
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    if (m_image.isNull() || qFuzzyCompare(zoom, m_zoom))
        return;
    // The point under the cursor stays where it is.
    const QPointF centre = QRectF(rect()).center() + m_pan;
    // With the cursor 100 px right of the picture's centre, going from zoom 1 to 1.25 would push
    // that point to 125, so the pan moves by -25. This needs the old m_zoom, hence the assignment
    // after it. Near an edge clampPan() may still shift the point.
    m_pan += (at - centre) * (1.0 - zoom / m_zoom);
    m_zoom = zoom;
    clampPan();
    update();
}

// The zoomed picture never leaves a gap on a side it could cover; smaller than the widget, it
// stays centred.
void NetworkPhotoView::clampPan()
{
    const QSizeF shown = baseSize() * m_zoom;
    // Half of the overhang is the farthest the centre may move. A 400 x 200 base at zoom 2 in a
    // 400 x 400 widget is 800 x 400: the pan may go 200 px either way in x and stays 0 in y.
    const qreal spareX = std::max(0.0, (shown.width() - width()) / 2);
    const qreal spareY = std::max(0.0, (shown.height() - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -spareX, spareX));
    m_pan.setY(std::clamp(m_pan.y(), -spareY, spareY));
}

void NetworkPhotoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(shownRect(), m_image);
}

void NetworkPhotoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new widget size changes both the base size and the overhang, so a pan that was allowed
    // before may now leave a gap.
    clampPan();
}

void NetworkPhotoView::wheelEvent(QWheelEvent *event)
{
    if (m_image.isNull() || !zoomable()) {
        QWidget::wheelEvent(event);
        return;
    }
    // A usual wheel notch is 120 units and multiplies the zoom by 1.25; two give 1.5625, and a
    // notch back divides again. Finer devices send smaller deltas, which become fractional steps.
    const qreal steps = event->angleDelta().y() / 120.0;
    zoomAbout(event->position(), m_zoom * std::pow(1.25, steps));
    event->accept();
}

void NetworkPhotoView::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    QWidget::mousePressEvent(event);
}

void NetworkPhotoView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_image.isNull() || !zoomable()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Adds only the movement since the last event. After dragging 50 px past the limit, moving
    // back 10 px moves the picture 10 px at once, because the excess was clamped away and not
    // stored.
    m_pan += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    clampPan();
    update();
}

void NetworkPhotoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!zoomable()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_zoom = 1.0;
    m_pan = {};
    update();
}
