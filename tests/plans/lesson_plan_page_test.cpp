// The lesson plan screen against the stand-in, as a signed-in teacher and, posting in a teacher's
// name, as a signed-in manager: the save's checks, the approval path and its request, the students'
// notices and their push, done and undo, deletion, the live list with the photos among the entries,
// and what the add dialog keeps between openings.
#include "fixed_time_zone.h"
#include "timetables/teacher_submission_fixture.h"

#include "plans/lesson_plan_choosers.h"
#include "plans/lesson_plan_page.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

// This name has to reach both the call that makes the account and signIn, so the sign-in helpers
// below pass the same constant to the two.
const QString kLessonTeacher = u"lesson_teacher"_s;
const QString kLessonManager = u"lesson_manager"_s;
// The section's label as the dialog hands it over, with the word for section in front. The student
// records hold the bare letter instead, so a test that finds students for this label shows that
// they are matched by section id and not by the text.
const QString kSectionA = u"الشعبة أ"_s;

// The dialog's fields as a teacher fills them; the choices go through the screen's shared setters.
struct EntryForm
{
    // Together the defaults make a preparation that can be saved as it stands for a school with
    // its switch on. A test changes just the field it is about, so a refusal can be traced to that
    // one change.
    QString schoolId = u"s1"_s;
    QString schoolName = u"النور"_s;
    QString grade = u"الخامس"_s;
    QString sectionKey = LessonPlanPage::destinationKeyOf(u"sec-a"_s, u"أ"_s);
    QString sectionName = kSectionA;
    QString subjectId = u"sub-m"_s;
    // The spaces around the subject are deliberate: the stored entry is later compared with the
    // bare word, which shows that the save trims it. The details below are padded for the same
    // reason.
    QString subject = u" رياضيات "_s;
    bool quiz = false;
    // Without a value fill() leaves the date button alone, which is how a quiz without a date is
    // made.
    std::optional<QDate> date;
    QString details = u" الدرس الأول: الكسور "_s;
    QString fromPage = u"5"_s;
    QString toPage = u"9"_s;
    // fill() types it just where the dialog has a reason box. It has an effect when the school
    // needs approval; for an open school the save drops it.
    QString reason;
};

// A day the date picker offers whatever the year the tests run in.
QDate pickableDay()
{
    // 5 March exists in every year and lies inside the picker's range, which runs from the start
    // of last year to the start of the third year ahead. Day and month differ, so a text with the
    // two swapped would not match.
    return QDate(QDate::currentDate().year(), 3, 5);
}

// A student's sign-in account of school s1, which the push function lets its teachers reach.
void studentAccount(const QString &uid)
{
    StandIn::seedDocument(u"users"_s, uid, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
}

// The section's id and its name are separate arguments, so that a test can seed two sections with
// one name, or one section whose id carries stray spaces.
QJsonObject student(const QString &section, const QString &uid, const QString &name,
                    const QString &grade = u"الخامس"_s, const QString &sectionName = u"أ"_s)
{
    QJsonObject data{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, grade}, {u"sectionId"_s, section},
                     {u"sectionName"_s, sectionName}, {u"fullName"_s, name}};
    // A null uid leaves the field out of the record, while an empty or blank one is stored as
    // given. That makes two kinds of student without an account: one made with {} and one made
    // with spaces.
    if (!uid.isNull())
        data.insert(u"userUid"_s, uid);
    return data;
}

// The tests share one order of steps: seed the records, sign in, open() the screen, openDialog(),
// fill() the form, then save() or saveAndWaitForNotices(). Results are read from two sides, the
// page with its toast and the records stored in the backend, because a right message alone does
// not show what was written.
class LessonPlanScreen : public TeacherSubmissionTest
{
protected:
    void TearDown() override
    {
        // The widget belongs to window and this is just a plain pointer to it, so it is cleared
        // before the base class takes its own things down.
        page = nullptr;
        TeacherSubmissionTest::TearDown();
    }

    // A teacher of two schools with records and one without (s9), signed in.
    void signInTeacher()
    {
        // seedEntry() copies this id into the owner and teacher fields, so a test signs in before
        // it seeds entries. Seeded earlier, they would carry an empty owner and stay out of the
        // teacher's list.
        teacherUid = teacherOf(kLessonTeacher, {u"s1"_s, u"s2"_s, u"s9"_s});
        signIn(kLessonTeacher);
    }

    void signInManager()
    {
        // teacherUid stays empty on this path. The manager's id shows up in the tests as the
        // ending of a proxy entry's document id, while the entry's owner is the teacher.
        managerUid = managerOf(kLessonManager, {u"s1"_s});
        signIn(kLessonManager);
    }

    static void closeSchool(const QString &id = u"s1"_s)
    {
        // With the switch stored as false, a teacher's save asks for a reason and takes the
        // approval path. The record has to be in place before the save, which reads the switch at
        // that moment and not when the screen opens.
        StandIn::seedDocument(u"schools"_s, id, {{u"name"_s, u"النور"_s}, {u"teacherLessonSubmissionEnabled"_s, false}});
    }

