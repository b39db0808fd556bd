/*
 * Runs the sheet from which a student's photo is picked, cropped, stored, previewed or deleted,
 * with the widgets drawn for it. The sheet closes with a short string, and _showImageOptions turns
 * that string into the next coroutine; a preview with nothing to draw becomes a pick. Files are
 * named and found by static functions, so storing works without a living owner, while m_photos
 * holds the path remembered for an id and changes only after the file work has succeeded. The
 * owner or the screen may be destroyed during a co_await, so QPointers taken beforehand are tested
 * before either is used again.
 */
#include "transport/driver_student_photos.h"

#include "school/dovrane_structure_icons.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "transport/transport_account_kit.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb driverPhotosBlue = 0xFF1565C0;
constexpr QRgb driverPhotosRed = 0xFFC62828;
constexpr QRgb driverPhotosNavy = 0xFF0C3152;

// The error's own text is appended to this, hence the colon and space at its end.
const QString kDriverPhotosFailure = u"تعذر حفظ صورة الطالب: "_s;

// This id, unaltered, is the key of m_photos; only file names use the form from _safeStudentId.
QString driverPhotosStudentId(const QVariantMap &student)
{
    return RecordText::of(student, u"studentId"_s);
}

// The image cache the screens draw a file from, keyed by the file's path.
QPixmap driverPhotosPixmap(const QString &path)
{
    // A hit is returned without looking at the disk, so a caller that cares whether the file still
    // exists must test that first, as _previewStudentImage does.
    QPixmap pixmap;
    if (QPixmapCache::find(path, &pixmap))
        return pixmap;
    QImageReader reader(path);
    // Applies the orientation stored in the image's metadata; without it a photo taken with the
    // device turned could appear on its side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A failed read is not cached, so the next call tries the file again.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(path, pixmap);
    return pixmap;
}

// The QPointer lets a coroutine report after a wait: when the screen has gone, the message is
// dropped.
void driverPhotosBar(const QPointer<QWidget> &context, const QString &text)
{
    if (context)
        NorvoSnackBar::show(context, text);
}

enum class DriverPhotosGlyph { Navigate, Photos, Bin, Close };

