/*
 * Lets a manager pick a school, teacher, grade, section and subject, then opens the lesson plan
 * page in that teacher's name and lists what is stored for the same choice. _load fetches the
 * schools and teachers once; the grades, sections and subjects are worked out again from the
 * chosen teacher's assignments whenever they are needed. Each choice clears the ones below it and
 * ends in showState, which refills the choosers, enables the open button and starts, keeps or ends
 * the live history. Toggling and deleting only write to the store; the history stream then brings
 * the changed list back.
 */
#include "timetables/manager_teacher_send_page.h"

#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "plans/lesson_plan_page.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/timetables_delete_question.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/newest_first.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_labelled_choice.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The history stream, the completion toggle and the deletion all use this one collection, so a
// card's document id is valid for each of them.
const QString kSendPlans = u"lesson_plans"_s;

// Trimming here lets stored values be compared with == further down: a grade stored as " A " and
// one stored as "A" count as the same grade.
QString sendText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The text of key, else (when it is missing or null) of fallbackKey; trimmed.
QString sendTextElse(const QVariantMap &record, const QString &key, const QString &fallbackKey)
{
    return RecordText::of(record, key, RecordText::of(record, fallbackKey)).trimmed();
}

// How a teacher is told apart and shown in the teacher chooser.
QString sendTeacherId(const QVariantMap &teacher)
{
    // The uid wins and the document id steps in only when the uid is blank. The teacher chooser's
    // values and selectedTeacher both go through here, so a picked value finds its teacher again.
    const QString uid = sendText(teacher, u"uid"_s);
    return uid.isEmpty() ? sendText(teacher, u"_documentId"_s) : uid;
}

QString sendTeacherLabel(const QVariantMap &teacher)
{
    return RecordText::of(teacher, u"fullName"_s, RecordText::of(teacher, u"name"_s, u"مدرس"_s));
}

QString sendAssignmentSubject(const QVariantMap &assignment)
{
    return sendTextElse(assignment, u"subject"_s, u"subjectName"_s);
}

// The entry's creation time: a stored Timestamp or an ISO text; nothing when unreadable.
std::optional<Timestamp> sendCreatedAt(const QVariantMap &entry)
{
    // The type is compared exactly before the value is read, so a value of some other type goes on
    // to the text path instead of turning into a default Timestamp.
    const QVariant value = entry.value(u"createdAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    const QString text = RecordText::of(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return Timestamp::parse(text);
}

// Entries keyed as the choosers key them: the id, else "name:" and the name. A later entry with a
// key already met takes the earlier one's place.
void sendPutKeyed(QList<QVariantMap> &entries, QVariantMap entry)
{
    // The replaced entry keeps its position in the list and only its content changes. Two
    // assignments with section id "s1", named "A" and then "B", give one entry named "B".
    const QString key = entry.value(u"key"_s).toString();
    for (QVariantMap &existing : entries) {
        if (existing.value(u"key"_s).toString() == key) {
            existing = std::move(entry);
            return;
        }
    }
    entries.append(std::move(entry));
}

void sendSortByName(QList<QVariantMap> &entries)
{
    // The names are compared by character code, not by the rules of a language. Being stable, the
    // sort leaves entries with equal names in the order in which they were met.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"name"_s).toString() < b.value(u"name"_s).toString();
    });
}

// Fills a chooser: the current value is shown only when it is among the entries.
void sendFillChooser(QComboBox *box, const QList<std::pair<QString, QString>> &entries, const QString &current,
                     bool enabled)
{
    // Clearing and refilling moves the current index several times; with signals blocked none of
    // those passing states is announced.
    const QSignalBlocker blocker(box);
    box->clear();
    int currentIndex = -1;
    for (const auto &[text, value] : entries) {
        // box->count() is read before the item is added, so it is the index that item will get:
        // for the value "s2" in the entries s1, s2 the count is 1 and index 1 is selected. When a
        // value occurs twice the first one wins.
        if (!current.isEmpty() && value == current && currentIndex < 0)
            currentIndex = box->count();
        box->addItem(text, value);
    }
    // An index of -1 leaves the box without a selection, so a value that is no longer offered
    // isn't shown as chosen.
    box->setCurrentIndex(currentIndex);
    box->setEnabled(enabled);
}

QWidget *sendMessageCard(const QString &text, const QString &objectName)
{
    auto *label = NorvoWidgetKit::label(text, objectName, nullptr);
    return new DovraneWatermarkCard(label, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
}

} // namespace

