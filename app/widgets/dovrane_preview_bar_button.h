#pragma once

#include <QString>

class QPushButton;
class QWidget;

// An action in a document preview's bar (print, save): the theme's icon, or without one (Windows
// ships none) the action's words, so that the button still says what it does.
class DovranePreviewBarButton
{
public:
    static QPushButton *create(QWidget *parent, const QString &tip, const QString &objectName,
                               const QString &iconName);

private:
    DovranePreviewBarButton() = delete;
};
