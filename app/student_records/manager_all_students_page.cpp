/*
 * Shows the students of the manager's schools as folding grade tiles with section tiles inside and
 * student cards inside those. Data arrives through shared read objects: a coroutine fills one and
 * marks it done, and the page then redraws if that read is still the one it holds. Showing the
 * page for the first time starts the reads of grades and sections; opening a grade starts the
 * reads of its students and of their last activity. Changes of structure go through rebuild(),
 * while a section opening, an answer for it or the activity changes the existing tile in place.
 * Built card lists are carried over between rebuilds as long as their read is the same.
 */
#include "student_records/manager_all_students_page.h"

#include "committee/exam_committee_home_links.h"
#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_clock.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_edit_move_page.h"
#include "transport/transport_local_photo_avatar.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Colours of the buttons and grey texts, written with a full alpha byte.
constexpr QRgb kRegisterNavy = DovraneTheme::navy;
constexpr QRgb kRegisterGreen = 0xFF2E7D32;
constexpr QRgb kRegisterRed = 0xFFC62828;
constexpr QRgb kRegisterBlue = 0xFF1565C0;
constexpr QRgb kRegisterGrey = 0xFF6B7280;
// 24 * 3600 seconds in microseconds, the unit of NorvoClock that _lastSeenColor divides by.
constexpr qint64 kRegisterDayMicroseconds = 86'400'000'000LL;
// The characters of a card's line that fit the narrowest card on one line.
constexpr qsizetype kRegisterOneLineCharacters = 32;

// These texts are more than labels: the menu also stores them as action data, and
// setCreatingAccount finds its entry by comparing with the constant. Use the constants and not
// copies of the text.
const QString kRegisterEditMove = u"تعديل / نقل"_s;
const QString kRegisterAddToPlatform = u"إضافة للمنصة"_s;
const QString kRegisterChangeUsername = u"تغيير اسم المستخدم"_s;
const QString kRegisterDelete = u"حذف"_s;

// The order of the keys is their priority. A value of blanks alone is skipped like a missing one,
// and the result is trimmed, or empty when no key has anything.
QString firstFilled(const QVariantMap &record, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const QString value = RecordText::of(record, key).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Only a real boolean counts. A text "true" or a number 1 gives false.
bool registerIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A stored activity time: a timestamp, a date or an ISO-8601 text; anything else is no time.
std::optional<QDateTime> registerTimeOf(const QVariant &value)
{
    // Tested first because Timestamp is a type of its own, outside the built-in kinds tested
    // below.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }
    // A date without a time stands for the start of that day in local time.
    if (value.typeId() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? std::optional<QDateTime>(date.startOfDay()) : std::nullopt;
    }
    // A text that does not parse falls through to the end and counts as no time.
    if (value.typeId() == QMetaType::QString) {
        if (const auto parsed = Timestamp::parse(value.toString()))
            return parsed->toDate();
    }
    return std::nullopt;
}

// lastSeenAt, or lastSeen when lastSeenAt is absent or null.
std::optional<QDateTime> registerSeenOf(const QVariantMap &record)
{
    // The fallback depends on the value being null, not on its being readable: a lastSeenAt of an
    // unusable kind gives no time and lastSeen is not consulted.
    QVariant value = record.value(u"lastSeenAt"_s);
    if (value.isNull())
        value = record.value(u"lastSeen"_s);
    return registerTimeOf(value);
}

// The icons of the card's buttons: one glyph in one colour, drawn once.
QIcon registerGlyphIcon(const QString &glyph, QColor colour)
{
    // Shared by every card and keyed by the glyph followed by its colour as #AARRGGBB, so one
    // glyph in two colours makes two entries. It holds pixmaps and has no lock, so call this from
    // the GUI thread.
    static QHash<QString, QIcon> made;
    const QString key = glyph + colour.name(QColor::HexArgb);
    auto found = made.constFind(key);
    if (found != made.cend())
        return *found;
    // Larger than the 18 and 22 pixel sizes the buttons ask for, so the icon is scaled down rather
    // than up. An empty glyph gives a blank icon, which setExporting uses.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has ended before the pixmap is handed to
        // the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    }
    QIcon icon(pixmap);
    made.insert(key, icon);
    return icon;
}

// Fetched once and shared by the avatars of every card.
QIcon registerPersonIcon()
{
    static const QIcon icon = TransportNumberedPhotoAvatar::personIcon();
    return icon;
}

// Made once: the style reads the image file anew for every icon it gives.
QIcon registerGradeIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    return icon;
}

// The tip doubles as the accessible name, since a button showing an icon alone has no text for a
// screen reader.
QToolButton *registerBarButton(QWidget *parent, const QIcon &icon, const QString &tip, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(38, 38);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bar button that names what it does beside its icon: a glyph alone says little to a new user.
QToolButton *registerLabelledBarButton(QWidget *parent, const QIcon &icon, const QString &text, const QString &name)
{
    QToolButton *button = registerBarButton(parent, icon, text, name);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Lifts the fixed width of 38 set by registerBarButton so the text has room; the fixed height
    // of 38 stays.
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    return button;
}

// The folding header of a grade or section tile: arrow, icon, title and subtitle.
QToolButton *registerToggle(QWidget *parent, const QString &name, bool open)
{
    auto *toggle = new QToolButton(parent);
    toggle->setObjectName(name);
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    // Set before the caller connects to toggled, so giving the tile its present state does not
    // look like a click.
    toggle->setChecked(open);
    // A closed tile points left because the page reads from right to left.
    toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setToolTip(u"إظهار أو إخفاء"_s); // an arrow alone says nothing to a screen reader
    return toggle;
}

QWidget *registerProgress(const QString &name, QWidget *parent)
{
    auto *progress = new QProgressBar(parent);
    progress->setObjectName(name);
    // An equal minimum and maximum make QProgressBar show a moving busy bar, as the length of a
    // read is not known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(220);
    progress->setFixedHeight(6);
    return progress;
}

// Numbers the reads from 1 upwards. A list of cards remembers the number of its read, so a new
// read of the same section is told apart even when it brings the same students. The counter has no
// lock and belongs to the GUI thread.
quint64 nextRegisterReadSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

namespace manager_all_students_page {

// The activity dot in front of a student's name.
class RegisterSeenDot : public QWidget
{
public:
    // The size is fixed, so a change of colour never moves the name beside it.
    explicit RegisterSeenDot(QWidget *parent) : QWidget(parent) { setFixedSize(12, 12); }

    // The colour is also kept as a dynamic property, readable from outside without knowing this
    // class.
    void setColour(QColor colour)
    {
        m_colour = colour;
        setProperty("colour", colour);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        // One pixel less on each side leaves a 10 pixel circle with room for its smoothed edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor m_colour;
};

// A section's column of cards, drawing the cards' shadows under them.
class RegisterStudentList : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A parent paints before its children, so what is drawn here lies under the cards. One painter
    // for the whole column replaces a graphics effect on each card.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        // The children also include the layout and the label for an empty list; the cast skips
        // these. Cards hidden by the search get no shadow, and neither do cards whose shadow lies
        // outside the area being repainted.
        for (QObject *child : children()) {
            auto *card = qobject_cast<DovraneWatermarkCard *>(child);
            if (card && !card->isHidden() && event->region().intersects(DovraneWatermarkCard::shadowArea(card->geometry())))
                DovraneWatermarkCard::paintShadow(painter, card->geometry(), card->radius(), ratio);
        }
    }
};

} // namespace manager_all_students_page

using manager_all_students_page::RegisterSeenDot;
using manager_all_students_page::RegisterStudentList;

