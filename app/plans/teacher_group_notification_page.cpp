/*
 * Sends one notice from a teacher to the students of a whole grade or of part of it. The page
 * places a recipient chooser above a notice composer, and _send combines the chosen school, grade
 * and destination with the typed text. It first gathers the matching students and then hands them
 * over to be written and counted. A destination travels as a string key, which destinations
 * creates and which targetType and matchesDestination must understand alike. These rules are
 * static and need no page, so they can still run after it has closed.
 */
#include "plans/teacher_group_notification_page.h"

#include "plans/lesson_plan_choosers.h"
#include "plans/notice_record.h"
#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_live_selector.h"
#include "widgets/dovrane_notice_composer.h"
#include "widgets/dovrane_notice_recipient_chooser.h"
#include "widgets/dovrane_notice_selectors.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// Named rather than anonymous: the app is compiled in unity batches, and these names are generic.
namespace TeacherGroupNoticeParts {

// A student whose section name is this text counts as having no section, just like one with a
// blank name.
const QString kUnnamedSection = u"غير محدد"_s;
// Has to agree with the start of the keys that sectionKey returns. A section key that began
// otherwise would get an empty target type and match no student.
const QString kSectionPrefix = u"section:"_s;

} // namespace TeacherGroupNoticeParts

// ---------------------------------------------------------------------------------------------
// Rules

QString TeacherGroupNotificationPage::teacherName(const QVariantMap &profile)
{
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

// Gathers ids from the schoolIds list, then the single schoolId, then the assignments, keeping the
// first occurrence of each. Trimming comes before the comparison: schoolIds A and B, schoolId "B "
// and assignments in C and A give A, B, C. A profile without any id gives an empty list.
QStringList TeacherGroupNotificationPage::allowedSchoolIds(const QVariantMap &profile)
{
    QStringList ids;
    const auto add = [&ids](const QString &id) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !ids.contains(trimmed))
            ids.append(trimmed);
    };
    for (const QString &id : RecordText::texts(profile, u"schoolIds"_s))
        add(id);
    add(RecordText::of(profile, u"schoolId"_s));
    for (const QVariant &assignment : RecordText::list(profile, u"assignments"_s)) {
        // The type has to be exactly QVariantMap; an entry of another type is passed over.
        if (assignment.typeId() == QMetaType::QVariantMap)
            add(RecordText::of(assignment.toMap(), u"schoolId"_s));
    }
    return ids;
}

QString TeacherGroupNotificationPage::sectionKey(const QString &sectionId, const QString &sectionName)
{
    // The key is built by LessonPlanParts but taken apart by NoticeRecord::sectionOfKey, so a
    // change of its format has to reach both.
    return LessonPlanParts::destinationKey(sectionId, sectionName);
}

QString TeacherGroupNotificationPage::sectionLabel(const QString &sectionName)
{
    return LessonPlanParts::sectionLabel(sectionName);
}

// The two fixed keys are compared whole, and only then is the prefix tried. A key of no known form
// gives an empty string instead of falling back to the whole grade.
QString TeacherGroupNotificationPage::targetType(const QString &destinationKey)
{
    if (destinationKey == kAllGradeKey)
        return u"grade"_s;
    if (destinationKey == kNoSectionKey)
        return u"gradeDirect"_s;
    if (destinationKey.startsWith(TeacherGroupNoticeParts::kSectionPrefix))
        return u"section"_s;
    return {};
}

