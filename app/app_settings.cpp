/*
 * Answers the settings from texts fixed at compile time by macros, which must expand to string
 * literals for QStringLiteral. Only the media service address can be replaced at run time, through
 * the environment. The two list settings are split anew on each call, and version and build number
 * are the two sides of one text.
 */
#include "app_settings.h"

using namespace Qt::StringLiterals;

QString AppSettings::adminUsername() { return QStringLiteral(NORVO_ADMIN_USERNAME_SETTING); }
QString AppSettings::emailDomain() { return QStringLiteral(NORVO_EMAIL_DOMAIN_SETTING); }
QString AppSettings::legacyEmailDomain() { return QStringLiteral(NORVO_LEGACY_EMAIL_DOMAIN_SETTING); }
QString AppSettings::pushAppId() { return QStringLiteral(NORVO_PUSH_APP_ID_SETTING); }
QString AppSettings::developerName() { return QStringLiteral(NORVO_DEVELOPER_NAME_SETTING); }
QString AppSettings::developerHandle() { return QStringLiteral(NORVO_DEVELOPER_HANDLE_SETTING); }
QString AppSettings::schoolSocialHandle() { return QStringLiteral(NORVO_SCHOOL_SOCIAL_HANDLE_SETTING); }
QString AppSettings::schoolSocialUrl() { return QStringLiteral(NORVO_SCHOOL_SOCIAL_URL_SETTING); }
QString AppSettings::studentEmailDomain() { return QStringLiteral(NORVO_STUDENT_EMAIL_DOMAIN_SETTING); }
QString AppSettings::chatLinkBase() { return QStringLiteral(NORVO_CHAT_LINK_BASE_SETTING); }
QString AppSettings::privacyContact() { return QStringLiteral(NORVO_PRIVACY_CONTACT_SETTING); }
QString AppSettings::defaultContactPhone() { return QStringLiteral(NORVO_DEFAULT_CONTACT_PHONE_SETTING); }

QString AppSettings::mediaServiceUrl()
{
    // A variable holding only spaces counts as unset.
    const QString env = qEnvironmentVariable("NORVO_MEDIA_SERVICE_URL").trimmed();
    return env.isEmpty() ? QStringLiteral(NORVO_MEDIA_SERVICE_URL_SETTING) : env;
}

QStringList AppSettings::blockedSignInEmails()
{
    QStringList out;
    // Entries are lower-cased, so a caller must lower-case an address before looking it up: "One;
    // TWO" gives "one" and "two".
    for (const QString &e : QStringLiteral(NORVO_BLOCKED_SIGNIN_EMAILS_SETTING).split(u';', Qt::SkipEmptyParts))
        out << e.trimmed().toLower();
    return out;
}

QString AppSettings::appVersion()
{
    // Without a "+" this is the whole text, and buildNumber is empty.
    return QStringLiteral(NORVO_APP_VERSION_SETTING).section(u'+', 0, 0);
}

QString AppSettings::buildNumber()
{
    return QStringLiteral(NORVO_APP_VERSION_SETTING).section(u'+', 1, 1);
}

QStringList AppSettings::protectedIdentities()
{
    QStringList out;
    for (const QString &e : QStringLiteral(NORVO_PROTECTED_IDENTITIES_SETTING).split(u',', Qt::SkipEmptyParts)) {
        // Trimmed before the emptiness test, so "a, ,b" gives two identities and no blank one that
        // a nameless account could match.
        const QString identity = e.trimmed().toLower();
        if (!identity.isEmpty())
            out << identity;
    }
    return out;
}
