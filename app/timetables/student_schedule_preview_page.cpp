/*
 * Draws a read-only week of one section's lessons and redraws it whenever the school's timetable
 * query delivers a result. The constructor puts up the page bar and a loading state, then
 * subscribes; each snapshot goes through showResult, which picks the section's timetable and calls
 * rebuild. The static preview functions turn the raw stored map into labels, lesson indexes, rest
 * days and cell texts with fallbacks, so rebuild can lay out one card per day without checking the
 * stored types itself. What is on screen depends on m_results and m_timetable together: no result
 * yet, a result without this section, or a timetable.
 */
#include "timetables/student_schedule_preview_page.h"

#include "dovrane_theme.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "student/utils/student_visuals.h"
#include "timetables/timetable_records.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Timetables {

namespace {

// The same green as the #2E7D32 in the rest-day style sheet below; change both together.
constexpr QRgb kPreviewGreen = 0xFF2E7D32;

} // namespace

StudentSchedulePage::StudentSchedulePage(QString schoolId, QString gradeName, QString sectionId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_sectionId(std::move(sectionId))
{
    setObjectName(u"studentSchedulePage"_s);
    setAutoFillBackground(true);
    // Child widgets inherit this direction and horizontal layouts mirror with it, so what a row
    // adds first, such as the lesson number, stands at its right edge.
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"جدولي الأسبوعي"_s, u"studentSchedulePreview"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    // Kept apart from the outer layout so that rebuild can empty it and leave the page bar in
    // place.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body, 1);
    // Runs before the subscription while m_results is still 0, so the page opens with the loading
    // indicator. m_body must exist by now.
    rebuild();

    // Filters by school only; grade and section are matched in showResult. A change to another
    // section's timetable in the school therefore also causes a rebuild here. The member keeps the
    // stream alive for as long as the page.
    m_stream = NorvoFirestoreCompat::instance()
                   .collection(u"student_schedules"_s)
                   .where(u"schoolId"_s, m_schoolId)
                   .snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &StudentSchedulePage::showResult);
    // A failed read keeps the progress indicator: the preview has no error text of its own.
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [](const QString &message) { qDebug().noquote() << "StudentSchedulePreview:" << message; });
}

StudentSchedulePage::~StudentSchedulePage() = default;

QStringList StudentSchedulePage::previewTimes(const QVariantMap &timetable)
{
    QStringList labels = TimetableRecords::defaultLessonTimeLabels();
    const QVariant stored = timetable.value(u"lessonTimes"_s);
    if (NorvoDocumentValues::isList(stored)) {
        const QVariantList list = stored.toList();
        // Stops at the shorter of the two lists: a short stored list leaves the later defaults,
        // and surplus entries are ignored. A stored blank does replace its default, and
        // previewLessons relies on that to leave the lesson out.
        for (int i = 0; i < labels.size() && i < list.size(); ++i)
            labels[i] = RecordText::of(list.at(i)).trimmed();
    }
    return labels;
}

QList<int> StudentSchedulePage::previewLessons(const QVariantMap &timetable)
{
    QList<int> lessons;
    const QVariant stored = timetable.value(u"activeLessonIndexes"_s);
    if (NorvoDocumentValues::isList(stored)) {
        // Guards against duplicates, since two stored numbers can truncate to the same index.
        QSet<int> seen;
        for (const QVariant &entry : stored.toList()) {
            if (!NorvoDocumentValues::isNumber(entry))
                continue;
            // Fractions are cut off, so a stored [2.7, 0, 2, -1] becomes 2, 0, a skipped duplicate
            // and a rejected negative, which sorts to [0, 2].
            const double whole = std::trunc(entry.toDouble());
            // The range is checked on the double before the cast, because converting an
            // out-of-range double to int is undefined. The upper bound also keeps times.at(lesson)
            // in rebuild within the labels.
            if (whole >= 0 && whole < TimetableRecords::kLessonsPerDay && !seen.contains(int(whole))) {
                seen.insert(int(whole));
                lessons << int(whole);
            }
        }
        std::sort(lessons.begin(), lessons.end());
    } else {
        // Without a stored index list, a lesson counts as active when its time label is not blank.
        // The indexes come out ascending already, so no sort is needed here.
        const QStringList labels = previewTimes(timetable);
        for (int i = 0; i < labels.size(); ++i) {
            if (!labels.at(i).isEmpty())
                lessons << i;
        }
    }
    // Also covers a stored list that is empty or holds no usable number: it gives the first three
    // lessons and does not go back to the time labels.
    return lessons.isEmpty() ? QList<int>{0, 1, 2} : lessons;
}

QStringList StudentSchedulePage::previewRestDays(const QVariantMap &timetable)
{
    QStringList days;
    for (const QVariant &day : RecordText::list(timetable, u"restDays"_s))
        days << RecordText::of(day);
    return days;
}

QString StudentSchedulePage::previewLessonText(const QVariantMap &timetable, const QString &dayName, int lessonIndex)
{
    // The cells are stored as a map from day name to a list indexed by lesson. The day name must
    // match the key exactly, and a wrong type at either level ends in the fallback text.
    const QVariant days = timetable.value(u"days"_s);
    if (NorvoDocumentValues::isMap(days)) {
        const QVariant cells = days.toMap().value(dayName);
        if (NorvoDocumentValues::isList(cells)) {
            const QVariantList list = cells.toList();
            if (lessonIndex >= 0 && lessonIndex < list.size()) {
                const QString text = RecordText::of(list.at(lessonIndex));
                // Trimming only decides whether the cell is blank; the text is returned as stored.
                if (!text.trimmed().isEmpty())
                    return text;
            }
        }
    }
    return u"لا توجد مادة محددة"_s;
}

