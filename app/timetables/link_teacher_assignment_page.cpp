#include "timetables/link_teacher_assignment_page.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/teacher_assignment_records.h"
#include "timetables/timetable_records.h"
#include "timetables/timetables_delete_question.h"
#include "timetables/timetables_small_ring.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace TeacherAssignments;

namespace {

const QString kLinkNoSchoolName = u"مدرسة بدون اسم"_s;
const QString kLinkNoSubjectName = u"مادة بدون اسم"_s;

// A record's sortOrder read as a whole number; 9999 when missing or not a number.
int linkSortOrder(const QVariantMap &record)
{
    bool ok = false;
    const int value = RecordText::of(record, u"sortOrder"_s).trimmed().toInt(&ok);
    return ok ? value : 9999;
}

// The chooser's loading card: a small ring beside a text.
QWidget *linkLoadingCard(const QString &objectName, const QString &text)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(14, 12, 14, 12);
    line->addWidget(TimetablesSmallRing::create(objectName + u"Ring"_s, card));
    line->addWidget(NorvoWidgetKit::label(text, objectName + u"Text"_s, card), 1);
    card->setStyleSheet(u"QFrame#%1 { background: white; border-radius: 14px; }"_s.arg(objectName));
    return card;
}

// A white card with a centred text.
QWidget *linkEmptyCard(const QString &objectName, const QString &text)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(NorvoWidgetKit::centredLabel(text, objectName + u"Text"_s, card));
    card->setStyleSheet(u"QFrame#%1 { background: white; border-radius: 14px; }"_s.arg(objectName));
    return card;
}

// A light red card with a centred red text.
QWidget *linkErrorCard(const QString &objectName, const QString &text)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    auto *label = NorvoWidgetKit::centredLabel(text, objectName + u"Text"_s, card);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB3261E));
    label->setPalette(palette);
    column->addWidget(label);
    card->setStyleSheet(u"QFrame#%1 { background: #FDECEC; border-radius: 14px; }"_s.arg(objectName));
    return card;
}

void linkAppendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

QStringList linkOrderedSet(const QStringList &values)
{
    QStringList set;
    for (const QString &value : values)
        linkAppendOnce(set, value);
    return set;
}

QVariantList linkVariantList(const QStringList &texts)
{
    QVariantList list;
    for (const QString &text : texts)
        list.append(text);
    return list;
}

QVariantList linkVariantList(const QList<QVariantMap> &maps)
{
    QVariantList list;
    for (const QVariantMap &map : maps)
        list.append(map);
    return list;
}

} // namespace

LinkTeacherAssignmentPage::LinkTeacherAssignmentPage(QString teacherUid, QVariantMap teacherRow,
                                                     std::optional<QString> fixedSchoolId,
                                                     std::optional<QString> fixedSchoolName, QWidget *parent)
    : QWidget(parent), m_teacherUid(std::move(teacherUid)), m_teacherRow(std::move(teacherRow)),
      m_fixed(fixedSchoolId && !fixedSchoolId->trimmed().isEmpty()), m_fixedSchoolId(fixedSchoolId.value_or(QString())),
      m_fixedSchoolName(std::move(fixedSchoolName))
{
    setObjectName(u"linkTeacherAssignmentPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    m_currentAssignments = readAssignments(m_teacherRow.value(u"assignments"_s));
    if (m_fixed) {
        m_schoolId = m_fixedSchoolId;
        m_schoolName = m_fixedSchoolName.value_or(QString());
    }

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"linkList"_s, QMargins(16, 8, 16, 16), 14, &column);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    auto *title = NorvoWidgetKit::label(u"ربط مدرس بمدرسة / مادة"_s, u"linkHeaderTitle"_s, header);
    title->setFont(NorvoWidgetKit::bold(title->font(), 1.2));
    headerColumn->addWidget(title);
    headerColumn->addWidget(NorvoWidgetKit::label(teacherNameOf(m_teacherRow), u"linkTeacherName"_s, header));
    column->addWidget(new DovraneWatermarkCard(header));
    column->addWidget(NorvoWidgetKit::label(
        u"اختر المدرسة ثم الصف ثم المادة ثم الشعبة. بعد الحفظ سيظهر المدرس داخل صفحة المدرسين عند المدير."_s,
        u"linkNotice"_s, nullptr));
    for (QVBoxLayout **slot : {&m_schoolSlot, &m_gradeSlot, &m_subjectSlot, &m_sectionSlot, &m_saveSlot, &m_linksSlot}) {
        *slot = new QVBoxLayout;
        (*slot)->setSpacing(8);
        column->addLayout(*slot);
    }
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"ربط المدرس"_s, u"link"_s));
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    if (!m_fixed) {
        m_schoolsStream = NorvoDocumentStore::streamCollection(u"schools"_s);
        connect(m_schoolsStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
            m_schools = docs;
            m_schoolsArrived = true;
            m_schoolsError.clear();
            rebuildSchool();
        });
        connect(m_schoolsStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
            m_schoolsError = message;
            rebuildSchool();
        });
    } else {
        watchGrades();
    }
    rebuild();
    QCoro::connect(_loadCurrentAssignments(), this, [] {});
}

