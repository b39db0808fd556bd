/*
 * Shows a supervisor the teachers' plans for viewing and printing only: a menu opens one page for
 * daily plans and another that serves both monthly and annual ones. Each page reads whole
 * collections from the document store in a coroutine, keeps the rows of the schools in its scope,
 * sorts them newest first and turns them into cards that unfold. The pages start loading in their
 * constructors, so the widgets that load fills have to exist before that call. The daily page also
 * keeps the chosen school and the listed rows, which its PDF is made from.
 */
#include "plans/monitor_plans_page.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_home_links.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "plans/monitor_daily_plans_pdf.h"
#include "services/norvo_document_store.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// At the right even when a line holds only digits (a date), which would otherwise run from the left.
constexpr Qt::Alignment kMonitorPlansStart = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

// A plan's moment for ordering: the first field that holds a value, read as a date; an
// unreadable one counts as the epoch.
qint64 monitorPlanOrderKey(const QVariantMap &row, const QString &field, const QString &fallback)
{
    // The fallback stands in for a missing value only. If the field holds something that cannot be
    // read as a date, the key is 0 and the fallback is not tried.
    const QVariant stored = RecordText::valueOr(row, field, row.value(fallback));
    const std::optional<QDateTime> date = ExamCommitteeService::dateOf(stored);
    return date && date->isValid() ? date->toMSecsSinceEpoch() : 0;
}

QList<QVariantMap> monitorPlansNewestFirst(QList<QVariantMap> rows, const QString &field, const QString &fallback)
{
    // Rows with equal keys, such as several undated ones, keep the order they were read in. The
    // comparison has to stay a strict one, since sorting needs two equal rows to compare as
    // neither before the other.
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
        return monitorPlanOrderKey(a, field, fallback) > monitorPlanOrderKey(b, field, fallback);
    });
    return rows;
}

QString monitorPlansJoined(const QStringList &parts)
{
    // Only empty parts are dropped; a part made of spaces would stay, so callers trim where that
    // matters.
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(u" • "_s);
}

// A plan's card: the title and subtitle on a line that opens and closes it; the detail lines are
// made when it is first opened.
QWidget *monitorPlanCard(const QString &title, const QString &subtitle, QList<MonitorPlansParts::DetailLine> lines)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QToolButton(content);
    header->setObjectName(u"monitorPlanCardHeader"_s);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The open card shows its lines below; the line itself keeps the card's own ground.
    header->setStyleSheet(u"QToolButton { background: transparent; border: none; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 4, 4);
    headerRow->setSpacing(12);
    auto *badge = new DovraneIconBadge(header->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                       QColor::fromRgb(DovraneTheme::blue), 40, header);
    // The badge, the labels and the arrow lie on top of the button. Letting mouse events through
    // them makes a click anywhere on the line reach the header and toggle it.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, header);
    titleLabel->setObjectName(u"monitorPlanCardTitle"_s);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    QLabel *subtitleLabel = NorvoWidgetKit::label(subtitle, u"monitorPlanCardSubtitle"_s, header, kMonitorPlansStart);
    subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitleLabel);
    headerRow->addLayout(texts, 1);
    auto *arrow = new QLabel(u"▾"_s, header);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(arrow);
    // A tool button works out its size from its own text and icon and takes no account of a layout
    // placed on it. Without this minimum the line would be too low for its labels. It is taken
    // once the row holds all its children, so that the hint covers them.
    header->setMinimumHeight(headerRow->sizeHint().height());
    column->addWidget(header);

    // Empty until the first opening. The mutable lambda below holds its own copy and assigns to
    // that, which is how the widget is remembered from one toggle to the next; this local stays
    // null.
    QPointer<QWidget> details;
    QObject::connect(header, &QToolButton::toggled, content, [=](bool open) mutable {
        // The labels are built once, on the first opening. Later toggles only show or hide the
        // same widget.
        if (open && !details) {
            details = new QWidget(content);
            details->setObjectName(u"monitorPlanCardDetails"_s);
            auto *detailColumn = new QVBoxLayout(details);
            detailColumn->setContentsMargins(8, 0, 8, 4);
            detailColumn->setSpacing(2);
            for (const MonitorPlansParts::DetailLine &line : std::as_const(lines)) {
                QLabel *label = NorvoWidgetKit::boldLabel(line.label, details);
                label->setObjectName(u"monitorPlanDetailLabel"_s);
                label->setStyleSheet(u"color: #4169A8;"_s);
                detailColumn->addWidget(label);
                detailColumn->addWidget(
                    NorvoWidgetKit::label(line.value, u"monitorPlanDetailValue"_s, details, kMonitorPlansStart));
                detailColumn->addSpacing(4);
            }
            column->addWidget(details);
        }
        if (details)
            details->setVisible(open);
        arrow->setText(open ? u"▴"_s : u"▾"_s);
    });

    auto *card = new DovraneWatermarkCard(content, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 18);
    card->setObjectName(u"monitorPlanCard"_s);
    return card;
}

