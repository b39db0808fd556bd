#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The teacher's list of the committees that serve the teacher's schools, one row per school and
// committee; a row opens the chat thread with that committee about that school.
class TeacherCommitteeInboxPage : public QWidget
{
    Q_OBJECT
public:
    // The teacher's users profile (its name; the id is the signed-in user's).
    explicit TeacherCommitteeInboxPage(QVariantMap teacherProfile, QWidget *parent = nullptr);

    QString teacherName() const;
    // {schoolId, schoolName, committeeUid, committeeName}, in the links' order.
    const QList<QVariantMap> &rows() const { return m_rows; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    void showRows();
    void openThread(const QVariantMap &row);

    const QVariantMap m_profile;
    QList<QVariantMap> m_rows;
    bool m_loaded = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
