/*
 * Manages main investor accounts, their sub-accounts (administrations) and their supervisors, all
 * kept in one users collection and told apart by role and isInvestorAdministration. A stream feeds
 * showInvestors(), which rebuilds the cards and has watchMonitors() follow the supervisor of each
 * main account; showMonitor() brings that answer to the card. Menu entries pass through
 * runMenuEntry() into coroutines that read, ask in a dialog and then write between setBusy(true)
 * and settle(). The page can close during an await, so coroutines that use it afterwards test a
 * QPointer first.
 */
#include "system_admin/investors_admin_page.h"

#include "dovrane_theme.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/user_account_provisioning_service.h"
#include "system_admin/admin_list_card.h"
#include "system_admin/staff_account_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kInvestorUsersCollection = u"users"_s;
const QString kInvestorSchoolsCollection = u"schools"_s;
const QString kInvestorRoleName = u"investor"_s;
const QString kInvestorMonitorRole = u"monitor"_s;
// The main account's own spelling; its sub-accounts use StaffAccountService's "سابقاً".
const QString kInvestorUsernameTaken = u"اسم المستخدم مستخدم سابقًا"_s;
const QColor kInvestorGreen(0x2E, 0x7D, 0x32);
const QColor kInvestorRed(0xC6, 0x28, 0x28);

QVariantMap investorRecordOf(const QueryDocumentSnapshot &doc)
{
    QVariantMap data = doc.data();
    // The id is added because later code gets just the map and needs the id for object names,
    // lookups and writes.
    data.insert(u"_documentId"_s, doc.id());
    return data;
}

QString investorSchoolLabel(const QVariantMap &school)
{
    // Trimmed before the test, so a name made of blanks also falls back to the default label.
    const QString name = RecordText::of(school, u"name"_s).trimmed();
    return name.isEmpty() ? u"مدرسة"_s : name;
}

bool isInvestorAdministrationRecord(const QVariantMap &record)
{
    // A real boolean true is required. A missing field gives an invalid QVariant, whose type is
    // not Bool, so a record without the field counts as a main account.
    const QVariant flag = record.value(u"isInvestorAdministration"_s);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

QString investorCardSubtitle(const QVariantMap &investor, bool hasMonitor)
{
    // Without a user name the line ends at the colon: Qt draws a right-to-left line that ends in a
    // space one letter too far, cutting off its first letter.
    const QString username = u"اسم المستخدم: "_s + RecordText::of(investor, u"username"_s);
    // One label holds the whole subtitle, its lines parted by line breaks: the number of schools,
    // the user name and, with a supervisor, a third line. An investor with 4 school ids and a
    // supervisor therefore gets three lines, the first ending in 4.
    QString text = u"عدد الإدارات: "_s + QString::number(RecordText::list(investor, u"schoolIds"_s).size())
                   + u"\n"_s + username.trimmed();
    if (hasMonitor)
        text += u"\nالمتابعة: فعالة"_s;
    return text;
}

QIcon investorMonitorIcon(QWidget *context, const QColor &colour)
{
    const QIcon eye = context->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    // The colour is baked into the pixmap, so showMonitor() has to build a new icon when the
    // supervisor's state changes. The context's pixel ratio is passed for screens with scaling.
    return QIcon(DovraneIconBadge::tintedPixmap(eye, QSizeF(20, 20), colour, context->devicePixelRatioF()));
}

// The three boxes of a new account (name, user name, password) under their labels.
struct InvestorAccountBoxes
{
    // The dialog owns the boxes. Copies of this struct, such as those in lambdas, may be used for
    // as long as that dialog lives.
    QLineEdit *name;
    QLineEdit *username;
    QLineEdit *password;
};

// The three account dialogs share the object names staffName, staffUsername and staffPassword
// given here, so a search by name has to start from the dialog concerned.
InvestorAccountBoxes addInvestorAccountBoxes(QDialog *dialog, QVBoxLayout *layout, const QString &nameLabel,
                             const QString &usernameLabel)
{
    InvestorAccountBoxes boxes{new QLineEdit(dialog), NorvoWidgetKit::signInBox(u"staffUsername"_s, dialog),
                               NorvoWidgetKit::signInBox(u"staffPassword"_s, dialog, true)};
    boxes.name->setObjectName(u"staffName"_s);
    NorvoWidgetKit::setUpTextBox(boxes.name);
    layout->addWidget(NorvoWidgetKit::fieldLabel(nameLabel, boxes.name, dialog));
    layout->addWidget(boxes.name);
    layout->addWidget(NorvoWidgetKit::fieldLabel(usernameLabel, boxes.username, dialog));
    layout->addWidget(boxes.username);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"كلمة المرور"_s, boxes.password, dialog));
    layout->addWidget(boxes.password);
    return boxes;
}

// Name and user name need more than blanks. With passwordOptional, used for editing, a blank
// password passes and means no change: three spaces are accepted here, trimmed to nothing at
// confirmation, and saveInvestor() then skips the password step. A password that was typed has to
// be long enough in both modes.
bool investorBoxesFilled(const InvestorAccountBoxes &boxes, bool passwordOptional)
{
    const QString password = boxes.password->text();
    return !boxes.name->text().trimmed().isEmpty() && !boxes.username->text().trimmed().isEmpty()
           && ((passwordOptional && password.trimmed().isEmpty()) || StaffAccountService::passwordLongEnough(password));
}

// What a confirmed account dialog hands to its flow.
struct InvestorEnteredAccount
{
    QString name;
    // Kept as typed; saveInvestor() and investorNewAccount() normalise it before use.
    QString username;
    QString password;
    // Stays empty unless the dialog passes a schoolId function, as the one for administrations
    // does.
    QString schoolId;
};

// What an account dialog's confirming row gives its screen.
struct InvestorConfirm
{
    std::function<void()> follow; // to call when another input of ready() changes
    // Shared by the click handler, which fills it, and the flow, which reads it after the dialog
    // has closed without going back to the boxes.
    std::shared_ptr<InvestorEnteredAccount> entered;
};

