#pragma once

#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QMenu;
class Query;
class QuerySnapshotStream;

// The school manager's register of every student of its schools: the grades as folding tiles, each
// grade's sections inside them, each open section's students as cards with their last activity, a
// search over the open sections, and at the end the students the accounts department handed over
// that wait for a section. The work is split over several files by what it touches:
// manager_all_students_page.cpp (reads, tiles, cards, caches, activity), _pending.cpp (the waiting
// students), _quick_edits.cpp (hiding, address, guardian phone and links), _accounts.cpp (sign-in
// accounts) and _export.cpp (the credentials PDF).
class ManagerAllStudentsPage : public QWidget
{
    Q_OBJECT
public:
    // The activity dot's colours: seen within 3 whole days, within 7, longer ago or never.
    static constexpr QRgb kSeenRecently = 0xFF4CAF50;
    static constexpr QRgb kSeenThisWeek = 0xFFFFA000;
    static constexpr QRgb kSeenLongAgo = 0xFFF44336;

    // The ids of the schools the manager's home lists (never empty there).
    explicit ManagerAllStudentsPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~ManagerAllStudentsPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

    // The first non-empty of guardianPhone, parentPhone, fatherPhone, phoneNumber; of address,
    // studentAddress, homeAddress, residentialAddress.
    static QString _guardianPhone(const QVariantMap &student);
    static QString _address(const QVariantMap &student);
    // The activity dot's colour and text; nothing counts as never seen.
    static QColor _lastSeenColor(const std::optional<QDateTime> &time);
    static QString _lastSeenHint(const std::optional<QDateTime> &time);
    // The cache key of one section's students: "<school id>|<grade name>|<section id>".
    static QString sectionKey(const QString &schoolId, const QString &gradeName, const QString &sectionId);

    // Register (manager_all_students_page.cpp).
    void _initializeDataFutures();
    // The app bar's refresh: grades and sections read again, section reads and activity dropped.
    void refresh();
    QCoro::Task<> _loadGradeLastSeen(QString gradeName);
    void _refreshStudentSection(const QueryDocumentSnapshot &student);
    QCoro::Task<> _openEditMove(QueryDocumentSnapshot student);
    // Builds the body again from the cached reads.
    void rebuild();

    // Waiting students (manager_all_students_page_pending.cpp). The panel follows the page's live
    // queries of the handed-over students (pendingStudentsChanged).
    QWidget *_pendingRequestsPanel(const QList<QueryDocumentSnapshot> &sections);
    QCoro::Task<> _approvePendingStudent(QueryDocumentSnapshot student, QList<QueryDocumentSnapshot> sections);
    QCoro::Task<> _returnPendingStudentToAccounts(QueryDocumentSnapshot student);

    // Quick edits (manager_all_students_page_quick_edits.cpp).
    QCoro::Task<> _deleteStudent(QueryDocumentSnapshot student);
    QCoro::Task<> _editStudentAddress(QueryDocumentSnapshot student);
    QCoro::Task<> _editGuardianPhone(QueryDocumentSnapshot student);
    QCoro::Task<> _callGuardian(QString phone);
    QCoro::Task<> _openGuardianWhatsApp(QString phone);
    static QString _whatsAppNumber(const QString &phone);

    // Sign-in accounts (manager_all_students_page_accounts.cpp).
    QCoro::Task<> _addStudentToPlatform(QueryDocumentSnapshot student);
    QCoro::Task<> _changeStudentUsername(QueryDocumentSnapshot student);
    QCoro::Task<> _showStudentLogin(QueryDocumentSnapshot student, QString displayName);

    // The credentials PDF (manager_all_students_page_export.cpp).
    QCoro::Task<> _exportStudentAccountsPdf();

    bool isExporting() const { return m_exporting; }
    bool isCreatingAccount(const QString &studentId) const { return m_accountsInCreation.contains(studentId); }
    // Set the flags and show them: the export button's ring, the disabled account entry.
    void setExporting(bool exporting);
    void setCreatingAccount(const QString &studentId, bool creating);

