/*
 * Picks a glyph, a colour and, for notices, a label by searching folded text for keywords, and
 * paints the glyphs with vector strokes. Both lookups fold their input with the same function that
 * folded the keyword tables, walk their table from the top and return the first row with a keyword
 * inside the text, or a default look. The order of the rows is therefore part of the result.
 * Painting is a separate path: the caller passes the chosen glyph and colour on to icon() or
 * pixmap(), which set up a scaled painter and run the drawing code written for a 48 unit square.
 */
#include "student/utils/student_visuals.h"

#include "utils/arabic_text_fold.h"
#include "utils/record_text.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One row of the notice table. The first row with a matching keyword supplies the whole look, so a
// row never combines with another one.
struct StudentNoticeGroup
{
    // One hit is enough. Once the table is built these are in folded form and none of them is
    // empty.
    QStringList keywords;
    StudentNotificationVisual visual;
};

// One row of the subject table, matched like a notice row but without a label.
struct StudentSubjectGroup
{
    // Alternative spellings and related words of the subject, folded when the table is built.
    QStringList keywords;
    StudentSubjectVisual visual;
};

// Folds keywords exactly as the searched text is folded; without this a keyword written with
// another letter form would not be found in it.
QStringList studentVisualsNormalized(const QStringList &keywords)
{
    QStringList normalized;
    for (const QString &keyword : keywords) {
        const QString form = StudentVisuals::_normalizeArabic(keyword);
        // A keyword with nothing left would be contained in every text.
        if (!form.isEmpty())
            normalized << form;
    }
    return normalized;
}

// A plain substring search, not a search for whole words, so the keyword "رياضيات" is also found
// in "الرياضيات" with its article. The price is that a short keyword can match inside a longer
// word. An empty keyword list, or an empty text, gives false.
bool studentVisualsContainsAny(const QString &normalizedText, const QStringList &normalizedKeywords)
{
    for (const QString &keyword : normalizedKeywords)
        if (normalizedText.contains(keyword))
            return true;
    return false;
}

// QColor::fromRgb ignores the alpha byte and makes the colour opaque, which is why the tables can
// give six-digit values such as 0x6B42C8.
StudentNotificationVisual noticeLook(StudentVisualIcon icon, QRgb colour, const QString &label)
{
    return {icon, QColor::fromRgb(colour), label};
}

// Opaque colour from six digits, as in noticeLook.
StudentSubjectVisual subjectLook(StudentVisualIcon icon, QRgb colour)
{
    return {icon, QColor::fromRgb(colour)};
}

// The notice groups in the order they are tried; the keywords already normalised.
const std::vector<StudentNoticeGroup> &studentNoticeGroups()
{
    using I = StudentVisualIcon;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order matters because the searched text also holds the sender's role:
    // "homework teacher" must reach the homework row before the teacher row, and "general manager"
    // must be tried before "manager", which it contains.
    static const std::vector<StudentNoticeGroup> groups = [] {
        std::vector<StudentNoticeGroup> table{
            {{u"superadmin"_s, u"general manager"_s, u"المدير العام"_s, u"الاداره العامه"_s},
             noticeLook(I::AdminShield, 0x6B42C8, u"الإدارة العامة"_s)},
            {{u"homework"_s, u"assignment"_s, u"واجب"_s}, noticeLook(I::Assignment, 0xE47A22, u"واجب"_s)},
            {{u"payment"_s, u"tuition"_s, u"دفع"_s, u"قسط"_s}, noticeLook(I::Wallet, 0x15975E, u"المدفوعات"_s)},
            {{u"absence"_s, u"غياب"_s}, noticeLook(I::PersonStruck, 0xD84B56, u"الغياب"_s)},
            {{u"schedule"_s, u"جدول"_s}, noticeLook(I::CalendarMonth, 0x405CC5, u"الجدول"_s)},
            {{u"quizmark"_s, u"درجة كوز"_s, u"كوز"_s}, noticeLook(I::QuizSheet, 0xE18719, u"درجة كوز"_s)},
            {{u"marks"_s, u"درجات"_s, u"تحديث درجات"_s}, noticeLook(I::Checklist, 0x4D62C8, u"تحديث درجات"_s)},
            {{u"examnotice"_s, u"امتحان"_s}, noticeLook(I::CalendarNotes, 0xE47A22, u"إشعار امتحان"_s)},
            {{u"lessonmedia"_s, u"توثيق درس"_s}, noticeLook(I::Camera, 0x8A6438, u"توثيق درس"_s)},
            {{u"lessonplan"_s, u"تحضير"_s}, noticeLook(I::OpenBook, 0x168A72, u"تحضير يومي"_s)},
            {{u"manager"_s, u"managernotice"_s, u"مدير المدرسه"_s},
             noticeLook(I::Institution, 0x176FC1, u"مدير المدرسة"_s)},
            {{u"teacher"_s, u"teachergroupnotice"_s, u"مدرس"_s}, noticeLook(I::Presenter, 0x168A72, u"المدرس"_s)},
        };
        // Folding here lets a row be written in everyday spelling, such as "درجة كوز", and still
        // be compared with folded text.
        for (StudentNoticeGroup &group : table)
            group.keywords = studentVisualsNormalized(group.keywords);
        return table;
    }();
    return groups;
}