// A screen of the view: the bar over a scrolling column on the branded ground.
QVBoxLayout *monitorPlansScreen(QWidget *page, const QString &title, const QString &name, QHBoxLayout **bar = nullptr)
{
    page->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    QHBoxLayout *barRow = DovranePageBar::create(page, title, name);
    layout->addLayout(barRow);
    // The bar's row is handed out only on request, for a page that adds its own button to it.
    if (bar)
        *bar = barRow;
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(name + u"List"_s, QMargins(16, 8, 16, 16), 12, &column);
    // The stretch gives the scrolling part all the height that the bar leaves.
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, page), 1);
    return column;
}

DovraneBusyRing *monitorPlansBusy(const QString &name, QWidget *parent)
{
    auto *busy = new DovraneBusyRing(QColor(DovraneTheme::blue), 36, 3.5, parent);
    busy->setObjectName(name);
    busy->setRunning(true);
    return busy;
}

QWidget *monitorPlansEmptyNote(const QString &text, const QString &name)
{
    auto *note = NorvoWidgetKit::centredLabel(text, name, nullptr);
    return new DovraneWatermarkCard(note, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

namespace MonitorPlansParts {

// Cleans the school ids into the list that rows are tested against: trimmed, without blanks or
// repeats, in their first order. For example " a", "", "a", "b" becomes "a", "b". Running it again
// on its own result changes nothing, so the menu and the pages it opens can both apply it.
QStringList scopeOf(const QStringList &schoolIds)
{
    QStringList scope;
    for (const QString &id : schoolIds) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !scope.contains(trimmed))
            scope << trimmed;
    }
    return scope;
}

bool inScope(const QVariantMap &row, const QStringList &scope)
{
    // An empty scope matches no row, so a supervisor without schools sees empty lists, not
    // everyone's plans. A row with an empty school id fails too, as scopeOf lets no blank id into
    // the scope.
    return scope.contains(RecordText::of(row, u"schoolId"_s));
}

QString planTitle(const QVariantMap &row)
{
    // The cards and the printed blocks both take their heading from here, so a change shows in
    // both.
    return RecordText::of(row, u"teacherName"_s, u"مدرس"_s) + u" • "_s + RecordText::of(row, u"subjectName"_s, u"مادة"_s);
}

QString shownDate(const QVariant &stored)
{
    // The local day: a plan stored as UTC for a local midnight keeps the day it was made for.
    return CommitteeMonthlyPlansPageStateDate::localDay(stored, u"-"_s);
}

QList<QVariantMap> storedPlans(const QList<QVariantMap> &rows, const QStringList &scope)
{
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        if (inScope(row, scope))
            kept << row;
    }
    // Ordered by the last change; a plan without updatedAt is placed by when it was created.
    return monitorPlansNewestFirst(std::move(kept), u"updatedAt"_s, u"createdAt"_s);
}

QList<QVariantMap> dailyPlans(const QList<QVariantMap> &rows, const QStringList &scope, const QString &schoolId)
{
    // The scope test comes before the school test, so a chosen school can only narrow the scope
    // and never widen it. An empty schoolId means no choice and lets through the whole scope.
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        if (RecordText::of(row, u"entryType"_s) != u"dailyPlan"_s || !inScope(row, scope))
            continue;
        if (!schoolId.isEmpty() && RecordText::of(row, u"schoolId"_s) != schoolId)
            continue;
        kept << row;
    }
    // Daily plans are ordered by the day they are for, not by when they were last changed.
    return monitorPlansNewestFirst(std::move(kept), u"planDate"_s, u"createdAt"_s);
}

