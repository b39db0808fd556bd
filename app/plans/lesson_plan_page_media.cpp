// The lesson photos of LessonPlanPage: the photo dialog, sending, the students' notice and delete.
#include "plans/lesson_plan_page.h"

#include "plans/lesson_plan_choosers.h"
#include "plans/notice_record.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;

void LessonPlanPage::_showLessonMediaDialog() {}

QCoro::Task<> LessonPlanPage::_sendLessonMedia() { co_return; }

QCoro::Task<> LessonPlanPage::_sendLessonMediaNotification(QString description, QString destinationKey,
                                                           QString sectionName, QString gradeName, QString schoolId,
                                                           QString schoolName, QString subject, QString teacherId,
                                                           QString teacherName)
{
    try {
        const QString sectionId = LessonPlanParts::sectionIdOfKey(destinationKey).trimmed();
        if (sectionId.isEmpty())
            co_return;
        const QuerySnapshot read = co_await NorvoFirestoreCompat::instance()
                                       .collection(u"students"_s)
                                       .where(u"schoolId"_s, schoolId)
                                       .where(u"gradeName"_s, gradeName)
                                       .get();
        QList<QueryDocumentSnapshot> section;
        for (const QueryDocumentSnapshot &student : read.documents()) {
            if (RecordText::of(student.data(), u"sectionId"_s).trimmed() == sectionId)
                section.append(student);
        }
        const QList<QueryDocumentSnapshot> students = NoticeRecord::distinctRecipients(section);
        if (students.isEmpty())
            co_return;

        NoticeRecord::Send send;
        send.title = u"توثيق درس - "_s + subject;
        send.message = description.isEmpty() ? u"تم رفع صورة جديدة لتوثيق درس "_s + subject + u'.' : description;
        send.type = u"lessonMedia"_s;
        send.eventId = NoticeRecord::eventId(send.type);
        send.fields = {
            {u"schoolId"_s, schoolId},
            {u"schoolName"_s, schoolName},
            {u"gradeName"_s, gradeName},
            {u"sectionId"_s, sectionId},
            {u"sectionName"_s, sectionName},
            {u"subjectName"_s, subject},
            {u"targetType"_s, u"section"_s},
            {u"sentByUid"_s, teacherId},
            {u"sentByName"_s, teacherName},
            {u"senderRole"_s, u"teacher"_s},
        };
        send.pushData = {
            {u"schoolId"_s, schoolId},
            {u"gradeName"_s, gradeName},
            {u"sectionId"_s, sectionId},
            {u"sectionName"_s, sectionName},
            {u"subjectName"_s, subject},
            {u"senderRole"_s, u"teacher"_s},
        };
        co_await NoticeRecord::sendToStudents(students, std::move(send));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Lesson media notification error:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> LessonPlanPage::_deleteLessonMedia(QueryDocumentSnapshot) { co_return; }
