/*
 * Lets a committee member pick school, teacher, grade, section, subject and kind of mark, then
 * shows that section's students with their marks and, unless read-only, writes the changed ones
 * back. Teacher assignments of the chosen school are flattened into m_rows; each dropdown's
 * entries are derived from those rows and m_selection, and redraw() pushes both into the widgets.
 * The network work runs in coroutines, where the counters m_rowsRun and m_studentsRun let a late
 * answer recognise that a newer choice has replaced it. The widgets must exist before the first
 * load starts, because loading toggles their visibility at once.
 */
#include "exam_results/committee_marks_editor_page.h"

#include "dovrane_theme.h"
#include "marks/mark_entry_grid.h"
#include "marks/mark_rules.h"
#include "marks/mark_records.h"
#include "marks/privileged_marks_service.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_labelled_choice.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The results the editor recomputes and sends with a changed kind.
const QStringList &marksEditorDerivedFields()
{
    static const QStringList fields{u"firstSemesterAverage"_s, u"secondSemesterAverage"_s, u"annualPursuit"_s,
                                    u"finalAverage"_s, u"level"_s};
    return fields;
}

// Takes the first name field that is filled in, and a general word for "school" when there is
// none, so that the dropdown has no blank entry.
QString marksEditorSchoolName(const QVariantMap &school)
{
    return RecordText::first(school, {u"name"_s, u"schoolName"_s}, u"مدرسة"_s);
}

// No record, or a record whose marks field is not a map, gives an empty map. Callers can therefore
// look up or insert a kind without checking first.
QVariantMap marksEditorMarksOf(const std::optional<QVariantMap> &record)
{
    if (!record)
        return {};
    const QVariant marks = record->value(u"marks"_s);
    return NorvoDocumentValues::isMap(marks) ? marks.toMap() : QVariantMap();
}

// The subject part of a record id: the subject id when there is one, else its name.
QString marksEditorSubjectKey(const CommitteeMarksEditorPage::Selection &selection)
{
    // The id is trimmed before the test, so an id of blanks counts as missing and the subject name
    // is used instead.
    const QString id = selection.subjectId.trimmed();
    return id.isEmpty() ? selection.subjectName.trimmed() : id;
}

// Unlike the teacher's sheets, the editor keys a record by the subject id when it has one.
QString marksEditorRecordId(const CommitteeMarksEditorPage::Selection &selection, const QString &studentId)
{
    return MarkEntryRules::recordId(selection.sectionId, marksEditorSubjectKey(selection), studentId);
}

// A whole student number; 999999 (last) for anything else.
int marksEditorStudentNumber(const QVariantMap &student)
{
    const QVariant value = student.value(u"studentNumber"_s);
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // The bound keeps the cast inside the range of int. 12.0 gives 12, while 12.5, 3e9 and NaN
        // give 999999.
        return number == std::floor(number) && std::fabs(number) < 1e9 ? int(number) : 999999;
    }
    bool ok = false;
    const int number = RecordText::of(value).trimmed().toInt(&ok, 10);
    return ok ? number : 999999;
}

// Name and id together identify a dropdown entry, so two subjects of the same name with different
// ids stay apart. "Math" with id "12" gives "Math|12", and without an id "Math|". redraw() builds
// the current value in the same form, and the two must stay alike or the chosen subject shows as
// blank.
QString marksEditorSubjectValue(const CommitteeMarksEditorPage::AssignmentRow &row)
{
    return row.subjectName + u'|' + row.subjectId;
}

// One dropdown entry: value is stored as the item's data and handed to the choose methods, label
// is what the user reads.
struct MarksEditorEntry
{
    QString value;
    QString label;
};

// Fills a dropdown without reporting a change; the current value shows only while it is listed.
void marksEditorFill(QComboBox *box, const QList<MarksEditorEntry> &entries, const QString &current)
{
    // Clearing, adding and selecting would each emit currentIndexChanged. Without the blocker a
    // redraw would call the choose methods, which clear selections and redraw again.
    const QSignalBlocker blocker(box);
    box->clear();
    int index = -1;
    for (const MarksEditorEntry &entry : entries) {
        // The first matching entry wins if a value is listed twice. Without a match the index
        // stays -1 and the box shows nothing chosen.
        if (!current.isEmpty() && entry.value == current && index < 0)
            index = box->count();
        box->addItem(entry.label, entry.value);
    }
    box->setCurrentIndex(index);
}

} // namespace

