/*
 * Lets a manager write a notice and send it either to one student, picked through school, grade,
 * section and student drop-downs, or to all students. Each drop-down reports the user's pick to
 * the page, which stores it, clears what lies below it and writes the value back into the
 * drop-down so that later live lists select it again. Sending stores records in the notifications
 * collection first and then sends pushes to the accounts found. m_sending bars a second send while
 * one runs, and the coroutines check that the page still exists after waiting before they touch
 * its members.
 */
#include "student_records/manager_student_notice_page.h"

#include "dovrane_theme.h"
#include "plans/notice_record.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_notice_target_switch.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A section name that counts as no section at all. _sectionEntryOf and _matchesSelectedSection
// both test for it, so that the entry offered and the students it selects agree.
const QString noticeUnnamedSection = u"غير محدد"_s;
// Start of a named section's key, which reads section:id:name. _sectionEntryOf builds the key and
// _matchesSelectedSection takes it apart, so a change of format has to be made in both.
const QString noticeSectionPrefix = u"section:"_s;
// The push function takes at most this many recipients a request.
constexpr qsizetype noticePushRecipientsPerRequest = 2000;

QIcon noticeMegaphoneIcon(const QWidget *owner)
{
    return owner->style()->standardIcon(QStyle::SP_MediaVolume);
}

QString noticeSenderTitle(const QString &senderName)
{
    return u"تبليغ من إدارة المدرسة - "_s + senderName;
}

// The student's field as text, or the fallback when the student has none.
QString noticeFieldOr(const QVariantMap &student, const QString &key, const QString &fallback)
{
    const QString value = RecordText::of(student, key);
    // A value of nothing but spaces counts as absent. A value that is present comes back
    // untrimmed.
    return value.trimmed().isEmpty() ? fallback : value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The four choices: a labelled drop-down fed by a live query, with a thin progress bar until its
// first list has arrived. The current value shows only while it is among the entries.

class _NoticeSelector : public QWidget
{
public:
    // The range 0 to 0 makes the bar a busy indicator without a percentage. The box is read
    // through QComboBox::activated, which fires on the user's own picks and not when the code
    // changes the index, so refilling the list never reports a choice.
    _NoticeSelector(const QString &title, const QString &objectName)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_box = new QComboBox(this);
        m_box->setObjectName(objectName);
        m_box->setPlaceholderText(title);
        m_box->setLayoutDirection(Qt::RightToLeft);
        column->addWidget(NorvoWidgetKit::fieldLabel(title, m_box, this));
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(objectName + u"Loading"_s);
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setMaximumHeight(3);
        column->addWidget(m_progress);
        column->addWidget(m_box);
        connect(m_box, &QComboBox::activated, this, [this](int index) { activated(m_box->itemData(index).toString()); });
    }

    // Remembers the value and selects it again in the entries already at hand, without waiting for
    // a new list. The user's pick alone does not change m_chosen: the page has to call this after
    // storing a choice, or the next live list would fall back to the earlier value.
    void setChosen(const QString &value)
    {
        m_chosen = value;
        fill(m_entries);
    }

protected:
    virtual void activated(const QString &value) = 0;

    // Called from the constructors of the subclasses, once their own members are set, because a
    // list arriving here goes straight to their listed(). Keeping the shared pointer holds the
    // stream alive as long as the drop-down.
    void watch(const QSharedPointer<QuerySnapshotStream> &stream)
    {
        m_stream = stream;
        connect(stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
            m_progress->hide();
            listed(snapshot);
        });
        connect(stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
            // An error is logged and ends the busy display. The entries from the last good list
            // stay in the box.
            qDebug().noquote() << "ManagerStudentNoticePage:" << message;
            m_progress->hide();
        });
    }

    virtual void listed(const QuerySnapshot &snapshot) = 0;

    // Entries: value and label.
    void fill(const QList<std::pair<QString, QString>> &entries)
    {
        // setChosen passes m_entries itself, and assigning a QList to itself leaves it unchanged.
        // The copy is kept so that a later choice can be shown without a new snapshot.
        m_entries = entries;
        // Clearing and filling move the current index several times, and the blocker keeps the box
        // from signalling these passing states.
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        int current = -1;
        for (const auto &[value, label] : entries) {
            // The first entry with the chosen value wins, and an empty choice matches nothing. The
            // count before addItem is the index the entry is about to get.
            if (current < 0 && !m_chosen.isEmpty() && value == m_chosen)
                current = m_box->count();
            m_box->addItem(label, value);
        }
        // With no match this is -1, which shows the placeholder title instead of the first entry.
        m_box->setCurrentIndex(current);
    }

    QString m_chosen;
    QComboBox *m_box = nullptr;

