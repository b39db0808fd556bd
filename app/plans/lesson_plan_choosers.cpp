/*
 * Finds the schools, grades, sections and subjects a teacher can plan lessons for and offers them
 * in drop-downs. The plain functions at the top hold the rules and work on records already read;
 * the selector widgets query the store, pass the records through those functions and report a pick
 * to the callback given at construction. Each choice narrows the next: school, then grade, then
 * section, then subject. Schools and subjects are loaded by coroutines that check whether their
 * widget still exists, while grades and sections go through DovraneLiveSelector.
 */
#include "plans/lesson_plan_choosers.h"

#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_live_selector.h"
#include "dovrane_theme.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace LessonPlanParts {

// Id and name travel in one text, for example "section:s7:A", so that a drop-down entry needs a
// single value; sectionIdOfKey() takes the id out again.
QString destinationKey(const QString &sectionId, const QString &sectionName)
{
    return u"section:"_s + sectionId + u':' + sectionName;
}

QString sectionIdOfKey(const QString &destinationKey)
{
    // The id is the part after the first colon: "section:s7:A" gives "s7". Colons in the name do
    // no harm because it comes last, but the id must hold none. A text without a colon gives an
    // empty id, which teacherSubjects() reads as no section filter.
    const QStringList parts = destinationKey.split(u':');
    return parts.size() >= 2 ? parts.at(1) : QString();
}

QString sectionLabel(const QString &sectionName)
{
    return u"الشعبة "_s + sectionName;
}

// ---- rules ----

void addSchoolLink(SchoolLinks &links, const QVariantMap &record)
{
    // Id and name are collected separately, because a record may carry just one of them; blank
    // ones are left out and the sets absorb repeats.
    const QString id = RecordText::of(record, u"schoolId"_s).trimmed();
    if (!id.isEmpty())
        links.ids.insert(id);
    const QString name = RecordText::of(record, u"schoolName"_s).trimmed();
    if (!name.isEmpty())
        links.names.insert(name);
}

SchoolLinks profileSchoolLinks(const QVariantMap &profile)
{
    // A profile may name one school in schoolId and schoolName, several in schoolIds and
    // schoolNames, or both; the result is the union.
    SchoolLinks links;
    addSchoolLink(links, profile);
    for (const QString &id : RecordText::texts(profile, u"schoolIds"_s))
        links.ids.insert(id);
    for (const QString &name : RecordText::texts(profile, u"schoolNames"_s))
        links.names.insert(name);
    return links;
}

QString schoolNameOf(const QVariantMap &school)
{
    return RecordText::first(school, {u"name"_s, u"schoolName"_s});
}

// Keeps a school when one of three things holds: its own fields name the user, its id is among the
// linked ids, or its name is among the linked names. The links are those of the profile joined
// with the ones passed in. Since a name is enough, two schools that share a linked name are both
// kept.
QList<QVariantMap> teacherSchools(const QString &uid, const QVariantMap &profile, const SchoolLinks &links,
                                  const QList<QVariantMap> &schools)
{
    // An empty uid must stop here: it would equal the empty text read from a school that has no
    // teacherId, and that school would be kept.
    if (uid.isEmpty())
        return {};
    SchoolLinks known = profileSchoolLinks(profile);
    known.ids.unite(links.ids);
    known.names.unite(links.names);

    const auto namesUser = [&uid](const QVariantMap &school) {
        for (const QString &field : {u"teacherId"_s, u"ownerId"_s, u"createdBy"_s}) {
            if (RecordText::of(school, field).trimmed() == uid)
                return true;
        }
        const QVariantList teachers = RecordText::list(school, u"teacherIds"_s);
        return std::any_of(teachers.cbegin(), teachers.cend(),
                           [&uid](const QVariant &teacher) { return RecordText::of(teacher) == uid; });
    };
    QList<QVariantMap> kept;
    for (const QVariantMap &school : schools) {
        if (namesUser(school) || known.ids.contains(RecordText::documentId(school))
            || known.names.contains(schoolNameOf(school).trimmed()))
            kept.append(school);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return schoolNameOf(a) < schoolNameOf(b); });
    return kept;
}

