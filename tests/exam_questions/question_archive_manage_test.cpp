// The pages dialog of one exam period against the stand-in, signed in as a real committee: the
// pages of several records as one numbered list, a page deleted (its record rewritten clean, or
// deleted with its last page), a picture replaced in its place, the confirmation's "إلغاء", the busy
// state, and failures that keep the dialog's records as they were.
#include "ui_fixture.h"
#include "widget_input.h"

#include "backend/json_codec.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_question_image_picker.h"
#include "exam_questions/question_archive_manage_images_dialog.h"
#include "fixed_time_zone.h"
#include "local_backend/backend_probe.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/network_photo_view.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

// Named, not anonymous: the folder's test files are compiled together.
namespace ArchiveManageTests {

using Service = ExamQuestionArchiveService;
using Dialog = _QuestionArchiveManageImagesDialog;
const QString kArchiveManagePassword = u"archive-manage-pass-1"_s;

QVariantMap imageEntry(const QString &name)
{
    // A closed port: the thumbnail fails at once and shows its broken-picture icon.
    return {{u"url"_s, u"http://127.0.0.1:9/"_s + name + u".jpg"_s},
            {u"key"_s, u"exam/"_s + name},
            {u"name"_s, name + u".jpg"_s},
            {u"sizeBytes"_s, 1000}};
}

// The count follows the pages given, and updatedAt starts equal to createdAt, so a rewrite can be
// seen in it. Each page name leads through imageEntry to its own address, by which the tests
// recognise a picture.
QVariantMap archiveRecord(const QStringList &pages, const QString &createdAt)
{
    QVariantList images;
    for (const QString &page : pages)
        images.append(imageEntry(page));
    return {{u"schoolId"_s, u"s1"_s},
            {u"schoolName"_s, u"مدرسة النور"_s},
            {u"teacherUid"_s, u"t1"_s},
            {u"teacherName"_s, u"باسل"_s},
            {u"subjectId"_s, u"math"_s},
            {u"subjectName"_s, u"رياضيات"_s},
            {u"gradeId"_s, u"g5"_s},
            {u"gradeName"_s, u"الخامس"_s},
            {u"academicYear"_s, u"2024-2025"_s},
            {u"examLabel"_s, u"نصف السنة"_s},
            {u"images"_s, images},
            {u"imageCount"_s, int(pages.size())},
            {u"createdByUid"_s, u"c"_s},
            {u"createdByName"_s, u"لجنة النور"_s},
            {u"createdAt"_s, createdAt},
            {u"updatedAt"_s, createdAt}};
}

// A committee of s1 signed in; the dialog opened over a navigator on the records it is given.
class ArchiveManageTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        seedAccount(u"manage.committee"_s, kArchiveManagePassword,
                    {{"role", "examCommittee"}, {"fullName", "لجنة النور"}, {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"manage.committee"_s, kArchiveManagePassword);
        // These are static settings that outlive the test, so TearDown sets them again.
        Service::setUploadTimingForTests(-1, 1, 1);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1000);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The chooser and the clock source are static too and may hold lambdas set by a test, so
        // both are emptied here, even when the test stopped early.
        ExamQuestionImagePicker::setChooser({});
        Service::setUploadTimingForTests(-1, -1, -1);
        NorvoClock::setSource({});
        // Dialogs close only by their buttons: answer any a failed case left open.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *left = qobject_cast<QDialog *>(widget); left && left->isVisible())
                left->done(QDialog::Rejected);
        // A case that ended without finishWithDone still has the dialog's answer pending here. The
        // task can end only once its dialog is closed, so the loop above has to come first; the
        // navigator the dialog was opened over goes after it.
        if (opened) {
            QCoro::Task<bool> answer = std::move(*opened);
            opened.reset();
            wait(std::move(answer));
        }
        window.reset();
        UiTest::TearDown();
    }

