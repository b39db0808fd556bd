/*
 * Drives the bulk marks screen through its own widgets and judges it by what reaches the StandIn
 * backend: stored documents, recorded pushes and the text of the snack bar. A test seeds students
 * and records, opens the page, types marks and presses save, then reads the records back.
 * Documents seeded before openPage are what the screen loads; documents seeded after it play
 * another writer, so moving a seeding call across openPage changes what a test proves. The base
 * SetUp leaves a signed-in teacher and a shown window, which the tests share with the account's
 * id. Message helpers rebuild the expected Arabic texts, so a change of wording in the screen has
 * to be matched here.
 */
#include "ui_fixture.h"
#include "widget_input.h"

#include "backend/http_transport.h"
#include "marks/mark_entry_grid.h"
#include "marks/teacher_exam_bulk_marks_page.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kSchool = u"sch1"_s;
const QString kSubject = u"رياضيات"_s;
// The section under which the marks are stored, kept different from the roster section "rA" of the
// students. A record saved under the roster section would therefore not be found by recordIdOf.
const QString kSubjectSection = u"subA"_s;
// The label of the kind with the key f1Month1, which is the one selected when the page opens. The
// expected messages are built from it, so they hold for that kind alone.
const QString kKindLabel = u"الفصل الأول - الشهر الأول"_s;

// Builds the id of the record that holds one student's marks in this subject: for "s1" it is
// "subA_رياضيات_s1". Seeding and reading back both go through it, and the committee's write uses
// it too, so they meet in the same document.
QString recordIdOf(const QString &studentId)
{
    return kSubjectSection + u'_' + kSubject + u'_' + studentId;
}

