/*
 * Switches a home's body between three stacked pages: loading, error and content. The constructor
 * adds all three and starts on loading; showContent() and showError() only change the current
 * page, so they may be called repeatedly and in either order. scrolledColumn() is a separate
 * helper that builds a scrolled page and keeps nothing in the object.
 */
#include "widgets/dovrane_home_states.h"

#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DovraneHomeStates::DovraneHomeStates(const QString &name, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(name + u"Body"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QStackedLayout(this);

    // Made without a parent: adding a page to the stack makes it a child of this widget, which
    // then owns it. The same goes for the error label and the content handed in.
    auto *loading = new QWidget;
    loading->setAttribute(Qt::WA_TranslucentBackground);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(DovraneListPage::progress(name + u"Loading"_s, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    m_error = NorvoWidgetKit::centredLabel(QString(), name + u"Error"_s, nullptr);
    m_error->setContentsMargins(24, 24, 24, 24);
    m_stack->addWidget(m_error);

    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(loading);
}

// The host fills the scroll area and the inner widget carries the width limit. The column pointer
// is written without a check, so it must not be null; the caller adds its widgets to the layout it
// receives.
QScrollArea *DovraneHomeStates::scrolledColumn(const QString &name, int maxWidth, QMargins outer, QMargins inner,
                                               int spacing, QVBoxLayout **column)
{
    auto *host = new QWidget;
    host->setObjectName(name + u"Content"_s);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(outer);
    auto *columnHost = new QWidget(host);
    columnHost->setObjectName(name + u"Column"_s);
    columnHost->setAttribute(Qt::WA_TranslucentBackground);
    columnHost->setMaximumWidth(maxWidth);
    *column = new QVBoxLayout(columnHost);
    (*column)->setContentsMargins(inner);
    (*column)->setSpacing(spacing);
    // Width beyond the limit is split evenly on both sides: in a host 1000 wide with outer margins
    // of 16 and a limit of 600, 368 is left over, 184 on each side.
    centre->addWidget(columnHost, 1);
    QScrollArea *scroll = DovraneScrollList::around(host);
    scroll->setObjectName(name + u"Scroll"_s);
    return scroll;
}

void DovraneHomeStates::showContent()
{
    m_stack->setCurrentWidget(m_content);
}

void DovraneHomeStates::showError(const QString &message)
{
    // Each call replaces the earlier message, and the text is set before the page comes forward.
    m_error->setText(u"تعذر تحميل المدارس: "_s + message);
    m_stack->setCurrentWidget(m_error);
}
