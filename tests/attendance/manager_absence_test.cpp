// The reading sides of the manager's daily attendance screen: the absence alerts, the day's absent
// students in their sheet and their PDF, as a signed-in manager of three schools against the
// stand-in, the local zone and the clock fixed.
#include "attendance/manager_absence_service.h"
#include "attendance/manager_absence_views.h"
#include "attendance/manager_absentees_pdf.h"
#include "attendance/manager_general_attendance_page.h"
#include "backend/norvo_backend.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "support/fixed_time_zone.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QDialog>
#include <QTimeZone>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks what a manager reads about absences on two levels: the service calls, whose results are
// flattened to strings and compared whole, and the attendance page, whose buttons are pressed
// until a dialog, a sheet or a PDF preview turns up. The fixture fixes the clock, seeds three
// schools and signs the manager in; a test then seeds the students and rows it needs before it
// loads anything or opens the page. PDFs are judged by the text read back from their bytes. The
// last test needs no fixture and hands groups made by hand straight to the PDF builder.
const QString kAbsenceManager = u"absence_manager"_s;
const QString kAbsencePassword = u"secret-absence-1"_s;
// 09:00 at +03 on 1 May 2024: the register's day.
const QString kAbsenceToday = u"2024-05-01"_s;

// A line's words sorted, so that a line read back from a PDF compares whatever their order; the
// groups of a date count as words (the reader may give them back in the opposite order).
QStringList absenceWords(const QString &text)
{
    // Splitting on the hyphen as well as the space turns 2024-05-01 into 2024, 05 and 01, which
    // sort the same when the reader gives 01-05-2024. The hyphen of a row number such as "1-" goes
    // too, and empty parts are skipped, so neither dashes nor doubled spaces make two lines
    // differ.
    QStringList words = NorvoPdfArabic::comparable(text).split(QRegularExpression(u"[ -]"_s), Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// Every page's lines of a PDF, read back as they show.
struct AbsenteeLines
{
    // The lines of all pages run on in one list, so positions from indexOf can be compared across
    // a page break.
    QStringList lines;
    int pages = 0;

    static AbsenteeLines of(const QByteArray &pdf)
    {
        const NorvoPdfReader reader(pdf);
        return {reader.textLines(), reader.pageCount()};
    }
    // Where a line of exactly these words stands, or -1.
    qsizetype indexOf(const QString &line) const
    {
        // The whole line has to match: one word more or less and it is passed over, so looking for
        // a label alone does not find the label with a value after it. The first match is
        // returned.
        const QStringList wanted = absenceWords(line);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (absenceWords(lines.at(i)) == wanted)
                return i;
        }
        return -1;
    }
    // A std::string because the message stream of an assertion has no operator for a QString.
    std::string dump() const { return lines.join(u"\n"_s).toStdString(); }
};

class ManagerAbsenceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The source returns microseconds, hence the milliseconds times 1000. 06:00 UTC is 09:00
        // at +03, so the date is 1 May in both zones.
        const qint64 now = QDateTime(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        NorvoClock::setSource([now] { return now; });
        seedAccount(kAbsenceManager, kAbsencePassword,
                    {{"role", "manager"}, {"fullName", "مدير الغياب"}, {"schoolIds", QJsonArray{"sch1", "sch2", "sch3"}}});
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}});
        StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"name", "مدرسة الفرات"}});
        StandIn::seedDocument(u"schools"_s, u"sch3"_s, {{"name", "مدرسة دجلة"}});
        signInAs(kAbsenceManager, kAbsencePassword);
    }

    void TearDown() override
    {
        // The key is cleared before the window is destroyed, so it never points at a deleted
        // navigator. The window goes before the clock's source and the base fixture, so no page is
        // still alive when those are taken down.
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    static void seedStudent(const QString &id, const QString &school, const QString &fullName, const QString &grade,
                            QJsonObject more = {})
    {
        // The school's fields are written over whatever "more" holds. An empty name or grade
        // leaves the field out altogether, which is how a test makes a student without a grade or
        // one known only by the "name" field it passes in "more".
        more.insert(u"schoolId"_s, school);
        more.insert(u"schoolName"_s, school == u"sch1"_s ? u"مدرسة النور"_s : u"مدرسة "_s + school);
        if (!fullName.isEmpty())
            more.insert(u"fullName"_s, fullName);
        if (!grade.isEmpty())
            more.insert(u"gradeName"_s, grade);
        StandIn::seedDocument(u"students"_s, id, more);
    }

    // One daily row of the register, as it writes them; more overrides or adds fields.
    static void seedDay(const QString &school, const QString &student, const QString &day, const QString &status,
                        QJsonObject more = {})
    {
        // "more" is laid over the defaults last and does not touch the document id, so a test can
        // spoil one field alone: a studentId of " s2 " is still stored under
        // daily_sch2_s2_2024-05-01.
        QJsonObject row{{"studentId", student}, {"schoolId", school}, {"date", day},
                        {"status", status},     {"attendanceType", "dailyGeneral"}, {"source", "manager"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            row.insert(it.key(), it.value());
        StandIn::seedDocument(u"attendance"_s, u"daily_"_s + school + u'_' + student + u'_' + day, row);
    }

    // count days of that status, from 1 March 2024 on.
    static void seedDays(const QString &school, const QString &student, int count, const QString &status = u"غائب"_s)
    {
        // The days follow one another, so each row gets its own document id. The highest count
        // used here, 25, ends on 25 March and stays clear of the April and May days that tests
        // seed one by one; a count above 31 would run into April.
        for (int i = 0; i < count; ++i)
            seedDay(school, student, QDate(2024, 3, 1).addDays(i).toString(u"yyyy-MM-dd"_s), status);
    }

    static QStringList namesOf(const QList<ManagerAbsenceAlert> &alerts)
    {
        // Name and count go into one string, such as "name:9", so a single comparison covers the
        // order, the names and the counts.
        QStringList names;
        for (const ManagerAbsenceAlert &alert : alerts)
            names << alert.studentName + u':' + QString::number(alert.absenceCount);
        return names;
    }

    // Grade by grade: "grade: name, name".
    static QStringList groupsOf(const ManagerAbsentGroups &groups)
    {
        // The order comes from gradeNames and the students are looked up by grade, so a grade
        // listed without students would still show, as "grade: " with nothing after it.
        QStringList out;
        for (const QString &grade : groups.gradeNames) {
            QStringList names;
            for (const QVariantMap &student : groups.students.value(grade))
                names << ManagerAbsenceService::displayName(student);
            out << grade + u": "_s + names.join(u", "_s);
        }
        return out;
    }

    ManagerGeneralAttendancePage *openPage(QStringList schools)
    {
        // An empty widget lies at the bottom of the stack and the register goes on top of it. The
        // shared key is set before the page is made, so code that reaches the navigator through
        // the key finds this window from the start.
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
        auto *page = new ManagerGeneralAttendancePage(std::move(schools));
        window->push(page);
        // The school list fills only after a read, so waiting for its first entry, besides the end
        // of the animation, keeps a tap from meeting a half-loaded page. EXPECT is used because an
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            auto *school = findShown<QComboBox>(page, u"generalAttendanceSchool"_s);
            return !window->isAnimating() && school && school->count() > 0;
        }));
        return page;
    }

    static void chooseSchool(ManagerGeneralAttendancePage *page, const QString &name)
    {
        // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the
        // signal is emitted by hand for the page to hear of the choice. A name that is not in the
        // list ends this helper alone; the calling test goes on.
        auto *box = findShown<QComboBox>(page, u"generalAttendanceSchool"_s);
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    NorvoBottomSheet *openAbsentSheet(ManagerGeneralAttendancePage *page)
    {
        tap(findShown<QPushButton>(page, u"generalAttendanceAbsentOnly"_s));
        NorvoBottomSheet *sheet = nullptr;
        // The assignment inside the condition keeps the sheet that ended the wait. After a timeout
        // it is null, and the snack bar's text goes into the message because the page reports a
        // failed load there.
        EXPECT_TRUE(waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }))
            << "bar: " << NorvoSnackBar::currentText(page).toStdString();
        return sheet;
    }

    QDialog *openAlerts(ManagerGeneralAttendancePage *page)
    {
        tap(find<QToolButton>(page, u"generalAttendanceAlerts"_s));
        QDialog *dialog = nullptr;
        // The dialog is found by its object name among the open dialogs, not as a child of the
        // page. A timeout returns null here as well.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"absenceAlertsDialog"_s)) != nullptr; }))
            << "bar: " << NorvoSnackBar::currentText(page).toStdString();
        return dialog;
    }

    static QStringList shownTexts(const QWidget *root, const QString &name)
    {
        QStringList texts;
        // findChildren walks the object tree, so the texts come in the order of the widgets'
        // places in it, which the checks on row order rely on. It does not look at visibility, so
        // a hidden label of that name would be included.
        for (const QLabel *label : root->findChildren<QLabel *>(name))
            texts << label->text();
        return texts;
    }

    // sch3 is left out although the account lists it, so a row of sch3 in a result means that the
    // scope was not applied.
    const ManagerAttendanceScope twoSchools{{u"sch1"_s, u"sch2"_s}};
    // As a member the fixed zone is in force before SetUp runs and lasts until after TearDown, so
    // seeding, loading and closing see the same offset.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// Alerts

