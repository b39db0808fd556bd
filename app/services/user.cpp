#include "user.h"

#include "backend/auth_client.h"
#include "backend/norvo_backend.h"

using namespace Qt::StringLiterals;

namespace {

bool present(const QVariant &v)
{
    return v.isValid() && !v.isNull();
}

} // namespace

User::User(QVariantMap record) : m_record(std::move(record))
{
}

QString User::uid() const
{
    return m_record.value(u"id"_s).toString();
}

std::optional<QString> User::email() const
{
    const QVariant email = m_record.value(u"email"_s);
    if (!present(email))
        return std::nullopt;
    return email.toString();
}

std::optional<QString> User::displayName() const
{
    const QVariantMap metadata = m_record.value(u"user_metadata"_s).toMap();
    for (const QString &key : {u"full_name"_s, u"name"_s}) {
        const QVariant value = metadata.value(key);
        if (present(value))
            return value.toString();
    }
    return std::nullopt;
}

QCoro::Task<> User::updatePassword(QString newPassword) const
{
    QVariantMap attributes;
    attributes.insert(u"password"_s, newPassword);
    co_await NorvoBackend::instance().auth().updateUser(std::move(attributes));
}