// The grid is built in the initialiser list from m_readOnly, so that member has to be declared
// before m_grid in the class.
CommitteeMarksEditorPage::CommitteeMarksEditorPage(QStringList schoolIds, bool readOnly, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_readOnly(readOnly),
      m_grid(new MarkEntryGrid({u"committeeMarksEditor"_s, 88, false, m_readOnly}, this))
{
    setObjectName(u"committeeMarksEditorPage"_s);
    // The kind starts at the first key, so it has a value before the user touches the kind list.
    m_selection.kind = MarkKinds::keys().first();
    buildUi();
    // _loadBase() runs up to its first wait immediately and calls showBody(), which uses
    // m_progress and m_scroll. It therefore has to come after buildUi().
    QCoro::connect(_loadBase(), this, [] {});
}

CommitteeMarksEditorPage::~CommitteeMarksEditorPage() = default;

// Builds the spinner and the form as two widgets in one body, of which showBody() shows one at a
// time. The dropdowns are created empty here; redraw() fills them later.
void CommitteeMarksEditorPage::buildUi()
{
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = DovraneListPage::progress(u"committeeMarksEditorLoading"_s, body);
    QVBoxLayout *form = nullptr;
    m_scroll = DovraneScrollList::column(u"committeeMarksEditorForm"_s, QMargins(16, 8, 16, 16), 8, &form, body);
    m_scroll->hide();
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyColumn->addWidget(m_scroll, 1);
    DovraneListPage::frame(this, m_readOnly ? u"عرض درجات الطلاب"_s : u"تعديل درجات الطلاب"_s,
                           u"committeeMarksEditor"_s, body);

    if (!m_readOnly) {
        // Puts the save action into the first item of the page's own layout, which frame() has
        // just created. This must stay after frame(), and that first item must remain a box
        // layout, or the cast yields null.
        m_grid->addSaveAction(qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout()), u"حفظ التغييرات"_s);
        connect(m_grid, &MarkEntryGrid::saveRequested, this, [this] { QCoro::connect(_saveAll(), this, [] {}); });
    }

    QWidget *host = m_scroll->widget();
    m_schoolBox = DovraneLabelledChoice::add(u"المدرسة"_s, u"committeeMarksEditorSchool"_s, host, form);
    m_teacherBox = DovraneLabelledChoice::add(u"المدرس"_s, u"committeeMarksEditorTeacher"_s, host, form);
    m_gradeBox = DovraneLabelledChoice::add(u"الصف"_s, u"committeeMarksEditorGrade"_s, host, form);
    m_sectionBox = DovraneLabelledChoice::add(u"الشعبة"_s, u"committeeMarksEditorSection"_s, host, form);
    m_subjectBox = DovraneLabelledChoice::add(u"المادة"_s, u"committeeMarksEditorSubject"_s, host, form);
    m_kindBox = DovraneLabelledChoice::add(u"نوع الدرجة"_s, u"committeeMarksEditorKind"_s, host, form);
    // Ties one dropdown to one choose method. The method receives the item's data, not its label,
    // and an index of -1, meaning nothing chosen, is ignored.
    const auto onChange = [this](QComboBox *box, void (CommitteeMarksEditorPage::*choose)(const QString &)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, choose](int index) {
            if (index >= 0)
                (this->*choose)(box->itemData(index).toString());
        });
    };
    onChange(m_schoolBox, &CommitteeMarksEditorPage::chooseSchool);
    onChange(m_teacherBox, &CommitteeMarksEditorPage::chooseTeacher);
    onChange(m_gradeBox, &CommitteeMarksEditorPage::chooseGrade);
    onChange(m_sectionBox, &CommitteeMarksEditorPage::chooseSection);
    onChange(m_subjectBox, &CommitteeMarksEditorPage::chooseSubject);
    onChange(m_kindBox, &CommitteeMarksEditorPage::chooseKind);

    m_showButton = new QPushButton(StudentVisuals::icon(StudentVisualIcon::Groups, Qt::white), u"عرض الطلاب"_s, host);
    m_showButton->setObjectName(u"committeeMarksEditorShow"_s);
    DovraneTheme::setVariant(m_showButton, u"filled"_s);
    // Picking the kind that is already chosen emits no change, so this button is the way to load
    // the students for the current kind.
    connect(m_showButton, &QPushButton::clicked, this, [this] { QCoro::connect(_loadStudents(), this, [] {}); });
    form->addSpacing(6);
    form->addWidget(m_showButton);

    // The cards get a container of their own, so showStudents() can empty its column without
    // touching the dropdowns above it.
    auto *students = new QWidget(host);
    students->setObjectName(u"committeeMarksEditorStudents"_s);
    students->setAttribute(Qt::WA_TranslucentBackground);
    m_studentsColumn = new QVBoxLayout(students);
    m_studentsColumn->setContentsMargins(0, 10, 0, 0);
    m_studentsColumn->setSpacing(10);
    form->addWidget(students);
    form->addStretch(1);
}