    // Writes the records (first page names per record) and gives them as listed, in that order.
    QList<QVariantMap> seedPeriod(const QList<QStringList> &records)
    {
        ids.clear();
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QString id = Service::newDocumentId();
            // The day is made from the index: the first record gets 01 and the second 02. The
            // pattern leaves room for one digit, so it fits nine records at most.
            wait(Service::create(archiveRecord(records.at(i), u"2025-01-0%1T10:00:00.000Z"_s.arg(i + 1)), id));
            ids.append(id);
        }
        const QList<QVariantMap> listed = wait(Service::listForSchools({u"s1"_s}));
        QList<QVariantMap> ordered;
        // Puts the listing into the order of seeding, so that ids.at(0) and the dialog's first
        // record are the same one, whatever order the service lists them in.
        for (const QString &id : std::as_const(ids))
            for (const QVariantMap &record : listed)
                if (record.value(u"_documentId"_s).toString() == id)
                    ordered.append(record);
        // A record that is missing from the listing or listed twice shows here. It is an EXPECT
        // because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(ordered.size(), records.size());
        return ordered;
    }

    // Opens the dialog; its answer is kept in `opened`.
    Dialog *open(QList<QVariantMap> records)
    {
        // The task is kept in the member because it ends only when the dialog is closed; awaiting
        // it here would block, so the wait below looks for the open dialog instead.
        opened.emplace(Dialog::open(window.get(), u"2024-2025"_s, u"نصف السنة"_s, std::move(records)));
        QDialog *shown = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            return (shown = NorvoDialogs::findOpen(u"questionArchiveManageImagesDialog"_s)) != nullptr;
        }));
        if (!shown)
            return nullptr;
        auto *view = shown->findChild<Dialog *>();
        QObject::connect(view, &Dialog::changeFinished, view, [this] { ++changes; });
        changes = 0;
        return view;
    }

    // The page rows on screen: their labels, in order.
    static QStringList rowLabels(Dialog *view)
    {
        QStringList labels;
        // Rows are numbered from 1 without gaps and the first missing number ends the list, so a
        // gap would show as a list that is too short.
        for (int n = 1;; ++n) {
            QWidget *row = findShown(view, u"questionArchiveManagePage_"_s + QString::number(n));
            if (!row)
                return labels;
            labels.append(row->findChild<QLabel *>(u"questionArchiveManagePageLabel"_s)->text());
        }
    }
    // The labels only tell positions; the addresses tell which picture stands on which row.
    static QStringList rowAddresses(Dialog *view)
    {
        QStringList addresses;
        for (int n = 1;; ++n) {
            QWidget *row = findShown(view, u"questionArchiveManagePage_"_s + QString::number(n));
            if (!row)
                return addresses;
            addresses.append(row->findChild<NetworkPhotoView *>(u"questionArchiveManageThumb"_s)->address());
        }
    }
    static QStringList numbered(int count)
    {
        QStringList labels;
        for (int n = 1; n <= count; ++n)
            labels.append(u"الصفحة "_s + QString::number(n));
        return labels;
    }
    static QStringList addressesOf(const QStringList &names)
    {
        QStringList addresses;
        for (const QString &name : names)
            addresses.append(imageEntry(name).value(u"url"_s).toString());
        return addresses;
    }

    // The buttons have the same names on every row, so the search starts from the row's own
    // widget. A missing row gives nullptr.
    static QPushButton *rowButton(Dialog *view, int number, const QString &name)
    {
        QWidget *row = findShown(view, u"questionArchiveManagePage_"_s + QString::number(number));
        return row ? row->findChild<QPushButton *>(name) : nullptr;
    }

    // Taps the row's delete and answers the confirmation with the named button.
    void deleteRow(Dialog *view, int number, const QString &answer = u"questionArchiveManageConfirmDelete"_s)
    {
        QPushButton *remove = rowButton(view, number, u"questionArchiveManageDelete"_s);
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->toolTip(), u"حذف الصفحة"_s);
        // Read before the tap, so a change that finishes quickly can't be missed. The signal also
        // comes when the confirmation is cancelled, which lets the one wait below serve both
        // answers.
        const int before = changes;
        tap(remove);
        QDialog *confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (confirm = NorvoDialogs::findOpen(u"questionArchiveManageConfirmDialog"_s)) != nullptr;
        }));
        EXPECT_EQ(confirm->findChild<QPushButton *>(u"questionArchiveManageConfirmCancel"_s)->text(), u"إلغاء"_s);
        tap(confirm->findChild<QPushButton *>(answer));
        ASSERT_TRUE(waitUntil([&] { return changes == before + 1; }));
    }

    // The chooser takes the place of a file dialog and hands back one path; being asked for
    // several files would fail the test. It holds its own copy of the path, because it stays
    // installed after this helper returns.
    void replaceRow(Dialog *view, int number, const QString &picked)
    {
        ExamQuestionImagePicker::setChooser([picked](QWidget *, bool many) {
            EXPECT_FALSE(many);
            return QStringList{picked};
        });
        QPushButton *replace = rowButton(view, number, u"questionArchiveManageReplace"_s);
        ASSERT_TRUE(replace);
        EXPECT_EQ(replace->toolTip(), u"استبدال الصورة"_s);
        const int before = changes;
        tap(replace);
        ASSERT_TRUE(waitUntil([&] { return changes == before + 1; }, 60000));
    }

    // The stored records, read past the procedures: id to data.
    static QVariantMap storedArchive()
    {
        // All rows become one JSON object from document id to data. The aggregate gives NULL over
        // an empty table and coalesce turns that into an empty object, so a test can ask isEmpty()
        // once the last record is gone.
        return NorvoJson::parse(BackendProbe::sql("SELECT coalesce(jsonb_object_agg(document_id, data), '{}')::text "
                                                  "FROM norvo_local.exam_question_archive"))
            .toMap();
    }
    // The whole table as one text, sorted by id so that the order of the rows can't make two
    // snapshots differ when no record has changed.
    static QByteArray storedArchiveText()
    {
        return BackendProbe::sql("SELECT coalesce(string_agg(document_id || ' ' || data::text, E'\\n' "
                                 "ORDER BY document_id), '') FROM norvo_local.exam_question_archive");
    }
    static QStringList storedUrls(const QVariantMap &record)
    {
        QStringList urls;
        for (const QVariant &image : record.value(u"images"_s).toList())
            urls.append(image.toMap().value(u"url"_s).toString());
        return urls;
    }

    QString pictureFile(const QString &name)
    {
        QImage page(300, 400, QImage::Format_RGB32);
        page.fill(QColor(0xF0, 0xE0, 0xC0));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(page.save(path, "PNG"));
        return path;
    }

    // The dialog's answer once "تم" is pressed.
    bool finishWithDone(Dialog *view)
    {
        auto *done = findShown<QPushButton>(view, u"questionArchiveManageDone"_s);
        EXPECT_TRUE(done && done->isEnabled());
        if (!done)
            return false;
        EXPECT_EQ(done->text(), u"تم"_s);
        tap(done);
        // The task is moved out of the member before the wait, which leaves nothing for TearDown
        // to answer. When the button is missing, the return above keeps the task there and
        // TearDown closes the dialog.
        QCoro::Task<bool> answer = std::move(*opened);
        opened.reset();
        return wait(std::move(answer));
    }

    QTemporaryDir dir;
    std::unique_ptr<NorvoNavigator> window;
    std::optional<QCoro::Task<bool>> opened;
    QStringList ids;
    // Counts changeFinished since the dialog was opened, which comes for cancelled and ignored
    // changes as well as for completed ones.
    int changes = 0;
};

