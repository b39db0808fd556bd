/*
 * Shows a manager one school's submission switch and the requests that wait for approval, both
 * kept live by streams. The school stream feeds showSchool and the query stream feeds
 * showRequests; each redraws its part from the page's members, so a redraw may happen at any
 * moment. Clicks start the coroutines _setGlobal and _decide, which mark themselves busy, wait for
 * the service and report in a bar. They don't edit the shown records: a new switch position or
 * request status comes back through the streams. The constructor must build the widgets before the
 * first draw and before the streams are connected.
 */
#include "timetables/manager_teacher_submission_control_page.h"

#include "dovrane_theme.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/firestore/timestamp.h"
#include "timetables/teacher_submission_control_service.h"
#include "timetables/teacher_submission_global_switch.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_avatar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSubmissionClosedRed = 0xFFDC2626;
constexpr QRgb kSubmissionOpenGreen = 0xFF16A34A;

QLabel *submissionControlLabel(const QString &text, const QString &objectName, QWidget *parent, QRgb colour,
                               bool bold = false)
{
    // boldLabel isn't given the object name, so the name is set again below for both kinds of
    // label.
    QLabel *label = bold ? NorvoWidgetKit::boldLabel(text, parent) : NorvoWidgetKit::label(text, objectName, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // name() drops the alpha byte and yields a style sheet colour, so 0xFFDC2626 becomes
    // "#dc2626".
    label->setStyleSheet(u"color: %1;"_s.arg(QColor(colour).name()));
    return label;
}

// The chip of a request's status: its text and colour.
struct SubmissionStatusChip
{
    QString text;
    QRgb colour;
};

// The comparison is exact. Any text other than the two decided values falls through to the waiting
// chip.
SubmissionStatusChip submissionStatusChip(const QString &status)
{
    if (status == u"approved"_s)
        return {u"تمت الموافقة"_s, 0xFF15803D};
    if (status == u"rejected"_s)
        return {u"لم تتم الموافقة"_s, 0xFFB91C1C};
    return {u"بانتظار الموافقة"_s, 0xFFD97706};
}

// The screen's mark-read call on open; its failure is not shown.
QCoro::Task<> submissionMarkReadQuietly(QString schoolId)
{
    try {
        // The id is taken by value, so it lives in the coroutine's own frame for the whole wait,
        // whatever happens to the caller's string.
        co_await TeacherSubmissionControlService::markSchoolRequestsRead(schoolId);
    } catch (const std::exception &e) {
        // The exception ends here, so the task completes normally and the screen works on with
        // nothing but a log line.
        qDebug().noquote() << "ManagerTeacherSubmissionControlPage:" << e.what();
    }
}

} // namespace

