#pragma once

#include <QString>
#include <optional>

// The one reading of numbers typed into fields (orders, marks, amounts). Users type Western
// digits, Arabic-Indic digits (٠–٩) or Eastern Arabic-Indic digits (۰–۹), and the Arabic decimal
// separator (٫) or a point.
class NorvoTypedNumber
{
public:
    // The text with every digit as an ASCII digit and the Arabic decimal separator as a point.
    static QString asciiDigits(const QString &typed);
    // A whole number (an optional sign, then digits); none when the text is empty or anything else.
    static std::optional<int> integer(const QString &typed);
    // A decimal number (an optional sign, digits, one separator); none when the text is empty or
    // anything else.
    static std::optional<double> decimal(const QString &typed);

private:
    NorvoTypedNumber() = delete;
};
