/*
 * Supplies the fixed content of the privacy policy to the general legal page, which receives a
 * title, an icon and a list of sections. The icon is painted and the sections are put together
 * during construction. The contact setting is therefore read once per page, and a later change
 * shows only in a newly built page.
 */
#include "pages/privacy_policy_page.h"

#include "app_settings.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// A shield with a keyhole; drawn, since the app carries no icon font.
QIcon privacyIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline mirrors itself about x = 32: the corners at 56 and 8 both lie 24 from the
    // middle, and the two curves meet at the tip (32, 60). Move a point on one side and its
    // partner has to move too.
    QPainterPath shield;
    shield.moveTo(32, 4);
    shield.lineTo(56, 13);
    shield.cubicTo(56, 36, 48, 52, 32, 60);
    shield.cubicTo(16, 52, 8, 36, 8, 13);
    shield.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(32, 27), 6, 6);
    hole.addRect(QRectF(29, 30, 6, 14));
    // The pixmap starts transparent and only the shield without its hole is filled, so the
    // background shows through the opening.
    p.fillPath(shield.subtracted(hole), Qt::black);
    return QIcon(pixmap);
}

QList<LegalSection> privacySections()
{
    QList<LegalSection> sections{
        {u"مقدمة"_s,
         u"نحترم خصوصية مستخدمي الدوفران ونلتزم بحماية البيانات المستخدمة لتقديم خدمات إدارة المدرسة والتعليم."_s},
        {u"البيانات التي قد نعالجها"_s,
         u"قد تشمل البيانات معلومات الحساب والاسم وبيانات المدرسة والصف والشعبة والحضور والغياب والدرجات والسلوك والجدول والإشعارات والمدفوعات التعليمية، ورقم الهاتف أو البريد الإلكتروني عندما تضيفهما المدرسة أو المستخدم."_s},
        {u"كيفية استخدام البيانات"_s,
         u"تستخدم البيانات لتشغيل حسابات الدوفران، وإدارة العملية التعليمية، وعرض السجلات والتقارير، وإرسال الإشعارات المرتبطة بالخدمة، وتحسين أمان واستقرار النظام."_s},
        {u"مشاركة البيانات"_s,
         u"لا نبيع البيانات الشخصية. قد تتم معالجة البيانات عبر مزودي البنية التقنية اللازمة لتشغيل الخدمة، وتظهر البيانات للمستخدمين المخولين داخل المدرسة وفق صلاحيات حساباتهم."_s},
        {u"حماية البيانات"_s,
         u"نتخذ إجراءات تقنية وتنظيمية مناسبة لحماية البيانات، مع العلم أن أي خدمة إلكترونية لا يمكن ضمان حمايتها بنسبة 100%."_s},
        {u"بيانات الطلاب"_s,
         u"تدخل المدرسة أو المستخدمون المخولون بيانات الطلاب لأغراض الإدارة والتعليم، وتتحمل الجهة التعليمية مسؤولية امتلاك الصلاحية اللازمة لإدخال هذه البيانات وصحتها."_s},
        {u"الاحتفاظ والحذف"_s,
         u"يتم الاحتفاظ بالبيانات بالقدر اللازم لتقديم الخدمة والالتزامات المرتبطة بها. يمكن التواصل معنا بخصوص طلبات الوصول أو التصحيح أو الحذف، مع مراعاة متطلبات المدرسة والالتزامات القانونية."_s},
    };
    // The enquiries line needs an address to write to; a build without one leaves the section out.
    const QString contact = AppSettings::privacyContact().trimmed();
    // The setting is trimmed first, so one that holds only spaces counts as missing and the list
    // keeps its seven fixed sections.
    if (!contact.isEmpty()) {
        // The link is built from its parts, which leaves the encoding of special characters to
        // QUrl, while the reader sees the plain contact text.
        QUrl mail;
        mail.setScheme(u"mailto"_s);
        mail.setPath(contact);
        sections.append({u"التواصل"_s, u"للاستفسارات المتعلقة بالخصوصية: "_s, contact, mail});
    }
    return sections;
}

} // namespace

PrivacyPolicyPage::PrivacyPolicyPage()
    : LegalPage(u"سياسة الخصوصية"_s, privacyIcon(), privacySections())
{
    // Runs after the base constructor, so this name replaces one set there.
    setObjectName(u"privacyPolicyPage"_s);
}
