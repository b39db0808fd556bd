/*
 * Shows the founder accounts of the users collection as a live list and repairs records whose role
 * fields are not in the expected form. The constructor sets the role fields, swaps the bar's last
 * item for an add button, subscribes to the collection and starts the repair beside it. Snapshots
 * go to showFounders(), which filters, sorts and rebuilds the cards. Creation runs through the
 * inherited createAccount(), while describeFlow() and schoolChoice() supply texts, icons and the
 * school list.
 */
#include "system_admin/founder_accounts_admin_page.h"

#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/admin_list_card.h"
#include "system_admin/staff_account_service.h"
#include "system_admin/staff_school_choice_dialog.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kFounderUsers = u"users"_s;
const QColor kFounderGold(0xC9, 0xA4, 0x52);

QString founderSortKey(const QVariantMap &founder)
{
    return RecordText::of(founder, u"fullName"_s, RecordText::of(founder, u"name"_s));
}

// Already in the form the sign-in gate and the founder's home expect.
bool hasFounderForm(const QVariantMap &record)
{
    // The flag has to be stored as a real boolean. A text "true" would pass toBool() as well, but
    // fails the type test, so such a record is repaired.
    const QVariant flag = record.value(u"isFounder"_s);
    return RecordText::of(record, u"role"_s).trimmed() == u"investor"_s
           && RecordText::of(record, u"appRole"_s).trimmed() == u"founder"_s && flag.typeId() == QMetaType::Bool
           && flag.toBool();
}

// The schools list by the stored name, else schoolName, untrimmed.
QString founderSchoolSortKey(const QVariantMap &school)
{
    // Because nothing is trimmed, a school stored as " B" sorts before "A", although its label
    // from _schoolName() reads "B".
    return RecordText::of(school, u"name"_s, RecordText::of(school, u"schoolName"_s));
}

} // namespace

FounderAccountsAdminPage::FounderAccountsAdminPage(QWidget *parent)
    : StaffSchoolAccountsPage(u"حسابات المؤسسين"_s, u"founderAccounts"_s, u"إضافة مؤسس"_s, u"founderSchoolsButton"_s,
                              parent)
{
    setObjectName(u"founderAccountsAdminPage"_s);
    // The repair in _migrateFounderAccess() writes these same five fields. Change both lists
    // together, or new and repaired accounts will differ.
    m_roleFields = {
        {u"role"_s, u"investor"_s},
        {u"appRole"_s, u"founder"_s},
        {u"accountType"_s, u"founder"_s},
        {u"isFounder"_s, true},
        {u"readOnly"_s, true},
    };
    m_editFields = {{u"readOnly"_s, true}};

    QHBoxLayout *bar = m_body.bar;
    // The add button takes the place that balances "رجوع", so the title stays centred.
    const int balance = bar->itemAt(bar->count() - 1)->sizeHint().width();
    // takeAt() hands the layout item to the caller, who has to delete it. Its width is read
    // beforehand because the item is gone after this line.
    delete bar->takeAt(bar->count() - 1);
    m_barAdd = new QToolButton(this);
    m_barAdd->setObjectName(u"founderAccountsBarAdd"_s);
    m_barAdd->setIcon(DovraneLineIcons::icon(DovraneLineIcons::Glyph::PersonAdd));
    m_barAdd->setToolTip(u"إنشاء مؤسس"_s);
    m_barAdd->setAccessibleName(u"إنشاء مؤسس"_s);
    m_barAdd->setAutoRaise(true);
    m_barAdd->setMinimumWidth(balance);
    connect(m_barAdd, &QToolButton::clicked, this, &FounderAccountsAdminPage::startCreate);
    bar->addWidget(m_barAdd);

    m_stream = NorvoFirestoreCompat::instance().collection(kFounderUsers).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showFounders(snapshot); },
                  u"تعذر تحميل الحسابات: "_s);

    // Not awaited: the list shows at once, and the feed shows each repaired record again.
    QCoro::connect(_migrateFounderAccess(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
FounderAccountsAdminPage::~FounderAccountsAdminPage() = default;

// The bar's button is private to this class, so it is switched here, beside whatever the base page
// disables.
void FounderAccountsAdminPage::setBusy(bool busy)
{
    StaffSchoolAccountsPage::setBusy(busy);
    m_barAdd->setEnabled(!busy);
}

void FounderAccountsAdminPage::showFounders(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> founders;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        // The stream covers the whole users collection without a filter, so accounts of other
        // kinds are dropped here.
        if (!AuthService::isFounderProfile(data))
            continue;
        // The id travels inside the map, because addSchoolsButton() and the card's object name get
        // nothing but the map.
        data.insert(u"_documentId"_s, doc.id());
        founders.append(std::move(data));
    }
    // QString's operator< compares code units, not the rules of a locale, so Latin names come
    // before Arabic ones. The stable sort leaves founders with equal names in snapshot order.
    std::stable_sort(founders.begin(), founders.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return founderSortKey(a) < founderSortKey(b);
    });

    if (founders.isEmpty()) {
        m_body.showEmpty(u"لا توجد حسابات مؤسس بعد"_s);
        return;
    }
    // beginRows() and endRows() belong together around the cards; the empty case has returned
    // before either is called.
    QWidget *host = m_body.beginRows();
    for (const QVariantMap &founder : std::as_const(founders)) {
        const AdminListCard card =
            AdminListCard::create(u"founderCard_"_s + RecordText::documentId(founder), host, QMargins(14, 12, 12, 12));
        QVBoxLayout *texts = card.addTexts(
            new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Badge), kFounderGold, 46, card.frame),
            RecordText::of(founder, u"fullName"_s, RecordText::of(founder, u"name"_s, u"مؤسس"_s)), u"founderName"_s);
        const QString username = RecordText::of(founder, u"username"_s);
        // A Latin user name stays at the card's right edge with the other lines.
        if (!username.trimmed().isEmpty())
            texts->addWidget(NorvoWidgetKit::label(username, u"founderUsername"_s, card.frame,
                                                   Qt::AlignRight | Qt::AlignAbsolute));
        // The number comes from schoolIds and the line below from schoolNames, two separately
        // stored lists. Three ids without names give "3 مدارس" and no names line.
        const QStringList ids = RecordText::texts(founder, u"schoolIds"_s);
        texts->addWidget(
            NorvoWidgetKit::label(QString::number(ids.size()) + u" مدارس"_s, u"founderSchoolCount"_s, card.frame));
        const QStringList names = RecordText::texts(founder, u"schoolNames"_s);
        if (!names.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(names.join(u" • "_s), u"founderSchoolNames"_s, card.frame));

        addSchoolsButton(card, founder);
        m_body.list->addWidget(card.frame);
    }
    m_body.endRows();
}

