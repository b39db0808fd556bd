/*
 * Collects a teacher, a course, a school year, an exam name and a list of picture files, uploads
 * the pictures one after another and then stores one record that refers to them. The choices live
 * in m_teacher, m_course and m_files, and the combo boxes and page rows are rebuilt from these
 * after a change, so the widgets follow the state and not the other way round. The save checks the
 * input, copies what it needs, locks the form through setSaving and then works from its copies
 * alone. The finished signal closes the surrounding dialog and decides the answer that open gives
 * its caller.
 */
#include "exam_questions/question_archive_upload_dialog.h"

#include "committee/exam_committee_clamped_text.h"
#include "dovrane_theme.h"
#include "exam_questions/exam_committee_questions_page.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_question_image_picker.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QLabel *uploadNoteLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    label->setStyleSheet(u"color: #5B6B7B;"_s);
    return label;
}

} // namespace

QCoro::Task<bool> _QuestionArchiveUploadDialog::open(QWidget *context, Arguments arguments)
{
    // The title has to be read from the arguments here, before they are moved into the content
    // below.
    QDialog *dialog = NorvoDialogs::create(context, titleFor(arguments), u"questionArchiveUploadDialog"_s);
    // static_cast checks nothing: this relies on NorvoDialogs::create giving the dialog a
    // QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *content = new _QuestionArchiveUploadDialog(std::move(arguments), dialog);
    layout->addWidget(content, 1);
    // The content knows nothing of the dialog around it; its signal is turned into the result code
    // that open waits for.
    QObject::connect(content, &_QuestionArchiveUploadDialog::finished, dialog,
                     [dialog](bool saved) { dialog->done(saved ? QDialog::Accepted : QDialog::Rejected); });

    // A fixed height within the screen; the form scrolls when its pages need more.
    const QScreen *screen = dialog->screen();
    // A screen with 700 usable pixels gives 595, which then limits the height; one with 1000 gives
    // 850, and the 640 below wins. Without a screen the limit is 640 as well.
    const int tallest = screen ? screen->availableGeometry().height() * 85 / 100 : 640;
    dialog->resize(dialog->sizeHint().width(), std::min(640, tallest));

    auto run = NorvoDialogs::run(dialog);
    const int code = co_await std::move(run);
    // Closing the dialog in any way that does not end in Accepted counts as not saved.
    co_return code == QDialog::Accepted;
}

QString _QuestionArchiveUploadDialog::_defaultAcademicYear(QDate today)
{
    // The same school year the committee's question requests start with.
    return CommitteeQuestionDeliveryPage::_defaultAcademicYear(today);
}

QString _QuestionArchiveUploadDialog::titleFor(const Arguments &arguments)
{
    // The exam lock is tested first because it is the narrower case: with both locks set, the
    // title speaks of the same exam and not just of the same year.
    if (arguments.lockExamLabel)
        return u"إضافة صفحة/صور لنفس الامتحان"_s;
    if (arguments.lockAcademicYear)
        return u"إضافة أسئلة لنفس السنة"_s;
    return u"رفع أسئلة سابقة"_s;
}

