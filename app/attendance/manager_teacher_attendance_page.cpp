/*
 * Shows one school's teachers with their attendance, either for a chosen day or as totals over all
 * entries. Two independent sources feed it: a single load of the teachers and a live watch that
 * replaces m_entries with each new list. Both end in rebuild(), as do a change of mode and a
 * picked day, and rebuild() does nothing until the teachers are there, so the two sources may
 * answer in either order. Each rebuild throws the cards away and makes them again, joining
 * teachers to entries by teacher id.
 */
#include "attendance/manager_teacher_attendance_page.h"

#include "attendance/teacher_attendance_day_picker.h"
#include "dovrane_theme.h"
#include "manager/manager_teacher_records.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Opaque 0xAARRGGBB values. The accent red colours the absent chips, while the plain red is used
// only for the border of an absent day's card.
constexpr QRgb kTeacherAttendanceGreen = 0xFF22A06B;
constexpr QRgb kTeacherAttendanceRedAccent = 0xFFFF5252;
constexpr QRgb kTeacherAttendanceRed = 0xFFF44336;
constexpr QRgb kTeacherAttendanceOrange = 0xFFFF9800;
constexpr QRgb kTeacherAttendanceGrey = 0xFF718096;

// Replaces the alpha instead of multiplying it, so the result does not depend on the alpha in
// `rgb`.
QColor teacherAttendanceFaded(QRgb rgb, qreal opacity)
{
    QColor colour = QColor::fromRgba(rgb);
    colour.setAlphaF(float(opacity));
    return colour;
}

// Writes a colour for a style sheet: red, green and blue as 0 to 255, alpha as a fraction. Orange
// 0xFFFF9800 faded to 0.09 becomes rgba(255, 152, 0, a) with a at about 0.09. arg() formats in the
// C locale here, so the decimal separator stays a point on every system.
QString teacherAttendanceRgba(const QColor &colour)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

// A calendar page drawn in the colour (the toolkit's standard icons have none).
QPixmap teacherAttendanceCalendar(const QColor &colour, int size, qreal ratio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: size 20 at ratio 2
    // gives 40x40 pixels, and the coordinates below still run from 0 to 20.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is designed on a 16x16 grid and scaled by this factor. At size 20 a unit is 1.25,
    // so the page outline starts at (2.5, 4.375) and the pen is 1.75 wide.
    const qreal unit = size / 16.0;
    painter.setPen(QPen(colour, 1.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2 * unit, 3.5 * unit, 12 * unit, 10.5 * unit), 1.5 * unit, 1.5 * unit);
    painter.drawLine(QPointF(2 * unit, 6.8 * unit), QPointF(14 * unit, 6.8 * unit));
    painter.drawLine(QPointF(5.5 * unit, 2 * unit), QPointF(5.5 * unit, 4.5 * unit));
    painter.drawLine(QPointF(10.5 * unit, 2 * unit), QPointF(10.5 * unit, 4.5 * unit));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int row = 0; row < 2; ++row) {
        // Dots sit at x = 5, 8 and 11 and at y = 9 and 11.6 in grid units, which keeps all six
        // below the header line at 6.8.
        for (int col = 0; col < 3; ++col)
            painter.drawEllipse(QPointF((5 + 3 * col) * unit, (9 + 2.6 * row) * unit), 0.9 * unit, 0.9 * unit);
    }
    return pixmap;
}

