/*
 * Shows one student's lesson attendance in one section as a right-to-left history: a card about
 * the student, four count tiles and a card per row. The constructor builds the frame with a busy
 * bar and starts loading the student's document; once that has ended, found or not, the page
 * subscribes to the student's attendance rows. Each delivery is filtered, sorted and drawn from
 * scratch, and a stream error puts a message in place of the list. Both outcomes hide the bar and
 * emit bodyShown. One table of status groups supplies the tiles' words and the colours of tiles
 * and row marks.
 */
#include "teacher/attendance_page.h"

#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kHistoryGreen(0x2E, 0x7D, 0x32);
const QColor kHistoryRed(0xC6, 0x28, 0x28);
const QColor kHistoryOrange(0xEF, 0x6C, 0x00);
const QColor kHistoryBlue(0x15, 0x65, 0xC0);
// The fallback for a status word that belongs to no group.
const QColor kHistoryGrey(0x75, 0x75, 0x75);

QString historyText(const QVariantMap &row, const QString &key)
{
    return RecordText::of(row, key);
}

// Keep this in step with statusGroups(). Both words of the excused group lead to the same icon
// here; a word added only to a group would get the group's colour but the information icon.
QStyle::StandardPixmap historyIconOf(const QString &status)
{
    if (status == u"حاضر"_s)
        return QStyle::SP_DialogApplyButton;
    if (status == u"غائب"_s)
        return QStyle::SP_DialogCancelButton;
    if (status == u"مجاز"_s || status == u"بعذر"_s)
        return QStyle::SP_DialogYesButton;
    if (status == u"متأخر"_s)
        return QStyle::SP_BrowserReload;
    return QStyle::SP_MessageBoxInformation;
}

// The circle of a status mark: a faint disc of the colour with the icon in it.
QPixmap historyMark(const QIcon &icon, const QColor &colour, int size, qreal ratio)
{
    // Allocated in device pixels: size 40 at ratio 2 gives 80 by 80. Setting the ratio on the
    // pixmap lets the painting below go on in units of 40.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so the corners outside the disc must be cleared before
    // painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint = colour;
    faint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint);
    painter.drawEllipse(QRectF(0, 0, size, size));
    // At size 40 the glyph is 24 wide and is drawn 8 from each edge, which centres it in the disc.
    const qreal inner = size * 0.6;
    const QPixmap glyph = DovraneIconBadge::tintedPixmap(icon, QSizeF(inner, inner), colour, ratio);
    painter.drawPixmap(QPointF((size - inner) / 2, (size - inner) / 2), glyph);
    return pixmap;
}

} // namespace

// Built once and shared by the tiles, the counts and the colours. The order is the order of the
// tiles and must match the key list in tiles(). Each group needs at least one word, because the
// first one picks the tile's icon.
const QList<AttendancePage::StatusGroup> &AttendancePage::statusGroups()
{
    static const QList<StatusGroup> groups{
        {u"حاضر"_s, {u"حاضر"_s}, kHistoryGreen},
        {u"غائب"_s, {u"غائب"_s}, kHistoryRed},
        {u"مجاز"_s, {u"مجاز"_s, u"بعذر"_s}, kHistoryOrange},
        {u"متأخر"_s, {u"متأخر"_s}, kHistoryBlue},
    };
    return groups;
}

// Rules out only the daily kind, so a row with no attendanceType is taken as a lesson row.
bool AttendancePage::_isTeacherLesson(const QVariantMap &row)
{
    return historyText(row, u"attendanceType"_s) != u"dailyGeneral"_s;
}

// Matches whole words exactly and counts each row at most once. With the two excused words, the
// rows "مجاز", "بعذر" and "حاضر" give 2.
int AttendancePage::_countStatus(const QList<QVariantMap> &rows, const QStringList &words)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [&words](const QVariantMap &row) {
        return words.contains(historyText(row, u"status"_s));
    }));
}

QColor AttendancePage::statusColour(const QString &status)
{
    for (const StatusGroup &group : statusGroups()) {
        if (group.words.contains(status))
            return group.colour;
    }
    return kHistoryGrey;
}

// Takes its own copy of the rows, so that filtering and sorting leave the caller's list as it was.
QList<QVariantMap> AttendancePage::lessonRowsOf(QList<QVariantMap> rows, const QString &sectionId)
{
    rows.removeIf([&sectionId](const QVariantMap &row) {
        return !_isTeacherLesson(row) || historyText(row, u"sectionId"_s) != sectionId;
    });
    // Newest first, comparing dates as text. That follows the calendar when dates are written year
    // first with padded numbers, as "2024-10-02" sorts above "2024-09-30". The stable sort keeps
    // lessons of one date in the order they were delivered, and rows with an empty date end up
    // last.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return historyText(a, u"date"_s) > historyText(b, u"date"_s);
    });
    return rows;
}

