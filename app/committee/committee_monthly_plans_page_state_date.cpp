/*
 * Reads a stored time and formats its local day: 2024-05-04 21:00 UTC shows as 05/05/2024 at
 * UTC+3.
 */
#include "committee/committee_monthly_plans_page_state_date.h"

#include "committee/exam_committee_service.h"

QString CommitteeMonthlyPlansPageStateDate::localDay(const QVariant &stored, const QString &missing)
{
    const std::optional<QDateTime> date = ExamCommitteeService::dateOf(stored);
    if (!date || !date->isValid())
        return missing;
    return shortDate(date->toLocalTime());
}
