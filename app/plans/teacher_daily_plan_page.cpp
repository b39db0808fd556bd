/*
 * Lets a teacher write one daily plan into a Firestore collection and lists the plans stored
 * earlier for the same teacher and school. The widgets are built first and the subscription
 * follows, because incoming rows are drawn into a layout that buildUi creates. A live query on the
 * teacher's id delivers rows, pastPlans narrows and orders them, and showPlans redraws the cards
 * from m_plans. Sending does not touch that list: a new plan appears through a later snapshot.
 * Without assignments there is neither form nor subscription, and the field pointers stay null.
 */
#include "plans/teacher_daily_plan_page.h"

#include "plans/teacher_committee_plan_pages.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Read by subscribe and written by _send; both have to name the same collection for a sent plan to
// come back in the list.
const QString kDailyPlanCollection = u"lesson_plans"_s;
// Stored in each sent row and tested by pastPlans, which drops rows of the collection that carry
// another entryType.
const QString kDailyPlanEntryType = u"dailyPlan"_s;
// At the right even when a line holds only digits (a date), which would otherwise run from the left.
constexpr Qt::Alignment kDailyPlanStart = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

// "شعبة " and the section, or nothing for a blank section.
QString dailyPlanSection(const QVariantMap &record)
{
    const QString section = RecordText::of(record, u"sectionName"_s).trimmed();
    return section.isEmpty() ? QString() : u"شعبة "_s + section;
}

// Blank parts go before the join, so no separator is left hanging: "Math", " " and "A" give "Math
// • A". Trimming serves the test only; a kept part retains its outer spaces. If all parts are
// blank the result is empty, which showPlans takes as a sign to leave the line out.
QString dailyPlanJoined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            kept << part;
    }
    return kept.join(u" • "_s);
}

// When a plan is for, to order the list: an unreadable date counts as the epoch.
qint64 dailyPlanOrderKey(const QVariantMap &row)
{
    // An invalid QDateTime has no dependable millisecond value, so validity is tested besides
    // presence. The fallback 0 lands behind any plan dated after 1970 in the descending sort.
    const std::optional<QDateTime> date = ExamCommitteeService::dateOf(row.value(u"planDate"_s));
    return date && date->isValid() ? date->toMSecsSinceEpoch() : 0;
}

} // namespace

TeacherDailyPlanPage::TeacherDailyPlanPage(QVariantMap profile, QString schoolId, QString schoolName,
                                           QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments)),
      m_planDate(NorvoClock::now())
{
    setObjectName(u"teacherDailyPlanPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    buildUi();
    // The early return in buildUi leaves m_cards and m_listBusy null, and showPlans uses both, so
    // the page must not subscribe without assignments. With them, buildUi still has to come first:
    // subscribe calls showPlans at once when there is no user id.
    if (!m_assignments.isEmpty())
        subscribe();
}

// The fields and the list's subscription go with the page.
TeacherDailyPlanPage::~TeacherDailyPlanPage() = default;

QString TeacherDailyPlanPage::assignmentLabel(const QVariantMap &assignment)
{
    return dailyPlanJoined({TeacherCommitteeHubParts::_subjectLabel(assignment),
                            TeacherCommitteeHubParts::_assignmentSubLabel(assignment)});
}

QString TeacherDailyPlanPage::planDateText(const QDateTime &moment)
{
    // The UTC text can carry another date than the picked day: midnight of 5 March at UTC+3 is
    // 21:00 on 4 March in UTC. Code that shows planDate has to turn it back into local time first.
    return Timestamp::fromDate(moment).toIsoUtc();
}

QList<QVariantMap> TeacherDailyPlanPage::pastPlans(const QList<QVariantMap> &rows, const QString &schoolId)
{
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        // The query filters by teacher alone, so the school and the entry type are sorted out
        // here. The school id is compared exactly, without trimming.
        if (RecordText::of(row, u"schoolId"_s) == schoolId && RecordText::of(row, u"entryType"_s) == kDailyPlanEntryType)
            kept << row;
    }
    // Plans with equal keys keep the order in which the rows came. The comparison has to stay
    // strict, since >= would break the ordering that std::stable_sort requires.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return dailyPlanOrderKey(a) > dailyPlanOrderKey(b);
    });
    return kept;
}

QString TeacherDailyPlanPage::pastPlanLine(const QVariantMap &row)
{
    // The local day: a day picked east of UTC is stored as the evening before in UTC.
    return dailyPlanJoined({CommitteeMonthlyPlansPageStateDate::localDay(row.value(u"planDate"_s), QString()),
                            RecordText::of(row, u"gradeName"_s), dailyPlanSection(row)});
}

