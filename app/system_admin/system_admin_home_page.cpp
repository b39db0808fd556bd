/*
 * Builds the system administrator's home: a bar, a dashboard with a grid of action cards, and a
 * sidebar that appears on wide windows. The body's resize events reach applyWidth() through the
 * event filter, which decides on the sidebar and places both parts. A tap on a card either pushes
 * a new page on the navigator or starts one of this page's coroutines. The coroutines for
 * sign-out, credentials and reset ask through dialogs, do the work and report the outcome by a
 * signal. They hold a guarded pointer to the page, as it may be deleted while they wait.
 */
#include "system_admin/system_admin_home_page.h"

#include "app_settings.h"
#include "committee/exam_committee_admin_page.h"
#include "dovrane_theme.h"
#include "pages/system_update_management_page.h"
#include "school/dovrane_structure_management_page.h"
#include "services/account_manager.h"
#include "system_admin/founder_accounts_admin_page.h"
#include "system_admin/inquiry_accounts_admin_page.h"
#include "system_admin/investors_admin_page.h"
#include "system_admin/managers_admin_page.h"
#include "system_admin/monitor_accounts_admin_page.h"
#include "system_admin/schools_admin_page.h"
#include "system_admin/students_stats_page.h"
#include "system_admin/system_admin_service.h"
#include "system_admin/system_broadcast_page.h"
#include "system_admin/system_database_usage_card.h"
#include "system_admin/users_management_page.h"
#include "tuition/pdf_template_management_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kAdminHomeViolet = 0xFF6D28D9;
constexpr QRgb kAdminHomeVioletLight = 0xFFEDE9FE;
constexpr QRgb kAdminHomeGrey = 0xFF667085;
constexpr QRgb kAdminHomeRed = 0xFFC62828;

// Style sheets here get the #rrggbb form, so the alpha byte is dropped: 0xFF6D28D9 becomes
// #6d28d9.
QString adminHomeColour(QRgb rgb)
{
    return QColor::fromRgb(rgb).name();
}

// The lines of text wrapped to width, at most maxLines, the last cut with "…" when text remains.
QStringList adminHomeClampedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    // A card that has not been laid out can be narrower than its margins; the text is then
    // returned whole instead of being wrapped to nothing.
    if (width <= 0)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word too wide for the line, which would otherwise run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the last allowed line the text is taken from the line's start to the end of the
        // string, not just to the wrap point, so elidedText() sees whether anything is left over.
        // With maxLines 2, a title that wraps to three lines yields its first line and then the
        // rest cut to width. maxLines must be at least 1: with 0 this test never holds and nothing
        // limits the lines.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, int(width));
            break;
        }
        // Trimming drops the space at which the line was wrapped, which could shift centred text.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The brand logo, rounded, for the sidebar.
class AdminHomeSidebarLogo : public QWidget
{
public:
    explicit AdminHomeSidebarLogo(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"systemAdminSidebarLogo"_s);
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Loaded at the first paint and shared by later ones; being a pixmap, it needs the running
        // application object.
        static const QPixmap logo(u":/assets/images/al_dovrane_logo.png"_s);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        // The clip has to be set before the drawing, as it is what rounds the picture's corners.
        // The white fill shows through transparent parts and stands alone when the image did not
        // load.
        painter.setClipPath(box);
        painter.fillPath(box, Qt::white);
        if (!logo.isNull())
            painter.drawPixmap(QRectF(rect()), logo, logo.rect());
    }
};

// The brand cap, not tappable, as the header's picture.
QWidget *adminHomeHeaderCap()
{
    return new DovraneCapTile(u"systemAdminHeaderCap"_s, QString(), {});
}

} // namespace

// --- _ActionCard

