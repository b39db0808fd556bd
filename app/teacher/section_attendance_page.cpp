/*
 * Shows one lesson's attendance for a chosen day, lets the teacher mark each student's status and
 * preparation, saves the marks and exports PDF sheets. The start loads the teacher ids, then the
 * section, then the day's records, and opens the live student stream last. Marks live in m_status
 * and m_prepared by student id, apart from the cards, so a rebuilt list keeps them. Setters change
 * these maps and then call refreshCard and refreshControls, which derive the widgets from the
 * state. The flags m_saving, m_dayLoading and m_exporting hold back overlapping work, and the
 * coroutines check a QPointer after waiting because the page may have closed.
 */
#include "teacher/section_attendance_page.h"

#include "attendance/attendance_day_picker.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_pdf_output.h"
#include "teacher/attendance_documents.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Green serves both present and prepared, red both absent and unprepared. Grey replaces either
// colour on the prepare buttons of a student who is not present.
const QColor sectionAttendanceGreen(0x2E7D32);
const QColor sectionAttendanceRed(0xC62828);
const QColor sectionAttendanceOrange(0xEF6C00);
const QColor sectionAttendanceGrey(0x9E9E9E);

// Orange is the fallback: it covers the excused word and also a word that is neither present nor
// absent.
QColor sectionAttendanceColourOf(const QString &status)
{
    if (status == LessonAttendance::present)
        return sectionAttendanceGreen;
    if (status == LessonAttendance::absent)
        return sectionAttendanceRed;
    return sectionAttendanceOrange;
}

// The student's running number as a whole number; 0 when missing or not one.
int sectionAttendanceNumberOf(const NorvoDoc &student)
{
    bool ok = false;
    // The text must be a number as a whole: "12" gives 12, while "12a" or an empty text fails and
    // gives 0. Comparing numbers instead of texts puts 3 before 12 in showStudents.
    const int number = RecordText::of(student.data, u"studentNumber"_s).trimmed().toInt(&ok);
    return ok ? number : 0;
}

QProgressBar *sectionAttendanceSpinner(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // Equal minimum and maximum put a QProgressBar into its moving busy state, since no progress
    // value is known here.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

// "اليوم فقط" or "جميع الأيام" in the chooser: a card with its icon, title and subtitle.
QWidget *sectionAttendanceChoice(const QString &name, QStyle::StandardPixmap icon, const QString &title,
                                 const QString &subtitle, const QString &value, QWidget *sheetContent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *picture = new QLabel(content);
    picture->setPixmap(sheetContent->style()->standardIcon(icon).pixmap(28, 28));
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(NorvoWidgetKit::boldLabel(title, content));
    texts->addWidget(NorvoWidgetKit::label(subtitle, name + u"Subtitle"_s, content));
    row->addLayout(texts, 1);
    // The sheet is looked up at the click and not here, because the choice is built before its
    // content is handed to NorvoBottomSheet::show. The value given to close is what
    // _showPdfOptions compares once its wait ends. The card is laid out inside sheetContent, so
    // the captured pointer refers to its own container.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16,
                                          [sheetContent, value] {
                                              if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(sheetContent))
                                                  sheet->close(value);
                                          });
    card->setObjectName(name);
    return card;
}

// One record, empty when it is missing or cannot be read (the failure is logged): the screen
// works on without it.
QCoro::Task<QVariantMap> sectionAttendanceRecord(QString collection, QString id)
{
    // The two strings are taken by value so that the coroutine frame owns them across the wait;
    // references to the caller's temporaries would dangle.
    auto read = NorvoDocumentStore::get(collection, id);
    try {
        // An exception thrown inside the task comes out at the co_await, so the wait itself has to
        // stand inside the try block.
        const std::optional<QVariantMap> record = co_await std::move(read);
        co_return record.value_or(QVariantMap());
    } catch (const std::exception &e) {
        qDebug().noquote() << "SectionAttendancePage:" << NorvoWidgetKit::errorText(e);
    }
    // Reached after a failed read. The caller gets the same empty map as for a missing record and
    // can't tell the two apart.
    co_return QVariantMap();
}

} // namespace

