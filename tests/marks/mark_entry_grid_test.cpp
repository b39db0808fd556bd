#include "ui_fixture.h"
#include "widget_input.h"

#include "marks/mark_entry_grid.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QVariantMap gridStudent(const QString &id, const QString &name = {})
{
    QVariantMap student{{u"_documentId"_s, id}};
    if (!name.isEmpty())
        student.insert(u"fullName"_s, name);
    return student;
}

// A page holding a grid of the given look over the students.
struct GridPage
{
    explicit GridPage(MarkEntryGrid::Look look, const QList<QVariantMap> &students,
                      const std::function<bool(const QString &)> &withField = {})
        : grid(new MarkEntryGrid(std::move(look), &page))
    {
        column = new QVBoxLayout(&page);
        grid->addCards(column, students, withField);
    }
    QWidget page;
    MarkEntryGrid *grid;
    QVBoxLayout *column = nullptr;
};

// Types into the field as a user does, one key press per character carrying its text (Arabic-Indic
// digits have no key code): the field's own rules apply.
void typeInto(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

} // namespace

TEST(MarkEntryGrid, ChangesAreTheTypedMarksThatDifferFromTheShownOnes)
{
    struct Case
    {
        const char *what;
        std::optional<int> shown;
        QString text; // set as the program sets it, past the field's own rules
        bool changed;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"same value", 80, u"80"_s, false, {}},
        {"blanks around the same value", 80, u" 80 "_s, false, {}},
        {"a new value", 80, u"85"_s, true, 85},
        {"a first value", std::nullopt, u"40"_s, true, 40},
        {"emptied", 70, u""_s, true, std::nullopt},
        {"still empty", std::nullopt, u"  "_s, false, {}},
        {"above 100 is 100", 90, u"150"_s, true, 100},
        {"100 when 100 is shown", 100, u"999"_s, false, {}},
        {"Arabic-Indic digits", std::nullopt, u"٧٥"_s, true, 75},
        {"Eastern Arabic-Indic digits", 75, u"۷۵"_s, false, {}},
        {"no whole number is left as it stands", 60, u"6x"_s, false, {}},
        {"a minus sign is no mark", 60, u"-5"_s, false, {}},
    };
    QList<QVariantMap> students;
    for (int i = 0; i < int(std::size(cases)); ++i)
        students << gridStudent(u"s"_s + QString::number(i));
    GridPage grid({u"grid"_s, 86, false, false}, students);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString id = u"s"_s + QString::number(i);
        grid.grid->show(id, cases[i].shown);
        grid.grid->field(id)->setText(cases[i].text);
    }

    QHash<QString, std::optional<int>> changed;
    QStringList order;
    for (const MarkEntryGrid::Change &change : grid.grid->changes()) {
        changed.insert(change.studentId, change.value);
        order << change.studentId;
        EXPECT_EQ(change.student.value(u"_documentId"_s).toString(), change.studentId);
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString id = u"s"_s + QString::number(i);
        EXPECT_EQ(changed.contains(id), cases[i].changed) << cases[i].what;
        if (cases[i].changed)
            EXPECT_EQ(changed.value(id), cases[i].value) << cases[i].what;
    }
    QStringList sorted = order;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.mid(1).toInt() < b.mid(1).toInt();
    });
    EXPECT_EQ(order, sorted) << "changes come in card order";

    // A remembered value is what the next save compares with; the field keeps what was typed.
    grid.grid->remember(u"s2"_s, 85);
    EXPECT_EQ(grid.grid->field(u"s2"_s)->text(), u"85"_s);
    grid.grid->remember(u"s6"_s, 100);
    EXPECT_EQ(grid.grid->field(u"s6"_s)->text(), u"150"_s);
    for (const MarkEntryGrid::Change &change : grid.grid->changes())
        EXPECT_NE(change.studentId, u"s2"_s);
    EXPECT_EQ(grid.grid->shownValue(u"s6"_s), 100);
}