private:
    QProgressBar *m_progress = nullptr;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QList<std::pair<QString, QString>> m_entries;
};

// Offers the schools the manager may choose, labelled by name with the document id as value. It
// passes both to the page, since the name is needed later for the notification record.
class _NoticeSchoolSelector : public _NoticeSelector
{
public:
    _NoticeSchoolSelector(QStringList allowed, QString chosenId, std::function<void(QString, QString)> onChange)
        : _NoticeSelector(u"المدرسة"_s, u"noticeSchool"_s), m_allowed(std::move(allowed)), m_onChange(std::move(onChange))
    {
        // Set before watch(), so that the first list already finds the current school among its
        // entries. The other drop-downs keep the same order.
        m_chosen = std::move(chosenId);
        watch(NorvoFirestoreCompat::instance().collection(u"schools"_s).snapshots());
    }

protected:
    void listed(const QuerySnapshot &snapshot) override
    {
        const QSet<QString> allowed(m_allowed.cbegin(), m_allowed.cend());
        QList<std::pair<QString, QString>> schools;
        // Emptied with each list, so that the names match the entries on offer and a renamed or
        // removed school leaves nothing behind.
        m_names.clear();
        for (const QueryDocumentSnapshot &school : snapshot.documents()) {
            // An empty list of allowed ids means no restriction, and every school is offered.
            if (!allowed.isEmpty() && !allowed.contains(school.id()))
                continue;
            const QString name = RecordText::of(school.data(), u"name"_s);
            schools.append({school.id(), name});
            m_names.insert(school.id(), name);
        }
        // Compares plain QString values, not by the rules of a locale. Schools of equal name keep
        // the order of the snapshot.
        std::stable_sort(schools.begin(), schools.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        fill(schools);
    }

    void activated(const QString &value) override { m_onChange(value, m_names.value(value)); }

private:
    const QStringList m_allowed;
    const std::function<void(QString, QString)> m_onChange;
    QHash<QString, QString> m_names;
};

// Derives the grades from the records of the school's students, so a grade appears once a student
// has it and goes when the last one leaves. The grade name serves as both value and label.
class _NoticeGradeSelector : public _NoticeSelector
{
public:
    _NoticeGradeSelector(QString schoolId, QString chosenGrade, std::function<void(QString)> onChange)
        : _NoticeSelector(u"الصف"_s, u"noticeGrade"_s), m_onChange(std::move(onChange))
    {
        m_chosen = std::move(chosenGrade);
        watch(NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schoolId).snapshots());
    }

protected:
    void listed(const QuerySnapshot &snapshot) override
    {
        QStringList grades;
        QSet<QString> seen;
        for (const QueryDocumentSnapshot &student : snapshot.documents()) {
            const QString grade = RecordText::of(student.data(), u"gradeName"_s).trimmed();
            // Students without a grade add no entry, and the set keeps each grade to one entry
            // however many students share it.
            if (!grade.isEmpty() && !seen.contains(grade)) {
                seen.insert(grade);
                grades.append(grade);
            }
        }
        std::sort(grades.begin(), grades.end());
        QList<std::pair<QString, QString>> entries;
        for (const QString &grade : std::as_const(grades))
            entries.append({grade, grade});
        fill(entries);
    }

    void activated(const QString &value) override { m_onChange(value); }

private:
    const std::function<void(QString)> m_onChange;
};

// Offers the sections found among the grade's students, after an entry for the whole grade. Its
// values are the keys made by _sectionEntryOf, which the student choice uses as its filter.
class _NoticeSectionSelector : public _NoticeSelector
{
public:
    // The stream of the grade's students, shared with the student choice.
    _NoticeSectionSelector(QSharedPointer<QuerySnapshotStream> gradeStudents, QString chosenKey,
                           std::function<void(QString)> onChange)
        : _NoticeSelector(u"الشعبة"_s, u"noticeSection"_s), m_onChange(std::move(onChange))
    {
        m_chosen = std::move(chosenKey);
        watch(gradeStudents);
    }

    // Selecting an unknown or empty key leaves the box without a current entry, so showKey() has
    // to follow. listed() does the same after each refill.
    void setChosenKey(const QString &key)
    {
        setChosen(key);
        showKey();
    }

protected:
    void listed(const QuerySnapshot &snapshot) override
    {
        QList<QVariantMap> students;
        for (const QueryDocumentSnapshot &student : snapshot.documents())
            students.append(student.data());
        fill(ManagerStudentNoticePage::_sectionEntries(students));
        showKey();
    }

