#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QVBoxLayout;

namespace StudentPortal {

// The exam timetables the school sent to the student's grade and section (`exam_schedules`, watched
// whole and matched here): the list of them, newest first, then the dated entries of the one picked.
// The body of the exam view of the student's timetable screen.
class StudentExamSchedulePanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString examScheduleId READ examScheduleId CONSTANT)
public:
    // A non-blank examScheduleId opens that timetable's entries as soon as it is among the student's.
    StudentExamSchedulePanel(QVariantMap profile, QString examScheduleId = {}, QWidget *parent = nullptr);
    ~StudentExamSchedulePanel() override;

    const QVariantMap &profile() const { return m_profile; }
    const QString &examScheduleId() const { return m_examScheduleId; }
    // The picked timetable's id; it stays set while that timetable is not among the student's.
    const std::optional<QString> &selectedId() const { return m_selected; }
    // The matching timetables, newest first, after the last list that arrived.
    const QList<QVariantMap> &shownSchedules() const { return m_matching; }
    // How many lists have arrived (0 while the first is awaited).
    int listsArrived() const { return m_lists; }

    // Whether the exam timetable is the student's: same school (by id, else by name), same grade,
    // same section (by id, else by name); a profile without school or section matches nothing.
    static bool _matches(const QVariantMap &schedule, const QVariantMap &profile);
    // The student's timetables, newest first.
    static QList<QVariantMap> matchingSchedules(const QList<QVariantMap> &schedules, const QVariantMap &profile);
    // The entries that are maps, by their `date` text ascending (undated ones first).
    static QList<QVariantMap> orderedEntries(const QVariant &items);
    // `dateText` trimmed, else `date` as day/month/year without leading zeros, else empty.
    static QString _formatDate(const QVariantMap &entry);
    // When a timetable was last saved, in microseconds since the epoch; a missing or unreadable
    // `updatedAt` counts as local midnight of 1 January 1970.
    static qint64 savedAtMicros(const QVariantMap &timetable);

signals:
    // The panel has been rebuilt (a list arrived, the load failed, or the selection changed).
    void shown();

private:
    void showList(const QList<QVariantMap> &schedules);
    void showError(const QString &message);
    void select(std::optional<QString> id);
    void rebuild();
    void buildLoading();
    void buildError();
    void buildEmpty();
    void buildList();
    void buildDetails(const QVariantMap &schedule);

    const QVariantMap m_profile;
    const QString m_examScheduleId;
    std::optional<QString> m_selected;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_matching;
    QString m_error;
    int m_lists = 0;
    QVBoxLayout *m_body = nullptr;
};

} // namespace StudentPortal
