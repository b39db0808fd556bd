/*
 * Builds the founder's home and the list of schools from which the day book is opened. The home
 * lays out a stack of three pages (loading, error, content) and starts _loadSchools(), which picks
 * the linked schools out of the stored records, fills the header and the school cards, enables the
 * action cards and only then reveals the content. The ids and the key come from the profile at
 * construction, whereas m_schools stays empty until a read succeeds, so whatever depends on it has
 * to run or be read after that.
 */
#include "investor/founder_home_page.h"

#include "accounting/dovrane_daily_accountant_page.h"
#include "accounting/monitor_refund_schools_page.h"
#include "accounting/refund_count_badge.h"
#include "committee/exam_committee_clamped_text.h"
#include "investor/founder_financial_summary_page.h"
#include "investor/investor_success_rates_page.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/norvo_document_store.h"
#include "supervision/monitor_audit_pages.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kFounderInk = 0xFF0F172A;
constexpr QRgb kFounderGrey = 0xFF667085;
constexpr QRgb kFounderNavy = 0xFF0C3152;

// The screens of other areas the founder's home opens.
QWidget *founderFinancialSummary(const QList<QVariantMap> &schools)
{
    return new FounderFinancialSummaryPage(schools);
}

QWidget *founderSuccessRates(const QStringList &schoolIds)
{
    return new InvestorSuccessRatesPage(schoolIds);
}

QWidget *founderDayBook(const QList<QVariantMap> &schools, const QString &schoolId, const QString &founderKey)
{
    return new DovraneDailyAccountantPage(schools, schoolId, founderKey, true);
}

} // namespace

// --- The card

_FounderActionCard::_FounderActionCard(QIcon icon, QColor colour, QString title, QString description,
                                       std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_colour(std::move(colour)), m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // The tooltip takes the title before it is moved into the label below; after that move the
    // parameter can no longer be relied on.
    setToolTip(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);

    QColor tint = m_colour;
    tint.setAlphaF(0.12f);
    auto *square = new QLabel(this);
    square->setObjectName(u"founderCardIcon"_s);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(icon.pixmap(22, 22));
    // HexArgb keeps the 12% opacity in the style sheet. The default form of name() leaves the
    // alpha out and would paint the square in the full colour, hiding an icon of the same colour.
    square->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tint.name(QColor::HexArgb)));
    layout->addWidget(square, 0, Qt::AlignLeading);

    m_title = new ExamCommitteeClampedText(std::move(title), NorvoWidgetKit::sized(QFont(), 15, QFont::Bold),
                                           QColor::fromRgb(kFounderInk), 2, 1.3, this);
    m_title->setObjectName(u"founderCardTitle"_s);
    layout->addWidget(m_title);
    m_description = new ExamCommitteeClampedText(std::move(description),
                                                 NorvoWidgetKit::sized(QFont(), 12, QFont::Normal),
                                                 QColor::fromRgb(kFounderGrey), 2, 1.35, this);
    m_description->setObjectName(u"founderCardDescription"_s);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

QString _FounderActionCard::title() const
{
    return m_title->text();
}

QString _FounderActionCard::description() const
{
    return m_description->text();
}

void _FounderActionCard::setDescription(QString description)
{
    // Replaces the text in place, so the refunds card can follow its live count without being
    // rebuilt.
    m_description->setText(std::move(description));
}

void _FounderActionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape is inset by one pixel on each side so that the antialiased border is not cut off
    // at the widget's edge: a card of 200 by 100 draws a shape of 198 by 98.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    painter.fillPath(path, m_pressed ? QColor(0xF1, 0xF5, 0xF9) : QColor(Qt::white));
    QColor border = m_colour;
    border.setAlphaF(0.22f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

void _FounderActionCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the card. The flag also selects the darker fill in paintEvent(),
    // hence the repaint.
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void _FounderActionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a press that began on the card and a release inside it: on a card 160 wide,
    // letting go at x = 170 cancels it. The result is kept before the flag is cleared, since the
    // repaint needs the flag down.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    QWidget::mouseReleaseEvent(event);
    // The action runs last, so nothing in this handler touches the card after it has opened
    // another page.
    if (tapped && isEnabled() && m_action)
        m_action();
}

void _FounderActionCard::changeEvent(QEvent *event)
{
    // A disabled card shows what an enabled one does; only the hand cursor goes.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::changeEvent(event);
}

