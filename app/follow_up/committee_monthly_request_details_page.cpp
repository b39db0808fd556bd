/*
 * Shows how the teachers of one monthly plan request have answered it: a card per teacher, a row
 * per assignment, and dialogs that settle a late plan or a request to reopen one. _loadBundle
 * gathers the stored records into one QVariantMap, _load keeps it in m_bundle, and draw builds the
 * widgets from that map without reading the store. A changed filter, a recorded decision and a
 * stored resolution all go through rebuild, which redraws what is held and starts a new load.
 * Loads can overlap, so m_generation tells the latest from the older ones. Because draw replaces
 * the whole list, the chosen filter and the opened cards are kept in page members.
 */
#include "follow_up/committee_monthly_request_details_page.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_reveal.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "follow_up/committee_edit_request_decision.h"
#include "follow_up/committee_info_line.h"
#include "follow_up/committee_plan_pdf_selection_page.h"
#include "follow_up/committee_plan_resolution.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_document_store.h"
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
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// QColor built from a QRgb ignores the alpha byte and is opaque, so a translucent shade needs
// setAlphaF afterwards.
constexpr QRgb kRequestDetailsRed = 0xFFC62828;
constexpr QRgb kRequestDetailsBlue = 0xFF1565C0;
constexpr QRgb kRequestDetailsGreen = 0xFF2E7D32;
constexpr QRgb kRequestDetailsOrange = 0xFFEF6C00;

// The dialog answers of the analysis.
constexpr int kRequestDetailsSkip = 2;
// The codes start at 2 because QDialog itself uses 0 for Rejected and 1 for Accepted. Closing the
// dialog gives 0, which matches neither answer.
constexpr int kRequestDetailsExtend = 3;
// The same numbers as the analysis codes, which works because each dialog's result is compared
// with its own pair alone.
constexpr int kRequestDetailsReject = 2;
constexpr int kRequestDetailsApprove = 3;

// Unpacks a list kept in the bundle. A missing key or a value that is no list gives an empty list;
// an entry that is no map still counts, as an empty map.
QList<QVariantMap> requestDetailsMaps(const QVariant &value)
{
    QList<QVariantMap> out;
    for (const QVariant &entry : value.toList())
        out.append(entry.toMap());
    return out;
}

// The counterpart of requestDetailsMaps: each map is wrapped in a QVariant so that the list can be
// stored as a value of the bundle.
QVariantList requestDetailsList(const QList<QVariantMap> &maps)
{
    QVariantList out;
    for (const QVariantMap &map : maps)
        out.append(map);
    return out;
}

// Sort key of the teachers. It reads the same two fields as the name on the card, so the order of
// the cards follows the names shown.
QString requestDetailsTeacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s});
}

// Text made of spaces alone counts as missing and becomes a dash.
QString requestDetailsOrDash(const QVariantMap &record, const QString &key)
{
    const QString text = RecordText::of(record, key).trimmed();
    return text.isEmpty() ? u"-"_s : text;
}

// The colour is chosen by comparing the label's exact Arabic wording, so a changed wording in
// ExamCommitteeService::analysisLabel has to be repeated here. A label other than these three
// falls through to orange.
QColor requestDetailsLabelColour(const QString &label)
{
    if (label == u"متأخر"_s)
        return QColor(kRequestDetailsRed);
    if (label == u"متقدم"_s)
        return QColor(kRequestDetailsBlue);
    if (label == u"طبيعي"_s)
        return QColor(kRequestDetailsGreen);
    return QColor(kRequestDetailsOrange);
}

QLabel *requestDetailsIcon(const QIcon &icon, const QColor &colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The pixmap is drawn at a device scale of 2 and fitted to the square by setScaledContents,
    // which keeps the icon sharp on dense screens.
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
    label->setFixedSize(side, side);
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Keeps the colour readable from outside, since it cannot be asked of the finished pixmap.
    label->setProperty("colour", colour.name());
    return label;
}

QFrame *requestDetailsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: #DCE4EE;"_s);
    return line;
}

// A row that answers a click or a key when it has something to do.
class RequestDetailsTapRow : public QWidget
{
public:
    // An empty onTap makes a passive row: no hand cursor, no keyboard focus, and clicks do
    // nothing. The body tests m_onTap and not the parameter, because the parameter has already
    // been moved from.
    RequestDetailsTapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setProperty("tappable", bool(m_onTap));
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only inside the row, so a press can be called off by dragging the
        // pointer away before letting go.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    // Keys that the row does not use, and all keys of a passive row, go to the base class, which
    // lets them travel on to the parent widget.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Const, because the cursor, the focus policy and the tappable property are set from it once
    // in the constructor and would not follow a later change.
    const std::function<void()> m_onTap;
};

// Returns the date in local time and reports through readable whether there was one. The flag
// pointer must not be null. A value that parses to an invalid date is treated like a missing one,
// and the result is then an invalid QDateTime.
QDateTime requestDetailsLocalDate(const QVariant &value, bool *readable)
{
    const std::optional<QDateTime> date = ExamCommitteeService::dateOf(value);
    *readable = date.has_value() && date->isValid();
    return *readable ? date->toLocalTime() : QDateTime();
}

} // namespace

