/*
 * Builds a static, right-to-left document page from a title, an icon and a list of sections. The
 * constructor lays out the bar and the scrolling column, calling sectionCard() once per section in
 * list order. Each card gets its body from paragraphHtml(), which escapes the text and appends the
 * optional link. A clicked link goes to NorvoUi::openUrl(), while the back button pops the page
 * from its navigator.
 */
#include "pages/legal_page.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb headingBlue = DovraneTheme::blue;

// The paragraph as rich text: plain text escaped, a line height of 1.65, and the link last.
QString paragraphHtml(const LegalSection &section)
{
    // Escaped before the anchor is added, so that characters such as < in the text show as written
    // and the anchor stays markup. No space is put between the two: the text must end with its
    // own.
    QString html = section.text.toHtmlEscaped();
    if (section.link.isValid() && !section.linkText.isEmpty()) {
        // Both values go into one arg() call, which fills the markers in a single pass. With
        // chained calls, a %20 in the encoded link could be taken for a marker by the second one.
        html += u"<a href=\"%1\" style=\"color:#155FA0;\">%2</a>"_s.arg(
            QString::fromUtf8(section.link.toEncoded()).toHtmlEscaped(), section.linkText.toHtmlEscaped());
    }
    return u"<div style=\"line-height:165%;\">"_s + html + u"</div>"_s;
}

} // namespace

// The parameters are moved into the members, so the body reads m_title and m_sections; title and
// sections are empty or unspecified by then.
LegalPage::LegalPage(QString title, QIcon icon, QList<LegalSection> sections, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_sections(std::move(sections))
{
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // The rules select by object name, so a widget renamed below loses its colours and borders
    // without any error.
    setStyleSheet(uR"(
QFrame#legalHeader { background: #EAF4FB; border: none; border-radius: 22px; }
QFrame#legalSection { background: white; border: 1px solid #CFE3F5; border-radius: 18px; }
QLabel#legalSectionHeading { color: #155FA0; background: transparent; border: none; }
QLabel#legalSectionText { color: #4A5D70; background: transparent; border: none; }
QLabel#legalHeaderTitle { color: #0C3152; background: transparent; }
)"_s);

    auto *back = new QPushButton(u"رجوع"_s, this);
    back->setObjectName(u"legalBack"_s);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });
    auto *barTitle = new QLabel(m_title, this);
    barTitle->setObjectName(u"legalTitle"_s);
    barTitle->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(barTitle, u"title"_s);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 0, 12, 0);
    bar->addWidget(back);
    bar->addWidget(barTitle, 1);
    bar->addSpacing(back->sizeHint().width()); // keeps the title centred

    auto *list = new QWidget;
    list->setObjectName(u"legalList"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    auto *header = new QFrame(list);
    header->setObjectName(u"legalHeader"_s);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 18);
    headerLayout->setSpacing(12);
    auto *iconLabel = new QLabel(header);
    iconLabel->setObjectName(u"legalHeaderIcon"_s);
    iconLabel->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(32, 32), QColor(headingBlue), devicePixelRatioF()));
    iconLabel->setFixedSize(32, 32);
    auto *headerTitle = new QLabel(m_title, header);
    headerTitle->setObjectName(u"legalHeaderTitle"_s);
    headerTitle->setFont(NorvoWidgetKit::sized(font(), 22, QFont::Black));
    headerTitle->setWordWrap(true);
    headerLayout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    headerLayout->addWidget(headerTitle, 1);
    column->addWidget(header);

    for (const LegalSection &section : std::as_const(m_sections))
        column->addWidget(sectionCard(section, list));
    // Takes the spare height when the sections are few, so that the cards are not stretched to
    // fill the window.
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"legalScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // setWidget() turns the background fill on, so it can only be switched off after that call.
    list->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);
}

QWidget *LegalPage::sectionCard(const LegalSection &section, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"legalSection"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto *heading = new QLabel(section.heading, card);
    heading->setObjectName(u"legalSectionHeading"_s);
    // Without this QLabel guesses the format, and a heading that looks like markup would be
    // rendered as such.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(NorvoWidgetKit::sized(font(), 16, QFont::Black));

    auto *text = new QLabel(paragraphHtml(section), card);
    text->setObjectName(u"legalSectionText"_s);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(NorvoWidgetKit::sized(font(), 14, QFont::Normal));
    // linkActivated is emitted only while the label does not open links itself.
    text->setOpenExternalLinks(false);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(text, &QLabel::linkActivated, this, [](const QString &link) {
        NorvoUi::openUrl(QUrl(link));
    });

    layout->addWidget(heading);
    layout->addWidget(text);
    return card;
}
