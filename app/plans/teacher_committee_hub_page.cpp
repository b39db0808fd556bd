#include "plans/teacher_committee_hub_page.h"

#include "committee/exam_committee_home_links.h"
#include "committee/exam_committee_live_value.h"
#include "committee/exam_committee_service.h"
#include "committee/teacher_committee_inbox_page.h"
#include "dovrane_theme.h"
#include "plans/teacher_committee_hub_card.h"
#include "plans/teacher_committee_hub_parts.h"
#include "plans/teacher_committee_plan_pages.h"
#include "plans/teacher_daily_plan_page.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace TeacherCommitteeHubParts;

namespace {

using LineGlyph = DovraneLineIcons::Glyph;

constexpr qreal kHubPageWatermarkOpacity = 0.045;
constexpr qreal kHubPageWatermarkSize = 0.78;
constexpr QRgb kHubPageGrey = 0xFF6B7280;
constexpr QRgb kHubPageBadgeRed = 0xFFD32F2F;

QLabel *hubPageText(const QString &text, const QString &objectName, QWidget *parent, int pixelSize, QFont::Weight weight,
                QRgb colour = DovraneTheme::navy)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    label->setFont(NorvoWidgetKit::sized(label->font(), pixelSize, weight));
    label->setStyleSheet(u"color: #%1;"_s.arg(colour & 0xFFFFFF, 6, 16, QChar(u'0')));
    return label;
}

QLabel *hubPageChevron(QWidget *parent)
{
    auto *chevron = new QLabel(parent);
    chevron->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(kHubPageGrey))
                           .pixmap(QSize(20, 20), parent->devicePixelRatioF()));
    return chevron;
}

// The right-to-left frame of the hub's screens: the bar with its centred title over the branded
// ground holding the scrolling column.
QHBoxLayout *hubPageFrame(QWidget *page, const QString &title, const QString &name, QWidget *body)
{
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    QHBoxLayout *bar = DovranePageBar::create(page, title, name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(DovraneScrollList::around(body), kHubPageWatermarkOpacity,
                                                  kHubPageWatermarkSize, page),
                      1);
    return bar;
}

QWidget *hubPageColumn(const QString &name, QVBoxLayout **column)
{
    auto *body = new QWidget;
    body->setObjectName(name);
    body->setAttribute(Qt::WA_TranslucentBackground);
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(16, 8, 16, 20);
    (*column)->setSpacing(12);
    return body;
}

QString hubPageCommitteeLine(const QStringList &names)
{
    return u"اللجنة: "_s + names.join(u"، "_s);
}

void hubPagePush(QWidget *from, QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(from))
        navigator->push(page);
    else
        delete page;
}

} // namespace

// --- The action card

