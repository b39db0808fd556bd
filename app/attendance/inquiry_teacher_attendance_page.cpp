/*
 * Two independent sources feed the screen: a single read of the users documents gives the cards,
 * and the live watch gives the records that fill them. Either may come first, so showTeachers and
 * showEntries both end in refreshCards, which joins them by teacher id and the selected day's key.
 * Card buttons call the closures made in actionsFor; after a write, a card changes when the watch
 * delivers a new list, not by the action itself. Both reports pass through _preview and share its
 * busy flag. Coroutines that use the page after a wait hold a QPointer to it and test that first.
 */
#include "attendance/inquiry_teacher_attendance_page.h"

#include "attendance/teacher_attendance_day_picker.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_date_range_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QCoroTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Sort key of a lesson map. A lessonIndex that is missing or not a number counts as 0 and so goes
// ahead of lesson 1; 2.7 becomes 2 and ties with a plain 2.
int inquiryLessonNumber(const QVariantMap &lesson)
{
    const QVariant index = lesson.value(u"lessonIndex"_s);
    return NorvoDocumentValues::isNumber(index) ? int(index.toDouble()) : 0; // a fraction is cut off
}

// A button showing a small caption over its value (the value label is handed back).
QPushButton *inquiryCaptionButton(const QString &name, const QString &caption, QLabel **value, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    DovraneTheme::setVariant(button, u"outlined"_s);
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(1);
    QLabel *captionLabel = NorvoWidgetKit::centredLabel(caption, name + u"Caption"_s, button);
    captionLabel->setFont(NorvoWidgetKit::scaled(captionLabel->font(), 0.8));
    captionLabel->setStyleSheet(u"color: #5B6B7B;"_s);
    *value = NorvoWidgetKit::centredLabel(QString(), name + u"Text"_s, button);
    (*value)->setFont(NorvoWidgetKit::bold((*value)->font()));
    for (QLabel *label : {captionLabel, *value}) {
        // The labels lie over the button; with this attribute mouse events go to the button
        // beneath instead of to them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // A push button takes its size hint from its own text and icon, both empty here, and not from
    // a layout inside it. Without this minimum the two labels could be squeezed.
    button->setMinimumHeight(column->sizeHint().height());
    return button;
}

QProgressBar *inquirySpinner(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // A range of 0 to 0 makes Qt draw a moving busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(220);
    return bar;
}

} // namespace

