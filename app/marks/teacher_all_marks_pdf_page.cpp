/*
 * Builds one PDF with a marks sheet for each of a teacher's assignments and opens it as soon as
 * the page is first shown. The profile's assignments are cleaned, freed of duplicates and sorted;
 * then students are read once per grade, the marks of all sheets are searched in one call, and the
 * rows are laid out. Loading flag, error text and status text hold the page's state, and refresh
 * turns them into visible widgets, so it has to follow a change to them. The opened flag blocks a
 * new run until a button clears it. The run may outlast the page, so it works through a guarded
 * pointer.
 */
#include "marks/teacher_all_marks_pdf_page.h"

#include "dovrane_theme.h"
#include "marks/mark_rules.h"
#include "marks/mark_sheet.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kAllMarksFirstStatus = u"جاري تجهيز تقارير كل المواد..."_s;
const QString kAllMarksNoStudents = u"لا يوجد طلاب في هذا الصف / الشعبة"_s;
// Sort value for a student without a number; real numbers have to stay below it for such students
// to come last.
constexpr int kAllMarksUnnumbered = 999999;

// One assignment's part of the document.
struct AllMarksSheet
{
    QString schoolName;
    QString subject;
    QString gradeName;
    // Empty when the assignment covers the whole grade; the heading then leaves the section out.
    QString sectionName;
    // Filled last, once the marks of all sheets are read. If it stays empty, the sheet prints a
    // notice instead of a table.
    QList<QStringList> rows;
};

QString allMarksText(const QVariantMap &entry, const QString &key)
{
    return RecordText::of(entry, key).trimmed();
}

// The grade an assignment's students are read by, and the filter of that read.
QString allMarksGradeKey(const QVariantMap &assignment)
{
    // Built from the same two fields as the filter below, for example "s1|Grade 4". A field added
    // to the filter has to be added here too, or assignments with different filters would share
    // one read.
    return assignment.value(u"schoolId"_s).toString() + u'|' + assignment.value(u"gradeName"_s).toString();
}

QVariantMap allMarksGradeFilter(const QVariantMap &assignment)
{
    QVariantMap ofGrade;
    ofGrade.insert(u"schoolId"_s, assignment.value(u"schoolId"_s));
    ofGrade.insert(u"gradeName"_s, assignment.value(u"gradeName"_s).toString());
    return ofGrade;
}

// Gives each sheet a section of its own, in the order of the list, with school, subject, grade and
// section in its header.
QByteArray allMarksLayout(const QList<AllMarksSheet> &sheets)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(22, 22, 22, 22));
    doc.setTitle(u"كل مواد المدرس"_s);
    const MarkSheet::Look look{{28, 115, 48, 48, 55, 50, 48, 48, 55, 50, 54, 54}, 0.4, 6.8};
    for (const AllMarksSheet &sheet : sheets) {
        QString line = u"المادة: "_s + sheet.subject + u"    |    الصف: "_s + sheet.gradeName;
        if (!sheet.sectionName.isEmpty())
            line += u"    |    الشعبة: "_s + sheet.sectionName;
        NorvoPdfSectionHeader header;
        header.addParagraph(sheet.schoolName, NorvoPdfTextStyle::boldText(18));
        header.addSpacing(5);
        header.addParagraph(line, NorvoPdfTextStyle::boldText(11));
        header.addSpacing(8);
        doc.beginSection(header);
        // A sheet without students keeps its section and header, so the teacher still sees that
        // the assignment was handled.
        if (sheet.rows.isEmpty()) {
            doc.addSpacing(40);
            doc.addParagraph(kAllMarksNoStudents, NorvoPdfTextStyle::regular(14), Qt::AlignHCenter);
        } else {
            doc.addTable(MarkSheet::table(sheet.rows, look, doc.contentWidth()));
        }
    }
    return doc.toPdf();
}

} // namespace

