/*
 * Lists the accounts whose role is manager and lets an administrator add, edit and delete them
 * through coroutines started from the page's buttons. A live query feeds showManagers, which
 * rebuilds the cards, and each card carries a copy of its record into the edit and delete flows.
 * The flows write to the users collection, and adding and editing also write the manager's fields
 * onto the school document. A flow can outlive the page while it waits, so each checks a guarded
 * pointer after a wait before it touches the page again. Results come back through
 * operationFinished.
 */
#include "system_admin/managers_admin_page.h"

#include "app_settings.h"
#include "dovrane_theme.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/admin_list_card.h"
#include "system_admin/staff_account_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kManagerUsers = u"users"_s;
const QString kManagerSchools = u"schools"_s;

// Looks at fullName before name. The caller picks the fallback, because the card title and the
// delete question need different wording.
QString managerName(const QVariantMap &manager, const QString &fallback)
{
    return RecordText::first(manager, {u"fullName"_s, u"name"_s}, fallback);
}

// What the add and edit dialogs hand back.
struct ManagerEdit
{
    QString name;
    // Both dialogs pass this through normalizedUsername before storing it, so later lookups and
    // writes use the normalized form and not the typed one.
    QString username;
    // An empty value can only come from the edit dialog, where it means the password stays as it
    // is. The add dialog does not save without one that is long enough.
    QString password;
    // The school's document id, taken from the data of the combo box item and not from its visible
    // text.
    QString schoolId;
};

QLineEdit *textBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    NorvoWidgetKit::setUpTextBox(box);
    return box;
}

QIcon managerIcon(QColor colour) { return DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group, colour); }

// Creates the manager's sign-in account, his profile and his school's link, in that order; the
// text of the failure, empty when all is done. A taken name stops before anything exists; a later
// failure leaves what was done.
// Runs to its end whatever becomes of the page and its form: a sign-in account must not be left
// without its profile and its school's link.
QCoro::Task<QString> managerCreate(ManagerEdit entry, QString mail, QString schoolName)
{
    // The parameters are taken by value, so they live in the coroutine's own frame and stay valid
    // after the click handler that started it has returned.
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    const QString fullName = entry.name;
    const QString user = entry.username;
    const QString schoolId = entry.schoolId;
    try {
        auto create = StaffAccountService::createSignInAccount(user, mail, entry.password);
        // The account comes first because its uid names the profile document and is what the
        // school's link points to.
        const QString uid = co_await std::move(create);
        QVariantMap profile = StaffAccountService::newAccountFields(uid, fullName, user, mail);
        // Inserting a map replaces keys that are already there, so these values win over the
        // common account fields. The role is what the page's query filters on. The school is
        // stored both singly and as a list of one: school S1 gives schoolId S1 and schoolIds [S1].
        profile.insert({
            {u"role"_s, u"manager"_s},
            {u"schoolId"_s, schoolId},
            {u"schoolName"_s, schoolName},
            {u"schoolIds"_s, QVariantList{schoolId}},
            {u"schoolNames"_s, QVariantList{schoolName}},
        });
        auto writeProfile = db.collection(kManagerUsers).doc(uid).set(std::move(profile));
        co_await std::move(writeProfile);
        QVariantMap link{
            {u"managerId"_s, uid},
            {u"managerName"_s, fullName},
            {u"managerUsername"_s, user},
            {u"managerEmail"_s, mail},
            {u"updatedAt"_s, StaffAccountService::serverTime()},
        };
        // The merge option keeps the school's other fields, such as its name and createdAt.
        // Without it the document would be replaced by these few manager fields.
        auto writeLink = db.collection(kManagerSchools).doc(schoolId).set(std::move(link), SetOptions{true});
        co_await std::move(writeLink);
    } catch (const std::exception &e) {
        const QString text = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagersAdminPage:" << text;
        // The taken-name message is recognised by its exact text and returned as it is, since it
        // explains itself. Other failures get the prefix saying that adding the manager failed.
        co_return text == StaffAccountService::usernameTakenMessage ? text : u"تعذر إضافة المدير: "_s + text;
    }
    // The empty text is the success signal that the add dialog tests for before it closes.
    co_return QString();
}

} // namespace

