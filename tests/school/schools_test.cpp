/*
 * Drives the school list page and the school editor through their widgets, then compares what they
 * show with what the document store holds. A test seeds documents and signs an account in first,
 * opens the page inside a navigator held by the fixture, and waits before reading results, because
 * loading and saving finish later. Widgets are found by object name, so those names are part of
 * what the tests depend on. The editor tests build on the same fixture and add a signed-in super
 * admin and a temporary folder for logo files.
 */
#include "ui_fixture.h"

#include "school/add_school_page.h"
#include "school/schools_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class SchoolsTest : public UiTest
{
protected:
    // The picker is static and would outlive the test, still returning a path in a temporary
    // folder that is gone, so it is cleared here. The window goes before the base teardown, while
    // what the base fixture set up still exists.
    void TearDown() override
    {
        AddSchoolPage::setImagePicker(nullptr);
        window.reset();
        UiTest::TearDown();
    }

    // Signs in an account with the record and returns the profile a home would pass.
    QVariantMap signInWith(const QString &username, QJsonObject record)
    {
        // The account has to exist before the sign-in, and seeding it is what yields the uid.
        const QString uid = seedAccount(username, u"secret-pass-1"_s, record);
        signInAs(username, u"secret-pass-1"_s);
        QVariantMap profile = record.toVariantMap();
        // The record itself carries no uid, so it is added to the copy that is handed to the page.
        profile.insert(u"uid"_s, uid);
        return profile;
    }

    // Returning the pointer with its own type lets a test call members such as currentLogo()
    // without a cast.
    template <typename Page>
    Page *open(Page *page)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 800);
        window->push(new QWidget); // a page under it, so that it can close itself
        window->push(page);
        window->show();
        return page;
    }

    // The object names of the cards listed, in order.
    static QStringList listed(QWidget *page)
    {
        QStringList names;
        // Layout position gives the order. Items without a widget, such as spacers, are skipped,
        // while a header card in the same layout is listed along with the schools.
        QLayout *layout = page->findChild<QWidget *>(u"schoolsList"_s)->layout();
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *w = layout->itemAt(i)->widget())
                names << w->objectName();
        }
        return names;
    }

    // Looks at the whole collection, seeded schools included, so it answers the question only in
    // tests that seed none.
    static bool hasSavedSchool()
    {
        return !TaskWait::wait(NorvoDocumentStore::all(u"schools"_s)).isEmpty();
    }

    // Null until open() runs; a second open() in one test would destroy the first window.
    std::unique_ptr<NorvoNavigator> window;
};

// An empty createdAt leaves the key out altogether, which gives an undated school. The default
// teacherId stands for somebody other than the signed-in account.
QJsonObject school(const QString &name, const QString &createdAt = {}, const QString &teacherId = u"someone"_s)
{
    QJsonObject o{{u"name"_s, name},
                  {u"location"_s, u"البصرة"_s},
                  {u"teacherId"_s, teacherId},
                  {u"teacherName"_s, u"المنشئ"_s},
                  {u"managerName"_s, u"المدير"_s}};
    if (!createdAt.isEmpty())
        o.insert(u"createdAt"_s, createdAt);
    return o;
}

