/*
 * Shows a live list of students narrowed by grade and section, one card per student of the chosen
 * section. Each snapshot of the students collection replaces m_students, and each change of choice
 * in the picker leads to the same refresh. refresh derives the grades, sections and students to
 * offer from that list, the allowed schools and the picker's current choice, then hands them back
 * to the picker. The choice itself lives in the picker, while this page remembers what it last
 * showed to avoid rebuilding equal cards.
 */
#include "student_records/manager_student_level_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/student_level_picker.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString levelNoNameText = u"طالب بدون اسم"_s;

// Handed to StudentLevelPicker as a function, so the picker decides when the card is made and
// supplies its owner.
QWidget *levelIntroCard(QWidget *owner)
{
    auto *card = new QFrame(owner);
    card->setObjectName(u"levelIntro"_s);
    // The selector names the card itself because QLabel is a QFrame too: a plain QFrame rule would
    // paint the gradient and rounded corners on the labels inside as well.
    card->setStyleSheet(u"QFrame#levelIntro { border-radius: 20px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                        " stop:0 #0C3152, stop:1 #155FA0); }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(12);
    auto *glyph = new QLabel(card);
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(owner->style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                                    QSizeF(30, 30), QColor(DovraneTheme::gold),
                                                    owner->devicePixelRatioF()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *text = NorvoWidgetKit::boldLabel(u"ملف شامل يجمع درجات الطالب وحضوره وتحضيره وسلوكه من جميع المدرسين."_s, card);
    text->setObjectName(u"levelIntroText"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: white; background: transparent;"_s);
    row->addWidget(text, 1);
    return card;
}

} // namespace

// buildUi must run before the stream is connected, because both slots use m_picker. The query
// covers the whole collection, and derive does the narrowing to the allowed schools.
ManagerStudentLevelPage::ManagerStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"managerStudentLevelPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Reads the member, since the parameter has already been moved from.
    setProperty("schoolIds", m_schoolIds);
    buildUi();

    m_stream = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &ManagerStudentLevelPage::showStudents);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &ManagerStudentLevelPage::showError);
}

// Releasing our copy of the stream ends the subscription.
ManagerStudentLevelPage::~ManagerStudentLevelPage() = default;

bool ManagerStudentLevelPage::_allowed(const QStringList &schoolIds, const QVariantMap &student)
{
    // An empty list of ids allows every student, including one without a school; otherwise a
    // student without a school is refused unless the list holds an empty id.
    return schoolIds.isEmpty() || schoolIds.contains(RecordText::of(student, u"schoolId"_s));
}

ManagerStudentLevelPage::Student ManagerStudentLevelPage::studentOf(const QString &id, const QVariantMap &data)
{
    // The values are matched by position, so their order has to change together with the Student
    // type.
    return Student{id,
                   RecordText::of(data, u"fullName"_s),
                   RecordText::of(data, u"schoolId"_s),
                   RecordText::of(data, u"gradeName"_s),
                   RecordText::of(data, u"sectionId"_s),
                   RecordText::of(data, u"sectionName"_s)};
}