// What the page shows besides its state: the app bar's buttons, the search field (kept across
// rebuilds so typing keeps its focus), the body column and the built student lists of the open
// sections, reused while what they show stays the same.
class ManagerAllStudentsPage::Parts
{
public:
    // A section's cards, built for every student of its read in name order; the search only
    // hides and shows them.
    struct BuiltList
    {
        // The widget belongs to the tile it sits in and may be deleted with it; the guarded
        // pointer then turns null and studentList builds a new one.
        QPointer<QWidget> widget;
        // The serial of the read the cards were made from, as text. Another serial means the cards
        // are out of date.
        QString signature;
        // Sorted by name. The same index is used in cards, dots, lines, baseLines and applied, so
        // these lists must grow together.
        QList<QueryDocumentSnapshot> students;
        // Guarded, like the other widget pointers here, because the list widget owns the cards.
        QList<QPointer<QWidget>> cards;
        // The notice shown when no card is visible, whether the section has no students or the
        // search matches none.
        QPointer<QWidget> empty;
        // Each card's activity dot and lines, the lines without the activity, and the activity
        // shown now ("" none, "-" never seen, else the time).
        QList<QPointer<RegisterSeenDot>> dots;
        // The details label of the card; its last line is the activity once that is loaded.
        QList<QPointer<QLabel>> lines;
        // The label is always rewritten from this text, so a second update replaces the activity
        // line and does not add another one.
        QStringList baseLines;
        // Lets showActivity skip cards that already show the right state.
        QStringList applied;
    };

    // The plain pointers in this block are widgets and layouts owned through their Qt parents;
    // they live as long as the page.
    QToolButton *refresh = nullptr;
    QToolButton *gradeChanges = nullptr;
    QToolButton *exportButton = nullptr;
    // A child of the export button, placed over its icon by setExporting.
    DovraneBusyRing *exportRing = nullptr;
    QLineEdit *search = nullptr;
    QScrollArea *scroll = nullptr;
    // The column inside the scroll area. rebuild empties it and buildBody fills it again.
    QVBoxLayout *body = nullptr;
    // The lists of this build, and while building those of the last one, free to be reused.
    QHash<QString, BuiltList> lists;
    // Holds entries only while a rebuild or showSectionBody is running. A list still here at the
    // end of a rebuild was taken by no tile and is deleted.
    QHash<QString, BuiltList> reusable;
    // The section tiles of this build, by section key: a section opening or its read ending
    // changes its own tile in place (a rebuild would move every open list into new tiles, and each
    // move polishes all its cards again).
    struct SectionTile
    {
        // Checked before the plain column pointer is used, since the column is the layout of this
        // widget and goes with it.
        QPointer<QWidget> content;
        QVBoxLayout *column = nullptr;
        // Guarded for the same reason; showSectionBody brings its arrow and checked state up to
        // date.
        QPointer<QToolButton> toggle;
        QPointer<QWidget> body; // the list, its progress or its message
        // Lets the activity of a grade find the open lists that belong to it.
        QString gradeName;
    };
    // A section has an entry only while its grade is open.
    QHash<QString, SectionTile> tiles;
    // The students of the open sections as listed, by document id (the menus act on these).
    QHash<QString, QueryDocumentSnapshot> listed;
    // This menu deletes itself on closing, which turns the pointer null.
    QPointer<QMenu> openMenu;
    // Made on first use and filled anew for each student asked for.
    QPointer<QMenu> testMenu;

    // The activity, once the grade's is in: the dot and the last line of each card.
    static void showActivity(BuiltList &built, bool seenLoaded, const QHash<QString, std::optional<QDateTime>> &lastSeen)
    {
        // Showing a dot in a shown list lays out the whole page at once, for each dot: the list is
        // hidden meanwhile and laid out once when shown again.
        QPointer<QWidget> hidden;
        // Works through the cards by index and touches only those whose state differs from the one
        // applied.
        for (qsizetype i = 0; i < built.students.size(); ++i) {
            // An id missing from the hash gives an empty optional, so a student without an entry
            // counts as never seen.
            const std::optional<QDateTime> seen = seenLoaded ? lastSeen.value(built.students.at(i).id()) : std::nullopt;
            // The state is a short text that is cheap to compare: empty while the grade's activity
            // is not loaded, "-" for no recorded time, otherwise the time in milliseconds.
            const QString state = !seenLoaded ? QString() : seen ? QString::number(seen->toMSecsSinceEpoch()) : u"-"_s;
            if (built.applied.at(i) == state)
                continue;
            built.applied[i] = state;
            // The list is hidden at the first real change only, so a call that changes nothing
            // causes no flicker and no layout.
            if (!hidden && built.widget && built.widget->isVisible()) {
                hidden = built.widget;
                hidden->hide();
            }
            RegisterSeenDot *dot = built.dots.at(i);
            QLabel *lines = built.lines.at(i);
            // The card is gone; there is nothing to update for it.
            if (!dot || !lines)
                continue;
            if (seenLoaded) {
                const QString hint = ManagerAllStudentsPage::_lastSeenHint(seen);
                dot->setColour(ManagerAllStudentsPage::_lastSeenColor(seen));
                dot->setToolTip(hint);
                dot->show();
                lines->setText(built.baseLines.at(i) + u'\n' + hint);
            } else {
                // Back to the look of a new card, as after a refresh has dropped the loaded
                // activity.
                dot->hide();
                lines->setText(built.baseLines.at(i));
            }
        }
        if (hidden)
            hidden->show();
    }
};

// Builds the frame of the page and sends no reads; those wait for the first showEvent. The call of
// rebuild at the end finds no reads yet and therefore shows the busy bar.
ManagerAllStudentsPage::ManagerAllStudentsPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_parts(new Parts)
{
    setObjectName(u"managerAllStudentsPage"_s);
    // Exposed as a property so the schools can be read from outside the class.
    setProperty("schoolIds", m_schoolIds);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);

    Parts &parts = *m_parts;
    QHBoxLayout *bar = DovranePageBar::create(this, u"إدارة الطلاب"_s, u"allStudents"_s);
    parts.refresh = registerBarButton(this, DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh),
                                      u"تحديث الطلاب"_s, u"allStudentsRefresh"_s);
    connect(parts.refresh, &QToolButton::clicked, this, &ManagerAllStudentsPage::refresh);
    parts.gradeChanges = registerLabelledBarButton(this, registerGlyphIcon(u"☰"_s, QColor(kRegisterNavy)),
                                                   u"سجل تغييرات الدرجات"_s, u"allStudentsGradeChanges"_s);
    // The navigator is looked up at the click, not here: the page is not yet placed in a window
    // while it is being constructed.
    connect(parts.gradeChanges, &QToolButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->push(ExamCommitteeHomeLinks::gradeChangesPage(m_schoolIds, QString(), false));
    });
    parts.exportButton = registerLabelledBarButton(this, registerGlyphIcon(u"⎙"_s, QColor(kRegisterRed)),
                                                   u"تصدير حسابات الطلاب PDF"_s, u"allStudentsExport"_s);
    // A child of the button, so that it moves with it and lies over its icon.
    parts.exportRing = new DovraneBusyRing(QColor(kRegisterNavy), 20, 2.4, parts.exportButton);
    parts.exportRing->setObjectName(u"allStudentsExportRing"_s);
    // The coroutine is tied to the page as its context; the empty callback is there because
    // nothing is left to do at its end.
    connect(parts.exportButton, &QToolButton::clicked, this,
            [this] { QCoro::connect(_exportStudentAccountsPdf(), this, [] {}); });
    bar->addWidget(parts.refresh);
    bar->addWidget(parts.gradeChanges);
    bar->addWidget(parts.exportButton);

    auto *ground = new QWidget;
    ground->setAttribute(Qt::WA_TranslucentBackground);
    parts.search = new QLineEdit(ground);
    parts.search->setObjectName(u"allStudentsSearch"_s);
    parts.search->setPlaceholderText(u"بحث داخل الشعبة المفتوحة بالاسم أو اليوزر"_s);
    parts.search->setClearButtonEnabled(true);
    NorvoWidgetKit::setUpTextBox(parts.search);
    // Hidden until grades and sections are in; buildBody shows it then.
    parts.search->hide();
    // Every change of the text rebuilds the tiles, but the card lists are reused, so a key press
    // only shows and hides cards.
    connect(parts.search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        rebuild();
    });
    parts.scroll = DovraneScrollList::column(u"allStudentsBody"_s, QMargins(14, 6, 14, 24), 12, &parts.body, ground);

    auto *groundColumn = new QVBoxLayout(ground);
    groundColumn->setContentsMargins(0, 0, 0, 0);
    groundColumn->setSpacing(8);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 6, 14, 0);
    searchRow->addWidget(parts.search);
    groundColumn->addLayout(searchRow);
    groundColumn->addWidget(parts.scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    // The ground is translucent, so the screen background shows between the tiles.
    layout->addWidget(new DovraneScreenBackground(ground, 0.035, 0.92, this), 1);
    // Needs the scroll area, the body column and the search field made above.
    rebuild();
}

