#include "biff/xls_cell.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

QString XlsCell::numberText(double number)
{
    if (std::isnan(number))
        return u"NaN"_s;
    if (std::isinf(number))
        return number < 0 ? u"-Infinity"_s : u"Infinity"_s;
    if (number == 0)
        return std::signbit(number) ? u"-0.0"_s : u"0.0"_s;

    // Shortest round-trip digits, then laid out the way the number's text form always was:
    // plain notation for exponents from -7 to 20, exponent notation beyond.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::abs(number), std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    if (digits.size() > 1)
        digits.erase(1, 1); // the decimal point
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exponent + 1; // value = 0.digits × 10^n

    std::string text;
    if (k <= n && n <= 21) {
        text = digits + std::string(n - k, '0') + ".0";
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(-n, '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
    }
    if (number < 0)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString XlsCell::textOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: return u"null"_s;
    case QMetaType::Bool: return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Double: return numberText(value.toDouble());
    default: break;
    }
    return value.toString();
}

QString XlsCell::toString() const
{
    return u"Cell("_s + QString::number(row) + u", "_s + QString::number(col) + u"): "_s + valueText();
}

bool XlsCell::operator==(const XlsCell &other) const
{
    if (row != other.row || col != other.col || value.typeId() != other.value.typeId())
        return false;
    if (value.typeId() == QMetaType::Double) {
        const double a = value.toDouble();
        const double b = other.value.toDouble();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return value == other.value;
}
