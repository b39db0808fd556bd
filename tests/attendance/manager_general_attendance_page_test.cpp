// The manager's daily attendance register and record tab, as a signed-in manager of the schools,
// with the rows and pushes the stand-in keeps; the local zone and the clock are fixed.
#include "attendance/manager_general_attendance_page.h"
#include "backend/json_codec.h"
#include "committee/exam_committee_clamped_text.h"
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <memory>

namespace general_attendance_page_test {

using Page = ManagerGeneralAttendancePage;

// --- Section keys

struct SectionMatchCase
{
    // Goes into the generated test name, so it must be unique in its list and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char *name;
    // The data behind an entry of the section field: "section:", the id, a colon and the name, or
    // the fixed word for students without a section.
    QString key;
    QString sectionId;
    QString sectionName;
    bool matches;
};

// GoogleTest finds this by the type's namespace and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SectionMatchCase &c, std::ostream *os) { *os << c.name; }

class GeneralAttendanceSectionMatch : public ::testing::TestWithParam<SectionMatchCase>
{
};

// The match is a static function of the page, so these cases need neither a window nor a signed-in
// user, only a map with the two section fields.
TEST_P(GeneralAttendanceSectionMatch, ListsTheStudentsOfTheChoice)
{
    const QVariantMap student{{u"sectionId"_s, GetParam().sectionId}, {u"sectionName"_s, GetParam().sectionName}};
    EXPECT_EQ(Page::matchesSectionChoice(student, GetParam().key), GetParam().matches);
}

// Ids and names are compared without surrounding spaces, so " a " equals the id in "section:a:أ".
// The id ends at the second colon and the rest is the name: "section:x:أ:ب" splits into "x" and
// "أ:ب". Either an equal id or an equal name is enough. With the id left empty, as in
// "section::أ", the name alone decides. A key with too few pieces matches nobody, even when its
// text equals both the id and the name of the student.
INSTANTIATE_TEST_SUITE_P(Keys, GeneralAttendanceSectionMatch, ::testing::Values(
    SectionMatchCase{"NoSectionTakesAnEmptyName", u"__NO_SECTION__"_s, u"a"_s, u"  "_s, true},
    SectionMatchCase{"NoSectionTakesTheUnnamed", u"__NO_SECTION__"_s, u"a"_s, u" غير محدد "_s, true},
    SectionMatchCase{"NoSectionLeavesANamedSection", u"__NO_SECTION__"_s, u""_s, u"أ"_s, false},
    SectionMatchCase{"TheSameIdMatches", u"section:a:أ"_s, u" a "_s, u"ب"_s, true},
    SectionMatchCase{"TheSameNameUnderAnotherIdMatches", u"section:a:أ"_s, u"b"_s, u" أ "_s, true},
    SectionMatchCase{"AnotherIdAndNameDoNot", u"section:a:أ"_s, u"b"_s, u"ب"_s, false},
    SectionMatchCase{"ANameHoldingAColonIsJoinedAgain", u"section:x:أ:ب"_s, u"y"_s, u"أ:ب"_s, true},
    SectionMatchCase{"AKeyWithoutIdMatchesByNameOnly", u"section::أ"_s, u""_s, u"أ"_s, true},
    SectionMatchCase{"AKeyWithoutIdLeavesAnotherName", u"section::أ"_s, u""_s, u"ب"_s, false},
    SectionMatchCase{"AKeyOfTwoPiecesMatchesNoOne", u"section:a"_s, u"a"_s, u"a"_s, false},
    SectionMatchCase{"AnUnknownKeyMatchesNoOne", u"other"_s, u"other"_s, u"other"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

const QString kPassword = u"manager-pass-1"_s;
const QString kDay = u"2024-05-02"_s; // the clock's local day; its UTC day is the 1st
const QString kSchool1 = u"مدرسة النور"_s;
const QString kSchool2 = u"مدرسة الأمل"_s;
const QString kSchool3 = u"مدرسة الفرات"_s;
const QString kGrade = u"الأول"_s;

// Gives each test a signed-in manager of three schools, a fixed clock and a navigator window, plus
// helpers that work the page through its widgets. The helpers find widgets by object name, so
// renaming one in the page breaks the tests here. Helpers that start work the page finishes later
// connect to its signal first and then wait, since a signal sent before the connection would be
// missed.
class GeneralAttendanceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedSchool(u"s1"_s, kSchool1);
        seedSchool(u"s2"_s, kSchool2);
        seedSchool(u"s3"_s, kSchool3);
        seedAccount(u"manager1"_s, kPassword,
                    {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", QJsonArray{"s1", "s2", "s3"}}});
        signInAs(u"manager1"_s, kPassword);
        // 00:30 of 2 May in the fixed zone.
        NorvoClock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(21, 30), Qt::UTC).toMSecsSinceEpoch() * 1000; });
        // The window is rebuilt for each test and starts with an empty bottom page, so the page
        // under test is pushed onto a stack that already has something below it.
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    void TearDown() override
    {
        // The shared key holds a plain pointer to this window, so it is cleared before the window
        // is destroyed and cannot be left pointing at freed memory.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        // The source is set through a static call and would outlast the fixture, so it is taken
        // away here rather than carried into the next test.
        NorvoClock::setSource({});
        UiTest::TearDown();
    }

    static void seedSchool(const QString &id, const QString &name)
    {
        StandIn::seedDocument(u"schools"_s, id, {{"name", name}});
    }

    // A student of s1 in the first grade unless given; with an account, its users record too.
    static void seedStudent(const QString &id, QJsonObject fields)
    {
        // A default is added only where the key is missing. A field given as blank stays blank,
        // which is how a test seeds a student whose grade name is just spaces.
        for (const auto &[key, value] : {std::pair<QString, QJsonValue>{u"schoolId"_s, u"s1"_s},
                                         {u"gradeName"_s, kGrade},
                                         {u"fullName"_s, u"طالب "_s + id}}) {
            if (!fields.contains(key))
                fields.insert(key, value);
        }
        StandIn::seedDocument(u"students"_s, id, fields);
        // The users record is stored under the trimmed id: st1's " acc-st1 " becomes "acc-st1",
        // the form the pushes are expected to address. A student without an account id gets no
        // such record.
        const QString uid = fields.value(u"userUid"_s).toString().trimmed();
        if (!uid.isEmpty())
            StandIn::seedDocument(u"users"_s, uid,
                                  {{"uid", uid}, {"role", "student"}, {"schoolId", fields.value(u"schoolId"_s)}});
    }

    // Three students of section "أ" of s1: st1 and st2 with accounts, st3 without.
    static void seedSectionA()
    {
        // Only st1 has spaces around its account id and only st1 has a gradeId, so the save test
        // can check both the trimming and the row of a student without a gradeId. The full names
        // run in the same order as the ids.
        seedStudent(u"st1"_s, {{"fullName", "أحمد"}, {"userUid", " acc-st1 "}, {"sectionId", "a1"},
                               {"sectionName", "أ"}, {"gradeId", "g1"}});
        seedStudent(u"st2"_s, {{"fullName", "بلال"}, {"userUid", "acc-st2"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
        seedStudent(u"st3"_s, {{"fullName", "جمال"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    }

    // The row id is built by the page's own function, so a seeded row is the very one the page
    // reads and overwrites. The id is always made for school s1, whatever schoolId the fields
    // hold.
    static void seedRow(const QString &studentId, const QString &day, QJsonObject fields)
    {
        StandIn::seedDocument(u"attendance"_s, Page::dailyRowId(u"s1"_s, studentId, day), fields);
    }

    static QVariantMap storedRow(const QString &studentId, const QString &day = kDay)
    {
        return stored(u"attendance"_s, Page::dailyRowId(u"s1"_s, studentId, day));
    }

    // An empty scope stands for every school. The wait lets the push animation end, so later
    // lookups and taps meet a page at rest. The page is handed to the navigator, and the tests
    // never delete the returned pointer.
    Page *open(QStringList scope = {})
    {
        auto *page = new Page(std::move(scope));
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Returns key and label pairs in field order. A field that is not shown and a field without
    // entries both give an empty list, so tests can wait for a non-empty one without checking for
    // the field first.
    static QList<std::pair<QString, QString>> entries(QWidget *page, const QString &name)
    {
        QList<std::pair<QString, QString>> out;
        if (auto *box = findShown<QComboBox>(page, name))
            for (int i = 0; i < box->count(); ++i)
                out.append({box->itemData(i).toString(), box->itemText(i)});
        return out;
    }

    static QString shownChoice(QWidget *page, const QString &name)
    {
        auto *box = findShown<QComboBox>(page, name);
        return box ? box->currentText() : QString();
    }

    // Picks the entry of that label (or key) once the live list offers it.
    static bool choose(QWidget *page, const QString &name, const QString &text)
    {
        QComboBox *box = nullptr;
        int index = -1;
        // The field is looked up afresh on every try, because it may not be shown yet or may not
        // have its entries. The label is tried before the key, so two sections both labelled "أ"
        // can only be told apart by passing the key, such as "section:a2:أ".
        const bool offered = waitUntil([&] {
            box = findShown<QComboBox>(page, name);
            index = box ? box->findText(text) : -1;
            if (box && index < 0)
                index = box->findData(text);
            return index >= 0;
        });
        if (!offered)
            return false;
        // Qt sends activated only when a user picks an entry, not when code sets the index, so the
        // helper sends it by hand to act as a real choice.
        box->setCurrentIndex(index);
        emit box->activated(index);
        return true;
    }

    // Chooses school, grade and section in the register and waits for its list.
    static bool chooseRegister(Page *page, const QString &school, const QString &grade, const QString &section)
    {
        // The connection lives as long as the page, longer than this call, so the lambda shares
        // ownership of the flag instead of referring to a local variable. The choices are chained
        // in this order because each one decides what the next field offers, and the first that
        // fails stops the rest.
        auto shown = std::make_shared<bool>(false);
        QObject::connect(page, &Page::studentsShown, page, [shown] { *shown = true; });
        return choose(page, u"generalAttendanceSchool"_s, school) && choose(page, u"generalAttendanceGrade"_s, grade)
            && choose(page, u"generalAttendanceSection"_s, section) && waitUntil([&] { return *shown; });
    }

    // Needs seedSectionA to have run first, since otherwise the section is never offered and the
    // call returns false after waiting.
    static bool chooseSectionA(Page *page) { return chooseRegister(page, kSchool1, kGrade, u"أ"_s); }

    // The ids of the register's student rows, in list order.
    static QStringList listed(QWidget *page)
    {
        QStringList ids;
        // Cards are found by name prefix, and the student id is what follows it. The second lookup
        // keeps only a card that is the shown one of its name, so hidden cards do not count as
        // listed.
        for (QWidget *card : page->findChildren<QWidget *>(QRegularExpression(u"^generalAttendanceStudent_"_s)))
            if (findShown(page, card->objectName()) == card)
                ids << card->objectName().mid(QStringLiteral("generalAttendanceStudent_").size());
        return ids;
    }

    static QString shownStatus(QWidget *page, const QString &studentId)
    {
        auto *box = findShown<QComboBox>(page, u"generalAttendanceStatus_"_s + studentId);
        return box ? box->currentText() : QString();
    }

    static void setStatus(QWidget *page, const QString &studentId, const QString &word)
    {
        // The assertion needs a function returning void and leaves only this helper; the calling
        // test goes on with the failure recorded. The word must be one the field offers.
        auto *box = findShown<QComboBox>(page, u"generalAttendanceStatus_"_s + studentId);
        ASSERT_NE(box, nullptr) << studentId.toStdString();
        const int index = box->findText(word);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // Presses the save button and waits for the save to end; the message it left.
    QString save(Page *page)
    {
        // Each call has its own flag and connection, so a page can be saved several times in one
        // test and an earlier save cannot end the wait of a later one.
        auto ended = std::make_shared<bool>(false);
        QObject::connect(page, &Page::saveEnded, page, [ended] { *ended = true; });
        auto *button = findShown<QPushButton>(page, u"generalAttendanceSave"_s);
        // This function returns a value, so the fatal assertions cannot be used here; the failure
        // is recorded and the early return avoids a null button.
        EXPECT_NE(button, nullptr);
        if (!button)
            return {};
        // The label is checked before every press, so a save can start only from the button's idle
        // text.
        EXPECT_EQ(button->text(), u"حفظ حضور اليوم"_s);
        tap(button);
        EXPECT_TRUE(waitUntil([&] { return *ended; }));
        return NorvoSnackBar::currentText(window.get());
    }

    void pickDate(Page *page, QDate day)
    {
        tap(findShown(page, u"generalAttendanceDate"_s));
        QDialog *dialog = nullptr;
        // The picker opens some time after the tap, so it is polled for by name and the pointer is
        // kept from the try that found it.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        // Waits only for the date text. The student list may be redrawn later, so callers connect
        // to studentsShown before calling this and wait for it afterwards.
        ASSERT_TRUE(waitUntil([&] { return shownText(page, u"generalAttendanceDateText"_s) == day.toString(u"yyyy-MM-dd"_s); }));
    }

    static QList<QJsonObject> pushBodies()
    {
        // Holds every push since the test began, not just those of the last save, so tests with
        // several saves must count them together.
        QList<QJsonObject> out;
        for (const QJsonValue &push : StandIn::pushes())
            out << push.toObject().value(u"body"_s).toObject();
        return out;
    }

    std::unique_ptr<NorvoNavigator> window;
    // As a member it exists before SetUp runs and outlasts TearDown, so the page opens, saves and
    // closes in one zone.
    FixedTimeZone zone;
};

// --- Fields

struct ScopeCase
{
    const char *name;
    QStringList scope;
    QStringList offered;
};

void PrintTo(const ScopeCase &c, std::ostream *os) { *os << c.name; }

// The fixture already derives from GoogleTest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base and make its members ambiguous.
class GeneralAttendanceScope : public GeneralAttendanceTest, public ::testing::WithParamInterface<ScopeCase>
{
};

TEST_P(GeneralAttendanceScope, OffersTheAllowedSchoolsByNameOnBothTabs)
{
    Page *page = open(GetParam().scope);
    auto *tabs = find<QTabWidget>(page, u"generalAttendanceTabs"_s);
    for (const QString &field : {u"generalAttendanceSchool"_s, u"generalAttendanceSummarySchool"_s}) {
        SCOPED_TRACE(field.toStdString());
        // The school field of a tab is found only while it is shown, so its tab is brought to the
        // front first: 0 is the register, 1 the record.
        tabs->setCurrentIndex(field == u"generalAttendanceSchool"_s ? 0 : 1);
        ASSERT_TRUE(waitUntil([&] { return findShown<QComboBox>(page, field) != nullptr; }));
        QStringList names;
        for (const auto &[id, name] : entries(page, field))
            names << name;
        EXPECT_EQ(names, GetParam().offered);
    }
}

// The order expected is by name, not by id. After the shared beginning the names go on with أ, ف
// and ن, so the schools come as s2, s3, s1, and a scope of s1 and s3 is offered as s3 first.
INSTANTIATE_TEST_SUITE_P(Scopes, GeneralAttendanceScope, ::testing::Values(
    ScopeCase{"NoneMeansEverySchool", {}, {kSchool2, kSchool3, kSchool1}},
    ScopeCase{"One", {u"s2"_s}, {kSchool2}},
    ScopeCase{"Two", {u"s1"_s, u"s3"_s}, {kSchool3, kSchool1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GeneralAttendanceTest, SectionChoicesNameTheSectionsAndTheGradeWithoutOne)
{
    // Students a and b share a label under different ids, d carries the placeholder name and e no
    // section at all. Students f and g belong to another grade and another school, so their
    // sections must not appear.
    seedStudent(u"a"_s, {{"sectionId", "a1"}, {"sectionName", " أ "}});
    seedStudent(u"b"_s, {{"sectionId", "a2"}, {"sectionName", "أ"}});
    seedStudent(u"c"_s, {{"sectionId", "b1"}, {"sectionName", "ب"}});
    seedStudent(u"d"_s, {{"sectionId", "x"}, {"sectionName", "غير محدد"}});
    seedStudent(u"e"_s, {});
    seedStudent(u"f"_s, {{"gradeName", "الثاني"}, {"sectionId", "z"}, {"sectionName", "ج"}});
    seedStudent(u"g"_s, {{"schoolId", "s2"}, {"sectionId", "y"}, {"sectionName", "د"}});
    Page *page = open();
    ASSERT_TRUE(choose(page, u"generalAttendanceSchool"_s, kSchool1));
    ASSERT_TRUE(choose(page, u"generalAttendanceGrade"_s, kGrade));
    EXPECT_EQ(entries(page, u"generalAttendanceGrade"_s),
              (QList<std::pair<QString, QString>>{{kGrade, kGrade}, {u"الثاني"_s, u"الثاني"_s}}));
    ASSERT_TRUE(waitUntil([&] { return !entries(page, u"generalAttendanceSection"_s).isEmpty(); }));
    // The spaces around a's section name are gone from both key and label. Students d and e share
    // a single entry for no section, and it comes last.
    EXPECT_EQ(entries(page, u"generalAttendanceSection"_s),
              (QList<std::pair<QString, QString>>{{u"section:a1:أ"_s, u"أ"_s},
                                                  {u"section:a2:أ"_s, u"أ"_s},
                                                  {u"section:b1:ب"_s, u"ب"_s},
                                                  {u"__NO_SECTION__"_s, u"بدون شعبة"_s}}));

    // A counter rather than a flag, because two lists are awaited in turn and the second wait must
    // not be met by the first list.
    auto shown = std::make_shared<int>(0);
    QObject::connect(page, &Page::studentsShown, page, [shown] { ++*shown; });
    ASSERT_TRUE(choose(page, u"generalAttendanceSection"_s, u"بدون شعبة"_s));
    ASSERT_TRUE(waitUntil([&] { return *shown == 1; }));
    // Student d is listed although it has a section id "x": the placeholder name alone puts it
    // among those without a section.
    EXPECT_EQ(listed(page), (QStringList{u"d"_s, u"e"_s}));
    // Either section named "أ" lists both: the other one's student matches by name.
    ASSERT_TRUE(choose(page, u"generalAttendanceSection"_s, u"section:a2:أ"_s));
    ASSERT_TRUE(waitUntil([&] { return *shown == 2; }));
    EXPECT_EQ(listed(page), (QStringList{u"a"_s, u"b"_s}));
}

// The grade field lists the school's grade names as its students change, in plain text order.
TEST_F(GeneralAttendanceTest, TheGradeFieldFollowsTheSchoolsStudents)
{
    // The padded name must appear trimmed, the blank one must add no entry, and the grade of the
    // other school must stay out.
    seedStudent(u"a"_s, {{"gradeName", " الثاني "}});
    seedStudent(u"b"_s, {{"gradeName", "  "}});
    seedStudent(u"c"_s, {{"schoolId", "s2"}, {"gradeName", "الخامس"}});
    Page *page = open();
    ASSERT_TRUE(choose(page, u"generalAttendanceSchool"_s, kSchool1));
    const auto grades = [&] {
        QStringList names;
        for (const auto &[key, label] : entries(page, u"generalAttendanceGrade"_s))
            names << key;
        return names;
    };
    ASSERT_TRUE(waitUntil([&] { return grades() == QStringList{u"الثاني"_s}; })) << grades().join(u", "_s).toStdString();

    seedStudent(u"d"_s, {});                                   // the first grade
    seedStudent(u"e"_s, {{"schoolId", "s2"}, {"gradeName", "السادس"}});
    EXPECT_TRUE(waitUntil([&] { return grades() == QStringList{u"الأول"_s, u"الثاني"_s}; }))
        << grades().join(u", "_s).toStdString();
    // Student a was the last one in that grade at this school, so the grade itself must leave the
    // field, not just the student.
    seedStudent(u"a"_s, {{"schoolId", "s2"}, {"gradeName", "الثاني"}}); // moved to another school
    EXPECT_TRUE(waitUntil([&] { return grades() == QStringList{u"الأول"_s}; })) << grades().join(u", "_s).toStdString();
}

// The list is drawn anew from the grade's students as they are when it is drawn, not as they were
// when the section was chosen, and it does not change on its own in between.
TEST_F(GeneralAttendanceTest, ARedrawnListHasTheSectionsStudentsOfThatMoment)
{
    seedSectionA();
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    EXPECT_EQ(listed(page), (QStringList{u"st1"_s, u"st2"_s, u"st3"_s}));

    seedStudent(u"st4"_s, {{"fullName", "دانة"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedStudent(u"st2"_s, {{"fullName", "بلال"}, {"sectionId", "b1"}, {"sectionName", "ب"}});
    // The second section appears only once st2's move, the later of the two writes, has reached
    // the page. Waiting for it gives the next check its meaning: the list stayed the same although
    // the new data had arrived.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"generalAttendanceSection"_s).size() == 2; }));
    EXPECT_EQ(listed(page), (QStringList{u"st1"_s, u"st2"_s, u"st3"_s}));

    const auto shown = std::make_shared<bool>(false);
    QObject::connect(page, &Page::studentsShown, page, [shown] { *shown = true; });
    pickDate(page, QDate(2024, 5, 3));
    ASSERT_TRUE(waitUntil([&] { return *shown; }));
    // The new date caused the redraw. Now st2 is gone and st4 has joined, in its place by name.
    EXPECT_EQ(listed(page), (QStringList{u"st1"_s, u"st3"_s, u"st4"_s}));
}

TEST_F(GeneralAttendanceTest, ChangingAChoiceClearsWhatHangsOnIt)
{
    seedSectionA();
    seedStudent(u"st4"_s, {{"sectionId", "b1"}, {"sectionName", "ب"}});
    seedStudent(u"st5"_s, {{"gradeName", "الثاني"}, {"sectionId", "c1"}, {"sectionName", "ج"}});
    seedStudent(u"st6"_s, {{"schoolId", "s2"}, {"sectionId", "d1"}, {"sectionName", "د"}});
    Page *page = open();
    // The page must open on the local day, 2 May, while it is still 1 May in UTC.
    EXPECT_EQ(shownText(page, u"generalAttendanceDateText"_s), kDay);
    ASSERT_TRUE(chooseSectionA(page));
    EXPECT_EQ(listed(page), (QStringList{u"st1"_s, u"st2"_s, u"st3"_s}));
    // Connected after the first list was shown, so the counts below start at the first redraw and
    // each step waits for its own number.
    const auto shownCount = std::make_shared<int>(0);
    QObject::connect(page, &Page::studentsShown, page, [shownCount] { ++*shownCount; });

    // A new date keeps the choice and clears the statuses.
    setStatus(page, u"st1"_s, Page::kAbsent);
    pickDate(page, QDate(2024, 5, 3));
    ASSERT_TRUE(waitUntil([&] { return *shownCount == 1; }));
    EXPECT_EQ(shownChoice(page, u"generalAttendanceSection"_s), u"أ"_s);
    // Nothing was saved, and a student without a stored row for the day is shown as present.
    EXPECT_EQ(shownStatus(page, u"st1"_s), Page::kPresent);

    // A new section clears the statuses.
    setStatus(page, u"st1"_s, Page::kExcused);
    ASSERT_TRUE(choose(page, u"generalAttendanceSection"_s, u"ب"_s));
    ASSERT_TRUE(waitUntil([&] { return *shownCount == 2; }));
    EXPECT_EQ(listed(page), QStringList{u"st4"_s});
    ASSERT_TRUE(choose(page, u"generalAttendanceSection"_s, u"أ"_s));
    ASSERT_TRUE(waitUntil([&] { return *shownCount == 3; }));
    EXPECT_EQ(shownStatus(page, u"st1"_s), Page::kPresent);

    // A new grade clears the section choice and the list.
    setStatus(page, u"st1"_s, Page::kAbsent);
    ASSERT_TRUE(choose(page, u"generalAttendanceGrade"_s, u"الثاني"_s));
    // The old grade had two sections and the new one has one, so a size of one tells that the
    // field now belongs to the new grade.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"generalAttendanceSection"_s).size() == 1; }));
    // The wait above has shown that the field is there, so an empty text means that no section is
    // chosen, not that the field is missing.
    EXPECT_EQ(shownChoice(page, u"generalAttendanceSection"_s), QString());
    EXPECT_TRUE(listed(page).isEmpty());
    // The student's row is no longer on screen, so the page itself is asked. It must have dropped
    // the mark instead of keeping it for a later save.
    EXPECT_EQ(page->statusOf(u"st1"_s), Page::kPresent);

    // A new school clears the grade, the section field and the list.
    ASSERT_TRUE(choose(page, u"generalAttendanceSection"_s, u"ج"_s));
    ASSERT_TRUE(waitUntil([&] { return *shownCount == 4; }));
    setStatus(page, u"st5"_s, Page::kAbsent);
    ASSERT_TRUE(choose(page, u"generalAttendanceSchool"_s, kSchool2));
    // The first school has two grades and this one has one, so the size again tells when the new
    // school's students have arrived.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"generalAttendanceGrade"_s).size() == 1; }));
    EXPECT_EQ(shownChoice(page, u"generalAttendanceGrade"_s), QString());
    // A new grade leaves the section field in place with other entries, but a new school takes it
    // away until a grade is chosen.
    EXPECT_EQ(findShown<QComboBox>(page, u"generalAttendanceSection"_s), nullptr);
    EXPECT_TRUE(listed(page).isEmpty());
    EXPECT_EQ(page->statusOf(u"st5"_s), Page::kPresent);
}

// --- Save

TEST_F(GeneralAttendanceTest, SavingMergesEveryRowAndPushesTheNewlyAbsentAndExcused)
{
    seedSectionA();
    // A row of the day written before: its other fields stay.
    seedRow(u"st3"_s, kDay, {{"schoolId", "s1"}, {"status", "حاضر"}, {"note", "وصل متأخراً"}, {"studentName", "اسم قديم"}});
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    setStatus(page, u"st1"_s, Page::kAbsent);
    setStatus(page, u"st2"_s, Page::kExcused);
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);

    const QVariantMap first = storedRow(u"st1"_s);
    // The whole map is compared, so an added or missing field fails the test as well. The date is
    // the local day, 2 May, while updatedAt is the same instant in UTC and therefore reads 1 May.
    const QVariantMap expected{{u"studentId"_s, u"st1"_s},   {u"studentName"_s, u"أحمد"_s},
                               {u"schoolId"_s, u"s1"_s},     {u"schoolName"_s, kSchool1},
                               {u"gradeId"_s, u"g1"_s},      {u"gradeName"_s, kGrade},
                               {u"sectionId"_s, u"a1"_s},    {u"sectionName"_s, u"أ"_s},
                               {u"date"_s, kDay},            {u"status"_s, Page::kAbsent},
                               {u"attendanceType"_s, u"dailyGeneral"_s}, {u"source"_s, u"manager"_s},
                               {u"updatedAt"_s, u"2024-05-01T21:30:00.000Z"_s}};
    EXPECT_EQ(first, expected) << NorvoJson::serialize(first).toStdString();
    EXPECT_EQ(storedRow(u"st2"_s).value(u"status"_s), Page::kExcused);
    EXPECT_EQ(storedRow(u"st2"_s).value(u"gradeId"_s), QString());
    // Student st3 was not touched, yet its row is written too: the old name is replaced from the
    // student record, while the note, which the register does not write, survives the merge.
    const QVariantMap third = storedRow(u"st3"_s);
    EXPECT_EQ(third.value(u"status"_s), Page::kPresent);
    EXPECT_EQ(third.value(u"note"_s), u"وصل متأخراً"_s);
    EXPECT_EQ(third.value(u"studentName"_s), u"جمال"_s);

    const QList<QJsonObject> bodies = pushBodies();
    // One push for the absent and one for the excused, in that order; the present student causes
    // none.
    ASSERT_EQ(bodies.size(), 2);
    const QRegularExpression absenceId(u"^managerAbsence_\\d{16}_2024-05-02$"_s);
    const QRegularExpression leaveId(u"^managerLeave_\\d{16}_2024-05-02$"_s);
    EXPECT_EQ(bodies[0].value(u"external_ids"_s).toArray(), QJsonArray{u"acc-st1"_s});
    EXPECT_EQ(bodies[0].value(u"title"_s), u"تنبيه غياب"_s);
    EXPECT_EQ(bodies[0].value(u"message"_s), u"تم تسجيل غيابك من إدارة المدرسة ليوم 2024-05-02."_s);
    // The event id is taken out and matched by its pattern, so what remains can be compared
    // exactly.
    QJsonObject data = bodies[0].value(u"data"_s).toObject();
    EXPECT_TRUE(absenceId.match(data.take(u"eventId"_s).toString()).hasMatch());
    EXPECT_EQ(data, (QJsonObject{{"type", "managerAbsence"}, {"senderRole", "manager"}, {"schoolId", "s1"},
                                 {"date", "2024-05-02"}}));
    EXPECT_EQ(bodies[1].value(u"external_ids"_s).toArray(), QJsonArray{u"acc-st2"_s});
    EXPECT_EQ(bodies[1].value(u"title"_s), u"تم تسجيل إجازة"_s);
    EXPECT_EQ(bodies[1].value(u"message"_s), u"تم تسجيل إجازة لك من إدارة المدرسة ليوم 2024-05-02."_s);
    data = bodies[1].value(u"data"_s).toObject();
    EXPECT_TRUE(leaveId.match(data.take(u"eventId"_s).toString()).hasMatch());
    EXPECT_EQ(data.value(u"type"_s), u"managerLeave"_s);

    // No notice record is written for these pushes.
    StandIn::Request r;
    // Asks the store directly with the service key, so the answer does not hang on what the
    // signed-in manager may read.
    r.path = u"/rest/v1/norvo_documents?select=path&collection_path=eq.notifications"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    EXPECT_EQ(StandIn::http(r).array().size(), 0);
}

TEST_F(GeneralAttendanceTest, AReopenedDayShowsItsStoredStatusesAndAnUnchangedSaveKeepsThem)
{
    seedSectionA();
    seedStudent(u"st4"_s, {{"fullName", "دانة"}, {"userUid", "acc-st4"}, {"sectionId", "a1"}, {"sectionName", "أ"}});
    seedRow(u"st1"_s, kDay, {{"status", " غائب "}, {"attendanceType", "dailyGeneral"}, {"schoolId", "s1"}, {"date", kDay}});
    seedRow(u"st2"_s, kDay, {{"status", "مجاز"}, {"attendanceType", "dailyGeneral"}, {"schoolId", "s1"}, {"date", kDay}});
    // Another day's row says nothing about this day.
    seedRow(u"st3"_s, u"2024-05-01"_s,
            {{"status", "غائب"}, {"attendanceType", "dailyGeneral"}, {"schoolId", "s1"}, {"date", "2024-05-01"}});
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    EXPECT_EQ(shownStatus(page, u"st1"_s), Page::kAbsent);
    EXPECT_EQ(shownStatus(page, u"st2"_s), Page::kExcused);
    EXPECT_EQ(shownStatus(page, u"st3"_s), Page::kPresent);
    saveScreenshot(page->window(), u"general_attendance_register"_s);

    // Both marks equal what is already stored, so nobody is newly absent or excused and nothing is
    // pushed. The padded " غائب " counts as the same status and is stored without its spaces.
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(storedRow(u"st1"_s).value(u"status"_s), Page::kAbsent);
    EXPECT_EQ(storedRow(u"st2"_s).value(u"status"_s), Page::kExcused);

    // Absent to excused gets the excused push; present to absent the absence push, to that student alone.
    setStatus(page, u"st1"_s, Page::kExcused);
    setStatus(page, u"st4"_s, Page::kAbsent);
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);
    const QList<QJsonObject> bodies = pushBodies();
    // The first save pushed nothing, so both bodies belong to this one. The absence push comes
    // first although st4 is last in the list: the order goes by kind, not by student.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0].value(u"external_ids"_s).toArray(), QJsonArray{u"acc-st4"_s});
    EXPECT_EQ(bodies[0].value(u"data"_s).toObject().value(u"type"_s), u"managerAbsence"_s);
    EXPECT_EQ(bodies[1].value(u"external_ids"_s).toArray(), QJsonArray{u"acc-st1"_s});
    EXPECT_EQ(bodies[1].value(u"data"_s).toObject().value(u"type"_s), u"managerLeave"_s);

    // "تحديد الكل حاضر" sets every listed student present; saved, no push.
    tap(findShown<QPushButton>(page, u"generalAttendanceAllPresent"_s));
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s, u"st4"_s})
        EXPECT_EQ(shownStatus(page, id), Page::kPresent) << id.toStdString();
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);
    // Still the two pushes from before, since turning a student back to present sends none.
    EXPECT_EQ(StandIn::pushes().size(), 2);
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s, u"st4"_s})
        EXPECT_EQ(storedRow(id).value(u"status"_s), Page::kPresent) << id.toStdString();
}

TEST_F(GeneralAttendanceTest, ANewlyAbsentStudentWithoutAnAccountIsSavedButNotPushed)
{
    seedSectionA();
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    setStatus(page, u"st3"_s, Page::kAbsent);
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);
    EXPECT_EQ(storedRow(u"st3"_s).value(u"status"_s), Page::kAbsent);
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    setStatus(page, u"st1"_s, Page::kAbsent);
    setStatus(page, u"st2"_s, Page::kAbsent);
    EXPECT_EQ(save(page), u"تم حفظ حضور اليوم بالكامل"_s);
    const QList<QJsonObject> bodies = pushBodies();
    // Student st3 is still marked absent but was stored so by the first save, so only st1 and st2
    // are new, and they share one push.
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].value(u"external_ids"_s).toArray(), (QJsonArray{u"acc-st1"_s, u"acc-st2"_s}));
}

TEST_F(GeneralAttendanceTest, AFailedPushAfterTheCommitKeepsTheRowsAndSkipsTheExcusedPush)
{
    seedSectionA();
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    setStatus(page, u"st1"_s, Page::kAbsent);
    setStatus(page, u"st2"_s, Page::kExcused);
    // Only one request is made to fail, and the absence push goes first and uses it up. Had the
    // excused push been tried afterwards it would have gone through and been recorded, so the
    // empty list below shows that it was skipped.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 503);
    EXPECT_EQ(save(page), u"حدث خطأ أثناء الحفظ: تعذر إرسال الإشعار (رمز 503)"_s);
    EXPECT_EQ(storedRow(u"st1"_s).value(u"status"_s), Page::kAbsent);
    EXPECT_EQ(storedRow(u"st2"_s).value(u"status"_s), Page::kExcused);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    // A failed save must give the button back with its idle label, so the manager can press it
    // again.
    auto *button = findShown<QPushButton>(page, u"generalAttendanceSave"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), u"حفظ حضور اليوم"_s);
}

TEST_F(GeneralAttendanceTest, AFailedReadOfTheStoredRowsWritesNothing)
{
    seedSectionA();
    Page *page = open();
    ASSERT_TRUE(chooseSectionA(page));
    setStatus(page, u"st1"_s, Page::kAbsent);
    // Set only after the list is shown, so that the failing read is the save's own and not one
    // that fills the page. Limiting it to GET leaves writes able to succeed, so missing rows mean
    // that none was attempted.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    const QString message = save(page);
    EXPECT_TRUE(message.startsWith(u"حدث خطأ أثناء الحفظ: "_s)) << message.toStdString();
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s})
        EXPECT_TRUE(storedRow(id).isEmpty()) << id.toStdString();
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// --- Header

TEST_F(GeneralAttendanceTest, ThePdfButtonOpensTheExportOptionsWithTheAllowedSchools)
{
    Page *page = open({u"s1"_s, u"s2"_s});
    auto *alerts = findShown<QToolButton>(page, u"generalAttendanceAlerts"_s);
    ASSERT_NE(alerts, nullptr);
    EXPECT_EQ(alerts->toolTip(), u"تنبيهات الغياب"_s);
    auto *pdf = findShown<QToolButton>(page, u"generalAttendancePdf"_s);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->toolTip(), u"تصدير PDF"_s);
    tap(pdf);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"pdfExportOptions"_s)) != nullptr; }));
    // The dialog offers the page's own scope, ordered by name: s3 is left out and s2 comes before
    // s1.
    EXPECT_EQ(entries(dialog, u"pdfExportSchool"_s),
              (QList<std::pair<QString, QString>>{{u"s2"_s, kSchool2}, {u"s1"_s, kSchool1}}));
    findShown<QPushButton>(dialog, u"pdfExportCancel"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"pdfExportOptions"_s); }));
    EXPECT_EQ(window->top(), page);
}

