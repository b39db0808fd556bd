/*
 * Shows a student's weekly timetable or the exam panel, one at a time, in a shared body under two
 * mode buttons. In weekly mode a live stream of timetable records feeds showList(), which picks
 * the newest record matching the student's profile, and rebuildWeekly() then draws the error,
 * loading, empty or timetable view from the stored state. Static helpers turn a record into lesson
 * texts, times, active lessons and rest days, and fillDay() lays them out for the chosen day.
 * Pointers into the body are cleared before its layout is, because a rebuild discards those
 * widgets.
 */
#include "student/pages/student_schedule_page.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/pages/student_exam_schedule_panel.h"
#include "student/pages/student_schedule_entrance.h"
#include "student/utils/student_visuals.h"
#include "timetables/timetable_records.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace StudentPortal {

namespace {

const QString kStudentScheduleCollection = u"student_schedules"_s;
// Stands for "no section" in stored records; _matches() treats it the same as a blank section
// name.
const QString kStudentScheduleNoSection = u"بدون شعبة"_s;
// Half a breath: the badge doubles it, so one full cycle of growing and shrinking takes 2700 ms.
constexpr int kStudentSchedulePulseMs = 1350;
constexpr QRgb kStudentScheduleGreen = 0xFF2E7D32;
constexpr QRgb kStudentScheduleGrey = 0xFF8A94A6;

// Trimmed, so stray blanks around a stored value cannot make two equal names or ids differ when
// _matches() compares them.
QString studentScheduleText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The header's calendar badge, breathing between 0.97 and 1.03 of its size: painted, so that no
// graphics effect is needed inside the screen.
class StudentSchedulePulseBadge : public QWidget
{
public:
    StudentSchedulePulseBadge(const QIcon &icon, QColor colour, int side, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_colour(colour), m_side(side)
    {
        setObjectName(u"studentSchedulePulse"_s);
        // Sized for the largest moment of the pulse, so the painted box is not cut. A side of 50
        // gives 51.5, rounded up to 52, plus 2, so 54.
        setFixedSize(int(std::ceil(side * 1.03)) + 2, int(std::ceil(side * 1.03)) + 2);
        m_pulse.setDuration(kStudentSchedulePulseMs * 2);
        // The cycle ends at the size it began with, so the endless loop has no visible jump where
        // it restarts.
        m_pulse.setKeyValueAt(0.0, 0.97);
        m_pulse.setKeyValueAt(0.5, 1.03);
        m_pulse.setKeyValueAt(1.0, 0.97);
        m_pulse.setEasingCurve(QEasingCurve::InOutSine);
        m_pulse.setLoopCount(-1);
        QObject::connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_pulse.start();
    }

    bool isPulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is computed from the current scale on each paint, and the widget itself never
        // resizes, so the header's layout stays still while the badge breathes. Full size is the
        // fallback when the animation has no value yet.
        const qreal scale = m_pulse.currentValue().isValid() ? m_pulse.currentValue().toReal() : 1.0;
        const qreal side = m_side * scale;
        const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        QColor tint = m_colour;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, side * 0.34, side * 0.34);
        const qreal iconSide = side * 0.54;
        const QRectF iconBox(box.center() - QPointF(iconSide / 2, iconSide / 2), QSizeF(iconSide, iconSide));
        painter.drawPixmap(iconBox.toRect(),
                           DovraneIconBadge::tintedPixmap(m_icon, iconBox.size(), m_colour, devicePixelRatioF()));
    }

private:
    const QIcon m_icon;
    const QColor m_colour;
    const int m_side;
    QVariantAnimation m_pulse;
};

// A small clock face for the lesson's time.
QPixmap studentScheduleClockPixmap(int side, qreal devicePixelRatio)
{
    // Allocated in device pixels but drawn in logical ones: side 14 at a ratio of 2 gives 28 by 28
    // pixels, while the drawing below still works in units of 14. Without the ratio set on the
    // pixmap, the clock would come out blurred or at the wrong size on dense screens.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(kStudentScheduleGrey), side / 9.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF face(side * 0.1, side * 0.1, side * 0.8, side * 0.8);
    painter.drawEllipse(face);
    // The hands run from the centre straight up and to the right, the upright one longer (0.28 of
    // the side against 0.22).
    painter.drawLine(face.center(), face.center() - QPointF(0, side * 0.28));
    painter.drawLine(face.center(), face.center() + QPointF(side * 0.22, 0));
    return pixmap;
}

} // namespace

