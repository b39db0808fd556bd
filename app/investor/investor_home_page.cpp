/*
 * Builds the accounts department's home around a live subscription to the schools collection. The
 * constructor lays out the header, reminder and tile grid first and subscribes last, so the stream
 * handlers find their widgets in place. Each list that arrives is stored raw, then refresh()
 * filters it by the profile's ids, replaces the header, passes the reminder its arguments and
 * gives the tiles new actions holding copies of that list. An error switches the body to the error
 * state but leaves the last list and the tiles' actions as they were. The refund count comes by a
 * route of its own, from a hidden badge that is recreated when the shown school ids change.
 */
#include "investor/investor_home_page.h"

#include "accounting/dovrane_daily_accountant_page.h"
#include "accounting/dovrane_daily_summary_page.h"
#include "accounting/dovrane_payment_schedule_page.h"
#include "accounting/refund_count_badge.h"
#include "accounting/refund_registry_page.h"
#include "investor/investor_accounts_page.h"
#include "investor/investor_financial_summary_page.h"
#include "investor/investor_schools_page.h"
#include "investor/investor_students_stats_page.h"
#include "investor/overnight_accounting_reminder.h"
#include "investor/transport_fees_page.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "transport/transport_local_photo_avatar.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_home_states.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kInvestorHomeInk = 0xFF0F172A;
constexpr QRgb kInvestorHomeNavy = 0xFF0C3152;

// Works on its own copy of the colour, so the caller's stays opaque; the opacity replaces the
// alpha rather than multiplying it.
QColor investorHomeTint(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// Keeps the order of the list, which matters to watchRefunds(): it compares the ids as an ordered
// list.
QStringList investorHomeIdsOf(const QList<QVariantMap> &schools)
{
    QStringList ids;
    for (const QVariantMap &school : schools)
        ids.append(RecordText::documentId(school));
    return ids;
}

} // namespace

// --- The tile

_InvestorActionCard::_InvestorActionCard(QIcon icon, QColor colour, QString title, QString subtitle,
                                         std::function<void()> action, QWidget *parent)
    : DovraneHomeActionTile(std::move(icon), std::move(colour), std::move(title), std::move(subtitle),
                            QColor::fromRgb(kInvestorHomeInk), inset, std::move(action), parent)
{
}

_InvestorActionCard::~_InvestorActionCard() = default;

// Paints from back to front: card ground, border, badge, accent bar, texts. Each part is placed
// from the bottom edge of the one before, so a change of the badge's height moves the bar and the
// texts with it.
void _InvestorActionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Comes before the drawing so that what it sets on the painter applies to the whole tile.
    applyEntrance(painter);

    // The one-pixel border is centred on the path; half a pixel of inset keeps its outer half
    // inside the widget instead of being clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, Qt::white);
    ground.setColorAt(1, investorHomeTint(accent(), 0.10));
    // The gradient ends in the accent at a tenth of full opacity, so white goes under it;
    // otherwise the page behind would show through towards the bottom right corner.
    painter.fillPath(path, Qt::white);
    painter.fillPath(path, ground);
    painter.setPen(QPen(investorHomeTint(accent(), 0.18), 1));
    painter.drawPath(path);

    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    const QRectF badge = paintBadge(painter, content, accent(), Qt::white);
    // A short accent bar under the badge, on the same side.
    const qreal barWidth = 28;
    // Painting does not mirror by itself, so the leading side is chosen by hand. On a tile 233
    // wide the content runs from 16.5 to 216.5: right to left the bar starts at 188.5, left to
    // right at 16.5.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF bar(rightToLeft ? content.right() - barWidth : content.left(), badge.bottom() + 8, barWidth, 4);
    painter.setBrush(investorHomeTint(accent(), 0.85));
    painter.drawRoundedRect(bar, 2, 2);
    // The texts begin 20 pixels under the badge: a gap of 8, the bar's 4 and another gap of 8.
    paintTexts(painter, content, bar.bottom() + 8);
}

// --- The home

InvestorHomePage::InvestorHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"investorHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred between the two actions, which stay usable whatever the body shows.
    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::create(this, u"الحسابات"_s, u"investorHome"_s, u"تبديل حسابات الجهاز"_s, u"تسجيل الخروج"_s);
    connect(bar.switchAccount, &QToolButton::clicked, this, [this] { openSwitcher(); });
    DovraneHomeBar::signOutOnTap(this, bar.signOut);
    // buildBody() runs here and sets m_states, m_column, m_grid, m_reminder and the tiles.
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.045, 0.78);

    // Comes last because applySchools() and applyError() use the widgets made by buildBody()
    // without checking that they exist.
    watchSchools();
}

