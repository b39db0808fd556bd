/*
 * Collects a release file, version, notes and a mandatory flag and hands them to the update
 * service for publication. Picking stores the file's bytes and name, publishing sends them and
 * clears them on success, and refresh() derives both buttons from the busy flag and the picked
 * name, so it has to follow a change to either. The busy flag keeps a second pick or publication
 * out while one is running. Both coroutines can resume after the page is gone, so they check a
 * QPointer before they touch members again.
 */
#include "pages/system_update_management_page.h"

#include "backend/backend_error.h"
#include "dovrane_theme.h"
#include "services/norvo_error.h"
#include "services/norvo_update_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One picker for the whole process, returned by reference so that setFilePicker can replace it.
// While it is empty, pickFile opens the dialog instead.
SystemUpdateManagementPage::FilePicker &filePicker()
{
    static SystemUpdateManagementPage::FilePicker picker;
    return picker;
}

QString pickReleaseWithDialog(QWidget *parent)
{
    return NorvoWidgetKit::pickFile(parent, u"اختيار ملف التحديث"_s, u"Windows (*.exe)"_s);
}

// The text after "تعذر نشر التحديث: ". The backend's own texts are English and technical: ours
// are shown instead.
QString failureText(std::exception_ptr error)
{
    try {
        // Gives the stored exception its type back, so the handlers can sort it. The two specific
        // types stand before std::exception, which could otherwise catch them first.
        std::rethrow_exception(error);
    } catch (const NorvoError &e) {
        return e.message();
    } catch (const NorvoBackendError &e) {
        qDebug().noquote() << "SystemUpdateManagementPage: publication failed:" << e.status() << e.message();
        // The one backend failure whose own message is displayed. Others are reduced to the
        // permission text or to their number: status 500 ends in "(500).".
        if (e.isNetworkError())
            return e.message();
        if (e.status() == 401 || e.status() == 403)
            return u"لا تملك صلاحية نشر التحديثات."_s;
        return u"رفض الخادم الطلب ("_s + QString::number(e.status()) + u")."_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << "SystemUpdateManagementPage: publication failed:" << QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached from the last two handlers, whose details are of no use to the user.
    return u"حدث خطأ غير متوقع."_s;
}

// One frame of the small busy circle drawn as the publish button's icon.
QIcon busyIcon(int angle, const QColor &colour)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles grow counterclockwise, so the minus makes a growing angle turn clockwise. The
    // arc covers 270 degrees; the open quarter is what makes the turning visible.
    painter.drawArc(QRectF(4, 4, 28, 28), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

} // namespace

SystemUpdateManagementPage::SystemUpdateManagementPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"systemUpdateManagementPage"_s);
    setAutoFillBackground(true);

    auto *back = new QPushButton(u"رجوع"_s, this);
    back->setObjectName(u"systemUpdateBack"_s);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        // A page shown outside a navigator has nothing to go back to and ignores the click.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });
    auto *title = new QLabel(u"تحديث تطبيق الحاسوب"_s, this);
    title->setObjectName(u"systemUpdateTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    DovraneTheme::setVariant(title, u"title"_s);
    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(title, 1);
    bar->addSpacing(back->sizeHint().width()); // keeps the title centred

    auto *card = new QWidget;
    card->setObjectName(u"systemUpdateCard"_s);
    card->setMaximumWidth(maxCardWidth);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, which keeps the border and background from spreading to the
    // widgets inside it.
    card->setStyleSheet(u"#systemUpdateCard { background: white; border: 1px solid #DCE6F0; border-radius: 22px; }"_s);

    auto *icon = new QLabel(card);
    icon->setObjectName(u"systemUpdateIcon"_s);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(40, 40));
    auto *heading = new QLabel(u"نشر إصدار Windows جديد"_s, card);
    heading->setObjectName(u"systemUpdateHeading"_s);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(19);
    heading->setFont(headingFont);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(icon);
    head->addWidget(heading, 1);

    m_version = new QLineEdit(card);
    m_version->setObjectName(u"systemUpdateVersion"_s);
    m_version->setPlaceholderText(u"1.0.1"_s);

    m_notes = new QPlainTextEdit(card);
    m_notes->setObjectName(u"systemUpdateNotes"_s);
    m_notes->setPlaceholderText(u"التحسينات والإصلاحات الجديدة"_s);
    // Tab goes on to the next field instead of being typed into the notes.
    m_notes->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_notes, 3, 5);

    m_mandatory = new QCheckBox(u"تحديث إجباري"_s, card);
    m_mandatory->setObjectName(u"systemUpdateMandatory"_s);
    auto *mandatoryNote = new QLabel(u"لن يستطيع المستخدم تجاوز نافذة التحديث."_s, card);
    mandatoryNote->setObjectName(u"systemUpdateMandatoryNote"_s);
    mandatoryNote->setWordWrap(true);
    mandatoryNote->setStyleSheet(u"color: #5B6B7C;"_s);

    // Created without text, like the publish button: refresh() supplies it at the end of the
    // constructor.
    m_fileButton = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), {}, card);
    m_fileButton->setObjectName(u"systemUpdateFileButton"_s);
    DovraneTheme::setVariant(m_fileButton, u"outlined"_s);
    connect(m_fileButton, &QPushButton::clicked, this, [this] { pickFile(); });

    m_publishButton = new QPushButton(card);
    m_publishButton->setObjectName(u"systemUpdatePublishButton"_s);
    DovraneTheme::setVariant(m_publishButton, u"filled"_s);
    m_publishButton->setIconSize(QSize(20, 20));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited. The outcome reaches others through publishFinished.
    connect(m_publishButton, &QPushButton::clicked, this, [this] { publish(); });

    m_spinner = new QTimer(this);
    m_spinner->setInterval(40);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // 18 degrees per tick of 40 ms makes a full turn in 20 ticks, or 800 ms; the remainder
        // keeps the angle below 360.
        m_spinAngle = (m_spinAngle + 18) % 360;
        m_publishButton->setIcon(busyIcon(m_spinAngle, Qt::white));
    });

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(10);
    column->addLayout(head);
    column->addSpacing(8);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"رقم الإصدار"_s, nullptr, card));
    column->addWidget(m_version);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظات التحديث"_s, nullptr, card));
    column->addWidget(m_notes);
    column->addWidget(m_mandatory);
    column->addWidget(mandatoryNote);
    column->addSpacing(6);
    column->addWidget(m_fileButton);
    column->addWidget(m_publishButton);

    auto *content = new QWidget;
    auto *centred = new QHBoxLayout(content);
    centred->setContentsMargins(16, 8, 16, 24);
    centred->addStretch(1);
    // Top alignment keeps the card at its own height in a tall window instead of stretching it.
    centred->addWidget(card, 100, Qt::AlignTop);
    centred->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"systemUpdateScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);

    // Both calls need the widgets built above. The version lookup may still be waiting when the
    // constructor returns, and it fills the field later.
    refresh();
    suggestVersion();
}

