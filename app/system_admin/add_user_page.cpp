/*
 * Shows a form that adds or edits one user record, after checking that the current user is a super
 * admin. The constructor shows only a progress and starts checkAccess, which then calls buildForm
 * or puts up the refusal. The save button starts saveUser, which asks for the rights again,
 * validates the fields, looks for duplicates and writes the sign-in account and the users
 * document. Both checkAccess and saveUser are coroutines that the page may not outlive, so they
 * test a QPointer after waiting before they touch a member. The form's widgets are null until
 * buildForm has run.
 */
#include "system_admin/add_user_page.h"

#include "dovrane_theme.h"
#include "services/auth_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/users_management_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/person_name_rules.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAccounts = u"users"_s;
// Compared as stored text, both for the protection of an administrator and for the choice in the
// role box.
const QString kAdminRole = u"superAdmin"_s;
// The sign-in account's rule (the provisioning refuses shorter ones).
constexpr int kMinPasswordLength = 6;
// The text spells out the 6 of kMinPasswordLength, so the two have to change together.
const QString kShortPassword = u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s;

// The fields a new account and an edited one both write.
QVariantMap accountFields(const QString &uid, const QString &fullName, const QString &email, const QString &username,
                          const QString &role, bool active)
{
    // The full name is written under two keys; the edit form reads fullName first and falls back
    // to name, so the two must stay equal.
    return {
        {u"uid"_s, uid},
        {u"fullName"_s, fullName},
        {u"name"_s, fullName},
        {u"email"_s, email},
        {u"username"_s, username},
        {u"role"_s, role},
        {u"isActive"_s, active},
    };
}

} // namespace

// m_editing is worked out from the members, not from the parameters, which have been moved from by
// then. That relies on m_documentId and m_userData being declared before it in the class. An id
// without data, or data without an id, gives the adding mode.
AddUserPage::AddUserPage(QString documentId, QVariantMap userData, QWidget *parent)
    : QWidget(parent), m_documentId(std::move(documentId)), m_userData(std::move(userData)),
      m_editing(!m_documentId.isEmpty() && !m_userData.isEmpty())
{
    setObjectName(u"addUserPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // A record without a role starts as teacher, the same as a new account.
    m_role = m_editing ? RecordText::of(m_userData, u"role"_s, u"teacher"_s) : u"teacher"_s;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 12, 0, 0);
    m_checking = DovraneListPage::progress(u"addUserChecking"_s, this);
    m_layout->addWidget(m_checking, 0, Qt::AlignCenter);
    // The check runs on after the constructor returns; accessChecked tells when the form or the
    // refusal is in place.
    QCoro::connect(checkAccess(), this, [] {});
}

// Gives the display text of a stored role. An unknown role comes back as it is, so the role box
// can still show it.
QString AddUserPage::roleText(const QString &role)
{
    if (role == u"teacher"_s)
        return u"مدرس"_s;
    if (role == u"manager"_s)
        return u"مدير مدرسة"_s;
    if (role == kAdminRole)
        return u"مدير النظام"_s;
    return role;
}

// Looks at the role the record had when the page opened, not at m_role, so a change in the role
// box cannot lift the protection.
bool AddUserPage::isProtectedAdmin() const
{
    return m_editing && RecordText::of(m_userData, u"role"_s) == kAdminRole;
}

QCoro::Task<> AddUserPage::checkAccess()
{
    // The page can be destroyed while the coroutine waits. self turns null then, and no member may
    // be touched before it has been tested.
    QPointer self(this);
    auto check = UsersManagementPage::currentUserIsSuperAdmin();
    const bool allowed = co_await std::move(check);
    if (!self)
        co_return;
    // Hidden at once, because deleteLater removes the progress only when control is back in the
    // event loop, and until then it would stand beside the form.
    m_checking->hide();
    m_checking->deleteLater();
    if (allowed)
        buildForm();
    else
        m_layout->addWidget(UsersManagementPage::accessDenied(this, u"addUser"_s), 1);
    emit accessChecked(allowed);
}

