/*
 * Builds the tappable card shared by the chooser lists, adding the arrow to the caller's row
 * before wrapping its content.
 */
#include "school/teacher_chooser_card.h"

#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

DovraneWatermarkCard *TeacherChooserCard::create(QWidget *content, QHBoxLayout *row, const QString &objectName,
                                                 std::function<void()> onTap)
{
    auto *arrow = new QLabel(content);
    arrow->setPixmap(content->style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    row->addWidget(arrow);
    // Read before onTap is moved into the card, since a moved-from std::function has an
    // unspecified state and could not be tested afterwards.
    const bool tappable = bool(onTap);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20,
                                          std::move(onTap));
    card->setObjectName(objectName);
    if (tappable)
        card->setCursor(Qt::PointingHandCursor);
    return card;
}
