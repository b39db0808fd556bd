#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failures of the .xls reader. The messages are English and shown to the user after the
// caller's own prefix, so they are kept short and stable.
class XlsError : public std::exception
{
public:
    explicit XlsError(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The bytes are not a workbook this reader understands.
class XlsFormatError : public XlsError
{
public:
    using XlsError::XlsError;
};

// An index or a fixed-size field lies outside the data.
class XlsRangeError : public XlsError
{
public:
    using XlsError::XlsError;
};

// A caller passed a value that no input could make sensible (a negative size).
class XlsArgumentError : public XlsError
{
public:
    using XlsError::XlsError;
};
