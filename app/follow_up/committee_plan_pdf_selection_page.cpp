#include "follow_up/committee_plan_pdf_selection_page.h"

using namespace Qt::StringLiterals;

CommitteePlanPdfSelectionPage::CommitteePlanPdfSelectionPage(CommitteePlanPdfMode mode, QStringList schoolIds,
                                                             QString requestId, QString title, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_schoolIds(std::move(schoolIds)), m_requestId(std::move(requestId)),
      m_title(std::move(title))
{
    setObjectName(u"committeePlanPdfSelectionPage"_s);
}

CommitteePlanPdfSelectionPage::~CommitteePlanPdfSelectionPage() = default;

QString CommitteePlanPdfSelectionPage::modeName() const
{
    return m_mode == CommitteePlanPdfMode::annual ? u"annual"_s : u"monthly"_s;
}
