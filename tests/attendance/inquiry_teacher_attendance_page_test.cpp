// The reception desk's teacher attendance screen, signed in as a real desk: the school's teachers,
// each action reaching the card through the live list, absences with the weekday's lessons,
// clearing a day, picking another day, and the bars of refused calls.
#include "captured_log.h"
#include "inquiry_attendance_fixture.h"

namespace {

using InquiryTeacherAttendancePageTest = InquiryAttendanceTest;

// Nine teachers are seeded and four are expected. Each of the last five differs in a single
// respect that must keep it off the list, so a broken filter shows up as one extra row.
TEST_F(InquiryTeacherAttendancePageTest, ListsTheSchoolsActiveTeachersByName)
{
    seedTeacher(u"t-active"_s, {{"fullName", "سامي"}});
    // The match on schoolIds has to ignore blanks: " sch1 " still counts as this school, and the
    // second id beside it does no harm.
    seedTeacher(u"t-listed"_s, {{"fullName", "باسم"}, {"schoolIds", QJsonArray{" sch1 ", "other"}}});
    // With no name at all the teacher is still listed, under the fallback text مدرس, and is sorted
    // by that text.
    seedTeacher(u"t-nameless"_s, {});
    // Here the name comes from name because there is no fullName, and the role " teacher " is
    // accepted in spite of its blanks.
    seedTeacher(u"t-name"_s, {{"name", "أحمد"}, {"role", " teacher "}, {"isActive", true}});
    seedTeacher(u"t-off"_s, {{"fullName", "موقوف"}, {"isActive", false}});
    seedTeacher(u"t-gone"_s, {{"fullName", "محذوف"}, {"_deleted", true}});
    // The archived id carries a trailing blank, so archiving must be matched as leniently as
    // membership, or this teacher would come back onto the list.
    seedTeacher(u"t-archived"_s, {{"fullName", "مؤرشف"}, {"archivedSchoolIds", QJsonArray{"sch1 "}}});
    seedTeacher(u"t-other"_s, {{"fullName", "مدرسة أخرى"}, {"schoolId", "sch2"}});
    seedTeacher(u"m-1"_s, {{"fullName", "مدير"}, {"role", "manager"}});

    InquiryTeacherAttendancePage *page = open();
    // The order is by shown name, not by id or seeding order: the first teacher seeded, t-active,
    // comes third.
    const QList<InquiryTeacher> expected{{u"t-name"_s, u"أحمد"_s},
                                         {u"t-listed"_s, u"باسم"_s},
                                         {u"t-active"_s, u"سامي"_s},
                                         {u"t-nameless"_s, u"مدرس"_s}};
    EXPECT_EQ(page->teachers(), expected);
    // A card that is not found ends the test at the ASSERT, before the lookups inside it; the
    // trace names the teacher concerned.
    for (const InquiryTeacher &teacher : expected) {
        SCOPED_TRACE(teacher.id.toStdString());
        ASSERT_NE(card(page, teacher.id), nullptr);
        EXPECT_EQ(shownTexts(page, teacher.id, u"inquiryTeacherName"_s), QStringList{teacher.name});
        EXPECT_EQ(chip(page, teacher.id), u"غير محدد"_s);
        // No teacher has a record yet, so the chip reads undetermined and there is nothing for a
        // clear button to remove.
        EXPECT_EQ(findShown<QPushButton>(card(page, teacher.id), u"inquiryTeacherClear"_s), nullptr);
    }
    EXPECT_EQ(page->findChild<QLabel *>(u"inquiryAttendanceTitle"_s)->text(), u"استعلامات - مدرسة النور"_s);
    EXPECT_EQ(shownText(page, u"inquiryAttendanceDateText"_s), u"2024/05/15"_s);
    // The range text starts with a right-to-left mark and gives day before month, so 01/05 - 01/06
    // runs from 1 May to 1 June.
    EXPECT_EQ(shownText(page, u"inquiryAttendanceRangeText"_s), u"\u200F01/05 - 01/06"_s);
    EXPECT_EQ(page->reportEnd(), QDate(2024, 6, 1));
    EXPECT_EQ(shownText(page, u"inquiryAttendanceSummaryPdfText"_s), u"PDF ملخص جميع المدرسين"_s);
    EXPECT_TRUE(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s)->isEnabled());
}