// Builds the widgets from top to bottom, draws a first state without data, then subscribes to the
// school record and the requests. The stream handlers use the widget members directly, so those
// must exist before the connections are made.
ManagerTeacherSubmissionControlPage::ManagerTeacherSubmissionControlPage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId))
{
    setObjectName(u"managerTeacherSubmissionControlPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"قفل التحضير والكوز"_s, u"teacherSubmissionControl"_s);

    QVBoxLayout *column = nullptr;
    // The call hands back the list's layout through the column pointer; everything that scrolls is
    // added to it afterwards.
    auto *scroll = DovraneScrollList::column(u"teacherSubmissionControlList"_s, QMargins(16, 8, 16, 16), 12, &column);

    // 1. The switch card.
    auto *switchRow = new QWidget;
    auto *switchColumn = new QVBoxLayout(switchRow);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // An empty layout that keeps the badge's place at the start of the row. showSchool puts a new
    // badge into it on each redraw, without disturbing the texts and the switch beside it.
    m_badgeSlot = new QHBoxLayout;
    m_badgeSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_badgeSlot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(submissionControlLabel(u"السماح العام للمدرسين"_s, u"teacherSubmissionControlTitle"_s, switchRow,
                                            DovraneTheme::navy, true));
    // Left empty here, because showSchool writes the sentence that fits the current state.
    m_stateLine = submissionControlLabel(QString(), u"teacherSubmissionControlState"_s, switchRow, 0xFF475569);
    texts->addWidget(m_stateLine);
    row->addLayout(texts, 1);
    m_switch = new QCheckBox(switchRow);
    m_switch->setObjectName(u"teacherSubmissionControlSwitch"_s);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    switchColumn->addLayout(row);
    m_closedNote = submissionControlLabel(
        u"عند الإيقاف، نفس التحضير أو الكوز يُحفظ بانتظار الموافقة. الموافقة تنشره مباشرة للصف والشعبة، ولا يحتاج المدرس إلى إرساله مرة ثانية."_s,
        u"teacherSubmissionControlNote"_s, switchRow, 0xFF64748B);
    switchColumn->addWidget(m_closedNote);
    auto *switchCard = new DovraneWatermarkCard(switchRow, QMargins(16, 16, 16, 16));
    switchCard->setObjectName(u"teacherSubmissionControlSwitchCard"_s);
    column->addWidget(switchCard);

    // The switch shows the school record only: a click is put back at once and the change asked for.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool checked) {
        // By the time clicked arrives, the box has already flipped. With m_enabled true, a click
        // delivers checked as false: the box goes back to true and _setGlobal(false) is asked for.
        // Blocking the signals keeps this correction from being announced as another toggle.
        m_switch->blockSignals(true);
        m_switch->setChecked(m_enabled);
        m_switch->blockSignals(false);
        QCoro::connect(_setGlobal(checked), this, [] {});
    });

    // 2. The heading.
    column->addWidget(submissionControlLabel(u"التحاضير والكوزات بانتظار القرار"_s,
                                             u"teacherSubmissionControlHeading"_s, nullptr, DovraneTheme::navy, true));

    // 3. The requests.
    auto *requests = new QWidget;
    requests->setObjectName(u"teacherSubmissionControlRequests"_s);
    requests->setAttribute(Qt::WA_TranslucentBackground);
    m_requestsColumn = new QVBoxLayout(requests);
    m_requestsColumn->setContentsMargins(0, 0, 0, 0);
    m_requestsColumn->setSpacing(10);
    column->addWidget(requests);
    // Takes up the spare height, so that a short list stays at the top rather than spreading out.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    // The first draw, before either stream has delivered: the switch appears open, as m_enabled
    // starts, and the requests part shows its progress bar.
    showSchool(true);
    showRequests();

    m_schoolStream = TeacherSubmissionControlService::schoolStream(m_schoolId);
    connect(m_schoolStream.data(), &DocumentSnapshotStream::snapshot, this, [this](const DocumentSnapshot &school) {
        // A snapshot without data is passed on as an empty map, so the service's rule decides the
        // state in that case too.
        showSchool(TeacherSubmissionControlService::submissionEnabledFromSchool(school.data().value_or(QVariantMap())));
    });
    connect(m_schoolStream.data(), &DocumentSnapshotStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "ManagerTeacherSubmissionControlPage:" << message;
        showSchool(true);
    });

    m_requestsStream = TeacherSubmissionControlService::requestsStream(m_schoolId);
    connect(m_requestsStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_requests = snapshot;
        // A fresh snapshot ends an earlier error. Without this, showRequests would go on showing
        // the message, since it looks at the error first.
        m_requestsError.clear();
        showRequests();
    });
    connect(m_requestsStream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        // m_requests is left as it was; the error text alone is enough to make showRequests show
        // the failure in place of the list.
        m_requestsError = message;
        showRequests();
    });

    // After the first frame: the school's requests count as read from now on.
    QTimer::singleShot(0, this, [this] { QCoro::connect(submissionMarkReadQuietly(m_schoolId), this, [] {}); });
}

// Releasing the streams ends both subscriptions.
ManagerTeacherSubmissionControlPage::~ManagerTeacherSubmissionControlPage() = default;