// The request is stored before the body runs, because title() and the first load both read
// m_request.
CommitteeMonthlyRequestDetailsPage::CommitteeMonthlyRequestDetailsPage(QueryDocumentSnapshot request, QWidget *parent)
    : QWidget(parent), m_request(std::move(request))
{
    setObjectName(u"committeeMonthlyRequestDetailsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Fills the four widget pointers that draw and showLoading use, so it has to come before the
    // rebuild at the end of the constructor.
    QWidget *body =
        DovraneListPage::liveBody(u"committeeRequestDetails"_s, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, 24);
    m_list->setSpacing(10);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    // Two dates in a right-to-left line would swap places without the isolate.
    const QString plainTitle = title();
    // The comparison repeats the fallback wording of title(). The two texts must stay equal, or
    // the Arabic fallback would be wrapped as left-to-right text.
    const QString shownTitle =
        plainTitle == u"تفاصيل الخطة الشهرية"_s ? plainTitle : NorvoWidgetKit::leftToRightIsolate(plainTitle);
    QHBoxLayout *bar = DovranePageBar::create(this, shownTitle, u"committeeRequestDetails"_s);
    auto *pdf = new QToolButton(this);
    pdf->setObjectName(u"committeeRequestDetailsPdf"_s);
    pdf->setToolTip(u"معاينة وتحميل PDF"_s);
    pdf->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    pdf->setAutoRaise(true);
    connect(pdf, &QToolButton::clicked, this, &CommitteeMonthlyRequestDetailsPage::openPdfSelection);
    bar->addWidget(pdf);
    layout->addLayout(bar);
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    // Comes last because the load starts running at once, up to its first wait. There is no bundle
    // yet, so nothing is drawn until that load ends.
    rebuild();
}

CommitteeMonthlyRequestDetailsPage::~CommitteeMonthlyRequestDetailsPage() = default;

// Needs both dates: with one of them unreadable the general title is used, unlike period(), which
// fills in the missing end of the range.
QString CommitteeMonthlyRequestDetailsPage::title() const
{
    const QVariantMap data = m_request.data();
    bool startRead = false, endRead = false;
    const QDateTime start = requestDetailsLocalDate(data.value(u"startDate"_s), &startRead);
    const QDateTime end = requestDetailsLocalDate(data.value(u"endDate"_s), &endRead);
    if (!startRead || !endRead)
        return u"تفاصيل الخطة الشهرية"_s;
    return CommitteeMonthlyPlansPageStateDate::shortDate(start) + u" - "_s
           + CommitteeMonthlyPlansPageStateDate::shortDate(end);
}

// The date range in which lessons are counted. An unreadable start becomes the present moment and
// an unreadable end becomes the start, so without both dates the range is a single instant. A
// missing start with an end in the past gives a start later than the end, which _loadBundle checks
// for.
std::pair<QDateTime, QDateTime> CommitteeMonthlyRequestDetailsPage::period(const QVariantMap &requestData)
{
    bool startRead = false, endRead = false;
    QDateTime start = requestDetailsLocalDate(requestData.value(u"startDate"_s), &startRead);
    QDateTime end = requestDetailsLocalDate(requestData.value(u"endDate"_s), &endRead);
    if (!startRead)
        start = QDateTime::currentDateTime();
    if (!endRead)
        end = start;
    return {start, end};
}

// The one id by which a user record is matched with the request's teacherIds and with a plan's
// teacherId. The document id is asked for before the uid field, and the result is trimmed, so
// compare it with trimmed text.
QString CommitteeMonthlyRequestDetailsPage::teacherId(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"_documentId"_s, u"uid"_s}).trimmed();
}

// Finds the plan that answers one assignment, either by an equal key or by the looser match of the
// service. The first fitting plan in list order wins. Plans are not used up, so one plan may
// answer several assignments. No value means that nothing was received for this assignment.
std::optional<QVariantMap> CommitteeMonthlyRequestDetailsPage::planForUnit(const QVariantMap &unit,
                                                                           const QList<QVariantMap> &teacherPlans)
{
    const QString key = ExamCommitteeService::assignmentKey(unit);
    for (const QVariantMap &plan : teacherPlans) {
        if (ExamCommitteeService::planAssignmentKey(plan) == key || ExamCommitteeService::assignmentMatchesPlan(unit, plan))
            return plan;
    }
    return std::nullopt;
}

_TeacherPlanStatus CommitteeMonthlyRequestDetailsPage::_statusForTeacher(const QVariantMap &teacher,
                                                                         const QList<QVariantMap> &plans,
                                                                         const QStringList &schoolIds)
{
    // Assignments are limited to the schools of the request, so what the teacher teaches elsewhere
    // does not affect the status.
    const QList<QVariantMap> units = ExamCommitteeService::assignmentsForTeacher(teacher, schoolIds);
    const QString id = teacherId(teacher);
    QList<QVariantMap> own;
    // Narrowing to the teacher's own plans comes first, since a colleague's plan might otherwise
    // answer the same assignment.
    for (const QVariantMap &plan : plans) {
        if (RecordText::of(plan, u"teacherId"_s).trimmed() == id)
            own.append(plan);
    }
    // Counts answered assignments, not plans. With three assignments and plans for two of them,
    // received is 2 and the status is incomplete; a second plan for one of those two leaves it at
    // 2.
    int received = 0;
    for (const QVariantMap &unit : units)
        received += planForUnit(unit, own).has_value() ? 1 : 0;
    // The empty case has to be caught before the comparison below: with no assignments, 0 == 0
    // would call the teacher complete.
    if (units.isEmpty() || received == 0)
        return _TeacherPlanStatus::missing;
    return received == units.size() ? _TeacherPlanStatus::complete : _TeacherPlanStatus::incomplete;
}

