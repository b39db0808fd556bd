#include "exam_questions/question_archive_upload_dialog.h"

#include "exam_questions/exam_committee_questions_page.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> _QuestionArchiveUploadDialog::open(QWidget *, Arguments)
{
    co_return false;
}

QString _QuestionArchiveUploadDialog::_defaultAcademicYear(QDate today)
{
    // The same school year the committee's question requests start with.
    return CommitteeQuestionDeliveryPage::_defaultAcademicYear(today);
}

_QuestionArchiveUploadDialog::_QuestionArchiveUploadDialog(Arguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(u"questionArchiveUploadView"_s);
}

_QuestionArchiveUploadDialog::~_QuestionArchiveUploadDialog() = default;