int TeacherDailyPlanPage::chosenIndex() const
{
    // With 3 assignments an index of 5 becomes 2. The empty case returns early because qBound
    // needs a maximum that is not below its minimum, and here it would be -1. The 0 returned then
    // is no valid position, so a caller has to rule out an empty list before using it, as _send
    // does.
    return m_assignments.isEmpty() ? 0 : qBound(0, m_index, int(m_assignments.size()) - 1);
}

void TeacherDailyPlanPage::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(DovranePageBar::create(this, u"الخطة اليومية - "_s + m_schoolName, u"teacherDailyPlan"_s));

    // This branch ends the build before any field exists. Code that touches the fields, such as
    // setSending and showPlans, must not run on a page in this state.
    if (m_assignments.isEmpty()) {
        auto *empty = NorvoWidgetKit::centredLabel(u"لا توجد مواد مرتبطة بك في هذه المدرسة."_s,
                                                   u"teacherDailyPlanNoAssignments"_s, nullptr);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(1);
        layout->addWidget(new DovraneScreenBackground(holder, 0.035, 0.92, this), 1);
        return;
    }

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"teacherDailyPlanContent"_s, QMargins(16, 8, 16, 16), 12, &column);
    QWidget *host = column->parentWidget();

    m_assignment = new QComboBox(host);
    m_assignment->setObjectName(u"teacherDailyPlanAssignment"_s);
    // Entries follow the order of m_assignments, so a position in the box is also a position in
    // the list. Sorting or skipping entries here would send plans under the wrong assignment.
    for (const QVariantMap &assignment : m_assignments)
        m_assignment->addItem(assignmentLabel(assignment));
    m_assignment->setCurrentIndex(0);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so code
    // that moves the selection has to set m_index as well. The initial 0 agrees with the member's
    // default.
    connect(m_assignment, &QComboBox::activated, this, [this](int index) { m_index = qMax(0, index); });
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المادة والصف والشعبة"_s, m_assignment, host));
    column->addWidget(m_assignment);

    // The date tile: its label and the day, opening the picker.
    auto *dateContent = new QWidget;
    auto *dateRow = new QHBoxLayout(dateContent);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(10);
    auto *calendarIcon = new QLabel(dateContent);
    calendarIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(22, 22));
    dateRow->addWidget(calendarIcon);
    auto *dateTexts = new QVBoxLayout;
    dateTexts->setSpacing(2);
    dateTexts->addWidget(NorvoWidgetKit::boldLabel(u"تاريخ الخطة"_s, dateContent));
    m_dateText = NorvoWidgetKit::label(QString(), u"teacherDailyPlanDateText"_s, dateContent, kDailyPlanStart);
    dateTexts->addWidget(m_dateText);
    dateRow->addLayout(dateTexts, 1);
    // The click starts pickDay as a coroutine and returns without waiting for the picker. The
    // continuation is empty because pickDay updates the date and its label itself.
    auto *dateTile = new DovraneWatermarkCard(dateContent, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16,
                                              [this] { QCoro::connect(pickDay(), this, [] {}); });
    dateTile->setObjectName(u"teacherDailyPlanDate"_s);
    column->addWidget(dateTile);

    m_title = new QLineEdit(host);
    m_title->setObjectName(u"teacherDailyPlanLessonTitle"_s);
    NorvoWidgetKit::setUpTextBox(m_title);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"عنوان الدرس / الخطة (اختياري)"_s, m_title, host));
    column->addWidget(m_title);

    m_details = new QPlainTextEdit(host);
    m_details->setObjectName(u"teacherDailyPlanDetails"_s);
    m_details->setPlaceholderText(u"اكتب موضوع الدرس، الأهداف، النشاط أو أي تفاصيل مطلوبة من اللجنة..."_s);
    // Tab moves on to the next field instead of typing a tab character into the details.
    m_details->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_details, 5, 10);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"تفاصيل الخطة اليومية"_s, m_details, host));
    column->addWidget(m_details);

    m_sendButton = new QPushButton(u"إرسال الخطة اليومية"_s, host);
    m_sendButton->setObjectName(u"teacherDailyPlanSend"_s);
    DovraneTheme::setVariant(m_sendButton, u"filled"_s);
    m_sendRing = DovraneBusyRing::atStartOf(m_sendButton, u"teacherDailyPlanSendRing"_s);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { QCoro::connect(_send(), this, [] {}); });
    column->addWidget(m_sendButton);

    QLabel *heading = NorvoWidgetKit::boldLabel(u"خططي اليومية السابقة"_s, host, 1.1);
    heading->setObjectName(u"teacherDailyPlanHistoryHeading"_s);
    column->addSpacing(6);
    column->addWidget(heading);
    m_listBusy = new DovraneBusyRing(QColor(DovraneTheme::blue), 32, 3, host);
    m_listBusy->setObjectName(u"teacherDailyPlanListBusy"_s);
    // The ring turns from the start, as no result has arrived yet; showPlans stops and hides it.
    m_listBusy->setRunning(true);
    column->addWidget(m_listBusy, 0, Qt::AlignHCenter);
    // The cards have a layout of their own, so showPlans can empty it without removing the form
    // above.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    column->addStretch(1);

    m_dateText->setText(CommitteeMonthlyPlansPageStateDate::shortDate(m_planDate.toLocalTime()));
    // Gives the button its idle icon and hides the ring through the same code that ends a send. It
    // dereferences the title, the details, the button and the ring, so it has to stay below their
    // creation.
    setSending(false);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

