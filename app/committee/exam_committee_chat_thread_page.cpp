/*
 * Shows one conversation between an exam committee and a teacher of a school, and sends new
 * messages into it. Two live queries, the thread's chat and the messages addressed to the teacher,
 * each store their latest snapshot and call rebuild(), which merges, sorts and redraws the whole
 * list. A changed number of messages also marks the thread read and scrolls to the end. A sent
 * message is not added locally; it appears once a query delivers it. Presence is reported from the
 * first paint on, renewed by a timer, and withdrawn when the application loses focus or the page
 * is destroyed.
 */
#include "committee/exam_committee_chat_thread_page.h"

#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_scroll_list.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::chrono::milliseconds chatThreadPresencePeriod{25000};

// The title treats every role but this one as the teacher's side, whereas marking system messages
// read asks for the role "teacher" exactly.
const QString kChatThreadCommitteeRole = u"examCommittee"_s;

QLabel *chatThreadLabel(const QString &text, const QString &objectName, QWidget *parent, qreal scale, bool bold,
                        const QString &colour)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    QFont font = NorvoWidgetKit::scaled(label->font(), scale);
    if (bold)
        font = NorvoWidgetKit::bold(font);
    label->setFont(font);
    // The transparent background lets a bubble's gradient or a card's tint show behind the text.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour));
    return label;
}

} // namespace

std::chrono::milliseconds ExamCommitteeChatThreadPage::presencePeriod()
{
    return chatThreadPresencePeriod;
}

// The constructor copies the period into its timer, so a change reaches only pages created
// afterwards.
void ExamCommitteeChatThreadPage::setPresencePeriod(std::chrono::milliseconds period)
{
    chatThreadPresencePeriod = period;
}

