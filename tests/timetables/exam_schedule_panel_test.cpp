// The exam schedules panel against the stand-in, signed in as the school's manager: its choices,
// the checks of a save, the stored schedule and its push, reopening, completion and deletion.
#include "timetables_fixture.h"
#include "widget_input.h"

#include "timetables/manager_exam_schedule_panel.h"
#include "ui/norvo_dialogs.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// SetUp hands these two values to both seedAccount and signInAs, so the account it creates and the
// sign-in that follows match.
const QString kExamManager = u"exam_manager"_s;
const QString kExamPassword = u"secret-pass-1"_s;

// The section arguments are QJsonValue so that a caller can tell a missing key from a blank one:
// QJsonValue::Undefined leaves the key out of the document, while text such as two spaces is
// stored as it stands. An empty userUid leaves that key out too, which gives a student without an
// account.
QJsonObject examStudent(const QString &grade, const QJsonValue &sectionId, const QJsonValue &sectionName,
                        const QString &userUid = {}, const QString &schoolId = u"s1"_s)
{
    QJsonObject student{{u"schoolId"_s, schoolId}, {u"gradeName"_s, grade}, {u"fullName"_s, u"طالب"_s}};
    if (!sectionId.isUndefined())
        student.insert(u"sectionId"_s, sectionId);
    if (!sectionName.isUndefined())
        student.insert(u"sectionName"_s, sectionName);
    if (!userUid.isEmpty())
        student.insert(u"userUid"_s, userUid);
    return student;
}

