#pragma once

#include <QLabel>

// A one-line plain-text label for a text of any length (a name, a title typed by a user): it takes
// the room its layout gives it and never asks for more than a few letters, so a long text cannot
// widen its card, list or window. What does not fit ends in "…", and the whole text is then the
// label's tooltip.
class NorvoElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit NorvoElidedLabel(QString text = {}, QWidget *parent = nullptr);

    void setFullText(QString text);
    QString fullText() const { return m_fullText; }
    // Whether the text is shown cut.
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
