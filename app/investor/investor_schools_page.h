#pragma once

#include "investor/investor_school_cards_page.h"

// The accounts department's schools, in the home's order; each opens that school's students with
// their tuition figures. It reads nothing of its own.
class InvestorSchoolsPage : public InvestorSchoolCardsPage
{
    Q_OBJECT
public:
    explicit InvestorSchoolsPage(QList<QVariantMap> schools, QWidget *parent = nullptr);
};
