#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// A white rounded card whose header line (an icon badge, a bold title, a subtitle and an arrow)
// opens and closes its details below. The details are built by `fillDetails` the first time the
// card opens, so long lists stay cheap. Object names: `name` for the card, `name`Header (the
// checkable header), `name`Title, `name`Subtitle and `name`Details.
class DovraneExpandableCard : public QWidget
{
    Q_OBJECT
public:
    DovraneExpandableCard(const QString &name, const QIcon &icon, const QString &title, const QString &subtitle,
                          std::function<void(QWidget *details, QVBoxLayout *column)> fillDetails,
                          QWidget *parent = nullptr);

    QToolButton *header() const { return m_header; }
    // A control of its own at the end of the header line, before the arrow (it takes its own clicks).
    void addTrailing(QWidget *control);
    // Without the card's drop shadow: the shadow draws the whole card again, details and all, at
    // every paint, which long details (hundreds of rows) cannot afford.
    void removeShadow();
    bool isExpanded() const;
    void setExpanded(bool open);

    // One line of the details: a small icon, the text and, at the line's end, a bold value (none
    // when empty). The text label is `objectName`, the value `objectName`Value.
    static QWidget *detailLine(const QIcon &icon, const QString &text, const QString &value,
                               const QString &objectName, QWidget *parent, const QString &subtitle = {});

private:
    void toggle(bool open);

    const QString m_name;
    std::function<void(QWidget *, QVBoxLayout *)> m_fillDetails;
    QToolButton *m_header = nullptr;
    QWidget *m_card = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QLabel *m_arrow = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_details = nullptr;
};
