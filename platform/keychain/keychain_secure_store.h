#pragma once

#include "secure_store.h"

// The OS keyring (Secret Service on Linux, Credential Manager on Windows) through QtKeychain.
// QtKeychain's plain-file fallback stays off.
class KeychainSecureStore : public SecureStore
{
public:
    // service: the name the entries are filed under in the keyring.
    explicit KeychainSecureStore(QString service = QStringLiteral("Dovrane"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