QStringList gradeNames(const QList<QVariantMap> &grades)
{
    QStringList names;
    for (const QVariantMap &grade : grades) {
        const QString name = RecordText::of(grade, u"name"_s).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    // Plain text order, not number order: "10" comes before "2".
    std::sort(names.begin(), names.end());
    return names;
}

// Sections are derived from student records, so a section without students does not appear.
// Records lacking a section id or name, or carrying the name "غير محدد", are skipped. A name is
// listed once and the first id met wins: s1 with A followed by s2 with A gives the single entry
// "section:s1:A".
QList<std::pair<QString, QString>> sectionEntries(const QList<QVariantMap> &students)
{
    QList<std::pair<QString, QString>> entries;
    QSet<QString> seen;
    for (const QVariantMap &student : students) {
        const QString id = RecordText::of(student, u"sectionId"_s).trimmed();
        const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
        if (id.isEmpty() || name.isEmpty() || name == u"غير محدد" || seen.contains(name))
            continue;
        seen.insert(name);
        entries.append({destinationKey(id, name), sectionLabel(name)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    return entries;
}

// Picks out of the profile's assignments the subjects that fit the school, grade and section, each
// subject id once. An assignment without a section counts for every section, and an empty
// sectionId accepts them all. Elements that are no map, or that name no subject, are passed over.
QList<SubjectOption> teacherSubjects(const QVariantMap &profile, const QHash<QString, QString> &gradesById,
                                     const QString &schoolId, const QString &gradeName, const QString &sectionId)
{
    const QVariant assignments = profile.value(u"assignments"_s);
    if (assignments.typeId() != QMetaType::QVariantList)
        return {};
    const QString wantedSection = sectionId.trimmed();
    QList<SubjectOption> options;
    for (const QVariant &element : assignments.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap assignment = element.toMap();
        if (RecordText::of(assignment, u"schoolId"_s).trimmed() != schoolId)
            continue;
        QString grade = RecordText::of(assignment, u"gradeName"_s).trimmed();
        // An assignment may give its grade by id only: with gradeId g1, and g1 mapped to "Grade
        // 5", it fits when gradeName is "Grade 5". An unknown id leaves the grade empty, which
        // fits no named grade.
        if (grade.isEmpty())
            grade = gradesById.value(RecordText::of(assignment, u"gradeId"_s).trimmed()).trimmed();
        if (grade != gradeName)
            continue;
        const QString section = RecordText::of(assignment, u"sectionId"_s).trimmed();
        if (!wantedSection.isEmpty() && !section.isEmpty() && section != wantedSection)
            continue;
        const QString name = RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}).trimmed();
        if (name.isEmpty())
            continue;
        const QString subjectId = RecordText::of(assignment, u"subjectId"_s).trimmed();
        // Without a subject id the name stands in for it, as in "name:Math"; the prefix marks such
        // ids as made from a name.
        const SubjectOption option{subjectId.isEmpty() ? u"name:"_s + name : subjectId, name};
        const auto same = std::find_if(options.begin(), options.end(),
                                       [&option](const SubjectOption &o) { return o.id == option.id; });
        // A repeated id keeps its one entry but takes the later name; the sort below then goes by
        // the names that are left.
        if (same != options.end())
            same->name = option.name;
        else
            options.append(option);
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const SubjectOption &a, const SubjectOption &b) { return a.name < b.name; });
    return options;
}

// ---- the pieces every chooser is made of ----

// The chooser's column, with a small gap below it.
static QVBoxLayout *lessonChooserColumn(QWidget *chooser)
{
    chooser->setAttribute(Qt::WA_TranslucentBackground);
    chooser->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(chooser);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    return column;
}

// The icon and label over the field, as the live drop-downs have them.
static void addLessonChooserTitle(QVBoxLayout *column, QWidget *chooser, QStyle::StandardPixmap icon,
                                  const QString &label, QWidget *buddy)
{
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *iconLabel = new QLabel(chooser);
    iconLabel->setPixmap(chooser->style()->standardIcon(icon).pixmap(18, 18));
    title->addWidget(iconLabel);
    title->addWidget(NorvoWidgetKit::fieldLabel(label, buddy, chooser), 1);
    column->addLayout(title);
}

static QProgressBar *lessonChooserProgress(const QString &objectName, QWidget *parent)
{
    QProgressBar *bar = DovraneListPage::progress(objectName, parent);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->setFixedHeight(4);
    return bar;
}

// A full-width drop-down on one line, whose long items are cut rather than widening the dialog.
static void fitLessonChooserBox(QComboBox *box)
{
    // The width hint comes from 12 characters and not from the longest item; the Expanding policy
    // then stretches the box to the column.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The disabled field shown when there is nothing to choose.
static QLineEdit *lessonChooserEmptyField(const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    NorvoWidgetKit::setUpTextBox(field);
    field->setPlaceholderText(hint);
    field->setReadOnly(true);
    field->setEnabled(false);
    return field;
}

// ---- schools ----

_SchoolSelector::_SchoolSelector(QString currentSchoolId, std::function<void(QString, QString)> onChanged,
                                 QWidget *parent)
    : QWidget(parent), m_current(std::move(currentSchoolId)), m_onChanged(std::move(onChanged))
{
    m_box = new QComboBox(this);
    m_box->setObjectName(u"lessonSchool"_s);
    m_box->setPlaceholderText(u"المدرسة"_s);
    fitLessonChooserBox(m_box);
    QVBoxLayout *column = lessonChooserColumn(this);
    addLessonChooserTitle(column, this, QStyle::SP_DirHomeIcon, u"المدرسة"_s, m_box);

    m_progress = lessonChooserProgress(u"lessonSchoolLoading"_s, this);
    m_reload = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), u"إعادة تحميل المدارس"_s, this);
    m_reload->setObjectName(u"lessonSchoolReload"_s);
    DovraneTheme::setVariant(m_reload, u"outlined"_s);
    m_empty = lessonChooserEmptyField(u"lessonSchoolEmpty"_s, u"لا توجد مدرسة مرتبطة بحسابك بعد"_s, this);
    column->addWidget(m_progress);
    column->addWidget(m_reload);
    column->addWidget(m_empty);
    column->addWidget(m_box);
    // Bar, button, empty field and drop-down share one place in the column: startLoad() shows the
    // bar alone, and showList() shows exactly one of the other three.
    m_reload->hide();
    m_empty->hide();
    m_box->hide();

    connect(m_reload, &QPushButton::clicked, this, &_SchoolSelector::startLoad);
    // activated fires for a user's pick and not when code sets the index, so filling the box does
    // not call back. The index fits m_schools because showList() adds the items in that order.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_schools.size())
            return;
        const QVariantMap school = m_schools.at(index);
        m_onChanged(RecordText::documentId(school), schoolNameOf(school)); // may rebuild the dialog
    });
}

