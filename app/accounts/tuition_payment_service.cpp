/*
 * Finds who may receive a student's tuition payment and records that payment through one server
 * procedure. _loadPaymentAccountants works down a chain of sources and stops at the first that
 * yields a usable accountant; recordPayment takes the chosen one, sends the payment and builds its
 * result from the server's answer, so no total is computed here. The push to the student comes
 * last, when the payment is already stored. Neither method keeps state between calls.
 */
#include "accounts/tuition_payment_service.h"

#include "accounts/tuition_money_call.h"
#include "services/auth_service.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_sender.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QDebug>
#include <QTime>

using namespace Qt::StringLiterals;

// The arguments are taken by value because the coroutine can suspend at each co_await: the frame
// then owns its copies, while references to a caller's temporaries could dangle.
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
                // A name without an id still counts. The school's id, known to be non-empty here,
                // stands in for it, so the payment is never sent with a blank accountant id from
                // this branch.
                if (id.isEmpty())
                    id = schoolId;
                co_return QList<PaymentAccountant>{{id, name}};
            }
        } catch (const std::exception &error) {
            qDebug().noquote() << "TuitionPaymentService: payment settings unreadable:" << error.what();
        }
    }

    // The caller's key wins; the school is read only when that key is blank.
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
    // The query matches on the key alone, so inactive accountants come back with the others and
    // are dropped here.
    documents.removeIf([](const QVariantMap &accountant) { return RecordText::isFalse(accountant, u"isActive"_s); });
    // Accountants with equal names keep the order the store gave them. Names compare by character
    // code, not by the rules of a language.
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
            // Both values are required here, unlike in the payment settings, where a missing id is
            // replaced. With either one blank the result is the empty list below, which callers
            // must be ready for.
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
    // The two parts are sent without their sum; the total is read back from the answer. Noon keeps
    // the calendar day when the time is turned into UTC: at UTC+3 the picked day is sent as 09:00
    // of the same day, while midnight would become 21:00 of the day before.
    const QVariantMap sent{
        {u"paymentMethod"_s, method},
        {u"cashAmount"_s, cashAmount},
        {u"cardAmount"_s, cardAmount},
        {u"paymentDate"_s, Timestamp::fromDate(QDateTime(paymentDay, QTime(12, 0))).toIsoUtc()},
        {u"accountantId"_s, accountant.id},
        {u"accountantName"_s, accountant.name},
    };
    QVariantMap arguments{{u"p_student_id"_s, studentId}, {u"p_payment"_s, sent}};
    const QVariantMap answer =
        co_await TuitionMoneyCall::run(u"norvo_tuition_record_payment_v1"_s, std::move(arguments));
    const QVariantMap payment = answer.value(u"payment"_s).toMap();
    const QVariantMap student = answer.value(u"student"_s).toMap();
    const double amount = DovraneTuitionUtils::amount(payment.value(u"amount"_s));
    const double newRemaining = DovraneTuitionUtils::amount(student.value(u"tuitionRemaining"_s));
    const QString receiptNumber = RecordText::of(answer, u"receiptNumber"_s);
    const QString paymentId = RecordText::of(answer, u"paymentId"_s);

    const QString userUid = RecordText::of(student, u"userUid"_s).trimmed();
    if (!userUid.isEmpty()) {
        // The event id joins the clock's microseconds and the student id, so two payments of one
        // student recorded at different moments get different ids.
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
        // The payment already exists at this point. An exception let out here would look like a
        // failed recording and could lead the user to record it twice.
        try {
            co_await NorvoPushSender::toUser(userUid, u"تم تسجيل دفعة القسط"_s, message, data);
        } catch (const std::exception &error) {
            qDebug().noquote() << "Payment notification error:" << error.what();
        }
    }
    // The values follow the field order of RecordedTuitionPayment; swapping the two texts or the
    // two numbers would still compile.
    co_return RecordedTuitionPayment{paymentId, receiptNumber, amount, newRemaining};
}
