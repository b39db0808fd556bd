#include "services/norvo_pdf_archive.h"

#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_ui_result.h"
#include "ui/norvo_widget_kit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Clashing names are numbered; this many tries means something else is wrong with the folder.
constexpr int maxNumberedNames = 1000;

NorvoPdfArchive::ShareHandler &shareHandler()
{
    static NorvoPdfArchive::ShareHandler handler;
    return handler;
}

// The user's downloads folder, else the app's own documents folder.
QString pdfArchiveFolder()
{
    const QString downloads = NorvoPdfArchive::downloadsFolder();
    if (!downloads.isEmpty())
        return downloads;
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return appData.isEmpty() ? QString() : QDir(appData).filePath(u"Documents"_s);
}

// "x.pdf" -> "x": the name before its last ".pdf" (any case), unless that starts the name.
QString pdfArchiveBaseName(const QString &name)
{
    const qsizetype at = name.toLower().lastIndexOf(u".pdf"_s);
    return at > 0 ? name.left(at) : name;
}

// The path the user picks in a "save as" dialog that starts at start; empty when cancelled. The
// dialog does not ask about an existing file: saveWithDialog() does.
QCoro::Task<QString> chooseSavePath(QString start)
{
    QPointer<QFileDialog> dialog = new QFileDialog(NorvoDialogs::parentWindow(), u"حفظ ملف PDF"_s, start, u"ملفات PDF (*.pdf)"_s);
    dialog->setObjectName(u"pdfSaveDialog"_s);
    NorvoWidgetKit::setUpFileDialog(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"pdf"_s);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    NorvoUiResult<QString> chosen;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = chosen.completer()](int result) {
                         const QStringList files = dialog->selectedFiles();
                         done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
                     });
    QObject::connect(dialog, &QObject::destroyed, [done = chosen.completer()] { done(QString()); });
    dialog->open();
    const QString path = co_await chosen;
    if (dialog)
        dialog->deleteLater();
    co_return path;
}

bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// The desktop's share action. It starts where save() keeps files, under the same name: save() may
// have written these very bytes there before it found nothing to open them with, and keeping that
// file is no replacement, so nothing is asked. Replacing another file is asked first.
QCoro::Task<std::optional<QString>> saveWithDialog(QByteArray bytes, QString fileName)
{
    const QString name = NorvoPdfArchive::sanitizedFileName(fileName);
    const QString folder = pdfArchiveFolder();
    QString start = folder.isEmpty() ? name : QDir(folder).filePath(name);
    for (;;) {
        const QString path = co_await chooseSavePath(start);
        if (path.isEmpty())
            co_return std::nullopt;
        if (QFileInfo::exists(path)) {
            if (holdsBytes(path, bytes))
                co_return QDir::toNativeSeparators(path);
            const QString question = QFileInfo(path).fileName() + u" موجود بالفعل. هل تريد استبداله؟"_s;
            auto asking = NorvoDialogs::confirm(nullptr, u"حفظ ملف PDF"_s, question, u"استبدال"_s, u"إلغاء"_s, {},
                                                u"pdfReplaceConfirm"_s);
            const bool replace = co_await std::move(asking);
            if (!replace) {
                start = path;
                continue;
            }
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw NorvoError(u"تعذر حفظ الملف في المكان المختار"_s);
        co_return QDir::toNativeSeparators(path);
    }
}

} // namespace

QString NorvoPdfArchive::downloadsFolder()
{
    const QString profile = qEnvironmentVariable("USERPROFILE").trimmed();
    if (!profile.isEmpty()) {
        const QString candidate = QDir(profile).filePath(u"Downloads"_s);
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

std::optional<QString> NorvoPdfArchive::createNewFile(QFile &file, const QDir &folder, const QString &name,
                                                      const QString &stem, const QString &extension)
{
    const auto tryPath = [&file](const QString &path) {
        file.setFileName(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    };
    QString path = folder.filePath(name);
    if (tryPath(path))
        return path;
    if (!QFileInfo::exists(path))
        return std::nullopt; // not a clash: the folder refuses the file
    const QString stamped = stem + u'_' + QString::number(NorvoClock::nowMicroseconds() / 1000);
    for (int n = 1; n <= maxNumberedNames; ++n) {
        path = folder.filePath(n == 1 ? stamped + extension : stamped + u'_' + QString::number(n) + extension);
        if (tryPath(path))
            return path;
        if (!QFileInfo::exists(path))
            return std::nullopt;
    }
    return std::nullopt;
}

QString NorvoPdfArchive::sanitizedFileName(QString name)
{
    for (const QChar c : u"<>:\"/\\|?*"_s)
        name.replace(c, u'_');
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == u'.')
        --end;
    name.truncate(end);
    name = name.trimmed();
    if (!name.toLower().endsWith(u".pdf"_s))
        name += u".pdf"_s;
    if (name == u".pdf"_s)
        name = u"AL_DOVRANE_Report.pdf"_s;
    return name;
}

QCoro::Task<std::optional<QString>> NorvoPdfArchive::save(QByteArray bytes, QString fileName)
{
    try {
        const QString name = sanitizedFileName(fileName);
        const QString folderPath = pdfArchiveFolder();
        if (folderPath.isEmpty() || !QDir().mkpath(folderPath))
            co_return std::nullopt;

        QFile file;
        // base_<ms>.pdf, then base_<ms>_2.pdf ... when the name is taken.
        const std::optional<QString> path =
            createNewFile(file, QDir(folderPath), name, pdfArchiveBaseName(name), u".pdf"_s);
        if (!path)
            co_return std::nullopt;
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError)
            co_return std::nullopt;

        if (!NorvoUi::openUrl(QUrl::fromLocalFile(*path)))
            co_return std::nullopt;
        co_return QDir::toNativeSeparators(*path);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> NorvoPdfArchive::share(QByteArray bytes, QString fileName)
{
    if (const ShareHandler handler = shareHandler())
        co_return co_await handler(std::move(bytes), std::move(fileName));
    co_return co_await saveWithDialog(std::move(bytes), std::move(fileName));
}

void NorvoPdfArchive::setShareHandler(ShareHandler handler)
{
    shareHandler() = std::move(handler);
}
