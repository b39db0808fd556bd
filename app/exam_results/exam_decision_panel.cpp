/*
 * Shows whether the pass decision is on for one school and academic year, with its point credit
 * and subject limit, and lets an editable panel change, preview, apply or remove it. Choosing a
 * school or year starts a load, which fills the shared state that rebuild draws. Each click starts
 * a coroutine that asks in a dialog, calls ExamDecisionService and reports back through a snack
 * bar, a log line or signals. Because the panel can be destroyed or moved to another school during
 * any wait, coroutines hold a QPointer to it, and the settings key is compared before an answer
 * becomes panel state. m_busy keeps the longer runs from overlapping.
 */
#include "exam_results/exam_decision_panel.h"

#include "dovrane_theme.h"
#include "exam_results/exam_decision_service.h"
#include "exam_results/exam_grade_values.h"
#include "exam_results/exam_student_decision_dialog.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_style_icons.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Shared by the switch symbol's on and off states; the grey also colours the panel's secondary
// text lines.
const QColor kDecisionPanelGreen(0x2E, 0x7D, 0x32);
const QColor kDecisionPanelGrey(0x6B, 0x77, 0x85);

// The switch row's leading symbol: a small pill with its knob at the end when on.
QPixmap decisionPanelToggleSymbol(bool on, qreal devicePixelRatio)
{
    // Sizes are in logical pixels. At a device pixel ratio of 2 the pixmap holds 68 by 40 real
    // pixels while the painter still works in 34 by 20, so the symbol stays sharp.
    const QSizeF size(34, 20);
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = on ? kDecisionPanelGreen : kDecisionPanelGrey;
    painter.setPen(QPen(colour, 2));
    painter.setBrush(on ? colour : QColor(Qt::transparent));
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps its outer half inside
    // the pixmap. The pill is 32 by 18, and half its height, 9, makes the ends fully round.
    const QRectF pill(1, 1, size.width() - 2, size.height() - 2);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(Qt::white) : colour);
    // The knob is 18 - 6 = 12 across, which leaves a gap of 3 on every side nearest the pill's
    // end. On, x is 1 + 3 = 4; off, it is 33 - 3 - 12 = 18.
    const qreal knob = pill.height() - 6;
    // Right to left: on puts the knob at the left end.
    const qreal x = on ? pill.left() + 3 : pill.right() - 3 - knob;
    painter.drawEllipse(QRectF(x, pill.top() + 3, knob, knob));
    return pixmap;
}

