/*
 * Builds a scrolling page from one school record: phone cards, a social profile card and a live
 * list of distinguished students. The constructor and reload() both start load(), a coroutine that
 * finds the record and passes the outcome of the newest read to showSchool() or showFailure().
 * showSchool() discards the old widgets and rebuilds them through _content(), so no card outlives
 * a successful reload. The honour roll does not use that record: it opens its own stream and
 * redraws itself with every list that arrives. Taps on the cards' buttons build a link and end in
 * _open().
 */
#include "student/pages/student_contact_page.h"

#include "app_settings.h"
#include "dovrane_theme.h"
#include "manager/distinguished_students_service.h"
#include "manager/manager_distinguished_students_page.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/pages/student_list_frame.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSharedPointer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kContactRose = 0xFFD8436A;
constexpr QRgb kContactTeal = 0xFF12897E;
constexpr QRgb kContactGreen = 0xFF25A35A;
constexpr QRgb kContactMagenta = 0xFFC13584;
// Serves both as the icon colour of a disabled round button and as the text colour of the
// missing-phone notice.
constexpr QRgb kContactGrey = 0xFF8A96A3;
constexpr QRgb kContactLightGrey = 0xFFE6EAEE;
// Widest the content column may grow, in logical pixels; showSchool() centres the column once the
// page is wider.
constexpr int kContactMaxWidth = 520;
const QString kContactMissingPhone = u"لم تحدد المدرسة الرقم بعد"_s;

// The glyphs of this screen that the student visuals do not draw.
enum class ContactGlyph { Phone, Chat, Help, ReportProblem, OpenInNew, PremiumBadge };

