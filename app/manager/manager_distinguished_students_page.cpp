/*
 * Keeps one school's roll of distinguished students on screen and lets the manager add or delete
 * entries. The page subscribes to a stream in its constructor, and an arriving list replaces the
 * stored records and rebuilds the cards, so adding and deleting just call the service and leave
 * the redraw to the stream. Adding runs a modal form that gathers the text fields and a cropped
 * photo file before its save step sends them off. Coroutines that belong to a widget hold a
 * QPointer to it and test it after waiting, because the widget may be destroyed meanwhile.
 */
#include "manager/manager_distinguished_students_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_notice.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The red goes to the delete button and the pale blue behind the average; the last two paint the
// circle and person icon of a row that has no photo to draw.
const QColor kHonourRollRed(0xC6, 0x28, 0x28);
const QColor kHonourRollPill(0xE8, 0xF1, 0xFA);
const QColor kHonourRollPlaceholder(0xEE, 0xF2, 0xF6);
const QColor kHonourRollIcon(0x90, 0xA4, 0xB4);
// Room below the last card for the floating button.
constexpr int kHonourRollButtonRoom = 96;

// A small progress ring: three quarters of a circle.
QIcon honourRollProgressIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 90 degrees (the top) and sweeps 270 to end at three o'clock, leaving the upper
    // right quarter open. The 8 pixel inset keeps the 5 pixel pen inside the pixmap.
    painter.drawArc(QRectF(8, 8, 32, 32), 90 * 16, 270 * 16);
    // Ending the painter releases the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

// A crop frame: two overlapping corners.
QIcon honourRollCropIcon(const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // This corner runs down and then right, the next one right and then down. They cross at (14,
    // 14) and (34, 34), which encloses a 20 pixel square with 10 pixel tails outside it.
    painter.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(14, 34), QPointF(44, 34)}));
    painter.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(34, 14), QPointF(34, 44)}));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// --- the screen -------------------------------------------------------------------------------

ManagerDistinguishedStudentsPage::ManagerDistinguishedStudentsPage(QString schoolId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId))
{
    setObjectName(u"managerDistinguishedStudentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"طلابنا المتميزون"_s, u"distinguishedStudents"_s);
    // The call also fills m_list, the layout that the notices and cards go into, so it must come
    // before the first showBodyText().
    auto *scroll = DovraneScrollList::column(u"distinguishedStudentsList"_s,
                                             QMargins(16, 8, 16, kHonourRollButtonRoom), 12, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    // The button belongs to no layout. It is created after the background so that it stacks above
    // it, and placeAddButton() has to position it by hand.
    m_add = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white), u"إضافة"_s, this);
    m_add->setObjectName(u"distinguishedStudentsAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(48);
    // The task starts running as soon as _addStudent() is called. The completion callback is empty
    // because the outcome is reported through addFinished.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_addStudent(), this, [] {}); });
    placeAddButton();

    // The loading notice goes in before the stream is watched, so that the first list or error
    // replaces it and not the other way round.
    showBodyText(QString(), u"distinguishedStudentsLoading"_s);
    // Held as a member so that the stream stays alive as long as the page does.
    m_stream = DistinguishedStudentsService::watch(m_schoolId);
    connect(m_stream.data(), &DistinguishedStudentsStream::students, this,
            [this](const QList<DistinguishedStudent> &students) { showStudents(students); });
    // The records are dropped along with the cards, which keeps shownStudents() true to the
    // screen. The connection stays in place, so a later list replaces the error text.
    connect(m_stream.data(), &DistinguishedStudentsStream::error, this, [this](const QString &message) {
        m_students.clear();
        showBodyText(u"تعذر تحميل الطلاب: "_s + message, u"distinguishedStudentsError"_s);
        emit bodyShown();
    });
}

ManagerDistinguishedStudentsPage::~ManagerDistinguishedStudentsPage() = default;

// No layout moves the button, so its place is worked out again for each new page size.
void ManagerDistinguishedStudentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// At the bottom of the screen's end side (the left, right to left), above the list.
void ManagerDistinguishedStudentsPage::placeAddButton()
{
    // The height of 48 equals the button's minimum height and is half of the list's 96 pixel
    // bottom margin, so the last card can be scrolled clear of the button.
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(112, 48));
}

// Serves the loading, empty and error states, each under its own object name. It does not emit
// bodyShown; callers that change the state do that once they are done.
void ManagerDistinguishedStudentsPage::showBodyText(const QString &text, const QString &name)
{
    DovraneListNotice::show(m_list, text, name);
}

