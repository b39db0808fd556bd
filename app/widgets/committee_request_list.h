#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// A committee member's own requests as cards in a live list body, newest first by createdAt (an
// unreadable time counts as the epoch and goes last), or a line saying there are none.
class CommitteeRequestList
{
public:
    using CardFactory = std::function<QWidget *(const QueryDocumentSnapshot &request)>;

    // Redraws the list from the requests; returns the ids of the cards, top to bottom.
    static QStringList show(QList<QueryDocumentSnapshot> requests, const QString &emptyText,
                            const CardFactory &card, QProgressBar *loading, QLabel *message, QScrollArea *scroll,
                            QVBoxLayout *list);

private:
    CommitteeRequestList() = delete;
};
