#pragma once

#include "services/norvo_doc.h"
#include "teacher/lesson_attendance.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <utility>

class NorvoCollectionStream;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

// A teacher takes the attendance of one section's students in one subject for one day (present,
// absent or excused) and marks which present students came prepared, then saves one lesson row per
// student. The day's stored rows are read back whenever the day changes; while a day could not be
// read the screen says so and saves nothing over it. Its PDF button makes the day's sheet or the
// all-days summary.
class SectionAttendancePage : public QWidget
{
    Q_OBJECT
public:
    SectionAttendancePage(QString subjectSectionId, QString rosterSectionId, QString lessonTitle, QString subjectName,
                          QString subjectId, QWidget *parent = nullptr);
    ~SectionAttendancePage() override;

    QString studentRosterSectionId() const;
    QString currentSubjectName() const;
    QString selectedDateText() const;

    bool isInitialLoading() const { return m_initialLoading; }
    bool isDayLoading() const { return m_dayLoading; }
    bool isSaving() const { return m_saving; }
    bool isExporting() const { return m_exporting; }
    // The error of the last day load; empty once the day has loaded.
    QString dayLoadError() const { return m_dayError; }
    bool hasStudents() const { return m_studentsShown; }
    const QList<NorvoDoc> &students() const { return m_students; }
    QString statusOf(const QString &studentId) const;
    bool isPrepared(const QString &studentId) const;
    const QSet<QString> &allowedTeacherIds() const { return m_allowedTeacherIds; }

    QCoro::Task<> saveAttendance(QList<NorvoDoc> students);

Q_SIGNALS:
    void dayLoaded();
    void studentsChanged();
    void saveEnded();
    void exportEnded();

private:
    struct Card
    {
        QList<QRadioButton *> statuses;
        QToolButton *prepared = nullptr;
        QToolButton *unprepared = nullptr;
    };

    QCoro::Task<> _loadInitialData();
    QCoro::Task<> _loadAllowedTeacherIds();
    QCoro::Task<> _loadSectionData();
    QCoro::Task<> _loadAttendanceForSelectedDate();
    QCoro::Task<> _pickDate();
    void _setAllPresent(const QList<NorvoDoc> &students);
    QCoro::Task<> _showPdfOptions(QList<NorvoDoc> students);
    QCoro::Task<> _exportDailyPdf(QList<NorvoDoc> students);
    QCoro::Task<> _exportAllDaysPdf(QList<NorvoDoc> students);
    // Makes one sheet (its file name and bytes) while the export shows as busy, then lays it out;
    // a failure shows in a snack bar.
    QCoro::Task<> _exportSheet(std::function<QCoro::Task<std::pair<QString, QByteArray>>()> sheet);

    LessonAttendance::Lesson lesson() const;
    void showStudents(QList<NorvoDoc> docs);
    void showStreamError(const QString &message);
    void rebuildCards();
    QWidget *studentCard(int position, const NorvoDoc &student);
    void setStatus(const QString &studentId, const QString &status);
    void setPrepared(const QString &studentId, bool prepared);
    void refreshCard(const QString &studentId);
    void refreshControls();
    void setExporting(bool exporting);

    const QString m_subjectSectionId;
    const QString m_rosterSectionId;
    const QString m_lessonTitle;
    const QString m_subjectName;
    const QString m_subjectId;

    QDateTime m_selectedDate;
    QHash<QString, QString> m_status;
    QHash<QString, bool> m_prepared;
    QVariantMap m_section;
    QSet<QString> m_allowedTeacherIds;
    bool m_initialLoading = true;
    bool m_dayLoading = false;
    bool m_saving = false;
    bool m_exporting = false;
    QString m_dayError;
    int m_dayLoadGeneration = 0;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<NorvoDoc> m_students;
    bool m_studentsShown = false;
    QHash<QString, Card> m_cards;

    QWidget *m_loadingBody = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_listMessage = nullptr;
    QWidget *m_controls = nullptr;
    QPushButton *m_dateButton = nullptr;
    QPushButton *m_pdfButton = nullptr;
    QProgressBar *m_pdfSpinner = nullptr;
    QHash<QString, QLabel *> m_tiles;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_allPresentButton = nullptr;
    QProgressBar *m_busyBar = nullptr;
    QLabel *m_dayErrorLabel = nullptr;
    QVBoxLayout *m_list = nullptr;
};
