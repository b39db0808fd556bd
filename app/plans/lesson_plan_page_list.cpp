/*
 * Shows a teacher's own daily entries and lesson photos as one live, date-sorted list of cards.
 * startList opens two Firestore queries filtered on the owner; their snapshots replace m_entries
 * or m_media whole and call rebuildList, which clears the old widgets and builds new ones.
 * cardValuesOf turns a stored map into the texts, colours and button state that a card draws,
 * which keeps the approval rules apart from the widgets. The card buttons hand a document
 * reference back to the page's coroutines, and a guarded pointer covers the case that the page has
 * gone by then.
 */
#include "plans/lesson_plan_page.h"

#include "committee/exam_committee_clamped_text.h"
#include "dovrane_theme.h"
#include "plans/teacher_media_section.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/manager_teacher_send_page.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// Named rather than anonymous: the app is compiled in unity batches.
namespace LessonPlanListParts {

// Room at the list's end for the floating button.
constexpr int kFloatingButtonRoom = 96;

// Selects the icon in chipIcon; a kind added here needs a case there, or its chip falls through to
// an empty icon.
enum class ChipKind { date, grade, section, teacher, school, pages };

struct Chip
{
    ChipKind kind;
    QString text;
};

// Accepts a real bool and nothing else. QVariant::toBool would also turn the number 1 or the text
// "true" into true, so a flag stored in another type, or missing, counts as false here.
bool isTrue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// A stored time: a Timestamp as read, else a text that parses as one.
std::optional<Timestamp> timeOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return Timestamp::parse(value.toString().trimmed());
}

// The calendar day of an exam date as written: a text without a zone is a local day; one with a
// zone is read as its UTC day.
QString examDayOf(const QVariantMap &entry)
{
    const QString text = RecordText::of(entry, u"examDate"_s).trimmed();
    const std::optional<Timestamp> time = Timestamp::parse(text);
    // The empty result is what lets chipsOf drop the date chip for a missing or unreadable exam
    // date.
    if (text.isEmpty() || !time)
        return {};
    // A zone is looked for after a time part, so the "-03" that ends "2024-05-03" is not taken for
    // an offset. "2024-05-03T23:30:00-03:00" does match; in UTC that is 02:30 on 4 May, so the 4th
    // is shown, while "2024-05-03T23:30:00" stays on the 3rd.
    static const QRegularExpression zoned(u"[T ]\\d{1,2}.*(?:[Zz]|[+-]\\d{2}(?::?\\d{2})?)$"_s);
    const QDate day = zoned.match(text).hasMatch() ? time->toDate().toUTC().date() : time->toDate().date();
    return LessonPlanPage::_formatExamDate(day);
}

// Collects the chips in display order and drops the blank ones at the end, so the branches may
// append empty texts freely. The type is passed in because the caller has already put the default
// in place of a missing one. The section chip has a fallback text, so the result holds at least
// that chip.
QList<Chip> chipsOf(const QVariantMap &entry, const QString &type)
{
    QList<Chip> chips;
    const bool dated = type == u"exam"_s || type == u"quiz"_s;
    if (dated) {
        chips.append({ChipKind::date, examDayOf(entry)});
    } else {
        const QString sent = ManagerTeacherSendPage::createdDateText(entry);
        // The prefix goes on a non-empty date only; otherwise the chip would hold a bare label and
        // slip past the blank test below.
        chips.append({ChipKind::date, sent.isEmpty() ? QString() : u"تاريخ الإرسال: "_s + sent});
    }
    chips.append({ChipKind::grade, RecordText::of(entry, u"gradeName"_s)});
    const QString section = RecordText::of(entry, u"sectionName"_s).trimmed();
    chips.append({ChipKind::section, section.isEmpty() ? u"بدون شعبة"_s : section});
    chips.append({ChipKind::teacher, RecordText::of(entry, u"teacherName"_s)});
    chips.append({ChipKind::school, RecordText::of(entry, u"schoolName"_s)});
    if (type == u"preparation"_s) {
        // The pages as the manager's history writes them; a missing type is a preparation here.
        QVariantMap typed = entry;
        typed.insert(u"entryType"_s, type);
        chips.append({ChipKind::pages, ManagerTeacherSendPage::_pagesText(typed)});
    }
    chips.erase(std::remove_if(chips.begin(), chips.end(), [](const Chip &c) { return c.text.trimmed().isEmpty(); }),
                chips.end());
    return chips;
}

