/*
 * Lets a committee member pick a school, year, grade and section, shows a result card for each
 * listed student, prints cards and opens a student's decision for editing. A choice changes the
 * selection members, refreshes the choosers and calls reload, which starts the reads side by side;
 * every read hands its result to a show method. The reads share m_generation, and a result that
 * belongs to an earlier generation is dropped. Students arrive in two steps: showStudents places a
 * slot per student with a waiting row, then readCards reads the marks and fills the slots. The
 * decision panel supplies the subject limit used when cards are built.
 */
#include "exam_results/exam_committee_student_grades_page.h"

#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "exam_results/exam_decision_panel.h"
#include "exam_results/exam_grade_values.h"
#include "exam_results/exam_result_cards_preview_page.h"
#include "exam_results/exam_student_result_card.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_style_icons.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The values m_viewMode is compared with. In the single mode one student can be selected; choosing
// the other mode drops the selection.
const QString kGradesModeAll = u"all"_s;
const QString kGradesModeSingle = u"single"_s;

// The documents of a result as maps carrying their ids.
QList<QVariantMap> gradesPageDocuments(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> rows;
    rows.reserve(snapshot.size());
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap data = document.data();
        // Inserted after the stored fields, so the document's real id replaces a stored field of
        // the same name.
        data.insert(u"_documentId"_s, document.id());
        rows.append(std::move(data));
    }
    return rows;
}

// True only for a stored boolean that is true. A missing field, the text "true" or the number 1
// counts as false, so such a record is not taken as deleted or as having no section.
bool gradesPageIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The one source of a student's id on this page. The slots, the selection, the marks lookup and
// the print filter all match on it, so they must keep using the same function.
QString gradesPageStudentId(const QVariantMap &student)
{
    return RecordText::documentId(student);
}

// A chooser under its bold label.
QComboBox *gradesPageChooser(const QString &label, const QString &objectName, QWidget *parent, QVBoxLayout *column)
{
    // The field label takes the box as an argument, so the box is made first although it stands
    // below its label in the column.
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setLayoutDirection(Qt::RightToLeft);
    column->addWidget(NorvoWidgetKit::fieldLabel(label, box, parent));
    column->addWidget(box);
    return box;
}

// Fills a chooser with (text, value) entries unless they are the same; the current value shows
// only while one of them carries it.
void gradesPageFill(QComboBox *box, const QList<std::pair<QString, QString>> &entries, const QString &current)
{
    // Refilling moves the current index, and the blocker keeps the box from reporting that as a
    // change. The page fills the boxes after every choice and after most reads.
    const QSignalBlocker blocker(box);
    // Counts are compared first, so the loop below never reads past the end of the box; it stops
    // at the first entry whose text or value differs.
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemText(i) == entries.at(i).first && box->itemData(i).toString() == entries.at(i).second;
    if (!same) {
        box->clear();
        for (const auto &[text, value] : entries)
            box->addItem(text, value);
    }
    // The first entry with the current value wins, and -1 leaves the box with nothing selected.
    // With the values a and b, the current value b gives index 1, while a value that is no longer
    // offered gives -1.
    int index = -1;
    for (int i = 0; i < entries.size() && index < 0; ++i) {
        if (entries.at(i).second == current)
            index = i;
    }
    box->setCurrentIndex(index);
}

QWidget *gradesPageNoteCard(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::centredLabel(text, objectName + u"Text"_s, nullptr);
    auto *card = new DovraneWatermarkCard(label, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18, {}, 0.035,
                                          112, parent);
    card->setObjectName(objectName);
    return card;
}

DovraneBusyRing *gradesPageBusy(const QString &objectName, int size, QWidget *parent)
{
    // The stroke follows the size: the 36 pixel rings of the page get 3.5, the 18 pixel ring in a
    // waiting row gets 2.5.
    auto *busy = new DovraneBusyRing(QColor(DovraneTheme::blue), size, size > 24 ? 3.5 : 2.5, parent);
    busy->setObjectName(objectName);
    busy->setRunning(true);
    return busy;
}

} // namespace