// Reads the last page reached from a preparation record. A toPage read as "15" gives 15 directly;
// "15.0" fails as an int and passes as a whole double; "15.5", blank text or words give no value.
std::optional<int> CommitteeMonthlyRequestDetailsPage::reachedPage(const QVariant &latest)
{
    // The bundle holds an empty QVariant for a plan without a preparation, and that case ends
    // here.
    if (!latest.isValid() || latest.isNull())
        return std::nullopt;
    const QVariant page = latest.toMap().value(u"toPage"_s);
    bool ok = false;
    const int asInt = RecordText::of(page).trimmed().toInt(&ok);
    if (ok)
        return asInt;
    // A stored 15.0 is a whole number too.
    const double asDouble = RecordText::of(page).trimmed().toDouble(&ok);
    if (ok && asDouble == std::floor(asDouble))
        return int(asDouble);
    return std::nullopt;
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle across a wait. It uses no member data of the page. An exception from a
// read is passed on to _load.
QCoro::Task<QVariantMap> CommitteeMonthlyRequestDetailsPage::_loadBundle(QString requestId, QVariantMap requestData)
{
    const QString id = requestId.trimmed();
    const QStringList teacherIds = ExamCommitteeService::stringList(requestData.value(u"teacherIds"_s));
    const QStringList schoolIds = ExamCommitteeService::stringList(requestData.value(u"schoolIds"_s));

    auto usersRead = NorvoDocumentStore::all(u"users"_s);
    const QList<QVariantMap> users = co_await std::move(usersRead);
    // The loop runs over the users, not over the requested ids. An id without a user record
    // therefore gives no card, and an id listed twice in the request does not give a second one.
    QList<QVariantMap> teachers;
    for (const QVariantMap &user : users) {
        if (teacherIds.contains(teacherId(user)))
            teachers.append(user);
    }
    // Plain QString comparison orders by character code, not by the rules of a language. The sort
    // is stable, so teachers with equal names keep the order in which the store returned them.
    std::stable_sort(teachers.begin(), teachers.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return requestDetailsTeacherName(a) < requestDetailsTeacherName(b); });

    auto plansRead = NorvoDocumentStore::all(u"teacher_monthly_plans"_s);
    const QList<QVariantMap> allPlans = co_await std::move(plansRead);
    QList<QVariantMap> plans;
    for (const QVariantMap &plan : allPlans) {
        if (RecordText::of(plan, u"requestId"_s) == id)
            plans.append(plan);
    }

    // Each teacher's lesson entries and weekly rows are read once, whatever the number of plans.
    QHash<QString, QList<QVariantMap>> entriesOf;
    // Maps a plan's document id to its latest preparation, the record from which reachedPage later
    // takes the page.
    QVariantMap latest;
    for (const QVariantMap &plan : std::as_const(plans)) {
        const QString planId = RecordText::documentId(plan);
        // Without a document id there is no key to file the preparation under, so the plan stays
        // in the list but gets no entry here.
        if (planId.isEmpty())
            continue;
        const QString entriesKey = ExamCommitteeService::_text(plan, u"teacherId"_s);
        // Asks whether the key is present, not whether its list has entries, so a teacher with no
        // lesson entries is not read again for the next plan.
        if (!entriesOf.contains(entriesKey)) {
            auto entriesRead = ExamCommitteeService::lessonEntriesOfTeacher(entriesKey);
            entriesOf.insert(entriesKey, co_await std::move(entriesRead));
        }
        const std::optional<QVariantMap> preparation =
            ExamCommitteeService::latestPreparationAmong(plan, entriesOf.value(entriesKey));
        // A plan without a preparation is stored with an empty QVariant, which reachedPage reads
        // as no page.
        latest.insert(planId, preparation ? QVariant(*preparation) : QVariant());
    }

    auto editsRead = NorvoDocumentStore::all(u"exam_monthly_plan_edit_requests"_s);
    const QList<QVariantMap> allEdits = co_await std::move(editsRead);
    // Edit requests of every status are kept here; draw picks out the pending ones.
    QList<QVariantMap> edits;
    for (const QVariantMap &edit : allEdits) {
        if (RecordText::of(edit, u"requestId"_s) == id)
            edits.append(edit);
    }

    // Worked out once before the loop, so that all teachers are counted over the same range even
    // when the present moment stands in for a missing date.
    const std::pair<QDateTime, QDateTime> span = period(requestData);
    const QDateTime start = span.first;
    const QDateTime end = span.second;
    // Keys have the form teacher id, a bar, then assignment key. unitRow builds the same text to
    // look a count up, so both places must change together.
    QVariantMap lessonCounts;
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        const QString uid = teacherId(teacher);
        const QList<QVariantMap> units = ExamCommitteeService::assignmentsForTeacher(teacher, schoolIds);
        // A teacher without assignments has nothing to count, and this spares the schedule read.
        if (units.isEmpty())
            continue;
        QList<QVariantMap> rows;
        // When the range runs backwards the schedule is not read. The counts are still entered,
        // worked out from an empty list of rows.
        if (end >= start) {
            auto scheduleRead = ExamCommitteeService::scheduleRowsForTeacher(uid);
            rows = co_await std::move(scheduleRead);
        }
        for (const QVariantMap &unit : units)
            lessonCounts.insert(uid + u'|' + ExamCommitteeService::assignmentKey(unit),
                                ExamCommitteeService::scheduledLessonCountIn(unit, start, end, rows));
    }

    // These key names are the contract with draw, teacherCard and unitRow. A misspelt key there
    // would not fail but read as an empty list or a zero.
    co_return QVariantMap{{u"teachers"_s, requestDetailsList(teachers)}, {u"plans"_s, requestDetailsList(plans)},
                          {u"latest"_s, latest},             {u"schoolIds"_s, schoolIds},
                          {u"edits"_s, requestDetailsList(edits)},       {u"lessonCounts"_s, lessonCounts}};
}