// The thread id is computed from m_thread because the parameter has already been moved from.
// Members are initialised in the order of their declaration, so m_thread must stay declared before
// m_threadId.
ExamCommitteeChatThreadPage::ExamCommitteeChatThreadPage(Thread thread, QWidget *parent)
    : QWidget(parent), m_thread(std::move(thread)),
      m_threadId(ExamCommitteeService::committeeChatThreadId(m_thread.committeeUid, m_thread.schoolId,
                                                             m_thread.teacherUid))
{
    setObjectName(u"examCommitteeChatThreadPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(0xF6, 0xF8, 0xFB));
    setPalette(ground);

    // The title: the other side's name over the school's.
    const bool teacherViews = m_thread.viewerRole != kChatThreadCommitteeRole;
    QLabel *title = nullptr;
    QHBoxLayout *bar = DovranePageBar::create(this, teacherViews ? m_thread.committeeName : m_thread.teacherName,
                                              u"chatThread"_s, &title);
    title->setFont(NorvoWidgetKit::bold(title->font()));
    QLabel *school = chatThreadLabel(m_thread.schoolName, u"chatThreadSchool"_s, this, 0.85, false, u"#6B7280"_s);
    school->setAlignment(Qt::AlignCenter);

    // The list, or the framed box that invites the first message.
    m_emptyBox = new QFrame(this);
    m_emptyBox->setObjectName(u"chatThreadEmptyBox"_s);
    m_emptyBox->setStyleSheet(
        u"#chatThreadEmptyBox { background: white; border: 1px solid #DCE4EE; border-radius: 18px; }"_s);
    m_empty = chatThreadLabel(u"ابدأ المراسلة من هنا"_s, u"chatThreadEmpty"_s, m_emptyBox, 1.0, false, u"#4B5563"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    auto *emptyColumn = new QVBoxLayout(m_emptyBox);
    emptyColumn->setContentsMargins(28, 20, 28, 20);
    emptyColumn->addWidget(m_empty);
    m_scroll = DovraneScrollList::column(u"chatThreadList"_s, QMargins(14, 8, 14, 8), 8, &m_list, this);
    m_scroll->setObjectName(u"chatThreadScroll"_s);
    // Hidden until rebuild() finds a message; from then on exactly one of the list and the
    // invitation is shown.
    m_scroll->hide();
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(240);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // setValue() does not emit actionTriggered, so the animation's own steps are not taken for a
    // manual scroll and leave followEnd as it is.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });

    // The input and its send button (a spinner while a message goes out).
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(u"chatThreadInput"_s);
    m_input->setPlaceholderText(u"اكتب رسالة..."_s);
    NorvoWidgetKit::setUpTextBox(m_input, 1, 4);
    const auto fitInput = [this] {
        // A plain text document reports its height in lines, not pixels. The box grows from one to
        // four lines; longer text scrolls inside it.
        const int lines = std::clamp(int(m_input->document()->size().height()), 1, 4);
        // With a line spacing of 20 and a document margin of 4, one line gives 20 + 8 + 4 = 32
        // pixels and three lines give 72.
        const int height = lines * m_input->fontMetrics().lineSpacing() + 2 * int(m_input->document()->documentMargin()) + 4;
        m_input->setStyleSheet(u"QPlainTextEdit { min-height: %1px; max-height: %1px; }"_s.arg(height));
    };
    connect(m_input, &QPlainTextEdit::textChanged, this, fitInput);
    // textChanged has not fired yet, so the empty box gets its one-line height here.
    fitInput();
    m_send = new QPushButton(this);
    m_send->setObjectName(u"chatThreadSend"_s);
    m_send->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    m_send->setFixedSize(48, 48);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(u"QPushButton { border-radius: 24px; background: #155FA0; min-height: 0; }"_s);
    connect(m_send, &QPushButton::clicked, this, [this] { QCoro::connect(send(), this, [] {}); });
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(u"chatThreadSending"_s);
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    m_sendStack = new QStackedWidget(this);
    // The order fixes the indexes setSending() uses: 0 for the button, 1 for the spinner.
    m_sendStack->addWidget(m_send);
    m_sendStack->addWidget(spinner);
    m_sendStack->setFixedSize(48, 48);
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(12, 8, 12, 12);
    inputRow->setSpacing(8);
    inputRow->addWidget(m_input, 1);
    // Aligned to the bottom, so the button stays beside the last line as the input grows.
    inputRow->addWidget(m_sendStack, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(school);
    // While the list is hidden, this stretch and the one after it share the free space equally and
    // centre the invitation. Once the list shows, its factor of 1000 against 1 + 1 leaves them
    // almost nothing.
    layout->addStretch(1);
    layout->addWidget(m_emptyBox, 0, Qt::AlignCenter);
    layout->addWidget(m_scroll, 1000);
    layout->addStretch(1);
    layout->addLayout(inputRow);

    // A manual scroll away from the end stops following the end as the list grows.
    QScrollBar *scrollBar = m_scroll->verticalScrollBar();
    connect(scrollBar, &QScrollBar::actionTriggered, this, [this] { m_scroll->setProperty("followEnd", false); });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this, scrollBar](int, int maximum) {
        // The range grows in steps as new rows are laid out, and each step moves the view to the
        // new end. A running animation is left alone, since a jump in the middle of it would make
        // the list jerk.
        if (m_scroll->property("followEnd").toBool() && m_scrollAnimation->state() != QAbstractAnimation::Running)
            scrollBar->setValue(maximum);
    });

    // The two live queries: whichever delivers, the list is built anew from the latest of both; a
    // query that fails drops its messages until it delivers again.
    m_chatStream = ExamCommitteeService::committeeChatMessages(m_threadId);
    // The streams are connected last because rebuild() needs the list, the empty box and the
    // scroll area to exist.
    connect(m_chatStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_chat = snapshot;
        rebuild();
    });
    connect(m_chatStream.data(), &QuerySnapshotStream::error, this, [this] {
        m_chat.reset();
        rebuild();
    });
    m_addressedStream = ExamCommitteeService::teacherMessages(m_thread.teacherUid);
    connect(m_addressedStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_addressed = snapshot;
        rebuild();
    });
    connect(m_addressedStream.data(), &QuerySnapshotStream::error, this, [this] {
        m_addressed.reset();
        rebuild();
    });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &ExamCommitteeChatThreadPage::applicationStateChanged);
    m_presenceTimer = new QTimer(this);
    m_presenceTimer->setInterval(chatThreadPresencePeriod);
    // The timer keeps running while the application is inactive, but then its ticks report
    // nothing.
    connect(m_presenceTimer, &QTimer::timeout, this, [this] {
        if (m_active)
            setPresence(true);
    });
    m_presenceTimer->start();
}

ExamCommitteeChatThreadPage::~ExamCommitteeChatThreadPage()
{
    // Both sources that could report presence again are cut off before the final withdrawal, so
    // that "absent" is the last report this page makes.
    disconnect(qGuiApp, nullptr, this, nullptr);
    m_presenceTimer->stop();
    setPresence(false);
}

void ExamCommitteeChatThreadPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_painted)
        return;
    // Set before the work is queued, so later paints do not queue it again. The zero timer moves
    // the work out of the paint event, to a point where the page is visible and scrollToBottom()
    // does not return early.
    m_painted = true;
    QTimer::singleShot(0, this, &ExamCommitteeChatThreadPage::afterFirstFrame);
}