// Redraws the whole switch card for one state. It also records that state in m_enabled, the value
// the click handler puts the box back to.
void ManagerTeacherSubmissionControlPage::showSchool(bool enabled)
{
    m_enabled = enabled;
    // There is no badge on the first call. Later the old one is deleted when control returns to
    // the event loop, and the pointer is replaced straight away, so it doesn't keep pointing at
    // the old badge.
    if (m_badge)
        m_badge->deleteLater();
    m_badge = new DovraneIconBadge(enabled ? TeacherSubmissionLockIcons::open() : TeacherSubmissionLockIcons::closed(),
                                   QColor(enabled ? kSubmissionOpenGreen : kSubmissionClosedRed), 48);
    // The object name tells the two states apart, so the badge can be found by what it shows.
    m_badge->setObjectName(enabled ? u"teacherSubmissionControlBadgeOpen"_s : u"teacherSubmissionControlBadgeClosed"_s);
    m_badgeSlot->addWidget(m_badge);
    m_stateLine->setText(enabled ? u"مفتوح: التحضير والكوز الجديدان ينزلان مباشرة للطلاب."_s
                                 : u"موقوف: التحضير والكوز يُرسلان للإدارة أولاً للموافقة قبل ظهورهما للطلاب."_s);
    // Drawing the record must not look like a change made by the user, so the box emits nothing
    // while it is set.
    m_switch->blockSignals(true);
    m_switch->setChecked(enabled);
    m_switch->blockSignals(false);
    // A snapshot can arrive while _setGlobal is still waiting. Taking the busy mark into account
    // keeps the switch disabled until that change has ended.
    m_switch->setEnabled(!m_switchBusy);
    m_closedNote->setVisible(!enabled);
}

// Rebuilds the requests part from the members alone. The cases are tested in order: an error, no
// snapshot yet, an empty snapshot, then the cards. Both the stream handlers and _decide call it
// after changing one of those members.
void ManagerTeacherSubmissionControlPage::showRequests()
{
    NorvoWidgetKit::clearLayout(m_requestsColumn);
    if (!m_requestsError.isEmpty()) {
        m_requestsColumn->addWidget(submissionControlLabel(u"تعذر تحميل الطلبات: "_s + m_requestsError,
                                                           u"teacherSubmissionControlError"_s, nullptr, 0xFFB91C1C));
        return;
    }
    // No value means that no snapshot has arrived yet, which differs from a snapshot with no
    // documents, handled below.
    if (!m_requests) {
        auto *progress = new QProgressBar;
        progress->setObjectName(u"teacherSubmissionControlLoading"_s);
        // An equal minimum and maximum of 0 makes Qt draw a moving busy bar instead of a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(220);
        m_requestsColumn->addWidget(progress, 0, Qt::AlignHCenter);
        return;
    }
    if (m_requests->isEmpty()) {
        auto *text = submissionControlLabel(u"لا توجد تحاضير أو كوزات بانتظار الموافقة حالياً."_s,
                                            u"teacherSubmissionControlEmpty"_s, nullptr, 0xFF475569);
        text->setAlignment(Qt::AlignCenter);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 20, 16, 20));
        card->setObjectName(u"teacherSubmissionControlEmptyCard"_s);
        m_requestsColumn->addWidget(card);
        return;
    }
    // A list of its own, since the sort reorders it while the stored snapshot keeps its order.
    QList<QueryDocumentSnapshot> requests = m_requests->documents();
    // Newest first. Requests with equal times keep their order from the snapshot, so they don't
    // swap places between redraws. One without a readable time counts as the epoch and so comes
    // after those with present-day dates.
    std::stable_sort(requests.begin(), requests.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return _dateValue(a[u"createdAt"_s]) > _dateValue(b[u"createdAt"_s]);
    });
    for (const QueryDocumentSnapshot &request : requests)
        m_requestsColumn->addWidget(requestCard(request));
}