TEST_F(ManagerAbsenceTest, AlertsStartAtSevenAndNameTheLevelOnlyWhenPassed)
{
    struct Case
    {
        int absences;
        QString subtitle; // empty: no alert
    };
    // The counts sit on and around the levels 7, 14, 19 and 21. The second half of the sentence
    // appears only above a level and names the highest one passed: 8 names 7, 20 names 19 and 25
    // names 21, while 7, 14 and 21 meet a level exactly and get the first half alone. 6 is below
    // the first level and gives no alert.
    const QList<Case> cases{
        {6, {}},
        {7, u"مدرسة النور • الأول\nعدد الغياب أصبح 7 يوماً"_s},
        {8, u"مدرسة النور • الأول\nعدد الغياب أصبح 8 يوماً، وتجاوز حد 7 يوماً"_s},
        {14, u"مدرسة النور • الأول\nعدد الغياب أصبح 14 يوماً"_s},
        {20, u"مدرسة النور • الأول\nعدد الغياب أصبح 20 يوماً، وتجاوز حد 19 يوماً"_s},
        {21, u"مدرسة النور • الأول\nعدد الغياب أصبح 21 يوماً"_s},
        {25, u"مدرسة النور • الأول\nعدد الغياب أصبح 25 يوماً، وتجاوز حد 21 يوماً"_s},
    };
    for (const Case &c : cases) {
        // Each case has a student of its own, st6, st7 and so on, so one load answers all the
        // cases and the lookup below goes by that id.
        const QString id = u"st"_s + QString::number(c.absences);
        seedStudent(id, u"sch1"_s, u"طالب "_s + QString::number(c.absences), u"الأول"_s);
        seedDays(u"sch1"_s, id, c.absences);
    }
    const QList<ManagerAbsenceAlert> alerts = wait(ManagerAbsenceService::loadAlerts(twoSchools));
    for (const Case &c : cases) {
        const auto found = std::find_if(alerts.cbegin(), alerts.cend(), [&](const ManagerAbsenceAlert &a) {
            return a.studentId == u"st"_s + QString::number(c.absences);
        });
        if (c.subtitle.isEmpty()) {
            EXPECT_EQ(found, alerts.cend()) << c.absences;
            continue;
        }
        ASSERT_NE(found, alerts.cend()) << c.absences;
        EXPECT_EQ(found->absenceCount, c.absences);
        EXPECT_EQ(ManagerAbsenceViews::alertSubtitle(*found), c.subtitle) << c.absences;
    }
}

