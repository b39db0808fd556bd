#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The body of a role's home that waits on its schools list: a loading bar (`<name>Loading`) until
// the list comes, then the content, or the centred error line (`<name>Error`) when it fails. The
// body itself is `<name>Body`.
class DovraneHomeStates : public QWidget
{
    Q_OBJECT
public:
    DovraneHomeStates(const QString &name, QWidget *content, QWidget *parent = nullptr);

    // A scrolled host (`<name>Content`, scroll `<name>Scroll`) whose column (`<name>Column`) is at
    // most maxWidth wide in the middle; outer pads the host, inner the column. Returns the scroll.
    static QScrollArea *scrolledColumn(const QString &name, int maxWidth, QMargins outer, QMargins inner, int spacing,
                                       QVBoxLayout **column);

    void showContent();
    // "تعذر تحميل المدارس: " and the message.
    void showError(const QString &message);

private:
    QStackedLayout *m_stack = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_content = nullptr;
};
