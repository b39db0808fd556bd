/*
 * Shows the archive of one teacher's course grouped by year, and runs the adding, editing,
 * deleting, previewing and comparing of its exam periods. _load narrows the schools' records to
 * the course, runLoad keeps them in m_records, and draw remakes the list from them. Records are
 * merged into periods by ExamQuestionPeriods whenever periods are needed; editing and deleting go
 * back from a period to the records behind it. Button presses run as coroutines through startFlow,
 * and a successful change to the archive calls _refresh, which also empties the comparison
 * selection.
 */
#include "exam_questions/exam_teacher_question_subject_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_clamped_text.h"
#include "dovrane_theme.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_question_periods.h"
#include "exam_questions/question_archive_compare_page.h"
#include "exam_questions/question_archive_image_preview_page.h"
#include "exam_questions/question_archive_manage_images_dialog.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTransform>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using SubjectPeriods = ExamQuestionPeriods;

constexpr QRgb kSubjectBlue = 0xFF1565C0;
constexpr QRgb kSubjectRed = 0xFFC62828;
constexpr QRgb kSubjectGrey = 0xFF5B6B7D;
// Room under the last card for the floating button.
constexpr int kSubjectButtonRoom = 96;
// Serves as a group key as well as a title: runLoad and draw must fall back to the same text, or
// the year opened by runLoad would not match its card.
const QString kSubjectNoYear = u"بدون سنة"_s;

QIcon subjectTinted(const QIcon &icon, QColor colour, int side = 20)
{
    return QIcon(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
}

QLabel *subjectIcon(const QIcon &icon, QColor colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
    label->setFixedSize(side, side);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// An icon on a round ground: filled blue for a picked period, pale otherwise.
class SubjectDisc : public QWidget
{
public:
    SubjectDisc(QIcon icon, bool filled, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)), m_filled(filled)
    {
        // The fixed square makes the ellipse drawn in paintEvent a circle.
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_filled ? QColor(kSubjectBlue) : QColor(0xE8, 0xF0, 0xFA));
        painter.drawEllipse(QRectF(rect()));
        // Tinted at paint time with the widget's current pixel ratio, so the icon stays sharp when
        // the window moves to another screen.
        const QPixmap glyph = DovraneIconBadge::tintedPixmap(
            m_icon, QSizeF(20, 20), m_filled ? QColor(Qt::white) : QColor(kSubjectBlue), devicePixelRatioF());
        // Centres the 20 pixel glyph: (38 - 20) / 2 leaves 9 pixels on each side.
        painter.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), glyph);
    }

private:
    const QIcon m_icon;
    const bool m_filled;
};

QWidget *subjectDisc(const QIcon &icon, bool filled, QWidget *parent)
{
    return new SubjectDisc(icon, filled, parent);
}

// The chevron of a year card: down while closed, up while open.
QLabel *subjectChevron(bool expanded, QWidget *parent)
{
    const QIcon chevron = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(kSubjectGrey));
    auto *label = new QLabel(parent);
    // The source icon points left and positive angles turn clockwise on screen, so 90 makes it
    // point up and -90 makes it point down.
    label->setPixmap(chevron.pixmap(20, 20).transformed(QTransform().rotate(expanded ? 90 : -90)));
    label->setFixedSize(22, 22);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QIcon subjectCompareIcon()
{
    return DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics);
}

// A year as stored, kept in its own order inside Arabic text.
QString subjectYearShown(const QString &year)
{
    // Inside Arabic text a range such as 2023-2024 can otherwise appear with its halves swapped.
    // For display only: groups and arguments use the plain year.
    return NorvoWidgetKit::leftToRightIsolate(year);
}

QString subjectYearOf(const QVariantMap &record)
{
    // Gives the stored text without the wording for a missing year, which the grouping adds for
    // itself.
    return RecordText::of(record, u"academicYear"_s);
}

// Newest year first, in plain text order; equal years keep their order.
void subjectSortByYear(QList<QVariantMap> &periods)
{
    // The comparison is on text, so "2024-2025" comes before "2023-2024".
    std::stable_sort(periods.begin(), periods.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return subjectYearOf(a) > subjectYearOf(b); });
}

QLabel *subjectChip(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *chip = NorvoWidgetKit::label(text, objectName, parent);
    // A chip stays on one line; wrapped text would break its pill shape.
    chip->setWordWrap(false);
    chip->setStyleSheet(u"background: #EEF3F8; color: #34495E; border-radius: 9px; padding: 2px 9px;"_s);
    return chip;
}

