/*
 * Builds the sign-in form and runs the two ways through it. Typed credentials go to login(); a
 * scanned student card goes to scanStudentQrAndLogin(), which checks it, fills the same two fields
 * and awaits login(). In add-account mode login() verifies and saves the account and pops the
 * page; otherwise it signs in and leaves the change of screen to whatever follows the session.
 * m_busy blocks a second login() while one is pending, m_scanning a second scanner. Failures
 * become fixed Arabic texts in friendlyLoginError() and are shown by setError(). The page's height
 * picks the full or the compact layout.
 */
#include "pages/login_page.h"

#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "dovrane_theme.h"
#include "pages/privacy_policy_page.h"
#include "pages/terms_page.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/firebase_auth_exception.h"
#include "services/norvo_error.h"
#include "student/pages/student_qr_login_scanner_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_style_icons.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In the full layout the card starts at 270 - 64 = 206, so the header's lower 64 pixels lie behind
// it.
constexpr int headerHeight = 270;
constexpr int cardOverlap = 64;
// Below this height the page is compact: a low header with the names only, no badge in the card
// and tighter rows, so that the form and its messages fit a 1280x720 window.
constexpr int compactBelowHeight = 940;
constexpr int compactHeaderBand = 84;  // the header's height above the card when compact
// Added to the band it gives the compact header's height: 84 + 40 = 124.
constexpr int compactCardOverlap = 40;
constexpr int cardMaxWidth = 440;

const QString credentialsText = u"بيانات الدخول غير صحيحة. تأكد من اسم المستخدم أو الإيميل وكلمة المرور ثم حاول مجددًا."_s;
const QString unavailableText = u"تعذّر تسجيل الدخول حاليًا. حاول مجددًا بعد قليل."_s;
const QString networkText = u"تعذّر الاتصال بالإنترنت. تحقق من الشبكة ثم حاول مجددًا."_s;
// Not shown to the user as it stands: login() throws it and textForMessage() recognises it and
// answers with another sentence. Both use this constant, so the wording can change without
// breaking the match.
const QString notAllowedMessage = u"هذا النوع من الحسابات غير مسموح إضافته هنا"_s;
const QString qrRejectedText = u"هذا QR لا يخص حساب طالب صالح في تطبيق الدوفران."_s;
const QString qrUnreadableText = u"تعذر قراءة حساب الطالب من QR. حاول مرة أخرى."_s;

const QColor navy(DovraneTheme::navy);
const QColor teal(0xFF0E7C86);

// The error as text for the debug output, without the backend's address.
QString loggedText(std::exception_ptr error)
{
    QString text;
    // An exception_ptr does not reveal its type; rethrowing it inside a try is the way to sort it
    // by handler.
    try {
        std::rethrow_exception(error);
    } catch (const NorvoBackendError &e) {
        text = u"%1 %2 %3"_s.arg(e.status()).arg(e.code(), e.message());
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = u"unknown error"_s;
    }
    if (NorvoBackend::isInitialized()) {
        const QUrl url = NorvoBackend::instance().url();
        // The full address is replaced before the bare authority. The other way round, the full
        // form would no longer match and its scheme and path would stay around the marker.
        for (const QString &address : {url.toString(QUrl::StripTrailingSlash), url.authority()}) {
            if (!address.isEmpty())
                text.replace(address, u"<backend>"_s, Qt::CaseInsensitive);
        }
    }
    // Catches addresses other than the configured one. The match stops at white space or a quote,
    // so a quoted address keeps its closing quote and the words after it remain readable.
    static const QRegularExpression anyUrl(u"\\b(?:https?|wss?)://[^\\s\"']+"_s);
    return text.replace(anyUrl, u"<backend>"_s);
}

bool namesNetworkFailure(const QString &text)
{
    // Lower-cased first, so "Failed host lookup: ..." and "Network error" both count as connection
    // failures.
    const QString lower = text.toLower();
    return lower.contains(u"network"_s) || lower.contains(u"failed host lookup"_s);
}

