/*
 * Builds the committee's list of teachers, each card unfolding into the courses taught and the
 * number of records kept for each. _refresh starts a numbered load; runLoad awaits it and, if it
 * is still the newest, puts the answer into m_data and has showData draw it, while a failed load
 * leaves the earlier data and list alone. A successful load and a changed search text both call
 * rebuildTeachers, which remakes the cards from m_data, m_query and m_expanded. Coming back from a
 * course page, or from an upload that saved something, starts another load.
 */
#include "exam_questions/exam_teacher_question_archive_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_pulse_icon.h"
#include "committee/exam_committee_reveal.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_teacher_question_subject_page.h"
#include "exam_questions/question_archive_upload_dialog.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// courseRow takes the green pair for a course with at least one record and the grey pair for a
// course with none.
constexpr QRgb kArchiveHomeGreen = 0xFF2E7D32;
constexpr QRgb kArchiveHomePaleGreen = 0xFFE8F5E9;
constexpr QRgb kArchiveHomeBlueGrey = 0xFF546E7A;
constexpr QRgb kArchiveHomePaleGrey = 0xFFECEFF1;
// Room under the last card for the floating button.
constexpr int kArchiveHomeButtonRoom = 96;
constexpr int kArchiveHomeRevealStepMs = 35;
constexpr int kArchiveHomeRevealSteps = 8;

QLabel *archiveHomeIcon(const QIcon &icon, QColor colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The pixmap is made once at a fixed ratio of 2, so it does not follow the screen the label is
    // shown on.
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
    label->setFixedSize(side, side);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// An icon on a rounded square of a pale ground.
QLabel *archiveHomeIconTile(const QIcon &icon, QColor colour, QColor ground, QWidget *parent)
{
    QLabel *tile = archiveHomeIcon(icon, colour, 22, parent);
    // Has to follow archiveHomeIcon, which fixed the label at 22; the later size wins, and
    // centring leaves (40 - 22) / 2 = 9 pixels around the icon.
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(ground.name()));
    return tile;
}

// Names may be Latin: they still start at the right edge like the Arabic lines around them.
void archiveHomeStartAligned(QLabel *label)
{
    // AlignAbsolute is what keeps this at the right edge: in a right-to-left layout Qt mirrors a
    // plain AlignRight to the left.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QWidget *archiveHomeContent()
{
    // Made without a parent, because the caller hands it to the card it is built for; the
    // transparency lets that card's ground show through.
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    return content;
}

} // namespace

ExamTeacherQuestionArchivePage::ExamTeacherQuestionArchivePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"examTeacherQuestionArchivePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Must run before the lines below: it is given the addresses of the four member pointers, and
    // m_list is used straight away.
    QWidget *body = DovraneListPage::liveBody(u"questionArchiveHome"_s, &m_progress, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, kArchiveHomeButtonRoom);
    m_list->setSpacing(12);

    // Shown over the list while a reload runs; the list stays until it answers.
    m_refreshing = new QProgressBar(m_list->parentWidget());
    m_refreshing->setObjectName(u"questionArchiveHomeRefreshing"_s);
    // An empty range makes Qt draw a busy bar without a percentage, as the load reports no
    // progress.
    m_refreshing->setRange(0, 0);
    m_refreshing->setTextVisible(false);
    m_refreshing->setFixedHeight(4);
    m_refreshing->hide();
    m_list->addWidget(m_refreshing);
    // headingCard also creates m_count, so it has to be called before the first showData writes
    // the number.
    m_list->addWidget(new ExamCommitteeReveal(headingCard(), 0));

    m_search = new QLineEdit(m_list->parentWidget());
    m_search->setObjectName(u"questionArchiveHomeSearch"_s);
    m_search->setPlaceholderText(u"ابحث عن مدرس..."_s);
    NorvoWidgetKit::setUpTextBox(m_search);
    m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(44);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Compared after trimming, so typing a space after a name changes nothing and does not
        // rebuild the cards.
        const QString query = text.trimmed();
        if (query == m_query)
            return;
        m_query = query;
        // Text typed before the first answer is just remembered in m_query; the first
        // rebuildTeachers then applies it.
        if (m_hasData)
            rebuildTeachers();
    });
    m_list->addWidget(m_search);

    // The cards have a layout of their own, so rebuildTeachers can clear it without removing the
    // heading or the search box the user is typing in.
    m_teachers = new QVBoxLayout;
    m_teachers->setContentsMargins(0, 0, 0, 0);
    m_teachers->setSpacing(10);
    m_list->addLayout(m_teachers);
    // Takes up the spare height, so that a short list stays at the top.
    m_list->addStretch(1);

    // The desktop's pull to refresh: a button in the bar and F5.
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"questionArchiveHomeRefresh"_s);
    m_refresh->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, &ExamTeacherQuestionArchivePage::_refresh);
    auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
    connect(shortcut, &QShortcut::activated, this, &ExamTeacherQuestionArchivePage::_refresh);

    QHBoxLayout *bar = DovranePageBar::create(this, u"أسئلة المدرسين"_s, u"questionArchiveHome"_s);
    // Balances the refresh button, so the title stays in the middle.
    bar->insertSpacing(1, m_refresh->sizeHint().width());
    bar->addWidget(m_refresh);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);

    m_upload = new QPushButton(QIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_ArrowUp),
                                                                    QSizeF(22, 22), Qt::white, 2.0)),
                               u"رفع أسئلة سابقة"_s, this);
    m_upload->setObjectName(u"questionArchiveHomeUpload"_s);
    DovraneTheme::setVariant(m_upload, u"filled"_s);
    // Stays off until showData has run once, because the dialog is given the loaded teachers. A
    // later failed load does not switch it off again.
    m_upload->setEnabled(false);
    connect(m_upload, &QPushButton::clicked, this, [this] {
        // The coroutine takes its own copy of the teachers, so a reload that replaces m_data while
        // the dialog is open does not change the list it was started with.
        if (m_hasData)
            QCoro::connect(_openUpload(m_data.teachers), this, [] {});
    });

    // Comes last: _refresh touches m_refreshing, and the showData that follows needs m_count,
    // m_teachers and m_upload.
    _refresh();
}

