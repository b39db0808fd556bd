#pragma once

#include "committee/exam_committee_home_links.h"

#include <QString>
#include <QStringList>
#include <QWidget>

// Every teacher of the allowed schools with each teaching unit and the plan sent for it; plans are
// ticked one by one, per teacher or all at once, and the chosen ones open in the plans preview.
class CommitteePlanPdfSelectionPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName CONSTANT)
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QString requestId READ requestId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    // requestId: empty for the plans of every request.
    CommitteePlanPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds, QString requestId, QString title,
                                  QWidget *parent = nullptr);
    ~CommitteePlanPdfSelectionPage() override;

    CommitteePlanPdfMode mode() const { return m_mode; }
    // "annual" or "monthly".
    QString modeName() const;
    QStringList schoolIds() const { return m_schoolIds; }
    QString requestId() const { return m_requestId; }
    QString title() const { return m_title; }

private:
    const CommitteePlanPdfMode m_mode;
    const QStringList m_schoolIds;
    const QString m_requestId;
    const QString m_title;
};
