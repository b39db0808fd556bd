/*
 * Reads a school's grades and payment settings and interprets the status fields of student
 * records. The two reads trim the school id, log a failure and return an empty result, so callers
 * need no error handling but cannot tell a failed read from missing data. Fee lookup has two
 * steps: the settings are loaded into a schedule, which is then searched by grade name in memory.
 */
#include "accounts/school_accounts_service.h"

#include "school/grade_data_service.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

double SchoolFeeSchedule::approvedFor(const QString &grade) const
{
    const QString wanted = TuitionAccountsText::_normalize(grade);
    for (const auto &[key, value] : tuitionByGrade) {
        if (TuitionAccountsText::_normalize(key) != wanted)
            continue;
        // A matching key with an amount of 0 or less does not end the search, so a later key that
        // normalises to the same grade can still supply the fee.
        const double fee = DovraneTuitionUtils::amount(value);
        if (fee > 0)
            return fee;
    }
    return 0;
}

bool SchoolAccountsService::isTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    // The type is tested because QVariant would also convert other values: the number 1 becomes
    // true through toBool but is rejected here.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool SchoolAccountsService::_isPendingStudent(const QVariantMap &student)
{
    const QString status = RecordText::of(student, u"registrationStatus"_s).trimmed();
    // Any one of the three signs is enough. A returned student therefore counts as pending too,
    // and _isReturnedStudent picks out that subset.
    return status == u"pending_manager"_s || status == u"returned_to_accounts"_s
           || isTrue(student, u"pendingManagerAssignment"_s);
}

bool SchoolAccountsService::_isReturnedStudent(const QVariantMap &student)
{
    return RecordText::of(student, u"registrationStatus"_s).trimmed() == u"returned_to_accounts"_s;
}

QCoro::Task<QStringList> SchoolAccountsService::_loadDefinedGrades(QString schoolId)
{
    schoolId = schoolId.trimmed();
    if (schoolId.isEmpty())
        co_return QStringList();
    QList<QVariantMap> rows;
    try {
        rows = co_await GradeDataService::gradesForSchool(schoolId);
    } catch (const std::exception &error) {
        qDebug().noquote() << "SchoolAccountsService: grades of" << schoolId << "unreadable:" << error.what();
        co_return QStringList();
    }
    QStringList names;
    QSet<QString> seen;
    for (const QVariantMap &row : std::as_const(rows)) {
        // A row that has a subject is skipped unless it is marked as a grade header, so subject
        // rows do not add grade names.
        if (!isTrue(row, u"isGradeHeader"_s) && !RecordText::of(row, u"subject"_s).trimmed().isEmpty())
            continue;
        QString name = RecordText::of(row, u"name"_s, RecordText::of(row, u"gradeName"_s)).trimmed();
        // The trimmed name is the key for duplicates, so " A" and "A" give one entry and the first
        // row read sets its place before sorting.
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names << name;
    }
    // Names that rank equal in the grade order keep the order in which they were read.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    co_return names;
}

QCoro::Task<SchoolFeeSchedule> SchoolAccountsService::readFeeSchedule(QString schoolId)
{
    // The early returns below hand this back still empty, and approvedFor then answers 0 for any
    // grade.
    SchoolFeeSchedule schedule;
    schoolId = schoolId.trimmed();
    if (schoolId.isEmpty())
        co_return schedule;
    std::optional<QVariantMap> stored;
    try {
        stored = co_await NorvoDocumentStore::get(u"dovrane_payment_schedules"_s, schoolId);
    } catch (const std::exception &error) {
        qDebug().noquote() << "SchoolAccountsService: payment settings of" << schoolId << "unreadable:" << error.what();
        co_return schedule;
    }
    if (!stored)
        co_return schedule;
    const QVariant byGrade = stored->value(u"tuitionByGrade"_s);
    // A value that is not a map leaves the grade fees empty without affecting the options read
    // below. Amounts are stored unconverted here and become numbers in approvedFor.
    if (NorvoDocumentValues::isMap(byGrade)) {
        const QVariantMap map = byGrade.toMap();
        // Records come back as key-ordered maps: keys naming one grade are tried in that order.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            schedule.tuitionByGrade.append({it.key(), it.value()});
    }
    const QVariant options = stored->value(u"tuitionOptions"_s);
    if (NorvoDocumentValues::isList(options)) {
        for (const QVariant &option : options.toList()) {
            const double value = DovraneTuitionUtils::amount(option);
            if (value > 0)
                schedule.olderValues << value;
        }
    }
    co_return schedule;
}

QCoro::Task<double> SchoolAccountsService::_approvedTuitionForGrade(QString schoolId, QString gradeName)
{
    // Each call loads the whole schedule again. For several grades of one school, a single
    // readFeeSchedule followed by repeated approvedFor calls gives the same answers with one read.
    const SchoolFeeSchedule schedule = co_await readFeeSchedule(schoolId);
    co_return schedule.approvedFor(gradeName);
}
