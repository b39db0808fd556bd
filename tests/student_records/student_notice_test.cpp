// Notices to students: the section keys and matching, the notice to one student and to every
// student of the platform, as the signed-in manager, with the records and pushes the stand-in
// keeps; and the access rows a notice to all needs.
#include "backend/json_codec.h"
#include "services/norvo_clock.h"
#include "services/norvo_push_sender.h"
#include "student_records/manager_student_notice_page.h"
#include "student_records_fixture.h"
#include "ui/norvo_dialogs.h"
#include "widget_input.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>

namespace student_notice_test {

using NoticePage = ManagerStudentNoticePage;

// Builds just the two section fields, so the match and list tests below need neither a page nor a
// backend.
QVariantMap noticeStudent(const QString &sectionId, const QString &sectionName)
{
    return {{u"sectionId"_s, sectionId}, {u"sectionName"_s, sectionName}};
}

struct NoticeMatchCase
{
    // Becomes the last part of the test's name through the generator lambda, so it has to be
    // unique within the suite and made of letters and digits, as googletest demands.
    const char *name;
    // Either empty, one of the two fixed keys __ALL_GRADE__ and __NO_SECTION__, or "section:"
    // followed by the id, a colon and the name.
    QString key;
    QVariantMap student;
    bool matches;
};

// googletest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const NoticeMatchCase &c, std::ostream *os) { *os << c.name; }

class NoticeSectionMatch : public ::testing::TestWithParam<NoticeMatchCase>
{
};

TEST_P(NoticeSectionMatch, MatchesTheStudentsOfTheChosenSection)
{
    EXPECT_EQ(NoticePage::_matchesSelectedSection(GetParam().student, GetParam().key), GetParam().matches);
}

// A section key matches on the id or on the name, both compared after trimming: "section:a:أ"
// takes a student with id " a " and name ب, and also one with id b and name " أ ". A name may hold
// colons, so in "section:x:أ:ب" all that follows the id is the name أ:ب. Two empty values don't
// count as a match, which is why "section:" takes no one, while an unknown key filters nothing.
INSTANTIATE_TEST_SUITE_P(Keys, NoticeSectionMatch, ::testing::Values(
    NoticeMatchCase{"NoKeyTakesEveryone", u""_s, noticeStudent(u"a"_s, u"أ"_s), true},
    NoticeMatchCase{"AllGradeTakesEveryone", u"__ALL_GRADE__"_s, noticeStudent(u""_s, u""_s), true},
    NoticeMatchCase{"NoSectionTakesAnEmptyName", u"__NO_SECTION__"_s, noticeStudent(u"a"_s, u"  "_s), true},
    NoticeMatchCase{"NoSectionTakesTheUnnamed", u"__NO_SECTION__"_s, noticeStudent(u"a"_s, u" غير محدد "_s), true},
    NoticeMatchCase{"NoSectionLeavesANamedSection", u"__NO_SECTION__"_s, noticeStudent(u""_s, u"أ"_s), false},
    NoticeMatchCase{"TheSameIdMatches", u"section:a:أ"_s, noticeStudent(u" a "_s, u"ب"_s), true},
    NoticeMatchCase{"TheSameNameUnderAnotherIdMatches", u"section:a:أ"_s, noticeStudent(u"b"_s, u" أ "_s), true},
    NoticeMatchCase{"AnotherIdAndNameDoNot", u"section:a:أ"_s, noticeStudent(u"b"_s, u"ب"_s), false},
    NoticeMatchCase{"ANameHoldingAColonIsJoinedAgain", u"section:x:أ:ب"_s, noticeStudent(u"y"_s, u"أ:ب"_s), true},
    NoticeMatchCase{"AKeyWithoutIdMatchesByName", u"section::أ"_s, noticeStudent(u""_s, u"أ"_s), true},
    NoticeMatchCase{"AKeyWithoutIdOrNameMatchesNoOne", u"section:"_s, noticeStudent(u""_s, u""_s), false},
    NoticeMatchCase{"AnUnknownKeyTakesEveryone", u"other"_s, noticeStudent(u"b"_s, u"ب"_s), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NoticeSectionEntries, EveryStudentOfTheGradeFirstThenTheSectionsByLabel)
{
    // Seven students give five section entries. The two s1 rows merge once " أ " is trimmed, s1
    // and s4 stay apart although both are labelled أ, and the row named غير محدد shares one entry
    // with the unnamed row.
    const QList<QVariantMap> students{
        noticeStudent(u"s2"_s, u"ب"_s),   noticeStudent(u"s1"_s, u" أ "_s), noticeStudent(u"s1"_s, u"أ"_s),
        noticeStudent(u"s3"_s, u"غير محدد"_s), noticeStudent(u""_s, u""_s), noticeStudent(u"s4"_s, u"أ"_s),
        noticeStudent(u"s5"_s, u"أ:١"_s)};
    // The two fixed keys keep their places at the start and the end whatever their labels are.
    // Between them the order goes by label, so أ:١ of s5 stands before ب of s2 although s2 comes
    // first in the input.
    const QList<std::pair<QString, QString>> expected{
        {u"__ALL_GRADE__"_s, u"كل طلاب الصف"_s}, {u"section:s1:أ"_s, u"أ"_s}, {u"section:s4:أ"_s, u"أ"_s},
        {u"section:s5:أ:١"_s, u"أ:١"_s},       {u"section:s2:ب"_s, u"ب"_s}, {u"__NO_SECTION__"_s, u"بدون شعبة"_s}};
    EXPECT_EQ(NoticePage::_sectionEntries(students), expected);
}

// Recipients are told apart by the trimmed userUid, and the first document of an account stands
// for it. A blank uid is no account, so such documents are not merged with each other.
TEST(NoticeRecipients, OneRecipientPerAccountAndPerStudentWithoutOne)
{
    // Makes a snapshot in memory with userUid as its single field, which is enough for the
    // recipient rule.
    const auto doc = [](const QString &id, const QString &uid) {
        return QueryDocumentSnapshot(DocumentReference(u"students"_s, id), {{u"userUid"_s, uid}});
    };
    QStringList ids;
    for (const auto &d : NoticePage::_recipientsOf({doc(u"a"_s, u" u1"_s), doc(u"b"_s, u"u1 "_s), doc(u"c"_s, u""_s),
                                                    doc(u"d"_s, u"  "_s), doc(u"e"_s, u"u2"_s), doc(u"f"_s, u"u2"_s)}))
        ids << d.id();
    // Here a and b both trim to u1 and a stays, c and d are blank and both stay, and e stays for
    // u2 while f is dropped.
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"c"_s, u"d"_s, u"e"_s}));
}

