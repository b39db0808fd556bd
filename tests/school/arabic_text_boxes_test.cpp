// The school and student editors as a user meets them: themed, right to left, at the default
// 1280x720 window, with Arabic typed into their text boxes.
#include "ui_fixture.h"

#include "school/add_edit_student_page.h"
#include "school/add_school_page.h"
#include "school/add_section_page.h"
#include "ui/norvo_navigator.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

namespace {

// The application's theme and direction while the case runs, as the app sets them at start.
class ArabicFormsTest : public UiTest
{
protected:
    // The look is built before any widget, so the window and its pages are created, laid out and
    // painted under the theme and right-to-left direction. The account is signed in before the
    // window exists, and its uid is kept for the school editor.
    void SetUp() override
    {
        UiTest::SetUp();
        look = std::make_unique<AppLook>();
        uid = seedAccount(u"forms_manager"_s, u"secret-1"_s, {{"role", "superAdmin"}, {"fullName", "مدير"}});
        signInAs(u"forms_manager"_s, u"secret-1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(1280, 720);
        window->push(new QWidget);
        window->show();
    }

    // Undoes SetUp in reverse: the widgets go first, while the theme they draw with is still in
    // place, then the look, and the base fixture last.
    void TearDown() override
    {
        window.reset();
        look.reset();
        UiTest::TearDown();
    }

    // Returns the page once the navigator has stopped animating and pending events have run, so
    // that positions and pixels read afterwards are those of the page at rest. It uses EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value.
    QWidget *show(QWidget *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        QCoreApplication::processEvents();
        return page;
    }

    // The columns of the box holding text-coloured pixels (the theme's text is near black; its
    // borders and placeholders are light): first and last, or -1 when there are none.
    static std::pair<int, int> inkColumns(QWidget *box)
    {
        // Goes through the picture column by column and leaves a column at its first pixel darker
        // than grey 100 of 255. The first such column is kept and the last is overwritten each
        // time: dark pixels in columns 700 to 760 give {700, 760}.
        const QImage image = box->grab().toImage();
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 100) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    std::unique_ptr<AppLook> look;
    QString uid;
    std::unique_ptr<NorvoNavigator> window;
};

QVariantMap rosterSection()
{
    return {{u"_documentId"_s, u"secA"_s}, {u"name"_s, u"أ"_s},          {u"gradeId"_s, u"g1"_s},
            {u"gradeName"_s, u"الأول"_s},  {u"schoolId"_s, u"sch1"_s},   {u"schoolName"_s, u"مدرسة النور"_s},
            {u"subject"_s, u""_s},         {u"teacherId"_s, u"t1"_s},    {u"teacherName"_s, u"أستاذ علي"_s}};
}

// Holds a function that builds the screen instead of a ready page, because test parameters are
// created before SetUp has run, when neither the theme nor the signed-in uid exists.
struct BoxCase
{
    const char *name;
    std::function<QWidget *(const QString &uid)> screen;
    QString box;
    int lines; // 0: a one-line box
};

class ArabicTextBoxes : public ArabicFormsTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ArabicTextBoxes, StartArabicTextAtTheRightEdgeAndShowTheirLines)
{
    const BoxCase c = GetParam();
    QWidget *page = show(c.screen(uid));
    QWidget *box = find(page, c.box);
    ASSERT_NE(box, nullptr) << c.name;
    // One short line, so the ink covers a small stretch of the box and its place shows the
    // alignment. A text as wide as the box would reach both edges either way.
    const QString text = u"ملاحظة قصيرة"_s;
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box))
        edit->setPlainText(text);
    else
        qobject_cast<QLineEdit *>(box)->setText(text);
    QCoreApplication::processEvents();

    const auto [first, last] = inkColumns(box);
    // Stops here when nothing dark was found, as the -1 values would make the two position checks
    // report a misleading distance.
    ASSERT_GE(first, 0) << c.name << ": no text drawn";
    // In a box 400 px wide the ink must begin beyond column 200 and reach beyond column 352.
    // Left-aligned text fails both checks.
    EXPECT_GT(first, box->width() / 2) << c.name << ": the text starts " << first << " px from the left of "
                                       << box->width();
    EXPECT_GT(last, box->width() - 48) << c.name << ": the text ends " << box->width() - last
                                       << " px before the right edge";
    if (c.lines > 0) {
        auto *edit = qobject_cast<QPlainTextEdit *>(box);
        // The viewport is the area inside the frame, so borders do not count towards the room for
        // text. With a line spacing of 20 px, three lines need at least 60 px.
        EXPECT_GE(edit->viewport()->height(), c.lines * edit->fontMetrics().lineSpacing()) << c.name;
    }
}

