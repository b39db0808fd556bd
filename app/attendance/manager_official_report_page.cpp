/*
 * Lets the user write an official letter, shows it live over the school's letterhead and opens it
 * as a one-page PDF. The letterhead is loaded once, in the background, into an object shared by
 * the page, the preview card and a running PDF build, so it can outlive the page. Every change of
 * text or state goes through redraw, which derives the whole preview from the fields. The PDF is
 * laid out separately by drawLetter, so a change to the letter's look has to be made in both
 * places. Coroutines check that the page still exists after a wait before they touch it.
 */
#include "attendance/manager_official_report_page.h"

#include "dovrane_theme.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_image.h"
#include "pdf/pdf_text_block.h"
#include "services/norvo_clock.h"
#include "services/norvo_pdf_output.h"
#include "tuition/school_pdf_template_service.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kLetterGrey = 0xFF757575;
constexpr int kPreviewMaxWidth = 420;

// The letter's box on the page, in points from each edge.
constexpr double kLetterSide = 55;
// An A4 portrait page is about 842 points high, so the top and bottom insets leave the letter
// roughly 627.
constexpr double kLetterTop = 145;
constexpr double kLetterBottom = 70;
// Used twice in drawLetter: as the signature's distance from the box's left edge and as the limit
// on its width.
constexpr double kSignatureInset = 52;

// The body's face before any shrinking, and the smallest it is set before the rest is cut.
constexpr double kBodySize = 12;
// The gap that belongs to the full body size; it is scaled down in step with the text.
constexpr double kBodyLineGap = 5;
constexpr double kBodySmallestSize = 4;
// Going from 12 down to 4 in halves takes at most 16 steps, which bounds how often the body is
// laid out again.
constexpr double kBodySizeStep = 0.5;

// A run of lines set with a gap between them, laid out by the kit's text block.
struct LetterLines
{
    std::unique_ptr<NorvoPdfTextBlock> block;
    double gap = 0;

    double height() const
    {
        // A gap stands only between lines: three lines at a gap of 5 add 10, and a single line or
        // an empty block adds nothing.
        const int lines = block->lineCount();
        return block->height() + gap * qMax(0, lines - 1);
    }
    // Draws the lines whose foot stands above limit.
    void draw(QPainter &painter, QPointF topLeft, double limit) const
    {
        for (int line = 0; line < block->lineCount(); ++line) {
            const double top = topLeft.y() + block->lineTop(line) + gap * line;
            if (top + block->lineHeight(line) > limit + 0.01)
                break;
            block->drawLine(painter, line, QPointF(topLeft.x(), top));
        }
    }
};

// Wraps the text to width at once, measured for the given device. A new size or width therefore
// needs a new call, as the shrinking of the body does.
LetterLines letterLines(const QString &text, const NorvoPdfTextStyle &style, Qt::Alignment alignment, double width,
                        QPaintDevice *device, double gap = 0)
{
    return {std::make_unique<NorvoPdfTextBlock>(NorvoPdfSpans{{text, style}}, alignment, Qt::RightToLeft, width,
                                                device),
            gap};
}

