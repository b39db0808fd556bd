#include "norvo_typed_number.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

QString NorvoTypedNumber::asciiDigits(const QString &typed)
{
    QString text = typed;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        // The offset in the block is the digit's value: U+0663 is 3 past U+0660 and becomes '3'.
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u == 0x066B)
            c = u'.';
    }
    return text;
}

std::optional<int> NorvoTypedNumber::integer(const QString &typed)
{
    static const QRegularExpression shape(u"^[+-]?[0-9]+$"_s);
    const QString text = asciiDigits(typed).trimmed();
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt; // out of range
    return value;
}

std::optional<double> NorvoTypedNumber::decimal(const QString &typed)
{
    // "5." and ".5" both pass; a point without any digit does not.
    static const QRegularExpression shape(u"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"_s);
    const QString text = asciiDigits(typed).trimmed();
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