_QuestionArchiveUploadDialog::_QuestionArchiveUploadDialog(Arguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(u"questionArchiveUploadView"_s);
    setLayoutDirection(Qt::RightToLeft);

    // A teacher given by the caller wins. Otherwise a list of exactly one teacher is chosen right
    // away, while an empty or longer list leaves m_teacher unset, and _save refuses until one is
    // picked.
    if (m_arguments.teacher)
        m_teacher = m_arguments.teacher;
    else if (m_arguments.teachers.size() == 1)
        m_teacher = m_arguments.teachers.first();
    m_course = m_arguments.course;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    // The form scrolls when the dialog is too tall; the buttons stay in sight under it.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"questionArchiveUploadScroll"_s);
    // The form takes the width of the viewport, which matters because the horizontal scroll bar is
    // switched off and anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(boxWidth);
    auto *form = new QWidget(scroll);
    form->setObjectName(u"questionArchiveUploadForm"_s);
    auto *column = new QVBoxLayout(form);
    // The form never gets shorter than its rows need: the scroll area scrolls instead of squeezing it.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    m_teacherList = new QComboBox(form);
    m_teacherList->setObjectName(u"questionArchiveUploadTeacher"_s);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المدرس"_s, m_teacherList, form));
    column->addWidget(m_teacherList);
    // QComboBox emits activated only for a choice made by the user, so fillTeachers and
    // fillCourses can change the current index without coming back into chooseTeacher or
    // chooseCourse.
    connect(m_teacherList, &QComboBox::activated, this, &_QuestionArchiveUploadDialog::chooseTeacher);

    m_courseList = new QComboBox(form);
    m_courseList->setObjectName(u"questionArchiveUploadCourse"_s);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المادة / الصف / المدرسة"_s, m_courseList, form));
    column->addWidget(m_courseList);
    connect(m_courseList, &QComboBox::activated, this, &_QuestionArchiveUploadDialog::chooseCourse);

    m_year = new QLineEdit(form);
    m_year->setObjectName(u"questionArchiveUploadYear"_s);
    m_year->setPlaceholderText(u"مثال: "_s + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s));
    NorvoWidgetKit::setUpTextBox(m_year);
    const QString year = m_arguments.academicYear.trimmed();
    // A year that is blank after trimming falls back to the default for today's date in local
    // time.
    m_year->setText(year.isEmpty() ? _defaultAcademicYear(NorvoClock::now().toLocalTime().date()) : year);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"السنة الدراسية"_s, m_year, form));
    column->addWidget(m_year);

    m_exam = new QLineEdit(form);
    m_exam->setObjectName(u"questionArchiveUploadExam"_s);
    m_exam->setPlaceholderText(u"مثال: الشهر الأول / الشهر الثاني / نصف السنة"_s);
    NorvoWidgetKit::setUpTextBox(m_exam);
    m_exam->setText(m_arguments.examLabel.trimmed());
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الامتحان"_s, m_exam, form));
    column->addWidget(m_exam);

    auto *pages = new QFrame(form);
    pages->setObjectName(u"questionArchiveUploadPagesBox"_s);
    // The selector names this one frame because QLabel is a QFrame too: a plain QFrame rule would
    // draw the border and background around the labels inside as well.
    pages->setStyleSheet(u"QFrame#questionArchiveUploadPagesBox { border: 1px solid #D5DEE8; border-radius: 12px;"
                         " background: #F6F9FC; }"_s);
    auto *box = new QVBoxLayout(pages);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(8);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"صفحات الامتحان"_s, pages);
    heading->setObjectName(u"questionArchiveUploadPagesHeading"_s);
    box->addWidget(heading);
    box->addWidget(uploadNoteLabel(u"اختر صورة واحدة أو عدة صور لنفس الامتحان، وكل صورة تُحسب صفحة. الصور الكبيرة تُضغط "
                             u"تلقائياً قبل الرفع."_s,
                             u"questionArchiveUploadPagesNote"_s, pages));
    m_pick = new QPushButton(StudentVisuals::icon(StudentVisualIcon::Mountains, QColor::fromRgba(DovraneTheme::navy)),
                             u"اختيار الصفحات"_s, pages);
    m_pick->setObjectName(u"questionArchiveUploadPick"_s);
    DovraneTheme::setVariant(m_pick, u"outlined"_s);
    m_pick->setCursor(Qt::PointingHandCursor);
    // Buttons inside a QDialog are autoDefault in Qt, which lets Enter in a text box press one of
    // them; this one should open the picker only when it is pressed itself.
    m_pick->setAutoDefault(false);
    // The context object only guards the empty continuation. The coroutine itself goes on after
    // the dialog is destroyed, so _pickImages and _save check a QPointer before they touch members
    // after a wait.
    connect(m_pick, &QPushButton::clicked, this, [this] { QCoro::connect(_pickImages(), this, [] {}); });
    box->addWidget(m_pick);
    m_pickedCount = NorvoWidgetKit::label(QString(), u"questionArchiveUploadPickedCount"_s, pages);
    m_pickedCount->setFont(NorvoWidgetKit::bold(m_pickedCount->font()));
    box->addWidget(m_pickedCount);
    m_pageRows = new QVBoxLayout;
    m_pageRows->setSpacing(4);
    box->addLayout(m_pageRows);
    column->addWidget(pages);

    m_progress = new QProgressBar(form);
    m_progress->setObjectName(u"questionArchiveUploadProgress"_s);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    m_progressText = NorvoWidgetKit::label(QString(), u"questionArchiveUploadProgressText"_s, form);
    column->addWidget(m_progressText);
    column->addStretch(1);

    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(
        this, u"حفظ الأرشيف"_s, u"questionArchiveUploadSave"_s, u"questionArchiveUploadCancel"_s);
    m_saveButton = buttons.confirm;
    m_cancelButton = buttons.cancel;
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    DovraneTheme::setVariant(m_cancelButton, u"outlined"_s);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            Q_EMIT finished(false);
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    outer->addLayout(buttons.row);

    // The courses depend on the chosen teacher and the rows on m_files, so both are set up before
    // this point. setSaving comes last because it reaches into the controls built above: it
    // applies the caller's locks and hides the progress bar.
    fillTeachers();
    fillCourses();
    rebuildPages();
    setSaving(false);
}