// The decision's one switch: a check box drawn as the pill above, the whole of it answering a
// click, named after the row's title for readers of the screen.
class DecisionPanelSwitch : public QCheckBox
{
public:
    explicit DecisionPanelSwitch(QWidget *parent) : QCheckBox(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Leaves 3 pixels around the 34 by 20 symbol on each side, which is the room the focus outline
    // needs.
    QSize sizeHint() const override { return {40, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A plain check box answers only over its indicator and label as the style lays them out.
    // Nothing here is drawn by the style, so the whole rectangle has to count as the button.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    // Replaces the style's painting entirely, so the disabled and focused looks have to be drawn
    // here too.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap symbol = decisionPanelToggleSymbol(isChecked(), devicePixelRatioF());
        const QSizeF size = symbol.deviceIndependentSize();
        if (!isEnabled())
            painter.setOpacity(0.45);
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
        if (hasFocus()) {
            // Full opacity is restored before the outline, which would otherwise take over any
            // fading set for the symbol.
            painter.setOpacity(1);
            painter.setPen(QPen(QColor(DovraneTheme::blue), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel of inset puts the one-pixel pen on whole pixels and keeps it inside the
            // widget's edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
    }
};

// A click on the row's texts is a click on its switch.
class DecisionPanelClickForward : public QObject
{
public:
    // The target is a plain pointer, so it must live at least as long as this filter;
    // buildEditable meets that by giving both the same parent.
    DecisionPanelClickForward(QAbstractButton *target, QObject *parent) : QObject(parent), m_target(target) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event type is tested first, since the cast to QMouseEvent holds only for mouse
        // events. While the panel is busy the switch is hidden and disabled, so a click on the
        // texts does nothing either.
        if (event->type() == QEvent::MouseButtonRelease && m_target->isEnabled() && m_target->isVisible()
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // click() flips the box and emits clicked just as a direct press does, so both ways
            // end in the same handler. Returning true stops the release from travelling further.
            m_target->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton *m_target;
};

// Sets a whole style sheet on the label, so a caller that sets another one must repeat the colour.
QLabel *decisionPanelLine(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    label->setStyleSheet(u"color: %1;"_s.arg(kDecisionPanelGrey.name()));
    return label;
}

// The panel's head: a blue badge with the glyph, then the bold title over the summary line.
QHBoxLayout *decisionPanelHead(DovraneStructureIcons::Glyph glyph, const QString &title, const QString &lineName,
                               QWidget *body, QLabel **line)
{
    // Built without a parent: the column that receives it through addLayout takes it over, while
    // the widgets in it belong to body.
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(glyph), QColor(DovraneTheme::blue), 44, body), 0,
                    Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, body, 1.1);
    titleLabel->setObjectName(u"examDecisionTitle"_s);
    texts->addWidget(titleLabel);
    *line = decisionPanelLine(QString(), lineName, body);
    // The label starts empty and is handed back through the line parameter, because its text
    // depends on the state and is written by rebuild.
    texts->addWidget(*line);
    head->addLayout(texts, 1);
    return head;
}

} // namespace

// Builds one of two widget sets, fixed for the panel's life. The first rebuild must come after the
// building, since it writes to those widgets, and it shows the members' initial values until a
// load answers.
ExamDecisionPanel::ExamDecisionPanel(bool readOnly, QWidget *parent)
    : QWidget(parent), m_readOnly(readOnly)
{
    setObjectName(u"examDecisionPanel"_s);
    if (m_readOnly)
        buildReadOnly();
    else
        buildEditable();
    rebuild();
}

ExamDecisionPanel::~ExamDecisionPanel() = default;

// Creates only the summary line. The buttons, switch, ring and progress bar do not exist in this
// mode, so code that can run here has to return early or test for them before use.
void ExamDecisionPanel::buildReadOnly()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(decisionPanelHead(DovraneStructureIcons::Glyph::Eye, u"القرار والنتائج - مشاهدة فقط"_s,
                                        u"examDecisionReadOnlyLine"_s, body, &m_summary));
    outer->addWidget(new DovraneWatermarkCard(body));
}

// Creates everything rebuild touches in the editable mode; a widget added to rebuild's second half
// must be created here.
void ExamDecisionPanel::buildEditable()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addLayout(decisionPanelHead(DovraneStructureIcons::Glyph::FactCheck, u"قرار اللجنة"_s,
                                        u"examDecisionSummary"_s, body, &m_summary));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_settingsButton = new QPushButton(NorvoStyleIcons::icon(QStyle::SP_FileDialogListView), u"إعداد القرار"_s, body);
    m_settingsButton->setObjectName(u"examDecisionSettingsButton"_s);
    m_previewButton =
        new QPushButton(NorvoStyleIcons::icon(QStyle::SP_FileDialogContentsView), u"معاينة القرار"_s, body);
    m_previewButton->setObjectName(u"examDecisionPreviewButton"_s);
    for (QPushButton *button : {m_settingsButton, m_previewButton}) {
        DovraneTheme::setVariant(button, u"outlined"_s);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    // The coroutine runs from the click up to its first wait, then continues by itself. The empty
    // callback means that nothing has to follow its end here.
    connect(m_settingsButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(editDecisionPoints(), this, [] {}); });
    connect(m_previewButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(showDecisionPreview(), this, [] {}); });

    m_switchRow = new QFrame(body);
    m_switchRow->setObjectName(u"examDecisionSwitchRow"_s);
    auto *switchLine = new QHBoxLayout(m_switchRow);
    switchLine->setContentsMargins(14, 10, 14, 10);
    switchLine->setSpacing(12);
    m_switch = new DecisionPanelSwitch(m_switchRow);
    m_switch->setObjectName(u"examDecisionSwitch"_s);
    switchLine->addWidget(m_switch, 0, Qt::AlignVCenter);
    // While busy the ring stands in the switch's place.
    m_busyRing = new DovraneBusyRing(QColor(DovraneTheme::blue), 22, 2.4, m_switchRow);
    m_busyRing->setObjectName(u"examDecisionBusyRing"_s);
    switchLine->addWidget(m_busyRing, 0, Qt::AlignVCenter);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    m_switchTitle = NorvoWidgetKit::boldLabel(QString(), m_switchRow);
    m_switchTitle->setObjectName(u"examDecisionSwitchTitle"_s);
    m_switchTitle->setStyleSheet(u"background: transparent;"_s);
    switchTexts->addWidget(m_switchTitle);
    m_switchSubtitle = decisionPanelLine(QString(), u"examDecisionSwitchSubtitle"_s, m_switchRow);
    switchTexts->addWidget(m_switchSubtitle);
    switchLine->addLayout(switchTexts, 1);
    // Shares the row as parent with the switch it points to, so neither outlives the row.
    auto *forward = new DecisionPanelClickForward(m_switch, m_switchRow);
    for (QLabel *text : {m_switchTitle, m_switchSubtitle}) {
        text->setCursor(Qt::PointingHandCursor);
        text->installEventFilter(forward);
    }
    column->addWidget(m_switchRow);
    // The box shows the stored state: a click asks for the change, and only the finished work
    // turns it over.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        // By the time clicked arrives the box has already flipped, so rebuild sets it back to
        // m_enabled while the argument keeps what was asked for. With the decision off, a click
        // gives on = true, the box returns to unchecked, and toggleDecision(true) begins.
        rebuild();
        QCoro::connect(toggleDecision(on), this, [] {});
    });

    // Apply and removal walk a whole school: how far they are.
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"examDecisionProgress"_s);
    // Shows the count itself instead of a percentage: showProgress(30, 120) reads "30 / 120".
    m_progress->setFormat(u"%v / %m"_s);
    m_progress->setTextVisible(true);
    m_progress->setMaximumHeight(18);
    m_progress->hide();
    column->addWidget(m_progress);

    outer->addWidget(new DovraneWatermarkCard(body));
}

