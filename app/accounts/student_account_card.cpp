/*
 * Shows one student's tuition account as a card and runs the actions of its menu. The constructor
 * builds the widgets once and rebuild() fills them from the current record, again each time
 * setDocument() brings a new version. A menu choice goes through runMenuValue() to a coroutine,
 * which copies the record, asks the user in a dialog and hands the answer to a service. The card
 * can be destroyed while a coroutine waits, so each one shown here holds a QPointer to it and
 * checks it after waiting, before using the card again. The fee and discount actions don't repaint
 * the card after a save: new figures come with the next setDocument().
 */
#include "accounts/student_account_card.h"

#include "accounts/school_accounts_service.h"
#include "accounts/student_account_service.h"
#include "accounts/student_payment_history_page.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_elided_label.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Opaque ARGB values. Green marks paid sums and the restore entry, red marks debts and deletion,
// purple the discount line, grey the secondary lines and orange the note about older fees.
constexpr QRgb kAccountCardGreen = 0xFF2E7D32;
constexpr QRgb kAccountCardRed = 0xFFC62828;
constexpr QRgb kAccountCardPurple = 0xFF6A1B9A;
constexpr QRgb kAccountCardGrey = 0xFF6B7280;
constexpr QRgb kAccountCardOrange = 0xFFE65100;

// Item data of the two choices in the fee dialog. The code compares these keys, so the visible
// Arabic texts can change without touching the logic.
const QString kApprovedChoice = u"__approved__"_s;
const QString kManualChoice = u"__manual__"_s;

// One figure of the card: "label: " in the card's text, then the value in bold and its colour;
// struck out by a red line of 2 px when the figure no longer applies. The texts are kept as
// properties (label, value, struck) for whoever reads the card.
class MoneyLabel : public QWidget
{
public:
    // Without a colour the value is painted in the palette's text colour, and the valueColour
    // property is left unset, so a reader of that property gets an invalid variant.
    MoneyLabel(const QString &label, const QString &value, std::optional<QColor> colour, bool struck, QWidget *parent)
        : QWidget(parent), m_label(label), m_value(value), m_colour(std::move(colour)), m_struck(struck)
    {
        setProperty("label", label);
        setProperty("value", value);
        setProperty("struck", struck);
        if (m_colour)
            setProperty("valueColour", *m_colour);
        // The text is painted by hand, not held by a QLabel, so this name is what gives a screen
        // reader something to read.
        setAccessibleName(head() + value);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Measures the two parts with the fonts paintEvent() uses, plus 4 px each way. A head 60 px
    // wide and a value 80 px wide ask for 144 px. Changing a font in only one of the two methods
    // would cut the text.
    QSize sizeHint() const override
    {
        const QFontMetrics plain(font());
        const QFontMetrics bold(valueFont());
        return {plain.horizontalAdvance(head()) + bold.horizontalAdvance(m_value) + 4,
                std::max(plain.height(), bold.height()) + 4};
    }
    // paintEvent() neither wraps nor elides, so the layout must not go below the full width.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics plain(font());
        const QFontMetrics bold(valueFont());
        const int headWidth = plain.horizontalAdvance(head());
        const int valueWidth = bold.horizontalAdvance(m_value);
        QRect headRect(0, 0, headWidth, height());
        QRect valueRect(headWidth, 0, valueWidth, height());
        // In a right-to-left layout the head sits at the right edge and the value to its left.
        // QRect::right() is left + width - 1, hence the -1s: with a width of 144, a head of 60 and
        // a value of 80, the head covers pixels 84 to 143 and the value 4 to 83.
        if (isRightToLeft()) {
            headRect.moveRight(width() - 1);
            valueRect.moveRight(headRect.left() - 1);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(headRect, Qt::AlignCenter, head());
        painter.setFont(valueFont());
        painter.setPen(m_colour.value_or(palette().color(QPalette::WindowText)));
        painter.drawText(valueRect, Qt::AlignCenter, m_value);
        if (m_struck) {
            painter.setPen(QPen(QColor(kAccountCardRed), 2));
            const qreal y = valueRect.top() + valueRect.height() / 2.0;
            // The line crosses the value only, not its label. The + 1 makes up for QRect::right()
            // lying one pixel short of the true edge.
            painter.drawLine(QPointF(valueRect.left(), y), QPointF(valueRect.right() + 1, y));
        }
    }

private:
    // Shared by the measuring, the painting and the accessible name, so the three cannot differ in
    // the separator.
    QString head() const { return m_label + u": "_s; }
    QFont valueFont() const
    {
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        return bold;
    }

    QString m_label;
    QString m_value;
    std::optional<QColor> m_colour;
    bool m_struck = false;
};

// The round person mark at the head of the card.
class AccountCardAvatar : public QWidget
{
public:
    AccountCardAvatar(QColor accent, QWidget *parent) : QWidget(parent), m_accent(std::move(accent))
    {
        setFixedSize(40, 40);
    }

protected:
    // Paints a faint disc, then a head and shoulders in a darker accent, all scaled from the
    // width. At 40 px the head is a circle of radius 6 around (20, 15.2). The shoulders are an
    // ellipse from y 23.2 to 39.2, cut by a circle inset 2 px that ends at y 38, so they stay
    // within the disc.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor disc = m_accent;
        disc.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect());
        painter.setBrush(m_accent.darker(120));
        const qreal w = width();
        painter.drawEllipse(QPointF(w / 2, w * 0.38), w * 0.15, w * 0.15);
        QPainterPath shoulders;
        shoulders.addEllipse(QRectF(w * 0.24, w * 0.58, w * 0.52, w * 0.4));
        QPainterPath clip;
        clip.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.drawPath(shoulders.intersected(clip));
    }

