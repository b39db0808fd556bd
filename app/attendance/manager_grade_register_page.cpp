/*
 * Shows the subjects taught in one school by grade, section and teacher, and turns the current
 * choice into a PDF of mark sheets. The teachers' records are read once and flattened into
 * assignment rows, from which the drop-downs, the cards and the sheets are all derived. The pick
 * methods change only the choice and then call rebuild, the one place that brings the widgets in
 * line with the state. For a preview the students and their marks are read anew, with the choice
 * locked until the preview call ends.
 */
#include "attendance/manager_grade_register_page.h"

#include "attendance/manager_grade_register_pdf.h"
#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_labelled_choice.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Stands in for a missing number in the sort, so students without one come after those with a
// smaller number.
constexpr int kUnnumbered = 999999;

QString gradeRegisterText(const QVariantMap &map, const QString &key)
{
    return RecordText::of(map, key).trimmed();
}

// The number is stored as text and compared as an integer, so 2 comes before 10. "12" gives 12,
// while an empty text, "A7" or a value too large for an int gives kUnnumbered.
int gradeRegisterNumber(const QVariantMap &student)
{
    bool ok = false;
    const int number = RecordText::of(student, u"studentNumber"_s).trimmed().toInt(&ok);
    return ok ? number : kUnnumbered;
}

// Fills the box with the (label, key) pairs, the key shown only while it is among them.
void fillGradeRegisterChoice(QComboBox *box, const QList<std::pair<QString, QString>> &items, const QString &current)
{
    // Clearing and filling a box moves its current index several times. The blocker keeps these
    // steps from being signalled, and it is released when the function returns.
    const QSignalBlocker blocker(box);
    box->clear();
    // Stays at -1 when the current key is empty or not in the list. The box then shows no choice,
    // where a box left to itself would select its first item.
    int index = -1;
    for (const auto &[label, key] : items) {
        // The count is read before the item is added, so it equals the index that item is about to
        // get. The first match wins if a key occurs twice.
        if (index < 0 && !current.isEmpty() && key == current)
            index = box->count();
        box->addItem(label, key);
    }
    box->setCurrentIndex(index);
}

} // namespace