// ---------------------------------------------------------------------------------------------

class StudentNoticeTest : public StudentRecordsTest
{
protected:
    // The clock source is static, so a tick frozen by one test would otherwise carry over into the
    // tests that run after it in the same process.
    void TearDown() override
    {
        NorvoClock::setSource({});
        StudentRecordsTest::TearDown();
    }

    // Documents seeded through the service key, many a request.
    static void seedMany(const QJsonArray &documents)
    {
        // All documents travel as one JSON array in a single POST, which keeps the seeding of
        // several hundred students short.
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test/documents"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(documents).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(r);
        // Any 2xx status passes. A failed ASSERT leaves this helper only, so the calling test goes
        // on and fails later on its own checks.
        ASSERT_EQ(result.status / 100, 2) << result.body.toStdString();
    }

    static QJsonObject seeded(const QString &collection, const QString &id, const QJsonObject &data)
    {
        return {{u"collection"_s, collection}, {u"id"_s, id}, {u"data"_s, data}};
    }

    // A student's sign-in row, so that a push may address it.
    static void seedStudentAccount(const QString &uid, const QString &schoolId)
    {
        seedDocument(u"users"_s, uid, {{"uid", uid}, {"role", "student"}, {"schoolId", schoolId}});
    }

    // The stored notices, oldest first, each with its document id under "_id".
    static QList<QVariantMap> notices()
    {
        // Reads the rows with the service key instead of the manager's session, so the checks see
        // what was stored and not what the manager is allowed to read. The document id breaks ties
        // between equal creation times and keeps the order stable.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq.notifications&order=created_at.asc,document_id.asc"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        // EXPECT is used because ASSERT can't appear in a function that returns a value. After a
        // failed request the body is still parsed, so look at this failure before any count that
        // follows.
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> out;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            data.insert(u"_id"_s, row.toMap().value(u"document_id"_s));
            out << data;
        }
        return out;
    }

    // The second argument is the manager's display name, which the tests expect back in sentByName
    // and in the title of each notice. The school ids are the ones the page offers, not the limit
    // of a notice to all.
    NoticePage *openNotice(QStringList schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        return show(new NoticePage(schoolIds, u"أ. خالد"_s));
    }

    // Returns an empty list while the box is not shown, so it can be polled with waitUntil before
    // the page has built that box.
    static QStringList entries(QWidget *page, const QString &name)
    {
        QStringList out;
        if (auto *box = findShown<QComboBox>(page, name))
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
        return out;
    }

    // Picks the entry once the live list offers it.
    static bool choose(QWidget *page, const QString &name, const QString &text)
    {
        QComboBox *box = nullptr;
        int index = -1;
        // The box is looked up again on each try because the page may show it late or replace it.
        // After success, box and index come from the same try and belong together.
        const bool offered = waitUntil([&] {
            box = findShown<QComboBox>(page, name);
            index = box ? box->findText(text) : -1;
            return index >= 0;
        });
        if (!offered)
            return false;
        box->setCurrentIndex(index);
        // Setting the index in code makes QComboBox emit currentIndexChanged but not activated,
        // which is kept for choices by the user. It is emitted by hand so that the page reacts as
        // it would to a real pick.
        emit box->activated(index);
        return true;
    }

    // Both fields have to be on the page already, since the widgets found are used at once.
    static void write(QWidget *page, const QString &title, const QString &text)
    {
        findShown<QLineEdit>(page, u"noticeTitle"_s)->setText(title);
        findShown<QPlainTextEdit>(page, u"noticeText"_s)->setPlainText(text);
    }

    // Just taps the button. A refusal shows at once, but a real send goes on in the event loop, so
    // callers follow with sendFinished or, for all students, with answerConfirmation first.
    static void send(QWidget *page) { tap(findShown<QPushButton>(page, u"noticeSend"_s)); }

    // Answers the confirmation of a notice to all students.
    static bool answerConfirmation(bool yes)
    {
        QDialog *dialog = nullptr;
        if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"noticeConfirmAll"_s)) != nullptr; }))
            return false;
        auto *button = dialog->findChild<QPushButton *>(yes ? u"noticeConfirmSend"_s : u"noticeConfirmCancel"_s);
        if (!button)
            return false;
        button->click();
        return true;
    }

    static void chooseAllStudents(QWidget *page) { tap(findShown<QPushButton>(page, u"noticeTargetAll"_s)); }

    // A send to hundreds of students takes a round trip per record; the limit only catches a hang.
    // The send starts once the confirmation's answer arrives, so the page may not be sending yet:
    // it has finished when it is not sending and its message shows.
    bool sendFinished(NoticePage *page)
    {
        // A text already in the snack bar would satisfy this at once, so the check suits one send
        // per page, which is how the tests use it.
        return waitUntil([&] { return !page->isSending() && !NorvoSnackBar::currentText(window.get()).isEmpty(); },
                         240000);
    }

    // Two students of one section, made to differ on purpose: st1 has an account, stored with
    // spaces around its uid, and its own school name, while st2 has neither. The sign-in row uses
    // the trimmed uid, so a push reaches st1 only if the page trims it as well.
    void seedSectionA()
    {
        seedStudent(u"st1"_s, u"sch1"_s,
                    {{"fullName", "سارة علي"}, {"userUid", " acc-st1 "}, {"schoolName", kSchool1}, {"gradeName", "الأول"},
                     {"sectionId", "secA"}, {"sectionName", "أ"}});
        seedStudent(u"st2"_s, u"sch1"_s, {{"fullName", "باسم"}, {"gradeName", "الأول"}, {"sectionId", "secA"},
                                          {"sectionName", "أ"}});
        seedStudentAccount(u"acc-st1"_s, u"sch1"_s);
    }

    // The order matters, because each list is filled from the choice before it: school, grade,
    // section, student. A failed ASSERT ends this helper but not the test that called it.
    void chooseStudent(NoticePage *page, const QString &name)
    {
        ASSERT_TRUE(choose(page, u"noticeSchool"_s, kSchool1));
        ASSERT_TRUE(choose(page, u"noticeGrade"_s, u"الأول"_s));
        ASSERT_TRUE(choose(page, u"noticeSection"_s, u"أ"_s));
        ASSERT_TRUE(choose(page, u"noticeStudent"_s, name));
    }
};