// Fills m_layout from top to bottom and creates every widget that saveUser and the update methods
// use. Signals are connected after the starting values are set, so the two status lines are filled
// by the explicit calls at the end.
void AddUserPage::buildForm()
{
    m_layout->addLayout(DovranePageBar::create(this, m_editing ? u"تعديل مستخدم"_s : u"إضافة مستخدم"_s, u"addUser"_s));
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"addUserForm"_s, QMargins(20, 12, 20, 24), 12, &column);
    m_layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.86, this), 1);
    QWidget *host = column->parentWidget();

    auto *header = new QFrame(host);
    header->setObjectName(u"addUserHeader"_s);
    header->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 20px; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    const QIcon headerIcon = style()->standardIcon(m_editing ? QStyle::SP_FileDialogContentsView
                                                             : QStyle::SP_FileDialogNewFolder);
    headerRow->addWidget(new DovraneIconBadge(headerIcon, QColor(DovraneTheme::blue), 50, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->addWidget(NorvoWidgetKit::boldLabel(
        m_editing ? u"تعديل بيانات المستخدم"_s : u"إضافة مستخدم جديد"_s, header, 1.15));
    m_roleLine = NorvoWidgetKit::label(QString(), u"addUserRoleLine"_s, header);
    headerTexts->addWidget(m_roleLine);
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(header);

    QLabel *note = NorvoWidgetKit::label(
        m_editing ? u"تستطيع تعديل بيانات المستخدم هنا. مدير النظام محمي من الحذف أو تغيير الدور."_s
                  : u"ملاحظة: هذه الخطوة تحفظ المستخدم داخل Firestore. بعدها نربط المدراء بالمدارس والمدرسين بالمواد في الخطوات القادمة."_s,
        u"addUserNote"_s, host);
    note->setStyleSheet(u"background: #FFF8E1; border: 1px solid #FFE082; border-radius: 12px; padding: 10px;"_s);
    column->addWidget(note);

    // Adds a label and a text box to the column and returns the box, so the order of the calls is
    // the order on the screen.
    const auto field = [host, column](const QString &label, const QString &objectName) {
        auto *box = new QLineEdit(host);
        box->setObjectName(objectName);
        NorvoWidgetKit::setUpTextBox(box);
        column->addWidget(NorvoWidgetKit::fieldLabel(label, box, host));
        column->addWidget(box);
        return box;
    };
    m_fullName = field(u"الاسم الكامل"_s, u"addUserFullName"_s);
    m_fullName->setMaxLength(PersonNameRules::kMaxLength);
    m_email = field(u"الإيميل"_s, u"addUserEmail"_s);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_username = field(u"اسم المستخدم"_s, u"addUserUsername"_s);
    m_password = field(u"كلمة المرور"_s, u"addUserPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    if (m_editing) {
        const QString storedName = RecordText::first(m_userData, {u"fullName"_s, u"name"_s});
        // The limit is fitted to the stored name before the text is set, since a QLineEdit cuts
        // text that is longer than its maximum length.
        m_fullName->setMaxLength(PersonNameRules::boxLength(storedName));
        m_fullName->setText(storedName);
        m_email->setText(RecordText::of(m_userData, u"email"_s));
        m_username->setText(RecordText::of(m_userData, u"username"_s));
    }

    m_roleBox = new QComboBox(host);
    m_roleBox->setObjectName(u"addUserRole"_s);
    // The item's text is for display and its data is the stored role; the code reads back only the
    // data.
    for (const QString &role : {u"teacher"_s, u"manager"_s, kAdminRole})
        m_roleBox->addItem(roleText(role), role);
    // Without this entry findData would give -1 below, and the box would stand without a choice.
    if (m_roleBox->findData(m_role) < 0)
        m_roleBox->addItem(roleText(m_role), m_role); // a stored role of another kind stays offered
    m_roleBox->setCurrentIndex(m_roleBox->findData(m_role));
    connect(m_roleBox, &QComboBox::currentIndexChanged, this, [this] {
        m_role = m_roleBox->currentData().toString();
        updateRoleLine();
    });
    column->addWidget(NorvoWidgetKit::fieldLabel(u"نوع الحساب"_s, m_roleBox, host));
    column->addWidget(m_roleBox);

    m_active = new QCheckBox(u"الحساب نشط"_s, host);
    m_active->setObjectName(u"addUserActive"_s);
    // A new account starts active; an edited one does too, unless its record holds a false
    // isActive.
    m_active->setChecked(!m_editing || !RecordText::isFalse(m_userData, u"isActive"_s));
    connect(m_active, &QCheckBox::toggled, this, [this] { updateActiveLine(); });
    column->addWidget(m_active);
    m_activeLine = NorvoWidgetKit::label(QString(), u"addUserActiveLine"_s, host);
    column->addWidget(m_activeLine);

    // The administrator's own identity stays as it is.
    if (isProtectedAdmin()) {
        // Only these three are locked; the full name, e-mail and password of an administrator can
        // still be edited.
        m_username->setEnabled(false);
        m_roleBox->setEnabled(false);
        m_active->setEnabled(false);
    }

    auto *saveRow = new QHBoxLayout;
    m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                             m_editing ? u"حفظ التعديل"_s : u"حفظ المستخدم"_s, host);
    m_save->setObjectName(u"addUserSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    // The ring is a child of the button and in no layout, so setSaving has to place it.
    m_saveRing = new QProgressBar(m_save);
    m_saveRing->setObjectName(u"addUserSaving"_s);
    // An equal minimum and maximum of 0 makes a QProgressBar show a busy state instead of a
    // percentage.
    m_saveRing->setRange(0, 0);
    m_saveRing->setTextVisible(false);
    m_saveRing->setFixedSize(18, 18);
    m_saveRing->hide();
    saveRow->addWidget(m_save, 1);
    column->addSpacing(6);
    column->addLayout(saveRow);
    column->addStretch(1);
    // The click only starts the coroutine and returns; the outcome comes through saveFinished.
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(saveUser(), this, [] {}); });

    updateRoleLine();
    updateActiveLine();
}

