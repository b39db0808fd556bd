/*
 * Lets the committee answer teachers' requests to reopen a monthly plan, on two pages. The inbox
 * subscribes to the signed-in user's requests and redraws its cards, pending ones newest first,
 * with each snapshot. Tapping a card pushes the review page with nothing but the request's id;
 * that page reads the document once and offers the two answers while the request is pending. An
 * answer goes out through CommitteeEditRequestDecision, and a recorded one closes the review. The
 * inbox is not told directly: it drops the request when its subscription delivers the changed
 * status.
 */
#include "follow_up/committee_monthly_edit_requests_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "follow_up/committee_edit_request_decision.h"
#include "follow_up/committee_info_line.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Used by the inbox query and by the review's read, which must look in the same place for an id to
// be found.
const QString kEditRequestsCollection = u"exam_monthly_plan_edit_requests"_s;
constexpr QRgb kEditRequestsGreen = 0xFF1B5E20;
constexpr QRgb kEditRequestsRed = 0xFFC62828;

// An open lock in a round light-green badge.
class EditRequestsUnlockBadge : public QWidget
{
public:
    // The side fixes the size, and the painting is scaled from the width, so the same drawing
    // serves the 42 and 48 pixel badges.
    EditRequestsUnlockBadge(int side, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"committeeUnlockBadge"_s);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An alpha of 30 out of 255 turns the strong green into a pale tint.
        painter.setBrush(QColor(0x2E, 0x7D, 0x32, 30));
        painter.drawEllipse(QRectF(rect()));
        // The lock: a body and a shackle open on one side.
        const qreal s = width();
        // All measures are shares of the side. At 42 the line is about 2.9 thick, and the lock's
        // body starts at 12.6 across and 19.7 down, 16.8 wide and 11.8 high.
        QPen pen(QColor(kEditRequestsGreen), s * 0.07, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF body(s * 0.3, s * 0.47, s * 0.4, s * 0.28);
        painter.drawRoundedRect(body, s * 0.05, s * 0.05);
        QPainterPath shackle;
        shackle.moveTo(s * 0.38, s * 0.47);
        shackle.lineTo(s * 0.38, s * 0.36);
        // Starts at 180 degrees, the point where the line ended, and sweeps clockwise over the top
        // to the right side. It ends at 0.36 of the height while the body starts at 0.47, and that
        // gap is what makes the lock look open.
        shackle.arcTo(QRectF(s * 0.38, s * 0.24, s * 0.24, s * 0.24), 180, -180);
        painter.drawPath(shackle);
    }
};

// A missing or invalid time counts as 0, which places the request after the dated ones in a
// newest-first order.
qint64 editRequestsCreatedMs(const QVariantMap &data)
{
    const std::optional<QDateTime> when = ExamCommitteeService::dateOf(data.value(u"createdAt"_s));
    return when && when->isValid() ? when->toMSecsSinceEpoch() : 0;
}

QLabel *editRequestsReasonBox(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *box = NorvoWidgetKit::label(text, objectName, parent);
    box->setStyleSheet(u"background: #F1F8E9; border: 1px solid #C5E1A5; border-radius: 12px; padding: 10px;"
                       " color: #33691E;"_s);
    return box;
}

// A request card's inside: a column whose first row (added by the caller when filled) opens with
// the unlock badge.
struct EditRequestsCardBody
{
    // Has no parent yet; the caller hands it to the card that will hold it.
    QWidget *content;
    QVBoxLayout *column;
    QHBoxLayout *top;
};

EditRequestsCardBody editRequestsCardBody(int badgeSide)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // The row belongs to no widget until the caller adds it to the column, so the badge gets its
    // parent explicitly.
    top->addWidget(new EditRequestsUnlockBadge(badgeSide, content), 0, Qt::AlignVCenter);
    return {content, column, top};
}

// Lays an edit-request page out: right to left, its bar over a live list body on the committee's
// moving ground.
void editRequestsFrame(QWidget *page, const QString &title, const QString &name, QProgressBar **loading,
                       QLabel **message, QScrollArea **scroll, QVBoxLayout **list)
{
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    // Creates the indicator, message, scroll area and list and hands them back through the
    // pointers, so the page must not use its members before this call.
    QWidget *body = DovraneListPage::liveBody(name, loading, message, scroll, list);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(page, title, name));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, page), 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The inbox

