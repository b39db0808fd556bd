/*
 * Shows the manager's home: a header, a grid of cards and a transport card for the schools linked
 * to the profile. A stream of the schools collection drives it; each list is filtered and sorted,
 * and then decides which page of a stacked layout is visible. The cards are built once, on the
 * first list with a match, and read the current schools when tapped. A tap either passes on all
 * the schools or first asks for one through a bottom sheet, and then opens a page made by
 * ManagerHomeLinks.
 */
#include "manager/manager_home_page.h"

#include "manager/manager_home_links.h"
#include "manager/manager_quick_card.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/user.h"
#include "transport/transport_feature_card.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_navigator_push.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Before the first list: still blocks shaped like the header and three cards in two columns.
class ManagerHomeLoading : public QWidget
{
public:
    ManagerHomeLoading()
    {
        setObjectName(u"managerHomeLoading"_s);
        // Lets the screen's background show between the blocks.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Margin, width limit, spacing and aspect come from the page's own constants, so the
        // blocks follow if the real layout changes.
        const qreal m = ManagerHomePage::margin;
        const qreal width = std::min<qreal>(this->width() - 2 * m, ManagerHomePage::maxContentWidth);
        // Centres the blocks when the width limit leaves room at the sides.
        const qreal left = (this->width() - width) / 2;
        const QRectF header(left, m, width, 150);
        QLinearGradient fill(header.topRight(), header.bottomLeft());
        fill.setColorAt(0, QColor(0x0B, 0x2E, 0x59));
        fill.setColorAt(1, QColor(0x3B, 0x82, 0xF6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(header, 28, 28);
        painter.setBrush(QColor(255, 255, 255, 60));
        // The three bars stand for lines of text and are aligned to the right edge, as text on
        // this right-to-left page is.
        const qreal barRight = header.right() - 28;
        painter.drawRoundedRect(QRectF(barRight - 180, header.top() + 34, 180, 16), 8, 8);
        painter.drawRoundedRect(QRectF(barRight - 120, header.top() + 64, 120, 12), 6, 6);
        painter.drawRoundedRect(QRectF(barRight - 220, header.top() + 92, 220, 12), 6, 6);
        const qreal s = ManagerHomePage::cardSpacing;
        const qreal cell = (width - s) / 2;
        const qreal cellHeight = cell / ManagerHomePage::cardAspect;
        painter.setBrush(QColor(0xE4, 0xEA, 0xF0));
        // Cells are counted from the right: 0 and 1 fill the first row, 2 starts the second. With
        // a width of 412 and a spacing of 12, for example, a cell is 200 wide; column 0 begins 200
        // left of the right edge and column 1 begins 412 left of it, at the left edge.
        for (int i = 0; i < 3; ++i) {
            const int row = i / 2, column = i % 2;
            const QRectF box(header.right() - (column + 1) * cell - column * s, header.bottom() + s + row * (cellHeight + s),
                             cell, cellHeight);
            painter.drawRoundedRect(box, 22, 22);
        }
    }
};

} // namespace

// The school ids and the email are both derived from m_profile, so it must stay declared before
// them in the class, as members are initialised in declaration order. Without a signed-in user, or
// with one that has no email, an empty string is passed on and the profile's email is used.
ManagerHomePage::ManagerHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolIds(managerSchoolIdsOf(m_profile)),
      m_managerEmail([this] {
          const std::optional<User> user = AuthService::auth().currentUser();
          return managerEmailOf(m_profile, user ? user->email().value_or(QString()) : QString());
      }())
{
    setObjectName(u"managerHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred between the two actions.
    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::create(this, u"لوحة المدير"_s, u"managerHome"_s, u"تبديل أو إضافة حساب"_s, u"تسجيل خروج"_s);
    connect(bar.switchAccount, &QToolButton::clicked, this, [this] { _showAccountSwitcher(); });
    connect(bar.signOut, &QToolButton::clicked, this, [this] { QCoro::connect(_confirmSignOut(), this, [] {}); });
    // The body has to exist before the stream is connected, because applySchools() and
    // applyError() write to its labels and its stack.
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.035, 0.86);

    // The whole collection is watched, and applySchools() picks out the manager's schools here in
    // the client.
    m_stream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { applySchools(documents); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { applyError(message); });
}

ManagerHomePage::~ManagerHomePage() = default;

// Takes the first of the two keys that holds a value. The test is for missing or null, not for
// blank, so the second key is read only if the first has no value at all.
QString ManagerHomePage::managerNameOf(const QVariantMap &profile)
{
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QVariant value = profile.value(key);
        if (!value.isNull() && value.isValid())
            return RecordText::of(value);
    }
    return u"مدير"_s;
}

