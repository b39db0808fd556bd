#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

class DovraneWatermarkCard;

// A plain list card: a round avatar with the icon at the start, the title and subtitle, and a
// chevron pointing onwards at the end. A tap anywhere on the row runs the action.
class ProCard : public QWidget
{
    Q_OBJECT
public:
    ProCard(QIcon icon, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent = nullptr);

    // The card's onwards chevron alone, for rows that end like the card.
    static QWidget *chevron(QWidget *parent);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

private:
    const QIcon m_icon;
    const QString m_title;
    const QString m_subtitle;
    DovraneWatermarkCard *m_card = nullptr;
};