// --- Record tab

TEST_F(GeneralAttendanceTest, TheRecordTabCountsTheGradesDailyRowsOfEveryDayLive)
{
    seedStudent(u"st1"_s, {{"fullName", "أحمد"}, {"sectionId", "a1"}, {"sectionName", " أ "}});
    seedStudent(u"st2"_s, {{"fullName", "بلال"}});
    seedStudent(u"st9"_s, {{"gradeName", "الثاني"}});
    // The grade name in the row is a separate argument, so a row can disagree with the grade of
    // its student's record.
    const auto row = [](const QString &student, const QString &day, const QString &status, const QString &grade = kGrade) {
        seedRow(student, day, {{"studentId", student}, {"schoolId", "s1"}, {"gradeName", grade}, {"date", day},
                               {"status", status}, {"attendanceType", "dailyGeneral"}});
    };
    row(u"st1"_s, u"2024-04-28"_s, Page::kPresent);
    row(u"st1"_s, u"2024-04-29"_s, Page::kAbsent);
    row(u"st1"_s, u"2024-04-30"_s, Page::kAbsent);
    row(u"st1"_s, u"2024-05-01"_s, Page::kExcused);
    row(u"st1"_s, u"2024-04-27"_s, u"متأخر"_s);          // no such word: not counted
    row(u"st2"_s, u"2024-04-28"_s, Page::kAbsent, u"الثاني"_s); // saved under another grade name
    row(u"st9"_s, u"2024-04-28"_s, Page::kAbsent);       // a student of another grade
    // A lesson row of the same student is no daily row.
    StandIn::seedDocument(u"attendance"_s, u"lesson_t1_st2"_s,
                          {{"studentId", "st2"}, {"schoolId", "s1"}, {"gradeName", kGrade}, {"status", "غائب"}});

    Page *page = open();
    // The register is set to a different school than the record tab will use, so the last check
    // can tell whether one tab's choice leaks into the other.
    ASSERT_TRUE(choose(page, u"generalAttendanceSchool"_s, kSchool2));
    auto *tabs = find<QTabWidget>(page, u"generalAttendanceTabs"_s);
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(choose(page, u"generalAttendanceSummarySchool"_s, kSchool1));
    ASSERT_TRUE(choose(page, u"generalAttendanceSummaryGrade"_s, kGrade));

    // The chips have the same names on every card, so they are looked up inside the student's own
    // card. A card that is not shown gives an empty list, which the wait below relies on.
    const auto chips = [&](const QString &id) {
        QStringList texts;
        QWidget *card = findShown(page, u"generalAttendanceSummaryStudent_"_s + id);
        if (card)
            for (const QString &name : {u"generalAttendanceSummaryPresent"_s, u"generalAttendanceSummaryAbsent"_s,
                                        u"generalAttendanceSummaryExcused"_s})
                texts << shownText(card, name);
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return !chips(u"st1"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"generalAttendanceSummaryTitle"_s), u"ملخص حضور طلاب الأول"_s);
    // Student st9 is not counted: a row saved under this grade's name does not bring in a student
    // whose own record names another grade.
    EXPECT_EQ(shownText(page, u"generalAttendanceSummaryCount"_s), u"عدد الطلاب: 2"_s);
    // The five rows of st1 give one present, two absent and one excused, and the unknown word adds
    // to none. None of them is dated the current day, so the totals are not tied to the register's
    // date.
    EXPECT_EQ(chips(u"st1"_s), (QStringList{u"حاضر 1"_s, u"غائب 2"_s, u"مجاز 1"_s}));
    // Both of st2's rows are left out, the daily one for its grade name and the lesson one for not
    // being a daily row, yet the student is still listed with zeros.
    EXPECT_EQ(chips(u"st2"_s), (QStringList{u"حاضر 0"_s, u"غائب 0"_s, u"مجاز 0"_s}));
    QWidget *first = findShown(page, u"generalAttendanceSummaryStudent_st1"_s);
    EXPECT_EQ(shownText(first, u"generalAttendanceSummarySection"_s), u"الشعبة: أ"_s);
    EXPECT_EQ(find<ExamCommitteeClampedText>(first, u"generalAttendanceSummaryName"_s)->text(), u"أحمد"_s);
    EXPECT_EQ(shownText(findShown(page, u"generalAttendanceSummaryStudent_st2"_s), u"generalAttendanceSummarySection"_s),
              u"الشعبة: بدون شعبة"_s);

    // A row saved meanwhile is counted as it arrives.
    row(u"st2"_s, u"2024-04-29"_s, Page::kExcused);
    EXPECT_TRUE(waitUntil([&] { return chips(u"st2"_s) == QStringList{u"حاضر 0"_s, u"غائب 0"_s, u"مجاز 1"_s}; }))
        << chips(u"st2"_s).join(u", "_s).toStdString();

    // The register's choice stays as it was.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(shownChoice(page, u"generalAttendanceSchool"_s), kSchool2);
}

} // namespace general_attendance_page_test