_QuestionArchiveUploadDialog::~_QuestionArchiveUploadDialog() = default;

QList<_TeacherCourse> _QuestionArchiveUploadDialog::_coursesFor(const std::optional<QVariantMap> &teacher) const
{
    // Without a school of the committee nothing is offered: an empty scope would mean every school.
    if (!teacher || m_arguments.allowedSchoolIds.isEmpty())
        return {};
    QList<_TeacherCourse> courses = ExamTeacherCourses::coursesOf(*teacher, m_arguments.allowedSchoolIds);
    ExamTeacherCourses::sortByLabel(courses);
    return courses;
}

void _QuestionArchiveUploadDialog::fillTeachers()
{
    const QSignalBlocker quiet(m_teacherList);
    m_teacherList->clear();
    for (const QVariantMap &teacher : std::as_const(m_arguments.teachers))
        m_teacherList->addItem(ExamTeacherCourses::teacherName(teacher), ExamTeacherCourses::teacherUid(teacher));
    const QString selected = m_teacher ? ExamTeacherCourses::teacherUid(*m_teacher) : QString();
    // QComboBox selects the first item added to an empty list by itself, so -1 has to be set to
    // show that nobody is chosen. A teacher with an empty uid is likewise shown as no selection.
    m_teacherList->setCurrentIndex(selected.isEmpty() ? -1 : m_teacherList->findData(selected));
}

void _QuestionArchiveUploadDialog::fillCourses()
{
    const QSignalBlocker quiet(m_courseList);
    // Kept as a member because the combo box holds only labels and keys; chooseCourse looks the
    // full course up here by its key.
    m_courses = _coursesFor(m_teacher);
    m_courseList->clear();
    for (const _TeacherCourse &course : std::as_const(m_courses))
        m_courseList->addItem(course.label(), course.key);
    // findData gives -1 for a key that is not in the list, which leaves the box without a
    // selection.
    m_courseList->setCurrentIndex(m_course ? m_courseList->findData(m_course->key) : -1);
}

void _QuestionArchiveUploadDialog::chooseTeacher(int index)
{
    // Read before fillTeachers clears the list, after which the index would no longer lead to this
    // item. If two teachers share a uid, the loop below takes the first.
    const QString id = m_teacherList->itemData(index).toString();
    m_teacher.reset();
    for (const QVariantMap &teacher : std::as_const(m_arguments.teachers)) {
        if (ExamTeacherCourses::teacherUid(teacher) == id) {
            m_teacher = teacher;
            break;
        }
    }
    // A course belongs to the teacher it was offered for, so a new choice of teacher drops it and
    // the user has to pick again from the new list.
    m_course.reset();
    fillTeachers();
    fillCourses();
}

void _QuestionArchiveUploadDialog::chooseCourse(int index)
{
    const QString key = m_courseList->itemData(index).toString();
    m_course.reset();
    const auto found = std::find_if(m_courses.cbegin(), m_courses.cend(),
                                    [&key](const _TeacherCourse &course) { return course.key == key; });
    // The course is copied before fillCourses replaces m_courses, which would leave the iterator
    // dangling.
    if (found != m_courses.cend())
        m_course = *found;
    fillCourses();
}