// Does not redraw, unlike setAcademicYear, because none of the panel's texts names the school; the
// load redraws once it has answered.
void ExamDecisionPanel::setSchool(QString schoolId, QString schoolName)
{
    m_schoolId = std::move(schoolId);
    m_schoolName = std::move(schoolName);
    startLoad();
}

// The editable summary names the year, so it is redrawn at once and does not wait for the load.
void ExamDecisionPanel::setAcademicYear(QString academicYear)
{
    m_academicYear = std::move(academicYear);
    rebuild();
    startLoad();
}

// Identifies the choice that a piece of work was started for. Callers take it before a wait and
// compare it afterwards; a difference means the answer belongs to another school or year. The line
// break keeps the two parts apart, so "a" with "bc" cannot equal "ab" with "c".
QString ExamDecisionPanel::settingsKey() const
{
    return m_schoolId + u'\n' + m_academicYear;
}

// Lets the school and the year arrive in either order: the first call finds the other one empty
// and returns, the second starts the read. When both are known, changing either one reads again.
void ExamDecisionPanel::startLoad()
{
    if (m_schoolId.isEmpty() || m_academicYear.isEmpty())
        return;
    QCoro::connect(loadDecisionSetting(), this, [] {});
}

// Reads the stored settings of the current choice into the members. Several loads can be under way
// after quick changes of choice, and they may answer in any order; the key comparison lets through
// only those for the choice now shown.
QCoro::Task<> ExamDecisionPanel::loadDecisionSetting()
{
    QPointer self(this);
    const QString key = settingsKey();
    ExamDecisionService::StoredSettings stored;
    // Each awaited call is made before its try block: no temporaries of the call sit in the
    // awaiting expression when its failure is thrown.
    auto reading = ExamDecisionService::loadSettings(m_schoolId, m_academicYear);
    try {
        stored = co_await std::move(reading);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ExamDecisionPanel:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // A later choice of school or year has its own load: this answer is no longer wanted.
    if (!self || key != settingsKey())
        co_return;
    if (stored.points)
        m_points = *stored.points;
    if (stored.maxSubjects)
        m_maxSubjects = *stored.maxSubjects;
    m_enabled = stored.enabled;
    rebuild();
    // The members and widgets are up to date before either signal goes out, so a listener may read
    // the panel straight away. settingsLoaded marks a finished read, while stateChanged also
    // follows other changes.
    Q_EMIT stateChanged();
    Q_EMIT settingsLoaded();
}

// The one place that carries the members into the widgets. It emits none of the panel's signals
// and can be called at any time after the building, so code that changes m_enabled, m_points,
// m_maxSubjects or m_busy calls it, directly or through setBusy.
void ExamDecisionPanel::rebuild()
{
    const QString points = QString::number(m_points);
    const QString maximum = QString::number(m_maxSubjects);
    if (m_readOnly) {
        m_summary->setText(m_enabled ? u"القرار مفعّل • "_s + points + u" درجة • حتى "_s + maximum + u" مواد"_s
                                     : u"القرار غير مفعّل حالياً"_s);
        // Everything below belongs to the editable build and has no widgets in this mode.
        return;
    }
    // The year's two numbers would swap places inside the Arabic line without the isolate.
    m_summary->setText(points + u" درجة • حتى "_s + maximum + u" مواد • "_s
                       + NorvoWidgetKit::leftToRightIsolate(m_academicYear));
    m_settingsButton->setEnabled(!m_busy);
    m_previewButton->setEnabled(!m_busy);

    m_switchRow->setProperty("decisionEnabled", m_enabled);
    // The selector names the row's object, so the background and border stay off the labels and
    // the switch inside it.
    m_switchRow->setStyleSheet(
        m_enabled ? u"#examDecisionSwitchRow { background: #E8F5E9; border: 1px solid #43A047; border-radius: 14px; }"_s
                  : u"#examDecisionSwitchRow { background: #F3F5F7; border: 1px solid #B0BAC4; border-radius: 14px; }"_s);
    m_switchTitle->setText(m_enabled ? u"القرار مفعّل على الطلاب"_s : u"تفعيل القرار على الطلاب"_s);
    // The switch has no text of its own, so the row's current title serves as its tooltip and as
    // its name for screen readers.
    m_switch->setToolTip(m_switchTitle->text());
    m_switch->setAccessibleName(m_switchTitle->text());
    m_switchSubtitle->setText(m_enabled ? u"إطفاء الزر يرجّع الدرجات الأصلية."_s
                                        : u"تشغيل الزر يطبّق القرار على جميع الطلاب المؤهلين."_s);
    // A new style sheet replaces the earlier one whole, so the grey from decisionPanelLine is
    // given again along with the transparent background that lets the row's colour show through.
    m_switchSubtitle->setStyleSheet(u"color: %1; background: transparent;"_s.arg(kDecisionPanelGrey.name()));
    m_switch->setVisible(!m_busy);
    m_busyRing->setRunning(m_busy);
    {
        // Setting the box from code is a redraw and not a request, so its signals are held back
        // for this block.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_enabled);
    }
    m_switch->setEnabled(!m_busy);
}

// Marks the start and end of a run and redraws. A run that passes true must pass false on every
// way out on which the panel still exists; otherwise the buttons and switch stay disabled and
// later runs turn back at their m_busy test.
void ExamDecisionPanel::setBusy(bool busy)
{
    m_busy = busy;
    // The bar exists only in the editable build. It is not shown when a run starts, but by the
    // first showProgress call with a usable total.
    if (!busy && m_progress)
        m_progress->hide();
    rebuild();
    Q_EMIT stateChanged();
}

// A total of zero is left out because a range from 0 to 0 turns a QProgressBar into an endless
// busy animation. The clamp matters because the bar ignores values outside its range: 130 of 120
// is shown as 120.
void ExamDecisionPanel::showProgress(int done, int total)
{
    if (!m_progress || total <= 0)
        return;
    m_progress->show();
    m_progress->setRange(0, total);
    m_progress->setValue(std::clamp(done, 0, total));
}

// Lets the user change the credit and the subject limit. The save is driven by the button's
// handler while this coroutine waits for the dialog to end.
QCoro::Task<> ExamDecisionPanel::editDecisionPoints()
{
    if (m_schoolId.isEmpty() || m_busy)
        co_return;
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"إعدادات القرار"_s, u"examDecisionSettingsDialog"_s);
    // Relies on NorvoDialogs::create giving the dialog a QVBoxLayout; the cast itself checks
    // nothing.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const QString shownYear = NorvoWidgetKit::leftToRightIsolate(m_academicYear);
    layout->addWidget(NorvoWidgetKit::label(u"السنة الدراسية: "_s + shownYear, u"examDecisionSettingsYear"_s,
                                            dialog));
    // Adds one labelled number box under the previous one and returns it, so the order of the
    // calls is the order on screen.
    const auto field = [dialog, layout](const QString &label, const QString &hint, int value,
                                        const QString &objectName) {
        auto *box = new QLineEdit(QString::number(value), dialog);
        box->setObjectName(objectName);
        box->setPlaceholderText(hint);
        // Only asks an on-screen keyboard for digits. Other text can still be typed, so the save
        // handler parses and checks it.
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        NorvoWidgetKit::setUpTextBox(box);
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
        return box;
    };
    QLineEdit *pointsBox =
        field(u"رصيد القرار لكل طالب"_s, u"مثال: 10"_s, m_points, u"examDecisionPointsField"_s);
    QLineEdit *maximumBox =
        field(u"عدد مواد الإكمال المسموح بها"_s, u"مثال: 2"_s, m_maxSubjects, u"examDecisionMaxSubjectsField"_s);
    layout->addWidget(NorvoWidgetKit::label(
        u"إذا تجاوز الطالب عدد مواد الإكمال المسموح بها تكون حالته راسب. والقرار لا يرفع أي مادة جزئياً: إما تصل إلى 50 بالكامل أو تبقى درجتها الأصلية."_s,
        u"examDecisionSettingsNote"_s, dialog));
    QLabel *error = NorvoWidgetKit::errorLine(u"examDecisionSettingsError"_s, dialog);
    layout->addWidget(error);
    const auto buttons = NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"examDecisionSettingsSave"_s,
                                                    u"examDecisionSettingsCancel"_s);
    layout->addLayout(buttons.row);
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPushButton *confirm = buttons.confirm;
    QPushButton *cancel = buttons.cancel;
    // The dialog closes on a written save only: refused input and a failed write leave it open
    // with what was typed and the reason under the fields.
    connect(confirm, &QPushButton::clicked, dialog, [self, dialog, pointsBox, maximumBox, error, confirm, cancel] {
        // The handler belongs to the dialog, so it asks first whether the panel is still there.
        if (!self)
            return;
        const std::optional<int> points = NorvoTypedNumber::integer(pointsBox->text().trimmed());
        const std::optional<int> maximum = NorvoTypedNumber::integer(maximumBox->text().trimmed());
        // Both fields are checked before anything is shown, so one attempt names every problem.
        // Points 0 with limit 25 give two lines and put the focus in the points box; points 10
        // with limit 25 give one line and focus the limit box.
        QStringList problems;
        if (!points || *points < 1 || *points > 100)
            problems << u"رصيد القرار يجب أن يكون عدداً صحيحاً من 1 إلى 100."_s;
        if (!maximum || *maximum < 1 || *maximum > 20)
            problems << u"عدد مواد الإكمال يجب أن يكون عدداً صحيحاً من 1 إلى 20."_s;
        if (!problems.isEmpty()) {
            error->setText(problems.join(u'\n'));
            error->show();
            (points && *points >= 1 && *points <= 100 ? maximumBox : pointsBox)->setFocus();
            return;
        }
        error->hide();
        // The write runs to its end with the dialog open: its answer decides whether it closes.
        confirm->setEnabled(false);
        cancel->setEnabled(false);
        QVariantMap fields;
        fields.insert(u"decisionPoints"_s, *points);
        fields.insert(u"decisionMaxSubjects"_s, *maximum);
        // Plain copies for the callback, which runs after this handler has returned and its locals
        // are gone.
        const int newPoints = *points, newMaximum = *maximum;
        // The dialog is the context, so the callback, which uses the dialog's widgets, is dropped
        // if the dialog is destroyed first.
        QCoro::connect(self->saveSettings(fields), dialog,
                       [self, dialog, error, confirm, cancel, newPoints, newMaximum](const SettingsWrite &write) {
                           // An empty failure text is what stands for success. After a failure
                           // both buttons come back, so the same input can be tried again.
                           if (!write.failure.isEmpty()) {
                               error->setText(u"تعذر حفظ إعدادات القرار: "_s + write.failure);
                               error->show();
                               confirm->setEnabled(true);
                               cancel->setEnabled(true);
                               return;
                           }
                           // The write has succeeded, so the dialog closes even if the panel has
                           // since moved to another school or year. In that case the new numbers
                           // are not taken over, because they belong to the earlier choice.
                           dialog->accept();
                           if (!self || !write.current)
                               return;
                           self->m_points = newPoints;
                           self->m_maxSubjects = newMaximum;
                           self->rebuild();
                           Q_EMIT self->stateChanged();
                           // Saving the numbers does not run the decision again. While it is on,
                           // the user is told to switch it off and on to apply them to everyone.
                           if (self->m_enabled)
                               NorvoSnackBar::show(
                                   self, u"تم حفظ الإعدادات. أطفئ القرار ثم شغّله من جديد لإعادة تطبيقها على الجميع."_s);
                       });
    });
    pointsBox->setFocus();

    // Nothing after this wait touches the panel, so no check of self follows it.
    co_await NorvoDialogs::run(dialog);
}

