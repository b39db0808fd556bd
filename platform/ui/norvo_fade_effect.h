#pragma once

#include "ui/norvo_directed_effect.h"

// Draws a widget at an opacity, as QGraphicsOpacityEffect does, its texts where the widget puts them.
class NorvoFadeEffect : public NorvoDirectedEffect
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    explicit NorvoFadeEffect(QWidget *widget);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_opacity = 1.0;
};
