/*
 * Builds a school's administration hub: a scrolling column of cards that each open another screen,
 * one of which also shows and switches the teachers' submission lock. The plain cards come from
 * one local helper in the page's constructor, and their screens are created by the static open
 * functions only when tapped. The lock card keeps two values, open state and request count, each
 * fed by its own stream, and refresh() redraws everything from them. Its switch never sets the
 * state itself: it asks for a change and waits for the school stream to report it.
 */
#include "manager/manager_administration_page.h"

#include "attendance/manager_teacher_attendance_page.h"
#include "investor/investor_success_rates_page.h"
#include "manager/manager_distinguished_students_page.h"
#include "manager/manager_school_contact_page.h"
#include "manager/manager_subjects_activity_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/document_snapshot_stream.h"
#include "timetables/manager_teacher_submission_control_page.h"
#include "timetables/teacher_submission_control_service.h"
#include "timetables/teacher_submission_global_switch.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_navigator_push.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the hub's plain cards and the lock card, so their badges have the same size.
constexpr qreal kAdministrationBadgeSize = 48;
constexpr QRgb kAdministrationOpenGreen = 0xFF16A34A;
constexpr QRgb kAdministrationClosedRed = 0xFFDC2626;

// The title and subtitle column of a hub card; the subtitle label is handed back.
QVBoxLayout *administrationTexts(const QString &objectName, const QString &title, const QString &subtitle,
                                 QWidget *parent, QLabel **subtitleLabel)
{
    // The labels belong to `parent` but the layout does not yet; the caller has to add it to a
    // layout of that same widget. The two labels are named after the card, with "Title" and
    // "Subtitle" appended.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, parent, 1.05);
    titleLabel->setObjectName(objectName + u"Title"_s);
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(QColor(DovraneTheme::navy).name()));
    texts->addWidget(titleLabel);
    QLabel *line = NorvoWidgetKit::label(subtitle, objectName + u"Subtitle"_s, parent);
    line->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(line);
    // Null is allowed for cards whose subtitle is fixed; the lock card asks for the label because
    // refresh() rewrites it.
    if (subtitleLabel)
        *subtitleLabel = line;
    return texts;
}

} // namespace

// --- The content-submission card

TeacherSubmissionControlCard::TeacherSubmissionControlCard(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"teacherSubmissionControlCard"_s);
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    // The badge with its counter on the corner.
    auto *badgeHolder = new QWidget(rowWidget);
    // 48 + 8 = 56 pixels; the margins of 4 on each side leave exactly 48 for the badge and a rim
    // for the counter to overlap.
    const int holderSize = int(kAdministrationBadgeSize) + 8;
    badgeHolder->setFixedSize(holderSize, holderSize);
    m_badgeSlot = new QHBoxLayout(badgeHolder);
    m_badgeSlot->setContentsMargins(4, 4, 4, 4);
    // A child of the holder but not in its layout, so it can lie over the badge; refresh()
    // therefore sizes and places it by hand.
    m_counter = new QLabel(badgeHolder);
    m_counter->setObjectName(u"teacherSubmissionControlCardCounter"_s);
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setLayoutDirection(Qt::LeftToRight); // "99+", not "+99"
    m_counter->setStyleSheet(u"QLabel { background: #DC2626; color: white; border-radius: 9px; padding: 0 4px;"
                             " font-size: 10px; font-weight: 700; }"_s);
    m_counter->hide();
    row->addWidget(badgeHolder, 0, Qt::AlignVCenter);

    // The subtitle starts empty and is filled by the refresh() call further down.
    row->addLayout(administrationTexts(u"teacherSubmissionControlCard"_s, u"إرسال التحضير والكوز"_s, QString(), rowWidget,
                                       &m_subtitle),
                   1);
    m_switch = new QCheckBox(rowWidget);
    m_switch->setObjectName(u"teacherSubmissionControlCardSwitch"_s);
    m_switch->setToolTip(u"إرسال التحضير والكوز"_s);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addWidget(ProCard::chevron(rowWidget), 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new DovraneWatermarkCard(rowWidget, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 22, [this] {
        DovraneNavigatorPush::open(this, ManagerAdministrationPage::openTeacherSubmissionControl(m_schoolId));
    });
    card->setObjectName(u"teacherSubmissionControlCardTapArea"_s);
    layout->addWidget(card);

    // The switch shows the school record only: a click is put back at once and the change asked for.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool checked) {
        // `checked` still holds the wanted state after the box is put back. With the lock open, a
        // click gives checked = false, the box returns to ticked, and _setEnabled(false) is asked
        // for. The signals are blocked so that putting it back does not emit toggled.
        m_switch->blockSignals(true);
        m_switch->setChecked(m_open);
        m_switch->blockSignals(false);
        QCoro::connect(_setEnabled(checked), this, [] {});
    });

    // Runs once all the widgets it uses exist and before any stream value, so the card first shows
    // the member defaults: open, with no requests.
    refresh();

    m_schoolStream = TeacherSubmissionControlService::schoolStream(m_schoolId);
    connect(m_schoolStream.data(), &DocumentSnapshotStream::snapshot, this, [this](const DocumentSnapshot &school) {
        // A snapshot without data is passed on as an empty map, so the service alone decides what
        // a missing record or field means.
        m_open = TeacherSubmissionControlService::submissionEnabledFromSchool(school.data().value_or(QVariantMap()));
        refresh();
    });
    // Errors are only logged; the card keeps showing the last state it received. The same holds
    // for the count below.
    connect(m_schoolStream.data(), &DocumentSnapshotStream::error, this,
            [](const QString &message) { qDebug().noquote() << "TeacherSubmissionControlCard:" << message; });
    m_countStream = TeacherSubmissionControlService::unreadCountStream(m_schoolId);
    // State and count arrive independently and in no fixed order, so each handler stores its own
    // value and redraws the card from both.
    connect(m_countStream.data(), &TeacherSubmissionCountStream::count, this, [this](int count) {
        m_count = count;
        refresh();
    });
    connect(m_countStream.data(), &TeacherSubmissionCountStream::error, this,
            [](const QString &message) { qDebug().noquote() << "TeacherSubmissionControlCard:" << message; });
}