QString textForMessage(const QString &message)
{
    // The cases below compare whole sentences, apart from outer spaces. If the wording changes
    // where the error is thrown, the case stops matching and the user gets the general
    // unavailableText.
    const QString m = message.trimmed();
    if (m == u"اكتب اسم المستخدم وكلمة المرور"_s)
        return u"يرجى كتابة اسم المستخدم أو الإيميل وكلمة المرور."_s;
    if (m == u"كلمة المرور غير صحيحة"_s)
        return credentialsText;
    if (m == u"هذا الحساب معطل"_s)
        return u"هذا الحساب متوقف حاليًا. يرجى التواصل مع إدارة المدرسة."_s;
    if (m == notAllowedMessage)
        return u"هذا الحساب لا يمكن إضافته من هذه الواجهة."_s;
    return unavailableText;
}

// Small drawn icons; the app carries no icon font.
QIcon loginIcon(const QString &kind, const QColor &color)
{
    // All shapes use fixed coordinates on this 48 by 48 canvas, so its size cannot change without
    // them. An unknown kind draws nothing and gives a transparent icon.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == u"person") {
        p.drawEllipse(QRectF(16, 6, 16, 16));
        // QPainter counts angles in sixteenths of a degree from three o'clock, counter-clockwise:
        // 0 to 180 * 16 is the upper half of the ellipse, here the shoulders.
        p.drawArc(QRectF(8, 26, 32, 28), 0, 180 * 16);
    } else if (kind == u"lock") {
        p.drawArc(QRectF(15, 6, 18, 22), 0, 180 * 16);
        p.drawLine(QPointF(15, 17), QPointF(15, 22));
        p.drawLine(QPointF(33, 17), QPointF(33, 22));
        p.setBrush(color);
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
    } else if (kind == u"eye" || kind == u"eyeOff") {
        QPainterPath eye;
        eye.moveTo(4, 24);
        eye.quadTo(24, 4, 44, 24);
        eye.quadTo(24, 44, 4, 24);
        p.drawPath(eye);
        p.drawEllipse(QPointF(24, 24), 6, 6);
        // The crossed-out eye is the same drawing with one diagonal stroke added.
        if (kind == u"eyeOff")
            p.drawLine(QPointF(8, 40), QPointF(40, 8));
    } else if (kind == u"arrow") {
        // Forward in a right-to-left screen points left.
        p.drawLine(QPointF(40, 24), QPointF(9, 24));
        p.drawPolyline(QPolygonF({QPointF(21, 12), QPointF(9, 24), QPointF(21, 36)}));
    } else if (kind == u"qr") {
        for (const QPointF corner : {QPointF(6, 6), QPointF(28, 6), QPointF(6, 28)})
            p.drawRect(QRectF(corner, QSizeF(14, 14)));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF dot : {QPointF(29, 29), QPointF(37, 29), QPointF(33, 35), QPointF(29, 39), QPointF(39, 39)})
            p.drawRect(QRectF(dot, QSizeF(5, 5)));
    }
    return QIcon(pixmap);
}

// The branded header: gradient, three faint rings, the app icon and the names, with a wavy edge.
class BrandHeader : public QWidget
{
public:
    explicit BrandHeader(QWidget *parent) : QWidget(parent), m_icon(u":/assets/images/dovrane_app_icon.png"_s)
    {
        // The header only decorates; mouse events pass through it to the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        QPainterPath shape;
        shape.moveTo(0, 0);
        shape.lineTo(w, 0);
        // The wave's x values scale with the width but its y values are fixed distances from the
        // bottom, so the curve keeps its depth in both header heights.
        shape.lineTo(w, h - 46);
        shape.cubicTo(w * 0.78, h - 6, w * 0.55, h - 70, w * 0.32, h - 30);
        shape.cubicTo(w * 0.18, h - 6, w * 0.07, h - 18, 0, h - 34);
        shape.closeSubpath();
        // Set before anything is painted: the gradient, the rings and the texts are all cut at the
        // wavy edge.
        p.setClipPath(shape);

        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, navy);
        gradient.setColorAt(1, teal);
        p.fillRect(rect(), gradient);

