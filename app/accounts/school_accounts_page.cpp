#include "accounts/school_accounts_page.h"

#include "accounts/school_accounts_service.h"
#include "accounts/student_account_card.h"
#include "services/norvo_collection_stream.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Stand-in until the screen lands: the title only.
SchoolAccountsPage::SchoolAccountsPage(QString schoolName, QString schoolId, QColor accent, bool readOnly,
                                       QString investorKey, QWidget *parent)
    : QWidget(parent), m_schoolName(std::move(schoolName)), m_schoolId(std::move(schoolId)),
      m_accent(std::move(accent)), m_readOnly(readOnly), m_investorKey(std::move(investorKey))
{
    setObjectName(u"schoolAccountsPage"_s);
    buildUi();
}

SchoolAccountsPage::~SchoolAccountsPage() = default;

void SchoolAccountsPage::buildUi()
{
    m_body = new QVBoxLayout(this);
    m_body->addWidget(new QLabel(m_schoolName));
}

void SchoolAccountsPage::showStudents(const QList<QueryDocumentSnapshot> &documents)
{
    m_students = documents;
}

QCoro::Task<QStringList> SchoolAccountsPage::_loadDefinedGrades()
{
    co_return co_await SchoolAccountsService::_loadDefinedGrades(m_schoolId);
}
