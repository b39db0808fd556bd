/*
 * Compares the latest monthly plan of each teacher and teaching unit with the page the teacher's
 * lesson preparations have reached, and shows the result as a summary above cards. The constructor
 * starts load(), which awaits _loadRows, moves the result into m_rows and calls showRows. Status,
 * percentage and page difference are not stored: they are worked out from a row whenever a card
 * needs them, so the summary, the teacher headers and the plan cards agree. An empty school list
 * or teacher id lifts that filter, and a given teacher id also drops the grouping by teacher.
 */
#include "follow_up/exam_committee_analysis_page.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_service.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// These texts are both shown and compared: _status returns them, while _statusColor and the
// counters test against them. The summary's pills carry labels of their own, so a new wording has
// to be made there as well.
const QString kNoPreparation = u"لا يوجد تحضير"_s;
const QString kAhead = u"متقدم"_s;
const QString kNormal = u"طبيعي"_s;
const QString kLate = u"متأخر"_s;

// A stored page number: a whole number, or a text holding one; none otherwise.
std::optional<int> wholePage(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Read through its text, so that a stored number and a typed one take the same path, with
    // surrounding spaces dropped.
    const QString text = RecordText::of(value).trimmed();
    bool ok = false;
    const int page = text.toInt(&ok);
    if (ok)
        return page;
    // Catches whole numbers written as reals: "12.0" fails toInt but gives 12 here, while "12.5"
    // gives none. The bound of 1e9 keeps the value within int, as converting a double outside that
    // range is undefined.
    const double real = text.toDouble(&ok);
    if (ok && std::isfinite(real) && real == std::floor(real) && std::abs(real) < 1e9)
        return int(real);
    return std::nullopt;
}

QDateTime planDate(const QVariantMap &plan)
{
    // The end of the period decides; updatedAt counts only when periodEnd cannot be read. With
    // neither, the plan is dated to the epoch, so that a plan with a later date replaces it.
    for (const QString &key : {u"periodEnd"_s, u"updatedAt"_s})
        if (const auto at = ExamCommitteeService::dateOf(plan.value(key)))
            return at->toUTC();
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

QString colourText(const QColor &colour)
{
    // Gives #rrggbb without the alpha, which is why translucent fills are written out as rgba() in
    // the style sheets.
    return colour.name(QColor::HexRgb);
}

// A rounded chip: label + ": " + the value in bold.
QLabel *pill(const QString &label, const QString &value, const QColor &colour, const QString &name)
{
    auto *chip = new QLabel;
    chip->setObjectName(name);
    chip->setTextFormat(Qt::RichText);
    // Both parts are escaped because the label renders rich text; a "<" in a name would otherwise
    // be taken as markup. The accessible name below gets the plain text, without tags or escapes.
    chip->setText(label.toHtmlEscaped() + u": <b>"_s + value.toHtmlEscaped() + u"</b>"_s);
    chip->setAccessibleName(label + u": "_s + value);
    QColor fill = colour;
    fill.setAlpha(40);
    chip->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 12px; padding: 4px 10px; }"_s
                            .arg(colourText(colour))
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(fill.alpha()));
    return chip;
}

// A rounded bar 10 high filled to the percentage.
QProgressBar *bar(int percent, const QColor &fill, const QColor &ground, const QString &name)
{
    auto *progress = new QProgressBar;
    progress->setObjectName(name);
    progress->setRange(0, 100);
    // QProgressBar ignores a value outside its range instead of limiting it, so the clamp is what
    // makes an excessive value show as a full bar.
    progress->setValue(std::clamp(percent, 0, 100));
    progress->setTextVisible(false);
    progress->setFixedHeight(10);
    progress->setStyleSheet(u"QProgressBar { border: none; border-radius: 5px; background: rgba(%1,%2,%3,%4); }"
                            "QProgressBar::chunk { border-radius: 5px; background: %5; }"_s.arg(ground.red())
                                .arg(ground.green())
                                .arg(ground.blue())
                                .arg(ground.alpha())
                                .arg(colourText(fill)));
    return progress;
}

// The label in bold in a fixed width, the value beside it.
QWidget *line(const QString &label, const QString &value, const QString &key)
{
    auto *row = new QWidget;
    row->setObjectName(u"examCommitteeAnalysisLine_"_s + key);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = NorvoWidgetKit::boldLabel(label, row);
    // The same width for each label, so that the values of stacked lines begin at the same edge.
    title->setFixedWidth(105);
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addWidget(NorvoWidgetKit::label(value, u"examCommitteeAnalysisValue_"_s + key, row), 1);
    return row;
}