private:
    QColor m_accent;
};

QIcon accountCardToneIcon(const QColor &colour)
{
    QPixmap dot(16, 16);
    // A new QPixmap holds undefined pixels, so without this fill the area around the dot could
    // show rubbish.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(dot);
}

// Makes an empty line in one colour; the caller sets its text. QColor::name() drops the alpha and
// gives a form style sheets accept: 0xFF6A1B9A becomes #6a1b9a.
QLabel *accountCardLine(const QString &objectName, QRgb colour, QWidget *parent)
{
    QLabel *line = NorvoWidgetKit::label(QString(), objectName, parent);
    line->setStyleSheet(u"color: %1;"_s.arg(QColor(colour).name()));
    return line;
}

// Rounds to a whole number and writes plain digits without grouping, fit for an edit box. The
// integer conversion matters: QString::number() on the double 2000000 would give "2e+06".
QString accountCardWhole(double value)
{
    return QString::number(static_cast<qlonglong>(std::llround(value)));
}

// The message of a failed save: a refusal as it stands, anything else after the action's phrase.
QString accountCardSaveFailure(const NorvoError &error, const QString &phrase)
{
    if (error.code() == StudentAccountService::refusedCode)
        return error.message();
    return phrase + error.message();
}

// Removes the prefix once and only at the start, so "Bad state: x" becomes "x". Any other text
// comes back unchanged.
QString accountCardWithoutKind(QString text)
{
    static const QString kind = u"Bad state: "_s;
    if (text.startsWith(kind))
        text.remove(0, kind.size());
    return text;
}

