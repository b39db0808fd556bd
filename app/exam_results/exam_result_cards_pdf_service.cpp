#include "exam_results/exam_result_cards_pdf_service.h"

// Skeleton: replaced by the result cards' document.

QByteArray ExamResultCardsPdfService::buildPdf(const QList<ExamResultCardData> &, bool)
{
    return {};
}
