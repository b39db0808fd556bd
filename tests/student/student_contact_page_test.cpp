// The student's contact screen: phones turned into call and chat links, the links handed to the
// platform (and a refusal reported), which school's numbers the cards show, the honour roll with
// its photos, and the texts of a failed read.
#include "app_settings.h"
#include "manager/manager_distinguished_students_page.h"
#include "manager/profile_photo_service.h"
#include "student/pages/student_contact_page.h"
#include "student_records_screen_fixture.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <cstdlib>
#include <stdexcept>

namespace {

// Shown in place of a number by a card that has none; the tests compare it whole.
const QString kContactMissing = u"لم تحدد المدرسة الرقم بعد"_s;
// Stems of widget names: adding "Phone" gives a card's number label, "Call" and "Chat" its two
// buttons. A new contact card needs its stem here to be covered by the loops below.
const QString kContactCards[] = {u"studentContactAccounts"_s, u"studentContactTransport"_s,
                                 u"studentContactInquiries"_s};

// --- phones to links ----------------------------------------------------------------------------

struct ContactPhoneCase
{
    const char *label;
    QString phone;
    // Digits alone, without a plus sign, since it is appended directly to the chat link's base.
    QString international;
    // The link in its percent-encoded form, as bytes, so that spaces and Arabic letters are
    // compared exactly as they are sent.
    QByteArray call;
};

// Uses the plain gtest base because the link functions are static and work on the text alone, with
// no sign-in, window or stored data.
class StudentContactPhoneLinks : public ::testing::TestWithParam<ContactPhoneCase> {};

TEST_P(StudentContactPhoneLinks, GiveTheInternationalFormAndBothLinks)
{
    const ContactPhoneCase &c = GetParam();
    EXPECT_EQ(StudentContactPage::_internationalPhone(c.phone), c.international);
    // The call link keeps the phone as it was typed, apart from outer spaces, while the chat link
    // below uses the international form.
    EXPECT_EQ(StudentContactPage::callLink(c.phone).toEncoded(), c.call);
    EXPECT_EQ(StudentContactPage::messagingLink(c.phone).toString(), AppSettings::chatLinkBase() + c.international);
}

// Everything but digits is dropped, then one leading 0 becomes 964: "0770 123 4567" gives
// 07701234567 and then 9647701234567. In "00964 770" the digits are 00964770, and replacing just
// the first zero gives 9640964770. In the call link "#" must turn into %23, or the rest of the
// phone would be read as a URL fragment.
INSTANTIATE_TEST_SUITE_P(
    Phones, StudentContactPhoneLinks,
    ::testing::Values(
        ContactPhoneCase{"LocalWithSpaces", u"0770 123 4567"_s, u"9647701234567"_s, "tel:0770%20123%204567"},
        ContactPhoneCase{"PlusCountryCode", u"+964 770 123 4567"_s, u"9647701234567"_s,
                         "tel:+964%20770%20123%204567"},
        ContactPhoneCase{"AlreadyInternational", u"9647701234567"_s, u"9647701234567"_s, "tel:9647701234567"},
        ContactPhoneCase{"PaddedLocal", u"  07701234567  "_s, u"9647701234567"_s, "tel:07701234567"},
        ContactPhoneCase{"DashesAndBrackets", u"(0770)-123-4567"_s, u"9647701234567"_s,
                         "tel:(0770)-123-4567"},
        ContactPhoneCase{"OnlyTheFirstZeroReplaced", u"00964 770"_s, u"9640964770"_s, "tel:00964%20770"},
        ContactPhoneCase{"ArabicTextAround", u"هاتف: 0780#1"_s, u"9647801"_s,
                         "tel:%D9%87%D8%A7%D8%AA%D9%81:%200780%231"}),
    [](const auto &info) { return std::string(info.param.label); });

// --- the screen ---------------------------------------------------------------------------------

class StudentContactPageTest : public StudentRecordsScreenTest
{
protected:
    void SetUp() override
    {
        StudentRecordsScreenTest::SetUp();
        // Takes the place of the platform's link opening, so no real call or chat application
        // starts and a test can choose how the platform answers.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            // Recorded before the throw or the answer, so the list counts attempts, including
            // refused ones.
            links << url;
            if (openThrows)
                throw std::runtime_error("no handler");
            return openAnswer;
        });
    }

    QVariantMap signIn(QJsonObject studentFields = {})
    {
        // The same student and school ids that the tests pass to open, so the signed-in account
        // may read what the screen asks for.
        return signInStudent(u"st_contact"_s, u"stu1"_s, u"sch1"_s, {}, studentFields);
    }

    static void seedSchool(const QString &id, QJsonObject fields)
    {
        // Overwrites a name in the given fields; the phone fields are left as the test gives them.
        fields.insert(u"name"_s, u"مدرسة "_s + id);
        StandIn::seedDocument(u"schools"_s, id, fields);
    }

    static void seedHonour(const QString &id, const QString &schoolId, QJsonObject fields)
    {
        // The school is a separate argument because the roll is filtered by it, and it replaces a
        // schoolId in the fields.
        fields.insert(u"schoolId"_s, schoolId);
        StandIn::seedDocument(u"distinguished_students"_s, id, fields);
    }

    // The screen once its school read has ended.
    StudentContactPage *open(const QString &schoolId, const QString &studentId = u"stu1"_s)
    {
        auto *page = show(new StudentContactPage(schoolId, studentId));
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. The end of the school read says nothing about the honour roll, which arrives
        // separately and needs its own wait.
        EXPECT_TRUE(waitUntil([&] { return !findShown<QProgressBar>(page, u"studentContactLoading"_s); }));
        return page;
    }

    static QAbstractButton *button(const QWidget *page, const QString &name)
    {
        auto *found = find<QAbstractButton>(page, name);
        // Puts the widget's name in the failure, since several cards have buttons that differ just
        // by their stem.
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // Links in the order they were opened; the tests check both the count and the positions.
    QList<QUrl> links;
    // By default the platform accepts the link. The handler looks at openThrows first, so this
    // answer has no effect while that is set.
    bool openAnswer = true;
    bool openThrows = false;
};