_ActionCard::_ActionCard(QIcon icon, QColor colour, QString title, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_colour(std::move(colour))
{
    // m_title keeps the full text while the label shows a fitted version of it. The content has no
    // parent here; it is handed to the card below.
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto *badge = new DovraneIconBadge(std::move(icon), m_colour, 46, content);
    badge->setObjectName(u"systemAdminCardBadge"_s);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    m_titleLabel = new QLabel(m_title, content);
    m_titleLabel->setObjectName(u"systemAdminCardTitle"_s);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(NorvoWidgetKit::bold(m_titleLabel->font(), 1.05));
    m_titleLabel->setStyleSheet(u"color: %1;"_s.arg(adminHomeColour(DovraneTheme::navy)));
    // Ignoring the label's width hint keeps a long title from widening the tile, so the width
    // fitTitle() measures does not depend on the text it sets.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_titleLabel);
    column->addStretch(1);

    QColor border = m_colour;
    border.setAlphaF(0.16f);
    auto *card = new DovraneWatermarkCard(content, QMargins(12, 12, 12, 12), Qt::white, border, 22, std::move(onTap));
    m_surface = card;
    card->setCursor(Qt::PointingHandCursor);
    card->setToolTip(m_title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

// The fitted text, which may hold a line break and an ellipsis, not the full title.
QString _ActionCard::shownTitle() const
{
    return m_titleLabel->text();
}

void _ActionCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

void _ActionCard::fitTitle()
{
    // 24 for the card's two side margins of 12 and 8 to spare: a card 180 wide leaves 148 for the
    // text.
    const qreal available = width() - 2 * 12 - 8;
    // Starts from m_title each time, so a card that grows again gets back the words cut while it
    // was narrow.
    m_titleLabel->setText(adminHomeClampedLines(m_title, m_titleLabel->font(), available, 2).join(u'\n'));
}

// --- _ResponsiveAdminActions

_ResponsiveAdminActions::_ResponsiveAdminActions(QList<_ActionCard *> cards, std::function<int()> available,
                                                 QWidget *parent)
    : DovraneTileGrid(u"systemAdminActions"_s,
                      {.columnsFor =
                           [available = std::move(available)](int width) {
                               // A positive measured width wins over the width passed in; no
                               // callback, or a result of 0 or less, falls back to the latter.
                               // Measured 900 against a passed 885 therefore counts columns for
                               // 900.
                               const int measured = available ? available() : 0;
                               return columnsFor(measured > 0 ? measured : width);
                           },
                       .spacing = spacing,
                       .aspect = aspect},
                      parent)
{
    for (_ActionCard *card : cards)
        addTile(card);
}

// --- _DesktopNavTile

_DesktopNavTile::_DesktopNavTile(QIcon icon, QString label, bool selected, QWidget *parent)
    : QWidget(parent), m_selected(selected)
{
    // A QWidget subclass without paint code of its own shows a style sheet background only with
    // this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    const QRgb tint = selected ? kAdminHomeViolet : kAdminHomeGrey;
    setStyleSheet(selected ? u"_DesktopNavTile { background: %1; border-radius: 12px; }"_s.arg(adminHomeColour(kAdminHomeVioletLight))
                           : u"_DesktopNavTile { background: transparent; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *glyph = new QLabel(this);
    glyph->setObjectName(u"systemAdminNavIcon"_s);
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(20, 20), QColor::fromRgb(tint), devicePixelRatioF()));
    row->addWidget(glyph);
    auto *text = new QLabel(std::move(label), this);
    text->setObjectName(u"systemAdminNavLabel"_s);
    text->setTextFormat(Qt::PlainText);
    if (selected)
        text->setFont(NorvoWidgetKit::bold(text->font()));
    text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(adminHomeColour(tint)));
    row->addWidget(text, 1);
}

// --- _DesktopAdminSidebar

_DesktopAdminSidebar::_DesktopAdminSidebar(QVariantMap profile, std::function<void()> onSignOut, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"systemAdminSidebar"_s);
    // applyWidth() reserves the same sidebarWidth for this widget, so the two have to agree.
    setFixedWidth(sidebarWidth);
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and border off the child widgets. The border is on the
    // left because the sidebar stands at the right edge and its left side meets the dashboard.
    setStyleSheet(u"#systemAdminSidebar { background: white; border-left: 1px solid #E4EAF0; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(8);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(new AdminHomeSidebarLogo(this));
    QLabel *brandText = NorvoWidgetKit::boldLabel(u"AL DOVRANE"_s, this, 1.1);
    brandText->setObjectName(u"systemAdminSidebarBrand"_s);
    brandText->setStyleSheet(u"color: %1;"_s.arg(adminHomeColour(DovraneTheme::navy)));
    brand->addWidget(brandText, 1);
    column->addLayout(brand);
    column->addSpacing(16);

    struct Tile { QIcon icon; QString label; };
    const QList<Tile> tiles{
        {style()->standardIcon(QStyle::SP_FileDialogListView), u"لوحة التحكم"_s},
        {style()->standardIcon(QStyle::SP_DriveHDIcon), u"استخدام قاعدة البيانات"_s},
        {style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"إدارة النظام"_s},
        {DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics), u"الإحصائيات"_s},
    };
    for (int i = 0; i < tiles.size(); ++i) {
        // Index 0 is the tile drawn as selected; the index also ends the object name, giving
        // systemAdminNavTile_0 to systemAdminNavTile_3.
        auto *tile = new _DesktopNavTile(tiles.at(i).icon, tiles.at(i).label, i == 0, this);
        tile->setObjectName(u"systemAdminNavTile_%1"_s.arg(i));
        column->addWidget(tile);
    }
    column->addStretch(1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E4EAF0;"_s);
    column->addWidget(divider);

    // Created empty because the text is cut with the label's own bold font, which can be read only
    // once the label exists. The 32 is the column's side margins, 16 and 16; the tooltip keeps the
    // full name.
    QLabel *name = NorvoWidgetKit::boldLabel(QString(), this);
    name->setObjectName(u"systemAdminSidebarName"_s);
    name->setToolTip(SystemAdminHomePage::adminName(profile));
    name->setText(QFontMetrics(name->font()).elidedText(SystemAdminHomePage::adminName(profile), Qt::ElideRight,
                                                        sidebarWidth - 32));
    column->addWidget(name);

    auto *signOut = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"تسجيل الخروج"_s, this);
    signOut->setObjectName(u"systemAdminSidebarSignOut"_s);
    DovraneTheme::setVariant(signOut, u"outlined"_s);
    // Called without a test, so the constructor has to be given a callable: an empty std::function
    // throws when called.
    connect(signOut, &QPushButton::clicked, this, [onSignOut = std::move(onSignOut)] { onSignOut(); });
    column->addWidget(signOut);
}