// The sheet's and the preview's glyphs, drawn in one colour on a transparent square.
QIcon driverPhotosIcon(DriverPhotosGlyph glyph, QColor colour)
{
    // Every coordinate below lies in this 48-pixel square. The sheet's rows show the result at 24
    // pixels and the close button at 20.
    constexpr int side = 48;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (glyph) {
    case DriverPhotosGlyph::Navigate: {
        // An arrowhead pointing ahead with a notch at its tail.
        QPainterPath arrow;
        arrow.moveTo(24, 5);
        arrow.lineTo(40, 42);
        arrow.lineTo(24, 33);
        arrow.lineTo(8, 42);
        arrow.closeSubpath();
        painter.drawPath(arrow);
        break;
    }
    case DriverPhotosGlyph::Photos: {
        // A photo with a hill and a sun, a second one behind it.
        QPen outline(colour, 3.5);
        outline.setJoinStyle(Qt::RoundJoin);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        // Only the left and bottom edges of the rear photo are drawn, as the front one would hide
        // the rest.
        painter.drawPolyline(QPolygonF{QPointF(6, 14), QPointF(6, 42), QPointF(34, 42)});
        painter.drawRoundedRect(QRectF(13, 6, 29, 29), 3, 3);
        // Back from outline to fill: the hill and the sun are solid shapes without a border.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        QPainterPath hill;
        hill.moveTo(17, 31);
        hill.lineTo(24, 21);
        hill.lineTo(29, 27);
        hill.lineTo(32, 24);
        hill.lineTo(38, 31);
        hill.closeSubpath();
        painter.drawPath(hill);
        painter.drawEllipse(QPointF(33, 14), 3, 3);
        break;
    }
    case DriverPhotosGlyph::Bin: {
        painter.drawRoundedRect(QRectF(8, 10, 32, 5), 1.5, 1.5);
        painter.drawRect(QRectF(19, 6, 10, 5));
        QPainterPath body;
        body.moveTo(11, 18);
        body.lineTo(37, 18);
        body.lineTo(34.5, 43);
        body.lineTo(13.5, 43);
        body.closeSubpath();
        painter.drawPath(body);
        painter.setBrush(Qt::transparent);
        // Clear mode erases what is already painted, so the two slots become real holes and
        // whatever lies behind the icon shows through them.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawRect(QRectF(18.5, 22, 3, 16));
        painter.drawRect(QRectF(26.5, 22, 3, 16));
        break;
    }
    case DriverPhotosGlyph::Close: {
        QPen stroke(colour, 4.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(stroke);
        painter.drawLine(QPointF(13, 13), QPointF(35, 35));
        painter.drawLine(QPointF(35, 13), QPointF(13, 35));
        break;
    }
    }
    // The painter must let go of the pixmap before the icon takes it over.
    painter.end();
    return QIcon(pixmap);
}

// The photo in its black box: wheel zooms about the pointer between 0.8 and 4 times, a drag pans
// while the zoomed photo is larger than the box. Its "zoom" and "pan" properties tell the view.
class DriverStudentPhotoView : public QWidget
{
public:
    static constexpr double kMinZoom = 0.8;
    static constexpr double kMaxZoom = 4.0;

    DriverStudentPhotoView(QPixmap pixmap, QWidget *parent) : QWidget(parent), m_pixmap(std::move(pixmap))
    {
        setObjectName(u"driverStudentPhotoPreviewImage"_s);
        setCursor(Qt::OpenHandCursor);
        // Sets both properties at once, so they can be read before the first wheel turn or drag.
        publish();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 22, 22);
        painter.fillPath(box, Qt::black);
        // The clip keeps a zoomed photo inside the rounded corners; the black filled before it
        // shows where the photo is smaller than the box.
        painter.setClipPath(box);
        painter.drawPixmap(photoRect(), m_pixmap, QRectF(m_pixmap.rect()));
    }

    void wheelEvent(QWheelEvent *event) override
    {
        // Qt reports 120 for one notch of a common wheel, and finer devices send fractions of it:
        // 60 gives half a step, a factor of about 1.095.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps == 0) {
            // A purely sideways scroll has no vertical part; ignoring it offers the event to the
            // parent widget.
            event->ignore();
            return;
        }
        const double zoom = std::clamp(m_zoom * std::pow(1.2, steps), kMinZoom, kMaxZoom);
        // The point under the pointer stays where it is.
        const QPointF centre = QRectF(rect()).center();
        const QPointF at = event->position() - centre;
        // The offset from the photo's centre to the pointer grows with the zoom, and the pan makes
        // up the difference. With the pointer 100 right of the centre, no pan and zoom going from
        // 1 to 1.2, the pan becomes 100 - 100 * 1.2 = -20. The ratio uses the clamped zoom, so at
        // either limit it is 1 and the pan stays as it was. m_zoom must therefore be replaced only
        // after this line.
        m_pan = at - (at - m_pan) * (zoom / m_zoom);
        m_zoom = zoom;
        clampPan();
        update();
        event->accept();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without a drag begun by the left button, the move is left to the base class.
        if (!m_dragFrom)
            return QWidget::mouseMoveEvent(event);
        m_pan += event->position() - *m_dragFrom;
        // Each move adds only the distance since the last one. After the pan has hit its limit,
        // turning back therefore moves the photo at once, with no overshoot to undo first.
        m_dragFrom = event->position();
        clampPan();
        update();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_dragFrom.reset();
        setCursor(Qt::OpenHandCursor);
        event->accept();
    }

    // The permitted pan depends on the box's size, so it is checked again when that changes.
    void resizeEvent(QResizeEvent *) override { clampPan(); }

