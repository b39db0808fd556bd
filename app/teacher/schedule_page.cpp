/*
 * Shows the signed-in teacher's weekly lessons as a live, read-only board and exports the same
 * rows as a PDF. The constructor subscribes to the schedules owned by the user; each snapshot is
 * sorted into m_rows and the whole board is redrawn from it, while an error clears the rows and
 * shows a message instead. Screen and document share the same row rules for grouping, lesson times
 * and class names, so both present a lesson alike. The export button depends on whether rows have
 * arrived and whether an export is running, so refreshExportButton() has to run after either
 * changes.
 */
#include "teacher/schedule_page.h"

#include "dovrane_theme.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "services/firebase_auth.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Above the positions 0 to 6 of dayNames(), so rows with an unrecognised day sort after the known
// ones.
constexpr int kScheduleUnknownDay = 99;
// Far above 23:59, which is 1439 minutes, so lessons without a clock time sort after the timed
// ones of their day.
constexpr int kScheduleNoTime = 99999;
const QString kScheduleExportFailed = u"فشل تصدير جدول المدرس: "_s;
const QString kScheduleNoLessons = u"لا توجد دروس"_s;

QString scheduleText(const QVariantMap &row, const QString &key)
{
    return RecordText::of(row, key).trimmed();
}

// toInt() returns 0 on failure, so the flag is what tells a real "0" from text that is no number;
// the latter gives nullopt.
std::optional<int> scheduleWholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// startTimeText comes first, with timeText as its fallback. Sorting and display both read the
// start through here and so rely on the same field.
QString scheduleStartText(const QVariantMap &row)
{
    return RecordText::of(row, u"startTimeText"_s, RecordText::of(row, u"timeText"_s));
}

// A small padlock: the rows come from the school administration and cannot be changed here.
QPixmap scheduleLockPixmap(const QColor &colour, qreal ratio)
{
    // At a screen ratio of 2 the pixmap holds 32 x 32 pixels, but once the ratio is set the
    // painter still works in 16 x 16 units, which the coordinates below assume.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6));
    // drawArc() counts in sixteenths of a degree, so 180 * 16 is the upper half circle; the two
    // lines below it are the legs of the shackle.
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 7, 10, 8), 2, 2);
    painter.fillPath(body, colour);
    return pixmap;
}

// The owner supplies the style and the pixel ratio; the parent is the widget that will own the
// label.
QLabel *scheduleIconLabel(QWidget *owner, QStyle::StandardPixmap icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(DovraneIconBadge::tintedPixmap(owner->style()->standardIcon(icon), QSizeF(16, 16),
                                                    QColor(DovraneTheme::blue), owner->devicePixelRatioF()));
    return label;
}

// An icon and a text on one line of a lesson card.
QHBoxLayout *scheduleInfoLine(QWidget *owner, QStyle::StandardPixmap icon, const QString &text,
                              const QString &objectName, QWidget *parent)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(scheduleIconLabel(owner, icon, parent));
    // At the start side even for a text without letters ("-").
    line->addWidget(NorvoWidgetKit::label(text, objectName, parent, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter),
                    1);
    return line;
}

// A caption over a shown time.
QWidget *scheduleTimeBox(const QString &caption, const QString &time, const QString &objectName, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName + u"Box"_s);
    // QLabel derives from QFrame, so a plain QFrame rule would also paint the labels inside.
    // Selecting by object name limits the background to the box.
    box->setStyleSheet(u"QFrame#%1Box { background: #EEF5FC; border-radius: 10px; }"_s.arg(objectName));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    column->addWidget(NorvoWidgetKit::centredLabel(caption, objectName + u"Caption"_s, box));
    auto *value = NorvoWidgetKit::centredLabel(time, objectName, box);
    value->setFont(NorvoWidgetKit::bold(value->font()));
    column->addWidget(value);
    return box;
}

