#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// A flat 22 px icon button of the payroll screens, its tip also its accessible name.
QToolButton *salaryIconButton(const QIcon &icon, const QString &tip, const QString &objectName, QWidget *parent);

// The payroll's total: a dark blue card with "مجموع الرواتب المدفوعة" and the amount in dinars
// (`<objectName>Amount`).
class _SalaryTotalCard : public QWidget
{
    Q_OBJECT
public:
    _SalaryTotalCard(const QString &amountText, const QString &objectName, QWidget *parent = nullptr);

    QString amountText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_amount = nullptr;
};

// A white box with a faint border: a blue-grey icon over a centred text (`<objectName>Text`).
class _EmptyBox : public QWidget
{
    Q_OBJECT
public:
    _EmptyBox(const QIcon &icon, const QString &text, const QString &objectName, QWidget *parent = nullptr);

    // The blue-grey the box's icon is drawn in.
    static QColor iconColour();

protected:
    void paintEvent(QPaintEvent *event) override;
};
