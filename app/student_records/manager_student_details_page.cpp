/*
 * Loads one student's record with the marks, attendance, behaviour notes and grade rows that go
 * with it, folds them into one profile, and shows that profile as cards or exports it as a PDF.
 * The constructor starts reload(), which awaits the reads, keeps either a profile or an error,
 * then calls render() to build the cards and updateState() to choose what is visible. Both
 * awaiting paths check that the page still exists before touching members again. Cards and report
 * take their counts and mark rows from the same helpers, so the two agree.
 */
#include "student_records/manager_student_details_page.h"

#include "dovrane_theme.h"
#include "marks/mark_rules.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table_layout.h"
#include "pdf/pdf_text_block.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_pdf_measure.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QBuffer>
#include <QDebug>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using DetailsProfile = ManagerStudentDetailsPage::_CompleteStudentProfile;
using DetailsSubjectProfile = ManagerStudentDetailsPage::_SubjectProfile;

const QString kDetailsNotFound = u"لم يتم العثور على ملف الطالب"_s;
const QString kDetailsNoSection = u"شعبة غير محددة"_s;
const QString kDetailsNoMarks = u"لا توجد درجات مسجلة"_s;
constexpr QRgb kDetailsNavy = DovraneTheme::navy;
constexpr QRgb kDetailsMuted = 0xFF5B6B7B;

QString detailsText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key);
}

// The six counts of a subject, labelled as the card and the report show them.
QList<std::pair<QString, int>> detailsCounts(const DetailsSubjectProfile &subject)
{
    // _subjectCard pairs these entries with its chipNames list by position. An entry added,
    // removed or moved here needs the same change there, or a chip gets the wrong object name or
    // the lookup runs past the list's end.
    return {{u"الدروس"_s, subject.lessons},  {u"حاضر"_s, subject.present},      {u"غائب"_s, subject.absent},
            {u"مجاز"_s, subject.excused},    {u"محضّر"_s, subject.prepared}, {u"غير محضّر"_s, subject.notPrepared}};
}

// Trimming serves only the blank test; a section with text comes back as stored. The placeholder
// means the section line is never dropped on screen and never becomes "-" in the report.
QString detailsSectionOf(const DetailsProfile &profile)
{
    return profile.sectionName.trimmed().isEmpty() ? kDetailsNoSection : profile.sectionName;
}

// ---------------------------------------------------------------------------------------------
// The report's boxes. The kit flows blocks and tables; a box framing a title, badges, a table and a
// line together is one drawing whose pieces are laid out by the kit's own text and table layouts.

struct DetailsPdfPiece
{
    // A piece holds a text or a table, or neither, in which case it is a gap that only takes up
    // height. The layouts are shared pointers to const, so copying the pieces into the drawing
    // shares them instead of laying them out again.
    std::shared_ptr<const NorvoPdfTextBlock> text;
    std::shared_ptr<const NorvoPdfTableLayout> table;
    int rows = 0;
    double height = 0;
};

// Stacks pieces from top to bottom in the order they are added, then hands them to the document as
// one drawing through addTo(). Each text or table is laid out as it is added, so the height is
// known before painting. The device is borrowed, not owned, and must stay alive while pieces are
// being added.
class DetailsPdfBox
{
public:
    DetailsPdfBox(QPaintDevice *device, double width, double padding, double border, QColor borderColor)
        : m_device(device), m_width(width), m_padding(padding), m_border(border), m_borderColor(borderColor)
    {
    }

    // The floor of 1 keeps the layouts from getting a zero or negative width: a box 20 wide with
    // padding 10 would leave 0 and yields 1 instead.
    double innerWidth() const { return qMax(1.0, m_width - 2 * m_padding); }

    void addText(const NorvoPdfSpans &spans, Qt::Alignment alignment = Qt::AlignRight)
    {
        auto text = std::make_shared<const NorvoPdfTextBlock>(spans, alignment, Qt::RightToLeft, innerWidth(),
                                                              m_device);
        m_pieces.push_back({text, nullptr, 0, text->height()});
    }
    // The table is copied into shared storage, so the caller's object may go away afterwards. The
    // stored height is the header plus each row, the same sum that the painting loop in addTo()
    // walks through; if one changes without the other, later pieces overlap or drift apart.
    void addTable(const NorvoPdfTable &table)
    {
        auto layout = std::make_shared<const NorvoPdfTableLayout>(std::make_shared<const NorvoPdfTable>(table),
                                                                  innerWidth(), Qt::RightToLeft, m_device);
        double height = layout->headerHeight();
        for (int row = 0; row < table.rowCount(); ++row)
            height += layout->rowHeight(row);
        m_pieces.push_back({nullptr, layout, table.rowCount(), height});
    }
    void addGap(double points) { m_pieces.push_back({nullptr, nullptr, 0, points}); }

    // Padding counts twice, for top and bottom. With padding 10, a text 20 high and a gap of 6,
    // the box is 20 + 20 + 6 = 46 high. The border adds nothing, because it is drawn inside the
    // rectangle.
    double height() const
    {
        double height = 2 * m_padding;
        for (const DetailsPdfPiece &piece : m_pieces)
            height += piece.height;
        return height;
    }

