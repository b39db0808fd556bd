// The brand widgets and the compiled-in brand assets, offscreen.
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Two rounds give work that was queued by handlers during the first one, such as a new layout
// pass, a chance to run before a test measures or grabs anything.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The widget painted on a transparent ground (no window background).
QImage paintedOnClear(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The flags leave out DrawWindowBackground, which render() includes by default. With it the
    // palette's ground would fill the image and the alpha checks would no longer see the widget's
    // own paint.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A press and release delivered the way the application delivers them, so an ignored press
// travels on to the parent.
void click(QWidget *widget, QPoint at)
{
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // On release the left button is named as the one that changed, while the set of buttons still
    // held down is empty.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Opaque black over its whole area, so any point inside a drawn icon can be compared with the
// exact tint, without regard to a glyph's shape.
QIcon solidIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// Serves as the parent under a widget being tested: a press reaches it only if the child ignored
// it, so the count tells whether the child let the click through.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // Accepting ends the press here, so it does not travel further up.
        event->accept();
    }
};

} // namespace

// ---- compiled-in assets ----------------------------------------------------------------------

struct ImageCase
{
    const char *path;
    // A height of 0 means that the image's height is not fixed, and then the width alone is
    // compared.
    QSize size;
    bool transparentCorner;
};

class BrandResourceImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BrandResourceImages, LoadAtTheirSizeOnTheExpectedGround)
{
    const QString path = QString::fromUtf8(GetParam().path);
    // Existence and decoding are checked apart, so a file left out of the resources is told from
    // one that cannot be read as an image.
    ASSERT_TRUE(QFile::exists(path)) << GetParam().path;
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << GetParam().path;
    if (GetParam().size.height() > 0)
        EXPECT_EQ(image.size(), GetParam().size) << GetParam().path;
    else
        EXPECT_EQ(image.width(), GetParam().size.width()) << GetParam().path;
    EXPECT_TRUE(image.hasAlphaChannel()) << GetParam().path;
    if (GetParam().transparentCorner) {
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << GetParam().path;
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0) << GetParam().path;
    } else {
        // The icon's ground is opaque navy away from its rounded corners.
        const QRgb edge = image.pixel(image.width() / 10, image.height() / 2);
        // The sample sits a tenth of the way in, at half height: (1, 8) in the 16-pixel icon and
        // (51, 256) in the 512-pixel one.
        EXPECT_EQ(qAlpha(edge), 255) << GetParam().path;
        EXPECT_LT(qRed(edge), 60) << GetParam().path;
    }
    // Something is drawn: a fair part of the image is not clear.
    qint64 drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    // At 512 by 512 there are 262144 pixels, so more than 26214 of them must have some alpha. A
    // blank image that has the right size and format fails here.
    EXPECT_GT(drawn, qint64(image.width()) * image.height() / 10) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(BrandAssets, BrandResourceImages, ::testing::Values(
    ImageCase{":/assets/images/al_dovrane_cap_transparent.png", QSize(512, 512), true},
    ImageCase{":/assets/images/al_dovrane_original_full.png", QSize(1200, 0), true},
    ImageCase{":/assets/images/dovrane_app_icon.png", QSize(512, 512), false},
    ImageCase{":/assets/images/app_icon_16.png", QSize(16, 16), false},
    ImageCase{":/assets/images/app_icon_24.png", QSize(24, 24), false},
    ImageCase{":/assets/images/app_icon_32.png", QSize(32, 32), false},
    ImageCase{":/assets/images/app_icon_48.png", QSize(48, 48), false},
    ImageCase{":/assets/images/app_icon_64.png", QSize(64, 64), false},
    ImageCase{":/assets/images/app_icon_128.png", QSize(128, 128), false},
    ImageCase{":/assets/images/app_icon_256.png", QSize(256, 256), false}));

