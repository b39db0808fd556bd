/*
 * Feeds two live choosers from Firestore. Each constructor gives the base class a query, a
 * function that turns a snapshot into entries, and a wrapper that unpacks the picked entry for the
 * caller's callback. The entry functions build their list afresh from the whole snapshot they are
 * given, so no state is carried from one snapshot to the next.
 */
#include "widgets/dovrane_notice_selectors.h"

#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QSet>
#include <QStyle>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Returns a closure that owns the scope and the label, so it can outlive the constructor call that
// made it. The set makes each scope test a hash lookup; an empty scope yields no entries.
DovraneLiveSelector::Entries noticeSchoolEntries(QStringList scopeIds, QString unnamedLabel)
{
    using Entry = DovraneLiveSelector::Entry;
    return [scope = QSet<QString>(scopeIds.cbegin(), scopeIds.cend()),
            unnamed = std::move(unnamedLabel)](const QuerySnapshot &snapshot) {
        struct Named
        {
            // The stored name is kept beside the entry because the entry may show the label
            // instead. Sorting goes by this one, so schools with an empty name come first.
            QString name;
            Entry entry;
        };
        QList<Named> found;
        for (const QueryDocumentSnapshot &school : snapshot.documents()) {
            if (!scope.contains(school.id()))
                continue;
            const QVariantMap data = school.data();
            const QString name = RecordText::of(data, u"name"_s);
            // A name of two spaces counts as unnamed and shows the label; if the label is empty
            // too, the two spaces are shown as stored.
            found.append({name, {school.id(), name.trimmed().isEmpty() && !unnamed.isEmpty() ? unnamed : name, data}});
        }
        // Stable, so schools with equal names keep the snapshot's order.
        std::stable_sort(found.begin(), found.end(), [](const Named &a, const Named &b) { return a.name < b.name; });
        QList<Entry> entries;
        for (const Named &named : std::as_const(found))
            entries.append(named.entry);
        return entries;
    };
}

QList<DovraneLiveSelector::Entry> noticeGradeEntries(const QuerySnapshot &snapshot)
{
    QStringList grades;
    QSet<QString> seen;
    for (const QueryDocumentSnapshot &student : snapshot.documents()) {
        // Trimmed before the duplicate test, so "A" and " A " give one entry.
        const QString grade = RecordText::of(student.data(), u"gradeName"_s).trimmed();
        if (grade.isEmpty() || seen.contains(grade))
            continue;
        seen.insert(grade);
        grades.append(grade);
    }
    std::sort(grades.begin(), grades.end());
    QList<DovraneLiveSelector::Entry> entries;
    for (const QString &grade : std::as_const(grades))
        entries.append({grade, grade, {}});
    return entries;
}

} // namespace

DovraneNoticeSchoolSelector::DovraneNoticeSchoolSelector(QStringList scopeIds, QString chosenId,
                                                         const QString &objectName, QString unnamedLabel,
                                                         std::function<void(QString id, QString name)> onChosen,
                                                         QWidget *parent)
    : DovraneLiveSelector(NorvoFirestoreCompat::instance().collection(u"schools"_s), u"المدرسة"_s,
                          QStyle::SP_DirHomeIcon, objectName, std::move(chosenId),
                          noticeSchoolEntries(std::move(scopeIds), std::move(unnamedLabel)),
                          [onChosen = std::move(onChosen)](const Entry &entry) {
                              // Read from the record and not from the shown text, so the label for
                              // unnamed schools never reaches the callback as a name.
                              onChosen(entry.value, RecordText::of(entry.record, u"name"_s));
                          },
                          parent)
{
}

// The trimmed grade is both the value and the shown text, and the entry's record stays empty, so
// only the value is reported.
DovraneNoticeGradeSelector::DovraneNoticeGradeSelector(const QString &schoolId, QString chosenGrade,
                                                       const QString &objectName,
                                                       std::function<void(QString grade)> onChosen, QWidget *parent)
    : DovraneLiveSelector(NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schoolId),
                          u"الصف"_s, QStyle::SP_FileDialogListView, objectName, std::move(chosenGrade),
                          noticeGradeEntries, [onChosen = std::move(onChosen)](const Entry &entry) { onChosen(entry.value); },
                          parent)
{
}
