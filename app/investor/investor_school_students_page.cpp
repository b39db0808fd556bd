/*
 * Shows one school's students in expandable grade groups, kept current from the students
 * collection. Each snapshot is filtered, grouped and sorted by _groupsOf(); render() then either
 * swaps just the changed cards or rebuilds the list. m_groups holds what is on screen and is read
 * again when a group opens or a batch reminder is sent, m_rowsOf finds the card area of an opened
 * grade, and m_open carries the expanded grades over a rebuild. Summary mode drops the reminder,
 * lock, edit and chat controls and offers the payment history instead. Buttons start coroutines
 * through run(), which signals when they end.
 */
#include "investor/investor_school_students_page.h"

#include "accounts/dovrane_payment_reminder_service.h"
#include "dovrane_theme.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "utils/school_name_match.h"
#include "widgets/dovrane_expandable_card.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// These three also stand as hex in kStudentsListStyle (0x2E, 0x7D, 0x32 is #2E7D32 there). Change
// both places together, or icons and texts drift apart.
const QColor kStudentsGreen(0x2E, 0x7D, 0x32);
const QColor kStudentsRed(0xC6, 0x28, 0x28);
const QColor kStudentsOrange(0xEF, 0x6C, 0x00);

// The result serves as the group's key as well as its title. Trimming keeps "A" and "A " in one
// group, and students without a grade share the placeholder, so nobody is left without a group.
QString studentGrade(const QVariantMap &student)
{
    const QString grade = RecordText::first(student, {u"gradeName"_s, u"grade"_s}).trimmed();
    return grade.isEmpty() ? u"صف غير محدد"_s : grade;
}

// The look of the cards, set once on the list's host: a style sheet on each of hundreds of cards
// would be parsed once per card.
const QString kStudentsListStyle = uR"(
QFrame[studentCard="true"] { background: #F8FAFC; border: 1px solid #E4EAF0; border-radius: 14px; }
QLabel[tone="red"] { color: #C62828; }
QLabel[tone="green"] { color: #2E7D32; }
QLabel[tone="orange"] { color: #EF6C00; }
QLabel[tone="struck"] { color: #C62828; text-decoration: line-through; }
QLabel#studentStatusChip { border-radius: 10px; padding: 3px 10px; }
QLabel#studentStatusChip[complete="true"] { color: #2E7D32; background: #E3F1E4; }
QLabel#studentStatusChip[complete="false"] { color: #EF6C00; background: #FDEBDC; }
QPushButton#studentWhatsAppButton { background: #2E7D32; color: white; border: none; border-radius: 10px; padding: 8px 14px; }
QPushButton#studentWhatsAppButton:disabled { background: #B0BEC5; }
)"_s;

// The glyphs of the cards, drawn once for all of them.
QIcon studentIcon(DovraneLineIcons::Glyph glyph, const QColor &colour)
{
    // Keyed by glyph number and colour name, such as "5/#2e7d32". The name leaves out the alpha,
    // so two colours that differ only in alpha would share an icon.
    static QHash<QString, QIcon> drawn;
    const QString key = QString::number(int(glyph)) + u'/' + colour.name();
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, DovraneLineIcons::icon(glyph, colour));
    return *found;
}

// The tone is matched by the QLabel[tone=...] rules of kStudentsListStyle, so it has to be one of
// the names listed there; null keeps the ordinary text colour.
QLabel *studentLine(const QString &text, const QString &objectName, QWidget *parent, const char *tone = nullptr,
                    bool bold = false)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    // One short line: a wrapping label costs a height-for-width pass in every layout of hundreds of cards.
    label->setWordWrap(false);
    if (tone)
        label->setProperty("tone", QString::fromLatin1(tone));
    if (bold)
        label->setFont(NorvoWidgetKit::bold(label->font()));
    return label;
}

QPushButton *studentTextButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps Enter from pressing the button when the page stands inside a dialog.
    button->setAutoDefault(false);
    // Not polished yet: the property is enough, without the kit's re-polish of a shown button.
    button->setProperty("variant", u"text"_s);
    return button;
}

} // namespace