// Builds the three faces of the page, the progress bar, the failure panel and the scrolled
// content, in one column. The last two start hidden, and from then on showState alone decides
// which face is visible.
ManagerTeacherSendPage::ManagerTeacherSendPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"managerTeacherSendPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"إرسال مدرسي"_s, u"managerTeacherSend"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"sendLoading"_s);
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    bodyColumn->addWidget(m_progress, 0, Qt::AlignCenter);

    m_failure = new QWidget(body);
    m_failure->setObjectName(u"sendLoadFailure"_s);
    auto *failureColumn = new QVBoxLayout(m_failure);
    failureColumn->addStretch(1);
    m_failureText = NorvoWidgetKit::centredLabel(QString(), u"sendLoadErrorText"_s, m_failure);
    failureColumn->addWidget(m_failureText);
    auto *retry = new QPushButton(u"إعادة المحاولة"_s, m_failure);
    retry->setObjectName(u"sendRetry"_s);
    failureColumn->addWidget(retry, 0, Qt::AlignCenter);
    failureColumn->addStretch(1);
    // A retry runs the whole load again, and _load clears the old error before it starts.
    connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(_load(), this, [] {}); });
    m_failure->hide();
    bodyColumn->addWidget(m_failure, 1);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"sendContent"_s, QMargins(16, 8, 16, 16), 14, &column, body);
    scroll->setObjectName(u"sendScroll"_s);
    m_content = scroll;
    m_content->hide();
    bodyColumn->addWidget(scroll, 1);
    // The column is handed back by the scroll list, and its parent is the widget that scrolls. The
    // open button and the history are created on that widget so that they scroll along with the
    // form.
    QWidget *host = column->parentWidget();

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    auto *heading = NorvoWidgetKit::boldLabel(u"إرسال تحضير أو كوز باسم المدرس"_s, form, 1.15);
    heading->setObjectName(u"sendHeading"_s);
    formColumn->addWidget(heading);
    formColumn->addWidget(NorvoWidgetKit::label(
        u"اختر الربط الدراسي أولاً، ثم تفتح لك نفس صفحة اليومي والكوز الخاصة بالمدرس."_s, u"sendIntro"_s, form));
    // The choosers stand in the order of their dependence: each one offers only what the choices
    // above it allow, and stays disabled until the one above it is set.
    m_schoolBox = DovraneLabelledChoice::add(u"المدرسة"_s, u"sendSchool"_s, form, formColumn);
    m_teacherBox = DovraneLabelledChoice::add(u"المدرس"_s, u"sendTeacher"_s, form, formColumn);
    m_gradeBox = DovraneLabelledChoice::add(u"الصف"_s, u"sendGrade"_s, form, formColumn);
    m_sectionBox = DovraneLabelledChoice::add(u"الشعبة"_s, u"sendSection"_s, form, formColumn);
    m_subjectBox = DovraneLabelledChoice::add(u"المادة"_s, u"sendSubject"_s, form, formColumn);
    column->addWidget(new DovraneWatermarkCard(form));

    const auto chosen = [](QComboBox *box, int index) { return box->itemData(index).toString(); };
    // activated fires only when the user picks an item, so refilling the boxes in code never runs
    // the choose methods. It also fires when the same item is picked again, which clears the
    // choices below it just as a new pick would.
    connect(m_schoolBox, &QComboBox::activated, this, [=, this](int i) { chooseSchool(chosen(m_schoolBox, i)); });
    connect(m_teacherBox, &QComboBox::activated, this, [=, this](int i) { chooseTeacher(chosen(m_teacherBox, i)); });
    connect(m_gradeBox, &QComboBox::activated, this, [=, this](int i) { chooseGrade(chosen(m_gradeBox, i)); });
    connect(m_sectionBox, &QComboBox::activated, this, [=, this](int i) { chooseSection(chosen(m_sectionBox, i)); });
    connect(m_subjectBox, &QComboBox::activated, this, [=, this](int i) { chooseSubject(chosen(m_subjectBox, i)); });

    m_openButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"فتح التحضير والكوز"_s, host);
    m_openButton->setObjectName(u"sendOpenComposer"_s);
    DovraneTheme::setVariant(m_openButton, u"filled"_s);
    connect(m_openButton, &QPushButton::clicked, this, &ManagerTeacherSendPage::_openTeacherComposer);
    column->addWidget(m_openButton);
    column->addWidget(NorvoWidgetKit::label(
        u"المحتوى الذي يرسله المدير من هنا يُحفظ باسم المدرس المختار ويظهر في سجل المدرس ولدى الطلاب بشكل طبيعي."_s,
        u"sendNote"_s, host));

    m_historyHost = new QWidget(host);
    m_historyHost->setObjectName(u"sendHistory"_s);
    auto *historyColumn = new QVBoxLayout(m_historyHost);
    historyColumn->setContentsMargins(0, 8, 0, 0);
    historyColumn->setSpacing(10);
    auto *historyTitle = NorvoWidgetKit::boldLabel(u"سجل الإرسال"_s, m_historyHost, 1.1);
    historyTitle->setObjectName(u"sendHistoryTitle"_s);
    historyColumn->addWidget(historyTitle);
    m_historyList = new QVBoxLayout;
    m_historyList->setSpacing(10);
    historyColumn->addLayout(m_historyList);
    // _sendHistory shows this part once the choice is complete, and hides it again when it no
    // longer is.
    m_historyHost->hide();
    column->addWidget(m_historyHost);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // This has to come last: the task runs at once up to its first wait, and on the way calls
    // showState, which uses the widgets created above.
    QCoro::connect(_load(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
ManagerTeacherSendPage::~ManagerTeacherSendPage() = default;

QWidget *ManagerTeacherSendPage::openLessonPlanPage(bool proxyMode, bool openAddDialog, QString teacherId,
                                                    QString teacherName, QString schoolId, QString schoolName,
                                                    QString gradeName, QString sectionId, QString sectionName,
                                                    QString subjectId, QString subjectName)
{
    // The strings are taken by value and moved into the arguments, so the new page doesn't depend
    // on the strings of the page that opened it. It is created without a parent, which leaves the
    // caller to place or delete it.
    LessonPlanPageArguments arguments;
    arguments.isManagerProxy = proxyMode;
    arguments.openAddOnStart = openAddDialog;
    arguments.teacherId = std::move(teacherId);
    arguments.teacherName = std::move(teacherName);
    arguments.schoolId = std::move(schoolId);
    arguments.schoolName = std::move(schoolName);
    arguments.gradeName = std::move(gradeName);
    arguments.sectionId = std::move(sectionId);
    arguments.sectionName = std::move(sectionName);
    arguments.subjectId = std::move(subjectId);
    arguments.subjectName = std::move(subjectName);
    return new LessonPlanPage(std::move(arguments));
}

// ---------------------------------------------------------------------------------------------
// Load

QCoro::Task<> ManagerTeacherSendPage::_load()
{
    // The page can be destroyed while a request is running. After the last wait, and in the error
    // path, this pointer is checked before any member is touched.
    QPointer self(this);
    m_loading = true;
    m_error.reset();
    showState();

    // Blank and repeated ids are dropped and the given order is kept: " a ", "a" and "" leave just
    // "a". Without this a school could appear twice in the chooser.
    QStringList ids;
    for (const QString &raw : std::as_const(m_schoolIds)) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    try {
        QList<QVariantMap> schools;
        // The schools are fetched one after another. Between these waits the loop works only on
        // local lists, so the check that the page still exists can wait until after the teachers'
        // request.
        for (const QString &id : std::as_const(ids)) {
            const std::optional<QVariantMap> school = co_await NorvoDocumentStore::get(u"schools"_s, id);
            // A school without a document, or without a usable name, is listed under its id
            // instead of being left out, so it can still be chosen.
            const QString name = school ? RecordText::first(*school, {u"name"_s, u"schoolName"_s}, id) : id;
            schools.append({{u"id"_s, id}, {u"name"_s, name}});
        }
        std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value(u"name"_s).toString() < b.value(u"name"_s).toString();
        });
        QList<QVariantMap> teachers = co_await ExamCommitteeService::teachersForSchoolIds(ids);
        if (!self)
            co_return;
        // The members are set only after every request has succeeded, so a failure halfway leaves
        // no partly filled lists behind.
        m_schools = std::move(schools);
        m_teachers = std::move(teachers);
        m_loading = false;
        // A single school is chosen right away, which unlocks the teacher chooser without a click.
        // With none or several, the choice stays empty.
        if (m_schools.size() == 1)
            m_schoolId = m_schools.first().value(u"id"_s).toString();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_loading = false;
        m_error = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerTeacherSendPage:" << *m_error;
    }
    // Success and failure both end here, so loadFinished is sent in either case; it is skipped
    // only when the page has gone.
    showState();
    emit loadFinished();
}

