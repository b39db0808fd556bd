/*
 * Shows the form of a school and saves it to the schools collection, as a new document or merged
 * into the one being edited. The logo is kept as three pieces of state: the stored one, freshly
 * picked bytes and a mark that it was removed. pickLogo and removeLogo change that state and call
 * refreshLogo, and saveSchool resolves it in the same order of priority as currentLogo, so what is
 * shown is what gets saved. setSaving locks the buttons from the start of a save until it fails or
 * the page closes.
 */
#include "school/add_school_page.h"
#include "widgets/dovrane_page_bar.h"

#include "dovrane_theme.h"
#include "school/schools_page.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

const QString notAnImage = u"الملف المختار ليس صورة صالحة"_s;
const QString tooLarge = u"حجم الصورة كبير جداً، اختر صورة أصغر"_s;
constexpr int logoSize = 120;

AddSchoolPage::ImagePicker &picker()
{
    // One picker shared by all pages of the program, made at first use. While it is empty,
    // pickLogo falls back to the file dialog.
    static AddSchoolPage::ImagePicker current;
    return current;
}

QString pickLogoWithDialog(QWidget *parent)
{
    return NorvoWidgetKit::pickFile(parent, u"اختيار شعار المدرسة"_s, u"الصور (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"_s);
}

QLineEdit *field(const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    NorvoWidgetKit::setUpTextBox(edit);
    return edit;
}

QWidget *labelled(const QString &label, QWidget *fieldWidget, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(label, box));
    // The layout moves the field from the form it was created in to this box.
    column->addWidget(fieldWidget);
    return box;
}

// Draws the logo as a filled circle: the picture covers the whole circle, or the placeholder icon
// stands in its middle.
QPixmap circularLogo(const std::optional<QImage> &image, const QIcon &placeholder)
{
    QPixmap out(logoSize, logoSize);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(0, 0, logoSize, logoSize);
    // This ground also shows through the transparent parts of a logo.
    painter.fillPath(clip, QColor(0xE8, 0xEA, 0xF6)); // light indigo
    if (image) {
        painter.setClipPath(clip);
        // The shorter side is brought to 120 and the rest is cut evenly: a 240 x 160 logo becomes
        // 180 x 120 and is drawn from x = -30.
        const QImage scaled = image->scaled(logoSize, logoSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(QPoint((logoSize - scaled.width()) / 2, (logoSize - scaled.height()) / 2), scaled);
    } else {
        placeholder.paint(&painter, QRect(logoSize / 2 - 22, logoSize / 2 - 22, 44, 44));
    }
    return out;
}

} // namespace

// Affects pages that are already open as well, since the picker is looked up at each press. An
// empty function brings the file dialog back.
void AddSchoolPage::setImagePicker(ImagePicker imagePicker)
{
    picker() = std::move(imagePicker);
}