QPushButton *subjectTextButton(const QIcon &icon, const QString &text, const QString &objectName, QColor colour,
                        QWidget *parent)
{
    auto *button = new QPushButton(icon, text, parent);
    button->setObjectName(objectName);
    DovraneTheme::setVariant(button, u"text"_s);
    button->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(colour.name()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ExamTeacherQuestionSubjectPage::ExamTeacherQuestionSubjectPage(QVariantMap profile, QStringList allowedSchoolIds,
                                                               QVariantMap teacher, _TeacherCourse course,
                                                               QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_allowedSchoolIds(std::move(allowedSchoolIds)),
      m_teacher(std::move(teacher)), m_course(std::move(course))
{
    setObjectName(u"examTeacherQuestionSubjectPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Has to come first: it is given the addresses of m_loading, m_message, m_scroll and m_list,
    // and the margins below already need m_list.
    QWidget *body = DovraneListPage::liveBody(u"questionSubject"_s, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, kSubjectButtonRoom);
    m_list->setSpacing(12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(
        this, m_course.subjectName + u" - "_s + ExamTeacherCourses::teacherName(m_teacher), u"questionSubject"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);

    m_add = new QPushButton(subjectTinted(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add), Qt::white),
                            u"إضافة أسئلة"_s, this);
    m_add->setObjectName(u"questionSubjectAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    // Needs no loaded records, just the teacher and the course, so it is usable from the start and
    // also after a failed load.
    connect(m_add, &QPushButton::clicked, this, [this] { startFlow(_add()); });

    // Comes last, because the draw after the load fills m_list and places m_add, which must both
    // exist by then.
    _refresh();
}

ExamTeacherQuestionSubjectPage::~ExamTeacherQuestionSubjectPage() = default;

void ExamTeacherQuestionSubjectPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_add is in no layout, so it has to be placed again whenever the page changes size.
    placeAddButton();
}

void ExamTeacherQuestionSubjectPage::placeAddButton()
{
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));
}

void ExamTeacherQuestionSubjectPage::startFlow(QCoro::Task<> &&flow)
{
    // Gives the button flows one common ending: flowFinished is sent once the coroutine has run
    // out, also when the user cancelled or there was nothing to do. The page is the context, so
    // nothing is sent after it is gone.
    QCoro::connect(std::move(flow), this, [this] { Q_EMIT flowFinished(); });
}

// ---------------------------------------------------------------------------------------------
// Loading

QCoro::Task<QList<QVariantMap>> ExamTeacherQuestionSubjectPage::_load()
{
    // Teacher uid and course are copied before the wait, because the loop below still runs when
    // the page has been closed in the meantime and its members are gone.
    const QString teacherUid = ExamTeacherCourses::teacherUid(m_teacher);
    const _TeacherCourse course = m_course;
    // Fetches the records of all the allowed schools and filters them here with recordBelongs, the
    // rule the archive home counts by, so both pages agree on the number.
    auto task = ExamQuestionArchiveService::listForSchools(m_allowedSchoolIds);
    const QList<QVariantMap> all = co_await std::move(task);
    QList<QVariantMap> mine;
    for (const QVariantMap &record : all) {
        if (ExamTeacherCourses::recordBelongs(record, teacherUid, course))
            mine.append(record);
    }
    co_return mine;
}

void ExamTeacherQuestionSubjectPage::_refresh()
{
    // The selection holds keys of periods from the old records, and the reload may find those
    // periods changed or deleted, so the comparison starts over.
    m_selection.clear();
    // Each load gets a number; if a second refresh starts before the first has answered, the first
    // no longer equals m_generation and its result is dropped.
    const int generation = ++m_generation;
    QCoro::connect(runLoad(generation), this, [] {});
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::runLoad(int generation)
{
    // Checked after the wait, since the page may have been closed during the load; up to that
    // check the result is kept in locals.
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    QList<QVariantMap> records;
    bool failed = false;
    try {
        auto task = _load();
        records = co_await std::move(task);
    } catch (const std::exception &error) {
        // Just noted here and acted on below, after it is clear that the page is alive and the
        // load is still the newest.
        failed = true;
        qDebug().noquote() << "ExamTeacherQuestionSubjectPage:" << NorvoWidgetKit::errorText(error);
    }
    // A newer load replaced this one.
    if (!self || generation != m_generation)
        co_return;
    if (failed) {
        // No data: the progress indicator again, the add button still works.
        m_hasData = false;
        // Unlike the archive home, this page does not keep the old list after a failed load:
        // records and widgets go, and the progress indicator returns.
        m_records.clear();
        NorvoWidgetKit::clearLayout(m_list);
        m_scroll->hide();
        m_message->hide();
        m_loading->show();
        Q_EMIT loadFailed();
        co_return;
    }
    m_records = records;
    m_hasData = true;
    // Every successful load folds the years again and then opens one, so years the user had opened
    // before an upload or a deletion are closed afterwards.
    m_expanded.clear();
    const QList<QVariantMap> periods = SubjectPeriods::_mergedPeriods(m_records);
    QString firstYear;
    for (const QVariantMap &period : periods) {
        const QString year = RecordText::of(period, u"academicYear"_s, kSubjectNoYear);
        // Finds the greatest year text; a null firstYear means no period has been seen yet. Of
        // "2022-2023", "2024-2025" and "2023-2024" the second is opened.
        if (firstYear.isNull() || year > firstYear)
            firstYear = year;
    }
    // Still null when there are no periods; then no year is marked as open and draw shows the
    // empty message.
    if (!firstYear.isNull())
        m_expanded.insert(firstYear);
    draw();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ExamTeacherQuestionSubjectPage::draw()
{
    m_loading->hide();
    m_message->hide();
    // The whole list is remade from m_records, m_expanded and m_selection, so a change to any of
    // these becomes visible through another draw.
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addWidget(banner());

    if (m_records.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"لا توجد أسئلة محفوظة لهذه المادة بعد"_s,
                                                     u"questionSubjectEmpty"_s, m_scroll->widget());
        empty->setStyleSheet(u"color: #5B6B7D; padding: 24px;"_s);
        m_list->addWidget(empty);
    } else {
        // Grouped by the year as stored; the newest year text first, periods by exam name inside.
        QStringList years;
        QHash<QString, QList<QVariantMap>> byYear;
        for (const QVariantMap &period : SubjectPeriods::_mergedPeriods(m_records)) {
            const QString year = RecordText::of(period, u"academicYear"_s, kSubjectNoYear);
            // byYear keeps no order, so each year is also put into years the first time it turns
            // up; that list is then sorted and drives the cards.
            if (!byYear.contains(year))
                years.append(year);
            byYear[year].append(period);
        }
        // Greater text first, the same order by which runLoad picks the year to open, so the open
        // card is the top one.
        std::sort(years.begin(), years.end(), [](const QString &a, const QString &b) { return a > b; });
        for (const QString &year : std::as_const(years)) {
            QList<QVariantMap> periods = byYear.value(year);
            // Stable, so periods with the same label stay in the order the merge gave them.
            std::stable_sort(periods.begin(), periods.end(), [](const QVariantMap &a, const QVariantMap &b) {
                return SubjectPeriods::_periodLabel(a) < SubjectPeriods::_periodLabel(b);
            });
            m_list->addWidget(yearCard(year, periods));
        }
    }
    m_list->addStretch(1);
    m_scroll->show();
    placeAddButton();
    // Sent at the very end, so a receiver finds the finished list; a folded or unfolded year and a
    // confirmed selection send it too.
    Q_EMIT drawn();
}

QWidget *ExamTeacherQuestionSubjectPage::banner()
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(subjectDisc(subjectCompareIcon(), false, content), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = NorvoWidgetKit::boldLabel(u"المقارنة بين الأسئلة"_s, content, 1.1);
    title->setObjectName(u"questionSubjectBannerTitle"_s);
    title->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(title);
    // The line counts the picked periods across all labels, not the years of a single one.
    const QString line = m_selection.isEmpty()
                             ? u"اختر فصلاً أو شهراً، ثم حدد سنتين أو 5 سنوات أو أكثر للمقارنة"_s
                             : u"تم اختيار "_s + QString::number(m_selection.size()) + u" امتحانات للمقارنة"_s;
    QLabel *lineLabel = NorvoWidgetKit::label(line, u"questionSubjectBannerLine"_s, content);
    lineLabel->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(lineLabel);
    row->addLayout(texts, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto *pick = new QPushButton(u"اختيار"_s, content);
    pick->setObjectName(u"questionSubjectPick"_s);
    DovraneTheme::setVariant(pick, u"filled"_s);
    // The flow receives a copy of m_records as it is at the click, so a reload while the sheet is
    // open does not change the periods on offer.
    connect(pick, &QPushButton::clicked, this, [this] { startFlow(_openComparisonPicker(m_records)); });
    buttons->addWidget(pick);
    // A comparison needs two periods, the limit the picker and _openCompare also apply; without a
    // selection of that size the banner offers just the picker.
    if (m_selection.size() >= 2) {
        auto *show = new QPushButton(u"عرض"_s, content);
        show->setObjectName(u"questionSubjectShowCompare"_s);
        DovraneTheme::setVariant(show, u"text"_s);
        connect(show, &QPushButton::clicked, this, [this] { startFlow(_openCompare(m_records)); });
        buttons->addWidget(show);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), QColor(0xF4, 0xF8, 0xFD),
                                          QColor(0xD6, 0xE4, 0xF5), 20);
    card->setObjectName(u"questionSubjectBanner"_s);
    return card;
}

QWidget *ExamTeacherQuestionSubjectPage::yearCard(const QString &year, const QList<QVariantMap> &periods)
{
    // Added up from the periods themselves because a closed card builds no tiles: periods with 3
    // and 5 images show 8 pages.
    int pages = 0;
    for (const QVariantMap &period : periods)
        pages += int(ExamQuestionArchiveService::imagesOf(period).size());

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QWidget;
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(subjectDisc(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), false, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(subjectYearShown(year), header, 1.1);
    title->setObjectName(u"questionSubjectYearTitle"_s);
    title->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(title);
    QLabel *subtitle = NorvoWidgetKit::label(QString::number(periods.size()) + u" فترات محفوظة • "_s
                                                 + QString::number(pages) + u" صفحة"_s,
                                             u"questionSubjectYearSubtitle"_s, header);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(subtitle);
    headerRow->addLayout(texts, 1);
    // Looked up by the plain year, the form in which runLoad and the header's handler store it;
    // the isolated form in the title would not be found.
    const bool expanded = m_expanded.contains(year);
    headerRow->addWidget(subjectChevron(expanded, header));
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    auto *headerTap = new DovraneWatermarkCard(header, QMargins(0, 0, 0, 0), Qt::transparent, QColor(Qt::transparent),
                                               12, [self, year] {
                                                   if (!self)
                                                       return;
                                                   // remove returns true when the year was in the set,
                                                   // so an open year is closed by it, and a closed one
                                                   // falls through to the insert.
                                                   if (!self->m_expanded.remove(year))
                                                       self->m_expanded.insert(year);
                                                   // Must stay the last statement of the handler, since
                                                   // draw clears the list that holds this very card.
                                                   self->draw();
                                               });
    headerTap->setObjectName(u"questionSubjectYearHeader"_s);
    column->addWidget(headerTap);

    // The tiles are built for open years alone, which is why opening a year needs a full draw and
    // not just a change of visibility.
    if (expanded) {
        auto *body = new QWidget(content);
        body->setObjectName(u"questionSubjectYearBody"_s);
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(10);
        for (const QVariantMap &period : periods)
            bodyColumn->addWidget(periodTile(period));
        auto *more = new QPushButton(subjectTinted(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add),
                                                   QColor(kSubjectBlue)),
                                     u"إضافة أسئلة أخرى لسنة "_s + subjectYearShown(year), body);
        more->setObjectName(u"questionSubjectAddForYear"_s);
        more->setStyleSheet(u"QPushButton { background: #E3EEF8; color: #0C3152; border: none; border-radius: 14px;"
                            " padding: 8px 14px; font-weight: bold; } QPushButton:hover { background: #D2E3F3; }"_s);
        more->setCursor(Qt::PointingHandCursor);
        // The flow is given the plain year; the button's text carries the isolated form, which has
        // extra characters in it.
        connect(more, &QPushButton::clicked, this, [this, year] { startFlow(_addForYear(year)); });
        bodyColumn->addWidget(more);
        column->addWidget(body);
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20);
    card->setObjectName(u"questionSubjectYear_"_s + year);
    card->setProperty("expanded", expanded);
    return card;
}

QWidget *ExamTeacherQuestionSubjectPage::periodTile(const QVariantMap &period)
{
    // Selected periods are remembered by key because the period maps are merged anew on each draw;
    // the key ties a new map to an earlier choice.
    const QString key = SubjectPeriods::_periodKey(period);
    const bool marked = m_selection.contains(key);
    auto *tile = new QFrame;
    tile->setObjectName(u"questionSubjectPeriod_"_s + key);
    tile->setProperty("marked", marked);
    // By a property: keys hold characters a selector by name cannot take.
    tile->setProperty("questionPeriodTile", true);
    // The bare QFrame type would also match the divider and the labels inside, as QLabel is a
    // QFrame, and would give each of them a border. The property is set before the sheet because
    // Qt does not restyle on a later change of it.
    tile->setStyleSheet(marked ? u"QFrame[questionPeriodTile=\"true\"] { background: #E8F1FC; border: 2px solid #1565C0;"
                                 " border-radius: 16px; }"_s
                               : u"QFrame[questionPeriodTile=\"true\"] { background: #FAFCFE; border: 1px solid #E4EAF0;"
                                 " border-radius: 16px; }"_s);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 6);
    column->setSpacing(6);

    auto *upper = new QWidget;
    upper->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(upper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(subjectDisc(marked ? subjectCompareIcon() : DovraneLineIcons::icon(DovraneLineIcons::Glyph::Note), marked,
                               upper),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    // Two lines at most, the rest cut with an ellipsis.
    auto *title = new ExamCommitteeClampedText(SubjectPeriods::_periodLabel(period), NorvoWidgetKit::bold(upper->font()),
                                               QColor(0x0C, 0x31, 0x52), 2, 0, upper);
    title->setObjectName(u"questionSubjectPeriodTitle"_s);
    texts->addWidget(title);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const int pages = int(ExamQuestionArchiveService::imagesOf(period).size());
    chips->addWidget(subjectChip(QString::number(pages) + u" صفحة"_s, u"questionSubjectPeriodPages"_s, upper));
    const QString school = RecordText::of(period, u"schoolName"_s).trimmed();
    // The chip shows the school stored with the period and falls back to the course's school name
    // when that is blank.
    chips->addWidget(subjectChip(school.isEmpty() ? m_course.schoolName : school, u"questionSubjectPeriodSchool"_s,
                               upper));
    chips->addStretch(1);
    texts->addLayout(chips);
    row->addLayout(texts, 1);
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    // Just the upper part of the tile opens the preview; the action buttons sit below the divider,
    // outside this card, so a press on them does not open it as well.
    auto *open = new DovraneWatermarkCard(upper, QMargins(4, 4, 4, 4), Qt::transparent, QColor(Qt::transparent), 12,
                                          [self, period] {
                                              if (self)
                                                  self->startFlow(self->_previewRecord(period));
                                          });
    open->setObjectName(u"questionSubjectPeriodOpen"_s);
    column->addWidget(open);

    auto *divider = new QFrame(tile);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E4EAF0;"_s);
    column->addWidget(divider);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    QPushButton *add = subjectTextButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, QColor(kSubjectBlue)), u"إضافة"_s,
                                  u"questionSubjectPeriodAdd"_s, QColor(kSubjectBlue), tile);
    // The period is captured by value, since the tile and the map it was built from are replaced
    // at the next draw.
    connect(add, &QPushButton::clicked, this, [this, period] { startFlow(_addPagesForPeriod(period)); });
    QPushButton *edit = subjectTextButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"تعديل"_s,
                                   u"questionSubjectPeriodEdit"_s, QColor(kSubjectBlue), tile);
    // m_records is read when the button is pressed, not when the tile is built, and is then copied
    // into the flow.
    connect(edit, &QPushButton::clicked, this,
            [this, period] { startFlow(_managePeriodImages(m_records, period)); });
    QPushButton *remove = subjectTextButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف"_s,
                                     u"questionSubjectPeriodDelete"_s, QColor(kSubjectRed), tile);
    connect(remove, &QPushButton::clicked, this, [this, period] { startFlow(_deletePeriod(m_records, period)); });
    actions->addWidget(add, 1);
    actions->addWidget(edit, 1);
    actions->addWidget(remove, 1);
    column->addLayout(actions);
    return tile;
}

