#pragma once

#include "widgets/dovrane_watermark_card.h"

#include <QIcon>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QuerySnapshot;
class QuerySnapshotStream;

// The screens of the teacher's committee hub below the hub itself: a school's page and its plans
// menu. Each takes the teacher's users profile, the school's id and display name and the teacher's
// assignments in that school, and passes them on unchanged.
namespace TeacherCommitteeHubParts {

// A card of a screen's actions: a 48 badge of the icon, the bold title, the grey description and a
// forward chevron; the whole card runs the action.
class _SchoolActionCard : public DovraneWatermarkCard
{
    Q_OBJECT
public:
    _SchoolActionCard(const QIcon &icon, const QString &title, const QString &description,
                      std::function<void()> onTap, QWidget *parent = nullptr);
};

// One school of the hub: its committees, the teacher's subjects there, the plans and their analysis.
class _TeacherSchoolCommitteePage : public QWidget
{
    Q_OBJECT
public:
    _TeacherSchoolCommitteePage(QVariantMap profile, QString schoolId, QString schoolName,
                                QList<QVariantMap> assignments, QStringList committeeNames,
                                QWidget *parent = nullptr);

    const QVariantMap &profile() const { return m_profile; }
    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }
    const QStringList &committeeNames() const { return m_committeeNames; }

private:
    void openPlansMenu();
    void openAnalysis();

    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    const QStringList m_committeeNames;
};

// The plans of one school: annual, monthly and, while the committee grants it, daily.
class _TeacherPlansMenuPage : public QWidget
{
    Q_OBJECT
public:
    _TeacherPlansMenuPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments,
                          QWidget *parent = nullptr);
    ~_TeacherPlansMenuPage() override;

    const QString &schoolId() const { return m_schoolId; }
    bool isDailyPlanGranted() const { return m_dailyGranted; }
    // How many deliveries of the messages have been read.
    int deliveries() const { return m_deliveries; }
    // The grant that the signed-in teacher's messages give the school: the last "dailyPlanAccess"
    // message of the school decides, granted only when its enabled is the boolean true.
    static bool dailyPlanGranted(const QList<QVariantMap> &messages, const QString &schoolId);

Q_SIGNALS:
    // A delivery of the messages was read (the card may have come or gone).
    void messagesRead();

private:
    void readMessages(const QuerySnapshot &snapshot);
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    QWidget *m_dailyCard = nullptr;
    bool m_dailyGranted = false;
    int m_deliveries = 0;
    QSharedPointer<QuerySnapshotStream> m_messages;
};

} // namespace TeacherCommitteeHubParts
