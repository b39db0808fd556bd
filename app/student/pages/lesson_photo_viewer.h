#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "widgets/network_photo_view.h"

class QDialog;
class QProgressBar;

// The lesson photo saves of one lesson feed, one at a time per photo record: a second press while
// a photo is being saved does nothing. Kept by the feed, so a rebuilt list still knows them.
class LessonPhotoDownloads : public QObject
{
    Q_OBJECT
public:
    explicit LessonPhotoDownloads(QObject *parent = nullptr);

    // The record's key: its document id, else its address.
    static QString keyOf(const QVariantMap &record);
    bool isRunning(const QString &key) const { return m_running.contains(key); }

    // Fetches the record's photo and keeps it in Downloads, opened; ignored while the same record's
    // save runs and when it has no address. Its bar messages go to the window of messageContext,
    // only while that still exists.
    QCoro::Task<> _download(QVariantMap record, QPointer<QWidget> messageContext);

    // "AL_DOVRANE_lesson_<ms>.<png|webp|jpg>": the extension from the storage key (any case).
    static QString _fileNameFor(const QVariantMap &record, qint64 milliseconds);

Q_SIGNALS:
    void runningChanged(const QString &key, bool running);
    // Bytes received so far of the record's save; total -1 while unknown.
    void progressed(const QString &key, qint64 received, qint64 total);
    // A save ended (its message shown).
    void finished(const QString &key, bool saved);

private:
    QSet<QString> m_running;
};

// A lesson photo: the shared network picture, zoomable 1 to 5 times, between the heights a lesson
// viewer gives it, with "تعذر عرض الصورة" under the broken-picture icon.
class LessonNetworkPhoto : public NetworkPhotoView
{
    Q_OBJECT
public:
    static constexpr int minimumPhotoHeight = 180;
    static constexpr int maximumPhotoHeight = 520;
    static constexpr qreal maximumPhotoZoom = 5.0;

    explicit LessonNetworkPhoto(QString address, QWidget *parent = nullptr);
};

// The viewer of one lesson photo record: the photo, "توثيق الدرس", who sent it to which class and
// when, its description, "تنزيل الصورة" and "إغلاق".
class LessonPhotoViewer
{
public:
    // Opens the viewer (objectName "lessonPhotoViewer") over the context's window; closed by
    // "إغلاق" or with the context.
    static QDialog *open(QWidget *context, QVariantMap record, LessonPhotoDownloads *downloads);

private:
    LessonPhotoViewer() = delete;
};
