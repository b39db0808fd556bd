#include "exam_results/exam_decision_service.h"

#include "services/norvo_error.h"

using namespace Qt::StringLiterals;

// Skeleton: replaced by the decision service's implementation.

QString ExamDecisionService::settingsId(const QString &schoolId, const QString &academicYear)
{
    return u"decision_settings_"_s + schoolId + u'_' + academicYear;
}

QCoro::Task<ExamDecisionService::StoredSettings> ExamDecisionService::loadSettings(QString, QString)
{
    co_return StoredSettings{};
}

QCoro::Task<> ExamDecisionService::writeSettings(QString, QString, QString, QVariantMap)
{
    throw NorvoError(u"غير متاح"_s);
    co_return;
}

QCoro::Task<> ExamDecisionService::writeDecisionMark(bool, QString, QString, QString, QString, std::optional<int>,
                                                     std::optional<int>, int)
{
    throw NorvoError(u"غير متاح"_s);
    co_return;
}

ExamDecisionService::NoticeTexts ExamDecisionService::noticeTexts(const QStringList &, const QStringList &)
{
    return {};
}

QCoro::Task<> ExamDecisionService::notifyStudent(QStringList, QStringList, QVariantMap, QString, QString, QString)
{
    co_return;
}

QCoro::Task<ExamDecisionService::SchoolMarks> ExamDecisionService::readSchoolMarks(QString)
{
    co_return SchoolMarks{};
}

QCoro::Task<ExamDecisionService::ApplyOutcome> ExamDecisionService::applyToAll(QString, QString, QString, int, int,
                                                                               Progress)
{
    throw NorvoError(u"غير متاح"_s);
    co_return ApplyOutcome{};
}

QCoro::Task<int> ExamDecisionService::removeFromAll(QString, QString, QString, int, int, Progress)
{
    throw NorvoError(u"غير متاح"_s);
    co_return 0;
}

ExamDecisionService::PreviewCounts ExamDecisionService::previewCounts(const SchoolMarks &, int, int)
{
    return {};
}

QCoro::Task<ExamDecisionService::PreviewCounts> ExamDecisionService::decisionPreview(QString, int, int)
{
    co_return PreviewCounts{};
}

QList<ExamDecisionService::StudentEntry> ExamDecisionService::studentEntries(const QList<QVariantMap> &)
{
    return {};
}

QHash<QString, int> ExamDecisionService::grants(const QList<StudentEntry> &, const QStringList &, int)
{
    return {};
}

QCoro::Task<ExamDecisionService::StudentSaveOutcome> ExamDecisionService::saveStudentDecision(
    QList<StudentEntry>, QStringList, int, QString, QString, QString, QString, QVariantMap)
{
    throw NorvoError(u"غير متاح"_s);
    co_return StudentSaveOutcome{};
}