    // The screen as its own window, once its list and the teacher's profile have arrived.
    LessonPlanPage *open(LessonPlanPageArguments arguments = {})
    {
        page = new LessonPlanPage(std::move(arguments));
        // From here on window owns the page; resetting window destroys it and leaves the page
        // pointer dangling until it is set to null.
        window.reset(page);
        page->resize(900, 1000);
        page->show();
        // Two separate arrivals are awaited: isLoading() falls when the teacher's profile is in,
        // and the loading label goes when the list has its first answer. A timeout marks the test
        // as failed but still returns the page, since EXPECT does not stop the run.
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && !findShown(page, u"lessonPlanListLoading"_s); }));
        return page;
    }

    // Opens the add dialog; in the teacher's own use, once its school list has been read.
    QDialog *openDialog()
    {
        find<QPushButton>(page, u"lessonPlanAdd"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return page->addDialog() && page->addDialog()->isVisible(); }));
        QDialog *dialog = page->addDialog();
        // In the manager's name the school is a fixed text and there is no chooser to wait for, so
        // this wait would run into its timeout.
        if (dialog && !page->arguments().isManagerProxy) {
            EXPECT_TRUE(waitUntil([&] {
                // Whichever of the three widgets shows up, the read of the schools has ended; the
                // caller finds out which one it was when it uses the dropdown.
                return findShown(dialog, u"lessonSchool"_s) || findShown(dialog, u"lessonSchoolEmpty"_s)
                       || findShown(dialog, u"lessonSchoolReload"_s);
            }));
        }
        return dialog;
    }

    // Looks among the widgets now shown in the open dialog and gives null when the dialog is
    // closed or has no such field. Tests use the null to check that a field is absent, such as the
    // reason in a proxy dialog; a caller that dereferences the result at once must know that the
    // field is there.
    template <typename T = QWidget>
    T *field(const QString &name)
    {
        return page->addDialog() ? findShown<T>(page->addDialog(), name) : nullptr;
    }

    void pickDate(const QDate &day)
    {
        // The date button exists while the entry is a quiz, so the type has to be chosen before
        // this is called.
        field<QPushButton>(u"lessonPlanDate"_s)->click();
        QDialog *picker = nullptr;
        // The assignment inside the condition keeps the dialog found by the last poll. A failed
        // ASSERT leaves this helper and not the test that called it, so the test goes on with a
        // failure already recorded.
        ASSERT_TRUE(waitUntil([&] { return (picker = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        find<QCalendarWidget>(picker, u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        find<QPushButton>(picker, u"norvoDatePickerConfirm"_s)->click();
        // The page learns of the day after the picker has been confirmed, so the wait is for the
        // page's own value and not for the picker to close.
        ASSERT_TRUE(waitUntil([&] { return page->examDate() == day; }));
    }

    // Fills the open dialog.
    void fill(const EntryForm &form)
    {
        // The type comes first because it decides which fields exist: a quiz has the date button
        // and no page boxes, a preparation the reverse.
        if (form.quiz)
            field<QPushButton>(u"lessonPlanTypeQuiz"_s)->click();
        // The choices go from the school downwards, because a choice higher up clears what hangs
        // below it: another grade, for one, empties the section and the subject. Set in another
        // order, the form could lose values it had just been given.
        page->chooseSchool(form.schoolId, form.schoolName);
        page->chooseGrade(form.grade);
        page->chooseSection(form.sectionKey, form.sectionName, true);
        page->chooseSubject(form.subjectId, form.subject);
        if (form.date)
            pickDate(*form.date);
        field<QPlainTextEdit>(u"lessonPlanDetails"_s)->setPlainText(form.details);
        // A dialog opened in a teacher's name by a manager has no reason box, and field() then
        // gives null.
        if (auto *reason = field<QPlainTextEdit>(u"lessonPlanReason"_s))
            reason->setPlainText(form.reason);
        // For a quiz the page boxes are not in the dialog, so field() would give null here and the
        // setText() call would crash.
        if (!form.quiz) {
            field<QLineEdit>(u"lessonPlanFromPage"_s)->setText(form.fromPage);
            field<QLineEdit>(u"lessonPlanToPage"_s)->setText(form.toPage);
        }
    }

    // Picks the entry shown as `label` in the shown dropdown of that name, as a user does.
    bool pick(const QString &comboName, const QString &label)
    {
        QComboBox *combo = nullptr;
        // The choosers are filled by reads and rebuilt after a choice above them, so the dropdown
        // is looked up anew on each poll, and it counts as ready once it is shown, enabled and
        // holds the label. The pointer from an earlier poll may belong to a dropdown that has
        // since been replaced.
        const bool shown = waitUntil([&] {
            combo = page->addDialog() ? findShown<QComboBox>(page->addDialog(), comboName) : nullptr;
            return combo && combo->isEnabled() && combo->findText(label) >= 0;
        });
        if (!shown) {
            ADD_FAILURE() << "no entry " << label.toStdString() << " in " << comboName.toStdString();
            return false;
        }
        const int index = combo->findText(label);
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex(), so it is sent by
        // hand; a chooser that listens to it would otherwise not notice the pick.
        emit combo->activated(index);
        QCoreApplication::processEvents();
        return true;
    }

    // Presses "حفظ" and waits for the save to end.
    bool save()
    {
        bool finished = false;
        // The connection is made before the press because a refused form may end the save during
        // the click itself, and a later connection would miss the signal.
        const auto connection = QObject::connect(page, &LessonPlanPage::saveFinished, [&] { finished = true; });
        field<QPushButton>(u"lessonPlanSave"_s)->click();
        // True means that the save came to an end, not that something was stored: refusals and
        // failures finish as well. Callers therefore check the toast and the stored records next.
        const bool done = waitUntil([&] { return finished; });
        // The lambda refers to a local variable of this function, so it must be cut off before the
        // function returns; another save on the same page would otherwise write through a dead
        // reference.
        QObject::disconnect(connection);
        return done;
    }

    // Saves and waits for the notices the save starts.
    bool saveAndWaitForNotices()
    {
        bool noticed = false;
        // Listening starts before save(), since the notices may be finished by the time save()
        // returns. When the save itself did not end, the second wait is skipped and the result is
        // false.
        const auto connection = QObject::connect(page, &LessonPlanPage::noticesFinished, [&] { noticed = true; });
        const bool saved = save();
        const bool done = saved && waitUntil([&] { return noticed; });
        QObject::disconnect(connection);
        return done;
    }

    // The only stored entry; empty when there is none or more.
    static std::pair<QString, QVariantMap> onlyEntry()
    {
        const auto entries = storedCollection(u"lesson_plans"_s);
        // This records the failure but lets the helper go on, so the size is tested again below:
        // first() on an empty map must not be reached. The caller then gets an empty id and an
        // empty entry, and its own checks fail too.
        EXPECT_EQ(entries.size(), 1);
        if (entries.size() != 1)
            return {};
        return {entries.firstKey(), entries.first()};
    }

    // The students' notices by student id.
    static QMap<QString, QVariantMap> noticesByStudent()
    {
        // A second notice for the same student would replace the first in this map without a
        // trace. A test that cares about duplicates has to compare the size of storedNotices() as
        // well.
        QMap<QString, QVariantMap> byStudent;
        for (const QVariantMap &notice : storedNotices())
            byStudent.insert(notice.value(u"studentId"_s).toString(), notice);
        return byStudent;
    }

    // Stores an entry of the signed-in teacher, with the given fields laid over the defaults. The
    // defaults hold no approval status, no published flag and no creation time, and tests rely on
    // that for entries without a status or a date.
    void seedEntry(const QString &id, QJsonObject fields)
    {
        QJsonObject data{{u"ownerId"_s, teacherUid}, {u"teacherId"_s, teacherUid}, {u"teacherName"_s, u"أحمد علي"_s},
                         {u"schoolId"_s, u"s1"_s},     {u"schoolName"_s, u"النور"_s},   {u"gradeName"_s, u"الخامس"_s},
                         {u"subject"_s, u"رياضيات"_s}, {u"sectionId"_s, u"sec-a"_s},    {u"sectionName"_s, kSectionA},
                         {u"entryType"_s, u"preparation"_s}, {u"note"_s, u"درس"_s},     {u"isCompleted"_s, false}};
        // Inserting an existing key replaces its value, so the caller's fields win. That is how a
        // test turns the entry into somebody else's by passing another ownerId.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"lesson_plans"_s, id, data);
    }

    // The list's items in the order shown: "entry:<id>" or "photo:<id>".
    QStringList shownItems()
    {
        QStringList shown;
        // Without a shown list the result is empty, the same as for a list without items; a test
        // that expects items waits until they match.
        QWidget *items = findShown(page, u"lessonPlanListItems"_s);
        if (!items)
            return shown;
        // The layout is walked by index because its order is the order on the screen, which a
        // search for child widgets would not promise. Places without a widget, such as a stretch,
        // are passed over.
        for (int i = 0; i < items->layout()->count(); ++i) {
            if (QWidget *item = items->layout()->itemAt(i)->widget())
                shown << item->property("listItemKind").toString() + u':' + item->property("documentId").toString();
        }
        return shown;
    }

    QString teacherUid;
    QString managerUid;
    // A plain pointer to the widget that window owns. It is valid from open() until window is
    // reset.
    LessonPlanPage *page = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The save's checks

struct SaveCheck
{
    // Becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters and digits; GoogleTest rejects spaces and punctuation there.
    const char *name;
    // Gets a form that would pass and spoils it in one way, or, in the case that saves, bends it
    // to a limit that is still allowed.
    std::function<void(EntryForm &)> change;
    QString message;
    // Switches the school's submission off before the sign-in, which makes the reason compulsory.
    bool closedSchool = false;
    // Marks the case whose message reports a save and not a refusal; the test then expects a
    // stored entry and a closed dialog.
    bool saves = false;
};

// LessonPlanScreen is already a test fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base class.
class LessonPlanSaveChecks : public LessonPlanScreen, public ::testing::WithParamInterface<SaveCheck> {};

TEST_P(LessonPlanSaveChecks, RefuseWithTheirMessageAndKeepTheDialog)
{
    const SaveCheck &check = GetParam();
    if (check.closedSchool)
        closeSchool();
    signInTeacher();
    open();
    QDialog *dialog = openDialog();
    EntryForm form;
    check.change(form);
    fill(form);
    // Refusals end with saveFinished too, so this holds for each case in the table, and what the
    // save did is judged below.
    ASSERT_TRUE(save());

    EXPECT_EQ(page->toastText(), check.message);
    if (check.saves) {
        EXPECT_EQ(storedCollection(u"lesson_plans"_s).size(), 1);
        // The dialog may still be closing when the save reports its end, hence a wait and not a
        // direct check.
        EXPECT_TRUE(waitUntil([&] { return !page->addDialog(); }));
        // With the dialog gone the message is shown on the page itself; after a refusal it is
        // looked for on the dialog, where the user is still working.
        EXPECT_EQ(NorvoSnackBar::currentText(page), check.message);
        return;
    }
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
    EXPECT_TRUE(storedRequests().isEmpty());
    // Comparing with the pointer taken at the start shows that it is the same dialog, not one
    // closed and opened again with the old texts.
    ASSERT_EQ(page->addDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Over the dialog, which keeps what was typed.
    EXPECT_EQ(NorvoSnackBar::currentText(dialog), check.message);
    // The comparison is with the untrimmed text: for the save to test a trimmed copy is fine, but
    // the box must keep the user's spaces and line breaks.
    EXPECT_EQ(field<QPlainTextEdit>(u"lessonPlanDetails"_s)->toPlainText(), form.details);
    if (auto *reason = field<QPlainTextEdit>(u"lessonPlanReason"_s))
        EXPECT_EQ(reason->toPlainText(), form.reason);
    if (!form.quiz)
        EXPECT_EQ(field<QLineEdit>(u"lessonPlanFromPage"_s)->text(), form.fromPage);
    // A refusal has to give up the saving state, or the user could correct the field and then not
    // press the button again.
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(field<QPushButton>(u"lessonPlanSave"_s)->isEnabled());
}

// A section needs both its key and a name that is not blank, so a name of spaces counts as no
// section. Each refused case leaves the other fields valid as far as the save gets, which makes
// its message tell which check stopped it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanSaveChecks,
    ::testing::Values(
        SaveCheck{"NoSchool", [](EntryForm &f) { f.schoolId.clear(); }, u"اختر المدرسة"_s},
        SaveCheck{"NoGrade", [](EntryForm &f) { f.grade.clear(); }, u"اختر الصف"_s},
        SaveCheck{"NoSection", [](EntryForm &f) { f.sectionKey.clear(); }, u"اختر الشعبة"_s},
        SaveCheck{"ASectionNameOfSpaces", [](EntryForm &f) { f.sectionName = u"  "_s; }, u"اختر الشعبة"_s},
        SaveCheck{"BlankSubject", [](EntryForm &f) { f.subject = u"   "_s; }, u"اختر المادة المرتبطة بك"_s},
        SaveCheck{"BlankPreparationDetails", [](EntryForm &f) { f.details = u" \n "_s; }, u"اكتب تفاصيل التحضير"_s},
        SaveCheck{"BlankQuizDetails",
                  [](EntryForm &f) {
                      // No date is set either, so this form breaks two rules. The expected message
                      // names the details, which fixes the order: details are checked before the
                      // quiz's date.
                      f.quiz = true;
                      f.details = u"  "_s;
                  },
                  u"اكتب تفاصيل الكوز"_s},
        SaveCheck{"FirstPageZero", [](EntryForm &f) { f.fromPage = u"0"_s; }, u"اكتب صفحة بداية التحضير"_s},
        SaveCheck{"FirstPageEmpty", [](EntryForm &f) { f.fromPage.clear(); }, u"اكتب صفحة بداية التحضير"_s},
        SaveCheck{"LastPageZero", [](EntryForm &f) { f.toPage = u"0"_s; }, u"اكتب صفحة نهاية التحضير"_s},
        SaveCheck{"LastPageEmpty", [](EntryForm &f) { f.toPage.clear(); }, u"اكتب صفحة نهاية التحضير"_s},
        SaveCheck{"LastPageBeforeTheFirst",
                  [](EntryForm &f) {
                      // Both numbers are valid by themselves and just their order is wrong: 7 to 5
                      // has to reach the comparison and not stop at the checks for a page number
                      // above zero.
                      f.fromPage = u"7"_s;
                      f.toPage = u"5"_s;
                  },
                  u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية"_s},
        SaveCheck{"QuizWithoutDate", [](EntryForm &f) { f.quiz = true; }, u"اختر تاريخ الكوز"_s},
        SaveCheck{"ApprovalWithAReasonOfSpaces", [](EntryForm &f) { f.reason = u"   "_s; }, u"اكتب سبب طلب الموافقة"_s,
                  true},
        SaveCheck{"OnePageIsARange",
                  [](EntryForm &f) {
                      // The limit of the range check: 5 to 5 is one page and is accepted, and the
                      // spaces around the first number do not make it unreadable.
                      f.fromPage = u" 5 "_s;
                      f.toPage = u"5"_s;
                  },
                  u"تم حفظ التحضير"_s, false, true}),
    [](const ::testing::TestParamInfo<SaveCheck> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Approval

struct ApprovalDecision
{
    const char *name;
    QString schoolId;
    QJsonObject school; // empty: no school record
    // What the decision should answer. False means that the save publishes at once, true that it
    // needs a reason and files a request.
    bool required;
};

class LessonPlanApprovalDecision : public LessonPlanScreen, public ::testing::WithParamInterface<ApprovalDecision> {};

TEST_P(LessonPlanApprovalDecision, FollowsTheSchoolsSwitch)
{
    // Nothing is seeded for an empty record. That case uses s9, one of the teacher's schools for
    // which the fixture has no record.
    if (!GetParam().school.isEmpty())
        StandIn::seedDocument(u"schools"_s, GetParam().schoolId, GetParam().school);
    signInTeacher();
    open();
    // Asks the page for its decision directly, without a dialog or a save, so a wrong answer here
    // is not mixed up with the form's other checks.
    EXPECT_EQ(wait(page->_submissionRequiresApproval(GetParam().schoolId)), GetParam().required);
}

// Two absences are read in opposite ways. A school record without the switch counts as switched
// on, so no approval is needed; a school without a record counts as switched off. A rewrite that
// treats both as a missing value would turn one of these cases round.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanApprovalDecision,
    ::testing::Values(
        ApprovalDecision{"SwitchedOff", u"s1"_s, {{u"name"_s, u"النور"_s}, {u"teacherLessonSubmissionEnabled"_s, false}}, true},
        ApprovalDecision{"SwitchedOn", u"s1"_s, {{u"name"_s, u"النور"_s}, {u"teacherLessonSubmissionEnabled"_s, true}}, false},
        ApprovalDecision{"NoSwitchField", u"s1"_s, {{u"name"_s, u"النور"_s}}, false},
        ApprovalDecision{"NoSchoolRecord", u"s9"_s, {}, true}),
    [](const ::testing::TestParamInfo<ApprovalDecision> &info) { return std::string(info.param.name); });

struct PendingCase
{
    const char *name;
    bool quiz;
    QString message;
};

class LessonPlanPending : public LessonPlanScreen, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(LessonPlanPending, WaitsForApprovalWithItsRequestAndNoNotices)
{
    closeSchool();
    // A student of the chosen section who would be told of a published entry. Without one, the
    // check for no notices at the end would pass for the wrong reason.
    StandIn::seedDocument(u"students"_s, u"st1"_s, student(u"sec-a"_s, u"u1"_s, u"سارة"_s));
    signInTeacher();
    open();
    openDialog();
    EntryForm form;
    form.quiz = GetParam().quiz;
    if (form.quiz)
        form.date = pickableDay();
    // The padding is expected to be gone in both places where the reason is stored, the entry and
    // the request.
    form.reason = u" درس إضافي "_s;
    fill(form);
    ASSERT_TRUE(save());
    EXPECT_EQ(page->toastText(), GetParam().message);
    EXPECT_TRUE(waitUntil([&] { return !page->addDialog(); }));

    const auto [id, entry] = onlyEntry();
    // The document id ends with an underscore and the id of the signed-in account, here the
    // teacher's own. The proxy test shows that this is the account and not the owner.
    EXPECT_TRUE(id.endsWith(u'_' + teacherUid)) << id.toStdString();
    EXPECT_EQ(entry.value(u"approvalStatus"_s), u"pending"_s);
    // Compared with a QVariant and not through toBool(), since an absent field would also turn
    // into false and pass.
    EXPECT_EQ(entry.value(u"isPublished"_s), QVariant(false));
    EXPECT_EQ(entry.value(u"approvalReason"_s), u"درس إضافي"_s);
    EXPECT_FALSE(entry.value(u"approvalRequestedAt"_s).toString().isEmpty());
    // A pending entry has the time of its request and no time of approval; the published entry
    // further down is checked for the reverse.
    EXPECT_FALSE(entry.contains(u"approvedAt"_s));

    const auto requests = storedRequests();
    ASSERT_EQ(requests.size(), 1);
    const QVariantMap request = requests.first();
    // The request points at the entry by this id, so approving the request can find what to
    // publish.
    EXPECT_EQ(request.value(u"planId"_s), id);
    EXPECT_EQ(request.value(u"reason"_s), u"درس إضافي"_s);
    EXPECT_EQ(request.value(u"teacherId"_s), teacherUid);
    EXPECT_EQ(request.value(u"sectionId"_s), u"sec-a"_s);
    EXPECT_EQ(request.value(u"sectionName"_s), kSectionA);
    EXPECT_EQ(request.value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(request.value(u"entryType"_s), form.quiz ? u"quiz"_s : u"preparation"_s);
    if (form.quiz) {
        EXPECT_FALSE(request.value(u"examDate"_s).toString().isEmpty());
        EXPECT_FALSE(request.value(u"fromPage"_s).isValid());
    } else {
        // The form's defaults, typed as "5" and "9", come back as numbers.
        EXPECT_EQ(request.value(u"fromPage"_s).toInt(), 5);
        EXPECT_EQ(request.value(u"toPage"_s).toInt(), 9);
    }
    // The students hear of it when the manager approves.
    EXPECT_TRUE(storedNotices().isEmpty());
    // A reason that has been sent is used up and does not turn up in the next dialog. A cancelled
    // dialog keeps it, which has its own test below.
    EXPECT_TRUE(page->reasonText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LessonPlanPending,
                         ::testing::Values(PendingCase{"Preparation", false, u"تم إرسال التحضير وبانتظار الموافقة."_s},
                                           PendingCase{"Quiz", true, u"تم إرسال الكوز وبانتظار الموافقة."_s}),
                         [](const ::testing::TestParamInfo<PendingCase> &info) { return std::string(info.param.name); });

struct RefusedRequestCase
{
    const char *name;
    QString schoolId;
    // Makes the procedure that files the request answer with an error once.
    bool failProcedure;
    // The exact text after the general phrase. Empty where the text is not fixed; the test then
    // just asks that something follows the phrase.
    QString error;
};

class LessonPlanRefusedRequest : public LessonPlanScreen, public ::testing::WithParamInterface<RefusedRequestCase> {};

// An entry that waits for approval is of use together with its request. When the request cannot be
// filed, neither of the two may remain, and the dialog stays open with what was typed so that the
// teacher can try again.
TEST_P(LessonPlanRefusedRequest, DeletesTheEntryAgainAndKeepsTheDialog)
{
    closeSchool();
    signInTeacher();
    open();
    QDialog *dialog = openDialog();
    EntryForm form;
    // Just the id changes; the school's name in the form stays that of s1. For s9 the missing
    // record decides that approval is needed.
    form.schoolId = GetParam().schoolId;
    form.reason = u"درس إضافي"_s;
    fill(form);
    if (GetParam().failProcedure)
        StandIn::failNext(u"/rest/v1/rpc/norvo_teacher_submission_create_content_request_v5"_s, 1, 500);
    ASSERT_TRUE(save());

    const QString phrase = u"حدث خطأ أثناء الحفظ: "_s;
    EXPECT_TRUE(page->toastText().startsWith(phrase)) << page->toastText().toStdString();
    // The phrase alone would leave the user without a cause, so the toast has to be longer than
    // it.
    EXPECT_GT(page->toastText().size(), phrase.size());
    if (!GetParam().error.isEmpty())
        EXPECT_EQ(page->toastText(), phrase + GetParam().error);
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
    EXPECT_TRUE(storedRequests().isEmpty());
    EXPECT_EQ(page->addDialog(), dialog);
    EXPECT_EQ(field<QPlainTextEdit>(u"lessonPlanReason"_s)->toPlainText(), u"درس إضافي"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanRefusedRequest,
    ::testing::Values(RefusedRequestCase{"TheProcedureFails", u"s1"_s, true, {}},
                      // A school without record needs approval, which the backend cannot file.
                      RefusedRequestCase{"TheSchoolHasNoRecord", u"s9"_s, false, u"المدرسة غير موجودة"_s}),
    [](const ::testing::TestParamInfo<RefusedRequestCase> &info) { return std::string(info.param.name); });

// Two things hold back a second save: the disabled button and the page's own saving state. The
// test goes round the first to show that the second is enough to keep it to one entry.
TEST_F(LessonPlanScreen, ASecondPressWhileSavingPostsNothingMore)
{
    signInTeacher();
    open();
    openDialog();
    fill(EntryForm{});
    bool finished = false;
    const auto connection = QObject::connect(page, &LessonPlanPage::saveFinished, [&] { finished = true; });
    auto *button = field<QPushButton>(u"lessonPlanSave"_s);
    // Pressed directly and not through save(), which would return after the end. The checks that
    // follow need the moment between the press and the first answer, and no event loop runs until
    // the wait.
    button->click();
    // The school's switch is being read.
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(shownText(page->addDialog(), u"lessonPlanSaveText"_s), u"جاري الحفظ..."_s);
    // click() does nothing on a disabled button, so the signal is invoked itself. This stands for
    // a second press that was already on its way when the button went grey.
    QMetaObject::invokeMethod(button, "clicked", Qt::DirectConnection, Q_ARG(bool, false));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    QObject::disconnect(connection);
    EXPECT_EQ(storedCollection(u"lesson_plans"_s).size(), 1);
}

TEST_F(LessonPlanScreen, AFailedReadOfTheSwitchStoresNothing)
{
    signInTeacher();
    open();
    QDialog *dialog = openDialog();
    fill(EntryForm{});
    // Armed after the dialog has been filled, because the next GET on this path must be the one
    // that reads the switch. Set earlier, a read made by the screen or the dialog could use up the
    // single failure.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    ASSERT_TRUE(save());
    const QString phrase = u"تعذر التحقق من حالة الإرسال: "_s;
    EXPECT_TRUE(page->toastText().startsWith(phrase)) << page->toastText().toStdString();
    EXPECT_GT(page->toastText().size(), phrase.size());
    // A switch that could not be read counts neither as on nor as off: the entry is not published
    // and no request is made either.
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
    EXPECT_EQ(page->addDialog(), dialog);
}

// ---------------------------------------------------------------------------------------------
// A published entry and its notices

struct NoticeCase
{
    const char *name;
    bool quiz;
    // Also the first part of the event id, followed by an underscore.
    QString type;
    QString title;
    // The message after the date text and ". " for a quiz; the whole message otherwise.
    QString message;
};

class LessonPlanNotices : public LessonPlanScreen, public ::testing::WithParamInterface<NoticeCase> {};

// The six students cover the ways a record can match or miss the class, and the notice records and
// the push are checked apart, because a student without an account gets the first and not the
// second.
TEST_P(LessonPlanNotices, OneRecordPerAccountOneEventAndOnePush)
{
    const NoticeCase &expected = GetParam();
    // st1 and st2 are one account once the spaces around uid and section id are trimmed, so one
    // record is written, under st1. st3 has no account and still gets a record. st4 shares the
    // section's name but not its id, st5 is in another grade, and st6 is a second account. What
    // remains is st1, st3 and st6.
    StandIn::seedDocument(u"students"_s, u"st1"_s, student(u"sec-a"_s, u"u1"_s, u"سارة"_s));
    StandIn::seedDocument(u"students"_s, u"st2"_s, student(u" sec-a "_s, u" u1 "_s, u"سارة (نسخة)"_s));
    StandIn::seedDocument(u"students"_s, u"st3"_s, student(u"sec-a"_s, {}, u"علي"_s));
    StandIn::seedDocument(u"students"_s, u"st4"_s, student(u"sec-x"_s, u"u4"_s, u"باسم"_s)); // same section name
    StandIn::seedDocument(u"students"_s, u"st5"_s, student(u"sec-a"_s, u"u5"_s, u"هدى"_s, u"السادس"_s));
    StandIn::seedDocument(u"students"_s, u"st6"_s, student(u"sec-a"_s, u"u2"_s, u"زينب"_s));
    studentAccount(u"u1"_s);
    studentAccount(u"u2"_s);
    signInTeacher();
    open();
    openDialog();
    EntryForm form;
    form.quiz = expected.quiz;
    if (form.quiz)
        form.date = pickableDay();
    // The school needs no approval here, so a reason that was typed anyway has to be left out of
    // the entry.
    form.reason = u"لا يخزن"_s;
    fill(form);
    ASSERT_TRUE(saveAndWaitForNotices());
    EXPECT_EQ(page->toastText(), expected.quiz ? u"تم حفظ الكوز"_s : u"تم حفظ التحضير"_s);

    const auto [id, entry] = onlyEntry();
    EXPECT_TRUE(id.endsWith(u'_' + teacherUid)) << id.toStdString();
    EXPECT_EQ(entry.value(u"ownerId"_s), teacherUid);
    EXPECT_EQ(entry.value(u"teacherId"_s), teacherUid);
    EXPECT_EQ(entry.value(u"teacherName"_s), u"أحمد علي"_s);
    EXPECT_EQ(entry.value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(entry.value(u"subjectName"_s), u"رياضيات"_s);
    EXPECT_EQ(entry.value(u"subjectId"_s), u"sub-m"_s);
    EXPECT_EQ(entry.value(u"sectionId"_s), u"sec-a"_s);
    EXPECT_EQ(entry.value(u"sectionName"_s), kSectionA);
    EXPECT_EQ(entry.value(u"destinationType"_s), u"section"_s);
    EXPECT_EQ(entry.value(u"note"_s), u"الدرس الأول: الكسور"_s);
    EXPECT_EQ(entry.value(u"approvalStatus"_s), u"approved"_s);
    EXPECT_EQ(entry.value(u"isPublished"_s), QVariant(true));
    EXPECT_EQ(entry.value(u"isCompleted"_s), QVariant(false));
    EXPECT_FALSE(entry.value(u"approvedAt"_s).toString().isEmpty());
    // Checked with contains(), so that a field stored with no value would count as a failure too.
    EXPECT_FALSE(entry.contains(u"approvalReason"_s));
    EXPECT_FALSE(entry.contains(u"approvalRequestedAt"_s));
    EXPECT_FALSE(entry.contains(u"completedAt"_s));
    const QString dayText = LessonPlanPage::_formatExamDate(pickableDay());
    if (expected.quiz) {
        EXPECT_EQ(entry.value(u"typeLabel"_s), u"كوز"_s);
        EXPECT_EQ(entry.value(u"examDate"_s), LessonPlanPage::examDateText(pickableDay()));
        EXPECT_FALSE(entry.contains(u"fromPage"_s));
    } else {
        EXPECT_EQ(entry.value(u"typeLabel"_s), u"تحضير"_s);
        // The key has to be there although it carries no value. For a preparation the date is
        // written as empty, while the page fields of a quiz are left out altogether.
        EXPECT_TRUE(entry.contains(u"examDate"_s));
        EXPECT_FALSE(entry.value(u"examDate"_s).isValid());
        EXPECT_EQ(entry.value(u"fromPage"_s), QVariant(5));
        EXPECT_EQ(entry.value(u"toPage"_s), QVariant(9));
    }

    // One record per account, none for another section of the same name or another grade.
    const auto notices = noticesByStudent();
    // keys() of a QMap come sorted, so the comparison does not depend on the order in which the
    // notices were written.
    EXPECT_EQ(notices.keys(), (QStringList{u"st1"_s, u"st3"_s, u"st6"_s}));
    // The map above holds one notice for each student id, so a doubled notice shows up just in
    // this count.
    EXPECT_EQ(storedNotices().size(), 3);
    // The quiz message has a %1 for the day. For 5 March 2026 it would get 05/03/2026, followed by
    // a full stop, a space and the details. The preparation's message has no such place and is
    // taken as it is.
    const QString message = expected.quiz ? expected.message.arg(dayText) : expected.message;
    // A set drops repeats, so the three notices must leave one event id in it. The push further
    // down has to carry the same id.
    QSet<QString> events;
    for (const QVariantMap &notice : notices) {
        events.insert(notice.value(u"eventId"_s).toString());
        EXPECT_EQ(notice.value(u"type"_s), expected.type);
        EXPECT_EQ(notice.value(u"title"_s), expected.title);
        EXPECT_EQ(notice.value(u"message"_s), message);
        EXPECT_EQ(notice.value(u"schoolId"_s), u"s1"_s);
        EXPECT_EQ(notice.value(u"schoolName"_s), u"النور"_s);
        EXPECT_EQ(notice.value(u"gradeName"_s), u"الخامس"_s);
        EXPECT_EQ(notice.value(u"sectionId"_s), u"sec-a"_s);
        EXPECT_EQ(notice.value(u"sectionName"_s), kSectionA);
        EXPECT_EQ(notice.value(u"subjectName"_s), u"رياضيات"_s);
        EXPECT_EQ(notice.value(u"entryType"_s), expected.quiz ? u"quiz"_s : u"preparation"_s);
        EXPECT_EQ(notice.value(u"examDateText"_s), expected.quiz ? dayText : QString());
        EXPECT_EQ(notice.value(u"examDate"_s).toString(),
                  expected.quiz ? LessonPlanPage::examDateText(pickableDay()) : QString());
        EXPECT_EQ(notice.value(u"targetType"_s), u"section"_s);
        EXPECT_EQ(notice.value(u"sentByUid"_s), teacherUid);
        EXPECT_EQ(notice.value(u"sentByName"_s), u"أحمد علي"_s);
        EXPECT_EQ(notice.value(u"senderRole"_s), u"teacher"_s);
        EXPECT_EQ(notice.value(u"isRead"_s), QVariant(false));
    }
    EXPECT_EQ(notices.value(u"st1"_s).value(u"userUid"_s), u"u1"_s);
    EXPECT_EQ(notices.value(u"st1"_s).value(u"studentName"_s), u"سارة"_s);
    // The record of a student without an account holds an empty uid, not an absent field: an
    // invalid QVariant would not equal an empty string.
    EXPECT_EQ(notices.value(u"st3"_s).value(u"userUid"_s), QString());
    ASSERT_EQ(events.size(), 1);
    const QString eventId = *events.begin();
    EXPECT_TRUE(eventId.startsWith(expected.type + u'_')) << eventId.toStdString();

    QList<QJsonArray> recipients;
    const QList<QJsonObject> bodies = pushBodies(&recipients);
    // One push goes to the two accounts together. u1 is listed once in spite of its two student
    // records, and st3 adds nobody.
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(recipients.first(), (QJsonArray{u"u1"_s, u"u2"_s}));
    EXPECT_EQ(bodies.first().value(u"title"_s).toString(), expected.title);
    EXPECT_EQ(bodies.first().value(u"message"_s).toString(), message);
    const QJsonObject data = bodies.first().value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), expected.type);
    EXPECT_EQ(data.value(u"eventId"_s).toString(), eventId);
    EXPECT_EQ(data.value(u"sectionId"_s).toString(), u"sec-a"_s);
    EXPECT_EQ(data.value(u"senderRole"_s).toString(), u"teacher"_s);
    EXPECT_EQ(data.value(u"examDateText"_s).toString(), expected.quiz ? dayText : QString());
    // isNull() is false for a key that is absent from a QJsonObject, so a preparation's push has
    // to carry examDate as an explicit null.
    EXPECT_EQ(data.value(u"examDate"_s).isNull(), !expected.quiz);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanNotices,
    ::testing::Values(NoticeCase{"Preparation", false, u"lessonPlan"_s, u"تحضير يومي - رياضيات"_s,
                                 u"الدرس الأول: الكسور"_s},
                      NoticeCase{"Quiz", true, u"quizNotice"_s, u"إشعار كوز - رياضيات"_s,
                                 u"موعد كوز: %1. الدرس الأول: الكسور"_s}),
    [](const ::testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.name); });

TEST_F(LessonPlanScreen, ASectionWithoutAccountsGetsItsRecordsAndNoPush)
{
    // One student has no uid field and the other a uid of two spaces. Both count as having no
    // account, yet both get a notice record.
    StandIn::seedDocument(u"students"_s, u"sb1"_s, student(u"sec-b"_s, {}, u"علي"_s, u"الخامس"_s, u"ب"_s));
    StandIn::seedDocument(u"students"_s, u"sb2"_s, student(u"sec-b"_s, u"  "_s, u"عمر"_s, u"الخامس"_s, u"ب"_s));
    signInTeacher();
    open();
    openDialog();
    EntryForm form;
    form.sectionKey = LessonPlanPage::destinationKeyOf(u"sec-b"_s, u"ب"_s);
    form.sectionName = u"الشعبة ب"_s;
    fill(form);
    // By the time this returns the notices are finished, so an empty list of pushes below means
    // that none was sent and not that one is still on its way.
    ASSERT_TRUE(saveAndWaitForNotices());
    EXPECT_EQ(noticesByStudent().keys(), (QStringList{u"sb1"_s, u"sb2"_s}));
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Posting in a teacher's name

LessonPlanPageArguments proxyArguments()
{
    LessonPlanPageArguments arguments;
    arguments.isManagerProxy = true;
    arguments.openAddOnStart = true;
    // The teacher's id and name and the section's name are padded, and the test expects the
    // screen's title, the dialog and the stored entry to show them trimmed.
    arguments.teacherId = u" t1 "_s;
    arguments.teacherName = u" أحمد "_s;
    arguments.schoolId = u"s1"_s;
    arguments.schoolName = u"النور"_s;
    arguments.gradeName = u"الخامس"_s;
    arguments.sectionId = u"sec-a"_s;
    arguments.sectionName = u" أ "_s;
    arguments.subjectId = u"sub-m"_s;
    arguments.subjectName = u"رياضيات"_s;
    return arguments;
}

// A manager posts in a teacher's name: the entry and its notices must look like the teacher's own,
// and the school's switch does not hold them back. The manager leaves a trace in the ending of the
// document id.
TEST_F(LessonPlanScreen, AProxyEntryIsTheTeachersPublishedAtOnce)
{
    const AppLook look; // for the screenshot
    closeSchool(); // never asked in the manager's name
    StandIn::seedDocument(u"students"_s, u"st1"_s, student(u"sec-a"_s, u"u1"_s, u"سارة"_s));
    studentAccount(u"u1"_s);
    signInManager();
    open(proxyArguments());
    // The dialog opens by itself, without the reason and with the fixed choices.
    ASSERT_TRUE(waitUntil([&] { return page->addDialog() && page->addDialog()->isVisible(); }));
    EXPECT_EQ(shownText(page, u"lessonPlanTitle"_s), u"إرسال مدرسي - أحمد"_s);
    // find() and not findShown(): the camera button must not exist at all, hidden or shown,
    // because this screen is not for the manager's own photos.
    EXPECT_EQ(find<QWidget>(page, u"lessonPlanCamera"_s), nullptr);
    EXPECT_EQ(field(u"lessonPlanReason"_s), nullptr);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonPlanSenderName"_s), u"أحمد"_s);
    EXPECT_EQ(page->sectionName(), u"أ"_s);
    EXPECT_EQ(page->subjectNameText(), u"رياضيات"_s);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonProxySchoolValue"_s), u"النور"_s);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonProxyGradeValue"_s), u"الخامس"_s);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonProxySectionValue"_s), u"أ"_s);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonProxySubjectValue"_s), u"رياضيات"_s);
    EXPECT_EQ(findShown(page->addDialog(), u"lessonSchool"_s), nullptr);
    saveScreenshot(page->addDialog(), u"lesson_plan_proxy_dialog"_s);

    field<QPlainTextEdit>(u"lessonPlanDetails"_s)->setPlainText(u"حل التمارين"_s);
    field<QLineEdit>(u"lessonPlanFromPage"_s)->setText(u"3"_s);
    field<QLineEdit>(u"lessonPlanToPage"_s)->setText(u"4"_s);
    ASSERT_TRUE(saveAndWaitForNotices());
    EXPECT_EQ(page->toastText(), u"تم حفظ التحضير"_s);

    const auto [id, entry] = onlyEntry();
    // The ending is the account that wrote the entry, while ownerId and teacherId below name the
    // teacher. Code that takes the owner from the document id would go wrong for entries like this
    // one.
    EXPECT_TRUE(id.endsWith(u'_' + managerUid)) << id.toStdString();
    EXPECT_EQ(entry.value(u"ownerId"_s), u"t1"_s);
    EXPECT_EQ(entry.value(u"teacherId"_s), u"t1"_s);
    EXPECT_EQ(entry.value(u"teacherName"_s), u"أحمد"_s);
    EXPECT_EQ(entry.value(u"sectionId"_s), u"sec-a"_s);
    EXPECT_EQ(entry.value(u"sectionName"_s), u"أ"_s);
    EXPECT_EQ(entry.value(u"subjectId"_s), u"sub-m"_s);
    EXPECT_EQ(entry.value(u"approvalStatus"_s), u"approved"_s);
    EXPECT_EQ(entry.value(u"isPublished"_s), QVariant(true));
    EXPECT_FALSE(entry.contains(u"approvalReason"_s));
    EXPECT_TRUE(storedRequests().isEmpty());

    const auto notices = noticesByStudent();
    ASSERT_EQ(notices.keys(), QStringList{u"st1"_s});
    // The students see the teacher as the sender; the manager's id is not in the sender fields.
    EXPECT_EQ(notices.first().value(u"sentByUid"_s), u"t1"_s);
    EXPECT_EQ(notices.first().value(u"sentByName"_s), u"أحمد"_s);
    EXPECT_EQ(notices.first().value(u"senderRole"_s), u"teacher"_s);
    EXPECT_EQ(notices.first().value(u"sectionName"_s), u"أ"_s);
    ASSERT_EQ(pushBodies().size(), 1);

    // The manager's list holds the manager's own entries: this one is the teacher's.
    EXPECT_TRUE(waitUntil([&] { return findShown(page, u"lessonPlanListEmpty"_s) != nullptr; }));
}

TEST_F(LessonPlanScreen, AProxySectionWithoutIdStopsAtTheSection)
{
    signInManager();
    LessonPlanPageArguments arguments = proxyArguments();
    // A blank id leaves the destination without a key even though a section name is given. The
    // section is a fixed text in this dialog, so the user cannot choose another, and the save has
    // to stop rather than post to a section known by name alone.
    arguments.sectionId = u"  "_s;
    arguments.sectionName = u"ب"_s;
    open(arguments);
    ASSERT_TRUE(waitUntil([&] { return page->addDialog() && page->addDialog()->isVisible(); }));
    EXPECT_TRUE(page->destinationKey().isEmpty());
    field<QPlainTextEdit>(u"lessonPlanDetails"_s)->setPlainText(u"حل التمارين"_s);
    field<QLineEdit>(u"lessonPlanFromPage"_s)->setText(u"3"_s);
    field<QLineEdit>(u"lessonPlanToPage"_s)->setText(u"4"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(page->toastText(), u"اختر الشعبة"_s);
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
}

TEST_F(LessonPlanScreen, TheDialogOpensOnStartOnlyInTheManagersName)
{
    signInTeacher();
    LessonPlanPageArguments arguments;
    arguments.openAddOnStart = true;
    // Built by hand because open() waits until loading is over, and the first checks need the
    // state before the profile has arrived.
    page = new LessonPlanPage(arguments);
    window.reset(page);
    // Nothing can be added before the teacher's profile is read.
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(find<QPushButton>(page, u"lessonPlanAdd"_s)->isEnabled());
    EXPECT_FALSE(find<QWidget>(page, u"lessonPlanCamera"_s)->isEnabled());
    // A general word for a teacher stands in the name's place until the profile is read; the real
    // name is checked at the end.
    EXPECT_EQ(page->teacherName(), u"مدرس"_s);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !findShown(page, u"lessonPlanListLoading"_s); }));
    EXPECT_TRUE(find<QPushButton>(page, u"lessonPlanAdd"_s)->isEnabled());
    EXPECT_TRUE(find<QWidget>(page, u"lessonPlanCamera"_s)->isEnabled());
    // Gives an opening that was queued a chance to happen, so that the null below does not just
    // mean too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->addDialog(), nullptr);
    EXPECT_NE(findShown(page, u"lessonPlanCamera"_s), nullptr);
    EXPECT_EQ(shownText(page, u"lessonPlanTitle"_s), u"اليومي والكوز"_s);
    EXPECT_EQ(page->teacherName(), u"أحمد علي"_s);
}

// Leaving the screen while the entry is written does not keep its students from hearing of it.
TEST_F(LessonPlanScreen, TheNoticesGoOutWhenTheScreenClosesDuringTheSave)
{
    StandIn::seedDocument(u"students"_s, u"st1"_s, student(u"sec-a"_s, u"u1"_s, u"سارة"_s));
    studentAccount(u"u1"_s);
    signInManager();
    LessonPlanPageArguments arguments = proxyArguments();
    // The test opens the dialog itself, so that there is one opening whose moment it knows. The
    // fixed choices come from the arguments either way.
    arguments.openAddOnStart = false;
    open(arguments);
    openDialog();
    field<QPlainTextEdit>(u"lessonPlanDetails"_s)->setPlainText(u"حل التمارين"_s);
    field<QLineEdit>(u"lessonPlanFromPage"_s)->setText(u"3"_s);
    field<QLineEdit>(u"lessonPlanToPage"_s)->setText(u"4"_s);
    // save() cannot be used, since it waits for a signal of a page that is about to be destroyed.
    // The press starts the save, and the next line destroys the window before any answer can be
    // handled.
    field<QPushButton>(u"lessonPlanSave"_s)->click();
    window.reset();
    page = nullptr;
    // With the page gone there is no noticesFinished to listen to, so the stored notice itself is
    // awaited. The rest of the save must therefore run on values of its own and not on the page's
    // members.
    EXPECT_TRUE(waitUntil([&] { return storedNotices().size() == 1; }));
    EXPECT_EQ(storedCollection(u"lesson_plans"_s).size(), 1);
    EXPECT_TRUE(waitUntil([&] { return StandIn::pushes().size() == 1; }));
}

// ---------------------------------------------------------------------------------------------
// Done and undo

struct ToggleCase
{
    const char *name;
    // Laid over seedEntry()'s defaults, so an empty object gives an entry without a status.
    QJsonObject fields;
    bool completed; // the card's current state
    // Empty when the change is allowed. The test also uses it to decide whether the record has to
    // stay as it was.
    QString message;
    bool completedAfter;
};

class LessonPlanToggle : public LessonPlanScreen, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(LessonPlanToggle, ChecksTheStoredApprovalBeforeMarkingDone)
{
    signInTeacher();
    seedEntry(u"e1"_s, GetParam().fields);
    open();
    const QVariantMap before = stored(u"lesson_plans"_s, u"e1"_s);
    // Called directly and not through the card, whose button is disabled for an entry that waits
    // or was rejected. The check must hold by itself, because the status may change after the card
    // was drawn.
    wait(page->_toggleCompleted(NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).doc(u"e1"_s),
                                GetParam().completed));
    EXPECT_EQ(page->toastText(), GetParam().message);
    const QVariantMap after = stored(u"lesson_plans"_s, u"e1"_s);
    EXPECT_EQ(after.value(u"isCompleted"_s), QVariant(GetParam().completedAfter));
    if (!GetParam().message.isEmpty()) {
        // A refusal may not touch the record at all, so the whole of it is compared, update time
        // included.
        EXPECT_EQ(after, before);
    } else if (GetParam().completedAfter) {
        EXPECT_FALSE(after.value(u"completedAt"_s).toString().isEmpty());
        EXPECT_FALSE(after.value(u"updatedAt"_s).toString().isEmpty());
    } else {
        // Undoing keeps the key and empties its value, so the old time of completion cannot be
        // taken for a current one.
        EXPECT_TRUE(after.contains(u"completedAt"_s));
        EXPECT_FALSE(after.value(u"completedAt"_s).isValid());
    }
    EXPECT_EQ(after.value(u"note"_s), u"درس"_s);
}

// Marking done is refused when the status is pending or rejected, the latter also with spaces
// around it. Being published outweighs a pending status, an entry without a status passes, and so
// does an exam whatever its status. Undo is not checked at all: a rejected entry that was marked
// done can still be undone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanToggle,
    ::testing::Values(
        ToggleCase{"PendingIsRefused", {{u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, false}}, false,
                   u"لا يمكن تحديده كمنجز قبل الموافقة على نفس الطلب."_s, false},
        ToggleCase{"RejectedIsRefused", {{u"approvalStatus"_s, u" rejected "_s}, {u"isPublished"_s, false}}, false,
                   u"لا يمكن تحديده كمنجز لأن الطلب لم تتم الموافقة عليه."_s, false},
        ToggleCase{"ApprovedIsDone", {{u"approvalStatus"_s, u"approved"_s}, {u"isPublished"_s, false}}, false, {}, true},
        ToggleCase{"PublishedIsDone", {{u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, true}}, false, {}, true},
        ToggleCase{"WithoutStatusIsDone", {}, false, {}, true},
        ToggleCase{"AnExamIsAlwaysDone",
                   {{u"entryType"_s, u"exam"_s}, {u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, false}}, false,
                   {}, true},
        ToggleCase{"UndoClearsTheTime",
                   {{u"isCompleted"_s, true}, {u"completedAt"_s, u"2026-03-05T08:00:00Z"_s},
                    {u"approvalStatus"_s, u"rejected"_s}},
                   true, {}, false}),
    [](const ::testing::TestParamInfo<ToggleCase> &info) { return std::string(info.param.name); });

TEST_F(LessonPlanScreen, TheCardsButtonMarksDoneAndUndoes)
{
    const AppLook look; // for the screenshot
    signInTeacher();
    seedEntry(u"e1"_s, {{u"approvalStatus"_s, u"approved"_s}, {u"isPublished"_s, true}});
    open();
    // The button is looked up anew on each call, because the card may be rebuilt when the live
    // list reports the change; a pointer kept from before the click could then be dead.
    const auto button = [&] { return findShown<QPushButton>(page, u"lessonPlanCardDone"_s); };
    ASSERT_TRUE(waitUntil([&] { return button() && button()->text() == u"تم الإنجاز"_s; }));
    button()->click();
    // The new text comes after the change has been stored and the list has heard of it, so this
    // wait covers the whole way round.
    ASSERT_TRUE(waitUntil([&] { return button() && button()->text() == u"إلغاء الإنجاز"_s; }));
    EXPECT_EQ(stored(u"lesson_plans"_s, u"e1"_s).value(u"isCompleted"_s), QVariant(true));
    QCoreApplication::processEvents();
    saveScreenshot(page, u"lesson_plan_done_card"_s);
    button()->click();
    ASSERT_TRUE(waitUntil([&] { return button() && button()->text() == u"تم الإنجاز"_s; }));
    EXPECT_EQ(stored(u"lesson_plans"_s, u"e1"_s).value(u"isCompleted"_s), QVariant(false));
}

TEST_F(LessonPlanScreen, DeletingAPendingEntryAsksAndLeavesItsRequest)
{
    signInTeacher();
    seedEntry(u"e1"_s, {{u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, false}});
    // Tied to the entry by planId. It is seeded to show at the end that deleting the entry does
    // not take its request along.
    seedRequest(u"content_1_e1"_s, {{u"planId"_s, u"e1"_s}, {u"teacherId"_s, teacherUid}, {u"status"_s, u"pending"_s}});
    open();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"lessonPlanCard"_s) != nullptr; }));
    // Opens the question and presses the given button, once for cancel and once for confirm. Its
    // assertions return from the lambda alone, which is why it has to return nothing.
    const auto answer = [&](const QString &button) {
        // The action is triggered without opening the card's menu, whose own event loop could hold
        // up the test.
        page->findChild<QAction *>(u"lessonPlanCardDelete"_s)->trigger();
        QDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"lessonPlanDeleteDialog"_s)) != nullptr; }));
        EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"حذف التحضير"_s);
        EXPECT_EQ(shownText(dialog, u"dialogText"_s), u"هل تريد حذف هذا التحضير؟"_s);
        find<QPushButton>(dialog, button)->click();
    };
    answer(u"lessonPlanDeleteCancel"_s);
    // Gives a deletion started by mistake a turn before the entry is looked for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).contains(u"e1"_s));

    answer(u"lessonPlanDeleteConfirm"_s);
    EXPECT_TRUE(waitUntil([&] { return findShown(page, u"lessonPlanListEmpty"_s) != nullptr; }));
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());
    EXPECT_EQ(storedRequests().keys(), QStringList{u"content_1_e1"_s});
}

