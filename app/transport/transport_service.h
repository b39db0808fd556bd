#pragma once

#include <QCoroTask>
#include <QGeoCoordinate>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The sign-in credentials the transport makes for new drivers and contractors: a user name of a
// prefix and lower-case letters that no users record holds yet, and a password of decimal digits.
// Every character is an independent uniform draw of the given random source.
class TransportCredentials
{
public:
    static constexpr int kNameLetters = 6;
    static constexpr int kFallbackLetters = 10;
    static constexpr int kNameTries = 30;
    static constexpr int kPasswordDigits = 6;

    static QString letters(QRandomGenerator &random, int count);
    static QString digits(QRandomGenerator &random, int count);
    // Up to kNameTries names of kNameLetters letters, each looked up in users by username (at most
    // one document read); after that many taken, prefix and kFallbackLetters letters, unchecked. A
    // failed read raises before anything else happens.
    static QCoro::Task<QString> uniqueUsername(QString prefix, QRandomGenerator &random);

private:
    TransportCredentials() = delete;
};

// Driver accounts, the drivers and students a contractor works with, the students' links to the
// drivers and the removal of contractors, over the backend's transport procedures (which are the
// only writers of drivers and links). Answers of an unexpected shape give empty lists or maps.
class TransportService
{
public:
    // Makes a driver's sign-in account and then its driver record: {username, password, uid,
    // driverId}. The account stays when the record cannot be made; the password is shown once by
    // the caller and goes nowhere else.
    static QCoro::Task<QVariantMap> createDriver(QString contractorId, QString fullName, QString phone,
                                                 QString schoolId, QString vehicleNumber, QString vehicleType);
    // Makes a contractor's sign-in account, then writes its transport_contractors record and its
    // users profile (role "contractor") whole: {username, password, uid, contractorId}. Neither
    // record holds the password, which the caller shows once. Steps already done stay when a later
    // one fails, so a sign-in account may be left without its record or profile.
    static QCoro::Task<QVariantMap> createContractor(QString fullName, QString schoolId, QString schoolName);
    static QCoro::Task<QList<QVariantMap>> contractorDrivers(QString contractorId, QString schoolId);
    static QCoro::Task<QList<QVariantMap>> contractorSchoolStudents(QString contractorId, QString schoolId);
    static QCoro::Task<QList<QVariantMap>> contractorDriverStudents(QString contractorId, QString driverId,
                                                                    QString schoolId);
    static QCoro::Task<QList<QVariantMap>> assignedStudentsForDriver(QString driverId);
    // Links the student to the driver, or moves it to this driver.
    static QCoro::Task<> assignStudent(QString contractorId, QString driverId, QString schoolId, QString studentId);
    static QCoro::Task<> removeStudentForContractor(QString contractorId, QString schoolId, QString studentId);
    static QCoro::Task<> deleteContractorPermanently(QString contractorId, QString schoolId);
    static QCoro::Task<> transferAndDeleteContractor(QString contractorId, QString schoolId,
                                                     QString targetContractorId);
    static QCoro::Task<> renameContractor(QString contractorId, QString newName, QString schoolId);
    // The school's students with their transport links, read straight from students and
    // transport_assignments, sorted by fullName.
    static QCoro::Task<QList<QVariantMap>> managerSchoolStudentsWithTransport(QString schoolId);

    // Credentials drawn from the platform's secure random source.
    static QCoro::Task<QString> _uniqueUsername(QString prefix);
    static QString _digits(int count);

    // The id in a driver creation's answer: driverId, or driver_id when driverId is missing or
    // null, as text; empty for anything else.
    static QString _driverIdOf(const QVariant &answer);
    // The map items of a list answer, copied, in order; empty for any other answer.
    static QList<QVariantMap> _listOf(const QVariant &answer);
    // A map answer copied; the empty map for any other.
    static QVariantMap _mapOf(const QVariant &answer);
    // The whole number in the text form of a map answer's field ("0" when missing); 0 when the
    // answer is no map or the text is no whole number.
    static int _countOf(const QVariant &answer, const QString &field);
    // A point from two values given as numbers or numeric texts: both finite, the latitude within
    // -90..90 and the longitude within -180..180; nothing otherwise.
    static std::optional<QGeoCoordinate> _pointFrom(const QVariant &latitude, const QVariant &longitude);
    // A student row's home: homeLatitude (else homeLat) and homeLongitude (else homeLng).
    static std::optional<QGeoCoordinate> _homePointOf(const QVariantMap &row);
    // The manager's rows from the two reads: one per student, in the order given, then sorted.
    static QList<QVariantMap> _studentRowsWithTransport(const QList<QVariantMap> &students,
                                                        const QList<QVariantMap> &links);

private:
    TransportService() = delete;
};
