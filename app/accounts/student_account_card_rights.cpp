/*
 * Decides whether the signed-in user may change accounts, by reading the profile's role anew on
 * each call. Callers only stop on false, because the message has already been shown here.
 */
#include "accounts/student_account_card.h"

#include "services/auth_service.h"
#include "backend/http_transport.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

QCoro::Task<bool> StudentAccountCard::_canManageAccounts()
{
    QPointer self(this);
    QString role;
    // A profile that could not be fetched says nothing about the rights: the user is told of the
    // connection, not refused.
    bool unreachable = false;
    try {
        const auto profile = co_await AuthService::myProfile();
        if (profile)
            role = RecordText::of(*profile, u"role"_s);
    } catch (const std::exception &error) {
        qDebug().noquote() << "StudentAccountCard: profile unreadable:" << error.what();
        unreachable = NorvoWidgetKit::isConnectionFailure(error);
    }
    // The role stays empty when the profile is missing or unreadable, so both cases end in a
    // refusal.
    if (role == u"superAdmin"_s || role == u"investor"_s)
        co_return true;
    if (self)
        NorvoSnackBar::show(self, unreachable ? HttpTransport::networkErrorText()
                                              : u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s);
    co_return false;
}
