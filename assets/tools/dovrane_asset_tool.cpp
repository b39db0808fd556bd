// Build-time tool: renders the brand drawings to PNG and synthesises the start-up chime.
//   dovrane_asset_tool <drawings folder> <latin/arabic font file> <output folder>
// Writes <output>/images/*.png, <output>/templates/*.png and <output>/audio/startup.wav. Runs on the
// offscreen platform.
//   dovrane_asset_tool --transport-car <output.png>
// Renders the top view of the school car that the transport maps turn by heading; its PNG is kept
// in the repository (assets/transport/transport_car_top.png), so only a change of the drawing
// needs this run.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kNavy = 0xFF0C3152;
constexpr QRgb kBlue = 0xFF155FA0;
constexpr QRgb kGold = 0xFFC9A452;

void save(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    const char *format = path.endsWith(u".jpg"_s) ? "JPEG" : "PNG";
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format, format[0] == 'J' ? 92 : -1) || !file.commit())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

QImage render(QSvgRenderer &renderer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QSvgRenderer &openDrawing(QSvgRenderer &renderer, const QString &path)
{
    if (!renderer.load(path) || !renderer.isValid())
        throw std::runtime_error(("cannot read drawing " + path).toStdString());
    return renderer;
}

// Largest pixel size at which `text` still fits `width` in the given font.
QFont fitted(QFont font, const QString &text, qreal width, int largest)
{
    for (int px = largest; px > 8; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

// The emblem on the left, the name "AL DOVRANE" and the group's Arabic name on the right.
QImage fullLogo(QSvgRenderer &emblem, const QString &family)
{
    const QSize size(1200, 440);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    emblem.render(&painter, QRectF(10, 10, 420, 420));

    const QRectF textBox(450, 60, 730, 320);
    QFont name(family);
    name.setWeight(QFont::Bold);
    name.setLetterSpacing(QFont::PercentageSpacing, 104);
    const QString nameText = u"AL DOVRANE"_s;
    name = fitted(name, nameText, textBox.width(), 150);
    const QFontMetricsF nameMetrics(name);
    painter.setFont(name);
    painter.setPen(QColor::fromRgba(kNavy));
    const qreal baseline = textBox.top() + nameMetrics.ascent() * 0.92;
    painter.drawText(QPointF(textBox.left(), baseline), nameText);

    // A gold rule under the name, its length that of the name.
    const qreal ruleY = baseline + 30;
    const qreal nameWidth = nameMetrics.horizontalAdvance(nameText);
    painter.setPen(QPen(QColor::fromRgba(kGold), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(textBox.left() + 6, ruleY), QPointF(textBox.left() + nameWidth - 6, ruleY));

    QFont arabic(family);
    arabic.setWeight(QFont::Bold);
    arabic.setPixelSize(64);
    painter.setFont(arabic);
    painter.setPen(QColor::fromRgba(kBlue));
    painter.setLayoutDirection(Qt::RightToLeft);
    const QRectF arabicBox(textBox.left(), ruleY + 14, nameWidth, 110);
    painter.drawText(arabicBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, u"مدارس الدوفران"_s);
    painter.end();
    return image;
}

// The emblem on white, for the about page's framed logo.
QImage framedLogo(QSvgRenderer &emblem)
{
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    emblem.render(&painter, QRectF(56, 56, 400, 400));
    painter.end();
    return image;
}

// The developer's mark: a gold "O" ring on navy.
QImage developerLogo()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromRgba(kNavy));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kGold), 26));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(128, 128), 70, 70);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kGold));
    painter.drawEllipse(QPointF(128, 128), 14, 14);
    painter.end();
    return image;
}

// A page-sized letterhead at 144 dpi: a calm double border, a header band with the brand cap and the
// group's names inside the top margin of the documents drawn on it, a faint cap watermark, a footer
// rule, and on receipts the two signature places. Sizes are in points (two pixels each).
struct Letterhead
{
    QSizeF page;          // points
    qreal inset;          // border distance from the paper's edge
    qreal headerBottom;   // lower edge of the header band, inside the documents' top margin
    qreal footerTop;      // the footer rule's distance from the bottom edge
    bool signatures;
};