// Parts is a plain object outside Qt's ownership, so it is deleted by hand. The widgets it points
// to are children of the page and go with it.
ManagerAllStudentsPage::~ManagerAllStudentsPage()
{
    delete m_parts;
}

// The guardian's own number comes before the parent's and the father's, and the general
// phoneNumber is the last resort. An empty result disables the call and message buttons on the
// card.
QString ManagerAllStudentsPage::_guardianPhone(const QVariantMap &student)
{
    return firstFilled(student, {u"guardianPhone"_s, u"parentPhone"_s, u"fatherPhone"_s, u"phoneNumber"_s});
}

// The plain address field wins over the older-style alternatives after it; an empty result turns
// the address button red.
QString ManagerAllStudentsPage::_address(const QVariantMap &student)
{
    return firstFilled(student, {u"address"_s, u"studentAddress"_s, u"homeAddress"_s, u"residentialAddress"_s});
}

// The colour of the activity dot, by the age of the last activity. No time, or an invalid one,
// looks the same as a long absence.
QColor ManagerAllStudentsPage::_lastSeenColor(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return QColor(kSeenLongAgo);
    // Whole days, the remainder dropped; a time ahead of the clock counts as seen now.
    const qint64 elapsed = NorvoClock::nowMicroseconds() - time->toMSecsSinceEpoch() * 1000;
    const qint64 days = elapsed / kRegisterDayMicroseconds;
    // With the remainder dropped, 3 days and 23 hours still count as 3 and as recent; a full 4
    // days is the first value of the next step, and 8 days the first of the last.
    if (days <= 3)
        return QColor(kSeenRecently);
    if (days <= 7)
        return QColor(kSeenThisWeek);
    return QColor(kSeenLongAgo);
}

QString ManagerAllStudentsPage::_lastSeenHint(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return u"لا يوجد ظهور مسجل"_s;
    // The C locale keeps the digits and separators of the pattern the same whatever language the
    // computer uses; the time is turned into local time first.
    return u"آخر ظهور: "_s + QLocale::c().toString(time->toLocalTime(), u"dd/MM/yyyy - HH:mm"_s);
}

// The one key for a section in the reads, the open sections, the tiles and the built lists. The
// school is part of it because schools can share grade names and section ids. Build keys only
// here, as the lookups compare the whole text.
QString ManagerAllStudentsPage::sectionKey(const QString &schoolId, const QString &gradeName, const QString &sectionId)
{
    return schoolId + u'|' + gradeName + u'|' + sectionId;
}

// Returns the read at once, still unfinished; the caller stores it, and that stored pointer is
// what later marks the read as current.
QSharedPointer<ManagerAllStudentsPage::SectionRead> ManagerAllStudentsPage::startRead(const Query &query)
{
    auto read = QSharedPointer<SectionRead>::create();
    read->serial = nextRegisterReadSerial();
    QCoro::connect(runRead(query, read), this, [] {});
    return read;
}

// Takes its arguments by value because it goes on after the caller has returned. The shared
// pointer keeps the read alive even if the page drops it or is closed in the meantime.
QCoro::Task<> ManagerAllStudentsPage::runRead(Query query, QSharedPointer<SectionRead> read)
{
    // The page can be deleted while the answer is awaited, so no member may be touched afterwards
    // before this is checked.
    QPointer self(this);
    QString failure;
    try {
        const QuerySnapshot snapshot = co_await query.get();
        read->students = snapshot.documents();
    } catch (...) {
        // The failure is kept as text in the read and shown in the body; an empty text stands for
        // success.
        failure = NorvoWidgetKit::errorText(std::current_exception());
    }
    read->error = failure;
    // Set on failure too, so that the busy bar gives way to the message.
    read->done = true;
    if (!self)
        co_return;
    // A read dropped by a refresh or a cache rule meanwhile changes nothing on the screen.
    if (isCurrentRead(read))
        rebuild();
}

// Starts reads for those of the given sections that have none, joined into one query. A grade tile
// passes its whole list; a section tile calls it again for itself and normally finds its read
// already there, so nothing is sent twice.
void ManagerAllStudentsPage::startSectionReads(const QString &gradeName, const QList<QueryDocumentSnapshot> &sections)
{
    QHash<QString, QSharedPointer<SectionRead>> reads;
    QStringList sectionIds;
    QString schoolId;
    for (const QueryDocumentSnapshot &section : sections) {
        const QString key = sectionKey(RecordText::of(section.data(), u"schoolId"_s), gradeName, section.id());
        // A section with an entry is skipped whether its read is running, finished or failed. Only
        // removing the entry makes it read again.
        if (m_sectionReads.contains(key) || reads.contains(key))
            continue;
        auto read = QSharedPointer<SectionRead>::create();
        read->serial = nextRegisterReadSerial();
        // Registered before the query is sent, so a second call for the same section already finds
        // it.
        m_sectionReads.insert(key, read);
        reads.insert(key, read);
        sectionIds << section.id();
        // Overwritten on each pass, which does no harm: the value is used only when exactly one
        // section is read.
        schoolId = RecordText::of(section.data(), u"schoolId"_s);
    }
    if (reads.isEmpty())
        return;
    // One read for all the grade's sections that have none: each section's own read would be a
    // request of its own, and each answer would change the page again.
    Query query = NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"gradeName"_s, gradeName);
    // One section is narrowed by school, grade and section on the server. Several go by grade and
    // a list of section ids, without the school, so students of another school can come back;
    // runSectionReads sorts them out. With sections A, B and C where B has its read, the list is A
    // and C.
    if (reads.size() == 1)
        query = NorvoFirestoreCompat::instance()
                    .collection(u"students"_s)
                    .where(u"schoolId"_s, schoolId)
                    .where(u"gradeName"_s, gradeName)
                    .where(u"sectionId"_s, sectionIds.first());
    else
        query = query.whereIn(u"sectionId"_s, sectionIds);
    QCoro::connect(runSectionReads(query, gradeName, reads), this, [] {});
}

// Shares the answer of one query out among the reads of its sections. The reads are passed as a
// copy of the hash, so they stay alive without the page.
QCoro::Task<> ManagerAllStudentsPage::runSectionReads(Query query, QString gradeName,
                                                      QHash<QString, QSharedPointer<SectionRead>> reads)
{
    QPointer self(this);
    QString failure;
    QList<QueryDocumentSnapshot> students;
    try {
        const QuerySnapshot snapshot = co_await query.get();
        // Stays empty when the query fails, and the loop that shares out the students then does
        // nothing.
        students = snapshot.documents();
    } catch (...) {
        failure = NorvoWidgetKit::errorText(std::current_exception());
    }
    // Each student goes to the read of its own school's section: a section id shared by two
    // schools keeps them apart, as each section's own read did.
    for (const QueryDocumentSnapshot &student : std::as_const(students)) {
        const QVariantMap data = student.data();
        const QString key =
            sectionKey(RecordText::of(data, u"schoolId"_s), gradeName, RecordText::of(data, u"sectionId"_s));
        // A student whose school and section match none of the awaited reads is left out.
        if (const auto found = reads.constFind(key); found != reads.cend())
            (*found)->students.append(student);
    }
    // Every read of the batch ends together and, on failure, carries the same message. This
    // happens before the check for the page because it touches only the shared reads.
    for (const QSharedPointer<SectionRead> &read : std::as_const(reads)) {
        read->error = failure;
        read->done = true;
    }
    if (!self)
        co_return;
    // Only the open tiles of reads still current show anything of them.
    for (auto it = reads.cbegin(); it != reads.cend(); ++it)
        if (m_sectionReads.value(it.key()) == it.value())
            showSectionBody(it.key());
}

