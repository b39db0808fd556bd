#pragma once
// Student screens as a signed-in student meets the stand-in: the student record, its account and
// the profile the sign-in gate hands to the screens.
#include "services/auth_service.h"
#include "standin.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

class StudentPortalTest : public UiTest
{
protected:
    static inline const QString kPassword = u"student-pass-1"_s;

    // An auth user with a users profile of the given fields (uid, username, email added), stored
    // under its user id; its user id.
    QString makeAccount(const QString &username, QJsonObject profile)
    {
        const QString uid = account(email(username), kPassword);
        profile.insert(u"uid"_s, uid);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        if (!profile.contains(u"isActive"_s))
            profile.insert(u"isActive"_s, true);
        seedUser(uid, profile);
        return uid;
    }

    // The students record of a student of the school.
    static void seedStudentRecord(const QString &studentId, const QString &schoolId, QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        if (!fields.contains(u"fullName"_s))
            fields.insert(u"fullName"_s, u"طالب "_s + studentId);
        StandIn::seedDocument(u"students"_s, studentId, fields);
    }

    // A student record with its account (role student, the school and the student id in its
    // profile, plus the extra fields), signed in; the signed-in profile (AuthService::myProfile).
    QVariantMap signInStudent(const QString &username, const QString &studentId, const QString &schoolId,
                              QJsonObject extraProfile = {}, QJsonObject studentFields = {})
    {
        seedStudentRecord(studentId, schoolId, studentFields);
        QJsonObject profile{{u"role"_s, u"student"_s},
                            {u"fullName"_s, u"طالب "_s + studentId},
                            {u"studentId"_s, studentId},
                            {u"schoolId"_s, schoolId},
                            {u"schoolIds"_s, QJsonArray{schoolId}}};
        for (auto it = extraProfile.begin(); it != extraProfile.end(); ++it)
            profile.insert(it.key(), it.value());
        makeAccount(username, profile);
        signInAs(username);
        const auto mine = wait(AuthService::myProfile());
        EXPECT_TRUE(mine.has_value());
        return mine.value_or(QVariantMap{});
    }

    void signInAs(const QString &username)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), kPassword));
    }
};
