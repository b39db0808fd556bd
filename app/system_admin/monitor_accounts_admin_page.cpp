/*
 * Lists the supervisor accounts from a live users query and runs three flows on them: create an
 * account, link it to chosen schools, or bind it as the unified supervisor. Each snapshot is
 * filtered, sorted and drawn as cards whose buttons start the link flows as coroutines. The flows
 * share m_busy: it is set just before a write starts, and settle clears it when the write has
 * ended and reports the outcome. The cards change when the feed delivers new data, not through the
 * flows. A coroutine can outlive the page, so a QPointer is tested after an await before the page
 * is used again.
 */
#include "system_admin/monitor_accounts_admin_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "school/dovrane_structure_service.h"
#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/staff_account_service.h"
#include "system_admin/staff_school_choice_dialog.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kMonitorUsers = u"users"_s;
// Stored for new accounts and again by _linkDirectSchools. It differs from the scope that
// isUnified looks for, so an account holding it counts as unified only if its
// dovraneUnifiedMonitor flag is true.
const QString kDirectScope = u"directSchools"_s;

// QRgb is written 0xAARRGGBB. QColor::fromRgb ignores the alpha byte, so these colours come out
// opaque whatever their first two digits say.
constexpr QRgb kUnifiedGreen = 0xFF2E7D32;
constexpr QRgb kPlainGrey = 0xFF607D8B;
constexpr QRgb kNoSchoolsOrange = 0xFFE65100;
constexpr int kCreateDialogWidth = 520;

// The stored text of the first present key (a blank one counts: only missing or null passes on).
QString firstPresent(const QVariantMap &record, std::initializer_list<QString> keys, const QString &fallback)
{
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return fallback;
}

// An account with neither name sorts on the empty text and so comes ahead of the named ones,
// although titleOf gives its card a fallback title.
QString sortName(const QVariantMap &user)
{
    return firstPresent(user, {u"fullName"_s, u"name"_s}, QString());
}

// The icon on a round ground of its colour.
QLabel *discIcon(const QIcon &icon, QColor colour, int size, QWidget *parent)
{
    auto *disc = new QLabel(parent);
    disc->setObjectName(u"monitorCardIcon"_s);
    disc->setFixedSize(size, size);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(u"background: rgba(%1, %2, %3, 0.14); border-radius: %4px;"_s.arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue())
                            .arg(size / 2));
    // Integer division rounds down: a size of 46 gives a glyph of 46 * 3 / 5 = 27 pixels, while
    // the size / 2 radius of 23 turns the square label into a circle.
    const int glyph = size * 3 / 5;
    disc->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(glyph, glyph), colour, parent->devicePixelRatioF()));
    disc->setProperty("iconColour", colour);
    return disc;
}

// The sign-in account, then its users document: a direct supervisor with no schools yet.
QCoro::Task<> writeNewMonitor(QString name, QString username, QString email, QString password)
{
    auto create = StaffAccountService::createSignInAccount(username, email, password);
    // The document takes the new account's uid as its id, so the sign-in account has to come
    // first. If creating it throws, the coroutine ends here and no users document is written.
    const QString uid = co_await std::move(create);
    QVariantMap fields = StaffAccountService::newAccountFields(uid, name, username, email);
    // Inserting a map replaces the values of keys already present, so these override what
    // newAccountFields put under the same names.
    fields.insert({
        {u"role"_s, u"monitor"_s},
        {u"readOnly"_s, true},
        {u"schoolId"_s, QString()},
        {u"schoolName"_s, QString()},
        {u"schoolIds"_s, QVariantList()},
        {u"schoolNames"_s, QVariantList()},
        {u"monitorScopeType"_s, kDirectScope},
    });
    // Goes in last so that its values win over any set above under the same keys.
    fields.insert(StaffAccountService::noInvestorLinks());
    auto write = NorvoFirestoreCompat::instance().collection(kMonitorUsers).doc(uid).set(std::move(fields), SetOptions{true});
    co_await std::move(write);
}

} // namespace

