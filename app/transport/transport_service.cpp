/*
 * Creates transport drivers and contractors, assigns students to drivers and reads the lists that
 * the transport screens need. Some operations send named arguments to a backend procedure through
 * transportCall and unpack its untyped answer with small helpers, which give an empty result for
 * an unexpected shape. Creating a contractor and listing a manager's students work on document
 * collections instead. Both creation methods make the sign-in account first, because the records
 * that follow carry its uid. Failures of the backend calls are not caught here: they reach the
 * caller as exceptions.
 */
#include "transport/transport_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/auth_service.h"
#include "services/firestore/query.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "utils/record_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Both parameters are taken by value, so the coroutine owns them for as long as it waits; callers
// can hand over temporaries.
QCoro::Task<QVariant> transportCall(QString procedure, QVariantMap arguments)
{
    co_return co_await NorvoBackend::instance().rest().rpc(std::move(procedure), std::move(arguments));
}

// The order here is action, school, contractor, while the public methods take the contractor
// first. Both ids are strings, so the compiler will not notice a swap.
QCoro::Task<> transportManageContractorCall(QString action, QString schoolId, QString contractorId, QVariant targetContractorId,
                               QVariant newName)
{
    // Every call names all five parameters, null where the action takes none.
    QVariantMap arguments{{u"p_action"_s, action},
                          {u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_target_contractor_id"_s, targetContractorId},
                          {u"p_new_name"_s, newName}};
    co_await transportCall(u"norvo_manage_transport_contractor"_s, std::move(arguments));
}

} // namespace

// bounded(26) draws 0 to 25, so 0 becomes "a" and 25 becomes "z". A count of 0 gives an empty
// text.
QString TransportCredentials::letters(QRandomGenerator &random, int count)
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(QChar(u'a' + char16_t(random.bounded(26))));
    return out;
}

// The result is text, not a number, so leading zeros stay: the draws 0, 4 and 2 give "042".
QString TransportCredentials::digits(QRandomGenerator &random, int count)
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(QChar(u'0' + char16_t(random.bounded(10))));
    return out;
}

// Each candidate is looked up before the next is drawn, and the first free one is returned. The
// generator is held by reference across those waits, so it must outlive the task.
QCoro::Task<QString> TransportCredentials::uniqueUsername(QString prefix, QRandomGenerator &random)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString name = prefix + letters(random, kNameLetters);
        if (!co_await UserAccountProvisioningService::usernameTaken(name))
            co_return name;
    }
    // Reached when every try hit a taken name. This last name has its own letter count and is
    // returned without a lookup.
    co_return prefix + letters(random, kFallbackLetters);
}

QCoro::Task<QString> TransportService::_uniqueUsername(QString prefix)
{
    // The system generator exists for the whole program, so the reference stays valid while the
    // task waits. It draws from the operating system and takes no seed, so names cannot be
    // replayed.
    co_return co_await TransportCredentials::uniqueUsername(std::move(prefix), *QRandomGenerator::system());
}

QString TransportService::_digits(int count)
{
    return TransportCredentials::digits(*QRandomGenerator::system(), count);
}

// Accepts both spellings of the key. driver_id is read only when driverId counts as null; an
// answer that is not a map gives an empty id, which createDriver treats as an error.
QString TransportService::_driverIdOf(const QVariant &answer)
{
    if (!NorvoDocumentValues::isMap(answer))
        return {};
    const QVariantMap map = answer.toMap();
    const QVariant id = map.value(u"driverId"_s);
    if (!NorvoDocumentValues::isNullValue(id))
        return RecordText::of(id);
    return RecordText::of(map, u"driver_id"_s);
}

// Items that are not maps are dropped and the rest keep their order: a list of a map, a number and
// a map gives two rows. An answer that is not a list gives no rows rather than an error.
QList<QVariantMap> TransportService::_listOf(const QVariant &answer)
{
    QList<QVariantMap> rows;
    if (!NorvoDocumentValues::isList(answer))
        return rows;
    for (const QVariant &item : answer.toList())
        if (NorvoDocumentValues::isMap(item))
            rows.append(item.toMap());
    return rows;
}