InvestorSchoolStudentsPage::InvestorSchoolStudentsPage(QString schoolId, QString schoolName, bool summaryMode,
                                                       QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_summaryMode(summaryMode)
{
    setObjectName(u"investorSchoolStudentsPage"_s);
    // Fills the four member pointers, so it has to run before m_list is used below and before a
    // snapshot can arrive.
    QWidget *body =
        DovraneListPage::liveBody(u"investorSchoolStudents"_s, &m_loading, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, m_schoolName, u"investorSchoolStudents"_s, body);
    m_list->parentWidget()->setStyleSheet(kStudentsListStyle);
    // Last, because both stream handlers end in render(), which uses the widgets made above.
    subscribe();
}

InvestorSchoolStudentsPage::~InvestorSchoolStudentsPage() = default;

// --- Rules

QString InvestorSchoolStudentsPage::_canonicalSchoolName(const QString &text)
{
    return SchoolNameMatch::canonical(text);
}

bool InvestorSchoolStudentsPage::_sameSchoolName(const QString &a, const QString &b)
{
    return SchoolNameMatch::same(a, b);
}

// A single check, so no name cache is passed.
bool InvestorSchoolStudentsPage::_belongsToThisSchool(const QVariantMap &student) const
{
    return belongs(student, nullptr);
}

// Tries the id first, then the name inside a nested school map, then the flat name fields. An id
// that does not match rules nothing out: the names are still tried, and one match is enough.
// sameNames may be null; then each name is compared directly.
bool InvestorSchoolStudentsPage::belongs(const QVariantMap &student, QHash<QString, bool> *sameNames) const
{
    if (SchoolNameMatch::idMatches(student, m_schoolId))
        return true;
    // A snapshot repeats the same few school names thousands of times: each is compared once.
    const auto sameAsPage = [&](const QString &name) {
        if (!sameNames)
            return _sameSchoolName(name, m_schoolName);
        // The results hold for one m_schoolName only, which is why _groupsOf() starts with an
        // empty cache on each pass and does not share it.
        auto known = sameNames->constFind(name);
        if (known == sameNames->constEnd())
            known = sameNames->insert(name, _sameSchoolName(name, m_schoolName));
        return *known;
    };
    const QVariant school = student.value(u"school"_s);
    // Only a nested map is searched for a name here; a "school" value of another type is passed
    // over.
    if (school.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = school.toMap();
        // The presence of the key decides, not its content: a map with an empty name is compared
        // by that empty name, and its schoolName is not consulted.
        if (sameAsPage(RecordText::of(map.contains(u"name"_s) ? map.value(u"name"_s) : map.value(u"schoolName"_s))))
            return true;
    }
    // The contains() test keeps a missing field from being compared as if it were an empty name.
    for (const QString &key : {u"schoolName"_s, u"school_name"_s, u"currentSchoolName"_s})
        if (student.contains(key) && sameAsPage(RecordText::of(student, key)))
            return true;
    return false;
}

QString InvestorSchoolStudentsPage::_shownName(const QVariantMap &student)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s}, u"طالب"_s);
}

