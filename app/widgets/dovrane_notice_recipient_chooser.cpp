/*
 * Keeps a chain of dependent dropdowns (school, grade, destination, student) and the choice made
 * in each. Choosing a school, grade or destination records it, resets the choices below and calls
 * the place method of the next level. That method deletes its dropdown, makes a new one if the
 * choices above allow it, and goes on to the level below, so a change runs to the end of the
 * chain. A choice never deletes its own dropdown, whose callback is still running at that moment.
 * The screen reads the result from the stored fields through the getters.
 */
#include "widgets/dovrane_notice_recipient_chooser.h"

#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"
#include "widgets/dovrane_live_selector.h"
#include "widgets/dovrane_notice_selectors.h"

#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using RecipientEntry = DovraneLiveSelector::Entry;

// The students of the school's grade, live: the destination and the student choosers read it.
Query noticeRecipientGradeStudents(const QString &schoolId, const QString &grade)
{
    // Each call builds a query of its own, so the destination and student dropdowns subscribe
    // separately.
    return NorvoFirestoreCompat::instance()
        .collection(u"students"_s)
        .where(u"schoolId"_s, schoolId)
        .where(u"gradeName"_s, grade);
}

} // namespace

// The starting key and label are read from m_setup because setup has been moved from by then. This
// relies on m_setup being declared before both fields.
DovraneNoticeRecipientChooser::DovraneNoticeRecipientChooser(Setup setup, QWidget *parent)
    : QWidget(parent), m_setup(std::move(setup)), m_destinationKey(m_setup.allGradeKey),
      m_destinationLabel(m_setup.allGradeLabel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    // Becomes null when this widget is destroyed, so a callback that runs later does nothing.
    QPointer self(this);
    m_schoolSelector = new DovraneNoticeSchoolSelector(
        m_setup.schoolIds, m_schoolId, m_setup.prefix + u"School"_s, m_setup.unnamedSchoolLabel,
        [self](QString id, QString name) {
            if (self)
                self->chooseSchool(id, name);
        },
        this);
    m_column->addWidget(m_schoolSelector);
}

// The choosers go with it; a chooser's subscription ends with it.
DovraneNoticeRecipientChooser::~DovraneNoticeRecipientChooser() = default;

void DovraneNoticeRecipientChooser::setStudentChooser(bool shown)
{
    m_studentShown = shown;
    // The student must be cleared first, because placeStudentSelector hands m_studentId to the new
    // dropdown as its selection.
    chooseStudent({}, {});
    placeStudentSelector();
}

void DovraneNoticeRecipientChooser::chooseSchool(const QString &id, const QString &name)
{
    m_schoolId = id;
    m_schoolName = name;
    // The grade is emptied before the dropdowns are placed. After a move from school A with grade
    // 5 to school B, the grade dropdown starts without a choice, and the destination and student
    // dropdowns are removed until a grade is chosen.
    m_grade.clear();
    resetDestination();
    placeGradeSelector();
}

void DovraneNoticeRecipientChooser::chooseGrade(const QString &grade)
{
    m_grade = grade;
    resetDestination();
    placeDestinationSelector();
}

void DovraneNoticeRecipientChooser::chooseDestination(const QString &key, const QString &label)
{
    m_destinationKey = key;
    m_destinationLabel = label;
    // The student is dropped even when the same destination is picked again.
    chooseStudent({}, {});
    placeStudentSelector();
}

void DovraneNoticeRecipientChooser::chooseStudent(const QString &id, const QVariantMap &student)
{
    // The id and the record are set together, so they describe the same student.
    m_studentId = id;
    m_student = student;
}

void DovraneNoticeRecipientChooser::resetDestination()
{
    m_destinationKey = m_setup.allGradeKey;
    m_destinationLabel = m_setup.allGradeLabel;
    chooseStudent({}, {});
}

// Called from the school chooser's choice: it stays, the ones below it are made anew.
void DovraneNoticeRecipientChooser::placeGradeSelector()
{
    // Deleting the widget also takes it out of the column. The pointer is cleared because a new
    // dropdown is not made in every case.
    delete m_gradeSelector;
    m_gradeSelector = nullptr;
    if (!m_schoolId.isEmpty()) {
        QPointer self(this);
        m_gradeSelector = new DovraneNoticeGradeSelector(
            m_schoolId, m_grade, m_setup.prefix + u"Grade"_s,
            [self](QString grade) {
                if (self)
                    self->chooseGrade(grade);
            },
            this);
        m_column->insertWidget(1, m_gradeSelector);
    }
    // Runs without a school too, so that the dropdowns below are removed as well.
    placeDestinationSelector();
}

