/*
 * Loads the students of one section, lists them with a field each for one mark kind at a time, and
 * saves all edited fields in a single backend call. The constructor builds the frame and starts
 * the load, which fills the student list and the record map, then builds the cards and fills their
 * fields. Switching the kind refills the same fields from the held records without a new read. A
 * save passes local checks first, then the backend, then writes the stored records back into the
 * map before any report or push goes out. Both coroutines can outlive the widget, so they test a
 * guarded pointer after suspending and before touching it.
 */
#include "marks/teacher_exam_bulk_marks_page.h"

#include "backend/backend_error.h"
#include "dovrane_theme.h"
#include "marks/grade_change_recipients.h"
#include "marks/mark_entry_grid.h"
#include "marks/mark_rules.h"
#include "marks/teacher_marks_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString bulkMarksCollection = u"marks"_s;
// Sits inside the marks map next to the kinds themselves and leads to a map from kind to number of
// counted edits.
const QString bulkMarksCounters = u"teacherEditCounts"_s;

// The record's marks map; an empty one when it has none or it is not a map.
QVariantMap bulkMarksMapOf(const QVariantMap &record)
{
    const QVariant marks = record.value(u"marks"_s);
    return NorvoDocumentValues::isMap(marks) ? marks.toMap() : QVariantMap();
}

// Without counters the map is empty, which makes each kind count as 0 edits.
QVariantMap bulkMarksCountersOf(const QVariantMap &marks)
{
    const QVariant counters = marks.value(bulkMarksCounters);
    return NorvoDocumentValues::isMap(counters) ? counters.toMap() : QVariantMap();
}

// How often a teacher has replaced or cleared the kind: the entry's text read as a whole number,
// 0 when it is missing or not one.
int bulkMarksCountOf(const QVariantMap &counters, const QString &kind)
{
    const QVariant entry = counters.value(kind);
    const QString text = NorvoDocumentValues::isNullValue(entry) ? u"0"_s : RecordText::of(entry);
    // A text such as "2" gives 2, while "2.5" or "two" leaves ok false and gives 0, so an
    // unreadable counter does not lock a mark.
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    return ok ? count : 0;
}

// Names compared character code by character code.
bool bulkMarksNameBefore(const QVariantMap &a, const QVariantMap &b)
{
    // QString's own operator< goes by UTF-16 units, which puts characters above U+FFFF before
    // those from U+E000 to U+FFFF; comparing the UCS-4 lists orders by the full code.
    return RecordText::first(a, {u"fullName"_s, u"name"_s}).toUcs4() < RecordText::first(b, {u"fullName"_s, u"name"_s}).toUcs4();
}

// The students' records of the section's subject in one read, under each student id; an empty
// map for a student without one.
QCoro::Task<QHash<QString, QVariantMap>> bulkMarksRecordsOf(TeacherMarksService::Section args, QStringList studentIds)
{
    // Runs parallel to studentIds: the record id at position i belongs to the student at position
    // i, which the last loop relies on.
    QStringList recordIds;
    for (const QString &id : std::as_const(studentIds))
        recordIds << MarkEntryRules::recordId(args.subjectSectionId, args.subjectName, id);
    const QList<QVariantMap> found = co_await NorvoDocumentStore::getMany(bulkMarksCollection, recordIds);
    // Indexed by document id, so neither the order of the answer nor gaps in it can pair a record
    // with the wrong student.
    QHash<QString, QVariantMap> byRecord;
    for (const QVariantMap &record : found)
        byRecord.insert(RecordText::documentId(record), record);
    QHash<QString, QVariantMap> out;
    // Each requested id gets an entry, even an empty one, because showList() offers a field only
    // where m_records contains the student.
    for (qsizetype i = 0; i < studentIds.size(); ++i)
        out.insert(studentIds.at(i), byRecord.value(recordIds.at(i)));
    co_return out;
}

QString bulkMarksLockMessage(const QStringList &names)
{
    return u"التعديل مقفول بعد محاولتين للطلاب: "_s + names.join(u"، "_s)
           + u". التعديل الثالث يكون من اللجنة الامتحانية أو المتابعة."_s;
}

} // namespace