StudentSchedulePage::StudentSchedulePage(QVariantMap profile, QString examScheduleId, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_examScheduleId(std::move(examScheduleId))
{
    setObjectName(u"studentSchedulePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // The opening day is taken from the local date once, here. Later rebuilds keep m_day, so a new
    // list from the stream does not move the student off the day they chose.
    m_day = todayIndex(NorvoClock::now().toLocalTime().date());

    auto *bar = DovranePageBar::create(this, u"جدولي الدراسي"_s, u"studentSchedule"_s);

    auto *modes = new QHBoxLayout;
    modes->setContentsMargins(16, 8, 16, 4);
    modes->setSpacing(8);
    auto *group = new QButtonGroup(this);
    m_weeklyButton = new QPushButton(StudentVisuals::icon(StudentVisualIcon::CalendarMonth, QColor(DovraneTheme::navy)),
                                     u"الجدول الأسبوعي"_s, this);
    m_weeklyButton->setObjectName(u"studentScheduleWeeklyTab"_s);
    m_examButton = new QPushButton(StudentVisuals::icon(StudentVisualIcon::CalendarNotes, QColor(DovraneTheme::navy)),
                                   u"جدول الامتحانات"_s, this);
    m_examButton->setObjectName(u"studentScheduleExamTab"_s);
    for (QPushButton *button : {m_weeklyButton, m_examButton}) {
        button->setCheckable(true);
        DovraneTheme::setVariant(button, u"outlined"_s);
        group->addButton(button);
        modes->addWidget(button, 1);
    }
    group->setExclusive(true);
    // Connected to clicked, not toggled: the setChecked() calls in this class then only change the
    // look of the buttons and do not call setExamMode() again.
    connect(m_weeklyButton, &QPushButton::clicked, this, [this] { setExamMode(false); });
    connect(m_examButton, &QPushButton::clicked, this, [this] { setExamMode(true); });

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addLayout(modes);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);

    // A non-blank exam schedule id opens the page on the exams. The mode is set directly and the
    // body built here, because setExamMode() does nothing when the requested mode is already the
    // current one.
    m_examMode = !m_examScheduleId.trimmed().isEmpty();
    if (m_examMode) {
        m_examButton->setChecked(true);
        m_examPanel = new StudentExamSchedulePanel(m_profile, m_examScheduleId);
        m_body->addWidget(m_examPanel, 1);
    } else {
        m_weeklyButton->setChecked(true);
        showWeekly();
    }
}

StudentSchedulePage::~StudentSchedulePage() = default;

// Maps a date to a position in the school week, which starts on Saturday: Saturday is 0, Monday 2,
// Thursday 5. The result is used as an index into TimetableRecords::dayNames(), so both must keep
// the same order.
int StudentSchedulePage::todayIndex(const QDate &day)
{
    switch (day.dayOfWeek()) {
    case Qt::Saturday:
        return 0;
    case Qt::Sunday:
        return 1;
    case Qt::Monday:
        return 2;
    case Qt::Tuesday:
        return 3;
    case Qt::Wednesday:
        return 4;
    case Qt::Thursday:
        return 5;
    default:
        return 0; // Friday: the week to come
    }
}

// Decides whether a timetable belongs to the student by school, then grade, then section. For
// school and section the profile's id decides when it has one, and the name is compared only when
// the id is blank. A profile with school id "7" therefore rejects a record that has the right
// school name but no id.
bool StudentSchedulePage::_matches(const QVariantMap &timetable, const QVariantMap &profile)
{
    const QString schoolId = studentScheduleText(profile, u"schoolId"_s);
    const QString schoolName = studentScheduleText(profile, u"schoolName"_s);
    if (!schoolId.isEmpty()) {
        if (studentScheduleText(timetable, u"schoolId"_s) != schoolId)
            return false;
    } else if (!schoolName.isEmpty()) {
        if (studentScheduleText(timetable, u"schoolName"_s) != schoolName)
            return false;
    } else {
        // With neither a school id nor a school name nothing can match, otherwise a timetable from
        // another school with the same grade name could be shown.
        return false;
    }
    if (studentScheduleText(timetable, u"gradeName"_s) != studentScheduleText(profile, u"gradeName"_s))
        return false;
    const QString sectionId = studentScheduleText(profile, u"sectionId"_s);
    if (!sectionId.isEmpty())
        return studentScheduleText(timetable, u"sectionId"_s) == sectionId;
    const QString sectionName = studentScheduleText(profile, u"sectionName"_s);
    if (!sectionName.isEmpty())
        return studentScheduleText(timetable, u"sectionName"_s) == sectionName;
    // A student without a section takes the grade's section-less timetable.
    const QString storedSection = studentScheduleText(timetable, u"sectionName"_s);
    // Both conditions are needed: a record with a section id belongs to that section even if its
    // section name is blank.
    return studentScheduleText(timetable, u"sectionId"_s).isEmpty()
        && (storedSection.isEmpty() || storedSection == kStudentScheduleNoSection);
}

// Returns the most recently saved record that matches the profile, or nothing when none does.
// Matches saved at 5, 9 and 9 give the second one.
std::optional<QVariantMap> StudentSchedulePage::_latestMatching(const QList<QVariantMap> &timetables,
                                                                const QVariantMap &profile)
{
    std::optional<QVariantMap> latest;
    qint64 latestAt = 0;
    for (const QVariantMap &timetable : timetables) {
        if (!_matches(timetable, profile))
            continue;
        // The first match is accepted whatever its time, so a record with a saved time of 0 can
        // still be chosen.
        const qint64 savedAt = StudentExamSchedulePanel::savedAtMicros(timetable);
        // On a tie the earlier in the list stays.
        if (!latest || savedAt > latestAt) {
            latest = timetable;
            latestAt = savedAt;
        }
    }
    return latest;
}

// Gives the time label of each lesson by its index. Default labels are used only when the record
// holds no list at all; a stored list is taken as it is, with missing entries blank and entries
// past kLessonsPerDay ignored. An empty list thus means that every label is blank.
QStringList StudentSchedulePage::_timesFor(const QVariantMap &timetable)
{
    const QVariant stored = timetable.value(u"lessonTimes"_s);
    if (!NorvoDocumentValues::isList(stored))
        return TimetableRecords::defaultLessonTimeLabels();
    const QVariantList list = stored.toList();
    QStringList labels;
    for (int i = 0; i < TimetableRecords::kLessonsPerDay; ++i)
        labels << (i < list.size() ? RecordText::of(list.at(i)).trimmed() : QString());
    return labels;
}

// Chooses which lessons get a card, as ascending indexes from 0 without duplicates. It tries the
// stored list first, then the lessons that have a time label, and finally the first three lessons,
// so the result is never empty.
QList<int> StudentSchedulePage::_activeLessonIndexes(const QVariantMap &timetable)
{
    const QVariant stored = timetable.value(u"activeLessonIndexes"_s);
    if (NorvoDocumentValues::isList(stored)) {
        QSet<int> seen;
        QList<int> indexes;
        for (const QVariant &entry : stored.toList()) {
            if (!NorvoDocumentValues::isNumber(entry))
                continue;
            // Fractions are cut towards zero, so stored numbers 2, 0.9, 2 and -1 end as 0 and 2:
            // 0.9 becomes 0, the second 2 is a duplicate and -1 is out of range.
            const double whole = std::trunc(entry.toDouble());
            // The range is checked on the double, before the cast to int, since converting an
            // oversized value would be undefined. Written as a negation, the test also rejects
            // NaN, which fails every comparison.
            if (!(whole >= 0 && whole < TimetableRecords::kLessonsPerDay))
                continue;
            if (!seen.contains(int(whole))) {
                seen.insert(int(whole));
                indexes << int(whole);
            }
        }
        std::sort(indexes.begin(), indexes.end());
        // A stored list without a single usable index counts as no list, and the time labels
        // decide instead.
        if (!indexes.isEmpty())
            return indexes;
    }
    QList<int> timed;
    const QStringList labels = _timesFor(timetable);
    for (int i = 0; i < labels.size(); ++i) {
        if (!labels.at(i).trimmed().isEmpty())
            timed << i;
    }
    return timed.isEmpty() ? QList<int>{0, 1, 2} : timed;
}

// Builds one text per lesson of the day, always kLessonsPerDay of them, so callers can index the
// result by lesson. The plain cells under "days" are the base; an entry under "lessonAssignments"
// takes precedence for its own lesson. With a teacher the text has two lines, subject and then
// teacher, and fillDay() relies on that line break to split them again.
QStringList StudentSchedulePage::_lessonsFor(const QVariantMap &timetable, const QString &dayName)
{
    QStringList cells;
    QVariantList dayCells;
    const QVariant days = timetable.value(u"days"_s);
    if (NorvoDocumentValues::isMap(days)) {
        const QVariant entry = days.toMap().value(dayName);
        if (NorvoDocumentValues::isList(entry))
            dayCells = entry.toList();
    }
    // Short or missing day lists are padded with blanks, which makes cells.at(i) valid for every
    // lesson in the loop further down.
    for (int i = 0; i < TimetableRecords::kLessonsPerDay; ++i)
        cells << (i < dayCells.size() ? RecordText::of(dayCells.at(i)).trimmed() : QString());

    QVariantList assignments;
    const QVariant stored = timetable.value(u"lessonAssignments"_s);
    if (NorvoDocumentValues::isMap(stored)) {
        const QVariant entry = stored.toMap().value(dayName);
        if (NorvoDocumentValues::isList(entry))
            assignments = entry.toList();
    }
    QStringList lessons;
    for (int i = 0; i < TimetableRecords::kLessonsPerDay; ++i) {
        // Checked lesson by lesson, so a day may mix both forms: with a single assignment at index
        // 0, lesson 0 uses it and the others keep their cells.
        if (i >= assignments.size() || !NorvoDocumentValues::isMap(assignments.at(i))) {
            lessons << cells.at(i);
            continue;
        }
        const QVariantMap assignment = assignments.at(i).toMap();
        const QVariant subjectValue = assignment.value(u"subject"_s);
        // Only a missing or null subject falls back to the cell. A subject stored as blank text is
        // kept as blank.
        const bool hasSubject = subjectValue.isValid() && !NorvoDocumentValues::isNullValue(subjectValue);
        const QString subject = hasSubject ? RecordText::of(subjectValue).trimmed() : cells.at(i);
        // The editor's own rule: a lone "أ" or "ا" counts only before a dot, a blank or the end.
        const QString teacher = TimetableRecords::_cleanTeacherName(RecordText::of(assignment, u"teacherName"_s));
        lessons << (teacher.isEmpty() ? subject : subject + u"\nأ. "_s + teacher);
    }
    return lessons;
}

// The day name must equal the stored entry exactly, as neither is trimmed here. A record without a
// list of rest days has none.
bool StudentSchedulePage::_isRest(const QVariantMap &timetable, const QString &dayName)
{
    const QVariant stored = timetable.value(u"restDays"_s);
    if (!NorvoDocumentValues::isList(stored))
        return false;
    const QVariantList days = stored.toList();
    return std::any_of(days.cbegin(), days.cend(), [&](const QVariant &day) { return RecordText::of(day) == dayName; });
}

// Switches between the two modes by emptying the shared body and building the other view. Asking
// for the current mode does nothing, so the view, its stream and the exam panel's state are kept.
void StudentSchedulePage::setExamMode(bool examMode)
{
    if (examMode == m_examMode)
        return;
    m_examMode = examMode;
    (examMode ? m_examButton : m_weeklyButton)->setChecked(true);
    // The stream is dropped before the body is cleared, and the pointers to the day's layout and
    // chips go with it, so nothing refers to widgets of the old view. Forgetting the shown kind
    // lets the entrance motions play again when the weekly view returns.
    m_stream.reset();
    m_dayContent = nullptr;
    m_dayChips.clear();
    m_shownKind.clear();
    NorvoWidgetKit::clearLayout(m_body);
    m_examPanel.clear();
    if (examMode) {
        // A new panel each time: it starts again from the notification's timetable.
        m_examPanel = new StudentExamSchedulePanel(m_profile, m_examScheduleId);
        m_body->addWidget(m_examPanel, 1);
    } else {
        showWeekly();
    }
}

// Starts the weekly view from nothing: with no lists, error or timetable stored, the rebuild draws
// the loading ring, and it stays until the stream reports a list or an error.
void StudentSchedulePage::showWeekly()
{
    m_lists = 0;
    m_error.clear();
    m_timetable.reset();
    rebuildWeekly();
    m_stream = NorvoDocumentStore::streamCollection(kStudentScheduleCollection);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &StudentSchedulePage::showList);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &StudentSchedulePage::showError);
}

