/*
 * Takes a student's record through registration on the accounts side: adding, editing, deleting
 * while pending and restoring. Some methods only compute values, such as repricesFor() and
 * editFields(), and the coroutines use them around their reads and writes of students and users.
 * The writing coroutines check before they write and throw a NorvoError coded kRefused for texts
 * the user reads as they are, which messageOf() later tells apart by that code. Editing, removing
 * and restoring also update the users rows whose studentId names the student; removePending()
 * alone puts both in one batch.
 */
#include "accounts/pending_student_service.h"

#include "accounts/school_accounts_service.h"
#include "services/auth_service.h"
#include "services/firestore/field_value.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/person_name_rules.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// For the writes made through document references and batches here; newRecord() uses the clock's
// text instead.
QVariant pendingStudentTimeMarker()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// messageOf() looks at the code and not at the text, so a refusal has to be made here to reach the
// user without a prefix.
NorvoError pendingStudentRefusal(const QString &message)
{
    return NorvoError(message, PendingStudentService::kRefused);
}

// gradeName is asked for before grade. The result is trimmed because repricesFor() compares it
// with a trimmed grade.
QString pendingStudentGradeOf(const QVariantMap &record)
{
    return RecordText::first(record, {u"gradeName"_s, u"grade"_s}).trimmed();
}

// The sign-in accounts of the student: users rows naming it.
QCoro::Task<QList<QVariantMap>> pendingStudentAccounts(QString studentId)
{
    const QVariantMap byStudent{{u"studentId"_s, studentId}};
    co_return co_await NorvoDocumentStore::where(u"users"_s, byStudent);
}

DocumentReference pendingStudentRef(const QString &collection, const QString &id)
{
    return NorvoFirestoreCompat::instance().collection(collection).doc(id);
}

} // namespace

QString PendingStudentService::messageOf(const std::exception &error, const QString &prefix)
{
    // The cast gives null for other exception types. A NorvoError with another code, such as
    // not-found, also goes on to the prefixed text.
    const auto *norvo = dynamic_cast<const NorvoError *>(&error);
    if (norvo && norvo->code() == kRefused)
        return norvo->message();
    return prefix + NorvoWidgetKit::errorText(error);
}

QString PendingStudentService::cleanName(const QString &name)
{
    // Static, so the pattern is built once. Blanks, tabs and line breaks inside the name all
    // count: " A \t B " becomes "A B".
    static const QRegularExpression spaces(u"\\s+"_s);
    return name.trimmed().replace(spaces, u" "_s);
}

bool PendingStudentService::hasDuplicate(const QList<QVariantMap> &schoolStudents, const QString &name,
                                         const QString &gradeName)
{
    // The stored values go through the same normalisation in the loop, so the wanted ones need it
    // just once, before it.
    const QString wantedName = TuitionAccountsText::_normalize(name);
    const QString wantedGrade = TuitionAccountsText::_normalize(gradeName);
    for (const QVariantMap &student : schoolStudents) {
        // A deleted student does not stop a new one of the same name and grade from being
        // registered.
        if (SchoolAccountsService::isTrue(student, u"isDeleted"_s))
            continue;
        // The presence of the key decides, not its value: a record whose gradeName is there but
        // empty is compared as having no grade, even if grade is filled in.
        const QString grade = student.contains(u"gradeName"_s) ? RecordText::of(student, u"gradeName"_s)
                                                               : RecordText::of(student, u"grade"_s);
        if (TuitionAccountsText::_normalize(RecordText::of(student, u"fullName"_s)) == wantedName
            && TuitionAccountsText::_normalize(grade) == wantedGrade)
            return true;
    }
    return false;
}