// The section name is trimmed once here because load() compares it with trimmed names. The first
// kind in MarkKinds::keys() is the one shown at the start.
TeacherExamBulkMarksPage::TeacherExamBulkMarksPage(QString schoolId, QString gradeName, QString sectionName,
                                                   QString rosterSectionId, QString subjectSectionId,
                                                   QString subjectName, QWidget *parent)
    : QWidget(parent),
      m_args{std::move(schoolId), std::move(gradeName), sectionName.trimmed(), std::move(rosterSectionId),
             std::move(subjectSectionId), std::move(subjectName)},
      m_kind(MarkKinds::keys().first()),
      m_grid(new MarkEntryGrid({u"bulkMarks"_s, 86, true, false}, this))
{
    setObjectName(u"teacherExamBulkMarksPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(this, m_args.subjectName, u"bulkMarks"_s);
    m_grid->addSaveAction(bar, u"حفظ كل التغييرات"_s);
    // saveAll() guards itself against a second request while one is running, so the signal is
    // connected without a check here.
    connect(m_grid, &MarkEntryGrid::saveRequested, this, [this] { QCoro::connect(saveAll(), this, [] {}); });

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"bulkMarksLoading"_s);
    // An equal minimum and maximum turn the bar into a busy indicator, as the length of the load
    // is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    // Also sets m_list, the layout that showList() fills later; the area stays hidden until the
    // load has ended.
    m_scroll = DovraneScrollList::column(u"bulkMarksList"_s, QMargins(16, 8, 16, 16), 10, &m_list, body);
    m_scroll->hide();
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Must come last: the coroutine runs at once up to its first suspension, and its later steps
    // use the progress bar, scroll area and list created above.
    QCoro::connect(load(), this, [] {});
}

TeacherExamBulkMarksPage::~TeacherExamBulkMarksPage() = default;

QCoro::Task<> TeacherExamBulkMarksPage::load()
{
    // The page can be deleted during any co_await, so each return from one is followed by a test
    // of this pointer before a member is used.
    QPointer self(this);
    m_loading = true;
    const Arguments args = m_args;
    try {
        // Brace-built arguments stay out of co_await expressions (GCC 12 rejects them there).
        QVariantMap bySection;
        bySection.insert(u"sectionId"_s, args.rosterSectionId);
        QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, bySection);
        if (!self)
            co_return;
        if (students.isEmpty()) {
            // Students whose section is known only by its name.
            QVariantMap byGrade;
            byGrade.insert(u"schoolId"_s, args.schoolId);
            byGrade.insert(u"gradeName"_s, args.gradeName);
            const QList<QVariantMap> ofGrade = co_await NorvoDocumentStore::where(u"students"_s, byGrade);
            if (!self)
                co_return;
            for (const QVariantMap &student : ofGrade) {
                // Both sides are trimmed, so a stored " A " still matches the section "A".
                if (RecordText::of(student, u"sectionName"_s).trimmed() == args.sectionName)
                    students << student;
            }
        }
        students.removeIf([](const QVariantMap &student) {
            // Only a real boolean true removes a student; a missing field, the number 1 or the
            // text "true" keeps the student listed.
            const QVariant deleted = student.value(u"isDeleted"_s);
            return deleted.typeId() == QMetaType::Bool && deleted.toBool();
        });
        // Stable, so students with equal names keep the order in which the store returned them.
        std::stable_sort(students.begin(), students.end(), bulkMarksNameBefore);

        // Set before the records are read, with the old records dropped. If that read fails, the
        // header still gives the number of students, but none of them gets a field.
        m_students = students;
        m_records.clear();
        QStringList studentIds;
        for (const QVariantMap &student : students) {
            // A student without an id stays in the list and in the count but has no record to look
            // up, so is left out of the read.
            const QString id = MarkEntryGrid::studentId(student);
            if (!id.isEmpty())
                studentIds << id;
        }
        auto reading = bulkMarksRecordsOf(args, studentIds);
        QHash<QString, QVariantMap> records = co_await std::move(reading);
        if (!self)
            co_return;
        m_records = std::move(records); // each field comes with the list
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed load does not stop here: the list is still built from what was read, and
        // loaded() is still emitted.
        NorvoSnackBar::show(this, u"تعذر تحميل الطلاب والدرجات: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // The fields have to exist before values can be put into them, so the order of these two calls
    // matters.
    showList();
    fillCurrentField();
    m_loading = false;
    m_progress->hide();
    m_scroll->show();
    emit loaded();
}

// Rebuilds the header and all cards from m_students and m_records; the values themselves come from
// fillCurrentField() afterwards.
void TeacherExamBulkMarksPage::showList()
{
    NorvoWidgetKit::clearLayout(m_list);
    m_grid->clear();

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    QLabel *heading = NorvoWidgetKit::boldLabel(m_args.gradeName + u" • شعبة "_s + m_args.sectionName, header, 1.1);
    heading->setObjectName(u"bulkMarksHeading"_s);
    headerColumn->addWidget(heading);
    headerColumn->addWidget(NorvoWidgetKit::label(
        QString::number(m_students.size()) + u" طالب • "_s + m_args.subjectName, u"bulkMarksSummary"_s, header));
    auto *kindRow = new QHBoxLayout;
    kindRow->setSpacing(10);
    m_kindChooser = new QComboBox(header);
    m_kindChooser->setObjectName(u"bulkMarksKind"_s);
    for (const QString &key : MarkKinds::keys())
        m_kindChooser->addItem(MarkKinds::label(key), key);
    // Chosen before the signal is connected, so filling the box and setting its start index do not
    // run the change handler.
    m_kindChooser->setCurrentIndex(int(MarkKinds::keys().indexOf(m_kind)));
    m_kindChooser->setEnabled(!m_saving);
    connect(m_kindChooser, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            changeMarkKey(m_kindChooser->itemData(index).toString());
    });
    kindRow->addWidget(NorvoWidgetKit::fieldLabel(u"نوع الدرجة"_s, m_kindChooser, header));
    kindRow->addWidget(m_kindChooser, 1);
    headerColumn->addLayout(kindRow);
    auto *headerCard = new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20);
    headerCard->setObjectName(u"bulkMarksHeader"_s);
    m_list->addWidget(headerCard);

    // A field for every student whose record was read, also when the load failed further on.
    m_grid->addCards(m_list, m_students, [this](const QString &id) { return m_records.contains(id); });
    m_grid->addSaveButton(m_list, u"حفظ كل الدرجات"_s);
    m_list->addStretch(1);
}

