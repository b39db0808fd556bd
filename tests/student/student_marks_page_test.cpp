// The student's marks screen offscreen, signed in as the student, against the stand-in: its states,
// the lock, the live subject cards with their decision, and the quizzes tab.
#include "student/pages/student_marks_page.h"
#include "student_portal_fixture.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class StudentMarksPageTest : public StudentPortalTest
{
protected:
    // Returns as soon as the page is shown, without waiting for any data; callers wait for the
    // state they need. The caller owns the page, so in a loop each page is destroyed before the
    // next one opens.
    static std::unique_ptr<StudentMarksPage> open(const QVariantMap &profile, const QString &focus = {}, int tab = 0)
    {
        auto page = std::make_unique<StudentMarksPage>(profile, focus, tab);
        page->resize(460, 900);
        page->show();
        return page;
    }

    // The widgets of that name a rebuild has not hidden, in creation order.
    template <typename T = QWidget>
    static QList<T *> shownAll(const QWidget *root, const QString &name)
    {
        // A replaced widget can still be a child of the page until it is deleted, so findChildren
        // alone could return old cards next to new ones.
        QList<T *> shown;
        for (T *widget : root->findChildren<T *>(name)) {
            bool hidden = false;
            // The walk covers the widget and its ancestors but stops before root, so root's own
            // visibility does not count. A child that was never shown also reports isHidden(), so
            // the explicit show/hide attribute is required too: only a deliberate hide, on the
            // widget or on a container above it, excludes it.
            for (const QWidget *w = widget; w && w != root && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                shown << widget;
        }
        return shown;
    }

    // Keeps the order of shownAll, which lets tests compare the result with an expected card
    // order. Pass the quiz card's name to read the quizzes tab instead of the exams tab.
    static QStringList subjects(const QWidget *root, const QString &cardName = u"studentMarksSubjectCard"_s)
    {
        QStringList names;
        for (QWidget *card : shownAll(root, cardName))
            names << card->property("subjectName").toString();
        return names;
    }

    // Gives nullptr when no shown card has that subject. text() accepts that, but texts() and
    // direct member calls do not, so wait for the card before using them.
    static QWidget *card(const QWidget *root, const QString &subject,
                         const QString &cardName = u"studentMarksSubjectCard"_s)
    {
        for (QWidget *c : shownAll(root, cardName))
            if (c->property("subjectName").toString() == subject)
                return c;
        return nullptr;
    }

    // A null root or a missing label gives an empty string, so this can be polled before the card
    // exists. Unlike texts(), it takes the first match even if that label is hidden.
    static QString text(const QWidget *root, const QString &name)
    {
        const QLabel *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    // Lists only labels that are not hidden, in the order of shownAll; root must not be null.
    static QStringList texts(const QWidget *root, const QString &name)
    {
        QStringList all;
        for (QLabel *label : shownAll<QLabel>(root, name))
            all << label->text();
        return all;
    }

    // The fixed fields are inserted after the caller's extra ones and so win over the same keys
    // there. Extra fields sit beside "marks" in the record, not inside it. The student id has to
    // match the one student() signs in with.
    static void seedMarks(const QString &id, const QString &subject, QJsonObject marks, QJsonObject extra = {})
    {
        extra.insert(u"studentId"_s, u"stu1"_s);
        extra.insert(u"subjectName"_s, subject);
        extra.insert(u"teacherName"_s, u"أ. "_s + subject);
        extra.insert(u"marks"_s, marks);
        StandIn::seedDocument(u"marks"_s, id, extra);
    }

    // The given fields go to the student record; the returned map is the profile that the page is
    // opened with.
    QVariantMap student(QJsonObject studentFields = {})
    {
        return signInStudent(u"st_page"_s, u"stu1"_s, u"sch1"_s, {}, studentFields);
    }

    // Wants the exact number of shown exam cards, so quiz cards and hidden ones do not count.
    // Assert the result, since later lines dereference the cards.
    bool waitForCards(const QWidget *page, int count)
    {
        return waitUntil([&] { return subjects(page).size() == count; });
    }
};

TEST_F(StudentMarksPageTest, WithoutAStudentIdItAsksToSignInAgain)
{
    QVariantMap profile = student();
    // An id of spaces only has to count as missing. The checks follow open() without a wait,
    // because this message does not depend on loaded data.
    profile.insert(u"studentId"_s, u"  "_s);
    auto page = open(profile);
    EXPECT_EQ(shownText(page.get(), u"studentMarksTitle"_s), u"درجاتي"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksMessageTitle"_s), u"تعذر تحديد الطالب"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksMessageText"_s), u"سجّل الخروج ثم ادخل إلى الحساب مرة أخرى."_s);
    EXPECT_EQ(findShown(page.get(), u"studentMarksProgress"_s), nullptr);
}

// --- the lock -----------------------------------------------------------------------------------

struct LockCase
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    QVariant profileFlag;     // invalid: not on the profile
    QJsonValue studentFlag;   // undefined: not on the student record
    // Makes the page's first read fail, so a flag stored on the student record cannot reach it.
    bool failStudentRead;
    bool locked;
};

