/*
 * Makes a bar button whose face depends on the theme lookup, while its tooltip, cursor and variant
 * stay the same.
 */
#include "widgets/dovrane_preview_bar_button.h"

#include "dovrane_theme.h"

#include <QIcon>
#include <QPushButton>

using namespace Qt::StringLiterals;

QPushButton *DovranePreviewBarButton::create(QWidget *parent, const QString &tip, const QString &objectName,
                                             const QString &iconName)
{
    const QIcon icon = QIcon::fromTheme(iconName);
    auto *button = new QPushButton(icon, icon.isNull() ? tip : QString(), parent);
    button->setObjectName(objectName);
    button->setToolTip(tip);
    // With an icon the button has no text, so this is what a screen reader announces.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    DovraneTheme::setVariant(button, u"text"_s);
    return button;
}
