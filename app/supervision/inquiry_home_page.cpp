/*
 * Shows a desk account the schools linked to it and opens a teacher attendance page for the one
 * clicked. The constructor lays out the bar, a spinner and a hidden list, then starts one
 * asynchronous load, whose result either fills the list or puts a centred message in its place.
 * Filtering and naming of the documents happen in a static function that needs no widget. Code
 * that resumes after the load's wait, or runs on a later click on a card, first checks that the
 * page still exists.
 */
#include "supervision/inquiry_home_page.h"

#include "attendance/inquiry_teacher_attendance_page.h"
#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb inquiryHomeBlue = 0xFF155FA0;
constexpr QRgb inquiryHomeGrey = 0xFF718096;

QLabel *inquiryHomePicture(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

InquiryHomePage::InquiryHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"inquiryHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred, sign-out at its end.
    m_signOut = new QToolButton(this);
    m_signOut->setObjectName(u"inquiryHomeSignOut"_s);
    m_signOut->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_signOut->setIconSize(QSize(24, 24));
    m_signOut->setToolTip(u"تسجيل الخروج"_s);
    m_signOut->setAutoRaise(true);
    // Disabled before the sign-out starts, so a second click can't begin another one while the
    // first is running.
    connect(m_signOut, &QToolButton::clicked, this, [this] {
        m_signOut->setEnabled(false);
        // The gate replaces this home once the session has ended.
        QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), this, [] {});
    });
    QLabel *title = NorvoWidgetKit::boldLabel(u"الاستعلامات"_s, this, 1.15);
    title->setObjectName(u"inquiryHomeTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    // Measured after the icon size is set, because the button's size hint depends on it.
    bar->addSpacing(m_signOut->sizeHint().width()); // keeps the title centred
    bar->addWidget(title, 1);
    bar->addWidget(m_signOut);

    auto *ground = new QWidget;
    ground->setAttribute(Qt::WA_TranslucentBackground);
    m_body = new QVBoxLayout(ground);
    m_body->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(ground);
    spinner->setObjectName(u"inquiryHomeLoading"_s);
    // Minimum and maximum both 0 turn the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(220);
    m_loading = spinner;
    m_body->addWidget(m_loading, 1, Qt::AlignCenter);
    m_scroll = DovraneScrollList::column(u"inquiryHomeList"_s, QMargins(16, 8, 16, 24), 12, &m_list, ground);
    // Hidden widgets take no room in the layout, so spinner and list can both have stretch 1 and
    // the visible one gets the page.
    m_scroll->hide();
    m_body->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(ground, 0.035, 0.86, this), 1);

    // Comes last because the task runs at once up to its first wait, and its outcome touches
    // m_loading, m_body, m_scroll and m_list, which have to exist by then.
    QCoro::connect(load(), this, [] {});
}

InquiryHomePage::~InquiryHomePage() = default;

QList<InquirySchool> InquiryHomePage::schoolsOf(const QList<QVariantMap> &schools, const QStringList &deskSchoolIds)
{
    QList<InquirySchool> kept;
    for (const QVariantMap &school : schools) {
        // The trimmed id is both compared and stored: " s1 " matches a desk id "s1" and is kept as
        // "s1".
        const QString id = RecordText::of(RecordText::valueOr(school, u"_documentId"_s, school.value(u"id"_s))).trimmed();
        // A blank id is refused even if the desk's list held a blank entry, and an empty desk list
        // keeps no school.
        if (id.isEmpty() || !deskSchoolIds.contains(id))
            continue;
        const QVariant name = RecordText::valueOr(school, u"name"_s, school.value(u"schoolName"_s));
        kept << InquirySchool{id, NorvoDocumentValues::isNullValue(name) ? u"مدرسة"_s : RecordText::of(name)};
    }
    // Stable, so schools with equal names stay in the order their documents came in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const InquirySchool &a, const InquirySchool &b) { return a.name < b.name; });
    return kept;
}

