/*
 * Keeps a stack of page widgets, shows the top one and animates pages in and out. Pages enter
 * through showPage() and leave through removePage(); afterChange() then sets visibility and focus
 * and announces a new top. Callers awaiting a page's result sit in m_waiters until finishWaiter()
 * answers them. Running transitions are looked up by page in m_transitions and counted in
 * m_animations, and settle() reads the former to decide which covered pages must still be seen.
 */
#include "norvo_navigator.h"

#include "norvo_fade_effect.h"
#include "norvo_ui_result.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int transitionMs = 300;
constexpr double slideFraction = 0.018; // of the page's width

bool isBackKey(const QKeyEvent *event)
{
    // Arrow keys can arrive with the keypad flag set, which would make the comparison with Alt
    // alone fail.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return true;
    if (event->key() == Qt::Key_Left && modifiers == Qt::AltModifier)
        return true;
    return event->key() == Qt::Key_Back;
}

} // namespace

NorvoNavigator::NorvoNavigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"norvoNavigator"_s);
    // A click on an empty spot of a page brings the focus here, so the back keys keep working.
    setFocusPolicy(Qt::ClickFocus);
}

NorvoNavigator::~NorvoNavigator()
{
    // The children go after this body; none of their signals may reach the half-destroyed stack.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
    // Emptied before the calls, so a coroutine resumed by one of them finds no waiter left to
    // complete twice.
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &waiter : waiters)
        waiter.second(QVariant());
    m_pages.clear();
    m_transitions.clear();
}

NorvoNavigator *NorvoNavigator::of(const QWidget *widget)
{
    // The walk begins at the widget itself, so a navigator finds itself, and of nested navigators
    // the innermost wins.
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<NorvoNavigator *>(w))
            return navigator;
    }
    return NorvoAppNavigator::key().data();
}

void NorvoNavigator::push(QWidget *page)
{
    if (!page || m_pages.contains(page))
        return;
    showPage(page, !m_pages.isEmpty() && shouldAnimate());
}

QCoro::Task<QVariant> NorvoNavigator::pushForResult(QWidget *page)
{
    NorvoUiResult<QVariant> result;
    // push() ignores such a page, so a waiter registered for it would belong to no push of its
    // own.
    if (!page || m_pages.contains(page))
        co_return QVariant();
    // Registered before push(), because a slot on topChanged may pop the page at once and its
    // waiter must already be there to be answered.
    m_waiters.append({QPointer<QWidget>(page), result.completer()});
    push(page);
    co_return co_await result;
}

void NorvoNavigator::replace(QWidget *page)
{
    if (!page || m_pages.contains(page))
        return;
    if (m_pages.isEmpty()) {
        showPage(page, false);
        return;
    }
    // Taken off before the new page goes on, so the depth stays the same. showPage() gets the old
    // page explicitly because top() now names the one beneath it.
    QWidget *old = m_pages.takeLast();
    finishWaiter(old, QVariant());
    showPage(page, shouldAnimate(), old);
}

bool NorvoNavigator::pop(QVariant result)
{
    if (!canPop())
        return false;
    QWidget *previousTop = top();
    removePage(previousTop, result, shouldAnimate());
    afterChange(previousTop);
    return true;
}

bool NorvoNavigator::popPage(QWidget *widgetInPage, QVariant result)
{
    if (!widgetInPage)
        return false;
    // Searches from the top down and stops above index 0, so a widget in the first page, or in
    // none, gives false.
    for (qsizetype i = m_pages.size() - 1; i > 0; --i) {
        QWidget *page = m_pages.at(i);
        if (page != widgetInPage && !page->isAncestorOf(widgetInPage))
            continue;
        if (page == top())
            return pop(result);
        // A covered page leaves without a transition. The top stays as it was, so afterChange()
        // updates visibility but emits no topChanged.
        removePage(page, result, false);
        afterChange(top());
        return true;
    }
    return false;
}

bool NorvoNavigator::maybePop(QVariant result)
{
    QWidget *page = top();
    if (!page)
        return false;
    // Asked before canPop(), so that a blocking scope in the first page hears of the attempt too.
    if (NorvoPopScope *scope = blockingScope(page)) {
        Q_EMIT scope->popAttempted(false);
        return false;
    }
    if (!canPop())
        return false;
    // The page's willing scopes hear that it went (they live until the page is deleted).
    QList<QPointer<NorvoPopScope>> scopes;
    // Gathered before the pop and held as guarded pointers, since a slot run meanwhile may delete
    // a scope that is still to be told.
    for (auto *scope : page->findChildren<NorvoPopScope *>())
        scopes.append(scope);
    // findChildren() leaves out the page itself, which may be a scope too.
    if (auto *self = qobject_cast<NorvoPopScope *>(page))
        scopes.append(self);
    pop(result);
    for (const auto &scope : scopes) {
        if (scope)
            Q_EMIT scope->popAttempted(true);
    }
    return true;
}

