/*
 * Runs the password change and the sign-out as coroutines, started from the buttons wired up in
 * the constructor. A save checks the typed text locally, waits for AuthService, then either shows
 * a reason and reveals the sign-out button or clears the error. Each coroutine has its own busy
 * flag against a second start and a guarded pointer to the page, checked after the waiting and
 * before a member is touched again. Neither switches screens itself; they report through signals.
 */
#include "pages/change_password_page.h"

#include "backend/backend_error.h"
#include "dovrane_theme.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/firebase_auth_exception.h"
#include "services/norvo_error.h"
#include "ui/norvo_widget_kit.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Compared with the trimmed text, in UTF-16 units as QString::size() counts them. The refusal text
// in save() spells out the 8 itself, so the two must change together.
constexpr int minimumLength = 8;

QLineEdit *passwordField(const QString &label, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    NorvoWidgetKit::setUpTextBox(field);
    field->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s); // "•"
    return field;
}

} // namespace

ChangePasswordPage::ChangePasswordPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"changePasswordPage"_s);
    setAutoFillBackground(true);

    auto *title = new QLabel(u"تغيير كلمة المرور"_s, this);
    title->setObjectName(u"changePasswordTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(title, u"title"_s);

    auto *line = new QLabel(u"هذا أول دخول. غيّر كلمة المرور المؤقتة."_s, this);
    line->setWordWrap(true);

    m_newPassword = passwordField(u"كلمة المرور الجديدة"_s, u"changePasswordNew"_s, this);
    m_repeat = passwordField(u"أعد كتابة كلمة المرور"_s, u"changePasswordRepeat"_s, this);

    m_error = new QLabel(this);
    m_error->setObjectName(u"changePasswordError"_s);
    m_error->setWordWrap(true);
    DovraneTheme::setVariant(m_error, u"error"_s);
    m_error->hide();

    m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ"_s, this);
    m_save->setObjectName(u"changePasswordSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    // The returned task is dropped here; a QCoro task starts at once and runs on without its
    // handle.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Return does not go through the button, so disabling m_save alone would not keep it from
    // firing during a running change.
    connect(m_repeat, &QLineEdit::returnPressed, this, [this] {
        if (!m_saving)
            save();
    });

    // Only offered after a failed change: the account would otherwise be stuck on this screen.
    m_signOut = new QPushButton(u"تسجيل الخروج"_s, this);
    m_signOut->setObjectName(u"changePasswordSignOut"_s);
    DovraneTheme::setVariant(m_signOut, u"text"_s);
    m_signOut->hide();
    connect(m_signOut, &QPushButton::clicked, this, [this] { signOut(); });

    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(line);
    column->addWidget(m_newPassword);
    column->addWidget(m_repeat);
    column->addWidget(m_error);
    column->addWidget(m_save);
    column->addWidget(m_signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The form takes nearly all the width up to 520 pixels; beyond that the two side stretches
    // share the rest equally and keep it centred. With 968 pixels inside the margins, each side
    // gets 224.
    auto *form = new QWidget(this);
    form->setMaximumWidth(520);
    form->setLayout(column);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    layout->addWidget(form, 100);
    layout->addStretch(1);
}

ChangePasswordPage::~ChangePasswordPage() = default;

// An empty text also hides the label, so it takes no room in the column.
void ChangePasswordPage::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// A call made while a change is running returns without a signal. Any other run that the page
// outlives ends in exactly one saveFinished.
QCoro::Task<> ChangePasswordPage::save()
{
    if (m_saving)
        co_return;
    // Sign-in trims what is typed: a password kept with outer blanks could never be typed back.
    const QString password = m_newPassword->text().trimmed();
    // Blanks do not count towards the length: "  abc1234 " trims to 7 characters and is refused.
    if (password.size() < minimumLength) {
        setError(u"كلمة المرور يجب أن تكون 8 أحرف أو أكثر."_s);
        emit saveFinished(false);
        co_return;
    }
    if (m_repeat->text().trimmed() != password) {
        setError(u"كلمتا المرور غير متطابقتين."_s);
        emit saveFinished(false);
        co_return;
    }

    // The page can be destroyed while the coroutine is suspended. The pointer and the password
    // live in the coroutine frame, so they outlast it.
    QPointer self(this);
    m_saving = true;
    m_save->setEnabled(false);
    // Keeping the exception lets both outcomes pass the same page check and button reset before
    // they part.
    std::exception_ptr failure;
    try {
        co_await AuthService::changePassword(password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (failure) {
        qDebug().noquote() << "ChangePasswordPage: change failed:" << NorvoWidgetKit::errorText(failure);
        setError(changeErrorText(failure));
        m_signOut->show();
        emit saveFinished(false);
        co_return;
    }
    // The sign-in gate sees the user update and routes by the cleared flag.
    setError({});
    emit saveFinished(true);
}

// Forgets the saved account first, then ends the session; a failure of the first step is only
// logged.
QCoro::Task<> ChangePasswordPage::signOut()
{
    if (m_signingOut)
        co_return;
    // No member is touched between the two awaits, so the session is still ended if the page
    // disappears during the first one. The check comes after both.
    QPointer self(this);
    m_signingOut = true;
    m_signOut->setEnabled(false);
    try {
        co_await AccountManager::removeCurrentAccount();
    } catch (...) {
        // The saved entry stays; signing out matters more.
        qDebug().noquote() << "ChangePasswordPage: saved account not removed:" << NorvoWidgetKit::errorText(std::current_exception());
    }
    std::exception_ptr failure;
    try {
        co_await AuthService::signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_signingOut = false;
    m_signOut->setEnabled(true);
    if (failure) {
        qDebug().noquote() << "ChangePasswordPage: sign-out failed:" << NorvoWidgetKit::errorText(failure);
        setError(u"تعذر تسجيل الخروج. حاول مجددًا."_s);
    }
    // Also emitted after a failed sign-out, so it means the attempt is over, not that the session
    // ended.
    emit signOutFinished();
}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must not be
// null, because rethrowing a null one is undefined.
QString ChangePasswordPage::changeErrorText(std::exception_ptr error)
{
    // Stays in place for a NorvoError with a blank message and for exception types without a
    // handler below.
    QString reason = u"حدث خطأ غير متوقع. حاول مجددًا بعد قليل."_s;
    try {
        std::rethrow_exception(error);
    } catch (const NorvoError &e) {
        if (!e.message().trimmed().isEmpty())
            reason = e.message().trimmed();
    } catch (const NorvoBackendError &e) {
        // The backend's own texts are English and may name it; only ours (no address) are shown.
        if (e.isNetworkError())
            reason = e.message();
        else if (e.status() == 400 || e.status() == 422)
            reason = u"رفض الخادم كلمة المرور الجديدة. جرّب كلمة مرور أخرى."_s;
        else if (e.status() == 401 || e.status() == 403)
            reason = u"انتهت الجلسة. سجّل الخروج ثم ادخل مجددًا."_s;
        else
            reason = u"الخادم غير متاح حاليًا. حاول مجددًا بعد قليل."_s;
    } catch (const FirebaseAuthException &) {
        reason = u"رفض الخادم كلمة المرور الجديدة. جرّب كلمة مرور أخرى."_s;
    } catch (...) {
    }
    return u"تعذر تغيير كلمة المرور: "_s + reason;
}