// Compares the pointers themselves, not their contents: a read that was replaced by a newer one
// for the same data is not current. The page holds reads in these three places.
bool ManagerAllStudentsPage::isCurrentRead(const QSharedPointer<SectionRead> &read) const
{
    if (read == m_gradesRead || read == m_sectionsRead)
        return true;
    for (const auto &cached : m_sectionReads)
        if (cached == read)
            return true;
    return false;
}

// Replaces both reads. The old ones still run to their end, but isCurrentRead no longer knows them
// and their answers change nothing.
void ManagerAllStudentsPage::_initializeDataFutures()
{
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    // One school is filtered by the server; several are read whole and filtered here.
    if (m_schoolIds.size() == 1) {
        m_gradesRead = startRead(db.collection(u"grades"_s).where(u"schoolId"_s, m_schoolIds.first()));
        m_sectionsRead = startRead(db.collection(u"sections"_s).where(u"schoolId"_s, m_schoolIds.first()));
    } else {
        // With no school at all this branch is taken as well, and the filter in buildBody then
        // leaves no grade.
        m_gradesRead = startRead(db.collection(u"grades"_s));
        m_sectionsRead = startRead(db.collection(u"sections"_s));
    }
}

// Drops everything that was loaded but keeps which grades and sections are open, so the same tiles
// open again when the new answers arrive. The student reads start again from the tiles themselves
// once grades and sections are in.
void ManagerAllStudentsPage::refresh()
{
    _initializeDataFutures();
    m_sectionReads.clear();
    m_lastSeenLoaded.clear();
    m_lastSeen.clear();
    rebuild();
}

// Clears the body and fills it again from the reads, the open sets and the search text. It can run
// inside a signal of one of the old tiles, so those must not be deleted on the spot.
void ManagerAllStudentsPage::rebuild()
{
    Parts &parts = *m_parts;
    // Remembered now because emptying the column moves the scroll bar.
    const int scrolled = parts.scroll->verticalScrollBar()->value();
    // The built lists stay in the old tiles, which are deleted only once the event loop is back,
    // until the new tiles take them: each moves once (every move polishes all its cards again).
    parts.reusable.swap(parts.lists);
    parts.lists.clear();
    // Both indexes describe the tiles that are about to go; building the new ones fills them
    // again.
    parts.listed.clear();
    parts.tiles.clear();
    NorvoWidgetKit::clearLayout(parts.body);
    QWidget *host = parts.body->parentWidget();
    buildBody(host);
    // Takes the free height so the tiles stay together at the top.
    parts.body->addStretch(1);
    // Left over are lists no tile asked for, such as those of a section or grade that was closed,
    // or those from before a refresh.
    for (const Parts::BuiltList &unused : std::as_const(parts.reusable))
        if (unused.widget)
            unused.widget->deleteLater();
    parts.reusable.clear();
    // Lays the column out now, so that the old scroll position is set against the new content and
    // not against the emptied column.
    parts.body->activate();
    parts.scroll->verticalScrollBar()->setValue(scrolled);
}

// Goes through the stages in order and stops at the first that applies: waiting, error, no grades,
// tiles. Grades come before sections, so a failure of the grades is the one shown when both fail.
void ManagerAllStudentsPage::buildBody(QWidget *host)
{
    Parts &parts = *m_parts;
    parts.search->hide();
    const auto progress = [&] { parts.body->addWidget(registerProgress(u"allStudentsLoading"_s, host), 0, Qt::AlignHCenter); };
    // A read that does not exist yet, as before the first show, counts as one still running.
    if (!m_gradesRead || !m_gradesRead->done)
        return progress();
    if (!m_gradesRead->error.isEmpty()) {
        parts.body->addWidget(NorvoWidgetKit::centredLabel(u"حدث خطأ في تحميل الصفوف:\n"_s + m_gradesRead->error,
                                                           u"allStudentsGradesError"_s, host));
        return;
    }
    if (!m_sectionsRead || !m_sectionsRead->done)
        return progress();
    if (!m_sectionsRead->error.isEmpty()) {
        parts.body->addWidget(NorvoWidgetKit::centredLabel(u"حدث خطأ في تحميل الشعب:\n"_s + m_sectionsRead->error,
                                                           u"allStudentsSectionsError"_s, host));
        return;
    }
    // From here on both lists are in and there is something to search in.
    parts.search->show();

    // Needed when several schools are managed, since the collections were then read whole; for a
    // single school it only confirms the server's filter.
    const QSet<QString> allowed(m_schoolIds.cbegin(), m_schoolIds.cend());
    QStringList grades;
    QSet<QString> seenGrades;
    for (const QueryDocumentSnapshot &row : std::as_const(m_gradesRead->students)) {
        const QVariantMap data = row.data();
        if (!allowed.contains(RecordText::of(data, u"schoolId"_s)))
            continue;
        // The field name comes first, with gradeName as its fallback.
        const QString name = RecordText::of(data, u"name"_s, RecordText::of(data, u"gradeName"_s)).trimmed();
        // Grades of the same name in different schools share one tile, which then holds the
        // sections of them all.
        if (name.isEmpty() || seenGrades.contains(name))
            continue;
        seenGrades.insert(name);
        grades.append(name);
    }
    // School order and not alphabetical order; the comparison gives a negative number when the
    // first grade comes before the second.
    std::sort(grades.begin(), grades.end(),
              [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });
    if (grades.isEmpty()) {
        parts.body->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد صفوف"_s, u"allStudentsNoGrades"_s, host));
        return;
    }

    QHash<QString, QList<QueryDocumentSnapshot>> sectionsByGrade;
    for (const QueryDocumentSnapshot &row : std::as_const(m_sectionsRead->students)) {
        const QVariantMap data = row.data();
        // Sections flagged as standing for no section are left out here, along with those of other
        // schools.
        if (!allowed.contains(RecordText::of(data, u"schoolId"_s)) || registerIsTrue(data, u"isNoSection"_s))
            continue;
        const QString grade = RecordText::of(data, u"gradeName"_s).trimmed();
        const QString name = RecordText::of(data, u"name"_s).trimmed();
        // A section without a grade or a name has no place in the tiles.
        if (!grade.isEmpty() && !name.isEmpty())
            sectionsByGrade[grade].append(row);
    }
    // Sorted by character code within the grade. The sort is stable, so sections of the same name
    // in two schools keep the order in which they were read.
    for (auto &group : sectionsByGrade)
        std::stable_sort(group.begin(), group.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
            return RecordText::of(a.data(), u"name"_s) < RecordText::of(b.data(), u"name"_s);
        });

    for (const QString &grade : std::as_const(grades))
        parts.body->addWidget(gradeTile(grade, sectionsByGrade.value(grade), host));
    // No panel comes back when there is nothing to show for the waiting students; it stands below
    // the grades.
    if (QWidget *panel = _pendingRequestsPanel(m_sectionsRead->students))
        parts.body->addWidget(panel);
}

