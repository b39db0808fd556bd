#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The account search of the school accounts screen, without its dialogs: one typed text is first
// a receipt number among the school's payments, and only when no receipt matches part of a name.
class SchoolAccountsSearch
{
public:
    // The receipt number a payment is known by: its receiptNumber, else the last 10 characters of
    // its document id; upper-cased.
    static QString _paymentReceiptNumber(const QueryDocumentSnapshot &payment);
    // A typed receipt number as compared: no white space anywhere, upper-cased.
    static QString _receiptKey(const QString &text);
    // A typed name as compared: the accounts name normalisation.
    static QString nameKey(const QString &text);

    // The school's payments (every payment readable when the school id is blank), in read order.
    static QCoro::Task<QList<QueryDocumentSnapshot>> readPayments(QString schoolId);
    // The first payment, in the given order, whose receipt number or document id has the key.
    static std::optional<QueryDocumentSnapshot> findReceipt(const QList<QueryDocumentSnapshot> &payments,
                                                            const QString &receiptKey);
    // The first student of the folder whose document id, or own studentId field, is the payment's
    // studentId.
    static std::optional<QueryDocumentSnapshot> studentOfPayment(const QList<QueryDocumentSnapshot> &students,
                                                                 const QueryDocumentSnapshot &payment);
    // The students whose normalised fullName holds the name key, in the folder's order.
    static QList<QueryDocumentSnapshot> nameMatches(const QList<QueryDocumentSnapshot> &students,
                                                    const QString &nameKey);

    // An error's text as the accounts screens show it: without a leading "Bad state: ".
    static QString shownError(QString message);

private:
    SchoolAccountsSearch() = delete;
};