_MonitorAccountsAdminPage::_MonitorAccountsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"monitorAccountsAdminPage"_s);
    m_body = AdminListBody::create(this, u"حسابات المتابعة"_s, u"monitorAccounts"_s);

    m_add = AdminListBody::addButton(this, DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white),
                                     u"إضافة حساب متابعة"_s);
    // The empty callback is enough because the flow reports its own outcome through finish.
    // Passing the page as context ties the connection to its lifetime.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_createMonitor(), this, [] {}); });
    NorvoWidgetKit::placeFloatingButton(m_add);

    // The query narrows by role alone. Deleted and inquiry accounts still arrive and are dropped
    // by isListed, and since no order is asked for, listedAccounts does the sorting.
    m_stream = NorvoFirestoreCompat::instance().collection(kMonitorUsers).where(u"role"_s, u"monitor"_s).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showAccounts(snapshot); },
                  u"تعذر تحميل حسابات المتابعة: "_s);
}

// Releasing our copy of the stream ends the subscription.
_MonitorAccountsAdminPage::~_MonitorAccountsAdminPage() = default;

bool _MonitorAccountsAdminPage::isListed(const QVariantMap &user)
{
    if (RecordText::of(user, u"role"_s) != u"monitor"_s)
        return false;
    // Hides an account just when _deleted is a real boolean true. A text "true" or the number 1
    // has another type id and leaves the account in the list.
    if (user.value(u"_deleted"_s).typeId() == QMetaType::Bool && user.value(u"_deleted"_s).toBool())
        return false;
    return RecordText::of(user, u"accountType"_s) != u"inquiry"_s;
}

bool _MonitorAccountsAdminPage::isUnified(const QVariantMap &user)
{
    // The flag and the scope type are independent marks and either is enough. Code that turns an
    // account back into a direct one must reset both, as _linkDirectSchools does.
    const QVariant flag = user.value(u"dovraneUnifiedMonitor"_s);
    return (flag.typeId() == QMetaType::Bool && flag.toBool())
           || RecordText::of(user, u"monitorScopeType"_s) == u"dovraneUnified"_s;
}

QList<QVariantMap> _MonitorAccountsAdminPage::listedAccounts(QList<QVariantMap> users)
{
    QList<QVariantMap> listed;
    for (QVariantMap &user : users) {
        if (isListed(user))
            listed.append(std::move(user));
    }
    // The sort is stable, so accounts with equal names keep the order in which the feed gave them.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return sortName(a) < sortName(b); });
    return listed;
}

QString _MonitorAccountsAdminPage::titleOf(const QVariantMap &user)
{
    // The first key present decides, even when its text is blank: fullName "  " with name "B"
    // gives the fallback title and not "B". Trimming serves the test alone; a title that passes is
    // returned with its spaces.
    const QString title = firstPresent(user, {u"fullName"_s, u"name"_s}, QString());
    return title.trimmed().isEmpty() ? u"المتابعة"_s : title;
}

void _MonitorAccountsAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button floats over the page instead of sitting in a layout, so it has to be placed anew
    // for the new size.
    NorvoWidgetKit::placeFloatingButton(m_add);
}

void _MonitorAccountsAdminPage::showAccounts(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> users;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        // The id goes into the map because the cards and flows receive just the map: accountCard
        // names the card by it, and the link flows use it to find the document to change.
        data.insert(u"_documentId"_s, doc.id());
        users.append(std::move(data));
    }
    const QList<QVariantMap> accounts = listedAccounts(std::move(users));

    // Tested after the filter, so a feed that holds nothing but deleted or inquiry accounts also
    // shows the empty text.
    if (accounts.isEmpty()) {
        m_body.showEmpty(u"لا توجد حسابات متابعة بعد.\nأنشئ الحساب من الزر بالأسفل ثم اربطه بالمدارس المطلوبة."_s);
        return;
    }
    QWidget *host = m_body.beginRows();
    for (const QVariantMap &account : accounts)
        m_body.list->addWidget(accountCard(account, host));
    m_body.endRows();
}

