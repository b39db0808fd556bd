/*
 * Lays out sent lesson photo records as a column of cards and shows one record large in a dialog.
 * The constructor builds a card for each record, in list order, and each card's thumbnail fetches
 * its own picture after the card is already in place. A press on the delete button hands the
 * record to the callback given at construction; neither the record nor the card is removed here. A
 * tap on the card goes to openView, which works from a copy of the record's fields and so does not
 * depend on the card.
 */
#include "plans/teacher_media_section.h"

#include "student/pages/lesson_photo_viewer.h"
#include "student/pages/student_lesson_plans_page.h"
#include "services/network_image_fetch.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCoroTask>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kMediaCardGround(0xF1, 0xF4, 0xF8);
const QColor kMediaCardMuted(0x8A, 0x99, 0xA8);
const QColor kMediaCardRed(0xC6, 0x28, 0x28);

// Trimmed, so that a field of blanks counts as empty where the callers decide whether to write a
// line.
QString mediaCardField(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// A word-wrapped label cut to at most `lines` lines.
QLabel *mediaCardLines(const QString &text, const QString &name, QWidget *parent, int lines)
{
    QLabel *label = NorvoWidgetKit::label(text, name, parent);
    // The limit follows the font: with a line spacing of 20 and two lines it is 42 pixels. Longer
    // text is cut off there instead of making the card taller.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return label;
}

// The photo of a card: loaded from its public address and cropped to fill the square; the
// broken-image glyph when it cannot be shown. Its "photoState" is "loading", "shown" or "failed".
class LessonMediaThumbnail : public QWidget
{
public:
    LessonMediaThumbnail(QString address, int side, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"lessonMediaThumbnail"_s);
        setFixedSize(side, side);
        setProperty("photoState", u"loading"_s);
        // The load outlives this call. Naming the widget as context only drops the empty callback
        // when the widget goes; the coroutine itself runs on, which is why load() guards its own
        // use of the members.
        QCoro::connect(load(std::move(address)), this, [] {});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // While the picture is loading, neither branch below applies and the plain rounded ground
        // is what shows.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(corners, kMediaCardGround);
        if (!m_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setClipPath(corners);
            // Scaled until the shorter side fills the square, then centred. A 400 x 200 picture in
            // an 82 pixel square becomes 164 x 82 with its origin at x = -41, so 41 pixels fall
            // away on each side at the clip path.
            const QSizeF filled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            const QPointF origin((width() - filled.width()) / 2, (height() - filled.height()) / 2);
            painter.drawImage(QRectF(origin, filled), m_image);
        } else if (m_failed) {
            // Four tenths of the side in whole pixels: 82 gives a glyph of 32, placed 25 from the
            // left and top edges.
            const int glyph = width() * 4 / 10;
            const QPixmap broken =
                StudentVisuals::pixmap(StudentVisualIcon::Mountains, kMediaCardMuted, glyph, devicePixelRatioF());
            painter.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), broken);
        }
    }

private:
    QCoro::Task<> load(QString address)
    {
        // Taken before the wait, because a rebuilt list can delete the thumbnail while the picture
        // is on its way.
        QPointer self(this);
        QImage image;
        // A fetch that throws leaves the image null, just as bytes that do not decode do, so both
        // end in the "failed" state below.
        try {
            image = QImage::fromData(co_await NetworkImageFetch::get(address));
        } catch (const std::exception &e) {
            qDebug().noquote() << "LessonMediaThumbnail:" << NorvoWidgetKit::errorText(e);
        }
        // No member may be touched above this check once the wait is over.
        if (!self)
            co_return;
        m_image = image;
        m_failed = image.isNull();
        setProperty("photoState", m_failed ? u"failed"_s : u"shown"_s);
        // Changing the members does not repaint by itself; without this the empty ground would
        // stay on screen.
        update();
    }

    QImage m_image;
    bool m_failed = false;
};

} // namespace

// The callback is moved into the member before any card is built. With an empty list the column
// stays empty, apart from the heading when framed.
_TeacherMediaSection::_TeacherMediaSection(QList<QueryDocumentSnapshot> records, bool framed, DeleteAction onDelete,
                                           QWidget *parent)
    : QWidget(parent), m_onDelete(std::move(onDelete))
{
    setObjectName(u"teacherMediaSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (framed) {
        auto *heading = NorvoWidgetKit::boldLabel(u"توثيق الدرس"_s, this, 1.1);
        heading->setObjectName(u"lessonMediaSectionHeading"_s);
        column->addWidget(heading);
    }
    for (const QueryDocumentSnapshot &record : records)
        column->addWidget(card(record));
}

_TeacherMediaSection::~_TeacherMediaSection() = default;

