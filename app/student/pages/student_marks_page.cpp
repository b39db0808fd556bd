/*
 * Builds a student's marks screen with one tab of exam marks by subject and one of quiz marks,
 * both fed by a live stream of that student's records. The page first reads the student record to
 * learn whether grades are locked, and subscribes only when they are not. Each new set of
 * documents redraws the quiz tab at once, while the exam tab waits for a read of the sections that
 * can supply subject and teacher names. Generation counters decide whether a finished read may
 * still be drawn. Marks, averages and the committee decision are worked out into plain values
 * first, and the card widgets then draw those values.
 */
#include "student/pages/student_marks_page.h"

#include "dovrane_theme.h"
#include "marks/mark_rules.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The keys that make a record count as an exam record. The averages are not among them, so a
// record that holds nothing but a stored finalAverage gets no card on the exam tab.
const QStringList &studentMarksExamKinds()
{
    static const QStringList kinds{u"f1Month1"_s, u"f1Month2"_s, u"midYear"_s,
                                   u"f2Month1"_s, u"f2Month2"_s, u"finalExam"_s};
    return kinds;
}

constexpr QRgb studentMarksRed = 0xFFC62828;
constexpr QRgb studentMarksTint = 0xFFEAF2FB;

// Strict on purpose of type: the text "true" or the number 1 is false here, so a grade lock or a
// committee decision holds only when it is stored as a real boolean.
bool studentMarksIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The mark map of a marks document: its "marks" map, else the document itself.
QVariantMap studentMarksMapOf(const QVariantMap &document)
{
    const QVariant marks = document.value(u"marks"_s);
    return NorvoDocumentValues::isMap(marks) ? marks.toMap() : document;
}

// One usable mark is enough. A key that is missing, null or blank text does not count, so a record
// whose marks were all cleared drops off the exam tab.
bool studentMarksHasExamMark(const QVariantMap &marks)
{
    for (const QString &kind : studentMarksExamKinds()) {
        const QVariant value = marks.value(kind);
        if (!NorvoDocumentValues::isNullValue(value) && !RecordText::of(value).trimmed().isEmpty())
            return true;
    }
    return false;
}

// The focused subject first, then by the name's code units; stable for equal names.
void studentMarksSortEntries(QList<QVariantMap> &entries, const QString &key, const QString &focusSubject)
{
    const QString focus = focusSubject.trimmed();
    // The focus test comes before the names and decides only when exactly one side matches, which
    // keeps the ordering consistent for the sort. With focus "B", the names A, B, C come out as B,
    // A, C. Trimming applies to the focus match alone; the alphabetical part compares the names as
    // stored.
    std::stable_sort(entries.begin(), entries.end(), [&](const QVariantMap &a, const QVariantMap &b) {
        const QString nameA = RecordText::of(a, key);
        const QString nameB = RecordText::of(b, key);
        if (!focus.isEmpty()) {
            const bool focusA = nameA.trimmed() == focus;
            const bool focusB = nameB.trimmed() == focus;
            if (focusA != focusB)
                return focusA;
        }
        return nameA < nameB;
    });
}

// Without a focus subject each card starts open. With one, just the cards whose trimmed name
// equals it do, so the subject the student came for is not lost among open cards.
bool studentMarksStartsExpanded(const QString &focusSubject, const QString &subjectName)
{
    const QString focus = focusSubject.trimmed();
    return focus.isEmpty() || focus == subjectName.trimmed();
}

QString studentMarksColourSheet(QRgb colour)
{
    // QColor::name() writes #rrggbb and drops the alpha, so this suits opaque colours: 0xFFC62828
    // becomes "color: #c62828;".
    return u"color: %1;"_s.arg(QColor::fromRgba(colour).name());
}