// A read-only chip: the text in the colour on the same colour at 9%, after an optional mark. The
// colour stays readable as the property "chipColour".
QWidget *teacherAttendanceChip(const QString &text, QRgb rgb, const QString &objectName, QWidget *parent,
                               const QPixmap &mark = {})
{
    const QColor colour = QColor::fromRgba(rgb);
    auto *chip = new QWidget(parent);
    // The plain name is kept for the text label, so the chip gets a suffixed one. It also serves
    // as the #id selector below, which confines the background to the chip and keeps it off the
    // child labels; the name must therefore stay a valid selector.
    chip->setObjectName(objectName + u"Chip"_s);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(u"QWidget#%1 { background: %2; border-radius: 12px; }"_s.arg(
        chip->objectName(), teacherAttendanceRgba(teacherAttendanceFaded(rgb, 0.09))));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    if (!mark.isNull()) {
        auto *markLabel = new QLabel(chip);
        markLabel->setPixmap(mark);
        row->addWidget(markLabel);
    }
    QLabel *label = NorvoWidgetKit::boldLabel(text, chip, 0.9);
    label->setObjectName(objectName);
    label->setWordWrap(false);
    // name() yields #rrggbb without alpha, which loses nothing because the chip colours passed in
    // are opaque.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name()));
    label->setProperty("chipColour", colour);
    row->addWidget(label);
    return chip;
}

// What a daily card needs from an entry: the chip's text, the opaque chip colour, and a card
// border that is already faded.
struct TeacherAttendanceLook
{
    QString text;
    QRgb colour;
    QColor border;
};

// The chip and border of a day's entry (none: no entry that day).
TeacherAttendanceLook teacherAttendanceLookOf(const DovraneTeacherAttendanceEntry *entry)
{
    const QColor blue = teacherAttendanceFaded(DovraneTheme::blue, 0.09);
    // Must come before the status checks, which dereference the entry.
    if (!entry)
        return {u"غير محدد"_s, kTeacherAttendanceGrey, blue};
    if (entry->status == u"present"_s)
        return {u"حاضر"_s, kTeacherAttendanceGreen, teacherAttendanceFaded(kTeacherAttendanceGreen, 0.22)};
    if (entry->status == u"absent"_s)
        return {u"غائب"_s, kTeacherAttendanceRedAccent, teacherAttendanceFaded(kTeacherAttendanceRed, 0.18)};
    if (entry->status == u"leave"_s)
        return {u"إجازة"_s, kTeacherAttendanceOrange, blue};
    // A status that matches none of the above looks exactly like a day without an entry.
    return {u"غير محدد"_s, kTeacherAttendanceGrey, blue};
}

} // namespace