// Reads the header at fixed offsets for the plain layout: 12 bytes of RIFF header, 24 of format
// chunk and 8 of data chunk header, 44 in all before the first sample.
TEST(BrandResourceSound, IsAShortSoftPcmWave)
{
    QFile file(u":/assets/audio/startup.wav"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // Must end the test on failure, because the reads below take raw offsets into the array
    // without a bounds check.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    // The RIFF size leaves out the first 8 bytes, which are the tag and the size field itself.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);   // PCM
    const int channels = qFromLittleEndian<quint16>(wav.constData() + 22);
    const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);  // bits per sample
    // With a 16-byte format body the data chunk starts at 12 + 8 + 16 = 36. A file with an extra
    // chunk in between fails here, and the sample loop relies on there being none.
    ASSERT_EQ(wav.mid(36, 4), "data");
    const quint32 bytes = qFromLittleEndian<quint32>(wav.constData() + 40);
    ASSERT_GT(bytes, 0u);
    ASSERT_EQ(bytes, quint32(wav.size() - 44));
    // Each sample takes 2 bytes per channel, so one channel at 44100 samples a second with 88200
    // bytes would last exactly 1 second.
    const double seconds = double(bytes) / (2.0 * channels * rate);
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    int peak = 0;
    // Steps from sample to sample after the header, and the test on i + 1 keeps a read from
    // running past the end. Samples are widened to int before abs because the positive of -32768
    // does not fit in 16 bits.
    for (quint32 i = 44; i + 1 < quint32(wav.size()); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
    EXPECT_GT(peak, 3000);       // audible
    EXPECT_LT(peak, 24000);      // and soft, never clipping
}

// ---- role header -----------------------------------------------------------------------------

class BrandRoleHeader : public ::testing::Test
{
protected:
    std::unique_ptr<DovraneRoleHeader> make(const QString &name, const QString &description, QWidget *leading = nullptr)
    {
        auto header = std::make_unique<DovraneRoleHeader>(name, u"مدير المدرسة"_s, description, solidIcon(), leading);
        // The direction is set explicitly because the tests compare left and right positions,
        // which must not depend on the application's default.
        header->setLayoutDirection(Qt::RightToLeft);
        // The header is shown on its own with no parent layout to size it, so its height is asked
        // for the chosen width of 360.
        header->resize(360, header->heightForWidth(360));
        header->show();
        settle();
        return header;
    }
};

TEST_F(BrandRoleHeader, EmptyOrBlankDescriptionShowsNothingBelowTheRoleTitle)
{
    // A null text, blanks alone, and a mix of tab, line break and blanks must all count as no
    // description.
    for (const QString &description : {QString(), u"   "_s, u" \t\n "_s}) {
        auto header = make(u"سارة"_s, description);
        // findChild returns hidden children too, so a null result means the label was never made,
        // not merely hidden.
        EXPECT_EQ(header->findChild<QLabel *>(u"roleHeaderDescription"_s), nullptr);
        ASSERT_NE(header->findChild<QLabel *>(u"roleHeaderName"_s), nullptr);
        ASSERT_NE(header->findChild<QLabel *>(u"roleHeaderRoleTitle"_s), nullptr);
    }
    auto withDescription = make(u"سارة"_s, u"متابعة الصفوف"_s);
    auto *label = withDescription->findChild<QLabel *>(u"roleHeaderDescription"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(withDescription->shownDescription(), u"متابعة الصفوف"_s);
}

TEST_F(BrandRoleHeader, LongNameIsCutAfterTheSecondLineWithAnEllipsis)
{
    const QString longName = u"عبد الرحمن محمد عبد الله إبراهيم الأحمد عبد الكريم الحسن العلي الدوسري الشمري"_s;
    auto header = make(longName, QString());
    const QString shown = header->shownName();
    EXPECT_TRUE(shown.startsWith(u"أهلاً "_s)) << shown.toStdString();
    // One line break means exactly two lines, and the ellipsis checked next must close the second.
    EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"\u2026"_s)) << shown.toStdString();
    EXPECT_LT(QString(shown).remove(u'\n').remove(u' ').size(), longName.size());

    // The label is no taller than two lines and lies inside the header.
    auto *label = header->findChild<QLabel *>(u"roleHeaderName"_s);
    ASSERT_NE(label, nullptr);
    // The 2 extra pixels leave room for rounding, far less than a third line would need.
    EXPECT_LE(label->height(), 2 * QFontMetrics(label->font()).lineSpacing() + 2);
    EXPECT_TRUE(header->rect().contains(label->geometry()));

    auto shortHeader = make(u"سارة"_s, QString());
    // A name that fits is shown whole behind the greeting, with neither line break nor ellipsis.
    EXPECT_EQ(shortHeader->shownName(), u"أهلاً سارة"_s);
}

