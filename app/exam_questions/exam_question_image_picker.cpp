/*
 * Answers a request for pictures with file paths, taken from an installed chooser function when
 * there is one and from Qt's file dialog otherwise. The chooser sits in one process-wide slot that
 * both pick functions consult at each call, so a replacement takes effect from the next pick. The
 * dialog's name filter is worked out from the image formats Qt can read at run time.
 */
#include "exam_questions/exam_question_image_picker.h"

#include "ui/norvo_dialogs.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

ExamQuestionImagePicker::Chooser &examQuestionChooser()
{
    // Built on first use and handed out by reference, so an assignment in setChooser changes what
    // both pick functions read.
    static ExamQuestionImagePicker::Chooser chooser;
    return chooser;
}

QString examQuestionPictureFilter()
{
    return ExamQuestionImagePicker::pictureFilter();
}

QStringList dialogChoice(QWidget *context, bool many)
{
    QWidget *parent = NorvoDialogs::parentWindow(context);
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (many)
        return QFileDialog::getOpenFileNames(parent, u"اختيار الصفحات"_s, start, examQuestionPictureFilter(), nullptr,
                                             QFileDialog::HideNameFilterDetails);
    const QString path = QFileDialog::getOpenFileName(parent, u"اختيار صورة"_s, start, examQuestionPictureFilter(),
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    // A cancelled dialog gives an empty path, which must become an empty list, not a list holding
    // one empty string.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

} // namespace

QStringList ExamQuestionImagePicker::pickMany(QWidget *context)
{
    const Chooser &chooser = examQuestionChooser();
    QStringList paths = chooser ? chooser(context, true) : dialogChoice(context, true);
    // A chooser may answer with empty strings among the paths; callers get only non-empty ones.
    paths.removeAll(QString());
    return paths;
}

QString ExamQuestionImagePicker::pickOne(QWidget *context)
{
    const Chooser &chooser = examQuestionChooser();
    const QStringList paths = chooser ? chooser(context, false) : dialogChoice(context, false);
    // first() needs a non-empty list, so a cancelled pick is answered before it.
    return paths.isEmpty() ? QString() : paths.first();
}

QString ExamQuestionImagePicker::pictureFilter()
{
    // The kinds people photograph pages in, as far as the installed image readers decode them.
    static const QList<QPair<QByteArray, QStringList>> kinds{
        {"jpeg", {u"*.jpg"_s, u"*.jpeg"_s}}, {"png", {u"*.png"_s}},  {"webp", {u"*.webp"_s}},
        {"bmp", {u"*.bmp"_s}},               {"gif", {u"*.gif"_s}},  {"heic", {u"*.heic"_s}},
        {"heif", {u"*.heif"_s}},             {"tiff", {u"*.tif"_s, u"*.tiff"_s}},
    };
    // With only jpeg and png readable, the result is "الصور (*.jpg *.jpeg *.png)".
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const auto &[format, globs] : kinds) {
        if (readable.contains(format))
            patterns << globs;
    }
    return u"الصور ("_s + patterns.join(u' ') + u')';
}

void ExamQuestionImagePicker::setChooser(Chooser chooser)
{
    examQuestionChooser() = std::move(chooser);
}
