#include "utils/school_name_match.h"

#include "utils/record_text.h"

#include <QRegularExpression>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {

QString normalised(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.trimmed()) {
        switch (c.unicode()) {
        case 0x0625: case 0x0623: case 0x0622: case 0x0671: out += QChar(0x0627); break; // إ أ آ ٱ → ا
        case 0x0649: case 0x0626: out += QChar(0x064A); break;                            // ى ئ → ي
        case 0x0624: out += QChar(0x0648); break;                                         // ؤ → و
        case 0x0629: out += QChar(0x0647); break;                                         // ة → ه
        case 0x064B: case 0x064C: case 0x064D: case 0x064E: case 0x064F: case 0x0650: case 0x0651:
        case 0x0652: case 0x0640: break;                                                  // marks and tatweel
        default: out += c;
        }
    }
    static const QRegularExpression blanks(u"\\s+"_s);
    return out.replace(blanks, u" "_s);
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
