/*
 * Shows one school at a time: a switch per teacher for daily plan access, and below it the daily
 * plans received from that school. load() reads the schools and showSchools() rebuilds the whole
 * list, then subscribes to the plans and starts loadTeachers(), which fills in the switches.
 * Choosing another school changes the selection at once and runs load() again, so the former list
 * stays on screen for a while. Two counters let late results be recognised and dropped: one for
 * loads, one for rebuilt lists. A switch writes a message through _setAccess() and moves when its
 * own subscription delivers the stored state.
 */
#include "follow_up/committee_daily_plans_page.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_snack_bar.h"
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
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Fully opaque ARGB; the alpha byte has to be masked off before the value goes into a style sheet.
constexpr QRgb kMuted = 0xFF607D8B;
constexpr QRgb kGreen = 0xFF2E7D32;
constexpr QRgb kGrey = 0xFF78909C;

// The stored uid wins and the document id is the fallback, so a record without a uid field can
// still be addressed.
QString teacherUidOf(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"uid"_s, u"_documentId"_s});
}

QString teacherNameOf(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

// The label is made without a parent; the layout it is added to gives it one.
QLabel *heading(const QString &text, const QString &name)
{
    QLabel *label = NorvoWidgetKit::label(text, name, nullptr);
    label->setFont(NorvoWidgetKit::sized(label->font(), 18, QFont::Black));
    return label;
}

QWidget *whiteCard(QWidget *child, const QString &name)
{
    auto *card = new DovraneWatermarkCard(child, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(name);
    return card;
}

// One teacher's switch, following the teacher's committee messages live: the last access message of
// the school decides; none means off.
class DailyPlanAccessCard : public QFrame
{
public:
    // The card starts as off and corrects itself with the first snapshot. It keeps the school it
    // was built for, because the page's selection can move on while the card is still visible.
    DailyPlanAccessCard(CommitteeDailyPlansPage *page, QVariantMap teacher, QString schoolId)
        : m_page(page), m_teacher(std::move(teacher)), m_schoolId(std::move(schoolId))
    {
        const QString uid = teacherUidOf(m_teacher);
        setObjectName(u"committeeDailyPlansTeacher_"_s + uid);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        m_icon = new QLabel(content);
        m_icon->setObjectName(u"committeeDailyPlansAccessIcon"_s);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::label(teacherNameOf(m_teacher), u"committeeDailyPlansTeacherName"_s, content);
        name->setFont(NorvoWidgetKit::sized(name->font(), name->fontInfo().pixelSize(), QFont::ExtraBold));
        texts->addWidget(name);
        m_subtitle = NorvoWidgetKit::label(QString(), u"committeeDailyPlansAccessText"_s, content);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_switch = new QCheckBox(content);
        m_switch->setObjectName(u"committeeDailyPlansAccess_"_s + uid);
        m_switch->setAccessibleName(teacherNameOf(m_teacher));
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(whiteCard(content, u"committeeDailyPlansTeacherCard"_s));
        // Needs the icon, the subtitle and the switch to exist already, since it writes to all
        // three.
        showState(false);

        // clicked comes from the user and not from setChecked(), so showing a stored state never
        // writes a message. Example: the stored state is off and the user taps; wanted is true,
        // the box is put back to off, the write is sent, and the snapshot that follows turns it
        // on.
        QObject::connect(m_switch, &QCheckBox::clicked, this, [this](bool wanted) {
            // The switch follows the stored message, not the tap.
            showState(m_enabled);
            // A card of the school chosen before stays on screen until the new list is in.
            if (m_page->selectedSchoolId() != m_schoolId)
                return;
            // _setAccess() reports a failed write itself, so there is nothing left to do when it
            // ends.
            QCoro::connect(m_page->_setAccess(wanted, m_teacher), this, [] {});
        });

        m_stream = ExamCommitteeService::teacherMessages(uid);
        // Every snapshot is evaluated from scratch, starting at off, so a message that disappears
        // also withdraws the access shown here.
        QObject::connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
            bool enabled = false;
            for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
                const QVariantMap data = doc.data();
                // Messages of other types or schools are passed over. A later match overwrites an
                // earlier one: true followed by false ends as off. The value must be a real
                // boolean; a number 1 or the text "true" counts as off.
                if (RecordText::of(data, u"type"_s) == u"dailyPlanAccess"_s
                    && RecordText::of(data, u"schoolId"_s) == m_schoolId)
                    enabled = data.value(u"enabled"_s).typeId() == QMetaType::Bool && data.value(u"enabled"_s).toBool();
            }
            m_enabled = enabled;
            // Tells a stored off from the initial off, which look the same on screen.
            setProperty("delivered", true);
            showState(enabled);
        });
    }

    bool enabled() const { return m_enabled; }

