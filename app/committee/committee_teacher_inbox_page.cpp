#include "committee/committee_teacher_inbox_page.h"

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
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A person: a head over shoulders.
QIcon committeeInboxPersonIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(20, 8, 24, 24));
    p.drawChord(QRectF(8, 36, 48, 44), 0, 180 * 16);
    return QIcon(pixmap);
}

// A teacher's row under one school; empty for a teacher without an id.
QVariantMap committeeInboxRow(const QString &schoolId, const QString &schoolName, const QVariantMap &teacher)
{
    const QString uid = RecordText::first(teacher, {u"uid"_s, u"_documentId"_s});
    if (uid.isEmpty())
        return {};
    return {{u"schoolId"_s, schoolId},
            {u"schoolName"_s, schoolName},
            {u"teacherUid"_s, uid},
            {u"teacherName"_s, RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s)}};
}

bool committeeInboxRowBefore(const QVariantMap &a, const QVariantMap &b)
{
    const QString schoolA = RecordText::of(a, u"schoolName"_s);
    const QString schoolB = RecordText::of(b, u"schoolName"_s);
    if (schoolA != schoolB)
        return schoolA < schoolB;
    return RecordText::of(a, u"teacherName"_s) < RecordText::of(b, u"teacherName"_s);
}

} // namespace

CommitteeTeacherInboxPage::CommitteeTeacherInboxPage(QVariantMap committeeProfile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(committeeProfile))
{
    setObjectName(u"committeeTeacherInboxPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = DovraneListPage::liveBody(u"committeeInbox"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"مراسلات المدرسين"_s, u"committeeInbox"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
    QCoro::connect(load(), this, [] {});
}

QString CommitteeTeacherInboxPage::committeeName() const
{
    return RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
}

QCoro::Task<> CommitteeTeacherInboxPage::load()
{
    QPointer self(this);
    QList<QVariantMap> rows;
    try {
        const QList<QVariantMap> schools = co_await ExamCommitteeService::schoolOptionsForProfile(m_profile);
        // Every school's read is asked for at once; their rows are taken in the schools' order.
        std::vector<QCoro::Task<QList<QVariantMap>>> reads;
        reads.reserve(schools.size());
        for (const QVariantMap &school : schools)
            reads.push_back(ExamCommitteeService::teachersForSchoolIds(QStringList(RecordText::of(school, QStringLiteral("id")))));
        for (qsizetype i = 0; i < schools.size(); ++i) {
            const QString schoolId = RecordText::of(schools.at(i), QStringLiteral("id"));
            const QString schoolName = RecordText::of(schools.at(i), QStringLiteral("name"), schoolId);
            const QList<QVariantMap> teachers = co_await std::move(reads.at(std::size_t(i)));
            if (!self)
                co_return;
            for (const QVariantMap &teacher : teachers) {
                QVariantMap row = committeeInboxRow(schoolId, schoolName, teacher);
                if (!row.isEmpty())
                    rows.append(std::move(row));
            }
        }
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << "CommitteeTeacherInboxPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    std::stable_sort(rows.begin(), rows.end(), &committeeInboxRowBefore);
    m_rows = std::move(rows);
    showRows();
}

void CommitteeTeacherInboxPage::showRows()
{
    m_loaded = true;
    m_loading->hide();
    NorvoWidgetKit::clearLayout(m_list);
    if (m_rows.isEmpty()) {
        m_message->setText(u"لا يوجد مدرسون ضمن نطاق اللجنة"_s);
        m_message->show();
        m_scroll->hide();
    } else {
        QString school;
        bool first = true;
        for (const QVariantMap &row : std::as_const(m_rows)) {
            const QString schoolName = RecordText::of(row, u"schoolName"_s);
            if (first || schoolName != school) {
                QLabel *heading = NorvoWidgetKit::boldLabel(schoolName, nullptr, 1.1);
                heading->setObjectName(u"committeeInboxSchool_"_s + RecordText::of(row, u"schoolId"_s));
                heading->setContentsMargins(4, first ? 0 : 10, 4, 2);
                m_list->addWidget(heading);
                school = schoolName;
                first = false;
            }
            auto *card = new ProCard(committeeInboxPersonIcon(), RecordText::of(row, u"teacherName"_s),
                                     u"فتح المحادثة"_s, [this, row] { openThread(row); });
            card->setObjectName(u"committeeInboxRow_"_s + RecordText::of(row, u"schoolId"_s) + u'_'
                                + RecordText::of(row, u"teacherUid"_s));
            m_list->addWidget(card);
        }
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    Q_EMIT loaded();
}

void CommitteeTeacherInboxPage::openThread(const QVariantMap &row)
{
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        return;
    const QString name = committeeName();
    navigator->push(new ExamCommitteeChatThreadPage({
        .teacherUid = RecordText::of(row, u"teacherUid"_s),
        .teacherName = RecordText::of(row, u"teacherName"_s),
        .committeeUid = ExamCommitteeService::currentUid(),
        .committeeName = name,
        .schoolId = RecordText::of(row, u"schoolId"_s),
        .schoolName = RecordText::of(row, u"schoolName"_s),
        .viewerRole = u"examCommittee"_s,
        .viewerName = name,
    }));
}
