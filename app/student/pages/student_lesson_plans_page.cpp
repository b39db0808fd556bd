/*
 * Merges two live collections of records into one feed for a student and draws it as a column of
 * cards. Each stream handler stores its list or error and calls arrived, which shows an error
 * card, an empty-feed card or the timeline, or leaves the body as it is while a list is still
 * awaited. The static rules filter, label and format records without touching page state, so the
 * cards and the details sheet share them. m_listShown and m_built tie drawing to scrolling:
 * buildMore counts on showTimeline having first put the closing stretch into m_list.
 */
#include "student/pages/student_lesson_plans_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "student/pages/lesson_photo_viewer.h"
#include "student/utils/student_visuals.h"
#include "timetables/manager_teacher_send_page.h"
#include "transport/transport_account_kit.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_widget_kit.h"
#include "utils/newest_first.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Cards made at a time as the list scrolls toward its end.
constexpr int kLessonFeedChunk = 20;

// Navy colours the chip texts and the icon of the empty-feed card, muted the secondary texts and
// small icons, chip the backgrounds of chips and of the photo placeholder, and photo the camera
// icon.
const QColor kLessonFeedNavy(0x0C, 0x31, 0x52);
const QColor kLessonFeedMuted(0x5F, 0x6F, 0x80);
const QColor kLessonFeedChip(0xF1, 0xF4, 0xF8);
const QColor kLessonFeedPhoto(0x2E, 0x7D, 0x6B);

// Trims the stored text, so stray spaces neither break the equality tests in _matchesStudent nor
// make a blank field count as filled.
QString lessonFeedText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// A field holding only spaces falls back too, because the text is trimmed before the empty test.
QString lessonFeedOr(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const QString text = lessonFeedText(record, key);
    return text.isEmpty() ? fallback : text;
}

// A local date-time from a stored time: a date value, or a text read as an ISO date.
std::optional<QDateTime> lessonFeedLocalTime(const QVariant &value)
{
    // Timestamp is a custom type without a fixed typeId constant, so it is compared by its meta
    // type, ahead of the built-in types.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date.toLocalTime()) : std::nullopt;
    }
    // Numbers, maps and null values are no time here. Only a string goes on to the parser, and one
    // it can't read gives nothing as well.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<Timestamp> parsed = Timestamp::parse(value.toString().trimmed());
    if (!parsed)
        return std::nullopt;
    return parsed->toDate();
}

