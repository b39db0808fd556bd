#pragma once

#include <QSharedPointer>
#include <QString>
#include <functional>

class QHBoxLayout;
class QIcon;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class QuerySnapshot;
class QuerySnapshotStream;

// The frame of the administrator's account and school lists: the bar over the branded ground and
// a body that shows a progress until the live feed answers, then its cards, its empty display or
// a message. The parts are the page's widgets; a copy names the same ones.
class AdminListBody
{
public:
    QHBoxLayout *bar = nullptr;
    QWidget *body = nullptr;
    QProgressBar *loading = nullptr; // name + "Loading"
    QLabel *message = nullptr;       // name + "Message"
    QWidget *empty = nullptr;        // the empty display, where the screen has one
    QScrollArea *scroll = nullptr;   // name + "List"
    QVBoxLayout *list = nullptr;

    // Lays page out right to left: the bar titled title (object names from name) over the body,
    // whose list keeps room under its last card for the floating button.
    static AdminListBody create(QWidget *page, const QString &title, const QString &name);

    // The filled floating button of the screen's main action.
    static QPushButton *addButton(QWidget *page, const QIcon &icon, const QString &text,
                                  const QString &objectName = QStringLiteral("staffAddButton"));

    // Puts the empty display (a large grey icon over the bold title and the subtitle) in the body,
    // hidden until showEmpty.
    void addEmptyState(const QIcon &icon, const QString &title, const QString &subtitle, const QString &objectName);
    static QWidget *emptyState(const QIcon &icon, const QString &title, const QString &subtitle,
                               const QString &objectName, QWidget *parent);

    // Hands each snapshot of stream to show while page exists; a failed feed shows failurePrefix
    // and the error in place of the list.
    void follow(const QSharedPointer<QuerySnapshotStream> &stream, QWidget *page,
                std::function<void(const QuerySnapshot &)> show, const QString &failurePrefix) const;

    void showFailure(const QString &text) const;
    // No cards: the empty display, or text (bold when asked) where there is text or no display.
    void showEmpty(const QString &text = {}, bool bold = false) const;
    // The list emptied and shown; the parent for the new cards, which endRows closes.
    QWidget *beginRows() const;
    void endRows() const;

private:
    void plainMessage() const;
};