        p.setBrush(Qt::NoBrush);
        // Centres are fractions of the header's size and radii are pixels. In a header of 1000 by
        // 270, the second ring is centred on (900, 81) with a radius of 120.
        const struct { double x, y, r; } rings[] = {{0.12, 0.18, 90}, {0.9, 0.3, 120}, {0.6, 0.95, 70}};
        for (const auto &ring : rings) {
            p.setPen(QPen(QColor(255, 255, 255, 26), 14));
            p.drawEllipse(QPointF(ring.x * w, ring.y * h), ring.r, ring.r);
        }

        // Low header: the names only, in the band above the card.
        const bool low = h < headerHeight;
        // The 96 added below stands for the icon's row. The low header takes it off in advance, so
        // the name starts at 8 and the tagline ends at 8 + 38 + 28 = 74, above the card at 84. In
        // the full header the icon starts at 30, the name at 126, and the tagline ends at 192,
        // above 206.
        double y = low ? 8 - 96 : 30;
        if (!low && !m_icon.isNull()) {
            const QRectF box((w - 84) / 2, y, 84, 84);
            QPainterPath rounded;
            rounded.addRoundedRect(box, 22, 22);
            p.save();
            // Intersected with the wave's clip to round the icon's corners; restore() then brings
            // back the wave's clip alone, without which the texts would be cut to the icon's box.
            p.setClipPath(rounded, Qt::IntersectClip);
            p.drawPixmap(box, m_icon, m_icon.rect());
            p.restore();
        }
        y += 96;
        p.setPen(Qt::white);
        QFont name = font();
        name.setPixelSize(26);
        name.setBold(true);
        name.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        p.setFont(name);
        p.drawText(QRectF(0, y, w, 36), Qt::AlignCenter, u"AL DOVRANE"_s);
        QFont tag = font();
        tag.setPixelSize(15);
        p.setFont(tag);
        p.setPen(QColor(255, 255, 255, 215));
        p.drawText(QRectF(0, y + 38, w, 28), Qt::AlignCenter, u"مدارس الدوفران • نحو مستقبل أفضل"_s);
    }

private:
    QPixmap m_icon;
};

// The scroll content: the header lies behind the layout, which starts where the card overlaps it.
class LoginContent : public QWidget
{
public:
    explicit LoginContent(QWidget *parent = nullptr) : QWidget(parent), m_header(new BrandHeader(this)) {}

    void setHeaderHeight(int height)
    {
        // Kept as well as applied, because later resizes place the header again with this height.
        m_headerHeight = height;
        placeHeader();
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeHeader(); }

private:
    void placeHeader()
    {
        m_header->setGeometry(0, 0, width(), m_headerHeight);
        // The header is in no layout, so its geometry is set by hand on each resize. Lowering it
        // keeps it behind the card that overlaps it.
        m_header->lower();
    }

    BrandHeader *m_header;
    int m_headerHeight = headerHeight;
};

class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(12, 49, 82, 30), 1));
        p.setBrush(Qt::white);
        // Drawn one pixel inside the widget, so that the antialiased outline is not cut off at its
        // edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 26, 26);
    }
};

// The circular badge with a group of people.
class GroupBadge : public QWidget
{
public:
    // The size is fixed because the figures are painted at absolute coordinates for 72 by 72.
    explicit GroupBadge(QWidget *parent) : QWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(DovraneTheme::backdrop));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        p.setBrush(navy);
        p.drawEllipse(QPointF(36, 28), 8, 8);
        p.drawPie(QRectF(22, 38, 28, 24), 0, 180 * 16);
        // The side figures are painted after the middle one and so stand in front of it: the left
        // body spans 10 to 30 and covers the middle one from 22 on.
        p.setBrush(QColor(DovraneTheme::blue));
        p.drawEllipse(QPointF(20, 32), 6, 6);
        p.drawEllipse(QPointF(52, 32), 6, 6);
        p.drawPie(QRectF(10, 40, 20, 18), 0, 180 * 16);
        p.drawPie(QRectF(42, 40, 20, 18), 0, 180 * 16);
    }
};

} // namespace