// One teacher of another school is seeded, so the empty text has to come from the school filter
// and not merely from an empty store.
TEST_F(InquiryTeacherAttendancePageTest, ASchoolWithoutTeachersSaysSoAndOffersNoSummary)
{
    seedTeacher(u"t-other"_s, {{"fullName", "مدرسة أخرى"}, {"schoolId", "sch2"}});
    InquiryTeacherAttendancePage *page = open();
    EXPECT_EQ(shownText(page, u"inquiryAttendanceEmpty"_s), u"لا يوجد مدرسون في هذه المدرسة"_s);
    EXPECT_FALSE(page->findChild<QPushButton *>(u"inquiryAttendanceSummaryPdf"_s)->isEnabled());
}

TEST_F(InquiryTeacherAttendancePageTest, AFailedTeacherReadLeavesTheIndicatorWithoutAMessage)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    CapturedLog log;
    // The failure is set up before the page exists, because the page's own read of the teachers
    // has to run into it. The log capture is started earlier still, so that the message waited for
    // below is caught.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    auto *page = new InquiryTeacherAttendancePage(kInquirySchool, kInquirySchoolName);
    window->push(page);
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"InquiryTeacherAttendancePage: teachers unreadable:"_s); }));
    // A failed read is not the same as an empty school: teachersLoaded stays false, so the loading
    // indicator remains, and neither the summary button nor a card appears. The user gets no bar;
    // the log line is the only report.
    EXPECT_FALSE(page->teachersLoaded());
    EXPECT_NE(findShown<QWidget>(page, u"inquiryAttendanceLoading"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"inquiryAttendanceSummaryPdf"_s), nullptr);
    EXPECT_EQ(card(page, u"t1"_s), nullptr);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());
}

// One teacher goes through check-in, check-out, leave and absence in turn, so each step also
// proves what it does to the state left by the one before. Every step waits for the card to change
// before going on, since the change arrives asynchronously.
TEST_F(InquiryTeacherAttendancePageTest, EachActionReachesTheCardThroughTheLiveList)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    InquiryTeacherAttendancePage *page = open();

    press(page, u"t1"_s, u"CheckIn"_s);
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"حاضر"_s; }));
    EXPECT_EQ(shownTexts(page, u"t1"_s, u"inquiryTeacherTimes"_s), QStringList{u"دخول: 09:00   •   خروج: -"_s});
    EXPECT_NE(findShown<QPushButton>(card(page, u"t1"_s), u"inquiryTeacherClear"_s), nullptr);

    // The clock moves on between the two presses so that the times differ: check-out must write
    // 13:30 and leave the 09:00 of check-in alone.
    setLocalNow(QDateTime(QDate(2024, 5, 15), QTime(13, 30)));
    press(page, u"t1"_s, u"CheckOut"_s);
    // The wait is on the times line, as that is the text in which a check-out becomes visible.
    ASSERT_TRUE(waitUntil([&] {
        return shownTexts(page, u"t1"_s, u"inquiryTeacherTimes"_s) == QStringList{u"دخول: 09:00   •   خروج: 13:30"_s};
    }));

    press(page, u"t1"_s, u"Leave"_s);
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"إجازة"_s; }));
    // Leave wipes the times of the day, on the card and in the store, where checkInAt is left as
    // an empty string.
    EXPECT_TRUE(shownTexts(page, u"t1"_s, u"inquiryTeacherTimes"_s).isEmpty());
    EXPECT_EQ(storedRecord(u"t1"_s, u"2024-05-15"_s).value(u"checkInAt"_s), u""_s);

    press(page, u"t1"_s, u"Absent"_s);
    // No schedule is seeded here, so the absence is saved with the bar for a day without lessons.
    // The bar and the card are waited for separately because neither implies that the other has
    // arrived.
    ASSERT_TRUE(waitForBar(u"تم تسجيل الغياب - لا توجد حصص بالجدول لهذا اليوم"_s));
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"غائب"_s; }));
    EXPECT_TRUE(shownTexts(page, u"t1"_s, u"inquiryTeacherLessonsHeading"_s).isEmpty());
    const QVariantMap record = storedRecord(u"t1"_s, u"2024-05-15"_s);
    EXPECT_EQ(record.value(u"status"_s), u"absent"_s);
    EXPECT_EQ(record.value(u"teacherName"_s), u"أحمد"_s);
    EXPECT_EQ(record.value(u"updatedBy"_s), deskUid);
}