_SchoolActionCard::_SchoolActionCard(const QIcon &icon, const QString &title, const QString &description,
                                     std::function<void()> onTap, QWidget *parent)
    : DovraneWatermarkCard(new QWidget, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18, std::move(onTap),
                           0.035, 112, parent)
{
    QWidget *content = child();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new DovraneIconBadge(icon, QColor(DovraneTheme::blue), 48, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(hubPageText(title, u"schoolActionTitle"_s, content, 16, QFont::Black));
    QLabel *line = hubPageText(description, u"schoolActionDescription"_s, content, 12, QFont::Normal, kHubPageGrey);
    QFont small = line->font();
    small.setPointSizeF(11.5 * 0.75); // 11.5 pixels
    line->setFont(small);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addWidget(hubPageChevron(content));
}

// --- The hub

TeacherCommitteeHubPage::TeacherCommitteeHubPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"teacherCommitteeHubPage"_s);
    m_groups = groupedSchools(ExamCommitteeService::assignmentsForTeacher(m_profile));
    QHBoxLayout *bar = hubPageFrame(this, u"الخطة الشهرية ولجنة المتابعة"_s, u"teacherCommitteeHub"_s, buildBody());

    auto *chat = new QToolButton(this);
    chat->setObjectName(u"teacherCommitteeHubChat"_s);
    chat->setToolTip(u"مراسلات اللجنة"_s);
    chat->setAutoRaise(true);
    chat->setIcon(DovraneLineIcons::icon(LineGlyph::Chat, QColor(DovraneTheme::navy)));
    chat->setIconSize(QSize(26, 26));
    chat->setFixedSize(44, 44);
    chat->setCursor(Qt::PointingHandCursor);
    connect(chat, &QToolButton::clicked, this, &TeacherCommitteeHubPage::openInbox);
    m_badge = new QLabel(chat);
    m_badge->setObjectName(u"teacherCommitteeHubChatBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(18, 18);
    m_badge->setFont(NorvoWidgetKit::sized(m_badge->font(), 9, QFont::Black));
    m_badge->setStyleSheet(u"QLabel { background: #%1; color: white; border-radius: 9px; padding: 0 4px; }"_s.arg(
        kHubPageBadgeRed & 0xFFFFFF, 6, 16, QChar(u'0')));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    // As wide again at the back button's side, so that the title stays in the middle.
    bar->insertSpacing(1, chat->width());
    bar->addWidget(chat);

    m_unreadLive = ExamCommitteeService::teacherUnreadCount(ExamCommitteeService::currentUid());
    connect(m_unreadLive.data(), &ExamCommitteeLiveValue::value, this,
            [this](const QVariant &value) { setUnread(value.toInt()); });
    connect(m_unreadLive.data(), &ExamCommitteeLiveValue::error, this, [](const QString &message) {
        qDebug().noquote() << "TeacherCommitteeHubPage: unread count:" << message;
    });

    if (m_groups.isEmpty()) {
        m_committeeReadDone = true; // nothing to name
    } else {
        QCoro::connect(readCommittees(), this, [] {});
    }
}

TeacherCommitteeHubPage::~TeacherCommitteeHubPage() = default;

QList<TeacherCommitteeHubPage::SchoolGroup> TeacherCommitteeHubPage::groupedSchools(const QList<QVariantMap> &assignments)
{
    QList<SchoolGroup> groups;
    QHash<QString, qsizetype> at;
    for (const QVariantMap &assignment : assignments) {
        const QString schoolId = RecordText::of(assignment, u"schoolId"_s).trimmed();
        if (schoolId.isEmpty())
            continue;
        const auto found = at.constFind(schoolId);
        if (found != at.cend()) {
            groups[*found].assignments.append(assignment);
            continue;
        }
        at.insert(schoolId, groups.size());
        groups.append(SchoolGroup{schoolId, {assignment}});
    }
    return groups;
}

QString TeacherCommitteeHubPage::schoolNameOf(const SchoolGroup &group)
{
    for (const QVariantMap &assignment : group.assignments) {
        const QString name = RecordText::of(assignment, u"schoolName"_s).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return group.schoolId;
}

QWidget *TeacherCommitteeHubPage::buildBody()
{
    QVBoxLayout *column = nullptr;
    QWidget *body = hubPageColumn(u"teacherCommitteeHubList"_s, &column);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                              QColor(DovraneTheme::navy), 50, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(hubPageText(u"مدارسي"_s, u"teacherCommitteeHubHeaderTitle"_s, header, 18, QFont::Black));
    headerTexts->addWidget(hubPageText(u"اختر المدرسة أولاً، وبعدها تظهر موادك وخططها فقط."_s,
                                   u"teacherCommitteeHubHeaderText"_s, header, 12, QFont::Normal, kHubPageGrey));
    headerRow->addLayout(headerTexts, 1);
    auto *headerCard = new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 22);
    headerCard->setObjectName(u"teacherCommitteeHubHeader"_s);
    column->addWidget(headerCard);

    if (m_groups.isEmpty()) {
        auto *empty = new DovraneWatermarkCard(
            NorvoWidgetKit::centredLabel(u"لا توجد مواد مرتبطة بحسابك حالياً."_s, u"teacherCommitteeHubEmptyText"_s,
                                         nullptr),
            QMargins(16, 18, 16, 18), Qt::white, std::nullopt, 18);
        empty->setObjectName(u"teacherCommitteeHubEmpty"_s);
        column->addWidget(empty);
    }
    for (const SchoolGroup &group : m_groups)
        column->addWidget(buildSchoolCard(group));

    // The messages tile: flat, on the ground itself.
    auto *tile = new QWidget;
    auto *tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    auto *chatIcon = new QLabel(tile);
    chatIcon->setPixmap(DovraneLineIcons::icon(LineGlyph::Chat).pixmap(QSize(26, 26), devicePixelRatioF()));
    tileRow->addWidget(chatIcon);
    auto *tileTexts = new QVBoxLayout;
    tileTexts->setSpacing(2);
    tileTexts->addWidget(hubPageText(u"مراسلات اللجنة"_s, u"teacherCommitteeHubMessagesTitle"_s, tile, 15, QFont::Bold));
    tileTexts->addWidget(hubPageText(u"تبقى بمكان واحد، وكل رسالة موضح بيها اسم المدرسة واللجنة."_s,
                                 u"teacherCommitteeHubMessagesText"_s, tile, 12, QFont::Normal, kHubPageGrey));
    tileRow->addLayout(tileTexts, 1);
    tileRow->addWidget(hubPageChevron(tile));
    auto *messages = new DovraneWatermarkCard(tile, QMargins(14, 10, 14, 10), Qt::transparent, QColor(Qt::transparent),
                                              14, [this] { openInbox(); });
    messages->setObjectName(u"teacherCommitteeHubMessages"_s);
    messages->setGraphicsEffect(nullptr); // flat
    column->addWidget(messages);
    column->addStretch(1);
    return body;
}

