// The department's tools on a student card: the locks, the guardian's phone, the address, payment
// reminders, the chat link and, in summary mode, the payment history.
#include "investor/investor_school_students_page.h"

#include "accounting/dovrane_accountant_closings.h"
#include "accounts/dovrane_payment_reminder_service.h"
#include "app_settings.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_student_editor_buttons.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSchoolStudentsCollection = u"students"_s;
// This key is both the field written to the record and the value flipLock compares against to
// choose its wording; a field other than this one is reported as the account lock.
const QString kMarksLock = u"gradesLocked"_s;
const QString kAccountLock = u"dovraneStudentAccountLocked"_s;

// Counts ASCII digits only, so spaces, a plus sign or dashes do not add to the length: "0770 000
// 0000" gives 11.
int studentToolsDigits(const QString &text)
{
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

// The small bar at the top of a sheet that shows it can be pulled down.
QWidget *studentSheetHandle(QWidget *parent)
{
    auto *handle = new QFrame(parent);
    handle->setObjectName(u"studentSheetHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #CFD8DC; border-radius: 2px;"_s);
    return handle;
}

// When a payment was made: paymentDate, else createdAt; nothing when neither reads as a time.
std::optional<QDateTime> paymentTime(const QVariantMap &payment)
{
    if (auto time = DovraneAccountantClosings::storedTime(payment.value(u"paymentDate"_s)))
        return time;
    // The callers choose what a missing time means: the history sorts it as 1970 and leaves the
    // date line out of the row.
    return DovraneAccountantClosings::storedTime(payment.value(u"createdAt"_s));
}

} // namespace

// --- Locks