// Writes the caller's fields for the current school and year. A failure comes back as text in the
// result, not as an exception, so callers test failure first and then current.
QCoro::Task<ExamDecisionPanel::SettingsWrite> ExamDecisionPanel::saveSettings(QVariantMap fields)
{
    QPointer self(this);
    const QString key = settingsKey();
    // Added here so that each save carries them, whichever caller built the other fields.
    fields.insert(u"passMark"_s, ExamGradeValues::passMark);
    fields.insert(u"distributionMode"_s, u"full_subject_only"_s);
    auto writing = ExamDecisionService::writeSettings(m_schoolId, m_schoolName, m_academicYear, fields);
    SettingsWrite write;
    try {
        co_await std::move(writing);
    } catch (const std::exception &e) {
        write.failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ExamDecisionPanel:" << write.failure;
        co_return write;
    }
    // Tells a successful write apart from one that still concerns the panel: false means the panel
    // is gone or shows another school or year, and the caller must leave its state alone.
    write.current = self && key == settingsKey();
    co_return write;
}

// Turns a click on the switch into work. Switching on goes to applyDecisionToAll, which asks for
// its own confirmation; switching off asks here whether the manual distribution is kept or
// cleared.
QCoro::Task<> ExamDecisionPanel::toggleDecision(bool on)
{
    if (m_busy || m_schoolId.isEmpty())
        co_return;
    if (on) {
        co_await applyDecisionToAll();
        co_return;
    }
    QPointer self(this);
    QList<NorvoDialogs::Button> choices;
    // The second value of each button is the answer it gives. Cancel gives an empty text, which
    // matches neither choice below, so nothing happens.
    choices << NorvoDialogs::Button{u"إلغاء"_s, QString(), {}, false, false, u"examDecisionSwitchOffCancel"_s}
            << NorvoDialogs::Button{u"إطفاء مع الاحتفاظ باليدوي"_s, u"keep_manual"_s, {}, true, false,
                                    u"examDecisionKeepManual"_s}
            << NorvoDialogs::Button{u"إطفاء ومسح التوزيع اليدوي"_s, u"clear_all"_s, {}, false, true,
                                    u"examDecisionClearAll"_s};
    const QVariant answer = co_await NorvoDialogs::ask(
        this, u"إطفاء القرار"_s,
        u"اختر شلون تريد إطفاء القرار. الاحتفاظ باليدوي يبقي توزيع كل طالب محفوظاً حتى يرجع عند تشغيل القرار مرة ثانية."_s,
        choices, u"examDecisionSwitchOffDialog"_s);
    // Tested again because the panel may have gone, or another run may have begun, while the
    // question was open.
    if (!self || m_busy)
        co_return;
    const QString choice = answer.toString();
    if (choice == u"clear_all"_s) {
        co_await removeDecisionFromAll();
        co_return;
    }
    if (choice != u"keep_manual"_s)
        co_return;

    // Keeping the manual distribution does not call removeFromAll. It stores the switched-off flag
    // with the present numbers through saveSettings, so the box turns over only after that write
    // succeeds.
    QVariantMap fields;
    fields.insert(u"decisionPoints"_s, m_points);
    fields.insert(u"decisionMaxSubjects"_s, m_maxSubjects);
    fields.insert(u"decisionEnabled"_s, false);
    fields.insert(u"keepManualDistribution"_s, true);
    const SettingsWrite write = co_await saveSettings(fields);
    if (!self)
        co_return;
    if (!write.failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر إطفاء القرار: "_s + write.failure);
        co_return;
    }
    // The write was for a school or year no longer shown, so the decision state on screen is not
    // touched.
    if (!write.current)
        co_return;
    m_enabled = false;
    rebuild();
    Q_EMIT stateChanged();
}

