/*
 * Builds a page with an intro card and two tappable cards, each leading to another page for the
 * same list of school ids. The constructor describes the two cards as options, and optionCard
 * turns each option into a widget that carries its action. A tap runs that action, which asks
 * ExamCommitteeHomeLinks for the target page and passes it to open, where this page's navigator
 * takes it. The school ids are fixed at construction and handed on unchanged to both targets.
 */
#include "supervision/monitor_teacher_performance_page.h"

#include "committee/exam_committee_home_links.h"
#include "ui/norvo_navigator.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MonitorTeacherPerformancePage::MonitorTeacherPerformancePage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorTeacherPerformancePage"_s);
    QVBoxLayout *list = nullptr;
    // The call sets list to the layout inside the scroll area; list is null before it, so cards
    // can be added only from here on.
    QScrollArea *scroll = DovraneScrollList::column(u"teacherPerformanceList"_s, QMargins(16, 8, 16, 16), 12, &list);
    DovraneListPage::frame(this, u"أداء المدرسين"_s, u"monitorTeacherPerformancePage"_s, scroll);

    auto *intro = new QWidget;
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(12);
    introRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Presenter, QColor(0x15, 0x5F, 0xA0)),
                                             QColor(0x15, 0x5F, 0xA0), 44, intro));
    introRow->addWidget(NorvoWidgetKit::label(u"معلومات المدرسين ونسب النجاح في مكان واحد، ضمن مدارس المتابعة فقط."_s,
                                              u"teacherPerformanceIntroText"_s, intro),
                        1);
    auto *introCard = new DovraneWatermarkCard(intro, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    introCard->setObjectName(u"teacherPerformanceIntro"_s);
    list->addWidget(introCard);

    // The actions run at the tap, not here: each tap asks for its target page again, and none is
    // built before it is wanted. They capture this and read m_schoolIds at that time.
    const QList<_PerformanceOption> options{
        {u"teacherPerformanceTeachers"_s, StudentVisuals::icon(StudentVisualIcon::Groups, QColor(0x15, 0x5F, 0xA0)),
         QColor(0x15, 0x5F, 0xA0), u"معلومات المدرسين"_s, u"المدرسون والمواد والمدارس المرتبطة بهم"_s,
         [this] { open(ExamCommitteeHomeLinks::investorTeachersPage(m_schoolIds)); }},
        {u"teacherPerformanceSuccessRates"_s, StudentVisuals::icon(StudentVisualIcon::LineChart, QColor(0x16, 0x87, 0x5A)),
         QColor(0x16, 0x87, 0x5A), u"نسب النجاح"_s, u"نسبة النجاح حسب المدرس والمادة"_s,
         [this] { open(ExamCommitteeHomeLinks::investorSuccessRatesPage(m_schoolIds)); }},
    };
    for (const _PerformanceOption &option : options)
        list->addWidget(optionCard(option));
    // The stretch takes the spare height, so the cards stay together at the top.
    list->addStretch(1);
}

MonitorTeacherPerformancePage::~MonitorTeacherPerformancePage() = default;

// Lays out badge, texts and chevron in a plain widget, then wraps that in the card that takes the
// tap. The caller places the returned card in a layout, which gives it its parent.
QWidget *MonitorTeacherPerformancePage::optionCard(const _PerformanceOption &option)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(option.icon, option.colour, 46, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(option.title, content, 1.05);
    // Both cards use this same name for their title, so a lookup by name has to start from the
    // card, whose own name differs.
    title->setObjectName(u"teacherPerformanceTitle"_s);
    texts->addWidget(title);
    QLabel *subtitle = NorvoWidgetKit::label(option.subtitle, u"teacherPerformanceSubtitle"_s, content);
    subtitle->setStyleSheet(u"color: #6B7785;"_s);
    texts->addWidget(subtitle);
    // The stretch of 1 gives the texts all the spare width and so pushes the chevron to the far
    // edge.
    row->addLayout(texts, 1);
    // Mirrored in a right-to-left line: it points left, onwards.
    auto *chevron = new QLabel(u"›"_s, content);
    chevron->setFont(NorvoWidgetKit::bold(chevron->font(), 1.6));
    chevron->setStyleSheet(u"color: #6B7A8C;"_s);
    row->addWidget(chevron);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18, option.action);
    card->setObjectName(option.name);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

// Takes charge of page in both cases: it goes to the navigator, or, where this page has none, is
// deleted because nobody else would own it. The caller must not use the pointer afterwards.
void MonitorTeacherPerformancePage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
