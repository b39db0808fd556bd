// The register tab: one day, school, grade and section choice, each listed student present, absent
// or excused, saved as one daily row per student; the students newly absent or excused get a push.
#include "attendance/attendance_day_picker.h"
#include "attendance/manager_general_attendance_page.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QDebug>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The order matters twice over: showStudents uses it as the order of the drop-down, and
// markAllPresent relies on present standing at index 0. loadStudents also takes it as the list of
// statuses it accepts from a stored row.
QStringList generalAttendanceStatusWords()
{
    return {ManagerGeneralAttendancePage::kPresent, ManagerGeneralAttendancePage::kAbsent,
            ManagerGeneralAttendancePage::kExcused};
}

// The user ids of the students' sign-in accounts, in list order, each once.
QStringList generalAttendanceRecipients(const QList<NorvoDoc> &students)
{
    QStringList ids;
    for (const NorvoDoc &student : students) {
        // A student without an account id is passed over, so that student's attendance is still
        // saved but brings no push.
        const QString uid = RecordText::of(student.data, u"userUid"_s).trimmed();
        if (!uid.isEmpty() && !ids.contains(uid))
            ids << uid;
    }
    return ids;
}

// One push of the type to the students' accounts, its message ending in the day key; nothing when
// none of them has an account.
QCoro::Task<> generalAttendanceSend(QString type, QString title, QString message, QList<NorvoDoc> students,
                                    QString schoolId, QString day)
{
    // The parameters are taken by value because this is a coroutine: its frame must own them while
    // it waits for the push, after the caller's temporaries are gone.
    const QStringList recipients = generalAttendanceRecipients(students);
    if (recipients.isEmpty())
        co_return;
    // The microsecond number sits between type and day, so a second save of the same day gets an
    // event id of its own. An absence on day D gives "managerAbsence_<number>_D".
    const QString eventId = type + u'_' + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + day;
    const QVariantMap data{{u"type"_s, type},
                           {u"eventId"_s, eventId},
                           {u"senderRole"_s, u"manager"_s},
                           {u"schoolId"_s, schoolId},
                           {u"date"_s, day}};
    co_await NorvoPushSender::toUsers(recipients, title, message + day + u'.', data);
}

} // namespace

// A student with no entry in m_statuses counts as present. The map therefore holds only what was
// read from stored rows or picked on screen, and save falls back to the same default.
QString ManagerGeneralAttendancePage::statusOf(const QString &studentId) const
{
    return m_statuses.value(studentId, kPresent);
}

// Builds the fixed frame once. The date card, the absent-only button and the school field stay for
// the life of the tab, while the grade, section and student parts are empty slots that the choose
// methods and redrawStudents refill.
QWidget *ManagerGeneralAttendancePage::buildRegisterTab()
{
    QVBoxLayout *column = nullptr;
    // The call hands back the scroll area and, through the pointer argument, the column inside it
    // to which everything below is added.
    QScrollArea *scroll =
        DovraneScrollList::column(u"generalAttendanceRegister"_s, QMargins(16, 12, 16, 24), 12, &column, nullptr);
    QWidget *host = column->parentWidget();

    auto *dateContent = new QWidget;
    auto *dateColumn = new QVBoxLayout(dateContent);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    dateColumn->setSpacing(4);
    QLabel *dateTitle = NorvoWidgetKit::boldLabel(u"التاريخ"_s, dateContent);
    dateTitle->setObjectName(u"generalAttendanceDateTitle"_s);
    dateColumn->addWidget(dateTitle);
    m_dateText = NorvoWidgetKit::label(dateKey(), u"generalAttendanceDateText"_s, dateContent);
    dateColumn->addWidget(m_dateText);
    // The whole card is the button: its click handler starts pickDate and lets it run on, with the
    // page as context and nothing left to do at its end.
    auto *dateCard = new DovraneWatermarkCard(dateContent, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 18,
                                              [this] { QCoro::connect(pickDate(), this, [] {}); });
    dateCard->setObjectName(u"generalAttendanceDate"_s);
    dateCard->setCursor(Qt::PointingHandCursor);
    column->addWidget(dateCard);

    auto *absentOnly = new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxWarning), u"عرض الغائبين فقط"_s, host);
    absentOnly->setObjectName(u"generalAttendanceAbsentOnly"_s);
    DovraneTheme::setVariant(absentOnly, u"outlined"_s);
    connect(absentOnly, &QPushButton::clicked, this, [this] { QCoro::connect(showAbsentStudentsOnly(), this, [] {}); });
    column->addWidget(absentOnly);

    column->addWidget(schoolField(u"generalAttendanceSchool"_s, m_schoolId,
                                  [this](QString id, QString name) { chooseSchool(id, name); }));
    // The three slots are added now, in their final order, so a field put in later appears in its
    // place and not below the stretch at the end.
    m_gradeSlot = addSlot(column);
    m_sectionSlot = addSlot(column);
    m_studentsSlot = addSlot(column);
    column->addStretch(1);
    return scroll;
}

