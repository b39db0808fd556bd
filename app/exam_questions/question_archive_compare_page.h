#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

// Two or more exam periods of one course side by side, one panel each, every panel paging through
// its own period's pictures.
class _QuestionArchiveComparePage : public QWidget
{
    Q_OBJECT
public:
    // periods: merged period records, shown in this order.
    explicit _QuestionArchiveComparePage(QList<QVariantMap> periods, QWidget *parent = nullptr);
    ~_QuestionArchiveComparePage() override;

    // 420 when the width is at least 900, else 0.88 of it kept within 300..420.
    static int panelWidth(int availableWidth);

private:
    const QList<QVariantMap> m_periods;
};
