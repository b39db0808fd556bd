/*
 * Draws a scrolling page of app and developer credits, with most of its graphics painted by small
 * widgets local to this file. Two animations drive it: a looping one moves and lights the upper
 * logo, and a single-run one feeds setEntrance, which clears a veil over the content while the
 * column slides up. The constructor makes the animations first, since buildContent hands the
 * looping one to the logo, and calls setEntrance only after buildContent has made the veil and the
 * column. Showing the page starts the animations and hiding it stops the loop.
 */
#include "pages/about_page.h"

#include "app_settings.h"
#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

const QString AboutPage::logoImagePath = u":/assets/images/al_dovrane_logo.png"_s;
const QString AboutPage::developerLogoPath = u":/assets/images/orbenza_logo.jpg"_s;

namespace {

constexpr QRgb warmBackground = 0xFFFBF7EE;
constexpr QRgb cream = 0xFFFFF6E0;
constexpr QRgb darkGold = 0xFFA8842F;
constexpr QRgb lightGold = 0xFFE6CB84;

constexpr qreal frameSide = 196;
constexpr qreal frameRadius = 48;
constexpr qreal borderWidth = 2.2;
constexpr qreal imageInset = 14;
// Room around the frame for the float and the widest glow.
constexpr qreal logoMargin = 44;

// Blends each channel in a straight line, so t = 0 gives a, 1 gives b and 0.5 the midpoint. Alpha
// is not blended: the result is opaque. Keep t within 0..1, because fromRgbF expects channels in
// that range.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// A failed load leaves the pixmap null instead of raising an error; both logos test isNull to
// choose between the image and their drawn substitute.
QPixmap loaded(const QString &path)
{
    QPixmap pixmap;
    pixmap.load(path);
    return pixmap;
}

// Scales the image until it fills the box in both directions and centres it, so the longer side
// sticks out. A 200 x 100 image in a box of 168 becomes 336 x 168 and overhangs by 84 on the left
// and right. The caller must set a clip first, or the overhang is painted too.
void drawCovering(QPainter &p, const QRectF &box, const QPixmap &pixmap)
{
    const QSizeF scaled = QSizeF(pixmap.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawPixmap(target, pixmap, pixmap.rect());
}

// A school building under a flag, for the logo's place when its image cannot be loaded.
void drawSchoolIcon(QPainter &p, const QRectF &box, const QColor &colour)
{
    // The shapes are laid out on a grid of 24 units taken from the width alone, so the box should
    // be square. In the box of 92 used below, one unit is about 3.8 pixels.
    const qreal u = box.width() / 24;
    const QPointF o = box.topLeft();
    const auto at = [&](qreal x, qreal y) { return o + QPointF(x * u, y * u); };
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath roof;
    roof.moveTo(at(12, 3));
    roof.lineTo(at(23, 9));
    roof.lineTo(at(1, 9));
    roof.closeSubpath();
    QPainterPath body;
    body.addRect(QRectF(at(3, 10), at(21, 21)));
    QPainterPath door;
    door.addRect(QRectF(at(10, 14), at(14, 21)));
    QPainterPath windows;
    windows.addRect(QRectF(at(5, 12), at(8, 15)));
    windows.addRect(QRectF(at(16, 12), at(19, 15)));
    p.drawPath(roof);
    // Door and windows are cut out of the body rather than painted over it, so whatever ground the
    // caller filled shows through them.
    p.drawPath(body.subtracted(door).subtracted(windows));
    p.drawRect(QRectF(at(1, 21), at(23, 22.5)));
    p.restore();
}

// The group's logo in its white frame: it floats and its border and glow breathe with the page's
// controller. Tests read "floatOffset" and "showsImage".
class AnimatedLogo : public QWidget
{
public:
    // The controller must outlive no particular call here, but it has to exist before this widget
    // is built; its values from 0 to 1 are the widget's only clock. Each value is stored,
    // published as a property and followed by a repaint.
    AnimatedLogo(QVariantAnimation *controller, QWidget *parent)
        : QWidget(parent), m_image(loaded(AboutPage::logoImagePath))
    {
        setObjectName(u"aboutLogo"_s);
        // 196 + 2 * 44 = 284 pixels a side. The margin holds the extremes: the glow reaches 36 + 3
        // = 39 pixels beyond the frame and the float adds 3, which makes 42 of the 44.
        const int side = int(frameSide + 2 * logoMargin);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TranslucentBackground);
        setProperty("showsImage", !m_image.isNull());
        setProperty("floatOffset", 0.0);
        QObject::connect(controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_t = value.toDouble();
            setProperty("floatOffset", floatOffset());
            update();
        });
    }