TEST_F(StudentNoticeTest, ANoticeToOneStudentIsStoredWithEveryFieldAndPushed)
{
    seedSectionA();
    auto *page = openNotice();
    chooseStudent(page, u"سارة علي"_s);
    // The spaces around both texts check the trimming. The stored message joins the trimmed title
    // and text with a colon, giving اجتماع: غداً الساعة العاشرة, while originalTitle keeps the
    // title alone.
    write(page, u"  اجتماع  "_s, u" غداً الساعة العاشرة "_s);
    send(page);
    ASSERT_TRUE(sendFinished(page));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى الطالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap notice = stored.first();
    const QString eventId = notice.value(u"eventId"_s).toString();
    // The digits come from the clock and can't be known in advance, so the pattern fixes only the
    // prefix and the student's id at the end.
    EXPECT_TRUE(QRegularExpression(u"^managerNotice_\\d+_st1$"_s).match(eventId).hasMatch()) << eventId.toStdString();
    // The uid is expected trimmed here. A notice to all stores it as the student's record holds
    // it, so the two paths must not be checked by one shared list.
    const QList<std::pair<QString, QVariant>> expected{
        {u"studentId"_s, u"st1"_s},         {u"userUid"_s, u"acc-st1"_s},     {u"studentName"_s, u"سارة علي"_s},
        {u"schoolId"_s, u"sch1"_s},         {u"schoolName"_s, kSchool1},      {u"gradeName"_s, u"الأول"_s},
        {u"sectionId"_s, u"secA"_s},        {u"sectionName"_s, u"أ"_s},
        {u"title"_s, u"تبليغ من إدارة المدرسة - أ. خالد"_s},
        {u"message"_s, u"اجتماع: غداً الساعة العاشرة"_s}, {u"originalTitle"_s, u"اجتماع"_s},
        {u"type"_s, u"managerNotice"_s},    {u"targetType"_s, u"oneStudent"_s}, {u"sentByUid"_s, managerUid},
        {u"sentByName"_s, u"أ. خالد"_s},    {u"senderRole"_s, u"manager"_s},  {u"isRead"_s, false}};
    // Streaming the key names the field that differs, and EXPECT lets the remaining fields be
    // checked as well.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(notice.value(key), value) << key.toStdString();
    EXPECT_FALSE(notice.value(u"createdAt"_s).toString().isEmpty());

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    // One student is addressed by external_id, a single value, while a notice to all uses the list
    // external_ids. The tests check that the other field is absent in each case.
    EXPECT_EQ(body.value(u"external_id"_s).toString(), u"acc-st1"_s);
    EXPECT_FALSE(body.contains(u"external_ids"_s));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تبليغ من إدارة المدرسة - أ. خالد"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"اجتماع: غداً الساعة العاشرة"_s);
    const QJsonObject data{{u"type"_s, u"managerNotice"_s}, {u"eventId"_s, eventId},        {u"senderRole"_s, u"manager"_s},
                           {u"targetType"_s, u"oneStudent"_s}, {u"studentId"_s, u"st1"_s}, {u"schoolId"_s, u"sch1"_s}};
    // Compares the whole object, so an added field fails the test just as a missing one does. The
    // eventId has to be the one in the stored notice, which ties the push to its record.
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);

    // The fields are emptied, the choices stay.
    EXPECT_TRUE(findShown<QLineEdit>(page, u"noticeTitle"_s)->text().isEmpty());
    EXPECT_TRUE(findShown<QPlainTextEdit>(page, u"noticeText"_s)->toPlainText().isEmpty());
    EXPECT_EQ(page->chosenStudentId(), u"st1"_s);
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeStudent"_s)->currentText(), u"سارة علي"_s);
}