// ---------------------------------------------------------------------------------------------
// What a signed-in teacher may write

struct AccessCase
{
    const char *name;
    // The write, given the teacher's id; it throws when refused.
    std::function<QCoro::Task<>(QString uid)> write;
    bool allowed;
};

class LessonEntryAccess : public LessonPlanScreen, public ::testing::WithParamInterface<AccessCase> {};

// Writes go straight to the backend without the page, so these are the backend's rules and not
// checks the screen makes beforehand.
TEST_P(LessonEntryAccess, ATeacherWritesOnlyItsOwnEntriesOfItsSchools)
{
    signInTeacher();
    seedEntry(u"own"_s, {{u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, false}});
    seedEntry(u"other"_s, {{u"ownerId"_s, u"someone-else"_s}, {u"teacherId"_s, u"someone-else"_s}});
    // Taken after seeding and before the write, so that any difference later comes from the write.
    const auto before = storedCollection(u"lesson_plans"_s);
    // The exception is swallowed on purpose: the case is judged by what is stored, because a
    // refusal may come as an error or, for a delete, as nothing at all.
    try {
        wait(GetParam().write(teacherUid));
    } catch (const std::exception &) {
    }
    // A refused write leaves every stored entry as it was (a delete of an entry the teacher cannot
    // see removes nothing and says nothing).
    EXPECT_EQ(storedCollection(u"lesson_plans"_s) != before, GetParam().allowed);
}

