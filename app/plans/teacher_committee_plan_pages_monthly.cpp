// The teacher's monthly plans of one school: the committee's requests, and per request the subjects
// sent together, locked once sent and opened again only by an approved unlock request.
#include "plans/teacher_committee_plan_pages.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "student/utils/student_visuals.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_fade_effect.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

// The messages are searched by recipient, a request is read by its document id, and the plans are
// searched by request and teacher together.
const QString kMonthlyMessages = u"exam_committee_messages"_s;
const QString kMonthlyRequests = u"exam_monthly_plan_requests"_s;
const QString kMonthlyPlans = u"teacher_monthly_plans"_s;

constexpr QRgb kMonthlyDarkRed = 0xFFB71C1C;
constexpr QRgb kMonthlyRed = 0xFFC62828;
constexpr QRgb kMonthlyLockedBorder = 0xFFF3C5C5;
constexpr QRgb kMonthlyAmber = 0xFFB26A00;
constexpr QRgb kMonthlyGreen = 0xFF2E7D32;

// Messages without a readable createdAt sort as the first instant of 1970.
QDateTime monthlyRequestCreatedAt(const QVariantMap &message)
{
    // Built once and reused, because the sort below asks for dates again and again. The fallback
    // gives each message a date, so the comparison has an answer for undated ones too.
    static const QDateTime undated = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return ExamCommitteeService::dateOf(message.value(u"createdAt"_s)).value_or(undated);
}

// The icon drawn in one colour at a logical size, for labels and buttons.
QPixmap monthlyPlanGlyph(const QIcon &icon, int size, QRgb colour, qreal ratio)
{
    return DovraneIconBadge::tintedPixmap(icon, QSizeF(size, size), QColor::fromRgba(colour), ratio);
}

// An hourglass: two triangles tip to tip between two bars.
QIcon monthlyPlanHourglassIcon()
{
    // The shape is drawn in plain black because monthlyPlanGlyph tints it later; just the outline
    // matters here.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12, 6), QPointF(36, 6));
    p.drawLine(QPointF(12, 42), QPointF(36, 42));
    p.setBrush(Qt::black);
    // The tips lie at y 22 and y 26. The pen is 4 wide, so each outline reaches 2 further and the
    // two triangles meet at y 24.
    const QPointF top[3] = {QPointF(15, 8), QPointF(33, 8), QPointF(24, 22)};
    const QPointF bottom[3] = {QPointF(24, 26), QPointF(33, 40), QPointF(15, 40)};
    p.drawPolygon(top, 3);
    p.drawPolygon(bottom, 3);
    return QIcon(pixmap);
}

// A lock in a filled red circle.
QLabel *monthlyPlanLockBadge(const QString &objectName, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(objectName);
    const qreal ratio = parent->devicePixelRatioF();
    constexpr int side = 34;
    // The pixmap is made in device pixels and then told its ratio, so the drawing below can use
    // logical units. At a ratio of 1.5 the badge has 51 by 51 pixels but is still painted as 34 by
    // 34.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kMonthlyRed));
    p.drawEllipse(QRectF(0, 0, side, side));
    // A glyph of 18 placed at 8 leaves 8 on the far side as well (8 + 18 + 8 = 34), which centres
    // it in the circle.
    p.drawPixmap(QPointF(8, 8), monthlyPlanGlyph(TeacherSubmissionLockIcons::closed(), 18, 0xFFFFFFFF, ratio));
    // Painting has to end before the label takes the pixmap, since a pixmap should not be shared
    // while a painter is still active on it.
    p.end();
    badge->setPixmap(pixmap);
    badge->setFixedSize(side, side);
    return badge;
}

// An empty style sets no style sheet at all, which the faded lines of a locked card use to keep
// the usual text colour.
QLabel *monthlyPlanText(const QString &text, const QString &objectName, const QString &style, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

} // namespace