// Builds the widgets and shows the loading state; the work itself starts in showEvent.
TeacherAllMarksPdfPage::TeacherAllMarksPdfPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_status(kAllMarksFirstStatus)
{
    setObjectName(u"teacherAllMarksPdfPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"كل موادي PDF"_s, u"teacherAllMarks"_s);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_icon = new QLabel(content);
    m_icon->setObjectName(u"teacherAllMarksIcon"_s);
    m_icon->setAlignment(Qt::AlignCenter);
    m_statusLabel = NorvoWidgetKit::centredLabel(m_status, u"teacherAllMarksStatus"_s, content);
    QFont heavy = m_statusLabel->font();
    heavy.setPointSizeF(18);
    heavy.setWeight(QFont::Black);
    m_statusLabel->setFont(heavy);
    auto *explanation = NorvoWidgetKit::centredLabel(
        u"كل مادة وصف وشعبة تبدأ في صفحة مستقلة، وإذا زاد عدد الطلاب يكمل التقرير تلقائياً بصفحات إضافية داخل نفس ملف PDF."_s,
        u"teacherAllMarksExplanation"_s, content);
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(u"teacherAllMarksProgress"_s);
    // An empty range gives a moving bar; the count of sheets is told by the status text instead.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_errorLabel = NorvoWidgetKit::centredLabel(QString(), u"teacherAllMarksError"_s, content);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_errorLabel->setPalette(red);
    m_retry = new QPushButton(u"إعادة المحاولة"_s, content);
    m_retry->setObjectName(u"teacherAllMarksRetry"_s);
    DovraneTheme::setVariant(m_retry, u"filled"_s);
    m_openAgain = new QPushButton(u"فتح PDF مرة أخرى"_s, content);
    m_openAgain->setObjectName(u"teacherAllMarksOpenAgain"_s);
    DovraneTheme::setVariant(m_openAgain, u"filled"_s);
    // Retry and open again do the same: they clear m_opened, without which _generate would return
    // at once, and run everything anew. Opening again therefore reads the students and marks
    // afresh and does not reuse the earlier bytes.
    for (QPushButton *button : {m_retry, m_openAgain}) {
        connect(button, &QPushButton::clicked, this, [this] {
            m_opened = false;
            QCoro::connect(_generate(), this, [] {});
        });
    }
    column->addWidget(m_icon);
    column->addWidget(m_statusLabel);
    column->addWidget(explanation);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addWidget(m_errorLabel);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_openAgain, 0, Qt::AlignHCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(24, 24, 24, 24));
    card->setObjectName(u"teacherAllMarksCard"_s);
    card->setMaximumWidth(520);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->addStretch(1);
    bodyLayout->addWidget(card, 0, Qt::AlignHCenter);
    bodyLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
    // Has to come after all the widgets it sets have been created.
    refresh();
}

TeacherAllMarksPdfPage::~TeacherAllMarksPdfPage() = default;

// Starts the run on the first show only; a page that is hidden and shown again keeps what it has.
void TeacherAllMarksPdfPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the timer is queued, so a further show event cannot queue a second run.
    m_started = true;
    // Once the first frame is up.
    QTimer::singleShot(0, this, [this] { QCoro::connect(_generate(), this, [] {}); });
}

// Derives the widgets from m_loading, m_error and m_status. While loading there is the bar and no
// button; after a failure the error and the retry button; after a success the button to open
// again. A non-empty m_error is what marks a failure, so a new run has to clear it.
void TeacherAllMarksPdfPage::refresh()
{
    const bool failed = !m_error.isEmpty();
    const QIcon icon = style()->standardIcon(failed ? QStyle::SP_MessageBoxWarning : QStyle::SP_FileIcon);
    // Drawn for the screen's pixel ratio, so the icon stays sharp on dense displays.
    m_icon->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(72, 72), failed ? QColor(0xEF6C00) : QColor(0xD32F2F),
                                                     devicePixelRatioF()));
    m_icon->setProperty("warning", failed);
    m_statusLabel->setText(m_status);
    m_progress->setVisible(m_loading);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_loading && failed);
    m_retry->setVisible(!m_loading && failed);
    m_openAgain->setVisible(!m_loading && !failed);
}

