/*
 * Handles the quick actions on one student: hiding the record, editing the address or the
 * guardian's phone, and calling or messaging the guardian. The actions that write ask in a dialog,
 * await the write, then have the student's section refreshed and report in a snack bar. After each
 * wait they test a QPointer, because the page may have been deleted meanwhile. The two contact
 * actions store nothing; they reduce the number to the characters a link needs and open that link.
 */
#include "student_records/manager_all_students_page.h"

#include "app_settings.h"
#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/student_soft_delete_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_student_editor_buttons.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool quickEditIsDigit(QChar c)
{
    // Only the ASCII digits count. QChar::isDigit would also accept Arabic-Indic digits, which
    // would then end up in the phone links.
    return c >= u'0' && c <= u'9';
}

// One field and updatedAt, merged into the student's record.
QCoro::Task<> quickEditStore(QString studentId, QString field, QString value)
{
    const QVariantMap change{
        {field, value},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    // Without merge the set would replace the whole student record by these two fields.
    const SetOptions merge{true};
    co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(studentId).set(change, merge);
}

} // namespace

QCoro::Task<> ManagerAllStudentsPage::_deleteStudent(QueryDocumentSnapshot student)
{
    QPointer self(this);
    const QString name = RecordText::of(student.data(), u"fullName"_s, u"الطالب"_s);
    const QString text = u"هل تريد حذف \""_s + name
                         + u"\"؟\n\nسيتم إخفاء الطالب من الإدارة وتعطيل حساب الدخول مع بقاء سجله المالي محفوظاً."_s;
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"studentDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                             u"studentDeleteConfirm"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف الطالب"_s, text, buttons, u"studentDeleteDialog"_s);
    // Only an explicit true goes on; an answer of another type, such as an invalid QVariant,
    // counts as a refusal.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool())
        co_return;

    try {
        // The record and its sign-in accounts together: a failure leaves all of them as they were.
        co_await StudentSoftDeleteService::softDelete(student.id());
        if (!self)
            co_return;
        // Runs only after the deletion has succeeded, so the section is not read again while the
        // student is still in it.
        _refreshStudentSection(student);
        NorvoSnackBar::show(this, u"تم إخفاء الطالب من الإدارة مع الاحتفاظ بسجله المالي وتعطيل حسابه"_s);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(this, u"حدث خطأ أثناء الحذف: "_s + NorvoWidgetKit::errorText(error));
    }
}

QCoro::Task<> ManagerAllStudentsPage::_editStudentAddress(QueryDocumentSnapshot student)
{
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"عنوان الطالب"_s, u"studentAddressDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *field = new QPlainTextEdit(_address(student.data()), dialog);
    field->setObjectName(u"studentAddressField"_s);
    field->setPlaceholderText(u"مثال: البصرة - الجزائر - قرب ..."_s);
    NorvoWidgetKit::setUpTextBox(field, 3, 3);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"العنوان"_s, field, dialog));
    layout->addWidget(field);
    QObject::connect(DovraneStudentEditorButtons::add(dialog, u"studentAddress"_s), &QPushButton::clicked, dialog, &QDialog::accept);
    auto typed = std::make_shared<QString>();
    // Copies the text at the moment of acceptance, while the field still exists; a cancelled
    // dialog leaves the string empty and unused.
    QObject::connect(dialog, &QDialog::accepted, dialog, [field, typed] { *typed = field->toPlainText(); });
    field->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // An empty address is a valid result: it is stored as empty text and reported as a removal.
    const QString address = typed->trimmed();
    try {
        co_await quickEditStore(student.id(), u"address"_s, address);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر حفظ عنوان الطالب: "_s + NorvoWidgetKit::errorText(error));
        // Leaves here so that a failed save does not reach the refresh and the success message.
        co_return;
    }
    if (!self)
        co_return;
    _refreshStudentSection(student);
    NorvoSnackBar::show(this, address.isEmpty() ? u"تم حذف عنوان الطالب"_s : u"تم حفظ عنوان الطالب"_s);
}

