#pragma once

#include "exam_questions/exam_teacher_course.h"
#include "exam_questions/question_archive_upload_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The question archive of one course of one teacher: its exam periods by academic year, each with
// its pages; questions added, a period's pages edited, a period deleted, previewed and printed, and
// periods of several years picked for a side-by-side comparison.
class ExamTeacherQuestionSubjectPage : public QWidget
{
    Q_OBJECT
public:
    ExamTeacherQuestionSubjectPage(QVariantMap profile, QStringList allowedSchoolIds, QVariantMap teacher,
                                   _TeacherCourse course, QWidget *parent = nullptr);
    ~ExamTeacherQuestionSubjectPage() override;

    const _TeacherCourse &course() const { return m_course; }
    const QVariantMap &teacher() const { return m_teacher; }

    // The course's records of the last completed load (empty until one completed).
    const QList<QVariantMap> &records() const { return m_records; }
    bool hasData() const { return m_hasData; }
    // The period keys picked for the comparison, in the order they were picked.
    const QStringList &selection() const { return m_selection; }

    // The course's records, in the service's order.
    QCoro::Task<QList<QVariantMap>> _load();
    // Empties the selection and loads again; the shown content stays until the new one is drawn.
    void _refresh();

    QCoro::Task<> _add();
    QCoro::Task<> _addForYear(QString year);
    QCoro::Task<> _addPagesForPeriod(QVariantMap period);
    QCoro::Task<> _managePeriodImages(QList<QVariantMap> records, QVariantMap period);
    QCoro::Task<> _deletePeriod(QList<QVariantMap> records, QVariantMap period);
    QCoro::Task<> _previewRecord(QVariantMap period);
    QCoro::Task<> _openComparisonPicker(QList<QVariantMap> records);
    QCoro::Task<> _openCompare(QList<QVariantMap> records);
    // A message with one "حسناً".
    QCoro::Task<> _show(QString message);

Q_SIGNALS:
    // The loaded records were drawn (after every load and every change of the selection).
    void drawn();
    // A load failed; the progress indicator is back.
    void loadFailed();
    // The upload dialog is about to open with these arguments.
    void uploadOpening(const _QuestionArchiveUploadDialog::Arguments &arguments);
    // A flow started from a control (add, edit, delete, preview, picker, comparison) ended.
    void flowFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runLoad(int generation);
    QCoro::Task<> openUpload(_QuestionArchiveUploadDialog::Arguments arguments);
    _QuestionArchiveUploadDialog::Arguments uploadArguments() const;
    void startFlow(QCoro::Task<> &&flow);
    void draw();
    QWidget *banner();
    QWidget *yearCard(const QString &year, const QList<QVariantMap> &periods);
    QWidget *periodTile(const QVariantMap &period);
    void placeAddButton();

    const QVariantMap m_profile;
    const QStringList m_allowedSchoolIds;
    const QVariantMap m_teacher;
    const _TeacherCourse m_course;

    QList<QVariantMap> m_records;
    bool m_hasData = false;
    QStringList m_selection;
    // Year cards open; the first one after each load.
    QSet<QString> m_expanded;
    int m_generation = 0;

    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
};
