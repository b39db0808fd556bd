/*
 * Pins down how Arabic text is folded, first through nine callers and then through
 * ArabicTextFold::apply() itself. The first test feeds shared inputs to the callers and expects
 * different results, so a change that makes two callers agree by accident shows up. The second
 * sets the switches of a Rule and checks the cases where their order or scope matters. Both are
 * tables of input and expected text walked by a loop.
 */
#include "accounting/dovrane_payment_schedule_service.h"
#include "committee/exam_committee_service.h"
#include "investor/teacher_salary_service.h"
#include "school/student_import_service.h"
#include "student/utils/student_visuals.h"
#include "transport/manager_transport_page.h"
#include "utils/arabic_text_fold.h"
#include "utils/grade_order.h"
#include "utils/school_name_match.h"
#include "utils/tuition_accounts_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Folder = QString (*)(const QString &);

struct CallerCase
{
    const char *caller;
    Folder fold;
    QString text;
    QString expected;
};

// Writes the UTF-16 code units in hexadecimal, each followed by a space: "د." becomes "62f 2e ".
// Combining marks and no-break spaces, hard to see in a failure message, become visible this way.
QString hex(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += QString::number(c.unicode(), 16) + u' ';
    return out;
}

// Every caller folds with its own rule; these inputs tell the rules apart.
TEST(ArabicTextFold, EachCallerKeepsItsOwnRule)
{
    // Tatweel together with short vowels and a shadda. The callers treat the tatweel in different
    // ways: import keeps it, accounts drops it and visuals turns it into a space.
    const QString marksAndTatweel = u"مُـحَمَّد"_s;
    // The dagger alef and the maddah sign are marks outside the usual short vowels; import drops
    // them and accounts keeps them.
    const QString daggerAlef = u"هٰذا الرحمٰن\u0653"_s;
    const QString hamzas = u"أإآٱ ىئؤ ة"_s;
    // The closing fatha hides the blanks before it from a trim that runs first. In accounts the
    // leading blanks go, the fatha is dropped and the two blanks it covered shrink to one, which
    // stays at the end. Import has no blank left there.
    const QString blanks = u"  Ahmed\u00A0\t ALI  \u064E"_s;
    const QString stop = u"د. عليّ"_s;

    const Folder import = &StudentImportService::normalize;
    const Folder accounts = &TuitionAccountsText::_normalize;
    const Folder driverSearch = &ManagerStudentDriverSearchPage::_normalize;
    const Folder scheduleGrade = &DovranePaymentScheduleService::normalizeGradeName;
    // The free function, not the member of the same name above. This one lowers the letters and
    // keeps the hamza on yaa and waw; the member keeps the case and folds both.
    const Folder gradeOrder = &normalizeGradeName;
    const Folder salary = &TeacherSalaryService::_norm;
    const Folder visuals = &StudentVisuals::_normalizeArabic;
    const Folder school = &SchoolNameMatch::canonical;
    // A lambda without captures converts to the plain function pointer that Folder is.
    const Folder committee = [](const QString &text) { return ExamCommitteeService::_norm(text); };

    const CallerCase cases[] = {
        {"import", import, marksAndTatweel, u"مـحمد"_s},
        {"import", import, daggerAlef, u"هذا الرحمن"_s},
        {"import", import, hamzas, u"اااٱ يئؤ ه"_s},
        {"import", import, blanks, u"ahmed\u00A0 ali"_s},
        {"import", import, stop, u"د. علي"_s},

        {"accounts", accounts, marksAndTatweel, u"محمد"_s},
        {"accounts", accounts, daggerAlef, daggerAlef},
        {"accounts", accounts, hamzas, u"اااا ييو ه"_s},
        {"accounts", accounts, blanks, u"Ahmed\u00A0 ALI "_s},

        {"driverSearch", driverSearch, marksAndTatweel, u"مـحمد"_s},
        {"driverSearch", driverSearch, daggerAlef, u"هذا الرحمن"_s},
        {"driverSearch", driverSearch, hamzas, u"اااٱ يئؤ ة"_s},
        {"driverSearch", driverSearch, blanks, u"ahmed\u00A0\t ali  "_s},

        {"scheduleGrade", scheduleGrade, marksAndTatweel, u"محمد"_s},
        {"scheduleGrade", scheduleGrade, daggerAlef, daggerAlef},
        {"scheduleGrade", scheduleGrade, hamzas, u"اااا ييو ه"_s},
        {"scheduleGrade", scheduleGrade, blanks, u"Ahmed ALI "_s},

        {"gradeOrder", gradeOrder, marksAndTatweel, u"محمد"_s},
        {"gradeOrder", gradeOrder, hamzas, u"اااٱ يئؤ ة"_s},
        {"gradeOrder", gradeOrder, blanks, u"ahmed ali "_s},

        {"salary", salary, marksAndTatweel, u"محمد"_s},
        {"salary", salary, hamzas, u"اااا ييو ه"_s},
        {"salary", salary, blanks, u"ahmed\u00A0 ali "_s},
        {"salary", salary, stop, u"د علي"_s},

        {"visuals", visuals, marksAndTatweel, u"م حمد"_s},
        {"visuals", visuals, daggerAlef, u"هذا الرحمن"_s},
        {"visuals", visuals, hamzas, u"اااا ييو ه"_s},
        {"visuals", visuals, blanks, u"ahmed ali"_s},
        {"visuals", visuals, stop, u"د علي"_s},

        {"school", school, marksAndTatweel, u"محمد"_s},
        {"school", school, daggerAlef, daggerAlef},
        {"school", school, hamzas, u"اااا ييو ه"_s},
        {"school", school, blanks, u"Ahmed\u00A0 ALI"_s},

        {"committee", committee, marksAndTatweel, marksAndTatweel},
        {"committee", committee, daggerAlef, daggerAlef},
        {"committee", committee, hamzas, u"اااٱ ييو ة"_s},
        {"committee", committee, blanks, u"ahmed\u00A0 ali \u064E"_s},
        {"committee", committee, stop, stop},
    };
    // A mismatch names the caller and shows both input and result as code units.
    for (const CallerCase &c : cases)
        EXPECT_EQ(c.fold(c.text), c.expected)
            << c.caller << ": " << hex(c.text).toStdString() << "-> " << hex(c.fold(c.text)).toStdString();
}