void AddUserPage::updateRoleLine()
{
    m_roleLine->setText(u"نوع الحساب الحالي: "_s + roleText(m_role));
}

// For a protected administrator the text is fixed, while the colour and the icon still follow the
// box.
void AddUserPage::updateActiveLine()
{
    const bool active = m_active->isChecked();
    if (isProtectedAdmin())
        m_activeLine->setText(u"مدير النظام محمي ولا يمكن تعطيله"_s);
    else
        m_activeLine->setText(active ? u"يمكنه تسجيل الدخول"_s : u"الحساب معطل"_s);
    m_activeLine->setStyleSheet(active ? u"color: #2E7D32;"_s : u"color: #C62828;"_s);
    m_active->setIcon(style()->standardIcon(active ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
}

void AddUserPage::showMessage(const QString &text, bool error)
{
    if (error)
        NorvoSnackBar::showError(this, text);
    else
        NorvoSnackBar::show(this, text);
}

// Switches the button between its idle and busy look. saveUser sets it once the input has passed
// and clears it at its common end, for success and failure alike.
void AddUserPage::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? u"جاري الحفظ..."_s : (m_editing ? u"حفظ التعديل"_s : u"حفظ المستخدم"_s));
    m_saveRing->setVisible(saving);
    // Centres the ring by the button's present height: at a height of 40 the 18 high ring goes to
    // y = (40 - 18) / 2 = 11.
    if (saving)
        m_saveRing->move(12, (m_save->height() - m_saveRing->height()) / 2);
}

// Takes its parameters by value, so that they live in the coroutine while the read is pending.
// When adding, one match is enough. When editing document a1, a result of just a1 gives false,
// while a1 and b2 give true.
QCoro::Task<bool> AddUserPage::valueExistsInOtherUser(QString field, QString value)
{
    auto read = NorvoDocumentStore::where(kAccounts, {{field, value}});
    const QList<QVariantMap> found = co_await std::move(read);
    for (const QVariantMap &doc : found) {
        if (!m_editing || RecordText::documentId(doc) != m_documentId)
            co_return true;
    }
    co_return false;
}