// The selected day is read from the clock once, here; afterwards only pickDate() changes it, so a
// screen left open past midnight keeps showing the day it was opened on.
ManagerTeacherAttendancePage::ManagerTeacherAttendancePage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_selectedDate(QDate::currentDate())
{
    setObjectName(u"managerTeacherAttendancePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"حضور المدرسين"_s, u"managerTeacherAttendance"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);

    m_loading = new QWidget(body);
    m_loading->setAttribute(Qt::WA_TranslucentBackground);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    m_spinner = new DovraneBusyRing(QColor::fromRgba(DovraneTheme::blue), 40, 3.5, m_loading);
    m_spinner->setObjectName(u"teacherAttendanceLoading"_s);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->setRunning(true);
    bodyColumn->addWidget(m_loading, 1);

    m_content = new QWidget(body);
    m_content->setObjectName(u"teacherAttendanceContent"_s);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // Hidden until loadTeachers() succeeds and swaps it with m_loading; both share the body
    // column, so only one of them takes up the space at a time.
    m_content->hide();
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 8, 0, 0);
    contentColumn->setSpacing(8);
    bodyColumn->addWidget(m_content, 1);

    // The two modes.
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(16, 0, 16, 0);
    switchRow->setSpacing(0);
    m_modeSwitch = new QButtonGroup(this);
    m_modeSwitch->setExclusive(true);
    const auto addMode = [&](Mode mode, const QString &text, QStyle::StandardPixmap icon, const QString &name) {
        auto *button = new QPushButton(style()->standardIcon(icon), text, m_content);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(mode == m_mode);
        DovraneTheme::setVariant(button, u"outlined"_s);
        // The mode's number is the button id, which lets the idClicked handler cast it straight
        // back to Mode. A new mode needs its own distinct value.
        m_modeSwitch->addButton(button, int(mode));
        switchRow->addWidget(button, 1);
    };
    addMode(Mode::Daily, u"الحضور اليومي"_s, QStyle::SP_DialogApplyButton, u"teacherAttendanceDaily"_s);
    addMode(Mode::Record, u"السجل"_s, QStyle::SP_FileDialogDetailedView, u"teacherAttendanceRecord"_s);
    connect(m_modeSwitch, &QButtonGroup::idClicked, this, [this](int mode) { setMode(Mode(mode)); });
    contentColumn->addLayout(switchRow);

    // The day of the daily mode: tapping it opens the picker.
    auto *dateRow = new QWidget;
    auto *dateLine = new QHBoxLayout(dateRow);
    dateLine->setContentsMargins(0, 0, 0, 0);
    dateLine->setSpacing(10);
    auto *calendar = new QLabel(dateRow);
    calendar->setPixmap(teacherAttendanceCalendar(QColor::fromRgba(DovraneTheme::blue), 20, devicePixelRatioF()));
    dateLine->addWidget(calendar);
    dateLine->addWidget(NorvoWidgetKit::boldLabel(u"التاريخ"_s, dateRow));
    dateLine->addStretch(1);
    m_dateText = NorvoWidgetKit::boldLabel(QString(), dateRow);
    m_dateText->setObjectName(u"teacherAttendanceDateText"_s);
    m_dateText->setLayoutDirection(Qt::LeftToRight);
    dateLine->addWidget(m_dateText);
    auto *edit = new QLabel(u"✎"_s, dateRow);
    edit->setObjectName(u"teacherAttendanceDateEdit"_s);
    edit->setStyleSheet(u"color: #155FA0;"_s);
    dateLine->addWidget(edit);
    // pickDate() is a coroutine: the tap starts it and returns at its first suspension. The empty
    // continuation is enough because pickDate() applies the result itself.
    m_dateBar = new DovraneWatermarkCard(dateRow, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16,
                                         [this] { QCoro::connect(pickDate(), this, [] {}); });
    m_dateBar->setObjectName(u"teacherAttendanceDate"_s);
    auto *dateHolder = new QHBoxLayout;
    dateHolder->setContentsMargins(16, 0, 16, 0);
    dateHolder->addWidget(m_dateBar);
    contentColumn->addLayout(dateHolder);

    m_empty = NorvoWidgetKit::centredLabel(u"لا يوجد مدرسون مرتبطون بهذه المدرسة"_s, u"teacherAttendanceEmpty"_s,
                                           m_content);
    m_empty->hide();
    contentColumn->addWidget(m_empty, 1);

    // The call hands back the cards' layout through &m_cards, so m_cards may not be used before
    // this line.
    m_scroll = DovraneScrollList::column(u"teacherAttendanceList"_s, QMargins(16, 4, 16, 16), 10, &m_cards, m_content);
    m_cards->addStretch(1);
    contentColumn->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.94, this), 1);

    // One live watch for the screen's life; until its first list the screen has no entries, and a
    // failed watch leaves it without any.
    m_watch = DovraneTeacherAttendanceService::watchSchool(m_schoolId);
    // The watch may deliver before the teachers are loaded. The list is stored all the same,
    // rebuild() returns early, and the rebuild at the end of loadTeachers() then shows it.
    connect(m_watch.data(), &DovraneTeacherAttendanceWatch::entries, this,
            [this](const QList<DovraneTeacherAttendanceEntry> &entries) {
                m_entries = entries;
                rebuild();
            });
    connect(m_watch.data(), &DovraneTeacherAttendanceWatch::error, this, [this](const QString &message) {
        qDebug().noquote() << "ManagerTeacherAttendancePage:" << message;
        m_entries.clear();
        rebuild();
    });

    // Started last because a coroutine runs at once up to its first suspension, and loadTeachers()
    // touches the spinner, both containers and the card list, which must all exist by then.
    QCoro::connect(loadTeachers(), this, [] {});
}