TEST_F(ArchiveManageTest, DeletingTheSecondOfFivePagesRewritesTheFirstRecordCleanInLocalTime)
{
    // Has to live for the whole test, since the stamp the dialog writes and the one computed below
    // with toLocalTime must use the same zone.
    const FixedTimeZone zone;
    const QList<QVariantMap> records = seedPeriod({{u"a1"_s, u"a2"_s}, {u"b1"_s, u"b2"_s, u"b3"_s}});
    Dialog *view = open(records);
    ASSERT_TRUE(view);
    EXPECT_EQ(rowLabels(view), numbered(5));
    EXPECT_EQ(rowAddresses(view), addressesOf({u"a1"_s, u"a2"_s, u"b1"_s, u"b2"_s, u"b3"_s}));
    // U+2066 and U+2069 are invisible direction isolates; they are taken out so that the
    // comparison covers only the visible text.
    EXPECT_EQ(shownText(view, u"questionArchiveManageSubtitle"_s).remove(QChar(0x2066)).remove(QChar(0x2069)),
              u"2024-2025 • نصف السنة"_s);
    const QVariantMap secondBefore = storedArchive().value(ids.at(1)).toMap();

    // The clock at a whole second, so the stamp is known.
    const qint64 instant = (NorvoClock::nowMicroseconds() / 1000000) * 1000000;
    // The clock counts microseconds. Dividing by a million and multiplying again dropped the
    // fraction, so instant / 1000 below gives milliseconds that end in 000. Standing still, the
    // clock gives the write and the expectation the same stamp.
    NorvoClock::setSource([instant] { return instant; });
    // Page 2 is a2 of the first record, which still has a1 afterwards, so the record is rewritten
    // and not deleted.
    deleteRow(view, 2);

    EXPECT_EQ(view->statusText(), u"تم حذف الصفحة"_s);
    EXPECT_EQ(shownText(view, u"questionArchiveManageStatus"_s), u"تم حذف الصفحة"_s);
    EXPECT_EQ(rowLabels(view), numbered(4));
    EXPECT_EQ(rowAddresses(view), addressesOf({u"a1"_s, u"b1"_s, u"b2"_s, u"b3"_s}));

    const QVariantMap first = storedArchive().value(ids.at(0)).toMap();
    EXPECT_EQ(storedUrls(first), addressesOf({u"a1"_s}));
    // The listed records carry extra keys such as _documentId, which must not end up in the stored
    // data.
    for (const QString &key : first.keys())
        EXPECT_FALSE(key.startsWith(u'_')) << key.toStdString();
    EXPECT_EQ(first.value(u"imageCount"_s).toInt(), 2);
    EXPECT_EQ(first.value(u"createdAt"_s).toString(), u"2025-01-01T10:00:00.000Z"_s);
    const QString local = QDateTime::fromMSecsSinceEpoch(instant / 1000, Qt::UTC).toLocalTime()
                              .toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    EXPECT_EQ(first.value(u"updatedAt"_s).toString(), local);
    // The stamp is local time without a zone: neither a Z nor an offset such as +03:00 or +0300
    // may end it.
    EXPECT_FALSE(QRegularExpression(u"(Z|[+-]\\d\\d:?\\d\\d)$"_s).match(first.value(u"updatedAt"_s).toString()).hasMatch());
    // The whole expected record is built from the one given to the dialog, with only the images
    // and the stamp exchanged, so a field lost or added on the way fails the comparison too.
    const QVariantMap expectedFirst = [&] {
        QVariantMap r = Dialog::_cleanForWrite(records.at(0));
        r.insert(u"images"_s, QVariantList{imageEntry(u"a1"_s)});
        r.insert(u"updatedAt"_s, local);
        return r;
    }();
    EXPECT_EQ(first, expectedFirst) << NorvoJson::serialize(first).toStdString();
    // The other record is untouched; the dialog's copy carries the change.
    EXPECT_EQ(storedArchive().value(ids.at(1)).toMap(), secondBefore);
    EXPECT_EQ(ExamQuestionArchiveService::imagesOf(view->records().at(0)).size(), 1);
    // The dialog's copy keeps the id that the stored data lacks. A later change to the same record
    // needs it, as the failure cases with a blank id show.
    EXPECT_EQ(view->records().at(0).value(u"_documentId"_s).toString(), ids.at(0));
    EXPECT_TRUE(finishWithDone(view));
}

