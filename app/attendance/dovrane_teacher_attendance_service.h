#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

class NorvoCollectionStream;

// One teacher-day of the reception's attendance record ("dovrane_teacher_attendance"), read
// leniently: missing texts are empty, unreadable times none, a non-list absentLessons empty.
class DovraneTeacherAttendanceEntry
{
public:
    static DovraneTeacherAttendanceEntry fromMap(const QVariantMap &document);

    QString documentId;
    QString teacherId;
    QString dateKey;
    QString status;                    // "present", "absent" or "leave" as stored, never trimmed
    std::optional<QDateTime> checkInAt;
    std::optional<QDateTime> checkOutAt;
    QList<QVariantMap> absentLessons;

    bool isLeave() const { return status == QStringLiteral("leave"); }
};

// The live attendance of one school (every day): a list after the first read and after every
// change, entries whose status is none of the three left out. Releasing the last copy ends the
// subscription.
class DovraneTeacherAttendanceWatch : public QObject
{
    Q_OBJECT
public:
    ~DovraneTeacherAttendanceWatch() override;

Q_SIGNALS:
    void entries(const QList<DovraneTeacherAttendanceEntry> &entries);
    void error(const QString &message);

private:
    friend class DovraneTeacherAttendanceService;
    DovraneTeacherAttendanceWatch() = default;
    QSharedPointer<NorvoCollectionStream> m_stream;
};

// The teachers' daily attendance. Every write goes through the procedure
// norvo_inquiry_attendance_write, reads the clock once and lets the call's failure through.
class DovraneTeacherAttendanceService
{
public:
    static inline const QString kCollection = QStringLiteral("dovrane_teacher_attendance");
    static inline const QString kProcedure = QStringLiteral("norvo_inquiry_attendance_write");

    // "yyyy-MM-dd" of the date's own calendar day, the year padded to four digits.
    static QString dateKey(const QDate &date);
    static QString dateKey(const QDateTime &date) { return dateKey(date.date()); }

    static QCoro::Task<> checkIn(QDate date, QString schoolId, QString teacherId, QString teacherName);
    // Keeps a stored arrival; without one the arrival is the leaving time.
    static QCoro::Task<> checkOut(QDate date, QString schoolId, QString teacherId, QString teacherName);
    // status: "present" (keeps the stored times), "absent" (keeps the lessons) or "leave"; any other
    // value throws NorvoError "Invalid attendance status" before anything is sent.
    static QCoro::Task<> setStatus(QDate date, QString schoolId, QString status, QString teacherId,
                                   QString teacherName, QList<QVariantMap> absentLessons = {});
    static QCoro::Task<> clearStatus(QDate date, QString schoolId, QString teacherId);

    static QSharedPointer<DovraneTeacherAttendanceWatch> watchSchool(QString schoolId);

    // The document id: school id, "_", teacher id, "_", day key, every character of the two ids
    // outside A-Z a-z 0-9 _ - made "_".
    static QString _docId(const QDate &date, const QString &schoolId, const QString &teacherId);

private:
    static QCoro::Task<> _rpcWrite(QString documentId, QVariantMap data);
    static QCoro::Task<> _rpcDelete(QString documentId, QString schoolId);
    static QVariantMap _presentFields(const QDate &date, const QString &schoolId, const QString &teacherId,
                                      const QString &teacherName, const QString &checkInAt,
                                      const QString &checkOutAt, const QString &now);

    DovraneTeacherAttendanceService() = delete;
};