// The confirming row under the boxes: its button live only while ready(). Pressed while ready, it
// keeps the typed account (name and password trimmed, the user name as typed, the schoolId() when
// given), makes the locked inputs and both buttons dead and closes the dialog.
InvestorConfirm addInvestorConfirmRow(QDialog *dialog, QVBoxLayout *layout, const InvestorAccountBoxes &boxes,
                                      const QString &confirmText, std::function<bool()> ready,
                                      QList<QWidget *> locked = {}, std::function<QString()> schoolId = {})
{
    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, confirmText, u"staffConfirm"_s, u"staffCancel"_s);
    layout->addLayout(buttons.row);
    InvestorConfirm confirm;
    // Takes no arguments, so the same function can follow textChanged, toggled and
    // currentIndexChanged: Qt lets a slot ignore a signal's arguments.
    confirm.follow = [ready, button = buttons.confirm] { button->setEnabled(ready()); };
    for (QLineEdit *box : {boxes.name, boxes.username, boxes.password})
        QObject::connect(box, &QLineEdit::textChanged, dialog, confirm.follow);
    // Called once by hand, as no signal has fired since the boxes were filled. It makes the button
    // right from the start, dead for an empty form and live for a complete stored account.
    confirm.follow();

    confirm.entered = std::make_shared<InvestorEnteredAccount>();
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog,
                     [dialog, boxes, ready, locked, schoolId, button = buttons.confirm, cancel = buttons.cancel,
                      entered = confirm.entered] {
                         // Asked again at the click, so input that no longer passes is not taken
                         // over even if the button was live.
                         if (!ready())
                             return;
                         *entered = {boxes.name->text().trimmed(), boxes.username->text(),
                                     boxes.password->text().trimmed(), schoolId ? schoolId() : QString()};
                         // Disabling the inputs before accept() fixes the choice:
                         // _openInvestorDialog() reads its ticks after the dialog has closed, so
                         // they must not change in between.
                         for (QWidget *input : locked)
                             input->setEnabled(false);
                         button->setEnabled(false);
                         cancel->setEnabled(false);
                         // Comes last, because the flow waiting for the dialog reads entered as
                         // soon as it goes on.
                         dialog->accept();
                     });
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return confirm;
}

// Every school, ordered by name, each with "_documentId".
QCoro::Task<QList<QVariantMap>> investorSchoolsByName()
{
    auto read = NorvoFirestoreCompat::instance().collection(kInvestorSchoolsCollection).orderBy(u"name"_s).get();
    const QuerySnapshot snapshot = co_await std::move(read);
    QList<QVariantMap> schools;
    for (const QueryDocumentSnapshot &doc : snapshot.documents())
        schools.append(investorRecordOf(doc));
    co_return schools;
}

// The schools of the ids that exist, in the order of the ids, read at once.
QCoro::Task<QList<QVariantMap>> investorExistingSchools(QStringList ids)
{
    // ids is held by value: a coroutine can go on after its caller's expression has ended, when a
    // reference might dangle.
    QList<QVariantMap> found;
    // An account without schools is answered at once, without reading the collection.
    if (ids.isEmpty())
        co_return found;
    auto read = NorvoFirestoreCompat::instance().collection(kInvestorSchoolsCollection).get();
    const QuerySnapshot snapshot = co_await std::move(read);
    // The schools are indexed by id so that the result can follow ids. With a, b and c stored, the
    // ids b, a, b, x give b, a: the repeated b is taken once and the unknown x is left out.
    QHash<QString, QVariantMap> byId;
    for (const QueryDocumentSnapshot &doc : snapshot.documents())
        byId.insert(doc.id(), investorRecordOf(doc));
    QSet<QString> seen;
    for (const QString &id : std::as_const(ids)) {
        if (byId.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            found.append(byId.value(id));
        }
    }
    co_return found;
}

// What a read answers, or nothing after a failure, whose bar (failurePrefix and the error) shows
// while the page exists.
template <typename T>
QCoro::Task<std::optional<T>> investorReadOrBar(QPointer<QWidget> page, QCoro::Task<T> read, QString failurePrefix)
{
    // Callers need no try block of their own: they test the optional and leave when it is empty,
    // as the message has been shown by then.
    try {
        T found = co_await std::move(read);
        co_return found;
    } catch (const std::exception &e) {
        // The read can fail after the page has been closed; the failure then passes without a bar.
        if (page)
            NorvoSnackBar::showError(page, failurePrefix + NorvoWidgetKit::errorText(e));
    }
    co_return std::nullopt;
}

// The sign-in account of an entered sub-account (its user name lower-cased), then the fields its
// users document starts with.
QCoro::Task<QVariantMap> investorNewAccount(InvestorEnteredAccount entered)
{
    // Normalised first, because the sign-in address is derived from it: the stored user name and
    // the address have to agree.
    const QString username = StaffAccountService::normalizedUsername(entered.username);
    const QString email = AuthService::usernameToEmail(username);
    auto create = StaffAccountService::createSignInAccount(username, email, entered.password);
    // A failure here, such as a user name already taken, is not handled in this function. It
    // surfaces where the caller awaits this task, inside the caller's try block.
    const QString id = co_await std::move(create);
    // The id of the new sign-in account goes into the fields, and the callers read it back from
    // "uid" to name the users document.
    co_return StaffAccountService::newAccountFields(id, entered.name, username, email);
}

void fillInvestorAdministrations(QWidget *rows, const QList<QVariantMap> &administrations)
{
    // rows has to carry a QVBoxLayout already; the cast does not check it.
    auto *column = static_cast<QVBoxLayout *>(rows->layout());
    // Emptied first, so the same function serves the first filling and the refilling after an
    // account was added.
    NorvoWidgetKit::clearLayout(column);
    if (administrations.isEmpty()) {
        column->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد حسابات مستثمرين فرعيين بعد."_s,
                                                       u"investorAdministrationsEmpty"_s, rows));
        QLabel *hint = NorvoWidgetKit::centredLabel(u"اضغط زر الإضافة لإنشاء يوزر وباسورد مستقل لكل إدارة."_s,
                                                    u"investorAdministrationsEmptyHint"_s, rows);
        hint->setStyleSheet(u"color: #6B7280;"_s);
        column->addWidget(hint);
        // The stretch takes the spare height, so short content stays at the top of the scroll
        // area.
        column->addStretch(1);
        return;
    }
    const QIcon person = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group);
    for (qsizetype i = 0; i < administrations.size(); ++i) {
        const QVariantMap &administration = administrations.at(i);
        // The line is put before a row and left out for the first, so three accounts are parted by
        // two lines with none at the edges.
        if (i > 0) {
            auto *divider = new QFrame(rows);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: #E4EAF0;"_s);
            column->addWidget(divider);
        }
        auto *row = new QWidget(rows);
        row->setObjectName(u"investorAdministrationRow_"_s + RecordText::documentId(administration));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(10);
        line->addWidget(NorvoWidgetKit::iconLabel(person, 28, row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Both halves have a default of their own, so the title keeps its form when a name or a
        // school is missing.
        const QString title = RecordText::first(administration, {u"fullName"_s, u"name"_s}, u"إدارة مستثمر"_s)
                              + u" - "_s + RecordText::first(administration, {u"schoolName"_s}, u"مدرسة"_s);
        QLabel *heading = NorvoWidgetKit::boldLabel(title, row);
        heading->setObjectName(u"investorAdministrationTitle"_s);
        texts->addWidget(heading);
        texts->addWidget(NorvoWidgetKit::label(u"اسم المستخدم: "_s + RecordText::of(administration, u"username"_s),
                                               u"investorAdministrationSubtitle"_s, row));
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
    column->addStretch(1);
}

} // namespace

InvestorsAdminPage::InvestorsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"investorsAdminPage"_s);
    m_body = AdminListBody::create(this, u"المستثمرون"_s, u"investorsAdmin"_s);
    m_body.addEmptyState(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group), u"لا يوجد مستثمرون بعد"_s, QString(),
                         u"investorsAdminEmpty"_s);
    // Shown while a flow writes, so that the administrator sees work going on after a dialog closed.
    m_busy = DovraneListPage::progress(u"investorsAdminBusy"_s, m_body.body);
    // Hidden until setBusy() counts a running flow.
    m_busy->hide();
    // Index 0 puts the bar above the list. The cast relies on AdminListBody having given the body
    // a vertical layout.
    static_cast<QVBoxLayout *>(m_body.body->layout())->insertWidget(0, m_busy, 0, Qt::AlignHCenter);

    m_add = AdminListBody::addButton(this, style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة مستثمر"_s);
    // Called without a record, the dialog is in its adding mode.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_openInvestorDialog(), this, [] {}); });

    // Founders and administrations have the role "investor" too, so this query brings them along;
    // showInvestors() sorts out the administrations.
    m_stream = NorvoFirestoreCompat::instance().collection(kInvestorUsersCollection).where(u"role"_s, kInvestorRoleName).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showInvestors(snapshot); },
                  u"تعذر تحميل المستثمرين: "_s);
    // After a failure the next snapshot draws the cards again, even when unchanged.
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this] { m_shown.reset(); });
}

