#pragma once
// The refund register's tests: the accounts department of sch1 and sch2 signed in (the payment
// changes fixture), the clock and the local zone held still, refunds, payments and students seeded past the
// client, and the register's own controls found by name.
#include "accounting/refund_registry_page.h"
#include "accounts/payment_changes_fixture.h"
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "widget_input.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <memory>

class RefundsTest : public PaymentChangesTest
{
protected:
    // Now: 15 June 2026, 10:00 local (07:00 UTC, the zone being UTC+3).
    static inline const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(7, 0), Qt::UTC);

    void SetUp() override
    {
        zone = std::make_unique<FixedTimeZone>();
        NorvoClock::setSource([] { return kNow.toMSecsSinceEpoch() * 1000; });
        PaymentChangesTest::SetUp();
    }

    void TearDown() override
    {
        PaymentChangesTest::TearDown();
        NorvoClock::setSource(nullptr);
        zone.reset();
    }

    // A refund of a school (sch1 unless the fields say), refunded at the UTC ISO time given.
    static void seedRefund(const QString &id, double amount, const QString &refundedAt, QJsonObject fields = {})
    {
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        if (!fields.contains(u"amount"_s))
            fields.insert(u"amount"_s, amount);
        if (!refundedAt.isEmpty())
            fields.insert(u"refundedAt"_s, refundedAt);
        StandIn::seedDocument(u"tuition_payment_refunds"_s, id, fields);
    }

    // The UTC ISO text of a local time.
    static QString localIso(const QDate &day, const QTime &time)
    {
        return QDateTime(day, time, Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
    }

    RefundRegistryPage *openRegistry(QStringList schoolIds = {u"sch1"_s, u"sch2"_s}, bool canClear = true)
    {
        auto *page = show(new RefundRegistryPage(schoolIds, u"المبالغ المسترجعة للطلاب"_s, canClear));
        EXPECT_TRUE(waitUntil([&] { return find<QWidget>(page, u"refundRegistryBusy"_s)->isHidden(); }));
        return page;
    }

    // The ids of the listed refunds, in list order.
    static QStringList listedIds(const RefundRegistryPage *page)
    {
        QStringList ids;
        for (const QVariantMap &refund : page->listed())
            ids << refund.value(u"_documentId"_s).toString();
        return ids;
    }

    // Waits until the page lists exactly these refunds.
    static bool waitListed(const RefundRegistryPage *page, const QStringList &ids)
    {
        return waitUntil([&] { return listedIds(page) == ids; });
    }

    // A label's text without the direction marks the screen puts around dates.
    static QString plain(const QWidget *root, const QString &name)
    {
        QString text = shownText(root, name);
        text.remove(QChar(0x2066)).remove(QChar(0x2069));
        return text;
    }

    static QToolButton *actions(const QWidget *page, const QString &refundId)
    {
        return findShown<QToolButton>(page, u"refundActions_"_s + refundId);
    }

    // The entry of a refund's actions menu, or none.
    static QAction *menuEntry(const QWidget *page, const QString &refundId, const QString &entry)
    {
        QToolButton *button = actions(page, refundId);
        return button && button->menu() ? button->menu()->findChild<QAction *>(u"refundMenu_"_s + entry) : nullptr;
    }

    static void press(QDialog *dialog, const QString &button)
    {
        ASSERT_NE(dialog, nullptr);
        tap(dialog->findChild<QPushButton *>(button));
    }

    std::unique_ptr<FixedTimeZone> zone;
};
