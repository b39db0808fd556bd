/*
 * Builds the fields and send button of a notice and keeps a second send from starting while one
 * runs. A click only runs the screen's onSend; start is the gate that checks the choices and texts
 * and then locks the composer. setSending changes the flag and the controls together, so they
 * cannot disagree. The composer does not send anything itself, and the caller must unlock it with
 * setSending(false) when the send ends, whether it succeeded or failed.
 */
#include "widgets/dovrane_notice_composer.h"

#include "dovrane_theme.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The host must not be null: its style is read here, and it is the parent of both the composer and
// the controls, so they are destroyed with it.
DovraneNoticeComposer::DovraneNoticeComposer(const Texts &texts, QVBoxLayout *column, QWidget *host,
                                             std::function<void()> onSend)
    : QObject(host)
{
    m_title = new QLineEdit(host);
    m_title->setObjectName(texts.prefix + u"Title"_s);
    m_title->setPlaceholderText(texts.titleHint);
    NorvoWidgetKit::setUpTextBox(m_title);
    m_title->addAction(host->style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::LeadingPosition);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"عنوان الإشعار"_s, m_title, host));
    column->addWidget(m_title);

    m_text = new QPlainTextEdit(host);
    m_text->setObjectName(texts.prefix + u"Text"_s);
    m_text->setPlaceholderText(texts.textHint);
    // Tab moves on to the next control instead of typing a tab character into the text.
    m_text->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_text, 6, 6);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"نص الإشعار"_s, m_text, host));
    column->addWidget(m_text);

    m_sendButton = new QPushButton(host);
    m_sendButton->setObjectName(texts.prefix + u"Send"_s);
    DovraneTheme::setVariant(m_sendButton, u"filled"_s);
    m_sendRing = DovraneBusyRing::atStartOf(m_sendButton, texts.prefix + u"SendRing"_s);
    connect(m_sendButton, &QPushButton::clicked, this, std::move(onSend));
    column->addWidget(m_sendButton);
    // Gives the button its first text and icon, and has to come last because it uses all four
    // controls.
    setSending(false);
}

// Needs no composer, so a screen can place the card before it makes one. No parent is passed to
// the card, so the caller has to place it.
QWidget *DovraneNoticeComposer::infoCard(const QString &prefix, QStyle::StandardPixmap icon, const QString &title,
                                         const QString &line, const QStyle *style)
{
    auto *info = new QWidget;
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(12);
    infoRow->addWidget(new DovraneIconBadge(style->standardIcon(icon), QColor::fromRgba(DovraneTheme::blue), 42, info), 0,
                       Qt::AlignTop);
    auto *infoText = new QVBoxLayout;
    infoText->setSpacing(4);
    QLabel *infoTitle = NorvoWidgetKit::boldLabel(title, info);
    infoTitle->setObjectName(prefix + u"InfoTitle"_s);
    infoTitle->setWordWrap(true);
    infoText->addWidget(infoTitle);
    infoText->addWidget(NorvoWidgetKit::label(line, prefix + u"InfoLine"_s, info));
    // The text takes all the width beside the badge, which leaves the title room to wrap.
    infoRow->addLayout(infoText, 1);
    auto *infoCard = new DovraneWatermarkCard(info, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    infoCard->setObjectName(prefix + u"Info"_s);
    return infoCard;
}

QString DovraneNoticeComposer::title() const
{
    return m_title->text().trimmed();
}

QString DovraneNoticeComposer::text() const
{
    return m_text->toPlainText().trimmed();
}

void DovraneNoticeComposer::clear()
{
    // Works on read-only fields too, since read-only stops the user's edits and not those made by
    // code.
    m_title->clear();
    m_text->clear();
}

QString DovraneNoticeComposer::refusal(const QString &schoolId, const QString &grade) const
{
    // Only the first missing item is named, in this order: with neither school nor title, the
    // message asks for the school.
    if (schoolId.isEmpty())
        return u"اختر المدرسة"_s;
    if (grade.isEmpty())
        return u"اختر الصف"_s;
    // Both texts come back trimmed, so a title of spaces alone counts as empty.
    if (title().isEmpty() || text().isEmpty())
        return u"اكتب عنوان الإشعار ونص الرسالة"_s;
    return {};
}

bool DovraneNoticeComposer::start(QWidget *screen, const QString &schoolId, const QString &grade)
{
    // Tested before the refusal, so a repeated call during a send is turned down without a
    // message.
    if (m_sending)
        return false;
    if (const QString why = refusal(schoolId, grade); !why.isEmpty()) {
        NorvoSnackBar::showError(screen, why);
        return false;
    }
    // Locked before returning, so the caller can begin its send with the button already disabled.
    setSending(true);
    return true;
}

void DovraneNoticeComposer::setSending(bool sending)
{
    m_sending = sending;
    // What is typed meanwhile would be lost when a success clears the fields.
    m_title->setReadOnly(sending);
    m_text->setReadOnly(sending);
    m_sendButton->setEnabled(!sending);
    m_sendButton->setText(sending ? u"جاري الإرسال..."_s : u"إرسال الإشعار"_s);
    m_sendButton->setIcon(sending ? QIcon() : m_sendButton->style()->standardIcon(QStyle::SP_ArrowLeft));
    m_sendRing->setVisible(sending);
    m_sendRing->setRunning(sending);
}