// The subject groups in the order they are tried; the keywords already normalised.
const std::vector<StudentSubjectGroup> &studentSubjectGroups()
{
    using I = StudentVisualIcon;
    // Narrow subjects must stand above broader ones they can appear with: "علوم الاحياء" contains
    // both "احياء" and "علوم", and gets the microscope because that row comes first. When adding a
    // row, check which earlier keywords occur inside its names.
    static const std::vector<StudentSubjectGroup> groups = [] {
        std::vector<StudentSubjectGroup> table{
            {{u"جرائم حزب البعث"_s, u"حزب البعث"_s}, subjectLook(I::Gavel, 0x8D3B52)},
            {{u"جيولوجيا"_s, u"علم الارض"_s}, subjectLook(I::Mountains, 0x8A6438)},
            {{u"اجتماعيات"_s, u"الاجتماعيات"_s}, subjectLook(I::Groups, 0x6D55B8)},
            {{u"جغرافيه"_s, u"جغرافيا"_s}, subjectLook(I::Globe, 0x1683A5)},
            {{u"تاريخ"_s}, subjectLook(I::QuillScroll, 0x9A6037)},
            {{u"قراءه"_s, u"مطالعه"_s}, subjectLook(I::BookPages, 0x6A58C9)},
            {{u"اسلاميه"_s, u"تربيه اسلاميه"_s, u"قران"_s, u"القران الكريم"_s, u"فقه"_s, u"حديث"_s},
             subjectLook(I::Institution, 0x168A6B)},
            {{u"اللغه العربيه"_s, u"عربي"_s, u"قواعد"_s, u"نحو"_s, u"املاء"_s, u"تعبير"_s, u"ادب"_s, u"نصوص"_s},
             subjectLook(I::SpellCheck, 0xB4535A)},
            {{u"انكليزي"_s, u"انجليزي"_s, u"اللغه الانجليزيه"_s, u"english"_s}, subjectLook(I::LanguageGlobe, 0x315DC4)},
            {{u"كردي"_s, u"اللغه الكرديه"_s}, subjectLook(I::SpeakingPerson, 0x8C4BB8)},
            {{u"رياضيات"_s, u"حساب"_s}, subjectLook(I::Calculator, 0x4D62C8)},
            {{u"احياء"_s}, subjectLook(I::Microscope, 0x268A55)},
            {{u"كيمياء"_s}, subjectLook(I::Flask, 0x7B4BB7)},
            {{u"فيزياء"_s}, subjectLook(I::Bolt, 0xD18A16)},
            {{u"علوم"_s}, subjectLook(I::Flask, 0x188B86)},
            {{u"حاسوب"_s, u"كمبيوتر"_s, u"تكنولوجيا"_s, u"تقنيه المعلومات"_s, u"معلوماتيه"_s},
             subjectLook(I::Computer, 0x336FA1)},
            {{u"اقتصاد"_s}, subjectLook(I::LineChart, 0x2D8C70)},
            {{u"فلسفه"_s, u"علم النفس"_s, u"منطق"_s}, subjectLook(I::Mind, 0x8653A6)},
            {{u"وطنيه"_s, u"تربيه وطنيه"_s}, subjectLook(I::Flag, 0x3C75B7)},
            {{u"فنيه"_s, u"رسم"_s, u"تربيه فنيه"_s}, subjectLook(I::Palette, 0xD15B87)},
            {{u"رياضه"_s, u"تربيه رياضيه"_s}, subjectLook(I::Football, 0x3A9A58)},
            {{u"مهنيه"_s, u"حرف"_s, u"صناعيه"_s, u"زراعيه"_s}, subjectLook(I::Tools, 0x8D673E)},
            {{u"موسيقي"_s, u"نشيد"_s, u"اناشيد"_s}, subjectLook(I::MusicNote, 0xB14D92)},
            {{u"بيئه"_s}, subjectLook(I::Leaf, 0x31935E)},
            {{u"حقوق الانسان"_s}, subjectLook(I::Scales, 0x5E667B)},
        };
        // The same folding as for the notice keywords; it runs once, inside the static
        // initialiser.
        for (StudentSubjectGroup &group : table)
            group.keywords = studentVisualsNormalized(group.keywords);
        return table;
    }();
    return groups;
}