// Builds a tile from the open set; it holds no state of its own that must survive a rebuild. A
// closed grade gets its header alone, so its students are not read.
QWidget *ManagerAllStudentsPage::gradeTile(const QString &gradeName, const QList<QueryDocumentSnapshot> &sections,
                                           QWidget *parent)
{
    const bool open = m_openGrades.contains(gradeName);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *card = new DovraneWatermarkCard(content, QMargins(0, 0, 0, 0), Qt::white, std::nullopt, 20, {}, 0.035, 112,
                                          parent);
    card->setObjectName(u"allStudentsGrade_"_s + gradeName);
    // The soft shadow is a graphics effect: on a tile it would render every card inside it, open
    // or scrolled away, into one pixmap at each paint. The student cards keep theirs.
    card->setGraphicsEffect(nullptr);
    auto *column = new QVBoxLayout(content);
    // A little more room at the bottom when cards follow the header.
    column->setContentsMargins(14, 10, 14, open ? 14 : 10);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    QToolButton *toggle = registerToggle(content, u"allStudentsGradeToggle_"_s + gradeName, open);
    // Replaces the general tip with the grade's name, so a screen reader can tell the tiles apart.
    toggle->setToolTip(u"طلاب "_s + gradeName);
    // Connected after the checked state is set, so building an open tile does not toggle it. The
    // click leads to a full rebuild, which replaces this very tile.
    connect(toggle, &QToolButton::toggled, this, [this, gradeName](bool nowOpen) { toggleGrade(gradeName, nowOpen); });
    header->addWidget(toggle);
    auto *icon = new QLabel(content);
    icon->setPixmap(registerGradeIcon().pixmap(26, 26));
    header->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(u"طلاب "_s + gradeName, content, 1.1);
    title->setObjectName(u"allStudentsGradeTitle_"_s + gradeName);
    texts->addWidget(title);
    texts->addWidget(NorvoWidgetKit::label(QString::number(sections.size()) + u" شعبة"_s,
                                           u"allStudentsGradeSubtitle_"_s + gradeName, content));
    header->addLayout(texts, 1);
    column->addLayout(header);

    // The sections are built only while the grade is open; building them starts their reads.
    if (open)
        startSectionReads(gradeName, sections);
    // Every section has its read by now, so the single-section call inside _buildSectionStudents
    // sends no query of its own.
    if (open)
        for (const QueryDocumentSnapshot &section : sections)
            column->addWidget(_buildSectionStudents(section, gradeName, content));
    return card;
}

// Builds the tile's frame and header and registers it; the part below the header is left to
// showSectionBody, which is also the one to change it later.
QWidget *ManagerAllStudentsPage::_buildSectionStudents(const QueryDocumentSnapshot &section, const QString &gradeName,
                                                       QWidget *parent)
{
    const QVariantMap data = section.data();
    const QString schoolId = RecordText::of(data, u"schoolId"_s);
    const QString key = sectionKey(schoolId, gradeName, section.id());
    // Only a section without a read starts one here. It does not depend on the section being open:
    // opening the grade is enough to have its sections read.
    startSectionReads(gradeName, {section});

    const bool open = m_openSections.contains(key);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *card = new DovraneWatermarkCard(content, QMargins(0, 0, 0, 0), QColor(0xFFF9FBFD), std::nullopt, 18, {}, 0.035,
                                          112, parent);
    card->setObjectName(u"allStudentsSection_"_s + key);
    card->setGraphicsEffect(nullptr); // as on the grade tile
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, open ? 12 : 8);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QToolButton *toggle = registerToggle(content, u"allStudentsSectionToggle_"_s + key, open);
    // Carries the key and grade by value, as the section's row may be gone when the click comes.
    connect(toggle, &QToolButton::toggled, this,
            [this, key, gradeName](bool nowOpen) { toggleSection(key, gradeName, nowOpen); });
    header->addWidget(toggle);
    // A section row without a name falls back to the general word for section.
    const QString name = RecordText::of(data, u"name"_s, u"شعبة"_s).trimmed();
    QLabel *title = NorvoWidgetKit::boldLabel(u"الشعبة: "_s + name, content);
    title->setObjectName(u"allStudentsSectionTitle_"_s + key);
    header->addWidget(title, 1);
    column->addLayout(header);

    // The tile must be in the hash before the next call, which finds it by key. Its body starts as
    // null, meaning nothing is shown below the header.
    m_parts->tiles.insert(key, Parts::SectionTile{content, column, toggle, nullptr, gradeName});
    showSectionBody(key);
    return card;
}

// Brings one tile in line with the open set and its read: nothing when closed, otherwise the busy
// bar, the error or the cards. It runs while a tile is built, after a click on its arrow and when
// its read ends.
void ManagerAllStudentsPage::showSectionBody(const QString &key)
{
    Parts &parts = *m_parts;
    const auto found = parts.tiles.find(key);
    // The grade is closed, or its tile is gone; the stored read will be shown when the tile is
    // built again.
    if (found == parts.tiles.end() || !found->content)
        return;
    Parts::SectionTile &tile = *found;
    const bool open = m_openSections.contains(key);
    const QSharedPointer<SectionRead> read = m_sectionReads.value(key);
    tile.column->setContentsMargins(12, 8, 12, open ? 12 : 8);
    if (tile.toggle) {
        // Setting the checked state would otherwise emit toggled and come back here through
        // toggleSection.
        const QSignalBlocker blocker(tile.toggle);
        tile.toggle->setChecked(open);
        tile.toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    }

    // The list shown now goes back among the reusable ones: studentList keeps it while its read
    // stays the same. (While a rebuild runs the tile is new and the last build's lists are there.)
    const bool shownBefore = parts.lists.contains(key);
    // True for a change in place, false during a rebuild, whose lists were moved to the reusable
    // ones beforehand.
    if (shownBefore) {
        const Parts::BuiltList shown = parts.lists.take(key);
        // These students can no longer be reached by id; studentList adds back those that are
        // shown again.
        for (const QueryDocumentSnapshot &student : shown.students)
            parts.listed.remove(student.id());
        parts.reusable.insert(key, shown);
    }
    // Stays null for a closed section, which makes the code below remove the old body.
    QWidget *body = nullptr;
    Qt::Alignment alignment;
    if (open && read) {
        if (!read->done) {
            body = registerProgress(u"allStudentsSectionLoading_"_s + key, tile.content);
            alignment = Qt::AlignHCenter;
        } else if (!read->error.isEmpty()) {
            body = NorvoWidgetKit::label(u"تعذر تحميل طلاب الشعبة: "_s + read->error, u"allStudentsSectionError_"_s + key,
                                         tile.content);
        } else {
            // May give back the very widget the tile already shows, when the read has not changed.
            body = studentList(key, tile.gradeName, *read, tile.content);
        }
    }
    // Not taken again: it is the tile's old body, dropped below.
    if (shownBefore)
        parts.reusable.remove(key);
    // The same widget stays where it is, without a move and without a new layout of its cards.
    if (tile.body != body) {
        if (tile.body) {
            tile.column->removeWidget(tile.body);
            // Hidden at once because the deletion waits for the event loop, and the old body would
            // be seen next to the new one until then.
            tile.body->hide();
            tile.body->deleteLater();
        }
        tile.body = body;
        // Adding the list also makes the tile its parent; this is the one move a reused list makes
        // in a rebuild.
        if (body)
            tile.column->addWidget(body, 0, alignment);
    }
}

