/*
 * Lets a member delete or replace single pages of an exam period that may be spread over several
 * archive records. The view keeps its own copy of the records, flattens their images into numbered
 * rows, and hands a row's record and image index to the change it starts. A change sets the busy
 * state, writes to the archive service, and updates the local copy only after the service has
 * accepted it. endChange then redraws the rows with new indexes or shows the failure, and releases
 * the controls. Since changes wait on dialogs and the network, they check that the view still
 * exists before going on.
 */
#include "exam_questions/question_archive_manage_images_dialog.h"

#include "dovrane_theme.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_question_image_picker.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/network_photo_view.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kManageRed = 0xFFC62828;
constexpr int kManageWidth = 520;

QIcon manageTinted(const QIcon &icon, QColor colour)
{
    return QIcon(DovraneIconBadge::tintedPixmap(icon, QSizeF(22, 22), colour, 2.0));
}

// A page row's flat icon button; the tip says what it does.
QPushButton *managePageAction(const QIcon &icon, const QString &objectName, const QString &tip, QWidget *row)
{
    auto *button = new QPushButton(icon, QString(), row);
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Page edits stamp the member's own wall-clock time, without a zone, as the archive always has.
QString manageLocalNow()
{
    return NorvoClock::now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QVariantList manageImageList(const QList<QVariantMap> &images)
{
    // Each map is wrapped in its own QVariant, so the record holds an ordinary variant list under
    // "images" rather than a list of a special type.
    QVariantList list;
    list.reserve(images.size());
    for (const QVariantMap &image : images)
        list.append(image);
    return list;
}

} // namespace

QCoro::Task<bool> _QuestionArchiveManageImagesDialog::open(QWidget *context, QString academicYear,
                                                           QString periodLabel, QList<QVariantMap> records)
{
    // The answer tells only how the dialog was closed. Edits are written as they are made, so a
    // false result does not mean that the archive is unchanged.
    QDialog *dialog = NorvoDialogs::create(context, u"تعديل صور الأسئلة"_s, u"questionArchiveManageImagesDialog"_s);
    auto *view = new _QuestionArchiveManageImagesDialog(std::move(academicYear), std::move(periodLabel),
                                                        std::move(records), dialog);
    // The cast relies on the created dialog having a QVBoxLayout; a layout of another kind would
    // make this call undefined.
    static_cast<QVBoxLayout *>(dialog->layout())->addWidget(view, 1);
    // The dialog's own minimum width is fixed; the page list is wider.
    dialog->setMinimumWidth(dialog->layout()->minimumSize().width());
    // The dialog is the context of the connection, so the link ends with it. The view's yes or no
    // becomes the dialog's result, which the wait below receives.
    connect(view, &_QuestionArchiveManageImagesDialog::finished, dialog,
            [dialog](bool done) { dialog->done(done ? QDialog::Accepted : QDialog::Rejected); });
    const int answer = co_await NorvoDialogs::run(dialog);
    co_return answer == QDialog::Accepted;
}

_QuestionArchiveManageImagesDialog::_QuestionArchiveManageImagesDialog(QString academicYear, QString periodLabel,
                                                                       QList<QVariantMap> records, QWidget *parent)
    : QWidget(parent), m_academicYear(std::move(academicYear)), m_periodLabel(std::move(periodLabel))
{
    setObjectName(u"questionArchiveManageImagesView"_s);
    setLayoutDirection(Qt::RightToLeft);
    // This is the working copy from which rows are drawn and changes are built; the caller's list
    // is not touched by later edits.
    for (const QVariantMap &record : records)
        m_records.append(QVariantMap(record));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The title's second line: two lines at most, the rest cut.
    const QString period =
        NorvoWidgetKit::leftToRightIsolate(m_academicYear) + u" • "_s + m_periodLabel;
    QLabel *subtitle = NorvoWidgetKit::label(period, u"questionArchiveManageSubtitle"_s, this);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    subtitle->setMaximumHeight(2 * subtitle->fontMetrics().lineSpacing() + 2);
    // elidedText measures a single line, so the two allowed lines are given to it as one run: 2 ×
    // (520 − 8) = 1024 pixels. The 8 taken off each line leave some room for what wrapping at
    // words wastes.
    const QString elided = subtitle->fontMetrics().elidedText(period, Qt::ElideRight, 2 * (kManageWidth - 8));
    subtitle->setText(elided);
    layout->addWidget(subtitle);

    auto *content = new QWidget(this);
    content->setObjectName(u"questionArchiveManageContent"_s);
    // The height follows the screen that the dialog is on, then the primary one: 1000 available
    // pixels give 580. With no screen known it is 480.
    const QScreen *shown = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int height = shown ? int(shown->availableGeometry().height() * 0.58) : 480;
    content->setFixedSize(kManageWidth, height);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_busyBar = new QProgressBar(content);
    m_busyBar->setObjectName(u"questionArchiveManageBusy"_s);
    // Equal limits make the bar run without a percentage, as the length of a write or an upload is
    // not known.
    m_busyBar->setRange(0, 0);
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedHeight(4);
    m_busyBar->hide();
    column->addWidget(m_busyBar);

    m_statusBox = NorvoWidgetKit::label(QString(), u"questionArchiveManageStatus"_s, content);
    m_statusBox->setStyleSheet(u"QLabel { background: #F1F5F9; border: 1px solid #DCE4EE; border-radius: 10px;"
                               " padding: 8px 10px; color: #0C3152; }"_s);
    m_statusBox->hide();
    column->addWidget(m_statusBox);

    auto *list = new QWidget;
    list->setObjectName(u"questionArchiveManageList"_s);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(9);
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    layout->addWidget(content, 1);

    m_done = new QPushButton(u"تم"_s, this);
    m_done->setObjectName(u"questionArchiveManageDone"_s);
    DovraneTheme::setVariant(m_done, u"filled"_s);
    // The busy test repeats what disabling the button does, so the view does not report its end
    // while a change is still being written.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT finished(true);
    });
    // In a right-to-left layout a plain left alignment is mirrored to the right; the absolute flag
    // keeps the button on the left.
    layout->addWidget(m_done, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    // Needs m_rows, so it comes after the list has been built.
    redraw();
}

