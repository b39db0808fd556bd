-- A student's timetables: the student reads the weekly timetables and the exam timetables of its
-- school (the screens watch the whole collections and pick the student's grade and section
-- themselves). The rules table is emptied and refilled by 030 at every start, so these rows are
-- simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('student_schedules', 'read', '{student}', 'school', '{schoolId}', NULL, NULL,
     'the weekly timetables of the student''s school'),
    ('exam_schedules', 'read', '{student}', 'school', '{schoolId}', NULL, NULL,
     'the exam timetables of the student''s school');
