/*
 * Builds one student's result card as nested Qt widgets: a header, a framed list of subject lines,
 * and a footer with the verdict. The constructor applies one style sheet to the card, makes the
 * watermark frame, then has the three builder methods fill the frame's column from the stored
 * result data. Colours reach the labels through object names that the sheet selects, so names and
 * sheet must change together. The data and the callbacks are const and the widgets are filled only
 * once, so showing other data or another selection state means making a new card. Clicks leave the
 * card through the callbacks given to the constructor.
 */
#include "exam_results/exam_student_result_card.h"

#include "committee/exam_committee_clamped_text.h"
#include "dovrane_theme.h"
#include "exam_results/exam_grade_values.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_style_icons.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark.h"
#include "widgets/dovrane_watermark_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The card's looks, by object name, in one sheet: a sheet of its own on each of a card's sixty-odd
// labels is parsed and matched label by label, which a page of fifty cards pays for in a second.
const QString &examResultCardSheet()
{
    // Built on the first call and kept for the life of the program, so later cards reuse the same
    // string. A selector here works only while some widget carries exactly that object name; a
    // renamed label silently falls back to the default look.
    static const QString sheet = uR"(
QLabel#examResultMarkFirst, QLabel#examResultMarkMid, QLabel#examResultMarkSecond, QLabel#examResultMarkPursuit,
QLabel#examResultMarkFinalExam { background: #F2F5F9; color: #33414F; border-radius: 6px; padding: 2px 6px; }
QLabel#examResultFinal { background: #E8F1FB; color: #155FA0; border-radius: 6px; padding: 2px 6px; font-weight: bold; }
QLabel#examResultCardResult, QLabel#examResultCardDecisionChip {
    background: #EEF3F8; color: #0C3152; border-radius: 6px; padding: 2px 6px; font-weight: bold; }
QFrame#examResultDecided { background: #FDECEC; border-radius: 6px; }
QLabel#examResultBeforeDecision { color: #C62828; }
QLabel#examResultAfterDecision { color: #167A3F; }
QLabel#examResultCardInfo { color: #6B7785; }
QFrame#examResultCardRaisedBox { background: #0C3152; border-radius: 8px; }
QFrame#examResultCardSubjects { background: #FAFBFD; border: 1px solid #E4EAF0; border-radius: 10px; }
QLabel#examResultCardFailed { color: #C62828; }
)"_s;
    return sheet;
}

// A small rounded box of text on a tinted ground (the card's sheet gives each name its colours).
QLabel *examResultBox(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *box = NorvoWidgetKit::label(text, objectName, parent);
    // A box stays on one line, so when space runs out the flow layout can move it whole to the
    // next row instead of breaking a mark away from its label.
    box->setWordWrap(false);
    return box;
}

