/*
 * Finds payments and students from typed text by reducing both the text and the stored values to
 * comparable keys. For a receipt, the payments come from readPayments, findReceipt picks one by
 * its key, and studentOfPayment leads from it to the student. A name search needs only a key from
 * nameKey and the loaded students. Only the payment read reaches the database; the rest works on
 * the lists passed in.
 */
#include "accounts/school_accounts_search.h"

#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString accountsSearchCompact(const QString &text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QString compact = text.trimmed();
    compact.remove(blanks);
    return compact.toUpper();
}

} // namespace

QString SchoolAccountsSearch::_paymentReceiptNumber(const QueryDocumentSnapshot &payment)
{
    QString number = RecordText::of(payment.data(), u"receiptNumber"_s).trimmed();
    if (number.isEmpty()) {
        number = payment.id();
        // A 12-character id such as abcdefghijkl gives CDEFGHIJKL; an id of 10 characters or fewer
        // is used whole.
        if (number.size() > 10)
            number = number.right(10);
    }
    return number.toUpper();
}

QString SchoolAccountsSearch::_receiptKey(const QString &text)
{
    // findReceipt puts the stored values through the same reduction, so " r 12" typed and "R12"
    // stored both become R12.
    return accountsSearchCompact(text);
}

QString SchoolAccountsSearch::nameKey(const QString &text)
{
    return TuitionAccountsText::_normalize(text);
}

QCoro::Task<QList<QueryDocumentSnapshot>> SchoolAccountsSearch::readPayments(QString schoolId)
{
    const QString school = schoolId.trimmed();
    auto payments = NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s);
    // A blank id drops the filter and reads the whole collection. There is no catch here, so a
    // failed read reaches the caller as an exception.
    if (school.isEmpty())
        co_return (co_await payments.get()).documents();
    co_return (co_await payments.where(u"schoolId"_s, school).get()).documents();
}

std::optional<QueryDocumentSnapshot> SchoolAccountsSearch::findReceipt(const QList<QueryDocumentSnapshot> &payments,
                                                                       const QString &receiptKey)
{
    if (receiptKey.isEmpty())
        return std::nullopt;
    for (const QueryDocumentSnapshot &payment : payments) {
        // The full document id is accepted besides the receipt number, so a payment without a
        // receiptNumber is found by its whole id as well as by the last 10 characters.
        if (accountsSearchCompact(_paymentReceiptNumber(payment)) == receiptKey
            || accountsSearchCompact(payment.id()) == receiptKey)
            return payment;
    }
    return std::nullopt;
}

std::optional<QueryDocumentSnapshot> SchoolAccountsSearch::studentOfPayment(const QList<QueryDocumentSnapshot> &students,
                                                                            const QueryDocumentSnapshot &payment)
{
    const QString studentId = RecordText::of(payment.data(), u"studentId"_s).trimmed();
    // A blank studentId must stop here, as it could equal the blank studentId field of an
    // unrelated student.
    if (studentId.isEmpty())
        return std::nullopt;
    for (const QueryDocumentSnapshot &student : students) {
        if (student.id() == studentId || RecordText::of(student.data(), u"studentId"_s) == studentId)
            return student;
    }
    return std::nullopt;
}

QList<QueryDocumentSnapshot> SchoolAccountsSearch::nameMatches(const QList<QueryDocumentSnapshot> &students,
                                                               const QString &nameKey)
{
    QList<QueryDocumentSnapshot> matches;
    for (const QueryDocumentSnapshot &student : students) {
        // Every text contains the empty text, so an empty key returns all the students; a caller
        // that wants none for blank input has to test for it first.
        if (TuitionAccountsText::_normalize(RecordText::of(student.data(), u"fullName"_s)).contains(nameKey))
            matches.append(student);
    }
    return matches;
}

QString SchoolAccountsSearch::shownError(QString message)
{
    const QString prefix = u"Bad state: "_s;
    // Only a prefix at the very start is cut: "Bad state: closed" becomes "closed", and other
    // messages pass unchanged.
    if (message.startsWith(prefix))
        message.remove(0, prefix.size());
    return message;
}