TEST_F(ManagerAbsenceTest, AlertsListTheMostAbsentFirstThenByName)
{
    // a and b tie at 9 and are seeded against the order of their names, and c is seeded last but
    // has the most, so the expected list cannot come from the seeding order.
    seedStudent(u"a"_s, u"sch1"_s, u"سامر"_s, u"الأول"_s);
    seedStudent(u"b"_s, u"sch1"_s, u"باسم"_s, u"الأول"_s);
    seedStudent(u"c"_s, u"sch2"_s, u"زيد"_s, u"الثاني"_s);
    seedDays(u"sch1"_s, u"a"_s, 9);
    seedDays(u"sch1"_s, u"b"_s, 9);
    seedDays(u"sch2"_s, u"c"_s, 15);
    EXPECT_EQ(namesOf(wait(ManagerAbsenceService::loadAlerts(twoSchools))),
              (QStringList{u"زيد:15"_s, u"باسم:9"_s, u"سامر:9"_s}));
}

TEST_F(ManagerAbsenceTest, OnlyTheDailyAbsencesOfAllowedSchoolsCount)
{
    seedStudent(u"a"_s, u"sch1"_s, u"أحمد"_s, u"الأول"_s);
    seedDays(u"sch1"_s, u"a"_s, 7);
    // Neither excused days, nor the lesson rows, nor rows of a school outside the screen's count.
    for (int i = 0; i < 3; ++i) {
        // These are the first three days of April, apart from the seven in March, so a row let in
        // by mistake would raise the count above 7 instead of falling on a day already counted.
        const QString day = QDate(2024, 4, 1).addDays(i).toString(u"yyyy-MM-dd"_s);
        seedDay(u"sch1"_s, u"a"_s, day, u"مجاز"_s);
        StandIn::seedDocument(u"attendance"_s, u"lesson_a_"_s + day,
                              {{"studentId", "a"}, {"schoolId", "sch1"}, {"date", day}, {"status", "غائب"},
                               {"subjectName", "رياضيات"}});
        seedDay(u"sch3"_s, u"a"_s, day, u"غائب"_s);
    }
    // A third school's student is left out even with many absences.
    seedStudent(u"far"_s, u"sch3"_s, u"بعيد"_s, u"الأول"_s);
    seedDays(u"sch3"_s, u"far"_s, 10);

    EXPECT_EQ(namesOf(wait(ManagerAbsenceService::loadAlerts(twoSchools))), QStringList{u"أحمد:7"_s});
    // One allowed school: the reads are filtered on the server by it, with the same result.
    EXPECT_EQ(namesOf(wait(ManagerAbsenceService::loadAlerts({{u"sch1"_s}}))), QStringList{u"أحمد:7"_s});
    // No allowed id: every school the manager may read.
    EXPECT_EQ(namesOf(wait(ManagerAbsenceService::loadAlerts({}))), (QStringList{u"أحمد:10"_s, u"بعيد:10"_s}));
}

