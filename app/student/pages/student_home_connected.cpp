/*
 * Builds a student's home screen: an app bar, a header, three count cards, a grid of service
 * tiles, a transport card and a preview of the two latest notices. The constructor lays out the
 * body first and then starts the notice stream, which fills the preview whenever documents arrive.
 * Counts and the transport state are read by coroutines, started from the first show and from
 * width changes; a generation number per read lets a late, superseded answer be dropped. Taps that
 * open a page build it at that moment and hand it to the navigator through open.
 */
#include "student/pages/student_home_connected.h"
#include "student/pages/student_notice_rules.h"

#include "dovrane_theme.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_screens.h"
#include "student/utils/student_visuals.h"
#include "transport/transport_feature_card.h"
#include "ui/norvo_bottom_sheet.h"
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

#include <QDebug>
#include <QDialog>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kStudentHomeMissingId = u"تعذر تحديد رقم الطالب لعرض الإشعارات."_s;
const QString kStudentHomeNoticesFailed = u"تعذر تحميل الإشعارات حالياً."_s;
const QString kStudentHomeNoNotices = u"لا توجد إشعارات حالياً."_s;

// The preview leaves these to the screens of their own.
const QSet<QString> &studentHomeHiddenTypes()
{
    static const QSet<QString> types{u"behavior"_s, u"tuitionPayment"_s, u"scheduleUpdate"_s, u"managerAbsence"_s};
    return types;
}

// The text of a key, or the default when the key is absent (an empty value stays empty).
QString studentHomeText(const QVariantMap &profile, const QString &key, const QString &absent = {})
{
    return profile.contains(key) ? RecordText::of(profile, key) : absent;
}

// Accepts a real boolean only: the text true or the number 1 counts as false, and so does an
// invalid QVariant. Both the school's transportEnabled field and the result of the avatar sheet
// are read through it.
bool studentHomeIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

qint64 studentHomeNoticeTime(const QVariantMap &notice)
{
    const std::optional<QDateTime> time = StudentNoticeRules::timeOf(notice.value(u"createdAt"_s));
    // A notice without a readable time gets 0, so latestNotices puts it after the ones dated later
    // than the epoch.
    return time ? time->toMSecsSinceEpoch() : 0;
}

QColor studentHomeAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// A service tile: a tinted circle with a white ring holding the glyph, the label under it. It
// fades in while rising into place, drawn by the tile itself.
class StudentHomeActionItem : public QWidget
{
public:
    static constexpr int circle = 74;
    static constexpr int glyph = 34;

    StudentHomeActionItem(QPixmap icon, QString label, QColor colour, int index, std::function<void()> onTap)
        : m_icon(std::move(icon)), m_label(std::move(label)), m_colour(colour), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setProperty("label", m_label);
        setToolTip(m_label); // the tile draws its label itself
        setFont(NorvoWidgetKit::sized(font(), 17, QFont::Black)); // 12.5 pt
        m_entrance = new QVariantAnimation(this);
        m_entrance->setStartValue(0.0);
        m_entrance->setEndValue(1.0);
        // Tiles shown together finish one after another: index 0 takes 430 ms, index 8 takes 430 +
        // 70 * 8 = 990 ms.
        m_entrance->setDuration(430 + 70 * index);
        m_entrance->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
    }

    QSize sizeHint() const override { return {120, 118}; }
    QSize minimumSizeHint() const override { return {80, 100}; }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The entrance is started once per tile; a later show, such as on return from another
        // screen, does not replay it.
        if (!m_started) {
            m_started = true;
            m_entrance->start();
        }
        QWidget::showEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Progress drives both effects: at 0.5 the tile is drawn half opaque and (1 - 0.5) * 12 =
        // 6 pixels below its place. The painting moves, not the widget, so the clickable area
        // stays put.
        painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
        painter.translate(0, (1 - m_progress) * 12);

        const qreal labelLines = 2;
        const QFontMetricsF metrics(font());
        const qreal labelHeight = metrics.lineSpacing() * labelLines;
        // Circle, gap and two label lines are centred as one block, at least 2 pixels from the
        // top. Two lines are reserved even for a short label, so circles of equally high tiles
        // line up. With a line spacing of 16 the block is 74 + 10 + 32 = 116 high; in a tile of
        // 118 the computed offset of 1 is raised to 2.
        const qreal total = circle + 10 + labelHeight;
        const qreal top = std::max<qreal>(2, (height() - total) / 2);
        const QRectF disc((width() - circle) / 2.0, top, circle, circle);

        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(12, 49, 82, 18)); // soft shadow
        painter.drawEllipse(disc.translated(0, 3).adjusted(-1, -1, 1, 1));
        painter.setBrush(QColor(0xFC, 0xFD, 0xFF));
        painter.drawEllipse(disc);
        painter.setBrush(studentHomeAlpha(m_colour, 0.10));
        painter.drawEllipse(disc.adjusted(3, 3, -3, -3));
        const QRectF glyphBox(disc.center().x() - glyph / 2.0, disc.center().y() - glyph / 2.0, glyph, glyph);
        // The source rectangle is in the pixmap's device pixels, so a pixmap rendered at twice the
        // density is drawn whole into the 34 pixel box instead of being cropped.
        painter.drawPixmap(glyphBox, m_icon, QRectF(m_icon.rect()));

        painter.setPen(QColor(DovraneTheme::navy));
        const QRectF textBox(4, disc.bottom() + 10, width() - 8, labelHeight);
        painter.setClipRect(textBox.adjusted(-2, 0, 2, 2));
        painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_label);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release, and only while the pointer is still over the tile, so dragging
        // off before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        else
            QWidget::mouseReleaseEvent(event);
    }