// st2 has no schoolName, so the notice takes the name of the school picked on the page. A missing
// account is no error: the record is written with an empty userUid, the push is skipped and the
// success message still shows.
TEST_F(StudentNoticeTest, AStudentWithoutAccountOrSchoolNameGetsTheChosenSchoolAndNoPush)
{
    seedSectionA();
    auto *page = openNotice();
    chooseStudent(page, u"باسم"_s);
    write(page, u"تنبيه"_s, u"النص"_s);
    send(page);
    ASSERT_TRUE(sendFinished(page));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى الطالب"_s);
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value(u"schoolName"_s), kSchool1);
    EXPECT_EQ(stored.first().value(u"userUid"_s), u""_s);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(StudentNoticeTest, AFailedPushReportsTheSendAsFailedAndKeepsTheNotice)
{
    seedSectionA();
    auto *page = openNotice();
    chooseStudent(page, u"سارة علي"_s);
    write(page, u"اجتماع"_s, u"غداً"_s);
    // Set up just before the send, so that the one failure falls on the push request. The notice
    // is written before the push, which is why one record remains although the send is reported as
    // failed.
    StandIn::failNext(u"/functions/v1/"_s + NorvoPushSender::kFunctionName, 1, 500);
    send(page);
    ASSERT_TRUE(sendFinished(page));
    EXPECT_EQ(barText(), u"حدث خطأ أثناء الإرسال: تعذر إرسال الإشعار (رمز 500)"_s);
    EXPECT_EQ(notices().size(), 1);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    // Both texts stay and the button works again, so the manager can send once more without
    // typing.
    EXPECT_EQ(findShown<QLineEdit>(page, u"noticeTitle"_s)->text(), u"اجتماع"_s);
    EXPECT_EQ(findShown<QPlainTextEdit>(page, u"noticeText"_s)->toPlainText(), u"غداً"_s);
    EXPECT_TRUE(findShown<QPushButton>(page, u"noticeSend"_s)->isEnabled());
}

struct NoticeRefusalCase
{
    const char *name;
    bool allStudents;
    // Set only together with allStudents being false, since the boxes for picking a student are
    // gone once all students are the target.
    bool chooseStudent;
    QString title;
    QString text;
    // The exact text expected in the snack bar.
    QString message;
};

void PrintTo(const NoticeRefusalCase &c, std::ostream *os) { *os << c.name; }

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test. TestWithParam would bring in a second Test base.
class StudentNoticeRefusal : public StudentNoticeTest, public ::testing::WithParamInterface<NoticeRefusalCase>
{
};