TEST_F(ArchiveManageTest, DeletingARecordsOnlyPageDeletesTheRecord)
{
    const QList<QVariantMap> records = seedPeriod({{u"a1"_s}, {u"b1"_s, u"b2"_s}});
    Dialog *view = open(records);
    ASSERT_TRUE(view);
    EXPECT_EQ(rowLabels(view), numbered(3));
    // Row 1 is all there is of the first record. With no page left the record is deleted instead
    // of being written with an empty list, and the two pages of the second move up to 1 and 2.
    deleteRow(view, 1);

    EXPECT_EQ(view->statusText(), u"تم حذف الصفحة"_s);
    EXPECT_FALSE(storedArchive().contains(ids.at(0)));
    EXPECT_TRUE(storedArchive().contains(ids.at(1)));
    ASSERT_EQ(view->records().size(), 1);
    EXPECT_EQ(rowLabels(view), numbered(2));
    EXPECT_EQ(rowAddresses(view), addressesOf({u"b1"_s, u"b2"_s}));
}

TEST_F(ArchiveManageTest, TheLastPageGoneLeavesTheEmptyTextAndDoneStillAnswersTrue)
{
    Dialog *view = open(seedPeriod({{u"a1"_s}}));
    ASSERT_TRUE(view);
    deleteRow(view, 1);
    // This text is for the case where no page is left in the dialog; deleting one record's only
    // page while another record remains gives the ordinary text.
    EXPECT_EQ(shownText(view, u"questionArchiveManageStatus"_s), u"تم حذف كل صفحات هذا السجل"_s);
    EXPECT_EQ(shownText(view, u"questionArchiveManageEmpty"_s), u"لا توجد صفحات متبقية لهذا الامتحان"_s);
    EXPECT_TRUE(rowLabels(view).isEmpty());
    EXPECT_TRUE(storedArchive().isEmpty());
    EXPECT_TRUE(finishWithDone(view));
}

