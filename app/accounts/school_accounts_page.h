#pragma once

#include "accounts/school_accounts_rules.h"
#include "services/firestore/query_document_snapshot.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class NorvoCollectionStream;
class StudentAccountCard;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The accounts department's folder of one school: every student of the school with its tuition
// account, the school's totals, the pending students and one section per grade. Opened read-only
// from the founder's pages. Follows the school's students live.
//
// The operations named with a leading "_" take this screen as the context of their dialogs and
// messages and show nothing once it is gone; each lives in the file named beside it.
class SchoolAccountsPage : public QWidget
{
    Q_OBJECT
public:
    static inline const QColor kAmber = QColor(0xF5, 0x9E, 0x0B);

    SchoolAccountsPage(QString schoolName, QString schoolId, QColor accent = kAmber, bool readOnly = false,
                       QString investorKey = {}, QWidget *parent = nullptr);
    ~SchoolAccountsPage() override;

    const QString &schoolName() const { return m_schoolName; }
    const QString &schoolId() const { return m_schoolId; }
    const QColor &accent() const { return m_accent; }
    bool readOnly() const { return m_readOnly; }
    const QString &investorKey() const { return m_investorKey; }
    // The folder's students as last delivered, in name order (pending, returned and deleted too).
    const QList<QueryDocumentSnapshot> &folderStudents() const { return m_students; }

    // The school's defined grade names (SchoolAccountsService::_loadDefinedGrades of this school).
    QCoro::Task<QStringList> _loadDefinedGrades();

    // Search and receipt lookup (school_accounts_page_search.cpp).
    QCoro::Task<> _showAccountSearch(QList<QueryDocumentSnapshot> students);
    QCoro::Task<> _openStudentSearchResult(QueryDocumentSnapshot student);
    QCoro::Task<> _openReceiptFromSearch(QueryDocumentSnapshot payment, QueryDocumentSnapshot student);
    // The school accounts statement (school_accounts_page_statement.cpp).
    QCoro::Task<> _printSchoolReport(QList<QueryDocumentSnapshot> students);
    // Pending students (school_accounts_page_pending.cpp).
    QCoro::Task<> _addPendingStudent(QString gradeName);
    QCoro::Task<> _editPendingStudent(QueryDocumentSnapshot student);
    // Spreadsheet imports (school_accounts_page_import.cpp).
    QCoro::Task<> _importStudentsFromExcel();
    QCoro::Task<> _importLegacyBalancesFromExcel();

private:
    void buildUi();
    void showStudents(const QList<QueryDocumentSnapshot> &documents);
    void showStreamError(const QString &message);
    // Each emission rebuilds the body once the defined grades are read; a later emission makes an
    // earlier rebuild stale.
    QCoro::Task<> rebuild(int generation);
    void buildBody();
    QWidget *summaryCard();
    QWidget *importCard();
    QWidget *emptyState();
    QWidget *pendingSection(const QList<QueryDocumentSnapshot> &pending);
    QWidget *gradeSection(const SchoolAccountsGroup &group);
    // Puts the group's cards into its open section, in name order.
    void fillGradeSection(const QString &groupName, QVBoxLayout *cards);
    // The student's one card, given this version of the document.
    StudentAccountCard *cardFor(const QueryDocumentSnapshot &student);
    // Moves every card out of the body before the body is rebuilt.
    void parkCards();

    QString m_schoolName;
    QString m_schoolId;
    QColor m_accent;
    bool m_readOnly = false;
    QString m_investorKey;
    QList<QueryDocumentSnapshot> m_students;
    QStringList m_definedGrades;
    QList<SchoolAccountsGroup> m_groups;
    // One card per student id, kept across emissions so an action running on a card outlives a
    // rebuild of the list.
    QHash<QString, QPointer<StudentAccountCard>> m_cards;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QVBoxLayout *m_body = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_list = nullptr;
    // Hidden holder of the cards that are not on the body (during a rebuild, or in closed sections).
    QWidget *m_cardPark = nullptr;
    // Open grade sections by group name and the pending section's state, kept across rebuilds.
    QSet<QString> m_openGroups;
    bool m_pendingOpen = true;
    int m_generation = 0;
};