// Makes the row of Cancel and Save. Cancel is wired here to reject the dialog. Save is handed back
// through the pointer unconnected, because each caller must check its input before accepting.
QHBoxLayout *accountCardButtons(QDialog *dialog, const QString &prefix, QPushButton **save)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(prefix + u"Cancel"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
    // would then press one of them. With this off on both buttons, Enter neither cancels nor
    // saves.
    cancel->setAutoDefault(false);
    *save = new QPushButton(u"حفظ"_s, dialog);
    (*save)->setObjectName(prefix + u"Save"_s);
    (*save)->setAutoDefault(false);
    (*save)->setProperty("tone", u"filled"_s);
    row->addWidget(cancel);
    row->addWidget(*save);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace

StudentAccountCard::StudentAccountCard(QueryDocumentSnapshot document, QColor accent, bool readOnly,
                                       QString investorKey, QWidget *parent)
    : QWidget(parent), m_document(std::move(document)), m_accent(std::move(accent)), m_readOnly(readOnly),
      m_investorKey(std::move(investorKey))
{
    // The name is set once from the first document's id and setDocument() leaves it alone, so the
    // card suits new versions of the same student.
    setObjectName(u"studentAccountCard_"_s + m_document.id());
    setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AccountCardAvatar(m_accent, content));
    m_name = new NorvoElidedLabel(QString(), content);
    m_name->setObjectName(u"accountCardName"_s);
    m_name->setFont(NorvoWidgetKit::bold(m_name->font()));
    header->addWidget(m_name);
    m_paidMark = new QLabel(u"✔"_s, content);
    m_paidMark->setObjectName(u"accountCardPaidMark"_s);
    m_paidMark->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(QColor(kAccountCardGreen).name()));
    m_paidMark->setToolTip(u"مسدّد بالكامل"_s);
    header->addWidget(m_paidMark);
    header->addStretch(1);
    m_menuButton = new QToolButton(content);
    m_menuButton->setObjectName(u"accountCardMenuButton"_s);
    m_menuButton->setText(u"⋮"_s);
    m_menuButton->setToolTip(m_readOnly ? u"عرض التفاصيل"_s : u"خيارات الطالب"_s);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // QToolButton::setMenu() does not take ownership; the parent given here is what deletes the
    // menu along with the button.
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(u"accountCardMenu"_s);
    m_menu->setLayoutDirection(Qt::RightToLeft);
    // The menu is filled each time it is about to open, so it holds no entries until then.
    connect(m_menu, &QMenu::aboutToShow, this, &StudentAccountCard::fillMenu);
    m_menuButton->setMenu(m_menu);
    header->addWidget(m_menuButton);
    column->addLayout(header);

    auto *pending = NorvoWidgetKit::label(u"بانتظار اعتماد المدير واختيار الشعبة"_s, u"accountCardPendingBanner"_s, content);
    pending->setStyleSheet(u"background: #FFF3CD; color: #7A5200; border-radius: 10px; padding: 8px;"_s);
    m_pendingBanner = pending;
    column->addWidget(m_pendingBanner);

    m_deletedBanner = new QFrame(content);
    m_deletedBanner->setObjectName(u"accountCardDeletedBanner"_s);
    // The selector names this frame by its object name, so the background does not spread to the
    // label and button inside it.
    m_deletedBanner->setStyleSheet(u"QFrame#accountCardDeletedBanner { background: #FDECEC; border-radius: 10px; }"_s);
    auto *deletedRow = new QHBoxLayout(m_deletedBanner);
    deletedRow->setContentsMargins(8, 6, 8, 6);
    QLabel *deletedText = NorvoWidgetKit::label(u"طالب محذوف من الإدارة - السجل المالي محفوظ"_s,
                                                u"accountCardDeletedText"_s, m_deletedBanner);
    deletedText->setStyleSheet(u"color: %1;"_s.arg(QColor(kAccountCardRed).name()));
    deletedRow->addWidget(deletedText, 1);
    m_restoreButton = new QPushButton(u"استعادة للصف"_s, m_deletedBanner);
    m_restoreButton->setObjectName(u"accountCardRestore"_s);
    m_restoreButton->setCursor(Qt::PointingHandCursor);
    // The button starts the restore directly, without passing the read-only check in
    // runMenuValue(), so hiding it is what keeps the action out of a read-only card. The banner
    // text itself still shows.
    m_restoreButton->setVisible(!m_readOnly);
    connect(m_restoreButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(_restoreStudentToClass(), this, [] {}); });
    deletedRow->addWidget(m_restoreButton);
    column->addWidget(m_deletedBanner);

    m_moneyRow = new QWidget(content);
    m_moneyRow->setObjectName(u"accountCardFigures"_s);
    auto *grid = new QGridLayout(m_moneyRow);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    column->addWidget(m_moneyRow);

    m_discountLine = accountCardLine(u"accountCardDiscountLine"_s, kAccountCardPurple, content);
    column->addWidget(m_discountLine);
    m_lastPayment = accountCardLine(u"accountCardLastPayment"_s, kAccountCardGrey, content);
    column->addWidget(m_lastPayment);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12)));
    // Needed last: the name, the figures and the last lines are still empty, and both banners and
    // the paid mark still lack their proper visibility. It uses the widgets made above, so it
    // cannot move up.
    rebuild();
}

// Replaces the snapshot and refills the card. A dialog already open keeps the copy of the record
// it started with.
void StudentAccountCard::setDocument(QueryDocumentSnapshot document)
{
    m_document = std::move(document);
    rebuild();
}

