/*
 * Shows two cards for one student, attendance and behaviour, and opens the page behind a card when
 * it is clicked. The constructor builds everything once from the four strings it is given. Each
 * card's callback asks SectionLinks for a page and hands it to push, which passes it on to the
 * navigator around this widget.
 */
#include "school/student_details_page.h"

#include "dovrane_theme.h"
#include "school/section_links.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/pro_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StudentDetailsPage::StudentDetailsPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                                       QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_studentName(std::move(studentName)),
      m_sectionId(std::move(sectionId)), m_subjectName(std::move(subjectName))
{
    setObjectName(u"studentDetailsPage"_s);
    setAutoFillBackground(true);
    // Child widgets inherit this direction unless they set their own, so the cards need no setting
    // of theirs.
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, m_studentName, u"studentDetails"_s);

    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    // The page is made inside the callback, so opening this menu builds neither of the two pages
    // behind it.
    auto *attendance = new ProCard(style()->standardIcon(QStyle::SP_DialogApplyButton), u"الحضور"_s,
                                   u"حاضر، غائب، بعذر، متأخر"_s, [this] {
                                       push(SectionLinks::attendancePage(m_studentId, m_studentName, m_sectionId));
                                   });
    attendance->setObjectName(u"studentDetailsAttendance"_s);
    auto *behavior = new ProCard(style()->standardIcon(QStyle::SP_MessageBoxInformation), u"السلوك"_s,
                                 u"ملاحظات يومية للطالب"_s, [this] {
                                     push(SectionLinks::behaviorPage(m_studentId, m_studentName, m_sectionId,
                                                                     m_subjectName, QString()));
                                 });
    behavior->setObjectName(u"studentDetailsBehavior"_s);
    column->addWidget(attendance);
    column->addWidget(behavior);
    // Takes up the spare height, which keeps the cards together at the top.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(list, 0.035, 0.92, this), 1);
}

// Takes over the page. Outside a navigator nothing would show or own it, so it is deleted here
// rather than leaked.
void StudentDetailsPage::push(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
