/*
 * Lets a school manager edit the weekly timetable of one section, with the exam view as a second
 * tab. A stream of students supplies the grades and sections. Choosing a section reads the
 * teachers' assignments first and the stored timetable second, because older timetables are
 * matched against those assignments. The editor is a throwaway view: handlers change the members
 * and rebuildEditor draws them again. Saving writes the timetable, replaces the teachers' rows,
 * pushes to the students and then opens a preview. Section loads carry a generation number, so a
 * load overtaken by a newer choice drops its result.
 */
#include "timetables/manager_student_schedule_page.h"

#include "dovrane_theme.h"
#include "services/firestore/field_value.h"
#include "services/firestore/write_batch.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "timetables/timetable_screen_slots.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_time_picker.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace TimetableRecords;

namespace {

// Shown for students whose section name is blank. The section box hands its visible text to
// chooseSection, so this label also becomes the section name that a saved timetable carries.
const QString kWeeklyNoSection = u"بدون شعبة"_s;

QProgressBar *weeklyBusyBar(const QString &objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // Equal minimum and maximum of 0 make Qt draw a moving busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

QVariant weeklyServerTime()
{
    // Firestore replaces this marker with its own time when the write is applied, so `updatedAt`
    // does not depend on this computer's clock.
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

QString weeklyErrorText(const std::exception &error)
{
    return NorvoWidgetKit::errorText(error);
}

// What the organiser edits: the lesson count and, per lesson, the start and end clock labels.
struct WeeklyOrganizerState
{
    // The number of cards shown. Texts of lessons past this number stay in the arrays but are left
    // out by organizerTimes.
    int count = 1;
    std::array<QString, kLessonsPerDay> starts;
    std::array<QString, kLessonsPerDay> ends;
    // Set while the settings write is running; the cancel and save handlers ignore clicks until it
    // is cleared.
    bool saving = false;
    LessonTimes saved; // what the write stored, once it has
};

// The organiser's times: the lessons up to its count, each text read as a clock (empty: unset).
LessonTimes organizerTimes(const WeeklyOrganizerState &state)
{
    LessonTimes chosen;
    // Lessons from the count upwards keep unset times, so with a count of 3 a text still held for
    // the fourth lesson (index 3) is not passed on. The minimum keeps the index inside the arrays.
    for (int i = 0; i < std::min(state.count, int(kLessonsPerDay)); ++i) {
        chosen.starts[i] = _parseClock(state.starts[i]);
        chosen.ends[i] = _parseClock(state.ends[i]);
    }
    return chosen;
}

// Writes the school's lesson times; the failure's text, or an empty text once written.
QCoro::Task<QString> writeLessonSettings(QString schoolId, QString schoolName, LessonTimes chosen)
{
    // The parameters are copies because the coroutine is suspended during the write, when the
    // caller's variables may be gone.
    QVariantMap settings;
    settings.insert(u"schoolId"_s, schoolId);
    settings.insert(u"schoolName"_s, schoolName);
    settings.insert(u"lessons"_s, settingsLessons(chosen));
    settings.insert(u"updatedAt"_s, weeklyServerTime());
    // The school id is the document id, so a school has one settings document, which
    // _loadLessonSettings reads back by the same id.
    auto write = NorvoFirestoreCompat::instance()
                     .collection(u"student_schedule_settings"_s)
                     .doc(schoolId)
                     .set(settings, SetOptions{true});
    try {
        co_await std::move(write);
    } catch (const std::exception &e) {
        // The failure becomes a return value, so the organiser's callback handles success and
        // failure in one place by testing for an empty text.
        co_return weeklyErrorText(e);
    }
    co_return QString();
}

// The offered choices of a section: every assignment entry of a teacher in the school, grade and
// section (by id, else by a non-empty name) with a subject; one per choice id, a later one in the
// earlier one's place; by subject, then teacher.
QList<ScheduleAssignmentChoice> weeklyChoicesOf(const QList<QVariantMap> &teachers, const QString &schoolId,
                                                const QString &gradeName, const QString &sectionId,
                                                const QString &sectionName)
{
    QList<ScheduleAssignmentChoice> choices;
    for (const QVariantMap &teacher : teachers) {
        const QVariant assignments = teacher.value(u"assignments"_s);
        // A teacher record without an assignment list adds no choices; the same goes for list
        // elements that are not maps.
        if (!NorvoDocumentValues::isList(assignments))
            continue;
        const QString teacherId = RecordText::documentId(teacher);
        const QString teacherName = _bestTeacherName(teacher);
        for (const QVariant &element : assignments.toList()) {
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap entry = element.toMap();
            const QString entrySectionName = RecordText::of(entry, u"sectionName"_s);
            const QString subject = RecordText::of(entry, u"subject"_s).trimmed();
            if (RecordText::of(entry, u"schoolId"_s) != schoolId || RecordText::of(entry, u"gradeName"_s) != gradeName
                || subject.isEmpty())
                continue;
            // An equal name is enough when the ids differ. For a chosen section with id s2 and
            // name A, an entry with id s1 and name A is taken, while an entry with id s1 and an
            // empty name is skipped.
            if (RecordText::of(entry, u"sectionId"_s) != sectionId
                && (entrySectionName.isEmpty() || entrySectionName != sectionName))
                continue;
            const ScheduleAssignmentChoice choice{
                RecordText::of(entry, u"subjectId"_s, RecordText::of(entry, u"gradeId"_s)), subject, teacherId,
                teacherName};
            const QString id = choice.id();
            // Ids have to stay unique in the list: the lesson box finds its current row by
            // comparing ids, so a repeated id would give two rows for one choice. Overwriting
            // keeps the position but takes the later entry's texts.
            auto same = std::find_if(choices.begin(), choices.end(), [&id](const auto &c) { return c.id() == id; });
            if (same == choices.end())
                choices.append(choice);
            else
                *same = choice;
        }
    }
    // The sort is stable, so choices with equal subject and teacher name stay in reading order.
    // Rows in the lesson boxes follow this order, and their handlers use the row number as an
    // index into it.
    std::stable_sort(choices.begin(), choices.end(), [](const ScheduleAssignmentChoice &a, const ScheduleAssignmentChoice &b) {
        if (a.subject != b.subject)
            return a.subject < b.subject;
        return a.teacherName < b.teacherName;
    });
    return choices;
}

// Pushes the section's students that their timetable changed. A failure only reaches the debug
// output: the save stands.
QCoro::Task<> weeklyNotifyStudents(QString schoolId, QString gradeName, QString sectionId)
{
    try {
        QVariantMap equals;
        equals.insert(u"schoolId"_s, schoolId);
        equals.insert(u"gradeName"_s, gradeName);
        // The query narrows by school and grade only. The section is compared below with both ids
        // trimmed, so a stored "s1 " still counts as section "s1".
        const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, equals);
        QStringList uids;
        for (const QVariantMap &student : students) {
            if (RecordText::of(student, u"sectionId"_s).trimmed() != sectionId.trimmed())
                continue;
            const QString uid = RecordText::of(student, u"userUid"_s).trimmed();
            // Several student records can carry the same account; it is pushed to once. Students
            // without an account are left out.
            if (!uid.isEmpty() && !uids.contains(uid))
                uids << uid;
        }
        // With no account to reach there is nothing to send, and the save goes on as usual.
        if (uids.isEmpty())
            co_return;
        QVariantMap data;
        data.insert(u"type"_s, u"scheduleUpdate"_s);
        // Made of the time in microseconds and the section, for example
        // scheduleUpdate_1700000000000000_s1, so that two saves of one section get different ids.
        data.insert(u"eventId"_s, u"scheduleUpdate_"_s + QString::number(NorvoClock::nowMicroseconds()) + u'_' + sectionId);
        data.insert(u"senderRole"_s, u"manager"_s);
        data.insert(u"schoolId"_s, schoolId);
        data.insert(u"gradeName"_s, gradeName);
        data.insert(u"sectionId"_s, sectionId);
        co_await NorvoPushSender::toUsers(uids, u"تحديث الجدول الأسبوعي"_s,
                                          u"تم تحديث جدولك الأسبوعي من إدارة المدرسة."_s, data);
    } catch (const std::exception &e) {
        // The exception must end here. _saveSchedule awaits this inside its own try block, so
        // letting it through would report a stored timetable as failed and skip the preview.
        qDebug().noquote() << u"Schedule notification error: "_s + weeklyErrorText(e);
    }
}

} // namespace

// The first day is preselected, so the editor has a valid day to draw as soon as a section is
// chosen.
ManagerStudentSchedulePage::ManagerStudentSchedulePage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_selectedDay(dayNames().first())
{
    setObjectName(u"managerStudentSchedulePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Has to run before the stream and the settings load: showStudents shows and hides widgets
    // made here, and _loadLessonSettings refreshes the organiser tile before its first wait.
    buildUi();

    m_students = NorvoDocumentStore::streamCollection(u"students"_s, {{u"schoolId"_s, m_schoolId}});
    connect(m_students.data(), &NorvoCollectionStream::documents, this, &ManagerStudentSchedulePage::showStudents);
    // A failed students list leaves the progress indicator up.
    connect(m_students.data(), &NorvoCollectionStream::error, this,
            [](const QString &message) { qDebug().noquote() << "ManagerStudentSchedulePage:" << message; });

    // The task needs no result handling here; _loadLessonSettings reports its own failure and
    // updates the widgets itself.
    QCoro::connect(_loadLessonSettings(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
ManagerStudentSchedulePage::~ManagerStudentSchedulePage() = default;

QString ManagerStudentSchedulePage::cell(const QString &dayName, int lessonIndex) const
{
    // dayOrder gives a negative number for a name it does not know; that and a lesson index out of
    // range read as an empty cell, so the array access below stays in bounds.
    const int order = dayOrder(dayName);
    if (order < 0 || lessonIndex < 0 || lessonIndex >= kLessonsPerDay)
        return QString();
    return m_cells[order][lessonIndex];
}

std::optional<ScheduleAssignmentChoice> ManagerStudentSchedulePage::slotAssignment(const QString &dayName,
                                                                                   int lessonIndex) const
{
    // A lesson can have a text in m_cells and still give nothing here, for instance when an older
    // timetable names a subject taught by two linked teachers.
    const auto it = m_slotAssignments.constFind(_slotKey(dayName, lessonIndex));
    if (it == m_slotAssignments.cend())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------------------------------------
// Layout

void ManagerStudentSchedulePage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"جدول الطلاب"_s, u"managerStudentSchedule"_s);

    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(16, 4, 16, 8);
    switchRow->setSpacing(0);
    m_tabSwitch = new QButtonGroup(this);
    m_tabSwitch->setExclusive(true);
    const auto addTab = [this, switchRow](int index, const QString &text, QStyle::StandardPixmap icon,
                                          const QString &name) {
        auto *button = new QPushButton(style()->standardIcon(icon), text, this);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(index == 0);
        DovraneTheme::setVariant(button, u"outlined"_s);
        // The button's id in the group is also the page's position in m_tabs, which lets the click
        // handler pass the id straight to setCurrentIndex.
        m_tabSwitch->addButton(button, index);
        switchRow->addWidget(button, 1);
    };
    addTab(0, u"الجدول الأسبوعي"_s, QStyle::SP_FileDialogDetailedView, u"scheduleTabWeekly"_s);
    addTab(1, u"جدول الامتحانات"_s, QStyle::SP_FileDialogContentsView, u"scheduleTabExams"_s);

    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(u"scheduleTabs"_s);
    m_tabs->setAttribute(Qt::WA_TranslucentBackground);
    // The weekly tab must be the first page. The exam tab then lands at position 1, matching its
    // button, and a page count of 1 means that it has not been made yet.
    m_tabs->addWidget(buildWeeklyTab());
    connect(m_tabSwitch, &QButtonGroup::idClicked, this, [this](int index) {
        // The exam tab starts its own reads, so it is made when first shown; both tabs then stay.
        if (index == 1 && m_tabs->count() == 1)
            m_tabs->addWidget(TimetableScreenSlots::examSchedulePanel(m_schoolId, m_schoolName));
        m_tabs->setCurrentIndex(index);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addLayout(switchRow);
    layout->addWidget(new DovraneScreenBackground(m_tabs, 0.035, 0.92, this), 1);
}

QWidget *ManagerStudentSchedulePage::buildWeeklyTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"scheduleWeeklyTab"_s);
    tab->setAttribute(Qt::WA_TranslucentBackground);
    auto *tabColumn = new QVBoxLayout(tab);
    tabColumn->setContentsMargins(0, 0, 0, 0);

    auto *loading = weeklyBusyBar(u"scheduleStudentsLoading"_s, tab);
    loading->setMaximumWidth(220);
    m_weeklyLoading = loading;
    tabColumn->addWidget(loading, 0, Qt::AlignCenter);

    // Filled in by the call below through the pointer passed to it; the host used as parent for
    // the later widgets can be read only after that call.
    QVBoxLayout *column = nullptr;
    m_weeklyScroll = DovraneScrollList::column(u"scheduleWeeklyList"_s, QMargins(16, 8, 16, 16), 14, &column, tab);
    // Hidden until showStudents receives the first list, because without students there are no
    // grades to offer; the busy bar stands in its place.
    m_weeklyScroll->hide();
    tabColumn->addWidget(m_weeklyScroll, 1);
    QWidget *host = column->parentWidget();

    // 1. Header card.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                              QColor(DovraneTheme::blue), 44, header));
    auto *headerText = new QVBoxLayout;
    auto *title = NorvoWidgetKit::boldLabel(u"إعداد الجدول الأسبوعي"_s, header, 1.15);
    title->setObjectName(u"scheduleHeaderTitle"_s);
    headerText->addWidget(title);
    headerText->addWidget(NorvoWidgetKit::label(m_schoolName, u"scheduleHeaderSchool"_s, header));
    headerRow->addLayout(headerText, 1);
    column->addWidget(new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14)));

    // 2. The organiser tile.
    m_organizerTile = new QPushButton(host);
    m_organizerTile->setObjectName(u"lessonOrganizerTile"_s);
    m_organizerTile->setMinimumHeight(72);
    DovraneTheme::setVariant(m_organizerTile, u"outlined"_s);
    auto *tileRow = new QHBoxLayout(m_organizerTile);
    tileRow->setContentsMargins(14, 8, 14, 8);
    tileRow->setSpacing(12);
    auto *tune = new QLabel(m_organizerTile);
    tune->setObjectName(u"lessonOrganizerIcon"_s);
    tune->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileDialogListView), QSizeF(24, 24),
                                                   QColor(DovraneTheme::blue), devicePixelRatioF()));
    m_organizerIcon = tune;
    m_organizerBusy = weeklyBusyBar(u"lessonOrganizerBusy"_s, m_organizerTile);
    m_organizerBusy->setFixedSize(24, 24);
    tileRow->addWidget(tune);
    tileRow->addWidget(m_organizerBusy);
    auto *tileText = new QVBoxLayout;
    tileText->setSpacing(2);
    auto *tileTitle = NorvoWidgetKit::boldLabel(u"تنظيم أوقات الدروس"_s, m_organizerTile);
    tileTitle->setObjectName(u"lessonOrganizerTitle"_s);
    tileText->addWidget(tileTitle);
    tileText->addWidget(
        NorvoWidgetKit::label(u"اختر عدد الدروس ووقت البداية والنهاية"_s, u"lessonOrganizerLine"_s, m_organizerTile));
    tileRow->addLayout(tileText, 1);
    // Clicks on the texts must reach the button beneath them. The search sees only labels that
    // already exist, so it has to come after the last label of the tile.
    for (QLabel *label : m_organizerTile->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_organizerTile, &QPushButton::clicked, this, [this] { QCoro::connect(_openLessonOrganizer(), this, [] {}); });
    column->addWidget(m_organizerTile);
    refreshOrganizerTile();

    // 3 and 4. Grade and section.
    m_gradeBox = new QComboBox(host);
    m_gradeBox->setObjectName(u"scheduleGrade"_s);
    m_gradeBox->setPlaceholderText(u"الصف"_s);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الصف"_s, m_gradeBox, host));
    column->addWidget(m_gradeBox);
    // `activated` fires for a choice made by the user, not for index changes made in code, so
    // refilling the box in refreshChoosers does not start a new selection.
    connect(m_gradeBox, &QComboBox::activated, this,
            [this](int index) { chooseGrade(m_gradeBox->itemData(index).toString()); });

    m_sectionBox = new QComboBox(host);
    m_sectionBox->setObjectName(u"scheduleSection"_s);
    m_sectionBox->setPlaceholderText(u"الشعبة"_s);
    // Stays disabled until a grade is chosen, since the sections are collected for the chosen
    // grade; refreshChoosers switches it.
    m_sectionBox->setEnabled(false);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الشعبة"_s, m_sectionBox, host));
    column->addWidget(m_sectionBox);
    // The item data is the section's id and the item text its label; both are needed, because
    // assignments may match by either.
    connect(m_sectionBox, &QComboBox::activated, this, [this](int index) {
        chooseSection(m_sectionBox->itemData(index).toString(), m_sectionBox->itemText(index));
    });

    // 5. The editor.
    auto *editorHost = new QWidget(host);
    editorHost->setObjectName(u"scheduleEditorHost"_s);
    // rebuildEditor empties just this inner layout, so the grade and section boxes above keep
    // their widgets and state.
    m_editorHost = new QVBoxLayout(editorHost);
    m_editorHost->setContentsMargins(0, 0, 0, 0);
    m_editorHost->setSpacing(12);
    column->addWidget(editorHost);
    column->addStretch(1);
    return tab;
}