QVariantMap TransportService::_mapOf(const QVariant &answer)
{
    return NorvoDocumentValues::isMap(answer) ? answer.toMap() : QVariantMap();
}

// Going through text lets numbers and numeric strings, even with blanks around them, take the same
// path. Both values must be usable; there is no half point. The limits are inclusive: a latitude
// of 90 passes, 90.5 does not.
std::optional<QGeoCoordinate> TransportService::_pointFrom(const QVariant &latitude, const QVariant &longitude)
{
    bool latOk = false;
    bool lngOk = false;
    const double lat = RecordText::of(latitude).trimmed().toDouble(&latOk);
    const double lng = RecordText::of(longitude).trimmed().toDouble(&lngOk);
    if (!latOk || !lngOk || !std::isfinite(lat) || !std::isfinite(lng))
        return std::nullopt;
    if (lat < -90 || lat > 90 || lng < -180 || lng > 180)
        return std::nullopt;
    return QGeoCoordinate(lat, lng);
}

// Each coordinate picks its key on its own, so homeLatitude may be paired with homeLng. The long
// key wins whenever it holds a value, even an unreadable one: homeLatitude "abc" beside homeLat
// 31.9 gives no point.
std::optional<QGeoCoordinate> TransportService::_homePointOf(const QVariantMap &row)
{
    const auto present = [&row](const QString &key) {
        const QVariant value = row.value(key);
        return value.isValid() && !value.isNull();
    };
    const QVariant latitude = present(u"homeLatitude"_s) ? row.value(u"homeLatitude"_s) : row.value(u"homeLat"_s);
    const QVariant longitude = present(u"homeLongitude"_s) ? row.value(u"homeLongitude"_s) : row.value(u"homeLng"_s);
    return _pointFrom(latitude, longitude);
}

// Text that is not a whole number in int range counts as 0: "12" gives 12, "3.5" gives 0. A
// negative number is passed through as it is.
int TransportService::_countOf(const QVariant &answer, const QString &field)
{
    if (!NorvoDocumentValues::isMap(answer))
        return 0;
    bool ok = false;
    const int n = RecordText::of(answer.toMap(), field, u"0"_s).toInt(&ok);
    return ok ? n : 0;
}

QCoro::Task<QVariantMap> TransportService::createDriver(QString contractorId, QString fullName, QString phone,
                                                        QString schoolId, QString vehicleNumber, QString vehicleType)
{
    const QString username = co_await _uniqueUsername(u"dr"_s);
    const QString password = _digits(TransportCredentials::kPasswordDigits);
    // The account must exist before the procedure runs, since its uid is one of the arguments.
    const QString uid = co_await UserAccountProvisioningService::createAccount(AuthService::usernameToEmail(username),
                                                                               password);
    // The password stays on this side: the backend keeps it only with the sign-in account.
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_full_name"_s, fullName.trimmed()},
                          {u"p_phone"_s, phone.trimmed()},
                          {u"p_vehicle_number"_s, vehicleNumber.trimmed()},
                          {u"p_vehicle_type"_s, vehicleType.trimmed()},
                          {u"p_photo_url"_s, QString()},
                          {u"p_uid"_s, uid},
                          {u"p_username"_s, username}};
    const QVariant answer = co_await transportCall(u"norvo_transport_create_driver"_s, std::move(arguments));
    const QString driverId = _driverIdOf(answer);
    // An answer without an id is treated as a failure even though the call itself went through,
    // because the result promises a driverId. Calling the method again starts over with a new user
    // name and account.
    if (driverId.isEmpty())
        throw NorvoError(u"Driver was created but driverId was not returned."_s);
    co_return QVariantMap{{u"username"_s, username},
                          {u"password"_s, password},
                          {u"uid"_s, uid},
                          {u"driverId"_s, driverId}};
}

