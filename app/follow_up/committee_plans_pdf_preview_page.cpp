#include "follow_up/committee_plans_pdf_preview_page.h"

using namespace Qt::StringLiterals;

CommitteePlansPdfPreviewPage::CommitteePlansPdfPreviewPage(CommitteePlanPdfMode mode, QList<QVariantMap> plans,
                                                           QString title, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_plans(std::move(plans)), m_title(std::move(title))
{
    setObjectName(u"committeePlansPdfPreviewPage"_s);
}

CommitteePlansPdfPreviewPage::~CommitteePlansPdfPreviewPage() = default;