// The bulk screen of section "أ" of the first grade, run by a teacher of school sch1, with the
// school's accounts department, its committee and founders, and accounts that must hear nothing.
class BulkMarksTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The assignment through which the marks flow opens the section: the backend writes only its marks.
        const QJsonObject assignment{{"schoolId", kSchool}, {"gradeName", "الأول"}, {"sectionId", kSubjectSection},
                                     {"sectionName", "أ"}, {"subject", kSubject}};
        // The assignment names the same school, grade, section and subject that openPage passes to
        // the page. The full name given here is the teacherName expected later in the change log.
        teacherId = seedAccount(u"bulk_teacher"_s, u"secret-1"_s,
                                {{"role", "teacher"}, {"fullName", "أستاذ علي"}, {"schoolIds", QJsonArray{kSchool}},
                                 {"assignments", QJsonArray{assignment}}});
        // The investor id is stored with spaces around it while sup1 carries "inv1" without them,
        // so sup1 is found only if the value is trimmed before it is compared.
        StandIn::seedDocument(u"schools"_s, kSchool, {{"name", "مدرسة النور"}, {"investorId", " inv1 "}});
        // Found by the accounts department alone, whatever its school fields say.
        seedUser(u"sup1"_s, {{"role", "monitor"}, {"monitorInvestorId", "inv1"}, {"schoolId", "elsewhere"}});
        // The school stands second in the list, which shows that membership anywhere in schoolIds
        // counts, not just the first entry.
        seedUser(u"com1"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"sch7", kSchool}}});
        // Committee member and founder at once: told once.
        seedUser(u"cf1"_s, {{"role", "examCommittee"}, {"schoolId", kSchool}, {"isFounder", true}});
        // The three founders are marked in three ways: f1 by appRole, f2 by accountType, cf1 by
        // the isFounder flag. Each way must be recognised for the list of recipients to come out
        // whole.
        seedUser(u"f1"_s, {{"role", "investor"}, {"appRole", "founder"}, {"schoolIds", QJsonArray{kSchool}}});
        // A founder with no school at all is still expected among those told, unlike f3 below,
        // whose list names another school.
        seedUser(u"f2"_s, {{"role", "investor"}, {"accountType", "founder"}, {"schoolId", ""}});
        // Not to be told: inactive, another accounts department, another school's committee and founder.
        seedUser(u"com2"_s, {{"role", "examCommittee"}, {"schoolId", kSchool}, {"isActive", false}});
        // Its school field names this very school, yet it must hear nothing: for the accounts
        // department the investor id decides. It is the mirror image of sup1.
        seedUser(u"sup2"_s, {{"role", "monitor"}, {"monitorInvestorId", "inv2"}, {"schoolId", kSchool}});
        seedUser(u"com3"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"sch2"}}});
        seedUser(u"f3"_s, {{"role", "investor"}, {"isFounder", true}, {"schoolIds", QJsonArray{"sch2"}}});

        // Signing in comes after the seeding because the account has to exist first, and before
        // the page is opened, which loads and saves as this teacher.
        signInAs(u"bulk_teacher"_s, u"secret-1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // A blank page lies at the bottom of the navigator, so the page under test is pushed on
        // top of another one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so that its widgets are gone before the base fixture is taken
        // down.
        window.reset();
        UiTest::TearDown();
    }

    // Puts a student into the tested school and grade. Those two fields overwrite whatever the
    // caller passed, while a sectionId given by the caller is kept and "rA" is just the default;
    // the student "other" uses that to sit in "rB".
    static void seedStudent(const QString &id, QJsonObject data)
    {
        data.insert(u"schoolId"_s, kSchool);
        data.insert(u"gradeName"_s, u"الأول"_s);
        if (!data.contains(u"sectionId"_s))
            data.insert(u"sectionId"_s, u"rA"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // A student with a sign-in account (its users record under userUid), in section rA.
    static void seedStudentWithAccount(const QString &id, const QString &name, const QString &userUid,
                                       QJsonObject data = {})
    {
        data.insert(u"fullName"_s, name);
        // The account id is stored with a space on either side, but the pushes are expected under
        // the bare id, such as "u-s1". A save that passed the field on untrimmed would fail the
        // push checks.
        data.insert(u"userUid"_s, u" "_s + userUid + u" "_s);
        seedStudent(id, data);
        StandIn::seedDocument(u"users"_s, userUid, {{"role", "student"}, {"schoolId", kSchool}, {"studentId", id}});
    }

    // Stores a marks record the way it lies in the backend: the marks in a nested map, other
    // fields beside it. Extra top-level fields come in through record; its studentId and marks
    // entries are overwritten by the arguments.
    static void seedMarks(const QString &studentId, const QJsonObject &marks, QJsonObject record = {})
    {
        record.insert(u"studentId"_s, studentId);
        record.insert(u"marks"_s, marks);
        StandIn::seedDocument(u"marks"_s, recordIdOf(studentId), record);
    }

    // Opens the page and returns once it can be used. The section name is passed with spaces
    // around it, though the students carry "أ" and the heading is expected without them, so the
    // page has to trim it.
    TeacherExamBulkMarksPage *openPage(const QString &rosterSectionId = u"rA"_s)
    {
        auto *page = new TeacherExamBulkMarksPage(kSchool, u"الأول"_s, u" أ "_s, rosterSectionId, kSubjectSection, kSubject);
        window->push(page);
        // Both conditions matter: the fields are filled by the load, and the page should have come
        // to rest before keys and clicks are sent to it.
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && !window->isAnimating(); }));
        return page;
    }

    // Finds a student's mark field by its object name, which ends in the student id. The check is
    // an EXPECT because a GoogleTest ASSERT can stand only in a function that returns void.
    static QLineEdit *field(TeacherExamBulkMarksPage *page, const QString &studentId)
    {
        auto *box = page->findChild<QLineEdit *>(u"bulkMarksField-"_s + studentId);
        EXPECT_TRUE(box) << studentId.toStdString();
        return box;
    }

    // Types into the field as a user does: the field's own rules apply.
    static void type(TeacherExamBulkMarksPage *page, const QString &studentId, const QString &text)
    {
        QLineEdit *box = field(page, studentId);
        // Select and delete first, so the new text replaces the old. With an empty text the loop
        // below does nothing and the field stays cleared, which is how a test removes a mark.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        // One key press per character, carrying its text (Arabic-Indic digits have no key code).
        for (const QChar c : text) {
            // The line edit inserts the text carried by the event, so the unknown key code does no
            // harm. Going through key events rather than setText keeps the length limit at work:
            // "1234" ends up as "123".
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }

    // Presses "حفظ كل الدرجات" and waits for the save to end; the bar's text.
    QString save(TeacherExamBulkMarksPage *page)
    {
        bool ended = false;
        // Connected before the button is pressed, so a save that ends during the click itself, for
        // instance because nothing changed, is noticed too.
        const auto connection = QObject::connect(page, &TeacherExamBulkMarksPage::saveEnded, page, [&] { ended = true; });
        tap(page->findChild<QPushButton *>(u"bulkMarksSave"_s));
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        // The lambda refers to the local variable ended. Without this line a later save on the
        // same page would write to a variable that no longer exists.
        QObject::disconnect(connection);
        return NorvoSnackBar::currentText(page);
    }

    // The nested marks map of a student's record. A student without a record gives an empty map,
    // so a check that a key is absent also passes when nothing was stored at all.
    static QVariantMap marksOf(const QString &studentId)
    {
        return stored(u"marks"_s, recordIdOf(studentId)).value(u"marks"_s).toMap();
    }

    // Every stored document of a collection, by id.
    static QList<QVariantMap> storedIn(const QString &collection)
    {
        StandIn::Request r;
        // Reads through the REST interface and asks for the data column alone. The collection name
        // is percent-encoded because it becomes part of the query string.
        r.path = u"/rest/v1/norvo_documents?select=data&order=document_id.asc&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        // The service key takes the place of the teacher's session, so the check does not depend
        // on what the signed-in teacher may read.
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> documents;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            documents << row.toMap().value(u"data"_s).toMap();
        return documents;
    }

    // The pushes of one data type, as the stand-in recorded them: each request body.
    static QList<QJsonObject> pushesOf(const QString &type)
    {
        // The recorded rows hold the request under "body", and the type sits one level deeper in
        // its "data". Filtering by type lets a test count change reports apart from the ordinary
        // marks pushes of the same save.
        QList<QJsonObject> bodies;
        for (const QJsonValue &row : StandIn::pushes()) {
            const QJsonObject body = row.toObject().value(u"body"_s).toObject();
            if (body.value(u"data"_s).toObject().value(u"type"_s).toString() == type)
                bodies << body;
        }
        return bodies;
    }

    static QStringList recipientsOf(const QList<QJsonObject> &bodies)
    {
        // Repeated ids are kept, so a person told twice shows up as a difference when the list is
        // compared.
        QStringList ids;
        for (const QJsonObject &body : bodies)
            ids << body.value(u"external_id"_s).toString();
        return ids;
    }

    // The id of the teacher's account, expected as teacherUid in the change log.
    QString teacherId;
    std::unique_ptr<NorvoNavigator> window;
};

