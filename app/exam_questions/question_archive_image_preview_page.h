#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

// The pages of one archived exam period full-screen, one at a time, and their print: one A4 page
// per picture in the shared PDF preview.
class _QuestionArchiveImagePreviewPage : public QWidget
{
    Q_OBJECT
public:
    // record: the merged period (its academicYear, examLabel and images).
    _QuestionArchiveImagePreviewPage(QVariantMap record, QString teacherName, QString subjectName,
                                     QWidget *parent = nullptr);
    ~_QuestionArchiveImagePreviewPage() override;

private:
    const QVariantMap m_record;
    const QString m_teacherName;
    const QString m_subjectName;
};