// Confirms, then runs the decision over the whole school with progress. The panel stays busy from
// the confirmation to the end of the run, whether it succeeds or fails.
QCoro::Task<> ExamDecisionPanel::applyDecisionToAll()
{
    if (m_schoolId.isEmpty() || m_busy)
        co_return;
    QPointer self(this);
    const QString text = u"السنة الدراسية: "_s + NorvoWidgetKit::leftToRightIsolate(m_academicYear)
                         + u"\nرصيد القرار: "_s + QString::number(m_points)
                         + u" درجة لكل طالب\nعدد مواد الإكمال المسموح بها: "_s + QString::number(m_maxSubjects)
                         + u"\n\nإذا تجاوز الطالب عدد المواد المحدد تكون حالته راسب ولا يطبق عليه القرار. ولا تُصرف درجات جزئية: المادة إما تصل إلى 50 بالكامل أو تبقى درجتها الأصلية كما هي.\n\nالدرجة الأصلية تبقى محفوظة دائماً."_s;
    QList<NorvoDialogs::Button> choices;
    // The answers are plain booleans, so an invalid answer also reads as false and starts nothing.
    choices << NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"examDecisionApplyCancel"_s}
            << NorvoDialogs::Button{u"تأكيد التطبيق"_s, true, style()->standardIcon(QStyle::SP_DialogApplyButton),
                                    true, false, u"examDecisionApplyConfirm"_s};
    const QVariant answer =
        co_await NorvoDialogs::ask(this, u"تطبيق القرار على جميع الطلبة"_s, text, choices, u"examDecisionApplyDialog"_s);
    if (!self || !answer.toBool() || m_busy)
        co_return;

    // Taken after the confirmation with no wait before the run starts, so it names the school and
    // year that the run is given.
    const QString key = settingsKey();
    setBusy(true);
    // Holds the QPointer by value, because the service may report progress after the panel has
    // been destroyed.
    const ExamDecisionService::Progress progress = [self](int done, int total) {
        if (self)
            self->showProgress(done, total);
    };
    auto run = ExamDecisionService::applyToAll(m_schoolId, m_schoolName, m_academicYear, m_points, m_maxSubjects,
                                               progress);
    try {
        const auto outcome = co_await std::move(run);
        if (!self)
            co_return;
        // A run can end after another school or year was chosen. The message still reports its
        // result, but the switch then shows the other choice and must not be turned over. No
        // rebuild is needed here, as setBusy below redraws.
        if (key == settingsKey())
            m_enabled = true;
        NorvoSnackBar::show(this, u"تم تطبيق القرار على "_s + QString::number(outcome.students) + u" طالب ورفع "_s
                                      + QString::number(outcome.subjects) + u" مادة."_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تطبيق القرار: "_s + NorvoWidgetKit::errorText(e));
    }
    // Shared by success and failure, and placed before decisionsWritten so that a listener finds
    // the panel free again.
    setBusy(false);
    // Also after a failure: what was written before it stays written.
    Q_EMIT decisionsWritten();
}