QString storedSubtitle(const QVariantMap &row)
{
    const QString section = RecordText::of(row, u"sectionName"_s);
    // Missing names leave no stray separator: with school "A", no grade and section "2" the result
    // is "A • شعبة 2".
    return monitorPlansJoined({RecordText::of(row, u"schoolName"_s), RecordText::of(row, u"gradeName"_s),
                               section.isEmpty() ? QString() : u"شعبة "_s + section});
}

QString dailySubtitle(const QVariantMap &row)
{
    // Trimmed before the test, so that a section of spaces does not leave its prefix word standing
    // alone.
    const QString section = RecordText::of(row, u"sectionName"_s).trimmed();
    return monitorPlansJoined({shownDate(row.value(u"planDate"_s)), RecordText::of(row, u"schoolName"_s),
                               RecordText::of(row, u"gradeName"_s), section.isEmpty() ? QString() : u"شعبة "_s + section});
}

QList<DetailLine> storedDetails(const QVariantMap &row, bool monthly)
{
    QList<DetailLine> lines{{u"الصفحات"_s, u"من صفحة "_s + QString::number(ExamCommitteeService::planFromPage(row))
                                              + u" إلى صفحة "_s + QString::number(ExamCommitteeService::planToPage(row))}};
    // An invalid variant as the fallback makes a missing bound recognisable below, where one bound
    // is enough for the period line to appear. Annual plans show the school year in its place,
    // even if the row holds a period.
    const QVariant start = RecordText::valueOr(row, u"periodStart"_s, QVariant());
    const QVariant end = RecordText::valueOr(row, u"periodEnd"_s, QVariant());
    if (monthly && (start.isValid() || end.isValid()))
        lines.append({u"مدة الخطة"_s, shownDate(start) + u" - "_s + shownDate(end)});
    if (!monthly)
        lines.append({u"السنة الدراسية"_s, RecordText::of(row, u"academicYear"_s, u"-"_s)});
    const QString details = RecordText::of(row, u"details"_s).trimmed();
    if (!details.isEmpty())
        lines.append({u"التفاصيل"_s, details});
    return lines;
}

QList<DetailLine> dailyDetails(const QVariantMap &row)
{
    QList<DetailLine> lines;
    const QString title = RecordText::of(row, u"title"_s).trimmed();
    if (!title.isEmpty())
        lines.append({u"عنوان الخطة"_s, title});
    const QString details = RecordText::of(row, u"details"_s).trimmed();
    // The title line is left out when blank, but this one is kept with a note in place of the
    // text, so an opened card has at least one line to show.
    lines.append({u"التفاصيل"_s, details.isEmpty() ? u"لم يضف المدرس تفاصيل."_s : details});
    return lines;
}

_PlanCard::_PlanCard(QIcon icon, QString title, QString subtitle, std::function<void()> action, QWidget *parent)
    : ProCard(std::move(icon), std::move(title), std::move(subtitle), std::move(action), parent)
{
}

} // namespace MonitorPlansParts

using MonitorPlansParts::_MonitorDailyPlansPage;
using MonitorPlansParts::_MonitorStoredPlansPage;
using MonitorPlansParts::_PlanCard;

// ---------------------------------------------------------------------------------------------
// The menu