void ManagerStudentSchedulePage::refreshOrganizerTile()
{
    // Opening the organiser during the load would let the manager start from times that the
    // arriving settings are about to replace.
    m_organizerTile->setEnabled(!m_loadingLessons);
    m_organizerBusy->setVisible(m_loadingLessons);
    m_organizerIcon->setVisible(!m_loadingLessons);
}

// ---------------------------------------------------------------------------------------------
// Grade and section

void ManagerStudentSchedulePage::showStudents(const QList<QVariantMap> &students)
{
    // Runs again for each list the stream delivers. It refreshes the choosers but leaves the
    // editor alone, so unsaved lessons survive a change to a student record.
    m_studentRows = students;
    if (!m_studentsArrived) {
        m_studentsArrived = true;
        m_weeklyLoading->hide();
        m_weeklyScroll->show();
    }
    refreshChoosers();
}

void ManagerStudentSchedulePage::refreshChoosers()
{
    // Both lists are derived again from the student rows on each call; the selection members are
    // read but not changed. chooseGrade therefore sets m_gradeName before calling this.
    QSet<QString> seen;
    m_grades.clear();
    for (const QVariantMap &student : std::as_const(m_studentRows)) {
        const QString grade = RecordText::of(student, u"gradeName"_s).trimmed();
        if (!grade.isEmpty() && !seen.contains(grade)) {
            seen.insert(grade);
            m_grades << grade;
        }
    }
    std::sort(m_grades.begin(), m_grades.end(),
              [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });

    m_sections.clear();
    if (!m_gradeName.isEmpty()) {
        for (const QVariantMap &student : std::as_const(m_studentRows)) {
            if (RecordText::of(student, u"gradeName"_s) != m_gradeName)
                continue;
            const QString id = RecordText::of(student, u"sectionId"_s);
            QString label = RecordText::of(student, u"sectionName"_s).trimmed();
            if (label.isEmpty())
                label = kWeeklyNoSection;
            // Sections keep the order of first appearance. Students (s1, A), (s2, blank), (s1, B)
            // give s1 labelled B, then s2 with the no-section label.
            auto entry = std::find_if(m_sections.begin(), m_sections.end(), [&id](const auto &s) { return s.first == id; });
            if (entry == m_sections.end())
                m_sections.append({id, label});
            else
                entry->second = label; // the last student read names the section
        }
    }

    // Clearing and filling the boxes moves their current index several times; the blockers keep
    // those steps from being signalled as changes.
    const QSignalBlocker gradeBlock(m_gradeBox);
    m_gradeBox->clear();
    for (const QString &grade : std::as_const(m_grades))
        m_gradeBox->addItem(grade, grade);
    // If the last student of the chosen grade has gone, indexOf gives -1 and the box shows its
    // placeholder while m_gradeName keeps its value.
    m_gradeBox->setCurrentIndex(m_gradeName.isEmpty() ? -1 : int(m_grades.indexOf(m_gradeName)));

    const QSignalBlocker sectionBlock(m_sectionBox);
    m_sectionBox->clear();
    int current = -1;
    for (const auto &[id, label] : std::as_const(m_sections)) {
        // An empty id can belong to a real entry, for students without a section, so the flag and
        // not the id tells whether a section is chosen. Comparing ids alone would preselect that
        // entry after a grade change.
        if (m_hasSection && id == m_sectionId)
            current = m_sectionBox->count();
        m_sectionBox->addItem(label, id);
    }
    m_sectionBox->setCurrentIndex(current);
    m_sectionBox->setEnabled(!m_gradeName.isEmpty());
}

