/*
 * Subscribes to the signed-in member's requests and redraws the list on each snapshot, with the
 * derived page supplying the cards through requestCard(). User actions run as coroutines:
 * runFlow() starts one and signals its end, and _recipients(), _confirmDeletion() and _report()
 * are steps such a flow awaits. The page can be destroyed while a flow is suspended, so these
 * steps keep a QPointer to it and test that after waiting. Messages go through the virtual tell(),
 * so each page decides how they look.
 */
#include "widgets/committee_request_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_school_picker.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/committee_request_list.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"

#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Room under the last card for the floating button.
constexpr int kCommitteeRequestButtonRoom = 96;

// Standard icons come in the style's own colours, so they are tinted white to stand out on a
// filled button.
QIcon committeeRequestWhiteIcon(const QIcon &icon)
{
    return QIcon(DovraneIconBadge::tintedPixmap(icon, QSizeF(24, 24), Qt::white, 2.0));
}

} // namespace

CommitteeRequestPage::CommitteeRequestPage(QVariantMap profile, Setup setup, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_setup(std::move(setup))
{
    setObjectName(m_setup.name + u"Page"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // liveBody() fills in the four pointers, so it has to run before m_list is used here and
    // before a snapshot or showLoading() needs the others.
    QWidget *body = DovraneListPage::liveBody(m_setup.name, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, kCommitteeRequestButtonRoom);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, m_setup.title, m_setup.name));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);

    // The button stays out of the layout and is created after the page's other children, which
    // puts it above them in the stacking order. Its position comes from resizeEvent().
    m_new = new QPushButton(committeeRequestWhiteIcon(style()->standardIcon(QStyle::SP_ArrowLeft)), m_setup.newLabel,
                            this);
    m_new->setObjectName(m_setup.name + u"New"_s);
    DovraneTheme::setVariant(m_new, u"filled"_s);
    connect(m_new, &QPushButton::clicked, this, [this] { runFlow(_newRequest()); });

    // Nobody signed in: the empty id matches no request.
    m_stream = NorvoFirestoreCompat::instance()
                   .collection(m_setup.collection)
                   .where(u"committeeUid"_s, NorvoDocumentStore::currentUserId())
                   .snapshots();
    // Handling a snapshot leads to the pure virtual requestCard(), so no snapshot may be delivered
    // before the derived page's constructor has finished.
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { showRequests(snapshot.documents()); });
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        qDebug().noquote() << logTag() << message;
        listFailed();
    });
}

// Releasing our copy of the stream ends the subscription.
CommitteeRequestPage::~CommitteeRequestPage() = default;

// metaObject() is virtual, so a derived page that declares Q_OBJECT logs under its own name, not
// this base class's.
QString CommitteeRequestPage::logTag() const
{
    return QString::fromLatin1(metaObject()->className()) + u':';
}

QToolButton *CommitteeRequestPage::cardMenuButton(const QString &objectName, QWidget *card)
{
    auto *button = new QToolButton(card);
    button->setObjectName(objectName);
    button->setToolTip(u"إدارة الطلب"_s);
    button->setText(u"⋮"_s);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu() does not take ownership, so the menu is made a child of the button
    // and is deleted with it.
    auto *menu = new QMenu(button);
    menu->setLayoutDirection(Qt::RightToLeft);
    button->setMenu(menu);
    return button;
}

void CommitteeRequestPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NorvoWidgetKit::placeFloatingButton(m_new, QSize(150, 54));
}

// The page is the context of the connection, so the signal is not emitted once the page is gone.
// The flow itself is not cancelled by that and may still resume, which is why the steps below
// watch the page's lifetime themselves.
void CommitteeRequestPage::runFlow(QCoro::Task<> flow)
{
    QCoro::connect(std::move(flow), this, [this] { Q_EMIT flowFinished(); });
}

void CommitteeRequestPage::showLoading()
{
    m_message->hide();
    m_scroll->hide();
    m_loading->show();
}

// The ids are stored before the signal goes out, so a listener that reads shownRequestIds() gets
// those of the new list.
void CommitteeRequestPage::showRequests(QList<QueryDocumentSnapshot> requests)
{
    m_shownIds = CommitteeRequestList::show(
        std::move(requests), m_setup.emptyText,
        [this](const QueryDocumentSnapshot &request) { return requestCard(request); }, m_loading, m_message,
        m_scroll, m_list);
    Q_EMIT requestsShown();
}

