/*
 * Builds a modal form in code, waits for it in a coroutine and returns the typed values. The
 * create button and the Return key of the password field share one submit step, which either shows
 * a refusal and leaves the form open or stores the values and accepts the dialog. The stored
 * values travel through a shared result that both the submit step and the waiting coroutine hold.
 * Creating the account is left to the caller.
 */
#include "manager/add_teacher_dialog.h"

#include "manager/manager_teacher_staff.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

QString AddTeacherDialog::_submitRefusal(const QString &name, const QString &email, const QString &password)
{
    if (name.trimmed().isEmpty())
        return u"اكتب اسم المدرس"_s;
    const QString mail = email.trimmed();
    if (!mail.contains(u'@') || !mail.contains(u'.'))
        return u"اكتب بريداً إلكترونياً صحيحاً"_s;
    if (password.size() < ManagerTeacherStaff::minimumPasswordLength)
        return u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s;
    return {};
}

QCoro::Task<std::optional<QVariantMap>> AddTeacherDialog::run(QWidget *context, QString schoolName)
{
    QDialog *dialog = NorvoDialogs::create(context, u"إضافة مدرس"_s, u"addTeacherDialog"_s);
    dialog->setMinimumWidth(420);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a vertical box
    // layout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(NorvoWidgetKit::label(u"سيتم ربط المدرس تلقائياً بمدرسة "_s + schoolName,
                                            u"addTeacherSchoolLine"_s, dialog));

    // Adds one label and box pair to the form and returns the box. The calls below therefore set
    // the order of the fields on screen.
    const auto field = [dialog, layout](const QString &hint, const QString &objectName, QStyle::StandardPixmap icon) {
        auto *box = new QLineEdit(dialog);
        box->setObjectName(objectName);
        box->setPlaceholderText(hint);
        NorvoWidgetKit::setUpTextBox(box);
        box->addAction(dialog->style()->standardIcon(icon), QLineEdit::LeadingPosition);
        layout->addWidget(NorvoWidgetKit::fieldLabel(hint, box, dialog));
        layout->addWidget(box);
        return box;
    };
    QLineEdit *name = field(u"اسم المدرس"_s, u"addTeacherName"_s, QStyle::SP_DirHomeIcon);
    QLineEdit *email = field(u"البريد الإلكتروني"_s, u"addTeacherEmail"_s, QStyle::SP_FileDialogInfoView);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QLineEdit *password = field(u"كلمة المرور"_s, u"addTeacherPassword"_s, QStyle::SP_MessageBoxWarning);
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s);
    QAction *eye = password->addAction(dialog->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QLineEdit::TrailingPosition);
    eye->setObjectName(u"addTeacherPasswordToggle"_s);
    // Switches between masked and plain display; the text itself stays the same.
    QObject::connect(eye, &QAction::triggered, password, [password] {
        password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"addTeacherCancel"_s);
    auto *create = new QPushButton(dialog->style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إنشاء الحساب"_s, dialog);
    create->setObjectName(u"addTeacherCreate"_s);
    // Only the password's done key submits: Return elsewhere must not press a button.
    cancel->setAutoDefault(false);
    create->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);

    // Shared, because the submit step is copied into two signal connections and all copies must
    // write to the one value that the coroutine reads at the end.
    auto result = std::make_shared<std::optional<QVariantMap>>();
    const auto submit = [dialog, name, email, password, result] {
        const QString refusal = _submitRefusal(name->text(), email->text(), password->text());
        if (!refusal.isEmpty()) {
            NorvoSnackBar::show(dialog, refusal);
            return;
        }
        // Takes the focus from the field being edited before the form closes; a refused form
        // returned earlier and keeps its focus.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        *result = QVariantMap{{u"fullName"_s, name->text().trimmed()},
                              {u"email"_s, email->text().trimmed()},
                              {u"password"_s, password->text()}};
        dialog->accept();
    };
    QObject::connect(create, &QPushButton::clicked, dialog, submit);
    QObject::connect(password, &QLineEdit::returnPressed, dialog, submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Any answer but Accepted means cancelled. From here on only the shared result is read, not
    // the fields, so the dialog need not exist any more after the wait.
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *result;
}