// A centred card with an icon, a bold title and an explanation; its parts are named after prefix.
QWidget *studentMarksMessage(const QString &prefix, QStyle::StandardPixmap icon, const QString &title,
                             const QString &text)
{
    // The host is created without a parent; whoever calls this must put it in a layout, which then
    // takes it over.
    auto *host = new QWidget;
    host->setObjectName(prefix + u"Message"_s);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(24, 24, 24, 24);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto *iconLabel = new QLabel(content);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setPixmap(QApplication::style()->standardIcon(icon).pixmap(48, 48));
    auto *titleLabel = NorvoWidgetKit::boldLabel(title, content, 1.15);
    titleLabel->setObjectName(prefix + u"MessageTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    auto *textLabel = NorvoWidgetKit::centredLabel(text, prefix + u"MessageText"_s, content);
    column->addWidget(iconLabel);
    column->addWidget(titleLabel);
    column->addWidget(textLabel);

    // The spare height is split 1 to 2 by the two stretches, so the card rests above the middle
    // with a third of the free space over it.
    outer->addStretch(1);
    outer->addWidget(new DovraneWatermarkCard(content, QMargins(20, 24, 20, 24)));
    outer->addStretch(2);
    return host;
}

QWidget *studentMarksProgress(const QString &name)
{
    auto *host = new QWidget;
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(48, 0, 48, 0);
    auto *progress = new QProgressBar(host);
    progress->setObjectName(name);
    // An empty range from 0 to 0 turns a QProgressBar into a busy indicator, since the length of
    // the wait is not known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    column->addStretch(1);
    column->addWidget(progress);
    column->addStretch(2);
    return host;
}

// A gold cup on a soft disc.
class StudentMarksTrophy : public QWidget
{
public:
    // The fixed size matters to the layout around it, while the cup itself is drawn in fractions
    // of the width and height and follows if the size changes. Pen widths, the corner radius and
    // the disc's margin stay in pixels.
    explicit StudentMarksTrophy(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor gold = QColor::fromRgba(DovraneTheme::gold);
        p.setPen(Qt::NoPen);
        // An alpha of 40 out of 255 gives the disc about 16 percent of the gold, so the solid cup
        // drawn later stands out from it.
        p.setBrush(QColor(gold.red(), gold.green(), gold.blue(), 40));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        const qreal w = width(), h = height();
        QPainterPath cup;
        cup.moveTo(w * 0.32, h * 0.26);
        cup.lineTo(w * 0.68, h * 0.26);
        cup.cubicTo(w * 0.68, h * 0.52, w * 0.60, h * 0.60, w * 0.5, h * 0.60);
        cup.cubicTo(w * 0.40, h * 0.60, w * 0.32, h * 0.52, w * 0.32, h * 0.26);
        p.setBrush(gold);
        p.drawPath(cup);
        p.drawRect(QRectF(w * 0.46, h * 0.60, w * 0.08, h * 0.10));
        p.drawRoundedRect(QRectF(w * 0.36, h * 0.70, w * 0.28, h * 0.07), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(gold, 2.2));
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting
        // at 90 and turning 180 draws the left half of the circle, which is the left handle;
        // starting at -90 draws the right half for the other one.
        p.drawArc(QRectF(w * 0.22, h * 0.28, w * 0.16, h * 0.16), 90 * 16, 180 * 16);
        p.drawArc(QRectF(w * 0.62, h * 0.28, w * 0.16, h * 0.16), -90 * 16, 180 * 16);
    }
};

// A card that fades in and slides up into its place, painted by its holder: the card keeps its
// space but stays hidden while the holder paints it. Skipped on the offscreen platform, where
// nothing is watched.
class StudentMarksAppearingCard : public QWidget
{
public:
    StudentMarksAppearingCard(QWidget *card, int position, QWidget *parent = nullptr)
        : QWidget(parent), m_card(card)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(card);
        // Returning here leaves m_animation null and the card visible, so paintEvent has nothing
        // to do and the card is an ordinary child at once.
        if (QGuiApplication::platformName() == u"offscreen"_s)
            return;
        // A hidden widget normally gives up its place in a layout. Retaining the size keeps the
        // list at its final height from the start, so nothing jumps when the real card is shown.
        QSizePolicy policy = card->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        card->setSizePolicy(policy);
        card->hide();
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        // The animations start as the holders are built, and a later card simply takes longer:
        // position 0 needs 480 ms, position 3 needs 780 ms. That gives the list its staggered
        // arrival without any timers.
        m_animation->setDuration(480 + 100 * position);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        // Each step only stores the progress and asks the holder to repaint; the drawing itself
        // happens in paintEvent.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        // From here the real card replaces its painted image. Until then it is hidden and takes no
        // mouse input, so its header cannot be opened or closed during the animation.
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_progress = 1.0;
            m_card->show();
            update();
        });
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is painted when there is no animation, when the real card is already visible and
        // would be drawn twice, or before the first step has given any opacity.
        if (!m_animation || m_card->isVisible() || m_progress <= 0.0)
            return;
        QPainter p(this);
        p.setOpacity(m_progress);
        // The image starts 22 pixels low and rises as the progress grows: at 0.5 it is 11 pixels
        // below its place, at 1.0 exactly on it, so showing the real card causes no shift.
        m_card->render(&p, QPoint(0, qRound(22 * (1.0 - m_progress))), QRegion(), QWidget::DrawChildren);
    }

private:
    // The layout makes the card a child of this holder, so the holder owns it and the pointer
    // stays good while the holder lives, provided nobody deletes the card separately.
    QWidget *const m_card;
    // Null means that no animation was wanted; paintEvent relies on this to tell the two cases
    // apart.
    QVariantAnimation *m_animation = nullptr;
    qreal m_progress = 0.0;
};

// The rounded card of one subject: the subject and teacher in its header, a body that the header
// opens and closes.
class StudentMarksSubjectCardFrame : public QWidget
{
public:
    StudentMarksSubjectCardFrame(const QString &name, const QString &subject, const QString &teacher, bool expanded,
                                 QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(name);
        // A dynamic property lets outside code identify the card by its subject without searching
        // its labels; setExpanded publishes the open state in the same way.
        setProperty("subjectName", subject);
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        m_header = new QWidget(inner);
        m_header->setObjectName(u"studentMarksCardHeader"_s);
        m_header->setCursor(Qt::PointingHandCursor);
        // The filter makes the entire header row a click target. The labels in it pass mouse
        // events up to the header, while a left click on the tool button is handled by the button
        // itself, so it flips the card once and not twice.
        m_header->installEventFilter(this);
        auto *headerRow = new QHBoxLayout(m_header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(12);
        const StudentSubjectVisual visual = studentSubjectVisual(subject);
        auto *icon = new QLabel(m_header);
        // The icon is asked for with the widget's device pixel ratio as well as its size of 36, so
        // that it can be drawn sharply on a dense screen.
        icon->setPixmap(StudentVisuals::pixmap(visual.icon, visual.colour, 36, devicePixelRatioF()));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        auto *subjectLabel = NorvoWidgetKit::boldLabel(subject, m_header, 1.1);
        subjectLabel->setObjectName(u"studentMarksCardSubject"_s);
        auto *teacherLabel = NorvoWidgetKit::label(teacher, u"studentMarksCardTeacher"_s, m_header);
        teacherLabel->setStyleSheet(u"color: #5B6B7C;"_s);
        names->addWidget(subjectLabel);
        names->addWidget(teacherLabel);
        m_toggle = new QToolButton(m_header);
        m_toggle->setObjectName(u"studentMarksCardToggle"_s);
        m_toggle->setAutoRaise(true);
        headerRow->addWidget(icon);
        // The stretch of 1 gives the names the free width, which pushes the toggle to the far end
        // of the row.
        headerRow->addLayout(names, 1);
        headerRow->addWidget(m_toggle);
        QObject::connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

        m_body = new QWidget(inner);
        m_body->setObjectName(u"studentMarksCardBody"_s);
        m_bodyColumn = new QVBoxLayout(m_body);
        m_bodyColumn->setContentsMargins(0, 4, 0, 0);
        m_bodyColumn->setSpacing(6);
        column->addWidget(m_header);
        column->addWidget(m_body);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new DovraneWatermarkCard(inner, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20));
        // This has to come last, because setExpanded touches both m_body and m_toggle, which must
        // exist by then.
        setExpanded(expanded);
    }

    // Callers add their rows here after construction. A closed card can be filled as well, since
    // closing only hides the body and keeps its content.
    QVBoxLayout *bodyColumn() const { return m_bodyColumn; }

