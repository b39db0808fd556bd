#include "backend_fixture.h"

#include "backend/backend_error.h"

using namespace Qt::StringLiterals;

namespace {

struct KeyCase
{
    const char *url;
    const char *key;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.url;
}

class StorageKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StorageKey, JoinsTheFirstLabelOfTheHostName)
{
    EXPECT_EQ(NorvoBackend::storageKeyFor(QUrl(QString::fromLatin1(GetParam().url))).toStdString(),
              std::string(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Addresses, StorageKey, ::testing::Values(
    KeyCase{"https://abcdefgh.supabase.co", "sb-abcdefgh-auth-token"},
    KeyCase{"http://127.0.0.1:54321", "sb-127-auth-token"},
    KeyCase{"http://localhost:8000/", "sb-localhost-auth-token"}));

struct ConfigCase
{
    const char *url;
    const char *key;
};

void PrintTo(const ConfigCase &c, std::ostream *os)
{
    *os << "url '" << c.url << "' key '" << c.key << "'";
}

class BackendConfiguration : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BackendConfiguration, RefusesAnUnusableAddressOrKey)
{
    try {
        NorvoBackend client(QUrl(QString::fromLatin1(GetParam().url)), QByteArray(GetParam().key));
        FAIL() << "accepted " << GetParam().url;
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.code(), u"invalid_configuration"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, BackendConfiguration, ::testing::Values(
    ConfigCase{"", "key"}, ConfigCase{"ftp://host", "key"}, ConfigCase{"http://", "key"},
    ConfigCase{"http://127.0.0.1:1", ""}));

TEST(NorvoBackendShared, InstanceBeforeInitializeFails)
{
    NorvoBackend::shutdown();
    EXPECT_FALSE(NorvoBackend::isInitialized());
    EXPECT_THROW(NorvoBackend::instance(), NorvoBackendError);
}

TEST(NorvoBackendShared, EnvironmentOverridesTheBuildSettings)
{
    qputenv("NORVO_BACKEND_URL", "http://10.1.2.3:9999");
    qputenv("NORVO_BACKEND_ANON_KEY", "env-key");
    EXPECT_EQ(NorvoBackend::defaultUrl(), QUrl(u"http://10.1.2.3:9999"_s));
    EXPECT_EQ(NorvoBackend::defaultAnonKey(), QByteArray("env-key"));
    qunsetenv("NORVO_BACKEND_URL");
    qunsetenv("NORVO_BACKEND_ANON_KEY");
    EXPECT_NE(NorvoBackend::defaultUrl(), QUrl(u"http://10.1.2.3:9999"_s));
}

class SharedClientTest : public BackendTest {};

TEST_F(SharedClientTest, InitializeReplacesTheSharedClient)
{
    NorvoBackend &first = NorvoBackend::initialize(standInUrl(), StandIn::env().anonKey);
    QPointer<NorvoBackend> firstAlive(&first);
    NorvoBackend &second = NorvoBackend::initialize(standInUrl(), StandIn::env().anonKey);
    EXPECT_TRUE(firstAlive.isNull());
    EXPECT_EQ(&NorvoBackend::instance(), &second);
    EXPECT_EQ(second.url(), standInUrl());
}

} // namespace
