#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The school manager's working list of one roster section's students: add, edit, import, move to
// another section of the grade, hide, open a student's details, call or message the guardian.
// Everything shown comes from the live list of the section's students; every action writes and lets
// that list show the result.
class ManagerStudentsManagePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentsManagePage(QString sectionId, QString title, QVariantMap section, QWidget *parent = nullptr);
    ~ManagerStudentsManagePage() override;

    const QString &sectionId() const { return m_sectionId; }
    // A move is being made: the move and hide actions wait for it.
    bool isMoving() const { return m_moving; }
    // The section's students as listed, in name order.
    const QList<QueryDocumentSnapshot> &students() const { return m_students; }

    // Name order: the accounts' normal form first, then the names themselves (negative, 0, positive).
    static int _compareNames(const QString &a, const QString &b);
    // "الشعبة <name>", or "الشعبة الرئيسية" for a grade's main section and a nameless one.
    static QString _destinationName(const QVariantMap &section);
    // The first of guardianPhone, parentPhone, fatherPhone that is not blank, trimmed.
    static QString _guardianPhone(const QVariantMap &student);
    // Only the digits 0 to 9 and "+".
    static QString _digitsOnly(const QString &text);
    // The number in international form without "+" (Iraqi numbers get 964).
    static QString _iraqWhatsappNumber(const QString &text);

    // Pushes the student form: a new student of the section, or the given one.
    void _openForm(std::optional<QString> studentId = std::nullopt,
                   std::optional<QVariantMap> studentData = std::nullopt);
    QCoro::Task<> _moveOne(QueryDocumentSnapshot student);
    QCoro::Task<> _moveMany(QList<QueryDocumentSnapshot> students);
    // The student's marks, attendance and behaviour rows, then the student itself, follow the
    // destination. The student's record is written last: until then it stays listed here, so a move
    // that fails part-way can simply be made again (every write sets final values).
    QCoro::Task<> _moveStudentTo(QueryDocumentSnapshot student, QueryDocumentSnapshot destination);
    // The other sections of the grade, the main section first, then by name.
    QCoro::Task<QList<QueryDocumentSnapshot>> _destinations();
    QCoro::Task<> _deleteStudent(QString studentId, QString fullName);
    QCoro::Task<> _callGuardian(QString phone);
    QCoro::Task<> _whatsappGuardian(QString phone);

Q_SIGNALS:
    // The list (or its failure) was shown again.
    void studentsShown();
    // One collection of a moving student's rows now names the destination.
    void studentRowsMoved(const QString &studentId, const QString &collection);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showList(const QuerySnapshot &snapshot);
    void showMessage(const QString &text, const QString &objectName);
    QWidget *studentCard(const QueryDocumentSnapshot &student, int position);
    void openMenu(QWidget *anchor, const QueryDocumentSnapshot &student, const QString &shownName);
    void openDetails(const QString &studentId, const QString &shownName);
    QCoro::Task<> importStudents();
    void placeAddButton();
    void setMoving(bool moving);
    // The destinations of a move, or nothing when there is none to offer (the message shown) or the
    // page has gone.
    QCoro::Task<std::optional<QList<QueryDocumentSnapshot>>> destinationsToOffer();

    const QString m_sectionId;
    const QString m_title;
    const QVariantMap m_section;
    bool m_started = false;
    bool m_moving = false;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QList<QueryDocumentSnapshot> m_students;

    QVBoxLayout *m_list = nullptr;
    QPushButton *m_moveMany = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_add = nullptr;
};
