// The committee's decision panel against the stand-in, signed in as the committee of s1: the
// settings it loads, the settings dialog's ranges, the switch (apply confirmation, the two ways to
// switch off, a refused call), one student's distribution, the preview's rows and the read-only
// line. The counting itself belongs to the decision service's own tests.
#include "exam_results_fixture.h"
#include "widget_input.h"

#include "exam_results/exam_decision_panel.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The year nearly all tests run on and the default of openPanel. A record is found by an id that
// ends in the year, so a test must seed and open the panel for the same one.
const QString kYear = u"2025-2026"_s;
const QString kOtherYear = u"2026-2027"_s;

// Common ground of all the tests here. A test seeds its records first, then calls openPanel, then
// drives the widgets by object name and compares the panel, the dialog and the stored documents.
// The seeding has to come first because openPanel returns once the settings have been read.
class ExamDecisionPanelTest : public ExamResultsTest
{
protected:
    // The base fixture comes up before the sign-in. A test that needs another account calls
    // signInAs again before openPanel, as the refused and the read-only cases do.
    void SetUp() override
    {
        ExamResultsTest::SetUp();
        signInAs(u"results.committee"_s);
    }

    void TearDown() override
    {
        // Destroying the window destroys the panel with it, as its child. Widgets closed through
        // deleteLater wait for an event loop that no longer turns here, so the deferred deletes
        // are sent by hand. Both steps come before the base fixture goes down, so no widget is
        // left to outlive it.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ExamResultsTest::TearDown();
    }

    // The school's settings record of the year, as the committee's write leaves it.
    void seedSettings(const QString &year, QJsonObject fields) const
    {
        // The fields common to each settings record. The school is fixed to s1 and has to agree
        // with settingsId and with the setSchool call in openPanel.
        QJsonObject data{{"type", "examDecisionSettings"}, {"schoolId", "s1"},         {"academicYear", year},
                         {"senderUid", committee},         {"recipientUid", committee}, {"committeeUid", committee},
                         {"senderRole", "examCommittee"},  {"isRead", true}};
        // Inserting an existing key into a QJsonObject replaces its value, so a test's fields win
        // over the common ones above. A field the test leaves out stays absent from the record,
        // which is how the cases with a missing flag or a missing number are made.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"exam_committee_messages"_s, settingsId(year), data);
    }

    // For 2025-2026 this gives decision_settings_s1_2025-2026. The seeding and the checks after a
    // save both use it, so a change of the id's form is made in this one place.
    static QString settingsId(const QString &year) { return u"decision_settings_s1_"_s + year; }

    // A panel on a shown window, for school s1 and the year, once its settings are read.
    ExamDecisionPanel *openPanel(bool readOnly = false, const QString &year = kYear)
    {
        // The window owns the panel and is shown, since visibility is part of what is tested: a
        // child of a hidden window would report isVisible as false even while it is meant to be
        // seen.
        window = std::make_unique<QWidget>();
        window->resize(760, 900);
        auto *layout = new QVBoxLayout(window.get());
        panel = new ExamDecisionPanel(readOnly, window.get());
        layout->addWidget(panel);
        layout->addStretch(1);
        // Connected before the year and the school are set, so that the first load cannot be
        // missed. The counter is not reset here: a second openPanel in one test would find it at 1
        // already and could return before the new panel had read its settings.
        QObject::connect(panel, &ExamDecisionPanel::settingsLoaded, panel, [this] { ++loads; });
        window->show();
        panel->setAcademicYear(year);
        panel->setSchool(u"s1"_s, u"مدرسة النور"_s);
        // EXPECT and not ASSERT, because the fatal form returns without a value and so compiles
        // only in functions returning void.
        EXPECT_TRUE(waitFor([&] { return loads == 1; }));
        return panel;
    }

    void chooseYear(const QString &year)
    {
        // Remembered before the year changes, so the wait below ends on a load that belongs to the
        // new year and not on an earlier one. The fatal check returns from this helper alone; the
        // calling test goes on.
        const int before = loads;
        panel->setAcademicYear(year);
        ASSERT_TRUE(waitFor([&] { return loads > before; }));
    }