// A number above 100 shows as the 100 that will be stored once typing is done, and the save still
// knows what was typed; what is no mark (a sign, a letter) is named, never dropped or saved.
TEST(MarkEntryGrid, ShowsWhatWillBeStoredAndNamesWhatItCannotStore)
{
    GridPage grid({u"grid"_s, 86, false, false},
                  {gridStudent(u"a"_s, u"سارة"_s), gridStudent(u"b"_s, u"علي"_s), gridStudent(u"c"_s, u"ليلى"_s),
                   gridStudent(u"d"_s, u"يوسف"_s)});
    for (const QString id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        grid.grid->show(id, 60);
    QLineEdit *clamped = grid.grid->field(u"a"_s);
    clamped->clear();
    typeInto(clamped, u"150"_s);
    EXPECT_EQ(clamped->text(), u"150"_s);
    Q_EMIT clamped->editingFinished();
    EXPECT_EQ(clamped->text(), u"100"_s) << "the field shows what will be stored";
    EXPECT_EQ(clamped->toolTip(), u"كُتبت 150 وتُحفظ 100"_s);
    grid.grid->field(u"b"_s)->setText(u"-5"_s);
    grid.grid->field(u"c"_s)->setText(u"7x"_s);
    grid.grid->field(u"d"_s)->setText(u"٧٠"_s);
    Q_EMIT grid.grid->field(u"d"_s)->editingFinished();
    EXPECT_EQ(grid.grid->field(u"d"_s)->text(), u"٧٠"_s) << "a mark within 0..100 stays as typed";

    EXPECT_EQ(grid.grid->invalidStudents(), (QStringList{u"علي"_s, u"ليلى"_s}));
    EXPECT_EQ(MarkEntryGrid::invalidMessage(grid.grid->invalidStudents()),
              u"لم يُحفظ شيء: الدرجة عدد صحيح من 0 إلى 100 بالأرقام فقط، بلا إشارة أو حروف. صحّح درجة: علي، ليلى."_s);
    const QList<MarkEntryGrid::Change> changes = grid.grid->changes();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).studentId, u"a"_s);
    EXPECT_EQ(changes.at(0).value, 100);
    EXPECT_EQ(changes.at(0).typed, 150);
    EXPECT_TRUE(changes.at(0).broughtIntoRange());
    EXPECT_FALSE(changes.at(1).broughtIntoRange());
    EXPECT_EQ(MarkEntryGrid::broughtIntoRangeText(changes),
              u" الدرجة تكون من 0 إلى 100، فحُفظت بحدّها: سارة (150 ← 100)."_s);

    // Typing again forgets the number typed before.
    clamped->clear();
    typeInto(clamped, u"99"_s);
    EXPECT_EQ(grid.grid->changes().at(0).typed, 99);
    EXPECT_EQ(MarkEntryGrid::broughtIntoRangeText(grid.grid->changes()), QString());
}