TEST_F(ManagerAbsenceTest, TheAlertsDialogShowsTheRowsInOrder)
{
    // The section is stored with spaces around it and has to show trimmed; student b has none, and
    // that part of the subtitle drops out. b's 19 days meet a level exactly, so only a's line says
    // that a level was passed.
    seedStudent(u"a"_s, u"sch1"_s, u"سامر"_s, u"الأول"_s, {{"sectionName", " أ "}});
    seedStudent(u"b"_s, u"sch1"_s, u"باسم"_s, u"الثاني"_s);
    seedDays(u"sch1"_s, u"a"_s, 8);
    seedDays(u"sch1"_s, u"b"_s, 19);
    ManagerGeneralAttendancePage *page = openPage({u"sch1"_s});
    QDialog *dialog = openAlerts(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"absenceAlertsTitle"_s), u"تنبيهات الغياب"_s);
    EXPECT_TRUE(find<QLabel>(dialog, u"absenceAlertsBell"_s));
    EXPECT_EQ(shownTexts(dialog, u"absenceAlertName"_s), (QStringList{u"باسم"_s, u"سامر"_s}));
    EXPECT_EQ(shownTexts(dialog, u"absenceAlertSubtitle"_s),
              (QStringList{u"مدرسة النور • الثاني\nعدد الغياب أصبح 19 يوماً"_s,
                           u"مدرسة النور • الأول • شعبة أ\nعدد الغياب أصبح 8 يوماً، وتجاوز حد 7 يوماً"_s}));
    QList<int> numbers;
    // The number on the avatar is the row's place in the list, so it follows the sorted order and
    // not the order of seeding.
    for (const auto *avatar : dialog->findChildren<TransportNumberedPhotoAvatar *>())
        numbers << avatar->number();
    EXPECT_EQ(numbers, (QList<int>{1, 2}));
    saveScreenshot(dialog, u"absence_alerts"_s);
    find<QPushButton>(dialog, u"absenceAlertsClose"_s)->click();
    EXPECT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"absenceAlertsDialog"_s); }));
}

