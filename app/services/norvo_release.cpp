#include "services/norvo_release.h"

#include <QMetaType>

using namespace Qt::StringLiterals;

namespace {

QString textOf(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString().trimmed();
}

} // namespace

NorvoRelease NorvoRelease::fromMap(const QVariantMap &record)
{
    NorvoRelease release;
    release.version = textOf(record, u"version"_s);
    release.downloadUrl = textOf(record, u"downloadUrl"_s);
    release.sha256 = textOf(record, u"sha256"_s);
    release.notes = textOf(record, u"notes"_s);
    const QVariant mandatory = record.value(u"mandatory"_s);
    release.mandatory = mandatory.typeId() == QMetaType::Bool && mandatory.toBool();
    return release;
}

bool NorvoRelease::isComplete() const
{
    return !version.isEmpty() && !downloadUrl.isEmpty() && !sha256.isEmpty();
}
