#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class NetworkPhotoView;
class QPropertyAnimation;

// The archive's pages side by side, one whole page in view at a time: one NetworkPhotoView per
// address, fitted on white and zoomable from 0.8 to 5 times. The pages turn by a sideways swipe of
// the wheel or touchpad, a drag of a picture that is not zoomed in, or the arrow keys; in a
// right-to-left screen the next page comes from the left.
class QuestionArchivePager : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)
public:
    static constexpr int turnDurationMs = 220;

    // The views are named namePrefix + "Photo" + index (0 first).
    QuestionArchivePager(QStringList addresses, const QString &namePrefix, QWidget *parent = nullptr);
    ~QuestionArchivePager() override;

    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_current; }
    NetworkPhotoView *page(int index) const;
    // Moves to the page (kept within the pages), sliding there with an ease-out curve when animated.
    void setCurrentIndex(int index, bool animated = true);
    bool isTurning() const;

    // How far the pages have slid: the shown page's index times the page width.
    qreal offset() const { return m_offset; }
    void setOffset(qreal offset);

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placePages();
    // +1 for the next page, -1 for the previous one, from a sideways movement in pixels.
    int stepOf(qreal sideways) const;

    QList<NetworkPhotoView *> m_pages;
    QPointer<QPropertyAnimation> m_turn;
    int m_current = 0;
    qreal m_offset = 0;
    // A drag under way: where it began and the offset then.
    bool m_dragging = false;
    QPoint m_dragStart;
    qreal m_dragOffset = 0;
    // A sideways wheel movement collected until it makes one turn.
    qreal m_wheelSideways = 0;
};