// Drawing the held bundle first makes a new filter show at once; the fresh load then draws a
// second time with current data. The page is given to QCoro::connect as the context object of the
// callback.
void CommitteeMonthlyRequestDetailsPage::rebuild()
{
    if (m_hasBundle)
        draw();
    QCoro::connect(_load(), this, [] {});
}

QCoro::Task<> CommitteeMonthlyRequestDetailsPage::_load()
{
    // The page may be closed while the load waits, so no member may be touched after the co_await
    // before this pointer has been tested.
    QPointer self(this);
    // Marks this load as the newest. If load 4 is still waiting when load 5 starts, m_generation
    // is 5 by the time load 4 returns, and its result is dropped.
    const int generation = ++m_generation;
    auto loading = _loadBundle(m_request.id(), m_request.data());
    QVariantMap bundle;
    bool failed = false;
    try {
        bundle = co_await std::move(loading);
    } catch (const std::exception &e) {
        qDebug().noquote() << "CommitteeMonthlyRequestDetailsPage:" << NorvoWidgetKit::errorText(e);
        // The failure is noted and handled further down, after the generation test. Otherwise an
        // outdated load that fails could wipe the result of a newer one.
        failed = true;
    }
    // Only the latest load is shown.
    if (!self || generation != m_generation)
        co_return;
    // Counts the loads that were still current when they ended, failed ones included. Superseded
    // loads are not counted.
    ++m_loadsFinished;
    if (failed) {
        // A failure also discards the bundle held so far, so older data does not stay on screen
        // looking current.
        showLoading();
    } else {
        m_bundle = std::move(bundle);
        m_hasBundle = true;
        draw();
    }
    // Sent after success and failure alike, but not for a load that was superseded, so one rebuild
    // does not always lead to one signal.
    Q_EMIT loaded();
}

void CommitteeMonthlyRequestDetailsPage::showLoading()
{
    // Must go together with clearing the bundle: with the flag left on, the next rebuild would
    // draw an empty list of teachers from the cleared map.
    m_hasBundle = false;
    m_bundle.clear();
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_message->hide();
    m_loading->show();
}

void CommitteeMonthlyRequestDetailsPage::draw()
{
    QScrollBar *scrollBar = m_scroll->verticalScrollBar();
    // Read before the list is emptied, because the shorter content can shrink the scroll range and
    // pull the position back towards the top.
    const int scrolled = scrollBar->value();
    NorvoWidgetKit::clearLayout(m_list);

    const QList<QVariantMap> teachers = requestDetailsMaps(m_bundle.value(u"teachers"_s));
    const QList<QVariantMap> plans = requestDetailsMaps(m_bundle.value(u"plans"_s));
    const QStringList schoolIds = m_bundle.value(u"schoolIds"_s).toStringList();
    // Open edit requests by plan id. Decided ones and those without a plan id are left out; if a
    // plan has two pending requests, the later one in the list replaces the earlier.
    QMap<QString, QVariantMap> pending;
    for (const QVariantMap &edit : requestDetailsMaps(m_bundle.value(u"edits"_s))) {
        const QString planId = RecordText::of(edit, u"planId"_s).trimmed();
        if (RecordText::of(edit, u"status"_s) == u"pending"_s && !planId.isEmpty())
            pending.insert(planId, edit);
    }

    int complete = 0, incomplete = 0, missing = 0;
    // Runs parallel to teachers, so statuses.at(i) belongs to teachers.at(i). The loop below
    // relies on that and does not work the status out again.
    QList<_TeacherPlanStatus> statuses;
    for (const QVariantMap &teacher : teachers) {
        const _TeacherPlanStatus status = _statusForTeacher(teacher, plans, schoolIds);
        statuses.append(status);
        complete += status == _TeacherPlanStatus::complete ? 1 : 0;
        incomplete += status == _TeacherPlanStatus::incomplete ? 1 : 0;
        missing += status == _TeacherPlanStatus::missing ? 1 : 0;
    }
    QWidget *host = m_list->parentWidget();
    const QPointer<CommitteeMonthlyRequestDetailsPage> self(this);
    // The strip gets the totals of all teachers, whatever the filter. With five teachers, two
    // complete, one incomplete and two missing, it is given 5, 2, 1 and 2 even while a single
    // group is listed.
    auto *strip = new _FilterStrip(m_filter, int(teachers.size()), complete, incomplete, missing,
                                   [self](_PlanTeacherFilter filter) {
                                       if (!self)
                                           return;
                                       // Set before rebuild, because the draw inside it reads
                                       // m_filter both for the strip and for choosing the cards.
                                       self->m_filter = filter;
                                       self->rebuild();
                                   },
                                   host);
    strip->setObjectName(u"committeeRequestDetailsStrip"_s);
    m_list->addWidget(strip);
    int shown = 0;
    for (int i = 0; i < teachers.size(); ++i) {
        if (!planFilterPasses(m_filter, statuses.at(i)))
            continue;
        m_list->addWidget(teacherCard(teachers.at(i), pending));
        ++shown;
    }
    // Covers a filter that no teacher passes as well as a request for which no teacher was found.
    if (shown == 0) {
        auto *empty = new _EmptyFilterMessage(host);
        empty->setObjectName(u"committeeRequestDetailsEmpty"_s);
        m_list->addWidget(empty);
    }
    // Takes up the spare height, so that a short list stays at the top and its cards are not
    // stretched apart.
    m_list->addStretch(1);

    m_loading->hide();
    m_message->hide();
    m_scroll->show();
    // The list is drawn anew: keep the reader where it was.
    QTimer::singleShot(0, scrollBar, [scrollBar, scrolled] { scrollBar->setValue(scrolled); });
}