QWidget *TeacherCommitteeHubPage::buildSchoolCard(const SchoolGroup &group)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::SchoolOutlined,
                                                                    QColor(DovraneTheme::blue)),
                                        QColor(DovraneTheme::blue), 48, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(hubPageText(schoolNameOf(group), u"teacherCommitteeHubSchoolName"_s, content, 16, QFont::Black));
    texts->addWidget(hubPageText(QString::number(group.assignments.size()) + u" مادة / ارتباط"_s,
                             u"teacherCommitteeHubSchoolCount"_s, content, 12, QFont::Normal, kHubPageGrey));
    QLabel *committees = hubPageText(QString(), u"teacherCommitteeHubSchoolCommittees"_s, content, 12, QFont::DemiBold,
                                 DovraneTheme::blue);
    committees->hide(); // until the committee read names some
    texts->addWidget(committees);
    m_committeeLines.insert(group.schoolId, committees);
    row->addLayout(texts, 1);
    row->addWidget(hubPageChevron(content));
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20,
                                          [this, group] { openSchool(group); });
    card->setObjectName(u"teacherCommitteeHubSchool-"_s + group.schoolId);
    return card;
}

QCoro::Task<> TeacherCommitteeHubPage::readCommittees()
{
    QPointer self(this);
    QHash<QString, QStringList> names;
    try {
        const QList<QVariantMap> links =
            co_await ExamCommitteeService::committeeLinksForTeacher(ExamCommitteeService::currentUid());
        for (const QVariantMap &link : links)
            names.insert(RecordText::of(link, u"schoolId"_s), ExamCommitteeService::stringList(link.value(u"committeeNames"_s)));
    } catch (const std::exception &error) {
        // The cards stay without committee names.
        qDebug().noquote() << "TeacherCommitteeHubPage: committees:" << NorvoWidgetKit::errorText(error);
        names.clear();
    }
    if (!self)
        co_return;
    m_committeeNames = names;
    for (auto it = m_committeeLines.cbegin(); it != m_committeeLines.cend(); ++it) {
        const QStringList schoolNames = names.value(it.key());
        it.value()->setText(schoolNames.isEmpty() ? QString() : hubPageCommitteeLine(schoolNames));
        it.value()->setVisible(!schoolNames.isEmpty());
    }
    m_committeeReadDone = true;
    emit committeeReadDone();
}

void TeacherCommitteeHubPage::setUnread(int count)
{
    m_unread = count;
    const QString text = TeacherCommitteeHubCard::badgeText(count);
    m_badge->setText(text);
    m_badge->adjustSize();
    m_badge->move(0, 0); // the button's upper corner at the page's start side
    m_badge->setVisible(!text.isEmpty());
}