// The characters that survive normalisation: a to z, 0 to 9 and two ranges of Arabic letters. The
// gap between the ranges holds the stretching mark at 0x0640, which counts as a break. Capital
// Latin letters are not kept either, so the text has to be in lower case before this test.
bool studentVisualsKeptLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= 0x0621 && c <= 0x063A)
           || (c >= 0x0641 && c <= 0x064A);
}

// ---- glyphs, drawn on a 48 by 48 square ----

constexpr qreal kGlyphGrid = 48.0;

// A round head over an open shoulder curve. Both control points lie 1.6 radii below the head's
// centre: for head (24, 16), radius 6, shoulders 12 and bottom 40 they are at y 25.6, so the curve
// runs from (12, 40) to (36, 40) and peaks at y 29.2, clear of the head. The path is not closed,
// so call it with the brush off; a brush would fill the body.
void glyphPerson(QPainter &p, QPointF head, qreal radius, qreal shoulders, qreal bottom)
{
    p.drawEllipse(head, radius, radius);
    QPainterPath body;
    body.moveTo(head.x() - shoulders, bottom);
    body.cubicTo(head.x() - shoulders, head.y() + radius * 1.6, head.x() + shoulders, head.y() + radius * 1.6,
                 head.x() + shoulders, bottom);
    p.drawPath(body);
}

// The frame shared by the two calendar glyphs. The area below the header line at y 19 is left free
// for the caller's own marks.
void glyphCalendarFrame(QPainter &p)
{
    p.drawRoundedRect(QRectF(8, 11, 32, 30), 4, 4);
    p.drawLine(QPointF(8, 19), QPointF(40, 19));
    p.drawLine(QPointF(17, 7), QPointF(17, 14));
    p.drawLine(QPointF(31, 7), QPointF(31, 14));
}

// The outline starts and ends at the top of the spine, (24, 13), and mirrors itself about x 24: 5
// answers to 43, 11 to 37 and 18 to 30. A changed point needs its mirror point changed too.
void glyphOpenBook(QPainter &p, bool pages)
{
    QPainterPath book;
    book.moveTo(24, 13);
    book.cubicTo(18, 9, 11, 9, 5, 11);
    book.lineTo(5, 37);
    book.cubicTo(11, 35, 18, 35, 24, 39);
    book.cubicTo(30, 35, 37, 35, 43, 37);
    book.lineTo(43, 11);
    book.cubicTo(37, 9, 30, 9, 24, 13);
    book.closeSubpath();
    p.drawPath(book);
    p.drawLine(QPointF(24, 13), QPointF(24, 39));
    if (pages) {
        // Three rows of text on both pages; the outer end of a line is one unit higher, following
        // the slope of the pages.
        for (qreal y : {19.0, 25.0, 31.0}) {
            p.drawLine(QPointF(10, y - 1), QPointF(19, y));
            p.drawLine(QPointF(29, y), QPointF(38, y - 1));
        }
    }
}

// A circle, a narrow ellipse as the meridian, the equator and two parallels, all derived from the
// radius so that it serves both the full glyph and the smaller language glyph.
void glyphGlobe(QPainter &p, QPointF centre, qreal r)
{
    p.drawEllipse(centre, r, r);
    p.drawEllipse(centre, r * 0.45, r);
    p.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
    const qreal dy = r * 0.5;
    // Half the chord at height dy, by Pythagoras, so that the parallels end on the circle. For r
    // 18, dy is 9 and dx is the root of 324 - 81, about 15.6.
    const qreal dx = std::sqrt(r * r - dy * dy);
    p.drawLine(QPointF(centre.x() - dx, centre.y() - dy), QPointF(centre.x() + dx, centre.y() - dy));
    p.drawLine(QPointF(centre.x() - dx, centre.y() + dy), QPointF(centre.x() + dx, centre.y() + dy));
}

// A page centred on x 24 (11 + 26 / 2), shared by the assignment and quiz glyphs.
void glyphSheet(QPainter &p)
{
    p.drawRoundedRect(QRectF(11, 8, 26, 34), 3, 3);
}

