/*
 * Builds a row from a label of fixed width and a value that stretches, so the values of rows
 * stacked under each other line up.
 */
#include "follow_up/committee_info_line.h"

#include "ui/norvo_widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

_InfoLine::_InfoLine(QString label, QString value, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_value(std::move(value))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 7);
    row->setSpacing(8);
    QLabel *name = NorvoWidgetKit::label(m_label, u"infoLineLabel"_s, this);
    QFont heavy = name->font();
    heavy.setWeight(QFont::ExtraBold);
    name->setFont(heavy);
    name->setFixedWidth(labelWidth);
    // No stretch here and a stretch of 1 below give all spare width to the value.
    row->addWidget(name, 0, Qt::AlignTop);
    QLabel *shown = NorvoWidgetKit::label(m_value, u"infoLineValue"_s, this);
    row->addWidget(shown, 1, Qt::AlignTop);
}