TEST(MarkEntryGrid, CardsCarryTheLookAndAFieldOnlyWhereAStudentHasOne)
{
    const QList<QVariantMap> students{gridStudent(u" a "_s, u"سارة"_s), gridStudent(QString()),
                                      gridStudent(u"b"_s, u"علي"_s), gridStudent(u"c"_s)};
    GridPage numbered({u"grid"_s, 86, true, false}, students, [](const QString &id) { return id != u"c"_s; });
    QWidget &page = numbered.page;

    // The id is trimmed; a student without one is named by its position and gets no field.
    struct Card
    {
        QString name;
        QString position;
        QString student;
        bool field;
    };
    const Card cards[] = {{u"gridStudent-a"_s, u"1"_s, u"سارة"_s, true},
                          {u"gridStudent-1"_s, u"2"_s, u"طالب"_s, false},
                          {u"gridStudent-b"_s, u"3"_s, u"علي"_s, true},
                          {u"gridStudent-c"_s, u"4"_s, u"طالب"_s, false}};
    for (const Card &card : cards) {
        auto *shown = page.findChild<QWidget *>(card.name);
        ASSERT_TRUE(shown) << card.name.toStdString();
        EXPECT_EQ(shown->findChild<QLabel *>(u"gridPosition"_s)->text(), card.position);
        EXPECT_EQ(shown->findChild<QLabel *>(u"gridName"_s)->text(), card.student);
        EXPECT_EQ(shown->findChild<QLineEdit *>() != nullptr, card.field) << card.name.toStdString();
    }
    EXPECT_FALSE(numbered.grid->field(u"c"_s));

    // Typing keeps whatever is typed, three characters at most, for the save to refuse what is no
    // mark; show() puts a value's digits back.
    QLineEdit *field = numbered.grid->field(u"a"_s);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->objectName(), u"gridField-a"_s);
    EXPECT_EQ(field->minimumWidth(), 86);
    EXPECT_EQ(field->maximumWidth(), 86);
    EXPECT_EQ(field->placeholderText(), u"الدرجة"_s);
    typeInto(field, u"9a-8.٧6"_s);
    EXPECT_EQ(field->text(), u"9a-"_s);
    numbered.grid->show(u"a"_s, 42);
    EXPECT_EQ(field->text(), u"42"_s);
    numbered.grid->show(u"a"_s, std::nullopt);
    EXPECT_EQ(field->text(), QString());

    // Read-only and unnumbered: the fields show marks and take neither focus nor typing.
    GridPage shownOnly({u"view"_s, 88, false, true}, students);
    EXPECT_FALSE(shownOnly.page.findChild<QLabel *>(u"viewPosition"_s));
    QLineEdit *viewed = shownOnly.grid->field(u"c"_s);
    ASSERT_TRUE(viewed);
    EXPECT_EQ(viewed->maximumWidth(), 88);
    EXPECT_TRUE(viewed->isReadOnly());
    EXPECT_EQ(viewed->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(viewed->testAttribute(Qt::WA_TransparentForMouseEvents));

    // clear() forgets the cards and values: nothing is left to change.
    numbered.grid->clear();
    EXPECT_FALSE(numbered.grid->field(u"a"_s));
    EXPECT_TRUE(numbered.grid->changes().isEmpty());
}

TEST(MarkEntryGrid, BothSaveControlsAskForTheSaveAndRestWhileItRuns)
{
    GridPage grid({u"grid"_s, 86, false, false}, {gridStudent(u"a"_s)});
    QHBoxLayout *bar = DovranePageBar::create(&grid.page, u"رياضيات"_s, u"grid"_s);
    const int itemsBefore = bar->count();
    const bool balanced = itemsBefore > 0 && bar->itemAt(itemsBefore - 1)->spacerItem();
    QToolButton *action = grid.grid->addSaveAction(bar, u"حفظ كل التغييرات"_s);
    grid.column->insertLayout(0, bar);
    QPushButton *button = grid.grid->addSaveButton(grid.column, u"حفظ كل الدرجات"_s);
    grid.page.resize(420, 300);
    grid.page.show();

    // The action stands where the spacing that balanced the back button was.
    EXPECT_EQ(bar->count(), balanced ? itemsBefore : itemsBefore + 1);
    EXPECT_EQ(bar->itemAt(bar->count() - 1)->widget(), action);
    EXPECT_EQ(action->objectName(), u"gridSaveAction"_s);
    EXPECT_EQ(action->toolTip(), u"حفظ كل التغييرات"_s);
    EXPECT_EQ(button->objectName(), u"gridSave"_s);
    EXPECT_EQ(button->text(), u"حفظ كل الدرجات"_s);

    QSignalSpy asked(grid.grid, &MarkEntryGrid::saveRequested);
    tap(action);
    tap(button);
    EXPECT_EQ(asked.count(), 2);

    auto *ring = grid.page.findChild<DovraneBusyRing *>(u"gridSaving"_s);
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isRunning());
    grid.grid->setSaving(true);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_TRUE(ring->isRunning());

    // A button added while a save runs starts at rest too.
    grid.grid->clear();
    QPushButton *again = grid.grid->addSaveButton(grid.column, u"حفظ"_s);
    EXPECT_FALSE(again->isEnabled());
    grid.grid->setSaving(false);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(again->isEnabled());
    EXPECT_FALSE(again->icon().isNull());
}