// The parameters are taken by value because a coroutine outlives the call expression; references
// to the caller's temporaries could be dead when it resumes.
QCoro::Task<> addEntry(QString schoolId, QString ownerId, QString teacherId)
{
    QVariantMap entry{{u"ownerId"_s, ownerId}, {u"teacherId"_s, teacherId}, {u"schoolId"_s, schoolId},
                      {u"entryType"_s, u"preparation"_s}, {u"approvalStatus"_s, u"approved"_s}, {u"isPublished"_s, true}};
    co_await NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).add(std::move(entry));
}

QCoro::Task<> updateEntry(QString id, QVariantMap change)
{
    co_await NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).doc(id).update(std::move(change));
}

// Owner and teacher both have to be the signed-in teacher, and s7 is not among the teacher's
// schools. On the own pending entry the teacher may set the done mark but not the approval, or the
// approval path could be skipped with a single update.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonEntryAccess,
    ::testing::Values(
        AccessCase{"OwnEntryInOwnSchool", [](QString uid) { return addEntry(u"s1"_s, uid, uid); }, true},
        AccessCase{"AnotherOwner", [](QString uid) { return addEntry(u"s1"_s, u"someone-else"_s, uid); }, false},
        AccessCase{"AnotherTeacher", [](QString uid) { return addEntry(u"s1"_s, uid, u"someone-else"_s); }, false},
        AccessCase{"AnotherSchool", [](QString uid) { return addEntry(u"s7"_s, uid, uid); }, false},
        AccessCase{"MarkingOwnDone",
                   [](QString) { return updateEntry(u"own"_s, {{u"isCompleted"_s, true}}); }, true},
        AccessCase{"ApprovingOwn",
                   [](QString) {
                       return updateEntry(u"own"_s, {{u"approvalStatus"_s, u"approved"_s}, {u"isPublished"_s, true}});
                   },
                   false},
        AccessCase{"MarkingAnothersDone",
                   [](QString) { return updateEntry(u"other"_s, {{u"isCompleted"_s, true}}); }, false},
        AccessCase{"DeletingAnothers",
                   [](QString) {
                       return NorvoFirestoreCompat::instance().collection(u"lesson_plans"_s).doc(u"other"_s).remove();
                   },
                   false}),
    [](const ::testing::TestParamInfo<AccessCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The list

TEST_F(LessonPlanScreen, TheListShowsNewestFirstWithThePhotosAmongTheEntries)
{
    const AppLook look; // for the screenshot
    signInTeacher();
    seedEntry(u"e-old"_s, {{u"createdAt"_s, u"2026-03-01T08:00:00Z"_s}});
    seedEntry(u"e-new"_s, {{u"createdAt"_s, u"2026-03-05T08:00:00Z"_s}});
    seedEntry(u"e-undated"_s, {});
    seedEntry(u"e-unreadable"_s, {{u"createdAt"_s, u"قريباً"_s}});
    // The newest entry of them all, but of another owner. If the list did not filter by owner, it
    // would stand at the top.
    seedEntry(u"other"_s, {{u"ownerId"_s, u"someone-else"_s}, {u"createdAt"_s, u"2026-03-09T08:00:00Z"_s}});
    const auto photo = [&](const QString &id, const QString &createdAt) {
        QJsonObject data{{u"ownerId"_s, teacherUid}, {u"teacherId"_s, teacherUid}, {u"schoolId"_s, u"s1"_s},
                         {u"subject"_s, u"رياضيات"_s}, {u"imageUrl"_s, u"http://127.0.0.1:9/none.jpg"_s}};
        // Left out altogether for the photo without a date, rather than stored as an empty text.
        if (!createdAt.isEmpty())
            data.insert(u"createdAt"_s, createdAt);
        StandIn::seedDocument(u"lesson_media"_s, id, data);
    };
    photo(u"p-mid"_s, u"2026-03-03T08:00:00Z"_s);
    photo(u"p-undated"_s, {});
    open();
    // Entries and photos form one order by time: 5 March, then the photo of 3 March, then 1 March.
    // What has no usable time comes after that, and a text that cannot be read as a time is
    // treated like an absent one.
    const QStringList expected{u"entry:e-new"_s,     u"photo:p-mid"_s,        u"entry:e-old"_s,
                               u"entry:e-undated"_s, u"entry:e-unreadable"_s, u"photo:p-undated"_s};
    EXPECT_TRUE(waitUntil([&] { return shownItems() == expected; })) << shownItems().join(u' ').toStdString();
    QCoreApplication::processEvents();
    saveScreenshot(page, u"lesson_plan_list"_s);
    EXPECT_EQ(shownText(page, u"lessonPlanSectionTitle"_s), u"اليومي والكوز"_s);

    // A new entry arrives live, at the top.
    seedEntry(u"e-newest"_s, {{u"createdAt"_s, u"2026-03-08T08:00:00Z"_s}});
    // Waited for by the first item alone, because the list has to redraw after the change without
    // the screen being opened again.
    EXPECT_TRUE(waitUntil([&] { return shownItems().value(0) == u"entry:e-newest"_s; }));
}

TEST_F(LessonPlanScreen, PhotosWithoutEntriesShowTheEmptyText)
{
    signInTeacher();
    // The photo belongs to the teacher and has a date, so it would be shown if there were an
    // entry. The list shows its empty text by the entries alone, however many photos there are.
    StandIn::seedDocument(u"lesson_media"_s, u"p1"_s,
                          {{u"ownerId"_s, teacherUid}, {u"createdAt"_s, u"2026-03-03T08:00:00Z"_s}});
    open();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"lessonPlanListEmpty"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"lessonPlanListEmpty"_s), u"لا يوجد يومي أو كوز بعد"_s);
    EXPECT_TRUE(shownItems().isEmpty());
    EXPECT_EQ(findShown(page, u"lessonPlanCard"_s), nullptr);
}

