#include "exam_questions/question_archive_compare_page.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

_QuestionArchiveComparePage::_QuestionArchiveComparePage(QList<QVariantMap> periods, QWidget *parent)
    : QWidget(parent), m_periods(std::move(periods))
{
    setObjectName(u"questionArchiveComparePage"_s);
}

_QuestionArchiveComparePage::~_QuestionArchiveComparePage() = default;

int _QuestionArchiveComparePage::panelWidth(int availableWidth)
{
    if (availableWidth >= 900)
        return 420;
    return std::clamp(int(std::lround(availableWidth * 0.88)), 300, 420);
}
