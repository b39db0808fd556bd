#include "exam_questions/exam_question_image_picker.h"

#include "ui/norvo_dialogs.h"

#include <QFileDialog>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

ExamQuestionImagePicker::Chooser &examQuestionChooser()
{
    static ExamQuestionImagePicker::Chooser chooser;
    return chooser;
}

QString examQuestionPictureFilter()
{
    return u"الصور (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif *.tif *.tiff);;كل الملفات (*)"_s;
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
    return path.isEmpty() ? QStringList() : QStringList{path};
}

} // namespace

QStringList ExamQuestionImagePicker::pickMany(QWidget *context)
{
    const Chooser &chooser = examQuestionChooser();
    QStringList paths = chooser ? chooser(context, true) : dialogChoice(context, true);
    paths.removeAll(QString());
    return paths;
}

QString ExamQuestionImagePicker::pickOne(QWidget *context)
{
    const Chooser &chooser = examQuestionChooser();
    const QStringList paths = chooser ? chooser(context, false) : dialogChoice(context, false);
    return paths.isEmpty() ? QString() : paths.first();
}

void ExamQuestionImagePicker::setChooser(Chooser chooser)
{
    examQuestionChooser() = std::move(chooser);
}
