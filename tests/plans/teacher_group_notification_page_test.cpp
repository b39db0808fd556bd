// A teacher's notice to the students of a grade or of one section: the destination rule, the
// choosers, the checks and the send, as a signed-in teacher, with the records and pushes the
// stand-in keeps.
#include "plans/teacher_group_notification_page.h"

#include "backend/json_codec.h"
#include "services/norvo_clock.h"
#include "services/norvo_push_sender.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_busy_ring.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace teacher_group_notice_test {

using Page = TeacherGroupNotificationPage;

// A student reduced to the two fields that the destination rule looks at.
QVariantMap inSection(const QString &sectionId, const QString &sectionName)
{
    return {{u"sectionId"_s, sectionId}, {u"sectionName"_s, sectionName}};
}

// One destination key held against one student. The key alone decides targetType; the student
// matters only for whether the notice reaches them.
struct DestinationCase
{
    const char *name;
    // Either one of the two fixed words or "section:", the section id, a colon and the section
    // name.
    QString key;
    QVariantMap student;
    bool reached;
    // The word stored with a notice for this kind of key; empty for a key that is not understood.
    QString targetType;
};

// Makes a failing case print its name instead of its raw bytes. GoogleTest finds it by argument
// lookup, so it has to stay in the namespace of the struct.
void PrintTo(const DestinationCase &c, std::ostream *os) { *os << c.name; }

class GroupNoticeDestinationRule : public ::testing::TestWithParam<DestinationCase>
{
};

TEST_P(GroupNoticeDestinationRule, ReachesTheStudentsOfTheDestination)
{
    EXPECT_EQ(Page::matchesDestination(GetParam().student, GetParam().key), GetParam().reached);
    EXPECT_EQ(Page::targetType(GetParam().key), GetParam().targetType);
}