TEST_F(SchoolsTest, TeacherWithAssignmentsInTwoSchoolsSeesExactlyThoseTwo)
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, school(u"مدرسة النور"_s));
    StandIn::seedDocument(u"schools"_s, u"s2"_s, school(u"مدرسة الأمل"_s));
    StandIn::seedDocument(u"schools"_s, u"s3"_s, school(u"مدرسة أخرى"_s));
    // The padded " s2 " must still find document s2, and s3 is named by no assignment.
    const QJsonArray assignments{
        QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"g1"_s}},
        QJsonObject{{u"schoolId"_s, u" s2 "_s}, {u"gradeId"_s, u"g2"_s}},
        QJsonObject{{u"schoolId"_s, u"  "_s}, {u"gradeId"_s, u"g3"_s}}, // adds nothing
    };
    const QVariantMap profile = signInWith(
        u"teacher_two"_s, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أحمد"_s}, {u"assignments"_s, assignments}});
    auto *page = open(new SchoolsPage(profile));

    // Three entries are the header card plus the two assigned schools.
    ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 3; }));
    // s2 comes first although it was seeded second: the names share their beginning up to a letter
    // where أ sorts before ن.
    EXPECT_EQ(listed(page), (QStringList{u"teacherHeaderCard"_s, u"school-s2"_s, u"school-s1"_s})); // by name
    EXPECT_EQ(shownText(page, u"teacherHeaderCount"_s), u"عدد المدارس: 2"_s);
    // A teacher sees the place only, no creator or manager line, and cannot change schools.
    EXPECT_EQ(shownText(page, u"schoolDetails-s1"_s), u"الموقع: البصرة"_s);
    EXPECT_EQ(find(page, u"schoolsAdd"_s), nullptr);
    EXPECT_EQ(find(page, u"schoolDelete-s1"_s), nullptr);
}

TEST_F(SchoolsTest, TeacherWithoutAssignmentsSeesOnlySchoolsOfTheirOwn)
{
    // Signing in comes before seeding here, because the school "mine" needs the new uid as its
    // teacherId.
    const QVariantMap profile = signInWith(u"teacher_none"_s, {{u"role"_s, u"teacher"_s}});
    const QString uid = profile.value(u"uid"_s).toString();
    StandIn::seedDocument(u"schools"_s, u"mine"_s, school(u"مدرستي"_s, {}, uid));
    StandIn::seedDocument(u"schools"_s, u"other"_s, school(u"ليست لي"_s));
    auto *page = open(new SchoolsPage(profile));

    ASSERT_TRUE(waitUntil([&] { return listed(page).contains(u"school-mine"_s); }));
    // The match is exact, so it also shows that no header card is listed for this teacher.
    EXPECT_EQ(listed(page), QStringList{u"school-mine"_s});
}

TEST_F(SchoolsTest, SuperAdminSeesNewestFirstAndDeletingRemovesOnlyTheSchool)
{
    StandIn::seedDocument(u"schools"_s, u"old"_s, school(u"ب"_s, u"2023-01-01T00:00:00.000Z"_s));
    StandIn::seedDocument(u"schools"_s, u"new"_s, school(u"ج"_s, u"2024-05-01T00:00:00.000Z"_s));
    StandIn::seedDocument(u"schools"_s, u"undatedB"_s, school(u"ي"_s));
    StandIn::seedDocument(u"schools"_s, u"undatedA"_s, school(u"أ"_s, u"not a date"_s));
    // A grade filed under the school to be deleted, there to show that deletion does not spread to
    // it.
    StandIn::seedDocument(u"grades"_s, u"g1"_s, {{u"name"_s, u"الأول"_s}, {u"schoolId"_s, u"old"_s}});
    const QVariantMap profile = signInWith(u"root_admin"_s, {{u"role"_s, u"superAdmin"_s}, {u"fullName"_s, u"المدير العام"_s}});
    auto *page = open(new SchoolsPage(profile));

    ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 4; }));
    // Dated schools come first, 2024 before 2023. The text "not a date" counts as undated, and the
    // two undated schools follow by name, أ before ي.
    EXPECT_EQ(listed(page), (QStringList{u"school-new"_s, u"school-old"_s, u"school-undatedA"_s, u"school-undatedB"_s}));
    EXPECT_EQ(shownText(page, u"schoolDetails-old"_s), u"الموقع: البصرة\nالمدرس: المنشئ\nالمدير: المدير"_s);
    ASSERT_NE(find(page, u"schoolsAdd"_s), nullptr);

    find<QPushButton>(page, u"schoolDelete-old"_s)->click();
    // Deleting takes two steps: the first click opens a dialog, and the school goes once that
    // dialog is confirmed.
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"deleteSchoolDialog"_s) != nullptr; }));
    find<QPushButton>(NorvoDialogs::findOpen(u"deleteSchoolDialog"_s), u"deleteSchoolConfirm"_s)->click();

    // The message marks the end of the deletion, so the store is read after it.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page) == u"تم حذف مدرسة ب"_s; }));
    EXPECT_TRUE(stored(u"schools"_s, u"old"_s).isEmpty());
    EXPECT_FALSE(stored(u"grades"_s, u"g1"_s).isEmpty());
    // The list may catch up later than the message, hence a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !listed(page).contains(u"school-old"_s); }));
}

