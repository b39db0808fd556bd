#pragma once

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QImage;
class QWidget;

struct NorvoImageCropPreset
{
    QString label;
    qreal ratio = 0; // width / height; 0: the image's own
};

struct NorvoImageCropOptions
{
    qreal initialRatio = 1.0; // width / height of the first frame; 0: the image's own
    bool ratioLocked = false; // the frame keeps the initial ratio; no preset buttons
    QList<NorvoImageCropPreset> presets;
    bool circularGuide = false; // a circle drawn inside the frame (the crop itself stays rectangular)
    QString title;
    int jpegQuality = 90;

    // The image's own ratio, square, 3:2, 4:3 and 16:9, in that order.
    static QList<NorvoImageCropPreset> standardPresets();
};

// The crop dialog (object name "norvoImageCropper"): the image with a frame that is dragged to
// move and resized by its corner handles or the wheel, the ratio locked or free with preset
// buttons ("norvoImageCropPreset0".."), "norvoImageCropConfirm" and "norvoImageCropCancel".
// Completes with the path of a JPEG of the framed part (in this run's temporary folder), or nothing
// when cancelled; a file that does not decode throws NorvoImageError.
class NorvoImageCropper
{
public:
    static QCoro::Task<std::optional<QString>> crop(QWidget *parent, QString path, NorvoImageCropOptions options);

    // A test's answer in place of the dialog: the frame in the upright image's pixels, or nothing to
    // cancel. The frame goes through the same clamping (and ratio, when locked) as the dialog's.
    // Set an empty function to go back to the dialog.
    using CropChooser =
        std::function<std::optional<QRect>(QWidget *parent, const QImage &image, const NorvoImageCropOptions &options)>;
    static void setCropChooser(CropChooser chooser);

    // The largest frame of that ratio (0: the whole image) centred in an image of that size.
    static QRectF largestFrame(const QSizeF &image, qreal ratio);
    // A frame made fit for the image: inside it, at least one pixel, and of the ratio when it is
    // positive (shrunk about its centre).
    static QRect fitFrame(const QRect &frame, const QSize &image, qreal ratio);

private:
    NorvoImageCropper() = delete;
};