// ---------------------------------------------------------------------------------------------
// Derived values

QList<QVariantMap> ManagerTeacherSendPage::teachersForSchool() const
{
    if (m_schoolId.isEmpty())
        return {};
    // A teacher is offered only with at least one assignment in the chosen school, so picking a
    // teacher always gives something to build the next choices from.
    QList<QVariantMap> out;
    for (const QVariantMap &teacher : m_teachers) {
        if (!ExamCommitteeService::assignmentsForTeacher(teacher, {m_schoolId}).isEmpty())
            out.append(teacher);
    }
    return out;
}

std::optional<QVariantMap> ManagerTeacherSendPage::selectedTeacher() const
{
    for (const QVariantMap &teacher : m_teachers) {
        // The check for an empty m_teacherId matters: a teacher record with neither uid nor
        // document id has an empty key and would otherwise match when nobody is chosen.
        if (!m_teacherId.isEmpty() && sendTeacherId(teacher) == m_teacherId)
            return teacher;
    }
    return std::nullopt;
}

QList<QVariantMap> ManagerTeacherSendPage::assignments() const
{
    // The grades, sections and subjects all start from this list. It is worked out anew on each
    // call and not cached, so there is nothing to refresh when the school or the teacher changes.
    if (m_schoolId.isEmpty())
        return {};
    const std::optional<QVariantMap> teacher = selectedTeacher();
    if (!teacher)
        return {};
    return ExamCommitteeService::assignmentsForTeacher(*teacher, {m_schoolId});
}

