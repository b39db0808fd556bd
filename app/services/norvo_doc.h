#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One document of a query result: its id (the text of "_documentId") and its document map.
struct NorvoDoc
{
    QString id;
    QVariantMap data;
};

Q_DECLARE_METATYPE(NorvoDoc)