// Draws in logical units: each coordinate is a fraction of side, and the pixmap's device pixel
// ratio scales it up. With side 24 and ratio 1.5 the pixmap has 36 by 36 device pixels, while s *
// 0.5 is still 12.
QPixmap contactGlyph(ContactGlyph glyph, const QColor &colour, int side, qreal devicePixelRatio)
{
    // At least one pixel each way, because a painter cannot begin on a null pixmap.
    QPixmap pixmap(qMax(1, int(side * devicePixelRatio)), qMax(1, int(side * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap starts with undefined content, so it must be filled before shapes are blended
    // onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A sign ("?" or "!") cut out of a filled shape.
    auto cutSign = [&](const QString &sign, const QRectF &box) {
        QFont font = painter.font();
        font.setBold(true);
        // For Help at side 24 the box is 20.16 high, and 0.72 of that truncates to a 14-px font.
        // The lower bound of 1 is there because Qt rejects a pixel size of zero.
        font.setPixelSize(qMax(1, int(box.height() * 0.72)));
        painter.setFont(font);
        // Clear mode erases what the text covers, so the background shows through the sign. The
        // black pen only supplies coverage; its colour never appears. A pen is needed here, since
        // text is drawn with it and the shapes before used none.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, sign);
        // Back to the state the shapes expect: normal blending and no outline.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::NoPen);
    };
    switch (glyph) {
    case ContactGlyph::Phone: {
        QPainterPath handset;
        handset.moveTo(s * 0.22, s * 0.12);
        handset.lineTo(s * 0.38, s * 0.12);
        handset.lineTo(s * 0.44, s * 0.32);
        handset.lineTo(s * 0.34, s * 0.42);
        handset.cubicTo(s * 0.42, s * 0.56, s * 0.46, s * 0.6, s * 0.58, s * 0.66);
        handset.lineTo(s * 0.68, s * 0.56);
        handset.lineTo(s * 0.88, s * 0.62);
        handset.lineTo(s * 0.88, s * 0.78);
        handset.cubicTo(s * 0.88, s * 0.84, s * 0.84, s * 0.88, s * 0.78, s * 0.88);
        handset.cubicTo(s * 0.44, s * 0.86, s * 0.14, s * 0.56, s * 0.12, s * 0.22);
        handset.cubicTo(s * 0.12, s * 0.16, s * 0.16, s * 0.12, s * 0.22, s * 0.12);
        painter.drawPath(handset);
        break;
    }
    case ContactGlyph::Chat: {
        QPainterPath bubble;
        bubble.addEllipse(QRectF(s * 0.12, s * 0.1, s * 0.78, s * 0.72));
        QPainterPath tail;
        tail.moveTo(s * 0.2, s * 0.62);
        tail.lineTo(s * 0.1, s * 0.9);
        tail.lineTo(s * 0.4, s * 0.78);
        tail.closeSubpath();
        // The two shapes are merged first. A QPainterPath fills by the odd-even rule by default,
        // so a tail merely added to the bubble would leave their overlap empty.
        painter.drawPath(bubble.united(tail));
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // From 200 degrees over 140 more, the arc passes the bottom at 270 and ends at 340, which
        // cuts a smile out of the bubble.
        painter.drawArc(QRectF(s * 0.3, s * 0.26, s * 0.42, s * 0.4), 200 * 16, 140 * 16);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case ContactGlyph::Help:
        painter.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        cutSign(u"?"_s, QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        break;
    case ContactGlyph::ReportProblem: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.08);
        triangle.lineTo(s * 0.94, s * 0.88);
        triangle.lineTo(s * 0.06, s * 0.88);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        cutSign(u"!"_s, QRectF(s * 0.3, s * 0.32, s * 0.4, s * 0.52));
        break;
    }
    case ContactGlyph::OpenInNew: {
        // This glyph is made of strokes; with the brush left on, the open frame path would be
        // filled as if it were closed.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath frame;
        frame.moveTo(s * 0.44, s * 0.16);
        frame.lineTo(s * 0.16, s * 0.16);
        frame.lineTo(s * 0.16, s * 0.84);
        frame.lineTo(s * 0.84, s * 0.84);
        // The frame stops here, leaving its top right corner open for the arrow drawn next.
        frame.lineTo(s * 0.84, s * 0.56);
        painter.drawPath(frame);
        painter.drawLine(QPointF(s * 0.46, s * 0.54), QPointF(s * 0.84, s * 0.16));
        painter.drawPolyline(QPolygonF{QPointF(s * 0.6, s * 0.16), QPointF(s * 0.84, s * 0.16), QPointF(s * 0.84, s * 0.4)});
        break;
    }
    case ContactGlyph::PremiumBadge: {
        QPainterPath rosette;
        const QPointF centre(s * 0.5, s * 0.42);
        // Sixteen points, 22.5 degrees apart, alternate between the outer radius 0.38 and the
        // inner 0.3, giving eight scallops. Angle 0 points straight up because the cosine is
        // subtracted from y; i = 4 is 90 degrees and lands at (0.88, 0.42) times s.
        for (int i = 0; i < 16; ++i) {
            const qreal radius = (i % 2 ? 0.3 : 0.38) * s;
            const qreal angle = std::numbers::pi * i / 8.0;
            const QPointF point(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
            if (i == 0)
                rosette.moveTo(point);
            else
                rosette.lineTo(point);
        }
        rosette.closeSubpath();
        QPainterPath ribbons;
        ribbons.moveTo(s * 0.32, s * 0.66);
        ribbons.lineTo(s * 0.24, s * 0.94);
        ribbons.lineTo(s * 0.38, s * 0.86);
        ribbons.lineTo(s * 0.46, s * 0.74);
        // The second moveTo starts the mirrored ribbon as its own subpath. Neither ribbon is
        // closed by hand, as filling closes open subpaths implicitly.
        ribbons.moveTo(s * 0.68, s * 0.66);
        ribbons.lineTo(s * 0.76, s * 0.94);
        ribbons.lineTo(s * 0.62, s * 0.86);
        ribbons.lineTo(s * 0.54, s * 0.74);
        painter.drawPath(rosette.united(ribbons));
        // Punches a transparent hole into the middle of the rosette.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawEllipse(centre, s * 0.14, s * 0.14);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    }
    return pixmap;
}

// An icon in a circle tinted with its colour.
QLabel *contactTintedCircle(const QPixmap &icon, const QColor &colour, int side, QWidget *parent)
{
    // The ground takes the icon's pixel ratio, so that the icon is copied onto it without being
    // rescaled.
    QPixmap ground(qMax(1, int(side * icon.devicePixelRatio())), qMax(1, int(side * icon.devicePixelRatio())));
    ground.setDevicePixelRatio(icon.devicePixelRatio());
    ground.fill(Qt::transparent);
    QPainter painter(&ground);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = colour;
    tint.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(0, 0, side, side));
    // QPixmap::size() counts device pixels, hence the division. An icon of 36 pixels at ratio 1.5
    // is 24 logical pixels wide and sits at (46 - 24) / 2 = 11 in a circle of 46.
    const QSizeF iconSize = icon.size() / icon.devicePixelRatio();
    painter.drawPixmap(QPointF((side - iconSize.width()) / 2, (side - iconSize.height()) / 2), icon);
    // Painting ends before the label takes its copy, since a pixmap with an active painter cannot
    // simply share its data.
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(ground);
    label->setFixedSize(side, side);
    return label;
}

// A white rounded card.
class StudentContactCardFrame : public QWidget
{
public:
    explicit StudentContactCardFrame(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xE3, 0xE9, 0xF0), 1));
        painter.setBrush(Qt::white);
        // The half-pixel inset keeps the 1-px border inside the widget; drawn on the edge itself,
        // its outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A 44 by 44 circular button with a 22-px icon; without an action it is grey and takes no taps.
class StudentContactRoundButton : public QAbstractButton
{
public:
    // An empty action is a valid argument and is how a card asks for a disabled button. The name
    // becomes the object name.
    StudentContactRoundButton(ContactGlyph glyph, const QColor &colour, std::function<void()> action,
                              const QString &tooltip, const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyph), m_colour(colour)
    {
        setObjectName(name);
        setToolTip(tooltip);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        // Has to be read before the action is moved into the connection below. Disabling also
        // means an empty std::function is never called, which would throw.
        setEnabled(bool(action));
        if (action)
            connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }

protected:
    // Limits taps to the drawn circle instead of the square widget. The centre is (22, 22): a
    // press at (3, 3) is 19 off on both axes, and 361 + 361 = 722 exceeds 484, so it misses.
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF offset = QPointF(pos) - QRectF(rect()).center();
        return offset.x() * offset.x() + offset.y() * offset.y() <= 22.0 * 22.0;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ground = isEnabled() ? m_colour : QColor::fromRgba(kContactLightGrey);
        // The enabled ground is a faint tint of the button's colour that deepens while it is
        // pressed; the disabled grey stays opaque.
        if (isEnabled())
            ground.setAlphaF(isDown() ? 0.26 : 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawEllipse(circle);
        const QColor ink = isEnabled() ? m_colour : QColor::fromRgba(kContactGrey);
        // Drawn anew at each paint, so the icon follows the enabled state and the pixel ratio of
        // the screen the window is on.
        const QPixmap icon = contactGlyph(m_glyph, ink, 22, devicePixelRatioF());
        // 11 is half of the 22-px icon, which centres it.
        painter.drawPixmap(QPointF(circle.center().x() - 11, circle.center().y() - 11), icon);
    }

private:
    const ContactGlyph m_glyph;
    const QColor m_colour;
};

// The honour roll of the school the screen was given: hidden until a list with entries arrives,
// followed live while the screen shows it.
class StudentContactHonourRoll : public QWidget
{
public:
    StudentContactHonourRoll(const QString &schoolId, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"studentContactHonourRoll"_s);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 8, 0, 0);
        m_column->setSpacing(10);
        // An explicit hide() is kept when the parent is shown, so the block appears only after
        // showStudents() calls show().
        hide();
        if (schoolId.trimmed().isEmpty())
            return;
        // Reached only with a non-blank id; otherwise m_stream stays null and the widget stays
        // hidden for good.
        m_stream = DistinguishedStudentsService::watch(schoolId.trimmed());
        connect(m_stream.data(), &DistinguishedStudentsStream::students, this,
                [this](const QList<DistinguishedStudent> &students) { showStudents(students); });
        // An error is handled like an empty list: the entries go and the block hides. A later list
        // with entries brings it back.
        connect(m_stream.data(), &DistinguishedStudentsStream::error, this, [this](const QString &message) {
            qDebug().noquote() << "StudentContactPage: honour roll:" << message;
            showStudents({});
        });
    }

private:
    // Rebuilds the whole block from each list instead of comparing it with the last one, so header
    // and cards are created anew each time.
    void showStudents(const QList<DistinguishedStudent> &students)
    {
        NorvoWidgetKit::clearLayout(m_column);
        if (students.isEmpty()) {
            hide();
            return;
        }
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        auto *badge = new QLabel(this);
        badge->setPixmap(contactGlyph(ContactGlyph::PremiumBadge, QColor::fromRgba(DovraneTheme::gold), 26,
                                      devicePixelRatioF()));
        header->addWidget(badge);
        QLabel *title = NorvoWidgetKit::boldLabel(u"طلابنا المتميزون"_s, this, 1.15);
        title->setObjectName(u"studentContactHonourTitle"_s);
        header->addWidget(title, 1);
        m_column->addLayout(header);
        for (const DistinguishedStudent &student : students)
            m_column->addWidget(entryCard(student));
        show();
    }

    // The card starts as a child of this widget and is placed in m_column by the caller.
    QWidget *entryCard(const DistinguishedStudent &student)
    {
        auto *card = new StudentContactCardFrame(this);
        card->setObjectName(u"studentContactHonourEntry"_s);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        auto *photo = new StudentImage(student.imageId, 78, card);
        photo->setObjectName(u"studentContactHonourPhoto"_s);
        row->addWidget(photo, 0, Qt::AlignVCenter);

        auto *text = new QVBoxLayout;
        text->setSpacing(4);
        QLabel *name = NorvoWidgetKit::label(student.studentName, u"studentContactHonourName"_s, card);
        name->setFont(NorvoWidgetKit::bold(name->font(), 1.05));
        name->setWordWrap(true);
        // Limits the wrapped name to three lines plus 2 pixels of slack: a line spacing of 20
        // gives 62. The font must be set before this, as the metrics come from the label.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 3 + 2);
        text->addWidget(name);
        // A year of zero or less counts as unknown, and the whole row is left out.
        if (student.graduationYear > 0) {
            auto *yearRow = new QHBoxLayout;
            yearRow->setSpacing(6);
            auto *schoolIcon = new QLabel(card);
            schoolIcon->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Institution,
                                                         QColor::fromRgba(DovraneTheme::blue), 16, devicePixelRatioF()));
            yearRow->addWidget(schoolIcon);
            yearRow->addWidget(NorvoWidgetKit::label(u"سنة التخرج: "_s + QString::number(student.graduationYear),
                                                     u"studentContactHonourYear"_s, card),
                               1);
            text->addLayout(yearRow);
        }
        // The figure reads left to right, its percent sign after it.
        const QString figure = QString::number(student.average, 'f', 2) + u"%"_s;
        // The average has two fixed decimals, so 95.5 appears as "95.50%". The isolate keeps the
        // surrounding Arabic text from reordering the figure.
        QLabel *average = NorvoWidgetKit::label(u"المعدل: "_s + NorvoWidgetKit::leftToRightIsolate(figure),
                                                u"studentContactHonourAverage"_s, card);
        average->setFont(NorvoWidgetKit::bold(average->font()));
        QPalette ink = average->palette();
        ink.setColor(QPalette::WindowText, QColor::fromRgba(DovraneTheme::gold));
        average->setPalette(ink);
        text->addWidget(average);
        row->addLayout(text, 1);
        return card;
    }

    QVBoxLayout *m_column = nullptr;
    // This widget's share in the stream, given up when a page rebuild destroys the widget.
    QSharedPointer<DistinguishedStudentsStream> m_stream;
};

} // namespace

