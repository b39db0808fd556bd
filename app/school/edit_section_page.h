#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The form that gives a section a new name and carries it into the sectionName of the students,
// marks, attendance rows and behaviour notes filed under it; the page closes once written.
class EditSectionPage : public QWidget
{
    Q_OBJECT
public:
    EditSectionPage(QString sectionId, QString currentName, QWidget *parent = nullptr);
    ~EditSectionPage() override;

    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // A press of save has been handled: refused, written, or failed.
    void saveFinished(bool saved);

private:
    QCoro::Task<> updateSection();
    void updateState();

    const QString m_sectionId;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
};
