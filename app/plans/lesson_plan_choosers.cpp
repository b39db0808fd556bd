#include "plans/lesson_plan_choosers.h"

namespace LessonPlanParts {

_SchoolSelector::~_SchoolSelector() = default;
_GradeSelector::~_GradeSelector() = default;
_DestinationSelector::~_DestinationSelector() = default;
_TeacherSubjectSelector::~_TeacherSubjectSelector() = default;

} // namespace LessonPlanParts