ManagerTeacherAttendancePage::~ManagerTeacherAttendancePage() = default;

QList<ManagerTeacherAttendancePage::TeacherAttendancePerson>
ManagerTeacherAttendancePage::schoolTeachers(const QList<QVariantMap> &users, const QString &schoolId)
{
    // Keeps a user only if the role is teacher, the record is neither deleted nor inactive, and
    // the school is among its schools but not its archived ones. With "s1" in both schoolIds and
    // archivedSchoolIds, the teacher is left out for "s1" yet can still appear for another school.
    QList<TeacherAttendancePerson> teachers;
    QSet<QString> seen;
    for (const QVariantMap &user : users) {
        if (RecordText::of(user, u"role"_s).trimmed() != u"teacher"_s)
            continue;
        // Only a real boolean true counts as deleted; the text "true" or the number 1 does not
        // drop the record here.
        const QVariant deleted = user.value(u"_deleted"_s);
        if ((deleted.typeId() == QMetaType::Bool && deleted.toBool()) || RecordText::isFalse(user, u"isActive"_s))
            continue;
        if (!RecordText::texts(user, u"schoolIds"_s).contains(schoolId)
            || RecordText::texts(user, u"archivedSchoolIds"_s).contains(schoolId))
            continue;
        // The id is what attendance entries are matched on, so the document id is tried first,
        // then uid, and a record with neither is skipped.
        QString id = RecordText::documentId(user).trimmed();
        if (id.isEmpty())
            id = RecordText::of(user, u"uid"_s).trimmed();
        if (id.isEmpty())
            continue;
        // Duplicates are recognised by this key rather than by the id alone. The first record in
        // the order of `users` wins, and its id is the one later looked up among the entries.
        const QString key = ManagerTeacherRecords::uniqueTeacherKey(user, id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        teachers.append({id, RecordText::of(user, u"fullName"_s,
                                            RecordText::of(user, u"name"_s, u"مدرس بدون اسم"_s))});
    }
    // Compares names by UTF-16 code unit, not by the rules of a language: "أ" (U+0623) comes
    // before "ا" (U+0627). Being stable, the sort leaves teachers with equal names in the order
    // they were read.
    std::stable_sort(teachers.begin(), teachers.end(),
                     [](const TeacherAttendancePerson &a, const TeacherAttendancePerson &b) { return a.name < b.name; });
    return teachers;
}

QCoro::Task<QList<ManagerTeacherAttendancePage::TeacherAttendancePerson>>
ManagerTeacherAttendancePage::_loadTeachers(QString schoolId)
{
    // Fetches all users and filters them in memory afterwards. schoolId is taken by value so that
    // it lives in the coroutine's frame across this suspension, even if the page is gone when the
    // answer comes.
    const QList<QVariantMap> users = co_await NorvoDocumentStore::all(u"users"_s);
    co_return schoolTeachers(users, schoolId);
}

QCoro::Task<> ManagerTeacherAttendancePage::loadTeachers()
{
    // The page can be closed while the load is pending, so after the co_await no member may be
    // touched until this pointer has been checked.
    QPointer self(this);
    try {
        QList<TeacherAttendancePerson> teachers = co_await _loadTeachers(m_schoolId);
        if (!self)
            co_return;
        m_teachers = std::move(teachers);
    } catch (const std::exception &e) {
        // The spinner stays.
        qDebug().noquote() << "ManagerTeacherAttendancePage:" << NorvoWidgetKit::errorText(e);
        // m_teachersLoaded stays false on this path, so later watch updates are stored but
        // rebuild() draws nothing. The handler uses no member, since the page may already be gone
        // when the exception arrives.
        co_return;
    }
    // Has to be set before rebuild(), which returns at once while it is false.
    m_teachersLoaded = true;
    m_spinner->setRunning(false);
    m_loading->hide();
    m_content->show();
    rebuild();
}

QCoro::Task<> ManagerTeacherAttendancePage::pickDate()
{
    QPointer self(this);
    const std::optional<QDate> picked = co_await TeacherAttendanceDayPicker::pick(this, m_selectedDate);
    // The page is checked before the result because it may have been destroyed while the picker
    // was open. An empty result leaves the selected day and the cards as they are.
    if (!self || !picked)
        co_return;
    m_selectedDate = *picked;
    rebuild();
}

void ManagerTeacherAttendancePage::setMode(Mode mode)
{
    // A click on the button that is already checked still emits idClicked, and this spares a
    // pointless rebuild of all cards.
    if (mode == m_mode)
        return;
    m_mode = mode;
    rebuild();
}

void ManagerTeacherAttendancePage::rebuild()
{
    // Covers watch updates that arrive before the teachers, or after their load has failed;
    // rebuilt() is not emitted in that case.
    if (!m_teachersLoaded)
        return;
    m_dateBar->setVisible(m_mode == Mode::Daily);
    m_dateText->setText(m_selectedDate.toString(u"yyyy/MM/dd"_s));
    NorvoWidgetKit::clearLayout(m_cards);
    // The stretch goes in first and each card is then inserted at its own index, ahead of it. With
    // two teachers the cards take positions 0 and 1 and the stretch ends up last, keeping a short
    // list at the top.
    m_cards->addStretch(1);
    m_empty->setVisible(m_teachers.isEmpty());
    m_scroll->setVisible(!m_teachers.isEmpty());

    if (m_mode == Mode::Daily) {
        const QString day = DovraneTeacherAttendanceService::dateKey(m_selectedDate);
        // Holds pointers into m_entries, so it must not outlive this call: the next update from
        // the watch replaces that list. dailyCard() takes what it needs from the entry while
        // building and keeps no pointer.
        QHash<QString, const DovraneTeacherAttendanceEntry *> ofDay;
        for (const DovraneTeacherAttendanceEntry &entry : std::as_const(m_entries)) {
            // If a teacher has several entries for the day, the first in the list counts:
            // "present" followed by "absent" shows as present.
            if (entry.dateKey == day && !ofDay.contains(entry.teacherId))
                ofDay.insert(entry.teacherId, &entry);
        }
        // A teacher without an entry that day gets a null pointer, which dailyCard() turns into
        // the undefined look.
        for (int i = 0; i < m_teachers.size(); ++i)
            m_cards->insertWidget(i, dailyCard(i, m_teachers.at(i), ofDay.value(m_teachers.at(i).id, nullptr)));
    } else {
        struct Totals
        {
            int present = 0;
            int absent = 0;
            int leave = 0;
        };
        // Counts over all entries whatever their day, so the selected date has no effect in this
        // mode and its bar is hidden above.
        QHash<QString, Totals> totals;
        for (const DovraneTeacherAttendanceEntry &entry : std::as_const(m_entries)) {
            // operator[] creates a zeroed record the first time an id is met; each comparison
            // below then adds 0 or 1.
            Totals &t = totals[entry.teacherId];
            t.present += entry.status == u"present"_s;
            t.absent += entry.status == u"absent"_s;
            // Leave is decided by isLeave() here, while the daily look compares the status text,
            // so a change to what counts as leave concerns both places.
            t.leave += entry.isLeave();
        }
        for (int i = 0; i < m_teachers.size(); ++i) {
            // value() returns zeros for a teacher without entries. Totals for ids that are not
            // among the teachers are computed but get no card.
            const Totals t = totals.value(m_teachers.at(i).id);
            m_cards->insertWidget(i, recordCard(i, m_teachers.at(i), t.present, t.absent, t.leave));
        }
    }
    // Sent only once the new cards are in place, so a listener finds the finished list.
    emit rebuilt();
}

QWidget *ManagerTeacherAttendancePage::dailyCard(int index, const TeacherAttendancePerson &teacher,
                                                 const DovraneTeacherAttendanceEntry *entry)
{
    // The suffix is the position in the sorted list ("_0" for the first card), not the teacher's
    // id, so the same name can belong to another teacher after the list changes.
    const QString suffix = u"_"_s + QString::number(index);
    const TeacherAttendanceLook look = teacherAttendanceLookOf(entry);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(TransportNumberedPhotoAvatar::personIcon(), QColor::fromRgba(DovraneTheme::blue),
                                        40, content));
    QLabel *name = NorvoWidgetKit::boldLabel(teacher.name, content);
    name->setObjectName(u"teacherAttendanceName"_s + suffix);
    // The stretch gives the name all the spare width, which pushes the status chip to the far end
    // of the row.
    row->addWidget(name, 1);
    row->addWidget(teacherAttendanceChip(look.text, look.colour, u"teacherAttendanceStatus"_s + suffix, content));
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, look.border, 18);
    card->setObjectName(u"teacherAttendanceCard"_s + suffix);
    return card;
}

