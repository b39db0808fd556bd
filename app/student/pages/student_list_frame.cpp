/*
 * Sets up the common frame of a list page and opens the stream that feeds it, holding no state of
 * its own. A page first calls build, which passes its pointers on to be filled, and later hands
 * those same widgets back to showMessage.
 */
#include "student/pages/student_list_frame.h"

#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

using namespace Qt::StringLiterals;

void StudentListFrame::build(QWidget *page, const QString &title, const QString &name, QProgressBar **progress,
                             QLabel **message, QScrollArea **scroll, QVBoxLayout **list)
{
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    // The body has to exist before it can be wrapped in the background below. The same name goes
    // to the body and the page bar.
    QWidget *body = DovraneListPage::liveBody(name, progress, message, scroll, list);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(page, title, name));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, page), 1);
}

void StudentListFrame::showMessage(QProgressBar *progress, QScrollArea *scroll, QLabel *message, QVBoxLayout *list,
                                   const QString &text)
{
    // Old rows are removed first, so none are left in the list behind the message.
    NorvoWidgetKit::clearLayout(list);
    DovraneListPage::showMessage(progress, scroll, message, text);
}

QSharedPointer<NorvoCollectionStream> StudentListFrame::streamOfStudent(const QString &collection,
                                                                       const QString &studentId)
{
    // The filter goes along with the stream request, so the page needn't sort out other students'
    // records itself.
    QVariantMap equals;
    equals.insert(u"studentId"_s, studentId);
    return NorvoDocumentStore::streamCollection(collection, equals);
}