QWidget *whiteCard(QWidget *child, const QString &name)
{
    auto *card = new DovraneWatermarkCard(child, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(name);
    return card;
}

// Builds the card of one plan. The status comes first because its text picks the colour, which the
// badge, the status pill and the progress bar then share.
QWidget *planCard(const _AnalysisRow &row)
{
    const QVariantMap &plan = row.plan;
    const QString status = ExamCommitteeAnalysisPage::_status(row);
    const QColor colour = ExamCommitteeAnalysisPage::_statusColor(status);
    QColor tint = colour;
    tint.setAlpha(36);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics, colour), colour, 40,
                                           content),
                      0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *subject = NorvoWidgetKit::boldLabel(RecordText::first(plan, {u"subjectName"_s}, u"مادة"_s), content);
    subject->setObjectName(u"examCommitteeAnalysisSubject"_s);
    texts->addWidget(subject);
    // Empty parts are left out before joining, so no separator stands alone: a plan with a school
    // and a section but no grade gives two parts and one dot.
    QStringList parts;
    for (const QString &key : {u"schoolName"_s, u"gradeName"_s}) {
        const QString part = RecordText::of(plan, key).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    const QString section = RecordText::of(plan, u"sectionName"_s).trimmed();
    if (!section.isEmpty())
        parts << u"شعبة "_s + section;
    QLabel *unit = NorvoWidgetKit::label(parts.join(u" • "_s), u"examCommitteeAnalysisUnit"_s, content);
    unit->setStyleSheet(u"color: #607D8B;"_s);
    texts->addWidget(unit);
    header->addLayout(texts, 1);
    QLabel *statusPill = new QLabel(status, content);
    statusPill->setObjectName(u"examCommitteeAnalysisStatus"_s);
    statusPill->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 12px; padding: 4px 10px; "
                              "font-weight: bold; }"_s.arg(colourText(colour))
                                  .arg(tint.red())
                                  .arg(tint.green())
                                  .arg(tint.blue())
                                  .arg(tint.alpha()));
    header->addWidget(statusPill, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const int from = ExamCommitteeService::planFromPage(plan);
    // The printed percentage and the bar use this one rounded number, so they cannot differ.
    const int percent = ExamCommitteeAnalysisPage::_progressPercentRounded(row);
    column->addWidget(line(u"فترة الخطة"_s,
                           ExamCommitteeAnalysisPage::_date(plan.value(u"periodStart"_s)) + u" - "_s
                               + ExamCommitteeAnalysisPage::_date(plan.value(u"periodEnd"_s)),
                           u"period"_s));
    column->addWidget(line(u"الخطة الكاملة"_s,
                           u"من صفحة "_s + QString::number(from) + u" إلى صفحة "_s + QString::number(row.targetPage),
                           u"range"_s));
    column->addWidget(line(u"مؤشر التقدم الأكاديمي"_s, QString::number(percent) + u'%', u"progress"_s));
    column->addWidget(line(u"عدد الحصص خلال الفترة"_s, QString::number(row.lessons) + u" حصة"_s, u"lessons"_s));
    column->addWidget(line(u"الواصل فعلياً"_s,
                           row.reachedPage ? u"صفحة "_s + QString::number(*row.reachedPage) : u"لا يوجد تحضير موثق"_s,
                           u"reached"_s));
    column->addWidget(bar(percent, colour, QColor(0xEC, 0xEF, 0xF1), u"examCommitteeAnalysisBar"_s));
    // Without a documented page there is nothing to subtract, so the line is left out; the line
    // above has already said that no preparation exists.
    if (row.reachedPage)
        column->addWidget(line(u"الفرق عن الخطة"_s, ExamCommitteeAnalysisPage::_differenceText(row), u"difference"_s));
    // Only "extended" and "skipped" add a line, and only the latter prints its reason. An empty or
    // other value adds nothing.
    const QString resolution = RecordText::of(plan, u"resolutionType"_s).trimmed();
    if (resolution == u"extended"_s)
        column->addWidget(line(u"المعالجة"_s, u"تمديد بالإضافة"_s, u"resolution"_s));
    else if (resolution == u"skipped"_s)
        column->addWidget(
            line(u"المعالجة"_s, u"تخطي الخطة: "_s + RecordText::of(plan, u"resolutionReason"_s), u"resolution"_s));

    return whiteCard(content, u"examCommitteeAnalysisPlan_"_s + RecordText::documentId(plan));
}

