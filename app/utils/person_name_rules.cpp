#include "utils/person_name_rules.h"

using namespace Qt::StringLiterals;

QString PersonNameRules::tooLong(const QString &name)
{
    if (name.trimmed().size() <= kMaxLength)
        return {};
    return u"الاسم طويل جداً، الحد الأقصى %1 حرف"_s.arg(kMaxLength);
}
