#include "secure_json_list.h"

#include "backend/json_codec.h"
#include "keychain/secure_store.h"

using namespace Qt::StringLiterals;

QCoro::Task<QList<QVariantMap>> SecureJsonList::read(QString key)
{
    const std::optional<QString> stored = co_await SecureStore::instance().read(key);
    QList<QVariantMap> maps;
    if (!stored || stored->trimmed().isEmpty())
        co_return maps;
    QVariant decoded;
    try {
        decoded = NorvoJson::parse(stored->toUtf8());
    } catch (const std::exception &) {
        co_return maps; // broken text reads as no list; the next write replaces it
    }
    if (decoded.typeId() != QMetaType::QVariantList)
        co_return maps;
    for (const QVariant &element : decoded.toList())
        if (element.typeId() == QMetaType::QVariantMap)
            maps.append(element.toMap());
    co_return maps;
}

QCoro::Task<> SecureJsonList::write(QString key, QList<QVariantMap> maps)
{
    QVariantList list;
    list.reserve(maps.size());
    for (QVariantMap &m : maps)
        list.append(std::move(m));
    co_await SecureStore::instance().write(key, QString::fromUtf8(NorvoJson::serialize(list)));
}