class StudentMarksLockTest : public StudentMarksPageTest, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(StudentMarksLockTest, HidesTheMarksOnlyForTheBooleanTrue)
{
    const LockCase &c = GetParam();
    QJsonObject studentFields;
    if (!c.studentFlag.isUndefined())
        studentFields.insert(u"gradesLocked"_s, c.studentFlag);
    QVariantMap profile = student(studentFields);
    // Clears whatever flag sign-in left on the profile, so that the case alone decides whether one
    // is there.
    profile.remove(u"gradesLocked"_s);
    if (c.profileFlag.isValid())
        profile.insert(u"gradesLocked"_s, c.profileFlag);
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 90}});

    // Armed after sign-in and seeding, so the single failure falls on the first GET the page
    // makes.
    if (c.failStudentRead)
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    auto page = open(profile);
    if (c.locked) {
        ASSERT_TRUE(waitUntil([&] { return !shownText(page.get(), u"studentMarksMessageTitle"_s).isEmpty(); }));
        EXPECT_EQ(shownText(page.get(), u"studentMarksMessageTitle"_s), u"الدرجات غير متاحة حالياً"_s);
        EXPECT_EQ(shownText(page.get(), u"studentMarksMessageText"_s), u"يرجى مراجعة إدارة المدرسة."_s);
        EXPECT_EQ(findShown(page.get(), u"studentMarksTabs"_s), nullptr);
    } else {
        // The card comes first: only once marks are on screen does the missing lock message prove
        // anything, as before loading it would be absent anyway.
        ASSERT_TRUE(waitForCards(page.get(), 1));
        EXPECT_TRUE(shownText(page.get(), u"studentMarksMessageTitle"_s).isEmpty());
    }
}

