/*
 * Asks the database function for attendance counts, with only the filters that were given, and
 * turns its reply into three integers per student id.
 */
#include "attendance/manager_attendance_counts.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

QCoro::Task<ManagerAttendanceCounts::Totals> ManagerAttendanceCounts::load(std::optional<QStringList> schoolIds,
                                                                           std::optional<QStringList> studentIds,
                                                                           QString status)
{
    QVariantMap arguments;
    // Only an absent optional leaves the filter out. A list that is present but empty is still
    // sent, so it does not mean the same as no list.
    if (schoolIds)
        arguments.insert(u"p_school_ids"_s, QVariant(*schoolIds).toList());
    if (studentIds)
        arguments.insert(u"p_student_ids"_s, QVariant(*studentIds).toList());
    if (!status.isEmpty())
        arguments.insert(u"p_status"_s, status);
    auto call = NorvoBackend::instance().rest().rpc(u"norvo_attendance_counts"_s, std::move(arguments));
    const QVariantMap counted = (co_await std::move(call)).toMap();
    Totals totals;
    totals.reserve(counted.size());
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
        // Reading by value(i) gives 0 for a missing or non-numeric entry, so a reply of [4, 1]
        // becomes {4, 1, 0}.
        const QVariantList three = it.value().toList();
        totals.insert(it.key(), {three.value(0).toInt(), three.value(1).toInt(), three.value(2).toInt()});
    }
    co_return totals;
}