// Gives the section's list widget, reused when it was built from the same read, and then applies
// the activity and the search. Cards are made for every student at the first build, so a search
// needs none to be made or deleted.
QWidget *ManagerAllStudentsPage::studentList(const QString &key, const QString &gradeName, const SectionRead &read,
                                             QWidget *parent)
{
    Parts &parts = *m_parts;
    // The cards follow the read; the activity and the search change them in place.
    const QString signature = QString::number(read.serial);
    // Taken out, so that the end of a rebuild does not delete it as unused.
    Parts::BuiltList built = parts.reusable.take(key);
    // A new read has a new serial, so after an edit or a refresh the cards are made again even if
    // the list looks the same.
    if (!built.widget || built.signature != signature) {
        if (built.widget)
            built.widget->deleteLater();
        // A copy: the read keeps the order in which the server answered.
        QList<QueryDocumentSnapshot> sorted = read.students;
        // Compares the stored names by character code; students of the same name keep the order of
        // the read.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
            return RecordText::of(a.data(), u"fullName"_s) < RecordText::of(b.data(), u"fullName"_s);
        });
        auto *list = new RegisterStudentList(parent);
        list->setObjectName(u"allStudentsList_"_s + key);
        list->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // Clears the index lists of the old cards before new ones are appended.
        built = Parts::BuiltList{};
        built.widget = list;
        built.signature = signature;
        built.students = sorted;
        built.empty = NorvoWidgetKit::centredLabel(u"لا يوجد طلاب في هذه الشعبة"_s, u"allStudentsNoStudents_"_s + key, list);
        column->addWidget(built.empty);
        for (const QueryDocumentSnapshot &student : std::as_const(sorted)) {
            QWidget *card = studentCard(student, list);
            column->addWidget(card);
            // The appends in this loop keep the lists parallel; each adds exactly one entry per
            // student, also when a part was not found.
            built.cards.append(card);
            // Found by name: the dot has no meta-object of its own to be found by type.
            built.dots.append(static_cast<RegisterSeenDot *>(card->findChild<QWidget *>(u"allStudentsDot_"_s + student.id())));
            QLabel *lines = card->findChild<QLabel *>(u"allStudentsLines_"_s + student.id());
            built.lines.append(lines);
            built.baseLines.append(lines ? lines->text() : QString());
            // The empty state fits a new card, whose dot is hidden and whose lines have no
            // activity.
            built.applied.append(QString());
        }
    }

    // Covers both a new list and a reused one whose activity arrived or was dropped since.
    Parts::showActivity(built, m_lastSeenLoaded.contains(gradeName), m_lastSeen);

    // The search: the trimmed, lower-case text inside the name or the user name.
    const QString query = m_search.trimmed().toLower();
    bool any = false;
    for (qsizetype i = 0; i < built.students.size(); ++i) {
        const QVariantMap data = built.students.at(i).data();
        const bool match = query.isEmpty() || RecordText::of(data, u"fullName"_s).toLower().contains(query)
            || RecordText::of(data, u"username"_s).toLower().contains(query);
        // Hiding keeps the card in the column, so clearing the search brings it back in its old
        // place.
        if (QWidget *card = built.cards.value(i))
            card->setVisible(match);
        // Only students that pass the search can be found by id for a menu.
        if (match) {
            any = true;
            parts.listed.insert(built.students.at(i).id(), built.students.at(i));
        }
    }
    if (built.empty)
        built.empty->setVisible(!any);
    // Recorded again under its key, so the next rebuild or tile change can take it.
    parts.lists.insert(key, built);
    return built.widget;
}

// Builds the card of one student. Its buttons hold a copy of the row as it was read, so after a
// change the section has to be read again for the card to show and use the new values.
QWidget *ManagerAllStudentsPage::studentCard(const QueryDocumentSnapshot &student, QWidget *parent)
{
    const QVariantMap data = student.data();
    const QString id = student.id();
    const QString fullName = RecordText::of(data, u"fullName"_s, u"بدون اسم"_s);
    // The card holds its parts itself, in its own column, without a widget of its own around them: a
    // grade lists hundreds of cards, and every widget costs its polish. Its shadow is the list's.
    auto *card = new DovraneWatermarkCard(nullptr, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 18,
                                          [this, student, fullName] {
                                              QCoro::connect(_showStudentLogin(student, fullName), this, [] {});
                                          },
                                          0.035, 112, parent);
    card->setObjectName(u"allStudentsCard_"_s + id);
    card->setGraphicsEffect(nullptr);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Relies on the card's own layout being a box layout; the cast does not check it.
    static_cast<QBoxLayout *>(card->layout())->addLayout(row);
    row->addWidget(new TransportLocalPhotoAvatar(u"students"_s, id, fullName, registerPersonIcon(), 23, false, {}, card),
                   0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // Shown with its colour once the grade's activity is loaded (studentList).
    auto *dot = new RegisterSeenDot(card);
    dot->setObjectName(u"allStudentsDot_"_s + id);
    dot->hide();
    titleRow->addWidget(dot);
    QLabel *name = NorvoWidgetKit::nameLabel(fullName, u"allStudentsName_"_s + id, card);
    titleRow->addWidget(name, 1);
    column->addLayout(titleRow);

    QStringList lines;
    const QString username = RecordText::of(data, u"username"_s);
    // A student without a user name gets no empty line for it.
    if (!username.trimmed().isEmpty())
        lines << u"اليوزر: "_s + username;
    // The account counts as created when the student's row carries a userUid; the student menu
    // uses the same test.
    const bool hasAccount = !RecordText::of(data, u"userUid"_s).trimmed().isEmpty();
    lines << (hasAccount ? u"الحساب: منشأ"_s : u"الحساب: غير منشأ"_s);
    QLabel *details = NorvoWidgetKit::label(lines.join(u'\n'), u"allStudentsLines_"_s + id, card);
    // A wrapped label is measured again for each width the layout tries: only a line that may not fit
    // the narrowest card (a long user name) wraps. The activity line is short.
    details->setWordWrap(std::any_of(lines.cbegin(), lines.cend(),
                                     [](const QString &line) { return line.size() > kRegisterOneLineCharacters; }));
    QPalette grey = details->palette();
    grey.setColor(QPalette::WindowText, QColor(kRegisterGrey));
    details->setPalette(grey);
    column->addWidget(details);

    const QString phone = _guardianPhone(data);
    const QString address = _address(data);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // Makes one of the small round of buttons below the lines. It captures locals by reference and
    // is used only inside this function.
    const auto addButton = [&](const QString &prefix, const QString &glyph, QColor tone, const QString &tip,
                               bool enabled) {
        auto *button = new QToolButton(card);
        button->setObjectName(prefix + id);
        button->setIcon(registerGlyphIcon(glyph, tone));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        // The tone is kept as a property because it cannot be read back from the drawn icon.
        button->setProperty("tone", tone);
        button->setEnabled(enabled);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
        return button;
    };
    const bool hasPhone = !phone.isEmpty();
    const QString noPhone = u"أضف رقم هاتف أولاً"_s;
    // Without a number the button stays visible, but grey and disabled, and its tip says that a
    // number must be added first.
    QToolButton *call = addButton(u"allStudentsCall_"_s, u"☎"_s, QColor(hasPhone ? kRegisterGreen : kRegisterGrey),
                                  hasPhone ? u"اتصال"_s : noPhone, hasPhone);
    connect(call, &QToolButton::clicked, this, [this, phone] { QCoro::connect(_callGuardian(phone), this, [] {}); });
    QToolButton *chat = addButton(u"allStudentsChat_"_s, u"✉"_s, QColor(hasPhone ? kRegisterGreen : kRegisterGrey),
                                  hasPhone ? u"مراسلة واتساب"_s : noPhone, hasPhone);
    connect(chat, &QToolButton::clicked, this,
            [this, phone] { QCoro::connect(_openGuardianWhatsApp(phone), this, [] {}); });
    // Always enabled, since this is how a missing number is added; red marks the missing one.
    QToolButton *editPhone = addButton(u"allStudentsPhone_"_s, u"✎"_s, QColor(hasPhone ? kRegisterGreen : kRegisterRed),
                                       hasPhone ? u"تعديل رقم الهاتف"_s : u"إضافة رقم الهاتف"_s, true);
    connect(editPhone, &QToolButton::clicked, this,
            [this, student] { QCoro::connect(_editGuardianPhone(student), this, [] {}); });
    // Red without an address and blue with one, when the tip shows the address itself.
    QToolButton *place = addButton(u"allStudentsAddress_"_s, u"⌂"_s,
                                   QColor(address.isEmpty() ? kRegisterRed : kRegisterBlue),
                                   address.isEmpty() ? u"إضافة عنوان الطالب"_s : u"العنوان: "_s + address, true);
    connect(place, &QToolButton::clicked, this,
            [this, student] { QCoro::connect(_editStudentAddress(student), this, [] {}); });
    // Pushes the buttons to the leading edge instead of spreading them over the card.
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);

    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(u"allStudentsMenu_"_s + id);
    menuButton->setText(u"⋮"_s);
    menuButton->setToolTip(u"خيارات الطالب"_s);
    menuButton->setAutoRaise(true);
    menuButton->setCursor(Qt::PointingHandCursor);
    // Capturing the button is sound here: the handler can only run from a click on that same
    // button.
    connect(menuButton, &QToolButton::clicked, this,
            [this, menuButton, student] { openStudentMenu(menuButton, student); });
    row->addWidget(menuButton, 0, Qt::AlignTop);
    return card;
}

