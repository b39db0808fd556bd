#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Who hears of a changed mark of a school: the supervisors of the school's accounts department,
// the school's exam committee when asked, and the founders covering the school.
class GradeChangeRecipients
{
public:
    // The users records, in that order (a record may come twice; `ids` keeps it once).
    static QCoro::Task<QList<QVariantMap>> of(QString schoolId, bool withCommittee);
    // The ids (document id, else uid) of the active records, each once, in order.
    static QStringList ids(const QList<QVariantMap> &records);
    // A founder whose school list names the school, or, without a list, whose school is none or it.
    static bool isFounderOf(const QVariantMap &user, const QString &schoolId);

private:
    GradeChangeRecipients() = delete;
};