// Ten schedule rows are seeded and seven must be linked. The rows vary the owner field, blanks,
// index type and time fields, so that matching, sorting and text building are all covered by a
// single press.
TEST_F(InquiryTeacherAttendancePageTest, AnAbsenceTakesTheTeachersLessonsOfTheWeekday)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    // Fills in what the rows share. A row that brings its own dayName keeps it, which is how the
    // rows of a wrong day are made; the default is Wednesday, the weekday of 2024-05-15.
    const auto lesson = [](const QString &id, QJsonObject row) {
        row.insert(u"schoolId"_s, kInquirySchool);
        if (!row.contains(u"dayName"_s))
            row.insert(u"dayName"_s, u"الأربعاء"_s);
        StandIn::seedDocument(u"schedules"_s, id, row);
    };
    // Seven lessons of Wednesday, by teacherId or (without one) by ownerId, out of order.
    lesson(u"l5"_s, {{"teacherId", "t1"}, {"lessonIndex", 5}, {"subject", "علوم"}});
    // The blanks around t1 must not prevent the match. This row also has every optional part, so
    // it gives the longest line on the card.
    lesson(u"l1"_s, {{"teacherId", " t1 "}, {"lessonIndex", 1}, {"subject", "رياضيات"}, {"gradeName", "الخامس"},
                     {"sectionName", "أ"}, {"startTimeText", "08:00"}, {"endTimeText", "08:45"}});
    // No teacherId, so ownerId decides. The index 3.7 must sort between 2 and 4 without being
    // rounded, and the single timeText stands in for the separate start and end times.
    lesson(u"l3"_s, {{"ownerId", "t1"}, {"lessonIndex", 3.7}, {"subject", "عربي"}, {"timeText", "10:00"}});
    lesson(u"l2"_s, {{"teacherId", "t1"}, {"lessonIndex", 2}, {"subject", "تاريخ"}, {"sectionName", "ب"}});
    lesson(u"l7"_s, {{"teacherId", "t1"}, {"lessonIndex", 7}, {"subject", "فنية"}});
    lesson(u"l6"_s, {{"teacherId", "t1"}, {"lessonIndex", 6}, {"subject", "رياضة"}});
    lesson(u"l4"_s, {{"teacherId", "t1"}, {"lessonIndex", 4}, {"subject", "جغرافية"}});
    // Not taken: another teacher's row owned by t1, another weekday, a day name with blanks.
    lesson(u"x1"_s, {{"teacherId", "t2"}, {"ownerId", "t1"}, {"lessonIndex", 1}, {"subject", "ليس له"}});
    lesson(u"x2"_s, {{"teacherId", "t1"}, {"dayName", "الخميس"}, {"lessonIndex", 1}, {"subject", "الخميس"}});
    // Unlike the teacher id, the day name is compared exactly: one leading blank is enough to
    // leave the lesson out.
    lesson(u"x3"_s, {{"teacherId", "t1"}, {"dayName", " الأربعاء"}, {"lessonIndex", 1}, {"subject", "بفراغ"}});

    InquiryTeacherAttendancePage *page = open();
    press(page, u"t1"_s, u"Absent"_s);
    ASSERT_TRUE(waitForBar(u"تم تسجيل الغياب وربط 7 حصة من الجدول"_s));
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"غائب"_s; }));
    // The heading counts all seven lessons, while the card lists only the first four by index.
    // Parts a lesson lacks are left out together with their separators, as in the line with a
    // section but no grade.
    EXPECT_EQ(shownTexts(page, u"t1"_s, u"inquiryTeacherLessonsHeading"_s), QStringList{u"حصص الغياب (7):"_s});
    EXPECT_EQ(shownTexts(page, u"t1"_s, u"inquiryTeacherLesson"_s),
              (QStringList{u"• رياضيات | الخامس - أ | 08:00 - 08:45"_s, u"• تاريخ | ب"_s, u"• عربي | 10:00"_s,
                           u"• جغرافية"_s}));
    saveScreenshot(window.get(), u"inquiry_attendance_absent"_s);

    const QVariantMap record = storedRecord(u"t1"_s, u"2024-05-15"_s);
    // The limit of four belongs to the card alone; the stored record keeps all seven lessons,
    // sorted by index from 1 to 7 although they were seeded starting with 5.
    EXPECT_EQ(record.value(u"absentLessonCount"_s).toInt(), 7);
    QStringList subjects;
    for (const QVariant &stored : record.value(u"absentLessons"_s).toList())
        subjects << stored.toMap().value(u"subject"_s).toString();
    EXPECT_EQ(subjects, (QStringList{u"رياضيات"_s, u"تاريخ"_s, u"عربي"_s, u"جغرافية"_s, u"علوم"_s, u"رياضة"_s, u"فنية"_s}));
    // Position 2 is the lesson with index 3.7. Its timeText was saved as startTimeText, with an
    // empty endTimeText.
    const QVariantMap third = record.value(u"absentLessons"_s).toList().at(2).toMap();
    EXPECT_EQ(third.value(u"lessonIndex"_s).toDouble(), 3.7); // as stored
    EXPECT_EQ(third.value(u"startTimeText"_s), u"10:00"_s);
    EXPECT_EQ(third.value(u"endTimeText"_s), u""_s);
}

