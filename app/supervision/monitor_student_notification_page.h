#pragma once

#include "widgets/dovrane_notice_recipient_chooser.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class DovraneNoticeComposer;
class QButtonGroup;
class QVBoxLayout;

// The supervisor's written notice to the students of a grade, a section or one student of its
// schools: one notice record per reached account, then one push.
class MonitorStudentNotificationPage : public QWidget
{
    Q_OBJECT
public:
    enum class _MonitorNoticeTarget { group, oneStudent };

    static inline const QString kAllGradeKey = QStringLiteral("__ALL_GRADE__");
    static inline const QString kAllGradeLabel = QStringLiteral("كل طلاب الصف");
    // Notices of one group send per write batch.
    static constexpr int kNoticesPerBatch = 450;

    // The school ids of the supervisor's scope and the name its notices are signed with.
    MonitorStudentNotificationPage(QStringList schoolIds, QString senderName, QWidget *parent = nullptr);
    ~MonitorStudentNotificationPage() override;

    // Whether the destination reaches the student: the whole grade, else a "section:" key by its
    // non-empty section id, or else by its non-empty section name (which may hold ":").
    static bool _matchesDestination(const QVariantMap &student, const QString &destinationKey);

    using Destination = DovraneNoticeRecipientChooser::Destination;
    // The destination chooser's entries for the students of a grade: the whole grade first, then
    // one entry per section key in the order the students come; a student without a section name,
    // or named "غير محدد", offers none.
    static QList<Destination> destinations(const QList<QVariantMap> &students);

    const QStringList &schoolIds() const { return m_schoolIds; }
    const QString &senderName() const { return m_senderName; }
    _MonitorNoticeTarget target() const { return m_target; }
    bool isSending() const;
    const QString &chosenSchoolId() const { return m_recipients->schoolId(); }
    const QString &chosenSchoolName() const { return m_recipients->schoolName(); }
    const QString &chosenGrade() const { return m_recipients->grade(); }
    const QString &destinationKey() const { return m_recipients->destinationKey(); }
    const QString &destinationLabel() const { return m_recipients->destinationLabel(); }
    const QString &chosenStudentId() const { return m_recipients->studentId(); }

private:
    void buildUi();
    void chooseTarget(_MonitorNoticeTarget target);

    QCoro::Task<> _send();
    QCoro::Task<> _sendGroup(QString title, QString text);
    QCoro::Task<> _sendOne(QString title, QString text);

    const QStringList m_schoolIds;
    const QString m_senderName;
    _MonitorNoticeTarget m_target = _MonitorNoticeTarget::group;

    QButtonGroup *m_targetSwitch = nullptr;
    DovraneNoticeRecipientChooser *m_recipients = nullptr;
    DovraneNoticeComposer *m_composer = nullptr;
};
