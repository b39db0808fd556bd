#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QuerySnapshot;
class QuerySnapshotStream;
class StudentLevelPicker;

// The students of the supervisor's schools by grade and section, each with when it was last seen
// in the student portal, coloured by age, opening the student's complete details. The students are
// followed live; the users are read once, when the screen opens. It only reads.
class MonitorStudentLevelPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb green = 0xFF16875A;
    static constexpr QRgb amber = 0xFFFF8F00;
    static constexpr QRgb red = 0xFFF44336;

    // The used users records by document id and uid, by studentId and by lower-cased user name.
    struct LookupTables
    {
        QHash<QString, QVariantMap> users;
        QHash<QString, QVariantMap> studentIds;
        QHash<QString, QVariantMap> userNames;
    };

    // A student shown in a card: its document id, the shown name and the time it was last seen.
    struct LevelStudent
    {
        QString id;
        QString title;
        std::optional<QDateTime> lastSeen;

        friend bool operator==(const LevelStudent &, const LevelStudent &) = default;
    };

    explicit MonitorStudentLevelPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorStudentLevelPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

    // The tables of the users records whose schoolId is empty or one of the school ids.
    static LookupTables _lookupTables(const QList<QVariantMap> &users, const QStringList &schoolIds);
    // The student's own lastSeenAt (lastSeen only when that is missing), else its users record's.
    static std::optional<QDateTime> _resolveLastSeen(const QString &studentId, const QVariantMap &student,
                                                     const LookupTables &tables);
    // A stored timestamp, a date-time or an ISO-8601 text; none for anything else.
    static std::optional<QDateTime> _parseLastSeen(const QVariant &value);
    // "آخر ظهور: dd/MM/yyyy - HH:mm" in local time, or the text of no time.
    static QString _lastSeenText(const std::optional<QDateTime> &time);
    // By whole days before the app's clock: green up to 3, amber up to 7, red beyond and for none.
    static QColor _lastSeenColor(const std::optional<QDateTime> &time);

    bool usersRead() const { return m_usersRead; }
    bool studentsRead() const { return m_studentsRead; }
    // The cards shown, in order (empty until a section is chosen).
    const QList<LevelStudent> &shownStudents() const { return m_shownStudents; }

Q_SIGNALS:
    // The choices and cards were laid out afresh.
    void refreshed();

private:
    void buildUi();
    QCoro::Task<> readUsers();
    void showStudents(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void refresh();
    void fillCards(const QList<LevelStudent> &students);

    const QStringList m_schoolIds;
    QHash<QString, QVariantMap> m_studentData; // shown students by document id
    QList<QString> m_studentOrder;             // their ids in store order
    LookupTables m_tables;
    bool m_usersRead = false;
    bool m_studentsRead = false;
    QList<LevelStudent> m_shownStudents;
    bool m_cardsOn = false;

    QSharedPointer<QuerySnapshotStream> m_stream;
    StudentLevelPicker *m_picker = nullptr;
};
