#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QImage;
class QWidget;

// A file that does not decode as an image (or an image that cannot be written back).
class NorvoImageError : public std::exception
{
public:
    explicit NorvoImageError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

struct NorvoImagePickOptions
{
    int jpegQuality = 90; // 0..100
    int maxWidth = 0;     // 0: no limit
    int maxHeight = 0;    // 0: no limit
};

// One image chosen by the user, turned upright (EXIF orientation), scaled down to fit the limits
// and written as JPEG into a file of this run's own temporary folder (removed when the program
// ends). Completes with that file's path, or nothing when the user cancels; a file that does not
// decode throws NorvoImageError.
class NorvoImagePicker
{
public:
    static QCoro::Task<std::optional<QString>> pick(QWidget *parent, NorvoImagePickOptions options);

    // Where the chosen file comes from: the file dialog unless a test set another source. An empty
    // answer is a cancel. Set an empty function to go back to the dialog.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

    // The image in the file, upright; NorvoImageError when it does not decode.
    static QImage readUpright(const QString &path);
    // Writes the image as JPEG into a new file of the run's temporary folder and gives its path.
    static QString writeJpeg(const QImage &image, int quality);

    static const QString invalidImageText; // "الصورة غير صالحة"

private:
    NorvoImagePicker() = delete;
};
