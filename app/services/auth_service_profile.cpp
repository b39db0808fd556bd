// The signed-in user's profile and the student activity stamp.
#include "auth_service.h"

#include "app_settings.h"
#include "norvo_clock.h"
#include "norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QVariant serverTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// The profile map of a users record: the record with its common keys always present.
QVariantMap profileOf(QVariantMap data, const User &user)
{
    const QString backendEmail = user.email().value_or(QString());
    data.insert(u"uid"_s, user.uid());
    data.insert(u"email"_s, backendEmail.isEmpty() ? RecordText::of(data, u"email"_s) : backendEmail);
    const QString fullName = RecordText::first(data, {u"fullName"_s, u"name"_s}, u"مستخدم"_s);
    const QString name = RecordText::first(data, {u"name"_s, u"fullName"_s}, u"مستخدم"_s);
    data.insert(u"fullName"_s, fullName);
    data.insert(u"name"_s, name);
    data.insert(u"role"_s, RecordText::valueOr(data, u"role"_s, QString()));
    data.insert(u"mustChangePassword"_s, RecordText::valueOr(data, u"mustChangePassword"_s, false));
    for (const QString &key : {u"schoolIds"_s, u"schoolNames"_s})
        data.insert(key, RecordText::valueOr(data, key, QVariantList()));
    for (const QString &key : {u"studentId"_s, u"schoolId"_s, u"schoolName"_s, u"gradeName"_s, u"sectionId"_s,
                               u"sectionName"_s})
        data.insert(key, RecordText::valueOr(data, key, QString()));
    return data;
}

// One reading of the writer's clock for all three fields, so that they hold the same value.
QVariantMap activityStamp()
{
    const QString now = NorvoClock::isoNow();
    return {{u"lastSeenAt"_s, now}, {u"lastSeen"_s, now}, {u"updatedAt"_s, now}};
}

QCoro::Task<> stamp(QString collection, QString id)
{
    co_await AuthService::db().collection(collection).doc(id).set(activityStamp(), SetOptions{true});
}

QCoro::Task<std::optional<QString>> firstStudentId(QString field, QString value)
{
    const QuerySnapshot found =
        co_await AuthService::db().collection(u"students"_s).where(field, value).limit(1).get();
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.documents().first().id();
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> AuthService::myProfile()
{
    const std::optional<User> user = auth().currentUser();
    if (!user)
        co_return std::nullopt;
    if (auto kept = cachedProfileOf(user->uid()))
        co_return kept;

    const QString email = user->email().value_or(QString()).trimmed().toLower();
    if (AppSettings::blockedSignInEmails().contains(email)) {
        try {
            co_await auth().signOut();
        } catch (const std::exception &e) {
            qDebug().noquote() << "AuthService:" << u"sign-out at the backend failed: "_s + QString::fromUtf8(e.what());
        }
        co_return std::nullopt;
    }

    const DocumentReference own = db().collection(u"users"_s).doc(user->uid());
    const DocumentSnapshot snapshot = co_await own.get();
    if (snapshot.exists()) {
        QVariantMap data = snapshot.data().value_or(QVariantMap());
        const QString admin = AppSettings::adminUsername().trimmed().toLower();
        if (email == usernameToEmail(admin) && RecordText::of(data, u"role"_s) != u"superAdmin"_s) {
            const QVariantMap restored{
                {u"role"_s, u"superAdmin"_s},
                {u"username"_s, admin},
                {u"isActive"_s, true},
            };
            data.insert(restored);
            QVariantMap write = restored;
            write.insert(u"updatedAt"_s, serverTime());
            co_await own.set(write, SetOptions{true});
        }
        co_return profileOf(std::move(data), *user);
    }

    if (!email.isEmpty()) {
        // A record of the account under another id (naming its uid, or of its sign-in e-mail).
        const std::optional<QVariantMap> found = co_await ownRecord();
        if (found) {
            const QVariantMap data = *found;
            // Kept under the user id, so that the next load finds it there.
            QVariantMap copy = data;
            for (const QString &key : {u"_docId"_s, u"_documentId"_s, u"_path"_s})
                copy.remove(key);
            copy.insert(u"uid"_s, user->uid());
            copy.insert(u"updatedAt"_s, serverTime());
            co_await own.set(copy, SetOptions{true});
            co_return profileOf(data, *user);
        }
    }
    co_return profileOf(QVariantMap(), *user);
}

QCoro::Task<std::optional<QVariantMap>> AuthService::myProfileForGate()
{
    std::optional<QVariantMap> profile;
    for (int attempt = 0; attempt < 5; ++attempt) {
        profile = co_await myProfile();
        if (profile && !RecordText::of(*profile, u"role"_s).trimmed().isEmpty())
            co_return profile;
        co_await QCoro::sleepFor(300ms);
    }
    co_return profile;
}

QCoro::Task<> AuthService::recordCurrentStudentActivity(QVariantMap profile)
{
    const std::optional<User> user = auth().currentUser();
    if (!user)
        co_return;
    const QString role = RecordText::of(profile, u"role"_s).trimmed().toLower();
    if (!role.isEmpty() && role != u"student"_s)
        co_return;
    const QString uid = user->uid();

    co_await stamp(u"users"_s, uid);

    const QString olderId = RecordText::of(profile, u"_docId"_s).trimmed();
    if (!olderId.isEmpty() && olderId != uid) {
        try {
            co_await stamp(u"users"_s, olderId);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Old users activity mirror skipped:" << QString::fromUtf8(e.what());
        }
    }

    const QString studentId = RecordText::first(profile, {u"studentId"_s, u"linkedStudentId"_s}).trimmed();
    if (!studentId.isEmpty()) {
        try {
            // Only a student document that exists: a merge would bring a deleted one back empty.
            const DocumentSnapshot student = co_await db().collection(u"students"_s).doc(studentId).get();
            if (student.exists()) {
                co_await stamp(u"students"_s, studentId);
                co_return;
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "Student document activity by studentId skipped:" << QString::fromUtf8(e.what());
        }
    }

    try {
        std::optional<QString> found = co_await firstStudentId(u"userUid"_s, uid);
        const QString username = RecordText::of(profile, u"username"_s).trimmed().toLower();
        if (!found && !username.isEmpty())
            found = co_await firstStudentId(u"username"_s, username);
        if (found)
            co_await stamp(u"students"_s, *found);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Student document activity lookup skipped:" << QString::fromUtf8(e.what());
    }
}
