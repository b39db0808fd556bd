#pragma once

#include <QColor>
#include <QIcon>

// The drawn glyphs of the branch structure screens (the toolkit's standard icons have no links,
// wallets or eyes). Each is painted in one colour on a transparent square.
class DovraneStructureIcons
{
public:
    enum class Glyph {
        Link,
        LinkOff,
        Check,
        ChevronLeft,
        Eye,
        ChildCare,
        School,
        SchoolOutlined,
        ManageAccounts,
        Wallet,
        FactCheck,
        Error,
        Verified,
        Info,
        Refresh,
        Add,
    };

    static QIcon icon(Glyph glyph, QColor colour = QColor(0x0C, 0x31, 0x52));

private:
    DovraneStructureIcons() = delete;
};