TEST_F(StudentContactPageTest, KeepsTheArgumentsUnderTheScreensName)
{
    signIn();
    seedSchool(u"sch1"_s, {});
    StudentContactPage *page = open(u"sch1"_s, u"stu1"_s);
    EXPECT_EQ(page->objectName(), u"studentContactPage"_s);
    // Both arguments are read back through Qt's dynamic property call, so the property names are
    // fixed by this test as well as the values.
    EXPECT_EQ(page->property("schoolId").toString(), u"sch1"_s);
    EXPECT_EQ(page->property("studentId").toString(), u"stu1"_s);
}

TEST_F(StudentContactPageTest, CardsShowTheSchoolsNumbersAndTheirButtonsOpenCallAndChat)
{
    signIn();
    // Three ways of writing a number: local with outer spaces, with a plus sign, and already
    // international.
    seedSchool(u"sch1"_s, {{"dovraneAccountsRegistrationPhone", " 0770 111 2222 "},
                           {"dovraneTransportComplaintsPhone", "+9647803334444"},
                           {"dovraneInquiriesPhone", "9647505556666"}});
    StudentContactPage *page = open(u"sch1"_s);
    // The label shows the stored number with its outer spaces trimmed and its inner ones kept; it
    // is not turned into the international form.
    EXPECT_EQ(shownText(page, u"studentContactAccountsPhone"_s), u"0770 111 2222"_s);
    EXPECT_EQ(shownText(page, u"studentContactTransportPhone"_s), u"+9647803334444"_s);
    EXPECT_EQ(shownText(page, u"studentContactInquiriesPhone"_s), u"9647505556666"_s);
    // A phone with its plus sign reads left to right.
    EXPECT_EQ(find<QLabel>(page, u"studentContactTransportPhone"_s)->layoutDirection(), Qt::LeftToRight);

    // On a 720-wide window the column keeps to 520 and sits in the middle.
    window->resize(720, 900);
    QWidget *content = find<QWidget>(page, u"studentContactContent"_s);
    // The column has no usable size until the layout has run after the resize.
    ASSERT_TRUE(waitUntil([&] { return content->width() > 0; }));
    EXPECT_LE(content->width(), 520);
    // Mapped to the page's coordinates to compare both margins. A 520-wide column in a 720-wide
    // page leaves 200, so about 100 on each side; a difference of up to 24 is accepted.
    const int left = content->mapTo(page, QPoint(0, 0)).x();
    const int right = page->width() - (left + content->width());
    EXPECT_LE(std::abs(left - right), 24) << left << " " << right;
    for (const QString &card : kContactCards) {
        EXPECT_TRUE(button(page, card + u"Call"_s)->isEnabled()) << card.toStdString();
        EXPECT_TRUE(button(page, card + u"Chat"_s)->isEnabled()) << card.toStdString();
    }
    EXPECT_EQ(button(page, u"studentContactAccountsCall"_s)->toolTip(), u"اتصال"_s);
    EXPECT_EQ(button(page, u"studentContactAccountsChat"_s)->toolTip(), u"واتساب"_s);

    // Three clicks in a fixed order, which the positions in the list of links below rely on.
    button(page, u"studentContactAccountsCall"_s)->click();
    button(page, u"studentContactAccountsChat"_s)->click();
    button(page, u"studentContactTransportChat"_s)->click();
    // Stops the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].toEncoded(), QByteArray("tel:0770%20111%202222"));
    // The same stored number gives two forms: the call link above keeps "0770 111 2222" with
    // encoded spaces, and the chat link has 9647701112222.
    EXPECT_EQ(links[1].toString(), AppSettings::chatLinkBase() + u"9647701112222"_s);
    EXPECT_EQ(links[2].toString(), AppSettings::chatLinkBase() + u"9647803334444"_s);
    // A successful opening leaves no message behind.
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty());
}