// Strict on purpose of type: only a stored boolean true counts. The text "true", the number 1 or a
// missing field all read as not locked.
bool InvestorSchoolStudentsPage::_lockSet(const QVariantMap &student, const QString &field)
{
    const QVariant value = student.value(field);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The order is the priority: the guardian's fields come first and the student's own phone last.
// The result is trimmed so that a blank entry comes out empty, which studentCard() takes as no
// number.
QString InvestorSchoolStudentsPage::_phone(const QVariantMap &student)
{
    return RecordText::first(student, {u"guardianPhone"_s, u"parentPhone"_s, u"fatherPhone"_s, u"phoneNumber"_s,
                                       u"phone"_s, u"mobile"_s, u"studentPhone"_s})
        .trimmed();
}

// Trimmed for the same reason as the phone: an empty result selects the orange notice and the
// "add" wording of the button.
QString InvestorSchoolStudentsPage::_address(const QVariantMap &student)
{
    return RecordText::first(student, {u"address"_s, u"studentAddress"_s, u"homeAddress"_s, u"residentialAddress"_s})
        .trimmed();
}

QString InvestorSchoolStudentsPage::_money(const QVariant &value)
{
    return AccountingProfile::money(AccountingProfile::amount(value), QString());
}

// Brings a number to digits with the country code in front and no plus sign or leading zeros.
// "0770 000 0000" becomes 07700000000 and then 9647700000000; "00964770..." loses its two zeros;
// "770..." gets 964 put before it. Other numbers come back as their bare digits, and text without
// digits gives an empty string.
QString InvestorSchoolStudentsPage::_whatsAppNumber(const QString &phone)
{
    QString digits;
    // Only the ASCII digits 0 to 9 are kept; spaces, dashes and the plus sign fall away, so
    // "+964..." needs no step of its own.
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    if (digits.startsWith(u"00964"_s))
        digits.remove(0, 2);
    // Replaces just the zero and keeps the 7. The text then starts with 9, so the next step does
    // not add the code a second time.
    if (digits.startsWith(u"07"_s))
        digits.replace(0, 1, u"964"_s);
    if (digits.startsWith(u'7'))
        digits.prepend(u"964"_s);
    return digits;
}

// Gathers the amounts once, so that the chip, the lines and the reminder button of a card rest on
// the same reading of the record.
InvestorSchoolStudentsPage::Figures InvestorSchoolStudentsPage::_figuresOf(const QVariantMap &student)
{
    Figures f;
    f.gross = DovraneTuitionUtils::grossFee(student);
    f.discount = DovraneTuitionUtils::discountAmount(student);
    f.net = DovraneTuitionUtils::netFee(student);
    f.paid = DovraneTuitionUtils::paid(student);
    f.remaining = DovraneTuitionUtils::remaining(student);
    // The fee must be above zero: net 1000 with 0 remaining is complete, while net 0 with 0
    // remaining is not and shows as waiting.
    f.complete = f.net > 0 && f.remaining <= 0;
    f.due = DovranePaymentReminderService::needsPayment(student);
    return f;
}

// Works in three steps: collect this school's students by grade in the order met, sort the grades,
// then sort the students within each grade. A grade appears only if it has a student, so no group
// is empty, and no match at all gives an empty list.
QList<InvestorSchoolStudentsPage::GradeGroup> InvestorSchoolStudentsPage::_groupsOf(const QList<QVariantMap> &students) const
{
    QList<GradeGroup> groups;
    // Holds positions rather than pointers, because appending to groups may move its elements. The
    // positions are valid only until the sort below.
    QHash<QString, qsizetype> indexOf;
    QHash<QString, bool> sameNames;
    for (const QVariantMap &student : students) {
        if (!belongs(student, &sameNames))
            continue;
        const QString grade = studentGrade(student);
        auto found = indexOf.constFind(grade);
        if (found == indexOf.constEnd()) {
            // The size before the append is the index the new group is about to get, so the insert
            // has to come first.
            found = indexOf.insert(grade, groups.size());
            groups.append(GradeGroup{grade, {}});
        }
        groups[*found].students.append(student);
    }
    // Stable, so grades that compare as equal stay in the order in which they were first met.
    std::stable_sort(groups.begin(), groups.end(), [](const GradeGroup &a, const GradeGroup &b) {
        return compareAcademicGrades(a.grade, b.grade) < 0;
    });
    for (GradeGroup &group : groups) {
        // Names compare by their code units; a student without fullName sorts as the empty name.
        QList<std::pair<QString, qsizetype>> order;
        // Sorts light pairs of name and position instead of whole records, reading each name once.
        // Names B, A give (B,0), (A,1), which sort to positions 1, 0; the records are then copied
        // in that order.
        order.reserve(group.students.size());
        for (qsizetype i = 0; i < group.students.size(); ++i)
            order.append({RecordText::of(group.students.at(i), u"fullName"_s), i});
        // Compares the names alone; students with equal names keep the snapshot's order, so their
        // cards do not trade places between updates.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<QVariantMap> sorted;
        sorted.reserve(order.size());
        for (const auto &entry : std::as_const(order))
            sorted.append(group.students.at(entry.second));
        group.students = std::move(sorted);
    }
    return groups;
}

// --- The live list

void InvestorSchoolStudentsPage::subscribe()
{
    // The whole collection: a student may name this school only by its name, under another id.
    m_stream = NorvoDocumentStore::streamCollection(u"students"_s);
    // A good snapshot clears an earlier error, so the list comes back by itself.
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        m_all = docs;
        m_ready = true;
        m_error.clear();
        render();
    });
    // The last students stay in m_all, but render() shows the error in their place until the next
    // snapshot.
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "InvestorSchoolStudentsPage:" << message;
        m_error = message;
        render();
    });
}