    // The single place where the open state changes. The flag, the property, the body's visibility
    // and the arrow are set together, so a change made elsewhere would let them drift apart.
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        setProperty("expanded", expanded);
        m_body->setVisible(expanded);
        m_toggle->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Acting on the release rather than the press matches the way buttons behave. Returning
        // true ends the event here, so it is not handed on to the widgets behind the header.
        if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
            setExpanded(!m_expanded);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *m_header = nullptr;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    bool m_expanded = true;
};

// The plus sign is part of the fixed text, so the points are meant as an addition: 2 is shown as
// +2.
QLabel *studentMarksChip(const QString &name, int points, QWidget *parent)
{
    auto *chip = NorvoWidgetKit::label(u"قرار +"_s + QString::number(points), name, parent, Qt::AlignCenter);
    chip->setWordWrap(false);
    chip->setStyleSheet(u"color: #C62828; background: #FDECEA; border-radius: 9px; padding: 2px 10px;"_s);
    // With the Maximum policy the chip never grows past its text, so its coloured background stays
    // a small pill instead of filling the row.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return chip;
}

// Shows a value that a decision has replaced: red and crossed out, meant to stand beside the new
// one. The scale adjusts its font relative to the label's own.
QLabel *studentMarksStruck(const QString &name, int value, QWidget *parent, qreal scale = 1.0)
{
    auto *label = NorvoWidgetKit::label(QString::number(value), name, parent, Qt::AlignCenter);
    label->setWordWrap(false);
    QFont font = NorvoWidgetKit::scaled(label->font(), scale);
    font.setStrikeOut(true);
    label->setFont(font);
    label->setStyleSheet(studentMarksColourSheet(studentMarksRed));
    return label;
}

// The head of a subject card: the trophy, the shown final and its level word, and the decision's
// change when there is one.
QWidget *studentMarksFinalResult(const StudentMarksCardValues &values)
{
    auto *head = new QFrame;
    head->setObjectName(u"studentMarksFinalResult"_s);
    // The selector names the object, so the background and radius apply to this frame alone and
    // are not picked up by the labels inside it.
    head->setStyleSheet(u"QFrame#studentMarksFinalResult { background: #FBF6EA; border-radius: 14px; }"_s);
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    row->addWidget(new StudentMarksTrophy(head));

    // When this is true, both shownFinal and preDecisionAverage are known to hold a value, which
    // is what allows the crossed-out number below to be read without another check.
    const bool changed = values.decisionChangesFinal();
    auto *numbers = new QVBoxLayout;
    numbers->setSpacing(2);
    // The caller must have made sure that shownFinal holds a value, because reading an empty
    // optional this way is undefined behaviour.
    auto *final = NorvoWidgetKit::boldLabel(QString::number(*values.shownFinal), head, 2.2);
    final->setObjectName(u"studentMarksFinalValue"_s);
    final->setStyleSheet(studentMarksColourSheet(changed ? studentMarksRed : DovraneTheme::navy));
    numbers->addWidget(final);
    if (changed)
        numbers->addWidget(studentMarksStruck(u"studentMarksFinalPreDecision"_s, *values.preDecisionAverage, head));
    row->addLayout(numbers);

    auto *words = new QVBoxLayout;
    words->setSpacing(6);
    auto *level = NorvoWidgetKit::boldLabel(values.levelWord, head, 1.2);
    level->setObjectName(u"studentMarksFinalLevel"_s);
    words->addWidget(level);
    // The chip appears only for a decision that moved the number. A decision stored without its
    // points reads as +0.
    if (changed)
        words->addWidget(studentMarksChip(u"studentMarksFinalChip"_s, values.points.value_or(0), head),
                         0, Qt::AlignLeading);
    row->addLayout(words, 1);
    return head;
}

// Created without a parent; the card's body column takes it over when it is added.
QWidget *studentMarksPeriodTitle(const QString &title)
{
    auto *label = NorvoWidgetKit::boldLabel(title, nullptr, 1.05);
    label->setObjectName(u"studentMarksPeriodTitle"_s);
    label->setStyleSheet(studentMarksColourSheet(DovraneTheme::blue));
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

// One labelled value; none when the value is none (the row takes no space).
QWidget *studentMarksRow(const QString &key, const QString &label, std::optional<int> value, bool emphasised)
{
    // Callers must expect null here and skip the row, since a null widget must not reach
    // addWidget.
    if (!value)
        return nullptr;
    auto *row = new QFrame;
    row->setObjectName(u"studentMarksRow_"_s + key);
    // The key is part of the object name and therefore of the selector, so the tint stays on this
    // one row. Row f1Month1, for instance, is named studentMarksRow_f1Month1.
    if (emphasised)
        row->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 10px; }"_s.arg(
            row->objectName(), QColor::fromRgba(studentMarksTint).name()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    // Both kinds of label get the same object name afterwards, so a lookup by name works whether
    // or not the row is emphasised.
    QLabel *name = emphasised ? NorvoWidgetKit::boldLabel(label, row) : NorvoWidgetKit::label(label, QString(), row);
    name->setObjectName(u"studentMarksRowLabel"_s);
    auto *shown = NorvoWidgetKit::boldLabel(QString::number(*value), row, 1.05);
    shown->setObjectName(u"studentMarksValue_"_s + key);
    line->addWidget(name, 1);
    line->addWidget(shown);
    return row;
}