// Sets each text and visibility anew from the record, so nothing of an earlier version stays
// behind. The amounts come from DovraneTuitionUtils, except the struck-out remainder, which is
// worked out here.
void StudentAccountCard::rebuild()
{
    const QVariantMap student = record();
    QString name = RecordText::of(student, u"fullName"_s).trimmed();
    m_name->setFullText(name.isEmpty() ? u"طالب بدون اسم"_s : name);

    const double gross = DovraneTuitionUtils::grossFee(student);
    const double paid = DovraneTuitionUtils::paid(student);
    const double discount = DovraneTuitionUtils::discountAmount(student);
    const double net = DovraneTuitionUtils::netFee(student);
    const double remaining = DovraneTuitionUtils::remaining(student);
    // Both tests are needed: a student with no fee also has nothing remaining, and would otherwise
    // be marked as fully paid.
    m_paidMark->setVisible(net > 0 && remaining == 0);

    const QString status = RecordText::of(student, u"registrationStatus"_s).trimmed();
    // Either sign is enough: the status text or the separate flag.
    m_pendingBanner->setVisible(status == u"pending_manager"_s
                                || SchoolAccountsService::isTrue(student, u"pendingManagerAssignment"_s));
    m_deletedBanner->setVisible(SchoolAccountsService::isTrue(student, u"isDeleted"_s));

    // The cast relies on the constructor having given m_moneyRow a grid layout.
    auto *grid = static_cast<QGridLayout *>(m_moneyRow->layout());
    // The figures are made afresh because their number changes: three without a discount, four
    // with one.
    NorvoWidgetKit::clearLayout(grid);
    int figures = 0;
    const auto addFigure = [&](const QString &key, const QString &label, double value, std::optional<QColor> colour,
                               bool struck = false) {
        auto *figure = new MoneyLabel(label, TuitionAccountsText::_money(value), std::move(colour), struck, m_moneyRow);
        figure->setObjectName(u"accountMoney_"_s + key);
        // Fills two columns row by row: figures 0 and 1 go in the first row, 2 and 3 in the
        // second. Without a discount the last cell stays empty.
        grid->addWidget(figure, figures / 2, figures % 2, Qt::AlignLeading);
        ++figures;
    };
    const bool discounted = discount > 0;
    addFigure(u"fee"_s, discounted ? u"القسط بعد الخصم"_s : u"القسط"_s, net, std::nullopt);
    addFigure(u"paid"_s, u"المسدّد"_s, paid, QColor(kAccountCardGreen));
    // Shows what would be owed without the discount, struck out next to the real remainder. With a
    // gross fee of 2,000,000 and 500,000 paid it reads 1,500,000; if the payments exceed the gross
    // fee it stops at 0 instead of going negative.
    if (discounted)
        addFigure(u"remainingBeforeDiscount"_s, u"المتبقي قبل الخصم"_s, std::max(0.0, gross - paid),
                  QColor(kAccountCardRed), true);
    addFigure(u"remaining"_s, discounted ? u"المتبقي بعد الخصم"_s : u"المتبقي"_s, remaining,
              QColor(discounted ? kAccountCardGreen : kAccountCardRed));

    // This line follows the stored switch, while the figures above follow the computed amount. A
    // discount switched on but worth 0 therefore shows this line without the struck-out figure.
    const bool discountOn = SchoolAccountsService::isTrue(student, u"tuitionDiscountEnabled"_s);
    m_discountLine->setVisible(discountOn);
    if (discountOn) {
        QString line = u"الخصم: "_s;
        // A percentage is written before the sum it comes to, as in "10% = " and then the amount;
        // a fixed sum has no such lead.
        if (RecordText::of(student, u"tuitionDiscountType"_s) == u"percent"_s)
            line += TuitionAccountsText::_money(student.value(u"tuitionDiscountValue"_s)) + u"% = "_s;
        line += TuitionAccountsText::_money(discount) + u" د.ع"_s;
        line += u" • القسط بعد الخصم: "_s + TuitionAccountsText::_money(net) + u" د.ع"_s;
        const QString note = RecordText::of(student, u"tuitionDiscountNote"_s).trimmed();
        if (!note.isEmpty())
            line += u" • "_s + note;
        m_discountLine->setText(line);
    }
    m_lastPayment->setText(u"آخر تسديد: "_s + TuitionAccountsText::_date(student.value(u"lastPaymentAt"_s)));
}