// Builds one teacher's card with a header that folds the assignment rows in and out. The returned
// widget is the reveal wrapper around the card, so the card's own name and status property sit one
// level down.
QWidget *CommitteeMonthlyRequestDetailsPage::teacherCard(const QVariantMap &teacher,
                                                         const QMap<QString, QVariantMap> &pending)
{
    const QString id = teacherId(teacher);
    const QList<QVariantMap> plans = requestDetailsMaps(m_bundle.value(u"plans"_s));
    const QStringList schoolIds = m_bundle.value(u"schoolIds"_s).toStringList();
    QList<QVariantMap> own;
    for (const QVariantMap &plan : plans) {
        if (RecordText::of(plan, u"teacherId"_s).trimmed() == id)
            own.append(plan);
    }
    const QList<QVariantMap> units = ExamCommitteeService::assignmentsForTeacher(teacher, schoolIds);
    // The same count as in _statusForTeacher, which returns the status alone; the line under the
    // name needs the number as well.
    int received = 0;
    for (const QVariantMap &unit : units)
        received += planForUnit(unit, own).has_value() ? 1 : 0;
    const _TeacherPlanStatus status = _statusForTeacher(teacher, plans, schoolIds);
    const QColor colour = teacherPlanStatusColor(status);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *rowsBox = new QWidget(content);
    rowsBox->setObjectName(u"committeeRequestTeacherUnits"_s);
    rowsBox->setAttribute(Qt::WA_TranslucentBackground);
    // Created before the header because the header's callback captures it. It has no parent until
    // it is added to the header's layout.
    auto *arrow = new QLabel;
    const QPointer<CommitteeMonthlyRequestDetailsPage> self(this);
    auto *header = new RequestDetailsTapRow(
        [self, id, rowsBox, arrow] {
            if (!self)
                return;
            // isHidden looks at the box's own flag. isVisible would also be false whenever a
            // parent is hidden, and the toggle could then go the wrong way.
            const bool open = rowsBox->isHidden();
            rowsBox->setVisible(open);
            arrow->setText(open ? u"▴"_s : u"▾"_s);
            // Folding changes the widgets in place without a redraw. The id is remembered so that
            // the next draw, which builds new cards, opens the same ones again.
            if (open)
                self->m_expanded.insert(id);
            else
                self->m_expanded.remove(id);
        },
        content);
    header->setObjectName(u"committeeRequestTeacherHeader"_s);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    top->addWidget(new _StatusIcon(status, header), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::label(RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s),
                                         u"committeeRequestTeacherName"_s, header);
    QFont heavy = name->font();
    heavy.setWeight(QFont::Black);
    name->setFont(heavy);
    texts->addWidget(name);
    QLabel *state = NorvoWidgetKit::label(teacherStatusText(status, int(units.size()), received),
                                          u"committeeRequestTeacherStatus"_s, header);
    state->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(state);
    top->addLayout(texts, 1);
    const bool open = m_expanded.contains(id);
    arrow->setObjectName(u"committeeRequestTeacherArrow"_s);
    arrow->setText(open ? u"▴"_s : u"▾"_s);
    arrow->setStyleSheet(u"color: #6B7A8C;"_s);
    top->addWidget(arrow, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto *rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(6);
    // Such a card has status missing, and this line tells the reader that the cause is the lack of
    // assignments within the request.
    if (units.isEmpty()) {
        rows->addWidget(NorvoWidgetKit::label(u"لا توجد مواد مرتبطة بهذا المدرس ضمن الطلب"_s,
                                              u"committeeRequestNoUnits"_s, rowsBox));
    }
    for (const QVariantMap &unit : units)
        rows->addWidget(unitRow(teacher, unit, own, pending, rowsBox));
    // Sets the flag that the header's callback reads through isHidden, so the first click after a
    // redraw turns the box the right way. The arrow text above is chosen from the same value.
    rowsBox->setVisible(open);
    column->addWidget(rowsBox);

    QColor background = colour;
    background.setAlphaF(0.07);
    QColor border = colour;
    border.setAlphaF(0.35);
    // The tint over white, so the card stays opaque over the animated background.
    const QColor tinted = QColor::fromRgbF(1.0 - 0.07 * (1.0 - colour.redF()), 1.0 - 0.07 * (1.0 - colour.greenF()),
                                           1.0 - 0.07 * (1.0 - colour.blueF()));
    // The fill mixes 7 percent of the status colour into white, channel by channel: a channel of
    // 0.2 becomes 1 - 0.07 * 0.8 = 0.944, and a full channel stays at 1. The border keeps its
    // transparency instead.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), tinted, border, 20);
    card->setObjectName(u"committeeRequestTeacher_"_s + id);
    card->setProperty("status", int(status));
    auto *reveal = new ExamCommitteeReveal(card, 0);
    reveal->setObjectName(u"committeeRequestTeacherReveal"_s);
    return reveal;
}

// Builds the row of one assignment in one of three forms: no plan received, a plan that opens its
// analysis on a click, or a plan with an open edit request, which shows a button instead.
// teacherPlans must already be limited to this teacher.
QWidget *CommitteeMonthlyRequestDetailsPage::unitRow(const QVariantMap &teacher, const QVariantMap &unit,
                                                     const QList<QVariantMap> &teacherPlans,
                                                     const QMap<QString, QVariantMap> &pending, QWidget *parent)
{
    const QString id = teacherId(teacher);
    const QString key = ExamCommitteeService::assignmentKey(unit);
    // An assignment without an entry in lessonCounts shows as 0 lessons.
    const int lessons = m_bundle.value(u"lessonCounts"_s).toMap().value(id + u'|' + key).toInt();
    const std::optional<QVariantMap> plan = planForUnit(unit, teacherPlans);
    const QPointer<CommitteeMonthlyRequestDetailsPage> self(this);

    // Stays empty when there is no plan and when an edit request is pending, which makes the row
    // passive. A pending request thus has to be decided before the analysis can be opened from
    // here.
    std::function<void()> onTap;
    QVariant latest;
    QVariantMap pendingEdit;
    if (plan) {
        const QString planId = RecordText::documentId(*plan);
        latest = m_bundle.value(u"latest"_s).toMap().value(planId);
        pendingEdit = pending.value(planId);
        if (pendingEdit.isEmpty()) {
            // The plan and its preparation are copied into the callback, so a dialog opened from
            // the row keeps its data when a later load replaces m_bundle.
            onTap = [self, plan = *plan, latest] {
                if (self)
                    QCoro::connect(self->_showAnalysis(plan, latest), self.data(),
                                   [self] { Q_EMIT self->flowFinished(); });
            };
        }
    }
    auto *row = new RequestDetailsTapRow(onTap, parent);
    row->setObjectName(u"committeeRequestUnit_"_s + id + u'|' + key);
    row->setProperty("received", plan.has_value());
    row->setProperty("lessonCount", lessons);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(ExamCommitteeService::assignmentLabel(unit), u"committeeRequestUnitTitle"_s, row);
    QFont heavy = title->font();
    heavy.setWeight(QFont::ExtraBold);
    title->setFont(heavy);
    texts->addWidget(title);

    // Returns early, so from here on plan is known to hold a value and may be dereferenced.
    if (!plan) {
        QLabel *icon = requestDetailsIcon(DovraneLineIcons::icon(DovraneLineIcons::Glyph::ClipboardClock), QColor(kRequestDetailsRed),
                                 24, row);
        icon->setObjectName(u"committeeRequestUnitIcon"_s);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel *subtitle = NorvoWidgetKit::label(
            u"غير مستلمة لهذه المادة • الحصص ضمن الفترة: "_s + QString::number(lessons),
            u"committeeRequestUnitSubtitle"_s, row);
        subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        return row;
    }

    // No value here means no usable preparation page. The row then says so in words, and the label
    // is still worked out from the other inputs.
    const std::optional<int> reached = reachedPage(latest);
    const int first = ExamCommitteeService::planFromPage(*plan);
    const int last = ExamCommitteeService::planToPage(*plan);
    const QString label =
        ExamCommitteeService::analysisLabel(reached, RecordText::of(*plan, u"resolutionType"_s), last, first);
    // Kept as a property as well, since the visible subtitle has the label embedded in a longer
    // text.
    row->setProperty("label", label);
    QLabel *icon = requestDetailsIcon(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics), requestDetailsLabelColour(label), 24, row);
    icon->setObjectName(u"committeeRequestUnitIcon"_s);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    QStringList lines{u"الخطة: من صفحة "_s + QString::number(first) + u" إلى صفحة "_s + QString::number(last),
                      u"الحصص ضمن الفترة: "_s + QString::number(lessons),
                      u"الفعلي: "_s + (reached ? u"صفحة "_s + QString::number(*reached) : u"لا يوجد تحضير موثق"_s)
                          + u" • "_s + label};
    if (!pendingEdit.isEmpty())
        lines.append(u"طلب فتح الخطة بانتظار قرار اللجنة"_s);
    QLabel *subtitle = NorvoWidgetKit::label(lines.join(u'\n'), u"committeeRequestUnitSubtitle"_s, row);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    // The button takes the place of the arrow, which stands for a row that can be clicked. The
    // arrow points left because the page is laid out from right to left.
    if (!pendingEdit.isEmpty()) {
        auto *unlock = new QPushButton(u"طلب فتح الخطة"_s, row);
        unlock->setObjectName(u"committeeRequestUnlockButton"_s);
        DovraneTheme::setVariant(unlock, u"text"_s);
        connect(unlock, &QPushButton::clicked, this, [self, pendingEdit] {
            if (self)
                QCoro::connect(self->_reviewEditRequest(pendingEdit), self.data(),
                               [self] { Q_EMIT self->flowFinished(); });
        });
        line->addWidget(unlock, 0, Qt::AlignVCenter);
    } else {
        line->addWidget(requestDetailsIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft),
                                  QColor(0x6B, 0x7A, 0x8C), 20, row),
                        0, Qt::AlignVCenter);
    }
    return row;
}

