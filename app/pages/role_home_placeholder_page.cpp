#include "pages/role_home_placeholder_page.h"

#include "accounting/monitor_refund_schools_page.h"
#include "accounts/school_accounts_page.h"
#include "pages/about_page.h"
#include "pages/account_switcher_sheet.h"
#include "supervision/monitor_audit_pages.h"
#include "pages/auth_gate.h"
#include "services/account_manager.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

RoleHomePlaceholderPage::RoleHomePlaceholderPage(QVariantMap profile, QString role, QString roleTitle, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_role(std::move(role))
{
    setObjectName(u"roleHome_"_s + m_role);
    // The full name wins; the plain name is used only when the full one is blank after trimming.
    QString name = RecordText::of(m_profile, u"fullName"_s).trimmed();
    if (name.isEmpty())
        name = RecordText::of(m_profile, u"name"_s).trimmed();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(new DovraneRoleHeader(name, roleTitle, QString(),
                                            style()->standardIcon(QStyle::SP_DirHomeIcon)));
    auto *note = new QLabel(u"الواجهة الرئيسية لهذا الحساب غير متوفرة بعد في هذه النسخة."_s, content);
    note->setObjectName(u"roleHomeNote"_s);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    // Called at this point so that the role's buttons stand between the note and the sign-out
    // button.
    addLinks(column);
    auto *signOutButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"تسجيل الخروج"_s, content);
    signOutButton->setObjectName(u"roleHomeSignOut"_s);
    DovraneTheme::setVariant(signOutButton, u"outlined"_s);
    connect(signOutButton, &QPushButton::clicked, this, [this, signOutButton] {
        // Disabled before the sign-out starts, so a second click cannot start it again while the
        // first is running.
        signOutButton->setEnabled(false);
        signOut();
    });
    column->addWidget(signOutButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

void RoleHomePlaceholderPage::addLinks(QVBoxLayout *column)
{
    // Takes a factory instead of a page: each click makes a fresh page, and none is made when
    // there is no navigator to receive it.
    const auto link = [this, column](const QString &objectName, const QString &text, QStyle::StandardPixmap icon,
                                     std::function<QWidget *()> page) {
        auto *button = new QPushButton(style()->standardIcon(icon), text);
        button->setObjectName(objectName);
        DovraneTheme::setVariant(button, u"filled"_s);
        button->setMinimumWidth(280);
        connect(button, &QPushButton::clicked, this, [this, page = std::move(page)] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->push(page());
        });
        // The button was made without a parent; the column already belongs to the content widget,
        // so adding it here gives it one.
        column->addWidget(button, 0, Qt::AlignHCenter);
    };
    const QVariantMap profile = m_profile;
    // The accounts department: the tuition accounts of each of its schools.
    if (m_role == u"investor"_s) {
        // The key that goes with the school pages is the first non-blank of the user id, the
        // document id and the name. A profile with none of them passes an empty key.
        QString key = RecordText::of(profile, u"uid"_s).trimmed();
        if (key.isEmpty())
            key = RecordText::documentId(profile).trimmed();
        if (key.isEmpty())
            key = RecordText::first(profile, {u"fullName"_s, u"name"_s}).trimmed();
        // Blank and repeated ids are dropped and the order is kept, so "a", " a ", "" and "b" give
        // two buttons, for a and b. This also keeps the object names below distinct.
        QStringList schoolIds;
        for (const QVariant &value : RecordText::list(profile, u"schoolIds"_s)) {
            const QString id = RecordText::of(value).trimmed();
            if (!id.isEmpty() && !schoolIds.contains(id))
                schoolIds << id;
        }
        for (const QString &schoolId : std::as_const(schoolIds)) {
            auto *button = new QPushButton(style()->standardIcon(QStyle::SP_DirIcon), u"مدرسة"_s);
            button->setObjectName(u"roleHomeSchoolAccounts_"_s + schoolId);
            DovraneTheme::setVariant(button, u"filled"_s);
            button->setMinimumWidth(280);
            // The title is read from the button at click time, so the page gets the school's name
            // once it has loaded and the general title before that.
            connect(button, &QPushButton::clicked, this, [this, button, schoolId, key] {
                if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                    navigator->push(new SchoolAccountsPage(button->text(), schoolId, SchoolAccountsPage::kAmber,
                                                           false, key));
            });
            column->addWidget(button, 0, Qt::AlignHCenter);
            // The read runs on its own for each school, so a slow or failing one does not hold up
            // the other buttons.
            QCoro::connect(loadSchoolName(schoolId, button), this, [] {});
        }
    }

    // The founder's deleted-payments audit and refunds, until the founder's own home opens them.
    // The sign-in gate sends every founder here as "founder"; an investor profile with the mark
    // counts the same.
    if (m_role == u"founder"_s || (m_role == u"investor"_s && AuthGate::isFounderProfile(profile))) {
        // The list is captured by value in both factories, because they run long after this
        // function has returned.
        const QStringList schoolIds = RecordText::texts(profile, u"schoolIds"_s);
        link(u"roleHomeDeletedPayments"_s, u"المدفوعات المحذوفة"_s, QStyle::SP_TrashIcon,
             [schoolIds] { return new MonitorDeletedPaymentsPage(schoolIds); });
        // The founder's refunds by school, read-only.
        link(u"roleHomeRefundSchools"_s, u"المبالغ المسترجعة للطلاب"_s, QStyle::SP_BrowserReload,
             [schoolIds] { return new MonitorRefundSchoolsPage(schoolIds); });
    }

    // The saved accounts each role may switch between; roles not listed have no switcher.
    static const QSet<QString> everyRole{u"founder"_s, u"teacher"_s};
    // The outer optional says whether the button is shown, the inner one which roles the sheet is
    // given. An investor gets a set holding only "investor"; a teacher gets an engaged outer value
    // around an empty inner one, so the button appears and no role set is passed. A role that
    // matches no branch leaves the outer one empty and has no button.
    std::optional<std::optional<QSet<QString>>> switchable;
    if (m_role == u"manager"_s || m_role == u"examCommittee"_s)
        switchable = std::optional<QSet<QString>>(QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s});
    else if (m_role == u"investor"_s)
        switchable = std::optional<QSet<QString>>(QSet<QString>{m_role});
    else if (everyRole.contains(m_role))
        switchable = std::optional<QSet<QString>>();
    if (switchable) {
        auto *accounts = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"الحسابات المحفوظة"_s);
        accounts->setObjectName(u"roleHomeAccounts"_s);
        DovraneTheme::setVariant(accounts, u"outlined"_s);
        accounts->setMinimumWidth(280);
        // The inner value is copied into the handler, since the local variable is gone by the time
        // of a click.
        connect(accounts, &QPushButton::clicked, this,
                [this, roles = *switchable] { AccountSwitcherSheet::showSheet(this, roles); });
        column->addWidget(accounts, 0, Qt::AlignHCenter);
    }
    if (m_role == u"teacher"_s || m_role == u"investor"_s || m_role == u"founder"_s)
        link(u"roleHomeAbout"_s, u"حول البرنامج"_s, QStyle::SP_MessageBoxInformation, [] { return new AboutPage; });
}

// Both parameters are taken by value so that they stay valid in the coroutine frame across the
// wait; a reference could dangle. The guarded pointer turns null if the button is destroyed
// meanwhile.
QCoro::Task<> RoleHomePlaceholderPage::loadSchoolName(QString schoolId, QPointer<QPushButton> button)
{
    std::optional<QVariantMap> school;
    try {
        school = co_await NorvoDocumentStore::get(u"schools"_s, schoolId);
    } catch (const std::exception &error) {
        qDebug().noquote() << "RoleHomePlaceholderPage: school" << schoolId << "unreadable:" << error.what();
        co_return; // the button keeps its general title
    }
    // Checked after the wait, because the page may have closed during the read; a missing record
    // also leaves the general title in place.
    if (!button || !school)
        co_return;
    const QString name = RecordText::of(*school, u"name"_s).trimmed();
    // A record with a blank name must not empty the button, so the general title stays.
    if (!name.isEmpty())
        button->setText(name);
}

void RoleHomePlaceholderPage::signOut()
{
    QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), this, [] {});
}
