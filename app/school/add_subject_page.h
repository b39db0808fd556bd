/*
 * Declares the form that adds a subject to a grade, with the two flags that hold back saving.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Adds a subject row to a grade; a subject the grade already has is refused.
class AddSubjectPage : public QWidget
{
    Q_OBJECT
public:
    AddSubjectPage(QString schoolId, QString schoolName, QString gradeName, QString teacherId, bool managerMode,
                   QWidget *parent = nullptr);

    bool isTeacherLoading() const { return m_teacherLoading; }

private:
    QCoro::Task<> loadTeacherData();
    QCoro::Task<> saveSubject();
    void setSaving(bool saving);
    void refresh();

    const QString m_schoolId;
    const QString m_schoolName;
    const QString m_gradeName;
    const QString m_teacherId;
    const bool m_managerMode;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_order = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
    // Starts true, so saving is refused until the constructor clears it in manager mode or
    // loadTeacherData ends.
    bool m_teacherLoading = true;
    // Can stay empty after loading; saving then writes the default name.
    QString m_teacherName;
};