// A clock, for the list's header and the locked button.
QIcon clockIcon(const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(24, 24), 18, 18);
    painter.drawLine(QPointF(24, 24), QPointF(24, 13));
    painter.drawLine(QPointF(24, 24), QPointF(32, 28));
    painter.end();
    return QIcon(pixmap);
}

// A round tinted badge with the icon in the colour.
QLabel *roundBadge(const QIcon &icon, const QColor &colour, int size, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    // The pixmap is sized in device pixels and then told its ratio, so drawing goes on in logical
    // units and stays sharp. At size 42 and ratio 2 it holds 84 by 84 pixels, yet the circle is
    // still drawn as 42 wide.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor tint = colour;
    tint.setAlphaF(0.12);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(0, 0, size, size));
    const qreal side = size * 0.54;
    const QPixmap glyph = DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, ratio);
    painter.drawPixmap(QPointF((size - side) / 2, (size - side) / 2), glyph);
    painter.end();
    badge->setPixmap(pixmap);
    badge->setFixedSize(size, size);
    return badge;
}

// An icon and a text on a light tint of the accent.
QWidget *infoChip(const QIcon &icon, const QString &text, const QColor &accent, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(u"lessonPlanCardChip"_s);
    chip->setAttribute(Qt::WA_StyledBackground);
    QColor tint = accent;
    tint.setAlphaF(0.09);
    // The object name in the selector keeps the background off the child labels, and HexArgb
    // carries the alpha that a plain name() would drop.
    chip->setStyleSheet(u"QWidget#lessonPlanCardChip { background: %1; border-radius: 10px; }"_s.arg(tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    auto *glyph = new QLabel(chip);
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(14, 14), accent, chip->devicePixelRatioF()));
    row->addWidget(glyph);
    auto *label = NorvoWidgetKit::label(text, u"lessonPlanCardChipText"_s, chip);
    label->setWordWrap(false);
    label->setStyleSheet(u"color: %1;"_s.arg(accent.name()));
    row->addWidget(label);
    return chip;
}

QIcon chipIcon(ChipKind kind, const QWidget *owner)
{
    switch (kind) {
    case ChipKind::date:
        return owner->style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    case ChipKind::grade:
        return DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School);
    case ChipKind::section:
        return owner->style()->standardIcon(QStyle::SP_FileDialogListView);
    case ChipKind::teacher:
        return TransportNumberedPhotoAvatar::personIcon();
    case ChipKind::school:
        return owner->style()->standardIcon(QStyle::SP_DirHomeIcon);
    case ChipKind::pages:
        return owner->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    }
    return {};
}

// The icon and the title of a part of the list.
class _SectionHeader : public QWidget
{
public:
    _SectionHeader(const QString &title, const QIcon &icon, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"lessonPlanSectionHeader"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(8);
        auto *glyph = new QLabel(this);
        glyph->setPixmap(icon.pixmap(22, 22));
        row->addWidget(glyph);
        auto *label = new QLabel(title, this);
        label->setObjectName(u"lessonPlanSectionTitle"_s);
        label->setTextFormat(Qt::PlainText);
        QFont font = NorvoWidgetKit::bold(label->font());
        font.setPointSizeF(18);
        label->setFont(font);
        label->setStyleSheet(u"color: #0C3152;"_s);
        row->addWidget(label, 1);
    }
};

// A card with its text centred.
class _EmptyCard : public DovraneWatermarkCard
{
public:
    // The label is made without a parent because base class arguments are evaluated before the
    // card itself exists.
    explicit _EmptyCard(const QString &text, QWidget *parent = nullptr)
        : DovraneWatermarkCard(NorvoWidgetKit::centredLabel(text, u"lessonPlanEmptyCardText"_s, nullptr),
                               QMargins(18, 22, 18, 22), Qt::white, std::nullopt, 18, {}, 0.035, 112, parent)
    {
        setObjectName(u"lessonPlanEmptyCard"_s);
    }
};

