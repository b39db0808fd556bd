/*
 * Shows the reception accounts of the users collection, after turning records of role "inquiry"
 * into supervisor accounts marked as inquiry. The constructor starts that conversion, and
 * startList() subscribes once it has ended, well or not. The order matters because the list asks
 * for the accountType that the conversion writes. Snapshots then go to showAccounts(), which
 * rebuilds the cards. Creation runs through the inherited createAccount(), with texts and school
 * choices from describeFlow() and schoolChoice().
 */
#include "system_admin/inquiry_accounts_admin_page.h"

#include "services/norvo_firestore_compat.h"
#include "system_admin/admin_list_card.h"
#include "system_admin/staff_account_service.h"
#include "system_admin/staff_school_choice_dialog.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPointer>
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
    QVariantMap fields = StaffAccountService::noInvestorLinks();
    // Inserting a map replaces values under equal keys, so these entries win over what
    // noInvestorLinks() put there.
    fields.insert({
        {u"role"_s, u"monitor"_s},
        {u"accountType"_s, u"inquiry"_s},
        {u"appRole"_s, u"inquiry"_s},
        {u"readOnly"_s, false},
        {u"monitorScopeType"_s, u"directSchools"_s},
    });
    return fields;
}

} // namespace

InquiryAccountsAdminPage::InquiryAccountsAdminPage(QWidget *parent)
    : StaffSchoolAccountsPage(u"حسابات الاستعلامات"_s, u"inquiryAccounts"_s, u"إضافة حساب"_s,
                              u"inquirySchoolsButton"_s, parent)
{
    setObjectName(u"inquiryAccountsAdminPage"_s);
    m_roleFields = receptionFields();
    // The add button is usable while the list is being prepared.
    QCoro::connect(_migrateLegacyInquiryAccounts(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
InquiryAccountsAdminPage::~InquiryAccountsAdminPage() = default;

QCoro::Task<> InquiryAccountsAdminPage::_migrateLegacyInquiryAccounts()
{
    // Turns null when the page is closed during an await; members, the error bar and the signal
    // are used after testing it.
    QPointer self(this);
    bool ok = true;
    try {
        // The conversion changes role to "monitor", so a converted record no longer matches this
        // query and is not written again at the next opening.
        auto read = NorvoFirestoreCompat::instance().collection(kInquiryUsers).where(u"role"_s, u"inquiry"_s).get();
        const QuerySnapshot legacy = co_await std::move(read);
        for (const QueryDocumentSnapshot &doc : legacy.documents()) {
            if (!self)
                co_return;
            // A record marked as deleted keeps its old role; it is met again at the next opening
            // and skipped again.
            if (doc.data().value(u"_deleted"_s).toBool())
                continue;
            QVariantMap fields = receptionFields();
            fields.insert(u"updatedAt"_s, StaffAccountService::serverTime());
            // Merged, so fields of the record that are not named in the map stay as they were. One
            // write is awaited before the next starts, which keeps earlier conversions when a
            // later one fails.
            auto write = doc.reference().set(std::move(fields), SetOptions{true});
            co_await std::move(write);
        }
    } catch (const std::exception &e) {
        ok = false;
        // The error bar needs a living page, so the page is tested before it is shown. The records
        // after the failed one keep role "inquiry" and are found again at the next opening.
        if (!self)
            co_return;
        qDebug().noquote() << "InquiryAccountsAdminPage:" << NorvoWidgetKit::errorText(e);
        NorvoSnackBar::showError(this, u"تعذر تهيئة حسابات الاستعلامات القديمة: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Cleared after a failure as well, so a failed conversion cannot keep the page in its
    // preparing state. Accounts converted earlier are still listed.
    m_preparing = false;
    startList();
    emit operationFinished(u"conversion"_s, ok);
}

void InquiryAccountsAdminPage::startList()
{
    // The filter is on accountType, not on role, since the role "monitor" is also given to
    // supervisors of investors.
    m_stream = NorvoFirestoreCompat::instance().collection(kInquiryUsers).where(u"accountType"_s, u"inquiry"_s).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showAccounts(snapshot); },
                  u"تعذر تحميل الحسابات: "_s);
}

void InquiryAccountsAdminPage::showAccounts(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> accounts;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        // A missing field gives an invalid QVariant, which converts to false, so records without
        // the mark stay in the list.
        if (data.value(u"_deleted"_s).toBool())
            continue;
        // The card's name and the school flow take the id from the map, as the document itself is
        // not passed on.
        data.insert(u"_documentId"_s, doc.id());
        accounts.append(std::move(data));
    }
    // The comparison goes by code units, not by locale, and accounts with equal names keep their
    // snapshot order.
    std::stable_sort(accounts.begin(), accounts.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
    });

    if (accounts.isEmpty()) {
        m_body.showEmpty(u"لا توجد حسابات استعلامات بعد"_s, true);
        return;
    }
    QWidget *host = m_body.beginRows();
    for (const QVariantMap &account : std::as_const(accounts)) {
        const AdminListCard card =
            AdminListCard::create(u"inquiryCard_"_s + RecordText::documentId(account), host, QMargins(14, 12, 12, 12));
        QVBoxLayout *texts = card.addTexts(
            new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Search), kInquiryColour, 46, card.frame),
            RecordText::of(account, u"fullName"_s, RecordText::of(account, u"name"_s, u"الاستعلامات"_s)),
            u"inquiryName"_s);
        // Always two lines, the first empty when there is no user name; a Latin user name stays at the
        // card's right edge with the other lines.
        texts->addWidget(NorvoWidgetKit::label(RecordText::of(account, u"username"_s), u"inquiryUsername"_s, card.frame,
                                               Qt::AlignRight | Qt::AlignAbsolute));
        const QStringList names = RecordText::texts(account, u"schoolNames"_s);
        texts->addWidget(NorvoWidgetKit::label(names.isEmpty() ? u"لا توجد مدارس مرتبطة"_s : names.join(u" • "_s),
                                               u"inquirySchoolNames"_s, card.frame));

        addSchoolsButton(card, account);
        m_body.list->addWidget(card.frame);
    }
    m_body.endRows();
}

