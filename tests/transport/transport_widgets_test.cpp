// The transport widgets as screens embed them: the feature card's artwork and tap, the photo
// avatars' look by kind, their number badge, and avatars of no one that never ask the backend.
#include "transport/transport_feature_card.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport_accounts_fixture.h"
#include "ui/norvo_image_picker.h"
#include "widget_input.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Turns the event loop by hand until the condition holds, so timers, animations and replies can
// run while a test waits. The condition is read before the deadline, so one that already holds
// returns at once, and one that comes true in the last round of events still counts. After hangMs,
// 20 seconds unless told otherwise, the answer is false and the caller's assertion reports the
// hang.
bool widgetsWaitUntil(const std::function<bool()> &condition, int hangMs = 20000)
{
    QDeadlineTimer deadline(hangMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Whether two colours agree within a small rounding of the painter.
bool widgetsNear(QRgb drawn, QColor expected, int tolerance = 3)
{
    // Alpha is not compared. A pixel nobody painted reads as 0, which agrees with black, so
    // transparency has to be checked separately with qAlpha.
    return qAbs(qRed(drawn) - expected.red()) <= tolerance && qAbs(qGreen(drawn) - expected.green()) <= tolerance
           && qAbs(qBlue(drawn) - expected.blue()) <= tolerance;
}

// Paints the widget into an image of its own size, so image pixels and widget coordinates are the
// same. DrawChildren is passed without DrawWindowBackground, and the image starts transparent, so
// a spot the widget leaves unpainted keeps alpha 0 instead of taking the window's colour.
QImage widgetsDrawn(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A fallback icon that fills its whole square: where it is drawn, it is seen.
QIcon widgetsSquareIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// ---------------------------------------------------------------------------------------------
// The feature card.

class TransportFeatureCardLook : public ::testing::TestWithParam<bool>
{
};

TEST_P(TransportFeatureCardLook, TapsWhetherActiveOrNotAndPaintsTheBusYellowOnlyWhenActive)
{
    const bool active = GetParam();
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(640, 200);
    auto *layout = new QHBoxLayout(&window);
    int taps = 0;
    // Adding the card to the window's layout below makes the window its parent, which then deletes
    // it.
    auto *card = new TransportFeatureCard(u"النقل المدرسي"_s, u"تابع الحافلة"_s, active, [&taps] { ++taps; });
    layout->addWidget(card);
    window.show();
    // Both the entrance and the bus's slide have run to their end.
    ASSERT_TRUE(widgetsWaitUntil([&] {
        return card->entranceProgress() == 1.0 && card->busOffset() == TransportFeatureCard::busSlide;
    }));

    tap(card);
    EXPECT_EQ(taps, 1);

    const QImage drawn = widgetsDrawn(card);
    // busRect is the bus's place before the slide, so the offset is added to find where it rests
    // now. toAlignedRect rounds outwards and keeps edge pixels that are only partly covered.
    const QRect bus = card->busRect().translated(card->busOffset(), 0).toAlignedRect();
    int yellow = 0;
    // QRect's bottom and right are the last pixels inside it, hence the <= in both loops. The
    // tolerance of 12 per channel also counts pixels slightly blended at the edges of the shape.
    for (int y = bus.top(); y <= bus.bottom(); ++y)
        for (int x = bus.left(); x <= bus.right(); ++x)
            yellow += widgetsNear(drawn.pixel(x, y), QColor::fromRgb(TransportFeatureCard::activeBus), 12) ? 1 : 0;
    // The active bound only asks for a clear patch of yellow, not an exact area, so small changes
    // in the bus's outline do not break it. The inactive card may not have a single such pixel.
    if (active)
        EXPECT_GT(yellow, 100);
    else
        EXPECT_EQ(yellow, 0);
    // The card's own ground is the dark-blue gradient at full strength either way.
    const QColor middle = drawn.pixel(card->width() / 2, 8);
    EXPECT_LT(middle.red(), 40);
    EXPECT_GT(middle.blue(), 70);
    EXPECT_EQ(middle.alpha(), 255);
}

// The generator replaces the plain index, so results read States/...Active and States/...Inactive.
INSTANTIATE_TEST_SUITE_P(States, TransportFeatureCardLook, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "Active" : "Inactive"); });

// ---------------------------------------------------------------------------------------------
// The avatars' look by kind.

struct AvatarKindCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // Handed to the avatar exactly as written, padding and capitals included, since tidying it is
    // the avatar's job.
    QString kind;
    bool driverStyle;
};

class TransportAvatarKinds : public ::testing::TestWithParam<AvatarKindCase>
{
};