LinkTeacherAssignmentPage::~LinkTeacherAssignmentPage() = default;

QString LinkTeacherAssignmentPage::teacherNameOf(const QVariantMap &row)
{
    return RecordText::first(row, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

QPair<QString, QString> LinkTeacherAssignmentPage::_splitLessonTime(const QString &label)
{
    QStringList pieces = label.split(u'-');
    for (QString &piece : pieces)
        piece = piece.trimmed();
    return {pieces.value(0), pieces.value(1)};
}

// ---------------------------------------------------------------------------------------------
// Loading

QCoro::Task<> LinkTeacherAssignmentPage::_loadCurrentAssignments()
{
    QPointer self(this);
    try {
        const std::optional<QVariantMap> profile = co_await NorvoDocumentStore::get(u"users"_s, m_teacherUid);
        if (!self)
            co_return;
        m_currentAssignments = profile ? readAssignments(profile->value(u"assignments"_s)) : QList<QVariantMap>();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "LinkTeacherAssignmentPage:" << NorvoWidgetKit::errorText(e);
    }
    m_loadingAssignments = false;
    rebuildLinks();
}

void LinkTeacherAssignmentPage::watchGrades()
{
    m_gradesStream.reset();
    m_gradeRows.clear();
    m_gradesArrived = false;
    m_gradesError.clear();
    if (!m_schoolId)
        return;
    m_gradesStream = NorvoDocumentStore::streamCollection(u"grades"_s, {{u"schoolId"_s, *m_schoolId}});
    connect(m_gradesStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        m_gradeRows = docs;
        m_gradesArrived = true;
        m_gradesError.clear();
        rebuildGrade();
        rebuildSubject();
    });
    connect(m_gradesStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_gradesError = message;
        rebuildGrade();
        rebuildSubject();
    });
}

QCoro::Task<QList<QVariantMap>> LinkTeacherAssignmentPage::_loadRosterSections(QString schoolId, QString gradeName)
{
    QList<QVariantMap> sections;
    if (schoolId.isEmpty() || gradeName.isEmpty())
        co_return sections;
    const QVariantMap ofGradeName{{u"schoolId"_s, schoolId}, {u"name"_s, gradeName}};
    const QList<QVariantMap> rows = co_await NorvoDocumentStore::where(u"grades"_s, ofGradeName);
    for (const QVariantMap &row : rows) {
        const bool header = row.value(u"isGradeHeader"_s).metaType() == QMetaType::fromType<bool>()
                            && row.value(u"isGradeHeader"_s).toBool();
        if (!header && !RecordText::of(row, u"subject"_s).trimmed().isEmpty())
            continue;
        const QVariantMap ofGrade{{u"gradeId"_s, RecordText::documentId(row)}};
        const QList<QVariantMap> found = co_await NorvoDocumentStore::where(u"sections"_s, ofGrade);
        sections += found;
    }
    co_return sections;
}

QCoro::Task<> LinkTeacherAssignmentPage::loadSections()
{
    QPointer self(this);
    const int generation = ++m_sectionsGeneration;
    m_sections.clear();
    m_sectionsError.clear();
    m_sectionsLoading = true;
    rebuildSection();
    QList<QVariantMap> sections;
    QString failure;
    try {
        sections = co_await _loadRosterSections(m_schoolId.value_or(QString()), m_gradeName.value_or(QString()));
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self || generation != m_sectionsGeneration)
        co_return;
    m_sectionsLoading = false;
    m_sectionsError = failure;
    m_sections.clear();
    for (const QVariantMap &section : sections) {
        const QVariant noSection = section.value(u"isNoSection"_s);
        if (noSection.metaType() == QMetaType::fromType<bool>() && noSection.toBool())
            continue;
        if (RecordText::of(section, u"name"_s).trimmed().isEmpty())
            continue;
        m_sections.append(section);
    }
    std::stable_sort(m_sections.begin(), m_sections.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int orderA = linkSortOrder(a);
        const int orderB = linkSortOrder(b);
        if (orderA != orderB)
            return orderA < orderB;
        return RecordText::of(a, u"name"_s).trimmed() < RecordText::of(b, u"name"_s).trimmed();
    });
    rebuildSection();
}

