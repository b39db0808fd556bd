/*
 * Marks a student as deleted without removing its document: flags are merged into the student and
 * into the users documents whose studentId names it. Both reads finish before the single commit,
 * so a failed read, or a student that doesn't exist, leaves nothing written.
 */
#include "student_records/student_soft_delete_service.h"

#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

QCoro::Task<> StudentSoftDeleteService::softDelete(QString studentId)
{
    auto &db = NorvoFirestoreCompat::instance();
    const DocumentReference student = db.collection(u"students"_s).doc(studentId);
    const DocumentSnapshot stored = co_await student.get();
    if (!stored.exists())
        throw NorvoError(u"سجل الطالب غير موجود"_s);
    const QVariantMap before = stored.data().value_or(QVariantMap());

    // The grade and section are copied from the record as read before this same write blanks them:
    // gradeId "g5" becomes deletedPreviousGradeId "g5" and gradeId "".
    const QVariantMap hidden{
        {u"isDeleted"_s, true},
        {u"isActive"_s, false},
        {u"deletedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        {u"deletedByRole"_s, u"manager"_s},
        {u"deletedPreviousGradeId"_s, RecordText::of(before, u"gradeId"_s)},
        {u"deletedPreviousGradeName"_s, RecordText::of(before, u"gradeName"_s)},
        {u"deletedPreviousSectionId"_s, RecordText::of(before, u"sectionId"_s)},
        {u"deletedPreviousSectionName"_s, RecordText::of(before, u"sectionName"_s)},
        {u"gradeId"_s, QString()},
        {u"gradeName"_s, QString()},
        {u"sectionId"_s, QString()},
        {u"sectionName"_s, QString()},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    WriteBatch batch = db.batch();
    batch.set(student, hidden, SetOptions{true});

    // A student without accounts yields no documents here, and the batch then holds the student
    // alone.
    const QuerySnapshot accounts = co_await db.collection(u"users"_s).where(u"studentId"_s, studentId).get();
    const QVariantMap disabled{
        {u"isActive"_s, false},
        {u"studentSoftDeleted"_s, true},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    for (const QueryDocumentSnapshot &account : accounts.documents())
        batch.set(account.reference(), disabled, SetOptions{true});
    co_await batch.commit();
}
