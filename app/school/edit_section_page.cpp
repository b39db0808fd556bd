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
    : QWidget(parent), m_sectionId(std::move(sectionId))
{
    setObjectName(u"editSectionPage"_s);
    setAutoFillBackground(true);

    auto *bar = DovranePageBar::create(this, u"تعديل الشعبة"_s, u"editSection"_s);

    auto *form = new QWidget(this);
    form->setMaximumWidth(640);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(14);
    auto *label = new QLabel(u"اسم الشعبة"_s, form);
    m_name = new QLineEdit(currentName, form);
    m_name->setObjectName(u"editSectionName"_s);
    NorvoWidgetKit::setUpTextBox(m_name);
    m_name->setPlaceholderText(u"مثال: أ أو ب أو ج"_s);
    m_name->addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::LeadingPosition);
    label->setBuddy(m_name);
    m_save = new QPushButton(form);
    m_save->setObjectName(u"editSectionSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    column->addWidget(label);
    column->addWidget(m_name);
    column->addWidget(m_save);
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
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب اسم الشعبة أولاً"_s);
        emit saveFinished(false);
        co_return;
    }

    QPointer self(this);
    m_name->clearFocus();
    m_saving = true;
    updateState();
    QString failure;
    try {
        co_await SectionService::renameSection(m_sectionId, name);
    } catch (const std::exception &e) {
        qDebug().noquote() << "EditSectionPage:" << e.what();
        failure = u"حدث خطأ أثناء التعديل: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_saving = false;
    if (!failure.isEmpty()) {
        updateState();
        NorvoSnackBar::show(this, failure);
        emit saveFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم تعديل الشعبة بنجاح"_s);
    emit saveFinished(true);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this);
}
