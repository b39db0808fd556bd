/*
 * Lets the user tick teachers' sent annual or monthly plans and opens a PDF preview of the ticked
 * ones. The constructor builds the frame and starts the load; _load joins teachers, their units
 * and the stored plans into rows, start keeps these in m_data, and showData turns each row into a
 * card. The ticked plans live in m_selected as plan keys, and the check boxes merely mirror that
 * set. A click changes the set and then runs refreshSelection, which writes counts, button states
 * and ticks back to the widgets. The preview receives the ticked entries as maps, in row order.
 */
#include "follow_up/committee_plan_pdf_selection_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_pulse_icon.h"
#include "committee/exam_committee_reveal.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "follow_up/committee_plan_status.h"
#include "follow_up/committee_plans_pdf_preview_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Row i passes 40 * min(i, 8) to its ExamCommitteeReveal: 0 for the first row, 120 for row 3, and
// 320 for row 8 and those after it, so the value stops growing in a long list.
constexpr int kPlanPdfRevealStepMs = 40;
constexpr int kPlanPdfRevealCap = 8;

// Maps the page's own status onto the shared one, so that a card can use teacherPlanStatusColor
// and _StatusIcon. The missing case leaves the switch and is answered by the final return, as is a
// value outside the enum.
_TeacherPlanStatus planPdfSharedStatus(_PdfTeacherStatus status)
{
    switch (status) {
    case _PdfTeacherStatus::complete:
        return _TeacherPlanStatus::complete;
    case _PdfTeacherStatus::incomplete:
        return _TeacherPlanStatus::incomplete;
    case _PdfTeacherStatus::missing:
        break;
    }
    return _TeacherPlanStatus::missing;
}

// A page with a folded corner, "PDF" across it when asked.
QIcon planPdfDocumentIcon(const QColor &colour, bool pdfLabel)
{
    // The coordinates below are fixed to this 64 by 64 canvas; another size needs new numbers for
    // the outline, the fold and the text.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    // The outline cuts the top right corner from (40, 4) to (52, 16); the two lines drawn after it
    // meet at (40, 16) and complete the fold.
    page.moveTo(14, 4);
    page.lineTo(40, 4);
    page.lineTo(52, 16);
    page.lineTo(52, 60);
    page.lineTo(14, 60);
    page.closeSubpath();
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    p.drawLine(QPointF(40, 4), QPointF(40, 16));
    p.drawLine(QPointF(40, 16), QPointF(52, 16));
    if (pdfLabel) {
        QFont font = p.font();
        font.setPixelSize(15);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(14, 26, 38, 24), Qt::AlignCenter, u"PDF"_s);
    } else {
        for (int y : {28, 38, 48})
            p.drawLine(QPointF(22, y), QPointF(44, y));
    }
    return QIcon(pixmap);
}

// Touches font and colour just when asked: the default colour is invalid and adds no style sheet,
// and scale 1.0 without bold leaves the font as the kit made it.
QLabel *planPdfText(const QString &text, const QString &name, QWidget *parent, const QColor &colour = {},
                    qreal scale = 1.0, bool bold = false)
{
    QLabel *label = NorvoWidgetKit::label(text, name, parent);
    label->setWordWrap(true);
    // Teacher names and unit labels come from stored records. Plain text keeps QLabel from
    // detecting rich text, so a name that contains markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    if (bold || scale != 1.0)
        label->setFont(bold ? NorvoWidgetKit::bold(label->font(), scale) : NorvoWidgetKit::scaled(label->font(), scale));
    if (colour.isValid())
        label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name()));
    return label;
}

// The top of a teacher's card: a tap opens or closes the lines under it.
class _PlanPdfCardHeader : public QWidget
{
public:
    explicit _PlanPdfCardHeader(QWidget *body, QWidget *parent = nullptr) : QWidget(parent), m_body(body)
    {
        setObjectName(u"committeePlanPdfTeacherHeader"_s);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A tap is the left button going up inside the header; dragging off it before letting go
    // leaves the body as it was.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_body)
            m_body->setVisible(!m_body->isVisible());
        QWidget::mouseReleaseEvent(event);
    }

private:
    // Header and body are siblings in the card. If the body is deleted first this pointer turns
    // null, and the handler then skips the toggle.
    QPointer<QWidget> m_body;
};