private:
    void showState(bool on)
    {
        // setChecked() would emit toggled; the blocker keeps a change that comes from the data
        // silent.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
        m_subtitle->setText(on ? u"الخطة اليومية مفتوحة لهذا المدرس"_s : u"الخطة اليومية غير مفعلة"_s);
        m_switch->setToolTip(m_subtitle->text());
        const QColor colour(on ? kGreen : kGrey);
        const QIcon icon = DovraneLineIcons::icon(on ? DovraneLineIcons::Glyph::Today : DovraneLineIcons::Glyph::ClipboardClock,
                                                  colour);
        m_icon->setPixmap(icon.pixmap(28, 28));
    }

    // Not owned; the card sits inside this page and goes with it.
    CommitteeDailyPlansPage *const m_page;
    const QVariantMap m_teacher;
    // Compared with the page's selection on each tap, so it must stay the school of the list this
    // card belongs to.
    const QString m_schoolId;
    QCheckBox *m_switch = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_icon = nullptr;
    // The last delivered state, to which a tap is reset until the next snapshot.
    bool m_enabled = false;
    // Held for the life of the card, which keeps the subscription running.
    QSharedPointer<QuerySnapshotStream> m_stream;
};

// A label and its value, one under the other, in an opened plan.
void addPlanRow(QVBoxLayout *column, const QString &label, const QString &value, const QString &name)
{
    // Both labels start without a parent and are adopted by the widget that owns the column.
    QLabel *title = NorvoWidgetKit::boldLabel(label, nullptr);
    column->addWidget(title);
    column->addWidget(NorvoWidgetKit::label(value, name, nullptr));
}

