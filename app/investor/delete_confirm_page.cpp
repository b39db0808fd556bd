/*
 * Puts a yes-or-no question on a page of its own and turns the answer into a bool for a waiting
 * coroutine. ask() pushes the page and suspends; a button pops the page with its answer, and that
 * value resumes ask(). Any other way of closing it counts as a refusal.
 */
#include "investor/delete_confirm_page.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

_DeleteConfirmPage::_DeleteConfirmPage(QString title, QString message, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"deleteConfirmPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, title, u"deleteConfirm"_s));

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // This stretch and the one after the message share the spare height, so the icon and text sit
    // centred and the buttons stay at the bottom.
    column->addStretch(1);
    QLabel *icon = NorvoWidgetKit::iconLabel(style()->standardIcon(QStyle::SP_MessageBoxWarning), 88, body);
    icon->setObjectName(u"deleteConfirmIcon"_s);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *text = NorvoWidgetKit::centredLabel(message, u"deleteConfirmMessage"_s, body);
    text->setFont(NorvoWidgetKit::scaled(text->font(), 1.1));
    column->addWidget(text);
    column->addStretch(1);

    auto *confirm = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), u"تأكيد الحذف"_s, body);
    confirm->setObjectName(u"deleteConfirmYes"_s);
    DovraneTheme::setVariant(confirm, u"destructive"_s);
    confirm->setMinimumHeight(44);
    column->addWidget(confirm);
    auto *cancel = new QPushButton(u"إلغاء"_s, body);
    cancel->setObjectName(u"deleteConfirmNo"_s);
    DovraneTheme::setVariant(cancel, u"outlined"_s);
    cancel->setMinimumHeight(44);
    column->addWidget(cancel);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Both buttons end here: the popped value is what pushForResult() hands back to ask().
    const auto close = [this](bool confirmed) {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this, confirmed);
    };
    connect(confirm, &QPushButton::clicked, this, [close] { close(true); });
    connect(cancel, &QPushButton::clicked, this, [close] { close(false); });
}

QCoro::Task<bool> _DeleteConfirmPage::ask(QWidget *context, QString title, QString message)
{
    NorvoNavigator *navigator = NorvoNavigator::of(context);
    // With no navigator the question cannot be shown, so the answer is no and nothing gets
    // deleted.
    if (!navigator)
        co_return false;
    auto *page = new _DeleteConfirmPage(std::move(title), std::move(message));
    const QVariant result = co_await navigator->pushForResult(page);
    // The type is checked first because toBool() alone would also turn a number such as 1 into
    // true; a page closed without a value gives false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