    // The drawing captures copies of the pieces and the frame's settings, not the box itself, so a
    // local box may be destroyed before the page is painted. Height and content are fixed at this
    // call; pieces added later would not appear.
    void addTo(NorvoPdfDocument &doc) const
    {
        doc.addDrawing(height(), [pieces = m_pieces, padding = m_padding, border = m_border,
                                  color = m_borderColor](QPainter &painter, const QRectF &rect) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath frame;
            // A pen is centred on its path, so the frame moves in by half its width to keep the
            // whole stroke inside the rectangle: 0.25 on each side for a border of 0.5.
            const double inset = border / 2;
            frame.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), 8, 8);
            painter.strokePath(frame, QPen(color, border));
            QPointF at = rect.topLeft() + QPointF(padding, padding);
            for (const DetailsPdfPiece &piece : pieces) {
                if (piece.text) {
                    piece.text->draw(painter, at);
                } else if (piece.table) {
                    // Rows advance a cursor of their own. The outer one moves once per piece, by
                    // the piece's full height, so moving it here as well would count the table
                    // twice.
                    QPointF row = at;
                    if (piece.table->headerHeight() > 0) {
                        piece.table->paintHeader(painter, row);
                        row.ry() += piece.table->headerHeight();
                    }
                    for (int i = 0; i < piece.rows; ++i) {
                        piece.table->paintRow(painter, i, row);
                        row.ry() += piece.table->rowHeight(i);
                    }
                }
                // This runs for gaps too, which paint nothing and act only through this step.
                at.ry() += piece.height;
            }
        });
    }

private:
    QPaintDevice *m_device;
    double m_width;
    double m_padding;
    double m_border;
    QColor m_borderColor;
    std::vector<DetailsPdfPiece> m_pieces;
};

// One identity line of the report: the bold label and its value, "-" for a blank value.
NorvoPdfSpans detailsPdfLine(const QString &label, const QString &value, const NorvoPdfTextStyle &regular,
                       const NorvoPdfTextStyle &bold)
{
    return {{label + u": "_s, bold}, {value.trimmed().isEmpty() ? u"-"_s : value, regular}};
}

// One count badge of the report.
NorvoPdfSpans detailsPdfBadge(const QString &label, int count, const NorvoPdfTextStyle &font)
{
    return {{label + u": "_s + QString::number(count), font}};
}

// Draws one subject as a framed box: its name, the count badges, the mark rows or the "no marks"
// line, and then one behaviour note if there is one. Everything comes from the profile as already
// built; nothing is counted again here.
void detailsSubjectBox(NorvoPdfDocument &doc, QPaintDevice *device, const DetailsSubjectProfile &subject)
{
    DetailsPdfBox box(device, doc.contentWidth(), 10, 0.5, Qt::black);
    box.addText({{subject.name, NorvoPdfTextStyle::boldText(17)}});
    box.addGap(6);

    // Badges of one width, that of the widest, flowing in lines from the right.
    const NorvoPdfTextStyle badgeFont = NorvoPdfTextStyle::regular(9);
    // Badge text is measured on the same device that the box's layouts use, so the widths found
    // here are in the units the layouts work with.
    const QFontMetricsF metrics(NorvoPdfFonts::font(badgeFont), device);
    NorvoPdfBoxFlow badges;
    badges.spacing = 10;
    badges.padding = 3;
    badges.borderWidth = 0.4;
    badges.borderColor = Qt::black;
    badges.cornerRadius = 4;
    badges.textAlignment = Qt::AlignHCenter;
    double widest = 0;
    for (const auto &[label, count] : detailsCounts(subject)) {
        const NorvoPdfSpans badge = detailsPdfBadge(label, count, badgeFont);
        // detailsPdfBadge returns a single span, so the first span's text is the whole badge. A
        // badge split into several spans would be measured too narrow here.
        widest = qMax(widest, metrics.horizontalAdvance(badge.first().text));
        badges.boxes.append(badge);
    }
    // Rounding up first keeps the widest text from losing a fraction of a point. A widest text of
    // 41.3 gives 42 + 12 + 2 = 56, used for all the badges.
    badges.boxWidth = std::ceil(widest) + 2 * 6 + 2;
    // A box takes only texts, tables and gaps, so the badge flow goes in as the single cell of a
    // table. No border and no cell padding keep that table from showing or shifting the badges.
    NorvoPdfTable badgeRow({NorvoPdfColumn{}});
    badgeRow.setBorder(0);
    badgeRow.addRow({NorvoPdfCell::flow(badges).withPadding(0)});
    box.addTable(badgeRow);
    box.addGap(8);

    const QList<ManagerStudentDetailsPage::MarkRow> rows =
        ManagerStudentDetailsPage::buildSimpleMarksRows(subject.marks);
    if (rows.isEmpty()) {
        box.addText({{kDetailsNoMarks, NorvoPdfTextStyle::regular(10)}});
    } else {
        NorvoPdfTable marks({NorvoPdfColumn{2, Qt::AlignRight}, NorvoPdfColumn{1, Qt::AlignHCenter}});
        marks.setBorder(0.4, Qt::black);
        marks.setCellPadding(4, 4);
        for (const ManagerStudentDetailsPage::MarkRow &row : rows)
            marks.addRow({NorvoPdfCell(row.label, NorvoPdfTextStyle::regular(9)),
                          NorvoPdfCell(row.value, NorvoPdfTextStyle::boldText(9))});
        box.addTable(marks);
    }
    // The notes were sorted by date in descending order when the profile was built, so the first
    // is the latest. The report prints this one alone, while the card on screen lists up to five.
    if (!subject.behaviour.isEmpty()) {
        box.addGap(8);
        box.addText({{u"آخر ملاحظة سلوك: "_s + subject.behaviour.first().note, NorvoPdfTextStyle::regular(10)}});
    }
    box.addTo(doc);
    doc.addSpacing(12);
}

