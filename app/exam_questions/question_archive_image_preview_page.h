#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QuestionArchivePager;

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

    // The picture shown, 0 first.
    int currentIndex() const { return m_current; }
    bool isPrinting() const { return m_printing; }
    // The academic year as text ("" when absent) and the exam's name ("امتحان" when absent).
    const QString &year() const { return m_year; }
    const QString &exam() const { return m_exam; }
    // "اسئلة_<teacher>_<subject>_<year>_<exam>.pdf"
    QString printFileName() const;

    // Downloads every picture in order and previews the PDF, one A4 page each; ignored while a print
    // runs. Completes when the preview is closed or the failure is shown.
    QCoro::Task<> _printExam();

private:
    void buildUi();
    QWidget *buildStrip();
    void showIndex(int index);
    void setPrinting(bool printing);

    const QVariantMap m_record;
    const QString m_teacherName;
    const QString m_subjectName;
    const QList<QVariantMap> m_images;
    const QString m_year;
    const QString m_exam;

    int m_current = 0;
    bool m_printing = false;
    QToolButton *m_printButton = nullptr;
    DovraneBusyRing *m_printBusy = nullptr;
    QLabel *m_position = nullptr;
    QuestionArchivePager *m_pager = nullptr;
    QScrollArea *m_strip = nullptr;
    QList<QPushButton *> m_thumbs;
};
