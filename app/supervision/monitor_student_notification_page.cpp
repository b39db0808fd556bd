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
#include "widgets/dovrane_notice_selectors.h"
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

const QString kMonitorNoticeType = u"monitorNotice"_s;

// The students of the school's grade, live: the destination and the student choosers read it.
Query monitorNoticeGradeStudents(const QString &schoolId, const QString &grade)
{
    return NorvoFirestoreCompat::instance()
        .collection(u"students"_s)
        .where(u"schoolId"_s, schoolId)
        .where(u"gradeName"_s, grade);
}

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
    return {
        {u"schoolId"_s, monitorNoticeOr(student, u"schoolId"_s, schoolId)},
        {u"schoolName"_s, monitorNoticeOr(student, u"schoolName"_s, schoolName)},
        {u"gradeName"_s, monitorNoticeOr(student, u"gradeName"_s, grade)},
        {u"sectionId"_s, RecordText::of(student, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(student, u"sectionName"_s)},
    };
}

} // namespace

// Named rather than anonymous: the app is compiled in unity batches, and these names are generic.
namespace MonitorNoticeParts {

using Entry = DovraneLiveSelector::Entry;

// The scope's schools, by name.
class _SchoolSelector : public DovraneNoticeSchoolSelector
{
public:
    _SchoolSelector(QStringList schoolIds, QString chosenId, std::function<void(QString, QString)> onChosen,
                    QWidget *parent)
        : DovraneNoticeSchoolSelector(std::move(schoolIds), std::move(chosenId), u"monitorNoticeSchool"_s,
                                      u"مدرسة"_s, std::move(onChosen), parent)
    {
    }
};

// The grade names of the school's students, in plain text order.
class _GradeSelector : public DovraneNoticeGradeSelector
{
public:
    _GradeSelector(const QString &schoolId, QString chosenGrade, std::function<void(QString)> onChosen,
                   QWidget *parent)
        : DovraneNoticeGradeSelector(schoolId, std::move(chosenGrade), u"monitorNoticeGrade"_s, std::move(onChosen),
                                     parent)
    {
    }
};

// The whole grade and the sections its students are in, in the order they come.
class _DestinationSelector : public DovraneLiveSelector
{
public:
    _DestinationSelector(const QString &schoolId, const QString &grade, QString chosenKey,
                         std::function<void(QString, QString)> onChosen, QWidget *parent)
        : DovraneLiveSelector(monitorNoticeGradeStudents(schoolId, grade), u"جهة الإرسال"_s,
                              QStyle::SP_FileDialogDetailedView, u"monitorNoticeDestination"_s, std::move(chosenKey),
                              [](const QuerySnapshot &snapshot) {
                                  QList<QVariantMap> students;
                                  for (const QueryDocumentSnapshot &student : snapshot.documents())
                                      students.append(student.data());
                                  QList<Entry> entries;
                                  for (const auto &destination : MonitorStudentNotificationPage::destinations(students))
                                      entries.append({destination.key, destination.label, {}});
                                  return entries;
                              },
                              [onChosen = std::move(onChosen)](const Entry &entry) { onChosen(entry.value, entry.label); },
                              parent)
    {
        setFallbackValue(MonitorStudentNotificationPage::kAllGradeKey);
    }
};

// The students of the grade that the destination reaches, by name; reports the student's id and
// record.
class _StudentSelector : public DovraneLiveSelector
{
public:
    _StudentSelector(const QString &schoolId, const QString &grade, QString destinationKey, QString chosenId,
                     std::function<void(QString, QVariantMap)> onChosen, QWidget *parent)
        : DovraneLiveSelector(
              monitorNoticeGradeStudents(schoolId, grade), u"الطالب"_s, QStyle::SP_FileDialogInfoView,
              u"monitorNoticeStudent"_s, std::move(chosenId),
              [key = std::move(destinationKey)](const QuerySnapshot &snapshot) {
                  struct Named
                  {
                      QString name;
                      Entry entry;
                  };
                  QList<Named> found;
                  for (const QueryDocumentSnapshot &student : snapshot.documents()) {
                      const QVariantMap data = student.data();
                      if (!MonitorStudentNotificationPage::_matchesDestination(data, key))
                          continue;
                      const QString name = RecordText::of(data, u"fullName"_s);
                      found.append({name, {student.id(), name.trimmed().isEmpty() ? u"طالب"_s : name, data}});
                  }
                  std::stable_sort(found.begin(), found.end(),
                                   [](const Named &a, const Named &b) { return a.name < b.name; });
                  QList<Entry> entries;
                  for (const Named &named : std::as_const(found))
                      entries.append(named.entry);
                  return entries;
              },
              [onChosen = std::move(onChosen)](const Entry &entry) { onChosen(entry.value, entry.record); }, parent)
    {
    }
};

} // namespace MonitorNoticeParts

