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

using Entry = DovraneLiveSelector::Entry;
using Page = TeacherGroupNotificationPage;

const QString kUnnamedSection = u"غير محدد"_s;
const QString kSectionPrefix = u"section:"_s;

// The schools of the allowed ids, by name.
class _TeacherSchoolSelector : public DovraneNoticeSchoolSelector
{
public:
    _TeacherSchoolSelector(QStringList allowedIds, QString chosenId, std::function<void(QString, QString)> onChosen,
                           QWidget *parent)
        : DovraneNoticeSchoolSelector(std::move(allowedIds), std::move(chosenId), u"groupNoticeSchool"_s, {},
                                      std::move(onChosen), parent)
    {
    }
};

// The distinct grade names of the school's students, in plain text order.
class _TeacherGradeSelector : public DovraneNoticeGradeSelector
{
public:
    _TeacherGradeSelector(const QString &schoolId, QString chosenGrade, std::function<void(QString)> onChosen,
                          QWidget *parent)
        : DovraneNoticeGradeSelector(schoolId, std::move(chosenGrade), u"groupNoticeGrade"_s, std::move(onChosen),
                                     parent)
    {
    }
};

// The whole grade and the sections its students are in.
class _TeacherDestinationSelector : public DovraneLiveSelector
{
public:
    _TeacherDestinationSelector(const QString &schoolId, const QString &grade, QString chosenKey,
                                std::function<void(QString, QString)> onChosen, QWidget *parent)
        : DovraneLiveSelector(NorvoFirestoreCompat::instance()
                                  .collection(u"students"_s)
                                  .where(u"schoolId"_s, schoolId)
                                  .where(u"gradeName"_s, grade),
                              u"جهة الإرسال"_s, QStyle::SP_FileDialogDetailedView, u"groupNoticeDestination"_s,
                              std::move(chosenKey),
                              [](const QuerySnapshot &snapshot) {
                                  QList<QVariantMap> students;
                                  for (const QueryDocumentSnapshot &student : snapshot.documents())
                                      students.append(student.data());
                                  QList<Entry> entries;
                                  for (const Page::Destination &destination : Page::destinations(students))
                                      entries.append({destination.key, destination.label, {}});
                                  return entries;
                              },
                              [onChosen](const Entry &entry) { onChosen(entry.value, entry.label); }, parent)
    {
        setFallbackValue(Page::kAllGradeKey);
    }
};

} // namespace TeacherGroupNoticeParts

using TeacherGroupNoticeParts::_TeacherDestinationSelector;
using TeacherGroupNoticeParts::_TeacherGradeSelector;
using TeacherGroupNoticeParts::_TeacherSchoolSelector;

// ---------------------------------------------------------------------------------------------
// Rules

QString TeacherGroupNotificationPage::teacherName(const QVariantMap &profile)
{
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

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
        if (assignment.typeId() == QMetaType::QVariantMap)
            add(RecordText::of(assignment.toMap(), u"schoolId"_s));
    }
    return ids;
}

QString TeacherGroupNotificationPage::sectionKey(const QString &sectionId, const QString &sectionName)
{
    return LessonPlanParts::destinationKey(sectionId, sectionName);
}

QString TeacherGroupNotificationPage::sectionLabel(const QString &sectionName)
{
    return LessonPlanParts::sectionLabel(sectionName);
}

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
    return (!section.id.isEmpty() && section.id == sectionId) || section.name == sectionName;
}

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
        if (keys.contains(key))
            continue;
        keys.insert(key);
        sections.append({key, sectionLabel(name)});
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Destination &a, const Destination &b) { return a.label < b.label; });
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
    buildUi();
}

// The text fields and the choosers go with the page; a chooser's subscription ends with it.
TeacherGroupNotificationPage::~TeacherGroupNotificationPage() = default;

void TeacherGroupNotificationPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"إرسال إشعار للطلاب"_s, u"groupNoticePage"_s);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"groupNoticeContent"_s, QMargins(16, 8, 16, 16), 14, &column);
    QWidget *host = column->parentWidget();

    column->addWidget(DovraneNoticeComposer::infoCard(u"groupNotice"_s, QStyle::SP_MediaVolume, u"الإشعار يصل إلى جميع طلاب الصف أو الشعبة المختارة"_s,
                                                      u"المدرس لا يرسل إشعاراً إلى طالب واحد من هذه الصفحة."_s, style()));

    m_selectors = new QVBoxLayout;
    m_selectors->setSpacing(10);
    column->addLayout(m_selectors);
    QPointer self(this);
    m_schoolSelector = new _TeacherSchoolSelector(
        m_allowedSchoolIds, m_schoolId,
        [self](QString id, QString name) {
            if (self)
                self->chooseSchool(id, name);
        },
        host);
    m_selectors->addWidget(m_schoolSelector);

    m_composer = new DovraneNoticeComposer({.prefix = u"groupNotice"_s, .titleHint = u"مثال: تنبيه للطلاب"_s, .textHint = u"اكتب الرسالة التي ستظهر للطلاب"_s},
                                           column, host, [this] { QCoro::connect(_send(), this, [] {}); });
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

void TeacherGroupNotificationPage::chooseSchool(const QString &id, const QString &name)
{
    m_schoolId = id;
    m_schoolName = name;
    m_grade.clear();
    resetDestination();
    placeGradeSelector();
}

void TeacherGroupNotificationPage::chooseGrade(const QString &grade)
{
    m_grade = grade;
    resetDestination();
    placeDestinationSelector();
}

void TeacherGroupNotificationPage::chooseDestination(const QString &key, const QString &label)
{
    m_destinationKey = key;
    m_destinationLabel = label;
}

void TeacherGroupNotificationPage::resetDestination()
{
    m_destinationKey = kAllGradeKey;
    m_destinationLabel = kAllGradeLabel;
}

// Called from the school chooser's choice: it stays, the two below it are made anew.
void TeacherGroupNotificationPage::placeGradeSelector()
{
    delete m_gradeSelector;
    m_gradeSelector = nullptr;
    if (!m_schoolId.isEmpty()) {
        QPointer self(this);
        m_gradeSelector = new _TeacherGradeSelector(
            m_schoolId, m_grade,
            [self](QString grade) {
                if (self)
                    self->chooseGrade(grade);
            },
            m_schoolSelector->parentWidget());
        m_selectors->insertWidget(1, m_gradeSelector);
    }
    placeDestinationSelector();
}

void TeacherGroupNotificationPage::placeDestinationSelector()
{
    delete m_destinationSelector;
    m_destinationSelector = nullptr;
    if (m_schoolId.isEmpty() || m_grade.isEmpty())
        return;
    QPointer self(this);
    m_destinationSelector = new _TeacherDestinationSelector(
        m_schoolId, m_grade, m_destinationKey,
        [self](QString key, QString label) {
            if (self)
                self->chooseDestination(key, label);
        },
        m_schoolSelector->parentWidget());
    m_selectors->addWidget(m_destinationSelector);
}

void TeacherGroupNotificationPage::setSending(bool sending)
{
    m_sending = sending;
    m_composer->setSending(sending);
}

QCoro::Task<> TeacherGroupNotificationPage::_send()
{
    if (m_sending)
        co_return;
    if (const QString refusal = m_composer->refusal(m_schoolId, m_grade); !refusal.isEmpty()) {
        NorvoSnackBar::showError(this, refusal);
        co_return;
    }
    const QString title = m_composer->title();
    const QString text = m_composer->text();

    QPointer self(this);
    setSending(true);
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    const QString grade = m_grade;
    const QString key = m_destinationKey;
    const QString label = m_destinationLabel;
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
        if (!reached.isEmpty()) {
            NoticeRecord::Send send;
            send.title = u"تبليغ من المدرس - "_s + sender;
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
            send.studentFields = [](const QueryDocumentSnapshot &student) {
                const QVariantMap data = student.data();
                return QVariantMap{{u"sectionId"_s, RecordText::of(data, u"sectionId"_s)},
                                   {u"sectionName"_s, RecordText::of(data, u"sectionName"_s)}};
            };
            send.pushData = {
                {u"senderRole"_s, u"teacher"_s}, {u"targetType"_s, targetType(key)}, {u"schoolId"_s, schoolId},
                {u"gradeName"_s, grade},         {u"destinationName"_s, label},
            };
            written = co_await NoticeRecord::sendToStudents(reached, std::move(send));
        }
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    setSending(false);
    if (!failure.isEmpty()) {
        NorvoSnackBar::showError(this, u"حدث خطأ أثناء إرسال الإشعار: "_s + failure);
        co_return;
    }
    if (written == 0) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
        co_return;
    }
    m_composer->clear();
    NorvoSnackBar::show(this, u"تم إرسال الإشعار إلى "_s + QString::number(written) + u" طالب"_s);
}