// The boolean true locks from either source, while the text "true" locks from neither. In the last
// case the record does say true, but its read fails, and the marks are expected to show.
INSTANTIATE_TEST_SUITE_P(Flags, StudentMarksLockTest, ::testing::Values(
    LockCase{"profileAlone", true, QJsonValue(QJsonValue::Undefined), false, true},
    LockCase{"studentRecord", QVariant(), true, false, true},
    LockCase{"studentRecordSaysFalse", QVariant(), false, false, false},
    LockCase{"studentRecordText", QVariant(), u"true"_s, false, false},
    LockCase{"profileText", u"true"_s, QJsonValue(QJsonValue::Undefined), false, false},
    LockCase{"failedStudentReadIsNotLocked", QVariant(), true, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the exams tab ----------------------------------------------------------------------------------

TEST_F(StudentMarksPageTest, ATeachersSaveReachesTheOpenScreen)
{
    const QVariantMap profile = student();
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 75}, {u"f1Month2"_s, 80}});
    auto page = open(profile);
    ASSERT_TRUE(waitForCards(page.get(), 1));
    // The average is derived from the two months: (75 + 80) / 2 = 77.5, shown rounded as 78.
    EXPECT_EQ(text(card(page.get(), u"رياضيات"_s), u"studentMarksValue_firstSemesterAverage"_s), u"78"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksLiveBannerTitle"_s), u"درجاتك من مدرسي المواد مباشرةً"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksLiveBannerText"_s), u"تتحدث تلقائيًا فور حفظ المدرس"_s);

    // A changed record, then a new subject, as the teacher's entry screen writes them.
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 75}, {u"f1Month2"_s, 76}});
    // The card is looked up again on each poll because an update may replace it. The new average
    // is (75 + 76) / 2 = 75.5, shown as 76.
    ASSERT_TRUE(waitUntil([&] {
        return text(card(page.get(), u"رياضيات"_s), u"studentMarksValue_firstSemesterAverage"_s) == u"76"_s;
    }));
    seedMarks(u"m2"_s, u"أحياء"_s, {{u"finalExam"_s, 64}});
    ASSERT_TRUE(waitForCards(page.get(), 2));
    // The later record comes first, so cards are ordered by subject name and not by arrival.
    EXPECT_EQ(subjects(page.get()), (QStringList{u"أحياء"_s, u"رياضيات"_s}));
    EXPECT_EQ(text(card(page.get(), u"أحياء"_s), u"studentMarksCardTeacher"_s), u"أ. أحياء"_s);

    // Another student's record never shows.
    StandIn::seedDocument(u"marks"_s, u"m3"_s, {{u"studentId"_s, u"stu2"_s}, {u"subjectName"_s, u"فن"_s},
                                                {u"marks"_s, QJsonObject{{u"f1Month1"_s, 50}}}});
    // Seeded after the other student's record to give the wait something to see: the third card
    // shows that later changes have arrived, and the list below then proves that the foreign
    // subject is not among them.
    seedMarks(u"m4"_s, u"تاريخ"_s, {{u"midYear"_s, 70}});
    ASSERT_TRUE(waitForCards(page.get(), 3));
    EXPECT_EQ(subjects(page.get()), (QStringList{u"أحياء"_s, u"تاريخ"_s, u"رياضيات"_s}));
}

TEST_F(StudentMarksPageTest, OnlyEnteredOrDerivableRowsShow)
{
    const QVariantMap profile = student();
    // One month alone is not enough to derive a semester average, so this card keeps its three
    // period titles but has a single row.
    seedMarks(u"m1"_s, u"علوم"_s, {{u"f1Month1"_s, 70}});
    // Here the averages are stored, so they show although the second month and the exams are
    // missing.
    seedMarks(u"m2"_s, u"رياضيات"_s, {{u"f1Month1"_s, 70}, {u"firstSemesterAverage"_s, 72}, {u"finalAverage"_s, 91}});
    auto page = open(profile);
    ASSERT_TRUE(waitForCards(page.get(), 2));

    QWidget *bare = card(page.get(), u"علوم"_s);
    EXPECT_EQ(texts(bare, u"studentMarksPeriodTitle"_s),
              (QStringList{u"الفصل الأول"_s, u"الفصل الثاني"_s, u"النتيجة السنوية"_s}));
    EXPECT_EQ(texts(bare, u"studentMarksRowLabel"_s), (QStringList{u"الشهر الأول"_s}));
    EXPECT_EQ(bare->findChild<QWidget *>(u"studentMarksFinalResult"_s), nullptr);

    QWidget *stored = card(page.get(), u"رياضيات"_s);
    EXPECT_EQ(texts(stored, u"studentMarksRowLabel"_s),
              (QStringList{u"الشهر الأول"_s, u"معدل الفصل الأول"_s, u"المعدل النهائي"_s}));
    EXPECT_EQ(text(stored, u"studentMarksValue_firstSemesterAverage"_s), u"72"_s);
    EXPECT_EQ(text(stored, u"studentMarksFinalValue"_s), u"91"_s);
    EXPECT_EQ(text(stored, u"studentMarksFinalLevel"_s), u"ممتاز"_s);
}

