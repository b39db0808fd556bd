/*
 * Reads, orders and changes section documents and the records that point at them, through
 * NorvoDocumentStore. Students belong to roster sections; ensureSubjectSection derives a further
 * section per subject from one, tied back by rosterSectionId. listedSections filters and sorts in
 * memory, and moveSection expects such a sorted list, because it turns positions into sortOrder
 * values. Methods that add, rename or delete check ids and names before touching the store.
 */
#include "school/section_service.h"

#include "school/grade_data_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QString SectionService::collection = u"sections"_s;
// A collection added here is at once covered by both deleteSection and renameSection, so its
// records need the section's id in sectionId and will be given a sectionName.
const QStringList SectionService::dependentCollections{u"students"_s, u"marks"_s, u"attendance"_s, u"behavior_notes"_s};
const QString SectionService::emptyNameCode = u"empty-name"_s;
const QString SectionService::duplicateNameCode = u"duplicate-name"_s;
const QString SectionService::invalidIdCode = u"invalid-argument"_s;

namespace {

QString _idOf(const QVariantMap &document)
{
    return RecordText::of(document, u"_documentId"_s).trimmed();
}

// An empty id would match every record whose sectionId is empty: the students waiting for a section.
void _requireId(const QString &id)
{
    if (id.trimmed().isEmpty())
        throw NorvoError(u"معرف الشعبة غير صالح."_s, SectionService::invalidIdCode);
}

QString _requireName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        throw NorvoError(u"اكتب اسم الشعبة أولاً"_s, SectionService::emptyNameCode);
    return name;
}

} // namespace

QSharedPointer<NorvoCollectionStream> SectionService::watchGradeSections(QString gradeId)
{
    return NorvoDocumentStore::streamCollection(collection, {{u"gradeId"_s, gradeId}});
}

QSharedPointer<NorvoCollectionStream> SectionService::watchSchoolSections(QString schoolId)
{
    return NorvoDocumentStore::streamCollection(collection, {{u"schoolId"_s, schoolId}});
}

// addRosterSection writes no rosterSectionId at all, so a section without the field has to count
// as a roster section.
bool SectionService::isRosterSection(const QVariantMap &section)
{
    return RecordText::of(section, u"rosterSectionId"_s).trimmed().isEmpty();
}

// A strict ordering, as std::stable_sort needs: of two sections equal in number and name, neither
// comes before the other. Numbers win over names, so B with 1 precedes A with 2.
bool SectionService::comesBefore(const QVariantMap &a, const QVariantMap &b)
{
    const int orderA = GradeDataService::sortOrderOf(a);
    const int orderB = GradeDataService::sortOrderOf(b);
    if (orderA != orderB)
        return orderA < orderB;
    return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s); // UTF-16 code units
}

void SectionService::sortSections(QList<QVariantMap> &sections)
{
    std::stable_sort(sections.begin(), sections.end(), &SectionService::comesBefore);
}

// Takes the list by value so that kept documents can be moved out of it. In subject mode the input
// covers a whole school, so grade name, blank subject and the roster test must all hold; the grade
// name is compared exactly, untrimmed.
QList<QVariantMap> SectionService::listedSections(QList<QVariantMap> sections, bool subjectMode, const QString &gradeName)
{
    QList<QVariantMap> kept;
    for (QVariantMap &section : sections) {
        if (GradeDataService::isLegacyMainSection(section))
            continue;
        // Roster sections are found by grade name within the school: the subject row is not their grade row.
        if (subjectMode
            && (RecordText::of(section, u"gradeName"_s) != gradeName
                || !RecordText::of(section, u"subject"_s).trimmed().isEmpty() || !isRosterSection(section)))
            continue;
        kept.append(std::move(section));
    }
    sortSections(kept);
    return kept;
}

QCoro::Task<bool> SectionService::moveSection(QList<QVariantMap> listed, int position, int step)
{
    // Example: A, B, C numbered 0, 1, 2 with position 2 and step -1 gives target 1. After the swap
    // the list is A, C, B, so C is written as 1 and B as 2, while A already has 0 and is skipped.
    // Position 0 with step -1 gives target -1 and returns false without a write.
    const int target = position + step;
    if (position < 0 || position >= listed.size() || target < 0 || target >= listed.size())
        co_return false;

    listed.swapItemsAt(position, target);
    // The moved section first, then the one it changed places with, then any other section whose
    // number is not its place: sections sharing a number (or without one) would otherwise keep
    // sorting around the moved pair.
    QList<int> places{target, position};
    for (int i = 0; i < listed.size(); ++i) {
        if (i != position && i != target && GradeDataService::sortOrderOf(listed.at(i)) != i)
            places.append(i);
    }
    const QString now = NorvoClock::isoNow();
    // A place is both the index into the swapped list and the number to store. Writes are awaited
    // one after another, so a failure leaves the earlier places already renumbered.
    for (const int place : places) {
        const QVariantMap change{{u"sortOrder"_s, place}, {u"updatedAt"_s, now}};
        co_await NorvoDocumentStore::updateRow(collection, listed.at(place), change);
    }
    co_return true;
}

