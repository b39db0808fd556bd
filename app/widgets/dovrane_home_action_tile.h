#pragma once

#include "committee/exam_committee_clamped_text.h"
#include "widgets/dovrane_home_tile.h"

#include <QColor>
#include <QIcon>
#include <QStringList>

// An action tile of a role's home: the icon in a round badge at the leading top, then from the
// content's floor up the subtitle (small grey, two lines, none when blank) and the title (bold, two
// lines), each cut with an ellipsis. Each home draws its own ground, badge colours and state.
class DovraneHomeActionTile : public DovraneHomeTile
{
    Q_OBJECT
public:
    static constexpr qreal badgeSide = 44;
    static constexpr QRgb subtitleGrey = 0xFF667085;

    // textMargin: the room between the widget's edge and the texts on either side.
    DovraneHomeActionTile(QIcon icon, QColor accent, QString title, QString subtitle, QColor titleColour,
                          qreal textMargin, std::function<void()> action, QWidget *parent = nullptr);
    ~DovraneHomeActionTile() override;

    QString title() const { return m_titleText.text(); }
    QString subtitle() const { return m_subtitleText.text(); }
    QColor accent() const { return m_accent; }
    bool showsSubtitle() const { return !subtitle().trimmed().isEmpty(); }
    void setSubtitle(QString subtitle);
    // The title's and the subtitle's lines as drawn at the current width.
    QStringList titleLines() const { return m_titleText.shownLines(); }
    QStringList subtitleLines() const { return m_subtitleText.shownLines(); }

protected:
    const QIcon &icon() const { return m_icon; }
    ExamCommitteeTextLines &titleText() { return m_titleText; }
    ExamCommitteeTextLines &subtitleText() { return m_subtitleText; }
    // Lays the texts out for the current width; a tile that caches its drawing drops it here.
    virtual void layOutTexts();
    // The badge at the content's leading top, the glyph in glyphColour; its box.
    QRectF paintBadge(QPainter &painter, const QRectF &content, const QColor &fill, const QColor &glyphColour) const;
    // The texts bottom up in the content, the title never above top.
    void paintTexts(QPainter &painter, const QRectF &content, qreal top) const;

    void resizeEvent(QResizeEvent *event) override;

private:
    const QIcon m_icon;
    const QColor m_accent;
    const qreal m_textMargin;
    ExamCommitteeTextLines m_titleText;
    ExamCommitteeTextLines m_subtitleText;
};
