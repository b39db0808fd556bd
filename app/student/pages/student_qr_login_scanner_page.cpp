/*
 * Shows the live camera picture and ends the page with a student's credentials as soon as a QR
 * code decodes into them. Showing the page starts the camera; its frames go through takeFrame to
 * the view for painting and, at a limited rate, to a worker thread for decoding. The texts found
 * come back to the GUI thread through a queued call and reach _onDetect, which accepts or rejects
 * them. Two flags steer this: after an accepted code or a camera failure, startCamera does
 * nothing.
 */
#include "student/pages/student_qr_login_scanner_page.h"

#include "dovrane_theme.h"
#include "qr/norvo_qr_reader.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"

#include <QCamera>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace {

const QString scannerPromptText = u"وجّه الكاميرا نحو QR الخاص بحساب الطالب"_s;
const QString scannerRejectedText = u"هذا QR ليس لحساب طالب في تطبيق الدوفران"_s;
const QString scannerCameraFailedText = u"تعذر تشغيل الكاميرا. تأكد من منح التطبيق صلاحية الكاميرا ثم حاول مجددًا."_s;

// Only a guide for the eye: the whole frame is decoded, so a code outside this square counts as
// well.
constexpr int scannerAimSide = 260;
constexpr int scannerMessageSide = 18;
constexpr int scannerMessageBottom = 34;
// Frames are decoded at most this often, and never while one is still being decoded.
constexpr qint64 scannerDecodeGapMs = 250;
// How long a camera may take to report that it runs before it counts as failed.
constexpr int scannerStartLimitMs = 4000;

// The camera's picture scaled to cover the body, the aiming frame over it, and the two texts laid
// out on top.
class StudentQrScannerView : public QWidget
{
public:
    explicit StudentQrScannerView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"studentQrScannerView"_s);
        // Qt does not clear the background of an opaque widget, so paintEvent must cover the whole
        // rectangle itself; its black fill does that even before the first frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // 296 by 420: the aiming square always fits, and the message box keeps a positive width.
        setMinimumSize(scannerAimSide + 2 * scannerMessageSide, scannerAimSide + 160);

        message = NorvoWidgetKit::centredLabel(QString(), u"studentQrScannerMessage"_s, this);
        // Navy at 87 % opacity.
        message->setStyleSheet(u"color: white; font-weight: bold; font-size: 14pt;"
                               " background-color: rgba(12, 49, 82, 222); border-radius: 14px; padding: 14px;"_s);

        cameraError = NorvoWidgetKit::centredLabel(scannerCameraFailedText, u"studentQrScannerCameraError"_s, this);
        cameraError->setStyleSheet(u"color: white; background: transparent;"_s);
        cameraError->hide();
    }

    // Frames arriving faster than the view repaints replace one another; only the latest is drawn.
    void setFrame(QImage image)
    {
        frame = std::move(image);
        update();
    }

    QLabel *message = nullptr;
    QLabel *cameraError = nullptr;

    // No layout manages the two labels, so this must run after a resize, a new text or showing the
    // error. In a 400 by 700 view, a message 60 high gets a box 364 wide at x 18, y 606.
    void layOut()
    {
        const int boxWidth = width() - 2 * scannerMessageSide;
        const int boxHeight = message->heightForWidth(boxWidth);
        message->setGeometry(scannerMessageSide, height() - scannerMessageBottom - boxHeight, boxWidth, boxHeight);
        const int errorWidth = qMax(0, width() - 48);
        const int errorHeight = cameraError->heightForWidth(errorWidth);
        cameraError->setGeometry((width() - errorWidth) / 2, (height() - errorHeight) / 2, errorWidth, errorHeight);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layOut(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // isHidden reads the label's own hide flag, not whether the page is on screen, so it
        // serves as the "camera failed" state; the last picture is then no longer drawn.
        if (!frame.isNull() && cameraError->isHidden()) {
            // Cover: the picture fills the body, cut at the sides that stick out.
            const QSizeF shown = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            // A 1280 by 720 frame in a 400 by 600 body is scaled by 600/720 to about 1067 by 600,
            // and starts at x = -333, so both sides are cut equally.
            const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                                shown.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame);
        }
        // Without a camera there is nothing to aim at: the message alone takes the middle.
        if (!cameraError->isHidden())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the path: keep the whole 3 px border inside the 260 px square.
        const QRectF aim(QPointF((width() - scannerAimSide) / 2.0, (height() - scannerAimSide) / 2.0),
                         QSizeF(scannerAimSide, scannerAimSide));
        painter.drawRoundedRect(aim.adjusted(1.5, 1.5, -1.5, -1.5), 28, 28);
    }

private:
    QImage frame;
};

// The cast is unchecked: the argument must be the view that the constructor stores in m_view.
StudentQrScannerView *scannerView(QWidget *view)
{
    return static_cast<StudentQrScannerView *>(view);
}

} // namespace

StudentQrLoginScannerPage::StudentQrLoginScannerPage(QWidget *parent)
    : QWidget(parent), m_decoder(std::make_unique<QThreadPool>())
{
    setObjectName(u"studentQrLoginScannerPage"_s);
    // A pool of its own lets the destructor wait for this page's decodes alone, and a single
    // thread keeps them one after another.
    m_decoder->setMaxThreadCount(1);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"studentQrScannerBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#studentQrScannerBar { background-color: #0C3152; }"_s);
    QLabel *title = nullptr;
    QHBoxLayout *barRow = DovranePageBar::create(this, u"مسح QR الطالب"_s, u"studentQrScanner"_s, &title);
    barRow->setContentsMargins(8, 6, 8, 6);
    bar->setLayout(barRow);
    // The bar's own sheets: white on navy in place of the theme's navy on white.
    title->setStyleSheet(u"color: white; font-size: 21px; font-weight: 800; background: transparent;"_s);
    if (auto *back = findChild<QPushButton *>(u"studentQrScannerBack"_s)) {
        back->setStyleSheet(u"QPushButton { color: white; background: transparent; border: none; padding: 8px 12px; }"
                            " QPushButton:hover { text-decoration: underline; }"_s);
    }

    auto *view = new StudentQrScannerView(this);
    m_view = view;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(view, 1);

    // Needs m_view, so it comes after the view is stored.
    setMessage(scannerPromptText);
}