// The name is used in three forms: as it stands for the number, with "Pill" for the frame that the
// style rule selects, and with "Label" for the caption. It must therefore be usable as a style
// sheet id.
QWidget *scheduleStatPill(const QString &name, int count, const QString &label, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(name + u"Pill"_s);
    pill->setStyleSheet(u"QFrame#%1Pill { background: rgba(255,255,255,0.16); border-radius: 14px; }"_s.arg(name));
    auto *column = new QVBoxLayout(pill);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(2);
    auto *number = NorvoWidgetKit::centredLabel(QString::number(count), name, pill);
    number->setFont(NorvoWidgetKit::bold(number->font(), 1.4));
    auto *caption = NorvoWidgetKit::centredLabel(label, name + u"Label"_s, pill);
    for (QLabel *text : {number, caption}) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(palette);
    }
    column->addWidget(number);
    column->addWidget(caption);
    return pill;
}

// The level runs from 0 for black to 1 for white, the range that fromRgbF() accepts.
QColor scheduleGrey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// A header or day-name cell of the document.
NorvoPdfCell schedulePdfCell(const QString &text)
{
    return NorvoPdfCell(text, NorvoPdfTextStyle::boldText(9)).withAlignment(Qt::AlignHCenter).withPadding(6);
}

} // namespace

SchedulePage::SchedulePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"schedulePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"جدول المدرس"_s, u"schedule"_s);
    m_export = new QToolButton(this);
    m_export->setObjectName(u"scheduleExport"_s);
    m_export->setIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileIcon), QSizeF(22, 22),
                                                     QColor(0xD32F2F), devicePixelRatioF()));
    m_export->setIconSize(QSize(22, 22));
    m_export->setToolTip(u"تصدير PDF"_s);
    m_export->setAutoRaise(true);
    connect(m_export, &QToolButton::clicked, this, &SchedulePage::startExport);
    // Has the same 22-unit size as the export icon and takes the button's place while an export
    // runs; refreshExportButton() swaps the two.
    m_exportBusy = new QProgressBar(this);
    m_exportBusy->setObjectName(u"scheduleExportBusy"_s);
    m_exportBusy->setRange(0, 0);
    m_exportBusy->setTextVisible(false);
    m_exportBusy->setFixedSize(22, 22);
    m_exportBusy->hide();
    bar->addWidget(m_exportBusy);
    bar->addWidget(m_export);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_loading = new QProgressBar(body);
    m_loading->setObjectName(u"scheduleLoading"_s);
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"scheduleError"_s, body);
    m_error->hide();
    m_scroll = DovraneScrollList::column(u"scheduleList"_s, QMargins(16, 8, 16, 16), 14, &m_column, body);
    m_scroll->hide();
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_loading, 0, Qt::AlignCenter);
    bodyColumn->addWidget(m_error, 1);
    bodyColumn->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
    refreshExportButton();

    // The user is read once, here. A page that is open while the account changes keeps the query
    // of the earlier user.
    const std::optional<User> user = FirebaseAuth::instance().currentUser();
    m_stream = NorvoFirestoreCompat::instance()
                   .collection(u"schedules"_s)
                   .where(u"ownerId"_s, user ? user->uid() : QString())
                   .snapshots();
    // Connected last, because both slots write to the labels, lists and buttons created above.
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &SchedulePage::showRows);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &SchedulePage::showError);
}

// Releasing our copy of the stream ends the subscription.
SchedulePage::~SchedulePage() = default;

// ---------------------------------------------------------------------------------------------
// Rules of the rows

const QStringList &SchedulePage::dayNames()
{
    // This order is the week as used throughout: _dayOrder() returns positions in it, and the
    // board and the document pick their groups by the same index. Names are compared exactly, so
    // they must match the stored dayName texts.
    static const QStringList days{u"السبت"_s,     u"الأحد"_s,    u"الاثنين"_s, u"الثلاثاء"_s,
                                  u"الأربعاء"_s, u"الخميس"_s, u"الجمعة"_s};
    return days;
}