void ExamCommitteeChatThreadPage::afterFirstFrame()
{
    setPresence(true);
    markCurrentMessagesRead();
    scrollToBottom(false);
}

void ExamCommitteeChatThreadPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Bubbles take at most 80 % of the width, system cards 88 %.
    for (QWidget *item : m_scroll->widget()->findChildren<QWidget *>()) {
        // The search also returns the labels and layout rows inside the bubbles; only frames that
        // carry a share are resized. The share is of the page's width, not the list's: at 1000
        // pixels a bubble may take 800 and a card 880.
        const QVariant share = item->property("widthShare");
        if (share.isValid())
            item->setMaximumWidth(int(width() * share.toReal()));
    }
    // New widths wrap the text differently and change the heights, so the old scroll position no
    // longer points at the same message.
    scrollToBottom(false);
}

void ExamCommitteeChatThreadPage::applicationStateChanged(Qt::ApplicationState state)
{
    // Every state other than active, such as inactive, hidden or suspended, counts as having left.
    // Coming back reports presence at once instead of waiting for the next tick, and marks what
    // arrived in the meantime as read.
    if (state == Qt::ApplicationActive) {
        m_active = true;
        setPresence(true);
        markCurrentMessagesRead();
        scrollToBottom(false);
    } else {
        m_active = false;
        setPresence(false);
    }
}

void ExamCommitteeChatThreadPage::setPresence(bool active)
{
    // Not awaited; the service never fails.
    ExamCommitteeService::setCommitteeChatPresence(active, m_thread.schoolId, m_threadId);
}

// Called after the first frame, on return to the application and whenever the number of messages
// changes. The marks run side by side, and neither waits for the other.
void ExamCommitteeChatThreadPage::markCurrentMessagesRead()
{
    // Not awaited: a failed mark leaves the messages unread until the next trigger.
    const auto quietly = [](QCoro::Task<> task) -> QCoro::Task<> {
        // The task is a parameter, so it lives in the coroutine's own frame, and the lambda
        // captures nothing. The work can therefore go on after this method has returned and even
        // after the page is gone.
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            qDebug().noquote() << "ExamCommitteeChatThreadPage:" << NorvoWidgetKit::errorText(e);
        }
    };
    quietly(ExamCommitteeService::markCommitteeChatThreadRead(m_threadId));
    // The committee never marks the teacher's system messages.
    if (m_thread.viewerRole == u"teacher"_s)
        quietly(ExamCommitteeService::markTeacherCommitteeSystemMessagesRead(m_thread.committeeUid, m_thread.schoolId,
                                                                            m_thread.teacherUid));
}

// Also turns followEnd on again after a manual scroll switched it off, so each caller brings the
// reader back to the newest message.
void ExamCommitteeChatThreadPage::scrollToBottom(bool animated)
{
    // Deferred to the next turn of the event loop, because rebuild() calls this just after
    // creating rows that have no final geometry yet. With the page as context, the call is dropped
    // if the page is destroyed first.
    QTimer::singleShot(0, this, [this, animated] {
        // isHidden() reads the list's own flag as set by rebuild(), so an empty thread is skipped
        // here.
        if (!isVisible() || m_scroll->isHidden())
            return;
        // The list's new size first, so that the end is where the last message now is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        m_scroll->setProperty("followEnd", true);
        // An earlier animation may still be heading for an end that has since moved, and would
        // pull the bar back there.
        m_scrollAnimation->stop();
        if (animated && bar->value() != bar->maximum()) {
            // Only a bar that is not yet at the end glides; otherwise it is set directly.
            m_scrollAnimation->setStartValue(bar->value());
            m_scrollAnimation->setEndValue(bar->maximum());
            m_scrollAnimation->start();
        } else {
            bar->setValue(bar->maximum());
        }
    });
}

// Decides whether a message addressed to the teacher belongs in this thread. The recipient must
// match exactly, while a committee or school left empty does not exclude the message.
bool ExamCommitteeChatThreadPage::belongsSystemMessage(const QVariantMap &message) const
{
    // Chat messages are left to the thread's own query; accepting them here as well could list one
    // twice.
    if (RecordText::of(message, u"type"_s) == u"committeeChat"_s)
        return false;
    if (RecordText::of(message, u"recipientUid"_s) != m_thread.teacherUid)
        return false;
    const QString committee = RecordText::of(message, u"committeeUid"_s);
    // A message that names no committee is shown in the teacher's thread with any committee.
    if (!committee.isEmpty() && committee != m_thread.committeeUid)
        return false;
    const QString school = RecordText::of(message, u"schoolId"_s);
    // A single school decides alone, and the list is read only without one. With schoolId A and
    // schoolIds A and B, the message stays out of B's thread; without schoolId it appears in both.
    if (!school.isEmpty())
        return school == m_thread.schoolId;
    const QStringList schools = ExamCommitteeService::stringList(message.value(u"schoolIds"_s));
    // A message that names no school at all belongs to each of the teacher's school threads.
    return schools.isEmpty() || schools.contains(m_thread.schoolId);
}

