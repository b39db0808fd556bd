#include "student/pages/lesson_photo_viewer.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "student/pages/student_lesson_plans_page.h"
#include "student/utils/lesson_image_archive.h"
#include "student/utils/lesson_photo_fetch.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kLessonPhotoGround(0xF1, 0xF4, 0xF8);
const QColor kLessonPhotoMuted(0x8A, 0x99, 0xA8);

QString lessonPhotoField(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

} // namespace

// --- saving -----------------------------------------------------------------------------------

LessonPhotoDownloads::LessonPhotoDownloads(QObject *parent) : QObject(parent) {}

QString LessonPhotoDownloads::keyOf(const QVariantMap &record)
{
    const QString id = RecordText::documentId(record).trimmed();
    return id.isEmpty() ? lessonPhotoField(record, u"imageUrl"_s) : id;
}

QString LessonPhotoDownloads::_fileNameFor(const QVariantMap &record, qint64 milliseconds)
{
    const QString key = lessonPhotoField(record, u"imageKey"_s).toLower();
    const QString extension = key.endsWith(u".png"_s) ? u"png"_s : key.endsWith(u".webp"_s) ? u"webp"_s : u"jpg"_s;
    return u"AL_DOVRANE_lesson_"_s + QString::number(milliseconds) + u'.' + extension;
}

QCoro::Task<> LessonPhotoDownloads::_download(QVariantMap record, QPointer<QWidget> messageContext)
{
    const QString key = keyOf(record);
    const QString address = lessonPhotoField(record, u"imageUrl"_s);
    if (address.isEmpty() || isRunning(key))
        co_return;
    QPointer self(this);
    m_running.insert(key);
    emit runningChanged(key, true);

    bool saved = false;
    QString message;
    try {
        const LessonPhotoFetch::Progress progress = [self, key](qint64 received, qint64 total) {
            if (self)
                emit self->progressed(key, received, total);
        };
        const QByteArray bytes = co_await LessonPhotoFetch::get(address, progress);
        const QString name = _fileNameFor(record, NorvoClock::nowMicroseconds() / 1000);
        const std::optional<QString> path = co_await LessonImageArchive::save(bytes, name);
        if (!path)
            throw NorvoError(u"تعذر تحديد مكان مناسب لحفظ الصورة"_s);
        saved = true;
        message = u"تم حفظ الصورة وفتحها\n"_s + NorvoWidgetKit::leftToRightIsolate(*path);
    } catch (const std::exception &e) {
        qDebug().noquote() << "LessonPhotoDownloads:" << NorvoWidgetKit::errorText(e);
        message = u"تعذر تنزيل الصورة: "_s + NorvoWidgetKit::errorText(e);
    }
    if (messageContext) {
        if (saved)
            NorvoSnackBar::show(messageContext, message);
        else
            NorvoSnackBar::showError(messageContext, message);
    }
    if (!self)
        co_return;
    m_running.remove(key);
    emit runningChanged(key, false);
    emit finished(key, saved);
}

// --- the photo --------------------------------------------------------------------------------

LessonNetworkPhoto::LessonNetworkPhoto(QString address, QWidget *parent)
    : QWidget(parent), m_address(std::move(address))
{
    setObjectName(u"lessonPhoto"_s);
    setMinimumHeight(minimumPhotoHeight);
    setMaximumHeight(maximumPhotoHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::OpenHandCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"lessonPhotoLoading"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    layout->addWidget(m_progress, 0, Qt::AlignCenter);

    m_failed = new QWidget(this);
    m_failed->setObjectName(u"lessonPhotoError"_s);
    auto *failedColumn = new QVBoxLayout(m_failed);
    failedColumn->setAlignment(Qt::AlignCenter);
    auto *broken = new QLabel(m_failed);
    broken->setObjectName(u"lessonPhotoErrorIcon"_s);
    broken->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Mountains, kLessonPhotoMuted, 48, devicePixelRatioF()));
    broken->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(broken, 0, Qt::AlignCenter);
    failedColumn->addWidget(NorvoWidgetKit::centredLabel(u"تعذر عرض الصورة"_s, u"lessonPhotoErrorText"_s, m_failed));
    m_failed->hide();
    layout->addWidget(m_failed, 0, Qt::AlignCenter);

    QCoro::connect(load(), this, [] {});
}

QSize LessonNetworkPhoto::sizeHint() const
{
    if (m_image.isNull())
        return QSize(480, 260);
    const int width = 480;
    const int height = int(std::lround(width * double(m_image.height()) / std::max(1, m_image.width())));
    return QSize(width, std::clamp(height, minimumPhotoHeight, maximumPhotoHeight));
}

QCoro::Task<> LessonNetworkPhoto::load()
{
    QPointer self(this);
    QImage image;
    try {
        const QByteArray bytes = co_await LessonPhotoFetch::get(m_address);
        image = QImage::fromData(bytes);
    } catch (const std::exception &e) {
        qDebug().noquote() << "LessonNetworkPhoto:" << NorvoWidgetKit::errorText(e);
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
        updateGeometry();
        setState(State::Shown);
    }
    update();
}

void LessonNetworkPhoto::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

// The photo fitted inside at zoom 1, scaled about the centre and moved by the pan.
QRectF LessonNetworkPhoto::fittedRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_pan;
    return QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void LessonNetworkPhoto::setZoom(qreal zoom)
{
    zoomAbout(QRectF(rect()).center(), zoom);
}