TEST_F(BrandRoleHeader, LeadingElementTakesThePlaceOfTheIconBox)
{
    auto plain = make(u"سارة"_s, QString());
    auto *box = plain->findChild<QWidget *>(u"roleHeaderIconBox"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // Right to left: the icon box starts the row at the right, the texts follow to its left.
    auto *name = plain->findChild<QLabel *>(u"roleHeaderName"_s);
    // A larger left coordinate lies further to the right, which is where a right-to-left row
    // begins.
    EXPECT_GT(box->geometry().left(), name->geometry().left());

    auto *photo = new QLabel(u"photo"_s);
    photo->setFixedSize(58, 58);
    auto withLeading = make(u"سارة"_s, QString(), photo);
    EXPECT_EQ(withLeading->findChild<QWidget *>(u"roleHeaderIconBox"_s), nullptr);
    // The widget was created without a parent, so being a descendant now shows that the header
    // took it in.
    EXPECT_TRUE(withLeading->isAncestorOf(photo));
    EXPECT_TRUE(photo->isVisible());
    EXPECT_GT(photo->geometry().left(), withLeading->findChild<QLabel *>(u"roleHeaderName"_s)->geometry().left());
}

// ---- screen background -----------------------------------------------------------------------

struct BackgroundCase
{
    int width;
    qreal factor;
    qreal side;
};

class BrandScreenBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(BrandScreenBackground, EmblemFollowsTheWidthWithinItsLimits)
{
    auto *child = new QLabel(u"content"_s);
    DovraneScreenBackground background(child, 0.035, GetParam().factor);
    background.resize(GetParam().width, 700);
    background.show();
    settle();
    const QRectF emblem = background.emblemRect();
    EXPECT_DOUBLE_EQ(emblem.width(), GetParam().side);
    EXPECT_DOUBLE_EQ(emblem.height(), GetParam().side);
    // The emblem is centred in both directions; with the height fixed at 700 its centre is at 350
    // whatever the width.
    EXPECT_DOUBLE_EQ(emblem.center().x(), GetParam().width / 2.0);
    EXPECT_DOUBLE_EQ(emblem.center().y(), 350.0);
    // The child fills the screen above the ground.
    EXPECT_EQ(child->geometry(), background.rect());
}

// One case for each branch of the size rule: 200 * 0.9 = 180 is raised to 240, 500 * 0.8 = 400 is
// used as it is, and 1440 * 0.92 = 1324.8 is cut to 620.
INSTANTIATE_TEST_SUITE_P(BrandWidths, BrandScreenBackground, ::testing::Values(
    BackgroundCase{200, 0.9, 240},
    BackgroundCase{500, 0.8, 400},
    BackgroundCase{1440, 0.92, 620}));

// ---- watermark card --------------------------------------------------------------------------

struct BorderCase
{
    // Left empty, it asks the card for its default border colour. The expected colour is written
    // with alpha first, then red, green and blue.
    std::optional<QColor> given;
    QRgb drawn;
};

class BrandWatermarkCardBorder : public ::testing::TestWithParam<BorderCase> {};

TEST_P(BrandWatermarkCardBorder, IsDrawnInTheGivenColourOrTheDefault)
{
    QWidget host;
    host.resize(280, 160);
    auto *card = new DovraneWatermarkCard(new QLabel(u"x"_s), QMargins(16, 16, 16, 16), Qt::white, GetParam().given,
                                          24, {}, 0.035, 112, &host);
    // The card covers x 20 to 259 and y 20 to 139 of the host. The edge samples below sit halfway
    // along the top and left sides, clear of the corners rounded by 24, where the border would be
    // curved and blended.
    card->setGeometry(20, 20, 240, 120);
    host.show();
    settle();
    const QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixel(140, 20), GetParam().drawn);    // top edge
    EXPECT_EQ(image.pixel(20, 80), GetParam().drawn);     // left edge
    EXPECT_EQ(image.pixel(140, 80), QColor(Qt::white).rgba());
    // Clipped to the radius: the very corner shows what lies beneath.
    EXPECT_EQ(image.pixel(20, 20), image.pixel(2, 2));
}

