#pragma once

#include "student/utils/student_qr_credentials.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QThreadPool;
class QVideoFrame;
class QVideoSink;

// Reads a student's QR card from the camera; popped with a StudentQrCredentials value, or with none
// when the user leaves it.
class StudentQrLoginScannerPage : public QWidget
{
    Q_OBJECT
public:
    explicit StudentQrLoginScannerPage(QWidget *parent = nullptr);
    ~StudentQrLoginScannerPage() override;

    // One batch of decoded texts: the first student card pops the page with its credentials; any
    // other text shows the rejection (once per distinct text). Nothing counts after a card.
    void _onDetect(const QStringList &texts);
    // Each image through the QR reader; all their texts go to _onDetect as one batch.
    void detectImages(const QList<QImage> &images);

    QString message() const { return m_message; }
    bool cameraFailed() const { return m_cameraFailed; }
    // Whether the system lists any camera at all.
    static bool cameraAvailable();

Q_SIGNALS:
    // The message at the bottom was (re)drawn.
    void messageChanged(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startCamera();
    void stopCamera();
    void showCameraFailure();
    void setMessage(const QString &message);
    void takeFrame(const QVideoFrame &frame);
    void decodeLater(const QImage &frame);

    bool m_accepted = false;
    bool m_cameraFailed = false;
    bool m_decoding = false;
    qint64 m_lastDecodeMs = 0;
    QString m_message;
    QString m_lastRejected;

    QWidget *m_view = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_cameraError = nullptr;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    std::unique_ptr<QThreadPool> m_decoder;
};