StaffSchoolAccountFlow::Screen InquiryAccountsAdminPage::describeFlow()
{
    StaffSchoolAccountFlow::Screen screen;
    screen.dialogTitle = u"إضافة حساب استعلامات"_s;
    screen.dialogObjectName = u"inquiryCreateDialog"_s;
    screen.nameLabel = u"اسم الحساب"_s;
    screen.nameIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Search);
    screen.nextText = u"التالي"_s;
    screen.missingMessage = u"اكتب اسم الحساب واسم المستخدم"_s;
    // The same function serves as sort key and as label, so the schools are ordered by the text
    // shown for them.
    screen.loadSchools = [] { return StaffSchoolAccountFlow::namedSchools(&_schoolName, &_schoolName); };
    screen.createdText = [](int count) {
        return u"تم إنشاء حساب الاستعلامات وربطه بـ "_s + QString::number(count) + u" مدرسة"_s;
    };
    screen.createFailurePrefix = u"تعذر إنشاء حساب الاستعلامات: "_s;
    screen.schoolsUpdatedText = u"تم تحديث المدارس المرتبطة بالحساب"_s;
    screen.schoolsFailurePrefix = u"تعذر تحديث المدارس: "_s;
    return screen;
}

StaffSchoolChoiceDialog::Options InquiryAccountsAdminPage::schoolChoice() const
{
    StaffSchoolChoiceDialog::Options options;
    options.title = u"ربط حساب الاستعلامات بالمدارس"_s;
    options.objectName = u"inquirySchoolsDialog"_s;
    options.showIds = false;
    options.boxFirst = false;
    options.confirmIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Link, Qt::white);
    // The count is part of the button's text: for 3 it reads "ربط 3 مدرسة".
    options.confirmText = [](int count) { return u"ربط "_s + QString::number(count) + u" مدرسة"_s; };
    return options;
}

QCoro::Task<> InquiryAccountsAdminPage::_create()
{
    // Passes on the inherited task without a coroutine of its own.
    return createAccount();
}

QCoro::Task<QList<QVariantMap>> InquiryAccountsAdminPage::_schools()
{
    return StaffSchoolAccountFlow::schoolRecords(&_schoolName);
}

QString InquiryAccountsAdminPage::_schoolName(const QVariantMap &school)
{
    return RecordText::of(school, u"name"_s, RecordText::of(school, u"schoolName"_s, u"مدرسة"_s)).trimmed();
}
