#include "norvo_bottom_sheet.h"

#include "norvo_navigator.h"
#include "norvo_ui_result.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxPanelWidth = 640;
constexpr double maxPanelHeightShare = 0.9; // of the window
constexpr int backdropAlpha = 102;          // 40 % black

QWidget *windowOf(QWidget *context)
{
    if (context)
        return context->window();
    if (auto *navigator = NorvoAppNavigator::key().data())
        return navigator->window();
    return nullptr;
}

} // namespace

NorvoBottomSheet::NorvoBottomSheet(QWidget *window, QWidget *content, bool dismissible, double heightShare)
    : QWidget(window), m_content(content), m_dismissible(dismissible), m_heightShare(heightShare)
{
    setObjectName(u"norvoBottomSheet"_s);
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);

    auto *panel = new QFrame(this);
    panel->setObjectName(u"norvoBottomSheetPanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(u"#norvoBottomSheetPanel { background-color: white;"
                         " border-top-left-radius: 18px; border-top-right-radius: 18px; }"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 18, 16, 16);
    if (content) {
        content->setParent(panel);
        layout->addWidget(content);
    }
    m_panel = panel;

    window->installEventFilter(this);
    // Content that grows or shrinks after it is shown (a list that ends loading) asks for a new
    // layout: the panel follows it.
    installEventFilter(this);
    place();
}

QCoro::Task<QVariant> NorvoBottomSheet::show(QWidget *context, QWidget *content, bool dismissible, double heightShare)
{
    NorvoUiResult<QVariant> result;
    QWidget *window = windowOf(context);
    if (!window) {
        qDebug().noquote() << "NorvoBottomSheet:" << "no window to show the sheet in";
        delete content;
        co_return QVariant();
    }
    auto *sheet = new NorvoBottomSheet(window, content, dismissible, heightShare);
    const auto complete = result.completer();
    connect(sheet, &NorvoBottomSheet::closed, [complete](const QVariant &value) { complete(value); });
    // A window that goes away takes the sheet with it: no value then.
    connect(sheet, &QObject::destroyed, [complete] { complete(QVariant()); });
    sheet->QWidget::show();
    sheet->raise();
    sheet->setFocus(Qt::OtherFocusReason);
    co_return co_await result;
}

NorvoBottomSheet *NorvoBottomSheet::of(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<NorvoBottomSheet *>(w))
            return sheet;
    }
    return nullptr;
}

NorvoBottomSheet *NorvoBottomSheet::current(QWidget *context)
{
    QWidget *window = windowOf(context);
    if (!window)
        return nullptr;
    const auto sheets = window->findChildren<NorvoBottomSheet *>(Qt::FindDirectChildrenOnly);
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it) {
        if (!(*it)->m_closed)
            return *it;
    }
    return nullptr;
}

void NorvoBottomSheet::close(QVariant value)
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    Q_EMIT closed(value);
    deleteLater();
}

bool NorvoBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == this && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void NorvoBottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the panel that its content does not take end here too; only the backdrop closes.
    event->accept();
    if (event->button() == Qt::LeftButton && m_dismissible && !m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void NorvoBottomSheet::keyPressEvent(QKeyEvent *event)
{
    // The back keys never reach the screens under the sheet, even when the sheet stays.
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
                      || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (back) {
        event->accept();
        if (m_dismissible)
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NorvoBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, backdropAlpha));
}

void NorvoBottomSheet::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    const int width = qMin(maxPanelWidth, window->width());
    int height = 0;
    if (m_heightShare > 0) {
        height = int(window->height() * m_heightShare);
    } else {
        height = m_panel->heightForWidth(width);
        if (height < 0)
            height = m_panel->sizeHint().height();
        height = qMin(height, int(window->height() * maxPanelHeightShare));
    }
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}
