#include "teacher/teacher_home_page.h"

#include "dovrane_theme.h"
#include "marks/teacher_all_marks_pdf_page.h"
#include "marks/teacher_marks_flow_page.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "pages/fresh_profile.h"
#include "school/dovrane_structure_icons.h"
#include "school/schools_page.h"
#include "services/account_manager.h"
#include "services/norvo_document_store.h"
#include "plans/teacher_committee_hub_card.h"
#include "teacher/teacher_home_links.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_centred_column.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kTeacherHomeRoleTitle = u"مدرس"_s;

// The section title's dashboard mark: four rounded panes, the leading column's upper one tall.
QPixmap teacherHomeDashboardGlyph(int side, const QColor &colour, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal gap = side * 0.1, half = (side - 3 * gap) / 2, radius = side * 0.08;
    const qreal a = gap, b = 2 * gap + half;
    painter.drawRoundedRect(QRectF(b, a, half, half * 1.3), radius, radius);
    painter.drawRoundedRect(QRectF(b, a + half * 1.3 + gap, half, half * 0.7), radius, radius);
    painter.drawRoundedRect(QRectF(a, a, half, half * 0.7), radius, radius);
    painter.drawRoundedRect(QRectF(a, a + half * 0.7 + gap, half, half * 1.3), radius, radius);
    return pixmap;
}

// One tool: its badge above its title (centred, two lines at most), on a white card edged in the
// tool's colour.
QWidget *teacherHomeTile(const QString &objectName, const QIcon &icon, const QString &title, QColor accent,
                         std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new DovraneIconBadge(icon, accent, 38, content), 0, Qt::AlignHCenter);
    auto *label = NorvoWidgetKit::boldLabel(title, content);
    label->setObjectName(u"teacherHomeTileTitle"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(label->font()).lineSpacing())) + 2);
    column->addWidget(label);
    column->addStretch(1);
    QColor border = accent;
    border.setAlphaF(0.18f);
    auto *card = new DovraneWatermarkCard(content, QMargins(10, 10, 10, 10), Qt::white, border, 20, std::move(onTap));
    card->setObjectName(objectName);
    card->setProperty("title", title);
    return card;
}

} // namespace

TeacherHomePage::TeacherHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"teacherHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred, the sign-out action at its end (the header's logo switches accounts).
    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::createWithoutSwitch(this, u"لوحة المدرس"_s, u"teacherHome"_s, u"تسجيل خروج"_s);
    connect(bar.signOut, &QToolButton::clicked, this, [this] { QCoro::connect(_confirmSignOut(), this, [] {}); });
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.045, 0.78);
}

TeacherHomePage::~TeacherHomePage() = default;

QWidget *TeacherHomePage::buildBody()
{
    // The scrolling column: at most the content width, centred, with the page's padding.
    auto *body = new DovraneCentredColumn(u"teacherHomeBody"_s, maxContentWidth, QMargins(18, 18, 18, 18), 0);
    QVBoxLayout *column = body->column();

    // The brand cap switches accounts on a tap or a long press.
    auto *logo = new DovraneCapTile(u"teacherHomeLogo"_s, u"تبديل الحساب"_s, [this] { _showAccountSwitcher(); });
    logo->showSwapMark();
    logo->runOnLongPress();
    column->addWidget(new DovraneRoleHeader(teacherNameOf(m_profile), kTeacherHomeRoleTitle,
                                            u"إدارة صفوفك وطلابك من مكان واحد"_s,
                                            DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School, Qt::white),
                                            logo, body));
    column->addSpacing(22);

    auto *sectionRow = new QHBoxLayout;
    sectionRow->setSpacing(8);
    auto *sectionIcon = new QLabel(body);
    sectionIcon->setPixmap(teacherHomeDashboardGlyph(20, QColor(DovraneTheme::navy), devicePixelRatioF()));
    sectionRow->addWidget(sectionIcon);
    auto *sectionTitle = NorvoWidgetKit::boldLabel(u"الأدوات الرئيسية"_s, body, 1.1);
    sectionTitle->setObjectName(u"teacherHomeSectionTitle"_s);
    sectionRow->addWidget(sectionTitle, 1);
    column->addLayout(sectionRow);
    column->addSpacing(12);

    m_grid = new DovraneTileGrid(u"teacherHomeGrid"_s,
                                 {.columnsFor = &TeacherHomePage::columnsFor,
                                  .spacing = tileSpacing,
                                  .aspect = tileAspect,
                                  .vertical = QSizePolicy::Preferred,
                                  .minimumWidth = 240},
                                 body);
    addTiles();
    column->addWidget(m_grid);
    column->addSpacing(4);

    m_committeeCard = new TeacherCommitteeHubCard(teacherIdOf(m_profile), [this] {
        openFresh([](QVariantMap fresh) { return TeacherHomeLinks::committeeHubPage(std::move(fresh)); });
    }, body);
    column->addWidget(m_committeeCard);
    column->addSpacing(22);

    // The brand name isolated, so that the line reads right to left like the page, the name first.
    auto *footer = NorvoWidgetKit::centredLabel(footerNote(), u"teacherHomeFooter"_s, body);
    footer->setStyleSheet(u"color: #8A94A6; font-size: 11px;"_s);
    column->addWidget(footer);
    column->addStretch(1);

    return DovraneScrollList::around(body);
}

