#pragma once

#include "pdf_text_style.h"

#include <QFont>
#include <QString>
#include <QStringList>

// Noto Naskh Arabic, regular and bold, loaded once into the application's font database.
// The files are looked for next to the program (assets/fonts and ../assets/fonts), in the build's
// assets folder, then in the system's Noto folder.
class NorvoPdfFonts
{
public:
    // Loads both faces on first use; throws NorvoPdfError ("تعذر تحميل خطوط PDF") when they are missing.
    static void ensureLoaded();
    static QString family();
    // The face for a style, sized in points.
    static QFont font(const NorvoPdfTextStyle &style);
    static QFont font(double size, bool bold);
    // Folders searched for the font files, in order.
    static QStringList searchFolders();
};