// --- constant parts

_AdminHeader::_AdminHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"systemAdminHeader"_s);
    // A fixed vertical policy keeps the header at its hint height, so spare height in the
    // dashboard goes to the stretch at the column's end.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *header = new DovraneRoleHeader(u"مدير النظام"_s, u"الإدارة العليا للنظام"_s,
                                         u"إدارة المستثمرين والمدارس والمدراء والطلاب"_s,
                                         style()->standardIcon(QStyle::SP_FileDialogDetailedView), adminHomeHeaderCap(), this);
    header->setObjectName(u"systemAdminRoleHeader"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
}

_SectionTitle::_SectionTitle(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"systemAdminSectionTitle"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileDialogListView), QSizeF(24, 24),
                                                    QColor::fromRgb(DovraneTheme::navy), devicePixelRatioF()));
    row->addWidget(glyph);
    QLabel *text = NorvoWidgetKit::boldLabel(u"إدارة النظام"_s, this, 1.3);
    text->setObjectName(u"systemAdminSectionText"_s);
    text->setStyleSheet(u"color: %1;"_s.arg(adminHomeColour(DovraneTheme::navy)));
    row->addWidget(text, 1);
}

_SecurityNote::_SecurityNote(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"systemAdminSecurityNote"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#systemAdminSecurityNote { background: #FFF8E1; border: 1px solid #FFE08A; border-radius: 16px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    auto *shield = new QLabel(this);
    shield->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_VistaShield), QSizeF(24, 24),
                                                     QColor(0xB4, 0x6A, 0x00), devicePixelRatioF()));
    row->addWidget(shield, 0, Qt::AlignTop);
    QLabel *text = NorvoWidgetKit::label(u"كل مدير مدرسة يرتبط بمدرسة واحدة فقط، ولا تظهر له بيانات أي مدرسة أخرى."_s,
                                         u"systemAdminSecurityText"_s, this);
    text->setStyleSheet(u"color: #7A4B00; background: transparent; border: none;"_s);
    row->addWidget(text, 1);
}

