/*
 * Reads the signed-in user's stored profile and opens a page built from it over a home page.
 * open() awaits read(), which falls back to the caller's copy, and then asks isShown() whether the
 * home is still in view. A failed read ends in a message there, not in a page.
 */
#include "pages/fresh_profile.h"

#include "services/firestore/document_snapshot.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>
#include <exception>

using namespace Qt::StringLiterals;

QCoro::Task<QVariantMap> FreshProfile::read(QVariantMap given)
{
    // Without a session there is no document to ask for, so no request is made.
    const QString uid = NorvoDocumentStore::currentUserId();
    if (uid.isEmpty())
        co_return given;
    const DocumentSnapshot stored = co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).get();
    if (std::optional<QVariantMap> data = stored.data())
        co_return std::move(*data);
    co_return given;
}

bool FreshProfile::isShown(const QWidget *home)
{
    if (!home || !home->isVisible())
        return false;
    const NorvoNavigator *navigator = NorvoNavigator::of(home);
    const QWidget *top = navigator ? navigator->top() : nullptr;
    return top && (top == home || top->isAncestorOf(home));
}

QCoro::Task<> FreshProfile::open(QWidget *home, QVariantMap given, std::function<QWidget *(QVariantMap)> page)
{
    // The home can be deleted while the read is pending; the guarded pointer then turns null.
    QPointer<QWidget> self(home);
    QVariantMap profile;
    try {
        profile = co_await read(std::move(given));
    } catch (const std::exception &error) {
        qDebug().noquote() << "FreshProfile: profile read failed:" << QString::fromUtf8(error.what());
        // The tapped tool opens nothing: the user learns why rather than meet a dead tile.
        if (self && isShown(self)) {
            const QString why = NorvoWidgetKit::errorText(error);
            NorvoSnackBar::show(self, NorvoWidgetKit::isConnectionFailure(error)
                                          ? why
                                          : u"تعذر تحميل بيانات الحساب: "_s + why);
        }
        co_return;
    }
    // Checked again after the wait: a user who has moved on must not have a page pushed over
    // another screen.
    if (!self || !isShown(self))
        co_return;
    if (NorvoNavigator *navigator = NorvoNavigator::of(self))
        navigator->push(page(std::move(profile)));
}