LoginPage::LoginPage(bool addAccountMode, std::optional<QSet<QString>> allowedRoles, QWidget *parent)
    : QWidget(parent), m_addAccountMode(addAccountMode), m_allowedRoles(std::move(allowedRoles))
{
    setObjectName(u"loginPage"_s);
    setAutoFillBackground(true);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"loginScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new LoginContent;
    m_content = content;
    scroll->setWidget(content);
    // Must follow setWidget(), which turns the fill on.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *card = new Card(content);
    card->setMaximumWidth(cardMaxWidth);
    auto *form = new QVBoxLayout(card);
    m_form = form;
    form->setContentsMargins(24, 24, 24, 20);
    form->setSpacing(12);

    m_badge = new GroupBadge(card);
    form->addWidget(m_badge, 0, Qt::AlignHCenter);
    QLabel *title = NorvoWidgetKit::centredLabel(addAccountMode ? u"إضافة حساب آخر"_s : u"مرحبًا بعودتك"_s, u"loginTitle"_s, card);
    DovraneTheme::setVariant(title, u"title"_s);
    form->addWidget(title);
    QLabel *subtitle = NorvoWidgetKit::centredLabel(addAccountMode ? u"أدخل بيانات الحساب الذي تريد إضافته"_s
                                                   : u"سجّل الدخول للوصول إلى حسابك"_s, u"loginSubtitle"_s, card);
    form->addWidget(subtitle);

    auto *usernameLabel = new QLabel(u"اسم المستخدم أو الإيميل"_s, card);
    m_username = new QLineEdit(card);
    m_username->setObjectName(u"loginUsername"_s);
    m_username->setPlaceholderText(u"اسم المستخدم أو الإيميل"_s);
    m_username->addAction(loginIcon(u"person"_s, navy), QLineEdit::TrailingPosition);
    // User names and e-mails read left to right.
    m_username->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_username->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    usernameLabel->setBuddy(m_username);
    form->addWidget(usernameLabel);
    form->addWidget(m_username);

    auto *passwordLabel = new QLabel(u"كلمة المرور"_s, card);
    m_password = new QLineEdit(card);
    m_password->setObjectName(u"loginPassword"_s);
    m_password->setPlaceholderText(u"كلمة المرور"_s);
    m_password->setEchoMode(QLineEdit::Password);
    NorvoWidgetKit::setUpTextBox(m_password);
    m_password->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s); // "•"
    m_password->addAction(loginIcon(u"lock"_s, navy), QLineEdit::TrailingPosition);
    m_passwordToggle = m_password->addAction(loginIcon(u"eye"_s, navy), QLineEdit::LeadingPosition);
    m_passwordToggle->setObjectName(u"loginPasswordToggle"_s);
    connect(m_passwordToggle, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        updatePasswordToggle();
    });
    passwordLabel->setBuddy(m_password);
    form->addWidget(passwordLabel);
    form->addWidget(m_password);
    // Applies m_passwordHidden to the echo mode, the icon and the tooltip together, so the three
    // agree from the start.
    updatePasswordToggle();

    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    // Return reaches login() even while the button is disabled, hence the test of m_busy here.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            login();
    });

    auto *qrSection = new QWidget(card);
    qrSection->setObjectName(u"loginQrSection"_s);
    auto *qrLayout = new QVBoxLayout(qrSection);
    qrLayout->setContentsMargins(0, 4, 0, 0);
    m_qrButton = new QPushButton(loginIcon(u"qr"_s, navy),
                                 addAccountMode ? u"إضافة حساب طالب عبر QR"_s : u"الدخول عبر QR الطالب"_s, qrSection);
    m_qrButton->setObjectName(u"loginQrButton"_s);
    DovraneTheme::setVariant(m_qrButton, u"outlined"_s);
    connect(m_qrButton, &QPushButton::clicked, this, [this] { scanStudentQrAndLogin(); });
    QLabel *qrHint = NorvoWidgetKit::centredLabel(
        addAccountMode ? u"امسح QR الخاص بالطالب لإضافة الحساب إلى الحسابات المحفوظة بدون كتابة اليوزر والباسورد."_s
                       : u"امسح QR الموجود في بطاقة أو ورقة حساب الطالب لإدخال البيانات وتسجيل الدخول تلقائيًا."_s, {}, qrSection);
    qrHint->setObjectName(u"loginQrHint"_s);
    QFont small = qrHint->font();
    small.setPixelSize(12);
    qrHint->setFont(small);
    qrLayout->addWidget(m_qrButton);
    qrLayout->addWidget(qrHint);
    qrSection->setVisible(showsQrSection());
    form->addWidget(qrSection);

    m_error = new QLabel(card);
    m_error->setObjectName(u"loginError"_s);
    m_error->setWordWrap(true);
    DovraneTheme::setVariant(m_error, u"error"_s);
    m_error->hide();
    form->addWidget(m_error);

    m_loginButton = new QPushButton(card);
    m_loginButton->setObjectName(u"loginButton"_s);
    DovraneTheme::setVariant(m_loginButton, u"filled"_s);
    // A child of the button but in no layout; setBusy() centres it.
    m_spinner = new DovraneBusyRing(Qt::white, 24, 2.6, m_loginButton);
    connect(m_loginButton, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            login();
    });
    form->addWidget(m_loginButton);

    if (addAccountMode) {
        // Opened over the signed-in account's screens: a way back that adds nothing.
        auto *back = new QPushButton(NorvoStyleIcons::icon(QStyle::SP_ArrowBack), u"رجوع"_s, card);
        back->setObjectName(u"loginBack"_s);
        DovraneTheme::setVariant(back, u"text"_s);
        connect(back, &QPushButton::clicked, this, [this] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->popPage(this);
        });
        form->addWidget(back, 0, Qt::AlignHCenter);
    }

    if (!addAccountMode) {
        auto *links = new QHBoxLayout;
        links->addStretch(1);
        auto *privacy = new QPushButton(u"سياسة الخصوصية"_s, card);
        privacy->setObjectName(u"loginPrivacyLink"_s);
        DovraneTheme::setVariant(privacy, u"text"_s);
        connect(privacy, &QPushButton::clicked, this, [this] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->push(new PrivacyPolicyPage());
        });
        auto *terms = new QPushButton(u"الشروط والأحكام"_s, card);
        terms->setObjectName(u"loginTermsLink"_s);
        DovraneTheme::setVariant(terms, u"text"_s);
        connect(terms, &QPushButton::clicked, this, [this] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->push(new TermsPage());
        });
        links->addWidget(privacy);
        links->addWidget(new QLabel(u"•"_s, card));
        links->addWidget(terms);
        links->addStretch(1);
        form->addLayout(links);
    }

    // A manager added by the administrator has a user name only; its e-mail is made from it.
    QLabel *hint = NorvoWidgetKit::centredLabel(u"المدرس والمدير يدخلان باسم المستخدم"_s, u"loginHint"_s, card);
    form->addWidget(hint);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The card takes nearly all the width until it reaches its maximum, and the two stretches
    // share the rest. With 1248 pixels to fill, the card has 440 and each side about 404.
    row->addWidget(card, 100);
    row->addStretch(1);
    auto *column = new QVBoxLayout(content);
    m_column = column;
    // The top margin leaves room for the visible part of the header, which the layout knows
    // nothing of. setCompact() replaces these values and must keep the margin in step with the
    // header's height.
    column->setContentsMargins(16, headerHeight - cardOverlap, 16, 24);
    column->setSpacing(16);
    column->addLayout(row);
    QLabel *footer = NorvoWidgetKit::centredLabel(u"بيئة تعليمية متكاملة وآمنة"_s, u"loginFooter"_s, content);
    column->addWidget(footer);
    column->addStretch(1);

    // Comes last because it needs both buttons and the ring to exist; it also gives the login
    // button its text and icon.
    setBusy(false);
}