MonitorPlansPage::MonitorPlansPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_scope(MonitorPlansParts::scopeOf(schoolIds))
{
    setObjectName(u"monitorPlansPage"_s);
    QVBoxLayout *column = monitorPlansScreen(this, u"الخطة"_s, u"monitorPlans"_s);
    // The widget inside the scroll area that the column is laid out on; the cards made below take
    // it as their parent.
    QWidget *host = column->parentWidget();

    auto *info = new QWidget;
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(12);
    infoRow->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                            QColor::fromRgba(DovraneTheme::blue), 42, info),
                       0, Qt::AlignTop);
    auto *infoTexts = new QVBoxLayout;
    infoTexts->setSpacing(4);
    QLabel *infoTitle = NorvoWidgetKit::boldLabel(u"عرض فقط"_s, info);
    infoTitle->setObjectName(u"monitorPlansInfoTitle"_s);
    infoTexts->addWidget(infoTitle);
    infoTexts->addWidget(NorvoWidgetKit::label(u"اليومية والشهرية والسنوية مع المعاينة والطباعة، بدون تعديل أو اعتماد."_s,
                                               u"monitorPlansInfoText"_s, info));
    infoRow->addLayout(infoTexts, 1);
    auto *infoCard = new DovraneWatermarkCard(info, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    infoCard->setObjectName(u"monitorPlansInfo"_s);
    column->addWidget(infoCard);

    struct Entry
    {
        QString name;
        QStyle::StandardPixmap icon;
        QString title;
        QString subtitle;
        // A factory and not a finished page, because a page starts reading from the store as soon
        // as it is constructed. Each click thus makes a new page with a fresh read, and opening
        // the menu reads nothing.
        std::function<QWidget *()> page;
    };
    // The factories capture this copy and therefore do not depend on the menu object.
    const QStringList scope = m_scope;
    const QList<Entry> entries{
        {u"monitorPlansDaily"_s, QStyle::SP_FileDialogContentsView, u"الخطة اليومية"_s,
         u"الخطط اليومية المرسلة من المدرسين"_s, [scope] { return new _MonitorDailyPlansPage(scope); }},
        {u"monitorPlansMonthly"_s, QStyle::SP_FileDialogListView, u"الخطة الشهرية"_s,
         u"الخطط الشهرية المستلمة وحالتها"_s, [scope] { return new _MonitorStoredPlansPage(scope, true); }},
        {u"monitorPlansAnnual"_s, QStyle::SP_FileDialogDetailedView, u"الخطة السنوية"_s,
         u"الخطط السنوية المستلمة من المدرسين"_s, [scope] { return new _MonitorStoredPlansPage(scope, false); }},
    };
    for (const Entry &entry : entries) {
        // The factory is copied into the action, since the list of entries is gone once the
        // constructor returns.
        auto *card = new _PlanCard(style()->standardIcon(entry.icon), entry.title, entry.subtitle,
                                   [this, open = entry.page] {
                                       // Looked up at the moment of the click. Without a navigator
                                       // around the page the click does nothing, and no page is
                                       // created either.
                                       if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                                           navigator->push(open());
                                   },
                                   host);
        card->setObjectName(entry.name);
        column->addWidget(card);
    }
    column->addStretch(1);
}

// ---------------------------------------------------------------------------------------------
// The monthly and annual plans

namespace MonitorPlansParts {

_MonitorStoredPlansPage::_MonitorStoredPlansPage(QStringList schoolIds, bool monthly, QWidget *parent)
    : QWidget(parent), m_scope(scopeOf(schoolIds)), m_monthly(monthly)
{
    setObjectName(u"monitorStoredPlansPage"_s);
    QHBoxLayout *bar = nullptr;
    // title() depends on m_monthly, which the initialiser list has already set.
    QVBoxLayout *column = monitorPlansScreen(this, title(), u"monitorStoredPlans"_s, &bar);
    QWidget *host = column->parentWidget();
    // Always there: the selection has plans of its own to offer even when none is listed here.
    auto *pdf = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"معاينة وطباعة PDF"_s, this);
    pdf->setObjectName(u"monitorStoredPlansPdf"_s);
    DovraneTheme::setVariant(pdf, u"text"_s);
    connect(pdf, &QPushButton::clicked, this, [this] { openPdfSelection(); });
    bar->addWidget(pdf);

    m_busy = monitorPlansBusy(u"monitorStoredPlansBusy"_s, host);
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    // A layout of its own for the cards, so that load can append to it and they still land between
    // the ring and the closing stretch.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    column->addStretch(1);
    // Comes last because the task runs at once, up to its first wait, inside this constructor. By
    // then the ring and the card layout that load works on must be in place.
    QCoro::connect(load(), this, [] {});
}

QString _MonitorStoredPlansPage::title() const
{
    return m_monthly ? u"الخطة الشهرية"_s : u"الخطة السنوية"_s;
}

