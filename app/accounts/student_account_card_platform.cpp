/*
 * Creates a student's sign-in account and shows its credentials. Creation reads the student again,
 * switches to showing the account when one already exists, and otherwise calls the service and
 * displays what it returned. Both actions end in the same dialog with the same text layout. A set
 * of cards with a creation in progress, shared by the whole process, blocks a second start on the
 * same card until the first has finished.
 */
#include "accounts/student_account_card.h"

#include "accounts/student_platform_account_service.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Cards whose account creation is under way: a second tap meanwhile does nothing.
QSet<const StudentAccountCard *> &platformCreationsRunning()
{
    // Holds addresses only as keys and never follows them, so an entry may outlast its card for a
    // moment.
    static QSet<const StudentAccountCard *> running;
    return running;
}

// Enters the card in the set for as long as the object lives. It sits in the coroutine's frame, so
// each return and each exception takes the card out again.
class PlatformCreationMark
{
public:
    explicit PlatformCreationMark(const StudentAccountCard *card) : m_card(card)
    {
        platformCreationsRunning().insert(card);
    }
    ~PlatformCreationMark() { platformCreationsRunning().remove(m_card); }
    // A copy would remove the card from the set when it was destroyed, while the original still
    // marks it as running.
    PlatformCreationMark(const PlatformCreationMark &) = delete;
    PlatformCreationMark &operator=(const PlatformCreationMark &) = delete;

private:
    const StudentAccountCard *m_card;
};

// The student read again; nothing when the read fails (the action then ends without a message).
QCoro::Task<std::optional<QVariantMap>> platformFreshRecord(QString studentId, QVariantMap fallback)
{
    // Three outcomes: a stored document is returned, a missing one gives the caller's fallback,
    // and a failed read gives none.
    try {
        const auto stored = co_await NorvoDocumentStore::get(u"students"_s, studentId);
        co_return stored ? *stored : fallback;
    } catch (const std::exception &error) {
        qDebug().noquote() << "StudentAccountCard: student unreadable:" << error.what();
        co_return std::nullopt;
    }
}

// The credentials dialog: selectable text and one button "تم".
QCoro::Task<> platformCredentialsDialog(QWidget *context, QString title, QString objectName, QString text)
{
    QDialog *dialog = NorvoDialogs::create(context, title, objectName);
    auto *body = new QLabel(text, dialog);
    body->setObjectName(u"platformAccountText"_s);
    // Keeps a "<" or "&" in a name or password as typed instead of reading it as markup.
    body->setTextFormat(Qt::PlainText);
    // Selectable by mouse and keyboard so the credentials can be copied out.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setWordWrap(true);
    body->setLayoutDirection(Qt::RightToLeft);
    dialog->layout()->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"platformAccountDone"_s);
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(done);
    // The cast is needed because addLayout belongs to the box layouts, not to QLayout; it relies
    // on the dialog being created with a QVBoxLayout.
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    co_await NorvoDialogs::run(dialog);
}

QString platformCredentialsText(const QString &name, const QString &username, const QString &password)
{
    return u"الطالب: "_s + name + u"\n\nاليوزر: "_s + username + u"\nالباسورد: "_s + password;
}

} // namespace

// Creates the account, or shows the existing one when the fresh record already has a user id.
QCoro::Task<> StudentAccountCard::_createPlatformAccount()
{
    QPointer self(this);
    if (readOnly() || platformCreationsRunning().contains(this))
        co_return;
    // Set before the first co_await: nothing can run between the test above and this line, so two
    // quick taps cannot both pass. It holds until the credentials dialog is closed.
    const PlatformCreationMark mark(this);

    const bool allowed = co_await _canManageAccounts();
    if (!allowed || !self)
        co_return;
    // The card's copy may predate an account created elsewhere, hence the new read. The local name
    // hides the method, so the call needs this->.
    const std::optional<QVariantMap> record = co_await platformFreshRecord(studentId(), this->record());
    if (!self || !record)
        co_return;
    if (!RecordText::of(*record, u"userUid"_s).trimmed().isEmpty()) {
        co_await _showPlatformAccount();
        co_return;
    }
    // Trimmed first, so an id made of spaces counts as no school.
    if (RecordText::of(*record, u"schoolId"_s).trimmed().isEmpty()) {
        NorvoSnackBar::show(this, u"الطالب غير مرتبط بمدرسة"_s);
        co_return;
    }

    StudentPlatformAccountService::Account account;
    try {
        account = co_await StudentPlatformAccountService::create(studentId(), *record);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(self, u"تعذر إنشاء حساب الطالب: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    co_await platformCredentialsDialog(this, u"تم إنشاء حساب الطالب"_s, u"platformAccountCreatedDialog"_s,
                                       platformCredentialsText(account.fullName, account.username, account.password));
}

// Reads the student again, so credentials stored since the card last got its document are shown.
QCoro::Task<> StudentAccountCard::_showPlatformAccount()
{
    QPointer self(this);
    const std::optional<QVariantMap> record = co_await platformFreshRecord(studentId(), this->record());
    if (!self || !record)
        co_return;
    // Trimmed before the emptiness test below, so a value of blanks is shown as "غير متوفر" rather
    // than as an empty line.
    const QString username = RecordText::of(*record, u"username"_s).trimmed();
    const QString password = RecordText::of(*record, u"platformPassword"_s).trimmed();
    const QString missing = u"غير متوفر"_s;
    co_await platformCredentialsDialog(this, u"حساب الطالب في المنصة"_s, u"platformAccountDialog"_s,
                                       platformCredentialsText(RecordText::of(*record, u"fullName"_s, u"طالب"_s),
                                                               username.isEmpty() ? missing : username,
                                                               password.isEmpty() ? missing : password));
}
