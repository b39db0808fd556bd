#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// Creates a grade of a school (its header row); a name the school already uses is refused.
class AddGradePage : public QWidget
{
    Q_OBJECT
public:
    AddGradePage(QString schoolId, QString schoolName, QString teacherId, QWidget *parent = nullptr);

private:
    QCoro::Task<> saveGrade();
    void setSaving(bool saving);

    const QString m_schoolId;
    const QString m_schoolName;
    const QString m_teacherId;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};
