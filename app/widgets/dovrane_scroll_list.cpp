#include "widgets/dovrane_scroll_list.h"

#include <QApplication>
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
    // A field that takes the focus comes into view whole (its top first when it is taller than the
    // view), also when a click on its visible edge or the program gave it: Qt scrolls only for the
    // tab key, and only as far as the text cursor.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget *, QWidget *now) {
        if (!now || !scroll->widget() || !scroll->widget()->isAncestorOf(now))
            return;
        const QRect box(now->mapTo(scroll->widget(), QPoint(0, 0)), now->size());
        constexpr int margin = 16;
        if (box.height() + 2 * margin > scroll->viewport()->height())
            scroll->ensureVisible(box.center().x(), box.top(), box.width() / 2, margin);
        else
            scroll->ensureVisible(box.center().x(), box.center().y(), box.width() / 2, box.height() / 2 + margin);
    });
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