void ManagerStudentSchedulePage::chooseGrade(const QString &gradeName)
{
    ++m_selectionGeneration; // a section load still under way no longer applies
    m_gradeName = gradeName;
    m_hasSection = false;
    m_sectionId.clear();
    m_sectionName.clear();
    // An abandoned load returns at its generation check without resetting this flag, so it is
    // cleared here; otherwise the busy bar would stay in the editor's place.
    m_loadingTimetable = false;
    _clearLessons();
    // Needs the new m_gradeName, from which the section list is built.
    refreshChoosers();
    rebuildEditor();
}

void ManagerStudentSchedulePage::chooseSection(const QString &sectionId, const QString &sectionName)
{
    // Each choice takes a new number. If section A gets 5 and section B then gets 6, A's load
    // finds 5 different from 6 after its wait and leaves B's state untouched.
    const int generation = ++m_selectionGeneration;
    m_hasSection = true;
    m_sectionId = sectionId;
    m_sectionName = sectionName;
    m_slotAssignments.clear();
    rebuildEditor();
    QCoro::connect(loadSection(generation), this, [] {});
}

QCoro::Task<> ManagerStudentSchedulePage::loadSection(int generation)
{
    // Becomes null if the page is destroyed during a wait. The checks test it before the
    // generation because the generation is itself a member of the page.
    QPointer self(this);
    try {
        // The choices have to be in place before the timetable is applied, as applyTimetable looks
        // up teachers for older text-only timetables in m_choices.
        co_await _loadAssignmentChoices();
    } catch (const std::exception &e) {
        // A failure of a load that has been overtaken is dropped without a message, since it
        // concerns a section no longer shown.
        if (!self || generation != m_selectionGeneration)
            co_return;
        // The timetable is not loaded over choices that could not be read.
        NorvoSnackBar::show(this, u"تعذر تحميل المواد والمدرسين: "_s + weeklyErrorText(e));
        // Counts loads that ended for the current selection, including those stopped by an error;
        // overtaken loads are not counted.
        ++m_sectionLoads;
        co_return;
    }
    if (!self || generation != m_selectionGeneration)
        co_return;
    co_await _loadSchedule();
    if (!self || generation != m_selectionGeneration)
        co_return;
    ++m_sectionLoads;
}