LoginPage::~LoginPage() = default;

bool LoginPage::showsQrSection() const
{
    if (!m_addAccountMode)
        return true;
    // No set and an empty set both mean that no role is ruled out. A set of "teacher" alone hides
    // the section, since the scanner accepts only students.
    return !m_allowedRoles || m_allowedRoles->isEmpty() || m_allowedRoles->contains(u"student"_s);
}

void LoginPage::updatePasswordToggle()
{
    // The icon and tooltip tell what a click will do, not the present state: the open eye stands
    // for showing a hidden password.
    m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_passwordToggle->setIcon(loginIcon(m_passwordHidden ? u"eye"_s : u"eyeOff"_s, QColor(navy)));
    m_passwordToggle->setToolTip(m_passwordHidden ? u"إظهار كلمة المرور"_s : u"إخفاء كلمة المرور"_s);
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    m_loginButton->setEnabled(!busy);
    m_qrButton->setEnabled(!busy);
    if (busy) {
        m_loginButton->setText({});
        m_loginButton->setIcon({});
    } else {
        m_loginButton->setText(u"تسجيل الدخول"_s);
        m_loginButton->setIcon(loginIcon(u"arrow"_s, Qt::white));
    }
    auto *spinner = static_cast<DovraneBusyRing *>(m_spinner);
    // Worked out at each call because the button's width follows the window. For a button 392 wide
    // and a ring 24 wide, x is 184.
    spinner->move((m_loginButton->width() - spinner->width()) / 2, (m_loginButton->height() - spinner->height()) / 2);
    spinner->setRunning(busy);
}