TEST_P(TransportAvatarKinds, PickTheirStyleFromTheTrimmedLowerCasedKind)
{
    const AvatarKindCase &c = GetParam();
    // These are the expected colours, written out as 0xAARRGGBB and not taken from the avatar, so
    // a changed palette shows as a failure.
    const QColor glyph(c.driverStyle ? 0xFFEA580C : 0xFF475569);
    const QColor ground(c.driverStyle ? 0xFFFFF7ED : 0xFFF8FAFC);
    const QColor border(c.driverStyle ? 0xFFFED7AA : 0xFFE2E8F0);

    // No one's picture: nothing to wait for, the fallback is what is drawn.
    TransportLocalPhotoAvatar avatar(c.kind, QString(), u"سالم"_s, widgetsSquareIcon(), 24);
    EXPECT_EQ(avatar.showsDriverFallback(), c.driverStyle);
    EXPECT_EQ(avatar.fallbackColour(), glyph);
    EXPECT_EQ(avatar.fallbackGround(), ground);
    EXPECT_EQ(avatar.borderColour(), border);
    // With a radius of 24 the circle is 48 pixels wide. Going down the middle column, y 0 is the
    // border, y 5 the ground between border and icon, and y 24 the icon at the centre.
    const QImage drawn = widgetsDrawn(&avatar);
    EXPECT_TRUE(widgetsNear(drawn.pixel(24, 0), border)) << QColor(drawn.pixel(24, 0)).name().toStdString();
    EXPECT_TRUE(widgetsNear(drawn.pixel(24, 5), ground));
    EXPECT_TRUE(widgetsNear(drawn.pixel(24, 24), glyph));
    // The square fallback fills its box's corner; the bus of the drivers, drawn in its place,
    // leaves that corner to the ground.
    EXPECT_TRUE(widgetsNear(drawn.pixel(14, 14), c.driverStyle ? ground : glyph));

    // The numbered avatar: its badge in the glyph's colour, reaching past the circle.
    TransportNumberedPhotoAvatar numbered(c.kind, QString(), u"سالم"_s, widgetsSquareIcon(), 1, 24);
    EXPECT_EQ(numbered.badgeColour(), glyph);
    // The 48 pixel circle gains 4 pixels for the badge's overhang, giving 52. The badge is 20 wide
    // and sits in the bottom left corner, so its top is at 52 - 20 = 32.
    EXPECT_EQ(numbered.size(), QSize(52, 52));
    EXPECT_EQ(numbered.badgeRect(), QRectF(0, 32, 20, 20));
    const QImage withBadge = widgetsDrawn(&numbered);
    // The point (4, 42) is at half the badge's height, 32 + 10, but near its left side, where the
    // digit in the middle does not cover the badge's colour.
    EXPECT_TRUE(widgetsNear(withBadge.pixel(4, 42), glyph)) << QColor(withBadge.pixel(4, 42)).name().toStdString();
    // The circle itself sits 4 pixels in from the left.
    EXPECT_TRUE(widgetsNear(withBadge.pixel(28, 24), glyph));
    // The top right corner lies outside both circle and badge, so it must stay unpainted.
    EXPECT_EQ(qAlpha(withBadge.pixel(51, 0)), 0);
}