// Each list is a complete replacement: the match is searched again from scratch, so a timetable
// missing from the new list disappears from the page too.
void StudentSchedulePage::showList(const QList<QVariantMap> &timetables)
{
    if (m_examMode)
        return;
    // Counting the lists is what tells "still loading" from "loaded, but nothing matches", since
    // m_timetable is empty in both cases.
    ++m_lists;
    m_timetable = _latestMatching(timetables, m_profile);
    rebuildWeekly();
}

void StudentSchedulePage::showError(const QString &message)
{
    if (m_examMode)
        return;
    qDebug().noquote() << "StudentSchedulePage:" << message;
    // The text must not stay empty, because rebuildWeekly() recognises the error state by a
    // non-empty m_error.
    m_error = message.isEmpty() ? u"خطأ غير معروف"_s : message;
    rebuildWeekly();
}

// Redraws the whole weekly body from m_error, m_lists and m_timetable, so those must be set before
// the call. weeklyShown is emitted last, when the new widgets are in place.
void StudentSchedulePage::rebuildWeekly()
{
    m_dayContent = nullptr;
    m_dayChips.clear();
    NorvoWidgetKit::clearLayout(m_body);
    // The order sets the precedence: an error wins over everything, and "empty" can only be
    // reached after at least one list. The branches below test the same conditions in the same
    // order.
    const QString kind = !m_error.isEmpty() ? u"error"_s
                         : m_lists == 0     ? u"loading"_s
                         : !m_timetable     ? u"empty"_s
                                            : u"timetable"_s;
    // Motions play only when the kind of view changes. Going from loading to a timetable animates,
    // while a second list that again yields a timetable replaces the content without replaying the
    // entrance.
    const bool entering = kind != m_shownKind;
    m_shownKind = kind;
    if (!m_error.isEmpty()) {
        buildMessage(u"studentScheduleError"_s, style()->standardIcon(QStyle::SP_MessageBoxWarning),
                     u"تعذر تحميل الجدول"_s, m_error, entering);
    } else if (m_lists == 0) {
        auto *ring = new QProgressBar;
        ring->setObjectName(u"studentScheduleLoading"_s);
        // Equal minimum and maximum make the bar a busy indicator, as there is no progress to
        // measure.
        ring->setRange(0, 0);
        ring->setTextVisible(false);
        ring->setMaximumWidth(220);
        m_body->addWidget(ring, 0, Qt::AlignCenter);
    } else if (!m_timetable) {
        buildMessage(u"studentScheduleEmpty"_s,
                     StudentVisuals::icon(StudentVisualIcon::CalendarMonth, QColor(DovraneTheme::blue)),
                     u"لم يُرسل الجدول بعد"_s, u"سيظهر هنا مباشرةً عندما يحفظ المدير جدول صفك وشعبتك."_s,
                     entering);
    } else {
        buildTimetable(entering);
    }
    emit weeklyShown();
}