// Creates all the widgets once and leaves their text and visibility to rebuild. The loading ring,
// the empty notice and the list share the body, and rebuild shows one of the three at a time.
ManagerGradeRegisterPage::ManagerGradeRegisterPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerGradeRegisterPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"سجل الدرجات العام"_s, u"gradeRegister"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);

    m_loadingView = new QWidget(body);
    m_loadingView->setAttribute(Qt::WA_TranslucentBackground);
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    m_spinner = new DovraneBusyRing(QColor::fromRgba(DovraneTheme::blue), 40, 3.5, m_loadingView);
    m_spinner->setObjectName(u"gradeRegisterLoading"_s);
    m_spinner->setRunning(true);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    bodyColumn->addWidget(m_loadingView, 1);

    m_empty = NorvoWidgetKit::centredLabel(u"لا توجد مواد مرتبطة بمدرسي هذه المدرسة بعد."_s, u"gradeRegisterEmpty"_s,
                                           body);
    m_empty->hide();
    bodyColumn->addWidget(m_empty, 1);

    QVBoxLayout *list = nullptr;
    auto *scroll = DovraneScrollList::column(u"gradeRegisterList"_s, QMargins(16, 8, 16, 16), 10, &list, body);
    m_scroll = scroll;
    m_scroll->hide();
    bodyColumn->addWidget(m_scroll, 1);
    QWidget *host = scroll->widget();

    auto *choices = new QWidget;
    choices->setAttribute(Qt::WA_TranslucentBackground);
    auto *choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(6);
    m_gradeBox = DovraneLabelledChoice::add(u"الصف"_s, u"gradeRegisterGrade"_s, choices, choiceColumn);
    m_sectionBox = DovraneLabelledChoice::add(u"الشعبة"_s, u"gradeRegisterSection"_s, choices, choiceColumn);
    m_teacherBox = DovraneLabelledChoice::add(u"المدرس"_s, u"gradeRegisterTeacher"_s, choices, choiceColumn);
    // The handlers listen to activated, which is emitted for a user's pick and not for an index
    // set from code, so refilling the boxes in rebuild cannot start another pick. They pass on the
    // item's key and not its label, because two teachers may bear the same name.
    connect(m_gradeBox, &QComboBox::activated, this,
            [this](int index) { pickGrade(m_gradeBox->itemData(index).toString()); });
    connect(m_sectionBox, &QComboBox::activated, this,
            [this](int index) { pickSection(m_sectionBox->itemData(index).toString()); });
    connect(m_teacherBox, &QComboBox::activated, this,
            [this](int index) { pickTeacher(m_teacherBox->itemData(index).toString()); });
    list->addWidget(new DovraneWatermarkCard(choices, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16));

    m_heading = NorvoWidgetKit::boldLabel(QString(), host);
    m_heading->setObjectName(u"gradeRegisterHeading"_s);
    list->addWidget(m_heading);

    // The cards get a layout of their own inside the list, so rebuild can clear and refill them
    // without touching the heading above or the notes and the button below.
    m_cards = new QVBoxLayout;
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    list->addLayout(m_cards);

    QLabel *quizNote = NorvoWidgetKit::label(
        u"الكوزات تبقى منفصلة عن هذا السجل ولا تدخل تلقائياً في درجات الامتحانات."_s, u"gradeRegisterQuizNote"_s, host);
    quizNote->setWordWrap(true);
    quizNote->setStyleSheet(u"color: #757575;"_s);
    list->addWidget(quizNote);

    // Created without text: rebuild sets the label and the enabled state, depending on whether a
    // preview is running and anything is selected.
    m_previewButton = new QPushButton(host);
    m_previewButton->setObjectName(u"gradeRegisterPreview"_s);
    m_previewButton->setMinimumHeight(46);
    connect(m_previewButton, &QPushButton::clicked, this, [this] { QCoro::connect(_previewPdf(), this, [] {}); });
    list->addWidget(m_previewButton);

    QLabel *previewNote = NorvoWidgetKit::label(
        u"تفتح المعاينة أولاً، ومن شريط المعاينة تختار الطباعة أو تحميل PDF."_s, u"gradeRegisterPreviewNote"_s, host,
        Qt::AlignHCenter);
    previewNote->setWordWrap(true);
    previewNote->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
    list->addWidget(previewNote);
    list->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.94, this), 1);

    // Must stay last. The coroutine runs straight into its first rebuild before it waits for
    // anything, and rebuild uses nearly every widget created above.
    QCoro::connect(_loadAssignments(), this, [] {});
}

ManagerGradeRegisterPage::~ManagerGradeRegisterPage() = default;