ExamTeacherQuestionArchivePage::~ExamTeacherQuestionArchivePage() = default;

QStringList ExamTeacherQuestionArchivePage::allowedSchoolIds() const
{
    return ExamCommitteeService::schoolIdsFromProfile(m_profile);
}

QList<_TeacherCourse> ExamTeacherQuestionArchivePage::_coursesForTeacher(const QVariantMap &teacher) const
{
    // coursesOf gives the courses in assignment order, one per key; the sort then groups the rows
    // by school, as the row's subtitle names it.
    QList<_TeacherCourse> courses = ExamTeacherCourses::coursesOf(teacher, allowedSchoolIds());
    ExamTeacherCourses::sortByPlace(courses);
    return courses;
}

int ExamTeacherQuestionArchivePage::_archiveCountForCourse(const QList<QVariantMap> &records,
                                                           const QString &teacherUid, const _TeacherCourse &course)
{
    return ExamTeacherCourses::recordCount(records, teacherUid, course);
}

bool ExamTeacherQuestionArchivePage::_matchesTeacher(const QVariantMap &teacher) const
{
    // An empty query lets everybody through, also a teacher with no name at all.
    if (m_query.isEmpty())
        return true;
    // A case-blind search for the query anywhere in the name. The word teacherName shows for a
    // nameless teacher is not passed here, so the match is made on stored names.
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}).toLower().contains(m_query.toLower());
}

QCoro::Task<_ArchiveHomeData> ExamTeacherQuestionArchivePage::_load()
{
    // Read once before the first wait: both requests then cover the same schools, and the page
    // itself is not touched after a suspension, when it may be gone.
    const QStringList allowed = allowedSchoolIds();
    _ArchiveHomeData data;
    auto teachers = ExamCommitteeService::teachersForSchoolIds(allowed);
    data.teachers = co_await std::move(teachers);
    // Asked for after the teachers have arrived. If the teachers' request throws, this one is not
    // made and the exception goes on to runLoad.
    auto records = ExamQuestionArchiveService::listForSchools(allowed);
    data.records = co_await std::move(records);
    co_return data;
}

void ExamTeacherQuestionArchivePage::_refresh()
{
    // The number tells loads apart. With two quick refreshes numbered 1 and 2, an answer to 1 no
    // longer equals m_generation and is dropped, even when it comes in last.
    const int generation = ++m_generation;
    m_loading = true;
    // Shown over an existing list; before the first data there is none, and the page still has
    // m_progress, which showData hides.
    m_refreshing->setVisible(m_hasData);
    QCoro::connect(runLoad(generation), this, [] {});
}

