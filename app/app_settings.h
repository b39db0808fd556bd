#pragma once

#include <QString>
#include <QStringList>

// Fixed settings of the build.
class AppSettings
{
public:
    static QString adminUsername();
    static QString emailDomain();
    static QString legacyEmailDomain();
    static QStringList blockedSignInEmails();
    static QString pushAppId();
    static QString mediaServiceUrl();

private:
    AppSettings() = delete;
};
