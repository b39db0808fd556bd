/*
 * Lets a manager choose a grade and a section, write an exam timetable for them, save it to
 * Firestore and push a notice to the section's students. Two live streams feed the panel: the
 * school's student records supply the grades and sections on offer, and its stored schedules
 * supply the saved list. The choices and the open draft live in member fields, and the rebuild
 * functions recreate the widgets from them, so a change goes into the fields first and is redrawn
 * second. The id of the schedule being edited decides whether a save creates or updates. Writes
 * are coroutines, and the panel may be destroyed while they wait.
 */
#include "timetables/manager_exam_schedule_panel.h"

#include "dovrane_theme.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "timetables/timetables_delete_question.h"
#include "timetables/timetables_small_ring.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The live list, the save, the completion mark and the deletion all use this name; they must
// agree, or a saved schedule would not turn up in the list below the editor.
const QString kExamCollection = u"exam_schedules"_s;
// Shown for a section whose student record has a section id but no section name.
const QString kExamNoSection = u"بدون شعبة"_s;

// Trimming makes values that differ only in outer spaces count as one grade or section when the
// choosers are built.
QString examText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The saved time of a schedule for ordering; a missing or unreadable one counts as the epoch.
qint64 examUpdatedMicros(const QVariantMap &schedule)
{
    // The value may be a Timestamp or text, so its type is tested before it is read as text.
    const QVariant value = schedule.value(u"updatedAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().microsecondsSinceEpoch();
    if (const std::optional<Timestamp> parsed = Timestamp::parse(RecordText::of(value).trimmed()))
        return parsed->microsecondsSinceEpoch();
    return 0;
}

// The variant is a theme style name; the buttons here use outlined, filled and text.
QPushButton *examButton(const QString &text, const QString &objectName, const QString &variant, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    DovraneTheme::setVariant(button, variant);
    return button;
}

// The text goes in through the constructor, before a caller connects textChanged, so filling the
// field does not echo back into the draft.
QLineEdit *examField(const QString &text, const QString &placeholder, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    NorvoWidgetKit::setUpTextBox(field);
    return field;
}

} // namespace

// Builds the fixed frame once, then opens the streams. The three slots stay empty here; the
// choosers appear with the first student list, the editor and the saved list once a section is
// chosen.
ManagerExamSchedulePanel::ManagerExamSchedulePanel(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerExamSchedulePanel"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);

    m_loading = new QProgressBar(this);
    m_loading->setObjectName(u"examLoading"_s);
    // An equal minimum and maximum turns the bar into a busy indicator without a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);

    QVBoxLayout *column = nullptr;
    m_scroll = DovraneScrollList::column(u"examList"_s, QMargins(16, 8, 16, 16), 14, &column, this);
    // Stays hidden until showStudents swaps it for the progress bar, so the choosers are not seen
    // before there is data for them.
    m_scroll->hide();
    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    auto *title = NorvoWidgetKit::label(u"إدارة جدول الامتحانات"_s, u"examHeaderTitle"_s, header);
    title->setFont(NorvoWidgetKit::bold(title->font(), 1.2));
    headerColumn->addWidget(title);
    headerColumn->addWidget(NorvoWidgetKit::label(u"اختر الصف والشعبة، ثم أنشئ جدولاً بعنوان واضح للطلاب."_s,
                                                  u"examHeaderText"_s, header));
    column->addWidget(new DovraneWatermarkCard(header));
    // Separate slots let one part be cleared and redrawn without touching the widgets of the other
    // two.
    m_choosers = new QVBoxLayout;
    m_editor = new QVBoxLayout;
    m_saved = new QVBoxLayout;
    for (QVBoxLayout *part : {m_choosers, m_editor, m_saved}) {
        part->setSpacing(12);
        column->addLayout(part);
    }
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loading, 0, Qt::AlignCenter);
    layout->addWidget(m_scroll, 1);

    // Both streams filter on the school id, so the grades and the saved list come from this
    // school's records. The members keep the streams alive after the constructor ends.
    m_studentsStream = NorvoDocumentStore::streamCollection(u"students"_s, {{u"schoolId"_s, m_schoolId}});
    connect(m_studentsStream.data(), &NorvoCollectionStream::documents, this, &ManagerExamSchedulePanel::showStudents);
    m_schedulesStream = NorvoDocumentStore::streamCollection(kExamCollection, {{u"schoolId"_s, m_schoolId}});
    connect(m_schedulesStream.data(), &NorvoCollectionStream::documents, this,
            &ManagerExamSchedulePanel::showSchedules);
    // A failed list of saved schedules reads as an empty one; a failed students list keeps the
    // progress indicator.
    connect(m_schedulesStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "ManagerExamSchedulePanel:" << message;
        showSchedules({});
    });
    connect(m_studentsStream.data(), &NorvoCollectionStream::error, this,
            [](const QString &message) { qDebug().noquote() << "ManagerExamSchedulePanel:" << message; });
}

