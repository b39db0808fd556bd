#pragma once
// The tuition documents against the stand-in: an accounts-department account of two schools signed
// in, the records it prints seeded past the client, and what the documents hand to the preview
// caught (without the app's navigator the bytes go to the print handler).

#include "pdf/pdf_arabic.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "support/session_fixture.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_navigator.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The text of a finished document, line by line as the pages show it.
struct TuitionPdfText
{
    QList<QStringList> pages; // each line in comparable form
    QList<QSizeF> sizes;

    static TuitionPdfText of(const QByteArray &pdf)
    {
        const NorvoPdfReader reader(pdf);
        TuitionPdfText text;
        for (int page = 0; page < reader.pageCount(); ++page) {
            QStringList lines;
            for (const QString &line : reader.textLines(page))
                lines << NorvoPdfArabic::comparable(line);
            text.pages << lines;
            text.sizes << reader.pageSize(page);
        }
        return text;
    }

    int pageCount() const { return int(pages.size()); }

    // Lines (of one page, or of all with page -1) holding every part, in any order.
    int countLines(const QStringList &parts, int page = -1) const
    {
        int n = 0;
        for (int p = 0; p < pages.size(); ++p) {
            if (page >= 0 && p != page)
                continue;
            for (const QString &line : pages.at(p)) {
                bool all = true;
                for (const QString &part : parts)
                    all = all && line.contains(NorvoPdfArabic::comparable(part));
                n += all;
            }
        }
        return n;
    }
    bool has(const QStringList &parts, int page = -1) const { return countLines(parts, page) > 0; }
    bool has(const QString &part, int page = -1) const { return has(QStringList{part}, page); }

    QString dump() const
    {
        QStringList all;
        for (int p = 0; p < pages.size(); ++p)
            all << u"---- page "_s + QString::number(p + 1) << pages.at(p);
        return all.join(u"\n"_s);
    }
};

class TuitionDocumentsTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        printed.clear();
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return true;
        });
        const QString uid = account(email(u"accounts1"_s), u"secret123"_s);
        seedUser(uid, {{"role", "investor"}, {"username", "accounts1"}, {"email", email(u"accounts1"_s)},
                       {"fullName", "قسم الحسابات"}, {"isActive", true}, {"schoolIds", QJsonArray{"sch1", "sch2"}}});
        wait(AuthService::auth().signInWithEmailAndPassword(email(u"accounts1"_s), u"secret123"_s));
    }

    void TearDown() override
    {
        NorvoPdfOutput::setPrintHandler(nullptr);
        SessionTest::TearDown();
    }

    static void seed(const QString &collection, const QString &id, const QJsonObject &data)
    {
        StandIn::seedDocument(collection, id, data);
    }

    // A student as the accounts screens hold it: read by the signed-in account.
    QVariantMap readStudent(const QString &id)
    {
        const auto snapshot = wait(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(id).get());
        EXPECT_TRUE(snapshot.exists()) << id.toStdString();
        return snapshot.data().value_or(QVariantMap());
    }

    // The students of a school as the accounts screen lists them.
    QList<QueryDocumentSnapshot> studentsOf(const QString &schoolId)
    {
        return wait(NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schoolId).get())
            .documents();
    }

    // A letterhead of one colour stored for the school and kind ("receipt" or "report"), as the
    // template screen stores it: one piece under the record's version.
    static void seedTemplate(const QString &schoolId, const QString &kind, const QColor &colour)
    {
        QImage sheet(60, 85, QImage::Format_RGB32);
        sheet.fill(colour);
        NorvoPdfDocument letterhead;
        letterhead.setBackground(sheet);
        letterhead.addParagraph(u" "_s);
        const QByteArray pdf = letterhead.toPdf();
        QJsonArray bytes;
        for (char c : pdf)
            bytes.append(int(quint8(c)));
        // The reader keeps templates by version for the process: each colour is an upload of its own.
        const qint64 version = 1700000000000 + (colour.rgb() & 0xFFFFFF);
        seed(u"pdf_template_chunks"_s, schoolId + u'_' + kind + u'_' + QString::number(version) + u"_000"_s,
             {{"schoolId", schoolId}, {"templateType", kind}, {"version", version}, {"index", 0}, {"chunkCount", 1},
              {"bytes", bytes}});
        QJsonObject school = QJsonObject::fromVariantMap(stored(u"schools"_s, schoolId));
        QJsonObject templates = school.value(u"pdfTemplates"_s).toObject();
        templates.insert(kind + u"Template"_s, QJsonObject{{"fileName", kind + u".pdf"_s},
                                                            {"storage", "firestoreChunks"},
                                                            {"templateType", kind},
                                                            {"chunkCount", 1},
                                                            {"sizeBytes", pdf.size()},
                                                            {"version", version}});
        school.insert(u"pdfTemplates"_s, templates);
        school.insert(u"name"_s, u"مدرسة النور"_s);
        seed(u"schools"_s, schoolId, school);
    }

    // The colour of a page's top corner, inside the margins' band where only the background shows.
    static QColor cornerColour(const QByteArray &pdf, int page = 0)
    {
        const QImage image = NorvoPdfReader(pdf).renderPage(page, 36);
        return image.pixelColor(4, 4);
    }

    static bool nearColour(const QColor &a, const QColor &b)
    {
        return qAbs(a.red() - b.red()) < 30 && qAbs(a.green() - b.green()) < 30 && qAbs(a.blue() - b.blue()) < 30;
    }

    // The one document handed to the preview, as text.
    TuitionPdfText printedText()
    {
        EXPECT_EQ(printed.size(), 1);
        if (printed.isEmpty())
            return {};
        saveImage(printed.last().first, printed.last().second);
        return TuitionPdfText::of(printed.last().first);
    }

    // The first page among the test run's screenshots.
    static void saveImage(const QByteArray &pdf, QString name)
    {
        const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
        QDir().mkpath(dir);
        name.replace(u'/', u'_');
        NorvoPdfReader(pdf).renderPage(0, 72).save(dir + u"/tuition_"_s + name + u".png"_s);
    }

    QList<QPair<QByteArray, QString>> printed;
};