// Builds a folding card: a checkable button as the header, and a body that follows its checked
// state. The card holds no link to the database, so a changed plan is shown by building a new
// card.
QWidget *dailyPlanCard(const QVariantMap &plan)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QPushButton(content);
    header->setObjectName(u"committeeDailyPlanHeader"_s);
    header->setFlat(true);
    // Checkable, so that toggled carries the open or closed state straight to the body.
    header->setCheckable(true);
    header->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *badge = new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Today), QColor(DovraneTheme::blue),
                                       40, header);
    // The badge lies on top of the button; without this it could take the press meant for the
    // header. The two labels below get the same treatment.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(RecordText::first(plan, {u"teacherName"_s}, u"مدرس"_s) + u" • "_s
                                              + RecordText::first(plan, {u"subjectName"_s}, u"مادة"_s),
                                          u"committeeDailyPlanTitle"_s, header);
    title->setFont(NorvoWidgetKit::sized(title->font(), title->fontInfo().pixelSize(), QFont::ExtraBold));
    // Blank parts are left out before joining, so no separator is left hanging. With a date of
    // 03/05/2024, no grade and section 2, the line is the date, one bullet and the section.
    QStringList parts;
    const QString date = CommitteeDailyPlansPage::_fmtDate(plan.value(u"planDate"_s));
    if (!date.isEmpty())
        parts << date;
    const QString grade = RecordText::of(plan, u"gradeName"_s).trimmed();
    if (!grade.isEmpty())
        parts << grade;
    const QString section = RecordText::of(plan, u"sectionName"_s).trimmed();
    if (!section.isEmpty())
        parts << u"شعبة "_s + section;
    QLabel *subtitle = NorvoWidgetKit::label(parts.join(u" • "_s), u"committeeDailyPlanSubtitle"_s, header);
    subtitle->setStyleSheet(u"color: #607D8B;"_s);
    for (QLabel *label : {title, subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    // A push button derives its size hint from its own text and icon, not from a layout placed
    // inside it, so the height for the two lines has to be set here.
    header->setMinimumHeight(56);
    column->addWidget(header);

    auto *body = new QWidget(content);
    body->setObjectName(u"committeeDailyPlanBody"_s);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(4, 0, 4, 4);
    rows->setSpacing(4);
    const QString planTitle = RecordText::of(plan, u"title"_s).trimmed();
    // A missing title drops its row, while the details row is always there and says so when the
    // teacher wrote nothing.
    if (!planTitle.isEmpty())
        addPlanRow(rows, u"عنوان الخطة"_s, planTitle, u"committeeDailyPlanTitleText"_s);
    const QString details = RecordText::of(plan, u"details"_s).trimmed();
    addPlanRow(rows, u"تفاصيل الخطة اليومية"_s, details.isEmpty() ? u"لم يضف المدرس تفاصيل."_s : details,
               u"committeeDailyPlanDetails"_s);
    // Hidden to match the header's initial unchecked state; from then on toggled keeps the two in
    // step.
    body->hide();
    column->addWidget(body);
    QObject::connect(header, &QPushButton::toggled, body, &QWidget::setVisible);

    QWidget *card = whiteCard(content, u"committeeDailyPlan_"_s + RecordText::documentId(plan));
    return card;
}

// A plan without a readable creation time counts as created at the epoch, so it sorts after the
// dated plans instead of being lost.
QDateTime createdOf(const QVariantMap &plan)
{
    const auto at = ExamCommitteeService::dateOf(plan.value(u"createdAt"_s));
    return at ? at->toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

CommitteeDailyPlansPage::CommitteeDailyPlansPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"committeeDailyPlansPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Fills in the four member pointers. They must be set before load() starts, because its result
    // is drawn through them.
    QWidget *body = DovraneListPage::liveBody(u"committeeDailyPlans"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"الخطط اليومية"_s, u"committeeDailyPlans"_s));
    layout->addWidget(body, 1);
    // The task runs up to its first suspension right here, so everything load() uses at its start
    // must already be set up.
    QCoro::connect(load(), this, [] {});
}

CommitteeDailyPlansPage::~CommitteeDailyPlansPage() = default;

// For school s1 and teacher t9 the id is s1_t9. School comes first; swapping the order would
// address different documents.
QString CommitteeDailyPlansPage::_accessId(const QString &schoolId, const QString &teacherUid)
{
    return schoolId + u'_' + teacherUid;
}

QString CommitteeDailyPlansPage::_fmtDate(const QVariant &value)
{
    return CommitteeMonthlyPlansPageStateDate::localDay(value, u"-"_s);
}

QCoro::Task<> CommitteeDailyPlansPage::load()
{
    // The page can be closed while the read is under way, and the coroutine still resumes; this
    // pointer is how it finds out.
    QPointer self(this);
    // Only the newest load may draw. If loads 2 and 3 overlap and 2 finishes last, it finds the
    // counter at 3 and stops.
    const int generation = ++m_loadGeneration;
    QList<QVariantMap> schools;
    try {
        auto task = ExamCommitteeService::schoolOptionsForProfile(m_profile);
        schools = co_await std::move(task);
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << "CommitteeDailyPlansPage:" << NorvoWidgetKit::errorText(e);
        // This path leaves before the check that the page still exists, so the handler must not
        // touch any member.
        co_return;
    }
    // The pointer is tested first, because reading m_loadGeneration of a destroyed page would be
    // invalid.
    if (!self || generation != m_loadGeneration)
        co_return;
    showSchools(schools);
}