QCoro::Task<> ManagerStudentSchedulePage::_loadAssignmentChoices()
{
    if (m_gradeName.isEmpty() || !m_hasSection) {
        m_choices.clear();
        rebuildEditor();
        co_return;
    }
    QPointer self(this);
    // The number and the names are copied before the wait, so the filtering below works with the
    // selection that started this read.
    const int generation = m_selectionGeneration;
    const QString schoolId = m_schoolId;
    const QString gradeName = m_gradeName;
    const QString sectionId = m_sectionId;
    const QString sectionName = m_sectionName;

    // The query asks for the role alone because school, grade and section sit inside each
    // teacher's assignment list; weeklyChoicesOf filters on them afterwards. An error in the read
    // passes up to loadSection, which then skips the timetable.
    QVariantMap teacherRole;
    teacherRole.insert(u"role"_s, u"teacher"_s);
    const QList<QVariantMap> teachers = co_await NorvoDocumentStore::where(u"users"_s, teacherRole);
    if (!self || generation != m_selectionGeneration)
        co_return;

    QList<ScheduleAssignmentChoice> choices = weeklyChoicesOf(teachers, schoolId, gradeName, sectionId, sectionName);
    m_choices = std::move(choices);
    // The lesson boxes must be rebuilt whenever m_choices changes, because their rows are
    // addressed by position in that list.
    rebuildEditor();
}

QCoro::Task<> ManagerStudentSchedulePage::_loadSchedule()
{
    if (m_gradeName.isEmpty() || !m_hasSection)
        co_return;
    QPointer self(this);
    // No wait lies between loadSection's check and this line, so this is the same number that
    // loadSection holds.
    const int generation = m_selectionGeneration;
    const QString gradeName = m_gradeName;
    const QString sectionId = m_sectionId;
    // Set before the rebuild so that the busy bar is drawn instead of the editor. The lessons are
    // emptied first, so nothing of the previous section is mixed into the one being read.
    m_loadingTimetable = true;
    _clearLessons();
    rebuildEditor();
    try {
        QVariantMap ofSchool;
        ofSchool.insert(u"schoolId"_s, m_schoolId);
        const QList<QVariantMap> timetables = co_await NorvoDocumentStore::where(u"student_schedules"_s, ofSchool);
        if (!self || generation != m_selectionGeneration)
            co_return;
        // When the section has no timetable yet, m_timetableId stays empty, and the first save
        // then creates a new document.
        if (const std::optional<QVariantMap> timetable = findSectionTimetable(timetables, gradeName, sectionId))
            applyTimetable(*timetable);
    } catch (const std::exception &e) {
        if (!self || generation != m_selectionGeneration)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تحميل الجدول: "_s + weeklyErrorText(e));
    }
    // Also reached after a failed read, so the editor comes back with empty lessons. The early
    // returns leave the flag to the newer selection.
    m_loadingTimetable = false;
    rebuildEditor();
}