// Releasing the streams ends both subscriptions.
TeacherSubmissionControlCard::~TeacherSubmissionControlCard() = default;

QString TeacherSubmissionControlCard::counterText(int count)
{
    // The empty text is also the sign by which refresh() hides the counter. 99 gives "99", and 100
    // gives "99+".
    if (count <= 0)
        return QString();
    return count >= 100 ? u"99+"_s : QString::number(count);
}

QString TeacherSubmissionControlCard::subtitleFor(bool open, int count)
{
    // An open lock wins over the count: open with 5 requests still reads as open to all teachers.
    if (open)
        return u"مفتوح لجميع المدرسين"_s;
    if (count <= 0)
        return u"موقوف • يحتاج المدرس موافقة الإدارة"_s;
    // The number is not capped here: with 150 requests the counter shows "99+" while the subtitle
    // says 150.
    return u"موقوف • "_s + QString::number(count) + u" طلب بانتظارك"_s;
}

void TeacherSubmissionControlCard::refresh()
{
    // There is no badge on the first call. Later the old one is deleted once control returns to
    // the event loop, which also takes it out of m_badgeSlot.
    if (m_badge)
        m_badge->deleteLater();
    // The badge is made anew rather than recoloured, since its icon, colour and object name all
    // depend on the state. The closed look is the same with or without waiting requests.
    m_badge = new DovraneIconBadge(m_open ? TeacherSubmissionLockIcons::open() : TeacherSubmissionLockIcons::waiting(),
                                   QColor(m_open ? kAdministrationOpenGreen : kAdministrationClosedRed),
                                   kAdministrationBadgeSize);
    m_badge->setObjectName(m_open ? u"teacherSubmissionControlCardBadgeOpen"_s
                                  : u"teacherSubmissionControlCardBadgeClosed"_s);
    m_badgeSlot->addWidget(m_badge);

    const QString counter = counterText(m_count);
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    if (!counter.isEmpty()) {
        // Fits the width to the text first, then fixes the height at 18. The minimum width of 18
        // with the 9 pixel radius makes a single digit a circle, while longer texts widen into a
        // pill.
        m_counter->adjustSize();
        m_counter->setFixedHeight(18);
        m_counter->setMinimumWidth(18);
        m_counter->move(0, 0);
        // The badge was just added to the same holder and would otherwise lie over the counter.
        m_counter->raise();
    }
    m_subtitle->setText(subtitleFor(m_open, m_count));
    // Follows the stored state without emitting toggled; clicked, which starts a change, is not
    // emitted by setChecked() in any case.
    m_switch->blockSignals(true);
    m_switch->setChecked(m_open);
    m_switch->blockSignals(false);
}

QCoro::Task<> TeacherSubmissionControlCard::_setEnabled(bool enabled)
{
    // The card can be destroyed while the change is awaited, so the signal is emitted only if it
    // still exists.
    QPointer self(this);
    auto setting = TeacherSubmissionGlobalSwitch::set(this, enabled, m_schoolId,
                                                      u"تم فتح إرسال التحضير والكوز لجميع المدرسين."_s,
                                                      u"تم إيقاف إرسال التحضير والكوز حتى موافقة الإدارة."_s);
    // m_open is not touched after the wait: the switch moves when the school stream delivers the
    // new record. If the record does not change, the card goes on showing the old state.
    co_await std::move(setting);
    if (self)
        Q_EMIT switchChangeFinished();
}

// --- The hub