    void activated(const QString &value) override { m_onChange(value); }

private:
    // A key that is not among the entries shows every student of the grade.
    void showKey()
    {
        // Index 0 is the whole-grade entry that _sectionEntries puts first. This agrees with
        // _matchesSelectedSection, which lets every student through on an empty key. Before the
        // first list the box has no entries and stays as it is.
        if (m_box->currentIndex() < 0 && m_box->count() > 0) {
            const QSignalBlocker blocker(m_box);
            m_box->setCurrentIndex(0);
        }
    }

    const std::function<void(QString)> m_onChange;
};

// Keeps all the grade's student documents and shows those of the current section. A change of
// section is therefore a local filter and needs no new query.
class _NoticeStudentSelector : public _NoticeSelector
{
public:
    _NoticeStudentSelector(QSharedPointer<QuerySnapshotStream> gradeStudents, QString sectionKey, QString chosenId,
                           std::function<void(std::optional<QueryDocumentSnapshot>)> onChange)
        : _NoticeSelector(u"الطالب"_s, u"noticeStudent"_s), m_sectionKey(std::move(sectionKey)),
          m_onChange(std::move(onChange))
    {
        m_chosen = std::move(chosenId);
        watch(gradeStudents);
    }

    void setSectionKey(const QString &key)
    {
        m_sectionKey = key;
        // The earlier student may lie outside the new section, so the choice is dropped here just
        // as chooseSection drops it in the page.
        m_chosen.clear();
        showStudents();
    }

protected:
    void listed(const QuerySnapshot &snapshot) override
    {
        m_students = snapshot.documents();
        showStudents();
    }

    void activated(const QString &value) override
    {
        // The box holds ids alone, while the page needs the whole document to fill the
        // notification record. An id no longer in the latest list is reported as no student.
        for (const QueryDocumentSnapshot &student : std::as_const(m_students)) {
            if (student.id() == value) {
                m_onChange(student);
                return;
            }
        }
        m_onChange(std::nullopt);
    }

private:
    void showStudents()
    {
        QList<std::pair<QString, QString>> entries;
        for (const QueryDocumentSnapshot &student : std::as_const(m_students)) {
            const QVariantMap data = student.data();
            if (ManagerStudentNoticePage::_matchesSelectedSection(data, m_sectionKey))
                entries.append({student.id(), RecordText::of(data, u"fullName"_s)});
        }
        // Sorted by full name. Students of the same name remain separate entries, told apart by
        // their ids.
        std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        fill(entries);
    }

    QString m_sectionKey;
    const std::function<void(std::optional<QueryDocumentSnapshot>)> m_onChange;
    QList<QueryDocumentSnapshot> m_students;
};

// ---------------------------------------------------------------------------------------------
// The rules

std::pair<QString, QString> ManagerStudentNoticePage::_sectionEntryOf(const QVariantMap &student)
{
    const QString id = RecordText::of(student, u"sectionId"_s).trimmed();
    const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
    // The name decides: a student with a section id but a blank or unspecified name still goes
    // under the entry for no section.
    if (name.isEmpty() || name == noticeUnnamedSection)
        return {kNoSectionKey, u"بدون شعبة"_s};
    // For example, id 12 and name A give the key section:12:A with the label A. A student without
    // an id gives section::A.
    return {noticeSectionPrefix + id + u':' + name, name};
}

