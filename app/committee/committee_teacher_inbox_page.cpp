/*
 * Gathers the teachers of a committee's schools and shows them as chat rows grouped by school.
 * readRows flattens schools and teachers into one sorted list of maps, addRows draws that list,
 * and threadOf turns one map into the fields of a chat thread. The map is all that these steps
 * share, so its keys must stay the same in committeeInboxRow, addRows and threadOf.
 */
#include "committee/committee_teacher_inbox_page.h"

#include "committee/exam_committee_service.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_silhouette_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A person: a head over shoulders.
QIcon committeeInboxPersonIcon()
{
    // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse: the
    // shoulders start at y 36, 4 below the head, and end flat at y 58.
    return DovraneSilhouetteIcon::draw([](QPainter &p) {
        p.drawEllipse(QRectF(20, 8, 24, 24));
        p.drawChord(QRectF(8, 36, 48, 44), 0, 180 * 16);
    });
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

// Plain QString comparison, by character code and not by the rules of a language.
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
    : ExamCommitteeInboxPage(std::move(committeeProfile),
                             {.objectName = u"committeeTeacherInboxPage"_s,
                              .title = u"مراسلات المدرسين"_s,
                              .key = u"committeeInbox"_s,
                              .emptyText = u"لا يوجد مدرسون ضمن نطاق اللجنة"_s},
                             parent)
{
    // Started here because a virtual call made in the base constructor would not reach this
    // class's readRows.
    startLoad();
}

QString CommitteeTeacherInboxPage::committeeName() const
{
    return RecordText::first(profile(), {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
}

QCoro::Task<QList<QVariantMap>> CommitteeTeacherInboxPage::readRows()
{
    QPointer self(this);
    QList<QVariantMap> rows;
    const QList<QVariantMap> schools = co_await ExamCommitteeService::schoolOptionsForProfile(profile());
    // Every school's read is asked for at once; their rows are taken in the schools' order.
    std::vector<QCoro::Task<QList<QVariantMap>>> reads;
    // Each task in this vector is awaited once and at the same index as its school, so the two
    // lists must keep the same order and length.
    reads.reserve(schools.size());
    for (const QVariantMap &school : schools)
        reads.push_back(ExamCommitteeService::teachersForSchoolIds(QStringList(RecordText::of(school, QStringLiteral("id")))));
    for (qsizetype i = 0; i < schools.size(); ++i) {
        const QString schoolId = RecordText::of(schools.at(i), QStringLiteral("id"));
        const QString schoolName = RecordText::of(schools.at(i), QStringLiteral("name"), schoolId);
        // A read that throws leaves readRows with that exception, so no partial list is returned.
        const QList<QVariantMap> teachers = co_await std::move(reads.at(std::size_t(i)));
        if (!self)
            co_return {};
        for (const QVariantMap &teacher : teachers) {
            QVariantMap row = committeeInboxRow(schoolId, schoolName, teacher);
            if (!row.isEmpty())
                rows.append(std::move(row));
        }
    }
    // Teachers with equal school and teacher names keep the order in which they were read.
    std::stable_sort(rows.begin(), rows.end(), &committeeInboxRowBefore);
    co_return rows;
}

void CommitteeTeacherInboxPage::addRows(QVBoxLayout *list)
{
    QString school;
    bool first = true;
    for (const QVariantMap &row : rows()) {
        const QString schoolName = RecordText::of(row, u"schoolName"_s);
        // The rows come sorted by school name, so a changed name starts a new group. The flag
        // gives the first row its heading even when its school name is empty, which would equal
        // the initial value of school.
        if (first || schoolName != school) {
            QLabel *heading = NorvoWidgetKit::boldLabel(schoolName, nullptr, 1.1);
            heading->setObjectName(u"committeeInboxSchool_"_s + RecordText::of(row, u"schoolId"_s));
            heading->setContentsMargins(4, first ? 0 : 10, 4, 2);
            list->addWidget(heading);
            school = schoolName;
            first = false;
        }
        list->addWidget(threadCard(committeeInboxPersonIcon(), RecordText::of(row, u"teacherName"_s), u"فتح المحادثة"_s,
                                   row,
                                   u"committeeInboxRow_"_s + RecordText::of(row, u"schoolId"_s) + u'_'
                                       + RecordText::of(row, u"teacherUid"_s)));
    }
}

// The committee is the viewer here, so one name fills both committeeName and viewerName.
ExamCommitteeChatThreadPage::Thread CommitteeTeacherInboxPage::threadOf(const QVariantMap &row) const
{
    const QString name = committeeName();
    return {
        .teacherUid = RecordText::of(row, u"teacherUid"_s),
        .teacherName = RecordText::of(row, u"teacherName"_s),
        .committeeUid = ExamCommitteeService::currentUid(),
        .committeeName = name,
        .schoolId = RecordText::of(row, u"schoolId"_s),
        .schoolName = RecordText::of(row, u"schoolName"_s),
        .viewerRole = u"examCommittee"_s,
        .viewerName = name,
    };
}