// Microseconds of createdAt for ordering, or nothing.
std::optional<qint64> lessonFeedInstant(const QVariantMap &item)
{
    // The ordering key keeps the full microseconds instead of going through QDateTime, which holds
    // only milliseconds, so two records written within the same millisecond can still be told
    // apart.
    const QVariant value = item.value(u"createdAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().microsecondsSinceEpoch();
    // A value that isn't a Timestamp is read through its text. If that fails the record has no
    // key, yet it stays in the feed.
    const std::optional<Timestamp> parsed = Timestamp::parse(RecordText::of(value).trimmed());
    if (!parsed)
        return std::nullopt;
    return parsed->microsecondsSinceEpoch();
}

// The pixmap is drawn for the parent's pixel ratio so that it stays sharp on dense screens.
// Without a parent a ratio of 2 is assumed.
QLabel *lessonFeedIconLabel(StudentVisualIcon glyph, const QColor &colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(StudentVisuals::pixmap(glyph, colour, side, parent ? parent->devicePixelRatioF() : 2.0));
    label->setFixedSize(side, side);
    return label;
}

// A small rounded chip: an icon and a text (the text label carries the name).
QWidget *lessonFeedChip(StudentVisualIcon glyph, const QString &text, const QString &name)
{
    auto *chip = new QWidget;
    // The chip itself gets the name with "Chip" appended and the text label the plain name, so the
    // two can be found separately. The style sheet below selects by the chip's name, which keeps
    // the background and the rounding off the icon and the text inside.
    chip->setObjectName(name + u"Chip"_s);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(u"#%1 { background-color: %2; border-radius: 10px; }"_s.arg(chip->objectName(),
                                                                                  kLessonFeedChip.name()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(lessonFeedIconLabel(glyph, kLessonFeedMuted, 16, chip));
    auto *label = NorvoWidgetKit::label(text, name, chip);
    label->setStyleSheet(u"color: %1;"_s.arg(kLessonFeedNavy.name()));
    row->addWidget(label, 1);
    return chip;
}

// The subject's glyph in a box tinted with its colour and framed in the same colour.
QLabel *lessonFeedSubjectBox(const QString &subject, int side, QWidget *parent)
{
    // The parent must not be null, since its pixel ratio is read. The glyph takes six tenths of
    // the box in whole pixels: a side of 44 gives 26, a side of 40 gives 24.
    const StudentSubjectVisual visual = studentSubjectVisual(subject);
    auto *box = new QLabel(parent);
    box->setObjectName(u"lessonPlanSubjectIcon"_s);
    box->setFixedSize(side, side);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(StudentVisuals::pixmap(visual.icon, visual.colour, side * 6 / 10, parent->devicePixelRatioF()));
    // The tint is a copy with its alpha lowered to 0.12. The border keeps using the full colour,
    // so the frame stands out from the fill.
    QColor tint = visual.colour;
    tint.setAlphaF(0.12);
    box->setStyleSheet(u"QLabel { background-color: rgba(%1,%2,%3,%4); border: 1px solid %5; border-radius: 12px; }"_s
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alphaF())
                           .arg(visual.colour.name()));
    return box;
}

// A word-wrapped label cut to at most `lines` lines.
QLabel *lessonFeedLines(const QString &text, const QString &name, QWidget *parent, int lines)
{
    QLabel *label = NorvoWidgetKit::label(text, name, parent);
    // The height is capped rather than the text shortened: with a line spacing of 18 and 4 lines
    // the label gets at most 74 pixels, and further lines are clipped. The top alignment makes
    // sure that the first lines are the ones left visible.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return label;
}

// The date line of an exam or quiz with its heading, or an empty string for other entries and for
// those without a readable date. planCard and openDetails both leave the line out when it is
// empty.
QString lessonFeedDateLine(const QVariantMap &entry)
{
    if (!StudentLessonPlansPage::_isExamOrQuiz(entry))
        return {};
    const QString date = StudentLessonPlansPage::_examDateText(entry);
    if (date.isEmpty())
        return {};
    const QString label = StudentLessonPlansPage::_typeLabel(entry) == u"كوز"_s ? u"تاريخ الكوز"_s : u"تاريخ الامتحان"_s;
    return label + u": "_s + date;
}

// The feed keeps records without a readable creation time, so they get a text saying that they are
// undated instead of a blank chip or line.
QString lessonFeedCreatedOrUndated(const QVariantMap &item)
{
    const QString text = StudentLessonPlansPage::_createdText(item.value(u"createdAt"_s));
    return text.isEmpty() ? u"بدون تاريخ"_s : text;
}

} // namespace

// --- rules ------------------------------------------------------------------------------------

bool StudentLessonPlansPage::_matchesStudent(const QVariantMap &item, const QVariantMap &profile)
{
    // Only these two states hide a record. One without an approval status, or with some other
    // status, goes on to the next tests.
    const QString status = lessonFeedText(item, u"approvalStatus"_s);
    if (status == u"pending"_s || status == u"rejected"_s)
        return false;
    // A record that lacks the flag counts as published; only a flag that reads "false" hides it.
    if (item.contains(u"isPublished"_s) && lessonFeedText(item, u"isPublished"_s) == u"false"_s)
        return false;

    // The profile decides how schools are compared. If it has a school id, the record's id must
    // equal it and the names aren't consulted, even when the record has no id. Names are compared
    // only for a profile without an id.
    const QString schoolId = lessonFeedText(profile, u"schoolId"_s);
    if (!schoolId.isEmpty()) {
        if (lessonFeedText(item, u"schoolId"_s) != schoolId)
            return false;
    } else if (lessonFeedText(item, u"schoolName"_s) != lessonFeedText(profile, u"schoolName"_s)) {
        return false;
    }
    if (lessonFeedText(item, u"gradeName"_s) != lessonFeedText(profile, u"gradeName"_s))
        return false;

    // This stands after the school and grade tests, so a direct record skips only the section test
    // and still has to be from the student's own school and grade.
    if (lessonFeedText(item, u"destinationType"_s) == u"direct"_s)
        return true;
    const QString sectionId = lessonFeedText(item, u"sectionId"_s);
    const QString sectionName = lessonFeedText(item, u"sectionName"_s);
    if (sectionId.isEmpty() && sectionName.isEmpty())
        return true; // to the whole grade
    const QString mySectionId = lessonFeedText(profile, u"sectionId"_s);
    // Equal ids settle the match, but differing or missing ids don't rule it out: the names are
    // still compared below. A student with id "a1" and section "A" thus sees a record that carries
    // only the name "A".
    if (!mySectionId.isEmpty() && !sectionId.isEmpty() && mySectionId == sectionId)
        return true;
    const QString mySectionName = lessonFeedText(profile, u"sectionName"_s);
    // The empty test keeps a student without a section name from matching a record that has a
    // section id but no name.
    return !mySectionName.isEmpty() && mySectionName == sectionName;
}

QList<QVariantMap> StudentLessonPlansPage::_timeline(const QList<QVariantMap> &media, const QList<QVariantMap> &plans,
                                                     const QVariantMap &profile)
{
    // Pairs each visible record with its ordering key, which is empty for an undated one, so that
    // newestFirst can order both collections together without reading the records again.
    QList<std::pair<std::optional<qint64>, QVariantMap>> items;
    const auto take = [&](const QList<QVariantMap> &records, const QString &kind) {
        for (const QVariantMap &record : records) {
            if (!_matchesStudent(record, profile))
                continue;
            // The record is copied before it is marked, so the stored lists stay as they came from
            // the streams. The kind is what buildMore later uses to choose between a photo strip
            // and a plan card.
            QVariantMap item = record;
            item.insert(u"_timelineKind"_s, kind);
            items.append({lessonFeedInstant(item), std::move(item)});
        }
    };
    take(media, u"media"_s);
    take(plans, u"plan"_s);
    return newestFirst(std::move(items));
}

QString StudentLessonPlansPage::_typeLabel(const QVariantMap &entry)
{
    // The same label the manager's list of a teacher's entries gives.
    return ManagerTeacherSendPage::_entryTypeLabel(entry);
}

// Either sign is enough: the stored type or the label derived from the entry. An entry whose
// stored type is missing or spelt differently still counts when its label is one of the two.
bool StudentLessonPlansPage::_isExamOrQuiz(const QVariantMap &entry)
{
    const QString type = lessonFeedText(entry, u"entryType"_s);
    const QString label = _typeLabel(entry);
    return type == u"exam"_s || type == u"quiz"_s || label == u"امتحان"_s || label == u"كوز"_s;
}

// Tests the stored type first and then the derived label, in the same way as _isExamOrQuiz. The
// page range depends on it.
bool StudentLessonPlansPage::_isPreparation(const QVariantMap &entry)
{
    return lessonFeedText(entry, u"entryType"_s) == u"preparation"_s || _typeLabel(entry) == u"تحضير"_s;
}

QString StudentLessonPlansPage::_examDateText(const QVariantMap &entry)
{
    // A date written out by hand wins and is shown exactly as written apart from outer spaces,
    // without being checked as a date.
    const QString written = lessonFeedText(entry, u"examDateText"_s);
    if (!written.isEmpty())
        return written;
    // The field is turned into text first, so it goes through the string branch of
    // lessonFeedLocalTime. A text that can't be parsed gives an empty result, which
    // lessonFeedDateLine treats as no date.
    const std::optional<QDateTime> date = lessonFeedLocalTime(QVariant(lessonFeedText(entry, u"examDate"_s)));
    return date ? date->toString(u"dd/MM/yyyy"_s) : QString();
}

QString StudentLessonPlansPage::_pagesText(const QVariantMap &entry)
{
    // Page fields on an exam or quiz are ignored, even if they are filled in.
    if (!_isPreparation(entry))
        return {};
    return ManagerTeacherSendPage::_pageRangeText(lessonFeedText(entry, u"fromPage"_s),
                                                  lessonFeedText(entry, u"toPage"_s));
}

QString StudentLessonPlansPage::_createdText(const QVariant &createdAt)
{
    const std::optional<QDateTime> local = lessonFeedLocalTime(createdAt);
    if (!local || !local->isValid())
        return {};
    const QDate day = local->date();
    const QTime time = local->time();
    // Hours 0 and 12 both leave a remainder of 0 and are shown as 12, while 13 becomes 1. The
    // minute is padded to two digits, so 13:05 on 7 March 2024 reads "2024/3/7 - 1:05 م".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return u"%1/%2/%3 - %4:%5 %6"_s.arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(hour)
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.hour() < 12 ? u"ص"_s : u"م"_s);
}

