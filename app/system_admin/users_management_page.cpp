/*
 * Draws a list of user accounts for a super admin and lets them add, edit, link or delete one. The
 * page opens with a progress widget while a coroutine checks the signed-in user's role, then
 * builds either the refusal view or the list. The list is fed by a collection stream: each
 * delivery is sorted and drawn anew, so a change made elsewhere reaches the cards only through the
 * stream. Button handlers keep their own copy of the record they were drawn with. Deletion runs as
 * a chain of awaited steps, and after each one the page must be tested for still being alive.
 */
#include "system_admin/users_management_page.h"

#include "app_settings.h"
#include "backend/backend_error.h"
#include "backend/functions_client.h"
#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "dovrane_theme.h"
#include "manager/link_manager_school_page.h"
#include "pages/auth_gate.h"
#include "services/auth_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/add_user_page.h"
#include "timetables/link_teacher_assignment_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kManagedUsers = u"users"_s;
const QString kTransferHistory = u"teacher_transfer_history"_s;
const QString kDeleteFunction = u"deleteUserAccount"_s;

// The caller picks the fallback by use: an empty text when sorting, a visible placeholder on the
// cards and in the deletion question.
QString shownName(const QVariantMap &record, const QString &fallback)
{
    return RecordText::first(record, {u"fullName"_s, u"name"_s}, fallback);
}

// The colour drives the text, the border and a faint ground of the same hue. Each badge gets an
// object name, and since names repeat from card to card a badge has to be looked up from its own
// card.
QLabel *smallBadge(const QString &text, const QColor &colour, const QString &objectName, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(objectName);
    badge->setTextFormat(Qt::PlainText);
    QColor ground = colour;
    ground.setAlphaF(0.12);
    // The first arg fills both places of %1, the next three fill the rgba parts. For QColor(0x19,
    // 0x76, 0xD2) this gives #1976d2 for text and border and rgba(25, 118, 210, 0.12) behind them.
    badge->setStyleSheet(u"color: %1; background: rgba(%2, %3, %4, 0.12); border: 1px solid %1;"
                         " border-radius: 9px; padding: 2px 10px; font-weight: bold;"_s
                             .arg(colour.name())
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    // Keeps the colour readable as a property, so nobody has to parse it back out of the style
    // sheet.
    badge->setProperty("badgeColour", colour);
    return badge;
}

// The reason a failed call gives: the reply's error text when it has one.
QString deletionFailureText(const NorvoBackendError &error)
{
    // The body need not be JSON. A parse that throws is swallowed here, and so is a reply with a
    // blank error text, and both end in the error's own message below.
    try {
        const QVariantMap reply = NorvoJson::parse(error.body()).toMap();
        const QString reason = RecordText::of(reply, u"error"_s).trimmed();
        if (!reason.isEmpty())
            return reason;
    } catch (const std::exception &) {
    }
    return error.message();
}

} // namespace