// One entry: its type, state, dates and class, its details, and the button to mark it done.
class _LessonPlanCard : public DovraneWatermarkCard
{
public:
    // The content comes from a static function because it is built among the base class arguments,
    // when no member of the card may be used yet. cardValuesOf runs here once more for the accent;
    // the same data gives the same colour as inside buildContent.
    _LessonPlanCard(const QueryDocumentSnapshot &document, std::function<void()> onToggle,
                    std::function<void()> onDelete, QWidget *parent = nullptr)
        : DovraneWatermarkCard(buildContent(document, std::move(onToggle), std::move(onDelete)),
                               QMargins(16, 14, 16, 14), Qt::white,
                               QColor::fromRgba(LessonPlanPage::cardValuesOf(document.data()).accent), 18, {}, 0.035,
                               112, parent)
    {
        setObjectName(u"lessonPlanCard"_s);
        setProperty("documentId", document.id());
    }

private:
    static QWidget *buildContent(const QueryDocumentSnapshot &document, std::function<void()> onToggle,
                                 std::function<void()> onDelete)
    {
        const QVariantMap entry = document.data();
        const LessonPlanPage::CardValues values = LessonPlanPage::cardValuesOf(entry);
        const QColor accent = QColor::fromRgba(values.accent);

        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        const QStyle *style = content->style();

        // The header: badge, subject, type, menu.
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        // Done wins over the type, in the icon as in the accent colour: a finished exam shows the
        // check mark.
        QIcon icon;
        if (values.done)
            icon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check, accent);
        else if (values.entryType == u"exam"_s)
            icon = style->standardIcon(QStyle::SP_FileDialogDetailedView);
        else if (values.entryType == u"quiz"_s)
            icon = style->standardIcon(QStyle::SP_MessageBoxQuestion);
        else
            icon = style->standardIcon(QStyle::SP_FileDialogContentsView);
        auto *badge = roundBadge(icon, accent, 42, content);
        badge->setObjectName(u"lessonPlanCardBadge"_s);
        top->addWidget(badge, 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *subject = new ExamCommitteeClampedText(values.subject, NorvoWidgetKit::bold(content->font(), 1.1),
                                                     QColor::fromRgb(DovraneTheme::navy), 1, 0, content);
        subject->setObjectName(u"lessonPlanCardSubject"_s);
        titles->addWidget(subject);
        auto *type = NorvoWidgetKit::label(values.typeLabel, u"lessonPlanCardType"_s, content);
        type->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(accent.name()));
        titles->addWidget(type);
        top->addLayout(titles, 1);
        auto *menuButton = new QToolButton(content);
        menuButton->setObjectName(u"lessonPlanCardMenu"_s);
        menuButton->setToolTip(u"خيارات"_s);
        menuButton->setText(u"⋮"_s);
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu does not take ownership, so the button is made the parent and the menu goes with
        // it.
        auto *menu = new QMenu(menuButton);
        menu->setLayoutDirection(Qt::RightToLeft);
        QAction *remove = menu->addAction(style->standardIcon(QStyle::SP_TrashIcon), u"حذف"_s);
        remove->setObjectName(u"lessonPlanCardDelete"_s);
        QObject::connect(remove, &QAction::triggered, menuButton, [onDelete] { onDelete(); });
        menuButton->setMenu(menu);
        top->addWidget(menuButton, 0, Qt::AlignTop);
        column->addLayout(top);