namespace {

// Same grades in the same order, each with the same students in the same order.
bool sameShape(const QList<InvestorSchoolStudentsPage::GradeGroup> &a,
               const QList<InvestorSchoolStudentsPage::GradeGroup> &b)
{
    // The size checks come before the element access, as both loops index b with a's bounds.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).grade != b.at(i).grade || a.at(i).students.size() != b.at(i).students.size())
            return false;
        for (qsizetype j = 0; j < a.at(i).students.size(); ++j)
            if (RecordText::documentId(a.at(i).students.at(j)) != RecordText::documentId(b.at(i).students.at(j)))
                return false;
    }
    return true;
}

} // namespace

// Returns true when the list on screen has been brought up to date, false when render() must
// rebuild it. With an unchanged shape the group headers still hold, since their grade and student
// count cannot have changed.
bool InvestorSchoolStudentsPage::refreshChangedCards(const QList<GradeGroup> &groups)
{
    // After an error or an empty result no cards stand in the list, so there is nothing to patch.
    if (!m_shownGroups || !sameShape(m_groups, groups))
        return false;
    // A change that moves no student (a payment, a lock, a phone): only the changed cards are built again.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QWidget *rows = m_rowsOf.value(groups.at(i).grade);
        if (!rows || !rows->layout() || rows->layout()->count() == 0)
            continue; // not opened yet: its cards are built from the groups when it opens
        // The cast relies on the area's layout being a QVBoxLayout, the type that the builder in
        // gradeGroupWidget() fills.
        auto *column = static_cast<QVBoxLayout *>(rows->layout());
        for (qsizetype j = 0; j < groups.at(i).students.size(); ++j) {
            const QVariantMap &student = groups.at(i).students.at(j);
            // Compares the whole record, not just the fields shown. The card's buttons hold a copy
            // of the record, so a change in an unseen field must renew the card too.
            if (student == m_groups.at(i).students.at(j))
                continue;
            QLayoutItem *item = column->itemAt(int(j));
            QWidget *old = item ? item->widget() : nullptr;
            QWidget *fresh = studentCard(student, rows);
            if (old) {
                // replaceWidget() hands back the old layout item, which the caller owns, hence the
                // delete. The old widget is not removed by this and is disposed of separately.
                delete column->replaceWidget(old, fresh);
                old->hide();
                // Deferred, because the old card may have an event handler still running; it is
                // hidden at once so that both cards are not visible together.
                old->deleteLater();
            } else {
                column->insertWidget(int(j), fresh);
            }
        }
    }
    // Only after the loop, which needs the old records to compare with. Groups that open later
    // read the new ones from here.
    m_groups = groups;
    return true;
}

// Shows one of three outcomes: the error text, the notice that the school has no students, or the
// grade groups. Each of them ends with studentsShown().
void InvestorSchoolStudentsPage::render()
{
    QList<GradeGroup> groups;
    // An error goes before students already loaded: groups then stays empty and the quick refresh
    // is not tried.
    if (m_error.isEmpty() && m_ready) {
        groups = _groupsOf(m_all);
        if (!groups.isEmpty() && refreshChangedCards(groups)) {
            emit studentsShown();
            return;
        }
    }
    NorvoWidgetKit::clearLayout(m_list);
    // Must go together with the cleared layout: the map points to card areas that belonged to the
    // removed groups.
    m_rowsOf.clear();
    m_shownGroups = false;
    if (!m_error.isEmpty()) {
        m_groups.clear();
        m_loading->hide();
        m_scroll->hide();
        m_message->setText(u"تعذر تحميل الطلاب: "_s + m_error);
        m_message->show();
        emit studentsShown();
        return;
    }
    // Without a snapshot there is nothing to say about the students yet, so the loading display is
    // left alone.
    if (!m_ready)
        return;
    m_loading->hide();
    // Set before the grade widgets are made, since their builders look the students up in
    // m_groups.
    m_groups = std::move(groups);
    if (m_groups.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا يوجد طلاب في هذه المدرسة"_s);
        m_message->show();
        emit studentsShown();
        return;
    }
    // The first grade is opened once in the page's life. Without the flag, each rebuild would
    // reopen it after the user had closed it.
    if (!m_openChosen) {
        m_open.insert(m_groups.first().grade);
        m_openChosen = true;
    }
    QWidget *host = m_list->parentWidget();
    if (!m_summaryMode) {
        auto *school = new QPushButton(u"إرسال تذكير تسديد للمدرسة"_s, host);
        school->setObjectName(u"investorSchoolReminder"_s);
        school->setIcon(studentIcon(DovraneLineIcons::Glyph::Receipt, Qt::white));
        school->setCursor(Qt::PointingHandCursor);
        school->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        DovraneTheme::setVariant(school, u"filled"_s);
        // Collects the students at the moment of the click, so the batch follows the latest
        // snapshot even if the button was made for an earlier one. Everyone is handed over,
        // whatever they still owe.
        connect(school, &QPushButton::clicked, this, [this] {
            QList<QVariantMap> everyone;
            for (const GradeGroup &group : std::as_const(m_groups))
                everyone += group.students;
            run(_sendPaymentReminderBatch(u"المدرسة كاملة"_s, everyone));
        });
        m_list->addWidget(school);
    }
    for (const GradeGroup &group : std::as_const(m_groups))
        m_list->addWidget(gradeGroupWidget(group, host));
    m_list->addStretch(1);
    // From here on refreshChangedCards() may patch the cards in place.
    m_shownGroups = true;
    m_message->hide();
    m_scroll->show();
    emit studentsShown();
}