    // Upward is negative, as on screen.
    qreal floatOffset() const { return -3 * std::sin(2 * std::numbers::pi * m_t); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Brings the sine from -1..1 into 0..1 for the border and glow: m_t = 0 gives 0.5, 0.25
        // gives 1 and 0.75 gives 0. It shares its phase with floatOffset, so the glow is strongest
        // when the frame is highest, and a whole period per loop means no jump when m_t returns
        // from 1 to 0.
        const qreal s = (std::sin(2 * std::numbers::pi * m_t) + 1) / 2;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(logoMargin, logoMargin + floatOffset(), frameSide, frameSide);

        // The glow: rings of falling strength out to the blur, standing off the frame by the spread.
        const qreal opacity = 0.14 + 0.12 * s;
        const qreal blur = 24 + 12 * s;
        const qreal spread = 1 + 2 * s;
        constexpr int rings = 12;
        p.setPen(Qt::NoPen);
        // Drawn from the largest ring to the smallest, so the translucent layers add up towards
        // the frame. The outermost has f = 1 and therefore alpha 0, which lets the glow end
        // without an edge; the squared fall-off keeps most of the strength close in.
        for (int i = rings; i >= 1; --i) {
            const qreal f = qreal(i) / rings;
            const qreal grow = spread + blur * f;
            QColor glow(DovraneTheme::gold);
            glow.setAlphaF(opacity * (1 - f) * (1 - f) * 0.45);
            p.setBrush(glow);
            // The corner radius grows by the same amount as the outline, which keeps the rings'
            // corners concentric with the frame's.
            p.drawRoundedRect(frame.adjusted(-grow, -grow, grow, grow), frameRadius + grow, frameRadius + grow);
        }

        p.setBrush(Qt::white);
        p.setPen(QPen(mix(QColor(darkGold), QColor(lightGold), s), borderWidth));
        p.drawRoundedRect(frame, frameRadius, frameRadius);

        const QRectF inner = frame.adjusted(imageInset, imageInset, -imageInset, -imageInset);
        // Reducing the radius by the inset keeps an even white band around the corners: the
        // picture is 196 - 28 = 168 wide with a radius of 48 - 14 = 34.
        const qreal innerRadius = frameRadius - imageInset;
        QPainterPath clip;
        clip.addRoundedRect(inner, innerRadius, innerRadius);
        // The clip comes after the glow, frame and border, which it would otherwise cut away. It
        // also trims the overhang that drawCovering leaves.
        p.setClipPath(clip);
        if (!m_image.isNull()) {
            drawCovering(p, inner, m_image);
        } else {
            p.fillRect(inner, QColor(cream));
            const QRectF icon(inner.center().x() - 46, inner.center().y() - 46, 92, 92);
            drawSchoolIcon(p, icon, QColor(DovraneTheme::gold));
        }
    }

private:
    const QPixmap m_image;
    qreal m_t = 0;
};

// The developer's logo: a circle of 102 in a white round frame of 112.
class DeveloperLogo : public QWidget
{
public:
    explicit DeveloperLogo(QWidget *parent) : QWidget(parent), m_image(loaded(AboutPage::developerLogoPath))
    {
        setObjectName(u"aboutDeveloperLogo"_s);
        // 112 + 2 * 12 = 136 pixels a side, the extra room being for the shadow.
        setFixedSize(int(frame + 2 * shadowRoom), int(frame + 2 * shadowRoom));
        setAttribute(Qt::WA_TranslucentBackground);
        setProperty("showsImage", !m_image.isNull());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The soft shadow is painted here: a graphics effect would nest inside the page's fade.
        const QRectF outer(shadowRoom, shadowRoom, frame, frame);
        p.setPen(Qt::NoPen);
        constexpr int rings = 8;
        for (int i = rings; i >= 1; --i) {
            const qreal grow = shadowRoom * 0.8 * i / rings;
            // The alpha is worked out in whole numbers, from 5 * 1 / 2 = 2 at the largest ring to
            // 5 * 8 / 2 = 20 at the smallest. Overlapping rings add to each other, so the shadow
            // darkens towards the circle; the shift of 4 in the next line drops it below.
            p.setBrush(QColor(12, 49, 82, int(5 * (rings - i + 1) / 2)));
            p.drawEllipse(outer.adjusted(-grow, -grow + 4, grow, grow + 4));
        }
        p.setBrush(Qt::white);
        p.drawEllipse(outer);
        const QRectF inner = outer.adjusted(5, 5, -5, -5);
        QPainterPath clip;
        clip.addEllipse(inner);
        p.setClipPath(clip);
        // The image path returns here, so the lettered ground below is painted only when loading
        // failed.
        if (!m_image.isNull()) {
            drawCovering(p, inner, m_image);
            return;
        }
        // Without its image the circle carries the developer's initial.
        p.fillRect(inner, QColor(DovraneTheme::navy));
        p.setPen(QColor(DovraneTheme::gold));
        p.setFont(NorvoWidgetKit::sized(font(), 44, QFont::Black));
        p.drawText(inner, Qt::AlignCenter, u"O"_s);
    }

private:
    static constexpr qreal frame = 112;
    static constexpr qreal shadowRoom = 12;
    const QPixmap m_image;
};

