// The record tab: its own school and grade choice, and each student of the grade with the number
// of daily rows of every date under each of the three status words, both lists live.
#include "attendance/manager_general_attendance_page.h"

#include "committee/exam_committee_clamped_text.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The tallies of one student. They start at zero, so a student without any row still gets three
// chips that read 0.
struct GeneralAttendanceCounts
{
    int present = 0;
    int absent = 0;
    int excused = 0;
};

// "<label> <count>" on a tinted chip.
QLabel *generalAttendanceCountBadge(const QString &label, int count, const QColor &colour, const QString &objectName,
                                    QWidget *parent)
{
    QLabel *chip = NorvoWidgetKit::label(label + u' ' + QString::number(count), objectName, parent, Qt::AlignCenter);
    chip->setWordWrap(false);
    // The tint is a separate copy, so the text keeps the full colour and only the background
    // becomes pale.
    QColor tint = colour;
    // 26 of 255 is about a tenth of full opacity. For the green 2E7D32 the style sheet gets
    // #2e7d32 as text colour and #1a2e7d32 as background, the alpha coming first in that form.
    tint.setAlpha(26);
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: 700; }"_s
                            .arg(colour.name(), tint.name(QColor::HexArgb)));
    return chip;
}

// The totals of one school's grade: a thin progress bar until both live lists have come, then a
// header card and one card per student.
class GeneralAttendanceTotals : public QWidget
{
public:
    // Starts two independent live queries and returns at once with the progress bar showing. Each
    // snapshot replaces its own half of the data and calls rebuild, which draws nothing until both
    // halves exist. The order in which they arrive therefore doesn't matter.
    GeneralAttendanceTotals(const QString &schoolId, QString gradeName) : m_gradeName(std::move(gradeName))
    {
        setObjectName(u"generalAttendanceSummaryList"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(10);
        auto *progress = new QProgressBar(this);
        progress->setObjectName(u"generalAttendanceSummaryLoading"_s);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        m_column->addWidget(progress);

        const CollectionReference students = NorvoFirestoreCompat::instance().collection(u"students"_s);
        // The member is used and not the parameter, which was moved from in the initialiser list
        // and no longer holds the grade.
        m_studentStream =
            students.where(u"schoolId"_s, schoolId).where(u"gradeName"_s, m_gradeName).snapshots();
        // A snapshot carries the whole result and not just the changes, so the list is built from
        // nothing each time and a student who left the grade disappears.
        connect(m_studentStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
            QList<NorvoDoc> listed;
            for (const QueryDocumentSnapshot &student : snapshot.documents())
                listed << NorvoDoc{student.id(), student.data()};
            std::stable_sort(listed.begin(), listed.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
                return RecordText::of(a.data, u"fullName"_s) < RecordText::of(b.data, u"fullName"_s);
            });
            // The assignment also marks the students as arrived: from now on the optional holds a
            // value, even when the grade has none.
            m_students = std::move(listed);
            rebuild();
        });
        const CollectionReference attendance = NorvoFirestoreCompat::instance().collection(u"attendance"_s);
        // There is no condition on the date, so the rows of all days come in and the totals cover
        // the whole record. The grade is matched on the row itself, which means rows saved while a
        // student was listed under another grade name are not among them.
        m_rowStream = attendance.where(u"schoolId"_s, schoolId)
                          .where(u"gradeName"_s, m_gradeName)
                          .where(u"attendanceType"_s, ManagerGeneralAttendancePage::kDailyType)
                          .snapshots();
        connect(m_rowStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
            QList<QVariantMap> rows;
            for (const QueryDocumentSnapshot &row : snapshot.documents())
                rows << row.data();
            m_rows = std::move(rows);
            rebuild();
        });
        // A failed list keeps the progress bar.
        for (const auto &stream : {m_studentStream, m_rowStream})
            connect(stream.data(), &QuerySnapshotStream::error, this, [](const QString &message) {
                // The message goes to the log alone. Whatever is on screen stays, be it the
                // progress bar or the totals drawn from earlier snapshots.
                qDebug().noquote() << "ManagerGeneralAttendancePage:" << message;
            });
    }