private:
    // The photo whole and centred in the box at zoom 1, then zoomed about the centre and panned.
    QRectF photoRect() const
    {
        // An 800 x 400 photo in a 400 x 400 box is fitted to 400 x 200. At zoom 2 that is 800 x
        // 400, and without a pan its corner lies at (-200, 0). Painting and clampPan both rely on
        // this one rectangle.
        QSizeF fitted = QSizeF(m_pixmap.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        fitted *= m_zoom;
        const QPointF centre = QRectF(rect()).center() + m_pan;
        return QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height());
    }

    // Panned no further than the zoomed photo's edges reach past the box.
    void clampPan()
    {
        const QRectF photo = photoRect();
        // Half the excess on each axis, since the photo is centred. An 800-wide photo in a
        // 400-wide box may move 200 either way; a photo no larger than the box has no spare and
        // returns to the centre. The lower bound of zero also keeps the clamp's limits in order.
        const double spareX = std::max(0.0, (photo.width() - width()) / 2);
        const double spareY = std::max(0.0, (photo.height() - height()) / 2);
        m_pan.setX(std::clamp(m_pan.x(), -spareX, spareX));
        m_pan.setY(std::clamp(m_pan.y(), -spareY, spareY));
        publish();
    }

    void publish()
    {
        setProperty("zoom", m_zoom);
        setProperty("pan", m_pan);
    }

    const QPixmap m_pixmap;
    double m_zoom = 1.0;
    // Offset of the photo's centre from the box's centre, in widget pixels.
    QPointF m_pan;
    // Pointer position at the last press or move of a drag; empty while nothing is dragged.
    std::optional<QPointF> m_dragFrom;
};

// The preview over the whole window on a black backdrop at 87 %: the photo's box 18 px inside the
// window's edges at most, the close button and the student's name over the box.
class DriverStudentPhotoPreview : public QDialog
{
public:
    DriverStudentPhotoPreview(QWidget *window, QPixmap pixmap, const QString &name)
        : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint), m_window(window)
    {
        setObjectName(u"driverStudentPhotoPreview"_s);
        setLayoutDirection(Qt::RightToLeft);
        // Without this the dialog's ground would be opaque, and the window behind would not show
        // through the partly transparent black that paintEvent fills in.
        setAttribute(Qt::WA_TranslucentBackground);
        // Taken before the pixmap is moved into the view, since place() needs the size on every
        // call.
        m_imageSize = pixmap.size();
        m_view = new DriverStudentPhotoView(std::move(pixmap), this);

        // The button and the name are children of the view, so place() positions them relative to
        // the photo's box, and they stay put while the photo is zoomed or panned beneath them.
        m_close = new QToolButton(m_view);
        m_close->setObjectName(u"driverStudentPhotoPreviewClose"_s);
        m_close->setIcon(driverPhotosIcon(DriverPhotosGlyph::Close, Qt::white));
        m_close->setIconSize(QSize(20, 20));
        m_close->setFixedSize(40, 40);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setToolTip(u"إغلاق"_s);
        m_close->setStyleSheet(u"QToolButton { background-color: %1; border: none; border-radius: 20px; }"_s.arg(
            QColor::fromRgb(driverPhotosNavy).name()));
        connect(m_close, &QToolButton::clicked, this, [this] { done(QDialog::Accepted); });

        m_name = NorvoWidgetKit::label(name, u"driverStudentPhotoPreviewName"_s, m_view);
        m_name->setFont(NorvoWidgetKit::bold(m_name->font()));
        m_name->setStyleSheet(u"QLabel { color: white; background-color: rgba(0, 0, 0, 138); border-radius: 14px;"
                              " padding: 6px 12px; }"_s);

        // The dialog is a separate top-level window and does not follow its parent by itself;
        // eventFilter calls place() when the parent is moved or resized.
        if (window)
            window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            place();
        return QDialog::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 222));
    }

