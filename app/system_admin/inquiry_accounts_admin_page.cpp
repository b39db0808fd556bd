#include "system_admin/inquiry_accounts_admin_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/admin_list_card.h"
#include "system_admin/staff_account_service.h"
#include "system_admin/staff_school_choice_dialog.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kInquiryUsers = u"users"_s;
const QColor kInquiryColour(0x5E, 0x35, 0xB1);

// What a reception account holds besides its schools, at creation and at the conversion.
QVariantMap receptionFields()
{
    return {
        {u"role"_s, u"monitor"_s},
        {u"accountType"_s, u"inquiry"_s},
        {u"appRole"_s, u"inquiry"_s},
        {u"readOnly"_s, false},
        {u"monitorInvestorId"_s, QString()},
        {u"monitorInvestorName"_s, QString()},
        {u"parentInvestorId"_s, QString()},
        {u"parentInvestorName"_s, QString()},
        {u"monitorScopeType"_s, u"directSchools"_s},
    };
}

} // namespace

InquiryAccountsAdminPage::InquiryAccountsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"inquiryAccountsAdminPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QWidget *body = DovraneListPage::liveBody(u"inquiryAccounts"_s, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, 96); // room under the last card for the floating button
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"حسابات الاستعلامات"_s, u"inquiryAccounts"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.045, 0.78, this), 1);

    // Usable while the list is being prepared.
    m_add = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::PersonAdd, Qt::white), u"إضافة حساب"_s,
                            this);
    m_add->setObjectName(u"staffAddButton"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_create(), this, [] {}); });

    QCoro::connect(_migrateLegacyInquiryAccounts(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
InquiryAccountsAdminPage::~InquiryAccountsAdminPage() = default;

void InquiryAccountsAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(170, 54));
}

void InquiryAccountsAdminPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    for (QPushButton *button : m_scroll->findChildren<QPushButton *>(u"inquirySchoolsButton"_s))
        button->setEnabled(!busy);
}

QCoro::Task<> InquiryAccountsAdminPage::_migrateLegacyInquiryAccounts()
{
    QPointer self(this);
    bool ok = true;
    try {
        auto read = NorvoFirestoreCompat::instance().collection(kInquiryUsers).where(u"role"_s, u"inquiry"_s).get();
        const QuerySnapshot legacy = co_await std::move(read);
        for (const QueryDocumentSnapshot &doc : legacy.documents()) {
            if (!self)
                co_return;
            if (doc.data().value(u"_deleted"_s).toBool())
                continue;
            QVariantMap fields = receptionFields();
            fields.insert(u"updatedAt"_s, StaffAccountService::serverTime());
            auto write = doc.reference().set(std::move(fields), SetOptions{true});
            co_await std::move(write);
        }
    } catch (const std::exception &e) {
        ok = false;
        if (!self)
            co_return;
        qDebug().noquote() << "InquiryAccountsAdminPage:" << NorvoWidgetKit::errorText(e);
        NorvoSnackBar::showError(this, u"تعذر تهيئة حسابات الاستعلامات القديمة: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    m_preparing = false;
    startList();
    emit operationFinished(u"conversion"_s, ok);
}

void InquiryAccountsAdminPage::startList()
{
    m_stream = NorvoFirestoreCompat::instance().collection(kInquiryUsers).where(u"accountType"_s, u"inquiry"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { showAccounts(snapshot); });
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [this](const QString &message) { showStreamError(message); });
}

void InquiryAccountsAdminPage::showStreamError(const QString &message)
{
    qDebug().noquote() << "InquiryAccountsAdminPage:" << message;
    m_loading->hide();
    m_scroll->hide();
    m_message->setFont(font());
    m_message->setText(u"تعذر تحميل الحسابات: "_s + message);
    m_message->show();
}

void InquiryAccountsAdminPage::showAccounts(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> accounts;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        if (data.value(u"_deleted"_s).toBool())
            continue;
        data.insert(u"_documentId"_s, doc.id());
        accounts.append(std::move(data));
    }
    std::stable_sort(accounts.begin(), accounts.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
    });

    m_loading->hide();
    NorvoWidgetKit::clearLayout(m_list);
    if (accounts.isEmpty()) {
        m_scroll->hide();
        m_message->setFont(NorvoWidgetKit::bold(font()));
        m_message->setText(u"لا توجد حسابات استعلامات بعد"_s);
        m_message->show();
        return;
    }
    m_message->hide();
    m_scroll->show();

    QWidget *host = m_list->parentWidget();
    const QPointer<InquiryAccountsAdminPage> self(this);
    for (const QVariantMap &account : std::as_const(accounts)) {
        const AdminListCard parts =
            AdminListCard::create(u"inquiryCard_"_s + RecordText::documentId(account), host, QMargins(14, 12, 12, 12));
        QFrame *card = parts.frame;
        QHBoxLayout *row = parts.row;
        row->addWidget(new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Search), kInquiryColour,
                                            46, card),
                       0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::boldLabel(
            RecordText::of(account, u"fullName"_s, RecordText::of(account, u"name"_s, u"الاستعلامات"_s)), card, 1.05);
        title->setObjectName(u"inquiryName"_s);
        texts->addWidget(title);
        // Always two lines, the first empty when there is no user name; a Latin user name stays at the
        // card's right edge with the other lines.
        texts->addWidget(NorvoWidgetKit::label(RecordText::of(account, u"username"_s), u"inquiryUsername"_s, card,
                                               Qt::AlignRight | Qt::AlignAbsolute));
        const QStringList names = RecordText::texts(account, u"schoolNames"_s);
        texts->addWidget(NorvoWidgetKit::label(names.isEmpty() ? u"لا توجد مدارس مرتبطة"_s : names.join(u" • "_s),
                                               u"inquirySchoolNames"_s, card));
        row->addLayout(texts, 1);

        auto *schools = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), u"المدارس"_s, card);
        schools->setObjectName(u"inquirySchoolsButton"_s);
        DovraneTheme::setVariant(schools, u"outlined"_s);
        schools->setEnabled(!m_busy);
        connect(schools, &QPushButton::clicked, this, [self, account] {
            if (self)
                QCoro::connect(self->_editSchools(account), self.data(), [] {});
        });
        row->addWidget(schools, 0, Qt::AlignVCenter);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
}