// Builds the whole widget tree before it starts any loading. The ids and names come in by value
// and are moved into the members; the selected day starts as today.
SectionAttendancePage::SectionAttendancePage(QString subjectSectionId, QString rosterSectionId, QString lessonTitle,
                                             QString subjectName, QString subjectId, QWidget *parent)
    : QWidget(parent), m_subjectSectionId(std::move(subjectSectionId)), m_rosterSectionId(std::move(rosterSectionId)),
      m_lessonTitle(std::move(lessonTitle)), m_subjectName(std::move(subjectName)), m_subjectId(std::move(subjectId)),
      m_selectedDate(QDateTime::currentDateTime())
{
    setObjectName(u"sectionAttendancePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("sectionId", m_subjectSectionId);
    setProperty("rosterSectionId", m_rosterSectionId);
    setProperty("lessonTitle", m_lessonTitle);
    setProperty("subjectName", m_subjectName);
    setProperty("subjectId", m_subjectId);

    QHBoxLayout *bar = DovranePageBar::create(this, u"الحضور والنشاط اليومي"_s, u"sectionAttendance"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    // The body holds three views of which one is visible at a time: this spinner, the error
    // message and the content. The spinner stays until the stream's first answer, when
    // showStudents or showStreamError switches over.
    m_loadingBody = sectionAttendanceSpinner(u"attendanceLoading"_s, body);
    m_loadingBody->setMaximumWidth(220);
    bodyLayout->addWidget(m_loadingBody, 1, Qt::AlignCenter);
    m_listMessage = NorvoWidgetKit::centredLabel(QString(), u"attendanceListError"_s, body);
    m_listMessage->hide();
    bodyLayout->addWidget(m_listMessage, 1);

    m_content = new QWidget(body);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_content->hide();
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(16, 8, 16, 0);
    contentLayout->setSpacing(10);

    m_dateButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), m_content);
    m_dateButton->setObjectName(u"attendanceDate"_s);
    DovraneTheme::setVariant(m_dateButton, u"outlined"_s);
    // A click handler can't wait for a coroutine, so QCoro::connect takes the task over; the empty
    // function means nothing follows it. Closing the page does not stop the coroutine, which is
    // why the coroutines check their QPointer themselves.
    connect(m_dateButton, &QPushButton::clicked, this, [this] { QCoro::connect(_pickDate(), this, [] {}); });
    contentLayout->addWidget(m_dateButton);

    auto *pdfRow = new QHBoxLayout;
    m_pdfButton = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"تصدير PDF"_s, m_content);
    m_pdfButton->setObjectName(u"attendancePdf"_s);
    DovraneTheme::setVariant(m_pdfButton, u"outlined"_s);
    connect(m_pdfButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(_showPdfOptions(m_students), this, [] {}); });
    m_pdfSpinner = sectionAttendanceSpinner(u"attendancePdfSpinner"_s, m_content);
    m_pdfSpinner->setFixedSize(40, 8);
    m_pdfSpinner->hide();
    pdfRow->addWidget(m_pdfButton, 1);
    pdfRow->addWidget(m_pdfSpinner, 0, Qt::AlignCenter);
    contentLayout->addLayout(pdfRow);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Runs in parallel with tileNames, matched by index: entry 0 is the present word and gets the
    // object name "attendanceCountPresent". A new tile needs an entry at the same place in both
    // lists.
    const QList<QPair<QString, QColor>> tileKinds{
        {LessonAttendance::present, sectionAttendanceGreen},    {LessonAttendance::absent, sectionAttendanceRed},
        {LessonAttendance::excused, sectionAttendanceOrange},   {LessonAttendance::prepared, sectionAttendanceGreen},
        {LessonAttendance::unprepared, sectionAttendanceRed}};
    const QStringList tileNames{u"Present"_s, u"Absent"_s, u"Excused"_s, u"Prepared"_s, u"Unprepared"_s};
    for (int i = 0; i < tileKinds.size(); ++i) {
        auto *tile = new QWidget;
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(NorvoWidgetKit::centredLabel(tileKinds.at(i).first, u"attendanceTileLabel"_s, tile));
        QLabel *count = NorvoWidgetKit::centredLabel(u"0"_s, u"attendanceCount"_s + tileNames.at(i), tile);
        count->setFont(NorvoWidgetKit::bold(count->font(), 1.5));
        count->setStyleSheet(u"color: %1;"_s.arg(tileKinds.at(i).second.name()));
        column->addWidget(count);
        // The count labels are stored under the status words. refreshControls looks them up by the
        // same words and uses the result without a null check, so the five words it asks for must
        // be inserted here.
        m_tiles.insert(tileKinds.at(i).first, count);
        tiles->addWidget(new DovraneWatermarkCard(tile, QMargins(6, 8, 6, 8), Qt::white, std::nullopt, 14), 1);
    }
    contentLayout->addLayout(tiles);

    auto *actions = new QHBoxLayout;
    m_saveButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ"_s, m_content);
    m_saveButton->setObjectName(u"attendanceSave"_s);
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    // The student list is copied into the coroutine at the click, so a roster change that arrives
    // during the save does not alter the list being walked.
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(saveAttendance(m_students), this, [] {}); });
    m_allPresentButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"جعل الجميع حاضرين"_s, m_content);
    m_allPresentButton->setObjectName(u"attendanceAllPresent"_s);
    DovraneTheme::setVariant(m_allPresentButton, u"outlined"_s);
    connect(m_allPresentButton, &QPushButton::clicked, this, [this] { _setAllPresent(m_students); });
    actions->addWidget(m_saveButton, 1);
    actions->addWidget(m_allPresentButton, 1);
    contentLayout->addLayout(actions);

    m_busyBar = sectionAttendanceSpinner(u"attendanceBusy"_s, m_content);
    m_busyBar->setFixedHeight(4);
    m_busyBar->hide();
    contentLayout->addWidget(m_busyBar);
    m_dayErrorLabel = NorvoWidgetKit::label(QString(), u"attendanceDayError"_s, m_content);
    DovraneTheme::setVariant(m_dayErrorLabel, u"error"_s);
    m_dayErrorLabel->hide();
    contentLayout->addWidget(m_dayErrorLabel);

    // The call also fills m_list with the layout inside the scroll area, the one rebuildCards
    // empties and refills.
    QScrollArea *scroll = DovraneScrollList::column(u"attendanceList"_s, QMargins(0, 4, 0, 16), 8, &m_list, m_content);
    contentLayout->addWidget(scroll, 1);
    bodyLayout->addWidget(m_content, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Needs the buttons, labels and tiles made above, since it writes to them unconditionally.
    // With no students yet it leaves saving and exporting disabled and the counts at 0.
    refreshControls();
    // Must stay last. A QCoro task runs at once up to its first real suspension, so parts of the
    // loading, including refreshControls, may run before the constructor returns.
    QCoro::connect(_loadInitialData(), this, [] {});
}