void ManagerStudentSchedulePage::applyTimetable(const QVariantMap &timetable)
{
    // Expects _clearLessons to have run: the days and lessons that the record does not mention are
    // left as they are. Keeping the id makes the next save update this document.
    m_timetableId = RecordText::documentId(timetable);
    for (const QVariant &day : RecordText::list(timetable, u"restDays"_s)) {
        const QString name = RecordText::of(day);
        if (!m_restDays.contains(name))
            m_restDays << name;
    }
    const QVariant days = timetable.value(u"days"_s);
    if (NorvoDocumentValues::isMap(days)) {
        const QVariantMap byDay = days.toMap();
        // kLessonsPerDay bounds the days as well as the lessons here and in the other day loops,
        // so dayNames() and the outer size of m_cells must not be smaller than it.
        for (int d = 0; d < kLessonsPerDay; ++d) {
            const QVariant lessons = byDay.value(dayNames().at(d));
            if (!NorvoDocumentValues::isList(lessons))
                continue;
            const QVariantList texts = lessons.toList();
            // A stored list may be shorter or longer than a day: 4 texts fill lessons 0 to 3 and
            // blank the rest, and texts past the last lesson are ignored.
            for (int i = 0; i < kLessonsPerDay; ++i)
                m_cells[d][i] = i < texts.size() ? RecordText::of(texts.at(i)) : QString();
        }
    }
    const QVariant stored = timetable.value(u"lessonAssignments"_s);
    // The presence of a map, even an empty one, marks a timetable that stores its teachers, so no
    // teacher is inferred from the texts in that case.
    if (NorvoDocumentValues::isMap(stored)) {
        const QVariantMap byDay = stored.toMap();
        for (const QString &day : dayNames()) {
            const QVariant entries = byDay.value(day);
            if (!NorvoDocumentValues::isList(entries))
                continue;
            const QVariantList list = entries.toList();
            // The position in the list is the lesson index, so an unusable entry is skipped
            // without moving the ones after it.
            for (int i = 0; i < kLessonsPerDay && i < list.size(); ++i) {
                if (!NorvoDocumentValues::isMap(list.at(i)))
                    continue;
                const ScheduleAssignmentChoice entry = ScheduleAssignmentChoice::fromMap(list.at(i).toMap());
                // timetableData stores an empty map for a lesson without a teacher; an entry that
                // does not count as an assignment creates no link.
                if (entry.isAssignment())
                    m_slotAssignments.insert(_slotKey(day, i), entry);
            }
        }
    } else {
        // An older timetable holds only texts: a lesson gets the one linked teacher of its subject.
        for (int d = 0; d < kLessonsPerDay; ++d) {
            for (int i = 0; i < kLessonsPerDay; ++i) {
                const QString subject = m_cells[d][i].trimmed();
                const ScheduleAssignmentChoice *only = nullptr;
                // One match is needed exactly. If two linked teachers give Maths, the count is 2
                // and the lesson keeps its text without a teacher. A blank cell matches nothing,
                // because weeklyChoicesOf drops choices without a subject.
                int matches = 0;
                for (const ScheduleAssignmentChoice &choice : std::as_const(m_choices)) {
                    if (choice.subject == subject) {
                        only = &choice;
                        ++matches;
                    }
                }
                if (matches == 1)
                    m_slotAssignments.insert(_slotKey(dayNames().at(d), i), *only);
            }
        }
    }
}

void ManagerStudentSchedulePage::_clearLessons()
{
    // Resets what belongs to the timetable but not the selection or the choices. With the id
    // emptied, a save would create a new document unless a load sets the id again.
    for (auto &day : m_cells)
        day.fill(QString());
    m_timetableId.clear();
    m_restDays.clear();
    m_slotAssignments.clear();
}

// ---------------------------------------------------------------------------------------------
// The editor

void ManagerStudentSchedulePage::rebuildEditor()
{
    // The day chips and the rest switch call this from their own signals although they sit in this
    // layout, so the removed widgets have to outlast the running handler.
    NorvoWidgetKit::clearLayout(m_editorHost);
    if (m_loadingTimetable) {
        auto *bar = weeklyBusyBar(u"scheduleTimetableLoading"_s, nullptr);
        bar->setFixedHeight(4);
        m_editorHost->addWidget(bar);
        return;
    }
    // Before a section is chosen neither branch applies and the area stays empty.
    if (m_hasSection)
        m_editorHost->addWidget(buildEditor());
}

QWidget *ManagerStudentSchedulePage::buildEditor()
{
    auto *editor = new QWidget;
    editor->setObjectName(u"scheduleEditor"_s);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(NorvoWidgetKit::boldLabel(u"اختر اليوم"_s, editor));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int d = 0; d < kLessonsPerDay; ++d) {
        const QString day = dayNames().at(d);
        const bool selected = day == m_selectedDay;
        auto *chip = new QPushButton(day, editor);
        chip->setObjectName(u"scheduleDay_"_s + QString::number(d));
        chip->setCheckable(true);
        chip->setChecked(selected);
        if (selected)
            chip->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        DovraneTheme::setVariant(chip, selected ? u"filled"_s : u"outlined"_s);
        // A click on the chip already selected would uncheck it; the rebuild draws it checked
        // again. The lesson boxes belong to one day, so they are rebuilt as well.
        connect(chip, &QPushButton::clicked, this, [this, day] {
            m_selectedDay = day;
            rebuildEditor();
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    const bool restDay = m_restDays.contains(m_selectedDay);
    auto *rest = new QWidget;
    auto *restRow = new QHBoxLayout(rest);
    restRow->setContentsMargins(0, 0, 0, 0);
    restRow->setSpacing(10);
    auto *restIcon = new QLabel(rest);
    restIcon->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_MediaPause), QSizeF(22, 22),
                                                       QColor(DovraneTheme::gold), devicePixelRatioF()));
    restRow->addWidget(restIcon, 0, Qt::AlignTop);
    auto *restText = new QVBoxLayout;
    auto *restSwitch = new QCheckBox(m_selectedDay + u" يوم استراحة للشعبة"_s, rest);
    restSwitch->setObjectName(u"scheduleRestDay"_s);
    // Set before the signal is connected. Otherwise drawing a rest day would fire the handler,
    // which rebuilds the editor, which would set the box again without end.
    restSwitch->setChecked(restDay);
    restText->addWidget(restSwitch);
    restText->addWidget(
        NorvoWidgetKit::label(u"عند تفعيله يظهر للطلاب يوم استراحة بدل المواد"_s, u"scheduleRestDayLine"_s, rest));
    restRow->addLayout(restText, 1);
    connect(restSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // The name is added once at most, so the stored list of rest days holds no repeats.
        if (on && !m_restDays.contains(m_selectedDay))
            m_restDays << m_selectedDay;
        if (!on)
            m_restDays.removeAll(m_selectedDay);
        // The rebuild disables or enables the lesson boxes. The lessons themselves are kept, so
        // switching the rest day off brings them back.
        rebuildEditor();
    });
    column->addWidget(new DovraneWatermarkCard(rest, QMargins(14, 10, 14, 10)));

    // Lessons without a place in the organised day get no box, although their stored texts remain
    // in m_cells and are still written on save.
    for (int lessonIndex : activeLessonIndexes())
        column->addWidget(lessonChooser(lessonIndex));

    auto *saveRow = new QHBoxLayout;
    auto *save = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward),
                                 m_saving ? u"جاري الحفظ..."_s : u"حفظ وإرسال للطلاب"_s, editor);
    save->setObjectName(u"scheduleSave"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    // The button and its text follow m_saving, so _saveSchedule has to rebuild the editor both
    // when it sets the flag and when it clears it.
    save->setEnabled(!m_saving);
    save->setMinimumHeight(44);
    if (m_saving) {
        auto *busy = weeklyBusyBar(u"scheduleSaveBusy"_s, editor);
        busy->setFixedSize(20, 20);
        saveRow->addWidget(busy);
    }
    saveRow->addWidget(save, 1);
    connect(save, &QPushButton::clicked, this, [this] { QCoro::connect(_saveSchedule(), this, [] {}); });
    column->addLayout(saveRow);
    return editor;
}

