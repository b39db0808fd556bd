/*
 * Builds the cards on which marks from 0 to 100 are typed, and works out what a save has to store.
 * Cards register their fields by student id; `show` fills a field and sets the value it is
 * compared with, and `changes` reports the fields that now differ. Numbers above 100 are cut to
 * 100, but the typed number is kept aside so that the user can be told. Saving itself is left to
 * whoever receives `saveRequested`, who reports its progress through `setSaving`. `clear` comes
 * before a new set of cards.
 */
#include "marks/mark_entry_grid.h"

#include "dovrane_theme.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_watermark_card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QLabel *markEntryPositionBadge(int position, const QString &objectName, QWidget *parent)
{
    auto *badge = new QLabel(QString::number(position), parent);
    badge->setObjectName(objectName);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(34, 34);
    badge->setFont(NorvoWidgetKit::bold(badge->font()));
    // Radius 17 is half of the fixed side of 34, which makes the badge a circle.
    badge->setStyleSheet(u"background-color: %1; color: white; border-radius: 17px;"_s
                             .arg(QColor(DovraneTheme::navy).name()));
    return badge;
}

} // namespace

// The page is also the QObject parent, so the grid is destroyed with it.
MarkEntryGrid::MarkEntryGrid(Look look, QWidget *page) : QObject(page), m_look(std::move(look)), m_page(page) {}

MarkEntryGrid::~MarkEntryGrid() = default;

// The trimmed id is the key of the fields, shown values and typed numbers, so ids passed in from
// outside must have this form.
QString MarkEntryGrid::studentId(const QVariantMap &student)
{
    return RecordText::documentId(student).trimmed();
}

QString MarkEntryGrid::studentName(const QVariantMap &student)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s}, u"طالب"_s);
}