bool StudentLessonPlansPage::_goesToWholeGrade(const QVariantMap &entry)
{
    return lessonFeedText(entry, u"destinationType"_s) == u"direct"_s || lessonFeedText(entry, u"sectionName"_s).isEmpty();
}

// --- the screen -------------------------------------------------------------------------------

StudentLessonPlansPage::StudentLessonPlansPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"studentLessonPlansPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // One download object belongs to the page and is handed to each photo viewer opened from it,
    // so its state outlives a single viewer.
    m_downloads = new LessonPhotoDownloads(this);

    auto *bar = DovranePageBar::create(this, u"اليومي والكوز"_s, u"studentLessonPlans"_s);
    // This call sets m_list, so it has to come before showLoading, which fills that layout.
    m_scroll = DovraneScrollList::column(u"studentLessonPlansList"_s, QMargins(16, 8, 16, 24), 12, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(m_scroll, 0.035, 0.95, this), 1);

    // Cards are made as the end of the list comes into view.
    QScrollBar *scrollBar = m_scroll->verticalScrollBar();
    const auto nearEnd = [this, scrollBar] {
        if (m_listShown && scrollBar->maximum() - scrollBar->value() <= m_scroll->viewport()->height())
            buildMore();
    };
    // Scrolling changes the value, while new cards or a resize change the range. Listening to both
    // lets a batch too short to fill the view pull in the next one without a scroll. With a
    // maximum of 3000 and a view 800 high, building starts at a value of 2200. The m_listShown
    // test keeps cards out of the loading and message bodies.
    connect(scrollBar, &QScrollBar::valueChanged, this, nearEnd);
    connect(scrollBar, &QScrollBar::rangeChanged, this, nearEnd);

    // The indicator is put up before the streams are opened, so the page has a body while both are
    // awaited.
    showLoading();
    m_mediaStream = NorvoDocumentStore::streamCollection(u"lesson_media"_s);
    m_planStream = NorvoDocumentStore::streamCollection(u"lesson_plans"_s);
    // The page is the context object of these connections, so they end with it and no handler runs
    // on a destroyed page.
    connect(m_mediaStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        m_media = docs;
        arrived();
    });
    connect(m_mediaStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        // An error without text gets a fallback text, because arrived takes an empty string to
        // mean that there was no error.
        m_mediaError = message.isEmpty() ? u"خطأ غير معروف"_s : message;
        arrived();
    });
    connect(m_planStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        m_plans = docs;
        arrived();
    });
    connect(m_planStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_planError = message.isEmpty() ? u"خطأ غير معروف"_s : message;
        arrived();
    });
}