// Seeds a school whose student records differ in padding, blanks and missing keys, then drives the
// panel through its widgets. The helpers depend on each other: open() creates the panel,
// selectSectionA() brings up the editor, and only then can setTitle(), addRow(), fillRow() and
// save() find their fields.
class ExamPanelTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        seedAccount(kExamManager, kExamPassword, {{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        signInAs(kExamManager, kExamPassword);
        // uid-9 has a user document like the other two, so when the push leaves it out the reason
        // is its student's section and not a missing account.
        for (const QString &uid : {u"uid-1"_s, u"uid-2"_s, u"uid-9"_s})
            seedUser(uid, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
        // The first three students are one section once the padding is trimmed from the grade,
        // section id and name. They hold two accounts between them, since " uid-1 " and "uid-1"
        // are the same one.
        StandIn::seedDocument(u"students"_s, u"st1"_s, examStudent(u"الخامس"_s, u" sec-a "_s, u"أ"_s, u"uid-1"_s));
        StandIn::seedDocument(u"students"_s, u"st2"_s, examStudent(u" الخامس "_s, u"sec-a"_s, u" أ "_s, u" uid-1 "_s));
        StandIn::seedDocument(u"students"_s, u"st3"_s, examStudent(u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"uid-2"_s));
        // Has a section id but no sectionName key, so the chooser must show its fallback label for
        // it.
        StandIn::seedDocument(u"students"_s, u"st4"_s, examStudent(u"الخامس"_s, u"sec-b"_s, QJsonValue::Undefined, u"uid-9"_s));
        // A section name with a blank id: "ج" must not be offered as a choice.
        StandIn::seedDocument(u"students"_s, u"st5"_s, examStudent(u"الخامس"_s, u"  "_s, u"ج"_s));
        // The second of the two grades that open() waits for.
        StandIn::seedDocument(u"students"_s, u"st6"_s, examStudent(u"الأول الابتدائي"_s, u"sec-p"_s, u"أ"_s));
        // A blank grade must not add an entry to the grade list.
        StandIn::seedDocument(u"students"_s, u"st7"_s, examStudent(u"   "_s, u"sec-x"_s, u"س"_s));
        // Belongs to s2 while the panel is opened for s1, so its grade must stay out of the list.
        StandIn::seedDocument(u"students"_s, u"other"_s, examStudent(u"السادس"_s, u"sec-o"_s, u"أ"_s, {}, u"s2"_s));
    }

    ManagerExamSchedulePanel *open()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 1000);
        auto *layout = new QVBoxLayout(window.get());
        // Created without a parent; adding it to the layout below makes it a child of the window,
        // which then owns it. The panel member is a plain pointer and must not be deleted or used
        // once the window is gone.
        panel = new ManagerExamSchedulePanel(u"s1"_s, u"النور"_s);
        layout->addWidget(panel);
        window->show();
        // Waits for exactly two grades, so a seeded student of s1 with a further grade would make
        // this time out. It is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return panel->grades().size() == 2; }));
        return panel;
    }

    // Grade الخامس, section أ.
    void selectSectionA()
    {
        // The grade goes first, because the section choices depend on it.
        ASSERT_TRUE(choose(panel, u"examGradeChooser"_s, u"الخامس"_s));
        ASSERT_TRUE(choose(panel, u"examSectionChooser"_s, u"أ"_s));
        // The title field does not exist until a section is chosen, so its arrival shows that the
        // editor is ready. An ASSERT that fails here leaves only this helper, and the calling test
        // runs on.
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(panel, u"examTitle"_s) != nullptr; }));
    }

    void setTitle(const QString &title) { find<QLineEdit>(panel, u"examTitle"_s)->setText(title); }

    // An empty schedule offers its own button for the first exam, so the button's name is chosen
    // by the number of rows. The helper then waits for exactly one row more.
    void addRow()
    {
        const int before = int(panel->rows().size());
        auto *button = find<QPushButton>(panel, before == 0 ? u"examAddFirst"_s : u"examAddRow"_s);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return panel->rows().size() == before + 1; }));
    }

    // The index counts from zero and is the row's place in panel->rows() at the time of the call.
    // Passing std::nullopt returns before the picker is opened and leaves the row without a date,
    // which makes it an incomplete one.
    void fillRow(int index, std::optional<QDate> date, const QString &lesson, const QString &subject,
                 const QString &note = {})
    {
        const QString suffix = u"_"_s + QString::number(index);
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(panel, u"examRowLesson"_s + suffix) != nullptr; }));
        find<QLineEdit>(panel, u"examRowLesson"_s + suffix)->setText(lesson);
        find<QLineEdit>(panel, u"examRowSubject"_s + suffix)->setText(subject);
        find<QPlainTextEdit>(panel, u"examRowNote"_s + suffix)->setPlainText(note);
        if (!date)
            return;
        find<QPushButton>(panel, u"examRowDate"_s + suffix)->click();
        QDialog *dialog = nullptr;
        // The predicate stores the dialog as it finds it, so after the wait the pointer is set and
        // can be used without a second lookup.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(*date);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        // Confirming is not enough: the row itself must hold the date before the caller goes on to
        // save.
        ASSERT_TRUE(waitUntil([&] { return panel->rows().at(index).date == date; }));
        // The field is looked up again by name instead of being kept from above, so the next step
        // starts only when the row's widgets are in place after the date change.
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(panel, u"examRowLesson"_s + suffix) != nullptr; }));
    }

    // Tells whether the save came to an end, not whether it succeeded: a refused save emits
    // saveFinished too. Callers must check the bar's message or the stored documents for the
    // outcome.
    bool save()
    {
        bool finished = false;
        // Connected before the click, so a signal emitted during the click itself is not missed.
        const auto connection = QObject::connect(panel, &ManagerExamSchedulePanel::saveFinished, [&] { finished = true; });
        auto *button = find<QPushButton>(panel, u"examSave"_s);
        EXPECT_NE(button, nullptr);
        if (button)
            button->click();
        const bool done = waitUntil([&] { return finished; });
        // The lambda refers to the local flag, so the connection must not outlive this call; a
        // later save would otherwise write to a variable that is gone.
        QObject::disconnect(connection);
        return done;
    }

    // Dates are counted from today, and the tests pass positive offsets, so their exams lie ahead
    // on whatever day they run.
    static QDate day(int fromToday) { return QDate::currentDate().addDays(fromToday); }

    ManagerExamSchedulePanel *panel = nullptr;
};

TEST_F(ExamPanelTest, OffersTheSchoolsGradesAndTheSectionsThatHaveAnId)
{
    open();
    // "الخامس" is seeded with and without padding, yet appears once.
    EXPECT_EQ(panel->grades(), (QStringList{u"الأول الابتدائي"_s, u"الخامس"_s}));
    EXPECT_EQ(find<QLineEdit>(panel, u"examTitle"_s), nullptr); // no editor before a section
    ASSERT_TRUE(choose(panel, u"examGradeChooser"_s, u"الخامس"_s));
    ASSERT_TRUE(waitUntil([&] { return !entriesOf(panel, u"examSectionChooser"_s).isEmpty(); }));
    // Of the grade's students, three share "أ", the one without a section name becomes "بدون
    // شعبة", and the one with a blank id is dropped along with its "ج".
    EXPECT_EQ(entriesOf(panel, u"examSectionChooser"_s), (QStringList{u"أ"_s, u"بدون شعبة"_s}));
    // The first half of each pair is the section id, trimmed even though st1 stores it as " sec-a
    // ".
    EXPECT_EQ(panel->sections().at(0).first, u"sec-a"_s);
}