// The layout and the progress widget must exist before _checkAccess() is called. A QCoro task runs
// at once up to its first real suspension, and without a signed-in user nothing suspends, so the
// check can go all the way to the refusal view inside this constructor.
UsersManagementPage::UsersManagementPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"usersManagementPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 12, 0, 0);
    m_checking = DovraneListPage::progress(u"usersManagementChecking"_s, this);
    m_layout->addWidget(m_checking, 0, Qt::AlignCenter);
    QCoro::connect(_checkAccess(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
UsersManagementPage::~UsersManagementPage() = default;

// Looks for the profile in two steps: first the document whose id is the user's uid, then the
// first document whose uid field holds it, for accounts stored under another id. Gives nothing
// without a signed-in user or a match. Exceptions of the store pass through to the caller.
QCoro::Task<std::optional<QVariantMap>> UsersManagementPage::loadCurrentUserProfile()
{
    const QString uid = NorvoDocumentStore::currentUserId();
    if (uid.isEmpty())
        co_return std::nullopt;
    auto own = NorvoDocumentStore::get(kManagedUsers, uid);
    std::optional<QVariantMap> profile = co_await std::move(own);
    if (profile)
        co_return profile;
    auto byUid = NorvoFirestoreCompat::instance().collection(kManagedUsers).where(u"uid"_s, uid).limit(1).get();
    const QuerySnapshot found = co_await std::move(byUid);
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.documents().first().data();
}

// Every way of not knowing counts as no: a missing profile, another role or an exception while
// loading all give false, so a failed read shows the refusal view and never the list.
QCoro::Task<bool> UsersManagementPage::currentUserIsSuperAdmin()
{
    try {
        auto task = loadCurrentUserProfile();
        const std::optional<QVariantMap> profile = co_await std::move(task);
        co_return profile && RecordText::of(*profile, u"role"_s) == u"superAdmin"_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << "UsersManagementPage:" << NorvoWidgetKit::errorText(e);
        co_return false;
    }
}

// The key under which an account is presented, which can differ from its stored role. An
// accountType of inquiry wins over any role, so a record with role manager and accountType inquiry
// gives inquiry. The founder test is made only for the investor role.
QString UsersManagementPage::roleKey(const QVariantMap &record)
{
    if (RecordText::of(record, u"accountType"_s) == u"inquiry"_s)
        return u"inquiry"_s;
    const QString role = RecordText::of(record, u"role"_s);
    // A founder is stored as an accounts department with a founder's mark.
    if (role == u"investor"_s && AuthService::isFounderProfile(record))
        return u"founder"_s;
    return role;
}

// Takes a key from roleKey(), not a raw role. The names fixed here come before those of AuthGate;
// an empty key that has no title there reads as unspecified.
QString UsersManagementPage::roleText(const QString &key)
{
    if (key == u"superAdmin"_s)
        return u"مدير النظام"_s;
    if (key == u"manager"_s)
        return u"مدير مدرسة"_s;
    if (key == u"teacher"_s)
        return u"مدرس"_s;
    if (key == u"monitor"_s)
        return u"المتابعة"_s;
    if (key == u"inquiry"_s)
        return u"الاستعلامات"_s;
    // The app's other roles by the names their homes go by; only an unknown key shows itself.
    if (const QString title = AuthGate::roleTitle(key); !title.isEmpty())
        return title;
    return key.isEmpty() ? u"غير محدد"_s : key;
}

// Keys without a glyph of their own, such as founder or an empty one, share the chat glyph.
QIcon UsersManagementPage::roleIcon(const QString &key)
{
    // Line glyphs keep their strokes inside a tinted badge.
    using Glyph = DovraneLineIcons::Glyph;
    if (key == u"superAdmin"_s)
        return DovraneLineIcons::icon(Glyph::CheckCircle);
    if (key == u"manager"_s)
        return DovraneLineIcons::icon(Glyph::Group);
    if (key == u"teacher"_s)
        return DovraneLineIcons::icon(Glyph::Book);
    if (key == u"monitor"_s)
        return DovraneLineIcons::icon(Glyph::Analytics);
    if (key == u"inquiry"_s)
        return DovraneLineIcons::icon(Glyph::Note);
    return DovraneLineIcons::icon(Glyph::Chat);
}

// Matches the keys of roleIcon(); any other key is grey. The colour is used for both the icon
// badge and the role badge of a card.
QColor UsersManagementPage::roleColor(const QString &key)
{
    if (key == u"superAdmin"_s)
        return QColor(0xD3, 0x2F, 0x2F);
    if (key == u"manager"_s)
        return QColor(0x51, 0x2D, 0xA8);
    if (key == u"teacher"_s)
        return QColor(0x19, 0x76, 0xD2);
    if (key == u"monitor"_s)
        return QColor(0x00, 0x89, 0x7B);
    if (key == u"inquiry"_s)
        return QColor(0x2F, 0x6F, 0x8F);
    return QColor(0x75, 0x75, 0x75);
}

// Accepts only a real list. A missing value, a null or a single string gives an empty list, which
// lets the callers leave out the whole line. Blank items are dropped, but those kept are not
// trimmed here.
QStringList UsersManagementPage::readStringList(const QVariant &value)
{
    QStringList out;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return out;
    for (const QVariant &item : value.toList()) {
        const QString text = RecordText::of(item);
        if (!text.trimmed().isEmpty())
            out << text;
    }
    return out;
}

// True for the superAdmin role, or when the username or email is among the configured identities.
// It decides both the disabled delete button and the refusal in deleteUser(), so the two cannot
// disagree about the same record.
bool UsersManagementPage::isProtectedAdmin(const QVariantMap &record)
{
    if (RecordText::of(record, u"role"_s).trimmed() == u"superAdmin"_s)
        return true;
    const QStringList identities = AppSettings::protectedIdentities();
    for (const QString &key : {u"username"_s, u"email"_s}) {
        // The value is lowered before an exact comparison, so an entry of the identities can match
        // only if it is itself in lower case. The empty test keeps an account without username or
        // email from matching an empty entry.
        const QString value = RecordText::of(record, key).trimmed().toLower();
        if (!value.isEmpty() && identities.contains(value))
            return true;
    }
    return false;
}

// Builds the refusal view as a child of page but leaves it to the caller to put it into a layout.
// The name prefixes the object names, which keeps the views of different pages apart.
QWidget *UsersManagementPage::accessDenied(QWidget *page, const QString &name)
{
    auto *view = new QWidget(page);
    view->setObjectName(name + u"Denied"_s);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(DovranePageBar::create(page, u"غير مسموح"_s, name + u"Denied"_s));
    auto *card = new QFrame(view);
    card->setObjectName(name + u"DeniedCard"_s);
    // The leading dot limits the rule to plain QFrame objects. QLabel is derived from QFrame, so
    // without the dot the labels inside the card would get the border and the ground too.
    card->setStyleSheet(u".QFrame { background: white; border: 1px solid #F3C5C5; border-radius: 20px; }"_s);
    card->setMaximumWidth(460);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 20);
    inner->setSpacing(14);
    inner->addWidget(new DovraneIconBadge(page->style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                          QColor(0xD3, 0x2F, 0x2F), 64, card),
                     0, Qt::AlignHCenter);
    QLabel *text = NorvoWidgetKit::boldLabel(u"هذه الصفحة متاحة لمدير النظام فقط"_s, card, 1.1);
    text->setObjectName(name + u"DeniedText"_s);
    text->setAlignment(Qt::AlignCenter);
    inner->addWidget(text);
    auto *back = new QPushButton(page->style()->standardIcon(QStyle::SP_ArrowRight), u"رجوع"_s, card);
    back->setObjectName(name + u"DeniedBackButton"_s);
    DovraneTheme::setVariant(back, u"filled"_s);
    // The page is the connection's context, so the handler goes away with it. Outside a navigator
    // the click does nothing.
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(page))
            navigator->popPage(page);
    });
    inner->addWidget(back);
    // With a stretch of 1 above and 2 below, the card sits a little above the middle: 300 spare
    // pixels split into 100 above and 200 below.
    column->addStretch(1);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return view;
}

