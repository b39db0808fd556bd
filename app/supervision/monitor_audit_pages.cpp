/*
 * Shows a supervisor two live audit logs, grade changes and deleted tuition payments, and counts
 * the grade changes not seen yet for a badge. Each page listens to a Firestore collection, keeps
 * the entries of its schools newest first, and hands them to a card list that builds widgets in
 * batches. After showing grade changes, the page stores the newest change time in QSettings,
 * raises the shared SeenRevision, then writes the viewer's id on the unread entries one by one.
 * The badge has its own stream and rereads the stored time on each raise, so it drops without
 * waiting for those writes.
 */
#include "supervision/monitor_audit_pages.h"

#include "committee/exam_committee_home_links.h"
#include "dovrane_theme.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kAuditRed = 0xFFC62828;
constexpr QRgb kAuditBlue = 0xFF1565C0;
constexpr QRgb kAuditGrey = 0xFF6B7280;

// The start of every audit time: what an unreadable date reads as, and what nothing is later than.
QDateTime auditEpoch()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// A time that cannot be read prints as the epoch, "1970/01/01 - 00:00", because _auditDate falls
// back to local midnight of that day.
QString auditTimeText(const QVariant &stored)
{
    return MonitorAudit::_auditDate(stored).toLocalTime().toString(u"yyyy/MM/dd - HH:mm"_s);
}

// Entries of the schools, newest first by the field's time; an unreadable time sorts last.
QList<QueryDocumentSnapshot> auditEntriesOf(const QuerySnapshot &snapshot, const QStringList &schoolIds,
                                            const QString &timeField)
{
    // The time is parsed once per entry and kept beside it, so the sort does not read the document
    // again at each comparison.
    struct Dated
    {
        QDateTime time;
        QueryDocumentSnapshot entry;
    };
    QList<Dated> kept;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        const QVariantMap data = document.data();
        if (schoolIds.contains(RecordText::of(data, u"schoolId"_s)))
            kept.append({MonitorAudit::_auditDate(data.value(timeField)), document});
    }
    // Entries with equal times keep the order the snapshot gave them, so cards do not swap places
    // between two snapshots with the same order.
    std::stable_sort(kept.begin(), kept.end(), [](const Dated &a, const Dated &b) { return a.time > b.time; });
    QList<QueryDocumentSnapshot> entries;
    entries.reserve(kept.size());
    for (Dated &dated : kept)
        entries.append(std::move(dated.entry));
    return entries;
}

// The viewer ids an entry lists as having seen it.
QStringList auditReaders(const QVariantMap &entry)
{
    return RecordText::texts(entry, u"readByMonitorIds"_s);
}

// Colour 0 means no colour of its own: the label then keeps the style it gets from the widget kit.
QLabel *auditLine(const QString &text, const QString &objectName, QWidget *parent, QRgb colour = 0)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    if (colour != 0)
        label->setStyleSheet(u"color: %1;"_s.arg(QColor(colour).name()));
    return label;
}

QLabel *auditMark(const QString &glyph, QRgb colour, QWidget *parent)
{
    auto *mark = new QLabel(glyph, parent);
    mark->setTextFormat(Qt::PlainText);
    mark->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mark->setFixedWidth(28);
    mark->setFont(NorvoWidgetKit::bold(mark->font(), 1.3));
    mark->setStyleSheet(u"color: %1;"_s.arg(QColor(colour).name()));
    return mark;
}

// Read marks are written one at a time in this process, each resolved on the document as the one
// before left it, so two marks on one entry never overwrite each other here.
struct AuditMarkTurn
{
    // Both statics are shared by all marks in the process and have no lock, so marks have to be
    // awaited on the thread that runs qApp's event loop, where waiting ones are also resumed.
    static inline bool taken = false;
    static inline std::deque<std::coroutine_handle<>> waiting;

