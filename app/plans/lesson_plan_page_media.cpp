// The lesson photos of LessonPlanPage: the photo dialog, sending, the students' notice and delete.
#include "plans/lesson_plan_page.h"

#include "plans/lesson_media_dialog.h"
#include "plans/lesson_media_service.h"
#include "plans/lesson_plan_choosers.h"
#include "plans/notice_record.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QStyle>

using namespace Qt::StringLiterals;

void LessonPlanPage::_showLessonMediaDialog()
{
    // The photo button is the teacher's own (never in proxy mode), once the profile is read.
    if (m_arguments.isManagerProxy || m_loading)
        return;
    // A second press brings the open dialog forward instead of stacking another one with its own
    // choices.
    if (m_mediaDialog) {
        m_mediaDialog->raise();
        return;
    }
    const QPointer self(this);
    m_mediaDialog = LessonMediaDialog::open(this, [self] {
        if (self)
            QCoro::connect(self->_sendLessonMedia(), self.data(), [] {});
    });
    // The exit code is ignored because sending starts from the callback above, not from how the
    // dialog closes.
    QCoro::connect(NorvoDialogs::run(m_mediaDialog), this, [](int) {});
}

// Checks the choices, uploads the image, writes the record and then starts the students' notice.
// The upload comes first because the record stores the URL and key it returns. Once past the
// opening guard, mediaSendFinished is emitted once on success, on failure and on missing choices,
// unless the page is destroyed meanwhile.
QCoro::Task<> LessonPlanPage::_sendLessonMedia()
{
    LessonMediaDialog *form = LessonMediaDialog::of(m_mediaDialog);
    // A press during a running upload ends here, so one photo is not sent twice.
    if (!form || form->isUploading())
        co_return;
    const QString subject = m_subjectName.trimmed();
    const std::optional<QString> image = form->pickedFile();
    if (m_schoolId.isEmpty() || m_gradeName.isEmpty() || m_destinationKey.isEmpty() || subject.isEmpty() || !image) {
        _show(u"اختر المدرسة والصف والشعبة والمادة والصورة"_s);
        emit mediaSendFinished();
        co_return;
    }

    QPointer self(this);
    form->setUploading(true);
    // Taken before the first co_await, so the record and the notice follow the choices made at the
    // press even if the page's selection changes during the upload.
    const _SendOrigin origin = _sendOrigin();
    const QString description = form->description();
    // Carries the error text out of the try block, because the page must be checked for being
    // alive before a message can be shown on it.
    std::optional<QString> failure;
    try {
        const LessonMediaUploadResult uploaded = co_await LessonMediaService::upload(*image);
        QVariantMap record = origin.fields();
        // On a key that both maps hold, insert lets the values given here replace those from
        // origin.
        record.insert(QVariantMap{
            {u"subject"_s, subject},
            {u"description"_s, description},
            {u"imageUrl"_s, uploaded.url},
            {u"imageKey"_s, uploaded.key},
            {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
            {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        });
        co_await NorvoFirestoreCompat::instance().collection(kMediaCollection).add(record);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure) {
        // Not awaited, and started even when the screen has closed: the photo is already sent.
        QCoro::connect(_sendLessonMediaNotification(description, origin.destinationKey, origin.sectionName,
                                                    origin.gradeName, origin.schoolId, origin.schoolName, subject,
                                                    origin.teacherId, origin.teacherName),
                       qApp, [self] {
                           if (self)
                               emit self->noticesFinished();
                       });
    }
    // The page may have been closed during the upload or the write; the lines below touch its
    // members and signals.
    if (!self)
        co_return;
    if (failure) {
        // Back to idle with the choices and the picked image, whatever failed.
        if (LessonMediaDialog *still = LessonMediaDialog::of(m_mediaDialog))
            still->setUploading(false);
        _show(u"تعذر رفع التوثيق: "_s + *failure);
        emit mediaSendFinished();
        co_return;
    }

    if (m_mediaDialog)
        m_mediaDialog->done(QDialog::Accepted);
    _show(u"تم إرسال توثيق الدرس"_s);
    emit mediaSendFinished();
}

// The parameters are taken by value because the coroutine goes on after the sending one has
// finished, when references into its frame would dangle.
QCoro::Task<> LessonPlanPage::_sendLessonMediaNotification(QString description, QString destinationKey,
                                                           QString sectionName, QString gradeName, QString schoolId,
                                                           QString schoolName, QString subject, QString teacherId,
                                                           QString teacherName)
{
    try {
        const QString sectionId = LessonPlanParts::sectionIdOfKey(destinationKey).trimmed();
        auto reading = NoticeRecord::sectionRecipients(schoolId, gradeName, sectionId);
        const QList<QueryDocumentSnapshot> students = co_await std::move(reading);
        // A section without students is a normal end, not an error.
        if (students.isEmpty())
            co_return;

        NoticeRecord::Send send =
            _sectionNotice(schoolId, schoolName, gradeName, sectionId, sectionName, subject, teacherId, teacherName);
        send.title = u"توثيق درس - "_s + subject;
        send.message = description.isEmpty() ? u"تم رفع صورة جديدة لتوثيق درس "_s + subject + u'.' : description;
        send.type = u"lessonMedia"_s;
        // Derived from the type, so send.type has to be set first.
        send.eventId = NoticeRecord::eventId(send.type);
        co_await NoticeRecord::sendToStudents(students, std::move(send));
    } catch (const std::exception &e) {
        // A failure is logged and goes no further: the photo is already stored, and the teacher
        // has been told so independently of the notice.
        qDebug().noquote() << "Lesson media notification error:" << NorvoWidgetKit::errorText(e);
    }
}

// The record is taken by value since a new snapshot can destroy the section that passed it while
// the question is open. m_media is not edited here; the list follows from the media stream.
QCoro::Task<> LessonPlanPage::_deleteLessonMedia(QueryDocumentSnapshot record)
{
    QPointer self(this);
    const QVariantMap data = record.data();
    const QString subject = RecordText::of(data, u"subject"_s, u"توثيق الدرس"_s).trimmed();
    const QString text = subject.isEmpty()
                             ? u"هل تريد حذف هذه الصورة؟ ستختفي من المدرس والطالب."_s
                             : u"هل تريد حذف صورة \""_s + subject + u"\"؟ ستختفي من المدرس والطالب."_s;
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"lessonMediaDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                             u"lessonMediaDeleteConfirm"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف الصورة"_s, text, buttons, u"lessonMediaDeleteDialog"_s);
    // Deletion needs an explicit true; any other answer leaves the photo as it is. The page is
    // checked first, as it may close while the dialog waits.
    if (!self || answer != QVariant(true))
        co_return;

    // The record goes first: while it stays, its card and the students' copy still show the image.
    try {
        co_await record.reference().remove();
    } catch (const std::exception &e) {
        if (self)
            _show(u"تعذر حذف الصورة: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    // A stored image that cannot be removed now is only a file nobody refers to.
    if (const QString key = RecordText::of(data, u"imageKey"_s).trimmed(); !key.isEmpty()) {
        try {
            co_await LessonMediaService::remove(key);
        } catch (const std::exception &e) {
            qDebug().noquote() << "LessonPlanPage:" << NorvoWidgetKit::errorText(e);
        }
    }
    // Reached also when the stored image could not be removed, because the record's removal alone
    // decides success.
    if (self)
        _show(u"تم حذف الصورة من المدرس والطالب"_s);
}