CommitteeMonthlyEditRequestsInboxPage::CommitteeMonthlyEditRequestsInboxPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"committeeMonthlyEditRequestsInboxPage"_s);
    // Comes before the subscription, because the handlers connected below work on the widgets it
    // creates.
    editRequestsFrame(this, u"طلبات فتح الخطط الشهرية"_s, u"committeeEditInbox"_s,
                      &m_loading, &m_message, &m_scroll, &m_list);

    // The user id is read once, when the page is made. Status is not part of the query, so
    // answered requests arrive as well and are filtered out on display.
    m_stream = NorvoFirestoreCompat::instance()
                   .collection(kEditRequestsCollection)
                   .where(u"committeeUid"_s, NorvoDocumentStore::currentUserId())
                   .snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { showRequests(snapshot.documents()); });
    // Until the next result the progress indicator stands in for the list.
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "CommitteeMonthlyEditRequestsInboxPage:" << message;
        showLoading();
    });
}

// Releasing our copy of the stream ends the subscription.
CommitteeMonthlyEditRequestsInboxPage::~CommitteeMonthlyEditRequestsInboxPage() = default;

// Keeps requests whose status is exactly "pending"; one without a status is left out. The input is
// not changed.
QList<QueryDocumentSnapshot>
CommitteeMonthlyEditRequestsInboxPage::pendingNewestFirst(const QList<QueryDocumentSnapshot> &requests)
{
    QList<QueryDocumentSnapshot> pending;
    for (const QueryDocumentSnapshot &request : requests) {
        if (RecordText::of(request.data(), u"status"_s) == u"pending"_s)
            pending.append(request);
    }
    // Stable, so requests of equal time keep the order of the snapshot. Times of 3000, none and
    // 5000 come out as 5000, 3000, none.
    std::stable_sort(pending.begin(), pending.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return editRequestsCreatedMs(a.data()) > editRequestsCreatedMs(b.data());
    });
    return pending;
}

// Blank parts are skipped before joining: with a school and no subject the result is the school's
// name without a bullet, and with neither it is empty.
QString CommitteeMonthlyEditRequestsInboxPage::cardSubtitle(const QVariantMap &request)
{
    QStringList parts;
    for (const QString &key : {u"schoolName"_s, u"subjectName"_s}) {
        const QString text = RecordText::of(request, key).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u" • "_s);
}

void CommitteeMonthlyEditRequestsInboxPage::showLoading()
{
    // Cleared together with the cards, so the ids never describe cards that are gone.
    m_shownIds.clear();
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_message->hide();
    m_loading->show();
}