// The ids in order, as one text (the order of the users queries is the server's).
std::string sortedText(QStringList ids)
{
    // Sorting removes the order but not duplicates, so the comparison still demands that each
    // recipient appears exactly as often as expected.
    ids.sort();
    return ids.join(u", "_s).toStdString();
}

// Who must hear of a reported change. cf1 stands here once although two roles lead to it; the
// accounts that SetUp seeds as not to be told are left out.
const QStringList kToldOfChanges{u"sup1"_s, u"com1"_s, u"cf1"_s, u"f1"_s, u"f2"_s};

// The number is that of the students whose mark changed, not of those listed: with two fields
// filled and one of them as stored, the message says 1.
QString savedMessage(int students)
{
    return u"تم حفظ "_s + kKindLabel + u" لـ "_s + QString::number(students) + u" طالب."_s;
}

QString lockMessage(const QString &names)
{
    return u"التعديل مقفول بعد محاولتين للطلاب: "_s + names + u". التعديل الثالث يكون من اللجنة الامتحانية أو المتابعة."_s;
}

// ---------------------------------------------------------------------------------------------
// The listed students

struct ListingCase
{
    const char *name;
    QString rosterSectionId;    // the section the screen is opened with
};

// Lets GoogleTest print a failing case by its name; without it a struct like this is shown as raw
// bytes.
void PrintTo(const ListingCase &c, std::ostream *os) { *os << c.name; }

class BulkMarksListing : public BulkMarksTest, public ::testing::WithParamInterface<ListingCase> {};

// Runs once for each way of finding the section's students, and both must give the same list. It
// then switches kinds to show that the fields follow the stored marks and that what was typed but
// not saved is dropped.
TEST_P(BulkMarksListing, ListsTheSectionByNameWithTheStoredMarksOfTheChosenKind)
{
    // Code point order: "ب" (U+0628) before "ت" (U+062A); a student with no name first.
    seedStudent(u"s1"_s, {{"fullName", "تقى"}, {"sectionName", " أ"}});
    // This student has "name" in place of "fullName", and sorts under it.
    seedStudent(u"s2"_s, {{"name", "بلال"}, {"sectionName", "أ"}});
    seedStudent(u"s3"_s, {{"sectionName", "أ"}});
    // Its name would put it second, after the nameless student, so a deleted student that slipped
    // through would break the expected order.
    seedStudent(u"gone"_s, {{"fullName", "آدم"}, {"sectionName", "أ"}, {"isDeleted", true}});
    // Differs from the opened section both by id and by name, so it stays out whether the students
    // are found by the roster section or by the section name.
    seedStudent(u"other"_s, {{"fullName", "أسماء"}, {"sectionName", "ب"}, {"sectionId", "rB"}});
    // One mark is a fraction and one is a text: 84.6 is shown rounded as 85, and "70" is shown
    // like the number 70.
    seedMarks(u"s1"_s, {{"f1Month1", 84.6}, {"midYear", "70"}});
    seedMarks(u"s2"_s, {{"f1Month1", 90}, {"midYear", 55}});

    auto *page = openPage(GetParam().rosterSectionId);
    QStringList names;
    for (const QVariantMap &student : page->students())
        names << student.value(u"_documentId"_s).toString();
    EXPECT_EQ(names, (QStringList{u"s3"_s, u"s2"_s, u"s1"_s}));
    EXPECT_EQ(page->findChild<QLabel *>(u"bulkMarksTitle"_s)->text(), kSubject);
    EXPECT_EQ(page->findChild<QLabel *>(u"bulkMarksHeading"_s)->text(), u"الأول • شعبة أ"_s);
    EXPECT_EQ(page->findChild<QLabel *>(u"bulkMarksSummary"_s)->text(), u"3 طالب • رياضيات"_s);
    EXPECT_EQ(page->findChild<QToolButton *>(u"bulkMarksSaveAction"_s)->toolTip(), u"حفظ كل التغييرات"_s);
    auto *s3Card = page->findChild<QWidget *>(u"bulkMarksStudent-s3"_s);
    ASSERT_TRUE(s3Card);
    EXPECT_EQ(s3Card->findChild<QLabel *>(u"bulkMarksName"_s)->text(), u"طالب"_s);
    EXPECT_EQ(s3Card->findChild<QLabel *>(u"bulkMarksPosition"_s)->text(), u"1"_s);
    EXPECT_EQ(field(page, u"s3"_s)->placeholderText(), u"الدرجة"_s);

    EXPECT_EQ(field(page, u"s1"_s)->text(), u"85"_s);
    EXPECT_EQ(field(page, u"s2"_s)->text(), u"90"_s);
    EXPECT_EQ(field(page, u"s3"_s)->text(), u""_s);

    auto *kinds = page->findChild<QComboBox *>(u"bulkMarksKind"_s);
    ASSERT_EQ(kinds->count(), 6);
    EXPECT_EQ(kinds->currentText(), kKindLabel);
    type(page, u"s3"_s, u"40"_s);
    kinds->setCurrentIndex(2);
    EXPECT_EQ(page->currentKind(), u"midYear"_s);
    EXPECT_EQ(field(page, u"s1"_s)->text(), u"70"_s);
    EXPECT_EQ(field(page, u"s2"_s)->text(), u"55"_s);
    EXPECT_EQ(field(page, u"s3"_s)->text(), u""_s) << "a typed value is replaced at a change of kind";
    // Nothing differs from what is stored: a stored 84.6 stays as it is.
    kinds->setCurrentIndex(0);
    // The field shows 85 while 84.6 is stored, and that must not count as a change, or opening and
    // saving the page would quietly round marks. The 40 typed earlier for s3 is gone as well.
    EXPECT_EQ(save(page), u"لا توجد تغييرات للحفظ."_s);
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(84.6));
}