private:
    const QPixmap m_icon;
    const QString m_label;
    const QColor m_colour;
    const std::function<void()> m_onTap;
    QVariantAnimation *m_entrance = nullptr;
    qreal m_progress = 0;
    bool m_started = false;
};

// A wrapped text of at most a few lines; what does not fit ends in an ellipsis.
class StudentHomeClampedText : public QLabel
{
public:
    StudentHomeClampedText(QString text, int maxLines, QWidget *parent) : QLabel(parent), m_full(std::move(text)), m_lines(maxLines)
    {
        setTextFormat(Qt::PlainText); // notice texts come from outside
        setWordWrap(true);
        setProperty("fullText", m_full);
        QLabel::setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Clamping starts from m_full, not from what is shown, so widening the label brings text
        // back. The label is then updated only if the result differs, which avoids a needless new
        // layout pass.
        const QString shown = clamped(event->size().width());
        if (shown != text())
            QLabel::setText(shown);
    }

private:
    // Lays the full text out at the given width and remembers where the last permitted line
    // begins. If it fits, it is returned unchanged; otherwise the text before that point is kept
    // and the remainder is squeezed into one elided line. With m_lines at 3 and five laid-out
    // lines, lines three to five become that single line.
    QString clamped(int width) const
    {
        if (width <= 0)
            return m_full;
        QString flow = m_full;
        // QTextLayout breaks lines at the line separator, not at a newline. One character replaces
        // one, so positions found in flow stay valid in m_full.
        flow.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(flow, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        int lastStart = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (++lines == m_lines)
                lastStart = line.textStart();
        }
        layout.endLayout();
        if (lines <= m_lines)
            return m_full;
        QString rest = m_full.mid(lastStart);
        rest.replace(u'\n', u' ');
        return m_full.left(lastStart) + fontMetrics().elidedText(rest, Qt::ElideRight, width);
    }

    const QString m_full;
    const int m_lines;
};

} // namespace

// m_studentId and m_schoolId read m_profile, because the parameter has been moved from by then.
// Members are initialised in declaration order, so m_profile has to stay declared ahead of them.
StudentHomeConnected::StudentHomeConnected(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)),
      m_studentId(StudentNoticeRules::studentIdOf(m_profile)),
      m_schoolId(RecordText::of(m_profile, u"schoolId"_s).trimmed())
{
    setObjectName(u"studentHomeConnected"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the brand name centred, the sign-out action at its end.
    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::createWithoutSwitch(this, u"AL DOVRANE"_s, u"studentHome"_s, u"تسجيل خروج"_s);
    connect(bar.signOut, &QToolButton::clicked, this, [this] { QCoro::connect(_signOut(), this, [] {}); });
    // The brand name gives way on a narrow window rather than widening it.
    bar.title->setMinimumWidth(0);
    bar.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Runs buildBody, which creates m_column, m_grid and m_notices. startNotices below writes into
    // m_notices, so this must come first.
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.045, 0.78);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _onApplicationStateChanged(state); });
    startNotices();
}