// ---------------------------------------------------------------------------------------------
// The choice

void LinkTeacherAssignmentPage::resetSection()
{
    m_sectionId.reset();
    m_sectionName.reset();
}

void LinkTeacherAssignmentPage::resetSubjectAndSection()
{
    m_subjectRowId.reset();
    m_subjectName.reset();
    resetSection();
}

void LinkTeacherAssignmentPage::resetGradeAndSubjectAndSection()
{
    m_gradeName.reset();
    resetSubjectAndSection();
}

void LinkTeacherAssignmentPage::chooseSchool(const QString &id)
{
    m_schoolId = id;
    m_schoolName = kLinkNoSchoolName;
    for (const QVariantMap &school : m_schools) {
        if (RecordText::documentId(school) == id)
            m_schoolName = RecordText::first(school, {u"name"_s}, kLinkNoSchoolName);
    }
    resetGradeAndSubjectAndSection();
    ++m_sectionsGeneration;
    watchGrades();
    rebuild();
}

void LinkTeacherAssignmentPage::chooseGrade(const QString &name)
{
    m_gradeName = name;
    resetSubjectAndSection();
    ++m_sectionsGeneration;
    rebuild();
}

void LinkTeacherAssignmentPage::chooseSubject(const QString &rowId)
{
    m_subjectRowId = rowId;
    m_subjectName = kLinkNoSubjectName;
    for (const QVariantMap &row : m_gradeRows) {
        if (RecordText::documentId(row) == rowId) {
            const QString subject = RecordText::of(row, u"subject"_s);
            m_subjectName = subject.isEmpty() ? kLinkNoSubjectName : subject;
        }
    }
    resetSection();
    rebuild();
    QCoro::connect(loadSections(), this, [] {});
}

void LinkTeacherAssignmentPage::chooseSection(const QString &id)
{
    for (const QVariantMap &section : m_sections) {
        if (RecordText::documentId(section) == id) {
            m_sectionId = id;
            m_sectionName = RecordText::of(section, u"name"_s).trimmed();
        }
    }
    rebuildSection();
}

// ---------------------------------------------------------------------------------------------
// Save and delete