// The id decides between adding and editing, while the record only fills the boxes and the stored
// logo. An empty record leaves the boxes blank.
AddSchoolPage::AddSchoolPage(QString creatorId, QString creatorName, std::optional<QString> schoolId, QVariantMap school,
                             QWidget *parent)
    : QWidget(parent), m_creatorId(std::move(creatorId)), m_creatorName(std::move(creatorName)),
      m_schoolId(std::move(schoolId))
{
    setObjectName(u"addSchoolPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    const bool edit = isEditMode();

    auto *bar = DovranePageBar::create(this, edit ? u"تعديل المدرسة"_s : u"إضافة مدرسة"_s, u"schoolEditor"_s);

    auto *form = new QWidget;
    form->setMaximumWidth(560);

    // The picture is itself a button, so pressing it opens the choice just as the button below
    // does.
    m_logo = new QPushButton(form);
    m_logo->setObjectName(u"schoolEditorLogo"_s);
    m_logo->setFixedSize(logoSize, logoSize);
    m_logo->setIconSize(QSize(logoSize, logoSize));
    m_logo->setFlat(true);
    m_logo->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(m_logo, &QPushButton::clicked, this, [this] { pickLogo(); });

    m_pick = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon),
                             edit ? u"تغيير شعار المدرسة"_s : u"اختيار شعار المدرسة من الهاتف"_s, form);
    m_pick->setObjectName(u"schoolEditorPickLogo"_s);
    DovraneTheme::setVariant(m_pick, u"outlined"_s);
    connect(m_pick, &QPushButton::clicked, this, [this] { pickLogo(); });
    m_remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف الشعار"_s, form);
    m_remove->setObjectName(u"schoolEditorRemoveLogo"_s);
    DovraneTheme::setVariant(m_remove, u"outlined"_s);
    connect(m_remove, &QPushButton::clicked, this, [this] { removeLogo(); });
    auto *logoButtons = new QHBoxLayout;
    logoButtons->addWidget(m_pick);
    logoButtons->addWidget(m_remove);

    m_name = field(u"schoolEditorName"_s, u"اكتب اسم المدرسة يدوياً"_s, form);
    m_location = field(u"schoolEditorLocation"_s, u"مثلاً: القبلة / البصرة"_s, form);
    m_managerName = field(u"schoolEditorManagerName"_s, u"اختياري حالياً"_s, form);
    m_managerEmail = field(u"schoolEditorManagerEmail"_s, u"manager@example.com"_s, form);
    // An email address reads left to right even though the page runs the other way.
    m_managerEmail->setLayoutDirection(Qt::LeftToRight);
    m_managerEmail->setAlignment(Qt::AlignLeft);
    m_managerEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_note = new QPlainTextEdit(form);
    m_note->setObjectName(u"schoolEditorNote"_s);
    m_note->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(m_note, 3, 5);

    m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                             edit ? u"حفظ التعديلات"_s : u"حفظ المدرسة"_s, form);
    m_save->setObjectName(u"schoolEditorSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    connect(m_save, &QPushButton::clicked, this, [this] { saveSchool(); });

    auto *column = new QVBoxLayout(form);
    column->setSpacing(12);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addLayout(logoButtons);
    column->addWidget(labelled(u"اسم المدرسة"_s, m_name, form));
    column->addWidget(labelled(u"الموقع"_s, m_location, form));
    column->addWidget(labelled(u"اسم المدير"_s, m_managerName, form));
    column->addWidget(labelled(u"إيميل المدير"_s, m_managerEmail, form));
    column->addWidget(labelled(u"ملاحظة"_s, m_note, form));
    column->addSpacing(8);
    column->addWidget(m_save);
    column->addStretch(1);

    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->addStretch(1);
    // The form takes nearly all the width up to its limit of 560; beyond that the two stretches
    // share the rest. At a width of 1000 that leaves about 220 on each side.
    centreRow->addWidget(form, 100);
    centreRow->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centre);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);

    if (!school.isEmpty()) {
        m_name->setText(RecordText::of(school, u"name"_s));
        m_location->setText(RecordText::of(school, u"location"_s));
        m_note->setPlainText(RecordText::of(school, u"note"_s));
        m_managerName->setText(RecordText::of(school, u"managerName"_s));
        m_managerEmail->setText(RecordText::of(school, u"managerEmail"_s));
        m_storedLogo = RecordText::of(school, u"logoBase64"_s);
        m_storedLogoPath = RecordText::of(school, u"logoPath"_s);
    }
    // Comes last, since it needs both the buttons and the stored logo read just above.
    refreshLogo();
}

AddSchoolPage::~AddSchoolPage() = default;

// Freshly picked bytes come first, then the stored logo unless it was removed. Picked bytes that
// do not decode give no logo and do not fall back to the stored one.
std::optional<QImage> AddSchoolPage::currentLogo() const
{
    if (m_pickedLogo) {
        QImage image = QImage::fromData(*m_pickedLogo);
        if (!image.isNull())
            return image;
        return std::nullopt;
    }
    if (!m_logoRemoved && !m_storedLogo.isEmpty())
        return SchoolsPage::schoolLogo(m_storedLogo);
    return std::nullopt;
}

void AddSchoolPage::refreshLogo()
{
    const std::optional<QImage> logo = currentLogo();
    m_logo->setIcon(QIcon(circularLogo(logo, style()->standardIcon(QStyle::SP_FileDialogNewFolder))));
    m_logo->setProperty("hasLogo", logo.has_value());
    // Removing is offered only while a logo is showing.
    m_remove->setVisible(logo.has_value());
}

// Turns a file into the bytes to store, going from the cheap checks to the costly ones. Each
// refusal is thrown as a NorvoError whose message pickLogo shows to the user.
QByteArray AddSchoolPage::logoBytesFromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw NorvoError(notAnImage);
    if (info.size() > maxLogoFileBytes)
        throw NorvoError(tooLarge);
    QImageReader reader(path);
    // Applies the orientation noted in a photo, so the width limit below is measured on the
    // upright picture.
    reader.setAutoTransform(true);
    // The content decides, not the file name: a PNG picture named .jpg is still read.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw NorvoError(notAnImage);
    const QSize size = reader.size();
    // Decoding a huge picture only to scale it down would hold it whole in memory.
    if (size.isValid() && qint64(size.width()) * size.height() > 50'000'000)
        throw NorvoError(tooLarge);
    QImage image = reader.read();
    if (image.isNull())
        throw NorvoError(notAnImage);
    // Only wider pictures are scaled, with the height in proportion; a small logo is not enlarged.
    if (image.width() > maxLogoWidth)
        image = image.scaledToWidth(maxLogoWidth, Qt::SmoothTransformation);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG cannot hold transparency, so a picture with an alpha channel is written as PNG. The
    // channel itself decides, even when every pixel is opaque.
    const bool transparent = image.hasAlphaChannel();
    QImageWriter writer(&buffer, transparent ? "png" : "jpeg");
    if (!transparent)
        writer.setQuality(logoQuality);
    if (!writer.write(transparent ? image : image.convertToFormat(QImage::Format_RGB32)))
        throw NorvoError(notAnImage);
    return bytes;
}

