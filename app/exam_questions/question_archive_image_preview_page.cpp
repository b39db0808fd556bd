/*
 * Shows the pictures of one exam period one at a time and turns them into a PDF for printing. The
 * record is read once in the constructor, and the images, year and exam name taken from it stay
 * fixed. Swipes in the pager and taps on the thumbnail strip meet in showIndex, which updates the
 * counter and the highlighted thumbnail. Printing is a coroutine that downloads the pictures in
 * order, builds the document in memory and hands it to the preview. While it runs, m_printing
 * blocks a second run, and after a wait the page is checked for still being there before its
 * members are used.
 */
#include "exam_questions/question_archive_image_preview_page.h"

#include "dovrane_theme.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/question_archive_pager.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_image.h"
#include "services/network_image_fetch.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/network_photo_view.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kPreviewName = u"questionArchiveImagePreview"_s;
constexpr int kStripHeight = 78;
constexpr int kThumbWidth = 56;
constexpr double kPrintMargin = 18; // points, every side

// Trimming makes a label of spaces count as absent, so the general word for an exam stands in for
// it in the bar, the print title and the file name alike.
QString examNameOf(const QVariantMap &record)
{
    const QString exam = RecordText::of(record, u"examLabel"_s).trimmed();
    return exam.isEmpty() ? u"امتحان"_s : exam;
}

// A year inside an Arabic line keeps its order; none stays empty.
QString shownYear(const QString &year)
{
    return year.isEmpty() ? QString() : NorvoWidgetKit::leftToRightIsolate(year);
}

// One A4 portrait page per picture, each fitted whole and centred inside the margins.
QByteArray examPagesPdf(const QList<QByteArray> &pictures, const QString &title)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin));
    doc.setTitle(title);
    // The drawing area is the page height less both margins: an A4 page of about 842 points leaves
    // about 806.
    const double height = doc.pageSize().height() - 2 * kPrintMargin;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // Decoded before the page is begun. An exception leaves the whole function, so a bad
        // picture gives no document at all rather than one with a page missing.
        const QImage picture = NorvoPdf::decodeImage(pictures.at(i)); // throws for bytes that are no picture
        // Breaking before each picture but the first gives three pages for three pictures, with no
        // blank page at either end.
        if (i > 0)
            doc.pageBreak();
        // The picture is captured by value, so the drawing stays valid even if it runs after this
        // pass of the loop has ended; QImage shares its pixels, which keeps the copy cheap.
        doc.addDrawing(height, [picture](QPainter &painter, const QRectF &box) {
            // The smaller of the two ratios decides the scale. In a box of 500 by 800, a picture
            // of 1000 by 2000 becomes 400 by 800 and, centred, leaves 50 free on either side.
            // Small pictures are enlarged by the same rule.
            const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, picture);
        });
    }
    return doc.toPdf();
}

} // namespace