QVariantMap PendingStudentService::newRecord(const NewStudent &student, double approvedFee, const QVariantMap &profile,
                                             const QString &signedInUid)
{
    const QString creatorUid = RecordText::first(profile, {u"uid"_s}, signedInUid).trimmed();
    const QString creatorName = RecordText::first(profile, {u"fullName"_s, u"name"_s, u"username"_s}).trimmed();
    // The backend stores a JSON object, so the keys keep no order of their own.
    const QString now = NorvoClock::isoNow();
    // A fee of 300 gives tuitionFee 300, tuitionPaid 0, tuitionRemaining 300 and the source
    // grade_default; a fee of 0 gives the source unset. Name and grade are each held under two
    // keys with one value, and editFields() writes both keys again so that they stay equal.
    return {
        {u"fullName"_s, student.name},
        {u"name"_s, student.name},
        {u"schoolId"_s, student.schoolId.trimmed()},
        {u"schoolName"_s, student.schoolName},
        {u"gradeName"_s, student.gradeName},
        {u"grade"_s, student.gradeName},
        {u"sectionId"_s, u""_s},
        {u"sectionName"_s, u""_s},
        {u"guardianPhone"_s, student.phone.trimmed()},
        {u"address"_s, student.address.trimmed()},
        {u"isActive"_s, true},
        {u"isDeleted"_s, false},
        {u"registrationStatus"_s, u"pending_manager"_s},
        {u"managerApprovalStatus"_s, u"pending"_s},
        {u"pendingManagerAssignment"_s, true},
        {u"createdFrom"_s, u"accounts"_s},
        {u"createdByRole"_s, u"investor"_s},
        {u"createdByUid"_s, creatorUid},
        {u"createdByName"_s, creatorName},
        {u"tuitionFee"_s, approvedFee},
        {u"tuitionFeeSource"_s, approvedFee > 0 ? u"grade_default"_s : u"unset"_s},
        {u"tuitionFeeGrade"_s, student.gradeName},
        {u"tuitionPaid"_s, 0.0},
        {u"tuitionRemaining"_s, approvedFee},
        {u"tuitionDiscountEnabled"_s, false},
        {u"tuitionDiscountBaseAmount"_s, 0.0},
        {u"tuitionDiscountAppliedAmount"_s, 0.0},
        // The store's writes take no markers: the writer's clock, as a marker would resolve.
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
        {u"tuitionUpdatedAt"_s, now},
    };
}

QCoro::Task<double> PendingStudentService::add(NewStudent student)
{
    // Cleaned in the coroutine's own copy, so the checks, the duplicate search and the stored
    // record see the same text. An address of nothing but blanks becomes empty here and is refused
    // below.
    student.schoolId = student.schoolId.trimmed();
    student.name = cleanName(student.name);
    student.phone = student.phone.trimmed();
    student.address = student.address.trimmed();
    if (student.schoolId.isEmpty())
        throw pendingStudentRefusal(u"لا توجد مدرسة محددة"_s);
    if (student.name.isEmpty())
        throw pendingStudentRefusal(u"اكتب اسم الطالب"_s);
    // An empty answer accepts the name; any other answer is itself the text shown to the user.
    if (const QString refusal = PersonNameRules::tooLong(student.name); !refusal.isEmpty())
        throw pendingStudentRefusal(refusal);
    if (student.address.isEmpty())
        throw pendingStudentRefusal(u"اكتب عنوان الطالب"_s);

    const QVariantMap bySchool{{u"schoolId"_s, student.schoolId}};
    // The school's students are all fetched and compared in memory, because the match is on
    // normalised text, which a filter on the stored values would not find.
    const QList<QVariantMap> schoolStudents = co_await NorvoDocumentStore::where(u"students"_s, bySchool);
    if (hasDuplicate(schoolStudents, student.name, student.gradeName))
        throw pendingStudentRefusal(u"هذا الطالب موجود مسبقاً في نفس الصف"_s);

    const double fee = co_await SchoolAccountsService::_approvedTuitionForGrade(student.schoolId, student.gradeName);
    const std::optional<QVariantMap> profile = co_await AuthService::myProfile();
    // Without a profile an empty map is passed, and the creator's uid then comes from
    // currentUserId().
    const QVariantMap record =
        newRecord(student, fee, profile.value_or(QVariantMap()), NorvoDocumentStore::currentUserId());
    co_await NorvoDocumentStore::add(u"students"_s, record);
    co_return fee;
}

