/*
 * Builds the page from the kit's live body, which receives the addresses of the four widget
 * pointers, and then drives those widgets from the stream's signals. A snapshot goes to the
 * subclass, which can refill the list through startList and finish, while an error goes straight
 * to finish.
 */
#include "transport/transport_live_list_page.h"

#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

TransportLiveListPage::TransportLiveListPage(const QString &title, const QString &name, QWidget *parent)
    : QWidget(parent)
{
    DovraneListPage::frame(this, title, name,
                           DovraneListPage::liveBody(name, &m_progress, &m_message, &m_scroll, &m_list));
}

TransportLiveListPage::~TransportLiveListPage() = default;

void TransportLiveListPage::listen(QSharedPointer<QuerySnapshotStream> stream, QString failurePrefix)
{
    m_stream = std::move(stream);
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { showSnapshot(snapshot); });
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [this, failurePrefix](const QString &message) { finish(failurePrefix + message); });
}

QVBoxLayout *TransportLiveListPage::startList()
{
    m_progress->hide();
    NorvoWidgetKit::clearLayout(m_list);
    return m_list;
}

void TransportLiveListPage::finish(const QString &text)
{
    // Null and empty differ: the default argument is a null QString and shows the cards, an empty
    // but non-null text still takes the message path.
    if (text.isNull())
        DovraneListPage::showList(m_progress, m_message, m_scroll);
    else
        DovraneListPage::showMessage(m_progress, m_scroll, m_message, text);
    Q_EMIT listShown();
}