// Tears the list down and builds it anew for the selected school, leaving progress indicators
// where the teachers and plans will appear.
void CommitteeDailyPlansPage::showSchools(const QList<QVariantMap> &schools)
{
    // choose() uses the combo box index to look into this list, so both must hold the same schools
    // in the same order.
    m_schools = schools;
    m_loading->hide();
    if (m_schools.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد مدارس مرتبطة باللجنة."_s);
        m_message->show();
        // With no school there is nothing to follow, so the plan subscription ends. The signal is
        // sent here because loadTeachers(), which normally sends it, is not started.
        m_plansStream.reset();
        Q_EMIT rebuilt();
        return;
    }
    // The first school is taken only while nothing is selected; on later loads the user's choice
    // survives.
    if (m_schoolId.isEmpty()) {
        const QVariantMap &first = m_schools.first();
        m_schoolId = RecordText::of(first, u"id"_s);
        m_schoolName = RecordText::first(first, {u"name"_s}, m_schoolId);
    }

    // Makes a loadTeachers() still running for the former list stale, so that it cannot fill the
    // new one.
    ++m_buildGeneration;
    // The stream and the pointer are dropped before the widgets go, so that no snapshot can be
    // drawn into an area being cleared.
    m_plansStream.reset();
    m_plansArea = nullptr;
    NorvoWidgetKit::clearLayout(m_list);

    auto *school = new QComboBox;
    school->setObjectName(u"committeeDailyPlansSchool"_s);
    school->setAccessibleName(u"المدرسة"_s);
    const QIcon schoolIcon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School);
    // Stays at -1, an empty selection, when the selected school is no longer offered. When the
    // second school matches, count() is 2 just after it is added, so the index becomes 1.
    int current = -1;
    for (const QVariantMap &option : std::as_const(m_schools)) {
        const QString id = RecordText::of(option, u"id"_s);
        school->addItem(schoolIcon, RecordText::first(option, {u"name"_s, u"id"_s}), id);
        if (id == m_schoolId)
            current = school->count() - 1;
    }
    school->setCurrentIndex(current);
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so filling the box
    // does not start another load.
    connect(school, &QComboBox::activated, this, [this](int index) { choose(index); });
    auto *schoolRow = new QWidget;
    auto *schoolLayout = new QVBoxLayout(schoolRow);
    schoolLayout->setContentsMargins(0, 0, 0, 0);
    schoolLayout->setSpacing(4);
    schoolLayout->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, school, schoolRow));
    schoolLayout->addWidget(school);
    m_list->addWidget(schoolRow);

    m_list->addWidget(heading(u"المدرسون المسموح لهم بالخطة اليومية"_s, u"committeeDailyPlansTeachersHeading"_s));
    QLabel *note = NorvoWidgetKit::label(u"التفعيل يبقى مستمراً إلى أن تقوم اللجنة بإلغائه، ولا يحتاج إلى فتح جديد كل يوم."_s,
                                         u"committeeDailyPlansNote"_s, nullptr);
    // The mask removes the alpha byte and the padding guarantees six digits: 0xFF607D8B becomes
    // #607d8b.
    note->setStyleSheet(u"color: #%1;"_s.arg(kMuted & 0xFFFFFF, 6, 16, QChar(u'0')));
    m_list->addWidget(note);

    // A host of its own lets loadTeachers() replace the indicator with cards without disturbing
    // the rest of the list.
    auto *teachersHost = new QWidget;
    teachersHost->setObjectName(u"committeeDailyPlansTeachers"_s);
    auto *teachersArea = new QVBoxLayout(teachersHost);
    teachersArea->setContentsMargins(0, 0, 0, 0);
    teachersArea->setSpacing(8);
    teachersArea->addWidget(DovraneListPage::progress(u"committeeDailyPlansTeachersLoading"_s, teachersHost), 0,
                            Qt::AlignCenter);
    m_list->addWidget(teachersHost);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(u"committeeDailyPlansDivider"_s);
    m_list->addWidget(divider);
    m_list->addWidget(heading(u"الخطط اليومية المستلمة"_s, u"committeeDailyPlansReceivedHeading"_s));

    auto *plansHost = new QWidget;
    plansHost->setObjectName(u"committeeDailyPlansReceived"_s);
    // Must be set before subscribePlans(), since showPlans() ignores snapshots while it is null.
    m_plansArea = new QVBoxLayout(plansHost);
    m_plansArea->setContentsMargins(0, 0, 0, 0);
    m_plansArea->setSpacing(8);
    m_plansArea->addWidget(DovraneListPage::progress(u"committeeDailyPlansReceivedLoading"_s, plansHost), 0,
                           Qt::AlignCenter);
    m_list->addWidget(plansHost);
    // Takes up the spare height, so short lists stay at the top.
    m_list->addStretch(1);

    m_message->hide();
    m_scroll->show();
    subscribePlans();
    // The current build number goes along by value, to be compared with the member once the
    // teachers are in.
    QCoro::connect(loadTeachers(m_schoolId, teachersArea, teachersHost, m_buildGeneration), this, [] {});
}

