#pragma once

#include "committee/exam_committee_home_links.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoPdfPagesView;
class QProgressBar;
class QPushButton;

// The chosen plans as one PDF, one A4 page per plan, shown with print and save.
class CommitteePlansPdfPreviewPage : public QWidget
{
    Q_OBJECT
public:
    // plans: the pages in order, each a map of teacherName, unit, plan and lessonCount.
    CommitteePlansPdfPreviewPage(CommitteePlanPdfMode mode, QList<QVariantMap> plans, QString title,
                                 QWidget *parent = nullptr);
    ~CommitteePlansPdfPreviewPage() override;

    const QString &title() const { return m_title; }
    // The document's bytes once built; empty before and after a failed build.
    QByteArray pdfBytes() const { return m_bytes.value_or(QByteArray()); }
    bool isBuilt() const { return m_bytes.has_value(); }
    // The name saving and printing use, for the local day of now.
    QString fileName() const;

Q_SIGNALS:
    // The build ended, with or without a document.
    void buildFinished();

private:
    void buildUi();
    void buildPdf();
    // The document, waiting for its build; nothing when the build failed or the page went away.
    QCoro::Task<std::optional<QByteArray>> pdf();
    QCoro::Task<> savePdf();
    QCoro::Task<> printPdf();

    const CommitteePlanPdfMode m_mode;
    const QList<QVariantMap> m_plans;
    const QString m_title;
    std::optional<QByteArray> m_bytes;
    bool m_finished = false;
    QWidget *m_loading = nullptr;
    QProgressBar *m_progress = nullptr;
    NorvoPdfPagesView *m_pages = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};
