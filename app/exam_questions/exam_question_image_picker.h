#pragma once

#include <QStringList>
#include <functional>

class QWidget;

// Picks pictures of question pages from disk, as they are: no re-encoding and no size limit here,
// since the upload prepares every picture itself.
class ExamQuestionImagePicker
{
public:
    // The chosen files' paths in the chooser's order; empty when the user cancels.
    static QStringList pickMany(QWidget *context);
    // One file's path, or "" when the user cancels.
    static QString pickOne(QWidget *context);
    // The file dialog's filter: only the picture types this build can read, which the upload
    // accepts; nothing else is offered.
    static QString pictureFilter();

    // Replaces the file dialog (tests): answers the paths for a pick of several (many) or of one
    // (only the first path is taken). An empty function puts the dialog back.
    using Chooser = std::function<QStringList(QWidget *context, bool many)>;
    static void setChooser(Chooser chooser);

private:
    ExamQuestionImagePicker() = delete;
};