int SchedulePage::_dayOrder(const QString &dayName)
{
    const qsizetype index = dayNames().indexOf(dayName);
    return index < 0 ? kScheduleUnknownDay : int(index);
}

// "08:30" gives 8 * 60 + 30 = 510. Text without a colon gives kScheduleNoTime, while a part that
// is not a number counts as 0. The result serves for sorting only, so the hour and minute ranges
// are not checked.
int SchedulePage::_timeToMinutes(const QString &time)
{
    const QStringList parts = time.trimmed().split(u':');
    if (parts.size() < 2)
        return kScheduleNoTime;
    return scheduleWholeNumber(parts.at(0)).value_or(0) * 60 + scheduleWholeNumber(parts.at(1)).value_or(0);
}

// An end time of its own wins. Without one, a start that holds a range is split: "08:00 - 08:45"
// gives "08:00" and "08:45". Blank pieces are dropped, so "08:00-" has just one piece and is
// returned as it stands with an empty end.
QPair<QString, QString> SchedulePage::_lessonTimes(const QVariantMap &row)
{
    QString start = scheduleStartText(row).trimmed();
    QString end = scheduleText(row, u"endTimeText"_s);
    if (end.isEmpty() && start.contains(u'-')) {
        QStringList pieces;
        for (const QString &piece : start.split(u'-')) {
            if (!piece.trimmed().isEmpty())
                pieces << piece.trimmed();
        }
        if (pieces.size() >= 2) {
            start = pieces.at(0);
            end = pieces.at(1);
        }
    }
    return {start, end};
}

// Turns a 24-hour time into a 12-hour one with the Arabic letter for before or after noon: "13:05"
// becomes 1:05 with "م". Text without a colon, or with parts that are not numbers, comes back
// trimmed but otherwise as stored, so free wording still shows.
QString SchedulePage::_displayTime(const QString &time)
{
    const QString trimmed = time.trimmed();
    const QStringList parts = trimmed.split(u':');
    if (parts.size() < 2)
        return trimmed;
    const std::optional<int> hour = scheduleWholeNumber(parts.at(0));
    const std::optional<int> minute = scheduleWholeNumber(parts.at(1));
    if (!hour || !minute)
        return trimmed;
    // Hours 0 and 12 both leave the remainder 0 and must read as 12: "00:30" is 12:30 with "ص",
    // "12:30" is 12:30 with "م".
    const int onClock = *hour % 12 == 0 ? 12 : *hour % 12;
    return QString::number(onClock) + u':' + QString::number(*minute).rightJustified(2, u'0') + u' '
        + (*hour >= 12 ? u"م"_s : u"ص"_s);
}

// Only the parts that are present are joined, so a grade without a section shows no loose dash.
// When both are missing the result is empty and the callers put "-" in its place.
QString SchedulePage::_gradeSection(const QVariantMap &row)
{
    QStringList parts;
    for (const QString &key : {u"gradeName"_s, u"sectionName"_s}) {
        const QString text = scheduleText(row, key);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(u" - "_s);
}

// Orders by day first and by start time within a day. The sort is stable, so lessons with the same
// day and start keep their order from the snapshot.
QList<QVariantMap> SchedulePage::sortedRows(QList<QVariantMap> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const int dayA = _dayOrder(RecordText::of(a, u"dayName"_s));
        const int dayB = _dayOrder(RecordText::of(b, u"dayName"_s));
        if (dayA != dayB)
            return dayA < dayB;
        return _timeToMinutes(scheduleStartText(a)) < _timeToMinutes(scheduleStartText(b));
    });
    return rows;
}