// Goes over all held records, including those without the current kind, since a field skipped here
// would go on showing the previous kind's value.
void TeacherExamBulkMarksPage::fillCurrentField()
{
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        m_grid->show(it.key(), MarkEntryRules::wholeValue(bulkMarksMapOf(it.value()).value(m_kind)));
}

void TeacherExamBulkMarksPage::changeMarkKey(const QString &key)
{
    // Unknown keys and the kind already shown are ignored, so the fields are not refilled without
    // need.
    if (!MarkKinds::isKind(key) || key == m_kind)
        return;
    m_kind = key;
    fillCurrentField();
}

// The chooser is null until showList() has run, hence the test. A chooser built while a save is
// running takes its state from m_saving instead.
void TeacherExamBulkMarksPage::setSaving(bool saving)
{
    m_saving = saving;
    if (m_kindChooser)
        m_kindChooser->setEnabled(!saving);
    m_grid->setSaving(saving);
}

// Works in stages: local checks, the backend save, refreshing the held records, notifications,
// then the message to the teacher. The paths that end early in the local checks also emit
// saveEnded().
QCoro::Task<> TeacherExamBulkMarksPage::saveAll()
{
    // A repeated request returns without a signal. Nothing suspends between this test and
    // setSaving(true), so two saves cannot both get past it.
    if (m_saving)
        co_return;
    QPointer self(this);

    // A sign or a letter refuses the whole save before anything is written; the fields keep it.
    const QStringList invalid = m_grid->invalidStudents();
    if (!invalid.isEmpty()) {
        NorvoSnackBar::show(this, MarkEntryGrid::invalidMessage(invalid));
        emit saveEnded();
        co_return;
    }
    const QList<MarkEntryGrid::Change> changes = m_grid->changes();
    if (changes.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد تغييرات للحفظ."_s);
        emit saveEnded();
        co_return;
    }

    // The edit limit, on the records as this screen holds them: nothing is written while any is locked.
    QStringList locked;
    for (const MarkEntryGrid::Change &change : changes) {
        const QVariantMap marks = bulkMarksMapOf(m_records.value(change.studentId));
        // Both conditions are needed. A stored 70 with a count of 1 may still be changed, with a
        // count of 2 it is locked; a kind absent from the map may be entered whatever its count.
        if (marks.contains(m_kind) && bulkMarksCountOf(bulkMarksCountersOf(marks), m_kind) >= 2)
            locked << MarkEntryGrid::studentName(change.student);
    }
    if (!locked.isEmpty()) {
        NorvoSnackBar::show(this, bulkMarksLockMessage(locked));
        emit saveEnded();
        co_return;
    }

    setSaving(true);
    // The save and what follows it may go on after the screen has closed: they use these copies only.
    const Arguments args = m_args;
    // m_kind cannot be read once the page is gone, and the reports must name the kind that was
    // saved.
    const QString kind = m_kind;
    QList<TeacherMarksService::ExamChange> request;
    for (const MarkEntryGrid::Change &change : changes)
        request.append({change.studentId, change.value});
    // One save, one transaction: the backend writes every change or, refusing one, none.
    QList<TeacherMarksService::Stored> stored;
    // The handlers below only keep the text, because C++ does not allow co_await inside a catch
    // block and a refusal needs another read.
    QString failure;
    QString refusal;
    auto saving = TeacherMarksService::saveExamKind(args, kind, request);
    try {
        stored = co_await std::move(saving);
    } catch (const NorvoBackendError &e) {
        // This code marks a refusal, whose message is shown to the teacher unchanged and leads to
        // a fresh read of the records. Other errors are reported as a failed save with a prefix.
        if (e.code() == u"42501"_s)
            refusal = e.message();
        else
            failure = NorvoWidgetKit::errorText(e);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure.isEmpty())
        qDebug().noquote() << "TeacherExamBulkMarksPage:" << failure;

    if (self && !refusal.isEmpty()) {
        // The records as stored now, so that the next attempt is answered here.
        QStringList changed;
        for (const MarkEntryGrid::Change &change : changes)
            changed << change.studentId;
        auto reading = bulkMarksRecordsOf(args, changed);
        try {
            const QHash<QString, QVariantMap> records = co_await std::move(reading);
            // Tested again because the page may have closed during the read.
            if (self) {
                for (auto it = records.cbegin(); it != records.cend(); ++it)
                    m_records.insert(it.key(), it.value());
            }
        } catch (const std::exception &e) {
            // Only logged: the records held before stay in place, and the refusal itself is still
            // shown below.
            qDebug().noquote() << "TeacherExamBulkMarksPage:" << NorvoWidgetKit::errorText(e);
        }
    }
    // The screen shows what was stored: a value brought into 0..100 shows as stored.
    if (self) {
        for (const TeacherMarksService::Stored &one : std::as_const(stored)) {
            m_records.insert(one.studentId, one.record);
            const std::optional<int> value = MarkEntryRules::wholeValue(bulkMarksMapOf(one.record).value(kind));
            // Only the kind on screen may change the visible field; otherwise the grid is just
            // told the new value.
            if (kind == m_kind)
                m_grid->show(one.studentId, value);
            else
                m_grid->remember(one.studentId, value);
        }
    }
    // Reports and pushes only for what the backend accepted.
    for (const TeacherMarksService::Stored &one : std::as_const(stored)) {
        // An id not among the changes gives an empty student map, for which notifyStudent() finds
        // no user and sends nothing.
        const auto change = std::find_if(changes.cbegin(), changes.cend(),
                                         [&one](const MarkEntryGrid::Change &c) { return c.studentId == one.studentId; });
        const QVariantMap student = change != changes.cend() ? change->student : QVariantMap();
        // Runs even when the page has closed. Both functions catch standard exceptions themselves,
        // so one failed message does not keep the remaining students from being told.
        if (one.secondChange)
            co_await notifySecondEdit(args, kind, one.newValue, one.oldValue, student, one.studentId);
        co_await notifyStudent(args, kind, student, one.studentId);
    }
    if (!self)
        co_return;
    if (!refusal.isEmpty())
        NorvoSnackBar::show(this, refusal);
    else if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"تعذر حفظ الدرجات: "_s + failure);
    else {
        // Narrowed to the changes the backend returned, so the note on values brought into range
        // does not mention an entry that was not stored.
        QList<MarkEntryGrid::Change> written;
        for (const MarkEntryGrid::Change &change : changes) {
            if (std::any_of(stored.cbegin(), stored.cend(),
                            [&change](const TeacherMarksService::Stored &one) { return one.studentId == change.studentId; }))
                written << change;
        }
        NorvoSnackBar::show(this, u"تم حفظ "_s + MarkKinds::label(kind) + u" لـ "_s + QString::number(stored.size())
                                      + u" طالب."_s + MarkEntryGrid::broughtIntoRangeText(written));
    }
    // Reached only after the notifications, so a new save cannot start while they are being sent.
    // The flag is cleared before saveEnded(), which lets a receiver start the next save at once.
    setSaving(false);
    emit saveEnded();
}

