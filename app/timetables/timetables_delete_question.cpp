/*
 * Puts a yes-or-no question to the user and deletes a stored record, as two separate steps. The
 * caller awaits ask first and calls removeRecord after a true answer, since removeRecord itself
 * asks nothing. A caught deletion error is returned as text, so the caller tests for an empty
 * string.
 */
#include "timetables/timetables_delete_question.h"

#include "services/firestore/collection_reference.h"
#include "services/firestore/document_reference.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"

#include <QIcon>
#include <QStyle>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

QCoro::Task<bool> TimetablesDeleteQuestion::ask(QWidget *context, QString title, QString text, QString name)
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, name + u"DeleteCancel"_s});
    // The icon comes from the context's style, so context must not be null.
    buttons.append(NorvoDialogs::Button{u"حذف"_s, true, context->style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                                        name + u"DeleteConfirm"_s});
    const QString dialogName = name + u"DeleteDialog"_s;
    auto asking = NorvoDialogs::ask(context, title, text, buttons, dialogName);
    const QVariant answer = co_await std::move(asking);
    // An answer other than true, such as an empty value, counts as a refusal.
    co_return answer == QVariant(true);
}

QCoro::Task<QString> TimetablesDeleteQuestion::removeRecord(QString collection, QString id)
{
    const DocumentReference record = NorvoFirestoreCompat::instance().collection(collection).doc(id);
    auto removing = record.remove();
    try {
        co_await std::move(removing);
    } catch (const std::exception &e) {
        co_return NorvoWidgetKit::errorText(e);
    }
    co_return QString();
}