// Fills a menu from scratch, both for the popup and for the one used without it, so the two offer
// the same entries.
void ManagerAllStudentsPage::fillStudentMenu(QMenu *menu, const QueryDocumentSnapshot &student)
{
    menu->clear();
    const auto add = [&](const QString &text, auto run) {
        QAction *action = menu->addAction(text);
        // The text is stored as data too, and setCreatingAccount compares this copy.
        action->setData(text);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    add(kRegisterEditMove, [this, student] { QCoro::connect(_openEditMove(student), this, [] {}); });
    // A student has either the entry that creates an account or the one that changes its user
    // name, never both.
    if (RecordText::of(student.data(), u"userUid"_s).trimmed().isEmpty()) {
        QAction *create = add(kRegisterAddToPlatform,
                              [this, student] { QCoro::connect(_addStudentToPlatform(student), this, [] {}); });
        // Disabled while an account is being made for this student, so that it cannot be started
        // twice from the menu.
        create->setEnabled(!isCreatingAccount(student.id()));
    } else {
        add(kRegisterChangeUsername, [this, student] { QCoro::connect(_changeStudentUsername(student), this, [] {}); });
    }
    QAction *remove = add(kRegisterDelete, [this, student] { QCoro::connect(_deleteStudent(student), this, [] {}); });
    remove->setIcon(registerGlyphIcon(u"✕"_s, QColor(kRegisterRed)));
    // Tells setCreatingAccount whose menu this is.
    menu->setProperty("studentId", student.id());
}

// A new menu for each click; it deletes itself on closing.
void ManagerAllStudentsPage::openStudentMenu(QWidget *button, const QueryDocumentSnapshot &student)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"allStudentsStudentMenu"_s);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillStudentMenu(menu, student);
    m_parts->openMenu = menu;
    // popup returns at once and the choice arrives later through the actions; the menu opens at
    // the button's lower edge.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Gives the filled menu without opening it, or null when the student is in no open section or is
// hidden by the search. The same menu object is filled again on each call, so actions from an
// earlier call are no longer valid.
QMenu *ManagerAllStudentsPage::studentMenuForTest(const QString &studentId)
{
    const auto found = m_parts->listed.constFind(studentId);
    if (found == m_parts->listed.cend())
        return nullptr;
    if (!m_parts->testMenu) {
        m_parts->testMenu = new QMenu(this);
        m_parts->testMenu->setObjectName(u"allStudentsStudentMenu"_s);
    }
    fillStudentMenu(m_parts->testMenu, *found);
    return m_parts->testMenu;
}

// Runs the entry with this text as a click would. The result is false for an unlisted student, a
// missing entry or a disabled one.
bool ManagerAllStudentsPage::triggerStudentMenuEntry(const QString &studentId, const QString &text)
{
    QMenu *menu = studentMenuForTest(studentId);
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() == text && action->isEnabled()) {
            // Return straight after this: the action's handler may have changed the page or
            // refilled the menu.
            action->trigger();
            return true;
        }
    }
    return false;
}

// The open set is changed first, because rebuild reads it. Loading the activity comes last, when
// the tiles are already there to take it.
void ManagerAllStudentsPage::toggleGrade(const QString &gradeName, bool open)
{
    if (open)
        m_openGrades.insert(gradeName);
    else
        m_openGrades.remove(gradeName);
    rebuild();
    if (open)
        QCoro::connect(_loadGradeLastSeen(gradeName), this, [] {});
}

// Changes the one tile in place when it exists and falls back to a rebuild when it does not.
void ManagerAllStudentsPage::toggleSection(const QString &key, const QString &gradeName, bool open)
{
    if (open)
        m_openSections.insert(key);
    else
        m_openSections.remove(key);
    if (m_parts->tiles.contains(key))
        showSectionBody(key);
    else
        rebuild();
    // Usually the grade's opening has loaded this already and the call returns at once; after a
    // failed load, opening a section is another try.
    if (open)
        QCoro::connect(_loadGradeLastSeen(gradeName), this, [] {});
}

// Finds the last activity of a grade's students, from their own rows or else from their accounts,
// and then updates the open cards. Until the check of self it works on locals only, since the page
// may be closed during the reads.
QCoro::Task<> ManagerAllStudentsPage::_loadGradeLastSeen(QString gradeName)
{
    // Already loaded or on its way: a second opening of the grade sends nothing.
    if (m_lastSeenLoaded.contains(gradeName) || m_lastSeenLoading.contains(gradeName))
        co_return;
    // Marked before the first wait, as another click can arrive while this one is suspended.
    m_lastSeenLoading.insert(gradeName);

    QPointer self(this);
    // A copy, so the loops after the waits do not reach into the page.
    const QStringList schoolIds = m_schoolIds;
    const QSet<QString> allowed(schoolIds.cbegin(), schoolIds.cend());
    QList<QueryDocumentSnapshot> students;
    QHash<QString, std::optional<QDateTime>> found;
    QString failure;
    // Kept apart from the message, so success does not depend on the message being empty.
    bool failed = false;
    try {
        const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
        // Of the manager's schools only: the others' are left out below.
        const Query studentsOfGrade =
            db.collection(u"students"_s).where(u"gradeName"_s, gradeName).whereIn(u"schoolId"_s, schoolIds);
        // Not narrowed by school here; accounts of other schools are left out in the loop below.
        const Query accountsOfGrade = db.collection(u"users"_s).where(u"gradeName"_s, gradeName);
        // Both reads at once: the accounts never wait for the students' answer.
        QCoro::Task<QuerySnapshot> studentsRead = studentsOfGrade.get();
        // Both tasks exist before the first co_await, and are then awaited one after the other.
        QCoro::Task<QuerySnapshot> accountsRead = accountsOfGrade.get();
        const QuerySnapshot studentRows = co_await std::move(studentsRead);
        students = studentRows.documents();
        const QuerySnapshot accountRows = co_await std::move(accountsRead);
        QList<QueryDocumentSnapshot> accounts = accountRows.documents();
        // Accounts made before they carried the grade are found by their school instead.
        if (accounts.isEmpty()) {
            // One request for each school, one after another, and only when the query by grade
            // found no account.
            for (const QString &schoolId : schoolIds) {
                const Query accountsOfSchool = db.collection(u"users"_s).where(u"schoolId"_s, schoolId);
                const QuerySnapshot ofSchool = co_await accountsOfSchool.get();
                accounts += ofSchool.documents();
            }
        }

        QHash<QString, QVariantMap> byId; // document id and uid
        QHash<QString, QVariantMap> byStudent;
        QHash<QString, QVariantMap> byUsername;
        for (const QueryDocumentSnapshot &account : std::as_const(accounts)) {
            const QVariantMap data = account.data();
            const QString schoolId = RecordText::of(data, u"schoolId"_s);
            // An account without a school is kept, as it can still be matched by id or user name;
            // one of another school is dropped.
            if (!schoolId.isEmpty() && !allowed.contains(schoolId))
                continue;
            byId.insert(account.id(), data);
            if (const QString uid = RecordText::of(data, u"uid"_s).trimmed(); !uid.isEmpty())
                byId.insert(uid, data);
            if (const QString studentId = RecordText::of(data, u"studentId"_s).trimmed(); !studentId.isEmpty())
                byStudent.insert(studentId, data);
            // Lower case on both sides, so a difference in capitals does not hide the match.
            if (const QString username = RecordText::of(data, u"username"_s).trimmed().toLower(); !username.isEmpty())
                byUsername.insert(username, data);
        }

        for (const QueryDocumentSnapshot &student : std::as_const(students)) {
            const QVariantMap data = student.data();
            if (!allowed.contains(RecordText::of(data, u"schoolId"_s)))
                continue;
            std::optional<QDateTime> seen = registerSeenOf(data);
            // The student's own time wins; the account is consulted only when there is none.
            if (!seen) {
                const QString uid = RecordText::of(data, u"userUid"_s).trimmed();
                const QString username = RecordText::of(data, u"username"_s).trimmed().toLower();
                std::optional<QVariantMap> account;
                // The links are tried from the strongest: the account naming the student, then the
                // uid, then the user name. The first account found is the one used; if it has no
                // time, the weaker links are not tried.
                if (byStudent.contains(student.id()))
                    account = byStudent.value(student.id());
                else if (!uid.isEmpty() && byId.contains(uid))
                    account = byId.value(uid);
                else if (!username.isEmpty() && byUsername.contains(username))
                    account = byUsername.value(username);
                if (account)
                    seen = registerSeenOf(*account);
            }
            // An empty time is stored as well and later reads as never seen.
            found.insert(student.id(), seen);
        }
    } catch (...) {
        failed = true;
        failure = NorvoWidgetKit::errorText(std::current_exception());
    }
    // From here on members are used, so the page must still exist.
    if (!self)
        co_return;
    if (failed) {
        NorvoSnackBar::show(this, u"تعذر جلب آخر ظهور لطلاب "_s + gradeName + u": "_s + failure);
    } else {
        // Clears what was known of these students before the new results go in, including those
        // the school filter passed over.
        for (const QueryDocumentSnapshot &student : std::as_const(students))
            m_lastSeen.remove(student.id());
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            m_lastSeen.insert(it.key(), it.value());
        // Set on success only, so a failed grade can be loaded again.
        m_lastSeenLoaded.insert(gradeName);
    }
    // Removed on both paths; left in place after a failure, it would block every later try.
    m_lastSeenLoading.remove(gradeName);
    // The grade's open lists take their dots and lines in place.
    Parts &parts = *m_parts;
    // Lists of other grades are left alone. After a failure this finds the grade not loaded and
    // leaves the cards without activity.
    for (auto it = parts.lists.begin(); it != parts.lists.end(); ++it)
        if (parts.tiles.value(it.key()).gradeName == gradeName)
            Parts::showActivity(*it, m_lastSeenLoaded.contains(gradeName), m_lastSeen);
}