namespace TeacherCommitteeHubParts {

// One checked subject of a batch, as it is sent.
struct _MonthlySending
{
    // The values are copied out of the draft, so a sending stays usable when the page and its
    // entries are gone while the batch is still running.
    QVariantMap assignment;
    QString details;
    // Both pages are already parsed and in order when _submit fills them: fromPage is at most
    // toPage.
    int fromPage;
    int toPage;
};

// Without an unlock request the status is an empty string, which equals none of the statuses
// compared here; a locked card then simply offers the unlock button.
QString _MonthlyDraft::unlockStatus() const
{
    return latestUnlock ? RecordText::of(*latestUnlock, u"status"_s) : QString();
}

// The keys list holds the order of the cards and the entries hold the drafts, and both change
// together here. A repeated key keeps its first place but takes the later draft: putting A, B, A
// gives the keys A, B, with the second draft under A.
void _MonthlyBatchData::put(const QString &key, _MonthlyDraft draft)
{
    // This test must come before the insert below, after which the key would be found in any case
    // and never be added to the order.
    if (!entries.contains(key))
        keys.append(key);
    entries.insert(key, std::move(draft));
}

// The pointer leads into the entries, so it holds only until they are changed or replaced; do not
// keep it across a co_await. An index out of range gives nullptr.
_MonthlyDraft *_MonthlyBatchData::entry(int index)
{
    if (index < 0 || index >= keys.size())
        return nullptr;
    auto found = entries.find(keys.at(index));
    return found == entries.end() ? nullptr : &found.value();
}

// The read-only twin looks the key up with constFind, which does not detach shared data.
const _MonthlyDraft *_MonthlyBatchData::entry(int index) const
{
    if (index < 0 || index >= keys.size())
        return nullptr;
    auto found = entries.constFind(keys.at(index));
    return found == entries.constEnd() ? nullptr : &found.value();
}

// ---------------------------------------------------------------------------------------------
// The requests

_TeacherMonthlyRequestsSchoolPage::_TeacherMonthlyRequestsSchoolPage(QVariantMap profile, QString schoolId,
                                                                     QString schoolName,
                                                                     QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments))
{
    setObjectName(u"teacherMonthlyRequestsSchoolPage"_s);
    // The call fills in the four member pointers, which _build uses at once; it therefore has to
    // run before _build.
    QWidget *body = DovraneListPage::liveBody(u"monthlyRequests"_s, &m_loading, &m_message, &m_scroll, &m_list);
    _framePlanPage(this, u"الخطة الشهرية - "_s + m_schoolName, u"monthlyRequests"_s, body);
    _build();
}

_TeacherMonthlyRequestsSchoolPage::~_TeacherMonthlyRequestsSchoolPage() = default;

// Puts the page back into its loading state and starts a new load without waiting for it. It
// serves both the first showing and the return from the batch page.
void _TeacherMonthlyRequestsSchoolPage::_build()
{
    m_loaded = false;
    m_loading->show();
    m_message->hide();
    m_scroll->hide();
    // The page is the context of the connection, but the coroutine itself may outlive the page;
    // that is why _load keeps a guarded pointer to it.
    QCoro::connect(_load(), this, [] {});
}

QCoro::Task<> _TeacherMonthlyRequestsSchoolPage::_load()
{
    QPointer self(this);
    // Each load takes its own number. If one load has 1 and another starts and takes 2, the first
    // finds 1 != 2 when its answer arrives and drops it, so a slow old answer cannot replace a
    // newer one.
    const int generation = ++m_generation;
    QList<QVariantMap> messages;
    QVariantMap addressed;
    // The store narrows the messages to the signed-in user; type and school are filtered below, as
    // the school may stand in either of two fields.
    addressed.insert(u"recipientUid"_s, NorvoDocumentStore::currentUserId());
    try {
        messages = co_await NorvoDocumentStore::where(kMonthlyMessages, addressed);
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << "TeacherMonthlyRequestsSchoolPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // The page may have been destroyed during the wait. The pointer is tested first because
    // m_generation is itself a member and may be read only while the page exists.
    if (!self || generation != m_generation)
        co_return;
    QList<QVariantMap> requests;
    for (const QVariantMap &message : std::as_const(messages)) {
        if (RecordText::of(message, u"type"_s) != u"monthlyPlanRequest"_s)
            continue;
        // A message can name one school in schoolId or several in schoolIds, and a match in either
        // is enough.
        if (RecordText::of(message, u"schoolId"_s) == m_schoolId
            || ExamCommitteeService::stringList(message.value(u"schoolIds"_s)).contains(m_schoolId))
            requests.append(message);
    }
    // Newest first. The sort is stable, so messages with the same time, undated ones among them,
    // keep the order in which the store returned them.
    std::stable_sort(requests.begin(), requests.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return monthlyRequestCreatedAt(a) > monthlyRequestCreatedAt(b);
    });
    m_requests = std::move(requests);
    showCards();
}

