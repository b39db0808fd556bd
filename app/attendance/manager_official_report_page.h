#pragma once

#include <QString>
#include <QWidget>

// The school's official letter on its letterhead: subject, body and the manager's name, previewed
// live and printed as one A4 page.
class ManagerOfficialReportPage : public QWidget
{
    Q_OBJECT
public:
    explicit ManagerOfficialReportPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerOfficialReportPage() override;

private:
    QString m_schoolId;
};