TEST_F(StudentContactPageTest, SocialCardShowsTheHandleAndOpensTheProfileEvenWithoutASchool)
{
    signIn();
    // Neither a school id nor a known student, so no school can be found. The contact cards then
    // show the missing-number text, while the social card still works because its handle and
    // address come from the settings.
    StudentContactPage *page = open(QString(), u"nobody"_s);
    EXPECT_EQ(shownText(page, u"studentContactSocialHandle"_s), u"@"_s + AppSettings::schoolSocialHandle());
    EXPECT_EQ(find<QLabel>(page, u"studentContactSocialHandle"_s)->layoutDirection(), Qt::LeftToRight);
    for (const QString &card : kContactCards)
        EXPECT_EQ(shownText(page, card + u"Phone"_s), kContactMissing) << card.toStdString();
    button(page, u"studentContactSocialOpen"_s)->click();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], QUrl(AppSettings::schoolSocialUrl()));
}

TEST_F(StudentContactPageTest, APlatformThatCannotOpenTheLinkGetsTheBarAndOneThatThrowsGetsNothing)
{
    signIn();
    seedSchool(u"sch1"_s, {{"dovraneInquiriesPhone", "07705556666"}});
    StudentContactPage *page = open(u"sch1"_s);

    // The throwing case comes first, while no bar has been shown yet, so the empty bar text below
    // really tells that this click raised none.
    openThrows = true;
    button(page, u"studentContactInquiriesCall"_s)->click();
    EXPECT_EQ(links.size(), 1);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty());
    // The exception must end inside the click handling and leave the screen as it was.
    EXPECT_TRUE(findShown<QWidget>(page, u"studentContactInquiries"_s));

    // Has to be cleared, as the handler would otherwise throw before it reaches the refusing
    // answer.
    openThrows = false;
    openAnswer = false;
    button(page, u"studentContactInquiriesChat"_s)->click();
    // The refused link was tried too, which makes two attempts in all; it is the answer false that
    // brings up the bar.
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر فتح التطبيق المطلوب"_s);
}

// Which accounts number the first card shows, and when a card counts as having none.
struct ContactAccountsCase
{
    const char *label;
    // The fields of the seeded school; which keys are present matters as much as their values.
    QJsonObject school;
    QString shown; // empty: the missing-number text with both buttons disabled
};

class StudentContactAccountsPhone : public StudentContactPageTest,
                                    public ::testing::WithParamInterface<ContactAccountsCase> {};

TEST_P(StudentContactAccountsPhone, FallsBackToTheOlderFieldOnlyWhenTheNewOneIsMissing)
{
    const ContactAccountsCase &c = GetParam();
    signIn();
    seedSchool(u"sch1"_s, c.school);
    StudentContactPage *page = open(u"sch1"_s);
    // An empty expectation stands for three things at once: the missing-number text, both buttons
    // disabled, and no link after a click.
    const bool blank = c.shown.isEmpty();
    EXPECT_EQ(shownText(page, u"studentContactAccountsPhone"_s), blank ? kContactMissing : c.shown);
    EXPECT_EQ(button(page, u"studentContactAccountsCall"_s)->isEnabled(), !blank);
    EXPECT_EQ(button(page, u"studentContactAccountsChat"_s)->isEnabled(), !blank);
    // Qt ignores click() on a disabled button, so this is harmless for a blank card and opens one
    // link for the others.
    button(page, u"studentContactAccountsCall"_s)->click();
    EXPECT_EQ(links.size(), blank ? 0 : 1);
}