// --- The home

FounderHomePage::FounderHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_key(founderKey(m_profile)), m_ids(founderSchoolIds(m_profile))
{
    setObjectName(u"founderHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::create(this, u"المؤسس"_s, u"founderHome"_s, u"تبديل الحساب"_s, u"تسجيل الخروج"_s);
    connect(bar.switchAccount, &QToolButton::clicked, this,
            [this] { QCoro::connect(_showAccountSwitcher(), this, [] {}); });
    DovraneHomeBar::signOutOnTap(this, bar.signOut);
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.045, 0.78);

    // This must follow buildBody(): the task starts running at once and its first steps already
    // use the stack. With no linked ids there is nothing to wait for, and it runs to its end
    // before the constructor returns.
    QCoro::connect(_loadSchools(), this, [] {});
}

FounderHomePage::~FounderHomePage() = default;

DovraneRoleHeader *FounderHomePage::header() const
{
    return m_header;
}

QString FounderHomePage::founderKey(const QVariantMap &profile)
{
    return RecordText::first(profile, {u"uid"_s, u"_documentId"_s}).trimmed();
}

QStringList FounderHomePage::founderSchoolIds(const QVariantMap &profile)
{
    QStringList ids;
    const QVariant value = profile.value(u"schoolIds"_s);
    // Anything but a list, a single text included, gives no ids, which later leaves the home
    // without a read and with its cards disabled.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return ids;
    for (const QVariant &item : value.toList()) {
        // Ids are trimmed and blank ones dropped, while order and repeats stay: " a1 ", "" and
        // "a1" give "a1" twice. A repeat does not double a school, because founderSchoolsOf()
        // walks the documents and not the ids.
        const QString id = RecordText::of(item).trimmed();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

QList<QVariantMap> FounderHomePage::founderSchoolsOf(const QList<QVariantMap> &documents, const QStringList &ids)
{
    QList<QVariantMap> schools;
    // An id without a matching document simply yields no school, so the result can be shorter than
    // the id list: ids a, b and c with documents for a and c give two schools.
    for (const QVariantMap &document : documents)
        if (ids.contains(RecordText::documentId(document)))
            schools << document;
    // Sorts on the stored name, without the fallback word that shownName() puts in for display.
    const auto sortName = [](const QVariantMap &school) {
        return RecordText::first(school, {u"name"_s, u"schoolName"_s});
    };
    // The stable sort keeps schools of the same name in the order they were read. The comparison
    // goes by character code, not by the rules of a locale.
    std::stable_sort(schools.begin(), schools.end(),
                     [&](const QVariantMap &a, const QVariantMap &b) { return sortName(a) < sortName(b); });
    return schools;
}

QString FounderHomePage::shownName(const QVariantMap &school)
{
    return RecordText::first(school, {u"name"_s, u"schoolName"_s}, u"مدرسة"_s);
}

QString FounderHomePage::refundsLine(int count, double total)
{
    // Without refunds the total is ignored. Otherwise the count leads the line and the money
    // follows: a count of 3 starts it with "3 عملية • ".
    if (count == 0)
        return u"لا توجد استرجاعات مسجلة"_s;
    return QString::number(count) + u" عملية • "_s + AccountingProfile::money(total, u" د.ع"_s);
}

QCoro::Task<> FounderHomePage::_showAccountSwitcher()
{
    auto *content = new AccountSwitcherSheet(std::nullopt);
    auto shown = NorvoBottomSheet::show(this, content);
    // Nothing after this await uses the page, so no check that it still exists is needed here,
    // unlike in _loadSchools().
    co_await std::move(shown);
}

QWidget *FounderHomePage::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(u"founderHomeBody"_s);
    body->setAttribute(Qt::WA_TranslucentBackground);
    // All three pages are built up front and only the current one is visible. The content
    // therefore exists, with its cards disabled, before the first read ends, and _loadSchools()
    // can fill it while it is still hidden.
    m_stack = new QStackedLayout(body);

    auto *loadingPage = new QWidget;
    loadingPage->setAttribute(Qt::WA_TranslucentBackground);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(DovraneListPage::progress(u"founderHomeLoading"_s, loadingPage), 0, Qt::AlignCenter);
    m_loading = loadingPage;
    m_stack->addWidget(m_loading);

    // A failed read says so and offers another, rather than spinning for ever.
    m_errorPage = new QWidget;
    m_errorPage->setAttribute(Qt::WA_TranslucentBackground);
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    errorLayout->addStretch(1);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"founderHomeError"_s, m_errorPage);
    errorLayout->addWidget(m_error);
    m_retry = new QPushButton(u"إعادة المحاولة"_s, m_errorPage);
    m_retry->setObjectName(u"founderHomeRetry"_s);
    DovraneTheme::setVariant(m_retry, u"filled"_s);
    // The retry switches back to the loading page straight away, which hides this button, so a
    // second tap cannot start another read alongside the first.
    connect(m_retry, &QPushButton::clicked, this, [this] { QCoro::connect(_loadSchools(), this, [] {}); });
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorPage);

    m_content = buildContent();
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_loading);
    return body;
}

