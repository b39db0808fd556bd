#include "timetables/timetables_delete_question.h"

#include "ui/norvo_dialogs.h"

#include <QIcon>
#include <QStyle>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

QCoro::Task<bool> TimetablesDeleteQuestion::ask(QWidget *context, QString title, QString text, QString name)
{
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, name + u"DeleteCancel"_s});
    buttons.append(NorvoDialogs::Button{u"حذف"_s, true, context->style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                                        name + u"DeleteConfirm"_s});
    const QString dialogName = name + u"DeleteDialog"_s;
    auto asking = NorvoDialogs::ask(context, title, text, buttons, dialogName);
    const QVariant answer = co_await std::move(asking);
    co_return answer == QVariant(true);
}