void CommitteeMarksEditorPage::showBody()
{
    m_progress->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
}

// Rebuilds all six dropdowns from m_selection and m_rows. It only reads the selection, so it may
// be called after any change; each box below the teacher is enabled once the choice it depends on
// is made.
void CommitteeMarksEditorPage::redraw()
{
    QList<MarksEditorEntry> schools;
    for (const QVariantMap &school : std::as_const(m_schools))
        schools.append({RecordText::documentId(school), marksEditorSchoolName(school)});
    marksEditorFill(m_schoolBox, schools, m_selection.schoolId);

    QList<MarksEditorEntry> teachers;
    for (const Option &option : _teachers())
        teachers.append({option.value, option.label});
    marksEditorFill(m_teacherBox, teachers, m_selection.teacherId);

    QList<MarksEditorEntry> grades;
    for (const QString &grade : _grades())
        grades.append({grade, grade});
    marksEditorFill(m_gradeBox, grades, m_selection.gradeName);
    m_gradeBox->setEnabled(!m_selection.teacherId.isEmpty());

    QList<MarksEditorEntry> sections;
    for (const Option &option : _sections())
        sections.append({option.value, option.label});
    // Uses the same key as _sections(): the id, or the name for a section without one. A different
    // rule here would leave the chosen section unmarked in the list.
    const QString sectionKey = m_selection.sectionId.isEmpty() ? m_selection.sectionName : m_selection.sectionId;
    marksEditorFill(m_sectionBox, sections, sectionKey);
    m_sectionBox->setEnabled(!m_selection.gradeName.isEmpty());

    QList<MarksEditorEntry> subjects;
    QSet<QString> seen;
    for (const AssignmentRow &row : _subjectAssignments()) {
        const QString value = marksEditorSubjectValue(row);
        // Several assignment rows can carry the same subject for the section, and the list offers
        // it once.
        if (!seen.contains(value)) {
            seen.insert(value);
            subjects.append({value, row.subjectName});
        }
    }
    const QString subjectValue = m_selection.subjectName.isEmpty() ? QString()
                                     : m_selection.subjectName + u'|' + m_selection.subjectId;
    marksEditorFill(m_subjectBox, subjects, subjectValue);
    m_subjectBox->setEnabled(!m_selection.sectionName.isEmpty());

    QList<MarksEditorEntry> kinds;
    for (const QString &key : MarkKinds::keys())
        kinds.append({key, MarkKinds::label(key)});
    marksEditorFill(m_kindBox, kinds, m_selection.kind);
    const bool subjectChosen = !m_selection.subjectName.isEmpty();
    m_kindBox->setEnabled(subjectChosen);
    m_showButton->setEnabled(subjectChosen);
}

// Rebuilds the cards from m_students and then enters the given values by student id. With no
// students it stops after emptying, which is how _clearStudents() uses it. A student missing from
// values keeps a card without a value being set.
void CommitteeMarksEditorPage::showStudents(const QHash<QString, std::optional<int>> &values)
{
    NorvoWidgetKit::clearLayout(m_studentsColumn);
    m_grid->clear();
    if (m_students.isEmpty())
        return;
    QWidget *host = m_studentsColumn->parentWidget();

    QLabel *heading = NorvoWidgetKit::boldLabel(
        MarkKinds::label(m_selection.kind) + u" • "_s + QString::number(m_students.size()) + u" طالب"_s, host, 1.1);
    heading->setObjectName(u"committeeMarksEditorHeading"_s);
    m_studentsColumn->addWidget(heading);

    m_grid->addCards(m_studentsColumn, m_students);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_grid->show(it.key(), it.value());
    if (!m_readOnly)
        m_grid->addSaveButton(m_studentsColumn, u"حفظ كل التغييرات"_s);
}

