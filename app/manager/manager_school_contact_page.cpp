/*
 * Lets the contact details of one school, three phone numbers and a location, be read and changed.
 * The constructor builds the form hidden behind a progress bar and starts _load, which fills the
 * fields from the school's record and then reveals them. The save button runs _save, which cleans
 * and checks the numbers, sends them with the location in one remote procedure call and reports
 * the outcome through a snack bar and a signal. Both are coroutines that can outlive the page, so
 * they check a guarded pointer after each wait before touching a member.
 */
#include "manager/manager_school_contact_page.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kManagerSchoolContactProcedure = u"norvo_manager_update_school_contact"_s;

} // namespace

ManagerSchoolContactPage::ManagerSchoolContactPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerSchoolContactPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"بيانات التواصل للمدرسة"_s, u"schoolContact"_s);

    m_progress = new QProgressBar;
    m_progress->setObjectName(u"schoolContactLoading"_s);
    // An equal minimum and maximum makes the bar a busy indicator, as the length of the wait is
    // unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);

    QVBoxLayout *column = nullptr;
    m_scroll = DovraneScrollList::column(u"schoolContactList"_s, QMargins(16, 8, 16, 24), 14, &column);
    // Hidden until _load ends, so that nothing can be typed into fields that the loaded values
    // would then overwrite.
    m_scroll->hide();

    // The school, fixed on this screen.
    auto *headerContent = new QWidget;
    auto *headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                              QColor(DovraneTheme::blue), 46, headerContent));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *caption = NorvoWidgetKit::label(u"المدرسة الحالية"_s, u"schoolContactCaption"_s, headerContent);
    caption->setStyleSheet(u"color: #667085; font-size: 12px;"_s);
    names->addWidget(caption);
    m_nameLabel = NorvoWidgetKit::boldLabel(m_schoolName, headerContent, 1.1);
    m_nameLabel->setObjectName(u"schoolContactName"_s);
    names->addWidget(m_nameLabel);
    headerRow->addLayout(names, 1);
    auto *lock = new QLabel(headerContent);
    lock->setObjectName(u"schoolContactLock"_s);
    lock->setPixmap(style()->standardIcon(QStyle::SP_VistaShield).pixmap(22, 22));
    headerRow->addWidget(lock);
    column->addWidget(new DovraneWatermarkCard(headerContent));

    auto *note = NorvoWidgetKit::label(
        u"هذه البيانات خاصة بهذه المدرسة فقط، وتظهر تلقائياً للطلاب المرتبطين بها في واجهة «حول مدرستنا»."_s,
        u"schoolContactNote"_s, nullptr);
    note->setStyleSheet(u"color: #475467;"_s);
    column->addWidget(note);

    const QIcon phone = style()->standardIcon(QStyle::SP_DialogApplyButton);
    m_accounts = phoneField(u"schoolContactAccountsPhone"_s, u"الحسابات والتسجيل"_s, phone);
    // The label is given the field it belongs to, so the field has to be created first even though
    // it goes below the label in the column.
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الحسابات والتسجيل"_s, m_accounts, nullptr));
    column->addWidget(m_accounts);
    m_transport = phoneField(u"schoolContactTransportPhone"_s, u"شكاوى النقل"_s,
                             style()->standardIcon(QStyle::SP_MessageBoxWarning));
    column->addWidget(NorvoWidgetKit::fieldLabel(u"شكاوى النقل"_s, m_transport, nullptr));
    column->addWidget(m_transport);
    m_inquiries = phoneField(u"schoolContactInquiriesPhone"_s, u"الاستعلامات"_s,
                             style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الاستعلامات"_s, m_inquiries, nullptr));
    column->addWidget(m_inquiries);

    m_location = new QPlainTextEdit;
    m_location->setObjectName(u"schoolContactLocation"_s);
    m_location->setPlaceholderText(u"مثلاً: البصرة - القبلة"_s);
    m_location->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_location, 2, 2);
    m_location->setToolTip(u"الموقع"_s);
    auto *locationLabel = new QWidget;
    auto *locationRow = new QHBoxLayout(locationLabel);
    locationRow->setContentsMargins(0, 0, 0, 0);
    locationRow->setSpacing(6);
    auto *locationIcon = new QLabel(locationLabel);
    locationIcon->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Info).pixmap(18, 18));
    locationRow->addWidget(locationIcon);
    locationRow->addWidget(NorvoWidgetKit::fieldLabel(u"الموقع"_s, m_location, locationLabel), 1);
    column->addWidget(locationLabel);
    column->addWidget(m_location);

    m_saveButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ بيانات التواصل"_s);
    m_saveButton->setObjectName(u"schoolContactSave"_s);
    m_saveButton->setFixedHeight(52);
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    // The layout sits on the button itself, which puts the ring inside it; the stretch after the
    // ring holds it at the leading edge, while the button goes on painting its own text.
    auto *saveRow = new QHBoxLayout(m_saveButton);
    saveRow->setContentsMargins(16, 0, 16, 0);
    m_saveRing = new QProgressBar(m_saveButton);
    m_saveRing->setObjectName(u"schoolContactSaving"_s);
    m_saveRing->setRange(0, 0);
    m_saveRing->setTextVisible(false);
    m_saveRing->setFixedSize(18, 18);
    m_saveRing->hide();
    saveRow->addWidget(m_saveRing, 0, Qt::AlignVCenter);
    saveRow->addStretch(1);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    column->addSpacing(6);
    column->addWidget(m_saveButton);
    column->addStretch(1);

    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    pageLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(page, 0.035, 0.86), 1);

    // Comes last because a QCoro task starts running at once, inside this call: _load uses the
    // labels, fields, bar and scroll area, so all of them must exist by now.
    QCoro::connect(_load(), this, [] {});
}

