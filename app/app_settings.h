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
    // The domain (with its "@") of the student accounts a school manager creates.
    static QString studentEmailDomain();
    static QStringList blockedSignInEmails();
    static QString pushAppId();
    // The media upload service's base address: NORVO_MEDIA_SERVICE_URL when set (runs and tests
    // against the stand-in), else the build's setting.
    static QString mediaServiceUrl();
    // This release: "1.0.9+31" gives the version "1.0.9" (compared with published releases) and
    // the build number "31".
    static QString appVersion();
    static QString buildNumber();
    static QString appName() { return QStringLiteral("AL DOVRANE"); }
    // The developer's credit on the about page and the privacy policy's contact address.
    static QString developerName();
    static QString developerHandle();
    static QString privacyContact();
    // The school group's social profile (handle without the at sign, and its link) and the
    // messaging service's click-to-chat address, on the student's contact screen.
    static QString schoolSocialHandle();
    static QString schoolSocialUrl();
    static QString chatLinkBase();
    // The group's contact phone, the first value of a school's transport complaints and inquiries
    // numbers.
    static QString defaultContactPhone();
    // User names and sign-in e-mails (trimmed, lower-cased) of accounts that can never be deleted.
    static QStringList protectedIdentities();

private:
    AppSettings() = delete;
};