// m_saving makes _saveAll() turn down a second request while one is running; the grid is told as
// well.
void CommitteeMarksEditorPage::setSaving(bool saving)
{
    m_saving = saving;
    m_grid->setSaving(saving);
}

// ---- Option lists ----

QList<CommitteeMarksEditorPage::Option> CommitteeMarksEditorPage::_teachers() const
{
    QList<Option> options;
    // Maps a teacher id to its position in options. A teacher with several rows gets one entry,
    // labelled with the name from the last of them.
    QHash<QString, qsizetype> at;
    for (const AssignmentRow &row : m_rows) {
        if (const auto found = at.constFind(row.teacherId); found != at.cend()) {
            options[*found].label = row.teacherName;
            continue;
        }
        at.insert(row.teacherId, options.size());
        options.append({row.teacherId, row.teacherName});
    }
    // Sorting must wait until the loop is done, because it moves the entries and the positions in
    // the map no longer hold.
    std::stable_sort(options.begin(), options.end(), [](const Option &a, const Option &b) { return a.label < b.label; });
    return options;
}

// The base of the grade, section and subject lists. With no teacher chosen it returns nothing, so
// those lists are empty too.
QList<CommitteeMarksEditorPage::AssignmentRow> CommitteeMarksEditorPage::_teacherAssignments() const
{
    QList<AssignmentRow> rows;
    if (m_selection.teacherId.isEmpty())
        return rows;
    for (const AssignmentRow &row : m_rows) {
        if (row.teacherId == m_selection.teacherId)
            rows.append(row);
    }
    return rows;
}