// The seeded students have the section id "rA", so opening with "rMissing" matches none of them by
// id and has to go on to the names.
INSTANTIATE_TEST_SUITE_P(Sections, BulkMarksListing, ::testing::Values(
    ListingCase{"ByRosterSection", u"rA"_s},
    // No student names the roster section: the school, grade name and section name find them.
    ListingCase{"BySectionNameWhenTheRosterSectionListsNone", u"rMissing"_s}),
    [](const ::testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.name); });

TEST_F(BulkMarksTest, TheSectionsMarksComeInOneReadWhateverItsSize)
{
    // Every other student has a record.
    QStringList ids;
    // The numbers are padded to two digits, so that "s02" stands before "s10" and the order by
    // name is also the order by number.
    for (int i = 0; i < 40; ++i) {
        const QString id = u"s%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        ids << id;
        seedStudent(id, {{"fullName", u"طالب %1"_s.arg(i, 2, 10, QLatin1Char('0'))}});
        if (i % 2 == 0)
            seedMarks(id, {{"f1Month1", 50 + i}});
    }

    // The counter runs on from the sign-in and earlier requests, so the difference is what opening
    // the page has cost.
    const quint64 sent = HttpTransport::requestsSent();
    auto *page = openPage();
    // A read for each student's record would need 41 requests for these 40 students; the limit of
    // two fails as soon as the number grows with the section.
    EXPECT_LE(HttpTransport::requestsSent() - sent, 2u) << "the students, then their records at once";
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(field(page, ids.at(i))->text(), i % 2 == 0 ? QString::number(50 + i) : QString()) << i;
}

// ---------------------------------------------------------------------------------------------
// The edit limit and its report

class BulkMarksLimit : public BulkMarksTest
{
protected:
    void SetUp() override
    {
        // The two students are complementary: s1 can receive pushes but has no record yet, s2 has
        // marks but no account. One save with both shows that a missing account does not hinder
        // saving.
        BulkMarksTest::SetUp();
        seedStudentWithAccount(u"s1"_s, u"أحمد"_s, u"u-s1"_s, {{"schoolName", "مدرسة النور"}});
        seedStudent(u"s2"_s, {{"fullName", "باسم"}}); // no sign-in account
        seedMarks(u"s2"_s, {{"f1Month1", 60}, {"f1Month2", 70}});
    }

    // The change report of one student: one audit entry, one notice and one push to each recipient.
    void expectReported(const QString &oldText, const QVariant &oldValue,
                        const QVariant &newValue, const QString &newText, const QString &operation)
    {
        const QList<QVariantMap> logs = storedIn(u"grade_change_logs"_s);
        ASSERT_EQ(logs.size(), 1);
        const QVariantMap log = logs.first();
        const QString message = u"تم تغيير درجة الطالب أحمد في مادة رياضيات. "_s + kKindLabel + u": "_s + oldText + u" ← "_s + newText;
        // An invalid QVariant in this map stands for a stored null: after a removal newValue has
        // to be present and null, which the loop tells apart from a missing key.
        const QVariantMap expected{
            {u"studentId"_s, u"s1"_s}, {u"studentName"_s, u"أحمد"_s}, {u"schoolId"_s, kSchool},
            {u"schoolName"_s, u"مدرسة النور"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"rA"_s},
            {u"sectionName"_s, u"أ"_s}, {u"subjectName"_s, kSubject}, {u"teacherUid"_s, teacherId},
            {u"teacherName"_s, u"أستاذ علي"_s}, {u"markKey"_s, u"f1Month1"_s}, {u"markLabel"_s, kKindLabel},
            {u"oldValue"_s, oldValue}, {u"newValue"_s, newValue}, {u"operation"_s, operation},
            {u"readByMonitorIds"_s, QVariantList()},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value().isValid())
                EXPECT_EQ(log.value(it.key()), it.value()) << it.key().toStdString();
            else
                EXPECT_TRUE(log.contains(it.key()) && NorvoDocumentValues::isNullValue(log.value(it.key())))
                    << it.key().toStdString();
        }
        EXPECT_TRUE(log.value(u"changedAt"_s).toString().endsWith(u'Z'));

        const QList<QJsonObject> pushes = pushesOf(u"gradeChange"_s);
        EXPECT_EQ(sortedText(recipientsOf(pushes)), sortedText(kToldOfChanges));
        // Stops here when nothing was sent, since the first element is read next.
        ASSERT_FALSE(pushes.isEmpty());
        // The id is taken from the first push because its middle part is not known beforehand. The
        // loop then demands the same id in the other pushes, so one change is one event for its
        // recipients.
        const QString eventId = pushes.first().value(u"data"_s).toObject().value(u"eventId"_s).toString();
        EXPECT_TRUE(eventId.startsWith(u"gradeChange_"_s) && eventId.endsWith(u"_s1"_s)) << eventId.toStdString();
        for (const QJsonObject &push : pushes) {
            EXPECT_EQ(push.value(u"title"_s).toString(), u"تغيير درجة طالب"_s);
            EXPECT_EQ(push.value(u"message"_s).toString(), message);
            EXPECT_EQ(push.value(u"data"_s).toObject(),
                      (QJsonObject{{"type", "gradeChange"}, {"eventId", eventId}, {"studentId", "s1"},
                                   {"schoolId", kSchool}, {"subjectName", kSubject}}));
        }

