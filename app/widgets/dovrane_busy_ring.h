#pragma once

#include <QColor>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

// A small turning arc that stands in for a button's icon or text while its work runs. Hidden until
// it runs; it lets clicks through to what it covers.
class DovraneBusyRing : public QWidget
{
    Q_OBJECT
public:
    DovraneBusyRing(QColor colour, int size, qreal penWidth, QWidget *parent = nullptr);

    // A white ring at the start of a filled button, where it turns while the button's work runs.
    static DovraneBusyRing *atStartOf(QPushButton *button, const QString &objectName);

    void setRunning(bool running);
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QColor m_colour;
    const qreal m_penWidth;
    QVariantAnimation *m_turn;
    double m_angle = 0;
};
