// The client of the profile-photo function against the stand-in, signed in as real roles.
#include "manager/profile_photo_service.h"
#include "session_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray profilePhotoJpeg(QRgb colour)
{
    // A single flat colour is enough: the tests compare encoded bytes, and clearly different
    // colours encode to different bytes.
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A read whose answer does not matter, only its refusal.
QCoro::Task<> readPhoto(QString kind, QString id)
{
    // Dropping the awaited value turns the read into a plain Task<>, the type the refusal table's
    // calls return, while a failure still passes through the co_await. The strings are taken by
    // value so that the coroutine owns them if it suspends.
    co_await ProfilePhotoService::get(std::move(kind), std::move(id));
}

class ProfilePhotoServiceTest : public SessionTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before any account or document is seeded.
        SessionTest::SetUp();
        // Driver d1 of school s1; driver d2 of the same school; a student; the school's manager; the
        // system administrator.
        m_driver = seedRole(u"photo.driver1"_s, u"driver"_s, {{u"driverId"_s, u"d1"_s}, {u"schoolId"_s, u"s1"_s}});
        m_otherDriver = seedRole(u"photo.driver2"_s, u"driver"_s, {{u"driverId"_s, u"d2"_s}, {u"schoolId"_s, u"s1"_s}});
        m_student = seedRole(u"photo.student"_s, u"student"_s, {{u"studentId"_s, u"st1"_s}, {u"schoolId"_s, u"s1"_s}});
        m_manager = seedRole(u"photo.manager"_s, u"manager"_s, {{u"schoolId"_s, u"s1"_s}});
        m_admin = seedRole(u"photo.admin"_s, u"superAdmin"_s, {});
        // The driver documents carry the account uid, which m_uids holds only after seedRole has
        // run, so the roles must be seeded first; looked up earlier, the uid would be an empty
        // string.
        StandIn::seedDocument(u"transport_drivers"_s, u"d1"_s,
                              {{u"driverId"_s, u"d1"_s}, {u"uid"_s, m_uids.value(m_driver)}, {u"schoolId"_s, u"s1"_s}});
        StandIn::seedDocument(u"transport_drivers"_s, u"d2"_s,
                              {{u"driverId"_s, u"d2"_s}, {u"uid"_s, m_uids.value(m_otherDriver)}, {u"schoolId"_s, u"s1"_s}});
        StandIn::seedDocument(u"students"_s, u"st1"_s, {{u"schoolId"_s, u"s1"_s}});
    }

    // Creates the sign-in account, then completes the given record with its uid, username, email
    // and role and stores it as the user's record. The record is a by-value copy, so callers pass
    // just the ids particular to the role. The returned username is the key for both signInAs and
    // m_uids.
    QString seedRole(const QString &username, const QString &role, QJsonObject record)
    {
        const QString uid = account(email(username), kPassword);
        m_uids.insert(username, uid);
        record.insert(u"uid"_s, uid);
        record.insert(u"username"_s, username);
        record.insert(u"email"_s, email(username));
        record.insert(u"role"_s, role);
        seedUser(uid, record);
        return username;
    }
    void signInAs(const QString &username)
    {
        // The previous session is ended first, so a test can change roles as often as it needs.
        wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), kPassword));
    }

    static std::optional<QByteArray> get(const QString &kind, const QString &id)
    {
        // Blocks until the task is done; nullopt means there is no photo, which is a different
        // outcome from a refused read.
        return wait(ProfilePhotoService::get(kind, id));
    }

    static inline const QString kPassword = u"photo-pass-1"_s;
    QString m_driver;
    QString m_otherDriver;
    QString m_student;
    QString m_manager;
    QString m_admin;
    // Maps a username to its account uid, filled by seedRole.
    QHash<QString, QString> m_uids;
};

TEST_F(ProfilePhotoServiceTest, StoresReplacesAndDeletesAPhotoByKindAndId)
{
    signInAs(m_driver);
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::nullopt);

    const QByteArray first = profilePhotoJpeg(0xFF2040A0);
    wait(ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, first, u"image/jpeg"_s));
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::optional<QByteArray>(first));
    // The same id under another kind, and the id with spaces, are other photos.
    signInAs(m_admin);
    EXPECT_EQ(get(u"students"_s, u"d1"_s), std::nullopt);
    EXPECT_EQ(get(u"drivers"_s, u" d1"_s), std::nullopt);
    signInAs(m_driver);

    // Another colour than the first photo, so the check below cannot pass on the old bytes.
    const QByteArray second = profilePhotoJpeg(0xFFA04020);
    wait(ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, second, u"image/jpeg"_s));
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::optional<QByteArray>(second));

    wait(ProfilePhotoService::remove(u"drivers"_s, u"d1"_s));
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::nullopt);
    // Deleting what is not there is no failure.
    wait(ProfilePhotoService::remove(u"drivers"_s, u"d1"_s));
}

