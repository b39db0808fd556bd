/*
 * Turns the choices made for a school accounts statement into the report the PDF service takes.
 * The grade list and the report's filter both read a student through the same grade function, so a
 * chosen grade picks out the students it was listed for. The period choice fixes the bounds, the
 * label and the placing of payments, and a reversed range throws before any student is gathered.
 * No state is kept between calls.
 */
#include "accounts/school_accounts_statement.h"

#include "services/norvo_error.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SchoolAccountsStatement::Choices SchoolAccountsStatement::Choices::starting(QDate today)
{
    Choices choices;
    choices.day = today;
    choices.fromDate = today;
    choices.toDate = today;
    return choices;
}

QString SchoolAccountsStatement::gradeOf(const QVariantMap &student)
{
    const bool hasGradeName = student.contains(u"gradeName"_s) && !student.value(u"gradeName"_s).isNull();
    // A gradeName that is present but blank does not fall back to grade: the student lands under
    // "صف غير محدد".
    const QString grade = RecordText::of(student, hasGradeName ? u"gradeName"_s : u"grade"_s).trimmed();
    return grade.isEmpty() ? u"صف غير محدد"_s : grade;
}

QStringList SchoolAccountsStatement::gradeChoices(const QList<QueryDocumentSnapshot> &students)
{
    QStringList grades;
    for (const QueryDocumentSnapshot &student : students) {
        const QString grade = gradeOf(student.data());
        if (!grades.contains(grade))
            grades.append(grade);
    }
    // Stable, so grades that compare as equal stay in the order their first students came.
    std::stable_sort(grades.begin(), grades.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    return grades;
}

TuitionPdfService::SchoolAccountsReport SchoolAccountsStatement::report(const Choices &choices,
                                                                        const QString &schoolName,
                                                                        const QList<QueryDocumentSnapshot> &students)
{
    TuitionPdfService::SchoolAccountsReport report;
    switch (choices.period) {
    case Period::Whole:
        report.periodLabel = u"كشف كامل للحسابات"_s;
        break;
    case Period::Day:
        report.periodStart = QDateTime(choices.day, QTime(0, 0), Qt::LocalTime);
        // The last millisecond of the day, so the bounds stop just short of the next day.
        report.periodEnd = QDateTime(choices.day, QTime(23, 59, 59, 999), Qt::LocalTime);
        report.periodLabel = u"يوم "_s + choices.day.toString(u"yyyy/MM/dd"_s);
        break;
    case Period::Range: {
        const QDateTime start(choices.fromDate, QTime(choices.fromTime.hour(), choices.fromTime.minute()),
                              Qt::LocalTime);
        // The end covers its whole last minute: 08:30 to 08:30 on one day runs from 08:30:00.000
        // to 08:30:59.999, which passes the check below.
        const QDateTime end(choices.toDate, QTime(choices.toTime.hour(), choices.toTime.minute(), 59, 999),
                            Qt::LocalTime);
        if (end < start)
            throw NorvoError(u"وقت نهاية الفترة يجب أن يكون بعد وقت البداية"_s);
        report.byRecordingTime = true;
        report.periodStart = start;
        report.periodEnd = end;
        const QString format = u"yyyy/MM/dd HH:mm"_s;
        report.periodLabel = u"من "_s + start.toString(format) + u" إلى "_s + end.toString(format);
        break;
    }
    }
    report.gradeLabel = choices.grade.value_or(kEveryGrade);
    report.schoolName = schoolName;
    for (const QueryDocumentSnapshot &student : students) {
        if (!choices.grade || gradeOf(student.data()) == *choices.grade)
            report.students.append(student);
    }
    return report;
}