// The last row under a committee decision.
QWidget *studentMarksDecisionRow(const StudentMarksCardValues &values)
{
    // Needs a shownFinal that holds a value, which the subject card checks before calling.
    auto *row = new QFrame;
    row->setObjectName(u"studentMarksDecisionRow"_s);
    row->setStyleSheet(u"QFrame#studentMarksDecisionRow { background: #FDF3F2; border-radius: 10px; }"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(10);
    auto *name = NorvoWidgetKit::boldLabel(u"المعدل النهائي"_s, row);
    name->setObjectName(u"studentMarksRowLabel"_s);
    line->addWidget(name, 1);
    // The old value is shown only if the decision changed it, yet the chip below is added either
    // way. With 50 before and 50 after, the row shows a single 50 and the chip.
    if (values.decisionChangesFinal())
        line->addWidget(studentMarksStruck(u"studentMarksDecisionPre"_s, *values.preDecisionAverage, row));
    auto *final = NorvoWidgetKit::boldLabel(QString::number(*values.shownFinal), row, 1.05);
    final->setObjectName(u"studentMarksDecisionFinal"_s);
    final->setStyleSheet(studentMarksColourSheet(studentMarksRed));
    line->addWidget(final);
    line->addWidget(studentMarksChip(u"studentMarksDecisionChip"_s, values.points.value_or(0), row));
    return row;
}

QWidget *studentMarksSubjectCard(const QVariantMap &entry, const QString &focusSubject)
{
    const QString subject = RecordText::of(entry, u"subjectName"_s);
    auto *card = new StudentMarksSubjectCardFrame(u"studentMarksSubjectCard"_s, subject,
                                                  RecordText::of(entry, u"teacherName"_s),
                                                  studentMarksStartsExpanded(focusSubject, subject));
    // The values are worked out once and shared by the head, the rows and the decision row, so the
    // parts of a card cannot disagree.
    const StudentMarksCardValues values = StudentMarksPage::_cardValues(entry);
    QVBoxLayout *body = card->bodyColumn();
    // Without a final result the head is left out altogether, which also protects the reading of
    // shownFinal inside it.
    if (values.shownFinal)
        body->addWidget(studentMarksFinalResult(values));

    struct RowSpec { QString key; QString label; bool emphasised; };
    // The title is added before the rows are tried, so a period without marks still shows its
    // heading. Rows whose value is missing are skipped, and so is a row whose key value() does not
    // know; a mistyped key therefore vanishes silently.
    const auto block = [&](const QString &title, std::initializer_list<RowSpec> rows) {
        body->addWidget(studentMarksPeriodTitle(title));
        for (const RowSpec &spec : rows)
            if (QWidget *row = studentMarksRow(spec.key, spec.label, values.value(spec.key), spec.emphasised))
                body->addWidget(row);
    };
    block(u"الفصل الأول"_s, {{u"f1Month1"_s, u"الشهر الأول"_s, false},
                              {u"f1Month2"_s, u"الشهر الثاني"_s, false},
                              {u"firstSemesterAverage"_s, u"معدل الفصل الأول"_s, true},
                              {u"midYear"_s, u"نصف السنة"_s, false}});
    block(u"الفصل الثاني"_s, {{u"f2Month1"_s, u"الشهر الأول"_s, false},
                               {u"f2Month2"_s, u"الشهر الثاني"_s, false},
                               {u"secondSemesterAverage"_s, u"معدل الفصل الثاني"_s, true}});
    block(u"النتيجة السنوية"_s, {{u"annualPursuit"_s, u"السعي السنوي"_s, true},
                                  {u"finalExam"_s, u"الامتحان النهائي"_s, false}});
    // A decision row takes the place of the plain final row, so the two are never shown together.
    // If there is no shown final either way, studentMarksRow returns null and the card ends after
    // the annual block.
    if (values.decisionHolds && values.shownFinal)
        body->addWidget(studentMarksDecisionRow(values));
    else if (QWidget *row = studentMarksRow(u"finalAverage"_s, u"المعدل النهائي"_s, values.shownFinal, true))
        body->addWidget(row);
    return card;
}

// The texts are fixed. The exam tab puts this above its cards and leaves it out when there are
// none.
QWidget *studentMarksLiveBanner()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel(content);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_BrowserReload).pixmap(28, 28));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(u"درجاتك من مدرسي المواد مباشرةً"_s, content);
    title->setObjectName(u"studentMarksLiveBannerTitle"_s);
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(NorvoWidgetKit::label(u"تتحدث تلقائيًا فور حفظ المدرس"_s, u"studentMarksLiveBannerText"_s, content));
    row->addWidget(icon);
    row->addLayout(texts, 1);
    auto *banner = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), QColor::fromRgba(studentMarksTint),
                                            std::nullopt, 18);
    banner->setObjectName(u"studentMarksLiveBanner"_s);
    return banner;
}

// Only a null or missing value becomes a dash; blank text is passed on as it is. A quiz with the
// score text "8" and no maximum reads "8 / -".
QString studentMarksStoredOrDash(const QVariantMap &quiz, const QString &key)
{
    const QVariant value = quiz.value(key);
    return NorvoDocumentValues::isNullValue(value) ? u"-"_s : RecordText::of(value);
}

QWidget *studentMarksQuizRow(const QVariantMap &quiz)
{
    auto *row = new QFrame;
    row->setObjectName(u"studentMarksQuizRow"_s);
    row->setStyleSheet(u"QFrame#studentMarksQuizRow { background: #F5F8FC; border-radius: 10px; }"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 12, 8);
    line->setSpacing(12);
    // The number is shown as stored, even when it is not numeric; its parsed form is used for
    // sorting alone.
    const QString number = RecordText::of(quiz, u"quizNumber"_s);
    auto *circle = NorvoWidgetKit::label(number, u"studentMarksQuizNumber"_s, row, Qt::AlignCenter);
    circle->setWordWrap(false);
    // A square of 34 with a corner radius of 17 comes out as a circle, so the two numbers have to
    // change together.
    circle->setFixedSize(34, 34);
    circle->setStyleSheet(u"color: white; background: #155FA0; border-radius: 17px;"_s);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(u"كوز رقم "_s + number, row);
    title->setObjectName(u"studentMarksQuizTitle"_s);
    const QString dateText = RecordText::of(quiz, u"dateText"_s);
    texts->addWidget(title);
    // A blank date is replaced by a text saying that it is not set, so the line is always present
    // and the rows keep the same height structure.
    texts->addWidget(NorvoWidgetKit::label(
        u"التاريخ: "_s + (dateText.trimmed().isEmpty() ? u"غير محدد"_s : dateText), u"studentMarksQuizDate"_s, row));
    auto *score = NorvoWidgetKit::boldLabel(
        studentMarksStoredOrDash(quiz, u"score"_s) + u" / "_s + studentMarksStoredOrDash(quiz, u"maxScore"_s), row, 1.1);
    score->setObjectName(u"studentMarksQuizScore"_s);
    line->addWidget(circle);
    line->addLayout(texts, 1);
    line->addWidget(score);
    return row;
}

} // namespace