private:
    void place()
    {
        // The window's corner is mapped to global coordinates because a top-level dialog is placed
        // on the screen. Without a window the dialog keeps its own geometry.
        const QRect area = m_window ? QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()) : geometry();
        setGeometry(area);
        // The smaller bound wins on each axis. A 1000 x 700 window gives 950 x 546, from the
        // percentages; at a width of 600 the 36 pixels of margin decide, with 564 against 570.
        const QSizeF limit(std::min(area.width() * 0.95, area.width() - 36.0),
                           std::min(area.height() * 0.78, area.height() - 36.0));
        // Small photos are enlarged too: 200 x 100 within 950 x 546 becomes 950 x 475. The floor
        // of 1 keeps the limit positive in a window less than 36 pixels wide or high.
        QSize box = QSizeF(m_imageSize).scaled(limit.expandedTo(QSizeF(1, 1)), Qt::KeepAspectRatio).toSize();
        // Rounding can turn the short side of a very narrow photo into 0; the box keeps at least
        // one pixel.
        box = box.expandedTo(QSize(1, 1));
        m_view->setGeometry((area.width() - box.width()) / 2, (area.height() - box.height()) / 2, box.width(),
                            box.height());
        m_close->move(8, 8);
        m_name->setMaximumWidth(std::max(1, box.width() - 24));
        // The label must have its final size before the move, which sets its right and bottom
        // edges 12 pixels inside the box.
        m_name->adjustSize();
        m_name->move(box.width() - 12 - m_name->width(), box.height() - 12 - m_name->height());
    }

    // Tested in place(), as the window may be destroyed elsewhere.
    QPointer<QWidget> m_window;
    QSize m_imageSize;
    DriverStudentPhotoView *m_view = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_name = nullptr;
};

// One row of the options sheet: its glyph at the row's leading edge and its text beside it, in the
// row's direction. The style sheet only draws the ground: with an icon, Qt's text-align puts a
// right-to-left row's glyph and text at its far edge, or splits them across the row.
class DriverPhotosSheetRow : public QPushButton
{
public:
    DriverPhotosSheetRow(const QIcon &icon, const QString &text, QColor colour, QWidget *parent)
        : QPushButton(icon, text, parent), m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // With text and icon removed, the style draws just the ground and its hover state; both
        // are then painted by hand below.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);

        const QRect inner = rect().adjusted(kPadding, 0, -kPadding, 0);
        const QSize glyph = iconSize();
        const QRect glyphAt(inner.left(), (height() - glyph.height()) / 2, glyph.width(), glyph.height());
        // Positions are worked out from left to right and mirrored by visualRect within inner. In
        // a row 300 wide, inner covers 10 to 289; the glyph at 10 to 33 moves to 266 to 289, and
        // the text area from 44 to 289 moves to 10 to 255.
        icon().paint(&painter, QStyle::visualRect(layoutDirection(), inner, glyphAt));
        const QRect textAt = inner.adjusted(glyph.width() + kSpacing, 0, 0, 0);
        painter.setPen(m_colour);
        painter.setFont(font());
        // The side is already chosen for the direction here, so AlignAbsolute is needed below to
        // stop Qt from swapping left and right a second time.
        const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(QStyle::visualRect(layoutDirection(), inner, textAt),
                         int(Qt::AlignAbsolute | leading | Qt::AlignVCenter), text());
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kSpacing = 10;
    QColor m_colour;
};

// A click on a row closes the sheet with the row's value.
QPushButton *driverPhotosSheetRow(QWidget *sheet, const QString &objectName, const QIcon &icon, const QString &text,
                                  QRgb colour, const QString &value)
{
    auto *row = new DriverPhotosSheetRow(icon, text, QColor::fromRgb(colour), sheet);
    row->setObjectName(objectName);
    row->setIconSize(QSize(24, 24));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(52);
    row->setStyleSheet(u"QPushButton { background: transparent; border: none; border-radius: 10px; color: %1;"
                       " padding: 8px 10px; font-weight: bold; }"
                       "QPushButton:hover { background: #F1F5F9; }"_s.arg(QColor::fromRgb(colour).name()));
    // The sheet is the connection's context, so the handler cannot run once the sheet is
    // destroyed. The value is the string that _showImageOptions compares after its wait.
    QObject::connect(row, &QPushButton::clicked, sheet, [sheet, value] {
        if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
            bottom->close(value);
    });
    return row;
}

} // namespace