QDateTime ExamCommitteeChatThreadPage::dateOf(const QVariantMap &message)
{
    const std::optional<QDateTime> time = ExamCommitteeService::dateOf(message.value(u"createdAt"_s));
    if (time && time->isValid())
        return *time;
    // A message without a usable date sorts ahead of those dated after 1970. timeText() gives such
    // a message an empty text, so this substitute is never displayed.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString ExamCommitteeChatThreadPage::timeText(const QVariantMap &message)
{
    const std::optional<QDateTime> time = ExamCommitteeService::dateOf(message.value(u"createdAt"_s));
    if (!time || !time->isValid())
        return {};
    // The reader's own clock: a stored UTC time shown as it is would be hours off in the schools.
    return time->toLocalTime().toString(u"HH:mm"_s);
}

// Builds the list from whatever snapshots are present; a query that has not delivered or has
// failed simply contributes nothing.
void ExamCommitteeChatThreadPage::rebuild()
{
    QList<QVariantMap> listed;
    if (m_chat) {
        for (const QueryDocumentSnapshot &doc : m_chat->documents()) {
            QVariantMap message = doc.data();
            // The two underscored keys exist only in this local copy. The id names the row's
            // widget, and the flag chooses between a bubble and a system card below.
            message.insert(u"_documentId"_s, doc.id());
            message.insert(u"_manualChat"_s, true);
            listed.append(std::move(message));
        }
    }
    if (m_addressed) {
        for (const QueryDocumentSnapshot &doc : m_addressed->documents()) {
            QVariantMap message = doc.data();
            if (!belongsSystemMessage(message))
                continue;
            message.insert(u"_documentId"_s, doc.id());
            message.insert(u"_manualChat"_s, false);
            listed.append(std::move(message));
        }
    }
    // The stable sort keeps messages of equal time in the order they were added: chat before
    // system messages, and within each the order of the query. Undated messages all share one time
    // and so rely on this.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return dateOf(a) < dateOf(b); });
    m_messages = listed;

    NorvoWidgetKit::clearLayout(m_list);
    for (const QVariantMap &message : std::as_const(m_messages)) {
        const bool chat = message.value(u"_manualChat"_s).toBool();
        m_list->addWidget(chat ? bubble(message) : systemCard(message));
    }
    // Takes up the spare height, so a few messages stay together at the top instead of spreading
    // over the list.
    m_list->addStretch(1);
    m_emptyBox->setVisible(m_messages.isEmpty());
    m_scroll->setVisible(!m_messages.isEmpty());

    const int count = int(m_messages.size());
    // A snapshot that changes only fields redraws the rows but leaves the reader where they are.
    // It also keeps read marks from feeding themselves: if a mark brings a new snapshot with the
    // same count, no further mark follows.
    if (count != m_lastCount) {
        m_lastCount = count;
        markCurrentMessagesRead();
        // A lone message is shown without a glide; from two on, the list moves smoothly to the
        // end.
        scrollToBottom(count > 1);
    }
}

QWidget *ExamCommitteeChatThreadPage::bubble(const QVariantMap &message)
{
    const QString id = RecordText::of(message, u"_documentId"_s);
    // Ownership goes by the signed-in user's id, not by the role the page was opened with.
    const bool own = RecordText::of(message, u"senderUid"_s) == ExamCommitteeService::currentUid();
    // Created without a parent; rebuild() adds the row to the list's layout, which hands it to the
    // list's widget.
    auto *row = new QWidget;
    row->setObjectName(u"chatMessage_"_s + id);
    row->setProperty("ownMessage", own);
    auto *frame = new QFrame(row);
    frame->setObjectName(u"chatBubble"_s);
    // resizeEvent() finds the frame by this property. The limit is also set right here, since a
    // row created between two resizes would otherwise have none.
    frame->setProperty("widthShare", 0.8);
    frame->setMaximumWidth(int(width() * 0.8));
    frame->setStyleSheet(
        own ? u"#chatBubble { border-radius: 16px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
              "stop:0 #155FA0, stop:1 #2D7AB8); }"_s
            : u"#chatBubble { border-radius: 16px; background: white; border: 1px solid #DCE4EE; }"_s);
    const QString ink = own ? u"white"_s : u"#1F2937"_s;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(3);
    column->addWidget(
        chatThreadLabel(RecordText::of(message, u"senderName"_s), u"chatBubbleSender"_s, frame, 0.8, true, ink));
    column->addWidget(chatThreadLabel(RecordText::of(message, u"message"_s), u"chatBubbleText"_s, frame, 1.0, false, ink));
    QLabel *time = chatThreadLabel(timeText(message), u"chatBubbleTime"_s, frame, 0.7, false,
                                   own ? u"rgba(255,255,255,0.8)"_s : u"#6B7280"_s);
    // Absolute alignment keeps the time at the physical left; in this right-to-left page a plain
    // left would be mirrored.
    column->addWidget(time, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    // Own messages at the left edge, the other side's at the right, whatever the direction.
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(frame, 0, (own ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute);
    return row;
}

// Draws a notice as a centred card, since it belongs to neither side of the conversation. Like a
// bubble, it is returned without a parent and carries its share of the width for resizeEvent().
QWidget *ExamCommitteeChatThreadPage::systemCard(const QVariantMap &message)
{
    const QString id = RecordText::of(message, u"_documentId"_s);
    auto *row = new QWidget;
    row->setObjectName(u"chatSystemMessage_"_s + id);
    auto *card = new QFrame(row);
    card->setObjectName(u"chatSystemCard"_s);
    card->setProperty("widthShare", 0.88);
    card->setMaximumWidth(int(width() * 0.88));
    card->setStyleSheet(u"#chatSystemCard { border-radius: 16px; background: #FFF8E6; border: 1px solid #F1D9A0; }"_s);
    auto *icon = new DovraneIconBadge(style()->standardIcon(QStyle::SP_MessageBoxInformation), QColor(0xB4, 0x83, 0x1F),
                                      34, card);
    QString title = RecordText::of(message, u"title"_s).trimmed();
    // A title that is missing or only spaces gets a general heading, so the card never starts with
    // an empty line.
    if (title.isEmpty())
        title = u"إشعار اللجنة"_s;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(chatThreadLabel(title, u"chatSystemTitle"_s, card, 1.0, true, u"#7A5A12"_s));
    const QString text = RecordText::of(message, u"message"_s);
    // The trimmed copy serves only as the test; the label shows the text with its own spacing. A
    // blank text adds no label.
    if (!text.trimmed().isEmpty())
        texts->addWidget(chatThreadLabel(text, u"chatSystemText"_s, card, 0.9, false, u"#374151"_s));
    auto *inner = new QHBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(10);
    inner->addWidget(icon, 0, Qt::AlignTop);
    inner->addLayout(texts, 1);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(card, 0, Qt::AlignHCenter);
    return row;
}

void ExamCommitteeChatThreadPage::setSending(bool sending)
{
    // The flag is what send() checks; the stack only shows the state, replacing the button with
    // the spinner.
    m_sending = sending;
    m_sendStack->setCurrentIndex(sending ? 1 : 0);
}

// Sends the input's text and waits for the service, with the spinner in place of the button
// meanwhile. The input is emptied only after success.
QCoro::Task<> ExamCommitteeChatThreadPage::send()
{
    const QString text = m_input->toPlainText().trimmed();
    // Blank text sends nothing, and a second call while one is under way returns at once, so a
    // message is not sent twice.
    if (text.isEmpty() || m_sending)
        co_return;
    // The page may be closed while the service is working. After the co_await, members are touched
    // only if this pointer is still set.
    QPointer self(this);
    setSending(true);
    // Everything the service needs is gathered before the first suspension, so the request does
    // not depend on the page staying alive.
    ExamCommitteeService::CommitteeChatMessageInput message{
        .committeeName = m_thread.committeeName,
        .committeeUid = m_thread.committeeUid,
        .schoolId = m_thread.schoolId,
        .schoolName = m_thread.schoolName,
        .senderName = m_thread.viewerName,
        .senderRole = m_thread.viewerRole,
        .teacherName = m_thread.teacherName,
        .teacherUid = m_thread.teacherUid,
        .text = text,
    };
    try {
        co_await ExamCommitteeService::sendCommitteeChatMessage(std::move(message));
        if (self) {
            m_input->clear();
            scrollToBottom(true);
        }
    } catch (const std::exception &e) {
        // The text stays in the input to be sent again.
        if (self)
            NorvoSnackBar::show(this, u"تعذر إرسال الرسالة: "_s + NorvoWidgetKit::errorText(e));
    }
    // Reached after success and after a caught failure alike, so the button comes back either way.
    if (self)
        setSending(false);
}