// It is the presence of the new field that decides, not its content: with "" in it the card stays
// blank although accountsPhone holds 07809998888. A number stored as a double must come out as
// plain digits, 9647701112222, without an exponent or a decimal part.
INSTANTIATE_TEST_SUITE_P(
    Schools, StudentContactAccountsPhone,
    ::testing::Values(
        ContactAccountsCase{"NewFieldWins", {{"dovraneAccountsRegistrationPhone", "07701112222"},
                                             {"accountsPhone", "07809998888"}}, u"07701112222"_s},
        ContactAccountsCase{"EmptyNewFieldDoesNotFallBack", {{"dovraneAccountsRegistrationPhone", ""},
                                                             {"accountsPhone", "07809998888"}}, QString()},
        ContactAccountsCase{"MissingNewFieldFallsBack", {{"accountsPhone", " 07809998888 "}}, u"07809998888"_s},
        ContactAccountsCase{"SpacesOnlyAreBlank", {{"dovraneAccountsRegistrationPhone", "    "}}, QString()},
        ContactAccountsCase{"NeitherField", {{"dovraneInquiriesPhone", "07701112222"}}, QString()},
        ContactAccountsCase{"NumberStoredAsNumber", {{"dovraneAccountsRegistrationPhone", 9647701112222.0}},
                            u"9647701112222"_s}),
    [](const auto &info) { return std::string(info.param.label); });

// With no school id the cards come from the school of the student's record; the honour roll
// follows only the id the screen was given.
struct ContactLookupCase
{
    const char *label;
    QString recordId; // the students document of the student
    // Stored in the record's studentId field. With the document id rec-77, this field is the one
    // link between the record and the student.
    QString studentIdField;
};

class StudentContactSchoolLookup : public StudentContactPageTest,
                                   public ::testing::WithParamInterface<ContactLookupCase> {};

