-- The manager's daily general attendance: the register writes one daily row of attendance per
-- school, student and day, always carrying the register's school. 030 already lets a manager read
-- its schools and their students and read, change and remove the attendance rows of its schools;
-- a first save of a day also creates rows. The rules table is emptied and refilled by 030 at every
-- start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'create', '{manager}', 'school_student', '{schoolId}', NULL, NULL,
     'the daily register''s rows of the students of own schools');
