/*
 * Joins the teachers' assignment entries with the grade and school records into sorted rows, and
 * builds the body in which the screens show them. _loadInvestorTeacherSubjects() does the reading
 * and hands the records to teacherSubjectRows(), which works on its arguments alone. statsBody()
 * returns plain pointers to widgets that live under the body, and the StatsBody methods switch
 * between them, so the struct must not be used once the body is deleted.
 */
#include "investor/investor_teacher_subjects.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace InvestorTeacherStats {

QString presentText(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const auto found = record.constFind(key);
    // Only a missing or null field takes the fallback. A stored "" comes back as "", so a school
    // whose name is "" does not fall through to schoolName.
    if (found == record.cend() || !found->isValid() || NorvoDocumentValues::isNullValue(*found))
        return fallback;
    return RecordText::of(*found);
}

namespace {

bool investorFieldPresent(const QVariantMap &record, const QString &key)
{
    // The same test as in presentText(), as a yes or no, so the functions below can move on to the
    // next source. An empty text counts as present.
    const auto found = record.constFind(key);
    return found != record.cend() && found->isValid() && !NorvoDocumentValues::isNullValue(*found);
}

// The entry's subject: its subject, else its grade record's subject, else its subjectName, trimmed.
QString investorEntrySubject(const QVariantMap &entry, const QVariantMap *grade)
{
    // A subject stored as "" or blanks ends the search here with an empty result, even when the
    // grade record has one; teacherSubjectRows() then leaves the entry out.
    if (investorFieldPresent(entry, u"subject"_s))
        return RecordText::of(entry, u"subject"_s).trimmed();
    if (grade && investorFieldPresent(*grade, u"subject"_s))
        return RecordText::of(*grade, u"subject"_s).trimmed();
    return presentText(entry, u"subjectName"_s, QString()).trimmed();
}

// The entry's grade name: its gradeName, else its grade record's name, else that record's gradeName.
QString investorEntryGradeName(const QVariantMap &entry, const QVariantMap *grade)
{
    if (investorFieldPresent(entry, u"gradeName"_s))
        return RecordText::of(entry, u"gradeName"_s).trimmed();
    if (!grade)
        return QString();
    if (investorFieldPresent(*grade, u"name"_s))
        return RecordText::of(*grade, u"name"_s).trimmed();
    return presentText(*grade, u"gradeName"_s, QString()).trimmed();
}

} // namespace

QList<InvestorTeacherSubject> teacherSubjectRows(const QList<QVariantMap> &users, const QList<QVariantMap> &grades,
                                                 const QList<QVariantMap> &schools, const QStringList &schoolIds)
{
    // Points into the caller's list, which stays unchanged during this call, so no record is
    // copied. When two grades share an id, the later one replaces the earlier.
    QHash<QString, const QVariantMap *> gradesById;
    for (const QVariantMap &grade : grades)
        gradesById.insert(RecordText::documentId(grade), &grade);
    QHash<QString, QString> schoolNames;
    for (const QVariantMap &school : schools)
        schoolNames.insert(RecordText::documentId(school),
                           presentText(school, u"name"_s, presentText(school, u"schoolName"_s, u"مدرسة"_s)));
    const QSet<QString> wanted(schoolIds.cbegin(), schoolIds.cend());

    QList<InvestorTeacherSubject> rows;
    for (const QVariantMap &user : users) {
        // Compared exactly: a role in other letter case or with surrounding blanks is not taken as
        // a teacher.
        if (RecordText::of(user, u"role"_s) != u"teacher"_s)
            continue;
        const QVariant entries = user.value(u"assignments"_s);
        if (!NorvoDocumentValues::isList(entries))
            continue;
        const QString teacherId = RecordText::documentId(user);
        const QString teacherName =
            presentText(user, u"fullName"_s, presentText(user, u"name"_s, u"مدرس"_s)).trimmed();

        // One row per school and subject, in the order the pair first appears.
        QList<InvestorTeacherSubject> own;
        // Holds positions in own rather than pointers, because appending can move the rows in
        // memory.
        QHash<QString, qsizetype> indexOfKey;
        QList<QStringList> gradesOfRow;
        for (const QVariant &element : entries.toList()) {
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap entry = element.toMap();
            const QString schoolId = RecordText::of(entry, u"schoolId"_s).trimmed();
            // The entry's id is trimmed but schoolIds are used as passed, so the caller must give
            // them without surrounding blanks.
            if (!wanted.contains(schoolId))
                continue;
            // Null when the entry has no known grade; subject and grade name then come from the
            // entry alone.
            const QVariantMap *grade = gradesById.value(RecordText::of(entry, u"gradeId"_s), nullptr);
            const QString subject = investorEntrySubject(entry, grade);
            if (subject.isEmpty())
                continue;
            // Two entries with school s1 and subject Math share the key "s1|Math" and end up in
            // one row, while Math at s2 gets a row of its own.
            const QString key = schoolId + u'|' + subject;
            qsizetype index = indexOfKey.value(key, -1);
            if (index < 0) {
                index = own.size();
                indexOfKey.insert(key, index);
                own.append(InvestorTeacherSubject{teacherId, teacherName, schoolId,
                                                  schoolNames.value(schoolId, u"مدرسة"_s), subject, {}, {}});
            }
            // Taken after the append above, which could have left an earlier reference dangling.
            InvestorTeacherSubject &row = own[index];
            row.assignments.append(entry);
            const QString gradeName = investorEntryGradeName(entry, grade);
            // An entry without a grade name still belongs to the row's assignments; it only adds
            // nothing to the names. A name met twice is kept once.
            if (!gradeName.isEmpty() && !row.grades.contains(gradeName))
                row.grades.append(gradeName);
        }
        for (InvestorTeacherSubject &row : own) {
            std::sort(row.grades.begin(), row.grades.end());
            rows.append(std::move(row));
        }
    }
    // Stable, so rows equal in all three texts, such as those of two teachers with the same name,
    // stay in the order the users were read. The comparison is QString's own, by code unit and not
    // by locale.
    std::stable_sort(rows.begin(), rows.end(), [](const InvestorTeacherSubject &a, const InvestorTeacherSubject &b) {
        if (a.schoolName != b.schoolName)
            return a.schoolName < b.schoolName;
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        return a.subject < b.subject;
    });
    return rows;
}