TEST_P(StudentContactSchoolLookup, FindsTheSchoolThroughTheStudentRecordAndHidesTheHonourRoll)
{
    // Each case leaves a different way to the record: by the document's own id, or by its
    // studentId field.
    const ContactLookupCase &c = GetParam();
    // The profile names the student, not the school of its record.
    seedStudentRecord(c.recordId, u"schR"_s, {{"studentId", c.studentIdField}});
    // The account lists the school in schoolIds, with no schoolId of its own, so the screen has to
    // get the school from the student's record.
    makeAccount(u"st_lookup"_s, {{"role", "student"}, {"studentId", "stuL"}, {"schoolIds", QJsonArray{"schR"}}});
    signInAs(u"st_lookup"_s);
    seedSchool(u"schR"_s, {{"dovraneInquiriesPhone", "07701234567"}});
    // Gives the school an entry that could be shown, so a hidden roll is not simply an empty one.
    seedHonour(u"h1"_s, u"schR"_s, {{"studentName", "سارة"}, {"average", 97}});

    // The spaces around the id must be trimmed before the lookup, or neither way would find the
    // record.
    StudentContactPage *page = open(QString(), u" stuL "_s);
    EXPECT_EQ(shownText(page, u"studentContactInquiriesPhone"_s), u"07701234567"_s);
    // The seeded school has just the inquiries number, so the other cards keep their missing text
    // even though a school was found.
    EXPECT_EQ(shownText(page, u"studentContactAccountsPhone"_s), kContactMissing);
    // The same school given by id shows its roll, so the student could read it.
    auto *byId = show(new StudentContactPage(u"schR"_s, u"stuL"_s));
    // Also gives the roll time to load on a screen with the id, which makes its absence on the
    // first screen meaningful.
    EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(byId, u"studentContactHonourRoll"_s); }));
    // Under the second screen: hidden by itself, with no entries.
    auto *roll = find<QWidget>(page, u"studentContactHonourRoll"_s);
    // The roll widget exists even when nothing is shown in it. Its own hidden flag is checked
    // because the first screen is covered by the second.
    ASSERT_TRUE(roll);
    EXPECT_TRUE(roll->isHidden());
    EXPECT_TRUE(page->findChildren<QWidget *>(u"studentContactHonourEntry"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Records, StudentContactSchoolLookup,
                         ::testing::Values(ContactLookupCase{"ByDocumentId", u"stuL"_s, u"stuL"_s},
                                           ContactLookupCase{"ByStudentIdField", u"rec-77"_s, u"stuL"_s}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(StudentContactPageTest, LoadSchoolGivesAnEmptyRecordWithoutAnIdOrASchool)
{
    signIn();
    EXPECT_TRUE(wait(StudentContactPage::_loadSchool(QString(), QString())).isEmpty());
    // An id of spaces counts as no id, so the lookup turns to the student, and an unknown student
    // gives an empty record and no error.
    EXPECT_TRUE(wait(StudentContactPage::_loadSchool(u" "_s, u"unknown"_s)).isEmpty());
    // Must run before the seeding below: here sch1 does not exist yet, and a school that is not
    // found also gives an empty record.
    EXPECT_TRUE(wait(StudentContactPage::_loadSchool(u"sch1"_s, QString())).isEmpty());
    seedSchool(u"sch1"_s, {{"dovraneInquiriesPhone", "07701234567"}});
    // The padded id finds the school, so it is trimmed before the read.
    EXPECT_EQ(wait(StudentContactPage::_loadSchool(u" sch1 "_s, QString())).value(u"dovraneInquiriesPhone"_s),
              u"07701234567"_s);
}

TEST_F(StudentContactPageTest, AFailedSchoolReadShowsItsTextInsteadOfTheCards)
{
    signIn();
    seedSchool(u"sch1"_s, {{"dovraneInquiriesPhone", "07701234567"}});
    // Queued before the page is built, as that starts the school read. One failure is enough to
    // bring up the error text.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    auto *page = show(new StudentContactPage(u"sch1"_s, u"stu1"_s));
    const QString prefix = u"تعذر تحميل معلومات المدرسة: "_s;
    const QString text = messageOf(page, u"studentContactMessage"_s);
    EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
    // The text has to go on after the prefix with some detail of the error; which detail is not
    // pinned.
    EXPECT_GT(text.size(), prefix.size());
    EXPECT_FALSE(findShown<QWidget>(page, u"studentContactInquiries"_s));
    // The social card is replaced too, although its content does not depend on the school that
    // failed to load.
    EXPECT_FALSE(findShown<QWidget>(page, u"studentContactSocial"_s));
}

TEST_F(StudentContactPageTest, AReloadKeepsTheShownCardsUntilTheNewReadEnds)
{
    signIn();
    seedSchool(u"sch1"_s, {{"dovraneInquiriesPhone", "07701234567"}});
    StudentContactPage *page = open(u"sch1"_s);
    QWidget *before = find<QWidget>(page, u"studentContactContent"_s);
    ASSERT_TRUE(before);
    seedSchool(u"sch1"_s, {{"dovraneInquiriesPhone", "07809876543"}});
    // The next two checks run before control returns to the event loop, so they see the page while
    // the read is still open: no loading bar, and the old number in place. The wait after them
    // then sees the new one.
    page->reload();
    EXPECT_FALSE(findShown<QProgressBar>(page, u"studentContactLoading"_s));
    EXPECT_EQ(shownText(page, u"studentContactInquiriesPhone"_s), u"07701234567"_s);
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"studentContactInquiriesPhone"_s) == u"07809876543"_s; }));
}

// --- the honour roll ----------------------------------------------------------------------------

QByteArray contactPhotoBytes()
{
    // A real picture, since the test later asks whether the entry has a photo, and that needs
    // bytes that can be decoded.
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x60, 0xA0));
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(60, 45), 30, 30);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes into the byte array declared above it, which therefore has to outlive the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Reports an image that could not be encoded here, where the cause is plain, and not later as
    // a missing photo.
    EXPECT_TRUE(image.save(&buffer, "JPG", 90));
    return bytes;
}

