#pragma once

#include "services/norvo_collection_stream.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

// The sections collection: roster sections (students' sectionId points at them) and subject sections
// (a roster section's copy for one subject of the grade, with rosterSectionId). Marks, attendance
// rows and behaviour notes are filed under a section's id, students under their roster section's.
// Document store exceptions reach the caller unchanged; refusals are NorvoError with a code.
class SectionService
{
public:
    static const QString collection;    // "sections"
    // What is filed under a section, in the order it is deleted and renamed.
    static const QStringList dependentCollections;

    // Codes of the refusals.
    static const QString emptyNameCode;      // "empty-name"
    static const QString duplicateNameCode;  // "duplicate-name"
    static const QString invalidIdCode;      // "invalid-argument"

    // Live lists: the sections of one grade row, or every section of a school.
    static QSharedPointer<NorvoCollectionStream> watchGradeSections(QString gradeId);
    static QSharedPointer<NorvoCollectionStream> watchSchoolSections(QString schoolId);

    // The sections a list shows: legacy main sections left out; with a subject (subject mode) only
    // the roster sections of the grade name; then in section order.
    static QList<QVariantMap> listedSections(QList<QVariantMap> sections, bool subjectMode, const QString &gradeName);
    // Section order: lenient sortOrder, then name by UTF-16 code units.
    static bool comesBefore(const QVariantMap &a, const QVariantMap &b);
    static void sortSections(QList<QVariantMap> &sections);
    static bool isRosterSection(const QVariantMap &section);

    // Moves the section at position one place up (-1) or down (+1) in the listed sections and numbers
    // every listed section by its new place, writing only the sortOrder values that change (the moved
    // section first, then the one it changed places with). False when the target lies outside the list.
    static QCoro::Task<bool> moveSection(QList<QVariantMap> listed, int position, int step);

    // The subject section of the grade row's subject for the roster section, added when missing.
    static QCoro::Task<QString> ensureSubjectSection(QString gradeId, QString gradeName, QVariantMap gradeRow,
                                                     QVariantMap rosterRow);

    // How many students a roster section holds.
    static QCoro::Task<int> studentCount(QString sectionId);
    // Deletes the students (outright), marks, attendance rows and behaviour notes filed under the
    // section, one document at a time, then the section. Stops at the first failure; nothing is
    // restored. Subject sections made from it stay.
    static QCoro::Task<> deleteSection(QString sectionId);

    // Adds a roster section under the grade row (gradeRow gives schoolId, schoolName and subject; empty
    // when it could not be read); its sortOrder is the number of sections of the grade row. The name is
    // trimmed; empty, or equal to the trimmed name of a section of the grade row, is refused.
    static QCoro::Task<QString> addRosterSection(QString gradeId, QString gradeName, QVariantMap gradeRow, QString name);
    // Writes the trimmed name into the section and into the sectionName of everything filed under it,
    // all with one updatedAt. A failure part way leaves what was written.
    static QCoro::Task<> renameSection(QString sectionId, QString name);

    // The text shown for a section's place: grade name / section name [/ subject].
    static QString pathTitle(const QVariantMap &section, const QString &gradeName, const QString &subject);

private:
    SectionService() = delete;
};
