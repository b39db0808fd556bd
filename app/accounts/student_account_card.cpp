#include "accounts/student_account_card.h"

#include "utils/record_text.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Stand-in until the card lands: the name only.
StudentAccountCard::StudentAccountCard(QueryDocumentSnapshot document, QColor accent, bool readOnly,
                                       QString investorKey, QWidget *parent)
    : QWidget(parent), m_document(std::move(document)), m_accent(std::move(accent)), m_readOnly(readOnly),
      m_investorKey(std::move(investorKey))
{
    setObjectName(u"studentAccountCard_"_s + m_document.id());
    new QVBoxLayout(this);
    rebuild();
}

void StudentAccountCard::setDocument(QueryDocumentSnapshot document)
{
    m_document = std::move(document);
    rebuild();
}

void StudentAccountCard::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->addWidget(new QLabel(RecordText::of(record(), u"fullName"_s, u"طالب بدون اسم"_s)));
}

QCoro::Task<> StudentAccountCard::_setTuitionFee() { co_return; }
QCoro::Task<> StudentAccountCard::_setDiscount() { co_return; }
QCoro::Task<> StudentAccountCard::_printReceipt() { co_return; }
void StudentAccountCard::_openHistory() {}
