/*
 * Works out, for each teacher, subject and grade, how many preparations, completed quizzes and
 * completed exams are on record. load() awaits _load() for the teacher rows, plans and exam
 * schedules, then activities() turns them into sorted entries with their counts, using nothing but
 * the data passed in. showEntries() builds one expandable card per entry, or a message when there
 * are none. The page is guarded against deletion during the await, and its widgets are reached
 * through m_body.
 */
#include "investor/investor_subjects_activity_page.h"

#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_expandable_card.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Accepts only a stored boolean true. QVariant would also convert the number 1 or the text "true",
// and the type check keeps those out; a missing field is an invalid variant and gives false.
bool investorActivityIsTrue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// An exact key of several texts (their lengths keep the parts apart).
QString investorActivityKey(std::initializer_list<QString> parts)
{
    // For example, "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; plain joining
    // would make both "abc".
    QString key;
    for (const QString &part : parts)
        key += QString::number(part.size()) + u':' + part;
    return key;
}

} // namespace

QString InvestorSubjectActivity::shownGrade() const
{
    // The placeholder is for display and sorting only. gradeName itself stays empty, and
    // activities() compares that raw value with the records.
    return gradeName.isEmpty() ? u"صف غير محدد"_s : gradeName;
}

InvestorSubjectsActivityPage::InvestorSubjectsActivityPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"investorSubjectsActivityPage"_s);
    // m_body has to be filled before load() starts, because load() calls showLoading() on it
    // straight away.
    m_body = InvestorTeacherStats::statsBody(u"investorSubjectsActivity"_s);
    DovraneListPage::frame(this, u"نشاط المواد"_s, u"investorSubjectsActivity"_s, m_body.body);
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<InvestorSubjectsActivityData> InvestorSubjectsActivityPage::_load(QStringList schoolIds)
{
    // Asked for at once; each is awaited in turn, so the first failure ends the load.
    auto rows = InvestorTeacherStats::_loadInvestorTeacherSubjects(schoolIds);
    // Plans and exams are requested without the school ids. Records of other schools drop out in
    // activities(), where their keys find no entry.
    auto plans = NorvoDocumentStore::all(u"lesson_plans"_s);
    auto exams = NorvoDocumentStore::all(u"exam_schedules"_s);
    InvestorSubjectsActivityData data;
    data.rows = co_await std::move(rows);
    data.plans = co_await std::move(plans);
    data.examSchedules = co_await std::move(exams);
    co_return data;
}

QList<InvestorSubjectActivity> InvestorSubjectsActivityPage::activities(const InvestorSubjectsActivityData &data)
{
    QList<InvestorSubjectActivity> entries;
    for (const InvestorTeacherSubject &row : data.rows) {
        QStringList keys;
        QHash<QString, QString> gradeOfKey; // the first entry's grade name
        for (const QVariant &element : row.assignments) {
            const QVariantMap entry = element.toMap();
            const QString gradeId = RecordText::of(entry, u"gradeId"_s).trimmed();
            const QString gradeName = RecordText::of(entry, u"gradeName"_s).trimmed();
            // Grades are told apart by id, or by name when the id is empty. Entries (g1, "First"),
            // (g1, "1st") and (no id, "Second") give two keys, and g1 keeps the name "First".
            // Entries with neither share the empty key, and a row without assignments yields
            // nothing.
            const QString key = gradeId.isEmpty() ? gradeName : gradeId;
            if (gradeOfKey.contains(key))
                continue;
            keys.append(key);
            gradeOfKey.insert(key, gradeName);
        }
        // The list is walked instead of the hash because QHash has no defined order, and the order
        // here decides how ties come out of the stable sort.
        for (const QString &key : std::as_const(keys)) {
            InvestorSubjectActivity activity;
            activity.teacherId = row.teacherId;
            activity.teacherName = row.teacherName;
            activity.schoolId = row.schoolId;
            activity.schoolName = row.schoolName;
            activity.subject = row.subject;
            activity.gradeName = gradeOfKey.value(key);
            entries.append(activity);
        }
    }
    // Sorting has to be finished before the indexes below are built, since they store positions in
    // this list. From there on only counters change, never the order or length.
    std::stable_sort(entries.begin(), entries.end(), [](const InvestorSubjectActivity &a, const InvestorSubjectActivity &b) {
        if (a.schoolName != b.schoolName)
            return a.schoolName < b.schoolName;
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        if (a.shownGrade() != b.shownGrade())
            return a.shownGrade() < b.shownGrade();
        return a.subject < b.subject;
    });

    // The entries by teacher, school and subject (plans) and by school and subject (exams); the
    // entries under one key differ by grade.
    QHash<QString, QList<qsizetype>> byTeacherSubject;
    QHash<QString, QList<qsizetype>> bySchoolSubject;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const InvestorSubjectActivity &e = entries.at(i);
        byTeacherSubject[investorActivityKey({e.teacherId, e.schoolId, e.subject})].append(i);
        bySchoolSubject[investorActivityKey({e.schoolId, e.subject})].append(i);
    }

    for (const QVariantMap &plan : data.plans) {
        const QString type = RecordText::of(plan, u"entryType"_s);
        const bool preparation = type == u"preparation"_s;
        // A preparation counts as soon as it exists, whereas a quiz must also be marked completed.
        // Other entry types are skipped.
        const bool quiz = type == u"quiz"_s && investorActivityIsTrue(plan.value(u"isCompleted"_s));
        if (!preparation && !quiz)
            continue;
        const QString subject =
            InvestorTeacherStats::presentText(plan, u"subjectName"_s, RecordText::of(plan, u"subject"_s)).trimmed();
        const auto found = byTeacherSubject.constFind(
            investorActivityKey({RecordText::of(plan, u"teacherId"_s), RecordText::of(plan, u"schoolId"_s), subject}));
        if (found == byTeacherSubject.cend())
            continue;
        const QString grade = RecordText::of(plan, u"gradeName"_s).trimmed();
        for (const qsizetype i : *found) {
            // A plan without a grade counts for every grade the teacher has in that subject and
            // school: with entries for "First" and "Second", one such preparation adds 1 to both.
            // A plan naming "First" adds 1 to that entry alone.
            if (!grade.isEmpty() && grade != entries.at(i).gradeName)
                continue;
            if (preparation)
                ++entries[i].preparations;
            else
                ++entries[i].completedQuizzes;
        }
    }

    for (const QVariantMap &schedule : data.examSchedules) {
        const QVariant items = schedule.value(u"items"_s);
        // A schedule whose items are missing or not a list contributes nothing, and the same goes
        // for items that are not maps.
        if (!NorvoDocumentValues::isList(items))
            continue;
        const QString school = RecordText::of(schedule, u"schoolId"_s);
        const QString grade = RecordText::of(schedule, u"gradeName"_s).trimmed();
        for (const QVariant &element : items.toList()) {
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap item = element.toMap();
            if (!investorActivityIsTrue(item.value(u"isCompleted"_s)))
                continue;
            // The key holds no teacher, so a completed exam is credited to each teacher of the
            // subject at that school whose grade matches. Two teachers of the same subject and
            // grade both gain 1 from one exam; a schedule without a grade reaches all grades.
            const auto found =
                bySchoolSubject.constFind(investorActivityKey({school, RecordText::of(item, u"subjectName"_s).trimmed()}));
            if (found == bySchoolSubject.cend())
                continue;
            for (const qsizetype i : *found) {
                if (grade.isEmpty() || grade == entries.at(i).gradeName)
                    ++entries[i].completedExams;
            }
        }
    }
    return entries;
}