QWidget *summaryHeader(const QList<_AnalysisRow> &rows)
{
    // Each comparison adds 0 or 1. _status returns exactly one of the four texts, so the four
    // counts add up to the number of rows.
    int normal = 0, late = 0, ahead = 0, none = 0;
    for (const _AnalysisRow &row : rows) {
        const QString status = ExamCommitteeAnalysisPage::_status(row);
        normal += status == kNormal;
        late += status == kLate;
        ahead += status == kAhead;
        none += status == kNoPreparation;
    }
    const int overall = ExamCommitteeAnalysisPage::_overallProgress(rows);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setPixmap(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics, Qt::white).pixmap(28, 28));
    top->addWidget(icon);
    QLabel *title = NorvoWidgetKit::boldLabel(u"ملخص التقدم العام"_s, content, 1.1);
    title->setStyleSheet(u"color: white;"_s);
    top->addWidget(title, 1);
    QLabel *percent = NorvoWidgetKit::boldLabel(QString::number(overall) + u'%', content, 1.3);
    percent->setObjectName(u"examCommitteeAnalysisOverall"_s);
    percent->setStyleSheet(u"color: white;"_s);
    top->addWidget(percent);
    column->addLayout(top);
    column->addWidget(bar(overall, Qt::white, QColor(255, 255, 255, 60), u"examCommitteeAnalysisOverallBar"_s));

    auto *pills = new QWidget(content);
    auto *flow = new NorvoFlowLayout(pills, 8);
    // Counts rows, meaning plans: a teacher with three units adds three here, even if the subject
    // is the same.
    flow->addWidget(pill(u"المواد"_s, QString::number(rows.size()), Qt::white, u"examCommitteeAnalysisPill_subjects"_s));
    flow->addWidget(pill(u"طبيعي"_s, QString::number(normal), QColor(0xA5, 0xD6, 0xA7), u"examCommitteeAnalysisPill_normal"_s));
    flow->addWidget(pill(u"متأخر"_s, QString::number(late), QColor(0xEF, 0x9A, 0x9A), u"examCommitteeAnalysisPill_late"_s));
    flow->addWidget(pill(u"متقدم"_s, QString::number(ahead), QColor(0x90, 0xCA, 0xF9), u"examCommitteeAnalysisPill_ahead"_s));
    flow->addWidget(pill(u"بلا تحضير"_s, QString::number(none), QColor(0xFF, 0xCC, 0x80), u"examCommitteeAnalysisPill_none"_s));
    column->addWidget(pills);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 16, 16, 16), QColor(DovraneTheme::navy),
                                          QColor(DovraneTheme::navy), 22);
    card->setObjectName(u"examCommitteeAnalysisSummary"_s);
    return card;
}

// One teacher's plans under an expandable header.
QWidget *teacherCard(const QString &teacherId, const QString &name, const QList<_AnalysisRow> &rows)
{
    // Only late and ahead are counted, as the subtitle names just these two beside the total.
    // Normal plans and plans without preparation are seen only in the total.
    int late = 0, ahead = 0;
    for (const _AnalysisRow &row : rows) {
        const QString status = ExamCommitteeAnalysisPage::_status(row);
        late += status == kLate;
        ahead += status == kAhead;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The whole header is one checkable button with the badge and the texts laid out inside it, so
    // a press anywhere on it toggles the plans.
    auto *header = new QPushButton(content);
    header->setObjectName(u"examCommitteeAnalysisTeacherHeader"_s);
    header->setFlat(true);
    header->setCheckable(true);
    header->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, not from a layout set on it.
    // Without this minimum the badge, 40 high, and the two lines of text could be squeezed.
    header->setMinimumHeight(56);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // One late plan is enough to turn the badge red and change its icon, however many others are
    // on time.
    const bool anyLate = late > 0;
    const QColor colour = anyLate ? QColor(0xC6, 0x28, 0x28) : QColor(0x2E, 0x7D, 0x32);
    const QIcon icon = anyLate ? DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Error, colour)
                               : DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics, colour);
    auto *badge = new DovraneIconBadge(icon, colour, 40, header);
    badge->setObjectName(anyLate ? u"examCommitteeAnalysisTeacherLate"_s : u"examCommitteeAnalysisTeacherFine"_s);
    // Lets the press fall through to the button beneath; the two labels below are set the same way
    // for the same reason.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(name, header);
    title->setObjectName(u"examCommitteeAnalysisTeacherName"_s);
    QLabel *subtitle = NorvoWidgetKit::label(u"المواد: "_s + QString::number(rows.size()) + u" • متأخر: "_s
                                                 + QString::number(late) + u" • متقدم: "_s + QString::number(ahead),
                                             u"examCommitteeAnalysisTeacherSummary"_s, header);
    for (QLabel *label : {title, subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    column->addWidget(header);

    auto *body = new QWidget(content);
    body->setObjectName(u"examCommitteeAnalysisTeacherPlans"_s);
    auto *plans = new QVBoxLayout(body);
    plans->setContentsMargins(0, 0, 0, 0);
    plans->setSpacing(8);
    for (const _AnalysisRow &plan : rows)
        plans->addWidget(planCard(plan));
    // Starts hidden to match the unchecked button. The connection below only passes on changes, so
    // if the two began out of step, each press would do the opposite of what the button shows.
    body->hide();
    column->addWidget(body);
    QObject::connect(header, &QPushButton::toggled, body, &QWidget::setVisible);

    return whiteCard(content, u"examCommitteeAnalysisTeacher_"_s + teacherId);
}

} // namespace