StaffSchoolAccountFlow::Screen InquiryAccountsAdminPage::flowScreen()
{
    const QPointer<InquiryAccountsAdminPage> self(this);
    StaffSchoolAccountFlow::Screen screen;
    screen.page = this;
    screen.dialogTitle = u"إضافة حساب استعلامات"_s;
    screen.dialogObjectName = u"inquiryCreateDialog"_s;
    screen.nameLabel = u"اسم الحساب"_s;
    screen.nameIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Search);
    screen.nextText = u"التالي"_s;
    screen.missingMessage = u"اكتب اسم الحساب واسم المستخدم"_s;
    // The flow only calls these while the page exists (it checks after every wait).
    screen.pickSchools = [self](QStringList initial) { return self->_pickSchools(std::move(initial)); };
    screen.loadSchools = [] { return StaffSchoolAccountFlow::namedSchools(&_schoolName, &_schoolName); };
    screen.isBusy = [self] { return !self || self->m_busy; };
    screen.setBusy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
    };
    screen.createdText = [](int count) {
        return u"تم إنشاء حساب الاستعلامات وربطه بـ "_s + QString::number(count) + u" مدرسة"_s;
    };
    screen.createFailurePrefix = u"تعذر إنشاء حساب الاستعلامات: "_s;
    screen.schoolsUpdatedText = u"تم تحديث المدارس المرتبطة بالحساب"_s;
    screen.schoolsFailurePrefix = u"تعذر تحديث المدارس: "_s;
    return screen;
}

QCoro::Task<> InquiryAccountsAdminPage::_create()
{
    QPointer self(this);
    auto flow = StaffSchoolAccountFlow::create(flowScreen(), receptionFields());
    const StaffSchoolAccountFlow::Outcome outcome = co_await std::move(flow);
    if (self && outcome != StaffSchoolAccountFlow::Outcome::Stopped)
        emit operationFinished(u"create"_s, outcome == StaffSchoolAccountFlow::Outcome::Done);
}

QCoro::Task<> InquiryAccountsAdminPage::_editSchools(QVariantMap account)
{
    QPointer self(this);
    auto flow = StaffSchoolAccountFlow::editSchools(flowScreen(), RecordText::documentId(account),
                                                    RecordText::texts(account, u"schoolIds"_s));
    const StaffSchoolAccountFlow::Outcome outcome = co_await std::move(flow);
    if (self && outcome != StaffSchoolAccountFlow::Outcome::Stopped)
        emit operationFinished(u"schools"_s, outcome == StaffSchoolAccountFlow::Outcome::Done);
}

QCoro::Task<std::optional<QStringList>> InquiryAccountsAdminPage::_pickSchools(QStringList initial)
{
    auto schools = StaffSchoolAccountFlow::namedSchools(&_schoolName, &_schoolName);
    StaffSchoolChoiceDialog::Options options;
    options.title = u"ربط حساب الاستعلامات بالمدارس"_s;
    options.objectName = u"inquirySchoolsDialog"_s;
    options.showIds = false;
    options.boxFirst = false;
    options.confirmIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Link, Qt::white);
    options.confirmText = [](int count) { return u"ربط "_s + QString::number(count) + u" مدرسة"_s; };
    auto choose = StaffSchoolAccountFlow::chooseSchools(this, std::move(options), std::move(schools), std::move(initial));
    co_return co_await std::move(choose);
}

QCoro::Task<QList<QVariantMap>> InquiryAccountsAdminPage::_schools()
{
    return StaffSchoolAccountFlow::schoolRecords(&_schoolName);
}

QString InquiryAccountsAdminPage::_schoolName(const QVariantMap &school)
{
    return RecordText::of(school, u"name"_s, RecordText::of(school, u"schoolName"_s, u"مدرسة"_s)).trimmed();
}