SectionAttendancePage::~SectionAttendancePage() = default;

// Returns a fresh value, so a coroutine can keep its copy after the page is gone. The section map
// in it is empty until _loadSectionData has finished.
LessonAttendance::Lesson SectionAttendancePage::lesson() const
{
    return {m_subjectSectionId, m_rosterSectionId, m_lessonTitle, m_subjectName, m_subjectId, m_section};
}

QString SectionAttendancePage::studentRosterSectionId() const
{
    return LessonAttendance::sectionPart(lesson());
}

QString SectionAttendancePage::currentSubjectName() const
{
    return LessonAttendance::subjectName(lesson());
}

QString SectionAttendancePage::selectedDateText() const
{
    // The time of day is dropped and month and day are padded to two digits, so the fifth of March
    // ends in "03-05". Loading, saving and the day sheet use this same text for the day.
    return m_selectedDate.date().toString(u"yyyy-MM-dd"_s);
}

QString SectionAttendancePage::statusOf(const QString &studentId) const
{
    // A student without a mark counts as present. saveAttendance uses the same default, so what is
    // stored matches what the card showed.
    return m_status.value(studentId, LessonAttendance::present);
}

bool SectionAttendancePage::isPrepared(const QString &studentId) const
{
    // Without a mark the student counts as unprepared, the same default saveAttendance writes.
    return m_prepared.value(studentId, false);
}

// The order matters: the day load filters with the teacher ids and builds its query from the
// lesson, which includes the section. Failed reads in these steps are caught inside them, so the
// roster stream still opens as long as the page exists.
QCoro::Task<> SectionAttendancePage::_loadInitialData()
{
    QPointer self(this);
    co_await _loadAllowedTeacherIds();
    if (!self)
        co_return;
    co_await _loadSectionData();
    if (!self)
        co_return;
    co_await _loadAttendanceForSelectedDate();
    if (!self)
        co_return;
    m_initialLoading = false;

    // The list follows the roster live once the start is over.
    QVariantMap bySection;
    // The roster id is worked out after the section has been read, because sectionPart receives
    // the section map as part of the lesson.
    bySection.insert(u"sectionId"_s, studentRosterSectionId());
    m_stream = NorvoDocumentStore::streamDocs(u"students"_s, bySection);
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) { showStudents(docs); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) { showStreamError(message); });
}