ManagerAdministrationPage::ManagerAdministrationPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerAdministrationPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"الإدارة"_s, u"managerAdministration"_s);
    QVBoxLayout *column = nullptr;
    // Has to come before the helper below, which captures `column` by value and would otherwise
    // keep a null pointer.
    auto *scroll = DovraneScrollList::column(u"managerAdministrationList"_s, QMargins(16, 8, 16, 16), 12, &column);

    // The helper itself is used only during construction, but the tap handler it creates lives on,
    // so it holds its own copy of `target`. The function runs on each tap, so every tap opens a
    // newly made screen.
    const auto card = [this, column](const QString &objectName, const QIcon &icon, QRgb colour, const QString &title,
                                     const QString &subtitle, std::function<QWidget *()> target) {
        auto *rowWidget = new QWidget;
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(new DovraneIconBadge(icon, QColor(colour), kAdministrationBadgeSize, rowWidget), 0,
                       Qt::AlignVCenter);
        row->addLayout(administrationTexts(objectName, title, subtitle, rowWidget, nullptr), 1);
        row->addWidget(ProCard::chevron(rowWidget), 0, Qt::AlignVCenter);
        auto *tapArea = new DovraneWatermarkCard(rowWidget, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 22,
                                                 [this, target] { DovraneNavigatorPush::open(this, target()); });
        tapArea->setObjectName(objectName);
        column->addWidget(tapArea);
    };

    // Local copies for the target functions to capture by value, since they are called long after
    // the constructor has returned.
    const QString id = m_schoolId;
    const QString name = m_schoolName;
    const auto glyph = [](DovraneStructureIcons::Glyph g) { return DovraneStructureIcons::icon(g); };
    using Glyph = DovraneStructureIcons::Glyph;
    // The order of these calls is the order of the cards on screen.
    card(u"managerAdministrationSchoolContact"_s, glyph(Glyph::Info), 0xFF155FA0, u"بيانات التواصل للمدرسة"_s,
         u"تعديل أرقام الحسابات والشكاوى والاستعلامات الخاصة بهذه المدرسة"_s,
         [id, name] { return openSchoolContact(id, name); });
    card(u"managerAdministrationDistinguishedStudents"_s, glyph(Glyph::Verified), 0xFFC9A452, u"طلابنا المتميزون"_s,
         u"إضافة الطلاب المتميزين وصورهم ومعدلاتهم"_s, [id] { return openDistinguishedStudents(id); });
    // The success-rates screen takes a list of schools; here the list holds just this one.
    card(u"managerAdministrationSuccessRates"_s, glyph(Glyph::FactCheck), 0xFF8E44AD, u"نسب النجاح"_s,
         u"نسب النجاح للمدرسين والمواد وحقول الدرجات"_s, [id] { return openSuccessRates({id}); });
    card(u"managerAdministrationSubjectsActivity"_s, glyph(Glyph::School), 0xFF16A085, u"نشاط المواد"_s,
         u"عرض التحاضير والكوزات والامتحانات المنجزة"_s, [id, name] { return openSubjectsActivity(id, name); });
    // Not made by the helper, because this card has a switch and live contents. It sits between
    // the others only by its place in this sequence.
    column->addWidget(new TeacherSubmissionControlCard(m_schoolId, m_schoolName));
    card(u"managerAdministrationTeacherAttendance"_s, glyph(Glyph::ManageAccounts), 0xFF0288D1, u"حضور المدرسين"_s,
         u"تسجيل حاضر أو غائب ومراجعة سجل كل مدرس"_s, [id] { return openTeacherAttendance(id); });
    // Takes up the spare height, so that the cards stay together at the top when they do not fill
    // the screen.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    // The stretch of 1 gives the list all the height the bar leaves.
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

QWidget *ManagerAdministrationPage::openSchoolContact(QString schoolId, QString schoolName)
{
    // Like the other open functions, returns a new page without a parent; the caller has to take
    // it over, as the cards do by passing it to DovraneNavigatorPush::open().
    return new ManagerSchoolContactPage(std::move(schoolId), std::move(schoolName));
}

QWidget *ManagerAdministrationPage::openDistinguishedStudents(QString schoolId)
{
    return new ManagerDistinguishedStudentsPage(std::move(schoolId));
}

QWidget *ManagerAdministrationPage::openSuccessRates(QStringList schoolIds)
{
    return new InvestorSuccessRatesPage(std::move(schoolIds));
}

QWidget *ManagerAdministrationPage::openSubjectsActivity(QString schoolId, QString schoolName)
{
    return new ManagerSubjectsActivityPage(std::move(schoolId), std::move(schoolName));
}

// Called by the lock card's tap rather than by one of the hub's own target functions, so a change
// here affects TeacherSubmissionControlCard.
QWidget *ManagerAdministrationPage::openTeacherSubmissionControl(QString schoolId)
{
    return new ManagerTeacherSubmissionControlPage(std::move(schoolId));
}

QWidget *ManagerAdministrationPage::openTeacherAttendance(QString schoolId)
{
    return new ManagerTeacherAttendancePage(std::move(schoolId));
}
