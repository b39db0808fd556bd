// The weekly timetable screen: choosing a section, its teachers, saving the timetable with the
// teachers' lesson rows and the students' push, and loading what was saved.
#include "timetable_fixture.h"

#include "services/firestore/timestamp.h"

#include <QApplication>
#include <QCheckBox>
#include <QWheelEvent>
#include <QSet>

namespace {

using TimetableSave = TimetableScreenTest;

// These are full drop-down texts, made of the subject, a dash and the cleaned teacher name with أ.
// put in front. The tests pick a choice by this text, so they have to match the entries that the
// roster's teachers produce.
const QString kMath = u"رياضيات — أ. سعيد كريم"_s;
const QString kScience = u"علوم — أ. ليلى حسن"_s;

TEST_F(TimetableSave, OffersTheSchoolsGradesAndTheChosenGradesSections)
{
    seedStudent(u"a1"_s, u"الثاني"_s, u"s2a"_s, u"أ"_s);
    seedStudent(u"a2"_s, u" الأول "_s, u"sec1"_s, u"أ"_s); // trimmed into the grade list only
    seedStudent(u"a3"_s, u"الأول"_s, u"sec1"_s, u"أ"_s);
    seedStudent(u"a4"_s, u"الأول"_s, u"sec1"_s, u" أ1 "_s); // the last one read names the section
    // No section id and no name: this student adds the choice بدون شعبة, whose data is an empty
    // id.
    seedStudent(u"a5"_s, u"الأول"_s, QString(), QString());
    // A grade of blanks is left out of the list, and so is a grade known only from another school.
    seedStudent(u"a6"_s, u"   "_s, u"x"_s, u"x"_s);
    seedStudent(u"a7"_s, u"الثالث"_s, u"s3"_s, u"أ"_s, {}, u"sch2"_s);
    ManagerStudentSchedulePage *page = open();

    auto *grades = find<QComboBox>(page, u"scheduleGrade"_s);
    auto *sections = find<QComboBox>(page, u"scheduleSection"_s);
    ASSERT_EQ(grades->count(), 2);
    EXPECT_EQ(grades->itemText(0), u"الأول"_s);
    EXPECT_EQ(grades->itemText(1), u"الثاني"_s);
    EXPECT_FALSE(sections->isEnabled());

    ASSERT_TRUE(choose(grades, u"الأول"_s));
    EXPECT_TRUE(sections->isEnabled());
    ASSERT_EQ(sections->count(), 2);
    EXPECT_EQ(sections->itemText(0), u"أ1"_s);
    EXPECT_EQ(sections->itemData(0).toString(), u"sec1"_s);
    EXPECT_EQ(sections->itemText(1), u"بدون شعبة"_s);
    EXPECT_EQ(sections->itemData(1).toString(), QString());
    EXPECT_EQ(find<QWidget>(page, u"scheduleEditor"_s), nullptr);
}

TEST_F(TimetableSave, OffersTheLinkedTeachersOfTheSectionAndNothingElse)
{
    seedRoster();
    // The section id points elsewhere while the name is that of the open section, and one match is
    // enough. The subject id phys is its own and is kept as it is.
    QJsonObject byItsName = assignment(u"فيزياء"_s, u"elsewhere"_s, u"phys"_s);
    byItsName.insert(u"sectionName"_s, u"أ"_s); // matched by the section's name
    seedTeacher(u"t_other"_s, u"الأستاذ كريم"_s,
                {assignment(u"لغة عربية"_s, u"sec2"_s), // another section
                 assignment(u"  "_s),                   // no subject
                 byItsName,
                 QJsonObject{{"schoolId", "sch2"}, {"gradeName", "الأول"}, {"sectionId", "sec1"}, {"subject", "تاريخ"}}});
    QJsonObject byName = assignment(u"كيمياء"_s, u"other"_s);
    byName.insert(u"sectionName"_s, u"ج"_s);
    // The same subject is given twice and must come out as one choice; the blank name turns into
    // مدرس.
    seedTeacher(u"t_chem"_s, u"  "_s, {byName, assignment(u"رياضيات"_s), assignment(u"رياضيات"_s)});
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));

    QStringList offered;
    for (const auto &choice : page->assignmentChoices())
        offered << choice.subject + u'/' + choice.teacherName + u'/' + choice.subjectId;
    // Sorted by subject then teacher; one entry per teacher and subject; the subject id falls back
    // to the grade row; a teacher without a name is "مدرس".
    EXPECT_EQ(offered, (QStringList{u"رياضيات/سعيد كريم/row_رياضيات"_s, u"رياضيات/مدرس/row_رياضيات"_s,
                                    u"علوم/ليلى حسن/row_علوم"_s, u"فيزياء/كريم/phys"_s}));
    QComboBox *first = lessonBox(page, 0);
    ASSERT_NE(first, nullptr);
    // The four choices, then the entry that empties the lesson again.
    EXPECT_EQ(first->count(), 5);
    EXPECT_EQ(first->itemText(0), kMath);
    EXPECT_EQ(first->itemText(4), u"إفراغ الدرس"_s);
    EXPECT_EQ(first->placeholderText(), u"اختر المادة والمدرس"_s);
}

