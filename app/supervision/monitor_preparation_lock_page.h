#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The supervisor's way to each school's switch of the teachers' preparations and quizzes: the
// followed schools, live, each opening the manager's own content control screen.
class MonitorPreparationLockPage : public QWidget
{
    Q_OBJECT
public:
    // A school offered: its document id and its stored name ("" when missing).
    struct LockSchool
    {
        QString id;
        QString name;

        friend bool operator==(const LockSchool &, const LockSchool &) = default;
    };

    explicit MonitorPreparationLockPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorPreparationLockPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    // The schools of the list that have a document, by name in code-unit order.
    static QList<LockSchool> _schoolsOf(const QList<std::pair<QString, QVariantMap>> &documents,
                                        const QStringList &schoolIds);
    const QList<LockSchool> &schools() const { return m_schools; }

Q_SIGNALS:
    // The list (or its failure) was shown afresh.
    void refreshed();

private:
    void showSchools(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void openSchool(const QString &schoolId);

    const QStringList m_schoolIds;
    QList<LockSchool> m_schools;
    QSharedPointer<QuerySnapshotStream> m_stream; // released with the page: the subscription ends
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