// The driver cases cover a trailing blank, a leading tab with capitals, and a kind that merely
// contains the word, as school_driver does. The others, padded or not, must keep the neutral
// style.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransportAvatarKinds,
    ::testing::Values(AvatarKindCase{"Drivers", u"drivers"_s, true},
                      AvatarKindCase{"CapitalAndBlank", u"Drivers "_s, true},
                      AvatarKindCase{"AllCapitalsPadded", u"\t DRIVERS"_s, true},
                      AvatarKindCase{"NamingADriver", u"school_driver"_s, true},
                      AvatarKindCase{"Students", u"students"_s, false},
                      AvatarKindCase{"StudentsPadded", u" Students "_s, false},
                      AvatarKindCase{"Contractors", u"contractors"_s, false},
                      AvatarKindCase{"Teachers", u"teachers"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransportNumberedAvatarBadge, ShowsLargeNumbersAsPlainDigitsInTheSameCircle)
{
    TransportNumberedPhotoAvatar small(u"students"_s, QString(), u"سالم"_s, widgetsSquareIcon(), 7, 22);
    // Three digits against one at the same radius: the longer number must fit the badge and not
    // widen it.
    TransportNumberedPhotoAvatar large(u"students"_s, QString(), u"سالم"_s, widgetsSquareIcon(), 128, 22);
    EXPECT_EQ(large.badgeRect(), small.badgeRect());
    EXPECT_EQ(large.size(), small.size());
    // White digits are drawn inside the badge.
    const QImage drawn = widgetsDrawn(&large);
    // The inset of 3 pixels a side keeps the badge's rim out of the count, so what is found comes
    // from the digits.
    const QRect badge = large.badgeRect().toAlignedRect().adjusted(3, 3, -3, -3);
    // A tolerance of 40 takes in channels from 215 up, because thin digits are mostly smoothed
    // edges and few of their pixels are pure white.
    int white = 0;
    for (int y = badge.top(); y <= badge.bottom(); ++y)
        for (int x = badge.left(); x <= badge.right(); ++x)
            white += widgetsNear(drawn.pixel(x, y), Qt::white, 40) ? 1 : 0;
    EXPECT_GT(white, 6);
}

// ---------------------------------------------------------------------------------------------
// Avatars against the stand-in.

class TransportAvatarRequests : public TransportAccountsTest
{
protected:
    // The account is signed in before any avatar exists, so an avatar that asks for nothing does
    // so because of its empty id and not for want of a session. The window needs its layout here,
    // since showLoaded adds to it.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        signInAs(makeAccount(u"widgets_student"_s,
                             {{u"role"_s, u"student"_s}, {u"studentId"_s, u"st-w"_s}, {u"schoolId"_s, u"sch1"_s}}));
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        new QHBoxLayout(window.get());
        window->show();
    }
    // The chooser is shared by the whole process and may hold a lambda that refers to a finished
    // test's locals, so it is cleared first. The window goes before the base fixture, and
    // deletions posted with deleteLater are delivered by hand because no event loop runs between
    // tests.
    void TearDown() override
    {
        NorvoImagePicker::setFileChooser({});
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TransportAccountsTest::TearDown();
    }

    // Builds an avatar of type A, which must derive from TransportLocalPhotoAvatar, and returns it
    // once photoLoaded has been emitted. The signal is connected only after construction, so this
    // counts on it being emitted later. The window owns the result, which is valid until TearDown.
    template <typename A, typename... Args>
    A *showLoaded(Args &&...args)
    {
        auto *avatar = new A(std::forward<Args>(args)...);
        bool loaded = false;
        QObject::connect(avatar, &TransportLocalPhotoAvatar::photoLoaded, avatar, [&loaded] { loaded = true; });
        window->layout()->addWidget(avatar);
        avatar->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function must
        // return the avatar.
        EXPECT_TRUE(widgetsWaitUntil([&] { return loaded; }));
        return avatar;
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(TransportAvatarRequests, AnAvatarOfNoOneShowsTheFallbackWithoutAskingTheBackend)
{
    const QString function = u"/functions/v1/profile-photo"_s;
    // The one armed failure is still there after the avatars are shown: none of them called.
    StandIn::failNext(function, 1, 503, "POST");
    auto *empty = showLoaded<TransportLocalPhotoAvatar>(u"students"_s, QString(), u"سالم"_s,
                                                         TransportNumberedPhotoAvatar::personIcon(), 24.0);
    // An id of three blanks has to count as no one, just like the empty one above.
    auto *blank = showLoaded<TransportNumberedPhotoAvatar>(u"drivers"_s, u"   "_s, u"سالم"_s,
                                                            TransportNumberedPhotoAvatar::personIcon(), 2, 22.0);
    EXPECT_TRUE(empty->photo().isNull());
    EXPECT_TRUE(blank->photo().isNull());
    const QByteArray token =
        StandIn::signIn(email(u"widgets_student"_s), kPassword).value(u"access_token"_s).toString().toUtf8();
    // The probe asks the same function directly. A 503 means it met the armed failure itself; had
    // an avatar posted first, that single failure would have been spent.
    const auto probe = StandIn::postJson(function, QJsonObject{{u"action"_s, u"get"_s}, {u"kind"_s, u"students"_s},
                                                               {u"id"_s, u"probe"_s}, {u"variant"_s, u"profile"_s}},
                                         token);
    EXPECT_EQ(probe.status, 503);
}

TEST_F(TransportAvatarRequests, ATapActionWinsOverPickingAndWithNeitherTapsDoNothing)
{
    int chooserCalls = 0;
    // Counts the call and returns an empty path, so no real file dialog can open and block the
    // test.
    NorvoImagePicker::setFileChooser([&chooserCalls](QWidget *) {
        ++chooserCalls;
        return QString();
    });
    int taps = 0;
    // This avatar gets both the flag and a tap action, while the next one leaves both at their
    // defaults.
    auto *both = showLoaded<TransportNumberedPhotoAvatar>(u"students"_s, QString(), u"سالم"_s,
                                                           TransportNumberedPhotoAvatar::personIcon(), 1, 24.0, true,
                                                           [&taps] { ++taps; });
    auto *neither = showLoaded<TransportNumberedPhotoAvatar>(u"students"_s, QString(), u"سالم"_s,
                                                              TransportNumberedPhotoAvatar::personIcon(), 2, 24.0);
    tap(both);
    // The badge reaches past the circle, so it is clicked on its own to show that it belongs to
    // the tappable area. With the tap above, that makes the two expected below.
    QTest::mouseClick(both, Qt::LeftButton, {}, both->badgeRect().center().toPoint());
    tap(neither);
    // Lets anything a tap has queued run before the counts are read, so a late chooser call would
    // still be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(chooserCalls, 0);
}

} // namespace