// An empty result matters to the callers: it makes filterSchools() match by email instead of by
// id.
QStringList ManagerHomePage::managerSchoolIdsOf(const QVariantMap &profile)
{
    QStringList ids;
    const QVariant raw = profile.value(u"schoolIds"_s);
    // Anything but a list, such as a single string, counts as having no ids.
    if (raw.typeId() != QMetaType::QVariantList && raw.typeId() != QMetaType::QStringList)
        return ids;
    for (const QVariant &entry : raw.toList()) {
        const QString id = RecordText::of(entry);
        // Blank entries are dropped, since a list holding only blanks would otherwise turn off the
        // match by email.
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// The signed-in address wins unless it is blank. The result is trimmed and lowercased, the same
// treatment that filterSchools() gives to the other side of its comparison.
QString ManagerHomePage::managerEmailOf(const QVariantMap &profile, const QString &signedInEmail)
{
    const QString email = signedInEmail.trimmed().isEmpty() ? RecordText::of(profile, u"email"_s) : signedInEmail;
    return email.trimmed().toLower();
}

QList<QVariantMap> ManagerHomePage::filterSchools(const QList<QVariantMap> &schools, const QStringList &schoolIds,
                                                  const QString &managerEmail)
{
    QList<QVariantMap> mine;
    for (const QVariantMap &school : schools) {
        // The ids decide alone when there are some; the email is then not consulted, even for a
        // school that names this manager.
        const bool matches = schoolIds.isEmpty()
            ? RecordText::of(school, u"managerEmail"_s).trimmed().toLower() == managerEmail
            : schoolIds.contains(RecordText::documentId(school));
        if (matches)
            mine.append(school);
    }
    // Schools with equal names keep the stream's order thanks to the stable sort. The comparison
    // is case-sensitive and follows character codes, not the rules of a language.
    std::stable_sort(mine.begin(), mine.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s).compare(RecordText::of(b, u"name"_s)) < 0;
    });
    return mine;
}

// The wider limit is tested first because a width that reaches it also reaches the lower one. Both
// limits are inclusive, and narrower widths get two columns.
int ManagerHomePage::columnsFor(int availableWidth)
{
    if (availableWidth >= fourColumnsFrom)
        return 4;
    return availableWidth >= threeColumnsFrom ? 3 : 2;
}

// A single school is described without a number. The home asks for this text only after finding at
// least one school.
QString ManagerHomePage::descriptionFor(int schoolCount)
{
    if (schoolCount == 1)
        return u"مدرسة الدوفران"_s;
    return u"مدارس الدوفران • "_s + QString::number(schoolCount) + u" مدارس مرتبطة"_s;
}

// This fallback goes to the opened pages as the school's name; sheetNameOf() has a longer one for
// the rows of the chooser.
QString ManagerHomePage::screenNameOf(const QVariantMap &school)
{
    const QString name = RecordText::of(school, u"name"_s);
    return name.isEmpty() ? u"مدرسة"_s : name;
}