// Releasing our copies of the streams ends the subscriptions.
InvestorsAdminPage::~InvestorsAdminPage() = default;

QString InvestorsAdminPage::investorName(const QVariantMap &investor)
{
    return RecordText::first(investor, {u"fullName"_s, u"name"_s}, u"المستثمر"_s).trimmed();
}

void InvestorsAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed by hand after the base class has handled the event, so that the button's position
    // follows the page's new size.
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(170, 54));
}

void InvestorsAdminPage::setBusy(bool busy)
{
    // A count and not a flag, because flows can overlap: two starts and one end leave 1 and the
    // bar stays, the second end gives 0 and hides it. std::max() keeps a surplus setBusy(false)
    // from pushing the count below zero, which would swallow the next start.
    m_busyCount = std::max(0, m_busyCount + (busy ? 1 : -1));
    m_busy->setVisible(m_busyCount > 0);
}

// The common end of saving, deleting and creating a sub-account or a supervisor. It takes back the
// caller's setBusy(true), shows the outcome and emits operationFinished(). It uses the page, so
// callers test their QPointer before calling it.
void InvestorsAdminPage::settle(const QString &operation, bool ok, const QString &done, const QString &failurePrefix,
                                const QString &failure, const QString &takenMessage)
{
    setBusy(false);
    if (ok) {
        NorvoSnackBar::show(this, done);
    } else {
        qDebug().noquote() << "InvestorsAdminPage:" << failure;
        // A taken user name is its own message; any other failure says what stopped the flow.
        const bool taken = !takenMessage.isEmpty() && failure == takenMessage;
        NorvoSnackBar::showError(this, taken ? failure : failurePrefix + failure);
    }
    emit operationFinished(operation, ok);
}

QCoro::Task<std::optional<QList<QVariantMap>>> InvestorsAdminPage::administrationsOrBar(QString investorId)
{
    // The two kinds of nothing differ: no value means that the reading failed and its bar was
    // shown, an empty list means that the investor has no sub-accounts.
    return investorReadOrBar(this, loadAdministrations(std::move(investorId)), u"تعذر تحميل إدارات المستثمر: "_s);
}

void InvestorsAdminPage::showInvestors(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> investors;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap investor = investorRecordOf(doc);
        // Founders share the role and stay; administrations are listed under their main account.
        if (!isInvestorAdministrationRecord(investor))
            investors.append(std::move(investor));
    }
    // Every change of users arrives here; the cards are rebuilt only when an account changed.
    if (m_shown && investors == *m_shown)
        return;
    // The optional is unset before the first snapshot and after a stream error, so the comparison
    // above is skipped then and the list is drawn even when it is empty.
    m_shown = investors;

    // Dropped before the old rows are replaced. Until the new cards are entered, showMonitor() and
    // runMenuEntry() find no card and return, so neither works with a card that is being replaced.
    m_cards.clear();
    QStringList ids;
    for (const QVariantMap &investor : std::as_const(investors))
        ids.append(RecordText::documentId(investor));
    // Runs before the empty case returns, so the streams of removed accounts end there too. The
    // entries it keeps are what showMonitor() reads for the new cards further down.
    watchMonitors(ids);

    if (investors.isEmpty()) {
        m_body.showEmpty();
        return;
    }
    QWidget *host = m_body.beginRows();
    // The menu actions keep this pointer and test it before they call into the page.
    const QPointer<InvestorsAdminPage> self(this);
    for (const QVariantMap &investor : std::as_const(investors)) {
        const QString id = RecordText::documentId(investor);
        const AdminListCard cardParts = AdminListCard::create(u"investorCard_"_s + id, host, QMargins(14, 12, 10, 12));
        QVBoxLayout *texts = cardParts.addTexts(
            new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group, kInvestorGreen), kInvestorGreen,
                                 44, cardParts.frame),
            RecordText::first(investor, {u"fullName"_s, u"name"_s}, u"مستثمر"_s), u"investorCardName"_s, Qt::AlignTop, 3);
        QFrame *card = cardParts.frame;
        // Starts without the supervisor line. showMonitor() at the end of the loop sets the final
        // text from the answer a kept stream already has.
        QLabel *subtitle = NorvoWidgetKit::label(investorCardSubtitle(investor, false), u"investorCardSubtitle"_s, card);
        texts->addWidget(subtitle);

        QMenu *menu = cardParts.addMenuButton(u"investorCardMenu"_s);
        // value is what runMenuEntry() branches on, name is the action's object name. A new entry
        // needs its branch there, otherwise choosing it does nothing.
        struct Entry { QString value; QString name; QIcon icon; QString text; };
        const QList<Entry> entries{
            {u"administrations"_s, u"investorAdministrations"_s, DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group),
             u"إدارات المستثمر"_s},
            {u"monitor"_s, u"investorMonitor"_s, investorMonitorIcon(this, QColor(DovraneTheme::blue)), u"إضافة حساب متابعة"_s},
            {u"edit"_s, u"investorEdit"_s, style()->standardIcon(QStyle::SP_FileDialogContentsView), u"تعديل"_s},
            {u"delete"_s, u"investorDelete"_s,
             QIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_TrashIcon), QSizeF(20, 20), kInvestorRed,
                                                  devicePixelRatioF())),
             u"حذف المستثمر"_s},
        };
        Card parts{investor, subtitle, nullptr};
        for (const Entry &entry : entries) {
            QAction *action = menu->addAction(entry.icon, entry.text);
            action->setObjectName(entry.name);
            action->setData(entry.value);
            // The action carries the id and not the record; runMenuEntry() looks the record up
            // when the entry is chosen.
            connect(action, &QAction::triggered, this, [self, value = entry.value, id] {
                if (self)
                    self->runMenuEntry(value, id);
            });
            if (entry.value == u"monitor"_s)
                parts.monitorEntry = action;
        }
        m_body.list->addWidget(card);
        // Has to come before showMonitor(), which returns at once for an id that is not in
        // m_cards.
        m_cards.insert(id, parts);
        showMonitor(id);
    }
    m_body.endRows();
}