QCoro::Task<> LinkTeacherAssignmentPage::saveAssignment()
{
    QPointer self(this);
    const auto refuse = [this](const QString &message) {
        NorvoSnackBar::show(this, message);
        emit saveFinished();
    };
    if (!m_schoolId || !m_schoolName)
        co_return refuse(u"اختر المدرسة أولاً"_s);
    if (!m_gradeName)
        co_return refuse(u"اختر الصف أولاً"_s);
    if (!m_subjectRowId || !m_subjectName)
        co_return refuse(u"اختر المادة أولاً"_s);
    if (!m_sectionId || m_sectionId->isEmpty() || !m_sectionName || m_sectionName->trimmed().isEmpty())
        co_return refuse(u"اختر الشعبة أولاً"_s);

    m_saving = true;
    rebuildSaveButton();

    QStringList schoolIds = linkOrderedSet(readStringList(m_teacherRow.value(u"schoolIds"_s)));
    QStringList schoolNames = linkOrderedSet(readStringList(m_teacherRow.value(u"schoolNames"_s)));
    QStringList subjects = linkOrderedSet(readStringList(m_teacherRow.value(u"subjects"_s)));
    linkAppendOnce(schoolIds, *m_schoolId);
    linkAppendOnce(schoolNames, *m_schoolName);
    linkAppendOnce(subjects, *m_subjectName);

    const QVariantMap entry{{u"schoolId"_s, *m_schoolId},       {u"schoolName"_s, *m_schoolName},
                            {u"gradeId"_s, *m_subjectRowId},    {u"gradeName"_s, *m_gradeName},
                            {u"sectionId"_s, *m_sectionId},     {u"sectionName"_s, m_sectionName->trimmed()},
                            {u"subject"_s, *m_subjectName}};
    const bool present = std::any_of(m_currentAssignments.cbegin(), m_currentAssignments.cend(),
                                     [&](const QVariantMap &link) { return _sameAssignment(link, entry); });
    const QString uid = m_teacherUid;
    const QString name = teacherNameOf(m_teacherRow);
    QList<QVariantMap> written = m_currentAssignments;
    QString failure;
    QString conflictName;
    try {
        if (!present) {
            const QVariantMap teachersOnly{{u"role"_s, u"teacher"_s}};
            const QList<QVariantMap> teachers = co_await NorvoDocumentStore::where(u"users"_s, teachersOnly);
            const QString ownEmail = RecordText::of(m_teacherRow, u"email"_s).trimmed().toLower();
            const QString ownUsername = RecordText::of(m_teacherRow, u"username"_s).trimmed().toLower();
            for (const QVariantMap &teacher : teachers) {
                if (RecordText::documentId(teacher) == uid || RecordText::of(teacher, u"uid"_s) == uid)
                    continue;
                if (!ownEmail.isEmpty() && ownEmail == RecordText::of(teacher, u"email"_s).trimmed().toLower())
                    continue;
                if (!ownUsername.isEmpty()
                    && ownUsername == RecordText::of(teacher, u"username"_s).trimmed().toLower())
                    continue;
                const QList<QVariantMap> theirs = readAssignments(teacher.value(u"assignments"_s));
                if (std::any_of(theirs.cbegin(), theirs.cend(),
                                [&](const QVariantMap &other) { return _sameAssignmentTarget(other, entry); })) {
                    conflictName = RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس آخر"_s);
                    break;
                }
            }
            if (conflictName.isEmpty())
                written.append(entry);
        }
        if (conflictName.isEmpty()) {
            const QVariantMap linkFields{{u"schoolIds"_s, linkVariantList(schoolIds)},
                                         {u"schoolNames"_s, linkVariantList(schoolNames)},
                                         {u"subjects"_s, linkVariantList(subjects)},
                                         {u"assignments"_s, linkVariantList(written)},
                                         {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
            const DocumentReference profile = NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid);
            co_await profile.set(linkFields, SetOptions{true});
            co_await _syncExistingStudentSchedule(entry, uid, name);
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_saving = false;
    if (!conflictName.isEmpty()) {
        rebuildSaveButton();
        NorvoSnackBar::show(this, u"هذه المادة مرتبطة حالياً بـ "_s + conflictName
                                      + u". استخدم خيار نقل مادة إلى مدرس آخر."_s);
    } else if (!failure.isEmpty()) {
        rebuildSaveButton();
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الربط: "_s + failure);
    } else {
        m_currentAssignments = written;
        rebuildSaveButton();
        rebuildLinks();
        NorvoSnackBar::show(this, present ? u"هذا الربط موجود سابقاً"_s : u"تم ربط المدرس بنجاح"_s);
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    }
    emit saveFinished();
}

QCoro::Task<> LinkTeacherAssignmentPage::deleteAssignment(QVariantMap entry)
{
    QPointer self(this);
    QStringList lines{u"هل تريد حذف هذا الربط؟"_s, QString()};
    const auto addLine = [&](const QString &caption, const QString &key) {
        const QString value = RecordText::of(entry, key);
        if (!value.isEmpty())
            lines << caption + value;
    };
    addLine(u"المدرسة: "_s, u"schoolName"_s);
    addLine(u"الصف: "_s, u"gradeName"_s);
    addLine(u"المادة: "_s, u"subject"_s);
    addLine(u"الشعبة: "_s, u"sectionName"_s);
    auto asking = TimetablesDeleteQuestion::ask(this, u"حذف الربط"_s, lines.join(u'\n'), u"link"_s);
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    if (!confirmed) {
        emit deletionFinished();
        co_return;
    }

    QList<QVariantMap> remaining;
    for (const QVariantMap &link : m_currentAssignments) {
        if (!_sameAssignment(link, entry))
            remaining.append(link);
    }
    const auto collect = [&](const QString &rowKey, const QString &entryKey, const std::optional<QString> &fixed) {
        QStringList values = readStringList(m_teacherRow.value(rowKey));
        for (const QVariantMap &link : remaining)
            values.append(RecordText::of(link, entryKey).trimmed());
        if (fixed)
            values.append(*fixed);
        QStringList kept;
        for (const QString &value : linkOrderedSet(values)) {
            if (!value.trimmed().isEmpty())
                kept.append(value);
        }
        return kept;
    };
    const QStringList schoolIds =
        collect(u"schoolIds"_s, u"schoolId"_s, m_fixed ? std::optional<QString>(m_fixedSchoolId) : std::nullopt);
    const QStringList schoolNames = collect(u"schoolNames"_s, u"schoolName"_s, m_fixed ? m_fixedSchoolName : std::nullopt);
    QStringList subjects;
    for (const QVariantMap &link : remaining) {
        const QString subject = RecordText::of(link, u"subject"_s).trimmed();
        if (!subject.isEmpty())
            linkAppendOnce(subjects, subject);
    }
    QString failure;
    try {
        const QVariantMap linkFields{{u"schoolIds"_s, linkVariantList(schoolIds)},
                                     {u"schoolNames"_s, linkVariantList(schoolNames)},
                                     {u"subjects"_s, linkVariantList(subjects)},
                                     {u"assignments"_s, linkVariantList(remaining)},
                                     {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
        const DocumentReference profile = NorvoFirestoreCompat::instance().collection(u"users"_s).doc(m_teacherUid);
        co_await profile.set(linkFields, SetOptions{true});
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_currentAssignments = remaining;
        rebuildLinks();
        NorvoSnackBar::show(this, u"تم حذف الربط بدون حذف الطلاب أو الدرجات"_s);
    } else {
        NorvoSnackBar::show(this, u"حدث خطأ أثناء حذف الربط: "_s + failure);
    }
    emit deletionFinished();
}

// The lesson rows are written as the timetable's own save writes them, so that the teacher's schedule
// orders them by their 24-hour times and the next timetable save replaces them under the same ids;
// the rows that held the lesson before (either id form, any teacher) go, so each lesson shows once.
QCoro::Task<> LinkTeacherAssignmentPage::_syncExistingStudentSchedule(QVariantMap entry, QString teacherUid,
                                                                      QString teacherName)
{
    using namespace TimetableRecords;
    const QString subject = RecordText::of(entry, u"subject"_s).trimmed();
    const CollectionReference timetables = NorvoFirestoreCompat::instance().collection(u"student_schedules"_s);
    const QVariantMap ofSchool{{u"schoolId"_s, RecordText::of(entry, u"schoolId"_s)}};
    const QList<QVariantMap> documents = co_await NorvoDocumentStore::where(u"student_schedules"_s, ofSchool);
    ScheduleAssignmentChoice assignment;
    assignment.subjectId = RecordText::of(entry, u"gradeId"_s);
    assignment.subject = RecordText::of(entry, u"subject"_s);
    assignment.teacherId = teacherUid;
    assignment.teacherName = teacherName;

    for (const QVariantMap &timetable : documents) {
        if (RecordText::of(timetable, u"gradeName"_s) != RecordText::of(entry, u"gradeName"_s))
            continue;
        if (RecordText::of(timetable, u"sectionId"_s) != RecordText::of(entry, u"sectionId"_s)
            && RecordText::of(timetable, u"sectionName"_s) != RecordText::of(entry, u"sectionName"_s))
            continue;
        const QVariant days = timetable.value(u"days"_s);
        const QVariant lessonTimes = timetable.value(u"lessonTimes"_s);
        if (!NorvoDocumentValues::isMap(days) || !NorvoDocumentValues::isList(lessonTimes))
            continue;
        const QString timetableId = RecordText::documentId(timetable);
        const QVariantList labels = lessonTimes.toList();
        const QStringList restDays = readStringList(timetable.value(u"restDays"_s));
        const TimetableSection section{timetableId,
                                       RecordText::of(timetable, u"schoolId"_s),
                                       RecordText::of(timetable, u"schoolName"_s),
                                       RecordText::of(timetable, u"gradeName"_s),
                                       RecordText::of(timetable, u"sectionId"_s),
                                       RecordText::of(timetable, u"sectionName"_s)};
        const QVariant storedAssignments = timetable.value(u"lessonAssignments"_s);
        QVariantMap working = NorvoDocumentValues::isMap(storedAssignments) ? storedAssignments.toMap() : QVariantMap();

        QList<QPair<QString, int>> matched;
        QList<ManagedLessonRow> rows;
        const QVariantMap dayMap = days.toMap();
        for (auto day = dayMap.cbegin(); day != dayMap.cend(); ++day) {
            if (!NorvoDocumentValues::isList(day.value()))
                continue;
            const QVariantList texts = day.value().toList();
            for (int i = 0; i < texts.size(); ++i) {
                if (RecordText::of(texts.at(i)).trimmed() != subject)
                    continue;
                const QVariant stored = working.value(day.key());
                QVariantList lessons = NorvoDocumentValues::isList(stored) ? stored.toList() : QVariantList();
                if (!NorvoDocumentValues::isList(stored)) {
                    for (int k = 0; k < texts.size(); ++k)
                        lessons.append(QVariantMap());
                }
                while (lessons.size() <= i)
                    lessons.append(QVariantMap());
                lessons[i] = assignment.toMap();
                working.insert(day.key(), lessons);
                matched.append({day.key(), i});

                // A rest day, a day outside the school week and a lesson without times give no row.
                const int order = dayOrder(day.key());
                const auto times = parseLessonTimeLabel(i < labels.size() ? RecordText::of(labels.at(i)) : QString());
                if (order >= 0 && !restDays.contains(day.key()) && times)
                    rows.append(managedLessonRow(section, order, i, times->first, times->second, assignment));
            }
        }
        if (matched.isEmpty())
            continue;

        const QVariantMap filled{{u"lessonAssignments"_s, working},
                                 {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
        co_await timetables.doc(timetableId).set(filled, SetOptions{true});

        QSet<QString> keptIds;
        for (const ManagedLessonRow &row : rows)
            keptIds.insert(row.id);
        const CollectionReference schedules = NorvoFirestoreCompat::instance().collection(u"schedules"_s);
        WriteBatch batch = NorvoFirestoreCompat::instance().batch();
        const QVariantMap ofTimetable{{u"managerScheduleId"_s, timetableId}};
        const QList<QVariantMap> earlier = co_await NorvoDocumentStore::where(u"schedules"_s, ofTimetable);
        for (const QVariantMap &row : earlier) {
            const QString id = RecordText::documentId(row);
            const QPair<QString, int> lesson{RecordText::of(row, u"dayName"_s),
                                             RecordText::of(row, u"lessonIndex"_s).toInt()};
            if (matched.contains(lesson) && !keptIds.contains(id))
                batch.remove(schedules.doc(id));
        }
        for (const ManagedLessonRow &row : rows)
            batch.set(schedules.doc(row.id), row.data);
        if (batch.size() > 0)
            co_await batch.commit();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void LinkTeacherAssignmentPage::rebuild()
{
    rebuildSchool();
    rebuildGrade();
    rebuildSubject();
    rebuildSection();
    rebuildSaveButton();
    rebuildLinks();
}

void LinkTeacherAssignmentPage::fillChooser(QVBoxLayout *slot, const QString &name, const QString &label,
                                            ChooserState state, const QString &text, const QList<ChooserItem> &items,
                                            const QString &current,
                                            void (LinkTeacherAssignmentPage::*choose)(const QString &))
{
    NorvoWidgetKit::clearLayout(slot);
    switch (state) {
    case ChooserState::Before:
        slot->addWidget(linkEmptyCard(name + u"Hint"_s, text));
        return;
    case ChooserState::Loading:
        slot->addWidget(linkLoadingCard(name + u"Loading"_s, text));
        return;
    case ChooserState::Error:
        slot->addWidget(linkErrorCard(name + u"Error"_s, text));
        return;
    case ChooserState::Empty:
        slot->addWidget(linkEmptyCard(name + u"Empty"_s, text));
        return;
    case ChooserState::Ready:
        break;
    }
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    combo->setPlaceholderText(label);
    int index = -1;
    for (const ChooserItem &item : items) {
        if (item.value == current)
            index = combo->count();
        combo->addItem(item.label, item.value);
    }
    combo->setCurrentIndex(index);
    connect(combo, &QComboBox::activated, this, [this, combo, choose](int chosen) {
        const QString value = combo->itemData(chosen).toString();
        QMetaObject::invokeMethod(this, [this, choose, value] { (this->*choose)(value); }, Qt::QueuedConnection);
    });
    slot->addWidget(NorvoWidgetKit::fieldLabel(label, combo, nullptr));
    slot->addWidget(combo);
}

void LinkTeacherAssignmentPage::rebuildSchool()
{
    if (m_fixed) {
        NorvoWidgetKit::clearLayout(m_schoolSlot);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(content);
        icon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(24, 24));
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        const QString name = m_fixedSchoolName.value_or(QString());
        auto *schoolLabel = NorvoWidgetKit::boldLabel(name.isEmpty() ? u"المدرسة الحالية"_s : name, content);
        schoolLabel->setObjectName(u"linkFixedSchoolName"_s);
        texts->addWidget(schoolLabel);
        texts->addWidget(NorvoWidgetKit::label(u"الربط محصور بهذه المدرسة"_s, u"linkFixedSchoolNote"_s, content));
        line->addLayout(texts, 1);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"linkFixedSchool"_s);
        m_schoolSlot->addWidget(card);
        return;
    }
    QList<QVariantMap> schools = m_schools;
    std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    QList<ChooserItem> items;
    for (const QVariantMap &school : schools)
        items.append({RecordText::documentId(school), RecordText::first(school, {u"name"_s}, kLinkNoSchoolName)});
    ChooserState state = ChooserState::Ready;
    QString text;
    if (!m_schoolsError.isEmpty()) {
        state = ChooserState::Error;
        text = u"خطأ في تحميل المدارس:\n"_s + m_schoolsError;
    } else if (!m_schoolsArrived) {
        state = ChooserState::Loading;
        text = u"جاري تحميل المدارس..."_s;
    } else if (items.isEmpty()) {
        state = ChooserState::Empty;
        text = u"لا توجد مدارس حالياً"_s;
    }
    fillChooser(m_schoolSlot, u"linkSchoolChooser"_s, u"المدرسة"_s, state, text, items, m_schoolId.value_or(QString()),
                &LinkTeacherAssignmentPage::chooseSchool);
}

void LinkTeacherAssignmentPage::rebuildGrade()
{
    QStringList names;
    for (const QVariantMap &row : m_gradeRows) {
        const QString name = RecordText::of(row, u"name"_s).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    QList<ChooserItem> items;
    for (const QString &name : names)
        items.append({name, name});
    ChooserState state = ChooserState::Ready;
    QString text;
    if (!m_schoolId) {
        state = ChooserState::Before;
        text = u"اختر المدرسة حتى تظهر الصفوف"_s;
    } else if (!m_gradesError.isEmpty()) {
        state = ChooserState::Error;
        text = u"خطأ في تحميل الصفوف:\n"_s + m_gradesError;
    } else if (!m_gradesArrived) {
        state = ChooserState::Loading;
        text = u"جاري تحميل الصفوف..."_s;
    } else if (items.isEmpty()) {
        state = ChooserState::Empty;
        text = u"لا توجد صفوف لهذه المدرسة"_s;
    }
    fillChooser(m_gradeSlot, u"linkGradeChooser"_s, u"الصف"_s, state, text, items, m_gradeName.value_or(QString()),
                &LinkTeacherAssignmentPage::chooseGrade);
}

void LinkTeacherAssignmentPage::rebuildSubject()
{
    QList<QVariantMap> rows;
    if (m_gradeName) {
        for (const QVariantMap &row : m_gradeRows) {
            if (RecordText::of(row, u"name"_s).trimmed() == *m_gradeName
                && !RecordText::of(row, u"subject"_s).trimmed().isEmpty())
                rows.append(row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int orderA = linkSortOrder(a);
        const int orderB = linkSortOrder(b);
        if (orderA != orderB)
            return orderA < orderB;
        return RecordText::of(a, u"subject"_s) < RecordText::of(b, u"subject"_s);
    });
    QList<ChooserItem> items;
    for (const QVariantMap &row : rows)
        items.append({RecordText::documentId(row), RecordText::first(row, {u"subject"_s}, kLinkNoSubjectName)});
    ChooserState state = ChooserState::Ready;
    QString text;
    if (!m_schoolId || !m_gradeName) {
        state = ChooserState::Before;
        text = u"اختر الصف حتى تظهر المواد"_s;
    } else if (!m_gradesError.isEmpty()) {
        state = ChooserState::Error;
        text = u"خطأ في تحميل المواد:\n"_s + m_gradesError;
    } else if (!m_gradesArrived) {
        state = ChooserState::Loading;
        text = u"جاري تحميل المواد..."_s;
    } else if (items.isEmpty()) {
        state = ChooserState::Empty;
        text = u"لا توجد مواد لهذا الصف"_s;
    }
    fillChooser(m_subjectSlot, u"linkSubjectChooser"_s, u"المادة"_s, state, text, items,
                m_subjectRowId.value_or(QString()), &LinkTeacherAssignmentPage::chooseSubject);
}

void LinkTeacherAssignmentPage::rebuildSection()
{
    QList<ChooserItem> items;
    for (const QVariantMap &section : m_sections)
        items.append({RecordText::documentId(section), RecordText::of(section, u"name"_s).trimmed()});
    ChooserState state = ChooserState::Ready;
    QString text;
    if (!m_subjectRowId) {
        state = ChooserState::Before;
        text = u"اختر المادة حتى تظهر الشعب"_s;
    } else if (m_sectionsLoading) {
        state = ChooserState::Loading;
        text = u"جاري تحميل الشعب..."_s;
    } else if (!m_sectionsError.isEmpty()) {
        state = ChooserState::Error;
        text = u"خطأ في تحميل الشعب:\n"_s + m_sectionsError;
    } else if (items.isEmpty()) {
        state = ChooserState::Empty;
        text = u"لا توجد قائمة طلاب لهذا الصف بعد. أضف الطلاب من تطبيق المدير أولاً."_s;
        // Nothing can be chosen: drop a section left from before, once this frame is drawn.
        QTimer::singleShot(0, this, [this] {
            if (m_sections.isEmpty())
                resetSection();
        });
    }
    fillChooser(m_sectionSlot, u"linkSectionChooser"_s, u"الشعبة"_s, state, text, items,
                m_sectionId.value_or(QString()), &LinkTeacherAssignmentPage::chooseSection);
}

void LinkTeacherAssignmentPage::rebuildSaveButton()
{
    NorvoWidgetKit::clearLayout(m_saveSlot);
    auto *save = new QPushButton;
    save->setObjectName(u"linkSave"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    if (m_saving) {
        save->setText(u"جاري الحفظ..."_s);
        save->setEnabled(false);
        auto *line = new QHBoxLayout(save);
        line->setContentsMargins(16, 0, 16, 0);
        line->addWidget(TimetablesSmallRing::create(u"linkSaveBusy"_s, save));
        line->addStretch(1);
    } else {
        save->setText(u"حفظ الربط"_s);
        save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    connect(save, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            QCoro::connect(saveAssignment(), this, [] {});
    });
    m_saveSlot->addWidget(save);
}

void LinkTeacherAssignmentPage::rebuildLinks()
{
    NorvoWidgetKit::clearLayout(m_linksSlot);
    if (m_loadingAssignments) {
        auto *ring = TimetablesSmallRing::create(u"linkAssignmentsLoading"_s, nullptr);
        m_linksSlot->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    QList<QVariantMap> shown;
    for (const QVariantMap &link : m_currentAssignments) {
        if (!m_fixed || RecordText::of(link, u"schoolId"_s).trimmed() == m_fixedSchoolId.trimmed())
            shown.append(link);
    }
    if (shown.isEmpty())
        return;
    auto *heading = NorvoWidgetKit::boldLabel(u"الربط الحالي"_s, nullptr, 1.1);
    heading->setObjectName(u"linkCurrentHeading"_s);
    m_linksSlot->addWidget(heading);
    for (int i = 0; i < shown.size(); ++i) {
        const QVariantMap link = shown.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        auto *check = new QLabel(content);
        check->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(22, 22));
        line->addWidget(check);
        auto *texts = new QVBoxLayout;
        const QString subject = RecordText::of(link, u"subject"_s);
        auto *title = NorvoWidgetKit::boldLabel(subject.isEmpty() ? u"مادة غير محددة"_s : subject, content);
        title->setObjectName(u"linkAssignmentSubject"_s + suffix);
        texts->addWidget(title);
        QStringList details;
        for (const QString &key : {u"schoolName"_s, u"gradeName"_s}) {
            const QString value = RecordText::of(link, key);
            if (!value.isEmpty())
                details << value;
        }
        if (!RecordText::of(link, u"sectionName"_s).isEmpty())
            details << u"الشعبة: "_s + RecordText::of(link, u"sectionName"_s);
        texts->addWidget(NorvoWidgetKit::label(details.join(u'\n'), u"linkAssignmentDetails"_s + suffix, content));
        line->addLayout(texts, 1);
        auto *menuButton = new QToolButton(content);
        menuButton->setObjectName(u"linkAssignmentMenu"_s + suffix);
        menuButton->setText(u"⋮"_s);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setAutoRaise(true);
        auto *menu = new QMenu(menuButton);
        auto *remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف الربط"_s);
        remove->setObjectName(u"linkAssignmentDelete"_s + suffix);
        connect(remove, &QAction::triggered, this, [this, link] { QCoro::connect(deleteAssignment(link), this, [] {}); });
        menuButton->setMenu(menu);
        line->addWidget(menuButton);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"linkAssignment"_s + suffix);
        m_linksSlot->addWidget(card);
    }
}
