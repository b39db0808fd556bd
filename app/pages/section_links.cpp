/*
 * Creates the pages that section screens open, each for now a placeholder carrying the screen's
 * object name. The arguments are stored as dynamic properties under their parameter names, so what
 * the opener passed can be read back from the page. The pages are returned without a parent, and
 * the caller has to place them.
 */
#include "pages/section_links.h"

#include "pages/placeholder_page.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

PlaceholderPage *_placeholder(const QString &objectName, const QString &title)
{
    auto *page = new PlaceholderPage(title, u"هذه الصفحة غير متوفرة بعد."_s);
    page->setObjectName(objectName);
    return page;
}

} // namespace

QWidget *SectionLinks::managerStudentsManagePage(QString sectionId, QString title, QVariantMap section)
{
    auto *page = _placeholder(u"managerStudentsManagePage"_s, title);
    page->setProperty("sectionId", sectionId);
    // Kept as a property too, because the placeholder only passes the title to its label.
    page->setProperty("title", title);
    page->setProperty("section", section);
    return page;
}

QWidget *SectionLinks::studentsPage(QString sectionId, QString rosterSectionId, QString title)
{
    auto *page = _placeholder(u"studentsPage"_s, title);
    page->setProperty("sectionId", sectionId);
    page->setProperty("rosterSectionId", rosterSectionId);
    page->setProperty("title", title);
    return page;
}

QWidget *SectionLinks::reportsPage(QList<QVariantMap> students, QString sectionId, QString subjectId, QString subjectName)
{
    auto *page = _placeholder(u"reportsPage"_s, u"التقارير"_s);
    // A property holds a QVariant, so the typed list is copied into a QVariantList, one map per
    // student in the same order.
    QVariantList rows;
    for (const QVariantMap &student : students)
        rows << student;
    page->setProperty("students", rows);
    page->setProperty("sectionId", sectionId);
    page->setProperty("subjectId", subjectId);
    page->setProperty("subjectName", subjectName);
    return page;
}

QWidget *SectionLinks::sectionAttendancePage(QString sectionId, QString rosterSectionId, QString lessonTitle,
                                             QString subjectName, QString subjectId)
{
    // The lesson title also serves as the page's heading.
    auto *page = _placeholder(u"sectionAttendancePage"_s, lessonTitle);
    page->setProperty("sectionId", sectionId);
    page->setProperty("rosterSectionId", rosterSectionId);
    page->setProperty("lessonTitle", lessonTitle);
    page->setProperty("subjectName", subjectName);
    page->setProperty("subjectId", subjectId);
    return page;
}
