/*
 * Builds a dialog with one check box per school, waits for its end and returns the ticked ids. One
 * shared list of ids carries the state: the initial ids seed it, every toggle edits it, the
 * refresh lambda reads its size for the confirming button, and the answer is copied from it. The
 * result is not read back from the boxes, so the order of ticking survives.
 */
#include "system_admin/staff_school_choice_dialog.h"

#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kContentWidth = 560;
// Share of the window's height given to the list, with a floor of 160: a window 1000 high gives
// 580, while one 200 high would give 116 and gets 160.
constexpr double kContentHeightShare = 0.58;

} // namespace

QCoro::Task<std::optional<QStringList>> StaffSchoolChoiceDialog::choose(QWidget *context, Options options,
                                                                       QList<School> schools, QStringList initial)
{
    QPointer<QDialog> dialog = NorvoDialogs::create(context, options.title, options.objectName);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // Shared by the box handlers, the refresh lambda and this coroutine, so the list can still be
    // read after the dialog has gone.
    auto selection = std::make_shared<QStringList>();
    // Duplicates would inflate the count passed to the button's text: initial ids a, b, a are kept
    // as a, b.
    for (const QString &id : std::as_const(initial)) {
        if (!selection->contains(id))
            selection->append(id);
    }

    if (!options.note.isEmpty()) {
        QLabel *note = NorvoWidgetKit::label(options.note, u"schoolChoiceNote"_s, dialog);
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"schoolChoiceList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const QWidget *window = NorvoDialogs::parentWindow(context);
    const int windowHeight = window ? window->height()
                                    : (dialog->screen() ? dialog->screen()->availableGeometry().height() : 800);
    scroll->setFixedSize(kContentWidth, qMax(160, int(windowHeight * kContentHeightShare)));
    auto *rows = new QWidget(scroll);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(rows);
    layout->addWidget(scroll);

    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(dialog, QString(), u"schoolsConfirm"_s,
                                                                          u"schoolsCancel"_s);
    buttons.confirm->setIcon(options.confirmIcon);
    const auto refresh = [confirm = buttons.confirm, selection, text = options.confirmText] {
        confirm->setText(text ? text(int(selection->size())) : QString());
        confirm->setEnabled(!selection->isEmpty());
    };
    // Connecting alone sets nothing, so this first call gives the button its text and its enabled
    // state for the initial selection.
    refresh();

    if (schools.isEmpty()) {
        column->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد مدارس"_s, u"schoolChoiceEmpty"_s, rows));
    } else {
        for (const School &school : std::as_const(schools)) {
            auto *row = new QWidget(rows);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 2, 4, 2);
            auto *box = new QCheckBox(row);
            box->setObjectName(u"schoolCheck_"_s + school.id);
            // Set before toggled is connected, so the initial state does not run the handler and
            // reorder the selection.
            box->setChecked(selection->contains(school.id));
            box->setAccessibleName(school.label);
            auto *labels = new QVBoxLayout;
            labels->setSpacing(0);
            QLabel *name = NorvoWidgetKit::label(school.label, u"schoolChoiceName"_s, row);
            labels->addWidget(name);
            if (options.showIds) {
                QLabel *id = NorvoWidgetKit::label(school.id, u"schoolChoiceId"_s, row);
                id->setLayoutDirection(Qt::LeftToRight);
                id->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                id->setFont(NorvoWidgetKit::scaled(id->font(), 0.85));
                id->setStyleSheet(u"color:#607D8B;"_s);
                labels->addWidget(id);
            }
            if (options.boxFirst) {
                line->addWidget(box);
                line->addLayout(labels, 1);
            } else {
                line->addLayout(labels, 1);
                line->addWidget(box);
            }
            QObject::connect(box, &QCheckBox::toggled, row, [selection, id = school.id, refresh](bool on) {
                // Removing first keeps an id from appearing twice and puts a fresh tick last: with
                // a, b selected, unticking and reticking a gives b, a.
                selection->removeAll(id);
                if (on)
                    selection->append(id);
                refresh();
            });
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    layout->addLayout(buttons.row);
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, [dialog = dialog.data()] { dialog->accept(); });
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, [dialog = dialog.data()] { dialog->reject(); });

    auto run = NorvoDialogs::run(dialog);
    const int result = co_await std::move(run);
    // Any end other than acceptance, and an accepted but empty selection, both come back as no
    // choice, so a returned list has at least one id.
    if (result != QDialog::Accepted || selection->isEmpty())
        co_return std::nullopt;
    co_return *selection;
}