InvestorHomePage::~InvestorHomePage() = default;

// Tested from the widest limit down, so the first match wins: 1180 gives 5, 1179 gives 4, 899
// gives 3. A narrow window still gets 3.
int InvestorHomePage::columnsFor(int width)
{
    if (width >= 1180)
        return 5;
    if (width >= 900)
        return 4;
    return 3;
}

// Goes through the documents rather than the ids, so an id without a document simply yields no
// entry, and an empty id list gives an empty result.
QList<QVariantMap> InvestorHomePage::schoolListOf(const QList<QVariantMap> &documents, const QStringList &schoolIds)
{
    QList<QVariantMap> list;
    for (const QVariantMap &document : documents) {
        if (schoolIds.contains(RecordText::documentId(document)))
            list.append(document);
    }
    // Stable, so schools with the same name keep the order in which the stream delivered them.
    std::stable_sort(list.begin(), list.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    return list;
}

// Zero is counted like any other number; the header shows it until the first list arrives, since
// m_schools is still empty then.
QString InvestorHomePage::schoolsLine(int schoolCount)
{
    if (schoolCount == 1)
        return u"مدرسة الدوفران"_s;
    return u"المدارس المرتبطة: "_s + QString::number(schoolCount);
}

QString InvestorHomePage::refundsLine(int refundCount)
{
    if (refundCount == 0)
        return u"لا توجد استرجاعات مسجلة"_s;
    return QString::number(refundCount) + u" عملية استرجاع"_s;
}

QString InvestorHomePage::displayName() const
{
    return AccountingProfile::displayName(m_profile);
}

QString InvestorHomePage::investorKey() const
{
    return AccountingProfile::investorKey(m_profile);
}

QStringList InvestorHomePage::schoolIds() const
{
    return AccountingProfile::schoolIds(m_profile);
}

QString InvestorHomePage::activeAccountingSchoolId() const
{
    return AccountingProfile::activeAccountingSchoolId(m_profile);
}

QStringList InvestorHomePage::shownSchoolIds() const
{
    return investorHomeIdsOf(m_schools);
}

// The count is stored even when there is no tile to show it: card() returns null for an index
// outside m_cards, and addCards() reads m_refundCount when it makes the tile.
void InvestorHomePage::setRefundCount(int count)
{
    m_refundCount = count;
    if (_InvestorActionCard *refunds = card(RefundsCard))
        refunds->setSubtitle(refundsLine(count));
}

QCoro::Task<> InvestorHomePage::_showAccountSwitcher()
{
    auto *content = new AccountSwitcherSheet(QSet<QString>{u"investor"_s});
    auto shown = NorvoBottomSheet::show(this, content);
    co_await std::move(shown);
}

// Starts the coroutine from an ordinary click handler. Nothing has to happen once the sheet
// closes, hence the empty continuation.
void InvestorHomePage::openSwitcher()
{
    QCoro::connect(_showAccountSwitcher(), this, [] {});
}

void InvestorHomePage::watchSchools()
{
    // Held in a member so that this page keeps its reference to the stream as long as it lives; a
    // local pointer would give it up when the method returns.
    m_stream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { applySchools(documents); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { applyError(message); });
}

QWidget *InvestorHomePage::buildBody()
{
    m_states = new DovraneHomeStates(u"investorHome"_s, buildContent());
    return m_states;
}

// Makes the column once. Later lists do not come back here: they replace the header and the tiles'
// actions, and keep the grid and its tiles.
QWidget *InvestorHomePage::buildContent()
{
    // The column stands in the middle of a wide window, no wider than maxContentWidth.
    QScrollArea *scroll = DovraneHomeStates::scrolledColumn(u"investorHome"_s, maxContentWidth, {},
                                                            QMargins(sidePadding, endPadding, sidePadding, endPadding),
                                                            16, &m_column);
    QWidget *host = m_column->parentWidget();

    // The header goes in first, yet the reminder ends up above it because placeReminder() inserts
    // at index 0.
    showHeader();
    placeReminder();
    QLabel *section = NorvoWidgetKit::boldLabel(u"الإدارة والمتابعة"_s, host, 1.15);
    section->setObjectName(u"investorHomeSectionTitle"_s);
    section->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kInvestorHomeNavy).name()));
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->addWidget(section);
    // Preferred, not fixed: a fixed height would be the one of the grid's default width.
    m_grid = new DovraneTileGrid(u"investorHomeGrid"_s, {.columnsFor = &InvestorHomePage::columnsFor,
                                                         .spacing = tileSpacing,
                                                         .aspect = tileAspect,
                                                         .vertical = QSizePolicy::Preferred});
    addCards();
    m_column->addWidget(m_grid);
    // Takes up the height left over in a tall window, so that the items above stay together at the
    // top.
    m_column->addStretch(1);
    return scroll;
}