void LoginPage::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    // An empty text only hides the label; there is nothing to scroll to.
    if (text.isEmpty())
        return;
    // Where the form is still taller than the window, it scrolls to the message and the button.
    QTimer::singleShot(0, this, [this] {
        m_scroll->ensureWidgetVisible(m_loginButton, 0, 12);
        m_scroll->ensureWidgetVisible(m_error, 0, 12);
    });
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The test is strict: a page 939 high is compact, one 940 high is not.
    setCompact(height() < compactBelowHeight);
}

void LoginPage::setCompact(bool compact)
{
    // Resizing sends many events; the layout is touched only when the mode flips.
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_badge->setVisible(!compact);
    m_form->setSpacing(compact ? 6 : 12);
    m_form->setContentsMargins(24, compact ? 16 : 24, 24, compact ? 14 : 20);
    // The band serves as the card's top margin and as the base of the header's height, so both
    // change together: 84 with a header of 124, or 206 with one of 270.
    const int band = compact ? compactHeaderBand : headerHeight - cardOverlap;
    m_column->setContentsMargins(16, band, 16, compact ? 12 : 24);
    m_column->setSpacing(compact ? 8 : 16);
    static_cast<LoginContent *>(m_content)->setHeaderHeight(compact ? band + compactCardOverlap : headerHeight);
}