StudentContactPage::StudentContactPage(QString schoolId, QString studentId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_studentId(std::move(studentId))
{
    setObjectName(u"studentContactPage"_s);
    // Fills the four widget pointers and must come before reload(): load() runs at once up to its
    // first suspension and already uses them.
    StudentListFrame::build(this, u"حول مدرستنا"_s, u"studentContact"_s, &m_progress, &m_message, &m_scroll, &m_list);
    reload();
}

StudentContactPage::~StudentContactPage() = default;

void StudentContactPage::reload()
{
    // load() puts its result on the screen itself, which is why the continuation is empty.
    QCoro::connect(load(), this, [] {});
}

// The ids are taken by value because the coroutine needs its own copies across each co_await. The
// student is consulted only if the school id is blank.
QCoro::Task<QVariantMap> StudentContactPage::_loadSchool(QString schoolId, QString studentId)
{
    QString id = schoolId.trimmed();
    const QString student = studentId.trimmed();
    if (id.isEmpty() && !student.isEmpty()) {
        // Tries the student id as the document's own key first, and only if that finds nothing
        // searches for records whose studentId field holds it. Of several matches the first is
        // used.
        std::optional<QVariantMap> record = co_await NorvoDocumentStore::get(u"students"_s, student);
        if (!record) {
            QVariantMap equals;
            equals.insert(u"studentId"_s, student);
            const QList<QVariantMap> matches = co_await NorvoDocumentStore::where(u"students"_s, equals);
            if (!matches.isEmpty())
                record = matches.first();
        }
        if (record)
            id = RecordText::of(*record, u"schoolId"_s).trimmed();
    }
    // Neither argument led to a school, so the schools collection is not read.
    if (id.isEmpty())
        co_return QVariantMap{};
    const std::optional<QVariantMap> school = co_await NorvoDocumentStore::get(u"schools"_s, id);
    // An unknown school gives the same empty map as a missing id. That is not a failure:
    // showSchool() still builds the page, with the missing-phone notice on each phone card.
    co_return school.value_or(QVariantMap{});
}

// "0700-123" becomes "0700123" and then "964700123"; "+964 700 123" becomes "964700123" as well. A
// number starting with any other digit keeps its digits unchanged, and blank input stays empty.
QString StudentContactPage::_internationalPhone(const QString &phone)
{
    static const QRegularExpression notDialled(u"[^0-9+]"_s);
    QString digits = phone;
    digits.remove(notDialled);
    if (digits.startsWith(u'+'))
        return digits.mid(1);
    if (digits.startsWith(u'0'))
        return u"964"_s + digits.mid(1);
    return digits;
}

QUrl StudentContactPage::callLink(const QString &phone)
{
    QUrl link;
    link.setScheme(u"tel"_s);
    // DecodedMode takes the text literally, so a "#" or "%" in the phone stays part of the path
    // instead of starting a fragment or an escape.
    link.setPath(phone.trimmed(), QUrl::DecodedMode);
    return link;
}

QUrl StudentContactPage::messagingLink(const QString &phone)
{
    // Nothing is inserted between the two parts, so the configured base must already end with
    // whatever separator it needs.
    return QUrl(AppSettings::chatLinkBase() + _internationalPhone(phone));
}

QCoro::Task<> StudentContactPage::load()
{
    // The page may be deleted while the read is suspended, and this pointer then turns null.
    QPointer self(this);
    // If a second reload starts during read 1, the counter becomes 2; when read 1 resumes it still
    // holds 1 and is dropped, whichever read finishes first.
    const quint64 generation = ++m_generation;
    // The progress bar appears only when there is nothing to show, that is on the first read or
    // after a failure; otherwise the old content stays visible.
    if (!m_hasContent) {
        m_message->hide();
        m_scroll->hide();
        m_progress->show();
    }
    QVariantMap school;
    // Keeps the error until after the try block, so that success and failure pass the same check
    // below before touching a widget.
    QString failure;
    try {
        school = co_await _loadSchool(m_schoolId, m_studentId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "StudentContactPage:" << failure;
    }
    // self has to be tested first: m_generation belongs to the page and must not be read once the
    // page is gone.
    if (!self || generation != m_generation)
        co_return;
    if (failure.isEmpty())
        showSchool(school);
    else
        showFailure(failure);
}

void StudentContactPage::showSchool(const QVariantMap &school)
{
    NorvoWidgetKit::clearLayout(m_list);
    // One host widget, so that the next rebuild takes the whole content away.
    auto *host = new QWidget;
    host->setObjectName(u"studentContactHost"_s);
    auto *centred = new QHBoxLayout(host);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // Stretch 100 against 1 on either side gives the content nearly the full width on a narrow
    // page. On a page 900 wide it stops at its maximum of 520 and the sides share the rest, about
    // 190 each.
    centred->addWidget(_content(school), 100);
    centred->addStretch(1);
    m_list->addWidget(host);
    // Takes up the spare height, which keeps the cards at the top.
    m_list->addStretch(1);
    // From now on a reload leaves this content visible while it reads.
    m_hasContent = true;
    m_progress->hide();
    m_message->hide();
    m_scroll->show();
}

void StudentContactPage::showFailure(const QString &message)
{
    // Makes the next load() show the progress bar again in place of the message.
    m_hasContent = false;
    StudentListFrame::showMessage(m_progress, m_scroll, m_message, m_list, u"تعذر تحميل معلومات المدرسة: "_s + message);
}

QWidget *StudentContactPage::_content(const QVariantMap &school)
{
    // An absent field, an invalid value and a stored null all give an empty string, which
    // _contactCard() treats as no number. The lambda refers to the record, so it must not outlive
    // this call.
    const auto phoneOf = [&school](const QString &field) {
        const auto it = school.constFind(field);
        if (it == school.constEnd() || !it->isValid() || NorvoDocumentValues::isNullValue(*it))
            return QString();
        return RecordText::of(*it).trimmed();
    };
    // Older school records keep the accounts number under its former name; an emptied field stays empty.
    const QString accounts = school.contains(u"dovraneAccountsRegistrationPhone"_s)
                                 ? phoneOf(u"dovraneAccountsRegistrationPhone"_s)
                                 : phoneOf(u"accountsPhone"_s);

    // Created without a parent; adding it to the host's layout in showSchool() gives it one.
    auto *content = new QWidget;
    content->setObjectName(u"studentContactContent"_s);
    content->setMaximumWidth(kContactMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const qreal dpr = devicePixelRatioF();
    const QColor gold = QColor::fromRgba(DovraneTheme::gold);
    const QColor rose = QColor::fromRgba(kContactRose);
    const QColor teal = QColor::fromRgba(kContactTeal);
    column->addWidget(_contactCard(gold, StudentVisuals::pixmap(StudentVisualIcon::Wallet, gold, 24, dpr), accounts,
                                   u"قسم الحسابات والتسجيل"_s, u"studentContactAccounts"_s));
    column->addWidget(_contactCard(rose, contactGlyph(ContactGlyph::ReportProblem, rose, 24, dpr),
                                   phoneOf(u"dovraneTransportComplaintsPhone"_s), u"شكاوى النقل"_s,
                                   u"studentContactTransport"_s));
    column->addWidget(_contactCard(teal, contactGlyph(ContactGlyph::Help, teal, 24, dpr),
                                   phoneOf(u"dovraneInquiriesPhone"_s), u"الاستعلامات"_s,
                                   u"studentContactInquiries"_s));
    // Takes its handle and address from AppSettings, so it is the same whichever school was read.
    column->addWidget(_instagramCard());
    // Follows m_schoolId as given, not an id found through the student's record, so a blank one
    // leaves the roll hidden. Each rebuild of the page creates a new roll with its own stream.
    column->addWidget(new StudentContactHonourRoll(m_schoolId, content));
    return content;
}

// The name is a prefix for the object names inside the card: "studentContactAccounts" yields
// "studentContactAccountsPhone", "studentContactAccountsCall" and so on. A blank phone still gets
// a card, with a grey notice and disabled buttons.
QWidget *StudentContactPage::_contactCard(const QColor &colour, const QPixmap &icon, const QString &phone,
                                          const QString &label, const QString &name)
{
    auto *card = new StudentContactCardFrame;
    card->setObjectName(name);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(contactTintedCircle(icon, colour, 46, card), 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(label, name + u"Label"_s, card);
    title->setFont(NorvoWidgetKit::sized(title->font(), 15, QFont::Black));
    text->addWidget(title);
    const bool blank = phone.trimmed().isEmpty();
    QLabel *number = NorvoWidgetKit::label(blank ? kContactMissingPhone : phone, name + u"Phone"_s, card);
    if (blank) {
        number->setFont(NorvoWidgetKit::scaled(number->font(), 0.9));
        QPalette grey = number->palette();
        grey.setColor(QPalette::WindowText, QColor::fromRgba(kContactGrey));
        number->setPalette(grey);
    } else {
        // Digits and a leading plus sign read left to right, on the card's start side.
        number->setLayoutDirection(Qt::LeftToRight);
        // The start side of a right-to-left card is the right. AlignAbsolute fixes the text there,
        // where a plain AlignRight would be mirrored by a right-to-left direction.
        number->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    text->addWidget(number);
    row->addLayout(text, 1);

    // Both stay empty for a blank phone, which is what disables the two round buttons.
    std::function<void()> call;
    std::function<void()> chat;
    if (!blank) {
        QPointer self(this);
        // The phone is captured by value, since the reference parameter ends with this call while
        // the button lives on. The link itself is built at the tap.
        call = [self, phone] {
            if (self)
                self->_open(callLink(phone));
        };
        chat = [self, phone] {
            if (self)
                self->_open(messagingLink(phone));
        };
    }
    row->addWidget(new StudentContactRoundButton(ContactGlyph::Phone, colour, call, u"اتصال"_s, name + u"Call"_s, card),
                   0, Qt::AlignVCenter);
    row->addWidget(new StudentContactRoundButton(ContactGlyph::Chat, QColor::fromRgba(kContactGreen), chat,
                                                 u"واتساب"_s, name + u"Chat"_s, card),
                   0, Qt::AlignVCenter);
    return card;
}

QWidget *StudentContactPage::_instagramCard()
{
    const QColor magenta = QColor::fromRgba(kContactMagenta);
    auto *card = new StudentContactCardFrame;
    card->setObjectName(u"studentContactSocial"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(contactTintedCircle(StudentVisuals::pixmap(StudentVisualIcon::Camera, magenta, 24,
                                                              devicePixelRatioF()),
                                       magenta, 46, card),
                   0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel *title = NorvoWidgetKit::label(u"Instagram المدرسة"_s, u"studentContactSocialTitle"_s, card);
    title->setFont(NorvoWidgetKit::sized(title->font(), 15, QFont::Black));
    text->addWidget(title);
    QLabel *handle = NorvoWidgetKit::label(u"@"_s + AppSettings::schoolSocialHandle(), u"studentContactSocialHandle"_s,
                                           card);
    // Same direction and alignment as the phone numbers, so the handle lines up with them and
    // keeps its "@" in front.
    handle->setLayoutDirection(Qt::LeftToRight);
    handle->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    text->addWidget(handle);
    row->addLayout(text, 1);
    QPointer self(this);
    // The action is always set, so this button is always enabled. The address is read from
    // AppSettings at each tap, not when the card is built.
    row->addWidget(new StudentContactRoundButton(
                       ContactGlyph::OpenInNew, magenta,
                       [self] {
                           if (self)
                               self->_open(QUrl(AppSettings::schoolSocialUrl()));
                       },
                       u"Instagram"_s, u"studentContactSocialOpen"_s, card),
                   0, Qt::AlignVCenter);
    return card;
}

// Two kinds of failure are kept apart: a false result tells the user through the snack bar, while
// an exception is only logged.
void StudentContactPage::_open(const QUrl &link)
{
    bool opened = true;
    try {
        opened = NorvoUi::openUrl(link);
    } catch (const std::exception &e) {
        // A platform error leaves the screen as it was.
        qDebug().noquote() << "StudentContactPage:" << NorvoWidgetKit::errorText(e);
        // Leaves before the check below; opened is still true at this point, so no snack bar would
        // follow in either case.
        return;
    }
    if (!opened)
        NorvoSnackBar::show(this, u"تعذر فتح التطبيق المطلوب"_s);
}