QCoro::Task<> ManagerAllStudentsPage::_editGuardianPhone(QueryDocumentSnapshot student)
{
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"رقم ولي الأمر"_s, u"guardianPhoneDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *field = new QLineEdit(_guardianPhone(student.data()), dialog);
    field->setObjectName(u"guardianPhoneField"_s);
    field->setPlaceholderText(u"07XXXXXXXXX"_s);
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Phone numbers read from left to right, also inside a right-to-left dialog.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignLeft);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"رقم الهاتف"_s, field, dialog));
    layout->addWidget(field);
    QObject::connect(DovraneStudentEditorButtons::add(dialog, u"guardianPhone"_s), &QPushButton::clicked, dialog, &QDialog::accept);
    auto typed = std::make_shared<QString>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [field, typed] { *typed = field->text(); });
    field->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;
    const QString phone = typed->trimmed();
    // Empty text passes and clears the number. Otherwise only digits are counted, not separators:
    // eleven digits with two spaces pass, nine digits with three dashes do not. The text is stored
    // with its separators, since the contact actions strip them.
    if (!phone.isEmpty() && std::count_if(phone.cbegin(), phone.cend(), quickEditIsDigit) < 10) {
        NorvoSnackBar::show(this, u"اكتب رقم هاتف صحيحاً"_s);
        co_return;
    }
    try {
        co_await quickEditStore(student.id(), u"guardianPhone"_s, phone);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر حفظ رقم ولي الأمر: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    _refreshStudentSection(student);
    NorvoSnackBar::show(this, u"تم حفظ رقم ولي الأمر"_s);
}

// Contains no co_await and so runs to its end in one go, which is why the page needs no guard
// here.
QCoro::Task<> ManagerAllStudentsPage::_callGuardian(QString phone)
{
    QString dialled;
    for (const QChar c : std::as_const(phone))
        if (quickEditIsDigit(c) || c == u'+')
            dialled.append(c);
    // A text without a digit or plus gives nothing to dial and ends quietly.
    if (dialled.isEmpty())
        co_return;
    QUrl link;
    link.setScheme(u"tel"_s);
    link.setPath(dialled);
    try {
        // A plain refusal (no dialer) is not reported.
        NorvoUi::openUrl(link);
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerAllStudentsPage:" << NorvoWidgetKit::errorText(error);
        NorvoSnackBar::show(this, u"تعذر فتح تطبيق الاتصال"_s);
    } catch (...) {
        NorvoSnackBar::show(this, u"تعذر فتح تطبيق الاتصال"_s);
    }
}

// Brings the usual ways of writing an Iraqi mobile number to one form, digits starting with 964.
// Other numbers come back as their bare digits.
QString ManagerAllStudentsPage::_whatsAppNumber(const QString &phone)
{
    QString number;
    for (const QChar c : phone)
        if (quickEditIsDigit(c))
            number.append(c);
    // Drops the international prefix: 00964770 becomes 964770. A leading plus is already gone, as
    // only digits were kept.
    if (number.startsWith(u"00964"_s))
        number.remove(0, 2);
    // Replaces the leading zero of the local form: 0770 becomes 964770. The result starts with 9,
    // so the next test does not add the code twice.
    if (number.startsWith(u"07"_s))
        number.replace(0, 1, u"964"_s);
    // Covers a number written without its zero: 770 becomes 964770.
    if (number.startsWith(u'7'))
        number.prepend(u"964"_s);
    return number;
}

QCoro::Task<> ManagerAllStudentsPage::_openGuardianWhatsApp(QString phone)
{
    const QString number = _whatsAppNumber(phone);
    if (number.isEmpty())
        co_return;
    QString base = AppSettings::chatLinkBase();
    // The setting may or may not end in a slash; either way exactly one separates it from the
    // number.
    if (!base.endsWith(u'/'))
        base.append(u'/');
    QUrl link(base + number);
    QUrlQuery query;
    // A zero-width space makes the text parameter non-empty while showing nothing in the message.
    query.addQueryItem(u"text"_s, QString(QChar(0x200B)));
    link.setQuery(query);
    // Stays false after a refusal as well as after an exception, so both end in the message below.
    // In _callGuardian a refusal passes without one.
    bool opened = false;
    try {
        opened = NorvoUi::openUrl(link);
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerAllStudentsPage:" << NorvoWidgetKit::errorText(error);
    } catch (...) {
    }
    if (!opened)
        NorvoSnackBar::show(this, u"تعذر فتح واتساب"_s);
}