QCoro::Task<QList<InvestorTeacherSubject>> _loadInvestorTeacherSubjects(QStringList schoolIds)
{
    // Asked for at once; each is awaited in turn, so the first failure ends the load.
    auto usersRead = NorvoDocumentStore::all(u"users"_s);
    auto gradesRead = NorvoDocumentStore::all(u"grades"_s);
    auto schoolsRead = NorvoDocumentStore::all(u"schools"_s);
    const QList<QVariantMap> users = co_await std::move(usersRead);
    const QList<QVariantMap> grades = co_await std::move(gradesRead);
    const QList<QVariantMap> schools = co_await std::move(schoolsRead);
    // The rows hold their own copies, so nothing in the result points into the three lists, which
    // end with this coroutine.
    co_return teacherSubjectRows(users, grades, schools, schoolIds);
}

StatsBody statsBody(const QString &name)
{
    StatsBody parts;
    // Built without a parent: the caller has to place it in a widget that takes ownership.
    parts.body = new QWidget;
    parts.body->setAttribute(Qt::WA_TranslucentBackground);
    parts.status = new QWidget(parts.body);
    parts.status->setAttribute(Qt::WA_TranslucentBackground);
    auto *statusColumn = new QVBoxLayout(parts.status);
    statusColumn->setContentsMargins(24, 0, 24, 0);
    statusColumn->setSpacing(14);
    // This stretch and the one at the end share the spare height, which keeps whatever is visible
    // between them in the middle.
    statusColumn->addStretch(1);
    parts.loading = DovraneListPage::progress(name + u"Loading"_s, parts.status);
    statusColumn->addWidget(parts.loading, 0, Qt::AlignCenter);
    parts.message = NorvoWidgetKit::centredLabel(QString(), name + u"Message"_s, parts.status);
    parts.message->hide();
    statusColumn->addWidget(parts.message);
    parts.retry = new QPushButton(u"إعادة المحاولة"_s, parts.status);
    parts.retry->setObjectName(name + u"Retry"_s);
    DovraneTheme::setVariant(parts.retry, u"filled"_s);
    parts.retry->hide();
    statusColumn->addWidget(parts.retry, 0, Qt::AlignHCenter);
    statusColumn->addStretch(1);

    // The layout inside the scroll area comes back through parts.list; that is where the pages add
    // their cards.
    parts.scroll = DovraneScrollList::column(name + u"List"_s, QMargins(16, 8, 16, 16), 10, &parts.list, parts.body);
    parts.scroll->hide();
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    // Both parts have stretch 1, but a hidden widget takes no space in a layout, so the visible
    // one gets the whole height.
    column->addWidget(parts.status, 1);
    column->addWidget(parts.scroll, 1);
    return parts;
}

// Also clears away the message and retry button left by an earlier failure. The method can be
// const because only the widgets pointed to change, not the pointers.
void StatsBody::showLoading() const
{
    scroll->hide();
    message->hide();
    retry->hide();
    loading->show();
    status->show();
}

// Serves failures and empty results alike; the pages ask for the retry button only after a
// failure.
void StatsBody::showMessage(const QString &text, bool withRetry) const
{
    scroll->hide();
    loading->hide();
    message->setText(text);
    message->show();
    retry->setVisible(withRetry);
    status->show();
}

// Hides the status as a whole and leaves its children as they are; the other two methods set each
// child again before showing it.
void StatsBody::showList() const
{
    status->hide();
    scroll->show();
}

} // namespace InvestorTeacherStats