TEST_F(SchoolsTest, RoleDifferingOnlyInCaseOrBlanksGetsNoAdminControls)
{
    for (const QString &role : {u"superadmin"_s, u" superAdmin"_s}) {
        // Built directly from a profile, without a navigator: the role alone decides about the add
        // button.
        SchoolsPage page({{u"role"_s, role}});
        EXPECT_FALSE(page.isSuperAdmin()) << role.toStdString();
        EXPECT_EQ(find(&page, u"schoolsAdd"_s), nullptr);
    }
}

class SchoolEditorTest : public SchoolsTest
{
protected:
    // A failed assertion here keeps the test body from running, so no test works with an unusable
    // folder. The uid is kept for comparison with the saved teacherId.
    void SetUp() override
    {
        SchoolsTest::SetUp();
        ASSERT_TRUE(files.isValid());
        uid = signInWith(u"editor_admin"_s, {{u"role"_s, u"superAdmin"_s}}).value(u"uid"_s).toString();
    }

    // The file closes when the local QFile is destroyed on return, so the bytes are written out
    // before a picker hands over the path. EXPECT is used because ASSERT needs a function
    // returning void.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The fill matters because a new QImage has undefined pixels; the explicit "PNG" makes the
    // format independent of the name.
    QString writeImage(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(20, 90, 160));
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The path is captured by value since the picker runs later, on the button click. It stays in
    // place until replaced or cleared in TearDown.
    void pickNext(const QString &path)
    {
        AddSchoolPage::setImagePicker([path](QWidget *) { return path; });
    }

    QTemporaryDir files;
    QString uid;
};

TEST_F(SchoolEditorTest, AddingWritesTheLogoScaledToItsWidthLimitInBase64)
{
    auto *page = open(new AddSchoolPage(uid, u"المدير العام"_s));
    pickNext(writeImage(u"logo.png"_s, QSize(2400, 1200)));
    find<QPushButton>(page, u"schoolEditorPickLogo"_s)->click();
    ASSERT_TRUE(find<QPushButton>(page, u"schoolEditorRemoveLogo"_s)->isVisibleTo(page));
    find<QLineEdit>(page, u"schoolEditorName"_s)->setText(u"  مدرسة الفجر  "_s);
    find<QLineEdit>(page, u"schoolEditorManagerEmail"_s)->setText(u" Head@School.IQ "_s);
    find<QPushButton>(page, u"schoolEditorSave"_s)->click();
    // Read straight after the click, before any wait, because the page closes once the save is
    // done. The disabled button prevents a second save meanwhile.
    EXPECT_EQ(find<QPushButton>(page, u"schoolEditorSave"_s)->text(), u"جاري الحفظ..."_s);
    EXPECT_FALSE(find<QPushButton>(page, u"schoolEditorSave"_s)->isEnabled());

    // The page may be destroyed by now, so its pointer is compared but not followed. An empty
    // navigator is ruled out before top() is asked.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 0 || window->top() != page; }));
    const QList<QVariantMap> schools = wait(NorvoDocumentStore::all(u"schools"_s));
    ASSERT_EQ(schools.size(), 1);
    const QVariantMap saved = schools.first();
    EXPECT_EQ(saved.value(u"name"_s), u"مدرسة الفجر"_s);
    EXPECT_EQ(saved.value(u"managerEmail"_s), u"head@school.iq"_s);
    EXPECT_EQ(saved.value(u"managerId"_s), QString());
    EXPECT_EQ(saved.value(u"teacherId"_s), uid);
    EXPECT_EQ(saved.value(u"logoPath"_s), QString());
    EXPECT_FALSE(saved.value(u"createdAt"_s).toString().isEmpty());
    const QByteArray logo = QByteArray::fromBase64(saved.value(u"logoBase64"_s).toString().toLatin1());
    const QImage image = QImage::fromData(logo);
    ASSERT_FALSE(image.isNull());
    // The 2400 by 1200 original is twice as wide as high, so a height of 500 goes with a width
    // limit of 1000.
    EXPECT_EQ(image.size(), QSize(AddSchoolPage::maxLogoWidth, 500));
}