TEST_F(LessonPlanScreen, AFailedListShowsItsError)
{
    signInManager();
    LessonPlanPageArguments arguments = proxyArguments();
    // Keeps the add dialog shut, so that the list's error is the screen's one subject here.
    arguments.openAddOnStart = false;
    // The entries' filtered read and the whole-collection read after it, and the photos' too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 4, 500, "GET");
    page = new LessonPlanPage(std::move(arguments));
    window.reset(page);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"lessonPlanListError"_s) != nullptr; }));
    EXPECT_TRUE(shownText(page, u"lessonPlanListError"_s).startsWith(u"حدث خطأ:\n"_s));
    // The heading alone is not enough; the cause must follow it.
    EXPECT_GT(shownText(page, u"lessonPlanListError"_s).size(), QString(u"حدث خطأ:\n"_s).size());
}

struct CardCase
{
    const char *name;
    QJsonObject entry;
    QRgb accent;
    QString typeLabel;
    QString statusText;
    // Zero together with an empty status text means that the card shows no status pill.
    QRgb statusColour;
    // Says whether the approval allows the done mark. It is separate from whether the entry is
    // done now.
    bool mayBeMarkedDone;
    QString buttonText;
    QStringList chips;
    // Given a default because all but one case use this subject; the last one passes the text for
    // an entry without a subject.
    QString subject = u"رياضيات"_s;
};