QWidget *InvestorSchoolStudentsPage::gradeGroupWidget(const GradeGroup &group, QWidget *host)
{
    // A copy, because the callbacks below outlive the group reference, which points into m_groups
    // and is gone once a new snapshot replaces it.
    const QString grade = group.grade;
    // Cards are built when their group opens: a large school's closed grades cost only their header.
    auto *card = new DovraneExpandableCard(
        u"investorGradeGroup"_s, studentIcon(DovraneLineIcons::Glyph::Group, QColor(DovraneTheme::blue)), grade,
        QString::number(group.students.size()) + u" طالب"_s,
        [this, grade](QWidget *details, QVBoxLayout *column) {
            column->setContentsMargins(0, 4, 0, 0);
            column->setSpacing(10);
            // Makes the opened area known to refreshChangedCards(); a grade missing from the map
            // counts as not built yet.
            m_rowsOf.insert(grade, details);
            // Looks the grade up again instead of capturing the group, so one that is opened late
            // gets the current students.
            for (const GradeGroup &g : std::as_const(m_groups))
                if (g.grade == grade)
                    fillGroup(column, g);
        },
        host);
    card->setProperty("grade", grade);
    card->removeShadow(); // a grade may hold hundreds of cards
    if (!m_summaryMode) {
        auto *remind = new QToolButton;
        remind->setObjectName(u"investorGradeReminder"_s);
        remind->setToolTip(u"إرسال تذكير تسديد لهذا الصف"_s);
        remind->setIcon(studentIcon(DovraneLineIcons::Glyph::Receipt, kStudentsOrange));
        remind->setIconSize(QSize(24, 24));
        remind->setAutoRaise(true);
        remind->setCursor(Qt::PointingHandCursor);
        // The grade's students as the latest snapshot has them.
        connect(remind, &QToolButton::clicked, this, [this, grade] {
            for (const GradeGroup &g : std::as_const(m_groups))
                if (g.grade == grade)
                    run(_sendPaymentReminderBatch(u"صف "_s + grade, g.students));
        });
        card->addTrailing(remind);
    }
    // Keeps m_open in step with the user, so that the next rebuild opens the same grades.
    connect(card->header(), &QToolButton::toggled, this, [this, grade](bool open) {
        if (open)
            m_open.insert(grade);
        else
            m_open.remove(grade);
    });
    card->setExpanded(m_open.contains(grade));
    return card;
}

// Adds the cards in group order and nothing else. refreshChangedCards() depends on this: it takes
// a student's index in the group as the card's index in the layout.
void InvestorSchoolStudentsPage::fillGroup(QVBoxLayout *rows, const GradeGroup &group)
{
    for (const QVariantMap &student : group.students)
        rows->addWidget(studentCard(student, rows->parentWidget()));
}

