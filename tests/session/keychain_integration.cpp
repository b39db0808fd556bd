// The secure store against a real OS keyring. Run through with_keyring.sh (a private D-Bus session
// with gnome-keyring unlocked), or with no session bus at all for the WithoutKeyring cases.
#include "keychain/keychain_secure_store.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QCoroTask>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using TaskWait::wait;

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Anything QtKeychain might put into a preferences file would land here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        QCoreApplication::setOrganizationName(u"DovraneTests"_s);
        QCoreApplication::setApplicationName(u"keychain_integration_tests"_s);
    }

    // Every file under the preferences folder, as text.
    QByteArray preferencesText() const
    {
        QByteArray all;
        QDir dir(m_settings.path());
        for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            if (QFile file(f.filePath()); file.open(QIODevice::ReadOnly))
                all += file.readAll();
        for (const QFileInfo &d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo &f : QDir(d.filePath()).entryInfoList(QDir::Files))
                if (QFile file(f.filePath()); file.open(QIODevice::ReadOnly))
                    all += file.readAll();
        return all;
    }

    // A service name of its own, so that runs never see each other's entries.
    const QString m_service = u"DovraneKeychainTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir m_settings;
};

TEST_F(KeychainTest, KeepsAValueUntilItIsReplacedOrRemoved)
{
    KeychainSecureStore store(m_service);
    const QString key = u"quillane_saved_accounts_v1"_s;
    EXPECT_FALSE(wait(store.read(key)).has_value());

    const QString first = u"[{\"username\":\"مدير\",\"password\":\"كلمة سر 1\"}]"_s;
    wait(store.write(key, first));
    EXPECT_EQ(wait(store.read(key)).value_or(QString()), first);

    wait(store.write(key, u"[]"_s));
    EXPECT_EQ(wait(store.read(key)).value_or(QString()), u"[]"_s);

    wait(store.remove(key));
    EXPECT_FALSE(wait(store.read(key)).has_value());
    wait(store.remove(key)); // removing what is not there is no error

    EXPECT_FALSE(preferencesText().contains("كلمة سر 1"));
}

TEST_F(KeychainTest, KeysAndServicesAreSeparate)
{
    KeychainSecureStore store(m_service);
    KeychainSecureStore other(m_service + u"-other"_s);
    wait(store.write(u"a"_s, u"1"_s));
    wait(store.write(u"b"_s, u"2"_s));
    EXPECT_EQ(wait(store.read(u"a"_s)).value_or(QString()), u"1"_s);
    EXPECT_EQ(wait(store.read(u"b"_s)).value_or(QString()), u"2"_s);
    EXPECT_FALSE(wait(other.read(u"a"_s)).has_value());
    wait(store.remove(u"a"_s));
    wait(store.remove(u"b"_s));
}

// Run with no session bus: the keyring cannot be reached.
TEST_F(KeychainTest, WithoutKeyringFailsClosed)
{
    KeychainSecureStore store(m_service);
    EXPECT_THROW(wait(store.write(u"k"_s, u"secret-value"_s)), SecureStoreError);
    EXPECT_THROW(wait(store.read(u"k"_s)), SecureStoreError);
    try {
        wait(store.read(u"k"_s));
    } catch (const SecureStoreError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.detail().contains(u"secret-value"_s));
    }
    EXPECT_FALSE(preferencesText().contains("secret-value"));
}

} // namespace
