/*
 * Measures how much of the database plan is in use and shows it on a card that rebuilds its
 * content for each state. A refresh calls the server procedure, turns the reply into a usage
 * record, keeps it in m_usage and draws the figures, or draws a failure row with a retry button.
 * The quota dialog works from that kept record, saves the new limit to a settings document and
 * then refreshes. Both coroutines may outlive the card, so they check a QPointer after each wait
 * before they use it.
 */
#include "system_admin/system_database_usage_card.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "dovrane_theme.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kProcedure = u"norvo_system_usage"_s;

// Reads a whole number from its text form. A missing key, an empty text or a fraction such as
// "12.5" does not parse and counts as 0, so one bad figure does not fail the whole reading.
qint64 wholeOf(const QVariantMap &json, const QString &key)
{
    bool ok = false;
    const qint64 value = RecordText::of(json, key).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString colourName(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// A small rounded grey label with its icon.
QWidget *usageChip(QStyle::StandardPixmap icon, const QString &text, const QString &objectName, QWidget *parent)
{
    // The container takes the name with "Chip" added and the inner label keeps the plain one, so
    // the style rule matches only the container and the label can still be found by its own name.
    auto *chip = new QWidget(parent);
    chip->setObjectName(objectName + u"Chip"_s);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(u"#%1Chip { background: #F1F4F8; border-radius: 10px; }"_s.arg(objectName));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    auto *glyph = new QLabel(chip);
    glyph->setPixmap(chip->style()->standardIcon(icon).pixmap(16, 16));
    row->addWidget(glyph);
    QLabel *label = NorvoWidgetKit::label(text, objectName, chip);
    label->setWordWrap(false);
    label->setStyleSheet(u"color: #4A5868;"_s);
    row->addWidget(label);
    return chip;
}

// The parent must not be null, since the icon comes from its style.
QToolButton *iconButton(QStyle::StandardPixmap icon, const QString &tooltip, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

SystemDatabaseUsage SystemDatabaseUsage::fromJson(const QVariantMap &json)
{
    SystemDatabaseUsage usage;
    usage.databaseBytes = wholeOf(json, u"databaseBytes"_s);
    usage.quotaBytes = wholeOf(json, u"quotaBytes"_s);
    usage.documentsCount = wholeOf(json, u"documentsCount"_s);
    usage.usersCount = wholeOf(json, u"usersCount"_s);
    usage.studentsCount = wholeOf(json, u"studentsCount"_s);
    usage.teachersCount = wholeOf(json, u"teachersCount"_s);
    return usage;
}

double SystemDatabaseUsage::ratio() const
{
    // An unset or zero quota yields 0 rather than a division by zero, so the card then shows 0.0%.
    if (quotaBytes < 1)
        return 0;
    // Usage above the quota is capped: 600 MB against 500 MB is 1.2 and comes back as 1.0, which
    // keeps the bar within its range.
    return std::clamp(double(databaseBytes) / double(quotaBytes), 0.0, 1.0);
}

QCoro::Task<SystemDatabaseUsage> SystemDatabaseUsageService::load()
{
    auto call = NorvoBackend::instance().rest().rpc(kProcedure, QVariantMap());
    const QVariant reply = co_await std::move(call);
    // Anything but a map is refused here, since fromJson would turn it into a record of zeros that
    // looks like a real measurement.
    if (reply.typeId() != QMetaType::QVariantMap)
        throw NorvoError(u"استجابة استخدام قاعدة البيانات غير صالحة"_s);
    co_return SystemDatabaseUsage::fromJson(reply.toMap());
}

QCoro::Task<> SystemDatabaseUsageService::saveQuota(qint64 megabytes)
{
    // Guards the lower bound only. The product below must also fit 64 bits, which quotaMegabytesOf
    // ensures for values typed in the dialog.
    if (megabytes < 1)
        throw NorvoError(u"اكتب حداً صحيحاً أكبر من صفر"_s);
    QVariantMap fields{
        {u"quotaBytes"_s, megabytes * bytesPerMegabyte},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    const DocumentReference settings =
        NorvoFirestoreCompat::instance().collection(u"system_settings"_s).doc(u"database_usage"_s);
    // Merging leaves other fields of the settings document in place.
    const SetOptions merge{true};
    co_await settings.set(std::move(fields), merge);
}

SystemDatabaseUsageCard::SystemDatabaseUsageCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"systemDatabaseUsageCard"_s);
    // A QWidget subclass needs this attribute to paint the background and border of its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#systemDatabaseUsageCard { background: white; border: 1px solid #DCE6F0; border-radius: 20px; }"_s);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(18, 16, 18, 16);
    m_body->setSpacing(10);
    // Comes last because the coroutine runs at once up to its first wait and already puts the
    // loading row into m_body.
    QCoro::connect(_refresh(), this, [] {});
}

// Picks the largest unit that gives at least 1, in steps of 1024, with two decimals for GB and one
// for MB and KB: 900 gives "900 B", 1536 gives "1.5 KB" and 8589934592 gives "8.00 GB".
QString SystemDatabaseUsageCard::_size(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (bytes >= gb)
        return QString::number(double(bytes) / double(gb), 'f', 2) + u" GB"_s;
    if (bytes >= mb)
        return QString::number(double(bytes) / double(mb), 'f', 1) + u" MB"_s;
    if (bytes >= kb)
        return QString::number(double(bytes) / double(kb), 'f', 1) + u" KB"_s;
    return QString::number(bytes) + u" B"_s;
}

// The limits belong to the higher band: exactly 0.7 is already amber and exactly 0.9 is red.
QColor SystemDatabaseUsageCard::colourOf(double ratio)
{
    if (ratio >= 0.9)
        return QColor(0xD32F2F);
    if (ratio >= 0.7)
        return QColor(0xF59E0B);
    return QColor(0x2E7D32);
}

std::optional<qint64> SystemDatabaseUsageCard::quotaMegabytesOf(const QString &text)
{
    const QString typed = text.trimmed();
    // Only the digits 0 to 9 pass, which rules out "-5", "+5" and "1.5" as well as digits of other
    // scripts. Leading zeros are accepted, so "0500" means 500.
    if (typed.isEmpty() || !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // Digits alone can still be too many for 64 bits; ok is false then and the text is refused
    // like any other bad input.
    const qint64 megabytes = typed.toLongLong(&ok);
    // Above this the quota in bytes no longer fits a 64-bit number.
    if (!ok || megabytes < 1 || megabytes > std::numeric_limits<qint64>::max() / SystemDatabaseUsageService::bytesPerMegabyte)
        return std::nullopt;
    return megabytes;
}

// Clears the card and puts in an empty container for the next state. The container's layout is a
// QVBoxLayout, which the three show methods rely on when they cast it without a check.
QWidget *SystemDatabaseUsageCard::replaceContent()
{
    NorvoWidgetKit::clearLayout(m_body);
    auto *content = new QWidget(this);
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    m_body->addWidget(content);
    return content;
}

void SystemDatabaseUsageCard::showLoading()
{
    QWidget *content = replaceContent();
    auto *box = static_cast<QVBoxLayout *>(content->layout());
    auto *row = new QHBoxLayout;
    auto *ring = new DovraneBusyRing(QColor(DovraneTheme::blue), 26, 3, content);
    ring->setObjectName(u"usageLoadingIndicator"_s);
    ring->setRunning(true);
    row->addWidget(ring);
    row->addWidget(NorvoWidgetKit::label(u"جاري قياس استخدام قاعدة البيانات..."_s, u"usageLoading"_s, content), 1);
    box->addLayout(row);
}

void SystemDatabaseUsageCard::showFailure()
{
    QWidget *content = replaceContent();
    auto *box = static_cast<QVBoxLayout *>(content->layout());
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setObjectName(u"usageFailedIcon"_s);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(28, 28));
    row->addWidget(icon);
    row->addWidget(NorvoWidgetKit::label(u"تعذر قياس قاعدة البيانات حالياً. تأكد من الإنترنت ونشر تحديث Supabase."_s,
                                         u"usageFailed"_s, content),
                   1);
    QToolButton *retry = iconButton(QStyle::SP_BrowserReload, u"تحديث"_s, u"usageRetry"_s, content);
    // A failed refresh has dropped m_usage, so this retry brings the loading row back while it
    // waits.
    connect(retry, &QToolButton::clicked, this, [this] { QCoro::connect(_refresh(), this, [] {}); });
    row->addWidget(retry);
    box->addLayout(row);
}

void SystemDatabaseUsageCard::showUsage(const SystemDatabaseUsage &usage)
{
    QWidget *content = replaceContent();
    auto *box = static_cast<QVBoxLayout *>(content->layout());
    const double ratio = usage.ratio();
    // One colour, chosen from the ratio, marks the icon, the bar and the percentage, so the three
    // cannot disagree.
    const QColor colour = colourOf(ratio);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *icon = new QLabel(content);
    icon->setObjectName(u"usageIcon"_s);
    icon->setProperty("tone", colourName(colour));
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(24, 24));
    // The alpha of 38 out of 255 tints the badge at about 15% of the colour.
    icon->setStyleSheet(u"background: rgba(%1, %2, %3, 38); border-radius: 12px;"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    head->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"استخدام قاعدة البيانات"_s, content, 1.1);
    heading->setObjectName(u"usageHeading"_s);
    titles->addWidget(heading);
    QLabel *note = NorvoWidgetKit::label(u"يظهر لمدير النظام فقط"_s, u"usageNote"_s, content);
    note->setStyleSheet(u"color: #6B7A8C;"_s);
    titles->addWidget(note);
    head->addLayout(titles, 1);
    QToolButton *quota = iconButton(QStyle::SP_FileDialogDetailedView, u"تعديل حد الخطة"_s, u"usageEditQuota"_s, content);
    connect(quota, &QToolButton::clicked, this, [this] { QCoro::connect(_changeQuota(), this, [] {}); });
    head->addWidget(quota);
    QToolButton *refresh = iconButton(QStyle::SP_BrowserReload, u"تحديث القياس"_s, u"usageRefresh"_s, content);
    connect(refresh, &QToolButton::clicked, this, [this] { QCoro::connect(_refresh(), this, [] {}); });
    head->addWidget(refresh);
    box->addLayout(head);

    auto *bar = new QProgressBar(content);
    bar->setObjectName(u"usageBar"_s);
    // A thousand steps give the bar the same tenth of a percent as the figure below it: a ratio of
    // 0.8234 sets the bar to 823 and reads 82.3%, in amber.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(ratio * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    bar->setProperty("tone", colourName(colour));
    bar->setStyleSheet(u"QProgressBar { background: #E8EDF3; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 5px; }"_s.arg(colourName(colour)));
    box->addWidget(bar);

    auto *figures = new QHBoxLayout;
    QLabel *percent = NorvoWidgetKit::boldLabel(QString::number(ratio * 100, 'f', 1) + u"%"_s, content, 1.2);
    percent->setObjectName(u"usagePercent"_s);
    percent->setProperty("tone", colourName(colour));
    percent->setStyleSheet(u"color: %1;"_s.arg(colourName(colour)));
    figures->addWidget(percent);
    QLabel *sizes = NorvoWidgetKit::label(
        NorvoWidgetKit::leftToRightIsolate(_size(usage.databaseBytes)) + u" من "_s
            + NorvoWidgetKit::leftToRightIsolate(_size(usage.quotaBytes)),
        u"usageSizes"_s, content);
    sizes->setWordWrap(false);
    figures->addWidget(sizes);
    figures->addStretch(1);
    box->addLayout(figures);

    // Compared before subtracting, so a database over its quota, or one without a quota, shows 0 B
    // left instead of a negative size.
    const qint64 remaining = usage.databaseBytes < usage.quotaBytes ? usage.quotaBytes - usage.databaseBytes : 0;
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(usageChip(QStyle::SP_DriveHDIcon, u"المتبقي "_s + NorvoWidgetKit::leftToRightIsolate(_size(remaining)),
                               u"usageRemaining"_s, content));
    chips->addWidget(usageChip(QStyle::SP_FileIcon, QString::number(usage.documentsCount) + u" مستند"_s,
                               u"usageDocuments"_s, content));
    chips->addWidget(usageChip(QStyle::SP_DirHomeIcon, QString::number(usage.usersCount) + u" مستخدم"_s,
                               u"usageUsers"_s, content));
    chips->addWidget(usageChip(QStyle::SP_FileDialogInfoView, QString::number(usage.studentsCount) + u" طالب"_s,
                               u"usageStudents"_s, content));
    chips->addWidget(usageChip(QStyle::SP_FileDialogContentsView, QString::number(usage.teachersCount) + u" مدرس"_s,
                               u"usageTeachers"_s, content));
    chips->addStretch(1);
    box->addLayout(chips);
}

QCoro::Task<> SystemDatabaseUsageCard::_refresh()
{
    QPointer self(this);
    m_loading = true;
    // The loading row appears only while there are no figures to show. A later refresh leaves the
    // old ones up until the reply arrives.
    if (!m_usage)
        showLoading();
    auto task = SystemDatabaseUsageService::load();
    try {
        const SystemDatabaseUsage usage = co_await std::move(task);
        if (!self)
            co_return;
        // Kept for _changeQuota, which fills its field from it and does nothing without it.
        m_usage = usage;
        showUsage(usage);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "SystemDatabaseUsageCard:" << NorvoWidgetKit::errorText(e);
        // The old figures are dropped with the failure, so the quota dialog cannot open on them
        // and the next refresh starts from the loading row.
        m_usage.reset();
        showFailure();
    }
    // Reached after success and failure alike, so refreshed tells that an attempt has ended, not
    // that it worked. The flag is lowered first for the signal's listeners.
    m_loading = false;
    Q_EMIT refreshed();
}

QCoro::Task<> SystemDatabaseUsageCard::_changeQuota()
{
    if (!m_usage)
        co_return;
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"تحديد حد خطة قاعدة البيانات"_s, u"usageQuotaDialog"_s);
    // The rows are added to the layout that the dialog helper made, which has to be a QVBoxLayout
    // for the cast to succeed.
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(NorvoWidgetKit::label(u"اكتب الحد الكلي بالميغابايت. غيّره عند ترقية خطة Supabase."_s,
                                            u"usageQuotaText"_s, dialog));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(u"usageQuotaField"_s);
    field->setPlaceholderText(u"الحد بالميغابايت"_s);
    // The stored bytes are rounded to the nearest whole megabyte, the only form the field accepts
    // back. An unset quota shows as 0, which cannot be saved unchanged. Reading m_usage is valid
    // here because nothing has been awaited since the check at the top.
    field->setText(QString::number(std::llround(double(m_usage->quotaBytes) / SystemDatabaseUsageService::bytesPerMegabyte)));
    // Keeps the number and its cursor left to right inside the Arabic dialog.
    field->setLayoutDirection(Qt::LeftToRight);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(NorvoWidgetKit::fieldLabel(u"الحد بالميغابايت"_s, field, dialog));
    fieldRow->addWidget(field, 1);
    auto *suffix = new QLabel(u"MB"_s, dialog);
    suffix->setObjectName(u"usageQuotaSuffix"_s);
    fieldRow->addWidget(suffix);
    layout->addLayout(fieldRow);

    auto *choices = new QHBoxLayout;
    const QList<std::pair<QString, qint64>> quick{{u"500 MB"_s, 500}, {u"8 GB"_s, 8192}, {u"100 GB"_s, 102400}};
    for (qsizetype i = 0; i < quick.size(); ++i) {
        auto *choice = new QPushButton(quick[i].first, dialog);
        choice->setObjectName(u"usageQuotaChoice%1"_s.arg(i));
        // Without this, Enter in the field could press a quick choice and overwrite what was
        // typed.
        choice->setAutoDefault(false);
        const qint64 megabytes = quick[i].second;
        // A quick choice only fills the field, in megabytes (8 GB is 8 * 1024 = 8192); it passes
        // the same check as typed text when saved.
        connect(choice, &QPushButton::clicked, field, [field, megabytes] { field->setText(QString::number(megabytes)); });
        choices->addWidget(choice);
    }
    choices->addStretch(1);
    layout->addLayout(choices);

    const auto buttons = NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"usageQuotaSave"_s, u"usageQuotaCancel"_s);
    layout->addLayout(buttons.row);
    // Shared by the button's handler and this coroutine, so the parsed value can be read after the
    // dialog has closed without going back to the field.
    auto chosen = std::make_shared<std::optional<qint64>>();
    connect(buttons.confirm, &QPushButton::clicked, dialog, [dialog, field, chosen] {
        *chosen = quotaMegabytesOf(field->text());
        // An unusable text leaves the dialog open for correction; it is accepted only with a value
        // in hand.
        if (*chosen)
            dialog->accept();
    });
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    const int answer = co_await NorvoDialogs::run(dialog);
    // The last test guards the double dereference below. Cancelling ends here, with nothing saved
    // and no refresh.
    if (!self || answer != QDialog::Accepted || !*chosen)
        co_return;

    auto save = SystemDatabaseUsageService::saveQuota(**chosen);
    try {
        co_await std::move(save);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The card keeps its present figures when saving fails, since m_usage and the content were
        // not touched.
        NorvoSnackBar::showError(this, u"تعذر حفظ حد الخطة: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    // Measures again instead of patching the quota in place, so the bar, colour and remaining size
    // all come from one fresh reply.
    co_await _refresh();
}
