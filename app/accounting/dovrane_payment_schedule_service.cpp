/*
 * Keeps one school's payment settings in a document named by the school id, and carries its grade
 * fees over to the students. Loading merges that document with the school's grade rows, so a grade
 * can be listed before it has a fee. Saving and re-pricing are separate calls that share no state:
 * re-pricing uses only the fee list it is given, not the saved record. Typed fees need to pass
 * through keptFees first, because neither call filters out zero or negative amounts itself.
 */
#include "accounting/dovrane_payment_schedule_service.h"

#include "school/grade_data_service.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/arabic_text_fold.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

const QString DovranePaymentScheduleService::collection = u"dovrane_payment_schedules"_s;
const QString DovranePaymentScheduleService::accountantRequired = u"اكتب اسم المحاسب المسؤول عن المدرسة"_s;

namespace {

// Whole dinars are stored as whole numbers (2,000,000 as 2000000, not 2000000.0).
QVariant _amountValue(double amount)
{
    // 9.0e15 lies just below 2^53 (about 9.007e15), up to which a double holds every whole number
    // exactly, so the cast loses nothing. 250000.5, larger values, infinities and NaN stay
    // doubles.
    if (std::isfinite(amount) && amount == std::floor(amount) && std::abs(amount) < 9.0e15)
        return QVariant(qint64(amount));
    return QVariant(amount);
}

QVariantList _datesValue(const QList<QDateTime> &dates)
{
    QVariantList out;
    for (const QDateTime &date : dates)
        out.append(QVariant::fromValue(Timestamp::fromDate(date)));
    return out;
}

QVariantMap _settingsRecord(const QString &schoolId, const QString &schoolName, const DovranePaymentSchedule &settings,
                            const DovraneGradeFees &fees)
{
    QVariantMap byGrade;
    for (const auto &[grade, fee] : fees)
        byGrade.insert(grade, _amountValue(fee));
    QVariantList options;
    for (double fee : DovranePaymentScheduleService::tuitionOptions(fees))
        options.append(_amountValue(fee));
    // The school id doubles as accountantId. Unknown orientation text falls back to portrait for
    // A4 and landscape for A5, the same rule _scheduleOf applies when reading. The server fills in
    // updatedAt, so this machine's clock plays no part.
    return {
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, schoolName},
        {u"dates"_s, _datesValue(settings.dates)},
        {u"tuitionOptions"_s, options},
        {u"tuitionByGrade"_s, byGrade},
        {u"accountantName"_s, settings.accountantName.trimmed()},
        {u"accountantId"_s, schoolId},
        {u"receiptA4Orientation"_s, settings.a4Orientation == u"landscape"_s ? u"landscape"_s : u"portrait"_s},
        {u"receiptA5Orientation"_s, settings.a5Orientation == u"portrait"_s ? u"portrait"_s : u"landscape"_s},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
}

// The student's new fee fields, or nothing when the re-pricing leaves the student alone.
std::optional<QVariantMap> _repricedFields(const QVariantMap &student, const QHash<QString, double> &feeByKey)
{
    if (RecordText::of(student, u"isDeleted"_s) == u"true"_s)
        return std::nullopt;
    // Only the word "manual" shields a fee. A student with no source, or with the "grade_default"
    // written below, is priced again on each run.
    if (RecordText::of(student, u"tuitionFeeSource"_s).trimmed() == u"manual"_s)
        return std::nullopt;
    const QString grade = RecordText::first(student, {u"gradeName"_s, u"grade"_s}).trimmed();
    if (grade.isEmpty())
        return std::nullopt;
    // The keys of feeByKey are folded the same way; looking up the grade as typed would miss names
    // that differ only in spelling.
    const auto match = feeByKey.constFind(DovranePaymentScheduleService::normalizeGradeName(grade));
    if (match == feeByKey.constEnd())
        return std::nullopt;

    const double fee = match.value();
    const double paid = DovraneTuitionUtils::amount(student.value(u"tuitionPaid"_s));
    const QVariant enabled = student.value(u"tuitionDiscountEnabled"_s);
    // Only a stored boolean true switches the discount on; a missing value or the text "true"
    // counts as no discount.
    const bool discounted = enabled.typeId() == QMetaType::Bool && enabled.toBool();
    const double discount = discounted
                                ? DovraneTuitionUtils::calculateDiscountAmount(
                                      RecordText::of(student, u"tuitionDiscountType"_s), fee,
                                      DovraneTuitionUtils::amount(student.value(u"tuitionDiscountValue"_s)))
                                : 0.0;
    // With a fee of 2,000,000, a discount of 200,000 and 500,000 paid, 1,300,000 remains. With
    // 1,900,000 paid the sum would be -100,000, so it is held at 0.
    const double remaining = std::max(0.0, fee - discount - paid);
    // The discount's type and value and tuitionPaid are inputs to this calculation and stay out of
    // the map.
    return QVariantMap{
        {u"tuitionFee"_s, _amountValue(fee)},
        {u"tuitionFeeSource"_s, u"grade_default"_s},
        {u"tuitionFeeGrade"_s, grade},
        {u"tuitionDiscountBaseAmount"_s, _amountValue(discounted ? fee : 0.0)},
        {u"tuitionDiscountAppliedAmount"_s, _amountValue(discount)},
        {u"tuitionRemaining"_s, _amountValue(remaining)},
        {u"tuitionUpdatedAt"_s, NorvoClock::isoNow()},
    };
}

// The form's settings from the stored record (empty when missing) and the school's grade rows.
DovranePaymentSchedule _scheduleOf(const QVariantMap &record, const QList<QVariantMap> &rows)
{
    DovranePaymentSchedule settings;
    QStringList names;
    QSet<QString> seen;
    for (const QVariantMap &row : rows) {
        const QString name = RecordText::first(row, {u"name"_s, u"gradeName"_s}).trimmed();
        // Duplicates are dropped by exact text after trimming, so two spellings that
        // normalizeGradeName treats as one grade both stay in the list.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    const QVariant byGrade = record.value(u"tuitionByGrade"_s);
    if (NorvoDocumentValues::isMap(byGrade)) {
        const QVariantMap map = byGrade.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString grade = it.key().trimmed();
            const double fee = DovraneTuitionUtils::amount(it.value());
            // Written as !(fee > 0) so that NaN is rejected together with zero and negative fees.
            if (grade.isEmpty() || !(fee > 0))
                continue;
            settings.feesByGrade.insert(grade, fee);
            // A stored fee can name a grade that has no row; adding the name here keeps that fee
            // within reach of a screen that lists gradeNames.
            if (!seen.contains(grade)) {
                seen.insert(grade);
                names.append(grade);
            }
        }
    }
    // Names that compare equal keep their order, those from grade rows ahead of those known only
    // from fees.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    settings.gradeNames = names;

    const QVariant dates = record.value(u"dates"_s);
    if (NorvoDocumentValues::isList(dates)) {
        for (const QVariant &value : dates.toList()) {
            const QDateTime date = DovranePaymentScheduleService::dueDateOf(value);
            if (date.isValid())
                settings.dates.append(date);
        }
    }
    std::stable_sort(settings.dates.begin(), settings.dates.end());

    settings.accountantName = RecordText::of(record, u"accountantName"_s).trimmed();
    settings.a4Orientation =
        RecordText::of(record, u"receiptA4Orientation"_s) == u"landscape"_s ? u"landscape"_s : u"portrait"_s;
    settings.a5Orientation =
        RecordText::of(record, u"receiptA5Orientation"_s) == u"portrait"_s ? u"portrait"_s : u"landscape"_s;
    return settings;
}

QVariantMap _studentsOf(const QString &schoolId)
{
    return {{u"schoolId"_s, schoolId}};
}

} // namespace

