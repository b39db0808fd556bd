#pragma once

#include <QStringList>
#include <QWidget>

// Teacher by teacher, which teaching assignments of the committee's schools have an annual plan
// and which have none.
class CommitteeAnnualPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit CommitteeAnnualPlansPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~CommitteeAnnualPlansPage() override;

    QStringList schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
