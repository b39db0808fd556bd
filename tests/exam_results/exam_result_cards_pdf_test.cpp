// The students' result cards as a PDF: two cards on each A4 landscape page (a lone card at the
// right), the finals and result before or after the committee's decision, "-" for missing marks.
#include "exam_results/exam_result_cards_pdf_service.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds cards in memory, hands them to ExamResultCardsPdfService::buildPdf and checks the
// returned bytes from outside. Wording is checked on text lines that NorvoPdfReader takes from the
// PDF, while placement and colour are checked on pixels of a rendered page. The second argument of
// buildPdf chooses the view, true for after the decision and false for before it, so one card can
// be tried both ways. The tests share no state: each builds its own PDF from the small card and
// row helpers.
const QString kCardsNotice = u"لا توجد بطاقات للطباعة"_s;

// The five marks are fixed at 61 to 65, apart from the finals the tests pass in (45, 50, 70, 80),
// so a final found in a table line cannot have come from another column. The 61 is also the mark
// by which cardsSubjectLine knows a table line.
ExamResultSubjectRow cardsRow(const QString &name, std::optional<int> original, std::optional<int> final,
                              bool applied = false, int points = 0)
{
    ExamResultSubjectRow row;
    row.subjectName = name;
    row.firstSemesterAverage = 61;
    row.midYear = 62;
    row.secondSemesterAverage = 63;
    row.annualPursuit = 64;
    row.finalExam = 65;
    row.originalFinalAverage = original;
    row.finalAverage = final;
    row.decisionApplied = applied;
    row.decisionPointsApplied = points;
    return row;
}

// By default the shown and the original result are the same pass, so a test that does not care
// about the decision gets equal wording in both views.
ExamResultCardData cardsCard(const QString &name, QList<ExamResultSubjectRow> subjects = {},
                             const QString &result = u"ناجح"_s, const QString &originalResult = u"ناجح"_s)
{
    ExamResultCardData card;
    card.studentId = u"st-"_s + name;
    card.studentName = name;
    card.gradeName = u"الرابع"_s;
    card.sectionName = u"أ"_s;
    card.academicYear = u"2025-2026"_s;
    card.subjects = std::move(subjects);
    card.result = result;
    card.originalResult = originalResult;
    return card;
}

// A student raised in mathematics from 45 to 50, with science passed on its own.
ExamResultCardData cardsRaisedCard()
{
    return cardsCard(u"زينب كريم"_s,
                     {cardsRow(u"رياضيات"_s, 45, 50, true, 5), cardsRow(u"علوم"_s, 70, 70)},
                     u"ناجح بقرار"_s, u"مكمل"_s);
}

// Lines come back normalised, so an expected text must be in the same form to be found: either
// passed through NorvoPdfArabic::comparable or unchanged by it.
QStringList cardsLines(const QByteArray &pdf, int page)
{
    QStringList lines;
    for (const QString &line : NorvoPdfReader(pdf).textLines(page))
        lines << NorvoPdfArabic::comparable(line);
    return lines;
}

QString cardsPageText(const QByteArray &pdf, int page)
{
    // The joining newline keeps a search from matching across two lines: a phrase that the layout
    // wraps is not found as one piece.
    return cardsLines(pdf, page).join(u'\n');
}

// The table line of a subject (the one naming it and holding marks).
QString cardsSubjectLine(const QByteArray &pdf, const QString &subject)
{
    // The subject name alone is not enough, as the points of a decision ("+5") name the subject
    // too. With no match the result is empty, on which a "does not contain" check passes by
    // itself; the tests therefore pair such a check with one for a mark that must be there.
    for (const QString &line : cardsLines(pdf, 0)) {
        if (line.contains(subject) && line.contains(u"61"_s))
            return line;
    }
    return {};
}

// Two steps of play in each channel absorb rounding in the rendering. The two fills looked for
// differ by 15 in red (0xFF against 0xF0), so no pixel can count as both.
bool cardsNear(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

} // namespace

// --- pages --------------------------------------------------------------------------------------

struct CardsPagesCase
{
    int cards;
    // One entry for each expected page, so the length of the list is also the expected page count.
    QList<QStringList> namesOnPages; // empty names: the notice page
};

// GoogleTest finds this through the parameter's type and prints a failing case as "3 cards"
// instead of its raw bytes.
[[maybe_unused]] void PrintTo(const CardsPagesCase &c, std::ostream *out)
{
    *out << c.cards << " cards";
}

class ExamResultCardsPdfPages : public ::testing::TestWithParam<CardsPagesCase> {};

