/*
 * Sets up the shared school cards page with this page's title, icon and description, and gives it
 * the function that builds a school's student page from the id and name it receives.
 */
#include "investor/investor_schools_page.h"

#include "investor/investor_school_students_page.h"
#include "school/dovrane_structure_icons.h"

#include <QScrollArea>

using namespace Qt::StringLiterals;

InvestorSchoolsPage::InvestorSchoolsPage(QList<QVariantMap> schools, QWidget *parent)
    : InvestorSchoolCardsPage(std::move(schools),
                              {u"investorSchools"_s, u"مدارسي"_s, DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                               u"عرض الصفوف والطلاب والأقساط"_s,
                               [](const QString &id, const QString &name) -> QWidget * {
                                   return new InvestorSchoolStudentsPage(id, name, false);
                               }},
                              parent)
{
    // scroll() can return null, so the list is named only when there is one.
    if (QScrollArea *list = scroll())
        list->setObjectName(u"investorSchoolsScroll"_s);
}
