#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The teachers of the supervisor's schools with their recorded days of attendance and absence:
// read-only counts over every record the reception desk ever stored, leave days counting nowhere.
class MonitorTeacherAttendanceSummaryPage : public QWidget
{
    Q_OBJECT
public:
    struct _TeacherStats
    {
        QString name;
        int present = 0;
        int absent = 0;
    };

    // One load: the names of the scope's schools found, and per school id its teachers by id.
    struct _TeacherAttendanceData
    {
        QHash<QString, QString> schoolNames;
        QHash<QString, QHash<QString, _TeacherStats>> tables;
    };

    explicit MonitorTeacherAttendanceSummaryPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorTeacherAttendanceSummaryPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool isLoading() const { return m_loading; }

    // The counts of the scope's schools from the three collections as read.
    static _TeacherAttendanceData _summarise(const QList<QVariantMap> &users, const QList<QVariantMap> &records,
                                             const QList<QVariantMap> &schools, const QStringList &scope);
    // The three collections, read at the same time, summarised.
    static QCoro::Task<_TeacherAttendanceData> _load(QStringList scope);
    // A school's teachers in the order shown: by name, in character-code order.
    static QList<std::pair<QString, _TeacherStats>> _sortedTeachers(const QHash<QString, _TeacherStats> &table);

    // Reads everything again; completes when the new load has been shown.
    QCoro::Task<> _refresh();

Q_SIGNALS:
    // A load ended and its result (or its failure) is shown.
    void loaded();

private:
    void showData(const _TeacherAttendanceData &data);
    void showFailure(const QString &message);

    const QStringList m_schoolIds;
    const QStringList m_scope; // trimmed, without blanks or repeats
    bool m_loading = false;
    quint64 m_serial = 0; // of the load whose result the screen waits for

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
