#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// A picture loaded from a web address (NetworkImageFetch): a progress indicator while it loads, a
// broken-picture icon (and the failure text, when one is set) when it cannot be shown, else the
// picture fitted whole inside, or filling the widget cropped. When zoomable, the wheel zooms within
// the zoom range about the cursor, a drag moves and a double click puts it back.
class NetworkPhotoView : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Shown, Failed };
    enum class Fill { Fit, Crop };

    // The widget's objectName is namePrefix; its parts are namePrefix + "Loading", "Error",
    // "ErrorIcon" and "ErrorText".
    explicit NetworkPhotoView(QString address, QWidget *parent = nullptr,
                              const QString &namePrefix = QStringLiteral("networkPhoto"));

    const QString &address() const { return m_address; }
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }

    void setFill(Fill fill);
    // min <= 1 <= max; a range of (1, 1) turns zooming and dragging off.
    void setZoomRange(qreal minimum, qreal maximum);
    qreal minimumZoom() const { return m_minZoom; }
    qreal maximumZoom() const { return m_maxZoom; }
    qreal zoom() const { return m_zoom; }
    // Zooms about the centre, kept within the zoom range.
    void setZoom(qreal zoom);
    void setBackground(const QColor &colour, qreal cornerRadius);
    // Shown under the broken-picture icon; empty: the icon alone.
    void setFailureText(const QString &text);
    // The broken-picture icon's side.
    void setFailureIconSide(int side);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> load();
    void setState(State state);
    bool zoomable() const;
    QSizeF baseSize() const;
    QRectF shownRect() const;
    void zoomAbout(QPointF at, qreal zoom);
    void clampPan();
    void refreshFailureIcon();

    const QString m_address;
    State m_state = State::Loading;
    Fill m_fill = Fill::Fit;
    QImage m_image;
    qreal m_minZoom = 1.0;
    qreal m_maxZoom = 5.0;
    qreal m_zoom = 1.0;
    QPointF m_pan; // offset of the zoomed picture's centre from the widget's
    QPointF m_dragFrom;
    QColor m_background;
    qreal m_cornerRadius = 14;
    int m_failureIconSide = 48;
    QProgressBar *m_progress = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedIcon = nullptr;
    QLabel *m_failedText = nullptr;
};
