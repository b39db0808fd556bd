/*
 * Supplies the terms of use as a title, an icon and a fixed list of sections, which the
 * constructor hands to LegalPage. The icon is painted for each new page and the texts are compiled
 * in, so nothing is loaded and no state is kept here. A change to the terms is a change to the
 * list, its closing date entry included.
 */
#include "pages/terms_page.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// A gavel over its block; drawn, since the app carries no icon font.
QIcon gavelIcon()
{
    QPixmap pixmap(64, 64);
    // A new pixmap's content is undefined, so it is cleared first; the parts left unpainted stay
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.save();
    // Head and handle are drawn around the origin and turned together: the handle's far end at (0,
    // 36) lands near (55, 49), still inside the 64-pixel square.
    p.translate(30, 24);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-14, -8, 28, 16), 3, 3);   // head
    p.drawRoundedRect(QRectF(-3, 6, 6, 30), 3, 3);      // handle
    // Back to unrotated coordinates, or the block would be tilted along with the gavel.
    p.restore();
    p.drawRoundedRect(QRectF(8, 52, 36, 7), 3, 3);       // block
    return QIcon(pixmap);
}

QList<LegalSection> termsSections()
{
    return {
        {u"استخدام الدوفران"_s,
         u"باستخدام الدوفران يوافق المستخدم على استخدام الخدمة للأغراض التعليمية والإدارية المشروعة ووفق الصلاحيات الممنوحة لحسابه."_s},
        {u"الحسابات"_s,
         u"المستخدم مسؤول عن المحافظة على بيانات الدخول وعدم مشاركتها مع غير المخولين، وعن إبلاغ الإدارة عند الاشتباه باستخدام غير مصرح به."_s},
        {u"صحة البيانات"_s,
         u"المدرسة والمستخدمون المخولون مسؤولون عن صحة البيانات المدخلة، بما فيها بيانات الطلاب والدرجات والحضور والغياب والجداول والمدفوعات."_s},
        {u"الصلاحيات"_s,
         u"لا يجوز محاولة تجاوز صلاحيات الحساب أو الوصول إلى بيانات أو حسابات غير مصرح بها أو العبث بالنظام."_s},
        {u"التقارير والقرارات"_s,
         u"يوفر الدوفران أدوات لتنظيم وعرض البيانات والتقارير، وتبقى المدرسة مسؤولة عن اعتماد السجلات والقرارات الرسمية المبنية عليها."_s},
        {u"توفر الخدمة"_s,
         u"قد تتوقف بعض الخدمات مؤقتاً للصيانة أو لأسباب تقنية خارجة عن السيطرة، ونعمل على استعادة الخدمة بأسرع وقت ممكن."_s},
        {u"الملكية الفكرية"_s,
         u"اسم الدوفران وتصميمه وبرمجياته ومكوناته الخاصة محمية، ولا يجوز نسخها أو إعادة توزيعها أو استغلالها دون إذن."_s},
        {u"تعليق الحساب"_s,
         u"يجوز تعليق أو إيقاف الحساب عند إساءة الاستخدام أو مخالفة هذه الشروط أو متطلبات أمان المنصة."_s},
        {u"التحديثات"_s,
         u"قد يتم تحديث هذه الشروط عند تطوير الخدمة. يظهر تاريخ آخر تحديث في هذه الصفحة."_s},
        // The date the updates section points to.
        {u"آخر تحديث"_s, u"9 آب 2026"_s},
    };
}

} // namespace

TermsPage::TermsPage()
    : LegalPage(u"الشروط والأحكام"_s, gavelIcon(), termsSections())
{
    setObjectName(u"termsPage"_s);
}