// Builds the centred card shared by the error and empty views. The name is given to the card and,
// with "Title" and "Text" appended, to its two labels, so each can be found by object name.
void StudentSchedulePage::buildMessage(const QString &name, const QIcon &icon, const QString &title, const QString &text,
                                       bool entering)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addWidget(new DovraneIconBadge(icon, QColor(DovraneTheme::blue), 64, content), 0, Qt::AlignHCenter);
    auto *titleLabel = NorvoWidgetKit::centredLabel(title, name + u"Title"_s, content);
    titleLabel->setFont(NorvoWidgetKit::bold(titleLabel->font(), 1.15));
    column->addWidget(titleLabel);
    column->addWidget(NorvoWidgetKit::centredLabel(text, name + u"Text"_s, content));
    auto *card = new DovraneWatermarkCard(content, QMargins(24, 24, 24, 24));
    card->setObjectName(name);
    card->setMaximumWidth(520);
    m_body->addStretch(1);
    m_body->addWidget(card, 0, Qt::AlignHCenter);
    m_body->addStretch(1);
    // No fading here, only growth to full size; OutBack carries the card slightly past that size
    // before it settles.
    if (entering)
        StudentScheduleEntrance::start(card, {.durationMs = messageScaleMs, .startScale = messageStartScale,
                                              .fades = false, .curve = QEasingCurve::OutBack});
}