struct RuleCase
{
    const char *what;
    // Filled by position: marks to drop, letters to fold, handling of blanks, trim first, trim
    // last, lower case. Whatever a case leaves out keeps its default.
    ArabicTextFold::Rule rule;
    QString text;
    QString expected;
};

// The rule's switches one at a time, where their order or scope matters.
TEST(ArabicTextFold, AppliesEachSwitchOfTheRule)
{
    using F = ArabicTextFold;
    const RuleCase cases[] = {
        {"nothing asked, nothing changed", {}, u" أُ\u00A0 A "_s, u" أُ\u00A0 A "_s},
        {"trimmed first: a trailing mark leaves its blank", {F::Drop::Harakat, {}, F::Blanks::Keep, true},
         u" ب َ"_s, u"ب "_s},
        {"trimmed last: no blank left", {F::Drop::Harakat, {}, F::Blanks::Keep, false, true}, u" ب َ"_s, u"ب"_s},
        {"ASCII runs leave a no-break space", {{}, {}, F::Blanks::AsciiRuns}, u"a \t\u00A0 b"_s, u"a \u00A0 b"_s},
        {"space runs take a no-break space", {{}, {}, F::Blanks::SpaceRuns}, u"a \t\u00A0 b"_s, u"a b"_s},
        {"a dropped mark does not split a run", {F::Drop::Harakat, {}, F::Blanks::SpaceRuns}, u"a \u064E b"_s,
         u"a b"_s},
        {"other marks only", {F::Drop::OtherMarks}, u"بَٰٓ"_s, u"بَ"_s},
        {"tatweel and full stop", {F::Drop::Tatweel | F::Drop::FullStop}, u"د.ـ"_s, u"د"_s},
        {"each fold alone", {{}, F::Fold::YaaHamza}, u"ئىؤ"_s, u"يىؤ"_s},
        {"lowered, Arabic untouched", {{}, {}, F::Blanks::Keep, false, false, true}, u"ABC ة"_s, u"abc ة"_s},
    };
    for (const RuleCase &c : cases)
        EXPECT_EQ(F::apply(c.text, c.rule), c.expected) << c.what;
}

} // namespace