// Starts with one group for each of the seven day names, even when a day has no rows, so
// groups.at(i) belongs to dayNames().at(i). Callers index by that rule. Groups for other day texts
// are appended behind these and so do not shift them.
QList<QPair<QString, QList<QVariantMap>>> SchedulePage::_groupDocsByDay(const QList<QVariantMap> &rows)
{
    QList<QPair<QString, QList<QVariantMap>>> groups;
    for (const QString &day : dayNames())
        groups.append({day, {}});
    for (const QVariantMap &row : rows) {
        const QString day = scheduleText(row, u"dayName"_s);
        auto group = std::find_if(groups.begin(), groups.end(), [&day](const auto &g) { return g.first == day; });
        if (group == groups.end()) {
            groups.append({day, {}});
            // append() can move the list's storage and make the old iterator invalid, so it is
            // taken anew before the row is added.
            group = groups.end() - 1;
        }
        group->second.append(row);
    }
    // Sorted here as well, so a caller need not pass rows that are already in order.
    for (auto &group : groups) {
        std::stable_sort(group.second.begin(), group.second.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return _timeToMinutes(scheduleStartText(a)) < _timeToMinutes(scheduleStartText(b));
        });
    }
    return groups;
}

// ---------------------------------------------------------------------------------------------
// The screen

void SchedulePage::showRows(const QuerySnapshot &snapshot)
{
    // A snapshot is taken as the complete list: the rows are collected anew and replace m_rows
    // rather than being merged into it. One that follows an error also clears the failed state.
    QList<QVariantMap> rows;
    for (const QueryDocumentSnapshot &doc : snapshot.documents())
        rows.append(doc.data());
    m_rows = sortedRows(std::move(rows));
    m_arrived = true;
    m_failed = false;
    rebuild();
}

// The rows go together with the board, so that lessons no longer on screen cannot be exported. The
// next snapshot brings both back through showRows().
void SchedulePage::showError(const QString &message)
{
    qDebug().noquote() << "SchedulePage:" << message;
    m_rows.clear();
    m_arrived = false;
    m_failed = true;
    m_loading->hide();
    m_scroll->hide();
    NorvoWidgetKit::clearLayout(m_column);
    m_error->setText(u"حدث خطأ:\n"_s + message);
    m_error->show();
    refreshExportButton();
}

// An export needs rows from a snapshot and no other export under way. With an empty schedule the
// button stays visible but disabled; it is hidden only while the busy bar stands in its place.
void SchedulePage::refreshExportButton()
{
    m_export->setEnabled(!m_exporting && m_arrived && !m_rows.isEmpty());
    m_export->setVisible(!m_exporting);
    m_exportBusy->setVisible(m_exporting);
}

// Redraws the hero card and the board from m_rows alone. The old content is cleared first, or the
// new cards would be added below it.
void SchedulePage::rebuild()
{
    m_loading->hide();
    m_error->hide();
    NorvoWidgetKit::clearLayout(m_column);
    m_column->addWidget(heroCard());

    auto *board = new QWidget;
    board->setObjectName(u"scheduleBoard"_s);
    auto *boardColumn = new QVBoxLayout(board);
    boardColumn->setContentsMargins(0, 0, 0, 0);
    boardColumn->setSpacing(10);
    boardColumn->addWidget(boardHeader());
    const auto groups = _groupDocsByDay(m_rows);
    const QStringList &days = dayNames();
    for (int i = 0; i < days.size(); ++i) {
        // The index is valid for both lists because _groupDocsByDay() begins with the day names in
        // this same order.
        boardColumn->addWidget(daySection(i, days.at(i), groups.at(i).second));
        // A line goes between days but not after the last, so seven days have six lines.
        if (i + 1 < days.size()) {
            auto *rule = new QFrame(board);
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(u"color: #DCE6F0;"_s);
            boardColumn->addWidget(rule);
        }
    }
    m_column->addWidget(new DovraneWatermarkCard(board, QMargins(16, 14, 16, 14)));
    m_column->addStretch(1);
    m_scroll->show();
    refreshExportButton();
}