// --- SystemAdminHomePage

SystemAdminHomePage::SystemAdminHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"systemAdminHomePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);

    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::createWithoutSwitch(this, u"لوحة مدير النظام"_s, u"systemAdmin"_s, u"تسجيل الخروج"_s);
    // This button and the sidebar's start the same coroutine, and m_signingOut covers both. The
    // callback is empty because the outcome travels by signOutFinished().
    connect(bar.signOut, &QToolButton::clicked, this, [this] { QCoro::connect(_signOut(), this, [] {}); });

    m_body = new QWidget;
    m_body->setObjectName(u"systemAdminBody"_s);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    // applyWidth() uses m_sidebar and m_dashboard directly, so both must exist before the body
    // gets its first resize; layOut() therefore comes last.
    m_body->installEventFilter(this);
    // The body places its two parts itself on every resize (applyWidth).
    m_sidebar = new _DesktopAdminSidebar(m_profile, [this] { QCoro::connect(_signOut(), this, [] {}); }, m_body);
    // Stays hidden until applyWidth() finds the body wide enough.
    m_sidebar->hide();
    // Holds because _dashboard() returns the scroll area it made as a plain QWidget; returning any
    // other kind of widget there would break the cast.
    m_dashboard = static_cast<QScrollArea *>(_dashboard());
    m_dashboard->setParent(m_body);

    DovraneHomeBar::layOut(this, bar.row, m_body, 0.045, 0.78);
}

bool SystemAdminHomePage::hasSidebar() const
{
    // isHidden() tells the sidebar's own state; isVisible() would also be false whenever the page
    // itself is not shown.
    return !m_sidebar->isHidden();
}

int SystemAdminHomePage::gridColumns() const
{
    return m_actions->columns();
}

QString SystemAdminHomePage::adminName(const QVariantMap &profile)
{
    // The first key with text left after trimming wins: a blank fullName and a name of " Admin "
    // give "Admin". With neither, the role's title stands in.
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QString value = RecordText::of(profile, key).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return u"مدير النظام"_s;
}

QString SystemAdminHomePage::initialUsername(const QVariantMap &profile)
{
    const QString username = RecordText::of(profile, u"username"_s).trimmed();
    // The dialog starts from the application setting when the profile has no user name or only
    // spaces.
    return username.isEmpty() ? AppSettings::adminUsername() : username;
}

bool SystemAdminHomePage::isResetPhrase(const QString &typed)
{
    // Spaces around the phrase are forgiven; case and inner spaces must match exactly.
    return typed.trimmed() == kResetPhrase;
}

bool SystemAdminHomePage::eventFilter(QObject *watched, QEvent *event)
{
    // Only reacts to the resize and does not consume it, so the body still handles the event as
    // usual.
    if (watched == m_body && event->type() == QEvent::Resize)
        applyWidth(m_body->width());
    return QWidget::eventFilter(watched, event);
}

