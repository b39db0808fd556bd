#pragma once

#include "committee/exam_committee_home_links.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

// One printed page: the teacher, the teaching unit, the plan sent for it and, for monthly plans,
// the lessons the teacher's timetable holds in the plan's period.
struct _PlanPdfItem
{
    QString teacherName;
    QVariantMap unit;
    QVariantMap plan;
    int lessonCount = 0;

    // The map the preview page is handed: teacherName, unit, plan, lessonCount.
    QVariantMap toMap() const;
    static _PlanPdfItem fromMap(const QVariantMap &map);
};

// The committee's plans document: one A4 portrait page per plan, never running onto a second one.
class CommitteePlansPdf
{
public:
    // The whole document. Throws NorvoPdfError (fonts missing, document not written).
    static QByteArray build(CommitteePlanPdfMode mode, const QList<_PlanPdfItem> &items, const QString &title);

    // The information table's (label, value) rows of one page, in print order.
    static QList<QPair<QString, QString>> infoRows(CommitteePlanPdfMode mode, const _PlanPdfItem &item);

    // "al_dovrane_" + "annual"/"monthly" + "_plans_" + yyyyMMdd + ".pdf".
    static QString fileName(CommitteePlanPdfMode mode, const QDate &day);

    // A stored time as dd/MM/yyyy of the local day; "-" when it cannot be read.
    static QString dateText(const QVariant &value);

private:
    CommitteePlansPdf() = delete;
};
