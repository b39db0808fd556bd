#pragma once

#include "services/firestore/query_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class QuerySnapshotStream;

// One chat thread between a committee and a teacher about one school, seen from either side: the
// thread's messages with the committee's system messages to that teacher about that school, the
// input, the viewer's presence on the thread and the read marks of what the viewer has seen.
class ExamCommitteeChatThreadPage : public QWidget
{
    Q_OBJECT
public:
    struct Thread
    {
        QString teacherUid;
        QString teacherName;
        QString committeeUid;
        QString committeeName;
        QString schoolId;
        QString schoolName;
        QString viewerRole; // "examCommittee" or "teacher"
        QString viewerName; // sent as the sender's name
    };

    explicit ExamCommitteeChatThreadPage(Thread thread, QWidget *parent = nullptr);
    ~ExamCommitteeChatThreadPage() override;

    // How often the presence is written again while the thread is open and the application in the
    // foreground (25 s); tests shorten it for the pages they open afterwards.
    static std::chrono::milliseconds presencePeriod();
    static void setPresencePeriod(std::chrono::milliseconds period);

    const Thread &thread() const { return m_thread; }
    QString threadId() const { return m_threadId; }

    // Whether a system message addressed to the thread's teacher belongs in this thread.
    bool belongsSystemMessage(const QVariantMap &message) const;
    // The message's time of day in the local zone, "HH:mm"; empty without a readable createdAt.
    static QString timeText(const QVariantMap &message);
    // The message's createdAt; the first moment of 1970 (local time) when unreadable.
    static QDateTime dateOf(const QVariantMap &message);

    // The messages as listed, oldest first: each with _documentId and _manualChat.
    const QList<QVariantMap> &messages() const { return m_messages; }
    bool isSending() const { return m_sending; }
    bool isPresenceActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPresence(bool active);
    void markCurrentMessagesRead();
    void scrollToBottom(bool animated = true);
    void applicationStateChanged(Qt::ApplicationState state);
    void afterFirstFrame();
    void rebuild();
    QWidget *bubble(const QVariantMap &message);
    QWidget *systemCard(const QVariantMap &message);
    QCoro::Task<> send();
    void setSending(bool sending);

    const Thread m_thread;
    const QString m_threadId;
    QString m_viewerUid;

    QSharedPointer<QuerySnapshotStream> m_chatStream;
    QSharedPointer<QuerySnapshotStream> m_addressedStream;
    std::optional<QuerySnapshot> m_chat;
    std::optional<QuerySnapshot> m_addressed;
    QList<QVariantMap> m_messages;

    QTimer *m_presenceTimer = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_emptyBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QStackedWidget *m_sendStack = nullptr;
    QPushButton *m_send = nullptr;

    int m_lastCount = -1;
    bool m_active = true;
    bool m_sending = false;
    bool m_painted = false;
};
