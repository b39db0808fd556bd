#pragma once

#include <QCoroTask>
#include <QWidget>

class DovraneBusyRing;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The system administrator sends one short text as a push notice to every subscribed device.
class SystemBroadcastPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxLength = 500;
    static inline const QString kTitle = QStringLiteral("رسالة من إدارة الدوفران");
    static inline const QString kType = QStringLiteral("systemBroadcast");

    explicit SystemBroadcastPage(QWidget *parent = nullptr);

    bool isSending() const { return m_sending; }

Q_SIGNALS:
    // A send has ended, sent or not.
    void sendFinished(bool sent);

private:
    QCoro::Task<> _send();
    void setSending(bool sending);
    void keepWithinLimit();

    QPlainTextEdit *m_message = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_sendButton = nullptr;
    DovraneBusyRing *m_ring = nullptr;
    bool m_sending = false;
};
