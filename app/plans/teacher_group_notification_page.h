#pragma once

#include "widgets/dovrane_notice_recipient_chooser.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class DovraneNoticeComposer;
class QVBoxLayout;

// A teacher's written notice to every student of one grade of a school, or to one section of it:
// one notice record per reached account, then one push to the accounts.
class TeacherGroupNotificationPage : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kAllGradeKey = QStringLiteral("__ALL_GRADE__");
    // Accepted by the matching (the grade's students without a named section), never offered.
    static inline const QString kNoSectionKey = QStringLiteral("__NO_SECTION__");
    static inline const QString kAllGradeLabel = QStringLiteral("كل طلاب الصف");

    // The signed-in teacher's users profile.
    explicit TeacherGroupNotificationPage(QVariantMap profile, QWidget *parent = nullptr);
    ~TeacherGroupNotificationPage() override;

    // fullName, else name, else "مدرس".
    static QString teacherName(const QVariantMap &profile);
    // The trimmed, non-empty ids of schoolIds, schoolId and the assignments' schoolId, first met first.
    static QStringList allowedSchoolIds(const QVariantMap &profile);

    // "section:", the section id, ":" and the section name.
    static QString sectionKey(const QString &sectionId, const QString &sectionName);
    // "الشعبة " and the section name.
    static QString sectionLabel(const QString &sectionName);
    // The record's targetType of a destination: "grade", "section", "gradeDirect"; empty for a key
    // that reaches nobody.
    static QString targetType(const QString &destinationKey);
    // Whether the destination reaches the student: the whole grade, a section by id or by name
    // (the name after the id may itself hold ":"), the students without a named section; any other
    // key reaches nobody.
    static bool matchesDestination(const QVariantMap &student, const QString &destinationKey);

    using Destination = DovraneNoticeRecipientChooser::Destination;
    // What the destination chooser offers for the students of a grade: the whole grade first, then
    // one entry per section id and name by label.
    static QList<Destination> destinations(const QList<QVariantMap> &students);

    bool isSending() const;
    const QString &chosenSchoolId() const { return m_recipients->schoolId(); }
    const QString &chosenSchoolName() const { return m_recipients->schoolName(); }
    const QString &chosenGrade() const { return m_recipients->grade(); }
    const QString &destinationKey() const { return m_recipients->destinationKey(); }
    const QString &destinationLabel() const { return m_recipients->destinationLabel(); }

private:
    void buildUi();

    QCoro::Task<> _send();

    const QVariantMap m_profile;
    const QStringList m_allowedSchoolIds;

    DovraneNoticeRecipientChooser *m_recipients = nullptr;
    DovraneNoticeComposer *m_composer = nullptr;
};
