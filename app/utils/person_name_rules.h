#pragma once

#include <QString>

// How long a person's name may be: a four-part name with a family name and a nickname fits with
// room to spare, and a longer text is a paste gone wrong that would crowd every list it is shown in.
class PersonNameRules
{
public:
    static constexpr int kMaxLength = 100;

    // The refusal for a name (trimmed) longer than that; empty when it fits.
    static QString tooLong(const QString &name);
    // The length a name box takes when it shows a stored name: a longer name stored before the
    // limit shows whole (the box would cut it unseen), and its save then says it is too long.
    static int boxLength(const QString &stored) { return stored.size() > kMaxLength ? int(stored.size()) : kMaxLength; }

private:
    PersonNameRules() = delete;
};