// Wraps the synchronous report builder in the task type the PDF output expects. The profile is
// taken by value so that the coroutine owns its copy and does not depend on the caller's object.
// Nothing is awaited inside, so the whole report is built in one go on the calling thread.
QCoro::Task<QByteArray> detailsReportTask(DetailsProfile profile)
{
    co_return ManagerStudentDetailsPage::_reportBytes(profile);
}

// ---------------------------------------------------------------------------------------------
// Screen pieces

// A label, ": " and the value; nothing when the value is blank.
QLabel *detailsInfoLine(const QString &label, const QString &value, const QString &name, QWidget *parent)
{
    // Callers must test the result before adding it to a layout, as both loops over label and
    // value lines do.
    if (value.trimmed().isEmpty())
        return nullptr;
    QLabel *line = NorvoWidgetKit::label(label + u": "_s + value, name, parent);
    return line;
}

QLabel *detailsChip(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *chip = NorvoWidgetKit::label(text, name, parent);
    chip->setWordWrap(false);
    chip->setStyleSheet(u"QLabel { background: #EEF4FA; color: %1; border-radius: 10px; padding: 3px 10px; }"_s.arg(
        QColor(kDetailsNavy).name()));
    return chip;
}

QFrame *detailsDivider(QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E4EAF0;"_s);
    return divider;
}

// The card is created without a parent, so the caller has to place it in a layout, as render()
// does with each card it gets.
QWidget *detailsCard(QWidget *content, const QString &name)
{
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(name);
    return card;
}

