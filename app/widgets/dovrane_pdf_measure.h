#pragma once

#include <QBuffer>
#include <QPdfWriter>

class QPaintDevice;

// A device of the PDF writer's kind at one unit a point, writing nowhere: a report's boxes are
// measured on it before they are laid out, so that what is measured is what the writer draws.
class DovranePdfMeasure
{
public:
    DovranePdfMeasure();
    Q_DISABLE_COPY_MOVE(DovranePdfMeasure)

    QPaintDevice *device() { return &m_writer; }

private:
    QBuffer m_scratch;
    QPdfWriter m_writer;
};
