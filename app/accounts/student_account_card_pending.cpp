/*
 * Removes a pending student and brings a deleted one back to the former class. Both actions follow
 * one path: check the rights, establish whether the step is possible, spell out its effect in a
 * dialog, and call the service only after a confirmation. Service errors are turned into a message
 * with a prefix that names the action. Each wait is followed by a test that the card still exists,
 * and without it no message is shown.
 */
#include "accounts/student_account_card.h"

#include "accounts/pending_student_service.h"
#include "accounts/school_accounts_service.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// Asks the service first whether the deletion is possible; a refusal arrives as an exception, so
// the confirmation is offered only when the check has passed.
QCoro::Task<> StudentAccountCard::_deletePendingStudent()
{
    QPointer self(this);
    const bool allowed = co_await _canManageAccounts();
    if (!self || !allowed)
        co_return;
    // Taken once, so the check and the removal concern the same student even if the card is handed
    // another document meanwhile.
    const QString id = studentId();
    const QString prefix = u"تعذر حذف الطالب المعلّق: "_s;

    PendingStudentService::Deletion deletion;
    try {
        deletion = co_await PendingStudentService::checkDeletion(id);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(self, PendingStudentService::messageOf(error, prefix));
        co_return;
    }
    if (!self)
        co_return;

    // The name comes from the check's result, not from the card's record, and the same result
    // picks the wording: with refunds, the text explains that their accounting records remain.
    const QString text = u"سيتم حذف \""_s + deletion.name + u"\""_s
                         + (deletion.hasRefunds
                                ? u" من الطلبات المعلّقة. لا يوجد عليه مبلغ مدفوع غير مسوّى؛ المبالغ السابقة مصنفة ضمن الاسترجاع أو المستفاد من الاسترجاع، وتبقى سجلاتها المحاسبية محفوظة."_s
                                : u" من الطلبات المعلّقة لأنه لم يُعتمد من المدير ولا يوجد عليه مبلغ مدفوع."_s);
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"pendingStudentDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف الطالب"_s, true, {}, true, true, u"pendingStudentDeleteConfirm"_s},
    };
    const QVariant answer =
        co_await NorvoDialogs::ask(this, u"حذف الطالب المعلّق"_s, text, buttons, u"pendingStudentDeleteDialog"_s);
    // A dialog that ends without a value gives an empty QVariant, which converts to false, so only
    // an explicit confirmation goes on.
    if (!self || !answer.toBool())
        co_return;

    try {
        co_await PendingStudentService::removePending(id);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(self, PendingStudentService::messageOf(error, prefix));
        co_return;
    }
    if (self)
        NorvoSnackBar::show(self, u"تم حذف الطالب المعلّق بنجاح"_s);
}

// Needs a record marked as deleted that still carries its previous class; otherwise nothing is
// asked or written.
QCoro::Task<> StudentAccountCard::_restoreStudentToClass()
{
    QPointer self(this);
    const bool allowed = co_await _canManageAccounts();
    if (!self || !allowed)
        co_return;
    const QVariantMap student = record();
    // Ends silently, since a student who is not deleted has nothing to restore.
    if (!SchoolAccountsService::isTrue(student, u"isDeleted"_s))
        co_return;
    const PendingStudentService::PreviousClass previous = PendingStudentService::previousClass(student);
    if (previous.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد معلومات صف سابقة محفوظة لهذا الطالب"_s);
        co_return;
    }

    QString text = u"سيتم استعادة "_s + RecordText::of(student, u"fullName"_s, u"الطالب"_s)
                   + u" إلى صفه وشعبته السابقة"_s;
    // The previous class may hold only one of the two names, so each line is added on its own and
    // no label is left without a value.
    if (!previous.gradeName.isEmpty())
        text += u"\nالصف: "_s + previous.gradeName;
    if (!previous.sectionName.isEmpty())
        text += u"\nالشعبة: "_s + previous.sectionName;
    text += u"\n\nستبقى جميع الدرجات والسجلات المالية والدفعات القديمة محفوظة."_s;
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"pendingStudentRestoreCancel"_s},
        NorvoDialogs::Button{u"استعادة للصف"_s, true, {}, true, false, u"pendingStudentRestoreConfirm"_s},
    };
    const QVariant answer =
        co_await NorvoDialogs::ask(this, u"استعادة الطالب للصف"_s, text, buttons, u"pendingStudentRestoreDialog"_s);
    if (!self || !answer.toBool())
        co_return;

    try {
        // Passes the same previous class that the dialog described, so what is restored is what
        // the user confirmed.
        co_await PendingStudentService::restore(studentId(), previous);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(self, PendingStudentService::messageOf(error, u"تعذر استعادة الطالب: "_s));
        co_return;
    }
    if (self)
        NorvoSnackBar::show(self, u"تمت استعادة الطالب إلى صفه مع الحفاظ على جميع بياناته"_s);
}
