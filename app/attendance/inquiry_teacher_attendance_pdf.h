#pragma once

#include "attendance/dovrane_teacher_attendance_service.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// One teacher the reception desk lists: the users document id and the display name.
struct InquiryTeacher
{
    QString id;
    QString name;
    bool operator==(const InquiryTeacher &) const = default;
};

// The reception's two teacher attendance documents over a report period (both ends included): one
// teacher's days, and the summary of every listed teacher with the absences in detail. Both are
// built from the entries the screen holds, in Noto Naskh Arabic, right to left, A4 portrait.
// The text rules of a lesson and of a time are the screen's cards' too.
class InquiryTeacherAttendancePdf
{
public:
    // Subject, grade and section (" - "), start and end (" - "), the three parts joined by " | ";
    // every part trimmed, empty ones left out.
    static QString _lessonText(const QVariantMap &lesson);
    // Local "HH:mm", or "-" without a time.
    static QString _clock(const std::optional<QDateTime> &time);

    // The entries whose day key is a day of the period, by day key; undated keys dropped.
    static QList<DovraneTeacherAttendanceEntry> _reportRows(const QList<DovraneTeacherAttendanceEntry> &entries,
                                                            const QDate &reportStart, const QDate &reportEnd);
    // "yyyy/MM/dd - yyyy/MM/dd".
    static QString _reportRangeText(const QDate &reportStart, const QDate &reportEnd);
    // Both faces of Noto Naskh Arabic from the application's fonts; throws NorvoPdfError when missing.
    static void _pdfFonts();

    static QByteArray _teacherPdf(const QString &schoolName, const QDate &reportStart, const QDate &reportEnd,
                                  const InquiryTeacher &teacher, const QList<DovraneTeacherAttendanceEntry> &entries);
    static QByteArray _summaryPdf(const QString &schoolName, const QDate &reportStart, const QDate &reportEnd,
                                  const QList<InquiryTeacher> &teachers,
                                  const QList<DovraneTeacherAttendanceEntry> &entries);

    static QString teacherFileName(const QString &teacherId, const QDate &reportStart, const QDate &reportEnd);
    static QString summaryFileName(const QString &schoolId, const QDate &reportStart, const QDate &reportEnd);

private:
    InquiryTeacherAttendancePdf() = delete;
};
