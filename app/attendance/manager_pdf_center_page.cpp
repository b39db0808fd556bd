/*
 * Lays out a right-to-left menu in which each card carries a factory for the page it opens. A
 * target page is built only when its card is used, so opening this screen builds none of them, and
 * every use gets a fresh page. The page then goes through push(), which finds the navigator at
 * that moment rather than at construction.
 */
#include "attendance/manager_pdf_center_page.h"

#include "attendance/manager_grade_register_page.h"
#include "attendance/manager_official_report_page.h"
#include "committee/exam_committee_home_links.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/pro_card.h"

#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The parameters are moved from in the initialiser list, so the code below must read m_schoolId
// and m_schoolName instead.
ManagerPdfCenterPage::ManagerPdfCenterPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerPdfCenterPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"استيراد / تصدير PDF"_s, u"pdfCenter"_s);

    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    const auto addCard = [&](QStyle::StandardPixmap icon, const QString &title, const QString &subtitle,
                             const QString &name, std::function<QWidget *()> open) {
        // The card outlives this constructor, so its callback copies `open`; a reference to it
        // would dangle once addCard returns.
        auto *card = new ProCard(style()->standardIcon(icon), title, subtitle, [this, open] { push(open()); });
        card->setObjectName(name);
        column->addWidget(card);
    };
    addCard(QStyle::SP_FileDialogDetailedView, u"استيراد سجل الدرجات العام"_s,
            u"جلب سجل الشعبة حسب المدرس والمواد ثم طباعته أو حفظه PDF"_s, u"pdfCenterGradeRegister"_s,
            [this] { return new ManagerGradeRegisterPage(m_schoolId, m_schoolName); });
    addCard(QStyle::SP_FileDialogInfoView, u"نتائج الطلاب"_s,
            u"بطاقات النتائج والقرار كما تظهر لدى اللجنة الامتحانية - مشاهدة وطباعة فقط"_s, u"pdfCenterResults"_s,
            [this] {
                // The one school is given both as a single value and as a list of one: id "s1"
                // yields schoolId "s1" and schoolIds ["s1"].
                const QVariantMap profile{{u"schoolId"_s, m_schoolId},
                                          {u"schoolIds"_s, QStringList{m_schoolId}},
                                          {u"schoolName"_s, m_schoolName},
                                          {u"schoolNames"_s, QStringList{m_schoolName}}};
                return ExamCommitteeHomeLinks::studentGradesPage(profile, true, u"نتائج الطلاب"_s);
            });
    addCard(QStyle::SP_FileIcon, u"تصدير تقرير PDF"_s, u"إنشاء التقرير الرسمي الحالي مع الموضوع والرسالة واسم المدير"_s,
            u"pdfCenterOfficialReport"_s, [this] { return new ManagerOfficialReportPage(m_schoolId); });
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(list, 0.035, 0.92, this), 1);
}

void ManagerPdfCenterPage::push(QWidget *page)
{
    // The page arrives without a parent, so with no navigator to hand it to it has to be deleted
    // here or it would leak.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