// Draws in units of the 48 grid, so the painter must already be scaled. The switch has no default:
// a new enum value without a case here leaves the picture transparent. Cases may finish with a
// changed brush or pen, because nothing is drawn after the switch.
void studentVisualsPaint(QPainter &p, StudentVisualIcon glyph, const QColor &colour)
{
    using I = StudentVisualIcon;
    // The width is in grid units and scales with the picture: 3.2 becomes 6.4 pixels in a 96 pixel
    // image.
    const QPen line(colour, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    // This changes the brush alone. The pen still draws the edge, so a filled shape grows by half
    // the pen width, 1.6 units, on every side.
    auto solid = [&] { p.setBrush(colour); };
    auto hollow = [&] { p.setBrush(Qt::NoBrush); };
    switch (glyph) {
    case I::AdminShield: {
        QPainterPath shield;
        shield.moveTo(24, 5);
        shield.lineTo(40, 11);
        shield.lineTo(40, 23);
        shield.cubicTo(40, 33, 33, 40, 24, 44);
        shield.cubicTo(15, 40, 8, 33, 8, 23);
        shield.lineTo(8, 11);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(17, 24), QPointF(22, 29), QPointF(31, 19)}));
        break;
    }
    case I::Assignment:
        glyphSheet(p);
        solid();
        p.drawRoundedRect(QRectF(18, 5, 12, 6), 2, 2);
        hollow();
        p.drawLine(QPointF(17, 20), QPointF(31, 20));
        p.drawLine(QPointF(17, 27), QPointF(31, 27));
        p.drawLine(QPointF(17, 34), QPointF(26, 34));
        break;
    case I::Wallet:
        p.drawRoundedRect(QRectF(6, 13, 36, 26), 4, 4);
        p.drawRoundedRect(QRectF(28, 21, 14, 10), 3, 3);
        solid();
        // Radius 1.6 plus half the pen gives a visible dot of radius 3.2.
        p.drawEllipse(QPointF(33, 26), 1.6, 1.6);
        break;
    case I::PersonStruck:
        glyphPerson(p, QPointF(24, 16), 6, 12, 40);
        p.drawLine(QPointF(8, 8), QPointF(40, 40));
        break;
    case I::CalendarMonth:
        glyphCalendarFrame(p);
        solid();
        // Squares of 3 units grow to 6.2 with the pen; at a step of 8 that leaves a gap of 1.8
        // between them.
        for (qreal y : {26.0, 34.0})
            for (qreal x : {16.0, 24.0, 32.0})
                p.drawRect(QRectF(x - 1.5, y - 1.5, 3, 3));
        break;
    case I::QuizSheet: {
        glyphSheet(p);
        QPainterPath mark;
        // The hook and stem of a question mark; the filled circle after it is the dot.
        mark.moveTo(19, 20);
        mark.cubicTo(19, 13, 29, 13, 29, 20);
        mark.cubicTo(29, 24, 24, 24, 24, 29);
        p.drawPath(mark);
        solid();
        p.drawEllipse(QPointF(24, 35), 1.6, 1.6);
        break;
    }
    case I::Checklist:
        for (qreal y : {13.0, 24.0, 35.0}) {
            // A tick whose corner is 3 below the row's middle and whose end is 3 above it, with
            // the row's line beside it.
            p.drawPolyline(QPolygonF({QPointF(7, y), QPointF(10, y + 3), QPointF(16, y - 3)}));
            p.drawLine(QPointF(22, y), QPointF(41, y));
        }
        break;
    case I::CalendarNotes:
        glyphCalendarFrame(p);
        p.drawLine(QPointF(15, 27), QPointF(33, 27));
        p.drawLine(QPointF(15, 34), QPointF(27, 34));
        break;
    case I::Camera: {
        QPainterPath body;
        body.addRoundedRect(QRectF(6, 15, 36, 24), 4, 4);
        p.drawPath(body);
        p.drawPolyline(QPolygonF({QPointF(17, 15), QPointF(20, 10), QPointF(28, 10), QPointF(31, 15)}));
        p.drawEllipse(QPointF(24, 27), 7, 7);
        break;
    }
    case I::OpenBook:
        glyphOpenBook(p, false);
        break;
    case I::BookPages:
        glyphOpenBook(p, true);
        break;
    case I::Institution:
        p.drawPolygon(QPolygonF({QPointF(6, 17), QPointF(24, 7), QPointF(42, 17)}));
        for (qreal x : {12.0, 20.0, 28.0, 36.0})
            p.drawLine(QPointF(x, 22), QPointF(x, 35));
        p.drawLine(QPointF(6, 40), QPointF(42, 40));
        break;
    case I::Presenter:
        // The board takes the right side and the person the left; the slanted line is a pointer
        // that ends inside the board.
        p.drawRect(QRectF(18, 6, 24, 17));
        glyphPerson(p, QPointF(11, 24), 4, 7, 42);
        p.drawLine(QPointF(15, 31), QPointF(24, 19));
        break;
    case I::Bell: {
        QPainterPath bell;
        bell.moveTo(24, 7);
        bell.cubicTo(16, 7, 13, 13, 13, 20);
        bell.lineTo(13, 29);
        bell.lineTo(9, 34);
        bell.lineTo(39, 34);
        bell.lineTo(35, 29);
        bell.lineTo(35, 20);
        bell.cubicTo(35, 13, 32, 7, 24, 7);
        bell.closeSubpath();
        p.drawPath(bell);
        // QPainter takes arc angles in sixteenths of a degree, counter-clockwise from three
        // o'clock. Starting at 180 and spanning 180 gives the lower half of the ellipse, the
        // clapper.
        p.drawArc(QRectF(20, 35, 8, 6), 180 * 16, 180 * 16);
        // From 120 to 180 degrees, the upper left part; the next arc, from 0 to 60, is its mirror
        // on the right.
        p.drawArc(QRectF(3, 8, 12, 18), 120 * 16, 60 * 16);
        p.drawArc(QRectF(33, 8, 12, 18), 0, 60 * 16);
        break;
    }
    case I::Gavel:
        // The head is drawn around the origin after moving there, so it turns about its own
        // middle. The restore must come before the handle and the base, whose coordinates belong
        // to the unturned grid.
        p.save();
        p.translate(20, 17);
        p.rotate(-45);
        solid();
        p.drawRoundedRect(QRectF(-11, -5, 22, 10), 2, 2);
        p.restore();
        p.drawLine(QPointF(23, 20), QPointF(38, 35));
        p.drawLine(QPointF(6, 42), QPointF(26, 42));
        break;
    case I::Mountains:
        p.drawPolygon(QPolygonF({QPointF(4, 40), QPointF(18, 16), QPointF(27, 31), QPointF(33, 23), QPointF(44, 40)}));
        p.drawEllipse(QPointF(36, 11), 4, 4);
        break;
    case I::Groups:
        // The middle person is larger and stands lower on the grid than the two beside it, which
        // places it in front.
        glyphPerson(p, QPointF(24, 15), 5, 10, 38);
        glyphPerson(p, QPointF(10, 20), 3.5, 6, 36);
        glyphPerson(p, QPointF(38, 20), 3.5, 6, 36);
        break;
    case I::Globe:
        glyphGlobe(p, QPointF(24, 24), 18);
        break;
    case I::QuillScroll: {
        p.drawRoundedRect(QRectF(6, 14, 24, 28), 3, 3);
        p.drawLine(QPointF(11, 22), QPointF(24, 22));
        p.drawLine(QPointF(11, 29), QPointF(24, 29));
        p.drawLine(QPointF(11, 36), QPointF(19, 36));
        QPainterPath quill;
        quill.moveTo(43, 5);
        quill.cubicTo(33, 7, 27, 17, 26, 30);
        quill.cubicTo(34, 26, 40, 17, 43, 5);
        quill.closeSubpath();
        // The brush is switched on only now, so that the scroll stays an outline and the quill is
        // filled.
        solid();
        p.drawPath(quill);
        break;
    }
    case I::SpellCheck:
        p.drawPolyline(QPolygonF({QPointF(7, 31), QPointF(15, 9), QPointF(23, 31)}));
        // The crossbar of the letter ends on its legs, which at y 23 are near x 10 and 20.
        p.drawLine(QPointF(10, 23), QPointF(20, 23));
        p.drawPolyline(QPolygonF({QPointF(22, 35), QPointF(28, 41), QPointF(42, 25)}));
        break;
    case I::LanguageGlobe:
        glyphGlobe(p, QPointF(19, 19), 14);
        // A letter A at the globe's lower right; its bar at y 38.5 meets the legs near x 32.3 and
        // 41.7.
        p.drawPolyline(QPolygonF({QPointF(30, 44), QPointF(37, 27), QPointF(44, 44)}));
        p.drawLine(QPointF(32.5, 38.5), QPointF(41.5, 38.5));
        break;
    case I::SpeakingPerson:
        glyphPerson(p, QPointF(17, 17), 7, 12, 42);
        // From -45 to +45 degrees, the right-hand side of the ellipse. Both arcs are centred on y
        // 17, the height of the head's centre, so they read as sound leaving it.
        p.drawArc(QRectF(24, 10, 12, 14), -45 * 16, 90 * 16);
        p.drawArc(QRectF(22, 4, 22, 26), -45 * 16, 90 * 16);
        break;
    case I::Calculator:
        p.drawRoundedRect(QRectF(11, 5, 26, 38), 4, 4);
        p.drawRect(QRectF(16, 10, 16, 8));
        solid();
        // Without the pen the keys keep their radius of 2. With it they would reach 3.6 and run
        // into each other at a step of 6.
        p.setPen(Qt::NoPen);
        for (qreal y : {25.0, 31.0, 37.0})
            for (qreal x : {18.0, 24.0, 30.0})
                p.drawEllipse(QPointF(x, y), 2.0, 2.0);
        break;
    case I::Microscope: {
        // The tube is tilted about its own middle; the stage, arm and base that follow need the
        // grid restored.
        p.save();
        p.translate(22, 15);
        p.rotate(-30);
        p.drawRoundedRect(QRectF(-4, -10, 8, 20), 2, 2);
        p.restore();
        p.drawLine(QPointF(14, 30), QPointF(30, 30));
        QPainterPath arm;
        arm.moveTo(31, 40);
        arm.cubicTo(40, 34, 38, 22, 29, 19);
        p.drawPath(arm);
        p.drawLine(QPointF(8, 42), QPointF(40, 42));
        break;
    }
    case I::Flask: {
        QPainterPath flask;
        // Left open at the neck, where the rim is drawn as a separate, wider line.
        flask.moveTo(20, 7);
        flask.lineTo(20, 18);
        flask.lineTo(9, 38);
        flask.cubicTo(8, 41, 10, 42, 12, 42);
        flask.lineTo(36, 42);
        flask.cubicTo(38, 42, 40, 41, 39, 38);
        flask.lineTo(28, 18);
        flask.lineTo(28, 7);
        p.drawPath(flask);
        p.drawLine(QPointF(17, 7), QPointF(31, 7));
        p.drawLine(QPointF(14, 32), QPointF(34, 32));
        break;
    }
    case I::Bolt:
        solid();
        p.drawPolygon(QPolygonF({QPointF(28, 4), QPointF(10, 27), QPointF(23, 27), QPointF(20, 44), QPointF(38, 20),
                                 QPointF(25, 20)}));
        break;
    case I::Computer:
        p.drawRoundedRect(QRectF(6, 8, 36, 24), 3, 3);
        p.drawLine(QPointF(24, 32), QPointF(24, 39));
        p.drawLine(QPointF(15, 40), QPointF(33, 40));
        break;
    case I::LineChart:
        p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(7, 41), QPointF(42, 41)}));
        p.drawPolyline(QPolygonF({QPointF(12, 34), QPointF(20, 24), QPointF(28, 29), QPointF(40, 13)}));
        break;
    case I::Mind: {
        QPainterPath head;
        // The path begins and ends at y 43 and is not closed, which leaves the neck open.
        head.moveTo(30, 43);
        head.lineTo(30, 36);
        head.lineTo(35, 36);
        head.cubicTo(37, 36, 38, 35, 38, 33);
        head.lineTo(38, 28);
        head.lineTo(41, 26);
        head.lineTo(38, 20);
        head.cubicTo(38, 12, 31, 6, 23, 6);
        head.cubicTo(14, 6, 8, 13, 8, 21);
        head.cubicTo(8, 27, 11, 31, 14, 34);
        head.lineTo(14, 43);
        p.drawPath(head);
        p.drawEllipse(QPointF(23, 20), 4.5, 4.5);
        // Six spokes, 60 degrees apart, from the small circle's edge at 4.5 out to 7.5: the first
        // runs from (27.5, 20) to (30.5, 20).
        for (int step = 0; step < 6; ++step) {
            const qreal angle = step * std::numbers::pi / 3;
            p.drawLine(QPointF(23 + 4.5 * std::cos(angle), 20 + 4.5 * std::sin(angle)),
                       QPointF(23 + 7.5 * std::cos(angle), 20 + 7.5 * std::sin(angle)));
        }
        break;
    }
    case I::Flag: {
        p.drawLine(QPointF(11, 6), QPointF(11, 43));
        QPainterPath cloth;
        // The cloth begins and ends on x 11, where the pole's line closes it.
        cloth.moveTo(11, 8);
        cloth.cubicTo(18, 4, 24, 12, 31, 9);
        cloth.cubicTo(35, 7, 38, 8, 40, 9);
        cloth.lineTo(40, 26);
        cloth.cubicTo(34, 23, 28, 29, 21, 27);
        cloth.cubicTo(16, 26, 13, 25, 11, 26);
        p.drawPath(cloth);
        break;
    }
    case I::Palette: {
        QPainterPath palette;
        palette.moveTo(24, 6);
        palette.cubicTo(12, 6, 6, 15, 6, 24);
        palette.cubicTo(6, 34, 14, 42, 24, 42);
        palette.cubicTo(28, 42, 29, 39, 27, 36);
        palette.cubicTo(25, 33, 27, 30, 31, 30);
        palette.lineTo(36, 30);
        palette.cubicTo(40, 30, 42, 27, 42, 23);
        palette.cubicTo(42, 13, 34, 6, 24, 6);
        palette.closeSubpath();
        p.drawPath(palette);
        // The palette is an outline; only the four paint spots are filled.
        solid();
        p.drawEllipse(QPointF(15, 20), 2.5, 2.5);
        p.drawEllipse(QPointF(23, 14), 2.5, 2.5);
        p.drawEllipse(QPointF(32, 17), 2.5, 2.5);
        p.drawEllipse(QPointF(15, 30), 2.5, 2.5);
        break;
    }
    case I::Football: {
        p.drawEllipse(QPointF(24, 24), 18, 18);
        QPolygonF pentagon;
        for (int step = 0; step < 5; ++step) {
            // Starting at -90 degrees puts the first corner at the top, (24, 17.5); the others
            // follow in steps of 72 degrees.
            const qreal angle = -std::numbers::pi / 2 + step * 2 * std::numbers::pi / 5;
            pentagon << QPointF(24 + 6.5 * std::cos(angle), 24 + 6.5 * std::sin(angle));
        }
        for (const QPointF &corner : pentagon) {
            // Stretches the corner's distance from the centre from 6.5 to 17, one unit inside the
            // outer circle: the top corner's seam ends at (24, 7).
            const QPointF out = QPointF(24, 24) + (corner - QPointF(24, 24)) * (17.0 / 6.5);
            p.drawLine(corner, out);
        }
        solid();
        p.drawPolygon(pentagon);
        break;
    }
    case I::Tools:
        p.drawLine(QPointF(10, 38), QPointF(30, 18));
        // The head is turned by 45 degrees about (32, 16), across the handle's direction.
        // Restoring comes before the second tool, which uses plain grid coordinates.
        p.save();
        p.translate(32, 16);
        p.rotate(45);
        solid();
        p.drawRoundedRect(QRectF(-10, -4, 20, 8), 2, 2);
        p.restore();
        hollow();
        p.drawLine(QPointF(12, 12), QPointF(36, 36));
        p.drawLine(QPointF(33, 39), QPointF(39, 33));
        break;
    case I::MusicNote:
        solid();
        p.drawEllipse(QPointF(15, 36), 5, 4);
        p.drawEllipse(QPointF(33, 32), 5, 4);
        p.drawPolygon(QPolygonF({QPointF(20, 10), QPointF(38, 6), QPointF(38, 11), QPointF(20, 15)}));
        hollow();
        // The stems stand on the right edge of the note heads, 15 + 5 and 33 + 5, and start inside
        // the filled beam.
        p.drawLine(QPointF(20, 36), QPointF(20, 11));
        p.drawLine(QPointF(38, 32), QPointF(38, 7));
        break;
    case I::Leaf: {
        QPainterPath leaf;
        leaf.moveTo(9, 39);
        leaf.cubicTo(9, 19, 23, 8, 40, 8);
        leaf.cubicTo(40, 26, 30, 39, 9, 39);
        leaf.closeSubpath();
        p.drawPath(leaf);
        // The vein runs along the diagonal where x + y is 48 and goes on past the leaf's lower tip
        // as its stalk.
        p.drawLine(QPointF(6, 42), QPointF(32, 16));
        break;
    }
    case I::Scales: {
        p.drawLine(QPointF(24, 7), QPointF(24, 40));
        p.drawLine(QPointF(14, 41), QPointF(34, 41));
        p.drawLine(QPointF(9, 12), QPointF(39, 12));
        // The same pan is hung from both ends of the beam. For x 9 the cords reach 4 and 14, and
        // the pan spans 3 to 15 with its lowest point at y 30, halfway to the curve's control
        // point.
        for (qreal x : {9.0, 39.0}) {
            p.drawLine(QPointF(x, 12), QPointF(x - 5, 26));
            p.drawLine(QPointF(x, 12), QPointF(x + 5, 26));
            QPainterPath pan;
            pan.moveTo(x - 6, 26);
            pan.quadTo(x, 34, x + 6, 26);
            pan.closeSubpath();
            p.drawPath(pan);
        }
        break;
    }
    }
}

} // namespace

