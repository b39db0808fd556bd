#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QDir;
class QFile;

// Keeps finished PDFs on the user's disk: into the Downloads folder under a safe name that never
// replaces an existing file, opened at once in the system's PDF viewer.
class NorvoPdfArchive
{
public:
    // The desktop's share action: asks where to keep the file; the path written, or nullopt when
    // the user cancelled.
    using ShareHandler = std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString)>;

    // Writes the bytes into %USERPROFILE%\Downloads (else the system's downloads folder, else the
    // app's own documents folder) and opens the file. The full path written, or nullopt when any
    // step failed (a file already written stays). Never throws.
    static QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName);

    // The name save() writes under: the nine characters Windows refuses become "_", trailing dots
    // and outer blanks go, ".pdf" is appended when missing; nothing left becomes
    // "AL_DOVRANE_Report.pdf".
    static QString sanitizedFileName(QString name);

    // For bytes that save() could not keep: a "save as" dialog (or the installed handler). It starts
    // in save()'s folder under the same name; a file there that holds these very bytes is kept as
    // it is, another file is replaced only after "استبدال". Throws NorvoError when the chosen file
    // cannot be written.
    static QCoro::Task<std::optional<QString>> share(QByteArray bytes, QString fileName);
    // Replaces the dialog (tests); an empty handler puts it back.
    static void setShareHandler(ShareHandler handler);

    // What every file kept for the user shares (the lesson photos too):
    // %USERPROFILE%\Downloads when USERPROFILE is set (not blank) and that folder exists, else the
    // system's downloads folder; empty when the system has none.
    static QString downloadsFolder();
    // Opens a new file named `name` in the folder for writing. When that name is taken (by a file or
    // a folder, by the folder's own letter-case rules), the file is stem_<ms>extension instead (the
    // clock's milliseconds), then stem_<ms>_2extension, _3 ...: an existing file is never opened for
    // writing. The path opened, or nothing when the folder refuses the file.
    static std::optional<QString> createNewFile(QFile &file, const QDir &folder, const QString &name,
                                                const QString &stem, const QString &extension);

private:
    NorvoPdfArchive() = delete;
};