QString planPdfPagesText(const QVariantMap &plan)
{
    return u"من صفحة "_s + QString::number(ExamCommitteeService::planFromPage(plan)) + u" إلى صفحة "_s +
           QString::number(ExamCommitteeService::planToPage(plan));
}

} // namespace

CommitteePlanPdfSelectionPage::CommitteePlanPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds,
                                                             QString requestId, QString title, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_schoolIds(std::move(schoolIds)), m_requestId(std::move(requestId)),
      m_title(std::move(title))
{
    setObjectName(u"committeePlanPdfSelectionPage"_s);
    // This has to come before start: the coroutine runs at once up to its first suspension, and
    // its later steps use the m_loading, m_scroll, m_list and m_preview set here.
    buildUi();
    QCoro::connect(start(), this, [] {});
}

CommitteePlanPdfSelectionPage::~CommitteePlanPdfSelectionPage() = default;

QString CommitteePlanPdfSelectionPage::modeName() const
{
    return m_mode == CommitteePlanPdfMode::annual ? u"annual"_s : u"monthly"_s;
}

QString CommitteePlanPdfSelectionPage::_modeLabel(CommitteePlanPdfMode mode)
{
    return mode == CommitteePlanPdfMode::annual ? u"الخطط السنوية"_s : u"الخطط الشهرية"_s;
}

QString CommitteePlanPdfSelectionPage::_statusLabel(_PdfTeacherStatus status)
{
    switch (status) {
    case _PdfTeacherStatus::complete:
        return u"مكتمل"_s;
    case _PdfTeacherStatus::incomplete:
        return u"غير مكتمل"_s;
    case _PdfTeacherStatus::missing:
        break;
    }
    return u"غير مرسل"_s;
}

// The identity of a plan in m_selected. A plan with a document id is keyed by that id, so two
// units matching it share one key and are ticked together. Without an id the key is built from
// teacher and unit: teacher "t1" and unit key "k" give "t1|k", and each unit then stands alone.
QString CommitteePlanPdfSelectionPage::_planKey(const QVariantMap &plan, const QString &teacherUid,
                                                const QVariantMap &unit)
{
    const QString id = RecordText::documentId(plan).trimmed();
    if (!id.isEmpty())
        return id;
    return teacherUid + u"|"_s + ExamCommitteeService::assignmentKey(unit);
}

