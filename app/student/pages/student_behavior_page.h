#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The behaviour and activity notes teachers recorded about the signed-in student, newest first,
// followed live.
class StudentBehaviorPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    explicit StudentBehaviorPage(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentBehaviorPage() override;

    QVariantMap profile() const { return m_profile; }

    // Who sent the note: its first named sender other than "الإدارة", else the fullName (else name)
    // of the users record of its writer, else "المدرس". A failed read counts as no record.
    static QCoro::Task<QString> _senderName(QVariantMap note);

    // The text the notes are ordered by, newest first: the first present of _createdAt, createdAt, date.
    static QString timeKey(const QVariantMap &note);

private:
    void showNotes(const QList<QVariantMap> &notes);
    void showError(const QString &message);
    void showMessage(const QString &text);
    QWidget *noteCard(const QVariantMap &note, int index);

    const QVariantMap m_profile;
    const QString m_studentId;
    // Counts the rebuilds of the list: a sender lookup writes only into a card of the list it began in.
    quint64 m_generation = 0;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
