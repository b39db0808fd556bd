-- A student's complete profile: the school manager reads every lesson row and behaviour note of a
-- student of its schools, also those that carry no school of their own and are placed by the
-- student they name (as the teachers' rows of 053 and 054 are). 030 opens only the rows whose own
-- schoolId is one of the manager's. The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'read', '{manager}', 'school', '{_student}', NULL, NULL,
     'student profile: lesson attendance of own schools'' students'),
    ('behavior_notes', 'read', '{manager}', 'school', '{_student}', NULL, NULL,
     'student profile: behaviour notes of own schools'' students');
