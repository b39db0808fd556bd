#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// The marks sheet of a section's students as a landscape PDF.
class ReportsPage : public QWidget
{
    Q_OBJECT
public:
    ReportsPage(QList<QVariantMap> students, QString subjectSectionId, QString subjectId, QString subjectName,
                QWidget *parent = nullptr);
};