void CommitteePlanPdfSelectionPage::buildUi()
{
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QProgressBar *progress = nullptr;
    QLabel *message = nullptr;
    // liveBody hands back the scroll area and the list layout through its pointer arguments;
    // showData reveals and fills them once the data is there.
    QWidget *body = DovraneListPage::liveBody(u"committeePlanPdf"_s, &progress, &message, &m_scroll, &m_list);
    m_loading = progress;

    m_preview = new QPushButton(planPdfDocumentIcon(Qt::white, false), QString(), this);
    m_preview->setObjectName(u"committeePlanPdfPreview"_s);
    m_preview->setMinimumHeight(44);
    m_preview->setEnabled(false);
    DovraneTheme::setVariant(m_preview, u"filled"_s);
    connect(m_preview, &QPushButton::clicked, this, [this] { QCoro::connect(_openPreview(), this, [] {}); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(DovranePageBar::create(this, u"اختيار "_s + _modeLabel(m_mode) + u" للطباعة"_s,
                                             u"committeePlanPdf"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    auto *bottom = new QWidget(this);
    bottom->setObjectName(u"committeePlanPdfBottomBar"_s);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(14, 8, 14, 10);
    bottomLayout->addWidget(m_preview);
    layout->addWidget(bottom);
    // Gives the preview button its first text, with a count of 0. It has to follow the creation of
    // m_preview, which refreshSelection uses without a null check.
    refreshSelection();
}

// Runs the load once and shows its result. A failure is logged and ends the coroutine early, so
// loaded is emitted after a successful load and not after a failed one.
QCoro::Task<> CommitteePlanPdfSelectionPage::start()
{
    // The page can be closed while the load is pending. The guard is tested right after the await,
    // before m_data is written; the catch block uses no member and needs no such test.
    QPointer self(this);
    try {
        auto loading = _load();
        _SelectionData data = co_await std::move(loading);
        if (!self)
            co_return;
        m_data = std::move(data);
    } catch (const std::exception &e) {
        // The progress stays and the preview stays disabled.
        qDebug().noquote() << "CommitteePlanPdfSelectionPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    showData();
    emit loaded();
}

// Builds one row per teacher and one entry per unit the teacher has in the given schools, with the
// matching plan if there is one. The reads run one after another, and an exception from any of
// them ends the whole load and reaches start.
QCoro::Task<_SelectionData> CommitteePlanPdfSelectionPage::_load()
{
    // Mode, schools and request id are copied into the coroutine before its first await, so the
    // steps after it do not read these fields from a page that may have been closed meanwhile.
    const QStringList allowed = m_schoolIds;
    const bool monthly = m_mode == CommitteePlanPdfMode::monthly;
    const QString requestId = m_requestId;
    auto teachersRead = ExamCommitteeService::teachersForSchoolIds(allowed);
    const QList<QVariantMap> teachers = co_await std::move(teachersRead);
    const QString collection = monthly ? u"teacher_monthly_plans"_s : u"teacher_annual_plans"_s;
    auto plansRead = NorvoDocumentStore::all(collection);
    const QList<QVariantMap> allPlans = co_await std::move(plansRead);

    // The request narrows the plans in monthly mode when its id is not blank. An annual page
    // ignores the id, and a monthly page without one takes the plans of all requests in its
    // schools.
    const bool byRequest = monthly && !requestId.trimmed().isEmpty();
    QList<QVariantMap> plans;
    for (const QVariantMap &plan : allPlans) {
        if (!allowed.contains(RecordText::of(plan, u"schoolId"_s)))
            continue;
        if (byRequest && RecordText::of(plan, u"requestId"_s) != requestId)
            continue;
        plans.append(plan);
    }

    _SelectionData data;
    for (const QVariantMap &teacher : teachers) {
        _TeacherPlanSelectionRow row;
        // The same string is compared with each plan's teacherId below and starts the fallback
        // key, so changing which id is preferred here changes which plans a teacher is given.
        row.teacherUid = RecordText::first(teacher, {u"uid"_s, u"_documentId"_s});
        row.teacherName = RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
        const QList<QVariantMap> units = ExamCommitteeService::assignmentsForTeacher(teacher, allowed);
        QList<QVariantMap> own;
        for (const QVariantMap &plan : std::as_const(plans)) {
            if (RecordText::of(plan, u"teacherId"_s) == row.teacherUid)
                own.append(plan);
        }
        for (const QVariantMap &unit : units) {
            _PlanSelectionEntry entry;
            entry.unit = unit;
            const QString unitKey = ExamCommitteeService::assignmentKey(unit);
            // The first plan that fits wins, in the order the store returned them. Either test is
            // enough: an equal assignment key, or assignmentMatchesPlan accepting the pair.
            for (const QVariantMap &plan : std::as_const(own)) {
                if (ExamCommitteeService::planAssignmentKey(plan) == unitKey ||
                    ExamCommitteeService::assignmentMatchesPlan(unit, plan)) {
                    entry.plan = plan;
                    break;
                }
            }
            // Lessons are counted for a monthly plan that has both period dates; otherwise
            // lessonCount keeps its initial value. Each count is awaited before the next begins,
            // so loading takes longer with each plan found.
            if (entry.plan && monthly) {
                const std::optional<QDateTime> periodStart =
                    ExamCommitteeService::dateOf(entry.plan->value(u"periodStart"_s));
                const std::optional<QDateTime> periodEnd = ExamCommitteeService::dateOf(entry.plan->value(u"periodEnd"_s));
                if (periodStart && periodEnd) {
                    const QDateTime localStart = periodStart->toLocalTime();
                    const QDateTime localEnd = periodEnd->toLocalTime();
                    auto counting = ExamCommitteeService::scheduledLessonCount(unit, localStart, localEnd, row.teacherUid);
                    entry.lessonCount = co_await std::move(counting);
                }
            }
            entry.key = entry.plan ? _planKey(*entry.plan, row.teacherUid, unit)
                                   : row.teacherUid + u"|"_s + unitKey;
            // Counts units with a plan, not distinct plans: two units that match one plan add 2.
            // The test must stay before the append, which moves the entry away.
            if (entry.plan)
                ++row.sent;
            row.entries.append(std::move(entry));
        }
        row.total = int(row.entries.size());
        // With 3 units, 0 sent is missing, 2 sent is incomplete and 3 sent is complete. The test
        // for total 0 comes first because a teacher without units would otherwise pass as
        // complete, with 0 of 0.
        if (row.total == 0 || row.sent == 0)
            row.status = _PdfTeacherStatus::missing;
        else if (row.sent < row.total)
            row.status = _PdfTeacherStatus::incomplete;
        else
            row.status = _PdfTeacherStatus::complete;
        data.rows.append(std::move(row));
    }
    // Teachers with equal names keep the order in which they were read. The order is fixed from
    // here on, since cards refer to their row by its index.
    std::stable_sort(data.rows.begin(), data.rows.end(),
                     [](const _TeacherPlanSelectionRow &a, const _TeacherPlanSelectionRow &b) {
                         return a.teacherName < b.teacherName;
                     });
    co_return data;
}

// Rebuilds the list from m_data, which must be set before the call. The counter and the select-all
// button are created here, so until then refreshSelection finds no widgets for them.
void CommitteePlanPdfSelectionPage::showData()
{
    m_loading->hide();
    m_scroll->show();
    NorvoWidgetKit::clearLayout(m_list);
    // These entries point to check boxes of the cards just cleared. They have to go before
    // refreshSelection runs again; teacherCard adds new ones.
    m_boxes.clear();

    // The header card.
    auto *header = new QFrame;
    header->setObjectName(u"committeePlanPdfHeader"_s);
    header->setStyleSheet(u"#committeePlanPdfHeader { border-radius: 20px; background: qlineargradient(x1:0, y1:0, "
                          "x2:1, y2:1, stop:0 #0B2E4F, stop:1 #155FA0); }"_s);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(new ExamCommitteePulseIcon(planPdfDocumentIcon(Qt::white, true), Qt::white,
                                                       QColor(255, 255, 255, 40), 52, header));
    auto *texts = new QVBoxLayout;
    texts->addWidget(planPdfText(_modeLabel(m_mode), u"committeePlanPdfModeLabel"_s, header, Qt::white, 1.5, true));
    texts->addWidget(planPdfText(u"اضغط على المدرس، ثم اختر الخطة أو الخطط المرسلة فعلياً."_s,
                                 u"committeePlanPdfHint"_s, header, QColor(255, 255, 255, 210)));
    headerLayout->addLayout(texts, 1);
    auto *counter = new QVBoxLayout;
    m_count = planPdfText(u"0"_s, u"committeePlanPdfSelectedCount"_s, header, Qt::white, 1.9, true);
    m_count->setAlignment(Qt::AlignHCenter);
    counter->addWidget(m_count);
    QLabel *word = planPdfText(u"محددة"_s, u"committeePlanPdfSelectedWord"_s, header, QColor(255, 255, 255, 210));
    word->setAlignment(Qt::AlignHCenter);
    counter->addWidget(word);
    headerLayout->addLayout(counter);
    m_list->addWidget(new ExamCommitteeReveal(header, 0));

    m_selectAll = new QPushButton;
    m_selectAll->setObjectName(u"committeePlanPdfSelectAll"_s);
    m_selectAll->setMinimumHeight(40);
    DovraneTheme::setVariant(m_selectAll, u"outlined"_s);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { _toggleAll(); });
    m_list->addWidget(m_selectAll);

    const QList<_TeacherPlanSelectionRow> &rows = m_data->rows;
    for (int i = 0; i < rows.size(); ++i)
        m_list->addWidget(new ExamCommitteeReveal(teacherCard(rows.at(i), i),
                                                  kPlanPdfRevealStepMs * std::min(i, kPlanPdfRevealCap)));
    m_list->addStretch();
    // Comes last so that the new counter, buttons and check boxes take their state from
    // m_selected.
    refreshSelection();
}

// Builds a closed card whose header opens the unit lines. The index is the row's place in
// m_data->rows and is what the teacher's check box uses to find the row again.
QWidget *CommitteePlanPdfSelectionPage::teacherCard(const _TeacherPlanSelectionRow &row, int index)
{
    const QColor colour = teacherPlanStatusColor(planPdfSharedStatus(row.status));
    auto *card = new QFrame;
    card->setObjectName(u"committeePlanPdfTeacher"_s);
    card->setProperty("teacherUid", row.teacherUid);
    QColor tint = colour;
    tint.setAlpha(22);
    QColor edge = colour;
    edge.setAlpha(90);
    // HexArgb writes the alpha into the colour text; the default name format would drop it and
    // paint border and background opaque.
    card->setStyleSheet(u"#committeePlanPdfTeacher { border-radius: 16px; border: 1px solid %1; background: %2; }"_s.arg(
        edge.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->setSpacing(6);

    auto *body = new QWidget(card);
    body->setObjectName(u"committeePlanPdfTeacherBody"_s);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 4, 0, 0);
    bodyLayout->setSpacing(6);
    body->hide();

    auto *header = new _PlanPdfCardHeader(body, card);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new _StatusIcon(planPdfSharedStatus(row.status), header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(planPdfText(row.teacherName, u"committeePlanPdfTeacherName"_s, header, {}, 1.05, true));
    texts->addWidget(planPdfText(_statusLabel(row.status) + u" • "_s + QString::number(row.sent) + u" من "_s +
                                     QString::number(row.total),
                                 u"committeePlanPdfTeacherStatus"_s, header, colour));
    headerLayout->addLayout(texts, 1);

    TeacherBoxes boxes;
    boxes.row = index;
    const bool anyPlan = std::any_of(row.entries.begin(), row.entries.end(),
                                     [](const _PlanSelectionEntry &entry) { return entry.plan.has_value(); });
    // A teacher who has sent nothing gets no check box, and boxes.teacher stays without one, which
    // refreshSelection tests for.
    if (anyPlan) {
        boxes.teacher = new QCheckBox(header);
        boxes.teacher->setObjectName(u"committeePlanPdfTeacherCheck"_s);
        boxes.teacher->setAccessibleName(row.teacherName);
        const int rowIndex = index;
        // The handler keeps the index rather than a reference to the row, and checks it against
        // the current data before use.
        connect(boxes.teacher, &QCheckBox::toggled, this, [this, rowIndex](bool ticked) {
            if (m_data && rowIndex < m_data->rows.size())
                _toggleTeacher(m_data->rows.at(rowIndex), ticked);
        });
        headerLayout->addWidget(boxes.teacher);
    }
    cardLayout->addWidget(header);
    cardLayout->addWidget(body);
    // Must happen before the loop below: entryLine adds its check box to m_boxes.last(). The list
    // holds a copy, so later changes to the local boxes would not reach it.
    m_boxes.append(boxes);

    for (const _PlanSelectionEntry &entry : row.entries)
        bodyLayout->addWidget(entryLine(entry));
    return card;
}

// Builds the line of one unit. Without a plan it is disabled, has no check box and returns early;
// with a plan it also registers its check box under the plan's key. It relies on teacherCard
// having just appended this teacher's boxes.
QWidget *CommitteePlanPdfSelectionPage::entryLine(const _PlanSelectionEntry &entry)
{
    auto *line = new QFrame;
    line->setObjectName(entry.plan ? u"committeePlanPdfPlanLine"_s : u"committeePlanPdfMissingLine"_s);
    line->setProperty("planKey", entry.key);
    line->setStyleSheet(u"#%1 { border-radius: 12px; background: rgba(255, 255, 255, 200); }"_s.arg(line->objectName()));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    const QString label = ExamCommitteeService::assignmentLabel(entry.unit);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!entry.plan) {
        line->setEnabled(false);
        layout->addWidget(NorvoWidgetKit::iconLabel(teacherPlanStatusGlyph(_TeacherPlanStatus::missing, QColor(0xE5, 0x39, 0x35)),
                                           22, line));
        texts->addWidget(planPdfText(label, u"committeePlanPdfLineTitle"_s, line));
        texts->addWidget(planPdfText(u"لم تُرسل هذه الخطة"_s, u"committeePlanPdfLineSubtitle"_s, line,
                                     QColor(0x75, 0x75, 0x75)));
        layout->addLayout(texts, 1);
        QLabel *chip = planPdfText(u"غير مرسلة"_s, u"committeePlanPdfLineChip"_s, line, QColor(0xC6, 0x28, 0x28));
        chip->setWordWrap(false);
        chip->setStyleSheet(u"color: #C62828; background: #FDECEA; border-radius: 10px; padding: 3px 10px;"_s);
        layout->addWidget(chip);
        return line;
    }
    auto *box = new QCheckBox(line);
    box->setObjectName(u"committeePlanPdfPlanCheck"_s);
    box->setProperty("planKey", entry.key);
    box->setAccessibleName(label);
    // The key is copied into the handler, so the handler does not depend on the entry reference
    // after this method returns.
    const QString key = entry.key;
    connect(box, &QCheckBox::toggled, this, [this, key](bool ticked) { setKeySelected(key, ticked); });
    layout->addWidget(box);
    m_boxes.last().plans.append(qMakePair(entry.key, box));
    QString subtitle = u"مرسلة • "_s + planPdfPagesText(*entry.plan);
    if (m_mode == CommitteePlanPdfMode::monthly)
        subtitle += u" • "_s + QString::number(entry.lessonCount) + u" حصة"_s;
    texts->addWidget(planPdfText(label, u"committeePlanPdfLineTitle"_s, line, {}, 1.0, true));
    texts->addWidget(planPdfText(subtitle, u"committeePlanPdfLineSubtitle"_s, line, QColor(0x55, 0x5F, 0x6B)));
    layout->addLayout(texts, 1);
    layout->addWidget(NorvoWidgetKit::iconLabel(planPdfDocumentIcon(QColor(0x2E, 0x7D, 0x32), false), 24, line));
    return line;
}

QStringList CommitteePlanPdfSelectionPage::selectedKeys() const
{
    // A QSet has no dependable order; sorting makes the result the same for the same selection.
    QStringList keys(m_selected.begin(), m_selected.end());
    keys.sort();
    return keys;
}

// Expects the key of an entry that has a plan. The key is not checked against m_data, and the
// number shown is simply the size of m_selected.
void CommitteePlanPdfSelectionPage::setKeySelected(const QString &key, bool selected)
{
    if (selected)
        m_selected.insert(key);
    else
        m_selected.remove(key);
    refreshSelection();
}

// Changes the keys of all the teacher's sent plans first and refreshes once at the end. Units
// without a plan are passed over, so their keys never enter the selection from here.
void CommitteePlanPdfSelectionPage::_toggleTeacher(const _TeacherPlanSelectionRow &row, bool ticked)
{
    for (const _PlanSelectionEntry &entry : row.entries) {
        if (!entry.plan)
            continue;
        if (ticked)
            m_selected.insert(entry.key);
        else
            m_selected.remove(entry.key);
    }
    refreshSelection();
}

void CommitteePlanPdfSelectionPage::_toggleAll()
{
    if (!m_data)
        return;
    QSet<QString> all;
    for (const _TeacherPlanSelectionRow &row : m_data->rows) {
        for (const _PlanSelectionEntry &entry : row.entries) {
            if (entry.plan)
                all.insert(entry.key);
        }
    }
    // With 5 plans and 3 ticked this is false and all 5 become selected; the next click finds all
    // 5 and leaves the selection empty.
    const bool everything = m_selected.contains(all) && m_selected.size() >= all.size();
    m_selected.clear();
    if (!everything)
        m_selected = all;
    refreshSelection();
}

// Follows the sorted rows and their units, not the order of ticking. Two units that share a plan
// give two items for the one selected key, each with its own unit and lesson count.
QList<_PlanPdfItem> CommitteePlanPdfSelectionPage::_selectedItems() const
{
    QList<_PlanPdfItem> items;
    if (!m_data)
        return items;
    for (const _TeacherPlanSelectionRow &row : m_data->rows) {
        for (const _PlanSelectionEntry &entry : row.entries) {
            if (entry.plan && m_selected.contains(entry.key))
                items.append(_PlanPdfItem{row.teacherName, entry.unit, *entry.plan, entry.lessonCount});
        }
    }
    return items;
}

QCoro::Task<> CommitteePlanPdfSelectionPage::_openPreview()
{
    // The items are copied out of m_data before the preview is pushed, and no field of the page is
    // read after the await. Without a selection or a navigator nothing opens.
    const QList<_PlanPdfItem> items = _selectedItems();
    if (items.isEmpty())
        co_return;
    QList<QVariantMap> pages;
    for (const _PlanPdfItem &item : items)
        pages.append(item.toMap());
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    // The selection stays as it was when the preview closes.
    auto pushing = navigator->pushForResult(new CommitteePlansPdfPreviewPage(m_mode, pages, m_title));
    co_await std::move(pushing);
}

// Brings the widgets in line with m_selected and never changes that set. Each change to the
// selection has to end here. It also runs before the load is done, when it sets the preview button
// and returns at the check of m_data.
void CommitteePlanPdfSelectionPage::refreshSelection()
{
    // The label counts distinct plans: two units resolving to one plan share one key.
    QSet<QString> all;
    if (m_data) {
        for (const _TeacherPlanSelectionRow &row : m_data->rows) {
            for (const _PlanSelectionEntry &entry : row.entries) {
                if (entry.plan)
                    all.insert(entry.key);
            }
        }
    }
    const int selected = int(m_selected.size());
    if (m_count)
        m_count->setText(QString::number(selected));
    if (m_selectAll) {
        m_selectAll->setEnabled(!all.isEmpty());
        // The button offers to clear when the selection is as large as the set of sent plans; the
        // check for more than 0 keeps the select text when there are none.
        m_selectAll->setText(selected == all.size() && selected > 0 ? u"إلغاء تحديد الكل"_s
                                                                     : u"تحديد كل الخطط المرسلة"_s);
    }
    m_preview->setText(u"معاينة PDF ("_s + QString::number(selected) + u")"_s);
    m_preview->setEnabled(m_data.has_value() && selected > 0);
    if (!m_data)
        return;
    for (const TeacherBoxes &boxes : std::as_const(m_boxes)) {
        // A teacher is ticked when every plan is: 2 of 3 leaves the box empty. Starting from false
        // for an empty list keeps a teacher without plans from counting as fully ticked.
        bool every = !boxes.plans.isEmpty();
        for (const auto &[key, box] : boxes.plans) {
            // Without the blocker setChecked would emit toggled, and setKeySelected would call
            // this method again from inside its own loop.
            const QSignalBlocker blocker(box);
            box->setChecked(m_selected.contains(key));
            every = every && m_selected.contains(key);
        }
        if (boxes.teacher) {
            // Here the blocker protects the selection itself. If one of 3 ticked plans is
            // unticked, the teacher's box goes off too; an emitted toggled would reach
            // _toggleTeacher and remove the other 2 as well.
            const QSignalBlocker blocker(boxes.teacher);
            boxes.teacher->setChecked(every);
        }
    }
}