// A section is reached by its id or by its name, both trimmed first: " a " matches the id a. The
// key is cut only at the colon after the id, so "section:x:أ:ب" means the id x and the name "أ:ب".
// Two empty ids do not count as a match, or students without a section id would be swept into a
// section they are not in. The no-section key takes blank names and the word for "not specified".
INSTANTIATE_TEST_SUITE_P(Keys, GroupNoticeDestinationRule, ::testing::Values(
    DestinationCase{"AllGradeTakesEveryone", u"__ALL_GRADE__"_s, {}, true, u"grade"_s},
    DestinationCase{"TheSectionById", u"section:a:أ"_s, inSection(u" a "_s, u"ب"_s), true, u"section"_s},
    DestinationCase{"TheSectionByNameWhenIdsDiffer", u"section:a:أ"_s, inSection(u"b"_s, u" أ "_s), true,
                    u"section"_s},
    DestinationCase{"NeitherIdNorName", u"section:a:أ"_s, inSection(u"b"_s, u"ب"_s), false, u"section"_s},
    DestinationCase{"ANameHoldingAColon", u"section:x:أ:ب"_s, inSection(u"y"_s, u"أ:ب"_s), true, u"section"_s},
    DestinationCase{"ANameHoldingAColonIsNotCutAtIt", u"section:x:أ:ب"_s, inSection(u"y"_s, u"أ"_s), false,
                    u"section"_s},
    DestinationCase{"AnEmptyIdMatchesByName", u"section::أ"_s, inSection(u""_s, u"أ"_s), true, u"section"_s},
    DestinationCase{"AnEmptyIdNeverMatchesAnEmptyId", u"section::أ"_s, inSection(u""_s, u"ب"_s), false,
                    u"section"_s},
    DestinationCase{"AnUnknownKeyReachesNobody", u"grade:أ"_s, inSection(u"a"_s, u"أ"_s), false, u""_s},
    DestinationCase{"AnEmptyKeyReachesNobody", u""_s, {}, false, u""_s},
    DestinationCase{"NoSectionTakesTheUnnamed", u"__NO_SECTION__"_s, inSection(u"a"_s, u" غير محدد "_s), true,
                    u"gradeDirect"_s},
    DestinationCase{"NoSectionTakesAnEmptyName", u"__NO_SECTION__"_s, inSection(u"a"_s, u"  "_s), true,
                    u"gradeDirect"_s},
    DestinationCase{"NoSectionLeavesANamedSection", u"__NO_SECTION__"_s, inSection(u""_s, u"أ"_s), false,
                    u"gradeDirect"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks both the merging and the order of the entries: the whole grade comes first, then the
// sections by label.
TEST(GroupNoticeDestinations, TheWholeGradeFirstThenOneEntryPerSectionIdAndNameByLabel)
{
    // Nine students give six entries. The two s1 records become one after trimming; s3, s9 and the
    // empty record have no usable section name and add nothing. s4 stays apart from s1 although
    // both are labelled alike, because the id is part of the key.
    const QList<QVariantMap> students{
        inSection(u"s2"_s, u"ب"_s),     inSection(u" s1 "_s, u" أ "_s), inSection(u"s1"_s, u"أ"_s),
        inSection(u"s3"_s, u"غير محدد"_s), inSection(u"s9"_s, u""_s),     {},
        inSection(u"s4"_s, u"أ"_s),     inSection(u""_s, u"ج"_s),       inSection(u"s5"_s, u"أ:١"_s)};
    const QList<Page::Destination> expected{
        {u"__ALL_GRADE__"_s, u"كل طلاب الصف"_s}, {u"section:s1:أ"_s, u"الشعبة أ"_s},
        {u"section:s4:أ"_s, u"الشعبة أ"_s},      {u"section:s5:أ:١"_s, u"الشعبة أ:١"_s},
        {u"section:s2:ب"_s, u"الشعبة ب"_s},      {u"section::ج"_s, u"الشعبة ج"_s}};
    EXPECT_EQ(Page::destinations(students), expected);
    // When no student has a named section, only the entry for the whole grade is left.
    EXPECT_EQ(Page::destinations({inSection(u"s3"_s, u"غير محدد"_s), {}}),
              (QList<Page::Destination>{{u"__ALL_GRADE__"_s, u"كل طلاب الصف"_s}}));
}

TEST(GroupNoticeProfile, SchoolsComeFromTheListTheFieldAndTheAssignments)
{
    // The blanks around a, c and d are cut, the empty id is dropped and the number 7 is read as
    // text. The assignment that is a bare string and the one without a school add nothing, and the
    // second a is merged with the first.
    const QVariantMap profile{
        {u"schoolIds"_s, QVariantList{u" a "_s, u""_s, u"b"_s, 7}},
        {u"schoolId"_s, u"c "_s},
        {u"assignments"_s, QVariantList{QVariantMap{{u"schoolId"_s, u" d"_s}}, u"e"_s,
                                        QVariantMap{{u"schoolId"_s, u"a"_s}}, QVariantMap{}}},
    };
    QStringList ids = Page::allowedSchoolIds(profile);
    // Sorted because the order of the ids is not part of what is checked.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"7"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // A plain string where a list belongs gives no school; it is not taken for a list of one.
    EXPECT_TRUE(Page::allowedSchoolIds({{u"schoolIds"_s, u"a"_s}, {u"assignments"_s, u"b"_s}}).isEmpty());

    EXPECT_EQ(Page::teacherName({{u"fullName"_s, u"منى"_s}, {u"name"_s, u"م"_s}}), u"منى"_s);
    // A full name of blanks counts as missing, so the next field is used; with neither, the
    // general word for a teacher stands in.
    EXPECT_EQ(Page::teacherName({{u"fullName"_s, u" "_s}, {u"name"_s, u"م"_s}}), u"م"_s);
    EXPECT_EQ(Page::teacherName({}), u"مدرس"_s);
}

// ---------------------------------------------------------------------------------------------

class GroupNoticeTest : public UiTest
{
protected:
    // These are static because the static seeding helpers below use them too.
    static inline const QString kPassword = u"teacher-pass-1"_s;
    static inline const QString kSchool1 = u"مدرسة النور"_s;
    static inline const QString kSchool2 = u"مدرسة الفرات"_s;
    static inline const QString kTeacherName = u"أ. منى حسن"_s;

    void SetUp() override
    {
        UiTest::SetUp();
        // Assigned through what key() returns, so that a navigator noted by an earlier test is not
        // carried into this one.
        NorvoAppNavigator::key() = nullptr;
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", kSchool1}});
        StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"name", kSchool2}});
        // Through its schoolId in an assignment only.
        profile = QVariantMap{{u"role"_s, u"teacher"_s},
                              {u"fullName"_s, kTeacherName},
                              {u"schoolIds"_s, QVariantList{u"sch1"_s}},
                              {u"assignments"_s, QVariantList{QVariantMap{{u"schoolId"_s, u"sch2"_s},
                                                                          {u"gradeName"_s, u"الأول"_s},
                                                                          {u"subject"_s, u"علوم"_s}}}}};
        teacherUid = seedTeacher(u"teacher1"_s, profile);
        // The uid is known only once the account exists, so it is added to the profile afterwards;
        // open() hands this completed map to the page.
        profile.insert(u"uid"_s, teacherUid);
        signInAs(u"teacher1"_s, kPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1100);
        // A plain screen at the bottom, so that the page under test is pushed over something, as
        // open() does.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // One test stops the clock. The source is not part of the fixture, so it has to be given
        // back here or later tests would run on the stopped time.
        NorvoClock::setSource({});
        // Left to the destructor, the window would outlive the base TearDown; resetting it here
        // makes it go first.
        window.reset();
        UiTest::TearDown();
    }

    // A teacher's users profile and sign-in account under one id; the id.
    static QString seedTeacher(const QString &username, const QVariantMap &fields)
    {
        QJsonObject record = QJsonObject::fromVariantMap(fields);
        // The account decides the uid, and the profile has to be stored under that same id for the
        // sign-in to find it.
        const QString uid = account(email(username), kPassword);
        // These four keys replace whatever the caller passed under them.
        record.insert(u"uid"_s, uid);
        record.insert(u"username"_s, username);
        record.insert(u"email"_s, email(username));
        record.insert(u"isActive"_s, true);
        seedUser(uid, record);
        return uid;
    }

    // The shape of one entry in the array that seedMany() posts.
    static QJsonObject seeded(const QString &collection, const QString &id, const QJsonObject &data)
    {
        return {{u"collection"_s, collection}, {u"id"_s, id}, {u"data"_s, data}};
    }

    // Documents seeded through the service key, all in one request.
    static void seedMany(const QJsonArray &documents)
    {
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test/documents"_s;
        // The service key lets the request write into collections whoever is signed in.
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(documents).toJson(QJsonDocument::Compact);
        const StandIn::HttpResult result = StandIn::http(r);
        // The integer division takes any 2xx status as success. A failure returns from this helper
        // only, with the answer's body in the message.
        ASSERT_EQ(result.status / 100, 2) << result.body.toStdString();
    }

    // A student of sch1 in the grade (fullName "طالب <id>" unless given); its sign-in account too
    // when it names one, so that a push may address it.
    static QJsonArray student(const QString &id, const QString &grade, QJsonObject fields = {})
    {
        // School and grade overwrite what fields may hold; the name is filled in only when it is
        // missing.
        fields.insert(u"schoolId"_s, u"sch1"_s);
        fields.insert(u"schoolName"_s, kSchool1);
        fields.insert(u"gradeName"_s, grade);
        if (!fields.contains(u"fullName"_s))
            fields.insert(u"fullName"_s, u"طالب "_s + id);
        QJsonArray documents{seeded(u"students"_s, id, fields)};
        // Trimmed for the account's id only: a student with " acc1 " keeps the blanks in their own
        // record while the account is stored as acc1. That is how tests show that the page trims
        // the value.
        const QString uid = fields.value(u"userUid"_s).toString().trimmed();
        if (!uid.isEmpty())
            documents.append(
                seeded(u"users"_s, uid, {{"uid", uid}, {"role", "student"}, {"schoolId", "sch1"}, {"studentId", id}}));
        return documents;
    }

    // Each document once: students of one account name it each.
    static void seedStudents(const QList<QJsonArray> &students)
    {
        // Two students with one account both bring the document users/acc1. The first is kept, so
        // the account's studentId is that of the student listed first.
        QJsonArray all;
        QSet<QString> paths;
        for (const QJsonArray &documents : students)
            for (const QJsonValue &document : documents) {
                // Collection and id together name a document; the id alone could occur in two
                // collections.
                const QString path = document[u"collection"_s].toString() + u'/' + document[u"id"_s].toString();
                if (!paths.contains(path)) {
                    paths.insert(path);
                    all.append(document);
                }
            }
        seedMany(all);
    }

    // The stored notices, each with its document id under "_id".
    static QList<QVariantMap> notices()
    {
        // Read straight from the table with the service key instead of through the app's own
        // client, so the result does not depend on what the signed-in teacher may read. The order
        // is by document id, which says nothing about the order of sending.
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
            // The id is kept outside the stored data, so it is added under a key of its own for
            // the test that compares ids.
            data.insert(u"_id"_s, row.toMap().value(u"document_id"_s));
            out << data;
        }
        return out;
    }

    // An empty map means that the student got no notice; callers check for that before comparing
    // fields.
    static QVariantMap noticeOf(const QList<QVariantMap> &stored, const QString &studentId)
    {
        for (const QVariantMap &notice : stored)
            if (notice.value(u"studentId"_s) == studentId)
                return notice;
        return {};
    }

    Page *open(QVariantMap teacher = {})
    {
        // An empty map stands for the fixture's profile, so a test for a teacher without schools
        // has to pass at least a role or a name.
        auto *page = new Page(teacher.isEmpty() ? profile : teacher);
        window->push(page);
        // The page is handed out only after the transition has ended, so presses and screenshots
        // meet it in its final place.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The chooser's dropdown once its first list is shown.
    static QComboBox *filled(QWidget *page, const QString &name)
    {
        QComboBox *box = nullptr;
        // The result of the wait is dropped on purpose: a null pointer already tells that the
        // dropdown did not appear.
        waitUntil([&] { return (box = findShown<QComboBox>(page, name)) != nullptr; });
        return box;
    }

    // An empty list can mean that no dropdown was shown in time or that it has no entries; the two
    // are not told apart.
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
        QComboBox *box = nullptr;
        int index = -1;
        const bool offered = waitUntil([&] {
            // Looked up again on each round, so a dropdown that the page hides or replaces while
            // its list changes is not used after that.
            box = findShown<QComboBox>(page, name);
            if (!box)
                return false;
            // The value goes before the text because labels can repeat: two sections may both read
            // "الشعبة أ", and only their keys differ.
            index = box->findData(entry);
            if (index < 0)
                index = box->findText(entry);
            return index >= 0;
        });
        if (!offered)
            return false;
        box->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand to make this count as one.
        emit box->activated(index);
        return true;
    }

    // Sets the texts without waiting, so the page must already be shown.
    static void write(QWidget *page, const QString &title, const QString &text)
    {
        findShown<QLineEdit>(page, u"groupNoticeTitle"_s)->setText(title);
        findShown<QPlainTextEdit>(page, u"groupNoticeText"_s)->setPlainText(text);
    }

    static QString typedTitle(QWidget *page) { return findShown<QLineEdit>(page, u"groupNoticeTitle"_s)->text(); }
    static QString typedText(QWidget *page)
    {
        return findShown<QPlainTextEdit>(page, u"groupNoticeText"_s)->toPlainText();
    }

    static QPushButton *sendButton(QWidget *page) { return findShown<QPushButton>(page, u"groupNoticeSend"_s); }

    QString barText() { return NorvoSnackBar::currentText(window.get()); }

    // Presses the send button and waits for the send to end; the bar's text.
    QString sendAndWait(Page *page)
    {
        // Depends on the page reporting the send by the time tap() returns: the wait ends as soon
        // as isSending() is false, which is also so after a refused press. The bar's text then
        // tells the outcomes apart.
        tap(sendButton(page));
        // The wide limit also has to cover the send to 420 students.
        EXPECT_TRUE(waitUntil([&] { return !page->isSending(); }, 120000));
        return barText();
    }

    // The order matters, as each chooser appears only once the one before it has a choice. The
    // last check makes sure that the destination list is there; the destination itself stays on
    // the whole grade.
    void chooseGradeOfSchool1(Page *page, const QString &grade)
    {
        ASSERT_TRUE(choose(page, u"groupNoticeSchool"_s, u"sch1"_s));
        ASSERT_TRUE(choose(page, u"groupNoticeGrade"_s, grade));
        ASSERT_NE(filled(page, u"groupNoticeDestination"_s), nullptr);
    }

    // The accounts that a push addresses, sorted so that tests do not depend on the order in which
    // they were put in.
    static QStringList pushedTo(const QJsonObject &body)
    {
        QStringList ids;
        for (const QJsonValue &id : body.value(u"external_ids"_s).toArray())
            ids << id.toString();
        ids.sort();
        return ids;
    }

    AppLook look; // the app's own theme, as the screenshots show it
    // Set up before each test; a test may change it before open() to give the page another
    // profile.
    QVariantMap profile;
    QString teacherUid;
    // Owns the navigator, and is reset in TearDown before the base class cleans up.
    std::unique_ptr<NorvoNavigator> window;
};