_SchoolSelector::~_SchoolSelector() = default;

// Moves the selection without calling m_onChanged. Before the list has loaded nothing matches, and
// showList() selects again from m_current once it has.
void _SchoolSelector::setCurrentSchoolId(QString schoolId)
{
    m_current = std::move(schoolId);
    selectCurrent();
}

// Loading waits for the first show. A later show asks for the automatic choice again, because the
// timer in scheduleAutoChoice() gives up while the widget is hidden.
void _SchoolSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        startLoad();
    } else if (!m_loading) {
        scheduleAutoChoice();
    }
}

void _SchoolSelector::startLoad()
{
    // Raised before load() starts, since load() takes its copy at once; results and timers that
    // hold an older number are then ignored. The automatic choice is open again for the new list.
    ++m_generation;
    m_autoChosen = false;
    m_loading = true;
    m_reload->hide();
    m_empty->hide();
    m_box->hide();
    m_progress->show();
    QCoro::connect(load(), this, [] {});
}

// Reads the list and hands it to showList(), unless the widget is gone or a newer load has begun.
// self has to be tested before m_generation, which is a member of the widget. A failure sets
// m_failed and leaves the list empty, so the reload button appears; loaded() is emitted for
// success and failure alike.
QCoro::Task<> _SchoolSelector::load()
{
    QPointer self(this);
    const int generation = m_generation;
    QList<QVariantMap> schools;
    bool failed = false;
    try {
        schools = co_await _loadTeacherSchools();
    } catch (const std::exception &error) {
        qDebug().noquote() << "LessonSchoolSelector:" << NorvoWidgetKit::errorText(error);
        failed = true;
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_failed = failed;
    m_schools = std::move(schools);
    showList();
    Q_EMIT loaded();
}

void _SchoolSelector::showList()
{
    m_progress->hide();
    m_reload->setVisible(m_failed);
    m_empty->setVisible(!m_failed && m_schools.isEmpty());
    m_box->setVisible(!m_failed && !m_schools.isEmpty());
    {
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        for (const QVariantMap &school : std::as_const(m_schools))
            m_box->addItem(schoolNameOf(school), RecordText::documentId(school));
    }
    // A single school leaves nothing to pick, so the box is locked and scheduleAutoChoice()
    // reports the choice instead.
    m_box->setEnabled(m_schools.size() != 1);
    selectCurrent();
    scheduleAutoChoice();
}

void _SchoolSelector::selectCurrent()
{
    // An empty m_current, or an id that is not in the list, gives index -1, which shows the
    // placeholder.
    const QSignalBlocker blocker(m_box);
    m_box->setCurrentIndex(m_current.isEmpty() ? -1 : m_box->findData(m_current));
}

// Reports a single school without a click. The conditions are tested now and again when the timer
// fires, because a reload, a hidden widget or an earlier timer can come between. m_autoChosen is
// set before the callback, so a second pending timer does nothing.
void _SchoolSelector::scheduleAutoChoice()
{
    if (m_failed || m_schools.size() != 1 || m_autoChosen)
        return;
    // Right after the frame, so that the dialog is not rebuilt while it lays this chooser out.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation || m_loading || m_autoChosen || m_schools.size() != 1 || !isVisible())
            return;
        const QVariantMap school = m_schools.first();
        const QString id = RecordText::documentId(school);
        // A held id of no listed school counts as no choice: the locked drop-down could not mend it.
        if (m_current == id)
            return;
        m_autoChosen = true;
        m_onChanged(id, schoolNameOf(school));
    });
}