TEST_F(StudentContactPageTest, HonourRollListsTheSchoolsEntriesBestFirstWithPhotosYearsAndAverages)
{
    // The school's manager stores the one photo; students only see photos.
    const QString managerId = makeAccount(u"contact_manager"_s, {{"role", "manager"}, {"schoolId", "sch1"},
                                                                  {"schoolIds", QJsonArray{"sch1"}}});
    // The id ends with the uploading account's id, so the account has to be created first.
    const QString photoId = u"1700000001000_"_s + managerId;
    // The upload runs as the manager; signIn further down switches to the student before the
    // screen is opened.
    signInAs(u"contact_manager"_s);
    wait(ProfilePhotoService::upload(u"distinguished_students"_s, photoId, contactPhotoBytes(), u"image/jpeg"_s));

    // Seeded first though it ranks last, so the order of storing cannot pass for the order by
    // average. An average of 0 is still shown, as 0.00%, while a year of 0 shows no year.
    seedHonour(u"h-low"_s, u"sch1"_s, {{"studentName", "علي"}, {"average", 0}, {"graduationYear", 0}});
    seedHonour(u"h-top"_s, u"sch1"_s,
               {{"studentName", "سارة أحمد"}, {"average", 95.5}, {"graduationYear", 2024}, {"imageId", photoId}});
    // Average and year are stored as text and must still be ranked and formatted as numbers.
    // 88.125 lies exactly halfway between two results and is expected to round up to 88.13.
    seedHonour(u"h-mid"_s, u"sch1"_s, {{"studentName", "مريم"}, {"average", "88.125"}, {"graduationYear", "2023"}});
    // With 99 this entry of another school would lead the list if the roll were not limited to the
    // given school.
    seedHonour(u"h-other"_s, u"sch2"_s, {{"studentName", "غريب"}, {"average", 99}});
    signIn();
    seedSchool(u"sch1"_s, {});

    StudentContactPage *page = open(u"sch1"_s);
    // The roll fills by a read of its own, so it can appear later than the cards that open waits
    // for.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentContactHonourRoll"_s); }));
    EXPECT_EQ(shownText(page, u"studentContactHonourTitle"_s), u"طلابنا المتميزون"_s);
    // The entries come in the order of the widget tree, which the loop below compares with the
    // ranking.
    const QList<QWidget *> entries = page->findChildren<QWidget *>(u"studentContactHonourEntry"_s);
    // Stops on a wrong count, because the loop indexes three entries.
    ASSERT_EQ(entries.size(), 3);

    struct Expected { QString name; QString year; QString average; bool photo; };
    const Expected expected[] = {
        {u"سارة أحمد"_s, u"سنة التخرج: 2024"_s, u"المعدل: "_s + NorvoWidgetKit::leftToRightIsolate(u"95.50%"_s), true},
        {u"مريم"_s, u"سنة التخرج: 2023"_s, u"المعدل: "_s + NorvoWidgetKit::leftToRightIsolate(u"88.13%"_s), false},
        {u"علي"_s, QString(), u"المعدل: "_s + NorvoWidgetKit::leftToRightIsolate(u"0.00%"_s), false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QWidget *entry = entries[i];
        EXPECT_EQ(shownText(entry, u"studentContactHonourName"_s), expected[i].name);
        // For the entry without a year the expected text is empty, so no caption may be left
        // standing without its number.
        EXPECT_EQ(shownText(entry, u"studentContactHonourYear"_s), expected[i].year);
        EXPECT_EQ(shownText(entry, u"studentContactHonourAverage"_s), expected[i].average);
        auto *photo = find<StudentImage>(entry, u"studentContactHonourPhoto"_s);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->width(), 78);
        // Entries without a picture must finish loading as well; asking earlier could take a photo
        // that is still on its way for a missing one.
        ASSERT_TRUE(waitUntil([&] { return !photo->isLoading(); }));
        EXPECT_EQ(photo->hasPhoto(), expected[i].photo);
    }
}

TEST_F(StudentContactPageTest, HonourRollAppearsWithTheFirstEntryAndHidesWhenTheLastGoes)
{
    signIn();
    seedSchool(u"sch1"_s, {});
    StudentContactPage *page = open(u"sch1"_s);
    // With no entries the section is hidden whole, title included.
    EXPECT_FALSE(findShown<QWidget>(page, u"studentContactHonourRoll"_s));

    // Stored while the page is open and without a reload, so the roll has to follow the collection
    // by itself.
    seedHonour(u"h1"_s, u"sch1"_s, {{"studentName", "سارة"}, {"average", 91}});
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"studentContactHonourRoll"_s); }));
    EXPECT_EQ(page->findChildren<QWidget *>(u"studentContactHonourEntry"_s).size(), 1);

    // The same document id with the _deleted mark: the entry counts as removed although its
    // document is still stored, and with no other entry left the roll must hide.
    seedHonour(u"h1"_s, u"sch1"_s, {{"studentName", "سارة"}, {"average", 91}, {"_deleted", true}});
    EXPECT_TRUE(waitUntil([&] { return !findShown<QWidget>(page, u"studentContactHonourRoll"_s); }));
    // The old entries are deleted once the event loop is back, after the roll has hidden.
    EXPECT_TRUE(waitUntil([&] { return page->findChildren<QWidget *>(u"studentContactHonourEntry"_s).isEmpty(); }));
}

} // namespace
