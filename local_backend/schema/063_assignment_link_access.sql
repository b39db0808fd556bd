-- The school's exam schedules, kept by its manager; the teacher-assignment link of the administrator
-- and of a school's manager, which writes the teacher's links and fills the school's existing
-- timetables and the teachers' lesson rows made from them. The rules table is emptied and refilled
-- by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('exam_schedules', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the exam schedules of the sections of own schools'),
    ('exam_schedules', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'a new exam schedule'),
    ('exam_schedules', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'a saved exam schedule again, an exam marked as held'),
    ('exam_schedules', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL, 'an exam schedule removed'),
    ('exam_schedules', 'read', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('exam_schedules', 'create', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('exam_schedules', 'update', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('exam_schedules', 'delete', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),

    -- The link's schedule sync: a section's timetable gets the teacher in the lessons of its subject,
    -- and each such lesson its one lesson row (the school's manager has these rows from 062).
    ('student_schedules', 'read', '{}', 'admin', '{}', NULL, NULL, 'link: the school''s timetables'),
    ('student_schedules', 'update', '{}', 'admin', '{}', NULL, NULL, 'link: the lessons of the subject'),
    ('schedules', 'read', '{}', 'admin', '{}', NULL, NULL, 'link: the rows of a timetable'),
    ('schedules', 'create', '{}', 'admin', '{}', NULL, NULL, 'link: the teacher''s lesson rows'),
    ('schedules', 'update', '{}', 'admin', '{}', NULL, NULL, 'link: the teacher''s lesson rows'),
    ('schedules', 'delete', '{}', 'admin', '{}', NULL, NULL, 'link: the rows the lessons had before'),

    -- A manager links the teachers of its schools: it reads what every teacher teaching there is
    -- linked to (the conflict check) and writes the link fields; the write guard of 030 keeps the
    -- links and the school list within the manager's schools.
    ('users', 'read', '{manager}', 'school', '{schoolId,schoolIds,_assignments}', '{assignments,subjects,updatedAt}', NULL,
     'link: the links of the teachers of own schools'),
    ('users', 'update', '{manager}', 'school', '{schoolId,schoolIds,_assignments}', NULL,
     '{schoolIds,schoolNames,subjects,assignments,updatedAt}', 'link: a teacher''s links');