// The name and the schools line are given to the header when it is made, so a change in the number
// of schools means a new header in the old one's slot. On the first call m_header is still null.
void InvestorHomePage::showHeader()
{
    auto *cap = new DovraneCapTile(u"investorHomeCap"_s, u"تبديل حسابات الجهاز"_s, [this] { openSwitcher(); });
    auto *header = new DovraneRoleHeader(displayName(), u"حسابات الدوفران"_s, schoolsLine(int(m_schools.size())),
                                         QIcon(), cap);
    header->setObjectName(u"investorHomeHeader"_s);
    // m_header must still point to the old header here; it is reassigned only afterwards.
    header->takePlaceOf(m_header, m_column);
    m_header = header;
}

_OvernightAccountingReminder *InvestorHomePage::reminder() const
{
    return m_reminder;
}

// A later reminder takes over the slot of the present one; only the first is inserted by index.
void InvestorHomePage::placeReminder()
{
    auto *reminder = new _OvernightAccountingReminder;
    if (m_reminder) {
        m_column->replaceWidget(m_reminder, reminder);
        m_reminder->deleteLater();
    } else {
        m_column->insertWidget(0, reminder);
    }
    m_reminder = reminder;
}

// The order of these calls is a contract: card() looks a tile up by its Card value, and refresh()
// pairs tiles with actions by position. The refunds tile, for instance, is added fourth, so it has
// index 3, which is RefundsCard, and receives the fourth action. A new tile needs its place in the
// enum, here and in refresh().
void InvestorHomePage::addCards()
{
    using Line = DovraneLineIcons::Glyph;
    using Structure = DovraneStructureIcons::Glyph;
    const auto add = [this](const QString &key, const QIcon &icon, QRgb colour, const QString &title,
                            const QString &subtitle) {
        // Made without an action, so the tile takes no taps until refresh() has a school list to
        // give it.
        auto *tile = new _InvestorActionCard(icon, QColor::fromRgb(colour), title, subtitle, {});
        tile->setObjectName(u"investorHomeCard_"_s + key);
        m_grid->addTile(tile);
        m_cards.append(tile);
    };
    add(u"schools"_s, DovraneStructureIcons::icon(Structure::School), 0xFF2563EB, u"المدارس"_s, QString());
    add(u"financialSummary"_s, DovraneLineIcons::icon(Line::PieChart), 0xFF7C3AED, u"الملخص المالي"_s, QString());
    add(u"accounts"_s, DovraneStructureIcons::icon(Structure::Wallet), 0xFFF59E0B, u"الحسابات"_s,
        u"الأقساط والدفعات والوصولات لمدارسك"_s);
    add(u"refunds"_s, DovraneLineIcons::icon(Line::Exchange), 0xFFDC2626, u"المبالغ المسترجعة للطلاب"_s,
        refundsLine(m_refundCount));
    add(u"transportFees"_s, TransportLocalPhotoAvatar::busIcon(), 0xFF0891B2, u"أجور النقل"_s,
        u"تحديد أجور النقل للطلاب"_s);
    add(u"settings"_s, DovraneLineIcons::icon(Line::Calendar), 0xFF4F46E5, u"الإعدادات"_s,
        u"تحديد تواريخ الدفعات للطلاب بدون إرسال إشعارات"_s);
    add(u"dailyAccountant"_s, DovraneLineIcons::icon(Line::Today), 0xFF16A34A, u"السجل اليومي"_s,
        u"استلامات اليوم وتسليم الأموال للمؤسسة"_s);
    add(u"dailySummary"_s, DovraneLineIcons::icon(Line::Summarize), 0xFF0F766E, u"ملخص اليوم"_s,
        u"كل عمليات الحسابات حسب اليوم مع PDF"_s);
    add(u"about"_s, DovraneStructureIcons::icon(Structure::Info), 0xFF475569, u"حول البرنامج"_s,
        u"معلومات تطبيق الدوفران والتواصل"_s);
    add(u"studentsStats"_s, DovraneLineIcons::icon(Line::Analytics), 0xFFD97706, u"طلابي"_s,
        u"أعداد الطلاب في المدارس المرتبطة بك"_s);
}