// Collects the ids whose attendance rows are taken into account: the signed-in user's own and
// those listed in the profile's `teacherLineageIds`. Without a signed-in id the set stays empty
// and no profile is read.
QCoro::Task<> SectionAttendancePage::_loadAllowedTeacherIds()
{
    QPointer self(this);
    const QString uid = NorvoDocumentStore::currentUserId();
    QSet<QString> allowed;
    // Added before the profile is read, so a failed or missing profile still leaves the teacher's
    // own id in the set.
    if (!uid.isEmpty())
        allowed.insert(uid);
    if (!uid.isEmpty()) {
        const QVariantMap profile = co_await sectionAttendanceRecord(u"users"_s, uid);
        const QVariant lineage = profile.value(u"teacherLineageIds"_s);
        // Both list types are accepted; a value of another type, such as a single text, adds
        // nothing.
        if (lineage.typeId() == QMetaType::QVariantList || lineage.typeId() == QMetaType::QStringList) {
            for (const QVariant &entry : lineage.toList()) {
                const QString id = RecordText::of(entry);
                if (!id.isEmpty())
                    allowed.insert(id);
            }
        }
    }
    // The finished set replaces the member in one step, so a reader never meets a half-filled one.
    if (self)
        m_allowedTeacherIds = allowed;
}

QCoro::Task<> SectionAttendancePage::_loadSectionData()
{
    QPointer self(this);
    // A failed read comes back as an empty map, and the lesson then has to do with the values
    // given to the constructor.
    const QVariantMap section = co_await sectionAttendanceRecord(u"sections"_s, m_subjectSectionId);
    if (self)
        m_section = section;
}

// Replaces the marks with the stored ones of the selected day. Edits not yet saved are dropped as
// soon as it starts, before the answer is known.
QCoro::Task<> SectionAttendancePage::_loadAttendanceForSelectedDate()
{
    QPointer self(this);
    // Numbers the loads so that the newest wins. If load 1 is still waiting when load 2 starts,
    // the member becomes 2; load 1 then finds 1 != 2 and leaves without touching the marks or the
    // loading flag, which load 2 will clear.
    const int generation = ++m_dayLoadGeneration;
    m_dayLoading = true;
    m_status.clear();
    m_prepared.clear();
    m_dayError.clear();
    refreshControls();
    // The cards fall back to the default marks and are locked while the day loads. On the first
    // load there are none yet, as the student stream opens later.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        refreshCard(it.key());

    // Query and teacher ids are fixed before the wait, so the rows are judged by the set that was
    // current when the load began.
    const QVariantMap equals = LessonAttendance::query(lesson(), selectedDateText());
    const QSet<QString> allowed = m_allowedTeacherIds;
    QString failure;
    QList<NorvoDoc> rows;
    try {
        rows = co_await NorvoDocumentStore::docsWhere(LessonAttendance::collection, equals);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "SectionAttendancePage:" << failure;
    }
    // The page is checked first, because reading m_dayLoadGeneration on a destroyed page would be
    // invalid.
    if (!self || generation != m_dayLoadGeneration)
        co_return;
    for (const NorvoDoc &row : std::as_const(rows)) {
        if (LessonAttendance::isDaily(row.data) || !LessonAttendance::counts(row.data, allowed))
            continue;
        const QString studentId = RecordText::of(row.data, u"studentId"_s);
        if (studentId.isEmpty())
            continue;
        // Should two accepted rows name the same student, the later one in the answer replaces the
        // earlier.
        m_status.insert(studentId, LessonAttendance::statusOf(row.data));
        m_prepared.insert(studentId, LessonAttendance::preparedOf(row.data));
    }
    // A day that could not be read is not shown as everyone present, ready to be saved over it.
    m_dayError = failure;
    // Cleared before the refreshes below, which read it to decide whether the controls are
    // unlocked.
    m_dayLoading = false;
    refreshControls();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        refreshCard(it.key());
    // Also sent after a failed read, so a listener learns that the load has ended and not that it
    // succeeded. A load overtaken by a newer one sends nothing.
    emit dayLoaded();
}

QCoro::Task<> SectionAttendancePage::_pickDate()
{
    // Changing the day during a save or load would clear marks or overlap with the running read.
    if (m_saving || m_dayLoading)
        co_return;
    QPointer self(this);
    const std::optional<QDate> chosen = co_await AttendanceDayPicker::pick(this, m_selectedDate.date());
    // A picker closed without a date leaves the day and its marks as they are.
    if (!self || !chosen)
        co_return;
    // The old time of day is carried over. Picking the same day again is not treated specially: it
    // reloads and drops unsaved marks.
    m_selectedDate = QDateTime(*chosen, m_selectedDate.time());
    co_await _loadAttendanceForSelectedDate();
}

// Changes the marks on the screen; nothing is stored until saving. The preparation marks stay as
// they are, so a student marked absent here before, and thereby unprepared, comes back as present
// and unprepared.
void SectionAttendancePage::_setAllPresent(const QList<NorvoDoc> &students)
{
    if (m_saving || m_dayLoading || !m_dayError.isEmpty())
        return;
    for (const NorvoDoc &student : students)
        m_status.insert(student.id, LessonAttendance::present);
    for (const NorvoDoc &student : students)
        refreshCard(student.id);
    refreshControls();
}

