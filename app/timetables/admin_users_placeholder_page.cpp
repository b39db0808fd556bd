#include "timetables/admin_users_placeholder_page.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "timetables/link_teacher_assignment_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

AdminUsersPlaceholderPage::AdminUsersPlaceholderPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"adminUsersPlaceholderPage"_s);
    DovraneListPage::frame(this, u"إدارة المستخدمين"_s, u"adminUsers"_s,
                           DovraneListPage::liveBody(u"adminUsers"_s, &m_progress, &m_message, &m_scroll, &m_list));
    m_stream = NorvoDocumentStore::streamCollection(u"users"_s, {{u"role"_s, u"teacher"_s}});
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &AdminUsersPlaceholderPage::showTeachers);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_progress->hide();
        m_message->setText(u"تعذر تحميل المستخدمين: "_s + message);
        m_message->show();
    });
}

AdminUsersPlaceholderPage::~AdminUsersPlaceholderPage() = default;

void AdminUsersPlaceholderPage::showTeachers(const QList<QVariantMap> &teachers)
{
    m_progress->hide();
    NorvoWidgetKit::clearLayout(m_list);
    QList<QVariantMap> sorted = teachers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return LinkTeacherAssignmentPage::teacherNameOf(a) < LinkTeacherAssignmentPage::teacherNameOf(b);
    });
    if (sorted.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد حسابات مدرسين"_s);
        m_message->show();
        return;
    }
    m_message->hide();
    m_scroll->show();
    for (int i = 0; i < sorted.size(); ++i) {
        const QVariantMap teacher = sorted.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *name = NorvoWidgetKit::boldLabel(LinkTeacherAssignmentPage::teacherNameOf(teacher), content);
        name->setObjectName(u"adminUserName"_s + suffix);
        column->addWidget(name);
        column->addWidget(NorvoWidgetKit::label(RecordText::of(teacher, u"username"_s), u"adminUserUsername"_s + suffix,
                                                content));
        auto *link = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"ربط بمدرسة / مادة"_s,
                                     content);
        link->setObjectName(u"linkTeacherAssignment"_s + suffix);
        DovraneTheme::setVariant(link, u"outlined"_s);
        connect(link, &QPushButton::clicked, this, [this, teacher] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->push(new LinkTeacherAssignmentPage(RecordText::documentId(teacher), teacher));
        });
        column->addWidget(link);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"adminUser"_s + suffix);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
}