// The entries follow the record as it is when the menu opens, so a new version never touches an
// open menu.
void StudentAccountCard::fillMenu()
{
    // QMenu::clear() also deletes the actions the menu owns, so the entries and connections of the
    // last opening do not pile up.
    m_menu->clear();
    const QVariantMap student = record();
    // The value serves as object name, as action data for triggerMenuValue() and as the key
    // runMenuValue() acts on, so the three must stay the same. The action is returned so that a
    // caller can disable it.
    const auto add = [this](const QString &value, const QString &text, std::optional<QColor> tone = std::nullopt) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(u"accountCard_"_s + value);
        action->setData(value);
        if (tone)
            action->setIcon(accountCardToneIcon(*tone));
        connect(action, &QAction::triggered, this, [this, value] { runMenuValue(value); });
        return action;
    };
    const bool deleted = SchoolAccountsService::isTrue(student, u"isDeleted"_s);
    if (!m_readOnly) {
        add(u"fee"_s, u"تحديد القسط"_s);
        add(u"payment"_s, u"تسجيل تسديد"_s);
        add(u"discount"_s, u"خصم الطالب"_s);
        const bool hasAccount = !RecordText::of(student, u"userUid"_s).trimmed().isEmpty();
        add(u"platform"_s, hasAccount ? u"بيانات حساب المنصة"_s : u"إنشاء حساب للمنصة"_s);
        // Deleting is offered only while all four hold: the student is not deleted, counts as
        // pending, has no manager approval and has no section yet.
        if (!deleted && SchoolAccountsService::_isPendingStudent(student)
            && RecordText::of(student, u"managerApprovalStatus"_s).trimmed() != u"approved"_s
            && RecordText::of(student, u"sectionId"_s).trimmed().isEmpty())
            add(u"deletePending"_s, u"حذف الطالب المعلّق"_s, QColor(kAccountCardRed));
        if (deleted)
            add(u"restore"_s, u"استعادة للصف"_s, QColor(kAccountCardGreen));
    }
    // History and receipt are the two entries a read-only card also gets. The receipt stays
    // visible but disabled until something has been paid.
    add(u"history"_s, u"سجل الدفعات"_s);
    add(u"receipt"_s, u"طباعة وصل PDF"_s)->setEnabled(DovraneTuitionUtils::paid(student) > 0);
}

// Fills the menu by hand, since aboutToShow fires only when the menu really opens.
QMenu *StudentAccountCard::menuForTest()
{
    fillMenu();
    return m_menu;
}

// Runs an entry as a click would, against the current record. An unknown value, an entry not
// offered now or a disabled one, such as the receipt with nothing paid, does nothing.
void StudentAccountCard::triggerMenuValue(const QString &value)
{
    fillMenu();
    for (QAction *action : m_menu->actions()) {
        if (action->data().toString() == value && action->isEnabled()) {
            action->trigger();
            return;
        }
    }
}

// Starts the action behind a menu value. Each coroutine is tied to the card through
// QCoro::connect, and its end matters only to the money actions, which need the button back.
void StudentAccountCard::runMenuValue(const QString &value)
{
    if (value == u"history"_s) {
        _openHistory();
        return;
    }
    if (value == u"receipt"_s) {
        QCoro::connect(_printReceipt(), this, [] {});
        return;
    }
    // The two values above only read, so they come before this check; everything below changes
    // data or deals with the platform account.
    if (m_readOnly)
        return;
    if (value == u"fee"_s || value == u"payment"_s || value == u"discount"_s) {
        // The menu waits for a money action: a second click cannot send it twice.
        if (!m_menuButton->isEnabled())
            return;
        m_menuButton->setEnabled(false);
        QPointer<QToolButton> button(m_menuButton);
        // Runs when the coroutine ends, also when it stops early because permission is missing or
        // the dialog was cancelled, so the menu comes back in those cases too. The QPointer covers
        // a button that has been destroyed meanwhile.
        const auto done = [button] {
            if (button)
                button->setEnabled(true);
        };
        if (value == u"fee"_s)
            QCoro::connect(_setTuitionFee(), this, done);
        else if (value == u"payment"_s)
            QCoro::connect(_addPayment(), this, done);
        else
            QCoro::connect(_setDiscount(), this, done);
    } else if (value == u"platform"_s) {
        // Decided again from the record as it is now, which may have changed since the menu text
        // was chosen.
        if (RecordText::of(record(), u"userUid"_s).trimmed().isEmpty())
            QCoro::connect(_createPlatformAccount(), this, [] {});
        else
            QCoro::connect(_showPlatformAccount(), this, [] {});
    } else if (value == u"deletePending"_s) {
        QCoro::connect(_deletePendingStudent(), this, [] {});
    } else if (value == u"restore"_s) {
        QCoro::connect(_restoreStudentToClass(), this, [] {});
    }
}

