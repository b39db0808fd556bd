#pragma once

#include "services/firestore/query.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStyle>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QComboBox;
class QProgressBar;
class QShowEvent;
class QuerySnapshot;
class QuerySnapshotStream;

// A labelled dropdown over a live query: a thin progress bar until the first list (and for good
// when the query fails), then one entry per item the list gives. Subscribed from the time it is
// first shown until it is removed from its form. The dropdown is `objectName`, the bar
// `objectName`Loading.
class DovraneLiveSelector : public QWidget
{
    Q_OBJECT
public:
    // One entry: the value it stands for, its label and the record it came from.
    struct Entry
    {
        QString value;
        QString label;
        QVariantMap record;
    };
    using Entries = std::function<QList<Entry>(const QuerySnapshot &)>;
    using Chosen = std::function<void(const Entry &)>;

    DovraneLiveSelector(Query query, const QString &label, QStyle::StandardPixmap icon, const QString &objectName,
                        QString selected, Entries entries, Chosen chosen, QWidget *parent = nullptr);
    ~DovraneLiveSelector() override;

    QComboBox *box() const { return m_box; }
    const QList<Entry> &entries() const { return m_list; }
    // Shown when the current list holds no entry of the held value.
    void setFallbackValue(QString value) { m_fallback = std::move(value); }

Q_SIGNALS:
    // A list arrived and the dropdown shows it.
    void filled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(const QuerySnapshot &snapshot);

    const Query m_query;
    QString m_selected;
    QString m_fallback;
    const Entries m_entries;
    const Chosen m_chosen;
    QSharedPointer<QuerySnapshotStream> m_stream; // released with the selector: the subscription ends
    QList<Entry> m_list;
    QComboBox *m_box = nullptr;
    QProgressBar *m_progress = nullptr;
};