// The page's ground at a given strength, over everything beneath it and never taking a click.
class Veil : public QWidget
{
public:
    explicit Veil(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"aboutEntranceVeil"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Takes the strength from 0 to 1 and clamps anything outside. At 0 the widget is hidden rather
    // than painted fully transparent, so a finished entrance costs no further painting.
    void setCover(qreal cover)
    {
        m_cover = qBound(0.0, cover, 1.0);
        setVisible(m_cover > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor ground(warmBackground);
        ground.setAlphaF(m_cover);
        QPainter(this).fillRect(rect(), ground);
    }

private:
    // Starts at full strength, so a paint before the first setCover would hide the content, not
    // flash it.
    qreal m_cover = 1;
};

class GoldDot : public QWidget
{
public:
    explicit GoldDot(QWidget *parent) : QWidget(parent) { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(DovraneTheme::gold));
        p.drawEllipse(QRectF(rect()));
    }
};

// Draws on a transparent 64 x 64 pixmap. Only "sparkle" selects the stars; every other kind,
// including the "at" passed below, gets the @ sign.
QIcon aboutIcon(const QString &kind)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == u"sparkle") {
        const auto star = [&](QPointF c, qreal r) {
            QPainterPath path;
            // Four curves join the points at distance r from the centre. Each uses the centre
            // itself as its control point, which pulls the sides inward and makes the pointed
            // star.
            path.moveTo(c + QPointF(0, -r));
            path.quadTo(c, c + QPointF(r, 0));
            path.quadTo(c, c + QPointF(0, r));
            path.quadTo(c, c + QPointF(-r, 0));
            path.quadTo(c, c + QPointF(0, -r));
            p.fillPath(path, Qt::black);
        };
        // The two stars stay inside the pixmap: the large one spans 4..52 across and 10..58 down,
        // the small one 40..60 and 2..22.
        star(QPointF(28, 34), 24);
        star(QPointF(50, 12), 10);
    } else {
        QFont font = p.font();
        font.setPixelSize(54);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, u"@"_s);
    }
    return QIcon(pixmap);
}

// A row of the credit card: a tinted icon box, a small grey label, and the value in bold below it.
QWidget *infoRow(const QIcon &icon, const QString &label, QLabel *value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(new DovraneIconBadge(icon, QColor(DovraneTheme::gold), 44, row), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = new QLabel(label, row);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(NorvoWidgetKit::sized(row->font(), 12, QFont::Medium));
    caption->setStyleSheet(u"color: #6B7785;"_s);
    // The caller creates the value label without a parent; from here the row owns it. Font, colour
    // and wrapping are set here for both rows, while text format and alignment remain the
    // caller's.
    value->setParent(row);
    value->setFont(NorvoWidgetKit::sized(row->font(), 15, QFont::Bold));
    value->setStyleSheet(u"color: #0C3152;"_s);
    value->setWordWrap(true);
    texts->addWidget(caption);
    texts->addWidget(value);
    layout->addLayout(texts, 1);
    return row;
}

QFrame *cardDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: #EFE6D2; border: none;"_s);
    return line;
}

} // namespace