// --- values ---------------------------------------------------------------------------------------

std::optional<int> StudentMarksCardValues::value(const QString &key) const
{
    // Maps each row key to the member that holds its value, built on the first call and shared by
    // later ones. A new row on the card needs an entry here, or it will not appear. The key
    // finalAverage gives the average before a decision, not shownFinal.
    static const QHash<QString, std::optional<int> StudentMarksCardValues::*> fields{
        {u"f1Month1"_s, &StudentMarksCardValues::f1Month1},
        {u"f1Month2"_s, &StudentMarksCardValues::f1Month2},
        {u"midYear"_s, &StudentMarksCardValues::midYear},
        {u"f2Month1"_s, &StudentMarksCardValues::f2Month1},
        {u"f2Month2"_s, &StudentMarksCardValues::f2Month2},
        {u"finalExam"_s, &StudentMarksCardValues::finalExam},
        {u"firstSemesterAverage"_s, &StudentMarksCardValues::firstSemesterAverage},
        {u"secondSemesterAverage"_s, &StudentMarksCardValues::secondSemesterAverage},
        {u"annualPursuit"_s, &StudentMarksCardValues::annualPursuit},
        {u"finalAverage"_s, &StudentMarksCardValues::finalAverage},
    };
    const auto it = fields.constFind(key);
    // The iterator yields a pointer to a member, which is then applied to this object. An unknown
    // key gives no value rather than an error.
    return it == fields.constEnd() ? std::nullopt : this->*(*it);
}

// The comparison comes last because the checks before it guarantee that both optionals hold a
// value. A decision from 48 to 50 gives true; one from 50 to 50, or without a known earlier
// average, gives false.
bool StudentMarksCardValues::decisionChangesFinal() const
{
    return decisionHolds && shownFinal && preDecisionAverage && *preDecisionAverage != *shownFinal;
}

// A missing key reaches the calculator as an invalid QVariant, so absent and unusable marks are
// judged in one place, together with the rules for what may be shown.
std::optional<int> StudentMarksPage::_number(const QVariantMap &map, const QString &key)
{
    return MarkCalculator::shownValue(map.value(key));
}

// Whether a missing part leaves the average empty, and how it is rounded, is decided by
// MarkCalculator; callers here just handle the empty result.
std::optional<int> StudentMarksPage::_average2(std::optional<int> a, std::optional<int> b)
{
    return MarkCalculator::average({a, b});
}

std::optional<int> StudentMarksPage::_average3(std::optional<int> a, std::optional<int> b, std::optional<int> c)
{
    return MarkCalculator::average({a, b, c});
}

// Takes candidates in order of preference and returns the first usable one, trimmed. The word
// "null" in any letter case counts as missing: from "", "NULL" and " Physics " the result is
// "Physics".
QString StudentMarksPage::_firstText(const QVariantList &candidates, const QString &fallback)
{
    for (const QVariant &candidate : candidates) {
        const QString text = RecordText::of(candidate).trimmed();
        if (!text.isEmpty() && text.toLower() != u"null"_s)
            return text;
    }
    return fallback;
}

// Works from the months up to the final, so the order of the steps matters: each average feeds the
// next. At every level the calculated value wins and the stored one is a fallback. If no first
// semester average can be calculated but 75 is stored, that 75 also enters the annual pursuit.
StudentMarksCardValues StudentMarksPage::_cardValues(const QVariantMap &entry)
{
    StudentMarksCardValues v;
    v.f1Month1 = _number(entry, u"f1Month1"_s);
    v.f1Month2 = _number(entry, u"f1Month2"_s);
    v.midYear = _number(entry, u"midYear"_s);
    v.f2Month1 = _number(entry, u"f2Month1"_s);
    v.f2Month2 = _number(entry, u"f2Month2"_s);
    v.finalExam = _number(entry, u"finalExam"_s);

    v.firstSemesterAverage = _average2(v.f1Month1, v.f1Month2);
    if (!v.firstSemesterAverage)
        v.firstSemesterAverage = _number(entry, u"firstSemesterAverage"_s);
    v.secondSemesterAverage = _average2(v.f2Month1, v.f2Month2);
    if (!v.secondSemesterAverage)
        v.secondSemesterAverage = _number(entry, u"secondSemesterAverage"_s);
    // Uses the semester averages after their fallbacks, so a record that stores averages without
    // the monthly marks can still reach an annual value.
    v.annualPursuit = _average3(v.firstSemesterAverage, v.midYear, v.secondSemesterAverage);
    if (!v.annualPursuit)
        v.annualPursuit = _number(entry, u"annualPursuit"_s);
    v.finalAverage = _average2(v.annualPursuit, v.finalExam);
    if (!v.finalAverage)
        v.finalAverage = _number(entry, u"finalAverage"_s);

    v.decisionHolds = studentMarksIsTrue(entry.value(u"decisionApplied"_s));
    // The stored original average is preferred; without it, the final from the steps above serves
    // as the value before the decision. It is filled even when no decision holds, which is
    // harmless because decisionChangesFinal tests decisionHolds first.
    v.preDecisionAverage = _number(entry, u"decisionOriginalFinalAverage"_s);
    if (!v.preDecisionAverage)
        v.preDecisionAverage = v.finalAverage;
    v.points = _number(entry, u"decisionPointsApplied"_s);
    v.shownFinal = v.finalAverage;
    // Under a decision the sources are tried in turn: the decision's own final, the stored final,
    // then the calculated one. With 48 calculated and a decision final of 50, shownFinal is 50
    // while finalAverage stays 48, and the card can show both.
    if (v.decisionHolds) {
        v.shownFinal = _number(entry, u"decisionFinalAverage"_s);
        if (!v.shownFinal)
            v.shownFinal = _number(entry, u"finalAverage"_s);
        if (!v.shownFinal)
            v.shownFinal = v.finalAverage;
    }
    // The level word follows the shown final, so a decision that lifts the number also changes the
    // word. It stays empty when there is no final.
    if (v.shownFinal)
        v.levelWord = MarkEntryRules::levelWord(*v.shownFinal);
    return v;
}