// The two lessons are crossed on purpose: the Friday one belongs to t2 and the Wednesday one to
// t1. Taking lessons by the wrong weekday would therefore change the result for both teachers.
TEST_F(InquiryTeacherAttendancePageTest, AnotherDayShowsItsRecordsAtOnceAndFridayHasItsOwnLessons)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    seedTeacher(u"t2"_s, {{"fullName", "باسم"}});
    // Stored times are UTC and shown in local time, so 05:10 appears as 08:10 on the card.
    seedRecord(u"t1"_s, u"2024-05-15"_s, {{"status", "present"}, {"checkInAt", "2024-05-15T05:10:00.000Z"}});
    seedRecord(u"t1"_s, u"2024-05-17"_s, {{"status", "leave"}});
    StandIn::seedDocument(u"schedules"_s, u"fri"_s,
                          {{"schoolId", kInquirySchool}, {"teacherId", "t2"}, {"dayName", "الجمعة"}, {"subject", "قرآن"}});
    StandIn::seedDocument(u"schedules"_s, u"wed"_s,
                          {{"schoolId", kInquirySchool}, {"teacherId", "t1"}, {"dayName", "الأربعاء"}, {"subject", "علوم"}});

    InquiryTeacherAttendancePage *page = open();
    EXPECT_EQ(chip(page, u"t1"_s), u"حاضر"_s);
    EXPECT_EQ(shownTexts(page, u"t1"_s, u"inquiryTeacherTimes"_s), QStringList{u"دخول: 08:10   •   خروج: -"_s});
    // Another desk's record reaches the open screen.
    seedRecord(u"t2"_s, u"2024-05-15"_s, {{"status", "absent"}});
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t2"_s) == u"غائب"_s; }));

    // The teachers were read once: one added now is not listed on another day either.
    seedTeacher(u"t3"_s, {{"fullName", "جديد"}});
    // The chips are read straight after the day is picked, with no wait for them: t1 changes from
    // present to leave, and t2, absent on the 15th, has no record on the 17th.
    pickDay(page, QDate(2024, 5, 17));
    EXPECT_EQ(shownText(page, u"inquiryAttendanceDateText"_s), u"2024/05/17"_s);
    EXPECT_EQ(chip(page, u"t1"_s), u"إجازة"_s);
    EXPECT_EQ(chip(page, u"t2"_s), u"غير محدد"_s);
    EXPECT_EQ(card(page, u"t3"_s), nullptr);

    // The absence replaces the leave of that Friday. The only lesson of t1 is on Wednesday, so
    // none may be linked.
    press(page, u"t1"_s, u"Absent"_s);
    ASSERT_TRUE(waitForBar(u"تم تسجيل الغياب - لا توجد حصص بالجدول لهذا اليوم"_s));
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"غائب"_s; }));
    press(page, u"t2"_s, u"Absent"_s);
    ASSERT_TRUE(waitForBar(u"تم تسجيل الغياب وربط 1 حصة من الجدول"_s));
    ASSERT_TRUE(waitUntil([&] { return shownTexts(page, u"t2"_s, u"inquiryTeacherLesson"_s) == QStringList{u"• قرآن"_s}; }));
    EXPECT_EQ(storedRecord(u"t2"_s, u"2024-05-17"_s).value(u"absentLessonCount"_s).toInt(), 1);
    // Wednesday's records are as they were.
    EXPECT_EQ(storedRecord(u"t1"_s, u"2024-05-15"_s).value(u"status"_s), u"present"_s);
}