// Looks for the teacher's schools in other records: five collections times three fields make 15
// queries, run one after another. A student whose teacherId is the uid and whose schoolId is s1
// adds s1 to the links.
QCoro::Task<SchoolLinks> _SchoolSelector::collectTeacherLinks(QString uid)
{
    SchoolLinks links;
    if (uid.isEmpty())
        co_return links;
    static const QStringList collections{u"students"_s, u"sections"_s, u"grades"_s, u"schedules"_s,
                                         u"lesson_plans"_s};
    static const QStringList fields{u"teacherId"_s, u"ownerId"_s, u"createdBy"_s};
    for (const QString &collection : collections) {
        for (const QString &field : fields) {
            // The try sits inside both loops, so a refused query loses its own records and the
            // rest still run.
            try {
                const QuerySnapshot found =
                    co_await NorvoFirestoreCompat::instance().collection(collection).where(field, uid).get();
                for (const QueryDocumentSnapshot &document : found.documents())
                    addSchoolLink(links, document.data());
            } catch (const std::exception &) {
                // A link the teacher may not read is no link.
            }
        }
    }
    co_return links;
}

// Reads the profile, the links and the whole schools collection, then lets teacherSchools()
// choose. Unlike in the link queries, a failed read of the profile or the schools is not caught
// here and reaches load().
QCoro::Task<QList<QVariantMap>> _SchoolSelector::_loadTeacherSchools()
{
    const QString uid = NorvoDocumentStore::currentUserId();
    if (uid.isEmpty())
        co_return QList<QVariantMap>();
    const DocumentSnapshot profile = co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).get();
    const SchoolLinks links = co_await collectTeacherLinks(uid);
    const QuerySnapshot all = co_await NorvoFirestoreCompat::instance().collection(u"schools"_s).get();
    QList<QVariantMap> schools;
    for (const QueryDocumentSnapshot &school : all.documents()) {
        QVariantMap data = school.data();
        // A document's id comes separately from its fields, so it is added to the map; the code
        // after this point gets only the maps.
        data.insert(u"_documentId"_s, school.id());
        schools.append(std::move(data));
    }
    co_return teacherSchools(uid, profile.data().value_or(QVariantMap()), links, schools);
}

// ---- grades and sections ----

