#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The signed-in teacher's weekly lessons, live from the `schedules` rows the school managers save,
// and their landscape PDF. Read only.
class SchedulePage : public QWidget
{
    Q_OBJECT
public:
    explicit SchedulePage(QWidget *parent = nullptr);
    ~SchedulePage() override;

    // Saturday to Friday.
    static const QStringList &dayNames();
    // The name's place in dayNames(); 99 for any other name.
    static int _dayOrder(const QString &dayName);
    // Hours and minutes of "H:M" as minutes (a part that is no whole number counts as 0); 99999
    // without a ":".
    static int _timeToMinutes(const QString &time);
    // The start and end texts of a row: `startTimeText` (else `timeText`) and `endTimeText`, or the
    // two halves of a start written as "08:00-09:20".
    static QPair<QString, QString> _lessonTimes(const QVariantMap &row);
    // "13:05" as "1:05 م"; a text that is no time is shown as it stands (trimmed).
    static QString _displayTime(const QString &time);
    // The grade and section names, empty ones left out, joined by " - ".
    static QString _gradeSection(const QVariantMap &row);
    // The rows of each day in day order, each day by start minute; a group of its own for every
    // other day name after the seven.
    static QList<QPair<QString, QList<QVariantMap>>> _groupDocsByDay(const QList<QVariantMap> &rows);
    // The rows by day and start, as the screen holds them.
    static QList<QVariantMap> sortedRows(QList<QVariantMap> rows);

    // The whole document for the rows. Throws NorvoPdfError (missing fonts, a failed layout).
    static QByteArray buildDocument(const QList<QVariantMap> &rows);

    bool isExporting() const { return m_exporting; }
    const QList<QVariantMap> &rows() const { return m_rows; }

public slots:
    // Builds the document from the rows held now and opens the preview; does nothing while an
    // export is running.
    void startExport();

signals:
    // An export has ended: the preview was closed or the failure shown.
    void exportFinished();

private:
    QCoro::Task<> exportPdf(QList<QVariantMap> rows);
    void showRows(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void rebuild();
    void refreshExportButton();
    QWidget *heroCard();
    QWidget *boardHeader();
    QWidget *daySection(int index, const QString &day, const QList<QVariantMap> &lessons);
    QWidget *lessonTile(const QString &name, const QVariantMap &row);

    QSharedPointer<QuerySnapshotStream> m_stream;
    QList<QVariantMap> m_rows;
    bool m_arrived = false;
    bool m_failed = false;
    bool m_exporting = false;

    QToolButton *m_export = nullptr;
    QProgressBar *m_exportBusy = nullptr;
    QProgressBar *m_loading = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
};
