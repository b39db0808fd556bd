#pragma once

// An auth user with a `users` profile of a given role, signed in over the auth surface.
#include "standin.h"

#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

struct SignedInAccount
{
    QString id;
    QString email;
    QString password;
    QByteArray token;
};

inline SignedInAccount signedInAccount(const QString &name, const QString &role)
{
    SignedInAccount a;
    a.email = name + u"@dovrane.school"_s;
    a.password = u"pass-"_s + name;
    a.id = StandIn::createUser(a.email, a.password).value(u"id"_s).toString();
    StandIn::seedDocument(u"users"_s, a.id,
                          QJsonObject{{u"uid"_s, a.id}, {u"username"_s, name}, {u"email"_s, a.email}, {u"role"_s, role}});
    a.token = StandIn::signIn(a.email, a.password).value(u"access_token"_s).toString().toUtf8();
    EXPECT_FALSE(a.token.isEmpty()) << "sign-in of " << name.toStdString();
    return a;
}
