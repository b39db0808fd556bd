#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QScrollArea;
class QuestionArchivePager;
class _ComparisonPanel;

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

    const QList<_ComparisonPanel *> &panels() const { return m_panels; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void fitPanels();

    const QList<QVariantMap> m_periods;
    QScrollArea *m_panelsArea = nullptr;
    QList<_ComparisonPanel *> m_panels;
};

// One period of the comparison: its heading band and its own pager through its pictures.
class _ComparisonPanel : public QWidget
{
    Q_OBJECT
public:
    explicit _ComparisonPanel(QVariantMap period, QWidget *parent = nullptr);
    ~_ComparisonPanel() override;

    const QVariantMap &period() const { return m_period; }
    // The picture shown, 0 first.
    int currentIndex() const { return m_current; }
    int imageCount() const { return m_imageCount; }
    // Null when the period has no usable picture.
    QuestionArchivePager *pager() const { return m_pager; }

private:
    void showIndex(int index);

    const QVariantMap m_period;
    int m_imageCount = 0;
    int m_current = 0;
    QLabel *m_position = nullptr;
    QuestionArchivePager *m_pager = nullptr;
};