QWidget *_MonitorAccountsAdminPage::accountCard(const QVariantMap &account, QWidget *parent)
{
    const bool unified = isUnified(account);
    const QColor tone = QColor::fromRgb(unified ? kUnifiedGreen : kPlainGrey);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(discIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Eye), tone, 46, parent), 0,
                   Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = NorvoWidgetKit::boldLabel(titleOf(account), content, 1.05);
    title->setObjectName(u"monitorCardName"_s);
    texts->addWidget(title);
    if (unified) {
        QLabel *mark = NorvoWidgetKit::label(u"المتابعة الموحدة للدوفران"_s, u"monitorCardUnified"_s, content);
        mark->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(tone.name()));
        texts->addWidget(mark);
    }
    QLabel *username = NorvoWidgetKit::label(u"اسم المستخدم: "_s + RecordText::of(account, u"username"_s),
                                             u"monitorCardUsername"_s, content);
    username->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(username);
    const QStringList schoolNames = RecordText::texts(account, u"schoolNames"_s);
    QLabel *schools = NorvoWidgetKit::label(schoolNames.isEmpty() ? u"لا توجد مدارس مرتبطة بعد"_s
                                                                  : u"المدارس: "_s + schoolNames.join(u" • "_s),
                                            u"monitorCardSchools"_s, content);
    if (schoolNames.isEmpty())
        schools->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kNoSchoolsOrange).name()));
    texts->addWidget(schools);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *link = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                 u"ربط المدارس"_s, content);
    link->setObjectName(u"monitorLinkSchools"_s);
    auto *unify = new QPushButton(style()->standardIcon(QStyle::SP_DirLinkIcon), u"ربط بفروع الدوفران الثلاثة"_s,
                                  content);
    unify->setObjectName(u"monitorLinkDovrane"_s);
    for (QPushButton *button : {link, unify}) {
        // A snapshot can arrive while a write is running and rebuild the cards. Taking the state
        // from m_busy keeps the new buttons disabled, which the earlier setBusy call could not do
        // because they did not exist yet.
        button->setEnabled(!m_busy);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);

    // The account is captured by value and passed on by value, so the flow has its own copy in the
    // coroutine frame. A later snapshot may replace this card and its buttons while a dialog is
    // open without taking the data away from the flow.
    const QPointer<_MonitorAccountsAdminPage> self(this);
    connect(link, &QPushButton::clicked, this, [self, account] {
        if (self)
            QCoro::connect(self->_linkDirectSchools(account), self.data(), [] {});
    });
    connect(unify, &QPushButton::clicked, this, [self, account] {
        if (self)
            QCoro::connect(self->_linkDovrane(account), self.data(), [] {});
    });

    std::optional<QColor> border;
    if (unified)
        border = tone;
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, border, 18, {}, 0.035, 112,
                                          parent);
    card->setObjectName(u"monitorCard_"_s + RecordText::documentId(account));
    card->setProperty("unified", unified);
    return card;
}

void _MonitorAccountsAdminPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    // The card buttons are recreated with the list and not kept in members, so they are searched
    // for by object name. The names must match those given in accountCard, or the buttons would
    // stay enabled during a write.
    const QWidget *host = m_body.list->parentWidget();
    for (QPushButton *button : host->findChildren<QPushButton *>()) {
        if (button->objectName() == u"monitorLinkSchools"_s || button->objectName() == u"monitorLinkDovrane"_s)
            button->setEnabled(!busy);
    }
}

void _MonitorAccountsAdminPage::finish(const QString &operation, bool ok, const QString &text)
{
    // Flows that stop before setting the busy mark call this directly, for example on a password
    // that is too short. The message is shown before the signal goes out.
    if (ok)
        NorvoSnackBar::show(this, text);
    else
        NorvoSnackBar::showError(this, text);
    emit operationFinished(operation, ok);
}

// The arguments are taken by value because they must live in the coroutine frame until the work
// ends; references could dangle once the caller's temporaries are gone.
QCoro::Task<> _MonitorAccountsAdminPage::settle(QString operation, QCoro::Task<> work, QString done,
                                                 QString failurePrefix)
{
    QPointer self(this);
    bool ok = false;
    QString failure;
    try {
        co_await std::move(work);
        ok = true;
    } catch (const std::exception &e) {
        // The text is taken inside the handler, while the exception still exists. It is not
        // rethrown, so the flow that awaits settle resumes normally after a failed write.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "MonitorAccountsAdminPage:" << failure;
    }
    if (!self)
        co_return;
    // Cleared before finish, so a slot on operationFinished finds isBusy() false and can start the
    // next flow.
    setBusy(false);
    const QString text = ok ? done : failurePrefix + failure;
    finish(operation, ok, text);
}