// Lays out one subject as a fixed-width name followed by boxes that wrap in the remaining width.
// The last item is the final average, shown either as one box or, after a decision, as the old
// mark, an arrow and the new mark.
QWidget *examResultSubjectLine(const ExamResultSubjectRow &row, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(u"examResultSubjectRow"_s);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);

    auto *name = new ExamCommitteeClampedText(row.subjectName, NorvoWidgetKit::bold(line->font()),
                                              QColor::fromRgba(DovraneTheme::navy), 2, 0, line);
    name->setObjectName(u"examResultSubjectName"_s);
    // The fixed width lines the boxes up from one subject to the next: they start 72 + 8 = 80
    // pixels from the line's leading edge, however long the subject's name is.
    name->setFixedWidth(72);
    layout->addWidget(name, 0, Qt::AlignTop);

    // The boxes flow in the line itself.
    auto *flow = new NorvoFlowLayout(nullptr, 4);
    // The five marks in display order. A mark without a value still gets its box, with "-" in it,
    // so the subject lines keep the same sequence of boxes. The name in the last field must be one
    // that the sheet selects, or the box loses its tint.
    const struct
    {
        QString label;
        std::optional<int> value;
        QString name;
    } marks[] = {
        {u"ف1"_s, row.firstSemesterAverage, u"examResultMarkFirst"_s},
        {u"نصف"_s, row.midYear, u"examResultMarkMid"_s},
        {u"ف2"_s, row.secondSemesterAverage, u"examResultMarkSecond"_s},
        {u"سعي"_s, row.annualPursuit, u"examResultMarkPursuit"_s},
        {u"نهائي"_s, row.finalExam, u"examResultMarkFinalExam"_s},
    };
    for (const auto &mark : marks)
        flow->addWidget(examResultBox(mark.label + u' ' + ExamStudentResultCard::markText(mark.value), mark.name, line));

    // With a decision applied, an original average of 45 and a final one of 50 read as a
    // struck-out 45, the arrow and 50, together in one tinted frame so that wrapping cannot
    // separate them. Without an original average the frame starts at the arrow.
    if (row.decisionApplied) {
        auto *result = new QFrame(line);
        result->setObjectName(u"examResultDecided"_s);
        auto *resultRow = new QHBoxLayout(result);
        resultRow->setContentsMargins(6, 2, 6, 2);
        resultRow->setSpacing(4);
        if (row.originalFinalAverage) {
            QLabel *before = NorvoWidgetKit::label(QString::number(*row.originalFinalAverage),
                                                   u"examResultBeforeDecision"_s, result);
            before->setWordWrap(false);
            // A widget's font can't be changed in place, so a copy gets the strike-out and is set
            // back. The red comes from the sheet, by the label's object name.
            QFont struck = before->font();
            struck.setStrikeOut(true);
            before->setFont(struck);
            resultRow->addWidget(before);
        }
        QLabel *arrow = NorvoWidgetKit::label(u"→"_s, u"examResultDecisionArrow"_s, result);
        arrow->setWordWrap(false);
        resultRow->addWidget(arrow);
        QLabel *after = NorvoWidgetKit::boldLabel(ExamStudentResultCard::markText(row.finalAverage), result);
        // The name is given after making the label because boldLabel takes none; the sheet's green
        // for the new mark depends on it.
        after->setObjectName(u"examResultAfterDecision"_s);
        resultRow->addWidget(after);
        flow->addWidget(result);
    } else {
        flow->addWidget(
            examResultBox(u"النتيجة "_s + ExamStudentResultCard::markText(row.finalAverage), u"examResultFinal"_s, line));
    }
    // The stretch gives the boxes the width left beside the name. Adding the flow here also gives
    // it an owner, since it was made without a parent.
    layout->addLayout(flow, 1);
    return line;
}

// The thin line between two subject lines, drawn as a frame's line is. A widget of its own draws it
// cheaper than a frame, which the style sheet styles on making.
class ExamResultDivider : public QWidget
{
public:
    explicit ExamResultDivider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"examResultSubjectDivider"_s);
        // Three pixels leave one clear row above and one below the line: paintEvent gets y = 3 / 2
        // = 1, the middle row.
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(QColor(0xE4, 0xEA, 0xF0), 1));
        const int y = height() / 2;
        painter.drawLine(QPoint(0, y), QPoint(width(), y));
    }
};

QLabel *examResultChip(const QString &text, const QString &objectName, QWidget *parent)
{
    return examResultBox(text, objectName, parent);
}

} // namespace

