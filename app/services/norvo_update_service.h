#pragma once

#include "services/norvo_release.h"
#include "services/norvo_windows_update_runner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// The published Windows release and the installed version: whether an update is offered, getting
// it, and publishing a new one (the system administrator).
class NorvoUpdateService
{
public:
    static const QString settingsCollection; // "system_settings"
    static const QString releaseDocument;    // "windows_release"
    static const QString bucket;             // "norvo-updates"

    // The release record, when it names a version, a link and a digest; nothing otherwise.
    static QCoro::Task<std::optional<NorvoRelease>> latestRelease();
    // The version of the running application ("1.0.9" of "1.0.9+31").
    static QCoro::Task<QString> currentVersion();
    // The latest release when it is strictly newer than the installed version.
    static QCoro::Task<std::optional<NorvoRelease>> availableUpdate();

    // -1, 0 or 1. Only the part before "+" counts; pieces split at "." are whole numbers (0 when
    // not a number) and a missing piece is 0, so 1.1 equals 1.1.0 and 1.0.10 is newer than 1.0.9.
    static int compareVersions(const QString &a, const QString &b);
    // The version after the installed one: its first three numbers with the third one up
    // (1.0.9 and 1.0.9+31 give 1.0.10, 2.3 gives 2.3.1).
    static QString suggestedNextVersion(const QString &installedVersion);

    // Downloads and verifies the release's installer and hands it over (see NorvoWindowsUpdateRunner).
    static QCoro::Task<QString> install(NorvoRelease release, NorvoWindowsUpdateRunner::Progress progress);

    // Uploads the installer as "windows/Norvo_Setup_<version>.exe" (replacing one of that version)
    // and replaces every key of the release record. The version must be three groups of digits
    // ("1.0.1"); blanks around it and around the notes are dropped. Refusals are NorvoError with
    // code "invalid-argument"; upload and write failures come as the backend's errors.
    static QCoro::Task<NorvoRelease> publishWindowsRelease(QByteArray bytes, bool mandatory, QString notes,
                                                           QString version);

    // Replaces where the installed version comes from (tests); an empty source puts back the build's.
    static void setCurrentVersionSource(std::function<QString()> source);

private:
    NorvoUpdateService() = delete;
};