QString ManagerHomePage::sheetNameOf(const QVariantMap &school)
{
    const QString name = RecordText::of(school, u"name"_s);
    return name.isEmpty() ? u"مدرسة بدون اسم"_s : name;
}

// Follows m_schools, which is sorted by name, so pages for all schools receive the ids in that
// order.
QStringList ManagerHomePage::schoolIdsInOrder() const
{
    QStringList ids;
    for (const QVariantMap &school : m_schools)
        ids.append(RecordText::documentId(school));
    return ids;
}

// The grid is created with the first matching list; until then the answer is 0.
int ManagerHomePage::gridColumns() const
{
    return m_grid ? m_grid->columns() : 0;
}

// Builds the four pages of the stack up front. Later updates fill in their texts or cards and
// switch the visible page.
QWidget *ManagerHomePage::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(u"managerHomeBody"_s);
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QStackedLayout(body);

    m_loading = new ManagerHomeLoading;
    m_stack->addWidget(m_loading);
    m_error = buildErrorState();
    m_stack->addWidget(m_error);
    m_empty = buildEmptyState();
    m_stack->addWidget(m_empty);

    auto *host = new QWidget;
    host->setObjectName(u"managerHomeContent"_s);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(margin, margin, margin, margin);
    auto *column = new QWidget(host);
    column->setObjectName(u"managerHomeColumn"_s);
    column->setAttribute(Qt::WA_TranslucentBackground);
    // Stops the cards from stretching on wide windows, while the host around them still fills the
    // scroll area.
    column->setMaximumWidth(maxContentWidth);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(cardSpacing + 4);
    centre->addWidget(column, 1);
    m_content = DovraneScrollList::around(host);
    m_content->setObjectName(u"managerHomeScroll"_s);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_loading);
    return body;
}

QWidget *ManagerHomePage::buildErrorState()
{
    auto *page = new QWidget;
    page->setObjectName(u"managerHomeError"_s);
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    // Created empty and without a parent; the card below takes it as its content, and applyError()
    // sets the text.
    m_errorText = NorvoWidgetKit::centredLabel(QString(), u"managerHomeErrorText"_s, nullptr);
    m_errorText->setStyleSheet(u"color: #B91C1C;"_s);
    auto *card = new DovraneWatermarkCard(m_errorText, QMargins(20, 18, 20, 18), QColor(0xFE, 0xF2, 0xF2),
                                          QColor(0xFC, 0xA5, 0xA5), 20);
    card->setMaximumWidth(560);
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

QWidget *ManagerHomePage::buildEmptyState()
{
    auto *page = new QWidget;
    page->setObjectName(u"managerHomeEmpty"_s);
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(10);
    column->addStretch(1);
    auto *icon = new QLabel(page);
    icon->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::SchoolOutlined, QColor(0x94, 0xA3, 0xB8))
                        .pixmap(72, 72, QIcon::Disabled));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = NorvoWidgetKit::boldLabel(u"لا توجد مدارس مرتبطة بهذا المدير"_s, page, 1.2);
    title->setObjectName(u"managerHomeEmptyTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    // Left empty here because the wording depends on whether the profile lists any ids, which
    // applySchools() looks at.
    m_emptyText = NorvoWidgetKit::centredLabel(QString(), u"managerHomeEmptyText"_s, page);
    m_emptyText->setStyleSheet(u"color: #667085;"_s);
    column->addWidget(m_emptyText);
    column->addStretch(1);
    return page;
}

// Replaces the header only if its description changes. A list that alters a school's name but not
// the number of schools therefore keeps the existing widget.
void ManagerHomePage::setHeader(int schoolCount)
{
    const QString description = descriptionFor(schoolCount);
    if (m_header && description == m_headerDescription)
        return;
    m_headerDescription = description;
    auto *logo = new DovraneCapTile(u"managerHomeLogo"_s, u"تبديل أو إضافة حساب"_s, [this] { _showAccountSwitcher(); });
    auto *header = new DovraneRoleHeader(managerName(), u"حساب مدير المدرسة"_s, description,
                                         DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ManageAccounts, Qt::white),
                                         logo);
    header->setObjectName(u"managerHomeHeader"_s);
    // Must run before m_header is overwritten, since it needs the old header to find the place of
    // the new one. The first time the old one is null.
    header->takePlaceOf(m_header, m_column);
    m_header = header;
}