QWidget *InvestorSchoolStudentsPage::lockSheet(const QString &studentId, const QVariantMap &student)
{
    // Built without a parent, because _showLockOptions hands it straight to the bottom sheet.
    auto *content = new QWidget;
    content->setObjectName(u"studentLockSheet"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(10);
    column->addWidget(studentSheetHandle(content), 0, Qt::AlignHCenter);
    QLabel *title = NorvoWidgetKit::boldLabel(_shownName(student), content, 1.2);
    title->setObjectName(u"studentLockSheetTitle"_s);
    column->addWidget(title);

    // One entry describes a whole tile. The objectName is also the stem for the names of the
    // subtitle and the switch, and field is the key that is read for the state and later written.
    struct Tile
    {
        QString objectName;
        QString title;
        QString whenSet;
        QString whenClear;
        QString field;
    };
    const Tile tiles[] = {
        {u"studentMarksLockTile"_s, u"قفل الدرجات فقط"_s, u"الدرجات مقفولة حالياً، اضغط لفتحها"_s,
         u"يخفي الدرجات فقط ويبقى الحساب مفتوحاً"_s, kMarksLock},
        {u"studentAccountLockTile"_s, u"قفل الحساب بالكامل"_s, u"الحساب مقيد حالياً، اضغط لفتح المنصة"_s,
         u"يمنع الطالب من دخول المنصة حتى تفتح الحسابات القفل"_s, kAccountLock},
    };
    for (const Tile &tile : tiles) {
        // The values of the card when the sheet opened.
        const bool set = _lockSet(student, tile.field);
        auto *button = new QPushButton(content);
        button->setObjectName(tile.objectName);
        button->setCursor(Qt::PointingHandCursor);
        // In a QDialog an auto-default button can be pressed by Enter from another widget; with
        // this off, Enter elsewhere does not flip a lock.
        button->setAutoDefault(false);
        button->setProperty("lockSet", set);
        button->setStyleSheet(u"QPushButton { background: #F8FAFC; border: 1px solid #E4EAF0; border-radius: 12px;"
                              " text-align: right; } QPushButton:hover { background: #EEF4FA; }"_s);
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(14, 10, 14, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::boldLabel(tile.title, button);
        QLabel *subtitle = NorvoWidgetKit::label(set ? tile.whenSet : tile.whenClear, tile.objectName + u"Subtitle"_s, button);
        texts->addWidget(name);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // The switch only shows the state: the tile takes the tap.
        auto *state = new QCheckBox(button);
        state->setObjectName(tile.objectName + u"Switch"_s);
        state->setChecked(set);
        // Keyboard focus stays off the switch too; otherwise the space bar could toggle its
        // picture without anything being stored.
        state->setFocusPolicy(Qt::NoFocus);
        // Clicks fall through to the button. A switch that took them would change its own mark
        // while flipLock never ran.
        state->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(state);
        for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(subtitle)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A QPushButton works out its size from its own text and icon, not from a layout placed on
        // it, so the height has to be set from the row. This comes after the texts and the switch
        // are added, since the hint depends on them.
        button->setMinimumHeight(row->sizeHint().height());
        // Copied out because the click arrives after this function, and the tiles array with it,
        // is gone.
        const QString field = tile.field;
        // The new value is the opposite of the state at opening: a lock that was clear sends true,
        // however often the tile is tapped. The button is a child of content, so content still
        // exists whenever a click is delivered.
        connect(button, &QPushButton::clicked, this,
                [this, studentId, field, set, content] { run(flipLock(studentId, field, !set, content)); });
        column->addWidget(button);
    }
    return content;
}

// Parameters are taken by value, as in the other flows here: they live in the coroutine's frame
// and stay valid after a suspension, when the caller's own copies may be gone.
QCoro::Task<> InvestorSchoolStudentsPage::_showLockOptions(QString studentId, QVariantMap student)
{
    // The sheet's own flows report on the screen; this one only waits for it to close.
    auto showing = NorvoBottomSheet::show(this, lockSheet(studentId, student));
    co_await std::move(showing);
}

// Writes one lock and then reports on the page. The sheet is disabled during the write, closed on
// success and enabled again on failure, so the user can retry.
QCoro::Task<> InvestorSchoolStudentsPage::flipLock(QString studentId, QString field, bool value, QWidget *sheetContent)
{
    // The page can be destroyed while the write is pending, so self is tested after the await
    // before any use of the page.
    QPointer self(this);
    // Guarded apart from the page, because the user can close the sheet during the write while the
    // page lives on.
    QPointer<QWidget> content(sheetContent);
    const bool marks = field == kMarksLock;
    // One write at a time from the sheet: a second tap would flip from the same opening value.
    if (content)
        content->setEnabled(false);
    // A missing id and a failed write both end up here, so one block below logs and shows either
    // of them.
    std::exception_ptr failure;
    // An id of only blanks never reaches the store; otherwise the trimmed id names the document.
    if (studentId.trimmed().isEmpty()) {
        failure = std::make_exception_ptr(NorvoError(u"تعذر تحديد الطالب"_s));
    } else {
        // Only the lock's own field: no time stamp, nothing else.
        const QVariantMap change{{field, value}};
        auto writing = NorvoFirestoreCompat::instance().collection(kSchoolStudentsCollection).doc(studentId.trimmed()).update(change);
        try {
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // With the page gone there is nowhere to report, and the write itself may already have gone
    // through.
    if (!self)
        co_return;
    if (failure) {
        const QString error = NorvoWidgetKit::errorText(failure);
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << error;
        // The tile still holds the value it was built with, so another tap repeats the same
        // request rather than reversing it.
        if (content)
            content->setEnabled(true);
        NorvoSnackBar::showError(this, (marks ? u"تعذر تحديث قفل الدرجات: "_s : u"تعذر تحديث قفل الحساب: "_s) + error);
        co_return;
    }
    // The sheet is closed rather than updated, because its switches and the values in the click
    // handlers are fixed when it is built. Opening it again builds them from the student record
    // passed in then.
    if (content) {
        if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(content))
            sheet->close();
    }
    // The wording follows the value just written, not the earlier state: the account lock with
    // false gives the "account opened" phrase.
    const QString done = marks ? (value ? u"تم قفل الدرجات فقط"_s : u"تم فتح الدرجات للطالب"_s)
                               : (value ? u"تم قفل حساب الطالب بالكامل"_s : u"تم فتح حساب الطالب"_s);
    NorvoSnackBar::show(this, done);
}

// --- Phone and address

QCoro::Task<bool> InvestorSchoolStudentsPage::storeStudentText(QString studentId, QString field, QString value,
                                                               QString failurePhrase)
{
    // Shared by the phone and address flows. True means that the text was stored and the page
    // still exists; a failure is already shown here with the caller's phrase in front, so callers
    // say nothing on false.
    QPointer self(this);
    std::exception_ptr failure;
    if (studentId.trimmed().isEmpty()) {
        failure = std::make_exception_ptr(NorvoError(u"تعذر تحديد الطالب"_s));
    } else {
        // Unlike the locks, a text edit also stamps updatedAt. The server fills in the time, so a
        // wrong clock on this device does not matter, and both fields go in the same update.
        const QVariantMap change{{field, value}, {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
        auto writing = NorvoFirestoreCompat::instance().collection(kSchoolStudentsCollection).doc(studentId.trimmed()).update(change);
        try {
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // False here does not mean that the write failed, only that no page is left for the caller to
    // report on.
    if (!self)
        co_return false;
    if (failure) {
        const QString error = NorvoWidgetKit::errorText(failure);
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << error;
        NorvoSnackBar::showError(this, failurePhrase + error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> InvestorSchoolStudentsPage::_editGuardianPhone(QString studentId, QVariantMap student)
{
    QPointer self(this);
    // The shown number may come from any of the fields _phone looks through, while saving writes
    // guardianPhone.
    const QString current = _phone(student);
    QDialog *dialog = NorvoDialogs::create(this, current.isEmpty() ? u"إضافة رقم ولي الأمر"_s : u"تعديل رقم ولي الأمر"_s,
                                           u"guardianPhoneDialog"_s);
    // The cast is unchecked: it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *field = new QLineEdit(current, dialog);
    field->setObjectName(u"guardianPhoneField"_s);
    field->setPlaceholderText(u"07XXXXXXXXX"_s);
    // This only advises on-screen keyboards and rejects nothing; the check on the save button
    // decides what is accepted.
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The surrounding interface runs right to left, where a number with a plus sign or spaces
    // could be displayed in the wrong order.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignLeft);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"رقم هاتف ولي الأمر"_s, field, dialog));
    layout->addWidget(field);
    QPushButton *save = DovraneStudentEditorButtons::add(dialog, u"guardianPhone"_s);
    // The click handler copies the text here, so reading the result after the dialog closes does
    // not depend on the field still existing.
    auto typed = std::make_shared<QString>();
    // A number that is too short keeps the dialog open with what was typed.
    connect(save, &QPushButton::clicked, dialog, [self, dialog, field, typed] {
        const QString phone = field->text().trimmed();
        // Only the number of digits is tested: nine are refused, ten or more pass, and other
        // characters are ignored. Empty text counts zero, so a number cannot be cleared through
        // this dialog.
        if (studentToolsDigits(phone) < 10) {
            if (self)
                NorvoSnackBar::showError(self, u"اكتب رقم هاتف صحيحاً"_s);
            return;
        }
        *typed = phone;
        dialog->accept();
    });
    field->setFocus();

    auto running = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(running);
    // Cancelling ends the flow without a write, and so does the page disappearing while the dialog
    // was open.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Stored as typed (trimmed), not reduced to its digits.
    auto storing = storeStudentText(studentId, u"guardianPhone"_s, *typed, u"تعذر حفظ الرقم: "_s);
    const bool stored = co_await std::move(storing);
    if (self && stored)
        NorvoSnackBar::show(this, u"تم حفظ رقم ولي الأمر"_s);
}

QCoro::Task<> InvestorSchoolStudentsPage::_editStudentAddress(QString studentId, QVariantMap student)
{
    QPointer self(this);
    const QString current = _address(student);
    QDialog *dialog = NorvoDialogs::create(this, current.isEmpty() ? u"إضافة عنوان الطالب"_s : u"تعديل عنوان الطالب"_s,
                                           u"studentAddressDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *field = new QPlainTextEdit(current, dialog);
    field->setObjectName(u"studentAddressField"_s);
    field->setPlaceholderText(u"مثال: البصرة - الجزائر - قرب ..."_s);
    NorvoWidgetKit::setUpTextBox(field, 3, 3);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"العنوان"_s, field, dialog));
    layout->addWidget(field);
    QPushButton *save = DovraneStudentEditorButtons::add(dialog, u"studentAddress"_s);
    auto typed = std::make_shared<QString>();
    // There is no check here, unlike the phone: empty text is accepted and is how an address is
    // removed.
    connect(save, &QPushButton::clicked, dialog, [dialog, field, typed] {
        *typed = field->toPlainText().trimmed();
        dialog->accept();
    });
    field->setFocus();

    auto running = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(running);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Only address, even when the shown one came from another address field.
    const QString address = *typed;
    // Removing an address stores an empty text in the field; the field itself is not deleted from
    // the record.
    auto storing = storeStudentText(studentId, u"address"_s, address, u"تعذر حفظ العنوان: "_s);
    const bool stored = co_await std::move(storing);
    if (self && stored)
        NorvoSnackBar::show(this, address.isEmpty() ? u"تم حذف عنوان الطالب"_s : u"تم حفظ عنوان الطالب"_s);
}

// --- Payment reminders

QCoro::Task<std::optional<QDate>> InvestorSchoolStudentsPage::_pickPaymentReminderDate()
{
    // The day is taken in local time. Late in the evening by UTC, a zone ahead of it is already on
    // the next day, and the UTC date would offer a day that has passed.
    const QDate today = NorvoClock::now().toLocalTime().date();
    NorvoDatePicker::Options options;
    options.initial = today.addDays(7);
    options.first = today;
    // The limit is 1 January two years after the current year, which leaves between just over one
    // and two full years to choose from. The suggested day, a week ahead, therefore always falls
    // inside the range.
    options.last = QDate(today.year() + 2, 1, 1);
    options.helpText = u"حدد آخر موعد للتسديد"_s;
    options.confirmText = u"اعتماد"_s;
    options.cancelText = u"إلغاء"_s;
    auto picking = NorvoDatePicker::pick(this, options);
    // An empty result is passed on as it is; both reminder flows take it as a cancel and send
    // nothing.
    co_return co_await std::move(picking);
}

QCoro::Task<> InvestorSchoolStudentsPage::_sendStudentPaymentReminder(QVariantMap student, QString studentId)
{
    QPointer self(this);
    // Tested before the date picker, so no date is asked for when nothing is owed.
    if (!DovranePaymentReminderService::needsPayment(student)) {
        NorvoSnackBar::show(this, u"هذا الطالب لا توجد عليه دفعة مستحقة"_s);
        co_return;
    }
    auto picking = _pickPaymentReminderDate();
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day)
        co_return;
    // The deadline is the first moment of the chosen day in local time, not its end.
    const QDateTime due(*day, QTime(0, 0), Qt::LocalTime);
    auto sending = DovranePaymentReminderService::send(due, m_schoolId, m_schoolName, student, studentId);
    bool sent = false;
    try {
        sent = co_await std::move(sending);
    } catch (const std::exception &error) {
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::showError(this, u"تعذر إرسال التذكير: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    // The send can still answer false after the check above passed; that is shown as a completed
    // fee, while real failures arrive as exceptions.
    NorvoSnackBar::show(this, sent ? u"تم إرسال تذكير التسديد للطالب"_s : u"لم يتم الإرسال لأن القسط مكتمل"_s);
}

QCoro::Task<> InvestorSchoolStudentsPage::_sendPaymentReminderBatch(QString scopeLabel, QList<QVariantMap> students)
{
    QPointer self(this);
    // The recipients are settled here, before the two questions, so the number the user confirms
    // is the number the loop goes through, even if the live list changes meanwhile.
    QList<QVariantMap> due;
    for (const QVariantMap &student : std::as_const(students))
        if (DovranePaymentReminderService::needsPayment(student))
            due.append(student);
    if (due.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب مستحقون للتسديد ضمن "_s + scopeLabel);
        co_return;
    }
    auto picking = _pickPaymentReminderDate();
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day)
        co_return;
    // The count is of students who still owe, not of all those passed in: 30 students with 12
    // owing are announced as 12.
    const QString text = u"سيتم إرسال الإشعار إلى "_s + QString::number(due.size()) + u" طالب ضمن "_s + scopeLabel
                         + u".\nالطلاب المكتمل قسطهم مستثنون تلقائياً."_s;
    const QList<NorvoDialogs::Button> answers{
        {u"إلغاء"_s, false, {}, false, false, u"paymentReminderBatchCancel"_s},
        {u"إرسال"_s, true, {}, true, false, u"paymentReminderBatchSend"_s},
    };
    auto asking = NorvoDialogs::ask(this, u"إرسال تذكير تسديد"_s, text, answers, u"paymentReminderBatchDialog"_s);
    const QVariant answer = co_await std::move(asking);
    // Only an explicit true goes on. The cancel button answers false, and an invalid value from a
    // dialog closed without an answer does not equal true either.
    if (!self || answer != QVariant(true))
        co_return;

    const QDateTime dueTime(*day, QTime(0, 0), Qt::LocalTime);
    int sent = 0;
    // Reminders go out one after another, each awaited before the next. That keeps the progress
    // count truthful and lets the loop stop between two students.
    for (qsizetype i = 0; i < due.size(); ++i) {
        // A long batch shows how far it is; the count replaces it at the end.
        NorvoSnackBar::show(this, u"جارٍ إرسال إشعارات التسديد: "_s + QString::number(i + 1) + u" من "_s
                                      + QString::number(due.size()),
                            60000);
        const QVariantMap student = due.at(i);
        const QString id = RecordText::documentId(student);
        auto sending = DovranePaymentReminderService::send(dueTime, m_schoolId, m_schoolName, student, id);
        try {
            // A false answer is neither counted nor logged, since it means that nothing was sent
            // rather than that something broke.
            if (co_await std::move(sending))
                ++sent;
        } catch (const std::exception &error) {
            // One student's failure must not stop the others, so it is only logged. With 12 owing,
            // one failure and one false answer, the closing message says 10.
            qDebug().noquote() << "InvestorSchoolStudentsPage: reminder to" << id << "failed:"
                               << NorvoWidgetKit::errorText(error);
        }
        // If the page goes away, the remaining students are not sent to; reminders already sent
        // stay sent.
        if (!self)
            co_return;
    }
    NorvoSnackBar::show(this, u"تم إرسال "_s + QString::number(sent) + u" إشعار تسديد"_s);
}

// --- The chat link

QUrl InvestorSchoolStudentsPage::_whatsAppLink(const QVariantMap &student) const
{
    // An empty number means that there is no usable phone, and the empty link returned for it is
    // the signal _openWhatsApp tests.
    const QString number = _whatsAppNumber(_phone(student));
    if (number.isEmpty())
        return {};
    const QString name = RecordText::first(student, {u"fullName"_s, u"name"_s}, u"الطالب"_s);
    const QString message = u"السلام عليكم، ولي أمر الطالب "_s + name
                            + u".\nنود تذكيركم بأن المبلغ المتبقي من القسط المدرسي هو "_s
                            + AccountingProfile::money(DovraneTuitionUtils::remaining(student), QString())
                            + u" دينار.\nمع التقدير - إدارة "_s + m_schoolName;
    // The number is appended directly, so the configured base must end where a number can follow.
    // The message is percent-encoded by itself: an "&" in a name becomes %26 and a line break %0A,
    // so neither can cut the text short or start another parameter.
    const QByteArray encoded = (AppSettings::chatLinkBase() + number).toUtf8() + "?text=" + QUrl::toPercentEncoding(message);
    // The bytes are already encoded, and fromEncoded keeps the escapes as they are instead of
    // encoding the percent signs again. Strict mode rejects a malformed link rather than repairing
    // it.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// There is no co_await in this body, so it runs through in one go and, unlike the flows that wait,
// keeps no QPointer to the page.
QCoro::Task<> InvestorSchoolStudentsPage::_openWhatsApp(QVariantMap student)
{
    const QUrl link = _whatsAppLink(student);
    // Without a usable phone the flow ends silently; the error message below is for a link that
    // exists but could not be opened.
    if (link.isEmpty())
        co_return;
    bool opened = false;
    try {
        // An exception leaves opened at false, so an invalid link, a refusal by the system and a
        // throw all lead to the same message.
        opened = link.isValid() && NorvoUi::openUrl(link);
    } catch (const std::exception &error) {
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << NorvoWidgetKit::errorText(error);
    } catch (...) {
    }
    if (!opened)
        NorvoSnackBar::showError(this, u"تعذر فتح واتساب على هذا الجهاز"_s);
}

// --- Payment history

QCoro::Task<> InvestorSchoolStudentsPage::_showStudentPaymentHistory(QString studentId, QString studentName)
{
    auto *content = new QWidget;
    content->setObjectName(u"paymentHistorySheet"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 16);
    column->setSpacing(10);
    column->addWidget(studentSheetHandle(content), 0, Qt::AlignHCenter);
    QLabel *title = NorvoWidgetKit::boldLabel(u"دفعات "_s + studentName, content, 1.2);
    title->setObjectName(u"paymentHistoryTitle"_s);
    column->addWidget(title);
    QProgressBar *loading = nullptr;
    QLabel *message = nullptr;
    QScrollArea *scroll = nullptr;
    QVBoxLayout *rows = nullptr;
    // Fills in the four pointers declared above. The handlers below copy them, so this has to come
    // before the connects.
    column->addWidget(DovraneListPage::liveBody(u"paymentHistory"_s, &loading, &message, &scroll, &rows), 1);

    // Followed while the sheet is open: the stream goes with this frame when the sheet closes.
    const QVariantMap filter{{u"studentId"_s, studentId}};
    QSharedPointer<NorvoCollectionStream> stream = NorvoDocumentStore::streamCollection(u"tuition_payments"_s, filter);
    // With content as the context object, the connection ends when the sheet's content is
    // destroyed, so the handler cannot run on the deleted widgets it points to.
    connect(stream.data(), &NorvoCollectionStream::documents, content,
            [loading, message, scroll, rows](QList<QVariantMap> payments) {
                loading->hide();
                // Each delivery brings the whole list, so the old rows, dividers and closing
                // stretch go first; otherwise a second delivery would be added below the first.
                NorvoWidgetKit::clearLayout(rows);
                if (payments.isEmpty()) {
                    scroll->hide();
                    message->setText(u"لا توجد دفعات مسجلة"_s);
                    message->show();
                    return;
                }
                // Stands in for a payment without a readable time, which puts it below the
                // payments dated after 1970.
                const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
                // Newest first. Payments from March, without a time and from May come out as May,
                // March, then the one without a time; equal times keep the order in which they
                // were delivered.
                std::stable_sort(payments.begin(), payments.end(), [&epoch](const QVariantMap &a, const QVariantMap &b) {
                    return paymentTime(a).value_or(epoch) > paymentTime(b).value_or(epoch);
                });
                QWidget *host = rows->parentWidget();
                for (qsizetype i = 0; i < payments.size(); ++i) {
                    const QVariantMap &payment = payments.at(i);
                    // Dividers stand only between rows: three payments get two.
                    if (i > 0) {
                        auto *divider = new QFrame(host);
                        divider->setObjectName(u"paymentHistoryDivider"_s);
                        divider->setFrameShape(QFrame::HLine);
                        divider->setStyleSheet(u"color: #E4EAF0;"_s);
                        rows->addWidget(divider);
                    }
                    auto *row = new QWidget(host);
                    row->setObjectName(u"paymentHistoryRow"_s);
                    auto *lines = new QVBoxLayout(row);
                    lines->setContentsMargins(0, 4, 0, 4);
                    lines->setSpacing(2);
                    // _money returns the figure without a unit, so the currency word is added
                    // here.
                    QLabel *amount = NorvoWidgetKit::boldLabel(_money(payment.value(u"amount"_s)) + u" دينار"_s, row);
                    amount->setObjectName(u"paymentHistoryAmount"_s);
                    lines->addWidget(amount);
                    const std::optional<QDateTime> time = paymentTime(payment);
                    if (time) {
                        // Digits alone would read left to right and sit at the left edge.
                        lines->addWidget(NorvoWidgetKit::label(time->toLocalTime().toString(u"yyyy/MM/dd"_s),
                                                               u"paymentHistoryDate"_s, row,
                                                               Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter));
                    }
                    const QString note = RecordText::first(payment, {u"description"_s, u"note"_s}).trimmed();
                    // A note of only blanks counts as none, so it does not leave an empty line in
                    // the row.
                    if (!note.isEmpty())
                        lines->addWidget(NorvoWidgetKit::label(note, u"paymentHistoryNote"_s, row));
                    rows->addWidget(row);
                }
                // Takes up the spare height, so a short history stays at the top instead of
                // spreading over the sheet.
                rows->addStretch(1);
                // An earlier delivery may have shown the empty text or an error; the first one
                // with payments brings the list back.
                message->hide();
                scroll->show();
            });
    // An error hides the list even if payments were already showing. The stream stays connected,
    // so a later delivery rebuilds the rows and replaces the message.
    connect(stream.data(), &NorvoCollectionStream::error, content, [loading, message, scroll](const QString &error) {
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << error;
        loading->hide();
        scroll->hide();
        message->setText(u"تعذر تحميل الدفعات: "_s + error);
        message->show();
    });
    auto showing = NorvoBottomSheet::show(this, content, true, 0.72);
    // Nothing after this wait touches the page, so no QPointer is needed; the frame is kept only
    // to hold the stream.
    co_await std::move(showing);
}