// The whole letter inside its box: subject, date, body, and the signature at the box's foot.
void drawLetter(QPainter &painter, const QRectF &box, const QString &subject, const QString &date,
                const QString &body, const QString &managerName)
{
    // Everything is measured on the device being painted, so that the heights used for placing
    // agree with what is drawn.
    QPaintDevice *device = painter.device();
    const double width = box.width();
    const LetterLines subjectLine =
        letterLines(u"م/ "_s + subject, NorvoPdfTextStyle::boldText(14), Qt::AlignHCenter, width, device);
    const LetterLines dateLine = letterLines(u"التاريخ: "_s + NorvoWidgetKit::leftToRightIsolate(date),
                                             NorvoPdfTextStyle::regular(10), Qt::AlignHCenter, width, device);

    // The signature block stands 52 pt in from the box's left edge, as wide as its longer line.
    const NorvoPdfTextStyle titleStyle = NorvoPdfTextStyle::boldText(11);
    const NorvoPdfTextStyle nameStyle = NorvoPdfTextStyle::regular(11);
    // Measures the text in the form forDrawing gives it, not as typed, since Arabic letters change
    // width when they join.
    const auto advance = [&](const QString &text, const NorvoPdfTextStyle &style) {
        return QFontMetricsF(NorvoPdfFonts::font(style), device).horizontalAdvance(NorvoPdfArabic::forDrawing(text));
    };
    // Two points wider than the longer line, so texts of 40 and 90 give 92. It never exceeds what
    // remains right of the inset; a longer manager's name wraps inside that width, and the extra
    // lines count in the signature's height.
    const double signatureWidth =
        qBound(1.0, qMax(advance(u"المدير"_s, titleStyle), advance(managerName, nameStyle)) + 2, width - kSignatureInset);
    const LetterLines signatureTitle = letterLines(u"المدير"_s, titleStyle, Qt::AlignHCenter, signatureWidth, device);
    const LetterLines signatureName = letterLines(managerName, nameStyle, Qt::AlignHCenter, signatureWidth, device);
    const double signatureHeight = signatureTitle.height() + 4 + signatureName.height();

    // From here y runs down the page: each part starts below the measured height of the one
    // before, so a subject that wraps pushes the date and body down.
    double y = box.top();
    subjectLine.draw(painter, QPointF(box.left(), y), box.bottom());
    y += subjectLine.height() + 6;
    dateLine.draw(painter, QPointF(box.left(), y), box.bottom());
    y += dateLine.height() + 20;

    // The body shrinks, its line gap with it, until it fits above the signature; at the smallest
    // size whatever still does not fit is left off, so the letter keeps its one page.
    const double room = box.bottom() - signatureHeight - y;
    double size = kBodySize;
    LetterLines bodyLines = letterLines(body, NorvoPdfTextStyle::regular(size), Qt::AlignJustify, width, device,
                                        kBodyLineGap);
    // Each pass wraps the text afresh, as smaller type puts more words on a line. At size 6 the
    // gap is 5 * 6 / 12 = 2.5. The loop ends when the body fits or the size reaches 4.
    while (bodyLines.height() > room && size > kBodySmallestSize) {
        size = qMax(kBodySmallestSize, size - kBodySizeStep);
        bodyLines = letterLines(body, NorvoPdfTextStyle::regular(size), Qt::AlignJustify, width, device,
                                kBodyLineGap * size / kBodySize);
    }
    // If a very long subject has used up the space, room is negative; the limit then equals y and
    // no body line is drawn.
    bodyLines.draw(painter, QPointF(box.left(), y), y + qMax(0.0, room));

    // Placed from the box's foot and not from y, so the signature stays put whatever the length of
    // the body.
    const double signatureLeft = box.left() + kSignatureInset;
    const double signatureTop = box.bottom() - signatureHeight;
    signatureTitle.draw(painter, QPointF(signatureLeft, signatureTop), box.bottom());
    signatureName.draw(painter, QPointF(signatureLeft, signatureTop + signatureTitle.height() + 4), box.bottom());
}

// The preview's card: the letterhead stretched over an A4-shaped box.
class LetterCard : public QWidget
{
public:
    // Shares the load object instead of taking an image: the card is built before the letterhead
    // arrives and finds it there at a later paint.
    LetterCard(std::shared_ptr<ManagerLetterheadLoad> letterhead, QWidget *parent)
        : QWidget(parent), m_letterhead(std::move(letterhead))
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The A4 ratio in whole numbers: a width of 400 gives 565, and the widest preview, 420, gives
    // 593.
    int heightForWidth(int width) const override { return width * 1414 / 1000; }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    // The list's layout does not ask for the height of a width: the card sets its own.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int height = heightForWidth(width());
        // Setting the height causes another resize; the comparison ends that chain once the height
        // already matches the width.
        if (minimumHeight() != height || maximumHeight() != height)
            setFixedHeight(height);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::white);
        if (!m_letterhead->image().isNull())
            painter.drawImage(QRectF(rect()), m_letterhead->image());
        painter.setPen(QColor(0xE0, 0xE0, 0xE0));
        // One pixel short on the right and at the bottom, because the outline would otherwise fall
        // outside the widget and be clipped there.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    const std::shared_ptr<ManagerLetterheadLoad> m_letterhead;
};

QFont letterPreviewFont(const QFont &base, double points, bool bold)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// Ends the load whatever came of it. Empty bytes or a failed decoding leave the image null, which
// the preview shows as a failure, yet the load still counts as finished so that nobody goes on
// waiting for it.
void ManagerLetterheadLoad::finish(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    try {
        if (!m_bytes.isEmpty())
            m_image = NorvoPdf::decodeImage(m_bytes);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ManagerOfficialReportPage:" << NorvoWidgetKit::errorText(e);
    }
    // Set before the signal, with the bytes and image already stored, because a waiting PDF build
    // may resume during the emit.
    m_finished = true;
    emit finished();
}