void NorvoNavigator::popUntil(const std::function<bool(QWidget *)> &predicate)
{
    qsizetype keep = m_pages.size();
    // With five pages and a predicate that holds for the second, keep falls from 5 to 2: the fifth
    // page leaves with a transition, the third and fourth without. An empty predicate never holds,
    // so the first page alone remains.
    while (keep > 1 && !(predicate && predicate(m_pages.at(keep - 1))))
        --keep;
    if (keep == m_pages.size())
        return;
    QWidget *previousTop = top();
    // Only the top page is seen leaving; the ones between go at once.
    const QList<QWidget *> between = m_pages.mid(keep, m_pages.size() - keep - 1);
    removePage(previousTop, QVariant(), shouldAnimate());
    for (auto it = between.crbegin(); it != between.crend(); ++it)
        removePage(*it, QVariant(), false);
    afterChange(previousTop);
}

void NorvoNavigator::popToFirst()
{
    popUntil([](QWidget *) { return false; });
}

void NorvoNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *page : std::as_const(m_pages)) {
        page->resize(size());
        // A page in transition gets its position from the animation, so just its size is changed
        // here.
        if (!m_transitions.contains(page))
            page->move(0, 0);
    }
    for (const auto &page : std::as_const(m_leaving)) {
        if (page)
            page->resize(size());
    }
}