// ---------------------------------------------------------------------------------------------
// Adding questions

_QuestionArchiveUploadDialog::Arguments ExamTeacherQuestionSubjectPage::uploadArguments() const
{
    // This teacher and this course only: neither can be changed in the dialog.
    _QuestionArchiveUploadDialog::Arguments arguments;
    // The common base of the three ways to add: _add sends it as it is, _addForYear fixes the
    // year, and _addPagesForPeriod fixes the year and the exam label.
    arguments.profile = m_profile;
    arguments.allowedSchoolIds = m_allowedSchoolIds;
    arguments.teachers = {m_teacher};
    arguments.teacher = m_teacher;
    arguments.course = m_course;
    return arguments;
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::openUpload(_QuestionArchiveUploadDialog::Arguments arguments)
{
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    // Has to come before the dialog is opened, because the next line moves the arguments away.
    Q_EMIT uploadOpening(arguments);
    auto task = _QuestionArchiveUploadDialog::open(this, std::move(arguments));
    const bool saved = co_await std::move(task);
    // A cancelled dialog leaves the list, the open years and the comparison selection untouched; a
    // save reloads and resets all three.
    if (self && saved)
        self->_refresh();
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_add()
{
    auto task = openUpload(uploadArguments());
    // Waiting here keeps the flow alive until the dialog has answered, so flowFinished does not
    // come while it is still open.
    co_await std::move(task);
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_addForYear(QString year)
{
    _QuestionArchiveUploadDialog::Arguments arguments = uploadArguments();
    arguments.academicYear = year;
    // The year is fixed to that of the card the button belongs to, while the exam label stays open
    // to choice.
    arguments.lockAcademicYear = true;
    auto task = openUpload(std::move(arguments));
    co_await std::move(task);
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_addPagesForPeriod(QVariantMap period)
{
    _QuestionArchiveUploadDialog::Arguments arguments = uploadArguments();
    arguments.academicYear = subjectYearOf(period).trimmed();
    // The new pages go under the label the tile shows, and both year and label are locked, so they
    // cannot end up under another period by a slip in the dialog.
    arguments.examLabel = SubjectPeriods::_periodLabel(period);
    arguments.lockAcademicYear = true;
    arguments.lockExamLabel = true;
    auto task = openUpload(std::move(arguments));
    co_await std::move(task);
}

// ---------------------------------------------------------------------------------------------
// Editing, deleting and previewing a period

QCoro::Task<> ExamTeacherQuestionSubjectPage::_managePeriodImages(QList<QVariantMap> records, QVariantMap period)
{
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    // A period is a merged view that may gather several stored records, so the dialog is given
    // those records and not the period map.
    const QList<QVariantMap> behind = SubjectPeriods::_sourceRecordsForPeriod(records, period);
    if (behind.isEmpty()) {
        auto shown = _show(u"لم يتم العثور على سجلات الصور الأصلية"_s);
        co_await std::move(shown);
        co_return;
    }
    const QString year = subjectYearOf(period);
    const QString label = SubjectPeriods::_periodLabel(period);
    auto task = _QuestionArchiveManageImagesDialog::open(this, year, label, behind);
    const bool done = co_await std::move(task);
    // When the dialog reports no change there is no reload, which would fold the years and drop
    // the comparison selection for nothing.
    if (self && done)
        self->_refresh();
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_deletePeriod(QList<QVariantMap> records, QVariantMap period)
{
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    const QList<QVariantMap> behind = SubjectPeriods::_sourceRecordsForPeriod(records, period);
    // With no record behind the period there is nothing to delete, so the question is not asked.
    if (behind.isEmpty())
        co_return;

    const QString text = u"سيتم حذف كل صفحات \""_s + SubjectPeriods::_periodLabel(period) + u"\" للسنة "_s
                         + subjectYearShown(subjectYearOf(period)) + u" من الأرشيف. هل تريد المتابعة؟"_s;
    // The answers are false for cancel and true for delete; the check below relies on these two
    // values.
    const QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, u"questionSubjectDeleteCancel"_s},
        {u"حذف"_s, true, subjectTinted(style()->standardIcon(QStyle::SP_TrashIcon), Qt::white), true, true,
         u"questionSubjectDeleteConfirm"_s},
    };
    auto ask = NorvoDialogs::ask(this, u"حذف الأسئلة"_s, text, buttons, u"questionSubjectDeleteDialog"_s);
    const QVariant answer = co_await std::move(ask);
    // A dialog closed without an answer counts as a refusal too, because toBool of an empty
    // QVariant is false. The page may also have been closed while the question was open.
    if (!self || answer.toBool() != true)
        co_return;

    // One after another; the first failure stops the rest, and what was deleted stays deleted.
    QString failure;
    for (const QVariantMap &record : behind) {
        const QString id = RecordText::documentId(record).trimmed();
        // A record without a document id cannot be addressed, so it is passed over and the
        // remaining ones are still deleted.
        if (id.isEmpty())
            continue;
        try {
            auto task = ExamQuestionArchiveService::deleteDocument(id);
            co_await std::move(task);
        } catch (const std::exception &error) {
            failure = NorvoWidgetKit::errorText(error);
            // An empty failure means success in the checks below, so an exception without a text
            // needs some wording or it would pass unnoticed.
            if (failure.isEmpty())
                failure = u"خطأ غير معروف"_s;
        }
        // Looked at after each deletion, since each one waits. If the page is closed in between,
        // the loop ends and the records not yet reached stay in the archive.
        if (!self)
            co_return;
        if (!failure.isEmpty())
            break;
    }
    if (!failure.isEmpty()) {
        auto shown = _show(u"تعذر حذف الأسئلة: "_s + failure);
        co_await std::move(shown);
        co_return;
    }
    // Started before the message, so the new list loads while the message is still on screen.
    _refresh();
    auto shown = _show(u"تم حذف الأسئلة من الأرشيف"_s);
    co_await std::move(shown);
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_previewRecord(QVariantMap period)
{
    // A period can exist without images; the preview page would have nothing to show, so a message
    // takes its place.
    if (ExamQuestionArchiveService::imagesOf(period).isEmpty()) {
        auto shown = _show(u"لا توجد صور محفوظة في هذا الأرشيف"_s);
        co_await std::move(shown);
        co_return;
    }
    // Pushed without waiting for the page to close: flowFinished comes while the preview is open,
    // and no reload follows it.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new _QuestionArchiveImagePreviewPage(period, ExamTeacherCourses::teacherName(m_teacher),
                                                             m_course.subjectName));
}

// ---------------------------------------------------------------------------------------------
// The comparison

namespace {

// The picker's state while its sheet is open.
struct SubjectPickerState
{
    // Every merged period of the course; the rows show just those that carry the current label.
    QList<QVariantMap> periods;
    // The exam label now chosen in the combo box, which decides the rows on show.
    QString label;
    // Keys of the ticked periods, under any label. This is a copy of the page's selection and
    // replaces it when the user confirms.
    QStringList working;
};

// Builds the sheet's widgets around a shared state. The handlers change the state and then call
// rebuild, which remakes the rows, or footer, which updates the two lower buttons. The state is
// held by shared pointer because the handlers outlive this call.
QWidget *subjectPickerContent(const std::shared_ptr<SubjectPickerState> &state, const QStringList &labels)
{
    auto *content = new QWidget;
    content->setObjectName(u"questionComparePicker"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 10, 18, 16);
    column->setSpacing(10);

    auto *handle = new QFrame(content);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #C9D3DE; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(subjectDisc(subjectCompareIcon(), false, content), 0, Qt::AlignTop);
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(u"المقارنة بين الأسئلة"_s, content, 1.15);
    title->setStyleSheet(u"color: #0C3152;"_s);
    headTexts->addWidget(title);
    QLabel *hint = NorvoWidgetKit::label(u"اختر الفصل أو الشهر أولاً، ثم اختر السنوات التي تريد مقارنتها"_s,
                                         u"questionComparePickerHint"_s, content);
    hint->setStyleSheet(u"color: #5B6B7D;"_s);
    headTexts->addWidget(hint);
    head->addLayout(headTexts, 1);
    column->addLayout(head);

    auto *choice = new QComboBox(content);
    choice->setObjectName(u"questionComparePickerLabel"_s);
    choice->setLayoutDirection(Qt::RightToLeft);
    // One line each, cut at the end when too long.
    choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice->setMinimumContentsLength(12);
    for (const QString &label : labels)
        choice->addItem(label, label);
    // A label that is not in the list gives -1, which max turns into the first entry. The change
    // signal is connected further down, so setting the index here does not rebuild the rows.
    choice->setCurrentIndex(std::max(0, int(labels.indexOf(state->label))));
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الفصل / الشهر / الامتحان"_s, choice, content));
    column->addWidget(choice);

    auto *countRow = new QHBoxLayout;
    QLabel *count = NorvoWidgetKit::boldLabel(QString(), content);
    count->setObjectName(u"questionComparePickerCount"_s);
    auto *all = new QPushButton(u"تحديد الكل"_s, content);
    all->setObjectName(u"questionComparePickerAll"_s);
    DovraneTheme::setVariant(all, u"text"_s);
    countRow->addWidget(count, 1);
    countRow->addWidget(all);
    column->addLayout(countRow);

    auto *rowsHost = new QWidget;
    rowsHost->setObjectName(u"questionComparePickerRows"_s);
    auto *rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Only the rows scroll, so the compare and clear buttons stay in reach however many years
    // there are.
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rowsHost);
    column->addWidget(scroll, 1);

    auto *compare = new QPushButton(content);
    compare->setObjectName(u"questionComparePickerCompare"_s);
    DovraneTheme::setVariant(compare, u"filled"_s);
    compare->setMinimumHeight(44);
    column->addWidget(compare);
    auto *clear = new QPushButton(u"مسح كل التحديدات"_s, content);
    clear->setObjectName(u"questionComparePickerClear"_s);
    DovraneTheme::setVariant(clear, u"text"_s);
    column->addWidget(clear);

    const auto footer = [state, compare, clear] {
        const qsizetype picked = state->working.size();
        // With one period picked, compare is off and its text asks for two, while clear is already
        // on; from two upwards the text carries the number.
        compare->setEnabled(picked >= 2);
        compare->setText(picked >= 2 ? u"مقارنة المحدد ("_s + QString::number(picked) + u")"_s
                                     : u"حدد امتحانين على الأقل"_s);
        clear->setEnabled(picked > 0);
    };
    // Lets the compare handler notice that the content is already gone before it looks for the
    // sheet around it.
    const QPointer<QWidget> guard(content);
    // Shared by the handlers below, which each keep a reference. The function must not capture
    // this pointer itself, or it would hold itself alive for good.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [state, rows, rowsHost, count, all, footer] {
        NorvoWidgetKit::clearLayout(rows);
        QList<QVariantMap> shown;
        for (const QVariantMap &period : std::as_const(state->periods)) {
            if (SubjectPeriods::_periodLabel(period) == state->label)
                shown.append(period);
        }
        subjectSortByYear(shown);
        count->setText(u"السنوات المتوفرة: "_s + QString::number(shown.size()));
        // Selecting all makes sense from two years upwards, as a single one cannot be compared
        // with anything under the same label.
        all->setEnabled(shown.size() >= 2);
        if (shown.isEmpty()) {
            QLabel *none = NorvoWidgetKit::centredLabel(u"لا توجد سنوات محفوظة لهذه الفترة"_s,
                                                        u"questionComparePickerNone"_s, rowsHost);
            none->setStyleSheet(u"color: #5B6B7D; padding: 16px;"_s);
            rows->addWidget(none);
        }
        for (const QVariantMap &period : std::as_const(shown)) {
            const QString key = SubjectPeriods::_periodKey(period);
            auto *line = new QWidget;
            line->setAttribute(Qt::WA_TranslucentBackground);
            auto *lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(6, 4, 6, 4);
            lineRow->setSpacing(10);
            auto *box = new QCheckBox(line);
            box->setObjectName(u"questionComparePickerCheck"_s);
            // Set before toggled is connected: otherwise restoring a tick would run the handler,
            // which takes the key out and appends it again, changing the order of the picks.
            box->setChecked(state->working.contains(key));
            lineRow->addWidget(box);
            auto *lineTexts = new QVBoxLayout;
            lineTexts->setSpacing(2);
            QLabel *year = NorvoWidgetKit::boldLabel(subjectYearShown(RecordText::of(period, u"academicYear"_s, kSubjectNoYear)),
                                                     line);
            year->setObjectName(u"questionComparePickerYear"_s);
            lineTexts->addWidget(year);
            QLabel *second = NorvoWidgetKit::label(
                state->label + u" • "_s + QString::number(ExamQuestionArchiveService::imagesOf(period).size())
                    + u" صورة"_s,
                u"questionComparePickerLine"_s, line);
            second->setStyleSheet(u"color: #5B6B7D;"_s);
            lineTexts->addWidget(second);
            lineRow->addLayout(lineTexts, 1);
            lineRow->addWidget(subjectIcon(DovraneLineIcons::icon(DovraneLineIcons::Glyph::BrokenImage),
                                           QColor(kSubjectGrey), 20, line));
            QObject::connect(box, &QCheckBox::toggled, box, [state, key, footer](bool on) {
                // Removed before it is appended, so a key is in the list once at most and the size
                // of the list is the number of picked periods.
                state->working.removeAll(key);
                if (on)
                    state->working.append(key);
                // A tick changes nothing but the lower buttons; a rebuild here would clear the row
                // whose check box is just sending this signal.
                footer();
            });
            // A tap anywhere on the row toggles the box, so it takes the same path as a click on
            // the box itself.
            auto *tapRow = new DovraneWatermarkCard(line, QMargins(4, 2, 4, 2), QColor(0xF7, 0xFA, 0xFD),
                                                    QColor(0xE4, 0xEA, 0xF0), 12, [box] { box->toggle(); });
            tapRow->setObjectName(u"questionComparePickerRow_"_s + key);
            rows->addWidget(tapRow);
        }
        rows->addStretch(1);
        footer();
    };
    // Changing the label leaves the ticks alone, so picks add up across labels: two under one and
    // one under another make a comparison of three.
    QObject::connect(choice, &QComboBox::currentIndexChanged, content, [state, choice, rebuild](int) {
        state->label = choice->currentData().toString();
        (*rebuild)();
    });
    // Adds the periods of the current label that are not yet ticked: with four years on show and
    // one ticked, three keys are appended. Ticks under other labels stay.
    QObject::connect(all, &QPushButton::clicked, content, [state, rebuild] {
        for (const QVariantMap &period : std::as_const(state->periods)) {
            const QString key = SubjectPeriods::_periodKey(period);
            if (SubjectPeriods::_periodLabel(period) == state->label && !state->working.contains(key))
                state->working.append(key);
        }
        (*rebuild)();
    });
    QObject::connect(clear, &QPushButton::clicked, content, [state, rebuild] {
        // Empties the picks under every label, not just those on show.
        state->working.clear();
        (*rebuild)();
    });
    QObject::connect(compare, &QPushButton::clicked, content, [state, guard] {
        // Checks the limit again, although the button is disabled below two, so the sheet cannot
        // be confirmed with too few periods.
        if (!guard || state->working.size() < 2)
            return;
        // The sheet answers with a string list, and that type is how _openComparisonPicker tells a
        // confirmation from a sheet that was simply closed.
        if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(guard))
            sheet->close(QVariant(state->working));
    });
    (*rebuild)();
    return content;
}

} // namespace