INSTANTIATE_TEST_SUITE_P(BrandColours, BrandWatermarkCardBorder, ::testing::Values(
    BorderCase{std::nullopt, 0xFFE4EAF0},
    BorderCase{QColor(0xFF, 0x00, 0x00), 0xFFFF0000}));

TEST(BrandWatermarkCard, TapActionRunsOnClickWithPressFeedback)
{
    // Must still be at 0 after the tap, since a tappable card keeps the press to itself.
    PressCounter parent;
    int taps = 0;
    auto *card = new DovraneWatermarkCard(new QLabel(u"x"_s), QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 24,
                                          [&taps] { ++taps; }, 0.035, 112, &parent);
    card->setGeometry(10, 10, 200, 100);
    parent.resize(220, 120);
    parent.show();
    settle();

    const QPoint centre(100, 50);
    const QPointF global = card->mapToGlobal(QPointF(centre));
    // The press and release are sent one by one instead of through click(), so that the state
    // between them can be checked: feedback is already visible, but the action has not run yet.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &press);
    EXPECT_TRUE(card->isRippleVisible());
    EXPECT_EQ(taps, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card, &release);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(parent.presses, 0);

    // A click on the child's text reaches the card too.
    click(card->child(), QPoint(2, 2));
    EXPECT_EQ(taps, 2);
}

