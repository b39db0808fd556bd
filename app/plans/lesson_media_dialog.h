#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class DovraneBusyRing;
class LessonPlanPage;
class QDialog;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// "توثيق الدرس": the content of the lesson photo dialog. The school, grade, section and subject
// are the lesson plan screen's choices, shown through its choosers (each once the one before it
// has a value); the dialog itself holds the picked image, the description and the uploading flag.
class LessonMediaDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumWidth = 520;

    // Opens the dialog (objectName "lessonMediaDialog") over the page; "إرسال التوثيق" calls onSend.
    // The dialog goes with the page.
    static QDialog *open(LessonPlanPage *page, std::function<void()> onSend);
    // The content of a dialog that open() made; null for any other.
    static LessonMediaDialog *of(QDialog *dialog);

    // The picked image file, none before the first pick.
    const std::optional<QString> &pickedFile() const { return m_picked; }
    // The description, trimmed.
    QString description() const;
    bool isUploading() const { return m_uploading; }
    // While uploading the send button reads "جاري الرفع..." with its ring, and cancel, image and send
    // are disabled.
    void setUploading(bool uploading);

Q_SIGNALS:
    // A pick ended, with or without a new image.
    void pickFinished();

private:
    LessonMediaDialog(LessonPlanPage *page, QDialog *dialog, std::function<void()> onSend);

    enum class From { Grade, Section, Subject };
    // Builds the choosers from the given one down again, each only once the choice before it is made.
    void rebuildChoosers(From from);
    QCoro::Task<> pick();

    const QPointer<LessonPlanPage> m_page;
    QDialog *const m_dialog;
    std::optional<QString> m_picked;
    bool m_uploading = false;

    QHBoxLayout *m_buttons = nullptr; // under the scrolling content, in the dialog's own layout
    QVBoxLayout *m_gradeSlot = nullptr;
    QVBoxLayout *m_sectionSlot = nullptr;
    QVBoxLayout *m_subjectSlot = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    DovraneBusyRing *m_sendRing = nullptr;
};