void TeacherDailyPlanPage::subscribe()
{
    const QString uid = NorvoDocumentStore::currentUserId();
    if (uid.isEmpty()) {
        // Nobody to list plans of: an empty list rather than every teacher's rows.
        m_plansReady = true;
        showPlans();
        return;
    }
    // The page holds the stream in a member so that it outlives this function and goes on
    // delivering changes.
    m_stream = NorvoFirestoreCompat::instance().collection(kDailyPlanCollection).where(u"teacherId"_s, uid).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        QList<QVariantMap> rows;
        for (const QueryDocumentSnapshot &document : snapshot.documents())
            rows << document.data();
        // Each snapshot replaces the whole list instead of being merged into it, so rows that are
        // no longer delivered disappear from the page.
        m_plans = pastPlans(rows, m_schoolId);
        m_plansReady = true;
        showPlans();
    });
    // The list keeps waiting; the failure goes to the debug output only.
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [](const QString &message) {
        // Neither m_plans nor m_plansReady changes here, so cards drawn from an earlier snapshot
        // stay on screen.
        qDebug().noquote() << "TeacherDailyPlanPage: past plans:" << message;
    });
}

void TeacherDailyPlanPage::showPlans()
{
    // Every call adds all the cards again; without clearing, a second snapshot would show the
    // plans twice.
    NorvoWidgetKit::clearLayout(m_cards);
    m_listBusy->setRunning(!m_plansReady);
    m_listBusy->setVisible(!m_plansReady);
    // Both callers set m_plansReady beforehand. Called earlier than that, the method shows the
    // ring alone, without the note for an empty list, and does not emit listChanged.
    if (!m_plansReady)
        return;
    for (const QVariantMap &row : std::as_const(m_plans)) {
        auto *content = new QWidget;
        auto *texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(4);
        QLabel *subject = NorvoWidgetKit::boldLabel(RecordText::first(row, {u"subjectName"_s}, u"مادة"_s), content);
        subject->setObjectName(u"teacherDailyPlanCardSubject"_s);
        texts->addWidget(subject);
        const QString line = pastPlanLine(row);
        if (!line.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(line, u"teacherDailyPlanCardLine"_s, content, kDailyPlanStart));
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
        card->setObjectName(u"teacherDailyPlanCard"_s);
        m_cards->addWidget(card);
    }
    if (m_plans.isEmpty()) {
        auto *note = NorvoWidgetKit::centredLabel(u"لا توجد خطط يومية سابقة."_s, u"teacherDailyPlanEmpty"_s, nullptr);
        auto *card = new DovraneWatermarkCard(note, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"teacherDailyPlanEmptyCard"_s);
        m_cards->addWidget(card);
    }
    Q_EMIT listChanged();
}

// Keeps the flag, the fields, the button and the ring in step, so m_sending should be changed only
// through here. The assignment box and the date tile stay usable during a send: _send has copied
// their values into the row before it first suspends, and a change affects the next plan.
void TeacherDailyPlanPage::setSending(bool sending)
{
    m_sending = sending;
    // What is typed meanwhile would be lost when a success clears the fields.
    m_title->setReadOnly(sending);
    m_details->setReadOnly(sending);
    m_sendButton->setEnabled(!sending);
    m_sendButton->setIcon(sending ? QIcon() : style()->standardIcon(QStyle::SP_ArrowLeft));
    m_sendRing->setVisible(sending);
    m_sendRing->setRunning(sending);
}