// Lessons are counted as rows, days and schools as distinct values: two lessons on one day in one
// school show 2, 1 and 1. Only texts found in dayNames() count as days, so that number cannot
// exceed seven, and blank school names are passed over.
QWidget *SchedulePage::heroCard()
{
    QSet<QString> days;
    QSet<QString> schools;
    for (const QVariantMap &row : m_rows) {
        const QString day = scheduleText(row, u"dayName"_s);
        if (dayNames().contains(day))
            days.insert(day);
        const QString school = scheduleText(row, u"schoolName"_s);
        if (!school.isEmpty())
            schools.insert(school);
    }
    auto *card = new QFrame;
    card->setObjectName(u"scheduleHero"_s);
    card->setStyleSheet(u"QFrame#scheduleHero { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                        "stop:0 #0C3152, stop:1 #155FA0); border-radius: 22px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto *title = NorvoWidgetKit::boldLabel(u"جدولك الأسبوعي"_s, card, 1.3);
    title->setObjectName(u"scheduleHeroTitle"_s);
    auto *text = NorvoWidgetKit::label(m_rows.isEmpty() ? u"لم ترسل إدارة المدرسة جدولاً مرتبطاً بك بعد"_s
                                                        : u"يصل جدولك مباشرة من إدارات المدارس المرتبطة بك."_s,
                                       u"scheduleHeroText"_s, card);
    // The style sheet paints only the dark gradient, so the texts need their light colour from the
    // palette.
    for (QLabel *label : {title, text}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    column->addWidget(title);
    column->addWidget(text);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(10);
    pills->addWidget(scheduleStatPill(u"scheduleStatLessons"_s, int(m_rows.size()), u"درس"_s, card));
    pills->addWidget(scheduleStatPill(u"scheduleStatDays"_s, int(days.size()), u"أيام"_s, card));
    pills->addWidget(scheduleStatPill(u"scheduleStatSchools"_s, int(schools.size()), u"مدارس"_s, card));
    pills->addStretch(1);
    column->addLayout(pills);
    return card;
}

QWidget *SchedulePage::boardHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = NorvoWidgetKit::boldLabel(u"الخطة الأسبوعية"_s, header, 1.15);
    title->setObjectName(u"scheduleBoardTitle"_s);
    row->addWidget(title, 1);
    row->addWidget(NorvoWidgetKit::label(u"كل الأيام"_s, u"scheduleBoardAllDays"_s, header));
    return header;
}

// The index, not the Arabic day text, goes into the object names: the third day is
// "scheduleDay-2", its count "scheduleDay-2Count" and its first lesson "scheduleDay-2-0".
QWidget *SchedulePage::daySection(int index, const QString &day, const QList<QVariantMap> &lessons)
{
    const QString name = u"scheduleDay-"_s + QString::number(index);
    auto *section = new QWidget;
    section->setObjectName(name);
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto *badge = new QWidget(section);
    // A fixed width makes the lesson cards of all days start at the same edge, whatever the length
    // of the day name.
    badge->setFixedWidth(96);
    auto *badgeColumn = new QVBoxLayout(badge);
    badgeColumn->setContentsMargins(0, 0, 0, 0);
    badgeColumn->setSpacing(4);
    const QColor tint = lessons.isEmpty() ? QColor(0x9E, 0x9E, 0x9E) : QColor(DovraneTheme::blue);
    badgeColumn->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogDetailedView), tint, 40,
                                                badge),
                           0, Qt::AlignHCenter);
    auto *dayLabel = NorvoWidgetKit::boldLabel(day, badge);
    dayLabel->setObjectName(name + u"Name"_s);
    dayLabel->setAlignment(Qt::AlignHCenter);
    badgeColumn->addWidget(dayLabel);
    badgeColumn->addWidget(NorvoWidgetKit::centredLabel(QString::number(lessons.size()) + u" درس"_s,
                                                        name + u"Count"_s, badge));
    badgeColumn->addStretch(1);
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *cards = new QVBoxLayout;
    cards->setSpacing(8);
    if (lessons.isEmpty()) {
        auto *empty = NorvoWidgetKit::centredLabel(kScheduleNoLessons, name + u"Empty"_s, section);
        empty->setStyleSheet(u"background: #F3F6F9; border-radius: 12px; padding: 14px; color: #757575;"_s);
        cards->addWidget(empty);
    } else {
        for (int k = 0; k < lessons.size(); ++k)
            cards->addWidget(lessonTile(name + u"-"_s + QString::number(k), lessons.at(k)));
    }
    row->addLayout(cards, 1);
    return section;
}

