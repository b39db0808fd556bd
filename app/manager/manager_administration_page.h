#pragma once

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class DocumentSnapshotStream;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class TeacherSubmissionCountStream;

// The hub card of a school's content-submission lock: the lock's state and the number of requests
// waiting, live, with a switch that opens or closes the lock; a tap elsewhere opens the school's
// content control screen.
class TeacherSubmissionControlCard : public QWidget
{
    Q_OBJECT
public:
    TeacherSubmissionControlCard(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~TeacherSubmissionControlCard() override;

    bool isOpen() const { return m_open; }
    int unreadCount() const { return m_count; }
    // The badge's counter: empty for none, the count, or "99+" from 100 on.
    static QString counterText(int count);
    // The subtitle for the lock's state and the count.
    static QString subtitleFor(bool open, int count);

Q_SIGNALS:
    // A switch change has ended (shown its bar).
    void switchChangeFinished();

private:
    void refresh();
    QCoro::Task<> _setEnabled(bool enabled);

    const QString m_schoolId;
    const QString m_schoolName;
    bool m_open = true;
    int m_count = 0;
    QSharedPointer<DocumentSnapshotStream> m_schoolStream;
    QSharedPointer<TeacherSubmissionCountStream> m_countStream;
    QHBoxLayout *m_badgeSlot = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_subtitle = nullptr;
    QCheckBox *m_switch = nullptr;
};

// The administration hub of one school: six cards, each opening one area of the school's
// administration.
class ManagerAdministrationPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    ManagerAdministrationPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }

    // The screens the cards open, one place each.
    static QWidget *openSchoolContact(QString schoolId, QString schoolName);
    static QWidget *openDistinguishedStudents(QString schoolId);
    static QWidget *openSuccessRates(QStringList schoolIds);
    static QWidget *openSubjectsActivity(QString schoolId, QString schoolName);
    static QWidget *openTeacherSubmissionControl(QString schoolId);
    static QWidget *openTeacherAttendance(QString schoolId);

private:
    const QString m_schoolId;
    const QString m_schoolName;
};