ManagerSchoolContactPage::~ManagerSchoolContactPage() = default;

// Returns a field without a parent; the caller has to add it to a layout, which then gives it an
// owner.
QLineEdit *ManagerSchoolContactPage::phoneField(const QString &objectName, const QString &label, const QIcon &icon)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    // Numbers read left to right, whatever the page's direction.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setPlaceholderText(u"07xxxxxxxxx"_s);
    // This only advises an on-screen keyboard and does not filter input, so letters or spaces can
    // still be typed or pasted; _cleanPhone removes them on saving.
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    field->setToolTip(label);
    field->addAction(icon, QLineEdit::LeadingPosition);
    return field;
}

// Keeps the digits 0 to 9 and every plus sign, wherever it stands, and drops all else: "+964
// 770-12" becomes "+96477012". The result can be empty, which _validPhone accepts.
QString ManagerSchoolContactPage::_cleanPhone(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            cleaned.append(c);
    }
    return cleaned.trimmed();
}

// Expects text that has been through _cleanPhone. An empty number is valid, so each of the three
// may be left out; a number that is given needs at least minPhoneDigits digits.
bool ManagerSchoolContactPage::_validPhone(const QString &cleaned)
{
    if (cleaned.isEmpty())
        return true;
    // Digits are counted rather than taking the length, so a plus sign does not help a short
    // number through: "+9647" counts as 4, not 5.
    qsizetype digits = 0;
    for (const QChar c : cleaned) {
        if (c >= u'0' && c <= u'9')
            ++digits;
    }
    return digits >= minPhoneDigits;
}

// Falls back to the name the page was opened with while no stored name is known: before loading,
// after a failed load, or when the stored name is blank.
QString ManagerSchoolContactPage::shownName() const
{
    return m_shownName.isEmpty() ? m_schoolName : m_shownName;
}