    // A free turn is taken here and the coroutine goes on without suspending. Otherwise it is
    // queued by await_suspend and resumed in order of arrival.
    bool await_ready() const noexcept
    {
        if (taken)
            return false;
        taken = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) const { waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

// Hands the turn to the next waiting mark, from the event loop (never inside the writer's frame).
struct AuditMarkTurnRelease
{
    ~AuditMarkTurnRelease()
    {
        if (AuditMarkTurn::waiting.empty()) {
            AuditMarkTurn::taken = false;
            return;
        }
        // The turn stays taken during the handover. If A finishes while B waits and C arrives
        // before the timer fires, C finds it taken and queues behind B instead of writing at the
        // same time.
        const std::coroutine_handle<> next = AuditMarkTurn::waiting.front();
        AuditMarkTurn::waiting.pop_front();
        QTimer::singleShot(0, qApp, [next] { next.resume(); });
    }
};

// The arguments are taken by value because the coroutine may still be waiting for its turn after
// the caller's own objects are gone.
QCoro::Task<> auditMarkRead(DocumentReference entry, QString viewerId)
{
    QVariantMap mark;
    // The union adds the viewer's id to the stored list and leaves the other readers in place; an
    // id already there is not added twice.
    mark.insert(u"readByMonitorIds"_s, QVariant::fromValue(FieldValue::arrayUnion(QVariantList{viewerId})));
    mark.insert(u"lastReadAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    co_await AuditMarkTurn{};
    // The guard is made only once the turn is held, since its destructor gives the turn away. It
    // also runs when the update throws, so a failed write does not block the marks behind it, and
    // the exception still reaches the awaiting caller.
    AuditMarkTurnRelease release;
    co_await entry.update(std::move(mark));
}

// A long log is laid out a batch of cards at a time, the next batch when the list is scrolled near
// its end (or does not fill the screen yet): twenty thousand cards at once would take seconds.
constexpr int kAuditCardBatch = 60;

void auditGrowOnScroll(QScrollArea *scroll, QObject *context, std::function<void()> grow)
{
    QScrollBar *bar = scroll->verticalScrollBar();
    // Growth starts one viewport height before the end: with a maximum of 5000 and a viewport of
    // 800, from 4200 on. A list that does not fill the screen has maximum 0 and passes at once.
    const auto check = [bar, scroll, grow = std::move(grow)] {
        if (scroll->isVisible() && bar->value() >= bar->maximum() - scroll->viewport()->height())
            grow();
    };
    QObject::connect(bar, &QScrollBar::valueChanged, context, check);
    // New cards change the range, which runs the check again until the screen is filled. Once all
    // entries have cards, grow adds nothing, the range stays put and the chain ends.
    QObject::connect(bar, &QScrollBar::rangeChanged, context, check);
}

// Commas go in from the right: 1234567 becomes "1234,567", then "1,234,567". The sign is taken off
// first, or -123 would come out as "-,123". Negating the smallest qint64 would overflow;
// _auditMoney keeps its values short of that.
QString auditGroupedDigits(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return negative ? u"-"_s + digits : digits;
}

QWidget *auditGradeChangeCard(const QueryDocumentSnapshot &document)
{
    const QVariantMap entry = document.data();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Only the trimmed operation word for deletion gives the red cross; any other value, or none,
    // is shown as an edit with the blue pencil.
    const bool removal = RecordText::of(entry, u"operation"_s).trimmed() == u"حذف"_s;
    QLabel *mark = auditMark(removal ? u"✖"_s : u"✎"_s, removal ? kAuditRed : kAuditBlue, content);
    mark->setObjectName(u"monitorGradeChangeMark"_s);
    mark->setProperty("removal", removal);
    row->addWidget(mark);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *title = NorvoWidgetKit::boldLabel(RecordText::first(entry, {u"studentName"_s}, u"طالب"_s), content, 1.1);
    title->setObjectName(u"monitorGradeChangeStudent"_s);
    column->addWidget(title);
    // One label is made per string, in this order. A mark changed from 70 to 85 reads "70 ← 85"
    // after its label, and the fallback words stand for an old value that was empty and a new one
    // that was removed.
    const QStringList lines{
        RecordText::of(entry, u"schoolName"_s),
        RecordText::of(entry, u"gradeName"_s) + u' ' + RecordText::of(entry, u"sectionName"_s) + u" • "_s
            + RecordText::of(entry, u"subjectName"_s),
        // The committee's own changes name the member who made them, not a teacher.
        (RecordText::of(entry, u"changedByRole"_s) == u"examCommittee"_s ? u"اللجنة الامتحانية: "_s : u"المدرس: "_s)
            + RecordText::of(entry, u"teacherName"_s),
        RecordText::first(entry, {u"markLabel"_s, u"markKey"_s}) + u": "_s
            + RecordText::first(entry, {u"oldValue"_s}, u"فارغ"_s) + u" ← "_s
            + RecordText::first(entry, {u"newValue"_s}, u"محذوف"_s),
        RecordText::first(entry, {u"operation"_s}, u"تعديل"_s) + u" • "_s
            + auditTimeText(entry.value(u"changedAt"_s)),
    };
    for (const QString &line : lines)
        column->addWidget(auditLine(line, u"monitorGradeChangeLine"_s, content));
    row->addLayout(column, 1);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12));
    card->setObjectName(u"monitorGradeChange_"_s + document.id());
    return card;
}

QWidget *auditDeletedPaymentCard(const QueryDocumentSnapshot &document)
{
    const QVariantMap entry = document.data();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    QLabel *mark = auditMark(u"✖"_s, kAuditRed, content);
    mark->setObjectName(u"monitorDeletedPaymentMark"_s);
    head->addWidget(mark);
    QLabel *student = NorvoWidgetKit::boldLabel(RecordText::first(entry, {u"studentName"_s}, u"طالب"_s), content, 1.25);
    student->setObjectName(u"monitorDeletedPaymentStudent"_s);
    head->addWidget(student, 1);
    QLabel *amount =
        NorvoWidgetKit::boldLabel(MonitorAudit::_auditMoney(entry.value(u"amount"_s)) + u" د.ع"_s, content, 1.1);
    amount->setObjectName(u"monitorDeletedPaymentAmount"_s);
    amount->setStyleSheet(u"color: %1;"_s.arg(QColor(kAuditRed).name()));
    head->addWidget(amount);
    column->addLayout(head);

    QStringList lines{u"المدرسة: "_s + RecordText::first(entry, {u"schoolName"_s}, u"مدرسة"_s)};
    // Grade and section are joined only from those with text, so a missing section leaves no
    // dangling dash, and the whole line is dropped when both are blank.
    QStringList place;
    for (const QString &key : {u"gradeName"_s, u"sectionName"_s}) {
        const QString text = RecordText::of(entry, key).trimmed();
        if (!text.isEmpty())
            place << text;
    }
    if (!place.isEmpty())
        lines << u"الصف والشعبة: "_s + place.join(u" - "_s);
    // The note stands in only when the description is missing or null. A description stored as
    // empty text is not null, so the note is not tried and the line is left out.
    const QVariant description = entry.value(u"description"_s);
    const QString described =
        RecordText::of(description.isNull() ? entry.value(u"note"_s) : description).trimmed();
    if (!described.isEmpty())
        lines << u"الوصف: "_s + described;
    lines << u"حذفها: "_s + RecordText::first(entry, {u"deletedByName"_s, u"deletedByUid"_s}, u"غير معروف"_s);
    for (const QString &line : std::as_const(lines))
        column->addWidget(auditLine(line, u"monitorDeletedPaymentLine"_s, content));
    column->addWidget(auditLine(u"التاريخ: "_s + auditTimeText(entry.value(u"deletedAt"_s)),
                                u"monitorDeletedPaymentLine"_s, content, kAuditGrey));

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12));
    card->setObjectName(u"monitorDeletedPayment_"_s + document.id());
    return card;
}

} // namespace

