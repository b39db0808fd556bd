#include "sql_builder.h"

QByteArray SqlBuilder::quoteIdent(const QString &name)
{
    QByteArray utf8 = name.toUtf8();
    utf8.replace('\0', QByteArray());
    utf8.replace('"', "\"\"");
    return '"' + utf8 + '"';
}

QByteArray SqlBuilder::param(const DbParam &value)
{
    m_params.append(value);
    return '$' + QByteArray::number(m_params.size());
}