QCoro::Task<> ExamTeacherQuestionSubjectPage::_openComparisonPicker(QList<QVariantMap> records)
{
    const QPointer<ExamTeacherQuestionSubjectPage> self(this);
    auto state = std::make_shared<SubjectPickerState>();
    state->periods = SubjectPeriods::_mergedPeriods(records);
    // Counts merged periods, not records: two records that merge into one period are not enough to
    // compare.
    if (state->periods.size() < 2) {
        auto shown = _show(u"تحتاج امتحانين محفوظين على الأقل حتى تستخدم المقارنة"_s);
        co_await std::move(shown);
        co_return;
    }
    QStringList labels;
    for (const QVariantMap &period : std::as_const(state->periods)) {
        const QString label = SubjectPeriods::_periodLabel(period);
        // Each label is offered once, and periods with a blank label add no entry to the combo
        // box.
        if (!label.trimmed().isEmpty() && !labels.contains(label))
            labels.append(label);
    }
    std::sort(labels.begin(), labels.end());
    if (labels.isEmpty()) {
        auto shown = _show(u"لا توجد فترات امتحانية محفوظة للمقارنة"_s);
        co_await std::move(shown);
        co_return;
    }
    // The first label in text order is the starting point when nothing has been picked yet.
    state->label = labels.first();
    for (const QVariantMap &period : std::as_const(state->periods)) {
        // The first period that is already selected decides the label, so the sheet opens where
        // the earlier picks are and not at the top of the list.
        if (m_selection.contains(SubjectPeriods::_periodKey(period))) {
            state->label = SubjectPeriods::_periodLabel(period);
            break;
        }
    }
    // Works on a copy, so ticks made in a sheet that is then closed do not reach m_selection.
    state->working = m_selection;

    QWidget *content = subjectPickerContent(state, labels);
    auto sheet = NorvoBottomSheet::show(this, content, true, 0.8);
    const QVariant picked = co_await std::move(sheet);
    // The sheet can stay open for any length of time, so the page is checked before m_selection is
    // written.
    if (!self)
        co_return;
    // Closed any other way: the selection stays as it was.
    if (picked.typeId() == QMetaType::QStringList) {
        m_selection = picked.toStringList();
        // Brings the new count into the banner and the blue frame onto the picked tiles.
        draw();
    }
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_openCompare(QList<QVariantMap> records)
{
    QList<QVariantMap> chosen;
    // Merged afresh and matched by key. A key without a period simply finds nothing, which is why
    // the number is checked on the result and not on m_selection.
    for (const QVariantMap &period : SubjectPeriods::_mergedPeriods(records)) {
        if (m_selection.contains(SubjectPeriods::_periodKey(period)))
            chosen.append(period);
    }
    // Newest year first, whatever the order in which the periods were ticked.
    subjectSortByYear(chosen);
    if (chosen.size() < 2) {
        auto shown = _show(u"اختر سنتين أو أكثر للمقارنة"_s);
        co_await std::move(shown);
        co_return;
    }
    // The flow ends once the page is pushed; the selection is kept, so the same comparison can be
    // opened again from the banner.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new _QuestionArchiveComparePage(chosen));
}

QCoro::Task<> ExamTeacherQuestionSubjectPage::_show(QString message)
{
    QDialog *dialog = NorvoDialogs::create(this, QString(), u"questionSubjectMessageDialog"_s);
    // Relies on NorvoDialogs::create giving the dialog a vertical box layout; the cast does not
    // check it, so another layout there would break this line.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    QLabel *label = NorvoWidgetKit::centredLabel(message, u"questionSubjectMessageText"_s, dialog);
    label->setFont(NorvoWidgetKit::bold(label->font()));
    layout->addWidget(label);
    auto *ok = new QPushButton(u"حسناً"_s, dialog);
    ok->setObjectName(u"questionSubjectMessageOk"_s);
    DovraneTheme::setVariant(ok, u"text"_s);
    // AlignAbsolute pins the button to the physical left; in a right-to-left dialog a plain
    // AlignLeft would be mirrored to the right.
    layout->addWidget(ok, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Callers that await _show go on after the dialog has ended, so the flow they belong to is not
    // finished while the message is still open.
    co_await NorvoDialogs::run(dialog);
}
