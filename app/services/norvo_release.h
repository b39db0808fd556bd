#pragma once

#include <QString>
#include <QVariantMap>

// One published Windows release as the client hands it around: the record "windows_release" of
// "system_settings" reduced to what the update needs.
struct NorvoRelease
{
    QString version;
    QString downloadUrl;
    QString sha256;
    QString notes;
    bool mandatory = false;

    // Each text is the stored value as text, trimmed ("" when absent); mandatory only when the
    // stored value is the boolean true (a text "true" or a 1 does not count).
    static NorvoRelease fromMap(const QVariantMap &record);

    // Version, link and digest are all present: a release that can be offered.
    bool isComplete() const;

    bool operator==(const NorvoRelease &) const = default;
};
