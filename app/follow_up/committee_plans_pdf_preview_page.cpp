/*
 * Lays the chosen plans out as one PDF kept in memory, shows its pages, and hands the same bytes
 * to saving and printing. The constructor builds the widgets and queues the build; buildPdf then
 * fills m_bytes, sets m_finished and emits buildFinished, in that order. Saving and printing both
 * fetch the document through pdf(), which waits for that signal when a button is pressed early.
 * Since the page may close during the wait, both check a QPointer afterwards and then work from
 * local copies.
 */
#include "follow_up/committee_plans_pdf_preview_page.h"

#include "dovrane_theme.h"
#include "follow_up/committee_plans_pdf.h"
#include "pages/norvo_pdf_pages_view.h"
#include "services/norvo_clock.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_preview_bar_button.h"

#include <QCoroSignal>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CommitteePlansPdfPreviewPage::CommitteePlansPdfPreviewPage(CommitteePlanPdfMode mode, QList<QVariantMap> plans,
                                                           QString title, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_plans(std::move(plans)), m_title(std::move(title))
{
    setObjectName(u"committeePlansPdfPreviewPage"_s);
    buildUi();
    // Built once from the event loop, so that the page shows its progress while the pages are laid out.
    QTimer::singleShot(0, this, [this] { buildPdf(); });
}

CommitteePlansPdfPreviewPage::~CommitteePlansPdfPreviewPage() = default;

void CommitteePlansPdfPreviewPage::buildUi()
{
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QHBoxLayout *bar = DovranePageBar::create(this, u"معاينة "_s + m_title, u"committeePlansPdfPreview"_s);
    m_printButton =
        DovranePreviewBarButton::create(this, u"طباعة"_s, u"committeePlansPdfPrint"_s, u"document-print"_s);
    // The press starts the coroutine; QCoro::connect takes its task with an empty continuation,
    // because nothing is left to do at its end.
    connect(m_printButton, &QPushButton::clicked, this, [this] { QCoro::connect(printPdf(), this, [] {}); });
    m_saveButton =
        DovranePreviewBarButton::create(this, u"تحميل / حفظ PDF"_s, u"committeePlansPdfSave"_s, u"document-save"_s);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(savePdf(), this, [] {}); });
    bar->addWidget(m_printButton);
    bar->addWidget(m_saveButton);

    // The progress and the pages take turns in the same space: both get stretch 1 in the page
    // layout, and the pages stay hidden until a build succeeds.
    m_loading = new QWidget(this);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    m_progress = DovraneListPage::progress(u"committeePlansPdfLoading"_s, m_loading);
    loading->addWidget(m_progress, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_pages = new NorvoPdfPagesView(this, u"committeePlansPdfView"_s);
    m_pages->setObjectName(u"committeePlansPdfPages"_s);
    m_pages->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 0);
    layout->setSpacing(8);
    layout->addLayout(bar);
    layout->addWidget(m_loading, 1);
    layout->addWidget(m_pages, 1);
}

QString CommitteePlansPdfPreviewPage::fileName() const
{
    // Converted to local time before the day is taken, so that shortly after local midnight the
    // name carries the new day even where UTC is still on the old one.
    return CommitteePlansPdf::fileName(m_mode, NorvoClock::now().toLocalTime().date());
}

void CommitteePlansPdfPreviewPage::buildPdf()
{
    QList<_PlanPdfItem> items;
    items.reserve(m_plans.size());
    for (const QVariantMap &plan : m_plans)
        items.append(_PlanPdfItem::fromMap(plan));
    try {
        m_bytes = CommitteePlansPdf::build(m_mode, items, m_title);
        m_pages->setBytes(*m_bytes);
        m_loading->hide();
        m_pages->show();
    } catch (...) {
        // The progress stays; print and save find no document.
        qDebug().noquote() << "CommitteePlansPdfPreviewPage:" << NorvoWidgetKit::errorText(std::current_exception());
    }
    // Set after a failed build too, and before the signal. The build runs once, so a press that
    // found the flag unset after the signal would wait for good.
    m_finished = true;
    emit buildFinished();
}

QCoro::Task<std::optional<QByteArray>> CommitteePlansPdfPreviewPage::pdf()
{
    QPointer self(this);
    // Only a press during the build waits; after it the signal has already gone out and the flag
    // answers instead.
    if (!m_finished)
        co_await qCoro(this, &CommitteePlansPdfPreviewPage::buildFinished);
    if (!self)
        co_return std::nullopt;
    // A copy: the page keeps its bytes for the next press.
    std::optional<QByteArray> bytes = m_bytes;
    co_return bytes;
}

QCoro::Task<> CommitteePlansPdfPreviewPage::savePdf()
{
    QPointer self(this);
    const std::optional<QByteArray> bytes = co_await pdf();
    if (!self || !bytes)
        co_return;
    // Named for the day of the press, not the day the page opened.
    const QString name = fileName();
    const QByteArray data = *bytes;
    // From here on only locals are used, so the work does not depend on the page staying open. A
    // returned path ends it; without one the same bytes and name go to sharing.
    auto saving = NorvoPdfArchive::save(data, name);
    const std::optional<QString> path = co_await std::move(saving);
    if (path)
        co_return;
    try {
        auto sharing = NorvoPdfArchive::share(data, name);
        co_await std::move(sharing);
    } catch (const std::exception &e) {
        qDebug().noquote() << "CommitteePlansPdfPreviewPage:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> CommitteePlansPdfPreviewPage::printPdf()
{
    QPointer self(this);
    const std::optional<QByteArray> bytes = co_await pdf();
    if (!self || !bytes)
        co_return;
    // The name and the bytes are copied while the page is known to exist, since printing may
    // outlast it.
    const QString name = fileName();
    const QByteArray data = *bytes;
    try {
        // Handed over as built, whatever format the dialog picks.
        auto printing = NorvoPdfOutput::print(data, name);
        co_await std::move(printing);
    } catch (const std::exception &e) {
        qDebug().noquote() << "CommitteePlansPdfPreviewPage:" << NorvoWidgetKit::errorText(e);
    }
}
