/*
 * Lays out a card per school in a scrolled column, or a centred notice when the list is empty, and
 * frames either one as the page's body. A subclass supplies texts, icon and page factory through
 * Look; a tap calls the factory with the school's id and name and pushes the result.
 */
#include "investor/investor_school_cards_page.h"

#include "investor/investor_accounts_page.h"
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

InvestorSchoolCardsPage::InvestorSchoolCardsPage(QList<QVariantMap> schools, const Look &look, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools))
{
    setObjectName(look.name + u"Page"_s);
    QWidget *body = nullptr;
    if (m_schools.isEmpty()) {
        body = NorvoWidgetKit::centredLabel(u"لا توجد مدارس مرتبطة بهذا الحساب"_s, look.name + u"Empty"_s, nullptr);
    } else {
        QVBoxLayout *list = nullptr;
        m_scroll = DovraneScrollList::column(look.name + u"List"_s, QMargins(16, 16, 16, 16), 10, &list);
        for (const QVariantMap &school : m_schools) {
            const QString id = RecordText::documentId(school);
            const QString name = InvestorAccountsPage::schoolName(school);
            // Copied out because look is a reference that may be gone by the time a card is
            // tapped.
            const auto page = look.page;
            auto *card = new ProCard(look.icon, name, look.subtitle, [this, page, id, name] { open(page(id, name)); });
            card->setObjectName(look.name + u"School_"_s + id);
            list->addWidget(card);
            m_cards.append(card);
        }
        list->addStretch(1);
        body = m_scroll;
    }
    DovraneListPage::frame(this, look.title, look.name, body);
}

// Owns the new page until the navigator takes it; without a navigator it is deleted.
void InvestorSchoolCardsPage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
