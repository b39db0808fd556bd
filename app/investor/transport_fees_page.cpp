#include "investor/transport_fees_page.h"

#include "investor/investor_accounts_page.h"
#include "investor/transport_students_fees_page.h"
#include "transport/transport_local_photo_avatar.h"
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

TransportFeesPage::TransportFeesPage(QList<QVariantMap> schools, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools))
{
    setObjectName(u"transportFeesPage"_s);
    QWidget *body = nullptr;
    if (m_schools.isEmpty()) {
        body = NorvoWidgetKit::centredLabel(u"لا توجد مدارس مرتبطة بهذا الحساب"_s, u"transportFeesEmpty"_s, nullptr);
    } else {
        QVBoxLayout *list = nullptr;
        QScrollArea *scroll = DovraneScrollList::column(u"transportFeesList"_s, QMargins(16, 16, 16, 16), 10, &list);
        for (const QVariantMap &school : m_schools) {
            const QString id = RecordText::documentId(school);
            const QString name = InvestorAccountsPage::schoolName(school);
            auto *card = new ProCard(TransportLocalPhotoAvatar::busIcon(), name,
                                     u"طلاب النقل المشتركين وتحديد الأجور لكل طالب"_s,
                                     [this, id, name] { open(new TransportStudentsFeesPage(id, name)); });
            card->setObjectName(u"transportFeesSchool_"_s + id);
            list->addWidget(card);
            m_cards.append(card);
        }
        list->addStretch(1);
        body = scroll;
    }
    DovraneListPage::frame(this, u"أجور النقل"_s, u"transportFees"_s, body);
}

void TransportFeesPage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