QImage letterhead(QSvgRenderer &emblem, const QString &family, const Letterhead &spec)
{
    constexpr qreal scale = 2.0;
    const QSize size(qRound(spec.page.width() * scale), qRound(spec.page.height() * scale));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0xFE, 0xFB));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const qreal w = spec.page.width();
    const qreal h = spec.page.height();
    const qreal small = std::min(w, h);

    // Watermark first, so everything else lies over it.
    const qreal markSide = small * 0.62;
    painter.setOpacity(0.04);
    emblem.render(&painter, QRectF((w - markSide) / 2, (h - markSide) / 2 + (spec.headerBottom - spec.footerTop) / 4,
                                   markSide, markSide));
    painter.setOpacity(1.0);

    // Border: navy outside, a thin gold line just within.
    const QRectF outer(spec.inset, spec.inset, w - 2 * spec.inset, h - 2 * spec.inset);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kNavy), 1.6));
    painter.drawRoundedRect(outer, 8, 8);
    const QRectF inner = outer.adjusted(3.5, 3.5, -3.5, -3.5);
    painter.setPen(QPen(QColor::fromRgba(kGold), 0.8));
    painter.drawRoundedRect(inner, 6, 6);

    // Header band.
    const QRectF band(inner.left() + 6, inner.top() + 6, inner.width() - 12, spec.headerBottom - inner.top() - 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xF4, 0xFA));
    painter.drawRoundedRect(band, 6, 6);
    painter.setPen(QPen(QColor::fromRgba(kGold), 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(band.left() + 10, band.bottom() + 4), QPointF(band.right() - 10, band.bottom() + 4));

    // The cap on the right (where a right-to-left page starts), the names beside it.
    const qreal capSide = band.height() * 0.86;
    const QRectF cap(band.right() - 8 - capSide, band.center().y() - capSide / 2, capSide, capSide);
    emblem.render(&painter, cap);
    const QRectF names(band.left() + 12, band.top(), cap.left() - 10 - band.left() - 12, band.height());
    QFont arabic(family);
    arabic.setWeight(QFont::Bold);
    arabic = fitted(arabic, u"مدارس الدوفران"_s, names.width() * 0.62, int(band.height() * 0.34));
    painter.setFont(arabic);
    painter.setPen(QColor::fromRgba(kNavy));
    painter.setLayoutDirection(Qt::RightToLeft);
    const QRectF upper(names.left(), names.top(), names.width(), names.height() * 0.58);
    painter.drawText(upper, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, u"مدارس الدوفران"_s);
    QFont latin(family);
    latin.setWeight(QFont::Bold);
    latin.setLetterSpacing(QFont::PercentageSpacing, 112);
    latin.setPixelSize(std::max(6, int(band.height() * 0.16)));
    painter.setFont(latin);
    painter.setPen(QColor::fromRgba(kBlue));
    painter.setLayoutDirection(Qt::LeftToRight);
    const QRectF lower(names.left(), upper.bottom() + 2, names.width(), names.height() - upper.height() - 2);
    painter.drawText(lower, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, u"AL DOVRANE"_s);

    // Footer rule with a small gold diamond in its middle.
    const qreal footerY = h - spec.footerTop;
    painter.setPen(QPen(QColor::fromRgba(kNavy), 0.9));
    painter.drawLine(QPointF(inner.left() + 14, footerY), QPointF(inner.right() - 14, footerY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kGold));
    const qreal d = 3.2;
    painter.drawPolygon(QPolygonF({QPointF(w / 2, footerY - d), QPointF(w / 2 + d, footerY), QPointF(w / 2, footerY + d),
                                   QPointF(w / 2 - d, footerY)}));

    if (spec.signatures) {
        QFont label(family);
        label.setPixelSize(int(std::clamp(small * 0.024, 7.0, 11.0)));
        painter.setFont(label);
        painter.setLayoutDirection(Qt::RightToLeft);
        const qreal lineY = footerY - 26;
        const qreal slot = inner.width() * 0.3;
        const QRectF receiver(inner.right() - 18 - slot, lineY, slot, 16);
        const QRectF office(inner.left() + 18, lineY, slot, 16);
        for (const auto &[box, text] : {std::pair{receiver, u"توقيع المستلم"_s}, std::pair{office, u"ختم وتوقيع الإدارة"_s}}) {
            painter.setPen(QPen(QColor(0x94, 0xA3, 0xB8), 0.7, Qt::DotLine));
            painter.drawLine(QPointF(box.left(), box.top() - 2), QPointF(box.right(), box.top() - 2));
            painter.setPen(QColor(0x47, 0x55, 0x69));
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
    painter.end();
    return image;
}

// A soft three-note bell chime (G5, C6, E6), 44.1 kHz mono 16-bit, about 1.6 s.
QByteArray chimeWav()
{
    constexpr int rate = 44100;
    constexpr double seconds = 1.6;
    const int frames = int(rate * seconds);
    struct Note { double start; double frequency; double gain; };
    const Note notes[] = {{0.0, 783.99, 0.9}, {0.16, 1046.50, 0.85}, {0.32, 1318.51, 0.8}};
    std::vector<double> mix(frames, 0.0);
    for (const Note &note : notes) {
        const int first = int(note.start * rate);
        for (int i = first; i < frames; ++i) {
            const double t = double(i - first) / rate;
            const double attack = std::min(1.0, t / 0.008);          // no click at the onset
            const double body = std::exp(-t * 3.2);
            const double shimmer = std::exp(-t * 7.0);
            const double w = 2.0 * std::numbers::pi * note.frequency * t;
            // A bell-like tone: the fundamental, a soft octave and a faint inharmonic partial.
            const double tone = std::sin(w) * body + 0.25 * std::sin(2.0 * w) * shimmer
                + 0.08 * std::sin(2.76 * w) * shimmer;
            mix[i] += note.gain * attack * tone;
        }
    }
    double peak = 0;
    for (double v : mix)
        peak = std::max(peak, std::abs(v));
    const double level = peak > 0 ? 0.42 / peak : 0;                 // soft: peak at about -7.5 dBFS
    const int fadeFrames = int(rate * 0.12);

    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        double v = mix[i] * level;
        if (i > frames - fadeFrames)
            v *= double(frames - i) / fadeFrames;                     // end in silence
        const qint16 sample = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        qToLittleEndian(sample, pcm.data() + i * 2);
    }

    QByteArray wav;
    auto put32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto put16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    put32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);               // PCM
    put16(1);               // mono
    put32(rate);
    put32(rate * 2);        // bytes per second
    put16(2);               // bytes per frame
    put16(16);              // bits per sample
    wav.append("data");
    put32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

// The school car seen from above, its front at the top, on a transparent square: a yellow body
// with a dark outline, tinted windscreen and rear window, roof, mirrors, wheels and lights.
QImage transportCarTop()
{
    const int side = 256;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF body(72, 20, 112, 216);
    const QColor outline(0x1F, 0x29, 0x37);
    const QColor glass(0x1E, 0x3A, 0x5F);

    // Wheels first, half hidden under the body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x11, 0x18, 0x27));
    for (qreal y : {52.0, 170.0})
        for (qreal x : {64.0, 172.0})
            painter.drawRoundedRect(QRectF(x, y, 20, 38), 6, 6);

    // Side mirrors beside the windscreen.
    painter.setBrush(QColor(0xE0, 0xA8, 0x00));
    painter.setPen(QPen(outline, 3));
    painter.drawRoundedRect(QRectF(58, 84, 18, 12), 4, 4);
    painter.drawRoundedRect(QRectF(180, 84, 18, 12), 4, 4);

    // Body with a soft lengthwise shade.
    QLinearGradient paint(body.topLeft(), body.topRight());
    paint.setColorAt(0, QColor(0xF5, 0xB7, 0x00));
    paint.setColorAt(0.5, QColor(0xFF, 0xD4, 0x3B));
    paint.setColorAt(1, QColor(0xF5, 0xB7, 0x00));
    painter.setBrush(paint);
    painter.setPen(QPen(outline, 5));
    painter.drawRoundedRect(body, 34, 30);

    // Windscreen (front) and rear window, as trapezoids.
    painter.setPen(QPen(outline, 3));
    painter.setBrush(glass);
    painter.drawPolygon(QPolygonF({QPointF(84, 98), QPointF(172, 98), QPointF(162, 70), QPointF(94, 70)}));
    painter.drawPolygon(QPolygonF({QPointF(88, 190), QPointF(168, 190), QPointF(160, 212), QPointF(96, 212)}));

    // Roof panel between them, with a sign bar across it.
    painter.setBrush(QColor(0xFF, 0xDD, 0x5C));
    painter.drawRoundedRect(QRectF(86, 104, 84, 80), 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    painter.drawRoundedRect(QRectF(98, 136, 60, 14), 5, 5);

    // Headlights at the front, tail lights at the back.
    painter.setBrush(QColor(0xFF, 0xFF, 0xF0));
    painter.setPen(QPen(outline, 2));
    painter.drawEllipse(QRectF(86, 26, 22, 14));
    painter.drawEllipse(QRectF(148, 26, 22, 14));
    painter.setBrush(QColor(0xDC, 0x26, 0x26));
    painter.drawRoundedRect(QRectF(84, 220, 24, 9), 3, 3);
    painter.drawRoundedRect(QRectF(148, 220, 24, 9), 3, 3);
    painter.end();
    return image;
}

void run(const QString &drawings, const QString &fontFile, const QString &out)
{
    const int fontId = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (fontId < 0 || families.isEmpty())
        throw std::runtime_error(("cannot load font " + fontFile).toStdString());

    const QDir outDir(out);
    if (!outDir.mkpath(u"images"_s) || !outDir.mkpath(u"templates"_s) || !outDir.mkpath(u"audio"_s))
        throw std::runtime_error(("cannot create " + out).toStdString());
    const QDir in(drawings);

    QSvgRenderer emblem;
    openDrawing(emblem, in.filePath(u"al_dovrane_cap.svg"_s));
    save(render(emblem, QSize(512, 512)), outDir.filePath(u"images/al_dovrane_cap_transparent.png"_s));
    save(fullLogo(emblem, families.first()), outDir.filePath(u"images/al_dovrane_original_full.png"_s));
    save(framedLogo(emblem), outDir.filePath(u"images/al_dovrane_logo.png"_s));
    save(developerLogo(), outDir.filePath(u"images/orbenza_logo.jpg"_s));
    // A4 letter, and the two A5 receipt sheets; each header band sits inside the top margin of the
    // documents printed on it (145, 112 and 82 points).
    save(letterhead(emblem, families.first(), {{595.2756, 841.8898}, 16, 124, 40, false}),
         outDir.filePath(u"images/official_letter_background.png"_s));
    save(letterhead(emblem, families.first(), {{419.5276, 595.2756}, 10, 96, 18, true}),
         outDir.filePath(u"templates/AL_DOVRANE_A5_PORTRAIT_TEMPLATE.png"_s));
    save(letterhead(emblem, families.first(), {{595.2756, 419.5276}, 9, 70, 14, true}),
         outDir.filePath(u"templates/AL_DOVRANE_A5_LANDSCAPE_TEMPLATE.png"_s));

    QSvgRenderer icon;
    openDrawing(icon, in.filePath(u"dovrane_app_icon.svg"_s));
    save(render(icon, QSize(512, 512)), outDir.filePath(u"images/dovrane_app_icon.png"_s));
    for (int n : {16, 24, 32, 48, 64, 128, 256})
        save(render(icon, QSize(n, n)), outDir.filePath(u"images/app_icon_%1.png"_s.arg(n)));

    QSaveFile sound(outDir.filePath(u"audio/startup.wav"_s));
    if (!sound.open(QIODevice::WriteOnly) || sound.write(chimeWav()) < 0 || !sound.commit())
        throw std::runtime_error(("cannot write the start-up sound in " + out).toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 3 && args.at(1) == u"--transport-car"_s) {
        try {
            save(transportCarTop(), args.at(2));
        } catch (const std::exception &e) {
            qDebug().noquote() << "AssetTool:" << e.what();
            return 1;
        }
        return 0;
    }
    if (args.size() != 4) {
        qDebug().noquote() << "AssetTool:" << "usage: dovrane_asset_tool <drawings> <font file> <output folder>";
        return 2;
    }
    try {
        run(args.at(1), args.at(2), args.at(3));
    } catch (const std::exception &e) {
        qDebug().noquote() << "AssetTool:" << e.what();
        return 1;
    }
    return 0;
}
