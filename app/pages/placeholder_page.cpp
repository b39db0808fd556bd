/*
 * Builds a simple page with a back button, a centred title and a short text, and can dress it up
 * as another screen. The back button looks up the navigator when clicked, not when built, so the
 * page can be created before it is pushed. Outside a navigator the click does nothing.
 */
#include "pages/placeholder_page.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlaceholderPage::PlaceholderPage(QString title, QString text)
{
    setObjectName(u"placeholderPage"_s);
    setAutoFillBackground(true);

    auto *back = new QPushButton(u"رجوع"_s, this);
    back->setObjectName(u"placeholderBack"_s);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"placeholderTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(titleLabel, u"title"_s);

    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(titleLabel, 1);
    bar->addSpacing(back->sizeHint().width()); // keeps the title centred

    auto *textLabel = new QLabel(text, this);
    textLabel->setObjectName(u"placeholderText"_s);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 24);
    layout->addLayout(bar);
    // The spare height is split one to two, so with 300 pixels left over the text has 100 above it
    // and 200 below.
    layout->addStretch(1);
    layout->addWidget(textLabel);
    layout->addStretch(2);
}

// Replaces the name set by the constructor, then stores the arguments as dynamic properties under
// their UTF-8 keys. The page has no parent yet, so the caller must hand it to an owner.
PlaceholderPage *PlaceholderPage::forScreen(const QString &objectName, const QString &title,
                                            const QVariantMap &arguments, const QString &text)
{
    auto *page = new PlaceholderPage(title, text);
    page->setObjectName(objectName);
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        page->setProperty(it.key().toUtf8().constData(), it.value());
    return page;
}

QString PlaceholderPage::notReadyText()
{
    return u"هذه الصفحة غير متوفرة بعد."_s;
}