TEST_F(ArchiveManageTest, AnsweringCancelChangesAndSendsNothing)
{
    Dialog *view = open(seedPeriod({{u"a1"_s, u"a2"_s}}));
    ASSERT_TRUE(view);
    // The full stored text is compared, so even a rewrite with the same pages but a new updatedAt
    // would be noticed.
    const QByteArray before = storedArchiveText();
    deleteRow(view, 2, u"questionArchiveManageConfirmCancel"_s);
    EXPECT_EQ(storedArchiveText(), before);
    EXPECT_EQ(view->statusText(), QString());
    EXPECT_TRUE(shownText(view, u"questionArchiveManageStatus"_s).isEmpty());
    EXPECT_EQ(rowLabels(view), numbered(2));
    EXPECT_FALSE(view->isBusy());
}

TEST_F(ArchiveManageTest, ReplacingPageThreeKeepsItsPlaceWithTheNewPicture)
{
    const QList<QVariantMap> records = seedPeriod({{u"a1"_s, u"a2"_s}, {u"b1"_s, u"b2"_s, u"b3"_s}});
    Dialog *view = open(records);
    ASSERT_TRUE(view);
    // Row 3 is the first picture of the second record, after the two pages of the first; hence
    // recordIndex 1 and imageIndex 0 below, both counted from 0.
    replaceRow(view, 3, pictureFile(u"بديلة.png"_s));

    EXPECT_EQ(view->statusText(), u"تم استبدال الصفحة بنجاح"_s);
    const QJsonArray uploads = StandIn::mediaRequests();
    ASSERT_EQ(uploads.size(), 1);
    const QList<_ManagedArchivePage> pages = view->_pages();
    ASSERT_EQ(pages.size(), 5);
    const QVariantMap fresh = pages.at(2).image;
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical. Comparing the full
    // list also rules out extra keys.
    EXPECT_EQ(fresh.keys(), (QStringList{u"key"_s, u"name"_s, u"sizeBytes"_s, u"url"_s}));
    EXPECT_EQ(fresh.value(u"name"_s).toString(), u"بديلة.jpg"_s);
    EXPECT_FALSE(fresh.value(u"url"_s).toString().isEmpty());
    EXPECT_FALSE(fresh.value(u"key"_s).toString().isEmpty());
    // The size has to be that of the bytes sent, decoded from the base64 body of the request, and
    // not that of the PNG that was picked.
    EXPECT_EQ(fresh.value(u"sizeBytes"_s).toLongLong(),
              QByteArray::fromBase64(uploads.at(0)[u"body"_s].toString().toLatin1()).size());
    EXPECT_EQ(pages.at(2).recordIndex, 1);
    EXPECT_EQ(pages.at(2).imageIndex, 0);
    EXPECT_EQ(rowLabels(view), numbered(5));
    const QString freshUrl = fresh.value(u"url"_s).toString();
    EXPECT_EQ(rowAddresses(view), (addressesOf({u"a1"_s, u"a2"_s}) << freshUrl << addressesOf({u"b2"_s, u"b3"_s})));

    const QVariantMap second = storedArchive().value(ids.at(1)).toMap();
    EXPECT_EQ(storedUrls(second), (QStringList{freshUrl} << addressesOf({u"b2"_s, u"b3"_s})));
    EXPECT_EQ(second.value(u"images"_s).toList().first().toMap().value(u"sizeBytes"_s).toLongLong(),
              fresh.value(u"sizeBytes"_s).toLongLong());
    EXPECT_EQ(second.value(u"imageCount"_s).toInt(), 3);
    EXPECT_FALSE(second.value(u"updatedAt"_s).toString().endsWith(u'Z'));
    EXPECT_FALSE(second.contains(u"_documentId"_s));
    EXPECT_EQ(storedUrls(storedArchive().value(ids.at(0)).toMap()), addressesOf({u"a1"_s, u"a2"_s}));
}