// Turns the profile's raw list into maps of five trimmed texts: schoolId, subject, gradeName,
// sectionName and sectionId. A value that is not a list gives no assignments, and elements that
// are not maps are skipped.
QList<QVariantMap> TeacherAllMarksPdfPage::_assignments(const QVariantMap &profile)
{
    const QVariant value = profile.value(u"assignments"_s);
    if (!NorvoDocumentValues::isList(value))
        return {};
    QList<QVariantMap> kept;
    QSet<QString> seen;
    for (const QVariant &element : value.toList()) {
        if (!NorvoDocumentValues::isMap(element))
            continue;
        const QVariantMap entry = element.toMap();
        const QString schoolId = allMarksText(entry, u"schoolId"_s);
        // The subject may be stored under either key; subjectName serves as the fallback.
        const QString subject = RecordText::of(entry, u"subject"_s, RecordText::of(entry, u"subjectName"_s)).trimmed();
        const QString gradeName = allMarksText(entry, u"gradeName"_s);
        const QString sectionName = allMarksText(entry, u"sectionName"_s);
        const QString sectionId = allMarksText(entry, u"sectionId"_s);
        // School, subject and grade are required; an assignment without a section is kept and
        // stands for the whole grade.
        if (schoolId.isEmpty() || subject.isEmpty() || gradeName.isEmpty())
            continue;
        // Duplicates are judged by the trimmed texts, so "Maths" and "Maths " in the same school,
        // grade and section are one assignment, and the first one stays.
        const QString key = QStringList{schoolId, subject, gradeName, sectionName, sectionId}.join(u'|');
        if (seen.contains(key))
            continue;
        seen.insert(key);
        QVariantMap copy = entry;
        // The cleaned texts travel with the stored entry, because the sort below needs the stored
        // values and the result needs the cleaned ones.
        copy.insert(u"_clean"_s, QVariantMap{{u"schoolId"_s, schoolId}, {u"subject"_s, subject},
                                             {u"gradeName"_s, gradeName}, {u"sectionName"_s, sectionName},
                                             {u"sectionId"_s, sectionId}});
        kept << copy;
    }
    // By the stored values, as they stand.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        // The first key that differs decides: the same school and grade with subjects "Art" and
        // "Maths" puts "Art" first, whatever the sections. Entries equal in all four keep their
        // stored order.
        for (const QString &key : {u"schoolId"_s, u"gradeName"_s, u"subject"_s, u"sectionName"_s}) {
            const QString left = RecordText::of(a, key);
            const QString right = RecordText::of(b, key);
            if (left != right)
                return left < right;
        }
        return false;
    });
    // Only the cleaned maps leave this method, so the code that builds the document can use their
    // texts without trimming.
    QList<QVariantMap> assignments;
    for (const QVariantMap &entry : kept)
        assignments << entry.value(u"_clean"_s).toMap();
    return assignments;
}

// Describes how to find one student's record: the id built from section, subject and student, and
// a test for the student's other records.
MarkRecords::RecordSearch TeacherAllMarksPdfPage::_recordSearch(QString sectionId, QString studentId, QString subject)
{
    const QString section = sectionId.trimmed();
    const QString student = studentId.trimmed();
    const QString name = subject.trimmed();
    // A section missing on either side does not rule a record out, nor does a record without a
    // subject. Where both sides have a value, they have to be equal.
    const auto matches = [section, name](const QVariantMap &found) {
        const QString foundSection = MarkSheet::sectionOf(found);
        const QString foundSubject =
            RecordText::of(found, u"subjectName"_s, RecordText::of(found, u"subject"_s)).trimmed();
        return (section.isEmpty() || foundSection.isEmpty() || foundSection == section)
            && (foundSubject.isEmpty() || foundSubject == name);
    };
    return {{MarkEntryRules::recordId(section, name, student)}, student, matches};
}