StudentLessonPlansPage::~StudentLessonPlansPage() = default;

void StudentLessonPlansPage::arrived()
{
    // An error of either stream replaces the whole feed, even if the other has delivered, so half
    // a feed is never passed off as complete. When both failed, the text of the photo stream is
    // shown.
    if (!m_mediaError.isEmpty() || !m_planError.isEmpty()) {
        m_timeline.clear();
        showMessage(u"lessonPlansError"_s, true, u"تعذر تحميل التحضير"_s,
                    m_mediaError.isEmpty() ? m_planError : m_mediaError);
        return;
    }
    // An unset optional means not delivered yet, while an empty list means delivered with no
    // records. Waiting for both keeps the empty-feed message from flashing up after the first
    // answer.
    if (!m_media || !m_plans)
        return;
    // Each delivery rebuilds the feed from both whole lists, so records that changed, vanished or
    // no longer match need no separate handling.
    m_timeline = _timeline(*m_media, *m_plans, m_profile);
    if (m_timeline.isEmpty()) {
        showMessage(u"lessonPlansEmpty"_s, false, u"لا يوجد تحضير حالياً"_s,
                    u"عندما يرسل المدرس تحضيراً يومياً أو كوزاً أو توثيق درس إلى صفك سيظهر هنا مباشرة."_s);
        return;
    }
    showTimeline();
}

