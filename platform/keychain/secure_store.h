#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

// A secure store that could not be reached or refused the operation. message() is for the user;
// detail() is the keyring's own text, for the debug output only (it never holds a stored value).
class SecureStoreError : public std::exception
{
public:
    explicit SecureStoreError(QString detail);

    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_what;
};

// The device's secure key-value store. It fails closed: when the store cannot be reached every
// operation throws SecureStoreError and nothing is kept anywhere else.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The value under key, or nothing when none is stored.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces the value under key.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removes the value under key; removing a missing key is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;

    // The store the application uses: the OS keyring unless another was installed.
    static SecureStore &instance();
    // Installs another store (tests install an in-memory one); nullptr returns to the OS keyring.
    static void setInstance(std::unique_ptr<SecureStore> store);
};
