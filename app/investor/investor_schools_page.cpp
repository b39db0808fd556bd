#include "investor/investor_schools_page.h"

#include "investor/investor_accounts_page.h"
#include "investor/investor_school_students_page.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/pro_card.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InvestorSchoolsPage::InvestorSchoolsPage(QList<QVariantMap> schools, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools))
{
    setObjectName(u"investorSchoolsPage"_s);
    QWidget *body = nullptr;
    if (m_schools.isEmpty()) {
        body = NorvoWidgetKit::centredLabel(u"لا توجد مدارس مرتبطة بهذا الحساب"_s, u"investorSchoolsEmpty"_s, nullptr);
    } else {
        QVBoxLayout *list = nullptr;
        QScrollArea *scroll = DovraneScrollList::column(u"investorSchoolsList"_s, QMargins(16, 16, 16, 16), 10, &list);
        scroll->setObjectName(u"investorSchoolsScroll"_s);
        for (const QVariantMap &school : m_schools) {
            const QString id = RecordText::documentId(school);
            const QString name = InvestorAccountsPage::schoolName(school);
            auto *card = new ProCard(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School), name,
                                     u"عرض الصفوف والطلاب والأقساط"_s, [this, id, name] {
                                         open(new InvestorSchoolStudentsPage(id, name, false));
                                     });
            card->setObjectName(u"investorSchoolsSchool_"_s + id);
            list->addWidget(card);
            m_cards.append(card);
        }
        list->addStretch(1);
        body = scroll;
    }
    DovraneListPage::frame(this, u"مدارسي"_s, u"investorSchools"_s, body);
}

void InvestorSchoolsPage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
