#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QVariantMap>

// The refund register's two documents: the receipt of one refund (A4 portrait) and the list of a
// period's refunds (A4 landscape, flowing over as many pages as it needs). Neither shows the
// benefit. Both throw NorvoPdfError (fonts, layout).
class RefundRegistryPdf
{
public:
    static QByteArray single(const QVariantMap &refund);
    static QByteArray table(const QList<QVariantMap> &refunds, const QDateTime &start, const QDateTime &end);

private:
    RefundRegistryPdf() = delete;
};