ManagerExamSchedulePanel::~ManagerExamSchedulePanel() = default;

// ---------------------------------------------------------------------------------------------
// Dates and items

QString ManagerExamSchedulePanel::_dayName(const QDate &date)
{
    // The list starts with Monday because QDate::dayOfWeek counts from 1 for Monday to 7 for
    // Sunday. A Friday gives 5, so index 4, which is الجمعة.
    static const QStringList names{u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                   u"الجمعة"_s,  u"السبت"_s,    u"الأحد"_s};
    const int weekday = date.dayOfWeek();
    // An invalid date has weekday 0 and gives an empty name instead of an index of -1.
    return weekday >= 1 && weekday <= 7 ? names.at(weekday - 1) : QString();
}

// Text for people, without padding: 5 March 2026 gives 5/3/2026. It does not sort by time; isoDate
// is the form used for that.
QString ManagerExamSchedulePanel::_dateText(const QDate &date)
{
    return u"%1/%2/%3"_s.arg(date.day()).arg(date.month()).arg(date.year());
}

// Zero-padded and of fixed width, so comparing two results as text orders them by date;
// _itemsForSave sorts on this. 5 March 2026 gives 2026-03-05T00:00:00.000.
QString ManagerExamSchedulePanel::isoDate(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd"_s) + u"T00:00:00.000"_s;
}

// Reads a date back from a Timestamp, a QDateTime or text. Empty or unreadable text gives no date,
// and the row then shows the prompt to choose one.
std::optional<QDate> ManagerExamSchedulePanel::storedDate(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().date();
    // Converted to local time before the day is taken, since the day can differ: 22:00 UTC is
    // already 01:00 of the next day at UTC+3.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toLocalTime().date();
    const QString text = RecordText::of(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Dates saved by this panel are text from isoDate, so they come back through this branch.
    if (const std::optional<Timestamp> parsed = Timestamp::parse(text)) {
        const QDate day = parsed->toDate().date();
        if (day.isValid())
            return day;
    }
    return std::nullopt;
}

// Turns the drafts into the stored list, ordered by date. An empty result means that no row is
// complete, which _save refuses.
QVariantList ManagerExamSchedulePanel::_itemsForSave(const QList<_ExamRowDraft> &rows)
{
    QList<QVariantMap> items;
    for (const _ExamRowDraft &row : rows) {
        const QString lesson = row.lesson.trimmed();
        const QString subject = row.subject.trimmed();
        // A row without a valid date, a lesson or a subject is left out and does not block the
        // others: of three rows with one subject blank, two are stored. The note may stay empty.
        if (!row.date || !row.date->isValid() || lesson.isEmpty() || subject.isEmpty())
            continue;
        // Day name, sortable date and readable date all come from the same QDate, so they cannot
        // disagree. rowsOfSchedule reads back `date` alone and the other two are derived again at
        // the next save.
        items.append({{u"day"_s, _dayName(*row.date)},
                      {u"date"_s, isoDate(*row.date)},
                      {u"dateText"_s, _dateText(*row.date)},
                      {u"lessonName"_s, lesson},
                      {u"subjectName"_s, subject},
                      {u"note"_s, row.note.trimmed()},
                      {u"isCompleted"_s, row.completed}});
    }
    // The stable sort keeps exams of the same day in the order they were entered. It orders the
    // stored list; the rows in the editor keep their places.
    std::stable_sort(items.begin(), items.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"date"_s).toString() < b.value(u"date"_s).toString();
    });
    QVariantList list;
    for (const QVariantMap &item : items)
        list.append(item);
    return list;
}

