/*
 * Lets a supervisor write one notice and send it either to a grade or section, or to a single
 * student. buildUi stacks a target switch, a recipient chooser and a composer in one column; the
 * composer's send callback starts _send, which branches on m_target to _sendGroup or _sendOne.
 * Both work on copies of the chooser's values taken before their first wait, and check a QPointer
 * after waiting, because the page can be closed while a coroutine is suspended. Errors travel as
 * exceptions back to _send, which ends the sending state and shows them.
 */
#include "supervision/monitor_student_notification_page.h"

#include "dovrane_theme.h"
#include "plans/notice_record.h"
#include "plans/teacher_group_notification_page.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_live_selector.h"
#include "widgets/dovrane_notice_composer.h"
#include "widgets/dovrane_notice_recipient_chooser.h"
#include "widgets/dovrane_notice_selectors.h"
#include "widgets/dovrane_notice_target_switch.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

using MonitorNoticeTarget = MonitorStudentNotificationPage::_MonitorNoticeTarget;

namespace {

// Used as the record type, as input to the event id and as the push type, so both send paths mark
// their notices alike.
const QString kMonitorNoticeType = u"monitorNotice"_s;

// The stored value, else the one the supervisor chose.
QString monitorNoticeOr(const QVariantMap &student, const QString &key, const QString &chosen)
{
    const QString stored = RecordText::of(student, key);
    return stored.isEmpty() ? chosen : stored;
}

// What every notice of the send says of its student, beside studentId, userUid and studentName.
QVariantMap monitorNoticeStudentFields(const QVariantMap &student, const QString &schoolId,
                                       const QString &schoolName, const QString &grade)
{
    // The section fields have no fallback: a send to a whole grade spans sections, so only the
    // student's own record can tell them.
    return {
        {u"schoolId"_s, monitorNoticeOr(student, u"schoolId"_s, schoolId)},
        {u"schoolName"_s, monitorNoticeOr(student, u"schoolName"_s, schoolName)},
        {u"gradeName"_s, monitorNoticeOr(student, u"gradeName"_s, grade)},
        {u"sectionId"_s, RecordText::of(student, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(student, u"sectionName"_s)},
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

bool MonitorStudentNotificationPage::_matchesDestination(const QVariantMap &student, const QString &destinationKey)
{
    // The whole grade is settled without looking at the student, so a student with no section is
    // reached too.
    if (destinationKey == kAllGradeKey)
        return true;
    // A key of any other shape, the empty one included, reaches nobody.
    if (!destinationKey.startsWith(u"section:"_s))
        return false;
    // The id is tried first, but a differing id does not end the test: a key with id "s1" and name
    // "A" still reaches a student stored with id "s2" and name "A". The non-empty checks matter
    // because two missing values would otherwise compare equal and match students without a
    // section.
    const NoticeRecord::SectionOfKey section = NoticeRecord::sectionOfKey(destinationKey);
    if (!section.id.isEmpty() && section.id == RecordText::of(student, u"sectionId"_s).trimmed())
        return true;
    return !section.name.isEmpty() && section.name == RecordText::of(student, u"sectionName"_s).trimmed();
}

QList<MonitorStudentNotificationPage::Destination>
MonitorStudentNotificationPage::destinations(const QList<QVariantMap> &students)
{
    // The whole-grade entry is there before any student is looked at, so an empty grade still
    // offers it.
    QList<Destination> entries{{kAllGradeKey, kAllGradeLabel}};
    // The set only answers whether a key was already seen; the list keeps the order. Students in
    // sections A, B, A, with the same id for both As, give three entries: whole grade, A, B.
    QSet<QString> keys;
    for (const QVariantMap &student : students) {
        const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
        if (name.isEmpty() || name == u"غير محدد"_s)
            continue;
        // Built by the same class that labels the section below; _matchesDestination later takes
        // this key apart again, so id and name are trimmed here just as they are there.
        const QString key =
            TeacherGroupNotificationPage::sectionKey(RecordText::of(student, u"sectionId"_s).trimmed(), name);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        entries.append({key, TeacherGroupNotificationPage::sectionLabel(name)});
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// The screen

MonitorStudentNotificationPage::MonitorStudentNotificationPage(QStringList schoolIds, QString senderName,
                                                               QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_senderName(std::move(senderName))
{
    setObjectName(u"monitorStudentNotificationPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Comes last because it reads m_schoolIds and m_target and creates the chooser and composer
    // that the accessors dereference without a null check.
    buildUi();
}

// The text fields and the choosers go with the page; a chooser's subscription ends with it.
MonitorStudentNotificationPage::~MonitorStudentNotificationPage() = default;

bool MonitorStudentNotificationPage::isSending() const
{
    // The sending state is held by the composer alone; the page keeps no second flag that could
    // disagree with it.
    return m_composer->isSending();
}

void MonitorStudentNotificationPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"إرسال إشعار للطلاب"_s, u"monitorStudentNotification"_s);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"monitorNoticeContent"_s, QMargins(16, 8, 16, 16), 14, &column);
    // The widget that carries the column; the switch, the chooser and the composer are created
    // against it.
    QWidget *host = column->parentWidget();

    column->addWidget(DovraneNoticeComposer::infoCard(u"monitorNotice"_s, QStyle::SP_MessageBoxInformation, u"الإرسال ضمن مدارس المتابعة فقط"_s,
                                                      u"يمكن الإرسال إلى صف كامل أو شعبة أو طالب محدد."_s, style()));

    // The enum values double as button ids: they are cast to int here and back in the idClicked
    // handler, so the two casts must stay in step.
    auto *targetSwitch = new DovraneNoticeTargetSwitch(
        {{int(MonitorNoticeTarget::group), u"صف / شعبة"_s, style()->standardIcon(QStyle::SP_FileDialogListView),
          u"monitorNoticeTargetGroup"_s},
         {int(MonitorNoticeTarget::oneStudent), u"طالب محدد"_s, style()->standardIcon(QStyle::SP_FileDialogInfoView),
          u"monitorNoticeTargetOne"_s}},
        int(m_target), host, this);
    // The member has the base type QButtonGroup; the local keeps the derived type, which row()
    // needs.
    m_targetSwitch = targetSwitch;
    connect(m_targetSwitch, &QButtonGroup::idClicked, this, [this](int id) { chooseTarget(MonitorNoticeTarget(id)); });
    column->addLayout(targetSwitch->row());

    // The chooser gets the same _matchesDestination that _sendGroup filters with, so a destination
    // is judged by one rule in both places.
    m_recipients = new DovraneNoticeRecipientChooser({.prefix = u"monitorNotice"_s,
                                                       .schoolIds = m_schoolIds,
                                                       .unnamedSchoolLabel = u"مدرسة"_s,
                                                       .allGradeKey = kAllGradeKey,
                                                       .allGradeLabel = kAllGradeLabel,
                                                       .destinations = &destinations,
                                                       .reaches = &_matchesDestination},
                                                      host);
    // idClicked fires only on a click, so the starting target has to be applied to the chooser by
    // hand.
    m_recipients->setStudentChooser(m_target == MonitorNoticeTarget::oneStudent);
    column->addWidget(m_recipients);

    // The composer is handed the column instead of being added to it here, so its place follows
    // from being built after the recipients and before the stretch. The empty continuation
    // suffices because _send reports its own failures.
    m_composer = new DovraneNoticeComposer({.prefix = u"monitorNotice"_s, .titleHint = {}, .textHint = {}},
                                           column, host, [this] { QCoro::connect(_send(), this, [] {}); });
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

void MonitorStudentNotificationPage::chooseTarget(MonitorNoticeTarget target)
{
    // _send reads m_target while the chooser shows the matching input, so both change together.
    m_target = target;
    m_recipients->setStudentChooser(target == MonitorNoticeTarget::oneStudent);
}

QCoro::Task<> MonitorStudentNotificationPage::_send()
{
    // On false the send ends here, before anything is read or written.
    if (!m_composer->start(this, chosenSchoolId(), chosenGrade()))
        co_return;
    // Copies, so the notice keeps this wording even if the fields change during the waits below.
    const QString title = m_composer->title();
    const QString text = m_composer->text();

    QPointer self(this);
    // The text outlives the catch block, so success and failure share one ending that first checks
    // whether the page still exists.
    QString failure;
    try {
        if (m_target == MonitorNoticeTarget::oneStudent)
            co_await _sendOne(title, text);
        else
            co_await _sendGroup(title, text);
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    // Also reached when _sendGroup or _sendOne returns early, for instance with no student found
    // or the confirmation declined, so the page never stays in its sending state on those paths.
    m_composer->setSending(false);
    if (!failure.isEmpty())
        NorvoSnackBar::showError(this, u"حدث خطأ أثناء الإرسال: "_s + failure);
}

QCoro::Task<> MonitorStudentNotificationPage::_sendGroup(QString title, QString text)
{
    // The choices are copied before the first wait: the accessors return references into the
    // chooser, which may change or be gone by the time the coroutine resumes.
    QPointer self(this);
    const QString schoolId = chosenSchoolId();
    const QString schoolName = chosenSchoolName();
    const QString grade = chosenGrade();
    const QString key = destinationKey();
    const QString label = destinationLabel();
    const QString sender = m_senderName;

    // Named, not a temporary of the co_await expression.
    std::function<bool(const QVariantMap &)> matches = [key](const QVariantMap &student) {
        // Captures the key by value and not the page, so the filter does not depend on the page's
        // lifetime.
        return _matchesDestination(student, key);
    };
    const QList<QueryDocumentSnapshot> reached =
        co_await NoticeRecord::gradeRecipients(schoolId, grade, std::move(matches));
    if (!self)
        co_return;
    // Returns before the confirmation and without clearing, so the written texts stay for another
    // choice.
    if (reached.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
        co_return;
    }
    // The number asked about is the size of the very list passed to sendToStudents below, so the
    // confirmed recipients are the ones handed on.
    const bool confirmed = co_await NorvoDialogs::confirm(
        this, u"تأكيد الإرسال"_s,
        u"سيصل الإشعار إلى "_s + QString::number(reached.size()) + u" طالب. هل تريد المتابعة؟"_s, u"إرسال"_s,
        u"إلغاء"_s, QIcon(), u"monitorNoticeConfirm"_s);
    if (!self || !confirmed)
        co_return;

    const QString targetType = key == kAllGradeKey ? u"grade"_s : u"section"_s;
    NoticeRecord::Send send;
    // The visible title names the sender, so the written title moves into the message: "Trip" and
    // "Bring water" become "Trip: Bring water", and originalTitle keeps "Trip" on its own.
    send.title = u"تبليغ من المتابعة - "_s + sender;
    send.message = title + u": "_s + text;
    send.type = kMonitorNoticeType;
    send.eventId = NoticeRecord::eventId(kMonitorNoticeType);
    send.fields = {
        {u"originalTitle"_s, title},
        {u"targetType"_s, targetType},
        {u"targetName"_s, label},
        {u"sentByUid"_s, NorvoDocumentStore::currentUserId()},
        {u"sentByName"_s, sender},
        {u"senderRole"_s, u"monitor"_s},
    };
    // Called with a student's snapshot, so a record carries that student's own values where stored
    // and the chosen ones otherwise. The captures are copies, independent of the page.
    send.studentFields = [schoolId, schoolName, grade](const QueryDocumentSnapshot &student) {
        return monitorNoticeStudentFields(student.data(), schoolId, schoolName, grade);
    };
    // One map for the whole send, so it holds the chosen school and grade and not a student's
    // stored ones.
    send.pushData = {
        {u"senderRole"_s, u"monitor"_s}, {u"targetType"_s, targetType}, {u"schoolId"_s, schoolId},
        {u"gradeName"_s, grade},         {u"destinationName"_s, label},
    };
    send.batchSize = kNoticesPerBatch;
    // The success text reports this returned count, not reached.size(). An exception skips the
    // clearing below, which keeps the texts for another try.
    const int written = co_await NoticeRecord::sendToStudents(reached, std::move(send));
    if (!self)
        co_return;
    m_composer->clear();
    NorvoSnackBar::show(this, u"تم إرسال الإشعار إلى "_s + QString::number(written) + u" طالب"_s);
}

QCoro::Task<> MonitorStudentNotificationPage::_sendOne(QString title, QString text)
{
    // Only this path needs a chosen student, so the check sits here; returning leads back to
    // _send, which ends the sending state.
    if (chosenStudentId().isEmpty()) {
        NorvoSnackBar::showError(this, u"اختر الطالب"_s);
        co_return;
    }
    QPointer self(this);
    const QString studentId = chosenStudentId();
    const QVariantMap student = m_recipients->student();
    const QString schoolId = chosenSchoolId();
    // May be empty for a student without an account; the record is still written then, and only
    // the push is left out.
    const QString uid = RecordText::of(student, u"userUid"_s).trimmed();
    const QString noticeTitle = u"تبليغ من المتابعة - "_s + m_senderName;
    const QString message = title + u": "_s + text;
    const QString eventId = NoticeRecord::eventId(kMonitorNoticeType, studentId);

    // Starts from the same student fields as a group send; the insert merges the rest into them
    // and would replace equal keys.
    QVariantMap record = monitorNoticeStudentFields(student, schoolId, chosenSchoolName(), chosenGrade());
    record.insert(QVariantMap{
        {u"studentId"_s, studentId},
        {u"userUid"_s, uid},
        {u"studentName"_s, RecordText::of(student, u"fullName"_s)},
        {u"title"_s, noticeTitle},
        {u"message"_s, message},
        {u"originalTitle"_s, title},
        {u"type"_s, kMonitorNoticeType},
        {u"eventId"_s, eventId},
        {u"targetType"_s, u"oneStudent"_s},
        {u"sentByUid"_s, NorvoDocumentStore::currentUserId()},
        {u"sentByName"_s, m_senderName},
        {u"senderRole"_s, u"monitor"_s},
        {u"isRead"_s, false},
        {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    });
    // Awaited before the push, so a failed write throws and no push goes out for a notice that was
    // not stored.
    co_await NorvoFirestoreCompat::instance().collection(NoticeRecord::kCollection).add(std::move(record));
    if (!uid.isEmpty()) {
        const QVariantMap data{
            {u"type"_s, kMonitorNoticeType}, {u"eventId"_s, eventId},   {u"senderRole"_s, u"monitor"_s},
            {u"targetType"_s, u"oneStudent"_s}, {u"studentId"_s, studentId}, {u"schoolId"_s, schoolId},
        };
        co_await NorvoPushSender::toUser(uid, noticeTitle, message, data);
    }
    if (!self)
        co_return;
    m_composer->clear();
    NorvoSnackBar::show(this, u"تم إرسال الإشعار إلى الطالب"_s);
}
