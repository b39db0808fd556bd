#pragma once

#include "exam_results/exam_decision_service.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

// The body of one student's distribution dialog: the budget and what is left of it, and one card
// per failing subject. The committee picks the subjects to raise and the order the budget is
// spent on them; every change recounts the grants and redraws the cards.
class ExamStudentDecisionView : public QWidget
{
    Q_OBJECT
public:
    ExamStudentDecisionView(QList<ExamDecisionService::StudentEntry> entries, int points, QWidget *parent = nullptr);

    const QList<ExamDecisionService::StudentEntry> &entries() const { return m_entries; }
    const QStringList &selection() const { return m_selection; }
    const QHash<QString, int> &grants() const { return m_grants; }
    int remaining() const;

    // Adds the record at the end of the selection, or takes it out when it is there.
    void toggle(const QString &recordId);
    // Moves the record one place up (-1) or down (+1) when that place lies inside the selection.
    void move(const QString &recordId, int step);
    void clearSelection();

Q_SIGNALS:
    void selectionChanged();

private:
    struct Card
    {
        QLabel *badge = nullptr;
        QLabel *detail = nullptr;
        QCheckBox *check = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
    };

    void changed();
    void redraw();

    const QList<ExamDecisionService::StudentEntry> m_entries;
    const int m_points;
    QStringList m_selection;
    QHash<QString, int> m_grants;
    QHash<QString, Card> m_cards;
    QLabel *m_remaining = nullptr;
};