// Derived from the plain parameter fixture: the card's values are worked out by a static function
// from a map, so no window, sign-in or backend is needed.
class LessonPlanCardValues : public ::testing::TestWithParam<CardCase> {};

TEST_P(LessonPlanCardValues, FollowTheEntrysTypeAndState)
{
    // Pins the local time zone while the test runs. The day of sending is shown in local time and
    // would otherwise depend on the machine.
    const FixedTimeZone zone;
    QVariantMap entry = GetParam().entry.toVariantMap();
    // As a read hands it out.
    if (entry.contains(u"createdAt"_s)) {
        // The seeded text becomes a Timestamp, the type the card gets in use. A text that does not
        // parse is left as it is.
        if (const auto time = Timestamp::parse(entry.value(u"createdAt"_s).toString()))
            entry.insert(u"createdAt"_s, QVariant::fromValue(*time));
    }
    const LessonPlanPage::CardValues values = LessonPlanPage::cardValuesOf(entry);
    EXPECT_EQ(values.accent, GetParam().accent);
    EXPECT_EQ(values.typeLabel, GetParam().typeLabel);
    EXPECT_EQ(values.statusText, GetParam().statusText);
    EXPECT_EQ(values.statusColour, GetParam().statusColour);
    EXPECT_EQ(values.mayBeMarkedDone, GetParam().mayBeMarkedDone);
    EXPECT_EQ(values.buttonText, GetParam().buttonText);
    // An entry that is done keeps its button whatever its status, so that the mark can be taken
    // back; one that is not done needs an approval that allows it.
    EXPECT_EQ(values.buttonEnabled, values.done || values.mayBeMarkedDone);
    EXPECT_EQ(values.chips, GetParam().chips);
    EXPECT_EQ(values.subject, GetParam().subject);
}

