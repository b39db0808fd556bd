// A student's complete profile: the marks summary's own rules, the subjects and counts built from
// plain records, and the screen and its report against the stand-in, signed in as the manager of
// the student's school.
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "student_records/manager_student_details_page.h"
#include "student_records_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace student_details_test {

using Page = ManagerStudentDetailsPage;

// Builds a record the way the page receives it. A key given twice keeps its later value, and since
// QVariantMap orders its keys itself, the order of the entries never affects a comparison of two
// maps.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

// Keeps the order of the rows, so a comparison with an expected list checks both which rows are
// there and how they are arranged.
QStringList labelsOf(const QList<Page::MarkRow> &rows)
{
    QStringList labels;
    for (const Page::MarkRow &row : rows)
        labels << row.label;
    return labels;
}

QString valueOf(const QList<Page::MarkRow> &rows, const QString &label)
{
    for (const Page::MarkRow &row : rows) {
        if (row.label == label)
            return row.value;
    }
    return u"<none>"_s;
}

// The complete summary in display order. By place: 1 and 2 are the months of the first semester, 3
// its average, 4 the mid-year mark, 5 and 6 the months of the second semester, 7 its average, 8
// the yearly pursuit, 9 the final exam, 10 the final mark and 11 the level. The numbers passed to
// rowLabels() depend on this order, so moving an entry changes what the cases below expect.
const QStringList kAllRowLabels{
    u"مجموع الشهر الأول / الفصل الأول"_s,  u"مجموع الشهر الثاني / الفصل الأول"_s, u"معدل الفصل الأول"_s,
    u"درجة نصف السنة"_s,                   u"مجموع الشهر الأول / الفصل الثاني"_s, u"مجموع الشهر الثاني / الفصل الثاني"_s,
    u"معدل الفصل الثاني"_s,                u"السعي السنوي"_s,                     u"درجة نهاية السنة"_s,
    u"الدرجة النهائية"_s,                  u"المستوى"_s};

// Rows by their place in the full list, from 1.
QStringList rowLabels(std::initializer_list<int> rows)
{
    // The numbers must lie between 1 and 11, because at() has no fallback for a bad index, and
    // must be given in display order, because the result is compared as an ordered list. For
    // example {1, 2, 9} gives the two first-semester months and then the final exam.
    QStringList labels;
    for (int row : rows)
        labels << kAllRowLabels.at(row - 1);
    return labels;
}

// The words of a text, sorted (cells of one line may come back from the PDF in any order).
QStringList wordsOf(const QString &text)
{
    // Wanted texts and report lines both pass through here, so they are brought to the same
    // comparable form before they are split. SkipEmptyParts keeps doubled blanks from producing
    // empty words that would then have to be matched.
    QStringList words = NorvoPdfArabic::comparable(text).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// A line of the report holding every word of the text.
bool reportHasLine(const QStringList &lines, const QString &text)
{
    // The match is on words and ignores their order and any further words on the line, so a
    // heading such as a subject's name also matches a longer line that contains it. A text without
    // words would match the first line of any report, so callers must pass at least one word.
    const QStringList wanted = wordsOf(text);
    return std::any_of(lines.cbegin(), lines.cend(), [&wanted](const QString &line) {
        // A fresh list for each line, because the search below uses it up.
        QStringList words = wordsOf(line);
        return std::all_of(wanted.cbegin(), wanted.cend(), [&words](const QString &word) {
            const qsizetype at = words.indexOf(word);
            if (at < 0)
                return false;
            // A word that has been matched is taken out, so a word wanted twice must stand on the
            // line twice. The label of the first month of the first semester holds the word for
            // "first" two times. Without this step the line of the second month, which holds it
            // once, would count as having both.
            words.removeAt(at);
            return true;
        });
    });
}


// ---------------------------------------------------------------------------------------------
// Mark values

struct DetailsMarkValueCase
{
    const char *name;
    // QVariant() is invalid and leaves the key out, while QVariant::fromValue(nullptr) is valid
    // and stores a null under the key. The "absent" and "null" cases therefore take different
    // paths to the same dash.
    QVariant value; // invalid: the key is absent
    QString shown;  // the first month's row
};

class DetailsMarkValue : public ::testing::TestWithParam<DetailsMarkValueCase>
{
};

// Puts one value under the first month's key, without a daily mark beside it, and reads it back
// from the first row. What is shown is then the value's own conversion and rounding, with no sum
// or average mixed in.
TEST_P(DetailsMarkValue, ShowsTheMarkAsAWholeNumberOrADash)
{
    const DetailsMarkValueCase &c = GetParam();
    // The subject name keeps the map from being empty when the mark is absent. An empty map yields
    // no rows, and there would be no first row to read.
    QVariantMap marks{{u"subjectName"_s, u"الرياضيات"_s}};
    if (c.value.isValid())
        marks.insert(u"f1Month1"_s, c.value);
    const QList<Page::MarkRow> rows = Page::buildSimpleMarksRows(marks);
    // Stops here if there are no rows, since first() must not be called on an empty list.
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().value, c.shown) << c.name;
}