TEST_F(StudentMarksPageTest, ADecisionShowsTheRaisedFinalOverThePreviousOne)
{
    const QVariantMap profile = student();
    // The semester averages and mid-year give (40 + 40 + 40) / 3 = 40, and with the final exam (40
    // + 50) / 2 = 45, the same value as the stored result before the decision.
    const QJsonObject year{{u"firstSemesterAverage"_s, 40}, {u"midYear"_s, 40}, {u"secondSemesterAverage"_s, 40},
                           {u"finalExam"_s, 50}};
    QJsonObject raised = year;
    raised.insert(u"decisionApplied"_s, true);
    raised.insert(u"decisionOriginalFinalAverage"_s, 45);
    raised.insert(u"decisionFinalAverage"_s, 50);
    raised.insert(u"decisionPointsApplied"_s, 5);
    raised.insert(u"finalAverage"_s, 50);
    // Previous and final result are both 50, so there is no older value to strike out.
    QJsonObject equal = raised;
    equal.insert(u"decisionOriginalFinalAverage"_s, 50);
    // The flag as text must not count as a decision, although all the other decision fields are
    // present.
    QJsonObject textFlag = raised;
    textFlag.insert(u"decisionApplied"_s, u"true"_s);
    seedMarks(u"m1"_s, u"أحياء"_s, raised);
    seedMarks(u"m2"_s, u"تاريخ"_s, equal);
    seedMarks(u"m3"_s, u"رياضيات"_s, textFlag);
    auto page = open(profile);
    ASSERT_TRUE(waitForCards(page.get(), 3));

    saveScreenshot(page.get(), u"student_marks_decision"_s);
    QWidget *r = card(page.get(), u"أحياء"_s);
    EXPECT_EQ(text(r, u"studentMarksFinalValue"_s), u"50"_s);
    EXPECT_EQ(text(r, u"studentMarksFinalPreDecision"_s), u"45"_s);
    EXPECT_TRUE(r->findChild<QLabel *>(u"studentMarksFinalPreDecision"_s)->font().strikeOut());
    EXPECT_EQ(text(r, u"studentMarksFinalChip"_s), u"قرار +5"_s);
    EXPECT_EQ(text(r, u"studentMarksFinalLevel"_s), u"مقبول"_s);
    EXPECT_EQ(text(r, u"studentMarksDecisionPre"_s), u"45"_s);
    EXPECT_TRUE(r->findChild<QLabel *>(u"studentMarksDecisionPre"_s)->font().strikeOut());
    EXPECT_EQ(text(r, u"studentMarksDecisionFinal"_s), u"50"_s);
    EXPECT_EQ(text(r, u"studentMarksDecisionChip"_s), u"قرار +5"_s);
    // The decision row takes the place of the ordinary final average row.
    EXPECT_EQ(r->findChild<QWidget *>(u"studentMarksRow_finalAverage"_s), nullptr);

    QWidget *e = card(page.get(), u"تاريخ"_s);
    EXPECT_EQ(text(e, u"studentMarksFinalValue"_s), u"50"_s);
    EXPECT_EQ(e->findChild<QLabel *>(u"studentMarksFinalPreDecision"_s), nullptr);
    EXPECT_EQ(e->findChild<QLabel *>(u"studentMarksFinalChip"_s), nullptr);
    EXPECT_EQ(e->findChild<QLabel *>(u"studentMarksDecisionPre"_s), nullptr);
    // The decision row keeps its chip even when nothing was raised. Its +5 comes from the stored
    // points, since the difference here is 50 - 50 = 0.
    EXPECT_EQ(text(e, u"studentMarksDecisionChip"_s), u"قرار +5"_s);

    QWidget *t = card(page.get(), u"رياضيات"_s);
    EXPECT_EQ(t->findChild<QWidget *>(u"studentMarksDecisionRow"_s), nullptr);
    EXPECT_EQ(t->findChild<QLabel *>(u"studentMarksFinalChip"_s), nullptr);
    // Without a valid decision the stored finalAverage of 50 is not shown; the result is 45, which
    // also moves the level from pass to fail.
    EXPECT_EQ(text(t, u"studentMarksFinalValue"_s), u"45"_s);
    EXPECT_EQ(text(t, u"studentMarksValue_finalAverage"_s), u"45"_s);
    EXPECT_EQ(text(t, u"studentMarksFinalLevel"_s), u"راسب"_s);
}

