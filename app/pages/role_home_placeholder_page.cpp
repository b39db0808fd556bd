#include "pages/role_home_placeholder_page.h"

#include "services/account_manager.h"
#include "services/auth_service.h"
#include "utils/record_text.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RoleHomePlaceholderPage::RoleHomePlaceholderPage(QVariantMap profile, QString role, QString roleTitle, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_role(std::move(role))
{
    setObjectName(u"roleHome_"_s + m_role);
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
    auto *signOutButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"تسجيل الخروج"_s, content);
    signOutButton->setObjectName(u"roleHomeSignOut"_s);
    DovraneTheme::setVariant(signOutButton, u"outlined"_s);
    connect(signOutButton, &QPushButton::clicked, this, [this, signOutButton] {
        signOutButton->setEnabled(false);
        signOut();
    });
    column->addWidget(signOutButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

void RoleHomePlaceholderPage::signOut()
{
    QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), this, [] {});
}