    static QDialog *openedDialog(const QString &name)
    {
        // The predicate both looks for the dialog and keeps what it found. On a timeout the result
        // is null, so callers check it before they use it; the EXPECT has by then recorded which
        // name did not appear.
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    static void press(QWidget *root, const QString &buttonName)
    {
        // The search goes through all descendants of root. The button must be enabled because a
        // tap on a disabled one does nothing, and the test would then fail later at a place that
        // says little about the cause. As in chooseYear, a failure here ends just this helper.
        auto *button = root->findChild<QAbstractButton *>(buttonName);
        ASSERT_TRUE(button) << buttonName.toStdString();
        ASSERT_TRUE(button->isEnabled()) << buttonName.toStdString();
        tap(button);
    }

    static QString labelText(const QWidget *root, const QString &name)
    {
        // An absent label gives a text that no expectation uses. An empty string would match a
        // check for empty text, and a null label would crash the run before the failure was
        // reported.
        const auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : u"<missing>"_s;
    }

    // Tests use the empty text as the sign that no bar is shown, both to expect silence and to
    // wait for the end of a run.
    QString bar() const { return NorvoSnackBar::currentText(panel); }
    QCheckBox *decisionSwitch() const { return panel->findChild<QCheckBox *>(u"examDecisionSwitch"_s); }

    // A decision already on the record: 45 raised to 50 with 5 points.
    static QJsonObject decided(int original)
    {
        // The original is the one free value and the points follow from it: decided(48) records 2
        // points, 50 - 48. The current final is 50, so code that looks at finalAverage alone would
        // take the subject for a passed one.
        return {{"finalAverage", 50},
                {"decisionApplied", true},
                {"decisionOriginalFinalAverage", original},
                {"decisionFinalAverage", 50},
                {"decisionPointsApplied", 50 - original}};
    }

    static QVariantMap storedMarks(const QString &id)
    {
        // The document holds the grade fields in an inner map, also called marks. If the document
        // or the key is absent, value() gives an invalid QVariant, which differs from
        // QVariant(true); the checks that no decision is applied therefore accept both a false
        // flag and a removed one.
        return stored(u"marks"_s, id).value(u"marks"_s).toMap();
    }

    // Sole owner of the widgets. The raw panel pointer below is valid from openPanel until this is
    // reset in TearDown.
    std::unique_ptr<QWidget> window;
    ExamDecisionPanel *panel = nullptr;
    // Number of settingsLoaded signals since the test began; openPanel and chooseYear wait on it.
    int loads = 0;
};

// --- Loading the settings of a school and year

struct LoadCase
{
    const char *name;
    std::optional<QJsonObject> stored; // none: no record for the year
    // What the panel must report after the change of year, which differs from the stored value
    // where that value is rounded or ignored.
    int points;
    int maxSubjects;
    bool enabled;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct. The same holds for the other PrintTo
// functions below.
void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelLoad : public ExamDecisionPanelTest, public ::testing::WithParamInterface<LoadCase> {};

// The year chosen first holds 7 points, 3 subjects and the decision on; the case's record is the
// next year's.
TEST_P(ExamDecisionPanelLoad, TakesOnlyReadableValuesAndTheBooleanTrue)
{
    // The values 7 and 3 differ from the 10 and 2 that a panel without any record shows, so a
    // value kept from the first year can be told from one that was reset.
    const LoadCase &c = GetParam();
    seedSettings(kYear, {{"decisionPoints", 7}, {"decisionMaxSubjects", 3}, {"decisionEnabled", true}});
    if (c.stored)
        seedSettings(kOtherYear, *c.stored);
    openPanel();
    // The starting point is asserted because the cases that expect 7 and 3 prove nothing unless
    // these values were in force before the year changed.
    ASSERT_EQ(panel->decisionPoints(), 7);
    ASSERT_TRUE(panel->decisionEnabled());

    chooseYear(kOtherYear);
    EXPECT_EQ(panel->decisionPoints(), c.points);
    EXPECT_EQ(panel->decisionMaxSubjects(), c.maxSubjects);
    EXPECT_EQ(panel->decisionEnabled(), c.enabled);
    // For the case with decimal text this reads 13 points, up to 2 subjects, then the year. The
    // year goes through the same helper as in the panel, so that whatever the helper puts around
    // it is part of the comparison.
    EXPECT_EQ(labelText(panel, u"examDecisionSummary"_s),
              QString::number(c.points) + u" درجة • حتى "_s + QString::number(c.maxSubjects) + u" مواد • "_s
                  + NorvoWidgetKit::leftToRightIsolate(kOtherYear));
    EXPECT_EQ(decisionSwitch()->isChecked(), c.enabled);
    EXPECT_EQ(labelText(panel, u"examDecisionSwitchTitle"_s),
              c.enabled ? u"القرار مفعّل على الطلاب"_s : u"تفعيل القرار على الطلاب"_s);
    EXPECT_EQ(labelText(panel, u"examDecisionSwitchSubtitle"_s),
              c.enabled ? u"إطفاء الزر يرجّع الدرجات الأصلية."_s
                        : u"تشغيل الزر يطبّق القرار على جميع الطلاب المؤهلين."_s);
}

// Numbers and flag follow different rules. A number that is absent, zero or negative leaves the
// former one in place, so 0 and -2 keep 7 and 3; text is accepted, with 12.5 rounded to 13 and the
// spaces around 2 dropped. The flag never carries over: a missing flag, the text true and the
// number 1 all turn the decision off, although it was on for the first year.
INSTANTIATE_TEST_SUITE_P(
    Records, ExamDecisionPanelLoad,
    ::testing::Values(
        LoadCase{"NoRecordKeepsTheValuesAndShowsOff", std::nullopt, 7, 3, false},
        LoadCase{"StoredValuesReplaceThem",
                 QJsonObject{{"decisionPoints", 15}, {"decisionMaxSubjects", 4}, {"decisionEnabled", true}}, 15, 4,
                 true},
        LoadCase{"DecimalTextRounds", QJsonObject{{"decisionPoints", "12.5"}, {"decisionMaxSubjects", " 2 "}}, 13, 2,
                 false},
        LoadCase{"ZeroAndNegativeAreIgnored", QJsonObject{{"decisionPoints", 0}, {"decisionMaxSubjects", -2}}, 7, 3,
                 false},
        LoadCase{"TextTrueIsOff", QJsonObject{{"decisionEnabled", "true"}}, 7, 3, false},
        LoadCase{"OneIsOff", QJsonObject{{"decisionEnabled", 1}}, 7, 3, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The settings dialog

struct SettingsCase
{
    const char *name;
    // Both inputs are kept as the raw text typed, so that letters, decimals, signs and surrounding
    // spaces can be tried as well as numbers.
    QString points;
    QString maxSubjects;
    bool enabled;  // the stored flag before
    bool saved;
    QString error = {}; // the dialog's line when the input is refused
};

void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelSettings : public ExamDecisionPanelTest, public ::testing::WithParamInterface<SettingsCase> {};

// Both lines name their range, so they change together with the limits tried in the cases below.
// When both inputs are wrong the dialog shows the two lines joined by a line break, the points
// first.
const QString kPointsRefused = u"رصيد القرار يجب أن يكون عدداً صحيحاً من 1 إلى 100."_s;
const QString kMaximumRefused = u"عدد مواد الإكمال يجب أن يكون عدداً صحيحاً من 1 إلى 20."_s;

// One body serves both outcomes. A refused input is checked in the first branch and returns there;
// an accepted one goes on to the stored record and the bar.
TEST_P(ExamDecisionPanelSettings, SavesOnlyValuesInRange)
{
    const SettingsCase &c = GetParam();
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", c.enabled}});
    openPanel();
    // Taken after the panel has loaded, so a write made by merely opening the panel would not be
    // blamed on the dialog.
    const QVariantMap before = stored(u"exam_committee_messages"_s, settingsId(kYear));

    press(panel, u"examDecisionSettingsButton"_s);
    QDialog *dialog = openedDialog(u"examDecisionSettingsDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, u"examDecisionSettingsYear"_s),
              u"السنة الدراسية: "_s + NorvoWidgetKit::leftToRightIsolate(kYear));
    auto *points = dialog->findChild<QLineEdit *>(u"examDecisionPointsField"_s);
    auto *maximum = dialog->findChild<QLineEdit *>(u"examDecisionMaxSubjectsField"_s);
    ASSERT_TRUE(points && maximum);
    // The fields must start from the loaded settings; otherwise a user who changes one of them
    // would save a wrong value for the other.
    EXPECT_EQ(points->text(), u"10"_s);
    EXPECT_EQ(maximum->text(), u"2"_s);
    // QLineEdit::setText does not run the text through a validator, so unfit text reaches the
    // check made on Save, which is the thing under test.
    points->setText(c.points);
    maximum->setText(c.maxSubjects);
    press(dialog, u"examDecisionSettingsSave"_s);

    if (!c.saved) {
        // Refused input: the dialog stays with what was typed and says why; nothing is written.
        QCoreApplication::processEvents();
        // The same dialog object has to be open still, since the field pointers found before Save
        // are used again below. The events processed just before give a close that was merely
        // queued the chance to show itself.
        ASSERT_EQ(NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s), dialog);
        const auto *error = dialog->findChild<QLabel *>(u"examDecisionSettingsError"_s);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text(), c.error);
        EXPECT_EQ(points->text(), c.points);
        EXPECT_EQ(maximum->text(), c.maxSubjects);
        // Refusal must leave both sides alone: the stored document and the values the panel works
        // with.
        EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)), before);
        EXPECT_EQ(panel->decisionPoints(), 10);
        EXPECT_EQ(panel->decisionMaxSubjects(), 2);
        // Leaving through Cancel after a refusal must not write either, so the record is compared
        // once more when the dialog has gone.
        press(dialog, u"examDecisionSettingsCancel"_s);
        ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s); }));
        EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)), before);
        EXPECT_EQ(bar(), QString());
        return;
    }
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s); }));
    // Trimmed as the dialog is expected to do it: the input with spaces around 100 must be stored
    // as the number 100.
    const int points100 = c.points.trimmed().toInt();
    // Waited for separately, so the test does not rely on the panel taking over the new values at
    // the very moment the dialog closes.
    ASSERT_TRUE(waitFor([&] { return panel->decisionPoints() == points100; }));
    EXPECT_EQ(panel->decisionMaxSubjects(), c.maxSubjects.trimmed().toInt());
    const QVariantMap after = stored(u"exam_committee_messages"_s, settingsId(kYear));
    EXPECT_EQ(after.value(u"decisionPoints"_s).toInt(), points100);
    EXPECT_EQ(after.value(u"decisionMaxSubjects"_s).toInt(), c.maxSubjects.trimmed().toInt());
    // The seeded record has neither the pass mark nor the distribution mode, so finding them here
    // shows that the save writes them along with the two numbers.
    EXPECT_EQ(after.value(u"passMark"_s).toInt(), 50);
    EXPECT_EQ(after.value(u"distributionMode"_s).toString(), u"full_subject_only"_s);
    EXPECT_EQ(after.value(u"decisionEnabled"_s), QVariant(c.enabled)) << "the dialog leaves the flag as stored";
    EXPECT_EQ(panel->decisionEnabled(), c.enabled);
    // New settings do not reach decisions already applied, so with the decision on the bar tells
    // the user to switch it off and on again. With it off there is nothing to apply anew and no
    // bar appears.
    EXPECT_EQ(bar(), c.enabled ? u"تم حفظ الإعدادات. أطفئ القرار ثم شغّله من جديد لإعادة تطبيقها على الجميع."_s
                               : QString());
}

