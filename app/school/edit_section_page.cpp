/*
 * Builds a one-field form for renaming a section and runs the rename as a coroutine. The save
 * button and the Return key both lead to updateSection(), which takes the name from beginSave(),
 * awaits SectionService::renameSection() and hands the outcome to finishSave(). The fields and the
 * m_saving flag come from SectionNameForm; updateState() turns that flag into the button's look.
 */
#include "school/edit_section_page.h"
#include "widgets/dovrane_page_bar.h"

#include "dovrane_theme.h"
#include "services/norvo_error.h"
#include "school/section_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EditSectionPage::EditSectionPage(QString sectionId, QString currentName, QWidget *parent)
    : SectionNameForm(parent), m_sectionId(std::move(sectionId))
{
    setObjectName(u"editSectionPage"_s);
    setAutoFillBackground(true);

    auto *bar = DovranePageBar::create(this, u"تعديل الشعبة"_s, u"editSection"_s);

    auto *form = new QWidget(this);
    form->setMaximumWidth(640);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(14);
    addNameField(form, column, u"editSectionName"_s, u"editSectionSave"_s, currentName);
    connect(m_save, &QPushButton::clicked, this, [this] { updateSection(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { updateSection(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addLayout(bar);
    auto *centreRow = new QHBoxLayout;
    centreRow->addStretch(1);
    centreRow->addWidget(form, 100);
    centreRow->addStretch(1);
    layout->addLayout(centreRow);
    layout->addStretch(1);

    // Reads m_save, so it can run only after addNameField().
    updateState();
}

EditSectionPage::~EditSectionPage() = default;

void EditSectionPage::updateState()
{
    m_save->setText(m_saving ? u"جاري الحفظ..."_s : u"حفظ التعديل"_s);
    m_save->setIcon(m_saving ? QIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_save->setEnabled(!m_saving);
}

QCoro::Task<> EditSectionPage::updateSection()
{
    // Disabling the button does not stop the Return key, so a running save is checked here too.
    if (m_saving)
        co_return;
    // The page may be closed while the rename runs; after the await no member may be touched until
    // self is checked.
    QPointer self(this);
    const QString name = beginSave();
    if (name.isEmpty())
        co_return;
    // Lives in the coroutine, not the page, so the catch block may write it even when the page is
    // gone.
    QString failure;
    try {
        co_await SectionService::renameSection(m_sectionId, name);
    } catch (const std::exception &e) {
        qDebug().noquote() << "EditSectionPage:" << e.what();
        failure = u"حدث خطأ أثناء التعديل: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    finishSave(failure, u"تم تعديل الشعبة بنجاح"_s);
}
