// The UI kit's shared pieces: font scaling, reading typed numbers, text boxes set up for Arabic.
#include "ui/norvo_widget_kit.h"

#include <QFont>
#include <QMessageLogContext>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects Qt's warnings while alive.
class WarningCapture
{
public:
    WarningCapture() { s_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            messages() << message;
    }
    static inline QtMessageHandler s_previous = nullptr;
};

struct FontCase {
    const char *name;
    int pixelSize;      // 0: the font is sized in points
    qreal pointSize;
    qreal scale;
    int expectedPixels; // 0: expect a point size
    qreal expectedPoints;
};

class FontScaling : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontScaling, EnlargesPixelAndPointSizedFontsWithoutWarnings)
{
    const FontCase c = GetParam();
    QFont font(u"Noto Naskh Arabic"_s);
    if (c.pixelSize > 0)
        font.setPixelSize(c.pixelSize);
    else
        font.setPointSizeF(c.pointSize);
    WarningCapture::messages().clear();
    QFont scaled;
    QFont bold;
    {
        WarningCapture capture;
        scaled = NorvoWidgetKit::scaled(font, c.scale);
        bold = NorvoWidgetKit::bold(font, c.scale);
    }
    EXPECT_TRUE(WarningCapture::messages().isEmpty()) << WarningCapture::messages().join(u'\n').toStdString();
    for (const QFont &result : {scaled, bold}) {
        if (c.expectedPixels > 0) {
            EXPECT_EQ(result.pixelSize(), c.expectedPixels) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(result.pointSizeF(), c.expectedPoints) << c.name;
        }
    }
    EXPECT_TRUE(bold.bold()) << c.name;
    EXPECT_FALSE(scaled.bold()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontScaling, ::testing::Values(
    FontCase{"pixels", 15, 0, 1.2, 18, 0},
    FontCase{"pixelsRoundedToTheNearest", 15, 0, 1.15, 17, 0},
    FontCase{"pixelsUnchanged", 15, 0, 1.0, 15, 0},
    FontCase{"points", 0, 12, 1.25, 0, 15},
    FontCase{"pointsUnchanged", 0, 10.5, 1.0, 0, 10.5}), [](const auto &info) { return std::string(info.param.name); });

} // namespace