// Makes one section read again after a change to a student who stays in it. The key comes from the
// student's own fields; if one is missing the section cannot be named, so every section's read is
// dropped.
void ManagerAllStudentsPage::_refreshStudentSection(const QueryDocumentSnapshot &student)
{
    const QVariantMap data = student.data();
    const QString schoolId = RecordText::of(data, u"schoolId"_s);
    const QString gradeName = RecordText::of(data, u"gradeName"_s);
    const QString sectionId = RecordText::of(data, u"sectionId"_s);
    if (!schoolId.isEmpty() && !gradeName.isEmpty() && !sectionId.isEmpty())
        m_sectionReads.remove(sectionKey(schoolId, gradeName, sectionId));
    else
        m_sectionReads.clear();
    // The tile finds no read, starts one and shows the busy bar; the new serial then has the cards
    // made again.
    rebuild();
}

// Opens the edit page and waits until it closes. Its result is not looked at: the sections are
// read again even if nothing was changed there.
QCoro::Task<> ManagerAllStudentsPage::_openEditMove(QueryDocumentSnapshot student)
{
    QPointer self(this);
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->pushForResult(new ManagerStudentEditMovePage(m_schoolIds, student));
    // The wait lasts as long as the user stays on the other page, and this one may be gone by
    // then.
    if (!self)
        co_return;
    // The student may now sit in any section of any grade: every section reads again.
    m_sectionReads.clear();
    rebuild();
}

// Switches the export button between ready and busy. While busy it is disabled, so a second export
// cannot be started from it.
void ManagerAllStudentsPage::setExporting(bool exporting)
{
    m_exporting = exporting;
    Parts &parts = *m_parts;
    parts.exportButton->setEnabled(!exporting);
    // The ring takes the icon's place at the leading edge; a blank icon keeps the text where it was.
    parts.exportButton->setIcon(registerGlyphIcon(exporting ? QString() : u"⎙"_s, QColor(kRegisterRed)));
    QToolButton *button = parts.exportButton;
    // The middle of the icon, 3 pixels of margin plus half of 22, makes 14.
    const int iconMiddle = 3 + button->iconSize().width() / 2;
    // The leading edge is on the right in this layout: a button 200 wide has its icon's middle at
    // 186. Computed on each call, as the width is known only after the layout.
    const int x = button->isRightToLeft() ? button->width() - iconMiddle : iconMiddle;
    parts.exportRing->move(x - parts.exportRing->width() / 2, (button->height() - parts.exportRing->height()) / 2);
    parts.exportRing->setRunning(exporting);
}

// Keeps the set that fillStudentMenu asks and also corrects menus that are already filled, which
// would not ask again.
void ManagerAllStudentsPage::setCreatingAccount(const QString &studentId, bool creating)
{
    if (creating)
        m_accountsInCreation.insert(studentId);
    else
        m_accountsInCreation.remove(studentId);
    // A menu open for the student follows at once.
    for (QMenu *menu : {m_parts->openMenu.data(), m_parts->testMenu.data()}) {
        // A menu that does not exist or belongs to another student is left alone.
        if (!menu || menu->property("studentId").toString() != studentId)
            continue;
        // Found by the stored data; a menu of a student with an account has no such entry and
        // nothing changes.
        for (QAction *action : menu->actions())
            if (action->data().toString() == kRegisterAddToPlatform)
                action->setEnabled(!creating);
    }
}

// Starts the reads and the two live streams the first time the page is shown, so a page that is
// made but never shown asks nothing of the server.
void ManagerAllStudentsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming back to the page, for example after a page above it closes, must not start everything
    // a second time.
    if (m_started)
        return;
    m_started = true;
    // The waiting students' panel follows the students handed over by status or by flag, each asked
    // of the server alone and the two lists joined here: the whole collection, read page by page,
    // would hold back the page's own reads. The panel keeps its own filter on the joined list.
    const CollectionReference students = NorvoFirestoreCompat::instance().collection(u"students"_s);
    // Kept as a member: the stream must outlive this function to go on sending lists.
    m_pendingByStatusStream = students.where(u"registrationStatus"_s, u"pending_manager"_s).snapshots();
    m_pendingByFlagStream = students.where(u"pendingManagerAssignment"_s, true).snapshots();
    // Connects one stream to the member that keeps its latest list. The pointer to that member is
    // valid as long as the page, which is also the context of the connections.
    const auto follow = [this](QuerySnapshotStream *stream, std::optional<QuerySnapshot> *latest) {
        connect(stream, &QuerySnapshotStream::snapshot, this, [this, latest](const QuerySnapshot &list) {
            *latest = list;
            // Nothing is announced until both streams have answered once, so the panel never shows
            // half of the list.
            if (!m_pendingByStatus || !m_pendingByFlag)
                return;
            // Joined anew at every change: the students by status first, then those by flag that
            // are not among them. Status A, B and flag B, C give A, B, C.
            QList<QueryDocumentSnapshot> both = m_pendingByStatus->documents();
            QSet<QString> ids;
            for (const QueryDocumentSnapshot &student : std::as_const(both))
                ids.insert(student.id());
            for (const QueryDocumentSnapshot &student : m_pendingByFlag->documents())
                if (!ids.contains(student.id()))
                    both.append(student);
            m_pendingLatest = QuerySnapshot(std::move(both));
            // Sent after the joined list is stored, so a listener reads the new one.
            Q_EMIT pendingStudentsChanged();
        });
        // A stream whose first read failed sends no list: the panel keeps the failure.
        connect(stream, &QuerySnapshotStream::error, this, [this](const QString &message) {
            m_pendingError = message;
            Q_EMIT pendingStudentsChanged();
        });
    };
    // Both streams are connected in the same call that made them, before control returns to the
    // event loop.
    follow(m_pendingByStatusStream.data(), &m_pendingByStatus);
    follow(m_pendingByFlagStream.data(), &m_pendingByFlag);
    // The busy bar is already on the screen from the constructor; the answers replace it through
    // rebuild.
    _initializeDataFutures();
}
