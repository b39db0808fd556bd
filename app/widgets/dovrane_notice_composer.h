#pragma once

#include <QObject>
#include <QString>
#include <QStyle>
#include <functional>

class DovraneBusyRing;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The written part of a group notice to students: the title and text fields and the send button
// with its busy ring, laid into the screen's column, and the info card the screen puts on top.
// While sending the fields are read-only, not disabled: what is typed stays readable.
class DovraneNoticeComposer : public QObject
{
    Q_OBJECT
public:
    struct Texts
    {
        // Prefix of the objectNames (…Title, …Text, …Send, …SendRing).
        QString prefix;
        QString titleHint;
        QString textHint;
    };

    // Adds the fields and the button to column, in host; onSend runs on a click.
    DovraneNoticeComposer(const Texts &texts, QVBoxLayout *column, QWidget *host, std::function<void()> onSend);

    // A card with the icon's badge, a bold title and a line (objectNames prefix + Info, InfoTitle, InfoLine).
    static QWidget *infoCard(const QString &prefix, QStyle::StandardPixmap icon, const QString &title,
                             const QString &line, const QStyle *style);

    // The trimmed texts.
    QString title() const;
    QString text() const;
    void clear();
    // Why a send cannot go yet: no school, no grade, no title or text; empty when it can.
    QString refusal(const QString &schoolId, const QString &grade) const;
    // Whether a send may start: never while one runs; a refusal is shown in screen's bar. On
    // true the composer is sending until setSending(false).
    bool start(QWidget *screen, const QString &schoolId, const QString &grade);
    void setSending(bool sending);
    bool isSending() const { return m_sending; }

private:
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_sendButton = nullptr;
    DovraneBusyRing *m_sendRing = nullptr;
    bool m_sending = false;
};