// The desk's ids are taken from the profile before the wait; after it only locals and a static
// function are used, so resuming doesn't read the page's members.
QCoro::Task<QList<InquirySchool>> InquiryHomePage::_loadSchools()
{
    const QStringList deskSchoolIds = InquiryTeacherAttendancePage::schoolIdsOf(m_profile);
    const QList<QVariantMap> schools = co_await NorvoDocumentStore::all(u"schools"_s);
    co_return schoolsOf(schools, deskSchoolIds);
}

// Turns an exception from the read into a message on the page, so loaded() follows success and
// failure alike.
QCoro::Task<> InquiryHomePage::load()
{
    // The page may be deleted during the wait. The guarded pointer then turns null, and the task
    // ends without touching widgets or emitting.
    QPointer self(this);
    try {
        const QList<InquirySchool> schools = co_await _loadSchools();
        if (!self)
            co_return;
        showSchools(schools);
    } catch (const std::exception &e) {
        // Logged before the check, so a failure is recorded even when the page has gone.
        qDebug().noquote() << "InquiryHomePage:" << NorvoWidgetKit::errorText(e);
        if (!self)
            co_return;
        showMessage(NorvoWidgetKit::centredLabel(u"تعذر تحميل المدارس:\n"_s + NorvoWidgetKit::errorText(e),
                                                 u"inquiryHomeError"_s, this));
    }
    if (self)
        emit loaded();
}

// Puts the label where the list would be and leaves the scroll area hidden; adding it to the
// layout also makes it a child of the content widget.
void InquiryHomePage::showMessage(QLabel *message)
{
    m_loading->hide();
    m_body->addWidget(message, 1);
}

// Meant to run once per page: it appends cards to m_list without clearing earlier ones.
void InquiryHomePage::showSchools(const QList<InquirySchool> &schools)
{
    if (schools.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"هذا الحساب غير مربوط بأي مدرسة"_s, u"inquiryHomeEmpty"_s, this);
        empty->setFont(NorvoWidgetKit::bold(empty->font(), 1.1));
        showMessage(empty);
        return;
    }
    m_loading->hide();
    m_scroll->show();

    auto *intro = new QWidget;
    intro->setAttribute(Qt::WA_TranslucentBackground);
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(12);
    introRow->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::FactCheck),
                                             QColor::fromRgb(inquiryHomeBlue), 46, intro));
    introRow->addWidget(NorvoWidgetKit::label(
                            u"اختر المدرسة لتسجيل دخول وخروج المدرسين، الغياب والإجازات، ومراجعة السجل والتقارير."_s,
                            u"inquiryHomeIntroText"_s, intro),
                        1);
    auto *introCard = new DovraneWatermarkCard(intro, QMargins(16, 14, 16, 14));
    introCard->setObjectName(u"inquiryHomeIntro"_s);
    m_list->addWidget(introCard);

    for (const InquirySchool &school : schools)
        m_list->addWidget(schoolCard(school));
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_list->addStretch(1);
}

QWidget *InquiryHomePage::schoolCard(const InquirySchool &school)
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                           QColor::fromRgb(inquiryHomeBlue), 46, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = NorvoWidgetKit::boldLabel(school.name, row, 1.1);
    name->setObjectName(u"inquiryHomeSchoolName"_s);
    QLabel *subtitle = NorvoWidgetKit::label(u"سجل حضور المدرسين"_s, u"inquiryHomeSchoolSubtitle"_s, row);
    subtitle->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(inquiryHomeGrey).name()));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(inquiryHomePicture(
        DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor::fromRgb(DovraneTheme::gold)), 20,
        row));

    // The callback holds its own copy of the school, because the reference passed in belongs to a
    // list that is gone by the time of a click.
    const QPointer<InquiryHomePage> self(this);
    auto *card = new DovraneWatermarkCard(row, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 22, [self, school] {
        if (!self)
            return;
        // Without a navigator to be found for the page, a click does nothing.
        if (NorvoNavigator *navigator = NorvoNavigator::of(self))
            navigator->push(new InquiryTeacherAttendancePage(school.id, school.name));
    });
    card->setObjectName(u"inquiryHomeSchool_"_s + school.id);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}
