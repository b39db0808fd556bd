/*
 * Shows, for the teachers of the given schools, which of their assignments have an annual plan, as
 * a filter strip above a list of folding cards. rebuild() starts a numbered asynchronous load;
 * load() reads teachers and plans, stores them in m_data, and draw() remakes the list from that
 * data and the current filter. Choosing a filter redraws from the data at hand and then reads
 * again. Reads may overlap, so only the newest may change the page, and the page may be destroyed
 * while one is waiting. The list widgets are thrown away and remade on each draw, so they hold no
 * state worth keeping.
 */
#include "follow_up/committee_annual_plans_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_home_links.h"
#include "committee/exam_committee_reveal.h"
#include "committee/exam_committee_service.h"
#include "follow_up/committee_plan_pdf_selection_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAnnualPlansCollection = u"teacher_annual_plans"_s;

QString annualTeacherId(const QVariantMap &teacher)
{
    // The result is compared with a plan's teacherId, so it decides which plans belong to the
    // teacher; it also becomes part of the card's object name.
    return RecordText::first(teacher, {u"uid"_s, u"_documentId"_s});
}

QString annualTeacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

_TeacherPlanStatus annualStatus(qsizetype total, qsizetype received)
{
    // The zero total has to be caught first: 0 of 0 would otherwise pass the comparison below and
    // come out as complete. With three assignments, 0 received is missing, 1 or 2 incomplete, and
    // 3 complete.
    if (total == 0 || received == 0)
        return _TeacherPlanStatus::missing;
    return received < total ? _TeacherPlanStatus::incomplete : _TeacherPlanStatus::complete;
}

QString annualRgba(const QColor &colour, qreal alpha)
{
    // Alpha is a fraction from 0 to 1. The colour 46, 125, 50 with alpha 0.07 gives "rgba(46, 125,
    // 50, 0.07)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

// The card's heading: pressing it opens or closes the assignment rows under it.
QPushButton *annualHeader(_TeacherPlanStatus status, const QString &name, const QString &subtitle, QWidget *parent)
{
    auto *header = new QPushButton(parent);
    header->setObjectName(u"committeeAnnualTeacherHeader"_s);
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    // The checked state stands for "open". It starts unchecked, matching the body that
    // teacherCard() hides, and toggled then drives the body's visibility.
    header->setCheckable(true);
    // A QPushButton works out its size from its own text and icon, both empty here, and not from a
    // layout placed in it, so the height for the two lines of text is set by hand.
    header->setMinimumHeight(60);
    header->setStyleSheet(u"QPushButton { border: none; background: transparent; text-align: right; }"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto *icon = new _StatusIcon(status, header);
    // The icon and the labels let mouse events through; otherwise a press on them would not reach
    // the button and the card would open only from its bare areas.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(name, header);
    title->setObjectName(u"committeeAnnualTeacherName"_s);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    QLabel *sub = NorvoWidgetKit::label(subtitle, u"committeeAnnualTeacherStatus"_s, header);
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return header;
}

} // namespace

CommitteeAnnualPlansPage::CommitteeAnnualPlansPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"committeeAnnualPlansPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QLabel *message = nullptr;
    // liveBody() fills in m_loading, m_scroll and m_list, which load() and draw() use without
    // testing, so it must run before rebuild().
    QWidget *body = DovraneListPage::liveBody(u"committeeAnnualPlans"_s, &m_loading, &message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, 16);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, u"الخطط السنوية للمدرسين"_s, u"committeeAnnualPlans"_s);
    auto *pdf = new QToolButton(this);
    pdf->setObjectName(u"committeeAnnualPlansPdf"_s);
    pdf->setToolTip(u"معاينة وتحميل PDF"_s);
    pdf->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    pdf->setText(u"PDF"_s);
    pdf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pdf->setAutoRaise(true);
    connect(pdf, &QToolButton::clicked, this, &CommitteeAnnualPlansPage::openPdfSelection);
    bar->addWidget(pdf);
    layout->addLayout(bar);
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    // Last in the constructor, because a load begins running at once and may reach the page's
    // widgets before this call returns.
    rebuild();
}

CommitteeAnnualPlansPage::~CommitteeAnnualPlansPage() = default;

void CommitteeAnnualPlansPage::openPdfSelection()
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new CommitteePlanPdfSelectionPage(CommitteePlanPdfMode::annual, m_schoolIds, QString(),
                                                          u"الخطط السنوية"_s));
}

void CommitteeAnnualPlansPage::rebuild()
{
    // Raising the number makes any load still running outdated. If loads 4 and 5 overlap, 4 finds
    // that m_generation is 5 and leaves the page alone, even if it finishes last. The callback is
    // empty because load() updates the page itself.
    QCoro::connect(load(++m_generation), this, [] {});
}