// The selected day starts as today in local time. The report period is derived from it once, here;
// picking another day later leaves the period alone.
InquiryTeacherAttendancePage::InquiryTeacherAttendancePage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_selectedDay(NorvoClock::now().toLocalTime().date())
{
    setObjectName(u"inquiryTeacherAttendancePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // The default period runs to the first of next month, that day included.
    m_reportStart = QDate(m_selectedDay.year(), m_selectedDay.month(), 1);
    // addMonths carries the year over: opened on 15 December 2024, the period is 1 December 2024
    // to 1 January 2025.
    m_reportEnd = m_reportStart.addMonths(1);

    QHBoxLayout *bar = DovranePageBar::create(this, u"استعلامات - "_s + m_schoolName, u"inquiryAttendance"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_loading = inquirySpinner(u"inquiryAttendanceLoading"_s, body);
    bodyLayout->addWidget(m_loading, 1, Qt::AlignCenter);

    m_content = new QWidget(body);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // Hidden until showTeachers swaps it for the indicator, so the pickers and the summary button
    // cannot be pressed before the teachers are known.
    m_content->hide();
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(16, 8, 16, 0);
    contentLayout->setSpacing(10);

    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    QPushButton *dateButton = inquiryCaptionButton(u"inquiryAttendanceDate"_s, u"تاريخ التسجيل"_s, &m_dateText, m_content);
    // The coroutine begins when _pickDate is called; the callback is empty because nothing is left
    // to do once it ends.
    connect(dateButton, &QPushButton::clicked, this, [this] { QCoro::connect(_pickDate(), this, [] {}); });
    QPushButton *rangeButton =
        inquiryCaptionButton(u"inquiryAttendanceRange"_s, u"مدة التقرير"_s, &m_rangeText, m_content);
    connect(rangeButton, &QPushButton::clicked, this, [this] { QCoro::connect(_pickReportRange(), this, [] {}); });
    pickers->addWidget(dateButton, 1);
    pickers->addWidget(rangeButton, 1);
    contentLayout->addLayout(pickers);

    m_summaryButton = new QPushButton(m_content);
    m_summaryButton->setObjectName(u"inquiryAttendanceSummaryPdf"_s);
    DovraneTheme::setVariant(m_summaryButton, u"filled"_s);
    auto *summaryRow = new QHBoxLayout(m_summaryButton);
    summaryRow->setContentsMargins(12, 6, 12, 6);
    summaryRow->setSpacing(8);
    m_summaryIcon = new QLabel(m_summaryButton);
    m_summaryIcon->setObjectName(u"inquiryAttendanceSummaryPdfIcon"_s);
    m_summaryIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(20, 20));
    m_summaryRing = new DovraneBusyRing(Qt::white, 20, 2.4, m_summaryButton);
    m_summaryRing->setObjectName(u"inquiryAttendanceSummaryPdfRing"_s);
    m_summaryText = NorvoWidgetKit::boldLabel(QString(), m_summaryButton);
    m_summaryText->setObjectName(u"inquiryAttendanceSummaryPdfText"_s);
    m_summaryText->setStyleSheet(u"color: white;"_s);
    summaryRow->addStretch(1);
    // The element type is spelled out because the three pointers have different types and the loop
    // could not deduce a common one.
    for (QWidget *part : std::initializer_list<QWidget *>{m_summaryIcon, m_summaryRing, m_summaryText}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        summaryRow->addWidget(part);
    }
    summaryRow->addStretch(1);
    // The members are read at the press and copied into the coroutine's parameters, so a live list
    // that arrives during the build does not change the report under way.
    connect(m_summaryButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(_printSummary(m_teachers, m_entries), this, [] {}); });
    contentLayout->addWidget(m_summaryButton);

    // m_list receives the layout of the scrolled column; showTeachers clears and refills it.
    QScrollArea *scroll =
        DovraneScrollList::column(u"inquiryAttendanceList"_s, QMargins(0, 4, 0, 16), 10, &m_list, m_content);
    contentLayout->addWidget(scroll, 1);
    bodyLayout->addWidget(m_content, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.86, this), 1);
    // m_teachers is still empty, so this first call leaves the summary button disabled while it
    // fills in the date texts.
    refreshHeader();

    // Every day of the school, live while the screen is open; the cards show the selected one.
    m_watch = DovraneTeacherAttendanceService::watchSchool(m_schoolId);
    // The page is the context object of both connections: Qt drops them when it is destroyed, so
    // the captured pointer is not used after that.
    connect(m_watch.data(), &DovraneTeacherAttendanceWatch::entries, this,
            [this](const QList<DovraneTeacherAttendanceEntry> &entries) { showEntries(entries); });
    connect(m_watch.data(), &DovraneTeacherAttendanceWatch::error, this,
            [this](const QString &message) { showLiveError(message); });
    // A QCoro task runs at once up to its first real wait, so showTeachers might run inside this
    // call. It therefore comes after the widgets it fills have been created.
    QCoro::connect(_loadTeachers(), this, [] {});
}

InquiryTeacherAttendancePage::~InquiryTeacherAttendancePage() = default;

