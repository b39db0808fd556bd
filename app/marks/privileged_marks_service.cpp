/*
 * Sends one mark change to the backend as a single remote procedure call. writeMark packs its
 * arguments into named parameters, with the student and subject details nested in a meta map, and
 * stays suspended until the backend has replied.
 */
#include "marks/privileged_marks_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"

using namespace Qt::StringLiterals;

QCoro::Task<> PrivilegedMarksService::writeMark(QString markDocumentId, QVariantMap marksPatch, QString schoolId,
                                                QString sectionId, QString studentId, QString studentName,
                                                QString subjectId, QString subjectName)
{
    // All five meta keys always travel, empty where the caller has no value.
    const QVariantMap meta{{u"studentId"_s, studentId},
                           {u"studentName"_s, studentName},
                           {u"sectionId"_s, sectionId},
                           {u"subjectId"_s, subjectId},
                           {u"subjectName"_s, subjectName}};
    QVariantMap arguments{{u"p_mark_document_id"_s, markDocumentId},
                          {u"p_school_id"_s, schoolId},
                          {u"p_student_id"_s, studentId},
                          {u"p_meta"_s, meta},
                          {u"p_marks_patch"_s, marksPatch}};
    // The map is moved because nothing reads it afterwards. The parameters are held by value in
    // the coroutine frame, so they stay valid while the call is pending.
    co_await NorvoBackend::instance().rest().rpc(u"norvo_privileged_mark_write"_s, std::move(arguments));
}
