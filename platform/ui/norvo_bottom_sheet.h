#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

// A panel that rises from the bottom of the window over a dimmed backdrop; a click on the backdrop
// or Escape closes it without a value. The content closes it with a value through close().
class NorvoBottomSheet : public QWidget
{
    Q_OBJECT
public:
    // Shows the content (taking ownership) and completes with the value it was closed with. With a
    // heightShare above 0 the panel is that share of the window's height, whatever its content asks;
    // otherwise it takes its content's height, up to 90 % of the window.
    static QCoro::Task<QVariant> show(QWidget *context, QWidget *content, bool dismissible = true,
                                      double heightShare = 0);
    // The sheet holding `widget`, if any.
    static NorvoBottomSheet *of(const QWidget *widget);
    // The open sheet in the window of `context`, if any (tests).
    static NorvoBottomSheet *current(QWidget *context);

    void close(QVariant value = {});
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void closed(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NorvoBottomSheet(QWidget *window, QWidget *content, bool dismissible, double heightShare);
    void place();

    QWidget *m_content = nullptr;
    QWidget *m_panel = nullptr;
    bool m_dismissible = true;
    double m_heightShare = 0;
    bool m_closed = false;
};