// An icon before a text, for the lines of a subject's card.
QWidget *detailsIconLine(const QIcon &icon, QWidget *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *picture = new QLabel(row);
    picture->setPixmap(icon.pixmap(18, 18));
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

QString ManagerStudentDetailsPage::_level(qint64 finalMark)
{
    // The mark is clamped before it is narrowed to int, so a huge value cannot wrap into a
    // plausible one: 5000000000 becomes 1000, and -7 becomes -1.
    return MarkEntryRules::levelWord(int(std::clamp<qint64>(finalMark, -1, 1000)));
}

// Turns raw mark fields into labelled rows, in steps: month totals, the two term averages, the
// yearly value from mid-year and both terms, and the final mark from that value and the final
// exam. An empty map gives no rows at all, which callers take as "no marks". Otherwise the first
// seven rows are present even when their values are missing.
QList<ManagerStudentDetailsPage::MarkRow> ManagerStudentDetailsPage::buildSimpleMarksRows(const QVariantMap &marks)
{
    if (marks.isEmpty())
        return {};
    // The marks' one rule: a month never entered is no mark, and every average built on it is none.
    const auto v = [&marks](const QString &key) { return MarkCalculator::markValue(marks, key); };
    // A month's total: its mark, with the daily mark added when there is one.
    const auto month = [&v](const QString &monthKey, const QString &dailyKey) -> std::optional<int> {
        // The month's mark decides whether there is a total. A mark of 40 with a daily mark of 5
        // gives 45, and 40 without a daily mark stays 40, but a daily mark of 5 without a month's
        // mark gives no total.
        const std::optional<int> mark = v(monthKey);
        return mark ? std::optional<int>(*mark + v(dailyKey).value_or(0)) : std::nullopt;
    };
    const std::optional<int> f1First = month(u"f1Month1"_s, u"f1Daily1"_s);
    const std::optional<int> f1Second = month(u"f1Month2"_s, u"f1Daily2"_s);
    const std::optional<int> f2First = month(u"f2Month1"_s, u"f2Daily1"_s);
    const std::optional<int> f2Second = month(u"f2Month2"_s, u"f2Daily2"_s);
    const std::optional<int> firstAverage = MarkCalculator::average({f1First, f1Second});
    const std::optional<int> secondAverage = MarkCalculator::average({f2First, f2Second});
    const std::optional<int> midYear = v(u"midYear"_s);
    const std::optional<int> pursuit = MarkCalculator::average({midYear, firstAverage, secondAverage});
    const std::optional<int> finalExam = v(u"finalExam"_s);
    const std::optional<int> finalMark = MarkCalculator::average({finalExam, pursuit});

    const auto n = [](std::optional<int> value) { return MarkCalculator::formatMark(value); };
    QList<MarkRow> rows{
        {u"مجموع الشهر الأول / الفصل الأول"_s, n(f1First)},
        {u"مجموع الشهر الثاني / الفصل الأول"_s, n(f1Second)},
        {u"معدل الفصل الأول"_s, n(firstAverage)},
        {u"درجة نصف السنة"_s, n(midYear)},
        {u"مجموع الشهر الأول / الفصل الثاني"_s, n(f2First)},
        {u"مجموع الشهر الثاني / الفصل الثاني"_s, n(f2Second)},
        {u"معدل الفصل الثاني"_s, n(secondAverage)},
    };
    // From here on a row is added only when its value exists, so the list has between seven and
    // eleven rows.
    if (pursuit)
        rows.append({u"السعي السنوي"_s, n(pursuit)});
    if (finalExam)
        rows.append({u"درجة نهاية السنة"_s, n(finalExam)});
    // The level is worked out from the final mark, so the two rows appear together or not at all.
    if (finalMark) {
        rows.append({u"الدرجة النهائية"_s, n(finalMark)});
        rows.append({u"المستوى"_s, _level(*finalMark)});
    }
    return rows;
}

// Decides which subjects the student has. Grade rows are the preferred source; the mark records
// are used only when no grade row qualifies. Ids and names leave here trimmed, and names are never
// empty, which _belongsTo() relies on.
QList<ManagerStudentDetailsPage::SubjectRef> ManagerStudentDetailsPage::_findSubjects(
    const QList<QVariantMap> &grades, const QList<QVariantMap> &marks, const QString &schoolId)
{
    // Keyed by id (else name): a later row of a key replaces the pair and keeps the key's place.
    QStringList order;
    QHash<QString, SubjectRef> byKey;
    const auto put = [&](const QString &id, const QString &name) {
        const QString key = id.isEmpty() ? name : id;
        if (!byKey.contains(key))
            order.append(key);
        // Rows (a, Algebra), (b, Art), (a, Geometry) give Geometry, then Art: the second "a"
        // renames the first entry without moving it. _buildProfile later sorts by name, so this
        // order only decides between subjects with equal names.
        byKey.insert(key, {id, name});
    };
    const QString school = schoolId.trimmed();
    for (const QVariantMap &row : grades) {
        const QString rowSchool = detailsText(row, u"schoolId"_s).trimmed();
        // A row is dropped only when both sides name a school and the names differ. A row without
        // a school, or a student without one, passes the filter.
        if (!rowSchool.isEmpty() && !school.isEmpty() && rowSchool != school)
            continue;
        const QString subject = detailsText(row, u"subject"_s).trimmed();
        // Only a real boolean true marks a header row. The text "true" or the number 1 does not,
        // and such a row is kept as a subject if it has a name.
        const QVariant header = row.value(u"isGradeHeader"_s);
        if (subject.isEmpty() || (header.typeId() == QMetaType::Bool && header.toBool()))
            continue;
        // The grade row's own document id becomes the subject id, which is later compared with the
        // subjectId of marks, attendance and notes.
        put(RecordText::documentId(row).trimmed(), subject);
    }
    // This tests for subjects found, not for rows read, so grade rows that were all filtered out
    // also lead to the mark records.
    if (order.isEmpty()) {
        for (const QVariantMap &record : marks) {
            const QString name = detailsText(record, u"subjectName"_s).trimmed();
            if (name.isEmpty())
                continue;
            put(detailsText(record, u"subjectId"_s).trimmed(), name);
        }
    }
    QList<SubjectRef> subjects;
    for (const QString &key : order)
        subjects.append(byKey.value(key));
    return subjects;
}

// An equal id is enough, but a different id does not rule a record out: the name is still
// compared, so records without an id, or with another one, match by exact name. Two subjects that
// share a name can therefore both claim the same record. The subject's fields are expected to be
// trimmed already.
bool ManagerStudentDetailsPage::_belongsTo(const QVariantMap &record, const SubjectRef &subject)
{
    if (!subject.id.isEmpty() && detailsText(record, u"subjectId"_s).trimmed() == subject.id)
        return true;
    return detailsText(record, u"subjectName"_s).trimmed() == subject.name;
}

ManagerStudentDetailsPage::_SubjectProfile ManagerStudentDetailsPage::_buildSubjectProfile(
    const SubjectRef &subject, const QList<QVariantMap> &marks, const QList<QVariantMap> &attendance,
    const QList<QVariantMap> &notes)
{
    _SubjectProfile profile;
    profile.name = subject.name;

    // The first matching record wins and later ones are ignored. With no match the marks stay
    // empty, and card and report show the "no marks" line.
    const auto record = std::find_if(marks.cbegin(), marks.cend(),
                                     [&subject](const QVariantMap &m) { return _belongsTo(m, subject); });
    if (record != marks.cend()) {
        const QVariant inner = record->value(u"marks"_s);
        // Marks may sit in a nested map or directly in the record. In the flat case the whole
        // record is passed on, other fields included, and the mark rows look up only the keys they
        // know.
        profile.marks = NorvoDocumentValues::isMap(inner) ? inner.toMap() : *record;
    }

    for (const QVariantMap &row : attendance) {
        // Rows of the general daily kind are left out of every count here, even when they name
        // this subject.
        if (detailsText(row, u"attendanceType"_s).trimmed() == u"dailyGeneral"_s || !_belongsTo(row, subject))
            continue;
        // Every remaining row is a lesson, whatever its status, so the three status counts need
        // not add up to it. Five rows with 3 present, 1 absent and 1 with a blank status give 5
        // lessons and a sum of 4.
        ++profile.lessons;
        const QString status = detailsText(row, u"status"_s).trimmed();
        if (status == u"حاضر"_s)
            ++profile.present;
        else if (status == u"غائب"_s)
            ++profile.absent;
        else if (status == u"مجاز"_s || status == u"بعذر"_s)
            ++profile.excused;
        // Preparation is counted apart from attendance status. Boolean true counts as prepared,
        // any other stored value as not prepared, and a row without the key counts as neither.
        const QVariant prepared = row.value(u"prepared"_s);
        if (prepared.typeId() == QMetaType::Bool && prepared.toBool())
            ++profile.prepared;
        else if (row.contains(u"prepared"_s))
            ++profile.notPrepared;
    }

    for (const QVariantMap &note : notes) {
        if (_belongsTo(note, subject))
            profile.behaviour.append({detailsText(note, u"date"_s), detailsText(note, u"note"_s)});
    }
    // Dates are compared as text, so newest first holds for dates written year first with padded
    // month and day. Blank dates go last, and equal dates keep the order in which the notes were
    // read. The report's single note and the card's first five depend on this order.
    std::stable_sort(profile.behaviour.begin(), profile.behaviour.end(),
                     [](const _BehaviorEntry &a, const _BehaviorEntry &b) { return a.date > b.date; });
    return profile;
}

// Works only on the rows it is given and touches neither the store nor any widget. The same rows
// go to every subject, and _buildSubjectProfile picks out the ones that belong.
ManagerStudentDetailsPage::_CompleteStudentProfile ManagerStudentDetailsPage::_buildProfile(
    const QVariantMap &student, const QString &fullNameArgument, const QList<QVariantMap> &marks,
    const QList<QVariantMap> &attendance, const QList<QVariantMap> &notes, const QList<QVariantMap> &grades)
{
    _CompleteStudentProfile profile;
    profile.fullName = RecordText::of(student, u"fullName"_s, fullNameArgument).trimmed();
    profile.schoolName = detailsText(student, u"schoolName"_s);
    profile.gradeName = detailsText(student, u"gradeName"_s).trimmed();
    profile.sectionName = detailsText(student, u"sectionName"_s);
    profile.note = detailsText(student, u"note"_s);
    // The grades are queried by name alone, so rows of other schools with the same grade name can
    // be among them. The student's school is what filters those out.
    const QString schoolId = detailsText(student, u"schoolId"_s).trimmed();
    for (const SubjectRef &subject : _findSubjects(grades, marks, schoolId))
        profile.subjects.append(_buildSubjectProfile(subject, marks, attendance, notes));
    // This compares character codes, not a language's alphabetical rules. Subjects with equal
    // names keep the order in which _findSubjects returned them.
    std::stable_sort(profile.subjects.begin(), profile.subjects.end(),
                     [](const _SubjectProfile &a, const _SubjectProfile &b) { return a.name < b.name; });
    return profile;
}

// ---------------------------------------------------------------------------------------------
// The report

QByteArray ManagerStudentDetailsPage::_reportBytes(const _CompleteStudentProfile &profile)
{
    // Fonts are loaded before any text is measured, since the boxes fix their line breaks and
    // heights as soon as pieces are added.
    NorvoPdfFonts::ensureLoaded();
    // Declared before the document and kept to the end of the function, so the device handed to
    // every box outlives both the layout work and the call that produces the bytes.
    DovranePdfMeasure measure;

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(24, 24, 24, 24));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"التقرير الكامل للطالب"_s);

    doc.addParagraph(u"التقرير الكامل للطالب"_s, NorvoPdfTextStyle::boldText(22), Qt::AlignHCenter);
    doc.addSpacing(12);

    const NorvoPdfTextStyle regular = NorvoPdfTextStyle::regular(10);
    const NorvoPdfTextStyle bold = NorvoPdfTextStyle::boldText(10);
    DetailsPdfBox identity(measure.device(), doc.contentWidth(), 12, 0.5, QColor(0x61, 0x61, 0x61));
    const QList<std::pair<QString, QString>> lines{
        {u"اسم الطالب"_s, profile.fullName},
        {u"المدرسة"_s, profile.schoolName},
        {u"الصف"_s, profile.gradeName},
        {u"الشعبة"_s, detailsSectionOf(profile)},
        {u"عدد المواد"_s, QString::number(profile.subjects.size())},
    };
    // Blank values print as "-" here, while the screen leaves such lines out. Every line is
    // followed by a gap of 4, the last one too, so the space below the text is 16 against 12 above
    // it.
    for (const auto &[label, value] : lines) {
        identity.addText(detailsPdfLine(label, value, regular, bold));
        identity.addGap(4);
    }
    identity.addTo(doc);
    doc.addSpacing(14);

    for (const _SubjectProfile &subject : profile.subjects)
        detailsSubjectBox(doc, measure.device(), subject);
    return doc.toPdf();
}