// Uses the same rule as title(): the dates join the document's title when both can be read,
// otherwise the general title is used. Nothing happens when no navigator is found for the page.
void CommitteeMonthlyRequestDetailsPage::openPdfSelection()
{
    const QVariantMap data = m_request.data();
    bool startRead = false, endRead = false;
    const QDateTime start = requestDetailsLocalDate(data.value(u"startDate"_s), &startRead);
    const QDateTime end = requestDetailsLocalDate(data.value(u"endDate"_s), &endRead);
    const QString pdfTitle = startRead && endRead
                                 ? u"الخطة الشهرية "_s + CommitteeMonthlyPlansPageStateDate::shortDate(start) + u" - "_s
                                       + CommitteeMonthlyPlansPageStateDate::shortDate(end)
                                 : u"الخطة الشهرية"_s;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new CommitteePlanPdfSelectionPage(
            CommitteePlanPdfMode::monthly, ExamCommitteeService::stringList(data.value(u"schoolIds"_s)), m_request.id(),
            pdfTitle));
}

// Shows a plan against the progress actually made and, for a plan that fell short, offers to skip
// or extend it. The arguments are copies because the coroutine waits for the dialog while the page
// may redraw or close.
QCoro::Task<> CommitteeMonthlyRequestDetailsPage::_showAnalysis(QVariantMap plan, QVariant latest)
{
    QPointer self(this);
    const int first = ExamCommitteeService::planFromPage(plan);
    const int last = ExamCommitteeService::planToPage(plan);
    const std::optional<int> reached = reachedPage(latest);
    const QString resolution = RecordText::of(plan, u"resolutionType"_s);
    const QString planId = RecordText::documentId(plan);
    const QString label = ExamCommitteeService::analysisLabel(reached, resolution, last, first);
    // All four conditions must hold for the two extra buttons. For a plan of pages 10 to 30, page
    // 22 reached and no resolution yet, they appear; at page 30, without a known page, or once
    // resolved, they do not. The document id is needed because both flows address the plan by it.
    const bool resolvable = reached && *reached < last && resolution.isEmpty() && !planId.isEmpty();

    QDialog *dialog = NorvoDialogs::create(
        this, u"التفاصيل والتحليل - "_s + RecordText::first(plan, {u"teacherName"_s}, u"مدرس"_s),
        u"committeeRequestAnalysisDialog"_s);
    dialog->setProperty("resolvable", resolvable);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *content = new QWidget(dialog);
    content->setFixedWidth(560);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adds its line at the end of the column, so the order of the calls below is the order on
    // screen.
    const auto info = [content, column](const QString &name, const QString &labelText, const QString &value) {
        auto *line = new _InfoLine(labelText, value, content);
        line->setObjectName(name);
        column->addWidget(line);
    };
    info(u"committeeAnalysisStatus"_s, u"الحالة"_s, label);
    info(u"committeeAnalysisPlan"_s, u"الخطة"_s,
         u"من صفحة "_s + QString::number(first) + u" إلى صفحة "_s + QString::number(last));
    info(u"committeeAnalysisReached"_s, u"آخر تحضير فعلي"_s,
         reached ? u"وصل إلى صفحة "_s + QString::number(*reached) : u"لا يوجد"_s);
    info(u"committeeAnalysisSubject"_s, u"المادة"_s, requestDetailsOrDash(plan, u"subjectName"_s));
    // Each half falls back on its own, so a plan with neither name reads "- / -".
    info(u"committeeAnalysisClass"_s, u"الصف / الشعبة"_s,
         requestDetailsOrDash(plan, u"gradeName"_s) + u" / "_s + requestDetailsOrDash(plan, u"sectionName"_s));
    // The trimmed text only decides whether there is anything to show; the label gets the stored
    // text with its spacing.
    const QString details = RecordText::of(plan, u"details"_s).trimmed();
    if (!details.isEmpty()) {
        column->addWidget(requestDetailsDivider(content));
        QLabel *text = NorvoWidgetKit::label(RecordText::of(plan, u"details"_s), u"committeeAnalysisDetails"_s, content);
        // Escaping must come before the line breaks are replaced. The other way round, the
        // inserted br tags would be escaped too and appear as text, and unescaped details could be
        // read as markup. Rich text is used for the line height.
        text->setText(u"<div style=\"line-height:150%\">"_s + text->text().toHtmlEscaped().replace(u'\n', u"<br>"_s)
                      + u"</div>"_s);
        text->setTextFormat(Qt::RichText);
        column->addWidget(text);
    }
    if (resolution == u"extended"_s) {
        column->addWidget(requestDetailsDivider(content));
        const QVariant lessons = plan.value(u"compensationLessons"_s);
        // A missing field, or one that holds anything but a list, counts as zero lessons.
        const qsizetype count = lessons.typeId() == QMetaType::QVariantList ? lessons.toList().size() : 0;
        QLabel *text = NorvoWidgetKit::label(u"تمديد بالإضافة • دروس التعويض: "_s + QString::number(count),
                                             u"committeeAnalysisExtended"_s, content);
        text->setStyleSheet(u"color: #1565C0; font-weight: 800;"_s);
        column->addWidget(text);
    } else if (resolution == u"skipped"_s) {
        column->addWidget(requestDetailsDivider(content));
        QLabel *text = NorvoWidgetKit::label(u"تم تخطي الخطة: "_s + RecordText::of(plan, u"resolutionReason"_s),
                                             u"committeeAnalysisSkipped"_s, content);
        text->setStyleSheet(u"color: #EF6C00; font-weight: 800;"_s);
        column->addWidget(text);
    }
    layout->addWidget(content);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"committeeAnalysisClose"_s);
    DovraneTheme::setVariant(close, u"text"_s);
    // Gives the result 0, as closing with Escape does, so neither branch after the dialog runs.
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(close);
    if (resolvable) {
        auto *skip = new QPushButton(style()->standardIcon(QStyle::SP_MediaSkipForward), u"تخطي الخطة"_s, dialog);
        skip->setObjectName(u"committeeAnalysisSkip"_s);
        DovraneTheme::setVariant(skip, u"outlined"_s);
        // The code passed to done() comes back as the answer of the co_await below.
        connect(skip, &QPushButton::clicked, dialog, [dialog] { dialog->done(kRequestDetailsSkip); });
        auto *extend = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white),
                                       u"تمديد بالإضافة"_s, dialog);
        extend->setObjectName(u"committeeAnalysisExtend"_s);
        DovraneTheme::setVariant(extend, u"filled"_s);
        connect(extend, &QPushButton::clicked, dialog, [dialog] { dialog->done(kRequestDetailsExtend); });
        actions->addWidget(skip);
        actions->addWidget(extend);
    }
    layout->addLayout(actions);

    // The page can be destroyed while the dialog is open, so self is tested before _skip or
    // _extend is called on it.
    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self)
        co_return;
    if (answer == kRequestDetailsSkip) {
        auto flow = _skip(planId);
        co_await std::move(flow);
    } else if (answer == kRequestDetailsExtend) {
        auto flow = _extend(planId, plan);
        co_await std::move(flow);
    }
}