QCoro::Task<> FounderAccountsAdminPage::_migrateFounderAccess()
{
    // The page may be closed during an await. The QPointer then turns null, which tells the
    // coroutine that it may no longer touch members.
    QPointer self(this);
    bool ok = true;
    try {
        auto read = NorvoFirestoreCompat::instance().collection(kFounderUsers).get();
        const QuerySnapshot users = co_await std::move(read);
        for (const QueryDocumentSnapshot &doc : users.documents()) {
            // Tested ahead of each write, so closing the page stops the repair and leaves the
            // remaining records for the next opening.
            if (!self)
                co_return;
            const QVariantMap data = doc.data();
            // Records already in form are skipped, so a repeated run writes nothing for them and
            // causes no needless snapshots.
            if (!AuthService::isFounderProfile(data) || hasFounderForm(data))
                continue;
            const QVariantMap repair{
                {u"role"_s, u"investor"_s},
                {u"appRole"_s, u"founder"_s},
                {u"accountType"_s, u"founder"_s},
                {u"isFounder"_s, true},
                {u"readOnly"_s, true},
                {u"updatedAt"_s, StaffAccountService::serverTime()},
            };
            // The merge keeps the fields not named in repair, such as the name and the schools.
            auto write = doc.reference().set(repair, SetOptions{true});
            co_await std::move(write);
        }
    } catch (const std::exception &e) {
        // Quiet by design: the records left are tried again at the next opening.
        qDebug().noquote() << "FounderAccountsAdminPage:" << NorvoWidgetKit::errorText(e);
        ok = false;
    }
    if (!self)
        co_return;
    // Set after a failure too: it tells that the pass has ended, and the signal's ok tells how.
    m_repairDone = true;
    update();
    emit operationFinished(u"repair"_s, ok);
}

StaffSchoolAccountFlow::Screen FounderAccountsAdminPage::describeFlow()
{
    StaffSchoolAccountFlow::Screen screen;
    screen.dialogTitle = u"إنشاء حساب مؤسس"_s;
    screen.dialogObjectName = u"founderCreateDialog"_s;
    screen.nameLabel = u"اسم المؤسس"_s;
    screen.nameIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Badge);
    screen.nextText = u"التالي: اختيار المدارس"_s;
    screen.nextIcon = style()->standardIcon(QStyle::SP_ArrowForward);
    screen.missingMessage = u"اكتب اسم المؤسس واسم المستخدم"_s;
    screen.loadSchools = [] { return StaffSchoolAccountFlow::namedSchools(&founderSchoolSortKey, &_schoolName); };
    screen.createdText = [](int count) {
        return u"تم إنشاء حساب المؤسس وربطه بـ "_s + QString::number(count) + u" مدارس"_s;
    };
    screen.createFailurePrefix = u"تعذر إنشاء حساب المؤسس: "_s;
    screen.schoolsUpdatedText = u"تم تحديث مدارس المؤسس"_s;
    screen.schoolsFailurePrefix = u"تعذر تحديث المدارس: "_s;
    return screen;
}

StaffSchoolChoiceDialog::Options FounderAccountsAdminPage::schoolChoice() const
{
    StaffSchoolChoiceDialog::Options options;
    options.title = u"اختيار مدارس المؤسس"_s;
    options.objectName = u"founderSchoolsDialog"_s;
    options.showIds = true;
    options.boxFirst = false;
    options.confirmIcon = DovraneLineIcons::icon(DovraneLineIcons::Glyph::Check, Qt::white);
    options.confirmText = [](int) { return u"اعتماد المدارس"_s; };
    return options;
}

QCoro::Task<> FounderAccountsAdminPage::_createFounder()
{
    // Not a coroutine itself: the caller gets the inherited task directly.
    return createAccount();
}

QCoro::Task<QList<QVariantMap>> FounderAccountsAdminPage::_loadSchools()
{
    return StaffSchoolAccountFlow::schoolRecords(&founderSchoolSortKey);
}

QString FounderAccountsAdminPage::_schoolName(const QVariantMap &school)
{
    const QString name = RecordText::of(school, u"name"_s, RecordText::of(school, u"schoolName"_s)).trimmed();
    // The test follows the trimming, so a name made of blanks also ends as the default label.
    return name.isEmpty() ? u"مدرسة"_s : name;
}