        // The approval pill.
        if (!values.statusText.isEmpty()) {
            // The pill depends on the text alone: cardValuesOf leaves statusText empty for exams
            // and for entries without a status.
            const QColor colour = QColor::fromRgba(values.statusColour);
            QColor tint = colour;
            tint.setAlphaF(0.12);
            auto *pill = NorvoWidgetKit::label(values.statusText, u"lessonPlanCardStatus"_s, content);
            pill->setWordWrap(false);
            pill->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 3px 10px; font-weight: bold;"_s
                                    .arg(colour.name(), tint.name(QColor::HexArgb)));
            column->addWidget(pill, 0, Qt::AlignLeading);
        }

        // The chips, a few to a row.
        const QList<Chip> chips = chipsOf(entry, values.entryType);
        constexpr int chipsPerRow = 3;
        QHBoxLayout *row = nullptr;
        for (qsizetype i = 0; i < chips.size(); ++i) {
            // Index 0 opens the first row, so row is set before its first use. With five chips,
            // rows open at 0 and 3 and the stretch goes in after 2 and after 4, which keeps a
            // short row at the leading edge.
            if (i % chipsPerRow == 0) {
                row = new QHBoxLayout;
                row->setSpacing(6);
                column->addLayout(row);
            }
            row->addWidget(infoChip(chipIcon(chips.at(i).kind, content), chips.at(i).text, accent, content));
            if (i % chipsPerRow == chipsPerRow - 1 || i == chips.size() - 1)
                row->addStretch(1);
        }

        // The details.
        if (!values.note.isEmpty()) {
            auto *note = new ExamCommitteeClampedText(values.note, content->font(), QColor(0x33, 0x3D, 0x48), 3, 0);
            note->setObjectName(u"lessonPlanCardNote"_s);
            auto *box = new DovraneWatermarkCard(note, QMargins(12, 10, 12, 10), QColor(0xF4, 0xF6, 0xF8),
                                                 QColor(0xF4, 0xF6, 0xF8), 12);
            column->addWidget(box);
        }

        // Done, undo, or not yet allowed.
        auto *button = new QPushButton(values.buttonText, content);
        button->setObjectName(u"lessonPlanCardDone"_s);
        button->setMinimumHeight(42);
        // The three looks follow the rules in cardValuesOf: a done entry offers undo, an allowed
        // one offers done, a blocked one shows a grey clock. Done is tested first because
        // buttonEnabled is true for it as well.
        if (values.done) {
            button->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh, accent));
            DovraneTheme::setVariant(button, u"outlined"_s);
        } else if (values.buttonEnabled) {
            button->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check, Qt::white));
            DovraneTheme::setVariant(button, u"filled"_s);
        } else {
            button->setIcon(clockIcon(QColor(0x9A, 0xA8, 0xB6)));
            DovraneTheme::setVariant(button, u"filled"_s);
        }
        button->setEnabled(values.buttonEnabled);
        QObject::connect(button, &QPushButton::clicked, button, [onToggle] { onToggle(); });
        column->addWidget(button);
        return content;
    }
};

} // namespace LessonPlanListParts

using namespace LessonPlanListParts;

// ---------------------------------------------------------------------------------------------
// What a card shows

LessonPlanPage::CardValues LessonPlanPage::cardValuesOf(const QVariantMap &entry)
{
    CardValues values;
    values.done = isTrue(entry.value(u"isCompleted"_s));
    // The fallback is put in here, so the tests below and chipsOf see a type even for a record
    // that has none.
    values.entryType = RecordText::of(entry, u"entryType"_s, u"preparation"_s);
    values.status = RecordText::of(entry, u"approvalStatus"_s).trimmed();
    const bool exam = values.entryType == u"exam"_s;
    const bool quiz = values.entryType == u"quiz"_s;
    // Approval binds quizzes and preparations, not exams. A quiz that is "pending" stays blocked
    // until its status becomes "approved" or isPublished is a true bool; an entry with no status
    // at all is free.
    values.mayBeMarkedDone = exam || values.status.isEmpty() || values.status == u"approved"_s
                             || isTrue(entry.value(u"isPublished"_s));
    values.accent = values.done ? kDoneColour : exam ? kExamColour : quiz ? kQuizColour : kPreparationColour;
    values.typeLabel = exam ? u"امتحان"_s : quiz ? u"كوز"_s : u"تحضير"_s;
    values.subject = RecordText::of(entry, u"subject"_s, u"مادة غير محددة"_s);
    // An exam gets no pill even when its record carries a status, in line with the rule above that
    // it needs no approval.
    if (!values.status.isEmpty() && !exam) {
        if (values.status == u"pending"_s) {
            values.statusText = u"بانتظار الموافقة"_s;
            values.statusColour = kExamColour;
        } else if (values.status == u"rejected"_s) {
            values.statusText = u"لم تتم الموافقة"_s;
            values.statusColour = kRejectedColour;
        } else {
            values.statusText = u"تمت الموافقة"_s;
            values.statusColour = kDoneColour;
        }
    }
    for (const Chip &chip : chipsOf(entry, values.entryType))
        values.chips.append(chip.text);
    values.note = RecordText::of(entry, u"note"_s).trimmed();
    // The order matters: a done entry offers undo before its approval is looked at, and the last
    // two texts are reached only when the entry is blocked.
    if (values.done)
        values.buttonText = u"إلغاء الإنجاز"_s;
    else if (values.mayBeMarkedDone)
        values.buttonText = u"تم الإنجاز"_s;
    else if (values.status == u"rejected"_s)
        values.buttonText = u"غير متاح - لم تتم الموافقة"_s;
    else
        values.buttonText = u"غير متاح - بانتظار الموافقة"_s;
    // An entry already done can still be undone if its approval has since been refused.
    values.buttonEnabled = values.done || values.mayBeMarkedDone;
    return values;
}