        QStringList noticed;
        for (const QVariantMap &notice : storedIn(u"notifications"_s)) {
            const QString id = notice.value(u"userUid"_s).toString();
            noticed << id;
            EXPECT_EQ(notice.value(u"monitorUid"_s), id);
            // A notice extends the shared event id by its recipient, for example
            // "gradeChange_…_s1_sup1", so the notices of one event stay distinct.
            EXPECT_EQ(notice.value(u"eventId"_s), eventId + u'_' + id);
            EXPECT_EQ(notice.value(u"title"_s), u"تغيير درجة طالب"_s);
            EXPECT_EQ(notice.value(u"message"_s), message);
            EXPECT_EQ(notice.value(u"type"_s), u"gradeChange"_s);
            EXPECT_EQ(notice.value(u"studentId"_s), u"s1"_s);
            EXPECT_EQ(notice.value(u"studentName"_s), u"أحمد"_s);
            EXPECT_EQ(notice.value(u"schoolId"_s), kSchool);
            EXPECT_EQ(notice.value(u"subjectName"_s), kSubject);
            EXPECT_EQ(notice.value(u"isRead"_s), QVariant(false));
        }
        EXPECT_EQ(sortedText(noticed), sortedText(kToldOfChanges));
    }
};

// Follows s1 through 70, 75, 80 and 85. The stored count is absent after the first entry, then 1,
// then 2, and the attempt to go to 85 finds it used up.
TEST_F(BulkMarksLimit, EntryIsFreeTheFirstReplacementCountsTheSecondIsReportedTheThirdIsRefused)
{
    auto *page = openPage();

    // Free entry; the student without a sign-in account is saved without a push.
    type(page, u"s1"_s, u"70"_s);
    type(page, u"s2"_s, u"60"_s);   // as stored: no change
    EXPECT_EQ(save(page), savedMessage(1));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(70));
    EXPECT_FALSE(marksOf(u"s1"_s).contains(u"teacherEditCounts"_s));
    const QVariantMap record = stored(u"marks"_s, recordIdOf(u"s1"_s));
    EXPECT_EQ(record.value(u"studentId"_s), u"s1"_s);
    EXPECT_EQ(record.value(u"studentName"_s), u"أحمد"_s);
    // The record carries the subject's section in both fields, not the student's own "rA"; the
    // change log, in contrast, is expected to name "rA".
    EXPECT_EQ(record.value(u"sectionId"_s), kSubjectSection);
    EXPECT_EQ(record.value(u"subjectSectionId"_s), kSubjectSection);
    EXPECT_EQ(record.value(u"subjectName"_s), kSubject);
    const QList<QJsonObject> marksPushes = pushesOf(u"marks"_s);
    ASSERT_EQ(marksPushes.size(), 1);
    EXPECT_EQ(marksPushes.first(),
              (QJsonObject{{"external_id", "u-s1"}, {"title", u"تحديث درجة "_s + kSubject},
                           {"message", u"تم تحديث درجتك في "_s + kKindLabel + u" لمادة رياضيات."_s},
                           {"data", QJsonObject{{"type", "marks"}, {"studentId", "s1"}, {"schoolId", kSchool},
                                                {"subjectName", kSubject}}}}));

    // First replacement: counted, not reported. The other student's replacement counts too.
    type(page, u"s1"_s, u"75"_s);
    type(page, u"s2"_s, u"65"_s);
    EXPECT_EQ(save(page), savedMessage(2));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 1}}));
    // The average of 65 and the stored second month 70, recomputed by the save although just one
    // of the two was typed.
    EXPECT_EQ(marksOf(u"s2"_s).value(u"firstSemesterAverage"_s), QVariant(68)) << "67.5 rounds up";
    EXPECT_TRUE(storedIn(u"grade_change_logs"_s).isEmpty());
    EXPECT_TRUE(pushesOf(u"gradeChange"_s).isEmpty());
    // The total since the start of the test: one push for s1 from each of the two saves. s2
    // changed as well but has no account to send to.
    EXPECT_EQ(pushesOf(u"marks"_s).size(), 2);

    // Second replacement: reported once to each distinct active recipient.
    type(page, u"s1"_s, u"80"_s);
    EXPECT_EQ(save(page), savedMessage(1));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 2}}));
    expectReported(u"75"_s, 75, 80, u"80"_s, u"استبدال"_s);

    // Third: refused for both changed students, nothing written for either.
    const QVariantMap s1Before = stored(u"marks"_s, recordIdOf(u"s1"_s));
    // s2 has one counted change, so its new value would be acceptable by itself. It is refused
    // along with s1, while the message names s1 alone.
    const QVariantMap s2Before = stored(u"marks"_s, recordIdOf(u"s2"_s));
    const qsizetype pushesBefore = StandIn::pushes().size();
    type(page, u"s2"_s, u"50"_s);
    type(page, u"s1"_s, u"85"_s);
    EXPECT_EQ(save(page), lockMessage(u"أحمد"_s));
    EXPECT_EQ(stored(u"marks"_s, recordIdOf(u"s1"_s)), s1Before);
    EXPECT_EQ(stored(u"marks"_s, recordIdOf(u"s2"_s)), s2Before);
    EXPECT_EQ(StandIn::pushes().size(), pushesBefore);
    EXPECT_EQ(storedIn(u"grade_change_logs"_s).size(), 1);
    EXPECT_EQ(field(page, u"s1"_s)->text(), u"85"_s) << "typed values stay";
    EXPECT_FALSE(page->isSaving());
}