// Sets the student's fee, either the one approved for the grade or one typed by hand. It goes
// through permission, the offer for this student, the dialog and the save, and ends quietly if the
// card is gone, permission is missing or the user cancels.
QCoro::Task<> StudentAccountCard::_setTuitionFee()
{
    QPointer self(this);
    const bool allowed = co_await _canManageAccounts();
    if (!self || !allowed)
        co_return;
    // Record and id are copied before the dialog opens, so the question and the save stay with one
    // student even if setDocument() runs in between.
    const QVariantMap student = record();
    const QString id = studentId();
    const StudentFeeOffer offer = co_await StudentAccountService::feeOffer(student);
    if (!self)
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"قيمة قسط "_s + RecordText::of(student, u"fullName"_s),
                                           u"accountFeeDialog"_s);
    dialog->setMinimumWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    if (!offer.grade.isEmpty()) {
        QLabel *grade = accountCardLine(u"accountFeeGrade"_s, kAccountCardGrey, dialog);
        grade->setText(u"الصف: "_s + offer.grade);
        layout->addWidget(grade);
    }

    auto *choice = new QComboBox(dialog);
    choice->setObjectName(u"accountFeeChoice"_s);
    // The first item added to an empty combo box becomes the current one. An approved fee is thus
    // preselected when there is one; otherwise manual entry is the only choice.
    if (offer.hasApproved())
        choice->addItem(u"القسط المعتمد للصف: "_s + TuitionAccountsText::_money(offer.approvedFee) + u" د.ع"_s,
                        kApprovedChoice);
    choice->addItem(u"إدخال يدوي / استثناء"_s, kManualChoice);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"تحديد القسط"_s, choice, dialog));
    layout->addWidget(choice);

    auto *manual = new QWidget(dialog);
    manual->setObjectName(u"accountFeeManual"_s);
    auto *manualColumn = new QVBoxLayout(manual);
    manualColumn->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(manual);
    field->setObjectName(u"accountFeeValue"_s);
    NorvoWidgetKit::setUpTextBox(field);
    field->setPlaceholderText(u"مثال: 2000000"_s);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setText(offer.startText());
    manualColumn->addWidget(NorvoWidgetKit::fieldLabel(u"قيمة القسط اليدوية"_s, field, manual));
    manualColumn->addWidget(field);
    QLabel *help = accountCardLine(u"accountFeeHelp"_s, kAccountCardGrey, manual);
    help->setText(offer.hasApproved() ? u"استخدمها فقط إذا كان هذا الطالب عنده استثناء."_s
                                      : u"لا توجد قيمة معتمدة لهذا الصف في الإعدادات."_s);
    manualColumn->addWidget(help);
    // Sets the starting state by hand: the change handler is connected further down, after the
    // items were added, and so has not run yet.
    manual->setVisible(!offer.hasApproved());
    layout->addWidget(manual);
    if (!offer.hasApproved() && !offer.olderValues.isEmpty()) {
        QLabel *older = accountCardLine(u"accountFeeOlderNote"_s, kAccountCardOrange, dialog);
        older->setText(u"ملاحظة: توجد قيم أقساط قديمة محفوظة، لكن لم يتم ربطها بالصفوف بعد."_s);
        layout->addWidget(older);
    }

    const QString approvedText = offer.hasApproved() ? accountCardWhole(offer.approvedFee) : QString();
    const QString manualText = offer.manualText();
    // Save reads the fee from the text box whichever choice is made, so choosing the approved fee
    // must also put its digits there, even though the box is then hidden. Leaving out setText()
    // would save the manual figure as the approved one.
    QObject::connect(choice, &QComboBox::currentIndexChanged, dialog, [=] {
        const bool approved = choice->currentData().toString() == kApprovedChoice;
        field->setText(approved ? approvedText : manualText);
        manual->setVisible(!approved);
        dialog->adjustSize();
    });

    QPushButton *save = nullptr;
    layout->addLayout(accountCardButtons(dialog, u"accountFee"_s, &save));
    struct FeeAnswer
    {
        double fee = 0;
        bool approved = false;
    };
    // Shared between this coroutine and the save handler. The handler's captured copies are const,
    // but it can still write through the pointer, and the answer outlives the dialog.
    auto answer = std::make_shared<FeeAnswer>();
    // typedFee() throws on input it refuses. The dialog then stays open with the message, and
    // accept() is reached only with a usable fee.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        try {
            answer->fee = StudentAccountService::typedFee(field->text());
        } catch (const NorvoError &error) {
            NorvoSnackBar::showError(dialog, error.message());
            return;
        }
        answer->approved = choice->currentData().toString() == kApprovedChoice;
        dialog->accept();
    });
    if (!offer.hasApproved())
        field->setFocus();

    const int result = co_await NorvoDialogs::run(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;

    // Failures are gathered as text and shown only after the check of self below, since the card
    // may have gone during the save. The dialog has closed by then, so the message appears on the
    // card.
    QString failure;
    try {
        co_await StudentAccountService::saveTuitionFee(id, answer->fee, answer->approved, offer.grade);
    } catch (const NorvoError &error) {
        failure = accountCardSaveFailure(error, u"تعذر حفظ القسط: "_s);
    } catch (const std::exception &error) {
        failure = u"تعذر حفظ القسط: "_s + NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, failure);
        co_return;
    }
    NorvoSnackBar::show(this, answer->approved ? u"تم اعتماد قسط الصف للطالب"_s : u"تم حفظ القسط اليدوي للطالب"_s);
}

