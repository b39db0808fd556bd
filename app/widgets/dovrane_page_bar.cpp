#include "widgets/dovrane_page_bar.h"

#include "dovrane_theme.h"
#include "ui/norvo_elided_label.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_style_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

QHBoxLayout *DovranePageBar::create(QWidget *page, const QString &title, const QString &name, QLabel **titleLabel)
{
    auto *back = new QPushButton(NorvoStyleIcons::icon(QStyle::SP_ArrowBack), u"رجوع"_s, page);
    back->setObjectName(name + u"Back"_s);
    DovraneTheme::setVariant(back, u"text"_s);
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(page))
            navigator->popPage(page);
    });
    // A title the page never changes may be a name of any length: one line, cut with a tooltip. One
    // the page sets later wraps.
    QLabel *label = nullptr;
    if (titleLabel) {
        label = new QLabel(title, page);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    } else {
        label = new NorvoElidedLabel(title, page);
    }
    label->setObjectName(name + u"Title"_s);
    label->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(label, u"title"_s);
    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(label, 1);
    // Balances the back button, so the title sits in the middle of the page.
    bar->addSpacing(back->sizeHint().width());
    if (titleLabel)
        *titleLabel = label;
    return bar;
}