ExamCommitteeAnalysisPage::ExamCommitteeAnalysisPage(QStringList schoolIds, QString teacherUid, QString title,
                                                     QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_teacherUid(std::move(teacherUid)), m_title(std::move(title))
{
    setObjectName(u"examCommitteeAnalysisPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Fills the four widget pointers that showRows works on, so it has to run before load() is
    // started below.
    QWidget *body =
        DovraneListPage::liveBody(u"examCommitteeAnalysis"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, m_title, u"examCommitteeAnalysis"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    // A QCoro task runs at once up to its first suspension, so the load is started last, when the
    // layout stands.
    QCoro::connect(load(), this, [] {});
}

ExamCommitteeAnalysisPage::~ExamCommitteeAnalysisPage() = default;

// Takes its arguments by value, so the coroutine frame holds its own copies and does not depend on
// the caller's members across the waits.
QCoro::Task<QList<_AnalysisRow>> ExamCommitteeAnalysisPage::_loadRows(QStringList schoolIds, QString teacherUid)
{
    // The whole collection is read and then filtered here by school and teacher.
    auto read = NorvoDocumentStore::all(u"teacher_monthly_plans"_s);
    const QList<QVariantMap> plans = co_await std::move(read);

    // The latest plan per teacher and unit; on equal dates the one read first stays.
    QStringList order;
    // The hash has no order of its own, so the list beside it remembers the keys as they were
    // first met.
    QHash<QString, QVariantMap> latest;
    for (const QVariantMap &plan : plans) {
        if (!schoolIds.isEmpty() && !schoolIds.contains(RecordText::of(plan, u"schoolId"_s)))
            continue;
        const QString teacherId = RecordText::of(plan, u"teacherId"_s);
        if (!teacherUid.isEmpty() && teacherId != teacherUid)
            continue;
        const QString unit = ExamCommitteeService::planAssignmentKey(plan);
        // Without a teacher or a unit key a plan cannot be grouped, so it is left out of the
        // analysis.
        if (teacherId.isEmpty() || unit.isEmpty())
            continue;
        const QString key = teacherId + u'|' + unit;
        const auto taken = latest.constFind(key);
        if (taken == latest.constEnd()) {
            // Added only at the first sight of a key. A later plan replaces the stored one but
            // keeps its place: with periods ending on 31 March and 30 April, the April plan
            // remains and the key is listed once.
            order << key;
            latest.insert(key, plan);
        } else if (planDate(*taken) < planDate(plan)) {
            latest.insert(key, plan);
        }
    }

    // Each teacher's lesson entries and weekly rows are read once, whatever the number of units.
    QHash<QString, QList<QVariantMap>> entriesOf;
    QHash<QString, QList<QVariantMap>> scheduleOf;
    QList<_AnalysisRow> rows;
    rows.reserve(order.size());
    for (const QString &key : std::as_const(order)) {
        _AnalysisRow row;
        row.plan = latest.value(key);
        const QString entriesKey = ExamCommitteeService::_text(row.plan, u"teacherId"_s);
        // The result is stored even when empty, so a teacher without entries is not read again for
        // the next unit.
        if (!entriesOf.contains(entriesKey)) {
            auto entriesRead = ExamCommitteeService::lessonEntriesOfTeacher(entriesKey);
            entriesOf.insert(entriesKey, co_await std::move(entriesRead));
        }
        const std::optional<QVariantMap> preparation =
            ExamCommitteeService::latestPreparationAmong(row.plan, entriesOf.value(entriesKey));
        // The page stays unset both when no preparation matches and when its toPage is not a whole
        // number; _status treats the two alike.
        if (preparation)
            row.reachedPage = wholePage(preparation->value(u"toPage"_s));
        row.targetPage = ExamCommitteeService::planToPage(row.plan);
        const auto periodStart = ExamCommitteeService::dateOf(row.plan.value(u"periodStart"_s));
        const auto periodEnd = ExamCommitteeService::dateOf(row.plan.value(u"periodEnd"_s));
        // A missing start falls back to now, and a missing end to the start, so the lesson count
        // below gets two usable times even for a plan without dates.
        const QDateTime start = periodStart ? periodStart->toLocalTime() : NorvoClock::now().toLocalTime();
        const QDateTime end = periodEnd ? periodEnd->toLocalTime() : start;
        const QString teacherId = RecordText::of(row.plan, u"teacherId"_s);
        if (!scheduleOf.contains(teacherId)) {
            auto scheduleRead = ExamCommitteeService::scheduleRowsForTeacher(teacherId);
            scheduleOf.insert(teacherId, co_await std::move(scheduleRead));
        }
        row.lessons = ExamCommitteeService::scheduledLessonCountIn(row.plan, start, end, scheduleOf.value(teacherId));
        rows.append(std::move(row));
    }

    // Sorts by teacher, then school, then subject, comparing character codes rather than by
    // locale. Rows equal in all three keep the order in which their keys were first read, since
    // the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const _AnalysisRow &a, const _AnalysisRow &b) {
        for (const QString &key : {u"teacherName"_s, u"schoolName"_s, u"subjectName"_s}) {
            const QString left = RecordText::of(a.plan, key);
            const QString right = RecordText::of(b.plan, key);
            if (left != right)
                return left < right;
        }
        return false;
    });
    co_return rows;
}

// The share of the plan's pages covered, from 0 to 100 and unrounded. For a plan from page 10 to
// 29 the span is 20; reaching page 19 covers 10 pages, so 50. A missing target, a target before
// the first page or no reached page gives 0.
double ExamCommitteeAnalysisPage::_progressPercent(const _AnalysisRow &row)
{
    if (row.targetPage <= 0)
        return 0;
    const int from = ExamCommitteeService::planFromPage(row.plan);
    // Plus one because both end pages belong to the plan: pages 10 to 10 are one page, not none.
    const int span = row.targetPage - from + 1;
    if (span <= 0 || !row.reachedPage)
        return 0;
    // Limited at both ends: in the plan from 10 to 29, reaching page 5 gives -4 and counts as 0,
    // while reaching page 40 gives 31 and counts as 20.
    const int done = std::clamp(*row.reachedPage - from + 1, 0, span);
    return std::clamp(double(done) / double(span) * 100.0, 0.0, 100.0);
}

int ExamCommitteeAnalysisPage::_progressPercentRounded(const _AnalysisRow &row)
{
    return int(std::round(_progressPercent(row)));
}

// The order of the tests matters. Progress stops at 100, so it cannot tell a finished plan from an
// exceeded one, and the page itself is compared first. Reaching exactly the target page is normal,
// not ahead.
QString ExamCommitteeAnalysisPage::_status(const _AnalysisRow &row)
{
    if (!row.reachedPage)
        return kNoPreparation;
    if (*row.reachedPage > row.targetPage)
        return kAhead;
    // Tests the unrounded value, so 124 of 250 pages, 49.6, is late although the card prints 50%.
    // In a plan of 20 pages, 10 covered is normal and 9, or 45, is late.
    return _progressPercent(row) >= 50 ? kNormal : kLate;
}

QColor ExamCommitteeAnalysisPage::_statusColor(const QString &status)
{
    if (status == kAhead)
        return QColor(0x15, 0x65, 0xC0);
    if (status == kNormal)
        return QColor(0x2E, 0x7D, 0x32);
    if (status == kLate)
        return QColor(0xC6, 0x28, 0x28);
    // Orange stands for no preparation and for a text that matches none of the three above.
    return QColor(0xEF, 0x6C, 0x00);
}

QString ExamCommitteeAnalysisPage::_differenceText(const _AnalysisRow &row)
{
    if (!row.reachedPage)
        return {};
    // Measured from the last planned page, not from the first. With a target of 29, reaching 33
    // gives 4 pages beyond the plan, and reaching 19 gives -10, printed as 10 pages short.
    const int diff = *row.reachedPage - row.targetPage;
    if (diff == 0)
        return u"مطابق تماماً للخطة"_s;
    if (diff > 0)
        return u"متجاوز للخطة بمقدار "_s + QString::number(diff) + u" صفحة"_s;
    return u"أقل من نهاية الخطة بمقدار "_s + QString::number(-diff) + u" صفحة"_s;
}

int ExamCommitteeAnalysisPage::_overallProgress(const QList<_AnalysisRow> &rows)
{
    // Returns before the division below, which would have no rows to divide by.
    if (rows.isEmpty())
        return 0;
    double sum = 0;
    // A plain mean in which each plan weighs the same, whatever its number of pages, and plans
    // without preparation count as 0. Rows of 45, 50 and 0 make 31.67, shown as 32; rounding
    // happens once, at the end.
    for (const _AnalysisRow &row : rows)
        sum += _progressPercent(row);
    return int(std::round(sum / double(rows.size())));
}

QString ExamCommitteeAnalysisPage::_date(const QVariant &value)
{
    return CommitteeMonthlyPlansPageStateDate::localDay(value, u"-"_s);
}

QCoro::Task<> ExamCommitteeAnalysisPage::load()
{
    // Watches the page across the wait. The rows stay in a local until the page is known to exist,
    // and only then are members touched.
    QPointer self(this);
    QList<_AnalysisRow> rows;
    try {
        auto task = _loadRows(m_schoolIds, m_teacherUid);
        rows = co_await std::move(task);
    } catch (const std::exception &e) {
        // The progress indicator stays, without a message.
        qDebug().noquote() << "ExamCommitteeAnalysisPage:" << NorvoWidgetKit::errorText(e);
        // Leaves before showRows, so after a failed read m_loaded is not set here and
        // loadedChanged is not emitted.
        co_return;
    }
    if (!self)
        co_return;
    m_rows = std::move(rows);
    showRows();
}

void ExamCommitteeAnalysisPage::showRows()
{
    m_loading->hide();
    // Empties the list first, so that a repeated call does not put new cards beneath the old ones.
    NorvoWidgetKit::clearLayout(m_list);
    if (m_rows.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد خطط شهرية قابلة للتحليل بعد"_s);
        m_message->show();
    } else {
        m_list->addWidget(summaryHeader(m_rows));
        // For a single teacher the plan cards stand directly under the summary, open from the
        // start; a header to expand would have nothing to tell apart.
        if (!m_teacherUid.isEmpty()) {
            for (const _AnalysisRow &row : std::as_const(m_rows))
                m_list->addWidget(planCard(row));
        } else {
            // One card per teacher id: two teachers who share a name keep their own cards.
            QStringList teachers;
            // The id list keeps the order of the sorted rows, so the cards follow the teachers'
            // names, which the hash alone would not preserve.
            QHash<QString, QList<_AnalysisRow>> byTeacher;
            for (const _AnalysisRow &row : std::as_const(m_rows)) {
                const QString id = RecordText::of(row.plan, u"teacherId"_s);
                // Asked before the append below, because operator[] creates the entry and the id
                // would then never look new.
                if (!byTeacher.contains(id))
                    teachers << id;
                byTeacher[id].append(row);
            }
            for (const QString &id : std::as_const(teachers)) {
                const QList<_AnalysisRow> &own = byTeacher[id];
                // Taking the first row is valid because an id enters the list only together with a
                // row. Its name heads the card, even if the teacher's other plans spell it
                // differently.
                const QString name = RecordText::first(own.first().plan, {u"teacherName"_s}, u"مدرس"_s);
                m_list->addWidget(teacherCard(id, name, own));
            }
        }
        // Takes up the spare height, so that a few cards stay at the top instead of being spread
        // out.
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    // Set before the signal, so that a listener reading the state finds it already loaded. An
    // empty result counts as loaded too.
    m_loaded = true;
    Q_EMIT loadedChanged();
}
