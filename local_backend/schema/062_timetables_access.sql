-- Timetables: the school manager keeps the school's lesson times, each section's weekly timetable
-- and the teachers' weekly lesson rows made from it (a save deletes the timetable's earlier rows and
-- writes the new ones in one batch, whose restore reads them back); to offer the lessons' teachers it
-- reads the teaching assignments of the teachers of its schools. Teachers read their own rows (042).
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('student_schedule_settings', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the lesson times of own schools'),
    ('student_schedule_settings', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'lesson-time organiser'),
    ('student_schedule_settings', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'lesson-time organiser'),
    ('student_schedules', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'timetables of own schools'),
    ('student_schedules', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'timetable save'),
    ('student_schedules', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL, 'timetable save'),
    ('schedules', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the lesson rows a timetable save replaces'),
    ('schedules', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'timetable save'),
    ('schedules', 'update', '{manager}', 'school', '{schoolId}', NULL, NULL, 'timetable save'),
    ('schedules', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the earlier rows of a saved timetable'),
    ('users', 'read', '{manager}', 'school', '{schoolId,schoolIds,_assignments}', '{assignments,displayName}', NULL,
     'the subjects and sections the teachers of own schools teach');