ManagerOfficialReportPage::ManagerOfficialReportPage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_letterhead(std::make_shared<ManagerLetterheadLoad>())
{
    setObjectName(u"managerOfficialReportPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    // The order matters: redraw uses the widgets made by buildUi, and loadLetterhead ends in
    // redraw.
    buildUi();
    redraw();
    QCoro::connect(loadLetterhead(m_letterhead), this, [] {});
}

ManagerOfficialReportPage::~ManagerOfficialReportPage() = default;

void ManagerOfficialReportPage::buildUi()
{
    QHBoxLayout *bar = DovranePageBar::create(this, u"تصدير تقرير PDF"_s, u"officialReport"_s);

    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"officialReportList"_s, QMargins(16, 12, 16, 16), 12, &column);
    QWidget *host = scroll->widget();

    const auto field = [&](const QString &label, QWidget *box) {
        column->addWidget(NorvoWidgetKit::fieldLabel(label, box, host));
        column->addWidget(box);
    };
    m_subject = new QLineEdit(host);
    m_subject->setObjectName(u"officialReportSubject"_s);
    m_subject->setPlaceholderText(u"مثال: فصل طالب"_s);
    NorvoWidgetKit::setUpTextBox(m_subject);
    field(u"الموضوع"_s, m_subject);

    m_body = new QPlainTextEdit(host);
    m_body->setObjectName(u"officialReportBody"_s);
    NorvoWidgetKit::setUpTextBox(m_body, 7, 14);
    field(u"نص الرسالة"_s, m_body);

    m_managerName = new QLineEdit(host);
    m_managerName->setObjectName(u"officialReportManager"_s);
    NorvoWidgetKit::setUpTextBox(m_managerName);
    field(u"اسم المدير"_s, m_managerName);

    // From here on an edit runs redraw, which also uses the preview widgets and the button created
    // further down. Don't change these three texts before buildUi has made them all.
    connect(m_subject, &QLineEdit::textChanged, this, &ManagerOfficialReportPage::redraw);
    connect(m_body, &QPlainTextEdit::textChanged, this, &ManagerOfficialReportPage::redraw);
    connect(m_managerName, &QLineEdit::textChanged, this, &ManagerOfficialReportPage::redraw);

    // The live preview: the letterhead under the letter's texts, in the page's proportions.
    m_card = new LetterCard(m_letterhead, host);
    m_card->setObjectName(u"officialReportPreview"_s);
    // The ring, the failure label and the letter share one column. Hidden widgets take no room in
    // it, so the letter gets the whole card once the letterhead is ready.
    auto *cardStack = new QVBoxLayout(m_card);
    cardStack->setContentsMargins(0, 0, 0, 0);
    m_cardLoading = new DovraneBusyRing(QColor::fromRgba(DovraneTheme::blue), 36, 3, m_card);
    m_cardLoading->setObjectName(u"officialReportPreviewLoading"_s);
    cardStack->addWidget(m_cardLoading, 0, Qt::AlignCenter);
    m_cardFailed = NorvoWidgetKit::centredLabel(u"تعذر تحميل قالب المدرسة"_s, u"officialReportPreviewFailed"_s, m_card);
    cardStack->addWidget(m_cardFailed, 0, Qt::AlignCenter);

    m_cardContent = new QWidget(m_card);
    m_cardContent->setAttribute(Qt::WA_TranslucentBackground);
    cardStack->addWidget(m_cardContent, 1);
    auto *letter = new QVBoxLayout(m_cardContent);
    letter->setContentsMargins(24, 92, 24, 28);
    letter->setSpacing(0);
    const QFont base = font();
    m_previewSubject = NorvoWidgetKit::centredLabel(QString(), u"officialReportPreviewSubject"_s, m_cardContent);
    m_previewSubject->setFont(letterPreviewFont(base, 13, true));
    letter->addWidget(m_previewSubject);
    letter->addSpacing(5);
    m_previewDate = NorvoWidgetKit::centredLabel(QString(), u"officialReportPreviewDate"_s, m_cardContent);
    m_previewDate->setFont(letterPreviewFont(base, 10, false));
    m_previewDate->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kLetterGrey).name()));
    letter->addWidget(m_previewDate);
    letter->addSpacing(14);
    m_previewBody = NorvoWidgetKit::label(QString(), u"officialReportPreviewBody"_s, m_cardContent);
    m_previewBody->setFont(letterPreviewFont(base, 11, false));
    m_previewBody->setTextFormat(Qt::RichText); // for the line height; the text itself is escaped
    m_previewBody->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    // A long body is cut at the card's foot instead of stretching the card out of its proportions.
    m_previewBody->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    letter->addWidget(m_previewBody, 1);
    auto *signature = new QVBoxLayout;
    // Holds the signature in from the left edge, as kSignatureInset does in the PDF.
    signature->setContentsMargins(42, 0, 0, 0);
    signature->setSpacing(0);
    QLabel *signatureTitle = NorvoWidgetKit::centredLabel(u"المدير"_s, u"officialReportPreviewSignature"_s, m_cardContent);
    signatureTitle->setFont(letterPreviewFont(base, 11, false));
    signature->addWidget(signatureTitle, 0, Qt::AlignHCenter);
    m_previewManager = NorvoWidgetKit::centredLabel(QString(), u"officialReportPreviewManager"_s, m_cardContent);
    m_previewManager->setFont(letterPreviewFont(base, 11, false));
    signature->addWidget(m_previewManager, 0, Qt::AlignHCenter);
    letter->addLayout(signature);
    // Without AlignAbsolute the right-to-left page would mirror AlignLeft and put the signature on
    // the right, unlike the PDF.
    letter->setAlignment(signature, Qt::AlignLeft | Qt::AlignAbsolute);
    // As wide as a phone's page at most, so that the letter's insets fall under the letterhead's head.
    m_card->setMaximumWidth(kPreviewMaxWidth);
    column->addWidget(m_card, 0, Qt::AlignHCenter);

    m_pdfButton = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QString(), host);
    m_pdfButton->setObjectName(u"officialReportPdf"_s);
    // The click only starts the coroutine; failures are caught and reported inside it, so the
    // callback has nothing to do.
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { QCoro::connect(_openPdfPreview(), this, [] {}); });
    column->addWidget(m_pdfButton);

    QLabel *note = NorvoWidgetKit::centredLabel(
        u"من شاشة المعاينة يمكنك الطباعة أو تحميل ملف PDF بنفس المسار على Android وiPhone وWindows."_s,
        u"officialReportNote"_s, host);
    note->setFont(NorvoWidgetKit::scaled(note->font(), 0.85));
    note->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kLetterGrey).name()));
    column->addWidget(note);
    column->addStretch(1);

    auto *ground = new DovraneScreenBackground(scroll, 0.035, 0.92, this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(ground, 1);
}