QCoro::Task<> ExamTeacherQuestionArchivePage::runLoad(int generation)
{
    // The page can be closed while the load runs, so until this pointer has been checked after the
    // wait the code may use locals only.
    QPointer self(this);
    _ArchiveHomeData data;
    QString failure;
    bool failed = false;
    auto load = _load();
    try {
        // An exception from inside the load comes out at this co_await, which is why the await
        // sits in the try block.
        data = co_await std::move(load);
    } catch (const std::exception &e) {
        // The failure is just noted here; acting on it has to wait until the check below has shown
        // that the page still exists and the load still counts.
        failure = NorvoWidgetKit::errorText(e);
        failed = true;
    }
    // Only the newest load is shown.
    if (!self || generation != m_generation)
        co_return;
    // Reached by the newest load alone, so an overtaken one cannot end the loading state while its
    // successor is still running.
    m_loading = false;
    m_refreshing->hide();
    // Leaves m_data, m_hasData and the cards as they were. After a failed first load m_hasData is
    // still false, so search and upload stay idle until a refresh succeeds.
    if (failed) {
        qDebug().noquote() << "ExamTeacherQuestionArchivePage:" << failure;
        Q_EMIT loadFailed();
        co_return;
    }
    m_data = std::move(data);
    m_hasData = true;
    // Drawn before the signal goes out, so a receiver of listShown finds the new cards and
    // shownTeacherUids in place.
    showData();
    Q_EMIT listShown();
}

void ExamTeacherQuestionArchivePage::showData()
{
    // Counts every record loaded for the schools, whatever the search text, so it can exceed the
    // sum of the cards on screen.
    m_count->setText(QString::number(m_data.records.size()));
    rebuildTeachers();
    m_progress->hide();
    m_message->hide();
    m_scroll->show();
    m_upload->setEnabled(true);
}

QWidget *ExamTeacherQuestionArchivePage::headingCard()
{
    QWidget *content = archiveHomeContent();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ExamCommitteePulseIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh,
                                                                          QColor(DovraneTheme::blue)),
                                              QColor(DovraneTheme::blue), QColor(0xE3, 0xEE, 0xF8), 52, content),
                   0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    QLabel *title = NorvoWidgetKit::boldLabel(u"أرشيف أسئلة المدرسين"_s, content, 1.15);
    title->setObjectName(u"questionArchiveHomeHeading"_s);
    title->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(title);
    QLabel *line = NorvoWidgetKit::label(u"سنوات سابقة، امتحانات شهرية ونصف السنة، معاينة وطباعة ومقارنة."_s,
                                         u"questionArchiveHomeHeadingLine"_s, content);
    line->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(line);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto *counter = new QFrame(content);
    counter->setObjectName(u"questionArchiveHomeCounter"_s);
    // The rule names the counter frame; without a selector Qt would also apply the ground and the
    // rounding to the labels inside it.
    counter->setStyleSheet(u"#questionArchiveHomeCounter { background: #E3EEF8; border-radius: 14px; }"_s);
    auto *counterColumn = new QVBoxLayout(counter);
    counterColumn->setContentsMargins(14, 8, 14, 8);
    counterColumn->setSpacing(0);
    m_count = NorvoWidgetKit::centredLabel(u"0"_s, u"questionArchiveHomeCount"_s, counter);
    m_count->setFont(NorvoWidgetKit::sized(m_count->font(), 22, QFont::Black));
    m_count->setStyleSheet(u"color: #0C3152;"_s);
    counterColumn->addWidget(m_count);
    QLabel *word = NorvoWidgetKit::centredLabel(u"أرشيف"_s, u"questionArchiveHomeCountLabel"_s, counter);
    word->setStyleSheet(u"color: #5B6B7D;"_s);
    counterColumn->addWidget(word);
    row->addWidget(counter, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20);
    card->setObjectName(u"questionArchiveHomeHeadingCard"_s);
    return card;
}