_GradeSelector::_GradeSelector(QString schoolId, QString currentGradeName, std::function<void(QString)> onChanged,
                               QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = lessonChooserColumn(this);
    // The query is tied to one school for the widget's life, so another school needs a new
    // _GradeSelector. The grade's name is both value and label: the section query searches by
    // name, and grade records that share a name fall into one entry.
    m_selector = new DovraneLiveSelector(
        NorvoFirestoreCompat::instance().collection(u"grades"_s).where(u"schoolId"_s, schoolId), u"الصف"_s,
        QStyle::SP_FileDialogListView, u"lessonGrade"_s, std::move(currentGradeName),
        [](const QuerySnapshot &snapshot) {
            QList<QVariantMap> grades;
            for (const QueryDocumentSnapshot &grade : snapshot.documents())
                grades.append(grade.data());
            QList<DovraneLiveSelector::Entry> entries;
            for (const QString &name : gradeNames(grades))
                entries.append({name, name, {}});
            return entries;
        },
        [onChanged = std::move(onChanged)](const DovraneLiveSelector::Entry &entry) { onChanged(entry.value); },
        this);
    fitLessonChooserBox(m_selector->box());
    column->addWidget(m_selector);
}

_GradeSelector::~_GradeSelector() = default;

_DestinationSelector::_DestinationSelector(QString schoolId, QString gradeName, QString currentKey,
                                           std::function<void(QString, QString)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = lessonChooserColumn(this);
    // The sections are read off the students of this school and grade. An entry's value is the key
    // from destinationKey() and its label the text shown, and the callback gets both.
    m_selector = new DovraneLiveSelector(
        NorvoFirestoreCompat::instance()
            .collection(u"students"_s)
            .where(u"schoolId"_s, schoolId)
            .where(u"gradeName"_s, gradeName),
        u"الشعبة"_s, QStyle::SP_FileDialogDetailedView, u"lessonSection"_s, std::move(currentKey),
        [](const QuerySnapshot &snapshot) {
            QList<QVariantMap> students;
            for (const QueryDocumentSnapshot &student : snapshot.documents())
                students.append(student.data());
            QList<DovraneLiveSelector::Entry> entries;
            for (const auto &[key, label] : sectionEntries(students))
                entries.append({key, label, {}});
            return entries;
        },
        [onChanged = std::move(onChanged)](const DovraneLiveSelector::Entry &entry) {
            onChanged(entry.value, entry.label);
        },
        this);
    fitLessonChooserBox(m_selector->box());
    column->addWidget(m_selector);
}

_DestinationSelector::~_DestinationSelector() = default;

// ---- subjects ----

_TeacherSubjectSelector::_TeacherSubjectSelector(QString schoolId, QString gradeName, QString sectionId,
                                                 QString currentSubjectId,
                                                 std::function<void(QString, QString)> onChanged, QWidget *parent)
    : QWidget(parent), m_current(std::move(currentSubjectId)), m_onChanged(std::move(onChanged))
{
    m_box = new QComboBox(this);
    m_box->setObjectName(u"lessonSubject"_s);
    m_box->setPlaceholderText(u"اختر المادة المرتبطة بك"_s);
    fitLessonChooserBox(m_box);
    QVBoxLayout *column = lessonChooserColumn(this);
    addLessonChooserTitle(column, this, QStyle::SP_FileIcon, u"المادة"_s, m_box);
    m_progress = lessonChooserProgress(u"lessonSubjectLoading"_s, this);
    m_empty = lessonChooserEmptyField(u"lessonSubjectEmpty"_s, u"لا توجد مادة مرتبطة بك لهذا الصف والشعبة"_s, this);
    column->addWidget(m_progress);
    column->addWidget(m_empty);
    column->addWidget(m_box);
    m_empty->hide();
    m_box->hide();

    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_options.size())
            return;
        const SubjectOption option = m_options.at(index);
        m_onChanged(option.id, option.name); // may rebuild the dialog
    });
    // Has to come last: load() runs straight on until its first real wait, and with no user signed
    // in it can reach showOptions(), which needs the widgets above. School, grade and section are
    // not kept, so a change in them takes a new widget.
    QCoro::connect(load(std::move(schoolId), std::move(gradeName), std::move(sectionId)), this, [] {});
}