_ManagersAdminPage::_ManagersAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"managersAdminPage"_s);
    // The body is built before the stream is followed below, because the snapshots are drawn into
    // it.
    m_body = AdminListBody::create(this, u"مدراء المدارس"_s, u"managersAdmin"_s);
    m_body.addEmptyState(managerIcon(QColor(0x9E, 0x9E, 0x9E)), u"لا يوجد مدراء"_s, u"أضف مديراً واربطه بمدرسته"_s,
                         u"managersAdminEmpty"_s);

    m_add = AdminListBody::addButton(this, managerIcon(Qt::white), u"إضافة مدير"_s);
    // The click only starts the coroutine. The empty callback is there because _addManager reports
    // its own result.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_addManager(), this, [] {}); });
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));

    // Because the query is live, the flows never refresh the list themselves: what they write to
    // the users collection comes back here as a new snapshot.
    m_stream = NorvoFirestoreCompat::instance().collection(kManagerUsers).where(u"role"_s, u"manager"_s).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showManagers(snapshot); },
                  u"تعذر تحميل المدراء: "_s);
}

// Releasing our copy of the stream ends the subscription.
_ManagersAdminPage::~_ManagersAdminPage() = default;

// Turns a normalized user name into the e-mail the sign-in account is created with. A name that
// already holds an @ is used unchanged.
QString _ManagersAdminPage::signInEmail(const QString &username)
{
    if (username.contains(u'@'))
        return username;
    QString domain = AppSettings::legacyEmailDomain().trimmed();
    // The setting may be stored with or without its leading @. For the user ali, both d and @d end
    // as ali@d.
    if (!domain.startsWith(u'@'))
        domain.prepend(u'@');
    return username + domain;
}

void _ManagersAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button is placed by hand, so it has to be moved whenever the page changes size. The size
    // must match the one used in the constructor, or the button would jump at the first resize.
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));
}

// Draws the whole list again from the snapshot instead of patching single cards, so the order and
// content follow the query's result.
void _ManagersAdminPage::showManagers(const QuerySnapshot &snapshot)
{
    // The empty case returns before beginRows, so beginRows and endRows stay paired on the path
    // that draws cards.
    if (snapshot.isEmpty()) {
        m_body.showEmpty();
        return;
    }
    QWidget *host = m_body.beginRows();
    const QPointer<_ManagersAdminPage> self(this);
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap manager = doc.data();
        // The id is not part of the document's own data. It is added under this key so that the
        // edit and delete flows know which document to write.
        manager.insert(u"_documentId"_s, doc.id());
        const AdminListCard parts = AdminListCard::create(u"managerCard_"_s + doc.id(), host, QMargins(14, 12, 10, 12));
        QVBoxLayout *texts = parts.addTexts(
            new DovraneIconBadge(managerIcon(QColor(DovraneTheme::blue)), QColor(DovraneTheme::blue), 44, parts.frame),
            managerName(manager, u"مدير"_s), u"managerCardName"_s);
        QFrame *card = parts.frame;
        const QString school = RecordText::of(manager, u"schoolName"_s);
        // A manager without a school name still gets a line, saying that he is not linked.
        const QString schoolLine = school.isEmpty() ? u"غير مرتبطة"_s : school;
        texts->addWidget(NorvoWidgetKit::label(u"المدرسة: "_s + schoolLine, u"managerCardSchool"_s, card));
        // The isolate keeps a Latin user name in its own left-to-right order inside the
        // right-to-left label. Without it, digits and punctuation at its ends could move to the
        // wrong side.
        texts->addWidget(NorvoWidgetKit::label(
            u"اسم المستخدم: "_s + NorvoWidgetKit::leftToRightIsolate(RecordText::of(manager, u"username"_s)),
            u"managerCardUsername"_s, card));

        QMenu *menu = parts.addMenuButton(u"managerCardMenu"_s);
        QAction *edit = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                        u"تعديل البيانات ونقل المدرسة"_s);
        edit->setObjectName(u"managerEdit"_s);
        QAction *remove = NorvoWidgetKit::redMenuEntry(menu, style()->standardIcon(QStyle::SP_TrashIcon), u"حذف المدير"_s,
                                       u"managerDelete"_s);
        // The record is captured by value, so the flow works on the manager as he was when the
        // card was drawn, even if a later snapshot has replaced that card.
        connect(edit, &QAction::triggered, this, [self, manager] {
            if (self)
                QCoro::connect(self->_editManager(manager), self.data(), [] {});
        });
        connect(remove, &QAction::triggered, this, [self, manager] {
            if (self)
                QCoro::connect(self->_deleteManager(manager), self.data(), [] {});
        });
        m_body.list->addWidget(card);
    }
    m_body.endRows();
}