// Replaces the whole list with the given result, and also brings the page back from the loading
// state left by an error.
void CommitteeMonthlyEditRequestsInboxPage::showRequests(const QList<QueryDocumentSnapshot> &requests)
{
    const QList<QueryDocumentSnapshot> pending = pendingNewestFirst(requests);
    NorvoWidgetKit::clearLayout(m_list);
    m_shownIds.clear();
    m_loading->hide();
    // This also covers a result that holds nothing but answered requests.
    if (pending.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد طلبات فتح بانتظار المراجعة"_s);
        m_message->show();
    } else {
        for (const QueryDocumentSnapshot &request : pending) {
            m_list->addWidget(card(request));
            // Appended in the same pass as the card, so the ids follow the cards from top to
            // bottom.
            m_shownIds.append(request.id());
        }
        // Keeps a few cards at the top instead of spreading them over the height.
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    // Sent for an empty result too, after the widgets are in their final state; an error does not
    // send it.
    Q_EMIT requestsShown();
}

QWidget *CommitteeMonthlyEditRequestsInboxPage::card(const QueryDocumentSnapshot &request)
{
    const QVariantMap data = request.data();
    const EditRequestsCardBody body = editRequestsCardBody(42);
    QWidget *content = body.content;
    QVBoxLayout *column = body.column;
    QHBoxLayout *top = body.top;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(RecordText::first(data, {u"teacherName"_s}, u"مدرس"_s), content);
    name->setObjectName(u"committeeEditInboxTeacher"_s);
    texts->addWidget(name);
    QLabel *subtitle = NorvoWidgetKit::label(cardSubtitle(data), u"committeeEditInboxSubtitle"_s, content);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    auto *chevron = new QLabel(content);
    chevron->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x6B, 0x7A, 0x8C))
                           .pixmap(22, 22));
    top->addWidget(chevron, 0, Qt::AlignVCenter);
    // Added first, so the badge row stands above the reason.
    column->addLayout(top);
    const QString reason = RecordText::of(data, u"reason"_s).trimmed();
    column->addWidget(editRequestsReasonBox(u"سبب طلب فتح الخطة: "_s + (reason.isEmpty() ? u"غير مذكور"_s : reason),
                                u"committeeEditInboxReason"_s, content));

    // The tap handler belongs to the card, so it checks that the page still exists. It carries the
    // id instead of the data, and the review therefore reads the request's state at the time of
    // opening.
    const QPointer<CommitteeMonthlyEditRequestsInboxPage> self(this);
    const QString id = request.id();
    auto *shownCard = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 20,
                                               [self, id] {
                                                   if (!self)
                                                       return;
                                                   // Without a navigator the tap does nothing, and no
                                                   // review page is created.
                                                   if (NorvoNavigator *navigator = NorvoNavigator::of(self.data()))
                                                       navigator->push(new CommitteeMonthlyEditRequestReviewPage(id));
                                               });
    shownCard->setObjectName(u"committeeEditInboxRequest_"_s + id);
    return shownCard;
}

// ---------------------------------------------------------------------------------------------
// The review

CommitteeMonthlyEditRequestReviewPage::CommitteeMonthlyEditRequestReviewPage(QString editRequestId, QWidget *parent)
    : QWidget(parent), m_editRequestId(editRequestId.trimmed())
{
    setObjectName(u"committeeMonthlyEditRequestReviewPage"_s);
    // Must come before _read(): with an empty id that coroutine never suspends and reaches
    // showRequest() inside this constructor.
    editRequestsFrame(this, u"مراجعة طلب فتح الخطة"_s, u"committeeEditReview"_s,
                      &m_loading, &m_message, &m_scroll, &m_list);
    QCoro::connect(_read(), this, [] {});
}

CommitteeMonthlyEditRequestReviewPage::~CommitteeMonthlyEditRequestReviewPage() = default;

// No value means that no chip is drawn, which is the case while the request is pending. A status
// other than the three handled here is shown as stored, so "archived" would read "archived".
std::optional<QString> CommitteeMonthlyEditRequestReviewPage::statusChip(const QVariantMap &request)
{
    const QString status = RecordText::of(request, u"status"_s);
    if (status == u"pending"_s)
        return std::nullopt;
    if (status == u"approved"_s)
        return u"تمت الموافقة"_s;
    if (status == u"rejected"_s)
        return u"مرفوض"_s;
    return status;
}

// Fetches the request once; later changes to the document do not reach this page. No id, no
// document and a failed read all end in the same "not found" message.
QCoro::Task<> CommitteeMonthlyEditRequestReviewPage::_read()
{
    // The page may be closed during the read, so it is checked before the result is drawn.
    QPointer self(this);
    std::optional<QVariantMap> request;
    // A blank id was trimmed to empty by the constructor and is treated as absent without asking
    // the store.
    if (!m_editRequestId.isEmpty()) {
        auto reading = NorvoDocumentStore::get(kEditRequestsCollection, m_editRequestId);
        try {
            request = co_await std::move(reading);
        } catch (const std::exception &e) {
            // Read as absent.
            qDebug().noquote() << "CommitteeMonthlyEditRequestReviewPage:" << NorvoWidgetKit::errorText(e);
            request.reset();
        }
    }
    if (!self)
        co_return;
    showRequest(request);
}