// Asks for a decision on a teacher's request to reopen a plan, records it together with an
// optional note, and reloads the page.
QCoro::Task<> CommitteeMonthlyRequestDetailsPage::_reviewEditRequest(QVariantMap editRequest)
{
    QPointer self(this);
    const QString reason = RecordText::of(editRequest, u"reason"_s);
    const QString subject = RecordText::first(editRequest, {u"subjectName"_s}, u"مادة"_s);
    const QString teacher = RecordText::first(editRequest, {u"teacherName"_s}, u"مدرس"_s);

    QDialog *dialog = NorvoDialogs::create(this, u"طلب فتح الخطة الشهرية"_s, u"committeeRequestReviewDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *content = new QWidget(dialog);
    content->setFixedWidth(520);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *headline = NorvoWidgetKit::label(teacher + u" • "_s + subject, u"committeeReviewHeadline"_s, content);
    QFont heavy = headline->font();
    heavy.setWeight(QFont::Black);
    headline->setFont(heavy);
    column->addWidget(headline);
    // A blank reason is shown as not stated, so the box never ends in an empty value.
    const QString shownReason = reason.trimmed().isEmpty() ? u"غير مذكور"_s : reason;
    QLabel *box = NorvoWidgetKit::label(u"سبب طلب فتح الخطة: "_s + shownReason, u"committeeReviewReason"_s, content);
    box->setStyleSheet(u"background: #E8F5E9; border: 1px solid #A5D6A7; border-radius: 12px; padding: 10px;"
                       " font-weight: 800;"_s);
    column->addWidget(box);
    auto *note = new QPlainTextEdit(content);
    note->setObjectName(u"committeeReviewNote"_s);
    NorvoWidgetKit::setUpTextBox(note, 2, 4);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة للمدرس (اختياري)"_s, note, content));
    column->addWidget(note);
    layout->addWidget(content);
    // Holds the note outside the dialog. It is updated on each change and shared by the callback
    // and this coroutine, so the text can be read after the dialog has closed without touching the
    // editor. Without typing it stays an empty string.
    auto noteText = std::make_shared<QString>();
    connect(note, &QPlainTextEdit::textChanged, dialog, [noteText, note] { *noteText = note->toPlainText(); });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    auto *reject = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Cross, QColor(kRequestDetailsRed)),
                                   u"رفض"_s, dialog);
    reject->setObjectName(u"committeeReviewReject"_s);
    DovraneTheme::setVariant(reject, u"text"_s);
    connect(reject, &QPushButton::clicked, dialog, [dialog] { dialog->done(kRequestDetailsReject); });
    auto *approve = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Check, Qt::white), u"موافقة"_s,
                                    dialog);
    approve->setObjectName(u"committeeReviewApprove"_s);
    DovraneTheme::setVariant(approve, u"filled"_s);
    connect(approve, &QPushButton::clicked, dialog, [dialog] { dialog->done(kRequestDetailsApprove); });
    actions->addWidget(reject);
    actions->addWidget(approve);
    layout->addLayout(actions);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Closing the dialog without choosing gives neither code and leaves the request pending. The
    // codes are compared one by one, so a dismissal cannot pass for a rejection.
    if (!self || (answer != kRequestDetailsReject && answer != kRequestDetailsApprove))
        co_return;
    const bool approveIt = answer == kRequestDetailsApprove;
    auto deciding = CommitteeEditRequestDecision::record(this, approveIt, RecordText::documentId(editRequest),
                                                         *noteText, u"تعذر معالجة طلب فتح الخطة: "_s);
    // The page may close during this second wait too, hence another test of self. When nothing was
    // recorded, neither the success message nor the reload follows.
    const bool recorded = co_await std::move(deciding);
    if (!self || !recorded)
        co_return;
    NorvoSnackBar::show(this, approveIt ? u"تمت الموافقة، يستطيع المدرس فتح الخطة لمرة واحدة"_s
                                        : u"تم رفض طلب فتح الخطة"_s);
    // The held bundle still lists the request as pending, so the button goes away once the new
    // load has read the changed status.
    rebuild();
}

// Hands the extension over to CommitteePlanResolution and reloads when it reports that something
// was stored. Otherwise the list stays as it is.
QCoro::Task<> CommitteeMonthlyRequestDetailsPage::_extend(QString planId, QVariantMap plan)
{
    QPointer self(this);
    auto flow = CommitteePlanResolution::_extend(this, std::move(planId), std::move(plan));
    const bool stored = co_await std::move(flow);
    // self is tested first because the flow may have outlasted the page, and rebuild works on its
    // members.
    if (self && stored)
        rebuild();
}

// The same pattern as _extend, but the plan's id is enough here, as its contents are not passed
// on.
QCoro::Task<> CommitteeMonthlyRequestDetailsPage::_skip(QString planId)
{
    QPointer self(this);
    auto flow = CommitteePlanResolution::_skip(this, std::move(planId));
    const bool stored = co_await std::move(flow);
    if (self && stored)
        rebuild();
}
