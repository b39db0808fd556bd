#include "grade_creation_order.h"

#include "grade_order.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, int> &rankByName()
{
    static QHash<QString, int> ranks;
    return ranks;
}

struct Ranked
{
    std::optional<qint64> at;
    QString id;
    QString name;
};

} // namespace

std::optional<int> GradeCreationOrder::rankOf(const QString &gradeName)
{
    const auto &ranks = rankByName();
    const auto it = ranks.constFind(normalizeGradeName(gradeName));
    if (it == ranks.constEnd())
        return std::nullopt;
    return *it;
}

void GradeCreationOrder::rankDocuments(QList<QVariantMap> documents)
{
    std::vector<Ranked> rows;
    rows.reserve(documents.size());
    for (const QVariantMap &doc : std::as_const(documents)) {
        const QVariant when = doc.contains(u"_createdAt"_s) ? doc.value(u"_createdAt"_s) : doc.value(u"createdAt"_s);
        Ranked r;
        if (when.typeId() == QMetaType::QString)
            if (const auto at = Timestamp::parse(when.toString()))
                r.at = at->microsecondsSinceEpoch();
        r.id = RecordText::of(doc, u"_documentId"_s);
        r.name = RecordText::of(doc, u"name"_s, RecordText::of(doc, u"gradeName"_s));
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Ranked &a, const Ranked &b) {
        if (a.at && b.at && *a.at != *b.at)
            return *a.at < *b.at;
        if (a.at.has_value() != b.at.has_value())
            return a.at.has_value();
        return a.id < b.id;
    });

    auto &ranks = rankByName();
    ranks.clear();
    int next = 0;
    for (const Ranked &r : rows) {
        const QString key = normalizeGradeName(r.name);
        if (!key.isEmpty() && !ranks.contains(key))
            ranks.insert(key, next++);
    }
}

QCoro::Task<> GradeCreationOrder::initialize()
{
    try {
        rankDocuments(co_await NorvoDocumentStore::all(u"grades"_s));
    } catch (const std::exception &e) {
        qDebug().noquote() << "GradeCreationOrder:" << e.what();
    }
}