void SystemAdminHomePage::applyWidth(int width)
{
    // Positions are worked out as if left to right and mirrored at the end by visualRect(). Say
    // the sidebar is 260 wide and the dashboard's maximum is 1200: a body 1600 wide leaves 1340,
    // the dashboard takes 1200 and starts at 260 + 70 = 330, which on a right-to-left screen
    // becomes x = 1600 - 330 - 1200 = 70.
    const int height = m_body->height();
    const bool wide = width >= sidebarFromWidth;
    m_sidebar->setVisible(wide);
    // The sidebar stands on the leading side, the right of a right-to-left screen.
    const int sidebar = wide ? _DesktopAdminSidebar::sidebarWidth : 0;
    if (wide)
        m_sidebar->setGeometry(QStyle::visualRect(layoutDirection(), m_body->rect(), QRect(0, 0, sidebar, height)));
    // Below the maximum the dashboard fills what the sidebar leaves, and the centring offset is 0.
    const int dashboard = qMin(width - sidebar, maxDashboardWidth);
    const QRect rest(sidebar + (width - sidebar - dashboard) / 2, 0, dashboard, height);
    m_dashboard->setGeometry(QStyle::visualRect(layoutDirection(), m_body->rect(), rest));
}

QWidget *SystemAdminHomePage::_dashboard()
{
    // Gaps are set one by one: 18 between the parts, 12 between the section title and its grid.
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(
        u"systemAdminDashboard"_s,
        QMargins(dashboardPadding, dashboardPadding, dashboardPadding, dashboardPadding), 0, &column);
    scroll->setObjectName(u"systemAdminScroll"_s);
    column->addWidget(new _AdminHeader);
    column->addSpacing(18);
    column->addWidget(new SystemDatabaseUsageCard);
    column->addSpacing(18);
    column->addWidget(new _SectionTitle);
    column->addSpacing(12);
    // A scroll bar must not drop the grid to three columns: the count follows the dashboard's width.
    QPointer<QScrollArea> measured(scroll);
    // Read at call time, since the scroll area has no final width yet. The guarded pointer covers
    // a call made after the area has gone; the 0 then sends the grid back to the width it was
    // given. With a padding of 16, an area 1000 wide would report 968, scroll bar or not.
    m_actions = new _ResponsiveAdminActions(_actionCards(), [measured] {
        return measured ? measured->width() - 2 * dashboardPadding : 0;
    });
    column->addWidget(m_actions);
    column->addSpacing(18);
    column->addWidget(new _SecurityNote);
    // Takes up the spare height, keeping the parts together at the top.
    column->addStretch(1);
    return scroll;
}