// ---- Shared pieces ----

QDateTime MonitorAudit::_auditDate(const QVariant &stored)
{
    // Three stored forms are tried in turn: a Timestamp, a valid QDateTime, and text that
    // Timestamp::parse accepts. When none fits, the epoch is returned, so such an entry sorts last
    // and does not count as new in the badge.
    if (stored.metaType() == QMetaType::fromType<Timestamp>())
        return stored.value<Timestamp>().toDate();
    if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
        return stored.toDateTime();
    if (const std::optional<Timestamp> parsed = Timestamp::parse(RecordText::of(stored)))
        return parsed->toDate();
    return auditEpoch();
}

QString MonitorAudit::_auditMoney(const QVariant &amount)
{
    double value = 0;
    if (NorvoDocumentValues::isNumber(amount)) {
        value = amount.toDouble();
    } else {
        bool ok = false;
        // Text has to be a plain number in C notation: "1500" is read, while "1,500" fails and
        // shows as 0.
        value = RecordText::of(amount).trimmed().toDouble(&ok);
        if (!ok)
            value = 0;
    }
    // Past what whole units can hold (or not a number at all) there is nothing sound to show.
    if (!std::isfinite(value) || std::abs(value) >= 9.0e18)
        value = 0;
    // Rounds to whole units, halves away from zero: 12500.5 gives "12,501". The limit above keeps
    // the value within the 64-bit range, where std::llround has a defined result.
    return auditGroupedDigits(std::llround(value));
}

