#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// Links one existing account to one role (manager, accounts department or exam committee) of one
// branch, or removes the link. Every change re-reads the link and the candidates.
class DovraneRoleBindingPage : public QWidget
{
    Q_OBJECT
public:
    DovraneRoleBindingPage(QString branchKey, QString branchTitle, QString roleKey, QString roleTitle, QIcon roleIcon,
                           QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~DovraneRoleBindingPage() override;

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // A load ended and the screen shows its outcome.
    void loaded();

private:
    struct Data
    {
        QVariantMap link;
        QList<QVariantMap> candidates; // document data with "_documentId"
    };

    QCoro::Task<> load();
    QCoro::Task<> bind(QVariantMap candidate);
    QCoro::Task<> unlink();
    void setBusy(bool busy);
    void render();
    QWidget *candidateCard(const QVariantMap &candidate, const QString &linkedUid);

    const QString m_branchKey;
    const QString m_branchTitle;
    const QString m_roleKey;
    const QString m_roleTitle;
    const QIcon m_roleIcon;
    const QString m_schoolId;
    const QString m_schoolName;

    std::optional<Data> m_data;
    bool m_busy = false;
    int m_generation = 0;
    QProgressBar *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