QWidget *FounderHomePage::buildContent()
{
    auto *host = new QWidget;
    host->setObjectName(u"founderHomeContent"_s);
    host->setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(24, 16, 24, 16);
    m_column->setSpacing(16);
    QScrollArea *scroll = DovraneScrollList::around(host);
    scroll->setObjectName(u"founderHomeScroll"_s);

    // The column has to exist by now because showHeader() places the header in it. No school is
    // known yet, so this first header says that none is linked; it stays hidden behind the loading
    // page until the real one replaces it.
    showHeader();
    // The column count ignores the width it is given: there are two columns on narrow and wide
    // windows alike, so the six cards take three rows.
    m_grid = new DovraneTileGrid(u"founderHomeGrid"_s, {.columnsFor = [](int) { return 2; },
                                                        .spacing = 12,
                                                        .aspect = 2.8,
                                                        .vertical = QSizePolicy::Preferred});
    addCards();
    m_column->addWidget(m_grid);

    QLabel *section = NorvoWidgetKit::boldLabel(u"المدارس المرتبطة بالمؤسس"_s, host, 1.15);
    section->setObjectName(u"founderHomeSchoolsTitle"_s);
    section->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kFounderNavy).name()));
    m_column->addWidget(section);
    // The school cards get a layout of their own so that showSchools() can empty it without
    // touching the header, the grid or the section title.
    m_schoolCards = new QVBoxLayout;
    m_schoolCards->setSpacing(8);
    m_column->addLayout(m_schoolCards);
    m_column->addStretch(1);
    // The scroll area is returned, not the host inside it, because the stack must switch the whole
    // scrolling page.
    return scroll;
}

// Reads the schools and brings the whole home in line with them. It ends in one of two states,
// Error with the message and the retry button or Schools with the content, and both emit
// schoolsApplied() as their last step; if the page is gone by then, it stops silently.
QCoro::Task<> FounderHomePage::_loadSchools()
{
    // The page may be destroyed while the read is pending. Both ways of resuming, with documents
    // or with an exception, check this pointer before using a member.
    QPointer self(this);
    m_state = State::Loading;
    m_stack->setCurrentWidget(m_loading);
    QList<QVariantMap> documents;
    // No linked school: nothing to read.
    if (!m_ids.isEmpty()) {
        try {
            auto read = NorvoDocumentStore::all(u"schools"_s);
            documents = co_await std::move(read);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            const QString text = NorvoWidgetKit::errorText(error);
            qDebug().noquote() << "FounderHomePage:" << text;
            m_state = State::Error;
            m_error->setText(u"تعذر تحميل المدارس: "_s + text);
            m_stack->setCurrentWidget(m_errorPage);
            emit schoolsApplied();
            co_return;
        }
        if (!self)
            co_return;
    }
    // This comes before the calls below because the header, the school list and the card states
    // are all worked out from m_schools. Without linked ids the documents are empty and so is the
    // result.
    m_schools = founderSchoolsOf(documents, m_ids);
    m_state = State::Schools;
    showHeader();
    showSchools();
    enableCards();
    watchRefunds();
    // The content is revealed only once it is filled, so the placeholder header and the disabled
    // cards are not seen.
    m_stack->setCurrentWidget(m_content);
    emit schoolsApplied();
}

