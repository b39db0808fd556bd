#include "plans/lesson_plan_page.h"

#include "services/firestore/query_snapshot_stream.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>

LessonPlanPage::~LessonPlanPage() = default;
