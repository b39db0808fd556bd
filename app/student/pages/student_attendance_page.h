#pragma once

#include <QDateTime>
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

// The signed-in student's days in the school manager's general daily register, one per school and
// day, newest first, with the counts of present, absent and excused days; followed live. A status
// filter narrows the list to one status word.
class StudentAttendancePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString statusFilter READ statusFilter CONSTANT)
public:
    explicit StudentAttendancePage(QVariantMap profile, QString statusFilter = {}, QWidget *parent = nullptr);
    ~StudentAttendancePage() override;

    QVariantMap profile() const { return m_profile; }
    QString statusFilter() const { return m_statusFilter; }

    // When the record was last written: updatedAt, else createdAt, as an ISO-8601 time; 1 January
    // 1970 local time when missing or unreadable.
    static QDateTime _updatedAt(const QVariantMap &record);

    // The manager's daily records among the documents, one per school and day (a later update
    // replaces an earlier one; on equal times the first stays), by date text, newest first.
    static QList<QVariantMap> dailyRecords(const QList<QVariantMap> &documents);

private:
    void showRecords(const QList<QVariantMap> &documents);
    void showError(const QString &message);
    void showMessage(const QString &text);

    const QVariantMap m_profile;
    const QString m_statusFilter;
    const QString m_studentId;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
