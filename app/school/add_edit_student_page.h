#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Adds a student to a roster section or edits one. A new student is refused when the school already
// has a student of the same grade whose name matches once hamza forms, ى/ة, diacritics, tatweel and
// blanks are set aside. Every save places the student in the section it was opened with and ends by
// renumbering that section; the page closes after a successful save.
class AddEditStudentPage : public QWidget
{
    Q_OBJECT
public:
    AddEditStudentPage(QString sectionId, QString title, QVariantMap section,
                       std::optional<QString> studentId = std::nullopt,
                       std::optional<QVariantMap> student = std::nullopt, QWidget *parent = nullptr);
    ~AddEditStudentPage() override;

    bool isEdit() const { return m_studentId.has_value(); }
    bool isSaving() const { return m_saving; }

    // The editor's matching form of a name (not the import's: case is kept, the tatweel goes).
    static QString normalizeName(const QString &name);

Q_SIGNALS:
    // A press of save has been handled: refused, saved, or failed.
    void saveFinished(bool saved);

private:
    QCoro::Task<> saveStudent();
    void updateSaveButton();

    const QString m_sectionId;
    const QString m_title;
    const QVariantMap m_section;
    std::optional<QString> m_studentId;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_save = nullptr;
    QProgressBar *m_savingIndicator = nullptr;
};
