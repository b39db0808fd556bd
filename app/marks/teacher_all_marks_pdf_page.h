#pragma once

#include "marks/mark_records.h"
#include "marks/mark_sheet.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// One PDF with the marks sheet of every assignment of the teacher, each on pages of its own. Builds
// itself when first shown and opens the preview; either button builds it again from fresh reads.
class TeacherAllMarksPdfPage : public QWidget
{
    Q_OBJECT
public:
    explicit TeacherAllMarksPdfPage(QVariantMap profile, QWidget *parent = nullptr);
    ~TeacherAllMarksPdfPage() override;

    bool isLoading() const { return m_loading; }
    bool isOpened() const { return m_opened; }
    const QString &statusText() const { return m_status; }
    const QString &errorText() const { return m_error; }

    // The profile's assignments that name a school, a subject and a grade, each once, sorted by
    // school, grade, subject and section; as maps of the trimmed `schoolId`, `subject`,
    // `gradeName`, `sectionName` and `sectionId`.
    static QList<QVariantMap> _assignments(const QVariantMap &profile);
    // The `marks` map of a student's record in a subject section, empty when none is found.
    static QCoro::Task<QVariantMap> _marksForStudent(QString sectionId, QString studentId, QString subject);
    // The search for the record of a student's marks in one assignment's sheet.
    static MarkRecords::RecordSearch _recordSearch(QString sectionId, QString studentId, QString subject);
    // The whole document for assignments as _assignments() gives them, read now; progress(k, n)
    // runs as the k-th of n is taken up. Throws on a failed read, missing fonts or a failed layout.
    static QCoro::Task<QByteArray> buildDocument(QList<QVariantMap> assignments,
                                                 std::function<void(int, int)> progress = {});

signals:
    // A run has ended (after the preview is closed, or with the error shown).
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _generate();
    void refresh();

    const QVariantMap m_profile;
    bool m_loading = true;
    bool m_opened = false;
    bool m_started = false;
    QString m_status;
    QString m_error;

    QLabel *m_icon = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_openAgain = nullptr;
};
