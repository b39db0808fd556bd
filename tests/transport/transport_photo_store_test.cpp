// The run-long photo store and the photo avatars against the stand-in, signed in as real roles:
// requests per person, remembered absences, uploads seen everywhere, and the pick, preview and
// delete flows with the picker's and cropper's test answers.
#include "manager/profile_photo_service.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_local_photo_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QBuffer>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPhotoFunction = u"/functions/v1/profile-photo"_s;

QByteArray photoStoreJpeg(QRgb colour, QSize size = {32, 32})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A person's id no earlier case of this run has used: the store keeps what it learnt for the run.
QString freshPersonId(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void photoStoreTap(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

class PhotoStoreTest : public UiTest
{
public:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(files.isValid());
        m_driverUid = seedAccount(u"store.driver"_s, kPassword,
                                  QJsonObject{{u"role"_s, u"driver"_s}, {u"driverId"_s, u"d-own"_s}, {u"schoolId"_s, u"s1"_s}});
        seedAccount(u"store.driver2"_s, kPassword,
                    QJsonObject{{u"role"_s, u"driver"_s}, {u"driverId"_s, u"d-other"_s}, {u"schoolId"_s, u"s1"_s}});
        seedAccount(u"store.student"_s, kPassword,
                    QJsonObject{{u"role"_s, u"student"_s}, {u"studentId"_s, u"st-own"_s}, {u"schoolId"_s, u"s1"_s}});
        // The manager of the school of every person below reads and changes all their photos.
        seedAccount(u"store.manager"_s, kPassword, QJsonObject{{u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}});
        signInAs(u"store.manager"_s, kPassword);

        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        new QHBoxLayout(window.get());
        window->show();
    }
    void TearDown() override
    {
        NorvoImagePicker::setFileChooser({});
        NorvoImageCropper::setCropChooser({});
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiTest::TearDown();
    }

    void signInAsPerson(const QString &username) { signInAs(username, kPassword); }

    // A new person of school s1 with the record the photo function finds it by.
    static QString freshPerson(const QString &kind)
    {
        const QString id = freshPersonId(kind.left(2).toLatin1().constData());
        if (kind == u"students"_s)
            StandIn::seedDocument(kind, id, {{u"schoolId"_s, u"s1"_s}});
        else if (kind == u"drivers"_s)
            StandIn::seedDocument(u"transport_drivers"_s, id, {{u"driverId"_s, id}, {u"schoolId"_s, u"s1"_s}});
        else if (kind == u"contractors"_s)
            StandIn::seedDocument(u"transport_contractors"_s, id, {{u"schoolId"_s, u"s1"_s}});
        else if (kind == u"teachers"_s)
            StandIn::seedDocument(u"users"_s, id, {{u"role"_s, u"teacher"_s}, {u"schoolId"_s, u"s1"_s}});
        return id;
    }

    // The stand-in's profile-photo calls, counted through its fault injection: `armRequestMeter`
    // makes the next calls fail with 503; `requestsSinceArmed` probes until those failures are
    // used up and tells how many calls took one (the probes' own excluded).
    void armRequestMeter(int budget = 20)
    {
        m_budget = budget;
        StandIn::failNext(kPhotoFunction, budget, 503, "POST");
    }
    int requestsSinceArmed()
    {
        const QByteArray token =
            StandIn::signIn(email(u"store.driver"_s), kPassword).value(u"access_token"_s).toString().toUtf8();
        int left = 0;
        while (left < m_budget) {
            const auto r = StandIn::postJson(kPhotoFunction, QJsonObject{{u"action"_s, u"get"_s}, {u"kind"_s, u"drivers"_s},
                                                                         {u"id"_s, u"probe"_s}, {u"variant"_s, u"profile"_s}},
                                             token);
            if (r.status != 503)
                break;
            ++left;
        }
        return m_budget - left;
    }

    // A photo put at the stand-in behind the store's back.
    void storeAtStandIn(const QString &kind, const QString &id, const QByteArray &bytes)
    {
        wait(ProfilePhotoService::upload(kind, id, bytes, u"image/jpeg"_s));
    }
    std::optional<QByteArray> atStandIn(const QString &kind, const QString &id)
    {
        return wait(ProfilePhotoService::get(kind, id));
    }
    static std::optional<QByteArray> latest(const QString &kind, const QString &id)
    {
        return wait(TransportLocalPhotoStore::latest(kind, id));
    }

    template <typename A = TransportLocalPhotoAvatar, typename... Rest>
    A *showAvatar(Rest &&...args)
    {
        auto *avatar = new A(std::forward<Rest>(args)...);
        bool loaded = false;
        const auto connection =
            QObject::connect(avatar, &TransportLocalPhotoAvatar::photoLoaded, avatar, [&loaded] { loaded = true; });
        window->layout()->addWidget(avatar);
        avatar->show();
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        QObject::disconnect(connection);
        return avatar;
    }
    TransportLocalPhotoAvatar *showPerson(const QString &kind, const QString &id, bool allowPick = false,
                                          std::function<void()> onTap = {})
    {
        return showAvatar(kind, id, u"سالم"_s, TransportNumberedPhotoAvatar::personIcon(), 24.0, allowPick,
                          std::move(onTap));
    }

    // The picker hands out a test image; the cropper answers the frame (or cancels).
    QString chooseImage(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(0xFF2E7D32);
        const QString path = files.filePath(QUuid::createUuid().toString(QUuid::Id128) + u".png"_s);
        EXPECT_TRUE(image.save(path));
        NorvoImagePicker::setFileChooser([path](QWidget *) { return path; });
        return path;
    }
    void answerCrop(std::optional<QRect> frame)
    {
        NorvoImageCropper::setCropChooser([this, frame](QWidget *, const QImage &image, const NorvoImageCropOptions &o) {
            cropSeen = image.size();
            cropOptions = o;
            ++cropCalls;
            return frame;
        });
    }
    void runPick(TransportLocalPhotoAvatar *avatar)
    {
        wait(TransportLocalPhotoStore::pickAndCrop(avatar, avatar->personId(), avatar->kind(), avatar->fullName()));
    }
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    static inline const QString kPassword = u"store-pass-1"_s;
    QTemporaryDir files;
    std::unique_ptr<QWidget> window;
    QString m_driverUid;
    int m_budget = 0;
    QSize cropSeen;
    NorvoImageCropOptions cropOptions;
    int cropCalls = 0;
};

TEST_F(PhotoStoreTest, OverlappingFirstReadsShareOneRequestAndAFailedOneKeepsNothing)
{
    const QString id = freshPerson(u"students"_s);
    const QByteArray photo = photoStoreJpeg(0xFF3366CC);
    storeAtStandIn(u"students"_s, id, photo);

    // Three reads and two avatars before any answer: one request, which fails.
    armRequestMeter();
    int answered = 0;
    std::vector<std::optional<QByteArray>> answers(3, QByteArray("unset"));
    for (int i = 0; i < 3; ++i)
        QCoro::connect(TransportLocalPhotoStore::latest(u"students"_s, id), window.get(),
                       [&answers, &answered, i](std::optional<QByteArray> a) {
                           answers[i] = std::move(a);
                           ++answered;
                       });
    int avatarsLoaded = 0;
    TransportLocalPhotoAvatar *avatars[2];
    for (auto *&avatar : avatars) {
        avatar = new TransportLocalPhotoAvatar(u"students"_s, id, u"سالم"_s, {}, 24.0);
        QObject::connect(avatar, &TransportLocalPhotoAvatar::photoLoaded, avatar, [&avatarsLoaded] { ++avatarsLoaded; });
        window->layout()->addWidget(avatar);
        avatar->show();
    }
    ASSERT_TRUE(waitUntil([&] { return avatarsLoaded == 2; }));
    ASSERT_TRUE(waitUntil([&] { return answered == 3; }));
    EXPECT_EQ(requestsSinceArmed(), 1);
    for (const auto &a : answers)
        EXPECT_EQ(a, std::nullopt);
    EXPECT_TRUE(avatars[0]->photo().isNull() && avatars[1]->photo().isNull());

    // Nothing was kept: the next read asks again and gets the photo; after that no read asks.
    EXPECT_EQ(latest(u"students"_s, id), std::optional<QByteArray>(photo));
    armRequestMeter(1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(latest(u"students"_s, id), std::optional<QByteArray>(photo));
    auto *third = showPerson(u"students"_s, id);
    EXPECT_FALSE(third->photo().isNull());
    EXPECT_EQ(requestsSinceArmed(), 0);
}

TEST_F(PhotoStoreTest, APersonWithoutPhotoIsAskedForOnceAndEveryAvatarShowsThePlaceholder)
{
    const QString id = freshPerson(u"drivers"_s);
    EXPECT_EQ(latest(u"drivers"_s, id), std::nullopt);
    armRequestMeter(1);
    EXPECT_EQ(latest(u"drivers"_s, id), std::nullopt);
    auto *avatar = showPerson(u"drivers"_s, id);
    EXPECT_TRUE(avatar->photo().isNull());
    EXPECT_EQ(requestsSinceArmed(), 0);

    // Even a photo stored elsewhere meanwhile stays unseen for this run until this store uploads one.
    storeAtStandIn(u"drivers"_s, id, photoStoreJpeg(0xFF00AA00));
    EXPECT_EQ(latest(u"drivers"_s, id), std::nullopt);
}

TEST_F(PhotoStoreTest, PaddedKindAndIdUseAndSendTheTrimmedTexts)
{
    const QString id = freshPerson(u"contractors"_s);
    const QByteArray photo = photoStoreJpeg(0xFFAA3300);
    storeAtStandIn(u"contractors"_s, id, photo);
    // The function keeps ids exactly: only the trimmed texts find the photo.
    EXPECT_EQ(latest(u"  contractors "_s, u"\t"_s + id + u"  "_s), std::optional<QByteArray>(photo));
    armRequestMeter(1);
    EXPECT_EQ(latest(u"contractors"_s, id), std::optional<QByteArray>(photo));
    EXPECT_EQ(latest(u"contractors "_s, u" "_s + id), std::optional<QByteArray>(photo));
    // Empty after trimming: nothing, without a request.
    EXPECT_EQ(latest(u"   "_s, id), std::nullopt);
    EXPECT_EQ(latest(u"contractors"_s, u"  "_s), std::nullopt);
    EXPECT_EQ(requestsSinceArmed(), 0);
    EXPECT_EQ(TransportLocalPhotoStore::photoKey(u" drivers "_s, u" d1 "_s), u"drivers:d1"_s);
}

TEST_F(PhotoStoreTest, AnUploadIsSeenByEveryAvatarOfThePersonWithoutARequest)
{
    const QString id = freshPerson(u"drivers"_s);
    const QString other = freshPerson(u"drivers"_s);
    auto *picker = showPerson(u"drivers"_s, id, true);
    auto *numbered = showAvatar<TransportNumberedPhotoAvatar>(u"drivers"_s, id, u"سالم"_s,
                                                              TransportNumberedPhotoAvatar::personIcon(), 3, 22.0);
    auto *someoneElse = showPerson(u"drivers"_s, other);
    ASSERT_TRUE(picker->photo().isNull() && numbered->photo().isNull());

    // At the counter's change both already show the new photo: answered from the store's memory.
    const int before = TransportLocalPhotoStore::changes()->value();
    bool shownAtChange = false;
    QObject::connect(TransportLocalPhotoStore::changes(), &TransportPhotoChanges::changed, window.get(),
                     [&] { shownAtChange = !picker->photo().isNull() && !numbered->photo().isNull(); });
    chooseImage(QSize(300, 200));
    answerCrop(QRect(50, 0, 200, 200));
    photoStoreTap(picker);
    ASSERT_TRUE(waitUntil([&] { return TransportLocalPhotoStore::changes()->value() == before + 1; }));
    EXPECT_TRUE(shownAtChange);
    EXPECT_EQ(picker->photo().size(), QSize(200, 200));
    EXPECT_EQ(numbered->photo().size(), QSize(200, 200));
    EXPECT_TRUE(someoneElse->photo().isNull());
    ASSERT_TRUE(waitUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), u"تم حفظ صورة سالم"_s);

    armRequestMeter(1);
    auto *later = showPerson(u"drivers"_s, id);
    EXPECT_EQ(later->photo().size(), QSize(200, 200));
    EXPECT_EQ(requestsSinceArmed(), 0);
    // What was uploaded is what the store shows.
    const auto stored = atStandIn(u"drivers"_s, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(latest(u"drivers"_s, id), stored);
}

TEST_F(PhotoStoreTest, PickingAsksForAScaledImageAndAFreeCropStartingSquareThenUploadsTheJpeg)
{
    const QString id = freshPerson(u"teachers"_s);
    auto *avatar = showPerson(u"teachers"_s, id, true);
    chooseImage(QSize(2400, 1600));
    answerCrop(QRect(100, 50, 600, 450));
    runPick(avatar);

    EXPECT_EQ(cropSeen, QSize(1200, 800));
    EXPECT_EQ(cropOptions.initialRatio, 1.0);
    EXPECT_FALSE(cropOptions.ratioLocked);
    EXPECT_FALSE(cropOptions.circularGuide);
    EXPECT_EQ(cropOptions.title, u"قص صورة السائق"_s);
    EXPECT_EQ(cropOptions.jpegQuality, 86);
    QStringList presets;
    for (const NorvoImageCropPreset &p : cropOptions.presets)
        presets << p.label;
    EXPECT_EQ(presets, (QStringList{u"الأصلية"_s, u"مربع"_s, u"3:2"_s, u"4:3"_s, u"16:9"_s}));

    const auto stored = atStandIn(u"teachers"_s, id);
    ASSERT_TRUE(stored);
    QByteArray bytes = *stored;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(600, 450));
    EXPECT_EQ(barText(), u"تم حفظ صورة سالم"_s);
}

TEST_F(PhotoStoreTest, CancelsAreSilentAndFailuresAreToldChangingNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(PhotoStoreTest &)> arrange;
        QString bar; // empty: no bar
    };
    const Case cases[] = {
        {"the picker cancelled",
         [](PhotoStoreTest &) { NorvoImagePicker::setFileChooser([](QWidget *) { return QString(); }); }, u""_s},
        {"the cropper cancelled",
         [](PhotoStoreTest &t) {
             t.chooseImage(QSize(300, 300));
             t.answerCrop(std::nullopt);
         },
         u""_s},
        {"a file that is no image",
         [](PhotoStoreTest &t) {
             const QString path = t.files.filePath(u"broken.jpg"_s);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not an image");
             file.close();
             NorvoImagePicker::setFileChooser([path](QWidget *) { return path; });
             t.answerCrop(QRect(0, 0, 10, 10));
         },
         u"تعذر رفع الصورة: الصورة غير صالحة"_s},
        {"a student's upload refused",
         [](PhotoStoreTest &t) {
             t.signInAsPerson(u"store.student"_s);
             t.chooseImage(QSize(300, 300));
             t.answerCrop(QRect(0, 0, 100, 100));
         },
         u"تعذر رفع الصورة: لا يغيّر حساب الطالب الصور"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(u"store.manager"_s, kPassword);
        const QString id = freshPerson(u"students"_s);
        auto *avatar = showPerson(u"students"_s, id, true);
        c.arrange(*this);
        const int before = TransportLocalPhotoStore::changes()->value();
        NorvoSnackBar::show(window.get(), u"-"_s); // a bar of the test's own, replaced by any new one
        runPick(avatar);
        EXPECT_EQ(barText(), c.bar.isEmpty() ? u"-"_s : c.bar);
        EXPECT_EQ(TransportLocalPhotoStore::changes()->value(), before);
        EXPECT_TRUE(avatar->photo().isNull());
        signInAs(u"store.manager"_s, kPassword);
        EXPECT_EQ(atStandIn(u"students"_s, id), std::nullopt);
        EXPECT_EQ(latest(u"students"_s, id), std::nullopt);
    }
}

TEST_F(PhotoStoreTest, PreviewShowsThePhotoInADialogOrSaysThereIsNone)
{
    const QString none = freshPersonId("d");
    wait(TransportLocalPhotoStore::preview(window.get(), none, u"drivers"_s, u"صورة السائق"_s));
    EXPECT_EQ(barText(), u"لا توجد صورة محفوظة لهذا السائق"_s);

    const QString id = freshPerson(u"students"_s);
    storeAtStandIn(u"students"_s, id, photoStoreJpeg(0xFF3366CC, {60, 40}));
    bool closed = false;
    QCoro::connect(TransportLocalPhotoStore::preview(window.get(), u" "_s + id, u"students"_s, u"صورة الطالب"_s),
                   window.get(), [&closed] { closed = true; });
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"transportPhotoPreview"_s)) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"صورة الطالب"_s);
    auto *image = dialog->findChild<QWidget *>(u"transportPhotoPreviewImage"_s);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width() * 40, image->height() * 60); // the photo's own shape
    auto *close = dialog->findChild<QPushButton *>(u"transportPhotoPreviewClose"_s);
    EXPECT_EQ(close->text(), u"إغلاق"_s);
    close->click();
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(PhotoStoreTest, DeletingADriversPhotoAsksFirstThenForgetsIt)
{
    // The driver record of store.driver, whose photo the school's manager stored.
    const QString id = freshPerson(u"drivers"_s);
    seedUser(m_driverUid, QJsonObject{{u"uid"_s, m_driverUid}, {u"role"_s, u"driver"_s}, {u"driverId"_s, id},
                                      {u"schoolId"_s, u"s1"_s}, {u"username"_s, u"store.driver"_s},
                                      {u"email"_s, email(u"store.driver"_s)}});
    StandIn::seedDocument(u"transport_drivers"_s, id,
                          {{u"driverId"_s, id}, {u"uid"_s, m_driverUid}, {u"schoolId"_s, u"s1"_s}});
    const QByteArray photo = photoStoreJpeg(0xFF884400);
    storeAtStandIn(u"drivers"_s, id, photo);
    auto *avatar = showPerson(u"drivers"_s, id);
    ASSERT_FALSE(avatar->photo().isNull());

    const auto answerDialog = [](const QString &button) {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"transportPhotoDeleteDialog"_s)) != nullptr; }));
        if (!dialog)
            return;
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف الصورة؟"_s);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"سيتم حذف صورة سالم فقط."_s);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == button)
                b->click();
    };
    const auto runDelete = [&](const QString &button) {
        bool done = false;
        QCoro::connect(TransportLocalPhotoStore::deletePhoto(window.get(), u" "_s + id, u"سالم"_s), window.get(),
                       [&done] { done = true; });
        answerDialog(button);
        EXPECT_TRUE(waitUntil([&] { return done; }));
    };
    const int before = TransportLocalPhotoStore::changes()->value();

    runDelete(u"إلغاء"_s);
    EXPECT_EQ(atStandIn(u"drivers"_s, id), std::optional<QByteArray>(photo));
    EXPECT_EQ(TransportLocalPhotoStore::changes()->value(), before);

    // Another driver may not: told, nothing changed.
    signInAs(u"store.driver2"_s, kPassword);
    runDelete(u"حذف"_s);
    EXPECT_EQ(barText(), u"تعذر حذف الصورة: لا يحذف الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته أو متعهده"_s);
    EXPECT_EQ(TransportLocalPhotoStore::changes()->value(), before);
    EXPECT_EQ(latest(u"drivers"_s, id), std::optional<QByteArray>(photo));

    signInAs(u"store.driver"_s, kPassword);
    runDelete(u"حذف"_s);
    EXPECT_EQ(barText(), u"تم حذف الصورة"_s);
    EXPECT_EQ(TransportLocalPhotoStore::changes()->value(), before + 1);
    EXPECT_EQ(atStandIn(u"drivers"_s, id), std::nullopt);
    // The avatar asked again and now shows the placeholder.
    EXPECT_TRUE(waitUntil([&] { return avatar->photo().isNull(); }));
    EXPECT_EQ(latest(u"drivers"_s, id), std::nullopt);
}

