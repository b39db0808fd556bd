#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

// Downloads a published installer, checks it against its SHA-256 digest and hands it over.
//
// The file is written into a folder of its own (owner-only) under the system's temporary folder,
// and is used only when its digest matches. On Windows the installer then starts silently and the
// application ends 800 ms later so that it can be replaced. Elsewhere the installer cannot run: the
// verified file is moved into the kept folder (the Downloads folder) and its path is the result.
// Failures are NorvoError with an Arabic message that never names the server.
class NorvoWindowsUpdateRunner
{
public:
    // A fraction from 0 to 1.
    using Progress = std::function<void(double)>;

    static constexpr int exitDelayMs = 800;

    // Only https links are followed, or plain http to this machine (the local backend). Completes
    // with the path of the verified installer: on Windows once it has started and the application
    // has been told to end.
    static QCoro::Task<QString> downloadAndInstall(Progress progress, QString downloadUrl, QString version,
                                                   QString sha256);

    // "Norvo_Update_<version>.exe", with every character of the version other than an ASCII letter,
    // a digit, ".", "_" or "-" turned into "_".
    static QString installerFileName(const QString &version);
    // The switches the silent installer is started with, in order.
    static QStringList installerArguments();
    // Whether a download link may be followed.
    static bool isAllowedDownloadUrl(const QUrl &url);

    // Where a verified installer is kept where it cannot be run; an empty folder puts back the
    // default (the Downloads folder, else the application's data folder).
    static void setKeptFolder(QString folder);
    static QString keptFolder();

private:
    NorvoWindowsUpdateRunner() = delete;
};
