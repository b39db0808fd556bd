#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

// The search for a student's marks record when its expected id is missing, as the mark sheets and
// the marks editors read them.
class MarkRecords
{
public:
    // A student's marks record: the first of ids that exists (read in order, each once); else the
    // first of the student's records that `matches`, in the order read; else the student's only
    // record when there is exactly one; else none.
    static QCoro::Task<std::optional<QVariantMap>> findRecord(QStringList ids, QString studentId,
                                                              std::function<bool(const QVariantMap &)> matches);
    // What findRecord finds, for many students at once: the expected ids of all in one read (a few
    // requests), then the records of the students whose ids were all missing in another.
    struct RecordSearch
    {
        QStringList ids;
        QString studentId;
        std::function<bool(const QVariantMap &)> matches;
        // When set, the student's only record stands in only if it passes.
        std::function<bool(const QVariantMap &)> lone = {};
    };
    static QCoro::Task<QList<std::optional<QVariantMap>>> findRecords(QList<RecordSearch> searches);

private:
    MarkRecords() = delete;
};
