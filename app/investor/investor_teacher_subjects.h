#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// One subject a teacher teaches in one school, made from the teacher's assignment entries.
struct InvestorTeacherSubject
{
    QString teacherId;   // the teacher's users document id
    QString teacherName; // fullName, else name, else "مدرس", trimmed
    QString schoolId;    // the entries' trimmed schoolId
    QString schoolName;  // name, else schoolName, else "مدرسة"
    QString subject;     // trimmed, never empty
    QStringList grades;  // distinct non-empty grade names, sorted
    QVariantList assignments; // the entries (maps) that make up the row, in their stored order

    friend bool operator==(const InvestorTeacherSubject &, const InvestorTeacherSubject &) = default;
};

// What the teachers, subject activity and success rates screens share: the teacher-subject rows of
// a set of schools, read from the whole users, grades and schools collections and filtered here.
namespace InvestorTeacherStats {

// The rows of the teachers' entries whose school is one of schoolIds, sorted by school name, teacher
// name and subject. The three collections are read at the same time; any failed read fails it.
QCoro::Task<QList<InvestorTeacherSubject>> _loadInvestorTeacherSubjects(QStringList schoolIds);

// The same from records already read. A field's fallback applies only when the field is missing
// or null: a stored empty text stays empty.
QList<InvestorTeacherSubject> teacherSubjectRows(const QList<QVariantMap> &users, const QList<QVariantMap> &grades,
                                                 const QList<QVariantMap> &schools, const QStringList &schoolIds);

// The value of the field as text when it is present and not null; otherwise fallback.
QString presentText(const QVariantMap &record, const QString &key, const QString &fallback);

// The body of the three screens: a centred status (`name`Loading, shown; `name`Message and the
// "إعادة المحاولة" button `name`Retry, hidden) or the scrolling list `name`List (hidden), one at a
// time.
struct StatsBody
{
    QWidget *body = nullptr;
    QWidget *status = nullptr;
    QProgressBar *loading = nullptr;
    QLabel *message = nullptr;
    QPushButton *retry = nullptr;
    QScrollArea *scroll = nullptr;
    QVBoxLayout *list = nullptr;

    void showLoading() const;
    // The centred text, with the retry button when asked for.
    void showMessage(const QString &text, bool withRetry) const;
    void showList() const;
};
StatsBody statsBody(const QString &name);

} // namespace InvestorTeacherStats