// ---------------------------------------------------------------------------------------------
// The screen

ManagerStudentDetailsPage::ManagerStudentDetailsPage(QString studentId, QString fullName, QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_fullName(std::move(fullName))
{
    setObjectName(u"managerStudentDetailsPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);

    QHBoxLayout *bar = DovranePageBar::create(this, m_fullName, u"studentDetails"_s);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"studentDetailsRefresh"_s);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    // A click while a load is running starts another one; the generation count in reload() decides
    // which answer is shown.
    connect(m_refresh, &QToolButton::clicked, this, [this] { QCoro::connect(reload(), this, [] {}); });
    bar->addWidget(m_refresh);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"studentDetailsLoading"_s);
    // A range of 0 to 0 makes Qt show a busy indicator, as the reads give no measure of progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_errorLabel = NorvoWidgetKit::centredLabel(QString(), u"studentDetailsError"_s, body);
    m_scroll = DovraneScrollList::column(u"studentDetailsList"_s, QMargins(16, 12, 16, 16), 10, &m_cards, body);

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 0, 16, 0);
    // Progress, error and list share this column, and updateState() shows at most one of them at a
    // time, so each can take the full height.
    bodyLayout->addWidget(m_progress, 1, Qt::AlignCenter);
    bodyLayout->addWidget(m_errorLabel, 1);
    bodyLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    updateState();
    // This has to come last. A coroutine runs at once until it first has to wait, and reload()
    // uses the progress bar, the label and the card layout straight away. With a blank student id
    // the load fails without waiting, so even render() can run before the constructor returns.
    QCoro::connect(reload(), this, [] {});
}

