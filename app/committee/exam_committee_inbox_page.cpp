/*
 * Builds the page round a list body, then swaps the progress bar for the rows or the empty text.
 * startLoad runs load, which awaits the subclass's readRows and passes the result to showRows,
 * which has addRows fill the list. A card made by threadCard asks threadOf for its thread only
 * when tapped.
 */
#include "committee/exam_committee_inbox_page.h"

#include "committee/exam_committee_animated_background.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/pro_card.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ExamCommitteeInboxPage::ExamCommitteeInboxPage(QVariantMap profile, Texts texts, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_emptyText(std::move(texts.emptyText))
{
    setObjectName(texts.objectName);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = DovraneListPage::liveBody(texts.key, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, texts.title, texts.key));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);
}

void ExamCommitteeInboxPage::startLoad()
{
    // The task starts running inside this call, and showRows does the finishing work, so the
    // callback is empty.
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> ExamCommitteeInboxPage::load()
{
    QPointer self(this);
    // Named before the read: the page may be gone when it fails.
    const QString who = QString::fromLatin1(metaObject()->className()) + u':';
    QList<QVariantMap> rows;
    auto read = readRows();
    try {
        rows = co_await std::move(read);
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << who << NorvoWidgetKit::errorText(e);
        // Only locals are used on this path, so it needs no check of self; m_loaded stays false
        // and loaded() is not emitted.
        co_return;
    }
    if (!self)
        co_return;
    // Stored before showRows, since addRows is given only the layout and has to find the rows in
    // rows().
    m_rows = std::move(rows);
    showRows();
}

void ExamCommitteeInboxPage::showRows()
{
    // Set before loaded() is emitted, so a slot that asks isLoaded() gets true.
    m_loaded = true;
    m_loading->hide();
    NorvoWidgetKit::clearLayout(m_list);
    if (m_rows.isEmpty()) {
        m_message->setText(m_emptyText);
        m_message->show();
        m_scroll->hide();
    } else {
        addRows(m_list);
        m_list->addStretch(1);
        m_message->hide();
        m_scroll->show();
    }
    Q_EMIT loaded();
}

QWidget *ExamCommitteeInboxPage::threadCard(const QIcon &icon, const QString &title, const QString &subtitle,
                                            const QVariantMap &row, const QString &objectName)
{
    // The row is captured by value because the tap comes long after the caller's reference may
    // have ended.
    auto *card = new ProCard(icon, title, subtitle, [this, row] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->push(new ExamCommitteeChatThreadPage(threadOf(row)));
    });
    card->setObjectName(objectName);
    return card;
}