StudentHomeConnected::~StudentHomeConnected() = default;

QString StudentHomeConnected::studentNameOf(const QVariantMap &profile)
{
    if (profile.contains(u"fullName"_s))
        return RecordText::of(profile, u"fullName"_s);
    return studentHomeText(profile, u"name"_s, u"طالب"_s);
}

QString StudentHomeConnected::schoolNameOf(const QVariantMap &profile)
{
    return studentHomeText(profile, u"schoolName"_s, u"مدرسة غير محددة"_s);
}

// The section is added only when it has visible text: grade G with section A reads G - A, and
// without a section just G.
QString StudentHomeConnected::classTextOf(const QVariantMap &profile)
{
    const QString grade = studentHomeText(profile, u"gradeName"_s, u"صف غير محدد"_s);
    const QString section = studentHomeText(profile, u"sectionName"_s);
    if (section.trimmed().isEmpty())
        return grade;
    return grade + u" - "_s + section;
}

// Tests the larger limit first, so fiveColumnsFrom has to be above fourColumnsFrom; otherwise four
// columns would not be reached. Three is the floor, however narrow the window gets.
int StudentHomeConnected::columnsFor(int widthLeft)
{
    if (widthLeft >= fiveColumnsFrom)
        return 5;
    return widthLeft >= fourColumnsFrom ? 4 : 3;
}

int StudentHomeConnected::widthLeftFor(int windowWidth)
{
    return std::min(windowWidth, maxContentWidth) - 2 * sidePadding;
}

// Hidden types are removed before the cut to two, so newer entries of those types cannot push out
// a notice that may be shown. Equal times keep their incoming order.
QList<QVariantMap> StudentHomeConnected::latestNotices(const QList<QVariantMap> &notices)
{
    QList<QVariantMap> shown;
    for (const QVariantMap &notice : notices) {
        if (!studentHomeHiddenTypes().contains(RecordText::of(notice, u"type"_s).trimmed()))
            shown.append(notice);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return studentHomeNoticeTime(a) > studentHomeNoticeTime(b);
    });
    if (shown.size() > 2)
        shown.resize(2);
    return shown;
}

int StudentHomeConnected::gridColumns() const
{
    return m_grid ? m_grid->columns() : 0;
}

QWidget *StudentHomeConnected::buildBody()
{
    // The scrolling column: at most the content width with the side padding, centred.
    auto *body = new DovraneCentredColumn(u"studentHomeBody"_s, maxContentWidth - 2 * sidePadding,
                                          QMargins(sidePadding, 18, sidePadding, 24), 16);
    m_column = body->column();

    auto *cap = new DovraneCapTile(u"studentHomeCapTile"_s, u"تبديل الحساب"_s, [this] { _showAvatarActions(); });
    auto *header = new DovraneRoleHeader(studentNameOf(m_profile), u"حساب الطالب"_s,
                                         schoolNameOf(m_profile) + u" • "_s + classTextOf(m_profile),
                                         DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School, Qt::white),
                                         cap, body);
    header->setObjectName(u"studentHomeHeader"_s);
    m_column->addWidget(header);

    m_column->addWidget(buildSummary());

    m_column->addWidget(sectionTitle(StudentVisuals::icon(StudentVisualIcon::CalendarNotes, QColor(DovraneTheme::navy)),
                                     u"الخدمات"_s, u"studentHomeServicesTitle"_s));
    m_grid = new DovraneTileGrid(u"studentHomeGrid"_s,
                                 {.columnsFor = [](int windowWidth) { return columnsFor(widthLeftFor(windowWidth)); },
                                  .spacing = tileSpacing,
                                  .aspect = tileAspect,
                                  .columnsFromWindow = true,
                                  .vertical = QSizePolicy::Preferred,
                                  .minimumWidth = 240},
                                 body);
    addTiles();
    m_column->addWidget(m_grid);

    // Claims the transport card's place between the grid and the notices, as the first call
    // appends to m_column. The card shows the disabled state until loadTransport answers, and
    // later calls swap it in place.
    setTransport(false);

    m_column->addWidget(sectionTitle(StudentVisuals::icon(StudentVisualIcon::Bell, QColor(DovraneTheme::navy)),
                                     u"آخر الإشعارات"_s, u"studentHomeNoticesTitle"_s));
    auto *notices = new QWidget(body);
    notices->setObjectName(u"studentHomeNotices"_s);
    notices->setAttribute(Qt::WA_TranslucentBackground);
    m_notices = new QVBoxLayout(notices);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(10);
    m_column->addWidget(notices);
    m_column->addStretch(1);

    return DovraneScrollList::around(body);
}