void _QuestionArchiveUploadDialog::rebuildPages()
{
    NorvoWidgetKit::clearLayout(m_pageRows);
    // These pointers belong to the rows being cleared; setSaving walks this list later and must
    // find only the buttons of the present rows.
    m_removeButtons.clear();
    m_pickedCount->setVisible(!m_files.isEmpty());
    m_pickedCount->setText(u"تم اختيار %1 صفحة لهذا الامتحان"_s.arg(m_files.size()));
    // The rows go into the bordered frame made in the constructor, reached here as the parent of
    // the count label.
    QWidget *box = m_pickedCount->parentWidget();
    for (int i = 0; i < m_files.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(u"questionArchiveUploadPageRow%1"_s.arg(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *icon = new QLabel(row);
        icon->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Mountains, QColor::fromRgba(DovraneTheme::blue), 20,
                                               devicePixelRatioF()));
        line->addWidget(icon);
        auto *name = new ExamCommitteeClampedText(QFileInfo(m_files.at(i)).fileName(), font(),
                                                  QColor::fromRgba(DovraneTheme::navy), 1, 0, row);
        name->setObjectName(u"questionArchiveUploadPageName%1"_s.arg(i));
        line->addWidget(name, 1);
        auto *remove = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), row);
        remove->setObjectName(u"questionArchiveUploadPageRemove%1"_s.arg(i));
        remove->setToolTip(u"إزالة"_s);
        remove->setAccessibleName(u"إزالة"_s);
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setEnabled(!m_saving);
        // The button remembers its position, not its file. After the removal of page 1 out of 0, 1
        // and 2, the old page 2 becomes 1, so the rows must be rebuilt whenever m_files changes.
        connect(remove, &QPushButton::clicked, this, [this, i] { removePage(i); });
        line->addWidget(remove);
        m_pageRows->addWidget(row);
        row->show(); // a row added to the shown box would otherwise stay hidden
        m_removeButtons << remove;
    }
}

void _QuestionArchiveUploadDialog::removePage(int index)
{
    // Files cannot be taken out during a save, and a position outside the list is ignored.
    if (m_saving || index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    rebuildPages();
}

void _QuestionArchiveUploadDialog::setSaving(bool saving)
{
    m_saving = saving;
    // Nothing that the record is made of changes while its pages go up.
    m_teacherList->setEnabled(!saving && !m_arguments.teacher);
    m_courseList->setEnabled(!saving && !m_arguments.course);
    // Read-only and not disabled, so the text of a locked year or exam can still be selected and
    // copied.
    m_year->setReadOnly(saving || m_arguments.lockAcademicYear);
    m_exam->setReadOnly(saving || m_arguments.lockExamLabel);
    m_pick->setEnabled(!saving);
    for (QPushButton *remove : std::as_const(m_removeButtons))
        remove->setEnabled(!saving);
    m_saveButton->setEnabled(!saving);
    m_cancelButton->setEnabled(!saving);
    m_progress->setVisible(saving);
    m_progressText->setVisible(saving);
    if (!saving)
        setProgress(QString(), 0, 0);
}

void _QuestionArchiveUploadDialog::setProgress(const QString &text, int done, int total)
{
    m_progressText->setText(text);
    // The range never becomes 0 to 0, which QProgressBar would show as a moving busy bar; a total
    // of 0 gives the range 0 to 1 with the value at 0.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(done);
}

QCoro::Task<> _QuestionArchiveUploadDialog::_show(QString message)
{
    auto notice = NorvoDialogs::inform(this, u"تنبيه"_s, std::move(message), u"حسنًا"_s,
                                       u"questionArchiveUploadNotice"_s);
    co_await std::move(notice);
}

QCoro::Task<> _QuestionArchiveUploadDialog::_pickImages()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const QStringList picked = ExamQuestionImagePicker::pickMany(this);
    // The dialog may be gone by the time the picker returns, so self is tested before m_files is
    // touched. A cancelled choice comes back as an empty list and changes nothing.
    if (!self || picked.isEmpty())
        co_return;
    // New pictures go after the earlier ones, and this order becomes the page order of the record.
    // Nothing filters duplicates: a file picked twice makes two pages.
    m_files << picked;
    rebuildPages();
    // Only the pictures of this round are counted, so files added earlier are not announced again.
    // A file of exactly largePictureBytes does not count as large.
    const auto large = std::count_if(picked.cbegin(), picked.cend(), [](const QString &path) {
        return QFileInfo(path).size() > largePictureBytes;
    });
    if (large > 0) {
        auto notice = _show(QString::number(large) + u" صورة أكبر من 5 MB وسيتم ضغطها تلقائياً عند الرفع"_s);
        co_await std::move(notice);
    }
}