// Rebuilds the whole body from the given list without comparing it with the previous one. Each
// card gets a new StudentImage, which requests its photo again.
void ManagerDistinguishedStudentsPage::showStudents(const QList<DistinguishedStudent> &students)
{
    // Stored before anything is drawn, so a listener of bodyShown reads the records that match the
    // cards.
    m_students = students;
    if (students.isEmpty()) {
        showBodyText(u"لا يوجد طلاب متميزون بعد.\nاضغط إضافة لإضافة أول طالب."_s, u"distinguishedStudentsEmpty"_s);
    } else {
        NorvoWidgetKit::clearLayout(m_list);
        for (const DistinguishedStudent &student : students)
            m_list->addWidget(studentCard(student));
        // The stretch takes up the spare height, which keeps a short list packed at the top.
        m_list->addStretch(1);
    }
    emit bodyShown();
}

// Returns a card without a parent; adding it to m_list gives it one. Everything shown is read from
// the record now, so a changed record appears only through a rebuild.
QWidget *ManagerDistinguishedStudentsPage::studentCard(const DistinguishedStudent &student)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *image = new StudentImage(student.imageId, 86, content);
    image->setObjectName(u"distinguishedStudentImage"_s);
    row->addWidget(image, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *name = NorvoWidgetKit::boldLabel(student.studentName, content, 1.15);
    name->setObjectName(u"distinguishedStudentName"_s);
    name->setWordWrap(true);
    texts->addWidget(name);
    // A year below 1 counts as not given and its line is left out. The add form accepts only 2000
    // to 2100, so this concerns records that did not come from it.
    if (student.graduationYear >= 1) {
        texts->addWidget(NorvoWidgetKit::label(u"سنة التخرج: "_s + QString::number(student.graduationYear),
                                               u"distinguishedStudentYear"_s, content));
    }
    // Two decimals are kept even for whole values: 95 shows as "95.00%" and 99.98 as "99.98%".
    auto *average = new QLabel(QString::number(student.average, 'f', 2) + u'%', content);
    average->setObjectName(u"distinguishedStudentAverage"_s);
    average->setTextFormat(Qt::PlainText);
    // Overrides the page's right-to-left direction, so that the percent sign stays to the right of
    // the digits.
    average->setLayoutDirection(Qt::LeftToRight);
    average->setFont(NorvoWidgetKit::bold(average->font()));
    average->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: 12px; padding: 4px 12px; }"_s
                               .arg(kHonourRollPill.name(), QColor(DovraneTheme::navy).name()));
    // The stretch holds the label at its natural width; without it the rounded background would
    // run across the whole column.
    auto *pillRow = new QHBoxLayout;
    pillRow->addWidget(average);
    pillRow->addStretch(1);
    texts->addLayout(pillRow);
    row->addLayout(texts, 1);

    auto *remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), content);
    remove->setObjectName(u"distinguishedStudentDelete"_s);
    remove->setToolTip(u"حذف"_s);
    remove->setCursor(Qt::PointingHandCursor);
    DovraneTheme::setVariant(remove, u"text"_s);
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, kHonourRollRed);
    remove->setPalette(red);
    // The record is captured by value because the reference points into a list that the next
    // stream update replaces, while the button may be clicked long after this method returns.
    connect(remove, &QPushButton::clicked, this,
            [this, student] { QCoro::connect(_deleteStudent(student), this, [] {}); });
    row->addWidget(remove, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12));
    card->setObjectName(u"distinguishedStudent-"_s + student.id);
    return card;
}

// Waits for the add dialog and then confirms a success. It inserts no card itself. addFinished is
// emitted after a cancel too, with false, unless the page has gone in the meantime.
QCoro::Task<> ManagerDistinguishedStudentsPage::_addStudent()
{
    QPointer self(this);
    const bool added = co_await AddDistinguishedStudentDialog::run(this, m_schoolId);
    if (!self)
        co_return;
    if (added)
        NorvoSnackBar::show(this, u"تمت إضافة الطالب المتميز"_s, 4000);
    emit addFinished(added);
}