TEST_F(ArchiveManageTest, WhileAChangeRunsNothingElseStartsAndDoneWaits)
{
    Dialog *view = open(seedPeriod({{u"a1"_s, u"a2"_s}}));
    ASSERT_TRUE(view);
    // Holds back the answer to the rewrite, so that the busy state lasts long enough to be looked
    // at. deleteRow is no use here, because it returns only after the change has finished.
    StandIn::delayNext(u"/rest/v1/rpc/norvo_exam_question_archive_write"_s, 1, 1500);
    tap(rowButton(view, 1, u"questionArchiveManageDelete"_s));
    QDialog *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (confirm = NorvoDialogs::findOpen(u"questionArchiveManageConfirmDialog"_s)) != nullptr;
    }));
    tap(confirm->findChild<QPushButton *>(u"questionArchiveManageConfirmDelete"_s));
    ASSERT_TRUE(waitUntil([&] { return view->isBusy(); }));
    EXPECT_EQ(shownText(view, u"questionArchiveManageStatus"_s), u"جاري حذف الصفحة..."_s);
    EXPECT_TRUE(findShown<QProgressBar>(view, u"questionArchiveManageBusy"_s));
    EXPECT_FALSE(findShown<QPushButton>(view, u"questionArchiveManageDone"_s)->isEnabled());
    EXPECT_FALSE(rowButton(view, 2, u"questionArchiveManageDelete"_s)->isEnabled());
    EXPECT_FALSE(rowButton(view, 2, u"questionArchiveManageReplace"_s)->isEnabled());
    // Asked straight, a second change is ignored.
    QCoro::Task<> second = view->_deletePage(view->_pages().at(1));
    EXPECT_EQ(NorvoDialogs::findOpen(u"questionArchiveManageConfirmDialog"_s), nullptr);

    // Two signals are due, one from the ignored call and one from the delayed deletion. The count
    // alone would not show that the dialog is free again, so that is checked with it.
    ASSERT_TRUE(waitUntil([&] { return changes == 2 && !view->isBusy(); }));
    EXPECT_EQ(view->statusText(), u"تم حذف الصفحة"_s);
    EXPECT_FALSE(findShown<QProgressBar>(view, u"questionArchiveManageBusy"_s));
    EXPECT_TRUE(rowButton(view, 1, u"questionArchiveManageDelete"_s)->isEnabled());
    EXPECT_EQ(storedUrls(storedArchive().value(ids.at(0)).toMap()), addressesOf({u"a2"_s}));
    wait(std::move(second));
}

// --- Failures: the status names the failure; the dialog's records and the stored ones stay.

enum class Change { Delete, Replace };