TEST_F(TimetableSave, TheWheelPassesOverALessonAndALessonGivenByMistakeIsEmptiedAgain)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    ASSERT_TRUE(assign(page, 0, 0, kMath));

    // Scrolling the screen over the second lesson's drop-down gives it nothing.
    QComboBox *second = lessonBox(page, 1);
    ASSERT_NE(second, nullptr);
    // A QComboBox ordinarily changes its entry under the wheel even without focus, which would
    // hand out lessons while the page is scrolled. The check on focus makes sure that the case
    // tested is the pointer merely passing over the box.
    ASSERT_FALSE(second->hasFocus());
    // 120 is one notch of the wheel; both directions are tried, since either could move the box
    // away from having no entry.
    for (int angle : {-120, 120}) {
        const QPointF at = QRectF(second->rect()).center();
        QWheelEvent turn(at, second->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(second, &turn);
    }
    EXPECT_EQ(second->currentIndex(), -1);
    EXPECT_FALSE(page->slotAssignment(u"السبت"_s, 1));

    ASSERT_TRUE(choose(lessonBox(page, 0), u"إفراغ الدرس"_s));
    EXPECT_FALSE(page->slotAssignment(u"السبت"_s, 0));
    EXPECT_EQ(page->cell(u"السبت"_s, 0), QString());
    // The emptying entry is an action and does not stay chosen: the box goes back to no entry,
    // which also brings its placeholder back.
    EXPECT_EQ(lessonBox(page, 0)->currentIndex(), -1);
    EXPECT_EQ(lessonBox(page, 0)->placeholderText(), u"اختر المادة والمدرس"_s);

    ASSERT_TRUE(saveAndClosePreview(page));
    const QVariantMap timetable = stored(u"student_schedules"_s, page->timetableId());
    // An emptied lesson keeps its place in both lists, as an empty text and an empty map, so that
    // later lessons do not move up. Without an assignment it gives no row for a teacher.
    EXPECT_EQ(timetable.value(u"days"_s).toMap().value(u"السبت"_s).toList().at(0), QVariant(u""_s));
    EXPECT_EQ(timetable.value(u"lessonAssignments"_s).toMap().value(u"السبت"_s).toList().at(0).toMap(), QVariantMap());
    EXPECT_TRUE(storedAll(u"schedules"_s).isEmpty());
}