SystemUpdateManagementPage::~SystemUpdateManagementPage() = default;

void SystemUpdateManagementPage::setFilePicker(FilePicker picker)
{
    filePicker() = std::move(picker);
}

QCoro::Task<> SystemUpdateManagementPage::suggestVersion()
{
    QPointer self(this);
    QString installed;
    try {
        installed = co_await NorvoUpdateService::currentVersion();
    } catch (const std::exception &e) {
        qDebug().noquote() << "SystemUpdateManagementPage: no installed version:" << QString::fromUtf8(e.what());
        // Without an installed version there is nothing to derive a suggestion from, so the field
        // keeps showing its placeholder.
        co_return;
    }
    if (!self)
        co_return;
    m_version->setText(NorvoUpdateService::suggestedNextVersion(installed));
}

void SystemUpdateManagementPage::pickFile()
{
    if (m_busy)
        return;
    // Events are handled while the user chooses a file, so the page may be deleted before the
    // picker returns.
    QPointer self(this);
    const QString path = filePicker() ? filePicker()(this) : pickReleaseWithDialog(this);
    if (!self || path.isEmpty())
        return; // cancelled: the earlier pick stays
    QFile file(path);
    // A file that cannot be opened also leaves the earlier pick in place, since the members are
    // set only after this check.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "SystemUpdateManagementPage: cannot read the picked file:" << file.errorString();
        NorvoSnackBar::show(this, u"تعذر قراءة الملف المختار."_s);
        return;
    }
    // Read completely now, so changing or removing the file later does not affect what is
    // published. The bytes stay in memory until a success or another pick.
    m_pickedBytes = file.readAll();
    m_pickedName = QFileInfo(path).fileName();
    refresh();
}

QCoro::Task<> SystemUpdateManagementPage::publish()
{
    // Ends without a signal, because the publication already running reports its own end.
    if (m_busy)
        co_return;
    // An empty file is refused like a missing one. The busy flag is not set yet, so there is
    // nothing to undo.
    if (m_pickedName.isEmpty() || m_pickedBytes.isEmpty()) {
        NorvoSnackBar::show(this, u"اختر ملف التحديث أولاً."_s);
        emit publishFinished(false);
        co_return;
    }
    QPointer self(this);
    // Set before the first suspension, so that clicks arriving during the upload meet the guards.
    m_busy = true;
    refresh();
    std::exception_ptr failure;
    NorvoRelease release;
    try {
        // The member keeps the bytes, so a failed upload can be repeated without picking again;
        // implicit sharing makes the copy cheap.
        QByteArray bytes = m_pickedBytes;
        QString notes = m_notes->toPlainText();
        QString version = m_version->text();
        release = co_await NorvoUpdateService::publishWindowsRelease(std::move(bytes), m_mandatory->isChecked(),
                                                                     std::move(notes), std::move(version));
    } catch (...) {
        // Kept for later rather than shown here, so that the check for a deleted page comes before
        // the page is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the publication went on; nobody is left to tell
    m_busy = false;
    if (failure) {
        NorvoSnackBar::show(this, u"تعذر نشر التحديث: "_s + failureText(failure));
    } else {
        NorvoSnackBar::show(this, u"تم نشر تحديث الدوفران "_s + release.version + u" بنجاح."_s);
        // Dropping the pick keeps the next click from publishing the same file twice. The version,
        // notes and check box keep their values.
        m_pickedName.clear();
        m_pickedBytes.clear();
    }
    refresh();
    // Comes last, when the buttons work again and the pick is settled, so a listener finds the
    // page in its final state.
    emit publishFinished(!failure);
}

void SystemUpdateManagementPage::refresh()
{
    m_fileButton->setText(m_pickedName.isEmpty() ? u"اختيار ملف التحديث"_s : m_pickedName);
    m_fileButton->setEnabled(!m_busy);
    m_publishButton->setEnabled(!m_busy);
    if (m_busy) {
        m_publishButton->setText(u"جاري رفع التحديث..."_s);
        // Draws a frame at once instead of leaving the arrow for the 40 ms until the first tick;
        // the angle goes on from where the last run ended.
        m_publishButton->setIcon(busyIcon(m_spinAngle, Qt::white));
        m_spinner->start();
    } else {
        // A timer left running would replace the arrow with the circle at its next tick.
        m_spinner->stop();
        m_publishButton->setText(u"نشر التحديث"_s);
        m_publishButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    }
}