    // Tests: the card menu of a listed student, filled for its current state (null when the student
    // is not listed); triggering the entry of that text when it is offered enabled (false otherwise).
    QMenu *studentMenuForTest(const QString &studentId);
    bool triggerStudentMenuEntry(const QString &studentId, const QString &text);
    // Tests: the section keys whose students are read or cached, and the grades whose activity is
    // loaded.
    QStringList sectionReadKeys() const { return m_sectionReads.keys(); }
    bool isLastSeenLoaded(const QString &gradeName) const { return m_lastSeenLoaded.contains(gradeName); }

Q_SIGNALS:
    // A new list (or a failure) of the live queries of the handed-over students arrived.
    void pendingStudentsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One read: a section's students, kept until a cache rule drops them (also the grades' and the
    // sections' reads, renewed by a refresh).
    struct SectionRead
    {
        quint64 serial = 0; // tells two reads apart (a new read never reuses a number)
        bool done = false;
        QString error; // not empty: the read failed
        QList<QueryDocumentSnapshot> students;
    };

    // The section's tile, made in parent; starts the cached read of its students when it has none.
    QWidget *_buildSectionStudents(const QueryDocumentSnapshot &section, const QString &gradeName, QWidget *parent);
    // The reads of the grade's sections that have none, as one read; each tile shows its own.
    void startSectionReads(const QString &gradeName, const QList<QueryDocumentSnapshot> &sections);
    QCoro::Task<> runSectionReads(Query query, QString gradeName, QHash<QString, QSharedPointer<SectionRead>> reads);
    // The section tile's body as its state stands: nothing while closed, else the read's progress,
    // its message or the list.
    void showSectionBody(const QString &key);
    QSharedPointer<SectionRead> startRead(const Query &query);
    QCoro::Task<> runRead(Query query, QSharedPointer<SectionRead> read);
    bool isCurrentRead(const QSharedPointer<SectionRead> &read) const;
    void buildBody(QWidget *host);
    // Each part is made in its parent: a part moved into another one later has every widget in
    // it polished again by the application's style sheet, which a grade of cards pays for in seconds.
    QWidget *gradeTile(const QString &gradeName, const QList<QueryDocumentSnapshot> &sections, QWidget *parent);
    QWidget *studentList(const QString &key, const QString &gradeName, const SectionRead &read, QWidget *parent);
    QWidget *studentCard(const QueryDocumentSnapshot &student, QWidget *parent);
    void fillStudentMenu(QMenu *menu, const QueryDocumentSnapshot &student);
    void openStudentMenu(QWidget *button, const QueryDocumentSnapshot &student);
    void toggleGrade(const QString &gradeName, bool open);
    void toggleSection(const QString &key, const QString &gradeName, bool open);

    const QStringList m_schoolIds;
    bool m_started = false;

    // The grades and sections of the allowed schools (null before the first start: pending).
    QSharedPointer<SectionRead> m_gradesRead;
    QSharedPointer<SectionRead> m_sectionsRead;

    // The live queries of the students handed over to the manager, by status and by flag (the panel
    // filters them further), the latest list of each, their union once both came, or a failure.
    QSharedPointer<QuerySnapshotStream> m_pendingByStatusStream;
    QSharedPointer<QuerySnapshotStream> m_pendingByFlagStream;
    std::optional<QuerySnapshot> m_pendingByStatus;
    std::optional<QuerySnapshot> m_pendingByFlag;
    std::optional<QuerySnapshot> m_pendingLatest;
    QString m_pendingError;

    QString m_search;
    QSet<QString> m_openGrades;
    QSet<QString> m_openSections;
    QHash<QString, QSharedPointer<SectionRead>> m_sectionReads;
    QSet<QString> m_lastSeenLoaded;
    QSet<QString> m_lastSeenLoading;
    QHash<QString, std::optional<QDateTime>> m_lastSeen;
    QSet<QString> m_accountsInCreation;
    bool m_exporting = false;

    // Waiting students (_pending.cpp): the panel's tile, open at first, stays as the manager left it
    // across rebuilds.
    bool m_pendingPanelFolded = false;

    // The body and app bar (manager_all_students_page.cpp owns what they hold).
    class Parts;
    Parts *m_parts = nullptr;
};
