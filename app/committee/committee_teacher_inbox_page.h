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

// The committee's list of the teachers of its schools, under a heading per school; a row opens the
// chat thread with that teacher about that school.
class CommitteeTeacherInboxPage : public QWidget
{
    Q_OBJECT
public:
    // The committee's users profile: its schools and its name.
    explicit CommitteeTeacherInboxPage(QVariantMap committeeProfile, QWidget *parent = nullptr);

    QString committeeName() const;
    // {schoolId, schoolName, teacherUid, teacherName}, by school name then teacher name.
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