void _MonitorStoredPlansPage::openPdfSelection()
{
    // Passes on the kind of plan, the scope and the title, but none of the rows loaded here. The
    // button is therefore usable while the list is still loading, or after its read has failed.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(ExamCommitteeHomeLinks::planPdfSelectionPage(
            m_monthly ? CommitteePlanPdfMode::monthly : CommitteePlanPdfMode::annual, m_scope, QString(), title()));
}

QCoro::Task<> _MonitorStoredPlansPage::load()
{
    // The page may be closed while the read is pending, and the coroutine then resumes without it.
    // After the wait no member may be touched until this pointer has been checked. The collection
    // name is a local for the same reason: the error path uses it without asking whether the page
    // still exists.
    QPointer self(this);
    const QString collection = m_monthly ? u"teacher_monthly_plans"_s : u"teacher_annual_plans"_s;
    QList<QVariantMap> rows;
    try {
        // The whole collection is read; narrowing it to the supervisor's schools happens
        // afterwards in storedPlans.
        rows = co_await NorvoDocumentStore::all(collection);
    } catch (const std::exception &error) {
        // The ring stays: nothing is shown but the wait.
        qDebug().noquote() << "MonitorStoredPlansPage:" << collection << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self)
        co_return;
    const QList<QVariantMap> plans = storedPlans(rows, m_scope);
    m_busy->setRunning(false);
    m_busy->hide();
    for (const QVariantMap &plan : plans)
        m_cards->addWidget(monitorPlanCard(planTitle(plan), storedSubtitle(plan), storedDetails(plan, m_monthly)));
    if (plans.isEmpty())
        m_cards->addWidget(
            monitorPlansEmptyNote(u"لا توجد خطط مستلمة ضمن مدارس المتابعة."_s, u"monitorStoredPlansEmpty"_s));
    // Sent once the cards or the empty note are in place. A failed read returns earlier, so
    // whoever waits for this signal hears nothing in that case.
    Q_EMIT loaded();
}

// ---------------------------------------------------------------------------------------------
// The daily plans

_MonitorDailyPlansPage::_MonitorDailyPlansPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_scope(scopeOf(schoolIds))
{
    setObjectName(u"monitorDailyPlansPage"_s);
    QVBoxLayout *column = monitorPlansScreen(this, u"الخطة اليومية"_s, u"monitorDailyPlans"_s);
    QWidget *host = column->parentWidget();
    m_busy = monitorPlansBusy(u"monitorDailyPlansBusy"_s, host);
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    // The chooser, the print button and the cards live in one widget, so that load can hide and
    // refill them together while the ring is shown.
    m_body = new QWidget(host);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(10);
    m_body->hide();
    column->addWidget(m_body);
    column->addStretch(1);
    // Has to follow the setup above: load clears the body and starts the ring before its first
    // wait, which happens while this constructor is still running.
    QCoro::connect(load(), this, [] {});
}