QList<std::pair<QString, QString>> ManagerStudentNoticePage::_sectionEntries(const QList<QVariantMap> &students)
{
    QList<std::pair<QString, QString>> entries;
    QSet<QString> keys;
    for (const QVariantMap &student : students) {
        auto entry = _sectionEntryOf(student);
        // The key holds id and name together, so two ids sharing a name give two entries with the
        // same label. The first student with a key supplies its entry.
        if (keys.contains(entry.first))
            continue;
        keys.insert(entry.first);
        entries.append(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    // Added after the sort so that it stays at index 0, where showKey() looks for it. With no
    // students it is the sole entry.
    entries.prepend({kAllGradeKey, u"كل طلاب الصف"_s});
    return entries;
}

bool ManagerStudentNoticePage::_matchesSelectedSection(const QVariantMap &student, const QString &sectionKey)
{
    // An empty key is the state before a section is chosen and means the whole grade, as does the
    // explicit key.
    if (sectionKey.isEmpty() || sectionKey == kAllGradeKey)
        return true;
    const QString sectionId = RecordText::of(student, u"sectionId"_s).trimmed();
    const QString sectionName = RecordText::of(student, u"sectionName"_s).trimmed();
    // The same test as in _sectionEntryOf, so that the entry for no section lists the students it
    // was made for.
    if (sectionKey == kNoSectionKey)
        return sectionName.isEmpty() || sectionName == noticeUnnamedSection;
    // A key of an unknown form filters nothing out.
    if (!sectionKey.startsWith(noticeSectionPrefix))
        return true;
    // The name may hold ":" itself: everything after the id is the name.
    const QStringList pieces = sectionKey.split(u':');
    // For example, section:12:A:B splits into section, 12, A and B, which gives the id 12 and the
    // name A:B. For section::A the id is empty and the name alone can match.
    const QString id = pieces.size() >= 2 ? pieces.at(1) : QString();
    const QString name = pieces.size() >= 3 ? pieces.mid(2).join(u':') : QString();
    // Either part is enough. With the key section:12:A, a student with id 12 matches whatever the
    // section name, and so does a student with another id whose section is named A. The checks for
    // empty parts stop a missing id or name from matching students who also lack it.
    if (!id.isEmpty() && id == sectionId)
        return true;
    return !name.isEmpty() && name == sectionName;
}

QList<QueryDocumentSnapshot> ManagerStudentNoticePage::_recipientsOf(const QList<QueryDocumentSnapshot> &students)
{
    return NoticeRecord::distinctRecipients(students);
}

// ---------------------------------------------------------------------------------------------
// The screen

ManagerStudentNoticePage::ManagerStudentNoticePage(QStringList schoolIds, QString senderName, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_senderName(std::move(senderName))
{
    setObjectName(u"managerStudentNoticePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("schoolIds", m_schoolIds);
    setProperty("senderName", m_senderName);
    // showTarget() uses the switch, the text boxes, the button and the progress bar, so the
    // widgets have to exist first.
    buildUi();
    showTarget();
}

ManagerStudentNoticePage::~ManagerStudentNoticePage() = default;

void ManagerStudentNoticePage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"إشعارات الطلاب"_s, u"managerStudentNotice"_s);

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"noticeContent"_s, QMargins(16, 8, 16, 16), 14, &column);
    QWidget *host = column->parentWidget();

    auto *targetSwitch = new DovraneNoticeTargetSwitch(
        {{int(_NoticeTarget::oneStudent), u"طالب واحد"_s, TransportNumberedPhotoAvatar::personIcon(),
          u"noticeTargetOne"_s},
         {int(_NoticeTarget::allStudents), u"جميع الطلاب"_s, style()->standardIcon(QStyle::SP_DirHomeIcon),
          u"noticeTargetAll"_s}},
        int(m_target), host, this);
    m_targetSwitch = targetSwitch;
    // The handler takes a list of targets, so the clicked id is wrapped in a list of one. The ids
    // are the enum values given to the switch above.
    connect(m_targetSwitch, &QButtonGroup::idClicked, this,
            [this](int id) { _changeTarget({static_cast<_NoticeTarget>(id)}); });
    column->addLayout(targetSwitch->row());

    auto *info = new QWidget;
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(10);
    auto *megaphone = new QLabel(info);
    megaphone->setPixmap(noticeMegaphoneIcon(this).pixmap(22, 22));
    infoRow->addWidget(megaphone, 0, Qt::AlignTop);
    infoRow->addWidget(NorvoWidgetKit::label(u"سيصل الإشعار إلى جميع الطلاب في المدارس والصفوف والشعب."_s,
                                             u"noticeAllInfoText"_s, info),
                       1);
    m_allInfo = new DovraneWatermarkCard(info, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    m_allInfo->setObjectName(u"noticeAllInfo"_s);
    column->addWidget(m_allInfo);

    m_selectorsHost = new QWidget(host);
    m_selectorsHost->setObjectName(u"noticeSelectors"_s);
    m_selectorsHost->setAttribute(Qt::WA_TranslucentBackground);
    m_selectorsColumn = new QVBoxLayout(m_selectorsHost);
    m_selectorsColumn->setContentsMargins(0, 0, 0, 0);
    m_selectorsColumn->setSpacing(10);
    column->addWidget(m_selectorsHost);

    m_title = new QLineEdit(host);
    m_title->setObjectName(u"noticeTitle"_s);
    m_title->setPlaceholderText(u"عنوان الإشعار"_s);
    NorvoWidgetKit::setUpTextBox(m_title);
    m_title->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::LeadingPosition);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"عنوان الإشعار"_s, m_title, host));
    column->addWidget(m_title);

    m_text = new QPlainTextEdit(host);
    m_text->setObjectName(u"noticeText"_s);
    m_text->setPlaceholderText(u"نص الإشعار"_s);
    NorvoWidgetKit::setUpTextBox(m_text, 3, 6);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"نص الإشعار"_s, m_text, host));
    column->addWidget(m_text);

    m_sendButton = new QPushButton(host);
    m_sendButton->setObjectName(u"noticeSend"_s);
    DovraneTheme::setVariant(m_sendButton, u"filled"_s);
    // The click starts the coroutine, and this is the context of the empty continuation. The
    // sending methods report the outcome themselves, so nothing is left to do here.
    connect(m_sendButton, &QPushButton::clicked, this, [this] { QCoro::connect(_send(), this, [] {}); });
    column->addWidget(m_sendButton);
    m_sendProgress = new QProgressBar(host);
    m_sendProgress->setObjectName(u"noticeSendProgress"_s);
    m_sendProgress->setRange(0, 0);
    m_sendProgress->setTextVisible(false);
    m_sendProgress->setMaximumHeight(4);
    m_sendProgress->hide();
    column->addWidget(m_sendProgress);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