TEST(BrandWatermarkCard, PressFeedbackStaysInsideTheRoundedCorners)
{
    PressCounter parent;
    // The action does nothing but has to be there: a card without one gives no press feedback.
    auto *card = new DovraneWatermarkCard(new QLabel(u"x"_s), QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 24,
                                          [] {}, 0.035, 112, &parent);
    card->setGeometry(10, 10, 200, 100);
    parent.resize(220, 120);
    parent.show();
    settle();
    const QImage before = parent.grab().toImage();

    // Pressing close to the corner makes the feedback start where it could spill over the rounded
    // edge.
    const QPoint corner(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(corner), card->mapToGlobal(QPointF(corner)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &press);
    const QImage pressed = parent.grab().toImage();
    // The added 10 turns card coordinates into the parent's. With radius 24 the corner's circle is
    // centred at (24, 24): (14, 14) is about 14 away from it and so inside, while (3, 3) is about
    // 30 away and so cut off.
    EXPECT_NE(pressed.pixel(10 + 14, 10 + 14), before.pixel(10 + 14, 10 + 14));   // tinted inside
    EXPECT_EQ(pressed.pixel(10 + 3, 10 + 3), before.pixel(10 + 3, 10 + 3));               // the cut corner is not
}

TEST(BrandWatermarkCard, WithoutTapActionLeavesClicksToTheWidgetBeneath)
{
    PressCounter parent;
    auto *card = new DovraneWatermarkCard(new QLabel(u"x"_s), QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 24,
                                          {}, 0.035, 112, &parent);
    card->setGeometry(10, 10, 200, 100);
    parent.resize(220, 120);
    parent.show();
    settle();

    click(card, QPoint(100, 50));
    EXPECT_FALSE(card->isRippleVisible());
    // The card leaves the press unaccepted, so Qt passes it on to the parent, which counts it
    // once.
    EXPECT_EQ(parent.presses, 1);
    EXPECT_FALSE(card->isTappable());
}

TEST(BrandProCard, TapOnTheTitleRunsTheAction)
{
    int taps = 0;
    ProCard card(solidIcon(), u"الطلاب"_s, u"إدارة سجلات الطلاب"_s, [&taps] { ++taps; });
    card.setLayoutDirection(Qt::RightToLeft);
    card.resize(360, card.sizeHint().height());
    card.show();
    settle();
    auto *title = card.findChild<QLabel *>(u"proCardTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"الطلاب"_s);
    // Sent to the label and not to the card, so the action runs only if the press and release find
    // their way up from the title.
    click(title, QPoint(2, 2));
    EXPECT_EQ(taps, 1);
    // Right to left: the avatar at the right, the chevron at the left.
    auto *avatar = card.findChild<QWidget *>(u"proCardAvatar"_s);
    auto *chevron = card.findChild<QWidget *>(u"proCardChevron"_s);
    ASSERT_TRUE(avatar && chevron);
    // Both positions are mapped to the card first, because x values relative to different parents
    // could not be compared.
    EXPECT_GT(avatar->mapTo(&card, QPoint()).x(), chevron->mapTo(&card, QPoint()).x());
}

// ---- icon badge ------------------------------------------------------------------------------

class BrandIconBadge : public ::testing::TestWithParam<int> {};

TEST_P(BrandIconBadge, TintedBoxWithTheIconAtJustOverHalfTheSize)
{
    const qreal size = GetParam();
    const QColor colour(0x15, 0x5F, 0xA0);
    DovraneIconBadge badge(solidIcon(), colour, size);
    // For size 50 the radius is 17, and the icon is 27 wide and centred at 25, so it spans 11.5 to
    // 38.5.
    EXPECT_DOUBLE_EQ(badge.cornerRadius(), 0.34 * size);
    const QRectF icon = badge.iconRect();
    EXPECT_NEAR(icon.width(), 0.54 * size, 1e-9);
    EXPECT_NEAR(icon.center().x(), size / 2, 1e-9);
    EXPECT_NEAR(icon.center().y(), size / 2, 1e-9);

    badge.show();
    settle();
    const QImage image = paintedOnClear(&badge);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                           // rounded corner
    // At size 50 this is (25, 2), well above the icon's top at 11.5, so it shows the tinted box
    // alone.
    const QRgb ground = image.pixel(int(size / 2), 2);                 // between the edge and the icon
    // A tenth of full opacity is 25.5, and the tolerance of 3 allows for rounding when the tint is
    // painted.
    EXPECT_NEAR(qAlpha(ground), 0.10 * 255, 3);
    const QRgb glyph = image.pixel(int(size / 2), int(size / 2));      // the icon, in the colour
    EXPECT_EQ(glyph, colour.rgba());
    // At size 50 the right edge 38.5 is rounded up to 39 and moved one further to 40, past any
    // softened edge pixels. Seeing the plain tint there proves that the icon ends where iconRect
    // says.
    const int iconEdge = int(std::ceil(icon.right())) + 1;             // just outside the icon
    EXPECT_NEAR(qAlpha(image.pixel(iconEdge, int(size / 2))), 0.10 * 255, 3);
}

INSTANTIATE_TEST_SUITE_P(BrandSizes, BrandIconBadge, ::testing::Values(38, 50, 54));

TEST(BrandWatermark, SitsAtTheBottomLeftAndLetsClicksThrough)
{
    PressCounter parent;
    auto *mark = new DovraneWatermark(0.075, 190, Qt::AlignBottom | Qt::AlignLeft, &parent);
    parent.setLayoutDirection(Qt::RightToLeft);
    parent.resize(400, 300);
    mark->setGeometry(parent.rect());
    parent.show();
    settle();
    // The square of 190 rests on the bottom of the 300-pixel parent, so its top is at 300 - 190 =
    // 110. It stays at x 0 even though the parent runs right to left, so the left alignment is not
    // mirrored.
    EXPECT_EQ(mark->emblemRect(), QRectF(0, 110, 190, 190));
    // A click on the emblem goes to the widget under it.
    QWidget *hit = parent.childAt(50, 200);
    // The point (50, 200) lies inside the emblem. childAt names a child or nothing, so null means
    // that the parent itself would get the click although the mark covers it completely.
    EXPECT_EQ(hit, nullptr);
    EXPECT_FALSE(DovraneWatermark::emblem().isNull());
}