AboutPage::AboutPage()
{
    setObjectName(u"aboutPage"_s);
    setLayoutDirection(Qt::RightToLeft);

    m_controller = new QVariantAnimation(this);
    m_controller->setObjectName(u"aboutLogoController"_s);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(logoPeriodMs);
    // A loop count of -1 repeats until stop is called, which hideEvent does.
    m_controller->setLoopCount(-1);

    m_entrance = new QVariantAnimation(this);
    m_entrance->setObjectName(u"aboutEntrance"_s);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setDuration(entranceMs);
    m_entrance->setEasingCurve(QEasingCurve::OutCubic);
    // setEntrance writes to the veil and the column, which do not exist yet at this point. The
    // animation is first started in showEvent, after buildContent has made them.
    connect(m_entrance, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setEntrance(value.toDouble()); });
    // Settles the end state exactly: veil hidden and no rise left in the top margin.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] { setEntrance(1.0); });

    auto *back = new QPushButton(u"رجوع"_s, this);
    back->setObjectName(u"aboutBack"_s);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        // When no navigator is found for the page, the click does nothing.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });
    auto *title = new QLabel(u"حول البرنامج"_s, this);
    title->setObjectName(u"aboutTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(title, u"title"_s);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 0, 12, 0);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    // The gap matches the back button on the other side of the stretched title. It is measured
    // after text, icon and variant are set, as these can change the button's width.
    bar->addSpacing(back->sizeHint().width()); // keeps the title centred

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"aboutScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content leave their backgrounds unfilled, so the ground drawn by
    // paintEvent shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(buildContent());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);

    // Puts the page in its starting state, covered and lowered, so that the first frame does not
    // show the finished content before the animation runs.
    setEntrance(0.0);
}

AboutPage::~AboutPage() = default;

// Fills m_content, m_veil and m_column for the other methods and returns the content without a
// parent; the scroll area takes ownership through setWidget. It must run once, after m_controller
// is made and before setEntrance.
QWidget *AboutPage::buildContent()
{
    m_content = new QWidget;
    m_content->setObjectName(u"aboutContent"_s);
    m_content->setAutoFillBackground(false);
    // The fade is the page's ground laid over the content and cleared: an opacity effect would nest
    // inside the navigator's own while the page comes in, which the toolkit cannot draw.
    m_veil = new Veil(m_content);
    // The veil belongs to no layout, so it would keep its old size; eventFilter resizes it with
    // the content.
    m_content->installEventFilter(this);

    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(14);

    m_column->addWidget(new AnimatedLogo(m_controller, m_content), 0, Qt::AlignHCenter);

    QLabel *group = NorvoWidgetKit::centredLabel(u"مدارس الدوفران الأهلية"_s, u"aboutGroupName"_s, m_content);
    group->setFont(NorvoWidgetKit::sized(font(), 25, QFont::Black));
    group->setStyleSheet(u"color: #0C3152;"_s);
    m_column->addWidget(group);

    QLabel *version = NorvoWidgetKit::centredLabel(versionText(), u"aboutVersion"_s, m_content);
    version->setFont(NorvoWidgetKit::sized(font(), 14, QFont::Bold));
    version->setStyleSheet(u"QLabel { color: #7A5D1E; background: #F6EBCF; border: 1px solid #E6CB84;"
                           " border-radius: 15px; padding: 4px 16px; }"_s);
    version->setWordWrap(false);
    m_column->addWidget(version, 0, Qt::AlignHCenter);

    m_column->addSpacing(6);
    m_column->addWidget(new DeveloperLogo(m_content), 0, Qt::AlignHCenter);

    QLabel *developer = NorvoWidgetKit::centredLabel(u"تطوير وبرمجة بواسطة ORBENZA"_s, u"aboutDeveloperLine"_s, m_content);
    developer->setFont(NorvoWidgetKit::sized(font(), 16, QFont::Black));
    developer->setStyleSheet(u"color: #0C3152;"_s);
    m_column->addWidget(developer);

    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    auto *name = new QLabel(AppSettings::developerName());
    name->setObjectName(u"aboutDeveloperName"_s);
    name->setTextFormat(Qt::PlainText);
    // Leading alignment follows the page's direction, so under right to left the name sits at the
    // right, beside its icon.
    name->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    rowsLayout->addWidget(infoRow(aboutIcon(u"sparkle"_s), u"تطوير وبرمجة • ORBENZA"_s, name, rows));
    rowsLayout->addWidget(cardDivider(rows));

    const QString handle = AppSettings::developerHandle();
    auto *handleLabel = new QLabel;
    handleLabel->setObjectName(u"aboutDeveloperHandle"_s);
    // A handle is Latin text that may begin with @. Left to right order keeps that sign in front,
    // and AlignAbsolute in the next line stops Qt from mirroring the left alignment.
    handleLabel->setLayoutDirection(Qt::LeftToRight);
    handleLabel->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    const QUrl profile = handleUrl(handle);
    // Only a handle that passes handleUrl becomes a link. Anything else is shown unchanged as
    // plain text, so markup in it is not interpreted.
    if (profile.isValid()) {
        handleLabel->setTextFormat(Qt::RichText);
        handleLabel->setText(u"<a href=\"%1\" style=\"color:#0C3152; text-decoration:none;\">%2</a>"_s.arg(
            QString::fromUtf8(profile.toEncoded()).toHtmlEscaped(), handle.toHtmlEscaped()));
        handleLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // With this off, QLabel emits linkActivated instead of opening the link itself, and the
        // handler below passes it to NorvoUi::openUrl.
        handleLabel->setOpenExternalLinks(false);
        connect(handleLabel, &QLabel::linkActivated, this, [](const QString &link) { NorvoUi::openUrl(QUrl(link)); });
    } else {
        handleLabel->setTextFormat(Qt::PlainText);
        handleLabel->setText(handle);
    }
    rowsLayout->addWidget(infoRow(aboutIcon(u"at"_s), u"Instagram"_s, handleLabel, rows));

    QColor cardGround(Qt::white);
    cardGround.setAlphaF(0.92);
    QColor cardBorder(DovraneTheme::gold);
    cardBorder.setAlphaF(0.25);
    auto *card = new DovraneWatermarkCard(rows, QMargins(18, 14, 18, 14), cardGround, cardBorder, 24);
    card->setObjectName(u"aboutInfoCard"_s);
    card->setMaximumWidth(480);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->addWidget(card, 0, Qt::AlignHCenter);

    auto *closing = new QHBoxLayout;
    closing->setSpacing(10);
    closing->addStretch(1);
    closing->addWidget(new GoldDot(m_content), 0, Qt::AlignVCenter);
    QLabel *closingText = NorvoWidgetKit::centredLabel(u"نحو إدارة مدرسية أكثر ذكاءً وتنظيمًا"_s, u"aboutClosing"_s, m_content);
    closingText->setWordWrap(false);
    closingText->setFont(NorvoWidgetKit::sized(font(), 14, QFont::DemiBold));
    closingText->setStyleSheet(u"color: #6B7785;"_s);
    closing->addWidget(closingText);
    closing->addWidget(new GoldDot(m_content), 0, Qt::AlignVCenter);
    closing->addStretch(1);
    m_column->addSpacing(4);
    m_column->addLayout(closing);
    m_column->addStretch(1);
    // The veil was created before its siblings and would lie beneath them; raising it after the
    // last widget is added puts it over them all.
    m_veil->raise();
    return m_content;
}