QCoro::Task<> TeacherDailyPlanPage::pickDay()
{
    // The page may be destroyed while the picker is open, so self has to be tested after the
    // co_await before any member is used.
    QPointer self(this);
    const int year = NorvoClock::now().toLocalTime().date().year();
    NorvoDatePicker::Options options;
    options.initial = planDay();
    options.first = QDate(year - 1, 1, 1);
    // The last day is 1 January, not the end of next year: in 2025 the range runs from 1 January
    // 2024 to 1 January 2026.
    options.last = QDate(year + 1, 1, 1);
    options.helpText = u"اختيار التاريخ"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    const std::optional<QDate> chosen = co_await NorvoDatePicker::pick(this, options);
    // A dismissed picker yields no date, and the previous plan date then stays in force.
    if (!self || !chosen || !chosen->isValid())
        co_return;
    m_planDate = QDateTime(*chosen, QTime(0, 0), Qt::LocalTime);
    m_dateText->setText(CommitteeMonthlyPlansPageStateDate::shortDate(m_planDate.toLocalTime()));
}

QCoro::Task<> TeacherDailyPlanPage::_send()
{
    // The empty test is what makes the later at(chosenIndex()) valid. The m_sending test drops a
    // second press while a write is still running.
    if (m_assignments.isEmpty() || m_sending)
        co_return;
    const QString details = m_details->toPlainText().trimmed();
    // Only the details are required. The refusal comes before setSending, so the form stays
    // editable and sendFinished is not emitted.
    if (details.isEmpty()) {
        NorvoSnackBar::showError(this, u"اكتب تفاصيل الخطة اليومية أولاً."_s);
        co_return;
    }

    QPointer self(this);
    // Set before the first co_await, so a press that arrives during the write already finds the
    // flag.
    setSending(true);
    const QVariantMap assignment = m_assignments.at(chosenIndex());
    const QString uid = NorvoDocumentStore::currentUserId();
    // A placeholder that Firestore replaces with its own time on writing, so createdAt and
    // updatedAt do not depend on the device's clock.
    const QVariant now = QVariant::fromValue(FieldValue::serverTimestamp());
    // The teacher's id is stored twice, and teacherId is the field that subscribe queries. Names
    // are stored beside the ids, which lets the past cards be drawn from the row alone, without
    // looking up the subject, grade or section.
    const QVariantMap row{
        {u"entryType"_s, kDailyPlanEntryType},
        {u"teacherId"_s, uid},
        {u"teacherUid"_s, uid},
        {u"teacherName"_s, RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"مدرس"_s)},
        {u"schoolId"_s, m_schoolId},
        {u"schoolName"_s, m_schoolName},
        {u"subjectId"_s, RecordText::of(assignment, u"subjectId"_s)},
        {u"subjectName"_s, TeacherCommitteeHubParts::_subjectLabel(assignment)},
        {u"gradeId"_s, RecordText::of(assignment, u"gradeId"_s)},
        {u"gradeName"_s, RecordText::of(assignment, u"gradeName"_s)},
        {u"sectionId"_s, RecordText::of(assignment, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(assignment, u"sectionName"_s)},
        {u"title"_s, m_title->text().trimmed()},
        {u"details"_s, details},
        {u"planDate"_s, planDateText(m_planDate)},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    // Stays empty when the write succeeds; a caught exception leaves its text here for the code
    // after the page check.
    QString failure;
    try {
        // Thrown inside the try so that a missing account ends like a failed write, with the form
        // unlocked and the error shown. A row with an empty teacherId would not be found by the
        // teacher's own query.
        if (uid.isEmpty())
            throw NorvoError(u"تعذر تحديد حساب المدرس"_s);
        co_await NorvoFirestoreCompat::instance().collection(kDailyPlanCollection).add(row);
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    // The page may have closed during the write. The row is not withdrawn then; only the screen
    // updates are skipped.
    if (!self)
        co_return;
    setSending(false);
    if (failure.isEmpty()) {
        // Cleared on success alone, so after a failure the typed text is still there for another
        // try. The assignment and the date are kept in both cases.
        m_title->clear();
        m_details->clear();
        NorvoSnackBar::show(this, u"تم إرسال الخطة اليومية إلى اللجنة."_s);
    } else {
        qDebug().noquote() << "TeacherDailyPlanPage: send failed:" << failure;
        NorvoSnackBar::showError(this, u"تعذر إرسال الخطة اليومية: "_s + failure);
    }
    Q_EMIT sendFinished();
}
