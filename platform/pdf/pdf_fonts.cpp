#include "pdf_fonts.h"

#include "pdf_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

const QString kRegularFile = u"NotoNaskhArabic-Regular.ttf"_s;
const QString kBoldFile = u"NotoNaskhArabic-Bold.ttf"_s;

QMutex g_mutex;
QString g_family; // empty until both faces are loaded

} // namespace

QStringList NorvoPdfFonts::searchFolders()
{
    QStringList folders;
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << appDir + u"/assets/fonts"_s << appDir + u"/../assets/fonts"_s;
    }
#ifdef NORVO_BUILD_FONTS_DIR
    folders << QString::fromUtf8(NORVO_BUILD_FONTS_DIR);
#endif
    folders << u"/usr/share/fonts/truetype/noto"_s;
    return folders;
}

void NorvoPdfFonts::ensureLoaded()
{
    QMutexLocker lock(&g_mutex);
    if (!g_family.isEmpty())
        return;
    for (const QString &folder : searchFolders()) {
        const QDir dir(folder);
        if (!QFileInfo::exists(dir.filePath(kRegularFile)) || !QFileInfo::exists(dir.filePath(kBoldFile)))
            continue;
        const int regular = QFontDatabase::addApplicationFont(dir.filePath(kRegularFile));
        const int bold = QFontDatabase::addApplicationFont(dir.filePath(kBoldFile));
        if (regular < 0 || bold < 0) {
            qDebug().noquote() << "PdfFonts:" << "unreadable font files in" << folder;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        if (families.isEmpty())
            continue;
        g_family = families.first();
        return;
    }
    throw NorvoPdfError(u"تعذر تحميل خطوط PDF"_s);
}

QString NorvoPdfFonts::family()
{
    ensureLoaded();
    QMutexLocker lock(&g_mutex);
    return g_family;
}

QFont NorvoPdfFonts::font(double size, bool bold)
{
    QFont font(family());
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Outlines go into the PDF; hinting for the screen would only skew the advances.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont NorvoPdfFonts::font(const NorvoPdfTextStyle &style)
{
    QFont f = font(style.size, style.bold);
    f.setStrikeOut(style.strikeOut);
    return f;
}
