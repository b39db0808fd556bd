#pragma once

#include "exam_results/exam_result_cards_pdf_service.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLayout;

// One student's results on the grades page: the header with the name, the raised subjects and the
// card's buttons, one compact line per subject, and the result chips. Tapping the card selects it
// when it is selectable.
class ExamStudentResultCard : public QWidget
{
    Q_OBJECT
public:
    // onSelect and onEditDecision may be empty: no selection on tap, no edit button.
    ExamStudentResultCard(ExamResultCardData data, bool selectable, bool selected, std::function<void()> onSelect,
                          std::function<void()> onPrint, std::function<void()> onEditDecision,
                          QWidget *parent = nullptr);
    ~ExamStudentResultCard() override;

    const ExamResultCardData &data() const { return m_data; }
    bool isSelectable() const { return m_selectable; }
    bool isSelected() const { return m_selected; }
    bool offersDecisionEdit() const { return bool(m_onEditDecision); }

    // The raised subjects as "name +points", joined by the separator (rows raised by 1 point or more).
    static QString raisedSubjectsText(const ExamResultCardData &data, const QString &separator);
    // A mark as its number, or "-".
    static QString markText(std::optional<int> value);

private:
    // The header's and the footer's rows, their widgets made in parent.
    QLayout *header(QWidget *parent);
    QWidget *subjectsBox(QWidget *parent);
    QLayout *footer(QWidget *parent);

    const ExamResultCardData m_data;
    const bool m_selectable;
    const bool m_selected;
    const std::function<void()> m_onSelect;
    const std::function<void()> m_onPrint;
    const std::function<void()> m_onEditDecision;
};