// Builds the card of one request from its record and the m_deciding set. The card has no parent
// yet; adding it to the requests layout gives it an owner.
QWidget *ManagerTeacherSubmissionControlPage::requestCard(const QueryDocumentSnapshot &request)
{
    const QVariantMap data = request.data();
    // A record without a status is read as pending, and so gets the waiting chip and the two
    // decision buttons.
    const QString status = RecordText::of(data, u"status"_s, u"pending"_s);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    // The requesting teacher.
    head->addWidget(new DovraneIconAvatar(TeacherSubmissionLockIcons::person(), 40, content), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(submissionControlLabel(RecordText::of(data, u"teacherName"_s, u"مدرس"_s),
                                          u"teacherSubmissionRequestTeacher"_s, content, DovraneTheme::navy, true));
    const QString time = _dateText(data.value(u"createdAt"_s));
    // _dateText returns nothing for a missing or unreadable time, and then the line is left out
    // altogether.
    if (!time.isEmpty())
        who->addWidget(submissionControlLabel(time, u"teacherSubmissionRequestTime"_s, content, 0xFF64748B));
    head->addLayout(who, 1);
    const SubmissionStatusChip chip = submissionStatusChip(status);
    auto *chipLabel = new QLabel(chip.text, content);
    chipLabel->setObjectName(u"teacherSubmissionRequestChip"_s);
    chipLabel->setTextFormat(Qt::PlainText);
    chipLabel->setProperty("chipColour", QColor(chip.colour).name());
    // The background is the text colour at 185 percent brightness. For the approved green, the
    // strongest channel rises from 128 to about 237.
    chipLabel->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: 700; }"_s
                                 .arg(QColor(chip.colour).name(), QColor(chip.colour).lighter(185).name()));
    head->addWidget(chipLabel, 0, Qt::AlignTop);
    column->addLayout(head);

    QStringList details;
    // The order of the keys is the order on the card. Blank values are dropped before joining, so
    // a record with just a subject and a grade shows two parts and no stray separator.
    for (const QString &key : {u"typeLabel"_s, u"subject"_s, u"gradeName"_s, u"sectionName"_s}) {
        const QString value = RecordText::of(data, key).trimmed();
        if (!value.isEmpty())
            details << value;
    }
    column->addWidget(submissionControlLabel(u"تفاصيل الإرسال"_s, u"teacherSubmissionRequestDetailsTitle"_s, content,
                                             DovraneTheme::navy, true));
    column->addWidget(submissionControlLabel(details.join(u" • "_s), u"teacherSubmissionRequestDetails"_s, content,
                                             0xFF334155));
    const QString note = RecordText::of(data, u"note"_s).trimmed();
    // The heading and the text appear together or not at all, so a blank note leaves no empty
    // section. The reason below follows the same rule.
    if (!note.isEmpty()) {
        column->addWidget(submissionControlLabel(u"محتوى الإرسال"_s, u"teacherSubmissionRequestNoteTitle"_s, content,
                                                 DovraneTheme::navy, true));
        column->addWidget(submissionControlLabel(note, u"teacherSubmissionRequestNote"_s, content, 0xFF334155));
    }
    const QString reason = RecordText::of(data, u"reason"_s).trimmed();
    if (!reason.isEmpty()) {
        column->addWidget(submissionControlLabel(u"سبب الطلب"_s, u"teacherSubmissionRequestReasonTitle"_s, content,
                                                 DovraneTheme::navy, true));
        column->addWidget(submissionControlLabel(reason, u"teacherSubmissionRequestReason"_s, content, 0xFF334155));
    }

    if (status == u"pending"_s) {
        // Cards are rebuilt on every redraw, so a disabled state kept on the old buttons would be
        // lost. It is read from m_deciding instead, which outlives the card.
        const bool busy = m_deciding.contains(request.id());
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *approve = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"موافقة ونشر"_s, content);
        approve->setObjectName(u"teacherSubmissionRequestApprove"_s);
        DovraneTheme::setVariant(approve, u"filled"_s);
        approve->setEnabled(!busy);
        auto *reject = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"رفض"_s, content);
        reject->setObjectName(u"teacherSubmissionRequestReject"_s);
        DovraneTheme::setVariant(reject, u"outlined"_s);
        reject->setEnabled(!busy);
        buttons->addWidget(approve, 1);
        buttons->addWidget(reject, 1);
        column->addLayout(buttons);
        // The lambda keeps its own copy of the request, and _decide takes another. This matters
        // because _decide redraws the list as soon as it starts, which replaces the card that this
        // button belongs to.
        connect(approve, &QPushButton::clicked, this, [this, request] { QCoro::connect(_decide(request, true), this, [] {}); });
        connect(reject, &QPushButton::clicked, this, [this, request] { QCoro::connect(_decide(request, false), this, [] {}); });
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14));
    card->setObjectName(u"teacherSubmissionRequest-"_s + request.id());
    card->setProperty("requestId", request.id());
    return card;
}