void FounderHomePage::showHeader()
{
    const QString name = RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"المؤسس"_s);
    // The number is that of the schools found, not of the ids in the profile: four ids with three
    // matching documents show "3 مدارس مرتبطة".
    const QString description = m_schools.isEmpty() ? u"لا توجد مدارس مرتبطة بهذا الحساب"_s
                                                    : QString::number(m_schools.size()) + u" مدارس مرتبطة"_s;
    auto *header = new DovraneRoleHeader(name, u"حساب المؤسس"_s, description,
                                         DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Verified, Qt::white));
    header->setObjectName(u"founderHomeHeader"_s);
    // The old header is needed here to find its place, so m_header is changed only afterwards.
    // Each call makes a new header, and a pointer obtained from header() before a load is not the
    // one shown after it.
    header->takePlaceOf(m_header, m_column);
    m_header = header;
}

// Creates the six action cards, all disabled until enableCards() runs. The order of the add calls
// is the order of both the tiles and m_cards, so moving a call moves the card in both.
void FounderHomePage::addCards()
{
    using Line = DovraneLineIcons::Glyph;
    using Structure = DovraneStructureIcons::Glyph;
    const auto add = [this](const QString &key, const QIcon &icon, QRgb colour, const QString &title,
                            const QString &description, std::function<void()> action) {
        auto *card = new _FounderActionCard(icon, QColor::fromRgb(colour), title, description, std::move(action));
        card->setObjectName(u"founderHomeCard_"_s + key);
        card->setEnabled(false); // until the schools are read
        m_grid->addTile(card);
        m_cards << card;
    };
    // The ids and the key are already final here and are copied into the actions. m_schools is
    // still empty at this point, so the actions that need it reach it through the page at the
    // moment of the tap; a copy taken now would open them with no schools.
    const QStringList ids = m_ids;
    const QString key = m_key;
    add(u"financialSummary"_s, DovraneLineIcons::icon(Line::PieChart), 0xFF7C3AED, u"الملخص المالي"_s,
        u"ملخص مالي لكل المدارس المرتبطة"_s, [this] { open(founderFinancialSummary(m_schools)); });
    add(u"successRates"_s, DovraneLineIcons::icon(Line::Analytics), 0xFF2563EB, u"نسبة النجاح"_s,
        u"حسب المدرس والمادة وحقل الدرجات"_s, [this, ids] { open(founderSuccessRates(ids)); });
    add(u"gradeChanges"_s, DovraneStructureIcons::icon(Structure::FactCheck), 0xFF0891B2, u"سجل تغيير الدرجات"_s,
        u"تعديل وحذف واستبدال الدرجات - عرض فقط"_s,
        [this, ids, key] { open(new MonitorGradeChangesPage(ids, key, false)); });
    add(u"deletedPayments"_s, style()->standardIcon(QStyle::SP_TrashIcon), 0xFFDC2626, u"سجل حذف الدفعات"_s,
        u"كل عمليات حذف دفعات الطلبة"_s, [this, ids] { open(new MonitorDeletedPaymentsPage(ids)); });
    // Starts with the line for no refunds; watchRefunds() replaces it when the counter reports.
    add(u"refunds"_s, DovraneLineIcons::icon(Line::Exchange), 0xFFE64A19, u"المبالغ المسترجعة"_s, refundsLine(0, 0),
        [this, ids] { open(new MonitorRefundSchoolsPage(ids)); });
    add(u"dayBook"_s, DovraneLineIcons::icon(Line::Today), 0xFF16A34A, u"السجل المالي"_s,
        u"يومي وشهري • معاينة وطباعة وتقارير"_s,
        [this, key] { open(new FounderAccountingSchoolsPage(m_schools, key)); });
}

void FounderHomePage::watchRefunds()
{
    // The refunds card counts the refunds of the linked schools, live, from the first school list on.
    if (m_refunds || m_ids.isEmpty())
        return;
    // The badge serves here only as a counter: it stays hidden, and its changed signal rewrites
    // the description of the refunds card. The page is its parent and so destroys it.
    m_refunds = new RefundCountBadge(m_ids, {}, this);
    m_refunds->hide();
    connect(m_refunds, &RefundCountBadge::changed, this, [this](int count, double total) {
        if (_FounderActionCard *refunds = card(RefundsCard))
            refunds->setDescription(refundsLine(count, total));
    });
}

void FounderHomePage::enableCards()
{
    // The two conditions can differ. Pages that are given the school records need at least one to
    // be found, while the others work from the ids alone: with two ids and no matching document,
    // four cards are enabled and the financial summary and day book stay disabled.
    const bool hasIds = !m_ids.isEmpty();
    const bool hasSchools = !m_schools.isEmpty();
    card(FinancialSummaryCard)->setEnabled(hasSchools);
    card(SuccessRatesCard)->setEnabled(hasIds);
    card(GradeChangesCard)->setEnabled(hasIds);
    card(DeletedPaymentsCard)->setEnabled(hasIds);
    card(RefundsCard)->setEnabled(hasIds);
    card(DayBookCard)->setEnabled(hasSchools);
}

