#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The form that adds a roster section to a grade row: the grade row is read for its school and
// subject, the typed name is checked against the sections of the row, and the page closes once added.
class AddSectionPage : public QWidget
{
    Q_OBJECT
public:
    AddSectionPage(QString gradeId, QString gradeName, QWidget *parent = nullptr);
    ~AddSectionPage() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    void loaded();
    // A press of save has been handled: refused, added, or failed.
    void saveFinished(bool saved);

private:
    QCoro::Task<> loadGradeData();
    QCoro::Task<> saveSection();
    void updateState();

    const QString m_gradeId;
    const QString m_gradeName;
    QString m_schoolId;
    QString m_schoolName;
    QString m_subject;
    bool m_loading = true;
    bool m_saving = false;

    QLabel *m_info = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
};
