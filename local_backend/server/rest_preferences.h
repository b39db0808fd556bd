#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ApiRequest;

// The Prefer header(s) of a REST request: several values, comma-separated, in one or more headers.
struct RestPreferences
{
    enum class Return { Default, Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };
    Return returning = Return::Default;
    Resolution resolution = Resolution::None;
    bool missingDefault = false;
    bool countExact = false;
    bool singleObjectParams = false;

    static RestPreferences of(const ApiRequest &request);
    // The Preference-Applied header for what was honoured; empty when nothing was.
    QByteArray applied() const;
};
