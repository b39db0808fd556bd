// The reception screen's teacher card.
#include "attendance/inquiry_teacher_attendance_page.h"

#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// QColor ignores the alpha byte of a plain number, so these six-digit values are opaque. Chips and
// action buttons share them: the green of a present day is also that of the check-in button.
const QColor inquiryCardGrey(0x9E9E9E);
const QColor inquiryCardGreen(0x16875A);
const QColor inquiryCardRed(0xFF5252);
const QColor inquiryCardOrange(0xFF9800);
const QColor inquiryCardBlue(0x155FA0);
const QColor inquiryCardPdfRed(0xD32F2F);

// With six missed lessons the heading says 6 and four lines follow.
constexpr int inquiryCardListedLessons = 4;

// The background is the same colour at alpha 26 of 255, about a tenth. HexArgb writes the alpha
// first, as Qt style sheets expect: 0x16875A becomes #1a16875a.
QPushButton *inquiryCardButton(const QString &name, const QString &text, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    QColor faint = colour;
    faint.setAlpha(26);
    button->setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 10px;"
                          " padding: 6px 14px; font-weight: bold; }"_s.arg(colour.name(), faint.name(QColor::HexArgb)));
    return button;
}

} // namespace

InquiryTeacherAttendanceCard::InquiryTeacherAttendanceCard(InquiryTeacher teacher, Actions actions, QWidget *parent)
    : QWidget(parent), m_teacher(std::move(teacher))
{
    // The parameter has been moved from and also hides the method teacher(), so the constructor
    // reads m_teacher from here on.
    setObjectName(u"inquiryTeacherCard_"_s + m_teacher.id);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new DovraneIconBadge(TransportNumberedPhotoAvatar::personIcon(), inquiryCardBlue, 42, content));
    QLabel *name = NorvoWidgetKit::boldLabel(m_teacher.name, content, 1.1);
    name->setObjectName(u"inquiryTeacherName"_s);
    top->addWidget(name, 1);
    m_chip = NorvoWidgetKit::centredLabel(QString(), u"inquiryTeacherStatus"_s, content);
    m_chip->setWordWrap(false);
    top->addWidget(m_chip);
    auto *pdf = new QToolButton(content);
    pdf->setObjectName(u"inquiryTeacherPdf"_s);
    pdf->setToolTip(u"PDF المدرس"_s);
    pdf->setAutoRaise(true);
    pdf->setIconSize(QSize(24, 24));
    pdf->setIcon(QIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileIcon), QSizeF(24, 24),
                                                      inquiryCardPdfRed, devicePixelRatioF())));
    top->addWidget(pdf);
    column->addLayout(top);

    // Stays empty here; setEntry fills it anew for each record.
    m_details = new QVBoxLayout;
    m_details->setSpacing(3);
    column->addLayout(m_details);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Each button's connection owns its copy of the action, so the Actions argument may go away
    // when the constructor returns. The button is handed back for the one case that is needed
    // later, m_clear.
    const auto addButton = [&](const QString &buttonName, const QString &text, const QColor &colour, Action action) {
        QPushButton *button = inquiryCardButton(buttonName, text, colour, content);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { _run(action); });
        buttons->addWidget(button);
        return button;
    };
    addButton(u"inquiryTeacherCheckIn"_s, u"دخول"_s, inquiryCardGreen, actions.checkIn);
    addButton(u"inquiryTeacherCheckOut"_s, u"خروج"_s, inquiryCardBlue, actions.checkOut);
    addButton(u"inquiryTeacherAbsent"_s, u"غياب"_s, inquiryCardRed, actions.absent);
    addButton(u"inquiryTeacherLeave"_s, u"إجازة"_s, inquiryCardOrange, actions.leave);
    m_clear = addButton(u"inquiryTeacherClear"_s, u"إلغاء التسجيل بالكامل"_s, inquiryCardGrey, actions.clear);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The PDF button sits in the top row and not among the day's actions, but its failures are
    // reported through _run as well.
    connect(pdf, &QToolButton::clicked, this, [this, action = actions.pdf] { _run(action); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18));
    // Must follow the creation of m_chip, m_details and m_clear, all of which it uses. It gives
    // the card its neutral chip and hides the clear button until a record arrives.
    setEntry(std::nullopt);
}

