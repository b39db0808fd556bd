#include "teacher/teacher_committee_hub_card.h"

#include "committee/exam_committee_live_value.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kCommitteeCardGrey = 0xFF8A94A6;
constexpr QRgb kCommitteeCardRed = 0xFFD93025;
const QString kCommitteeDisabledTitle = u"اللجنة الامتحانية غير مفعلة"_s;

} // namespace

TeacherCommitteeHubCard::TeacherCommitteeHubCard(QString teacherId, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_teacherId(std::move(teacherId)), m_onOpen(std::move(onOpen))
{
    setObjectName(u"teacherCommitteeHubCard"_s);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_icon = new QLabel(content);
    m_icon->setObjectName(u"teacherCommitteeHubIcon"_s);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = NorvoWidgetKit::boldLabel(QString(), content, 1.05);
    m_title->setObjectName(u"teacherCommitteeHubTitle"_s);
    texts->addWidget(m_title);
    m_subtitle = NorvoWidgetKit::label(QString(), u"teacherCommitteeHubSubtitle"_s, content);
    m_subtitle->setStyleSheet(u"color: #6B7280;"_s);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_badge = new QLabel(content);
    m_badge->setObjectName(u"teacherCommitteeHubBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(26, 26);
    m_badge->setStyleSheet(u"QLabel { background: #%1; color: white; border-radius: 13px; padding: 0 7px;"
                           " font-weight: bold; }"_s.arg(kCommitteeCardRed & 0xFFFFFF, 6, 16, QChar(u'0')));
    m_badge->hide();
    row->addWidget(m_badge);
    auto *arrow = new QLabel(content);
    arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    row->addWidget(arrow);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 22,
                                          [this] { tapped(); });
    card->setObjectName(u"teacherCommitteeHubButton"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    refresh();

    m_enabledLive = ExamCommitteeService::teacherCommitteeEnabled(m_teacherId);
    connect(m_enabledLive.data(), &ExamCommitteeLiveValue::value, this,
            [this](const QVariant &value) { setCommitteeEnabled(value.toBool()); });
    connect(m_enabledLive.data(), &ExamCommitteeLiveValue::error, this, [](const QString &message) {
        qDebug().noquote() << "TeacherCommitteeHubCard: committee state:" << message;
    });
}

TeacherCommitteeHubCard::~TeacherCommitteeHubCard() = default;

QString TeacherCommitteeHubCard::badgeText(int count)
{
    if (count <= 0)
        return QString();
    return count >= 100 ? u"99+"_s : QString::number(count);
}

void TeacherCommitteeHubCard::setCommitteeEnabled(bool enabled)
{
    if (enabled && !m_unreadLive) {
        m_unreadLive = ExamCommitteeService::teacherUnreadCount(m_teacherId);
        connect(m_unreadLive.data(), &ExamCommitteeLiveValue::value, this,
                [this](const QVariant &value) { setUnreadCount(value.toInt()); });
        connect(m_unreadLive.data(), &ExamCommitteeLiveValue::error, this, [](const QString &message) {
            qDebug().noquote() << "TeacherCommitteeHubCard: unread count:" << message;
        });
    } else if (!enabled) {
        m_unreadLive.reset(); // the count is only followed while the services are on
        m_unread = 0;
    }
    m_enabled = enabled;
    refresh();
    emit stateChanged();
}

void TeacherCommitteeHubCard::setUnreadCount(int count)
{
    m_unread = count;
    refresh();
    emit stateChanged();
}

void TeacherCommitteeHubCard::refresh()
{
    const QColor accent = m_enabled ? QColor(DovraneTheme::blue) : QColor(kCommitteeCardGrey);
    const QIcon icon = style()->standardIcon(m_enabled ? QStyle::SP_FileDialogContentsView : QStyle::SP_MessageBoxWarning);
    m_icon->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(30, 30), accent, devicePixelRatioF()));
    m_title->setText(m_enabled ? u"الخطة الشهرية ولجنة المتابعة"_s : kCommitteeDisabledTitle);
    m_subtitle->setText(m_enabled ? u"الخطط السنوية والشهرية ورسائل اللجنة الامتحانية"_s
                                  : u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً"_s);
    const QString badge = m_enabled ? badgeText(m_unread) : QString();
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
}

void TeacherCommitteeHubCard::tapped()
{
    if (m_enabled) {
        if (m_onOpen)
            m_onOpen();
        return;
    }
    QCoro::connect(NorvoDialogs::inform(this, kCommitteeDisabledTitle,
                                        u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً من الإدارة."_s, {},
                                        u"teacherCommitteeDisabledDialog"_s),
                   this, [] {});
}
