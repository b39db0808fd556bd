#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The sections of one of a teacher's subjects in a grade: one card per assignment, each with the
// roster section that holds its students (found once, when the page opens, through the students
// filed under the school, grade name and section name).
class TeacherSubjectPage : public QWidget
{
    Q_OBJECT
public:
    TeacherSubjectPage(QString schoolId, QString gradeName, QString subjectName, QList<QVariantMap> assignments,
                       QWidget *parent = nullptr);
    ~TeacherSubjectPage() override;

    // "الشعبة <name>", or "بدون شعبة" for a nameless section.
    static QString sectionTitle(const QString &sectionName);

    bool isLoaded() const { return m_loaded; }
    // The section entries: copies of the assignments with "_rosterId" added.
    const QList<QVariantMap> &entries() const { return m_entries; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> loadSections();
    void showEntries();
    void showText(const QString &text);
    void openStudents(const QVariantMap &entry);

    const QString m_schoolId;
    const QString m_gradeName;
    const QString m_subjectName;
    const QList<QVariantMap> m_assignments;
    bool m_loaded = false;
    QList<QVariantMap> m_entries;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