TEST_P(ExamResultCardsPdfPages, PutTwoCardsOnEachLandscapePage)
{
    const QStringList names{u"علي حسن"_s, u"مريم سعد"_s, u"حيدر جاسم"_s};
    QList<ExamResultCardData> cards;
    // The list holds three names, so a case with more cards needs more names first.
    for (int i = 0; i < GetParam().cards; ++i)
        cards << cardsCard(names.at(i), {cardsRow(u"رياضيات"_s, 80, 80)});

    const QByteArray pdf = ExamResultCardsPdfService::buildPdf(cards, true);
    const NorvoPdfReader reader(pdf);
    // Must stop the test on a mismatch, because the loop below uses the page number as an index
    // into the expected lists.
    ASSERT_EQ(reader.pageCount(), GetParam().namesOnPages.size());
    for (int page = 0; page < reader.pageCount(); ++page) {
        const QSizeF size = reader.pageSize(page);
        // A4 on its side is 297 by 210 mm, about 841.9 by 595.3 points; a tolerance of one point
        // allows for rounding.
        EXPECT_NEAR(size.width(), 842, 1) << page;
        EXPECT_NEAR(size.height(), 595, 1) << page;
        const QString text = cardsPageText(pdf, page);
        const QStringList expected = GetParam().namesOnPages.at(page);
        if (expected.isEmpty()) {
            EXPECT_TRUE(text.contains(NorvoPdfArabic::comparable(kCardsNotice))) << text.toStdString();
            continue;
        }
        EXPECT_FALSE(text.contains(NorvoPdfArabic::comparable(kCardsNotice))) << page;
        // Each of the three names is tested on each page, present or absent. With three cards,
        // page 0 must hold the first two and lack the third, and page 1 the reverse.
        for (const QString &name : names)
            EXPECT_EQ(text.contains(name), expected.contains(name)) << page << " " << name.toStdString();
        // The heading is counted as well as the names, so an empty card frame beside a lone card
        // would be noticed.
        EXPECT_EQ(text.count(u"بطاقة نتيجة الطالب"_s), expected.size()) << text.toStdString();
    }
}

// Zero cards still expect one page: its inner list is empty, which the test reads as the notice
// page.
INSTANTIATE_TEST_SUITE_P(ExamResultCardsPdf, ExamResultCardsPdfPages, ::testing::Values(
    CardsPagesCase{0, {{}}},
    CardsPagesCase{1, {{u"علي حسن"_s}}},
    CardsPagesCase{3, {{u"علي حسن"_s, u"مريم سعد"_s}, {u"حيدر جاسم"_s}}}));

TEST(ExamResultCardsPdf, NamesItsTitleAndCreator)
{
    const QByteArray pdf = ExamResultCardsPdfService::buildPdf({cardsCard(u"علي حسن"_s)}, true);
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer and so destroyed before it, since the document reads through that
    // device without owning it.
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(), u"بطاقات نتائج الطلاب"_s);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Creator).toString(), u"AL DOVRANE"_s);
    document.close();
}

TEST(ExamResultCardsPdf, LoneCardStandsInTheRightHalf)
{
    const QByteArray pdf = ExamResultCardsPdfService::buildPdf({cardsCard(u"علي حسن"_s)}, true);
    const QImage page = NorvoPdfReader(pdf).renderPage(0, 36).convertToFormat(QImage::Format_RGB32);
    // Ink counted apart from the divider in the middle of the page.
    const auto inkBetween = [&page](int from, int to) {
        // Adds one for each pixel darker than grey 200, leaving pale fills out; the column "from"
        // is included and "to" is not.
        int ink = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = from; x < to; ++x)
                ink += qGray(page.pixel(x, y)) < 200;
        }
        return ink;
    };
    const int middle = page.width() / 2;
    // Four pixels on either side of the middle are left out for the divider. On a page 400 pixels
    // wide, columns 0 to 195 must be blank and 204 to 399 must hold ink.
    EXPECT_EQ(inkBetween(0, middle - 4), 0);
    EXPECT_GT(inkBetween(middle + 4, page.width()), 0);
}

// --- finals before and after the decision -------------------------------------------------------

TEST(ExamResultCardsPdf, AfterTheDecisionShowsTheRaisedFinalBesideTheOriginal)
{
    const QByteArray pdf = ExamResultCardsPdfService::buildPdf({cardsRaisedCard()}, true);
    const QString raised = cardsSubjectLine(pdf, u"رياضيات"_s);
    // Drawn left to right as "45 > 50"; the reader turns the whole line into right-to-left reading
    // order, the sign given back as its mirror.
    EXPECT_TRUE(raised.contains(u"50 < 45"_s)) << raised.toStdString();
    // Science has 70 both before and after, so one final is expected with no sign between two
    // values.
    const QString passed = cardsSubjectLine(pdf, u"علوم"_s);
    EXPECT_TRUE(passed.contains(u"70"_s)) << passed.toStdString();
    EXPECT_FALSE(passed.contains(u'>') || passed.contains(u'<')) << passed.toStdString();

    const QString text = cardsPageText(pdf, 0);
    EXPECT_TRUE(text.contains(NorvoPdfArabic::comparable(u"النتيجة: ناجح بقرار"_s))) << text.toStdString();
    EXPECT_TRUE(text.contains(NorvoPdfArabic::comparable(u"رياضيات +5"_s))) << text.toStdString();
}