QString MonitorAudit::_monitorGradeSeenKey(const QString &viewerId)
{
    // Saving and loading both build the key here, which gives each viewer a separate time in the
    // same settings store.
    return u"monitor_grade_last_seen_"_s + viewerId;
}

QCoro::Task<> MonitorAudit::_saveMonitorGradeLastSeen(QString viewerId, QList<QVariantMap> entries)
{
    if (viewerId.trimmed().isEmpty() || entries.isEmpty())
        co_return;
    // The search starts at the epoch, so entries with unreadable times cannot win. If no entry is
    // later, nothing is stored and no reload is triggered.
    const QDateTime start = auditEpoch();
    QDateTime newest = start;
    for (const QVariantMap &entry : std::as_const(entries)) {
        const QDateTime changed = _auditDate(entry.value(u"changedAt"_s));
        if (changed > newest)
            newest = changed;
    }
    if (!(newest > start))
        co_return;
    QSettings settings;
    // Milliseconds are kept because the badge compares strictly. With whole seconds, an entry
    // changed at 10:00:00.400 would be later than the stored 10:00:00 and still count as unseen.
    settings.setValue(_monitorGradeSeenKey(viewerId), newest.toUTC().toString(Qt::ISODateWithMs));
    // The sync forces the write now, so that the status read next tells whether it worked.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qDebug().noquote() << "MonitorGradeChanges: the last-seen time was not stored";
        co_return;
    }
    // Raised only after the time is stored, because listening badges read it back in response.
    SeenRevision::instance().raise();
}

QCoro::Task<QDateTime> MonitorAudit::_loadMonitorGradeLastSeen(QString viewerId)
{
    if (viewerId.trimmed().isEmpty())
        co_return auditEpoch().toUTC();
    const QSettings settings;
    const QString stored = settings.value(_monitorGradeSeenKey(viewerId)).toString();
    const std::optional<Timestamp> parsed = Timestamp::parse(stored.trimmed());
    // With no readable stored time the epoch is returned, and every entry with a later time counts
    // as new unless it lists the viewer as a reader.
    if (settings.status() != QSettings::NoError || !parsed)
        co_return auditEpoch().toUTC();
    co_return parsed->toDate().toUTC();
}

// The page that saves and the badges that count do not know each other; this single object carries
// the signal between them.
MonitorAudit::SeenRevision &MonitorAudit::SeenRevision::instance()
{
    static SeenRevision *revision = new SeenRevision; // lives as long as the process
    return *revision;
}

void MonitorAudit::SeenRevision::raise()
{
    ++m_value;
    Q_EMIT raised(m_value);
}

void MonitorAudit::AuditCardList::showMessage(const QString &text)
{
    loading->hide();
    scroll->hide();
    NorvoWidgetKit::clearLayout(list);
    // The entries and the built count are reset with the widgets. A late scroll check then finds
    // nothing to add and cannot bring old cards back behind the message.
    listedIds.clear();
    entries.clear();
    built = 0;
    message->setText(text);
    message->show();
}

