/*
 * Offers the ways to drive to a student's home and opens the one the driver picks. The home point
 * is turned into one deep link per navigation app, and the links that can be opened become rows of
 * a bottom sheet. A tapped row closes the sheet with its index, and the waiting coroutine uses
 * that index to find the link and open it. The row order must therefore match the list the
 * coroutine keeps. Each failure, from a missing home point to a link that does not open, ends in a
 * bar over the calling screen.
 */
#include "transport/driver_navigation.h"

#include "transport/transport_account_kit.h"
#include "transport/transport_service.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kDriverNavigationInk(0x15, 0x65, 0xC0);

enum class DriverNavigationGlyph { Arrow, Car };

// The rows' pictures: the navigation arrow and a car seen from the front, on a 24 by 24 square.
QPixmap driverNavigationPicture(DriverNavigationGlyph glyph, int size)
{
    // The pixmap holds twice the asked size in each direction for sharp edges on dense screens:
    // size 24 gives 48 by 48 pixels, and the painter's scale of 2.0 maps the 24-unit drawing onto
    // them.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * 2 / 24.0, size * 2 / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kDriverNavigationInk);
    if (glyph == DriverNavigationGlyph::Arrow) {
        p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(19.5, 20.5), QPointF(12, 17), QPointF(4.5, 20.5)}));
    } else {
        QPainterPath body;
        body.moveTo(5, 10);
        body.lineTo(6.8, 5.2);
        body.quadTo(7.3, 4, 8.6, 4);
        body.lineTo(15.4, 4);
        body.quadTo(16.7, 4, 17.2, 5.2);
        body.lineTo(19, 10);
        body.lineTo(19.5, 10);
        body.quadTo(21, 10, 21, 11.5);
        body.lineTo(21, 17);
        body.lineTo(3, 17);
        body.lineTo(3, 11.5);
        body.quadTo(3, 10, 4.5, 10);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRoundedRect(QRectF(4, 16, 3.5, 4), 1, 1);
        p.drawRoundedRect(QRectF(16.5, 16, 3.5, 4), 1, 1);
        // The window and the lamps are painted in white over the body, so they have to come after
        // it.
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(7.2, 9.5), QPointF(8.5, 6), QPointF(15.5, 6), QPointF(16.8, 9.5)}));
        p.drawEllipse(QPointF(6.7, 13.3), 1.5, 1.5);
        p.drawEllipse(QPointF(17.3, 13.3), 1.5, 1.5);
    }
    p.end();
    // Set only after painting, because a ratio of 2 on the pixmap beforehand would double the
    // painter's scale again. With it the 48 pixels are shown as 24.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

// A bar over the screen, only while it is still there.
void driverNavigationTell(const QPointer<QWidget> &context, const QString &text)
{
    // The pointer turns null when the widget is destroyed, which can happen while the sheet is
    // open.
    if (context)
        NorvoSnackBar::show(context, text);
}

// The sheet's rows, one per link; a row closes the sheet with its index.
QWidget *driverNavigationSheet(const QString &studentName, const QList<DriverNavigation::Link> &links)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"driverNavigationSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(10);
    auto *handle = TransportAccountKit::sheetHandle(sheet);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    QLabel *title = NorvoWidgetKit::label(u"الاتجاه إلى منزل "_s + studentName, u"driverNavigationTitle"_s, sheet);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    column->addWidget(title);

    for (qsizetype i = 0; i < links.size(); ++i) {
        const DriverNavigation::Link &link = links.at(i);
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *picture = new QLabel(content);
        picture->setObjectName(u"driverNavigationLinkIcon"_s);
        // The scheme alone chooses the picture, so a link with another scheme gets the car.
        const bool google = link.url.scheme() == u"google.navigation"_s;
        picture->setPixmap(driverNavigationPicture(google ? DriverNavigationGlyph::Arrow : DriverNavigationGlyph::Car, 24));
        picture->setFixedSize(24, 24);
        row->addWidget(picture);
        // At the right edge also for a name in Latin letters.
        row->addWidget(NorvoWidgetKit::label(link.label, u"driverNavigationLinkLabel"_s, content,
                                             Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter),
                       1);
        // The row captures its index by value, and the enclosing bottom sheet is looked up at the
        // tap, since the column is built before it is put into one.
        auto *card = new DovraneWatermarkCard(content, QMargins(10, 14, 10, 14), Qt::white, std::nullopt, 14, [sheet, i] {
            if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
                bottom->close(int(i));
        });
        card->setObjectName(u"driverNavigationLink_"_s + QString::number(i));
        card->setProperty("url", link.url.toString());
        card->setProperty("label", link.label);
        card->setCursor(Qt::PointingHandCursor);
        column->addWidget(card);
    }
    return sheet;
}

} // namespace

