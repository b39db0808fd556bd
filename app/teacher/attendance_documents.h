#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct NorvoPdfCell;

// The two PDF documents of the lesson attendance screen: the day's sheet as marked on the screen,
// and the all-days summary of the stored lesson rows, one line per listed student.
class AttendanceDocuments
{
public:
    struct DayLine
    {
        QString name;
        QString status;
        bool prepared = false;
    };
    // The five counters of one student over every stored day.
    struct Counts
    {
        int present = 0;
        int absent = 0;
        int excused = 0;
        int prepared = 0;
        int unprepared = 0;
        bool operator==(const Counts &) const = default;
    };
    struct SummaryLine
    {
        QString name;
        Counts counts;
    };

    // Counts the lesson rows for the listed students: daily rows, rows of other teachers, of
    // students not listed and without a date are skipped; one student's day counts once (the row
    // read last); every counted day adds to one preparation counter, its status to its own
    // counter when the status is one of the three written words.
    static QHash<QString, Counts> countDays(const QList<QVariantMap> &rows, const QStringList &listedIds,
                                            const QSet<QString> &allowedTeacherIds);

    static QByteArray daySheet(const QString &lessonTitle, const QString &day, const QList<DayLine> &lines);
    static QByteArray allDaysSheet(const QString &lessonTitle, const QList<SummaryLine> &lines);
    static QString daySheetFileName(const QString &lessonTitle, const QString &day);
    static QString allDaysFileName(const QString &lessonTitle);

    // A table cell: size 10, centred, 6 points of space on every side (the table's padding).
    static NorvoPdfCell _pdfCell(const QString &text, bool bold);
    static NorvoPdfCell _pdfPreparationCell(bool prepared, bool bold);

private:
    AttendanceDocuments() = delete;
};
