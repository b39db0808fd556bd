/*
 * Shows a PDF made by a supplied builder function and lets the user save or print it. The
 * constructor builds the widgets and then runs the builder once for the viewer, putting an error
 * text in place of the pages if that throws. The two buttons lead through download and print into
 * runAction, which builds the bytes anew, turns both buttons off and awaits the output. That wait
 * can outlast the page, so the page is touched afterwards only if it still exists.
 */
#include "exam_results/exam_result_cards_preview_page.h"

#include "dovrane_theme.h"
#include "exam_results/exam_result_cards_pdf_service.h"
#include "pages/norvo_pdf_pages_view.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QPushButton *cardsPreviewAction(QWidget *parent, const QString &text, const QString &name, const QString &iconName)
{
    auto *button = new QPushButton(QIcon::fromTheme(iconName), text, parent);
    button->setObjectName(name);
    button->setToolTip(text);
    button->setCursor(Qt::PointingHandCursor);
    DovraneTheme::setVariant(button, u"text"_s);
    return button;
}

} // namespace

ExamResultCardsPreviewPage::ExamResultCardsPreviewPage(QString title, Builder builder, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_builder(std::move(builder))
{
    setObjectName(QStringLiteral("examResultCardsPreviewPage"));
    // The widgets must exist before showPages, which writes to the viewer and the error label
    // without checking them.
    buildUi();
    showPages();
}

ExamResultCardsPreviewPage::~ExamResultCardsPreviewPage() = default;

void ExamResultCardsPreviewPage::buildUi()
{
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(this, m_title, u"examResultCardsPreview"_s);
    m_downloadButton = cardsPreviewAction(this, u"تحميل"_s, u"examResultCardsPreviewDownload"_s, u"document-save"_s);
    // The coroutine's task is given to QCoro::connect with an empty callback, since runAction
    // reports failures itself and nothing follows.
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { QCoro::connect(download(), this, [] {}); });
    m_printButton = cardsPreviewAction(this, u"طباعة"_s, u"examResultCardsPreviewPrint"_s, u"document-print"_s);
    connect(m_printButton, &QPushButton::clicked, this, [this] { QCoro::connect(print(), this, [] {}); });
    bar->addWidget(m_downloadButton);
    bar->addWidget(m_printButton);

    m_pages = new NorvoPdfPagesView(this);
    m_pages->setObjectName(u"examResultCardsPreviewPages"_s);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"examResultCardsPreviewError"_s, this);
    m_error->setWordWrap(true);
    m_error->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 0);
    layout->setSpacing(8);
    layout->addLayout(bar);
    // The viewer and the error label have the same stretch, and one of them is hidden at a time,
    // so the visible one takes all the space under the bar.
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_error, 1);
}

void ExamResultCardsPreviewPage::showPages()
{
    try {
        // The builder runs before the visibility changes, so a throw goes straight to the handler
        // below, which swaps the two widgets the other way.
        m_pages->setBytes(m_builder());
        m_error->hide();
        m_pages->show();
    } catch (...) {
        const QString message = NorvoWidgetKit::errorText(std::current_exception());
        qDebug().noquote() << "ExamResultCardsPreviewPage:" << message;
        m_pages->setBytes({});
        m_pages->hide();
        m_error->setText(message);
        m_error->show();
    }
}

std::optional<QByteArray> ExamResultCardsPreviewPage::buildForAction()
{
    try {
        return m_builder();
    } catch (...) {
        const QString message = NorvoWidgetKit::errorText(std::current_exception());
        qDebug().noquote() << "ExamResultCardsPreviewPage:" << message;
        NorvoSnackBar::showError(this, message);
        return std::nullopt;
    }
}

QCoro::Task<> ExamResultCardsPreviewPage::download()
{
    co_await runAction(Action::Save);
}

QCoro::Task<> ExamResultCardsPreviewPage::print()
{
    co_await runAction(Action::Print);
}

QCoro::Task<> ExamResultCardsPreviewPage::runAction(Action action)
{
    // The build is synchronous and comes before the buttons are turned off, so returning early on
    // failure leaves them usable.
    const std::optional<QByteArray> bytes = buildForAction();
    if (!bytes)
        co_return;
    // The page may be destroyed while the coroutine is suspended. The QPointer then becomes null,
    // and the bytes and file name are locals of the coroutine, so the output does not need the
    // page.
    QPointer self(this);
    const QString fileName = ExamResultCardsPdfService::kFileName;
    setActionsEnabled(false); // one save or print at a time
    try {
        if (action == Action::Print) {
            // The document keeps its own landscape pages whatever the printer asks for.
            co_await NorvoPdfOutput::print(*bytes, fileName);
        } else if (!co_await NorvoPdfArchive::save(*bytes, fileName)) {
            // Sharing is the fallback when save returns false; a save that throws goes to the
            // handler instead.
            co_await NorvoPdfArchive::share(*bytes, fileName);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "ExamResultCardsPreviewPage:" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::showError(this, NorvoWidgetKit::errorText(e));
    }
    // Reached after success and after a reported error alike, so the buttons come back in both
    // cases.
    if (self)
        setActionsEnabled(true);
}

void ExamResultCardsPreviewPage::setActionsEnabled(bool enabled)
{
    m_downloadButton->setEnabled(enabled);
    m_printButton->setEnabled(enabled);
}