QCoro::Task<> AddUserPage::saveUser()
{
    // Before buildForm m_save is null. This exit emits no saveFinished, unlike a refused input.
    if (m_saving || !m_save)
        co_return;
    QPointer self(this);
    // The rights are asked for at each save, so a user who lost them after the form opened is
    // refused.
    auto check = UsersManagementPage::currentUserIsSuperAdmin();
    const bool allowed = co_await std::move(check);
    if (!self)
        co_return;
    // Ends a save that has not yet reached setSaving(true), so there is no busy state to undo. It
    // uses the page and may be called only after self has been tested.
    const auto refuse = [this](const QString &text) {
        showMessage(text, true);
        emit saveFinished(false);
    };
    if (!allowed) {
        refuse(u"غير مسموح: إضافة المستخدمين متاحة لمدير النظام فقط"_s);
        co_return;
    }
    // The trimmed, lower-case e-mail and user name serve both the duplicate search and the record:
    // " Sara " is looked up and stored as "sara". The password is trimmed too, so " 12345 " counts
    // as 5 characters and is refused, and on an edit one of spaces alone counts as empty.
    const QString fullName = m_fullName->text().trimmed();
    const QString email = m_email->text().trimmed().toLower();
    const QString username = m_username->text().trimmed().toLower();
    const QString password = m_password->text().trimmed();
    if (fullName.isEmpty()) {
        refuse(u"اكتب الاسم الكامل"_s);
        co_return;
    }
    if (const QString refusal = PersonNameRules::tooLong(fullName); !refusal.isEmpty()) {
        refuse(refusal);
        co_return;
    }
    if (email.isEmpty()) {
        refuse(u"اكتب الإيميل"_s);
        co_return;
    }
    if (!email.contains(u'@')) {
        refuse(u"الإيميل غير صحيح"_s);
        co_return;
    }
    if (username.isEmpty()) {
        refuse(u"اكتب اسم المستخدم"_s);
        co_return;
    }
    // A new account needs its password; on an edit an empty one leaves the password as it is.
    if ((!m_editing || !password.isEmpty()) && password.size() < kMinPasswordLength) {
        // 5 characters are refused and 6 pass in both modes; 0 pass only on an edit.
        refuse(kShortPassword);
        co_return;
    }
    if (isProtectedAdmin() && m_role != kAdminRole) {
        // Changing the index runs the box's handler, which puts m_role and the role line back as
        // well.
        m_roleBox->setCurrentIndex(m_roleBox->findData(kAdminRole));
        refuse(u"لا يمكن تغيير دور مدير النظام"_s);
        co_return;
    }

    // From here on, each path that still has its page must reach setSaving(false) below; the early
    // returns in between are for a page that is gone.
    setSaving(true);
    // Copied before the first wait, so the record gets the values as they were when the save
    // began, like the texts read above.
    const QString role = m_role;
    const bool active = m_active->isChecked();
    bool ok = false;
    try {
        auto emailTaken = valueExistsInOtherUser(u"email"_s, email);
        const bool emailUsed = co_await std::move(emailTaken);
        if (!self)
            co_return;
        bool nameUsed = false;
        // One conflict is enough to stop the save, so the user name is looked up only when the
        // e-mail is free.
        if (!emailUsed) {
            auto nameTaken = valueExistsInOtherUser(u"username"_s, username);
            nameUsed = co_await std::move(nameTaken);
            if (!self)
                co_return;
        }
        // A conflict shows its message and leaves ok false; the common end then resets the button
        // and reports the failure.
        if (emailUsed) {
            showMessage(u"هذا الإيميل مستخدم سابقاً"_s, true);
        } else if (nameUsed) {
            showMessage(u"اسم المستخدم مستخدم سابقاً"_s, true);
        } else if (!m_editing) {
            // The sign-in account first: its id is the document's id.
            auto create = UserAccountProvisioningService::createAccount(email, password);
            // If this throws, the catch below takes over and no users document is written.
            const QString uid = co_await std::move(create);
            if (!self)
                co_return;
            // Read once, so createdAt and updatedAt of a new record are equal.
            const QString now = NorvoClock::isoNow();
            QVariantMap record = accountFields(uid, fullName, email, username, role, active);
            // These keys are set only at creation; an edit does not include them in its changes.
            record.insert({
                {u"schoolIds"_s, QVariantList()},
                {u"mustChangePassword"_s, false},
                {u"createdAt"_s, now},
                {u"updatedAt"_s, now},
            });
            auto write = NorvoDocumentStore::set(kAccounts, uid, std::move(record), true);
            co_await std::move(write);
            // After this wait only a local is touched, so the test of self can be left to the one
            // after the try block.
            ok = true;
        } else {
            // The password goes first: if setting it throws, the document write is skipped.
            if (!password.isEmpty()) {
                // The sign-in account is the one of the stored e-mail (or user name).
                QString signInEmail = RecordText::of(m_userData, u"email"_s).trimmed().toLower();
                if (!signInEmail.contains(u'@')) {
                    const QString storedName = RecordText::of(m_userData, u"username"_s).trimmed();
                    signInEmail = AuthService::usernameToEmail(storedName.isEmpty() ? username : storedName);
                }
                auto change = UserAccountProvisioningService::setPasswordAsAdmin(signInEmail, password);
                co_await std::move(change);
                if (!self)
                    co_return;
            }
            // A stored uid names the sign-in account: it stays; only a record without one gets its id.
            QString uid = RecordText::of(m_userData, u"uid"_s).trimmed();
            if (uid.isEmpty())
                uid = m_documentId;
            // Written under m_documentId, even where the stored uid differs from it.
            QVariantMap changes = accountFields(uid, fullName, email, username, role, active);
            changes.insert(u"updatedAt"_s, NorvoClock::isoNow());
            auto write = NorvoDocumentStore::set(kAccounts, m_documentId, std::move(changes), true);
            co_await std::move(write);
            ok = true;
        }
    } catch (const std::exception &e) {
        // The page may also have gone during a call that ended in an exception, so self is tested
        // before the message is shown.
        if (!self)
            co_return;
        qDebug().noquote() << "AddUserPage:" << NorvoWidgetKit::errorText(e);
        showMessage(u"حدث خطأ أثناء حفظ المستخدم: "_s + NorvoWidgetKit::errorText(e), true);
    }
    if (!self)
        co_return;
    // The common end of all outcomes. The busy state is cleared before the signal, so a listener
    // finds isSaving() false.
    setSaving(false);
    emit saveFinished(ok);
    // After a failure the page stays open with its input, so the user can correct it and save
    // again.
    if (!ok)
        co_return;
    // The bar belongs to the window, so it stays after the page has gone.
    showMessage(m_editing ? u"تم تعديل المستخدم بنجاح"_s : u"تمت إضافة المستخدم بنجاح"_s, false);
    // Leaving the page is the last step, since nothing after it may rely on the page.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this);
}