TEST_F(BulkMarksLimit, ClearingCountsIsReportedAsARemovalAndLeavesAFreeEntry)
{
    // Starts with one change already counted, so the removal below is the second and must be
    // reported.
    seedMarks(u"s1"_s, {{"f1Month1", 75}, {"f1Month2", 85}, {"teacherEditCounts", QJsonObject{{"f1Month1", 1}}}});
    auto *page = openPage();

    type(page, u"s1"_s, u""_s);
    EXPECT_EQ(save(page), savedMessage(1));
    const QVariantMap marks = marksOf(u"s1"_s);
    EXPECT_FALSE(marks.contains(u"f1Month1"_s));
    // With one of the two months gone there is no average to keep, so the field has to be absent
    // rather than worked out from 85 alone.
    EXPECT_FALSE(marks.contains(u"firstSemesterAverage"_s));
    EXPECT_EQ(marks.value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 2}}));
    expectReported(u"75"_s, 75, QVariant(), u"محذوفة"_s, u"حذف"_s);

    // The kind holds no value: entering one is free, replacing it is then refused.
    type(page, u"s1"_s, u"90"_s);
    EXPECT_EQ(save(page), savedMessage(1));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(90));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"teacherEditCounts"_s).toMap(), (QVariantMap{{u"f1Month1"_s, 2}}));
    // 90 and 85 give 87.5, which rounds up to 88: the average comes back once both months are
    // there again.
    EXPECT_EQ(marksOf(u"s1"_s).value(u"firstSemesterAverage"_s), QVariant(88));
    // The free entry left the count at 2, so clearing a mark does not win back further
    // replacements.
    type(page, u"s1"_s, u"95"_s);
    EXPECT_EQ(save(page), lockMessage(u"أحمد"_s));
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(90));
}

// ---------------------------------------------------------------------------------------------
// Typed input

struct TypedCase
{
    const char *name;
    QString typed;
    QString shown;               // what the field holds after typing
    std::optional<int> saved;    // none: the save is refused and writes nothing
    QString broughtIn;           // what the save's message adds for a value brought into 0..100
};

void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.name; }

class BulkMarksTyped : public BulkMarksTest, public ::testing::WithParamInterface<TypedCase> {};

// Checks the whole way of a typed text: what the field accepts, what is stored, what the message
// adds and what the field shows afterwards. Cases without a saved value take the refusal branch
// and end there.
TEST_P(BulkMarksTyped, StoresWholeNumbersBroughtInto0To100AndRefusesTheRest)
{
    const TypedCase &c = GetParam();
    seedStudent(u"s1"_s, {{"fullName", "أحمد"}});
    auto *page = openPage();
    type(page, u"s1"_s, c.typed);
    EXPECT_EQ(field(page, u"s1"_s)->text(), c.shown);
    if (!c.saved) {
        EXPECT_EQ(save(page), MarkEntryGrid::invalidMessage({u"أحمد"_s}));
        EXPECT_TRUE(stored(u"marks"_s, recordIdOf(u"s1"_s)).isEmpty());
        EXPECT_EQ(field(page, u"s1"_s)->text(), c.shown) << "the field keeps what was typed";
        return;
    }
    // The added text is empty for values already in range, so for those the plain message has to
    // match exactly.
    EXPECT_EQ(save(page), savedMessage(1) + c.broughtIn);
    EXPECT_EQ(marksOf(u"s1"_s).value(u"f1Month1"_s), QVariant(*c.saved));
    EXPECT_EQ(field(page, u"s1"_s)->text(), QString::number(*c.saved)) << "the field shows what was stored";
    // A second save finds nothing to do, so the page now compares with the stored value: after 150
    // was stored as 100, the field and its record agree.
    EXPECT_EQ(save(page), u"لا توجد تغييرات للحفظ."_s);
}