// Changing the day keeps school, grade and section, and also the grade's students already in
// m_gradeStudents, since none of these depend on the day. Only the statuses do.
QCoro::Task<> ManagerGeneralAttendancePage::pickDate()
{
    QPointer self(this);
    const std::optional<QDate> chosen = co_await AttendanceDayPicker::pick(this, m_selectedDate);
    // The page may have been destroyed while the picker was open, so self is tested before any
    // member is touched. An empty result means that no day was chosen, and the register stays as
    // it was.
    if (!self || !chosen)
        co_return;
    m_selectedDate = *chosen;
    // Statuses are kept by student id alone, without a day. Left in place, an absence picked for
    // Monday would show up and be saved under Tuesday for each student who has no stored row on
    // Tuesday.
    m_statuses.clear();
    m_dateText->setText(dateKey());
    redrawStudents();
}

// Each choice cancels those below it: a new school drops grade, section, statuses and the cached
// students, and both lower fields. Only the grade field comes back here; chooseGrade adds the
// section field once there is a grade to ask for.
void ManagerGeneralAttendancePage::chooseSchool(const QString &schoolId, const QString &schoolName)
{
    m_schoolId = schoolId;
    m_schoolName = schoolName;
    m_gradeName.clear();
    m_sectionKey.clear();
    m_statuses.clear();
    // loadStudents prefers this cache to a query, so it must go with the school, or the students
    // of the former school would be listed under the new one.
    m_gradeStudents.reset();
    NorvoWidgetKit::clearLayout(m_gradeSlot);
    NorvoWidgetKit::clearLayout(m_sectionSlot);
    m_gradeSlot->addWidget(gradeField(u"generalAttendanceGrade"_s, m_schoolId, QString(),
                                      [this](QString name) { chooseGrade(name); }));
    // With grade and section now empty this only clears the list, but it also advances the
    // generation, so a read still running for the former school is ignored when it ends.
    redrawStudents();
}

// Works like chooseSchool one level down: section, statuses and cached students go, and a section
// field for the new grade is put in. The list stays empty until chooseSection runs.
void ManagerGeneralAttendancePage::chooseGrade(const QString &gradeName)
{
    m_gradeName = gradeName;
    m_sectionKey.clear();
    m_statuses.clear();
    m_gradeStudents.reset();
    NorvoWidgetKit::clearLayout(m_sectionSlot);
    // The field gets two callbacks. One reports the section picked, the other hands over the
    // student records of the grade, which are kept in m_gradeStudents to spare loadStudents a
    // query of its own.
    m_sectionSlot->addWidget(sectionField(
        u"generalAttendanceSection"_s, m_schoolId, m_gradeName, QString(), [this](QString key) { chooseSection(key); },
        [this](QList<NorvoDoc> students) { m_gradeStudents = std::move(students); }));
    redrawStudents();
}

// The cached students stay, because they cover the whole grade: switching sections filters the
// same records again and reads only the attendance rows anew.
void ManagerGeneralAttendancePage::chooseSection(const QString &sectionKey)
{
    m_sectionKey = sectionKey;
    m_statuses.clear();
    redrawStudents();
}

// The list of the choice, read anew; a read still under way for an earlier choice is dropped.
void ManagerGeneralAttendancePage::redrawStudents()
{
    // The number is raised before the check for an incomplete choice, so clearing a choice
    // invalidates a running read just as making a new one does.
    const int generation = ++m_listGeneration;
    // Emptied together with the visible list, so that markAllPresent finds neither students nor
    // drop-downs of the former list while the next one is loading. The statuses are not touched
    // here; each caller clears them first.
    m_students.clear();
    m_statusBoxes.clear();
    NorvoWidgetKit::clearLayout(m_studentsSlot);
    if (m_schoolId.isEmpty() || m_gradeName.isEmpty() || m_sectionKey.isEmpty())
        return;
    auto *progress = new QProgressBar;
    progress->setObjectName(u"generalAttendanceStudentsLoading"_s);
    // An equal minimum and maximum of zero turns the bar into a busy indicator without a
    // percentage, as the length of the read is unknown.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    m_studentsSlot->addWidget(progress);
    QCoro::connect(loadStudents(generation), this, [] {});
}

