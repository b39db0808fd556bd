-- A student's behaviour notes and attendance days: the student reads the records of its own student
-- document, and of the accounts of its school only the names, to say who sent a note. The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('behavior_notes', 'read', '{student}', 'own', '{_ownStudent}', NULL, NULL,
     'the student''s behaviour and activity notes'),
    ('attendance', 'read', '{student}', 'own', '{_ownStudent}', NULL, NULL,
     'the student''s attendance days'),
    ('users', 'read', '{student}', 'school', '{schoolId,schoolIds}', '{fullName,name}', NULL,
     'the name of a note''s sender of the student''s school');