QWidget *schoolEditor(const QString &uid)
{
    return new AddSchoolPage(uid, u"المدير العام"_s);
}

// Takes a uid it does not use so that both builders fit BoxCase::screen.
QWidget *studentEditor(const QString &)
{
    return new AddEditStudentPage(u"secA"_s, u"الأول / أ"_s, rosterSection(), std::nullopt, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Screens, ArabicTextBoxes, ::testing::Values(
    BoxCase{"schoolNote", schoolEditor, u"schoolEditorNote"_s, 3},
    BoxCase{"schoolName", schoolEditor, u"schoolEditorName"_s, 0},
    BoxCase{"studentAddress", studentEditor, u"addEditStudentAddress"_s, 2},
    BoxCase{"studentNote", studentEditor, u"addEditStudentNote"_s, 3},
    BoxCase{"studentName", studentEditor, u"addEditStudentName"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Compares no pixels: it fills both editors with realistic text, including a two-line note, and
// saves one picture of the whole window for each.
TEST_F(ArabicFormsTest, TheEditorsFilledInArabicAreSavedAsPictures)
{
    QWidget *school = show(schoolEditor(uid));
    find<QLineEdit>(school, u"schoolEditorName"_s)->setText(u"مدرسة الفجر الأهلية"_s);
    find<QLineEdit>(school, u"schoolEditorLocation"_s)->setText(u"البصرة / الجزائر"_s);
    find<QLineEdit>(school, u"schoolEditorManagerName"_s)->setText(u"أحمد علي"_s);
    find<QLineEdit>(school, u"schoolEditorManagerEmail"_s)->setText(u"head@school.iq"_s);
    find<QPlainTextEdit>(school, u"schoolEditorNote"_s)->setPlainText(u"الدوام صباحي.\nالمدرسة قرب السوق."_s);
    QCoreApplication::processEvents();
    saveScreenshot(window.get(), u"school_editor"_s);

    QWidget *student = show(studentEditor(uid));
    find<QLineEdit>(student, u"addEditStudentName"_s)->setText(u"علي حسن كاظم"_s);
    find<QLineEdit>(student, u"addEditStudentPhone"_s)->setText(u"07701234567"_s);
    find<QPlainTextEdit>(student, u"addEditStudentAddress"_s)->setPlainText(u"البصرة - الجزائر - قرب الجامع"_s);
    find<QPlainTextEdit>(student, u"addEditStudentNote"_s)->setPlainText(u"يحتاج متابعة في الرياضيات."_s);
    QCoreApplication::processEvents();
    saveScreenshot(window.get(), u"student_editor"_s);
}

TEST_F(ArabicFormsTest, TheAddSectionFormIsCentred)
{
    auto *page = static_cast<AddSectionPage *>(show(new AddSectionPage(u"g1"_s, u"الأول"_s)));
    // The position is measured after the save button has become enabled, not straight after the
    // page is pushed.
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(page, u"addSectionSave"_s)->isEnabled(); }));
    QWidget *name = find(page, u"addSectionName"_s);
    // The name box may be nested in other widgets, so its corner is mapped to page coordinates
    // before it is compared with the page's middle. On a page 1280 px wide its centre must lie
    // between 616 and 664.
    const QRect box(name->mapTo(page, QPoint(0, 0)), name->size());
    EXPECT_NEAR(box.center().x(), page->width() / 2, 24);
    saveScreenshot(window.get(), u"add_section"_s);
}

} // namespace