// Brings the set of supervisor streams in line with the listed accounts. If a and b are watched
// and the list is now b and c, a is erased, b keeps its stream and last answer, and c gets a new
// stream. Keeping b means that a rebuilt card shows its supervisor at once.
void InvestorsAdminPage::watchMonitors(const QStringList &ids)
{
    // erase() returns the following iterator, so the step forward is made just in the branch that
    // keeps the entry. Erasing lets go of the stream and thereby ends its subscription.
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_monitors.erase(it);
    }
    const QPointer<InvestorsAdminPage> self(this);
    for (const QString &id : ids) {
        if (m_monitors.contains(id))
            continue;
        // Each account follows its own supervisor; the stream lives as long as its card is listed.
        MonitorWatch watch;
        watch.stream = NorvoFirestoreCompat::instance().collection(kInvestorUsersCollection).where(u"monitorInvestorId"_s, id).snapshots();
        connect(watch.stream.data(), &QuerySnapshotStream::snapshot, this, [self, id](const QuerySnapshot &snapshot) {
            // Guards against an answer for an account that is no longer watched: the operator[]
            // below would otherwise create a new entry for it.
            if (!self || !self->m_monitors.contains(id))
                return;
            // Starts empty with each snapshot, so a supervisor who was removed turns the card back
            // to its state without one.
            std::optional<QVariantMap> monitor;
            for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
                // The query asks for the investor's id alone, so the role is tested here. The
                // first match is taken, as the card has room for one supervisor.
                if (RecordText::of(doc.data(), u"role"_s) == kInvestorMonitorRole) {
                    monitor = investorRecordOf(doc);
                    break;
                }
            }
            self->m_monitors[id].monitor = monitor;
            self->showMonitor(id);
        });
        // Logged and not shown: the card keeps the supervisor state of the last snapshot.
        connect(watch.stream.data(), &QuerySnapshotStream::error, this, [](const QString &message) {
            qDebug().noquote() << "InvestorsAdminPage:" << message;
        });
        // The map's copy keeps the stream alive after the local watch has gone out of scope.
        m_monitors.insert(id, watch);
    }
}

void InvestorsAdminPage::showMonitor(const QString &investorId)
{
    // Reached from two sides, the building of a card and the answer of its stream, in either
    // order. Without a card there is nothing to set; without an answer value() gives a default
    // entry, and the card shows that there is no supervisor.
    const auto card = m_cards.constFind(investorId);
    if (card == m_cards.cend())
        return;
    const bool hasMonitor = m_monitors.value(investorId).monitor.has_value();
    if (card->subtitle)
        card->subtitle->setText(investorCardSubtitle(card->investor, hasMonitor));
    if (card->monitorEntry) {
        card->monitorEntry->setText(hasMonitor ? u"حساب المتابعة فعال"_s : u"إضافة حساب متابعة"_s);
        card->monitorEntry->setIcon(investorMonitorIcon(this, hasMonitor ? kInvestorGreen : QColor(DovraneTheme::blue)));
    }
}

void InvestorsAdminPage::runMenuEntry(const QString &value, const QString &investorId)
{
    if (!m_cards.contains(investorId))
        return;
    // Copied out of the map, because the flow started below goes on while a new snapshot may clear
    // m_cards.
    const QVariantMap investor = m_cards.value(investorId).investor;
    if (value == u"administrations"_s) {
        QCoro::connect(_openInvestorAdministrations(investor), this, [] {});
    } else if (value == u"monitor"_s) {
        // The stream's last answer picks the branch. It may not have arrived yet, which is why
        // _createMonitorAccount() asks the store again before it creates anything.
        const std::optional<QVariantMap> monitor = m_monitors.value(investorId).monitor;
        if (monitor)
            QCoro::connect(_showMonitorAccount(*monitor), this, [] {});
        else
            QCoro::connect(_createMonitorAccount(investor), this, [] {});
    } else if (value == u"edit"_s) {
        QCoro::connect(_openInvestorDialog(investor), this, [] {});
    } else if (value == u"delete"_s) {
        QCoro::connect(_deleteInvestor(investor), this, [] {});
    }
}