// Each call rebuilds the list from its first batch, so a new snapshot also drops cards that
// scrolling had added. The result is false when the list is empty and the message stands in its
// place.
bool MonitorAudit::AuditCardList::showEntries(const QList<QueryDocumentSnapshot> &listed, const QString &emptyText)
{
    if (listed.isEmpty()) {
        showMessage(emptyText);
        return false;
    }
    loading->hide();
    NorvoWidgetKit::clearLayout(list);
    listedIds.clear();
    for (const QueryDocumentSnapshot &document : listed)
        listedIds << document.id();
    entries = listed;
    built = 0;
    // The stretch goes in before the cards, since addCards inserts in front of the last layout
    // item and relies on that item being the stretch. It also keeps a short list at the top.
    list->addStretch(1);
    addCards();
    message->hide();
    scroll->show();
    return true;
}

void MonitorAudit::AuditCardList::addCards()
{
    // With 150 entries, successive calls build up to 60, 120 and 150 cards, and a further call
    // adds none.
    const qsizetype end = std::min(entries.size(), built + kAuditCardBatch);
    for (; built < end; ++built)
        list->insertWidget(list->count() - 1, card(entries.at(built)));
}

// ---- The grade-change audit ----

MonitorGradeChangesPage::MonitorGradeChangesPage(QStringList schoolIds, QString viewerId, bool canEditMarks,
                                                 QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_viewerId(std::move(viewerId)),
      m_canEditMarks(canEditMarks)
{
    setObjectName(u"monitorGradeChangesPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"monitorGradeChanges"_s, &m_cards.loading, &m_cards.message, &m_cards.scroll,
                                                    &m_cards.list);
    // The card builder is set before the stream is connected, because the first snapshot calls it
    // through addCards.
    m_cards.card = auditGradeChangeCard;
    DovraneListPage::frame(this, u"سجل تغييرات الدرجات"_s, u"monitorGradeChanges"_s, body);

    m_editMarks = new QToolButton(this);
    m_editMarks->setObjectName(u"monitorGradeChangesEditMarks"_s);
    m_editMarks->setText(u"✎"_s);
    m_editMarks->setFont(NorvoWidgetKit::bold(m_editMarks->font(), 1.3));
    const QString tip = m_canEditMarks ? u"تعديل درجات الطلاب"_s : u"عرض درجات الطلاب"_s;
    m_editMarks->setToolTip(tip);
    m_editMarks->setAccessibleName(tip);
    m_editMarks->setAutoRaise(true);
    m_editMarks->setFixedSize(38, 38);
    // Without schools there are no marks to open; openMarksEditor checks the same condition again
    // before it pushes a page.
    m_editMarks->setEnabled(!m_schoolIds.isEmpty());
    connect(m_editMarks, &QToolButton::clicked, this, &MonitorGradeChangesPage::openMarksEditor);
    // The button joins the end of the first item in the frame's layout when that item is a box
    // layout. With another kind of layout it stays a child of the page without being placed in the
    // bar.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout()))
        bar->addWidget(m_editMarks);

    auditGrowOnScroll(m_cards.scroll, this, [this] { m_cards.addCards(); });
    // The stream follows the whole collection; entries of other schools are dropped in
    // auditEntriesOf when a snapshot is shown.
    m_stream = NorvoFirestoreCompat::instance().collection(u"grade_change_logs"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &MonitorGradeChangesPage::showSnapshot);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &MonitorGradeChangesPage::showFailure);
}

MonitorGradeChangesPage::~MonitorGradeChangesPage() = default;

void MonitorGradeChangesPage::openMarksEditor()
{
    if (m_schoolIds.isEmpty())
        return;
    // The flag is passed inverted, true for a viewer who may not edit, to match the two tooltips
    // set in the constructor. Outside a navigator the click does nothing.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(ExamCommitteeHomeLinks::committeeMarksEditorPage(m_schoolIds, !m_canEditMarks));
}