TEST_F(StudentMarksPageTest, TheFocusedSubjectComesFirstAndAloneOpen)
{
    const QVariantMap profile = student();
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 70}});
    seedMarks(u"m2"_s, u"علوم"_s, {{u"f1Month1"_s, 70}});
    seedMarks(u"m3"_s, u"أحياء"_s, {{u"f1Month1"_s, 70}});

    // "open" lists the subjects whose card body should be showing, in the same order as "order".
    struct FocusCase { QString focus; QStringList order; QStringList open; };
    // The focus is trimmed before matching, and the other cards stay sorted behind it. A subject
    // with no record leaves the sorted order and opens no card, whereas an empty focus opens all
    // of them.
    const QList<FocusCase> cases{
        {u" علوم "_s, {u"علوم"_s, u"أحياء"_s, u"رياضيات"_s}, {u"علوم"_s}},
        {u"فن"_s, {u"أحياء"_s, u"رياضيات"_s, u"علوم"_s}, {}},
        {QString(), {u"أحياء"_s, u"رياضيات"_s, u"علوم"_s}, {u"أحياء"_s, u"رياضيات"_s, u"علوم"_s}},
    };
    for (const FocusCase &c : cases) {
        SCOPED_TRACE(c.focus.toStdString());
        auto page = open(profile, c.focus);
        ASSERT_TRUE(waitForCards(page.get(), 3));
        EXPECT_EQ(subjects(page.get()), c.order);
        QStringList opened;
        // Walks the expected order so that the collected list can be compared directly with
        // c.open.
        for (const QString &subject : c.order)
            if (findShown(card(page.get(), subject), u"studentMarksCardBody"_s))
                opened << subject;
        EXPECT_EQ(opened, c.open);
    }

    auto page = open(profile, u"علوم"_s);
    ASSERT_TRUE(waitForCards(page.get(), 3));
    QWidget *closed = card(page.get(), u"رياضيات"_s);
    // The body is checked right after the click on the same card pointer, so toggling must open
    // the card in place and not rebuild the list.
    find<QAbstractButton>(closed, u"studentMarksCardToggle"_s)->click();
    EXPECT_NE(findShown(closed, u"studentMarksCardBody"_s), nullptr);
}

// --- tabs and the quizzes tab -----------------------------------------------------------------------

TEST_F(StudentMarksPageTest, OpensOnTheClampedTab)
{
    const QVariantMap profile = student();
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 70}});
    // Pairs of requested and expected index: -3 is raised to 0 and 7 is lowered to 1, the last
    // tab.
    for (const auto &[asked, shown] : QList<std::pair<int, int>>{{-3, 0}, {0, 0}, {1, 1}, {7, 1}}) {
        SCOPED_TRACE(asked);
        auto page = open(profile, {}, asked);
        // The tab widget is not there until loading has finished, so it has to be waited for
        // before it is used.
        ASSERT_TRUE(waitUntil([&] { return findShown<QTabWidget>(page.get(), u"studentMarksTabs"_s) != nullptr; }));
        auto *tabs = findShown<QTabWidget>(page.get(), u"studentMarksTabs"_s);
        EXPECT_EQ(tabs->currentIndex(), shown);
        EXPECT_EQ(page->property("initialTab").toInt(), shown);
        EXPECT_EQ(tabs->tabText(0), u"درجات الامتحانات"_s);
        EXPECT_EQ(tabs->tabText(1), u"درجات الكوزات"_s);
    }
}

TEST_F(StudentMarksPageTest, NoRecordsFillBothTabsWithTheirEmptyMessages)
{
    auto page = open(student(), {}, 0);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page.get(), u"studentMarksExamMessageTitle"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page.get(), u"studentMarksExamMessageTitle"_s), u"لا توجد درجات امتحانات مسجلة"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksExamMessageText"_s),
              u"ستظهر هنا مباشرةً بعد أن يحفظ مدرس المادة درجات الامتحانات."_s);
    // No second wait: both tabs are filled by the same load, so the quiz message is ready once its
    // tab is current.
    findShown<QTabWidget>(page.get(), u"studentMarksTabs"_s)->setCurrentIndex(1);
    EXPECT_EQ(shownText(page.get(), u"studentMarksQuizMessageTitle"_s), u"لا توجد درجات كوزات مسجلة"_s);
    EXPECT_EQ(shownText(page.get(), u"studentMarksQuizMessageText"_s),
              u"ستظهر هنا بعد أن يحفظ مدرس المادة درجة أحد الكوزات."_s);
}