bool PendingStudentService::repricesFor(const QVariantMap &record, const QString &gradeName)
{
    // Both sides are trimmed, so blanks around the grade do not count as a change.
    if (gradeName.trimmed() == pendingStudentGradeOf(record))
        return false;
    // Money already paid fixes the fee: editFields() writes the whole new fee as tuitionRemaining
    // and subtracts no payments, which is right only while nothing has been paid.
    if (DovraneTuitionUtils::amount(record.value(u"tuitionPaid"_s)) > 0)
        return false;
    return RecordText::of(record, u"tuitionFeeSource"_s) != u"manual"_s;
}

QVariantMap PendingStudentService::editFields(const QVariantMap &record, const Edit &edit, double newGradeFee)
{
    const QString name = cleanName(edit.name);
    const QString grade = edit.gradeName.trimmed();
    // These keys are written by every edit. The two blocks below add theirs only when they apply,
    // and since saveEdit() merges, a key left out keeps its stored value.
    QVariantMap fields{
        {u"fullName"_s, name},
        {u"name"_s, name},
        {u"gradeName"_s, grade},
        {u"grade"_s, grade},
        {u"guardianPhone"_s, edit.phone.trimmed()},
        {u"address"_s, edit.address.trimmed()},
        {u"updatedAt"_s, pendingStudentTimeMarker()},
    };
    // Editing a returned student also resubmits it: the three approval keys go back to the values
    // newRecord() gives, and the manager's former reason is emptied so that it does not stay on a
    // pending record.
    if (SchoolAccountsService::_isReturnedStudent(record)) {
        fields.insert(u"registrationStatus"_s, u"pending_manager"_s);
        fields.insert(u"managerApprovalStatus"_s, u"pending"_s);
        fields.insert(u"pendingManagerAssignment"_s, true);
        fields.insert(u"managerReturnReason"_s, u""_s);
        fields.insert(u"resubmittedAt"_s, pendingStudentTimeMarker());
    }
    // newGradeFee means something only when this is true. Moving an unpaid student from a grade at
    // 300 to one at 450 sets both tuitionFee and tuitionRemaining to 450.
    if (repricesFor(record, grade)) {
        fields.insert(u"tuitionFee"_s, newGradeFee);
        fields.insert(u"tuitionFeeSource"_s, newGradeFee > 0 ? u"grade_default"_s : u"unset"_s);
        fields.insert(u"tuitionFeeGrade"_s, grade);
        fields.insert(u"tuitionRemaining"_s, newGradeFee);
        fields.insert(u"tuitionUpdatedAt"_s, pendingStudentTimeMarker());
    }
    return fields;
}

QCoro::Task<> PendingStudentService::saveEdit(QString studentId, QVariantMap record, QString schoolId, Edit edit)
{
    // editFields() checks nothing itself, so the checks all stand here, ahead of the first read
    // and write.
    if (cleanName(edit.name).isEmpty())
        throw pendingStudentRefusal(u"اكتب اسم الطالب"_s);
    if (const QString refusal = PersonNameRules::tooLong(cleanName(edit.name)); !refusal.isEmpty())
        throw pendingStudentRefusal(refusal);
    if (edit.gradeName.trimmed().isEmpty())
        throw pendingStudentRefusal(u"اختر الصف"_s);
    if (edit.address.trimmed().isEmpty())
        throw pendingStudentRefusal(u"اكتب عنوان الطالب"_s);

    // Stays 0 when the edit keeps the fee, and editFields() then leaves the fee keys out, so this
    // 0 is not stored. Both places ask repricesFor() about the same record; it trims the grade
    // itself, so they get the same answer.
    double fee = 0;
    if (repricesFor(record, edit.gradeName))
        fee = co_await SchoolAccountsService::_approvedTuitionForGrade(schoolId, edit.gradeName.trimmed());
    const QVariantMap fields = editFields(record, edit, fee);

    // A merge into a removed student would bring back a fragment of it.
    const DocumentReference student = pendingStudentRef(u"students"_s, studentId);
    const DocumentSnapshot current = co_await student.get();
    if (!current.exists())
        throw NorvoError(u"سجل الطالب غير موجود"_s, u"not-found"_s);
    co_await student.set(fields, SetOptions{true});

    const QList<QVariantMap> accounts = co_await pendingStudentAccounts(studentId);
    for (const QVariantMap &account : accounts) {
        // The sign-in rows hold copies of the name and grade. They are taken from fields, where
        // they are already cleaned, and not from the raw edit.
        const QVariantMap names{
            {u"fullName"_s, fields.value(u"fullName"_s)},
            {u"name"_s, fields.value(u"name"_s)},
            {u"gradeName"_s, fields.value(u"gradeName"_s)},
            {u"updatedAt"_s, pendingStudentTimeMarker()},
        };
        co_await pendingStudentRef(u"users"_s, RecordText::documentId(account)).set(names, SetOptions{true});
    }
}

