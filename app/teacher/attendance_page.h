#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// One student's lesson attendance in one section, live: the rows of that section, newest day first,
// and how many say present, absent, excused and late. Reads only.
class AttendancePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
public:
    AttendancePage(QString studentId, QString studentName, QString sectionId, QWidget *parent = nullptr);
    ~AttendancePage() override;

    QString studentId() const { return m_studentId; }
    QString studentName() const { return m_studentName; }
    QString sectionId() const { return m_sectionId; }
    bool isLoading() const { return m_loading; }
    // The rows on screen, in the order shown.
    const QList<QVariantMap> &shownRows() const { return m_rows; }

    // The four counted groups: tile label, the status words it counts, its colour.
    struct StatusGroup
    {
        QString label;
        QStringList words;
        QColor colour;
    };
    static const QList<StatusGroup> &statusGroups();

    // False only for the manager's daily rows.
    static bool _isTeacherLesson(const QVariantMap &row);
    static int _countStatus(const QList<QVariantMap> &rows, const QStringList &words);
    // The colour of a status word's mark (grey for a word of no group).
    static QColor statusColour(const QString &status);
    // The lesson rows of the section (compared exactly), newest day first.
    static QList<QVariantMap> lessonRowsOf(QList<QVariantMap> rows, const QString &sectionId);

Q_SIGNALS:
    // The body was drawn again (a new list or the stream's error).
    void bodyShown();

private:
    QCoro::Task<> _loadStudentData();
    void listen();
    void showRows(const QList<QVariantMap> &rows);
    void showError(const QString &message);
    QWidget *infoCard() const;
    QWidget *tiles(const QList<QVariantMap> &rows) const;
    QWidget *rowCard(const QVariantMap &row, int index) const;
    QWidget *_statusIcon(const QString &status, QWidget *parent) const;

    const QString m_studentId;
    const QString m_studentName;
    const QString m_sectionId;
    QVariantMap m_student;
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    QSharedPointer<NorvoCollectionStream> m_stream;

    QProgressBar *m_progress = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
