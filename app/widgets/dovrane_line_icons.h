#pragma once

#include <QColor>
#include <QIcon>

#include "dovrane_theme.h"

// Line glyphs the toolkit's standard icons lack, drawn in one colour on a transparent square, so
// that a tinted badge keeps their strokes (a tinted standard icon turns into a solid shape).
class DovraneLineIcons
{
public:
    enum class Glyph {
        Chat,
        Book,
        Note,
        Calendar,
        Today,
        Analytics,
        BrokenImage,
        Check,
        Cross,
        TimeLapse,
        Group,
        CheckCircle,
        ClipboardClock,
        PieChart,
        Exchange,
        Summarize,
        Receipt,
        Payments,
        PersonAdd,
        Badge,
        Search,
        Link,
        LockClosed,
        LockOpen,
        PersonOff,
        Hourglass,
    };

    static QIcon icon(Glyph glyph, QColor colour = QColor(DovraneTheme::blue));

private:
    DovraneLineIcons() = delete;
};
