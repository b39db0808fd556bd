#pragma once

#include <QString>

class QVBoxLayout;

// What a list shows while it has no rows: a centred text (an error, "nothing yet"), or the kit's
// progress indicator while it loads.
class DovraneListNotice
{
public:
    // Empties the list and centres the text in it, or the progress indicator when the text is
    // empty; either one takes objectName.
    static void show(QVBoxLayout *list, const QString &text, const QString &objectName);

private:
    DovraneListNotice() = delete;
};