void FounderHomePage::showSchools()
{
    // The old cards go first, so that a repeated load replaces the list instead of adding to it.
    NorvoWidgetKit::clearLayout(m_schoolCards);
    if (m_schools.isEmpty()) {
        QLabel *none = NorvoWidgetKit::centredLabel(u"لم يتم ربط مدارس بهذا الحساب بعد."_s, u"founderHomeNoSchools"_s,
                                                    nullptr);
        m_schoolCards->addWidget(new DovraneWatermarkCard(none, QMargins(16, 16, 16, 16)));
        return;
    }
    for (const QVariantMap &school : std::as_const(m_schools)) {
        // The document id goes into the object names, which keeps the cards of two schools with
        // the same name apart.
        const QString id = RecordText::documentId(school);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                            QColor(DovraneTheme::blue), 40, inner));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::label(shownName(school), u"founderHomeSchoolName_"_s + id, inner);
        name->setFont(NorvoWidgetKit::bold(name->font(), 1.1));
        texts->addWidget(name);
        texts->addWidget(NorvoWidgetKit::label(u"ضمن نطاق اطلاع المؤسس"_s, QString(), inner));
        row->addLayout(texts, 1);
        auto *card = new DovraneWatermarkCard(inner, QMargins(16, 12, 16, 12));
        card->setObjectName(u"founderHomeSchool_"_s + id);
        m_schoolCards->addWidget(card);
    }
}

void FounderHomePage::open(QWidget *page)
{
    // The page is already built when it arrives here, so without a navigator to take it, it is
    // deleted.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// --- The schools of the day book

FounderAccountingSchoolsPage::FounderAccountingSchoolsPage(QList<QVariantMap> schools, QString founderKey,
                                                           QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools)), m_key(std::move(founderKey))
{
    setObjectName(u"founderAccountingSchoolsPage"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *bar = DovranePageBar::create(this, u"السجل المالي"_s, u"founderAccountingSchools"_s);
    // The column has no side margins, so the bar brings its own 16 pixels, in line with the
    // margins of the list below.
    bar->setContentsMargins(16, 0, 16, 0);
    column->addLayout(bar);

    // Filled in by the call below, which returns the scrolling widget and hands back the layout
    // for the cards through this pointer.
    QVBoxLayout *cards = nullptr;
    QWidget *list = DovraneScrollList::column(u"founderAccountingSchoolsList"_s, QMargins(16, 16, 16, 16), 8, &cards,
                                              content);
    column->addWidget(list, 1);
    for (const QVariantMap &school : std::as_const(m_schools)) {
        const QString id = RecordText::documentId(school);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Wallet),
                                            QColor::fromRgb(0xFF16A34A), 44, inner));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::label(FounderHomePage::shownName(school),
                                             u"founderAccountingSchoolName_"_s + id, inner);
        name->setFont(NorvoWidgetKit::bold(name->font(), 1.1));
        texts->addWidget(name);
        texts->addWidget(NorvoWidgetKit::label(u"السجل اليومي + تقرير حسب مدة + معاينة وطباعة"_s, QString(), inner));
        row->addLayout(texts, 1);
        // Mirrored in a right-to-left line: it points left, onwards.
        auto *chevron = new QLabel(u"›"_s, inner);
        chevron->setFont(NorvoWidgetKit::bold(chevron->font(), 1.6));
        row->addWidget(chevron);
        // The id is copied into the tap action because the loop's variable is gone by the time a
        // card is tapped.
        auto *card = new DovraneWatermarkCard(inner, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 18,
                                              [this, id] { openDayBook(id); });
        card->setObjectName(u"founderAccountingSchool_"_s + id);
        cards->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards
    // out.
    cards->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

void FounderAccountingSchoolsPage::openDayBook(const QString &schoolId)
{
    // The day book receives the whole school list along with the tapped id. It is created only
    // once a navigator is found, so unlike in FounderHomePage::open() there is no page to delete
    // otherwise.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(founderDayBook(m_schools, schoolId, m_key));
}
