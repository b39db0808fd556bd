#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The manager's daily attendance rows counted in the database (norvo_attendance_counts, with the
// caller's rights): per student id the rows marked "حاضر", "غائب" and "مجاز", in that order.
class ManagerAttendanceCounts
{
public:
    using Totals = QHash<QString, std::array<int, 3>>;

    // The rows of those schools (their schoolId as text; none: any school the caller may read), of
    // those students (none: any), of that status (empty: any).
    static QCoro::Task<Totals> load(std::optional<QStringList> schoolIds, std::optional<QStringList> studentIds,
                                    QString status = {});

private:
    ManagerAttendanceCounts() = delete;
};
