#pragma once

#include "services/contractor_saved_accounts_service.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCoroTask>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

// The contractor home's greeting card: "أهلاً" and the contractor's name, the role title, the
// contractor's schools as its description and the brand cap at its lead.
class ContractorHomeHeader : public DovraneRoleHeader
{
    Q_OBJECT
public:
    ContractorHomeHeader(QString contractorName, QString schoolLine, QWidget *parent = nullptr);
};

// One action of the contractor home: a white card holding the icon in a badge, the title, the
// subtitle and a chevron; a tap anywhere on the card runs the action.
class ContractorHomeAction : public DovraneWatermarkCard
{
    Q_OBJECT
public:
    ContractorHomeAction(QIcon icon, QString title, QString subtitle, std::function<void()> onTap,
                         QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

private:
    const QString m_title;
    const QString m_subtitle;
};

// The home of a transport contractor: who is signed in and for which schools, the four working
// screens (each of one chosen school, the search over all of them), the contractor logins saved on
// this device, adding another one, and sign-out. It keeps the profile only; every list is derived
// or read again when an action starts, and it writes no backend record itself.
class ContractorHomePage : public QWidget
{
    Q_OBJECT
public:
    // A school picked for a working screen.
    struct SchoolChoice
    {
        QString id;
        QString name;
    };

    explicit ContractorHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~ContractorHomePage() override;

    // What the home derives from the profile.
    // The text of contractorId as stored (not trimmed).
    static QString contractorIdOf(const QVariantMap &profile);
    // fullName, else name, else "المتعهد".
    static QString contractorNameOf(const QVariantMap &profile);
    // The list field's items as trimmed text without blanks, in order, with the single field's
    // trimmed text put in front when it is not blank and not listed yet.
    static QStringList schoolIdsOf(const QVariantMap &profile);
    static QStringList schoolNamesOf(const QVariantMap &profile);
    // The name paired with the school at position index (from 0): the name at the same position,
    // else "المدرسة " and the position counted from 1.
    static QString schoolNameAt(const QStringList &names, qsizetype index);
    // The current school: the first id, else nothing; the first name, else "المدرسة".
    static QString currentSchoolIdOf(const QVariantMap &profile);
    static QString currentSchoolNameOf(const QVariantMap &profile);
    // The names joined with " • ", else the current school's name.
    static QString schoolLineOf(const QVariantMap &profile);
    // A saved login is the signed-in account when its school and contractor ids are the profile's.
    static bool isCurrentLogin(const ContractorSavedAccount &login, const QVariantMap &profile);

    // The screens this home opens, built with their arguments.
    // "contractorDriversPage": contractorId, schoolId.
    static QWidget *contractorDriversPage(QString contractorId, QString schoolId);
    // "contractorDriverTrackingPage": contractorId, schoolId.
    static QWidget *contractorDriverTrackingPage(QString contractorId, QString schoolId);
    // "contractorStudentsPage": contractorId, schoolId.
    static QWidget *contractorStudentsPage(QString contractorId, QString schoolId);
    // "contractorStudentSearchPage": contractorId, schoolIds, schoolNames.
    static QWidget *contractorStudentSearchPage(QString contractorId, QStringList schoolIds, QStringList schoolNames);

    const QVariantMap &profile() const { return m_profile; }

    // No school: nothing. One: that school at once. More: the one tapped in a sheet, nothing when
    // the sheet closes otherwise or the home has gone meanwhile.
    QCoro::Task<std::optional<SchoolChoice>> _chooseSchoolForTransport();
    // The saved contractor logins in a sheet: switch to one, forget one, or add another.
    QCoro::Task<> _showSavedAccountsDialog();
    QCoro::Task<> _switchSavedAccount(ContractorSavedAccount login);
    QCoro::Task<> _removeSavedAccount(ContractorSavedAccount login);
    QCoro::Task<> _addContractorAccount();
    // Asks, then forgets the account on this device (the general list, then, after the sign-out,
    // the contractor login of the profile's user name, waited for at most 2 seconds) and signs out.
    // It goes on after the sign-out although the home that asked is gone by then.
    static QCoro::Task<> _confirmSignOut(QWidget *context, QVariantMap profile);

Q_SIGNALS:
    // An action started from the home has run to its end (tests wait on it).
    void actionFinished();

private:
    QWidget *buildBody();
    void openForChosenSchool(std::function<QWidget *(QString, QString)> page);
    void _openStudentSearch();
    void open(QWidget *page);
    void run(QCoro::Task<> &&task);

    const QVariantMap m_profile;
};
