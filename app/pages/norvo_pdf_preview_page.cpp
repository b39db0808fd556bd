/*
 * Puts a finished PDF under a bar with back, title, print and save controls. Printing and saving
 * run as coroutines on the bytes the page was given, and both report through the snack bar. Either
 * can still be waiting when the page is closed, so each holds a guarded pointer to the page and
 * checks it before showing a message. Saving tries the archive first and turns to sharing only
 * when the archive returns no path.
 */
#include "pages/norvo_pdf_preview_page.h"

#include "dovrane_theme.h"
#include "pages/norvo_pdf_pages_view.h"
#include "pdf/pdf_error.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A one-line title that ends in an ellipsis when the bar is too narrow; text() keeps the whole title.
class ElidedTitle : public QLabel
{
public:
    using QLabel::QLabel;

    // The zero width lets the layout squeeze the title below its full text; QLabel's own hint
    // would keep the bar as wide as a long title.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting, because the text is cut to the current width at paint time. A
    // resize therefore needs no bookkeeping.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setLayoutDirection(layoutDirection()); // the ellipsis goes where the Arabic line ends
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, int(Qt::AlignCenter | Qt::TextSingleLine),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// The tip doubles as the accessible name, so a button that shows only an icon can still be read
// aloud.
QToolButton *barButton(QWidget *parent, const QString &name, const QString &tip, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIconSize({24, 24});
    button->setCursor(Qt::PointingHandCursor);
    if (icon.isNull())
        button->setText(tip); // no icon theme on this system: the words stand in
    else
        button->setIcon(icon);
    return button;
}

} // namespace

NorvoPdfPreviewPage::NorvoPdfPreviewPage(QByteArray bytes, QString fileName, QString title, QWidget *parent)
    : QWidget(parent), m_bytes(std::move(bytes)), m_fileName(std::move(fileName)), m_title(std::move(title))
{
    setObjectName(u"pdfPreviewPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Back points to where the line starts, which is the right here, so the layout direction has
    // to be set before this test.
    const auto backArrow = layoutDirection() == Qt::RightToLeft ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft;
    auto *back = barButton(this, u"pdfBackButton"_s, u"رجوع"_s, style()->standardIcon(backArrow));
    connect(back, &QToolButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });

    auto *titleLabel = new ElidedTitle(m_title, this);
    titleLabel->setObjectName(u"pdfPreviewTitle"_s);
    titleLabel->setToolTip(m_title);
    DovraneTheme::setVariant(titleLabel, u"title"_s);

    auto *printButton = barButton(this, u"pdfPrintButton"_s, u"طباعة"_s, QIcon::fromTheme(u"document-print"_s));
    // The empty callback is there only to start the task from a click; print() handles its own
    // standard exceptions and has no result to pass on.
    connect(printButton, &QToolButton::clicked, this, [this] { QCoro::connect(print(), this, [] {}); });
    auto *saveButton = barButton(this, u"pdfSaveButton"_s, u"تحميل PDF"_s, QIcon::fromTheme(u"document-save"_s));
    connect(saveButton, &QToolButton::clicked, this, [this] { QCoro::connect(download(), this, [] {}); });

    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    bar->addWidget(back);
    bar->addWidget(titleLabel, 1);
    bar->addWidget(printButton);
    bar->addWidget(saveButton);

    // The view gets the member, since the constructor's parameter has already been moved from.
    auto *view = new NorvoPdfPagesView(this, u"pdfView"_s);
    view->setBytes(m_bytes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(8);
    layout->addLayout(bar);
    layout->addWidget(view, 1);
}

NorvoPdfPreviewPage::~NorvoPdfPreviewPage() = default;

QCoro::Task<> NorvoPdfPreviewPage::print()
{
    QPointer self(this);
    try {
        co_await NorvoPdfOutput::print(m_bytes, m_fileName);
    } catch (const std::exception &e) {
        qDebug().noquote() << "NorvoPdfPreviewPage:" << "printing failed" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::show(this, NorvoWidgetKit::errorText(e));
    }
}

namespace {

// The path is isolated as left-to-right text so that its separators and drive letter keep their
// order inside the Arabic message.
QString savedText(const QString &path)
{
    return u"تم حفظ ملف PDF"_s + u"\n"_s + NorvoWidgetKit::leftToRightIsolate(QDir::toNativeSeparators(path));
}

} // namespace

QCoro::Task<> NorvoPdfPreviewPage::download()
{
    QPointer self(this);
    // Local copies live in the coroutine frame. The second call below still needs them after the
    // first wait, when the page and its members may be gone.
    const QByteArray bytes = m_bytes;
    const QString fileName = m_fileName;
    try {
        // The bar names where the file went, which the user would otherwise have to hunt for.
        if (const auto path = co_await NorvoPdfArchive::save(bytes, fileName)) {
            if (self)
                NorvoSnackBar::show(this, savedText(*path));
            // A saved file ends the work here, so the sharing step is not offered as well.
            co_return;
        }
        // An empty result means there is no path to report, so the page stays silent.
        const std::optional<QString> chosen = co_await NorvoPdfArchive::share(bytes, fileName);
        if (chosen && self)
            NorvoSnackBar::show(this, savedText(*chosen));
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر تحميل PDF: "_s + NorvoWidgetKit::errorText(e));
    }
}