QCoro::Task<> InvestorsAdminPage::_openInvestorDialog(std::optional<QVariantMap> investor)
{
    QPointer self(this);
    // No record means a new account. previous is then an empty map, and saveInvestor() takes that
    // emptiness as its sign for adding.
    const bool adding = !investor.has_value();
    const QVariantMap previous = investor.value_or(QVariantMap());

    auto read = investorReadOrBar(this, investorSchoolsByName(), u"تعذر تحميل المدارس: "_s);
    const std::optional<QList<QVariantMap>> loaded = co_await std::move(read);
    // An empty result means that the reading failed; investorReadOrBar() has shown the message.
    if (!self || !loaded)
        co_return;
    const QList<QVariantMap> schools = *loaded;
    if (schools.isEmpty()) {
        NorvoSnackBar::showError(this, u"أضف مدرسة أولاً"_s);
        co_return;
    }

    // Ticking appends and un-ticking removes, so the list keeps the stored order (ids of schools
    // no box shows included) followed by the newly ticked ones.
    auto selection = std::make_shared<QStringList>();
    // Repeated ids are dropped on the way in, so stored ids a, b, a start as a, b.
    for (const QString &id : RecordText::texts(previous, u"schoolIds"_s)) {
        if (!selection->contains(id))
            selection->append(id);
    }

    QDialog *dialog = NorvoDialogs::create(this, adding ? u"إضافة مستثمر"_s : u"تعديل المستثمر"_s, u"investorDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    dialog->setMinimumWidth(460);
    const InvestorAccountBoxes boxes = addInvestorAccountBoxes(dialog, layout, u"اسم المستثمر"_s, u"اسم المستخدم"_s);
    boxes.name->setText(RecordText::first(previous, {u"fullName"_s, u"name"_s}));
    boxes.username->setText(RecordText::of(previous, u"username"_s));
    // Fixed when editing, because the sign-in address is derived from the user name.
    boxes.username->setEnabled(adding);

    layout->addWidget(NorvoWidgetKit::boldLabel(u"مدارس المستثمر"_s, dialog));
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"investorSchools"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const QWidget *window = NorvoDialogs::parentWindow(this);
    // With no window to measure, a height of 800 is assumed. The list may take 40 percent of it
    // but is granted at least 160: a window of 1000 gives 400, one of 300 would give 120 and gets
    // 160.
    const int windowHeight = window ? window->height() : 800;
    scroll->setMaximumHeight(std::max(160, int(windowHeight * 0.4)));
    auto *rows = new QWidget(scroll);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QList<QCheckBox *> checks;
    for (const QVariantMap &school : std::as_const(schools)) {
        const QString id = RecordText::documentId(school);
        auto *box = new QCheckBox(investorSchoolLabel(school), rows);
        box->setObjectName(u"schoolCheck_"_s + id);
        // Ticked before the handler is connected. Afterwards each stored id would be removed and
        // appended again, and the stored order would turn into the order of the boxes.
        box->setChecked(selection->contains(id));
        column->addWidget(box);
        checks.append(box);
        // Removing first keeps an id from standing in the list twice. From a, b, c, un-ticking a
        // gives b, c, and ticking it again gives b, c, a.
        connect(box, &QCheckBox::toggled, box, [selection, id](bool on) {
            selection->removeAll(id);
            if (on)
                selection->append(id);
        });
    }
    column->addStretch(1);
    scroll->setWidget(rows);
    layout->addWidget(scroll);

    // The boxes are asked and not selection, because selection can hold ids of schools that have
    // no box; at least one visible school has to be ticked.
    const auto ready = [boxes, adding, checks] {
        bool ticked = false;
        for (const QCheckBox *box : checks)
            ticked = ticked || box->isChecked();
        return ticked && investorBoxesFilled(boxes, !adding);
    };
    // The row watches the three text boxes itself. The check boxes go in as inputs to lock, and
    // are connected to confirm.follow below because ready() depends on them as well.
    const InvestorConfirm confirm =
        addInvestorConfirmRow(dialog, layout, boxes, u"حفظ"_s, ready, QList<QWidget *>(checks.cbegin(), checks.cend()));
    for (QCheckBox *box : std::as_const(checks))
        connect(box, &QCheckBox::toggled, dialog, confirm.follow);
    const std::shared_ptr<InvestorEnteredAccount> entered = confirm.entered;

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    if (!self || answer != QDialog::Accepted)
        co_return;
    const QStringList chosen = *selection;
    // Everything is handed over by value, so the writing does not depend on the dialog.
    auto save = saveInvestor(previous, entered->name, entered->username, entered->password, schools, chosen);
    co_await std::move(save);
}

// Writes in a fixed order: the sign-in account or the new password, then the users document, then
// the schools. Nothing is rolled back, so an exception leaves the steps before it done and skips
// the rest. The arguments are held by value because the work goes on across several awaits.
QCoro::Task<> InvestorsAdminPage::saveInvestor(QVariantMap previous, QString name, QString username,
                                               QString password, QList<QVariantMap> schools, QStringList selection)
{
    QPointer self(this);
    const bool adding = previous.isEmpty();
    const QString operation = adding ? u"create"_s : u"edit"_s;
    username = StaffAccountService::normalizedUsername(username);
    const QString email = AuthService::usernameToEmail(username);
    // The schools linked before this save; compared with selection, they show which links have to
    // be taken away.
    const QStringList previousIds = RecordText::texts(previous, u"schoolIds"_s);
    const CollectionReference users = NorvoFirestoreCompat::instance().collection(kInvestorUsersCollection);
    const CollectionReference schoolsRef = NorvoFirestoreCompat::instance().collection(kInvestorSchoolsCollection);

    setBusy(true);
    bool ok = false;
    QString failure;
    try {
        QString id;
        // A new account's id comes from creating its sign-in and becomes the id of its users
        // document; an edit keeps the document's id.
        if (adding) {
            auto create = StaffAccountService::createSignInAccount(username, email, password, kInvestorUsernameTaken);
            id = co_await std::move(create);
        } else {
            id = RecordText::documentId(previous);
            // The administrator sets it on the other account; his own session and password stay.
            if (!password.isEmpty()) {
                // The address is taken from the record, not from the one derived above, so the
                // change goes to the account under its stored address.
                const QString storedEmail = RecordText::of(previous, u"email"_s);
                auto change = UserAccountProvisioningService::setPasswordAsAdmin(storedEmail, password);
                co_await std::move(change);
            }
        }
        // From here the writes go on to the end even when the page is closed meanwhile: a new
        // sign-in account must not be left without its profile.

        QVariantList names;
        // ids follows the selection's order, while names follows the school list, which is ordered
        // by name. With c and a selected, ids is c, a but the names are those of a, c, so
        // positions in the two lists do not correspond. An id without a listed school is kept and
        // adds no name.
        QVariantList ids;
        for (const QString &schoolId : std::as_const(selection))
            ids.append(schoolId);
        for (const QVariantMap &school : std::as_const(schools)) {
            if (selection.contains(RecordText::documentId(school)))
                names.append(RecordText::of(school, u"name"_s));
        }
        QVariantMap fields{
            {u"uid"_s, id},
            {u"fullName"_s, name},
            {u"name"_s, name},
            {u"username"_s, username},
            {u"email"_s, email},
            {u"role"_s, kInvestorRoleName},
            {u"investorAccountType"_s, u"parent"_s},
            {u"isInvestorAdministration"_s, false},
            {u"schoolIds"_s, ids},
            {u"schoolNames"_s, names},
            {u"isActive"_s, true},
            {u"mustChangePassword"_s, false},
            {u"updatedAt"_s, StaffAccountService::serverTime()},
        };
        // Set at creation alone; on an edit the merge leaves the stored createdAt as it is.
        if (adding)
            fields.insert(u"createdAt"_s, StaffAccountService::serverTime());
        // Merged, so fields that are not named stay. This matters for founders, who are listed
        // here too: their appRole and isFounder survive an edit.
        auto write = users.doc(id).set(fields, SetOptions{true});
        co_await std::move(write);

        // One school at a time, in the list's order: a failure part-way keeps the earlier ones.
        for (const QVariantMap &school : std::as_const(schools)) {
            const QString schoolId = RecordText::documentId(school);
            // A selected school gets the link, one that was linked before and is no longer
            // selected loses it, others are not written. With a and b before and b and c selected,
            // b and c are written with the id, a has its two link fields removed, and d is passed
            // over.
            QVariantMap link;
            if (selection.contains(schoolId))
                link = {{u"investorId"_s, id}, {u"investorName"_s, name}, {u"updatedAt"_s, StaffAccountService::serverTime()}};
            else if (previousIds.contains(schoolId))
                link = {{u"investorId"_s, StaffAccountService::fieldRemoved()}, {u"investorName"_s, StaffAccountService::fieldRemoved()}, {u"updatedAt"_s, StaffAccountService::serverTime()}};
            else
                continue;
            // A merge, as the map names just the link fields; the school's other data has to stay.
            auto merge = schoolsRef.doc(schoolId).set(link, SetOptions{true});
            co_await std::move(merge);
        }
        ok = true;
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // By now the writes have ended, well or not. Without the page there is nowhere to show the
    // outcome, so settle() is left out.
    if (!self)
        co_return;
    settle(operation, ok, u"تم حفظ المستثمر وربط مدارسه"_s, u"تعذر حفظ المستثمر: "_s, failure, kInvestorUsernameTaken);
}

QCoro::Task<> InvestorsAdminPage::_deleteInvestor(QVariantMap investor)
{
    QPointer self(this);
    const QString text = u"هل تريد حذف حساب "_s + investorName(investor) + u"؟\n"_s
                         + u"سيتم فصل المستثمر عن مدارسه دون حذف المدارس أو بياناتها."_s;
    QList<NorvoDialogs::Button> choices{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"investorDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, {}, true, true, u"investorDeleteConfirm"_s},
    };
    auto ask = NorvoDialogs::ask(this, u"حذف المستثمر"_s, text, std::move(choices), u"investorDeleteDialog"_s);
    const QVariant answer = co_await std::move(ask);
    // An invalid QVariant converts to false as well, so an answer that carries no choice counts as
    // a cancel.
    if (!self || !answer.toBool())
        co_return;

    setBusy(true);
    bool ok = false;
    QString failure;
    const QStringList schoolIds = RecordText::texts(investor, u"schoolIds"_s);
    // The task is made outside the try block, but a failure of the read surfaces where it is
    // awaited, which is inside.
    auto read = investorExistingSchools(schoolIds);
    try {
        // A merge into a school that is gone would bring it back as an empty school: only the
        // schools that exist are unlinked.
        const QList<QVariantMap> schools = co_await std::move(read);
        // Nothing has been written so far, so closing the page up to this point leaves account and
        // schools as they are. Once the commit has begun, closing the page no longer stops it.
        if (!self)
            co_return;
        const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
        // One batch for the unlinking and the removal: they take effect together, so a failure
        // leaves the account and its school links as they were.
        WriteBatch batch = db.batch();
        for (const QVariantMap &school : schools) {
            batch.set(db.collection(kInvestorSchoolsCollection).doc(RecordText::documentId(school)),
                      {{u"investorId"_s, StaffAccountService::fieldRemoved()}, {u"investorName"_s, StaffAccountService::fieldRemoved()}, {u"updatedAt"_s, StaffAccountService::serverTime()}},
                      SetOptions{true});
        }
        batch.remove(db.collection(kInvestorUsersCollection).doc(RecordText::documentId(investor)));
        auto commit = batch.commit();
        co_await std::move(commit);
        ok = true;
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    settle(u"delete"_s, ok, u"تم حذف المستثمر وفصله عن مدارسه"_s, u"تعذر حذف المستثمر: "_s, failure);
}

QCoro::Task<QList<QVariantMap>> InvestorsAdminPage::loadAdministrations(QString investorId)
{
    // The query narrows by role alone; the mark of an administration and its main account are
    // tested below, so founders and other investors are read and dropped.
    auto read = NorvoFirestoreCompat::instance().collection(kInvestorUsersCollection).where(u"role"_s, kInvestorRoleName).get();
    const QuerySnapshot snapshot = co_await std::move(read);
    QList<QVariantMap> administrations;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap record = investorRecordOf(doc);
        // The stored parent id is trimmed before the comparison, investorId is not; callers pass
        // it as the plain document id.
        if (isInvestorAdministrationRecord(record) && RecordText::of(record, u"parentInvestorId"_s).trimmed() == investorId)
            administrations.append(std::move(record));
    }
    // Ordered by school first; the account's name takes over where no school name is stored.
    const auto sortKey = [](const QVariantMap &record) {
        return RecordText::first(record, {u"schoolName"_s, u"fullName"_s});
    };
    std::stable_sort(administrations.begin(), administrations.end(),
                     [sortKey](const QVariantMap &a, const QVariantMap &b) { return sortKey(a) < sortKey(b); });
    co_return administrations;
}

QCoro::Task<> InvestorsAdminPage::_openInvestorAdministrations(QVariantMap investor)
{
    QPointer self(this);
    // Read before the dialog is made, so after a failure just the error bar appears and no dialog
    // opens.
    auto load = administrationsOrBar(RecordText::documentId(investor));
    const std::optional<QList<QVariantMap>> administrations = co_await std::move(load);
    if (!self || !administrations)
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"إدارات "_s + investorName(investor),
                                           u"investorAdministrationsDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    dialog->setMinimumWidth(480);
    auto *add = new QToolButton(dialog);
    // addAdministrationFrom() finds the button by this name; change both together.
    add->setObjectName(u"investorAdministrationAdd"_s);
    add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    add->setToolTip(u"إضافة إدارة"_s);
    add->setAccessibleName(u"إضافة إدارة"_s);
    add->setAutoRaise(true);
    layout->addWidget(add, 0, Qt::AlignLeading);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const QWidget *window = NorvoDialogs::parentWindow(this);
    scroll->setMinimumHeight(140);
    // Half the window's height, or half of 800 when there is no window, but at least 200. A window
    // of 1000 gives 500; one of 300 would give 150 and gets 200.
    scroll->setMaximumHeight(std::max(200, int((window ? window->height() : 800) * 0.5)));
    auto *rows = new QWidget(scroll);
    rows->setObjectName(u"investorAdministrationsList"_s);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    fillInvestorAdministrations(rows, *administrations);
    scroll->setWidget(rows);
    layout->addWidget(scroll);

    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"investorAdministrationsClose"_s);
    layout->addWidget(close, 0, Qt::AlignLeading);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);

    // Adding an account takes several awaits, during which this dialog may be closed. The guarded
    // pointers let addAdministrationFrom() notice that before it refills the rows.
    const QPointer<QDialog> guardedDialog(dialog);
    const QPointer<QWidget> guardedRows(rows);
    connect(add, &QToolButton::clicked, dialog, [self, guardedDialog, guardedRows, investor] {
        if (self)
            QCoro::connect(self->addAdministrationFrom(guardedDialog, guardedRows, investor), self.data(), [] {});
    });

    // This dialog stays open while the add button starts its flow; the creation dialog comes on
    // top and the rows are refilled afterwards.
    auto run = NorvoDialogs::run(dialog);
    co_await std::move(run);
}

