#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPushButton;
class QToolButton;
class QVBoxLayout;

// The transport contractor's drivers at one school, "السائقون": the list of its drivers with their
// photos, phones and vehicles; it creates driver accounts (the generated password is shown once, in
// the creation dialog, and nowhere else), shows a driver's details, calls a driver, manages the
// driver's photo and deletes a driver, alone or after moving its students to another driver.
class ContractorDriversPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString contractorId READ contractorId CONSTANT)
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    ContractorDriversPage(QString contractorId, QString schoolId, QWidget *parent = nullptr);
    ~ContractorDriversPage() override;

    QString contractorId() const { return m_contractorId; }
    QString schoolId() const { return m_schoolId; }
    // The rows of the last finished load, in the list's order (empty while loading or after a failure).
    const QList<QVariantMap> &shownDrivers() const { return m_drivers; }
    bool isLoading() const { return m_loading; }

    // Starts a new load of the drivers; the latest load wins.
    void _reload();
    QCoro::Task<> _add();
    QCoro::Task<> _showDriverDetails(QVariantMap driver);
    void _callDriver(const QString &phone);
    QCoro::Task<> _deleteDriverWithChoice(QVariantMap driver, QList<QVariantMap> drivers);
    QCoro::Task<> _transferStudentsThenDeleteDriver(QVariantMap driver, QList<QVariantMap> drivers);

    // The values of a driver card's options menu, in its order.
    static const QStringList &menuValues();

Q_SIGNALS:
    // The body was drawn again: the list, the empty text or the load's failure.
    void bodyShown();
    // A flow ("add", "delete", "transfer") has ended, whatever its outcome.
    void flowFinished(const QString &flow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(quint64 generation);
    void showBodyText(const QString &text, const QString &name);
    void showDrivers();
    QWidget *driverCard(const QVariantMap &driver, int index);
    void runMenuChoice(const QString &value, const QVariantMap &driver);
    void placeAddButton();

    const QString m_contractorId;
    const QString m_schoolId;
    QList<QVariantMap> m_drivers;
    bool m_loading = false;
    quint64 m_generation = 0;
    QVBoxLayout *m_list = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_add = nullptr;
};