void TeacherHomePage::addTiles()
{
    using Glyph = DovraneStructureIcons::Glyph;
    const auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    const auto tile = [this](const QString &name, const QIcon &icon, const QString &title, QRgb accent,
                             std::function<void()> onTap) {
        m_grid->addTile(teacherHomeTile(name, icon, title, QColor::fromRgba(accent), std::move(onTap)));
    };
    using Mode = TeacherQuickFlowMode;

    tile(u"teacherHomeSchools"_s, standard(QStyle::SP_DirLinkIcon), u"المدارس والصفوف والشعب"_s, 0xFF155FA0,
         [this] { openFresh([](QVariantMap fresh) { return new SchoolsPage(std::move(fresh)); }); });
    tile(u"teacherHomeSchedule"_s, standard(QStyle::SP_FileDialogDetailedView), u"جدول المدرس"_s, 0xFF0E9384,
         [this] { openNow(TeacherHomeLinks::schedulePage()); });
    tile(u"teacherHomeLessonPlans"_s, standard(QStyle::SP_FileDialogContentsView), u"اليومي والكوز"_s, 0xFF7A5AF8,
         [this] { openNow(TeacherHomeLinks::lessonPlanPage(false, false)); });
    tile(u"teacherHomeGroupNotification"_s, standard(QStyle::SP_MessageBoxInformation), u"إرسال إشعار للطلاب"_s,
         0xFFF79009, [this] {
             openFresh([](QVariantMap fresh) { return TeacherHomeLinks::groupNotificationPage(std::move(fresh)); });
         });
    tile(u"teacherHomeMarks"_s, standard(QStyle::SP_FileDialogInfoView), u"إضافة درجات"_s, 0xFF12B76A,
         [this] { openFresh([](QVariantMap fresh) { return new TeacherMarksFlowPage(std::move(fresh)); }); });
    tile(u"teacherHomeBehavior"_s, standard(QStyle::SP_DialogHelpButton), u"السلوك"_s, 0xFFEE46BC, [this] {
        openFresh([](QVariantMap fresh) { return TeacherHomeLinks::quickFlowPage(std::move(fresh), Mode::behavior); });
    });
    tile(u"teacherHomeAttendance"_s, DovraneStructureIcons::icon(Glyph::FactCheck), u"الحضور والنشاط"_s, 0xFF2E90FA,
         [this] {
             openFresh(
                 [](QVariantMap fresh) { return TeacherHomeLinks::quickFlowPage(std::move(fresh), Mode::attendance); });
         });
    tile(u"teacherHomeAllMarksPdf"_s, standard(QStyle::SP_FileIcon), u"كل موادي PDF"_s, 0xFFD92D20,
         [this] { openFresh([](QVariantMap fresh) { return new TeacherAllMarksPdfPage(std::move(fresh)); }); });
    tile(u"teacherHomeAbout"_s, DovraneStructureIcons::icon(Glyph::Info), u"حول البرنامج"_s, 0xFF667085,
         [this] { openNow(new AboutPage); });
}

QString TeacherHomePage::footerNote()
{
    return NorvoWidgetKit::leftToRightIsolate(u"AL DOVRANE"_s) + u" • نظام إدارة الصفوف والطلاب"_s;
}

int TeacherHomePage::columnsFor(qreal gridWidth)
{
    if (gridWidth >= fiveColumnsFrom)
        return 5;
    if (gridWidth >= fourColumnsFrom)
        return 4;
    return 3;
}

QString TeacherHomePage::teacherNameOf(const QVariantMap &profile)
{
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QString name = RecordText::of(profile, key).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return u"مدرس"_s;
}

QString TeacherHomePage::teacherIdOf(const QVariantMap &profile)
{
    for (const QString &key : {u"uid"_s, u"teacherId"_s}) {
        const QString id = RecordText::of(profile, key).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return NorvoDocumentStore::currentUserId();
}

int TeacherHomePage::gridColumns() const
{
    return m_grid->columns();
}

QCoro::Task<QVariantMap> TeacherHomePage::_freshProfile()
{
    return FreshProfile::read(m_profile);
}

void TeacherHomePage::openNow(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

void TeacherHomePage::openFresh(std::function<QWidget *(QVariantMap)> page)
{
    QCoro::connect(FreshProfile::open(this, m_profile, std::move(page)), this, [] {});
}

void TeacherHomePage::_showAccountSwitcher()
{
    AccountSwitcherSheet::showSheet(this, std::nullopt);
}

QCoro::Task<> TeacherHomePage::_confirmSignOut()
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"teacherSignOutCancel"_s});
    buttons.append(NorvoDialogs::Button{u"خروج"_s, true, style()->standardIcon(QStyle::SP_DialogCloseButton), true,
                                        false, u"teacherSignOutConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(this, u"تسجيل الخروج"_s, u"هل تريد تسجيل الخروج من الحساب؟"_s,
                                                       std::move(buttons), u"teacherSignOutDialog"_s);
    // Closed any other way than "خروج": the session and the saved accounts stay as they are.
    if (!(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return;
    co_await AccountManager::removeCurrentAccountAndSignOut();
}
