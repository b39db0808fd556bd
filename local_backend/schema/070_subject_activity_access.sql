-- The school manager's view of its teachers' daily entries: the subject activity counts read the
-- school's entries, and posting in a teacher's name lists that teacher's entries of the school live,
-- marks one done or not done and deletes one. Grades, exam schedules and the teachers' profiles with
-- their assignments are open to the manager already (030, 062, 063). The rules table is emptied and
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the daily entries of own schools: subject activity and a teacher''s posting history'),
    ('lesson_plans', 'update', '{manager}', 'school', '{schoolId}', NULL, '{isCompleted,updatedAt}',
     'an entry of own schools marked done or not done'),
    ('lesson_plans', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'an entry of own schools deleted from the posting history');