QWidget *ManagerTeacherAttendancePage::recordCard(int index, const TeacherAttendancePerson &teacher, int present,
                                                  int absent, int leave)
{
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new DovraneIconBadge(TransportNumberedPhotoAvatar::personIcon(), QColor::fromRgba(DovraneTheme::blue),
                                        40, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(teacher.name, content);
    name->setObjectName(u"teacherAttendanceName"_s + suffix);
    texts->addWidget(name);
    // The total is the sum of the three counts, not the number of entries: 12 present, 2 absent
    // and 1 leave read as 15, and an entry with an unknown status adds nothing.
    QLabel *total = NorvoWidgetKit::label(u"المحدد: "_s + QString::number(present + absent + leave) + u" يوم"_s,
                                          u"teacherAttendanceTotal"_s + suffix, content);
    total->setStyleSheet(u"color: #6B7785;"_s);
    texts->addWidget(total);
    top->addLayout(texts, 1);
    column->addLayout(top);

    const qreal ratio = devicePixelRatioF();
    // Gives a standard icon the chip's colour at 16x16. It captures by reference, which is fine
    // only because it is used within this method and never stored.
    const auto tinted = [&](QStyle::StandardPixmap icon, QRgb rgb) {
        return DovraneIconBadge::tintedPixmap(style()->standardIcon(icon), QSizeF(16, 16), QColor::fromRgba(rgb), ratio);
    };
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(teacherAttendanceChip(QString::number(present) + u" حاضر"_s, kTeacherAttendanceGreen,
                                           u"teacherAttendancePresent"_s + suffix, content,
                                           tinted(QStyle::SP_DialogApplyButton, kTeacherAttendanceGreen)));
    chips->addWidget(teacherAttendanceChip(QString::number(absent) + u" غائب"_s, kTeacherAttendanceRedAccent,
                                           u"teacherAttendanceAbsent"_s + suffix, content,
                                           tinted(QStyle::SP_DialogCancelButton, kTeacherAttendanceRedAccent)));
    // The leave mark is painted by hand at the same size of 16, so it lines up with the two tinted
    // icons.
    chips->addWidget(teacherAttendanceChip(
        QString::number(leave) + u" إجازة"_s, kTeacherAttendanceOrange, u"teacherAttendanceLeave"_s + suffix, content,
        teacherAttendanceCalendar(QColor::fromRgba(kTeacherAttendanceOrange), 16, ratio)));
    chips->addStretch(1);
    column->addLayout(chips);

    // No border colour is passed, unlike on the daily card, because a total over many days has no
    // single status to show.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(u"teacherAttendanceCard"_s + suffix);
    return card;
}