QStringList CommitteeMarksEditorPage::_grades() const
{
    QStringList grades;
    for (const AssignmentRow &row : _teacherAssignments()) {
        if (!grades.contains(row.gradeName))
            grades.append(row.gradeName);
    }
    // Grades follow the school order of compareAcademicGrades, not the alphabet.
    std::stable_sort(grades.begin(), grades.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    return grades;
}

// An empty grade choice matches no row, because _loadAssignments() drops rows without a grade
// name.
QList<CommitteeMarksEditorPage::AssignmentRow> CommitteeMarksEditorPage::_sectionAssignments() const
{
    QList<AssignmentRow> rows;
    for (const AssignmentRow &row : _teacherAssignments()) {
        if (row.gradeName == m_selection.gradeName)
            rows.append(row);
    }
    return rows;
}

QList<CommitteeMarksEditorPage::Option> CommitteeMarksEditorPage::_sections() const
{
    QList<Option> options;
    QSet<QString> keys;
    for (const AssignmentRow &row : _sectionAssignments()) {
        if (row.sectionName.isEmpty())
            continue;
        // Sections are told apart by id, or by name where the row has none. Two rows with id "s7"
        // give one entry, labelled with the name of the first.
        const QString key = row.sectionId.isEmpty() ? row.sectionName : row.sectionId;
        if (keys.contains(key))
            continue;
        keys.insert(key);
        options.append({key, row.sectionName});
    }
    std::stable_sort(options.begin(), options.end(), [](const Option &a, const Option &b) { return a.label < b.label; });
    return options;
}

// Narrows the section's rows by id when the chosen section has one, else by name alone. The rows
// keep the order of m_rows, which is sorted by subject name within a section, so redraw() need not
// sort the subjects.
QList<CommitteeMarksEditorPage::AssignmentRow> CommitteeMarksEditorPage::_subjectAssignments() const
{
    QList<AssignmentRow> rows;
    if (m_selection.sectionName.isEmpty())
        return rows;
    for (const AssignmentRow &row : _sectionAssignments()) {
        if (m_selection.sectionId.isEmpty() ? row.sectionName == m_selection.sectionName
                                            : row.sectionId == m_selection.sectionId)
            rows.append(row);
    }
    return rows;
}

// ---- Selector changes: each clears what lies below it ----

void CommitteeMarksEditorPage::chooseSchool(const QString &schoolId)
{
    // Only the school is set here; _loadAssignments() clears everything below it before it asks
    // for the new rows.
    m_selection.schoolId = schoolId;
    QCoro::connect(reloadAssignments(), this, [] {});
}

void CommitteeMarksEditorPage::chooseTeacher(const QString &teacherId)
{
    m_selection.teacherId = teacherId;
    clearBelow(Choice::Teacher);
    redraw();
}

void CommitteeMarksEditorPage::chooseGrade(const QString &gradeName)
{
    m_selection.gradeName = gradeName;
    clearBelow(Choice::Grade);
    redraw();
}

void CommitteeMarksEditorPage::chooseSection(const QString &key)
{
    for (const Option &option : _sections()) {
        if (option.value == key) {
            m_selection.sectionName = option.label;
            // A key equal to the label means the section came without an id, so the id stays empty
            // and later steps match by name. Key "A" labelled "A" gives name "A" and no id; key
            // "s7" labelled "A" gives name "A" and id "s7".
            m_selection.sectionId = key == option.label ? QString() : key;
            break;
        }
    }
    clearBelow(Choice::Section);
    redraw();
}

// The value is looked up among the rows instead of being split at the bar, so a subject name
// containing "|" still gives the right name and id.
void CommitteeMarksEditorPage::chooseSubject(const QString &value)
{
    for (const AssignmentRow &row : _subjectAssignments()) {
        if (marksEditorSubjectValue(row) == value) {
            m_selection.subjectName = row.subjectName;
            m_selection.subjectId = row.subjectId;
            break;
        }
    }
    clearBelow(Choice::Subject);
    redraw();
}

// Marks of one kind are shown at a time, so a new kind loads the students again. An empty key
// falls back to the first kind.
void CommitteeMarksEditorPage::chooseKind(const QString &kind)
{
    m_selection.kind = kind.isEmpty() ? MarkKinds::keys().first() : kind;
    QCoro::connect(_loadStudents(), this, [] {});
}

// Compares enumerators, so Choice must be declared from School down to Subject. For Grade, the
// section and subject are cleared while teacher and grade stay. The kind is never cleared, so it
// survives a change of the other choices.
void CommitteeMarksEditorPage::clearBelow(Choice choice)
{
    if (choice < Choice::Teacher)
        m_selection.teacherId.clear();
    if (choice < Choice::Grade)
        m_selection.gradeName.clear();
    if (choice < Choice::Section) {
        m_selection.sectionName.clear();
        m_selection.sectionId.clear();
    }
    if (choice < Choice::Subject) {
        m_selection.subjectName.clear();
        m_selection.subjectId.clear();
    }
    _clearStudents();
}

void CommitteeMarksEditorPage::_clearStudents()
{
    ++m_studentsRun; // a load still running belongs to the earlier choice
    m_students.clear();
    showStudents();
}

// ---- Loading ----

QCoro::Task<> CommitteeMarksEditorPage::_loadBase()
{
    // The page can be destroyed while a coroutine waits. The pointer turns null then, and it is
    // checked after a wait before members are used again.
    QPointer self(this);
    m_loading = true;
    showBody();
    const QStringList ids = m_schoolIds;
    try {
        QList<QVariantMap> schools;
        QSet<QString> seen;
        for (const QString &id : ids) {
            // Blank ids and repeats are skipped, so each school is fetched and offered once.
            if (id.trimmed().isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            const std::optional<QVariantMap> school = co_await NorvoDocumentStore::get(u"schools"_s, id);
            if (!self)
                co_return;
            if (!school)
                continue;
            QVariantMap option = *school;
            // The id that was asked for replaces any _documentId in the record, so the dropdown's
            // value is the id the document was fetched by.
            option.insert(u"_documentId"_s, id);
            schools.append(option);
        }
        std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
        });
        m_schools = schools;
        // The first school in name order is chosen in advance, so its assignments can load without
        // a click. With no schools the id is empty and _loadAssignments() returns early.
        m_selection.schoolId = schools.isEmpty() ? QString() : RecordText::documentId(schools.first());
        co_await _loadAssignments();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تحميل بيانات الدرجات: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Reached after a failure too, so the form replaces the spinner with whatever was loaded by
    // then.
    m_loading = false;
    redraw();
    showBody();
    emit loaded();
}

// The load for a changed school. A failure is only logged; the dropdowns then show no teachers,
// because the old rows were dropped before the request.
QCoro::Task<> CommitteeMarksEditorPage::reloadAssignments()
{
    QPointer self(this);
    try {
        co_await _loadAssignments();
    } catch (const std::exception &e) {
        qDebug().noquote() << "CommitteeMarksEditorPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    redraw();
    emit loaded();
}

QCoro::Task<> CommitteeMarksEditorPage::_loadAssignments()
{
    QPointer self(this);
    // Every call takes a new number. If school A starts run 1 and school B starts run 2 before A
    // has answered, A's answer finds 1 != 2 and is thrown away.
    const int run = ++m_rowsRun;
    m_rows.clear();
    // Clears teacher to subject and the students but keeps the school, which is read on the next
    // line.
    clearBelow(Choice::School);
    const QString schoolId = m_selection.schoolId;
    if (schoolId.isEmpty())
        co_return;
    // Shows the emptied dropdowns during the wait, so no teacher of the previous school can be
    // picked.
    redraw();

    // The school sits inside each teacher's assignments list, so all teachers are fetched and the
    // school is compared below.
    QVariantMap byRole;
    byRole.insert(u"role"_s, u"teacher"_s);
    const QList<QVariantMap> teachers = co_await NorvoDocumentStore::where(u"users"_s, byRole);
    if (!self || run != m_rowsRun)
        co_return;
    QList<AssignmentRow> rows;
    for (const QVariantMap &teacher : teachers) {
        if (RecordText::isFalse(teacher, u"isActive"_s))
            continue;
        const QString teacherId = RecordText::first(teacher, {u"_documentId"_s, u"uid"_s}).trimmed();
        const QString teacherName =
            RecordText::first(teacher, {u"fullName"_s, u"name"_s, u"username"_s}, u"مدرس"_s).trimmed();
        for (const QVariant &entry : RecordText::list(teacher, u"assignments"_s)) {
            if (!NorvoDocumentValues::isMap(entry))
                continue;
            const QVariantMap assignment = entry.toMap();
            if (RecordText::of(assignment, u"schoolId"_s).trimmed() != schoolId)
                continue;
            // The values are assigned by position and must follow the field order of
            // AssignmentRow. All of them are trimmed, because later steps compare them exactly.
            AssignmentRow row{teacherId,
                              teacherName,
                              RecordText::of(assignment, u"gradeName"_s).trimmed(),
                              RecordText::of(assignment, u"sectionName"_s).trimmed(),
                              RecordText::of(assignment, u"sectionId"_s).trimmed(),
                              RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}).trimmed(),
                              RecordText::of(assignment, u"subjectId"_s).trimmed()};
            // Teacher, grade, section name and subject name are required. Missing section or
            // subject ids are accepted, since the later matching falls back to names.
            if (row.teacherId.isEmpty() || row.gradeName.isEmpty() || row.sectionName.isEmpty()
                || row.subjectName.isEmpty())
                continue;
            rows.append(row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AssignmentRow &a, const AssignmentRow &b) {
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        if (const int grade = compareAcademicGrades(a.gradeName, b.gradeName); grade != 0)
            return grade < 0;
        if (a.sectionName != b.sectionName)
            return a.sectionName < b.sectionName;
        return a.subjectName < b.subjectName;
    });
    // Assigned only once the list is complete, so m_rows is either empty or whole, even when the
    // request throws.
    m_rows = rows;
}

namespace {

// Whether a record of the student (found by its studentId) is the one of the selection's subject.
bool marksEditorRecordFits(const CommitteeMarksEditorPage::Selection &selection, const QVariantMap &candidate)
{
    // A field the candidate lacks does not count against it. A record for "Math" without a section
    // fits Math in any section, while one for another subject never fits. Subjects are compared by
    // name, not by id.
    const QString subject = RecordText::first(candidate, {u"subjectName"_s, u"subject"_s}).trimmed();
    const QString section = RecordText::first(candidate, {u"sectionId"_s, u"subjectSectionId"_s}).trimmed();
    return (subject.isEmpty() || subject == selection.subjectName)
        && (section.isEmpty() || selection.sectionId.isEmpty() || section == selection.sectionId);
}

} // namespace

// Tries the computed record id first and searches the student's other records only when that finds
// nothing; the first that fits is taken. An empty result means the student has no record for this
// subject yet. The arguments are taken by value because the coroutine uses them again after
// waiting.
QCoro::Task<std::optional<QVariantMap>> CommitteeMarksEditorPage::_markRecord(Selection selection, QString studentId)
{
    std::optional<QVariantMap> record =
        co_await NorvoDocumentStore::get(u"marks"_s, marksEditorRecordId(selection, studentId));
    if (record)
        co_return record;
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    const QList<QVariantMap> records = co_await NorvoDocumentStore::where(u"marks"_s, byStudent);
    for (const QVariantMap &candidate : records) {
        if (marksEditorRecordFits(selection, candidate))
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<> CommitteeMarksEditorPage::_loadStudents()
{
    QPointer self(this);
    _clearStudents();
    // Read after _clearStudents(), which raises the counter; read earlier, the number would be
    // outdated at once and the load would discard its own answer.
    const int run = m_studentsRun;
    // A copy, so the query, the filter and the record ids all use the same choice even if
    // m_selection changes during a wait.
    const Selection selection = m_selection;
    if (selection.schoolId.isEmpty() || selection.gradeName.isEmpty() || selection.sectionName.isEmpty()
        || selection.subjectName.isEmpty()) {
        redraw();
        emit loaded();
        co_return;
    }
    m_loading = true;
    showBody();
    QList<QVariantMap> kept;
    QHash<QString, std::optional<int>> values;
    try {
        QVariantMap ofGrade;
        ofGrade.insert(u"schoolId"_s, selection.schoolId);
        ofGrade.insert(u"gradeName"_s, selection.gradeName);
        const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofGrade);
        if (!self || run != m_studentsRun)
            co_return;
        for (const QVariantMap &student : students) {
            // Only a real boolean true hides a student; a missing field or a text does not.
            const QVariant deleted = student.value(u"isDeleted"_s);
            if (deleted.typeId() == QMetaType::Bool && deleted.toBool())
                continue;
            const QString sectionId = RecordText::of(student, u"sectionId"_s).trimmed();
            // Ids decide only when both sides have one, otherwise the section names are compared.
            // A student with id "s7" is therefore still found by name when the chosen section has
            // no id.
            const bool inSection = !selection.sectionId.isEmpty() && !sectionId.isEmpty()
                                       ? sectionId == selection.sectionId
                                       : RecordText::of(student, u"sectionName"_s).trimmed() == selection.sectionName;
            if (inSection)
                kept.append(student);
        }
        // Orders by student number, then by name. Students without a usable number share 999999,
        // so they come last, by name among themselves.
        std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
            const int numberA = marksEditorStudentNumber(a), numberB = marksEditorStudentNumber(b);
            if (numberA != numberB)
                return numberA < numberB;
            return RecordText::first(a, {u"fullName"_s, u"name"_s}) < RecordText::first(b, {u"fullName"_s, u"name"_s});
        });
        // What _markRecord finds, for the whole section at once.
        QList<MarkRecords::RecordSearch> searches;
        for (const QVariantMap &student : std::as_const(kept)) {
            const QString id = MarkEntryGrid::studentId(student);
            // A student without an id gets no search but stays in the list. searches can thus be
            // shorter than kept, which is why the results below are matched through searches and
            // not through kept.
            if (id.isEmpty())
                continue;
            const auto fits = [selection](const QVariantMap &candidate) { return marksEditorRecordFits(selection, candidate); };
            const auto never = [](const QVariantMap &) { return false; };
            searches << MarkRecords::RecordSearch{{marksEditorRecordId(selection, id)}, id, fits, never};
        }
        auto finding = MarkRecords::findRecords(searches);
        const QList<std::optional<QVariantMap>> records = co_await std::move(finding);
        if (!self || run != m_studentsRun)
            co_return;
        // A student without a record, or without this kind in it, goes through as an empty value,
        // so no separate case is needed here.
        for (qsizetype i = 0; i < searches.size(); ++i)
            values.insert(searches.at(i).studentId,
                          MarkEntryRules::wholeValue(marksEditorMarksOf(records.value(i)).value(selection.kind)));
    } catch (const std::exception &e) {
        // A failed load that has been replaced by a newer one stays silent; otherwise it would
        // wipe or report on a list it no longer belongs to.
        if (!self || run != m_studentsRun)
            co_return;
        // Students without their marks would look as if nothing had been entered, so a failure
        // shows no list at all.
        kept.clear();
        values.clear();
        NorvoSnackBar::show(this, u"تعذر تحميل الطلاب والدرجات: "_s + NorvoWidgetKit::errorText(e));
    }
    m_students = kept;
    m_loading = false;
    showStudents(values);
    showBody();
    emit loaded();
}

