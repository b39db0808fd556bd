/*
 * Reads and writes the rows of the grades collection and keeps the sections under them in step.
 * The asynchronous calls build a filter or a field map and pass it to NorvoDocumentStore; the
 * class itself holds no state between calls. The remaining functions interpret a loaded row (its
 * order, its grade name, whether it is a header), so that screens share one reading of loosely
 * typed values.
 */
#include "school/grade_data_service.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "ui/norvo_typed_number.h"
#include "utils/record_text.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

const QString GradeDataService::collection = u"grades"_s;

namespace {

const QString sectionsCollection = u"sections"_s;
// What a section's records live in, deleted in this order before the section itself.
const QStringList sectionRecordCollections{u"students"_s, u"marks"_s, u"attendance"_s, u"behavior_notes"_s};

// Only a stored boolean counts; the text "true" or the number 1 is taken as false.
bool gradeIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// An empty id would match every record whose field is empty, i.e. records of no grade or school.
void requireId(const QString &id)
{
    if (id.trimmed().isEmpty())
        throw NorvoError(u"معرف المستند غير صالح."_s, u"invalid-argument"_s);
}

} // namespace

QString GradeDataService::nowText()
{
    return NorvoClock::isoNow();
}

QSharedPointer<NorvoCollectionStream> GradeDataService::watchGrades(QString schoolId)
{
    return NorvoDocumentStore::streamCollection(collection, {{u"schoolId"_s, schoolId}});
}

QCoro::Task<QList<QVariantMap>> GradeDataService::gradesForSchool(QString schoolId)
{
    const QVariantMap filter{{u"schoolId"_s, schoolId}};
    co_return co_await NorvoDocumentStore::where(collection, filter);
}

QCoro::Task<QString> GradeDataService::addGrade(QVariantMap row)
{
    const QString now = nowText();
    row.insert(u"createdAt"_s, now);
    row.insert(u"updatedAt"_s, now);
    co_return co_await NorvoDocumentStore::add(collection, std::move(row));
}

QCoro::Task<> GradeDataService::updateGrade(QString rowId, QVariantMap fields)
{
    fields.insert(u"updatedAt"_s, nowText());
    co_await NorvoDocumentStore::set(collection, rowId, std::move(fields), true);
}

QCoro::Task<int> GradeDataService::updateSubjectAcrossSections(QString gradeId, QString subject)
{
    // Checked before the filter is built, so an empty id ends in an exception rather than a bulk
    // update.
    requireId(gradeId);
    const QVariantMap filter{{u"gradeId"_s, gradeId}};
    const QVariantMap fields{{u"subject"_s, subject}, {u"updatedAt"_s, nowText()}};
    co_return co_await NorvoDocumentStore::updateWhere(sectionsCollection, filter, fields);
}

// Works from the leaves up: records, then their section, then the row. If a call throws midway,
// the row and the sections not yet reached still exist, so running it again finds them by gradeId
// and carries on.
QCoro::Task<> GradeDataService::deleteGradeCascade(QString rowId)
{
    requireId(rowId);
    const QVariantMap filter{{u"gradeId"_s, rowId}};
    const QList<QVariantMap> sections = co_await NorvoDocumentStore::where(sectionsCollection, filter);
    for (const QVariantMap &section : sections) {
        const QString sectionId = RecordText::documentId(section);
        // With an empty id the filter below would match records that belong to no section.
        if (sectionId.isEmpty())
            continue;
        const QVariantMap underSection{{u"sectionId"_s, sectionId}};
        for (const QString &records : sectionRecordCollections)
            co_await NorvoDocumentStore::deleteWhere(records, underSection);
        co_await NorvoDocumentStore::remove(sectionsCollection, sectionId);
    }
    co_await NorvoDocumentStore::remove(collection, rowId);
}

QCoro::Task<> GradeDataService::cleanupLegacyMainSections(QString schoolId)
{
    // Sections without a school are nobody's to clean.
    if (schoolId.trimmed().isEmpty())
        co_return;
    const QVariantMap filter{{u"schoolId"_s, schoolId}};
    const QList<QVariantMap> sections = co_await NorvoDocumentStore::where(sectionsCollection, filter);
    for (const QVariantMap &section : sections) {
        // Tested here rather than in the query, because a name made only of spaces counts as blank
        // too.
        if (!isLegacyMainSection(section))
            continue;
        const QString sectionId = RecordText::documentId(section);
        if (!sectionId.isEmpty())
            co_await NorvoDocumentStore::remove(sectionsCollection, sectionId);
    }
}

int GradeDataService::parseSortOrder(const QString &text)
{
    return NorvoTypedNumber::integer(text).value_or(noSortOrder);
}

int GradeDataService::sortOrderOf(const QVariant &value)
{
    // A missing order sorts as 9999, behind the usual small numbers.
    if (!value.isValid() || value.isNull())
        return noSortOrder;
    if (NorvoDocumentValues::isInteger(value)) {
        bool ok = false;
        const int v = value.toInt(&ok);
        return ok ? v : noSortOrder;
    }
    if (NorvoDocumentValues::isNumber(value)) {
        // Truncation goes towards zero: 2.7 gives 2 and -2.7 gives -2.
        const double d = std::trunc(value.toDouble());
        // Converting a double outside the range of int is undefined in C++, so NaN, infinities and
        // values too large or too small become noSortOrder first.
        if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
            return noSortOrder;
        return int(d);
    }
    // Stored texts keep the stored rule: Western digits only.
    bool ok = false;
    // The whole text must be an integer: " 12 " gives 12, while "12.5" gives 9999.
    const int v = RecordText::of(value).trimmed().toInt(&ok, 10);
    return ok ? v : noSortOrder;
}

int GradeDataService::sortOrderOf(const QVariantMap &row)
{
    return sortOrderOf(row.value(u"sortOrder"_s));
}

bool GradeDataService::isHeaderRow(const QVariantMap &row)
{
    // Either sign is enough, so a row without the flag is still a header when its subject is
    // blank.
    return gradeIsTrue(row.value(u"isGradeHeader"_s)) || RecordText::of(row, u"subject"_s).trimmed().isEmpty();
}

QString GradeDataService::gradeNameOf(const QVariantMap &row)
{
    return RecordText::of(row, u"name"_s).trimmed();
}

bool GradeDataService::isLegacyMainSection(const QVariantMap &section)
{
    return gradeIsTrue(section.value(u"isNoSection"_s)) || RecordText::of(section, u"name"_s).trimmed().isEmpty();
}

void GradeDataService::sortSubjects(QList<QVariantMap> &rows)
{
    // Orders 2, 9999, 1 come out as 1, 2, 9999. Rows equal in both order and name keep their
    // incoming order, so a redraw does not shuffle them.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int orderA = sortOrderOf(a);
        const int orderB = sortOrderOf(b);
        if (orderA != orderB)
            return orderA < orderB;
        return RecordText::of(a, u"subject"_s).trimmed() < RecordText::of(b, u"subject"_s).trimmed();
    });
}
