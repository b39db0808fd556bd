/*
 * Fills a dropdown from a live query and reports the user's choice through a callback. The first
 * show opens the stream, and each snapshot then goes to fill, which has m_entries turn it into
 * entries and rebuilds the box. The rows of the box and m_list keep the same order, so a row's
 * index finds its entry. m_selected is changed by a user's choice and not by a snapshot, so the
 * choice survives a rebuild.
 */
#include "widgets/dovrane_live_selector.h"

#include "services/firestore/query_snapshot.h"
#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DovraneLiveSelector::DovraneLiveSelector(Query query, const QString &label, QStyle::StandardPixmap icon,
                                         const QString &objectName, QString selected, Entries entries, Chosen chosen,
                                         QWidget *parent)
    : QWidget(parent), m_query(std::move(query)), m_selected(std::move(selected)), m_entries(std::move(entries)),
      m_chosen(std::move(chosen))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_box = new QComboBox(this);
    m_box->setObjectName(objectName);
    m_box->setPlaceholderText(label);
    m_box->setLayoutDirection(Qt::RightToLeft);
    m_box->hide();

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(style()->standardIcon(icon).pixmap(18, 18));
    title->addWidget(iconLabel);
    title->addWidget(NorvoWidgetKit::fieldLabel(label, m_box, this), 1);
    column->addLayout(title);

    m_progress = DovraneListPage::progress(objectName + u"Loading"_s, this);
    // Lifts the width limit that progress() sets, so the bar can span the selector.
    m_progress->setMaximumWidth(QWIDGETSIZE_MAX);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);
    column->addWidget(m_box);

    // activated comes from the user's choice and not from setCurrentIndex, so restoring a row in
    // fill does not run m_chosen.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_list.size())
            return;
        // A copy, so the callback's entry stays valid even if m_list is replaced while it runs.
        const Entry entry = m_list.at(index);
        m_selected = entry.value;
        m_chosen(entry); // may remove other selectors, never this one
    });
}

DovraneLiveSelector::~DovraneLiveSelector() = default;

void DovraneLiveSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the stream is kept, so there is one subscription.
    if (m_stream)
        return;
    m_stream = m_query.snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &DovraneLiveSelector::fill);
    // The bar stays: a failed list offers nothing to choose.
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "DovraneLiveSelector:" << m_box->objectName() << message;
        m_progress->setProperty("loadError", message);
    });
}

void DovraneLiveSelector::fill(const QuerySnapshot &snapshot)
{
    m_list = m_entries(snapshot);
    // Clearing and refilling would otherwise signal index changes to whoever listens to box().
    const QSignalBlocker blocker(m_box);
    m_box->clear();
    int current = -1;
    int fallback = -1;
    for (const Entry &entry : std::as_const(m_list)) {
        // Before addItem, count() is the index the entry is about to get: with two rows present, a
        // match here is row 2. The first of several equal values wins.
        if (current < 0 && !m_selected.isEmpty() && entry.value == m_selected)
            current = m_box->count();
        if (fallback < 0 && !m_fallback.isEmpty() && entry.value == m_fallback)
            fallback = m_box->count();
        m_box->addItem(entry.label, entry.value);
    }
    // With rows a and b, a held b gives 1; a held x with fallback a gives 0. With neither found
    // the index is -1 and the placeholder shows.
    m_box->setCurrentIndex(current >= 0 ? current : fallback);
    m_progress->hide();
    m_box->show();
    // Emitted last, so a handler already reads the new list through entries().
    Q_EMIT filled();
}
