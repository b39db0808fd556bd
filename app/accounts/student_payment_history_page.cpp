#include "accounts/student_payment_history_page.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Stand-in until the history lands: the title only.
StudentPaymentHistoryPage::StudentPaymentHistoryPage(QString studentId, QString studentName, bool readOnly,
                                                     QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_studentName(std::move(studentName)),
      m_readOnly(readOnly)
{
    setObjectName(u"studentPaymentHistoryPage"_s);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(u"دفعات "_s + m_studentName));
}

StudentPaymentHistoryPage::~StudentPaymentHistoryPage() = default;