// The arguments are moved into the members, so the body must read m_studentName and not
// studentName.
AttendancePage::AttendancePage(QString studentId, QString studentName, QString sectionId, QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_studentName(std::move(studentName)),
      m_sectionId(std::move(sectionId))
{
    setObjectName(u"attendancePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"حضور "_s + m_studentName, u"attendanceHistory"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"attendanceHistoryLoading"_s);
    // An equal minimum and maximum turn the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    auto *scroll = DovraneScrollList::column(u"attendanceHistoryList"_s, QMargins(16, 12, 16, 16), 10, &m_list, body);
    // The list starts hidden and shares the body with the bar; showRows() and showError() swap the
    // two.
    scroll->hide();
    m_scroll = scroll;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 1, Qt::AlignCenter);
    bodyLayout->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // The constructor does not wait for the load. The callback is empty because the task itself
    // takes the page further by calling listen().
    QCoro::connect(_loadStudentData(), this, [] {});
}

AttendancePage::~AttendancePage() = default;

QCoro::Task<> AttendancePage::_loadStudentData()
{
    // The page may be deleted while the request is pending, and this guard is how the resumed
    // coroutine finds out.
    QPointer self(this);
    // Held in a local until the guard has been checked, so nothing is written to a page that is
    // gone.
    QVariantMap student;
    try {
        // A student without a document gives an empty map, and a failed request leaves the map
        // empty as well. Either way the page goes on, and the card at the top shows the name
        // alone.
        student = (co_await NorvoDocumentStore::get(u"students"_s, m_studentId)).value_or(QVariantMap());
    } catch (const std::exception &e) {
        qDebug().noquote() << "AttendancePage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_student = student;
    m_loading = false;
    // Comes after m_student is set, because showRows() builds the student's card from it.
    listen();
}

void AttendancePage::listen()
{
    // Narrows the query to the student only; the section and the kind of row are sorted out later
    // in lessonRowsOf().
    QVariantMap ofStudent;
    ofStudent.insert(u"studentId"_s, m_studentId);
    // Held in a member so that the page keeps its reference to the stream after this method
    // returns.
    m_stream = NorvoDocumentStore::streamCollection(u"attendance"_s, ofStudent);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &rows) { showRows(rows); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { showError(message); });
}

// Replaces whatever the list held, but leaves m_rows and the connections alone, so a later
// delivery of rows draws the history again over the message.
void AttendancePage::showError(const QString &message)
{
    NorvoWidgetKit::clearLayout(m_list);
    auto *label = NorvoWidgetKit::centredLabel(u"حدث خطأ:\n"_s + message, u"attendanceHistoryError"_s, nullptr);
    m_list->addSpacing(16);
    m_list->addWidget(label);
    m_list->addStretch(1);
    m_progress->hide();
    m_scroll->show();
    emit bodyShown();
}

// Rebuilds the whole list on every delivery, so no card has to be matched with an earlier one.
// bodyShown is therefore emitted once per delivery and not just the first time.
void AttendancePage::showRows(const QList<QVariantMap> &rows)
{
    m_rows = lessonRowsOf(rows, m_sectionId);
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addWidget(infoCard());
    m_list->addWidget(tiles(m_rows));
    // With no rows left after filtering, the student's card and the tiles, all at zero, still
    // stand above this message.
    if (m_rows.isEmpty()) {
        m_list->addSpacing(24);
        m_list->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد سجلات حضور للحصص"_s, u"attendanceHistoryEmpty"_s,
                                                       nullptr));
    }
    for (int i = 0; i < m_rows.size(); ++i)
        m_list->addWidget(rowCard(m_rows.at(i), i));
    // Takes up the spare height, so that a short list stays at the top.
    m_list->addStretch(1);
    m_progress->hide();
    m_scroll->show();
    emit bodyShown();
}

