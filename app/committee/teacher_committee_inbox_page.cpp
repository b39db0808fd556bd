/*
 * Turns the links between a teacher's schools and their committees into a list of chat entries,
 * and a chosen entry into the description of a chat thread. The base page drives the work through
 * three overrides: one reads the links and flattens them into rows, one draws a card for each row,
 * and one builds the thread from a row. The row maps are the only thing passed between these
 * steps, so their keys must stay the same in all three.
 */
#include "committee/teacher_committee_inbox_page.h"

#include "committee/exam_committee_service.h"
#include "utils/record_text.h"
#include "widgets/dovrane_silhouette_icon.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A speech bubble with its tail.
QIcon teacherInboxChatIcon()
{
    return DovraneSilhouetteIcon::draw([](QPainter &p) {
        p.drawRoundedRect(QRectF(6, 8, 52, 36), 12, 12);
        // The tail's top edge at y 40 lies inside the bubble, which ends at 8 + 36 = 44, so the
        // shapes overlap and no gap shows between them.
        const QPointF tail[3] = {QPointF(16, 40), QPointF(30, 40), QPointF(14, 56)};
        p.drawPolygon(tail, 3);
    });
}

// One row per committee of each school, in the links' order.
QList<QVariantMap> teacherInboxRows(const QList<QVariantMap> &links)
{
    QList<QVariantMap> rows;
    for (const QVariantMap &link : links) {
        const QString schoolId = RecordText::of(link, u"schoolId"_s);
        const QString schoolName = RecordText::first(link, {u"schoolName"_s}, schoolId);
        // A school with two committees gives two rows that share its id and name; a school with
        // none gives no row.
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
    : ExamCommitteeInboxPage(std::move(teacherProfile),
                             {.objectName = u"teacherCommitteeInboxPage"_s,
                              .title = u"مراسلات اللجنة"_s,
                              .key = u"teacherInbox"_s,
                              .emptyText = u"لا توجد لجنة امتحانية مرتبطة بمدارسك حالياً"_s},
                             parent)
{
    // Called from this constructor's body because, while the base is still being constructed,
    // virtual calls would not reach the overrides of this class.
    startLoad();
}

QString TeacherCommitteeInboxPage::teacherName() const
{
    return RecordText::first(profile(), {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

QCoro::Task<QList<QVariantMap>> TeacherCommitteeInboxPage::readRows()
{
    // The links are looked up by the signed-in user's id; the profile supplies only the name.
    const QList<QVariantMap> links = co_await ExamCommitteeService::committeeLinksForTeacher(ExamCommitteeService::currentUid());
    co_return teacherInboxRows(links);
}

void TeacherCommitteeInboxPage::addRows(QVBoxLayout *list)
{
    // The object name joins school and committee ids, since either one alone can occur in several
    // rows.
    for (const QVariantMap &row : rows())
        list->addWidget(threadCard(teacherInboxChatIcon(), RecordText::of(row, u"schoolName"_s),
                                   u"اللجنة: "_s + RecordText::of(row, u"committeeName"_s), row,
                                   u"teacherInboxRow_"_s + RecordText::of(row, u"schoolId"_s) + u'_'
                                       + RecordText::of(row, u"committeeUid"_s)));
}

ExamCommitteeChatThreadPage::Thread TeacherCommitteeInboxPage::threadOf(const QVariantMap &row) const
{
    // The teacher is the one looking at the thread, so the same name fills both teacherName and
    // viewerName.
    const QString name = teacherName();
    return {
        .teacherUid = ExamCommitteeService::currentUid(),
        .teacherName = name,
        .committeeUid = RecordText::of(row, u"committeeUid"_s),
        .committeeName = RecordText::of(row, u"committeeName"_s),
        .schoolId = RecordText::of(row, u"schoolId"_s),
        .schoolName = RecordText::of(row, u"schoolName"_s),
        .viewerRole = u"teacher"_s,
        .viewerName = name,
    };
}
