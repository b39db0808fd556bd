#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Corrects a student's name and note and moves the student to any section of any grade of the
// manager's schools; a student with a sign-in account has its users row follow. The student's
// marks, attendance and notes rows and the sections' numbering stay as they are. The page pops
// itself with true once saved.
class ManagerStudentEditMovePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentEditMovePage(QStringList schoolIds, QueryDocumentSnapshot student, QWidget *parent = nullptr);
    ~ManagerStudentEditMovePage() override;

    // The schools offered: those whose id is allowed (every school when none is), in the order given.
    static QList<QueryDocumentSnapshot> allowedSchools(const QList<QueryDocumentSnapshot> &schools,
                                                       const QStringList &allowedIds);
    // The grade names offered: `name`, else `gradeName`, trimmed; empty ones dropped, each once, in
    // plain text order (UTF-16 code units, not the grade order).
    static QStringList gradeNames(const QList<QueryDocumentSnapshot> &grades);
    // The sections offered: named ones that are not a grade's main section, by id in plain text order.
    static QList<QueryDocumentSnapshot> offeredSections(const QList<QueryDocumentSnapshot> &sections);

    // What a save puts on the student's record, the server-time marker aside: the placement chosen,
    // and the section's grade id, name, subject and teacher, each falling back to the stored value
    // where the section record has none.
    struct Placement
    {
        QString fullName;
        QString note;
        QString schoolId;
        QString schoolName;
        QString gradeName;
        QString sectionId;
    };
    static QVariantMap studentFields(const Placement &placement, const QVariantMap &section,
                                     const QVariantMap &stored);

    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // A press of save has been handled: refused, saved, or failed.
    void saveFinished(bool saved);

private:
    void _chooseSchool(const QString &schoolId, const QString &schoolName);
    void _chooseGrade(const QString &gradeName);
    void _chooseSection(const QString &sectionId, const QVariantMap &section);
    // The grade and section selectors for the current selection, made anew.
    void _placeGradeAndSection();
    void _placeSection();
    QCoro::Task<> _save();
    void updateSaveButton();

    const QStringList m_schoolIds;
    const QueryDocumentSnapshot m_student;

    // Empty texts stand for a selection not made.
    QString m_selectedSchoolId;
    QString m_selectedSchoolName;
    QString m_selectedGradeName;
    QString m_selectedSectionId;
    QVariantMap m_selectedSection;
    bool m_saving = false;

    QLineEdit *nameController = nullptr;
    QPlainTextEdit *noteController = nullptr;
    QVBoxLayout *m_selectors = nullptr;
    QWidget *m_schoolSelector = nullptr;
    QWidget *m_gradeSelector = nullptr;
    QWidget *m_sectionSelector = nullptr;
    QPushButton *m_save = nullptr;
};