// The parameters are taken by value because the coroutine outlives the call: its frame keeps its
// own copies while the read is suspended. It touches no page members, so the caller alone has to
// check whether the page still exists.
QCoro::Task<QList<QVariantMap>> StudentMarksPage::_loadMarkSources(QList<QVariantMap> docs, QString focusSubject)
{
    // The sections of the records with an exam mark, all in one read.
    const auto sectionIdOf = [](const QVariantMap &document, const QVariantMap &marks) {
        // The order of preference is the document before its mark map, and subjectSectionId before
        // sectionId. Both passes below use this same lambda, so the id that is read is also the id
        // that is looked up.
        return _firstText({document.value(u"subjectSectionId"_s), document.value(u"sectionId"_s),
                           marks.value(u"subjectSectionId"_s), marks.value(u"sectionId"_s)},
                          QString());
    };
    // Several records may name the same section, so ids can repeat in this list; the hash below
    // ends up with one entry for each.
    QStringList sectionIds;
    for (const QVariantMap &document : std::as_const(docs)) {
        const QVariantMap marks = studentMarksMapOf(document);
        const QString sectionId = studentMarksHasExamMark(marks) ? sectionIdOf(document, marks) : QString();
        if (!sectionId.isEmpty())
            sectionIds << sectionId;
    }
    QHash<QString, QVariantMap> sections; // by section id
    if (!sectionIds.isEmpty()) {
        auto reading = NorvoDocumentStore::getMany(u"sections"_s, sectionIds);
        // A failed read is not caught here. The exception travels to loadExamEntries, which shows
        // an error in the exam tab.
        const QList<QVariantMap> read = co_await std::move(reading);
        for (const QVariantMap &section : read)
            sections.insert(RecordText::documentId(section), section);
    }
    QList<QVariantMap> entries;
    for (const QVariantMap &document : docs) {
        const QVariantMap marks = studentMarksMapOf(document);
        if (!studentMarksHasExamMark(marks))
            continue;
        const QString sectionId = sectionIdOf(document, marks);
        // A section that was not found gives an empty map, so its record still gets a card and
        // falls back to its own names or the default texts.
        const QVariantMap section = sectionId.isEmpty() ? QVariantMap() : sections.value(sectionId);
        const QString subject = _firstText({document.value(u"subjectName"_s), document.value(u"subject"_s),
                                            marks.value(u"subjectName"_s), marks.value(u"subject"_s),
                                            section.value(u"subject"_s)},
                                           u"مادة غير محددة"_s);
        const QString teacher = _firstText({document.value(u"teacherName"_s), marks.value(u"teacherName"_s),
                                            section.value(u"teacherName"_s)},
                                           u"مدرس المادة"_s);
        // Lifts nested marks to the top level, where _cardValues looks for them, then lays the
        // document's own fields over them. If the mark map has f1Month1 as 80 and the document has
        // it as 70, the entry holds 70.
        QVariantMap entry = marks;
        for (auto it = document.constBegin(); it != document.constEnd(); ++it)
            entry.insert(it.key(), it.value());
        // These come after the copying, otherwise the raw names of the document would overwrite
        // the resolved ones.
        entry.insert(u"subject"_s, subject);
        entry.insert(u"subjectName"_s, subject);
        entry.insert(u"teacherName"_s, teacher);
        entries << entry;
    }
    studentMarksSortEntries(entries, u"subject"_s, focusSubject);
    co_return entries;
}

// --- the quizzes tab ------------------------------------------------------------------------------

QVariantMap StudentQuizMarksView::_map(const QVariant &value)
{
    // Anything that is not a map becomes an empty one, which _quizzesOf then drops, so a damaged
    // list element costs that element and not the whole list.
    if (!NorvoDocumentValues::isMap(value))
        return {};
    QVariantMap copy;
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        copy.insert(QString(it.key()), it.value());
    return copy;
}

// A missing or unreadable number counts as 0 and therefore sorts ahead of quiz 1. " 3 " is read as
// 3, "x" as 0.
int StudentQuizMarksView::_quizNumber(const QVariantMap &quiz)
{
    bool ok = false;
    const int number = RecordText::of(quiz, u"quizNumber"_s).trimmed().toInt(&ok);
    return ok ? number : 0;
}

QList<QVariantMap> StudentQuizMarksView::_quizzesOf(const QVariantMap &document)
{
    const QVariant quizzes = document.value(u"quizzes"_s);
    // A record without a proper list of quizzes counts as having none, and _entries then leaves
    // its subject out.
    if (!NorvoDocumentValues::isList(quizzes))
        return {};
    QList<QVariantMap> cleaned;
    for (const QVariant &element : quizzes.toList()) {
        QVariantMap quiz = _map(element);
        if (!quiz.isEmpty())
            cleaned << quiz;
    }
    // Compares numbers, not text, so quiz 10 comes after quiz 2. The stable sort keeps quizzes
    // with the same or no readable number in their stored order.
    std::stable_sort(cleaned.begin(), cleaned.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return _quizNumber(a) < _quizNumber(b);
    });
    return cleaned;
}

QList<QVariantMap> StudentQuizMarksView::_entries(const QList<QVariantMap> &docs, const QString &focusSubject)
{
    QList<QVariantMap> entries;
    for (const QVariantMap &document : docs) {
        const QList<QVariantMap> quizzes = _quizzesOf(document);
        if (quizzes.isEmpty())
            continue;
        // The entry starts as a copy of the record; the resolved names and the cleaned, sorted
        // quizzes then replace the raw ones. No section is read here, which is why this tab can be
        // drawn without waiting.
        QVariantMap entry = document;
        entry.insert(u"subjectName"_s,
                     StudentMarksPage::_firstText({document.value(u"subjectName"_s), document.value(u"subject"_s),
                                                   document.value(u"materialName"_s)},
                                                  u"مادة غير محددة"_s));
        entry.insert(u"teacherName"_s,
                     StudentMarksPage::_firstText({document.value(u"teacherName"_s), document.value(u"teacherFullName"_s),
                                                   document.value(u"createdByName"_s), document.value(u"enteredByName"_s)},
                                                  u"مدرس المادة"_s));
        QVariantList list;
        // The maps are wrapped back into a variant list so that they fit under one key of the
        // entry; the constructor unwraps them again for its rows.
        for (const QVariantMap &quiz : quizzes)
            list << quiz;
        entry.insert(u"quizzes"_s, list);
        entries << entry;
    }
    studentMarksSortEntries(entries, u"subjectName"_s, focusSubject);
    return entries;
}

