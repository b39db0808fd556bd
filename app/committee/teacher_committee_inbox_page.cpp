#include "committee/teacher_committee_inbox_page.h"

#include "committee/exam_committee_chat_thread_page.h"
#include "committee/exam_committee_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "committee/exam_committee_animated_background.h"
#include "widgets/pro_card.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A speech bubble with its tail.
QIcon teacherInboxChatIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(6, 8, 52, 36), 12, 12);
    const QPointF tail[3] = {QPointF(16, 40), QPointF(30, 40), QPointF(14, 56)};
    p.drawPolygon(tail, 3);
    return QIcon(pixmap);
}

// One row per committee of each school, in the links' order.
QList<QVariantMap> teacherInboxRows(const QList<QVariantMap> &links)
{
    QList<QVariantMap> rows;
    for (const QVariantMap &link : links) {
        const QString schoolId = RecordText::of(link, u"schoolId"_s);
        const QString schoolName = RecordText::first(link, {u"schoolName"_s}, schoolId);
        for (const QVariant &entry : RecordText::list(link, u"committees"_s)) {
            const QVariantMap committee = entry.toMap();
            rows.append({{u"schoolId"_s, schoolId},
                         {u"schoolName"_s, schoolName},
                         {u"committeeUid"_s, RecordText::of(committee, u"uid"_s)},
                         {u"committeeName"_s, RecordText::first(committee, {u"name"_s}, u"اللجنة الامتحانية"_s)}});
        }
    }
    return rows;
}

} // namespace

TeacherCommitteeInboxPage::TeacherCommitteeInboxPage(QVariantMap teacherProfile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(teacherProfile))
{
    setObjectName(u"teacherCommitteeInboxPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = DovraneListPage::liveBody(u"teacherInbox"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"مراسلات اللجنة"_s, u"teacherInbox"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    QCoro::connect(load(), this, [] {});
}

QString TeacherCommitteeInboxPage::teacherName() const
{
    return RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

QCoro::Task<> TeacherCommitteeInboxPage::load()
{
    QPointer self(this);
    QList<QVariantMap> links;
    try {
        links = co_await ExamCommitteeService::committeeLinksForTeacher(ExamCommitteeService::currentUid());
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << "TeacherCommitteeInboxPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_rows = teacherInboxRows(links);
    showRows();
}

void TeacherCommitteeInboxPage::showRows()
{
    m_loaded = true;
    m_loading->hide();
    NorvoWidgetKit::clearLayout(m_list);
    if (m_rows.isEmpty()) {
        m_message->setText(u"لا توجد لجنة امتحانية مرتبطة بمدارسك حالياً"_s);
        m_message->show();
        m_scroll->hide();
    } else {
        for (const QVariantMap &row : std::as_const(m_rows)) {
            auto *card = new ProCard(teacherInboxChatIcon(),
                                     RecordText::of(row, u"schoolName"_s),
                                     u"اللجنة: "_s + RecordText::of(row, u"committeeName"_s),
                                     [this, row] { openThread(row); });
            card->setObjectName(u"teacherInboxRow_"_s + RecordText::of(row, u"schoolId"_s) + u'_'
                                + RecordText::of(row, u"committeeUid"_s));
            m_list->addWidget(card);
        }
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    Q_EMIT loaded();
}

void TeacherCommitteeInboxPage::openThread(const QVariantMap &row)
{
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        return;
    const QString name = teacherName();
    navigator->push(new ExamCommitteeChatThreadPage({
        .teacherUid = ExamCommitteeService::currentUid(),
        .teacherName = name,
        .committeeUid = RecordText::of(row, u"committeeUid"_s),
        .committeeName = RecordText::of(row, u"committeeName"_s),
        .schoolId = RecordText::of(row, u"schoolId"_s),
        .schoolName = RecordText::of(row, u"schoolName"_s),
        .viewerRole = u"teacher"_s,
        .viewerName = name,
    }));
}
