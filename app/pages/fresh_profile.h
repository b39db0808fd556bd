#pragma once

#include <QCoroTask>
#include <QVariantMap>
#include <functional>

class QWidget;

// The signed-in user's profile as stored now, for the homes whose tools must see what changed since
// sign-in (new assignments, for example) without signing in again.
class FreshProfile
{
public:
    // The users document of the signed-in user, read past the session's cached copy; a copy of
    // `given` without a session or without that document. A failed read throws.
    static QCoro::Task<QVariantMap> read(QVariantMap given);

    // Whether `home` is still the page its navigator shows (directly or inside the shown page).
    static bool isShown(const QWidget *home);

    // Reads the profile, then pushes the page made from it over `home` while `home` is still shown.
    // A failed read opens nothing and says why in the home's message bar (the connection message when
    // the server could not be reached).
    static QCoro::Task<> open(QWidget *home, QVariantMap given, std::function<QWidget *(QVariantMap)> page);

private:
    FreshProfile() = delete;
};