// The raw documents are kept because refresh() does the filtering. The signal goes out last, when
// the header, the tiles and the refund watch already match the new list.
void InvestorHomePage::applySchools(const QList<QVariantMap> &documents)
{
    m_documents = documents;
    m_state = State::Schools;
    m_states->showContent();
    refresh();
    emit schoolsApplied();
}

void InvestorHomePage::applyError(const QString &message)
{
    qDebug().noquote() << "InvestorHomePage:" << message;
    m_state = State::Error;
    m_states->showError(message);
    // The list is gone: when it comes back, its reminder is a new one.
    placeReminder();
    emit schoolsApplied();
}

// Called for each new school list. m_schools has to be set first, because showHeader() and
// shownSchoolIds() both read it.
void InvestorHomePage::refresh()
{
    m_schools = schoolListOf(m_documents, schoolIds());
    showHeader();
    m_reminder->setArguments(m_schools, activeAccountingSchoolId(), investorKey());

    // Every tile opens its screen with the list of this rebuild.
    const QList<QVariantMap> schools = m_schools;
    // The ids of the schools that were found, not those of the profile: a profile id without a
    // document is neither counted for refunds nor handed to the registry.
    const QStringList ids = shownSchoolIds();
    const QString key = investorKey();
    const QString active = activeAccountingSchoolId();
    // Wraps a factory, so a page is built only on a tap, and a new one on each tap. The factories
    // capture their lists by value, which lets them outlive this call.
    const auto opener = [this](std::function<QWidget *()> page) -> std::function<void()> {
        return [this, page = std::move(page)] { open(page()); };
    };
    // In the order of the Card enum, one entry per tile.
    const QList<std::function<void()>> actions{
        opener([schools] { return new InvestorSchoolsPage(schools); }),
        opener([schools] { return new InvestorFinancialSummaryPage(schools); }),
        opener([schools, key] { return new InvestorAccountsPage(schools, key); }),
        // Refunds belong to schools: nothing to open without one.
        ids.isEmpty() ? std::function<void()>()
                      : opener([ids] { return new RefundRegistryPage(ids, u"المبالغ المسترجعة للطلاب"_s, true); }),
        opener([schools] { return new TransportFeesPage(schools); }),
        opener([schools] { return new DovranePaymentSchedulePage(schools); }),
        opener([schools, active, key] { return new DovraneDailyAccountantPage(schools, active, key, false); }),
        opener([schools, active] { return new DovraneDailySummaryPage(schools, active); }),
        opener([] { return new AboutPage; }),
        opener([schools] { return new InvestorStudentsStatsPage(schools); }),
    };
    // Replaces the actions of the previous list. The double bound keeps both lookups in range
    // should the two lists differ in length.
    for (qsizetype i = 0; i < m_cards.size() && i < actions.size(); ++i)
        m_cards.at(i)->setAction(actions.at(i));
    watchRefunds(ids);
}

// The comparison respects order. Renaming a school can change its place in the sorted list, and
// that counts as a new set although the ids are the same.
void InvestorHomePage::watchRefunds(const QStringList &schoolIds)
{
    // A new count for every new set of schools; the same set keeps the count it has.
    if (m_refundsWatched && schoolIds == m_refundSchoolIds)
        return;
    // Tells the first call from later ones. m_refundSchoolIds starts empty, so without the flag a
    // first list with no schools would pass for an unchanged one and no badge would be made.
    m_refundsWatched = true;
    m_refundSchoolIds = schoolIds;
    // Deleting the old badge also ends its connection, so a late count for the former schools
    // cannot reach the tile. On the first call the pointer is null and this does nothing.
    delete m_refundBadge;
    // The counter draws nothing itself: the tile shows its count.
    m_refundBadge = new RefundCountBadge(schoolIds, {}, this);
    m_refundBadge->hide();
    connect(m_refundBadge, &RefundCountBadge::changed, this, [this](int count, double) { setRefundCount(count); });
    // Read once by hand: the signal reports later changes only, and until then the tile would go
    // on showing the former schools' number.
    setRefundCount(m_refundBadge->count());
}

// Takes ownership of the page: it goes to the navigator, or is deleted here when the home stands
// in none.
void InvestorHomePage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
