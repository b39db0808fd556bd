#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QString>
#include <QVariant>

class QDialog;
class QWidget;

// The shared modal dialogs: right to left, closed only by their buttons (Escape and the close box
// do nothing), so every dialog ends in one of its answers.
class NorvoDialogs
{
public:
    struct Button
    {
        QString text;
        QVariant value;
        QIcon icon = {};
        bool primary = false;     // the filled button
        bool destructive = false; // drawn red
        QString objectName = {};
    };

    // The window a dialog about context belongs to: context's own, else the app's navigator's, else
    // the active window.
    static QWidget *parentWindow(QWidget *context = nullptr);

    // A dialog with a title, a text and buttons; completes with the value of the button pressed
    // (invalid when the dialog goes away without an answer).
    static QCoro::Task<QVariant> ask(QWidget *context, QString title, QString text, QList<Button> buttons,
                                     QString objectName = {});
    // Two buttons: true for the confirming one.
    static QCoro::Task<bool> confirm(QWidget *context, QString title, QString text, QString confirmText,
                                     QString cancelText, QIcon confirmIcon = {}, QString objectName = {});
    // One button ("حسناً" unless given).
    static QCoro::Task<> inform(QWidget *context, QString title, QString text, QString okText = {},
                                QString objectName = {});
    // A modal dialog around a content widget the caller fills: its layout (a QVBoxLayout) holds the
    // bold title; add the content below it. It closes when the content calls QDialog::done on the
    // returned dialog (or its accept/reject), and, rejected, on Escape and on its close box (or
    // close()), unless setDismissible(false) made it one that only its buttons end.
    static QDialog *create(QWidget *context, const QString &title, const QString &objectName = {});
    static void setDismissible(QDialog *dialog, bool dismissible);
    // Runs a dialog made by create() and completes with its result code.
    static QCoro::Task<int> run(QDialog *dialog);

    // The visible dialog with that object name, if any (tests).
    static QDialog *findOpen(const QString &objectName);

private:
    NorvoDialogs() = delete;
};