TEST_F(ManagerAbsenceTest, WithoutAlertsTheDialogSaysSo)
{
    // Six absences stay one below the first level. The dialog opens all the same, with its empty
    // text in place of rows.
    seedStudent(u"a"_s, u"sch1"_s, u"سامر"_s, u"الأول"_s);
    seedDays(u"sch1"_s, u"a"_s, 6);
    QDialog *dialog = openAlerts(openPage({}));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shownText(dialog, u"absenceAlertsEmpty"_s), u"لا توجد تنبيهات غياب حالياً"_s);
    EXPECT_TRUE(dialog->findChildren<TransportNumberedPhotoAvatar *>().isEmpty());
}

TEST_F(ManagerAbsenceTest, PressingAlertsAgainWhileTheyLoadDoesNothing)
{
    seedStudent(u"a"_s, u"sch1"_s, u"سامر"_s, u"الأول"_s);
    seedDays(u"sch1"_s, u"a"_s, 7);
    ManagerGeneralAttendancePage *page = openPage({u"sch1"_s});
    auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>();
    ASSERT_TRUE(network);
    // The page's own opening reads must be over before the counting starts, or they would be
    // counted too. A finished reply can remain a child of the access manager for a while, so the
    // test asks whether the replies are finished, not whether they are gone.
    const auto idle = [network] {
        const auto replies = network->findChildren<QNetworkReply *>();
        return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return r->isFinished(); });
    };
    ASSERT_TRUE(waitUntil(idle));
    int replies = 0;
    QObject::connect(network, &QNetworkAccessManager::finished, page, [&replies] { ++replies; });

    auto *button = find<QToolButton>(page, u"generalAttendanceAlerts"_s);
    tap(button);
    // The first tap has to turn the button off at once, before a reply arrives. The second tap
    // then meets the disabled button, and the signal emitted by hand meets the page's own check
    // behind it.
    EXPECT_FALSE(button->isEnabled());
    tap(button);
    emit button->clicked(); // past the disabled button, straight to the screen
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"absenceAlertsDialog"_s) != nullptr; }));
    // Waiting for the network once more and running the event loop gives a second load, had one
    // started, the time to finish and be counted.
    ASSERT_TRUE(waitUntil(idle));
    QCoreApplication::processEvents();
    const auto windows = QApplication::topLevelWidgets();
    // findOpen hands back a single dialog, so a second one on top of it would go unnoticed; the
    // top-level windows are counted for that reason.
    EXPECT_EQ(std::count_if(windows.cbegin(), windows.cend(),
                            [](const QWidget *w) { return w->objectName() == u"absenceAlertsDialog"_s && w->isVisible(); }),
              1);
    EXPECT_EQ(replies, 2); // the students and the absent rows, once
    // The dialog is still open here: the button is off only while the alerts load, not for as long
    // as they are shown.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(ManagerAbsenceTest, FailedReadsSayWhatFailedAndLeaveTheButtonsFree)
{
    ManagerGeneralAttendancePage *page = openPage({u"sch1"_s, u"sch2"_s});
    struct Case
    {
        QString button;
        QString phrase;
    };
    // Both cases run on the same page, so the first failure must leave it fit for the second. The
    // phrases differ, so the bar left by the first case cannot end the wait of the second.
    for (const Case &c : {Case{u"generalAttendanceAbsentOnly"_s, u"تعذر تحميل الغائبين: "_s},
                          Case{u"generalAttendanceAlerts"_s, u"تعذر تحميل التنبيهات: "_s}}) {
        // The filtered read and the whole-collection read after it both fail.
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
        auto *button = find<QAbstractButton>(page, c.button);
        tap(button);
        ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page).startsWith(c.phrase); }))
            << NorvoSnackBar::currentText(page).toStdString();
        // A text longer than the phrase means that a cause follows it; the wording of the cause is
        // left open.
        EXPECT_GT(NorvoSnackBar::currentText(page).size(), c.phrase.size());
        EXPECT_FALSE(NorvoBottomSheet::current(page));
        EXPECT_FALSE(NorvoDialogs::findOpen(u"absenceAlertsDialog"_s));
        EXPECT_TRUE(button->isEnabled());
    }
}

