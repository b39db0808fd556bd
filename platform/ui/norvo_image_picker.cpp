/*
 * Turns a file chosen by the user into an upright JPEG copy and gives back its path. The chooser
 * supplies a path, readUpright() decodes it, pick() shrinks the result to the limits, and
 * writeJpeg() stores it in a temporary folder that lives as long as the program. An empty path
 * ends the flow early, while failures to decode or save travel as NorvoImageError.
 */
#include "norvo_image_picker.h"

#include "norvo_widget_kit.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>

using namespace Qt::StringLiterals;

const QString NorvoImagePicker::invalidImageText = u"الصورة غير صالحة"_s;

namespace {

NorvoImagePicker::FileChooser &imagePickerChooser()
{
    static NorvoImagePicker::FileChooser chooser;
    return chooser;
}

QString imagePickerDialog(QWidget *parent)
{
    return NorvoWidgetKit::pickFile(parent, u"اختيار صورة"_s,
                                    u"الصور (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic)"_s);
}

// One folder per run: the files handed out stay until the program ends, then go with it.
const QTemporaryDir &imagePickerFolder()
{
    static const QTemporaryDir folder(QDir::temp().filePath(u"norvo-images-XXXXXX"_s));
    return folder;
}

} // namespace

void NorvoImagePicker::setFileChooser(FileChooser chooser)
{
    imagePickerChooser() = std::move(chooser);
}

QImage NorvoImagePicker::readUpright(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw NorvoImageError(invalidImageText);
    return image;
}

QString NorvoImagePicker::writeJpeg(const QImage &image, int quality)
{
    const QTemporaryDir &folder = imagePickerFolder();
    if (!folder.isValid())
        throw NorvoImageError(u"تعذر حفظ الصورة"_s);
    QTemporaryFile file(folder.filePath(u"image-XXXXXX.jpg"_s));
    // The path outlives this object, so the file must too; the folder removes it at the end.
    file.setAutoRemove(false);
    if (!file.open())
        throw NorvoImageError(u"تعذر حفظ الصورة"_s);

    // JPEG has no transparency: transparent parts come out white rather than black.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(qBound(0, quality, 100));
    if (!writer.write(opaque)) {
        // Auto-removal is off, so a partly written file has to be deleted here.
        file.remove();
        throw NorvoImageError(u"تعذر حفظ الصورة"_s);
    }
    file.close();
    return file.fileName();
}

QCoro::Task<std::optional<QString>> NorvoImagePicker::pick(QWidget *parent, NorvoImagePickOptions options)
{
    // Tells a parent deleted while the chooser ran from a null parent, which is allowed.
    QPointer<QWidget> context(parent);
    const FileChooser chooser = imagePickerChooser();
    const QString source = chooser ? chooser(parent) : imagePickerDialog(parent);
    if (source.isEmpty() || (parent && !context))
        co_return std::nullopt;

    QImage image = readUpright(source);
    const int maxWidth = options.maxWidth > 0 ? options.maxWidth : image.width();
    const int maxHeight = options.maxHeight > 0 ? options.maxHeight : image.height();
    // Limits of 1000 x 1000 turn 4000 x 3000 into 1000 x 750. An unset limit equals the image's
    // own side, so it never causes scaling, and small images are not enlarged.
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(QSize(maxWidth, maxHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    co_return writeJpeg(image, options.jpegQuality);
}
