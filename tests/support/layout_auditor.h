#pragma once

#include <QList>
#include <QSize>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QRect;
class QScrollArea;
class QToolButton;
class QWidget;

// What the check found on one widget.
struct LayoutFinding
{
    QString screen;  // the page or dialog it belongs to
    QString widget;  // class#objectName and its ancestors' names
    QString problem;
};

// Checks the shown controls of a screen as a user sees them: every button, tile, chip and label must
// show its whole text inside its own room and inside what its parents leave visible (text elided with
// "…" counts as whole only when a tooltip carries it), and every control must have words: a text, a
// tooltip, or labels of its own; and no list that scrolls up and down may be pushed wider than itself.
class LayoutAuditor
{
public:
    explicit LayoutAuditor(QString screen) : m_screen(std::move(screen)) {}

    // Checks the root and every shown widget of its window under it.
    void inspect(const QWidget *root);
    const QList<LayoutFinding> &findings() const { return m_findings; }
    // The findings, one a line.
    QString report() const;

    // A tile, a chip or a card that takes taps itself: whatever shows the hand and is no button.
    static bool takesTaps(const QWidget *w);
    // class#objectName of the widget and of its named ancestors.
    static QString describe(const QWidget *w);

private:
    void note(const QWidget *w, const QString &problem);
    // The text must fit its room (else a tooltip carries it whole) and its parents must leave it whole.
    void place(const QWidget *w, const QString &text, const QRect &room, Qt::Alignment alignment, bool wrap,
               QSize extra = {});
    void visit(const QWidget *w);
    // A control with no words of its own may hold labels that give them (they are checked on their own).
    static bool holdsWords(const QWidget *w);
    void needsWords(const QWidget *w, const QString &text);
    void pushButton(const QPushButton *button);
    void toolButton(const QToolButton *button);
    // Tick boxes and radio buttons: their mark, then the text.
    void checkable(const QAbstractButton *box);
    void label(const QLabel *label);
    // A list that scrolls up and down must keep its content within its width.
    void scrollArea(const QScrollArea *area);
    // A tap target without a button of its own: its words are the labels it holds, else what it draws
    // itself, which its tooltip must carry and its parents must leave whole.
    void tappable(const QWidget *w);

    const QString m_screen;
    QList<LayoutFinding> m_findings;
};