// The limits are tried from both sides: 0 and 101 are refused for the points while 1 and 100 pass,
// and 21 is refused for the subjects while 1 and 20 pass. The dialog is stricter than the loading
// of a record: 12.5 is refused here, while a stored 12.5 is read as 13. A field holding a space
// alone counts as no number.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ExamDecisionPanelSettings,
    ::testing::Values(SettingsCase{"PointsAbove100", u"101"_s, u"2"_s, false, false, kPointsRefused},
                      SettingsCase{"MaximumAbove20", u"10"_s, u"21"_s, false, false, kMaximumRefused},
                      SettingsCase{"ZeroPoints", u"0"_s, u"2"_s, false, false, kPointsRefused},
                      SettingsCase{"DecimalPoints", u"12.5"_s, u"2"_s, false, false, kPointsRefused},
                      SettingsCase{"Letters", u"abc"_s, u"2"_s, false, false, kPointsRefused},
                      SettingsCase{"NegativeMaximum", u"10"_s, u"-3"_s, false, false, kMaximumRefused},
                      SettingsCase{"BothWrong", u"abc"_s, u"-3"_s, false, false,
                                   kPointsRefused + u'\n' + kMaximumRefused},
                      SettingsCase{"EmptyMaximum", u"10"_s, u" "_s, true, false, kMaximumRefused},
                      SettingsCase{"UpperBoundsWhileOnShowTheHint", u" 100 "_s, u"20"_s, true, true},
                      SettingsCase{"LowerBoundsWhileOffShowNothing", u"1"_s, u"1"_s, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExamDecisionPanelTest, CancelledSettingsDialogSavesNothing)
{
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}});
    openPanel();
    // The text of the committee's records as a whole, so that a write under some other id would
    // show up too.
    const QByteArray before = committeeRecordsText();
    press(panel, u"examDecisionSettingsButton"_s);
    QDialog *dialog = openedDialog(u"examDecisionSettingsDialog"_s);
    ASSERT_TRUE(dialog);
    // 20 is within the range, so nothing but the Cancel button keeps it from being saved.
    dialog->findChild<QLineEdit *>(u"examDecisionPointsField"_s)->setText(u"20"_s);
    press(dialog, u"examDecisionSettingsCancel"_s);
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s); }));
    // Gives a write that was wrongly started by the closing dialog a turn before the records are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_EQ(panel->decisionPoints(), 10);
}

// A write the backend refuses leaves the dialog open with the typed values and the reason.
TEST_F(ExamDecisionPanelTest, ARefusedSettingsWriteKeepsTheDialogOpen)
{
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}});
    openPanel();
    const QVariantMap before = stored(u"exam_committee_messages"_s, settingsId(kYear));
    // Armed once the panel has loaded, for a single POST answered with status 500. The second
    // press of Save further down therefore reaches the backend normally.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_committee_write"_s, 1, 500, "POST");

    press(panel, u"examDecisionSettingsButton"_s);
    QDialog *dialog = openedDialog(u"examDecisionSettingsDialog"_s);
    ASSERT_TRUE(dialog);
    auto *points = dialog->findChild<QLineEdit *>(u"examDecisionPointsField"_s);
    points->setText(u"12"_s);
    press(dialog, u"examDecisionSettingsSave"_s);
    // Guarded because the label dies with the dialog. The wait ends when the label is shown or
    // when it is gone, and the assertion after it tells the two apart without touching a deleted
    // object.
    const QPointer<QLabel> error = dialog->findChild<QLabel *>(u"examDecisionSettingsError"_s);
    ASSERT_TRUE(error);
    ASSERT_TRUE(waitFor([&] { return !error || !error->isHidden(); }));
    ASSERT_TRUE(error) << "the dialog closed";
    // Just the start is compared; what follows it is the reason reported for the failed call.
    EXPECT_TRUE(error->text().startsWith(u"تعذر حفظ إعدادات القرار: "_s)) << error->text().toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s), dialog);
    EXPECT_EQ(points->text(), u"12"_s);
    // Save has to be enabled again after the failure, or the user could not retry without typing
    // the values once more.
    EXPECT_TRUE(dialog->findChild<QPushButton *>(u"examDecisionSettingsSave"_s)->isEnabled());
    EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)), before);
    EXPECT_EQ(panel->decisionPoints(), 10);

    // The next attempt goes through and closes the dialog.
    press(dialog, u"examDecisionSettingsSave"_s);
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionSettingsDialog"_s); }));
    ASSERT_TRUE(waitFor([&] { return panel->decisionPoints() == 12; }));
    EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)).value(u"decisionPoints"_s).toInt(), 12);
}

// --- The switch

