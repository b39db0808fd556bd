/*
 * Shows a school's grades as cards and leads from a grade to its contents, its subjects and the
 * subject forms. A live stream fills m_rows, and render() rebuilds the whole list from that
 * snapshot: groupGrades() gathers rows by grade name, after teacherRows() has narrowed them for a
 * teacher. In manager mode each new snapshot is also pushed into the open GradeContentsPage
 * screens, which forward it to their GradeSubjectsPage. Those screens change data only through the
 * GradeSubjectActions callbacks, which lead back to GradesPage, and see the result when the stream
 * emits again.
 */
#include "school/grades_page.h"

#include "dovrane_theme.h"
#include "school/add_grade_page.h"
#include "school/add_subject_page.h"
#include "school/edit_subject_page.h"
#include "school/sections_page.h"
#include "school/teacher_grade_subjects_page.h"
#include "school/grade_data_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

// Stands in for a blank grade name in groupGrades(), so all nameless rows of a school end up in
// one group.
const QString GradesPage::unnamedGrade = u"صف بدون اسم"_s;

namespace {

// A tappable card: the icon in a tinted badge, the title in bold, the subtitle, a forward arrow.
DovraneWatermarkCard *tapCard(const QString &objectName, const QIcon &icon, const QColor &accent, const QString &title,
                              const QString &subtitle, std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *badge = new DovraneIconBadge(icon, accent, 46, content);
    auto *titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(objectName + u"-title"_s);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto *subtitleLabel = new QLabel(subtitle, content);
    subtitleLabel->setObjectName(objectName + u"-subtitle"_s);
    subtitleLabel->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    auto *arrow = new QLabel(content);
    // The pages run right to left, so forward points left.
    arrow->setPixmap(content->style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(badge);
    row->addLayout(texts, 1);
    row->addWidget(arrow);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20, std::move(onTap));
    card->setObjectName(objectName);
    return card;
}

// Puts the button in the bottom left corner by hand, since it belongs to no layout. On a page 600
// high, a button 40 high gets y = 600 - 40 - 20 = 540.
void placeFloating(QWidget *page, QPushButton *button)
{
    // A page without manager mode has no add button.
    if (!button)
        return;
    button->adjustSize();
    const int margin = 20;
    button->move(margin, page->height() - button->height() - margin);
    button->raise();
}

} // namespace

GradesPage::GradesPage(QString schoolId, QString schoolName, bool managerMode, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)), m_managerMode(managerMode)
{
    setObjectName(u"gradesPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *body = new QWidget;
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"gradesLoading"_s);
    // An empty range makes the bar show endless activity instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_message = new QLabel(body);
    m_message->setObjectName(u"gradesMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->hide();
    // Room below the last entry so the floating button covers nothing.
    m_scroll = DovraneScrollList::column(u"gradesList"_s, QMargins(16, 8, 16, 110), 10, &m_list, body);
    m_scroll->hide();
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_message, 1);
    bodyLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"صفوف "_s + m_schoolName, u"grades"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // The button is a direct child of the page and not in the layout, so that it floats over the
    // list; resizeEvent() gives it its place. Otherwise m_add stays null.
    if (m_managerMode) {
        m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة صف"_s, this);
        m_add->setObjectName(u"gradesAddGrade"_s);
        DovraneTheme::setVariant(m_add, u"filled"_s);
        connect(m_add, &QPushButton::clicked, this, [this] { openAddGradePage(); });
    }

    m_stream = GradeDataService::watchGrades(m_schoolId);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &rows) {
        // Every emission replaces the whole snapshot and also ends an earlier error, so the list
        // returns by itself once the stream recovers.
        m_rows = rows;
        m_streamError.clear();
        render();
    });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        // render() takes a non-empty m_streamError as the sign of an error, so an error without
        // text needs a placeholder.
        m_streamError = message.isEmpty() ? u"-"_s : message;
        render();
    });

    // Neither task is awaited, so the page appears at once. Sections removed by the clean-up need
    // no redraw here, because this screen shows only rows of the grades collection.
    if (m_managerMode)
        cleanupLegacyMainSections();
    else
        loadTeacherAssignments();
    // Shows the progress bar until the first rows have arrived.
    render();
}