// Switches the discount on or off and sets its type, value and note, in the same steps as the fee.
// A successful save shows no message here; only a failure does.
QCoro::Task<> StudentAccountCard::_setDiscount()
{
    QPointer self(this);
    const bool allowed = co_await _canManageAccounts();
    if (!self || !allowed)
        co_return;
    const QVariantMap student = record();
    const QString id = studentId();
    const bool wasOn = SchoolAccountsService::isTrue(student, u"tuitionDiscountEnabled"_s);
    const QString storedType = RecordText::of(student, u"tuitionDiscountType"_s, u"percent"_s);
    const double storedValue = DovraneTuitionUtils::amount(student.value(u"tuitionDiscountValue"_s));

    QDialog *dialog = NorvoDialogs::create(this, u"خصم الطالب"_s, u"accountDiscountDialog"_s);
    dialog->setMinimumWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *toggle = new QCheckBox(u"يوجد خصم لهذا الطالب"_s, dialog);
    toggle->setObjectName(u"accountDiscountEnabled"_s);
    toggle->setChecked(wasOn);
    layout->addWidget(toggle);

    auto *details = new QWidget(dialog);
    details->setObjectName(u"accountDiscountDetails"_s);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    auto *type = new QComboBox(details);
    type->setObjectName(u"accountDiscountType"_s);
    type->addItem(u"نسبة مئوية من القسط الكلي"_s, u"percent"_s);
    type->addItem(u"مبلغ ثابت"_s, u"amount"_s);
    // A type the dialog does not know is shown, and saved, as the fixed sum its value label names.
    type->setCurrentIndex(storedType == u"percent"_s ? 0 : 1);
    detailColumn->addWidget(NorvoWidgetKit::fieldLabel(u"نوع الخصم"_s, type, details));
    detailColumn->addWidget(type);
    auto *value = new QLineEdit(details);
    value->setObjectName(u"accountDiscountValue"_s);
    NorvoWidgetKit::setUpTextBox(value);
    value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    value->setText(storedValue != 0 ? accountCardWhole(storedValue) : QString());
    QLabel *valueLabel = NorvoWidgetKit::fieldLabel(QString(), value, details);
    valueLabel->setObjectName(u"accountDiscountValueLabel"_s);
    detailColumn->addWidget(valueLabel);
    detailColumn->addWidget(value);
    auto *note = new QLineEdit(details);
    note->setObjectName(u"accountDiscountNote"_s);
    NorvoWidgetKit::setUpTextBox(note);
    note->setPlaceholderText(u"مثال: خصم أخوة"_s);
    note->setText(RecordText::of(student, u"tuitionDiscountNote"_s));
    detailColumn->addWidget(NorvoWidgetKit::fieldLabel(u"نوع الخصم / ملاحظة"_s, note, details));
    detailColumn->addWidget(note);
    layout->addWidget(details);

    const auto showType = [type, valueLabel] {
        valueLabel->setText(type->currentData().toString() == u"percent"_s ? u"نسبة الخصم %"_s : u"مبلغ الخصم"_s);
    };
    // Called once by hand because the signal connected below reports later changes only; without
    // it the value label would start empty.
    showType();
    details->setVisible(wasOn);
    QObject::connect(type, &QComboBox::currentIndexChanged, dialog, showType);
    QObject::connect(toggle, &QCheckBox::toggled, dialog, [details, dialog](bool on) {
        details->setVisible(on);
        dialog->adjustSize();
    });

    QPushButton *save = nullptr;
    layout->addLayout(accountCardButtons(dialog, u"accountDiscount"_s, &save));
    struct DiscountAnswer
    {
        bool on = false;
        QString type;
        double value = 0;
        QString note;
    };
    auto answer = std::make_shared<DiscountAnswer>();
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        // The switch and the type are read first because typedDiscount() judges the value by them.
        // A refused attempt may leave its values in answer, but answer is read only after
        // accept(), when a full pass has overwritten them.
        answer->on = toggle->isChecked();
        answer->type = type->currentData().toString();
        try {
            answer->value = StudentAccountService::typedDiscount(value->text(), answer->on, answer->type);
        } catch (const NorvoError &error) {
            NorvoSnackBar::showError(dialog, error.message());
            return;
        }
        // overpaidBy() returns a message when the discount conflicts with what the student has
        // paid, and the dialog then stays open. It works on the record copied when the action
        // began.
        if (const auto overpaid = StudentAccountService::overpaidBy(student, answer->on, answer->type, answer->value)) {
            NorvoSnackBar::showError(dialog, *overpaid);
            return;
        }
        answer->note = note->text();
        dialog->accept();
    });

    const int result = co_await NorvoDialogs::run(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;

    QString failure;
    try {
        // Switching the discount off is a save as well: it goes through with on as false, along
        // with the type and note still in the hidden boxes.
        co_await StudentAccountService::saveDiscount(id, answer->on, answer->type, answer->value, answer->note);
    } catch (const NorvoError &error) {
        failure = accountCardSaveFailure(error, u"تعذر حفظ الخصم: "_s);
    } catch (const std::exception &error) {
        failure = u"تعذر حفظ الخصم: "_s + NorvoWidgetKit::errorText(error);
    }
    if (self && !failure.isEmpty())
        NorvoSnackBar::show(this, failure);
}