// A half-filled form and the one message expected for it.
struct RefusalCase
{
    const char *name;
    bool chooseSchool;
    // Needs chooseSchool as well, since the grade list appears only after a school is chosen.
    bool chooseGrade;
    QString title;
    QString text;
    QString message;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class GroupNoticeRefusal : public GroupNoticeTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// The bar is read right after the press with no waiting, so a refusal has to be decided at once,
// before anything is sent.
TEST_P(GroupNoticeRefusal, RefusesInTheirOrderWithoutWritingAnything)
{
    const RefusalCase &c = GetParam();
    // A student with an account is in place, so a press that wrongly got through would leave a
    // notice and a push for the last two checks to find.
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}, {"sectionId", "secA"}, {"sectionName", "أ"}})});
    Page *page = open();
    if (c.chooseSchool)
        ASSERT_TRUE(choose(page, u"groupNoticeSchool"_s, u"sch1"_s));
    if (c.chooseGrade)
        ASSERT_TRUE(choose(page, u"groupNoticeGrade"_s, u"الأول"_s));
    write(page, c.title, c.text);
    tap(sendButton(page));
    EXPECT_EQ(barText(), c.message);
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(sendButton(page)->isEnabled());
    // The texts must stand exactly as typed, blanks included; trimming is for the check and for
    // the send, not for the fields.
    EXPECT_EQ(typedTitle(page), c.title);
    EXPECT_EQ(typedText(page), c.text);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// School, grade and texts are checked in that order. Two cases break two rules at once to show it:
// with no school and a blank title, the message is the one about the school.
INSTANTIATE_TEST_SUITE_P(Cases, GroupNoticeRefusal, ::testing::Values(
    RefusalCase{"NoSchool", false, false, u"تنبيه"_s, u"نص"_s, u"اختر المدرسة"_s},
    RefusalCase{"NoSchoolComesBeforeABlankTitle", false, false, u" "_s, u""_s, u"اختر المدرسة"_s},
    RefusalCase{"NoGrade", true, false, u"تنبيه"_s, u"نص"_s, u"اختر الصف"_s},
    RefusalCase{"NoGradeComesBeforeABlankText", true, false, u"تنبيه"_s, u" "_s, u"اختر الصف"_s},
    RefusalCase{"BlankTitle", true, true, u"   "_s, u"نص"_s, u"اكتب عنوان الإشعار ونص الرسالة"_s},
    RefusalCase{"BlankText", true, true, u"تنبيه"_s, u" \n "_s, u"اكتب عنوان الإشعار ونص الرسالة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GroupNoticeTest, TheScreenShowsItsBarCardFieldsAndOnlyTheAllowedSchoolsByName)
{
    // Readable through its teacherId, but not among the profile's schools.
    StandIn::seedDocument(u"schools"_s, u"sch3"_s, {{"name", "أكاديمية"}, {"teacherId", teacherUid}});
    // This school is allowed only through the single schoolId field, written with blanks around
    // it, so it appears in the list only if the id is trimmed.
    StandIn::seedDocument(u"schools"_s, u"sch0"_s, {{"name", "مدرسة الأمل"}});
    profile.insert(u"schoolId"_s, u" sch0 "_s);
    // The stored profile is changed along with the map given to the page, so that the two agree
    // about the teacher's schools.
    seedUser(teacherUid, QJsonObject::fromVariantMap(profile));
    Page *page = open();
    EXPECT_EQ(page->property("profile").toMap(), profile);
    EXPECT_EQ(shownText(page, u"groupNoticePageTitle"_s), u"إرسال إشعار للطلاب"_s);
    EXPECT_EQ(shownText(page, u"groupNoticeInfoTitle"_s), u"الإشعار يصل إلى جميع طلاب الصف أو الشعبة المختارة"_s);
    EXPECT_EQ(shownText(page, u"groupNoticeInfoLine"_s), u"المدرس لا يرسل إشعاراً إلى طالب واحد من هذه الصفحة."_s);
    EXPECT_EQ(findShown<QLineEdit>(page, u"groupNoticeTitle"_s)->placeholderText(), u"مثال: تنبيه للطلاب"_s);
    EXPECT_EQ(findShown<QPlainTextEdit>(page, u"groupNoticeText"_s)->placeholderText(),
              u"اكتب الرسالة التي ستظهر للطلاب"_s);
    EXPECT_EQ(sendButton(page)->text(), u"إرسال الإشعار"_s);

    // Three schools from three places in the profile, sorted by name: sch0 from schoolId, sch2
    // from an assignment and sch1 from the list.
    EXPECT_EQ(entries(page, u"groupNoticeSchool"_s), (QStringList{u"مدرسة الأمل"_s, kSchool2, kSchool1}));
    // No school is chosen in advance, even though the list is there.
    EXPECT_EQ(filled(page, u"groupNoticeSchool"_s)->currentIndex(), -1);
    EXPECT_EQ(findShown<QComboBox>(page, u"groupNoticeGrade"_s), nullptr);
    EXPECT_EQ(findShown<QComboBox>(page, u"groupNoticeDestination"_s), nullptr);
    // The destination has a value before anything is chosen: the whole grade is the default, not
    // an unset state.
    EXPECT_EQ(page->destinationKey(), u"__ALL_GRADE__"_s);
    EXPECT_EQ(page->destinationLabel(), u"كل طلاب الصف"_s);
}

TEST_F(GroupNoticeTest, ATeacherWithoutSchoolsSeesAnEmptySchoolListAndCannotSend)
{
    const QVariantMap bare{{u"role"_s, u"teacher"_s}, {u"name"_s, u"سعد"_s}};
    const QString bareUid = seedTeacher(u"teacher2"_s, bare);
    // The school names this teacher in its own record, but the profile lists no school. The
    // profile decides, so the list has to stay empty.
    StandIn::seedDocument(u"schools"_s, u"sch3"_s, {{"name", "أكاديمية"}, {"teacherId", bareUid}});
    // SetUp has signed in the first teacher, who has to leave before the second comes in.
    wait(AuthService::signOut());
    signInAs(u"teacher2"_s, kPassword);
    Page *page = open(bare);
    EXPECT_TRUE(entries(page, u"groupNoticeSchool"_s).isEmpty());
    write(page, u"تنبيه"_s, u"نص"_s);
    tap(sendButton(page));
    EXPECT_EQ(barText(), u"اختر المدرسة"_s);
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(GroupNoticeTest, TheChoosersOfferTheGradesAndTheSectionsOfTheStudents)
{
    // The first grade has five students and three named sections: a2 and a3 are one after
    // trimming, a4 shares their name under another id, and a5 has no named section. In the second
    // grade the name with blanks around it is the same grade, and the blank grade of c1 gives no
    // entry.
    seedStudents({
        student(u"a1"_s, u"الأول"_s, {{"sectionId", "secB"}, {"sectionName", "ب"}}),
        student(u"a2"_s, u"الأول"_s, {{"sectionId", " secA "}, {"sectionName", " أ "}}),
        student(u"a3"_s, u"الأول"_s, {{"sectionId", "secA"}, {"sectionName", "أ"}}),
        student(u"a4"_s, u"الأول"_s, {{"sectionId", "secA2"}, {"sectionName", "أ"}}),
        student(u"a5"_s, u"الأول"_s, {{"sectionId", "secU"}, {"sectionName", "غير محدد"}}),
        student(u"b1"_s, u"الثاني"_s, {{"sectionId", "secU"}, {"sectionName", "غير محدد"}}),
        student(u"b2"_s, u"الثاني"_s),
        student(u"b3"_s, u" الثاني "_s),
        student(u"c1"_s, u"  "_s),
    });
    // Another school's student gives no grade here.
    StandIn::seedDocument(u"students"_s, u"far"_s, {{"schoolId", "sch2"}, {"gradeName", "العاشر"}});
    Page *page = open();
    ASSERT_TRUE(choose(page, u"groupNoticeSchool"_s, u"sch1"_s));
    EXPECT_EQ(page->chosenSchoolName(), kSchool1);
    EXPECT_EQ(entries(page, u"groupNoticeGrade"_s), (QStringList{u"الأول"_s, u"الثاني"_s}));

    // The second grade is taken first because it has no named section, which leaves the whole
    // grade as its single entry.
    ASSERT_TRUE(choose(page, u"groupNoticeGrade"_s, u"الثاني"_s));
    EXPECT_EQ(entries(page, u"groupNoticeDestination"_s), QStringList{u"كل طلاب الصف"_s});
    EXPECT_EQ(filled(page, u"groupNoticeDestination"_s)->currentText(), u"كل طلاب الصف"_s);

    ASSERT_TRUE(choose(page, u"groupNoticeGrade"_s, u"الأول"_s));
    QComboBox *destination = nullptr;
    // The dropdown is already on screen from the previous grade, so being shown is not enough; the
    // wait is for four entries, the whole grade and three sections.
    ASSERT_TRUE(waitUntil([&] {
        destination = findShown<QComboBox>(page, u"groupNoticeDestination"_s);
        return destination && destination->count() == 4;
    }));
    QStringList keys;
    for (int i = 0; i < destination->count(); ++i)
        keys << destination->itemData(i).toString();
    // The keys are built from trimmed values, and they tell apart the two entries that read the
    // same below.
    EXPECT_EQ(keys, (QStringList{u"__ALL_GRADE__"_s, u"section:secA:أ"_s, u"section:secA2:أ"_s, u"section:secB:ب"_s}));
    EXPECT_EQ(entries(page, u"groupNoticeDestination"_s),
              (QStringList{u"كل طلاب الصف"_s, u"الشعبة أ"_s, u"الشعبة أ"_s, u"الشعبة ب"_s}));
    EXPECT_EQ(destination->currentText(), u"كل طلاب الصف"_s);
}

// A section belongs to its grade and a grade to its school, so a choice higher up must not leave
// one below that points elsewhere.
TEST_F(GroupNoticeTest, ChangingTheSchoolClearsTheGradeAndChangingEitherResetsTheDestination)
{
    seedStudents({student(u"a1"_s, u"الأول"_s, {{"sectionId", "secA"}, {"sectionName", "أ"}}),
                  student(u"b1"_s, u"الثاني"_s, {{"sectionId", "secB"}, {"sectionName", "ب"}})});
    StandIn::seedDocument(u"students"_s, u"x1"_s, {{"schoolId", "sch2"}, {"gradeName", "الأول"}});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    ASSERT_TRUE(choose(page, u"groupNoticeDestination"_s, u"section:secA:أ"_s));
    EXPECT_EQ(page->destinationKey(), u"section:secA:أ"_s);
    EXPECT_EQ(page->destinationLabel(), u"الشعبة أ"_s);

    ASSERT_TRUE(choose(page, u"groupNoticeGrade"_s, u"الثاني"_s));
    EXPECT_EQ(page->chosenGrade(), u"الثاني"_s);
    // The key goes back without the destination list being touched, and the label goes with it.
    EXPECT_EQ(page->destinationKey(), u"__ALL_GRADE__"_s);
    EXPECT_EQ(page->destinationLabel(), u"كل طلاب الصف"_s);
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"groupNoticeDestination"_s).size() == 2; }));
    EXPECT_EQ(filled(page, u"groupNoticeDestination"_s)->currentText(), u"كل طلاب الصف"_s);
    // This key exists only in the second grade's list, so choose() also waits for that list to
    // arrive.
    ASSERT_TRUE(choose(page, u"groupNoticeDestination"_s, u"section:secB:ب"_s));

    ASSERT_TRUE(choose(page, u"groupNoticeSchool"_s, u"sch2"_s));
    EXPECT_EQ(page->chosenSchoolId(), u"sch2"_s);
    EXPECT_EQ(page->chosenSchoolName(), kSchool2);
    EXPECT_TRUE(page->chosenGrade().isEmpty());
    EXPECT_EQ(page->destinationKey(), u"__ALL_GRADE__"_s);
    EXPECT_EQ(page->destinationLabel(), u"كل طلاب الصف"_s);
    // The school has changed and no grade is chosen, so there is nothing to pick a destination
    // from.
    EXPECT_EQ(findShown<QComboBox>(page, u"groupNoticeDestination"_s), nullptr);
    EXPECT_EQ(entries(page, u"groupNoticeGrade"_s), QStringList{u"الأول"_s});
    // sch2 has a grade of the same name as one in sch1, and still nothing is preselected.
    EXPECT_EQ(filled(page, u"groupNoticeGrade"_s)->currentIndex(), -1);
    write(page, u"تنبيه"_s, u"نص"_s);
    tap(sendButton(page));
    EXPECT_EQ(barText(), u"اختر الصف"_s);
}

