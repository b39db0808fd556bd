#include "accounts/tuition_payment_service.h"

#include "accounts/school_accounts_service.h"
#include "services/auth_service.h"
#include "services/firestore/document_snapshot.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTime>
#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

TuitionPaymentService::CandidateSource &paymentCandidateSource()
{
    static TuitionPaymentService::CandidateSource source;
    return source;
}

std::function<void()> &paymentBeforeWriteHook()
{
    static std::function<void()> hook;
    return hook;
}

int paymentReceiptCandidate()
{
    if (const auto &source = paymentCandidateSource())
        return source();
    return int(QRandomGenerator::system()->bounded(90000)) + 10000;
}

QVariant paymentServerTime() { return QVariant::fromValue(FieldValue::serverTimestamp()); }

const QString kPaymentTooLarge = u"مبلغ التسديد أكبر من المبلغ المتبقي"_s;

} // namespace

void TuitionPaymentService::setCandidateSource(CandidateSource source)
{
    paymentCandidateSource() = std::move(source);
}

void TuitionPaymentService::setBeforePaymentWrite(std::function<void()> hook)
{
    paymentBeforeWriteHook() = std::move(hook);
}

QCoro::Task<QString> TuitionPaymentService::_newFiveDigitReceiptNumber()
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        const QString candidate = QString::number(paymentReceiptCandidate());
        try {
            const QVariantMap equals{{u"receiptNumber"_s, candidate}};
            const QList<QVariantMap> taken = co_await NorvoDocumentStore::where(u"tuition_payments"_s, equals);
            if (taken.isEmpty())
                co_return candidate;
        } catch (const std::exception &error) {
            // A number we cannot check beats no receipt at all.
            qDebug().noquote() << "TuitionPaymentService: receipt number unchecked:" << error.what();
            co_return candidate;
        }
    }
    co_return QString::number(NorvoClock::nowMicroseconds() % 90000 + 10000);
}