TEST_F(TimetableSave, WritesTheTimetableTheTeachersRowsAndThePushThenOpensThePreview)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    EXPECT_EQ(find<QLabel>(page, u"scheduleLessonLabel_2"_s)->text(), u"الدرس الثالث - 11:00 ص - 12:20 م"_s);
    // The fourth lesson has no default time, so it gets no drop-down.
    ASSERT_EQ(lessonBox(page, 3), nullptr);

    ASSERT_TRUE(assign(page, 0, 0, kMath));
    ASSERT_TRUE(assign(page, 0, 2, kScience));
    ASSERT_TRUE(assign(page, 3, 1, kMath));
    // Thursday is made a day off after its lesson was given: kept in the timetable, no row.
    ASSERT_TRUE(assign(page, 5, 0, kScience));
    // The box acts on the day being shown, which is Thursday because assign() last worked on day
    // 5. The lesson has to be given first, since the drop-downs of a day off are disabled.
    find<QCheckBox>(page, u"scheduleRestDay"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->restDays() == QStringList{u"الخميس"_s}; }));
    ASSERT_TRUE(waitUntil([&] { return lessonBox(page, 0) && !lessonBox(page, 0)->isEnabled(); }));

    ASSERT_TRUE(saveAndClosePreview(page));
    EXPECT_EQ(lastBar, u"تم حفظ جدول الشعبة وإرساله للطلاب"_s);
    EXPECT_EQ(lastPreview, (QVariantMap{{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u"الأول"_s},
                                        {u"sectionId"_s, u"sec1"_s}}));

    const QString id = page->timetableId();
    ASSERT_FALSE(id.isEmpty());
    const QVariantMap timetable = stored(u"student_schedules"_s, id);
    EXPECT_EQ(timetable.value(u"schoolId"_s), u"sch1"_s);
    EXPECT_EQ(timetable.value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_EQ(timetable.value(u"gradeName"_s), u"الأول"_s);
    EXPECT_EQ(timetable.value(u"sectionId"_s), u"sec1"_s);
    EXPECT_EQ(timetable.value(u"sectionName"_s), u"أ"_s);
    const QVariantMap days = timetable.value(u"days"_s).toMap();
    // All six days are written, also those without a lesson and the day off, each with six places.
    ASSERT_EQ(days.size(), 6);
    EXPECT_EQ(days.value(u"السبت"_s).toList(),
              (QVariantList{u"رياضيات"_s, u""_s, u"علوم"_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(days.value(u"الخميس"_s).toList(), (QVariantList{u"علوم"_s, u""_s, u""_s, u""_s, u""_s, u""_s}));
    const QVariantMap entries = timetable.value(u"lessonAssignments"_s).toMap();
    ASSERT_EQ(entries.size(), 6);
    const QVariantList saturday = entries.value(u"السبت"_s).toList();
    ASSERT_EQ(saturday.size(), 6);
    EXPECT_EQ(saturday.at(0).toMap(), (QVariantMap{{u"subjectId"_s, u"row_رياضيات"_s}, {u"subject"_s, u"رياضيات"_s},
                                                   {u"teacherId"_s, u"t_math"_s}, {u"teacherName"_s, u"سعيد كريم"_s}}));
    EXPECT_EQ(saturday.at(1).toMap(), QVariantMap());
    EXPECT_EQ(entries.value(u"الخميس"_s).toList().at(0).toMap().value(u"teacherId"_s), u"t_sci"_s);
    // Active lessons carry their label; the others hold an empty text here and not غير محدد. The
    // full length keeps index i on lesson i.
    EXPECT_EQ(timetable.value(u"lessonTimes"_s).toList(),
              (QVariantList{u"08:00 ص - 09:20 ص"_s, u"09:30 ص - 10:50 ص"_s, u"11:00 ص - 12:20 م"_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(timetable.value(u"activeLessonIndexes"_s).toList(), (QVariantList{0, 1, 2}));
    EXPECT_EQ(timetable.value(u"restDays"_s).toList(), (QVariantList{u"الخميس"_s}));
    EXPECT_TRUE(timetable.value(u"updatedAt"_s).toString().endsWith(u'Z'));

    const QMap<QString, QVariantMap> rows = storedAll(u"schedules"_s);
    // Four lessons were given but three rows exist: Thursday's 5_0 is missing because of the day
    // off. QMap returns its keys sorted, so the list can be compared in a fixed order.
    EXPECT_EQ(rows.keys(), (QStringList{u"managed_"_s + id + u"_0_0_t_math"_s, u"managed_"_s + id + u"_0_2_t_sci"_s,
                                        u"managed_"_s + id + u"_3_1_t_math"_s}));
    const QVariantMap tuesday = rows.value(u"managed_"_s + id + u"_3_1_t_math"_s);
    const QVariantMap expected{
        {u"ownerId"_s, u"t_math"_s},       {u"teacherId"_s, u"t_math"_s},    {u"teacherName"_s, u"سعيد كريم"_s},
        {u"subjectId"_s, u"row_رياضيات"_s}, {u"subject"_s, u"رياضيات"_s},    {u"managerScheduleId"_s, id},
        {u"source"_s, u"manager"_s},       {u"schoolId"_s, u"sch1"_s},       {u"schoolName"_s, u"مدرسة النور"_s},
        {u"gradeName"_s, u"الأول"_s},       {u"sectionId"_s, u"sec1"_s},      {u"sectionName"_s, u"أ"_s},
        {u"dayName"_s, u"الثلاثاء"_s},      {u"dayOrder"_s, 3},               {u"lessonIndex"_s, 1},
        {u"startTimeText"_s, u"09:30"_s},  {u"endTimeText"_s, u"10:50"_s},   {u"timeText"_s, u"09:30"_s}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(tuesday.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(tuesday.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(tuesday.value(u"updatedAt"_s).toString().isEmpty());

    const QList<QJsonObject> pushes = schedulePushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject push = pushes.first();
    QStringList recipients;
    for (const QJsonValue &value : push.value(u"external_ids"_s).toArray())
        recipients << value.toString();
    recipients.sort();
    EXPECT_EQ(recipients, (QStringList{u"uid-1"_s, u"uid-2"_s}));
    EXPECT_EQ(push.value(u"title"_s).toString(), u"تحديث الجدول الأسبوعي"_s);
    EXPECT_EQ(push.value(u"message"_s).toString(), u"تم تحديث جدولك الأسبوعي من إدارة المدرسة."_s);
    const QJsonObject data = push.value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"senderRole"_s).toString(), u"manager"_s);
    EXPECT_EQ(data.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(data.value(u"gradeName"_s).toString(), u"الأول"_s);
    EXPECT_EQ(data.value(u"sectionId"_s).toString(), u"sec1"_s);
    EXPECT_TRUE(data.value(u"eventId"_s).toString().startsWith(u"scheduleUpdate_"_s));
    EXPECT_TRUE(data.value(u"eventId"_s).toString().endsWith(u"_sec1"_s));
    // The push goes out alone: no document is added to notifications.
    EXPECT_TRUE(storedAll(u"notifications"_s).isEmpty());
}

TEST_F(TimetableSave, ASecondSaveReplacesTheRowsOfTheSameTimetable)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    ASSERT_TRUE(assign(page, 1, 0, kMath));
    ASSERT_TRUE(assign(page, 2, 1, kMath));
    ASSERT_TRUE(saveAndClosePreview(page));
    const QString id = page->timetableId();
    const QString kept = u"managed_"_s + id + u"_1_0_t_math"_s;
    const QVariantMap first = storedAll(u"schedules"_s).value(kept);
    ASSERT_FALSE(first.isEmpty());

    // Monday's lesson passes to another teacher; Sunday becomes a day off.
    ASSERT_TRUE(assign(page, 2, 1, kScience));
    // assign() has left Monday on show, so Sunday must be selected before its day-off box is
    // clicked.
    ASSERT_TRUE(selectDay(page, 1));
    find<QCheckBox>(page, u"scheduleRestDay"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->restDays() == QStringList{u"الأحد"_s}; }));
    ASSERT_TRUE(saveAndClosePreview(page));
    EXPECT_EQ(page->timetableId(), id);
    EXPECT_EQ(storedAll(u"student_schedules"_s).keys(), QStringList{id});
    // The teacher is part of the row id, so science gets a new row and the old 2_1_t_math would
    // stay behind if saving merely wrote rows. The 1_0 row goes too, because Sunday is now off.
    // Saving thus has to delete rows of this timetable that it no longer produces.
    EXPECT_EQ(storedAll(u"schedules"_s).keys(), QStringList{u"managed_"_s + id + u"_2_1_t_sci"_s});

    // The day off again a school day: the same row id comes back, with new times.
    ASSERT_TRUE(selectDay(page, 1));
    find<QCheckBox>(page, u"scheduleRestDay"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return page->restDays().isEmpty(); }));
    ASSERT_TRUE(saveAndClosePreview(page));
    const QMap<QString, QVariantMap> rows = storedAll(u"schedules"_s);
    EXPECT_EQ(rows.keys(), (QStringList{kept, u"managed_"_s + id + u"_2_1_t_sci"_s}));
    // A later createdAt shows that the row was written afresh and not revived with its old
    // contents. The stored times compare as text, which works while their format sorts in time
    // order.
    EXPECT_GT(rows.value(kept).value(u"createdAt"_s).toString(), first.value(u"createdAt"_s).toString());
}

TEST_F(TimetableSave, LoadsTheSavedTimetableAndKeepsInactiveLessonsAndRestDays)
{
    seedRoster();
    const QJsonArray empty{QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject()};
    QJsonArray saturday = empty;
    saturday[0] = QJsonObject{{"subjectId", "row_علوم"}, {"subject", "علوم"}, {"teacherId", "t_sci"}, {"teacherName", "أ. ليلى حسن"}};
    // Index 4 is the fifth lesson, which has no time by default. It gets no drop-down, and its
    // assignment must survive loading and saving without being seen.
    saturday[4] = QJsonObject{{"subjectId", "g"}, {"subject", "رياضيات"}, {"teacherId", "t_math"}, {"teacherName", "سعيد كريم"}};
    saturday[1] = QJsonObject{{"subject", "رياضيات"}}; // no teacher: no assignment
    QJsonObject assignments;
    QJsonObject days;
    for (const QString &day : TimetableRecords::dayNames()) {
        assignments.insert(day, empty);
        days.insert(day, QJsonArray{"", "", "", "", "", ""});
    }
    assignments.insert(u"السبت"_s, saturday);
    // Five entries instead of six, so the last lesson has to be read as empty.
    days.insert(u"السبت"_s, QJsonArray{"علوم", "رياضيات", "", "", "رياضيات"});
    const QJsonObject other{{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionId", "sec2"}};
    StandIn::seedDocument(u"student_schedules"_s, u"other"_s, other);
    StandIn::seedDocument(u"student_schedules"_s, u"tt1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionId", "sec1"}, {"days", days},
                           {"lessonAssignments", assignments}, {"restDays", QJsonArray{"الأحد", "الأحد", "الخميس"}}});
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));

    EXPECT_EQ(page->timetableId(), u"tt1"_s);
    EXPECT_EQ(page->restDays(), (QStringList{u"الأحد"_s, u"الخميس"_s}));
    EXPECT_EQ(page->cell(u"السبت"_s, 1), u"رياضيات"_s);
    EXPECT_EQ(page->cell(u"السبت"_s, 5), QString()); // beyond the stored list
    EXPECT_EQ(page->slotAssignment(u"السبت"_s, 0)->teacherName, u"ليلى حسن"_s);
    // The subject alone does not make an assignment. The only mathematics teacher is not filled in
    // either, as happens for a timetable that has no lessonAssignments at all.
    EXPECT_FALSE(page->slotAssignment(u"السبت"_s, 1));
    EXPECT_EQ(page->slotAssignment(u"السبت"_s, 4)->teacherId, u"t_math"_s); // lesson 5 is not active
    // The stored name came with أ. in front; it is cleaned on loading, so the shown text carries
    // the prefix only once.
    EXPECT_EQ(lessonBox(page, 0)->currentText(), kScience);
    EXPECT_EQ(lessonBox(page, 1)->currentIndex(), -1);
    EXPECT_EQ(lessonBox(page, 4), nullptr);

    ASSERT_TRUE(saveAndClosePreview(page));
    const QVariantMap timetable = stored(u"student_schedules"_s, u"tt1"_s);
    EXPECT_EQ(timetable.value(u"lessonAssignments"_s).toMap().value(u"السبت"_s).toList().at(4).toMap().value(u"teacherId"_s),
              u"t_math"_s);
    EXPECT_EQ(timetable.value(u"days"_s).toMap().value(u"السبت"_s).toList().at(4), u"رياضيات"_s);
    EXPECT_EQ(timetable.value(u"lessonTimes"_s).toList().at(4), u""_s);
    // The fifth lesson is kept in the timetable but gives no row, since a row needs a start and an
    // end time.
    EXPECT_EQ(storedAll(u"schedules"_s).keys(), QStringList{u"managed_tt1_0_0_t_sci"_s});
    // Seeded without days, so a field found here would mean that the save had also written this
    // document.
    EXPECT_EQ(stored(u"student_schedules"_s, u"other"_s).value(u"days"_s), QVariant());
}

TEST_F(TimetableSave, AnOlderTimetableGetsATeacherOnlyWhereOneTeachesTheSubject)
{
    seedRoster();
    // With a second science teacher the subject no longer points to one person, so the lesson has
    // to stay without a teacher.
    seedTeacher(u"t_sci2"_s, u"هدى"_s, {assignment(u"علوم"_s)});
    // This form has subject texts only, in days and for one day; lessonAssignments is missing. The
    // texts are trimmed before they are compared, so رياضيات with blanks around it still finds its
    // teacher.
    StandIn::seedDocument(u"student_schedules"_s, u"old1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionId", "sec1"},
                           {"days", QJsonObject{{"الاثنين", QJsonArray{" رياضيات ", "علوم", "رسم"}}}}});
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));

    EXPECT_EQ(page->slotAssignment(u"الاثنين"_s, 0)->teacherId, u"t_math"_s);
    EXPECT_FALSE(page->slotAssignment(u"الاثنين"_s, 1)); // two teachers of science
    EXPECT_FALSE(page->slotAssignment(u"الاثنين"_s, 2)); // nobody teaches drawing
    ASSERT_TRUE(saveAndClosePreview(page));
    // The derived assignment counts like one chosen by hand and gives the row for Monday, index 2,
    // lesson 0. The two unresolved lessons give none.
    EXPECT_EQ(storedAll(u"schedules"_s).keys(), QStringList{u"managed_old1_2_0_t_math"_s});
}