QString DriverNavigation::coordinateText(double value)
{
    // The shortest fixed-point digits that read back as the same double (never an exponent).
    char digits[400];
    // to_chars ignores the locale, so the decimal separator is a point in an Arabic locale too.
    // The buffer has room for the longest fixed form of a double.
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed);
    if (error != std::errc())
        return QString();
    QString text = QString::fromLatin1(digits, end - digits);
    // A whole number comes out without a fraction, so 46 becomes "46.0" while 24.5 stays as it is.
    // Infinity and NaN are left without the suffix.
    if (std::isfinite(value) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

QList<DriverNavigation::Link> DriverNavigation::linksFor(double latitude, double longitude)
{
    // Latitude comes first: 24.5 and 46 give "24.5,46.0".
    const QString point = coordinateText(latitude) + u',' + coordinateText(longitude);
    return {
        Link{u"خرائط Google"_s, QUrl(u"google.navigation:q="_s + point + u"&mode=d"_s, QUrl::StrictMode)},
        Link{u"Waze"_s, QUrl(u"waze://?ll="_s + point + u"&navigate=yes"_s, QUrl::StrictMode)},
    };
}

// The student is taken by value so that the coroutine owns its copy across the wait. The raw
// context is used only up to the opening of the sheet; from then on the guarded pointer stands in
// for it.
QCoro::Task<> DriverNavigation::navigateToStudent(QWidget *context, QVariantMap student)
{
    if (!context)
        co_return;
    const QPointer<QWidget> shown(context);
    const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(student);
    if (!home) {
        driverNavigationTell(shown, u"هذا الطالب لم يحدد موقع المنزل بعد."_s);
        co_return;
    }
    QList<Link> usable;
    // Links that cannot be opened get no row, and the remaining ones keep their order.
    for (const Link &link : linksFor(home->latitude(), home->longitude())) {
        if (NorvoUi::canOpenUrl(link.url))
            usable.append(link);
    }
    if (usable.isEmpty()) {
        driverNavigationTell(shown, u"لم يتم العثور على تطبيق خرائط مناسب."_s);
        co_return;
    }

    const QString name = RecordText::first(student, {u"studentName"_s}, u"الطالب"_s);
    QWidget *sheet = driverNavigationSheet(name, usable);
    const QVariant picked = co_await NorvoBottomSheet::show(context, sheet);
    bool ok = false;
    const int index = picked.toInt(&ok);
    // A sheet closed without a choice yields no usable number and ends here quietly. With two rows
    // only 0 and 1 pass.
    if (!picked.isValid() || !ok || index < 0 || index >= usable.size())
        co_return;

    // The index counts in the filtered list: if only the second link was usable, it is row 0. An
    // exception is kept and told with its text instead of reaching the caller, while a plain false
    // gets the shorter message.
    bool opened = false;
    std::exception_ptr failure;
    try {
        opened = NorvoUi::openUrl(usable.at(index).url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        driverNavigationTell(shown, u"تعذر فتح تطبيق الخرائط: "_s + NorvoWidgetKit::errorText(failure));
    else if (!opened)
        driverNavigationTell(shown, u"تعذر فتح تطبيق الخرائط."_s);
}
