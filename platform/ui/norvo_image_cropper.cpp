/*
 * Turns an image file into a JPEG of the part the user frames. crop() reads the image upright,
 * gets a frame from the dialog or from a chooser set in its place, makes it fit the image and
 * writes the cut-out. Both sources pass through fitFrame(), so neither has to return an exact
 * frame. The dialog leaves the frame's geometry to NorvoImageCropArea and only reads it when
 * confirmed.
 */
#include "norvo_image_cropper.h"

#include "norvo_dialogs.h"
#include "norvo_image_crop_area.h"
#include "norvo_image_picker.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One chooser for the whole program, returned by reference so that setCropChooser() can replace
// it.
NorvoImageCropper::CropChooser &imageCropperChooser()
{
    static NorvoImageCropper::CropChooser chooser;
    return chooser;
}

// Position and size are rounded apart, so the rect can pass the edge by a pixel: x 10.5 and width
// 89.5 in an image 100 wide give 11 and 90. fitFrame() cuts that to 89.
QRect imageCropperPixels(const QRectF &frame)
{
    return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

// The dialog's answer: the frame in image pixels, or nothing when cancelled or gone.
QCoro::Task<std::optional<QRect>> imageCropperDialog(QWidget *parent, QImage image, NorvoImageCropOptions options)
{
    const qreal ownRatio = qreal(image.width()) / image.height();
    const qreal initialRatio = options.initialRatio > 0 ? options.initialRatio : ownRatio;
    QPointer<QDialog> dialog = NorvoDialogs::create(parent, options.title, u"norvoImageCropper"_s);
    // The cast is unchecked: the dialog from NorvoDialogs::create() must have a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *area = new NorvoImageCropArea(image, initialRatio, options.circularGuide, dialog);
    layout->addWidget(area, 1);
    // Free: the first frame has the initial ratio, then the handles change it at will.
    if (!options.ratioLocked)
        area->setRatio(0);

    if (!options.ratioLocked && !options.presets.isEmpty()) {
        auto *presets = new QHBoxLayout;
        presets->setSpacing(8);
        auto *group = new QButtonGroup(dialog);
        group->setExclusive(true);
        for (qsizetype i = 0; i < options.presets.size(); ++i) {
            const NorvoImageCropPreset preset = options.presets.at(i);
            auto *button = new QPushButton(preset.label, dialog);
            button->setObjectName(u"norvoImageCropPreset%1"_s.arg(i));
            button->setCheckable(true);
            button->setProperty("variant", u"text"_s);
            group->addButton(button);
            // Resolved here because setRatio() reads 0 as free, while a preset's 0 means the
            // image's own ratio.
            const qreal ratio = preset.ratio > 0 ? preset.ratio : ownRatio;
            QObject::connect(button, &QPushButton::clicked, area, [area, ratio] {
                // The preset reshapes the frame; the handles stay free afterwards.
                area->setRatio(ratio);
                area->setRatio(0);
            });
            presets->addWidget(button);
        }
        presets->addStretch(1);
        layout->addLayout(presets);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"norvoImageCropCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *confirm = new QPushButton(u"قص"_s, dialog);
    confirm->setObjectName(u"norvoImageCropConfirm"_s);
    confirm->setProperty("variant", u"filled"_s);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    dialog->resize(dialog->sizeHint().expandedTo(QSize(640, 560)));

    // Lives in the coroutine's frame, so the reference held by the button's handler stays valid
    // while run() is awaited.
    std::optional<QRect> chosen;
    QObject::connect(confirm, &QPushButton::clicked, dialog, [&chosen, dialog, area] {
        chosen = imageCropperPixels(area->frame());
        dialog->done(QDialog::Accepted);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });

    const int code = co_await NorvoDialogs::run(dialog);
    // Any way of closing other than the confirm button counts as a cancel.
    co_return code == QDialog::Accepted ? chosen : std::nullopt;
}

} // namespace

QList<NorvoImageCropPreset> NorvoImageCropOptions::standardPresets()
{
    // The quotients are written with decimals: 3 / 2 in integers would give 1.
    return {
        {u"الأصلية"_s, 0},
        {u"مربع"_s, 1},
        {u"3:2"_s, 3.0 / 2.0},
        {u"4:3"_s, 4.0 / 3.0},
        {u"16:9"_s, 16.0 / 9.0},
    };
}

void NorvoImageCropper::setCropChooser(CropChooser chooser)
{
    imageCropperChooser() = std::move(chooser);
}

// Tries the full width first and falls back to the full height when that is too tall. At ratio 1
// in a 400 by 300 image, 400 by 400 does not fit, so the frame is 300 by 300 at x 50.
QRectF NorvoImageCropper::largestFrame(const QSizeF &image, qreal ratio)
{
    if (ratio <= 0 || image.isEmpty())
        return QRectF(QPointF(), image);
    QSizeF size(image.width(), image.width() / ratio);
    if (size.height() > image.height())
        size = QSizeF(image.height() * ratio, image.height());
    QRectF frame(QPointF(), size);
    frame.moveCenter(QRectF(QPointF(), image).center());
    return frame;
}

// Cuts the frame to the image, then shrinks one side to the ratio, so the result cannot leave the
// image again. At ratio 1 in a 400 by 300 image, a frame at (350, 0) of 100 by 80 is cut to 50 by
// 80 and ends as 50 by 50 at (350, 15).
QRect NorvoImageCropper::fitFrame(const QRect &frame, const QSize &image, qreal ratio)
{
    QRect fitted = frame.normalized().intersected(QRect(QPoint(), image));
    if (fitted.isEmpty()) {
        // Nothing of the frame lies on the image: the largest frame it could have had.
        const QRectF largest = largestFrame(QSizeF(image), ratio);
        return QRect(qRound(largest.x()), qRound(largest.y()), qMax(1, qRound(largest.width())),
                     qMax(1, qRound(largest.height())));
    }
    if (ratio > 0) {
        int w = fitted.width();
        int h = fitted.height();
        if (qreal(w) / h > ratio)
            w = qMax(1, qRound(h * ratio));
        else
            h = qMax(1, qRound(w / ratio));
        fitted = QRect(fitted.left() + (fitted.width() - w) / 2, fitted.top() + (fitted.height() - h) / 2, w, h);
    }
    return fitted;
}

QCoro::Task<std::optional<QString>> NorvoImageCropper::crop(QWidget *parent, QString path,
                                                           NorvoImageCropOptions options)
{
    // Tells a parent destroyed during the wait from one never given: the raw pointer stays
    // non-null, while this one turns null.
    QPointer<QWidget> context(parent);
    const QImage image = NorvoImagePicker::readUpright(path);
    const qreal ownRatio = qreal(image.width()) / image.height();
    // Stays 0 for an unlocked frame, which fitFrame() then only cuts to the image. A locked one is
    // held to the ratio again because rounding, or a chooser, may have lost it.
    const qreal lockedRatio = options.ratioLocked ? (options.initialRatio > 0 ? options.initialRatio : ownRatio) : 0;

    std::optional<QRect> frame;
    const CropChooser chooser = imageCropperChooser();
    if (chooser) {
        frame = chooser(parent, image, options);
    } else {
        frame = co_await imageCropperDialog(parent, image, options);
    }
    // With the parent gone nobody awaits the picture, so no file is written.
    if (!frame || (parent && !context))
        co_return std::nullopt;
    const QRect pixels = fitFrame(*frame, image.size(), lockedRatio);
    co_return NorvoImagePicker::writeJpeg(image.copy(pixels), options.jpegQuality);
}
