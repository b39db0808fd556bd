#pragma once

#include "manager/manager_teacher_records.h"
#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The rules behind the teachers screen's actions, without their dialogs: a new teacher account, the
// import of a teacher of the group's other schools, the transfer of one subject between two teachers
// (every account of each person), the removal of a teacher from a school and its restore. Failures
// are exceptions carrying the backend's or the rule's Arabic message.
class ManagerTeacherStaff
{
public:
    // The value as text, trimmed and in lower case; a missing value is the empty text.
    static QString normalized(const QVariant &value);
    // gradeId|sectionId|subject as stored texts; a missing value is written null.
    static QString keyOf(const QVariantMap &entry);
    // The same teaching unit: school and subject equal, the grade by equal ids else by name, the
    // section likewise; every value normalized. Ids count as equal only when present: two entries
    // without grade ids are told apart by their grade names.
    static bool sameTarget(const QVariantMap &a, const QVariantMap &b);

    // The teacher profiles (role "teacher") whose uid, email or username equals the trimmed value
    // (exact text); a blank value looks nothing up; each document once, in the order found.
    static QCoro::Task<QList<NorvoDoc>> findUserProfilesByIdentity(QString email, QString uid, QString username);

    // ---- New account -------------------------------------------------------------------------
    static constexpr int minimumPasswordLength = 6;
    // The users document of a new teacher of the school (markers for its times).
    static QVariantMap newTeacherProfile(const QString &uid, const QString &name, const QString &email,
                                         const QString &schoolId, const QString &schoolName);
    // Signs the account up in a second session (the caller stays signed in) and writes its profile;
    // the new account's id. An address already signed up without any profile (an earlier attempt
    // whose profile write failed) is taken back when the password opens it; any other used address
    // fails with FirebaseAuthException "email-already-in-use".
    static QCoro::Task<QString> createNewTeacher(QString schoolId, QString schoolName, QString fullName, QString email,
                                                 QString password);

    // ---- Import ------------------------------------------------------------------------------
    struct ImportScope
    {
        bool branchMode = false;
        QStringList schoolIds; // the other schools a teacher can come from
    };
    struct ImportCandidate
    {
        QString id;
        QString name;
        QString detail; // the candidate's schools among the import schools
    };
    // The code of the refusals of importScope, whose message is the whole text to show.
    static const QString importRefusalCode;
    // The other branches when the school is a branch, else the other schools of its investor.
    // Refusals (no branches left, no investor, no school) fail with NorvoError(importRefusalCode).
    static QCoro::Task<ImportScope> importScope(QString schoolId);
    // Active teachers not listed in the school that are listed in an import school, by name.
    static QList<ImportCandidate> importCandidates(const QList<NorvoDoc> &teachers, const QString &schoolId,
                                                   const ImportScope &scope);
    static QString candidateDetail(const QVariantMap &teacher, const ImportScope &scope);
    static QCoro::Task<QList<ImportCandidate>> loadImportCandidates(QString schoolId, ImportScope scope);
    // Adds the school to the teacher's lists (the backend checks that it is a candidate).
    static QCoro::Task<> importTeacher(QString schoolId, QString schoolName, QString teacherId);

    // ---- Subject transfer --------------------------------------------------------------------
    // The card's own entries of the school (only the profile the card holds).
    static QList<QVariantMap> schoolEntries(const TeacherViewData &teacher, const QString &schoolId);
    // The active teachers of the list other than the giving one.
    static QList<TeacherViewData> transferCandidates(const TeacherViewData &giving, const QList<TeacherViewData> &all);
    // The fields written to an account that gives the target up / receives it.
    static QVariantMap givingFields(const QVariantMap &profile, const QVariantMap &target, const QString &schoolId,
                                    const QString &schoolName);
    static QVariantMap receivingFields(const QVariantMap &profile, const QVariantMap &target, const QStringList &lineage);
    // The ids of the accounts of a teacher among searched documents: its document id, its uid, then
    // each searched document whose uid is among them or whose e-mail or user name is the teacher's.
    static QStringList identitiesOf(const TeacherViewData &teacher, const QList<NorvoDoc> &search);
    // The whole transfer in one write batch, then the check that no giving account kept the target.
    static QCoro::Task<> transferAssignment(QString schoolId, QString schoolName, TeacherViewData giving,
                                            TeacherViewData receiving, QVariantMap target);

    // ---- Removal and restore -----------------------------------------------------------------
    static QCoro::Task<QStringList> removalIdentities(TeacherViewData teacher);
    // Whether one of the accounts still holds an entry of the school.
    static QCoro::Task<bool> holdsSchoolEntries(QStringList identities, QString schoolId);
    static QCoro::Task<> archiveTeacher(QString schoolId, QString schoolName, TeacherViewData teacher,
                                        QStringList identities);
    static QCoro::Task<> restoreArchivedTeacher(QString schoolId, QString schoolName, QString historyId,
                                                QVariantMap record);

    // Whether the manager of the school may write the profile: a teacher's, listed in the school or
    // teaching there. Other accounts of the same person are passed over.
    static bool writableInSchool(const QVariantMap &profile, const QString &schoolId);

private:
    ManagerTeacherStaff() = delete;
};