// The sort key for entries and photos alike. Falling back to the epoch sends an item without a
// usable createdAt behind the dated ones and spares the sort a separate case for invalid dates.
QDateTime LessonPlanPage::listDateOf(const QVariantMap &record)
{
    if (const std::optional<Timestamp> time = timeOf(record.value(u"createdAt"_s)))
        return time->toDate();
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// ---------------------------------------------------------------------------------------------
// The live list

void LessonPlanPage::startList()
{
    // Both queries use this one user id, read at the start; a later change of user does not reach
    // them.
    const QString uid = NorvoDocumentStore::currentUserId();
    m_entriesStream = NorvoFirestoreCompat::instance().collection(kCollection).where(u"ownerId"_s, uid).snapshots();
    connect(m_entriesStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_entries = snapshot.documents();
        // A good snapshot clears an earlier error, since rebuildList would otherwise go on showing
        // the message in place of the list.
        m_listError.clear();
        rebuildList();
    });
    connect(m_entriesStream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        // m_entries is kept, but rebuildList looks at the error first, so the message hides the
        // entries until the next snapshot.
        m_listError = message;
        rebuildList();
    });
    // Photos come on a stream of their own, so either answer may arrive first; rebuildList copes
    // with m_media still unset.
    m_mediaStream = NorvoFirestoreCompat::instance().collection(kMediaCollection).where(u"ownerId"_s, uid).snapshots();
    connect(m_mediaStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        m_media = snapshot.documents();
        rebuildList();
    });
    // Without photos the entries still show.
    connect(m_mediaStream.data(), &QuerySnapshotStream::error, this, [](const QString &message) {
        qDebug().noquote() << "LessonPlanPage:" << message;
    });
    rebuildList();
}

