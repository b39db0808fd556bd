// The archive of one teacher course against the stand-in, signed in as a real exam committee: its
// year cards and period tiles (two spellings of one exam as one tile), the upload dialog opened
// with the right locks, pages without addresses, the comparison picker and its selection, and the
// deletion of a period with the first failure stopping the rest.
#include "ui_fixture.h"
#include "widget_input.h"

#include "backend/json_codec.h"
#include "committee/exam_committee_clamped_text.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_teacher_question_subject_page.h"
#include "exam_questions/question_archive_compare_page.h"
#include "exam_questions/question_archive_image_preview_page.h"
#include "local_backend/backend_probe.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

// Named, not anonymous: the folder's test files are compiled together.
namespace QuestionArchiveSubjectTests {

using Service = ExamQuestionArchiveService;
using Page = ExamTeacherQuestionSubjectPage;

const QString kSubjectPassword = u"subject-archive-pass-1"_s;

// A year inside an Arabic sentence is wrapped in direction marks, since a hyphenated pair of
// numbers may otherwise be drawn with its halves swapped. Expected texts have to contain the same
// marks to compare equal.
QString isolated(const QString &year)
{
    return NorvoWidgetKit::leftToRightIsolate(year);
}

// A committee of مدرسة النور (s1) looking at باسل's mathematics in the fifth grade there.
class ArchiveSubjectTest : public UiTest
{
protected:
    // The order matters: the base class prepares the application first, then the account is
    // stored, and the sign-in needs that account. The committee's reach is school s1, which the
    // refused deletion further down relies on.
    void SetUp() override
    {
        UiTest::SetUp();
        committeeUid = seedAccount(u"subject.committee"_s, kSubjectPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"مدرسة النور"}}});
        signInAs(u"subject.committee"_s, kSubjectPassword);
        // The ids here must agree with the defaults of seedRecord, or the seeded uploads would not
        // belong to the course the page shows.
        teacher = {{u"uid"_s, u"t1"_s}, {u"_documentId"_s, u"t1"_s}, {u"fullName"_s, u"باسل"_s}};
        course = ExamTeacherCourses::courseOf({{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
                                               {u"subjectId"_s, u"math"_s}, {u"subject"_s, u"رياضيات"_s},
                                               {u"gradeId"_s, u"g5"_s}, {u"gradeName"_s, u"الخامس"_s}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        // A plain widget lies at the bottom of the navigator, so the page under test is pushed on
        // top of something, as in the application, and is not the root.
        window->push(new QWidget);
        window->show();
    }

    // The window goes before the base class cleans up, so no page is left running on an
    // environment that has been taken down. The page's connections also write to members of this
    // fixture.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // One upload of the course, written through the archive's procedure.
    void seedRecord(const QString &id, const QString &year, const QString &exam, const QString &createdAt,
                    const QStringList &urls, QVariantMap overrides = {})
    {
        // The pages differ in their addresses alone; key, name and size are the same for all of
        // them. An empty or blank address is stored as given, which the test of pages without
        // addresses uses.
        QVariantList images;
        for (const QString &url : urls)
            images << QVariantMap{{u"url"_s, url}, {u"key"_s, u"k"_s}, {u"name"_s, u"p.jpg"_s}, {u"sizeBytes"_s, 100}};
        QVariantMap data{{u"schoolId"_s, u"s1"_s},      {u"schoolName"_s, u"مدرسة النور"_s},
                         {u"teacherUid"_s, u"t1"_s},    {u"teacherName"_s, u"باسل"_s},
                         {u"subjectId"_s, u"math"_s},   {u"subjectName"_s, u"رياضيات"_s},
                         {u"gradeId"_s, u"g5"_s},       {u"gradeName"_s, u"الخامس"_s},
                         {u"academicYear"_s, year},     {u"examLabel"_s, exam},
                         {u"images"_s, images},         {u"imageCount"_s, images.size()},
                         {u"createdByUid"_s, committeeUid}, {u"createdByName"_s, u"لجنة النور"_s},
                         {u"createdAt"_s, createdAt},   {u"updatedAt"_s, createdAt}};
        // Overrides are applied last, so they replace a default. With teacherUid set to t2, for
        // example, the record lands with another teacher but is otherwise equal.
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            data.insert(it.key(), it.value());
        wait(Service::create(data, id));
    }

    // The stored archive, read past the procedures: its record ids.
    static QStringList storedIds()
    {
        // The rows are gathered into one JSON object so that a single text comes back. The
        // aggregate is NULL on an empty table, and the coalesce turns that into an empty object,
        // hence an empty list. The ids come out sorted, as keys of a map, whatever the order of
        // the rows.
        const QVariantMap stored = NorvoJson::parse(BackendProbe::sql(
                                                        "SELECT coalesce(jsonb_object_agg(document_id, data), '{}')::text "
                                                        "FROM norvo_local.exam_question_archive"))
                                       .toMap();
        return stored.keys();
    }

    // The page pushed and drawn once.
    Page *open()
    {
        // The signals are connected before the push, so the first drawing is counted too. The wait
        // looks for a count above zero, so it fits one opening per test; a second call would be
        // satisfied by the earlier drawing. It also waits for the end of the transition, so that
        // taps meet a page at rest.
        auto *page = new Page(profile(), {u"s1"_s}, teacher, course);
        QObject::connect(page, &Page::drawn, page, [this] { ++draws; });
        QObject::connect(page, &Page::flowFinished, page, [this] { ++flows; });
        QObject::connect(page, &Page::uploadOpening, page,
                         [this](const _QuestionArchiveUploadDialog::Arguments &arguments) { opened = arguments; });
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return draws > 0 && !window->isAnimating(); }));
        return page;
    }

    // The count has to be read before the action that causes the reload. Read afterwards, it could
    // already include the drawing waited for, and the wait would run out.
    void waitDrawnAgain(int before) { EXPECT_TRUE(waitUntil([&] { return draws > before; })); }

    QVariantMap profile() const { return stored(u"users"_s, committeeUid); }

    // Returns null when the dialog does not appear in time, after recording a failure. An ASSERT
    // cannot be used in a function that returns a value, so callers check the pointer themselves
    // before using it.
    static QDialog *dialog(const QString &name)
    {
        QDialog *open = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (open = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return open;
    }

    // The message dialog's text, closed with its button.
    static QString message()
    {
        QDialog *shown = dialog(u"questionSubjectMessageDialog"_s);
        if (!shown)
            return {};
        // The text is read before the tap, because the button closes the dialog and its labels may
        // be gone afterwards.
        const QString text = shown->findChild<QLabel *>(u"questionSubjectMessageText"_s)->text();
        QPushButton *ok = shown->findChild<QPushButton *>(u"questionSubjectMessageOk"_s);
        EXPECT_EQ(ok->text(), u"حسناً"_s);
        tap(ok);
        return text;
    }

    // The texts of the labels of that name that are not hidden, in order.
    static QStringList shownTexts(const QWidget *root, const QString &name)
    {
        // Walks from the label up to the root, which is itself not looked at, so a label in a
        // hidden container is left out as well. Qt also reports a widget as hidden when it has not
        // been shown yet; the second attribute tells a deliberate hide from that.
        QStringList texts;
        for (const QLabel *label : root->findChildren<QLabel *>(name)) {
            bool hidden = false;
            for (const QWidget *w = label; w && w != root && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                texts << label->text();
        }
        return texts;
    }

    // Gives null when the tile is not on view, as for a period of a closed year card. Tests use
    // this to check presence as well as to reach the tile.
    static QFrame *tile(const Page *page, const QString &key)
    {
        return findShown<QFrame>(page, u"questionSubjectPeriod_"_s + key);
    }

    // The prefix "questionSubjectPeriod_" has 22 characters, so the rest of the name is the
    // period's key. Controls inside a tile have no underscore after "Period" and do not match. The
    // comparison with findShown leaves out tiles that are in the tree but not on view.
    static QStringList shownTileKeys(const Page *page)
    {
        QStringList keys;
        for (QFrame *frame : page->findChildren<QFrame *>()) {
            if (frame->objectName().startsWith(u"questionSubjectPeriod_"_s)
                && findShown<QFrame>(page, frame->objectName()) == frame)
                keys << frame->objectName().mid(22);
        }
        return keys;
    }

    // Presses a control of the period's tile.
    void pressOnTile(const Page *page, const QString &key, const QString &control)
    {
        // The assertions here end this helper, not the test that called it. A test goes on after a
        // missing tile and then fails at its next wait.
        QFrame *shown = tile(page, key);
        ASSERT_NE(shown, nullptr) << key.toStdString();
        QWidget *target = shown->findChild<QWidget *>(control);
        ASSERT_NE(target, nullptr) << control.toStdString();
        tap(target);
    }

    // Opens the picker from the banner; its sheet.
    NorvoBottomSheet *openPicker(const Page *page)
    {
        // The sheet is looked up in the window and not in the page. Null means that it did not
        // open in time.
        tap(findShown<QPushButton>(page, u"questionSubjectPick"_s));
        NorvoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        return sheet;
    }

    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
    QVariantMap teacher;
    _TeacherCourse course;
    int draws = 0;
    // Counts finished flows: a dialog answered or cancelled, a message closed, a picker closed, a
    // page opened. Tests wait on it before the next step, since a cancelled flow leaves no other
    // visible trace.
    int flows = 0;
    // Stays empty until an upload dialog is about to open, so a test can tell "not opened" from
    // "opened with empty arguments".
    std::optional<_QuestionArchiveUploadDialog::Arguments> opened;
};

// The keys as _periodKey builds them: the year as stored, the name folded. The missing hamza in
// "الاول" and the ه in "السنه" are intended, and "corrected" spellings would match no tile.
const QString kFirstSemester = u"2024-2025||الفصل الاول"_s;
const QString kHalfYear = u"2024-2025||نصف السنه"_s;

TEST_F(ArchiveSubjectTest, TwoSpellingsOfOneExamAreOneTileAndDeletingItDeletesBoth)
{
    seedRecord(u"hamza"_s, u"2024-2025"_s, u"الفصل الأول"_s, u"2025-01-05T10:00:00.000Z"_s,
               {u"http://m/1.jpg"_s, u"http://m/2.jpg"_s});
    seedRecord(u"plain"_s, u"2024-2025"_s, u"الفصل الاول"_s, u"2025-01-06T10:00:00.000Z"_s, {u"http://m/3.jpg"_s});
    seedRecord(u"half"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-07T10:00:00.000Z"_s, {u"http://m/4.jpg"_s});
    seedRecord(u"older"_s, u"2023-2024"_s, u"نصف السنة"_s, u"2024-01-07T10:00:00.000Z"_s, {u"http://m/5.jpg"_s});
    // Another teacher's and another grade's records are not this course's.
    seedRecord(u"other-teacher"_s, u"2024-2025"_s, u"الفصل الأول"_s, u"2025-01-05T10:00:00.000Z"_s,
               {u"http://m/6.jpg"_s}, {{u"teacherUid"_s, u"t2"_s}});
    seedRecord(u"other-grade"_s, u"2024-2025"_s, u"الفصل الأول"_s, u"2025-01-05T10:00:00.000Z"_s,
               {u"http://m/7.jpg"_s}, {{u"gradeName"_s, u"السادس"_s}});

    Page *page = open();
    EXPECT_EQ(shownText(page, u"questionSubjectTitle"_s), u"رياضيات - باسل"_s);
    // The page keeps the single uploads, not the merged periods: six were stored, and two belong
    // to another teacher or grade.
    EXPECT_EQ(page->records().size(), 4);

    // Year cards newest first, the first one open.
    const QList<DovraneWatermarkCard *> cards = page->findChildren<DovraneWatermarkCard *>();
    // The prefix "questionSubjectYear_" has 20 characters and is followed by the year. A plus sign
    // marks an open card, so order and state are checked in one comparison.
    QStringList years;
    for (const DovraneWatermarkCard *card : cards) {
        if (card->objectName().startsWith(u"questionSubjectYear_"_s))
            years << card->objectName().mid(20) + (card->property("expanded").toBool() ? u"+"_s : u""_s);
    }
    EXPECT_EQ(years, (QStringList{u"2024-2025+"_s, u"2023-2024"_s}));
    const auto *current = findShown<QWidget>(page, u"questionSubjectYear_2024-2025"_s);
    ASSERT_NE(current, nullptr);
    // Two periods from three uploads: the first semester has 2 + 1 pages and the half-year exam 1,
    // four together.
    EXPECT_EQ(current->findChild<QLabel *>(u"questionSubjectYearSubtitle"_s)->text(), u"2 فترات محفوظة • 4 صفحة"_s);
    // The tile of 2023-2024 is missing here because its card is closed.
    EXPECT_EQ(shownTileKeys(page), (QStringList{kFirstSemester, kHalfYear}));

    QFrame *semester = tile(page, kFirstSemester);
    // Named after the newest upload, its pages first.
    EXPECT_EQ(semester->findChild<ExamCommitteeClampedText *>(u"questionSubjectPeriodTitle"_s)->text(), u"الفصل الأول"_s);
    EXPECT_EQ(semester->findChild<QLabel *>(u"questionSubjectPeriodPages"_s)->text(), u"3 صفحة"_s);
    EXPECT_EQ(semester->findChild<QLabel *>(u"questionSubjectPeriodSchool"_s)->text(), u"مدرسة النور"_s);

    // Cancelled: nothing goes.
    pressOnTile(page, kFirstSemester, u"questionSubjectPeriodDelete"_s);
    QDialog *ask = dialog(u"questionSubjectDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    tap(ask->findChild<QPushButton *>(u"questionSubjectDeleteCancel"_s));
    // Cancelling finishes the flow too. Waiting for it makes sure the first dialog is done with
    // before the same button is pressed again.
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    EXPECT_EQ(storedIds().size(), 6);

    pressOnTile(page, kFirstSemester, u"questionSubjectPeriodDelete"_s);
    ask = dialog(u"questionSubjectDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    bool asked = false;
    // The question may stand in whichever label of the dialog, so they are all compared with the
    // full sentence. It names the exam in its canonical form, though the newest upload was typed
    // without hamza.
    for (const QLabel *label : ask->findChildren<QLabel *>())
        asked |= label->text() == u"سيتم حذف كل صفحات \"الفصل الأول\" للسنة "_s + isolated(u"2024-2025"_s)
                                      + u" من الأرشيف. هل تريد المتابعة؟"_s;
    EXPECT_TRUE(asked);
    const int before = draws;
    tap(ask->findChild<QPushButton *>(u"questionSubjectDeleteConfirm"_s));
    EXPECT_EQ(message(), u"تم حذف الأسئلة من الأرشيف"_s);
    ASSERT_TRUE(waitUntil([&] { return flows == 2; }));
    waitDrawnAgain(before);

    QStringList left = storedIds();
    left.sort();
    // Both spellings are gone with one confirmation. The records of the other teacher and the
    // other grade have the same year and exam name and are kept: the deletion reaches the course's
    // own uploads and not whatever has an equal key.
    EXPECT_EQ(left, (QStringList{u"half"_s, u"older"_s, u"other-grade"_s, u"other-teacher"_s}));
    EXPECT_EQ(shownTileKeys(page), QStringList{kHalfYear});
}

struct UploadCase
{
    const char *name;
    QString control;     // pressed on the page (a tile's control when onTile)
    bool onTile;
    QString year;        // the year handed to the dialog
    QString exam;
    bool lockYear;
    bool lockExam;
    QString title;       // what the dialog shows
};
// Names the case in a failure's output; it has to stay beside the struct to be found by
// GoogleTest.
void PrintTo(const UploadCase &c, std::ostream *os) { *os << c.name; }

// The fixture is already a GoogleTest class, so the parameter comes in through WithParamInterface.
// Deriving from TestWithParam as well would bring in the Test base twice.
class ArchiveSubjectUpload : public ArchiveSubjectTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(ArchiveSubjectUpload, OpensTheDialogForThisTeacherAndCourseWithItsLocks)
{
    const UploadCase &c = GetParam();
    // The exam is stored without hamza while the case of the period's tile expects "الفصل الأول",
    // so the dialog has to receive the canonical name and not the typed one.
    seedRecord(u"r1"_s, u"2024-2025"_s, u"الفصل الاول"_s, u"2025-01-05T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    Page *page = open();
    const int before = draws;
    const QStringList storedBefore = storedIds();

    if (c.onTile)
        pressOnTile(page, kFirstSemester, c.control);
    else
        tap(findShown<QPushButton>(page, c.control));

    // The arguments are captured from the page's signal, so they can be checked apart from what
    // the dialog makes of them.
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened->academicYear, c.year);
    EXPECT_EQ(opened->examLabel, c.exam);
    EXPECT_EQ(opened->lockAcademicYear, c.lockYear);
    EXPECT_EQ(opened->lockExamLabel, c.lockExam);
    ASSERT_TRUE(opened->teacher.has_value());
    EXPECT_EQ(opened->teacher->value(u"uid"_s), u"t1"_s);
    ASSERT_EQ(opened->teachers.size(), 1);
    EXPECT_EQ(opened->course, course);
    EXPECT_EQ(opened->allowedSchoolIds, QStringList{u"s1"_s});
    EXPECT_EQ(opened->profile.value(u"fullName"_s), u"لجنة النور"_s);

    QDialog *shown = nullptr;
    // The wait also ends when the flow finishes without a dialog. That case then fails at once
    // with its own message instead of running into the time limit.
    ASSERT_TRUE(waitUntil([&] {
        shown = NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s);
        return shown || flows > 0;
    }));
    ASSERT_TRUE(shown) << "the upload dialog answered without showing itself";

    bool titled = false;
    for (const QLabel *label : shown->findChildren<QLabel *>())
        titled |= label->text() == c.title;
    EXPECT_TRUE(titled) << c.title.toStdString();
    // Without a year handed over, the dialog fills in its own default. The test asks the dialog's
    // class for that value, so no fixed year is written here.
    const QString year = c.year.isEmpty() ? _QuestionArchiveUploadDialog::_defaultAcademicYear() : c.year;
    bool yearShown = false;
    // With no exam name handed over there is nothing to look for, so the check counts as met from
    // the start.
    bool examShown = c.exam.isEmpty();
    // Fields are recognised by the text they hold. A locked value has to be read-only and an
    // unlocked one has to stay editable, so the check covers both directions.
    for (const QLineEdit *field : shown->findChildren<QLineEdit *>()) {
        if (field->text() == year) {
            yearShown = true;
            EXPECT_EQ(field->isReadOnly(), c.lockYear);
        }
        if (!c.exam.isEmpty() && field->text() == c.exam) {
            examShown = true;
            EXPECT_EQ(field->isReadOnly(), c.lockExam);
        }
    }
    EXPECT_TRUE(yearShown);
    EXPECT_TRUE(examShown);

    QPushButton *cancel = nullptr;
    for (QPushButton *button : shown->findChildren<QPushButton *>())
        if (button->text() == u"إلغاء"_s)
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    tap(cancel);
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    // Cancelled: no record and no reload.
    EXPECT_EQ(storedIds(), storedBefore);
    EXPECT_EQ(draws, before);
}

// The locks follow from where the dialog was opened: from the page nothing is fixed, from a year
// card the year is, and from a period's tile both year and exam are. An empty year in the first
// row makes the test expect the dialog's default.
INSTANTIATE_TEST_SUITE_P(Openers, ArchiveSubjectUpload, ::testing::Values(
    UploadCase{"AddQuestions", u"questionSubjectAdd"_s, false, {}, {}, false, false, u"رفع أسئلة سابقة"_s},
    UploadCase{"AddForTheYear", u"questionSubjectAddForYear"_s, false, u"2024-2025"_s, {}, true, false,
               u"إضافة أسئلة لنفس السنة"_s},
    UploadCase{"AddPagesToThePeriod", u"questionSubjectPeriodAdd"_s, true, u"2024-2025"_s, u"الفصل الأول"_s, true,
               true, u"إضافة صفحة/صور لنفس الامتحان"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArchiveSubjectTest, APeriodWhosePagesLackAddressesHasNoPagesAndNothingToPreview)
{
    // This record says it has two images, but neither has a usable address. The tile has to show
    // 0, so its number comes from the pages that can be opened and not from the stored count.
    seedRecord(u"blank"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00.000Z"_s, {u""_s, u"   "_s});
    seedRecord(u"pages"_s, u"2024-2025"_s, u"الفصل الأول"_s, u"2025-01-06T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    Page *page = open();

    QFrame *blank = tile(page, kHalfYear);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->findChild<QLabel *>(u"questionSubjectPeriodPages"_s)->text(), u"0 صفحة"_s);
    pressOnTile(page, kHalfYear, u"questionSubjectPeriodOpen"_s);
    EXPECT_EQ(message(), u"لا توجد صور محفوظة في هذا الأرشيف"_s);
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    // After the message the page itself is still on top: no empty preview was opened.
    EXPECT_EQ(window->top(), page);

    // A period with a page opens the preview.
    pressOnTile(page, kFirstSemester, u"questionSubjectPeriodOpen"_s);
    ASSERT_TRUE(waitUntil([&] { return flows == 2; }));
    EXPECT_NE(qobject_cast<_QuestionArchiveImagePreviewPage *>(window->top()), nullptr);
}

TEST_F(ArchiveSubjectTest, ThePickerNeedsTwoPeriods)
{
    // Two uploads of one exam are still one period.
    seedRecord(u"a"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    // "امتحان نصف السنة" and "نصف السنة" have one canonical name, so the picker counts one period
    // although there are two uploads and two pages.
    seedRecord(u"b"_s, u"2024-2025"_s, u"امتحان نصف السنة"_s, u"2025-01-06T10:00:00.000Z"_s, {u"http://m/2.jpg"_s});
    Page *page = open();
    tap(findShown<QPushButton>(page, u"questionSubjectPick"_s));
    EXPECT_EQ(message(), u"تحتاج امتحانين محفوظين على الأقل حتى تستخدم المقارنة"_s);
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
    EXPECT_TRUE(page->selection().isEmpty());
}

TEST_F(ArchiveSubjectTest, APeriodPickedUnderEachOfTwoNamesIsComparedAndAReloadForgetsTheChoice)
{
    seedRecord(u"half"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00.000Z"_s,
               {u"http://m/1.jpg"_s, u"http://m/2.jpg"_s});
    seedRecord(u"month"_s, u"2023-2024"_s, u"الشهر الأول"_s, u"2024-01-06T10:00:00.000Z"_s, {u"http://m/3.jpg"_s});
    // The month's key differs from the half-year key in both year and name, so the selection has
    // to work across years and across exam names.
    const QString monthKey = u"2023-2024||الشهر الاول"_s;
    Page *page = open();
    EXPECT_EQ(shownText(page, u"questionSubjectBannerLine"_s),
              u"اختر فصلاً أو شهراً، ثم حدد سنتين أو 5 سنوات أو أكثر للمقارنة"_s);
    EXPECT_EQ(findShown<QPushButton>(page, u"questionSubjectShowCompare"_s), nullptr);

    NorvoBottomSheet *sheet = openPicker(page);
    ASSERT_NE(sheet, nullptr);
    QWidget *picker = sheet->content();
    // The sheet takes four fifths of the window's height, about 800 of the 1000 set up by the
    // fixture. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(picker->parentWidget()->height(), 0.8 * window->height(), 2.0);
    auto *label = find<QComboBox>(picker, u"questionComparePickerLabel"_s);
    auto *all = find<QPushButton>(picker, u"questionComparePickerAll"_s);
    auto *compare = find<QPushButton>(picker, u"questionComparePickerCompare"_s);
    auto *clear = find<QPushButton>(picker, u"questionComparePickerClear"_s);
    // The box lists exam names, one entry for each name in the archive, and the rows below it show
    // the years of the chosen name.
    ASSERT_EQ(label->count(), 2);
    EXPECT_EQ(label->itemText(0), u"الشهر الأول"_s); // plain text order
    EXPECT_EQ(label->currentText(), u"الشهر الأول"_s);
    EXPECT_EQ(shownText(picker, u"questionComparePickerCount"_s), u"السنوات المتوفرة: 1"_s);
    // Ticking all needs more than one year under the chosen name, and here there is one. Comparing
    // needs two ticks, whichever names they come from.
    EXPECT_FALSE(all->isEnabled());
    EXPECT_FALSE(compare->isEnabled());
    EXPECT_EQ(compare->text(), u"حدد امتحانين على الأقل"_s);
    EXPECT_FALSE(clear->isEnabled());

    // A tap on the row ticks it.
    QWidget *monthRow = findShown<QWidget>(picker, u"questionComparePickerRow_"_s + monthKey);
    ASSERT_NE(monthRow, nullptr);
    EXPECT_EQ(monthRow->findChild<QLabel *>(u"questionComparePickerLine"_s)->text(), u"الشهر الأول • 1 صورة"_s);
    tap(monthRow);
    EXPECT_TRUE(monthRow->findChild<QCheckBox *>(u"questionComparePickerCheck"_s)->isChecked());
    EXPECT_FALSE(compare->isEnabled());
    EXPECT_TRUE(clear->isEnabled());

    // Changing the name swaps the rows but keeps the ticks already made. That is what lets the
    // count reach two further down with one tick under each name.
    label->setCurrentIndex(1);
    EXPECT_EQ(shownText(picker, u"questionComparePickerCount"_s), u"السنوات المتوفرة: 1"_s);
    EXPECT_FALSE(all->isEnabled());
    QWidget *halfRow = findShown<QWidget>(picker, u"questionComparePickerRow_"_s + kHalfYear);
    ASSERT_NE(halfRow, nullptr);
    // The month's row is no longer on view, yet its tick still counts.
    EXPECT_EQ(findShown<QWidget>(picker, u"questionComparePickerRow_"_s + monthKey), nullptr);
    tapCheckBox(halfRow->findChild<QCheckBox *>(u"questionComparePickerCheck"_s));
    EXPECT_TRUE(compare->isEnabled());
    EXPECT_EQ(compare->text(), u"مقارنة المحدد (2)"_s);

    tap(compare);
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
    // The month was ticked first and stands first, although its year is the older one.
    EXPECT_EQ(page->selection(), (QStringList{monthKey, kHalfYear}));
    EXPECT_EQ(shownText(page, u"questionSubjectBannerLine"_s), u"تم اختيار 2 امتحانات للمقارنة"_s);
    EXPECT_TRUE(tile(page, kHalfYear)->property("marked").toBool());

    // "عرض" opens the comparison; the choice outlives it.
    QPushButton *show = findShown<QPushButton>(page, u"questionSubjectShowCompare"_s);
    ASSERT_NE(show, nullptr);
    tap(show);
    // The flow counts as finished once the comparison is open, not when it is left. The page is
    // returned to by the pop below.
    ASSERT_TRUE(waitUntil([&] { return flows == 2; }));
    EXPECT_NE(qobject_cast<_QuestionArchiveComparePage *>(window->top()), nullptr);
    window->pop();
    ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    EXPECT_EQ(page->selection().size(), 2);

    const int before = draws;
    // A reload may bring other periods, so the keys chosen before it are dropped: the banner
    // returns to its first text, the show button goes and the tile loses its mark.
    page->_refresh();
    waitDrawnAgain(before);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_EQ(shownText(page, u"questionSubjectBannerLine"_s),
              u"اختر فصلاً أو شهراً، ثم حدد سنتين أو 5 سنوات أو أكثر للمقارنة"_s);
    EXPECT_EQ(findShown<QPushButton>(page, u"questionSubjectShowCompare"_s), nullptr);
    EXPECT_FALSE(tile(page, kHalfYear)->property("marked").toBool());
}

TEST_F(ArchiveSubjectTest, APickerClosedWithoutItsButtonKeepsTheSelection)
{
    seedRecord(u"half"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    seedRecord(u"half-old"_s, u"2023-2024"_s, u"نصف السنة"_s, u"2024-01-05T10:00:00.000Z"_s, {u"http://m/2.jpg"_s});
    seedRecord(u"month"_s, u"2023-2024"_s, u"الشهر الأول"_s, u"2024-01-06T10:00:00.000Z"_s, {u"http://m/3.jpg"_s});
    Page *page = open();

    NorvoBottomSheet *sheet = openPicker(page);
    ASSERT_NE(sheet, nullptr);
    auto *label = find<QComboBox>(sheet->content(), u"questionComparePickerLabel"_s);
    // The name is found by its text, because the list starts with "الشهر الأول", which has a
    // single year and would leave the button for ticking all disabled.
    label->setCurrentIndex(label->findText(u"نصف السنة"_s));
    auto *all = find<QPushButton>(sheet->content(), u"questionComparePickerAll"_s);
    EXPECT_EQ(shownText(sheet->content(), u"questionComparePickerCount"_s), u"السنوات المتوفرة: 2"_s);
    ASSERT_TRUE(all->isEnabled());
    tap(all);
    // Newest year first.
    EXPECT_EQ(shownTexts(sheet->content(), u"questionComparePickerYear"_s), (QStringList{isolated(u"2024-2025"_s), isolated(u"2023-2024"_s)}));
    tap(find<QPushButton>(sheet->content(), u"questionComparePickerCompare"_s));
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));
    // The order is that of the rows, newest year first, since both were ticked by one press.
    const QStringList chosen{kHalfYear, u"2023-2024||نصف السنه"_s};
    EXPECT_EQ(page->selection(), chosen);

    // Opened again it starts on the chosen name; emptied there and closed by a tap outside, nothing changes.
    sheet = openPicker(page);
    ASSERT_NE(sheet, nullptr);
    // Without the selection to guide it the picker would start on "الشهر الأول", the first name in
    // plain text order, as it did in the test before.
    EXPECT_EQ(find<QComboBox>(sheet->content(), u"questionComparePickerLabel"_s)->currentText(), u"نصف السنة"_s);
    // Clearing works on the picker's own ticks. The page takes them over through the compare
    // button, which is disabled now, so its selection cannot change from here.
    tap(find<QPushButton>(sheet->content(), u"questionComparePickerClear"_s));
    EXPECT_FALSE(find<QPushButton>(sheet->content(), u"questionComparePickerCompare"_s)->isEnabled());
    // The point lies 10 pixels below the sheet's upper edge, in the strip above the content, which
    // leaves about a fifth of the window's height free.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
    ASSERT_TRUE(waitUntil([&] { return flows == 2; }));
    EXPECT_EQ(page->selection(), chosen);
    EXPECT_EQ(shownText(page, u"questionSubjectBannerLine"_s), u"تم اختيار 2 امتحانات للمقارنة"_s);
}

TEST_F(ArchiveSubjectTest, WhenTheSecondOfThreeDeletionsFailsTheFirstIsGoneAndTheThirdKept)
{
    // Listed newest first, so deleted in this order: first, second, third.
    seedRecord(u"first"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-03-01T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    // Three spellings, one key: the ه for ة is folded away, and the word "امتحان" in the third is
    // dropped by the canonical name. Their dates fall from first to third, which fixes the order
    // of deletion.
    seedRecord(u"second"_s, u"2024-2025"_s, u"نصف السنه"_s, u"2025-02-01T10:00:00.000Z"_s, {u"http://m/2.jpg"_s});
    seedRecord(u"third"_s, u"2024-2025"_s, u"امتحان نصف السنة"_s, u"2025-01-01T10:00:00.000Z"_s,
               {u"http://m/3.jpg"_s});
    Page *page = open();
    ASSERT_EQ(shownTileKeys(page), QStringList{kHalfYear});
    EXPECT_EQ(tile(page, kHalfYear)->findChild<QLabel *>(u"questionSubjectPeriodPages"_s)->text(), u"3 صفحة"_s);

    // The second record moves to a school out of the committee's reach: the backend refuses it.
    BackendProbe::sql("UPDATE norvo_local.exam_question_archive SET school_id = 's9' WHERE document_id = 'second'");
    const int before = draws;
    pressOnTile(page, kHalfYear, u"questionSubjectPeriodDelete"_s);
    QDialog *ask = dialog(u"questionSubjectDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    tap(ask->findChild<QPushButton *>(u"questionSubjectDeleteConfirm"_s));
    const QString shown = message();
    // The message joins the page's own opening with the reason given by the backend, so both parts
    // are checked separately.
    EXPECT_TRUE(shown.startsWith(u"تعذر حذف الأسئلة: "_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"لا يمكن حذف أرشيف مدرسة خارج مدارس حسابك"_s)) << shown.toStdString();
    ASSERT_TRUE(waitUntil([&] { return flows == 1; }));

    QStringList left = storedIds();
    left.sort();
    // There is no rollback: the first deletion stands, the second was refused, and the third was
    // not tried.
    EXPECT_EQ(left, (QStringList{u"second"_s, u"third"_s}));
    // Not reloaded: the tile stays until the next load.
    EXPECT_EQ(draws, before);
    EXPECT_NE(tile(page, kHalfYear), nullptr);
    // The page still holds three records while two are stored. It differs from the archive until
    // it loads again.
    EXPECT_EQ(page->records().size(), 3);
}

TEST_F(ArchiveSubjectTest, AFailedLoadKeepsTheProgressIndicatorAndTheAddButton)
{
    // Signing out first makes the load fail. The page is built here and not through open(), which
    // waits for a drawing that does not come after a failed load.
    wait(AuthService::signOut());
    auto *page = new Page(profile(), {u"s1"_s}, teacher, course);
    bool failed = false;
    QObject::connect(page, &Page::loadFailed, page, [&] { failed = true; });
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return failed && !window->isAnimating(); }));
    EXPECT_FALSE(page->hasData());
    // A failed load looks like one still running: the indicator stays and the banner is absent.
    // The add button is usable all the same, since an upload does not need the list.
    EXPECT_NE(findShown<QWidget>(page, u"questionSubjectLoading"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"questionSubjectBanner"_s), nullptr);
    EXPECT_TRUE(findShown<QPushButton>(page, u"questionSubjectAdd"_s)->isEnabled());
}

TEST_F(ArchiveSubjectTest, YearCardsOpenAndCloseAndAYearlessPeriodSortsFirst)
{
    seedRecord(u"new"_s, u"2024-2025"_s, u"نصف السنة"_s, u"2025-01-05T10:00:00.000Z"_s, {u"http://m/1.jpg"_s});
    seedRecord(u"old"_s, u"2023-2024"_s, u"نصف السنة"_s, u"2024-01-05T10:00:00.000Z"_s, {u"http://m/2.jpg"_s});
    // The "x" merely fills the year for seeding; the statement below removes the key from the
    // stored data. That gives a record with no year, which differs from one whose year is empty.
    seedRecord(u"none"_s, u"x"_s, u"الشهر 1"_s, u"2025-02-05T10:00:00.000Z"_s, {u"http://m/3.jpg"_s});
    // Stored without a year at all.
    BackendProbe::sql("UPDATE norvo_local.exam_question_archive SET data = data - 'academicYear' "
                      "WHERE document_id = 'none'");
    Page *page = open();

    // The cards are looked up afresh at each call, because a tap on a header may rebuild them.
    // Pointers kept from an earlier call could be stale.
    const auto cardOrder = [&] {
        QStringList order;
        for (const DovraneWatermarkCard *card : page->findChildren<DovraneWatermarkCard *>()) {
            if (card->objectName().startsWith(u"questionSubjectYear_"_s)
                && findShown<DovraneWatermarkCard>(page, card->objectName()) == card)
                order << card->objectName().mid(20) + (card->property("expanded").toBool() ? u"+"_s : u""_s);
        }
        return order;
    };
    // Cards are ordered by their shown label, descending, and the Arabic letters of "بدون سنة"
    // rank above digits. The merged list behaves the other way, with a missing year at its end.
    // The first card starts open, whichever it is.
    EXPECT_EQ(cardOrder(), (QStringList{u"بدون سنة+"_s, u"2024-2025"_s, u"2023-2024"_s}));
    EXPECT_EQ(shownTileKeys(page), QStringList{u"بدون سنة||الشهر الاول"_s});

    auto *older = findShown<QWidget>(page, u"questionSubjectYear_2023-2024"_s);
    ASSERT_NE(older, nullptr);
    tap(older->findChild<QWidget *>(u"questionSubjectYearHeader"_s));
    // Opening one card leaves the others as they are, so two are open at once here.
    EXPECT_EQ(cardOrder(), (QStringList{u"بدون سنة+"_s, u"2024-2025"_s, u"2023-2024+"_s}));
    // Looked up again after the tap instead of using the earlier pointer, which may belong to a
    // card that has been replaced.
    auto *expanded = findShown<QWidget>(page, u"questionSubjectYear_2023-2024"_s);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->findChild<QPushButton *>(u"questionSubjectAddForYear"_s)->text(),
              u"إضافة أسئلة أخرى لسنة "_s + isolated(u"2023-2024"_s));
    tap(findShown<QWidget>(page, u"questionSubjectYear_بدون سنة"_s)->findChild<QWidget *>(u"questionSubjectYearHeader"_s));
    // A second tap closes the card, and even the first one may be closed: nothing reopens it, and
    // 2023-2024 stays open.
    EXPECT_EQ(cardOrder(), (QStringList{u"بدون سنة"_s, u"2024-2025"_s, u"2023-2024+"_s}));
}

} // namespace QuestionArchiveSubjectTests
