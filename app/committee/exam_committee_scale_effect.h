#pragma once

#include <QGraphicsEffect>

// Draws a widget and its children scaled about the widget's centre (entrances and presses); at
// scale 1 it draws them untouched.
class ExamCommitteeScaleEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    explicit ExamCommitteeScaleEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}

    qreal scale() const { return m_scale; }
    void setScale(qreal scale);

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_scale = 1;
};