// The single id goes first and the list adds only what is not there yet: schoolId " s1 " with
// schoolIds s1 and s2 gives s1, s2. A blank schoolId adds nothing.
QStringList InquiryTeacherAttendancePage::schoolIdsOf(const QVariantMap &record)
{
    QStringList ids;
    const QString single = RecordText::of(record, u"schoolId"_s).trimmed();
    if (!single.isEmpty())
        ids << single;
    for (const QString &id : RecordText::texts(record, u"schoolIds"_s)) {
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

QList<InquiryTeacher> InquiryTeacherAttendancePage::teachersOf(const QList<QVariantMap> &users, const QString &schoolId)
{
    QList<InquiryTeacher> teachers;
    // Index of each id in teachers while that list is in document order. Sorting makes the indexes
    // stale, so it has to wait until the loop is done. With t1 "Samir", t2 "Amal", t1 "Basim", the
    // third document overwrites index 0 and the result is Amal, Basim.
    QHash<QString, qsizetype> positions;
    for (const QVariantMap &user : users) {
        if (RecordText::of(user, u"role"_s).trimmed() != u"teacher"_s || NorvoDocumentValues::isSoftDeleted(user)
            || RecordText::isFalse(user, u"isActive"_s))
            continue;
        // A teacher archived for this school is left out even if the school is still among the
        // ids; being archived for another school does not matter.
        if (!schoolIdsOf(user).contains(schoolId) || RecordText::texts(user, u"archivedSchoolIds"_s).contains(schoolId))
            continue;
        // The document id is preferred and uid stands in for it. A user with neither is dropped,
        // since this id keys m_cards and is matched with the teacherId of the records.
        const QString id = RecordText::of(RecordText::valueOr(user, u"_documentId"_s, user.value(u"uid"_s))).trimmed();
        if (id.isEmpty())
            continue;
        // fullName is preferred over name; when both are null the card gets a general word for a
        // teacher as its title.
        const QVariant name = RecordText::valueOr(user, u"fullName"_s, user.value(u"name"_s));
        const InquiryTeacher teacher{id, NorvoDocumentValues::isNullValue(name) ? u"مدرس"_s : RecordText::of(name)};
        if (positions.contains(id)) {
            teachers[positions.value(id)] = teacher; // a later document of the same id renames
        } else {
            positions.insert(id, teachers.size());
            teachers << teacher;
        }
    }
    std::stable_sort(teachers.begin(), teachers.end(),
                     [](const InquiryTeacher &a, const InquiryTeacher &b) { return a.name < b.name; });
    return teachers;
}

QString InquiryTeacherAttendancePage::_dayName(const QDate &day)
{
    // Qt numbers weekdays from Monday = 1 to Sunday = 7, so the list must start with Monday: a
    // Friday is 5 and takes index 4. An invalid date has weekday 0, which would give index -1,
    // hence the check.
    static const QStringList names{u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                   u"الجمعة"_s,  u"السبت"_s,    u"الأحد"_s};
    return day.isValid() ? names.at(day.dayOfWeek() - 1) : QString();
}

QList<QVariantMap> InquiryTeacherAttendancePage::lessonsOf(const QList<QVariantMap> &scheduleRows,
                                                           const QString &teacherId, const QDate &day)
{
    // Rows are matched by this text, so the spelling in _dayName must equal the one stored in the
    // schedule rows; a row that differs in one letter yields no lesson.
    const QString dayName = _dayName(day);
    QList<QVariantMap> lessons;
    for (const QVariantMap &row : scheduleRows) {
        // A row's teacher is its teacherId; rows without one name their owner.
        if (RecordText::of(RecordText::valueOr(row, u"teacherId"_s, row.value(u"ownerId"_s))).trimmed() != teacherId
            || RecordText::of(row, u"dayName"_s) != dayName)
            continue;
        const QVariant start = RecordText::valueOr(row, u"startTimeText"_s, row.value(u"timeText"_s));
        // lessonIndex is copied as it is, because the sort key tests whether it is a number; the
        // other fields are turned into text.
        lessons << QVariantMap{{u"subject"_s, RecordText::of(row, u"subject"_s)},
                               {u"gradeName"_s, RecordText::of(row, u"gradeName"_s)},
                               {u"sectionName"_s, RecordText::of(row, u"sectionName"_s)},
                               {u"lessonIndex"_s, row.value(u"lessonIndex"_s)},
                               {u"startTimeText"_s, RecordText::of(start)},
                               {u"endTimeText"_s, RecordText::of(row, u"endTimeText"_s)}};
    }
    // Stable, so lessons with the same number keep the order of the schedule rows.
    std::stable_sort(lessons.begin(), lessons.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return inquiryLessonNumber(a) < inquiryLessonNumber(b);
    });
    return lessons;
}

// --- Loading and the live record

QCoro::Task<> InquiryTeacherAttendancePage::_loadTeachers()
{
    // The page may be destroyed during the read, so the pointer is taken before the wait and
    // tested after it. The error path needs no test because it touches no member.
    QPointer self(this);
    const QString schoolId = m_schoolId;
    QList<QVariantMap> users;
    try {
        users = co_await NorvoDocumentStore::all(u"users"_s);
    } catch (const std::exception &e) {
        // The indicator stays: the list is read again when the screen is opened again.
        qDebug().noquote() << "InquiryTeacherAttendancePage:" << "teachers unreadable:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_teachers = teachersOf(users, schoolId);
    m_teachersLoaded = true;
    showTeachers();
}

void InquiryTeacherAttendancePage::showTeachers()
{
    m_loading->hide();
    m_content->show();
    // The layout and the map are emptied together, so that m_cards holds just the cards created
    // below.
    NorvoWidgetKit::clearLayout(m_list);
    m_cards.clear();
    if (m_teachers.isEmpty()) {
        m_list->addWidget(NorvoWidgetKit::centredLabel(u"لا يوجد مدرسون في هذه المدرسة"_s, u"inquiryAttendanceEmpty"_s,
                                                       nullptr));
    }
    for (const InquiryTeacher &teacher : std::as_const(m_teachers)) {
        auto *card = new InquiryTeacherAttendanceCard(teacher, actionsFor(teacher));
        m_cards.insert(teacher.id, card);
        m_list->addWidget(card);
    }
    // The stretch takes up spare height and keeps a short list at the top.
    m_list->addStretch(1);
    refreshHeader();
    // Applies a live list that arrived while there were no cards yet.
    refreshCards();
}

void InquiryTeacherAttendancePage::showEntries(QList<DovraneTeacherAttendanceEntry> entries)
{
    // The list is stored whole, with all its days. That lets _pickDate show another day, and the
    // reports cover a period, without a new read.
    m_entries = std::move(entries);
    m_liveShown = true;
    refreshCards();
}

void InquiryTeacherAttendancePage::showLiveError(const QString &message)
{
    qDebug().noquote() << "InquiryTeacherAttendancePage:" << "live list failed:" << message;
    // Dropping the flag returns the cards to the unrecorded state, while m_entries keeps the last
    // good list. The next list from the watch sets the flag again.
    m_liveShown = false;
    refreshCards();
}

void InquiryTeacherAttendancePage::refreshCards()
{
    // Indexed once by teacher id, so that each card needs one lookup instead of a pass over the
    // records of all days.
    QHash<QString, DovraneTeacherAttendanceEntry> ofDay;
    if (m_liveShown) {
        const QString key = DovraneTeacherAttendanceService::dateKey(m_selectedDay);
        for (const DovraneTeacherAttendanceEntry &entry : std::as_const(m_entries)) {
            if (entry.dateKey == key)
                ofDay.insert(entry.teacherId, entry); // a later entry of the same teacher wins
        }
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!it.value())
            continue;
        const auto found = ofDay.constFind(it.key());
        // A teacher without a record that day gets nullopt, which also wipes what the card showed
        // for the previously selected day.
        it.value()->setEntry(found == ofDay.cend() ? std::nullopt : std::optional(found.value()));
    }
}

void InquiryTeacherAttendancePage::refreshHeader()
{
    // 5 March 2024 reads 2024/03/05.
    m_dateText->setText(QString::number(m_selectedDay.year()) + m_selectedDay.toString(u"/MM/dd"_s));
    // Digits alone would read left to right: the mark puts the first day at the right.
    m_rangeText->setText(u"\u200F"_s + m_reportStart.toString(u"dd/MM"_s) + u" - "_s + m_reportEnd.toString(u"dd/MM"_s));
    m_summaryText->setText(m_busy ? u"جاري إنشاء PDF..."_s : u"PDF ملخص جميع المدرسين"_s);
    m_summaryIcon->setVisible(!m_busy);
    m_summaryRing->setVisible(m_busy);
    m_summaryRing->setRunning(m_busy);
    // Disabled before the teachers have loaded, in a school without teachers, and while a document
    // is being built.
    m_summaryButton->setEnabled(!m_busy && !m_teachers.isEmpty());
}

// m_busy is changed here only, so the flag and the look of the summary button stay in step.
void InquiryTeacherAttendancePage::setBusy(bool busy)
{
    m_busy = busy;
    refreshHeader();
}

// --- The day's actions

InquiryTeacherAttendanceCard::Actions InquiryTeacherAttendancePage::actionsFor(const InquiryTeacher &teacher)
{
    // Each call takes the day selected when it is pressed.
    InquiryTeacherAttendanceCard::Actions actions;
    // These closures are not coroutines: they pass copies to one and return its task. The called
    // coroutines of this page take the teacher by value, so their work can go on after the card
    // and its closures are gone.
    actions.checkIn = [this, teacher] {
        return DovraneTeacherAttendanceService::checkIn(m_selectedDay, m_schoolId, teacher.id, teacher.name);
    };
    actions.checkOut = [this, teacher] {
        return DovraneTeacherAttendanceService::checkOut(m_selectedDay, m_schoolId, teacher.id, teacher.name);
    };
    actions.absent = [this, teacher] { return _markAbsent(teacher); };
    actions.leave = [this, teacher] {
        return DovraneTeacherAttendanceService::setStatus(m_selectedDay, m_schoolId, u"leave"_s, teacher.id,
                                                         teacher.name);
    };
    actions.clear = [this, teacher] { return _clearTeacherDay(teacher); };
    actions.pdf = [this, teacher] { return _printTeacher(teacher, m_entries); };
    return actions;
}

// The schedule is read before anything is written, so if that read fails no absence is recorded.
// Failures are caught here to give a message of their own and therefore do not reach the card's
// _run.
QCoro::Task<> InquiryTeacherAttendancePage::_markAbsent(InquiryTeacher teacher)
{
    QPointer self(this);
    // Day and school are fixed before the first wait. Picking another day meanwhile does not move
    // the record, and the write needs no member, so it goes on even if the page has closed.
    const QDate day = m_selectedDay;
    const QString schoolId = m_schoolId;
    try {
        const QList<QVariantMap> lessons = co_await _teacherLessons(teacher.id, day);
        co_await DovraneTeacherAttendanceService::setStatus(day, schoolId, u"absent"_s, teacher.id, teacher.name,
                                                            lessons);
        if (!self)
            co_return;
        NorvoSnackBar::show(this, lessons.isEmpty()
                                      ? u"تم تسجيل الغياب - لا توجد حصص بالجدول لهذا اليوم"_s
                                      : u"تم تسجيل الغياب وربط "_s + QString::number(lessons.size()) + u" حصة من الجدول"_s);
    } catch (const std::exception &e) {
        qDebug().noquote() << "InquiryTeacherAttendancePage:" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::show(this, u"تعذر تسجيل الغياب: "_s + NorvoWidgetKit::errorText(e));
    }
}

// m_schoolId is read before the wait, and lessonsOf is static, so nothing after the wait depends
// on the page. The query narrows by school; teacher and weekday are filtered in lessonsOf.
QCoro::Task<QList<QVariantMap>> InquiryTeacherAttendancePage::_teacherLessons(QString teacherId, QDate day)
{
    QVariantMap ofSchool;
    ofSchool.insert(u"schoolId"_s, m_schoolId);
    const QList<QVariantMap> rows = co_await NorvoDocumentStore::where(u"schedules"_s, std::move(ofSchool));
    co_return lessonsOf(rows, teacherId, day);
}

// Nothing is caught here: a failed deletion passes to the card's _run, which reports it, and the
// closing message is skipped.
QCoro::Task<> InquiryTeacherAttendancePage::_clearTeacherDay(InquiryTeacher teacher)
{
    QPointer self(this);
    const QString text = u"سيتم حذف تسجيل "_s + teacher.name
                         + u" لهذا اليوم بالكامل، بما في ذلك الحالة ووقت الدخول ووقت الخروج وحصص الغياب، ويعود إلى "_s
                         + u"\"غير محدد\"."_s;
    const bool confirmed = co_await NorvoDialogs::confirm(this, u"إلغاء التسجيل بالكامل؟"_s, text, u"إلغاء التسجيل"_s,
                                                          u"تراجع"_s, {}, u"inquiryClearDialog"_s);
    if (!self || !confirmed)
        co_return;
    co_await DovraneTeacherAttendanceService::clearStatus(m_selectedDay, m_schoolId, teacher.id);
    if (!self)
        co_return;
    NorvoSnackBar::show(this, u"تم حذف تسجيل "_s + teacher.name + u" بالكامل لهذا اليوم"_s);
}

QCoro::Task<> InquiryTeacherAttendancePage::_pickDate()
{
    QPointer self(this);
    const std::optional<QDate> chosen = co_await TeacherAttendanceDayPicker::pick(this, m_selectedDay);
    // A dismissed picker gives no date and leaves the selection as it was.
    if (!self || !chosen)
        co_return;
    m_selectedDay = *chosen;
    refreshHeader();
    refreshCards();
}

QCoro::Task<> InquiryTeacherAttendancePage::_pickReportRange()
{
    QPointer self(this);
    NorvoDateRangePicker::Options options;
    options.initialStart = m_reportStart;
    options.initialEnd = m_reportEnd;
    // The period has the same limits as the day picker, so both offer the same span of dates.
    options.first = TeacherAttendanceDayPicker::firstDay();
    options.last = TeacherAttendanceDayPicker::lastDay();
    options.helpText = u"تحديد مدة التقرير"_s;
    options.cancelText = u"إلغاء"_s;
    options.confirmText = u"اعتماد"_s;
    options.saveText = u"اعتماد"_s;
    const auto chosen = co_await NorvoDateRangePicker::pick(this, options);
    if (!self || !chosen)
        co_return;
    m_reportStart = chosen->first;
    m_reportEnd = chosen->second;
    // Only the header shows the period; the cards depend on the selected day and need no refresh.
    refreshHeader();
}

// --- The two documents

QCoro::Task<> InquiryTeacherAttendancePage::_printTeacher(InquiryTeacher teacher,
                                                          QList<DovraneTeacherAttendanceEntry> entries)
{
    // Named locals only in the awaited call (GCC 12 mishandles temporaries there).
    const std::function<QByteArray()> build = [this, teacher, entries] {
        return InquiryTeacherAttendancePdf::_teacherPdf(m_schoolName, m_reportStart, m_reportEnd, teacher, entries);
    };
    // The name carries the teacher's id, unlike the title, which shows the name.
    const QString fileName = InquiryTeacherAttendancePdf::teacherFileName(teacher.id, m_reportStart, m_reportEnd);
    const QString title = u"سجل "_s + teacher.name;
    const QString failure = u"تعذر إنشاء PDF المدرس: "_s;
    co_await _preview(build, fileName, title, failure);
}

QCoro::Task<> InquiryTeacherAttendancePage::_printSummary(QList<InquiryTeacher> teachers,
                                                          QList<DovraneTeacherAttendanceEntry> entries)
{
    // Building is put off until _preview calls this, so a press during another build costs no
    // rendering. It reads members of the page, which is why _preview checks that the page exists
    // before the call.
    const std::function<QByteArray()> build = [this, teachers, entries] {
        return InquiryTeacherAttendancePdf::_summaryPdf(m_schoolName, m_reportStart, m_reportEnd, teachers, entries);
    };
    const QString fileName = InquiryTeacherAttendancePdf::summaryFileName(m_schoolId, m_reportStart, m_reportEnd);
    const QString title = u"ملخص حضور المدرسين"_s;
    const QString failure = u"تعذر إنشاء ملخص المدرسين: "_s;
    co_await _preview(build, fileName, title, failure);
}

QCoro::Task<> InquiryTeacherAttendancePage::_preview(std::function<QByteArray()> build, QString fileName,
                                                     QString title, QString failure)
{
    // There is no wait between this test and setBusy, so two presses in a row cannot both get
    // through. The second one is dropped, not queued.
    if (m_busy)
        co_return;
    QPointer self(this);
    setBusy(true);
    try {
        // Even a zero delay goes back to the event loop once. Without it build(), which runs on
        // this same thread, would block the repaint.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the busy button shows before the build
        if (!self)
            co_return;
        const QByteArray bytes = build();
        co_await NorvoPdfOutput::previewBytes(bytes, fileName, title);
    } catch (const std::exception &e) {
        qDebug().noquote() << "InquiryTeacherAttendancePage:" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::show(this, failure + NorvoWidgetKit::errorText(e));
    }
    // Reached after success and after a caught failure alike, so the button does not stay disabled
    // after an error.
    if (self)
        setBusy(false);
}