// Builds the fixed parts around a day, namely the header card and the row of day chips, then
// leaves an empty layout for fillDay(). Changing the day replaces only what is in that layout, so
// the header keeps pulsing and the chips stay.
void StudentSchedulePage::buildTimetable(bool entering)
{
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"studentScheduleList"_s, QMargins(16, 8, 16, 16), 14, &column);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new StudentSchedulePulseBadge(
        StudentVisuals::icon(StudentVisualIcon::CalendarMonth, QColor(DovraneTheme::blue)), QColor(DovraneTheme::blue),
        50, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    auto *title = NorvoWidgetKit::boldLabel(u"جدول صفك المرسل من الإدارة"_s, header, 1.15);
    title->setObjectName(u"studentScheduleHeaderTitle"_s);
    headerTexts->addWidget(title);
    QStringList place;
    // Blank values are left out before joining, so a student without a section sees the grade
    // alone, with no dangling separator.
    for (const QString &key : {u"gradeName"_s, u"sectionName"_s}) {
        const QString value = studentScheduleText(m_profile, key);
        if (!value.isEmpty())
            place << value;
    }
    headerTexts->addWidget(NorvoWidgetKit::label(place.join(u" • "_s), u"studentScheduleHeaderPlace"_s, header));
    headerRow->addLayout(headerTexts, 1);
    auto *done = new QLabel(header);
    done->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(22, 22));
    headerRow->addWidget(done);
    column->addWidget(new DovraneWatermarkCard(header));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QStringList &days = TimetableRecords::dayNames();
    for (int i = 0; i < days.size(); ++i) {
        auto *chip = new QPushButton(days.at(i));
        chip->setObjectName(u"studentScheduleDay_"_s + QString::number(i));
        chip->setCheckable(true);
        DovraneTheme::setVariant(chip, u"outlined"_s);
        connect(chip, &QPushButton::clicked, this, [this, i] { selectDay(i); });
        chips->addWidget(chip);
        // Kept in day order, because fillDay() compares a chip's position in this list with m_day.
        m_dayChips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    m_dayContent = new QVBoxLayout;
    m_dayContent->setSpacing(10);
    column->addLayout(m_dayContent);
    column->addStretch(1);
    m_body->addWidget(scroll, 1);
    // On a first showing the lesson cards rise, but the day does not slide in from the side; that
    // motion is kept for a change of day.
    fillDay(entering, false);
}

