#pragma once

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStyle>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class DovraneLiveSelector;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// Named rather than anonymous: the app is compiled in unity batches, and these names are generic.
namespace LessonPlanParts {

// "section:", the section id, ":" and the section name.
QString destinationKey(const QString &sectionId, const QString &sectionName);
// The key's second ":" part when it has at least two, else empty.
QString sectionIdOfKey(const QString &destinationKey);
// "الشعبة " and the section name.
QString sectionLabel(const QString &sectionName);

// One subject the teacher is assigned for a grade and section: its id ("name:" and the name when
// the assignment has none) and its name.
struct SubjectOption
{
    QString id;
    QString name;
    friend bool operator==(const SubjectOption &, const SubjectOption &) = default;
};

// The schools chooser: the signed-in teacher's schools, loaded when first shown and again only
// through its reload button; one school is chosen by itself and cannot be changed.
class _SchoolSelector : public QWidget
{
    Q_OBJECT
public:
    _SchoolSelector(QString currentSchoolId, std::function<void(QString id, QString name)> onChanged,
                    QWidget *parent = nullptr);
    ~_SchoolSelector() override;
    void setCurrentSchoolId(QString schoolId);

Q_SIGNALS:
    // The list arrived (or failed) and the chooser shows it.
    void loaded();
};

// The grades of one school, live, in plain text order.
class _GradeSelector : public QWidget
{
    Q_OBJECT
public:
    _GradeSelector(QString schoolId, QString currentGradeName, std::function<void(QString gradeName)> onChanged,
                   QWidget *parent = nullptr);
    ~_GradeSelector() override;
};

// The sections of one grade that students are in, live: (destination key, section label).
class _DestinationSelector : public QWidget
{
    Q_OBJECT
public:
    _DestinationSelector(QString schoolId, QString gradeName, QString currentKey,
                         std::function<void(QString key, QString label)> onChanged, QWidget *parent = nullptr);
    ~_DestinationSelector() override;
};

// The signed-in teacher's subjects for a school, grade and section, loaded when it is made (a
// dialog makes a new one when the school, grade or section changes).
class _TeacherSubjectSelector : public QWidget
{
    Q_OBJECT
public:
    _TeacherSubjectSelector(QString schoolId, QString gradeName, QString sectionId, QString currentSubjectId,
                            std::function<void(QString id, QString name)> onChanged, QWidget *parent = nullptr);
    ~_TeacherSubjectSelector() override;

Q_SIGNALS:
    void loaded();
};

// A bordered, labelled, read-only field: the value in bold, "-" when blank.
class _ProxyInfoField : public QWidget
{
    Q_OBJECT
public:
    _ProxyInfoField(QStyle::StandardPixmap icon, QString label, QString value, const QString &objectName,
                    QWidget *parent = nullptr);
};

} // namespace LessonPlanParts