// The row holds one control: the drawn switch itself, named after the row's title; a tap on it or
// on the row's texts asks for the change.
TEST_F(ExamDecisionPanelTest, TheSwitchIsTheRowsOnlyControlAndItsTextsTapIt)
{
    // No settings are seeded, so the decision is off and each tap in the loop leads to the apply
    // dialog.
    openPanel();
    auto *row = panel->findChild<QWidget *>(u"examDecisionSwitchRow"_s);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChildren<QAbstractButton *>().size(), 1);
    // A check box is a button too, so the row's single button being the switch leaves no second
    // control for the keyboard or a screen reader to stop at.
    EXPECT_EQ(row->findChildren<QAbstractButton *>().value(0), decisionSwitch());
    EXPECT_EQ(decisionSwitch()->accessibleName(), u"تفعيل القرار على الطلاب"_s);
    EXPECT_GE(decisionSwitch()->width(), 34);
    // The loop variable holds object names, not shown texts. Each round cancels and waits until
    // the dialog has gone; otherwise the next round could find the old dialog and pass without its
    // own tap having done anything.
    for (const QString &text : {u"examDecisionSwitch"_s, u"examDecisionSwitchTitle"_s, u"examDecisionSwitchSubtitle"_s}) {
        auto *target = panel->findChild<QWidget *>(text);
        ASSERT_TRUE(target) << text.toStdString();
        tap(target);
        QDialog *dialog = openedDialog(u"examDecisionApplyDialog"_s);
        ASSERT_TRUE(dialog) << text.toStdString();
        press(dialog, u"examDecisionApplyCancel"_s);
        ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionApplyDialog"_s); }));
        EXPECT_FALSE(decisionSwitch()->isChecked());
    }
}

// --- Switching on

TEST_F(ExamDecisionPanelTest, CancellingTheApplyConfirmationWritesNothing)
{
    // 45 needs 5 of the 10 points, so confirming would raise this subject. Without such a mark the
    // comparison at the end would hold even if Cancel applied the decision.
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m1"_s, u"st1"_s, u"رياضيات"_s, {{"finalAverage", 45}});
    openPanel();
    const QByteArray records = committeeRecordsText();
    const QVariantMap marks = storedCollection(u"marks"_s);

    tap(decisionSwitch());
    QDialog *dialog = openedDialog(u"examDecisionApplyDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(decisionSwitch()->isChecked()) << "the switch waits for the finished apply";
    EXPECT_EQ(labelText(dialog, u"dialogTitle"_s), u"تطبيق القرار على جميع الطلبة"_s);
    // No settings record exists here, so the 10 points and 2 subjects in the text are the values
    // the panel starts with.
    EXPECT_EQ(labelText(dialog, u"dialogText"_s),
              u"السنة الدراسية: "_s + NorvoWidgetKit::leftToRightIsolate(u"2025-2026"_s)
                  + u"\nرصيد القرار: 10 درجة لكل طالب\nعدد مواد الإكمال المسموح بها: 2\n\n"
              "إذا تجاوز الطالب عدد المواد المحدد تكون حالته راسب ولا يطبق عليه القرار. ولا تُصرف درجات جزئية: "
              "المادة إما تصل إلى 50 بالكامل أو تبقى درجتها الأصلية كما هي.\n\nالدرجة الأصلية تبقى محفوظة دائماً."_s);
    press(dialog, u"examDecisionApplyCancel"_s);
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionApplyDialog"_s); }));
    QCoreApplication::processEvents();

    EXPECT_FALSE(panel->busy());
    EXPECT_FALSE(panel->decisionEnabled());
    EXPECT_FALSE(decisionSwitch()->isChecked());
    // Records and marks are compared whole, since an apply changes both: the flag in the settings
    // and the decision fields of the marks.
    EXPECT_EQ(committeeRecordsText(), records);
    EXPECT_EQ(storedCollection(u"marks"_s), marks);
}

TEST_F(ExamDecisionPanelTest, ConfirmedApplyRunsBusyWithProgressAndTurnsTheSwitchOn)
{
    // The two subjects need 5 and 2 points, 7 of the 10 available, and two subjects are still
    // within the limit. Both are raised for one student, while the second student has no marks and
    // is not counted, hence 1 student and 2 subjects in the bar.
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m1"_s, u"st1"_s, u"رياضيات"_s, {{"finalAverage", 45}});
    seedMarks(u"m2"_s, u"st1"_s, u"علوم"_s, {{"finalAverage", 48}});
    seedStudent(u"st2"_s, u"علي"_s);
    openPanel();
    auto *progress = panel->findChild<QProgressBar *>(u"examDecisionProgress"_s);
    ASSERT_TRUE(progress);
    bool progressFilled = false;
    // Recorded through the signal because the bar is hidden again once the run is over. It counts
    // when the bar is visible while it reaches its maximum; filling up unseen would not.
    QObject::connect(progress, &QProgressBar::valueChanged, panel, [&](int value) {
        progressFilled = progressFilled || (progress->isVisible() && value == progress->maximum());
    });
    int written = 0;
    QObject::connect(panel, &ExamDecisionPanel::decisionsWritten, panel, [&] { ++written; });

    // How the panel looks the moment the run starts.
    struct Running
    {
        // The starting values are the opposite of what the test expects later, so a field that was
        // never filled in cannot pass for a good result.
        bool seen = false, switchEnabled = true, switchChecked = true, settingsEnabled = true,
             previewEnabled = true, ringRunning = false, iconHidden = false;
    } running;
    // Keeps the first state reported while the panel is busy. Later signals of the same run are
    // ignored, so they cannot overwrite the picture of its start.
    QObject::connect(panel, &ExamDecisionPanel::stateChanged, panel, [&] {
        if (!panel->busy() || running.seen)
            return;
        running = {true,
                   decisionSwitch()->isEnabled(),
                   decisionSwitch()->isChecked(),
                   panel->findChild<QPushButton *>(u"examDecisionSettingsButton"_s)->isEnabled(),
                   panel->findChild<QPushButton *>(u"examDecisionPreviewButton"_s)->isEnabled(),
                   panel->findChild<DovraneBusyRing *>(u"examDecisionBusyRing"_s)->isRunning(),
                   decisionSwitch()->isHidden()};
    });

    tap(decisionSwitch());
    QDialog *dialog = openedDialog(u"examDecisionApplyDialog"_s);
    ASSERT_TRUE(dialog);
    press(dialog, u"examDecisionApplyConfirm"_s);
    // The bar marks the end of the run. The checks after it do not wait any more, so the panel
    // must have settled its switch, ring and progress by the time the text appears.
    ASSERT_TRUE(waitFor([&] { return !bar().isEmpty(); }, 30000));
    ASSERT_TRUE(running.seen);
    EXPECT_FALSE(running.switchEnabled);
    EXPECT_FALSE(running.switchChecked) << "the switch waits for the finished apply";
    EXPECT_FALSE(running.settingsEnabled);
    EXPECT_FALSE(running.previewEnabled);
    EXPECT_TRUE(running.ringRunning);
    EXPECT_TRUE(running.iconHidden) << "the ring stands in the switch's place";
    EXPECT_FALSE(decisionSwitch()->isHidden());

    EXPECT_FALSE(panel->busy());
    EXPECT_EQ(bar(), u"تم تطبيق القرار على 1 طالب ورفع 2 مادة."_s);
    EXPECT_TRUE(panel->decisionEnabled());
    EXPECT_TRUE(decisionSwitch()->isChecked());
    EXPECT_TRUE(decisionSwitch()->isEnabled());
    EXPECT_FALSE(panel->findChild<DovraneBusyRing *>(u"examDecisionBusyRing"_s)->isRunning());
    EXPECT_TRUE(progressFilled) << "a long run shows how far it is";
    EXPECT_TRUE(progress->isHidden());
    // One signal for the whole run, not one for each mark written; a listener that reads its data
    // again on it does so once.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(storedMarks(u"m1"_s).value(u"decisionApplied"_s), QVariant(true));
    EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)).value(u"decisionEnabled"_s), QVariant(true));
}