void AddSchoolPage::pickLogo()
{
    if (m_saving)
        return;
    const QString path = picker() ? picker()(this) : pickLogoWithDialog(this);
    // An empty path means nothing was chosen, and the present logo stays.
    if (path.isEmpty())
        return;
    try {
        // A refused file throws before the assignment, so an earlier pick survives it.
        m_pickedLogo = logoBytesFromFile(path);
    } catch (const NorvoError &e) {
        NorvoSnackBar::show(this, e.message());
        return;
    }
    // Together with removeLogo this keeps picked bytes and the removal mark from both being set.
    m_logoRemoved = false;
    refreshLogo();
}

// Changes only the page; the stored record keeps its logo until the form is saved.
void AddSchoolPage::removeLogo()
{
    if (m_saving)
        return;
    m_pickedLogo.reset();
    m_logoRemoved = true;
    refreshLogo();
}

// Locks the buttons but not the text boxes. saveSchool has read the boxes by then, so typing
// during the save does not alter what is written.
void AddSchoolPage::setSaving(bool saving)
{
    m_saving = saving;
    for (QPushButton *button : {m_logo, m_pick, m_remove, m_save})
        button->setEnabled(!saving);
    if (saving)
        m_save->setText(u"جاري الحفظ..."_s);
    else
        m_save->setText(isEditMode() ? u"حفظ التعديلات"_s : u"حفظ المدرسة"_s);
}

// Checks the input, locks the form, writes the record and closes the page after a short pause.
// Both refusals come before the lock, so the form stays usable after them.
QCoro::Task<> AddSchoolPage::saveSchool()
{
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    const QString location = m_location->text().trimmed();
    const QString note = m_note->toPlainText().trimmed();
    const QString managerName = m_managerName->text().trimmed();
    // Lower case, so that one address typed in different ways is stored the same.
    const QString managerEmail = m_managerEmail->text().trimmed().toLower();
    if (name.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب اسم المدرسة أولاً"_s);
        co_return;
    }
    // The id becomes the record's teacherId, so a school is not saved without one.
    if (m_creatorId.isEmpty()) {
        NorvoSnackBar::show(this, u"خطأ: لم يتم العثور على معرف المدرس. سجل خروج وادخل من جديد."_s);
        co_return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setSaving(true);

    // A removed logo empties both the bytes and the path; otherwise the stored pair is written
    // back unchanged.
    QString logoBase64 = m_logoRemoved ? QString() : m_storedLogo;
    QString logoPath = m_logoRemoved ? QString() : m_storedLogoPath;
    if (m_pickedLogo) {
        logoBase64 = QString::fromLatin1(m_pickedLogo->toBase64());
        // The old path belonged to the logo being replaced, so it must not stay beside the new
        // bytes.
        logoPath.clear();
    }
    const QString now = NorvoClock::isoNow();
    // These fields are written by an edit too, which empties logoUrl and sets the teacher to the
    // one the page was opened with.
    QVariantMap fields{{u"name"_s, name},
                       {u"location"_s, location},
                       {u"note"_s, note},
                       {u"logoPath"_s, logoPath},
                       {u"logoUrl"_s, QString()},
                       {u"logoBase64"_s, logoBase64},
                       {u"teacherId"_s, m_creatorId},
                       {u"teacherName"_s, m_creatorName},
                       {u"managerName"_s, managerName},
                       {u"managerEmail"_s, managerEmail},
                       {u"updatedAt"_s, now}};

    // Guards both waits below, the write and the pause before closing.
    QPointer self(this);
    const bool edit = isEditMode();
    QString failure;
    try {
        if (edit) {
            co_await NorvoDocumentStore::set(u"schools"_s, *m_schoolId, fields, true);
        } else {
            // Set only for a new school. An edit leaves them out, so the merge keeps the stored
            // manager id and creation time.
            fields.insert(u"managerId"_s, QString());
            fields.insert(u"createdAt"_s, now);
            co_await NorvoDocumentStore::add(u"schools"_s, fields);
        }
    } catch (const std::exception &e) {
        // Kept as text and shown after the check on the page, which may have been deleted during
        // the write.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // Unlocks the form with its content intact, so the save can be tried again.
        setSaving(false);
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الحفظ: "_s + failure);
        co_return;
    }
    // The form stays locked until it closes, so a second press cannot add the school twice.
    NorvoSnackBar::show(this, edit ? u"تم تعديل المدرسة والشعار بنجاح"_s : u"تمت إضافة المدرسة بنجاح"_s);
    // Leaves the message a moment on screen before the page goes. This is a second wait, so the
    // page has to be checked once more after it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(350));
    if (!self)
        co_return;
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this, true);
}
