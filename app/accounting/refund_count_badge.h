#pragma once

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <utility>

class NorvoCollectionStream;
class QVBoxLayout;

// A live count of the refunds of a set of schools, whatever their date or benefit, and the sum of
// their amounts. Its look is entirely the caller's: the builder makes the widget shown for a count
// and a total, again whenever they change; `changed` tells the same to callers that draw
// themselves. Before the first list and after a failed load it reports (0, 0): it never shows an
// error.
//
//     auto *badge = new RefundCountBadge(schoolIds, [](int count, double total) -> QWidget * {
//         return new QLabel(count == 0 ? u"لا توجد استرجاعات مسجلة"_s
//                                      : QString::number(count) + u" عملية استرجاع"_s);
//     });
class RefundCountBadge : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int count, double total)>;

    explicit RefundCountBadge(QStringList schoolIds, Builder builder = {}, QWidget *parent = nullptr);
    ~RefundCountBadge() override;

    // The refunds whose schoolId text is one of the ids exactly, and the lenient sum of their amounts.
    static std::pair<int, double> tally(const QList<QVariantMap> &refunds, const QStringList &schoolIds);

    int count() const { return m_count; }
    double total() const { return m_total; }
    // The builder's widget now shown (none without a builder).
    QWidget *shown() const { return m_shown; }

Q_SIGNALS:
    void changed(int count, double total);

private:
    void present(int count, double total);

    const QStringList m_schoolIds;
    const Builder m_builder;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_shown = nullptr;
    int m_count = 0;
    double m_total = 0;
};