TEST_F(TimetableSave, ARefusedPushStillEndsInTheSuccessBarAndThePreview)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    ASSERT_TRUE(assign(page, 0, 0, kMath));
    // One request to the push function is answered with status 500. The timetable and rows are
    // written all the same, and the screen shows the usual message.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);
    ASSERT_TRUE(saveAndClosePreview(page));
    EXPECT_EQ(lastBar, u"تم حفظ جدول الشعبة وإرساله للطلاب"_s);
    // No push on record also shows that the refused one was not sent a second time with success.
    EXPECT_TRUE(schedulePushes().isEmpty());
    EXPECT_EQ(storedAll(u"schedules"_s).size(), 1);
}

TEST_F(TimetableSave, ASectionWithoutAccountsIsSavedWithoutAPush)
{
    seedRoster();
    seedStudent(u"lone"_s, u"الثاني"_s, u"s2a"_s, u"أ"_s);
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الثاني"_s, u"أ"_s));
    EXPECT_EQ(lessonBox(page, 0)->placeholderText(), u"لا توجد مادة مرتبطة بمدرس لهذه الشعبة"_s);
    // No teacher is linked to this section and its student has no account. A timetable without a
    // single lesson can still be saved.
    ASSERT_TRUE(saveAndClosePreview(page));
    EXPECT_EQ(lastBar, u"تم حفظ جدول الشعبة وإرساله للطلاب"_s);
    EXPECT_TRUE(schedulePushes().isEmpty());
    EXPECT_TRUE(storedAll(u"schedules"_s).isEmpty());
    EXPECT_EQ(storedAll(u"student_schedules"_s).size(), 1);
}