// The reverse of _itemsForSave: makes editable drafts from a stored schedule and returns at least
// one row.
QList<ManagerExamSchedulePanel::_ExamRowDraft> ManagerExamSchedulePanel::rowsOfSchedule(const QVariantMap &data)
{
    QList<_ExamRowDraft> rows;
    const QVariant items = data.value(u"items"_s);
    if (NorvoDocumentValues::isList(items)) {
        for (const QVariant &element : items.toList()) {
            // An element that is not a map has no fields to read, so it is passed over and gets no
            // row.
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap item = element.toMap();
            _ExamRowDraft row;
            row.date = storedDate(item.value(u"date"_s));
            row.lesson = RecordText::of(item, u"lessonName"_s);
            row.subject = RecordText::of(item, u"subjectName"_s);
            row.note = RecordText::of(item, u"note"_s);
            const QVariant completed = item.value(u"isCompleted"_s);
            // Only a real boolean true counts as completed; a text "true", a number or a missing
            // value reads as not completed.
            row.completed = completed.metaType() == QMetaType::fromType<bool>() && completed.toBool();
            rows.append(row);
        }
    }
    // A schedule without usable items opens with one blank row to fill in, unlike a cleared
    // editor, which has no rows and offers the button for the first exam.
    if (rows.isEmpty())
        rows.append(_ExamRowDraft{});
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Live lists and the selection

void ManagerExamSchedulePanel::showStudents(const QList<QVariantMap> &students)
{
    // Runs again whenever the stream delivers a list. It redraws the choosers but not the editor,
    // so a draft in progress survives a change to the student records.
    m_students = students;
    m_studentsArrived = true;
    QStringList grades;
    for (const QVariantMap &student : m_students) {
        const QString grade = examText(student, u"gradeName"_s);
        // Many students share a grade, so a name is added the first time it is met; blank grades
        // are not offered.
        if (!grade.isEmpty() && !grades.contains(grade))
            grades.append(grade);
    }
    // The comparison follows the academic order of the grades, which plain text order would not
    // give.
    std::sort(grades.begin(), grades.end(),
              [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    m_grades = grades;
    m_loading->hide();
    m_scroll->show();
    rebuildChoosers();
}

// Replaces the whole list and redraws the saved tiles alone; the editor keeps its unsaved text
// even when the open schedule is among the changes.
void ManagerExamSchedulePanel::showSchedules(const QList<QVariantMap> &schedules)
{
    m_schedules = schedules;
    rebuildSaved();
}

// Changing the grade drops the section, because the sections on offer are those of one grade. The
// draft goes as well: keeping its id would let the next save move the open schedule to another
// grade.
void ManagerExamSchedulePanel::chooseGrade(const QString &grade)
{
    m_gradeName = grade;
    m_sectionId.reset();
    m_sectionName.reset();
    // Passing false skips a redraw here, since rebuildEditor follows once the state is complete.
    _clearEditor(false);
    rebuildChoosers();
    rebuildEditor();
    rebuildSaved();
}

void ManagerExamSchedulePanel::chooseSection(const QString &sectionId)
{
    m_sectionId = sectionId;
    m_sectionName.reset();
    // Takes the name from the list made by the last rebuildChoosers, so this must run before that
    // function clears and refills it. An unknown id leaves the name unset, and a save then stores
    // it as empty text.
    for (const auto &[id, name] : m_sections) {
        if (id == sectionId)
            m_sectionName = name;
    }
    _clearEditor(false);
    rebuildChoosers();
    rebuildEditor();
    rebuildSaved();
}

// School, grade and section must all be equal as text. An unset choice compares as an empty
// string, but rebuildSaved returns before asking in that case.
bool ManagerExamSchedulePanel::_matchesSchedule(const QVariantMap &data) const
{
    return RecordText::of(data, u"schoolId"_s) == m_schoolId
           && RecordText::of(data, u"gradeName"_s) == m_gradeName.value_or(QString())
           && RecordText::of(data, u"sectionId"_s) == m_sectionId.value_or(QString());
}

QList<QVariantMap> ManagerExamSchedulePanel::savedSchedules() const
{
    QList<QVariantMap> matching;
    for (const QVariantMap &schedule : m_schedules) {
        if (_matchesSchedule(schedule))
            matching.append(schedule);
    }
    // Newest first, as the comparison is reversed. Schedules with equal times, including those
    // that count as the epoch, keep the order in which the stream gave them.
    std::stable_sort(matching.begin(), matching.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return examUpdatedMicros(a) > examUpdatedMicros(b);
    });
    return matching;
}

// ---------------------------------------------------------------------------------------------
// The editor's state

void ManagerExamSchedulePanel::_loadForEdit(const QString &id, const QVariantMap &data)
{
    // Replaces whatever draft is open. Setting the id turns the next save into an update and makes
    // the rows show their completion strips, so it has to be set before the redraw.
    m_title = RecordText::of(data, u"title"_s);
    m_rows = rowsOfSchedule(data);
    m_editingId = id;
    rebuildEditor();
}

// Clearing the id makes the next save create a new document. Callers that redraw the editor
// themselves pass false for `notify`.
void ManagerExamSchedulePanel::_clearEditor(bool notify)
{
    m_rows.clear();
    m_title.clear();
    m_editingId.clear();
    if (notify)
        rebuildEditor();
}

void ManagerExamSchedulePanel::_addRow()
{
    m_rows.append(_ExamRowDraft{});
    rebuildEditor();
}

void ManagerExamSchedulePanel::_removeRow(int index)
{
    // The call is queued from a button that captured its index earlier, so the rows may have
    // become fewer by the time it runs.
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    // The later rows have moved up by one, and the redraw gives their cards and handlers the new
    // indices.
    rebuildEditor();
}

// ---------------------------------------------------------------------------------------------
// Writes

QCoro::Task<> ManagerExamSchedulePanel::_save()
{
    // QPointer turns null when the panel is destroyed, so it is tested after a wait and before
    // members are touched again.
    QPointer self(this);
    // The checks run before anything is marked as saving or written. A refusal still emits
    // saveFinished, so a listener learns that the attempt has ended.
    if (!m_gradeName || !m_sectionId) {
        NorvoSnackBar::show(this, u"اختر الصف والشعبة أولاً"_s);
        emit saveFinished();
        co_return;
    }
    const QString title = m_title.trimmed();
    if (title.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب اسم الجدول، مثلاً: الشهر الأول - الفصل الأول"_s);
        emit saveFinished();
        co_return;
    }
    const QVariantList items = _itemsForSave(m_rows);
    if (items.isEmpty()) {
        NorvoSnackBar::show(this, u"أكمل التاريخ والدرس واسم المادة لامتحان واحد على الأقل"_s);
        emit saveFinished();
        co_return;
    }
    // Set before the redraw, which then draws the save button disabled with the busy ring beside
    // it.
    m_saving = true;
    rebuildEditor();

    const CollectionReference schedules = NorvoFirestoreCompat::instance().collection(kExamCollection);
    const bool creating = m_editingId.isEmpty();
    // doc() without an argument makes a reference with a fresh id before anything is written, so
    // creating and updating can share the same set call below.
    const DocumentReference reference = creating ? schedules.doc() : schedules.doc(m_editingId);
    const QString gradeName = *m_gradeName;
    const QString sectionId = *m_sectionId;
    // The server fills in the time of the write, so the newest-first order of the saved list does
    // not depend on the clocks of different devices.
    QVariantMap data{{u"schoolId"_s, m_schoolId},
                     {u"schoolName"_s, m_schoolName},
                     {u"gradeName"_s, gradeName},
                     {u"sectionId"_s, sectionId},
                     {u"sectionName"_s, m_sectionName.value_or(QString())},
                     {u"title"_s, title},
                     {u"items"_s, items},
                     {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    // Written at creation alone; the merging write below leaves the stored value in place on an
    // update.
    if (creating)
        data.insert(u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    QString failure;
    try {
        co_await reference.set(data, SetOptions{true});
    } catch (const std::exception &e) {
        // The message is kept and shown further down, after the test that the panel still exists,
        // because the write may fail when the panel is already gone.
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_saving = false;
        rebuildEditor();
        NorvoSnackBar::show(this, u"تعذر حفظ جدول الامتحانات: "_s + failure);
        emit saveFinished();
        co_return;
    }
    // From here the draft belongs to the document just written, so saving again updates it and
    // does not create a second one.
    m_editingId = reference.id();
    // The saving flag stays set until the push has ended too, so the button remains disabled for
    // both steps.
    co_await notifyStudents(reference.id(), title);
    if (!self)
        co_return;
    m_saving = false;
    NorvoSnackBar::show(this, u"تم حفظ جدول الامتحانات وإرسال الإشعار للطلاب"_s);
    rebuildEditor();
    emit saveFinished();
}

// The section's students with an account get a push; no notice record is written. A failure only
// reaches the debug output.
QCoro::Task<> ManagerExamSchedulePanel::notifyStudents(QString scheduleId, QString title)
{
    const QString gradeName = m_gradeName.value_or(QString());
    const QString sectionId = m_sectionId.value_or(QString()).trimmed();
    try {
        // The students are queried afresh by school and grade; the section is compared in the
        // loop, where both sides are trimmed.
        const QVariantMap ofGrade{{u"schoolId"_s, m_schoolId}, {u"gradeName"_s, gradeName}};
        const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofGrade);
        QStringList recipients;
        for (const QVariantMap &student : students) {
            if (examText(student, u"sectionId"_s) != sectionId)
                continue;
            const QString uid = examText(student, u"userUid"_s);
            // Two student records with the same account give one recipient, so the account is not
            // listed twice.
            if (!uid.isEmpty() && !recipients.contains(uid))
                recipients.append(uid);
        }
        if (recipients.isEmpty())
            co_return;
        // The time in microseconds makes the event id differ from one save to the next of the same
        // schedule: schedule abc at 1700000000000000 gives examSchedule_1700000000000000_abc.
        const QVariantMap pushData{
            {u"type"_s, u"examScheduleUpdate"_s},
            {u"eventId"_s, u"examSchedule_"_s + QString::number(NorvoClock::nowMicroseconds()) + u'_' + scheduleId},
            {u"examScheduleId"_s, scheduleId},
            {u"schoolId"_s, m_schoolId},
            {u"gradeName"_s, gradeName},
            {u"sectionId"_s, m_sectionId.value_or(QString())},
            {u"title"_s, title},
            {u"senderRole"_s, u"manager"_s}};
        co_await NorvoPushSender::toUsers(recipients, u"تم تحديث جدول الامتحانات"_s, title, pushData);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ManagerExamSchedulePanel: exam schedule push:" << NorvoWidgetKit::errorText(e);
    }
}

// Shows the new state at once, then writes it, and puts the old flag back if the write fails.
QCoro::Task<> ManagerExamSchedulePanel::_setExamItemCompleted(int index, bool completed)
{
    QPointer self(this);
    // A schedule that has not been saved has no document to update; the index may also be out of
    // date.
    if (m_editingId.isEmpty() || index < 0 || index >= m_rows.size()) {
        emit completionFinished();
        co_return;
    }
    const bool before = m_rows[index].completed;
    m_rows[index].completed = completed;
    rebuildEditor();
    const DocumentReference reference = NorvoFirestoreCompat::instance().collection(kExamCollection).doc(m_editingId);
    // Kept for the comparison after the wait, when another schedule may be open in the editor.
    const QString editing = m_editingId;
    QString failure;
    try {
        // The flag sits inside the items list, which is written whole, so the other rows go along
        // as they stand in the editor. The title is not part of this write, and merging keeps the
        // stored one.
        const QVariantMap completion{{u"items"_s, _itemsForSave(m_rows)},
                                     {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
        co_await reference.set(completion, SetOptions{true});
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        NorvoSnackBar::show(this, completed ? u"تم تسجيل الامتحان كمُنجز"_s : u"تم التراجع عن إنجاز الامتحان"_s);
    } else {
        // The rows may have changed meanwhile; put the flag back only on the row still there.
        if (m_editingId == editing && index < m_rows.size())
            m_rows[index].completed = before;
        rebuildEditor();
        NorvoSnackBar::show(this, u"تعذر تحديث حالة الامتحان: "_s + failure);
    }
    emit completionFinished();
}

// The id is taken by value so that it lives in the coroutine while the question and the deletion
// are pending. Nothing here removes the tile; it goes when the live list delivers the change.
QCoro::Task<> ManagerExamSchedulePanel::_deleteSchedule(QString id)
{
    QPointer self(this);
    auto asking = TimetablesDeleteQuestion::ask(this, u"حذف جدول الامتحانات"_s, u"هل تريد حذف هذا الجدول؟"_s, u"exam"_s);
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    if (confirmed) {
        auto removing = TimetablesDeleteQuestion::removeRecord(kExamCollection, id);
        const QString failure = co_await std::move(removing);
        if (!self)
            co_return;
        // If the deleted schedule is open, the draft is cleared with it; with the old id kept, the
        // next save would write that document again.
        if (!failure.isEmpty())
            NorvoSnackBar::show(this, u"تعذر حذف جدول الامتحانات: "_s + failure);
        else if (m_editingId == id)
            _clearEditor(true);
    }
    emit deletionFinished();
}

QCoro::Task<> ManagerExamSchedulePanel::pickDate(int index)
{
    QPointer self(this);
    if (index < 0 || index >= m_rows.size())
        co_return;
    // The choice runs from 1 January of last year to 1 January three years ahead: in 2026, from 1
    // January 2025 to 1 January 2029. The picker starts at the row's date, or today if it has
    // none.
    const int year = QDate::currentDate().year();
    NorvoDatePicker::Options options{m_rows.at(index).date.value_or(QDate::currentDate()),
                                     QDate(year - 1, 1, 1),
                                     QDate(year + 3, 1, 1),
                                     u"اختر التاريخ"_s,
                                     u"اختيار"_s,
                                     u"إلغاء"_s};
    const std::optional<QDate> picked = co_await NorvoDatePicker::pick(this, options);
    // Rows may have been removed while the picker was open, so the upper bound is tested again. A
    // cancelled choice leaves the date as it was.
    if (!self || !picked || index >= m_rows.size())
        co_return;
    m_rows[index].date = *picked;
    rebuildEditor();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ManagerExamSchedulePanel::rebuildChoosers()
{
    NorvoWidgetKit::clearLayout(m_choosers);
    // The sections are worked out again from the students of the chosen grade. Without a grade the
    // list stays empty and its chooser is disabled.
    m_sections.clear();
    if (m_gradeName) {
        for (const QVariantMap &student : m_students) {
            const QString sectionId = examText(student, u"sectionId"_s);
            if (examText(student, u"gradeName"_s) != *m_gradeName || sectionId.isEmpty())
                continue;
            QString name = examText(student, u"sectionName"_s);
            if (name.isEmpty())
                name = kExamNoSection;
            // One entry per section id, in order of first appearance, with the name from the last
            // record: two students of section s1 named أ and then ب give a single entry named ب.
            const auto found = std::find_if(m_sections.begin(), m_sections.end(),
                                            [&](const auto &entry) { return entry.first == sectionId; });
            if (found == m_sections.end())
                m_sections.append({sectionId, name});
            else
                found->second = name;
        }
    }

    auto *grade = new QComboBox;
    grade->setObjectName(u"examGradeChooser"_s);
    grade->setPlaceholderText(u"الصف"_s);
    for (const QString &name : m_grades)
        grade->addItem(name, name);
    // If the chosen grade is no longer in the list, indexOf gives -1 and the box shows its
    // placeholder.
    grade->setCurrentIndex(m_gradeName ? int(m_grades.indexOf(*m_gradeName)) : -1);
    // `activated` fires when the user picks an entry and not on setCurrentIndex, so rebuilding the
    // box does not trigger another choice.
    connect(grade, &QComboBox::activated, this, [this, grade](int index) {
        const QString chosen = grade->itemData(index).toString();
        // chooseGrade clears the layout that holds this very box, so it is queued to run after the
        // box has finished sending its signal. The text is copied out first for the same reason.
        QMetaObject::invokeMethod(this, [this, chosen] { chooseGrade(chosen); }, Qt::QueuedConnection);
    });

    auto *section = new QComboBox;
    section->setObjectName(u"examSectionChooser"_s);
    section->setPlaceholderText(u"الشعبة"_s);
    int sectionIndex = -1;
    for (const auto &[id, name] : m_sections) {
        // The count before adding is the index that the new entry is about to get.
        if (m_sectionId && id == *m_sectionId)
            sectionIndex = section->count();
        section->addItem(name, id);
    }
    section->setCurrentIndex(sectionIndex);
    section->setEnabled(m_gradeName.has_value());
    connect(section, &QComboBox::activated, this, [this, section](int index) {
        const QString chosen = section->itemData(index).toString();
        QMetaObject::invokeMethod(this, [this, chosen] { chooseSection(chosen); }, Qt::QueuedConnection);
    });

    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    auto *gradeBox = new QVBoxLayout;
    gradeBox->addWidget(NorvoWidgetKit::fieldLabel(u"الصف"_s, grade, nullptr));
    gradeBox->addWidget(grade);
    auto *sectionBox = new QVBoxLayout;
    sectionBox->addWidget(NorvoWidgetKit::fieldLabel(u"الشعبة"_s, section, nullptr));
    sectionBox->addWidget(section);
    line->addLayout(gradeBox, 1);
    line->addLayout(sectionBox, 1);
    // The host widget takes ownership of the labels and boxes in the nested layouts, so deleting
    // it removes them all together.
    auto *host = new QWidget;
    host->setLayout(line);
    m_choosers->addWidget(host);
}

void ManagerExamSchedulePanel::rebuildEditor()
{
    NorvoWidgetKit::clearLayout(m_editor);
    // A draft belongs to one grade and section, so nothing can be edited until both are chosen.
    if (!m_gradeName || !m_sectionId)
        return;

    auto *title = examField(m_title, u"مثلاً: الشهر الأول - الفصل الأول"_s, u"examTitle"_s, nullptr);
    // Keystrokes update the field without a redraw; a rebuild here would replace the box while the
    // user is typing in it.
    connect(title, &QLineEdit::textChanged, this, [this](const QString &text) { m_title = text; });
    m_editor->addWidget(NorvoWidgetKit::fieldLabel(u"اسم جدول الامتحانات"_s, title, nullptr));
    m_editor->addWidget(title);

    if (m_rows.isEmpty()) {
        auto *first = examButton(u"إضافة أول امتحان"_s, u"examAddFirst"_s, u"outlined"_s, nullptr);
        connect(first, &QPushButton::clicked, this, [this] {
            // Queued because _addRow rebuilds the layout that holds the clicked button.
            QMetaObject::invokeMethod(this, [this] { _addRow(); }, Qt::QueuedConnection);
        });
        m_editor->addWidget(first);
    }
    for (int i = 0; i < m_rows.size(); ++i)
        m_editor->addWidget(rowCard(i));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *add = examButton(u"إضافة مادة"_s, u"examAddRow"_s, u"outlined"_s, nullptr);
    connect(add, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { _addRow(); }, Qt::QueuedConnection);
    });
    buttons->addWidget(add);
    auto *save = examButton(m_editingId.isEmpty() ? u"حفظ وإرسال"_s : u"تحديث وإرسال"_s, u"examSave"_s, u"filled"_s,
                            nullptr);
    save->setEnabled(!m_saving);
    connect(save, &QPushButton::clicked, this, [this] {
        // Tested here as well as through the disabled button, so a second save cannot start while
        // one is running.
        if (!m_saving)
            QCoro::connect(_save(), this, [] {});
    });
    buttons->addWidget(save, 1);
    if (m_saving)
        buttons->addWidget(TimetablesSmallRing::create(u"examSaveBusy"_s, nullptr));
    if (!m_editingId.isEmpty()) {
        auto *fresh = examButton(u"جدول جديد"_s, u"examNewSchedule"_s, u"outlined"_s, nullptr);
        connect(fresh, &QPushButton::clicked, this, [this] {
            QMetaObject::invokeMethod(this, [this] { _clearEditor(true); }, Qt::QueuedConnection);
        });
        buttons->addWidget(fresh);
    }
    auto *host = new QWidget;
    host->setLayout(buttons);
    m_editor->addWidget(host);
}

QWidget *ManagerExamSchedulePanel::rowCard(int index)
{
    // The reference serves only while the card is being built. The handlers capture the index
    // instead, since adding or removing rows can move or destroy the element it refers to.
    const _ExamRowDraft &row = m_rows.at(index);
    // Object names count from zero while the visible number counts from one: index 0 gives
    // examRow_0 and shows 1.
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    content->setObjectName(u"examRow"_s + suffix);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *number = NorvoWidgetKit::boldLabel(QString::number(index + 1), content);
    number->setObjectName(u"examRowNumber"_s + suffix);
    top->addWidget(number);
    top->addWidget(NorvoWidgetKit::boldLabel(u"مادة امتحانية"_s, content), 1);
    auto *remove = new QToolButton(content);
    remove->setObjectName(u"examRowDelete"_s + suffix);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setToolTip(u"حذف السطر"_s);
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this, index] {
        QMetaObject::invokeMethod(this, [this, index] { _removeRow(index); }, Qt::QueuedConnection);
    });
    top->addWidget(remove);
    column->addLayout(top);

    // A row dated 6 March 2026 reads الجمعة  •  6/3/2026.
    const QString dateLabel = row.date ? _dayName(*row.date) + u"  •  "_s + _dateText(*row.date) : u"اختر التاريخ"_s;
    auto *date = examButton(dateLabel, u"examRowDate"_s + suffix, u"outlined"_s, content);
    connect(date, &QPushButton::clicked, this, [this, index] { QCoro::connect(pickDate(index), this, [] {}); });
    column->addWidget(date);

    auto *lesson = examField(row.lesson, u"مثلاً: الدرس الثالث أو الحصة الرابعة"_s, u"examRowLesson"_s + suffix, content);
    connect(lesson, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        // The bound is checked because the field may still exist after its row has gone. The text
        // goes into the draft and is not stored until a save or a completion mark.
        if (index < m_rows.size())
            m_rows[index].lesson = text;
    });
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الدرس / الحصة"_s, lesson, content));
    column->addWidget(lesson);

    auto *subject = examField(row.subject, QString(), u"examRowSubject"_s + suffix, content);
    connect(subject, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        if (index < m_rows.size())
            m_rows[index].subject = text;
    });
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المادة"_s, subject, content));
    column->addWidget(subject);

    auto *note = new QPlainTextEdit(row.note, content);
    note->setObjectName(u"examRowNote"_s + suffix);
    note->setPlaceholderText(u"مثلاً: من صفحة 20 إلى صفحة 35، أو الفصل الثاني كاملاً"_s);
    NorvoWidgetKit::setUpTextBox(note, 2, 4);
    // QPlainTextEdit sends this signal without the text, so the handler reads it from the widget.
    connect(note, &QPlainTextEdit::textChanged, this, [this, index, note] {
        if (index < m_rows.size())
            m_rows[index].note = note->toPlainText();
    });
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المادة الداخلة / ملاحظة"_s, note, content));
    column->addWidget(note);

    // Completion is written to an existing document, so the strip appears once the schedule has
    // been saved or loaded.
    if (!m_editingId.isEmpty()) {
        auto *strip = new QFrame(content);
        strip->setObjectName(u"examRowCompletion"_s + suffix);
        auto *line = new QHBoxLayout(strip);
        line->setContentsMargins(10, 6, 10, 6);
        if (row.completed) {
            // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule
            // would give the label inside the same background and rounding.
            strip->setStyleSheet(u"QFrame#examRowCompletion%1 { background: #E3F4E8; border-radius: 10px; }"_s.arg(suffix));
            auto *done = NorvoWidgetKit::label(u"تم إنجاز هذا الامتحان"_s, u"examRowDone"_s + suffix, strip);
            line->addWidget(done, 1);
            auto *undo = examButton(u"تراجع"_s, u"examRowUndo"_s + suffix, u"text"_s, strip);
            connect(undo, &QPushButton::clicked, this, [this, index] {
                QCoro::connect(_setExamItemCompleted(index, false), this, [] {});
            });
            line->addWidget(undo);
        } else {
            auto *box = new QCheckBox(u"تحديد الامتحان كمُنجز"_s, strip);
            box->setObjectName(u"examRowComplete"_s + suffix);
            // The box is built unchecked and for open exams alone; ticking it redraws the card
            // with the completed strip and its undo button in place of the box.
            connect(box, &QCheckBox::toggled, this, [this, index](bool checked) {
                QCoro::connect(_setExamItemCompleted(index, checked), this, [] {});
            });
            line->addWidget(box, 1);
        }
        column->addWidget(strip);
    }
    return new DovraneWatermarkCard(content, QMargins(14, 14, 14, 14), Qt::white, std::nullopt, 18);
}

void ManagerExamSchedulePanel::rebuildSaved()
{
    NorvoWidgetKit::clearLayout(m_saved);
    if (!m_gradeName || !m_sectionId)
        return;
    // Filtered again on each redraw, so a new snapshot and a new choice of section both lead to
    // the right tiles and count.
    const QList<QVariantMap> saved = savedSchedules();
    auto *heading = new QHBoxLayout;
    auto *headingLabel = NorvoWidgetKit::boldLabel(u"الجداول المحفوظة"_s, nullptr, 1.1);
    heading->addWidget(headingLabel, 1);
    auto *count = NorvoWidgetKit::boldLabel(QString::number(saved.size()), nullptr);
    count->setObjectName(u"examSavedCount"_s);
    heading->addWidget(count);
    auto *headingHost = new QWidget;
    headingHost->setLayout(heading);
    m_saved->addWidget(headingHost);

    if (saved.isEmpty()) {
        m_saved->addWidget(
            NorvoWidgetKit::centredLabel(u"لا يوجد جدول امتحانات محفوظ لهذه الشعبة بعد."_s, u"examSavedEmpty"_s, nullptr));
        return;
    }
    for (int i = 0; i < saved.size(); ++i) {
        // Copied so that the tile's handler owns the data it was drawn from; a reference into the
        // local list would dangle once this function returns.
        const QVariantMap schedule = saved.at(i);
        const QString id = RecordText::documentId(schedule);
        const QString suffix = u"_"_s + QString::number(i);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        const QString title = RecordText::of(schedule, u"title"_s, u"جدول امتحانات"_s);
        auto *titleLabel = NorvoWidgetKit::boldLabel(title, content);
        titleLabel->setObjectName(u"examSavedTitle"_s + suffix);
        texts->addWidget(titleLabel);
        const QVariant items = schedule.value(u"items"_s);
        // Counts the elements of the stored list; a missing list or a value of another type counts
        // as 0.
        const qsizetype itemCount = NorvoDocumentValues::isList(items) ? items.toList().size() : 0;
        texts->addWidget(
            NorvoWidgetKit::label(QString::number(itemCount) + u" مادة"_s, u"examSavedItems"_s + suffix, content));
        line->addLayout(texts, 1);
        auto *remove = new QToolButton(content);
        remove->setObjectName(u"examSavedDelete"_s + suffix);
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setAutoRaise(true);
        // Captures the document id and not the position, so a list that changes order cannot lead
        // to another schedule being deleted.
        connect(remove, &QToolButton::clicked, this, [this, id] { QCoro::connect(_deleteSchedule(id), this, [] {}); });
        line->addWidget(remove);
        auto *tile = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16,
                                              [this, id, schedule] {
                                                  QMetaObject::invokeMethod(
                                                      this, [this, id, schedule] { _loadForEdit(id, schedule); },
                                                      Qt::QueuedConnection);
                                              });
        tile->setObjectName(u"examSaved"_s + suffix);
        m_saved->addWidget(tile);
    }
}
