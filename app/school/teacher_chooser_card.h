#pragma once

#include <QString>
#include <functional>

class DovraneWatermarkCard;
class QHBoxLayout;
class QWidget;

// The entry of the teacher's chooser lists (schools, grades, subjects, sections): the entry's
// content followed by the forward arrow on a white rounded card, with the pointing hand when it
// can be tapped.
class TeacherChooserCard
{
public:
    // Ends `row` (the layout of `content`) with the arrow and wraps `content` in the card.
    static DovraneWatermarkCard *create(QWidget *content, QHBoxLayout *row, const QString &objectName,
                                        std::function<void()> onTap);

private:
    TeacherChooserCard() = delete;
};