// The counterpart of applyDecisionToAll, without a question of its own because toggleDecision has
// already asked. The key, the guarded progress and the closing steps follow the same rules.
QCoro::Task<> ExamDecisionPanel::removeDecisionFromAll()
{
    if (m_schoolId.isEmpty() || m_busy)
        co_return;
    QPointer self(this);
    const QString key = settingsKey();
    setBusy(true);
    const ExamDecisionService::Progress progress = [self](int done, int total) {
        if (self)
            self->showProgress(done, total);
    };
    auto run = ExamDecisionService::removeFromAll(m_schoolId, m_schoolName, m_academicYear, m_points,
                                                  m_maxSubjects, progress);
    try {
        // The number of records put back to their original mark, which the message reports.
        const int restored = co_await std::move(run);
        if (!self)
            co_return;
        if (key == settingsKey())
            m_enabled = false;
        NorvoSnackBar::show(this, u"تم إطفاء القرار وإرجاع "_s + QString::number(restored)
                                      + u" سجل إلى الدرجة الأصلية."_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر إطفاء القرار: "_s + NorvoWidgetKit::errorText(e));
    }
    setBusy(false);
    Q_EMIT decisionsWritten();
}

// One line of the preview: the label takes all spare width, which pushes the value to the far end.
// The row carries its own object name, while the two labels share fixed names and are found
// through their row.
QWidget *ExamDecisionPanel::statRow(const QString &label, const QString &value, const QString &objectName,
                                    QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    auto *name = new QLabel(label, row);
    name->setObjectName(u"statLabel"_s);
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name, 1);
    QLabel *shown = NorvoWidgetKit::boldLabel(value, row);
    shown->setObjectName(u"statValue"_s);
    line->addWidget(shown, 0);
    return row;
}