// Flattens the teachers' nested assignment lists into one row per teacher, grade, section and
// subject of this school. The rows come back without duplicates and sorted by grade, section,
// teacher and subject.
QList<ManagerGradeRegisterPage::Assignment> ManagerGradeRegisterPage::assignmentRows(const QList<QVariantMap> &users,
                                                                                   const QString &schoolId)
{
    QList<Assignment> rows;
    QSet<QString> seen;
    for (const QVariantMap &user : users) {
        if (RecordText::of(user, u"role"_s) != u"teacher"_s || RecordText::isFalse(user, u"isActive"_s))
            continue;
        // The document id comes first and the uid field is only a fallback. A teacher with neither
        // is dropped by the completeness check below.
        QString teacherId = RecordText::documentId(user).trimmed();
        if (teacherId.isEmpty())
            teacherId = gradeRegisterText(user, u"uid"_s);
        const QString teacherName =
            RecordText::first(user, {u"fullName"_s, u"name"_s, u"username"_s}, u"مدرس"_s).trimmed();
        for (const QVariant &item : RecordText::list(user, u"assignments"_s)) {
            // The list comes from stored data and may hold anything, so an entry that is not a map
            // is skipped and the teacher's other entries still count.
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = item.toMap();
            if (gradeRegisterText(entry, u"schoolId"_s) != schoolId)
                continue;
            Assignment row{teacherId,
                           teacherName,
                           gradeRegisterText(entry, u"gradeName"_s),
                           gradeRegisterText(entry, u"sectionName"_s),
                           gradeRegisterText(entry, u"sectionId"_s),
                           RecordText::first(entry, {u"subject"_s, u"subjectName"_s}).trimmed()};
            // A row needs teacher, grade, section name and subject, as the choices and the sheets
            // are built on them. An empty section id is allowed, and _recordSearch then matches
            // without it.
            if (row.teacherId.isEmpty() || row.gradeName.isEmpty() || row.sectionName.isEmpty() || row.subject.isEmpty())
                continue;
            // The section id is part of the key, so two entries that differ only there both stay.
            // The teacher's name is left out, because it follows from the user record.
            const QString key = QStringList{row.teacherId, row.gradeName, row.sectionName, row.sectionId, row.subject}
                                    .join(u'|');
            if (seen.contains(key))
                continue;
            seen.insert(key);
            rows.append(std::move(row));
        }
    }
    // A school has a few grade names over hundreds of rows: each is placed in the grade order once.
    QStringList grades;
    for (const Assignment &row : std::as_const(rows))
        if (!grades.contains(row.gradeName))
            grades << row.gradeName;
    std::stable_sort(grades.begin(), grades.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    // Turns the sorted names into numbers, so the row sort below compares integers instead of
    // calling the grade comparison again for each pair. The first grade has rank 0, the next rank
    // 1.
    QHash<QString, qsizetype> gradeRank;
    for (qsizetype i = 0; i < grades.size(); ++i)
        gradeRank.insert(grades.at(i), i);
    // Each key decides only when those before it are equal. Rows equal in all four, such as two
    // that differ only in section id, keep the order in which they were read.
    std::stable_sort(rows.begin(), rows.end(), [&gradeRank](const Assignment &a, const Assignment &b) {
        if (const qsizetype left = gradeRank.value(a.gradeName), right = gradeRank.value(b.gradeName); left != right)
            return left < right;
        if (a.sectionName != b.sectionName)
            return a.sectionName < b.sectionName;
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        return a.subject < b.subject;
    });
    return rows;
}

// The grades that occur in the rows, each once and in academic order, so the drop-down offers no
// grade without a subject behind it.
QStringList ManagerGradeRegisterPage::gradeOptions() const
{
    QStringList grades;
    for (const Assignment &row : m_rows) {
        if (!row.gradeName.isEmpty() && !grades.contains(row.gradeName))
            grades << row.gradeName;
    }
    std::stable_sort(grades.begin(), grades.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    return grades;
}

// Depends on m_grade, so the grade must be set before this is asked. Without one the result is
// empty, and a section name used in several grades is listed only for the chosen one.
QStringList ManagerGradeRegisterPage::sectionOptions() const
{
    QStringList sections;
    if (m_grade.isEmpty())
        return sections;
    for (const Assignment &row : m_rows) {
        if (row.gradeName == m_grade && !sections.contains(row.sectionName))
            sections << row.sectionName;
    }
    std::sort(sections.begin(), sections.end());
    return sections;
}

// The teachers of the chosen grade and section, one entry each however many subjects they teach
// there. It needs both choices and returns nothing if either is empty.
QList<ManagerGradeRegisterPage::TeacherOption> ManagerGradeRegisterPage::teacherOptions() const
{
    QList<TeacherOption> teachers;
    if (m_grade.isEmpty() || m_section.isEmpty())
        return teachers;
    // Maps a teacher id to its position in the list being built. The positions hold only until the
    // sort at the end, after which the map is no longer used.
    QHash<QString, qsizetype> at;
    for (const Assignment &row : m_rows) {
        if (row.gradeName != m_grade || row.sectionName != m_section || row.teacherId.isEmpty())
            continue;
        if (const auto found = at.constFind(row.teacherId); found != at.cend()) {
            teachers[*found].name = row.teacherName; // the last row's name wins
            continue;
        }
        // The size before the append is the index of the new entry. For rows of teachers A, B, A
        // the map gets A at 0 and B at 1, and the third row only updates entry 0.
        at.insert(row.teacherId, teachers.size());
        teachers.append({row.teacherId, row.teacherName});
    }
    std::stable_sort(teachers.begin(), teachers.end(),
                     [](const TeacherOption &a, const TeacherOption &b) { return a.name < b.name; });
    return teachers;
}

// The rows behind the current choice, used for the cards in rebuild and for the sheets in
// _buildPdf alike, so the PDF has its subjects in the order seen on screen.
QList<ManagerGradeRegisterPage::Assignment> ManagerGradeRegisterPage::selectedAssignments() const
{
    QList<Assignment> selected;
    if (m_grade.isEmpty() || m_section.isEmpty())
        return selected;
    for (const Assignment &row : m_rows) {
        if (row.gradeName == m_grade && row.sectionName == m_section
            && (m_teacher == kAllTeachers || row.teacherId == m_teacher))
            selected.append(row);
    }
    std::stable_sort(selected.begin(), selected.end(), [](const Assignment &a, const Assignment &b) {
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        return a.subject < b.subject;
    });
    return selected;
}

void ManagerGradeRegisterPage::pickGrade(const QString &grade)
{
    m_grade = grade;
    // Read after m_grade is set, because sectionOptions looks at that member. If the grade has no
    // sections, value(0) gives an empty string instead of failing, and the lists that depend on it
    // come out empty.
    m_section = sectionOptions().value(0);
    m_teacher = kAllTeachers;
    rebuild();
}

void ManagerGradeRegisterPage::pickSection(const QString &section)
{
    m_section = section;
    // The teacher picked before may not teach in the new section, which would leave the cards
    // empty, so the choice goes back to all teachers.
    m_teacher = kAllTeachers;
    rebuild();
}

void ManagerGradeRegisterPage::pickTeacher(const QString &teacherId)
{
    m_teacher = teacherId;
    rebuild();
}

// Sets a starting choice once the rows are there. The order is binding: the sections depend on the
// grade just chosen. With no rows, grade and section both become empty.
void ManagerGradeRegisterPage::chooseFirst()
{
    m_grade = gradeOptions().value(0);
    m_section = sectionOptions().value(0);
    m_teacher = kAllTeachers;
}

// Runs once, started by the constructor, and draws twice: first with the ring, then with the
// result or the empty notice.
QCoro::Task<> ManagerGradeRegisterPage::_loadAssignments()
{
    QPointer self(this);
    m_loading = true;
    rebuild();
    try {
        QVariantMap teachers;
        teachers.insert(u"role"_s, u"teacher"_s);
        const QList<QVariantMap> users = co_await NorvoDocumentStore::where(u"users"_s, teachers);
        // The page may have been closed during the read, so nothing of it is touched until this
        // check has passed. The catch block repeats it for a failed read.
        if (!self)
            co_return;
        m_rows = assignmentRows(users, m_schoolId);
        chooseFirst();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // After a failure m_rows is still empty, so the rebuild below shows the empty notice under
        // this message.
        NorvoSnackBar::show(this, u"تعذر تحميل سجل الدرجات: "_s + NorvoWidgetKit::errorText(e));
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<QList<QVariantMap>> ManagerGradeRegisterPage::_studentsForSelection(QString schoolId, QString gradeName,
                                                                                QString sectionName)
{
    if (gradeName.isEmpty() || sectionName.isEmpty())
        co_return {};
    QVariantMap equals;
    equals.insert(u"schoolId"_s, schoolId);
    equals.insert(u"gradeName"_s, gradeName);
    // School and grade narrow the read, while the section is compared afterwards on trimmed text.
    // A record with " A " in its section name therefore still belongs to section "A", which an
    // exact query would miss.
    const QList<QVariantMap> read = co_await NorvoDocumentStore::where(u"students"_s, equals);
    const QString section = sectionName.trimmed();
    QList<QVariantMap> students;
    for (const QVariantMap &student : read) {
        if (gradeRegisterText(student, u"sectionName"_s) == section)
            students.append(student);
    }
    // By student number, then by full name where the numbers are equal, which includes all
    // students without one. Numbers 10, none and 2 come out as 2, 10, none.
    std::stable_sort(students.begin(), students.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int left = gradeRegisterNumber(a);
        const int right = gradeRegisterNumber(b);
        if (left != right)
            return left < right;
        return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
    });
    co_return students;
}

// Only describes how a record is to be found: first by a composed id, then among the student's
// records with the two predicates. Nothing is read here, so many searches can be gathered and run
// together.
MarkRecords::RecordSearch ManagerGradeRegisterPage::_recordSearch(QString studentId, QString subject, QString sectionId)
{
    const auto subjectOf = [](const QVariantMap &doc) {
        return RecordText::first(doc, {u"subjectName"_s, u"subject"_s}).trimmed();
    };
    // A missing section or subject does not count against a record; only two values that differ
    // do. With section id S1 a record of S1 or of no section fits and one of S2 does not, while an
    // empty section id fits them all.
    const auto matches = [subjectOf, subject, sectionId](const QVariantMap &doc) {
        const QString docSection = RecordText::first(doc, {u"sectionId"_s, u"subjectSectionId"_s}).trimmed();
        const QString docSubject = subjectOf(doc);
        return (docSection.isEmpty() || sectionId.isEmpty() || docSection == sectionId)
            && (docSubject.isEmpty() || docSubject == subject);
    };
    // The student's only record stands in, but never one of another subject.
    const auto lone = [subjectOf, subject](const QVariantMap &doc) {
        // Looser than the predicate above, as the section is left out: a lone record from another
        // section is accepted, provided that its subject is the same or missing.
        return subjectOf(doc).isEmpty() || subjectOf(doc) == subject;
    };
    // The id joins section id, subject and student id, as in "S1_Math_42", so these must be passed
    // unchanged. The predicates hold copies of their values, because they are called after this
    // function has returned.
    return {{sectionId + u'_' + subject + u'_' + studentId}, studentId, matches, lone};
}

// The single-student form of the lookup that _buildPdf does in bulk. It returns an empty map if
// the student id is empty, no record is found or the record holds no marks.
QCoro::Task<QVariantMap> ManagerGradeRegisterPage::_marksForStudent(QString studentId, QString subject,
                                                                    QString sectionId)
{
    if (studentId.isEmpty())
        co_return {};
    QList<MarkRecords::RecordSearch> searches{_recordSearch(studentId, subject, sectionId)};
    const QList<std::optional<QVariantMap>> found = co_await MarkRecords::findRecords(searches);
    co_return MarkSheet::marksOf(found.value(0)).value_or(QVariantMap());
}

// Collects the data and builds the sheets, one for each selected assignment, with all students of
// the section on each. It throws when there is nothing to print, and _previewPdf shows the
// message.
QCoro::Task<QByteArray> ManagerGradeRegisterPage::_buildPdf()
{
    // Nothing of the screen is read after the first wait: it may be closed meanwhile.
    const QList<Assignment> selected = selectedAssignments();
    if (selected.isEmpty())
        throw NorvoError(u"لا توجد مواد مطابقة للاختيار الحالي."_s);
    const QString schoolName = m_schoolName;
    // The choice is handed over by value before the wait, and the school's name was copied just
    // above.
    const QList<QVariantMap> students = co_await _studentsForSelection(m_schoolId, m_grade, m_section);
    if (students.isEmpty())
        throw NorvoError(u"لا يوجد طلاب في الشعبة المختارة."_s);

    // Every sheet's records in one go: by their ids, then the missing ones by their students.
    QList<MarkRecords::RecordSearch> searches;
    // The order set here, assignment by assignment and within each student by student, is the
    // order in which the results are taken below. Students without a document id get no search.
    for (const Assignment &assignment : selected) {
        const QString subject = assignment.subject.isEmpty() ? QStringLiteral("مادة") : assignment.subject;
        for (const QVariantMap &student : students)
            if (const QString id = RecordText::documentId(student).trimmed(); !id.isEmpty())
                searches << _recordSearch(id, subject, assignment.sectionId);
    }
    const QList<std::optional<QVariantMap>> records = co_await MarkRecords::findRecords(searches);
    // Runs through the flat result list across all the sheets and is not reset between them.
    qsizetype next = 0;
    QList<ManagerGradeRegisterSheet> sheets;
    for (const Assignment &assignment : selected) {
        ManagerGradeRegisterSheet sheet;
        sheet.gradeName = assignment.gradeName;
        sheet.sectionName = assignment.sectionName;
        sheet.teacherName = assignment.teacherName.isEmpty() ? QStringLiteral("مدرس") : assignment.teacherName;
        sheet.subject = assignment.subject.isEmpty() ? QStringLiteral("مادة") : assignment.subject;
        for (qsizetype i = 0; i < students.size(); ++i) {
            std::optional<QVariantMap> record;
            // Must be the same test as the one used when gathering the searches, or all later
            // marks would move to the wrong student. With two assignments and three students, the
            // second without an id, there are four searches: sheet one takes results 0 and 1,
            // sheet two 2 and 3.
            if (!RecordText::documentId(students.at(i)).trimmed().isEmpty())
                record = records.value(next++);
            const QVariantMap marks = MarkSheet::marksOf(record).value_or(QVariantMap());
            // A student without a record still gets a row, with empty marks. The number is the
            // position on the sheet counted from 1, not the stored student number.
            sheet.rows.append(ManagerGradeRegisterPdf::row(students.at(i), int(i + 1), marks));
        }
        sheets.append(std::move(sheet));
    }
    co_return ManagerGradeRegisterPdf::build(schoolName, sheets);
}

// Makes a text fit for a file name. Characters reserved in file names become underscores one by
// one, then each run of white space becomes a single one: "a / b" turns first into "a _ b" and
// then into "a___b". Only an empty text gets the fallback word.
QString ManagerGradeRegisterPage::_safeName(const QString &text)
{
    static const QRegularExpression unsafe(u"[<>:\"/\\\\|?*]"_s);
    static const QRegularExpression blanks(u"\\s+"_s);
    QString safe = text;
    safe.replace(unsafe, u"_"_s);
    safe.replace(blanks, u"_"_s);
    safe = safe.trimmed();
    return safe.isEmpty() ? u"عام"_s : safe;
}

QString ManagerGradeRegisterPage::_fileName() const
{
    // Holds for all teachers, and also remains if the chosen id is not among the teachers of the
    // current section.
    QString teacherPart = u"كل_المدرسين"_s;
    if (m_teacher != kAllTeachers) {
        for (const TeacherOption &option : teacherOptions()) {
            if (option.id == m_teacher) {
                teacherPart = _safeName(option.name.isEmpty() ? u"مدرس"_s : option.name);
                break;
            }
        }
    }
    // Uses the choice as it stands when called. _previewPdf calls it after the sheets are built,
    // which fits because the boxes are disabled until the preview call has ended.
    return u"سجل_درجات_"_s + _safeName(m_grade) + u'_' + _safeName(m_section) + u'_' + teacherPart + u".pdf"_s;
}

QCoro::Task<> ManagerGradeRegisterPage::_previewPdf()
{
    // Only one preview at a time: a second call returns before it changes anything, so it cannot
    // clear the flag of the first.
    if (m_previewing)
        co_return;
    QPointer self(this);
    m_previewing = true;
    // Shows the waiting text and disables the boxes and the button before the long work begins.
    rebuild();
    try {
        const QByteArray bytes = co_await _buildPdf();
        // Needed before _fileName, which reads the page's choice. If the page was closed while the
        // sheets were built, the finished bytes are discarded.
        if (!self)
            co_return;
        co_await NorvoPdfOutput::previewBytes(bytes, _fileName(), u"معاينة سجل الدرجات العام"_s);
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر فتح معاينة سجل الدرجات: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Reached after success and failure alike as long as the page exists, so an error does not
    // leave the boxes and the button disabled.
    m_previewing = false;
    rebuild();
}

// Brings the widgets in line with the members and changes none of the state itself, so it can be
// called after any change, and each method that alters the choice or a flag ends with it.
void ManagerGradeRegisterPage::rebuild()
{
    m_spinner->setRunning(m_loading);
    m_loadingView->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_rows.isEmpty());
    m_scroll->setVisible(!m_loading && !m_rows.isEmpty());
    if (m_loading || m_rows.isEmpty()) {
        // Sent on this early way out as well, so a listener hears of each rebuild and not only of
        // those that draw the list.
        Q_EMIT rebuilt();
        return;
    }

    QList<std::pair<QString, QString>> grades;
    for (const QString &grade : gradeOptions())
        grades.append({grade, grade});
    fillGradeRegisterChoice(m_gradeBox, grades, m_grade);
    QList<std::pair<QString, QString>> sections;
    for (const QString &section : sectionOptions())
        sections.append({section, section});
    fillGradeRegisterChoice(m_sectionBox, sections, m_section);
    // The entry for all teachers stands first and apart from the sorted names. Its key is the
    // value that selectedAssignments compares with, so picking it needs no special handling.
    QList<std::pair<QString, QString>> teachers{{u"كل المدرسين"_s, kAllTeachers}};
    for (const TeacherOption &teacher : teacherOptions())
        teachers.append({teacher.name.isEmpty() ? u"مدرس"_s : teacher.name, teacher.id});
    fillGradeRegisterChoice(m_teacherBox, teachers, m_teacher);
    // Locked during a preview, so the sheets, the file name and the choice on screen stay in
    // agreement.
    for (QComboBox *box : {m_gradeBox, m_sectionBox, m_teacherBox})
        box->setEnabled(!m_previewing);

    m_heading->setText(m_teacher == kAllTeachers ? u"المواد والمدرسون في السجل"_s : u"مواد المدرس المختار"_s);

    NorvoWidgetKit::clearLayout(m_cards);
    const QList<Assignment> selected = selectedAssignments();
    for (qsizetype i = 0; i < selected.size(); ++i) {
        // The position goes into the object names, which keeps them distinct within one rebuild.
        // It names a place in the list and not an assignment, so the same name may mean another
        // subject after the next pick.
        const QString index = QString::number(i);
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel *subject = NorvoWidgetKit::boldLabel(
            selected.at(i).subject.isEmpty() ? u"مادة"_s : selected.at(i).subject, content);
        subject->setObjectName(u"gradeRegisterSubject_"_s + index);
        column->addWidget(subject);
        QLabel *teacher = NorvoWidgetKit::label(
            u"أ. "_s + (selected.at(i).teacherName.isEmpty() ? u"مدرس"_s : selected.at(i).teacherName),
            u"gradeRegisterTeacher_"_s + index, content);
        column->addWidget(teacher);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 14);
        card->setObjectName(u"gradeRegisterAssignment_"_s + index);
        m_cards->addWidget(card);
    }
    if (selected.isEmpty()) {
        QLabel *none = NorvoWidgetKit::label(u"لا توجد مواد لهذا الاختيار."_s, u"gradeRegisterNoSubjects"_s, nullptr);
        auto *card = new DovraneWatermarkCard(none, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 14);
        m_cards->addWidget(card);
    }

    m_previewButton->setText(m_previewing ? u"جاري تجهيز المعاينة..."_s : u"معاينة PDF"_s);
    // With nothing selected the button is off, so a click does not run into the error that
    // _buildPdf throws for an empty selection.
    m_previewButton->setEnabled(!m_previewing && !selected.isEmpty());
    Q_EMIT rebuilt();
}