// Subject, school and class keep their place with a fallback text when empty, whereas the note and
// the end time are left out altogether. The tile offers nothing to click.
QWidget *SchedulePage::lessonTile(const QString &name, const QVariantMap &row)
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString subject = scheduleText(row, u"subject"_s);
    auto *subjectLabel = NorvoWidgetKit::boldLabel(subject.isEmpty() ? u"مادة غير محددة"_s : subject, content);
    subjectLabel->setObjectName(u"scheduleLessonSubject"_s);
    texts->addWidget(subjectLabel);
    const QString school = scheduleText(row, u"schoolName"_s);
    texts->addLayout(scheduleInfoLine(this, QStyle::SP_DirHomeIcon, school.isEmpty() ? u"مدرسة غير محددة"_s : school,
                                      u"scheduleLessonSchool"_s, content));
    const QString gradeSection = _gradeSection(row);
    texts->addLayout(scheduleInfoLine(this, QStyle::SP_DirIcon, gradeSection.isEmpty() ? u"-"_s : gradeSection,
                                      u"scheduleLessonClass"_s, content));
    const QString note = scheduleText(row, u"note"_s);
    if (!note.isEmpty())
        texts->addLayout(scheduleInfoLine(this, QStyle::SP_FileDialogInfoView, note, u"scheduleLessonNote"_s, content));
    auto *times = new QHBoxLayout;
    times->setSpacing(8);
    // The range has to be split before _displayTime() is applied. Given "08:00 - 08:45" as a
    // whole, that method would find "00 - 08" where the minutes belong and return the text
    // unchanged.
    const auto [start, end] = _lessonTimes(row);
    times->addWidget(scheduleTimeBox(u"البدء"_s, start.isEmpty() ? u"-"_s : _displayTime(start),
                                     u"scheduleLessonStart"_s, content));
    if (!end.isEmpty())
        times->addWidget(scheduleTimeBox(u"الانتهاء"_s, _displayTime(end), u"scheduleLessonEnd"_s, content));
    times->addStretch(1);
    texts->addLayout(times);
    line->addLayout(texts, 1);
    auto *lock = new QLabel(content);
    lock->setObjectName(u"scheduleLessonLock"_s);
    lock->setPixmap(scheduleLockPixmap(QColor(0x9E, 0x9E, 0x9E), devicePixelRatioF()));
    line->addWidget(lock, 0, Qt::AlignTop);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12));
    card->setObjectName(name);
    return card;
}

// ---------------------------------------------------------------------------------------------
// The document