// The arguments are copies because the coroutine outlives the call. The area is a plain pointer to
// the host's layout, so a host that still exists is the proof that the area does too.
QCoro::Task<> CommitteeDailyPlansPage::loadTeachers(QString schoolId, QVBoxLayout *area, QPointer<QWidget> host,
                                                    int build)
{
    QPointer self(this);
    QList<QVariantMap> listed;
    try {
        const QStringList ids{schoolId};
        auto task = ExamCommitteeService::teachersForSchoolIds(ids);
        const QList<QVariantMap> teachers = co_await std::move(task);
        // A teacher named by the school but teaching nothing there gets no switch.
        for (const QVariantMap &teacher : teachers)
            if (!ExamCommitteeService::assignmentsForTeacher(teacher, ids).isEmpty())
                listed.append(teacher);
    } catch (const std::exception &e) {
        // The teachers' indicator is left in place and rebuilt is not emitted for this build.
        qDebug().noquote() << "CommitteeDailyPlansPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // Stops if the page has gone, the host has gone or the list has been rebuilt since; the page
    // is tested first because the last test reads a member.
    if (!self || !host || build != m_buildGeneration)
        co_return;
    NorvoWidgetKit::clearLayout(area);
    if (listed.isEmpty()) {
        QLabel *none = NorvoWidgetKit::label(u"لا يوجد مدرسون مرتبطون بهذه المدرسة."_s,
                                             u"committeeDailyPlansNoTeachers"_s, nullptr);
        area->addWidget(whiteCard(none, u"committeeDailyPlansNoTeachersCard"_s));
    } else {
        // The school of this build is handed over, not m_schoolId: the user may have chosen
        // another one while the teachers were loading, and the cards must recognise that they are
        // outdated.
        for (const QVariantMap &teacher : std::as_const(listed))
            area->addWidget(new DailyPlanAccessCard(this, teacher, schoolId));
    }
    Q_EMIT rebuilt();
}

void CommitteeDailyPlansPage::choose(int index)
{
    if (index < 0 || index >= m_schools.size())
        return;
    const QVariantMap &option = m_schools.at(index);
    const QString id = RecordText::of(option, u"id"_s);
    // Picking the current school again changes nothing and leaves the running subscriptions alone.
    if (id == m_schoolId)
        return;
    // Set before the load, so the cards of the former school stop writing from this moment.
    m_schoolId = id;
    m_schoolName = RecordText::first(option, {u"name"_s}, id);
    QCoro::connect(load(), this, [] {});
}

// Writes the access message for one teacher and the selected school. On success the page draws
// nothing, since the teacher's card is changed by its own subscription.
QCoro::Task<> CommitteeDailyPlansPage::_setAccess(bool enabled, QVariantMap teacher)
{
    QPointer self(this);
    const QString uid = teacherUidOf(teacher).trimmed();
    // The whole message is put together before the first suspension, so a school chosen during the
    // write cannot mix into it.
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    // Either part missing would give an id that belongs to no pair, so nothing is written.
    if (uid.isEmpty() || schoolId.isEmpty())
        co_return;
    // Taken once, so updatedAt and createdAt are identical.
    const QString now = NorvoClock::isoNow();
    const QVariantMap message{
        {u"type"_s, u"dailyPlanAccess"_s},
        {u"teacherUid"_s, uid},
        {u"teacherName"_s, teacherNameOf(teacher)},
        {u"recipientUid"_s, uid},
        {u"senderUid"_s, NorvoDocumentStore::currentUserId()},
        {u"senderRole"_s, u"examCommittee"_s},
        {u"schoolId"_s, schoolId},
        {u"schoolIds"_s, QVariantList{schoolId}},
        {u"schoolName"_s, schoolName},
        {u"schoolNames"_s, QVariantList{schoolName}},
        {u"enabled"_s, enabled},
        {u"isRead"_s, true},
        {u"updatedAt"_s, now},
        // The message's time is that of its latest change.
        {u"createdAt"_s, now},
    };
    // The id depends on the pair alone, so granting and later withdrawing go to the same document
    // and do not pile up.
    const QString id = _accessId(schoolId, uid);
    auto task = ExamCommitteeService::writeCommitteeDocument(u"exam_committee_messages"_s, id, message, true);
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        // Showing the bar needs the page, so a failure after it has closed ends quietly. The
        // switch needs no reset, because it never left the stored state.
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تحديث الصلاحية: "_s + NorvoWidgetKit::errorText(e));
    }
}

