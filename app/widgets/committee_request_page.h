#pragma once

#include <QCoroTask>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QueryDocumentSnapshot;
class QuerySnapshotStream;

// A committee member's own requests to the teachers of a school, live, newest first, on the
// committee's animated ground with a floating button for a new request; and the steps the request
// flows share: picking the school and reading its teachers, asking before a deletion, telling how a
// change went. Each page brings its cards, its flows and the way it tells a message.
class CommitteeRequestPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    ~CommitteeRequestPage() override;

    QVariantMap profile() const { return m_profile; }

    // The request ids of the cards, top to bottom; empty until the first result.
    const QStringList &shownRequestIds() const { return m_shownIds; }

    // A card's "⋮" button ("إدارة الطلب"), its right-to-left menu empty for the card's entries.
    static QToolButton *cardMenuButton(const QString &objectName, QWidget *card);

Q_SIGNALS:
    // The list has been drawn from a new result.
    void requestsShown();
    // A flow run through runFlow (a new request, a card's action) has ended, whatever the outcome.
    void flowFinished();

protected:
    struct Setup
    {
        // The page is `name`Page, its body and bar `name`, its button `name`New.
        QString name;
        // The flows' dialogs: `flowName`School, `flowName`DeleteDialog, -Cancel and -Confirm.
        QString flowName;
        QString title;
        QString newLabel;
        // The requests' collection; the list holds those whose committeeUid is the signed-in user's.
        QString collection;
        QString emptyText;
    };

    // Where a new request goes: the school as its option gives it, and the school's teachers.
    struct Recipients
    {
        QString schoolId;
        QString schoolName;
        QList<QVariantMap> teachers;
    };

    // The signed-in committee member's users profile.
    CommitteeRequestPage(QVariantMap profile, Setup setup, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;

    virtual QWidget *requestCard(const QueryDocumentSnapshot &request) = 0;
    // The floating button's flow.
    virtual QCoro::Task<> _newRequest() = 0;
    // Shows a flow's message; `failure` marks the outcome of a change that did not go through.
    virtual QCoro::Task<> tell(QString text, bool failure) = 0;
    // The live query has failed (already logged); the list stays as it was unless the page says.
    virtual void listFailed() {}

    // Runs a flow; flowFinished follows its end while the page lives.
    void runFlow(QCoro::Task<> flow);
    // The progress indicator in place of the list.
    void showLoading();
    // The school (asked for when the profile has several) and its teachers. Nothing when the flow
    // stops: a failed read (logged), no school or no teacher (told, the latter as noTeacherText),
    // the picker closed, or the page gone.
    QCoro::Task<std::optional<Recipients>> _recipients(QString noTeacherText);
    // The delete confirmation; true only on "حذف" while the page lives.
    QCoro::Task<bool> _confirmDeletion(QString title, QString text);
    // Awaits a change and tells doneText, or failurePrefix and the error's text; nothing once the
    // page is gone.
    QCoro::Task<> _report(QCoro::Task<> change, QString doneText, QString failurePrefix);
    // A change that answers with the new record's id, for _report.
    static QCoro::Task<> _withoutResult(QCoro::Task<QString> change);
    // The page's class name, which its diagnostics begin with.
    QString logTag() const;

private:
    void showRequests(QList<QueryDocumentSnapshot> requests);

    const QVariantMap m_profile;
    const Setup m_setup;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QStringList m_shownIds;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_new = nullptr;
};