StudentQuizMarksView::StudentQuizMarksView(const QList<QVariantMap> &docs, const QString &focusSubject,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"studentMarksQuizView"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<QVariantMap> entries = _entries(docs, focusSubject);
    // Without entries the message takes the whole view, and neither the scroll list nor the notice
    // about quizzes is built.
    if (entries.isEmpty()) {
        layout->addWidget(studentMarksMessage(u"studentMarksQuiz"_s, QStyle::SP_FileDialogContentsView,
                                              u"لا توجد درجات كوزات مسجلة"_s,
                                              u"ستظهر هنا بعد أن يحفظ مدرس المادة درجة أحد الكوزات."_s));
        return;
    }
    // The scroll list hands back its inner column through this pointer, and the notice and cards
    // go into that column rather than into the outer layout.
    QVBoxLayout *column = nullptr;
    layout->addWidget(DovraneScrollList::column(u"studentMarksQuizList"_s, QMargins(16, 12, 16, 16), 12, &column));
    auto *info = NorvoWidgetKit::label(u"درجات الكوزات للتقييم والمتابعة فقط، ولا تُجمع تلقائياً مع درجات الامتحانات."_s,
                                       u"studentMarksQuizInfo"_s, nullptr);
    info->setStyleSheet(u"background: #FFF8E6; color: #7A5A12; border: 1px solid #F1DFA8; border-radius: 12px; "
                        "padding: 10px 12px;"_s);
    column->addWidget(info);
    int position = 0;
    for (const QVariantMap &entry : entries) {
        const QString subject = RecordText::of(entry, u"subjectName"_s);
        auto *card = new StudentMarksSubjectCardFrame(u"studentMarksQuizCard"_s, subject,
                                                      RecordText::of(entry, u"teacherName"_s),
                                                      studentMarksStartsExpanded(focusSubject, subject));
        for (const QVariant &quiz : entry.value(u"quizzes"_s).toList())
            card->bodyColumn()->addWidget(studentMarksQuizRow(quiz.toMap()));
        // The position rises with each card and lengthens its animation, so the cards settle from
        // top to bottom.
        column->addWidget(new StudentMarksAppearingCard(card, position++));
    }
    // The trailing stretch takes up the spare height, so that a short list stays at the top and
    // its cards are not pulled apart.
    column->addStretch(1);
}

// --- the screen -----------------------------------------------------------------------------------

StudentMarksPage::StudentMarksPage(QVariantMap profile, QString focusSubject, int initialTab, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_focusSubject(std::move(focusSubject)),
      m_initialTab(std::clamp(initialTab, 0, 1)),
      m_studentId(RecordText::of(m_profile, u"studentId"_s).trimmed())
{
    setObjectName(u"studentMarksPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"درجاتي"_s, u"studentMarks"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);

    // Without a student id there is nothing to look up or filter by, so the page stops at this
    // message and never starts a read or a subscription.
    if (m_studentId.isEmpty()) {
        showMessage(u"تعذر تحديد الطالب"_s, u"سجّل الخروج ثم ادخل إلى الحساب مرة أخرى."_s);
        return;
    }
    // The indicator has to go in before start(): a coroutine may run on for a while before it
    // first suspends, and showing progress afterwards could cover what it has already put up.
    showProgress();
    QCoro::connect(start(), this, [] {});
}

StudentMarksPage::~StudentMarksPage() = default;

QCoro::Task<> StudentMarksPage::start()
{
    // The page can be deleted while the read is pending. The guard is tested after each
    // resumption, on success and on failure, before any member is used.
    QPointer self(this);
    const QString studentId = m_studentId;
    // The profile gives the first answer and the student record can only add a lock, not lift one:
    // a locked profile stays locked even if the record says otherwise.
    bool locked = studentMarksIsTrue(m_profile.value(u"gradesLocked"_s));
    // The lock only hides marks from view: an unreadable student record leaves them shown.
    try {
        const std::optional<QVariantMap> student = co_await NorvoDocumentStore::get(u"students"_s, studentId);
        if (!self)
            co_return;
        if (student && studentMarksIsTrue(student->value(u"gradesLocked"_s)))
            locked = true;
    } catch (...) {
        if (!self)
            co_return;
        qDebug().noquote() << "StudentMarksPage:" << NorvoWidgetKit::errorText(std::current_exception());
    }
    // The lock is settled before subscribing, so a locked page never requests the marks. It is
    // evaluated once here, and later changes to the record are not followed.
    if (locked) {
        showMessage(u"الدرجات غير متاحة حالياً"_s, u"يرجى مراجعة إدارة المدرسة."_s);
        co_return;
    }
    subscribe();
}

void StudentMarksPage::subscribe()
{
    // The shared pointer is kept as a member so that the stream outlives this call; a local one
    // would give up the page's hold on it at the end of the function.
    m_stream = NorvoDocumentStore::streamCollection(u"marks"_s, {{u"studentId"_s, m_studentId}});
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &docs) { showList(docs); });
    // An error replaces the whole body, tabs included. The subscription is left in place, and if
    // documents arrive later, showList builds the tabs again.
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        showMessage(u"تعذر تحميل الدرجات"_s, message);
    });
}

// The three pointers refer to widgets of the body being cleared, so they are reset together. A
// null m_tabs makes ensureTabs build afresh, and a null m_examLayout tells a load still under way
// that it has nowhere to draw.
void StudentMarksPage::setBody(QWidget *body)
{
    NorvoWidgetKit::clearLayout(m_bodyLayout);
    m_tabs = nullptr;
    m_examLayout = nullptr;
    m_quizLayout = nullptr;
    m_bodyLayout->addWidget(body);
}