TEST_F(InquiryTeacherAttendancePageTest, ClearingADayAsksFirstThenRemovesTheRecord)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    seedRecord(u"t1"_s, u"2024-05-15"_s, {{"status", "present"}, {"checkInAt", "2024-05-15T05:10:00.000Z"}});
    InquiryTeacherAttendancePage *page = open();
    ASSERT_EQ(chip(page, u"t1"_s), u"حاضر"_s);

    // Opens the dialog afresh on each call. A lambda that returns a value cannot use ASSERT, so a
    // timeout is noted with EXPECT and null is returned; callers must check the pointer before
    // using it.
    const auto openDialog = [&]() -> QDialog * {
        press(page, u"t1"_s, u"Clear"_s);
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"inquiryClearDialog"_s)) != nullptr; }));
        return dialog;
    };
    // Finds a dialog button by its exact text and returns null when no button has it, so each use
    // is preceded by a null check.
    const auto button = [](QDialog *dialog, const QString &text) -> QPushButton * {
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    };

    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إلغاء التسجيل بالكامل؟"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"سيتم حذف تسجيل أحمد لهذا اليوم بالكامل، بما في ذلك الحالة ووقت الدخول ووقت الخروج وحصص الغياب، ويعود إلى \"غير محدد\"."_s);
    ASSERT_NE(button(dialog, u"تراجع"_s), nullptr);
    button(dialog, u"تراجع"_s)->click();
    // The first dialog has to be gone before the second is opened, or findOpen could return the
    // one being closed.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"inquiryClearDialog"_s) == nullptr; }));
    EXPECT_EQ(storedRecord(u"t1"_s, u"2024-05-15"_s).value(u"status"_s), u"present"_s);

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(button(dialog, u"إلغاء التسجيل"_s), nullptr);
    // Confirming deletes the whole record instead of blanking its fields: the stored record is
    // empty afterwards, the chip returns to undetermined and the clear button disappears.
    button(dialog, u"إلغاء التسجيل"_s)->click();
    ASSERT_TRUE(waitForBar(u"تم حذف تسجيل أحمد بالكامل لهذا اليوم"_s));
    ASSERT_TRUE(waitUntil([&] { return chip(page, u"t1"_s) == u"غير محدد"_s; }));
    EXPECT_EQ(findShown<QPushButton>(card(page, u"t1"_s), u"inquiryTeacherClear"_s), nullptr);
    EXPECT_TRUE(storedRecord(u"t1"_s, u"2024-05-15"_s).isEmpty());
}

TEST_F(InquiryTeacherAttendancePageTest, ARefusedCallShowsTheServersMessage)
{
    seedTeacher(u"t1"_s, {{"fullName", "أحمد"}});
    InquiryTeacherAttendancePage *page = open();
    // The link is changed only after the page has opened with its teacher, so the buttons are
    // still there to press and the refusal comes from the call itself.
    relinkDesk(QJsonArray{u"sch2"_s}); // the desk no longer serves this school
    const QString refusal = u"لا تملك صلاحية تسجيل حضور المدرسين لهذه المدرسة"_s;

    struct Case { const char *button; QString bar; };
    // The bar is a prefix followed by the server's own message. Check-in, check-out and leave
    // share one prefix, while absence has another.
    const Case cases[] = {
        {"CheckIn", u"تعذر حفظ العملية: "_s + refusal},
        {"CheckOut", u"تعذر حفظ العملية: "_s + refusal},
        {"Leave", u"تعذر حفظ العملية: "_s + refusal},
        {"Absent", u"تعذر تسجيل الغياب: "_s + refusal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        press(page, u"t1"_s, QString::fromLatin1(c.button));
        EXPECT_TRUE(waitForBar(c.bar));
        // The first three cases expect the very same text, so a bar left standing would satisfy
        // the next wait before its call had been answered.
        if (NorvoSnackBar *bar = NorvoSnackBar::current(window.get()))
            bar->hide(); // the next case waits for its own bar
    }
    // A refused call must leave no trace: the card does not run ahead of the server, and no record
    // is written.
    EXPECT_EQ(chip(page, u"t1"_s), u"غير محدد"_s);
    EXPECT_TRUE(storedRecord(u"t1"_s, u"2024-05-15"_s).isEmpty());
}

} // namespace
