/*
 * Builds a menu in which each card leads to one page, created on tap and pushed on the navigator
 * around the menu. The constructor works through the school list once and hands addCard a factory
 * for each card, so nothing behind a card is built until it is tapped. The ids, names and key a
 * factory needs are copied into it.
 */
#include "investor/investor_accounts_page.h"

#include "accounting/payment_registry_page.h"

#include "accounts/school_accounts_page.h"
#include "investor/teacher_salaries_page.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/pro_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InvestorAccountsPage::InvestorAccountsPage(QList<QVariantMap> schools, QString investorKey, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools)), m_investorKey(std::move(investorKey))
{
    setObjectName(u"investorAccountsPage"_s);
    QVBoxLayout *list = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"investorAccountsList"_s, QMargins(16, 16, 16, 16), 10, &list);
    scroll->setObjectName(u"investorAccountsScroll"_s);

    // A local copy, so that the factories capture the text itself and not this page.
    const QString key = m_investorKey;
    addCard(list, u"investorAccountsPaymentRegistry"_s, DovraneLineIcons::icon(DovraneLineIcons::Glyph::Receipt),
            u"سجل المدفوعات"_s, u"المبالغ المستلمة والمصروفة حسب الشخص"_s, [key] { return new PaymentRegistryPage(key); });
    // Built once and copied into the factory. It takes names from schoolName, so the payroll and
    // the school cards below name a school alike.
    const QList<QMap<QString, QString>> payroll = payrollSchools(m_schools);
    addCard(list, u"investorAccountsTeacherSalaries"_s, DovraneLineIcons::icon(DovraneLineIcons::Glyph::Payments),
            u"رواتب المدرسين"_s, u"إضافة المدرسين وتسجيل الرواتب الشهرية"_s,
            [key, payroll] { return new TeacherSalariesPage(key, payroll); });
    for (const QVariantMap &school : m_schools) {
        const QString id = RecordText::documentId(school);
        const QString name = schoolName(school);
        // The document id in the object name tells apart two schools that show the same title.
        addCard(list, u"investorAccountsSchool_"_s + id,
                DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Wallet), name,
                u"الأقساط والدفعات والوصولات"_s, [name, id, key] {
                    return new SchoolAccountsPage(name, id, SchoolAccountsPage::kAmber, false, key);
                });
    }
    list->addStretch(1);
    DovraneListPage::frame(this, u"حسابات مدارسي"_s, u"investorAccounts"_s, scroll);
}

QString InvestorAccountsPage::schoolName(const QVariantMap &school)
{
    const QVariant name = school.value(u"name"_s);
    // Just a missing or null name gets the fallback; a stored empty text still goes through
    // RecordText::of.
    return name.isValid() && !name.isNull() ? RecordText::of(name) : u"مدرسة"_s;
}

QList<QMap<QString, QString>> InvestorAccountsPage::payrollSchools(const QList<QVariantMap> &schools)
{
    QList<QMap<QString, QString>> list;
    for (const QVariantMap &school : schools)
        list.append({{u"id"_s, RecordText::documentId(school)}, {u"name"_s, schoolName(school)}});
    return list;
}

void InvestorAccountsPage::addCard(QVBoxLayout *list, const QString &objectName, const QIcon &icon,
                                   const QString &title, const QString &subtitle, std::function<QWidget *()> page)
{
    // Made without a parent: adding it to the list's layout hands it to the widget that layout
    // serves.
    auto *card = new ProCard(icon, title, subtitle, [this, page = std::move(page)] { open(page()); });
    card->setObjectName(objectName);
    list->addWidget(card);
    m_cards.append(card);
}

void InvestorAccountsPage::open(QWidget *page)
{
    // The page has no parent when it arrives, so with no navigator to take it, it must be deleted
    // here or it would leak.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
