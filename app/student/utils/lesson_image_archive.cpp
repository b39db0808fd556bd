#include "student/utils/lesson_image_archive.h"

#include "services/norvo_pdf_archive.h"
#include "ui/norvo_ui.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The user's downloads folder, else the user's documents folder.
QString lessonImageFolder()
{
    const QString downloads = NorvoPdfArchive::downloadsFolder();
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString LessonImageArchive::sanitizedFileName(QString name)
{
    for (const QChar c : u"<>:\"/\\|?*"_s)
        name.replace(c, u'_');
    name = name.trimmed();
    return name.isEmpty() ? u"AL_DOVRANE_lesson.jpg"_s : name;
}

QCoro::Task<std::optional<QString>> LessonImageArchive::save(QByteArray bytes, QString fileName)
{
    try {
        const QString name = sanitizedFileName(fileName);
        const QString folderPath = lessonImageFolder();
        if (folderPath.isEmpty() || !QDir().mkpath(folderPath))
            co_return std::nullopt;

        // A taken name gets the time before its extension: "x.png" -> "x_<ms>.png"; a name without
        // an extension (or only a leading dot) keeps all of it as the stem and takes ".jpg".
        const qsizetype dot = name.lastIndexOf(u'.');
        const bool hasExtension = dot > 0;
        const QString stem = hasExtension ? name.left(dot) : name;
        const QString extension = hasExtension ? name.mid(dot) : u".jpg"_s;

        QFile file;
        const std::optional<QString> path = NorvoPdfArchive::createNewFile(file, QDir(folderPath), name, stem, extension);
        if (!path)
            co_return std::nullopt;
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            QFile::remove(*path); // our own new file, cut short: no half photo is left behind
            co_return std::nullopt;
        }

        // The system's open action gets the path as one argument, never a command line.
        if (!NorvoUi::openUrl(QUrl::fromLocalFile(*path)))
            co_return std::nullopt;
        co_return QDir::toNativeSeparators(*path);
    } catch (const std::exception &e) {
        qDebug().noquote() << "LessonImageArchive:" << e.what();
        co_return std::nullopt;
    }
}