QCoro::Task<> CommitteeAnnualPlansPage::load(int generation)
{
    // The page can be deleted while a read is waiting. After each co_await this pointer is tested
    // before any member is touched, and the catch block needs the same test because an exception
    // also arrives after a wait.
    QPointer self(this);
    // Results gather in a local value, so m_data never holds the teachers of one read with the
    // plans of another.
    Loaded loaded;
    try {
        auto teachersRead = ExamCommitteeService::teachersForSchoolIds(m_schoolIds);
        loaded.teachers = co_await std::move(teachersRead);
        if (!self)
            co_return;
        auto plansRead = NorvoDocumentStore::all(kAnnualPlansCollection);
        const QList<QVariantMap> plans = co_await std::move(plansRead);
        if (!self)
            co_return;
        // The whole collection is read and narrowed here; the set keeps the school test quick for
        // each plan.
        const QSet<QString> schools(m_schoolIds.cbegin(), m_schoolIds.cend());
        // Plans of every academic year count.
        for (const QVariantMap &plan : plans) {
            if (schools.contains(RecordText::of(plan, u"schoolId"_s)))
                loaded.plans.append(plan);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "CommitteeAnnualPlansPage:" << NorvoWidgetKit::errorText(e);
        // A newer load answers for itself.
        if (generation == m_generation) {
            // A failure of the newest load also drops the earlier data, so select() has nothing to
            // draw until a later read succeeds.
            m_data.reset();
            m_scroll->hide();
            m_loading->show();
            Q_EMIT loadFailed();
        }
        co_return;
    }
    if (generation != m_generation)
        co_return;
    // Reached only by the newest load with both reads done. The data must be in place before
    // draw(), which uses m_data without testing it.
    m_data = std::move(loaded);
    draw();
}

void CommitteeAnnualPlansPage::select(_PlanTeacherFilter filter)
{
    // Set before drawing, since draw() reads the filter both for the strip and to choose the
    // cards.
    m_filter = filter;
    // The earlier data stays on screen, under the new filter, while the page reads again.
    if (m_data)
        draw();
    rebuild();
}

std::optional<QVariantMap> CommitteeAnnualPlansPage::planForAssignment(const QVariantMap &assignment,
                                                                       const QList<QVariantMap> &plans)
{
    // The first plan that matches by key or by assignmentMatchesPlan() wins, so with several
    // matches the order of the list decides. A plan is not used up by a match and can answer for
    // more than one assignment.
    const QString key = ExamCommitteeService::assignmentKey(assignment);
    for (const QVariantMap &plan : plans) {
        if (ExamCommitteeService::planAssignmentKey(plan) == key
            || ExamCommitteeService::assignmentMatchesPlan(assignment, plan))
            return plan;
    }
    return std::nullopt;
}

QString CommitteeAnnualPlansPage::assignmentDetail(const std::optional<QVariantMap> &plan)
{
    // No plan gives just the "not received" text. Otherwise the lines are the page range, the year
    // and, when present, the details.
    if (!plan)
        return u"غير مستلمة"_s;
    QString year = RecordText::of(*plan, u"academicYear"_s, u"-"_s);
    // A year like "2025-2026" keeps its order inside the Arabic line.
    if (year.contains(u'-') && year != u"-"_s)
        year = NorvoWidgetKit::leftToRightIsolate(year);
    QString text = u"مستلمة • من صفحة "_s + QString::number(ExamCommitteeService::planFromPage(*plan))
                   + u" إلى صفحة "_s + QString::number(ExamCommitteeService::planToPage(*plan)) + u"\nالسنة: "_s + year;
    // Trimming only decides whether there is anything to show: details made of spaces add no line,
    // while real text is added with its own spacing.
    const QString details = RecordText::of(*plan, u"details"_s).trimmed();
    if (!details.isEmpty())
        text += u'\n' + RecordText::of(*plan, u"details"_s);
    return text;
}

void CommitteeAnnualPlansPage::draw()
{
    struct Row
    {
        QVariantMap teacher;
        QList<QVariantMap> assignments;
        QList<QVariantMap> plans;
        _TeacherPlanStatus status;
    };
    // Rows are worked out for all teachers before anything is filtered, because the strip shows
    // the total and the count of each status whichever filter is on.
    QList<Row> rows;
    QHash<QString, _TeacherPlanStatus> statuses;
    for (const QVariantMap &teacher : std::as_const(m_data->teachers)) {
        Row row{teacher, ExamCommitteeService::assignmentsForTeacher(teacher, m_schoolIds), {},
                _TeacherPlanStatus::missing};
        const QString id = annualTeacherId(teacher);
        for (const QVariantMap &plan : std::as_const(m_data->plans)) {
            // Only the teacher's own plans go on to the matching, so a colleague's plan for the
            // same subject doesn't count as received.
            if (RecordText::of(plan, u"teacherId"_s) == id)
                row.plans.append(plan);
        }
        qsizetype received = 0;
        // An assignment adds at most 1, however many plans match it, so received can't exceed the
        // number of assignments. Two matched out of three give incomplete.
        for (const QVariantMap &assignment : std::as_const(row.assignments))
            received += planForAssignment(assignment, row.plans) ? 1 : 0;
        row.status = annualStatus(row.assignments.size(), received);
        statuses.insert(id, row.status);
        rows.append(row);
    }
    int counts[3] = {0, 0, 0};
    // The status's numeric value is the index, so _TeacherPlanStatus must keep the values 0 to 2,
    // in the order in which _FilterStrip takes its three counts.
    for (const Row &row : std::as_const(rows))
        ++counts[int(statuses.value(annualTeacherId(row.teacher), _TeacherPlanStatus::missing))];

    m_loading->hide();
    // The old widgets and m_shownIds are cleared together, so the ids keep matching the cards on
    // screen, in the same order.
    NorvoWidgetKit::clearLayout(m_list);
    m_shownIds.clear();
    const QPointer<CommitteeAnnualPlansPage> self(this);
    m_strip = new _FilterStrip(m_filter, int(rows.size()), counts[0], counts[1], counts[2],
                               [self](_PlanTeacherFilter filter) {
                                   if (self)
                                       self->select(filter);
                               });
    m_list->addWidget(m_strip);
    for (const Row &row : std::as_const(rows)) {
        if (!planFilterPasses(m_filter, row.status))
            continue;
        m_list->addWidget(teacherCard(row.teacher, row.status, row.assignments, row.plans));
        m_shownIds.append(annualTeacherId(row.teacher));
    }
    // Covers both a filter that no teacher passes and a load that brought no teachers; the strip
    // stays above the message, so another filter can be chosen.
    if (m_shownIds.isEmpty()) {
        m_list->addWidget(new _EmptyFilterMessage);
    }
    m_list->addStretch(1);
    // A failed load hides the scroll area, so a later success has to show it again. The signal
    // comes last, when the list is complete.
    m_scroll->show();
    Q_EMIT drawn();
}

// Builds one teacher's card: a pressable header and, under it, a body with one row per assignment.
// The plans passed in must already be the teacher's own, as draw() prepares them, or the count in
// the header would disagree with the status.
QWidget *CommitteeAnnualPlansPage::teacherCard(const QVariantMap &teacher, _TeacherPlanStatus status,
                                               const QList<QVariantMap> &assignments, const QList<QVariantMap> &plans)
{
    const QColor colour = teacherPlanStatusColor(status);
    auto *card = new QFrame;
    card->setObjectName(u"committeeAnnualTeacher_"_s + annualTeacherId(teacher));
    // The selector is the card's own object name, so the name must be set first. A bare rule would
    // pass the border and background on to the labels and rows inside.
    card->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"_s.arg(
        card->objectName(), annualRgba(colour, 0.07), annualRgba(colour, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(4, 4, 4, 8);
    column->setSpacing(4);

    qsizetype received = 0;
    for (const QVariantMap &assignment : assignments)
        received += planForAssignment(assignment, plans) ? 1 : 0;
    QPushButton *header = annualHeader(status, annualTeacherName(teacher),
                                       teacherStatusText(status, int(assignments.size()), int(received)), card);
    column->addWidget(header);

    auto *body = new QWidget(card);
    body->setObjectName(u"committeeAnnualTeacherBody"_s);
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 0, 16, 4);
    rows->setSpacing(8);
    if (assignments.isEmpty()) {
        rows->addWidget(NorvoWidgetKit::label(u"لا توجد مواد مرتبطة بهذا المدرس ضمن نطاق اللجنة"_s,
                                              u"committeeAnnualNoAssignments"_s, body));
    }
    for (const QVariantMap &assignment : assignments) {
        // The same lookup as in the counts, so the number of ticked rows equals the received
        // number in the header. The result picks the icon, the detail text and the row's
        // "received" property.
        const std::optional<QVariantMap> plan = planForAssignment(assignment, plans);
        auto *row = new QWidget(body);
        row->setObjectName(u"committeeAnnualAssignment"_s);
        row->setProperty("received", plan.has_value());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new QLabel(row);
        const QIcon glyph = plan ? DovraneLineIcons::icon(DovraneLineIcons::Glyph::CheckCircle, QColor(0x2E, 0x7D, 0x32))
                                 : DovraneLineIcons::icon(DovraneLineIcons::Glyph::TimeLapse, QColor(0xC6, 0x28, 0x28));
        icon->setPixmap(glyph.pixmap(22, 22));
        icon->setFixedSize(22, 22);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *label = NorvoWidgetKit::boldLabel(ExamCommitteeService::assignmentLabel(assignment), row);
        label->setObjectName(u"committeeAnnualAssignmentLabel"_s);
        texts->addWidget(label);
        texts->addWidget(NorvoWidgetKit::label(assignmentDetail(plan), u"committeeAnnualAssignmentDetail"_s, row));
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    // Hidden to agree with the unchecked header: the first press emits toggled(true) and opens the
    // body. Since draw() makes new cards, cards that were open are closed again after a filter
    // change or a reload.
    body->hide();
    column->addWidget(body);
    connect(header, &QPushButton::toggled, body, &QWidget::setVisible);
    // The list receives the reveal widget made around the card, so the card itself has to be found
    // by its object name and not as a direct item of the list.
    return new ExamCommitteeReveal(card, 0);
}
