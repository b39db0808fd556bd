/*
 * Turns one result of the live query into what the list body shows. The requests are sorted, the
 * old cards are removed, and then either the empty text or one card per request takes their place.
 * The returned ids follow the order of the cards.
 */
#include "widgets/committee_request_list.h"

#include "committee/exam_committee_service.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

QStringList CommitteeRequestList::show(QList<QueryDocumentSnapshot> requests, const QString &emptyText,
                                       const CardFactory &card, QProgressBar *loading, QLabel *message,
                                       QScrollArea *scroll, QVBoxLayout *list)
{
    const auto createdAt = [](const QueryDocumentSnapshot &request) {
        const std::optional<QDateTime> time = ExamCommitteeService::dateOf(request.data().value(u"createdAt"_s));
        return time && time->isValid() ? time->toMSecsSinceEpoch() : qint64(0);
    };
    // The sort is stable, so requests with equal or unreadable times keep the order of the query
    // result and do not swap places between redraws.
    std::stable_sort(requests.begin(), requests.end(),
                     [&createdAt](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
                         return createdAt(a) > createdAt(b);
                     });

    // Clearing comes before the empty test, so that old cards also go when the last request has
    // disappeared.
    NorvoWidgetKit::clearLayout(list);
    QStringList shownIds;
    if (requests.isEmpty()) {
        DovraneListPage::showMessage(loading, scroll, message, emptyText);
        return shownIds;
    }
    for (const QueryDocumentSnapshot &request : std::as_const(requests)) {
        list->addWidget(card(request));
        shownIds.append(request.id());
    }
    // The stretch takes the spare height, which keeps a few cards together at the top.
    list->addStretch(1);
    DovraneListPage::showList(loading, message, scroll);
    return shownIds;
}