ManagerStudentDetailsPage::~ManagerStudentDetailsPage() = default;

QCoro::Task<ManagerStudentDetailsPage::_CompleteStudentProfile> ManagerStudentDetailsPage::_loadCompleteProfile()
{
    // Copied first: the screen may be gone when the reads answer, and nothing here touches it after.
    const QString studentId = m_studentId;
    const QString fullNameArgument = m_fullName;

    // A blank id is not sent to the store. It leaves this empty and ends in the same "not found"
    // error as an id without a record.
    std::optional<QVariantMap> student;
    if (!studentId.trimmed().isEmpty())
        student = co_await NorvoDocumentStore::get(u"students"_s, studentId);
    if (!student)
        throw NorvoError(kDetailsNotFound);

    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    QVariantMap byGrade;
    // The grade name comes from the student's record, which is why that read has to finish before
    // the other four can start.
    byGrade.insert(u"name"_s, detailsText(*student, u"gradeName"_s).trimmed());
    // Asked for at once; awaited in turn, so the first failure fails the load.
    auto marksRead = NorvoDocumentStore::where(u"marks"_s, byStudent);
    auto attendanceRead = NorvoDocumentStore::where(u"attendance"_s, byStudent);
    auto notesRead = NorvoDocumentStore::where(u"behavior_notes"_s, byStudent);
    auto gradesRead = NorvoDocumentStore::where(u"grades"_s, byGrade);
    // The order of awaiting decides which failure is reported: if the attendance and grades reads
    // both fail, the attendance error is the one thrown.
    const QList<QVariantMap> marks = co_await std::move(marksRead);
    const QList<QVariantMap> attendance = co_await std::move(attendanceRead);
    const QList<QVariantMap> notes = co_await std::move(notesRead);
    const QList<QVariantMap> grades = co_await std::move(gradesRead);
    // Reached only when all the reads have succeeded, so a partly filled profile is never
    // returned.
    co_return _buildProfile(*student, fullNameArgument, marks, attendance, notes, grades);
}

QCoro::Task<> ManagerStudentDetailsPage::reload()
{
    // Becomes null if the page is deleted during the wait. Until it has been checked, the code
    // after the await uses local variables only.
    QPointer self(this);
    // Each call takes its own number. If load 4 is still waiting when load 5 starts, the answer to
    // 4 finds the count at 5 and returns without changing anything, leaving the loading flag for
    // load 5 to clear.
    const int generation = ++m_generation;
    m_loading = true;
    // The old profile is not cleared here, so during a refresh the existing cards stay visible
    // until the new answer arrives.
    updateState();
    std::optional<_CompleteStudentProfile> loadedProfile;
    QString failure;
    try {
        loadedProfile = co_await _loadCompleteProfile();
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentDetailsPage:" << failure;
    }
    // A newer load replaced this one: its answer is the one to show.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // After a failed load this empties the stored profile as well, so cards from an earlier load
    // give way to the error message.
    m_profile = std::move(loadedProfile);
    m_error = m_profile ? QString() : failure;
    // The cards are built first because updateState() finds the export button by its object name
    // and sets whether it is enabled. In the other order, a button rebuilt during a running export
    // would be clickable.
    render();
    updateState();
    emit loaded();
}

// Takes the profile by value, because a refresh may replace m_profile while the export is still
// waiting.
QCoro::Task<> ManagerStudentDetailsPage::_exportPdf(_CompleteStudentProfile profile)
{
    // A second request during an export is dropped silently; it shows no message and emits no
    // signal.
    if (m_exporting)
        co_return;
    QPointer self(this);
    m_exporting = true;
    updateState();
    QString failure;
    try {
        // The builder carries its own copy of the profile and does not use the page, so it can run
        // after the page is gone. It ignores the page format offered, as the report always sets A4
        // portrait itself.
        const NorvoPdfOutput::Builder builder = [profile](NorvoPdfPageFormat) { return detailsReportTask(profile); };
        co_await NorvoPdfOutput::layoutPdf(u"التقرير الكامل - "_s + profile.fullName, builder);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentDetailsPage:" << failure;
    }
    if (!self)
        co_return;
    // Cleared before updateState(), which reads the flag to enable the export button again.
    m_exporting = false;
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"حدث خطأ أثناء تصدير التقرير: "_s + failure);
    updateState();
    // Emitted after a failed export as well as a successful one, so it signals only that the
    // attempt has ended.
    emit exportFinished();
}