// Works in two reads with an optional question between them: the profile's schools, the choice of
// one, then that school's teachers. An empty optional tells the calling flow to stop without a
// further message. The text is taken by value because the coroutine's frame must own it across the
// waits.
QCoro::Task<std::optional<CommitteeRequestPage::Recipients>> CommitteeRequestPage::_recipients(QString noTeacherText)
{
    // Turns null if the page is destroyed during a wait, so the tests after a successful read end
    // the flow before its next step uses the page.
    QPointer self(this);
    QList<QVariantMap> schools;
    auto schoolsRead = ExamCommitteeService::schoolOptionsForProfile(m_profile);
    try {
        schools = co_await std::move(schoolsRead);
    } catch (const std::exception &e) {
        qDebug().noquote() << logTag() << NorvoWidgetKit::errorText(e);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (schools.isEmpty()) {
        auto told = tell(u"لا توجد مدارس مرتبطة بحساب اللجنة"_s, false);
        co_await std::move(told);
        co_return std::nullopt;
    }
    // first() needs a non-empty list, which the return above ensures. A single school is used
    // without asking; with several, this value is only a placeholder that the picker's answer
    // replaces.
    QVariantMap school = schools.first();
    if (schools.size() > 1) {
        auto choice = ExamCommitteeSchoolPicker::choose(this, schools, m_setup.flowName + u"School"_s);
        school = co_await std::move(choice);
        // An empty map is how the picker's answer says that no school was chosen.
        if (!self || school.isEmpty())
            co_return std::nullopt;
    }

    Recipients recipients;
    recipients.schoolId = RecordText::of(school, u"id"_s);
    recipients.schoolName = RecordText::first(school, {u"name"_s}, recipients.schoolId);
    auto teachersRead = ExamCommitteeService::teachersForSchoolIds(QStringList{recipients.schoolId});
    try {
        recipients.teachers = co_await std::move(teachersRead);
    } catch (const std::exception &e) {
        qDebug().noquote() << logTag() << NorvoWidgetKit::errorText(e);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (recipients.teachers.isEmpty()) {
        auto told = tell(std::move(noTeacherText), false);
        co_await std::move(told);
        co_return std::nullopt;
    }
    co_return recipients;
}

// Each button carries the value it answers with, false for cancel and true for delete. An answer
// without a value converts to false, so closing the dialog that way deletes nothing.
QCoro::Task<bool> CommitteeRequestPage::_confirmDeletion(QString title, QString text)
{
    QPointer self(this);
    QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, m_setup.flowName + u"DeleteCancel"_s},
        {u"حذف"_s, true, committeeRequestWhiteIcon(style()->standardIcon(QStyle::SP_TrashIcon)), true, true,
         m_setup.flowName + u"DeleteConfirm"_s},
    };
    auto asked = NorvoDialogs::ask(this, title, text, std::move(buttons), m_setup.flowName + u"DeleteDialog"_s);
    const QVariant answer = co_await std::move(asked);
    co_return self && answer.toBool();
}

// Drops the id, so that a change returning one fits the Task<> that _report() takes. An exception
// passes through the co_await and still reaches _report() as a failure.
QCoro::Task<> CommitteeRequestPage::_withoutResult(QCoro::Task<QString> change)
{
    co_await std::move(change);
}

// The outcome is recorded in `done` and `failure` and told after the try block, because C++ does
// not allow co_await inside a catch handler. The texts are taken by value so that they outlive the
// caller's own strings.
QCoro::Task<> CommitteeRequestPage::_report(QCoro::Task<> change, QString doneText, QString failurePrefix)
{
    QPointer self(this);
    QString failure;
    bool done = false;
    try {
        // The task may have been running since the caller created it. An exception it threw is
        // kept in the task and rethrown here, inside the try block.
        co_await std::move(change);
        done = true;
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // Only a failure gets the prefix and the error text; the flag passed to tell() is the reverse
    // of `done`.
    const QString text = done ? doneText : failurePrefix + failure;
    auto told = tell(text, !done);
    co_await std::move(told);
}