// ---------------------------------------------------------------------------------------------
// Rules

bool MonitorStudentNotificationPage::_matchesDestination(const QVariantMap &student, const QString &destinationKey)
{
    if (destinationKey == kAllGradeKey)
        return true;
    if (!destinationKey.startsWith(u"section:"_s))
        return false;
    const NoticeRecord::SectionOfKey section = NoticeRecord::sectionOfKey(destinationKey);
    if (!section.id.isEmpty() && section.id == RecordText::of(student, u"sectionId"_s).trimmed())
        return true;
    return !section.name.isEmpty() && section.name == RecordText::of(student, u"sectionName"_s).trimmed();
}

QList<MonitorStudentNotificationPage::Destination>
MonitorStudentNotificationPage::destinations(const QList<QVariantMap> &students)
{
    QList<Destination> entries{{kAllGradeKey, kAllGradeLabel}};
    QSet<QString> keys;
    for (const QVariantMap &student : students) {
        const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
        if (name.isEmpty() || name == u"غير محدد"_s)
            continue;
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
    buildUi();
}

// The text fields and the choosers go with the page; a chooser's subscription ends with it.
MonitorStudentNotificationPage::~MonitorStudentNotificationPage() = default;

void MonitorStudentNotificationPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"إرسال إشعار للطلاب"_s, u"monitorStudentNotification"_s);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"monitorNoticeContent"_s, QMargins(16, 8, 16, 16), 14, &column);
    QWidget *host = column->parentWidget();

    column->addWidget(DovraneNoticeComposer::infoCard(u"monitorNotice"_s, QStyle::SP_MessageBoxInformation, u"الإرسال ضمن مدارس المتابعة فقط"_s,
                                                      u"يمكن الإرسال إلى صف كامل أو شعبة أو طالب محدد."_s, style()));

    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    m_targetSwitch = new QButtonGroup(this);
    m_targetSwitch->setExclusive(true);
    const auto addTarget = [&](MonitorNoticeTarget target, const QString &text, QStyle::StandardPixmap icon, const QString &name) {
        auto *button = new QPushButton(style()->standardIcon(icon), text, host);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(target == m_target);
        DovraneTheme::setVariant(button, u"outlined"_s);
        m_targetSwitch->addButton(button, int(target));
        switchRow->addWidget(button, 1);
    };
    addTarget(MonitorNoticeTarget::group, u"صف / شعبة"_s, QStyle::SP_FileDialogListView, u"monitorNoticeTargetGroup"_s);
    addTarget(MonitorNoticeTarget::oneStudent, u"طالب محدد"_s, QStyle::SP_FileDialogInfoView, u"monitorNoticeTargetOne"_s);
    connect(m_targetSwitch, &QButtonGroup::idClicked, this, [this](int id) { chooseTarget(MonitorNoticeTarget(id)); });
    column->addLayout(switchRow);

    m_selectors = new QVBoxLayout;
    m_selectors->setSpacing(10);
    column->addLayout(m_selectors);
    QPointer self(this);
    m_schoolSelector = new MonitorNoticeParts::_SchoolSelector(
        m_schoolIds, m_schoolId,
        [self](QString id, QString name) {
            if (self)
                self->chooseSchool(id, name);
        },
        host);
    m_selectors->addWidget(m_schoolSelector);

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
    m_target = target;
    chooseStudent({}, {});
    placeStudentSelector();
}

void MonitorStudentNotificationPage::chooseSchool(const QString &id, const QString &name)
{
    m_schoolId = id;
    m_schoolName = name;
    m_grade.clear();
    resetDestination();
    placeGradeSelector();
}

void MonitorStudentNotificationPage::chooseGrade(const QString &grade)
{
    m_grade = grade;
    resetDestination();
    placeDestinationSelector();
}

void MonitorStudentNotificationPage::chooseDestination(const QString &key, const QString &label)
{
    m_destinationKey = key;
    m_destinationLabel = label;
    chooseStudent({}, {});
    placeStudentSelector();
}

void MonitorStudentNotificationPage::chooseStudent(const QString &id, const QVariantMap &student)
{
    m_studentId = id;
    m_student = student;
}

void MonitorStudentNotificationPage::resetDestination()
{
    m_destinationKey = kAllGradeKey;
    m_destinationLabel = kAllGradeLabel;
    chooseStudent({}, {});
}