QCoro::Task<PendingStudentService::Deletion> PendingStudentService::checkDeletion(QString studentId)
{
    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(u"students"_s, studentId);
    if (!stored)
        throw NorvoError(u"سجل الطالب غير موجود"_s, u"not-found"_s);
    const QVariantMap &student = *stored;
    const QString placedRefusal = u"لا يمكن حذف الطالب من الحسابات بعد اعتماد المدير وإضافته إلى شعبة"_s;
    if (!SchoolAccountsService::_isPendingStudent(student))
        throw pendingStudentRefusal(placedRefusal);
    // A record can still count as pending for the test above and yet carry one sign of placement.
    // An active registration, a manager's approval or a section id is enough on its own to refuse.
    if (RecordText::of(student, u"registrationStatus"_s).trimmed() == u"active"_s
        || RecordText::of(student, u"managerApprovalStatus"_s).trimmed() == u"approved"_s
        || !RecordText::of(student, u"sectionId"_s).trimmed().isEmpty())
        throw pendingStudentRefusal(placedRefusal);

    Deletion deletion;
    deletion.name = RecordText::first(student, {u"fullName"_s, u"name"_s}, u"الطالب"_s);
    const QVariantMap byStudent{{u"studentId"_s, studentId}};
    const QList<QVariantMap> payments = co_await NorvoDocumentStore::where(u"tuition_payments"_s, byStudent);
    const QList<QVariantMap> refunds = co_await NorvoDocumentStore::where(u"tuition_payment_refunds"_s, byStudent);
    double paid = 0;
    for (const QVariantMap &payment : payments)
        paid += DovraneTuitionUtils::amount(payment.value(u"amount"_s));
    // Money is settled when it was given back or kept as a recorded benefit. With 500 paid and one
    // refund of 300 with a benefit of 200, settled is 500 and nothing is left. If benefitCleared
    // is set on that refund, only the 300 counts, 200 stays unsettled and the deletion is refused.
    double settled = 0;
    for (const QVariantMap &refund : refunds) {
        settled += DovraneTuitionUtils::amount(refund.value(u"amount"_s));
        if (!SchoolAccountsService::isTrue(refund, u"benefitCleared"_s))
            settled += DovraneTuitionUtils::amount(refund.value(u"benefitAmount"_s));
    }
    // Refunds above the payments give 0 and not a negative amount.
    deletion.unsettled = std::max(0.0, paid - settled);
    // Refunds do not block the deletion; the flag only goes back to the caller.
    deletion.hasRefunds = !refunds.isEmpty();
    // The sums are doubles, so a remainder of up to 0.01 passes as rounding.
    if (deletion.unsettled > 0.01)
        throw pendingStudentRefusal(u"لا يمكن حذف "_s + deletion.name + u" لأن لديه مبلغاً مدفوعاً فعلياً قدره "_s
                                    + TuitionAccountsText::_money(deletion.unsettled)
                                    + u" د.ع. يجب تسوية المبلغ أولاً باسترجاعه أو تسجيل المستفاد من الاسترجاع."_s);
    co_return deletion;
}