// Static and with parameters taken by value: the coroutine frame owns its copies, so the report
// can finish without the page.
QCoro::Task<> TeacherExamBulkMarksPage::notifySecondEdit(Arguments args, QString kind, std::optional<int> newValue,
                                                         QVariant oldValue, QVariantMap student, QString studentId)
{
    try {
        // Taken before the first suspension and joined with the student id below, so two reports
        // get different event ids even for the same student.
        const qint64 startedAt = NorvoClock::uniqueMicroseconds();
        const QString studentName = MarkEntryGrid::studentName(student);
        const QString label = MarkKinds::label(kind);

        const QStringList recipients = GradeChangeRecipients::ids(co_await GradeChangeRecipients::of(args.schoolId, true));

        // The old value comes before the arrow and the new one after it: 60 changed to 75 reads
        // "60 ← 75", a missing old value appears as "-", and a cleared mark gets the word for
        // deleted.
        const QString message = u"تم تغيير درجة الطالب "_s + studentName + u" في مادة "_s + args.subjectName + u". "_s
                                + label + u": "_s
                                + (NorvoDocumentValues::isNullValue(oldValue) ? u"-"_s : RecordText::of(oldValue))
                                + u" ← "_s + (newValue ? QString::number(*newValue) : u"محذوفة"_s);
        const QString eventId = u"gradeChange_"_s + QString::number(startedAt) + u'_' + studentId;
        const QString title = u"تغيير درجة طالب"_s;
        const QVariantMap data{
            {u"type"_s, u"gradeChange"_s},
            {u"eventId"_s, eventId},
            {u"studentId"_s, studentId},
            {u"schoolId"_s, args.schoolId},
            {u"subjectName"_s, args.subjectName},
        };
        co_await GradeChangeRecipients::tell(recipients, title, message, data, studentName);
    } catch (const std::exception &e) {
        // Ends here with a log line, since the mark is already stored and the caller still has
        // other students to notify.
        qDebug().noquote() << "TeacherExamBulkMarksPage:" << u"the change report failed: "_s + NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> TeacherExamBulkMarksPage::notifyStudent(Arguments args, QString kind, QVariantMap student, QString studentId)
{
    // A student record without a linked user has nobody to push to, which is a normal case and not
    // logged.
    const QString userUid = RecordText::of(student, u"userUid"_s).trimmed();
    if (userUid.isEmpty())
        co_return;
    const QVariantMap data{
        {u"type"_s, u"marks"_s},
        {u"studentId"_s, studentId},
        {u"schoolId"_s, args.schoolId},
        {u"subjectName"_s, args.subjectName},
    };
    try {
        co_await NorvoPushSender::toUser(userUid, u"تحديث درجة "_s + args.subjectName,
                                         u"تم تحديث درجتك في "_s + MarkKinds::label(kind) + u" لمادة "_s + args.subjectName + u"."_s,
                                         data);
    } catch (const std::exception &e) {
        // A push that fails leaves the save successful; the teacher's message does not mention it.
        qDebug().noquote() << "TeacherExamBulkMarksPage:" << u"the saved-mark push failed: "_s + NorvoWidgetKit::errorText(e);
    }
}
