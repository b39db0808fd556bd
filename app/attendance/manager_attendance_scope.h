#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The schools a manager's attendance screens may see. Whole-scope reads filter on the server only
// when exactly one school is allowed; otherwise they read the whole collection and keep what
// schoolAllowed accepts.
struct ManagerAttendanceScope
{
    QStringList allowedSchoolIds; // empty: every school

    // {schoolId: the one id} for exactly one allowed school, else empty.
    QVariantMap scopedFilter() const
    {
        if (allowedSchoolIds.size() == 1)
            return {{QStringLiteral("schoolId"), allowedSchoolIds.first()}};
        return {};
    }
    bool schoolAllowed(const QString &schoolId) const
    {
        return allowedSchoolIds.isEmpty() || allowedSchoolIds.contains(schoolId);
    }
};