// Runs one switch change at a time: a second call during the wait returns at once, without a
// signal. The box isn't moved here; it follows the school stream through showSchool.
QCoro::Task<> ManagerTeacherSubmissionControlPage::_setGlobal(bool enabled)
{
    if (m_switchBusy)
        co_return;
    // Becomes null if the page is destroyed during the wait. The check after co_await then leaves
    // before any member is touched.
    QPointer self(this);
    m_switchBusy = true;
    m_switch->setEnabled(false);
    // Takes a message for each direction: the first tells that direct sending was opened, the
    // second that it was stopped.
    auto setting = TeacherSubmissionGlobalSwitch::set(
        this, enabled, m_schoolId, u"تم فتح الإرسال العام. أي تحضير أو كوز جديد ينزل مباشرة."_s,
        u"تم إيقاف الإرسال المباشر. أي تحضير أو كوز جديد يحتاج موافقة الإدارة."_s);
    co_await std::move(setting);
    if (!self)
        co_return;
    m_switchBusy = false;
    m_switch->setEnabled(true);
    Q_EMIT switchChangeFinished();
}

// Carries out one approval or rejection. The request is taken by value because the coroutine
// outlasts the click that started it. Different requests may be decided at the same time, as the
// busy mark is kept per request id.
QCoro::Task<> ManagerTeacherSubmissionControlPage::_decide(QueryDocumentSnapshot request, bool approve)
{
    const QString teacherId = RecordText::of(request.data(), u"teacherId"_s).trimmed();
    const QString requestId = request.id();
    // A request without a teacher id, or one already being decided, ends here with no bar and no
    // decisionFinished signal.
    if (teacherId.isEmpty() || m_deciding.contains(requestId))
        co_return;
    QPointer self(this);
    m_deciding.insert(requestId);
    // Redraws at once, so that the new entry in m_deciding disables both buttons of this card
    // before the service is called.
    showRequests();
    // A local copy stays valid for the service call even if the page and its member go away during
    // the wait.
    const QString schoolId = m_schoolId;
    QString failure;
    try {
        if (approve)
            co_await TeacherSubmissionControlService::approveRequest(requestId, schoolId, teacherId);
        else
            co_await TeacherSubmissionControlService::rejectRequest(requestId, schoolId, teacherId);
    } catch (const std::exception &e) {
        // The text is just kept for now. The page may be gone by this time, so the bar has to wait
        // for the check below.
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(this, approve ? u"تمت الموافقة ونشر المحتوى للطلاب."_s : u"تم رفض الطلب ولن يظهر للطلاب."_s);
    else
        NorvoSnackBar::show(this, (approve ? u"تعذر اعتماد الطلب: "_s : u"تعذر رفض الطلب: "_s) + failure);
    // The mark must go before the redraw. If the request is still pending, for example after a
    // failure, its buttons then come back enabled for another try.
    m_deciding.remove(requestId);
    showRequests();
    Q_EMIT decisionFinished(requestId);
}

// Tests the stored types before falling back to parsing text, and returns a date in every case, so
// the sort in showRequests can compare any two records.
QDateTime ManagerTeacherSubmissionControlPage::_dateValue(const QVariant &value)
{
    // Timestamp is a custom type without a built-in type id, so it is recognised by its meta type.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.isValid() && !value.isNull()) {
        if (const auto parsed = Timestamp::parse(RecordText::of(value)))
            return parsed->toDate();
    }
    // The epoch stands for "no date". _dateText turns it into an empty string.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

QString ManagerTeacherSubmissionControlPage::_dateText(const QVariant &value)
{
    const QDateTime date = _dateValue(value);
    // A time of exactly zero milliseconds is taken as missing, because _dateValue gives that same
    // value for anything it can't read.
    if (!date.isValid() || date.toMSecsSinceEpoch() == 0)
        return QString();
    const QDateTime local = date.toLocalTime();
    const int hour = local.time().hour();
    // Hour 0 and hour 12 both become 12, while 13 becomes 1 and 23 becomes 11.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    // The minute alone is padded to two digits: 15:05 on 7 March 2025 gives "2025/3/7 - 3:05 م".
    // The day half is chosen from the 24-hour value, since hour12 no longer tells morning from
    // afternoon.
    return u"%1/%2/%3 - %4:%5 %6"_s.arg(local.date().year())
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(hour12)
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? u"ص"_s : u"م"_s);
}
