// The supervisor's notice to the students of a grade, a section or one student, as a signed-in
// supervisor of two of three schools: the destination rule, the choosers, the checks, the
// confirmation, the send in batches and the one push, with the records and pushes the stand-in keeps.
#include "supervision/monitor_student_notification_page.h"

#include "backend/json_codec.h"
#include "services/norvo_push_sender.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_busy_ring.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace monitor_notice_test {

using Page = MonitorStudentNotificationPage;

// Builds the two section fields of a student record that the destination rule and the destination
// list are tested with. Spaces are passed through untouched, which lets a case check trimming; a
// student with no section at all is written as an empty map instead.
QVariantMap inSection(const QString &sectionId, const QString &sectionName)
{
    return {{u"sectionId"_s, sectionId}, {u"sectionName"_s, sectionName}};
}

// One row of the table below: a destination key, a student, and whether the key reaches that
// student.
struct DestinationCase
{
    // Becomes the suffix of the generated test name, so GoogleTest needs it unique within the
    // table and made of plain ASCII letters and digits.
    const char *name;
    QString key;
    QVariantMap student;
    bool reached;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as the raw bytes of the object.
void PrintTo(const DestinationCase &c, std::ostream *os) { *os << c.name; }

// Derives from the bare parameter fixture and not from the UI one: the rule is a static function
// of a map and a key, so these cases need no window, no sign-in and no seeded records.
class MonitorNoticeDestinationRule : public ::testing::TestWithParam<DestinationCase>
{
};

TEST_P(MonitorNoticeDestinationRule, ReachesTheStudentsOfTheDestination)
{
    EXPECT_EQ(Page::_matchesDestination(GetParam().student, GetParam().key), GetParam().reached);
}

// A key reads "section:", then the id up to the next colon, then the rest as the name. So
// "section:x:أ:ب" has id x and name أ:ب, and a student of section أ is not reached by it. Either
// half is enough for a match after trimming, but an empty half matches nothing: otherwise students
// lacking an id or a name would be swept into a section they do not belong to.
INSTANTIATE_TEST_SUITE_P(Keys, MonitorNoticeDestinationRule, ::testing::Values(
    DestinationCase{"AllGradeTakesEveryone", u"__ALL_GRADE__"_s, {}, true},
    DestinationCase{"TheSectionById", u"section:a:أ"_s, inSection(u" a "_s, u"ب"_s), true},
    DestinationCase{"TheSectionByNameWhenIdsDiffer", u"section:a:أ"_s, inSection(u"b"_s, u" أ "_s), true},
    DestinationCase{"NeitherIdNorName", u"section:a:أ"_s, inSection(u"b"_s, u"ب"_s), false},
    DestinationCase{"ATwoPartKeyByItsId", u"section:a"_s, inSection(u"a"_s, u"أ"_s), true},
    DestinationCase{"ATwoPartKeyNeverByAnEmptyName", u"section:a"_s, inSection(u"b"_s, u""_s), false},
    DestinationCase{"AnEmptyNameNeverMatchesAnEmptyName", u"section:a:"_s, inSection(u""_s, u" "_s), false},
    DestinationCase{"AnEmptyIdMatchesByName", u"section::أ"_s, inSection(u""_s, u"أ"_s), true},
    DestinationCase{"AnEmptyIdNeverMatchesAnEmptyId", u"section::أ"_s, inSection(u""_s, u"ب"_s), false},
    DestinationCase{"ANameHoldingAColonIsMatchedWhole", u"section:x:أ:ب"_s, inSection(u"y"_s, u"أ:ب"_s), true},
    DestinationCase{"ANameHoldingAColonIsNotCutAtIt", u"section:x:أ:ب"_s, inSection(u"y"_s, u"أ"_s), false},
    DestinationCase{"AKeyWithoutThePrefixReachesNobody", u"grade:أ"_s, inSection(u"a"_s, u"أ"_s), false},
    DestinationCase{"AnEmptyKeyReachesNobody", u""_s, {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Sections are told apart by the trimmed id and name together. The padded " s1 " student and the
// plain s1 one therefore give one entry, while s4, which has the same name under another id, gives
// a second entry with the same label. A missing id still yields a key, "section::ج", but a missing
// name or the placeholder name غير محدد yields none.
TEST(MonitorNoticeDestinations, TheWholeGradeFirstThenEachSectionKeyInTheOrderTheStudentsCome)
{
    const QList<QVariantMap> students{
        inSection(u"s2"_s, u"ب"_s),        inSection(u" s1 "_s, u" أ "_s), inSection(u"s1"_s, u"أ"_s),
        inSection(u"s3"_s, u"غير محدد"_s), inSection(u"s9"_s, u""_s),     {},
        inSection(u"s4"_s, u"أ"_s),        inSection(u""_s, u"ج"_s),       inSection(u"s5"_s, u"أ:١"_s)};
    const QList<Page::Destination> expected{
        {u"__ALL_GRADE__"_s, u"كل طلاب الصف"_s}, {u"section:s2:ب"_s, u"الشعبة ب"_s},
        {u"section:s1:أ"_s, u"الشعبة أ"_s},      {u"section:s4:أ"_s, u"الشعبة أ"_s},
        {u"section::ج"_s, u"الشعبة ج"_s},        {u"section:s5:أ:١"_s, u"الشعبة أ:١"_s}};
    // The comparison covers keys, labels and order at once; s2 stands before s1 because its
    // student comes first, not because of any sorting.
    EXPECT_EQ(Page::destinations(students), expected);
    // With no usable section name among the students the whole-grade entry is still offered, so
    // the list is not empty.
    EXPECT_EQ(Page::destinations({inSection(u"s3"_s, u"غير محدد"_s), {}}),
              (QList<Page::Destination>{{u"__ALL_GRADE__"_s, u"كل طلاب الصف"_s}}));
}

// ---------------------------------------------------------------------------------------------

// Refuses every write of the notice to one student while it lives, whoever writes it.
class MonitorNoticeRefusedWrite
{
public:
    // Works below the application, as a row trigger in the database, so the write fails on the
    // server whichever path it took. Raising in a BEFORE trigger aborts the statement that tried
    // to store the row. Writes to other collections and for other students pass through unchanged
    // by returning NEW.
    explicit MonitorNoticeRefusedWrite(const QString &studentId)
    {
        // Replacing the function and dropping a trigger of the same name first lets this run even
        // where an earlier, interrupted run left its own behind. The id lands in the place of %1,
        // so the SQL must not hold another numbered marker of that kind.
        m_ok = run(uR"(CREATE OR REPLACE FUNCTION public.test_monitor_notice_refused() RETURNS trigger
                       LANGUAGE plpgsql AS $$ BEGIN
                           IF NEW.collection_path = 'notifications' AND NEW.data ->> 'studentId' = '%1' THEN
                               RAISE EXCEPTION 'refused by the test';
                           END IF;
                           RETURN NEW;
                       END $$;
                   DROP TRIGGER IF EXISTS test_monitor_notice_refused ON public.norvo_documents;
                   CREATE TRIGGER test_monitor_notice_refused BEFORE INSERT OR UPDATE ON public.norvo_documents
                       FOR EACH ROW EXECUTE FUNCTION public.test_monitor_notice_refused();)"_s.arg(studentId));
    }
    // The trigger goes first because PostgreSQL refuses to drop a function that a trigger still
    // depends on. Being a destructor, this also runs when a fatal assertion leaves the test early,
    // so later tests can write their notices.
    ~MonitorNoticeRefusedWrite()
    {
        run(u"DROP TRIGGER IF EXISTS test_monitor_notice_refused ON public.norvo_documents;"
            u"DROP FUNCTION IF EXISTS public.test_monitor_notice_refused();"_s);
    }
    // A constructor cannot use the fatal ASSERT macros, so the test has to check this itself
    // before it relies on the refusal. Otherwise a trigger that was never installed would look
    // like a page that ignores errors.
    bool isInPlace() const { return m_ok; }

private:
    static bool run(const QString &sql)
    {
        // A separate psql process is used because triggers and functions cannot be created through
        // the document requests the other helpers send.
        QProcess psql;
        // The -X switch keeps the developer's own psql startup file from changing the outcome, and
        // ON_ERROR_STOP turns an SQL error into a non-zero exit code, which the next check depends
        // on.
        psql.start(QStandardPaths::findExecutable(u"psql"_s),
                   {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, StandIn::env().pgConn, u"-c"_s, sql});
        // A missing psql, a run over 30 seconds and a failed statement all end up as false here,
        // and the error output goes into the test's message.
        const bool done = psql.waitForFinished(30000) && psql.exitCode() == 0;
        EXPECT_TRUE(done) << psql.readAllStandardError().toStdString();
        return done;
    }
    bool m_ok = false;
};

// Shared ground of the tests with a window: a signed-in supervisor, three schools of which two are
// theirs, and a navigator. A test seeds students, calls open(), makes its choices with choose()
// and write(), sends, and then reads the outcome from two sides: the page's own state, and the
// notices and pushes recorded by the server.
class MonitorNoticeTest : public UiTest
{
protected:
    static inline const QString kUser = u"monitor.notices"_s;
    static inline const QString kPassword = u"monitor-pass-1"_s;
    static inline const QString kSchool1 = u"مدرسة النور"_s;
    // Used both as the account's full name and as the page's sender argument; the expected notice
    // title is built from it too, so the three stay in step.
    static inline const QString kSender = u"أ. سامي المتابع"_s;

    // Runs in dependency order: the account must exist before the sign-in, and the sign-in must be
    // done before a test opens the page, whose notices carry the signed-in uid.
    void SetUp() override
    {
        UiTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", kSchool1}});
        // The blank name is deliberate: this school exercises the fallback label in the chooser
        // and the empty chosenSchoolName().
        StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"name", ""}});
        // Exists in the database but is not in the account's schoolIds nor in the scope given to
        // the page, so its appearance in the chooser would be an error.
        StandIn::seedDocument(u"schools"_s, u"sch3"_s, {{"name", "مدرسة خارج المتابعة"}});
        monitorUid = seedAccount(kUser, kPassword,
                                 {{"role", "monitor"}, {"fullName", kSender}, {"schoolIds", QJsonArray{"sch1", "sch2"}}});
        signInAs(kUser, kPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1200);
        // An empty page at the bottom of the stack, so the page under test arrives as a pushed
        // page with its transition, as open() expects.
        window->push(new QWidget);
        window->show();
    }

    // The window goes before the base fixture is taken down, so the page and its live lists no
    // longer exist when the environment they were opened in is dismantled.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // The shape of one entry in the bulk seeding request. Collection and id together identify the
    // document, and seedStudents() uses that pair to spot repeats.
    static QJsonObject seeded(const QString &collection, const QString &id, const QJsonObject &data)
    {
        return {{u"collection"_s, collection}, {u"id"_s, id}, {u"data"_s, data}};
    }

    // A student of sch1 in the grade (fullName "طالب <id>" unless given); its sign-in account's
    // profile too when it names one, so that a push may address it.
    static QJsonArray student(const QString &id, const QString &grade, QJsonObject fields = {})
    {
        // Defaults are filled in by the presence of the key, not by its content. A test that
        // passes an empty schoolName or fullName thus keeps it empty, which is how the fallbacks
        // are tested.
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        if (!fields.contains(u"schoolName"_s))
            fields.insert(u"schoolName"_s, kSchool1);
        // Inserted without asking, so the grade argument wins over a gradeName among the fields.
        fields.insert(u"gradeName"_s, grade);
        if (!fields.contains(u"fullName"_s))
            fields.insert(u"fullName"_s, u"طالب "_s + id);
        QJsonArray documents{seeded(u"students"_s, id, fields)};
        // The profile is stored under the trimmed uid while the student record keeps the value as
        // given. With " acc1 " the profile is acc1, so the page has to trim before it can address
        // the account.
        const QString uid = fields.value(u"userUid"_s).toString().trimmed();
        if (!uid.isEmpty())
            documents.append(
                seeded(u"users"_s, uid, {{"uid", uid}, {"role", "student"}, {"schoolId", "sch1"}, {"studentId", id}}));
        return documents;
    }

    // Every document once (students of one account name it each), in one request.
    static void seedStudents(const QList<QJsonArray> &students)
    {
        // Sent as one request and not document by document, which matters for the batch tests with
        // more than 450 students.
        QJsonArray all;
        QSet<QString> paths;
        for (const QJsonArray &documents : students)
            for (const QJsonValue &document : documents) {
                // Two students with account acc1 each bring a users/acc1 entry. The first one is
                // kept and the second dropped, so the profile names the first student and the
                // request holds no document twice.
                const QString path = document[u"collection"_s].toString() + u'/' + document[u"id"_s].toString();
                if (!paths.contains(path)) {
                    paths.insert(path);
                    all.append(document);
                }
            }
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test/documents"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(all).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(r);
        // A fatal assertion in a helper leaves the helper, not the test. After a failed seeding
        // the test goes on and fails again further down, so the first message is the one to read.
        ASSERT_EQ(result.status / 100, 2) << result.body.toStdString();
    }

    // The stored notices, soft-deleted ones too, each with its document id under "_id".
    static QList<QVariantMap> notices()
    {
        // Reads the rows straight over REST with the service key, so the result shows what was
        // stored and does not depend on the page or on the supervisor's rights. Ordering by
        // document id makes the list repeatable, but it says nothing about the order of the
        // students; use noticeOf() or studentsOf() for that.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq.notifications"
                 u"&order=document_id.asc"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> out;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            data.insert(u"_id"_s, row.toMap().value(u"document_id"_s));
            out << data;
        }
        return out;
    }

    // Returns the first notice for the student, or an empty map when there is none. It does not
    // notice duplicates, so the tests check the number of notices separately.
    static QVariantMap noticeOf(const QList<QVariantMap> &stored, const QString &studentId)
    {
        for (const QVariantMap &notice : stored)
            if (notice.value(u"studentId"_s) == studentId)
                return notice;
        return {};
    }

    // Repeated ids are kept on purpose: a student who got two notices makes the list longer than
    // expected and the comparison fails.
    static QStringList studentsOf(const QList<QVariantMap> &stored)
    {
        QStringList ids;
        for (const QVariantMap &notice : stored)
            ids << notice.value(u"studentId"_s).toString();
        ids.sort();
        return ids;
    }

    // Waits for the push transition to finish, since the tests tap the page's widgets right
    // afterwards. A timeout is recorded without stopping, because fatal assertions cannot be used
    // in a function that returns a value.
    Page *open()
    {
        auto *page = new Page({u"sch1"_s, u"sch2"_s}, kSender);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The chooser's dropdown once its first list is shown.
    static QComboBox *filled(QWidget *page, const QString &name)
    {
        // Stays null when the chooser does not show up in time. No failure is recorded here, so
        // callers have to deal with null themselves.
        QComboBox *box = nullptr;
        waitUntil([&] { return (box = findShown<QComboBox>(page, name)) != nullptr; });
        return box;
    }

    // The texts in the order the chooser shows them. A chooser that never appears gives an empty
    // list, so a comparison fails cleanly without a crash. The list is read once and may still be
    // the old one just after a change; wait for the new size where that matters.
    static QStringList entries(QWidget *page, const QString &name)
    {
        QStringList out;
        if (QComboBox *box = filled(page, name))
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
        return out;
    }

    // Picks the entry of that value (or, failing one, of that text) once the live list offers it.
    static bool choose(QWidget *page, const QString &name, const QString &entry)
    {
        // The chooser is looked up afresh at each poll, so one that appears or is replaced during
        // the wait is still found. The value is tried before the text because labels can repeat,
        // as with two sections of the same name.
        QComboBox *box = nullptr;
        int index = -1;
        const bool offered = waitUntil([&] {
            box = findShown<QComboBox>(page, name);
            if (!box)
                return false;
            index = box->findData(entry);
            if (index < 0)
                index = box->findText(entry);
            return index >= 0;
        });
        if (!offered)
            return false;
        // QComboBox emits activated only for a user's own choice, not for setCurrentIndex().
        // Without the explicit signal below, a page listening for the user's choice would not hear
        // of it.
        box->setCurrentIndex(index);
        emit box->activated(index);
        return true;
    }

    // The order is forced by the page: the grade chooser is shown after a school is chosen, and
    // the destination chooser after a grade. The last check waits for the destination list, which
    // then stands at the whole grade.
    void chooseGradeOfSchool1(Page *page, const QString &grade)
    {
        ASSERT_TRUE(choose(page, u"monitorNoticeSchool"_s, u"sch1"_s));
        ASSERT_TRUE(choose(page, u"monitorNoticeGrade"_s, grade));
        ASSERT_NE(filled(page, u"monitorNoticeDestination"_s), nullptr);
    }

    // Sets the texts exactly as given, outer spaces included, so that trimming is left to the
    // page. Both fields must be on screen, since the lookups are not checked.
    static void write(QWidget *page, const QString &title, const QString &text)
    {
        findShown<QLineEdit>(page, u"monitorNoticeTitle"_s)->setText(title);
        findShown<QPlainTextEdit>(page, u"monitorNoticeText"_s)->setPlainText(text);
    }

    // Returns the raw field content; the refusal tests compare it with titles made of spaces, so
    // it must not be trimmed.
    static QString typedTitle(QWidget *page) { return findShown<QLineEdit>(page, u"monitorNoticeTitle"_s)->text(); }
    static QString typedText(QWidget *page)
    {
        return findShown<QPlainTextEdit>(page, u"monitorNoticeText"_s)->toPlainText();
    }

    // Found by object name because the caption changes while a send is running.
    static QPushButton *sendButton(QWidget *page) { return findShown<QPushButton>(page, u"monitorNoticeSend"_s); }

    QString barText() { return NorvoSnackBar::currentText(window.get()); }

    // The question opens some time after the tap, hence the wait; null means that it did not open.
    // It is searched for among the open dialogs and not among the page's children.
    static QDialog *confirmation()
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"monitorNoticeConfirm"_s)) != nullptr; });
        return dialog;
    }

    // Matches the whole caption, and returns null when no button has it.
    static QPushButton *button(QDialog *dialog, const QString &text)
    {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Presses send, answers the confirmation with the button of that text (none: no dialog is
    // expected) and waits for the send to end; the bar's text.
    QString sendAndWait(Page *page, const QString &answer = u"إرسال"_s)
    {
        // The final wait works because the page counts as sending from the tap on, also while the
        // question is open. If isSending() were still false when the tap returns, the wait would
        // end at once and the bar would be read too early.
        tap(sendButton(page));
        if (!answer.isEmpty()) {
            QDialog *dialog = confirmation();
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return {};
            button(dialog, answer)->click();
        }
        // Allows up to four minutes, since the batch tests write over 450 notices through this
        // same path; an ordinary send ends far sooner.
        EXPECT_TRUE(waitUntil([&] { return !page->isSending(); }, 240000));
        return barText();
    }

    // Sorted, because the order of the receivers does not matter; expected lists must be sorted as
    // well. A push to one student carries external_id instead and gives an empty list here.
    static QStringList pushedTo(const QJsonObject &body)
    {
        QStringList ids;
        for (const QJsonValue &id : body.value(u"external_ids"_s).toArray())
            ids << id.toString();
        ids.sort();
        return ids;
    }

    // Records a failure unless there was exactly one push, yet still returns a body, empty if need
    // be, so the caller's field checks fail one by one without reading past the array.
    static QJsonObject onlyPush()
    {
        const QJsonArray pushes = StandIn::pushes();
        EXPECT_EQ(pushes.size(), 1);
        return pushes.isEmpty() ? QJsonObject() : pushes[0].toObject().value(u"body"_s).toObject();
    }

    AppLook look;
    // Comes from seedAccount(), so it is known only at run time. It is expected as sentByUid and
    // as the tail of the document id of a one-student notice.
    QString monitorUid;
    std::unique_ptr<NorvoNavigator> window;
};

// One input that must be turned down, with the message the bar has to show.
struct RefusalCase
{
    const char *name;
    bool chooseSchool;
    // Makes sense only together with chooseSchool, as there is no grade chooser before a school is
    // chosen.
    bool chooseGrade;
    QString title;
    QString text;
    QString message;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Takes the parameter from WithParamInterface and not from TestWithParam: the fixture already
// descends from testing::Test, and TestWithParam would bring in a second copy of that base.
class MonitorNoticeRefusal : public MonitorNoticeTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(MonitorNoticeRefusal, RefusesInTheirOrderWithoutWritingOrAsking)
{
    const RefusalCase &c = GetParam();
    // The one student has an account and a section, so a send that slipped through would leave
    // both a notice and a push for the checks at the end to find.
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}, {"sectionId", "secA"}, {"sectionName", "أ"}})});
    Page *page = open();
    if (c.chooseSchool)
        ASSERT_TRUE(choose(page, u"monitorNoticeSchool"_s, u"sch1"_s));
    if (c.chooseGrade)
        ASSERT_TRUE(choose(page, u"monitorNoticeGrade"_s, u"الأول"_s));
    write(page, c.title, c.text);
    // No wait follows the tap: the refusal has to be on the bar, and the page idle again, by the
    // time the tap returns.
    tap(sendButton(page));
    EXPECT_EQ(barText(), c.message);
    EXPECT_EQ(NorvoDialogs::findOpen(u"monitorNoticeConfirm"_s), nullptr);
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(sendButton(page)->isEnabled());
    EXPECT_EQ(typedTitle(page), c.title);
    EXPECT_EQ(typedText(page), c.text);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The rows fix the order of the checks: school, then grade, then texts. The second row has