// The three fields are folded one by one and joined with spaces into one text. The table's order
// decides, not the field that matched: type "manager" with "غياب" in the title gives the absence
// look, since that row comes earlier. Without a match the result is the bell with its general
// label.
StudentNotificationVisual studentNotificationVisual(const QVariantMap &notice)
{
    const QString text = StudentVisuals::_normalizeArabic(RecordText::of(notice, u"type"_s)) + u' '
                         + StudentVisuals::_normalizeArabic(RecordText::of(notice, u"senderRole"_s)) + u' '
                         + StudentVisuals::_normalizeArabic(RecordText::of(notice, u"title"_s));
    for (const StudentNoticeGroup &group : studentNoticeGroups())
        if (studentVisualsContainsAny(text, group.keywords))
            return group.visual;
    return noticeLook(StudentVisualIcon::Bell, 0xD14D78, u"إشعار"_s);
}

// An empty or unknown name matches no keyword and gets the plain book in grey blue.
StudentSubjectVisual studentSubjectVisual(const QString &subjectName)
{
    const QString text = StudentVisuals::_normalizeArabic(subjectName);
    for (const StudentSubjectGroup &group : studentSubjectGroups())
        if (studentVisualsContainsAny(text, group.keywords))
            return group.visual;
    return subjectLook(StudentVisualIcon::BookPages, 0x6875A8);
}