// Counts what the decision would do with the present numbers and shows the result in a dialog. The
// panel is busy from the count until the dialog closes, so no apply, removal or settings change
// starts from it meanwhile.
QCoro::Task<> ExamDecisionPanel::showDecisionPreview()
{
    if (m_schoolId.isEmpty() || m_busy)
        co_return;
    QPointer self(this);
    // Copied before the wait, so the table shows the same credit, limit and year that the count
    // was started with, even if the members change in between.
    const int points = m_points;
    const int maximum = m_maxSubjects;
    const QString year = NorvoWidgetKit::leftToRightIsolate(m_academicYear);
    setBusy(true);
    ExamDecisionService::PreviewCounts counts;
    auto counting = ExamDecisionService::decisionPreview(m_schoolId, points, maximum);
    try {
        counts = co_await std::move(counting);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ExamDecisionPanel:" << NorvoWidgetKit::errorText(e);
        // A failed count is only logged and opens no dialog, but the panel must still be released
        // here.
        if (self)
            setBusy(false);
        co_return;
    }
    if (!self)
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"معاينة تطبيق القرار"_s, u"examDecisionPreviewDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // Each entry holds the object name's ending, the label and the value. The row for
    // "beneficiaries" is therefore named "examDecisionPreviewRow_beneficiaries".
    const QList<std::tuple<QString, QString, QString>> rows{
        {u"academicYear"_s, u"السنة الدراسية"_s, year},
        {u"decisionPoints"_s, u"رصيد القرار"_s, QString::number(points) + u" درجة"_s},
        {u"decisionMaxSubjects"_s, u"أقصى عدد مواد"_s, QString::number(maximum) + u" مادة"_s},
        {u"beneficiaries"_s, u"الطلبة المستفيدون"_s, QString::number(counts.beneficiaries)},
        {u"passByDecision"_s, u"يتحولون إلى ناجح"_s, QString::number(counts.passByDecision)},
        {u"remainSupplementary"_s, u"يبقون مكملين"_s, QString::number(counts.remainSupplementary)},
        {u"failedBySubjectCount"_s, u"راسبون لتجاوز عدد المواد"_s, QString::number(counts.failedBySubjectCount)},
        {u"raisedSubjects"_s, u"المواد التي ترتفع للنجاح"_s, QString::number(counts.raisedSubjects)},
    };
    for (const auto &[key, label, value] : rows)
        layout->addWidget(statRow(label, value, u"examDecisionPreviewRow_"_s + key, dialog));
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E4EAF0;"_s);
    layout->addWidget(divider);
    layout->addWidget(NorvoWidgetKit::label(
        u"القرار يغيّر النتيجة النهائية فقط. الدرجات الأصلية تبقى محفوظة، ولا تتغير درجات الأشهر أو نصف السنة أو الامتحان النهائي."_s,
        u"examDecisionPreviewNote"_s, dialog));
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"examDecisionPreviewDone"_s);
    done->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(done);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);

    co_await NorvoDialogs::run(dialog);
    if (self)
        setBusy(false);
}

