#pragma once
// The timetable screens' tests: a window around the screen under test, driving its choosers, and
// reading whole collections past the client under test.

#include "ui_fixture.h"
#include "ui/norvo_snack_bar.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <memory>

class TimetablesUiTest : public UiTest
{
protected:
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // Every stored document of a collection, by id (service key: what the backend holds).
    static QMap<QString, QVariantMap> storedCollection(const QString &collection)
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QMap<QString, QVariantMap> documents;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            const QVariantMap map = row.toMap();
            documents.insert(map.value(u"document_id"_s).toString(), map.value(u"data"_s).toMap());
        }
        return documents;
    }

    // Chooses the entry shown as `label` the way a user does (the chooser's activation).
    static bool choose(QWidget *root, const QString &comboName, const QString &label)
    {
        QComboBox *combo = nullptr;
        const bool shown = waitUntil([&] {
            combo = root->findChild<QComboBox *>(comboName);
            return combo && combo->isEnabled() && combo->findText(label) >= 0;
        });
        if (!shown) {
            ADD_FAILURE() << "no entry " << label.toStdString() << " in " << comboName.toStdString();
            return false;
        }
        const int index = combo->findText(label);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        // The screen takes the choice on its next turn of the event loop.
        QCoreApplication::processEvents();
        return true;
    }

    static QStringList entriesOf(QWidget *root, const QString &comboName)
    {
        QStringList entries;
        if (auto *combo = root->findChild<QComboBox *>(comboName)) {
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
        }
        return entries;
    }

    bool waitForSnack(const QString &text)
    {
        const bool shown = waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == text; });
        if (!shown)
            ADD_FAILURE() << "bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
        return shown;
    }

    // The bar's text once it starts with the phrase.
    QString snackStartingWith(const QString &phrase)
    {
        waitUntil([&] { return NorvoSnackBar::currentText(window.get()).startsWith(phrase); });
        return NorvoSnackBar::currentText(window.get());
    }

    std::unique_ptr<QWidget> window;
};