QString AboutPage::versionText()
{
    return u"الإصدار v"_s + AppSettings::appVersion();
}

// Accepts 1 to 30 Latin letters, digits, dots or underscores after an optional @, ignoring spaces
// around them. " @some_name " yields the profile address ending in some_name, while an empty
// handle, "a b" or one with a slash yields an invalid QUrl, which buildContent takes as the sign
// to show plain text.
QUrl AboutPage::handleUrl(const QString &handle)
{
    static const QRegularExpression plain(u"^@?([A-Za-z0-9._]{1,30})$"_s);
    const QRegularExpressionMatch match = plain.match(handle.trimmed());
    if (!match.hasMatch())
        return {};
    return QUrl(u"https://www.instagram.com/"_s + match.captured(1));
}

// Maps progress 0..1 to both parts of the entrance. At 0 the veil is opaque and the column sits
// entranceRise pixels low; at 0.75 a quarter of each remains; at 1 the veil is hidden and the top
// margin is 8. The cast relies on buildContent having stored a Veil in m_veil, so this must not be
// called earlier.
void AboutPage::setEntrance(double progress)
{
    static_cast<Veil *>(m_veil)->setCover(1.0 - progress);
    const int rise = int(std::lround(entranceRise * (1.0 - progress)));
    m_column->setContentsMargins(20, 8 + rise, 20, 28);
}

bool AboutPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes the resize: the event still goes on to the content, whose layout depends on
    // it.
    if (watched == m_content && event->type() == QEvent::Resize) {
        m_veil->setGeometry(m_content->rect());
        m_veil->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AboutPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays on the first show only; coming back to the page finds the content already
    // uncovered.
    if (!m_entered) {
        m_entered = true;
        m_entrance->start();
    }
    // Starting a stopped animation rewinds it, so after each hide the logo resumes from the middle
    // of its float, at offset 0.
    m_controller->start();
}

void AboutPage::hideEvent(QHideEvent *event)
{
    // Nothing floats where nobody looks.
    m_controller->stop();
    QWidget::hideEvent(event);
}

// Uses the same colour as the veil, so at full cover the content area cannot be told from the bare
// page.
void AboutPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(warmBackground));
}
