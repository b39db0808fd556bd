#include "exam_questions/question_archive_image_preview_page.h"

using namespace Qt::StringLiterals;

_QuestionArchiveImagePreviewPage::_QuestionArchiveImagePreviewPage(QVariantMap record, QString teacherName,
                                                                   QString subjectName, QWidget *parent)
    : QWidget(parent), m_record(std::move(record)), m_teacherName(std::move(teacherName)),
      m_subjectName(std::move(subjectName))
{
    setObjectName(u"questionArchiveImagePreviewPage"_s);
}

_QuestionArchiveImagePreviewPage::~_QuestionArchiveImagePreviewPage() = default;