// Takes each roster the stream delivers. The list is a copy, so sorting it leaves the sender's
// list alone.
void SectionAttendancePage::showStudents(QList<NorvoDoc> docs)
{
    // The stable sort keeps the delivered order among equal numbers. A missing number counts as 0,
    // so the numbers 12, none and 3 end up as none, 3, 12.
    std::stable_sort(docs.begin(), docs.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return sectionAttendanceNumberOf(a) < sectionAttendanceNumberOf(b);
    });
    m_students = docs;
    m_studentsShown = true;
    m_loadingBody->hide();
    // An earlier stream error may have hidden the content; a later roster brings the list back in
    // place of the message.
    m_listMessage->hide();
    m_content->show();
    rebuildCards();
    refreshControls();
    emit studentsChanged();
}

// The content is hidden but students, cards and marks are kept, so the next roster shows the same
// marks again.
void SectionAttendancePage::showStreamError(const QString &message)
{
    m_loadingBody->hide();
    m_content->hide();
    m_listMessage->setText(u"حدث خطأ:\n"_s + message);
    m_listMessage->show();
}

void SectionAttendancePage::rebuildCards()
{
    // m_cards holds plain pointers to widgets in this layout, so the two are emptied together;
    // otherwise refreshCard could reach widgets of the previous list.
    NorvoWidgetKit::clearLayout(m_list);
    m_cards.clear();
    if (m_students.isEmpty()) {
        m_list->addWidget(NorvoWidgetKit::centredLabel(u"لا يوجد طلاب"_s, u"attendanceEmpty"_s, nullptr));
        m_list->addStretch(1);
        return;
    }
    // The number on the card is the place in the sorted list, counted from 1, and not the stored
    // one: students numbered 3 and 12 show 1 and 2.
    for (int i = 0; i < m_students.size(); ++i)
        m_list->addWidget(studentCard(i + 1, m_students.at(i)));
    // The stretch goes in last and takes the spare height, so a short list stays at the top.
    m_list->addStretch(1);
    // studentCard creates the buttons without a state; this pass shows the marks on them.
    for (const NorvoDoc &student : std::as_const(m_students))
        refreshCard(student.id);
}

// Builds one student's card and registers its buttons in m_cards. The check marks, colours and
// locks are left to refreshCard.
QWidget *SectionAttendancePage::studentCard(int position, const NorvoDoc &student)
{
    const QString id = student.id;
    const QString fullName = RecordText::of(student.data, u"fullName"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, id, fullName, TransportNumberedPhotoAvatar::personIcon(),
                                                    position, 21, false, {}, content));
    QLabel *name = NorvoWidgetKit::boldLabel(fullName.isEmpty() ? u"طالب بدون اسم"_s : fullName, content);
    name->setObjectName(u"attendanceName"_s);
    top->addWidget(name, 1);

    Card card;
    // The outer function may capture by reference because it runs right here. The click handler
    // inside runs much later and so keeps its own copies of the id and value.
    const auto prepareButton = [&](bool value) {
        auto *button = new QToolButton(content);
        button->setObjectName((value ? u"attendancePrepared-"_s : u"attendanceUnprepared-"_s) + id);
        button->setText(value ? u"✓"_s : u"✗"_s);
        button->setToolTip(value ? LessonAttendance::prepared : LessonAttendance::unprepared);
        button->setFixedSize(36, 36);
        connect(button, &QToolButton::clicked, this, [this, id, value] { setPrepared(id, value); });
        top->addWidget(button);
        return button;
    };
    card.prepared = prepareButton(true);
    card.unprepared = prepareButton(false);
    column->addLayout(top);

    auto *statuses = new QHBoxLayout;
    auto *group = new QButtonGroup(content);
    group->setExclusive(false); // a stored word of another kind selects none of the three
    for (int i = 0; i < LessonAttendance::statusChoices().size(); ++i) {
        const QString word = LessonAttendance::statusChoices().at(i);
        auto *radio = new QRadioButton(word, content);
        radio->setObjectName(u"attendanceStatus-"_s + id + u'-' + QString::number(i));
        radio->setStyleSheet(u"QRadioButton { color: %1; }"_s.arg(sectionAttendanceColourOf(word).name()));
        group->addButton(radio, i);
        // `clicked` comes from the user and not from setChecked, so refreshCard can set the
        // buttons without calling setStatus again.
        connect(radio, &QRadioButton::clicked, this, [this, id, word] { setStatus(id, word); });
        statuses->addWidget(radio);
        // The buttons are stored in the order of statusChoices(), on which refreshCard relies when
        // it compares button i with word i.
        card.statuses << radio;
    }
    statuses->addStretch(1);
    column->addLayout(statuses);
    m_cards.insert(id, card);

    auto *frame = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18);
    frame->setObjectName(u"attendanceStudent-"_s + id);
    return frame;
}

