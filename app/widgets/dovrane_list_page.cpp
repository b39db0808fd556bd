/*
 * Builds the frame and body of a list screen and switches that body between progress, message and
 * list. liveBody creates the three and hands them back through its out-parameters. Nothing is
 * stored here, so the caller keeps those pointers and passes them to showMessage or showList. Both
 * hide the two other widgets before showing their own, and neither brings the progress bar back.
 */
#include "widgets/dovrane_list_page.h"

#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

void DovraneListPage::frame(QWidget *page, const QString &title, const QString &name, QWidget *body)
{
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    // The page must not have a layout yet, since Qt refuses a second one.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(page, title, name));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, page), 1);
}

QProgressBar *DovraneListPage::progress(const QString &objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An empty range, 0 to 0, is what makes QProgressBar show its busy animation.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(220);
    return bar;
}

QWidget *DovraneListPage::liveBody(const QString &name, QProgressBar **progressBar, QLabel **message,
                                   QScrollArea **scroll, QVBoxLayout **list)
{
    // Has no parent yet: it belongs to the caller until it is placed in a page.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    *progressBar = progress(name + u"Loading"_s, body);
    *message = NorvoWidgetKit::centredLabel(QString(), name + u"Message"_s, body);
    (*message)->hide();
    *scroll = DovraneScrollList::column(name + u"List"_s, QMargins(16, 8, 16, 16), 10, list, body);
    (*scroll)->hide();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Hidden widgets take no room in a box layout, so whichever of the three is shown gets the
    // whole body.
    column->addWidget(*progressBar, 0, Qt::AlignCenter);
    column->addWidget(*message, 1);
    column->addWidget(*scroll, 1);
    return body;
}

void DovraneListPage::showMessage(QProgressBar *progress, QScrollArea *scroll, QLabel *message, const QString &text)
{
    progress->hide();
    scroll->hide();
    message->setText(text);
    message->show();
}

void DovraneListPage::showList(QProgressBar *progress, QLabel *message, QScrollArea *scroll)
{
    progress->hide();
    message->hide();
    scroll->show();
}