void StudentSchedulePage::selectDay(int day)
{
    if (day < 0 || day >= TimetableRecords::kLessonsPerDay || !m_dayContent)
        return;
    // Stored before refilling, since fillDay() takes the day from m_day. It also survives later
    // rebuilds, so a fresh list from the stream shows the same day again.
    m_day = day;
    NorvoWidgetKit::clearLayout(m_dayContent);
    fillDay(true, true);
    emit weeklyShown();
}

// Fills m_dayContent with the chosen day: a single rest card, or one card per active lesson. The
// two flags only control motion: lessonsRise moves each lesson card up into place, slideIn brings
// the whole day in from the side.
void StudentSchedulePage::fillDay(bool lessonsRise, bool slideIn)
{
    for (int i = 0; i < m_dayChips.size(); ++i) {
        QPushButton *chip = m_dayChips.at(i);
        // The chips are in no exclusive group, and a click toggles a checkable button. Setting
        // each one here unchecks the previous day and checks the current one again when it is
        // clicked twice.
        chip->setChecked(i == m_day);
        chip->setIcon(i == m_day ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
    }
    // Dereferenced without a check, so a timetable must be present: fillDay() is reached only
    // through the timetable branch of rebuildWeekly(), or through selectDay() while m_dayContent
    // exists.
    const QVariantMap &timetable = *m_timetable;
    const QString dayName = TimetableRecords::dayNames().at(m_day);

    auto *day = new QWidget;
    day->setObjectName(u"studentScheduleDayContent"_s);
    auto *cards = new QVBoxLayout(day);
    // Room under the last card for its rise, which the day's own rectangle would cut.
    cards->setContentsMargins(0, 0, 0, lessonRise);
    cards->setSpacing(10);
    m_dayContent->addWidget(day);
    if (slideIn) {
        // In from the side the week's chips start on.
        const int from = layoutDirection() == Qt::RightToLeft ? daySlideShift : -daySlideShift;
        StudentScheduleEntrance::start(day, {.durationMs = daySlideMs, .shift = QPointF(from, 0)});
    }

    // A rest day takes precedence over its lessons: the function returns after this card, so any
    // subjects stored for the day are not shown.
    if (_isRest(timetable, dayName)) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Leaf, QColor(kStudentScheduleGreen)),
                                            QColor(kStudentScheduleGreen), 48, content));
        auto *texts = new QVBoxLayout;
        auto *title = NorvoWidgetKit::boldLabel(dayName + u" يوم استراحة للشعبة"_s, content, 1.1);
        title->setObjectName(u"studentScheduleRestTitle"_s);
        texts->addWidget(title);
        texts->addWidget(NorvoWidgetKit::label(u"تم تحديده من إدارة المدرسة"_s, u"studentScheduleRestText"_s, content));
        row->addLayout(texts, 1);
        auto *card = new DovraneWatermarkCard(content);
        card->setObjectName(u"studentScheduleRest"_s);
        cards->addWidget(card);
        return;
    }

    const QStringList lessons = _lessonsFor(timetable, dayName);
    const QStringList times = _timesFor(timetable);
    int position = 0;
    // The index is the lesson's place in the day and picks its text, time and number; position
    // counts the cards shown. With active lessons 0 and 2 the cards are numbered 1 and 3, at
    // positions 0 and 1.
    for (const int index : _activeLessonIndexes(timetable)) {
        const QString suffix = QString::number(index);
        const QString text = lessons.value(index).trimmed();
        // Splitting an empty text still yields one empty part, so first() is valid for a lesson
        // without a subject. Any lines after the first are joined with blanks into the teacher's
        // line.
        const QStringList lines = text.split(u'\n');
        const QString subject = lines.first().trimmed();
        const QString teacher = lines.size() >= 2 ? lines.mid(1).join(u' ').trimmed() : QString();
        const bool empty = text.isEmpty();

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *number = new QLabel(QString::number(index + 1), content);
        number->setObjectName(u"studentScheduleNumber_"_s + suffix);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(38, 38);
        // The radius is half of the fixed side of 38, which makes the label a circle; both must
        // change together.
        number->setStyleSheet(u"background: #0C3152; color: white; border-radius: 19px; font-weight: bold;"_s);
        row->addWidget(number, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *subjectLabel = NorvoWidgetKit::boldLabel(empty ? u"لا توجد مادة"_s : subject, content, 1.05);
        subjectLabel->setObjectName(u"studentScheduleSubject_"_s + suffix);
        if (empty)
            subjectLabel->setStyleSheet(u"color: #8A94A6;"_s);
        texts->addWidget(subjectLabel);
        if (!teacher.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(teacher, u"studentScheduleTeacher_"_s + suffix, content));
        auto *timeRow = new QHBoxLayout;
        timeRow->setSpacing(6);
        auto *clock = new QLabel(content);
        clock->setPixmap(studentScheduleClockPixmap(14, devicePixelRatioF()));
        timeRow->addWidget(clock);
        // value() gives a blank label instead of failing if the list of times is shorter than the
        // lesson's index.
        timeRow->addWidget(NorvoWidgetKit::label(times.value(index), u"studentScheduleTime_"_s + suffix, content), 1);
        texts->addLayout(timeRow);
        row->addLayout(texts, 1);

        const QColor mark(empty ? kStudentScheduleGrey : kStudentScheduleGreen);
        const QIcon glyph = empty ? style()->standardIcon(QStyle::SP_DialogCancelButton)
                                  : StudentVisuals::icon(StudentVisualIcon::OpenBook, mark);
        auto *badge = new DovraneIconBadge(glyph, mark, 40, content);
        badge->setObjectName(empty ? u"studentScheduleNoSubjectIcon"_s : u"studentScheduleSubjectIcon"_s);
        row->addWidget(badge, 0, Qt::AlignTop);

        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
        card->setObjectName(u"studentScheduleLesson_"_s + suffix);
        cards->addWidget(card);
        // All cards start together, but each takes lessonRiseStepMs longer than the one above, so
        // they settle from top to bottom. The delay follows the position, not the lesson index, so
        // skipped lessons leave no gap in the motion.
        if (lessonsRise)
            StudentScheduleEntrance::start(card, {.durationMs = lessonRiseMs + lessonRiseStepMs * position,
                                                  .shift = QPointF(0, lessonRise)});
        ++position;
    }
}

} // namespace StudentPortal