TEST_P(StudentNoticeRefusal, RefusesWithoutWritingAnything)
{
    const NoticeRefusalCase &c = GetParam();
    seedSectionA();
    auto *page = openNotice();
    if (c.allStudents)
        chooseAllStudents(page);
    if (c.chooseStudent)
        chooseStudent(page, u"سارة علي"_s);
    write(page, c.title, c.text);
    send(page);
    // Read without waiting, so the refusal has to show within the tap itself, before any request
    // is made.
    EXPECT_EQ(barText(), c.message);
    EXPECT_EQ(NorvoDialogs::findOpen(u"noticeConfirmAll"_s), nullptr);
    EXPECT_FALSE(page->isSending());
    // The title stays exactly as typed, spaces included: for BlankTitle that is still three spaces
    // and not a trimmed, empty text.
    EXPECT_EQ(findShown<QLineEdit>(page, u"noticeTitle"_s)->text(), c.title);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// Each case leaves out one thing. NoStudentChosen has both texts filled so that only the missing
// student can refuse it, and BlankTextToAll shows that the texts are checked before the
// confirmation opens.
INSTANTIATE_TEST_SUITE_P(Cases, StudentNoticeRefusal, ::testing::Values(
    NoticeRefusalCase{"BlankTitle", false, true, u"   "_s, u"نص"_s, u"اكتب عنوان الإشعار ونص الرسالة"_s},
    NoticeRefusalCase{"BlankText", false, true, u"عنوان"_s, u" \n "_s, u"اكتب عنوان الإشعار ونص الرسالة"_s},
    NoticeRefusalCase{"BlankTextToAll", true, false, u"عنوان"_s, u""_s, u"اكتب عنوان الإشعار ونص الرسالة"_s},
    NoticeRefusalCase{"NoStudentChosen", false, false, u"عنوان"_s, u"نص"_s, u"اختر الطالب أولاً"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudentNoticeTest, TheChoicesFollowTheSchoolsAndSectionsAndTheTargetSwitchClearsThem)
{
    seedSectionA();
    // st3 has غير محدد as its section name, which counts as no section, and st4 is the one student
    // of the second grade. The first grade therefore lists three students and three section
    // entries.
    seedStudent(u"st3"_s, u"sch1"_s, {{"fullName", "جود"}, {"gradeName", "الأول"}, {"sectionName", "غير محدد"}});
    seedStudent(u"st4"_s, u"sch1"_s, {{"fullName", "ريم"}, {"gradeName", "الثاني"}});
    auto *page = openNotice({u"sch1"_s});
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeSchool"_s).size() == 1; }));
    EXPECT_EQ(entries(page, u"noticeSchool"_s), QStringList{kSchool1});
    // The grade box doesn't exist until a school is chosen, and findShown gives null for a box
    // that is not shown.
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeGrade"_s), nullptr);
    ASSERT_TRUE(choose(page, u"noticeSchool"_s, kSchool1));
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeGrade"_s).size() == 2; }));
    EXPECT_EQ(entries(page, u"noticeGrade"_s), (QStringList{u"الأول"_s, u"الثاني"_s}));
    ASSERT_TRUE(choose(page, u"noticeGrade"_s, u"الأول"_s));
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeSection"_s).size() == 3; }));
    EXPECT_EQ(entries(page, u"noticeSection"_s), (QStringList{u"كل طلاب الصف"_s, u"أ"_s, u"بدون شعبة"_s}));
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeSection"_s)->currentText(), u"كل طلاب الصف"_s);
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeStudent"_s).size() == 3; }));
    ASSERT_TRUE(choose(page, u"noticeSection"_s, u"بدون شعبة"_s));
    // Read without waiting, unlike the lists before it: choosing a section narrows the students
    // already loaded and must take effect at once.
    EXPECT_EQ(entries(page, u"noticeStudent"_s), QStringList{u"جود"_s});
    ASSERT_TRUE(choose(page, u"noticeStudent"_s, u"جود"_s));
    EXPECT_EQ(page->chosenStudentId(), u"st3"_s);

    // A new grade clears the section and the student.
    ASSERT_TRUE(choose(page, u"noticeGrade"_s, u"الثاني"_s));
    // The key is empty here, not __ALL_GRADE__, and an empty key takes everyone, so the student
    // list below holds the whole new grade.
    EXPECT_TRUE(page->chosenSectionKey().isEmpty());
    EXPECT_TRUE(page->chosenStudentId().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeStudent"_s) == QStringList{u"ريم"_s}; }));

    chooseAllStudents(page);
    EXPECT_EQ(page->target(), NoticePage::_NoticeTarget::allStudents);
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeSchool"_s), nullptr);
    EXPECT_NE(findShown<QWidget>(page, u"noticeAllInfo"_s), nullptr);
    EXPECT_EQ(findShown<QPushButton>(page, u"noticeSend"_s)->text(), u"إرسال إلى جميع الطلاب"_s);
    // Going to all students and back drops the earlier choices. The school box returns with its
    // entry but at index -1, so a school has to be picked again before a grade box appears.
    tap(findShown<QPushButton>(page, u"noticeTargetOne"_s));
    EXPECT_EQ(page->target(), NoticePage::_NoticeTarget::oneStudent);
    EXPECT_TRUE(page->chosenSchoolId().isEmpty());
    EXPECT_TRUE(page->chosenGrade().isEmpty());
    EXPECT_TRUE(page->chosenStudentId().isEmpty());
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeGrade"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"noticeSchool"_s).size() == 1; }));
    EXPECT_EQ(findShown<QComboBox>(page, u"noticeSchool"_s)->currentIndex(), -1);
}

// 452 student documents, two of one account: 451 recipients, in every school and state.
TEST_F(StudentNoticeTest, ANoticeToAllIsWrittenInBatchesWithDistinctIdsAndOnePush)
{
    QJsonArray documents;
    // The ids run from b000 to b445, and the students alternate between sch2 for even and sch1 for
    // odd numbers. None has a userUid, so each counts as a recipient of its own and none can be
    // pushed to.
    for (int i = 0; i < 446; ++i)
        documents.append(seeded(u"students"_s, u"b%1"_s.arg(i, 3, 10, QChar(u'0')),
                                {{"schoolId", i % 2 ? "sch1" : "sch2"}, {"fullName", u"طالب %1"_s.arg(i)}}));
    documents.append(seeded(u"students"_s, u"u1a"_s, {{"schoolId", "sch1"}, {"userUid", "u1"}, {"fullName", "الأول"}}));
    // Trims to u1, the account of u1a, so this document is the one that gets no notice: 446 + 6
    // documents less this one makes 451.
    documents.append(seeded(u"students"_s, u"u1b"_s, {{"schoolId", "sch2"}, {"userUid", " u1 "}, {"fullName", "نسخة"}}));
    // Deleted and pending students are still recipients, and the padded uid checks that the push
    // trims what the record keeps as it is.
    documents.append(seeded(u"students"_s, u"u2"_s, {{"schoolId", "sch1"}, {"userUid", " u2 "}, {"isDeleted", true}}));
    documents.append(seeded(u"students"_s, u"u3"_s,
                            {{"schoolId", "sch2"}, {"userUid", "u3"}, {"registrationStatus", "pending_manager"}}));
    // Another school's students, which the manager does not keep.
    documents.append(seeded(u"students"_s, u"far1"_s, {{"schoolId", "sch9"}, {"schoolName", "مدرسة بعيدة"},
                                                        {"fullName", "بعيد"}, {"gradeName", "الأول"},
                                                        {"userUid", "u9"}}));
    documents.append(seeded(u"students"_s, u"far2"_s, {{"fullName", "بلا مدرسة"}}));
    seedMany(documents);
    for (const QString &uid : {u"u1"_s, u"u2"_s, u"u3"_s})
        seedStudentAccount(uid, u"sch1"_s);
    seedStudentAccount(u"u9"_s, u"sch9"_s);

    // One clock tick for the whole send: the ids must differ all the same.
    const qint64 tick = NorvoClock::nowMicroseconds();
    NorvoClock::setSource([tick] { return tick; });

    // The page is given sch1 alone, yet the notice has to reach sch2, sch9 and the student without
    // a school.
    auto *page = openNotice({u"sch1"_s});
    chooseAllStudents(page);
    write(page, u"عطلة"_s, u"الخميس عطلة رسمية"_s);
    send(page);
    ASSERT_TRUE(answerConfirmation(true));
    ASSERT_TRUE(sendFinished(page));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى 451 طالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 451);
    // The sets count distinct values: 451 document ids despite the frozen clock, against a single
    // event id shared by the whole send.
    QSet<QString> ids, students;
    QSet<QString> eventIds;
    for (const QVariantMap &notice : stored) {
        ids.insert(notice.value(u"_id"_s).toString());
        students.insert(notice.value(u"studentId"_s).toString());
        eventIds.insert(notice.value(u"eventId"_s).toString());
        EXPECT_EQ(notice.value(u"targetType"_s), u"allStudents"_s);
        EXPECT_EQ(notice.value(u"sentByUid"_s), managerUid);
        EXPECT_EQ(notice.value(u"isRead"_s), false);
    }
    EXPECT_EQ(ids.size(), 451);
    // Of the two documents of account u1, the first one by id is kept.
    EXPECT_TRUE(students.contains(u"u1a"_s));
    EXPECT_FALSE(students.contains(u"u1b"_s));
    EXPECT_TRUE(students.contains(u"far1"_s) && students.contains(u"far2"_s) && students.contains(u"u2"_s)
                && students.contains(u"u3"_s));
    ASSERT_EQ(eventIds.size(), 1);
    EXPECT_TRUE(eventIds.begin()->startsWith(u"managerNoticeAll_"_s));

    QVariantMap far, deleted;
    for (const QVariantMap &notice : stored) {
        if (notice.value(u"studentId"_s) == u"far1"_s)
            far = notice;
        if (notice.value(u"studentId"_s) == u"u2"_s)
            deleted = notice;
    }
    EXPECT_EQ(far.value(u"schoolId"_s), u"sch9"_s);
    EXPECT_EQ(far.value(u"schoolName"_s), u"مدرسة بعيدة"_s);
    EXPECT_EQ(far.value(u"studentName"_s), u"بعيد"_s);
    EXPECT_EQ(far.value(u"message"_s), u"عطلة: الخميس عطلة رسمية"_s);
    EXPECT_EQ(far.value(u"title"_s), u"تبليغ من إدارة المدرسة - أ. خالد"_s);
    // Kept as the student's record holds it.
    EXPECT_EQ(deleted.value(u"userUid"_s), u" u2 "_s);

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    // Of the 451 recipients, 447 have no account, namely the 446 numbered students and far2, which
    // leaves four uids for the one push. They are sorted because their order in the request is no
    // part of the rule.
    QStringList pushedTo;
    for (const QJsonValue &id : body.value(u"external_ids"_s).toArray())
        pushedTo << id.toString();
    pushedTo.sort();
    EXPECT_EQ(pushedTo, (QStringList{u"u1"_s, u"u2"_s, u"u3"_s, u"u9"_s}));
    EXPECT_FALSE(body.contains(u"external_id"_s));
    // Unlike the push to one student, this data has no studentId and no schoolId, as one push
    // serves students of several schools.
    const QJsonObject data{{u"type"_s, u"managerNotice"_s}, {u"eventId"_s, *eventIds.begin()},
                           {u"senderRole"_s, u"manager"_s}, {u"targetType"_s, u"allStudents"_s}};
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);
    EXPECT_TRUE(findShown<QLineEdit>(page, u"noticeTitle"_s)->text().isEmpty());
}

// Calls the sender directly, without the page, to check who may be addressed outside the manager's
// schools. That depends on the data sent along as well as on the accounts.
TEST_F(StudentNoticeTest, ANoticeToAllPushesOnlyStudentAccountsOfOtherSchools)
{
    seedStudentAccount(u"far-student"_s, u"sch9"_s);
    seedDocument(u"users"_s, u"far-teacher"_s, {{"uid", "far-teacher"}, {"role", "teacher"}, {"schoolId", "sch9"}});
    const QVariantMap all{{u"type"_s, u"managerNotice"_s}, {u"eventId"_s, u"managerNoticeAll_1"_s},
                          {u"senderRole"_s, u"manager"_s}, {u"targetType"_s, u"allStudents"_s}};
    // An id without a sign-in row doesn't make the call fail, so one student without such a row
    // can't stop a notice to all.
    wait(NorvoPushSender::toUsers({u"far-student"_s, u"no-account"_s}, u"t"_s, u"m"_s, all));
    // One teacher in the list refuses the whole call, and the student beside it gets nothing
    // either, as the count at the end shows.
    EXPECT_FALSE(norvoErrorOf(NorvoPushSender::toUsers({u"far-student"_s, u"far-teacher"_s}, u"t"_s, u"m"_s, all))
                     .isEmpty());
    // The same student is refused once targetType says oneStudent: reaching another school is open
    // to a notice to all, not to a single one.
    QVariantMap one = all;
    one.insert(u"targetType"_s, u"oneStudent"_s);
    EXPECT_FALSE(norvoErrorOf(NorvoPushSender::toUsers({u"far-student"_s}, u"t"_s, u"m"_s, one)).isEmpty());
    EXPECT_EQ(StandIn::pushes().size(), 1);
}

TEST_F(StudentNoticeTest, AFailingBatchKeepsTheEarlierBatchAndSendsNoPush)
{
    QJsonArray documents;
    // Each student has a uid of its own, so there would be accounts to push to. The empty push
    // list at the end then comes from the failed batch.
    for (int i = 0; i < 451; ++i)
        documents.append(seeded(u"students"_s, u"b%1"_s.arg(i, 3, 10, QChar(u'0')),
                                {{"schoolId", "sch1"}, {"userUid", u"acc%1"_s.arg(i)}}));
    seedMany(documents);

    // The clock stands still, so the ids of the send are known: the event id, then one per record.
    // A stored notice the manager may not overwrite sits where the second batch's record goes.
    const qint64 tick = NorvoClock::nowMicroseconds();
    NorvoClock::setSource([tick] { return tick; });
    // With the clock still, each unique value is one above the last. If this call gives 100, the
    // event id is 101 and the records take 102, 103 and so on, so the first record of the second
    // batch gets 102 + kBatchSize. Nothing between here and the send may draw another unique
    // value, or the planted notice would miss its place. The test also needs kBatchSize to stay
    // below 451.
    const qint64 before = NorvoClock::uniqueMicroseconds();
    seedDocument(u"notifications"_s, QString::number(before + 2 + NoticePage::kBatchSize),
                 {{"schoolId", "sch9"}, {"title", "سابق"}});

    auto *page = openNotice();
    chooseAllStudents(page);
    write(page, u"عطلة"_s, u"الخميس"_s);
    send(page);
    ASSERT_TRUE(answerConfirmation(true));
    ASSERT_TRUE(sendFinished(page));
    // Only the start is compared, since the rest of the message is the error of the failed write.
    EXPECT_TRUE(barText().startsWith(u"حدث خطأ أثناء الإرسال الجماعي: "_s)) << barText().toStdString();

    int sent = 0;
    // The planted notice has no type and is left out of the count. What remains must be exactly
    // the first batch: a failing batch writes none of its own records and doesn't undo the one
    // before it.
    for (const QVariantMap &notice : notices())
        sent += notice.value(u"type"_s) == u"managerNotice"_s ? 1 : 0;
    EXPECT_EQ(sent, NoticePage::kBatchSize);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(findShown<QLineEdit>(page, u"noticeTitle"_s)->text(), u"عطلة"_s);
    EXPECT_TRUE(findShown<QPushButton>(page, u"noticeSend"_s)->isEnabled());
}

struct NoticeAllEndCase
{
    const char *name;
    bool seedStudents;
    bool confirm;
    // Also decides how the test waits for the end, see the branch on it below.
    QString message; // empty: none
};

void PrintTo(const NoticeAllEndCase &c, std::ostream *os) { *os << c.name; }

class StudentNoticeAllEnd : public StudentNoticeTest, public ::testing::WithParamInterface<NoticeAllEndCase>
{
};

TEST_P(StudentNoticeAllEnd, EndsWithoutWritingAnything)
{
    const NoticeAllEndCase &c = GetParam();
    if (c.seedStudents)
        seedSectionA();
    auto *page = openNotice();
    chooseAllStudents(page);
    write(page, u"عطلة"_s, u"الخميس"_s);
    send(page);
    // The confirmation is asked for even when there are no students at all. That there is no one
    // to send to shows only after the answer.
    ASSERT_TRUE(answerConfirmation(c.confirm));
    if (!c.message.isEmpty()) {
        ASSERT_TRUE(sendFinished(page));
        EXPECT_EQ(barText(), c.message);
    } else {
        // A refused confirmation leaves no message, so sendFinished would run to its limit here.
        // The closing of the dialog marks the end instead.
        EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"noticeConfirmAll"_s) == nullptr; }));
        EXPECT_FALSE(page->isSending());
        EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
    }
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(findShown<QLineEdit>(page, u"noticeTitle"_s)->text(), u"عطلة"_s);
}