// Writes two linked records: the contractor's own, then the users document of the sign-in account.
// They share the uid and the contractorId, so a change to the name or school fields has to be made
// in both maps.
QCoro::Task<QVariantMap> TransportService::createContractor(QString fullName, QString schoolId, QString schoolName)
{
    const QString username = co_await _uniqueUsername(u"tr"_s);
    const QString password = _digits(TransportCredentials::kPasswordDigits);
    const QString email = AuthService::usernameToEmail(username);
    const QString uid = co_await UserAccountProvisioningService::createAccount(email, password);
    const QString name = fullName.trimmed();
    // The same marker fills the created and updated times of both records, so none of them is
    // taken from this device's clock.
    const QVariant writeTime = QVariant::fromValue(FieldValue::serverTimestamp());

    // The reference has its id before anything is written, which lets the id be stored inside the
    // record itself and in the users document.
    const DocumentReference record = AuthService::db().collection(u"transport_contractors"_s).doc();
    const QString contractorId = record.id();
    // The school is held twice, as a single value and as a one-item list; the two forms must
    // agree.
    QVariantMap contractor{{u"contractorId"_s, contractorId},
                           {u"uid"_s, uid},
                           {u"schoolId"_s, schoolId},
                           {u"schoolName"_s, schoolName},
                           {u"schoolIds"_s, QVariantList{schoolId}},
                           {u"schoolNames"_s, QVariantList{schoolName}},
                           {u"fullName"_s, name},
                           {u"username"_s, username},
                           {u"email"_s, email},
                           {u"isActive"_s, true},
                           {u"createdAt"_s, writeTime},
                           {u"updatedAt"_s, writeTime}};
    co_await record.set(std::move(contractor));

    QVariantMap profile{{u"uid"_s, uid},
                        {u"fullName"_s, name},
                        {u"name"_s, name},
                        {u"username"_s, username},
                        {u"email"_s, email},
                        {u"role"_s, u"contractor"_s},
                        {u"schoolId"_s, schoolId},
                        {u"schoolName"_s, schoolName},
                        {u"schoolIds"_s, QVariantList{schoolId}},
                        {u"schoolNames"_s, QVariantList{schoolName}},
                        {u"contractorId"_s, contractorId},
                        {u"isActive"_s, true},
                        {u"mustChangePassword"_s, false},
                        {u"createdAt"_s, writeTime},
                        {u"updatedAt"_s, writeTime}};
    // The document id is the uid, so the users record can be found from the sign-in account alone.
    co_await AuthService::db().collection(u"users"_s).doc(uid).set(std::move(profile));

    // Neither record holds the password, so this result is where the caller gets it.
    co_return QVariantMap{{u"username"_s, username},
                          {u"password"_s, password},
                          {u"uid"_s, uid},
                          {u"contractorId"_s, contractorId}};
}

// A failed call throws, while an answer of another shape gives an empty list. The other list
// methods built on _listOf behave alike.
QCoro::Task<QList<QVariantMap>> TransportService::contractorDrivers(QString contractorId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}};
    co_return _listOf(co_await transportCall(u"norvo_transport_contractor_drivers_v2"_s, std::move(arguments)));
}

QCoro::Task<QList<QVariantMap>> TransportService::contractorSchoolStudents(QString contractorId, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}};
    co_return _listOf(co_await transportCall(u"norvo_transport_school_students"_s, std::move(arguments)));
}

QCoro::Task<QList<QVariantMap>> TransportService::contractorDriverStudents(QString contractorId, QString driverId,
                                                                           QString schoolId)
{
    QVariantMap arguments{
        {u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}, {u"p_driver_id"_s, driverId}};
    co_return _listOf(co_await transportCall(u"norvo_transport_contractor_driver_students"_s, std::move(arguments)));
}

// Unlike the contractor's lists, this one is asked for by the driver's id alone, with no school.
QCoro::Task<QList<QVariantMap>> TransportService::assignedStudentsForDriver(QString driverId)
{
    QVariantMap arguments{{u"p_driver_id"_s, driverId}};
    co_return _listOf(co_await transportCall(u"norvo_transport_driver_students"_s, std::move(arguments)));
}

// The procedure's answer is dropped, so a caller learns of a failure only through an exception.
// The parameter order differs from the argument map's, and all four are strings, so check the
// names when editing.
QCoro::Task<> TransportService::assignStudent(QString contractorId, QString driverId, QString schoolId,
                                              QString studentId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId},
                          {u"p_contractor_id"_s, contractorId},
                          {u"p_student_id"_s, studentId},
                          {u"p_driver_id"_s, driverId}};
    co_await transportCall(u"norvo_transport_assign_student"_s, std::move(arguments));
}

