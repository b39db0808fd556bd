#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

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

// A photo loaded from a web address: a progress indicator while it loads, a broken-image icon with
// "تعذر عرض الصورة" when it cannot be shown, else the photo fitted inside, which the wheel zooms
// (1 to 5 times, about the cursor), a drag moves and a double click puts back.
class LessonNetworkPhoto : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Shown, Failed };

    static constexpr int minimumPhotoHeight = 180;
    static constexpr int maximumPhotoHeight = 520;
    static constexpr qreal maximumZoom = 5.0;

    explicit LessonNetworkPhoto(QString address, QWidget *parent = nullptr);

    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    qreal zoom() const { return m_zoom; }
    // Zooms about the centre; kept within 1 and maximumZoom.
    void setZoom(qreal zoom);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> load();
    void setState(State state);
    QRectF fittedRect() const;
    void zoomAbout(QPointF at, qreal zoom);
    void clampPan();

    const QString m_address;
    State m_state = State::Loading;
    QImage m_image;
    qreal m_zoom = 1.0;
    QPointF m_pan;          // offset of the zoomed photo's centre from the widget's
    QPointF m_dragFrom;
    QProgressBar *m_progress = nullptr;
    QWidget *m_failed = nullptr;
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