TEST_F(ProfilePhotoServiceTest, ARefusalFailsWithTheFunctionsTextAndStoresNothing)
{
    // One refused call: who makes it, what it does and the text it must fail with.
    struct Case
    {
        const char *name;
        // Points at a fixture member holding a username, which the loop reads when it signs in.
        QString *who;
        // A function rather than a ready task, because a QCoro task starts running as soon as it
        // is created; the call must not begin before its own user is signed in.
        std::function<QCoro::Task<>()> call;
        QString message; // the whole text, or its start when it ends in "…"
    };
    const QByteArray photo = profilePhotoJpeg(0xFF30A050);
    const Case cases[] = {
        {"a student's upload of its own photo", &m_student,
         [photo] { return ProfilePhotoService::upload(u"students"_s, u"st1"_s, photo, u"image/jpeg"_s); },
         u"لا يغيّر حساب الطالب الصور"_s},
        {"a student's delete", &m_student, [] { return ProfilePhotoService::remove(u"students"_s, u"st1"_s); },
         u"لا يغيّر حساب الطالب الصور"_s},
        {"another driver's delete", &m_otherDriver, [] { return ProfilePhotoService::remove(u"drivers"_s, u"d1"_s); },
         u"لا يحذف الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته أو متعهده"_s},
        {"another driver's upload", &m_otherDriver,
         [photo] { return ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, photo, u"image/jpeg"_s); },
         u"لا يغيّر الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته أو متعهده"_s},
        {"a driver's upload of a student's photo", &m_driver,
         [photo] { return ProfilePhotoService::upload(u"students"_s, u"st1"_s, photo, u"image/jpeg"_s); },
         u"لا يغيّر الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته"_s},
        {"a student's read of a driver's photo", &m_student, [] { return readPhoto(u"drivers"_s, u"d1"_s); },
         u"لا يمكنك عرض هذه الصورة"_s},
        {"a kind it does not keep", &m_driver,
         [photo] { return ProfilePhotoService::upload(u"parents"_s, u"d1"_s, photo, u"image/jpeg"_s); },
         u"kind must be one of…"_s},
        {"no bytes", &m_driver,
         [] { return ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, QByteArray(), u"image/jpeg"_s); },
         u"originalBase64 is not Base64 image data"_s},
        {"bytes that are no JPEG", &m_driver,
         [] { return ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, "plain text", u"image/jpeg"_s); },
         u"originalBase64 does not hold an image of type image/jpeg"_s},
    };
    // d1 and st1 have a photo before each refusal, which the school's manager sees unchanged after it.
    signInAs(m_manager);
    wait(ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, photo, u"image/jpeg"_s));
    wait(ProfilePhotoService::upload(u"students"_s, u"st1"_s, photo, u"image/jpeg"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(*c.who);
        const QString message = backendErrorOf(c.call());
        // For "kind must be one of…" chopped(1) drops the ellipsis and the message must start with
        // "kind must be one of"; texts without the mark must match in full.
        if (c.message.endsWith(u"…"_s))
            EXPECT_TRUE(message.startsWith(c.message.chopped(1))) << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
        // Back to the manager, who may read both photos; the refused user might not be allowed to.
        // A delete that had gone through would show here as nullopt.
        signInAs(m_manager);
        EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::optional<QByteArray>(photo));
        EXPECT_EQ(get(u"students"_s, u"st1"_s), std::optional<QByteArray>(photo));
    }
    // A read the function refuses fails too: the caller decides what that means.
    signInAs(m_driver);
    // The empty id is refused with an error rather than answered with nullopt, and just the start
    // of the text is checked.
    EXPECT_TRUE(backendErrorOf(ProfilePhotoService::get(u"drivers"_s, u""_s)).startsWith(u"id must be"_s));
}