GradesPage::~GradesPage() = default;

void GradesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloating(this, m_add);
}

QCoro::Task<> GradesPage::cleanupLegacyMainSections()
{
    // A failure is only logged and the grades remain usable. No member is used after the await,
    // which is why there is no QPointer here.
    try {
        co_await GradeDataService::cleanupLegacyMainSections(m_schoolId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "GradesPage: clean-up failed:" << e.what();
    }
}

// Reads the signed-in user's assignments once; unlike the rows they are not followed live. Without
// a user, without a user document or after a failure the list is empty and the teacher sees the
// message that no grades are linked.
QCoro::Task<> GradesPage::loadTeacherAssignments()
{
    // Taken before the first await, as the page may be closed while the user document is read.
    QPointer self(this);
    const QString uid = NorvoDocumentStore::currentUserId();
    QList<QVariantMap> assignments;
    if (!uid.isEmpty()) {
        try {
            const std::optional<QVariantMap> user = co_await NorvoDocumentStore::get(u"users"_s, uid);
            if (user) {
                for (const QVariant &entry : RecordText::list(*user, u"assignments"_s)) {
                    // Entries that are not maps are dropped, so later code can look up keys in
                    // every assignment.
                    if (entry.typeId() == QMetaType::QVariantMap)
                        assignments << entry.toMap();
                }
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "GradesPage: assignments not read:" << e.what();
            // Drops entries gathered before the failure, so a partial list is never shown as
            // complete.
            assignments.clear();
        }
    }
    if (!self)
        co_return;
    m_assignments = assignments;
    // Cleared after a failure too, otherwise render() would keep the progress bar for good. It
    // must come after m_assignments is set and before render(), which reads both.
    m_loading = false;
    render();
}

// Turns flat rows into one group per trimmed grade name. A header row, "Algebra" with order 2 and
// "Biology" with order 1, all under the same grade, give one group with three rows and the
// subjects Biology, Algebra.
QList<GradeGroup> GradesPage::groupGrades(const QList<QVariantMap> &rows)
{
    QList<GradeGroup> groups;
    // Holds positions rather than pointers, because appending to groups may move its elements.
    QHash<QString, qsizetype> indexByName;
    for (const QVariantMap &row : rows) {
        QString name = GradeDataService::gradeNameOf(row);
        if (name.isEmpty())
            name = unnamedGrade;
        auto found = indexByName.constFind(name);
        if (found == indexByName.constEnd()) {
            found = indexByName.insert(name, groups.size());
            groups.append(GradeGroup{name, {}, {}, {}});
        }
        groups[*found].rows.append(row);
    }
    for (GradeGroup &group : groups) {
        const auto header = std::find_if(group.rows.cbegin(), group.rows.cend(), GradeDataService::isHeaderRow);
        // Each group was created for a row, so first() always has something to return. The
        // fallback covers a grade whose header is missing or was filtered out for a teacher.
        group.header = header != group.rows.cend() ? *header : group.rows.first();
        for (const QVariantMap &row : group.rows) {
            // Decided by the subject text alone: a row flagged as header that still has a subject
            // is listed as a subject too.
            if (!RecordText::of(row, u"subject"_s).trimmed().isEmpty())
                group.subjects.append(row);
        }
        GradeDataService::sortSubjects(group.subjects);
    }
    // Grades that compare as equal stay in the order in which their names first appeared.
    std::stable_sort(groups.begin(), groups.end(), [](const GradeGroup &a, const GradeGroup &b) {
        return compareAcademicGrades(a.name, b.name) < 0;
    });
    return groups;
}

// Keeps the rows whose document id is named by an assignment for this school. A header row passes
// only if it is itself assigned, so a teacher's group may consist of subject rows alone.
QList<QVariantMap> GradesPage::teacherRows(const QList<QVariantMap> &rows) const
{
    QSet<QString> gradeIds;
    for (const QVariantMap &assignment : m_assignments) {
        const QString gradeId = RecordText::of(assignment, u"gradeId"_s);
        if (RecordText::of(assignment, u"schoolId"_s) == m_schoolId && !gradeId.isEmpty())
            gradeIds.insert(gradeId);
    }
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        if (gradeIds.contains(RecordText::documentId(row)))
            out << row;
    }
    return out;
}

void GradesPage::clearList()
{
    // takeAt() hands the item over to the caller, so both the widget and the item have to be
    // deleted here. The stretch at the end has no widget and is only an item.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        // Deferred, because a redraw may come while one of the cards is still handling an event.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Replaces the list with a text. The cards are deleted, not just hidden, so render() has to build
// them anew. A pointSize of 0 or less leaves the label's font size as it is.
void GradesPage::showMessage(const QString &text, int pointSize)
{
    m_progress->hide();
    m_scroll->hide();
    clearList();
    QFont font = m_message->font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    m_message->setFont(font);
    m_message->setText(text);
    m_message->show();
}

void GradesPage::render()
{
    // The states are tested in order of weight: an error hides even rows that were already loaded,
    // then comes loading, then the empty message, then the list.
    if (!m_streamError.isEmpty()) {
        showMessage(u"حدث خطأ:\n"_s + m_streamError);
        return;
    }
    // A teacher needs both the rows and the assignments, which may arrive in either order;
    // whichever comes last gets past this test. A manager waits for the rows alone.
    if (!m_rows || (!m_managerMode && m_loading)) {
        m_message->hide();
        m_scroll->hide();
        m_progress->show();
        return;
    }
    const QList<QVariantMap> rows = m_managerMode ? *m_rows : teacherRows(*m_rows);
    if (rows.isEmpty()) {
        showMessage(m_managerMode ? u"لا توجد صفوف بعد.\nاضغط إضافة صف."_s : u"لا توجد صفوف مرتبطة بك حالياً."_s, 18);
        // The last row may have been deleted while a grade is open, so the open screens have to be
        // emptied as well.
        if (m_managerMode)
            updateOpenGrades({});
        return;
    }
    m_progress->hide();
    m_message->hide();
    clearList();
    const QList<GradeGroup> groups = groupGrades(rows);
    for (const GradeGroup &group : groups)
        m_list->addWidget(m_managerMode ? managerGradeCard(group) : teacherGradeCard(group));
    // Keeps a short list at the top; clearList() removes it along with the cards.
    m_list->addStretch(1);
    m_scroll->show();
    // Teacher mode can skip this, as only managerGradeCard() adds to m_openGrades.
    if (m_managerMode)
        updateOpenGrades(groups);
}

void GradesPage::updateOpenGrades(const QList<GradeGroup> &groups)
{
    // Closed pages leave null pointers behind; they must go first, because the loop below uses
    // each page without a check.
    m_openGrades.removeAll(nullptr);
    for (const QPointer<GradeContentsPage> &page : std::as_const(m_openGrades)) {
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const GradeGroup &g) { return g.name == page->gradeName(); });
        // Screens are matched by grade name, so one whose grade has disappeared from the snapshot
        // shows an empty subject list.
        page->setSubjects(group != groups.cend() ? group->subjects : QList<QVariantMap>());
    }
}