QStringList ManagerTeacherSendPage::gradeNames() const
{
    return gradeNamesOf(assignments());
}

QList<QVariantMap> ManagerTeacherSendPage::sections() const
{
    return sectionsOf(assignments(), m_gradeName);
}

QList<QVariantMap> ManagerTeacherSendPage::subjects() const
{
    return subjectsOf(assignments(), m_gradeName, m_sectionId, m_sectionName);
}

std::optional<QVariantMap> ManagerTeacherSendPage::selectedSubject() const
{
    if (m_subjectKey.isEmpty())
        return std::nullopt;
    // The key is looked up among the subjects of the current grade and section, so a key that
    // doesn't belong to them counts as no choice.
    for (const QVariantMap &subject : subjects()) {
        if (subject.value(u"key"_s).toString() == m_subjectKey)
            return subject;
    }
    return std::nullopt;
}

bool ManagerTeacherSendPage::canOpen() const
{
    // A section may be known by its id or only by its name, so either is enough. The subject has
    // to be found in the current list; a key alone doesn't count.
    return !m_schoolId.isEmpty() && !m_teacherId.isEmpty() && !m_gradeName.isEmpty()
           && (!m_sectionId.isEmpty() || !m_sectionName.isEmpty()) && selectedSubject().has_value();
}

QString ManagerTeacherSendPage::teacherName() const
{
    const std::optional<QVariantMap> teacher = selectedTeacher();
    return teacher ? sendTeacherLabel(*teacher) : u"مدرس"_s;
}

QString ManagerTeacherSendPage::schoolNameOf(const QString &schoolId) const
{
    for (const QVariantMap &school : m_schools) {
        if (school.value(u"id"_s).toString() == schoolId)
            return RecordText::first(school, {u"name"_s}, schoolId);
    }
    return schoolId;
}