void _MonitorDailyPlansPage::choose(const QString &schoolId)
{
    // Unset until the first pick. An empty id is also a choice, that of all schools; both list the
    // same rows, but they differ in what the chooser shows.
    m_schoolId = schoolId;
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> _MonitorDailyPlansPage::load()
{
    QPointer self(this);
    // Numbers the loads so that a slow one cannot overwrite a newer one. If the first load holds 1
    // and a school is picked while it waits, the second raises the counter to 2; when the first
    // resumes, 1 no longer equals 2 and it leaves the screen alone.
    const int generation = ++m_generation;
    NorvoWidgetKit::clearLayout(m_bodyColumn);
    m_body->hide();
    m_busy->show();
    m_busy->setRunning(true);
    QList<QVariantMap> schools;
    QList<QVariantMap> rows;
    try {
        // The page is checked between the two reads as well, so the second one is not started for
        // a page that has been closed.
        schools = co_await NorvoDocumentStore::all(u"schools"_s);
        if (!self)
            co_return;
        rows = co_await NorvoDocumentStore::all(u"lesson_plans"_s);
    } catch (const std::exception &error) {
        // The ring stays: nothing is shown but the wait.
        qDebug().noquote() << "MonitorDailyPlansPage:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    // A later choice's read owns the screen.
    if (!self || generation != m_generation)
        co_return;
    // Replaced only by the newest load that succeeds. An unset school becomes an empty id, which
    // dailyPlans takes as no filter.
    m_rows = dailyPlans(rows, m_scope, m_schoolId.value_or(QString()));
    showRows(schools);
}

void _MonitorDailyPlansPage::showRows(const QList<QVariantMap> &schools)
{
    m_busy->setRunning(false);
    m_busy->hide();

    // The top row is built anew with each list, because load empties the whole body. The current
    // choice therefore has to be put back into the new chooser below.
    auto *top = new QWidget;
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(10);
    auto *chooserColumn = new QVBoxLayout;
    chooserColumn->setSpacing(4);
    auto *chooser = new QComboBox(top);
    chooser->setObjectName(u"monitorDailyPlansSchool"_s);
    chooser->addItem(u"كل المدارس"_s, QString());
    for (const QVariantMap &school : schools) {
        const QString id = RecordText::documentId(school);
        // Only schools in the supervisor's scope are offered, although the read returns all of
        // them.
        if (m_scope.contains(id))
            chooser->addItem(RecordText::first(school, {u"name"_s}, u"مدرسة"_s), id);
    }
    // Before the first pick nothing is selected, even though plans of all schools are listed. A
    // chosen id that is no longer among the offered schools also gives -1.
    chooser->setCurrentIndex(m_schoolId ? chooser->findData(*m_schoolId) : -1);
    // This signal comes only from a pick by the user, so setting the index above does not start
    // another load. It also comes when the current entry is picked again, which then works as a
    // refresh.
    connect(chooser, &QComboBox::activated, this, [this, chooser](int index) {
        if (index >= 0)
            choose(chooser->itemData(index).toString());
    });
    chooserColumn->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, chooser, top));
    chooserColumn->addWidget(chooser);
    topRow->addLayout(chooserColumn, 1);
    auto *printButton = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"معاينة وطباعة"_s, top);
    printButton->setObjectName(u"monitorDailyPlansPrint"_s);
    DovraneTheme::setVariant(printButton, u"filled"_s);
    // The same condition that print tests, so the button is not offered for an empty list.
    printButton->setEnabled(!m_rows.isEmpty());
    connect(printButton, &QPushButton::clicked, this, [this] { QCoro::connect(print(), this, [] {}); });
    topRow->addWidget(printButton, 0, Qt::AlignBottom);
    m_bodyColumn->addWidget(top);

    for (const QVariantMap &row : std::as_const(m_rows))
        m_bodyColumn->addWidget(monitorPlanCard(planTitle(row), dailySubtitle(row), dailyDetails(row)));
    if (m_rows.isEmpty())
        m_bodyColumn->addWidget(monitorPlansEmptyNote(u"لا توجد خطط يومية مستلمة."_s, u"monitorDailyPlansEmpty"_s));
    m_body->show();
    Q_EMIT loaded();
}

QCoro::Task<> _MonitorDailyPlansPage::print()
{
    // The flag covers the time that the output is open, when the button can still be clicked; a
    // second click then ends here.
    if (m_printing || m_rows.isEmpty())
        co_return;
    QPointer self(this);
    m_printing = true;
    try {
        // Built in one go before the first wait, so the document is a snapshot. Picking another
        // school while the output is open changes m_rows but not these bytes.
        const QByteArray bytes = MonitorDailyPlansPdf::build(m_rows);
        // The requested page format is ignored: the finished A4 bytes are returned whatever is
        // asked for.
        NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> { co_return bytes; };
        co_await NorvoPdfOutput::layoutPdf(MonitorDailyPlansPdf::kFileName, std::move(builder),
                                           MonitorDailyPlansPdf::kTitle);
    } catch (const std::exception &error) {
        // A failure in building or output is only logged. It is caught here so that the code below
        // still runs and printing can be tried again.
        qDebug().noquote() << "MonitorDailyPlansPage: PDF:" << NorvoWidgetKit::errorText(error);
    }
    // Reached after success and failure alike, but the page may have been closed during the wait,
    // and then there is no flag left to reset.
    if (self)
        m_printing = false;
}

} // namespace MonitorPlansParts
