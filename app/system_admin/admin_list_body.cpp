/*
 * Builds the common frame of a list page and switches its body between progress, cards, message
 * and empty display. The class is a bundle of widget pointers that create fills; its copies act on
 * the same widgets. follow passes a stream's snapshots to the page's own function and sends its
 * errors to showFailure. For a snapshot with entries the page calls beginRows, adds its cards and
 * calls endRows; for one without, it calls showEmpty.
 */
#include "system_admin/admin_list_body.h"

#include "dovrane_theme.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// page must not have a layout yet, because this installs one.
AdminListBody AdminListBody::create(QWidget *page, const QString &title, const QString &name)
{
    AdminListBody parts;
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    // Fills the four pointers as well as returning the body, so the list's margins can be set only
    // after it.
    parts.body = DovraneListPage::liveBody(name, &parts.loading, &parts.message, &parts.scroll, &parts.list);
    parts.list->setContentsMargins(16, 8, 16, 96);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    parts.bar = DovranePageBar::create(page, title, name);
    layout->addLayout(parts.bar);
    layout->addWidget(new DovraneScreenBackground(parts.body, 0.045, 0.78, page), 1);
    return parts;
}

QPushButton *AdminListBody::addButton(QWidget *page, const QIcon &icon, const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(icon, text, page);
    button->setObjectName(objectName);
    DovraneTheme::setVariant(button, u"filled"_s);
    return button;
}

// Sets empty in this value alone, and a copy made earlier keeps a null pointer. It therefore has
// to come before follow, which stores a copy for its error handler. The cast is unchecked and
// relies on the body having a QVBoxLayout.
void AdminListBody::addEmptyState(const QIcon &icon, const QString &title, const QString &subtitle,
                                  const QString &objectName)
{
    empty = emptyState(icon, title, subtitle, objectName, body);
    empty->hide();
    static_cast<QVBoxLayout *>(body->layout())->addWidget(empty, 1);
}

QWidget *AdminListBody::emptyState(const QIcon &icon, const QString &title, const QString &subtitle,
                                   const QString &objectName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    // This stretch and the equal one at the end keep the content in the middle of the height.
    column->addStretch(1);
    auto *glyph = new QLabel(box);
    glyph->setAlignment(Qt::AlignCenter);
    // The icon is drawn for the parent's pixel ratio; without a parent 1.0 is used.
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(72, 72), QColor(0x9E, 0x9E, 0x9E),
                                                    parent ? parent->devicePixelRatioF() : 1.0));
    column->addWidget(glyph);
    QLabel *heading = NorvoWidgetKit::boldLabel(title, box, 1.2);
    heading->setObjectName(objectName + u"Title"_s);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *line = NorvoWidgetKit::centredLabel(subtitle, objectName + u"Subtitle"_s, box);
    line->setStyleSheet(u"color: #6B7280;"_s);
    column->addWidget(line);
    column->addStretch(1);
    return box;
}

// Both connections have page as their context, so Qt drops them when the page is destroyed. They
// do not hold the shared pointer: the caller has to keep stream alive for as long as it wants
// snapshots.
void AdminListBody::follow(const QSharedPointer<QuerySnapshotStream> &stream, QWidget *page,
                           std::function<void(const QuerySnapshot &)> show, const QString &failurePrefix) const
{
    QObject::connect(stream.data(), &QuerySnapshotStream::snapshot, page, std::move(show));
    // A copy of the parts: the page's widgets, not this value, which the page may have moved.
    QObject::connect(stream.data(), &QuerySnapshotStream::error, page,
                     [parts = *this, failurePrefix, page](const QString &error) {
                         qDebug().noquote() << page->metaObject()->className() << error;
                         parts.showFailure(failurePrefix + error);
                     });
}

// Qt sets WA_SetFont on a widget that was given a font of its own. Without that mark the label
// already follows its parent and nothing has to be undone.
void AdminListBody::plainMessage() const
{
    // Back to the body's font after a bold empty text.
    if (message->testAttribute(Qt::WA_SetFont))
        message->setFont(message->parentWidget()->font());
}

void AdminListBody::showFailure(const QString &text) const
{
    // The empty display is not among the widgets passed to showMessage, so it has to be hidden
    // here.
    if (empty)
        empty->hide();
    plainMessage();
    DovraneListPage::showMessage(loading, scroll, message, text);
}

// The old cards go in every case. With an empty display and no text, the display replaces the
// other three widgets. With text, or on a page without a display, the message label is used, and
// its font is set each time because an earlier call may have left it bold.
void AdminListBody::showEmpty(const QString &text, bool bold) const
{
    NorvoWidgetKit::clearLayout(list);
    if (empty && text.isEmpty()) {
        loading->hide();
        scroll->hide();
        message->hide();
        empty->show();
        return;
    }
    if (bold)
        message->setFont(NorvoWidgetKit::bold(message->parentWidget()->font()));
    else
        plainMessage();
    DovraneListPage::showMessage(loading, scroll, message, text);
}

// Call this before adding cards and endRows after the last one. The old rows, with the stretch
// that endRows added, are cleared first, so each snapshot builds the list anew.
QWidget *AdminListBody::beginRows() const
{
    NorvoWidgetKit::clearLayout(list);
    if (empty)
        empty->hide();
    DovraneListPage::showList(loading, message, scroll);
    return list->parentWidget();
}

void AdminListBody::endRows() const
{
    // Takes the height left over, so that a few cards stay at the top instead of spreading out. A
    // card added after it would land below the gap.
    list->addStretch(1);
}