// The marks of a single student, found by the same search as in buildDocument. No student id, or
// no record, gives an empty map.
QCoro::Task<QVariantMap> TeacherAllMarksPdfPage::_marksForStudent(QString sectionId, QString studentId, QString subject)
{
    const MarkRecords::RecordSearch search = _recordSearch(sectionId, studentId, subject);
    if (search.studentId.isEmpty())
        co_return QVariantMap();
    const auto record = co_await MarkRecords::findRecord(search.ids, search.studentId, search.matches);
    co_return MarkSheet::marksOf(record).value_or(QVariantMap());
}

// Reads in this order: schools, the students of each grade, then all marks at once. An empty list
// of assignments throws, and so does a failed read that is awaited here; _generate turns the
// exception into the error state.
QCoro::Task<QByteArray> TeacherAllMarksPdfPage::buildDocument(QList<QVariantMap> assignments,
                                                              std::function<void(int, int)> progress)
{
    if (assignments.isEmpty())
        throw NorvoError(u"لا توجد مواد وصفوف مرتبطة بحساب المدرس."_s);
    // The first grade's students are asked for beside the schools, so that neither read waits for
    // the other; a failed schools read still fails the document first.
    const QString firstGradeKey = allMarksGradeKey(assignments.first());
    // A QCoro task starts running when it is called, so this read is under way during the schools
    // read; its result is collected in the loop.
    QCoro::Task<QList<QVariantMap>> firstGradeRead =
        NorvoDocumentStore::where(u"students"_s, allMarksGradeFilter(assignments.first()));
    QHash<QString, QString> schoolNames;
    const QList<QVariantMap> schools = co_await NorvoDocumentStore::all(u"schools"_s);
    for (const QVariantMap &school : schools)
        schoolNames.insert(RecordText::documentId(school),
                           RecordText::first(school, {u"name"_s, u"schoolName"_s}, u"مدرسة"_s));
    NorvoPdfFonts::ensureLoaded();

    // Each grade's students are read once, however many of its sections and subjects the teacher
    // has; the marks of every sheet at the end, in one go.
    QHash<QString, QList<QVariantMap>> gradeStudents;
    QList<AllMarksSheet> sheets;
    QList<QList<QVariantMap>> sheetStudents;
    QList<MarkRecords::RecordSearch> searches;
    const int count = int(assignments.size());
    for (int k = 0; k < count; ++k) {
        // Called before the sheet's students are read, counting from 1: for three assignments it
        // reports 1, 2 and 3 of 3. The callback may be empty.
        if (progress)
            progress(k + 1, count);
        const QVariantMap &assignment = assignments.at(k);
        AllMarksSheet sheet;
        sheet.schoolName = schoolNames.value(assignment.value(u"schoolId"_s).toString(), u"مدرسة"_s);
        sheet.subject = assignment.value(u"subject"_s).toString();
        sheet.gradeName = assignment.value(u"gradeName"_s).toString();
        sheet.sectionName = assignment.value(u"sectionName"_s).toString();
        const QString gradeKey = allMarksGradeKey(assignment);
        // Taken by the first assignment. The task is moved from and can be awaited once only, so
        // later assignments of that grade have to find their students in the hash. The test is for
        // the key, so a grade with no students is not read again either.
        if (gradeKey == firstGradeKey && !gradeStudents.contains(gradeKey)) {
            const QList<QVariantMap> read = co_await std::move(firstGradeRead);
            gradeStudents.insert(gradeKey, read);
        } else if (!gradeStudents.contains(gradeKey)) {
            const QList<QVariantMap> read =
                co_await NorvoDocumentStore::where(u"students"_s, allMarksGradeFilter(assignment));
            gradeStudents.insert(gradeKey, read);
        }
        // A copy, so removing other sections and sorting leave the grade's full list intact for
        // the next assignment.
        QList<QVariantMap> students = gradeStudents.value(gradeKey);
        if (!sheet.sectionName.isEmpty()) {
            students.removeIf([&sheet](const QVariantMap &student) {
                return RecordText::of(student, u"sectionName"_s).trimmed() != sheet.sectionName;
            });
        }
        // Unnumbered students last; equal numbers by name.
        std::stable_sort(students.begin(), students.end(), [](const QVariantMap &a, const QVariantMap &b) {
            const int left = MarkSheet::studentNumber(a, kAllMarksUnnumbered);
            const int right = MarkSheet::studentNumber(b, kAllMarksUnnumbered);
            if (left != right)
                return left < right;
            return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
        });
        // Searches are added in the order of sheets and, within a sheet, of sorted students; the
        // loop that fills the rows depends on this.
        for (const QVariantMap &student : std::as_const(students)) {
            const QString studentId = RecordText::documentId(student).trimmed();
            if (!studentId.isEmpty())
                searches << _recordSearch(assignment.value(u"sectionId"_s).toString(), studentId, sheet.subject);
        }
        // The two lists grow together: index k in both is the same assignment.
        sheets << sheet;
        sheetStudents << students;
    }
    const QList<std::optional<QVariantMap>> records = co_await MarkRecords::findRecords(searches);
    // Walks the records in step with the students, moving on only for a student with an id, as
    // only those got a search. If the first sheet has A, one without an id, and B, they take
    // record 0, none and record 1, and the next sheet starts at 2. The two conditions have to stay
    // the same, or marks would land on the wrong students.
    qsizetype next = 0;
    for (qsizetype k = 0; k < sheets.size(); ++k)
        for (const QVariantMap &student : std::as_const(sheetStudents.at(k))) {
            std::optional<QVariantMap> record;
            if (!RecordText::documentId(student).trimmed().isEmpty())
                record = records.value(next++);
            // Without a record the row is built from an empty map, so the student is still listed.
            sheets[k].rows << MarkSheet::row(student, MarkSheet::marksOf(record).value_or(QVariantMap()));
        }
    co_return allMarksLayout(sheets);
}