INSTANTIATE_TEST_SUITE_P(Cases, StudentNoticeAllEnd, ::testing::Values(
    NoticeAllEndCase{"NoStudentsAtAll", false, true, u"لا يوجد طلاب لإرسال الإشعار"_s},
    NoticeAllEndCase{"ConfirmationRefused", true, false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// What the manager may write to notifications itself: in its own schools any notice, elsewhere
// only its own notice to all students.
struct NoticeAccessCase
{
    const char *name;
    QString schoolId;
    QString targetType;
    QString senderRole;
    // False puts another uid into sentByUid, as if the notice were sent in someone else's name.
    bool ownUid;
    bool allowed;
    // Has a default so that the cases which don't need it can leave it out. It comes last because
    // the cases are filled by position.
    bool extraField = false;
};

void PrintTo(const NoticeAccessCase &c, std::ostream *os) { *os << c.name; }

class StudentNoticeAccess : public StudentNoticeTest, public ::testing::WithParamInterface<NoticeAccessCase>
{
};

TEST_P(StudentNoticeAccess, GuardsNoticesOutsideOwnSchools)
{
    const NoticeAccessCase &c = GetParam();
    const QVariantMap record{{u"schoolId"_s, c.schoolId},
                             {u"studentId"_s, u"far1"_s},
                             {u"type"_s, u"managerNotice"_s},
                             {u"targetType"_s, c.targetType},
                             {u"senderRole"_s, c.senderRole},
                             {u"sentByUid"_s, c.ownUid ? managerUid : u"someone-else"_s},
                             {u"title"_s, u"تبليغ"_s},
                             {u"isRead"_s, false}};
    QVariantMap written = record;
    // Adds a field that a notice doesn't have, to check that a record for another school is held
    // to the known fields.
    if (c.extraField)
        written.insert(u"amount"_s, 5000);
    bool failed = false;
    // A refused write surfaces as an exception from wait. Both the exception and the stored rows
    // are checked, so a write that reports failure but still leaves a record would be noticed.
    try {
        wait(NorvoFirestoreCompat::instance().collection(u"notifications"_s).add(written));
    } catch (const std::exception &) {
        failed = true;
    }
    EXPECT_EQ(!failed, c.allowed);
    EXPECT_EQ(notices().size(), c.allowed ? 1 : 0);
}

// Each refused case differs from the allowed OtherSchoolToAll in one value: the target type, the
// role, the sender's uid or the added field. A failure therefore points to the one condition that
// no longer holds. Keep this when adding cases.
INSTANTIATE_TEST_SUITE_P(Cases, StudentNoticeAccess, ::testing::Values(
    NoticeAccessCase{"OwnSchoolOneStudent", u"sch1"_s, u"oneStudent"_s, u"manager"_s, true, true},
    NoticeAccessCase{"OtherSchoolToAll", u"sch9"_s, u"allStudents"_s, u"manager"_s, true, true},
    NoticeAccessCase{"NoSchoolToAll", u""_s, u"allStudents"_s, u"manager"_s, true, true},
    NoticeAccessCase{"OtherSchoolOneStudent", u"sch9"_s, u"oneStudent"_s, u"manager"_s, true, false},
    NoticeAccessCase{"OtherSchoolAnotherRole", u"sch9"_s, u"allStudents"_s, u"investor"_s, true, false},
    NoticeAccessCase{"OtherSchoolInAnothersName", u"sch9"_s, u"allStudents"_s, u"manager"_s, false, false},
    NoticeAccessCase{"OtherSchoolWithAnotherField", u"sch9"_s, u"allStudents"_s, u"manager"_s, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace student_notice_test