// Asks for confirmation, then removes the record through the service. The student is taken by
// value so that the coroutine owns a copy that lasts across both waits.
QCoro::Task<> ManagerDistinguishedStudentsPage::_deleteStudent(DistinguishedStudent student)
{
    QPointer self(this);
    QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, u"distinguishedStudentDeleteCancel"_s},
        {u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true, u"distinguishedStudentDeleteConfirm"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(
        this, u"حذف الطالب المتميز"_s, u"حذف "_s + student.studentName + u" من طلابنا المتميزين؟"_s,
        std::move(buttons), u"distinguishedStudentDeleteDialog"_s);
    if (!self)
        co_return;
    // An invalid QVariant converts to false, so an answer without a value counts as a cancel.
    // deleteFinished is still emitted, since a listener waits for the end of the attempt and not
    // for a removal.
    if (!answer.toBool()) {
        emit deleteFinished();
        co_return;
    }
    // The error text is carried out of the handler so that one check of self covers both success
    // and failure before the page is used again.
    QString failure;
    try {
        co_await DistinguishedStudentsService::remove(student);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerDistinguishedStudentsPage:" << failure;
    }
    if (!self)
        co_return;
    // A removed row leaves the list through the stream.
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"تعذر الحذف: "_s + failure);
    // Reached after a success as well as a failure, and in the latter case after the message was
    // shown.
    emit deleteFinished();
}

// --- the add dialog ---------------------------------------------------------------------------

QCoro::Task<bool> AddDistinguishedStudentDialog::run(QWidget *context, QString schoolId)
{
    QDialog *dialog = NorvoDialogs::create(context, u"إضافة طالب متميز"_s, u"addDistinguishedStudentDialog"_s);
    NorvoDialogs::setDismissible(dialog, false); // what was typed is not lost to a stray key
    // The form is a child of the dialog, so it lives no longer than the dialog does.
    auto *content = new AddDistinguishedStudentDialog(std::move(schoolId), dialog);
    // The unchecked cast relies on NorvoDialogs::create() giving the dialog a QVBoxLayout; another
    // layout type there would make this call undefined.
    static_cast<QVBoxLayout *>(dialog->layout())->addWidget(content);
    const int answer = co_await NorvoDialogs::run(dialog);
    // Accepted is passed to done() only by _save() after the service has finished, so true means
    // that the student was stored.
    co_return answer == QDialog::Accepted;
}

// Builds the form from top to bottom in one column, links the fields for the Enter key, and
// finishes with refresh(), which gives the photo button its text.
AddDistinguishedStudentDialog::AddDistinguishedStudentDialog(QString schoolId, QDialog *dialog)
    : QWidget(dialog), m_schoolId(std::move(schoolId)), m_dialog(dialog)
{
    setObjectName(u"addDistinguishedStudent"_s);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Adds only the caption to the column and returns the box unplaced, because the average box
    // has to share a row with its percent sign.
    const auto field = [this, column](const QString &label, const QString &hint, const QString &name,
                                      Qt::InputMethodHints hints) {
        auto *box = new QLineEdit(this);
        box->setObjectName(name);
        box->setPlaceholderText(hint);
        // Hints only influence an on-screen keyboard and do not restrict what can be typed, so
        // _save() still parses and checks the text.
        box->setInputMethodHints(hints);
        NorvoWidgetKit::setUpTextBox(box);
        column->addWidget(NorvoWidgetKit::fieldLabel(label, box, this));
        return box;
    };
    m_name = field(u"اسم الطالب الكامل"_s, QString(), u"distinguishedStudentNameField"_s, Qt::ImhNone);
    column->addWidget(m_name);
    m_average = field(u"المعدل"_s, u"مثال: 99.98"_s, u"distinguishedStudentAverageField"_s,
                      Qt::ImhFormattedNumbersOnly);
    auto *averageRow = new QHBoxLayout;
    averageRow->setSpacing(6);
    averageRow->addWidget(m_average, 1);
    auto *percent = new QLabel(u"%"_s, this);
    percent->setObjectName(u"distinguishedStudentAverageSuffix"_s);
    averageRow->addWidget(percent);
    column->addLayout(averageRow);
    m_year = field(u"سنة التخرج"_s, u"مثال: 2026"_s, u"distinguishedStudentYearField"_s, Qt::ImhDigitsOnly);
    column->addWidget(m_year);
    // The keyboard's action moves on to the next field; on the last it only ends the typing.
    connect(m_name, &QLineEdit::returnPressed, m_average, [this] { m_average->setFocus(); });
    connect(m_average, &QLineEdit::returnPressed, m_year, [this] { m_year->setFocus(); });
    connect(m_year, &QLineEdit::returnPressed, m_year, [this] { m_year->clearFocus(); });

    column->addSpacing(4);
    m_photo = new QPushButton(honourRollCropIcon(QColor(DovraneTheme::navy)), QString(), this);
    m_photo->setObjectName(u"distinguishedStudentPhoto"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // would then press one. Turning this off on all three buttons leaves Enter to the focus chain
    // above.
    m_photo->setAutoDefault(false);
    m_photo->setMinimumHeight(44);
    m_photo->setCursor(Qt::PointingHandCursor);
    m_photo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_photo, &QPushButton::clicked, this, [this] { QCoro::connect(_pickAndCropImage(), this, [] {}); });
    column->addWidget(m_photo);
    column->addWidget(NorvoWidgetKit::label(u"بعد اختيار الصورة حرّكها وكبّرها داخل الدائرة حتى تضبط الوجه."_s,
                                            u"distinguishedStudentPhotoNote"_s, this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_cancel->setObjectName(u"distinguishedStudentCancel"_s);
    m_cancel->setAutoDefault(false);
    DovraneTheme::setVariant(m_cancel, u"text"_s);
    m_confirm = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white), u"إضافة"_s, this);
    m_confirm->setObjectName(u"distinguishedStudentSave"_s);
    m_confirm->setAutoDefault(false);
    DovraneTheme::setVariant(m_confirm, u"filled"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addSpacing(6);
    column->addLayout(buttons);
    // The flag is tested besides disabling the button, so the dialog cannot be closed from here
    // while a save is running.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            m_dialog->done(QDialog::Rejected);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    // Has to come last, because it writes to all three buttons.
    refresh();
}

// The dialog's bars go to the screen under it, where the honour roll's other messages show.
QWidget *AddDistinguishedStudentDialog::barContext() const
{
    return m_dialog->parentWidget() ? m_dialog->parentWidget() : m_dialog;
}

// Derives the buttons' texts, icon and enabled state from m_imageFile and m_saving, so it must be
// called after either changes. The text fields stay editable; _save() has already copied their
// values when it sets the flag.
void AddDistinguishedStudentDialog::refresh()
{
    m_photo->setText(m_imageFile.isEmpty() ? u"اختيار وضبط حدود الصورة"_s : u"تم ضبط الصورة ✓  تغيير"_s);
    m_photo->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_confirm->setEnabled(!m_saving);
    m_confirm->setText(m_saving ? u"جاري الحفظ..."_s : u"إضافة"_s);
    m_confirm->setIcon(m_saving ? honourRollProgressIcon() : DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white));
}

