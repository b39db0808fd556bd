#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// The exam committee's change of a student's marks past the teacher's edit limit. The backend
// applies it to the marks record and checks that the signed-in account may make it.
class PrivilegedMarksService
{
public:
    // Lays marksPatch (mark kinds and results; a null value clears its key) over the marks map of
    // the record markDocumentId, creating the record from the student and subject given when it is
    // missing. Failures, the backend's refusals among them, reach the caller as NorvoBackendError
    // carrying the backend's message; nothing is caught or retried.
    static QCoro::Task<> writeMark(QString markDocumentId, QVariantMap marksPatch, QString schoolId, QString sectionId,
                                   QString studentId, QString studentName, QString subjectId, QString subjectName);

private:
    PrivilegedMarksService() = delete;
};