// ---------------------------------------------------------------------------------------------
// The day's absent students

TEST_F(ManagerAbsenceTest, TheDaysAbsentStudentsAreGroupedByGradeInGradeOrder)
{
    // s4 and s6 fall into one grade although s4's is stored with spaces around it. s4 has only the
    // "name" field and s6 has no name of either kind.
    seedStudent(u"s1"_s, u"sch1"_s, u"يوسف"_s, u"الأول المتوسط"_s);
    seedStudent(u"s2"_s, u"sch2"_s, u"أمين"_s, u"الأول المتوسط"_s);
    seedStudent(u"s3"_s, u"sch1"_s, u"هادي"_s, u"السادس الابتدائي"_s);
    seedStudent(u"s4"_s, u"sch1"_s, QString(), u" الثاني الابتدائي "_s, {{"name", "كريم"}});
    seedStudent(u"s5"_s, u"sch2"_s, u"سعد"_s, QString());
    seedStudent(u"s6"_s, u"sch1"_s, QString(), u"الثاني الابتدائي"_s);
    for (const QString &id : {u"s1"_s, u"s3"_s, u"s4"_s, u"s6"_s})
        seedDay(u"sch1"_s, id, kAbsenceToday, u"غائب"_s);
    // The row carries the student id with spaces around it and still has to find s2.
    seedDay(u"sch2"_s, u"s2"_s, kAbsenceToday, u"غائب"_s, {{"studentId", " s2 "}});
    seedDay(u"sch2"_s, u"s5"_s, kAbsenceToday, u"غائب"_s);
    // Present on the day, excused, absent another day, absent in a lesson, or of a third school.
    seedStudent(u"n1"_s, u"sch1"_s, u"حاضر اليوم"_s, u"الأول المتوسط"_s);
    // Students n1 to n5 miss the list for one reason apiece: status, status again, date, a row
    // that is not a daily one, and school. A filter that stops working therefore shows as a name
    // that can be traced to it.
    seedDay(u"sch1"_s, u"n1"_s, kAbsenceToday, u"حاضر"_s);
    seedStudent(u"n2"_s, u"sch1"_s, u"مجاز اليوم"_s, u"الأول المتوسط"_s);
    seedDay(u"sch1"_s, u"n2"_s, kAbsenceToday, u"مجاز"_s);
    seedStudent(u"n3"_s, u"sch1"_s, u"غائب أمس"_s, u"الأول المتوسط"_s);
    seedDay(u"sch1"_s, u"n3"_s, u"2024-04-30"_s, u"غائب"_s);
    seedStudent(u"n4"_s, u"sch1"_s, u"غائب في درس"_s, u"الأول المتوسط"_s);
    StandIn::seedDocument(u"attendance"_s, u"lesson_n4"_s,
                          {{"studentId", "n4"}, {"schoolId", "sch1"}, {"date", kAbsenceToday}, {"status", "غائب"}});
    seedStudent(u"n5"_s, u"sch3"_s, u"من مدرسة ثالثة"_s, u"الأول المتوسط"_s);
    seedDay(u"sch3"_s, u"n5"_s, kAbsenceToday, u"غائب"_s);

    // The grades come in school order, the two primary ones before the intermediate one, where
    // sorting by letters would put the intermediate one first; the student without a grade comes
    // last under a label. Names are sorted inside a grade across both schools, and nameless s6
    // takes a general word for a student and is sorted by it.
    EXPECT_EQ(groupsOf(wait(ManagerAbsenceService::absentGroups(twoSchools, kAbsenceToday))),
              (QStringList{u"الثاني الابتدائي: طالب, كريم"_s, u"السادس الابتدائي: هادي"_s,
                           u"الأول المتوسط: أمين, يوسف"_s, u"بدون صف: سعد"_s}));
    EXPECT_EQ(groupsOf(wait(ManagerAbsenceService::absentGroups({{u"sch2"_s}}, kAbsenceToday))),
              (QStringList{u"الأول المتوسط: أمين"_s, u"بدون صف: سعد"_s}));
    EXPECT_TRUE(wait(ManagerAbsenceService::absentGroups(twoSchools, u"2024-05-02"_s)).isEmpty());
}