// Looks at the section alone, not at the school or grade, so the students passed in must already
// belong to the chosen grade. An unknown key matches nobody.
bool TeacherGroupNotificationPage::matchesDestination(const QVariantMap &student, const QString &destinationKey)
{
    const QString sectionId = RecordText::of(student, u"sectionId"_s).trimmed();
    const QString sectionName = RecordText::of(student, u"sectionName"_s).trimmed();
    if (destinationKey == kAllGradeKey)
        return true;
    if (destinationKey == kNoSectionKey)
        return sectionName.isEmpty() || sectionName == TeacherGroupNoticeParts::kUnnamedSection;
    if (!destinationKey.startsWith(TeacherGroupNoticeParts::kSectionPrefix))
        return false;
    const NoticeRecord::SectionOfKey section = NoticeRecord::sectionOfKey(destinationKey);
    // Either the id or the name is enough. For a key with id s1 and name A, a student with s1 and
    // the name B matches, and so does one with no id and the name A. The id must not be empty, or
    // a key without an id would match every student who lacks one.
    return (!section.id.isEmpty() && section.id == sectionId) || section.name == sectionName;
}

// Sections are found from the students themselves, so one without students is not offered. An
// empty list still yields the whole-grade entry. No entry is made for kNoSectionKey, although the
// other rules accept it.
QList<TeacherGroupNotificationPage::Destination>
TeacherGroupNotificationPage::destinations(const QList<QVariantMap> &students)
{
    QList<Destination> sections;
    QSet<QString> keys;
    for (const QVariantMap &student : students) {
        const QString id = RecordText::of(student, u"sectionId"_s).trimmed();
        const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
        if (name.isEmpty() || name == TeacherGroupNoticeParts::kUnnamedSection)
            continue;
        const QString key = sectionKey(id, name);
        // The first student with a given key decides the label; later ones add nothing.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        sections.append({key, sectionLabel(name)});
    }
    // Labels are compared as text, character by character, so of two that differ only in their
    // number, 10 comes before 2.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Destination &a, const Destination &b) { return a.label < b.label; });
    // Added after the sort, so the whole grade stays on top whatever its label.
    sections.prepend({kAllGradeKey, kAllGradeLabel});
    return sections;
}

// ---------------------------------------------------------------------------------------------
// The screen

TeacherGroupNotificationPage::TeacherGroupNotificationPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_allowedSchoolIds(allowedSchoolIds(m_profile))
{
    setObjectName(u"teacherGroupNotificationPage"_s);
    setProperty("profile", m_profile);
    setLayoutDirection(Qt::RightToLeft);
    // The chooser takes m_allowedSchoolIds here, already computed from m_profile in the
    // initialiser list. That relies on m_profile being declared first, since members are
    // initialised in the order of declaration.
    buildUi();
}

// The text fields and the choosers go with the page; a chooser's subscription ends with it.
TeacherGroupNotificationPage::~TeacherGroupNotificationPage() = default;

bool TeacherGroupNotificationPage::isSending() const
{
    // The composer keeps this state, so the call is valid only after buildUi has created it.
    return m_composer->isSending();
}

void TeacherGroupNotificationPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"إرسال إشعار للطلاب"_s, u"groupNoticePage"_s);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"groupNoticeContent"_s, QMargins(16, 8, 16, 16), 14, &column);
    QWidget *host = column->parentWidget();

    column->addWidget(DovraneNoticeComposer::infoCard(u"groupNotice"_s, QStyle::SP_MediaVolume, u"الإشعار يصل إلى جميع طلاب الصف أو الشعبة المختارة"_s,
                                                      u"المدرس لا يرسل إشعاراً إلى طالب واحد من هذه الصفحة."_s, style()));

    // The chooser is given matchesDestination, the same rule by which _send picks the recipients,
    // so a change to it affects both.
    m_recipients = new DovraneNoticeRecipientChooser({.prefix = u"groupNotice"_s,
                                                       .schoolIds = m_allowedSchoolIds,
                                                       .unnamedSchoolLabel = {},
                                                       .allGradeKey = kAllGradeKey,
                                                       .allGradeLabel = kAllGradeLabel,
                                                       .destinations = &destinations,
                                                       .reaches = &matchesDestination},
                                                      host);
    column->addWidget(m_recipients);

    m_composer = new DovraneNoticeComposer({.prefix = u"groupNotice"_s, .titleHint = u"مثال: تنبيه للطلاب"_s, .textHint = u"اكتب الرسالة التي ستظهر للطلاب"_s},
                                           column, host, [this] { QCoro::connect(_send(), this, [] {}); });
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