TEST(ExamResultCardsPdf, BeforeTheDecisionShowsTheOriginalResultAndFinals)
{
    // Same card as in the test above with only the flag turned, so 50, the sign, the decision's
    // wording and the points must all be gone.
    const QByteArray pdf = ExamResultCardsPdfService::buildPdf({cardsRaisedCard()}, false);
    const QString raised = cardsSubjectLine(pdf, u"رياضيات"_s);
    EXPECT_TRUE(raised.contains(u"45"_s)) << raised.toStdString();
    EXPECT_FALSE(raised.contains(u"50"_s)) << raised.toStdString();
    EXPECT_FALSE(raised.contains(u'>') || raised.contains(u'<')) << raised.toStdString();

    const QString text = cardsPageText(pdf, 0);
    EXPECT_TRUE(text.contains(NorvoPdfArabic::comparable(u"النتيجة: مكمل"_s))) << text.toStdString();
    EXPECT_FALSE(text.contains(u"بقرار"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"+5"_s)) << text.toStdString();
}

TEST(ExamResultCardsPdf, MissingMarksPrintADash)
{
    // Only the name is set, leaving the marks at their defaults. cardsSubjectLine cannot find such
    // a row, as it looks for 61, hence the search by name below.
    ExamResultSubjectRow empty;
    empty.subjectName = u"رسم"_s;
    for (const bool afterDecision : {true, false}) {
        const QByteArray pdf = ExamResultCardsPdfService::buildPdf(
            {cardsCard(u"علي حسن"_s, {empty, cardsRow(u"رياضيات"_s, 80, 80)})}, afterDecision);
        QString line;
        for (const QString &candidate : cardsLines(pdf, 0)) {
            if (candidate.contains(u"رسم"_s))
                line = candidate;
        }
        // Six dashes answer to the five marks and the one final that cardsRow fills in; the count
        // is the same before and after the decision.
        EXPECT_EQ(line.count(u'-'), 6) << afterDecision << " " << line.toStdString();
        // A missing mark must not turn into a zero.
        EXPECT_FALSE(line.contains(QRegularExpression(u"[0-9]"_s))) << line.toStdString();
    }
}

// The box's fill follows the result it shows, as its text does.
struct CardsBoxCase
{
    QString result;
    QString originalResult;
    bool afterDecision;
    bool failingFill;
    bool neutralFill = false; // no verdict yet: neither red nor green
};

[[maybe_unused]] void PrintTo(const CardsBoxCase &c, std::ostream *out)
{
    *out << c.result.toStdString() << "/" << c.originalResult.toStdString() << (c.afterDecision ? " after" : " before");
}

class ExamResultCardsPdfResultBox : public ::testing::TestWithParam<CardsBoxCase> {};

TEST_P(ExamResultCardsPdfResultBox, TakesTheColourOfTheShownResult)
{
    // The row is the raised 45 to 50 in each case, so only the two results and the flag can move
    // the colour.
    const CardsBoxCase c = GetParam();
    const QByteArray pdf = ExamResultCardsPdfService::buildPdf(
        {cardsCard(u"علي حسن"_s, {cardsRow(u"رياضيات"_s, 45, 50, true, 5)}, c.result, c.originalResult)},
        c.afterDecision);
    const QImage page = NorvoPdfReader(pdf).renderPage(0, 72).convertToFormat(QImage::Format_RGB32);
    int failing = 0;
    int passing = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            failing += cardsNear(p, qRgb(0xFF, 0xF2, 0xF2));
            passing += cardsNear(p, qRgb(0xF0, 0xF8, 0xF3));
        }
    }
    // Over 100 matching pixels means a filled box, so a few stray ones do not decide it. Both
    // colours are compared both ways: a neutral result must stay at or below 100 for each.
    EXPECT_EQ(failing > 100, c.failingFill) << failing;
    EXPECT_EQ(passing > 100, !c.failingFill && !c.neutralFill) << passing;
}

// The first two cases are one card seen after and before the decision: the pass by decision
// expects the green fill, the original result the red one.
INSTANTIATE_TEST_SUITE_P(ExamResultCardsPdf, ExamResultCardsPdfResultBox, ::testing::Values(
    CardsBoxCase{u"ناجح بقرار"_s, u"مكمل"_s, true, false},
    CardsBoxCase{u"ناجح بقرار"_s, u"مكمل"_s, false, true},
    CardsBoxCase{u"راسب"_s, u"راسب"_s, true, true},
    CardsBoxCase{u"ناجح"_s, u"ناجح"_s, false, false},
    CardsBoxCase{u"-"_s, u"-"_s, true, false, true}));
