/*
 * Builds a static page once in the constructor: a title at the top, then an icon, a fixed Arabic
 * headline and the caller's error text, with no signals and no later updates.
 */
#include "pages/backend_error_page.h"

#include "dovrane_theme.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BackendErrorPage::BackendErrorPage(const QString &error, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"backendErrorPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);

    auto *title = new QLabel(u"تعذر تشغيل التطبيق"_s, this);
    title->setObjectName(u"backendErrorTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(title, u"title"_s);
    layout->addWidget(title);
    // This stretch of 1 and the closing stretch of 2 share the spare height: of 300 spare pixels,
    // 100 go above the icon and 200 below the reason.
    layout->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *headline = new QLabel(u"تعذر تهيئة خدمات التطبيق. حاول تحديث الصفحة."_s, this);
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    headline->setStyleSheet(u"font-size: 18px; font-weight: 700; color: #0C3152;"_s);
    layout->addWidget(headline);
    layout->addSpacing(16);

    auto *label = new QLabel(u"سبب الخطأ:"_s, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);

    auto *reason = new QLabel(error, this);
    reason->setObjectName(u"backendErrorText"_s);
    reason->setAlignment(Qt::AlignCenter);
    reason->setWordWrap(true);
    // A label's text cannot be selected by default; these flags let the person mark the reason
    // with mouse or keyboard and copy it.
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reason->setStyleSheet(u"color: #8E1B1B;"_s);
    layout->addWidget(reason);
    layout->addStretch(2);
}