QCoro::Task<> TeacherGroupNotificationPage::_send()
{
    // Once start has returned true, the setSending(false) below has to be reached as long as the
    // page lives. That is why exceptions are caught here instead of leaving the coroutine.
    if (!m_composer->start(this, chosenSchoolId(), chosenGrade()))
        co_return;
    const QString title = m_composer->title();
    const QString text = m_composer->text();

    QPointer self(this);
    // All choices are copied before the first co_await, so the recipients, the stored fields and
    // the push data describe the same destination even if the selection changes meanwhile. It also
    // keeps members out of use until self has been tested.
    const QString schoolId = chosenSchoolId();
    const QString schoolName = chosenSchoolName();
    const QString grade = chosenGrade();
    const QString key = destinationKey();
    const QString label = destinationLabel();
    const QString sender = teacherName(m_profile);
    QString failure;
    int written = 0;
    try {
        // Named, not a temporary of the co_await expression.
        std::function<bool(const QVariantMap &)> matches = [key](const QVariantMap &student) {
            return matchesDestination(student, key);
        };
        const QList<QueryDocumentSnapshot> reached =
            co_await NoticeRecord::gradeRecipients(schoolId, grade, std::move(matches));
        // With nobody reached, written stays 0 and the code ends at the message about no students.
        if (!reached.isEmpty()) {
            NoticeRecord::Send send;
            send.title = u"تبليغ من المدرس - "_s + sender;
            // The notice's own title is a fixed heading with the sender's name, so the typed title
            // moves into the message: "Exam" and "Tomorrow at 8" become "Exam: Tomorrow at 8". It
            // is also kept apart as originalTitle.
            send.message = title + u": "_s + text;
            send.type = u"teacherGroupNotice"_s;
            send.eventId = NoticeRecord::eventId(u"teacherNotice"_s);
            send.fields = {
                {u"schoolId"_s, schoolId},
                {u"schoolName"_s, schoolName},
                {u"gradeName"_s, grade},
                {u"targetType"_s, targetType(key)},
                {u"targetName"_s, label},
                {u"originalTitle"_s, title},
                {u"sentByUid"_s, NorvoDocumentStore::currentUserId()},
                {u"sentByName"_s, sender},
                {u"senderRole"_s, u"teacher"_s},
            };
            // The section is read from each student instead of the chosen key, because a notice to
            // a whole grade reaches several sections.
            send.studentFields = [](const QueryDocumentSnapshot &student) {
                const QVariantMap data = student.data();
                return QVariantMap{{u"sectionId"_s, RecordText::of(data, u"sectionId"_s)},
                                   {u"sectionName"_s, RecordText::of(data, u"sectionName"_s)}};
            };
            // The label is called destinationName here but targetName in the stored fields, so
            // readers of the two need different names.
            send.pushData = {
                {u"senderRole"_s, u"teacher"_s}, {u"targetType"_s, targetType(key)}, {u"schoolId"_s, schoolId},
                {u"gradeName"_s, grade},         {u"destinationName"_s, label},
            };
            written = co_await NoticeRecord::sendToStudents(reached, std::move(send));
        }
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    // The page may have closed during either wait; the sending itself does not depend on it.
    if (!self)
        co_return;
    m_composer->setSending(false);
    // Tested before written, which is still 0 after an exception and would otherwise be reported
    // as a lack of students.
    if (!failure.isEmpty()) {
        NorvoSnackBar::showError(this, u"حدث خطأ أثناء إرسال الإشعار: "_s + failure);
        co_return;
    }
    if (written == 0) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
        co_return;
    }
    // Reached only after at least one notice was written; the failure and no-student paths keep
    // the typed text for another try.
    m_composer->clear();
    // The number shown is what sendToStudents returned, not the size of the recipient list.
    NorvoSnackBar::show(this, u"تم إرسال الإشعار إلى "_s + QString::number(written) + u" طالب"_s);
}
