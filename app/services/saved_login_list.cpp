#include "saved_login_list.h"

#include "secure_json_list.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

QString userOf(const QVariantMap &entry)
{
    return RecordText::of(entry, u"username"_s).toLower();
}

} // namespace

QCoro::Task<QList<QVariantMap>> SavedLoginList::load(QString key)
{
    QList<QVariantMap> maps = co_await SecureJsonList::read(key);
    maps.removeIf([](const QVariantMap &m) {
        return RecordText::of(m, u"username"_s).isEmpty() || RecordText::of(m, u"password"_s).isEmpty();
    });
    co_return maps;
}

QCoro::Task<> SavedLoginList::putFirst(QString key, QVariantMap entry)
{
    const QString user = userOf(entry);
    QList<QVariantMap> maps = co_await load(key);
    maps.removeIf([&](const QVariantMap &m) { return userOf(m) == user; });
    maps.prepend(std::move(entry));
    co_await SecureJsonList::write(key, std::move(maps));
}

QCoro::Task<> SavedLoginList::remove(QString key, QString username)
{
    const QString user = username.trimmed().toLower();
    QList<QVariantMap> maps = co_await load(key);
    maps.removeIf([&](const QVariantMap &m) { return userOf(m) == user; });
    co_await SecureJsonList::write(key, std::move(maps));
}