// Runs once, from the constructor, and replaces the progress widget with one of the two views. The
// signal comes last, so its receivers find the flags set and the view in place.
QCoro::Task<> UsersManagementPage::_checkAccess()
{
    // The page can be closed while the profile is loading. After the await, members may be touched
    // only once this pointer has been tested.
    QPointer self(this);
    auto check = currentUserIsSuperAdmin();
    const bool allowed = co_await std::move(check);
    if (!self)
        co_return;
    m_checked = true;
    m_allowed = allowed;
    m_checking->hide();
    m_checking->deleteLater();
    if (allowed)
        showContent();
    else
        showDenied();
    emit accessChecked(allowed);
}

void UsersManagementPage::showDenied()
{
    m_layout->addWidget(accessDenied(this, u"usersManagement"_s), 1);
}

// Called only after access was granted, so neither the add button nor the subscription exists for
// anyone else.
void UsersManagementPage::showContent()
{
    // Fills the four member pointers passed to it, so it has to come before the first use of
    // m_list and before the stream handlers are connected.
    QWidget *body = DovraneListPage::liveBody(u"usersManagement"_s, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, 96); // room under the last card for the floating button
    m_layout->addLayout(DovranePageBar::create(this, u"إدارة المستخدمين"_s, u"usersManagement"_s));
    m_layout->addWidget(new DovraneScreenBackground(body, 0.045, 0.78, this), 1);

    // The button belongs to no layout: it floats over the list, and placeAddButton() has to set
    // its place again whenever the page changes size.
    m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة مستخدم"_s, this);
    m_add->setObjectName(u"usersManagementAdd"_s);
    m_add->setMinimumWidth(220);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->push(new AddUserPage);
    });
    // A child made after its parent became visible stays hidden until it is shown explicitly, and
    // this one is usually made after the access check.
    m_add->show();
    placeAddButton();

    m_stream = NorvoDocumentStore::streamCollection(kManagedUsers);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &users) { showUsers(users); });
    // An error hides the list and puts its text in the message label. The state is not final: the
    // next delivery of documents goes through showUsers(), which sets the visibility again.
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "UsersManagementPage:" << message;
        m_loading->hide();
        m_scroll->hide();
        m_message->setText(u"حدث خطأ:\n"_s + message);
        m_message->show();
    });
}

void UsersManagementPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void UsersManagementPage::placeAddButton()
{
    // Resize events also arrive during the access check and after a refusal, when there is no
    // button.
    if (!m_add)
        return;
    // Goes back to the natural size first. Otherwise the width set last time would enter the
    // maximum below, and the button could never shrink again with a narrower page.
    m_add->adjustSize();
    // Aims at 320 pixels with 20 free on each side, but never less than the natural width. A page
    // 1000 wide gives 320 at x 340; a page 300 wide gives 260 at x 20, if the text fits in that.
    const int width = std::max(m_add->width(), std::min(320, this->width() - 40));
    m_add->resize(width, m_add->height());
    m_add->move((this->width() - width) / 2, height() - m_add->height() - 20);
    // Keeps the button above the list and its background, which cover the same area.
    m_add->raise();
}

// Redraws everything from one delivery of the stream: the header with the count, then a card for
// each account. Widgets of the previous delivery are not reused, so nothing should hold on to a
// card.
void UsersManagementPage::showUsers(const QList<QVariantMap> &users)
{
    // By role as text; within a role by name, then by id, so that the order never jumps.
    QList<QVariantMap> sorted = users;
    // Compares the stored role, not the key of roleKey(), so an inquiry account stands among those
    // sharing its stored role. Accounts without a name compare as an empty text and come first
    // within their role.
    std::sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const QString ra = RecordText::of(a, u"role"_s);
        const QString rb = RecordText::of(b, u"role"_s);
        if (ra != rb)
            return ra < rb;
        const QString na = shownName(a, QString());
        const QString nb = shownName(b, QString());
        if (na != nb)
            return na < nb;
        return RecordText::documentId(a) < RecordText::documentId(b);
    });
    m_loading->hide();
    // Must happen before anything is added, or each delivery would put a second set of cards under
    // the first.
    NorvoWidgetKit::clearLayout(m_list);
    if (sorted.isEmpty()) {
        // The empty case hides the scroll area as a whole, header card included, so the count
        // badge never shows zero.
        m_scroll->hide();
        m_message->setText(u"لا يوجد مستخدمون حالياً"_s);
        m_message->show();
        return;
    }
    m_message->hide();
    m_scroll->show();
    QWidget *host = m_list->parentWidget();

    // The header card.
    auto *header = new QFrame(host);
    header->setObjectName(u"usersManagementHeader"_s);
    header->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 20px; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(roleIcon(u"superAdmin"_s), QColor(DovraneTheme::navy), 52, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(NorvoWidgetKit::boldLabel(u"إدارة المستخدمين"_s, header, 1.15));
    headerTexts->addWidget(NorvoWidgetKit::label(u"عرض حسابات المدرسين والمدراء ومدير النظام"_s,
                                                 u"usersManagementHeaderText"_s, header));
    headerTexts->addWidget(smallBadge(u"عدد المستخدمين: "_s + QString::number(sorted.size()),
                                      QColor(DovraneTheme::blue), u"usersManagementCount"_s, header),
                           0, Qt::AlignLeading);
    headerRow->addLayout(headerTexts, 1);
    m_list->addWidget(header);
    m_list->addWidget(NorvoWidgetKit::boldLabel(u"المستخدمون"_s, host, 1.1));

    const QPointer<UsersManagementPage> self(this);
    for (const QVariantMap &record : std::as_const(sorted)) {
        const QString id = RecordText::documentId(record);
        // Two readings of the role are used below: the key sets icon, colour and badge text, while
        // the stored role decides on the link count and the link buttons.
        const QString key = roleKey(record);
        const QString role = RecordText::of(record, u"role"_s);
        const bool protectedAccount = isProtectedAdmin(record);

        auto *card = new QFrame(host);
        // The id makes the card's name distinct; the names of its children repeat on every card,
        // so a child is to be searched for from its card.
        card->setObjectName(u"userCard_"_s + id);
        card->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 18px; }"_s);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        top->addWidget(new DovraneIconBadge(roleIcon(key), roleColor(key), 46, card), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel *name = NorvoWidgetKit::boldLabel(shownName(record, u"بدون اسم"_s), card, 1.05);
        name->setObjectName(u"userName"_s);
        texts->addWidget(name);
        const QString email = RecordText::of(record, u"email"_s);
        // An address reads left to right but stays at the card's right edge with the other lines.
        texts->addWidget(NorvoWidgetKit::label(email.isEmpty() ? u"لا يوجد إيميل"_s : email, u"userEmail"_s, card,
                                               Qt::AlignRight | Qt::AlignAbsolute));
        const QString username = RecordText::of(record, u"username"_s);
        if (!username.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(u"اسم المستخدم: "_s + username, u"userUsername"_s, card));
        const QStringList schools = readStringList(record.value(u"schoolNames"_s));
        if (!schools.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(u"المدارس: "_s + schools.join(u"، "_s), u"userSchools"_s, card));
        const QStringList subjects = readStringList(record.value(u"subjects"_s));
        if (!subjects.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(u"المواد: "_s + subjects.join(u"، "_s), u"userSubjects"_s, card));
        const QVariantList assignments = RecordText::list(record, u"assignments"_s);
        if (role == u"teacher"_s && !assignments.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(u"عدد الربط: "_s + QString::number(assignments.size()),
                                                   u"userLinks"_s, card));
        auto *badges = new QHBoxLayout;
        badges->setSpacing(6);
        badges->addWidget(smallBadge(roleText(key), roleColor(key), u"userRoleBadge"_s, card));
        // The test is for false rather than for true, so whatever isFalse() does not report as
        // false is shown as active.
        const bool active = !RecordText::isFalse(record, u"isActive"_s);
        badges->addWidget(smallBadge(active ? u"نشط"_s : u"معطل"_s,
                                     active ? QColor(0x2E, 0x7D, 0x32) : QColor(0xD3, 0x2F, 0x2F),
                                     u"userActiveBadge"_s, card));
        if (protectedAccount)
            badges->addWidget(smallBadge(u"محمي"_s, QColor(0xEF, 0x6C, 0x00), u"userProtectedBadge"_s, card));
        badges->addStretch(1);
        texts->addLayout(badges);
        top->addLayout(texts, 1);
        column->addLayout(top);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *edit = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), u"تعديل"_s, card);
        edit->setObjectName(u"userEdit"_s);
        DovraneTheme::setVariant(edit, u"outlined"_s);
        auto *remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف"_s, card);
        remove->setObjectName(u"userDelete"_s);
        DovraneTheme::setVariant(remove, u"outlined"_s);
        // Only the deletion is blocked for a protected account; its edit button stays usable.
        remove->setEnabled(!protectedAccount);
        buttons->addWidget(edit, 1);
        buttons->addWidget(remove, 1);
        column->addLayout(buttons);
        connect(edit, &QPushButton::clicked, this, [self, record, id] {
            if (self)
                self->editUser(record, id);
        });
        // The coroutine gets copies of the record and id held by the handler. A delivery during
        // the question can remove this card, and the deletion still works on the account that was
        // clicked.
        connect(remove, &QPushButton::clicked, this, [self, record, id] {
            if (self)
                QCoro::connect(self->deleteUser(record, id), self.data(), [] {});
        });
        // Managers and teachers get one more button, each leading to a different page. Other
        // stored roles get none.
        if (role == u"manager"_s) {
            auto *link = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), u"ربط بمدرسة"_s, card);
            link->setObjectName(u"userLinkManager"_s);
            DovraneTheme::setVariant(link, u"text"_s);
            connect(link, &QPushButton::clicked, this, [self, record, id] {
                if (self)
                    self->linkManagerToSchool(record, id);
            });
            column->addWidget(link);
        } else if (role == u"teacher"_s) {
            auto *link = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                         u"ربط بمدرسة / مادة"_s, card);
            link->setObjectName(u"userLinkTeacher"_s);
            DovraneTheme::setVariant(link, u"text"_s);
            connect(link, &QPushButton::clicked, this, [self, record, id] {
                if (self)
                    self->linkTeacherAssignment(record, id);
            });
            column->addWidget(link);
        }
        m_list->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    m_list->addStretch(1);
}