_QuestionArchiveManageImagesDialog::~_QuestionArchiveManageImagesDialog() = default;

// Keys with a leading underscore, such as the _documentId read by _pages, serve this program and
// are not part of the stored record. A record with _documentId, images and updatedAt is written
// with the last two only.
QVariantMap _QuestionArchiveManageImagesDialog::_cleanForWrite(const QVariantMap &record)
{
    QVariantMap clean;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        if (!it.key().startsWith(u'_'))
            clean.insert(it.key(), it.value());
    return clean;
}

// Flattens the records in order: two records with two and one images give the pairs (0,0), (0,1)
// and (1,0), shown as pages 1 to 3. The image index counts within what imagesOf returns, so a
// change must index that same list. The pairs hold only until m_records changes.
QList<_ManagedArchivePage> _QuestionArchiveManageImagesDialog::_pages() const
{
    QList<_ManagedArchivePage> pages;
    for (int r = 0; r < m_records.size(); ++r) {
        const QVariantMap &record = m_records.at(r);
        const QString documentId = RecordText::of(record, u"_documentId"_s).trimmed();
        const QList<QVariantMap> images = ExamQuestionArchiveService::imagesOf(record);
        for (int i = 0; i < images.size(); ++i)
            pages.append({r, i, documentId, images.at(i)});
    }
    return pages;
}

// Rows can also be drawn while a change is running; pageRow reads m_busy for those, and this loop
// reaches the ones that already exist.
void _QuestionArchiveManageImagesDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_busyBar->setVisible(busy);
    m_done->setEnabled(!busy);
    for (QPushButton *button : std::as_const(m_rowButtons))
        button->setEnabled(!busy);
}

// An empty text hides the box, so no blank frame is left above the list.
void _QuestionArchiveManageImagesDialog::setStatus(const QString &status)
{
    m_status = status;
    m_statusBox->setText(status);
    m_statusBox->setVisible(!status.isEmpty());
}

void _QuestionArchiveManageImagesDialog::redraw()
{
    NorvoWidgetKit::clearLayout(m_rows);
    // Emptied together with the layout, so that setBusy does not reach for buttons of rows that
    // are gone.
    m_rowButtons.clear();
    const QList<_ManagedArchivePage> pages = _pages();
    if (pages.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"لا توجد صفحات متبقية لهذا الامتحان"_s,
                                                     u"questionArchiveManageEmpty"_s, m_rows->parentWidget());
        empty->setStyleSheet(u"color: #6B7A8C;"_s);
        m_rows->addWidget(empty);
    }
    // The visible number runs on across records, so it is the place in the flattened list and not
    // the image's index in its record.
    for (int i = 0; i < pages.size(); ++i)
        m_rows->addWidget(pageRow(pages.at(i), i + 1));
    // Takes the height left over, which keeps a short list at the top.
    m_rows->addStretch(1);
}

