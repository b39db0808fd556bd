#pragma once

#include <QVariantMap>
#include <QWidget>

// For one of the committee's schools at a time: a switch per teacher granting or withdrawing the
// daily plan, and every daily plan received from that school, live.
class CommitteeDailyPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    explicit CommitteeDailyPlansPage(QVariantMap profile, QWidget *parent = nullptr);
    ~CommitteeDailyPlansPage() override;

    QVariantMap profile() const { return m_profile; }

private:
    const QVariantMap m_profile;
};