QCoro::Task<> InvestorsAdminPage::addAdministrationFrom(QPointer<QDialog> dialog, QPointer<QWidget> rows,
                                                        QVariantMap investor)
{
    QPointer self(this);
    // Disabled for the length of the flow, so a second click cannot start another creation beside
    // the first. The type of the conditional is settled by findChild(), whose result may be null.
    QPointer<QToolButton> add = dialog ? dialog->findChild<QToolButton *>(u"investorAdministrationAdd"_s) : nullptr;
    if (add)
        add->setEnabled(false);
    auto create = _createInvestorAdministration(investor);
    // The answer is not looked at: the list is read again and the button freed whether an account
    // was created or the dialog was cancelled.
    co_await std::move(create);
    if (!self || !dialog || !rows)
        co_return;
    // After a failed reading (its bar shown) the list shows as empty.
    auto load = administrationsOrBar(RecordText::documentId(investor));
    const std::optional<QList<QVariantMap>> administrations = co_await std::move(load);
    // Tested again, because the reading was another chance for the page or the dialog to go away.
    if (!self || !dialog || !rows)
        co_return;
    fillInvestorAdministrations(rows, administrations.value_or(QList<QVariantMap>()));
    if (add)
        add->setEnabled(true);
}

// Answers true when the sub-account and its school link were stored. A failed read, no schools, a
// cancel, a closed page and a failed write give false.
QCoro::Task<bool> InvestorsAdminPage::_createInvestorAdministration(QVariantMap investor)
{
    QPointer self(this);
    const QString investorId = RecordText::documentId(investor);
    const QString mainName = investorName(investor);

    // Goes through the stored schools and not just the ids, so a school that no longer exists is
    // not offered and cannot be written to.
    auto read = investorReadOrBar(this, investorExistingSchools(RecordText::texts(investor, u"schoolIds"_s)),
                                  u"تعذر إنشاء المستثمر الفرعي: "_s);
    const std::optional<QList<QVariantMap>> loaded = co_await std::move(read);
    if (!self || !loaded)
        co_return false;
    const QList<QVariantMap> schools = *loaded;
    if (schools.isEmpty()) {
        NorvoSnackBar::showError(this, u"لا توجد مدارس مرتبطة بالمستثمر الرئيسي"_s);
        co_return false;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة مستثمر فرعي تحت "_s + mainName,
                                           u"investorAdministrationDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    dialog->setMinimumWidth(440);
    auto *school = new QComboBox(dialog);
    school->setObjectName(u"investorAdministrationSchool"_s);
    for (const QVariantMap &record : std::as_const(schools))
        school->addItem(investorSchoolLabel(record), RecordText::documentId(record));
    school->setPlaceholderText(u"المدرسة التابعة لهذه الإدارة"_s);
    // Filling an empty combo box selects its first item. Resetting to -1 after the items are added
    // shows the placeholder and makes the administrator choose a school himself.
    school->setCurrentIndex(-1);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة التابعة لهذه الإدارة"_s, school, dialog));
    layout->addWidget(school);
    const InvestorAccountBoxes boxes = addInvestorAccountBoxes(dialog, layout, u"اسم إدارة المستثمر"_s, u"اسم مستخدم المستثمر الفرعي"_s);

    // An index of 0 or more means that a school was chosen. The password is required here, as the
    // account is new.
    const auto ready = [boxes, school] { return school->currentIndex() >= 0 && investorBoxesFilled(boxes, false); };
    // The combo box is locked with the buttons, and its id is read at the click, so entered holds
    // the school that was chosen at that moment.
    const InvestorConfirm confirm = addInvestorConfirmRow(dialog, layout, boxes, u"إنشاء المستثمر الفرعي"_s, ready,
                                                          {school}, [school] { return school->currentData().toString(); });
    connect(school, &QComboBox::currentIndexChanged, dialog, confirm.follow);
    const std::shared_ptr<InvestorEnteredAccount> entered = confirm.entered;

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    if (!self || answer != QDialog::Accepted)
        co_return false;

    // The combo box keeps label and id, so the record is found again by id. It comes from the same
    // list the items were made from, so there is a match.
    QVariantMap chosen;
    for (const QVariantMap &record : std::as_const(schools)) {
        if (RecordText::documentId(record) == entered->schoolId)
            chosen = record;
    }
    const QString schoolId = entered->schoolId;
    const QString schoolName = investorSchoolLabel(chosen);

    setBusy(true);
    bool ok = false;
    QString failure;
    auto create = investorNewAccount(*entered);
    try {
        QVariantMap account = co_await std::move(create);
        if (!self)
            co_return false;
        // The sign-in id names the users document, as it does for main accounts.
        const QString id = RecordText::of(account, u"uid"_s);
        // Values under equal keys replace those from investorNewAccount(). The one school is
        // stored as a plain id and name and also as lists of one element, so code that reads the
        // lists needs no special case. parentInvestorId is what loadAdministrations() compares.
        account.insert({
            {u"role"_s, kInvestorRoleName},
            {u"investorAccountType"_s, u"administration"_s},
            {u"isInvestorAdministration"_s, true},
            {u"parentInvestorId"_s, investorId},
            {u"parentInvestorName"_s, mainName},
            {u"schoolId"_s, schoolId},
            {u"schoolName"_s, schoolName},
            {u"schoolIds"_s, QVariantList{schoolId}},
            {u"schoolNames"_s, QVariantList{schoolName}},
        });
        const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
        // The profile and the school's link are committed together, so neither is stored without
        // the other.
        WriteBatch batch = db.batch();
        batch.set(db.collection(kInvestorUsersCollection).doc(id), account, SetOptions{true});
        // The school's investorId now names the sub-account, while parentInvestorId keeps the way
        // back to the main account.
        batch.set(db.collection(kInvestorSchoolsCollection).doc(schoolId),
                  {
                      {u"investorId"_s, id},
                      {u"investorName"_s, entered->name},
                      {u"parentInvestorId"_s, investorId},
                      {u"parentInvestorName"_s, mainName},
                      {u"updatedAt"_s, StaffAccountService::serverTime()},
                  },
                  SetOptions{true});
        auto commit = batch.commit();
        co_await std::move(commit);
        ok = true;
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return false;
    const QString done = u"تم إنشاء مستثمر فرعي مستقل لمدرسة "_s + schoolName;
    settle(u"administration"_s, ok, done, u"تعذر إنشاء المستثمر الفرعي: "_s, failure,
           StaffAccountService::usernameTakenMessage);
    co_return ok;
}

QCoro::Task<std::optional<QVariantMap>> InvestorsAdminPage::_findMonitorForInvestor(QString investorId)
{
    // Here the role is part of the query, unlike in watchMonitors(). One record is enough, as the
    // caller needs to know whether there is a supervisor and which one.
    auto read = NorvoFirestoreCompat::instance()
                    .collection(kInvestorUsersCollection)
                    .where(u"monitorInvestorId"_s, investorId)
                    .where(u"role"_s, kInvestorMonitorRole)
                    .limit(1)
                    .get();
    const QuerySnapshot snapshot = co_await std::move(read);
    if (snapshot.isEmpty())
        co_return std::nullopt;
    co_return investorRecordOf(snapshot.documents().first());
}

QCoro::Task<> InvestorsAdminPage::_createMonitorAccount(QVariantMap investor)
{
    QPointer self(this);
    const QString investorId = RecordText::documentId(investor);
    const QString mainName = investorName(investor);

    auto find = investorReadOrBar(this, _findMonitorForInvestor(investorId), u"تعذر إنشاء حساب المتابعة: "_s);
    // The outer optional is empty when the reading failed, the inner one when there is no
    // supervisor. The first case ends the flow, the second goes on to create one.
    const std::optional<std::optional<QVariantMap>> found = co_await std::move(find);
    if (!self || !found)
        co_return;
    if (*found) {
        // One supervisor per main account: the one there is shown instead of a second.
        const QVariantMap monitor = **found;
        auto show = _showMonitorAccount(monitor);
        co_await std::move(show);
        co_return;
    }

    // Taken from the record handed in, without a fresh read. They become the supervisor's own
    // schoolIds and schoolNames below.
    const QStringList schoolIds = RecordText::texts(investor, u"schoolIds"_s);
    const QStringList schoolNames = RecordText::texts(investor, u"schoolNames"_s);
    // Tested before the dialog opens, so nobody fills in a form for an account that would have no
    // school to watch.
    if (schoolIds.isEmpty()) {
        NorvoSnackBar::showError(this, u"لا توجد مدارس مرتبطة بهذا المستثمر"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة حساب متابعة لـ "_s + mainName, u"investorMonitorDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    dialog->setMinimumWidth(440);
    QLabel *note = NorvoWidgetKit::label(u"الحساب سيكون للعرض والمتابعة فقط، ومجاله نفس مدارس المستثمر المحدد."_s,
                                         u"investorMonitorNote"_s, dialog);
    note->setStyleSheet(u"color: #6B7280;"_s);
    layout->addWidget(note);
    const InvestorAccountBoxes boxes = addInvestorAccountBoxes(dialog, layout, u"اسم المتابع"_s, u"اسم المستخدم"_s);
    // Nothing but the three text boxes counts here, and the row follows those itself, so entered
    // is the one part of the result that is kept.
    const std::shared_ptr<InvestorEnteredAccount> entered =
        addInvestorConfirmRow(dialog, layout, boxes, u"إنشاء حساب المتابعة"_s,
                              [boxes] { return investorBoxesFilled(boxes, false); })
            .entered;

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    if (!self || answer != QDialog::Accepted)
        co_return;

    setBusy(true);
    bool ok = false;
    QString failure;
    // As in the other flows, a failure of this task surfaces at the await inside the try block and
    // ends in settle().
    auto create = investorNewAccount(*entered);
    try {
        QVariantMap fields = co_await std::move(create);
        if (!self)
            co_return;
        // monitorInvestorId is what the stream in watchMonitors() asks for and role is what it
        // tests. Once both are stored, the card's supervisor line and menu entry change through
        // that stream, without a call from here.
        fields.insert({
            {u"role"_s, kInvestorMonitorRole},
            {u"readOnly"_s, true},
            {u"monitorInvestorId"_s, investorId},
            {u"monitorInvestorName"_s, mainName},
            {u"monitorScopeType"_s, u"parent"_s},
            {u"schoolIds"_s, QVariant(QVariantList(schoolIds.cbegin(), schoolIds.cend()))},
            {u"schoolNames"_s, QVariant(QVariantList(schoolNames.cbegin(), schoolNames.cend()))},
        });
        // A single school is also stored as a plain id. With two or more it is not set here, since
        // one id could not stand for them.
        if (schoolIds.size() == 1)
            fields.insert(u"schoolId"_s, schoolIds.first());
        if (schoolNames.size() == 1)
            fields.insert(u"schoolName"_s, schoolNames.first());
        const QString id = RecordText::of(fields, u"uid"_s);
        // The document is named by the sign-in id from investorNewAccount().
        auto write = NorvoFirestoreCompat::instance().collection(kInvestorUsersCollection).doc(id).set(fields, SetOptions{true});
        co_await std::move(write);
        ok = true;
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    settle(u"monitor"_s, ok, u"تم إنشاء حساب متابعة لـ "_s + mainName, u"تعذر إنشاء حساب المتابعة: "_s, failure,
           StaffAccountService::usernameTakenMessage);
}

// Used for the menu entry of an existing supervisor and by _createMonitorAccount() when it finds
// one. It shows the record it was given and writes nothing. No member is used after the await, so
// it needs no guarded pointer to the page.
QCoro::Task<> InvestorsAdminPage::_showMonitorAccount(QVariantMap monitor)
{
    QDialog *dialog = NorvoDialogs::create(this, u"حساب المتابعة"_s, u"investorMonitorShowDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogContentsView), kInvestorGreen, 46, dialog));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(RecordText::first(monitor, {u"fullName"_s, u"name"_s}, u"حساب المتابعة"_s)
                                                 .trimmed(),
                                             dialog, 1.05);
    name->setObjectName(u"investorMonitorShowName"_s);
    texts->addWidget(name);
    // Active is the default: it takes a value that isFalse() recognises to show the account as
    // inactive.
    const bool active = !RecordText::isFalse(monitor, u"isActive"_s);
    QLabel *status = NorvoWidgetKit::label(active ? u"الحساب فعال"_s : u"الحساب غير فعال"_s,
                                           u"investorMonitorShowStatus"_s, dialog);
    status->setStyleSheet(active ? u"color: #2E7D32;"_s : u"color: #C62828;"_s);
    texts->addWidget(status);
    head->addLayout(texts, 1);
    layout->addLayout(head);
    const QString username = RecordText::of(monitor, u"username"_s).trimmed();
    // A dash fills the place of a missing user name, so the line does not end at its colon.
    QLabel *line = NorvoWidgetKit::label(u"اسم المستخدم: "_s + (username.isEmpty() ? u"-"_s : username),
                                         u"investorMonitorShowUsername"_s, dialog);
    // Lets the administrator select the user name with the mouse and copy it.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"investorMonitorShowClose"_s);
    layout->addWidget(close, 0, Qt::AlignLeading);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto run = NorvoDialogs::run(dialog);
    co_await std::move(run);
}
