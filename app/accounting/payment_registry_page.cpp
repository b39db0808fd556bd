/*
 * Keeps a list of people on screen in step with a live stream filtered by the page's investorKey.
 * Each list that arrives goes to showPeople(), which splits it into current and archived, sorts
 * both and rebuilds all the cards. Adding and restoring a person only write through
 * InvestorPaymentLedgerService and leave the cards alone, so a change becomes visible only through
 * a later list from the stream. Both are coroutines that wait on a dialog, during which the cards
 * may be rebuilt or the page closed; for that reason they work on copies and guarded pointers.
 */
#include "accounting/payment_registry_page.h"

#include "accounting/dialog_write.h"
#include "accounting/investor_payment_ledger_service.h"
#include "accounting/person_payment_ledger_page.h"
#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kRegistryGrey = 0xFF6B7785;

QString registryPersonName(const NorvoDoc &person)
{
    return RecordText::of(person.data, u"name"_s);
}

QLabel *registryGreyLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    // QColor::name() leaves out the alpha byte, so 0xFF6B7785 becomes "#6b7785", a form the style
    // sheet accepts.
    label->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kRegistryGrey).name()));
    return label;
}

// The add-person dialog keeps its name until the person is stored: a refused name or a failed
// write shows its message in the dialog's error line.
QCoro::Task<> registrySavePerson(QPointer<QDialog> dialog, QString investorKey, QString name, QLabel *error,
                                 QPushButton *confirm)
{
    // The name and key are moved into the task, which is then handed to DialogWrite together with
    // the error line and the button, so a failure is reported where the user typed.
    auto adding = InvestorPaymentLedgerService::addPerson(std::move(investorKey), std::move(name));
    auto written = DialogWrite::await(dialog, std::move(adding), error, confirm, u"تعذر إضافة الشخص"_s,
                                      u"PaymentRegistryPage:"_s, u"add person"_s);
    if (co_await std::move(written))
        dialog->accept();
}

} // namespace

PaymentRegistryPage::PaymentRegistryPage(QString investorKey, QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey))
{
    setObjectName(u"paymentRegistryPage"_s);
    // This sets the four widget pointers that showPeople() and showError() use unchecked, so it
    // has to come before the stream is connected.
    QWidget *body = DovraneListPage::liveBody(u"paymentRegistry"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"سجل المدفوعات"_s, u"paymentRegistry"_s, body);

    // The button is a child of the page and not part of the list body, so it floats above the
    // cards. No layout here moves it, which is why it is placed by hand now and again after every
    // resize.
    m_addButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة شخص"_s, this);
    m_addButton->setObjectName(u"paymentRegistryAddPerson"_s);
    DovraneTheme::setVariant(m_addButton, u"filled"_s);
    connect(m_addButton, &QPushButton::clicked, this, [this] { QCoro::connect(_addPerson(), this, [] {}); });
    NorvoWidgetKit::placeFloatingButton(m_addButton);

    // The filter limits the stream to people stored with this key; nothing further down checks
    // whose people they are.
    const QVariantMap own{{u"investorKey"_s, m_investorKey}};
    m_stream = NorvoDocumentStore::streamDocs(InvestorPaymentLedgerService::kPeople, own);
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, &PaymentRegistryPage::showPeople);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &PaymentRegistryPage::showError);
}

PaymentRegistryPage::~PaymentRegistryPage() = default;

PaymentRegistryPage::People PaymentRegistryPage::splitPeople(const QList<NorvoDoc> &people)
{
    People split;
    for (const NorvoDoc &person : people) {
        // Whatever does not count as false makes the person current, so each person lands in
        // exactly one of the two lists.
        if (RecordText::isFalse(person.data, u"isActive"_s))
            split.archived.append(person);
        else
            split.current.append(person);
    }
    // Code unit order, as QString's operator< compares.
    const auto byName = [](const NorvoDoc &a, const NorvoDoc &b) {
        // Upper case sorts before lower case this way: "Zed" comes before "adam", since Z is 0x5A
        // and a is 0x61.
        return registryPersonName(a) < registryPersonName(b);
    };
    // The sort is stable so that people with the same name keep the order they arrived in and do
    // not swap places without cause.
    std::stable_sort(split.current.begin(), split.current.end(), byName);
    std::stable_sort(split.archived.begin(), split.archived.end(), byName);
    return split;
}

void PaymentRegistryPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NorvoWidgetKit::placeFloatingButton(m_addButton);
}

// The cards are only hidden, not removed; the next list that arrives rebuilds them and takes the
// message away. Neither m_rebuilds nor rebuilt() reacts to an error.
void PaymentRegistryPage::showError(const QString &message)
{
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(u"تعذر تحميل السجل: "_s + message);
    m_message->show();
}

void PaymentRegistryPage::showPeople(const QList<NorvoDoc> &docs)
{
    const People people = splitPeople(docs);
    m_progress->hide();
    NorvoWidgetKit::clearLayout(m_list);
    // Counted before the test for an empty list, so an empty list is a rebuild too, and rebuilt()
    // is emitted on both ways out.
    ++m_rebuilds;
    if (people.current.isEmpty() && people.archived.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا يوجد أشخاص في سجل المدفوعات بعد"_s);
        m_message->show();
        emit rebuilt();
        return;
    }
    m_message->hide();
    QWidget *host = m_list->parentWidget();
    // A group without people gets no heading. The index starts from 0 again in each group, and the
    // object names stay distinct through the prefix chosen in personCard().
    if (!people.current.isEmpty()) {
        QLabel *heading = NorvoWidgetKit::boldLabel(u"الأشخاص الحاليون"_s, host, 1.1);
        heading->setObjectName(u"paymentRegistryCurrentHeading"_s);
        m_list->addWidget(heading);
        for (int i = 0; i < people.current.size(); ++i)
            m_list->addWidget(personCard(people.current.at(i), false, i));
    }
    if (!people.archived.isEmpty()) {
        // The gap only separates the two groups, so it is left out when there are archived people
        // alone; the divider is drawn either way.
        if (!people.current.isEmpty())
            m_list->addSpacing(12);
        auto *divider = new QFrame(host);
        divider->setObjectName(u"paymentRegistryArchivedDivider"_s);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(u"color: #D3DCE5;"_s);
        m_list->addWidget(divider);
        auto *heading = new QWidget(host);
        auto *row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(NorvoWidgetKit::iconLabel(style()->standardIcon(QStyle::SP_DirClosedIcon), 22, heading));
        QLabel *text = NorvoWidgetKit::boldLabel(u"الأشخاص المؤرشفون"_s, heading, 1.1);
        text->setObjectName(u"paymentRegistryArchivedHeading"_s);
        row->addWidget(text, 1);
        m_list->addWidget(heading);
        for (int i = 0; i < people.archived.size(); ++i)
            m_list->addWidget(personCard(people.archived.at(i), true, i));
    }
    m_list->addStretch(1);
    // Room under the last card for the floating button.
    m_list->addSpacing(72);
    m_scroll->show();
    emit rebuilt();
}

QWidget *PaymentRegistryPage::personCard(const NorvoDoc &person, bool archived, int index)
{
    // Prefix and suffix make up the object names: the third archived card is
    // "paymentRegistryArchived_2" and its title "paymentRegistryArchivedName_2". The index is a
    // place in the sorted group, so after a rebuild the same name may belong to another person.
    const QString prefix = archived ? u"paymentRegistryArchived"_s : u"paymentRegistryCurrent"_s;
    const QString suffix = u"_"_s + QString::number(index);
    // An absent key gives an invalid QVariant, which counts as null, so a missing name and a
    // stored null both get the placeholder. A name stored as empty text is not null and does not
    // get it.
    const QString name = person.data.value(u"name"_s).isNull() ? u"شخص"_s : registryPersonName(person);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QIcon icon = archived ? style()->standardIcon(QStyle::SP_DriveFDIcon)
                                : DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group);
    row->addWidget(NorvoWidgetKit::iconLabel(icon, 28, content), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(name, content, 1.05);
    title->setObjectName(prefix + u"Name"_s + suffix);
    texts->addWidget(title);
    texts->addWidget(registryGreyLabel(archived ? u"مؤرشف - سجل المدفوعات محفوظ"_s : u"عرض الوارد والصادر"_s,
                                       prefix + u"Line"_s + suffix, content));
    row->addLayout(texts, 1);
    if (archived) {
        auto *restore = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton), u"استعادة"_s, content);
        restore->setObjectName(u"paymentRegistryRestore"_s + suffix);
        DovraneTheme::setVariant(restore, u"text"_s);
        // The handler holds its own copy of the person, because the lists built in showPeople()
        // are gone once it returns.
        connect(restore, &QPushButton::clicked, this,
                [this, person] { QCoro::connect(restorePerson(person), this, [] {}); });
        row->addWidget(restore, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(NorvoWidgetKit::iconLabel(style()->standardIcon(QStyle::SP_ArrowLeft), 18, content), 0,
                       Qt::AlignVCenter);
    }

    // A tap opens the ledger of archived people as well; the archived flag travels along so that
    // the ledger page knows which kind it shows.
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 16,
                                          [this, person, archived] { openPerson(person, archived); });
    card->setObjectName(prefix + suffix);
    return card;
}