// everything wrong at once and must still get the school message. Spaces and line breaks count as
// blank, and title and text share one message.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorNoticeRefusal, ::testing::Values(
    RefusalCase{"NoSchool", false, false, u"تنبيه"_s, u"نص"_s, u"اختر المدرسة"_s},
    RefusalCase{"NoSchoolComesBeforeABlankTitle", false, false, u" "_s, u""_s, u"اختر المدرسة"_s},
    RefusalCase{"NoGrade", true, false, u"تنبيه"_s, u"نص"_s, u"اختر الصف"_s},
    RefusalCase{"ATitleOfSpaces", true, true, u"   "_s, u"نص"_s, u"اكتب عنوان الإشعار ونص الرسالة"_s},
    RefusalCase{"ATextOfSpaces", true, true, u"تنبيه"_s, u" \n "_s, u"اكتب عنوان الإشعار ونص الرسالة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows one path through all the choosers and back, checking at each step both what is offered
// and what an earlier choice loses.
TEST_F(MonitorNoticeTest, OffersTheScopesSchoolsThenTheGradesSectionsAndStudentsOfTheChoice)
{
    // Each record has a purpose: a2 and a3 are the same section with and without padding, a3 has
    // no name, a4 is in the placeholder section, and c1 has a blank grade, which must not turn
    // into an entry of the grade chooser.
    seedStudents({
        student(u"a1"_s, u"الأول"_s, {{"fullName", "يوسف"}, {"sectionId", "secB"}, {"sectionName", "ب"}}),
        student(u"a2"_s, u"الأول"_s, {{"fullName", "أحمد"}, {"sectionId", " secA "}, {"sectionName", " أ "}}),
        student(u"a3"_s, u"الأول"_s, {{"fullName", ""}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
        student(u"a4"_s, u"الأول"_s, {{"fullName", "بشرى"}, {"sectionId", "secU"}, {"sectionName", "غير محدد"}}),
        student(u"b1"_s, u"الثاني"_s),
        student(u"c1"_s, u"  "_s),
    });
    Page *page = open();
    EXPECT_EQ(page->objectName(), u"monitorStudentNotificationPage"_s);
    // Out of the scope: sch3. Without a name: "مدرسة", ordered by its empty name.
    EXPECT_EQ(entries(page, u"monitorNoticeSchool"_s), (QStringList{u"مدرسة"_s, kSchool1}));
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorNoticeGrade"_s), nullptr);
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorNoticeDestination"_s), nullptr);

    ASSERT_TRUE(choose(page, u"monitorNoticeSchool"_s, u"sch1"_s));
    EXPECT_EQ(page->chosenSchoolName(), kSchool1);
    EXPECT_EQ(entries(page, u"monitorNoticeGrade"_s), (QStringList{u"الأول"_s, u"الثاني"_s}));
    ASSERT_TRUE(choose(page, u"monitorNoticeGrade"_s, u"الأول"_s));
    // Sections follow the order of the students, so ب of a1 precedes أ of a2; the student of the
    // placeholder section adds no entry.
    EXPECT_EQ(entries(page, u"monitorNoticeDestination"_s),
              (QStringList{u"كل طلاب الصف"_s, u"الشعبة ب"_s, u"الشعبة أ"_s}));
    EXPECT_EQ(filled(page, u"monitorNoticeDestination"_s)->currentText(), u"كل طلاب الصف"_s);
    // The student chooser belongs to the one-student send.
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorNoticeStudent"_s), nullptr);

    tap(findShown<QPushButton>(page, u"monitorNoticeTargetOne"_s));
    EXPECT_EQ(page->target(), Page::_MonitorNoticeTarget::oneStudent);
    // The whole grade includes a4, who has no section entry of their own. Students are sorted by
    // name, and the nameless a3 comes first under the fallback label, as the nameless school does.
    EXPECT_EQ(entries(page, u"monitorNoticeStudent"_s), (QStringList{u"طالب"_s, u"أحمد"_s, u"بشرى"_s, u"يوسف"_s}));
    ASSERT_TRUE(choose(page, u"monitorNoticeDestination"_s, u"section:secA:أ"_s));
    // The old list of four may still be showing just after the choice, so the test waits for the
    // new size before it compares the names.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"monitorNoticeStudent"_s).size() == 2; }));
    EXPECT_EQ(entries(page, u"monitorNoticeStudent"_s), (QStringList{u"طالب"_s, u"أحمد"_s}));
    ASSERT_TRUE(choose(page, u"monitorNoticeStudent"_s, u"a2"_s));
    EXPECT_EQ(page->chosenStudentId(), u"a2"_s);

    // Another grade: the whole grade again and no student.
    ASSERT_TRUE(choose(page, u"monitorNoticeGrade"_s, u"الثاني"_s));
    // The section chosen under the first grade must not survive, as its key would reach nobody in
    // the new one.
    EXPECT_EQ(page->destinationKey(), u"__ALL_GRADE__"_s);
    EXPECT_EQ(page->destinationLabel(), u"كل طلاب الصف"_s);
    EXPECT_TRUE(page->chosenStudentId().isEmpty());
    EXPECT_EQ(entries(page, u"monitorNoticeStudent"_s), QStringList{u"طالب b1"_s});
    // Even a single student is not preselected; the supervisor has to pick the receiver.
    EXPECT_EQ(filled(page, u"monitorNoticeStudent"_s)->currentIndex(), -1);

    // Back to the group: the student chooser goes.
    tap(findShown<QPushButton>(page, u"monitorNoticeTargetGroup"_s));
    EXPECT_EQ(page->target(), Page::_MonitorNoticeTarget::group);
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorNoticeStudent"_s), nullptr);

    // A new school drops the grade and with it the destination. The school's name is reported as
    // stored, empty, and not as the fallback label seen in the chooser.
    ASSERT_TRUE(choose(page, u"monitorNoticeSchool"_s, u"sch2"_s));
    EXPECT_TRUE(page->chosenGrade().isEmpty());
    EXPECT_TRUE(page->chosenSchoolName().isEmpty());
    EXPECT_EQ(findShown<QComboBox>(page, u"monitorNoticeDestination"_s), nullptr);
}

// The four students cover the rule end to end: st1 matches by id, st2 by name under another id,
// st3 is in another section, and st5 has the same section but another grade. Two receivers are
// therefore expected.
TEST_F(MonitorNoticeTest, ASectionSendReachesItsStudentsByIdAndByNameWithEveryFieldAndOnePush)
{
    seedStudents({
        student(u"st1"_s, u"الأول"_s,
                {{"fullName", "سارة علي"}, {"userUid", " acc1 "}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
        // Another id under the same name, no account, no school name of its own.
        student(u"st2"_s, u"الأول"_s, {{"sectionId", "secA2"}, {"sectionName", " أ "}, {"schoolName", ""}}),
        student(u"st3"_s, u"الأول"_s, {{"userUid", "acc3"}, {"sectionId", "secB"}, {"sectionName", "ب"}}),
        student(u"st5"_s, u"الثاني"_s, {{"userUid", "acc5"}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
    });
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    ASSERT_TRUE(choose(page, u"monitorNoticeDestination"_s, u"section:secA:أ"_s));
    // The outer spaces must be gone from the stored title and message, which are compared without
    // them further down.
    write(page, u"  اجتماع أولياء الأمور  "_s, u" يوم الأحد القادم "_s);
    saveScreenshot(window.get(), u"monitor_student_notice"_s);

    tap(sendButton(page));
    QDialog *dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    // The page is already locked while the question is open, so a second tap on the button cannot
    // start another send.
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(sendButton(page)->isEnabled());
    EXPECT_EQ(sendButton(page)->text(), u"جاري الإرسال..."_s);
    EXPECT_TRUE(page->findChild<DovraneBusyRing *>(u"monitorNoticeSendRing"_s)->isRunning());
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تأكيد الإرسال"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"سيصل الإشعار إلى 2 طالب. هل تريد المتابعة؟"_s);
    button(dialog, u"إرسال"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى 2 طالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored.at(0).value(u"_id"_s), stored.at(1).value(u"_id"_s));
    const QString eventId = stored.first().value(u"eventId"_s).toString();
    // The digits differ from run to run, so the form is checked here and the actual value is then
    // used as the expected id in both notices and in the push.
    EXPECT_TRUE(QRegularExpression(u"^monitorNotice_\\d+$"_s).match(eventId).hasMatch()) << eventId.toStdString();
    const QString title = u"تبليغ من المتابعة - "_s + kSender;
    const QString message = u"اجتماع أولياء الأمور: يوم الأحد القادم"_s;
    // The fields that both notices must share. The typed title is stored by itself as
    // originalTitle and also leads the message, while the notice's own title names the sender.
    const QList<std::pair<QString, QVariant>> common{
        {u"schoolId"_s, u"sch1"_s},          {u"gradeName"_s, u"الأول"_s},
        {u"title"_s, title},                 {u"message"_s, message},
        {u"originalTitle"_s, u"اجتماع أولياء الأمور"_s}, {u"type"_s, u"monitorNotice"_s},
        {u"eventId"_s, eventId},             {u"targetType"_s, u"section"_s},
        {u"targetName"_s, u"الشعبة أ"_s},    {u"sentByUid"_s, monitorUid},
        {u"sentByName"_s, kSender},          {u"senderRole"_s, u"monitor"_s},
        {u"isRead"_s, false},
    };
    // The fields that differ by student. The account is stored trimmed, but the section name is
    // copied as it stands, spaces included. The missing school name of st2 is filled from the
    // chosen school.
    const QList<std::pair<QString, QList<std::pair<QString, QVariant>>>> own{
        {u"st1"_s,
         {{u"userUid"_s, u"acc1"_s}, {u"studentName"_s, u"سارة علي"_s}, {u"schoolName"_s, kSchool1},
          {u"sectionId"_s, u"secA"_s}, {u"sectionName"_s, u"أ"_s}}},
        {u"st2"_s,
         {{u"userUid"_s, u""_s}, {u"studentName"_s, u"طالب st2"_s}, {u"schoolName"_s, kSchool1},
          {u"sectionId"_s, u"secA2"_s}, {u"sectionName"_s, u" أ "_s}}},
    };
    for (const auto &[studentId, fields] : own) {
        const QVariantMap notice = noticeOf(stored, studentId);
        ASSERT_FALSE(notice.isEmpty()) << studentId.toStdString();
        for (const auto &[key, value] : common + fields)
            EXPECT_EQ(notice.value(key), value) << studentId.toStdString() << " " << key.toStdString();
        // The time cannot be predicted, so it is only required to be there.
        EXPECT_FALSE(notice.value(u"createdAt"_s).toString().isEmpty());
    }

    const QJsonObject body = onlyPush();
    // Two notices but one receiver: st2 has no account, so there is nothing to address a push to.
    EXPECT_EQ(pushedTo(body), QStringList{u"acc1"_s});
    EXPECT_EQ(body.value(u"title"_s).toString(), title);
    EXPECT_EQ(body.value(u"message"_s).toString(), message);
    const QJsonObject data{{u"type"_s, u"monitorNotice"_s}, {u"eventId"_s, eventId},
                           {u"senderRole"_s, u"monitor"_s},   {u"targetType"_s, u"section"_s},
                           {u"schoolId"_s, u"sch1"_s},        {u"gradeName"_s, u"الأول"_s},
                           {u"destinationName"_s, u"الشعبة أ"_s}};
    // Compares the whole object, so an additional key fails the test just as a missing one does.
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);

    // A completed send empties the texts but keeps the destination, so the next notice can go to
    // the same section.
    EXPECT_TRUE(typedTitle(page).isEmpty());
    EXPECT_TRUE(typedText(page).isEmpty());
    EXPECT_TRUE(sendButton(page)->isEnabled());
    EXPECT_EQ(sendButton(page)->text(), u"إرسال الإشعار"_s);
    EXPECT_EQ(page->destinationKey(), u"section:secA:أ"_s);
}

// Five students make four receivers. Both dup records trim to acc1 and count as one, with the
// notice going to the first of them. Students with no account must not be merged under their
// common empty uid, so none1 and none2 each count.
TEST_F(MonitorNoticeTest, StudentsSharingAnAccountCountOnceAndStudentsWithoutOneGetTheirOwnNotice)
{
    seedStudents({student(u"dup1"_s, u"الأول"_s, {{"userUid", "acc1"}}),
                  student(u"dup2"_s, u"الأول"_s, {{"userUid", " acc1 "}}),
                  student(u"none1"_s, u"الأول"_s, {{"userUid", ""}}),
                  student(u"none2"_s, u"الأول"_s),
                  student(u"two"_s, u"الأول"_s, {{"userUid", "acc2"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص"_s);
    tap(sendButton(page));
    QDialog *dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"سيصل الإشعار إلى 4 طالب. هل تريد المتابعة؟"_s);
    button(dialog, u"إرسال"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى 4 طالب"_s);

    const QList<QVariantMap> stored = notices();
    EXPECT_EQ(studentsOf(stored), (QStringList{u"dup1"_s, u"none1"_s, u"none2"_s, u"two"_s}));
    EXPECT_EQ(noticeOf(stored, u"none2"_s).value(u"userUid"_s), u""_s);
    EXPECT_EQ(noticeOf(stored, u"dup1"_s).value(u"targetType"_s), u"grade"_s);
    EXPECT_EQ(noticeOf(stored, u"dup1"_s).value(u"targetName"_s), u"كل طلاب الصف"_s);
    const QJsonObject body = onlyPush();
    // Four notices lead to two addresses, since the two students without an account are left out
    // of the push.
    EXPECT_EQ(pushedTo(body), (QStringList{u"acc1"_s, u"acc2"_s}));
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"targetType"_s).toString(), u"grade"_s);
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"destinationName"_s).toString(), u"كل طلاب الصف"_s);
}

// A missing uid and one made of spaces are treated alike. With no address left the push is skipped
// altogether and the send still counts as a success.
TEST_F(MonitorNoticeTest, AGradeWithoutAccountsGetsItsNoticesAndNoPush)
{
    seedStudents({student(u"n1"_s, u"الأول"_s), student(u"n2"_s, u"الأول"_s, {{"userUid", "  "}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص"_s);
    EXPECT_EQ(sendAndWait(page), u"تم إرسال الإشعار إلى 2 طالب"_s);
    EXPECT_EQ(studentsOf(notices()), (QStringList{u"n1"_s, u"n2"_s}));
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(MonitorNoticeTest, CancellingTheConfirmationWritesNothingAndKeepsTheTexts)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص التنبيه"_s);
    // Cancelling is silent: no message on the bar, and the page leaves its sending state by
    // itself.
    EXPECT_EQ(sendAndWait(page, u"إلغاء"_s), QString());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
    EXPECT_EQ(typedText(page), u"نص التنبيه"_s);
    EXPECT_TRUE(sendButton(page)->isEnabled());
}

TEST_F(MonitorNoticeTest, ADestinationWithoutStudentsAsksNothingAndWritesNothing)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
                  student(u"st2"_s, u"الأول"_s, {{"sectionId", "secB"}, {"sectionName", "ب"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    // Chosen while st1 is still in the section; the key stays chosen after the section has lost
    // its last student.
    ASSERT_TRUE(choose(page, u"monitorNoticeDestination"_s, u"section:secA:أ"_s));
    // The section's only student moves to the other section meanwhile.
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"userUid", "acc1"}, {"sectionId", "secB"},
                           {"sectionName", "ب"}});
    // The list shrinks from three entries to two once the move has reached the page. Sending
    // before that could still find st1 in the old list.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"monitorNoticeDestination"_s).size() == 2; }));
    write(page, u"تنبيه"_s, u"نص"_s);
    // The empty answer means that no question is expected: the page has to find out that there are
    // no receivers before it asks.
    EXPECT_EQ(sendAndWait(page, {}), u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"monitorNoticeConfirm"_s), nullptr);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
}

// The notices are stored before the push goes out, so a failing push cannot take them back. The
// bar reports the error, and the texts stay in their fields as after any failed send.
TEST_F(MonitorNoticeTest, AFailedPushAfterTheCommitKeepsTheNoticesAndTheTexts)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}}), student(u"st2"_s, u"الأول"_s)});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص التنبيه"_s);
    // Makes one call of the push function answer with status 500; the number then has to appear in
    // the message on the bar.
    StandIn::failNext(u"/functions/v1/"_s + NorvoPushSender::kFunctionName, 1, 500);
    EXPECT_EQ(sendAndWait(page), u"حدث خطأ أثناء الإرسال: تعذر إرسال الإشعار (رمز 500)"_s);
    EXPECT_EQ(studentsOf(notices()), (QStringList{u"st1"_s, u"st2"_s}));
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
    EXPECT_EQ(typedText(page), u"نص التنبيه"_s);
    EXPECT_TRUE(sendButton(page)->isEnabled());
    EXPECT_EQ(sendButton(page)->text(), u"إرسال الإشعار"_s);
}

// Just over one batch: 451 students of one grade, every third with an account, and one of another
// grade.
class MonitorNoticeBatchTest : public MonitorNoticeTest
{
protected:
    // The base comes first, as it signs in and opens the window. The student of the other grade
    // has an account, so a send that ignored the grade would show up both in the notices and in
    // the push.
    void SetUp() override
    {
        MonitorNoticeTest::SetUp();
        QList<QJsonArray> students;
        // A batch holds 450 notices, so 451 students give a full batch and a second one with a
        // single notice. Accounts fall on 0, 3 and so on up to 450, which makes 151.
        for (int i = 0; i < 451; ++i)
            students << gradeThree(i);
        students << student(u"other"_s, u"الرابع"_s, {{"userUid", "acc-other"}});
        seedStudents(students);
        // Sorted to match pushedTo(), which returns its ids sorted.
        accounts.sort();
    }

    // Padded to three digits, 7 becoming m007, so that sorting the ids as text gives the order of
    // the numbers. The failed-batch test relies on that when it compares against a list counted
    // upwards.
    static QString idOf(int i) { return u"m%1"_s.arg(i, 3, 10, QChar(u'0')); }

    // Also records the account it hands out in the list of expected receivers, so calling it has a
    // side effect beyond the returned records.
    QJsonArray gradeThree(int i)
    {
        QJsonObject fields;
        if (i % 3 == 0) {
            fields.insert(u"userUid"_s, u"acc-"_s + idOf(i));
            accounts << u"acc-"_s + idOf(i);
        }
        return student(idOf(i), u"الثالث"_s, fields);
    }

    QStringList accounts;
};

TEST_F(MonitorNoticeBatchTest, ASendJustOverOneBatchWritesEveryNoticeUnderOneEventThenPushesOnce)
{
    Page *page = open();
    chooseGradeOfSchool1(page, u"الثالث"_s);
    write(page, u"رحلة"_s, u"الرحلة يوم الخميس"_s);
    EXPECT_EQ(sendAndWait(page), u"تم إرسال الإشعار إلى 451 طالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 451);
    QSet<QString> ids, studentIds, eventIds;
    for (const QVariantMap &notice : stored) {
        ids.insert(notice.value(u"_id"_s).toString());
        studentIds.insert(notice.value(u"studentId"_s).toString());
        eventIds.insert(notice.value(u"eventId"_s).toString());
    }
    // As many different document ids and students as notices means that nobody was written twice
    // or skipped at the border between the batches.
    EXPECT_EQ(ids.size(), 451);
    EXPECT_EQ(studentIds.size(), 451);
    EXPECT_FALSE(studentIds.contains(u"other"_s));
    // Both batches must use one event id, and the push must carry the same one; an id made anew
    // for each batch would give two here.
    ASSERT_EQ(eventIds.size(), 1);
    const QJsonObject body = onlyPush();
    EXPECT_EQ(pushedTo(body), accounts);
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"eventId"_s).toString(), *eventIds.begin());
}

// With one student more the second batch fails at its second notice: the first batch stays, the
// second takes back what it wrote, and nothing is pushed.
TEST_F(MonitorNoticeBatchTest, AFailedSecondBatchKeepsTheFirstUndoesItselfAndPushesNothing)
{
    // Now 452 students: m000 to m449 fill the first batch, m450 and m451 the second. As 451 is not
    // a multiple of 3, this one has no account and the sorted account list is unaffected.
    seedStudents({gradeThree(451)});
    // Has to live until the send is over, since its destructor lifts the refusal.
    const MonitorNoticeRefusedWrite refused(idOf(451));
    ASSERT_TRUE(refused.isInPlace());
    Page *page = open();
    chooseGradeOfSchool1(page, u"الثالث"_s);
    write(page, u"رحلة"_s, u"الرحلة يوم الخميس"_s);
    const QString bar = sendAndWait(page);
    // Only the beginning is fixed; what follows is the text of the error that came back.
    EXPECT_TRUE(bar.startsWith(u"حدث خطأ أثناء الإرسال: "_s)) << bar.toStdString();

    QStringList first;
    for (int i = 0; i < 450; ++i)
        first << idOf(i);
    const QStringList stored = studentsOf(notices());
    // Compared as a plain bool with a short message of its own, as EXPECT_EQ would print two lists
    // of some 450 ids. If m450 is named as the last one, the second batch was not undone.
    EXPECT_TRUE(stored == first) << stored.size() << " notices, the last of "
                                 << (stored.isEmpty() ? std::string() : stored.last().toStdString());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(typedTitle(page), u"رحلة"_s);
    EXPECT_EQ(typedText(page), u"الرحلة يوم الخميس"_s);
    EXPECT_TRUE(sendButton(page)->isEnabled());
}

// Covers the way without a question as well: first the refusal while no student is picked, then
// the send itself.
TEST_F(MonitorNoticeTest, AOneStudentSendWithoutAnAccountWritesItsNoticeAndPushesNothing)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"fullName", "ليلى"}, {"schoolId", "sch1"}, {"schoolName", ""},
                                                  {"sectionId", "secA"}, {"sectionName", "أ"}}),
                  student(u"st2"_s, u"الأول"_s, {{"userUid", "acc2"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    tap(findShown<QPushButton>(page, u"monitorNoticeTargetOne"_s));
    write(page, u"تنبيه"_s, u"نص"_s);
    tap(sendButton(page));
    // The refusal is awaited here, unlike in the table of refusals, and the texts must still be in
    // place for the second attempt.
    EXPECT_TRUE(waitUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(barText(), u"اختر الطالب"_s);
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
    EXPECT_TRUE(notices().isEmpty());

    ASSERT_TRUE(choose(page, u"monitorNoticeStudent"_s, u"st1"_s));
    // A send to one student is not confirmed, so no answer is given, and the closing message
    // speaks of the student without a number.
    EXPECT_EQ(sendAndWait(page, {}), u"تم إرسال الإشعار إلى الطالب"_s);
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap notice = stored.first();
    // The id of the document ends in the sender's uid, while the event id ends in the student's
    // id; a group's event id has no such tail.
    EXPECT_TRUE(notice.value(u"_id"_s).toString().endsWith(u"_"_s + monitorUid)) << notice.value(u"_id"_s).toString().toStdString();
    const QString eventId = notice.value(u"eventId"_s).toString();
    EXPECT_TRUE(QRegularExpression(u"^monitorNotice_\\d+_st1$"_s).match(eventId).hasMatch()) << eventId.toStdString();
    const QList<std::pair<QString, QVariant>> expected{
        {u"studentId"_s, u"st1"_s},       {u"userUid"_s, u""_s},
        {u"studentName"_s, u"ليلى"_s},     {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, kSchool1},       {u"gradeName"_s, u"الأول"_s},
        {u"sectionId"_s, u"secA"_s},       {u"sectionName"_s, u"أ"_s},
        {u"title"_s, u"تبليغ من المتابعة - "_s + kSender}, {u"message"_s, u"تنبيه: نص"_s},
        {u"originalTitle"_s, u"تنبيه"_s},   {u"type"_s, u"monitorNotice"_s},
        {u"targetType"_s, u"oneStudent"_s}, {u"sentByUid"_s, monitorUid},
        {u"sentByName"_s, kSender},        {u"senderRole"_s, u"monitor"_s},
        {u"isRead"_s, false},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(notice.value(key), value) << key.toStdString();
    // The group's targetName must be absent, not merely empty.
    EXPECT_FALSE(notice.contains(u"targetName"_s));
    // The grade's other student does have an account, so a push addressed to the grade would be
    // caught here.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_TRUE(typedTitle(page).isEmpty());
    EXPECT_TRUE(typedText(page).isEmpty());
}

// A choice must follow the live list: a student who moves to another section while the page is
// open may not stay selected unseen.
TEST_F(MonitorNoticeTest, AChosenStudentWhoLeavesTheDestinationIsNoLongerChosen)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
                  student(u"st2"_s, u"الأول"_s, {{"sectionId", "secA"}, {"sectionName", "أ"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    tap(findShown<QPushButton>(page, u"monitorNoticeTargetOne"_s));
    ASSERT_TRUE(choose(page, u"monitorNoticeDestination"_s, u"section:secA:أ"_s));
    ASSERT_TRUE(choose(page, u"monitorNoticeStudent"_s, u"st1"_s));
    EXPECT_EQ(page->chosenStudentId(), u"st1"_s);
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"userUid", "acc1"}, {"sectionId", "secB"},
                           {"sectionName", "ب"}});
    // Nothing is tapped before this; the change in the database alone has to clear the choice.
    ASSERT_TRUE(waitUntil([&] { return page->chosenStudentId().isEmpty(); }));
    EXPECT_EQ(entries(page, u"monitorNoticeStudent"_s), QStringList{u"طالب st2"_s});
    write(page, u"تنبيه"_s, u"نص"_s);
    tap(sendButton(page));
    EXPECT_TRUE(waitUntil([&] { return !page->isSending(); }));
    // With the choice gone the send is refused as if nobody had been picked, and st2, who is still
    // listed, is not taken in place of st1.
    EXPECT_EQ(barText(), u"اختر الطالب"_s);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(MonitorNoticeTest, AOneStudentSendPushesTheStudentsAccountAlone)
{
    seedStudents({student(u"st2"_s, u"الأول"_s, {{"userUid", " acc2 "}, {"sectionId", "secA"}, {"sectionName", "أ"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    tap(findShown<QPushButton>(page, u"monitorNoticeTargetOne"_s));
    ASSERT_TRUE(choose(page, u"monitorNoticeDestination"_s, u"section:secA:أ"_s));
    ASSERT_TRUE(choose(page, u"monitorNoticeStudent"_s, u"st2"_s));
    write(page, u"تنبيه"_s, u"نص"_s);
    EXPECT_EQ(sendAndWait(page, {}), u"تم إرسال الإشعار إلى الطالب"_s);
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value(u"userUid"_s), u"acc2"_s);
    const QJsonObject body = onlyPush();
    // One receiver is addressed through external_id, and the list form used for groups must not be
    // there as well. The account is the trimmed one.
    EXPECT_EQ(body.value(u"external_id"_s).toString(), u"acc2"_s);
    EXPECT_FALSE(body.contains(u"external_ids"_s));
    // Names the student where a group push names the grade and the destination; the whole object
    // is compared, so leftovers of the group form would fail.
    const QJsonObject data{{u"type"_s, u"monitorNotice"_s},
                           {u"eventId"_s, stored.first().value(u"eventId"_s).toString()},
                           {u"senderRole"_s, u"monitor"_s},
                           {u"targetType"_s, u"oneStudent"_s},
                           {u"studentId"_s, u"st2"_s},
                           {u"schoolId"_s, u"sch1"_s}};
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);
}

} // namespace monitor_notice_test