struct FailureCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    QList<QStringList> records;
    bool blankId;      // the first record comes without its id
    Change change;
    int row;
    QString failRoute; // made to fail once; empty: none
    QString picked;    // "empty": an empty file, else a picture
    QString status;    // exact, or the beginning when it ends with ": "
    bool uploads;      // whether the media service is reached
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class ArchiveManageFailure : public ArchiveManageTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ArchiveManageFailure, KeepsTheRecordsAndNamesTheFailure)
{
    const FailureCase &c = GetParam();
    QList<QVariantMap> records = seedPeriod(c.records);
    // Only the dialog's copy loses its id; the stored record keeps its own. Blanks instead of an
    // empty text show that an id of spaces alone counts as missing.
    if (c.blankId)
        records[0].insert(u"_documentId"_s, u"  "_s);
    Dialog *view = open(records);
    ASSERT_TRUE(view);
    const QList<QVariantMap> before = view->records();
    const QByteArray storedBefore = storedArchiveText();
    const QStringList rowsBefore = rowAddresses(view);
    // Set after the seeding and the opening, so that the one refusal is not used up by
    // seedPeriod's own requests.
    if (!c.failRoute.isEmpty())
        StandIn::failNext(c.failRoute, 1, 503);

    if (c.change == Change::Delete) {
        deleteRow(view, c.row);
    } else {
        QString path = pictureFile(u"p.png"_s);
        if (c.picked == u"empty"_s) {
            QFile empty(dir.filePath(u"empty.png"_s));
            // Opening the file for writing creates it; nothing is written, so it stays at 0 bytes.
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            path = empty.fileName();
        }
        replaceRow(view, c.row, path);
    }

    if (c.status.endsWith(u": "_s))
        EXPECT_TRUE(view->statusText().startsWith(c.status)) << view->statusText().toStdString();
    else
        EXPECT_EQ(view->statusText(), c.status);
    if (c.status.endsWith(u": "_s))
        EXPECT_GT(view->statusText().size(), c.status.size()); // the failure's own text follows
    EXPECT_EQ(shownText(view, u"questionArchiveManageStatus"_s), view->statusText());
    EXPECT_EQ(view->records(), before);
    EXPECT_EQ(rowAddresses(view), rowsBefore);
    EXPECT_EQ(storedArchiveText(), storedBefore);
    // An upload is expected only where the rewrite fails after it; a blank id or an empty picture
    // has to be turned down before the media service is reached.
    EXPECT_EQ(StandIn::mediaRequests().isEmpty(), !c.uploads);
    EXPECT_FALSE(view->isBusy());
    EXPECT_TRUE(finishWithDone(view));
}

// The row decides the request: deleting row 2 of a1 and a2 leaves a page and uses the write route,
// while deleting a1 as its record's only page uses the delete route. Cases with a blank id or an
// empty picture name no route, because they fail without one. Row 3 in the last case is b2, the
// second page of the second record.
INSTANTIATE_TEST_SUITE_P(Changes, ArchiveManageFailure, ::testing::Values(
    FailureCase{"RewriteRefused", {{u"a1"_s, u"a2"_s}}, false, Change::Delete, 2,
                u"/rest/v1/rpc/norvo_exam_question_archive_write"_s, {}, u"تعذر حذف الصفحة: "_s, false},
    FailureCase{"DeletionRefused", {{u"a1"_s}, {u"b1"_s}}, false, Change::Delete, 1,
                u"/rest/v1/rpc/norvo_exam_question_archive_delete"_s, {}, u"تعذر حذف الصفحة: "_s, false},
    FailureCase{"LastPageOfARecordWithoutId", {{u"a1"_s}, {u"b1"_s}}, true, Change::Delete, 1, {}, {},
                u"تعذر حذف الصفحة: معرّف الأرشيف غير صالح"_s, false},
    FailureCase{"PageOfARecordWithoutId", {{u"a1"_s, u"a2"_s}}, true, Change::Delete, 1, {}, {},
                u"تعذر حذف الصفحة: معرّف الأرشيف غير صالح"_s, false},
    FailureCase{"ReplacementOfARecordWithoutIdUploadsNothing", {{u"a1"_s}}, true, Change::Replace, 1, {}, {},
                u"تعذر تعديل الصورة: معرّف الأرشيف غير صالح"_s, false},
    FailureCase{"EmptyPicture", {{u"a1"_s, u"a2"_s}}, false, Change::Replace, 2, {}, u"empty"_s,
                u"تعذر تعديل الصورة: الصورة فارغة"_s, false},
    FailureCase{"RewriteAfterTheUploadRefused", {{u"a1"_s}, {u"b1"_s, u"b2"_s}}, false, Change::Replace, 3,
                u"/rest/v1/rpc/norvo_exam_question_archive_write"_s, {}, u"تعذر تعديل الصورة: "_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace ArchiveManageTests
