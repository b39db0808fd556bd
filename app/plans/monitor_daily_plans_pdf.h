#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The supervisor's listed daily plans as a printable document: A4 portrait with 2 cm margins, the
// heading, then one framed block per plan in the list's order.
class MonitorDailyPlansPdf
{
public:
    static inline const QString kFileName = QStringLiteral("monitor_daily_plans.pdf");
    static inline const QString kTitle = QStringLiteral("الخطط اليومية");

    // A plan's block, top to bottom (the first line is set in bold): teacher and subject; school,
    // grade and section (the names it has; no line without any); the local day; the title when
    // there is one; the details, or "-".
    static QStringList blockLines(const QVariantMap &row);
    // The whole document; throws NorvoPdfError (fonts, layout).
    static QByteArray build(const QList<QVariantMap> &rows);

private:
    MonitorDailyPlansPdf() = delete;
};
