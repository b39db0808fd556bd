/*
 * Shows one expandable card for each teacher in each school, with a line for each subject taught
 * there. The constructor starts load(), which fills m_rows from the shared loader and calls
 * showRows() to group the rows into cards. A failed load shows its message with the retry button,
 * which starts load() again unless m_loading says one is running.
 */
#include "investor/investor_teachers_page.h"

#include "school/dovrane_structure_icons.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_expandable_card.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InvestorTeachersPage::InvestorTeachersPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"investorTeachersPage"_s);
    m_body = InvestorTeacherStats::statsBody(u"investorTeachers"_s);
    DovraneListPage::frame(this, u"مدرسين مدرستي"_s, u"investorTeachers"_s, m_body.body);
    connect(m_body.retry, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            QCoro::connect(load(), this, [] {});
    });
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> InvestorTeachersPage::load()
{
    // Turns null if the page is destroyed during the wait; it is checked before any member is used
    // again.
    QPointer self(this);
    m_loading = true;
    m_body.showLoading();
    QString failure;
    QList<InvestorTeacherSubject> rows;
    auto loading = InvestorTeacherStats::_loadInvestorTeacherSubjects(m_schoolIds);
    try {
        rows = co_await std::move(loading);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "InvestorTeachersPage:" << failure;
    }
    if (!self)
        co_return;
    m_loading = false;
    if (!failure.isEmpty()) {
        m_body.showMessage(u"تعذر تحميل المدرسين: "_s + failure, true);
        emit loadFinished(false);
        co_return;
    }
    // Stored before showRows(), whose groups hold pointers into m_rows.
    m_rows = std::move(rows);
    showRows();
    emit loadFinished(true);
}

void InvestorTeachersPage::showRows()
{
    // Empties the list first, so cards from an earlier call cannot stay beside the new ones.
    NorvoWidgetKit::clearLayout(m_body.list);
    // One group per school and teacher, in the rows' order.
    QList<QList<const InvestorTeacherSubject *>> groups;
    QHash<QString, qsizetype> indexOfKey;
    for (const InvestorTeacherSubject &row : std::as_const(m_rows)) {
        // The length in front keeps different pairs apart when an id contains "|": school "a|b"
        // with teacher "c" gives "3:a|b|c", and school "a" with teacher "b|c" gives "1:a|b|c".
        // Without it both would read "a|b|c" and share a card.
        const QString key = QString::number(row.schoolId.size()) + u':' + row.schoolId + u'|' + row.teacherId;
        qsizetype index = indexOfKey.value(key, -1);
        if (index < 0) {
            index = groups.size();
            indexOfKey.insert(key, index);
            groups.append(QList<const InvestorTeacherSubject *>());
        }
        groups[index].append(&row);
    }
    if (groups.isEmpty()) {
        m_body.showMessage(u"لا يوجد مدرسون مرتبطون بمدارسك"_s, false);
        return;
    }

    QWidget *host = m_body.list->parentWidget();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QList<const InvestorTeacherSubject *> group = groups.at(i);
        // A group is never empty, as each gets a row right after it is created. Its rows share
        // teacher and school, so the first one can supply the card's title and school name.
        const InvestorTeacherSubject &first = *group.first();
        QStringList lines;
        // A row for Math with grades A and B reads "Math | A، B"; without grades it is the subject
        // alone.
        for (const InvestorTeacherSubject *row : group)
            lines << (row->grades.isEmpty() ? row->subject : row->subject + u" | "_s + row->grades.join(u"، "_s));
        const QString name = u"investorTeachersCard_"_s + QString::number(i);
        // Captures the finished lines, not the row pointers, which would dangle if m_rows were
        // replaced while the card still exists.
        auto fill = [lines](QWidget *details, QVBoxLayout *column) {
            const QIcon book = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Book);
            for (const QString &line : lines)
                column->addWidget(
                    DovraneExpandableCard::detailLine(book, line, QString(), u"investorTeachersSubject"_s, details));
        };
        m_body.list->addWidget(new DovraneExpandableCard(
            name, DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ManageAccounts), first.teacherName,
            first.schoolName, fill, host));
    }
    m_body.list->addStretch(1);
    m_body.showList();
}
