// Keeping a lesson photo on the computer: the Downloads folder of USERPROFILE (else the system's),
// a safe name, a new file beside any existing one, and the file opened through the system's open
// action.
#include "services/norvo_clock.h"
#include "student/utils/lesson_image_archive.h"
#include "task_wait.h"
#include "ui/norvo_ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void writeLessonFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readLessonFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A private home: USERPROFILE, HOME and the test-mode folders all inside one temporary folder;
// opened links are caught.
class LessonImageArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        savedProfile = qgetenv("USERPROFILE");
        savedHome = qgetenv("HOME");
        savedTestMode = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", home.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(downloads()));
        qputenv("USERPROFILE", home.filePath(u"profile"_s).toUtf8());
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            opened << url;
            return openSucceeds;
        });
    }

    void TearDown() override
    {
        NorvoUi::setOpenUrlHandler(nullptr);
        NorvoClock::setSource(nullptr);
        if (hadProfile)
            qputenv("USERPROFILE", savedProfile);
        else
            qunsetenv("USERPROFILE");
        qputenv("HOME", savedHome);
        QStandardPaths::setTestModeEnabled(savedTestMode);
    }

    QString downloads() const { return home.filePath(u"profile/Downloads"_s); }
    QString inDownloads(const QString &name) const { return QDir(downloads()).filePath(name); }

    std::optional<QString> save(const QByteArray &bytes, const QString &name)
    {
        return TaskWait::wait(LessonImageArchive::save(bytes, name));
    }

    static constexpr qint64 fixedMs = 1765880000123;
    static void fixClock()
    {
        NorvoClock::setSource([] { return fixedMs * 1000 + 321; });
    }

    QTemporaryDir home;
    bool hadProfile = false;
    QByteArray savedProfile;
    QByteArray savedHome;
    bool savedTestMode = false;
    bool openSucceeds = true;
    QList<QUrl> opened;
};

struct ArchiveNameCase
{
    QString proposed;
    QString written;
};

class LessonImageArchiveNames : public LessonImageArchiveTest, public ::testing::WithParamInterface<ArchiveNameCase> {};

TEST_P(LessonImageArchiveNames, WritesTheSafeNameIntoTheProfileDownloadsAndOpensIt)
{
    const auto path = save("photo-bytes", GetParam().proposed);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), inDownloads(GetParam().written));
    EXPECT_EQ(readLessonFile(inDownloads(GetParam().written)), "photo-bytes");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(inDownloads(GetParam().written)));
}

INSTANTIATE_TEST_SUITE_P(LessonImageArchive, LessonImageArchiveNames, ::testing::Values(
    ArchiveNameCase{u"AL_DOVRANE_lesson_17.png"_s, u"AL_DOVRANE_lesson_17.png"_s},
    ArchiveNameCase{u"a/b:c?.jpg"_s, u"a_b_c_.jpg"_s},
    ArchiveNameCase{u"<x>|\"y\"*\\z.webp"_s, u"_x___y___z.webp"_s},
    ArchiveNameCase{u"  lesson.png  "_s, u"lesson.png"_s},
    ArchiveNameCase{u"    "_s, u"AL_DOVRANE_lesson.jpg"_s}));

struct ArchiveClashCase
{
    QString name;
    QString sibling;
};

class LessonImageArchiveClash : public LessonImageArchiveTest, public ::testing::WithParamInterface<ArchiveClashCase> {};

TEST_P(LessonImageArchiveClash, KeepsTheExistingFileAndWritesATimeStampedSibling)
{
    fixClock();
    writeLessonFile(inDownloads(GetParam().name), "old");
    const auto path = save("new", GetParam().name);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), inDownloads(GetParam().sibling));
    EXPECT_EQ(readLessonFile(inDownloads(GetParam().name)), "old");
    EXPECT_EQ(readLessonFile(*path), "new");
}

INSTANTIATE_TEST_SUITE_P(LessonImageArchive, LessonImageArchiveClash, ::testing::Values(
    ArchiveClashCase{u"x.png"_s, u"x_1765880000123.png"_s},
    ArchiveClashCase{u"a.b.jpeg"_s, u"a.b_1765880000123.jpeg"_s},
    ArchiveClashCase{u"noext"_s, u"noext_1765880000123.jpg"_s},
    ArchiveClashCase{u".hidden"_s, u".hidden_1765880000123.jpg"_s}));

TEST_F(LessonImageArchiveTest, SavesOfOneNameInOneMillisecondNeverOverwrite)
{
    fixClock();
    writeLessonFile(inDownloads(u"x.png"_s), "first");
    const auto second = save("second", u"x.png"_s);
    const auto third = save("third", u"x.png"_s);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(QDir::fromNativeSeparators(*second), inDownloads(u"x_1765880000123.png"_s));
    EXPECT_EQ(QDir::fromNativeSeparators(*third), inDownloads(u"x_1765880000123_2.png"_s));
    EXPECT_EQ(readLessonFile(inDownloads(u"x.png"_s)), "first");
    EXPECT_EQ(readLessonFile(*second), "second");
    EXPECT_EQ(readLessonFile(*third), "third");
}

TEST_F(LessonImageArchiveTest, UsesTheSystemDownloadsFolderWhenTheProfileHasNone)
{
    qputenv("USERPROFILE", home.filePath(u"bare_profile"_s).toUtf8());
    const QString system = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(system.startsWith(home.path())) << system.toStdString(); // never the real user's folder

    const auto path = save("bytes", u"p.png"_s);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), QDir(system).filePath(u"p.png"_s));
    EXPECT_TRUE(QDir(downloads()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"bare_profile"_s)));
}

TEST_F(LessonImageArchiveTest, GivesNothingWhenNothingOpensTheFileButKeepsIt)
{
    openSucceeds = false;
    EXPECT_FALSE(save("bytes", u"p.png"_s).has_value());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(readLessonFile(inDownloads(u"p.png"_s)), "bytes");
}

TEST_F(LessonImageArchiveTest, GivesNothingWhenTheFileCannotBeWritten)
{
    EXPECT_FALSE(save("bytes", QString(300, u'a') + u".png"_s).has_value()); // longer than a file name may be
    EXPECT_TRUE(QDir(downloads()).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
