#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class NorvoPopScope;
class QVariantAnimation;

// One stack of pages filling its area; the top page is the one shown. Pages are owned by the
// navigator and deleted when they are popped or replaced. A pushed page fades in while it slides
// from 1.8 % of its width to its place; a popped page leaves the same way, reversed.
//
// The back action (Escape, Alt+Left, the mouse's back button) is maybePop(): a page holding a
// NorvoPopScope that does not allow popping is kept and the scope is told.
class NorvoNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit NorvoNavigator(QWidget *parent = nullptr);
    ~NorvoNavigator() override;

    // The nearest navigator that holds the widget; the app's navigator when none does.
    static NorvoNavigator *of(const QWidget *widget);

    void push(QWidget *page);
    // Pushes the page and completes with the value it is popped with (invalid when popped without
    // one, or when the navigator goes away first).
    QCoro::Task<QVariant> pushForResult(QWidget *page);
    // Replaces the top page (the first page when the stack is empty).
    void replace(QWidget *page);
    // Pops the top page unless it is the only one; false when nothing was popped.
    bool pop(QVariant result = {});
    // Pops the page holding `widget` when it is on the stack above the first page.
    bool popPage(QWidget *widgetInPage, QVariant result = {});
    // The back action: pops the top page unless a pop scope blocks it. At the first page a pop
    // scope is told as well (nothing is popped).
    bool maybePop(QVariant result = {});
    // Pops pages until the predicate holds for the top one (or only the first page is left).
    void popUntil(const std::function<bool(QWidget *)> &predicate);
    void popToFirst();

    bool canPop() const { return m_pages.size() > 1; }
    int depth() const { return int(m_pages.size()); }
    QWidget *top() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    QWidget *pageAt(int index) const { return m_pages.value(index); }
    // Whether a page transition is running (tests wait for it to end).
    bool isAnimating() const { return m_animations > 0; }

Q_SIGNALS:
    void topChanged(QWidget *top);
    void transitionsFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Puts the page on top; `replaced` (already taken off the stack) goes once the page is in.
    void showPage(QWidget *page, bool animated, QWidget *replaced = nullptr);
    // Takes the page off the stack, completes its waiter and deletes it (after leaving, when animated).
    void removePage(QWidget *page, const QVariant &result, bool animated);
    // Runs the page's transition in or out; `done` runs at its end (or at once when superseded).
    void transition(QWidget *page, bool entering, std::function<void()> done);
    // Only the top page is shown, and the one under a page that is still coming in.
    void settle();
    void afterChange(QWidget *previousTop);
    void pageDestroyed(QObject *page);
    bool shouldAnimate() const;
    NorvoPopScope *blockingScope(QWidget *page) const;
    void finishWaiter(QWidget *page, const QVariant &result);

    QList<QWidget *> m_pages;
    QList<QPair<QPointer<QWidget>, std::function<void(QVariant)>>> m_waiters;
    QHash<QWidget *, QPointer<QVariantAnimation>> m_transitions;
    QList<QPointer<QWidget>> m_leaving; // off the stack, still running their transition out
    int m_animations = 0;
};

// The app's navigator handle, for code that has no screen of its own (the push router, the PDF
// preview). The app frame sets it.
class NorvoAppNavigator
{
public:
    static QPointer<NorvoNavigator> &key();

private:
    NorvoAppNavigator() = delete;
};

inline NorvoNavigator *norvoNavigatorKey() { return NorvoAppNavigator::key().data(); }

// A wrapper that decides whether the page holding it may be popped by the back action. When a pop
// is attempted and blocked, popAttempted(false) is emitted.
class NorvoPopScope : public QWidget
{
    Q_OBJECT
public:
    explicit NorvoPopScope(QWidget *child, bool canPop = false, QWidget *parent = nullptr);
    bool canPop() const { return m_canPop; }
    void setCanPop(bool canPop) { m_canPop = canPop; }
    QWidget *child() const { return m_child; }

Q_SIGNALS:
    void popAttempted(bool didPop);

private:
    QPointer<QWidget> m_child;
    bool m_canPop;
};