// Reads the schools, shows the dialog and waits for it to close. The creation itself is started by
// the save button inside the dialog, so this coroutine only reports the success.
QCoro::Task<> _ManagersAdminPage::_addManager()
{
    QPointer self(this);
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    QList<QueryDocumentSnapshot> schools;
    try {
        // Firestore leaves documents without the ordering field out of an ordered query, so a
        // school needs createdAt to be offered here.
        auto read = db.collection(kManagerSchools).orderBy(u"createdAt"_s, true).get();
        const QuerySnapshot found = co_await std::move(read);
        schools = found.documents();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::showError(this, u"تعذر إضافة المدير: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    // A new manager is always tied to a school, so with none to choose the flow ends before any
    // dialog, and without a signal.
    if (schools.isEmpty()) {
        NorvoSnackBar::show(this, u"أضف مدرسة أولاً"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة مدير مدرسة"_s, u"managerAddDialog"_s);
    dialog->setMaximumWidth(420);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const auto addField = [dialog, layout](const QString &label, QWidget *box) {
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
    };
    QLineEdit *name = textBox(u"staffName"_s, dialog);
    addField(u"اسم المدير"_s, name);
    QLineEdit *username = NorvoWidgetKit::signInBox(u"staffUsername"_s, dialog);
    addField(u"اسم المستخدم"_s, username);
    QLineEdit *password = NorvoWidgetKit::signInBox(u"staffPassword"_s, dialog, true);
    addField(u"كلمة المرور"_s, password);
    auto *schoolChoice = new QComboBox(dialog);
    schoolChoice->setObjectName(u"managerSchoolChoice"_s);
    for (const QueryDocumentSnapshot &school : std::as_const(schools)) {
        // The label may be the general word for a school when the name is empty. The id travels as
        // item data, so two schools with the same label stay distinct.
        const QString label = RecordText::of(school.data(), u"name"_s);
        schoolChoice->addItem(label.isEmpty() ? u"مدرسة"_s : label, school.id());
    }
    schoolChoice->setCurrentIndex(0);
    addField(u"المدرسة"_s, schoolChoice);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"staffConfirm"_s, u"staffCancel"_s);
    buttons.confirm->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    layout->addLayout(buttons.row);
    DovraneBusyRing *busy = DovraneBusyRing::atStartOf(buttons.confirm, u"staffConfirmBusy"_s);

    // Only a name, a user name and a long enough password make "حفظ" act.
    const auto complete = [name, username, password] {
        // The name and user name are judged after trimming, as they are saved. The password is
        // judged exactly as typed, because that same text is sent to the sign-in service.
        return !name->text().trimmed().isEmpty() && !username->text().trimmed().isEmpty()
               && StaffAccountService::passwordLongEnough(password->text());
    };
    const auto follow = [complete, save = buttons.confirm] { save->setEnabled(complete()); };
    connect(name, &QLineEdit::textChanged, dialog, follow);
    connect(username, &QLineEdit::textChanged, dialog, follow);
    connect(password, &QLineEdit::textChanged, dialog, follow);
    // Called once by hand because nothing has been typed yet and no textChanged signal has fired.
    // Save therefore starts out disabled.
    follow();
    // The dialog stays open while the manager is created: a refusal (a taken user name, a failed
    // write) shows in it over what was typed, which the user corrects and saves again.
    auto saving = std::make_shared<bool>(false);
    // The creation can outlast both the page and the dialog, so the handlers hold guarded pointers
    // to them instead of plain ones.
    const QPointer<_ManagersAdminPage> page(this);
    const QPointer<QDialog> guard(dialog);
    connect(buttons.confirm, &QPushButton::clicked, dialog,
            [page, guard, complete, saving, busy, name, username, password, schoolChoice, schools,
             save = buttons.confirm, cancel = buttons.cancel] {
                // The shared flag stops a second click from creating a second account while the
                // first is still running. The completion callback clears it, so a refused entry
                // can be saved again.
                if (*saving || !complete() || !page)
                    return;
                *saving = true;
                // The values are fixed at this moment, so typing into the fields during the save
                // does not change what is written.
                const ManagerEdit entry{name->text().trimmed(), StaffAccountService::normalizedUsername(username->text()),
                                        password->text(), schoolChoice->currentData().toString()};
                // The name is looked up in the loaded schools instead of being read from the combo
                // box, whose text may be the placeholder shown for a school without a name.
                QString schoolName;
                for (const QueryDocumentSnapshot &listed : std::as_const(schools)) {
                    if (listed.id() == entry.schoolId)
                        schoolName = RecordText::of(listed.data(), u"name"_s);
                }
                save->setEnabled(false);
                cancel->setEnabled(false);
                const QString saveText = save->text();
                save->setText(u"جاري الحفظ..."_s);
                busy->setRunning(true);
                // Keeps the dialog open until the result is known, so that a refusal has somewhere
                // to appear.
                NorvoDialogs::setDismissible(guard, false);
                auto task = managerCreate(entry, _ManagersAdminPage::signInEmail(entry.username), schoolName);
                // The dialog is the context: if it is destroyed first, the callback is dropped
                // while managerCreate still runs on. This is also why the callback may use the
                // buttons and the ring, which belong to the dialog.
                QCoro::connect(std::move(task), guard.data(), [=](const QString &failure) {
                    *saving = false;
                    // Accepting the dialog wakes the coroutine waiting on it below, and that one
                    // shows the success bar and emits the signal.
                    if (failure.isEmpty()) {
                        guard->accept();
                        return;
                    }
                    save->setEnabled(true);
                    cancel->setEnabled(true);
                    save->setText(saveText);
                    busy->setRunning(false);
                    NorvoDialogs::setDismissible(guard, true);
                    NorvoSnackBar::showError(guard, failure);
                    // Emitted for each failed attempt while the dialog stays open, so one opening
                    // can give several failures before a success.
                    if (page)
                        emit page->operationFinished(u"create"_s, false);
                });
            });
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    // A cancelled dialog ends silently. Failed saves have already been signalled from the click
    // handler.
    if (!self || answer != QDialog::Accepted)
        co_return;
    NorvoSnackBar::show(this, u"تمت إضافة المدير وربطه بالمدرسة"_s);
    emit operationFinished(u"create"_s, true);
}

// Collects the changes in a dialog that writes nothing itself, then works after it has closed:
// user name check, optional password, and finally one batch. Each step runs only if the one before
// it succeeded.
QCoro::Task<> _ManagersAdminPage::_editManager(QVariantMap manager)
{
    QPointer self(this);
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    QList<QueryDocumentSnapshot> schools;
    try {
        auto read = db.collection(kManagerSchools).orderBy(u"name"_s).get();
        const QuerySnapshot found = co_await std::move(read);
        schools = found.documents();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::showError(this, u"تعذر تعديل المدير: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (schools.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد مدرسة متاحة لنقل المدير إليها"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"تعديل مدير المدرسة"_s, u"managerEditDialog"_s);
    dialog->setMinimumWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const auto addField = [dialog, layout](const QString &label, QWidget *box, const QString &errorName) {
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
        // Each field gets its own error line, returned to the caller so that the save handler can
        // fill or hide it.
        QLabel *error = NorvoWidgetKit::errorLine(errorName, dialog);
        layout->addWidget(error);
        return error;
    };
    QLineEdit *name = textBox(u"managerEditName"_s, dialog);
    name->setText(RecordText::first(manager, {u"fullName"_s, u"name"_s}));
    QLabel *nameError = addField(u"اسم المدير"_s, name, u"managerEditNameError"_s);
    QLineEdit *username = NorvoWidgetKit::signInBox(u"managerEditUsername"_s, dialog);
    username->setText(RecordText::of(manager, u"username"_s));
    QLabel *usernameError = addField(u"اسم المستخدم"_s, username, u"managerEditUsernameError"_s);
    QLineEdit *password = NorvoWidgetKit::signInBox(u"managerEditPassword"_s, dialog, true);
    QAction *eye = password->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QLineEdit::TrailingPosition);
    eye->setObjectName(u"managerEditPasswordToggle"_s);
    connect(eye, &QAction::triggered, password, [password] {
        password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    QLabel *passwordError = addField(u"كلمة مرور جديدة (اختياري)"_s, password, u"managerEditPasswordError"_s);
    auto *schoolChoice = new QComboBox(dialog);
    schoolChoice->setObjectName(u"managerEditSchool"_s);
    const QString currentSchool = RecordText::of(manager, u"schoolId"_s).trimmed();
    int selected = 0;
    for (const QueryDocumentSnapshot &school : std::as_const(schools)) {
        // The count is read before the item is added, so it equals the index the item is about to
        // get. If the third school is the current one, the count is 2 and so is its index. With no
        // match the selection stays at 0.
        if (school.id() == currentSchool)
            selected = schoolChoice->count();
        schoolChoice->addItem(RecordText::of(school.data(), u"name"_s), school.id());
    }
    schoolChoice->setCurrentIndex(selected);
    addField(u"المدرسة"_s, schoolChoice, u"managerEditSchoolError"_s);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"حفظ التعديلات"_s, u"managerEditSave"_s, u"managerEditCancel"_s);
    buttons.confirm->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    layout->addLayout(buttons.row);

    // Shared between the click handler and this coroutine. It stays empty until the input has
    // passed every check.
    auto result = std::make_shared<std::optional<ManagerEdit>>();
    connect(buttons.confirm, &QPushButton::clicked, dialog,
            [dialog, name, username, password, schoolChoice, nameError, usernameError, passwordError, result] {
                // An empty text hides the line, so a message from an earlier try disappears once
                // its field is correct.
                const auto say = [](QLabel *line, const QString &text) {
                    line->setText(text);
                    line->setVisible(!text.isEmpty());
                };
                // The three rules are worked out before anything returns, so the user sees every
                // faulty field at once.
                QString nameRule;
                if (name->text().trimmed().isEmpty())
                    nameRule = u"اكتب اسم المدير"_s;
                QString usernameRule;
                // Length is measured after trimming, but spaces are searched for in the raw text.
                // "ab " counts as 2 and is too short, while "a b" counts as 3 and is refused for
                // its space.
                if (username->text().trimmed().size() < 3)
                    usernameRule = u"اسم المستخدم قصير"_s;
                else if (username->text().contains(u' '))
                    usernameRule = u"لا تستخدم مسافات"_s;
                QString passwordRule;
                // An empty box passes because a new password is optional here.
                if (!password->text().isEmpty() && !StaffAccountService::passwordLongEnough(password->text()))
                    passwordRule = u"كلمة المرور 6 أحرف على الأقل"_s;
                say(nameError, nameRule);
                say(usernameError, usernameRule);
                say(passwordError, passwordRule);
                if (!nameRule.isEmpty() || !usernameRule.isEmpty() || !passwordRule.isEmpty())
                    return;
                const QString schoolId = schoolChoice->currentData().toString();
                if (schoolId.isEmpty()) {
                    NorvoSnackBar::show(dialog, u"اختر مدرسة للمدير"_s);
                    return;
                }
                *result = ManagerEdit{name->text().trimmed(), StaffAccountService::normalizedUsername(username->text()),
                                      password->text().trimmed(), schoolId};
                dialog->accept();
            });
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    // Going on takes a living page, an accepted dialog and a filled result, which makes the
    // dereference below valid.
    if (!self || answer != QDialog::Accepted || !result->has_value())
        co_return;
    const ManagerEdit edit = **result;
    const QString managerId = RecordText::first(manager, {u"_documentId"_s, u"uid"_s}).trimmed();

    bool ok = false;
    try {
        // Thrown inside the try so that a missing id ends in the same error bar and signal as a
        // failed write.
        if (managerId.isEmpty())
            throw NorvoError(u"معرّف المدير غير موجود"_s);
        auto lookUp = StaffAccountService::accountsWithUsername(edit.username, 2);
        const QList<QVariantMap> holders = co_await std::move(lookUp);
        if (!self)
            co_return;
        // The manager's own record does not count as a conflict, so saving with an unchanged user
        // name passes. Another holder stops the flow before the password or any document is
        // touched.
        for (const QVariantMap &holder : holders) {
            if (RecordText::documentId(holder) != managerId)
                throw NorvoError(StaffAccountService::usernameTakenMessage);
        }

        // The chosen id came from a combo box filled from this same list, so the loop finds its
        // school.
        QueryDocumentSnapshot chosen;
        for (const QueryDocumentSnapshot &school : std::as_const(schools)) {
            if (school.id() == edit.schoolId)
                chosen = school;
        }
        const QString chosenName = RecordText::of(chosen.data(), u"name"_s);
        const QString previousId = RecordText::of(manager, u"schoolId"_s).trimmed();
        // Taken from the stored record and not rebuilt from the edited user name, because the
        // existing sign-in account is addressed by this e-mail.
        const QString mail = RecordText::of(manager, u"email"_s).trimmed();

        // The password is kept by the sign-in service only; the administrator's own session stays.
        if (!edit.password.isEmpty()) {
            // Done before the batch, so if the service refuses the password, the profile and the
            // schools are left as they were.
            auto change = UserAccountProvisioningService::setPasswordAsAdmin(mail, edit.password);
            co_await std::move(change);
            if (!self)
                co_return;
        }

        // Unlinking a school that is gone would bring it back as a document of manager fields only.
        bool unlinkPrevious = false;
        const CollectionReference schoolsRef = db.collection(kManagerSchools);
        // Only a real move needs unlinking. From S1 to S2, S1 is read and the batch can hold three
        // writes. From S1 to S1 nothing is read and it holds two.
        if (!previousId.isEmpty() && previousId != edit.schoolId) {
            auto readPrevious = schoolsRef.doc(previousId).get();
            const DocumentSnapshot previous = co_await std::move(readPrevious);
            if (!self)
                co_return;
            unlinkPrevious = previous.exists();
        }

        // A batch is applied as a whole or not at all, so the profile, the school he leaves and
        // the school he joins cannot end up half updated.
        WriteBatch batch = db.batch();
        // Merging keeps the profile fields that are not listed here, such as the e-mail.
        batch.set(db.collection(kManagerUsers).doc(managerId),
                  {
                      {u"fullName"_s, edit.name},
                      {u"name"_s, edit.name},
                      {u"username"_s, edit.username},
                      {u"schoolId"_s, edit.schoolId},
                      {u"schoolName"_s, chosenName},
                      {u"schoolIds"_s, QVariantList{edit.schoolId}},
                      {u"schoolNames"_s, QVariantList{chosenName}},
                      {u"role"_s, u"manager"_s},
                      {u"isActive"_s, !RecordText::isFalse(manager, u"isActive"_s)},
                      {u"updatedAt"_s, StaffAccountService::serverTime()},
                  },
                  SetOptions{true});
        if (unlinkPrevious) {
            // The removal marks delete these keys from the document instead of storing empty
            // values, and the merge leaves the rest of the school alone.
            batch.set(schoolsRef.doc(previousId),
                      {
                          {u"managerId"_s, StaffAccountService::fieldRemoved()},
                          {u"managerUid"_s, StaffAccountService::fieldRemoved()},
                          {u"managerName"_s, StaffAccountService::fieldRemoved()},
                          {u"managerUsername"_s, StaffAccountService::fieldRemoved()},
                          {u"managerEmail"_s, StaffAccountService::fieldRemoved()},
                          {u"updatedAt"_s, StaffAccountService::serverTime()},
                      },
                      SetOptions{true});
        }
        batch.set(schoolsRef.doc(edit.schoolId),
                  {
                      {u"managerId"_s, managerId},
                      {u"managerUid"_s, managerId},
                      {u"managerName"_s, edit.name},
                      {u"managerUsername"_s, edit.username},
                      {u"managerEmail"_s, mail},
                      {u"updatedAt"_s, StaffAccountService::serverTime()},
                  },
                  SetOptions{true});
        auto commit = batch.commit();
        co_await std::move(commit);
        // The batch is already committed here, so a closed page loses only the success bar and the
        // signal, not the change.
        if (!self)
            co_return;
        ok = true;
        NorvoSnackBar::show(this, u"تم تعديل بيانات المدير ونقل الصلاحية"_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString text = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagersAdminPage:" << text;
        NorvoSnackBar::showError(this, u"تعذر تعديل المدير: "_s + text);
    }
    // Reached after success and after failure alike, with ok telling which. The early returns
    // above skip it when the dialog was cancelled or the page is gone.
    if (self)
        emit operationFinished(u"edit"_s, ok);
}

QCoro::Task<> _ManagersAdminPage::_deleteManager(QVariantMap manager)
{
    QPointer self(this);
    const QString managerId = RecordText::documentId(manager).trimmed();
    const QString text = u"هل تريد حذف حساب "_s + managerName(manager, u"المدير"_s) + u"؟"_s;
    // The buttons carry false and true as their answers, which is what the toBool test below
    // reads. An invalid QVariant also reads as false, so it counts as a refusal.
    QList<NorvoDialogs::Button> choices{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"managerDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, {}, true, true, u"managerDeleteConfirm"_s},
    };
    auto ask = NorvoDialogs::ask(this, u"حذف المدير"_s, text, std::move(choices), u"managerDeleteDialog"_s);
    const QVariant answer = co_await std::move(ask);
    if (!self || !answer.toBool())
        co_return;

    // Only the profile goes: the sign-in account and the school's manager fields stay.
    bool ok = false;
    try {
        // A blank id must not reach doc(), which needs a document name, so it is turned into an
        // ordinary failure first.
        if (managerId.isEmpty())
            throw NorvoError(u"معرّف المدير غير موجود"_s);
        // The card is not removed here. It goes when the live query delivers a snapshot without
        // this document.
        auto remove = NorvoFirestoreCompat::instance().collection(kManagerUsers).doc(managerId).remove();
        co_await std::move(remove);
        ok = true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "ManagersAdminPage:" << NorvoWidgetKit::errorText(e);
    }
    // Listeners hear of a confirmed deletion whether it worked or not, while a refused question
    // ends earlier without a signal.
    if (self)
        emit operationFinished(u"delete"_s, ok);
}