private:
    // Tallies the rows by student. Both optionals are dereferenced without a check, so it may be
    // called only once both lists have come, as rebuild makes sure.
    QHash<QString, GeneralAttendanceCounts> countsOf() const
    {
        QHash<QString, GeneralAttendanceCounts> counts;
        // Each listed student is entered with zeros first. That gives students without rows a
        // result and lets the loop below recognise rows that belong to nobody on the list.
        for (const NorvoDoc &student : std::as_const(*m_students))
            counts.insert(student.id, {});
        for (const QVariantMap &row : std::as_const(*m_rows)) {
            if (RecordText::of(row, u"attendanceType"_s) != ManagerGeneralAttendancePage::kDailyType)
                continue;
            // A row of a student who is no longer listed finds no entry and is skipped, so it
            // cannot add a student to the result.
            const auto it = counts.find(RecordText::of(row, u"studentId"_s));
            if (it == counts.end())
                continue;
            // The status must equal one of the three words exactly; a row with any other status
            // raises no count. Rows of present, present, absent and an unknown word give 2, 1 and
            // 0.
            const QString status = RecordText::of(row, u"status"_s);
            if (status == ManagerGeneralAttendancePage::kPresent)
                ++it->present;
            else if (status == ManagerGeneralAttendancePage::kAbsent)
                ++it->absent;
            else if (status == ManagerGeneralAttendancePage::kExcused)
                ++it->excused;
        }
        return counts;
    }

    // Draws the whole list afresh after each snapshot of either query, since a new row changes the
    // counts and a changed student may alter order, numbering or name.
    void rebuild()
    {
        // This tests whether the lists have arrived, not whether they have entries. Drawing with
        // only the students there would show zeros for everybody until the rows come.
        if (!m_students || !m_rows)
            return;
        // On the first run this takes away the progress bar, later the cards of the previous run.
        NorvoWidgetKit::clearLayout(m_column);
        if (m_students->isEmpty()) {
            QLabel *text = NorvoWidgetKit::centredLabel(u"لا يوجد طلاب في هذا الصف"_s,
                                                        u"generalAttendanceSummaryNoStudentsText"_s, nullptr);
            auto *card = new DovraneWatermarkCard(text, QMargins(16, 18, 16, 18), Qt::white, std::nullopt, 18);
            card->setObjectName(u"generalAttendanceSummaryNoStudents"_s);
            m_column->addWidget(card);
            return;
        }

        auto *header = new QWidget;
        auto *headerColumn = new QVBoxLayout(header);
        headerColumn->setContentsMargins(0, 0, 0, 0);
        headerColumn->setSpacing(4);
        QLabel *title = NorvoWidgetKit::boldLabel(u"ملخص حضور طلاب "_s + m_gradeName, header, 1.15);
        title->setObjectName(u"generalAttendanceSummaryTitle"_s);
        headerColumn->addWidget(title);
        headerColumn->addWidget(NorvoWidgetKit::label(u"عدد الطلاب: "_s + QString::number(m_students->size()),
                                                      u"generalAttendanceSummaryCount"_s, header));
        auto *headerCard = new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        headerCard->setObjectName(u"generalAttendanceSummaryHeader"_s);
        m_column->addWidget(headerCard);

        // Counted once for the whole grade before the loop, so the rows are walked a single time
        // and not once per student.
        const QHash<QString, GeneralAttendanceCounts> counts = countsOf();
        const QIcon person = TransportNumberedPhotoAvatar::personIcon();
        for (int i = 0; i < m_students->size(); ++i) {
            const NorvoDoc &student = m_students->at(i);
            const QString fullName = RecordText::of(student.data, u"fullName"_s);
            const QString section = RecordText::of(student.data, u"sectionName"_s).trimmed();
            // Each student was entered by countsOf, so the lookup finds an entry even where the
            // counts are all zero.
            const GeneralAttendanceCounts count = counts.value(student.id);

            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            row->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, student.id,
                                                            fullName.isEmpty() ? u"طالب"_s : fullName, person, i + 1,
                                                            23, false, {}, content),
                           0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto *name = new ExamCommitteeClampedText(fullName, NorvoWidgetKit::bold(content->font()),
                                                      QColor(0x0C, 0x31, 0x52), 2, 0, content);
            name->setObjectName(u"generalAttendanceSummaryName"_s);
            texts->addWidget(name);
            texts->addWidget(NorvoWidgetKit::label(u"الشعبة: "_s + (section.isEmpty() ? u"بدون شعبة"_s : section),
                                                   u"generalAttendanceSummarySection"_s, content));
            auto *chips = new QHBoxLayout;
            chips->setSpacing(6);
            chips->addWidget(generalAttendanceCountBadge(ManagerGeneralAttendancePage::kPresent, count.present,
                                                         QColor(0x2E, 0x7D, 0x32), u"generalAttendanceSummaryPresent"_s,
                                                         content));
            chips->addWidget(generalAttendanceCountBadge(ManagerGeneralAttendancePage::kAbsent, count.absent,
                                                         QColor(0xC6, 0x28, 0x28), u"generalAttendanceSummaryAbsent"_s,
                                                         content));
            chips->addWidget(generalAttendanceCountBadge(ManagerGeneralAttendancePage::kExcused, count.excused,
                                                         QColor(0xEF, 0x6C, 0x00), u"generalAttendanceSummaryExcused"_s,
                                                         content));
            // The stretch takes up the spare width, so the chips keep their natural size at the
            // leading edge.
            chips->addStretch(1);
            texts->addLayout(chips);
            row->addLayout(texts, 1);
            auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18);
            card->setObjectName(u"generalAttendanceSummaryStudent_"_s + student.id);
            m_column->addWidget(card);
        }
    }

    const QString m_gradeName;
    QVBoxLayout *m_column = nullptr;
    // Empty until the first snapshot of the query, which keeps "not loaded yet" apart from
    // "loaded, but no students". rebuild depends on that difference.
    std::optional<QList<NorvoDoc>> m_students;
    // Holds the rows as read, for all days and for all students of the grade. They are kept so
    // that a snapshot of the students alone can be counted without reading the rows again.
    std::optional<QList<QVariantMap>> m_rows;
    // Released with the list: both subscriptions end.
    QSharedPointer<QuerySnapshotStream> m_studentStream;
    QSharedPointer<QuerySnapshotStream> m_rowStream;
};

} // namespace

