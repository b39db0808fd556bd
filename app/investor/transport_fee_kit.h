#pragma once

#include <QIcon>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QuerySnapshotStream;

// What the transport fee screens read of a student's transport link (transport_assignments) and
// how they show and take its fee, one rule each for the three screens and the fee dialog.
class TransportFeeKit
{
public:
    static constexpr QRgb feeStoredColour = 0xFF155FA0; // the link has the fee field
    static constexpr QRgb feeMissingColour = 0xFF8A94A6; // it has none

    // The field the accounts department writes, and the only one.
    static QString feeField();
    // The live transport links of a school.
    static QSharedPointer<QuerySnapshotStream> schoolLinks(const QString &schoolId);
    // Only a link whose transportEnabled is the boolean true counts as a transport student.
    static bool isTransportStudent(const QVariantMap &link);
    // gradeName, else (missing or null) grade, trimmed; "صف غير محدد" when empty.
    static QString _gradeOf(const QVariantMap &link);
    // sectionName, else (missing or null) section, trimmed; "بدون شعبة" when empty.
    static QString _sectionOf(const QVariantMap &link);
    static QString noSection();
    // The stored fee read leniently; above 0 the whole number with grouped digits and " د.ع",
    // otherwise "غير محددة" (a fee stored as "1,000" does not read as a number).
    static QString _money(const QVariant &fee);
    // A typed fee: trimmed, every "," and space removed, read as a decimal number; nothing when it
    // does not read, is not finite or is below 0.
    static std::optional<double> typedFee(const QString &typed);

    static QIcon gradeIcon();
    static QIcon sectionIcon();
    static QIcon editIcon();

private:
    TransportFeeKit() = delete;
};
