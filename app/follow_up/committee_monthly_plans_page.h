#pragma once

#include <QVariantMap>
#include <QWidget>

// The exam committee's own monthly plan requests, live, newest first: a new request for chosen
// teachers of one school, a request's period and note changed, a request deleted with everything
// that answers it, and a request opened to follow it up.
class CommitteeMonthlyPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    // The signed-in committee member's users profile.
    explicit CommitteeMonthlyPlansPage(QVariantMap profile, QWidget *parent = nullptr);
    ~CommitteeMonthlyPlansPage() override;

    QVariantMap profile() const { return m_profile; }

private:
    const QVariantMap m_profile;
};
