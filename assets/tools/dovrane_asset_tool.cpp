// Build-time tool: renders the brand drawings to PNG and synthesises the start-up chime.
//   dovrane_asset_tool <drawings folder> <latin/arabic font file> <output folder>
// Writes <output>/images/*.png and <output>/audio/startup.wav. Runs on the offscreen platform.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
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

void run(const QString &drawings, const QString &fontFile, const QString &out)
{
    const int fontId = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (fontId < 0 || families.isEmpty())
        throw std::runtime_error(("cannot load font " + fontFile).toStdString());

    const QDir outDir(out);
    if (!outDir.mkpath(u"images"_s) || !outDir.mkpath(u"audio"_s))
        throw std::runtime_error(("cannot create " + out).toStdString());
    const QDir in(drawings);

    QSvgRenderer emblem;
    openDrawing(emblem, in.filePath(u"al_dovrane_cap.svg"_s));
    save(render(emblem, QSize(512, 512)), outDir.filePath(u"images/al_dovrane_cap_transparent.png"_s));
    save(fullLogo(emblem, families.first()), outDir.filePath(u"images/al_dovrane_original_full.png"_s));
    save(framedLogo(emblem), outDir.filePath(u"images/al_dovrane_logo.png"_s));
    save(developerLogo(), outDir.filePath(u"images/orbenza_logo.jpg"_s));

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