void StudentSchedulePage::showResult(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> timetables;
    for (const QueryDocumentSnapshot &document : snapshot.documents())
        timetables << document.data();
    // Counted even when no timetable matches, as this is what moves rebuild from the loading state
    // to the empty message.
    ++m_results;
    // The first of the result's order; the student's own screen takes the latest saved instead.
    m_timetable = TimetableRecords::findSectionTimetable(timetables, m_gradeName, m_sectionId);
    rebuild();
}

void StudentSchedulePage::rebuild()
{
    NorvoWidgetKit::clearLayout(m_body);
    if (m_results == 0) {
        auto *ring = new QProgressBar;
        ring->setObjectName(u"studentSchedulePreviewLoading"_s);
        // An equal minimum and maximum makes Qt show a busy indicator instead of a percentage.
        ring->setRange(0, 0);
        ring->setTextVisible(false);
        ring->setMaximumWidth(220);
        m_body->addWidget(ring, 0, Qt::AlignCenter);
        emit shown();
        return;
    }
    // At least one result has arrived, but none of its timetables belongs to this section. A
    // timetable deleted while the page is open leads here too.
    if (!m_timetable) {
        m_body->addWidget(NorvoWidgetKit::centredLabel(u"لم تُرسل الإدارة جدول هذه الشعبة بعد"_s,
                                                       u"studentSchedulePreviewEmpty"_s, nullptr),
                          1);
        emit shown();
        return;
    }

    // The reference holds through the layout work because only showResult replaces m_timetable.
    const QVariantMap &timetable = *m_timetable;
    const QStringList times = previewTimes(timetable);
    const QList<int> lessons = previewLessons(timetable);
    const QStringList restDays = previewRestDays(timetable);
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"studentSchedulePreviewList"_s, QMargins(16, 8, 16, 16), 12, &column);
    const QStringList &days = TimetableRecords::dayNames();
    for (int d = 0; d < days.size(); ++d) {
        const QString dayName = days.at(d);
        // Object names use the day's index rather than its Arabic name: lesson index 2 of the
        // first day is studentSchedulePreviewLesson_0_2.
        const QString daySuffix = QString::number(d);
        auto *content = new QWidget;
        auto *dayColumn = new QVBoxLayout(content);
        dayColumn->setContentsMargins(0, 0, 0, 0);
        dayColumn->setSpacing(8);
        auto *title = NorvoWidgetKit::boldLabel(dayName, content, 1.1);
        title->setObjectName(u"studentSchedulePreviewDayTitle_"_s + daySuffix);
        dayColumn->addWidget(title);
        auto *divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(u"color: #E4EAF0;"_s);
        dayColumn->addWidget(divider);

        // A rest day hides its lessons even if cells are stored for it. The comparison is exact,
        // so the stored name must be spelled as in dayNames().
        if (restDays.contains(dayName)) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Leaf, QColor(kPreviewGreen)),
                                                QColor(kPreviewGreen), 40, content));
            auto *texts = new QVBoxLayout;
            auto *rest = NorvoWidgetKit::boldLabel(u"يوم استراحة"_s, content);
            rest->setObjectName(u"studentSchedulePreviewRest_"_s + daySuffix);
            rest->setStyleSheet(u"color: #2E7D32;"_s);
            texts->addWidget(rest);
            texts->addWidget(NorvoWidgetKit::label(u"لا توجد دروس مقررة لهذا اليوم"_s,
                                                   u"studentSchedulePreviewRestText_"_s + daySuffix, content));
            row->addLayout(texts, 1);
            dayColumn->addLayout(row);
        } else {
            for (const int lesson : lessons) {
                const QString suffix = daySuffix + u'_' + QString::number(lesson);
                auto *row = new QHBoxLayout;
                row->setSpacing(10);
                // Indexes start at 0 and the badge at 1, so index 0 shows as 1.
                auto *number = new QLabel(QString::number(lesson + 1), content);
                number->setAlignment(Qt::AlignCenter);
                number->setFixedSize(32, 32);
                number->setStyleSheet(u"background: #155FA0; color: white; border-radius: 16px; font-weight: bold;"_s);
                row->addWidget(number, 0, Qt::AlignTop);
                auto *texts = new QVBoxLayout;
                texts->setSpacing(2);
                auto *text = NorvoWidgetKit::boldLabel(previewLessonText(timetable, dayName, lesson), content);
                text->setObjectName(u"studentSchedulePreviewLesson_"_s + suffix);
                texts->addWidget(text);
                QString subtitle = TimetableRecords::lessonName(lesson);
                // A stored index list can name a lesson whose label is blank; the subtitle is then
                // the lesson name alone, without a trailing dash.
                if (!times.at(lesson).isEmpty())
                    subtitle += u" - "_s + times.at(lesson);
                texts->addWidget(
                    NorvoWidgetKit::label(subtitle, u"studentSchedulePreviewLessonTime_"_s + suffix, content));
                row->addLayout(texts, 1);
                dayColumn->addLayout(row);
            }
        }
        auto *card = new DovraneWatermarkCard(content);
        card->setObjectName(u"studentSchedulePreviewDay_"_s + daySuffix);
        column->addWidget(card);
    }
    // Takes up the spare height so the cards keep to the top.
    column->addStretch(1);
    m_body->addWidget(scroll, 1);
    emit shown();
}

} // namespace Timetables