QJsonObject cardEntry(QJsonObject fields)
{
    // The creation time is chosen late in the evening in UTC, at 22:30 on 5 March, so that it
    // falls on the next day in the pinned zone. The section name is padded to show that the chips
    // trim it.
    QJsonObject entry{{u"subject"_s, u"رياضيات"_s},  {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u" الشعبة أ "_s},
                      {u"teacherName"_s, u"أحمد"_s}, {u"schoolName"_s, u"النور"_s}, {u"createdAt"_s, u"2026-03-05T22:30:00Z"_s},
                      {u"fromPage"_s, 3},             {u"toPage"_s, 7}};
    // Can add and replace fields but not remove them; a case that needs a field gone removes it
    // from the result.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// The chips in the order shown. The first says 06/03 for a time stored on 5 March because the day
// is the local one.
const QStringList kPreparationChips{u"تاريخ الإرسال: 06/03/2026"_s, u"الخامس"_s, u"الشعبة أ"_s, u"أحمد"_s, u"النور"_s,
                                    u"من صفحة 3 إلى صفحة 7"_s};

// A quiz or an exam shows its own date instead of the day of sending, and no pages. A date that
// cannot be read drops its chip, as does a blank school name, while a blank section becomes the
// text for no section. A quiz date written with a zone keeps its UTC day, so 2 April at 22:00Z
// stays 02/04. A finished entry turns green, whatever its type.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPlanCardValues,
    ::testing::Values(
        CardCase{"Pending", cardEntry({{u"approvalStatus"_s, u"pending"_s}, {u"isPublished"_s, false}}),
                 LessonPlanPage::kPreparationColour, u"تحضير"_s, u"بانتظار الموافقة"_s, LessonPlanPage::kExamColour, false,
                 u"غير متاح - بانتظار الموافقة"_s, kPreparationChips},
        CardCase{"Rejected", cardEntry({{u"approvalStatus"_s, u" rejected "_s}}), LessonPlanPage::kPreparationColour,
                 u"تحضير"_s, u"لم تتم الموافقة"_s, LessonPlanPage::kRejectedColour, false, u"غير متاح - لم تتم الموافقة"_s,
                 kPreparationChips},
        CardCase{"Approved", cardEntry({{u"approvalStatus"_s, u"approved"_s}, {u"isPublished"_s, true}}),
                 LessonPlanPage::kPreparationColour, u"تحضير"_s, u"تمت الموافقة"_s, LessonPlanPage::kDoneColour, true,
                 u"تم الإنجاز"_s, kPreparationChips},
        CardCase{"WithoutStatusAndType", cardEntry({}), LessonPlanPage::kPreparationColour, u"تحضير"_s, {}, 0, true,
                 u"تم الإنجاز"_s, kPreparationChips},
        CardCase{"ExamNeverShowsAPill",
                 cardEntry({{u"entryType"_s, u"exam"_s}, {u"approvalStatus"_s, u"pending"_s},
                            {u"examDate"_s, u" 2026-04-02T00:00:00.000 "_s}}),
                 LessonPlanPage::kExamColour, u"امتحان"_s, {}, 0, true, u"تم الإنجاز"_s,
                 {u"02/04/2026"_s, u"الخامس"_s, u"الشعبة أ"_s, u"أحمد"_s, u"النور"_s}},
        CardCase{"QuizWithAnUnreadableDate",
                 cardEntry({{u"entryType"_s, u"quiz"_s}, {u"examDate"_s, u"الأسبوع القادم"_s}, {u"schoolName"_s, u" "_s},
                            {u"sectionName"_s, u""_s}}),
                 LessonPlanPage::kQuizColour, u"كوز"_s, {}, 0, true, u"تم الإنجاز"_s,
                 {u"الخامس"_s, u"بدون شعبة"_s, u"أحمد"_s}},
        CardCase{"QuizDateWithAZoneShowsItsUtcDay",
                 cardEntry({{u"entryType"_s, u"quiz"_s}, {u"examDate"_s, u"2026-04-02T22:00:00Z"_s}}),
                 LessonPlanPage::kQuizColour, u"كوز"_s, {}, 0, true, u"تم الإنجاز"_s,
                 {u"02/04/2026"_s, u"الخامس"_s, u"الشعبة أ"_s, u"أحمد"_s, u"النور"_s}},
        CardCase{"DoneTurnsGreen",
                 cardEntry({{u"isCompleted"_s, true}, {u"approvalStatus"_s, u"approved"_s}, {u"entryType"_s, u"quiz"_s},
                            {u"examDate"_s, u"2026-04-02T00:00:00.000"_s}}),
                 LessonPlanPage::kDoneColour, u"كوز"_s, u"تمت الموافقة"_s, LessonPlanPage::kDoneColour, true,
                 u"إلغاء الإنجاز"_s, {u"02/04/2026"_s, u"الخامس"_s, u"الشعبة أ"_s, u"أحمد"_s, u"النور"_s}},
        CardCase{"WithoutSubjectAndPages",
                 [] {
                     // With a blank last page the chip names the first page alone. The two
                     // removals below take away the subject, for which a fallback text is shown,
                     // and the time of sending, whose chip is left out.
                     QJsonObject entry = cardEntry({{u"toPage"_s, u" "_s}});
                     entry.remove(u"subject"_s);
                     entry.remove(u"createdAt"_s);
                     return entry;
                 }(),
                 LessonPlanPage::kPreparationColour, u"تحضير"_s, {}, 0, true, u"تم الإنجاز"_s,
                 {u"الخامس"_s, u"الشعبة أ"_s, u"أحمد"_s, u"النور"_s, u"من صفحة 3"_s}, u"مادة غير محددة"_s}),
    [](const ::testing::TestParamInfo<CardCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The dialog between openings

TEST_F(LessonPlanScreen, ACancelledDialogKeepsTheReasonAndTheClassButNotTheSubject)
{
    signInTeacher();
    open();
    openDialog();
    EntryForm form;
    form.reason = u"درس تعويضي"_s;
    fill(form);
    field<QPushButton>(u"lessonPlanCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !page->addDialog(); }));
    EXPECT_TRUE(storedCollection(u"lesson_plans"_s).isEmpty());

    openDialog();
    // The page holds the reason and the class beyond the life of a dialog, so the new dialog
    // starts with them. The details and the page numbers start empty.
    EXPECT_EQ(field<QPlainTextEdit>(u"lessonPlanReason"_s)->toPlainText(), u"درس تعويضي"_s);
    EXPECT_TRUE(field<QPlainTextEdit>(u"lessonPlanDetails"_s)->toPlainText().isEmpty());
    EXPECT_TRUE(field<QLineEdit>(u"lessonPlanFromPage"_s)->text().isEmpty());
    EXPECT_TRUE(field<QLineEdit>(u"lessonPlanToPage"_s)->text().isEmpty());
    EXPECT_EQ(page->schoolId(), u"s1"_s);
    EXPECT_EQ(page->gradeName(), u"الخامس"_s);
    EXPECT_EQ(page->destinationKey(), form.sectionKey);
    EXPECT_EQ(page->sectionName(), kSectionA);
    // The subject is the one choice below the school that is not carried over, id and name alike,
    // so the teacher has to choose it again for the next entry.
    EXPECT_TRUE(page->subjectId().isEmpty());
    EXPECT_TRUE(page->subjectNameText().isEmpty());
    EXPECT_EQ(page->entryType(), u"preparation"_s);
}

TEST_F(LessonPlanScreen, TheChoosersBelowAChoiceAreMadeAnewAndTheSectionKeepsTheSubject)
{
    const AppLook look; // for the screenshot
    StandIn::seedDocument(u"grades"_s, u"g5"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"الخامس"_s}});
    StandIn::seedDocument(u"grades"_s, u"g6"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"السادس"_s}});
    StandIn::seedDocument(u"students"_s, u"st1"_s, student(u"sec-a"_s, {}, u"سارة"_s));
    StandIn::seedDocument(u"students"_s, u"st2"_s, student(u"sec-b"_s, {}, u"علي"_s, u"الخامس"_s, u"ب"_s));
    // Mathematics is assigned for the whole grade and has an id, so it fits both sections. Science
    // is tied to sec-b and has no id, which leads to the derived one checked at the end.
    const QJsonArray assignments{
        QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"subject"_s, u"رياضيات"_s},
                    {u"subjectId"_s, u"sub-m"_s}},
        QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, u"sec-b"_s},
                    {u"subject"_s, u"علوم"_s}}};
    teacherUid = person(kLessonTeacher, u"teacher"_s,
                        {{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s}}, {u"assignments"_s, assignments}});
    signIn(kLessonTeacher);
    open();
    QDialog *dialog = openDialog();
    // A QPointer turns null when its widget is destroyed. The comparison further down then fails
    // for a chooser that was made anew, even if the new one got the old address.
    const QPointer<QWidget> schools = dialog->findChild<LessonPlanParts::_SchoolSelector *>();
    ASSERT_TRUE(schools);

    ASSERT_TRUE(pick(u"lessonSchool"_s, u"النور"_s));
    EXPECT_EQ(page->schoolId(), u"s1"_s);
    EXPECT_EQ(page->schoolName(), u"النور"_s);
    ASSERT_TRUE(pick(u"lessonGrade"_s, u"الخامس"_s));
    ASSERT_TRUE(pick(u"lessonSection"_s, u"الشعبة أ"_s));
    ASSERT_TRUE(pick(u"lessonSubject"_s, u"رياضيات"_s));
    EXPECT_EQ(page->subjectId(), u"sub-m"_s);

    // Another section keeps the subject; another grade clears the section and the subject.
    ASSERT_TRUE(pick(u"lessonSection"_s, u"الشعبة ب"_s));
    EXPECT_EQ(page->destinationKey(), LessonPlanPage::destinationKeyOf(u"sec-b"_s, u"ب"_s));
    EXPECT_EQ(page->sectionName(), u"الشعبة ب"_s);
    EXPECT_EQ(page->subjectId(), u"sub-m"_s);
    EXPECT_EQ(page->subjectNameText(), u"رياضيات"_s);
    ASSERT_TRUE(pick(u"lessonGrade"_s, u"السادس"_s));
    EXPECT_TRUE(page->destinationKey().isEmpty());
    EXPECT_TRUE(page->subjectId().isEmpty());
    // The chooser is taken away a little after the choice, so its absence is awaited. A grade
    // without a section has no subjects to offer.
    EXPECT_TRUE(waitUntil([&] { return !findShown(dialog, u"lessonSubject"_s); }));
    ASSERT_TRUE(pick(u"lessonGrade"_s, u"الخامس"_s));
    ASSERT_TRUE(pick(u"lessonSection"_s, u"الشعبة ب"_s));
    ASSERT_TRUE(pick(u"lessonSubject"_s, u"علوم"_s));
    // The school list was read once, by the chooser made with the dialog.
    EXPECT_EQ(dialog->findChild<LessonPlanParts::_SchoolSelector *>(), schools.data());
    saveScreenshot(dialog, u"lesson_plan_add_dialog"_s);

    field<QPlainTextEdit>(u"lessonPlanDetails"_s)->setPlainText(u"التجارب"_s);
    field<QLineEdit>(u"lessonPlanFromPage"_s)->setText(u"1"_s);
    field<QLineEdit>(u"lessonPlanToPage"_s)->setText(u"2"_s);
    ASSERT_TRUE(saveAndWaitForNotices());
    const auto [id, entry] = onlyEntry();
    EXPECT_EQ(entry.value(u"schoolName"_s), u"النور"_s);
    EXPECT_EQ(entry.value(u"gradeName"_s), u"الخامس"_s);
    EXPECT_EQ(entry.value(u"sectionId"_s), u"sec-b"_s);
    EXPECT_EQ(entry.value(u"sectionName"_s), u"الشعبة ب"_s);
    EXPECT_EQ(entry.value(u"subject"_s), u"علوم"_s);
    // An assignment without a subject id gets one made from the name, with "name:" in front.
    EXPECT_EQ(entry.value(u"subjectId"_s), u"name:علوم"_s);
    // st2 is the one student seeded in sec-b; st1 is in sec-a and must not be told, although that
    // section was chosen at first.
    EXPECT_EQ(noticesByStudent().keys(), QStringList{u"st2"_s});
}

