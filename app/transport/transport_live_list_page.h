#pragma once

#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// A screen that only looks at one live query: the progress until the first answer, then its
// cards, or a centred text when the query fails or leaves nothing to show.
class TransportLiveListPage : public QWidget
{
    Q_OBJECT
Q_SIGNALS:
    // An answer (or a failure) of the query has been shown.
    void listShown();

protected:
    // The page under its bar titled title; object names from name, as the kit's live body gives them.
    TransportLiveListPage(const QString &title, const QString &name, QWidget *parent);
    ~TransportLiveListPage() override;

    // Follows the query: each answer goes to showSnapshot, a failure shows failurePrefix and its message.
    void listen(QSharedPointer<QuerySnapshotStream> stream, QString failurePrefix);
    virtual void showSnapshot(const QuerySnapshot &snapshot) = 0;

    QVBoxLayout *list() const { return m_list; }
    // The list emptied for the cards of a new answer.
    QVBoxLayout *startList();
    // Shows the text in place of the list (the cards when it is null), then tells listShown.
    void finish(const QString &text = {});

private:
    QSharedPointer<QuerySnapshotStream> m_stream;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
