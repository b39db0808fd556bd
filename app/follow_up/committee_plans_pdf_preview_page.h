#pragma once

#include "committee/exam_committee_home_links.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// The chosen plans as one PDF, one A4 page per plan, shown with print and save.
class CommitteePlansPdfPreviewPage : public QWidget
{
    Q_OBJECT
public:
    CommitteePlansPdfPreviewPage(CommitteePlanPdfMode mode, QList<QVariantMap> plans, QString title,
                                 QWidget *parent = nullptr);
    ~CommitteePlansPdfPreviewPage() override;

private:
    const CommitteePlanPdfMode m_mode;
    const QList<QVariantMap> m_plans;
    const QString m_title;
};
