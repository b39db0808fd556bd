#pragma once

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

// Transport pushes to students and each student's switch for them. A push goes to the device of the
// student's sign-in account (the first users document whose studentId is the student's id) through
// the push edge function; no notifications record is written. A push that cannot be sent is only
// written to the debug output: it never fails the trip step that caused it.
class TransportPushService
{
public:
    static inline const QString kTitle = QStringLiteral("AL DOVRANE");
    static inline const QString kDataType = QStringLiteral("transport");

    // The events of a driver's trip and their texts.
    static inline const QString kDriverAtHome = QStringLiteral("driver_at_home");
    static inline const QString kOutboundAbsent = QStringLiteral("outbound_absent");
    static inline const QString kArrivedSchool = QStringLiteral("arrived_school");
    static inline const QString kBoardedReturn = QStringLiteral("boarded_return");
    static inline const QString kReturnNotBoarded = QStringLiteral("return_not_boarded");
    static inline const QString kDeliveredHome = QStringLiteral("delivered_home");
    static inline const QString kDriverAtHomeText = QStringLiteral("مرحبا.. السائق في باب منزلك");
    static inline const QString kOutboundAbsentText = QStringLiteral("أنت غير موجود في سيارة المدرسة");
    static inline const QString kArrivedSchoolText = QStringLiteral("تم وصول الطالب إلى المدرسة");
    static inline const QString kBoardedReturnText = QStringLiteral("الطالب في السيارة الآن");
    static inline const QString kReturnNotBoardedText = QStringLiteral("أنت غير موجود في رحلة العودة للمنزل");
    static inline const QString kDeliveredHomeText = QStringLiteral("تم وصول الطالب للمنزل");

    // Whether transport pushes reach the student: false when its account or its students document
    // holds transportNotificationsEnabled false. A blank id is true without a read; failed reads
    // count as nothing found.
    static QCoro::Task<bool> notificationsEnabled(QString studentId);
    // Stores the switch on the student's account (the students document is left as it is). A blank
    // id does nothing; a student without an account fails with an Arabic message.
    static QCoro::Task<> setNotificationsEnabled(bool enabled, QString studentId);
    // The student's account with "_documentId" added; nothing for a blank id, no account or a
    // failed read (logged).
    static QCoro::Task<std::optional<QVariantMap>> _studentUser(QString studentId);

    // One push to one student, unless it has no account, its switch is off or it has no push id.
    // Never throws.
    static QCoro::Task<> sendToStudent(QString event, QString message, QString schoolId, QString studentId);
    using StudentTest = std::function<bool(const QVariantMap &)>;
    // sendToStudent for each record the test accepts (every record without a test) that has a
    // studentId, one student after another, in the given order.
    static QCoro::Task<> sendToStudents(QString event, QString message, QString schoolId, QList<QVariantMap> students,
                                        StudentTest test);

    // The push id of the student's account; empty without one.
    static QCoro::Task<QString> _externalIdForStudent(QString studentId);
    // The push id of an account: its uid, else its document id unless that is one of the older
    // "student_" or "transport_" ids, else its userUid; empty when all are blank.
    static QString _externalIdOf(const QVariantMap &user);
    // A value's text with surrounding blanks removed; empty for a missing value.
    static QString _clean(const QVariant &value);
    // "transport_<event>_<studentId>_<microseconds since the epoch>", never the same twice.
    static QString eventId(const QString &event, const QString &studentId);

private:
    TransportPushService() = delete;
};

// The pushes a driver's screen has sent once per trip, kept for as long as the screen (its owner)
// lives: the events of one student at the door, absent and dropped at home go once per trip number
// of the day, school, driver, student and event.
class TransportPushOnce
{
public:
    // "sessionNo|schoolId|driverId|studentId|event".
    static QString keyOf(int sessionNo, const QString &schoolId, const QString &driverId, const QString &studentId,
                         const QString &event);

    // Sends through TransportPushService::sendToStudent unless the key was seen before. The key is
    // kept before the send starts, so that a quick second tap or a failed send is not repeated;
    // callers need not wait for the task, which never throws and touches nothing of this object
    // once started.
    QCoro::Task<> sendStudentPushOnce(int sessionNo, QString schoolId, QString driverId, QString studentId,
                                      QString event, QString message);

private:
    QSet<QString> m_sent;
};
