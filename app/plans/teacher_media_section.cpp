#include "plans/teacher_media_section.h"

_TeacherMediaSection::_TeacherMediaSection(QList<QueryDocumentSnapshot>, bool, DeleteAction, QWidget *parent)
    : QWidget(parent)
{
}

_TeacherMediaSection::~_TeacherMediaSection() = default;

QString _TeacherMediaSection::sendingTimeText(const QVariant &) { return {}; }
