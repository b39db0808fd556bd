/*
 * Keeps people's photos in one process-wide state of three tables under the same key: cached
 * answers, reads in flight and write counts. The method latest answers from the cache, joins a
 * running read or asks the service itself, and checks the write count before it stores what it
 * got. Uploads and deletes change the service first and, only once that has succeeded, the cache,
 * the write count and the change counter, in that order, so whoever reacts to the change meets the
 * new state. The preview reads through latest as well.
 */
#include "transport/transport_local_photo_store.h"

#include "manager/profile_photo_service.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One read in flight: every reader of that person waits for its answer.
struct PhotoStoreRead
{
    bool done = false;
    std::optional<QByteArray> value;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(std::optional<QByteArray> answer)
    {
        done = true;
        value = std::move(answer);
        // The list is taken out first, so each handle is resumed once. Resuming goes through the
        // event loop, so no waiter runs inside finish while the first reader is still on its way
        // out.
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

struct PhotoStoreReadWait
{
    // Shared ownership keeps the answer alive for late waiters after the read has left the table.
    std::shared_ptr<PhotoStoreRead> read;
    // A finished read must not suspend: its waiters have already been taken out, and a handle
    // added now would not be resumed.
    bool await_ready() const noexcept { return read->done; }
    void await_suspend(std::coroutine_handle<> waiter) { read->waiters.push_back(waiter); }
    std::optional<QByteArray> await_resume() const { return read->value; }
};

struct PhotoStoreState
{
    QHash<QString, std::optional<QByteArray>> cache; // nothing: a remembered absence
    QHash<QString, std::shared_ptr<PhotoStoreRead>> reading;
    QHash<QString, quint64> writes; // per key: uploads and deletes so far
};

PhotoStoreState &photoStore()
{
    static PhotoStoreState state;
    return state;
}

// The picker's and the cropper's files, removed once the upload no longer needs them.
struct PhotoStoreTempFiles
{
    QStringList paths;
    // Runs when the owning coroutine ends, whether by success, a cancelled dialog or an error.
    ~PhotoStoreTempFiles()
    {
        for (const QString &path : std::as_const(paths))
            QFile::remove(path);
    }
};

void photoStoreBar(const QPointer<QWidget> &context, const QString &text)
{
    if (context)
        NorvoSnackBar::show(context, text);
}

// The photo in a box of its own shape, its corners rounded.
class PhotoStorePreviewBox : public QWidget
{
public:
    PhotoStorePreviewBox(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(u"transportPhotoPreviewImage"_s);
        // The longer side becomes 420, also for smaller photos: 1200 x 800 turns into 420 x 280. A
        // very narrow photo could round to a side of 0, hence the minimum of 1 below.
        const QSize box = m_image.size().scaled(QSize(420, 420), Qt::KeepAspectRatio);
        setFixedSize(box.expandedTo(QSize(1, 1)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 18, 18);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    const QImage m_image;
};

} // namespace

QString TransportLocalPhotoStore::photoKey(const QString &kind, const QString &id)
{
    // Letter case is kept, so kinds that differ only in case have separate entries.
    return kind.trimmed() + u':' + id.trimmed();
}

TransportPhotoChanges *TransportLocalPhotoStore::changes()
{
    // Lives as long as the program: screens come and go, the counter stays.
    static auto *counter = new TransportPhotoChanges;
    return counter;
}

QCoro::Task<std::optional<QByteArray>> TransportLocalPhotoStore::latest(QString kind, QString id)
{
    kind = kind.trimmed();
    id = id.trimmed();
    if (kind.isEmpty() || id.isEmpty())
        co_return std::nullopt;
    const QString key = photoKey(kind, id);
    PhotoStoreState &state = photoStore();
    // The key is tested, not the value, because a remembered absence is nullopt too and must not
    // cause a new request.
    if (state.cache.contains(key))
        co_return state.cache.value(key);
    if (state.reading.contains(key)) {
        PhotoStoreReadWait joined;
        joined.read = state.reading.value(key);
        co_return co_await joined;
    }

    auto read = std::make_shared<PhotoStoreRead>();
    state.reading.insert(key, read);
    // Writes that end during the request raise this count, which is how the answer is later
    // recognised as outdated.
    const quint64 writesBefore = state.writes.value(key);
    std::optional<QByteArray> answer;
    bool definite = false;
    // A failure leaves definite false: this reader and those who joined get nullopt, and nothing
    // is cached.
    try {
        answer = co_await ProfilePhotoService::get(kind, id);
        definite = true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "TransportLocalPhotoStore:" << key << NorvoWidgetKit::errorText(e);
    }
    // Nothing suspends from here to finish, so no new reader can slip in between leaving this
    // table and settling the cache.
    if (state.reading.value(key) == read)
        state.reading.remove(key);
    if (state.writes.value(key) != writesBefore) {
        // An upload or a delete of this person ended meanwhile: its outcome is newer than the answer.
        const auto cached = state.cache.constFind(key);
        // After an upload the cache holds the new bytes; a delete leaves no entry, so the readers
        // get an absence that is not itself remembered.
        answer = cached != state.cache.constEnd() ? *cached : std::nullopt;
    } else if (definite) {
        state.cache.insert(key, answer);
    }
    read->finish(answer);
    co_return answer;
}

QCoro::Task<> TransportLocalPhotoStore::pickAndCrop(QWidget *context, QString id, QString kind, QString name)
{
    id = id.trimmed();
    kind = kind.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<QWidget> screen(context);
    PhotoStoreTempFiles files;
    try {
        NorvoImagePickOptions pickOptions;
        pickOptions.jpegQuality = 82;
        pickOptions.maxWidth = 1200;
        pickOptions.maxHeight = 1200;
        const std::optional<QString> picked = co_await NorvoImagePicker::pick(context, pickOptions);
        // A screen destroyed while the picker was open ends the job; a call made with a null
        // context goes on.
        if (!picked || (context && !screen))
            co_return;
        // Registered at once, so the file is removed even if cropping is cancelled or fails.
        files.paths << *picked;

        NorvoImageCropOptions options;
        options.initialRatio = 1.0;
        options.ratioLocked = false;
        options.presets = NorvoImageCropOptions::standardPresets();
        options.title = u"قص صورة السائق"_s;
        options.jpegQuality = 86;
        const std::optional<QString> cropped = co_await NorvoImageCropper::crop(context, *picked, options);
        if (!cropped || (context && !screen))
            co_return;
        files.paths << *cropped;

        QFile file(*cropped);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        // A file that cannot be opened and an empty one both arrive here as empty bytes and end in
        // the error bar below.
        if (bytes.isEmpty())
            throw NorvoError(NorvoImagePicker::invalidImageText);

        const QString jpeg = u"image/jpeg"_s;
        co_await ProfilePhotoService::upload(kind, id, bytes, jpeg);
        const QString key = photoKey(kind, id);
        PhotoStoreState &state = photoStore();
        // The screen is not tested after the upload, because the cache must follow the service
        // even if the user has left; only the bar depends on the screen. Storing the uploaded
        // bytes lets avatars that ask again be answered without a request.
        state.cache.insert(key, bytes);
        state.writes[key] += 1;
        changes()->increase();
        photoStoreBar(screen, u"تم حفظ صورة "_s + name);
    } catch (const std::exception &e) {
        photoStoreBar(screen, u"تعذر رفع الصورة: "_s + NorvoWidgetKit::errorText(e));
    }
}

QCoro::Task<> TransportLocalPhotoStore::preview(QWidget *context, QString id, QString kind, QString title)
{
    QPointer<QWidget> screen(context);
    const std::optional<QByteArray> photo = co_await latest(kind, id);
    if (context && !screen)
        co_return;
    const QImage image = photo ? QImage::fromData(*photo) : QImage();
    // Bytes that do not decode as an image are treated like a missing photo.
    if (image.isNull()) {
        photoStoreBar(screen, u"لا توجد صورة محفوظة لهذا السائق"_s);
        co_return;
    }
    QDialog *dialog = NorvoDialogs::create(screen, title, u"transportPhotoPreview"_s);
    // The cast is unchecked and relies on the dialog being created with a vertical box layout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(new PhotoStorePreviewBox(image, dialog), 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"transportPhotoPreviewClose"_s);
    close->setProperty("variant", u"text"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    row->addWidget(close);
    layout->addLayout(row);
    co_await NorvoDialogs::run(dialog);
}

QCoro::Task<> TransportLocalPhotoStore::deletePhoto(QWidget *context, QString id, QString name)
{
    id = id.trimmed();
    QPointer<QWidget> screen(context);
    const QString question = u"سيتم حذف صورة "_s + name + u" فقط."_s;
    const bool yes = co_await NorvoDialogs::confirm(context, u"حذف الصورة؟"_s, question, u"حذف"_s, u"إلغاء"_s, QIcon(),
                                                    u"transportPhotoDeleteDialog"_s);
    if (!yes || (context && !screen))
        co_return;
    try {
        const QString drivers = u"drivers"_s;
        // If this raises, the cache and the counter stay as they are and avatars keep the photo.
        co_await ProfilePhotoService::remove(drivers, id);
        const QString key = photoKey(u"drivers"_s, id);
        PhotoStoreState &state = photoStore();
        // The entry is dropped rather than replaced by an absence, so the next read asks the
        // service.
        state.cache.remove(key);
        // Without this count a read begun before the delete could put the old photo back into the
        // cache.
        state.writes[key] += 1;
        changes()->increase();
        photoStoreBar(screen, u"تم حذف الصورة"_s);
    } catch (const std::exception &e) {
        photoStoreBar(screen, u"تعذر حذف الصورة: "_s + NorvoWidgetKit::errorText(e));
    }
}