QList<_ActionCard *> SystemAdminHomePage::_actionCards()
{
    // Takes a factory, not a page, so each tap builds a fresh page and none is built in advance.
    // The factory is called only after a navigator was found; without one the tap does nothing and
    // no page is left without an owner.
    const auto push = [this](std::function<QWidget *()> page) {
        return [self = QPointer<SystemAdminHomePage>(this), page = std::move(page)] {
            if (!self)
                return;
            if (NorvoNavigator *navigator = NorvoNavigator::of(self))
                navigator->push(page());
        };
    };
    // Wraps a member coroutine as a tap action. QCoro tasks begin running when called, so the
    // pointer is tested first; the flow reports through its own signal, hence the empty callback.
    const auto run = [this](QCoro::Task<> (SystemAdminHomePage::*flow)()) {
        return [self = QPointer<SystemAdminHomePage>(this), flow] {
            if (self)
                QCoro::connect((self.data()->*flow)(), self.data(), [] {});
        };
    };
    const auto icon = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };

    struct Card { QString key; QIcon icon; QRgb colour; QString title; std::function<void()> action; };
    // The order here is the order in which the tiles join the grid. Each key ends two object
    // names, so it has to be unique: updates gives systemAdminAction_updates for the tile and
    // systemAdminCard_updates for its surface.
    const QList<Card> cards{
        {u"updates"_s, icon(QStyle::SP_BrowserReload), 0xFF1565C0, u"Windows"_s,
         push([] { return new SystemUpdateManagementPage; })},
        {u"schools"_s, icon(QStyle::SP_DirHomeIcon), 0xFF00897B, u"المدارس"_s,
         push([] { return new _SchoolsAdminPage; })},
        {u"investors"_s, icon(QStyle::SP_DriveNetIcon), 0xFF2E7D32, u"المستثمرون"_s,
         push([] { return new InvestorsAdminPage; })},
        {u"founders"_s, icon(QStyle::SP_DialogApplyButton), 0xFFC9A452, u"المؤسسون"_s,
         push([] { return new FounderAccountsAdminPage; })},
        {u"managers"_s, icon(QStyle::SP_FileDialogInfoView), 0xFF3949AB, u"مدراء المدارس"_s,
         push([] { return new _ManagersAdminPage; })},
        {u"monitors"_s, icon(QStyle::SP_FileDialogContentsView), 0xFF00838F, u"حسابات المتابعة"_s,
         push([] { return new _MonitorAccountsAdminPage; })},
        {u"inquiries"_s, icon(QStyle::SP_FileDialogListView), 0xFF5E35B1, u"حسابات الاستعلامات"_s,
         push([] { return new InquiryAccountsAdminPage; })},
        {u"dovrane"_s, icon(QStyle::SP_DirLinkIcon), 0xFF0C3152, u"الدوفران"_s,
         push([] { return new DovraneStructureManagementPage; })},
        {u"committees"_s, icon(QStyle::SP_FileDialogDetailedView), 0xFF6D4C41, u"اللجان الامتحانية"_s,
         push([] { return new ExamCommitteeAdminPage; })},
        {u"pdfTemplates"_s, icon(QStyle::SP_FileIcon), 0xFFD84315, u"قوالب PDF"_s,
         push([] { return new PdfTemplateManagementPage; })},
        {u"statistics"_s, DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics), 0xFF0277BD, u"الإحصائيات"_s,
         push([] { return new _StudentsStatsPage; })},
        {u"broadcast"_s, icon(QStyle::SP_MessageBoxInformation), 0xFFEF6C00, u"رسالة عامة"_s,
         push([] { return new SystemBroadcastPage; })},
        {u"credentials"_s, icon(QStyle::SP_VistaShield), 0xFF455A64, u"النظام"_s,
         run(&SystemAdminHomePage::_showCredentialsDialog)},
        {u"reset"_s, icon(QStyle::SP_DialogResetButton), kAdminHomeRed, u"إعادة تهيئة"_s,
         run(&SystemAdminHomePage::_confirmAndReset)},
        // No other screen leads to the users list.
        {u"users"_s, DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group), 0xFF6D28D9, u"إدارة المستخدمين"_s,
         push([] { return new UsersManagementPage; })},
    };
    QList<_ActionCard *> tiles;
    for (const Card &card : cards) {
        auto *tile = new _ActionCard(card.icon, QColor::fromRgb(card.colour), card.title, card.action);
        tile->setObjectName(u"systemAdminAction_"_s + card.key);
        tile->surface()->setObjectName(u"systemAdminCard_"_s + card.key);
        tiles << tile;
    }
    return tiles;
}

QCoro::Task<> SystemAdminHomePage::_signOut()
{
    // Stops a second sign-out while one is under way, without a signal. The flag goes up only
    // after the confirming answer, so cancelling leaves it untouched.
    if (m_signingOut)
        co_return;
    QPointer self(this);
    const QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, u"systemAdminSignOutCancel"_s},
        {u"خروج"_s, true, style()->standardIcon(QStyle::SP_DialogCloseButton), true, false, u"systemAdminSignOutYes"_s},
    };
    auto asking = NorvoDialogs::ask(this, u"تسجيل الخروج"_s, u"هل تريد تسجيل الخروج من حساب مدير النظام؟"_s, buttons,
                                    u"systemAdminSignOutDialog"_s);
    const QVariant answer = co_await std::move(asking);
    if (!self)
        co_return;
    // An invalid QVariant converts to false, so an answer that carries no value counts as a
    // refusal.
    if (answer.toBool() != true) {
        emit signOutFinished(false);
        co_return;
    }
    m_signingOut = true;
    // The sign-in gate replaces this home once the session has ended.
    auto leaving = AccountManager::removeCurrentAccountAndSignOut();
    co_await std::move(leaving);
    // The page may have been deleted by now; signOutFinished(true) is then not sent.
    if (!self)
        co_return;
    m_signingOut = false;
    emit signOutFinished(true);
}