// Too high a number is brought down to 100, but a minus sign is refused rather than raised to 0.
// The field takes three characters, so the message for "1234" speaks of 123. Arabic-Indic digits
// stay as typed until the save, after which the field shows 85.
INSTANTIATE_TEST_SUITE_P(Inputs, BulkMarksTyped, ::testing::Values(
    TypedCase{"Above100", u"150"_s, u"150"_s, 100, u" الدرجة تكون من 0 إلى 100، فحُفظت بحدّها: أحمد (150 ← 100)."_s},
    TypedCase{"FourDigits", u"1234"_s, u"123"_s, 100, u" الدرجة تكون من 0 إلى 100، فحُفظت بحدّها: أحمد (123 ← 100)."_s},
    TypedCase{"Exactly100", u"100"_s, u"100"_s, 100, {}},
    TypedCase{"MinusSign", u"-5"_s, u"-5"_s, std::nullopt, {}},
    TypedCase{"SignsAndLetters", u"-7x"_s, u"-7x"_s, std::nullopt, {}},
    TypedCase{"ArabicIndicDigits", u"٨٥"_s, u"٨٥"_s, 85, {}}),
    [](const ::testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Changes stored by others after the screen loaded

struct StoredSinceCase
{
    const char *name;
    QJsonObject marks;        // the record's marks map as another writer left it
    QJsonObject topLevel;     // further top-level fields it wrote
    QVariantMap expectedMarks;// entries of the saved marks map
    QVariantMap expectedTop;  // top-level entries of the saved record
};

void PrintTo(const StoredSinceCase &c, std::ostream *os) { *os << c.name; }

class BulkMarksStoredSince : public BulkMarksTest, public ::testing::WithParamInterface<StoredSinceCase> {};

// The page has read a record with just f1Month2 when another writer stores the case's version. The
// teacher's save must add f1Month1 to that newer record and not write back what the page
// remembers.
TEST_P(BulkMarksStoredSince, SurviveTheTeachersSave)
{
    seedStudent(u"s1"_s, {{"fullName", "أحمد"}});
    seedMarks(u"s1"_s, {{"f1Month2", 70}});
    auto *page = openPage();

    // Written as the committee writes, after the screen read the record.
    seedMarks(u"s1"_s, GetParam().marks, GetParam().topLevel);
    type(page, u"s1"_s, u"80"_s);
    EXPECT_EQ(save(page), savedMessage(1));

    const QVariantMap record = stored(u"marks"_s, recordIdOf(u"s1"_s));
    const QVariantMap marks = record.value(u"marks"_s).toMap();
    EXPECT_EQ(marks.value(u"f1Month1"_s), QVariant(80));
    for (auto it = GetParam().expectedMarks.cbegin(); it != GetParam().expectedMarks.cend(); ++it)
        EXPECT_EQ(marks.value(it.key()), it.value()) << it.key().toStdString();
    for (auto it = GetParam().expectedTop.cbegin(); it != GetParam().expectedTop.cend(); ++it)
        EXPECT_EQ(record.value(it.key()), it.value()) << it.key().toStdString();
}

// In the first case the average is (80 + 70) / 2 = 75; the midYear mark 66 stays out of it. In the
// last, going from the 65 stored meanwhile to 80 counts as one change, though the page saw an
// empty field.
INSTANTIATE_TEST_SUITE_P(Writes, BulkMarksStoredSince, ::testing::Values(
    StoredSinceCase{"AnotherKind", {{"f1Month2", 70}, {"midYear", 66}}, {},
                    {{u"midYear"_s, 66}, {u"f1Month2"_s, 70}, {u"firstSemesterAverage"_s, 75}}, {}},
    StoredSinceCase{"DecisionFields", {{"f1Month2", 70}, {"decisionApplied", true}, {"decisionNote", "ناجح بقرار"}}, {},
                    {{u"decisionApplied"_s, true}, {u"decisionNote"_s, u"ناجح بقرار"_s}}, {}},
    StoredSinceCase{"Quizzes", {{"f1Month2", 70}},
                    {{"quizzes", QJsonArray{QJsonObject{{"number", 1}, {"score", 9}}}}},
                    {},
                    {{u"quizzes"_s, QVariantList{QVariantMap{{u"number"_s, 1}, {u"score"_s, 9}}}}}},
    // The kind was empty when the screen read it: the value stored since makes this a replacement.
    StoredSinceCase{"TheSameKindCountsAgainstTheStoredValue", {{"f1Month2", 70}, {"f1Month1", 65}}, {},
                    {{u"teacherEditCounts"_s, QVariantMap{{u"f1Month1"_s, 1}}}}, {}}),
    [](const ::testing::TestParamInfo<StoredSinceCase> &info) { return std::string(info.param.name); });

// The committee's own write path, made by a real committee account while the screen was open.
TEST_F(BulkMarksTest, AMarkTheCommitteeWroteAfterLoadingSurvivesTheTeachersSave)
{
    seedStudent(u"s1"_s, {{"fullName", "أحمد"}});
    // The midYear value 50 is what the page loads. If the save sent back its own copy of the
    // record, 50 would replace the committee's 77.
    seedMarks(u"s1"_s, {{"f1Month2", 70}, {"midYear", 50}});
    auto *page = openPage();

    const QString committee = StandIn::createUser(u"com.bulk@dovrane.school"_s, u"com-pass-1"_s).value(u"id"_s).toString();
    // The users document gets the id of the account just created, so the role and school belong to
    // the one who signs in next.
    StandIn::seedDocument(u"users"_s, committee, {{"uid", committee}, {"role", "examCommittee"}, {"schoolIds", QJsonArray{kSchool}}});
    const QByteArray token =
        StandIn::signIn(u"com.bulk@dovrane.school"_s, u"com-pass-1"_s).value(u"access_token"_s).toString().toUtf8();
    // The call carries the committee member's own token, and its patch names midYear alone,
    // leaving f1Month2 for the average checked below.
    const auto written = StandIn::postJson(
        u"/rest/v1/rpc/norvo_privileged_mark_write"_s,
        QJsonObject{{"p_mark_document_id", recordIdOf(u"s1"_s)}, {"p_school_id", kSchool}, {"p_student_id", "s1"},
                    {"p_meta", QJsonObject{{"studentId", "s1"}, {"studentName", "أحمد"}, {"sectionId", kSubjectSection},
                                           {"subjectId", ""}, {"subjectName", kSubject}}},
                    {"p_marks_patch", QJsonObject{{"midYear", 77}}}},
        token);
    // Stops the test if the write failed, since the rest would then say nothing about two writers.
    ASSERT_LT(written.status, 300) << written.body.toStdString();

    type(page, u"s1"_s, u"80"_s);
    EXPECT_EQ(save(page), savedMessage(1));
    const QVariantMap marks = stored(u"marks"_s, recordIdOf(u"s1"_s)).value(u"marks"_s).toMap();
    EXPECT_EQ(marks.value(u"f1Month1"_s), QVariant(80));
    EXPECT_EQ(marks.value(u"midYear"_s), QVariant(77));
    EXPECT_EQ(marks.value(u"firstSemesterAverage"_s), QVariant(75));
}

TEST_F(BulkMarksTest, AStudentLockedSinceLoadingRefusesTheWholeSave)
{
    seedStudent(u"s1"_s, {{"fullName", "أحمد"}});
    seedStudent(u"s2"_s, {{"fullName", "باسم"}});
    seedStudent(u"s3"_s, {{"fullName", "جعفر"}});
    seedMarks(u"s2"_s, {{"f1Month1", 60}});
    auto *page = openPage();

    // Another save of the same section, elsewhere, has used up s2's two changes.
    seedMarks(u"s2"_s, {{"f1Month1", 62}, {"teacherEditCounts", QJsonObject{{"f1Month1", 2}}}});
    // Taken after the other save, so the later comparison shows that the refused save left this
    // newer record as it was. The page itself still believes s2 has no counted change.
    const QVariantMap s2Before = stored(u"marks"_s, recordIdOf(u"s2"_s));
    type(page, u"s1"_s, u"70"_s);
    type(page, u"s2"_s, u"71"_s);
    type(page, u"s3"_s, u"72"_s);
    EXPECT_EQ(save(page), lockMessage(u"باسم"_s));
    // s1 and s3 were free to be entered and come before and after the locked student in the list,
    // so a save that wrote up to the refusal, or went on past it, would be caught.
    EXPECT_TRUE(stored(u"marks"_s, recordIdOf(u"s1"_s)).isEmpty()) << "the backend writes no student of a refused save";
    EXPECT_EQ(stored(u"marks"_s, recordIdOf(u"s2"_s)), s2Before);
    EXPECT_TRUE(stored(u"marks"_s, recordIdOf(u"s3"_s)).isEmpty());
    EXPECT_TRUE(storedIn(u"grade_change_logs"_s).isEmpty());

    // The screen now holds the locked record: the next attempt is refused before any write.
    EXPECT_EQ(save(page), lockMessage(u"باسم"_s));
    EXPECT_TRUE(stored(u"marks"_s, recordIdOf(u"s3"_s)).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(BulkMarksTest, AFailedLoadIsReportedAndLeavesAnEmptyList)
{
    seedStudent(u"s1"_s, {{"fullName", "أحمد"}});
    // The students query and the whole-collection read it falls back on.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto *page = openPage();
    const QString message = NorvoSnackBar::currentText(page);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل الطلاب والدرجات: "_s)) << message.toStdString();
    // The text must be longer than its fixed beginning, so some detail about the failure follows
    // it.
    EXPECT_GT(message.size(), QString(u"تعذر تحميل الطلاب والدرجات: "_s).size());
    EXPECT_TRUE(page->students().isEmpty());
    EXPECT_EQ(page->findChild<QLabel *>(u"bulkMarksSummary"_s)->text(), u"0 طالب • رياضيات"_s);
    // Saving stays possible after a failed load and finds no changes, as there are no fields to
    // compare.
    EXPECT_EQ(save(page), u"لا توجد تغييرات للحفظ."_s);
}

TEST_F(BulkMarksTest, AFailedSaveWritesNoStudentAndTheNextSaveWritesThemAll)
{
    seedStudentWithAccount(u"s1"_s, u"أحمد"_s, u"u-s1"_s);
    seedStudent(u"s2"_s, {{"fullName", "باسم"}});
    seedStudent(u"s3"_s, {{"fullName", "جعفر"}});
    auto *page = openPage();
    for (const QString id : {u"s1"_s, u"s2"_s, u"s3"_s})
        type(page, id, u"77"_s);

    // One failure is armed, so the first save meets it and the second goes through with the same
    // call.
    StandIn::failNext(u"/rest/v1/rpc/norvo_teacher_marks_write"_s, 1, 500, "POST");
    const QString message = save(page);
    EXPECT_TRUE(message.startsWith(u"تعذر حفظ الدرجات: "_s)) << message.toStdString();
    EXPECT_GT(message.size(), QString(u"تعذر حفظ الدرجات: "_s).size());
    for (const QString id : {u"s1"_s, u"s2"_s, u"s3"_s})
        EXPECT_TRUE(stored(u"marks"_s, recordIdOf(id)).isEmpty()) << id.toStdString();
    EXPECT_TRUE(pushesOf(u"marks"_s).isEmpty()) << "no push for a save the backend did not accept";
    EXPECT_FALSE(page->isSaving());
    // The button must be usable again after a failure, or the typed marks could not be sent a
    // second time.
    EXPECT_TRUE(page->findChild<QPushButton *>(u"bulkMarksSave"_s)->isEnabled());

    // Nothing is typed again in between: the three values are still in their fields and still
    // count as changes, because the failed save did not mark them as stored.
    EXPECT_EQ(save(page), savedMessage(3));
    for (const QString id : {u"s1"_s, u"s2"_s, u"s3"_s})
        EXPECT_EQ(marksOf(id).value(u"f1Month1"_s), QVariant(77)) << id.toStdString();
    // A single push over both attempts, since s1 is the one student here with an account.
    EXPECT_EQ(recipientsOf(pushesOf(u"marks"_s)), QStringList{u"u-s1"_s});
}

} // namespace