TEST_F(StudentMarksPageTest, QuizzesShowInTheirOwnTabSortedAndNeverAsExamResults)
{
    const QVariantMap profile = student();
    // One complete quiz, one empty object that must be dropped, and one with a text number, a
    // blank date and no score.
    const QJsonArray quizzes{QJsonObject{{u"quizNumber"_s, 3}, {u"dateText"_s, u"2026/10/01"_s},
                                         {u"score"_s, 8}, {u"maxScore"_s, 10}},
                             QJsonObject{},
                             QJsonObject{{u"quizNumber"_s, u"x"_s}, {u"dateText"_s, u"  "_s}}};
    // A mark of only a space counts as not entered, so this subject has quizzes but no exam
    // result.
    seedMarks(u"m1"_s, u"رسم"_s, {{u"f1Month1"_s, u" "_s}}, {{u"quizzes"_s, quizzes}});
    auto page = open(profile, {}, 1);
    ASSERT_TRUE(waitUntil([&] { return subjects(page.get(), u"studentMarksQuizCard"_s).size() == 1; }));

    EXPECT_EQ(shownText(page.get(), u"studentMarksQuizInfo"_s),
              u"درجات الكوزات للتقييم والمتابعة فقط، ولا تُجمع تلقائياً مع درجات الامتحانات."_s);
    saveScreenshot(page.get(), u"student_marks_quizzes"_s);
    QWidget *quizCard = card(page.get(), u"رسم"_s, u"studentMarksQuizCard"_s);
    // The expected order is the reverse of the seeded one, with the undated quiz first. The later
    // lists follow the same order, so the placeholders for its missing date and score belong to
    // quiz x.
    EXPECT_EQ(texts(quizCard, u"studentMarksQuizTitle"_s), (QStringList{u"كوز رقم x"_s, u"كوز رقم 3"_s}));
    EXPECT_EQ(texts(quizCard, u"studentMarksQuizNumber"_s), (QStringList{u"x"_s, u"3"_s}));
    EXPECT_EQ(texts(quizCard, u"studentMarksQuizDate"_s),
              (QStringList{u"التاريخ: غير محدد"_s, u"التاريخ: 2026/10/01"_s}));
    EXPECT_EQ(texts(quizCard, u"studentMarksQuizScore"_s), (QStringList{u"- / -"_s, u"8 / 10"_s}));

    // The subject has no exam mark: the exams tab has nothing for it.
    findShown<QTabWidget>(page.get(), u"studentMarksTabs"_s)->setCurrentIndex(0);
    // The exams tab has to be current before its cards are counted, because shownAll skips
    // anything under a hidden tab and the count would be zero regardless.
    ASSERT_TRUE(waitUntil([&] { return !shownText(page.get(), u"studentMarksExamMessageTitle"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page.get(), u"studentMarksExamMessageTitle"_s), u"لا توجد درجات امتحانات مسجلة"_s);
    EXPECT_TRUE(subjects(page.get()).isEmpty());
}

TEST_F(StudentMarksPageTest, AFailedMarksSubscriptionSaysSo)
{
    const QVariantMap profile = student();
    // A valid record exists, so the message can only come from the failed reads and not from an
    // empty result.
    seedMarks(u"m1"_s, u"رياضيات"_s, {{u"f1Month1"_s, 70}});
    // The student read, the filtered read and the whole-collection read behind it.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    auto page = open(profile);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page.get(), u"studentMarksMessageTitle"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page.get(), u"studentMarksMessageTitle"_s), u"تعذر تحميل الدرجات"_s);
    // Only the presence of an explanation is required here, not its wording.
    EXPECT_FALSE(shownText(page.get(), u"studentMarksMessageText"_s).isEmpty());
    EXPECT_EQ(findShown(page.get(), u"studentMarksTabs"_s), nullptr);
}

} // namespace