void SectionAttendancePage::setStatus(const QString &studentId, const QString &status)
{
    // The click has already changed the radio button, so the card is refreshed to put it back on
    // the stored mark.
    if (m_saving || m_dayLoading) {
        refreshCard(studentId);
        return;
    }
    m_status.insert(studentId, status);
    // Preparation goes with presence: a prepared student marked absent becomes unprepared, and
    // stays so when marked present again.
    if (status != LessonAttendance::present)
        m_prepared.insert(studentId, false);
    // Since the group is not exclusive, Qt neither clears the other choices nor stops a second
    // click from unchecking the chosen one. This refresh restores a single checked button in both
    // cases.
    refreshCard(studentId);
    refreshControls();
}

void SectionAttendancePage::setPrepared(const QString &studentId, bool prepared)
{
    // The two buttons stay enabled for a student who is not present, so the click is turned away
    // here. They are not checkable, so there is no state to put back.
    if (m_saving || m_dayLoading || statusOf(studentId) != LessonAttendance::present)
        return;
    m_prepared.insert(studentId, prepared);
    refreshCard(studentId);
    refreshControls();
}

void SectionAttendancePage::refreshCard(const QString &studentId)
{
    const auto it = m_cards.constFind(studentId);
    // An id without a card is normal: saveAttendance walks a list copied earlier, and the roster
    // may have changed since.
    if (it == m_cards.cend())
        return;
    const Card &card = it.value();
    const QString status = statusOf(studentId);
    const bool busy = m_saving || m_dayLoading;
    for (int i = 0; i < card.statuses.size(); ++i) {
        // A stored word outside the three choices matches none, so the buttons are all left
        // unchecked.
        card.statuses.at(i)->setChecked(LessonAttendance::statusChoices().at(i) == status);
        card.statuses.at(i)->setEnabled(!busy);
    }
    const bool present = status == LessonAttendance::present;
    const bool prepared = isPrepared(studentId);
    const auto paint = [&](QToolButton *button, bool value, const QColor &colour) {
        const QColor shown = present ? colour : sectionAttendanceGrey;
        // Preparation is a yes or no, so exactly one of the two buttons is chosen. With a student
        // who is not present both turn grey, and the tint and thicker border still tell which one
        // it is.
        const bool chosen = value == prepared;
        QColor faint = shown;
        faint.setAlpha(chosen ? 40 : 0);
        button->setProperty("highlighted", chosen);
        // HexArgb puts the alpha first: the chosen green button has alpha 40, hex 28, and gets the
        // background #282e7d32. Alpha 0 makes the other button's background fully transparent.
        button->setStyleSheet(u"QToolButton { color: %1; background: %2; border: %3px solid %4; border-radius: 18px; }"_s
                                  .arg(shown.name(), faint.name(QColor::HexArgb), chosen ? u"2"_s : u"1"_s,
                                       (chosen ? shown : sectionAttendanceGrey).name()));
        button->setEnabled(!busy);
    };
    paint(card.prepared, true, sectionAttendanceGreen);
    paint(card.unprepared, false, sectionAttendanceRed);
}

// Derives the date, buttons, error line and counts from the current state, so it can be called
// after a change of any kind. The cards are not touched; callers refresh those separately.
void SectionAttendancePage::refreshControls()
{
    const bool busy = m_saving || m_dayLoading;
    const bool empty = m_students.isEmpty();
    m_dateButton->setText(selectedDateText());
    m_dateButton->setEnabled(!busy);
    m_pdfButton->setEnabled(!m_exporting && !empty);
    m_pdfButton->setVisible(!m_exporting);
    m_pdfSpinner->setVisible(m_exporting);
    const bool dayReadable = m_dayError.isEmpty();
    // An unreadable day blocks saving, because the marks on screen would then be defaults and not
    // the stored ones.
    m_saveButton->setEnabled(!busy && !empty && dayReadable);
    m_allPresentButton->setEnabled(!busy && !empty && dayReadable);
    m_busyBar->setVisible(busy);
    m_dayErrorLabel->setText(dayReadable ? QString() : u"تعذر تحميل حضور هذا اليوم: "_s + m_dayError);
    m_dayErrorLabel->setVisible(!dayReadable && !m_dayLoading);

    int present = 0, absent = 0, excused = 0, prepared = 0;
    // Counts the students on the roster and not the entries of m_status, so records of students no
    // longer listed are left out. Each comparison adds 0 or 1; an unknown word adds to none of the
    // three statuses.
    for (const NorvoDoc &student : std::as_const(m_students)) {
        const QString status = statusOf(student.id);
        present += status == LessonAttendance::present;
        absent += status == LessonAttendance::absent;
        excused += status == LessonAttendance::excused;
        prepared += isPrepared(student.id);
    }
    m_tiles.value(LessonAttendance::present)->setText(QString::number(present));
    m_tiles.value(LessonAttendance::absent)->setText(QString::number(absent));
    m_tiles.value(LessonAttendance::excused)->setText(QString::number(excused));
    m_tiles.value(LessonAttendance::prepared)->setText(QString::number(prepared));
    // Whoever is not prepared counts here, whatever the status: of 20 students with 12 prepared
    // the tile shows 8, absent and excused ones included.
    m_tiles.value(LessonAttendance::unprepared)->setText(QString::number(m_students.size() - prepared));
}

