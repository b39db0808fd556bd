#include "exam_results/committee_marks_editor_page.h"

// Skeleton: replaced by the marks editor's implementation.

CommitteeMarksEditorPage::CommitteeMarksEditorPage(QStringList schoolIds, bool readOnly, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("committeeMarksEditorPage"));
}

CommitteeMarksEditorPage::~CommitteeMarksEditorPage() = default;