QCoro::Task<> PendingStudentService::removePending(QString studentId)
{
    // The manager may have approved the student, or money may have come in, while the user read
    // the confirmation.
    co_await checkDeletion(studentId);
    // Read before the batch is filled, because the rows are found by studentId and the batch
    // empties that field.
    const QList<QVariantMap> accounts = co_await pendingStudentAccounts(studentId);

    // One batch: when any write fails, the student and its accounts are written back as they were.
    // The removal goes first, so that a failed removal has changed nothing else.
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    batch.remove(pendingStudentRef(u"students"_s, studentId));
    for (const QVariantMap &account : accounts) {
        // The row is kept but cut off from the student: with an empty studentId,
        // pendingStudentAccounts() no longer finds it for this id.
        const QVariantMap closed{
            {u"isActive"_s, false},
            {u"pendingStudentDeleted"_s, true},
            {u"studentId"_s, u""_s},
            {u"updatedAt"_s, pendingStudentTimeMarker()},
        };
        batch.set(pendingStudentRef(u"users"_s, RecordText::documentId(account)), closed, SetOptions{true});
    }
    co_await batch.commit();
}

PendingStudentService::PreviousClass PendingStudentService::previousClass(const QVariantMap &record)
{
    // Prefers the value kept at deletion and takes the current one when that is blank. The four
    // parts are decided separately, so a kept grade name can stand beside a section name still
    // read from the current field.
    const auto either = [&record](const QString &kept, const QString &current) {
        const QString value = RecordText::of(record, kept).trimmed();
        return value.isEmpty() ? RecordText::of(record, current).trimmed() : value;
    };
    return PreviousClass{
        either(u"deletedPreviousGradeId"_s, u"gradeId"_s),
        either(u"deletedPreviousGradeName"_s, u"gradeName"_s),
        either(u"deletedPreviousSectionId"_s, u"sectionId"_s),
        either(u"deletedPreviousSectionName"_s, u"sectionName"_s),
    };
}

QCoro::Task<> PendingStudentService::restore(QString studentId, PreviousClass previous)
{
    // One known part is enough to go on; the refusal comes only when all four are empty.
    if (previous.isEmpty())
        throw pendingStudentRefusal(u"لا توجد معلومات صف سابقة محفوظة لهذا الطالب"_s);
    const DocumentReference student = pendingStudentRef(u"students"_s, studentId);
    const DocumentSnapshot current = co_await student.get();
    if (!current.exists())
        throw NorvoError(u"سجل الطالب غير موجود"_s, u"not-found"_s);

    QVariantMap fields{
        {u"isDeleted"_s, false},
        {u"isActive"_s, true},
        {u"restoredAt"_s, pendingStudentTimeMarker()},
        {u"restoredByRole"_s, u"accounts"_s},
        {u"updatedAt"_s, pendingStudentTimeMarker()},
    };
    const QList<QPair<QString, QString>> place{{u"gradeId"_s, previous.gradeId},
                                               {u"gradeName"_s, previous.gradeName},
                                               {u"sectionId"_s, previous.sectionId},
                                               {u"sectionName"_s, previous.sectionName}};
    // An unknown part is left out, so the merge keeps what the record holds instead of blanking
    // it.
    for (const auto &[key, value] : place) {
        if (!value.isEmpty())
            fields.insert(key, value);
    }
    co_await student.set(fields, SetOptions{true});

    const QList<QVariantMap> accounts = co_await pendingStudentAccounts(studentId);
    for (const QVariantMap &account : accounts) {
        QVariantMap active{
            {u"isActive"_s, true},
            {u"studentSoftDeleted"_s, false},
            {u"updatedAt"_s, pendingStudentTimeMarker()},
        };
        // As with the student's own record, an unknown section leaves the account's sectionId as
        // it is.
        if (!previous.sectionId.isEmpty())
            active.insert(u"sectionId"_s, previous.sectionId);
        co_await pendingStudentRef(u"users"_s, RecordText::documentId(account)).set(active, SetOptions{true});
    }
}