QWidget *StudentHomeConnected::sectionTitle(const QIcon &icon, const QString &title, const QString &objectName)
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(8);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(icon.pixmap(22, 22));
    layout->addWidget(glyph);
    auto *text = NorvoWidgetKit::boldLabel(title, row, 1.1);
    text->setObjectName(objectName);
    layout->addWidget(text, 1);
    return row;
}

QWidget *StudentHomeConnected::buildSummary()
{
    auto *row = new QWidget;
    row->setObjectName(u"studentHomeSummary"_s);
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    struct SummaryCard { QString key; QString label; StudentVisualIcon icon; QRgb colour; std::function<void()> onTap; };
    // The order matters: the value labels go into m_countLabels in this order, and loadSummary
    // fills its counts as present, absent and unread at indexes 0, 1 and 2. Reordering one without
    // the other would put numbers on the wrong cards.
    const SummaryCard cards[] = {
        {u"present"_s, u"الحضور"_s, StudentVisualIcon::CalendarNotes, 0xFF1D9B65,
         [this] { open(NorvoPushScreens::studentAttendancePage(m_profile, u"حاضر"_s)); }},
        {u"absent"_s, u"الغياب"_s, StudentVisualIcon::PersonStruck, 0xFFD94B64,
         [this] { open(NorvoPushScreens::studentAttendancePage(m_profile, u"غائب"_s)); }},
        {u"new"_s, u"الجديدة"_s, StudentVisualIcon::Bell, 0xFFE67E22,
         [this] { open(NorvoPushScreens::studentNotificationsPage(m_profile)); }},
    };
    for (const SummaryCard &card : cards) {
        const QColor colour = QColor::fromRgba(card.colour);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new DovraneIconBadge(StudentVisuals::icon(card.icon, colour), colour, 38), 0, Qt::AlignHCenter);
        auto *value = NorvoWidgetKit::boldLabel(u"0"_s, content, 1.35);
        value->setObjectName(u"studentHomeCount_"_s + card.key);
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
        column->addWidget(value);
        auto *label = NorvoWidgetKit::centredLabel(card.label, u"studentHomeCountLabel_"_s + card.key, content);
        label->setStyleSheet(u"color: #5B6478;"_s);
        column->addWidget(label);
        m_countLabels.append(value);
        auto *box = new DovraneWatermarkCard(content, QMargins(12, 14, 12, 14), Qt::white, studentHomeAlpha(colour, 0.14),
                                             20, card.onTap);
        box->setObjectName(u"studentHomeSummary_"_s + card.key);
        layout->addWidget(box, 1);
    }
    return row;
}