void ManagerStudentDetailsPage::updateState()
{
    // True only before the first outcome. A refresh with cards or an error on screen therefore
    // keeps showing them instead of the progress bar.
    const bool nothingYet = !m_profile && m_error.isEmpty();
    m_progress->setVisible(m_loading && nothingYet);
    m_errorLabel->setVisible(!m_profile && !m_error.isEmpty());
    m_scroll->setVisible(m_profile.has_value());
    // A rebuilt list leaves its old button until the event loop deletes it.
    for (QPushButton *exportButton : findChildren<QPushButton *>(u"studentDetailsExport"_s))
        exportButton->setEnabled(!m_exporting);
}

void ManagerStudentDetailsPage::render()
{
    // The list is emptied before the profile is checked, so a failed load leaves no old cards
    // behind. Visibility is left to updateState(), which the caller runs afterwards.
    NorvoWidgetKit::clearLayout(m_cards);
    m_errorLabel->setText(m_error.isEmpty() ? QString() : u"حدث خطأ:\n"_s + m_error);
    if (!m_profile)
        return;
    const _CompleteStudentProfile &profile = *m_profile;
    // Widgets made here get the widget that holds the card layout as parent, not the page itself.
    QWidget *host = m_cards->parentWidget();

    m_cards->addWidget(_studentInfoCard(profile));

    auto *exportButton =
        new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"تصدير التقرير الكامل PDF"_s, host);
    exportButton->setObjectName(u"studentDetailsExport"_s);
    DovraneTheme::setVariant(exportButton, u"filled"_s);
    // The click reads m_profile at that moment. Capturing the local reference instead would leave
    // it pointing at data that a later load replaces.
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (m_profile)
            QCoro::connect(_exportPdf(*m_profile), this, [] {});
    });
    m_cards->addWidget(exportButton);

    auto *header = new QWidget(host);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 6, 0, 0);
    headerRow->setSpacing(8);
    auto *book = new QLabel(header);
    book->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(20, 20));
    headerRow->addWidget(book);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"ملخص المواد"_s, header, 1.1);
    heading->setObjectName(u"studentDetailsSubjectsTitle"_s);
    headerRow->addWidget(heading, 1);
    headerRow->addWidget(detailsChip(QString::number(profile.subjects.size()) + u" مادة"_s,
                                     u"studentDetailsSubjectCount"_s, header));
    m_cards->addWidget(header);

    if (profile.subjects.isEmpty()) {
        QLabel *none = NorvoWidgetKit::centredLabel(u"لا توجد مواد مرتبطة بهذا الطالب"_s,
                                                    u"studentDetailsNoSubjectsText"_s, nullptr);
        m_cards->addWidget(detailsCard(none, u"studentDetailsNoSubjects"_s));
    }
    for (int i = 0; i < profile.subjects.size(); ++i)
        m_cards->addWidget(_subjectCard(profile.subjects.at(i), i));
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    m_cards->addStretch(1);
}

QWidget *ManagerStudentDetailsPage::_studentInfoCard(const _CompleteStudentProfile &profile)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"معلومات الطالب"_s, content, 1.1);
    heading->setObjectName(u"studentDetailsInfoTitle"_s);
    column->addWidget(heading);
    column->addWidget(detailsDivider(content));
    const QList<std::tuple<QString, QString, QString>> lines{
        {u"الاسم"_s, profile.fullName, u"studentDetailsName"_s},
        {u"المدرسة"_s, profile.schoolName, u"studentDetailsSchool"_s},
        {u"الصف"_s, profile.gradeName, u"studentDetailsGrade"_s},
        {u"الشعبة"_s, detailsSectionOf(profile), u"studentDetailsSection"_s},
        {u"الملاحظات"_s, profile.note, u"studentDetailsNote"_s},
    };
    // Lines without a value are skipped, so a student without a school or note gets a shorter
    // card.
    for (const auto &[label, value, name] : lines) {
        if (QLabel *line = detailsInfoLine(label, value, name, content))
            column->addWidget(line);
    }
    return detailsCard(content, u"studentDetailsInfo"_s);
}

