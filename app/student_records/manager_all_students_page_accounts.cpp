/*
 * Creates a student's platform account, renames its login and shows the stored login, each as a
 * coroutine started for one student. The arguments are taken by value because the coroutine goes
 * on after its caller's variables are gone. Decisions are made from the record in the snapshot
 * passed in. The page can be destroyed during a wait, so a guarded pointer to it is tested before
 * its members are used again. The two writing actions go through StudentSignInAccountService and,
 * on success only, call _refreshStudentSection, since the snapshot in hand still holds the old
 * values.
 */
#include "student_records/manager_all_students_page.h"

#include "services/firebase_auth_exception.h"
#include "services/norvo_error.h"
#include "student_records/manager_student_details_page.h"
#include "student_records/student_sign_in_account_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A bar only while the screen that started the action is still shown.
void accountsBar(const QPointer<ManagerAllStudentsPage> &page, const QString &text)
{
    // The null test has to come first: callers also arrive here after a co_await, when the page
    // may already be destroyed.
    if (page && page->isVisible())
        NorvoSnackBar::show(page, text);
}

// Clears the in-progress mark of a creation however it ends.
class AccountCreationMark
{
public:
    AccountCreationMark(ManagerAllStudentsPage *page, QString studentId) : m_page(page), m_studentId(std::move(studentId))
    {
        // The page is used unchecked here, so the mark must be made while the page is certainly
        // alive, before the first co_await.
        m_page->setCreatingAccount(m_studentId, true);
    }
    ~AccountCreationMark()
    {
        // The page may have been destroyed while the creation was waiting; its set of marks went
        // with it, so there is nothing to clear.
        if (m_page)
            m_page->setCreatingAccount(m_studentId, false);
    }
    // A copy would clear the mark when it was destroyed, while the creation it stands for could
    // still be running.
    AccountCreationMark(const AccountCreationMark &) = delete;
    AccountCreationMark &operator=(const AccountCreationMark &) = delete;

private:
    QPointer<ManagerAllStudentsPage> m_page;
    QString m_studentId;
};

QLabel *accountsBodyLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *body = NorvoWidgetKit::label(text, objectName, parent, Qt::AlignRight);
    // Lets the manager select and copy the login by mouse or keyboard without being able to edit
    // it.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setLayoutDirection(Qt::RightToLeft);
    return body;
}

QPushButton *accountsButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

