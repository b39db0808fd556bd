#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
struct NorvoDoc;

// The system administrator's screen of the exam committees: every committee account live, a new
// committee bound to investors, a committee's investors changed, its account switched on and off,
// and the committee switched on and off for its teachers.
class ExamCommitteeAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit ExamCommitteeAdminPage(QWidget *parent = nullptr);
    ~ExamCommitteeAdminPage() override;

    // An investor's row in both dialogs: name • kind • schools.
    static QString investorLabel(const QVariantMap &investor);

    // Set between the add dialog's confirmation and the end of the creation.
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCommittees(const QList<NorvoDoc> &committees);
    void placeAddButton();
    void setBusy(bool busy);

    QCoro::Task<> addCommittee();
    QCoro::Task<> editScope(QString committeeId, QVariantMap committee);
    QCoro::Task<> toggleActive(QString committeeId, QVariantMap committee);
    QCoro::Task<> toggleTeacherPortal(QString committeeId, bool enabled);

    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QHash<QString, QWidget *> m_cards; // by committee id, kept so a strip can animate its change
    bool m_busy = false;
};