// The students of the choice with the statuses of the day's stored rows, so that saving a day again
// keeps what it holds. While either read fails the list is not shown and nothing can be saved.
QCoro::Task<> ManagerGeneralAttendancePage::loadStudents(int generation)
{
    QPointer self(this);
    // The choice is copied before the first wait. The members may change while the reads run, and
    // the row ids built before and after the waits must come from the same school and day.
    const QString schoolId = m_schoolId;
    const QString gradeName = m_gradeName;
    const QString sectionKey = m_sectionKey;
    const QString day = dateKey();
    QList<NorvoDoc> students;
    QHash<QString, QString> stored; // row id -> status
    try {
        QList<NorvoDoc> ofGrade;
        // The cached records are used when the section field has already delivered them. Otherwise
        // the grade's students are queried here, so the list doesn't depend on which of the two
        // comes first.
        if (m_gradeStudents) {
            ofGrade = *m_gradeStudents;
        } else {
            const QuerySnapshot listed = co_await NorvoFirestoreCompat::instance()
                                             .collection(u"students"_s)
                                             .where(u"schoolId"_s, schoolId)
                                             .where(u"gradeName"_s, gradeName)
                                             .get();
            for (const QueryDocumentSnapshot &student : listed.documents())
                ofGrade << NorvoDoc{student.id(), student.data()};
        }
        // The section is matched on the records in hand and not in the query, since the key stands
        // for a choice that matchesSectionChoice has to interpret.
        for (const NorvoDoc &student : std::as_const(ofGrade)) {
            if (matchesSectionChoice(student.data, sectionKey))
                students << student;
        }
        // The day's rows of the listed students only, by their ids.
        QStringList rowIds;
        for (const NorvoDoc &student : std::as_const(students))
            rowIds << dailyRowId(schoolId, student.id, day);
        const QVariantMap ofDay{{u"schoolId"_s, schoolId}, {u"date"_s, day}, {u"attendanceType"_s, kDailyType}};
        const QList<QVariantMap> rows = co_await NorvoDocumentStore::getMany(u"attendance"_s, rowIds, ofDay);
        for (const QVariantMap &row : rows)
            stored.insert(RecordText::documentId(row), RecordText::of(row, u"status"_s).trimmed());
    } catch (const std::exception &e) {
        qDebug().noquote() << "ManagerGeneralAttendancePage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // Both tests come before the first use of a member after the waits. If the day was changed
    // twice in quick succession, generations 5 and 6 are both reading; when 5 ends, the member
    // already holds 6 and its result is dropped.
    if (!self || generation != m_listGeneration)
        co_return;
    // Sorted by full name, with students of the same name left in the order they were read. The
    // numbers on the avatars follow this order.
    std::stable_sort(students.begin(), students.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return RecordText::of(a.data, u"fullName"_s) < RecordText::of(b.data, u"fullName"_s);
    });
    const QStringList words = generalAttendanceStatusWords();
    for (const NorvoDoc &student : std::as_const(students)) {
        const QString status = stored.value(dailyRowId(schoolId, student.id, day));
        // Only the three known words are taken over. A student with no row, or with some other
        // status, gets no entry and so appears as present through statusOf.
        if (words.contains(status))
            m_statuses.insert(student.id, status);
    }
    showStudents(std::move(students));
}