void StudentLessonPlansPage::showLoading()
{
    // Cleared before the layout is touched, so that scroll bar changes caused by the rebuild don't
    // start buildMore.
    m_listShown = false;
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addStretch(1);
    auto *progress = new QProgressBar;
    progress->setObjectName(u"lessonPlansLoading"_s);
    // A range from 0 to 0 turns the bar into Qt's busy indicator, as the streams report no
    // progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(220);
    m_list->addWidget(progress, 0, Qt::AlignCenter);
    m_list->addStretch(1);
    emit bodyShown();
}

void StudentLessonPlansPage::showMessage(const QString &name, bool error, const QString &title, const QString &text)
{
    // Ends card building and resets the count, so builtCount is 0 under a message and the next
    // timeline starts with a single chunk.
    m_listShown = false;
    m_built = 0;
    NorvoWidgetKit::clearLayout(m_list);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto *icon = new QLabel(content);
    icon->setAlignment(Qt::AlignCenter);
    if (error)
        icon->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Error, QColor(0xC6, 0x28, 0x28))
                            .pixmap(QSize(48, 48), devicePixelRatioF()));
    else
        icon->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::OpenBook, kLessonFeedNavy, 48, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignCenter);
    auto *titleLabel = NorvoWidgetKit::boldLabel(title, content, 1.15);
    titleLabel->setObjectName(u"lessonPlansMessageTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    column->addWidget(NorvoWidgetKit::centredLabel(text, u"lessonPlansMessageText"_s, content));
    auto *card = new DovraneWatermarkCard(content, QMargins(24, 24, 24, 24));
    // The card takes the name given by the caller, which tells the error body from the empty one;
    // the labels inside are named the same in both.
    card->setObjectName(name);
    // The two stretches centre the card vertically. They go away with the rest at the next
    // clearLayout, so each body adds its own.
    m_list->addStretch(1);
    m_list->addWidget(card);
    m_list->addStretch(1);
    emit bodyShown();
}

void StudentLessonPlansPage::showTimeline()
{
    // Read before m_built is reset below. A refresh rebuilds at least as many cards as were there,
    // as far as the new feed reaches, so a reader far down the list isn't left with only the first
    // chunk.
    const int keep = std::max(kLessonFeedChunk, m_listShown ? m_built : 0);
    NorvoWidgetKit::clearLayout(m_list);
    // The closing stretch must be in the layout before the first buildMore, which inserts each
    // card just ahead of the last item.
    m_list->addStretch(1);
    m_built = 0;
    m_listShown = true;
    // Whole chunks are built, so the count can pass the target: with 45 cards before and 60 items
    // now, it goes 20, 40, 60. Capping the target at the size of the feed ends the loop for short
    // feeds.
    while (m_built < std::min<int>(keep, int(m_timeline.size())))
        buildMore();
    emit bodyShown();
}

void StudentLessonPlansPage::buildMore()
{
    // Once all items have cards the end equals m_built and the call does nothing, so the scroll
    // handler may call it freely. With 45 items and 40 built, the last call adds 5.
    const int end = std::min<int>(m_built + kLessonFeedChunk, int(m_timeline.size()));
    for (; m_built < end; ++m_built) {
        const QVariantMap &item = m_timeline.at(m_built);
        QWidget *card = item.value(u"_timelineKind"_s) == u"media"_s ? mediaStrip(item) : planCard(item);
        m_list->insertWidget(m_list->count() - 1, card); // before the closing stretch
    }
}