QCoro::Task<> SystemAdminHomePage::_showCredentialsDialog()
{
    // A coroutine does not keep its object alive: after every co_await self is tested before the
    // page is used again.
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"تغيير النظام"_s, u"systemAdminCredentialsDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *username = new QLineEdit(initialUsername(m_profile), dialog);
    username->setObjectName(u"systemAdminCredentialsUsername"_s);
    NorvoWidgetKit::setUpTextBox(username);
    username->addAction(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group, QColor::fromRgb(kAdminHomeGrey)),
                        QLineEdit::LeadingPosition);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المستخدم"_s, username, dialog));
    layout->addWidget(username);

    auto *password = new QLineEdit(dialog);
    password->setObjectName(u"systemAdminCredentialsPassword"_s);
    NorvoWidgetKit::setUpTextBox(password);
    password->setEchoMode(QLineEdit::Password);
    password->addAction(style()->standardIcon(QStyle::SP_VistaShield), QLineEdit::LeadingPosition);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"كلمة المرور الجديدة"_s, password, dialog));
    layout->addWidget(password);

    QLabel *note = NorvoWidgetKit::label(u"سيتم استخدام اسم المستخدم وكلمة المرور الجديدة في تسجيل الدخول."_s,
                                         u"systemAdminCredentialsNote"_s, dialog);
    note->setStyleSheet(u"color: %1;"_s.arg(adminHomeColour(kAdminHomeGrey)));
    layout->addWidget(note);

    // The texts are taken when "حفظ" is pressed; the fields go with the dialog on every path.
    auto typed = std::make_shared<std::pair<QString, QString>>();
    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(
        dialog, u"حفظ"_s, u"systemAdminCredentialsSave"_s, u"systemAdminCredentialsCancel"_s);
    DovraneTheme::setVariant(buttons.confirm, u"filled"_s);
    // The password is stored first and the user name second, the order in which
    // updateAdminCredentials() is given them; the reading below relies on it.
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, [dialog, typed, username, password] {
        *typed = {password->text(), username->text()};
        dialog->accept();
    });
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons.row);

    auto running = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(running);
    if (!self)
        co_return;
    // Any end other than saving changes nothing and reports false.
    if (answer != QDialog::Accepted) {
        emit credentialsFinished(false);
        co_return;
    }
    const QString newPassword = typed->first;
    const QString newUsername = typed->second;
    // Empty means success. The catch only records the text, so the test of self below covers both
    // outcomes before any message is shown.
    QString failure;
    auto saving = SystemAdminService::updateAdminCredentials(newPassword, newUsername);
    try {
        co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qDebug().noquote() << "SystemAdminHomePage: credentials not changed:" << failure;
        NorvoSnackBar::showError(this, u"تعذر تغيير البيانات: "_s + failure);
        emit credentialsFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم تحديث اسم المستخدم وكلمة المرور."_s);
    emit credentialsFinished(true);
}

