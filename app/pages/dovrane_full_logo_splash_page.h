#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <array>

class QVariantAnimation;

// The animated brand screen shown while the application starts: six subject icons fly into the
// centre and vanish, then the full logo grows into place and the slogan rises under it.
// Everything drawn is a function of the run's progress t (0..1).
class DovraneFullLogoSplashPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int durationMs = 2300;
    static constexpr qreal iconSize = 39;

    struct IconFrame
    {
        QPointF centre;
        qreal size = iconSize;  // before scaling
        qreal scale = 1;
        qreal turn = 0;         // radians
        qreal opacity = 1;
    };
    struct Frame
    {
        QRectF logoRect;        // as drawn, after scaling
        qreal logoScale = 1;
        qreal logoOpacity = 0;
        QRectF sloganRect;      // as drawn, after the shift
        qreal sloganOffset = 0; // downward shift
        qreal sloganOpacity = 0;
        std::array<IconFrame, 6> icons;
    };

    explicit DovraneFullLogoSplashPage(QWidget *parent = nullptr);

    double progress() const { return m_t; }
    // Stops the run and shows the picture at t.
    void setProgress(double t);
    // Where and how everything is drawn at the current size and progress.
    Frame frame() const;
    static Frame frameAt(QSizeF window, double t, QSizeF logoImage, qreal sloganHeight);

    static QString slogan();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal sloganHeight() const;
    QFont sloganFont() const;

    QVariantAnimation *_controller = nullptr;
    double m_t = 0;
    bool m_started = false;
    QImage m_logo;
    QImage m_logoScaled;
};