QWidget *StudentLessonPlansPage::planCard(const QVariantMap &entry)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const QString subject = lessonFeedOr(entry, u"subject"_s, u"بدون مادة"_s);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(lessonFeedSubjectBox(subject, 44, content), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *subjectLabel = NorvoWidgetKit::boldLabel(subject, content, 1.1);
    subjectLabel->setObjectName(u"lessonPlanSubject"_s);
    subjectLabel->setWordWrap(true);
    names->addWidget(subjectLabel);
    auto *teacher = NorvoWidgetKit::label(lessonFeedOr(entry, u"teacherName"_s, u"المدرس"_s), u"lessonPlanTeacher"_s, content);
    teacher->setStyleSheet(u"color: %1;"_s.arg(kLessonFeedMuted.name()));
    names->addWidget(teacher);
    head->addLayout(names, 1);
    column->addLayout(head);

    column->addWidget(lessonFeedLines(lessonFeedOr(entry, u"note"_s, u"لا توجد تفاصيل"_s), u"lessonPlanNote"_s, content, 4));

    // The chips are gathered first because the date and pages may be missing. Their grid places
    // then follow from their position in the list, without gaps.
    QList<QWidget *> chips;
    const bool examOrQuiz = _isExamOrQuiz(entry);
    chips << lessonFeedChip(examOrQuiz ? StudentVisualIcon::CalendarMonth : StudentVisualIcon::OpenBook,
                            u"النوع: "_s + _typeLabel(entry), u"lessonPlanType"_s);
    if (const QString date = lessonFeedDateLine(entry); !date.isEmpty())
        chips << lessonFeedChip(StudentVisualIcon::CalendarNotes, date, u"lessonPlanDate"_s);
    if (const QString pages = _pagesText(entry); !pages.isEmpty())
        chips << lessonFeedChip(StudentVisualIcon::BookPages, pages, u"lessonPlanPages"_s);
    chips << lessonFeedChip(StudentVisualIcon::Groups,
                            _goesToWholeGrade(entry) ? u"إلى الصف بالكامل"_s
                                                     : u"الشعبة: "_s + lessonFeedText(entry, u"sectionName"_s),
                            u"lessonPlanAudience"_s);
    chips << lessonFeedChip(StudentVisualIcon::CalendarMonth, lessonFeedCreatedOrUndated(entry), u"lessonPlanTime"_s);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    // Two chips to a row: index 3 lands in row 1, column 1. They have no parent yet; adding the
    // grid to the column below hands them to content.
    for (int i = 0; i < chips.size(); ++i)
        grid->addWidget(chips.at(i), i / 2, i % 2);
    column->addLayout(grid);

    // The entry is captured by value, so a tap still opens the right details after m_timeline has
    // been replaced.
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20,
                                          [this, entry] { openDetails(entry); });
    card->setObjectName(u"lessonPlanCard"_s);
    card->setProperty("documentId", RecordText::documentId(entry));
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