TEST_F(ManagerAbsenceTest, TheSheetOfADayWithoutAbsencesSaysSoAndOffersNoPdf)
{
    seedStudent(u"s1"_s, u"sch1"_s, u"يوسف"_s, u"الأول"_s);
    // The day does have a row, but an excused one, so the empty sheet shows that the status is
    // looked at and not just that rows exist.
    seedDay(u"sch1"_s, u"s1"_s, kAbsenceToday, u"مجاز"_s);
    ManagerGeneralAttendancePage *page = openPage({u"sch1"_s});
    NorvoBottomSheet *sheet = openAbsentSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(shownText(sheet, u"absentSheetTitle"_s), u"الغائبون فقط"_s);
    EXPECT_EQ(shownText(sheet, u"absentSheetDate"_s), u"التاريخ: "_s + kAbsenceToday);
    EXPECT_EQ(shownText(sheet, u"absentSheetEmpty"_s), u"لا يوجد طلاب غائبون في هذا التاريخ"_s);
    auto *pdf = find<QToolButton>(sheet, u"absentSheetPdf"_s);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->toolTip(), u"تصدير الغائبين PDF"_s);
    EXPECT_FALSE(pdf->isEnabled());
    // The sheet's panel is the parent of its content and takes 78 percent of the window: about 780
    // pixels at a height of 1000, with 2 allowed for rounding.
    EXPECT_NEAR(sheet->content()->parentWidget()->height(), window->height() * 0.78, 2);
}