// Bundles what the subject screens may do as callbacks, so they need no pointer to this page. The
// lambdas hold their own copy of the grade name and can outlive the card that opened the screen.
GradeSubjectActions GradesPage::actionsFor(const QString &gradeName)
{
    // The grades screen stays under the screens it opens; the actions do nothing once it is gone.
    QPointer self(this);
    GradeSubjectActions actions;
    actions.addSubject = [self, gradeName] {
        if (self)
            self->openAddSubjectPage(gradeName);
    };
    actions.editSubject = [self](QString gradeId, QString name, QString subject, int order) {
        if (self)
            self->openEditSubjectPage(std::move(gradeId), std::move(name), std::move(subject), order);
    };
    actions.deleteSubject = [self](QWidget *context, QString gradeId, QString name, QString subject) {
        if (self)
            self->deleteSubject(context, std::move(gradeId), std::move(name), std::move(subject));
    };
    actions.sortOrder = [](const QVariantMap &row) { return GradeDataService::sortOrderOf(row); };
    return actions;
}

QWidget *GradesPage::managerGradeCard(const GradeGroup &group)
{
    const QString name = group.name;
    // The id of the header row, or of the group's first row when there is no header. It travels
    // through GradeContentsPage to SectionsPage.
    const QString gradeId = RecordText::documentId(group.header);
    const QList<QVariantMap> subjects = group.subjects;
    // The tap uses the values of the snapshot the card was built from; each redraw makes new
    // cards, so these stay current.
    return tapCard(u"grade-"_s + name, style()->standardIcon(QStyle::SP_DirIcon), QColor(DovraneTheme::blue), name,
                   u"اضغط لفتح المواد أو الطلاب"_s, [this, name, gradeId, subjects] {
                       NorvoNavigator *navigator = NorvoNavigator::of(this);
                       if (!navigator)
                           return;
                       auto *contents = new GradeContentsPage(name, gradeId, subjects, true, actionsFor(name));
                       // Registers the screen so that updateOpenGrades() can pass later snapshots
                       // to it.
                       m_openGrades.append(contents);
                       navigator->push(contents);
                   });
}