// Follows the selected school's lesson plans. The query narrows by school alone; showPlans() picks
// out the daily ones.
void CommitteeDailyPlansPage::subscribePlans()
{
    m_plansStream = NorvoFirestoreCompat::instance()
                        .collection(u"lesson_plans"_s)
                        .where(u"schoolId"_s, m_schoolId)
                        .snapshots();
    connect(m_plansStream.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { showPlans(snapshot); });
    connect(m_plansStream.data(), &QuerySnapshotStream::error, this,
            [this](const QString &message) { showPlansError(message); });
}

// Redraws the received plans from the full snapshot, which also folds any plan that was open.
void CommitteeDailyPlansPage::showPlans(const QuerySnapshot &snapshot)
{
    if (!m_plansArea)
        return;
    QList<QVariantMap> plans;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        if (RecordText::of(data, u"entryType"_s) != u"dailyPlan"_s)
            continue;
        // The card is built from the map alone, so the document id has to travel inside it.
        data.insert(u"_documentId"_s, doc.id());
        plans.append(std::move(data));
    }
    // Newest first, with plans of equal time left in snapshot order. Plans created on the 3rd, at
    // an unknown time and on the 5th come out as 5th, 3rd, unknown.
    std::stable_sort(plans.begin(), plans.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return createdOf(a) > createdOf(b); });
    NorvoWidgetKit::clearLayout(m_plansArea);
    if (plans.isEmpty()) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(content);
        icon->setPixmap(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Note, QColor(kGrey)).pixmap(28, 28));
        row->addWidget(icon);
        row->addWidget(NorvoWidgetKit::label(u"لا توجد خطط يومية مستلمة بعد."_s, u"committeeDailyPlansNone"_s, content), 1);
        m_plansArea->addWidget(whiteCard(content, u"committeeDailyPlansNoneCard"_s));
        return;
    }
    for (const QVariantMap &plan : std::as_const(plans))
        m_plansArea->addWidget(dailyPlanCard(plan));
}

void CommitteeDailyPlansPage::showPlansError(const QString &message)
{
    if (!m_plansArea)
        return;
    // The message takes the place of the list or the indicator; a later snapshot clears it again
    // through showPlans().
    NorvoWidgetKit::clearLayout(m_plansArea);
    m_plansArea->addWidget(
        NorvoWidgetKit::label(u"تعذر تحميل الخطط: "_s + message, u"committeeDailyPlansError"_s, nullptr));
}
