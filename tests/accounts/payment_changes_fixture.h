#pragma once
// Payments, refunds and the school's audit recipients seeded past the client, and a small page
// holding one payment's action button, for the edit, delete and refund tests.
#include "accounts/tuition_payment_actions.h"
#include "accounts_fixture.h"
#include "services/firestore/timestamp.h"
#include "ui/norvo_dialogs.h"
#include "support/widget_input.h"

#include <QDialog>
#include <QToolButton>
#include <QUrl>

class PaymentChangesTest : public AccountsTest
{
protected:
    static inline const QString kDepartment = u"dept-sch1"_s;

    void SetUp() override
    {
        AccountsTest::SetUp();
        // The school's accounts department, whose supervisors hear of deletions and refunds.
        seedSchool(u"sch1"_s, u"مدرسة النور الأهلية"_s, {{"investorId", kDepartment}});
    }

    // A payment of the student at the school, dated that day (09:00 UTC).
    static void seedPayment(const QString &id, const QString &studentId, double amount, const QString &day,
                            QJsonObject fields = {})
    {
        if (!studentId.isEmpty() && !fields.contains(u"studentId"_s))
            fields.insert(u"studentId"_s, studentId);
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        fields.insert(u"amount"_s, amount);
        fields.insert(u"paymentDate"_s, day + u"T09:00:00.000Z"_s);
        fields.insert(u"createdAt"_s, day + u"T09:00:00.000Z"_s);
        if (!fields.contains(u"paymentMethod"_s))
            fields.insert(u"paymentMethod"_s, u"cash"_s);
        StandIn::seedDocument(u"tuition_payments"_s, id, fields);
    }

    static void seedRefund(const QString &id, const QString &paymentId, const QString &studentId, double amount)
    {
        StandIn::seedDocument(u"tuition_payment_refunds"_s, id,
                              {{"paymentId", paymentId}, {"studentId", studentId}, {"schoolId", "sch1"},
                               {"amount", amount}});
    }

    // A payment document as the history screen holds it, read by the signed-in account.
    static QueryDocumentSnapshot paymentDocument(const QString &id)
    {
        const auto snapshot = wait(NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s).doc(id).get());
        EXPECT_TRUE(snapshot.exists()) << id.toStdString();
        return QueryDocumentSnapshot(snapshot.reference(), snapshot.data().value_or(QVariantMap()));
    }

    // A page of the window holding the payment's action button; the page is the actions' context.
    QWidget *openPaymentHost(const QString &paymentId)
    {
        auto *page = new QWidget;
        page->setObjectName(u"paymentHost"_s);
        auto *column = new QVBoxLayout(page);
        column->addWidget(TuitionPaymentActions::menu(page, paymentDocument(paymentId)));
        column->addStretch(1);
        show(page);
        return page;
    }

    // Every stored document of a collection, read past the client.
    static QList<QVariantMap> storedIn(const QString &collection)
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&order=created_at.asc&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> documents;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            documents.append(row.toMap().value(u"data"_s).toMap());
        return documents;
    }

    static QDialog *openDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    // A stored time as the local date-time it names.
    static QDateTime storedTime(const QVariant &value)
    {
        const auto parsed = Timestamp::parse(value.toString());
        return parsed ? parsed->toDate() : QDateTime();
    }

    // The student's figures as the tests compare them.
    static double number(const QVariantMap &record, const QString &key) { return record.value(key).toDouble(); }
};
