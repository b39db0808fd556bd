/*
 * Runs the two dialogs through which a pending student is added or corrected, and keeps reopening
 * them until the save succeeds or the user cancels. Both page methods fill a shape (titles, notes,
 * grade choice) and a form (field values), then await the same dialog coroutine, which answers
 * with the typed values or nothing. The typed values replace the form before the service is
 * called, so a thrown error loses no input. After each wait the page is checked through a
 * QPointer, because it can be destroyed while a dialog or a request is pending.
 */
#include "accounts/school_accounts_page.h"

#include "accounts/pending_student_service.h"
#include "accounts/school_accounts_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/person_name_rules.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Carries values both ways: the prefill going into the dialog and the typed result coming out.
struct PendingStudentForm
{
    QString name;
    QString gradeName;
    QString phone;
    QString address;
};

// What differs between adding and editing. An empty note or returnNote leaves its label out, and
// grades is read only when withGrade is set.
struct PendingStudentDialogShape
{
    QString objectName;
    QString title;
    QString submitText;
    QIcon submitIcon;
    QString note;       // below the fields (the addition's)
    QString returnNote; // the manager's reason, highlighted above the fields
    bool withGrade = false;
    QStringList grades;
};


// The form of a new or corrected student; nothing when cancelled. The typed values stay in the
// dialog while they are incomplete: the bar says what is missing.
QCoro::Task<std::optional<PendingStudentForm>> pendingStudentFormDialog(QWidget *context, PendingStudentDialogShape shape,
                                                                         PendingStudentForm form)
{
    // Guards the submit handler, which shows its messages on the calling widget and must not use
    // it once it is deleted.
    QPointer<QWidget> bars(context);
    QDialog *dialog = NorvoDialogs::create(context, shape.title, shape.objectName);
    dialog->setMinimumWidth(440);
    // The cast is unchecked, so it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    if (!shape.returnNote.isEmpty()) {
        auto *note = NorvoWidgetKit::label(u"ملاحظة المدير: "_s + shape.returnNote, u"pendingStudentReturnNote"_s, dialog);
        note->setStyleSheet(u"background: #FFF4E0; border: 1px solid #F5B041; border-radius: 8px; padding: 8px;"_s);
        layout->addWidget(note);
    }

    auto *name = new QLineEdit(form.name, dialog);
    name->setObjectName(u"pendingStudentName"_s);
    NorvoWidgetKit::setUpTextBox(name);
    // QLineEdit also cuts text it already holds, so a longer stored name is shortened as the
    // dialog opens.
    name->setMaxLength(PersonNameRules::kMaxLength);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الطالب"_s, name, dialog));
    layout->addWidget(name);

    // Stays null without a grade choice; the submit handler tests it before each use.
    QComboBox *grade = nullptr;
    if (shape.withGrade) {
        grade = new QComboBox(dialog);
        grade->setObjectName(u"pendingStudentGrade"_s);
        grade->addItems(shape.grades);
        // A grade missing from the list gives indexOf -1, which leaves nothing selected. Submit
        // then asks for a grade instead of silently saving the first one.
        grade->setCurrentIndex(int(shape.grades.indexOf(form.gradeName)));
        layout->addWidget(NorvoWidgetKit::fieldLabel(u"الصف"_s, grade, dialog));
        layout->addWidget(grade);
    }

    auto *phone = new QLineEdit(form.phone, dialog);
    phone->setObjectName(u"pendingStudentPhone"_s);
    phone->setPlaceholderText(u"07XXXXXXXXX"_s);
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Set on the field itself so the number reads left to right inside a right-to-left form;
    // AlignLeft would be mirrored under a right-to-left direction.
    phone->setLayoutDirection(Qt::LeftToRight);
    phone->setAlignment(Qt::AlignLeft);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"رقم ولي الأمر (اختياري)"_s, phone, dialog));
    layout->addWidget(phone);

    auto *address = new QPlainTextEdit(form.address, dialog);
    address->setObjectName(u"pendingStudentAddress"_s);
    address->setPlaceholderText(u"مثال: البصرة - الجزائر - قرب ..."_s);
    NorvoWidgetKit::setUpTextBox(address, 2, 2);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"عنوان الطالب"_s, address, dialog));
    layout->addWidget(address);

    if (!shape.note.isEmpty())
        layout->addWidget(NorvoWidgetKit::label(shape.note, u"pendingStudentNote"_s, dialog));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"pendingStudentCancel"_s);
    auto *submit = new QPushButton(shape.submitIcon, shape.submitText, dialog);
    submit->setObjectName(u"pendingStudentSubmit"_s);
    for (QPushButton *button : {cancel, submit}) {
        // QDialog lets Enter press an auto-default button; turning that off keeps Enter in a line
        // edit from cancelling or submitting.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Shared between the click handler and this coroutine. It is filled just before accept, so it
    // is read only after an Accepted answer.
    auto chosen = std::make_shared<PendingStudentForm>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(submit, &QPushButton::clicked, dialog, [=] {
        // Values are cleaned before the checks, so an address of spaces counts as empty. Without a
        // grade box the grade passed in goes through unchanged.
        PendingStudentForm typed{PendingStudentService::cleanName(name->text()),
                                 grade ? grade->currentText().trimmed() : form.gradeName,
                                 phone->text().trimmed(), address->toPlainText().trimmed()};
        QString missing;
        // The first gap wins: with both name and address empty, only the name is asked for. The
        // phone is optional and is not checked.
        if (typed.name.isEmpty())
            missing = u"اكتب اسم الطالب"_s;
        else if (grade && (grade->currentIndex() < 0 || typed.gradeName.isEmpty()))
            missing = u"اختر الصف"_s;
        else if (typed.address.isEmpty())
            missing = u"اكتب عنوان الطالب"_s;
        if (!missing.isEmpty()) {
            if (bars)
                NorvoSnackBar::show(bars, missing);
            // Returning without accept keeps the dialog open with its fields untouched.
            return;
        }
        *chosen = typed;
        dialog->accept();
    });
    name->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace

// Adds a student to the grade given by the caller. The grade appears in the title and is not
// editable, since withGrade stays false.
QCoro::Task<> SchoolAccountsPage::_addPendingStudent(QString gradeName)
{
    QPointer self(this);
    // Stops before any dialog opens, because the new record needs a school id.
    if (readOnly() || schoolId().trimmed().isEmpty())
        co_return;
    PendingStudentDialogShape shape;
    shape.objectName = u"pendingStudentDialog"_s;
    shape.title = u"إضافة طالب جديد - "_s + gradeName;
    shape.submitText = u"إضافة وإرسال للمدير"_s;
    shape.note = u"سيظهر الطالب بالحسابات مباشرة حتى يمكن تسجيل القسط والدفعات، ويبقى بانتظار المدير لاختيار الشعبة واعتماده."_s;
    PendingStudentForm form{QString(), gradeName, QString(), QString()};

    // A refused or failed addition opens the form again with what was typed.
    while (true) {
        const std::optional<PendingStudentForm> typed = co_await pendingStudentFormDialog(this, shape, form);
        if (!self || !typed)
            co_return;
        // Kept before the request, so the next pass of the loop starts from these values.
        form = *typed;
        const PendingStudentService::NewStudent student{schoolId(), schoolName(), gradeName,
                                                        form.name, form.phone, form.address};
        try {
            const double fee = co_await PendingStudentService::add(student);
            if (!self)
                co_return;
            // A fee above 0 picks the message that mentions the approved fee; 0 picks the plain
            // one.
            NorvoSnackBar::show(this, fee > 0 ? u"تمت إضافة "_s + form.name + u" بالقسط المعتمد وإرساله لطلبات المدير"_s
                                              : u"تمت إضافة "_s + form.name + u" وإرساله لطلبات المدير"_s);
            co_return;
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            // No return here: the loop goes round and opens the form again, so after a failure the
            // user either retries or cancels.
            NorvoSnackBar::show(this, PendingStudentService::messageOf(error, QString()));
        }
    }
}

// Corrects a pending student. One sent back by the manager gets the wording for sending again and
// sees the reason.
QCoro::Task<> SchoolAccountsPage::_editPendingStudent(QueryDocumentSnapshot student)
{
    QPointer self(this);
    if (readOnly())
        co_return;
    // Read once and used for every retry, so the wording and the record handed to saveEdit stay
    // those of the moment the edit began.
    const QVariantMap record = student.data();
    const bool returned = SchoolAccountsService::_isReturnedStudent(record);
    PendingStudentForm form{RecordText::first(record, {u"fullName"_s, u"name"_s}).trimmed(),
                            RecordText::first(record, {u"gradeName"_s, u"grade"_s}).trimmed(),
                            RecordText::of(record, u"guardianPhone"_s).trimmed(),
                            RecordText::of(record, u"address"_s).trimmed()};
    // Awaited before the dialog is built, because the grade box is filled at construction.
    const QStringList grades = co_await _loadDefinedGrades();
    if (!self)
        co_return;

    PendingStudentDialogShape shape;
    shape.objectName = u"pendingStudentEditDialog"_s;
    shape.title = returned ? u"تعديل وإعادة إرسال للمدير"_s : u"تعديل الطالب المعلّق"_s;
    shape.submitText = returned ? u"حفظ وإعادة إرسال"_s : u"حفظ التعديل"_s;
    shape.submitIcon = style()->standardIcon(QStyle::SP_ArrowLeft);
    if (returned)
        shape.returnNote = RecordText::of(record, u"managerReturnReason"_s).trimmed();
    shape.withGrade = true;
    shape.grades = grades;

    while (true) {
        const std::optional<PendingStudentForm> typed = co_await pendingStudentFormDialog(this, shape, form);
        if (!self || !typed)
            co_return;
        form = *typed;
        const PendingStudentService::Edit edit{form.name, form.gradeName, form.phone, form.address};
        try {
            // Takes the record as it was opened along with the edit, so the service has both the
            // old and the new values.
            co_await PendingStudentService::saveEdit(student.id(), record, schoolId(), edit);
            if (!self)
                co_return;
            NorvoSnackBar::show(this, returned ? u"تم تعديل الطالب وإعادة إرساله للمدير"_s
                                               : u"تم حفظ تعديل الطالب المعلّق"_s);
            co_return;
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            NorvoSnackBar::show(this, PendingStudentService::messageOf(error, u"تعذر حفظ التعديل: "_s));
        }
    }
}
