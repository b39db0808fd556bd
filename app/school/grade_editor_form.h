#pragma once

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The shape the grade and subject forms share: a title bar, a card naming where the row goes,
// labelled fields and the save button that shows "جاري الحفظ..." while saving.
class GradeEditorForm
{
public:
    // Lays out the page: title bar with a back button, then the items in a centred column.
    static void assemble(QWidget *page, const QString &title, const QString &name, const QList<QWidget *> &items);
    // The card at the top; subtitle receives its second line for later changes.
    static QWidget *infoCard(const QString &title, const QString &subtitle, QLabel **subtitleLabel = nullptr);
    // A one-line field under its label; the field is returned through edit.
    static QWidget *field(const QString &label, const QString &hint, const QString &objectName, QLineEdit **edit);
    static QPushButton *saveButton(const QString &text, const QString &objectName);
    static void showSaving(QPushButton *button, bool saving, const QString &idleText);
    // Refuses an empty text with emptyMessage; otherwise takes the focus off the fields for the save.
    static bool beginSave(QWidget *page, const QString &text, const QString &emptyMessage);
    // Ends a save: shows failure and returns false, or, failure empty, shows doneText and closes
    // the page with a result.
    static bool finishSave(QWidget *page, const QString &failure, const QString &doneText);
    // The text of a caught failure, for the bars.
    static QString errorText(const std::exception &error);

private:
    GradeEditorForm() = delete;
};