TEST_F(ManagerAbsenceTest, TheSheetListsTheGradesAndItsPdfPrintsThem)
{
    seedStudent(u"s1"_s, u"sch1"_s, u"يوسف"_s, u"الأول المتوسط"_s);
    seedStudent(u"s2"_s, u"sch2"_s, u"أمين"_s, u"الأول المتوسط"_s);
    seedStudent(u"s3"_s, u"sch1"_s, u"هادي"_s, u"السادس الابتدائي"_s);
    seedDay(u"sch1"_s, u"s1"_s, kAbsenceToday, u"غائب"_s);
    seedDay(u"sch2"_s, u"s2"_s, kAbsenceToday, u"غائب"_s);
    seedDay(u"sch1"_s, u"s3"_s, kAbsenceToday, u"غائب"_s);
    ManagerGeneralAttendancePage *page = openPage({u"sch1"_s, u"sch2"_s});
    // The register's school names the PDF's school line; the list itself keeps both schools.
    chooseSchool(page, u"مدرسة النور"_s);

    NorvoBottomSheet *sheet = openAbsentSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(shownTexts(sheet, u"absentGradeTitle"_s), (QStringList{u"السادس الابتدائي"_s, u"الأول المتوسط"_s}));
    // The numbering starts again at 1 in each grade, and the second grade mixes students of both
    // schools.
    EXPECT_EQ(shownTexts(sheet, u"absentStudentLine"_s), (QStringList{u"1- هادي"_s, u"1- أمين"_s, u"2- يوسف"_s}));
    saveScreenshot(window.get(), u"absent_sheet"_s);
    auto *pdf = find<QToolButton>(sheet, u"absentSheetPdf"_s);
    ASSERT_TRUE(pdf->isEnabled());
    tap(pdf);

    NorvoPdfPreviewPage *preview = nullptr;
    // The cast gives null while the register is still on top, so the wait ends only when the
    // preview has replaced it and stands still.
    ASSERT_TRUE(waitUntil([&] {
        preview = qobject_cast<NorvoPdfPreviewPage *>(window->top());
        return preview && !window->isAnimating();
    })) << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_FALSE(NorvoBottomSheet::current(page));
    EXPECT_EQ(preview->fileName(), u"سجل_الغائبين_2024-05-01.pdf"_s);
    EXPECT_EQ(preview->title(), u"سجل الغائبين 2024-05-01"_s);
    EXPECT_FALSE(find<QToolButton>(page, u"generalAttendancePdf"_s)->isEnabled()); // the export is running

    const AbsenteeLines doc = AbsenteeLines::of(preview->bytes());
    EXPECT_EQ(doc.pages, 1);
    const QStringList expected{u"سجل الغائبين"_s,      u"التاريخ: 2024-05-01"_s, u"المدرسة: مدرسة النور"_s,
                               u"السادس الابتدائي"_s, u"1- هادي"_s,              u"الأول المتوسط"_s,
                               u"1- أمين"_s,           u"2- يوسف"_s};
    // Each line must stand after the one before it. A missing line gives -1, which fails the check
    // and also sets the position back, so the lines after it are still looked for and reported.
    qsizetype previous = -1;
    for (const QString &line : expected) {
        const qsizetype at = doc.indexOf(line);
        EXPECT_GT(at, previous) << line.toStdString() << "\n" << doc.dump();
        previous = at;
    }
    // With as many lines as expected, nothing else is printed, such as an excused student or an
    // extra heading.
    EXPECT_EQ(doc.lines.size(), expected.size()) << doc.dump();
    const NorvoPdfReader reader(preview->bytes());
    // A4 upright: 210 by 297 mm at 72 points to the inch is 595.28 by 841.89.
    EXPECT_NEAR(reader.pageSize(0).width(), 595.28, 1);
    EXPECT_NEAR(reader.pageSize(0).height(), 841.89, 1);

    // The export lasts as long as its preview is open; leaving the preview is what gives the
    // button back.
    window->pop();
    EXPECT_TRUE(waitUntil([&] { return find<QToolButton>(page, u"generalAttendancePdf"_s)->isEnabled(); }));
}

TEST(ManagerAbsenteesPdf, ALongGradeRunsOnOverPagesWithoutLosingAName)
{
    ManagerAbsentGroups groups;
    groups.gradeNames = {u"الأول"_s, u"الثاني"_s};
    for (int i = 1; i <= 70; ++i)
        groups.students[u"الأول"_s] << QVariantMap{{u"fullName"_s, u"طالب رقم "_s + QString::number(i)}};
    groups.students[u"الثاني"_s] << QVariantMap{{u"name"_s, u"كريم"_s}};
    const QByteArray pdf = ManagerAbsenteesPdf::build(groups, u"2024-05-01"_s, u"  "_s);
    const QString shots = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
    // Saving an image does not create its folder, so the folder is made first. The pictures are
    // there to be looked at; the checks below use only the text.
    QDir().mkpath(shots);
    const NorvoPdfReader reader(pdf);
    for (int page = 0; page < reader.pageCount(); ++page)
        reader.renderPage(page, 96).save(shots + u"/absentees_page_"_s + QString::number(page + 1) + u".png"_s);
    const AbsenteeLines doc = AbsenteeLines::of(pdf);
    EXPECT_GE(doc.pages, 2);
    // A school line printed with a blank name would hold this word alone, which is just what the
    // whole-line search would find.
    EXPECT_EQ(doc.indexOf(u"المدرسة:"_s), -1); // a blank school name prints no school line
    for (int i = 1; i <= 70; ++i)
        EXPECT_GE(doc.indexOf(QString::number(i) + u"- طالب رقم "_s + QString::number(i)), 0) << i << doc.dump();
    // The second grade starts again at 1 after the 70 rows of the first.
    EXPECT_GE(doc.indexOf(u"1- كريم"_s), 0) << doc.dump();
}

} // namespace