void DovraneNoticeRecipientChooser::placeDestinationSelector()
{
    delete m_destinationSelector;
    m_destinationSelector = nullptr;
    if (!m_schoolId.isEmpty() && !m_grade.isEmpty()) {
        QPointer self(this);
        m_destinationSelector = new DovraneLiveSelector(
            noticeRecipientGradeStudents(m_schoolId, m_grade), u"جهة الإرسال"_s, QStyle::SP_FileDialogDetailedView,
            m_setup.prefix + u"Destination"_s, m_destinationKey,
            [destinations = m_setup.destinations](const QuerySnapshot &snapshot) {
                // Works from a copy of the screen's function and from the snapshot alone, without
                // touching this widget. The entries carry no record, since a destination is not a
                // single student.
                QList<QVariantMap> students;
                for (const QueryDocumentSnapshot &student : snapshot.documents())
                    students.append(student.data());
                QList<RecipientEntry> entries;
                for (const Destination &destination : destinations(students))
                    entries.append({destination.key, destination.label, {}});
                return entries;
            },
            [self](const RecipientEntry &entry) {
                if (self)
                    self->chooseDestination(entry.value, entry.label);
            },
            this);
        m_destinationSelector->setFallbackValue(m_setup.allGradeKey);
        // The school is item 0 of the column and the grade item 1, so the destination belongs at
        // 2.
        m_column->insertWidget(m_gradeSelector ? 2 : 1, m_destinationSelector);
    }
    placeStudentSelector();
}

// The students of the grade that the destination reaches, by name.
void DovraneNoticeRecipientChooser::placeStudentSelector()
{
    delete m_studentSelector;
    m_studentSelector = nullptr;
    // Tested after the delete, so hiding the chooser or losing the grade leaves no old dropdown
    // behind.
    if (!m_studentShown || m_schoolId.isEmpty() || m_grade.isEmpty())
        return;
    QPointer self(this);
    m_studentSelector = new DovraneLiveSelector(
        noticeRecipientGradeStudents(m_schoolId, m_grade), u"الطالب"_s, QStyle::SP_FileDialogInfoView,
        m_setup.prefix + u"Student"_s, m_studentId,
        [key = m_destinationKey, reaches = m_setup.reaches](const QuerySnapshot &snapshot) {
            // The key was copied when the dropdown was made, so this filter does not follow later
            // changes of m_destinationKey. That is why chooseDestination has to make the dropdown
            // anew.
            struct Named
            {
                // The name as recorded, kept for sorting because the label may be a substitute.
                QString name;
                RecipientEntry entry;
            };
            QList<Named> found;
            for (const QueryDocumentSnapshot &student : snapshot.documents()) {
                const QVariantMap data = student.data();
                if (!reaches(data, key))
                    continue;
                const QString name = RecordText::of(data, u"fullName"_s);
                // A blank name is shown as the general word for a student but still sorts by the
                // recorded name, so students with an empty name come first.
                found.append({name, {student.id(), name.trimmed().isEmpty() ? u"طالب"_s : name, data}});
            }
            // Stable, so students with equal names keep the order of the snapshot. QString's <
            // compares character codes, not the rules of a language.
            std::stable_sort(found.begin(), found.end(), [](const Named &a, const Named &b) { return a.name < b.name; });
            QList<RecipientEntry> entries;
            for (const Named &named : std::as_const(found))
                entries.append(named.entry);
            return entries;
        },
        [self](const RecipientEntry &entry) {
            if (self)
                self->chooseStudent(entry.value, entry.record);
        },
        this);
    // A student who left the destination is no longer chosen, so that no notice reaches him unseen.
    connect(m_studentSelector, &DovraneLiveSelector::filled, this, [this] {
        // Without a chosen student there is nothing to check against the new list.
        if (m_studentId.isEmpty() || !m_studentSelector)
            return;
        const QList<RecipientEntry> &entries = m_studentSelector->entries();
        const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                     [this](const RecipientEntry &e) { return e.value == m_studentId; });
        // With s2 chosen, a list of s1 and s3 clears the choice, while a list of s1 and s2 keeps
        // it and renews the stored record, so that the screen reads current data.
        if (it == entries.cend())
            chooseStudent({}, {});
        else
            m_student = it->record;
    });
    // The student is the last level, so its place is the end of the column and needs no index.
    m_column->addWidget(m_studentSelector);
}