void ManagerStudentNoticePage::_changeTarget(const QList<_NoticeTarget> &chosen)
{
    // An empty selection keeps the current target. During a send the target must not change, since
    // setSending takes the button's text from it.
    if (chosen.isEmpty() || m_sending)
        return;
    m_target = chosen.first();
    // Moving to all students forgets the whole chain of choices, so a return to one student begins
    // again with the school alone.
    if (m_target == _NoticeTarget::allStudents) {
        m_schoolId.clear();
        m_schoolName.clear();
        m_grade.clear();
        clearSectionAndStudent();
    }
    showTarget();
}

void ManagerStudentNoticePage::showTarget()
{
    // setChecked does not raise idClicked, so showing the state does not lead back into
    // _changeTarget.
    if (QAbstractButton *button = m_targetSwitch->button(int(m_target)))
        button->setChecked(true);
    const bool all = m_target == _NoticeTarget::allStudents;
    m_allInfo->setVisible(all);
    m_selectorsHost->setVisible(!all);
    rebuildSelectors();
    // Passes the current state through unchanged, to bring the send button's text and icon in line
    // with the target.
    setSending(m_sending);
}

// Each choice exists once the one above it is made; a choice made again replaces those below it.
void ManagerStudentNoticePage::rebuildSelectors()
{
    // Deleting the widget also takes it out of the column. The pointer is set to null because the
    // steps below create a drop-down where they find none.
    const auto drop = [](auto *&selector) {
        delete selector;
        selector = nullptr;
    };
    const bool one = m_target == _NoticeTarget::oneStudent;
    if (!one)
        drop(m_schoolSelector);
    else if (!m_schoolSelector) {
        // The callback holds a QPointer, so a pick that comes after the page is gone does nothing.
        // The other drop-downs are wired the same way.
        QPointer self(this);
        m_schoolSelector = new _NoticeSchoolSelector(m_schoolIds, m_schoolId, [self](QString id, QString name) {
            if (self)
                self->chooseSchool(id, name);
        });
        m_selectorsColumn->addWidget(m_schoolSelector);
    }
    if (!one || m_schoolId.isEmpty())
        drop(m_gradeSelector);
    // The section and student choices share one stream and one query, so they are dropped and
    // created as a pair.
    if (!one || m_schoolId.isEmpty() || m_grade.isEmpty()) {
        drop(m_sectionSelector);
        drop(m_studentSelector);
    }
    if (one && !m_schoolId.isEmpty() && !m_gradeSelector) {
        QPointer self(this);
        m_gradeSelector = new _NoticeGradeSelector(m_schoolId, m_grade, [self](QString grade) {
            if (self)
                self->chooseGrade(grade);
        });
        // Appending gives the right order on screen because a lower drop-down is never kept when
        // one above it is replaced. Keeping one would leave the new widget below it.
        m_selectorsColumn->addWidget(m_gradeSelector);
    }
    if (one && !m_schoolId.isEmpty() && !m_grade.isEmpty() && !m_sectionSelector) {
        QPointer self(this);
        // One live query on school and grade feeds both drop-downs. Each keeps its own shared
        // pointer, so the stream outlives this local variable.
        const auto students = NorvoFirestoreCompat::instance()
                                  .collection(u"students"_s)
                                  .where(u"schoolId"_s, m_schoolId)
                                  .where(u"gradeName"_s, m_grade)
                                  .snapshots();
        m_sectionSelector = new _NoticeSectionSelector(students, m_sectionKey, [self](QString key) {
            if (self)
                self->chooseSection(key);
        });
        m_studentSelector = new _NoticeStudentSelector(students, m_sectionKey, m_studentId,
                                                       [self](std::optional<QueryDocumentSnapshot> student) {
                                                           if (self)
                                                               self->chooseStudent(student);
                                                       });
        m_selectorsColumn->addWidget(m_sectionSelector);
        m_selectorsColumn->addWidget(m_studentSelector);
    }
}