TEST_F(SchoolEditorTest, AFileThatIsNoImageIsRefusedAndNothingIsWritten)
{
    auto *page = open(new AddSchoolPage(uid, u"المدير العام"_s));
    // The name ends in .png but the content is text, so the refusal must come from the content.
    pickNext(writeFile(u"logo.png"_s, "this is not a picture"));
    find<QPushButton>(page, u"schoolEditorPickLogo"_s)->click();

    EXPECT_EQ(NorvoSnackBar::currentText(page), u"الملف المختار ليس صورة صالحة"_s);
    EXPECT_FALSE(page->currentLogo().has_value());
    EXPECT_FALSE(find<QPushButton>(page, u"schoolEditorRemoveLogo"_s)->isVisibleTo(page));
    EXPECT_FALSE(hasSavedSchool());

    // A blank name is refused as well.
    find<QLineEdit>(page, u"schoolEditorName"_s)->setText(u"   "_s);
    find<QPushButton>(page, u"schoolEditorSave"_s)->click();
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"اكتب اسم المدرسة أولاً"_s);
    EXPECT_FALSE(hasSavedSchool());
}

TEST_F(SchoolEditorTest, EditingWithoutTouchingTheLogoKeepsItAndTheOtherWritersFields)
{
    // The logo text is not valid Base64 on purpose: it survives only if an untouched logo is not
    // decoded and encoded again.
    StandIn::seedDocument(u"schools"_s, u"s1"_s,
                          {{u"name"_s, u"قديمة"_s},
                           {u"logoBase64"_s, u"not-base64!"_s},
                           {u"logoPath"_s, u"/old/logo.png"_s},
                           {u"managerId"_s, u"m-1"_s},
                           {u"createdAt"_s, u"2023-01-01T00:00:00.000Z"_s},
                           {u"transportEnabled"_s, true}});
    const QVariantMap school = stored(u"schools"_s, u"s1"_s);
    // Passing an id and the stored record puts the editor into edit mode, which the button text
    // confirms.
    auto *page = open(new AddSchoolPage(uid, u"المدير العام"_s, u"s1"_s, school));
    EXPECT_EQ(find<QPushButton>(page, u"schoolEditorSave"_s)->text(), u"حفظ التعديلات"_s);
    find<QLineEdit>(page, u"schoolEditorName"_s)->setText(u"جديدة"_s);
    find<QPushButton>(page, u"schoolEditorSave"_s)->click();

    ASSERT_TRUE(waitUntil([&] { return stored(u"schools"_s, u"s1"_s).value(u"name"_s) == u"جديدة"_s; }));
    const QVariantMap saved = stored(u"schools"_s, u"s1"_s);
    EXPECT_EQ(saved.value(u"logoBase64"_s), u"not-base64!"_s);
    EXPECT_EQ(saved.value(u"logoPath"_s), u"/old/logo.png"_s);
    EXPECT_EQ(saved.value(u"managerId"_s), u"m-1"_s);
    EXPECT_EQ(saved.value(u"createdAt"_s), u"2023-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(saved.value(u"transportEnabled"_s), true);
    // The seeded school had no teacherId, so this value comes from the save.
    EXPECT_EQ(saved.value(u"teacherId"_s), uid);
}

} // namespace