// Builds the card from one reading of the record and does not update it afterwards; a changed
// record gets a new card. The parts that can edit or send are left out in summary mode.
QWidget *InvestorSchoolStudentsPage::studentCard(const QVariantMap &student, QWidget *parent)
{
    const QString id = RecordText::documentId(student);
    const Figures f = _figuresOf(student);
    auto *card = new QFrame(parent);
    card->setObjectName(u"investorStudentCard_"_s + id);
    card->setProperty("studentId", id);
    card->setProperty("studentCard", true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    // 1. The name, the lock button and the state of the fee.
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel *name = NorvoWidgetKit::boldLabel(_shownName(student), card, 1.05);
    name->setObjectName(u"studentName"_s);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    if (!m_summaryMode) {
        const bool accountLocked = _lockSet(student, u"dovraneStudentAccountLocked"_s);
        const bool marksLocked = _lockSet(student, u"gradesLocked"_s);
        auto *lock = new QToolButton(card);
        lock->setObjectName(u"studentLockButton"_s);
        lock->setToolTip(u"خيارات قفل الطالب"_s);
        lock->setAutoRaise(true);
        lock->setCursor(Qt::PointingHandCursor);
        lock->setIconSize(QSize(24, 24));
        // The account lock outranks the marks lock: with both set the state is "account" and the
        // icon the red one. The icon below follows the same order, so keep the two in step.
        const char *state = accountLocked ? "account" : marksLocked ? "marks" : "open";
        lock->setProperty("lockState", QString::fromLatin1(state));
        lock->setIcon(accountLocked ? studentIcon(DovraneLineIcons::Glyph::PersonOff, kStudentsRed)
                      : marksLocked ? studentIcon(DovraneLineIcons::Glyph::LockClosed, kStudentsOrange)
                                    : studentIcon(DovraneLineIcons::Glyph::LockOpen, kStudentsGreen));
        // Holds a copy of the record as it was when the card was built; a newer record arrives
        // with a new card.
        connect(lock, &QToolButton::clicked, this, [this, id, student] { run(_showLockOptions(id, student)); });
        top->addWidget(lock);
    }
    auto *chip = new QLabel(card);
    chip->setObjectName(u"studentStatusChip"_s);
    chip->setTextFormat(Qt::PlainText);
    // Matched by the [complete="true"] and [complete="false"] rules of the list's style sheet,
    // where a boolean property reads as that text. It is set before the chip is first shown, so no
    // re-polish is needed.
    chip->setProperty("complete", f.complete);
    chip->setText((f.complete ? u"✓ "_s : u"⏳ "_s) + (f.complete ? u"القسط مكتمل"_s : u"بانتظار التسديد"_s));
    top->addWidget(chip);
    column->addLayout(top);

    // 2. The guardian's phone.
    const QString phone = _phone(student);
    auto *phoneRow = new QHBoxLayout;
    // The isolate keeps the number's characters in left-to-right order inside the Arabic sentence;
    // without it a leading plus sign could jump to the other end.
    phoneRow->addWidget(phone.isEmpty()
                            ? studentLine(u"رقم ولي الأمر غير مسجل"_s, u"studentPhone"_s, card, "red")
                            : studentLine(u"رقم ولي الأمر: "_s + NorvoWidgetKit::leftToRightIsolate(phone),
                                          u"studentPhone"_s, card),
                        1);
    if (!m_summaryMode) {
        QPushButton *edit = studentTextButton(phone.isEmpty() ? u"إضافة رقم"_s : u"تعديل"_s, u"studentPhoneEdit"_s, card);
        connect(edit, &QPushButton::clicked, this, [this, id, student] { run(_editGuardianPhone(id, student)); });
        phoneRow->addWidget(edit);
    }
    column->addLayout(phoneRow);

    // 3. The address.
    const QString address = _address(student);
    auto *addressRow = new QHBoxLayout;
    QLabel *addressLabel = address.isEmpty()
                               ? studentLine(u"عنوان الطالب غير مسجل"_s, u"studentAddress"_s, card, "orange")
                               : studentLine(u"العنوان: "_s + address, u"studentAddress"_s, card);
    // At most two lines.
    addressLabel->setWordWrap(true);
    // studentLine() turned wrapping off, so it is switched on again above and the height capped
    // here: a line spacing of 18 allows 38 pixels, and longer addresses are cut off.
    addressLabel->setMaximumHeight(addressLabel->fontMetrics().lineSpacing() * 2 + 2);
    addressRow->addWidget(addressLabel, 1);
    if (!m_summaryMode) {
        QPushButton *edit =
            studentTextButton(address.isEmpty() ? u"إضافة عنوان"_s : u"تعديل"_s, u"studentAddressEdit"_s, card);
        connect(edit, &QPushButton::clicked, this, [this, id, student] { run(_editStudentAddress(id, student)); });
        addressRow->addWidget(edit);
    }
    column->addLayout(addressRow);

    // 4. The figures.
    const auto money = [](double amount) { return AccountingProfile::money(amount, QString()); };
    // With a gross fee of 1000, a discount of 200 and a net fee of 800, the card shows 1000 struck
    // through, 800 in bold green, then the 200. Without a discount the net fee stands alone on one
    // line.
    if (f.discount > 0) {
        column->addWidget(studentLine(u"القسط قبل الخصم: "_s + money(f.gross), u"studentFeeGross"_s, card, "struck"));
        column->addWidget(
            studentLine(u"القسط بعد الخصم: "_s + money(f.net), u"studentFeeNet"_s, card, "green", true));
        column->addWidget(studentLine(u"الخصم: "_s + money(f.discount), u"studentFeeDiscount"_s, card));
    } else {
        column->addWidget(studentLine(u"القسط: "_s + money(f.net), u"studentFee"_s, card));
    }
    column->addWidget(studentLine(u"المسدّد: "_s + money(f.paid), u"studentPaid"_s, card, "green"));
    column->addWidget(studentLine(u"المتبقي: "_s + money(f.remaining), u"studentRemaining"_s, card, "red"));

    // 5-7. The tools of the mode.
    if (m_summaryMode) {
        QPushButton *history = studentTextButton(u"تفاصيل الدفعات السابقة"_s, u"studentHistoryButton"_s, card);
        history->setIcon(studentIcon(DovraneLineIcons::Glyph::Payments, QColor(DovraneTheme::blue)));
        // The history needs only the id and the name, so the whole record is not captured.
        const QString shownName = _shownName(student);
        connect(history, &QPushButton::clicked, this,
                [this, id, shownName] { run(_showStudentPaymentHistory(id, shownName)); });
        column->addWidget(history, 0, Qt::AlignLeading);
    } else {
        // Follows the reminder service's own answer, not the remaining amount printed above.
        if (f.due) {
            QPushButton *remind = studentTextButton(u"إرسال تذكير بالتسديد"_s, u"studentReminderButton"_s, card);
            remind->setIcon(studentIcon(DovraneLineIcons::Glyph::Receipt, kStudentsOrange));
            connect(remind, &QPushButton::clicked, this,
                    [this, id, student] { run(_sendStudentPaymentReminder(student, id)); });
            column->addWidget(remind, 0, Qt::AlignLeading);
        }
        auto *chat = new QPushButton(u"تواصل عبر واتساب"_s, card);
        chat->setObjectName(u"studentWhatsAppButton"_s);
        chat->setIcon(studentIcon(DovraneLineIcons::Glyph::Chat, Qt::white));
        chat->setCursor(Qt::PointingHandCursor);
        chat->setAutoDefault(false);
        // Without a phone there is nobody to write to, so the button stays visible but disabled,
        // in the grey of the style sheet's disabled rule.
        chat->setEnabled(!phone.isEmpty());
        connect(chat, &QPushButton::clicked, this, [this, student] { run(_openWhatsApp(student)); });
        column->addWidget(chat);
    }
    return card;
}

// Bridges a click handler and a coroutine: the flow runs on by itself and the handler returns. The
// buttons shown here start their flows this way, so flowFinished() marks the end of each of them.
void InvestorSchoolStudentsPage::run(QCoro::Task<> flow)
{
    QCoro::connect(runAndSignal(std::move(flow)), this, [] {});
}

// Takes the flow by value, so the task lives in this coroutine's own frame until it has finished.
QCoro::Task<> InvestorSchoolStudentsPage::runAndSignal(QCoro::Task<> flow)
{
    // The page may be closed while the flow waits for a dialog or a reply. The guard is taken
    // before the wait and checked after it, since emitting on a destroyed page would be undefined
    // behaviour.
    QPointer self(this);
    co_await std::move(flow);
    if (self)
        emit flowFinished();
}