// First folds the letter forms, then rebuilds the text from the kept letters alone. For example "
// lesson--plan 2 " becomes "lesson plan 2". The keyword tables and both lookups depend on this
// function, so a change here changes matching on both sides at once.
QString StudentVisuals::_normalizeArabic(const QString &text)
{
    using F = ArabicTextFold;
    // Blanks have to stay in the folded text: the loop below turns them into word breaks, and
    // dropping them would join neighbouring words.
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::OtherMarks, F::allFolds(), F::Blanks::Keep, false,
                                  false, true};
    const QString folded = F::apply(text, rule);
    QString out;
    out.reserve(folded.size());
    // A break is only remembered here and written when the next kept letter arrives. That is why a
    // run gives a single space and a trailing run gives none.
    bool pendingBreak = false;
    for (const QChar ch : folded) {
        if (!studentVisualsKeptLetter(ch.unicode())) {
            pendingBreak = true;
            continue;
        }
        // Runs of other characters become one space; none at either end.
        if (pendingBreak && !out.isEmpty())
            out.append(u' ');
        // Cleared also after a leading run, which wrote no space, so that it cannot appear later
        // between the first two letters.
        pendingBreak = false;
        out.append(ch);
    }
    return out;
}

// The text must be normalised by the caller; the keywords are normalised here on every call,
// unlike those of the cached tables.
bool StudentVisuals::_has(const QString &normalizedText, const QStringList &keywords)
{
    return studentVisualsContainsAny(normalizedText, studentVisualsNormalized(keywords));
}

// Three sizes let QIcon choose one near the wanted size; the 96 pixel picture also covers a 48
// pixel icon on a screen of double density.
QIcon StudentVisuals::icon(StudentVisualIcon glyph, const QColor &colour)
{
    QIcon result;
    for (int side : {24, 48, 96})
        result.addPixmap(pixmap(glyph, colour, side));
    return result;
}

// The side is in logical pixels and the image gets side times ratio real ones. A side of 24 at
// ratio 1.5 gives 36 pixels and a painter scale of 36 / 48 = 0.75. A ratio of zero or less counts
// as 1, and the image is at least one pixel wide.
QPixmap StudentVisuals::pixmap(StudentVisualIcon glyph, const QColor &colour, int side, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = qMax(1, int(std::lround(qMax(side, 1) * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the transparent ground has to be written.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / kGlyphGrid, pixels / kGlyphGrid);
    studentVisualsPaint(painter, glyph, colour);
    // Painting must be finished before the image is turned into a pixmap.
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    // Set after painting. Had the image carried the ratio earlier, QPainter would have applied it
    // on top of the scale above.
    result.setDevicePixelRatio(ratio);
    return result;
}