// The signal follows setBody, so a listener finds the message already in place. showProgress sends
// none, because it shows a waiting state and not a result.
void StudentMarksPage::showMessage(const QString &title, const QString &text)
{
    setBody(studentMarksMessage(u"studentMarks"_s, QStyle::SP_MessageBoxWarning, title, text));
    emit bodyShown();
}

void StudentMarksPage::showProgress()
{
    setBody(studentMarksProgress(u"studentMarksProgress"_s));
}

void StudentMarksPage::ensureTabs()
{
    // Existing tabs are kept when new documents arrive, so the student stays on the tab they have
    // chosen.
    if (m_tabs)
        return;
    auto *tabs = new QTabWidget;
    tabs->setObjectName(u"studentMarksTabs"_s);
    tabs->setDocumentMode(true);
    auto *exams = new QWidget;
    exams->setObjectName(u"studentMarksExamTab"_s);
    exams->setAttribute(Qt::WA_TranslucentBackground);
    auto *examLayout = new QVBoxLayout(exams);
    examLayout->setContentsMargins(0, 0, 0, 0);
    // Holds the place until the first section read ends; _examView or the error message clears it.
    // The quiz tab needs none, as showList fills it straight away.
    examLayout->addWidget(studentMarksProgress(u"studentMarksExamProgress"_s));
    auto *quizzes = new QWidget;
    quizzes->setObjectName(u"studentMarksQuizTab"_s);
    quizzes->setAttribute(Qt::WA_TranslucentBackground);
    auto *quizLayout = new QVBoxLayout(quizzes);
    quizLayout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(exams, u"درجات الامتحانات"_s);
    tabs->addTab(quizzes, u"درجات الكوزات"_s);
    // Applies only when the tabs are created. The constructor has clamped the value to 0 or 1, so
    // 5 opens the quiz tab and -1 the exam tab.
    tabs->setCurrentIndex(m_initialTab);
    // setBody resets the tab and layout pointers, so they are assigned after it; assigned before,
    // they would be null again.
    setBody(tabs);
    m_tabs = tabs;
    m_examLayout = examLayout;
    m_quizLayout = quizLayout;
}

void StudentMarksPage::showList(const QList<QVariantMap> &docs)
{
    // The tabs must exist first, since _quizView and _examView write into their layouts without
    // checking them.
    ensureTabs();
    // Numbers this set of documents. Its exam load carries the number along, so that results
    // finishing out of order can be told apart.
    const int generation = ++m_loadGeneration;
    _quizView(docs);
    if (docs.isEmpty()) {
        // Nothing to read: the empty message at once, and no older load may cover it.
        m_shownGeneration = generation;
        _examView({});
        emit bodyShown();
        return;
    }
    // Announces the quiz tab, which is already complete. For a set with documents the signal comes
    // once more when the exam tab has been drawn, unless a newer load has overtaken it.
    emit bodyShown();
    // Until the load ends, the exam tab keeps what it showed before, so an update does not flash
    // an empty tab.
    QCoro::connect(loadExamEntries(docs, generation), this, [] {});
}

QCoro::Task<> StudentMarksPage::loadExamEntries(QList<QVariantMap> docs, int generation)
{
    QPointer self(this);
    const QString focus = m_focusSubject;
    QList<QVariantMap> entries;
    QString error;
    // The outcome is only recorded in the handler, so that success and failure both pass the same
    // check below before anything is drawn. An outdated failure must not cover newer marks either.
    bool failed = false;
    try {
        entries = co_await _loadMarkSources(docs, focus);
    } catch (...) {
        failed = true;
        error = NorvoWidgetKit::errorText(std::current_exception());
    }
    // A load that a newer one has already overtaken leaves the screen as it is.
    if (!self || !m_examLayout || generation <= m_shownGeneration)
        co_return;
    // If loads 3 and 4 overlap and 4 ends first, this becomes 4 and load 3 is then dropped, as 3
    // is not greater than 4. If 3 ends first it is drawn, and 4 replaces it later.
    m_shownGeneration = generation;
    if (failed) {
        qDebug().noquote() << "StudentMarksPage:" << error;
        NorvoWidgetKit::clearLayout(m_examLayout);
        m_examLayout->addWidget(studentMarksMessage(u"studentMarksExam"_s, QStyle::SP_MessageBoxWarning,
                                                    u"تعذر تحميل تفاصيل الدرجات"_s, error));
    } else {
        _examView(entries);
    }
    emit bodyShown();
}

// Needs m_examLayout to be set, which both callers ensure. The cards are built anew each time, so
// their open state again follows the focus subject and they fade in again.
void StudentMarksPage::_examView(const QList<QVariantMap> &entries)
{
    NorvoWidgetKit::clearLayout(m_examLayout);
    if (entries.isEmpty()) {
        m_examLayout->addWidget(studentMarksMessage(u"studentMarksExam"_s, QStyle::SP_FileDialogContentsView,
                                                    u"لا توجد درجات امتحانات مسجلة"_s,
                                                    u"ستظهر هنا مباشرةً بعد أن يحفظ مدرس المادة درجات الامتحانات."_s));
        return;
    }
    QVBoxLayout *column = nullptr;
    m_examLayout->addWidget(DovraneScrollList::column(u"studentMarksExamList"_s, QMargins(16, 12, 16, 16), 12, &column));
    column->addWidget(studentMarksLiveBanner());
    int position = 0;
    for (const QVariantMap &entry : entries)
        column->addWidget(new StudentMarksAppearingCard(studentMarksSubjectCard(entry, m_focusSubject), position++));
    column->addStretch(1);
}

void StudentMarksPage::_quizView(const QList<QVariantMap> &docs)
{
    // The old view is removed before the new one is added; without this, each update from the
    // stream would stack another list under the last.
    NorvoWidgetKit::clearLayout(m_quizLayout);
    m_quizLayout->addWidget(new StudentQuizMarksView(docs, m_focusSubject));
}