void LoginPage::clearFocusInPage()
{
    // Focus held by a widget outside this page is left alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

QCoro::Task<> LoginPage::login()
{
    if (m_busy)
        co_return;
    // Turns null if the page is deleted while a call is awaited; the tests of self below depend on
    // it.
    QPointer self(this);
    clearFocusInPage();
    setBusy(true);
    setError({});
    emit loginStarted();
    // Copied before the first wait, so that typing in the fields meanwhile does not change what is
    // sent.
    const QString username = m_username->text();
    const QString password = m_password->text();

    std::exception_ptr failure;
    try {
        if (m_addAccountMode) {
            const QVariantMap verified = co_await AuthService::verifyAccountWithoutSwitch(username, password);
            const QString role = RecordText::of(verified, u"role"_s);
            if (m_allowedRoles && !m_allowedRoles->isEmpty() && !m_allowedRoles->contains(role))
                throw NorvoError(notAllowedMessage);
            // Reached only with an accepted role: the throw above skips the save and takes the
            // same failure path as a refused password.
            SavedAccount account;
            account.fullName = RecordText::of(verified, u"fullName"_s, {});
            account.password = RecordText::first(verified, {u"password"_s}, password);
            account.role = role;
            account.schoolName = RecordText::of(verified, u"schoolName"_s, {});
            account.uid = RecordText::of(verified, u"uid"_s, {});
            account.username = RecordText::first(verified, {u"username"_s}, username);
            co_await AccountManager::saveVerifiedAccount(std::move(account));
            if (!self)
                co_return;
            // If there is no navigator or the pop is refused, the page stays, and the end of the
            // method makes it usable again.
            NorvoNavigator *navigator = NorvoNavigator::of(this);
            if (navigator && navigator->popPage(this))
                co_return; // leaving: busy stays set
        } else {
            co_await AuthService::signIn(username, password);
            if (!self)
                co_return;
            // The sign-in gate follows the new session.
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The log line is written even when the page is gone; the message needs the page and comes
    // after the test.
    if (failure) {
        qDebug().noquote() << "LOGIN_REAL_ERROR:" << loggedText(failure);
        if (!self)
            co_return;
        setError(friendlyLoginError(failure));
    }
    if (!self)
        co_return;
    // Reached after a failure, after a plain sign-in and after a refused pop. A page that is
    // popped or deleted returns earlier and sends no loginFinished, so listeners cannot count on
    // one for every loginStarted.
    setBusy(false);
    emit loginFinished();
}

QCoro::Task<> LoginPage::scanStudentQrAndLogin()
{
    // Two flags, because login() returns at once while m_busy is set: a scan that set it would
    // block its own login() call at the end.
    if (m_busy || m_scanning)
        co_return;
    QPointer self(this);
    clearFocusInPage();
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    m_scanning = true;
    const QVariant result = co_await navigator->pushForResult(new StudentQrLoginScannerPage());
    if (!self)
        co_return;
    m_scanning = false;
    // Leaving the scanner without a card gives a result of another type. That is no error: no
    // message appears, but qrScanFinished is still sent.
    if (result.metaType() != QMetaType::fromType<StudentQrCredentials>()) {
        emit qrScanFinished();
        co_return;
    }
    const StudentQrCredentials credentials = result.value<StudentQrCredentials>();

    bool recognised = false;
    try {
        // The card's account is known only once its password has proved it: checked in an auth
        // client of its own, so that a card of another role signs nobody in.
        const QVariantMap verified = co_await AuthService::verifyAccountWithoutSwitch(credentials.username,
                                                                                     credentials.password);
        if (!self)
            co_return;
        // Compared without outer spaces and in lower case, so " Student " is accepted.
        if (RecordText::of(verified, u"role"_s).trimmed().toLower() == u"student"_s) {
            // login() takes its input from the fields, so the card's values must be in them before
            // it is called.
            m_username->setText(credentials.username);
            m_password->setText(credentials.password);
            setError({});
            recognised = true;
        } else {
            setError(qrRejectedText);
        }
    } catch (const FirebaseAuthException &) {
        // No account of that name and password, or a disabled one.
        if (!self)
            co_return;
        setError(qrRejectedText);
    } catch (const NorvoError &) {
        if (!self)
            co_return;
        setError(qrRejectedText);
    } catch (...) {
        qDebug().noquote() << "LoginPage: QR account lookup failed:" << loggedText(std::current_exception());
        if (!self)
            co_return;
        setError(qrUnreadableText);
    }
    // Awaited outside the try block, since login() reports its own failures. Its loginFinished,
    // when sent, therefore comes before qrScanFinished.
    if (recognised)
        co_await login();
    if (self)
        emit qrScanFinished();
}

QString LoginPage::friendlyLoginError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseAuthException &e) {
        const QString code = e.code();
        // A wrong password and an unknown user get the same sentence, so the message does not tell
        // which of the two was wrong.
        if (code == u"invalid-credential"_s || code == u"wrong-password"_s || code == u"user-not-found"_s)
            return credentialsText;
        return unavailableText;
    } catch (const NorvoBackendError &e) {
        // A connection failure is looked for before the message is matched; otherwise it would end
        // as unavailableText and not point the user to the network.
        if (e.isNetworkError() || namesNetworkFailure(QString::fromUtf8(e.what())))
            return networkText;
        return textForMessage(e.message());
    } catch (const NorvoError &e) {
        if (namesNetworkFailure(e.message()))
            return networkText;
        return textForMessage(e.message());
    } catch (const std::exception &e) {
        // Plain exceptions carry only what(), so the text is all there is to go by: one that
        // contains "network" gives networkText, an unfamiliar one unavailableText.
        const QString text = QString::fromUtf8(e.what());
        if (namesNetworkFailure(text))
            return networkText;
        return textForMessage(text);
    } catch (...) {
        return unavailableText;
    }
}