// Halves round up: 84.5 gives 85 and the text "85.5" gives 86, while 84.4 gives 84. A zero is a
// real mark and shows "0". Blank text, a word and a boolean are not marks and show "-", so true
// must not turn into 1. The tests are numbered by index because gtest accepts no blanks in a test
// name, and the case names have them.
INSTANTIATE_TEST_SUITE_P(
    Values, DetailsMarkValue,
    ::testing::Values(DetailsMarkValueCase{"whole number", QVariant(85), u"85"_s},
                      DetailsMarkValueCase{"long whole number", QVariant(qint64(7)), u"7"_s},
                      DetailsMarkValueCase{"zero", QVariant(0), u"0"_s},
                      DetailsMarkValueCase{"numeric text", QVariant(u"85"_s), u"85"_s},
                      DetailsMarkValueCase{"numeric text with blanks", QVariant(u" 85 "_s), u"85"_s},
                      DetailsMarkValueCase{"text with a fraction", QVariant(u"85.5"_s), u"86"_s},
                      DetailsMarkValueCase{"real number with a half", QVariant(84.5), u"85"_s},
                      DetailsMarkValueCase{"real number under a half", QVariant(84.4), u"84"_s},
                      DetailsMarkValueCase{"blank text", QVariant(u"  "_s), u"-"_s},
                      DetailsMarkValueCase{"empty text", QVariant(u""_s), u"-"_s},
                      DetailsMarkValueCase{"absent", QVariant(), u"-"_s},
                      DetailsMarkValueCase{"null", QVariant::fromValue(nullptr), u"-"_s},
                      DetailsMarkValueCase{"a word", QVariant(u"غائب"_s), u"-"_s},
                      DetailsMarkValueCase{"boolean", QVariant(true), u"-"_s}),
    [](const auto &info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// The marks summary

struct DetailsRowsCase
{
    const char *name;
    QVariantMap marks;
    // The expected labels in display order; an empty list means that no row at all is shown.
    QStringList labels;
};

class DetailsShownRows : public ::testing::TestWithParam<DetailsRowsCase>
{
};

// Compares labels alone, so these cases settle when a row appears, whatever its value.
TEST_P(DetailsShownRows, ShowsTheRowsItsMarksComplete)
{
    EXPECT_EQ(labelsOf(Page::buildSimpleMarksRows(GetParam().marks)), GetParam().labels) << GetParam().name;
}

// The five marks that the yearly pursuit needs. They give semester averages of 39 and, from 41.5,
// 42, so the pursuit is (39 + 45 + 42) / 3 = 42. The cases below add the final exam or blank one
// of the five.
const QVariantMap kDetailsFivePursuitMarks = map({{u"f1Month1"_s, 40}, {u"f1Month2"_s, 38}, {u"midYear"_s, 45},
                                                  {u"f2Month1"_s, 41}, {u"f2Month2"_s, 42}});

// Works on its own copy, so the shared base marks stay as they are for the other cases. A key
// already present is replaced, which is how a case turns a filled mark into a blank one.
QVariantMap detailsWith(QVariantMap marks, const QString &key, const QVariant &value)
{
    marks.insert(key, value);
    return marks;
}

// Any map with at least one key shows rows 1 to 7, even if none of its keys is a mark. The
// pursuit, row 8, needs all five of its marks, and blank text counts as not entered. Row 9 follows
// the final exam alone. Rows 10 and 11 need both the pursuit and the exam, so an exam of 47 with
// one blank month adds row 9 and nothing after it.
INSTANTIATE_TEST_SUITE_P(
    PartialMarks, DetailsShownRows,
    ::testing::Values(
        DetailsRowsCase{"empty map", {}, {}},
        DetailsRowsCase{"no mark keys at all", map({{u"subjectName"_s, u"الرياضيات"_s}}), rowLabels({1, 2, 3, 4, 5, 6, 7})},
        DetailsRowsCase{"the five pursuit marks", kDetailsFivePursuitMarks, rowLabels({1, 2, 3, 4, 5, 6, 7, 8})},
        DetailsRowsCase{"with the final exam", detailsWith(kDetailsFivePursuitMarks, u"finalExam"_s, 47), kAllRowLabels},
        DetailsRowsCase{"final exam alone", map({{u"finalExam"_s, 47}}), rowLabels({1, 2, 3, 4, 5, 6, 7, 9})},
        DetailsRowsCase{"blank mid-year mark", detailsWith(kDetailsFivePursuitMarks, u"midYear"_s, u" "_s),
                        rowLabels({1, 2, 3, 4, 5, 6, 7})},
        DetailsRowsCase{"final exam with a blank month",
                        detailsWith(detailsWith(kDetailsFivePursuitMarks, u"finalExam"_s, 47), u"f2Month2"_s, u""_s),
                        rowLabels({1, 2, 3, 4, 5, 6, 7, 9})}),
    [](const auto &info) { return std::to_string(info.index); });

// The daily mark is added to its month before averaging: 40 + 5 = 45 and 38 + 6 = 44, whose
// average 44.5 becomes 45. The marks are chosen so that rounding once at the end would show.
// Unrounded averages give (44.5 + 45 + 41.5) / 3 = 43.67 and a final mark of 45.33, shown as 45,
// whereas rounding at each step gives 46.
TEST(DetailsMarksSummary, CountsDailyMarksIntoTheMonthAndRoundsHalfUpAtEveryStep)
{
    const QVariantMap marks = map({{u"f1Month1"_s, 40}, {u"f1Daily1"_s, 5}, {u"f1Month2"_s, 38}, {u"f1Daily2"_s, 6},
                                   {u"midYear"_s, u"45"_s}, {u"f2Month1"_s, 41}, {u"f2Month2"_s, 42.0},
                                   {u"finalExam"_s, 47}});
    const QList<Page::MarkRow> rows = Page::buildSimpleMarksRows(marks);
    const QStringList values{u"45"_s, u"44"_s, u"45"_s, u"45"_s, u"41"_s, u"42"_s,
                             u"42"_s,  // 83 / 2 = 41.5
                             u"44"_s,  // (45 + 45 + 42) / 3
                             u"47"_s,
                             u"46"_s,  // (47 + 44) / 2 = 45.5
                             u"راسب"_s};
    // Must hold before the loop, which uses the row's index to read the expected values and would
    // run past their end if there were more rows.
    ASSERT_EQ(labelsOf(rows), kAllRowLabels);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.at(i).value, values.at(i)) << rows.at(i).label.toStdString();
}

// A month never entered is no mark: the semester and every result built on it show "-", not an
// average that counts it as 0 (92 and nothing is no first-semester average of 46).
TEST(DetailsMarksSummary, AMonthNeverEnteredLeavesItsAveragesEmpty)
{
    const QList<Page::MarkRow> rows =
        Page::buildSimpleMarksRows(map({{u"f1Month1"_s, 92}, {u"midYear"_s, 45}, {u"finalExam"_s, 60}}));
    QStringList values;
    for (const Page::MarkRow &row : rows)
        values << row.value;
    // The pursuit, the final mark and the level are left out altogether, while the rows for the
    // missing months and the averages stay with a dash. The last value, 60, thus belongs to row 9,
    // the final exam.
    EXPECT_EQ(labelsOf(rows), rowLabels({1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(values, (QStringList{u"92"_s, u"-"_s, u"-"_s, u"45"_s, u"-"_s, u"-"_s, u"-"_s, u"60"_s}));
}

struct DetailsLevelCase
{
    // Used as each of the six marks, and so also the mark expected back.
    int finalMark;
    QString level;
};

class DetailsLevel : public ::testing::TestWithParam<DetailsLevelCase>
{
};

TEST_P(DetailsLevel, NamesTheLevelOfTheFinalMark)
{
    // Every mark equal to the final mark gives that final mark.
    const int m = GetParam().finalMark;
    // No daily marks are given, because they would raise the months above m. The averages (m + m)
    // / 2, (m + m + m) / 3 and again (m + m) / 2 all return m without rounding, so the level is
    // tested at exactly the chosen number.
    const QVariantMap marks = map({{u"f1Month1"_s, m}, {u"f1Month2"_s, m}, {u"midYear"_s, m}, {u"f2Month1"_s, m},
                                   {u"f2Month2"_s, m}, {u"finalExam"_s, m}});
    const QList<Page::MarkRow> rows = Page::buildSimpleMarksRows(marks);
    // Checked before the level, so that a wrong final mark is not mistaken for a wrong boundary.
    EXPECT_EQ(valueOf(rows, u"الدرجة النهائية"_s), QString::number(m));
    EXPECT_EQ(valueOf(rows, u"المستوى"_s), GetParam().level) << m;
}

// The levels start at 90, 80, 70, 60 and 50, each lower bound included; 89 and 49 check that one
// mark less falls to the level below. With 0 all six marks count as entered, so the final mark and
// the level still appear instead of being left out.
INSTANTIATE_TEST_SUITE_P(Boundaries, DetailsLevel,
                         ::testing::Values(DetailsLevelCase{100, u"ممتاز"_s}, DetailsLevelCase{90, u"ممتاز"_s},
                                           DetailsLevelCase{89, u"جيد جداً"_s}, DetailsLevelCase{80, u"جيد جداً"_s},
                                           DetailsLevelCase{70, u"جيد"_s}, DetailsLevelCase{60, u"متوسط"_s},
                                           DetailsLevelCase{50, u"مقبول"_s}, DetailsLevelCase{49, u"راسب"_s},
                                           DetailsLevelCase{0, u"راسب"_s}));

// ---------------------------------------------------------------------------------------------
// Finding the subjects

QVariantMap detailsGradeRow(const QString &id, const QVariant &schoolId, const QString &subject, bool header = false)
{
    QVariantMap row = map({{u"_documentId"_s, id}, {u"name"_s, u"الخامس"_s}, {u"subject"_s, subject}});
    // An invalid QVariant leaves the school key out, while blank text is stored as it is. The
    // cases need both forms, since both make a row count for any school.
    if (schoolId.isValid())
        row.insert(u"schoolId"_s, schoolId);
    // The flag is written only for headers, so ordinary rows lack the key instead of holding
    // false.
    if (header)
        row.insert(u"isGradeHeader"_s, true);
    return row;
}

QVariantMap detailsMarksRow(const QString &subjectId, const QString &subjectName, QVariantMap marks = {})
{
    QVariantMap row = map({{u"studentId"_s, u"st1"_s}, {u"subjectId"_s, subjectId}, {u"subjectName"_s, subjectName}});
    // Without marks the key is left out, not stored as an empty map.
    if (!marks.isEmpty())
        row.insert(u"marks"_s, marks);
    return row;
}

struct DetailsSubjectsCase
{
    const char *name;
    QList<QVariantMap> grades;
    QList<QVariantMap> marks;
    // The student's school; empty means that rows are not filtered by school.
    QString schoolId;
    QStringList expected; // "id|name", in the order found
};

class DetailsSubjects : public ::testing::TestWithParam<DetailsSubjectsCase>
{
};

// Grade rows come first as the source, and the marks records are read only if no grade row is
// usable. In the first case a single usable row is enough for the social studies record among the
// marks to be ignored.
TEST_P(DetailsSubjects, FindsTheSubjectsOfTheStudentsGrade)
{
    const DetailsSubjectsCase &c = GetParam();
    QStringList found;
    // Joining id and name checks both at once, and a subject known by name alone shows as "|name"
    // with nothing before the bar.
    for (const Page::SubjectRef &subject : Page::_findSubjects(c.grades, c.marks, c.schoolId))
        found << subject.id + u'|' + subject.name;
    EXPECT_EQ(found, c.expected) << c.name;
}

// Names are trimmed, and a header is skipped even if it carries a subject. In the case drawn from
// marks, the one grade row belongs to another school. Records are then keyed by subject id, or by
// trimmed name if the id is blank. The second "s1" record renames the subject but keeps its first
// place, the two science records without an id become one, and "s3" has a blank name and is
// dropped, so five records give two subjects.
INSTANTIATE_TEST_SUITE_P(
    Rows, DetailsSubjects,
    ::testing::Values(
        DetailsSubjectsCase{"own school's subject rows; another school's, headers and blanks skipped",
                            {detailsGradeRow(u"h1"_s, u"sch1"_s, u""_s, true),
                             detailsGradeRow(u"g1"_s, u"sch1"_s, u" الرياضيات "_s),
                             detailsGradeRow(u"g2"_s, u"sch2"_s, u"العلوم"_s),
                             detailsGradeRow(u"g3"_s, u"sch1"_s, u"  "_s),
                             detailsGradeRow(u"g4"_s, u"sch1"_s, u"التربية الفنية"_s, true)},
                            {detailsMarksRow(u"m1"_s, u"الاجتماعيات"_s)},
                            u"sch1"_s,
                            {u"g1|الرياضيات"_s}},
        DetailsSubjectsCase{"rows without a school count for every school",
                            {detailsGradeRow(u"g1"_s, QVariant(), u"الرياضيات"_s),
                             detailsGradeRow(u"g2"_s, u" "_s, u"العلوم"_s)},
                            {},
                            u"sch2"_s,
                            {u"g1|الرياضيات"_s, u"g2|العلوم"_s}},
        DetailsSubjectsCase{"a student without a school takes every row",
                            {detailsGradeRow(u"g1"_s, u"sch1"_s, u"الرياضيات"_s),
                             detailsGradeRow(u"g2"_s, u"sch2"_s, u"العلوم"_s)},
                            {},
                            u""_s,
                            {u"g1|الرياضيات"_s, u"g2|العلوم"_s}},
        DetailsSubjectsCase{"two rows of one name are two subjects",
                            {detailsGradeRow(u"g1"_s, u"sch1"_s, u"الرياضيات"_s),
                             detailsGradeRow(u"g2"_s, u"sch1"_s, u"الرياضيات"_s)},
                            {},
                            u"sch1"_s,
                            {u"g1|الرياضيات"_s, u"g2|الرياضيات"_s}},
        DetailsSubjectsCase{"no usable grade row: from the marks, a later record of a key replacing it in place",
                            {detailsGradeRow(u"g2"_s, u"sch2"_s, u"العلوم"_s)},
                            {detailsMarksRow(u"s1"_s, u"الرياضيات"_s), detailsMarksRow(u""_s, u"العلوم"_s),
                             detailsMarksRow(u"s3"_s, u" "_s), detailsMarksRow(u"s1"_s, u"رياضيات"_s),
                             detailsMarksRow(u""_s, u" العلوم "_s)},
                            u"sch1"_s,
                            {u"s1|رياضيات"_s, u"|العلوم"_s}},
        DetailsSubjectsCase{"nothing at all", {}, {}, u"sch1"_s, {}}),
    [](const auto &info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// One subject's counts and marks

QVariantMap detailsLesson(const QString &subjectId, const QString &subjectName, const QString &status,
                          const QVariant &prepared = QVariant(), const QString &type = QString())
{
    QVariantMap row = map({{u"studentId"_s, u"st1"_s}, {u"subjectId"_s, subjectId}, {u"subjectName"_s, subjectName},
                           {u"status"_s, status}});
    if (prepared.isValid())
        row.insert(u"prepared"_s, prepared);
    if (!type.isEmpty())
        row.insert(u"attendanceType"_s, type);
    return row;
}

// Nine rows go in and six count: the two of type "dailyGeneral" and the science lesson are left
// out. A status is compared without its outer blanks, so " غائب " is an absence, and the two words
// for an excused lesson share one count. The late lesson belongs to the total alone, which is why
// 2 + 1 + 2 makes 5 and not 6.
TEST(DetailsSubjectProfile, CountsLessonsByStatusAndPreparationLeavingOutTheDailyRegister)
{
    const Page::SubjectRef maths{u"g1"_s, u"الرياضيات"_s};
    const QList<QVariantMap> attendance{
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u"حاضر"_s, true),
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u" غائب "_s, false),
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u"مجاز"_s),
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u"بعذر"_s, u""_s),
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u"متأخر"_s),
        detailsLesson(u"other"_s, u"الرياضيات"_s, u"حاضر"_s, u"true"_s), // the name matches
        detailsLesson(u"g1"_s, u"الرياضيات"_s, u"حاضر"_s, true, u"dailyGeneral"_s),
        detailsLesson(u""_s, u""_s, u"حاضر"_s, true, u"dailyGeneral"_s),
        detailsLesson(u"g2"_s, u"العلوم"_s, u"غائب"_s, true),
    };
    // The arguments after the subject are marks, attendance and behaviour notes, in that order.
    // All three are lists of the same type, so the compiler would not notice two of them swapped.
    const Page::_SubjectProfile profile = Page::_buildSubjectProfile(maths, {}, attendance, {});
    EXPECT_EQ(profile.lessons, 6);
    EXPECT_EQ(profile.present, 2);
    EXPECT_EQ(profile.absent, 1);
    EXPECT_EQ(profile.excused, 2);
    EXPECT_EQ(profile.prepared, 1);
    EXPECT_EQ(profile.notPrepared, 3); // false, "" and the text "true"; the two without the key count in neither
    EXPECT_TRUE(profile.marks.isEmpty());
}

TEST(DetailsSubjectProfile, TakesTheFirstMarksRecordOfTheSubjectAndItsMapOrTheWholeRecord)
{
    const Page::SubjectRef maths{u"g1"_s, u"الرياضيات"_s};
    // Both records belong to the subject and differ in the first month, 40 against 10, so the
    // result shows which of them was taken.
    const QVariantMap first = detailsMarksRow(u"g1"_s, u"الرياضيات"_s, map({{u"f1Month1"_s, 40}}));
    const QVariantMap second = detailsMarksRow(u"g1"_s, u"الرياضيات"_s, map({{u"f1Month1"_s, 10}}));
    EXPECT_EQ(Page::_buildSubjectProfile(maths, {first, second}, {}, {}).marks,
              map({{u"f1Month1"_s, 40}}));

    // This record has another subject id and matches by name. Its "marks" entry is text and not a
    // map, so the record itself serves as the marks map, and a mark stored directly on it, here
    // 33, still reaches the summary.
    QVariantMap flat = detailsMarksRow(u"x"_s, u"الرياضيات"_s);
    flat.insert(u"marks"_s, u"not a map"_s);
    flat.insert(u"f1Month1"_s, 33);
    const Page::_SubjectProfile fromRecord = Page::_buildSubjectProfile(maths, {flat}, {}, {});
    EXPECT_EQ(fromRecord.marks, flat);
    EXPECT_EQ(valueOf(Page::buildSimpleMarksRows(fromRecord.marks), kAllRowLabels.at(0)), u"33"_s);
}

TEST(DetailsSubjectProfile, ListsBehaviourNewestFirstAsStored)
{
    const Page::SubjectRef maths{u"g1"_s, u"الرياضيات"_s};
    QList<QVariantMap> notes;
    // Dates written year first sort as text in the order of time, and the empty one ends up last.
    // They are given out of order so that neither keeping nor reversing the input would pass.
    for (const QString &date : {u"2025-01-03"_s, u"2025-02-10"_s, u""_s, u"2024-12-30"_s})
        notes << map({{u"subjectId"_s, u"g1"_s}, {u"date"_s, date}, {u"note"_s, u" ملاحظة "_s + date}});
    // Another subject's note with the latest date of all; if it were let through, it would come
    // first.
    notes << map({{u"subjectId"_s, u"g2"_s}, {u"subjectName"_s, u"العلوم"_s}, {u"date"_s, u"2026-01-01"_s}});
    const Page::_SubjectProfile profile = Page::_buildSubjectProfile(maths, {}, {}, notes);
    QStringList dates;
    for (const Page::_BehaviorEntry &entry : profile.behaviour)
        dates << entry.date;
    EXPECT_EQ(dates, (QStringList{u"2025-02-10"_s, u"2025-01-03"_s, u"2024-12-30"_s, u""_s}));
    // The leading blank stays, because the profile keeps a note's text as stored.
    EXPECT_EQ(profile.behaviour.first().note, u" ملاحظة 2025-02-10"_s);
}

// The school id is stored with blanks around it and must still match the "sch1" of the grade rows,
// or no subjects would be found. The grade's name is trimmed, while the names of the school and
// the section keep their blanks.
TEST(DetailsProfile, TakesTheIdentityAndSortsTheSubjectsByName)
{
    const QVariantMap student = map({{u"schoolId"_s, u" sch1 "_s}, {u"schoolName"_s, u" مدرسة "_s},
                                     {u"gradeName"_s, u" الخامس "_s}, {u"sectionName"_s, u" أ"_s}});
    const QList<QVariantMap> grades{detailsGradeRow(u"g1"_s, u"sch1"_s, u"العلوم"_s),
                                    detailsGradeRow(u"g2"_s, u"sch1"_s, u"الرياضيات"_s),
                                    detailsGradeRow(u"g3"_s, u"sch1"_s, u"اللغة العربية"_s)};
    const Page::_CompleteStudentProfile profile = Page::_buildProfile(student, u" الاسم الممرر "_s, {}, {}, {}, grades);
    EXPECT_EQ(profile.fullName, u"الاسم الممرر"_s); // no stored name: the argument, trimmed
    EXPECT_EQ(profile.schoolName, u" مدرسة "_s);
    EXPECT_EQ(profile.gradeName, u"الخامس"_s);
    EXPECT_EQ(profile.sectionName, u" أ"_s);
    QStringList names;
    for (const Page::_SubjectProfile &subject : profile.subjects)
        names << subject.name;
    // The rows were given with science first. The names share their first two letters, so the
    // third decides the order.
    EXPECT_EQ(names, (QStringList{u"الرياضيات"_s, u"العلوم"_s, u"اللغة العربية"_s}));

    // A stored name wins even if it is empty: the argument stands in for a missing key, not for a
    // blank value.
    QVariantMap named = student;
    named.insert(u"fullName"_s, u""_s);
    EXPECT_EQ(Page::_buildProfile(named, u"الاسم الممرر"_s, {}, {}, {}, {}).fullName, u""_s);
}

// ---------------------------------------------------------------------------------------------
// The screen and its report against the stand-in

class StudentDetailsPageTest : public StudentRecordsTest
{
protected:
    // Student and subject rows must carry the same grade name for the page to bring them together,
    // so both take it from here.
    static inline const QString kGrade = u"الخامس الابتدائي"_s;

    // Stores the marks as a nested object under "marks". The student id can be changed to place
    // another student's record beside the usual one.
    static void seedMarksRecord(const QString &id, const QString &subjectId, const QString &subjectName,
                                const QJsonObject &marks, const QString &studentId = u"st1"_s)
    {
        seedDocument(u"marks"_s, id,
                     {{"studentId", studentId}, {"subjectId", subjectId}, {"subjectName", subjectName}, {"marks", marks}});
    }

    // The fixed keys are inserted last and override the same keys in fields, so fields is meant
    // for extras such as "prepared" or "attendanceType". No subject name is stored, which leaves
    // the id as the only way to match the lesson to its subject.
    static void seedLesson(const QString &id, const QString &subjectId, const QString &status, QJsonObject fields = {})
    {
        fields.insert(u"studentId"_s, u"st1"_s);
        fields.insert(u"schoolId"_s, u"sch1"_s);
        fields.insert(u"subjectId"_s, subjectId);
        fields.insert(u"status"_s, status);
        seedDocument(u"attendance"_s, id, fields);
    }

    static void seedNote(const QString &id, const QString &subjectId, const QString &date, const QString &note,
                         const QString &schoolId = u"sch1"_s)
    {
        QJsonObject fields{{"studentId", "st1"}, {"subjectId", subjectId}, {"date", date}, {"note", note}};
        // An empty school id leaves the key out, giving a note that can be placed only through its
        // student.
        if (!schoolId.isEmpty())
            fields.insert(u"schoolId"_s, schoolId);
        seedDocument(u"behavior_notes"_s, id, fields);
    }

    static void seedSubjectRow(const QString &id, const QString &schoolId, const QString &subject)
    {
        seedGrade(id, schoolId, kGrade, {{"subject", subject}});
    }

    // Returns after loading has ended, whether with a profile or with an error. The check does not
    // stop the test, so a page that never finishes loading is reported and still returned.
    Page *open(const QString &studentId = u"st1"_s, const QString &name = u"أحمد علي"_s)
    {
        auto *page = show(new Page(studentId, name));
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }

    static QString errorText(const Page *page) { return shownText(page, u"studentDetailsError"_s); }

    // The texts of the labels of that name inside the widget, in order.
    static QStringList texts(const QWidget *root, const QString &name)
    {
        // findChildren() searches all levels and does not look at visibility, so labels inside a
        // closed card are included as well.
        QStringList result;
        for (const QLabel *label : root->findChildren<QLabel *>(name))
            result << label->text();
        return result;
    }

    // Cards are numbered from 0 in the order shown, which is by subject name and not by the order
    // of seeding. The result is null when no such card is shown, and tests use this to check that
    // there are no more.
    static QWidget *subjectCard(const Page *page, int index)
    {
        return findShown<QWidget>(page, u"studentSubject_"_s + QString::number(index));
    }

    // The report handed to the preview, line by line.
    QStringList exportReport(Page *page)
    {
        // ASSERT_NE can't be used here, because gtest's fatal checks need a function that returns
        // void. The failure is recorded with EXPECT_NE, and the explicit return keeps the null
        // button from being clicked.
        auto *button = findShown<QPushButton>(page, u"studentDetailsExport"_s);
        EXPECT_NE(button, nullptr);
        if (!button)
            return {};
        // Taken before the click, so a report from an earlier export is not mistaken for the new
        // one.
        const qsizetype before = printed.size();
        button->click();
        // Waits for both the new document and the end of the export, so the page is idle again
        // when the test goes on.
        EXPECT_TRUE(waitUntil([&] { return printed.size() > before && !page->isExporting(); }));
        // If the wait ran out there may be nothing to read, and last() must not be called on an
        // empty list.
        if (printed.size() <= before)
            return {};
        // Each printed entry pairs the PDF's bytes with its title.
        const NorvoPdfReader reader(printed.last().first);
        // An upright A4 page in points, 595.28 by 841.89, hence the tolerance of 1.
        EXPECT_NEAR(reader.pageSize(0).width(), 595, 1);
        EXPECT_NEAR(reader.pageSize(0).height(), 842, 1);
        return reader.textLines();
    }
};

TEST_F(StudentDetailsPageTest, AMissingStudentShowsTheErrorUnderTheArgumentsName)
{
    // The document exists but is marked as removed, and must look the same to the user as one that
    // was never there.
    seedStudent(u"gone"_s, u"sch1"_s, {{"_deleted", true}});
    struct
    {
        const char *name;
        QString studentId;
    } const cases[] = {{"no document", u"nobody"_s}, {"a removed document", u"gone"_s}, {"no id", u""_s}};
    for (const auto &c : cases) {
        Page *page = open(c.studentId, u"طالب محذوف"_s);
        EXPECT_EQ(errorText(page), u"حدث خطأ:\nلم يتم العثور على ملف الطالب"_s) << c.name;
        // No record was read, so the title can come only from the name passed to the page. The
        // checks after it make sure that neither the identity nor an export of an empty profile is
        // offered.
        EXPECT_EQ(shownText(page, u"studentDetailsTitle"_s), u"طالب محذوف"_s) << c.name;
        EXPECT_EQ(findShown<QWidget>(page, u"studentDetailsInfo"_s), nullptr) << c.name;
        EXPECT_EQ(findShown<QPushButton>(page, u"studentDetailsExport"_s), nullptr) << c.name;
        // The page is taken off and the animation awaited before the next case, so that each one
        // opens in a window at rest.
        window->popPage(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

TEST_F(StudentDetailsPageTest, ShowsTheIdentityAndOneClosedCardPerSubjectOfTheGrade)
{
    seedStudent(u"st1"_s, u"sch1"_s,
                {{"fullName", "  أحمد علي حسن "}, {"schoolName", ""}, {"gradeName", kGrade}, {"sectionName", " "},
                 {"note", "يحتاج متابعة"}});
    // A row of the grade without a subject, which must not produce a card.
    seedGrade(u"h1"_s, u"sch1"_s, kGrade);
    seedSubjectRow(u"gSci"_s, u"sch1"_s, u"العلوم"_s);
    seedSubjectRow(u"gMath"_s, u"sch1"_s, u"الرياضيات"_s);
    seedSubjectRow(u"gArt"_s, u"sch2"_s, u"التربية الفنية"_s); // another school's row
    seedMarksRecord(u"m1"_s, u"gMath"_s, u"الرياضيات"_s,
                    {{"f1Month1", 40}, {"f1Daily1", 5}, {"f1Month2", 38}, {"f1Daily2", 6}, {"midYear", "45"},
                     {"f2Month1", 41}, {"f2Month2", 42}, {"finalExam", 47}});
    // Of the four lessons three count: one present and prepared, one excused and not prepared, and
    // one late with no preparation stored. The fourth belongs to the daily register, so neither
    // its absence nor its preparation may show in the chips.
    seedLesson(u"a1"_s, u"gMath"_s, u"حاضر"_s, {{"prepared", true}});
    seedLesson(u"a2"_s, u"gMath"_s, u"بعذر"_s, {{"prepared", false}});
    seedLesson(u"a3"_s, u"gMath"_s, u"متأخر"_s);
    seedLesson(u"a4"_s, u"gMath"_s, u"غائب"_s, {{"attendanceType", "dailyGeneral"}, {"prepared", true}});
    // Seven notes, two more than a card shows, so the limit can be seen. The days stay below 10
    // because the date is built with a fixed leading zero.
    for (int day = 1; day <= 7; ++day)
        seedNote(u"n"_s + QString::number(day), u"gMath"_s, u"2025-03-0"_s + QString::number(day),
                 u"ملاحظة اليوم "_s + QString::number(day));
    // Blank date and blank text, for the wording that replaces each of them.
    seedNote(u"n8"_s, u"gSci"_s, u""_s, u" "_s);

    Page *page = open();
    ASSERT_TRUE(errorText(page).isEmpty()) << errorText(page).toStdString();
    EXPECT_EQ(shownText(page, u"studentDetailsName"_s), u"الاسم: أحمد علي حسن"_s);
    EXPECT_EQ(findShown<QLabel>(page, u"studentDetailsSchool"_s), nullptr); // a blank school name
    EXPECT_EQ(shownText(page, u"studentDetailsGrade"_s), u"الصف: "_s + kGrade);
    // The section is stored as a single blank and is replaced by the wording for an unset section,
    // whereas the blank school name above removes its whole line.
    EXPECT_EQ(shownText(page, u"studentDetailsSection"_s), u"الشعبة: شعبة غير محددة"_s);
    EXPECT_EQ(shownText(page, u"studentDetailsNote"_s), u"الملاحظات: يحتاج متابعة"_s);
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"2 مادة"_s);

    QWidget *maths = subjectCard(page, 0);
    QWidget *science = subjectCard(page, 1);
    // Both cards are used through their pointers from here on, so the test stops if either is
    // missing.
    ASSERT_TRUE(maths && science);
    EXPECT_EQ(subjectCard(page, 2), nullptr);
    EXPECT_EQ(shownText(maths, u"studentSubject_0Name"_s), u"الرياضيات"_s);
    EXPECT_EQ(shownText(science, u"studentSubject_1Name"_s), u"العلوم"_s);

    // Closed at first; the header opens and closes it.
    auto *body = find<QWidget>(maths, u"studentSubject_0Body"_s);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isHidden());
    // The card has to be open before its chips are read, because shownText looks for visible
    // labels.
    find<QToolButton>(maths, u"studentSubject_0Toggle"_s)->click();
    EXPECT_FALSE(body->isHidden());

    const QStringList chips{u"Lessons"_s, u"Present"_s, u"Absent"_s, u"Excused"_s, u"Prepared"_s, u"NotPrepared"_s};
    QStringList chipTexts;
    for (const QString &chip : chips)
        chipTexts << shownText(maths, u"studentSubject_0"_s + chip);
    EXPECT_EQ(chipTexts, (QStringList{u"الدروس: 3"_s, u"حاضر: 1"_s, u"غائب: 0"_s, u"مجاز: 1"_s, u"محضّر: 1"_s,
                                      u"غير محضّر: 1"_s}));

    const QStringList marks = texts(maths, u"studentSubject_0Mark"_s);
    // All eleven rows appear because the five pursuit marks and the final exam are stored. The
    // count must hold before the row at index 10 is read.
    ASSERT_EQ(marks.size(), 11);
    EXPECT_EQ(marks.at(0), u"مجموع الشهر الأول / الفصل الأول: 45"_s);
    EXPECT_EQ(marks.at(1), u"مجموع الشهر الثاني / الفصل الأول: 44"_s);
    EXPECT_EQ(marks.at(2), u"معدل الفصل الأول: 45"_s);
    EXPECT_EQ(marks.at(10), u"المستوى: راسب"_s);

    // The five newest of the seven notes, from the 7th back to the 3rd.
    EXPECT_EQ(texts(maths, u"studentSubject_0NoteDate"_s),
              (QStringList{u"2025-03-07"_s, u"2025-03-06"_s, u"2025-03-05"_s, u"2025-03-04"_s, u"2025-03-03"_s}));
    EXPECT_EQ(texts(maths, u"studentSubject_0NoteText"_s).first(), u"ملاحظة اليوم 7"_s);

    find<QToolButton>(maths, u"studentSubject_0Toggle"_s)->click();
    EXPECT_TRUE(body->isHidden());

    // The other subject: no marks record, one blank note.
    find<QToolButton>(science, u"studentSubject_1Toggle"_s)->click();
    EXPECT_EQ(shownText(science, u"studentSubject_1NoMarks"_s), u"لا توجد درجات مسجلة"_s);
    EXPECT_EQ(shownText(science, u"studentSubject_1Lessons"_s), u"الدروس: 0"_s);
    EXPECT_EQ(texts(science, u"studentSubject_1NoteDate"_s), QStringList{u"تاريخ غير محدد"_s});
    EXPECT_EQ(texts(science, u"studentSubject_1NoteText"_s), QStringList{u"لا توجد ملاحظة"_s});
}

TEST_F(StudentDetailsPageTest, TakesTheSubjectsFromTheMarksWhenTheGradeHasNone)
{
    // The grade's one row names no subject, so the page turns to the student's marks records. The
    // first gives the subject, and the second has a blank name and gives none.
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kGrade}});
    seedGrade(u"h1"_s, u"sch1"_s, kGrade);
    seedMarksRecord(u"m1"_s, u"x1"_s, u"الرياضيات"_s, {});
    seedMarksRecord(u"m2"_s, u"x2"_s, u" "_s, {{"f1Month1", 10}});
    // Has the same subject but a real mark. If it were read for this student, the card would show
    // a summary instead of the text for no marks.
    seedMarksRecord(u"m3"_s, u"x1"_s, u"الرياضيات"_s, {{"f1Month1", 10}}, u"st2"_s); // another student's

    Page *page = open();
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"1 مادة"_s);
    QWidget *maths = subjectCard(page, 0);
    ASSERT_NE(maths, nullptr);
    find<QToolButton>(maths, u"studentSubject_0Toggle"_s)->click();
    EXPECT_EQ(shownText(maths, u"studentSubject_0NoMarks"_s), u"لا توجد درجات مسجلة"_s); // an empty marks map
}