TEST_F(LessonPlanScreen, ChangingFromQuizToPreparationDropsTheDate)
{
    signInTeacher();
    open();
    openDialog();
    field<QPushButton>(u"lessonPlanTypeQuiz"_s)->click();
    EXPECT_EQ(shownText(page->addDialog(), u"lessonPlanDateLabel"_s), u"تاريخ الكوز"_s);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonPlanDetailsLabel"_s), u"تفاصيل الكوز"_s);
    EXPECT_EQ(field<QPlainTextEdit>(u"lessonPlanDetails"_s)->placeholderText(),
              u"اكتب موضوع الكوز أو الفصول الداخلة وأي ملاحظات"_s);
    EXPECT_EQ(field(u"lessonPlanFromPage"_s), nullptr);
    EXPECT_EQ(field<QPushButton>(u"lessonPlanDate"_s)->text(), u"اختر التاريخ"_s);

    // The picker reaches from the first day of last year to the first day three years ahead.
    field<QPushButton>(u"lessonPlanDate"_s)->click();
    QDialog *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
    auto *calendar = find<QCalendarWidget>(picker, u"norvoDatePickerCalendar"_s);
    const int year = QDate::currentDate().year();
    // In 2026, for example, the range would be from 1 January 2025 to 1 January 2029, both days
    // included.
    EXPECT_EQ(calendar->minimumDate(), QDate(year - 1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(year + 3, 1, 1));
    find<QPushButton>(picker, u"norvoDatePickerCancel"_s)->click();
    // Waits until the picker is gone, because pickDate() below looks for an open one by name and
    // could otherwise get hold of this one.
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"norvoDatePicker"_s); }));
    // Cancelling leaves the date unset; the day the calendar opened with is not taken over.
    EXPECT_FALSE(page->examDate().has_value());

    pickDate(pickableDay());
    EXPECT_EQ(field<QPushButton>(u"lessonPlanDate"_s)->text(), LessonPlanPage::_formatExamDate(pickableDay()));

    field<QPushButton>(u"lessonPlanTypePreparation"_s)->click();
    // The date goes from the page's state and not just from view. If it stayed, returning to a
    // quiz would bring back a day the user no longer sees chosen.
    EXPECT_FALSE(page->examDate().has_value());
    EXPECT_EQ(field(u"lessonPlanDate"_s), nullptr);
    EXPECT_NE(field(u"lessonPlanFromPage"_s), nullptr);
    EXPECT_EQ(shownText(page->addDialog(), u"lessonPlanDetailsLabel"_s), u"تفاصيل التحضير"_s);
    field<QPushButton>(u"lessonPlanTypeQuiz"_s)->click();
    EXPECT_EQ(field<QPushButton>(u"lessonPlanDate"_s)->text(), u"اختر التاريخ"_s);
}

TEST_F(LessonPlanScreen, ThePageFieldsTakeDigitsOnly)
{
    signInTeacher();
    open();
    openDialog();
    auto *from = field<QLineEdit>(u"lessonPlanFromPage"_s);
    // Real key events, because setText() would bypass a check made on typing. Of "1a2-" the letter
    // and the minus are dropped and 12 remains.
    QTest::keyClicks(from, u"1a2-"_s);
    EXPECT_EQ(from->text(), u"12"_s);
    // The page reads the same text as the box, so what is refused on typing does not reach the
    // save either.
    EXPECT_EQ(page->fromPageText(), u"12"_s);
}

// A box below the dialog's fold comes into view whole when it takes the focus, as by a click on
// its visible edge.
TEST_F(LessonPlanScreen, AFieldThatTakesTheFocusComesIntoView)
{
    AppLook look; // the app's sizes put the boxes below the fold
    signInTeacher();
    open();
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *scroll = findShown<QScrollArea>(dialog, u"lessonPlanAddScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // The smallest height the dialog allows pushes the page boxes out of the scrolled view,
    // whatever the size of the machine's screen.
    dialog->resize(dialog->width(), dialog->minimumSizeHint().height()); // as on a 720 px high screen
    dialog->activateWindow();
    // A widget gets the keyboard focus when its window is the active one, so the test waits for
    // that before it sets the focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    // The box's corner is translated into the viewport's coordinates and its whole rectangle must
    // lie inside, so a box cut off at the edge does not count as in view.
    const auto wholeInView = [scroll](QWidget *field) {
        const QRect viewport = scroll->viewport()->rect();
        return viewport.contains(QRect(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size()));
    };
    for (const QString &name : {u"lessonPlanFromPage"_s, u"lessonPlanToPage"_s}) {
        QWidget *box = field(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        // Goes back to the top for each box, since the first one has scrolled the area and the
        // second would already be in view.
        scroll->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        // Without this check the test would pass on a layout where the boxes fit from the start,
        // and would say nothing about scrolling.
        ASSERT_FALSE(wholeInView(box)) << name.toStdString() << " is in view before it has the focus";
        box->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(wholeInView(box)) << name.toStdString();
    }
}

TEST(LessonPlanDates, DayFirstAndLocalMidnightWithoutZone)
{
    EXPECT_EQ(LessonPlanPage::_formatExamDate(QDate(2026, 3, 5)), u"05/03/2026"_s);
    EXPECT_EQ(LessonPlanPage::_formatExamDate(QDate(2026, 11, 20)), u"20/11/2026"_s);
    EXPECT_EQ(LessonPlanPage::examDateText(QDate(2026, 3, 5)), u"2026-03-05T00:00:00.000"_s);
    // The year is filled up to four digits, so 987 becomes 0987. The stored text has the same
    // length for such years and sorts by date when compared as text.
    EXPECT_EQ(LessonPlanPage::examDateText(QDate(987, 1, 9)), u"0987-01-09T00:00:00.000"_s);
}

} // namespace