// The arguments are moved into the members first, so the body must read m_data, m_selected and
// m_onSelect and not the emptied parameters.
ExamStudentResultCard::ExamStudentResultCard(ExamResultCardData data, bool selectable, bool selected,
                                             std::function<void()> onSelect, std::function<void()> onPrint,
                                             std::function<void()> onEditDecision, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_selectable(selectable), m_selected(selected),
      m_onSelect(std::move(onSelect)), m_onPrint(std::move(onPrint)), m_onEditDecision(std::move(onEditDecision))
{
    setObjectName(u"examStudentResultCard"_s);
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(examResultCardSheet());

    // The frame first, every part then made in its place: a part moved into another parent
    // afterwards has each of its labels styled again, which a page of many cards pays for in
    // seconds. The parts sit in the frame's own column, without boxes of their own: every widget
    // between a label and the page makes the label dearer to style.
    const std::optional<QColor> border =
        m_selected ? std::optional(QColor::fromRgba(DovraneTheme::gold)) : std::nullopt;
    // The frame receives m_onSelect whatever m_selectable says, as that flag only decides whether
    // the radio button is made. A caller that wants no action on a tap has to pass an empty
    // onSelect.
    auto *frame = new DovraneWatermarkCard(nullptr, QMargins(14, 12, 14, 12), Qt::white, border, 18, m_onSelect,
                                           0.035, 112, this);
    frame->setObjectName(u"examResultCardFrame"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // The frame's own layout must be a QBoxLayout, because the header and footer are added to it
    // as nested layouts and the cast gives null for another kind.
    auto *column = qobject_cast<QBoxLayout *>(frame->layout());
    column->setSpacing(10);
    // The builders make their widgets directly in the frame, while the layouts they return have no
    // owner until this column takes them. Header, subjects and footer appear in the order they are
    // added.
    column->addLayout(header(frame));
    column->addWidget(subjectsBox(frame));
    column->addLayout(footer(frame));
}

ExamStudentResultCard::~ExamStudentResultCard() = default;

QString ExamStudentResultCard::raisedSubjectsText(const ExamResultCardData &data, const QString &separator)
{
    QStringList parts;
    for (const ExamResultSubjectRow &row : data.subjects) {
        // A row counts only when the decision was applied and added at least one point. With 5
        // points on one subject and 0 on another, the text names the first with " +5" and leaves
        // the second out; with no such row it is empty.
        if (row.decisionApplied && row.decisionPointsApplied >= 1)
            parts << row.subjectName + u" +"_s + QString::number(row.decisionPointsApplied);
    }
    return parts.join(separator);
}

QString ExamStudentResultCard::markText(std::optional<int> value)
{
    // Only a missing value becomes "-"; a mark of 0 is a real result and prints as "0".
    return value ? QString::number(*value) : u"-"_s;
}

QLayout *ExamStudentResultCard::header(QWidget *frame)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);

    auto *cap = new QLabel(frame);
    cap->setObjectName(u"examResultCardCap"_s);
    cap->setFixedSize(52, 52);
    const QPixmap emblem = DovraneWatermark::emblem();
    // Without an emblem the label stays blank but keeps its 52 by 52 place, so the titles don't
    // shift. Scaling keeps the proportions: a 100 by 50 picture becomes 52 by 26.
    if (!emblem.isNull())
        cap->setPixmap(emblem.scaled(52, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(cap, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *school = NorvoWidgetKit::boldLabel(u"مدارس الدوفران الأهلية"_s, frame);
    school->setObjectName(u"examResultCardSchool"_s);
    titles->addWidget(school);
    auto *name = new ExamCommitteeClampedText(m_data.studentName, NorvoWidgetKit::bold(font()),
                                              QColor::fromRgba(DovraneTheme::navy), 1, 0, frame);
    name->setObjectName(u"examResultCardName"_s);
    titles->addWidget(name);
    // The year's two numbers keep their order inside the Arabic line.
    QLabel *info = NorvoWidgetKit::label(m_data.gradeName + u" • شعبة "_s + m_data.sectionName + u" • "_s
                                             + NorvoWidgetKit::leftToRightIsolate(m_data.academicYear),
                                         u"examResultCardInfo"_s, frame);
    titles->addWidget(info);
    row->addLayout(titles, 1);

    auto *side = new QWidget(frame);
    // The fixed width keeps long lists of raised subjects from taking room from the name, which
    // gets the stretch of the row.
    side->setFixedWidth(132);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(6);
    if (m_data.hasDecision()) {
        auto *raised = new ExamCommitteeClampedText(raisedSubjectsText(m_data, u" • "_s), font(),
                                                    QColor(0xF4, 0xF7, 0xFB), 2, 0, side);
        raised->setObjectName(u"examResultCardRaised"_s);
        auto *raisedBox = new QFrame(side);
        raisedBox->setObjectName(u"examResultCardRaisedBox"_s);
        auto *raisedLayout = new QVBoxLayout(raisedBox);
        raisedLayout->setContentsMargins(8, 4, 8, 4);
        raisedLayout->addWidget(raised);
        sideColumn->addWidget(raisedBox);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // The leading stretch pushes the buttons to the far end, so they stay there whether one, two
    // or three of them are made.
    buttons->addStretch(1);
    // An empty callback means no edit button, which is why the click handler can call it without a
    // test. The print button is always made, so its handler tests the callback instead.
    if (m_onEditDecision) {
        auto *edit = new QToolButton(side);
        edit->setObjectName(u"examResultCardEdit"_s);
        edit->setIcon(NorvoStyleIcons::icon(QStyle::SP_FileDialogDetailedView));
        edit->setToolTip(u"تعديل توزيع القرار"_s);
        edit->setAutoRaise(true);
        edit->setCursor(Qt::PointingHandCursor);
        connect(edit, &QToolButton::clicked, this, [this] { m_onEditDecision(); });
        buttons->addWidget(edit);
    }
    auto *print = new QToolButton(side);
    print->setObjectName(u"examResultCardPrint"_s);
    print->setIcon(NorvoStyleIcons::icon(QStyle::SP_FileIcon));
    print->setToolTip(m_data.hasDecision() ? u"طباعة النتيجة بعد القرار"_s : u"طباعة النتيجة"_s);
    print->setAutoRaise(true);
    print->setCursor(Qt::PointingHandCursor);
    connect(print, &QToolButton::clicked, this, [this] {
        if (m_onPrint)
            m_onPrint();
    });
    buttons->addWidget(print);
    if (m_selectable) {
        auto *select = new QRadioButton(side);
        select->setObjectName(u"examResultCardSelect"_s);
        select->setChecked(m_selected);
        // Choosing the mark selects; it is never taken off by a click of its own.
        connect(select, &QRadioButton::clicked, this, [this, select] {
            select->setChecked(true);
            if (m_onSelect)
                m_onSelect();
        });
        buttons->addWidget(select);
    }
    sideColumn->addLayout(buttons);
    row->addWidget(side, 0, Qt::AlignTop);
    return row;
}

QWidget *ExamStudentResultCard::subjectsBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"examResultCardSubjects"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_data.subjects.size(); ++i) {
        // Dividers go before every line but the first: three subjects give two dividers, and none
        // hangs at the top or bottom.
        if (i > 0) {
            column->addWidget(new ExamResultDivider(box));
        }
        column->addWidget(examResultSubjectLine(m_data.subjects.at(i), box));
    }
    // An empty QFrame would still draw its border and background, so the box is hidden when there
    // are no subjects.
    if (m_data.subjects.isEmpty())
        box->hide();
    return box;
}

QLayout *ExamStudentResultCard::footer(QWidget *frame)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const bool noVerdict = m_data.result == ExamGradeValues::kNoVerdict;
    // A supplementary result and a missing verdict both count as still open and get the reload
    // icon; any other result gets the tick, whatever the result says.
    const bool pending = m_data.result == ExamGradeValues::kSupplementary || noVerdict;
    auto *iconLabel = new QLabel(frame);
    iconLabel->setObjectName(pending ? u"examResultCardPendingIcon"_s : u"examResultCardCheckIcon"_s);
    iconLabel->setPixmap(
        NorvoStyleIcons::icon(pending ? QStyle::SP_BrowserReload : QStyle::SP_DialogApplyButton).pixmap(16, 16));
    row->addWidget(iconLabel);
    // No verdict reads as the subject lines' own "النتيجة -".
    row->addWidget(examResultChip(noVerdict ? u"النتيجة "_s + m_data.result : m_data.result,
                                  u"examResultCardResult"_s, frame));
    if (m_data.hasDecision())
        row->addWidget(examResultChip(u"استفاد من القرار"_s, u"examResultCardDecisionChip"_s, frame));
    // This gap and the list of failed subjects both have stretch 1, so they share the spare width;
    // without failed subjects the gap alone keeps the chips together at the start.
    row->addStretch(1);
    const QStringList failed = m_data.failedSubjects();
    if (!failed.isEmpty()) {
        QLabel *text = NorvoWidgetKit::label(u"مكمل: "_s + failed.join(u"، "_s), u"examResultCardFailed"_s, frame);
        row->addWidget(text, 1);
    }
    return row;
}