QCoro::Task<> _MonitorAccountsAdminPage::_createMonitor()
{
    QPointer self(this);
    if (m_busy)
        co_return;
    QDialog *dialog = NorvoDialogs::create(this, u"إضافة حساب متابعة"_s, u"monitorCreateDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"monitorCreateScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kCreateDialogWidth);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *note = NorvoWidgetKit::label(
        u"أنشئ حساب المتابعة أولاً، وبعدها اربطه مباشرة بالمدارس المطلوبة من نفس هذه الصفحة."_s,
        u"monitorCreateNote"_s, form);
    note->setStyleSheet(u"color: #546E7A;"_s);
    column->addWidget(note);

    auto *name = new QLineEdit(form);
    name->setObjectName(u"staffName"_s);
    NorvoWidgetKit::setUpTextBox(name);
    name->addAction(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Eye, QColor::fromRgb(kPlainGrey)),
                    QLineEdit::LeadingPosition);
    QLineEdit *username = NorvoWidgetKit::signInBox(u"staffUsername"_s, form);
    QLineEdit *password = NorvoWidgetKit::signInBox(u"staffPassword"_s, form, true);
    // The OR keeps the hints that signInBox has set and adds two: the text stays hidden, and the
    // input method is asked not to store it.
    password->setInputMethodHints(password->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhHiddenText);
    const QList<std::pair<QString, QLineEdit *>> fields{
        {u"اسم حساب المتابعة"_s, name}, {u"اسم المستخدم"_s, username}, {u"كلمة المرور"_s, password}};
    for (const auto &[label, box] : fields) {
        column->addWidget(NorvoWidgetKit::fieldLabel(label, box, form));
        column->addWidget(box);
    }
    column->addStretch(1);
    scroll->setWidget(form);
    // The minimum height is the form's hint plus 4 pixels, capped at 420: a form of 300 gives 304,
    // and one of 600 gives 420 and can be scrolled.
    scroll->setMinimumHeight(std::min(form->sizeHint().height() + 4, 420));
    layout->addWidget(scroll);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"إنشاء"_s, u"staffConfirm"_s, u"staffCancel"_s);
    layout->addLayout(buttons.row);
    struct Typed
    {
        QString name;
        QString username;
        QString password;
    };
    // Filled from the boxes on accept and read after the await, so later code does not depend on
    // the dialog still existing. The password is trimmed at that point, so "  abc  " reaches the
    // length test as "abc".
    auto typed = std::make_shared<Typed>();
    connect(buttons.confirm, &QPushButton::clicked, dialog, [=] {
        *typed = {name->text().trimmed(), StaffAccountService::normalizedUsername(username->text()),
                  password->text().trimmed()};
        dialog->accept();
    });
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    if (!self || answer != QDialog::Accepted)
        co_return;

    // These tests run after the dialog has closed. A failure ends the flow with a message and a
    // "create" signal carrying false; the busy mark is not set yet, so there is none to clear.
    if (typed->name.isEmpty() || typed->username.isEmpty()) {
        finish(u"create"_s, false, u"اكتب اسم الحساب واسم المستخدم"_s);
        co_return;
    }
    if (!StaffAccountService::passwordLongEnough(typed->password)) {
        finish(u"create"_s, false, u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s);
        co_return;
    }
    // The dialog was awaited, so the m_busy test at the top may be out of date. From here to
    // setBusy there is no await and so no gap for a second flow.
    if (m_busy)
        co_return;

    // Must come before writeNewMonitor, because a QCoro task starts running when it is called and
    // not when it is awaited.
    setBusy(true);
    const QString email = AuthService::usernameToEmail(typed->username);
    auto work = writeNewMonitor(typed->name, typed->username, email, typed->password);
    auto end = settle(u"create"_s, std::move(work), u"تم إنشاء حساب المتابعة؛ اربطه بالمدارس من زر «ربط المدارس»"_s,
                      u"تعذر إنشاء حساب المتابعة: "_s);
    co_await std::move(end);
}

