#include "exam_results/exam_student_result_card.h"

#include "committee/exam_committee_clamped_text.h"
#include "dovrane_theme.h"
#include "exam_results/exam_grade_values.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark.h"
#include "widgets/dovrane_watermark_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kResultCardGrey = 0xFF6B7785;
constexpr QRgb kResultCardRed = 0xFFC62828;

// A small rounded box of text on a tinted ground.
QLabel *examResultBox(const QString &text, const QString &objectName, const QString &ground, const QString &colour,
                      QWidget *parent, bool bold = false)
{
    QLabel *box = NorvoWidgetKit::label(text, objectName, parent);
    box->setWordWrap(false);
    box->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 6px; %3 }"_s.arg(
        ground, colour, bold ? u"font-weight: bold;"_s : QString()));
    return box;
}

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
    name->setFixedWidth(72);
    layout->addWidget(name, 0, Qt::AlignTop);

    auto *boxes = new QWidget(line);
    auto *flow = new NorvoFlowLayout(boxes, 4);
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
        flow->addWidget(examResultBox(mark.label + u' ' + ExamStudentResultCard::markText(mark.value), mark.name,
                                      u"#F2F5F9"_s, u"#33414F"_s, boxes));

    if (row.decisionApplied) {
        auto *result = new QFrame(boxes);
        result->setObjectName(u"examResultDecided"_s);
        result->setStyleSheet(u"QFrame#examResultDecided { background: #FDECEC; border-radius: 6px; }"_s);
        auto *resultRow = new QHBoxLayout(result);
        resultRow->setContentsMargins(6, 2, 6, 2);
        resultRow->setSpacing(4);
        if (row.originalFinalAverage) {
            QLabel *before = NorvoWidgetKit::label(QString::number(*row.originalFinalAverage),
                                                   u"examResultBeforeDecision"_s, result);
            before->setWordWrap(false);
            QFont struck = before->font();
            struck.setStrikeOut(true);
            before->setFont(struck);
            before->setStyleSheet(u"color: #C62828;"_s);
            resultRow->addWidget(before);
        }
        QLabel *arrow = NorvoWidgetKit::label(u"→"_s, u"examResultDecisionArrow"_s, result);
        arrow->setWordWrap(false);
        resultRow->addWidget(arrow);
        QLabel *after = NorvoWidgetKit::boldLabel(ExamStudentResultCard::markText(row.finalAverage), result);
        after->setObjectName(u"examResultAfterDecision"_s);
        after->setStyleSheet(u"color: #167A3F;"_s);
        resultRow->addWidget(after);
        flow->addWidget(result);
    } else {
        flow->addWidget(examResultBox(u"النتيجة "_s + ExamStudentResultCard::markText(row.finalAverage),
                                      u"examResultFinal"_s, u"#E8F1FB"_s, u"#155FA0"_s, boxes, true));
    }
    layout->addWidget(boxes, 1);
    return line;
}

QLabel *examResultChip(const QString &text, const QString &objectName, QWidget *parent)
{
    return examResultBox(text, objectName, u"#EEF3F8"_s, u"#0C3152"_s, parent, true);
}

} // namespace

