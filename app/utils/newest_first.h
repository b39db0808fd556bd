#pragma once

#include <QList>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <utility>

// Records newest first by their time; those without a readable time follow the dated ones, in the
// order they came. The lesson feeds of the manager and the student sort this way.
template <typename Time>
QList<QVariantMap> newestFirst(QList<std::pair<std::optional<Time>, QVariantMap>> dated)
{
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
        if (a.first && b.first)
            return *b.first < *a.first;
        return a.first.has_value() && !b.first.has_value();
    });
    QList<QVariantMap> out;
    out.reserve(dated.size());
    for (auto &pair : dated)
        out.append(std::move(pair.second));
    return out;
}
