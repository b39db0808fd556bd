#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The glyphs the student screens draw for notices and subjects.
enum class StudentVisualIcon {
    AdminShield,
    Assignment,
    Wallet,
    PersonStruck,
    CalendarMonth,
    QuizSheet,
    Checklist,
    CalendarNotes,
    Camera,
    OpenBook,
    Institution,
    Presenter,
    Bell,
    Gavel,
    Mountains,
    Groups,
    Globe,
    QuillScroll,
    BookPages,
    SpellCheck,
    LanguageGlobe,
    SpeakingPerson,
    Calculator,
    Microscope,
    Flask,
    Bolt,
    Computer,
    LineChart,
    Mind,
    Flag,
    Palette,
    Football,
    Tools,
    MusicNote,
    Leaf,
    Scales,
};

// The look of a notice: its glyph, colour and category label.
struct StudentNotificationVisual
{
    StudentVisualIcon icon = StudentVisualIcon::Bell;
    QColor colour;
    QString label;
};

// The look of a school subject.
struct StudentSubjectVisual
{
    StudentVisualIcon icon = StudentVisualIcon::BookPages;
    QColor colour;
};

// The look of a notice from its type, sender role and title, by ordered keyword groups; the
// bell "إشعار" when none matches.
StudentNotificationVisual studentNotificationVisual(const QVariantMap &notice);
// The look of a subject from its name; the default book when none matches.
StudentSubjectVisual studentSubjectVisual(const QString &subjectName);

class StudentVisuals
{
public:
    // Lower case, no diacritics, one alef, ya and ha forms, every run of other characters one
    // space, trimmed.
    static QString _normalizeArabic(const QString &text);
    // Whether a keyword of the group, normalised alike, occurs in the normalised text.
    static bool _has(const QString &normalizedText, const QStringList &keywords);

    // The glyph drawn in the colour, square, for labels and badges.
    static QIcon icon(StudentVisualIcon glyph, const QColor &colour);
    static QPixmap pixmap(StudentVisualIcon glyph, const QColor &colour, int side, qreal devicePixelRatio = 1.0);

private:
    StudentVisuals() = delete;
};
