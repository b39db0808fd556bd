#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The students of a subject section, live, read through the roster section behind it (the section
// itself when no roster is given), with a name search. Leads to each student's full report, the
// section's lesson attendance and the students' marks sheet.
class StudentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
    Q_PROPERTY(QString rosterSectionId READ rosterSectionId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    StudentsPage(QString sectionId, QString rosterSectionId, QString title, QWidget *parent = nullptr);
    ~StudentsPage() override;

    QString sectionId() const { return m_sectionId; }
    QString rosterSectionId() const { return m_rosterSectionId; }
    QString title() const { return m_title; }
    // The roster section id when it is not blank, else the section id.
    QString studentsSectionId() const { return m_studentsSectionId; }
    bool isLoading() const { return m_loading; }
    // The students on screen, in the order shown.
    const QList<QVariantMap> &shownStudents() const { return m_shown; }

    // By trimmed full name, code unit by code unit, with no folding of letters.
    static bool compareArabicNames(const QVariantMap &a, const QVariantMap &b);

Q_SIGNALS:
    // The body was drawn again (a new list, a search, the end of loading or an error).
    void bodyShown();
    // A marks sheet export or its failure has been handled.
    void pdfFinished();

private:
    QCoro::Task<> loadSection();
    QCoro::Task<> openStudentsPdf();
    void openSectionAttendance();
    void render();
    QWidget *studentCard(const QVariantMap &student, int number);
    void push(QWidget *page);

    const QString m_sectionId;
    const QString m_rosterSectionId;
    const QString m_title;
    const QString m_studentsSectionId;
    QString m_search;
    bool m_loading = true;
    std::optional<QList<QVariantMap>> m_students;
    QString m_streamError;
    bool m_failed = false;
    QList<QVariantMap> m_shown;
    QSharedPointer<NorvoCollectionStream> m_studentsStream;

    QToolButton *m_barAttendance = nullptr;
    QToolButton *m_barPdf = nullptr;
    QPushButton *m_attendance = nullptr;
    QPushButton *m_pdf = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_content = nullptr;
    QLineEdit *m_searchField = nullptr;
    QVBoxLayout *m_list = nullptr;
};