// Finds the teacher's assignments whose row belongs to this group. Two assignments on the Algebra
// row and one on Biology give a subtitle of 2 subjects, while all 3 assignments go to the next
// screen.
QWidget *GradesPage::teacherGradeCard(const GradeGroup &group)
{
    QList<QVariantMap> assignments;
    for (const QVariantMap &assignment : m_assignments) {
        const QString gradeId = RecordText::of(assignment, u"gradeId"_s);
        if (RecordText::of(assignment, u"schoolId"_s) != m_schoolId || gradeId.isEmpty())
            continue;
        const auto row = std::find_if(group.rows.cbegin(), group.rows.cend(),
                                      [&](const QVariantMap &r) { return RecordText::documentId(r) == gradeId; });
        if (row == group.rows.cend())
            continue;
        QVariantMap copy = assignment;
        // The subject name is taken from the live row and added to a copy, so m_assignments stays
        // as it was read.
        copy.insert(u"_subjectName"_s, RecordText::of(*row, u"subject"_s).trimmed());
        assignments << copy;
    }
    // A set, because several assignments can share one subject. Blank subjects, as on a header
    // row, are not counted.
    QSet<QString> subjects;
    for (const QVariantMap &assignment : assignments) {
        const QString subject = RecordText::of(assignment, u"_subjectName"_s).trimmed();
        if (!subject.isEmpty())
            subjects.insert(subject);
    }
    const QString name = group.name;
    auto *card = tapCard(u"teacherGrade-"_s + name, style()->standardIcon(QStyle::SP_DirIcon),
                         QColor(DovraneTheme::blue), name, QString::number(subjects.size()) + u" مادة - اضغط للفتح"_s,
                         [this, name, assignments] {
                             if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                                 navigator->push(new TeacherGradeSubjectsPage(m_schoolId, name, assignments));
                         });
    // Counts assignments, so it can be higher than the number of subjects in the subtitle.
    card->setProperty("assignmentCount", int(assignments.size()));
    card->setProperty("assignments", QVariant::fromValue(assignments));
    return card;
}

void GradesPage::openAddGradePage()
{
    // The callbacks from actionsFor() can reach this function and the next ones without the add
    // button, so each tests the mode itself.
    if (!m_managerMode)
        return;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddGradePage(m_schoolId, m_schoolName, QString()));
}

void GradesPage::openAddSubjectPage(const QString &gradeName)
{
    if (!m_managerMode)
        return;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddSubjectPage(m_schoolId, m_schoolName, gradeName, QString(), m_managerMode));
}

void GradesPage::openEditSubjectPage(QString gradeId, QString gradeName, QString oldSubject, int oldSortOrder)
{
    if (!m_managerMode)
        return;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new EditSubjectPage(gradeId, gradeName, oldSubject, oldSortOrder));
}

