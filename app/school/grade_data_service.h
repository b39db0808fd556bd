#pragma once

#include "services/norvo_collection_stream.h"
#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The rows of the grades collection: per school one header row per grade (isGradeHeader true,
// subject "") and one row per subject, all carrying the grade's name. Every call goes straight to
// the document store; document store exceptions reach the caller unchanged.
class GradeDataService
{
public:
    static const QString collection;    // "grades"

    // Every header and subject row of the school, re-emitted whole after each change.
    static QSharedPointer<NorvoCollectionStream> watchGrades(QString schoolId);
    // One read of the school's rows, each with _documentId.
    static QCoro::Task<QList<QVariantMap>> gradesForSchool(QString schoolId);
    // Adds the row with createdAt and updatedAt set to now (the caller's values replaced); returns its id.
    static QCoro::Task<QString> addGrade(QVariantMap row);
    // Merges the fields into the row, with updatedAt set to now.
    static QCoro::Task<> updateGrade(QString rowId, QVariantMap fields);
    // Renames the subject of every section filed under the subject row; returns how many changed.
    static QCoro::Task<int> updateSubjectAcrossSections(QString gradeId, QString subject);
    // Removes the row after the students, marks, attendance and behaviour notes of each of its
    // sections and the sections themselves, one document at a time.
    static QCoro::Task<> deleteGradeCascade(QString rowId);
    // Removes the school's nameless or "no section" sections, and nothing else.
    static QCoro::Task<> cleanupLegacyMainSections(QString schoolId);

    // Row helpers.
    // The position of a subject inside its grade: integers as they are, other numbers truncated,
    // text parsed as a decimal integer; missing or unreadable is 9999.
    static int sortOrderOf(const QVariantMap &row);
    static int sortOrderOf(const QVariant &value);
    static constexpr int noSortOrder = 9999;
    // A header row: isGradeHeader true or a blank subject.
    static bool isHeaderRow(const QVariantMap &row);
    // The trimmed name of the row's grade; empty when the row has none.
    static QString gradeNameOf(const QVariantMap &row);
    // A typed order: a whole number as NorvoTypedNumber reads it (Arabic digits too); anything else is 9999.
    static int parseSortOrder(const QString &text);
    // A section that stands for "no section": isNoSection true or a blank name.
    static bool isLegacyMainSection(const QVariantMap &section);
    // Subject rows ordered by sortOrder, then subject name in plain character order.
    static void sortSubjects(QList<QVariantMap> &rows);

    // UTC ISO-8601 time of now, as written into createdAt / updatedAt.
    static QString nowText();

private:
    GradeDataService() = delete;
};