QCoro::Task<> _QuestionArchiveUploadDialog::_save()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const QString year = m_year->text().trimmed();
    const QString exam = m_exam->text().trimmed();
    QString refusal;
    // One refusal at a time, in the order of the form: teacher and course, then year and exam
    // name, then pages. The text boxes were trimmed above, so spaces alone count as empty.
    if (!m_teacher || !m_course)
        refusal = u"اختر المدرس والمادة/الصف"_s;
    else if (year.isEmpty() || exam.isEmpty())
        refusal = u"اكتب السنة الدراسية واسم الامتحان"_s;
    else if (m_files.isEmpty())
        refusal = u"اختر صورة واحدة على الأقل"_s;
    if (!refusal.isEmpty()) {
        auto notice = _show(refusal);
        co_await std::move(notice);
        co_return;
    }

    // What the record is made of, taken now: the uploads and the write need nothing of the
    // dialog, which may be gone when they end.
    const QVariantMap teacher = *m_teacher;
    const _TeacherCourse course = *m_course;
    const QStringList files = m_files;
    const QString createdByName =
        RecordText::first(m_arguments.profile, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
    // With valid input nothing waits between the m_saving test at the top and this line, so a
    // second click cannot start a second save.
    setSaving(true);
    setProgress(u"جاري الرفع..."_s, 0, int(files.size()));

    QString failure;
    try {
        QVariantList images;
        for (int i = 0; i < files.size(); ++i) {
            // The text counts from 1 and the bar counts finished pictures: during the third of 4
            // it reads 3 of 4 while the bar stands at 2. The bar is skipped when the dialog has
            // gone, but the uploads continue.
            if (self)
                self->setProgress(u"ضغط ورفع الصورة %1 من %2"_s.arg(i + 1).arg(files.size()), i, int(files.size()));
            const QString path = files.at(i);
            auto upload = ExamQuestionArchiveService::uploadImage(path);
            // Each upload is awaited before the next begins, so images keeps the order of files.
            // The first one that throws leaves the loop, and no record is written.
            const ExamQuestionArchiveImage image = co_await std::move(upload);
            images << image.toMap();
        }
        // Taken once, after the uploads, so that a new record carries the same value in createdAt
        // and updatedAt.
        const QString now = NorvoClock::isoNow();
        const QVariantMap record{
            {u"schoolId"_s, course.schoolId},
            {u"schoolName"_s, course.schoolName},
            {u"subjectId"_s, course.subjectId},
            {u"subjectName"_s, course.subjectName},
            {u"gradeId"_s, course.gradeId},
            {u"gradeName"_s, course.gradeName},
            {u"teacherUid"_s, ExamTeacherCourses::teacherUid(teacher)},
            {u"teacherName"_s, ExamTeacherCourses::teacherName(teacher)},
            {u"academicYear"_s, year},
            {u"examLabel"_s, exam},
            {u"images"_s, images},
            {u"imageCount"_s, int(images.size())},
            {u"createdByUid"_s, NorvoDocumentStore::currentUserId()},
            {u"createdByName"_s, createdByName},
            {u"createdAt"_s, now},
            {u"updatedAt"_s, now},
        };
        const QString id = ExamQuestionArchiveService::newDocumentId();
        auto write = ExamQuestionArchiveService::create(record, id);
        co_await std::move(write);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is only turned into
        // text here and the notice is shown further down. An empty text afterwards means success.
        failure = NorvoWidgetKit::errorText(std::current_exception());
    }

    // From here on members are used again. If the dialog closed in the meantime, the record may be
    // stored already and there is nobody left to tell.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        Q_EMIT finished(true);
        co_return;
    }
    qDebug().noquote() << "QuestionArchiveUpload:" << failure;
    // Back to editing with every field and page kept: a new try uploads every page again.
    setSaving(false);
    // Shown after the form is unlocked, so the user can edit and save again once the notice is
    // closed.
    auto notice = _show(u"تعذر حفظ الأرشيف: "_s + failure);
    co_await std::move(notice);
}