QWidget *_QuestionArchiveManageImagesDialog::pageRow(const _ManagedArchivePage &page, int number)
{
    auto *row = new QFrame(m_rows->parentWidget());
    row->setObjectName(u"questionArchiveManagePage_"_s + QString::number(number));
    row->setStyleSheet(u"#%1 { background: white; border: 1px solid #E4EAF0; border-radius: 12px; }"_s.arg(
        row->objectName()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);

    auto *thumb = new NetworkPhotoView(RecordText::of(page.image, u"url"_s).trimmed(), row,
                                       u"questionArchiveManageThumb"_s);
    thumb->setFill(NetworkPhotoView::Fill::Crop);
    thumb->setZoomRange(1, 1);
    thumb->setFailureIconSide(26);
    thumb->setBackground(QColor(0xF1, 0xF5, 0xF9), 8);
    thumb->setFixedSize(62, 76);
    line->addWidget(thumb);

    QLabel *title = NorvoWidgetKit::boldLabel(u"الصفحة "_s + QString::number(number), row);
    title->setObjectName(u"questionArchiveManagePageLabel"_s);
    line->addWidget(title, 1);

    const QPointer<_QuestionArchiveManageImagesDialog> self(this);
    QPushButton *replace = managePageAction(
        manageTinted(style()->standardIcon(QStyle::SP_BrowserReload), QColor(DovraneTheme::navy)),
        u"questionArchiveManageReplace"_s, u"استبدال الصورة"_s, row);
    // The handler keeps its own copy of the page, and the coroutine takes it by value. The redraw
    // at the end of a change may therefore remove this row without pulling data from under the
    // running flow.
    connect(replace, &QPushButton::clicked, this, [self, page] {
        if (self)
            QCoro::connect(self->_replacePage(page), self.data(), [] {});
    });
    line->addWidget(replace);

    QPushButton *remove =
        managePageAction(manageTinted(style()->standardIcon(QStyle::SP_TrashIcon), QColor(kManageRed)),
                         u"questionArchiveManageDelete"_s, u"حذف الصفحة"_s, row);
    connect(remove, &QPushButton::clicked, this, [self, page] {
        if (self)
            QCoro::connect(self->_deletePage(page), self.data(), [] {});
    });
    line->addWidget(remove);

    // The redraw after a successful change happens while m_busy is still set, so new buttons start
    // disabled and are released by the setBusy call that follows.
    replace->setEnabled(!m_busy);
    remove->setEnabled(!m_busy);
    m_rowButtons << replace << remove;
    return row;
}

QCoro::Task<bool> _QuestionArchiveManageImagesDialog::_confirm()
{
    QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, u"questionArchiveManageConfirmCancel"_s},
        {u"حذف الصفحة"_s, true, manageTinted(style()->standardIcon(QStyle::SP_TrashIcon), Qt::white), true, true,
         u"questionArchiveManageConfirmDelete"_s},
    };
    const QVariant answer =
        co_await NorvoDialogs::ask(this, u"حذف الصفحة"_s, u"سيتم حذف هذه الصفحة من أرشيف الامتحان. هل تريد المتابعة؟"_s,
                                   std::move(buttons), u"questionArchiveManageConfirmDialog"_s);
    // Only a boolean true counts as consent; an answer of another type, such as an empty variant,
    // is taken as a no and nothing is deleted.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// Not a coroutine itself: it starts the deletion and passes the running task to announced, which
// reports the end.
QCoro::Task<> _QuestionArchiveManageImagesDialog::_deletePage(_ManagedArchivePage page)
{
    return announced(deleteAndTell(std::move(page)));
}

QCoro::Task<> _QuestionArchiveManageImagesDialog::_replacePage(_ManagedArchivePage page)
{
    return announced(replaceAndTell(std::move(page)));
}

// Shared by both kinds of change, so changeFinished also follows a cancelled or failed one. It is
// left out only when the view has gone in the meantime.
QCoro::Task<> _QuestionArchiveManageImagesDialog::announced(QCoro::Task<> change)
{
    QPointer self(this);
    co_await std::move(change);
    if (self)
        Q_EMIT changeFinished();
}