void ManagerStudentNoticePage::chooseSchool(const QString &id, const QString &name)
{
    m_schoolId = id;
    m_schoolName = name;
    // The grade and all below it belong to the old school. With the grade empty,
    // rebuildSelectors() also removes the section and student drop-downs.
    m_grade.clear();
    clearSectionAndStudent();
    m_schoolSelector->setChosen(id);
    // A new school: the choices below it start again.
    delete m_gradeSelector;
    // rebuildSelectors() creates a grade choice only when this pointer is null, and the new one
    // has to query the new school.
    m_gradeSelector = nullptr;
    rebuildSelectors();
}

void ManagerStudentNoticePage::chooseGrade(const QString &grade)
{
    m_grade = grade;
    clearSectionAndStudent();
    // The grade drop-down itself stays, since this call comes from its own callback. Only the two
    // below it, whose query depends on the grade, are replaced.
    m_gradeSelector->setChosen(grade);
    delete m_sectionSelector;
    m_sectionSelector = nullptr;
    delete m_studentSelector;
    m_studentSelector = nullptr;
    rebuildSelectors();
}

void ManagerStudentNoticePage::clearSectionAndStudent()
{
    m_sectionKey.clear();
    m_studentId.clear();
    m_studentData.clear();
}

// The section narrows the list already loaded for the grade, so both drop-downs stay and are
// updated in place. The chosen student is cleared in the page here and in the student drop-down by
// setSectionKey.
void ManagerStudentNoticePage::chooseSection(const QString &key)
{
    m_sectionKey = key;
    m_studentId.clear();
    m_studentData.clear();
    m_sectionSelector->setChosenKey(key);
    m_studentSelector->setSectionKey(key);
}

void ManagerStudentNoticePage::chooseStudent(const std::optional<QueryDocumentSnapshot> &student)
{
    m_studentId = student ? student->id() : QString();
    // A copy of the record as it was when chosen. The notification is filled from this copy, and a
    // later snapshot does not change it.
    m_studentData = student ? student->data() : QVariantMap();
    m_studentSelector->setChosen(m_studentId);
}

// Sets the flag and brings the controls in line with it. The drop-downs stay enabled, so a choice
// can change during a send, which is why _sendToOneStudent copies what it needs before it first
// waits.
void ManagerStudentNoticePage::setSending(bool sending)
{
    m_sending = sending;
    for (QAbstractButton *button : m_targetSwitch->buttons())
        button->setEnabled(!sending);
    m_title->setEnabled(!sending);
    m_text->setEnabled(!sending);
    m_sendButton->setEnabled(!sending);
    m_sendProgress->setVisible(sending);
    if (sending) {
        m_sendButton->setIcon({});
        m_sendButton->setText(u"جاري الإرسال..."_s);
    } else if (m_target == _NoticeTarget::allStudents) {
        m_sendButton->setIcon(noticeMegaphoneIcon(this));
        m_sendButton->setText(u"إرسال إلى جميع الطلاب"_s);
    } else {
        m_sendButton->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
        m_sendButton->setText(u"إرسال إلى الطالب"_s);
    }
}

void ManagerStudentNoticePage::say(const QString &text)
{
    // A message is dropped when the page is not on screen, for instance when a send ends after the
    // user has moved on.
    if (isVisible())
        NorvoSnackBar::show(this, text);
}

QCoro::Task<> ManagerStudentNoticePage::_send()
{
    if (m_sending)
        co_return;
    // Both texts are trimmed, so input of nothing but spaces is refused like empty input, and the
    // trimmed form is what gets sent.
    const QString title = m_title->text().trimmed();
    const QString text = m_text->toPlainText().trimmed();
    if (title.isEmpty() || text.isEmpty()) {
        say(u"اكتب عنوان الإشعار ونص الرسالة"_s);
        co_return;
    }
    if (m_target == _NoticeTarget::oneStudent)
        co_await _sendToOneStudent(text, title);
    else
        co_await _sendToAllStudents(text, title);
}

