#include "norvo_dialogs.h"

#include "norvo_navigator.h"
#include "norvo_ui_result.h"
#include "norvo_widget_kit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr auto navy = "#0C3152";
constexpr auto red = "#C62828";

constexpr auto dismissibleProperty = "norvoDismissible";

// Escape and the window's close box end the dialog without an answer (rejected), as a tap outside
// would, unless it was made one that only its buttons end (NorvoDialogs::setDismissible).
class NorvoDialog : public QDialog
{
public:
    explicit NorvoDialog(QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        setProperty(dismissibleProperty, true);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
            event->accept();
            if (property(dismissibleProperty).toBool())
                done(QDialog::Rejected);
            return;
        }
        QDialog::keyPressEvent(event);
    }

    // The close box, and close() alike.
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (property(dismissibleProperty).toBool() && isVisible())
            done(QDialog::Rejected);
    }

    bool event(QEvent *event) override
    {
        const bool handled = QDialog::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            fitHeight();
        return handled;
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QDialog::resizeEvent(event);
        fitHeight();
    }

private:
    // A window's size hint ignores that wrapped lines (a long title, a message) need more height at
    // the width it gets: the dialog grows to them rather than squeeze its fields over each other.
    void fitHeight()
    {
        if (m_fitting || !layout() || !layout()->hasHeightForWidth())
            return;
        const int needed = layout()->totalHeightForWidth(width());
        if (needed <= height())
            return;
        m_fitting = true;
        resize(width(), needed);
        m_fitting = false;
    }

    bool m_fitting = false;
};

QString buttonStyle(bool primary, bool destructive)
{
    const QString colour = QString::fromLatin1(destructive ? red : navy);
    if (primary)
        return u"QPushButton { background-color: %1; color: white; border: none; border-radius: 10px;"
               " padding: 10px 22px; font-weight: bold; }"
               "QPushButton:disabled { background-color: #9AA7B4; }"_s.arg(colour);
    return u"QPushButton { background-color: transparent; color: %1; border: 1px solid %1; border-radius: 10px;"
           " padding: 10px 22px; }"
           "QPushButton:disabled { color: #9AA7B4; border-color: #9AA7B4; }"_s.arg(colour);
}

} // namespace

QDialog *NorvoDialogs::create(QWidget *context, const QString &title, const QString &objectName)
{
    QWidget *window = NorvoDialogs::parentWindow(context);
    auto *dialog = new NorvoDialog(window);
    dialog->setObjectName(objectName.isEmpty() ? u"norvoDialog"_s : objectName);
    dialog->setWindowTitle(title);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setMinimumWidth(360);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(14);
    auto *titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(u"dialogTitle"_s);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(NorvoWidgetKit::bold(titleLabel->font(), 1.2));
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(QString::fromLatin1(navy)));
    titleLabel->setVisible(!title.isEmpty());
    layout->addWidget(titleLabel);

    // The dialog belongs to the screen that asked: it goes with it.
    if (context && context != window) {
        QObject::connect(context, &QObject::destroyed, dialog, [dialog] {
            dialog->hide();
            dialog->deleteLater();
        });
    }
    return dialog;
}

void NorvoDialogs::setDismissible(QDialog *dialog, bool dismissible)
{
    if (dialog)
        dialog->setProperty(dismissibleProperty, dismissible);
}

QCoro::Task<int> NorvoDialogs::run(QDialog *dialog)
{
    NorvoUiResult<int> result;
    if (!dialog)
        co_return QDialog::Rejected;
    const auto complete = result.completer();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, complete](int code) {
        complete(code);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [complete] { complete(QDialog::Rejected); });
    if (dialog->parentWidget()) {
        dialog->open(); // modal to its window only
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
    co_return co_await result;
}

QCoro::Task<QVariant> NorvoDialogs::ask(QWidget *context, QString title, QString text, QList<Button> buttons,
                                        QString objectName)
{
    QDialog *dialog = create(context, title, objectName);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *textLabel = new QLabel(text, dialog);
    textLabel->setObjectName(u"dialogText"_s);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLabel->setVisible(!text.isEmpty());
    layout->addWidget(textLabel);

    auto chosen = std::make_shared<std::optional<QVariant>>();
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1); // the buttons sit at the end of the line
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const Button &spec = buttons.at(i);
        auto *button = new QPushButton(spec.icon, spec.text, dialog);
        button->setObjectName(spec.objectName.isEmpty() ? u"dialogButton%1"_s.arg(i) : spec.objectName);
        button->setStyleSheet(buttonStyle(spec.primary, spec.destructive));
        button->setCursor(Qt::PointingHandCursor);
        if (spec.primary)
            button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, value = spec.value] {
            if (chosen->has_value())
                return;
            *chosen = value;
            dialog->done(QDialog::Accepted);
        });
        row->addWidget(button);
    }
    layout->addLayout(row);

    co_await run(dialog);
    co_return chosen->value_or(QVariant());
}

QCoro::Task<bool> NorvoDialogs::confirm(QWidget *context, QString title, QString text, QString confirmText,
                                        QString cancelText, QIcon confirmIcon, QString objectName)
{
    QList<Button> buttons{
        Button{cancelText, false},
        Button{confirmText, true, confirmIcon, true},
    };
    const QVariant answer = co_await ask(context, std::move(title), std::move(text), std::move(buttons),
                                         std::move(objectName));
    co_return answer.toBool();
}

QCoro::Task<> NorvoDialogs::inform(QWidget *context, QString title, QString text, QString okText,
                                   QString objectName)
{
    QList<Button> buttons{Button{okText.isEmpty() ? u"حسناً"_s : okText, true, {}, true}};
    co_await ask(context, std::move(title), std::move(text), std::move(buttons), std::move(objectName));
}

QDialog *NorvoDialogs::findOpen(const QString &objectName)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && dialog->objectName() == objectName)
            return dialog;
    }
    return nullptr;
}

QWidget *NorvoDialogs::parentWindow(QWidget *context)
{
    if (context)
        return context->window();
    if (auto *navigator = NorvoAppNavigator::key().data())
        return navigator->window();
    return QApplication::activeWindow();
}