QCoro::Task<> ManagerOfficialReportPage::loadLetterhead(std::shared_ptr<ManagerLetterheadLoad> load)
{
    // The page may be closed during the download. The load is held by value, so it can still be
    // finished then, which releases a PDF build waiting for it; only the redraw needs the page.
    QPointer self(this);
    // Never throws: a school without a usable template gets the application's own letterhead.
    QByteArray png = co_await SchoolPdfTemplateService::loadBackgroundPng(m_schoolId, u"report"_s);
    load->finish(std::move(png));
    if (self)
        redraw();
}

// Takes the local calendar day at the moment of the call, for instance 2025/03/09. The preview,
// the PDF and the file name each ask for it anew.
QString ManagerOfficialReportPage::reportDate()
{
    return NorvoClock::now().toLocalTime().date().toString(u"yyyy/MM/dd"_s);
}

// Can be called at any time after buildUi, as it sets everything from the fields, the load and
// m_busy. The placeholder texts for empty fields exist in the preview only and never reach the
// PDF.
void ManagerOfficialReportPage::redraw()
{
    const bool loading = !m_letterhead->isFinished();
    m_cardLoading->setVisible(loading);
    m_cardLoading->setRunning(loading);
    // Shown only after the load has ended without an image; while it runs, the ring stands in its
    // place.
    m_cardFailed->setVisible(!loading && m_letterhead->image().isNull());

    const QString subject = m_subject->text();
    const QString body = m_body->toPlainText();
    const QString managerName = m_managerName->text();
    m_previewSubject->setText(u"م/ "_s + (subject.isEmpty() ? u"الموضوع"_s : subject));
    m_previewDate->setText(u"التاريخ: "_s + NorvoWidgetKit::leftToRightIsolate(reportDate()));
    // Escaping has to come before the line breaks are put in, or the break tags would themselves
    // be escaped and show up as text.
    QString bodyHtml = (body.isEmpty() ? u"نص الرسالة يظهر هنا"_s : body).toHtmlEscaped();
    bodyHtml.replace(u'\n', u"<br>"_s);
    m_previewBody->setText(u"<div style=\"line-height: 145%;\">"_s + bodyHtml + u"</div>"_s);
    m_previewManager->setText(managerName.isEmpty() ? u"اسم المدير"_s : managerName);

    m_pdfButton->setText(m_busy ? u"جاري التجهيز..."_s : u"معاينة / طباعة / تحميل PDF"_s);
    m_pdfButton->setEnabled(!m_busy);
    // The card paints the letterhead itself, so a newly arrived image appears only after a repaint
    // is asked for.
    m_card->update();
}