// Called once, after the header is in place, so that the grid comes below it in the column. The
// cards keep actions instead of school data and need no rebuild when the schools change.
void ManagerHomePage::addCards()
{
    using Links = ManagerHomeLinks;
    m_grid = new DovraneTileGrid(u"managerHomeGrid"_s, {.columnsFor = &ManagerHomePage::columnsFor,
                                                        .spacing = cardSpacing,
                                                        .aspect = cardAspect});
    const auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    using Glyph = DovraneStructureIcons::Glyph;
    const auto glyph = [](Glyph g) { return DovraneStructureIcons::icon(g); };
    // Keeps the two records of a card together: the grid lays it out, and m_cards lists it in the
    // order of the calls below.
    const auto add = [this](const QString &key, const QIcon &icon, QRgb accent, const QString &title,
                            const QString &subtitle, std::function<void()> onTap) {
        auto *card = new ManagerQuickCard(icon, QColor::fromRgb(accent), title, subtitle, std::move(onTap));
        card->setObjectName(u"managerHomeCard_"_s + key);
        m_grid->addTile(card);
        m_cards.append(card);
    };
    // A card of one school asks for it first; a card of all schools takes them in the home's order.
    const auto chosen = [this](std::function<QWidget *(QString, QString)> page) -> std::function<void()> {
        // The page function is moved into the action because the card outlives this method. No
        // page is built until a school has been chosen.
        return [this, page = std::move(page)] { openForChosenSchool(page); };
    };
    const auto all = [this](std::function<QWidget *(QStringList)> page) -> std::function<void()> {
        // The ids are collected at the moment of the tap, so the page gets the latest list and not
        // the one from when the card was made.
        return [this, page = std::move(page)] { open(page(schoolIdsInOrder())); };
    };

    add(u"teachers"_s, glyph(Glyph::ManageAccounts), 0xFF7C3AED, u"المدرسون"_s,
        u"إضافة المدرسين وربطهم أو استبدالهم وإدارة صلاحياتهم"_s, chosen(&Links::teachersPage));
    add(u"grades"_s, standard(QStyle::SP_DirIcon), 0xFF2563EB, u"إدارة الصفوف والشعب"_s,
        u"إضافة وتعديل الصفوف والمواد والشعب"_s, chosen(&Links::gradesPage));
    add(u"studentLevel"_s, glyph(Glyph::Verified), 0xFF0F766E, u"مستوى الطالب"_s,
        u"تقرير شامل من جميع المدرسين والمواد"_s, all(&Links::studentLevelPage));
    add(u"pdfCenter"_s, standard(QStyle::SP_FileIcon), 0xFFD97706, u"استيراد / تصدير PDF"_s,
        u"سجل الدرجات العام أو تصدير التقرير الرسمي"_s, chosen(&Links::pdfCenterPage));
    add(u"administration"_s, glyph(Glyph::FactCheck), 0xFFC9A452, u"الإدارة"_s, u"طلابنا المتميزون وخدمات الإدارة"_s,
        chosen(&Links::administrationPage));
    add(u"allStudents"_s, glyph(Glyph::ChildCare), 0xFF4F46E5, u"إدارة الطلاب"_s,
        u"تنظيم الطلاب حسب الصف وإنشاء حسابات الدخول ونقلهم"_s, all(&Links::allStudentsPage));
    add(u"studentSchedule"_s, standard(QStyle::SP_FileDialogDetailedView), 0xFF0284C7, u"جدول الطلاب"_s,
        u"إرسال جدول أسبوعي مستقل لكل صف وشعبة"_s, chosen(&Links::studentSchedulePage));
    add(u"generalAttendance"_s, glyph(Glyph::Check), 0xFF16A34A, u"سجل الغياب العام"_s,
        u"اختيار التاريخ والصف والشعبة وتحديد الغائبين فقط"_s, all(&Links::generalAttendancePage));
    // The lambda supplies the second argument of studentNoticePage() and so fits the one-argument
    // form that the helper expects. The name is copied into it because the local variable ends
    // with this method.
    const QString sender = managerName();
    add(u"studentNotice"_s, standard(QStyle::SP_MessageBoxInformation), 0xFFDC2626, u"إرسال تبليغ لطالب"_s,
        u"إرسال رسالة إدارية مباشرة إلى حساب طالب محدد"_s,
        all([sender](QStringList ids) { return Links::studentNoticePage(std::move(ids), sender); }));
    add(u"teacherSend"_s, standard(QStyle::SP_ArrowForward), 0xFF075AA8, u"إرسال مدرسي"_s,
        u"إرسال تحضير أو كوز باسم المدرس"_s, all(&Links::teacherSendPage));
    m_column->addWidget(m_grid);

    // Stands below the grid at the column's full width and is not part of m_cards, but it asks for
    // a school in the same way as the others.
    m_transport = new TransportFeatureCard(u"إدارة النقل"_s, u"إدارة المتعهدين والسائقين والنقل المدرسي"_s, true,
                                           chosen(&Links::transportPage));
    m_transport->setObjectName(u"managerHomeTransport"_s);
    m_column->addWidget(m_transport);
    m_column->addStretch(1);
}

