#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class DovraneBusyRing;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The entry part of a screen that edits one mark kind for a list of students: the save action in
// the page bar, one card per student with the student's mark field, and the save button closing
// the list. It keeps the value each field stood for when last filled or saved, so that a save
// sends only what was typed since. Where the marks come from and how they are written stays with
// the screen.
class MarkEntryGrid : public QObject
{
    Q_OBJECT
public:
    struct Look
    {
        // The prefix of every object name: <name>Student-<id>, <name>Name, <name>Field-<id>,
        // <name>Position, <name>SaveAction, <name>Save, <name>Saving.
        QString name;
        int fieldWidth = 86;
        // A badge with the student's position in the list before the name.
        bool numbered = false;
        // The fields show the marks and take no input, selection or focus.
        bool readOnly = false;
    };

    struct Change
    {
        QString studentId;
        QVariantMap student;
        // What is stored: the typed number brought into 0..100, none when the field was emptied.
        std::optional<int> value;
        // The number as typed, which differs from value when it lay outside 0..100.
        std::optional<int> typed;
        bool broughtIntoRange() const { return typed != value; }
    };

    MarkEntryGrid(Look look, QWidget *page);
    ~MarkEntryGrid() override;

    // The save icon with its tooltip, in place of the spacing that balances the bar's back button.
    QToolButton *addSaveAction(QBoxLayout *bar, const QString &toolTip);
    // One card per student, in order; a student gets a field when its id is not empty and
    // `withField` (when given) takes it. The fields stay empty until show().
    void addCards(QVBoxLayout *column, const QList<QVariantMap> &students,
                  const std::function<bool(const QString &)> &withField = {});
    // The full-width button that closes the list; a small ring stands for its icon while saving.
    QPushButton *addSaveButton(QVBoxLayout *column, const QString &text);
    // Forgets the cards, fields, values and the button; the screen clears the layout that held them.
    void clear();

    bool hasField(const QString &studentId) const;
    QLineEdit *field(const QString &studentId) const;
    // The value the student's field stood for when last filled or saved.
    std::optional<int> shownValue(const QString &studentId) const;
    // Takes the value as the student's shown one and puts its digits (none: nothing) in the field.
    void show(const QString &studentId, std::optional<int> value);
    // Takes the value as the student's shown one and leaves the field as typed.
    void remember(const QString &studentId, std::optional<int> value);
    // The students, in card order, whose typed mark differs from the shown one. A field's text is
    // trimmed; empty is no mark, else a whole number brought into 0..100 (a field that showed the
    // bound in place of what was typed still counts as typed). A text that is not digits only (a
    // sign, a letter, a fraction) leaves its student out: invalidStudents() names them.
    QList<Change> changes() const;
    // The names, in card order, of the students whose field holds anything but digits.
    QStringList invalidStudents() const;

    // The save's refusal while invalidStudents() names anyone.
    static QString invalidMessage(const QStringList &names);
    // The sentence a save's message ends with when it brought typed values into 0..100, naming
    // each such student with the typed and the stored value; empty when there is none.
    static QString broughtIntoRangeText(const QList<Change> &saved);

    // Disables the save controls, and swaps the button's icon for the ring, while a save runs.
    void setSaving(bool saving);

    // A student map's trimmed document id; its fullName, else name, else "طالب".
    static QString studentId(const QVariantMap &student);
    static QString studentName(const QVariantMap &student);

Q_SIGNALS:
    // The save action or the save button was pressed.
    void saveRequested();

private:
    QWidget *card(int index, const QVariantMap &student, bool withField);

    const Look m_look;
    QWidget *const m_page;
    QList<QVariantMap> m_students;
    QHash<QString, QPointer<QLineEdit>> m_fields;
    QHash<QString, std::optional<int>> m_shown;
    // The numbers typed outside 0..100 whose fields now show the bound that will be stored.
    QHash<QString, int> m_typedOutside;
    bool m_saving = false;
    QPointer<QToolButton> m_saveAction;
    QPointer<QPushButton> m_saveButton;
    QPointer<DovraneBusyRing> m_saveRing;
};