QCoro::Task<> ManagerSchoolContactPage::_load()
{
    // The page can be closed during the wait; the pointer then turns null and the coroutine ends
    // without using its members.
    QPointer self(this);
    try {
        const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(u"schools"_s, m_schoolId);
        if (!self)
            co_return;
        // A school without a record is treated as an empty one, not as an error: the fields come
        // out blank and the name stays the one passed in.
        const QVariantMap school = stored.value_or(QVariantMap());
        m_shownName = RecordText::of(school, u"name"_s, m_schoolName).trimmed();
        // A field that holds an empty text does not fall back: only an absent or null one does.
        m_accounts->setText(
            RecordText::of(school, u"dovraneAccountsRegistrationPhone"_s, RecordText::of(school, u"accountsPhone"_s))
                .trimmed());
        m_transport->setText(RecordText::of(school, u"dovraneTransportComplaintsPhone"_s).trimmed());
        m_inquiries->setText(RecordText::of(school, u"dovraneInquiriesPhone"_s).trimmed());
        m_location->setPlainText(RecordText::of(school, u"location"_s).trimmed());
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        NorvoSnackBar::showError(this, u"تعذر تحميل بيانات المدرسة: "_s + NorvoWidgetKit::errorText(error));
    }
    // Reached after success and failure alike, so the form is revealed either way and loadFinished
    // is emitted unless the page has gone.
    m_nameLabel->setText(shownName());
    m_loading = false;
    m_progress->hide();
    m_scroll->show();
    emit loadFinished();
}

// Switches the flag, the button and the ring together so they cannot disagree. The idle text and
// icon repeat those set in the constructor; change them in both places.
void ManagerSchoolContactPage::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    m_saveButton->setText(saving ? u"جاري الحفظ..."_s : u"حفظ بيانات التواصل"_s);
    m_saveButton->setIcon(saving ? QIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_saveRing->setVisible(saving);
}

QCoro::Task<> ManagerSchoolContactPage::_save()
{
    // The flag is set below before the first wait, so a second call made while a save is under way
    // ends here and sends nothing.
    if (m_saving)
        co_return;
    const QString accounts = _cleanPhone(m_accounts->text());
    const QString transport = _cleanPhone(m_transport->text());
    const QString inquiries = _cleanPhone(m_inquiries->text());
    const QString location = m_location->toPlainText().trimmed();
    // One short number stops the whole save before anything is sent. The page is not in its saving
    // state yet, so there is nothing to undo, and saveFinished is not emitted.
    if (!_validPhone(accounts) || !_validPhone(transport) || !_validPhone(inquiries)) {
        NorvoSnackBar::showError(this, u"تأكد من أرقام الهاتف؛ الرقم المكتوب قصير جداً"_s);
        co_return;
    }
    // focusWidget() is null when no child of the page has taken the focus, hence the test.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setSaving(true);
    QPointer self(this);
    bool saved = false;
    try {
        // The keys are the parameter names of the remote procedure and have to match it exactly.
        // All four values go in each call, the empty ones too.
        QVariantMap arguments{{u"p_school_id"_s, m_schoolId},
                              {u"p_accounts_registration_phone"_s, accounts},
                              {u"p_transport_complaints_phone"_s, transport},
                              {u"p_inquiries_phone"_s, inquiries},
                              {u"p_location"_s, location}};
        co_await NorvoBackend::instance().rest().rpc(kManagerSchoolContactProcedure, std::move(arguments));
        if (!self)
            co_return;
        // The cleaned numbers replace the typed ones only once the call has succeeded, so the
        // fields show what was sent; after an error the typed text stays for another try.
        m_accounts->setText(accounts);
        m_transport->setText(transport);
        m_inquiries->setText(inquiries);
        saved = true;
        NorvoSnackBar::show(this, u"تم حفظ بيانات التواصل لهذه المدرسة"_s);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        NorvoSnackBar::showError(this, u"تعذر حفظ بيانات التواصل: "_s + NorvoWidgetKit::errorText(error));
    }
    // Both outcomes end here, which makes the button usable again before listeners of saveFinished
    // run; a page closed during the call never gets this far.
    setSaving(false);
    emit saveFinished(saved);
}