ExamStudentResultCard::ExamStudentResultCard(ExamResultCardData data, bool selectable, bool selected,
                                             std::function<void()> onSelect, std::function<void()> onPrint,
                                             std::function<void()> onEditDecision, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_selectable(selectable), m_selected(selected),
      m_onSelect(std::move(onSelect)), m_onPrint(std::move(onPrint)), m_onEditDecision(std::move(onEditDecision))
{
    setObjectName(u"examStudentResultCard"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(header());
    column->addWidget(subjectsBox());
    column->addWidget(footer());

    const std::optional<QColor> border =
        m_selected ? std::optional(QColor::fromRgba(DovraneTheme::gold)) : std::nullopt;
    auto *frame = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, border, 18, m_onSelect);
    frame->setObjectName(u"examResultCardFrame"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

ExamStudentResultCard::~ExamStudentResultCard() = default;

QString ExamStudentResultCard::raisedSubjectsText(const ExamResultCardData &data, const QString &separator)
{
    QStringList parts;
    for (const ExamResultSubjectRow &row : data.subjects) {
        if (row.decisionApplied && row.decisionPointsApplied >= 1)
            parts << row.subjectName + u" +"_s + QString::number(row.decisionPointsApplied);
    }
    return parts.join(separator);
}

QString ExamStudentResultCard::markText(std::optional<int> value)
{
    return value ? QString::number(*value) : u"-"_s;
}

QWidget *ExamStudentResultCard::header()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *cap = new QLabel(header);
    cap->setObjectName(u"examResultCardCap"_s);
    cap->setFixedSize(52, 52);
    const QPixmap emblem = DovraneWatermark::emblem();
    if (!emblem.isNull())
        cap->setPixmap(emblem.scaled(52, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(cap, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *school = NorvoWidgetKit::boldLabel(u"مدارس الدوفران الأهلية"_s, header);
    school->setObjectName(u"examResultCardSchool"_s);
    titles->addWidget(school);
    auto *name = new ExamCommitteeClampedText(m_data.studentName, NorvoWidgetKit::bold(font()),
                                              QColor::fromRgba(DovraneTheme::navy), 1, 0, header);
    name->setObjectName(u"examResultCardName"_s);
    titles->addWidget(name);
    // The year's two numbers keep their order inside the Arabic line.
    QLabel *info = NorvoWidgetKit::label(m_data.gradeName + u" • شعبة "_s + m_data.sectionName + u" • "_s
                                             + NorvoWidgetKit::leftToRightIsolate(m_data.academicYear),
                                         u"examResultCardInfo"_s, header);
    info->setStyleSheet(u"color: #%1;"_s.arg(kResultCardGrey & 0xFFFFFF, 6, 16, QChar(u'0')));
    titles->addWidget(info);
    row->addLayout(titles, 1);

    auto *side = new QWidget(header);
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
        raisedBox->setStyleSheet(u"QFrame#examResultCardRaisedBox { background: #0C3152; border-radius: 8px; }"_s);
        auto *raisedLayout = new QVBoxLayout(raisedBox);
        raisedLayout->setContentsMargins(8, 4, 8, 4);
        raisedLayout->addWidget(raised);
        sideColumn->addWidget(raisedBox);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    if (m_onEditDecision) {
        auto *edit = new QToolButton(side);
        edit->setObjectName(u"examResultCardEdit"_s);
        edit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        edit->setToolTip(u"تعديل توزيع القرار"_s);
        edit->setAutoRaise(true);
        edit->setCursor(Qt::PointingHandCursor);
        connect(edit, &QToolButton::clicked, this, [this] { m_onEditDecision(); });
        buttons->addWidget(edit);
    }
    auto *print = new QToolButton(side);
    print->setObjectName(u"examResultCardPrint"_s);
    print->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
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
    return header;
}

QWidget *ExamStudentResultCard::subjectsBox()
{
    auto *box = new QFrame;
    box->setObjectName(u"examResultCardSubjects"_s);
    box->setStyleSheet(u"QFrame#examResultCardSubjects { background: #FAFBFD; border: 1px solid #E4EAF0;"
                       " border-radius: 10px; }"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_data.subjects.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(box);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: #E4EAF0;"_s);
            column->addWidget(divider);
        }
        column->addWidget(examResultSubjectLine(m_data.subjects.at(i), box));
    }
    if (m_data.subjects.isEmpty())
        box->hide();
    return box;
}

QWidget *ExamStudentResultCard::footer()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const bool pending = m_data.result == ExamGradeValues::kSupplementary;
    const QIcon icon = style()->standardIcon(pending ? QStyle::SP_BrowserReload : QStyle::SP_DialogApplyButton);
    auto *iconLabel = new QLabel(footer);
    iconLabel->setObjectName(pending ? u"examResultCardPendingIcon"_s : u"examResultCardCheckIcon"_s);
    iconLabel->setPixmap(icon.pixmap(16, 16));
    row->addWidget(iconLabel);
    row->addWidget(examResultChip(m_data.result, u"examResultCardResult"_s, footer));
    if (m_data.hasDecision())
        row->addWidget(examResultChip(u"استفاد من القرار"_s, u"examResultCardDecisionChip"_s, footer));
    row->addStretch(1);
    const QStringList failed = m_data.failedSubjects();
    if (!failed.isEmpty()) {
        QLabel *text = NorvoWidgetKit::label(u"مكمل: "_s + failed.join(u"، "_s), u"examResultCardFailed"_s, footer);
        text->setStyleSheet(u"color: #%1;"_s.arg(kResultCardRed & 0xFFFFFF, 6, 16, QChar(u'0')));
        row->addWidget(text, 1);
    }
    return footer;
}
