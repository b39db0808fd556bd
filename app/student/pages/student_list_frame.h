#pragma once

#include <QSharedPointer>
#include <QString>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame of the student's own list screens: the bar over the student's lighter ground and a
// body that shows a progress indicator until its list (or a centred text) is ready.
class StudentListFrame
{
public:
    // Lays `page` out right to left: the bar titled `title` over the live body, object names from
    // `name` (`name`Loading, `name`Message, `name`List).
    static void build(QWidget *page, const QString &title, const QString &name, QProgressBar **progress,
                      QLabel **message, QScrollArea **scroll, QVBoxLayout **list);
    // Empties the list and shows the text in its place.
    static void showMessage(QProgressBar *progress, QScrollArea *scroll, QLabel *message, QVBoxLayout *list,
                            const QString &text);
    // The live rows of `collection` that belong to the student.
    static QSharedPointer<NorvoCollectionStream> streamOfStudent(const QString &collection, const QString &studentId);

private:
    StudentListFrame() = delete;
};
