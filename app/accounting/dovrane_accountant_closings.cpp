/*
 * Turns the loosely typed time of a stored record into an instant or a calendar day, and decides
 * whether a hand-over record is a given school's. storedTime goes by the exact type of the value,
 * and storedDay only cuts the date from its result, so both accept the same values. Nothing is
 * kept between calls.
 */
#include "accounting/dovrane_accountant_closings.h"

#include "services/firestore/timestamp.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

std::optional<QDateTime> DovraneAccountantClosings::storedTime(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().toUTC();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime time = value.toDateTime();
        return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
    }
    // Only a text names a time: a number is no date the system writes.
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid())
        return time;
    // Texts of shapes Qt does not read (a blank for the "T", a long fraction) still name an instant.
    if (const std::optional<Timestamp> parsed = Timestamp::parse(text))
        return parsed->toDate();
    return std::nullopt;
}

std::optional<QDate> DovraneAccountantClosings::storedDay(const QVariant &value)
{
    const std::optional<QDateTime> time = storedTime(value);
    if (!time)
        return std::nullopt;
    // No conversion to local time: "2025-03-01T23:30:00Z" gives 1 March even where the clock
    // already shows 2 March.
    return time->date();
}

bool DovraneAccountantClosings::belongsToSchool(const QVariantMap &closing, const QString &schoolId,
                                                const QString &schoolName)
{
    const QString school = schoolId.trimmed();
    if (school.isEmpty())
        return false;
    // A schoolId settles the matter alone: a different one gives false even when the names match,
    // which keeps two schools of one name apart.
    const QString storedSchool = RecordText::of(closing, u"schoolId"_s).trimmed();
    if (!storedSchool.isEmpty())
        return storedSchool == school;
    if (RecordText::of(closing, u"accountantId"_s).trimmed() == school)
        return true;
    const QString storedName = RecordText::of(closing, u"schoolName"_s).trimmed();
    const QString name = schoolName.trimmed();
    return !storedName.isEmpty() && !name.isEmpty() && storedName == name;
}