QWidget *ManagerStudentSchedulePage::lessonChooser(int lessonIndex)
{
    auto *row = new QWidget;
    row->setObjectName(u"scheduleLessonRow_"_s + QString::number(lessonIndex));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Indexes start at 0 and the manager sees numbers from 1: index 0 is shown as 1.
    auto *badge = NorvoWidgetKit::centredLabel(QString::number(lessonIndex + 1),
                                               u"scheduleLessonNumber_"_s + QString::number(lessonIndex), row);
    badge->setFixedSize(30, 30);
    badge->setStyleSheet(u"background: #155FA0; color: white; border-radius: 15px; font-weight: bold;"_s);
    line->addWidget(badge, 0, Qt::AlignBottom);

    auto *field = new QVBoxLayout;
    field->setSpacing(4);
    auto *box = new QComboBox(row);
    box->setObjectName(u"scheduleLesson_"_s + QString::number(lessonIndex));
    auto *label = NorvoWidgetKit::fieldLabel(lessonName(lessonIndex) + u" - "_s + _timeLabel(lessonIndex), box, row);
    label->setObjectName(u"scheduleLessonLabel_"_s + QString::number(lessonIndex));
    field->addWidget(label);
    field->addWidget(box);
    line->addLayout(field, 1);

    box->setPlaceholderText(m_choices.isEmpty() ? u"لا توجد مادة مرتبطة بمدرس لهذه الشعبة"_s
                                                : u"اختر المادة والمدرس"_s);
    const std::optional<ScheduleAssignmentChoice> assigned = slotAssignment(m_selectedDay, lessonIndex);
    int current = -1;
    for (const ScheduleAssignmentChoice &choice : std::as_const(m_choices)) {
        // Compared by id because the stored assignment and the choice are separate objects, and
        // the teacher's name may have changed since the timetable was saved.
        if (assigned && assigned->id() == choice.id())
            current = box->count();
        box->addItem(choice.subject + u" — أ. "_s + choice.teacherName, choice.id());
    }
    // A lesson may stay empty: the last entry takes back a subject chosen by mistake.
    if (!m_choices.isEmpty())
        box->addItem(u"إفراغ الدرس"_s, QString());
    // Stays -1, showing the placeholder, when the lesson has no teacher or when its teacher is no
    // longer among the choices. The text in m_cells is not touched by that.
    box->setCurrentIndex(current);
    box->setEnabled(!m_restDays.contains(m_selectedDay));
    // The row number is the index into m_choices, with one extra row at the end. With 3 choices,
    // rows 0 to 2 pick a choice and row 3 empties the lesson. With no choices the box has no rows
    // at all.
    connect(box, &QComboBox::activated, this, [this, box, lessonIndex](int index) {
        if (index < 0 || index > m_choices.size())
            return;
        if (index == m_choices.size()) {
            // The teacher link and the text are kept in two places and must change together: a
            // link left behind would still produce a teacher's row on save.
            m_slotAssignments.remove(_slotKey(m_selectedDay, lessonIndex));
            m_cells[dayOrder(m_selectedDay)][lessonIndex].clear();
            // Goes back to the placeholder, so the emptying entry is not shown as if it were the
            // lesson's subject.
            box->setCurrentIndex(-1);
            return;
        }
        const ScheduleAssignmentChoice choice = m_choices.at(index);
        m_slotAssignments.insert(_slotKey(m_selectedDay, lessonIndex), choice);
        // The text is stored beside the link because `days` is written from m_cells. No rebuild is
        // needed, as the box already shows the new choice.
        m_cells[dayOrder(m_selectedDay)][lessonIndex] = choice.subject;
    });
    return row;
}

// ---------------------------------------------------------------------------------------------
// Saving

QList<ManagedLessonRow> ManagerStudentSchedulePage::_managedTeacherLessons(const QString &timetableId) const
{
    // The id comes in as a parameter because on a first save it is known before m_timetableId is
    // set.
    const TimetableSection section{timetableId, m_schoolId, m_schoolName, m_gradeName, m_sectionId, m_sectionName};
    QList<ManagedLessonRow> rows;
    for (int d = 0; d < kLessonsPerDay; ++d) {
        const QString day = dayNames().at(d);
        // A rest day gives no teacher rows even if lessons are still assigned to it; those stay in
        // the timetable document only.
        if (m_restDays.contains(day))
            continue;
        for (int lessonIndex : activeLessonIndexes()) {
            const auto assigned = m_slotAssignments.constFind(_slotKey(day, lessonIndex));
            if (assigned == m_slotAssignments.cend())
                continue;
            // Both times are read without a check, so activeLessonIndexes may list a lesson only
            // when its start and its end are set.
            rows << managedLessonRow(section, d, lessonIndex, *m_lessonTimes.starts[lessonIndex],
                                     *m_lessonTimes.ends[lessonIndex], *assigned);
        }
    }
    return rows;
}

QCoro::Task<> ManagerStudentSchedulePage::_syncTeacherSchedules(QString timetableId, QList<ManagedLessonRow> rows)
{
    const CollectionReference schedules = NorvoFirestoreCompat::instance().collection(u"schedules"_s);
    // Finds the rows of the previous save through the timetable's id. Replacing the whole set also
    // removes rows of lessons that were emptied, moved or given to another teacher.
    const QuerySnapshot earlier = co_await schedules.where(u"managerScheduleId"_s, timetableId).get();
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // The removals must come before the writes: a batch applies its steps in order, so a row whose
    // id occurs in both sets survives only if it is written last.
    for (const QueryDocumentSnapshot &row : earlier.documents())
        batch.remove(row.reference());
    for (const ManagedLessonRow &row : rows)
        batch.set(schedules.doc(row.id), row.data);
    // The batch is committed as a unit, so teachers do not see the old rows gone with the new ones
    // still to come.
    co_await batch.commit();
}

