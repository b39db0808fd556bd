#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Adds one school to a manager's account: the school's id and name go into the `schoolIds` and
// `schoolNames` of the manager's `users` document, each list made unique on its own. It only adds;
// a school is never taken away here. Closes itself after a save.
class LinkManagerSchoolPage : public QWidget
{
    Q_OBJECT
public:
    LinkManagerSchoolPage(QString managerUid, QVariantMap managerRow, QWidget *parent = nullptr);
    ~LinkManagerSchoolPage() override;

    // The row's fullName, else its name, else "مدير مدرسة".
    static QString managerName(const QVariantMap &row);
    // The row's schoolIds as texts when it is a list (blank ones kept), else none.
    static QStringList currentSchoolIds(const QVariantMap &row);
    // The lists a link of the school writes: the row's own, without repeats, with the school's id
    // and name added at the end where missing.
    static QStringList linkedSchoolIds(const QVariantMap &row, const QString &schoolId);
    static QStringList linkedSchoolNames(const QVariantMap &row, const QString &schoolName);

    std::optional<QString> chosenSchoolId() const { return m_chosenId; }
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // A save has ended: refused, failed or done (a done save also closes the screen).
    void saveFinished();

private:
    void showSchools(const QList<QVariantMap> &schools);
    void showError(const QString &message);
    void rebuild();
    void choose(const QString &id, const QString &name);
    void refreshSaveButton();
    QCoro::Task<> saveLink();

    const QString m_managerUid;
    const QVariantMap m_managerRow;
    std::optional<QString> m_chosenId;
    std::optional<QString> m_chosenName;
    bool m_saving = false;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_schools;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_save = nullptr;
    QProgressBar *m_savingRing = nullptr;
};
