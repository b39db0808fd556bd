#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// Corrects a student's name and note and moves the student to any section of any grade of the
// manager's schools; a student with a sign-in account has its users row follow.
class ManagerStudentEditMovePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentEditMovePage(QStringList schoolIds, QueryDocumentSnapshot student, QWidget *parent = nullptr);
    ~ManagerStudentEditMovePage() override;

private:
    const QStringList m_schoolIds;
    const QueryDocumentSnapshot m_student;
};