QStringList ManagerTeacherSendPage::gradeNamesOf(const QList<QVariantMap> &assignments)
{
    QStringList names;
    for (const QVariantMap &assignment : assignments) {
        // Assignments without a grade name are skipped, and a grade taught in several sections is
        // listed once.
        const QString name = sendText(assignment, u"gradeName"_s);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QList<QVariantMap> ManagerTeacherSendPage::sectionsOf(const QList<QVariantMap> &assignments, const QString &gradeName)
{
    QList<QVariantMap> sections;
    for (const QVariantMap &assignment : assignments) {
        if (sendText(assignment, u"gradeName"_s) != gradeName)
            continue;
        const QString id = sendText(assignment, u"sectionId"_s);
        const QString name = sendText(assignment, u"sectionName"_s);
        if (id.isEmpty() && name.isEmpty())
            continue;
        // The key holds the id when there is one, else the name behind "name:", so a section
        // without an id can't be confused with one whose id reads like its name. An id without a
        // name is shown as the id itself. refreshChoosers rebuilds this key and has to use the
        // same form.
        sendPutKeyed(sections, {{u"id"_s, id},
                                {u"key"_s, id.isEmpty() ? u"name:"_s + name : id},
                                {u"name"_s, name.isEmpty() ? id : name}});
    }
    sendSortByName(sections);
    return sections;
}

QList<QVariantMap> ManagerTeacherSendPage::subjectsOf(const QList<QVariantMap> &assignments, const QString &gradeName,
                                                      const QString &sectionId, const QString &sectionName)
{
    QList<QVariantMap> subjects;
    for (const QVariantMap &assignment : assignments) {
        if (sendText(assignment, u"gradeName"_s) != gradeName)
            continue;
        // With a section id the names are ignored, so an assignment that carries only a section
        // name isn't matched to a section chosen by id. The names are compared only when the
        // chosen section has no id.
        const bool sameSection = !sectionId.isEmpty() ? sendText(assignment, u"sectionId"_s) == sectionId
                                                      : sendText(assignment, u"sectionName"_s) == sectionName;
        if (!sameSection)
            continue;
        const QString name = sendAssignmentSubject(assignment);
        if (name.isEmpty())
            continue;
        const QString id = sendText(assignment, u"subjectId"_s);
        // The subject's key follows the same form as the section's. The id may be empty, and then
        // the subject is matched by name in the history.
        sendPutKeyed(subjects, {{u"id"_s, id}, {u"key"_s, id.isEmpty() ? u"name:"_s + name : id}, {u"name"_s, name}});
    }
    sendSortByName(subjects);
    return subjects;
}

// ---------------------------------------------------------------------------------------------
// Choices

void ManagerTeacherSendPage::chooseSchool(const QString &id)
{
    // The reset runs before showState, so the choosers are never filled from a new school together
    // with the old teacher.
    m_schoolId = id;
    _resetAfterSchool();
    showState();
}

void ManagerTeacherSendPage::chooseTeacher(const QString &id)
{
    m_teacherId = id;
    _resetAfterTeacher();
    showState();
}

void ManagerTeacherSendPage::chooseGrade(const QString &name)
{
    m_gradeName = name;
    _resetAfterGrade();
    showState();
}

void ManagerTeacherSendPage::chooseSection(const QString &key)
{
    // Both parts are cleared first, so an unknown key leaves no section chosen. The key "name:A"
    // gives an empty id and the name "A", while the key "s1" gives the id "s1" and the name of
    // that entry.
    m_sectionId.clear();
    m_sectionName.clear();
    for (const QVariantMap &section : sections()) {
        if (section.value(u"key"_s).toString() == key) {
            m_sectionId = section.value(u"id"_s).toString();
            m_sectionName = section.value(u"name"_s).toString();
            break;
        }
    }
    _resetAfterSection();
    showState();
}

void ManagerTeacherSendPage::chooseSubject(const QString &key)
{
    m_subjectKey = key;
    showState();
}

void ManagerTeacherSendPage::_resetAfterSchool()
{
    // The resets form a chain: each clears its own level and calls the next, down to the subject.
    // A new level has to be linked into this chain, or an old value would survive a change above
    // it.
    m_teacherId.clear();
    _resetAfterTeacher();
}

void ManagerTeacherSendPage::_resetAfterTeacher()
{
    m_gradeName.clear();
    _resetAfterGrade();
}

void ManagerTeacherSendPage::_resetAfterGrade()
{
    m_sectionId.clear();
    m_sectionName.clear();
    _resetAfterSection();
}

void ManagerTeacherSendPage::_resetAfterSection()
{
    m_subjectKey.clear();
}

void ManagerTeacherSendPage::_openTeacherComposer()
{
    if (!canOpen())
        return;
    // selectedSubject can be dereferenced here because canOpen has just found that it holds a
    // value.
    const QVariantMap subject = *selectedSubject();
    // The two flags open the page in the manager's proxy mode with the add dialog showing at the
    // start.
    QWidget *composer = openLessonPlanPage(true, true, m_teacherId, teacherName(), m_schoolId, schoolNameOf(m_schoolId),
                                           m_gradeName, m_sectionId, m_sectionName,
                                           subject.value(u"id"_s).toString(), subject.value(u"name"_s).toString());
    // The composer has no parent yet, so without a navigator to show it, it has to be deleted here
    // or it would leak.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(composer);
    else
        delete composer;
}

// ---------------------------------------------------------------------------------------------
// View

void ManagerTeacherSendPage::showState()
{
    // The loading state comes before the error, and the content shows only when neither applies,
    // so exactly one of the three faces is visible.
    m_progress->setVisible(m_loading);
    m_failure->setVisible(!m_loading && m_error.has_value());
    if (m_error)
        m_failureText->setText(u"تعذر تحميل بيانات المدرسين:\n"_s + *m_error);
    m_content->setVisible(!m_loading && !m_error.has_value());
    // While loading or after a failure the lists aren't ready, so the choosers and the history are
    // left alone.
    if (m_loading || m_error)
        return;
    refreshChoosers();
    m_openButton->setEnabled(canOpen());
    _sendHistory();
}

void ManagerTeacherSendPage::refreshChoosers()
{
    // The pairs hold the shown text first and the value second; sendFillChooser stores the value
    // as the item's data, and the choose methods get it back from there.
    QList<std::pair<QString, QString>> schools;
    for (const QVariantMap &school : std::as_const(m_schools))
        schools.append({school.value(u"name"_s).toString(), school.value(u"id"_s).toString()});
    sendFillChooser(m_schoolBox, schools, m_schoolId, true);

    QList<std::pair<QString, QString>> teachers;
    for (const QVariantMap &teacher : teachersForSchool())
        teachers.append({sendTeacherLabel(teacher), sendTeacherId(teacher)});
    sendFillChooser(m_teacherBox, teachers, m_teacherId, !m_schoolId.isEmpty());

    QList<std::pair<QString, QString>> grades;
    for (const QString &grade : gradeNames())
        grades.append({grade, grade});
    sendFillChooser(m_gradeBox, grades, m_gradeName, !m_teacherId.isEmpty());

    QList<std::pair<QString, QString>> sectionEntries;
    for (const QVariantMap &section : sections())
        sectionEntries.append({section.value(u"name"_s).toString(), section.value(u"key"_s).toString()});
    // The key the chosen section had in its chooser.
    const QString sectionKey = !m_sectionId.isEmpty()     ? m_sectionId
                               : !m_sectionName.isEmpty() ? u"name:"_s + m_sectionName
                                                          : QString();
    // The page keeps the section's id and name but not its key, so the key is put together again
    // for the selection: the id "s1" gives "s1", and the name "A" without an id gives "name:A".
    sendFillChooser(m_sectionBox, sectionEntries, sectionKey, !m_gradeName.isEmpty());

    QList<std::pair<QString, QString>> subjectEntries;
    for (const QVariantMap &subject : subjects())
        subjectEntries.append({subject.value(u"name"_s).toString(), subject.value(u"key"_s).toString()});
    sendFillChooser(m_subjectBox, subjectEntries, m_subjectKey, !m_sectionId.isEmpty() || !m_sectionName.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// History

ManagerTeacherSendPage::SendScope ManagerTeacherSendPage::currentScope() const
{
    // Without a chosen subject its id and name are left empty in the scope. showHistory runs only
    // with a complete choice, so there the subject is always filled in.
    const QVariantMap subject = selectedSubject().value_or(QVariantMap());
    return SendScope{m_teacherId,   m_schoolId, m_gradeName, m_sectionId, m_sectionName,
                     subject.value(u"id"_s).toString(), subject.value(u"name"_s).toString()};
}

bool ManagerTeacherSendPage::_matchesCurrentScope(const QVariantMap &entry) const
{
    return matchesScope(entry, currentScope());
}

bool ManagerTeacherSendPage::matchesScope(const QVariantMap &entry, const SendScope &scope)
{
    // All conditions have to hold, and the cheap way out comes first: teacher, school and grade,
    // then section, then subject. Older keys count too, as ownerId stands in for a missing
    // teacherId.
    if (sendTextElse(entry, u"teacherId"_s, u"ownerId"_s) != scope.teacherId.trimmed())
        return false;
    if (sendText(entry, u"schoolId"_s) != scope.schoolId.trimmed()
        || sendText(entry, u"gradeName"_s) != scope.gradeName.trimmed())
        return false;
    const QString sectionId = scope.sectionId.trimmed();
    const QString sectionName = scope.sectionName.trimmed();
    if (!sectionId.isEmpty()) {
        // A scope with a section id rejects an entry that stores only the section's name, even if
        // the names agree. A scope with neither id nor name doesn't filter by section at all.
        if (sendText(entry, u"sectionId"_s) != sectionId)
            return false;
    } else if (!sectionName.isEmpty() && sendText(entry, u"sectionName"_s) != sectionName) {
        return false;
    }
    const QString subjectId = scope.subjectId.trimmed();
    const QString entrySubjectId = sendText(entry, u"subjectId"_s);
    // Two ids decide alone: "m1" against "m2" is no match even when the subject names are equal.
    // If either side has no id, the names are compared instead.
    if (!subjectId.isEmpty() && !entrySubjectId.isEmpty())
        return subjectId == entrySubjectId;
    return sendTextElse(entry, u"subjectName"_s, u"subject"_s) == scope.subjectName.trimmed();
}

QList<QVariantMap> ManagerTeacherSendPage::historyOf(const QList<QVariantMap> &entries, const SendScope &scope)
{
    // The stream filters by teacher only, so the rest of the scope is applied here. Each entry is
    // paired with its creation time once, for newestFirst to order by.
    QList<std::pair<std::optional<Timestamp>, QVariantMap>> kept;
    for (const QVariantMap &entry : entries) {
        if (matchesScope(entry, scope))
            kept.append({sendCreatedAt(entry), entry});
    }
    return newestFirst(std::move(kept));
}

QString ManagerTeacherSendPage::_entryTypeLabel(const QVariantMap &entry)
{
    // A label stored with the entry wins over its type. Without one, every type other than quiz
    // and exam, including a missing type, is shown as a preparation.
    const QString label = sendText(entry, u"typeLabel"_s);
    if (!label.isEmpty())
        return label;
    const QString type = sendText(entry, u"entryType"_s);
    if (type == u"quiz"_s)
        return u"كوز"_s;
    if (type == u"exam"_s)
        return u"امتحان"_s;
    return u"تحضير"_s;
}

QString ManagerTeacherSendPage::_pagesText(const QVariantMap &entry)
{
    // Pages are shown only when the type is stored as "preparation". An entry that gets the
    // preparation label merely because its type is missing shows no pages.
    if (sendText(entry, u"entryType"_s) != u"preparation"_s)
        return QString();
    return _pageRangeText(sendText(entry, u"fromPage"_s), sendText(entry, u"toPage"_s));
}

QString ManagerTeacherSendPage::_pageRangeText(const QString &from, const QString &to)
{
    // Either end may be missing: "3" and "7" give the full range, one of them alone gives only its
    // half, and two empty values give an empty text, for which _historyCard adds no row.
    if (!from.isEmpty() && !to.isEmpty())
        return u"من صفحة "_s + from + u" إلى صفحة "_s + to;
    if (!from.isEmpty())
        return u"من صفحة "_s + from;
    if (!to.isEmpty())
        return u"إلى صفحة "_s + to;
    return QString();
}

QString ManagerTeacherSendPage::createdDateText(const QVariantMap &entry)
{
    const std::optional<Timestamp> created = sendCreatedAt(entry);
    if (!created)
        return QString();
    // The time is turned into local time before the day is taken, as the day can differ: 22:30 UTC
    // on the 9th is shown as the 10th at UTC+3.
    return created->toDate().toLocalTime().date().toString(u"dd/MM/yyyy"_s);
}

void ManagerTeacherSendPage::_sendHistory()
{
    if (!canOpen()) {
        if (m_history) {
            // The connections are cut before the pointer is released, so that a stream object
            // still held elsewhere can't put its entries back on a page without a complete choice.
            disconnect(m_history.data(), nullptr, this, nullptr);
            m_history.reset();
        }
        // m_historyArrived and m_historyError may keep their values here, since the next complete
        // choice finds no stream, creates one and resets both.
        m_historyTeacherId.clear();
        m_historyDocuments.clear();
        m_shownEntries.clear();
        m_historyHost->hide();
        return;
    }
    // Picking another subject keeps the running stream and only filters its documents again. Every
    // choice further up clears the subject, so the stream ends there and a new one starts once the
    // choice is complete.
    if (!m_history || m_historyTeacherId != m_teacherId) {
        if (m_history)
            disconnect(m_history.data(), nullptr, this, nullptr);
        m_historyTeacherId = m_teacherId;
        // These are reset before the new stream is created, so the list shows the busy bar and not
        // the previous teacher's entries or error.
        m_historyArrived = false;
        m_historyError.reset();
        m_historyDocuments.clear();
        m_history = NorvoDocumentStore::streamCollection(kSendPlans, {{u"teacherId"_s, m_teacherId}});
        connect(m_history.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &documents) {
            m_historyArrived = true;
            // Documents that arrive after an error clear it, so the list recovers by itself. An
            // error in turn leaves the last documents in place but hides them behind the message.
            m_historyError.reset();
            m_historyDocuments = documents;
            showHistory();
        });
        connect(m_history.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
            m_historyError = message;
            showHistory();
        });
    }
    m_historyHost->show();
    // This call is needed even with a running stream, as no new documents arrive just because the
    // subject has changed.
    showHistory();
}

void ManagerTeacherSendPage::showHistory()
{
    // The list is built from scratch on each change. The order of the checks decides what is seen:
    // an error first, then waiting, then the empty message, then the cards.
    NorvoWidgetKit::clearLayout(m_historyList);
    m_shownEntries.clear();
    if (m_historyError) {
        m_historyList->addWidget(sendMessageCard(u"تعذر تحميل سجل الإرسال: "_s + *m_historyError, u"sendHistoryError"_s));
        return;
    }
    if (!m_historyArrived) {
        auto *ring = new QProgressBar;
        ring->setObjectName(u"sendHistoryLoading"_s);
        ring->setRange(0, 0);
        ring->setTextVisible(false);
        ring->setMaximumWidth(160);
        m_historyList->addWidget(ring, 0, Qt::AlignCenter);
        return;
    }
    // The scope is read at this moment and not when the stream was started, so documents that
    // arrive later are filtered by the current choice.
    m_shownEntries = historyOf(m_historyDocuments, currentScope());
    if (m_shownEntries.isEmpty()) {
        m_historyList->addWidget(sendMessageCard(u"لا يوجد تحضير أو كوز محفوظ لهذا الربط حالياً."_s, u"sendHistoryEmpty"_s));
        return;
    }
    for (int i = 0; i < m_shownEntries.size(); ++i)
        m_historyList->addWidget(_historyCard(i, m_shownEntries.at(i)));
}

QWidget *ManagerTeacherSendPage::_historyCard(int index, const QVariantMap &entry)
{
    const QString suffix = u"_"_s + QString::number(index);
    const QString id = RecordText::documentId(entry);
    const QString label = _entryTypeLabel(entry);
    // Only a stored boolean true counts as completed; the text "true" or the number 1 leaves the
    // entry open.
    const bool done = entry.value(u"isCompleted"_s).metaType() == QMetaType::fromType<bool>()
                      && entry.value(u"isCompleted"_s).toBool();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    // The icon follows the shown label and not entryType, so an entry whose stored typeLabel is
    // the quiz word gets the quiz icon whatever its type.
    const bool quiz = label == u"كوز"_s;
    auto *badge = new DovraneIconBadge(style()->standardIcon(quiz ? QStyle::SP_MessageBoxQuestion
                                                                  : QStyle::SP_FileDialogContentsView),
                                       QColor::fromRgb(quiz ? DovraneTheme::gold : DovraneTheme::blue), 38, content);
    badge->setObjectName(u"sendEntryIcon"_s + suffix);
    badge->setProperty("iconKind", quiz ? u"quiz"_s : u"book"_s);
    top->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(label, content);
    title->setObjectName(u"sendEntryLabel"_s + suffix);
    titles->addWidget(title);
    const QString date = createdDateText(entry);
    if (!date.isEmpty())
        titles->addWidget(NorvoWidgetKit::label(date, u"sendEntryDate"_s + suffix, content));
    top->addLayout(titles, 1);
    auto *menuButton = new QToolButton(content);
    menuButton->setObjectName(u"sendEntryMenu"_s + suffix);
    menuButton->setToolTip(u"خيارات"_s);
    menuButton->setText(u"⋮"_s);
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // A tool button doesn't take ownership of the menu set on it, so the button is made the
    // parent, and the menu goes away together with the card.
    auto *menu = new QMenu(menuButton);
    menu->setLayoutDirection(Qt::RightToLeft);
    QAction *remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف"_s);
    remove->setObjectName(u"sendEntryDelete"_s + suffix);
    // The id is captured by value, because entry is only a reference and the click comes long
    // after this method has returned.
    connect(remove, &QAction::triggered, this, [this, id] { QCoro::connect(_deletePlan(id), this, [] {}); });
    menuButton->setMenu(menu);
    top->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(top);

    const QString note = sendText(entry, u"note"_s);
    if (!note.isEmpty())
        column->addWidget(NorvoWidgetKit::label(note, u"sendEntryNote"_s + suffix, content));
    const QString pages = _pagesText(entry);
    if (!pages.isEmpty()) {
        auto *pagesRow = new QHBoxLayout;
        auto *pagesIcon = new QLabel(content);
        pagesIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
        pagesRow->addWidget(pagesIcon);
        pagesRow->addWidget(NorvoWidgetKit::label(pages, u"sendEntryPages"_s + suffix, content), 1);
        column->addLayout(pagesRow);
    }

    auto *toggle = new QPushButton(done ? u"إلغاء الإنجاز"_s : u"تم الإنجاز"_s, content);
    toggle->setObjectName(u"sendEntryToggle"_s + suffix);
    DovraneTheme::setVariant(toggle, done ? u"outlined"_s : u"filled"_s);
    // The button sends the opposite of the state it was drawn with, not a flip of the stored one.
    // Two quick clicks before the card is redrawn therefore write the same value twice and don't
    // cancel each other.
    connect(toggle, &QPushButton::clicked, this,
            [this, id, done] { QCoro::connect(_toggleCompleted(id, !done), this, [] {}); });
    column->addWidget(toggle, 0, Qt::AlignLeading);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(u"sendEntry"_s + suffix);
    card->setProperty("documentId", id);
    return card;
}

QCoro::Task<> ManagerTeacherSendPage::_toggleCompleted(QString id, bool completed)
{
    // The id is taken by value so that it outlives the wait; the card whose button was clicked may
    // be rebuilt in the meantime.
    QPointer self(this);
    QString failure;
    try {
        // Only these two fields are written, and the time of the change is filled in by the server
        // and not taken from this computer's clock.
        const QVariantMap change{{u"isCompleted"_s, completed},
                                 {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
        co_await NorvoFirestoreCompat::instance().collection(kSendPlans).doc(id).update(change);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // This check stands after the try block so that it covers both outcomes before the snack bar
    // or the signal uses the page.
    if (!self)
        co_return;
    // The live list redraws the card from what is stored.
    if (!failure.isEmpty())
        NorvoSnackBar::showError(this, u"تعذر تحديث الإنجاز: "_s + failure);
    // Sent after a failed update too, so a listener learns that the attempt has ended but not
    // whether it worked.
    emit toggleFinished();
}

QCoro::Task<> ManagerTeacherSendPage::_deletePlan(QString id)
{
    QPointer self(this);
    auto asking = TimetablesDeleteQuestion::ask(
        this, u"حذف الإرسال"_s, u"سيتم حذف هذا التحضير أو الكوز من سجل المدرس والطلاب. هل تريد المتابعة؟"_s, u"send"_s);
    // The page can be closed while the question is open, so it is checked after this wait and
    // again after the removal.
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    if (confirmed) {
        auto removing = TimetablesDeleteQuestion::removeRecord(kSendPlans, id);
        const QString failure = co_await std::move(removing);
        if (!self)
            co_return;
        // An empty text means the removal worked. The card isn't taken out here; it goes when the
        // stream delivers the list without the document.
        if (!failure.isEmpty())
            NorvoSnackBar::showError(this, u"تعذر حذف الإرسال: "_s + failure);
    }
    // Sent as well when the question is declined or the removal fails, so it marks the end of the
    // process and not a deletion.
    emit deletionFinished();
}
