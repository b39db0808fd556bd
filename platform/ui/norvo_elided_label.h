#pragma once

#include <QLabel>

// A one-line plain-text label for a text of any length (a name, a title typed by a user): it takes
// the room its layout gives it and never asks for more than a few letters, so a long text cannot
// widen its card, list or window. What does not fit is drawn ending in "…", and the whole text is
// then the label's tooltip; text() stays the whole text (QLabel::setText works as well).
class NorvoElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit NorvoElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The text on one line: breaks a pasted text may hold become spaces.
    void setFullText(const QString &text);
    // Whether the text is drawn cut at the label's present width.
    bool isElided() const;
    // What is drawn at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect textRoom() const;
    void updateTip();
};
