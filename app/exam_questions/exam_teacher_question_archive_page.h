#pragma once

#include "exam_questions/exam_teacher_course.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// What the archive home shows: the teachers of the committee's schools (by name) and every
// archive record of those schools.
struct _ArchiveHomeData
{
    QList<QVariantMap> teachers;
    QList<QVariantMap> records;
};

// The question archive's entry for the exam committee: the teachers of the committee's schools,
// each with the courses taught and how many archive records each holds; a search by name, a
// course's archive opened, and the upload of past questions.
class ExamTeacherQuestionArchivePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    // The signed-in committee member's users profile.
    explicit ExamTeacherQuestionArchivePage(QVariantMap profile, QWidget *parent = nullptr);
    ~ExamTeacherQuestionArchivePage() override;

    QVariantMap profile() const { return m_profile; }
    // The committee's schools, from the profile.
    QStringList allowedSchoolIds() const;

    // The teacher's courses inside the committee's schools, in the home's order.
    QList<_TeacherCourse> _coursesForTeacher(const QVariantMap &teacher) const;
    static int _archiveCountForCourse(const QList<QVariantMap> &records, const QString &teacherUid,
                                      const _TeacherCourse &course);
    bool _matchesTeacher(const QVariantMap &teacher) const;

    QCoro::Task<_ArchiveHomeData> _load();
    // Loads afresh; the list on screen stays until the new load answers (and when it fails).
    void _refresh();
    QCoro::Task<> _openUpload(QList<QVariantMap> teachers);

    // Whether a load has answered, and whether one is running.
    bool hasData() const { return m_hasData; }
    bool isLoading() const { return m_loading; }
    const _ArchiveHomeData &data() const { return m_data; }
    QString query() const { return m_query; }
    // The uids of the teacher cards on screen, top to bottom.
    const QStringList &shownTeacherUids() const { return m_shownUids; }

Q_SIGNALS:
    // A load has answered and the list is drawn from it.
    void listShown();
    // A load has failed (the list on screen, if any, stays).
    void loadFailed();
    // The upload dialog has answered (true: a record was saved).
    void uploadFinished(bool saved);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runLoad(int generation);
    void showData();
    void rebuildTeachers();
    QWidget *headingCard();
    QWidget *teacherCard(const QVariantMap &teacher);
    QWidget *courseRow(const QVariantMap &teacher, const _TeacherCourse &course, int count);
    QCoro::Task<> openCourse(QVariantMap teacher, _TeacherCourse course);
    void placeUploadButton();

    const QVariantMap m_profile;
    _ArchiveHomeData m_data;
    bool m_hasData = false;
    bool m_loading = false;
    int m_generation = 0;
    QString m_query;
    QStringList m_shownUids;
    QSet<QString> m_expanded; // teachers whose card is open, kept across reloads
    QProgressBar *m_progress = nullptr;
    QProgressBar *m_refreshing = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_count = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_teachers = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_upload = nullptr;
};
