#pragma once

#include "investor/investor_school_cards_page.h"

// The accounts department's schools, in the home's order, each leading to its transport students
// and their fees. It reads nothing of its own.
class TransportFeesPage : public InvestorSchoolCardsPage
{
    Q_OBJECT
public:
    explicit TransportFeesPage(QList<QVariantMap> schools, QWidget *parent = nullptr);
};
