#pragma once

#include <QString>

class QComboBox;
class QVBoxLayout;
class QWidget;

// A form's dropdown under its bold label, the title standing as the empty box's hint.
class DovraneLabelledChoice
{
public:
    // Adds the label and the box to the column; the box is the parent's.
    static QComboBox *add(const QString &title, const QString &objectName, QWidget *parent, QVBoxLayout *column);

private:
    DovraneLabelledChoice() = delete;
};
