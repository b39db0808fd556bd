#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// Renames a subject row or changes its place, and carries the new name to the subject's sections.
class EditSubjectPage : public QWidget
{
    Q_OBJECT
public:
    // gradeId is the id of the subject row being edited.
    EditSubjectPage(QString gradeId, QString gradeName, QString oldSubject, int oldSortOrder, QWidget *parent = nullptr);

private:
    QCoro::Task<> updateSubject();
    void setSaving(bool saving);

    const QString m_gradeId;
    const QString m_gradeName;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_order = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};