// ---- Saving ----

QCoro::Task<> CommitteeMarksEditorPage::_saveAll()
{
    // These cases return without saveEnded; once past this point, the signal follows as long as
    // the page still exists.
    if (m_readOnly || m_saving || m_students.isEmpty())
        co_return;
    QPointer self(this);
    // A sign or a letter refuses the whole save before anything is written; the fields keep it.
    const QStringList invalid = m_grid->invalidStudents();
    if (!invalid.isEmpty()) {
        NorvoSnackBar::show(this, MarkEntryGrid::invalidMessage(invalid));
        emit saveEnded();
        co_return;
    }
    // Set before the first wait, so a second click is refused by the check at the top.
    setSaving(true);

    // The writes go on if the screen closes meanwhile: they use these copies only.
    const QList<MarkEntryGrid::Change> changes = m_grid->changes();
    const Selection selection = m_selection;
    const int run = m_studentsRun;

    int saved = 0;
    QList<MarkEntryGrid::Change> written;
    QString failure;
    // Writes one student after another and stops at the first failure. If the third of five
    // throws, two are stored, and the last two are not attempted. Nothing is rolled back, and only
    // the stored ones are remembered by the grid.
    for (const MarkEntryGrid::Change &change : changes) {
        const QString studentName = MarkEntryGrid::studentName(change.student);
        try {
            // The record is read again before writing, so the results are recalculated from the
            // marks stored at this moment, not from those read when the list was loaded.
            const std::optional<QVariantMap> record = co_await _markRecord(selection, change.studentId);
            QVariantMap marks = marksEditorMarksOf(record);
            if (change.value)
                marks.insert(selection.kind, *change.value);
            else
                marks.remove(selection.kind);
            // A result whose inputs are gone travels as null, so the write removes it.
            MarkEntryRules::recalculate(marks);
            // Carries the edited kind and the derived results only. Other kinds of mark are left
            // out, so the values read above are not sent back.
            QVariantMap patch;
            patch.insert(selection.kind, change.value ? QVariant(*change.value) : QVariant());
            for (const QString &field : marksEditorDerivedFields())
                patch.insert(field, marks.value(field));

            // A record found through the student search may have an id other than the computed
            // one. Its own id is kept so the write goes to that document; the computed id serves
            // when there is no record.
            QString documentId = record ? RecordText::documentId(*record).trimmed() : QString();
            if (documentId.isEmpty())
                documentId = marksEditorRecordId(selection, change.studentId);
            co_await PrivilegedMarksService::writeMark(documentId, patch, selection.schoolId, selection.sectionId,
                                                       change.studentId, studentName, selection.subjectId,
                                                       selection.subjectName);
            // Counted only after the write has returned, so the number and the range note in the
            // message cover stored marks alone.
            ++saved;
            written << change;
            // Unless another choice replaced the list meanwhile, the next save compares with this
            // value, and a value brought into 0..100 shows as stored.
            if (self && run == m_studentsRun) {
                if (change.broughtIntoRange())
                    m_grid->show(change.studentId, change.value);
                else
                    m_grid->remember(change.studentId, change.value);
            }
        } catch (const std::exception &e) {
            failure = NorvoWidgetKit::errorText(e);
            qDebug().noquote() << "CommitteeMarksEditorPage:" << failure;
            break;
        }
    }
    if (!self)
        co_return;
    // A failure takes precedence over the count, even when some marks were stored before it. The
    // range note is added in both cases, since those marks were changed on the way.
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"تعذر حفظ الدرجات: "_s + failure + MarkEntryGrid::broughtIntoRangeText(written));
    else if (saved > 0)
        NorvoSnackBar::show(this, u"تم حفظ درجات "_s + QString::number(saved) + u" طالب بنجاح."_s
                                      + MarkEntryGrid::broughtIntoRangeText(written));
    else
        NorvoSnackBar::show(this, u"لا توجد تغييرات للحفظ."_s);
    setSaving(false);
    emit saveEnded();
}
