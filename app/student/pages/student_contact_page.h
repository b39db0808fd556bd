#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPixmap;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The student's screen about the school: its three contact numbers with a call and a chat button
// each, the group's social profile, and the school's honour roll. It only reads.
class StudentContactPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
public:
    StudentContactPage(QString schoolId, QString studentId, QWidget *parent = nullptr);
    ~StudentContactPage() override;

    QString schoolId() const { return m_schoolId; }
    QString studentId() const { return m_studentId; }

    // Reads the school again; what is shown stays until the new read ends.
    void reload();

    // The school record: of the given id, else of the school the student's record names; empty when
    // there is no id or no such school. Read errors reach the caller.
    static QCoro::Task<QVariantMap> _loadSchool(QString schoolId, QString studentId);
    // The phone for the click-to-chat link: digits and plus signs only, a leading "+" dropped,
    // else a leading "0" replaced by the country code 964.
    static QString _internationalPhone(const QString &phone);
    // "tel:" with the trimmed phone, percent-encoded.
    static QUrl callLink(const QString &phone);
    // The click-to-chat address followed by the phone in international form.
    static QUrl messagingLink(const QString &phone);

private:
    QCoro::Task<> load();
    void showSchool(const QVariantMap &school);
    void showFailure(const QString &message);
    QWidget *_content(const QVariantMap &school);
    QWidget *_contactCard(const QColor &colour, const QPixmap &icon, const QString &phone, const QString &label,
                          const QString &name);
    QWidget *_instagramCard();
    void _open(const QUrl &link);

    const QString m_schoolId;
    const QString m_studentId;
    // Counts the school reads: only the latest one is shown.
    quint64 m_generation = 0;
    bool m_hasContent = false;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
