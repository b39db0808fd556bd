#include "exam_questions/question_archive_manage_images_dialog.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> _QuestionArchiveManageImagesDialog::open(QWidget *, QString, QString, QList<QVariantMap>)
{
    co_return false;
}

_QuestionArchiveManageImagesDialog::_QuestionArchiveManageImagesDialog(QString academicYear, QString periodLabel,
                                                                       QList<QVariantMap> records, QWidget *parent)
    : QWidget(parent), m_academicYear(std::move(academicYear)), m_periodLabel(std::move(periodLabel)),
      m_records(std::move(records))
{
    setObjectName(u"questionArchiveManageImagesView"_s);
}

_QuestionArchiveManageImagesDialog::~_QuestionArchiveManageImagesDialog() = default;

QVariantMap _QuestionArchiveManageImagesDialog::_cleanForWrite(const QVariantMap &record)
{
    QVariantMap clean;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        if (!it.key().startsWith(u'_'))
            clean.insert(it.key(), it.value());
    return clean;
}
