#pragma once

#include "school/section_name_form.h"

#include <QCoroTask>
#include <QString>

class QLabel;

// The form that adds a roster section to a grade row: the grade row is read for its school and
// subject, the typed name is checked against the sections of the row, and the page closes once added.
class AddSectionPage : public SectionNameForm
{
    Q_OBJECT
public:
    AddSectionPage(QString gradeId, QString gradeName, QWidget *parent = nullptr);
    ~AddSectionPage() override;

    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> loadGradeData();
    QCoro::Task<> saveSection();
    void updateState() override;

    const QString m_gradeId;
    const QString m_gradeName;
    QString m_schoolId;
    QString m_schoolName;
    QString m_subject;
    bool m_loading = true;

    QLabel *m_info = nullptr;
};
