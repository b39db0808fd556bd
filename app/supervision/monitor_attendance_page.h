#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QComboBox;
class QLabel;
class QVBoxLayout;
class DovraneBusyRing;

// One card of a names list: a school's grade and section with its rows in name order.
struct MonitorAttendanceGroup
{
    QString schoolName;
    QString gradeName;
    QString sectionName;
    QList<QVariantMap> rows;
};

// The supervisor's read-only view of the managers' daily general attendance: for one day and the
// schools of its scope, the present and absent counts and the name lists by school, grade and
// section, each with its PDF. The schools and the chosen day's rows are followed live while the
// screen is open.
class MonitorAttendancePage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorAttendancePage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorAttendancePage() override;

    // "yyyy-MM-dd" of the local calendar day.
    static QString dayKey(const QDate &day);
    // "الأربعاء - 16/12/2026": the weekday, then day/month/year.
    static QString dateText(const QDate &day);
    // The daily rows of the day and scope, of the chosen school when one is given.
    static QList<QVariantMap> dayRows(const QList<QVariantMap> &rows, const QString &dayKey,
                                      const QStringList &scope, const QString &schoolId);
    // The number of rows whose trimmed status is the word.
    static int countStatus(const QList<QVariantMap> &rows, const QString &status);
    // The rows of the mode ("present", "absent", "all") grouped and in list order.
    static QList<MonitorAttendanceGroup> groups(const QList<QVariantMap> &rows, const QString &mode,
                                                const QMap<QString, QString> &schoolNames);
    // "الطلاب الحاضرون", "الطلاب الغائبون" or "الحضور والغياب".
    static QString modeTitle(const QString &mode);

    QDate day() const { return m_day; }
    // The chosen day, as a picked date sets it.
    void setDay(const QDate &day);

Q_SIGNALS:
    // The counts and cards were shown afresh (after data came or a choice changed).
    void refreshed();

private:
    void buildUi();
    void subscribe();
    void subscribeDay();
    void refresh();
    void rebuildSchoolChooser();
    void openNames(const QString &mode);
    QCoro::Task<> pickDay();

    const QStringList m_scope;
    QDate m_day;
    QString m_schoolId;
    QList<QVariantMap> m_schools;     // of the scope, in name order
    QMap<QString, QString> m_schoolNames;
    QList<QVariantMap> m_attendance;
    QList<QVariantMap> m_dayRows;
    bool m_schoolsReady = false;
    bool m_attendanceReady = false;
    QString m_schoolsError;
    QString m_attendanceError;
    QSharedPointer<NorvoCollectionStream> m_schoolsStream;
    QSharedPointer<NorvoCollectionStream> m_attendanceStream; // of m_streamDayKey
    QString m_streamDayKey;

    QLabel *m_dateLabel = nullptr;
    QComboBox *m_schoolChooser = nullptr;
    DovraneBusyRing *m_busy = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