// Called from the school chooser's choice: it stays, the ones below it are made anew.
void MonitorStudentNotificationPage::placeGradeSelector()
{
    delete m_gradeSelector;
    m_gradeSelector = nullptr;
    if (!m_schoolId.isEmpty()) {
        QPointer self(this);
        m_gradeSelector = new MonitorNoticeParts::_GradeSelector(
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

void MonitorStudentNotificationPage::placeDestinationSelector()
{
    delete m_destinationSelector;
    m_destinationSelector = nullptr;
    if (!m_schoolId.isEmpty() && !m_grade.isEmpty()) {
        QPointer self(this);
        m_destinationSelector = new MonitorNoticeParts::_DestinationSelector(
            m_schoolId, m_grade, m_destinationKey,
            [self](QString key, QString label) {
                if (self)
                    self->chooseDestination(key, label);
            },
            m_schoolSelector->parentWidget());
        m_selectors->insertWidget(m_gradeSelector ? 2 : 1, m_destinationSelector);
    }
    placeStudentSelector();
}

void MonitorStudentNotificationPage::placeStudentSelector()
{
    delete m_studentSelector;
    m_studentSelector = nullptr;
    if (m_target != MonitorNoticeTarget::oneStudent || m_schoolId.isEmpty() || m_grade.isEmpty())
        return;
    QPointer self(this);
    m_studentSelector = new MonitorNoticeParts::_StudentSelector(
        m_schoolId, m_grade, m_destinationKey, m_studentId,
        [self](QString id, QVariantMap student) {
            if (self)
                self->chooseStudent(id, student);
        },
        m_schoolSelector->parentWidget());
    // A student who left the destination is no longer chosen, so that no notice reaches him unseen.
    connect(m_studentSelector, &DovraneLiveSelector::filled, this, [this] {
        if (m_studentId.isEmpty() || !m_studentSelector)
            return;
        const QList<DovraneLiveSelector::Entry> &entries = m_studentSelector->entries();
        const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                     [this](const DovraneLiveSelector::Entry &e) { return e.value == m_studentId; });
        if (it == entries.cend())
            chooseStudent({}, {});
        else
            m_student = it->record;
    });
    m_selectors->addWidget(m_studentSelector);
}

void MonitorStudentNotificationPage::setSending(bool sending)
{
    m_sending = sending;
    m_composer->setSending(sending);
}

QCoro::Task<> MonitorStudentNotificationPage::_send()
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
    setSending(false);
    if (!failure.isEmpty())
        NorvoSnackBar::showError(this, u"حدث خطأ أثناء الإرسال: "_s + failure);
}

QCoro::Task<> MonitorStudentNotificationPage::_sendGroup(QString title, QString text)
{
    QPointer self(this);
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    const QString grade = m_grade;
    const QString key = m_destinationKey;
    const QString label = m_destinationLabel;
    const QString sender = m_senderName;

    // Named, not a temporary of the co_await expression.
    std::function<bool(const QVariantMap &)> matches = [key](const QVariantMap &student) {
        return _matchesDestination(student, key);
    };
    const QList<QueryDocumentSnapshot> reached =
        co_await NoticeRecord::gradeRecipients(schoolId, grade, std::move(matches));
    if (!self)
        co_return;
    if (reached.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
        co_return;
    }
    const bool confirmed = co_await NorvoDialogs::confirm(
        this, u"تأكيد الإرسال"_s,
        u"سيصل الإشعار إلى "_s + QString::number(reached.size()) + u" طالب. هل تريد المتابعة؟"_s, u"إرسال"_s,
        u"إلغاء"_s, QIcon(), u"monitorNoticeConfirm"_s);
    if (!self || !confirmed)
        co_return;

    const QString targetType = key == kAllGradeKey ? u"grade"_s : u"section"_s;
    NoticeRecord::Send send;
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
    send.studentFields = [schoolId, schoolName, grade](const QueryDocumentSnapshot &student) {
        return monitorNoticeStudentFields(student.data(), schoolId, schoolName, grade);
    };
    send.pushData = {
        {u"senderRole"_s, u"monitor"_s}, {u"targetType"_s, targetType}, {u"schoolId"_s, schoolId},
        {u"gradeName"_s, grade},         {u"destinationName"_s, label},
    };
    send.batchSize = kNoticesPerBatch;
    const int written = co_await NoticeRecord::sendToStudents(reached, std::move(send));
    if (!self)
        co_return;
    m_composer->clear();
    NorvoSnackBar::show(this, u"تم إرسال الإشعار إلى "_s + QString::number(written) + u" طالب"_s);
}

QCoro::Task<> MonitorStudentNotificationPage::_sendOne(QString title, QString text)
{
    if (m_studentId.isEmpty()) {
        NorvoSnackBar::showError(this, u"اختر الطالب"_s);
        co_return;
    }
    QPointer self(this);
    const QString studentId = m_studentId;
    const QVariantMap student = m_student;
    const QString schoolId = m_schoolId;
    const QString uid = RecordText::of(student, u"userUid"_s).trimmed();
    const QString noticeTitle = u"تبليغ من المتابعة - "_s + m_senderName;
    const QString message = title + u": "_s + text;
    const QString eventId = NoticeRecord::eventId(kMonitorNoticeType, studentId);

    QVariantMap record = monitorNoticeStudentFields(student, schoolId, m_schoolName, m_grade);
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