QCoro::Task<> InvestorSubjectsActivityPage::load()
{
    QPointer self(this);
    m_loading = true;
    m_body.showLoading();
    QString failure;
    InvestorSubjectsActivityData data;
    auto loading = _load(m_schoolIds);
    try {
        data = co_await std::move(loading);
    } catch (const std::exception &e) {
        // The text is only recorded here, so that success and failure both pass the deletion check
        // below before touching the page.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "InvestorSubjectsActivityPage:" << failure;
    }
    if (!self)
        co_return;
    m_loading = false;
    if (!failure.isEmpty()) {
        m_body.showMessage(u"حدث خطأ أثناء تحميل نشاط المواد:\n"_s + failure, false);
        emit loadFinished(false);
        co_return;
    }
    m_entries = activities(data);
    showEntries();
    emit loadFinished(true);
}

void InvestorSubjectsActivityPage::showEntries()
{
    // Reached when there are no teacher rows, or when none of them has an assignment.
    if (m_entries.isEmpty()) {
        m_body.showMessage(u"لا توجد بيانات نشاط مواد"_s, false);
        return;
    }
    QWidget *host = m_body.list->parentWidget();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const InvestorSubjectActivity &entry = m_entries.at(i);
        // The entry is captured by value, so the function stays valid after this loop and does not
        // rely on m_entries remaining unchanged.
        auto fill = [entry](QWidget *details, QVBoxLayout *column) {
            using Glyph = DovraneLineIcons::Glyph;
            column->addWidget(DovraneExpandableCard::detailLine(
                DovraneLineIcons::icon(Glyph::Book), u"عدد التحاضير"_s, QString::number(entry.preparations),
                u"investorSubjectsActivityPreparations"_s, details));
            column->addWidget(DovraneExpandableCard::detailLine(
                DovraneLineIcons::icon(Glyph::Note), u"عدد الكوزات"_s, QString::number(entry.completedQuizzes),
                u"investorSubjectsActivityQuizzes"_s, details, u"المُنجزة من المدرس"_s));
            column->addWidget(DovraneExpandableCard::detailLine(
                DovraneLineIcons::icon(Glyph::Calendar), u"الامتحانات المنجزة"_s, QString::number(entry.completedExams),
                u"investorSubjectsActivityExams"_s, details));
        };
        // The number in the object name is the entry's position after sorting, so it identifies a
        // place in the list and not a particular teacher or subject.
        m_body.list->addWidget(new DovraneExpandableCard(
            u"investorSubjectsActivityCard_"_s + QString::number(i), DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics),
            entry.teacherName + u" - "_s + entry.subject, entry.shownGrade() + u" • "_s + entry.schoolName, fill, host));
    }
    m_body.list->addStretch(1);
    m_body.showList();
}
