#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A label and its value in one row: the label in a fixed column 145 wide in heavy type, the value
// filling the rest, both at the top, 7 of space under the row. The label is "infoLineLabel" and the
// value "infoLineValue" inside the row.
class _InfoLine : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString value READ value CONSTANT)
public:
    static constexpr int labelWidth = 145;

    _InfoLine(QString label, QString value, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }

private:
    const QString m_label;
    const QString m_value;
};