void ManagerOfficialReportPage::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

// Texts of blanks alone count as empty, in line with the trimming done in _buildPdfBytes before
// the texts are printed.
bool ManagerOfficialReportPage::_validate() const
{
    return !m_subject->text().trimmed().isEmpty() && !m_body->toPlainText().trimmed().isEmpty()
           && !m_managerName->text().trimmed().isEmpty();
}

QString ManagerOfficialReportPage::_fileName() const
{
    QString subject = m_subject->text().trimmed();
    static const QRegularExpression unsafe(u"[<>:\"/\\\\|?*]"_s);
    static const QRegularExpression blanks(u"\\s+"_s);
    // Each forbidden character becomes its own underscore, while a run of blanks becomes a single
    // one: "a: b" first turns into "a_ b" and then into "a__b".
    subject.replace(unsafe, u"_"_s);
    subject.replace(blanks, u"_"_s);
    if (subject.isEmpty())
        subject = u"رسمي"_s;
    // The slashes of the date would read as folders in a path, so 2025/03/09 is written
    // 2025-03-09.
    return u"تقرير_"_s + subject + u'_' + reportDate().replace(u'/', u'-') + u".pdf"_s;
}

// Works from its arguments alone and reads no field of the page, so it can be called once the wait
// for the letterhead is over.
QByteArray ManagerOfficialReportPage::letterPdf(const QByteArray &letterheadPng, const QString &subject,
                                                const QString &date, const QString &body, const QString &managerName)
{
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(kLetterSide, kLetterTop, kLetterSide, kLetterBottom));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"التقرير الرسمي"_s);
    doc.setBackground(letterheadPng);
    // One drawing as tall as the box: the letter never flows onto a second page.
    const double boxHeight = doc.pageSize().height() - kLetterTop - kLetterBottom - 0.01;
    // The 0.01 taken off the height keeps rounding from making the drawing taller than the room on
    // the page. The texts are captured by copy, so the drawing doesn't depend on when the document
    // calls it.
    doc.addDrawing(boxHeight, [=](QPainter &painter, const QRectF &box) {
        drawLetter(painter, box, subject, date, body, managerName);
    });
    return doc.toPdf();
}

QCoro::Task<QByteArray> ManagerOfficialReportPage::_buildPdfBytes()
{
    // The texts are copied before the wait, so the PDF holds what stood in the fields when the
    // build began, and nothing after the wait reads the page's fields.
    const QString subject = m_subject->text().trimmed();
    const QString body = m_body->toPlainText().trimmed();
    const QString managerName = m_managerName->text().trimmed();
    const std::shared_ptr<ManagerLetterheadLoad> letterhead = m_letterhead;
    // The check is needed because the signal is emitted once: waiting for it after the load has
    // ended would never return.
    if (!letterhead->isFinished())
        co_await qCoro(letterhead.get(), &ManagerLetterheadLoad::finished);
    co_return letterPdf(letterhead->bytes(), subject, reportDate(), body, managerName);
}

QCoro::Task<> ManagerOfficialReportPage::_openPdfPreview()
{
    // Keeps a second preview from starting while one is being prepared; the flag is set before the
    // first wait, so there is no gap between the check and the setting.
    if (m_busy)
        co_return;
    if (!_validate()) {
        NorvoSnackBar::show(this, u"أكمل الموضوع ونص الرسالة واسم المدير"_s, 4000);
        co_return;
    }
    // The user can leave the page during each wait below, so self is checked after it before any
    // member is used.
    QPointer self(this);
    setBusy(true);
    try {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the busy button shows before the build
        if (!self)
            co_return;
        const QByteArray bytes = co_await _buildPdfBytes();
        if (!self)
            co_return;
        // The file name is made here, after the check above, because it reads the subject field of
        // the living page.
        co_await NorvoPdfOutput::previewBytes(bytes, _fileName(), u"التقرير الرسمي"_s);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ManagerOfficialReportPage:" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::show(this, u"تعذر فتح التقرير: "_s + NorvoWidgetKit::errorText(e));
    }
    // Reached after success and failure alike, so the button comes back in both cases; the early
    // returns above happen only when the page is gone.
    if (self)
        setBusy(false);
}
