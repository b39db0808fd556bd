#include "utils/school_name_match.h"

#include "utils/arabic_text_fold.h"
#include "utils/record_text.h"

#include <QRegularExpression>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {

QString normalised(const QString &text)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::Tatweel, F::allFolds(), F::Blanks::AsciiRuns, true};
    return F::apply(text, rule);
}

QString trimmedText(const QVariant &value)
{
    return RecordText::of(value).trimmed();
}

} // namespace

QString SchoolNameMatch::canonical(const QString &name)
{
    // In this order: "اعدادية" goes before "الاعدادية" on purpose, as stored names were matched.
    static const QStringList generic = [] {
        QStringList words;
        for (const QString &word : {u"مدرسة"_s, u"ثانوية"_s, u"متوسطة"_s, u"اعدادية"_s, u"الاعدادية"_s, u"الاهلية"_s,
                                    u"اهلية"_s, u"للبنين"_s, u"للبنات"_s, u"بنين"_s, u"بنات"_s, u"بنون"_s})
            words << normalised(word);
        return words;
    }();
    QString text = normalised(name);
    for (const QString &word : generic)
        text.replace(word, u" "_s);
    static const QRegularExpression blanks(u"\\s+"_s);
    return text.replace(blanks, u" "_s).trimmed();
}

bool SchoolNameMatch::same(const QString &a, const QString &b)
{
    const QString x = canonical(a);
    const QString y = canonical(b);
    if (x.isEmpty() || y.isEmpty())
        return false;
    if (x == y)
        return true;
    return (x.size() >= 3 && y.contains(x)) || (y.size() >= 3 && x.contains(y));
}

bool SchoolNameMatch::idMatches(const QVariantMap &student, const QString &schoolId)
{
    const QString id = schoolId.trimmed();
    if (id.isEmpty())
        return false;
    for (const QString &key : {u"schoolId"_s, u"school_id"_s, u"currentSchoolId"_s})
        if (student.contains(key) && trimmedText(student.value(key)) == id)
            return true;
    for (const QString &key : {u"schoolIds"_s, u"school_ids"_s}) {
        const QVariant list = student.value(key);
        if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
            continue;
        for (const QVariant &item : list.toList())
            if (trimmedText(item) == id)
                return true;
    }
    const QVariant school = student.value(u"school"_s);
    if (school.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = school.toMap();
        const QVariant schoolIdValue = map.contains(u"id"_s) ? map.value(u"id"_s) : map.value(u"schoolId"_s);
        if (trimmedText(schoolIdValue) == id)
            return true;
    }
    return false;
}
