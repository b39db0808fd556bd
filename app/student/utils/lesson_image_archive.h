#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// Keeps a downloaded lesson photo on this computer: in the user's Downloads folder under a safe
// name that never replaces an existing file, then opened in the system's viewer for its type.
class LessonImageArchive
{
public:
    // Writes the bytes into %USERPROFILE%\Downloads (else the system's downloads folder, else the
    // user's documents folder) and opens the file. The full path written, or nothing when any step
    // failed (a file already written stays). Never throws.
    static QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName);

    // The name save() writes under: the nine characters Windows refuses become "_" and outer blanks
    // go; nothing left becomes "AL_DOVRANE_lesson.jpg".
    static QString sanitizedFileName(QString name);

private:
    LessonImageArchive() = delete;
};
