#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QuerySnapshotStream;

// The teacher's daily plan for one school, opened from the school's plans menu while the committee
// grants it: one plan of a subject, grade and section for a chosen day, sent to the committee, and
// the plans sent before for that school.
class TeacherDailyPlanPage : public QWidget
{
    Q_OBJECT
public:
    // The teacher's users profile, the school's id and display name, the teacher's assignments there.
    TeacherDailyPlanPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments,
                         QWidget *parent = nullptr);
    ~TeacherDailyPlanPage() override;

    const QString &schoolId() const { return m_schoolId; }

    // An assignment's entry: the subject ("مادة" when it has none), the grade and "شعبة " with the
    // section, blank parts left out, joined by " • ".
    static QString assignmentLabel(const QVariantMap &assignment);
    // The stored planDate of a plan's moment (a picked day's local midnight, else when the screen
    // opened): in UTC, as ISO-8601 text.
    static QString planDateText(const QDateTime &moment);
    // The school's daily plans among the rows, newest planDate first, unreadable dates last.
    static QList<QVariantMap> pastPlans(const QList<QVariantMap> &rows, const QString &schoolId);
    // The line under a past plan's subject: its local day, the grade and the section, blank parts
    // (an unreadable date too) left out.
    static QString pastPlanLine(const QVariantMap &row);

    // The chosen assignment, clamped into the list.
    int chosenIndex() const;
    // The local day of the plan date.
    QDate planDay() const { return m_planDate.toLocalTime().date(); }
    bool isSending() const { return m_sending; }

Q_SIGNALS:
    // The past plans were shown afresh.
    void listChanged();
    // A send ended, whatever its outcome (never for a refused or ignored press).
    void sendFinished();

private:
    void buildUi();
    void subscribe();
    void showPlans();
    void setSending(bool sending);
    QCoro::Task<> pickDay();
    QCoro::Task<> _send();

    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    int m_index = 0;
    QDateTime m_planDate;
    bool m_sending = false;
    bool m_plansReady = false;
    QList<QVariantMap> m_plans;
    QSharedPointer<QuerySnapshotStream> m_stream;

    QComboBox *m_assignment = nullptr;
    QLabel *m_dateText = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QPushButton *m_sendButton = nullptr;
    DovraneBusyRing *m_sendRing = nullptr;
    DovraneBusyRing *m_listBusy = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
