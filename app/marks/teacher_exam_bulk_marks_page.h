#pragma once

#include "marks/teacher_marks_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class MarkEntryGrid;
class QComboBox;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// One mark kind for every student of a section in one subject, saved at once.
//
// A teacher may enter a value where the kind has none freely; replacing or clearing a stored value
// counts, the second such change is reported to the school's accounts department, its exam
// committee and its founders, and a further change of a kind that holds a value is refused. The
// screen answers from the records it holds; the backend then makes the save on the records as
// stored (TeacherMarksService), so whatever others stored since the screen loaded (another kind,
// the committee's changes, decisions, quizzes) stays, and a save it refuses writes nothing. After a
// save the fields show what was stored.
class TeacherExamBulkMarksPage : public QWidget
{
    Q_OBJECT
public:
    TeacherExamBulkMarksPage(QString schoolId, QString gradeName, QString sectionName, QString rosterSectionId,
                             QString subjectSectionId, QString subjectName, QWidget *parent = nullptr);
    ~TeacherExamBulkMarksPage() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString currentKind() const { return m_kind; }
    // The listed students, in display order.
    const QList<QVariantMap> &students() const { return m_students; }

Q_SIGNALS:
    void loaded();
    // Every save attempt that ran (also one refused or without changes) has ended.
    void saveEnded();

private:
    // What a save needs once it runs: it may outlive the screen.
    using Arguments = TeacherMarksService::Section;

    QCoro::Task<> load();
    void showList();
    void fillCurrentField();
    void changeMarkKey(const QString &key);
    QCoro::Task<> saveAll();
    void setSaving(bool saving);

    static QCoro::Task<> notifySecondEdit(Arguments args, QString kind, std::optional<int> newValue,
                                          QVariant oldValue, QVariantMap student, QString studentId);
    static QCoro::Task<> notifyStudent(Arguments args, QString kind, QVariantMap student, QString studentId);

    const Arguments m_args;
    QString m_kind;
    bool m_loading = true;
    bool m_saving = false;
    QList<QVariantMap> m_students;
    QHash<QString, QVariantMap> m_records;
    MarkEntryGrid *const m_grid;

    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QComboBox *m_kindChooser = nullptr;
};
