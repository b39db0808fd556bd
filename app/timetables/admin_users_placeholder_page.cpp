#include "timetables/admin_users_placeholder_page.h"

#include "dovrane_theme.h"
#include "manager/link_manager_school_page.h"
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
    m_managerStream = NorvoDocumentStore::streamCollection(u"users"_s, {{u"role"_s, u"manager"_s}});
    connect(m_managerStream.data(), &NorvoCollectionStream::documents, this, &AdminUsersPlaceholderPage::showManagers);
}

AdminUsersPlaceholderPage::~AdminUsersPlaceholderPage() = default;

void AdminUsersPlaceholderPage::showTeachers(const QList<QVariantMap> &teachers)
{
    m_progress->hide();
    m_teachers = teachers;
    m_teachersArrived = true;
    showAccounts();
}

void AdminUsersPlaceholderPage::showManagers(const QList<QVariantMap> &managers)
{
    m_managers = managers;
    // The list is drawn once the teachers are in; the managers join it then.
    if (m_teachersArrived)
        showAccounts();
}

void AdminUsersPlaceholderPage::showAccounts()
{
    NorvoWidgetKit::clearLayout(m_list);
    QList<QVariantMap> sorted = m_teachers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return LinkTeacherAssignmentPage::teacherNameOf(a) < LinkTeacherAssignmentPage::teacherNameOf(b);
    });
    QList<QVariantMap> managers = m_managers;
    std::stable_sort(managers.begin(), managers.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return LinkManagerSchoolPage::managerName(a) < LinkManagerSchoolPage::managerName(b);
    });
    if (sorted.isEmpty() && managers.isEmpty()) {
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
    for (int i = 0; i < managers.size(); ++i) {
        const QVariantMap manager = managers.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *name = NorvoWidgetKit::boldLabel(LinkManagerSchoolPage::managerName(manager), content);
        name->setObjectName(u"adminManagerName"_s + suffix);
        column->addWidget(name);
        column->addWidget(NorvoWidgetKit::label(RecordText::of(manager, u"username"_s),
                                                u"adminManagerUsername"_s + suffix, content));
        auto *link = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), u"ربط بمدرسة"_s, content);
        link->setObjectName(u"adminLinkManagerSchool"_s + suffix);
        DovraneTheme::setVariant(link, u"outlined"_s);
        connect(link, &QPushButton::clicked, this, [this, manager] {
            if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                navigator->push(new LinkManagerSchoolPage(RecordText::documentId(manager), manager));
        });
        column->addWidget(link);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"adminManager"_s + suffix);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
}