// Collects all three lists in one pass over the students. Grades and sections come from the
// students themselves, so one that has no students is not offered.
ManagerStudentLevelPage::Lists ManagerStudentLevelPage::derive(const QList<Student> &students,
                                                               const QStringList &schoolIds,
                                                               const std::optional<QString> &grade,
                                                               const std::optional<QString> &section)
{
    const QSet<QString> allowed(schoolIds.cbegin(), schoolIds.cend());
    Lists lists;
    QSet<QString> grades;
    // Maps a section id to its index in lists.sections, which keeps the sections in the order they
    // were first met.
    QHash<QString, qsizetype> sectionAt;
    for (const Student &student : students) {
        if (!allowed.isEmpty() && !allowed.contains(student.schoolId))
            continue;
        const QString gradeName = student.gradeName.trimmed();
        if (!gradeName.isEmpty() && !grades.contains(gradeName)) {
            grades.insert(gradeName);
            lists.gradeNames.append(gradeName);
        }
        // Grade names are gathered above this test, so the grade list stays complete whichever
        // grade is chosen. Without a chosen grade, the sections and students stay empty.
        if (!grade || student.gradeName != *grade)
            continue;
        const QString sectionName = student.sectionName.trimmed();
        if (!student.sectionId.isEmpty() && !sectionName.isEmpty()) {
            const auto at = sectionAt.constFind(student.sectionId);
            if (at == sectionAt.cend()) {
                sectionAt.insert(student.sectionId, lists.sections.size());
                lists.sections.append({student.sectionId, sectionName});
            } else {
                // The last non-empty name wins but the position stays: students with ("s1", "A")
                // and then ("s1", "B") leave the single entry ("s1", "B") where "A" stood.
                lists.sections[*at].second = sectionName;
            }
        }
        if (section && student.sectionId == *section)
            lists.sectionStudents.append(student);
    }
    std::sort(lists.gradeNames.begin(), lists.gradeNames.end());
    // The stable sort keeps students of the same name in snapshot order. An unchanged snapshot
    // therefore gives an equal list, which refresh relies on to skip rebuilding.
    std::stable_sort(lists.sectionStudents.begin(), lists.sectionStudents.end(),
                     [](const Student &a, const Student &b) { return a.fullName < b.fullName; });
    return lists;
}

const std::optional<QString> &ManagerStudentLevelPage::chosenGrade() const
{
    return m_picker->grade();
}

const std::optional<QString> &ManagerStudentLevelPage::chosenSection() const
{
    return m_picker->section();
}

QString ManagerStudentLevelPage::titleOf(const Student &student)
{
    // A name of blanks only counts as missing; any other name is shown untrimmed.
    return student.fullName.trimmed().isEmpty() ? levelNoNameText : student.fullName;
}

void ManagerStudentLevelPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"مستوى الطالب"_s, u"managerStudentLevel"_s);
    m_picker = new StudentLevelPicker(u"level"_s, &levelIntroCard);
    // Connected to the same refresh that a snapshot runs, so a new choice works on the students
    // already held and reads nothing from the store.
    connect(m_picker, &StudentLevelPicker::choiceChanged, this, &ManagerStudentLevelPage::refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(m_picker, 0.035, 0.92, this), 1);
}

void ManagerStudentLevelPage::showStudents(const QuerySnapshot &snapshot)
{
    QList<Student> students;
    students.reserve(snapshot.size());
    for (const QueryDocumentSnapshot &document : snapshot.documents())
        students.append(studentOf(document.id(), document.data()));
    // The snapshot holds the full result, not just the changes, so replacing the list also drops
    // deleted students.
    m_students = std::move(students);
    m_picker->showContent();
    refresh();
}

void ManagerStudentLevelPage::showError(const QString &message)
{
    // The held students and the record of what was shown stay as they are; the next snapshot
    // switches the picker back to its content.
    m_picker->showError(message);
}

// The comparison includes m_cardsOn because the student list alone is ambiguous: it is empty both
// when no section is chosen and when the chosen section has no students.
void ManagerStudentLevelPage::refresh()
{
    const Lists lists = derive(m_students, m_schoolIds, chosenGrade(), chosenSection());
    m_picker->showChoices(lists);
    // The cards are laid out again only when they would differ.
    if (!m_shown || m_shown->sectionStudents != lists.sectionStudents || m_cardsOn != chosenSection().has_value())
        fillCards(lists);
    // Stored even when the cards were left alone, and only after the comparison, which needs the
    // previous lists.
    m_shown = lists;
}

void ManagerStudentLevelPage::fillCards(const Lists &lists)
{
    // Counts actual rebuilds; a refresh that finds equal cards leaves it unchanged.
    ++m_cardBuilds;
    m_cardsOn = chosenSection().has_value();
    QList<StudentLevelPicker::Card> cards;
    for (const Student &student : lists.sectionStudents)
        cards.append({.id = student.id, .title = titleOf(student), .avatarName = student.fullName});
    // The heading can be null, so it is styled only when the picker returns one.
    if (QLabel *heading = m_picker->showCards(cards)) {
        QFont headingFont = heading->font();
        headingFont.setPointSizeF(20);
        heading->setFont(headingFont);
    }
}
