#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QColor;
class QLabel;
class QProgressBar;
class DovraneWatermarkCard;
class DovraneIconBadge;
struct NorvoPdfCell;

// The marks sheet of a section's students as a landscape PDF: the students come from the opening
// screen, their marks records are read at each export.
class ReportsPage : public QWidget
{
    Q_OBJECT
public:
    ReportsPage(QList<QVariantMap> students, QString subjectSectionId, QString subjectId, QString subjectName,
                QWidget *parent = nullptr);
    ~ReportsPage() override;

    const QList<QVariantMap> &students() const { return m_students; }
    const QString &subjectSectionId() const { return m_subjectSectionId; }
    const QString &subjectId() const { return m_subjectId; }
    const QString &subjectName() const { return m_subjectName; }
    bool isBusy() const { return m_busy; }

    // The marks record of one student for a subject section: by its id with the subject id (else
    // the name), by its id with the name, else among the student's records.
    static QCoro::Task<std::optional<QVariantMap>> marksRecordOf(QString studentId, QString subjectSectionId,
                                                                 QString subjectId, QString subjectName);
    // The sheet's bytes for its rows (13 texts each).
    static QByteArray layoutSheet(const QString &schoolName, const QString &subject, const QString &className,
                                  const QList<QStringList> &rows);

    // One box of the sheet's colour legend.
    static NorvoPdfCell legendItem(const QString &label, const QColor &colour);

signals:
    // An export has ended, whatever its outcome (after the preview is closed).
    void exportFinished();

private:
    QCoro::Task<> _showExportDialog();
    QCoro::Task<> _exportPdf(QString className, QString schoolName, QString subject);
    void setBusy(bool busy);

    const QList<QVariantMap> m_students;
    const QString m_subjectSectionId;
    const QString m_subjectId;
    const QString m_subjectName;
    bool m_busy = false;

    DovraneWatermarkCard *m_tile = nullptr;
    DovraneIconBadge *m_icon = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_subtitle = nullptr;
};