// Replaces the progress bar with the finished list. It expects m_statuses to be filled already,
// because each drop-down takes its first value from statusOf as it is built.
void ManagerGeneralAttendancePage::showStudents(QList<NorvoDoc> students)
{
    m_students = std::move(students);
    m_statusBoxes.clear();
    NorvoWidgetKit::clearLayout(m_studentsSlot);
    QWidget *host = m_studentsSlot->parentWidget();
    if (m_students.isEmpty()) {
        QLabel *text = NorvoWidgetKit::centredLabel(u"لا يوجد طلاب في هذا الاختيار"_s,
                                                    u"generalAttendanceNoStudentsText"_s, nullptr);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 18, 16, 18), Qt::white, std::nullopt, 18);
        card->setObjectName(u"generalAttendanceNoStudents"_s);
        m_studentsSlot->addWidget(card);
        // Sent for an empty list too, so a listener waiting for the list to appear is not left
        // waiting.
        emit studentsShown();
        return;
    }

    auto *allPresent = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"تحديد الكل حاضر"_s, host);
    allPresent->setObjectName(u"generalAttendanceAllPresent"_s);
    DovraneTheme::setVariant(allPresent, u"outlined"_s);
    connect(allPresent, &QPushButton::clicked, this, &ManagerGeneralAttendancePage::markAllPresent);
    m_studentsSlot->addWidget(allPresent);

    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    const QStringList words = generalAttendanceStatusWords();
    for (int i = 0; i < m_students.size(); ++i) {
        const QString id = m_students.at(i).id;
        const QString fullName = RecordText::of(m_students.at(i).data, u"fullName"_s);
        // The card is in the list before its row is filled: a widget moved into the list takes on
        // the list's style afresh, and a drop-down then builds its whole popup at once.
        auto *content = new QWidget(host);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18, {},
                                              0.035, 112, host);
        card->setObjectName(u"generalAttendanceStudent_"_s + id);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, id, fullName.isEmpty() ? u"طالب"_s : fullName,
                                                        person, i + 1, 23, false, {}, content));
        QLabel *name = NorvoWidgetKit::nameLabel(fullName, u"generalAttendanceStudentName"_s, content);
        row->addWidget(name, 1);
        auto *box = new QComboBox(content);
        box->setObjectName(u"generalAttendanceStatus_"_s + id);
        box->addItems(words);
        // The index is set before the handler is connected, and activated is emitted only for a
        // choice by the user in any case. Showing a status therefore never writes one.
        box->setCurrentIndex(words.indexOf(statusOf(id)));
        // The id and the words are captured by value because both are locals of this call, while
        // the handler lives as long as the drop-down. A pick changes only m_statuses; nothing is
        // stored before save.
        connect(box, &QComboBox::activated, this, [this, id, words](int index) {
            if (index >= 0 && index < words.size())
                m_statuses.insert(id, words.at(index));
        });
        row->addWidget(box);
        m_statusBoxes.insert(id, box);
        m_studentsSlot->addWidget(card);
    }

    m_saveButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), host);
    m_saveButton->setObjectName(u"generalAttendanceSave"_s);
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    // A layout set on the button itself places the ring inside it, pushed to the trailing end by
    // the stretch while the button draws its own text.
    auto *ringRow = new QHBoxLayout(m_saveButton);
    ringRow->setContentsMargins(12, 0, 12, 0);
    ringRow->addStretch(1);
    m_saveRing = new DovraneBusyRing(Qt::white, 18, 2.2, m_saveButton);
    m_saveRing->setObjectName(u"generalAttendanceSaveRing"_s);
    ringRow->addWidget(m_saveRing);
    // The list is passed by value at the moment of the click, so save works on the students shown
    // then, even if the list is redrawn while it waits.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(save(m_students), this, [] {}); });
    m_studentsSlot->addWidget(m_saveButton);
    // Sets the text for the first time and also covers a list redrawn during a save: the new
    // button then comes up disabled with its ring running.
    refreshSaveButton();
    emit studentsShown();
}

// Setting an index from code does not emit activated, so the map and the drop-down are each
// updated here. Changing only one would let the screen and the saved rows disagree.
void ManagerGeneralAttendancePage::markAllPresent()
{
    for (const NorvoDoc &student : std::as_const(m_students)) {
        m_statuses.insert(student.id, kPresent);
        if (QComboBox *box = m_statusBoxes.value(student.id))
            box->setCurrentIndex(0);
    }
}

void ManagerGeneralAttendancePage::refreshSaveButton()
{
    // There may be no button at this point, for instance when a save ends while another choice is
    // still loading.
    if (!m_saveButton)
        return;
    m_saveButton->setText(m_saving ? u"جاري الحفظ..."_s : u"حفظ حضور اليوم"_s);
    m_saveButton->setEnabled(!m_saving);
    if (m_saveRing)
        m_saveRing->setRunning(m_saving);
}