void StudentHomeConnected::addTiles()
{
    struct Tile { QString key; QString label; QIcon icon; QRgb colour; std::function<void()> onTap; };
    const auto glyph = [](StudentVisualIcon icon, QRgb colour) { return StudentVisuals::icon(icon, QColor::fromRgba(colour)); };
    // The closures build a page when its tile is tapped, so showing the home creates none of them.
    // The table's order also sets the index that lengthens a tile's entrance.
    const Tile tiles[] = {
        {u"marks"_s, u"درجاتي"_s, glyph(StudentVisualIcon::Checklist, 0xFF4C63D2), 0xFF4C63D2,
         [this] { open(NorvoPushScreens::studentMarksPage(m_profile, QString(), 0)); }},
        {u"attendance"_s, u"حضوري"_s, glyph(StudentVisualIcon::CalendarNotes, 0xFF1D9B65), 0xFF1D9B65,
         [this] { open(NorvoPushScreens::studentAttendancePage(m_profile)); }},
        {u"lessonPlans"_s, u"التحضير والواجبات"_s, glyph(StudentVisualIcon::OpenBook, 0xFFE67E22), 0xFFE67E22,
         [this] { open(NorvoPushScreens::studentLessonPlansPage(m_profile)); }},
        {u"notifications"_s, u"الإشعارات"_s, glyph(StudentVisualIcon::Bell, 0xFFD94B64), 0xFFD94B64,
         [this] { open(NorvoPushScreens::studentNotificationsPage(m_profile)); }},
        {u"schedule"_s, u"جدولي"_s, glyph(StudentVisualIcon::CalendarMonth, 0xFF075AA8), 0xFF075AA8,
         [this] { open(NorvoPushScreens::studentSchedulePage(m_profile)); }},
        {u"behavior"_s, u"السلوك والنشاط"_s, glyph(StudentVisualIcon::Flag, 0xFF2D98A7), 0xFF2D98A7,
         [this] { open(NorvoPushScreens::studentBehaviorPage(m_profile)); }},
        {u"payments"_s, u"المدفوعات"_s, glyph(StudentVisualIcon::Wallet, 0xFFB7791F), 0xFFB7791F,
         [this] { open(NorvoPushScreens::studentPaymentsPage(m_profile)); }},
        {u"contact"_s, u"حول مدرستنا"_s, glyph(StudentVisualIcon::SpeakingPerson, 0xFF16865A), 0xFF16865A,
         [this] {
             open(NorvoPushScreens::studentContactPage(RecordText::of(m_profile, u"schoolId"_s),
                                                       RecordText::of(m_profile, u"studentId"_s)));
         }},
        {u"about"_s, u"حول البرنامج"_s,
         DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Info, QColor::fromRgba(0xFF075AA8)), 0xFF075AA8,
         [this] { open(new AboutPage); }},
    };
    int index = 0;
    for (const Tile &tile : tiles) {
        const QPixmap icon = tile.icon.pixmap(QSize(StudentHomeActionItem::glyph, StudentHomeActionItem::glyph), 2.0);
        auto *item = new StudentHomeActionItem(icon, tile.label, QColor::fromRgba(tile.colour), index++, tile.onTap);
        item->setObjectName(u"studentHomeTile_"_s + tile.key);
        m_grid->addTile(item);
    }
}

// The first show starts both reads and the activity record; later ones refresh the counts alone
// and leave the transport card as it is. Spontaneous shows come from the window system, for
// instance when a minimised window is restored, and trigger no read.
void StudentHomeConnected::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce) {
        // Back from a screen above it (the notices, read there): the counts are read again.
        if (!event->spontaneous())
            QCoro::connect(loadSummary(++m_summaryGeneration), this, [] {});
        return;
    }
    m_shownOnce = true;
    m_lastWidth = width();
    reload();
    // After the first frame, once.
    QTimer::singleShot(0, this, [this] { QCoro::connect(_recordActivity(), this, [] {}); });
}

void StudentHomeConnected::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizes before the first show are skipped, because showEvent does the first read itself, and
    // a change of height alone does not count.
    if (!m_shownOnce || event->size().width() == m_lastWidth)
        return;
    m_lastWidth = event->size().width();
    queueReload();
}

// Several width changes within one turn of the event loop read once.
void StudentHomeConnected::queueReload()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        reload();
    });
}

// The counters are separate, so a refresh of the counts by showEvent does not discard a transport
// read still under way. Each is raised before its coroutine starts and passed in as that read's
// own number.
void StudentHomeConnected::reload()
{
    QCoro::connect(loadSummary(++m_summaryGeneration), this, [] {});
    QCoro::connect(loadTransport(++m_schoolGeneration), this, [] {});
}

// Activity is recorded whenever the application becomes active, in addition to the single record
// after the first show.
void StudentHomeConnected::_onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        QCoro::connect(_recordActivity(), this, [] {});
}

QCoro::Task<> StudentHomeConnected::_recordActivity()
{
    // The widget may be destroyed while the call is awaited, so what follows goes through self,
    // and the profile is copied into the coroutine's frame.
    QPointer<StudentHomeConnected> self(this);
    const QVariantMap profile = m_profile;
    try {
        co_await AuthService::recordCurrentStudentActivity(profile);
    } catch (const std::exception &e) {
        qDebug().noquote() << u"Student activity update failed: "_s + NorvoWidgetKit::errorText(e);
    }
    // Emitted after a failure as well: the signal tells that the attempt is over, not that it
    // succeeded.
    if (self)
        emit self->activityRecorded();
}