DriverStudentPhotos::DriverStudentPhotos(QObject *parent) : QObject(parent) {}

DriverStudentPhotos::~DriverStudentPhotos() = default;

QString DriverStudentPhotos::_studentImagesDirectory()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(u"transport_students"_s);
    // The result of mkpath is not reported: the path is returned either way, and _pickStudentImage
    // tests the folder before it copies.
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return path;
}

QString DriverStudentPhotos::_safeStudentId(const QString &studentId)
{
    QString safe;
    safe.reserve(studentId.size());
    // Works on single UTF-16 units, so the length is kept and a character made of two units
    // becomes two underscores. "ab 12/x" gives "ab_12_x"; slashes and dots never reach the file
    // name.
    for (const QChar c : studentId) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                          || u == u'-';
        safe.append(kept ? c : QChar(u'_'));
    }
    return safe;
}

QStringList DriverStudentPhotos::filesOf(const QString &studentId)
{
    // An empty id would otherwise match names that start with the underscore itself, such as
    // "_17.jpg".
    if (studentId.isEmpty())
        return {};
    // Exactly the student's own names: a prefix would also take "12_a_…" when the student is "12".
    const QRegularExpression own(u"^"_s + QRegularExpression::escape(_safeStudentId(studentId)) + u"_[0-9]+\\.jpg$"_s);
    QStringList files;
    const QDir folder(_studentImagesDirectory());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (own.match(entry.fileName()).hasMatch())
            files.append(entry.absoluteFilePath());
    }
    return files;
}

void DriverStudentPhotos::_deleteAllStudentImages(const QString &studentId)
{
    bool failed = false;
    for (const QString &path : filesOf(studentId)) {
        QPixmapCache::remove(path);
        // A file that vanished since the listing counts as removed. After a failure the loop goes
        // on, so one stubborn file does not keep the others; the error is thrown once, at the end.
        if (QFile::exists(path) && !QFile::remove(path)) {
            qDebug().noquote() << "DriverStudentPhotos: not removed:" << path;
            failed = true;
        }
    }
    // The cache is shared by the whole application, so pixmaps stored by other code are dropped as
    // well. It happens before the throw, so a failed deletion also leaves no old picture cached.
    QPixmapCache::clear();
    if (failed)
        throw NorvoError(u"تعذر حذف صورة الطالب السابقة من الجهاز"_s);
}

std::optional<QString> DriverStudentPhotos::photoOf(const QString &studentId) const
{
    // Answers from memory alone: a returned path says nothing about whether the file still exists.
    if (!m_photos.contains(studentId))
        return std::nullopt;
    return m_photos.value(studentId);
}

