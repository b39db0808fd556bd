#pragma once
// The account search and the school statement at the stand-in: payments seeded past the client,
// the screen's operations started as the screen's buttons start them, and the documents handed to
// the preview read back as text.
#include "accounts_fixture.h"
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "ui/norvo_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>

// The text of a finished document, every line of every page in comparable form.
struct AccountsPdfText
{
    QStringList lines;

    static AccountsPdfText of(const QByteArray &pdf)
    {
        const NorvoPdfReader reader(pdf);
        AccountsPdfText text;
        for (int page = 0; page < reader.pageCount(); ++page)
            for (const QString &line : reader.textLines(page))
                text.lines << NorvoPdfArabic::comparable(line);
        return text;
    }

    // Whether one line holds every part.
    bool has(const QStringList &parts) const
    {
        for (const QString &line : lines) {
            bool all = true;
            for (const QString &part : parts)
                all = all && line.contains(NorvoPdfArabic::comparable(part));
            if (all)
                return true;
        }
        return false;
    }
    bool has(const QString &part) const { return has(QStringList{part}); }
    QString dump() const { return lines.join(u"\n"_s); }
};

class AccountsSearchTest : public AccountsTest
{
protected:
    static void seedPayment(const QString &id, const QString &studentId, const QString &schoolId,
                            QJsonObject fields = {})
    {
        fields.insert(u"studentId"_s, studentId);
        fields.insert(u"schoolId"_s, schoolId);
        if (!fields.contains(u"amount"_s))
            fields.insert(u"amount"_s, 50000);
        StandIn::seedDocument(u"tuition_payments"_s, id, fields);
    }

    // The folder as the screen hands it over, in the given order.
    static QList<QueryDocumentSnapshot> folder(const QStringList &ids)
    {
        QList<QueryDocumentSnapshot> students;
        for (const QString &id : ids)
            students << studentDocument(id);
        return students;
    }

    // Starts one of the screen's operations; `finished` turns true when it returns.
    void start(QCoro::Task<> task, QWidget *page)
    {
        finished = std::make_shared<bool>(false);
        QCoro::connect(std::move(task), page, [done = finished] { *done = true; });
    }

    bool waitFinished()
    {
        return waitUntil([&] { return finished && *finished; });
    }

    QDialog *openDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    bool dialogGone(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // Clicks the named button of the open dialog.
    void press(const QString &dialogName, const QString &buttonName)
    {
        QDialog *dialog = openDialog(dialogName);
        ASSERT_NE(dialog, nullptr) << dialogName.toStdString();
        auto *button = find<QAbstractButton>(dialog, buttonName);
        ASSERT_NE(button, nullptr) << buttonName.toStdString();
        button->click();
    }

    // Types the text in the search dialog and presses "بحث".
    void search(const QString &text)
    {
        QDialog *dialog = openDialog(u"accountsSearchDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto *field = find<QLineEdit>(dialog, u"accountsSearchField"_s);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        press(u"accountsSearchDialog"_s, u"accountsSearchSubmit"_s);
    }

    // The text of the open found-receipt dialog.
    QString receiptDialogText()
    {
        QDialog *dialog = openDialog(u"accountsReceiptDialog"_s);
        if (!dialog)
            return {};
        auto *label = find<QLabel>(dialog, u"dialogText"_s);
        return label ? label->text() : QString();
    }

    // The one document handed to the preview, as text.
    AccountsPdfText printedText()
    {
        EXPECT_EQ(printed.size(), 1);
        return printed.isEmpty() ? AccountsPdfText{} : AccountsPdfText::of(printed.last().first);
    }

    std::shared_ptr<bool> finished;
};