void MonitorGradeChangesPage::showFailure(const QString &message)
{
    // The message replaces cards already shown, so old entries do not stay on the screen as if
    // they were still followed. A later snapshot brings the list back.
    m_cards.showMessage(u"تعذر تحميل سجل الدرجات: "_s + message);
    Q_EMIT shown();
}

void MonitorGradeChangesPage::showSnapshot(const QuerySnapshot &snapshot)
{
    const QList<QueryDocumentSnapshot> entries = auditEntriesOf(snapshot, m_schoolIds, u"changedAt"_s);
    const bool listed = m_cards.showEntries(entries, u"لا توجد تغييرات درجات مسجلة بعد"_s);
    Q_EMIT shown();
    if (!listed)
        return;
    // Once the list is on the screen, every listed entry counts as seen by the viewer.
    QTimer::singleShot(0, this, [this, entries] { QCoro::connect(_markVisibleAsRead(entries), this, [] {}); });
}

QCoro::Task<> MonitorGradeChangesPage::_markVisibleAsRead(QList<QueryDocumentSnapshot> entries)
{
    // Each mark written changes the collection and can bring a new snapshot, which calls this
    // again. The busy flag turns such calls away while a run is under way.
    if (m_busy || m_viewerId.trimmed().isEmpty() || entries.isEmpty())
        co_return;
    QList<QueryDocumentSnapshot> pending;
    for (const QueryDocumentSnapshot &entry : std::as_const(entries)) {
        // Left out are entries already tried on this screen and those that list the viewer. If
        // none remains, the run ends without saving a time, as the badge skips entries listing the
        // viewer anyway.
        if (!m_handled.contains(entry.id()) && !auditReaders(entry.data()).contains(m_viewerId))
            pending << entry;
    }
    if (pending.isEmpty())
        co_return;
    m_busy = true;
    // Noted before the first await, so an entry whose write fails is not tried again at the next
    // snapshot.
    for (const QueryDocumentSnapshot &entry : std::as_const(pending))
        m_handled.insert(entry.id());

    // The page can be destroyed during any await below. From here on the viewer id comes from the
    // local copy, and members are touched only after self has been checked.
    QPointer self(this);
    const QString viewerId = m_viewerId;
    QList<QVariantMap> listed;
    listed.reserve(entries.size());
    // The times of all listed entries go in, not just the pending ones, since the newest entry may
    // already be marked while an older one is not.
    for (const QueryDocumentSnapshot &entry : std::as_const(entries))
        listed << entry.data();
    // The badge drops even when the marks below cannot be written.
    co_await MonitorAudit::_saveMonitorGradeLastSeen(viewerId, std::move(listed));
    if (!self)
        co_return;
    for (const QueryDocumentSnapshot &entry : std::as_const(pending)) {
        if (auditReaders(entry.data()).contains(viewerId))
            continue;
        try {
            // Awaited one after another, so the first failure ends the run before the next entry
            // is tried.
            co_await auditMarkRead(entry.reference(), viewerId);
        } catch (const std::exception &error) {
            // The rest stay handled for this screen's life; nothing is shown.
            qDebug().noquote() << "MonitorGradeChanges: read mark of" << entry.id()
                               << "not written:" << NorvoWidgetKit::errorText(error);
            if (self) {
                m_busy = false;
                Q_EMIT markingFinished();
            }
            co_return;
        }
        // Closing the page stops the remaining marks. The last-seen time is already stored by
        // then, so the badge does not count those entries again.
        if (!self)
            co_return;
    }
    m_busy = false;
    Q_EMIT markingFinished();
}

// ---- The badge ----

