#pragma once

#include "school/section_name_form.h"

#include <QCoroTask>
#include <QString>

// The form that gives a section a new name and carries it into the sectionName of the students,
// marks, attendance rows and behaviour notes filed under it; the page closes once written.
class EditSectionPage : public SectionNameForm
{
    Q_OBJECT
public:
    EditSectionPage(QString sectionId, QString currentName, QWidget *parent = nullptr);
    ~EditSectionPage() override;

private:
    QCoro::Task<> updateSection();
    void updateState() override;

    const QString m_sectionId;
};