// Five students, two of them reached: st1 by the section id and st2 by its name under another id.
// st3 is in another section, st4 in none, and st5 has the very same section id and name but sits
// in another grade.
TEST_F(GroupNoticeTest, ASectionNoticeReachesItsStudentsByIdAndByNameWithEveryField)
{
    seedStudents({
        student(u"st1"_s, u"الأول"_s,
                {{"fullName", "سارة علي"}, {"userUid", " acc1 "}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
        // Another id under the same name: reached by its name.
        student(u"st2"_s, u"الأول"_s, {{"sectionId", "secA2"}, {"sectionName", " أ "}}),
        student(u"st3"_s, u"الأول"_s, {{"userUid", "acc3"}, {"sectionId", "secB"}, {"sectionName", "ب"}}),
        student(u"st4"_s, u"الأول"_s, {{"userUid", "acc4"}, {"sectionName", "غير محدد"}}),
        student(u"st5"_s, u"الثاني"_s, {{"userUid", "acc5"}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
    });
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    ASSERT_TRUE(choose(page, u"groupNoticeDestination"_s, u"section:secA:أ"_s));
    // Title and text are typed with blanks around them; the stored notice must hold them trimmed.
    write(page, u"  اختبار قصير  "_s, u" غداً في الحصة الأولى "_s);
    saveScreenshot(window.get(), u"teacher_group_notice"_s);
    // Pressed directly instead of through sendAndWait(), because the checks that follow are about
    // the button while the send is under way.
    tap(sendButton(page));
    saveScreenshot(window.get(), u"teacher_group_notice_sending"_s);
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(sendButton(page)->isEnabled());
    EXPECT_EQ(sendButton(page)->text(), u"جاري الإرسال..."_s);
    EXPECT_TRUE(page->findChild<DovraneBusyRing *>(u"groupNoticeSendRing"_s)->isRunning());
    ASSERT_TRUE(waitUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(barText(), u"تم إرسال الإشعار إلى 2 طالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 2);
    // The event id is made during the send, so it is taken from one notice, checked for its form,
    // and then expected in the other notice and in the push.
    const QString eventId = stored.first().value(u"eventId"_s).toString();
    EXPECT_TRUE(QRegularExpression(u"^teacherNotice_\\d+$"_s).match(eventId).hasMatch()) << eventId.toStdString();
    // What both notices share. The visible title names the teacher, the typed title moves to the
    // front of the message before a colon, and originalTitle keeps it by itself.
    const QList<std::pair<QString, QVariant>> common{
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, kSchool1},
        {u"gradeName"_s, u"الأول"_s},
        {u"targetType"_s, u"section"_s},
        {u"targetName"_s, u"الشعبة أ"_s},
        {u"title"_s, u"تبليغ من المدرس - "_s + kTeacherName},
        {u"message"_s, u"اختبار قصير: غداً في الحصة الأولى"_s},
        {u"originalTitle"_s, u"اختبار قصير"_s},
        {u"type"_s, u"teacherGroupNotice"_s},
        {u"eventId"_s, eventId},
        {u"sentByUid"_s, teacherUid},
        {u"sentByName"_s, kTeacherName},
        {u"senderRole"_s, u"teacher"_s},
        {u"isRead"_s, false},
    };
    // What differs per student. The account is stored trimmed, " acc1 " as acc1, and is empty for
    // a student who has none, while the section name stays as the student's record has it, blanks
    // included.
    const QList<std::pair<QString, QList<std::pair<QString, QVariant>>>> own{
        {u"st1"_s,
         {{u"userUid"_s, u"acc1"_s}, {u"studentName"_s, u"سارة علي"_s}, {u"sectionId"_s, u"secA"_s},
          {u"sectionName"_s, u"أ"_s}}},
        {u"st2"_s,
         {{u"userUid"_s, u""_s}, {u"studentName"_s, u"طالب st2"_s}, {u"sectionId"_s, u"secA2"_s},
          {u"sectionName"_s, u" أ "_s}}},
    };
    for (const auto &[studentId, fields] : own) {
        const QVariantMap notice = noticeOf(stored, studentId);
        ASSERT_FALSE(notice.isEmpty()) << studentId.toStdString();
        // Compared key by key, so a further field in the notice would not fail here.
        for (const auto &[key, value] : common + fields)
            EXPECT_EQ(notice.value(key), value) << studentId.toStdString() << " " << key.toStdString();
        EXPECT_FALSE(notice.value(u"createdAt"_s).toString().isEmpty());
    }

    const QJsonArray pushes = StandIn::pushes();
    // One push for the whole send. It addresses acc1 only, since st2 has no account: a student
    // without one gets the record but no push.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(pushedTo(body), QStringList{u"acc1"_s});
    EXPECT_EQ(body.value(u"title"_s).toString(), u"تبليغ من المدرس - "_s + kTeacherName);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"اختبار قصير: غداً في الحصة الأولى"_s);
    const QJsonObject data{{u"type"_s, u"teacherGroupNotice"_s}, {u"eventId"_s, eventId},
                           {u"senderRole"_s, u"teacher"_s},      {u"targetType"_s, u"section"_s},
                           {u"schoolId"_s, u"sch1"_s},           {u"gradeName"_s, u"الأول"_s},
                           {u"destinationName"_s, u"الشعبة أ"_s}};
    // Unlike the notices, the data of the push is compared as a whole, so an added or missing key
    // fails. The label that a notice keeps as targetName is called destinationName here.
    EXPECT_EQ(body.value(u"data"_s).toObject(), data);

    // The text fields are emptied, the choices stay.
    EXPECT_TRUE(typedTitle(page).isEmpty());
    EXPECT_TRUE(typedText(page).isEmpty());
    EXPECT_EQ(sendButton(page)->text(), u"إرسال الإشعار"_s);
    EXPECT_TRUE(sendButton(page)->isEnabled());
    EXPECT_FALSE(page->findChild<DovraneBusyRing *>(u"groupNoticeSendRing"_s)->isRunning());
    // The same group can be written to again without choosing anew.
    EXPECT_EQ(page->destinationKey(), u"section:secA:أ"_s);
    EXPECT_EQ(page->chosenGrade(), u"الأول"_s);
}

// The two students name one account, once with blanks around it. After trimming they are a single
// recipient, so the number in the message is 1 and not 2.
TEST_F(GroupNoticeTest, TwoStudentsOfOneAccountGetOneRecordAndCountOnce)
{
    seedStudents({student(u"dup1"_s, u"الأول"_s, {{"userUid", "acc1"}}),
                  student(u"dup2"_s, u"الأول"_s, {{"userUid", " acc1 "}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص"_s);
    EXPECT_EQ(sendAndWait(page), u"تم إرسال الإشعار إلى 1 طالب"_s);
    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 1);
    // The first of the two students is the one whose record is written.
    EXPECT_EQ(stored.first().value(u"studentId"_s), u"dup1"_s);
    // No destination was picked, so the default applies and the notice is marked as one for the
    // grade.
    EXPECT_EQ(stored.first().value(u"targetType"_s), u"grade"_s);
    EXPECT_EQ(stored.first().value(u"targetName"_s), u"كل طلاب الصف"_s);
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushedTo(pushes[0].toObject().value(u"body"_s).toObject()), QStringList{u"acc1"_s});
}

// 420 students of one grade, half with an account, seeded in one request; one clock tick for the
// whole send, so the record ids must differ all the same.
TEST_F(GroupNoticeTest, ASendToSeveralHundredStudentsWritesOneRecordEachUnderOneEventAndOnePush)
{
    QList<QJsonArray> students;
    QStringList accounts;
    for (int i = 0; i < 420; ++i) {
        // i % 7 spreads the students over seven sections, 60 in each, so a send to the whole grade
        // has to cross section borders.
        QJsonObject fields{{"sectionId", u"sec%1"_s.arg(i % 7)}, {"sectionName", u"ش%1"_s.arg(i % 7)}};
        if (i % 2 == 0) {
            // Padded to three digits, so 4 gives acc004. Even numbers get an account, which makes
            // 210 of them.
            fields.insert(u"userUid"_s, u"acc%1"_s.arg(i, 3, 10, QChar(u'0')));
            accounts << u"acc%1"_s.arg(i, 3, 10, QChar(u'0'));
        }
        students << student(u"m%1"_s.arg(i, 3, 10, QChar(u'0')), u"الثالث"_s, fields);
    }
    // A student of another grade who has an account, to show that neither the notices nor the push
    // go beyond the chosen grade.
    students << student(u"other"_s, u"الرابع"_s, {{"userUid", "acc-other"}});
    seedStudents(students);
    // pushedTo() returns its ids sorted, so this list has to be sorted the same way.
    accounts.sort();

    const qint64 tick = NorvoClock::nowMicroseconds();
    // Each reading of the clock gives the same value from here on, so an id made from the time
    // alone would repeat.
    NorvoClock::setSource([tick] { return tick; });
    Page *page = open();
    chooseGradeOfSchool1(page, u"الثالث"_s);
    write(page, u"رحلة"_s, u"الرحلة يوم الخميس"_s);
    EXPECT_EQ(sendAndWait(page), u"تم إرسال الإشعار إلى 420 طالب"_s);

    const QList<QVariantMap> stored = notices();
    ASSERT_EQ(stored.size(), 420);
    QSet<QString> ids, studentIds, eventIds;
    for (const QVariantMap &notice : stored) {
        ids.insert(notice.value(u"_id"_s).toString());
        studentIds.insert(notice.value(u"studentId"_s).toString());
        eventIds.insert(notice.value(u"eventId"_s).toString());
    }
    EXPECT_EQ(ids.size(), 420);
    // 420 notices could still hold one student twice and miss another; distinct student ids rule
    // that out.
    EXPECT_EQ(studentIds.size(), 420);
    EXPECT_FALSE(studentIds.contains(u"other"_s));
    // An ASSERT and not an EXPECT, because the single event id is read from the set further down
    // and an empty set has none.
    ASSERT_EQ(eventIds.size(), 1);

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(pushedTo(body), accounts);
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"eventId"_s).toString(), *eventIds.begin());
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"targetType"_s).toString(), u"grade"_s);
}

// The notices are written before the push goes out, so a failed push leaves them in place, and a
// repeated send adds to them instead of taking up where the first one stopped.
TEST_F(GroupNoticeTest, AFailedPushKeepsTheRecordsAndTheTextAndASecondSendWritesANewSet)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}}), student(u"st2"_s, u"الأول"_s)});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    write(page, u"تنبيه"_s, u"نص التنبيه"_s);
    // Only the call to the push function fails, and only once; writing the notices uses another
    // path and is not touched.
    StandIn::failNext(u"/functions/v1/"_s + NorvoPushSender::kFunctionName, 1, 500);
    // The message carries the status of the failed call, here 500.
    EXPECT_EQ(sendAndWait(page), u"حدث خطأ أثناء إرسال الإشعار: تعذر إرسال الإشعار (رمز 500)"_s);
    const QList<QVariantMap> first = notices();
    EXPECT_EQ(first.size(), 2);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    // After a failure the texts stay in the fields, so that the teacher can press again without
    // typing them anew.
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
    EXPECT_EQ(typedText(page), u"نص التنبيه"_s);
    EXPECT_TRUE(sendButton(page)->isEnabled());
    EXPECT_EQ(sendButton(page)->text(), u"إرسال الإشعار"_s);

    tap(sendButton(page));
    // The text is part of the condition because the message of the failed send may still be on the
    // bar when the second press is made.
    ASSERT_TRUE(waitUntil([&] { return !page->isSending() && barText() == u"تم إرسال الإشعار إلى 2 طالب"_s; }));
    const QList<QVariantMap> both = notices();
    // Two students times two sends. The two event ids checked next show that the second set is a
    // new notice and not a copy of the first.
    ASSERT_EQ(both.size(), 4);
    QSet<QString> eventIds;
    for (const QVariantMap &notice : both)
        eventIds.insert(notice.value(u"eventId"_s).toString());
    EXPECT_EQ(eventIds.size(), 2);
    // The failed call left no push behind, so the one counted here belongs to the second send.
    EXPECT_EQ(StandIn::pushes().size(), 1);
}