// The texts are taken by value because the coroutine needs them after it has been suspended. The
// body comes before the title, and as both are QString the compiler would not notice a swap.
QCoro::Task<> ManagerStudentNoticePage::_sendToOneStudent(QString text, QString title)
{
    if (m_studentId.isEmpty()) {
        say(u"اختر الطالب أولاً"_s);
        co_return;
    }
    QPointer self(this);
    setSending(true);
    const QVariantMap student = m_studentData;
    const QString studentId = m_studentId;
    const QString userUid = RecordText::of(student, u"userUid"_s).trimmed();
    // The id joins the stored record with its push, as both carry it. With the clock at 1000 and
    // the student s1 it reads managerNotice_1000_s1.
    const QString eventId =
        u"managerNotice_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + studentId;
    const QString noticeTitle = noticeSenderTitle(m_senderName);
    // The notification's own title names the sender, so the typed title moves to the front of the
    // message: Trip and Bring lunch become Trip: Bring lunch. The typed title is also stored apart
    // as originalTitle.
    const QString message = title + u": "_s + text;
    // The student's own value comes first, and the school chosen on the page fills in when the
    // record has none. The school and grade names below follow the same rule.
    const QString schoolId = noticeFieldOr(student, u"schoolId"_s, m_schoolId);
    const QVariantMap record{
        {u"studentId"_s, studentId},
        {u"userUid"_s, userUid},
        {u"studentName"_s, RecordText::of(student, u"fullName"_s)},
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, noticeFieldOr(student, u"schoolName"_s, m_schoolName)},
        {u"gradeName"_s, noticeFieldOr(student, u"gradeName"_s, m_grade)},
        {u"sectionId"_s, RecordText::of(student, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(student, u"sectionName"_s)},
        {u"title"_s, noticeTitle},
        {u"message"_s, message},
        {u"originalTitle"_s, title},
        {u"type"_s, u"managerNotice"_s},
        {u"eventId"_s, eventId},
        {u"targetType"_s, u"oneStudent"_s},
        {u"sentByUid"_s, NorvoDocumentStore::currentUserId()},
        {u"sentByName"_s, m_senderName},
        {u"senderRole"_s, u"manager"_s},
        {u"isRead"_s, false},
        {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    // Keeps the error until after the check on the page, so that success and failure pass through
    // the same steps before any member is used.
    QString failure;
    try {
        co_await NorvoFirestoreCompat::instance().collection(u"notifications"_s).add(record);
        // The record is written first and does not depend on an account. A student without a
        // userUid gets the stored notice and no push.
        if (!userUid.isEmpty()) {
            const QVariantMap data{{u"type"_s, u"managerNotice"_s}, {u"eventId"_s, eventId},
                                   {u"senderRole"_s, u"manager"_s}, {u"targetType"_s, u"oneStudent"_s},
                                   {u"studentId"_s, studentId},     {u"schoolId"_s, schoolId}};
            co_await NorvoPushSender::toUser(userUid, noticeTitle, message, data);
        }
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    // The page may have been destroyed during either wait, so no member may be used before this
    // check.
    if (!self)
        co_return;
    setSending(false);
    if (!failure.isEmpty()) {
        say(u"حدث خطأ أثناء الإرسال: "_s + failure);
        co_return;
    }
    // The texts are cleared on success alone, so after an error they are still there. The chosen
    // student stays selected for a further notice.
    m_title->clear();
    m_text->clear();
    say(u"تم إرسال الإشعار إلى الطالب"_s);
}

QCoro::Task<bool> ManagerStudentNoticePage::_confirmSendToAll()
{
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"noticeConfirmCancel"_s},
        NorvoDialogs::Button{u"إرسال للجميع"_s, true, noticeMegaphoneIcon(this), true, false, u"noticeConfirmSend"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(this, u"تأكيد الإرسال الجماعي"_s,
                                                       u"سيصل هذا الإشعار إلى جميع طلاب المنصة. هل تريد المتابعة؟"_s,
                                                       buttons, u"noticeConfirmAll"_s);
    // An answer without a value converts to false, so the send needs an explicit yes.
    co_return answer.toBool();
}

QCoro::Task<> ManagerStudentNoticePage::_sendToAllStudents(QString text, QString title)
{
    QPointer self(this);
    const bool confirmed = co_await _confirmSendToAll();
    // m_sending is not yet set while the question is open, so it is checked again here in case
    // another send has begun meanwhile.
    if (!self || !confirmed || m_sending)
        co_return;
    setSending(true);
    // Copied because the loop below runs across many waits and may go on after the page is gone.
    // For the same reason it counts in local variables.
    const QString senderName = m_senderName;
    QString failure;
    qsizetype written = 0;
    // Sets an empty list of recipients apart from an error, since it gets a message of its own
    // after the check on the page.
    bool none = false;
    try {
        // Reads the whole students collection, not narrowed by m_schoolIds, in line with the
        // question just confirmed, which speaks of all students of the platform.
        const QuerySnapshot students = co_await NorvoFirestoreCompat::instance().collection(u"students"_s).get();
        const QList<QueryDocumentSnapshot> recipients = _recipientsOf(students.documents());
        if (recipients.isEmpty()) {
            none = true;
        } else {
            const QString noticeTitle = noticeSenderTitle(senderName);
            const QString message = title + u": "_s + text;
            // One id for the whole send, shared by every student's record and by the pushes.
            const QString eventId = u"managerNoticeAll_"_s + QString::number(NorvoClock::uniqueMicroseconds());
            const QString sentBy = NorvoDocumentStore::currentUserId();
            const CollectionReference notifications = NorvoFirestoreCompat::instance().collection(u"notifications"_s);
            QStringList uids;
            QSet<QString> seenUids;
            // Each batch is committed before the next is built. With 5 recipients and a batch size
            // of 2, the ranges are 0 to 1, 2 to 3, and 4 alone. If a commit fails, the batches
            // before it remain stored and the pushes are not reached.
            for (qsizetype start = 0; start < recipients.size(); start += kBatchSize) {
                WriteBatch batch = NorvoFirestoreCompat::instance().batch();
                const qsizetype end = std::min<qsizetype>(recipients.size(), start + kBatchSize);
                for (qsizetype i = start; i < end; ++i) {
                    const QueryDocumentSnapshot &student = recipients.at(i);
                    const QVariantMap data = student.data();
                    // No choices on the page apply to this target, so the fields come from the
                    // student's own document without the fallbacks used for one student.
                    const QVariantMap record{
                        {u"studentId"_s, student.id()},
                        {u"userUid"_s, RecordText::of(data, u"userUid"_s)},
                        {u"studentName"_s, RecordText::of(data, u"fullName"_s)},
                        {u"schoolId"_s, RecordText::of(data, u"schoolId"_s)},
                        {u"schoolName"_s, RecordText::of(data, u"schoolName"_s)},
                        {u"gradeName"_s, RecordText::of(data, u"gradeName"_s)},
                        {u"sectionId"_s, RecordText::of(data, u"sectionId"_s)},
                        {u"sectionName"_s, RecordText::of(data, u"sectionName"_s)},
                        {u"title"_s, noticeTitle},
                        {u"message"_s, message},
                        {u"originalTitle"_s, title},
                        {u"type"_s, u"managerNotice"_s},
                        {u"eventId"_s, eventId},
                        {u"targetType"_s, u"allStudents"_s},
                        {u"sentByUid"_s, sentBy},
                        {u"sentByName"_s, senderName},
                        {u"senderRole"_s, u"manager"_s},
                        {u"isRead"_s, false},
                        {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
                    };
                    // doc() takes a new microsecond id each time, never one of this process before.
                    batch.set(notifications.doc(), record);
                    const QString uid = RecordText::of(data, u"userUid"_s).trimmed();
                    // Students who share an account each get a record, but the account is listed
                    // once for the push. Students without an account are left out of the list.
                    if (!uid.isEmpty() && !seenUids.contains(uid)) {
                        seenUids.insert(uid);
                        uids.append(uid);
                    }
                }
                co_await batch.commit();
                // Counted after the commit, so the number in the final message covers stored
                // records and not pushes.
                written += batch.size();
            }
            // One request carries every recipient, unless there are more than the function takes.
            const QVariantMap pushData{{u"type"_s, u"managerNotice"_s},
                                       {u"eventId"_s, eventId},
                                       {u"senderRole"_s, u"manager"_s},
                                       {u"targetType"_s, u"allStudents"_s}};
            // With 4500 accounts the requests carry 2000, 2000 and 500, as mid() stops at the end
            // of the list. With no accounts the loop does not run and the records alone are the
            // result.
            for (qsizetype start = 0; start < uids.size(); start += noticePushRecipientsPerRequest)
                co_await NorvoPushSender::toUsers(uids.mid(start, noticePushRecipientsPerRequest), noticeTitle,
                                                  message, pushData);
        }
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    setSending(false);
    if (!failure.isEmpty()) {
        say(u"حدث خطأ أثناء الإرسال الجماعي: "_s + failure);
        co_return;
    }
    // Nothing was sent, so the typed texts stay in place.
    if (none) {
        say(u"لا يوجد طلاب لإرسال الإشعار"_s);
        co_return;
    }
    m_title->clear();
    m_text->clear();
    say(u"تم إرسال الإشعار إلى "_s + QString::number(written) + u" طالب"_s);
}