bool NorvoNavigator::event(QEvent *event)
{
    // Key presses get here when the navigator has the focus or when a focused child ignored them,
    // so a text field that uses Alt+Left itself keeps it.
    if (event->type() == QEvent::KeyPress && isBackKey(static_cast<QKeyEvent *>(event))) {
        maybePop();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void NorvoNavigator::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        maybePop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NorvoNavigator::showPage(QWidget *page, bool animated, QWidget *replaced)
{
    QWidget *previousTop = replaced ? replaced : top();
    page->setParent(this);
    page->setGeometry(rect());
    m_pages.append(page);
    // m_pages holds raw pointers, so a page deleted from outside must be taken out before anything
    // reads it again.
    connect(page, &QObject::destroyed, this, [this](QObject *gone) { pageDestroyed(gone); });

    if (replaced) {
        if (animated) {
            // The old page stays under the new one until it is fully in.
            m_leaving.append(replaced);
            QPointer<QWidget> old(replaced);
            transition(page, true, [old] {
                if (old) {
                    old->hide();
                    old->deleteLater();
                }
            });
        } else {
            replaced->hide();
            replaced->deleteLater();
        }
    } else if (animated) {
        transition(page, true, [] {});
    }
    // Shown after transition() has applied the starting opacity and offset, so the page does not
    // flash up in its final place. The call is needed in either case, because setParent() hides a
    // widget.
    page->show();
    page->raise();
    afterChange(previousTop);
}

void NorvoNavigator::removePage(QWidget *page, const QVariant &result, bool animated)
{
    // Read before the page leaves the list, since top() names another page afterwards.
    const bool wasTop = page == top();
    m_pages.removeOne(page);
    finishWaiter(page, result);
    if (animated && wasTop) {
        m_leaving.append(page);
        page->raise();
        QPointer<QWidget> guard(page);
        transition(page, false, [guard] {
            if (guard) {
                guard->hide();
                guard->deleteLater();
            }
        });
    } else {
        // Jumping to the end runs the finished handler right away, so the effect is gone and
        // m_animations is lowered before the page is deleted.
        if (auto running = m_transitions.value(page))
            running->setCurrentTime(running->duration());
        page->hide();
        page->deleteLater();
    }
}

void NorvoNavigator::transition(QWidget *page, bool entering, std::function<void()> done)
{
    // A page still coming in when it is asked to leave finishes coming in first.
    if (auto running = m_transitions.value(page))
        running->setCurrentTime(running->duration());

    QPointer<QWidget> guard(page);
    // The widget owns its effect and deletes it when another is installed, hence the guarded
    // pointer.
    QPointer<NorvoFadeEffect> effect = new NorvoFadeEffect(page);
    page->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(transitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    m_transitions.insert(page, animation);
    // Counted apart from m_transitions, whose entry goes early when a page is destroyed while its
    // animation is still running.
    ++m_animations;

    // Coming in, the page follows an ease-out cubic curve; leaving, the same path backwards on
    // ease-in cubic. At 0 it is transparent and 1.8 % of its width to the side.
    const auto apply = [this, guard, effect, entering](double progress) {
        if (!guard || !effect)
            return;
        const double t = entering ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress)
                                  : QEasingCurve(QEasingCurve::InCubic).valueForProgress(1.0 - progress);
        effect->setOpacity(t);
        guard->move(qRound((1.0 - t) * slideFraction * width()), 0);
    };
    apply(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant &value) { apply(value.toDouble()); });
    connect(animation, &QAbstractAnimation::finished, this,
            [this, page, guard, effect, animation, done = std::move(done)] {
                // The page may be deleted by now, so its raw pointer serves just as a key. The
                // comparison spares the entry of a newer animation for the same page.
                if (m_transitions.value(page) == animation)
                    m_transitions.remove(page);
                if (guard) {
                    if (effect && guard->graphicsEffect() == effect)
                        guard->setGraphicsEffect(nullptr);
                    guard->move(0, 0);
                }
                done();
                m_leaving.removeAll(nullptr);
                m_leaving.removeAll(guard.data());
                // Lowered before the signal below, so its listeners find isAnimating() false once
                // the last transition has ended.
                --m_animations;
                settle();
                if (m_animations == 0)
                    Q_EMIT transitionsFinished();
            });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NorvoNavigator::settle()
{
    bool shown = true;
    // Going down, a page is shown as long as all pages above it are in transition. With A, B and C
    // stacked and C coming in, C and B are shown and A is hidden, unless B is in transition too.
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
        QWidget *page = m_pages.at(i);
        page->setVisible(shown);
        shown = shown && m_transitions.contains(page);
    }
}

void NorvoNavigator::afterChange(QWidget *previousTop)
{
    settle();
    QWidget *current = top();
    if (current == previousTop)
        return;
    if (current) {
        // Focus left in a covered or removed page would keep the back keys from event(), so the
        // navigator takes it unless it already lies in the new top.
        QWidget *focused = window()->focusWidget();
        if (!focused || !(focused == current || current->isAncestorOf(focused)))
            setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT topChanged(current);
    // A change without a transition reports its end here, since no animation will do so.
    if (m_animations == 0)
        Q_EMIT transitionsFinished();
}

void NorvoNavigator::pageDestroyed(QObject *gone)
{
    // Runs while the page is being destroyed: the pointer may be compared and used as a key, but
    // no widget method may be called on it.
    auto *page = static_cast<QWidget *>(gone);
    m_leaving.removeAll(nullptr);
    m_leaving.removeAll(page);
    m_transitions.remove(page);
    finishWaiter(page, QVariant());
    const qsizetype index = m_pages.indexOf(page);
    if (index < 0)
        return;
    // Deleted by someone else while on the stack.
    QWidget *previousTop = top();
    m_pages.removeAt(index);
    afterChange(previousTop == page ? nullptr : previousTop);
}

bool NorvoNavigator::shouldAnimate() const
{
    // A hidden navigator, or one without width, changes pages at once.
    return isVisible() && width() > 0;
}

NorvoPopScope *NorvoNavigator::blockingScope(QWidget *page) const
{
    QList<NorvoPopScope *> scopes = page->findChildren<NorvoPopScope *>();
    if (auto *self = qobject_cast<NorvoPopScope *>(page))
        scopes.prepend(self);
    // The innermost blocking scope speaks for the page.
    NorvoPopScope *found = nullptr;
    int foundDepth = -1;
    for (NorvoPopScope *scope : std::as_const(scopes)) {
        // A scope hidden inside the page, say in a tab not on display, does not block.
        // isVisibleTo() measures against the page, so it does not matter whether the page itself
        // is on screen.
        if (scope->canPop() || (scope != page && !scope->isVisibleTo(page)))
            continue;
        int depth = 0;
        // The page itself has depth 0 and its direct child 1. Starting from -1 lets the page
        // count, and of equally deep scopes the first one found wins.
        for (QWidget *w = scope; w && w != page; w = w->parentWidget())
            ++depth;
        if (depth > foundDepth) {
            found = scope;
            foundDepth = depth;
        }
    }
    return found;
}

void NorvoNavigator::finishWaiter(QWidget *page, const QVariant &result)
{
    for (qsizetype i = 0; i < m_waiters.size();) {
        // Waiters whose page is already gone are swept up as well, whichever page was asked for,
        // and get an invalid value.
        if (m_waiters.at(i).first.isNull() || m_waiters.at(i).first.data() == page) {
            // Taken out before it is called, because the call may resume a coroutine that changes
            // m_waiters. The loop therefore goes by index and reads the size anew each time.
            const auto entry = m_waiters.takeAt(i);
            entry.second(entry.first.isNull() ? QVariant() : result);
            continue;
        }
        ++i;
    }
}

QPointer<NorvoNavigator> &NorvoAppNavigator::key()
{
    // The guarded pointer turns null by itself when the navigator is destroyed, so of() then
    // returns null for a widget outside any navigator.
    static QPointer<NorvoNavigator> navigator;
    return navigator;
}

NorvoPopScope::NorvoPopScope(QWidget *child, bool canPop, QWidget *parent)
    : QWidget(parent), m_child(child), m_canPop(canPop)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the child a child widget of this scope, so the two are deleted together.
    if (child)
        layout->addWidget(child);
}