QCoro::Task<> _MonitorAccountsAdminPage::_linkDirectSchools(QVariantMap account)
{
    QPointer self(this);
    if (m_busy)
        co_return;
    const QString accountId = RecordText::documentId(account);
    QList<QueryDocumentSnapshot> schools;
    try {
        auto load = DovraneStructureService::loadSchools();
        schools = co_await std::move(load);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Loading happens before the busy mark is set, so a failure goes straight to finish
        // instead of through settle.
        finish(u"link"_s, false, u"تعذر ربط المدارس: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    // Ends with a plain message and no operationFinished, as the choice dialog was not opened.
    if (schools.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد مدارس لربط حساب المتابعة بها"_s);
        co_return;
    }

    QList<StaffSchoolChoiceDialog::School> choices;
    for (const QueryDocumentSnapshot &school : std::as_const(schools))
        choices.append({school.id(), DovraneStructureService::schoolDisplayName(school.data())});
    StaffSchoolChoiceDialog::Options options;
    options.title = u"ربط المدارس - "_s + titleOf(account);
    options.objectName = u"monitorSchoolsDialog"_s;
    options.note = u"هذا ربط مباشر بين حساب المتابعة والمدارس. لا يوجد حساب متابعة وسيط ولا مستثمر وسيط."_s;
    options.boxFirst = true;
    options.confirmIcon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Link);
    options.confirmText = [](int count) { return u"ربط "_s + QString::number(count) + u" مدرسة"_s; };
    const QStringList initial = RecordText::texts(account, u"schoolIds"_s);
    auto choose = StaffSchoolChoiceDialog::choose(this, std::move(options), choices, initial);
    const std::optional<QStringList> chosen = co_await std::move(choose);
    // An empty optional means that no choice was made. An empty list is different: it would pass
    // this test and be written as no schools at all.
    if (!self || !chosen || m_busy)
        co_return;

    // Names in the order of the school list; ids of schools gone since stay, nameless.
    QStringList names;
    for (const StaffSchoolChoiceDialog::School &school : std::as_const(choices)) {
        if (chosen->contains(school.id))
            names << school.label;
    }
    // The single id is filled for a choice of one: "s1" alone gives schoolId "s1", while "s1" and
    // "s2" leave it blank and schoolIds carries both. The scope and the unified flag are reset
    // together because isUnified accepts either mark.
    QVariantMap fields{
        {u"schoolId"_s, chosen->size() == 1 ? chosen->first() : QString()},
        {u"schoolName"_s, names.size() == 1 ? names.first() : QString()},
        {u"schoolIds"_s, QVariant(*chosen).toList()},
        {u"schoolNames"_s, QVariant(names).toList()},
        {u"readOnly"_s, true},
        {u"monitorScopeType"_s, kDirectScope},
        {u"dovraneUnifiedMonitor"_s, false},
        {u"updatedAt"_s, StaffAccountService::serverTime()},
    };
    fields.insert(StaffAccountService::noInvestorLinks());

    setBusy(true);
    auto write =
        NorvoFirestoreCompat::instance().collection(kMonitorUsers).doc(accountId).set(std::move(fields), SetOptions{true});
    auto end = settle(u"link"_s, std::move(write), u"تم ربط حساب المتابعة مباشرة بالمدارس المحددة"_s,
                      u"تعذر ربط المدارس: "_s);
    co_await std::move(end);
}

QCoro::Task<> _MonitorAccountsAdminPage::_linkDovrane(QVariantMap account)
{
    if (m_busy)
        co_return;
    // No dialog and no await lie between the busy test and this mark, so one test is enough here.
    // The mark is set before the bind task starts.
    setBusy(true);
    const QString name = DovraneStructureService::accountName(account);
    const QString accountId = RecordText::documentId(account);
    auto bind = DovraneStructureService::bindUnifiedMonitor(name, accountId);
    auto end = settle(u"unified"_s, std::move(bind),
                      u"تم تعيين الحساب كمتابعة موحدة وربطه مباشرة بفروع الدوفران الثلاثة فقط"_s,
                      u"تعذر ربط متابعة الدوفران: "_s);
    // Nothing after this await touches the page, so the QPointer test inside settle covers this
    // flow.
    co_await std::move(end);
}