// --- Switching off

struct SwitchOffCase
{
    const char *name;
    QString button;
    bool enabledAfter;
    // True when the marks must be the same as before, decision fields included.
    bool decisionKept;
    QString bar;
};

void PrintTo(const SwitchOffCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelSwitchOff : public ExamDecisionPanelTest, public ::testing::WithParamInterface<SwitchOffCase> {};

// Switching off asks first and offers three ways out. They differ in whether the flag changes and
// in whether the applied decisions stay on the marks, and the branches at the end follow these two
// questions.
TEST_P(ExamDecisionPanelSwitchOff, EndsAsTheChosenButtonSays)
{
    const SwitchOffCase &c = GetParam();
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", true}});
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m1"_s, u"st1"_s, u"رياضيات"_s, decided(45));
    // A subject passed without help. It must come through each of the choices unchanged, which
    // catches a restore that touches more than the decided marks.
    seedMarks(u"m2"_s, u"st1"_s, u"علوم"_s, {{"finalAverage", 70}});
    openPanel();
    ASSERT_TRUE(decisionSwitch()->isChecked());
    const QVariantMap marksBefore = storedCollection(u"marks"_s);
    const QByteArray recordsBefore = committeeRecordsText();

    tap(decisionSwitch());
    QDialog *dialog = openedDialog(u"examDecisionSwitchOffDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(decisionSwitch()->isChecked()) << "the switch waits for the answer";
    EXPECT_EQ(labelText(dialog, u"dialogTitle"_s), u"إطفاء القرار"_s);
    EXPECT_EQ(labelText(dialog, u"dialogText"_s),
              u"اختر شلون تريد إطفاء القرار. الاحتفاظ باليدوي يبقي توزيع كل طالب محفوظاً حتى يرجع عند تشغيل القرار مرة ثانية."_s);
    press(dialog, c.button);
    ASSERT_TRUE(waitFor([] { return !NorvoDialogs::findOpen(u"examDecisionSwitchOffDialog"_s); }));
    // For the cancelled case this holds from the start, as the flag stays on and nothing runs.
    // That is why events are processed again below before the records are compared.
    ASSERT_TRUE(waitFor([&] { return panel->decisionEnabled() == c.enabledAfter && !panel->busy(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return bar() == c.bar; })) << bar().toStdString();

    EXPECT_EQ(decisionSwitch()->isChecked(), c.enabledAfter);
    const QVariantMap settings = stored(u"exam_committee_messages"_s, settingsId(kYear));
    if (c.button == u"examDecisionSwitchOffCancel"_s) {
        QCoreApplication::processEvents();
        EXPECT_EQ(committeeRecordsText(), recordsBefore);
    } else {
        // Switching off must keep the points and the maximum, so that the decision can be switched
        // on again with the same settings.
        EXPECT_EQ(settings.value(u"decisionEnabled"_s), QVariant(false));
        EXPECT_EQ(settings.value(u"decisionPoints"_s).toInt(), 10);
        EXPECT_EQ(settings.value(u"decisionMaxSubjects"_s).toInt(), 2);
        EXPECT_EQ(settings.value(u"passMark"_s).toInt(), 50);
    }
    if (c.button == u"examDecisionKeepManual"_s) {
        // This mark in the settings is what sets keeping the distribution apart from clearing it;
        // the marks themselves are not touched in this case.
        EXPECT_EQ(settings.value(u"keepManualDistribution"_s), QVariant(true));
        EXPECT_EQ(settings.value(u"distributionMode"_s).toString(), u"full_subject_only"_s);
    }
    if (c.decisionKept) {
        EXPECT_EQ(storedCollection(u"marks"_s), marksBefore);
    } else {
        // The decision may be stored as false or be removed altogether; both count as cleared.
        EXPECT_NE(storedMarks(u"m1"_s).value(u"decisionApplied"_s), QVariant(true));
        EXPECT_EQ(stored(u"marks"_s, u"m2"_s), marksBefore.value(u"m2"_s).toMap());
    }
}

// Clearing reports 1 record although the student has two marks, because the count covers the
// decided ones and the mark of 70 never had a decision.
INSTANTIATE_TEST_SUITE_P(
    Choices, ExamDecisionPanelSwitchOff,
    ::testing::Values(SwitchOffCase{"CancelChangesNothing", u"examDecisionSwitchOffCancel"_s, true, true, QString()},
                      SwitchOffCase{"KeepManualLeavesDecisions", u"examDecisionKeepManual"_s, false, true, QString()},
                      SwitchOffCase{"ClearAllRestores", u"examDecisionClearAll"_s, false, false,
                                    u"تم إطفاء القرار وإرجاع 1 سجل إلى الدرجة الأصلية."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A refused decision call

struct RefusedCase
{
    // A case fails in one of two ways: the committee's call is made to fail once, or the call is
    // made by an account the backend turns down.
    const char *name;
    bool enabledBefore;
    QString switchOffButton; // empty: switching on
    QString phrase;
    QString account = {};    // empty: the committee, its call made to fail once
    QString error = {};      // the backend's own refusal, when known
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelRefused : public ExamDecisionPanelTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ExamDecisionPanelRefused, StopsTheRunWithItsBarAndKeepsTheSwitch)
{
    const RefusedCase &c = GetParam();
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", c.enabledBefore}});
    seedStudent(u"st1"_s, u"سارة"_s);
    // The starting marks match the flag: a decision to remove when the test switches off, a plain
    // 45 to raise when it switches on. Either way the run has something to write and so reaches
    // the refused call.
    seedMarks(u"m1"_s, u"st1"_s, u"رياضيات"_s, c.enabledBefore ? decided(45) : QJsonObject{{"finalAverage", 45}});
    // Both happen before openPanel. The failure names the decision write alone, so reading the
    // settings does not use it up; the other account must be signed in before the panel loads, so
    // that the whole run belongs to it.
    if (c.account.isEmpty())
        StandIn::failNext(u"/rest/v1/rpc/norvo_exam_decision_write"_s, 1, 500, "POST");
    else
        signInAs(c.account);
    openPanel();
    const QVariantMap settingsBefore = stored(u"exam_committee_messages"_s, settingsId(kYear));

    tap(decisionSwitch());
    if (c.switchOffButton.isEmpty()) {
        QDialog *dialog = openedDialog(u"examDecisionApplyDialog"_s);
        ASSERT_TRUE(dialog);
        press(dialog, u"examDecisionApplyConfirm"_s);
    } else {
        QDialog *dialog = openedDialog(u"examDecisionSwitchOffDialog"_s);
        ASSERT_TRUE(dialog);
        press(dialog, c.switchOffButton);
    }
    ASSERT_TRUE(waitFor([&] { return !bar().isEmpty(); }, 30000));
    EXPECT_FALSE(panel->busy());
    EXPECT_TRUE(bar().startsWith(c.phrase)) << bar().toStdString();
    EXPECT_GT(bar().size(), c.phrase.size()) << "the error follows the phrase";
    if (!c.error.isEmpty())
        EXPECT_EQ(bar().toStdString(), (c.phrase + c.error).toStdString());
    // A refused run ends where it began: flag, switch and settings record all keep their earlier
    // state, so the switch never shows a decision that was not carried through.
    EXPECT_EQ(panel->decisionEnabled(), c.enabledBefore);
    EXPECT_EQ(decisionSwitch()->isChecked(), c.enabledBefore);
    EXPECT_EQ(stored(u"exam_committee_messages"_s, settingsId(kYear)), settingsBefore);
    if (!c.account.isEmpty())
        EXPECT_NE(storedMarks(u"m1"_s).value(u"decisionApplied"_s), QVariant(true)) << "a suspended member decides nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ExamDecisionPanelRefused,
    ::testing::Values(RefusedCase{"Apply", false, QString(), u"تعذر تطبيق القرار: "_s},
                      RefusedCase{"ClearAll", true, u"examDecisionClearAll"_s, u"تعذر إطفاء القرار: "_s},
                      RefusedCase{"ApplyByASuspendedMember", false, QString(), u"تعذر تطبيق القرار: "_s,
                                  u"results.inactive"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- One student's distribution

class ExamDecisionPanelStudent : public ExamDecisionPanelTest
{
protected:
    // Starts the edit of st1 and waits for its dialog.
    QDialog *openStudent(std::optional<QCoro::Task<>> &task)
    {
        // A QCoro task starts running when the function is called and pauses at its first wait.
        // The caller holds it so that it can later ask isReady, which turns true when the edit has
        // ended, whether by Save, by Cancel or by a failed write.
        task.emplace(panel->editStudentDecision(u"st1"_s, stored(u"students"_s, u"st1"_s)));
        return openedDialog(u"examStudentDecisionDialog"_s);
    }

    static QString detail(QDialog *dialog, const QString &id) { return labelText(dialog, u"examStudentDecisionDetail_"_s + id); }
    static QString tone(QDialog *dialog, const QString &id)
    {
        // The label is used without a null check, so this may be asked just for a subject that has
        // a card. The tests see green for a granted subject, red for one that is selected but not
        // covered by the remaining points, and grey for one not selected.
        return dialog->findChild<QLabel *>(u"examStudentDecisionDetail_"_s + id)->property("tone").toString();
    }
    // A plus sign stands for not selected; a selected subject shows its place in the order,
    // counted from 1.
    static QString badge(QDialog *dialog, const QString &id) { return labelText(dialog, u"examStudentDecisionBadge_"_s + id); }
};

// Points 10, maximum 3, finals 47, 42 and 45 (subject order puts them so).
TEST_F(ExamDecisionPanelStudent, GrantsFollowTheSelectionAndItsOrder)
{
    // The maximum is 3 so that the three failed subjects stay within it; with one less the edit
    // would be refused before a dialog opened.
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 3}, {"decisionEnabled", true}});
    seedStudent(u"st1"_s, u"سارة أحمد"_s);
    seedMarks(u"m47"_s, u"st1"_s, u"أحياء"_s, {{"finalAverage", 47}});
    seedMarks(u"m42"_s, u"st1"_s, u"رياضيات"_s, {{"finalAverage", 42}});
    seedMarks(u"m45"_s, u"st1"_s, u"فيزياء"_s, {{"finalAverage", 45}});
    seedMarks(u"m80"_s, u"st1"_s, u"عربي"_s, {{"finalAverage", 80}});
    openPanel();
    std::optional<QCoro::Task<>> task;
    QDialog *dialog = openStudent(task);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, u"dialogTitle"_s), u"تعديل قرار سارة أحمد"_s);
    EXPECT_FALSE(dialog->findChild<QWidget *>(u"examStudentDecisionCard_m80"_s)) << "a passed subject has no card";
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionPoints"_s), u"الرصيد: 10"_s);
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionRemaining"_s), u"المتبقي: 10"_s);
    EXPECT_EQ(detail(dialog, u"m47"_s), u"الدرجة 47 • يحتاج 3"_s);
    EXPECT_EQ(badge(dialog, u"m47"_s), u"+"_s);

    // One subject is chosen through its card and the next through its check box, as both ways must
    // select. Points go out in the order of selection: 42 needs 8 and gets them, which leaves 2,
    // and 45 needs 5 and gets nothing. The remaining 2 are not handed out as a partial grant.
    tap(dialog->findChild<QWidget *>(u"examStudentDecisionCard_m42"_s));
    tapCheckBox(dialog->findChild<QCheckBox *>(u"examStudentDecisionCheck_m45"_s));
    EXPECT_EQ(detail(dialog, u"m42"_s), u"الدرجة 42 → 50 (+8)"_s);
    EXPECT_EQ(tone(dialog, u"m42"_s), u"green"_s);
    EXPECT_EQ(detail(dialog, u"m45"_s), u"الدرجة 45 • يحتاج 5"_s);
    EXPECT_EQ(tone(dialog, u"m45"_s), u"red"_s);
    EXPECT_EQ(tone(dialog, u"m47"_s), u"grey"_s);
    EXPECT_EQ(badge(dialog, u"m42"_s), u"1"_s);
    EXPECT_EQ(badge(dialog, u"m45"_s), u"2"_s);
    EXPECT_TRUE(dialog->findChild<QCheckBox *>(u"examStudentDecisionCheck_m42"_s)->isChecked());
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionRemaining"_s), u"المتبقي: 2"_s);
    // The first of the order cannot go up and the last cannot go down, while a subject that is not
    // selected has no place in the order and hides its arrows.
    EXPECT_FALSE(dialog->findChild<QToolButton *>(u"examStudentDecisionUp_m42"_s)->isEnabled());
    EXPECT_FALSE(dialog->findChild<QToolButton *>(u"examStudentDecisionDown_m45"_s)->isEnabled());
    EXPECT_TRUE(dialog->findChild<QToolButton *>(u"examStudentDecisionUp_m47"_s)->isHidden());

    // Moving 45 to the front has the points dealt out anew from 10: it takes 5 and leaves 5, which
    // does not cover the 8 that 42 needs. The same two subjects are selected, yet a different one
    // is raised.
    press(dialog, u"examStudentDecisionUp_m45"_s);
    EXPECT_EQ(detail(dialog, u"m45"_s), u"الدرجة 45 → 50 (+5)"_s);
    EXPECT_EQ(detail(dialog, u"m42"_s), u"الدرجة 42 • يحتاج 8"_s);
    EXPECT_EQ(tone(dialog, u"m42"_s), u"red"_s);
    EXPECT_EQ(badge(dialog, u"m45"_s), u"1"_s);
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionRemaining"_s), u"المتبقي: 5"_s);

    press(dialog, u"examStudentDecisionSave"_s);
    ASSERT_TRUE(waitFor([&] { return task->isReady(); }, 30000));
    EXPECT_EQ(bar(), u"تم حفظ توزيع القرار. المتبقي من الرصيد: 5 درجة."_s);
    EXPECT_FALSE(panel->busy());
    const QVariantMap raised = storedMarks(u"m45"_s);
    EXPECT_EQ(raised.value(u"decisionApplied"_s), QVariant(true));
    EXPECT_EQ(raised.value(u"decisionFinalAverage"_s).toInt(), 50);
    EXPECT_EQ(raised.value(u"decisionPointsApplied"_s).toInt(), 5);
    // This subject was selected when the distribution was saved, but without enough points it gets
    // no decision at all.
    EXPECT_NE(storedMarks(u"m42"_s).value(u"decisionApplied"_s), QVariant(true));
    EXPECT_NE(storedMarks(u"m47"_s).value(u"decisionApplied"_s), QVariant(true));
}

TEST_F(ExamDecisionPanelStudent, AnEmptySelectionRemovesEveryDecisionWithoutANotice)
{
    // Both marks carry an applied decision and a final of 50, so the dialog can list them as
    // failed subjects just by their originals. 45 and 48 take 5 and 2 points, which leaves 3 of
    // the 10.
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", true}});
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m45"_s, u"st1"_s, u"فيزياء"_s, decided(45));
    seedMarks(u"m48"_s, u"st1"_s, u"كيمياء"_s, decided(48));
    openPanel();
    std::optional<QCoro::Task<>> task;
    QDialog *dialog = openStudent(task);
    ASSERT_TRUE(dialog);
    // Decided before: shown by the original final, and selected.
    EXPECT_EQ(detail(dialog, u"m45"_s), u"الدرجة 45 → 50 (+5)"_s);
    EXPECT_EQ(badge(dialog, u"m48"_s), u"2"_s);
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionRemaining"_s), u"المتبقي: 3"_s);

    // Clear changes the selection inside the dialog and no more; the decisions leave the marks
    // when Save is pressed.
    press(dialog, u"examStudentDecisionClear"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"examStudentDecisionDialog"_s), dialog) << "clearing keeps the dialog open";
    EXPECT_EQ(labelText(dialog, u"examStudentDecisionRemaining"_s), u"المتبقي: 10"_s);
    EXPECT_EQ(badge(dialog, u"m45"_s), u"+"_s);
    press(dialog, u"examStudentDecisionSave"_s);
    ASSERT_TRUE(waitFor([&] { return task->isReady(); }, 30000));

    EXPECT_EQ(bar(), u"تم حفظ توزيع القرار. المتبقي من الرصيد: 10 درجة."_s);
    EXPECT_NE(storedMarks(u"m45"_s).value(u"decisionApplied"_s), QVariant(true));
    EXPECT_NE(storedMarks(u"m48"_s).value(u"decisionApplied"_s), QVariant(true));
    // Taking decisions away creates no notification for anybody, even though two marks change.
    EXPECT_TRUE(storedCollection(u"notifications"_s).isEmpty());
}

TEST_F(ExamDecisionPanelStudent, CancelWritesNothing)
{
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", true}});
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m45"_s, u"st1"_s, u"فيزياء"_s, {{"finalAverage", 45}});
    openPanel();
    const QVariantMap marks = storedCollection(u"marks"_s);
    std::optional<QCoro::Task<>> task;
    QDialog *dialog = openStudent(task);
    ASSERT_TRUE(dialog);
    // Selected first, so that there is a change for Cancel to throw away.
    tapCheckBox(dialog->findChild<QCheckBox *>(u"examStudentDecisionCheck_m45"_s));
    press(dialog, u"examStudentDecisionCancel"_s);
    ASSERT_TRUE(waitFor([&] { return task->isReady(); }));
    EXPECT_EQ(storedCollection(u"marks"_s), marks);
    EXPECT_EQ(bar(), QString());
}

TEST_F(ExamDecisionPanelStudent, ARefusedWriteStopsTheSaveWithItsBar)
{
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}, {"decisionEnabled", true}});
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m45"_s, u"st1"_s, u"فيزياء"_s, {{"finalAverage", 45}});
    openPanel();
    int written = 0;
    QObject::connect(panel, &ExamDecisionPanel::decisionsWritten, panel, [&] { ++written; });
    std::optional<QCoro::Task<>> task;
    QDialog *dialog = openStudent(task);
    ASSERT_TRUE(dialog);
    tapCheckBox(dialog->findChild<QCheckBox *>(u"examStudentDecisionCheck_m45"_s));
    // Armed after the dialog is open, right before Save, so the failure hits the write that the
    // save makes.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_decision_write"_s, 1, 500, "POST");
    press(dialog, u"examStudentDecisionSave"_s);
    ASSERT_TRUE(waitFor([&] { return task->isReady(); }, 30000));

    const QString phrase = u"تعذر تعديل قرار الطالب: "_s;
    EXPECT_TRUE(bar().startsWith(phrase)) << bar().toStdString();
    EXPECT_GT(bar().size(), phrase.size());
    EXPECT_FALSE(panel->busy());
    EXPECT_EQ(written, 1) << "the cards are read again after a stopped save too";
    EXPECT_NE(storedMarks(u"m45"_s).value(u"decisionApplied"_s), QVariant(true));
}