QWidget *StudentLessonPlansPage::mediaStrip(const QVariantMap &record)
{
    // The heading sits above the card and outside it, so only the card reacts to a tap.
    auto *strip = new QWidget;
    strip->setObjectName(u"lessonMediaStrip"_s);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(lessonFeedIconLabel(StudentVisualIcon::Camera, kLessonFeedPhoto, 22, strip));
    auto *title = NorvoWidgetKit::boldLabel(u"توثيق الدرس"_s, strip, 1.05);
    title->setObjectName(u"lessonMediaHeading"_s);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The photo itself is loaded only in the viewer.
    auto *placeholder = new QWidget(content);
    placeholder->setObjectName(u"lessonMediaPlaceholder"_s);
    placeholder->setFixedSize(92, 92);
    placeholder->setAttribute(Qt::WA_StyledBackground);
    placeholder->setStyleSheet(u"#lessonMediaPlaceholder { background-color: %1; border-radius: 14px; }"_s.arg(
        kLessonFeedChip.name()));
    auto *placeholderColumn = new QVBoxLayout(placeholder);
    placeholderColumn->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(lessonFeedIconLabel(StudentVisualIcon::Mountains, kLessonFeedMuted, 30, placeholder), 0,
                                 Qt::AlignCenter);
    auto *attached = NorvoWidgetKit::centredLabel(u"صورة مرفقة"_s, u"lessonMediaAttached"_s, placeholder);
    attached->setStyleSheet(u"color: %1;"_s.arg(kLessonFeedMuted.name()));
    placeholderColumn->addWidget(attached);
    row->addWidget(placeholder, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *subject = NorvoWidgetKit::boldLabel(lessonFeedOr(record, u"subject"_s, u"توثيق درس"_s), content, 1.05);
    subject->setObjectName(u"lessonMediaSubject"_s);
    subject->setWordWrap(true);
    texts->addWidget(subject);
    texts->addWidget(NorvoWidgetKit::label(u"المدرس: "_s + lessonFeedText(record, u"teacherName"_s), u"lessonMediaTeacher"_s,
                                           content));
    texts->addWidget(NorvoWidgetKit::label(u"الصف: "_s + lessonFeedText(record, u"gradeName"_s) + u" • "_s
                                               + lessonFeedText(record, u"sectionName"_s),
                                           u"lessonMediaClass"_s, content));
    if (const QString created = _createdText(record.value(u"createdAt"_s)); !created.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(created, u"lessonMediaTime"_s, content));
    if (const QString description = lessonFeedText(record, u"description"_s); !description.isEmpty())
        texts->addWidget(lessonFeedLines(description, u"lessonMediaDescription"_s, content, 2));
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // The handler keeps its own copy of the record, as planCard does, and passes the page's shared
    // downloads to the viewer.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 14, 14, 14), Qt::white, std::nullopt, 20,
                                          [this, record] { LessonPhotoViewer::open(this, record, m_downloads); });
    card->setObjectName(u"lessonMediaCard"_s);
    card->setProperty("documentId", RecordText::documentId(record));
    card->setCursor(Qt::PointingHandCursor);
    column->addWidget(card);
    return strip;
}

void StudentLessonPlansPage::openDetails(const QVariantMap &entry)
{
    // Created without a parent and handed to NorvoBottomSheet::show at the end. Everything inside
    // is a child of the sheet.
    auto *sheet = new QWidget;
    sheet->setObjectName(u"lessonPlanDetails"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    column->addWidget(TransportAccountKit::sheetHandle(sheet), 0, Qt::AlignHCenter);

    const QString subject = lessonFeedOr(entry, u"subject"_s, u"بدون مادة"_s);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(lessonFeedSubjectBox(subject, 40, sheet));
    auto *subjectLabel = NorvoWidgetKit::boldLabel(subject, sheet, 1.15);
    subjectLabel->setObjectName(u"lessonDetailsSubject"_s);
    head->addWidget(subjectLabel, 1);
    column->addLayout(head);

    // Adds a line only if there is text, so an entry without a date or page range leaves no blank
    // row.
    const auto line = [&](const QString &text, const QString &name) {
        if (!text.isEmpty())
            column->addWidget(NorvoWidgetKit::label(text, name, sheet));
    };
    line(u"من "_s + lessonFeedOr(entry, u"teacherName"_s, u"المدرس"_s), u"lessonDetailsTeacher"_s);
    line(u"النوع: "_s + _typeLabel(entry), u"lessonDetailsType"_s);
    line(lessonFeedDateLine(entry), u"lessonDetailsDate"_s);
    line(_pagesText(entry), u"lessonDetailsPages"_s);
    // Unlike on the card, the note isn't cut to four lines here, so this is where a long one can
    // be read in full.
    line(lessonFeedOr(entry, u"note"_s, u"لا توجد تفاصيل"_s), u"lessonDetailsNote"_s);
    line(lessonFeedCreatedOrUndated(entry), u"lessonDetailsTime"_s);

    // The sheet only displays, so its result is dropped. Tying the wait to the page keeps the
    // callback from running after the page is gone.
    QCoro::connect(NorvoBottomSheet::show(this, sheet), this, [](const QVariant &) {});
}
