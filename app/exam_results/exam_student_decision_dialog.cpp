/*
 * Lets the user choose which of a student's subjects receive decision points and in which order.
 * The ordered list m_selection is the single source of the state: toggling, moving and clearing
 * edit it and then call changed. That method has ExamDecisionService work out the grants from the
 * full budget, redraws the cards and emits selectionChanged. The badges, arrows, tick boxes and
 * remaining points are derived from the list and the grants, and never read back.
 */
#include "exam_results/exam_student_decision_dialog.h"

#include "dovrane_theme.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kStudentDecisionGreen(0x2E, 0x7D, 0x32);
const QColor kStudentDecisionRed(0xC6, 0x28, 0x28);
const QColor kStudentDecisionGrey(0x6B, 0x77, 0x85);

// Sets the colour and also stores the tone's name as a property, so the state can be read from the
// label without parsing its style sheet.
void studentDecisionTone(QLabel *label, const QString &tone, const QColor &colour)
{
    label->setProperty("tone", tone);
    label->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
}

QToolButton *studentDecisionArrow(QStyle::StandardPixmap icon, const QString &tip, const QString &objectName,
                                  QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ExamStudentDecisionView::ExamStudentDecisionView(QList<ExamDecisionService::StudentEntry> entries, int points,
                                                 QWidget *parent)
    : QWidget(parent), m_entries(std::move(entries)), m_points(points)
{
    setObjectName(u"examStudentDecisionView"_s);
    // Subjects already raised start out selected, in the order of the entries, so the view opens
    // on the decision as it stands.
    for (const auto &entry : m_entries) {
        if (entry.applied)
            m_selection << entry.recordId;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *budget = new QWidget(this);
    budget->setObjectName(u"examStudentDecisionBudget"_s);
    budget->setStyleSheet(u"#examStudentDecisionBudget { background: #EEF5FC; border: 1px solid #C9DDF0;"
                          " border-radius: 12px; }"_s);
    auto *budgetRow = new QHBoxLayout(budget);
    budgetRow->setContentsMargins(14, 10, 14, 10);
    QLabel *pointsLabel = NorvoWidgetKit::boldLabel(u"الرصيد: "_s + QString::number(m_points), budget);
    pointsLabel->setObjectName(u"examStudentDecisionPoints"_s);
    budgetRow->addWidget(pointsLabel);
    budgetRow->addStretch(1);
    m_remaining = NorvoWidgetKit::boldLabel(QString(), budget);
    m_remaining->setObjectName(u"examStudentDecisionRemaining"_s);
    budgetRow->addWidget(m_remaining);
    column->addWidget(budget);

    column->addWidget(NorvoWidgetKit::label(
        u"حدد المواد بالترتيب المطلوب. إذا لم يكفِ الرصيد للوصول بالمادة إلى 50 فلن تحصل على أي درجة وتبقى درجتها الأصلية."_s,
        u"examStudentDecisionNote"_s, this));

    for (const auto &entry : m_entries) {
        // The handlers below capture this copy of the id rather than the entry, and look up its
        // place in the selection when they run, so reordering does not make them stale.
        const QString id = entry.recordId;
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);

        Card card;
        card.badge = new QLabel(body);
        card.badge->setObjectName(u"examStudentDecisionBadge_"_s + id);
        card.badge->setAlignment(Qt::AlignCenter);
        card.badge->setFixedSize(32, 32);
        row->addWidget(card.badge, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(body);
        name->setObjectName(u"examStudentDecisionSubject_"_s + id);
        name->setTextFormat(Qt::PlainText);
        name->setFont(NorvoWidgetKit::bold(name->font()));
        name->setMinimumWidth(60);
        // One line, cut at the end when the card is narrow.
        name->setText(name->fontMetrics().elidedText(entry.subjectName, Qt::ElideRight, 300));
        name->setToolTip(entry.subjectName);
        texts->addWidget(name);
        card.detail = new QLabel(body);
        card.detail->setObjectName(u"examStudentDecisionDetail_"_s + id);
        card.detail->setTextFormat(Qt::PlainText);
        texts->addWidget(card.detail);
        row->addLayout(texts, 1);

        card.up = studentDecisionArrow(QStyle::SP_ArrowUp, u"للأعلى"_s, u"examStudentDecisionUp_"_s + id, body);
        card.down = studentDecisionArrow(QStyle::SP_ArrowDown, u"للأسفل"_s, u"examStudentDecisionDown_"_s + id, body);
        row->addWidget(card.up, 0, Qt::AlignVCenter);
        row->addWidget(card.down, 0, Qt::AlignVCenter);
        connect(card.up, &QToolButton::clicked, this, [this, id] { move(id, -1); });
        connect(card.down, &QToolButton::clicked, this, [this, id] { move(id, 1); });

        card.check = new QCheckBox(body);
        card.check->setObjectName(u"examStudentDecisionCheck_"_s + id);
        card.check->setCursor(Qt::PointingHandCursor);
        // The box shows the selection; a click on it asks for the change like a tap on the card.
        connect(card.check, &QCheckBox::clicked, this, [this, id] { toggle(id); });
        row->addWidget(card.check, 0, Qt::AlignVCenter);

        auto *frame = new DovraneWatermarkCard(body, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 16,
                                               [this, id] { toggle(id); });
        frame->setObjectName(u"examStudentDecisionCard_"_s + id);
        column->addWidget(frame);
        // Each card is registered under its record id, which toggle uses to recognise known ids
        // and redraw to find the widgets.
        m_cards.insert(id, card);
    }
    column->addStretch(1);
    // Runs once all the cards are registered, and fills in the badges, details and remaining
    // points that were left blank above.
    changed();
}

// The budget less the sum of the current grants: with 10 points and grants of 4 and 5, 1 is left.
// A selected subject that was granted nothing does not lower it.
int ExamStudentDecisionView::remaining() const
{
    int granted = 0;
    for (int grant : m_grants)
        granted += grant;
    return m_points - granted;
}

void ExamStudentDecisionView::toggle(const QString &recordId)
{
    if (!m_cards.contains(recordId))
        return;
    // removeOne returns false when the id was not selected, and it is then added at the end.
    // Unticking and ticking a subject again therefore moves it to the last place, which can change
    // who gets points.
    if (!m_selection.removeOne(recordId))
        m_selection << recordId;
    changed();
}

// Swaps a selected subject with its neighbour, with step -1 for earlier and 1 for later. In the
// order A, B, C, moving C by -1 goes from index 2 to 1 and gives A, C, B.
void ExamStudentDecisionView::move(const QString &recordId, int step)
{
    const qsizetype from = m_selection.indexOf(recordId);
    const qsizetype to = from + step;
    // An unselected id has from = -1, and a step of 1 would turn that into the valid index 0, so
    // from needs its own check. The other two tests stop a move past either end.
    if (from < 0 || to < 0 || to >= m_selection.size())
        return;
    m_selection.move(from, to);
    changed();
}

void ExamStudentDecisionView::clearSelection()
{
    m_selection.clear();
    changed();
}

void ExamStudentDecisionView::changed()
{
    // The grants are worked out again from the whole budget on every change, because the order
    // decides who is served. They must be set before redraw, which reads them, and the signal
    // comes last so that listeners find the new state.
    m_grants = ExamDecisionService::grants(m_entries, m_selection, m_points);
    redraw();
    Q_EMIT selectionChanged();
}

void ExamStudentDecisionView::redraw()
{
    m_remaining->setText(u"المتبقي: "_s + QString::number(remaining()));
    for (const auto &entry : m_entries) {
        // Every entry needs its card by now: on a missing key, operator[] would insert an empty
        // card whose pointers the lines below would use.
        const Card &card = m_cards[entry.recordId];
        const qsizetype position = m_selection.indexOf(entry.recordId);
        const bool selected = position >= 0;
        // A subject missing from the grants reads as 0, which takes the branch for no points.
        const int grant = m_grants.value(entry.recordId);

        card.badge->setText(selected ? QString::number(position + 1) : u"+"_s);
        card.badge->setStyleSheet(
            selected ? u"background: %1; color: white; border-radius: 16px; font-weight: bold;"_s.arg(
                           QColor(DovraneTheme::blue).name())
                     : u"background: #EEF2F6; color: %1; border-radius: 16px; font-weight: bold;"_s.arg(
                           kStudentDecisionGrey.name()));

        const QString original = u"الدرجة "_s + QString::number(entry.originalFinal);
        // A granted subject with an original of 46 and a grant of 4 reads "46 → 50 (+4)" in green.
        if (grant >= 1) {
            card.detail->setText(original + u" → 50 (+"_s + QString::number(grant) + u')');
            studentDecisionTone(card.detail, u"green"_s, kStudentDecisionGreen);
        } else {
            // Without a grant the line shows the points needed. Red marks a subject that was
            // selected but got none, grey one that was not selected.
            card.detail->setText(original + u" • يحتاج "_s + QString::number(entry.need));
            if (selected)
                studentDecisionTone(card.detail, u"red"_s, kStudentDecisionRed);
            else
                studentDecisionTone(card.detail, u"grey"_s, kStudentDecisionGrey);
        }

        card.up->setVisible(selected);
        card.down->setVisible(selected);
        // The first subject cannot go up nor the last one down, so a lone selected subject shows
        // both arrows disabled.
        card.up->setEnabled(selected && position > 0);
        card.down->setEnabled(selected && position < m_selection.size() - 1);
        // setChecked does not emit clicked, the signal connected to toggle, so redrawing the boxes
        // does not change the selection again.
        card.check->setChecked(selected);
    }
}
