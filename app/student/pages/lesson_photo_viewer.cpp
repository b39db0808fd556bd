#include "student/pages/lesson_photo_viewer.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "student/pages/student_lesson_plans_page.h"
#include "student/utils/lesson_image_archive.h"
#include "services/network_image_fetch.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {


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
        const NetworkImageFetch::Progress progress = [self, key](qint64 received, qint64 total) {
            if (self)
                emit self->progressed(key, received, total);
        };
        const QByteArray bytes = co_await NetworkImageFetch::get(address, progress);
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
    : NetworkPhotoView(std::move(address), parent, u"lessonPhoto"_s)
{
    setMinimumHeight(minimumPhotoHeight);
    setMaximumHeight(maximumPhotoHeight);
    setZoomRange(1.0, maximumPhotoZoom);
    setFailureText(u"تعذر عرض الصورة"_s);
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
