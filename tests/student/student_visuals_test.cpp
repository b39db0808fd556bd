// The looks the student screens give notices and subjects from free text: the normal form the
// keywords are matched on, the order of the keyword groups, and a glyph for every look.
#include "student/utils/student_visuals.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// One row of the normal form's table. The four tables of this kind work alike: a struct holds the
// input and what is expected, a PrintTo names the row, a TEST_P makes the call on GetParam(), and
// INSTANTIATE_TEST_SUITE_P lists the rows, so a new case needs only a new row.
struct NormalizeCase
{
    // Shown beside a failing case; the test's own name carries only the row's index, since no name
    // generator is given.
    const char *name;
    QString text;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would show the struct's raw bytes instead of the row's name.
void PrintTo(const NormalizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class StudentVisualsNormalize : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(StudentVisualsNormalize, GivesTheMatchingForm)
{
    // The whole string is compared, so a space left at an end or doubled inside fails as much as a
    // wrong letter.
    EXPECT_EQ(StudentVisuals::_normalizeArabic(GetParam().text), GetParam().expected);
}

// A character can vanish, fold or break. Diacritics and the superscript alef vanish and leave no
// gap; the alef, ya, waw and ta marbuta forms fold to one letter each; tatweel, punctuation,
// emoji, Arabic-Indic digits and other scripts break the text. A run of breaks gives one space,
// and none at the ends: the two tatweels of "ســلام" give "س لام", and in "Ünïcode" the break of
// the first letter is trimmed while that of the ï stays, which leaves "n code".
INSTANTIATE_TEST_SUITE_P(
    Texts, StudentVisualsNormalize,
    ::testing::Values(
        NormalizeCase{"LatinLowered", u"General MANAGER"_s, u"general manager"_s},
        NormalizeCase{"DiacriticsDropped", u"التَّرْبِيَةُ"_s, u"التربيه"_s},
        NormalizeCase{"SuperscriptAlefDropped", u"هٰذا"_s, u"هذا"_s},
        NormalizeCase{"AlefFormsOneAlef", u"أإآٱ"_s, u"اااا"_s},
        NormalizeCase{"YaHaWawForms", u"مستشفى مؤسسة رئيس"_s, u"مستشفي موسسه رييس"_s},
        NormalizeCase{"TatweelIsABreak", u"ســلام"_s, u"س لام"_s},
        NormalizeCase{"ArabicIndicDigitsAreBreaks", u"صف٣ب ٠١٢"_s, u"صف ب"_s},
        NormalizeCase{"AsciiDigitsKept", u"Grade 10"_s, u"grade 10"_s},
        NormalizeCase{"RunsOfOtherCharactersOneSpace", u"  hello,, -- world!!  "_s, u"hello world"_s},
        NormalizeCase{"OtherScriptsAreBreaks", u"Ünïcode"_s, u"n code"_s},
        NormalizeCase{"EmojiIsABreak", u"درس😀جديد"_s, u"درس جديد"_s},
        NormalizeCase{"ArabicPunctuationIsABreak", u"درس، جديد؟"_s, u"درس جديد"_s},
        NormalizeCase{"Empty", u""_s, u""_s},
        NormalizeCase{"NothingKept", u" ـ ... ٣ "_s, u""_s}));

struct HasCase
{
    const char *name;
    QString text;
    QStringList keywords;
    bool expected;
};

void PrintTo(const HasCase &c, std::ostream *os)
{
    *os << c.name;
}

class StudentVisualsHas : public ::testing::TestWithParam<HasCase>
{
};

TEST_P(StudentVisualsHas, TestsContainmentOfNormalisedKeywords)
{
    const HasCase &c = GetParam();
    // Only the text is normalised here. The keyword "الإدارة" can therefore match "الاداره العامه"
    // only if _has normalises its keywords itself.
    EXPECT_EQ(StudentVisuals::_has(StudentVisuals::_normalizeArabic(c.text), c.keywords), c.expected);
}

// A keyword matches inside a word too: "managerAbsence" is lowered to "managerabsence", which
// holds "manager". The last row guards the empty keyword: "ـ" and " ! " normalise to nothing, and
// a plain search finds an empty string in any text, so such keywords have to be passed over.
INSTANTIATE_TEST_SUITE_P(
    Keywords, StudentVisualsHas,
    ::testing::Values(HasCase{"KeywordNormalisedAlike", u"الاداره العامه"_s, {u"الإدارة"_s}, true},
                      HasCase{"NoWordBoundaries", u"managerAbsence"_s, {u"Manager"_s}, true},
                      HasCase{"AnyKeywordOfTheGroup", u"تحديث الدرجات"_s, {u"marks"_s, u"درجات"_s}, true},
                      HasCase{"NoneOccurs", u"ملاحظة"_s, {u"واجب"_s, u"homework"_s}, false},
                      HasCase{"EmptyListMatchesNothing", u"واجب"_s, {}, false},
                      HasCase{"KeywordWithNothingLeftMatchesNothing", u"واجب"_s, {u"ـ"_s, u" ! "_s}, false}));

struct NoticeCase
{
    const char *name;
    QVariantMap notice;
    StudentVisualIcon icon;
    // Written as 0xRRGGBB with the alpha byte left at zero.
    QRgb colour;
    QString label;
};

void PrintTo(const NoticeCase &c, std::ostream *os)
{
    *os << c.name;
}

// All three keys are present even when their text is empty; the row for missing keys passes a bare
// map instead.
QVariantMap studentVisualsNotice(const QString &type, const QString &role, const QString &title)
{
    return {{u"type"_s, type}, {u"senderRole"_s, role}, {u"title"_s, title}};
}

class StudentNoticeVisuals : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(StudentNoticeVisuals, FirstMatchingGroupDecides)
{
    const NoticeCase &c = GetParam();
    const StudentNotificationVisual visual = studentNotificationVisual(c.notice);
    EXPECT_EQ(visual.label, c.label);
    EXPECT_EQ(visual.icon, c.icon);
    // QColor::fromRgb ignores the alpha byte and gives an opaque colour, so the visual's colour
    // has to be opaque as well.
    EXPECT_EQ(visual.colour, QColor::fromRgb(c.colour));
}

using SVI = StudentVisualIcon;

// Type, sender role and title all take part, and rows whose words fit two groups pin the order.
// "managerAbsence" from a manager is an absence, "examScheduleUpdate" is a schedule, and a
// "lessonPlan" titled "واجب الغد" is homework. Moving a group changes the look of such notices. A
// quiz needs its mark: "quizMark" from a teacher gets the quiz sheet, while "quizNotice" from a
// teacher falls through to the teacher's look.
INSTANTIATE_TEST_SUITE_P(
    Notices, StudentNoticeVisuals,
    ::testing::Values(
        NoticeCase{"SuperAdminSender", studentVisualsNotice(u"broadcast"_s, u"superAdmin"_s, u""_s), SVI::AdminShield,
                   0x6B42C8, u"الإدارة العامة"_s},
        NoticeCase{"GeneralManagerInTitle", studentVisualsNotice(u""_s, u""_s, u"رسالة من المدير العام"_s),
                   SVI::AdminShield, 0x6B42C8, u"الإدارة العامة"_s},
        NoticeCase{"Homework", studentVisualsNotice(u"homework"_s, u"teacher"_s, u""_s), SVI::Assignment, 0xE47A22,
                   u"واجب"_s},
        NoticeCase{"TuitionPayment", studentVisualsNotice(u"tuitionPayment"_s, u""_s, u""_s), SVI::Wallet, 0x15975E,
                   u"المدفوعات"_s},
        NoticeCase{"PaymentReminder", studentVisualsNotice(u"dovranePaymentReminder"_s, u"investor"_s, u""_s),
                   SVI::Wallet, 0x15975E, u"المدفوعات"_s},
        NoticeCase{"ManagerAbsenceBeforeManager", studentVisualsNotice(u"managerAbsence"_s, u"manager"_s, u""_s),
                   SVI::PersonStruck, 0xD84B56, u"الغياب"_s},
        NoticeCase{"ScheduleUpdate", studentVisualsNotice(u"scheduleUpdate"_s, u""_s, u""_s), SVI::CalendarMonth,
                   0x405CC5, u"الجدول"_s},
        NoticeCase{"ExamScheduleUpdateIsSchedule", studentVisualsNotice(u"examScheduleUpdate"_s, u""_s, u""_s),
                   SVI::CalendarMonth, 0x405CC5, u"الجدول"_s},
        NoticeCase{"QuizMark", studentVisualsNotice(u"quizMark"_s, u"teacher"_s, u""_s), SVI::QuizSheet, 0xE18719,
                   u"درجة كوز"_s},
        NoticeCase{"QuizMarkTitleWithTaMarbuta", studentVisualsNotice(u""_s, u""_s, u"درجة كوز الفيزياء"_s),
                   SVI::QuizSheet, 0xE18719, u"درجة كوز"_s},
        NoticeCase{"MarksFromTeacher", studentVisualsNotice(u"marks"_s, u"teacher"_s, u""_s), SVI::Checklist, 0x4D62C8,
                   u"تحديث درجات"_s},
        NoticeCase{"ExamNotice", studentVisualsNotice(u"examNotice"_s, u""_s, u""_s), SVI::CalendarNotes, 0xE47A22,
                   u"إشعار امتحان"_s},
        NoticeCase{"ExamWithHamzaInTitle", studentVisualsNotice(u""_s, u""_s, u"موعد الإمتحان"_s), SVI::CalendarNotes,
                   0xE47A22, u"إشعار امتحان"_s},
        NoticeCase{"LessonMedia", studentVisualsNotice(u"lessonMedia"_s, u"teacher"_s, u""_s), SVI::Camera, 0x8A6438,
                   u"توثيق درس"_s},
        NoticeCase{"LessonPlan", studentVisualsNotice(u"lessonPlan"_s, u"teacher"_s, u"الدرس الثالث"_s), SVI::OpenBook,
                   0x168A72, u"تحضير يومي"_s},
        NoticeCase{"LessonPlanWithHomeworkTitle", studentVisualsNotice(u"lessonPlan"_s, u"teacher"_s, u"واجب الغد"_s),
                   SVI::Assignment, 0xE47A22, u"واجب"_s},
        NoticeCase{"ManagerNotice", studentVisualsNotice(u"managerNotice"_s, u"manager"_s, u""_s), SVI::Institution,
                   0x176FC1, u"مدير المدرسة"_s},
        NoticeCase{"SchoolManagerInTitle", studentVisualsNotice(u""_s, u""_s, u"تنبيه من مدير المدرسة"_s),
                   SVI::Institution, 0x176FC1, u"مدير المدرسة"_s},
        NoticeCase{"TeacherGroupNotice", studentVisualsNotice(u"teacherGroupNotice"_s, u""_s, u""_s), SVI::Presenter,
                   0x168A72, u"المدرس"_s},
        NoticeCase{"QuizNoticeFromTeacher", studentVisualsNotice(u"quizNotice"_s, u"teacher"_s, u""_s), SVI::Presenter,
                   0x168A72, u"المدرس"_s},
        NoticeCase{"BehaviorFromTeacher", studentVisualsNotice(u"behavior"_s, u"teacher"_s, u"ملاحظة"_s),
                   SVI::Presenter, 0x168A72, u"المدرس"_s},
        NoticeCase{"MonitorNoticeDefault", studentVisualsNotice(u"monitorNotice"_s, u"monitor"_s, u"ملاحظة عامة"_s),
                   SVI::Bell, 0xD14D78, u"إشعار"_s},
        NoticeCase{"AllEmptyDefault", studentVisualsNotice(u""_s, u""_s, u""_s), SVI::Bell, 0xD14D78, u"إشعار"_s},
        NoticeCase{"MissingKeysDefault", QVariantMap{}, SVI::Bell, 0xD14D78, u"إشعار"_s},
        // Matched as stored: the garbled form of "واجب" holds no keyword.
        NoticeCase{"GarbledTitleMatchedAsStored",
                   studentVisualsNotice(u""_s, u""_s, u"\u0638\u02C6\u0637\u00A7\u0637\u00AC\u0637\u00A8"_s), SVI::Bell,
                   0xD14D78, u"إشعار"_s},
        NoticeCase{"TatweelBreaksAKeyword", studentVisualsNotice(u""_s, u""_s, u"امتحـان"_s), SVI::Bell, 0xD14D78,
                   u"إشعار"_s},
        NoticeCase{"NonTextTypeByItsTextForm", QVariantMap{{u"type"_s, 7}, {u"title"_s, u"واجب"_s}}, SVI::Assignment,
                   0xE47A22, u"واجب"_s}));

// One row of the subject table. Icon and colour are both needed to tell the groups apart:
// BookPages stands for reading in 0x6A58C9 and for the default in 0x6875A8, and Flask for
// chemistry in 0x7B4BB7 and for science in 0x188B86.
struct SubjectCase
{
    const char *name;
    QString subject;
    StudentVisualIcon icon;
    QRgb colour;
};

void PrintTo(const SubjectCase &c, std::ostream *os)
{
    *os << c.name;
}

class StudentSubjectVisuals : public ::testing::TestWithParam<SubjectCase>
{
};

TEST_P(StudentSubjectVisuals, FirstMatchingGroupDecides)
{
    const SubjectCase &c = GetParam();
    const StudentSubjectVisual visual = studentSubjectVisual(c.subject);
    EXPECT_EQ(visual.icon, c.icon);
    EXPECT_EQ(visual.colour, QColor::fromRgb(c.colour));
}

// Rows with words of two groups fix the order: "جغرافية الاقتصاد" is geography before economics,
// "علوم الحاسوب" science before computing. Spelling matters as well: "تربية رياضية" is sport, but
// in "التربية الرياضية" the article stands between the two words and the subject gets the default
// look. A digit after the word does no harm, as "رياضيات ٣" still holds its keyword, while one
// inside splits it, as "كيم٣ياء" becomes "كيم ياء".
INSTANTIATE_TEST_SUITE_P(
    Subjects, StudentSubjectVisuals,
    ::testing::Values(
        SubjectCase{"BaathCrimesHamzaSeat", u"جرائم حزب البعث"_s, SVI::Gavel, 0x8D3B52},
        SubjectCase{"Geology", u"الجيولوجيا"_s, SVI::Mountains, 0x8A6438},
        SubjectCase{"EarthScienceWithHamza", u"علم الأرض"_s, SVI::Mountains, 0x8A6438},
        SubjectCase{"SocialStudies", u"الاجتماعيات"_s, SVI::Groups, 0x6D55B8},
        SubjectCase{"Geography", u"الجغرافية"_s, SVI::Globe, 0x1683A5},
        SubjectCase{"GeographyBeforeEconomics", u"جغرافية الاقتصاد"_s, SVI::Globe, 0x1683A5},
        SubjectCase{"History", u"التاريخ"_s, SVI::QuillScroll, 0x9A6037},
        SubjectCase{"HistoryBeforePhilosophy", u"تاريخ الفلسفة"_s, SVI::QuillScroll, 0x9A6037},
        SubjectCase{"Reading", u"القراءة"_s, SVI::BookPages, 0x6A58C9},
        SubjectCase{"Islamic", u"التربية الإسلامية"_s, SVI::Institution, 0x168A6B},
        SubjectCase{"QuranWithMadda", u"القرآن الكريم"_s, SVI::Institution, 0x168A6B},
        SubjectCase{"Arabic", u"اللغة العربية"_s, SVI::SpellCheck, 0xB4535A},
        SubjectCase{"LiteratureWithHamza", u"الأدب والنصوص"_s, SVI::SpellCheck, 0xB4535A},
        SubjectCase{"EnglishArabicSpelling", u"اللغة الإنكليزية"_s, SVI::LanguageGlobe, 0x315DC4},
        SubjectCase{"EnglishLatinCapitals", u"ENGLISH"_s, SVI::LanguageGlobe, 0x315DC4},
        SubjectCase{"Kurdish", u"اللغة الكردية"_s, SVI::SpeakingPerson, 0x8C4BB8},
        SubjectCase{"Mathematics", u"الرياضيات"_s, SVI::Calculator, 0x4D62C8},
        SubjectCase{"Biology", u"علم الأحياء"_s, SVI::Microscope, 0x268A55},
        SubjectCase{"BiochemistryIsChemistry", u"الكيمياء الحياتية"_s, SVI::Flask, 0x7B4BB7},
        SubjectCase{"Physics", u"الفيزياء"_s, SVI::Bolt, 0xD18A16},
        SubjectCase{"Science", u"العلوم"_s, SVI::Flask, 0x188B86},
        SubjectCase{"ScienceBeforeComputing", u"علوم الحاسوب"_s, SVI::Flask, 0x188B86},
        SubjectCase{"Computing", u"الحاسوب"_s, SVI::Computer, 0x336FA1},
        SubjectCase{"Economics", u"الاقتصاد"_s, SVI::LineChart, 0x2D8C70},
        SubjectCase{"Psychology", u"علم النفس"_s, SVI::Mind, 0x8653A6},
        SubjectCase{"Civics", u"التربية الوطنية"_s, SVI::Flag, 0x3C75B7},
        SubjectCase{"Art", u"التربية الفنية"_s, SVI::Palette, 0xD15B87},
        SubjectCase{"Sport", u"الرياضة"_s, SVI::Football, 0x3A9A58},
        SubjectCase{"SportEducation", u"تربية رياضية"_s, SVI::Football, 0x3A9A58},
        SubjectCase{"SportEducationWithArticleDefault", u"التربية الرياضية"_s, SVI::BookPages, 0x6875A8},
        SubjectCase{"Vocational", u"التربية المهنية"_s, SVI::Tools, 0x8D673E},
        SubjectCase{"MusicAlefMaqsura", u"الموسيقى"_s, SVI::MusicNote, 0xB14D92},
        SubjectCase{"Environment", u"البيئة"_s, SVI::Leaf, 0x31935E},
        SubjectCase{"HumanRights", u"حقوق الإنسان"_s, SVI::Scales, 0x5E667B},
        SubjectCase{"EmptyDefault", u""_s, SVI::BookPages, 0x6875A8},
        SubjectCase{"UnknownDefault", u"مادة اختيارية"_s, SVI::BookPages, 0x6875A8},
        SubjectCase{"DigitKeepsAMatch", u"رياضيات ٣"_s, SVI::Calculator, 0x4D62C8},
        SubjectCase{"ArabicIndicDigitBreaksAKeyword", u"كيم٣ياء"_s, SVI::BookPages, 0x6875A8},
        SubjectCase{"TatweelBreaksAKeyword", u"علـوم"_s, SVI::BookPages, 0x6875A8}));

// The parameter is the device pixel ratio the glyph is drawn for.
class StudentVisualGlyphs : public ::testing::TestWithParam<qreal>
{
};

TEST_P(StudentVisualGlyphs, EveryGlyphPaintsInItsColourOnATransparentSquare)
{
    const qreal ratio = GetParam();
    const QColor colour(0x31, 0x93, 0x5E);
    // Walks the enum by number, so it relies on the values running from 0 without gaps and on
    // Scales being the last. A look added after Scales would not be drawn here until this bound is
    // moved.
    for (int value = 0; value <= int(StudentVisualIcon::Scales); ++value) {
        // Adds the glyph's number to each failure in the loop, which would otherwise not tell
        // which look went wrong.
        SCOPED_TRACE(value);
        const QPixmap pixmap = StudentVisuals::pixmap(StudentVisualIcon(value), colour, 40, ratio);
        // A pixmap's own format depends on the platform; ARGB32 gives every pixel a plain alpha
        // value to read.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // toImage() keeps device pixels: 40 at ratio 2.0 is an image of 80 by 80. An assertion,
        // because the pixel reads below need a real image; it ends the test at the first wrong
        // glyph.
        ASSERT_EQ(image.size(), QSize(qRound(40 * ratio), qRound(40 * ratio)));
        // The corner stands for the background: a filled square would fail here.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // Counts partly covered edge pixels too, so a thin glyph passes, while a look that draws
        // nothing leaves the square clear and fails.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    ++painted;
        EXPECT_GT(painted, 0);
        EXPECT_FALSE(StudentVisuals::icon(StudentVisualIcon(value), colour).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, StudentVisualGlyphs, ::testing::Values(1.0, 2.0));

} // namespace