QVariantMap ManagerStudentSchedulePage::timetableData() const
{
    const QList<int> active = activeLessonIndexes();
    QVariantMap days;
    QVariantMap assignments;
    for (int d = 0; d < kLessonsPerDay; ++d) {
        QVariantList texts;
        QVariantList entries;
        for (int i = 0; i < kLessonsPerDay; ++i) {
            // Each list gets one element per lesson, active or not, so the position stays equal to
            // the lesson index that applyTimetable reads by. Shortening the school day therefore
            // does not lose texts.
            texts << m_cells[d][i].trimmed();
            const auto assigned = m_slotAssignments.constFind(_slotKey(dayNames().at(d), i));
            // The empty map holds the place of a lesson without a teacher; leaving it out would
            // move later teachers to earlier lessons.
            entries << (assigned == m_slotAssignments.cend() ? QVariantMap() : assigned->toMap());
        }
        days.insert(dayNames().at(d), texts);
        assignments.insert(dayNames().at(d), entries);
    }
    QVariantList lessonTimes;
    QVariantList activeList;
    // With lessons 0 and 1 active, the first two places hold their time labels, the others are
    // empty texts, and the index list is 0, 1.
    for (int i = 0; i < kLessonsPerDay; ++i)
        lessonTimes << (active.contains(i) ? _timeLabel(i) : QString());
    for (int i : active)
        activeList << i;
    return {
        {u"schoolId"_s, m_schoolId},
        {u"schoolName"_s, m_schoolName},
        {u"gradeName"_s, m_gradeName},
        {u"sectionId"_s, m_sectionId},
        {u"sectionName"_s, m_sectionName},
        {u"days"_s, days},
        {u"lessonAssignments"_s, assignments},
        {u"lessonTimes"_s, lessonTimes},
        {u"activeLessonIndexes"_s, activeList},
        {u"restDays"_s, QVariant(m_restDays).toList()},
    };
}

QCoro::Task<> ManagerStudentSchedulePage::_saveSchedule()
{
    const QList<int> active = activeLessonIndexes();
    if (active.isEmpty()) {
        NorvoSnackBar::show(this, u"نظّم أوقات الدروس أولاً"_s);
        co_return;
    }
    // A second click during a save, or a save without a section, ends here. m_saving is set before
    // the first wait, so two saves of this page cannot overlap.
    if (m_saving || !m_hasSection)
        co_return;
    QPointer self(this);
    m_saving = true;
    rebuildEditor();

    // The manager can choose another section while the writes run; the copies keep the push and
    // the preview on the section that was saved.
    const int generation = m_selectionGeneration;
    const QString gradeName = m_gradeName;
    const QString sectionId = m_sectionId;
    try {
        const CollectionReference timetables = NorvoFirestoreCompat::instance().collection(u"student_schedules"_s);
        // Asking for a document without an id makes a new one locally, before anything is written.
        // The teacher rows can therefore carry the timetable's id already on a first save.
        const DocumentReference document = m_timetableId.isEmpty() ? timetables.doc() : timetables.doc(m_timetableId);
        // The rows and the timetable data are both taken before the first wait, so they describe
        // the same state even if lessons are changed meanwhile.
        const QList<ManagedLessonRow> rows = _managedTeacherLessons(document.id());

        QVariantMap data = timetableData();
        data.insert(u"updatedAt"_s, weeklyServerTime());
        co_await document.set(data, SetOptions{true});
        // A failed row batch below leaves this document for the next save to write again.
        if (self && generation == m_selectionGeneration)
            m_timetableId = document.id();
        co_await _syncTeacherSchedules(document.id(), rows);

        co_await weeklyNotifyStudents(m_schoolId, gradeName, sectionId);

        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تم حفظ جدول الشعبة وإرساله للطلاب"_s);
        // Without a navigator the preview is skipped. The coroutine waits for the pushed page's
        // result, so m_saving stays set until then.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            co_await navigator->pushForResult(TimetableScreenSlots::studentSchedulePreview(m_schoolId, gradeName, sectionId));
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر حفظ الجدول: "_s + weeklyErrorText(e));
    }
    if (!self)
        co_return;
    // Reached after success and after failure alike, so the save button becomes usable again. The
    // rebuild shows the current selection, which may differ from the saved one.
    m_saving = false;
    rebuildEditor();
}

// ---------------------------------------------------------------------------------------------
// Lesson times

