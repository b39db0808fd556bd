#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QWidget;

// One compensation lesson while it is edited: a day and a lesson slot of the teacher's schedule.
struct _CompensationDraft
{
    std::optional<QDate> date;
    QString schoolName;
    QString gradeName;
    QString sectionName;
    QString timeText;

    // The option's four texts as stored, no date yet.
    static _CompensationDraft fromOption(const QVariantMap &option);
    // A day and non-blank school, grade, section and time.
    bool isComplete() const;
};

// Closing a monthly plan whose preparation fell short: extended with compensation lessons from the
// teacher's weekly schedule, or skipped with a reason. Both write once through resolveMonthlyPlan.
class CommitteePlanResolution
{
public:
    // The extension dialog and its write for the plan; true once the extension is stored. Messages
    // go to the bar of `page`, and only while it is still there.
    static QCoro::Task<bool> _extend(QWidget *page, QString planId, QVariantMap plan);
    // The skip dialog and its write; true once the skip is stored.
    static QCoro::Task<bool> _skip(QWidget *page, QString planId);

    // The trimmed, non-blank, distinct texts of the key over the options, in ascending order.
    static QStringList uniqueValues(const QList<QVariantMap> &options, const QString &key);
    // The options of the row's school, grade and section, each compared only when the row has it.
    static QList<QVariantMap> optionsFor(const QList<QVariantMap> &options, const _CompensationDraft &row);
    // The slot a new row starts from: the first of the plan's school, grade and section, else the first.
    static QVariantMap defaultOption(const QList<QVariantMap> &options, const QVariantMap &plan);
    // The row after choosing a school, a grade or a section: the first slot of the new choice fills
    // the fields after it; without such a slot they keep their values.
    static void chooseSchool(_CompensationDraft &row, const QList<QVariantMap> &options, const QString &school);
    static void chooseGrade(_CompensationDraft &row, const QList<QVariantMap> &options, const QString &grade);
    static void chooseSection(_CompensationDraft &row, const QList<QVariantMap> &options, const QString &section);
    // The stored lessons of the rows, in row order, each with the plan's subject.
    static QVariantList compensationLessons(const QList<_CompensationDraft> &rows, const QString &subjectName);

private:
    CommitteePlanResolution() = delete;
};
