#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the forms that name a section share: the name field, the save button, the saving state
// and the end of a save (a bar with the outcome, then the page closes once written).
class SectionNameForm : public QWidget
{
    Q_OBJECT
public:
    explicit SectionNameForm(QWidget *parent = nullptr);
    ~SectionNameForm() override;

    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // A press of save has been handled: refused, written, or failed.
    void saveFinished(bool saved);

protected:
    // The name field (`objectName`) under its label, and the filled save button, added to column.
    void addNameField(QWidget *form, QVBoxLayout *column, const QString &objectName, const QString &saveName,
                      const QString &text = QString());
    virtual void updateState() = 0;
    // The trimmed name, or an empty text once an empty name was refused; marks the form as saving.
    QString beginSave();
    // Ends a save begun by beginSave: failure empty means written.
    void finishSave(const QString &failure, const QString &doneText);

    bool m_saving = false;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
};