QCoro::Task<> ManagerStudentSchedulePage::_loadLessonSettings()
{
    QPointer self(this);
    m_loadingLessons = true;
    refreshOrganizerTile();
    try {
        const std::optional<QVariantMap> settings =
            co_await NorvoDocumentStore::get(u"student_schedule_settings"_s, m_schoolId);
        if (!self)
            co_return;
        // A school without settings, or with settings that cannot be read as times, keeps the
        // times that m_lessonTimes already has.
        if (settings) {
            if (const std::optional<LessonTimes> stored = lessonTimesFromSettings(*settings))
                m_lessonTimes = *stored;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تحميل تنظيم الدروس: "_s + weeklyErrorText(e));
    }
    // Cleared after a failure too; the organiser tile would otherwise stay disabled for as long as
    // the page is open.
    m_loadingLessons = false;
    refreshOrganizerTile();
    // A section may have been chosen during the load, and the lesson rows and their time labels
    // depend on these settings.
    rebuildEditor();
}

void ManagerStudentSchedulePage::_showLessonSettingsError(const QString &message)
{
    NorvoSnackBar::showError(this, message);
}

QCoro::Task<> ManagerStudentSchedulePage::_openLessonOrganizer()
{
    // One organiser at a time, and none until the stored times have arrived.
    if (m_loadingLessons || m_organizerOpen)
        co_return;
    QPointer self(this);
    m_organizerOpen = true;

    // Shared because the button handlers, the time picker's callback and the write's callback all
    // work on it, each holding its own reference.
    auto state = std::make_shared<WeeklyOrganizerState>();
    // With no lessons organised yet the count starts at 1, so the dialog opens with one card to
    // fill in.
    state->count = std::max<int>(1, int(activeLessonIndexes().size()));
    for (int i = 0; i < kLessonsPerDay; ++i) {
        // The times are edited as texts and read back with _parseClock on save, so a label made by
        // _clockLabel must be readable by it.
        state->starts[i] = m_lessonTimes.starts[i] ? _clockLabel(*m_lessonTimes.starts[i]) : QString();
        state->ends[i] = m_lessonTimes.ends[i] ? _clockLabel(*m_lessonTimes.ends[i]) : QString();
    }

    QPointer<QDialog> dialog = NorvoDialogs::create(this, u"تنظيم اليوم الدراسي"_s, u"lessonOrganizer"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setFixedWidth(460);
    // Relies on the dialog coming with a vertical box layout; the cast does not check it.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(10);
    contentColumn->addWidget(NorvoWidgetKit::label(u"اختر عدد الدروس ثم حدّد وقت البداية والنهاية"_s,
                                                   u"organizerHint"_s, content));
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(6);
    contentColumn->addLayout(countRow);
    auto *cardsHost = new QWidget(content);
    auto *cards = new QVBoxLayout(cardsHost);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    contentColumn->addWidget(cardsHost);
    contentColumn->addStretch(1);
    auto *scroll = DovraneScrollList::around(content, dialog);
    scroll->setMinimumHeight(360);
    layout->addWidget(scroll, 1);

    // Lives in this coroutine, which stays suspended while the dialog runs. The rebuild function
    // holds only a pointer to it, so it must not be called after the coroutine has ended.
    QList<QPushButton *> countButtons;
    // Redraws the count buttons and the cards from the state. It holds itself through a weak
    // pointer, since a strong one inside its own function would form a cycle that is not released.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [state, cards, countButtons = &countButtons, dialog, rebuild = std::weak_ptr(rebuild)] {
        // The buttons are checkable, so a click on the selected count would uncheck it; setting
        // all of them from the state restores the right one.
        for (QPushButton *button : *countButtons)
            button->setChecked(button->property("lessonCount").toInt() == state->count);
        NorvoWidgetKit::clearLayout(cards);
        for (int i = 0; i < state->count; ++i) {
            auto *card = new QFrame;
            card->setObjectName(u"organizerLesson_"_s + QString::number(i));
            card->setStyleSheet(u"QFrame#organizerLesson_%1 { background: #EEF5FC; border-radius: 12px; }"_s.arg(i));
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(12, 8, 12, 10);
            auto *top = new QHBoxLayout;
            top->addWidget(NorvoWidgetKit::boldLabel(lessonName(i), card), 1);
            auto *clear = new QToolButton(card);
            clear->setObjectName(u"organizerClear_"_s + QString::number(i));
            clear->setToolTip(u"إفراغ الدرس"_s);
            clear->setIcon(DovraneIconBadge::tintedPixmap(card->style()->standardIcon(QStyle::SP_DialogCloseButton),
                                                          QSizeF(18, 18), QColor(0xD32F2F), card->devicePixelRatioF()));
            clear->setAutoRaise(true);
            top->addWidget(clear);
            cardColumn->addLayout(top);
            auto *times = new QHBoxLayout;
            auto *start = new QPushButton(state->starts[i].isEmpty() ? u"وقت البداية"_s : state->starts[i], card);
            start->setObjectName(u"organizerStart_"_s + QString::number(i));
            auto *end = new QPushButton(state->ends[i].isEmpty() ? u"وقت النهاية"_s : state->ends[i], card);
            end->setObjectName(u"organizerEnd_"_s + QString::number(i));
            for (QPushButton *button : {start, end}) {
                button->setIcon(card->style()->standardIcon(QStyle::SP_BrowserReload));
                DovraneTheme::setVariant(button, u"outlined"_s);
                times->addWidget(button, 1);
            }
            cardColumn->addLayout(times);
            cards->addWidget(card);

            // The card is the context, so the connection ends with the card when the next rebuild
            // replaces it.
            QObject::connect(clear, &QToolButton::clicked, card, [state, i, rebuild] {
                state->starts[i].clear();
                state->ends[i].clear();
                if (auto again = rebuild.lock())
                    (*again)();
            });
            const auto pickInto = [state, i, dialog, rebuild](bool isStart) {
                const QString current = isStart ? state->starts[i] : state->ends[i];
                // Used when the text is empty or cannot be read: the picker then opens at 8:00 for
                // a start and 9:00 for an end.
                const QTime fallback = isStart ? QTime(8, 0) : QTime(9, 0);
                NorvoTimePicker::Options options{_parseClock(current).value_or(fallback),
                                                 isStart ? u"وقت البداية"_s : u"وقت النهاية"_s, u"اختيار"_s,
                                                 u"إلغاء"_s};
                // The dialog is the context, so a time picked after the dialog is gone is not
                // applied.
                QCoro::connect(NorvoTimePicker::pick(dialog, options), dialog.data(),
                               [state, i, isStart, rebuild](std::optional<QTime> picked) {
                                   // A cancelled picker gives no time, and the earlier text stays.
                                   if (!picked)
                                       return;
                                   (isStart ? state->starts[i] : state->ends[i]) = _clockLabel(*picked);
                                   if (auto again = rebuild.lock())
                                       (*again)();
                               });
            };
            QObject::connect(start, &QPushButton::clicked, card, [pickInto] { pickInto(true); });
            QObject::connect(end, &QPushButton::clicked, card, [pickInto] { pickInto(false); });
        }
    };
    for (int n = 1; n <= kLessonsPerDay; ++n) {
        auto *button = new QPushButton(QString::number(n), dialog);
        button->setObjectName(u"organizerCount_"_s + QString::number(n));
        button->setProperty("lessonCount", n);
        button->setCheckable(true);
        DovraneTheme::setVariant(button, u"chip"_s);
        QObject::connect(button, &QPushButton::clicked, dialog, [state, n, rebuild] {
            // Texts past the new count are kept. Going from 5 to 3 and back to 5 shows lessons 4
            // and 5 with their times again, while saving at 3 leaves them out.
            state->count = n;
            (*rebuild)();
        });
        countButtons << button;
        countRow->addWidget(button);
    }
    countRow->addStretch(1);
    (*rebuild)();

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"organizerCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ التنظيم"_s, dialog);
    save->setObjectName(u"organizerSave"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);
    // Leaving during the write would close the dialog as rejected although the times may still be
    // stored, and the page would go on showing the old ones.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, state] {
        if (!state->saving)
            dialog->done(QDialog::Rejected);
    });
    // A refused check or a failed write keeps the dialog open with the manager's times; it closes
    // once they are saved.
    QObject::connect(save, &QPushButton::clicked, dialog, [this, self, dialog, state, save] {
        if (state->saving || !self)
            return;
        // A copy of the times as they are at the click. Edits made during the write change the
        // state but neither what is written nor what is recorded as saved.
        const LessonTimes chosen = organizerTimes(*state);
        // An empty text means that the times are acceptable; otherwise it is shown and nothing is
        // written.
        const QString problem = lessonTimesProblem(chosen, state->count);
        if (!problem.isEmpty()) {
            _showLessonSettingsError(problem);
            return;
        }
        state->saving = true;
        save->setEnabled(false);
        QCoro::connect(writeLessonSettings(m_schoolId, m_schoolName, chosen), dialog.data(),
                       [this, self, dialog, state, save, chosen](const QString &failure) {
                           state->saving = false;
                           save->setEnabled(true);
                           if (failure.isEmpty()) {
                               // Recorded before the dialog closes, because the waiting coroutine
                               // takes its new times from here once the answer is Accepted.
                               state->saved = chosen;
                               dialog->done(QDialog::Accepted);
                               return;
                           }
                           if (self)
                               _showLessonSettingsError(u"تعذر حفظ تنظيم الدروس: "_s + failure);
                       });
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    // The cards' handlers hold the rebuild; nothing calls it once the dialog is gone.
    *rebuild = nullptr;
    if (!self)
        co_return;
    // Reset for both answers, before the early return below; otherwise the tile would not open the
    // organiser again after a cancel.
    m_organizerOpen = false;
    if (answer != QDialog::Accepted)
        co_return;
    // Holds stored times only on this path, since Accepted is given only after a successful write.
    m_lessonTimes = state->saved;
    // The number of lesson rows and their labels follow the new times. The assigned lessons are
    // kept, including those that no longer have a row.
    rebuildEditor();
    NorvoSnackBar::show(this, u"تم حفظ تنظيم الدروس للمدرسة"_s);
}