void CommitteeMonthlyEditRequestReviewPage::showRequest(const std::optional<QVariantMap> &request)
{
    // Whatever the outcome, the wait is over, so the indicator goes before the two cases part.
    m_loading->hide();
    if (!request) {
        m_message->setText(u"طلب فتح الخطة غير موجود"_s);
        m_message->show();
        Q_EMIT shown();
        return;
    }
    const QVariantMap &data = *request;
    QWidget *host = m_list->parentWidget();
    const EditRequestsCardBody body = editRequestsCardBody(48);
    QWidget *content = body.content;
    QVBoxLayout *column = body.column;
    QHBoxLayout *top = body.top;
    QLabel *name = NorvoWidgetKit::boldLabel(RecordText::first(data, {u"teacherName"_s}, u"مدرس"_s), content, 1.3);
    name->setObjectName(u"committeeEditReviewTeacher"_s);
    top->addWidget(name, 1, Qt::AlignVCenter);
    if (const std::optional<QString> chip = statusChip(data)) {
        QLabel *chipLabel = NorvoWidgetKit::centredLabel(*chip, u"committeeEditReviewChip"_s, content);
        // Keeps the chip on a single line, leaving the name to use the remaining width.
        chipLabel->setWordWrap(false);
        chipLabel->setStyleSheet(u"background: #ECEFF1; color: #37474F; border-radius: 12px; padding: 4px 12px;"_s);
        top->addWidget(chipLabel, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);
    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: #DCE4EE;"_s);
    column->addWidget(line);
    // Each missing part gets its own dash: grade 5 without a section reads "5 / -". The lambda
    // refers to the local data and must not outlive this call.
    const auto orDash = [&data](const QString &key) {
        const QString text = RecordText::of(data, key).trimmed();
        return text.isEmpty() ? u"-"_s : text;
    };
    const auto info = [content, column](const QString &objectName, const QString &label, const QString &value) {
        auto *row = new _InfoLine(label, value, content);
        row->setObjectName(objectName);
        column->addWidget(row);
    };
    info(u"committeeEditReviewSchool"_s, u"المدرسة"_s, orDash(u"schoolName"_s));
    info(u"committeeEditReviewSubject"_s, u"المادة"_s, orDash(u"subjectName"_s));
    info(u"committeeEditReviewClass"_s, u"الصف / الشعبة"_s, orDash(u"gradeName"_s) + u" / "_s + orDash(u"sectionName"_s));
    const QString reason = RecordText::of(data, u"reason"_s).trimmed();
    auto *reasonHolder = new QWidget(content);
    reasonHolder->setAttribute(Qt::WA_TranslucentBackground);
    auto *reasonColumn = new QVBoxLayout(reasonHolder);
    reasonColumn->setContentsMargins(0, 0, 0, 0);
    reasonColumn->setSpacing(4);
    reasonColumn->addWidget(NorvoWidgetKit::boldLabel(u"سبب طلب فتح الخطة"_s, reasonHolder));
    reasonColumn->addWidget(
        editRequestsReasonBox(reason.isEmpty() ? u"لم يذكر المدرس سبباً"_s : reason, u"committeeEditReviewReason"_s, reasonHolder));
    column->addWidget(reasonHolder);

    // The buttons exist for a pending request alone; an answered one can be read but not decided
    // again here.
    if (RecordText::of(data, u"status"_s) == u"pending"_s) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        m_reject = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Cross, QColor(kEditRequestsRed)), u"رفض"_s,
                                   content);
        m_reject->setObjectName(u"committeeEditReviewReject"_s);
        DovraneTheme::setVariant(m_reject, u"outlined"_s);
        m_reject->setStyleSheet(u"QPushButton { color: #C62828; border-color: #C62828; }"_s);
        m_approve = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Check, Qt::white),
                                    u"موافقة وفتح الخطة"_s, content);
        m_approve->setObjectName(u"committeeEditReviewApprove"_s);
        DovraneTheme::setVariant(m_approve, u"filled"_s);
        m_approve->setStyleSheet(u"QPushButton { background: #1B5E20; color: white; }"_s);
        actions->addWidget(m_reject, 1);
        actions->addWidget(m_approve, 1);
        column->addLayout(actions);
        const QPointer<CommitteeMonthlyEditRequestReviewPage> self(this);
        connect(m_reject, &QPushButton::clicked, this, [self] {
            // decisionFinished tells that the attempt is over, not that it succeeded: it also
            // follows a cancelled refusal or a failed write, provided the page still exists.
            if (self)
                QCoro::connect(self->_decide(false), self.data(), [self] { Q_EMIT self->decisionFinished(); });
        });
        connect(m_approve, &QPushButton::clicked, this, [self] {
            if (self)
                QCoro::connect(self->_decide(true), self.data(), [self] { Q_EMIT self->decisionFinished(); });
        });
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(18, 16, 18, 16), Qt::white, std::nullopt, 20);
    card->setObjectName(u"committeeEditReviewCard"_s);
    card->setParent(host);
    m_list->addWidget(card);
    // Holds the card at the top of the scroll area.
    m_list->addStretch(1);
    m_message->hide();
    m_scroll->show();
    Q_EMIT shown();
}