void ManagerHomePage::applySchools(const QList<QVariantMap> &documents)
{
    // The filtered list is stored before any page is shown, since the header count, the cards'
    // actions and the school chooser all depend on it.
    m_schools = filterSchools(documents, m_schoolIds, m_managerEmail);
    if (m_schools.isEmpty()) {
        m_state = State::Empty;
        // Tells a profile without any ids, matched by email, from one whose ids fit no school in
        // the collection.
        m_emptyText->setText(m_schoolIds.isEmpty()
                                 ? u"لا توجد مدارس مرتبطة بهذا المدير.\n\nتأكد من ربط المدير بالمدرسة من إدارة المستخدمين."_s
                                 : u"هذا المدير مرتبط بمدارس، لكن لم يتم العثور على بيانات مطابقة."_s);
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_state = State::Schools;
        // The header goes first: on the first list it has to enter the column ahead of the cards.
        setHeader(int(m_schools.size()));
        // A grid that was hidden by an empty list or an error is still there and is simply shown
        // again.
        if (!m_grid)
            addCards();
        m_stack->setCurrentWidget(m_content);
    }
    emit schoolsApplied();
}

// Shows the message in place of the cards but leaves the stream connected, so the next list brings
// the content back. It emits schoolsApplied as well, so that signal means the body was updated,
// not that schools were found.
void ManagerHomePage::applyError(const QString &message)
{
    qDebug().noquote() << "ManagerHomePage:" << message;
    m_state = State::Error;
    m_errorText->setText(u"حدث خطأ:\n"_s + message);
    m_stack->setCurrentWidget(m_error);
    emit schoolsApplied();
}

void ManagerHomePage::open(QWidget *page)
{
    DovraneNavigatorPush::open(this, page);
}

// The callback is tied to this page and is not run once the page has been destroyed. An empty
// result opens nothing.
void ManagerHomePage::openForChosenSchool(std::function<QWidget *(QString, QString)> page)
{
    QCoro::connect(_chooseSchool(), this, [this, page = std::move(page)](const std::optional<QVariantMap> &school) {
        if (!school)
            return;
        open(page(RecordText::documentId(*school), screenNameOf(*school)));
    });
}