// The cases in which the edit ends by itself before any dialog is shown. An empty bar text means
// that it ends silently.
struct StudentRefusalCase
{
    const char *name;
    bool enabled;
    int maxSubjects;
    QString bar;
};

void PrintTo(const StudentRefusalCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelStudentRefusal : public ExamDecisionPanelStudent,
                                        public ::testing::WithParamInterface<StudentRefusalCase> {};

TEST_P(ExamDecisionPanelStudentRefusal, OpensNoDialog)
{
    const StudentRefusalCase &c = GetParam();
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", c.maxSubjects}, {"decisionEnabled", c.enabled}});
    seedStudent(u"st1"_s, u"سارة"_s);
    seedMarks(u"m1"_s, u"st1"_s, u"أحياء"_s, {{"finalAverage", 45}});
    seedMarks(u"m2"_s, u"st1"_s, u"رياضيات"_s, {{"finalAverage", 40}});
    seedMarks(u"m3"_s, u"st1"_s, u"فيزياء"_s, {{"finalAverage", 30}});
    openPanel();
    // No one answers a dialog here, so the task can finish just if none was opened; an edit that
    // did open one would leave the wait to run out.
    auto task = panel->editStudentDecision(u"st1"_s, stored(u"students"_s, u"st1"_s));
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_FALSE(NorvoDialogs::findOpen(u"examStudentDecisionDialog"_s));
    EXPECT_EQ(bar(), c.bar);
}

// With the decision off the maximum is 3, which the three failed subjects do not exceed, so the
// flag alone stops the edit, and without a word. With it on and a maximum of 2 the same marks are
// over the limit, and the bar gives both numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExamDecisionPanelStudentRefusal,
    ::testing::Values(StudentRefusalCase{"DecisionOff", false, 3, QString()},
                      StudentRefusalCase{"MoreSubjectsThanTheMaximum", true, 2,
                                         u"الطالب راسب في 3 مواد، والقرار محدد بحد أقصى 2 مواد؛ لذلك لا يطبق عليه القرار."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The preview

TEST_F(ExamDecisionPanelTest, PreviewListsItsRowsAndHoldsTheBusyFlagWhileOpen)
{
    seedSettings(kYear, {{"decisionPoints", 10}, {"decisionMaxSubjects", 2}});
    // Distinct counts per row: 4 helped, 3 passing, 2 still failing, 1 over the maximum, 5 raised.
    const QList<std::pair<QString, QList<int>>> students{
        {u"a"_s, {45, 48}}, {u"b"_s, {47}}, {u"c"_s, {49}}, {u"d"_s, {45, 38}}, {u"e"_s, {38}}, {u"f"_s, {30, 40, 45}}};
    // With 10 points each and at most 2 subjects: a uses 5 and 2 and passes, b uses 3 and c uses 1
    // and both pass. For d the 45 is raised, but 38 needs 12 and stays failed; e has just such a
    // 38 and gets no help. f has three failed subjects and is over the limit. Helped are a to d,
    // passing a to c, still failing d and e, and the raised subjects are 2 + 1 + 1 + 1 = 5.
    for (const auto &[id, finals] : students) {
        seedStudent(id, id);
        for (int i = 0; i < finals.size(); ++i)
            seedMarks(id + QString::number(i), id, u"مادة "_s + QString::number(i), {{"finalAverage", finals.at(i)}});
    }
    openPanel();
    press(panel, u"examDecisionPreviewButton"_s);
    QDialog *dialog = openedDialog(u"examDecisionPreviewDialog"_s);
    ASSERT_TRUE(dialog);
    // The panel stays busy for as long as the preview is open, which keeps the switch disabled and
    // so prevents an apply from starting behind the dialog.
    EXPECT_TRUE(panel->busy());
    EXPECT_FALSE(decisionSwitch()->isEnabled());
    EXPECT_EQ(labelText(dialog, u"dialogTitle"_s), u"معاينة تطبيق القرار"_s);

    const QList<std::tuple<QString, QString, QString>> rows{
        {u"academicYear"_s, u"السنة الدراسية"_s, NorvoWidgetKit::leftToRightIsolate(kYear)},
        {u"decisionPoints"_s, u"رصيد القرار"_s, u"10 درجة"_s},
        {u"decisionMaxSubjects"_s, u"أقصى عدد مواد"_s, u"2 مادة"_s},
        {u"beneficiaries"_s, u"الطلبة المستفيدون"_s, u"4"_s},
        {u"passByDecision"_s, u"يتحولون إلى ناجح"_s, u"3"_s},
        {u"remainSupplementary"_s, u"يبقون مكملين"_s, u"2"_s},
        {u"failedBySubjectCount"_s, u"راسبون لتجاوز عدد المواد"_s, u"1"_s},
        {u"raisedSubjects"_s, u"المواد التي ترتفع للنجاح"_s, u"5"_s},
    };
    // Starts below zero so that a first row at the very top passes. The rows' positions are
    // compared with each other, so the order on screen is tested and not just the presence of the
    // rows.
    int lastY = -1;
    for (const auto &[key, label, value] : rows) {
        auto *row = dialog->findChild<QWidget *>(u"examDecisionPreviewRow_"_s + key);
        ASSERT_TRUE(row) << key.toStdString();
        EXPECT_EQ(labelText(row, u"statLabel"_s), label);
        EXPECT_EQ(labelText(row, u"statValue"_s), value) << key.toStdString();
        EXPECT_GT(row->y(), lastY) << key.toStdString() << " is out of order";
        lastY = row->y();
    }
    EXPECT_EQ(labelText(dialog, u"examDecisionPreviewNote"_s),
              u"القرار يغيّر النتيجة النهائية فقط. الدرجات الأصلية تبقى محفوظة، ولا تتغير درجات الأشهر أو نصف السنة أو الامتحان النهائي."_s);

    press(dialog, u"examDecisionPreviewDone"_s);
    ASSERT_TRUE(waitFor([&] { return !panel->busy(); }));
    EXPECT_TRUE(decisionSwitch()->isEnabled());
}

// --- Read-only

struct ReadOnlyCase
{
    const char *name;
    std::optional<QJsonObject> stored;
    // The whole state of the decision in a single line of text, as this view has no other place
    // for it.
    QString line;
};

void PrintTo(const ReadOnlyCase &c, std::ostream *os) { *os << c.name; }

class ExamDecisionPanelReadOnly : public ExamDecisionPanelTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ExamDecisionPanelReadOnly, ShowsOneLineAndNoControl)
{
    const ReadOnlyCase &c = GetParam();
    if (c.stored)
        seedSettings(kYear, *c.stored);
    // The supervisor views the committee's record of the school.
    signInAs(u"results.monitor"_s);
    // The wait inside openPanel applies here as well, so a read-only panel must also report its
    // settings as loaded, even for a year that has no record.
    openPanel(true);
    EXPECT_EQ(labelText(panel, u"examDecisionTitle"_s), u"القرار والنتائج - مشاهدة فقط"_s);
    EXPECT_EQ(labelText(panel, u"examDecisionReadOnlyLine"_s), c.line);
    // Looks for buttons of all kinds, so neither the switch nor the settings and preview buttons
    // may exist, not even hidden or disabled ones.
    EXPECT_TRUE(panel->findChildren<QAbstractButton *>().isEmpty());
}

// Points and maximum appear just while the decision is on. The switched-off record has 12 points
// and yet shows the same line as a year without a record.
INSTANTIATE_TEST_SUITE_P(
    Records, ExamDecisionPanelReadOnly,
    ::testing::Values(ReadOnlyCase{"On", QJsonObject{{"decisionPoints", 12}, {"decisionMaxSubjects", 3},
                                                     {"decisionEnabled", true}},
                                   u"القرار مفعّل • 12 درجة • حتى 3 مواد"_s},
                      ReadOnlyCase{"Off", QJsonObject{{"decisionPoints", 12}, {"decisionEnabled", false}},
                                   u"القرار غير مفعّل حالياً"_s},
                      ReadOnlyCase{"NoRecord", std::nullopt, u"القرار غير مفعّل حالياً"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