// The order matters. The years must be set before buildUi, because it ends by filling the year
// chooser from them; the decision panel exists only after buildUi, so it gets its year next;
// reload comes last, when every widget that its results touch has been made.
ExamCommitteeStudentGradesPage::ExamCommitteeStudentGradesPage(QVariantMap profile, bool readOnly, QString title,
                                                               QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_readOnly(readOnly), m_title(std::move(title))
{
    setObjectName(u"examCommitteeStudentGradesPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The years follow the local date when the screen opens and stay for its life.
    const QDate today = NorvoClock::now().toLocalTime().date();
    m_academicYear = ExamGradeValues::defaultAcademicYear(today);
    m_academicYears = ExamGradeValues::academicYears(today);
    buildUi();
    m_decisionPanel->setAcademicYear(m_academicYear);
    reload();
}

ExamCommitteeStudentGradesPage::~ExamCommitteeStudentGradesPage() = default;

// Decides whether a card offers the decision edit. It depends on its arguments alone, and the
// number of failing subjects must lie from 1 to maxSubjects. With a limit of 2, cards with 1 or 2
// failing subjects qualify, while 0 or 3 do not. The count is of the original failures, as
// originalFailedSubjects gives them.
bool ExamCommitteeStudentGradesPage::offersDecisionEdit(bool readOnly, bool decisionEnabled, int maxSubjects,
                                                        const ExamResultCardData &card)
{
    const qsizetype failing = card.originalFailedSubjects().size();
    return !readOnly && decisionEnabled && failing > 0 && failing <= maxSubjects;
}

void ExamCommitteeStudentGradesPage::buildUi()
{
    QHBoxLayout *bar = DovranePageBar::create(this, m_title, u"examGradesPage"_s);

    // The body is made on its ground, in the ground's own column: a tree moved under another parent
    // once built is styled again widget by widget, and every widget between a card's labels and the
    // page makes each of them dearer to style.
    auto *body = new DovraneScreenBackground(nullptr, 0.025, 0.88, this);
    // The cast relies on the background having a QVBoxLayout. With another kind of layout it would
    // give null, and the calls below would use a null pointer.
    auto *bodyColumn = qobject_cast<QVBoxLayout *>(body->layout());
    m_schoolsBusy = gradesPageBusy(u"examGradesSchoolsBusy"_s, 36, body);
    m_noSchools = NorvoWidgetKit::centredLabel(u"لا توجد مدارس مرتبطة باللجنة."_s, u"examGradesNoSchools"_s, body);
    m_noSchools->hide();
    // The two stretches centre the ring or the empty text while the list is hidden. Once the
    // scroll area is visible, its factor of 100 against 1 and 1 gives it nearly all the spare
    // height.
    bodyColumn->addStretch(1);
    bodyColumn->addWidget(m_schoolsBusy, 0, Qt::AlignCenter);
    bodyColumn->addWidget(m_noSchools);
    bodyColumn->addStretch(1);

    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"examGradesList"_s, QMargins(16, 8, 16, 16), 12, &column, body);
    scroll->setObjectName(u"examGradesScroll"_s);
    // The whole scrolled content stays hidden until showSchools receives a list with at least one
    // school.
    m_content = scroll;
    m_content->hide();
    bodyColumn->addWidget(scroll, 100);
    QWidget *host = column->parentWidget();

    // The school and the year.
    auto *selection = new QWidget;
    auto *selectionColumn = new QVBoxLayout(selection);
    selectionColumn->setContentsMargins(0, 0, 0, 0);
    selectionColumn->setSpacing(6);
    m_schoolBox = gradesPageChooser(u"المدرسة"_s, u"examGradesSchool"_s, selection, selectionColumn);
    selectionColumn->addSpacing(6);
    m_yearBox = gradesPageChooser(u"السنة الدراسية"_s, u"examGradesYear"_s, selection, selectionColumn);
    auto *selectionCard = new DovraneWatermarkCard(selection, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    selectionCard->setObjectName(u"examGradesSelection"_s);
    column->addWidget(selectionCard);
    // The choosers listen to activated, which Qt sends only when the user picks an entry. Filling
    // them from code therefore never counts as a choice and cannot start another reload.
    connect(m_schoolBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_schoolOptions.size()) {
            // The index is looked up in m_schoolOptions, so the box must keep the same order as
            // that list; updateChoices fills it one entry per option.
            const QVariantMap &option = m_schoolOptions.at(index);
            chooseSchool(RecordText::of(option, u"id"_s), RecordText::of(option, u"name"_s));
        }
    });
    connect(m_yearBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chooseYear(m_yearBox->itemData(index).toString());
    });

    m_decisionPanel = new ExamDecisionPanel(m_readOnly, host);
    column->addWidget(m_decisionPanel);
    // The slots are rendered at once so that the edit offer follows the panel's new state, and
    // then everything is read again, because the subject limit also goes into building the cards
    // themselves.
    connect(m_decisionPanel, &ExamDecisionPanel::stateChanged, this, [this] {
        renderSlots();
        reload();
    });
    connect(m_decisionPanel, &ExamDecisionPanel::decisionsWritten, this, [this] { reload(); });

    auto *choosers = new QVBoxLayout;
    choosers->setSpacing(6);
    m_gradeBox = gradesPageChooser(u"الصف"_s, u"examGradesGrade"_s, host, choosers);
    choosers->addSpacing(6);
    m_sectionBox = gradesPageChooser(u"الشعبة"_s, u"examGradesSection"_s, host, choosers);
    // A section can be picked only under a grade; updateChoices enables the box once m_gradeName
    // is set.
    m_sectionBox->setEnabled(false);
    column->addLayout(choosers);
    connect(m_gradeBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chooseGrade(m_gradeBox->itemData(index).toString());
    });
    // The shown text goes along with the id, because the section's name is needed too: it marks a
    // section as chosen, and it finds students whose records lack the section id.
    connect(m_sectionBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chooseSection(m_sectionBox->itemData(index).toString(), m_sectionBox->itemText(index));
    });

    m_hint = gradesPageNoteCard(u"اختر الصف ثم الشعبة لعرض بطاقات الطلاب."_s, u"examGradesHint"_s, host);
    column->addWidget(m_hint);

    m_modeRow = new QWidget(host);
    m_modeRow->setObjectName(u"examGradesMode"_s);
    auto *modeLayout = new QHBoxLayout(m_modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    const std::pair<QString, QString> modes[] = {{kGradesModeAll, u"كل الشعبة"_s}, {kGradesModeSingle, u"طالب واحد"_s}};
    for (const auto &[mode, text] : modes) {
        auto *button = new QPushButton(text, m_modeRow);
        button->setObjectName(mode == kGradesModeAll ? u"examGradesModeAll"_s : u"examGradesModeSingle"_s);
        button->setCheckable(true);
        button->setChecked(mode == m_viewMode);
        DovraneTheme::setVariant(button, u"outlined"_s);
        m_modeGroup->addButton(button);
        modeLayout->addWidget(button, 1);
        // The mode text is copied into the handler. The array it comes from is local to buildUi,
        // so a reference would dangle by the time the button is clicked.
        connect(button, &QPushButton::clicked, this, [this, value = mode] { chooseMode(value); });
    }
    m_modeRow->hide();
    column->addWidget(m_modeRow);

    m_studentsBusy = gradesPageBusy(u"examGradesStudentsBusy"_s, 36, host);
    m_studentsBusy->hide();
    column->addWidget(m_studentsBusy, 0, Qt::AlignHCenter);
    m_studentsError = NorvoWidgetKit::centredLabel(QString(), u"examGradesStudentsError"_s, host);
    m_studentsError->hide();
    column->addWidget(m_studentsError);
    m_noStudents = gradesPageNoteCard(u"لا يوجد طلاب في الصف والشعبة المختارين."_s, u"examGradesNoStudents"_s, host);
    m_noStudents->hide();
    column->addWidget(m_noStudents);

    m_studentsList = new QWidget(host);
    m_studentsList->setObjectName(u"examGradesStudents"_s);
    m_studentsList->setAttribute(Qt::WA_TranslucentBackground);
    auto *listColumn = new QVBoxLayout(m_studentsList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    auto *heading = new QHBoxLayout;
    QLabel *headingTitle = NorvoWidgetKit::boldLabel(u"بطاقات الطلاب"_s, m_studentsList, 1.15);
    headingTitle->setObjectName(u"examGradesStudentsTitle"_s);
    heading->addWidget(headingTitle, 1);
    m_studentsCount = NorvoWidgetKit::boldLabel(QString(), m_studentsList);
    m_studentsCount->setObjectName(u"examGradesStudentsCount"_s);
    heading->addWidget(m_studentsCount);
    listColumn->addLayout(heading);
    m_slotsColumn = new QVBoxLayout;
    m_slotsColumn->setSpacing(10);
    listColumn->addLayout(m_slotsColumn);

    auto *print = new QWidget;
    auto *printColumn = new QVBoxLayout(print);
    printColumn->setContentsMargins(0, 0, 0, 0);
    printColumn->setSpacing(8);
    // The text is left empty here, because updateChoices words it for the current mode.
    m_printNote = NorvoWidgetKit::label(QString(), u"examGradesPrintNote"_s, print);
    printColumn->addWidget(m_printNote);
    QLabel *printHeading = NorvoWidgetKit::boldLabel(u"طباعة الشعبة:"_s, print);
    printHeading->setObjectName(u"examGradesPrintHeading"_s);
    printColumn->addWidget(printHeading);
    m_printAll = new QPushButton(NorvoStyleIcons::icon(QStyle::SP_FileIcon), u"معاينة وطباعة البطاقات"_s, print);
    m_printAll->setObjectName(u"examGradesPrintAll"_s);
    DovraneTheme::setVariant(m_printAll, u"filled"_s);
    // The empty callback is enough, since printAll opens the preview itself and has no result to
    // hand back.
    connect(m_printAll, &QPushButton::clicked, this, [this] { QCoro::connect(printAll(), this, [] {}); });
    printColumn->addWidget(m_printAll);
    auto *printCard = new DovraneWatermarkCard(print, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    printCard->setObjectName(u"examGradesPrintCard"_s);
    listColumn->addWidget(printCard);
    m_studentsList->hide();
    column->addWidget(m_studentsList);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(body, 1);
    // Must come last: it fills the choosers and sets the mode buttons, the print note and the
    // print button, so all of these have to exist by now.
    updateChoices();
}

// ---------------------------------------------------------------------------------------------
// Reading

void ExamCommitteeStudentGradesPage::reload()
{
    // Every read started here carries this number and compares it once its answer is in. If a
    // choice made during generation 4 starts generation 5, the late answers of 4 no longer match
    // and are dropped, so an old section's students cannot replace the new ones.
    const int generation = ++m_generation;
    QCoro::connect(readSchools(generation), this, [] {});
    if (m_schoolId.isEmpty())
        return; // the first school is taken when the list arrives, and the rest read then
    // The students go first: their cards wait on them and on the marks read after them.
    if (!m_sectionName.isEmpty()) {
        // Only an empty view turns to the progress ring. If cards are already shown, they stay in
        // place until showStudents replaces them, so a repeated read does not blank the page.
        if (m_studentsView == StudentsView::none)
            setStudentsView(StudentsView::loading);
        QCoro::connect(readStudents(generation, m_schoolId, m_gradeName, m_sectionId, m_sectionName), this, [] {});
    }
    QCoro::connect(readGrades(generation, m_schoolId), this, [] {});
    // Without a chosen grade, _sections returns an empty list without asking the store, which
    // clears the section chooser.
    QCoro::connect(readSections(generation, m_schoolId, m_gradeName), this, [] {});
    // Leaving a section, as a change of school or grade does, removes the cards and brings the
    // hint back without waiting for a read.
    if (m_sectionName.isEmpty())
        setStudentsView(StudentsView::none);
}

// Pattern of the read methods: wait for the data, drop it if it is stale, then pass it to the
// matching show method. Arguments come by value, so the coroutine keeps its own copies while the
// page's choices move on.
QCoro::Task<> ExamCommitteeStudentGradesPage::readSchools(int generation)
{
    // Taken before the wait, because the page may be destroyed during it. Afterwards self has to
    // be tested before m_generation, since reading a member of a destroyed page is undefined
    // behaviour.
    QPointer self(this);
    QList<QVariantMap> options;
    try {
        options = co_await ExamCommitteeService::schoolOptionsForProfile(m_profile);
    } catch (const std::exception &error) {
        // The earlier list, or the progress indicator, stays.
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: schools:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    showSchools(options);
}

QCoro::Task<> ExamCommitteeStudentGradesPage::readGrades(int generation, QString schoolId)
{
    QPointer self(this);
    QStringList names;
    try {
        names = co_await _gradeNames(schoolId);
    } catch (const std::exception &error) {
        // A failed read leaves the grade chooser as it was. No member is touched on this path, so
        // it needs no test of self.
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: grades:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    showGrades(names);
}

QCoro::Task<> ExamCommitteeStudentGradesPage::readSections(int generation, QString schoolId, QString gradeName)
{
    QPointer self(this);
    QList<QVariantMap> sections;
    try {
        sections = co_await _sections(schoolId, gradeName);
    } catch (const std::exception &error) {
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: sections:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    showSections(sections);
}

QCoro::Task<> ExamCommitteeStudentGradesPage::readStudents(int generation, QString schoolId, QString gradeName,
                                                           QString sectionId, QString sectionName)
{
    QPointer self(this);
    QList<QVariantMap> students;
    try {
        students = co_await _studentsForSection(schoolId, gradeName, sectionId, sectionName);
    } catch (const std::exception &error) {
        // Unlike the other reads, a failure here changes the page, so it passes the same two tests
        // as a result: the page must still exist, and the error must belong to the current
        // choices.
        if (!self || generation != m_generation)
            co_return;
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: students:" << NorvoWidgetKit::errorText(error);
        showStudentsError(NorvoWidgetKit::errorText(error));
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    showStudents(students);
}

QCoro::Task<> ExamCommitteeStudentGradesPage::readCards(int generation, QList<QVariantMap> students)
{
    QPointer self(this);
    QList<ExamResultCardData> cards;
    try {
        // The grade, section, year and limit are read as the call is made, before anything waits.
        // showStudents starts this method for the current generation, so these values belong to
        // the students passed in.
        cards = co_await _buildCards(students, m_gradeName, m_sectionName, m_academicYear, decisionMaxSubjects());
    } catch (const std::exception &error) {
        // The cards keep their waiting rows (or their earlier content).
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: marks:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    // The list is laid out and painted once for all the cards.
    m_studentsList->setUpdatesEnabled(false);
    // Relies on _buildCards returning one card per student in the same order, so index i names the
    // same student in both lists.
    for (qsizetype i = 0; i < students.size(); ++i) {
        const QString id = gradesPageStudentId(students.at(i));
        const auto slot = m_slots.find(id);
        if (slot == m_slots.end())
            continue;
        slot->card = cards.at(i);
        renderSlot(id);
        // showStudents set the count to the number of distinct students, so it reaches 0 when each
        // of them has received a card.
        --m_cardsPending;
    }
    // Painting is switched on again before the signal goes out, so whoever listens to cardsBuilt
    // finds the list in its normal state.
    m_studentsList->setUpdatesEnabled(true);
    if (m_cardsPending == 0)
        Q_EMIT cardsBuilt();
}

QCoro::Task<QStringList> ExamCommitteeStudentGradesPage::_gradeNames(QString schoolId)
{
    // An empty school would otherwise become a query for records whose schoolId is the empty text.
    if (schoolId.isEmpty())
        co_return QStringList();
    const QuerySnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(u"grades"_s).where(u"schoolId"_s, schoolId).get();
    QStringList names;
    for (const QVariantMap &grade : gradesPageDocuments(snapshot)) {
        // Trimming comes before the duplicate test, so the same name stored once with and once
        // without a trailing space gives one entry. The field name is preferred, and gradeName is
        // the fallback.
        const QString name = RecordText::of(grade, u"name"_s, RecordText::of(grade, u"gradeName"_s)).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    // Uses the shared grade order instead of plain text order; names that compare equal keep the
    // order in which they were read.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    co_return names;
}

QCoro::Task<QList<QVariantMap>> ExamCommitteeStudentGradesPage::_sections(QString schoolId, QString gradeName)
{
    if (schoolId.isEmpty() || gradeName.isEmpty())
        co_return QList<QVariantMap>();
    const QuerySnapshot snapshot = co_await NorvoFirestoreCompat::instance()
                                       .collection(u"sections"_s)
                                       .where(u"schoolId"_s, schoolId)
                                       .where(u"gradeName"_s, gradeName)
                                       .get();
    QList<QVariantMap> sections;
    // The list is a temporary that lives until the loop ends, so its records can be moved out
    // instead of copied.
    for (QVariantMap &section : gradesPageDocuments(snapshot)) {
        // Sections without a name are left out as well as those flagged isNoSection. An empty
        // m_sectionName means that no section is chosen, so a nameless section could be picked
        // without ever showing its students.
        const QString grade = RecordText::of(section, u"gradeName"_s).trimmed();
        if (gradesPageIsTrue(section, u"isNoSection"_s) || grade.isEmpty() || grade != gradeName
            || RecordText::of(section, u"name"_s).trimmed().isEmpty())
            continue;
        sections.append(std::move(section));
    }
    std::stable_sort(sections.begin(), sections.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    co_return sections;
}

// Finds the students of a section by its id, and by its name only when the id finds nobody. One
// student kept from the first read is enough to skip the second. Deleted students are left out
// both times.
QCoro::Task<QList<QVariantMap>> ExamCommitteeStudentGradesPage::_studentsForSection(QString schoolId,
                                                                                   QString gradeName,
                                                                                   QString sectionId,
                                                                                   QString sectionName)
{
    if (schoolId.isEmpty() || gradeName.isEmpty() || sectionId.isEmpty())
        co_return QList<QVariantMap>();
    const CollectionReference students = NorvoFirestoreCompat::instance().collection(u"students"_s);
    QList<QVariantMap> kept;
    const QuerySnapshot bySection = co_await students.where(u"schoolId"_s, schoolId)
                                        .where(u"gradeName"_s, gradeName)
                                        .where(u"sectionId"_s, sectionId)
                                        .get();
    for (QVariantMap &student : gradesPageDocuments(bySection)) {
        if (!gradesPageIsTrue(student, u"isDeleted"_s))
            kept.append(std::move(student));
    }
    // Students whose records name the grade and the section but carry no (or another) section id.
    if (kept.isEmpty() && !sectionName.isEmpty()) {
        // Reads the whole school and filters here, because the grade may stand under gradeName or
        // grade and both names are compared after trimming, which an equality query cannot do.
        // This is the costlier read, hence only the fallback.
        const QuerySnapshot bySchool = co_await students.where(u"schoolId"_s, schoolId).get();
        for (QVariantMap &student : gradesPageDocuments(bySchool)) {
            const QString grade =
                RecordText::of(student, u"gradeName"_s, RecordText::of(student, u"grade"_s)).trimmed();
            if (!gradesPageIsTrue(student, u"isDeleted"_s) && grade == gradeName
                && RecordText::of(student, u"sectionName"_s).trimmed() == sectionName)
                kept.append(std::move(student));
        }
    }
    // Sorts by fullName, or by name where there is no full name. The comparison is QString's own,
    // by character code and not by the rules of a language.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::first(a, {u"fullName"_s, u"name"_s}) < RecordText::first(b, {u"fullName"_s, u"name"_s});
    });
    co_return kept;
}

QCoro::Task<QHash<QString, QList<QVariantMap>>> ExamCommitteeStudentGradesPage::_marksForStudents(QStringList studentIds)
{
    // The records a read of each student's by its studentId would give: a text studentId equal to
    // the student's (containment is type-sensitive), in path order, then by subject.
    QList<QVariantMap> records = co_await NorvoDocumentStore::whereIn(u"marks"_s, u"studentId"_s, studentIds);
    std::sort(records.begin(), records.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(u"_path"_s).toString() < b.value(u"_path"_s).toString();
    });
    // The records stay as stored: a card reads only marks, subjects and decision fields, none of
    // them a time.
    QHash<QString, QList<QVariantMap>> byStudent;
    // Only records with a text studentId are grouped. The id is copied out of the record first, so
    // the record can then be moved into its student's list.
    for (QVariantMap &record : records) {
        const QVariant student = record.value(u"studentId"_s);
        if (student.typeId() == QMetaType::QString)
            byStudent[student.toString()].append(std::move(record));
    }
    // The stable sort keeps the path order within a subject: of two records of one subject at the
    // paths marks/a and marks/b, a stays first. The same stored data therefore always reaches
    // buildCard in the same order.
    for (QList<QVariantMap> &own : byStudent)
        std::stable_sort(own.begin(), own.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return ExamGradeValues::subjectName(a) < ExamGradeValues::subjectName(b);
        });
    co_return byStudent;
}

// Builds one card per student, in the order given, from a single read of marks for the whole list.
// A student without marks still gets a card, built from an empty list, so the result always has as
// many entries as the input.
QCoro::Task<QList<ExamResultCardData>> ExamCommitteeStudentGradesPage::_buildCards(QList<QVariantMap> students,
                                                                                 QString gradeName, QString sectionName,
                                                                                 QString academicYear, int maxSubjects)
{
    QStringList ids;
    for (const QVariantMap &student : std::as_const(students))
        ids << gradesPageStudentId(student);
    const QHash<QString, QList<QVariantMap>> records = co_await _marksForStudents(ids);
    QList<ExamResultCardData> cards;
    cards.reserve(students.size());
    for (qsizetype i = 0; i < students.size(); ++i)
        cards << ExamGradeValues::buildCard(ids.at(i), students.at(i), records.value(ids.at(i)), gradeName, sectionName,
                                            academicYear, maxSubjects);
    co_return cards;
}

QCoro::Task<ExamResultCardData> ExamCommitteeStudentGradesPage::_buildCard(QVariantMap student, QString gradeName,
                                                                           QString sectionName, QString academicYear,
                                                                           int maxSubjects)
{
    // Goes through the list version so that a single card follows the same rules as a whole
    // section. One student in gives exactly one card out, which makes first() valid.
    QList<QVariantMap> one{student};
    const QList<ExamResultCardData> cards = co_await _buildCards(one, gradeName, sectionName, academicYear, maxSubjects);
    co_return cards.first();
}

// ---------------------------------------------------------------------------------------------
// Showing

void ExamCommitteeStudentGradesPage::showSchools(const QList<QVariantMap> &options)
{
    m_schoolOptions = options;
    m_schoolsRead = true;
    m_schoolsBusy->setRunning(false);
    m_schoolsBusy->hide();
    m_noSchools->setVisible(options.isEmpty());
    m_content->setVisible(!options.isEmpty());
    // On the first list with entries, the first school is taken for the user. reload stopped early
    // while no school was set, so the grades and sections are read from here, under the generation
    // now current. Students are not read, since no section can be chosen yet.
    if (m_schoolId.isEmpty() && !options.isEmpty()) {
        const QVariantMap &first = options.first();
        m_schoolId = RecordText::of(first, u"id"_s);
        m_schoolName = RecordText::first(first, {u"name"_s}, m_schoolId);
        m_decisionPanel->setSchool(m_schoolId, m_schoolName);
        if (!m_schoolId.isEmpty()) {
            QCoro::connect(readGrades(m_generation, m_schoolId), this, [] {});
            QCoro::connect(readSections(m_generation, m_schoolId, m_gradeName), this, [] {});
        }
    }
    updateChoices();
    Q_EMIT schoolsLoaded();
}

void ExamCommitteeStudentGradesPage::showGrades(const QStringList &names)
{
    m_gradeNames = names;
    updateChoices();
}

void ExamCommitteeStudentGradesPage::showSections(const QList<QVariantMap> &sections)
{
    m_sectionRows = sections;
    updateChoices();
}

// Matches the slots to a new list of students. Students who stay keep their widget and card, new
// ones get a waiting row, and the others are removed, so a repeated read does not rebuild the
// whole list.
void ExamCommitteeStudentGradesPage::showStudents(const QList<QVariantMap> &students)
{
    QStringList order;
    QList<QVariantMap> listed;
    QSet<QString> seen;
    for (const QVariantMap &student : students) {
        const QString id = gradesPageStudentId(student);
        // The slots are keyed by id, so a repeated student must appear once. The records A, B, A
        // give the order A, B and two pending cards; counting three would keep the count from
        // reaching 0.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        order.append(id);
        listed.append(student);
    }
    // The marks are asked for before the waiting rows are made, which takes a while of its own.
    m_cardsPending = int(order.size());
    if (!order.isEmpty())
        QCoro::connect(readCards(m_generation, listed), this, [] {});

    QHash<QString, CardSlot> placed;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString &id = order.at(i);
        // take moves the slot out of m_slots, so what is left there after the loop is exactly the
        // slots of students no longer listed. For a new student it returns an empty slot,
        // recognised by its missing host.
        CardSlot slot = m_slots.take(id);
        if (!slot.host) {
            slot.host = new QWidget(m_studentsList);
            slot.host->setObjectName(u"examGradesCard_"_s + id);
            slot.column = new QVBoxLayout(slot.host);
            slot.column->setContentsMargins(0, 0, 0, 0);
        }
        // The record is replaced even in a kept slot, so renderSlot can notice a change in it.
        slot.student = listed.at(i);
        placed.insert(id, std::move(slot));
    }
    // Cards of students no longer listed leave; the others keep their content until rebuilt.
    for (const CardSlot &gone : std::as_const(m_slots)) {
        // deleteLater acts only when control returns to the event loop, so the widget is hidden
        // now to vanish at once.
        gone.host->hide();
        gone.host->deleteLater();
    }
    m_slots = std::move(placed);
    m_slotOrder = order;
    // Deleting the layout items does not delete the hosts, which remain children of
    // m_studentsList. They are then added again in the new order.
    while (m_slotsColumn->count() > 0)
        delete m_slotsColumn->takeAt(0);
    for (const QString &id : std::as_const(m_slotOrder))
        m_slotsColumn->addWidget(m_slots.value(id).host);
    renderSlots();

    m_studentsCount->setText(QString::number(m_slotOrder.size()) + u" طالب"_s);
    setStudentsView(m_slotOrder.isEmpty() ? StudentsView::empty : StudentsView::shown);
    Q_EMIT studentsShown();
    // Without students readCards is not started, so the end of the building is reported here.
    if (m_slotOrder.isEmpty())
        Q_EMIT cardsBuilt();
}

void ExamCommitteeStudentGradesPage::showStudentsError(const QString &message)
{
    m_studentsError->setText(u"تعذر تحميل الطلاب: "_s + message);
    setStudentsView(StudentsView::error);
}

void ExamCommitteeStudentGradesPage::setStudentsView(StudentsView view)
{
    // These three views show no cards, so the slots are dropped and nothing is pending. The
    // loading and shown views keep them, which lets cards survive a repeated read.
    if (view == StudentsView::none || view == StudentsView::error || view == StudentsView::empty) {
        for (const CardSlot &slot : std::as_const(m_slots)) {
            slot.host->hide();
            slot.host->deleteLater();
        }
        m_slots.clear();
        m_slotOrder.clear();
        m_cardsPending = 0;
    }
    m_studentsView = view;
    // The hint and the mode row depend on whether a section is chosen, not on the view, so the
    // mode row also stays during loading, after an error and for an empty section.
    const bool chosen = !m_sectionName.isEmpty();
    m_hint->setVisible(!chosen);
    m_modeRow->setVisible(chosen);
    m_studentsBusy->setRunning(view == StudentsView::loading);
    m_studentsBusy->setVisible(view == StudentsView::loading);
    m_studentsError->setVisible(view == StudentsView::error);
    m_noStudents->setVisible(view == StudentsView::empty);
    m_studentsList->setVisible(view == StudentsView::shown);
}

void ExamCommitteeStudentGradesPage::renderSlots()
{
    for (const QString &id : std::as_const(m_slotOrder))
        renderSlot(id);
}

// Brings one slot in line with its data, the mode, the selection and the panel's state. It can be
// called at any time: an id without a slot is ignored, and a card that would not change is left
// alone.
void ExamCommitteeStudentGradesPage::renderSlot(const QString &studentId)
{
    const auto found = m_slots.find(studentId);
    if (found == m_slots.end())
        return;
    CardSlot &slot = *found;
    const QVariantMap student = slot.student;
    const bool single = m_viewMode == kGradesModeSingle;
    const bool selected = studentId == m_selectedStudentId;
    // Until the marks have arrived there is no card and so no count of failing subjects, and no
    // edit is offered.
    const bool offersEdit =
        slot.card && offersDecisionEdit(m_readOnly, m_decisionPanel->decisionEnabled(), decisionMaxSubjects(), *slot.card);
    // A card that would come out the same stays: every choice on the page reads the cards again, and
    // most of them change none.
    if (slot.card && slot.shown && slot.shownStudent == student && slot.shown->data() == *slot.card
        && slot.shown->isSelectable() == single && slot.shown->isSelected() == selected
        && slot.shown->offersDecisionEdit() == offersEdit)
        return;
    NorvoWidgetKit::clearLayout(slot.column);
    // The slot forgets the old card along with the cleared column. In the waiting case it stays
    // null, so the comparison above cannot match until a card has been made.
    slot.shown = nullptr;
    // The marks are still being read, or their read failed: the student's name stands beside a
    // small ring until readCards stores a card.
    if (!slot.card) {
        auto *waiting = new QWidget(slot.host);
        waiting->setObjectName(u"examGradesCardWaiting"_s);
        auto *row = new QHBoxLayout(waiting);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        QLabel *name = NorvoWidgetKit::label(ExamGradeValues::studentName(student, u"طالب"_s),
                                             u"examGradesCardWaitingName"_s, waiting);
        row->addWidget(name, 1);
        row->addWidget(gradesPageBusy(u"examGradesCardWaitingBusy"_s, 18, waiting));
        slot.column->addWidget(waiting);
        return;
    }
    // Both optional callbacks start empty and are set only where the action applies: selecting in
    // the single mode, editing where offersDecisionEdit allows it.
    std::function<void()> onSelect;
    if (single)
        onSelect = [this, studentId] { selectStudent(studentId); };
    std::function<void()> onEdit;
    if (offersEdit)
        onEdit = [this, student] { QCoro::connect(editDecision(student), this, [] {}); };
    // The callbacks capture the student's record and id by value, because a later showStudents may
    // replace the slot's record or remove the slot.
    auto *card = new ExamStudentResultCard(
        *slot.card, single, selected, std::move(onSelect),
        [this, student] { QCoro::connect(_printSingleStudentCard(student), this, [] {}); }, std::move(onEdit),
        slot.host);
    slot.column->addWidget(card);
    // What was drawn is remembered together with its record; the next call compares against these
    // two.
    slot.shown = card;
    slot.shownStudent = student;
}

// Brings the choosers, mode buttons, print note and print button in line with the members. It only
// shows state and starts no read, so a method that changes a choice calls this and then reload.
void ExamCommitteeStudentGradesPage::updateChoices()
{
    QList<std::pair<QString, QString>> schools;
    for (const QVariantMap &option : std::as_const(m_schoolOptions)) {
        // The value behind each entry is the id, while the text falls back from the name to the id
        // and then to a general word, so no entry is blank.
        const QString id = RecordText::of(option, u"id"_s);
        schools.append({RecordText::first(option, {u"name"_s, u"id"_s}, u"مدرسة"_s), id});
    }
    gradesPageFill(m_schoolBox, schools, m_schoolId);

    QList<std::pair<QString, QString>> years;
    for (const QString &year : std::as_const(m_academicYears))
        years.append({year, year});
    gradesPageFill(m_yearBox, years, m_academicYear);

    QList<std::pair<QString, QString>> grades;
    for (const QString &name : std::as_const(m_gradeNames))
        grades.append({name, name});
    gradesPageFill(m_gradeBox, grades, m_gradeName);

    QList<std::pair<QString, QString>> sections;
    for (const QVariantMap &section : std::as_const(m_sectionRows))
        sections.append({RecordText::of(section, u"name"_s).trimmed(), RecordText::documentId(section)});
    gradesPageFill(m_sectionBox, sections, m_sectionId);
    m_sectionBox->setEnabled(!m_gradeName.isEmpty());

    const bool single = m_viewMode == kGradesModeSingle;
    for (QAbstractButton *button : m_modeGroup->buttons()) {
        // The check marks follow m_viewMode, and setting them here must not be reported as a
        // change made by the user.
        const QSignalBlocker blocker(button);
        button->setChecked((button->objectName() == u"examGradesModeSingle"_s) == single);
    }
    m_printNote->setText(
        single ? u"طباعة طالب واحد: الكارت يظهر في الجهة اليمنى وتبقى الجهة اليسرى فارغة بنفس القياس."_s
               : u"طباعة الشعبة: بطاقتان في كل ورقة A4 عرضي، وآخر بطاقة منفردة تبقى مقابلها جهة فارغة."_s);
    // In the single mode there is nothing to print before a student is selected: the filter in
    // _cardsForCurrentSelection would leave no cards, and the click would have no effect.
    m_printAll->setEnabled(!(single && m_selectedStudentId.isEmpty()));
}

// Asked of the panel at each use and not stored here, so the next card is built with the limit the
// panel holds at that moment.
int ExamCommitteeStudentGradesPage::decisionMaxSubjects() const
{
    return m_decisionPanel->decisionMaxSubjects();
}

// ---------------------------------------------------------------------------------------------
// Choices

void ExamCommitteeStudentGradesPage::chooseSchool(const QString &id, const QString &name)
{
    m_schoolId = id;
    m_schoolName = name.isEmpty() ? id : name;
    m_gradeName.clear();
    m_sectionId.clear();
    m_sectionName.clear();
    m_selectedStudentId.clear();
    m_gradeNames.clear();
    m_sectionRows.clear();
    m_decisionPanel->setSchool(m_schoolId, m_schoolName);
    updateChoices();
    reload();
}

// The school, grade and section stay; only the cards and the panel depend on the year. Both must
// be given the same one, so the panel is told before the cards are read again.
void ExamCommitteeStudentGradesPage::chooseYear(const QString &year)
{
    m_academicYear = year;
    m_decisionPanel->setAcademicYear(m_academicYear);
    updateChoices();
    reload();
}

// Empties what lies below the grade. With m_sectionName empty, reload removes the cards and reads
// only the new grade's sections besides the schools and grades.
void ExamCommitteeStudentGradesPage::chooseGrade(const QString &name)
{
    m_gradeName = name;
    m_sectionId.clear();
    m_sectionName.clear();
    m_selectedStudentId.clear();
    m_sectionRows.clear();
    updateChoices();
    reload();
}

// Setting m_sectionName is what makes reload read students. The selected student belonged to the
// previous section and is dropped.
void ExamCommitteeStudentGradesPage::chooseSection(const QString &id, const QString &name)
{
    m_sectionId = id;
    m_sectionName = name.trimmed();
    m_selectedStudentId.clear();
    updateChoices();
    reload();
}

void ExamCommitteeStudentGradesPage::chooseMode(const QString &mode)
{
    m_viewMode = mode;
    // Switching to the whole section forgets the selected student, so a later return to the single
    // mode starts with nobody selected.
    if (mode == kGradesModeAll)
        m_selectedStudentId.clear();
    updateChoices();
    // The cards already on the page change between selectable and plain at once, without waiting
    // for the reads that follow.
    renderSlots();
    reload();
}

void ExamCommitteeStudentGradesPage::selectStudent(const QString &studentId)
{
    // Keeps a student from being selected outside the single mode, for instance by a late click on
    // a card drawn for the earlier mode.
    if (m_viewMode != kGradesModeSingle)
        return;
    m_selectedStudentId = studentId;
    updateChoices();
    renderSlots();
    reload();
}

// ---------------------------------------------------------------------------------------------
// Printing and the decision

QCoro::Task<QList<ExamResultCardData>> ExamCommitteeStudentGradesPage::_cardsForCurrentSelection()
{
    QPointer self(this);
    // The choices are copied before the first wait, so a choice made during the read cannot mix
    // one section's students with another grade, year or limit.
    const QString gradeName = m_gradeName;
    const QString sectionName = m_sectionName;
    const QString academicYear = m_academicYear;
    const int maxSubjects = decisionMaxSubjects();
    const bool single = m_viewMode == kGradesModeSingle;
    const QString selected = m_selectedStudentId;
    QList<QVariantMap> students = co_await _studentsForSection(m_schoolId, gradeName, m_sectionId, sectionName);
    if (!self)
        co_return QList<ExamResultCardData>();
    // In the single mode only the selected student remains. If that student is no longer in the
    // section, the list is empty and nothing is printed.
    if (single) {
        students.erase(std::remove_if(students.begin(), students.end(),
                                      [&](const QVariantMap &s) { return gradesPageStudentId(s) != selected; }),
                       students.end());
    }
    // One read of the marks of every card.
    co_return co_await _buildCards(students, gradeName, sectionName, academicYear, maxSubjects);
}

// Opens the preview for the current selection. A failed read is logged and handled like an empty
// selection: no preview opens.
QCoro::Task<> ExamCommitteeStudentGradesPage::printAll()
{
    // A second click while the first read is running is ignored, so one request opens one preview.
    if (m_printing)
        co_return;
    QPointer self(this);
    m_printing = true;
    QList<ExamResultCardData> cards;
    try {
        cards = co_await _cardsForCurrentSelection();
    } catch (const std::exception &error) {
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: print:" << NorvoWidgetKit::errorText(error);
        cards.clear();
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so a failed attempt does not block the next one.
    m_printing = false;
    if (cards.isEmpty())
        co_return;
    // The builder holds its own copy of the cards, so the preview can make the document after this
    // coroutine has ended and whatever happens to the page's slots.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ExamResultCardsPreviewPage(
            u"معاينة بطاقات النتائج"_s, [cards] { return ExamResultCardsPdfService::buildPdf(cards, true); }));
}

// Prints one student's card from its own button, in either mode and whoever is selected. The card
// is built from a new read of the marks, so it can differ from the one on the page if marks were
// changed in between.
QCoro::Task<> ExamCommitteeStudentGradesPage::_printSingleStudentCard(QVariantMap student)
{
    QPointer self(this);
    ExamResultCardData card;
    try {
        card = co_await _buildCard(student, m_gradeName, m_sectionName, m_academicYear, decisionMaxSubjects());
    } catch (const std::exception &error) {
        qDebug().noquote() << "ExamCommitteeStudentGradesPage: print card:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self)
        co_return;
    // Whether the fresh card carries a decision settles both the title, a result after the
    // decision or a plain result, and the flag passed to buildPdf, so the two always agree.
    const bool afterDecision = card.hasDecision();
    const QString title = afterDecision ? u"نتيجة الطالب بعد القرار"_s : u"نتيجة الطالب"_s;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ExamResultCardsPreviewPage(title, [card, afterDecision] {
            return ExamResultCardsPdfService::buildPdf({card}, afterDecision);
        }));
}

// Handed to a card only where offersDecisionEdit holds, so neither the limit nor the read-only
// mode is tested again here.
QCoro::Task<> ExamCommitteeStudentGradesPage::editDecision(QVariantMap student)
{
    // The panel says when decisions were written; the cards are read again then.
    co_await m_decisionPanel->editStudentDecision(gradesPageStudentId(student), student);
}