// Gives the only school at once, without a sheet, and otherwise lets the user pick a row. An empty
// list, a closed sheet or a page no longer visible yields no school.
QCoro::Task<std::optional<QVariantMap>> ManagerHomePage::_chooseSchool()
{
    // The rows report an index, and the stream may replace m_schools while the sheet is open.
    // Working on a copy keeps that index pointing at the school that was tapped.
    const QList<QVariantMap> schools = m_schools;
    if (schools.isEmpty())
        co_return std::nullopt;
    if (schools.size() == 1)
        co_return schools.first();

    auto *sheet = new QWidget;
    sheet->setObjectName(u"managerHomeSchoolSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(10);
    auto *handle = new QWidget(sheet);
    handle->setObjectName(u"managerHomeSchoolSheetHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #CBD5E1; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = NorvoWidgetKit::boldLabel(u"اختر المدرسة"_s, sheet, 1.15);
    title->setObjectName(u"managerHomeSchoolSheetTitle"_s);
    column->addWidget(title);
    const QIcon schoolIcon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School);
    const QIcon chevron = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x94, 0xA3, 0xB8));
    for (qsizetype i = 0; i < schools.size(); ++i) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *icon = new QLabel(content);
        icon->setPixmap(schoolIcon.pixmap(24, 24));
        row->addWidget(icon);
        auto *name = NorvoWidgetKit::label(sheetNameOf(schools.at(i)), u"managerHomeSchoolRowName"_s, content);
        row->addWidget(name, 1);
        auto *arrow = new QLabel(content);
        arrow->setPixmap(chevron.pixmap(18, 18));
        row->addWidget(arrow);
        DovraneWatermarkCard *card = nullptr;
        // The row's index is captured by value and becomes the sheet's result. The surrounding
        // bottom sheet is looked up on the tap because the content is not inside one yet while the
        // rows are built.
        card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16, [i, sheet] {
            if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
                bottom->close(int(i));
        });
        card->setObjectName(u"managerHomeSchoolRow_"_s + QString::number(i));
        card->setProperty("schoolName", sheetNameOf(schools.at(i)));
        column->addWidget(card);
    }

    QPointer<ManagerHomePage> self(this);
    const QVariant picked = co_await NorvoBottomSheet::show(this, sheet);
    // The page may have been destroyed or covered during the wait, and a new page should then not
    // be opened from it.
    if (!self || !self->isVisible())
        co_return std::nullopt;
    bool ok = false;
    const int index = picked.toInt(&ok);
    // A sheet closed without a choice gives an invalid value, which toInt() turns into 0; the
    // checks stop that from being taken as the first school. With three schools the indexes 0 to 2
    // are accepted.
    if (!picked.isValid() || !ok || index < 0 || index >= schools.size())
        co_return std::nullopt;
    co_return schools.at(index);
}

// Needs no QPointer, because nothing after the dialog's answer uses the page; the sign-out goes
// through a static function.
QCoro::Task<> ManagerHomePage::_confirmSignOut()
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"managerSignOutCancel"_s});
    buttons.append(NorvoDialogs::Button{u"خروج"_s, true, style()->standardIcon(QStyle::SP_DialogCloseButton), true,
                                        false, u"managerSignOutConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(this, u"تسجيل الخروج"_s, u"هل تريد تسجيل الخروج من الحساب؟"_s,
                                                       std::move(buttons), u"managerSignOutDialog"_s);
    // Closed any other way than "خروج": the session and the saved accounts stay as they are.
    if (!(answer.typeId() == QMetaType::Bool && answer.toBool()))
        co_return;
    co_await AccountManager::removeCurrentAccountAndSignOut();
}

// Reached from the button in the bar and from the logo in the header, so both offer the same set
// of roles.
void ManagerHomePage::_showAccountSwitcher()
{
    AccountSwitcherSheet::showSheet(this, QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s});
}