// Reads attendance, then notices, and counts them into present, absent and unread. Once a query
// has been awaited, the widget is not used until self and the generation have been checked. For
// example, read 1 is still waiting when a resize starts read 2; when read 1 ends it finds
// m_summaryGeneration at 2 and leaves without touching the cards.
QCoro::Task<> StudentHomeConnected::loadSummary(quint64 generation)
{
    QPointer<StudentHomeConnected> self(this);
    const QString studentId = m_studentId;
    QList<int> counts{0, 0, 0};
    if (!studentId.isEmpty()) {
        try {
            QVariantMap equals;
            equals.insert(u"studentId"_s, studentId);
            const QList<QVariantMap> attendance = co_await NorvoDocumentStore::where(u"attendance"_s, equals);
            const QList<QVariantMap> notices = co_await NorvoDocumentStore::where(u"notifications"_s, equals);
            for (const QVariantMap &record : attendance) {
                // Both fields must match: a dailyGeneral record from another source does not
                // count, nor does a manager record of another type.
                if (RecordText::of(record, u"attendanceType"_s) != u"dailyGeneral"_s
                    || RecordText::of(record, u"source"_s) != u"manager"_s)
                    continue;
                const QString status = RecordText::of(record, u"status"_s);
                // Other statuses raise neither count, so present and absent need not add up to the
                // number of records.
                if (status == u"حاضر"_s)
                    ++counts[0];
                else if (status == u"غائب"_s)
                    ++counts[1];
            }
            for (const QVariantMap &notice : notices) {
                if (StudentNoticeRules::isUnread(notice))
                    ++counts[2];
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "StudentHomeConnected: summary not loaded:" << NorvoWidgetKit::errorText(e);
            // A failure in either query puts zeros on the cards, so the count of one collection is
            // not shown without the other.
            counts = {0, 0, 0};
        }
    }
    if (!self || generation != self->m_summaryGeneration)
        co_return; // a newer read owns the cards
    self->setCounts(counts);
}

void StudentHomeConnected::setCounts(const QList<int> &counts)
{
    m_counts = counts;
    for (int i = 0; i < m_countLabels.size() && i < counts.size(); ++i)
        m_countLabels.at(i)->setText(QString::number(counts.at(i)));
    emit summaryLoaded();
}

// The service counts as enabled only if the school document exists and its transportEnabled is a
// real boolean true; a missing id, a missing document and a failed read end in disabled. A
// superseded read leaves early and does not emit transportLoaded.
QCoro::Task<> StudentHomeConnected::loadTransport(quint64 generation)
{
    QPointer<StudentHomeConnected> self(this);
    const QString schoolId = m_schoolId;
    bool enabled = false;
    if (!schoolId.isEmpty()) {
        try {
            const std::optional<QVariantMap> school = co_await NorvoDocumentStore::get(u"schools"_s, schoolId);
            enabled = school && studentHomeIsTrue(school->value(u"transportEnabled"_s));
        } catch (const std::exception &e) {
            qDebug().noquote() << "StudentHomeConnected: school not read:" << NorvoWidgetKit::errorText(e);
            enabled = false;
        }
    }
    if (!self || generation != self->m_schoolGeneration)
        co_return;
    self->setTransport(enabled);
    emit self->transportLoaded();
}

void StudentHomeConnected::setTransport(bool enabled)
{
    // An unchanged state keeps the existing card. The null test lets the first call from buildBody
    // through, whatever the flag holds at that time.
    if (m_transport && enabled == m_transportEnabled)
        return;
    m_transportEnabled = enabled;
    auto *card = new TransportFeatureCard(u"النقل المدرسي"_s,
                                          enabled ? u"عرض تفاصيل السائق والرحلة وتتبع الحافلة"_s
                                                  : u"الخدمة غير مفعّلة في المدرسة حاليًا"_s,
                                          enabled, [this] { onTransportTap(); });
    card->setObjectName(u"studentHomeTransport"_s);
    if (m_transport) {
        m_column->replaceWidget(m_transport, card);
        // The old card is out of the layout but still a child widget, so it would stay visible
        // without hide(). deleteLater postpones its destruction until control is back in the event
        // loop, which matters if the card is still handling an event.
        m_transport->hide();
        m_transport->deleteLater();
    } else {
        m_column->addWidget(card);
    }
    m_transport = card;
}

// The card calls this in either state, so the flag as it stands at the tap decides between the
// page and the explanation.
void StudentHomeConnected::onTransportTap()
{
    if (m_transportEnabled)
        open(NorvoPushScreens::studentTransportPage(m_profile));
    else
        QCoro::connect(showTransportDisabled(), this, [] {});
}

QCoro::Task<> StudentHomeConnected::showTransportDisabled()
{
    QDialog *dialog = NorvoDialogs::create(this, u"النقل المدرسي"_s, u"studentHomeTransportDisabled"_s);
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
    auto *lock = new DovraneIconBadge(style()->standardIcon(QStyle::SP_MessageBoxWarning), QColor(0x07, 0x5A, 0xA8), 38,
                                      dialog);
    lock->setObjectName(u"studentHomeTransportLock"_s);
    auto *text = NorvoWidgetKit::centredLabel(u"ميزة النقل المدرسي غير متاحة في مدرستك حاليًا."_s,
                                              u"studentHomeTransportDisabledText"_s, dialog);
    auto *ok = new QPushButton(u"حسنًا"_s, dialog);
    ok->setObjectName(u"studentHomeTransportDisabledOk"_s);
    ok->setProperty("variant", u"filled"_s);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    if (layout) {
        layout->insertWidget(0, lock, 0, Qt::AlignHCenter);
        layout->addWidget(text);
        layout->addWidget(ok);
    }
    // Nothing of the home screen is used after this wait, so there is no QPointer guard as in the
    // reading coroutines.
    co_await NorvoDialogs::run(dialog);
}

// Without a student id there is nothing to filter by, so the preview shows an explanation and no
// stream is opened.
void StudentHomeConnected::startNotices()
{
    if (m_studentId.isEmpty()) {
        showNoticesMessage(kStudentHomeMissingId);
        return;
    }
    showNoticesMessage(QString(), true);
    QVariantMap equals;
    equals.insert(u"studentId"_s, m_studentId);
    m_noticeStream = NorvoDocumentStore::streamCollection(u"notifications"_s, equals);
    connect(m_noticeStream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { showNotices(documents); });
    // An error replaces rows already shown with a general message, and the technical text goes to
    // the log alone. A later list puts rows back through showNotices.
    connect(m_noticeStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "StudentHomeConnected: notices stream failed:" << message;
        showNoticesMessage(kStudentHomeNoticesFailed);
    });
}

