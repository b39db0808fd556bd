/*
 * Opens a sign-in account for a student in a fixed chain of steps. create() draws a free user name
 * and a password, registers them to get a uid, stores the users row through a server procedure and
 * last writes the login onto the student record. Each step uses values from those before it, and
 * an exception ends the chain where it stands. Both numbers come from drawSixDigits(), which reads
 * one number source shared by the whole process.
 */
#include "accounts/student_platform_account_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/auth_service.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/set_options.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/staff_account_service.h"
#include "utils/record_text.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// Built on first use and empty until setNumberSource fills it; an empty source means the system
// generator.
StudentPlatformAccountService::NumberSource &platformAccountNumberSource()
{
    static StudentPlatformAccountService::NumberSource source;
    return source;
}

} // namespace

void StudentPlatformAccountService::setNumberSource(NumberSource source)
{
    platformAccountNumberSource() = std::move(source);
}

QString StudentPlatformAccountService::drawSixDigits()
{
    const NumberSource &source = platformAccountNumberSource();
    // The source's value is cut to 0..899999 and then raised by 100000, so the text has six digits
    // and no leading zero: 0 gives 100000, 899999 gives 999999, and a source value of 1234567
    // gives 434567.
    const quint32 drawn = source ? source() % 900000u : QRandomGenerator::system()->bounded(900000u);
    return QString::number(drawn + 100000u);
}

QCoro::Task<QString> StudentPlatformAccountService::freeUsername()
{
    // Each try awaits one lookup. An exception from the lookup leaves the loop at once and does
    // not count as a taken name.
    for (int attempt = 0; attempt < kUsernameTries; ++attempt) {
        const QString candidate = drawSixDigits();
        if (!co_await UserAccountProvisioningService::usernameTaken(candidate))
            co_return candidate;
    }
    throw NorvoError(u"تعذر توليد يوزر متاح للطالب"_s);
}

QString StudentPlatformAccountService::accountName(const QVariantMap &record)
{
    // Absent or null fields fall through; a stored text is taken as it is.
    return RecordText::of(record, u"fullName"_s, RecordText::of(record, u"name"_s, u"طالب"_s));
}

QVariantMap StudentPlatformAccountService::usersDocument(const QString &uid, const QString &studentId,
                                                         const QVariantMap &record, const QString &username,
                                                         const QString &email, const QString &password,
                                                         const QString &now)
{
    const QString name = accountName(record);
    QVariantMap row = StaffAccountService::accountIdentityFields(uid, name, username, email);
    // Inserting a map replaces keys that are already there, so these values win over the identity
    // fields. A record without gradeName takes its grade text, and schoolId is trimmed just as
    // create() trims it for its check.
    row.insert({
        {u"role"_s, u"student"_s},
        {u"platformPassword"_s, password},
        {u"studentId"_s, studentId},
        {u"schoolId"_s, RecordText::of(record, u"schoolId"_s).trimmed()},
        {u"schoolName"_s, RecordText::of(record, u"schoolName"_s)},
        {u"gradeId"_s, RecordText::of(record, u"gradeId"_s)},
        {u"gradeName"_s, RecordText::of(record, u"gradeName"_s, RecordText::of(record, u"grade"_s))},
        {u"sectionId"_s, RecordText::of(record, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(record, u"sectionName"_s)},
        {u"registrationStatus"_s, RecordText::of(record, u"registrationStatus"_s)},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    });
    return row;
}

// The parameters are taken by value because the coroutine suspends: references to a caller's
// temporaries could be gone when it resumes.
QCoro::Task<StudentPlatformAccountService::Account> StudentPlatformAccountService::create(QString studentId,
                                                                                         QVariantMap record)
{
    // Checked before anything is drawn or registered, so a refusal here leaves no account behind.
    // The caller receives the error when it awaits the task.
    if (RecordText::of(record, u"schoolId"_s).trimmed().isEmpty())
        throw NorvoError(u"الطالب غير مرتبط بمدرسة"_s);

    const QString username = co_await freeUsername();
    const QString password = drawSixDigits();
    const QString email = AuthService::usernameToEmail(username);
    const QString uid = co_await UserAccountProvisioningService::createAccount(email, password);

    // Only the administrator and school managers set roles through the document table; this row
    // goes through the backend's checked procedure, which stores it whole. Its times are the
    // writer's clock, as the server-time marker would give.
    const QVariantMap row = usersDocument(uid, studentId, record, username, email, password, NorvoClock::isoNow());
    QVariantMap arguments;
    arguments.insert(u"p_uid"_s, uid);
    arguments.insert(u"p_data"_s, row);
    // Awaited before the student record is touched, so that record gets its login only after the
    // users row was accepted.
    co_await NorvoBackend::instance().rest().rpc(u"norvo_store_student_account_v1"_s, std::move(arguments));

    const QVariantMap login{{u"username"_s, username},
                            {u"platformPassword"_s, password},
                            {u"userUid"_s, uid},
                            {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    // The merge option matters: without it, set would replace the whole student record with these
    // four fields.
    co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(studentId).set(login, SetOptions{true});
    co_return Account{row.value(u"fullName"_s).toString(), username, password, uid};
}
