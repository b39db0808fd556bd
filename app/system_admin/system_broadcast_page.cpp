/*
 * Builds a one-message form and sends its text as a push broadcast after a confirmation. Each edit
 * passes through the length limit, which also refreshes the counter. A press on the button starts
 * the send coroutine, which asks, switches the form to its busy look, awaits the push service and
 * then reports the result in a snack bar and through sendFinished. The m_sending flag spans the
 * whole flow, question included, so one send runs at a time.
 */
#include "system_admin/system_broadcast_page.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_push_error.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSendText = u"إرسال للجميع"_s;

// The reply the push service refused with, as text.
QString replyText(const QVariant &reply)
{
    // A structured reply is written as one-line JSON, because QVariant::toString gives an empty
    // text for a map or a list.
    if (reply.typeId() == QMetaType::QVariantMap || reply.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact));
    return reply.toString();
}

} // namespace

SystemBroadcastPage::SystemBroadcastPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"systemBroadcastPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(16, 12, 16, 16);
    page->addLayout(DovranePageBar::create(this, u"إرسال رسالة للمشتركين"_s, u"systemBroadcast"_s));

    auto *card = new QWidget(this);
    card->setObjectName(u"systemBroadcastCard"_s);
    card->setMaximumWidth(680);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#systemBroadcastCard { background: white; border: 1px solid #DCE6F0; border-radius: 20px; }"_s);
    auto *body = new QVBoxLayout(card);
    body->setContentsMargins(20, 18, 20, 18);
    body->setSpacing(12);

    QLabel *heading = NorvoWidgetKit::boldLabel(u"رسالة عامة"_s, card, 1.25);
    heading->setObjectName(u"systemBroadcastHeading"_s);
    body->addWidget(heading);
    QLabel *explanation = NorvoWidgetKit::label(
        u"تصل كإشعار Push إلى المدرسين والطلاب والمدراء والمستثمرين المشتركين بالإشعارات. الضغط على الإشعار لا يفتح صفحة خاصة."_s,
        u"systemBroadcastExplanation"_s, card);
    explanation->setStyleSheet(u"color: #5B6B7C;"_s);
    body->addWidget(explanation);

    m_message = new QPlainTextEdit(card);
    m_message->setObjectName(u"systemBroadcastMessage"_s);
    m_message->setPlaceholderText(u"مثال: يرجى تحديث البرنامج إلى آخر إصدار."_s);
    // Tab moves on to the next control instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_message, 5, 10);
    body->addWidget(NorvoWidgetKit::fieldLabel(u"اكتب الرسالة"_s, m_message, card));
    body->addWidget(m_message);
    m_counter = NorvoWidgetKit::label(u"0/%1"_s.arg(maxLength), u"systemBroadcastCounter"_s, card, Qt::AlignLeft);
    m_counter->setStyleSheet(u"color: #6B7A8C;"_s);
    body->addWidget(m_counter);
    connect(m_message, &QPlainTextEdit::textChanged, this, &SystemBroadcastPage::keepWithinLimit);

    m_sendButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaVolume), kSendText, card);
    m_sendButton->setObjectName(u"systemBroadcastSend"_s);
    DovraneTheme::setVariant(m_sendButton, u"primary"_s);
    m_ring = DovraneBusyRing::atStartOf(m_sendButton, u"systemBroadcastBusy"_s);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { QCoro::connect(_send(), this, [] {}); });
    body->addWidget(m_sendButton);

    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The card outweighs the side stretches 100 to 1, so it fills a narrow page and stops at its
    // 680 px maximum. With 968 px to share out, about 144 px are left on each side.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    page->addLayout(centre);
    page->addStretch(1);
}

void SystemBroadcastPage::keepWithinLimit()
{
    const QString text = m_message->toPlainText();
    if (text.size() > maxLength) {
        // Typing or pasting past the limit keeps the first characters only.
        const QSignalBlocker block(m_message);
        m_message->setPlainText(text.left(maxLength));
        m_message->moveCursor(QTextCursor::End);
    }
    // The text variable still holds the length before the cut, hence the qMin: after a paste of
    // 620 characters the counter reads 500/500, not 620/500.
    m_counter->setText(u"%1/%2"_s.arg(qMin<qsizetype>(text.size(), maxLength)).arg(maxLength));
}

void SystemBroadcastPage::setSending(bool sending)
{
    m_sending = sending;
    m_sendButton->setEnabled(!sending);
    m_sendButton->setText(sending ? u"جاري الإرسال..."_s : kSendText);
    m_ring->setRunning(sending);
}

QCoro::Task<> SystemBroadcastPage::_send()
{
    const QString message = m_message->toPlainText().trimmed();
    if (message.isEmpty() || m_sending)
        co_return;
    // The page can be destroyed while the dialog or the network call is pending, so self is
    // checked after each wait before a member is touched.
    QPointer self(this);
    m_sending = true; // a second press while the dialog is open does nothing either
    const QString question = u"سيتم إرسال الرسالة التالية إلى جميع مستخدمي الدوفران المشتركين بالإشعارات:\n\n"_s + message;
    auto ask = NorvoDialogs::confirm(this, u"إرسال رسالة لجميع المشتركين"_s, question, kSendText, u"إلغاء"_s, {},
                                     u"systemBroadcastConfirm"_s);
    const bool confirmed = co_await std::move(ask);
    if (!self)
        co_return;
    if (!confirmed) {
        // Declining must release the flag, or later presses would be ignored. Only the flag was
        // set so far, so the button needs no restoring, and sendFinished is not emitted.
        m_sending = false;
        co_return;
    }

    setSending(true);
    QVariantMap data{
        {u"type"_s, kType},
        {u"eventId"_s, u"systemBroadcast_"_s + QString::number(NorvoClock::uniqueMicroseconds())},
    };
    // Stays empty when the broadcast throws nothing; the code after the wait reads an empty text
    // as success.
    QString failure;
    auto send = NorvoPushSender::broadcast(kTitle, message, std::move(data));
    try {
        co_await std::move(send);
    } catch (const NorvoPushError &e) {
        // A positive status means there is a reply to quote; otherwise the error's own message is
        // shown.
        failure = e.status() > 0 ? u"فشل الإرسال: "_s + replyText(e.reply()) : e.message();
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // The form is released before the outcome is shown, so a listener of sendFinished finds
    // isSending() false and can start another send.
    setSending(false);
    if (failure.isEmpty()) {
        // Only a sent message is cleared, which also brings the counter back to 0 through
        // textChanged. After a failure the text stays for another try.
        m_message->clear();
        NorvoSnackBar::show(this, u"تم إرسال الرسالة لجميع المشتركين."_s);
    } else {
        qDebug().noquote() << "SystemBroadcastPage:" << failure;
        NorvoSnackBar::showError(this, u"تعذر إرسال الرسالة: "_s + failure);
    }
    Q_EMIT sendFinished(failure.isEmpty());
}