// The cards need no refresh, since their state does not depend on a running export.
void SectionAttendancePage::setExporting(bool exporting)
{
    m_exporting = exporting;
    refreshControls();
}

QCoro::Task<> SectionAttendancePage::saveAttendance(QList<NorvoDoc> students)
{
    // Besides the overlap checks, a day that failed to load is refused, as saving it would write
    // default marks over stored ones.
    if (students.isEmpty() || m_saving || m_dayLoading || !m_dayError.isEmpty())
        co_return;
    QPointer self(this);
    // Set before the refreshes, which lock the controls and cards by it. The setters check it too,
    // so the marks can't change while they are being written.
    m_saving = true;
    refreshControls();
    for (const NorvoDoc &student : std::as_const(students))
        refreshCard(student.id);

    // The writes go on after the screen has closed: they use these copies only.
    const QString teacherId = NorvoDocumentStore::currentUserId();
    // Lesson, day and marks are taken together before the first wait, so the rows of one save
    // belong to the same state.
    const LessonAttendance::Lesson lessonNow = lesson();
    const QString day = selectedDateText();
    const QHash<QString, QString> status = m_status;
    const QHash<QString, bool> prepared = m_prepared;
    // Taken once, so the rows of one save share the same time.
    const QString savedAt = NorvoClock::isoNow();
    QString failure;
    // The rows are written one after another, and the first failure ends the loop. If the 11th of
    // 30 fails, the first 10 stay stored and the other 20 are not written.
    for (const NorvoDoc &student : std::as_const(students)) {
        try {
            const QString id = LessonAttendance::recordId(teacherId, lessonNow, day, student.id);
            const QVariantMap row = LessonAttendance::row(teacherId, lessonNow, day, student.id, student.data,
                                                          status.value(student.id, LessonAttendance::present),
                                                          prepared.value(student.id, false), savedAt);
            co_await NorvoDocumentStore::set(LessonAttendance::collection, id, row, true);
        } catch (const std::exception &e) {
            failure = NorvoWidgetKit::errorText(e);
            qDebug().noquote() << "SectionAttendancePage:" << failure;
            break;
        }
    }
    // The rows have been dealt with by now; just the message, the reload and the signal are
    // skipped when the page has closed.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تم حفظ الحضور والتحضير بتاريخ "_s + day);
        m_saving = false; // the reload takes the screen over as a day load
        co_await _loadAttendanceForSelectedDate();
        if (!self)
            co_return;
    } else {
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الحفظ: "_s + failure);
    }
    // Needed for the failure path, where the marks stay on screen for another attempt. After a
    // success the flag was already cleared before the reload.
    m_saving = false;
    refreshControls();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        refreshCard(it.key());
    // Sent after success and failure alike, but not when the guard at the top turned the save
    // away.
    emit saveEnded();
}