TEST_F(StudentDetailsPageTest, AStudentWithoutSubjectsOrMarksSaysSoAndReportsNone)
{
    // The record holds a school and nothing else, so the name comes from the argument and the
    // report has to put a dash for the grade.
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "sch1"}, {"schoolName", kSchool1}});

    Page *page = open(u"st1"_s, u"اسم من القائمة"_s);
    EXPECT_EQ(shownText(page, u"studentDetailsName"_s), u"الاسم: اسم من القائمة"_s);
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"0 مادة"_s);
    EXPECT_EQ(shownText(page, u"studentDetailsNoSubjectsText"_s), u"لا توجد مواد مرتبطة بهذا الطالب"_s);

    const QStringList report = exportReport(page);
    EXPECT_TRUE(reportHasLine(report, u"اسم الطالب: اسم من القائمة"_s)) << report.join(u'\n').toStdString();
    EXPECT_TRUE(reportHasLine(report, u"عدد المواد: 0"_s)) << report.join(u'\n').toStdString();
    EXPECT_TRUE(reportHasLine(report, u"الصف: -"_s)) << report.join(u'\n').toStdString();
}

TEST_F(StudentDetailsPageTest, ExportsTheCompleteReportOfTheShownProfile)
{
    // With an empty section, the report uses the same wording for an unset section as the screen
    // does.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "سارة محمود"}, {"gradeName", kGrade}, {"sectionName", ""}});
    seedSubjectRow(u"gMath"_s, u"sch1"_s, u"الرياضيات"_s);
    // Only the first semester is entered: 45 and 44 give an average of 45. The second average is
    // printed as a dash, and the pursuit has no line at all.
    seedMarksRecord(u"m1"_s, u"gMath"_s, u"الرياضيات"_s,
                    {{"f1Month1", 40}, {"f1Daily1", 5}, {"f1Month2", 38}, {"f1Daily2", 6}});
    seedLesson(u"a1"_s, u"gMath"_s, u"حاضر"_s, {{"prepared", true}});
    seedLesson(u"a2"_s, u"gMath"_s, u"غائب"_s);
    seedNote(u"n1"_s, u"gMath"_s, u"2025-03-01"_s, u"مشاركة جيدة"_s);
    // The later of the two notes. The report prints just the latest one, so the text of the first
    // must not appear.
    seedNote(u"n2"_s, u"gMath"_s, u"2025-03-09"_s, u"تأخر في الواجب"_s);

    Page *page = open();
    const QStringList report = exportReport(page);
    const std::string dump = report.join(u'\n').toStdString();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.last().second.contains(u"التقرير الكامل - سارة محمود"_s)) << printed.last().second.toStdString();
    // Each expected text must be found on one line of the report, though its words may come back
    // in any order. A label and its number therefore have to stand together and can't be matched
    // from two different lines.
    for (const QString &line :
         {u"التقرير الكامل للطالب"_s, u"اسم الطالب: سارة محمود"_s, u"المدرسة: -"_s, u"الصف: "_s + kGrade,
          u"الشعبة: شعبة غير محددة"_s, u"عدد المواد: 1"_s, u"الرياضيات"_s, u"الدروس: 2"_s, u"حاضر: 1"_s,
          u"غائب: 1"_s, u"مجاز: 0"_s, u"مجموع الشهر الأول / الفصل الأول 45"_s,
          u"مجموع الشهر الثاني / الفصل الأول 44"_s, u"معدل الفصل الأول 45"_s, u"معدل الفصل الثاني -"_s,
          u"آخر ملاحظة سلوك: تأخر في الواجب"_s})
        EXPECT_TRUE(reportHasLine(report, line)) << line.toStdString() << "\n" << dump;
    EXPECT_FALSE(reportHasLine(report, u"السعي السنوي"_s)) << dump;
    EXPECT_FALSE(reportHasLine(report, u"مشاركة جيدة"_s)) << dump;
}

