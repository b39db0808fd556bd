#pragma once

#include <QLabel>
#include <QSharedPointer>
#include <QString>
#include <optional>

class QuerySnapshotStream;

// The number of students of a school, grade and section, live, in a small pill: "<n> طالب".
// A grade or section that is absent or blank does not narrow the count.
class StudentCountBadge : public QLabel
{
    Q_OBJECT
public:
    StudentCountBadge(QString schoolId, std::optional<QString> gradeName = std::nullopt,
                      std::optional<QString> sectionName = std::nullopt, QWidget *parent = nullptr);
    ~StudentCountBadge() override;

    int count() const { return m_count; }

private:
    void setCount(int count);

    QSharedPointer<QuerySnapshotStream> m_stream;
    int m_count = 0;
};