// With busy set, text and mutedBell are ignored and a progress bar is shown instead. That state is
// provisional, so noticesShown waits for a message or for rows.
void StudentHomeConnected::showNoticesMessage(const QString &text, bool busy, bool mutedBell)
{
    NorvoWidgetKit::clearLayout(m_notices);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (busy) {
        auto *progress = new QProgressBar(content);
        progress->setObjectName(u"studentHomeNoticesProgress"_s);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(6);
        row->addWidget(progress, 1);
    } else {
        if (mutedBell) {
            auto *bell = new QLabel(content);
            bell->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Bell, QColor(0x9A, 0xA3, 0xB5), 24, devicePixelRatioF()));
            row->addWidget(bell);
        }
        auto *label = NorvoWidgetKit::label(text, u"studentHomeNoticesMessage"_s, content);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: #5B6478;"_s);
        row->addWidget(label, 1);
    }
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 20);
    card->setObjectName(u"studentHomeNoticesCard"_s);
    m_notices->addWidget(card);
    if (!busy)
        emit noticesShown();
}

void StudentHomeConnected::showNotices(const QList<QVariantMap> &documents)
{
    const QList<QVariantMap> latest = latestNotices(documents);
    // Also true when documents arrived but belong to the hidden types, so the message means
    // nothing to preview here, not that the student has no notices.
    if (latest.isEmpty()) {
        showNoticesMessage(kStudentHomeNoNotices, false, true);
        return;
    }
    NorvoWidgetKit::clearLayout(m_notices);
    for (int i = 0; i < latest.size(); ++i)
        m_notices->addWidget(noticeRow(latest.at(i), i));
    emit noticesShown();
}

