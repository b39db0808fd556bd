/*
 * Replaces the content of a list with one notice, kept in the middle by an equal stretch above and
 * below it.
 */
#include "widgets/dovrane_list_notice.h"

#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

void DovraneListNotice::show(QVBoxLayout *list, const QString &text, const QString &objectName)
{
    NorvoWidgetKit::clearLayout(list);
    list->addStretch(1);
    if (text.isEmpty())
        list->addWidget(DovraneListPage::progress(objectName, nullptr), 0, Qt::AlignCenter);
    else
        list->addWidget(NorvoWidgetKit::centredLabel(text, objectName, nullptr));
    list->addStretch(1);
}