MonitorGradeChangesBadge::MonitorGradeChangesBadge(QStringList schoolIds, QString viewerId, QObject *parent)
    : QObject(parent), m_schoolIds(std::move(schoolIds)), m_viewerId(std::move(viewerId)),
      m_lastSeen(auditEpoch().toUTC())
{
    m_stream = NorvoFirestoreCompat::instance().collection(u"grade_change_logs"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_entries.clear();
        m_entries.reserve(snapshot.size());
        for (const QueryDocumentSnapshot &document : snapshot.documents())
            m_entries << document.data();
        recount();
    });
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "MonitorGradeChangesBadge:" << message;
        // A failed stream empties the entries, which takes the count to 0 rather than leaving an
        // old number standing.
        m_entries.clear();
        recount();
    });
    // Connected before the first load, so a time saved by an open page from now on leads to a
    // reload.
    connect(&MonitorAudit::SeenRevision::instance(), &MonitorAudit::SeenRevision::raised, this,
            &MonitorGradeChangesBadge::reloadLastSeen);
    reloadLastSeen();
    // The first count goes out from the event loop, as a live value's first does.
    QTimer::singleShot(0, this, [this] {
        // Until this point recount only updates m_count. Listeners connected right after
        // construction therefore get one first value, 0 included, and changes after that.
        m_started = true;
        Q_EMIT countChanged(m_count);
    });
}

MonitorGradeChangesBadge::~MonitorGradeChangesBadge() = default;

void MonitorGradeChangesBadge::reloadLastSeen()
{
    // Loads may overlap. If load 1 answers after load 2 has started, its number no longer matches
    // and it is dropped, so an older time cannot replace a newer one.
    const int generation = ++m_loadGeneration;
    QCoro::connect(MonitorAudit::_loadMonitorGradeLastSeen(m_viewerId), this, [this, generation](QDateTime lastSeen) {
        if (generation != m_loadGeneration)
            return; // a later reload is under way
        m_lastSeen = lastSeen;
        recount();
    });
}

// Runs after each snapshot, stream error and reload. With last seen at 10:00, entries of the
// viewer's schools at 9:50, 10:00 and 10:05 give 1, or 0 if the last lists the viewer as a reader.
void MonitorGradeChangesBadge::recount()
{
    int count = 0;
    for (const QVariantMap &entry : std::as_const(m_entries)) {
        if (!m_schoolIds.contains(RecordText::of(entry, u"schoolId"_s)))
            continue;
        // The comparison is strict because the stored time is that of the newest entry seen, which
        // must not count again.
        if (!(MonitorAudit::_auditDate(entry.value(u"changedAt"_s)).toUTC() > m_lastSeen))
            continue;
        if (!m_viewerId.isEmpty() && auditReaders(entry).contains(m_viewerId))
            continue;
        ++count;
    }
    // An unchanged count sends no signal, so the snapshots that follow each read mark do not stir
    // the badge needlessly.
    if (count == m_count)
        return;
    m_count = count;
    if (m_started)
        Q_EMIT countChanged(m_count);
}

// ---- The deleted payments ----

MonitorDeletedPaymentsPage::MonitorDeletedPaymentsPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorDeletedPaymentsPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"monitorDeletedPayments"_s, &m_cards.loading, &m_cards.message, &m_cards.scroll,
                                                    &m_cards.list);
    // The list and growth work as on the grade-change page; only the card builder, the collection
    // and the time field differ.
    m_cards.card = auditDeletedPaymentCard;
    DovraneListPage::frame(this, u"سجل حذف دفعات الطلاب"_s, u"monitorDeletedPayments"_s, body);
    auditGrowOnScroll(m_cards.scroll, this, [this] { m_cards.addCards(); });
    m_stream = NorvoFirestoreCompat::instance().collection(u"tuition_payment_deletions"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &MonitorDeletedPaymentsPage::showSnapshot);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &MonitorDeletedPaymentsPage::showFailure);
}

MonitorDeletedPaymentsPage::~MonitorDeletedPaymentsPage() = default;

void MonitorDeletedPaymentsPage::showFailure(const QString &message)
{
    m_cards.showMessage(u"تعذر تحميل السجل: "_s + message);
    Q_EMIT shown();
}

void MonitorDeletedPaymentsPage::showSnapshot(const QuerySnapshot &snapshot)
{
    // The result is not needed here, as nothing is marked as seen for deleted payments. The shown
    // signal goes out for an empty list as well.
    m_cards.showEntries(auditEntriesOf(snapshot, m_schoolIds, u"deletedAt"_s),
                        u"لا توجد عمليات حذف دفعات مسجلة ضمن مدارس المتابعة"_s);
    Q_EMIT shown();
}
