#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

// What only the system administrator may run: the reset of the whole system to an empty state and
// the change of his own sign-in user name and password.
class SystemAdminService
{
public:
    using Progress = std::function<void(QString)>;

    // The collections the reset empties, in order; each name is also the text of its progress line.
    static const QStringList &resetCollections();
    // The page the reset once read and deleted by; the server now empties a collection in one step.
    static constexpr int pageSize = 350;

    // Empties the collections, removes every other users profile and rewrites the administrator's
    // own; progress gets a line before each step. Each collection, and the other profiles, go in one
    // server call (norvo_reset_collection, norvo_reset_other_profiles), whole or not at all.
    // Refuses, before deleting anything, without a session or for a caller whose profile is not the
    // administrator's; the server refuses such a caller too.
    static QCoro::Task<> resetSystem(Progress progress);
    // Sets the signed-in administrator's password and his profile's user name (trimmed, lower case).
    static QCoro::Task<> updateAdminCredentials(QString password, QString username);

private:
    SystemAdminService() = delete;

    static QCoro::Task<> _deleteCollection(QString name);
    static QCoro::Task<> _deleteOtherUserProfiles(QString keptId);
};
