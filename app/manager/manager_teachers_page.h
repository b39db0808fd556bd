#pragma once

#include "manager/manager_teacher_records.h"
#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The manager's teachers of one school: one card per person (however many accounts the person
// has), rebuilt from the live list of teacher accounts at every change, and under them the school's
// history of moved subjects and removed teachers, read again at each rebuild. The cards' actions
// write the backend; their effect comes back through the live list.
class ManagerTeachersPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    enum class HistoryState { Reading, Hidden, Shown };

    ManagerTeachersPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerTeachersPage() override;

    // The subject activity screen of the school.
    static QWidget *openSubjectsActivity(QString schoolId, QString schoolName);

    // Whether a history record of a removed teacher offers a restore: still "archived", no deleted
    // account recorded, and one of its identities among the active ones.
    static bool canRestoreArchived(const QVariantMap &record, const QSet<QString> &activeIds);
    // The records newest first by createdAt (a record without one counts as time 0).
    static QList<NorvoDoc> sortedHistory(QList<NorvoDoc> records);
    // The title of a transfer record: its subject, else its first entry's, else "مادة منقولة".
    static QString transferTitle(const QVariantMap &record);
    // The lines under it: grade, section and who gave the subject to whom.
    static QString transferSubtitle(const QVariantMap &record);

    const QList<TeacherViewData> &teachers() const { return m_teachers; }
    const QSet<QString> &activeIdentities() const { return m_activeIds; }
    HistoryState historyState() const { return m_historyState; }
    // Rebuilds of the card list so far (tests and benchmarks wait on it).
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    // The cards were rebuilt from a new live list.
    void rebuilt();
    // The history read of the latest rebuild has ended (shown or left out).
    void historyFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showDocs(const QList<NorvoDoc> &docs);
    void showError(const QString &message);
    QWidget *teacherCard(const TeacherViewData &teacher, int index);
    QCoro::Task<> readHistory(int generation);
    void showHistory(const QList<NorvoDoc> &records);
    void placeAddButton();

    QCoro::Task<> _showTeacherLogin(TeacherViewData teacher);
    QCoro::Task<> _openAddTeacherDialog();
    void _openTeacherLink(const TeacherViewData &teacher);
    void _replaceOrUnlinkTeacher(const TeacherViewData &teacher, const QList<TeacherViewData> &allTeachers);
    void _archiveTeacher(const TeacherViewData &teacher);
    void _restoreArchivedTeacher(const QString &historyId, const QVariantMap &record);

    const QString m_schoolId;
    const QString m_schoolName;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<TeacherViewData> m_teachers;
    QSet<QString> m_activeIds;
    HistoryState m_historyState = HistoryState::Reading;
    int m_generation = 0;
    int m_rebuilds = 0;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_historySlot = nullptr;
    QPushButton *m_addButton = nullptr;
};