// Writes one row for each student passed in, whether or not the status was touched, then notifies
// those whose status turned absent or excused. To tell who that is, it reads the stored rows
// before it overwrites them.
QCoro::Task<> ManagerGeneralAttendancePage::save(QList<NorvoDoc> students)
{
    // A second call during a running save is dropped. The flag is set only after the checks below,
    // so a refused save leaves the button usable.
    if (m_saving)
        co_return;
    if (m_schoolId.isEmpty() || m_gradeName.isEmpty() || m_sectionKey.isEmpty()) {
        NorvoSnackBar::show(this, u"اختر المدرسة والصف وخيار الشعبة"_s);
        co_return;
    }
    if (students.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد طلاب"_s);
        co_return;
    }
    QPointer self(this);
    m_saving = true;
    refreshSaveButton();

    // The writes and pushes go on with these copies only.
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    const QString gradeName = m_gradeName;
    const QString day = dateKey();
    // A copy, so a drop-down changed while the save is running does not alter what is written.
    // That change waits for the next save.
    const QHash<QString, QString> statuses = m_statuses;
    QString failure;
    try {
        const CollectionReference rows = NorvoFirestoreCompat::instance().collection(u"attendance"_s);
        WriteBatch batch = NorvoFirestoreCompat::instance().batch();
        QList<NorvoDoc> newlyAbsent;
        QList<NorvoDoc> newlyExcused;
        // The day's stored rows of these students in one read, each row's status by its id.
        QStringList rowIds;
        for (const NorvoDoc &student : std::as_const(students))
            rowIds << dailyRowId(schoolId, student.id, day);
        auto reading = NorvoDocumentStore::getMany(u"attendance"_s, rowIds);
        const QList<QVariantMap> storedRows = co_await std::move(reading);
        QHash<QString, QString> storedStatuses;
        for (const QVariantMap &row : storedRows)
            storedStatuses.insert(RecordText::documentId(row), RecordText::of(row, u"status"_s).trimmed());
        for (const NorvoDoc &student : std::as_const(students)) {
            // The id is built from school, student and day, so saving a day again addresses the
            // same row instead of adding a second one that the record tab would count twice.
            const DocumentReference reference = rows.doc(dailyRowId(schoolId, student.id, day));
            const QString oldStatus = storedStatuses.value(reference.id());
            const QString newStatus = statuses.value(student.id, kPresent).trimmed();
            // Only a change of status is announced. Stored absent and saved absent again sends
            // nothing; no row or present turned absent sends the absence push; absent turned
            // excused lands in the other list and sends only the leave push.
            if (newStatus == kAbsent && oldStatus != kAbsent)
                newlyAbsent << student;
            if (newStatus == kExcused && oldStatus != kExcused)
                newlyExcused << student;
            const QVariantMap row{{u"studentId"_s, student.id},
                                  {u"studentName"_s, RecordText::of(student.data, u"fullName"_s)},
                                  {u"schoolId"_s, schoolId},
                                  {u"schoolName"_s, schoolName},
                                  {u"gradeId"_s, RecordText::of(student.data, u"gradeId"_s)},
                                  {u"gradeName"_s, gradeName},
                                  {u"sectionId"_s, RecordText::of(student.data, u"sectionId"_s)},
                                  {u"sectionName"_s, RecordText::of(student.data, u"sectionName"_s)},
                                  {u"date"_s, day},
                                  {u"status"_s, newStatus},
                                  {u"attendanceType"_s, kDailyType},
                                  {u"source"_s, u"manager"_s},
                                  {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
            batch.set(reference, row, SetOptions{true});
        }
        // The pushes wait for the commit, so a failed write ends in the catch block and no student
        // is told of an absence that was not stored.
        co_await batch.commit();
        // After the commit a failed push leaves the rows saved; a failed absence push skips the other.
        co_await generalAttendanceSend(u"managerAbsence"_s, u"تنبيه غياب"_s,
                                       u"تم تسجيل غيابك من إدارة المدرسة ليوم "_s, newlyAbsent, schoolId, day);
        co_await generalAttendanceSend(u"managerLeave"_s, u"تم تسجيل إجازة"_s,
                                       u"تم تسجيل إجازة لك من إدارة المدرسة ليوم "_s, newlyExcused, schoolId, day);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerGeneralAttendancePage:" << failure;
    }
    // The rows are written even if the page has been closed meanwhile, but from here on members
    // and widgets are used, so the coroutine must stop if the page is gone.
    if (!self)
        co_return;
    NorvoSnackBar::show(this, failure.isEmpty() ? u"تم حفظ حضور اليوم بالكامل"_s : u"حدث خطأ أثناء الحفظ: "_s + failure);
    m_saving = false;
    refreshSaveButton();
    // Comes last, after success and failure alike, so a listener finds the button enabled again.
    emit saveEnded();
}