// A contractor removes the photos of its own drivers, and of no one else's.
TEST_F(ProfilePhotoServiceTest, AContractorDeletesThePhotosOfItsOwnDriversOnly)
{
    // Seeds a contractor in two places that refer to each other: the user record carries the
    // contractorId, and the document of that id in transport_contractors carries the uid.
    const auto contractor = [this](const QString &username, const QString &contractorId) {
        const QString uid = account(email(username), kPassword);
        seedUser(uid, {{u"uid"_s, uid}, {u"username"_s, username}, {u"email"_s, email(username)},
                       {u"role"_s, u"contractor"_s}, {u"contractorId"_s, contractorId}});
        StandIn::seedDocument(u"transport_contractors"_s, contractorId, {{u"uid"_s, uid}});
        return username;
    };
    const QString mine = contractor(u"photo.contractor1"_s, u"c1"_s);
    const QString other = contractor(u"photo.contractor2"_s, u"c2"_s);
    // Seeds d1 again, now with contractor c1, and repeats the school and the uid so that the
    // driver's own upload below is still allowed.
    StandIn::seedDocument(u"transport_drivers"_s, u"d1"_s, {{u"contractorId"_s, u"c1"_s}, {u"schoolId"_s, u"s1"_s},
                                                           {u"uid"_s, m_uids.value(m_driver)}});
    const QByteArray photo = profilePhotoJpeg(0xFF208040);
    signInAs(m_driver);
    wait(ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, photo, u"image/jpeg"_s));

    signInAs(other);
    EXPECT_EQ(backendErrorOf(ProfilePhotoService::remove(u"drivers"_s, u"d1"_s)),
              u"لا يحذف الصورة إلا صاحبها أو مدير النظام أو مدير مدرسته أو متعهده"_s);
    EXPECT_EQ(backendErrorOf(ProfilePhotoService::get(u"drivers"_s, u"d1"_s)), u"لا يمكنك عرض هذه الصورة"_s);

    signInAs(mine);
    // Reading the same bytes also shows that the other contractor's refused delete left the photo
    // in place.
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::optional<QByteArray>(photo));
    wait(ProfilePhotoService::remove(u"drivers"_s, u"d1"_s));
    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::nullopt);
}

TEST_F(ProfilePhotoServiceTest, AFoundAnswerWithEmptyBase64IsNoPhoto)
{
    signInAs(m_driver);
    wait(ProfilePhotoService::upload(u"drivers"_s, u"d1"_s, profilePhotoJpeg(0xFF000000), u"image/jpeg"_s));
    // The stored image loses its bytes: the function still answers found, with an empty base64.
    const QString stored = StandIn::env().dir + u"/storage/profile-photos/drivers/"_s
                           + QString::fromLatin1(QByteArray("d1").toBase64(QByteArray::Base64UrlEncoding
                                                                           | QByteArray::OmitTrailingEquals))
                           + u"/profile"_s;
    // The folder is the id in URL-safe Base64 without padding: "d1" encodes to "ZDE=", so the path
    // ends in drivers/ZDE/profile.
    QFile file(stored);
    // Checked before opening, since opening for writing could create a missing file and hide a
    // wrong path.
    ASSERT_TRUE(file.exists()) << stored.toStdString();
    // Truncate empties the file on opening, so nothing needs to be written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    // Asks the function directly, with a token from a separate sign-in of the same driver, to see
    // the raw answer before the client interprets it.
    const auto raw = StandIn::postJson(u"/functions/v1/profile-photo"_s,
                                       QJsonObject{{u"action"_s, u"get"_s}, {u"kind"_s, u"drivers"_s},
                                                   {u"id"_s, u"d1"_s}, {u"variant"_s, u"profile"_s}},
                                       StandIn::signIn(email(m_driver), kPassword).value(u"access_token"_s)
                                           .toString().toUtf8());
    // These two must hold for the last check to mean anything: with found false, nullopt would be
    // the ordinary answer for a missing photo.
    ASSERT_EQ(raw.object().value(u"found"_s), QJsonValue(true));
    ASSERT_EQ(raw.object().value(u"base64"_s), QJsonValue(u""_s));

    EXPECT_EQ(get(u"drivers"_s, u"d1"_s), std::nullopt);
}

TEST(ProfilePhotoContentType, FollowsTheLowerCasedFileName)
{
    // Case does not matter and the last suffix decides, so "a.png.jpeg" is JPEG. A bare "png" has
    // no dot and so no suffix; it gets image/jpeg, as the empty name does.
    const std::pair<QString, QString> cases[] = {
        {u"photo.png"_s, u"image/png"_s},   {u"PHOTO.PNG"_s, u"image/png"_s},
        {u"a.WebP"_s, u"image/webp"_s},     {u"a.jpg"_s, u"image/jpeg"_s},
        {u"a.png.jpeg"_s, u"image/jpeg"_s}, {u"png"_s, u"image/jpeg"_s},
        {u""_s, u"image/jpeg"_s},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(ProfilePhotoService::contentTypeForFileName(name), type) << name.toStdString();
}

} // namespace