// Both the card and the large view leave out their time line when this returns an empty text.
QString _TeacherMediaSection::sendingTimeText(const QVariant &createdAt)
{
    // The students' lesson feed writes the same sending time.
    return StudentLessonPlansPage::_createdText(createdAt);
}

QWidget *_TeacherMediaSection::card(const QueryDocumentSnapshot &record)
{
    // One copy of the fields serves the labels here and is captured again for the tap, so the view
    // opens without reading the record anew.
    const QVariantMap data = record.data();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LessonMediaThumbnail(mediaCardField(data, u"imageUrl"_s), thumbnailSide, content), 0,
                   Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString subject = mediaCardField(data, u"subject"_s);
    auto *subjectLabel = NorvoWidgetKit::boldLabel(subject.isEmpty() ? u"توثيق درس"_s : subject, content, 1.05);
    subjectLabel->setObjectName(u"lessonMediaCardSubject"_s);
    subjectLabel->setWordWrap(true);
    texts->addWidget(subjectLabel);
    texts->addWidget(NorvoWidgetKit::label(mediaCardField(data, u"gradeName"_s) + u" • "_s
                                               + mediaCardField(data, u"sectionName"_s),
                                           u"lessonMediaCardClass"_s, content));
    if (const QString sent = sendingTimeText(data.value(u"createdAt"_s)); !sent.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(sent, u"lessonMediaCardTime"_s, content));
    if (const QString description = mediaCardField(data, u"description"_s); !description.isEmpty())
        texts->addWidget(mediaCardLines(description, u"lessonMediaCardDescription"_s, content, 2));
    // Takes up the spare height, so the lines stay together at the top beside the thumbnail when
    // the description is short or absent.
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto *remove = new QPushButton(content);
    remove->setObjectName(u"lessonMediaCardDelete"_s);
    remove->setToolTip(u"حذف الصورة"_s);
    remove->setIcon(QIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_TrashIcon), QSizeF(20, 20),
                                                         kMediaCardRed, devicePixelRatioF())));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    // The record is captured by value: the reference passed in points into the constructor's list,
    // which is gone by the time of a press.
    connect(remove, &QPushButton::clicked, this, [this, record] {
        // An empty std::function throws when called, so a section made without a callback ignores
        // the press.
        if (m_onDelete)
            m_onDelete(record);
    });
    row->addWidget(remove, 0, Qt::AlignTop);

    // The view goes over the window, so that a rebuilt list does not close it.
    auto *card = new DovraneWatermarkCard(content, QMargins(12, 12, 12, 12), Qt::white, std::nullopt, 20,
                                          [this, data] { openView(window(), data); });
    card->setObjectName(u"lessonMediaCard"_s);
    card->setProperty("documentId", record.id());
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

QDialog *_TeacherMediaSection::openView(QWidget *context, const QVariantMap &record)
{
    QDialog *dialog = NorvoDialogs::create(context, QString(), u"lessonMediaView"_s);
    dialog->setMinimumWidth(520);
    // The cast is unchecked: it holds as long as NorvoDialogs::create gives the dialog a
    // QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    layout->addWidget(new LessonNetworkPhoto(mediaCardField(record, u"imageUrl"_s), dialog));
    auto *heading = NorvoWidgetKit::boldLabel(u"توثيق الدرس المرسل"_s, dialog, 1.15);
    heading->setObjectName(u"lessonMediaViewHeading"_s);
    layout->addWidget(heading);
    // Captures by reference, which is fine only because it is called within this function and
    // never stored.
    const auto line = [&](const QString &text, const QString &name) {
        layout->addWidget(NorvoWidgetKit::label(text, name, dialog));
    };
    line(u"المادة: "_s + mediaCardField(record, u"subject"_s), u"lessonMediaViewSubject"_s);
    line(u"الصف: "_s + mediaCardField(record, u"gradeName"_s), u"lessonMediaViewGrade"_s);
    line(u"الشعبة: "_s + mediaCardField(record, u"sectionName"_s), u"lessonMediaViewSection"_s);
    // The time and description lines are dropped when empty, whereas subject, grade and section
    // keep their line even without a value.
    if (const QString sent = sendingTimeText(record.value(u"createdAt"_s)); !sent.isEmpty())
        line(u"الإرسال: "_s + sent, u"lessonMediaViewTime"_s);
    if (const QString description = mediaCardField(record, u"description"_s); !description.isEmpty())
        line(description, u"lessonMediaViewDescription"_s);

    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"lessonMediaViewClose"_s);
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    layout->addWidget(close, 0, Qt::AlignLeading);

    // Started but not waited for, so the caller gets the dialog back while it is still open. How
    // it was closed is of no interest, hence the empty handler.
    QCoro::connect(NorvoDialogs::run(dialog), dialog, [](int) {});
    return dialog;
}
