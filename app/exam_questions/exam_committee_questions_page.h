#pragma once

#include "services/firestore/query_document_snapshot.h"
#include "widgets/committee_request_page.h"

#include <QCoroTask>
#include <QDate>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class DocumentSnapshotStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshotStream;

// The committee's requests to the teachers of a school to hand in their exam questions: its own
// requests live, newest first, each with how many subjects have come in; a new request for chosen
// teachers; an old request deleted; a request opened to follow it up.
class CommitteeQuestionDeliveryPage : public CommitteeRequestPage
{
    Q_OBJECT
public:
    // The signed-in committee's users profile.
    explicit CommitteeQuestionDeliveryPage(QVariantMap profile, QWidget *parent = nullptr);

    // The school year a request starts with: "2025-2026" from January to August 2026, "2026-2027"
    // from September on.
    static QString _defaultAcademicYear(QDate today = QDate::currentDate());
    // A card's bold line and the lines under it.
    static QString cardTitle(const QVariantMap &request);
    static QString cardSubtitle(const QVariantMap &request);

private:
    QWidget *requestCard(const QueryDocumentSnapshot &request) override;
    QCoro::Task<> _newRequest() override;
    // Every message of the page is a dialog with "حسناً".
    QCoro::Task<> tell(QString text, bool failure) override;

    void openRequest(const QueryDocumentSnapshot &request);
    QCoro::Task<> _deleteOldRequest(QString requestId, QVariantMap request);
    QCoro::Task<> _show(QString text);
};

// A small summary card: an icon, a whole number in large heavy type and a muted label, centred.
class _CountCard : public QWidget
{
    Q_OBJECT
public:
    _CountCard(QString label, int value, QIcon icon, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    int value() const { return m_value; }

private:
    const QString m_label;
    const int m_value;
};

// One question delivery request followed teacher by teacher and subject by subject, live: which
// subjects' questions have come in, a subject marked as received or undone, and two counts.
class CommitteeQuestionRequestDetailsPage : public QWidget
{
    Q_OBJECT
public:
    // The request as listed: its document id and its data at that moment.
    CommitteeQuestionRequestDetailsPage(QString requestId, QVariantMap request, QWidget *parent = nullptr);
    ~CommitteeQuestionRequestDetailsPage() override;

    QString requestId() const { return m_requestId; }
    // Delivered and not yet delivered items as the count cards show them; -1 before the first draw.
    int deliveredCount() const { return m_deliveredCount; }
    int pendingCount() const { return m_pendingCount; }

    // What a version of the request says has come in: its recorded keys, and its teachers marked
    // as a whole only while no key is recorded (requests from before subjects were tracked).
    struct DeliveryState
    {
        QSet<QString> keys;
        QSet<QString> teachers;
        bool isDelivered(const QVariantMap &item) const;
    };
    static DeliveryState deliveryStateOf(const QVariantMap &request);

Q_SIGNALS:
    // The list has been drawn again (a new version, or its teachers and items loaded).
    void drawn();
    // A mark asked from a row has come back, done or refused.
    void markFinished();

private:
    void follow(const QVariantMap &request);
    QCoro::Task<> _loadLegacyAware(QVariantMap request, int generation);
    QCoro::Task<> mark(bool delivered, QString deliveryKey);
    void draw();
    void showLoading();
    QWidget *teacherCard(const QVariantMap &teacher);

    const QString m_requestId;
    const QVariantMap m_openedWith;
    QSharedPointer<DocumentSnapshotStream> m_stream;
    DeliveryState m_state;
    QList<QVariantMap> m_teachers;
    QList<QVariantMap> m_items;
    bool m_loaded = false;
    int m_generation = 0;
    int m_deliveredCount = -1;
    int m_pendingCount = -1;
    QSet<QString> m_expanded; // teacher ids whose tile is open, kept across redraws
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