// The images, year and exam name are read from m_record, not from the parameter that was moved
// away. Members are initialised in the order of their declaration, so m_record must stay declared
// before them.
_QuestionArchiveImagePreviewPage::_QuestionArchiveImagePreviewPage(QVariantMap record, QString teacherName,
                                                                   QString subjectName, QWidget *parent)
    : QWidget(parent), m_record(std::move(record)), m_teacherName(std::move(teacherName)),
      m_subjectName(std::move(subjectName)), m_images(ExamQuestionArchiveService::imagesOf(m_record)),
      m_year(RecordText::of(m_record, u"academicYear"_s)), m_exam(examNameOf(m_record))
{
    setObjectName(u"questionArchiveImagePreviewPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    buildUi();
}

// The pager and its animation are children: leaving the screen releases them.
_QuestionArchiveImagePreviewPage::~_QuestionArchiveImagePreviewPage() = default;

// The year goes in as stored, without the shownYear treatment that the visible titles get, because
// that treatment is meant for display inside Arabic text.
QString _QuestionArchiveImagePreviewPage::printFileName() const
{
    return u"اسئلة_"_s + m_teacherName + u'_' + m_subjectName + u'_' + m_year + u'_' + m_exam + u".pdf"_s;
}

void _QuestionArchiveImagePreviewPage::buildUi()
{
    // The bar: back, the two-line title, the print action.
    QLabel *title = nullptr;
    // The right-to-left mark keeps a line that opens with the year right to left.
    QHBoxLayout *bar =
        DovranePageBar::create(this, u"\u200F"_s + shownYear(m_year) + u" • "_s + m_exam, kPreviewName, &title);
    title->setFont(NorvoWidgetKit::bold(title->font()));
    QLabel *subtitle = NorvoWidgetKit::centredLabel(m_teacherName + u" • "_s + m_subjectName,
                                                    kPreviewName + u"Subtitle"_s, this);
    subtitle->setFont(NorvoWidgetKit::scaled(subtitle->font(), 0.85));
    subtitle->setStyleSheet(u"color: #6B7A8C;"_s);
    // The position is remembered before the title leaves the bar, so the stack of title and
    // subtitle lands in the same place. Removing the title from the layout does not delete the
    // label, which is then added to the stack.
    const int titleAt = bar->indexOf(title);
    bar->removeWidget(title);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    bar->insertLayout(titleAt, titles, 1);
    // The print action takes the place of the space that balances the back button.
    delete bar->takeAt(bar->count() - 1);
    m_printButton = new QToolButton(this);
    m_printButton->setObjectName(kPreviewName + u"Print"_s);
    // The style's file icon stands in where the icon theme has no print symbol; setPrinting
    // repeats this choice when it restores the icon.
    m_printButton->setIcon(QIcon::fromTheme(u"document-print"_s, style()->standardIcon(QStyle::SP_FileIcon)));
    m_printButton->setToolTip(u"طباعة / تحميل"_s);
    m_printButton->setAccessibleName(u"طباعة / تحميل"_s);
    m_printButton->setAutoRaise(true);
    m_printButton->setFixedSize(40, 40);
    m_printButton->setIconSize(QSize(24, 24));
    m_printButton->setCursor(Qt::PointingHandCursor);
    m_printButton->setEnabled(!m_images.isEmpty());
    // The click starts the coroutine and returns at its first wait. The continuation is empty
    // because _printExam reports its own failures.
    connect(m_printButton, &QToolButton::clicked, this, [this] { QCoro::connect(_printExam(), this, [] {}); });
    m_printBusy = new DovraneBusyRing(QColor::fromRgba(DovraneTheme::blue), 20, 2.4, m_printButton);
    m_printBusy->setObjectName(kPreviewName + u"PrintBusy"_s);
    // The ring is a child of the button outside any layout, so it is centred by hand: a ring 20
    // wide in the 40 wide button starts at 10. The button must have its fixed size by now.
    m_printBusy->move((m_printButton->width() - m_printBusy->width()) / 2,
                      (m_printButton->height() - m_printBusy->height()) / 2);
    bar->addWidget(m_printButton);

    // The header card: how many pictures, and which one shows.
    auto *headerContent = new QWidget;
    headerContent->setAttribute(Qt::WA_TranslucentBackground);
    auto *headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel *count = NorvoWidgetKit::label(QString::number(m_images.size()) + u" صورة محفوظة لنفس الامتحان"_s,
                                          kPreviewName + u"Count"_s, headerContent);
    count->setFont(NorvoWidgetKit::bold(count->font()));
    count->setStyleSheet(u"color: #0C3152;"_s);
    headerRow->addWidget(count, 1);
    m_position = NorvoWidgetKit::label(QString(), kPreviewName + u"Position"_s, headerContent);
    m_position->setStyleSheet(u"color: #155FA0; font-weight: bold;"_s);
    m_position->setVisible(m_images.size() >= 2);
    headerRow->addWidget(m_position);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(bar);
    auto *header = new DovraneWatermarkCard(headerContent, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
    auto *headerBox = new QHBoxLayout;
    headerBox->setContentsMargins(12, 0, 12, 0);
    headerBox->addWidget(header);
    layout->addLayout(headerBox);

    // Without pictures the pager and strip stay null and showIndex is not called; the print button
    // was already disabled above.
    if (m_images.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"لا توجد صور"_s, kPreviewName + u"Empty"_s, this);
        empty->setStyleSheet(u"color: #6B7A8C;"_s);
        layout->addWidget(empty, 1);
        return;
    }
    QStringList addresses;
    for (const QVariantMap &image : m_images)
        addresses << RecordText::of(image, u"url"_s).trimmed();
    m_pager = new QuestionArchivePager(addresses, kPreviewName, this);
    connect(m_pager, &QuestionArchivePager::currentChanged, this, &_QuestionArchiveImagePreviewPage::showIndex);
    layout->addWidget(m_pager, 1);
    // The strip is built before the first showIndex so that the first thumbnail is highlighted
    // from the start.
    if (m_images.size() >= 2)
        layout->addWidget(buildStrip());
    showIndex(0);
}

QWidget *_QuestionArchiveImagePreviewPage::buildStrip()
{
    auto *row = new QWidget;
    auto *thumbs = new QHBoxLayout(row);
    thumbs->setContentsMargins(12, 8, 12, 8);
    thumbs->setSpacing(8);
    for (qsizetype i = 0; i < m_images.size(); ++i) {
        const QString index = QString::number(i);
        auto *thumb = new QPushButton(row);
        thumb->setObjectName(kPreviewName + u"Thumb"_s + index);
        // The row's top and bottom margins of 8 come off the strip's height: 78 less 16 leaves 62
        // for the thumbnail.
        thumb->setFixedSize(kThumbWidth, kStripHeight - 16);
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->setAccessibleName(u"صورة "_s + QString::number(i + 1));
        auto *frame = new QVBoxLayout(thumb);
        frame->setContentsMargins(2, 2, 2, 2);
        auto *photo = new NetworkPhotoView(RecordText::of(m_images.at(i), u"url"_s).trimmed(), thumb,
                                           kPreviewName + u"ThumbPhoto"_s + index);
        photo->setFill(NetworkPhotoView::Fill::Crop);
        // Equal limits pin the zoom, so a thumbnail stays a fixed crop.
        photo->setZoomRange(1, 1);
        photo->setBackground(QColor(0xF1, 0xF4, 0xF8), 7);
        photo->setFailureIconSide(20);
        photo->setAttribute(Qt::WA_TransparentForMouseEvents); // the tap is the button's
        frame->addWidget(photo);
        // The tap only asks the pager to move. The highlight and counter follow from the pager's
        // change signal, so taps and swipes cannot mark different pictures. Each button keeps its
        // own copy of the index.
        connect(thumb, &QPushButton::clicked, this, [this, i] { m_pager->setCurrentIndex(int(i), true); });
        thumbs->addWidget(thumb);
        m_thumbs.append(thumb);
    }
    thumbs->addStretch(1);
    m_strip = new QScrollArea(this);
    m_strip->setObjectName(kPreviewName + u"Strip"_s);
    m_strip->setFixedHeight(kStripHeight);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setWidgetResizable(true);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setWidget(row);
    return m_strip;
}

void _QuestionArchiveImagePreviewPage::showIndex(int index)
{
    // Runs for the first picture and for each change the pager reports. For index 0 of 4 the
    // counter reads "1/4". With a single picture there are no thumbnails, and the loop does
    // nothing.
    m_current = index;
    m_position->setText(QString::number(index + 1) + u'/' + QString::number(m_images.size()));
    for (qsizetype i = 0; i < m_thumbs.size(); ++i) {
        QPushButton *thumb = m_thumbs.at(i);
        const bool shown = i == index;
        thumb->setProperty("shown", shown);
        thumb->setStyleSheet(shown ? u"QPushButton { background: white; border: 2px solid #155FA0; border-radius: 9px; padding: 0; }"_s
                                   : u"QPushButton { background: white; border: 1px solid #D6DEE8; border-radius: 9px; padding: 0; }"_s);
        // The margin equals the border width of the chosen style, so the photo fills the button
        // without covering its frame.
        thumb->layout()->setContentsMargins(shown ? QMargins(2, 2, 2, 2) : QMargins(1, 1, 1, 1));
        // Keeps the marked thumbnail in view while the user swipes through the pager, with 8
        // pixels to spare at the sides.
        if (shown && m_strip)
            m_strip->ensureWidgetVisible(thumb, 8, 0);
    }
}

// Flag, button and ring change together here, so they cannot disagree. Whoever sets it to true
// must bring it back to false on each way out on which the page still exists.
void _QuestionArchiveImagePreviewPage::setPrinting(bool printing)
{
    m_printing = printing;
    m_printButton->setEnabled(!printing && !m_images.isEmpty());
    // The icon is blanked while printing because the ring turns in the same spot.
    m_printButton->setIcon(printing ? QIcon()
                                    : QIcon::fromTheme(u"document-print"_s, style()->standardIcon(QStyle::SP_FileIcon)));
    m_printBusy->setRunning(printing);
}

QCoro::Task<> _QuestionArchiveImagePreviewPage::_printExam()
{
    // The flag is set before the first wait, so a second call made during a download ends here and
    // leaves the running print alone.
    if (m_printing || m_images.isEmpty())
        co_return;
    // The page can be destroyed while the coroutine waits. This pointer then turns null, and it is
    // tested before members are used again.
    QPointer self(this);
    setPrinting(true);
    // The list, file name and title are held by the coroutine itself, so the downloads and the
    // preview do not read them from the page after a wait.
    const QList<QVariantMap> images = m_images;
    const QString fileName = printFileName();
    const QString title = m_teacherName + u" • "_s + shownYear(m_year) + u" • "_s + m_exam;

    QString failure;
    try {
        // One after another, each once; all of them held until the document is written.
        QList<QByteArray> pictures;
        for (const QVariantMap &image : images) {
            const QString address = RecordText::of(image, u"url"_s).trimmed();
            auto download = NetworkImageFetch::get(address);
            QByteArray bytes;
            int status = 0;
            try {
                bytes = co_await std::move(download);
            } catch (const NetworkImageStatusError &e) {
                // The status is only noted here. The test for a closed page comes first, and then
                // the error is raised with its number, so a 404 ends the message with "(404)".
                // Other exceptions go directly to the outer handler.
                status = e.status();
            }
            if (!self)
                co_return; // the user left: nothing more to show
            if (status != 0)
                throw NorvoError(u"تعذر تحميل إحدى الصور ("_s + QString::number(status) + u')');
            pictures.append(std::move(bytes));
        }
        QByteArray pdf = examPagesPdf(pictures, title);
        // Frees the downloaded bytes before the wait below, which can last as long as the preview
        // stays open.
        pictures.clear();
        auto preview = NorvoPdfOutput::previewBytes(std::move(pdf), fileName, title);
        co_await std::move(preview);
    } catch (const std::exception &e) {
        // Only the text is kept. It is shown further down, once it is known that the page still
        // exists; an empty text there means success.
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qDebug().noquote() << "QuestionArchiveImagePreview:" << failure;
        NorvoSnackBar::show(this, u"تعذر تجهيز الطباعة: "_s + failure);
    }
    // Reached after success and failure alike, which makes the print button usable again.
    setPrinting(false);
}