// The arguments are taken by value so that they can be moved into the new page, as in the two link
// methods below. Without a navigator nothing is created.
void UsersManagementPage::editUser(QVariantMap record, QString documentId)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddUserPage(std::move(documentId), std::move(record)));
}

void UsersManagementPage::linkManagerToSchool(QVariantMap record, QString documentId)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new LinkManagerSchoolPage(std::move(documentId), std::move(record)));
}

void UsersManagementPage::linkTeacherAssignment(QVariantMap record, QString documentId)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new LinkTeacherAssignmentPage(std::move(documentId), std::move(record)));
}

// Marks the transfer history for a teacher about to be deleted. It reads the whole collection and
// compares on this side, because an entry can name the teacher in any of three fields. All marks
// go into one batch.
QCoro::Task<> UsersManagementPage::recordTeacherDeletion(QStringList ids)
{
    try {
        const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
        auto read = db.collection(kTransferHistory).get();
        const QuerySnapshot history = co_await std::move(read);
        const QString by = NorvoDocumentStore::currentUserId();
        WriteBatch batch = db.batch();
        for (const QueryDocumentSnapshot &doc : history.documents()) {
            const QVariantMap data = doc.data();
            // The old side matches by oldTeacherId or by any of teacherIdentityIds, the new side
            // only by newTeacherId. With ids d1 and u1, an entry whose oldTeacherId is u1 and
            // whose newTeacherId is d9 is hit on the old side alone.
            bool oldHit = ids.contains(RecordText::of(data, u"oldTeacherId"_s).trimmed());
            for (const QString &identity : RecordText::texts(data, u"teacherIdentityIds"_s))
                oldHit = oldHit || ids.contains(identity);
            const bool newHit = ids.contains(RecordText::of(data, u"newTeacherId"_s).trimmed());
            if (!oldHit && !newHit)
                continue;
            QVariantMap marks{
                {u"accountDeletionRecordedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
                {u"accountDeletionRecordedBy"_s, by},
            };
            // A flag is written only for a side that matched, never as false, so the other teacher
            // of the transfer is not given a state here.
            if (oldHit)
                marks.insert(u"oldTeacherAccountDeleted"_s, true);
            if (newHit)
                marks.insert(u"newTeacherAccountDeleted"_s, true);
            batch.set(doc.reference(), std::move(marks), SetOptions{true});
        }
        // Without a matching entry nothing is sent.
        if (batch.size() > 0) {
            auto commit = batch.commit();
            co_await std::move(commit);
        }
    } catch (const std::exception &e) {
        // The history only records the deletion: the deletion itself goes on.
        qDebug().noquote() << "UsersManagementPage:" << NorvoWidgetKit::errorText(e);
    }
}

// The order is: refuse protected accounts, ask, mark a teacher's history, call the server
// function, report. The parameters are values because references could dangle once the coroutine
// suspends. Cancelling ends it without a message or deletionFinished; a refusal emits false.
QCoro::Task<> UsersManagementPage::deleteUser(QVariantMap record, QString documentId)
{
    QPointer self(this);
    const QString name = shownName(record, u"هذا المستخدم"_s);
    // Repeats the test behind the disabled button, so that a call from elsewhere is refused as
    // well.
    if (isProtectedAdmin(record)) {
        NorvoSnackBar::show(this, u"لا يمكن حذف مدير النظام"_s);
        emit deletionFinished(false);
        co_return;
    }
    QList<NorvoDialogs::Button> choices{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"deleteUserCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                             u"deleteUserConfirm"_s},
    };
    const QString question = u"هل تريد حذف المستخدم:\n"_s + name + u" ؟"_s;
    auto ask = NorvoDialogs::ask(this, u"حذف المستخدم"_s, question, std::move(choices), u"deleteUserDialog"_s);
    const QVariant answer = co_await std::move(ask);
    // The confirm choice carries true and the cancel choice false. An invalid answer converts to
    // false too, so only an explicit confirmation goes on.
    if (!self || !answer.toBool())
        co_return;

    if (RecordText::of(record, u"role"_s).trimmed() == u"teacher"_s) {
        // History entries may name the teacher by document id or by uid, so both are searched for.
        // If the two are equal the id stands twice in the list, which changes no match.
        QStringList ids{documentId};
        const QString uid = RecordText::of(record, u"uid"_s).trimmed();
        if (!uid.isEmpty())
            ids << uid;
        auto marking = recordTeacherDeletion(ids);
        co_await std::move(marking);
        if (!self)
            co_return;
    }

    bool ok = false;
    QString failure;
    try {
        const QVariant storedUid = record.value(u"uid"_s);
        // The stored uid comes first, and the document id stands in only when uid is missing or
        // null. A uid of blanks is trimmed to an empty text and ends in the error below instead of
        // falling back.
        const QString authId =
            (storedUid.isValid() && !storedUid.isNull() ? RecordText::of(storedUid) : documentId).trimmed();
        if (authId.isEmpty())
            throw NorvoError(u"تعذر تحديد معرّف حساب المستخدم في Authentication"_s);
        const QVariantMap body{{u"userId"_s, documentId}, {u"uid"_s, authId}};
        auto call = NorvoBackend::instance().functions().invoke(kDeleteFunction, body);
        const FunctionResponse response = co_await std::move(call);
        if (response.body.typeId() == QMetaType::QVariantMap) {
            const QVariantMap reply = response.body.toMap();
            const QVariant success = reply.value(u"success"_s);
            // In a map reply, success must be a real boolean true: a missing field, the number 1
            // or the text "true" all count as failure. The reply's own reason is preferred to the
            // general one.
            if (success.typeId() != QMetaType::Bool || !success.toBool()) {
                const QString reason = RecordText::of(reply, u"error"_s);
                throw NorvoError(reason.isEmpty() ? u"تعذر حذف حساب Authentication"_s : reason);
            }
        }
        // Reached only when the call returned and its reply passed the test above; any exception
        // leaves ok false.
        ok = true;
    } catch (const NorvoBackendError &e) {
        // Handlers are tried in order, so this one has to stand before the general one to get at
        // the reason in the reply's body.
        failure = deletionFailureText(e);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // Tested once for both outcomes, since the page can close during the call. The server's work
    // is not undone by that; only the message and the signal are dropped.
    if (!self)
        co_return;
    if (ok)
        NorvoSnackBar::show(this, u"تم حذف المستخدم"_s);
    else
        NorvoSnackBar::showError(this, u"حدث خطأ أثناء الحذف: "_s + failure);
    emit deletionFinished(ok);
}
