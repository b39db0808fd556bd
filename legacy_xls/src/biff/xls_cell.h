#pragma once

#include <QString>
#include <QVariant>

// One cell of a sheet. `value` is a QString (a text), a double (every number, whole ones too),
// a bool, or invalid (a blank cell or a result with no value).
class XlsCell
{
public:
    int row = 0;
    int col = 0;
    QVariant value;

    bool hasValue() const { return value.isValid(); }
    // The value as text: numbers as the shortest text that reads back to the same double, whole
    // numbers with ".0" ("12.0", "1e+21"), truth values "true"/"false", no value "null".
    QString valueText() const { return textOf(value); }
    static QString textOf(const QVariant &value);
    static QString numberText(double number);

    QString toString() const;
    bool operator==(const XlsCell &other) const;
};