TEST_F(ExamPanelTest, ASaveIsRefusedWithItsMessageAndNothingWritten)
{
    open();
    EXPECT_EQ(find<QPushButton>(panel, u"examSave"_s), nullptr);
    selectSectionA();
    struct Step { const char *what; std::function<void()> prepare; QString message; };
    // The steps run in order on one panel and build on each other: the title set in the third is
    // still there in the fourth. The first two have no row either, yet get the title's message, so
    // the title is checked before the rows.
    const Step steps[] = {
        {"no title", [] {}, u"اكتب اسم الجدول، مثلاً: الشهر الأول - الفصل الأول"_s},
        {"blank title", [&] { setTitle(u"   "_s); }, u"اكتب اسم الجدول، مثلاً: الشهر الأول - الفصل الأول"_s},
        {"no row", [&] { setTitle(u"الشهر الأول"_s); }, u"أكمل التاريخ والدرس واسم المادة لامتحان واحد على الأقل"_s},
        {"a row without its lesson",
         [&] {
             addRow();
             // Date and subject are filled in and the lesson is two spaces, so blank text has to
             // count as missing for this row to be refused.
             fillRow(0, day(3), u"  "_s, u"رياضيات"_s);
         },
         u"أكمل التاريخ والدرس واسم المادة لامتحان واحد على الأقل"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.prepare();
        // True here means that the refusal was reported; the message below tells which check
        // stopped the save.
        ASSERT_TRUE(save());
        EXPECT_EQ(NorvoSnackBar::currentText(window.get()), step.message);
    }
    EXPECT_TRUE(storedCollection(u"exam_schedules"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(ExamPanelTest, ASavedScheduleHoldsItsCompleteRowsInDateOrderAndPushesTheSection)
{
    open();
    selectSectionA();
    setTitle(u"  الشهر الأول - الفصل الأول "_s);
    addRow();
    // The later exam is entered first, nine days ahead against two, so the stored order can only
    // be right if the rows are sorted by date.
    fillRow(0, day(9), u"الحصة الثانية"_s, u"علوم"_s, u" الفصل الثاني "_s);
    addRow();
    fillRow(1, day(2), u"الحصة الأولى"_s, u"رياضيات"_s);
    addRow();
    fillRow(2, std::nullopt, u"الحصة الثالثة"_s, u"عربي"_s); // no date: left out
    ASSERT_TRUE(save());
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم حفظ جدول الامتحانات وإرسال الإشعار للطلاب"_s);

    const QMap<QString, QVariantMap> stored = storedCollection(u"exam_schedules"_s);
    ASSERT_EQ(stored.size(), 1);
    const QString id = stored.firstKey();
    const QVariantMap schedule = stored.first();
    // The panel takes on the new document's id, and this is what makes the next save update the
    // schedule instead of adding another.
    EXPECT_EQ(panel->editingId(), id);
    EXPECT_EQ(schedule.value(u"title"_s), u"الشهر الأول - الفصل الأول"_s);
    EXPECT_EQ(schedule.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(schedule.value(u"schoolName"_s), u"النور"_s);
    EXPECT_EQ(schedule.value(u"gradeName"_s), u"الخامس"_s);
    EXPECT_EQ(schedule.value(u"sectionId"_s), u"sec-a"_s);
    EXPECT_EQ(schedule.value(u"sectionName"_s), u"أ"_s);
    EXPECT_FALSE(schedule.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(schedule.value(u"updatedAt"_s).toString().isEmpty());
    const QVariantList items = schedule.value(u"items"_s).toList();
    // Three rows were entered and two are stored. The first item is the exam of day(2), entered
    // second; the other is that of day(9), whose note loses its outer spaces.
    ASSERT_EQ(items.size(), 2);
    const QVariantMap first = items.at(0).toMap();
    EXPECT_EQ(first.value(u"subjectName"_s), u"رياضيات"_s);
    EXPECT_EQ(first.value(u"date"_s), ManagerExamSchedulePanel::isoDate(day(2)));
    EXPECT_EQ(first.value(u"dateText"_s), ManagerExamSchedulePanel::_dateText(day(2)));
    EXPECT_EQ(first.value(u"day"_s), ManagerExamSchedulePanel::_dayName(day(2)));
    EXPECT_EQ(items.at(1).toMap().value(u"note"_s), u"الفصل الثاني"_s);

    // Once per account of the section's students; no notice record.
    const QJsonArray pushes = StandIn::pushes();
    // One request carries all recipients. Three students of sec-a give two ids, because st1 and
    // st2 share uid-1.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), (QJsonArray{u"uid-1"_s, u"uid-2"_s}));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تم تحديث جدول الامتحانات"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"الشهر الأول - الفصل الأول"_s);
    const QJsonObject data = body.value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), u"examScheduleUpdate"_s);
    EXPECT_EQ(data.value(u"examScheduleId"_s).toString(), id);
    // Only the two ends of the event id are fixed here, the prefix and the schedule's id; what
    // stands between them is left open.
    EXPECT_TRUE(data.value(u"eventId"_s).toString().startsWith(u"examSchedule_"_s));
    EXPECT_TRUE(data.value(u"eventId"_s).toString().endsWith(u'_' + id));
    EXPECT_EQ(data.value(u"sectionId"_s).toString(), u"sec-a"_s);
    EXPECT_EQ(data.value(u"senderRole"_s).toString(), u"manager"_s);
    EXPECT_TRUE(storedCollection(u"notifications"_s).isEmpty());

    // The button now updates; a new schedule empties the editor, and the saved one reopens sorted.
    EXPECT_EQ(find<QPushButton>(panel, u"examSave"_s)->text(), u"تحديث وإرسال"_s);
    find<QPushButton>(panel, u"examNewSchedule"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return panel->editingId().isEmpty() && panel->rows().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return find<DovraneWatermarkCard>(panel, u"examSaved_0"_s) != nullptr; }));
    EXPECT_EQ(shownText(panel, u"examSavedItems_0"_s), u"2 مادة"_s);
    // The card is opened by keyboard, which covers its Return key as well as the reopening.
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(find<DovraneWatermarkCard>(panel, u"examSaved_0"_s), &press);
    ASSERT_TRUE(waitUntil([&] { return panel->editingId() == id; }));
    ASSERT_EQ(panel->rows().size(), 2);
    // The reopened rows follow the stored order, so row 0 is now the exam that was entered second.
    EXPECT_EQ(panel->rows().at(0).date, std::optional<QDate>(day(2)));
    EXPECT_EQ(panel->rows().at(1).subject, u"علوم"_s);
    EXPECT_EQ(panel->title(), u"الشهر الأول - الفصل الأول"_s);

    // Saved again without its first exam: the item goes, the creation time stays.
    find<QToolButton>(panel, u"examRowDelete_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return panel->rows().size() == 1; }));
    ASSERT_TRUE(save());
    const QVariantMap again = storedCollection(u"exam_schedules"_s).value(id);
    EXPECT_EQ(again.value(u"createdAt"_s), schedule.value(u"createdAt"_s));
    ASSERT_EQ(again.value(u"items"_s).toList().size(), 1);
    EXPECT_EQ(again.value(u"items"_s).toList().at(0).toMap().value(u"subjectName"_s), u"علوم"_s);
    // The second save wrote to the same id, so there is still one document.
    EXPECT_EQ(storedCollection(u"exam_schedules"_s).size(), 1);
}

TEST_F(ExamPanelTest, ACompletionStoresTheCurrentRowsAndAFailedOneRestoresTheFlag)
{
    open();
    selectSectionA();
    setTitle(u"الشهر الأول"_s);
    addRow();
    fillRow(0, day(4), u"الأولى"_s, u"رياضيات"_s);
    ASSERT_TRUE(save());
    const QString id = panel->editingId();
    // The stored schedule is looked up by this id throughout the test, so an empty one would make
    // the later checks meaningless.
    ASSERT_FALSE(id.isEmpty());

    // Unsaved edits go with the items; the title does not.
    setTitle(u"عنوان لم يحفظ"_s);
    find<QLineEdit>(panel, u"examRowSubject_0"_s)->setText(u"رياضيات معدلة"_s);
    bool finished = false;
    // One connection serves both the completion and the undo, so the flag has to be reset between
    // them.
    QObject::connect(panel, &ManagerExamSchedulePanel::completionFinished, [&] { finished = true; });
    find<QCheckBox>(panel, u"examRowComplete_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم تسجيل الامتحان كمُنجز"_s);
    QVariantMap stored = storedCollection(u"exam_schedules"_s).value(id);
    EXPECT_EQ(stored.value(u"title"_s), u"الشهر الأول"_s);
    ASSERT_EQ(stored.value(u"items"_s).toList().size(), 1);
    EXPECT_EQ(stored.value(u"items"_s).toList().at(0).toMap().value(u"isCompleted"_s), QVariant(true));
    // The completion writes the items as the editor holds them, so the subject typed after the
    // save is stored along with the flag.
    EXPECT_EQ(stored.value(u"items"_s).toList().at(0).toMap().value(u"subjectName"_s), u"رياضيات معدلة"_s);
    EXPECT_NE(find<QPushButton>(panel, u"examRowUndo_0"_s), nullptr);

    // The undo's write fails: the flag comes back, the bar says why, the stored item stays held.
    finished = false;
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    find<QPushButton>(panel, u"examRowUndo_0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر تحديث حالة الامتحان: "_s));
    // The row is marked completed again and the stored item never changed, so editor and document
    // agree after the failure.
    EXPECT_TRUE(panel->rows().at(0).completed);
    EXPECT_NE(find<QPushButton>(panel, u"examRowUndo_0"_s), nullptr);
    stored = storedCollection(u"exam_schedules"_s).value(id);
    EXPECT_EQ(stored.value(u"items"_s).toList().at(0).toMap().value(u"isCompleted"_s), QVariant(true));
}

TEST_F(ExamPanelTest, DeletingTheEditedScheduleEmptiesTheEditorAndAFailedDeletionSaysSo)
{
    open();
    selectSectionA();
    setTitle(u"الأول"_s);
    addRow();
    fillRow(0, day(4), u"الأولى"_s, u"رياضيات"_s);
    ASSERT_TRUE(save());
    const QString id = panel->editingId();
    // With a single schedule in the store, its entry in the saved list is number 0.
    ASSERT_TRUE(waitUntil([&] { return find<QToolButton>(panel, u"examSavedDelete_0"_s) != nullptr; }));

    bool finished = false;
    QObject::connect(panel, &ManagerExamSchedulePanel::deletionFinished, [&] { finished = true; });
    // Runs one round of the deletion: opens the dialog, checks its title, presses the given button
    // and waits for deletionFinished, which comes after a cancel and a failure as well. The
    // outcome is therefore checked by the caller.
    const auto answer = [&](const QString &button) {
        finished = false;
        find<QToolButton>(panel, u"examSavedDelete_0"_s)->click();
        ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"examDeleteDialog"_s) != nullptr; }));
        EXPECT_EQ(shownText(NorvoDialogs::findOpen(u"examDeleteDialog"_s), u"dialogTitle"_s), u"حذف جدول الامتحانات"_s);
        find<QPushButton>(NorvoDialogs::findOpen(u"examDeleteDialog"_s), button)->click();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    };

    answer(u"examDeleteCancel"_s);
    EXPECT_TRUE(storedCollection(u"exam_schedules"_s).contains(id));

    // Both removals of the row fail, and so does the deleted mark: the schedule stays.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    answer(u"examDeleteConfirm"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()),
              u"تعذر حذف جدول الامتحانات: تعذر حذف المستند. تحقق من صلاحيات قاعدة البيانات."_s);
    // A failed deletion must leave the editor on the schedule, since the document still exists.
    EXPECT_EQ(panel->editingId(), id);
    EXPECT_TRUE(storedCollection(u"exam_schedules"_s).contains(id));

    // The failures set up above were used up by the last attempt, so the same answer now goes
    // through.
    answer(u"examDeleteConfirm"_s);
    EXPECT_FALSE(storedCollection(u"exam_schedules"_s).contains(id));
    EXPECT_TRUE(panel->editingId().isEmpty());
    EXPECT_TRUE(panel->rows().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !shownText(panel, u"examSavedEmpty"_s).isEmpty(); }));
    EXPECT_EQ(shownText(panel, u"examSavedEmpty"_s), u"لا يوجد جدول امتحانات محفوظ لهذه الشعبة بعد."_s);
}

} // namespace