void ExamTeacherQuestionArchivePage::rebuildTeachers()
{
    NorvoWidgetKit::clearLayout(m_teachers);
    // Emptied together with the cards and refilled in the same loop, so the uids stay in step with
    // what is on screen, top to bottom.
    m_shownUids.clear();
    int position = 0;
    for (const QVariantMap &teacher : std::as_const(m_data.teachers)) {
        if (!_matchesTeacher(teacher))
            continue;
        // The delay grows by 35 ms a card and stops at step 8: position 3 waits 105 ms, positions
        // 8 and 20 both wait 280 ms, so a long list does not trickle in.
        const int delay = kArchiveHomeRevealStepMs * std::min(position, kArchiveHomeRevealSteps);
        m_teachers->addWidget(new ExamCommitteeReveal(teacherCard(teacher), delay));
        m_shownUids.append(ExamTeacherCourses::teacherUid(teacher));
        ++position;
    }
    // position counts the cards added, so this covers a query without a match as well as a load
    // that returned no teachers.
    if (position == 0) {
        QLabel *none = NorvoWidgetKit::centredLabel(u"لا يوجد مدرسون مطابقون"_s, u"questionArchiveHomeNoTeachers"_s,
                                                    m_list->parentWidget());
        none->setStyleSheet(u"color: #6B7A8C;"_s);
        none->setContentsMargins(0, 24, 0, 24);
        m_teachers->addWidget(none);
    }
}

QWidget *ExamTeacherQuestionArchivePage::teacherCard(const QVariantMap &teacher)
{
    const QString uid = ExamTeacherCourses::teacherUid(teacher);
    const QList<_TeacherCourse> courses = _coursesForTeacher(teacher);
    // Every record of the teacher, also of courses no longer taught.
    const auto total = std::count_if(m_data.records.cbegin(), m_data.records.cend(), [&uid](const QVariantMap &r) {
        return RecordText::of(r, u"teacherUid"_s) == uid;
    });

    QWidget *content = archiveHomeContent();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *coursesBox = new QWidget(content);
    coursesBox->setObjectName(u"questionArchiveTeacherCourses"_s);
    coursesBox->setAttribute(Qt::WA_TranslucentBackground);
    // Has no parent yet; it joins the header row further down, and the header's click handler
    // needs the pointer.
    auto *arrow = new QLabel;

    QWidget *headerContent = archiveHomeContent();
    auto *top = new QHBoxLayout(headerContent);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    top->addWidget(archiveHomeIconTile(TransportNumberedPhotoAvatar::personIcon(), QColor(DovraneTheme::navy),
                                       QColor(0xE3, 0xEE, 0xF8), headerContent),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(ExamTeacherCourses::teacherName(teacher), headerContent);
    name->setObjectName(u"questionArchiveTeacherName"_s);
    archiveHomeStartAligned(name);
    name->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(name);
    // The total can be larger than the rows add up to: with three records, one of them for a
    // course no longer taught, it says 3 while the rows show 2.
    QLabel *subtitle = NorvoWidgetKit::label(QString::number(courses.size()) + u" مادة/صف • "_s
                                                 + QString::number(total) + u" أرشيف"_s,
                                             u"questionArchiveTeacherSubtitle"_s, headerContent);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    archiveHomeStartAligned(subtitle);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    // Read from m_expanded, so a card the user opened is open again after the search or a reload
    // has remade it.
    const bool open = m_expanded.contains(uid);
    arrow->setParent(headerContent);
    arrow->setObjectName(u"questionArchiveTeacherArrow"_s);
    arrow->setText(open ? u"▴"_s : u"▾"_s);
    arrow->setStyleSheet(u"color: #6B7A8C;"_s);
    top->addWidget(arrow, 0, Qt::AlignVCenter);

    const QPointer<ExamTeacherQuestionArchivePage> self(this);
    auto *header = new DovraneWatermarkCard(
        headerContent, QMargins(0, 0, 0, 0), Qt::transparent, QColor(Qt::transparent), 12,
        [self, uid, coursesBox, arrow] {
            if (!self)
                return;
            // isHidden reads the box's own flag. isVisible would also be false when just a parent
            // is hidden, and the toggle would then go the wrong way.
            const bool opening = coursesBox->isHidden();
            // The click folds the box in place without a rebuild; m_expanded is updated so that
            // the next rebuild starts from the same state.
            coursesBox->setVisible(opening);
            arrow->setText(opening ? u"▴"_s : u"▾"_s);
            if (opening)
                self->m_expanded.insert(uid);
            else
                self->m_expanded.remove(uid);
        });
    header->setObjectName(u"questionArchiveTeacherHeader"_s);
    column->addWidget(header);

    auto *rows = new QVBoxLayout(coursesBox);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    // A teacher can be listed with no course in the allowed schools; the card then unfolds to this
    // line instead of to nothing.
    if (courses.isEmpty()) {
        QLabel *none = NorvoWidgetKit::label(u"لا توجد مواد مرتبطة بهذا المدرس ضمن نطاق اللجنة"_s,
                                             u"questionArchiveNoCourses"_s, coursesBox);
        none->setStyleSheet(u"color: #6B7A8C; padding: 8px;"_s);
        rows->addWidget(none);
    }
    for (const _TeacherCourse &course : courses)
        rows->addWidget(courseRow(teacher, course, _archiveCountForCourse(m_data.records, uid, course)));
    // Sets the starting state that the header's handler later reads through isHidden; it has to
    // agree with the arrow chosen above.
    coursesBox->setVisible(open);
    column->addWidget(coursesBox);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(u"questionArchiveTeacher_"_s + uid);
    return card;
}

QWidget *ExamTeacherQuestionArchivePage::courseRow(const QVariantMap &teacher, const _TeacherCourse &course,
                                                   int count)
{
    QWidget *content = archiveHomeContent();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const bool kept = count > 0;
    row->addWidget(archiveHomeIconTile(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Book),
                                       QColor(kept ? kArchiveHomeGreen : kArchiveHomeBlueGrey),
                                       QColor(kept ? kArchiveHomePaleGreen : kArchiveHomePaleGrey), content),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(course.subjectName, content);
    title->setObjectName(u"questionArchiveCourseTitle"_s);
    archiveHomeStartAligned(title);
    texts->addWidget(title);
    // The wording for a missing grade is for display; course.gradeName stays blank, as the record
    // match needs it.
    const QString grade = course.gradeName.isEmpty() ? u"بدون صف"_s : course.gradeName;
    QLabel *subtitle = NorvoWidgetKit::label(grade + u" • "_s + course.schoolName + u" • "_s + QString::number(count)
                                                 + u" محفوظ"_s,
                                             u"questionArchiveCourseSubtitle"_s, content);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    archiveHomeStartAligned(subtitle);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(archiveHomeIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft),
                                   QColor(0x6B, 0x7A, 0x8C), 20, content),
                   0, Qt::AlignVCenter);

    const QPointer<ExamTeacherQuestionArchivePage> self(this);
    // The handler keeps its own teacher and course, since a reload may replace m_data and remake
    // the rows while this one is still waiting for a click.
    auto *card = new DovraneWatermarkCard(content, QMargins(10, 8, 10, 8), QColor(0xF7, 0xF9, 0xFC),
                                          QColor(0xE4, 0xEA, 0xF0), 14, [self, teacher, course] {
                                              if (self)
                                                  QCoro::connect(self->openCourse(teacher, course), self.data(),
                                                                 [] {});
                                          });
    card->setObjectName(u"questionArchiveCourse_"_s + course.key);
    card->setProperty("recordCount", count);
    return card;
}

