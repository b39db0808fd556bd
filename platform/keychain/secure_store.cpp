#include "secure_store.h"

#include "keychain_secure_store.h"

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<SecureStore> &installedStore()
{
    static std::unique_ptr<SecureStore> store;
    return store;
}

} // namespace

SecureStoreError::SecureStoreError(QString detail)
    : m_message(u"تعذر الوصول إلى المخزن الآمن على هذا الجهاز"_s), m_detail(std::move(detail)),
      m_what(m_message.toUtf8())
{
}

SecureStore &SecureStore::instance()
{
    auto &store = installedStore();
    if (!store)
        store = std::make_unique<KeychainSecureStore>();
    return *store;
}

void SecureStore::setInstance(std::unique_ptr<SecureStore> store)
{
    installedStore() = std::move(store);
}