QToolButton *MarkEntryGrid::addSaveAction(QBoxLayout *bar, const QString &toolTip)
{
    // The action takes the place of the spacing that balances the back button.
    const int balance = bar && bar->count() > 0 && bar->itemAt(bar->count() - 1)->spacerItem()
                            ? bar->itemAt(bar->count() - 1)->sizeHint().width() : 0;
    // takeAt hands the layout item over to the caller, hence the delete. Its width returns as the
    // action's minimum width: a spacing of 48 gives an action at least 48 wide, and the bar stays
    // balanced.
    if (balance > 0)
        delete bar->takeAt(bar->count() - 1);
    m_saveAction = new QToolButton(m_page);
    m_saveAction->setObjectName(m_look.name + u"SaveAction"_s);
    m_saveAction->setToolTip(toolTip);
    m_saveAction->setAccessibleName(toolTip);
    m_saveAction->setIcon(m_page->style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_saveAction->setIconSize({24, 24});
    m_saveAction->setAutoRaise(true);
    m_saveAction->setCursor(Qt::PointingHandCursor);
    m_saveAction->setMinimumWidth(balance);
    // The action may be created while a save is running and must then start disabled.
    m_saveAction->setEnabled(!m_saving);
    if (bar)
        bar->addWidget(m_saveAction);
    connect(m_saveAction, &QToolButton::clicked, this, &MarkEntryGrid::saveRequested);
    return m_saveAction;
}

// Positions restart at 1 with each call, while the students add up until `clear`. Without a
// `withField` function each student with an id gets a field; one without an id gets a card only,
// since there is no key to read the mark back by.
void MarkEntryGrid::addCards(QVBoxLayout *column, const QList<QVariantMap> &students,
                             const std::function<bool(const QString &)> &withField)
{
    for (int i = 0; i < students.size(); ++i) {
        const QVariantMap &student = students.at(i);
        const QString id = studentId(student);
        column->addWidget(card(i, student, !id.isEmpty() && (!withField || withField(id))));
        m_students << student;
    }
}

namespace {

// Digits only; Arabic-Indic digits are read like the others.
bool markEntryDigitsOnly(const QString &text)
{
    // At least one digit is required, so empty text fails here, as do "-5" and "7.5"; callers that
    // accept an empty field test for it first.
    static const QRegularExpression digits(u"^[0-9\u0660-\u0669\u06F0-\u06F9]+$"_s);
    return digits.match(text).hasMatch();
}

} // namespace

QWidget *MarkEntryGrid::card(int index, const QVariantMap &student, bool withField)
{
    const QString id = studentId(student);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_look.numbered)
        row->addWidget(markEntryPositionBadge(index + 1, m_look.name + u"Position"_s, content));
    QLabel *name = NorvoWidgetKit::boldLabel(studentName(student), content);
    name->setObjectName(m_look.name + u"Name"_s);
    name->setWordWrap(true);
    row->addWidget(name, 1);
    if (withField) {
        auto *field = new QLineEdit(content);
        field->setObjectName(m_look.name + u"Field-"_s + id);
        field->setFixedWidth(m_look.fieldWidth);
        field->setAlignment(Qt::AlignCenter);
        field->setPlaceholderText(u"الدرجة"_s);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        // Three characters, as many as 100 has. Nothing typed is dropped: a sign or a letter stays
        // in the field for the save to refuse with its message.
        field->setMaxLength(3);
        // Done with a number above 100: the field shows the 100 that will be stored, and the save
        // still names what was typed.
        connect(field, &QLineEdit::editingFinished, this, [this, id, field] {
            const QString text = field->text().trimmed();
            if (!markEntryDigitsOnly(text))
                return;
            const std::optional<int> typed = NorvoTypedNumber::integer(text);
            if (!typed || *typed <= 100)
                return;
            m_typedOutside.insert(id, *typed);
            // setText does not emit textEdited, so the handler below leaves the number just noted
            // in place. Typing 250 thus leaves 100 in the field and 250 in `m_typedOutside`. If
            // editing finishes again, the text is 100 and the check above returns early.
            field->setText(QString::number(100));
            field->setToolTip(u"كُتبت "_s + QString::number(*typed) + u" وتُحفظ 100"_s);
        });
        connect(field, &QLineEdit::textEdited, this, [this, id, field] {
            // Once the user edits the text, the earlier number no longer describes it; otherwise a
            // 100 typed on purpose would be reported as the old 250.
            m_typedOutside.remove(id);
            field->setToolTip(QString());
        });
        if (m_look.readOnly) {
            // Shown, never edited nor selected.
            field->setReadOnly(true);
            field->setFocusPolicy(Qt::NoFocus);
            field->setContextMenuPolicy(Qt::NoContextMenu);
            field->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // Ids must be unique within the grid: a second field under the same id replaces the first
        // here, and the first is no longer read.
        m_fields.insert(id, field);
        row->addWidget(field);
    }
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18);
    // Without an id the row index keeps the object name distinct within the list.
    card->setObjectName(m_look.name + u"Student-"_s + (id.isEmpty() ? QString::number(index) : id));
    return card;
}

QPushButton *MarkEntryGrid::addSaveButton(QVBoxLayout *column, const QString &text)
{
    QWidget *host = column->parentWidget();
    m_saveButton = new QPushButton(m_page->style()->standardIcon(QStyle::SP_DialogSaveButton), text, host);
    m_saveButton->setObjectName(m_look.name + u"Save"_s);
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    m_saveRing = DovraneBusyRing::atStartOf(m_saveButton, m_look.name + u"Saving"_s);
    connect(m_saveButton, &QPushButton::clicked, this, &MarkEntryGrid::saveRequested);
    column->addWidget(m_saveButton);
    // Brings the new button and ring in line with a save already running. The ring must exist by
    // now, because `setSaving` uses it whenever there is a button.
    setSaving(m_saving);
    return m_saveButton;
}

// Forgets the cards without deleting any widget; they belong to their parents. The save action in
// the bar is kept, and so is the saving state.
void MarkEntryGrid::clear()
{
    m_students.clear();
    m_fields.clear();
    m_shown.clear();
    m_typedOutside.clear();
    m_saveButton = nullptr;
    m_saveRing = nullptr;
}

bool MarkEntryGrid::hasField(const QString &studentId) const
{
    return m_fields.value(studentId);
}

QLineEdit *MarkEntryGrid::field(const QString &studentId) const
{
    return m_fields.value(studentId);
}

// Nothing is returned both for a student whose mark was shown empty and for one never shown.
std::optional<int> MarkEntryGrid::shownValue(const QString &studentId) const
{
    return m_shown.value(studentId);
}