// Runs the picker and then the cropper, and stores the result only if both complete. A cancel or
// an error at either step leaves m_imageFile as it was.
QCoro::Task<> AddDistinguishedStudentDialog::_pickAndCropImage()
{
    QPointer self(this);
    // The dialog is this widget's parent, so while self is set the pointer is still good for
    // opening the cropper after the first wait.
    QWidget *window = m_dialog;
    try {
        NorvoImagePickOptions pickOptions;
        pickOptions.jpegQuality = 95;
        pickOptions.maxWidth = 2000;
        const std::optional<QString> picked = co_await NorvoImagePicker::pick(window, pickOptions);
        // A vanished widget and a cancelled pick both end here, but only a living widget may emit.
        if (!self || !picked) {
            if (self)
                emit pickFinished();
            co_return;
        }
        // The guide is round while the locked 1:1 ratio keeps the saved crop square. The circle
        // itself is cut later, when StudentImage paints.
        NorvoImageCropOptions cropOptions;
        cropOptions.initialRatio = 1.0;
        cropOptions.ratioLocked = true;
        cropOptions.circularGuide = true;
        cropOptions.title = u"ضبط صورة الطالب"_s;
        cropOptions.jpegQuality = 90;
        const std::optional<QString> cropped = co_await NorvoImageCropper::crop(window, *picked, cropOptions);
        if (!self)
            co_return;
        // A cancelled crop keeps the earlier choice.
        if (cropped) {
            m_imageFile = *cropped;
            refresh();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(barContext(), NorvoWidgetKit::errorText(e));
    }
    emit pickFinished();
}

QCoro::Task<> AddDistinguishedStudentDialog::_save()
{
    // A second click is ignored while a save runs. The body runs without a break from here to the
    // first wait, so the flag is set before another click can be handled.
    if (m_saving)
        co_return;
    QPointer self(this);
    bool averageOk = false;
    const double average = m_average->text().trimmed().replace(u',', u'.').toDouble(&averageOk);
    bool yearOk = false;
    const int year = m_year->text().trimmed().toInt(&yearOk);
    const QString name = m_name->text();
    // Both ranges include their ends, so 0, 100, 2000 and 2100 pass. The average is tested as a
    // negated range because "nan" parses as a number, yet fails both comparisons and is refused
    // this way.
    if (name.trimmed().isEmpty() || !averageOk || !(average >= 0 && average <= 100) || !yearOk || year < 2000
        || year > 2100 || m_imageFile.isEmpty()) {
        NorvoSnackBar::show(barContext(), u"أدخل الاسم والمعدل وسنة التخرج واختر صورة الطالب"_s);
        emit saveFinished();
        co_return;
    }

    m_saving = true;
    refresh();
    QString failure;
    try {
        co_await DistinguishedStudentsService::add(m_schoolId, name, average, year, m_imageFile);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "AddDistinguishedStudentDialog:" << failure;
    }
    if (!self)
        co_return;
    // m_saving stays true on success, so the buttons remain disabled while the dialog closes.
    // saveFinished goes out before done(), since closing resumes run() and this widget may not
    // last beyond that.
    if (failure.isEmpty()) {
        emit saveFinished();
        m_dialog->done(QDialog::Accepted);
        co_return;
    }
    // The flag is cleared before refresh() so that the buttons come back to life. The typed text
    // and the chosen photo are kept for another try.
    m_saving = false;
    refresh();
    NorvoSnackBar::show(barContext(), u"تعذر الإضافة: "_s + failure);
    emit saveFinished();
}

// --- a row's photo ----------------------------------------------------------------------------

StudentImage::StudentImage(QString imageId, int size, QWidget *parent)
    : QWidget(parent), m_imageId(std::move(imageId)), m_size(size)
{
    setFixedSize(m_size, m_size);
    // Starts the request at once; load() runs inside the constructor up to its first suspension,
    // so the members it reads must already be set.
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> StudentImage::load()
{
    QPointer self(this);
    // Stays null if the service returns nothing, the bytes cannot be decoded or the request
    // throws, so these outcomes need no separate flag.
    QPixmap photo;
    try {
        const std::optional<QByteArray> bytes = co_await DistinguishedStudentsService::loadImage(m_imageId);
        if (bytes)
            photo.loadFromData(*bytes);
    } catch (const std::exception &e) {
        qDebug().noquote() << "StudentImage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_photo = photo;
    // Cleared on failure as well, and loaded() follows in both cases; hasPhoto() tells them apart.
    m_loading = false;
    update();
    emit loaded();
}

void StudentImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half pixel inset keeps the smoothed edge inside the widget: at size 86 the circle spans
    // 0.5 to 85.5.
    const QRectF circle(0.5, 0.5, m_size - 1.0, m_size - 1.0);
    if (m_photo.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kHonourRollPlaceholder);
        painter.drawEllipse(circle);
        const qreal side = m_size * 0.5;
        const QRectF iconBox(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.drawPixmap(iconBox.toRect(),
                           DovraneIconBadge::tintedPixmap(TransportNumberedPhotoAvatar::personIcon(), iconBox.size(),
                                                          kHonourRollIcon, devicePixelRatioF()));
        return;
    }
    const qreal ring = 2.0;
    // With a ring of 2 the photo's circle starts at 2.5. The ring is stroked along a line inset by
    // 1, so it covers 0.5 to 2.5 and meets the photo without a gap.
    const QRectF inner = circle.adjusted(ring, ring, -ring, -ring);
    // Cover: the photo's centre square (or the largest centred box of the circle's shape) fills it.
    const QSizeF source = m_photo.size() / m_photo.devicePixelRatio();
    // The larger ratio makes the photo cover the circle. For an 81 pixel circle and a 400 by 600
    // photo the ratios are 0.2025 and 0.135; 0.2025 gives 81 by 121.5, and 20.25 is cut off at the
    // top and at the bottom.
    const qreal scale = std::max(inner.width() / source.width(), inner.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF target(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    QPainterPath clip;
    clip.addEllipse(inner);
    // The clip is limited to the photo; if it were still set, it would cut away the ring, which
    // lies outside the inner circle.
    painter.save();
    painter.setClipPath(clip);
    // The source rectangle is measured in the pixmap's own pixels, so it uses the full size
    // without dividing by the device pixel ratio.
    painter.drawPixmap(target, m_photo, QRectF(QPointF(0, 0), m_photo.size()));
    painter.restore();
    painter.setPen(QPen(QColor(DovraneTheme::gold), ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}
