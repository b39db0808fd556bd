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
    // One "gradeChange" notice and one push to each recipient, one after the other; a failure only
    // skips that recipient. The notice is the push's data with the recipient, the title, the
    // message and "<eventId>_<recipient>" as its event id; the push data goes as it is.
    static QCoro::Task<> tell(QStringList recipientIds, QString title, QString message, QVariantMap pushData,
                              QString studentName);
    // A founder whose school list names the school, or, without a list, whose school is none or it.
    static bool isFounderOf(const QVariantMap &user, const QString &schoolId);

private:
    GradeChangeRecipients() = delete;
};
