#include "exam_results/exam_result_cards_preview_page.h"

// Skeleton: replaced by the preview page's implementation.

ExamResultCardsPreviewPage::ExamResultCardsPreviewPage(QString title, Builder builder, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_builder(std::move(builder))
{
    setObjectName(QStringLiteral("examResultCardsPreviewPage"));
}

ExamResultCardsPreviewPage::~ExamResultCardsPreviewPage() = default;