_TeacherSubjectSelector::~_TeacherSubjectSelector() = default;

// Reads the profile first and stops when it has no list of assignments, which spares the grades
// query. The school's grades are then mapped from id to name, for assignments that give only a
// gradeId.
QCoro::Task<QList<SubjectOption>> _TeacherSubjectSelector::_loadTeacherSubjects(QString schoolId, QString gradeName,
                                                                                QString sectionId)
{
    const QString uid = NorvoDocumentStore::currentUserId();
    if (uid.isEmpty())
        co_return QList<SubjectOption>();
    const DocumentSnapshot profile = co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).get();
    const QVariantMap data = profile.data().value_or(QVariantMap());
    if (data.value(u"assignments"_s).typeId() != QMetaType::QVariantList)
        co_return QList<SubjectOption>();
    const QuerySnapshot grades =
        co_await NorvoFirestoreCompat::instance().collection(u"grades"_s).where(u"schoolId"_s, schoolId).get();
    QHash<QString, QString> gradesById;
    for (const QueryDocumentSnapshot &grade : grades.documents())
        gradesById.insert(grade.id(), RecordText::first(grade.data(), {u"name"_s, u"gradeName"_s}).trimmed());
    co_return teacherSubjects(data, gradesById, schoolId, gradeName, sectionId);
}

// Runs once per widget, so unlike _SchoolSelector::load() it needs no generation number, just the
// check that the widget still exists.
QCoro::Task<> _TeacherSubjectSelector::load(QString schoolId, QString gradeName, QString sectionId)
{
    QPointer self(this);
    QList<SubjectOption> options;
    bool failed = false;
    try {
        options = co_await _loadTeacherSubjects(std::move(schoolId), std::move(gradeName), std::move(sectionId));
    } catch (const std::exception &error) {
        qDebug().noquote() << "LessonSubjectSelector:" << NorvoWidgetKit::errorText(error);
        failed = true;
    }
    if (!self)
        co_return;
    m_options = failed ? QList<SubjectOption>() : std::move(options); // a failed list reads as an empty one
    showOptions();
    Q_EMIT loaded();
}

void _TeacherSubjectSelector::showOptions()
{
    m_progress->hide();
    m_empty->setVisible(m_options.isEmpty());
    m_box->setVisible(!m_options.isEmpty());
    const QSignalBlocker blocker(m_box);
    m_box->clear();
    int current = -1;
    for (const SubjectOption &option : std::as_const(m_options)) {
        // Finds the row of the held subject while filling: count() before addItem() is the row the
        // item will get. When m_current is empty or not offered, current stays -1 and the
        // placeholder shows.
        if (current < 0 && !m_current.isEmpty() && option.id == m_current)
            current = m_box->count();
        m_box->addItem(option.name, option.id);
    }
    m_box->setCurrentIndex(current);
}

// ---- the read-only field of the manager's proxy mode ----

_ProxyInfoField::_ProxyInfoField(QStyle::StandardPixmap icon, QString label, QString value,
                                 const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);

    auto *frame = new QFrame(this);
    frame->setObjectName(objectName + u"Frame"_s);
    // QLabel is a QFrame too, so a rule for plain QFrame would draw the border around the labels
    // as well; the object name limits it to this frame.
    frame->setStyleSheet(u"QFrame#%1 { background: white; border: 1px solid #C9D6E3; border-radius: 14px; }"_s.arg(
        frame->objectName()));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *iconLabel = new QLabel(frame);
    iconLabel->setPixmap(style()->standardIcon(icon).pixmap(20, 20));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *caption = NorvoWidgetKit::label(label, objectName + u"Label"_s, frame);
    caption->setStyleSheet(u"color: #5B6B7B;"_s);
    texts->addWidget(caption);
    // A blank value shows as "-", so the field does not look empty; other values are shown as
    // given, untrimmed.
    QLabel *shown = NorvoWidgetKit::boldLabel(value.trimmed().isEmpty() ? u"-"_s : value, frame);
    shown->setObjectName(objectName + u"Value"_s);
    shown->setWordWrap(true);
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    outer->addWidget(frame);
}

} // namespace LessonPlanParts