// Asks first, then deletes the subject row with everything under it. The ids and names are
// parameters by value and live in the coroutine across both awaits. The lists are not touched
// here: they change when the stream reports the removal.
QCoro::Task<> GradesPage::deleteSubject(QWidget *context, QString gradeId, QString gradeName, QString subject)
{
    if (!m_managerMode)
        co_return;
    // The screen that asked may be closed while the dialog is open or the deletion runs. Without a
    // context the question appears on the grades page.
    QPointer<QWidget> asker(context ? context : this);
    const QString text = u"هل تريد حذف مادة \""_s + subject + u"\" من صف \""_s + gradeName
                         + u"\"؟\n\nسيتم حذف الشعب والطلاب والبيانات المرتبطة بهذه المادة."_s;
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"deleteSubjectCancel"_s});
    buttons.append(NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                                        u"deleteSubjectConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(asker, u"حذف المادة"_s, text, buttons, u"deleteSubjectDialog"_s);
    // Only an explicit true goes on; any other answer leaves the data untouched.
    if (answer != QVariant(true))
        co_return;
    QString failure;
    // From here on no member is used, so the deletion runs to its end even if the grades page is
    // closed meanwhile.
    try {
        co_await GradeDataService::deleteGradeCascade(gradeId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The deletion is over at this point; a screen that is gone or hidden just gets no message.
    if (!asker || !asker->isVisible())
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(asker, u"تم حذف المادة والبيانات المرتبطة بها"_s);
    else
        NorvoSnackBar::show(asker, u"حدث خطأ أثناء الحذف: "_s + failure);
}

// The folder of one grade, with a card for its subjects and one for its sections. It keeps the
// latest subjects so that the subject screen can be opened at any time with current data, and
// passes the actions on unchanged.
GradeContentsPage::GradeContentsPage(QString gradeName, QString gradeId, QList<QVariantMap> subjects, bool managerMode,
                                     GradeSubjectActions actions, QWidget *parent)
    : QWidget(parent), m_gradeName(gradeName), m_subjects(std::move(subjects))
{
    setObjectName(u"gradeContentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("gradeId", gradeId);

    auto *subjectsCard = tapCard(u"gradeFolderSubjects"_s, style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                 QColor(DovraneTheme::blue), u"المواد"_s, u"عرض وإدارة مواد الصف"_s,
                                 [this, gradeName, managerMode, actions] {
                                     if (NorvoNavigator *navigator = NorvoNavigator::of(this)) {
                                         // Reads m_subjects at the moment of the tap instead of
                                         // capturing the constructor's list, so changes received
                                         // through setSubjects() are included. The page is
                                         // remembered for later updates.
                                         m_subjectsPage = new GradeSubjectsPage(gradeName, m_subjects, managerMode, actions);
                                         navigator->push(m_subjectsPage);
                                     }
                                 });
    auto *studentsCard = tapCard(u"gradeFolderStudents"_s, style()->standardIcon(QStyle::SP_DirHomeIcon),
                                 QColor(DovraneTheme::gold), u"الطلاب"_s, u"الشعب الدراسية"_s, [this, gradeId, gradeName] {
                                     if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                                         navigator->push(new SectionsPage(gradeId, gradeName));
                                 });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(DovranePageBar::create(this, gradeName, u"gradeContents"_s));
    layout->addWidget(subjectsCard);
    layout->addWidget(studentsCard);
    layout->addStretch(1);
}

// Stores the list for the next opening and also refreshes the subject screen if one is open.
void GradeContentsPage::setSubjects(const QList<QVariantMap> &subjects)
{
    m_subjects = subjects;
    if (m_subjectsPage)
        m_subjectsPage->setSubjects(subjects);
}

GradeSubjectsPage::GradeSubjectsPage(QString gradeName, QList<QVariantMap> subjects, bool managerMode,
                                     GradeSubjectActions actions, QWidget *parent)
    : QWidget(parent), m_gradeName(std::move(gradeName)), m_actions(std::move(actions))
{
    Q_UNUSED(managerMode) // the actions themselves refuse outside manager mode
    setObjectName(u"gradeSubjectsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"مواد "_s + m_gradeName, u"gradeSubjects"_s));

    // Created without a layout position; resizeEvent() places it and setSubjects() keeps it on
    // top.
    m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QString(), this);
    m_add->setObjectName(u"gradeSubjectsAdd"_s);
    m_add->setToolTip(u"إضافة مادة"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so each action is tested before use.
        if (m_actions.addSubject)
            m_actions.addSubject();
    });
    // Comes last because it needs the page's layout and raises m_add.
    setSubjects(subjects);
}

// Builds a complete new body, either the empty notice or a scrolling list, and swaps it for the
// old one. The constructor and every later update use this same path.
void GradeSubjectsPage::setSubjects(const QList<QVariantMap> &subjects)
{
    QWidget *body = nullptr;
    if (subjects.isEmpty()) {
        auto *empty = new QLabel(u"لا توجد مواد لهذا الصف بعد"_s, this);
        empty->setObjectName(u"gradeSubjectsEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        body = empty;
    } else {
        auto *host = new QWidget;
        auto *list = new QVBoxLayout(host);
        // The wide bottom margin lets the last card scroll clear of the floating button.
        list->setContentsMargins(16, 8, 16, 96);
        list->setSpacing(8);
        for (qsizetype i = 0; i < subjects.size(); ++i)
            list->addWidget(subjectCard(subjects.at(i), int(i + 1)));
        list->addStretch(1);
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(u"gradeSubjectsList"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(host);
        // The manager keeps the place reached in a long list when it is redrawn.
        if (auto *old = qobject_cast<QScrollArea *>(m_body))
            QMetaObject::invokeMethod(scroll, [scroll, at = old->verticalScrollBar()->value()] {
                // Queued, because the new list has no scroll range until it is laid out and a
                // value set at once would be cut to 0. With scroll as the context object the call
                // is dropped if the list is replaced before it runs.
                scroll->verticalScrollBar()->setValue(at);
            }, Qt::QueuedConnection);
        body = scroll;
    }
    // The cast relies on the constructor having installed a QVBoxLayout; nothing else may replace
    // the page's layout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_body) {
        column->removeWidget(m_body);
        // Deletion waits for the event loop, so the old body is hidden now to keep it from showing
        // together with the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    column->addWidget(m_body, 1);
    if (m_add)
        m_add->raise();
}

QWidget *GradeSubjectsPage::subjectCard(const QVariantMap &row, int position)
{
    const QString id = RecordText::documentId(row);
    const QString subject = RecordText::of(row, u"subject"_s).trimmed();
    const int order = m_actions.sortOrder ? m_actions.sortOrder(row) : GradeDataService::sortOrderOf(row);
    // A subject without an order shows its place in the list: the third card with order 9999 shows
    // 3, while one with order 7 shows 7 wherever it stands.
    const int shown = order == GradeDataService::noSortOrder ? position : order;
    const QString gradeName = m_gradeName;
    const GradeSubjectActions actions = m_actions;

    auto *content = new QWidget;
    auto *badge = new QLabel(QString::number(shown), content);
    badge->setObjectName(u"subjectOrder-"_s + id);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(36, 36);
    badge->setStyleSheet(u"QLabel { border-radius: 18px; background: #E3EEF8; color: #0C3152; font-weight: bold; }"_s);
    auto *name = new QLabel(subject, content);
    name->setObjectName(u"subjectName-"_s + id);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto *menuButton = new QToolButton(content);
    menuButton->setObjectName(u"subjectMenu-"_s + id);
    menuButton->setText(u"⋮"_s);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu is a child of the button and is deleted with
    // the card.
    auto *menu = new QMenu(menuButton);
    QAction *edit = menu->addAction(u"تعديل المادة"_s);
    edit->setObjectName(u"editSubject-"_s + id);
    QAction *remove = menu->addAction(u"حذف المادة"_s);
    remove->setObjectName(u"deleteSubject-"_s + id);
    menuButton->setMenu(menu);
    // Passes the number shown, not the stored one. A subject without an order in third place opens
    // the form with 3, and saving it stores that 3.
    connect(edit, &QAction::triggered, this, [actions, id, gradeName, subject, shown] {
        if (actions.editSubject)
            actions.editSubject(id, gradeName, subject, shown);
    });
    connect(remove, &QAction::triggered, this, [this, actions, id, gradeName, subject] {
        // Passes this page as the context, so the question and the outcome appear here and not on
        // the grades page underneath.
        if (actions.deleteSubject)
            actions.deleteSubject(this, id, gradeName, subject);
    });
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(badge);
    line->addWidget(name, 1);
    line->addWidget(menuButton);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18);
    card->setObjectName(u"subject-"_s + id);
    return card;
}

void GradeSubjectsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button is outside the layout, so it has to be moved back to its corner after every
    // change of size.
    placeFloating(this, m_add);
}