TEST_F(TimetableSave, AFailedChoicesReadShowsItsErrorAndLoadsNoTimetable)
{
    seedRoster();
    StandIn::seedDocument(u"student_schedules"_s, u"tt1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionId", "sec1"}, {"restDays", QJsonArray{"السبت"}}});
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(choose(find<QComboBox>(page, u"scheduleGrade"_s), u"الأول"_s));
    // The counter is read after the grade and before the section, so the wait below ends on the
    // load that this choice starts.
    const int loads = page->sectionLoads();
    // Two document reads are set to fail only now, when the grade list is already there. Failures
    // left over would hit the second try below.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    ASSERT_TRUE(choose(find<QComboBox>(page, u"scheduleSection"_s), u"أ"_s));
    ASSERT_TRUE(waitUntil([&] { return page->sectionLoads() > loads; }));
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تحميل المواد والمدرسين: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    // The stored timetable has السبت as a day off; an empty id and an empty list show that it was
    // not applied after the error.
    EXPECT_TRUE(page->timetableId().isEmpty());
    EXPECT_TRUE(page->restDays().isEmpty());

    // Choosing the section again loads it.
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    EXPECT_EQ(page->timetableId(), u"tt1"_s);
}

TEST_F(TimetableSave, WithoutActiveLessonsNothingIsSaved)
{
    seedRoster();
    QJsonArray lessons;
    // All six lessons are stored as switched off, which replaces the defaults; without this
    // document three lessons would be active.
    for (int i = 0; i < 6; ++i)
        lessons.append(QJsonObject{{"number", i + 1}, {"enabled", false}, {"startMinutes", QJsonValue()}, {"endMinutes", QJsonValue()}});
    StandIn::seedDocument(u"student_schedule_settings"_s, u"sch1"_s, {{"schoolId", "sch1"}, {"lessons", lessons}});
    ManagerStudentSchedulePage *page = open();
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    EXPECT_EQ(lessonBox(page, 0), nullptr);
    find<QPushButton>(page, u"scheduleSave"_s)->click();
    // The refusal comes straight from the click, so there is no wait before the message is read,
    // and saving does not start.
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"نظّم أوقات الدروس أولاً"_s);
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(storedAll(u"student_schedules"_s).isEmpty());
}

} // namespace