void TeacherCommitteeHubPage::openInbox()
{
    hubPagePush(this, new TeacherCommitteeInboxPage(m_profile));
}

void TeacherCommitteeHubPage::openSchool(const SchoolGroup &group)
{
    hubPagePush(this, new _TeacherSchoolCommitteePage(m_profile, group.schoolId, schoolNameOf(group), group.assignments,
                                                  m_committeeNames.value(group.schoolId)));
}

// --- A school's page

_TeacherSchoolCommitteePage::_TeacherSchoolCommitteePage(QVariantMap profile, QString schoolId, QString schoolName,
                                                         QList<QVariantMap> assignments, QStringList committeeNames,
                                                         QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments)),
      m_committeeNames(std::move(committeeNames))
{
    setObjectName(u"teacherSchoolCommitteePage"_s);
    QVBoxLayout *column = nullptr;
    QWidget *body = hubPageColumn(u"teacherSchoolCommitteeList"_s, &column);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(hubPageText(m_schoolName, u"teacherSchoolCommitteeName"_s, header, 18, QFont::Black));
    headerColumn->addWidget(hubPageText(m_committeeNames.isEmpty() ? u"لا توجد لجنة امتحانية مفعلة حالياً"_s
                                                               : hubPageCommitteeLine(m_committeeNames),
                                    u"teacherSchoolCommitteeLine"_s, header, 13, QFont::Normal, kHubPageGrey));
    auto *headerCard = new DovraneWatermarkCard(header, QMargins(18, 16, 18, 16), Qt::white, std::nullopt, 22);
    headerCard->setObjectName(u"teacherSchoolCommitteeHeader"_s);
    column->addWidget(headerCard);

    column->addWidget(hubPageText(u"موادي في هذه المدرسة"_s, u"teacherSchoolCommitteeSubjectsHeading"_s, body, 15,
                              QFont::Bold));
    for (const QVariantMap &assignment : m_assignments) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *book = new QLabel(content);
        book->setPixmap(DovraneLineIcons::icon(LineGlyph::Book).pixmap(QSize(24, 24), devicePixelRatioF()));
        row->addWidget(book);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(hubPageText(RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}, u"مادة"_s),
                                 u"teacherSchoolSubjectTitle"_s, content, 14, QFont::Bold));
        const QString line = _assignmentSubLabel(assignment);
        QLabel *lineLabel = hubPageText(line, u"teacherSchoolSubjectLine"_s, content, 12, QFont::Normal, kHubPageGrey);
        lineLabel->setVisible(!line.isEmpty());
        texts->addWidget(lineLabel);
        row->addLayout(texts, 1);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
        card->setObjectName(u"teacherSchoolCommitteeSubject"_s);
        card->setGraphicsEffect(nullptr); // flat
        column->addWidget(card);
    }

    auto *plans = new _SchoolActionCard(DovraneLineIcons::icon(LineGlyph::Note), u"الخطة"_s,
                                        u"الخطة السنوية والشهرية واليومية حسب الصلاحيات الممنوحة لك."_s,
                                        [this] { openPlansMenu(); });
    plans->setObjectName(u"teacherSchoolCommitteePlans"_s);
    column->addWidget(plans);
    auto *analysis = new _SchoolActionCard(DovraneLineIcons::icon(LineGlyph::Analytics), u"تحليل الخطة"_s,
                                           u"شوف وين المفروض توصل اليوم ووين وصلت فعلياً حسب التحضير."_s,
                                           [this] { openAnalysis(); });
    analysis->setObjectName(u"teacherSchoolCommitteeAnalysis"_s);
    column->addWidget(analysis);
    column->addStretch(1);

    hubPageFrame(this, m_schoolName, u"teacherSchoolCommittee"_s, body);
}

void _TeacherSchoolCommitteePage::openPlansMenu()
{
    hubPagePush(this, new _TeacherPlansMenuPage(m_profile, m_schoolId, m_schoolName, m_assignments));
}