// No record and a record with an unknown status both read as undetermined.
QString InquiryTeacherAttendanceCard::statusText(const std::optional<DovraneTeacherAttendanceEntry> &entry)
{
    if (entry && entry->status == u"present"_s)
        return u"حاضر"_s;
    if (entry && entry->status == u"absent"_s)
        return u"غائب"_s;
    if (entry && entry->isLeave())
        return u"إجازة"_s;
    return u"غير محدد"_s;
}

// Tests the same cases in the same order as statusText; a new status has to be added to both, or
// text and colour will disagree.
QColor InquiryTeacherAttendanceCard::statusColour(const std::optional<DovraneTeacherAttendanceEntry> &entry)
{
    if (entry && entry->status == u"present"_s)
        return inquiryCardGreen;
    if (entry && entry->status == u"absent"_s)
        return inquiryCardRed;
    if (entry && entry->isLeave())
        return inquiryCardOrange;
    return inquiryCardGrey;
}

void InquiryTeacherAttendanceCard::setEntry(std::optional<DovraneTeacherAttendanceEntry> entry)
{
    const QColor colour = statusColour(entry);
    QColor faint = colour;
    faint.setAlphaF(0.1);
    m_chip->setText(statusText(entry));
    m_chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 4px 12px;"
                          " font-weight: bold; }"_s.arg(colour.name(), faint.name(QColor::HexArgb)));

    // The lines of the previous record go first, because the branches below only add. A leave, an
    // absence without lessons and a missing record add nothing and leave the area empty.
    NorvoWidgetKit::clearLayout(m_details);
    if (entry && entry->status == u"present"_s) {
        m_details->addWidget(NorvoWidgetKit::label(u"دخول: "_s + InquiryTeacherAttendancePdf::_clock(entry->checkInAt)
                                                       + u"   •   خروج: "_s
                                                       + InquiryTeacherAttendancePdf::_clock(entry->checkOutAt),
                                                   u"inquiryTeacherTimes"_s, nullptr));
    } else if (entry && entry->status == u"absent"_s && !entry->absentLessons.isEmpty()) {
        // Counts all the lessons of the record, including those not listed.
        QLabel *heading = NorvoWidgetKit::label(
            u"حصص الغياب ("_s + QString::number(entry->absentLessons.size()) + u"):"_s, u"inquiryTeacherLessonsHeading"_s,
            nullptr);
        heading->setFont(NorvoWidgetKit::bold(heading->font()));
        heading->setStyleSheet(u"color: %1;"_s.arg(inquiryCardRed.name()));
        m_details->addWidget(heading);
        // Further lessons are counted in the heading only.
        for (qsizetype i = 0; i < qMin<qsizetype>(entry->absentLessons.size(), inquiryCardListedLessons); ++i) {
            m_details->addWidget(NorvoWidgetKit::label(
                u"• "_s + InquiryTeacherAttendancePdf::_lessonText(entry->absentLessons.at(i)),
                u"inquiryTeacherLesson"_s, nullptr));
        }
    }
    // Follows the existence of a record, not its status: a record whose status shows as
    // undetermined can still be cleared.
    m_clear->setVisible(entry.has_value());
}

void InquiryTeacherAttendanceCard::_run(const Action &action)
{
    // An action left unset in Actions makes its button do nothing; calling an empty std::function
    // would throw.
    if (!action)
        return;
    // The action starts at once; its failure is told only while this card is on the screen.
    const auto run = [](QPointer<InquiryTeacherAttendanceCard> card, QCoro::Task<> work) -> QCoro::Task<> {
        try {
            // Awaiting inside the try brings an exception of the action out here. The task is
            // moved because it cannot be copied.
            co_await std::move(work);
        } catch (const std::exception &e) {
            qDebug().noquote() << "InquiryTeacherAttendanceCard:" << NorvoWidgetKit::errorText(e);
            if (card)
                NorvoSnackBar::show(card, u"تعذر حفظ العملية: "_s + NorvoWidgetKit::errorText(e));
        }
    };
    // The card and the task are passed as parameters, which the coroutine keeps in its own frame;
    // captures would vanish with the local lambda when _run returns. The action is called before
    // any wait, so the reference to it is not needed later.
    QCoro::connect(run(QPointer(this), action()), this, [] {});
}