// Takes its arguments by value: the coroutine goes on long after the click handler that started it
// has returned.
QCoro::Task<> ExamTeacherQuestionArchivePage::openCourse(QVariantMap teacher, _TeacherCourse course)
{
    QPointer self(this);
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    auto *page = new ExamTeacherQuestionSubjectPage(m_profile, allowedSchoolIds(), std::move(teacher),
                                                    std::move(course));
    // Waits until the subject page is closed. Questions may have been added or deleted there, so
    // the counts are loaded again whatever the result.
    auto closed = navigator->pushForResult(page);
    co_await std::move(closed);
    if (self)
        _refresh();
}

QCoro::Task<> ExamTeacherQuestionArchivePage::_openUpload(QList<QVariantMap> teachers)
{
    QPointer self(this);
    _QuestionArchiveUploadDialog::Arguments arguments;
    arguments.profile = m_profile;
    arguments.allowedSchoolIds = allowedSchoolIds();
    arguments.teachers = std::move(teachers);
    auto dialog = _QuestionArchiveUploadDialog::open(this, std::move(arguments));
    const bool saved = co_await std::move(dialog);
    if (!self)
        co_return;
    if (saved)
        _refresh();
    // Also sent when nothing was saved. After a save the reload has merely been started, so the
    // signal may arrive before the new list is drawn.
    Q_EMIT uploadFinished(saved);
}

void ExamTeacherQuestionArchivePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button floats over the page outside any layout, so each change of size has to place it
    // anew.
    placeUploadButton();
}

void ExamTeacherQuestionArchivePage::placeUploadButton()
{
    // The height passed here has to stay below kArchiveHomeButtonRoom, the list's bottom margin:
    // 54 against 96 keeps the last card clear of the button once scrolled to the end.
    NorvoWidgetKit::placeFloatingButton(m_upload, QSize(170, 54));
}