TEST_F(StudentDetailsPageTest, AFailedExportSaysWhyAndKeepsTheProfile)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kGrade}});
    // Replaces the handler that collects printed documents, so this test clicks the button itself;
    // exportReport() would wait for a document that never arrives.
    NorvoPdfOutput::setPrintHandler([](QByteArray, QString) -> QCoro::Task<bool> {
        throw NorvoError(u"الطابعة غير متاحة"_s);
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // task and raised where the task is awaited; without this line it would be thrown by the
        // call itself.
        co_return false;
    });
    Page *page = open();
    findShown<QPushButton>(page, u"studentDetailsExport"_s)->click();
    EXPECT_EQ(barText(), u"حدث خطأ أثناء تصدير التقرير: الطابعة غير متاحة"_s);
    // The export must also end after an error, or the page would go on counting as exporting.
    EXPECT_TRUE(waitUntil([&] { return !page->isExporting(); }));
    EXPECT_NE(findShown<QWidget>(page, u"studentDetailsInfo"_s), nullptr);
}

TEST_F(StudentDetailsPageTest, AFailedReadShowsItsTextAndARefreshStartsOver)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "سارة محمود"}});
    // Set after seeding and before opening, so that the next GET for documents, made by the page's
    // load, is answered with status 500.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    Page *page = open();
    const QString error = errorText(page);
    EXPECT_TRUE(error.startsWith(u"حدث خطأ:\n"_s)) << error.toStdString();
    // Something must follow the fixed heading: the reason for the failure has to be shown with it.
    EXPECT_GT(error.size(), QString(u"حدث خطأ:\n"_s).size());
    // A failed read must not be reported as a missing student, since the record may well be there.
    EXPECT_FALSE(error.contains(u"لم يتم العثور"_s));

    find<QToolButton>(page, u"studentDetailsRefresh"_s)->click();
    // The click sets the loading state at once, so this waits for the new load and does not pass
    // on the state left by the first.
    EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(errorText(page).isEmpty());
    EXPECT_EQ(shownText(page, u"studentDetailsName"_s), u"الاسم: سارة محمود"_s);
}