void _TeacherMonthlyRequestsSchoolPage::showCards()
{
    // The old cards go first, as this method runs again after each load and would otherwise append
    // a second set.
    NorvoWidgetKit::clearLayout(m_list);
    m_loading->hide();
    if (m_requests.isEmpty()) {
        m_message->setText(u"لا توجد طلبات خطة شهرية لهذه المدرسة حالياً"_s);
        m_message->show();
        m_scroll->hide();
    } else {
        // Made once outside the loop and shared by the cards.
        const QIcon calendar = StudentVisuals::icon(StudentVisualIcon::CalendarMonth, QColor(DovraneTheme::navy));
        for (int i = 0; i < m_requests.size(); ++i) {
            const QVariantMap message = m_requests.at(i);
            // The period's days as the teacher's calendar has them, whatever zone stored them.
            const QString title = CommitteeMonthlyPlansPageStateDate::localDay(message.value(u"periodStart"_s))
                                  + u" - "_s
                                  + CommitteeMonthlyPlansPageStateDate::localDay(message.value(u"periodEnd"_s));
            // The committee's name falls back to a general title. A note that is more than blanks
            // follows on its own line.
            QString subtitle = RecordText::first(message, {u"committeeName"_s}, u"اللجنة الامتحانية"_s);
            const QString note = RecordText::of(message, u"note"_s).trimmed();
            if (!note.isEmpty())
                subtitle += u'\n' + note;
            // The card keeps its own copy of the message, so it does not depend on m_requests,
            // which the next load replaces.
            auto *card = new ProCard(calendar, title, subtitle, [this, message] {
                QCoro::connect(openRequest(message), this, [] {});
            });
            card->setObjectName(u"monthlyRequestCard_"_s + QString::number(i));
            m_list->addWidget(card);
        }
        // The stretch takes the spare height, which keeps a few cards together at the top.
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    // Set before the signal, so a listener already finds the page marked as loaded.
    m_loaded = true;
    Q_EMIT loaded();
}

// The message is taken by value so that it lives in the coroutine. The card whose click started
// this can be removed while the batch page is open, and its copy goes with it.
QCoro::Task<> _TeacherMonthlyRequestsSchoolPage::openRequest(QVariantMap message)
{
    QPointer self(this);
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    // m_opening stays set while the batch page is open, so a quick second click does not push
    // another one.
    if (!navigator || m_opening)
        co_return;
    m_opening = true;
    // The request id may be empty here; the batch page then loads without a request document. The
    // result of the page is not used, so the list is rebuilt however the teacher came back.
    co_await navigator->pushForResult(new _MonthlyBatchSubmitPage(
        m_profile, RecordText::of(message, u"requestId"_s), m_schoolName, m_assignments));
    if (!self)
        co_return;
    // Back from the batch page: the list is built again.
    m_opening = false;
    _build();
}

// ---------------------------------------------------------------------------------------------
// The batch page

_MonthlyBatchSubmitPage::_MonthlyBatchSubmitPage(QVariantMap profile, QString requestId, QString schoolName,
                                                 QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_requestId(std::move(requestId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments))
{
    setObjectName(u"monthlyBatchSubmitPage"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    // The progress indicator and the scroll area share one column, and showLoading and showEntries
    // show one of them at a time.
    m_loading = DovraneListPage::progress(u"monthlyBatchLoading"_s, body);
    m_scroll = DovraneScrollList::column(u"monthlyBatchList"_s, QMargins(16, 8, 16, 24), 12, &m_list, body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loading, 0, Qt::AlignCenter);
    column->addWidget(m_scroll, 1);
    _framePlanPage(this, u"إرسال خطة المواد - "_s + m_schoolName, u"monthlyBatch"_s, body);

    // The bottom bar sits below the list, so it never covers the last card.
    m_submit = new QPushButton(this);
    m_submit->setObjectName(u"monthlyBatchSubmit"_s);
    DovraneTheme::setVariant(m_submit, u"filled"_s);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(52);
    connect(m_submit, &QPushButton::clicked, this, [this] { QCoro::connect(_submit(), this, [] {}); });
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 12);
    bottom->addWidget(m_submit, 1);
    // Relies on _framePlanPage having given the page a QVBoxLayout. The cast is not checked, so
    // another kind of layout there would break this line.
    static_cast<QVBoxLayout *>(layout())->addLayout(bottom);

    QCoro::connect(_load(), this, [] {});
}

_MonthlyBatchSubmitPage::~_MonthlyBatchSubmitPage() = default;

// m_loaded is cleared first because updateSubmitButton reads it: the button then turns to its
// locked label and is disabled, even if m_data still holds the entries of the load before.
void _MonthlyBatchSubmitPage::showLoading()
{
    m_loaded = false;
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_loading->show();
    updateSubmitButton();
}

// Needs no preparation of its own, since _load puts the page into the loading state itself.
QCoro::Task<> _MonthlyBatchSubmitPage::_reload()
{
    co_await _load();
}

QCoro::Task<> _MonthlyBatchSubmitPage::_load()
{
    QPointer self(this);
    // Raised before showLoading clears the cards, so a signal from an old card no longer matches
    // and cannot change an entry.
    const int generation = ++m_generation;
    showLoading();
    // What the waits below need is copied into locals now. The page can go away at any of them,
    // and its members are not touched again until the check at the end.
    const QString uid = NorvoDocumentStore::currentUserId();
    const QString requestId = m_requestId;
    const QList<QVariantMap> assignments = m_assignments;
    // Collected aside and handed to the page as a whole, so a load that fails or is overtaken
    // halfway never shows part of its result.
    _MonthlyBatchData data;
    try {
        // A message without a request id names no request: no period, no plans.
        QVariantMap request;
        if (!requestId.trimmed().isEmpty())
            request = (co_await NorvoDocumentStore::get(kMonthlyRequests, requestId)).value_or(QVariantMap());
        // Without a readable start the period begins now, and without a readable end it ends where
        // it starts. A request with neither has now for both.
        const QDateTime start = ExamCommitteeService::dateOf(request.value(u"startDate"_s))
                                    .value_or(NorvoClock::now().toLocalTime());
        const QDateTime end = ExamCommitteeService::dateOf(request.value(u"endDate"_s)).value_or(start);

        QVariantMap ofRequest;
        ofRequest.insert(u"requestId"_s, requestId);
        ofRequest.insert(u"teacherId"_s, uid);
        const QList<QVariantMap> plans = co_await NorvoDocumentStore::where(kMonthlyPlans, ofRequest);

        // One slot per assignment, in the same order, so planOf.at(i) belongs to
        // assignments.at(i). An empty slot means nothing was sent for that subject.
        QList<std::optional<QVariantMap>> planOf;
        for (const QVariantMap &assignment : assignments) {
            const QString key = ExamCommitteeService::assignmentKey(assignment);
            std::optional<QVariantMap> found;
            for (const QVariantMap &plan : plans) {
                // A plan belongs to the assignment if the keys are equal or if the service's own
                // comparison accepts the pair. The first such plan is taken.
                if (ExamCommitteeService::planAssignmentKey(plan) == key
                    || ExamCommitteeService::assignmentMatchesPlan(assignment, plan)) {
                    found = plan;
                    break;
                }
            }
            planOf.append(found);
        }

        // Filled in step with planOf. An assignment without a plan, or with a plan that has no
        // document id, gets an empty slot and costs no query.
        QList<std::optional<QVariantMap>> unlockOf;
        for (const std::optional<QVariantMap> &plan : std::as_const(planOf)) {
            std::optional<QVariantMap> latest;
            const QString planId = plan ? RecordText::documentId(*plan) : QString();
            if (!planId.isEmpty()) {
                const QList<QueryDocumentSnapshot> unlocks = co_await ExamCommitteeService::editRequestsForPlan(planId);
                if (!unlocks.isEmpty()) {
                    // The first snapshot is taken as the latest request, so this relies on the
                    // order in which the service returns them. The document's id is stored beside
                    // its fields.
                    latest = unlocks.first().data();
                    latest->insert(u"_documentId"_s, unlocks.first().id());
                }
            }
            unlockOf.append(latest);
        }

        for (int i = 0; i < assignments.size(); ++i) {
            _MonthlyDraft draft;
            draft.assignment = assignments.at(i);
            draft.plan = planOf.at(i);
            draft.latestUnlock = unlockOf.at(i);
            const QString status = draft.unlockStatus();
            draft.unlockApproved = status == u"approved"_s;
            // Counted one assignment at a time within the period worked out above. The loop waits
            // here too, so it keeps to locals.
            draft.lessonCount = co_await ExamCommitteeService::scheduledLessonCount(draft.assignment, start, end, uid);
            // Ticked from the start when nothing was sent yet or when the unlock was approved. A
            // sent plan whose request is pending or rejected begins unticked.
            draft.selected = !draft.plan || draft.unlockApproved;
            if (draft.plan) {
                // A sent plan fills the fields with its own pages and details, so an approved
                // unlock starts from what was sent rather than from blank fields.
                draft.fromPage = QString::number(ExamCommitteeService::planFromPage(*draft.plan));
                draft.toPage = QString::number(ExamCommitteeService::planToPage(*draft.plan));
                draft.details = RecordText::of(*draft.plan, u"details"_s);
            }
            // The key is read in a statement of its own, before the draft is moved away in the
            // call below.
            const QString key = ExamCommitteeService::assignmentKey(draft.assignment);
            data.put(key, std::move(draft));
        }
    } catch (const std::exception &e) {
        // The progress indicator stays, and the button with it.
        qDebug().noquote() << "MonthlyBatchSubmitPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // Checked once at the end, before the first member is touched after the waits.
    if (!self || generation != m_generation)
        co_return;
    m_data = std::move(data);
    showEntries();
}

void _MonthlyBatchSubmitPage::showEntries()
{
    NorvoWidgetKit::clearLayout(m_list);
    auto *intro = NorvoWidgetKit::label(
        u"حدد مادة واحدة أو أكثر وأرسلها دفعة واحدة. بعد الإرسال تُقفل المادة، وأي تعديل يحتاج طلباً مع السبب وموافقة اللجنة."_s,
        u"monthlyBatchIntroText"_s, nullptr);
    intro->setStyleSheet(u"color: #0C3152;"_s);
    auto *introCard = new DovraneWatermarkCard(intro, QMargins(16, 14, 16, 14), QColor(0xEE, 0xF4, 0xFA), std::nullopt,
                                               18);
    introCard->setObjectName(u"monthlyBatchIntro"_s);
    m_list->addWidget(introCard);
    // The card's index is its place in keys. put keeps keys and entries in step, so entry(i) finds
    // a draft for each index in this range.
    for (int i = 0; i < m_data.size(); ++i)
        m_list->addWidget(m_data.entry(i)->isOpen() ? openCard(i) : lockedCard(i));
    m_list->addStretch(1);
    m_loading->hide();
    m_scroll->show();
    // Has to be set before the button is updated, which would otherwise still treat the page as
    // loading.
    m_loaded = true;
    updateSubmitButton();
    Q_EMIT loaded();
}

QWidget *_MonthlyBatchSubmitPage::openCard(int index)
{
    // This reference serves only to build the card. The handlers below look the draft up again by
    // key, as m_data may have been replaced by the time they run.
    const _MonthlyDraft &draft = *m_data.entry(index);
    const QString key = m_data.keys.at(index);
    const QString number = QString::number(index);
    const int generation = m_generation;
    // Edits land in the entry of this load only.
    const auto edit = [this, key, generation](const std::function<void(_MonthlyDraft &)> &change) {
        if (generation != m_generation)
            return;
        auto found = m_data.entries.find(key);
        if (found != m_data.entries.end())
            change(found.value());
    };

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *check = new QCheckBox(_subjectLabel(draft.assignment), content);
    check->setObjectName(u"monthlyEntryCheck_"_s + number);
    check->setChecked(draft.selected);
    check->setFont(NorvoWidgetKit::bold(check->font(), 1.05));
    check->setCursor(Qt::PointingHandCursor);
    column->addWidget(check);

    QStringList firstLine;
    if (const QString sub = _assignmentSubLabel(draft.assignment); !sub.isEmpty())
        firstLine << sub;
    if (draft.unlockApproved)
        firstLine << u"فتح معتمد لمرة واحدة"_s;
    const QString subtitle = firstLine.join(u" • "_s) + u'\n' + u"عدد الحصص ضمن الفترة: "_s
                             + QString::number(draft.lessonCount);
    column->addWidget(monthlyPlanText(subtitle, u"monthlyEntrySubtitle_"_s + number, u"color: #5B6B7C;"_s, content));

    auto *fields = new QWidget(content);
    fields->setObjectName(u"monthlyEntryFields_"_s + number);
    fields->setAttribute(Qt::WA_TranslucentBackground);
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 4, 0, 0);
    fieldColumn->setSpacing(8);
    auto *pages = new QHBoxLayout;
    pages->setSpacing(10);
    QLineEdit *from = _pageField(u"monthlyEntryFrom_"_s + number, draft.fromPage, fields);
    QLineEdit *to = _pageField(u"monthlyEntryTo_"_s + number, draft.toPage, fields);
    // Each caption is paired with its box, and the equal stretch gives the two columns the same
    // width.
    for (const auto &[label, box] : {std::pair{u"من صفحة"_s, from}, std::pair{u"إلى صفحة"_s, to}}) {
        auto *pageColumn = new QVBoxLayout;
        pageColumn->setSpacing(4);
        pageColumn->addWidget(NorvoWidgetKit::fieldLabel(label, box, fields));
        pageColumn->addWidget(box);
        pages->addLayout(pageColumn, 1);
    }
    fieldColumn->addLayout(pages);
    auto *details = new QPlainTextEdit(fields);
    details->setObjectName(u"monthlyEntryDetails_"_s + number);
    NorvoWidgetKit::setUpTextBox(details, 2, 4);
    details->setPlainText(draft.details);
    fieldColumn->addWidget(NorvoWidgetKit::fieldLabel(u"تفاصيل مختصرة"_s, details, fields));
    fieldColumn->addWidget(details);
    // An unticked subject shows just its heading from the start, the same state that the toggle
    // below produces.
    fields->setVisible(draft.selected);
    column->addWidget(fields);

    // The handlers are connected after the check box and the text boxes have their first values,
    // so filling the card does not count as an edit. Pages are stored as typed and parsed only
    // when sending.
    connect(from, &QLineEdit::textChanged, this,
            [edit](const QString &text) { edit([&](_MonthlyDraft &d) { d.fromPage = text; }); });
    connect(to, &QLineEdit::textChanged, this,
            [edit](const QString &text) { edit([&](_MonthlyDraft &d) { d.toPage = text; }); });
    // This signal carries no text, so the handler reads it back from the box.
    connect(details, &QPlainTextEdit::textChanged, this, [edit, details] {
        const QString text = details->toPlainText();
        edit([&](_MonthlyDraft &d) { d.details = text; });
    });
    // Unticking hides the fields; what was typed stays in the entry.
    connect(check, &QCheckBox::toggled, this, [this, edit, fields](bool on) {
        // The entry is changed before the button is updated, because the button's state is worked
        // out from the entries.
        edit([&](_MonthlyDraft &d) { d.selected = on; });
        fields->setVisible(on);
        updateSubmitButton();
    });

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 14),
                                          draft.unlockApproved ? QColor::fromRgba(approvedTint) : QColor(Qt::white),
                                          std::nullopt, 18);
    card->setObjectName(u"monthlyEntryCard_"_s + number);
    // Open and locked cards share the same object name pattern, and this property tells them
    // apart.
    card->setProperty("locked", false);
    return card;
}