// One full run: loading state, document, output, end signal. It does nothing, and emits nothing,
// while m_opened is set.
QCoro::Task<> TeacherAllMarksPdfPage::_generate()
{
    if (m_opened)
        co_return;
    QPointer self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    try {
        const QList<QVariantMap> assignments = _assignments(m_profile);
        // Holds the guarded pointer and not the page itself, as the build can still be reporting
        // after the page was closed.
        const std::function<void(int, int)> progress = [self](int k, int n) {
            if (!self)
                return;
            self->m_status = u"جاري تجهيز "_s + QString::number(k) + u" من "_s + QString::number(n) + u"..."_s;
            self->refresh();
        };
        const QByteArray bytes = co_await buildDocument(assignments, progress);
        if (!self)
            co_return;
        // Set before the output opens, so the page already shows its finished state during that
        // wait.
        m_opened = true;
        m_loading = false;
        m_status = u"تم تجهيز الملف"_s;
        refresh();
        const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
            co_return bytes;
        };
        const QString fileName = u"كل_مواد_المدرس.pdf"_s;
        // The builder is a local of this frame, so the bytes it captured last until the output
        // ends. An exception from here also leads to the error state below.
        co_await NorvoPdfOutput::layoutPdf(fileName, builder);
    } catch (const std::exception &e) {
        const QString text = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "TeacherAllMarksPdfPage:" << text;
        if (!self)
            co_return;
        // Also replaces the finished state if the failure came from the output; the retry button
        // then clears m_opened.
        m_loading = false;
        m_error = text;
        m_status = u"تعذر إنشاء الملف"_s;
        refresh();
    }
    // Sent after success and after failure alike, but only while the page still exists.
    if (self)
        emit runFinished();
}
