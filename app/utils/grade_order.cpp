#include "grade_order.h"

#include "grade_creation_order.h"
#include "utils/arabic_text_fold.h"

using namespace Qt::StringLiterals;

QString normalizeGradeName(const QString &name)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::Tatweel, F::Fold::AlefHamza | F::Fold::AlefMaqsura,
                                  F::Blanks::SpaceRuns, true, false, true};
    return F::apply(name, rule);
}

int academicGradeOrder(const QString &name)
{
    const QString g = normalizeGradeName(name);
    const auto has = [&g](const char16_t *a, const char16_t *b) {
        return g.contains(QStringView(a)) || g.contains(QStringView(b));
    };
    int n = has(u"الاول", u"اول") ? 1 : 99;
    if (has(u"الثاني", u"ثاني")) n = 2;
    if (has(u"الثالث", u"ثالث")) n = 3;
    if (has(u"الرابع", u"رابع")) n = 4;
    if (has(u"الخامس", u"خامس")) n = 5;
    if (has(u"السادس", u"سادس")) n = 6;

    if (g.contains(u"ابتدائ"_s)) return n;
    if (g.contains(u"متوسط"_s)) return n + 100;
    if (g.contains(u"ادبي"_s)) return 2 * n + 200;
    if (g.contains(u"علمي"_s)) return 2 * n + 201;
    if (n == 99) return 9999;
    return n + 300;
}

int compareAcademicGrades(const QString &a, const QString &b)
{
    const std::optional<int> ra = GradeCreationOrder::rankOf(a);
    const std::optional<int> rb = GradeCreationOrder::rankOf(b);
    if (ra && rb && *ra != *rb)
        return *ra < *rb ? -1 : 1;
    if (ra && !rb)
        return -1;
    if (rb && !ra)
        return 1;
    const int oa = academicGradeOrder(a);
    const int ob = academicGradeOrder(b);
    if (oa != ob)
        return oa < ob ? -1 : 1;
    const int byText = QString::compare(a, b, Qt::CaseSensitive); // UTF-16 code units
    return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
}