QCoro::Task<QString> SectionService::ensureSubjectSection(QString gradeId, QString gradeName, QVariantMap gradeRow,
                                                           QVariantMap rosterRow)
{
    _requireId(gradeId);
    const QString rosterId = _idOf(rosterRow);
    _requireId(rosterId);
    const QString subject = RecordText::of(gradeRow, u"subject"_s).trimmed();

    const QVariantMap ofRoster{{u"gradeId"_s, gradeId}, {u"rosterSectionId"_s, rosterId}};
    const QList<QVariantMap> existing = co_await NorvoDocumentStore::where(collection, ofRoster);
    // The stored subject is trimmed before comparing, so stray spaces around it do not lead to a
    // second copy.
    for (const QVariantMap &section : existing) {
        if (RecordText::of(section, u"subject"_s).trimmed() == subject)
            co_return _idOf(section);
    }

    // The roster section's number is copied at creation, so the copy starts in the same place; a
    // missing or null number becomes noSortOrder.
    const QVariant rosterOrder = rosterRow.value(u"sortOrder"_s);
    const QString now = NorvoClock::isoNow();
    const QVariantMap subjectSection{
        {u"name"_s, RecordText::of(rosterRow, u"name"_s)},
        {u"isNoSection"_s, false},
        {u"rosterSectionId"_s, rosterId},
        {u"subject"_s, subject},
        {u"gradeId"_s, gradeId},
        {u"gradeName"_s, gradeName},
        {u"schoolId"_s, RecordText::of(gradeRow, u"schoolId"_s)},
        {u"schoolName"_s, RecordText::of(gradeRow, u"schoolName"_s)},
        {u"sortOrder"_s, rosterOrder.isNull() ? QVariant(GradeDataService::noSortOrder) : rosterOrder},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    co_return co_await NorvoDocumentStore::add(collection, subjectSection);
}

QCoro::Task<int> SectionService::studentCount(QString sectionId)
{
    _requireId(sectionId);
    const QVariantMap ofSection{{u"sectionId"_s, sectionId}};
    const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofSection);
    co_return int(students.size());
}

QCoro::Task<> SectionService::deleteSection(QString sectionId)
{
    _requireId(sectionId);
    const QVariantMap ofSection{{u"sectionId"_s, sectionId}};
    // The section itself goes last: if deleting its records throws, the section is still there and
    // the deletion can be run again for what is left.
    for (const QString &records : dependentCollections)
        co_await NorvoDocumentStore::deleteWhere(records, ofSection);
    co_await NorvoDocumentStore::remove(collection, sectionId);
}

QCoro::Task<QString> SectionService::addRosterSection(QString gradeId, QString gradeName, QVariantMap gradeRow,
                                                       QString typedName)
{
    const QString name = _requireName(typedName);
    _requireId(gradeId);

    const QVariantMap ofGradeRow{{u"gradeId"_s, gradeId}};
    const QList<QVariantMap> ofGrade = co_await NorvoDocumentStore::where(collection, ofGradeRow);
    // Compared with whatever sections the grade row has, including those a list would leave out.
    // Case matters: "a" and "A" are two names, while "A " equals "A".
    for (const QVariantMap &section : ofGrade) {
        if (RecordText::of(section, u"name"_s).trimmed() == name)
            throw NorvoError(u"هذه الشعبة موجودة سابقاً"_s, duplicateNameCode);
    }

    const QString now = NorvoClock::isoNow();
    // sortOrder counts from 0: with three sections numbered 0 to 2 the new one gets 3 and lands at
    // the end.
    const QVariantMap rosterSection{
        {u"name"_s, name},
        {u"isNoSection"_s, false},
        {u"subject"_s, RecordText::of(gradeRow, u"subject"_s)},
        {u"gradeId"_s, gradeId},
        {u"gradeName"_s, gradeName},
        {u"schoolId"_s, RecordText::of(gradeRow, u"schoolId"_s)},
        {u"schoolName"_s, RecordText::of(gradeRow, u"schoolName"_s)},
        {u"teacherId"_s, QString()},
        {u"teacherName"_s, QString()},
        {u"sortOrder"_s, int(ofGrade.size())},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    co_return co_await NorvoDocumentStore::add(collection, rosterSection);
}

QCoro::Task<> SectionService::renameSection(QString sectionId, QString typedName)
{
    const QString name = _requireName(typedName);
    _requireId(sectionId);
    // A merge into a section deleted meanwhile would bring back a nameless husk and report success.
    if (!(co_await NorvoDocumentStore::get(collection, sectionId)))
        throw NorvoError(u"الشعبة غير موجودة، ربما حُذفت."_s, u"not-found"_s);

    const QString now = NorvoClock::isoNow();
    const QVariantMap renamed{{u"name"_s, name}, {u"updatedAt"_s, now}};
    co_await NorvoDocumentStore::set(collection, sectionId, renamed, true);
    const QVariantMap ofSection{{u"sectionId"_s, sectionId}};
    const QVariantMap carried{{u"sectionName"_s, name}, {u"updatedAt"_s, now}};
    for (const QString &records : dependentCollections)
        co_await NorvoDocumentStore::updateWhere(records, ofSection, carried);
}

// Example: section "A" of grade "Fourth" with subject "Math" gives "Fourth / A / Math", or "Fourth
// / A" when the subject is empty. The grade name stored in the section wins; the passed one serves
// only when that is blank.
QString SectionService::pathTitle(const QVariantMap &section, const QString &gradeName, const QString &subject)
{
    QString grade = RecordText::of(section, u"gradeName"_s);
    if (grade.trimmed().isEmpty())
        grade = gradeName;
    QString title = grade + u" / "_s + RecordText::of(section, u"name"_s);
    if (!subject.isEmpty())
        title += u" / "_s + subject;
    return title;
}