QCoro::Task<QList<PaymentAccountant>> TuitionPaymentService::_loadPaymentAccountants(QVariantMap student,
                                                                                     QString investorKey)
{
    const QString schoolId = RecordText::of(student, u"schoolId"_s).trimmed();

    if (!schoolId.isEmpty()) {
        try {
            const auto schedule = co_await NorvoDocumentStore::get(u"dovrane_payment_schedules"_s, schoolId);
            const QVariantMap settings = schedule.value_or(QVariantMap());
            const QString name = RecordText::of(settings, u"accountantName"_s).trimmed();
            if (!name.isEmpty()) {
                QString id = RecordText::of(settings, u"accountantId"_s).trimmed();
                if (id.isEmpty())
                    id = schoolId;
                co_return QList<PaymentAccountant>{{id, name}};
            }
        } catch (const std::exception &error) {
            qDebug().noquote() << "TuitionPaymentService: payment settings unreadable:" << error.what();
        }
    }

    QString key = investorKey.trimmed();
    if (key.isEmpty() && !schoolId.isEmpty()) {
        try {
            const auto school = co_await NorvoDocumentStore::get(u"schools"_s, schoolId);
            if (school)
                key = RecordText::first(*school, {u"investorKey"_s, u"investorId"_s, u"parentInvestorId"_s}).trimmed();
        } catch (const std::exception &error) {
            qDebug().noquote() << "TuitionPaymentService: school unreadable:" << error.what();
        }
    }

    QVariantMap equals;
    if (!key.isEmpty())
        equals.insert(u"investorKey"_s, key);
    QList<QVariantMap> documents = co_await NorvoDocumentStore::where(u"dovrane_accountants"_s, equals);
    documents.removeIf([](const QVariantMap &accountant) { return RecordText::isFalse(accountant, u"isActive"_s); });
    std::stable_sort(documents.begin(), documents.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    QList<PaymentAccountant> accountants;
    for (const QVariantMap &accountant : std::as_const(documents))
        accountants.append({RecordText::documentId(accountant),
                            RecordText::of(accountant, u"name"_s, u"محاسب"_s).trimmed()});
    if (!accountants.isEmpty())
        co_return accountants;

    try {
        const auto profile = co_await AuthService::myProfile();
        if (profile) {
            const QString id = RecordText::first(*profile, {u"uid"_s, u"_documentId"_s}).trimmed();
            const QString name = RecordText::first(*profile, {u"fullName"_s, u"name"_s}).trimmed();
            if (!id.isEmpty() && !name.isEmpty())
                co_return QList<PaymentAccountant>{{id, name}};
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "TuitionPaymentService: profile unreadable:" << error.what();
    }
    co_return QList<PaymentAccountant>();
}

QCoro::Task<RecordedTuitionPayment> TuitionPaymentService::recordPayment(QString studentId, QString method,
                                                                         double cashAmount, double cardAmount,
                                                                         QDate paymentDay,
                                                                         PaymentAccountant accountant)
{
    const double amount = cashAmount + cardAmount;
    const CollectionReference payments = NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s);
    const DocumentReference paymentReference = payments.doc();
    const QString receiptNumber = co_await _newFiveDigitReceiptNumber();
    const Timestamp paymentDate = Timestamp::fromDate(QDateTime(paymentDay, QTime(12, 0)));

    // The record as stored now: a payment taken meanwhile on another device counts.
    const DocumentReference studentReference =
        NorvoFirestoreCompat::instance().collection(u"students"_s).doc(studentId);
    const DocumentSnapshot fresh = co_await studentReference.get();
    QVariantMap student = fresh.data().value_or(QVariantMap());
    const double paid = DovraneTuitionUtils::paid(student);
    const bool discountOn = SchoolAccountsService::isTrue(student, u"tuitionDiscountEnabled"_s);
    if (discountOn) {
        const double fee = DovraneTuitionUtils::amount(student.value(u"tuitionFee"_s));
        student.insert(u"tuitionDiscountBaseAmount"_s, fee);
        student.insert(u"tuitionDiscountAppliedAmount"_s,
                       DovraneTuitionUtils::calculateDiscountAmount(
                           RecordText::of(student, u"tuitionDiscountType"_s), fee,
                           DovraneTuitionUtils::amount(student.value(u"tuitionDiscountValue"_s))));
    }
    const double netFee = DovraneTuitionUtils::netFee(student);
    const double remaining = DovraneTuitionUtils::remaining(student);
    if (amount > remaining)
        throw NorvoError(kPaymentTooLarge);

    const double newPaid = paid + amount;
    const double newRemaining = std::max(0.0, netFee - newPaid);
    QVariantMap totals{{u"tuitionPaid"_s, newPaid},
                       {u"tuitionRemaining"_s, newRemaining},
                       {u"lastPaymentAt"_s, QVariant::fromValue(paymentDate)},
                       {u"paymentReminderClearedAt"_s, paymentServerTime()},
                       {u"tuitionUpdatedAt"_s, paymentServerTime()}};
    if (discountOn) {
        totals.insert(u"tuitionDiscountBaseAmount"_s, student.value(u"tuitionDiscountBaseAmount"_s, 0.0));
        totals.insert(u"tuitionDiscountAppliedAmount"_s, student.value(u"tuitionDiscountAppliedAmount"_s, 0.0));
    }
    co_await studentReference.update(totals);

    if (const auto &hook = paymentBeforeWriteHook())
        hook();
    const QVariantMap payment{
        {u"studentId"_s, studentId},
        {u"studentName"_s, RecordText::of(student, u"fullName"_s)},
        {u"schoolId"_s, RecordText::of(student, u"schoolId"_s)},
        {u"schoolName"_s, RecordText::of(student, u"schoolName"_s)},
        {u"receiptNumber"_s, receiptNumber},
        {u"amount"_s, amount},
        {u"paymentDate"_s, QVariant::fromValue(paymentDate)},
        {u"accountantId"_s, accountant.id},
        {u"accountantName"_s, accountant.name.isEmpty() ? u"المحاسب"_s : accountant.name},
        {u"paymentMethod"_s, method},
        {u"cashAmount"_s, cashAmount},
        {u"cardAmount"_s, cardAmount},
        {u"createdAt"_s, paymentServerTime()},
    };
    std::exception_ptr writeFailure;
    try {
        co_await paymentReference.set(payment);
    } catch (const std::exception &error) {
        qDebug().noquote() << "TuitionPaymentService: payment not written, putting the student back:" << error.what();
        writeFailure = std::current_exception();
    }
    if (writeFailure) {
        // The totals go back (an undo that fails too is what the caller hears about); the other
        // fields of the update keep their new values.
        const QVariantMap undo{{u"tuitionPaid"_s, paid},
                               {u"tuitionRemaining"_s, remaining},
                               {u"tuitionUpdatedAt"_s, paymentServerTime()}};
        co_await studentReference.update(undo);
        std::rethrow_exception(writeFailure);
    }

    const QString userUid = RecordText::of(student, u"userUid"_s).trimmed();
    if (!userUid.isEmpty()) {
        const QVariantMap data{
            {u"type"_s, u"tuitionPayment"_s},
            {u"eventId"_s, u"tuitionPayment_%1_%2"_s.arg(NorvoClock::nowMicroseconds()).arg(studentId)},
            {u"senderRole"_s, u"investor"_s},
            {u"studentId"_s, studentId},
            {u"amount"_s, amount},
            {u"remaining"_s, newRemaining},
        };
        const QString message = u"تم استلام "_s + TuitionAccountsText::_money(amount) + u" دينار. المتبقي من القسط: "_s
                                + TuitionAccountsText::_money(newRemaining) + u" دينار."_s;
        try {
            co_await NorvoPushSender::toUser(userUid, u"تم تسجيل دفعة القسط"_s, message, data);
        } catch (const std::exception &error) {
            qDebug().noquote() << "Payment notification error:" << error.what();
        }
    }
    co_return RecordedTuitionPayment{paymentReference.id(), receiptNumber, amount, newRemaining};
}
