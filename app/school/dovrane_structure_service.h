#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The group's three-branch structure: which existing school each branch is, which existing accounts
// serve each branch as manager, accounts department and exam committee, and which monitor account
// follows all three branches (the unified monitor). One JSON object for the whole platform, kept by
// the backend behind norvo_dovrane_structure_get / norvo_dovrane_structure_set; every change reads it
// afresh and stores it whole. Linking never creates a school or an account.
//
// Readers are lenient: a missing value or one of another kind counts as empty, texts are trimmed.
// Backend and document layer failures reach the caller unchanged; refusals are NorvoError.
class DovraneStructureService
{
public:
    struct Branch
    {
        QString key;
        QString title;
    };
    struct Role
    {
        QString key;
        QString userRole; // the users.role of the accounts that may be linked
    };

    // Always handled in this order: primaryBoys, secondaryBoys, secondaryGirls.
    static const QList<Branch> &branches();
    // manager, accounts, examCommittee.
    static const QList<Role> &roles();
    static QString branchTitle(const QString &branchKey);
    static bool isBranchKey(const QString &branchKey);
    static bool isRoleKey(const QString &roleKey);

    // Codes of the refusals.
    static const QString incompleteCode;      // "failed-precondition": fewer than three linked branches
    static const QString invalidArgumentCode; // "invalid-argument"

    static QCoro::Task<QVariantMap> loadConfig();

    static QVariantMap mapOf(const QVariant &value);
    static QStringList stringList(const QVariant &value);
    static QVariantMap branchSchool(const QVariantMap &config, const QString &branchKey);
    static QString branchSchoolId(const QVariantMap &config, const QString &branchKey);
    static QString branchSchoolName(const QVariantMap &config, const QString &branchKey);
    static QVariantMap unifiedMonitor(const QVariantMap &config);
    static QVariantMap linkedRole(const QVariantMap &config, const QString &branchKey, const QString &roleKey);

    // The trimmed, non-empty school ids of the branches; empty when the structure is not set up.
    static QCoro::Task<QSet<QString>> configuredSchoolIds();
    // {schools: [{branchKey, branchTitle, schoolId, schoolName}] of the linked branches, monitor}.
    static QCoro::Task<QVariantMap> dovraneUnifiedMonitorScope();

    // Every school, by the text of name (else schoolName) in UTF-16 code units.
    static QCoro::Task<QList<QueryDocumentSnapshot>> loadSchools();
    static QString schoolDisplayName(const QVariantMap &school);

    // Replaces the branch entries (branch key to {schoolId, schoolName}). A branch whose school changes
    // loses its role links; any change drops the unified monitor. Two branches on one school are
    // refused.
    static QCoro::Task<> saveBranchSchools(QVariantMap branchSchools);

    // The active accounts of the role's users.role that belong to the school, by fullName (else name).
    static QCoro::Task<QList<QueryDocumentSnapshot>> loadRoleCandidates(QString roleKey, QString schoolId,
                                                                        QString schoolName);
    static bool belongsToSchool(const QVariantMap &data, const QString &schoolId, const QString &schoolName);
    static QString accountScopeLabel(const QVariantMap &data);
    static QString accountName(const QVariantMap &user);

    // Links the account to the branch's role, replacing an earlier link; writes nothing into users.
    static QCoro::Task<> bindBranchRole(QString branchKey, QString accountName, QString roleKey, QString userId);
    static QCoro::Task<> unlinkBranchRole(QString branchKey, QString roleKey);
    // Gives the monitor account the three branch schools as its scope (users document first), then
    // records it as the unified monitor. Refused before any write unless three different schools are
    // linked, or when the account has no users document.
    static QCoro::Task<> bindUnifiedMonitor(QString accountName, QString userId);

private:
    DovraneStructureService() = delete;

    static QCoro::Task<> saveConfig(QVariantMap config);
};
