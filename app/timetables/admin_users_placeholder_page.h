#pragma once

#include <QList>
#include <QSharedPointer>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// Stands in for the administrator's user management until it is built: the teacher accounts, live,
// each with the button that links it to a school and a subject, and the manager accounts, each with
// the button that links it to a school.
class AdminUsersPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit AdminUsersPlaceholderPage(QWidget *parent = nullptr);
    ~AdminUsersPlaceholderPage() override;

private:
    void showTeachers(const QList<QVariantMap> &teachers);
    void showManagers(const QList<QVariantMap> &managers);
    void showAccounts();

    QSharedPointer<NorvoCollectionStream> m_stream;
    QSharedPointer<NorvoCollectionStream> m_managerStream;
    QList<QVariantMap> m_teachers;
    QList<QVariantMap> m_managers;
    bool m_teachersArrived = false;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