// The draft must hold a plan: the sent pages are read from it without a test.
QWidget *_MonthlyBatchSubmitPage::lockedCard(int index)
{
    const _MonthlyDraft &draft = *m_data.entry(index);
    const QString key = m_data.keys.at(index);
    const QString number = QString::number(index);
    const qreal ratio = devicePixelRatioF();

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(monthlyPlanLockBadge(u"monthlyEntryLock_"_s + number, content));
    auto *title = monthlyPlanText(_subjectLabel(draft.assignment), u"monthlyEntryTitle_"_s + number,
                                  u"color: #B71C1C;"_s, content);
    title->setFont(NorvoWidgetKit::bold(title->font(), 1.05));
    header->addWidget(title, 1);
    auto *pill = monthlyPlanText(u"مقفلة"_s, u"monthlyEntryLockedPill_"_s + number,
                                 u"QLabel { color: #B71C1C; background: #FDE2E2; border-radius: 10px;"
                                 " padding: 2px 10px; font-weight: bold; }"_s,
                                 content);
    pill->setWordWrap(false);
    header->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // These lines have a widget of their own because the fade acts on a whole widget; the title,
    // the status and the unlock button outside it stay at full strength.
    auto *dimmed = new QWidget(content);
    dimmed->setObjectName(u"monthlyEntryDimmed_"_s + number);
    dimmed->setAttribute(Qt::WA_TranslucentBackground);
    auto *dimColumn = new QVBoxLayout(dimmed);
    dimColumn->setContentsMargins(0, 0, 0, 0);
    dimColumn->setSpacing(4);
    if (const QString sub = _assignmentSubLabel(draft.assignment); !sub.isEmpty())
        dimColumn->addWidget(monthlyPlanText(sub, u"monthlyEntrySubtitle_"_s + number, {}, dimmed));
    dimColumn->addWidget(monthlyPlanText(u"عدد الحصص ضمن فترة الخطة: "_s + QString::number(draft.lessonCount)
                                             + u" حصة"_s,
                                         u"monthlyEntryLessons_"_s + number, {}, dimmed));
    dimColumn->addWidget(monthlyPlanText(u"الخطة المرسلة: من صفحة "_s
                                             + QString::number(ExamCommitteeService::planFromPage(*draft.plan))
                                             + u" إلى صفحة "_s
                                             + QString::number(ExamCommitteeService::planToPage(*draft.plan)),
                                         u"monthlyEntrySentPages_"_s + number, {}, dimmed));
    auto *fade = new NorvoFadeEffect(dimmed);
    fade->setOpacity(0.52);
    dimmed->setGraphicsEffect(fade);
    column->addWidget(dimmed);

    const QString status = draft.unlockStatus();
    // While a request is pending no second one is offered. After a rejection the card says so and
    // still offers the button; with no request at all it shows the button alone.
    bool offerUnlock = true;
    if (status == u"pending"_s) {
        offerUnlock = false;
        auto *box = new QWidget(content);
        box->setObjectName(u"monthlyEntryPendingBox_"_s + number);
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one box, so the border and background do not spread to the
        // labels inside. For index 2 it becomes #monthlyEntryPendingBox_2.
        box->setStyleSheet(u"#monthlyEntryPendingBox_%1 { background: #FFF8E1; border: 1px solid #FFE0A3;"
                           " border-radius: 12px; }"_s.arg(number));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto *glass = new QLabel(box);
        glass->setPixmap(monthlyPlanGlyph(monthlyPlanHourglassIcon(), 20, kMonthlyAmber, ratio));
        row->addWidget(glass, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *pending = monthlyPlanText(u"طلب فتح الخطة قيد المراجعة"_s, u"monthlyEntryPending_"_s + number,
                                        u"color: #8A5300; background: transparent;"_s, box);
        pending->setFont(NorvoWidgetKit::bold(pending->font()));
        texts->addWidget(pending);
        const QString reason = draft.latestUnlock ? RecordText::of(*draft.latestUnlock, u"reason"_s).trimmed()
                                                  : QString();
        // A blank reason adds no line, rather than a caption with nothing after it.
        if (!reason.isEmpty())
            texts->addWidget(monthlyPlanText(u"السبب: "_s + reason, u"monthlyEntryPendingReason_"_s + number,
                                             u"color: #8A5300; background: transparent;"_s, box));
        row->addLayout(texts, 1);
        column->addWidget(box);
    } else if (status == u"rejected"_s) {
        auto *rejected = monthlyPlanText(u"آخر طلب فتح للخطة تم رفضه."_s, u"monthlyEntryRejected_"_s + number,
                                         u"color: #C62828;"_s, content);
        rejected->setFont(NorvoWidgetKit::bold(rejected->font()));
        column->addWidget(rejected);
    }
    if (offerUnlock) {
        auto *unlock = new QPushButton(
            QIcon(monthlyPlanGlyph(TeacherSubmissionLockIcons::open(), 18, 0xFFFFFFFF, ratio)), u"طلب فتح الخطة"_s,
            content);
        unlock->setObjectName(u"monthlyEntryUnlock_"_s + number);
        unlock->setCursor(Qt::PointingHandCursor);
        unlock->setMinimumHeight(44);
        unlock->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border: none; border-radius: 12px;"
                              " padding: 8px 16px; font-weight: bold; }"
                              "QPushButton:hover { background: #276C2B; }"_s);
        // The handler keeps the key, not the plan, so _requestEdit works on the entry as it is at
        // the moment of the click.
        connect(unlock, &QPushButton::clicked, this,
                [this, key] { QCoro::connect(_requestEdit(key), this, [] {}); });
        column->addWidget(unlock);
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 14), QColor::fromRgba(lockedTint),
                                          QColor::fromRgba(kMonthlyLockedBorder), 18);
    card->setObjectName(u"monthlyEntryCard_"_s + number);
    card->setProperty("locked", true);
    return card;
}