QWidget *AttendancePage::infoCard() const
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_MessageBoxInformation), kHistoryBlue, 40,
                                        content),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = NorvoWidgetKit::boldLabel(m_studentName, content, 1.1);
    name->setObjectName(u"attendanceHistoryName"_s);
    texts->addWidget(name);
    QStringList lines;
    // Skips blank fields together with their prefix: a student with a school and a section but no
    // grade gets two lines.
    const auto addLine = [this, &lines](const QString &prefix, const QString &key) {
        const QString value = RecordText::of(m_student, key);
        if (!value.isEmpty())
            lines << prefix + value;
    };
    addLine(u"المدرسة: "_s, u"schoolName"_s);
    addLine(u"الصف: "_s, u"gradeName"_s);
    addLine(u"الشعبة: "_s, u"sectionName"_s);
    auto *details = NorvoWidgetKit::label(lines.join(u'\n'), u"attendanceHistoryDetails"_s, content);
    // With no lines the label is hidden, so it takes no room under the name.
    details->setVisible(!lines.isEmpty());
    texts->addWidget(details);
    row->addLayout(texts, 1);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), QColor(0xF3, 0xF4, 0xF6));
    card->setObjectName(u"attendanceHistoryInfo"_s);
    return card;
}

QWidget *AttendancePage::tiles(const QList<QVariantMap> &rows) const
{
    auto *host = new QWidget;
    host->setObjectName(u"attendanceHistoryTiles"_s);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Paired with statusGroups() by index and used only in object names. A new group needs its key
    // here at the same place, or keys.at(i) runs past the end.
    static const QStringList keys{u"present"_s, u"absent"_s, u"excused"_s, u"late"_s};
    for (int i = 0; i < statusGroups().size(); ++i) {
        const StatusGroup &group = statusGroups().at(i);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *icon = new QLabel(content);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(historyIconOf(group.words.first())),
                                                       QSizeF(24, 24), group.colour, devicePixelRatioF()));
        // A row whose status is in no group is counted by no tile, so the four numbers can add up
        // to less than the number of row cards.
        auto *count = NorvoWidgetKit::centredLabel(QString::number(_countStatus(rows, group.words)),
                                                   u"attendanceHistoryCount-"_s + keys.at(i), content);
        count->setFont(NorvoWidgetKit::bold(count->font(), 1.6));
        auto *label = NorvoWidgetKit::centredLabel(group.label, u"attendanceHistoryTileLabel"_s, content);
        // WindowText is the palette role a label draws its text with; each label's palette is
        // copied and only that role changed.
        for (QLabel *text : {count, label}) {
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, group.colour);
            text->setPalette(palette);
        }
        column->addWidget(icon);
        column->addWidget(count);
        column->addWidget(label);
        QColor faint = group.colour;
        faint.setAlphaF(0.10);
        auto *tile = new DovraneWatermarkCard(content, QMargins(8, 10, 8, 10), faint, group.colour.lighter(170), 16);
        tile->setObjectName(u"attendanceHistoryTile-"_s + keys.at(i));
        row->addWidget(tile, 1);
    }
    return host;
}

QWidget *AttendancePage::_statusIcon(const QString &status, QWidget *parent) const
{
    const QColor colour = statusColour(status);
    auto *mark = new QLabel(parent);
    mark->setObjectName(u"attendanceHistoryMark"_s);
    mark->setPixmap(historyMark(style()->standardIcon(historyIconOf(status)), colour, 40, devicePixelRatioF()));
    // The colour is otherwise only painted into the pixmap, so the property keeps it readable from
    // the widget.
    mark->setProperty("markColour", colour);
    return mark;
}

// The index serves only the card's object name; as the rows arrive sorted, 0 is the newest.
QWidget *AttendancePage::rowCard(const QVariantMap &row, int index) const
{
    // Shown as stored, so a word outside the groups still appears as the title, beside a grey mark
    // with the information icon.
    const QString status = historyText(row, u"status"_s);
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(_statusIcon(status, content), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(status, content);
    title->setObjectName(u"attendanceHistoryRowTitle"_s);
    // The date always takes the first line, even when blank, while the lines added below appear
    // only when they have a value.
    QStringList lines{historyText(row, u"date"_s)};
    const auto addLine = [&row, &lines](const QString &prefix, const QString &key) {
        const QString value = historyText(row, key);
        if (!value.isEmpty())
            lines << prefix + value;
    };
    addLine(u"الحصة: "_s, u"lessonTitle"_s);
    addLine(u"المدرسة: "_s, u"schoolName"_s);
    addLine(u"الصف: "_s, u"gradeName"_s);
    addLine(u"الشعبة: "_s, u"sectionName"_s);
    // At the start edge even when the date stands alone (digits would pull it to the left).
    auto *subtitle = NorvoWidgetKit::label(lines.join(u'\n'), u"attendanceHistoryRowSubtitle"_s, content,
                                           Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
    card->setObjectName(u"attendanceHistoryRow-"_s + QString::number(index));
    return card;
}