QCoro::Task<> ManagerAllStudentsPage::_addStudentToPlatform(QueryDocumentSnapshot student)
{
    QPointer<ManagerAllStudentsPage> self(this);
    const QString studentId = student.id();
    // A second start for the same student ends silently. Nothing suspends between this test and
    // the mark below, so two starts on the GUI thread cannot both get past it.
    if (isCreatingAccount(studentId))
        co_return;
    const QVariantMap record = student.data();
    // A userUid that is not blank means the student already has an account; one made only of
    // spaces counts as none.
    if (!RecordText::of(record, u"userUid"_s).trimmed().isEmpty()) {
        accountsBar(self, u"الطالب مضاف إلى المنصة سابقاً"_s);
        co_return;
    }

    // Lives until the coroutine ends, not just until the account is made: the student stays marked
    // while the result dialog is open, and each return below clears the mark.
    const AccountCreationMark mark(this, studentId);
    StudentSignInAccountService::Account account;
    try {
        account = co_await StudentSignInAccountService::create(studentId, record);
    } catch (const FirebaseAuthException &error) {
        accountsBar(self, error.text());
        co_return;
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerAllStudentsPage: account not created:" << error.what();
        accountsBar(self, u"تعذر إضافة الطالب للمنصة: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // The account exists from here on; if the page is gone, only the refresh and the dialog are
    // skipped.
    if (!self)
        co_return;
    _refreshStudentSection(student);
    // With another screen in front the dialog would open over it, so the action ends after the
    // refresh.
    if (!isVisible())
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"تمت الإضافة إلى المنصة"_s, u"studentAccountCreatedDialog"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    // The login comes from the returned account, because the record was read before the account
    // existed.
    dialog->layout()->addWidget(accountsBodyLabel(u"الطالب: "_s + account.fullName + u"\n\nاليوزر: "_s
                                                      + account.username + u"\nالباسورد: "_s + account.password,
                                                  u"studentAccountCreatedText"_s, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *done = accountsButton(u"تم"_s, u"studentAccountCreatedDone"_s, dialog);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(done);
    // QLayout has no addLayout, so the cast relies on NorvoDialogs::create giving the dialog a
    // QVBoxLayout; another layout type would make it undefined behaviour.
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    co_await NorvoDialogs::run(dialog);
}

QCoro::Task<> ManagerAllStudentsPage::_changeStudentUsername(QueryDocumentSnapshot student)
{
    QPointer<ManagerAllStudentsPage> self(this);
    const QVariantMap record = student.data();
    const QString displayName = RecordText::of(record, u"fullName"_s, u"الطالب"_s);
    // Brought to the same form as the typed name below, so that case and outer spaces make no
    // difference: a stored " Ali7 " and a typed "ALI7" both become "ali7".
    const QString currentName = RecordText::of(record, u"username"_s).trimmed().toLower();
    const QString accountId = RecordText::of(record, u"userUid"_s).trimmed();
    if (accountId.isEmpty()) {
        accountsBar(self, u"هذا الطالب لا يملك حساب دخول بعد"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"تغيير اسم مستخدم "_s + displayName, u"studentUsernameDialog"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *field = new QLineEdit(currentName, dialog);
    field->setObjectName(u"studentUsernameField"_s);
    NorvoWidgetKit::setUpTextBox(field);
    field->setFixedWidth(420);
    dialog->layout()->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المستخدم الجديد"_s, field, dialog));
    auto *fieldRow = new QHBoxLayout;
    auto *atSign = new QLabel(u"@"_s, dialog);
    atSign->setFont(NorvoWidgetKit::bold(atSign->font(), 1.2));
    fieldRow->addWidget(atSign);
    fieldRow->addWidget(field, 1);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(fieldRow);
    dialog->layout()->addWidget(NorvoWidgetKit::label(u"يتغير اسم الدخول فقط، وتبقى كلمة المرور نفسها."_s,
                                                      u"studentUsernameHint"_s, dialog, Qt::AlignRight));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = accountsButton(u"إلغاء"_s, u"studentUsernameCancel"_s, dialog);
    QPushButton *save = accountsButton(u"حفظ"_s, u"studentUsernameSave"_s, dialog);
    save->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogSaveButton));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    field->setFocus();
    field->selectAll();

    // The field belongs to the dialog, which may be gone once run returns. The guard then turns
    // null and the action ends as if cancelled.
    QPointer<QLineEdit> fieldGuard(field);
    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted || !fieldGuard)
        co_return;
    const QString newName = fieldGuard->text().trimmed().toLower();

    // Checked after the dialog has closed, so a refused name ends the action with a message and
    // the manager has to open the dialog again.
    const QString problem = StudentSignInAccountService::usernameProblem(newName, currentName);
    if (!problem.isEmpty()) {
        accountsBar(self, problem);
        co_return;
    }
    try {
        co_await StudentSignInAccountService::changeUsername(student.id(), accountId, newName);
    } catch (const NorvoError &error) {
        // A taken name is shown with the error's own message alone; other failures get the general
        // "could not change" text in front.
        if (error.code() == StudentSignInAccountService::kUsernameTaken)
            accountsBar(self, error.message());
        else
            accountsBar(self, u"تعذر تغيير اسم المستخدم: "_s + error.message());
        co_return;
    } catch (const std::exception &error) {
        accountsBar(self, u"تعذر تغيير اسم المستخدم: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    accountsBar(self, u"تم تغيير اسم المستخدم إلى "_s + newName + u"، وكلمة المرور بقيت نفسها"_s);
    _refreshStudentSection(student);
}

QCoro::Task<> ManagerAllStudentsPage::_showStudentLogin(QueryDocumentSnapshot student, QString displayName)
{
    QPointer<ManagerAllStudentsPage> self(this);
    const QVariantMap record = student.data();
    const QString username = RecordText::of(record, u"username"_s).trimmed();
    const QString password = RecordText::of(record, u"platformPassword"_s).trimmed();
    const QString accountId = RecordText::of(record, u"userUid"_s).trimmed();
    // Without a userUid only the "no account yet" text appears, even if the record holds a
    // username. With one, each missing part gets its own wording: username "ali7" and no
    // platformPassword gives the name line, then the line saying the password is unavailable for
    // the old account.
    const QString text = accountId.isEmpty()
        ? u"لم يُنشأ حساب منصة لهذا الطالب بعد."_s
        : u"اسم المستخدم: "_s + (username.isEmpty() ? u"غير متوفر"_s : username) + u"\nكلمة المرور: "_s
            + (password.isEmpty() ? u"غير متوفرة للحساب القديم"_s : password);

    QDialog *dialog = NorvoDialogs::create(this, u"بيانات دخول "_s + displayName, u"studentLoginDialog"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    QLabel *body = accountsBodyLabel(text, u"studentLoginText"_s, dialog);
    body->setFont(NorvoWidgetKit::sized(body->font(), 17, QFont::Normal));
    dialog->layout()->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *close = accountsButton(u"إغلاق"_s, u"studentLoginClose"_s, dialog);
    QPushButton *profile = accountsButton(u"فتح ملف الطالب"_s, u"studentLoginOpenProfile"_s, dialog);
    profile->setIcon(dialog->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Must differ from QDialog::Rejected (0) and QDialog::Accepted (1), so that closing the dialog
    // is not taken for opening the profile.
    constexpr int openProfile = 2;
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(profile, &QPushButton::clicked, dialog, [dialog] { dialog->done(openProfile); });
    buttons->addWidget(close);
    buttons->addWidget(profile);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != openProfile)
        co_return;
    // The details page is made only once a navigator is found, so no parentless widget is left
    // behind when there is none.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerStudentDetailsPage(student.id(), displayName));
}