StudentQrLoginScannerPage::~StudentQrLoginScannerPage()
{
    stopCamera();
    // Waits for a decode still running; its answer finds no page and is dropped.
    m_decoder->waitForDone();
}

bool StudentQrLoginScannerPage::cameraAvailable()
{
    // Tells only that a device is listed; one that is present but cannot start is caught in
    // startCamera.
    return !QMediaDevices::videoInputs().isEmpty();
}

void StudentQrLoginScannerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startCamera();
}

void StudentQrLoginScannerPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopCamera();
}

void StudentQrLoginScannerPage::startCamera()
{
    if (m_accepted || m_cameraFailed)
        return;
    // A page shown again restarts the same camera, session and sink, so the signal connections are
    // not made twice.
    if (m_camera) {
        m_camera->start();
        return;
    }
    if (!cameraAvailable()) {
        showCameraFailure();
        return;
    }
    m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_camera, &QCamera::errorOccurred, this, [this] { showCameraFailure(); });
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &StudentQrLoginScannerPage::takeFrame);
    m_camera->start();
    // An error already set when start returns is handled at once, without arming the timer below.
    if (m_camera->error() != QCamera::NoError) {
        showCameraFailure();
        return;
    }
    QPointer<QCamera> camera(m_camera);
    QTimer::singleShot(scannerStartLimitMs, this, [this, camera] {
        // A page hidden within the limit has stopped its own camera, so an inactive camera counts
        // as a failure only while the page is visible.
        if (camera && !camera->isActive() && isVisible() && !m_accepted)
            showCameraFailure();
    });
}

void StudentQrLoginScannerPage::stopCamera()
{
    if (m_camera)
        m_camera->stop();
}

void StudentQrLoginScannerPage::showCameraFailure()
{
    // A failure may be reported by the error signal, the check after start and the timer; only the
    // first has an effect.
    if (m_cameraFailed)
        return;
    m_cameraFailed = true;
    stopCamera();
    StudentQrScannerView *view = scannerView(m_view);
    view->cameraError->show();
    view->layOut();
    view->update();
}

void StudentQrLoginScannerPage::setMessage(const QString &message)
{
    m_message = message;
    StudentQrScannerView *view = scannerView(m_view);
    view->message->setText(message);
    // The box grows upwards from a fixed bottom margin, so a text of another height needs a new
    // geometry.
    view->layOut();
    view->message->update();
    emit messageChanged(message);
}

void StudentQrLoginScannerPage::takeFrame(const QVideoFrame &frame)
{
    // Skipping invalid frames leaves the last good picture on the view.
    if (m_accepted || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    scannerView(m_view)->setFrame(image);
    decodeLater(image);
}

void StudentQrLoginScannerPage::decodeLater(const QImage &frame)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Frames that come too early are dropped, not queued. The gap runs from start to start: after
    // a decode begun at 1000 ms and finished at 1100, a frame at 1200 is skipped and one at 1250
    // is taken.
    if (m_decoding || now - m_lastDecodeMs < scannerDecodeGapMs)
        return;
    m_decoding = true;
    m_lastDecodeMs = now;
    QPointer<StudentQrLoginScannerPage> self(this);
    m_decoder->start([self, frame] {
        const QStringList texts = NorvoQrReader::read(frame);
        // Posted to the application object because the page may be gone by then. The check of
        // self, the flag and _onDetect all run on the GUI thread, so m_decoding needs no lock.
        QMetaObject::invokeMethod(
            qApp,
            [self, texts] {
                if (!self)
                    return;
                // Cleared before _onDetect, which may pop the page, so no member is touched here
                // afterwards.
                self->m_decoding = false;
                self->_onDetect(texts);
            },
            Qt::QueuedConnection);
    });
}

// The first text that decodes into credentials wins and the rest are ignored; blank texts are
// passed over without a message.
void StudentQrLoginScannerPage::_onDetect(const QStringList &texts)
{
    if (m_accepted)
        return;
    for (const QString &code : texts) {
        const QString text = code.trimmed();
        if (text.isEmpty())
            continue;
        if (const std::optional<StudentQrCredentials> credentials = StudentQrCredentials::tryDecode(text)) {
            // Set before the camera stops and the page is popped, so that late frames and results
            // are ignored and the page is popped once.
            m_accepted = true;
            stopCamera();
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->popPage(this, QVariant::fromValue(*credentials));
            return;
        }
        // A foreign code held before the camera is read up to about four times a second;
        // remembering it sets the message once instead of on every read.
        if (text != m_lastRejected) {
            m_lastRejected = text;
            setMessage(scannerRejectedText);
        }
    }
}

// Decodes on the calling thread, without the camera, the worker or the time gap, and hands the
// texts of all images to _onDetect in one call.
void StudentQrLoginScannerPage::detectImages(const QList<QImage> &images)
{
    QStringList texts;
    for (const QImage &image : images)
        texts << NorvoQrReader::read(image);
    _onDetect(texts);
}
