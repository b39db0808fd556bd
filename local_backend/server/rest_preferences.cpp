#include "rest_preferences.h"

#include "api.h"

RestPreferences RestPreferences::of(const ApiRequest &request)
{
    RestPreferences p;
    for (const QByteArray &header : request.headerValues("prefer")) {
        for (const QByteArray &raw : header.split(',')) {
            const QByteArray item = raw.trimmed().toLower();
            if (item == "return=minimal")
                p.returning = Return::Minimal;
            else if (item == "return=representation")
                p.returning = Return::Representation;
            else if (item == "return=headers-only")
                p.returning = Return::HeadersOnly;
            else if (item == "resolution=merge-duplicates")
                p.resolution = Resolution::MergeDuplicates;
            else if (item == "resolution=ignore-duplicates")
                p.resolution = Resolution::IgnoreDuplicates;
            else if (item == "missing=default")
                p.missingDefault = true;
            else if (item == "count=exact" || item == "count=planned" || item == "count=estimated")
                p.countExact = true;
            else if (item == "params=single-object")
                p.singleObjectParams = true;
        }
    }
    return p;
}

QByteArray RestPreferences::applied() const
{
    QByteArrayList out;
    if (resolution == Resolution::MergeDuplicates)
        out << "resolution=merge-duplicates";
    else if (resolution == Resolution::IgnoreDuplicates)
        out << "resolution=ignore-duplicates";
    if (returning == Return::Minimal)
        out << "return=minimal";
    else if (returning == Return::Representation)
        out << "return=representation";
    else if (returning == Return::HeadersOnly)
        out << "return=headers-only";
    if (missingDefault)
        out << "missing=default";
    if (countExact)
        out << "count=exact";
    return out.join(", ");
}
