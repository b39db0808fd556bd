/*
 * Gives staff account screens a common page: a list body, a floating add button and a schools
 * button for an account's card, with the work handed to StaffSchoolAccountFlow. A click starts a
 * coroutine that gets the flow's Screen from flowScreen, waits for the outcome and emits
 * operationFinished unless it was Stopped. One m_busy flag serves both creating and editing, so a
 * write of either kind holds off the other.
 */
#include "system_admin/staff_school_accounts_page.h"

#include "system_admin/admin_list_card.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

using namespace Qt::StringLiterals;

StaffSchoolAccountsPage::StaffSchoolAccountsPage(const QString &title, const QString &name, const QString &addText,
                                                 QString schoolsButtonName, QWidget *parent)
    : QWidget(parent), m_schoolsButtonName(std::move(schoolsButtonName))
{
    m_body = AdminListBody::create(this, title, name);
    m_add = AdminListBody::addButton(this, DovraneLineIcons::icon(DovraneLineIcons::Glyph::PersonAdd, Qt::white),
                                     addText);
    connect(m_add, &QPushButton::clicked, this, &StaffSchoolAccountsPage::startCreate);
}

void StaffSchoolAccountsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button floats over the page, so it is placed again at each new size.
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(170, 54));
}

void StaffSchoolAccountsPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    // This reaches only the buttons now in the list; a card built during a write takes its state
    // from m_busy in addSchoolsButton instead.
    for (QPushButton *button : m_body.scroll->findChildren<QPushButton *>(m_schoolsButtonName))
        button->setEnabled(!busy);
}

void StaffSchoolAccountsPage::startCreate()
{
    QCoro::connect(createAccount(), this, [] {});
}

void StaffSchoolAccountsPage::addSchoolsButton(const AdminListCard &card, const QVariantMap &account)
{
    QPushButton *schools = card.addButton(style()->standardIcon(QStyle::SP_DirHomeIcon), u"المدارس"_s,
                                          m_schoolsButtonName);
    schools->setEnabled(!m_busy);
    const QPointer<StaffSchoolAccountsPage> self(this);
    // The account is captured by value, so a click edits the record as it stood when the card was
    // built.
    connect(schools, &QPushButton::clicked, this, [self, account] {
        if (self)
            QCoro::connect(self->_editSchools(account), self.data(), [] {});
    });
}

StaffSchoolAccountFlow::Screen StaffSchoolAccountsPage::flowScreen()
{
    const QPointer<StaffSchoolAccountsPage> self(this);
    // describeFlow supplies the texts, icons and loadSchools; the page, the choice and the busy
    // callbacks set below replace whatever it put there.
    StaffSchoolAccountFlow::Screen screen = describeFlow();
    screen.page = this;
    // The flow only calls these while the page exists (it checks after every wait).
    screen.pickSchools = [self](QStringList initial) { return self->_pickSchools(std::move(initial)); };
    // A page that is gone counts as busy, so a flow that asks stops.
    screen.isBusy = [self] { return !self || self->m_busy; };
    screen.setBusy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
    };
    return screen;
}

QCoro::Task<> StaffSchoolAccountsPage::createAccount()
{
    QPointer self(this);
    auto flow = StaffSchoolAccountFlow::create(flowScreen(), m_roleFields);
    const StaffSchoolAccountFlow::Outcome outcome = co_await std::move(flow);
    if (self && outcome != StaffSchoolAccountFlow::Outcome::Stopped)
        emit operationFinished(u"create"_s, outcome == StaffSchoolAccountFlow::Outcome::Done);
}

QCoro::Task<> StaffSchoolAccountsPage::_editSchools(QVariantMap account)
{
    QPointer self(this);
    auto flow = StaffSchoolAccountFlow::editSchools(flowScreen(), RecordText::documentId(account),
                                                    RecordText::texts(account, u"schoolIds"_s), m_editFields);
    const StaffSchoolAccountFlow::Outcome outcome = co_await std::move(flow);
    if (self && outcome != StaffSchoolAccountFlow::Outcome::Stopped)
        emit operationFinished(u"schools"_s, outcome == StaffSchoolAccountFlow::Outcome::Done);
}

QCoro::Task<std::optional<QStringList>> StaffSchoolAccountsPage::_pickSchools(QStringList initial)
{
    auto schools = describeFlow().loadSchools();
    // chooseSchools awaits the load itself and opens the dialog only if the page is still there
    // afterwards.
    auto choose = StaffSchoolAccountFlow::chooseSchools(this, schoolChoice(), std::move(schools), std::move(initial));
    co_return co_await std::move(choose);
}