// Rebuilds the whole view from m_listError, m_entries and m_media. The tests run in a fixed order:
// error, not yet read, empty, then the list. Each path ends with one listChanged, which a new
// early return must also emit.
void LessonPlanPage::rebuildList()
{
    // A rebuilt list keeps the place the teacher had scrolled to.
    int scrolled = 0;
    // Read before clearLayout takes the old list away. If a message or the busy ring was showing,
    // the cast gives null and the new list starts at the top.
    if (QLayoutItem *shown = m_listLayout->itemAt(0)) {
        if (auto *old = qobject_cast<QScrollArea *>(shown->widget()))
            scrolled = old->verticalScrollBar()->value();
    }
    NorvoWidgetKit::clearLayout(m_listLayout);

    if (!m_listError.isEmpty()) {
        auto *label = NorvoWidgetKit::centredLabel(u"حدث خطأ:\n"_s + m_listError, u"lessonPlanListError"_s, m_listBody);
        m_listLayout->addWidget(label, 1);
        emit listChanged();
        return;
    }
    // An unset m_entries means no snapshot has arrived; a set but empty one means the query found
    // no entries. The two need different screens.
    if (!m_entries) {
        auto *holder = new QWidget(m_listBody);
        holder->setObjectName(u"lessonPlanListLoading"_s);
        auto *holderColumn = new QVBoxLayout(holder);
        auto *ring = new DovraneBusyRing(QColor::fromRgba(DovraneTheme::blue), 40, 3.5, holder);
        ring->setRunning(true);
        holderColumn->addWidget(ring, 0, Qt::AlignCenter);
        m_listLayout->addWidget(holder, 1);
        emit listChanged();
        return;
    }
    if (m_entries->isEmpty()) {
        auto *label = NorvoWidgetKit::centredLabel(u"لا يوجد يومي أو كوز بعد"_s, u"lessonPlanListEmpty"_s, m_listBody);
        m_listLayout->addWidget(label, 1);
        emit listChanged();
        return;
    }

    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"lessonPlanListContent"_s, QMargins(16, 8, 16, kFloatingButtonRoom), 12,
                                             &column, m_listBody);
    scroll->setObjectName(u"lessonPlanList"_s);
    QWidget *host = column->parentWidget();
    column->addWidget(new _SectionHeader(u"اليومي والكوز"_s, clockIcon(QColor::fromRgb(DovraneTheme::navy)), host));

    auto *items = new QWidget(host);
    items->setObjectName(u"lessonPlanListItems"_s);
    items->setAttribute(Qt::WA_TranslucentBackground);
    auto *itemsColumn = new QVBoxLayout(items);
    itemsColumn->setContentsMargins(0, 0, 0, 0);
    itemsColumn->setSpacing(12);

    struct Item
    {
        QDateTime date;
        QWidget *widget;
    };
    QList<Item> merged;
    // The callbacks may run after the page is destroyed, so they test this guarded pointer instead
    // of capturing a bare this.
    QPointer self(this);
    for (const QueryDocumentSnapshot &entry : std::as_const(*m_entries)) {
        const DocumentReference reference = entry.reference();
        // The state is fixed when the card is built; a later change comes with a new snapshot,
        // which builds a new card.
        const bool done = isTrue(entry.data().value(u"isCompleted"_s));
        auto *card = new _LessonPlanCard(
            entry,
            [self, reference, done] {
                if (self)
                    QCoro::connect(self->_toggleCompleted(reference, done), self.data(), [] {});
            },
            [self, reference] {
                if (self)
                    QCoro::connect(self->_deletePlan(reference), self.data(), [] {});
            },
            items);
        card->setProperty("listItemKind", u"entry"_s);
        merged.append({listDateOf(entry.data()), card});
    }
    // Before the first photo snapshot value_or yields an empty list, so the entries show without
    // waiting.
    for (const QueryDocumentSnapshot &record : m_media.value_or(QList<QueryDocumentSnapshot>())) {
        // One section per photo, rather than one for all, lets the photos be sorted in between the
        // entries.
        auto *photo = new _TeacherMediaSection(
            {record}, false,
            [self](const QueryDocumentSnapshot &chosen) {
                if (self)
                    QCoro::connect(self->_deleteLessonMedia(chosen), self.data(), [] {});
            },
            items);
        photo->setProperty("documentId", record.id());
        photo->setProperty("listItemKind", u"photo"_s);
        merged.append({listDateOf(record.data()), photo});
    }
    // Newest first, an item without a readable time as of the epoch; ties keep the order read.
    std::stable_sort(merged.begin(), merged.end(), [](const Item &a, const Item &b) { return a.date > b.date; });
    for (const Item &item : std::as_const(merged))
        itemsColumn->addWidget(item.widget);
    if (merged.isEmpty())
        itemsColumn->addWidget(new _EmptyCard(u"لا توجد إدخالات حالية"_s, items));
    column->addWidget(items);
    column->addStretch(1);
    m_listLayout->addWidget(scroll, 1);
    // The new scroll area has not been laid out yet, so its range would clamp the value now; a
    // zero timer waits for the event loop to come round. If the list has become shorter, setValue
    // stops at the new maximum. The timer is bound to scroll, so destroying that widget in another
    // rebuild drops it.
    if (scrolled > 0) {
        QPointer<QScrollArea> shown(scroll);
        QTimer::singleShot(0, scroll, [shown, scrolled] {
            if (shown)
                shown->verticalScrollBar()->setValue(scrolled);
        });
    }
    emit listChanged();
}