QCoro::Task<DovranePaymentSchedule> DovranePaymentScheduleService::load(QString schoolId)
{
    // A school without a record still gets its grade names from the rows, with no fees, no dates
    // and the default orientations.
    const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(collection, schoolId);
    const QList<QVariantMap> rows = co_await GradeDataService::gradesForSchool(schoolId);
    co_return _scheduleOf(stored.value_or(QVariantMap()), rows);
}

QCoro::Task<> DovranePaymentScheduleService::saveSettings(QString schoolId, QString schoolName,
                                                          DovranePaymentSchedule settings, DovraneGradeFees fees)
{
    // As this is a coroutine, the error reaches the caller when the task is awaited, not at the
    // call itself.
    if (settings.accountantName.trimmed().isEmpty())
        throw NorvoError(accountantRequired);
    const QVariantMap record = _settingsRecord(schoolId, schoolName, settings, fees);
    const DocumentReference reference = NorvoFirestoreCompat::instance().collection(collection).doc(schoolId);
    const std::optional<SetOptions> merge = SetOptions{true};
    auto write = reference.set(record, merge);
    co_await std::move(write);
}

QCoro::Task<int> DovranePaymentScheduleService::applyGradeTuitionToStudents(QString schoolId, DovraneGradeFees fees)
{
    if (schoolId.isEmpty() || fees.isEmpty())
        co_return 0;
    // Names that fold to the same key collapse here, and the later fee then applies to both
    // spellings.
    QHash<QString, double> feeByKey;
    for (const auto &[grade, fee] : fees)
        feeByKey.insert(normalizeGradeName(grade), fee);

    const QVariantMap equals = _studentsOf(schoolId);
    auto read = NorvoDocumentStore::where(u"students"_s, equals);
    const QList<QVariantMap> students = co_await std::move(read);
    int written = 0;
    for (const QVariantMap &student : students) {
        const std::optional<QVariantMap> fields = _repricedFields(student, feeByKey);
        if (!fields)
            continue;
        // One at a time, no rollback: a failure leaves the students before it re-priced.
        std::exception_ptr failure;
        try {
            auto write = NorvoDocumentStore::updateRow(u"students"_s, student, *fields);
            co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        // The exception carries the count: if the tenth write fails, written is 9. A new run
        // starts again at the first student, and works out those already done from the given fee
        // and their current payments, not from the earlier result.
        if (failure) {
            const QString message = NorvoWidgetKit::errorText(failure);
            qDebug().noquote() << "DovranePaymentScheduleService:" << RecordText::documentId(student) << message;
            throw DovraneRepricingError(message, written);
        }
        ++written;
    }
    co_return written;
}

DovraneGradeFees DovranePaymentScheduleService::keptFees(const QList<QPair<QString, QString>> &typed)
{
    DovraneGradeFees kept;
    for (const auto &[grade, text] : typed) {
        QString plain = text;
        // "2,000,000" has to become "2000000" before it is parsed. An entry that gives no number
        // above 0 is left out, so its grade gets no fee.
        plain.remove(u',');
        const std::optional<double> fee = NorvoTypedNumber::decimal(plain.trimmed());
        if (fee && std::isfinite(*fee) && *fee > 0)
            kept.append({grade, *fee});
    }
    return kept;
}

QList<double> DovranePaymentScheduleService::tuitionOptions(const DovraneGradeFees &fees)
{
    QList<double> options;
    for (const auto &entry : fees)
        if (!options.contains(entry.second))
            options.append(entry.second);
    std::sort(options.begin(), options.end());
    return options;
}

QString DovranePaymentScheduleService::normalizeGradeName(const QString &name)
{
    using F = ArabicTextFold;
    // For comparing only. Both the fee's name and the student's grade must go through this one
    // rule; changing it changes which students a fee reaches.
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::Tatweel, F::allFolds(), F::Blanks::SpaceRuns, true};
    return F::apply(name, rule);
}

QDateTime DovranePaymentScheduleService::dueDateOf(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() != QMetaType::QString)
        return {};
    // Unreadable text gives an invalid date, not a substitute, and _scheduleOf relies on that to
    // skip the entry.
    const std::optional<Timestamp> parsed = Timestamp::parse(value.toString().trimmed());
    return parsed ? parsed->toDate() : QDateTime();
}