QCoro::Task<> _QuestionArchiveManageImagesDialog::deleteAndTell(_ManagedArchivePage page)
{
    QPointer self(this);
    // Tested again after the question below, because another change may have started while the
    // confirmation was open.
    if (m_busy)
        co_return;
    const bool confirmed = co_await _confirm();
    if (!self || !confirmed || m_busy)
        co_return;
    setBusy(true);
    setStatus(u"جاري حذف الصفحة..."_s);

    QString failure;
    bool failed = false;
    try {
        // The indexes come from the row that was clicked. One that no longer fits the list ends in
        // a message instead of reaching outside it.
        if (page.recordIndex < 0 || page.recordIndex >= m_records.size())
            throw NorvoError(u"الصورة لم تعد موجودة"_s);
        // The removal is made on a copy, so a failed write leaves m_records and the visible rows
        // as they were.
        QVariantMap copy = m_records.at(page.recordIndex);
        QList<QVariantMap> images = ExamQuestionArchiveService::imagesOf(copy);
        if (page.imageIndex < 0 || page.imageIndex >= images.size())
            throw NorvoError(u"الصورة لم تعد موجودة"_s);
        images.removeAt(page.imageIndex);
        const int recordIndex = page.recordIndex;
        // Taking the last image deletes the whole document, so no record without pages is left
        // behind. A record with three images is rewritten with two; one with a single image is
        // removed.
        if (images.isEmpty()) {
            auto removal = ExamQuestionArchiveService::deleteDocument(page.documentId);
            co_await std::move(removal);
            if (!self)
                co_return;
            // Later records move down by one, so the old index 1 becomes 0. Row indexes from
            // before are then out of date, which the redraw in endChange puts right.
            m_records.removeAt(recordIndex);
        } else {
            // A rewrite under a blank id would file a stray record instead of changing this one.
            if (page.documentId.isEmpty())
                throw NorvoError(u"معرّف الأرشيف غير صالح"_s);
            auto write = writeImages(recordIndex, page.documentId, copy, images);
            co_await std::move(write);
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        failed = true;
    }
    if (!self)
        co_return;
    // After a success m_records already lacks the page, so an empty list here means that the last
    // page of the period has gone and the text says so.
    const QString done = _pages().isEmpty() ? u"تم حذف كل صفحات هذا السجل"_s : u"تم حذف الصفحة"_s;
    endChange(failed, failure, u"تعذر حذف الصفحة: "_s, done);
}

QCoro::Task<> _QuestionArchiveManageImagesDialog::replaceAndTell(_ManagedArchivePage page)
{
    QPointer self(this);
    if (m_busy)
        co_return;
    const QString path = ExamQuestionImagePicker::pickOne(this);
    // The view may have closed or another change may have begun while the picker was open. Without
    // a path the flow ends silently, before the busy state is set.
    if (!self || path.isEmpty() || m_busy)
        co_return;
    setBusy(true);
    setStatus(u"ضغط ورفع الصورة البديلة..."_s);

    QString failure;
    bool failed = false;
    try {
        // Checked before the upload, so that a picture is never sent for a record it cannot reach.
        if (page.documentId.isEmpty())
            throw NorvoError(u"معرّف الأرشيف غير صالح"_s);
        auto upload = ExamQuestionArchiveService::uploadImage(path);
        const ExamQuestionArchiveImage uploaded = co_await std::move(upload);
        if (!self)
            co_return;
        // The indexes are checked after the upload, right where they are used and with no wait in
        // between, so they are tested against the list as it stands at that moment.
        if (page.recordIndex < 0 || page.recordIndex >= m_records.size())
            throw NorvoError(u"الصورة لم تعد موجودة في الأرشيف"_s);
        QVariantMap copy = m_records.at(page.recordIndex);
        QList<QVariantMap> images = ExamQuestionArchiveService::imagesOf(copy);
        if (page.imageIndex < 0 || page.imageIndex >= images.size())
            throw NorvoError(u"الصورة لم تعد موجودة في الأرشيف"_s);
        // Only this entry changes; the order and number of pages stay the same, so the new picture
        // keeps the page number of the old one.
        images[page.imageIndex] = uploaded.toMap();
        auto write = writeImages(page.recordIndex, page.documentId, copy, images);
        co_await std::move(write);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        failed = true;
    }
    if (!self)
        co_return;
    endChange(failed, failure, u"تعذر تعديل الصورة: "_s, u"تم استبدال الصفحة بنجاح"_s);
}

QCoro::Task<> _QuestionArchiveManageImagesDialog::writeImages(int recordIndex, QString documentId, QVariantMap record,
                                                               QList<QVariantMap> images)
{
    // Both changes end here when a record keeps at least one image. The new list and time stamp go
    // into the record passed by value, and an exception from the service passes to the caller
    // before the local list is touched.
    QPointer self(this);
    record.insert(u"images"_s, manageImageList(images));
    record.insert(u"updatedAt"_s, manageLocalNow());
    auto write = ExamQuestionArchiveService::create(_cleanForWrite(record), documentId);
    co_await std::move(write);
    // The full record is kept, including the underscore keys that were left out of the write; the
    // next change to this record needs its _documentId.
    if (self)
        m_records[recordIndex] = record;
}

void _QuestionArchiveManageImagesDialog::endChange(bool failed, const QString &failure, const QString &failedLead,
                                                    const QString &doneText)
{
    // A failed change has not altered m_records, so the rows need no redraw, and the message names
    // the action before its cause.
    if (failed) {
        qDebug().noquote() << "_QuestionArchiveManageImagesDialog:" << failure;
        setStatus(failedLead + failure);
    } else {
        redraw();
        setStatus(doneText);
    }
    // Comes last, after any redraw, so that the new row buttons are enabled along with the done
    // button.
    setBusy(false);
}