TEST_F(StudentDetailsPageTest, RefreshKeepsTheShownProfileUntilTheNewOneArrives)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kGrade}});
    seedSubjectRow(u"gMath"_s, u"sch1"_s, u"الرياضيات"_s);
    Page *page = open();
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"1 مادة"_s);

    // Added after the page has loaded, so the count tells the two profiles apart: 1 for the old
    // one, 2 for the new.
    seedSubjectRow(u"gSci"_s, u"sch1"_s, u"العلوم"_s);
    find<QToolButton>(page, u"studentDetailsRefresh"_s)->click();
    // Checked straight after the click, before the event loop can deliver an answer. The old count
    // must still be visible, and the loading bar must not take the profile's place.
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"1 مادة"_s);
    EXPECT_EQ(findShown<QProgressBar>(page, u"studentDetailsLoading"_s), nullptr);

    EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(shownText(page, u"studentDetailsSubjectCount"_s), u"2 مادة"_s);
}

TEST_F(StudentDetailsPageTest, ReadsTheLessonsAndNotesOfItsStudentWithoutASchoolOfTheirOwn)
{
    // Rows a teacher wrote before the student had a school on them are placed by their student.
    seedStudent(u"st1"_s, u"sch1"_s, {{"gradeName", kGrade}});
    seedSubjectRow(u"gMath"_s, u"sch1"_s, u"الرياضيات"_s);
    // Written without a school key, unlike the rows from seedLesson().
    seedDocument(u"attendance"_s, u"a1"_s, {{"studentId", "st1"}, {"subjectId", "gMath"}, {"status", "حاضر"}});
    seedNote(u"n1"_s, u"gMath"_s, u"2025-03-01"_s, u"مشاركة"_s, QString());
    // A student of a school the manager does not run, and its rows, stay out of reach.
    seedSchool(u"sch3"_s, u"مدرسة أخرى"_s);
    seedStudent(u"st9"_s, u"sch3"_s, {{"gradeName", kGrade}});
    // Names the same subject as the first student's lesson. If it slipped into that profile, the
    // card would count 2 lessons instead of 1.
    seedDocument(u"attendance"_s, u"a9"_s, {{"studentId", "st9"}, {"subjectId", "gMath"}, {"status", "حاضر"}});

    Page *page = open();
    QWidget *maths = subjectCard(page, 0);
    ASSERT_NE(maths, nullptr);
    find<QToolButton>(maths, u"studentSubject_0Toggle"_s)->click();
    EXPECT_EQ(shownText(maths, u"studentSubject_0Lessons"_s), u"الدروس: 1"_s);
    EXPECT_EQ(texts(maths, u"studentSubject_0NoteText"_s), QStringList{u"مشاركة"_s});

    // Asks the store directly, past the page's own choice of student. The manager gets an empty
    // list for a student of another school, and not an error.
    const auto others = wait(NorvoDocumentStore::where(u"attendance"_s, {{u"studentId"_s, u"st9"_s}}));
    EXPECT_TRUE(others.isEmpty());
}

} // namespace student_details_test