// Works the button out afresh from the entries, m_loaded and m_sending. Call it after changing one
// of these, or the button shows an old state.
void _MonthlyBatchSubmitPage::updateSubmitButton()
{
    bool anyChosen = false;
    // During a load m_data can still hold the previous entries, so they count only once the page
    // is loaded.
    if (m_loaded) {
        for (const _MonthlyDraft &draft : std::as_const(m_data.entries))
            anyChosen = anyChosen || (draft.selected && draft.isOpen());
    }
    const qreal ratio = devicePixelRatioF();
    if (anyChosen) {
        m_submit->setText(u"إرسال الخطط المحددة"_s);
        m_submit->setIcon(QIcon(monthlyPlanGlyph(_planSendIcon(), 18, 0xFFFFFFFF, ratio)));
    } else {
        m_submit->setText(u"الخطة مقفلة"_s);
        m_submit->setIcon(QIcon(monthlyPlanGlyph(TeacherSubmissionLockIcons::closed(), 18, 0xFFFFFFFF, ratio)));
    }
    // While a batch is being sent the label stays as it is, but the button is disabled so that the
    // batch cannot be started twice.
    m_submit->setEnabled(anyChosen && !m_sending);
}

QCoro::Task<> _MonthlyBatchSubmitPage::_submit()
{
    // Also guards against a call that does not come through the disabled button. This way out
    // emits no submitFinished.
    if (!m_loaded || m_sending)
        co_return;
    QPointer self(this);

    // Pointers are enough here, as there is no co_await before the values are copied into
    // sendings.
    QList<const _MonthlyDraft *> chosen;
    for (int i = 0; i < m_data.size(); ++i) {
        const _MonthlyDraft *draft = m_data.entry(i);
        if (draft->selected && draft->isOpen())
            chosen.append(draft);
    }
    if (chosen.isEmpty()) {
        NorvoSnackBar::showError(this, u"اختر مادة واحدة على الأقل للإرسال"_s);
        Q_EMIT submitFinished();
        co_return;
    }

    // Every chosen subject is checked before the first is sent.
    QList<_MonthlySending> sendings;
    for (const _MonthlyDraft *draft : std::as_const(chosen)) {
        const QString name = RecordText::first(draft->assignment, {u"subject"_s, u"subjectName"_s});
        const std::optional<int> from = _typedPage(draft->fromPage);
        const std::optional<int> to = _typedPage(draft->toPage);
        // A page that cannot be read as a number stops the whole batch, with nothing sent so far.
        if (!from || !to) {
            NorvoSnackBar::showError(this, u"أكمل الصفحات لمادة "_s + name);
            Q_EMIT submitFinished();
            co_return;
        }
        // Equal pages are allowed: 5 to 5 is a plan of one page, while 5 to 4 is refused.
        if (*to < *from) {
            // Named, as the missing pages are: the teacher sees which subject to mend.
            QString text = u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية"_s;
            if (!name.isEmpty())
                text += u" لمادة "_s + name;
            NorvoSnackBar::showError(this, text);
            Q_EMIT submitFinished();
            co_return;
        }
        sendings.append({draft->assignment, draft->details, *from, *to});
    }

    // Set before the first wait, which gives control back to the event loop and with it the chance
    // of another click.
    m_sending = true;
    updateSubmitButton();
    // One after another; the first refusal ends the batch and what was sent stays sent. The batch
    // goes on when the teacher leaves the page meanwhile: it touches nothing of the page.
    const QString requestId = m_requestId;
    const QVariantMap profile = m_profile;
    std::optional<QString> failure;
    for (const _MonthlySending &sending : std::as_const(sendings)) {
        try {
            // Mind the order of the arguments: the first page follows the details, but the last
            // page comes at the very end, after the profile.
            co_await ExamCommitteeService::submitMonthlyPlan(sending.assignment, sending.details, sending.fromPage,
                                                             requestId, profile, sending.toPage);
        } catch (const std::exception &e) {
            // Only the text is kept, as the exception ends with this block, and the page may be
            // gone, so nothing is shown until it has been checked. If the second of three is
            // refused, the third is not tried.
            failure = NorvoWidgetKit::errorText(e);
            break;
        }
    }
    if (!self)
        co_return;
    // Cleared before either branch updates the button, which would otherwise stay disabled.
    m_sending = false;
    if (failure) {
        NorvoSnackBar::showError(this, u"تعذر إرسال الخطط: "_s + *failure);
        updateSubmitButton();
    } else {
        // The size of the list is the number sent, since this branch is reached only when none was
        // refused.
        NorvoSnackBar::show(this, u"تم إرسال "_s + QString::number(sendings.size()) + u" خطة مادة بنجاح"_s);
        // Reads the plans back from the store, so the cards are built from what was saved and not
        // from what was typed. It is not awaited: submitFinished tells that sending has ended,
        // while loaded() follows when the list is ready.
        QCoro::connect(_reload(), this, [] {});
    }
    Q_EMIT submitFinished();
}