// Lets the committee choose how one student's credit is spread over the subjects. It reads the
// marks, opens the selection dialog and writes the choice. It works only on an editable panel with
// the decision on and no run under way.
QCoro::Task<> ExamDecisionPanel::editStudentDecision(QString studentId, QVariantMap student)
{
    if (m_readOnly || !m_enabled || m_busy || studentId.isEmpty())
        co_return;
    QPointer self(this);
    QList<QVariantMap> records;
    QVariantMap equals;
    equals.insert(u"studentId"_s, studentId);
    auto reading = NorvoDocumentStore::where(u"marks"_s, equals);
    try {
        records = co_await std::move(reading);
    } catch (const std::exception &e) {
        qDebug().noquote() << "ExamDecisionPanel:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // The decision may have been switched off, or a run started, during the read, so the
    // conditions that can change are tested again.
    if (!self || !m_enabled || m_busy)
        co_return;
    // Orders the records by subject name; the stable sort keeps records with the same name in the
    // order they were read.
    std::stable_sort(records.begin(), records.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return ExamGradeValues::subjectName(a) < ExamGradeValues::subjectName(b);
    });
    const QList<ExamDecisionService::StudentEntry> entries = ExamDecisionService::studentEntries(records);
    if (entries.isEmpty())
        co_return;
    // The limit itself is allowed: with a limit of 2, two entries open the dialog and three only
    // bring the message.
    if (entries.size() > m_maxSubjects) {
        NorvoSnackBar::show(this, u"الطالب راسب في "_s + QString::number(entries.size())
                                      + u" مواد، والقرار محدد بحد أقصى "_s + QString::number(m_maxSubjects)
                                      + u" مواد؛ لذلك لا يطبق عليه القرار."_s);
        co_return;
    }

    // One copy serves both the dialog and the save, so the choice is stored against the credit it
    // was made with.
    const int points = m_points;
    QDialog *dialog = NorvoDialogs::create(
        this, u"تعديل قرار "_s + ExamGradeValues::studentName(student, u"الطالب"_s), u"examStudentDecisionDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // Created without a parent because setWidget below hands it to the scroll area.
    auto *view = new ExamStudentDecisionView(entries, points);
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"examStudentDecisionScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(view);
    const QScreen *screen = window()->screen();
    // A screen with 1000 usable pixels of height gives 620; without a screen, 480 is used.
    const int height = screen ? int(screen->availableGeometry().height() * 0.62) : 480;
    scroll->setFixedSize(520, height);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll, 1);
    // A window sizes itself to at most two thirds of the screen's width: the body asks for its own.
    const QMargins margins = layout->contentsMargins();
    // With side margins of 24 each, this comes to 520 + 48 = 568, enough for the fixed width of
    // the scroll area.
    dialog->setMinimumWidth(520 + margins.left() + margins.right());

    auto *clear = new QPushButton(u"مسح التوزيع"_s, dialog);
    clear->setObjectName(u"examStudentDecisionClear"_s);
    // Buttons in a dialog otherwise become the default when focused, and Enter would press them.
    // Here Enter stays with the save button.
    clear->setAutoDefault(false);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"examStudentDecisionCancel"_s);
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ القرار"_s, dialog);
    save->setObjectName(u"examStudentDecisionSave"_s);
    save->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(save);
    buttonRow->addWidget(cancel);
    buttonRow->addStretch(1);
    buttonRow->addWidget(clear);
    layout->addLayout(buttonRow);
    // Clears the choice in the view only; nothing is written until the dialog is accepted.
    connect(clear, &QPushButton::clicked, view, &ExamStudentDecisionView::clearSelection);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    // The handler copies the selection at the moment of acceptance, while the view still exists.
    // The shared list lets the code after the wait use it without touching the dialog or the view.
    auto selection = std::make_shared<QStringList>();
    connect(dialog, &QDialog::accepted, dialog, [selection, view] { *selection = view->selection(); });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted || m_busy)
        co_return;

    // Set only now, so the panel is not marked busy while the dialog is open; hence the m_busy
    // test just above.
    setBusy(true);
    auto saving = ExamDecisionService::saveStudentDecision(entries, *selection, points, m_schoolId, m_schoolName,
                                                           m_academicYear, studentId, student);
    try {
        const auto outcome = co_await std::move(saving);
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تم حفظ توزيع القرار. المتبقي من الرصيد: "_s + QString::number(outcome.remaining)
                                      + u" درجة."_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تعديل قرار الطالب: "_s + NorvoWidgetKit::errorText(e));
    }
    setBusy(false);
    // Sent after a failed save as well, so a listener that reads the marks again shows what is
    // really stored.
    Q_EMIT decisionsWritten();
}
