/*
 * Creates sign-in accounts for students and changes their user names. create() builds a name from
 * a prefix derived from the school and the next free number, registers it with Firebase, then
 * writes the users row and the student's login fields. changeUsername() renames both documents
 * together and checks only that no other account holds the name; the form of a name is checked
 * separately by usernameProblem(), which callers run first. The password source is shared by the
 * whole process.
 */
#include "student_records/student_sign_in_account_service.h"

#include "app_settings.h"
#include "services/firebase_auth.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/staff_account_service.h"
#include "utils/record_text.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

StudentSignInAccountService::PasswordSource &signInPasswordSource()
{
    // The static inside the function is built on first use, so it does not depend on the order in
    // which other globals are set up.
    static StudentSignInAccountService::PasswordSource source;
    return source;
}

QVariant signInServerTime()
{
    // The value is a marker that Firestore replaces with its own time on writing, so the device's
    // clock does not matter.
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

} // namespace

void StudentSignInAccountService::setPasswordSource(PasswordSource source)
{
    // Setting an empty source brings back the random draw in drawPassword().
    signInPasswordSource() = std::move(source);
}

QString StudentSignInAccountService::_studentUsernamePrefix(const QString &schoolId)
{
    // The alphabet has 23 letters, without i, l and o, and must match the % 23u below. The same id
    // has to give the same prefix every time: a change to the letters or constants would start new
    // names for schools that already have some.
    static const QString alphabet = u"abcdefghjkmnpqrstuvwxyz"_s;
    constexpr quint32 low31 = 0x7FFFFFFFu;
    quint32 h = 2166136261u;
    // Unsigned arithmetic wraps without error, and the mask then keeps the low 31 bits.
    for (const QChar unit : schoolId.trimmed())
        h = ((h ^ unit.unicode()) * 16777619u) & low31;
    QString prefix;
    // Each step picks one letter: a state of 0 becomes 12345, and 12345 % 23 is 17, the letter u.
    // Five letters give 6436343 prefixes, so two schools can share one, and create() has to test
    // each name.
    for (int i = 0; i < 5; ++i) {
        h = (h * 1103515245u + 12345u) & low31;
        prefix.append(alphabet.at(int(h % 23u)));
    }
    return prefix;
}

QString StudentSignInAccountService::_loginEmail(const QString &username)
{
    return username + AppSettings::studentEmailDomain();
}

qint64 StudentSignInAccountService::startingNumber(const QString &prefix, const QStringList &usernames)
{
    // Only names made of the prefix and digits alone count, in any letter case. For the prefix
    // abcde, the names abcde7, ABCDE12 and abcdex3 give 13; gaps are not filled, and no match
    // gives 1.
    const QRegularExpression pattern(u"^"_s + QRegularExpression::escape(prefix) + u"([0-9]+)$"_s);
    qint64 next = 1;
    for (const QString &name : usernames) {
        const QRegularExpressionMatch match = pattern.match(name.toLower());
        if (!match.hasMatch())
            continue;
        // Digits too long for 64 bits fail to convert and are skipped, as is the largest value,
        // where adding 1 would overflow.
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        if (ok && number < std::numeric_limits<qint64>::max() && number + 1 > next)
            next = number + 1;
    }
    return next;
}

QString StudentSignInAccountService::drawPassword()
{
    if (const PasswordSource &source = signInPasswordSource())
        return source();
    // bounded() gives 0 to 899999, so the sum runs from 100000 to 999999 and always has six
    // digits.
    return QString::number(100000u + QRandomGenerator::system()->bounded(900000u));
}

QString StudentSignInAccountService::accountName(const QVariantMap &record)
{
    return RecordText::of(record, u"fullName"_s, u"طالب"_s);
}

QVariantMap StudentSignInAccountService::usersDocument(const QString &uid, const QString &studentId,
                                                       const QVariantMap &record, const QString &username,
                                                       const QString &email)
{
    const QString name = accountName(record);
    // The student's own fields are inserted after the shared account fields, so they win where a
    // key is the same.
    QVariantMap row = StaffAccountService::newAccountFields(uid, name, username, email);
    row.insert(u"role"_s, u"student"_s);
    row.insert(u"studentId"_s, studentId);
    for (const QString &key : {u"schoolId"_s, u"schoolName"_s, u"gradeId"_s, u"gradeName"_s, u"sectionId"_s,
                               u"sectionName"_s})
        row.insert(key, RecordText::of(record, key));
    return row;
}