// The key is taken by value because it comes from a button's handler, and that button can be
// removed while the dialog is open.
QCoro::Task<> _MonthlyBatchSubmitPage::_requestEdit(QString key)
{
    const auto found = m_data.entries.constFind(key);
    // The entry is looked up at the time of the click; during a load, or for a subject without a
    // plan, nothing opens.
    if (!m_loaded || found == m_data.entries.constEnd() || !found->plan)
        co_return;
    // Copied before the dialog opens, because a reload in the meantime would replace the entries
    // and leave the iterator invalid.
    const QVariantMap plan = *found->plan;
    QPointer self(this);

    QDialog *dialog = NorvoDialogs::create(this, u"طلب فتح الخطة"_s, u"monthlyUnlockDialog"_s);
    // Relies on NorvoDialogs::create giving the dialog a QVBoxLayout, as the cast is not checked.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *reasonBox = new QPlainTextEdit(dialog);
    reasonBox->setObjectName(u"monthlyUnlockReason"_s);
    reasonBox->setPlaceholderText(u"اكتب سبب طلب فتح الخطة..."_s);
    NorvoWidgetKit::setUpTextBox(reasonBox, 3, 6);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"سبب فتح الخطة"_s, reasonBox, dialog));
    layout->addWidget(reasonBox);
    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"إرسال الطلب"_s, u"monthlyUnlockSend"_s, u"monthlyUnlockCancel"_s);
    DovraneTheme::setVariant(buttons.confirm, u"filled"_s);
    DovraneTheme::setVariant(buttons.cancel, u"outlined"_s);
    layout->addLayout(buttons.row);
    // Done after the rows are added, so the height from the size hint includes them.
    dialog->resize(440, dialog->sizeHint().height());

    // Shared between the confirm handler and this coroutine, so the text can still be read after
    // the dialog and its box are gone.
    auto reason = std::make_shared<QString>();
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, [dialog, reasonBox, reason] {
        const QString typed = reasonBox->toPlainText().trimmed();
        // Blanks at both ends do not count: an entry of two letters with spaces around it has a
        // length of 2 and is refused.
        if (typed.size() < 3) {
            // Over the dialog, which stays open.
            NorvoSnackBar::showError(dialog, u"اكتب سبب فتح الخطة بشكل واضح"_s);
            return;
        }
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        *reason = typed;
        dialog->done(QDialog::Accepted);
    });
    const int code = co_await NorvoDialogs::run(dialog);
    if (!self)
        co_return;
    // Cancelling or closing sends nothing, but still emits the signal, so a listener is not left
    // waiting.
    if (code != QDialog::Accepted) {
        Q_EMIT editRequestFinished();
        co_return;
    }

    std::optional<QString> failure;
    try {
        // The reason is filled here, as the dialog is accepted only after the typed text has been
        // stored in it.
        co_await ExamCommitteeService::requestMonthlyPlanEdit(plan, *reason);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The request was sent or refused while the page was perhaps already closed; then there is
    // nowhere to show the outcome.
    if (!self)
        co_return;
    if (failure) {
        NorvoSnackBar::showError(this, u"تعذر إرسال الطلب: "_s + *failure);
    } else {
        NorvoSnackBar::show(this, u"تم إرسال طلب فتح الخطة إلى اللجنة"_s);
        // The reload fetches the unlock requests again, so the card is rebuilt from the stored
        // status. After a failure the list stays as it is and the teacher can try again.
        QCoro::connect(_reload(), this, [] {});
    }
    Q_EMIT editRequestFinished();
}

} // namespace TeacherCommitteeHubParts