QCoro::Task<> SectionAttendancePage::_showPdfOptions(QList<NorvoDoc> students)
{
    // The students are those listed at the click, and the chosen report uses this list even if the
    // roster changes while the sheet is open.
    if (m_exporting || students.isEmpty())
        co_return;
    QPointer self(this);
    auto *content = new QWidget;
    content->setObjectName(u"attendancePdfChooser"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *handle = new QFrame(content);
    handle->setObjectName(u"attendancePdfChooserHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #D3DCE5; border-radius: 2px;"_s);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    QLabel *title = NorvoWidgetKit::label(u"اختيار نوع التقرير"_s, u"attendancePdfChooserTitle"_s, content);
    title->setFont(NorvoWidgetKit::sized(title->font(), 19, QFont::Bold));
    layout->addWidget(title);
    layout->addWidget(sectionAttendanceChoice(u"attendancePdfDay"_s, QStyle::SP_FileDialogContentsView, u"اليوم فقط"_s,
                                              u"الحضور والتحضير للتاريخ المختار"_s, u"day"_s, content));
    layout->addWidget(sectionAttendanceChoice(u"attendancePdfAllDays"_s, QStyle::SP_FileDialogDetailedView,
                                              u"جميع الأيام"_s, u"ملخص حضور وغياب وإجازات كل طالب"_s, u"all"_s, content));

    const QVariant choice = co_await NorvoBottomSheet::show(this, content);
    if (!self)
        co_return;
    // A result that is neither word exports nothing; an empty QVariant reads as an empty text and
    // so falls through both tests.
    if (choice.toString() == u"day"_s)
        co_await _exportDailyPdf(students);
    else if (choice.toString() == u"all"_s)
        co_await _exportAllDaysPdf(students);
}

QCoro::Task<> SectionAttendancePage::_exportDailyPdf(QList<NorvoDoc> students)
{
    // The work is wrapped in a function so that it runs inside _exportSheet, under its busy state
    // and its error handling. It reads the marks on the screen, so changes not yet saved appear in
    // the sheet. It does not wait for anything, so the page can't disappear halfway through.
    std::function<QCoro::Task<std::pair<QString, QByteArray>>()> sheet =
        [this, students]() -> QCoro::Task<std::pair<QString, QByteArray>> {
        QList<AttendanceDocuments::DayLine> lines;
        for (const NorvoDoc &student : std::as_const(students))
            lines << AttendanceDocuments::DayLine{RecordText::of(student.data, u"fullName"_s), statusOf(student.id),
                                                  isPrepared(student.id)};
        const QString day = selectedDateText();
        co_return std::pair{AttendanceDocuments::daySheetFileName(m_lessonTitle, day),
                            AttendanceDocuments::daySheet(m_lessonTitle, day, lines)};
    };
    co_await _exportSheet(std::move(sheet));
}

// Unlike the day sheet this one reads the stored rows, so unsaved marks are not in it.
QCoro::Task<> SectionAttendancePage::_exportAllDaysPdf(QList<NorvoDoc> students)
{
    std::function<QCoro::Task<std::pair<QString, QByteArray>>()> sheet =
        [this, students]() -> QCoro::Task<std::pair<QString, QByteArray>> {
        // The query is made without a day and so is not limited to the selected one. Everything
        // needed from the page is copied before the wait, as the page may be gone afterwards.
        const QVariantMap equals = LessonAttendance::query(lesson());
        const QSet<QString> allowed = m_allowedTeacherIds;
        const QString title = m_lessonTitle;
        const QList<NorvoDoc> rows = co_await NorvoDocumentStore::docsWhere(LessonAttendance::collection, equals);
        QList<QVariantMap> data;
        data.reserve(rows.size());
        for (const NorvoDoc &row : rows)
            data << row.data;
        QStringList ids;
        for (const NorvoDoc &student : std::as_const(students))
            ids << student.id;
        const QHash<QString, AttendanceDocuments::Counts> counts = AttendanceDocuments::countDays(data, ids, allowed);
        QList<AttendanceDocuments::SummaryLine> lines;
        // One line per listed student, in list order. A student for whom countDays returned no
        // entry gets a default Counts and still appears.
        for (const NorvoDoc &student : std::as_const(students))
            lines << AttendanceDocuments::SummaryLine{RecordText::of(student.data, u"fullName"_s), counts.value(student.id)};
        co_return std::pair{AttendanceDocuments::allDaysFileName(title), AttendanceDocuments::allDaysSheet(title, lines)};
    };
    co_await _exportSheet(std::move(sheet));
}

// Runs one export from making the bytes to the end of layoutPdf. The function is taken by value
// because its captures must outlive the coroutine it starts; it stays in this frame while that
// task is awaited.
QCoro::Task<> SectionAttendancePage::_exportSheet(std::function<QCoro::Task<std::pair<QString, QByteArray>>()> sheet)
{
    // Checked again although _showPdfOptions did so, because the chooser was open in between and
    // another export may have begun.
    if (m_exporting)
        co_return;
    QPointer self(this);
    setExporting(true);
    try {
        auto making = sheet();
        const std::pair<QString, QByteArray> made = co_await std::move(making);
        const QByteArray bytes = made.second;
        const QString fileName = made.first;
        // The document is finished before the output opens, so the builder returns the same bytes
        // for whatever page format it is asked for.
        const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> { co_return bytes; };
        co_await NorvoPdfOutput::layoutPdf(fileName, builder);
    } catch (const std::exception &e) {
        // The failure may arrive after the page has closed, when there is nothing left to show the
        // message on.
        if (self)
            NorvoSnackBar::show(this, u"فشل إنشاء التقرير: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the PDF button comes back in both cases.
    setExporting(false);
    emit exportEnded();
}
