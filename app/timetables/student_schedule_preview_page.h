#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QuerySnapshot;
class QuerySnapshotStream;
class QVBoxLayout;

namespace Timetables {

// The manager's read-only preview of one section's saved timetable, the whole week as the students
// receive it; the timetable editor opens it after a save. Follows the school's timetables live.
class StudentSchedulePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString gradeName READ gradeName CONSTANT)
    Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
public:
    StudentSchedulePage(QString schoolId, QString gradeName, QString sectionId, QWidget *parent = nullptr);
    ~StudentSchedulePage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &gradeName() const { return m_gradeName; }
    const QString &sectionId() const { return m_sectionId; }
    // The timetable shown, after the last result that arrived.
    const std::optional<QVariantMap> &shownTimetable() const { return m_timetable; }
    int resultsArrived() const { return m_results; }

    // Six labels: the stored label where there is one, the default one elsewhere.
    static QStringList previewTimes(const QVariantMap &timetable);
    // The lessons every day shows, ascending; lessons 1 to 3 when nothing is left.
    static QList<int> previewLessons(const QVariantMap &timetable);
    static QStringList previewRestDays(const QVariantMap &timetable);
    // The stored cell of the day's lesson, or "لا توجد مادة محددة" for a blank or missing one.
    static QString previewLessonText(const QVariantMap &timetable, const QString &dayName, int lessonIndex);

signals:
    // The screen has been rebuilt from a result.
    void shown();

private:
    void showResult(const QuerySnapshot &snapshot);
    void rebuild();

    const QString m_schoolId;
    const QString m_gradeName;
    const QString m_sectionId;
    QSharedPointer<QuerySnapshotStream> m_stream;
    std::optional<QVariantMap> m_timetable;
    int m_results = 0;
    QVBoxLayout *m_body = nullptr;
};

} // namespace Timetables
