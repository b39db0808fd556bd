#pragma once

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

// The transparent host of a home's column: the column is at most maxWidth wide (the padding not
// counted) and stands in the middle of a wider host, the padding around it.
class DovraneCentredColumn : public QWidget
{
public:
    DovraneCentredColumn(const QString &objectName, int maxWidth, QMargins padding, int spacing,
                         QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const int m_maxWidth;
    const QMargins m_padding;
    QVBoxLayout *m_column = nullptr;
};