// The flag turns away a second decision in code and the disabled buttons show it to the user. The
// buttons are tested because they are created for pending requests only.
void CommitteeMonthlyEditRequestReviewPage::setBusy(bool busy)
{
    m_busy = busy;
    if (m_reject)
        m_reject->setEnabled(!busy);
    if (m_approve)
        m_approve->setEnabled(!busy);
}

// Approving sends the answer at once, while refusing first asks for an optional note. The page is
// busy from the first step until the attempt has failed or been cancelled.
QCoro::Task<> CommitteeMonthlyEditRequestReviewPage::_decide(bool approve)
{
    if (m_busy)
        co_return;
    QPointer self(this);
    QString note;
    if (!approve) {
        // The busy flag holds the second button while the dialog is open.
        setBusy(true);
        QDialog *dialog = NorvoDialogs::create(this, u"رفض طلب فتح الخطة"_s, u"committeeEditRejectDialog"_s);
        // Relies on the dialog being created with a vertical box layout; another kind would make
        // this cast invalid.
        auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
        auto *field = new QPlainTextEdit(dialog);
        field->setObjectName(u"committeeEditRejectNote"_s);
        NorvoWidgetKit::setUpTextBox(field, 2, 5);
        layout->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة الرفض (اختياري)"_s, field, dialog));
        layout->addWidget(field);
        // The text is copied out while it is typed, so the note can be read after the dialog has
        // closed without touching its field.
        auto text = std::make_shared<QString>();
        connect(field, &QPlainTextEdit::textChanged, dialog, [text, field] { *text = field->toPlainText(); });
        const NorvoWidgetKit::ConfirmRow row = NorvoWidgetKit::confirmRow(
            dialog, u"تأكيد الرفض"_s, u"committeeEditRejectConfirm"_s, u"committeeEditRejectCancel"_s);
        layout->addLayout(row.row);
        connect(row.confirm, &QPushButton::clicked, dialog, &QDialog::accept);
        connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        const int answer = co_await NorvoDialogs::run(dialog);
        // The page can disappear while the dialog waits for an answer, so nothing of it is used
        // before this check.
        if (!self)
            co_return;
        // Released before the answer is looked at, so that cancelling leaves both buttons usable.
        // On confirmation the page turns busy again below without suspending in between, so no
        // click can slip through.
        setBusy(false);
        if (answer != QDialog::Accepted)
            co_return;
        // An empty note is accepted; the label calls it optional.
        note = text->trimmed();
    }
    // Covers approval as well, which has not set the flag so far and goes on with an empty note.
    setBusy(true);
    auto deciding =
        CommitteeEditRequestDecision::record(this, approve, m_editRequestId, note, u"تعذر معالجة الطلب: "_s);
    const bool recorded = co_await std::move(deciding);
    if (!self)
        co_return;
    if (!recorded) {
        // The failure has already been shown by record(), so it is enough to allow another try.
        setBusy(false);
        co_return;
    }
    // The page stays busy after success, so a second answer cannot be sent while it is being
    // closed.
    NorvoSnackBar::show(this, approve ? u"تمت الموافقة على فتح الخطة لمرة واحدة"_s : u"تم رفض طلب فتح الخطة"_s);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this, true);
}