void _TeacherSchoolCommitteePage::openAnalysis()
{
    hubPagePush(this, ExamCommitteeHomeLinks::analysisPage({m_schoolId}, ExamCommitteeService::currentUid(),
                                                       u"تحليل خطتي - "_s + m_schoolName));
}

// --- A school's plans menu

_TeacherPlansMenuPage::_TeacherPlansMenuPage(QVariantMap profile, QString schoolId, QString schoolName,
                                             QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments))
{
    setObjectName(u"teacherPlansMenuPage"_s);
    QVBoxLayout *column = nullptr;
    QWidget *body = hubPageColumn(u"teacherPlansMenuList"_s, &column);

    auto *annual = new _SchoolActionCard(DovraneLineIcons::icon(LineGlyph::Note), u"الخطة السنوية"_s,
                                         u"عرض وإرسال خطة كل مادة في هذه المدرسة."_s, [this] {
                                             open(annualSchoolPage(m_profile, m_schoolId, m_schoolName, m_assignments));
                                         });
    annual->setObjectName(u"teacherPlansMenuAnnual"_s);
    column->addWidget(annual);
    auto *monthly = new _SchoolActionCard(DovraneLineIcons::icon(LineGlyph::Calendar), u"الخطة الشهرية"_s,
                                          u"أرسل موادك المطلوبة حسب الفترة التي تحددها اللجنة."_s, [this] {
                                              open(monthlyRequestsSchoolPage(m_profile, m_schoolId, m_schoolName,
                                                                             m_assignments));
                                          });
    monthly->setObjectName(u"teacherPlansMenuMonthly"_s);
    column->addWidget(monthly);
    auto *daily = new _SchoolActionCard(DovraneLineIcons::icon(LineGlyph::Today), u"الخطة اليومية"_s,
                                        u"مفتوحة لك من اللجنة وتبقى متاحة إلى أن تقوم اللجنة بإيقافها."_s, [this] {
                                            open(new TeacherDailyPlanPage(m_profile, m_schoolId, m_schoolName,
                                                                          m_assignments));
                                        });
    daily->setObjectName(u"teacherPlansMenuDaily"_s);
    daily->hide(); // until a grant is read
    m_dailyCard = daily;
    column->addWidget(daily);
    column->addStretch(1);

    hubPageFrame(this, u"الخطة - "_s + m_schoolName, u"teacherPlansMenu"_s, body);

    const QString uid = ExamCommitteeService::currentUid();
    if (uid.trimmed().isEmpty())
        return;
    m_messages = ExamCommitteeService::teacherMessages(uid);
    connect(m_messages.data(), &QuerySnapshotStream::snapshot, this, &_TeacherPlansMenuPage::readMessages);
    connect(m_messages.data(), &QuerySnapshotStream::error, this, [](const QString &message) {
        qDebug().noquote() << "_TeacherPlansMenuPage: messages:" << message;
    });
}

// The stream is released with the menu.
_TeacherPlansMenuPage::~_TeacherPlansMenuPage() = default;

bool _TeacherPlansMenuPage::dailyPlanGranted(const QList<QVariantMap> &messages, const QString &schoolId)
{
    bool granted = false;
    for (const QVariantMap &message : messages) {
        if (RecordText::of(message, u"type"_s) != u"dailyPlanAccess"_s
            || RecordText::of(message, u"schoolId"_s) != schoolId)
            continue;
        const QVariant enabled = message.value(u"enabled"_s);
        granted = enabled.typeId() == QMetaType::Bool && enabled.toBool();
    }
    return granted;
}

void _TeacherPlansMenuPage::readMessages(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> messages;
    messages.reserve(snapshot.size());
    for (const auto &document : snapshot.documents())
        messages.append(document.data());
    m_dailyGranted = dailyPlanGranted(messages, m_schoolId);
    m_dailyCard->setVisible(m_dailyGranted);
    ++m_deliveries;
    emit messagesRead();
}

void _TeacherPlansMenuPage::open(QWidget *page)
{
    hubPagePush(this, page);
}