QCoro::Task<> DriverStudentPhotos::_showImageOptions(QWidget *context, QVariantMap student,
                                                    std::function<void()> navigate)
{
    QPointer<DriverStudentPhotos> self(this);
    QPointer<QWidget> screen(context);
    // Looks at the remembered photos, not at the folder. A file left from an earlier owner
    // therefore still gives the "add" row, and the next pick removes it.
    const bool hasPhoto = m_photos.contains(driverPhotosStudentId(student));

    auto *sheet = new QWidget;
    sheet->setObjectName(u"driverStudentOptionsSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(4);
    auto *handle = TransportAccountKit::sheetHandle(sheet);
    handle->setObjectName(u"driverStudentOptionsHandle"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    column->addWidget(driverPhotosSheetRow(sheet, u"driverStudentOptionNavigate"_s,
                                           driverPhotosIcon(DriverPhotosGlyph::Navigate, QColor::fromRgb(driverPhotosBlue)),
                                           u"الاتجاه إلى منزل الطالب"_s, driverPhotosNavy, u"navigate"_s));
    auto *divider = new QWidget(sheet);
    divider->setObjectName(u"driverStudentOptionsDivider"_s);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: #E4EAF0;"_s);
    column->addWidget(divider);
    column->addWidget(driverPhotosSheetRow(sheet, u"driverStudentOptionPick"_s,
                                           driverPhotosIcon(DriverPhotosGlyph::Photos, QColor::fromRgb(driverPhotosNavy)),
                                           hasPhoto ? u"تغيير صورة الطالب"_s : u"إضافة صورة الطالب"_s, driverPhotosNavy,
                                           u"pick"_s));
    if (hasPhoto) {
        column->addWidget(driverPhotosSheetRow(
            sheet, u"driverStudentOptionPreview"_s,
            DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Eye, QColor::fromRgb(driverPhotosNavy)),
            u"معاينة الصورة"_s, driverPhotosNavy, u"preview"_s));
        column->addWidget(driverPhotosSheetRow(sheet, u"driverStudentOptionDelete"_s,
                                               driverPhotosIcon(DriverPhotosGlyph::Bin, QColor::fromRgb(driverPhotosRed)),
                                               u"حذف الصورة"_s, driverPhotosRed, u"delete"_s));
    }

    const QString chosen = (co_await NorvoBottomSheet::show(context, sheet)).toString();
    // A null context is allowed; only a context that was given and has since been destroyed ends
    // the flow. The pointer itself still holds its old address, so the QPointer has to be asked.
    if (!self || (context && !screen))
        co_return;
    // A result that matches none of the four values, such as an empty string, does nothing.
    if (chosen == u"navigate"_s) {
        if (navigate)
            navigate();
    } else if (chosen == u"pick"_s) {
        co_await _pickStudentImage(context, std::move(student));
    } else if (chosen == u"preview"_s) {
        co_await _previewStudentImage(context, std::move(student));
    } else if (chosen == u"delete"_s) {
        co_await _deleteStudentImage(context, std::move(student));
    }
}

QCoro::Task<> DriverStudentPhotos::_pickStudentImage(QWidget *context, QVariantMap student)
{
    const QString id = driverPhotosStudentId(student);
    // The trimmed text serves only for this test; an id with spaces around it is used as it
    // stands.
    if (id.trimmed().isEmpty())
        co_return;
    QPointer<DriverStudentPhotos> self(this);
    QPointer<QWidget> screen(context);
    // The picker's and the cropper's own copies go once the photo is in the folder (or not).
    QStringList scratch;
    // Declared after the list it reads, so it is destroyed first. It runs on every way out, early
    // returns and exceptions included.
    const auto dropScratch = qScopeGuard([&scratch] {
        for (const QString &path : std::as_const(scratch))
            QFile::remove(path);
    });
    try {
        NorvoImagePickOptions pickOptions;
        pickOptions.jpegQuality = 95;
        const std::optional<QString> picked = co_await NorvoImagePicker::pick(context, pickOptions);
        // No cropper over a screen that has gone.
        if (!picked || (context && !screen))
            co_return;
        scratch << *picked;

        NorvoImageCropOptions cropOptions;
        cropOptions.initialRatio = 1.0;
        cropOptions.ratioLocked = true;
        cropOptions.presets = NorvoImageCropOptions::standardPresets();
        cropOptions.circularGuide = true;
        cropOptions.title = u"تحديد صورة الطالب"_s;
        cropOptions.jpegQuality = 90;
        const std::optional<QString> cropped = co_await NorvoImageCropper::crop(context, *picked, cropOptions);
        if (!cropped)
            co_return;
        scratch << *cropped;

        // The chosen photo is stored even when its screen has closed meanwhile; only remembering it
        // needs the screen.
        if (self) {
            const auto remembered = m_photos.constFind(id);
            if (remembered != m_photos.constEnd())
                QPixmapCache::remove(*remembered);
        }
        // Must come before the copy: the new name fits the same pattern, so a later call would
        // delete the new photo as well. If it throws, nothing is copied and the remembered path
        // stays unchanged.
        _deleteAllStudentImages(id);

        const QString folder = _studentImagesDirectory();
        if (!QFileInfo(folder).isDir())
            throw NorvoError(u"تعذر إنشاء مجلد صور الطلاب على الجهاز"_s);
        // Microseconds divided by 1000 give milliseconds: id "12" at 1700000000123456 becomes
        // "12_1700000000123.jpg", a name that filesOf recognises.
        const QString target =
            QDir(folder).filePath(_safeStudentId(id) + u'_' + QString::number(NorvoClock::nowMicroseconds() / 1000)
                                  + u".jpg"_s);
        // QFile::copy never overwrites; an existing target makes it fail and ends in the error
        // below.
        if (!QFile::copy(*cropped, target))
            throw NorvoError(u"تعذر نسخ الصورة إلى مجلد صور الطلاب"_s);
        QPixmapCache::clear();

        if (!self || (context && !screen))
            co_return;
        // Stored before the signal, so a slot that calls photoOf already gets the new path.
        m_photos.insert(id, target);
        Q_EMIT photoChanged(id);
        driverPhotosBar(screen, u"تم حفظ صورة الطالب داخل الجهاز فقط."_s);
    } catch (const std::exception &e) {
        qDebug().noquote() << "DriverStudentPhotos:" << NorvoWidgetKit::errorText(e);
        driverPhotosBar(screen, kDriverPhotosFailure + NorvoWidgetKit::errorText(e));
    }
}

QCoro::Task<> DriverStudentPhotos::_previewStudentImage(QWidget *context, QVariantMap student)
{
    const QString id = driverPhotosStudentId(student);
    const auto remembered = m_photos.constFind(id);
    // The path is copied out at once, so no iterator into m_photos is held across a wait.
    const QString path = remembered != m_photos.constEnd() ? *remembered : QString();
    // The file is tested before the cache is asked, or a photo deleted from the disk could still
    // be shown from memory.
    const QPixmap pixmap = !path.isEmpty() && QFileInfo(path).isFile() ? driverPhotosPixmap(path) : QPixmap();
    // Nothing to show (never saved here, removed outside the application, unreadable): pick one.
    if (pixmap.isNull()) {
        co_await _pickStudentImage(context, std::move(student));
        co_return;
    }

    QString name = RecordText::of(student, u"studentName"_s).trimmed();
    if (name.isEmpty())
        name = u"الطالب"_s;
    auto *dialog = new DriverStudentPhotoPreview(NorvoDialogs::parentWindow(context), pixmap, name);
    // The preview belongs to the screen that opened it: it goes with it.
    if (context && context != dialog->parentWidget()) {
        QObject::connect(context, &QObject::destroyed, dialog, [dialog] {
            dialog->hide();
            dialog->deleteLater();
        });
    }
    co_await NorvoDialogs::run(dialog);
}

QCoro::Task<> DriverStudentPhotos::_deleteStudentImage(QWidget *context, QVariantMap student)
{
    const QString id = driverPhotosStudentId(student);
    if (id.trimmed().isEmpty())
        co_return;
    QPointer<DriverStudentPhotos> self(this);
    QPointer<QWidget> screen(context);
    QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"driverStudentPhotoDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, {}, true, true, u"driverStudentPhotoDeleteConfirm"_s},
    };
    const QVariant answer =
        co_await NorvoDialogs::ask(context, u"حذف الصورة"_s, u"هل تريد حذف صورة الطالب المحفوظة على هذا الجهاز؟"_s,
                                   std::move(buttons), u"driverStudentPhotoDeleteDialog"_s);
    // A closed question without a value converts to false and counts as a refusal.
    if (!answer.toBool() || !self)
        co_return;

    // Looked up only now, since the remembered photo may have changed while the question was open.
    const auto remembered = m_photos.constFind(id);
    if (remembered != m_photos.constEnd())
        QPixmapCache::remove(*remembered);
    try {
        _deleteAllStudentImages(id);
    } catch (const std::exception &e) {
        // The photo stays remembered; the deletion ends without a message.
        qDebug().noquote() << "DriverStudentPhotos:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    if (context && !screen)
        co_return;
    // The signal is sent only if a photo was remembered; deleting files left from an earlier owner
    // changes nothing for listeners.
    if (m_photos.remove(id) > 0)
        Q_EMIT photoChanged(id);
}