QByteArray SchedulePage::buildDocument(const QList<QVariantMap> &rows)
{
    // The kit's own faces; a face it cannot load fails the export.
    NorvoPdfFonts::ensureLoaded();
    // Works from the rows passed in and not from m_rows, so the document shows what the caller
    // chose even if a new snapshot has arrived since.
    const auto groups = _groupDocsByDay(rows);

    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(18, 18, 18, 18));
    doc.setDirection(Qt::RightToLeft);
    doc.addParagraph(u"جدول المدرس الأسبوعي"_s, NorvoPdfTextStyle::boldText(22), Qt::AlignHCenter);
    doc.addSpacing(10);

    // The day column takes 70 and the lessons the rest, so the two together fill the content width
    // exactly; a change to one 70 needs the same change to the other.
    NorvoPdfTable table({{70, Qt::AlignHCenter}, {doc.contentWidth() - 70, Qt::AlignRight}});
    table.setBorder(0.5, scheduleGrey(0.459));
    table.setHeaderFill(scheduleGrey(0.878));
    table.setRepeatHeader(false);
    table.setHeader({schedulePdfCell(u"اليوم"_s), schedulePdfCell(u"الدروس مرتبة حسب الوقت"_s)});
    const QStringList &days = dayNames();
    for (int i = 0; i < days.size(); ++i) {
        const QList<QVariantMap> &lessons = groups.at(i).second;
        NorvoPdfCell lessonsCell;
        // A day without lessons still gets its row, with the same words as on the board, so the
        // table always lists the full week.
        if (lessons.isEmpty()) {
            lessonsCell = NorvoPdfCell(kScheduleNoLessons, NorvoPdfTextStyle::regular(9, QColor(0x9E, 0x9E, 0x9E)));
        } else {
            NorvoPdfBoxFlow flow;
            flow.boxWidth = 210;
            flow.spacing = 6;
            flow.padding = 6;
            flow.borderWidth = 0.4;
            flow.borderColor = scheduleGrey(0.62);
            flow.cornerRadius = 5;
            for (const QVariantMap &row : lessons) {
                const auto [start, end] = _lessonTimes(row);
                QString time = _displayTime(start);
                if (!end.isEmpty())
                    time += u" - "_s + _displayTime(end);
                const QString gradeSection = _gradeSection(row);
                // One box for each lesson, in order of start time. The line break that ends the
                // bold run puts the school and class on a line of their own below the time and
                // subject.
                flow.boxes.append({{time + u"  •  "_s + RecordText::of(row, u"subject"_s) + u'\n',
                                    NorvoPdfTextStyle::boldText(9)},
                                   {RecordText::of(row, u"schoolName"_s) + u"  |  "_s
                                        + (gradeSection.isEmpty() ? u"-"_s : gradeSection),
                                    NorvoPdfTextStyle::regular(8)}});
            }
            lessonsCell = NorvoPdfCell::flow(flow);
        }
        table.addRow({schedulePdfCell(days.at(i)), lessonsCell.withPadding(5)});
    }
    doc.addTable(table);
    doc.addSpacing(10);
    doc.addParagraph(u"تم إنشاء الجدول بواسطة Quillane Teacher"_s,
                     NorvoPdfTextStyle::regular(8, QColor(0x9E, 0x9E, 0x9E)), Qt::AlignHCenter);
    return doc.toPdf();
}

// exportPdf() takes the list by value, so the coroutine keeps the rows as they were at the click
// while m_rows may change.
void SchedulePage::startExport()
{
    QCoro::connect(exportPdf(m_rows), this, [] {});
}

// Builds the document, hands it to the output and waits for it to finish. A call during a running
// export returns at once without a signal; otherwise exportFinished() follows both success and
// failure, provided the page still exists.
QCoro::Task<> SchedulePage::exportPdf(QList<QVariantMap> rows)
{
    if (m_exporting)
        co_return;
    QPointer self(this);
    m_exporting = true;
    refreshExportButton();
    try {
        // Done inside the try block, so a font that cannot be loaded is reported to the user like
        // a failure of the output itself.
        const QByteArray bytes = buildDocument(rows);
        // The landscape bytes, whatever format the preview asks for.
        const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
            co_return bytes;
        };
        // The builder is a local of this coroutine and holds its own copy of the bytes, so both
        // last until the wait is over.
        co_await NorvoPdfOutput::layoutPdf(u"teacher_schedule.pdf"_s, builder);
    } catch (const std::exception &e) {
        // Formed and logged before the check of self, so the failure is recorded even when the
        // page is gone and no message can be shown.
        const QString text = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "SchedulePage:" << text;
        if (self)
            NorvoSnackBar::show(this, kScheduleExportFailed + text);
    }
    if (!self)
        co_return;
    // Reached after a failure too, since the catch block does not return. Without the reset the
    // button would stay hidden and later exports would stop at the guard.
    m_exporting = false;
    refreshExportButton();
    emit exportFinished();
}
