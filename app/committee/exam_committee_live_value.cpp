/*
 * Turns query snapshots into values strictly in order, though the mapper may suspend. A snapshot
 * from the source goes into a queue, and a single drain loop maps the entries and emits value or
 * error for each. Errors of the source itself are forwarded at once, without passing through the
 * queue.
 */
#include "committee/exam_committee_live_value.h"

#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_error.h"

#include <QPointer>

QSharedPointer<ExamCommitteeLiveValue> ExamCommitteeLiveValue::over(QSharedPointer<QuerySnapshotStream> source,
                                                                    Mapper map)
{
    // With deleteLater, a slot of value or error may drop the last copy: the object lasts until
    // control is back in the event loop, so drain can finish its step.
    QSharedPointer<ExamCommitteeLiveValue> live(new ExamCommitteeLiveValue, &QObject::deleteLater);
    live->m_source = std::move(source);
    live->m_map = std::move(map);
    ExamCommitteeLiveValue *self = live.data();
    connect(self->m_source.data(), &QuerySnapshotStream::snapshot, self, &ExamCommitteeLiveValue::enqueue);
    connect(self->m_source.data(), &QuerySnapshotStream::error, self, &ExamCommitteeLiveValue::error);
    return live;
}

QSharedPointer<ExamCommitteeLiveValue> ExamCommitteeLiveValue::once(QVariant value)
{
    QSharedPointer<ExamCommitteeLiveValue> live(new ExamCommitteeLiveValue, &QObject::deleteLater);
    ExamCommitteeLiveValue *self = live.data();
    // The lambda holds a raw pointer, so it does not prolong the object's life; Qt discards the
    // queued call if the object is destroyed first.
    QMetaObject::invokeMethod(self, [self, value = std::move(value)] { Q_EMIT self->value(value); },
                              Qt::QueuedConnection);
    return live;
}

ExamCommitteeLiveValue::~ExamCommitteeLiveValue() = default;

void ExamCommitteeLiveValue::enqueue(const QuerySnapshot &snapshot)
{
    m_pending.append(snapshot);
    if (!m_draining)
        drain();
}

QCoro::Task<> ExamCommitteeLiveValue::drain()
{
    QPointer<ExamCommitteeLiveValue> self(this);
    // Set before the first suspension: if B arrives while A is being mapped, enqueue only appends
    // it and this loop takes it next.
    m_draining = true;
    while (!m_pending.isEmpty()) {
        QuerySnapshot snapshot = m_pending.takeFirst();
        QString failure;
        QVariant result;
        try {
            result = co_await m_map(std::move(snapshot));
        } catch (const NorvoError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return; // the listener let go while the value was being worked out
        if (failure.isEmpty())
            Q_EMIT value(result);
        else
            Q_EMIT error(failure);
    }
    m_draining = false;
}