TEST_F(PhotoStoreTest, TheMemoryOutlastsSigningOut)
{
    const QString id = freshPerson(u"students"_s);
    const QByteArray photo = photoStoreJpeg(0xFF123456);
    storeAtStandIn(u"students"_s, id, photo);
    EXPECT_EQ(latest(u"students"_s, id), std::optional<QByteArray>(photo));
    wait(AuthService::signOut());
    armRequestMeter(1);
    EXPECT_EQ(latest(u"students"_s, id), std::optional<QByteArray>(photo));
    EXPECT_EQ(requestsSinceArmed(), 0);
}

TEST_F(PhotoStoreTest, AvatarsDrawTheFallbackOfTheirKindAndTheirPhotoRound)
{
    struct Case { const char *name; QString kind; QRgb ground; QRgb glyph; };
    const Case cases[] = {
        {"drivers", u"drivers"_s, 0xFFFFF7ED, 0xFFEA580C},
        {"a kind naming a driver", u"school_driver"_s, 0xFFFFF7ED, 0xFFEA580C},
        {"students", u"students"_s, 0xFFF8FAFC, 0xFF475569},
        {"teachers", u"teachers"_s, 0xFFF8FAFC, 0xFF475569},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *avatar = showPerson(c.kind, freshPersonId("x"));
        EXPECT_EQ(avatar->size(), QSize(48, 48));
        EXPECT_EQ(avatar->fallbackGround(), QColor(c.ground));
        EXPECT_EQ(avatar->fallbackColour(), QColor(c.glyph));
        const QImage drawn = avatar->grab().toImage();
        // Inside the circle but outside the glyph (at 0.95 of the radius, centred): the ground.
        EXPECT_EQ(QColor(drawn.pixel(24, 3)).rgb(), QColor(c.ground).rgb());
        // The glyph's colour appears somewhere in the middle.
        bool glyphSeen = false;
        for (int y = 14; y < 34 && !glyphSeen; ++y)
            for (int x = 14; x < 34 && !glyphSeen; ++x)
                glyphSeen = QColor(drawn.pixel(x, y)).rgb() == QColor(c.glyph).rgb();
        EXPECT_TRUE(glyphSeen);
    }

    // A photo covers the circle and is clipped round: a corner stays clear.
    const QString id = freshPerson(u"students"_s);
    storeAtStandIn(u"students"_s, id, photoStoreJpeg(0xFFD01010, {90, 30}));
    auto *withPhoto = showPerson(u"students"_s, id);
    QImage drawn(withPhoto->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    withPhoto->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);
    const QColor middle(drawn.pixel(24, 24));
    EXPECT_GT(middle.red(), 180);
    EXPECT_LT(middle.green(), 60);
    // Covered to the circle's top and bottom although the photo is three times as wide as tall.
    EXPECT_GT(QColor(drawn.pixel(24, 2)).red(), 150);
}

TEST_F(PhotoStoreTest, ATapRunsTheTapActionElsePicksWhenAllowedElseNothing)
{
    int chooserCalls = 0;
    NorvoImagePicker::setFileChooser([&chooserCalls](QWidget *) {
        ++chooserCalls;
        return QString(); // cancelled
    });
    int taps = 0;
    auto *withAction = showPerson(u"students"_s, freshPersonId("st"), true, [&taps] { ++taps; });
    auto *picking = showPerson(u"students"_s, freshPersonId("st"), true);
    auto *plain = showPerson(u"students"_s, freshPersonId("st"), false);

    photoStoreTap(withAction);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(chooserCalls, 0);
    photoStoreTap(plain);
    EXPECT_EQ(chooserCalls, 0);
    photoStoreTap(picking);
    EXPECT_TRUE(waitUntil([&] { return chooserCalls == 1; }));
    EXPECT_EQ(taps, 1);
}

} // namespace