// Sets out the school field and two empty slots. The slots are filled from top to bottom:
// chooseSummarySchool puts in the grade field, and chooseSummaryGrade the totals.
QWidget *ManagerGeneralAttendancePage::buildSummaryTab()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll =
        DovraneScrollList::column(u"generalAttendanceSummary"_s, QMargins(16, 12, 16, 24), 12, &column, nullptr);
    // The callback ignores the school's name, since this tab writes no rows and needs only the id
    // for its queries.
    column->addWidget(schoolField(u"generalAttendanceSummarySchool"_s, m_summarySchoolId,
                                  [this](QString id, QString) { chooseSummarySchool(id); }));
    m_summaryGradeSlot = addSlot(column);
    m_summaryListSlot = addSlot(column);
    column->addStretch(1);
    return scroll;
}

// The register's choice and statuses stay as they are.
void ManagerGeneralAttendancePage::chooseSummarySchool(const QString &schoolId)
{
    m_summarySchoolId = schoolId;
    // A grade belongs to the school it was picked in, so grade name and totals go before the new
    // grade field is put in, and the list slot stays empty until a grade is picked.
    m_summaryGradeName.clear();
    NorvoWidgetKit::clearLayout(m_summaryGradeSlot);
    NorvoWidgetKit::clearLayout(m_summaryListSlot);
    m_summaryGradeSlot->addWidget(gradeField(u"generalAttendanceSummaryGrade"_s, m_summarySchoolId, QString(),
                                             [this](QString name) { chooseSummaryGrade(name); }));
}

// A new choice gets a new widget with queries of its own. Results go to the widget that asked for
// them, so this tab needs no generation number like the one in redrawStudents.
void ManagerGeneralAttendancePage::chooseSummaryGrade(const QString &gradeName)
{
    m_summaryGradeName = gradeName;
    NorvoWidgetKit::clearLayout(m_summaryListSlot);
    m_summaryListSlot->addWidget(new GeneralAttendanceTotals(m_summarySchoolId, m_summaryGradeName));
}