QWidget *ManagerStudentDetailsPage::_subjectCard(const _SubjectProfile &subject, int index)
{
    // The index keeps object names unique between cards: the first subject gives studentSubject_0,
    // studentSubject_0Toggle, studentSubject_0Body and so on. It is the position after sorting, so
    // a refresh can give the same name to another subject.
    const QString name = u"studentSubject_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The header opens and closes the card.
    auto *toggle = new QToolButton(content);
    toggle->setObjectName(name + u"Toggle"_s);
    toggle->setAutoRaise(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::NoArrow);
    // The button has no text or icon of its own; its visible content is the badge, title and arrow
    // placed in this inner layout.
    auto *toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(4, 4, 4, 4);
    toggleRow->setSpacing(10);
    auto *avatar = new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogContentsView), QColor(kDetailsNavy),
                                        38, toggle);
    // The badge, title and arrow all let mouse events through, so a click on any of them reaches
    // the button underneath.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggleRow->addWidget(avatar);
    QLabel *title = NorvoWidgetKit::boldLabel(subject.name, toggle, 1.05);
    title->setObjectName(name + u"Name"_s);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggleRow->addWidget(title, 1);
    auto *arrow = new QLabel(toggle);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggleRow->addWidget(arrow);
    // A tool button derives its size from its own text and icon, not from a layout placed inside
    // it, so without this the header could be squeezed below its content.
    toggle->setMinimumHeight(50);
    column->addWidget(toggle);

    auto *details = new QWidget(content);
    details->setObjectName(name + u"Body"_s);
    auto *detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(6);

    auto *chips = new QWidget(details);
    auto *chipsGrid = new QGridLayout(chips);
    chipsGrid->setContentsMargins(0, 0, 0, 0);
    chipsGrid->setSpacing(6);
    const QStringList chipNames{u"Lessons"_s, u"Present"_s, u"Absent"_s, u"Excused"_s, u"Prepared"_s, u"NotPrepared"_s};
    const QList<std::pair<QString, int>> counts = detailsCounts(subject);
    // Three chips to a row: index 4 goes to row 1, column 1, so six counts fill two rows.
    for (int i = 0; i < counts.size(); ++i)
        chipsGrid->addWidget(detailsChip(counts.at(i).first + u": "_s + QString::number(counts.at(i).second),
                                         name + chipNames.at(i), chips),
                             i / 3, i % 3);
    detailsColumn->addWidget(chips);

    const QList<MarkRow> rows = buildSimpleMarksRows(subject.marks);
    if (rows.isEmpty()) {
        QLabel *none = NorvoWidgetKit::label(kDetailsNoMarks, name + u"NoMarks"_s, details);
        none->setStyleSheet(u"color: %1;"_s.arg(QColor(kDetailsMuted).name()));
        detailsColumn->addWidget(
            detailsIconLine(style()->standardIcon(QStyle::SP_FileDialogDetailedView), none, details));
    }
    // All mark lines of a card share one object name, so a search by that name returns a list in
    // row order.
    for (const MarkRow &row : rows) {
        if (QLabel *line = detailsInfoLine(row.label, row.value, name + u"Mark"_s, details))
            detailsColumn->addWidget(line);
    }

    if (!subject.behaviour.isEmpty()) {
        detailsColumn->addWidget(detailsDivider(details));
        QLabel *behaviourTitle = NorvoWidgetKit::boldLabel(u"السلوك والملاحظات"_s, details);
        behaviourTitle->setObjectName(name + u"BehaviourTitle"_s);
        detailsColumn->addWidget(behaviourTitle);
        // At most five notes are shown, the newest ones given the sort order: seven notes show the
        // first five, two show both.
        const int shown = int(qMin<qsizetype>(5, subject.behaviour.size()));
        for (int i = 0; i < shown; ++i) {
            const _BehaviorEntry &entry = subject.behaviour.at(i);
            auto *texts = new QWidget(details);
            auto *textColumn = new QVBoxLayout(texts);
            textColumn->setContentsMargins(0, 0, 0, 0);
            textColumn->setSpacing(2);
            QLabel *date = NorvoWidgetKit::boldLabel(
                entry.date.trimmed().isEmpty() ? u"تاريخ غير محدد"_s : entry.date, texts);
            date->setObjectName(name + u"NoteDate"_s);
            // A date alone is left-to-right text: kept at the start of the line all the same.
            date->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
            textColumn->addWidget(date);
            QLabel *note = NorvoWidgetKit::label(entry.note.trimmed().isEmpty() ? u"لا توجد ملاحظة"_s : entry.note,
                                                 name + u"NoteText"_s, texts);
            note->setStyleSheet(u"color: %1;"_s.arg(QColor(kDetailsMuted).name()));
            textColumn->addWidget(note);
            detailsColumn->addWidget(
                detailsIconLine(style()->standardIcon(QStyle::SP_FileDialogInfoView), texts, details));
        }
    }
    details->setVisible(false);
    column->addWidget(details);

    // Body and arrow change together here, so the arrow cannot disagree with what is shown. The
    // captured widgets belong to the same card, and the connection below ends when the body is
    // destroyed.
    const auto showOpen = [arrow, details, this](bool open) {
        details->setVisible(open);
        arrow->setPixmap(style()->standardIcon(open ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown).pixmap(16, 16));
    };
    // Every card starts closed; this call also gives the arrow its first picture.
    showOpen(false);
    // isHidden() reports the body's own state. isVisible() would also be false when a parent is
    // hidden, and could then open a body that is already open.
    connect(toggle, &QToolButton::clicked, details, [details, showOpen] { showOpen(details->isHidden()); });

    QWidget *card = detailsCard(content, name);
    card->setProperty("subjectName", subject.name);
    return card;
}
