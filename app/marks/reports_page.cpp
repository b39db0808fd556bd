#include "marks/reports_page.h"

using namespace Qt::StringLiterals;

ReportsPage::ReportsPage(QList<QVariantMap> students, QString subjectSectionId, QString subjectId,
                         QString subjectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"reportsPage"_s);
}