QCoro::Task<StudentSignInAccountService::Account> StudentSignInAccountService::create(QString studentId,
                                                                                     QVariantMap record)
{
    // This stands before any account or document is made, so a student without a school leaves
    // nothing behind.
    const QString schoolId = RecordText::of(record, u"schoolId"_s).trimmed();
    if (schoolId.isEmpty())
        throw NorvoError(u"الطالب غير مرتبط بمدرسة"_s);
    const QString prefix = _studentUsernamePrefix(schoolId);

    NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    const QuerySnapshot schoolUsers = co_await db.collection(u"users"_s).where(u"schoolId"_s, schoolId).get();
    QStringList usernames;
    for (const QueryDocumentSnapshot &user : schoolUsers.documents())
        usernames.append(RecordText::of(user.data(), u"username"_s));
    // The names read give only a starting point; another manager may take the number meanwhile,
    // and the loop settles that.
    qint64 number = startingNumber(prefix, usernames);
    // Drawn once before the loop, so the registered account, the student record and the returned
    // Account hold the same password.
    const QString password = drawPassword();

    // Each step tries a higher number, so the loop ends at the first name free in users and in the
    // backend's accounts (two managers of one school meet at the e-mail and one steps on).
    QString username;
    QString uid;
    for (;; ++number) {
        const QString candidate = prefix + QString::number(number);
        if (co_await UserAccountProvisioningService::usernameTaken(candidate))
            continue;
        try {
            const UserCredential credential = co_await FirebaseAuth::sessionKeepingInstance()
                                                  .createUserWithEmailAndPassword(_loginEmail(candidate), password);
            // The uid becomes the key of the users document, so a blank one stops here before
            // anything is written.
            if (!credential.user || credential.user->uid().trimmed().isEmpty())
                throw NorvoError(u"تعذر إنشاء معرّف الحساب"_s);
            uid = credential.user->uid();
        } catch (const FirebaseAuthException &error) {
            // Only a taken e-mail moves on to the next number. Any other failure is passed to the
            // caller; retrying it here could loop without end.
            if (error.code() == u"email-already-in-use"_s)
                continue;
            throw;
        }
        username = candidate;
        break;
    }

    // The users row is written before the student record, so the student names the uid only once
    // its row is there.
    const QVariantMap row = usersDocument(uid, studentId, record, username, _loginEmail(username));
    co_await db.collection(u"users"_s).doc(uid).set(row);
    const QVariantMap login{{u"username"_s, username},
                            {u"platformPassword"_s, password},
                            {u"userUid"_s, uid},
                            {u"updatedAt"_s, signInServerTime()}};
    // Merging keeps the student's other fields; a plain set would replace the whole record with
    // these four.
    co_await db.collection(u"students"_s).doc(studentId).set(login, SetOptions{true});
    // Creating a Firebase account signs that instance in as the new user, so it is signed out once
    // the writes are done.
    co_await FirebaseAuth::sessionKeepingInstance().signOut();
    co_return Account{row.value(u"fullName"_s).toString(), username, password, uid};
}

QString StudentSignInAccountService::usernameProblem(const QString &newName, const QString &currentName)
{
    // An empty result means the name is acceptable. Capitals are refused, not converted: ali
    // passes and Ali does not.
    static const QRegularExpression allowed(u"^[a-z0-9._-]{3,30}$"_s);
    if (newName.isEmpty())
        return u"اكتب اسم المستخدم الجديد"_s;
    if (!allowed.match(newName).hasMatch())
        return u"اسم المستخدم يجب أن يكون 3 إلى 30 حرفًا إنجليزيًا أو رقمًا، ويسمح بالنقطة والشرطة فقط"_s;
    if (newName == currentName)
        return u"اسم المستخدم لم يتغير"_s;
    return {};
}

QCoro::Task<> StudentSignInAccountService::changeUsername(QString studentId, QString accountId, QString newName)
{
    NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    // Any holder but the account itself: sign-in by user name would then meet two rows.
    if (co_await UserAccountProvisioningService::usernameTaken(newName, accountId))
        throw NorvoError(u"اسم المستخدم مستخدم لحساب آخر"_s, kUsernameTaken);

    // Only these two fields change. The e-mail made by _loginEmail() stays, so a name given up
    // here can still meet a taken e-mail in create().
    const QVariantMap renamed{{u"username"_s, newName}, {u"updatedAt"_s, signInServerTime()}};
    // A batch is applied whole or not at all, so the users row and the student record cannot end
    // up with different names.
    WriteBatch batch = db.batch();
    batch.set(db.collection(u"users"_s).doc(accountId), renamed, SetOptions{true});
    batch.set(db.collection(u"students"_s).doc(studentId), renamed, SetOptions{true});
    co_await batch.commit();
}