QCoro::Task<> TransportService::removeStudentForContractor(QString contractorId, QString schoolId, QString studentId)
{
    QVariantMap arguments{
        {u"p_school_id"_s, schoolId}, {u"p_contractor_id"_s, contractorId}, {u"p_student_id"_s, studentId}};
    co_await transportCall(u"norvo_transport_remove_student"_s, std::move(arguments));
}

QCoro::Task<> TransportService::deleteContractorPermanently(QString contractorId, QString schoolId)
{
    co_await transportManageContractorCall(u"delete"_s, std::move(schoolId), std::move(contractorId), QVariant(), QVariant());
}

// contractorId goes to p_contractor_id and targetContractorId to p_target_contractor_id. Both are
// strings, so passing them in the wrong order would still compile.
QCoro::Task<> TransportService::transferAndDeleteContractor(QString contractorId, QString schoolId,
                                                            QString targetContractorId)
{
    co_await transportManageContractorCall(u"transfer"_s, std::move(schoolId), std::move(contractorId),
                              QVariant(std::move(targetContractorId)), QVariant());
}

// The name is trimmed here, so " Ali " is sent as "Ali".
QCoro::Task<> TransportService::renameContractor(QString contractorId, QString newName, QString schoolId)
{
    co_await transportManageContractorCall(u"rename"_s, std::move(schoolId), std::move(contractorId), QVariant(),
                              QVariant(newName.trimmed()));
}

// Joins the two lists by student id. Every student gives exactly one row, with or without a link,
// and a link whose student is not in the list is ignored.
QList<QVariantMap> TransportService::_studentRowsWithTransport(const QList<QVariantMap> &students,
                                                               const QList<QVariantMap> &links)
{
    QHash<QString, QVariantMap> linkOf;
    for (const QVariantMap &link : links) {
        // The document id stands in when studentId has no text. When two links share a key, the
        // later one replaces the earlier.
        const QString key = RecordText::of(link, u"studentId"_s, RecordText::documentId(link));
        if (!key.isEmpty())
            linkOf.insert(key, link);
    }
    QList<QVariantMap> rows;
    rows.reserve(students.size());
    for (const QVariantMap &student : students) {
        const QString studentId = RecordText::of(student, u"studentId"_s, RecordText::documentId(student));
        const auto link = linkOf.constFind(studentId);
        // QVariant can compare a number such as 1 equal to true, so the type test demands a real
        // boolean. The end check comes first because the iterator may not be read when no link was
        // found.
        const bool enabled = link != linkOf.constEnd() && link->value(u"transportEnabled"_s) == QVariant(true)
                             && link->value(u"transportEnabled"_s).typeId() == QMetaType::Bool;
        // The driver fields are filled only for enabled transport: a link that is switched off but
        // still names a driver gives blanks. It also means *link is read only when a link exists.
        rows.append(QVariantMap{
            {u"studentId"_s, studentId},
            {u"fullName"_s, RecordText::first(student, {u"fullName"_s, u"name"_s}, u"طالب"_s)},
            {u"gradeName"_s, RecordText::of(student, u"gradeName"_s)},
            {u"sectionName"_s, RecordText::of(student, u"sectionName"_s)},
            {u"transportEnabled"_s, enabled},
            {u"driverId"_s, enabled ? RecordText::of(*link, u"driverId"_s) : QString()},
            {u"driverName"_s, enabled ? RecordText::of(*link, u"driverName"_s) : QString()},
        });
    }
    // The sort is stable, so students with equal names keep the order of the query. Names compare
    // by character code, not by the rules of a language.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"fullName"_s).toString() < b.value(u"fullName"_s).toString();
    });
    return rows;
}

// The two reads run one after the other with the same school filter, and the join happens in
// memory. If either throws, no list is returned.
QCoro::Task<QList<QVariantMap>> TransportService::managerSchoolStudentsWithTransport(QString schoolId)
{
    const QVariantMap bySchool{{u"schoolId"_s, schoolId}};
    const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, bySchool);
    const QList<QVariantMap> links = co_await NorvoDocumentStore::where(u"transport_assignments"_s, bySchool);
    co_return _studentRowsWithTransport(students, links);
}
