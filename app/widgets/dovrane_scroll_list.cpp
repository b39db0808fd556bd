#include "widgets/dovrane_scroll_list.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

QScrollArea *DovraneScrollList::around(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(content);
    return scroll;
}

QScrollArea *DovraneScrollList::column(const QString &hostName, QMargins margins, int spacing, QVBoxLayout **column,
                                       QWidget *parent)
{
    auto *host = new QWidget;
    host->setObjectName(hostName);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    if (column)
        *column = layout;
    return around(host, parent);
}