QCoro::Task<> SystemAdminHomePage::_confirmAndReset()
{
    // Three stages: a warning, a typed phrase, then the reset under a progress dialog. Leaving
    // either of the first two ends with resetFinished(false) before resetSystem() is called.
    QPointer self(this);
    const QList<NorvoDialogs::Button> warningButtons{
        {u"إلغاء"_s, false, {}, false, false, u"systemAdminResetWarningCancel"_s},
        {u"متابعة"_s, true, {}, true, true, u"systemAdminResetWarningGo"_s},
    };
    auto warning = NorvoDialogs::ask(
        this, u"تحذير: إعادة تهيئة"_s,
        u"سيتم حذف المدارس والمدراء والمدرسين والطلاب والصفوف والشعب والدرجات والحضور والسلوك والإشعارات والجداول والتحاضير والحسابات والدفعات. سيبقى حساب مدير النظام الحالي فقط."_s,
        warningButtons, u"systemAdminResetWarning"_s);
    const QVariant warned = co_await std::move(warning);
    if (!self)
        co_return;
    if (warned.toBool() != true) {
        emit resetFinished(false);
        co_return;
    }

    QDialog *confirm = NorvoDialogs::create(this, u"التأكيد النهائي"_s, u"systemAdminResetConfirm"_s);
    auto *confirmLayout = static_cast<QVBoxLayout *>(confirm->layout());
    auto *phrase = new QLineEdit(confirm);
    phrase->setObjectName(u"systemAdminResetPhrase"_s);
    NorvoWidgetKit::setUpTextBox(phrase);
    // A placeholder is not part of text(), so the phrase shown here still has to be typed.
    phrase->setPlaceholderText(kResetPhrase);
    confirmLayout->addWidget(NorvoWidgetKit::fieldLabel(u"اكتب: "_s + kResetPhrase, phrase, confirm));
    confirmLayout->addWidget(phrase);
    const NorvoWidgetKit::ConfirmRow confirmButtons = NorvoWidgetKit::confirmRow(
        confirm, u"مسح كل البيانات"_s, u"systemAdminResetConfirmGo"_s, u"systemAdminResetConfirmCancel"_s);
    DovraneTheme::setVariant(confirmButtons.confirm, u"destructive"_s);
    // Anything but the phrase leaves the dialog open.
    QObject::connect(confirmButtons.confirm, &QPushButton::clicked, confirm, [confirm, phrase] {
        if (isResetPhrase(phrase->text()))
            confirm->accept();
    });
    QObject::connect(confirmButtons.cancel, &QPushButton::clicked, confirm, &QDialog::reject);
    confirmLayout->addLayout(confirmButtons.row);
    auto confirming = NorvoDialogs::run(confirm);
    const int confirmed = co_await std::move(confirming);
    if (!self)
        co_return;
    if (confirmed != QDialog::Accepted) {
        emit resetFinished(false);
        co_return;
    }

    // The progress dialog has no button: only the end of the reset closes it.
    QPointer<QDialog> progressDialog = NorvoDialogs::create(this, u"إعادة تهيئة"_s, u"systemAdminResetProgress"_s);
    auto *progressLayout = static_cast<QVBoxLayout *>(progressDialog->layout());
    auto *ring = new DovraneBusyRing(QColor::fromRgb(DovraneTheme::navy), 36, 3.5, progressDialog);
    ring->setObjectName(u"systemAdminResetRing"_s);
    progressLayout->addWidget(ring, 0, Qt::AlignHCenter);
    QPointer<QLabel> line = NorvoWidgetKit::centredLabel(u"جاري البدء..."_s, u"systemAdminResetLine"_s, progressDialog);
    progressLayout->addWidget(line);
    // open() returns at once, unlike the awaited dialogs above, so the reset can start while the
    // ring is shown. That leaves closing and deleting the dialog to this function.
    progressDialog->open();

    // Handed to resetSystem() for its progress texts. Label and page are tested apart because
    // either can go while the reset runs; both are captured as guarded copies, so the callback
    // does not depend on this function's locals.
    SystemAdminService::Progress progress = [self, line](QString text) {
        if (line)
            line->setText(text);
        if (self)
            emit self->resetProgress(text);
    };
    QString failure;
    auto resetting = SystemAdminService::resetSystem(progress);
    try {
        co_await std::move(resetting);
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    // Done before self is tested, and after failure as well as success, so no path leaves the
    // dialog open. A null pointer means it has already been deleted. deleteLater() leaves the
    // deletion to the event loop.
    if (progressDialog) {
        progressDialog->hide();
        progressDialog->deleteLater();
    }
    if (!self)
        co_return;
    // The progress dialog is already hidden when either message appears.
    if (!failure.isEmpty()) {
        qDebug().noquote() << "SystemAdminHomePage: reset failed:" << failure;
        NorvoSnackBar::showError(this, u"فشل تصفير النظام: "_s + failure);
        emit resetFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم تصفير النظام بنجاح."_s);
    emit resetFinished(true);
}