// The chosen key outlives the section's entry in the list. The send then finds no student for it
// and must stop with a message instead of falling back to the whole grade.
TEST_F(GroupNoticeTest, ASectionWhoseStudentsLeftReachesNobodyAndWritesNothing)
{
    seedStudents({student(u"st1"_s, u"الأول"_s, {{"userUid", "acc1"}, {"sectionId", "secA"}, {"sectionName", "أ"}}),
                  student(u"st2"_s, u"الأول"_s, {{"sectionId", "secB"}, {"sectionName", "ب"}})});
    Page *page = open();
    chooseGradeOfSchool1(page, u"الأول"_s);
    ASSERT_TRUE(choose(page, u"groupNoticeDestination"_s, u"section:secA:أ"_s));
    // The section's only student moves to the other section meanwhile.
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"userUid", "acc1"}, {"sectionId", "secB"},
                           {"sectionName", "ب"}});
    // The list had three entries, the whole grade and two sections. Waiting for two makes sure
    // that the move has reached the page before the send.
    ASSERT_TRUE(waitUntil([&] { return entries(page, u"groupNoticeDestination"_s).size() == 2; }));
    write(page, u"تنبيه"_s, u"نص"_s);
    EXPECT_EQ(sendAndWait(page), u"لا يوجد طلاب ضمن الصف أو الشعبة المختارة"_s);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_EQ(typedTitle(page), u"تنبيه"_s);
    // Having no recipients ends the send like a refusal: the texts stay and the button can be
    // pressed again.
    EXPECT_TRUE(sendButton(page)->isEnabled());
}

} // namespace teacher_group_notice_test
