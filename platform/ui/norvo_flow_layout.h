#pragma once

#include <QLayout>
#include <QList>

// Items side by side from the leading edge (the right one in a right-to-left widget), wrapping to
// a new row when the width runs out: chips and small mark boxes.
class NorvoFlowLayout : public QLayout
{
public:
    NorvoFlowLayout(QWidget *parent, int gap);
    ~NorvoFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // One row of every item.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The height the items take in the width; places them when place is true.
    int arrange(const QRect &rect, bool place) const;

    const int m_gap;
    QList<QLayoutItem *> m_items;
};