void LessonNetworkPhoto::zoomAbout(QPointF at, qreal zoom)
{
    zoom = std::clamp(zoom, 1.0, maximumZoom);
    if (m_image.isNull() || qFuzzyCompare(zoom, m_zoom))
        return;
    // The point under the cursor stays where it is.
    const QPointF centre = QRectF(rect()).center() + m_pan;
    m_pan += (at - centre) * (1.0 - zoom / m_zoom);
    m_zoom = zoom;
    clampPan();
    update();
}

// The zoomed photo never leaves a gap on a side it could cover.
void LessonNetworkPhoto::clampPan()
{
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const qreal spareX = std::max(0.0, (fitted.width() - width()) / 2);
    const qreal spareY = std::max(0.0, (fitted.height() - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -spareX, spareX));
    m_pan.setY(std::clamp(m_pan.y(), -spareY, spareY));
}

void LessonNetworkPhoto::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLessonPhotoGround);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(fittedRect(), m_image);
}

void LessonNetworkPhoto::wheelEvent(QWheelEvent *event)
{
    if (m_image.isNull()) {
        QWidget::wheelEvent(event);
        return;
    }
    const qreal steps = event->angleDelta().y() / 120.0;
    zoomAbout(event->position(), m_zoom * std::pow(1.25, steps));
    event->accept();
}

void LessonNetworkPhoto::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    QWidget::mousePressEvent(event);
}

void LessonNetworkPhoto::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_image.isNull())
        return;
    m_pan += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    clampPan();
    update();
}

void LessonNetworkPhoto::mouseDoubleClickEvent(QMouseEvent *)
{
    m_zoom = 1.0;
    m_pan = {};
    update();
}

// --- the viewer -------------------------------------------------------------------------------

QDialog *LessonPhotoViewer::open(QWidget *context, QVariantMap record, LessonPhotoDownloads *downloads)
{
    QDialog *dialog = NorvoDialogs::create(context, QString(), u"lessonPhotoViewer"_s);
    dialog->setMinimumWidth(520);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    layout->addWidget(new LessonNetworkPhoto(lessonPhotoField(record, u"imageUrl"_s), dialog));

    auto *heading = NorvoWidgetKit::boldLabel(u"توثيق الدرس"_s, dialog, 1.15);
    heading->setObjectName(u"lessonPhotoHeading"_s);
    layout->addWidget(heading);
    const auto line = [&](const QString &prefix, const QString &key, const QString &name) {
        layout->addWidget(NorvoWidgetKit::label(prefix + lessonPhotoField(record, key), name, dialog));
    };
    line(u"المدرس: "_s, u"teacherName"_s, u"lessonPhotoTeacher"_s);
    line(u"المادة: "_s, u"subject"_s, u"lessonPhotoSubject"_s);
    line(u"الصف: "_s, u"gradeName"_s, u"lessonPhotoGrade"_s);
    line(u"الشعبة: "_s, u"sectionName"_s, u"lessonPhotoSection"_s);
    const QString sent = StudentLessonPlansPage::_createdText(record.value(u"createdAt"_s));
    if (!sent.isEmpty())
        layout->addWidget(NorvoWidgetKit::label(u"الإرسال: "_s + sent, u"lessonPhotoSent"_s, dialog));
    const QString description = lessonPhotoField(record, u"description"_s);
    if (!description.isEmpty())
        layout->addWidget(NorvoWidgetKit::label(description, u"lessonPhotoDescription"_s, dialog));

    auto *buttons = new QHBoxLayout;
    auto *download = new QPushButton(dialog->style()->standardIcon(QStyle::SP_ArrowDown), u"تنزيل الصورة"_s, dialog);
    download->setObjectName(u"lessonPhotoDownload"_s);
    DovraneTheme::setVariant(download, u"filled"_s);
    download->setCursor(Qt::PointingHandCursor);
    auto *progress = new QProgressBar(dialog);
    progress->setObjectName(u"lessonPhotoDownloadProgress"_s);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(64);
    progress->hide();
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"lessonPhotoClose"_s);
    close->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(download);
    buttons->addWidget(progress);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    const QString key = LessonPhotoDownloads::keyOf(record);
    const QPointer<LessonPhotoDownloads> saves(downloads);
    const auto showRunning = [download, progress, saves, key] {
        const bool running = saves && saves->isRunning(key);
        download->setEnabled(!running);
        download->setText(running ? u"جاري التنزيل..."_s : u"تنزيل الصورة"_s);
        progress->setVisible(running);
        if (!running)
            progress->setRange(0, 0);
    };
    showRunning();
    if (downloads) {
        QObject::connect(downloads, &LessonPhotoDownloads::runningChanged, dialog,
                         [showRunning, key](const QString &changed, bool) {
                             if (changed == key)
                                 showRunning();
                         });
        QObject::connect(downloads, &LessonPhotoDownloads::progressed, dialog,
                         [progress, key](const QString &changed, qint64 received, qint64 total) {
                             if (changed != key || total <= 0)
                                 return;
                             progress->setRange(0, 1000);
                             progress->setValue(int(std::min<qint64>(1000, received * 1000 / total)));
                         });
    }
    QObject::connect(download, &QPushButton::clicked, dialog, [saves, record, dialog] {
        if (saves)
            QCoro::connect(saves->_download(record, QPointer<QWidget>(dialog)), saves.data(), [] {});
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);

    QCoro::connect(NorvoDialogs::run(dialog), dialog, [](int) {});
    return dialog;
}