// Asks for the paper size, reads the student again and prints the receipt. Once a size is chosen,
// a failed read does not stop the printing.
QCoro::Task<> StudentAccountCard::_printReceipt()
{
    QPointer self(this);
    QList<NorvoDialogs::Button> sizes;
    sizes << NorvoDialogs::Button{u"A5"_s, u"A5"_s, {}, true, false, u"accountReceiptA5"_s}
          << NorvoDialogs::Button{u"A4"_s, u"A4"_s, {}, false, false, u"accountReceiptA4"_s};
    const QVariant chosen = co_await NorvoDialogs::ask(this, u"معاينة وصل التسديد"_s,
                                                        u"اختر قياس الوصل قبل فتح المعاينة."_s, sizes,
                                                        u"accountReceiptSizeDialog"_s);
    // An invalid answer means the question was closed without a size, and nothing is printed.
    if (!self || !chosen.isValid())
        co_return;
    const bool a5 = chosen.toString() == u"A5"_s;
    const QString id = studentId();
    // Starts as the card's own record and is replaced only if the read below finds a document with
    // data. Up to the next check of self the code uses only locals, so a card destroyed meanwhile
    // does no harm here.
    QVariantMap student = record();
    try {
        const DocumentSnapshot fresh =
            co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(id).get();
        if (fresh.exists() && !fresh.data()->isEmpty())
            student = *fresh.data();
    } catch (const std::exception &error) {
        qDebug().noquote() << "StudentAccountCard: student" << id << "unreadable, the card's record prints:"
                           << error.what();
    }
    if (!self)
        co_return;
    QString failure;
    try {
        co_await TuitionPdfService::printStudentReceipt(a5, student, id);
    } catch (const std::exception &error) {
        failure = accountCardWithoutKind(NorvoWidgetKit::errorText(error));
    }
    if (self && !failure.isEmpty())
        NorvoSnackBar::show(this, failure);
}

// Does nothing when the card is not inside a navigator. The read-only state is passed on to the
// history page.
void StudentAccountCard::_openHistory()
{
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        return;
    navigator->push(new StudentPaymentHistoryPage(studentId(), RecordText::of(record(), u"fullName"_s), m_readOnly));
}
