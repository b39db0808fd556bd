#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What the system holds about one student on one screen (the student record, the marks records of
// each subject, every attendance row and behaviour note) and the same as a portrait A4 PDF. Reads only.
class StudentFullReportPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
public:
    // The sources of a report as they stand at one moment.
    struct ReportData
    {
        QString studentId;
        QString studentName;
        QVariantMap student;
        QList<QVariantMap> marks;       // one marks record per subject, in the order shown
        QList<QVariantMap> attendance;  // by date, oldest first
        QList<QVariantMap> notes;       // by date, oldest first
        QDate today;
    };

    StudentFullReportPage(QString studentId, QString studentName, QWidget *parent = nullptr);
    ~StudentFullReportPage() override;

    QString studentId() const { return m_data.studentId; }
    QString studentName() const { return m_data.studentName; }
    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    const ReportData &data() const { return m_data; }

    // A mark kind of a record: from its `marks` map when that holds the kind, else its top level.
    static QVariant markOf(const QVariantMap &record, const QString &key);
    // The text of one month or daily mark: "-" for none, a number or a numeric text rounded half up.
    static QString _mark(const QVariant &value);
    // The rows whose `status` is exactly the word.
    static int _countAttendance(const QList<QVariantMap> &rows, const QString &status);
    // The record's subject name, trimmed; "-" when it has none.
    static QString subjectOf(const QVariantMap &record);
    // The student's marks records: the one filed under the student's id first, then every record
    // naming the student, by subject.
    static QCoro::Task<QList<QVariantMap>> marksRecordsOf(QString studentId);
    // The report's PDF. Throws when the fonts cannot be loaded or the layout fails.
    static QByteArray documentBytes(const ReportData &data);

    QCoro::Task<> _loadReportData();
    QCoro::Task<> exportPdf();

Q_SIGNALS:
    // A load (the first or a refresh) has ended.
    void loaded();
    // An export has ended: its preview closed, or its failure shown.
    void exportFinished();

private:
    void refresh();
    void render();
    QWidget *summaryCard(const QString &name, const QString &title, const QStringList &lines) const;
    QWidget *_infoCard() const;
    QWidget *_marksPreviewCard() const;
    QWidget *_attendancePreviewCard() const;
    QWidget *behaviorCard() const;

    ReportData m_data;
    bool m_loading = true;
    bool m_exporting = false;

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QPushButton *m_export = nullptr;
    QProgressBar *m_exportSpinner = nullptr;
};
