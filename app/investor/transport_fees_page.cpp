/*
 * Hands the shared school-cards base what makes this page the transport one: the key, title, icon
 * and subtitle, plus a factory that builds the fee page of the chosen school from its id and name.
 */
#include "investor/transport_fees_page.h"

#include "investor/transport_students_fees_page.h"
#include "transport/transport_local_photo_avatar.h"

using namespace Qt::StringLiterals;

TransportFeesPage::TransportFeesPage(QList<QVariantMap> schools, QWidget *parent)
    : InvestorSchoolCardsPage(std::move(schools),
                              {u"transportFees"_s, u"أجور النقل"_s, TransportLocalPhotoAvatar::busIcon(),
                               u"طلاب النقل المشتركين وتحديد الأجور لكل طالب"_s,
                               [](const QString &id, const QString &name) -> QWidget * {
                                   return new TransportStudentsFeesPage(id, name);
                               }},
                              parent)
{
}