// Unread notices keep their type's colour, a stronger tint and the heavier title weight; read ones
// turn grey with a fainter tint and a lighter title. The colour handed to the card itself follows
// the type in both cases.
QWidget *StudentHomeConnected::noticeRow(const QVariantMap &notice, int index)
{
    const bool unread = StudentNoticeRules::isUnread(notice);
    const StudentNotificationVisual visual = studentNotificationVisual(notice);
    const QString suffix = QString::number(index);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor tint = unread ? visual.colour : QColor(0x7A, 0x82, 0xA0);
    row->addWidget(StudentNoticeRules::iconBox(visual.icon, tint, studentHomeAlpha(tint, unread ? 0.12 : 0.07), 44, 14,
                                               u"studentHomeNoticeIcon_"_s + suffix, content),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString titleText = StudentNoticeRules::titleOf(notice);
    auto *title = NorvoWidgetKit::label(titleText, u"studentHomeNoticeTitle_"_s + suffix, content);
    QFont titleFont = title->font();
    titleFont.setWeight(unread ? QFont::Black : QFont::DemiBold);
    title->setFont(titleFont);
    title->setWordWrap(true);
    texts->addWidget(title);
    // Sender and message share one budget of three lines: a sender that fits on one line leaves
    // two for the message.
    const QString subtitleText = StudentNoticeRules::senderByRoleOf(notice) + u"\n"_s + StudentNoticeRules::messageOf(notice);
    auto *subtitle = new StudentHomeClampedText(subtitleText, 3, content);
    subtitle->setObjectName(u"studentHomeNoticeText_"_s + suffix);
    subtitle->setStyleSheet(u"color: #5B6478;"_s);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // The notice is captured by copy, because the list it comes from is local to showNotices and
    // gone before a tap can happen.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white,
                                          studentHomeAlpha(visual.colour, 0.12), 20,
                                          [this, notice] { openNotice(notice); });
    card->setObjectName(u"studentHomeNotice_"_s + suffix);
    card->setProperty("noticeId", RecordText::documentId(notice));
    card->setProperty("unread", unread);
    return card;
}

// Routes by type: marks opens the marks page with the notice's subject name, the three lesson and
// exam types open the lesson plans, and whatever is left, including a missing type, opens the
// notifications page.
void StudentHomeConnected::openNotice(const QVariantMap &notice)
{
    const QString type = RecordText::of(notice, u"type"_s).trimmed();
    if (type == u"marks"_s) {
        open(NorvoPushScreens::studentMarksPage(m_profile, RecordText::of(notice, u"subjectName"_s).trimmed(), 0));
    } else if (type == u"lessonPlan"_s || type == u"examNotice"_s || type == u"lessonMedia"_s) {
        open(NorvoPushScreens::studentLessonPlansPage(m_profile));
    } else {
        open(NorvoPushScreens::studentNotificationsPage(m_profile));
    }
}

// Takes ownership of the page: callers create it without keeping a pointer, so when no navigator
// is found for this widget it is deleted here rather than leaked.
void StudentHomeConnected::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// Choice and action are separate steps: the entry merely closes the sheet with true, and the
// handler waiting for the sheet's result then opens the account switcher. A result other than a
// boolean true leaves the home as it was.
void StudentHomeConnected::_showAvatarActions()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"studentHomeAvatarSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(12);
    auto *handle = new QWidget(sheet);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #CBD5E1; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ManageAccounts),
                                        QColor(DovraneTheme::navy), 40));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(u"تبديل الحساب"_s, content);
    title->setObjectName(u"studentHomeSwitchTitle"_s);
    texts->addWidget(title);
    auto *line = NorvoWidgetKit::label(u"إضافة حساب طالب آخر أو التبديل بين الحسابات"_s, u"studentHomeSwitchLine"_s, content);
    line->setWordWrap(true);
    line->setStyleSheet(u"color: #5B6478;"_s);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // NorvoBottomSheet::show runs further down, after this closure is made, so the bottom sheet
    // around the widget is looked up at the tap instead of being captured.
    auto *entry = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16, [sheet] {
        if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
            bottom->close(true);
    });
    entry->setObjectName(u"studentHomeSwitchAccount"_s);
    column->addWidget(entry);

    QPointer<StudentHomeConnected> self(this);
    QCoro::connect(NorvoBottomSheet::show(this, sheet), this, [self](const QVariant &chosen) {
        if (self && studentHomeIsTrue(chosen))
            self->_showAccountSwitcher();
    });
}

void StudentHomeConnected::_showAccountSwitcher()
{
    AccountSwitcherSheet::showSheet(this, QSet<QString>{u"student"_s});
}

// Uses no member of the widget before or after the wait, so it does not depend on the home screen
// still being there when the sign-out finishes.
QCoro::Task<> StudentHomeConnected::_signOut()
{
    // No confirmation: the account leaves the device's saved accounts, then the session ends.
    co_await AccountManager::removeCurrentAccountAndSignOut();
}
