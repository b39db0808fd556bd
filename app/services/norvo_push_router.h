#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// Opens the screen a tapped notification names, for the signed-in user's role. A notification is
// acted on once per run (its key: type, event id and subject); a tap that comes while the app is
// still starting waits for the profile and the navigator, 30 attempts 300 ms apart, and is then
// dropped without a word.
class NorvoPushRouter
{
public:
    // Completes when the opened screen or dialog has closed, or when the tap was dropped.
    static QCoro::Task<> openNotificationFromPush(QVariantMap data);

    // The key of the last notification acted on in this run (empty at start).
    static QString lastOpenedKey();
    // Forgets it, as a new run would (tests).
    static void resetLastOpenedKey();

    static constexpr int kAttempts = 30;
    static constexpr int kAttemptPauseMs = 300;

private:
    NorvoPushRouter() = delete;
};