// Sets the field and its comparison value together, so the student does not count as changed
// afterwards. The noted number is removed by hand because setText does not trigger the edit
// handler.
void MarkEntryGrid::show(const QString &studentId, std::optional<int> value)
{
    m_shown.insert(studentId, value);
    m_typedOutside.remove(studentId);
    if (QLineEdit *field = m_fields.value(studentId)) {
        field->setText(value ? QString::number(*value) : QString());
        field->setToolTip(QString());
    }
}

// Moves only the comparison value and leaves the field's text alone. If 80 is remembered while the
// field already reads 85, `changes` still reports 85.
void MarkEntryGrid::remember(const QString &studentId, std::optional<int> value)
{
    m_shown.insert(studentId, value);
}

// Compares each field with its shown value. Unreadable text is left out silently, so
// `invalidStudents` has to be asked about it.
QList<MarkEntryGrid::Change> MarkEntryGrid::changes() const
{
    QList<Change> changes;
    for (const QVariantMap &student : m_students) {
        const QString id = studentId(student);
        const QLineEdit *field = m_fields.value(id);
        if (id.isEmpty() || !field)
            continue;
        const QString text = field->text().trimmed();
        std::optional<int> typed;
        // Empty text is a real value, "no mark": clearing a field that showed 80 is a change to
        // nothing, while an untouched empty field equals its shown value.
        if (!text.isEmpty()) {
            if (!markEntryDigitsOnly(text))
                continue;
            typed = NorvoTypedNumber::integer(text);
            if (!typed)
                continue;
            // The field may read 100 because it was cut; the number first typed is put back so
            // that the change can tell of it.
            if (*typed == 100 && m_typedOutside.contains(id))
                typed = m_typedOutside.value(id);
        }
        // The clamp also covers a number whose editing has not finished yet: a field still reading
        // 250 gives value 100 and typed 250. If 100 was already shown, the result is no change.
        const std::optional<int> value = typed ? std::optional<int>(std::clamp(*typed, 0, 100)) : std::nullopt;
        if (value != m_shown.value(id))
            changes.append({id, student, value, typed});
    }
    return changes;
}

QStringList MarkEntryGrid::invalidStudents() const
{
    QStringList names;
    for (const QVariantMap &student : m_students) {
        const QLineEdit *field = m_fields.value(studentId(student));
        if (!field)
            continue;
        const QString text = field->text().trimmed();
        // The same test as in `changes`, turned around; the two must stay in step, or a field
        // could be neither saved nor named. "0" is valid, since the optional is tested for holding
        // a number, not for its value.
        if (!text.isEmpty() && !(markEntryDigitsOnly(text) && NorvoTypedNumber::integer(text)))
            names << studentName(student);
    }
    return names;
}

QString MarkEntryGrid::invalidMessage(const QStringList &names)
{
    return u"لم يُحفظ شيء: الدرجة عدد صحيح من 0 إلى 100 بالأرقام فقط، بلا إشارة أو حروف. صحّح درجة: "_s
           + names.join(u"، "_s) + u'.';
}

// Names the marks that were cut, each with the typed and the stored number, such as "(250 ← 100)".
// The leading space lets the text follow another sentence, and with nothing cut it is empty and
// can be appended as it is.
QString MarkEntryGrid::broughtIntoRangeText(const QList<Change> &saved)
{
    QStringList named;
    for (const Change &change : saved) {
        if (change.broughtIntoRange() && change.typed && change.value)
            named << studentName(change.student) + u" ("_s + QString::number(*change.typed) + u" ← "_s
                         + QString::number(*change.value) + u')';
    }
    if (named.isEmpty())
        return {};
    return u" الدرجة تكون من 0 إلى 100، فحُفظت بحدّها: "_s + named.join(u"، "_s) + u'.';
}

void MarkEntryGrid::setSaving(bool saving)
{
    // Kept so that a save control created later can start in the right state.
    m_saving = saving;
    if (m_saveAction)
        m_saveAction->setEnabled(!saving);
    if (m_saveButton) {
        m_saveButton->setEnabled(!saving);
        m_saveButton->setIcon(saving ? QIcon() : m_page->style()->standardIcon(QStyle::SP_DialogSaveButton));
        // No check of its own is needed: `addSaveButton` sets button and ring together, and
        // `clear` drops both.
        m_saveRing->setRunning(saving);
    }
}