void PaymentRegistryPage::openPerson(const NorvoDoc &person, bool archived)
{
    const QString name = person.data.value(u"name"_s).isNull() ? u"شخص"_s : registryPersonName(person);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new PersonPaymentLedgerPage(m_investorKey, person.id, name, person.data, archived));
}

QCoro::Task<> PaymentRegistryPage::_addPerson()
{
    QDialog *dialog = NorvoDialogs::create(this, u"إضافة شخص"_s, u"paymentRegistryAddPersonDialog"_s);
    // The cast is unchecked: it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *name = new QLineEdit(dialog);
    name->setObjectName(u"paymentRegistryPersonName"_s);
    NorvoWidgetKit::setUpTextBox(name);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الشخص"_s, name, dialog));
    layout->addWidget(name);
    QLabel *error = NorvoWidgetKit::errorLine(u"paymentRegistryPersonError"_s, dialog);
    layout->addWidget(error);
    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(
        dialog, u"إضافة"_s, u"paymentRegistryAddPersonConfirm"_s, u"paymentRegistryAddPersonCancel"_s);
    layout->addLayout(buttons.row);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPushButton *confirm = buttons.confirm;
    // The key is copied so that the handler, whose life is tied to the dialog, does not reach into
    // the page.
    const QString key = m_investorKey;
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, name, error, confirm, key] {
        // The name is trimmed before the test, so a name of spaces only is turned down here, with
        // nothing written and the button still enabled. The trimmed text is also what gets stored.
        const QString typed = name->text().trimmed();
        if (typed.isEmpty()) {
            error->setText(u"اكتب اسم الشخص"_s);
            error->show();
            return;
        }
        error->hide();
        // Disabled before the write starts, so a second click cannot add the same person twice
        // while the first write is running.
        confirm->setEnabled(false);
        // The dialog may be closed while the write is under way, so it is passed as a QPointer and
        // also serves as the context of the connection.
        QCoro::connect(registrySavePerson(QPointer<QDialog>(dialog), key, typed, error, confirm), dialog, [] {});
    });
    name->setFocus();
    // The task ends when the dialog closes. No member of the page is used after this point, so no
    // check for a destroyed page is needed.
    co_await NorvoDialogs::run(dialog);
}

// Takes the person by value: a new list may delete the card, and the handler that holds the
// original, while the confirmation is still open.
QCoro::Task<> PaymentRegistryPage::restorePerson(NorvoDoc person)
{
    QPointer self(this);
    const QString name = person.data.value(u"name"_s).isNull() ? u"شخص"_s : registryPersonName(person);
    const QString text = u"سيتم إعادة \""_s + name + u"\" إلى قائمة الأشخاص الحاليين، وسيبقى سجل المدفوعات محفوظاً."_s;
    const QIcon icon = style()->standardIcon(QStyle::SP_DialogResetButton);
    const bool confirmed = co_await NorvoDialogs::confirm(this, u"استعادة الشخص؟"_s, text, u"استعادة الشخص"_s,
                                                          u"إلغاء"_s, icon, u"paymentRegistryRestoreDialog"_s);
    // Covers a page destroyed during the question as well as a refusal; in both cases nothing is
    // written.
    if (!self || !confirmed)
        co_return;
    // An empty text stands for success. The error is only noted in the catch block, so that one
    // check after it covers both outcomes.
    QString failure;
    try {
        co_await InvestorPaymentLedgerService::restorePerson(person.id);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The page may have gone during the write too, and the snack bar needs it as its parent.
    // Success passes without a message, since the stream is what updates the list.
    if (!self || failure.isEmpty())
        co_return;
    qDebug().noquote() << "PaymentRegistryPage:" << u"restore failed: "_s + failure;
    NorvoSnackBar::showError(this, u"تعذر استعادة الشخص: "_s + failure);
}
