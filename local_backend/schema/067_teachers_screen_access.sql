-- The teachers screen of a school's manager and the linking of a manager to a school. The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- The live list of teacher accounts passes over a teacher removed from the school, which stays
    -- in its schoolIds (the other fields the screen reads are open already: 030, 062, 063).
    ('users', 'read', '{manager}', 'school', '{schoolId,schoolIds,_assignments}', '{archivedSchoolIds}', NULL,
     'teachers screen: the schools a teacher of own schools was removed from'),
    -- The school's history of moved subjects and removed teachers, read under the cards.
    ('teacher_transfer_history', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'teachers screen: the history of own schools');
-- The administrator's link of a manager to a school writes the manager's schoolIds, schoolNames and
-- updatedAt over the schools it reads: its users and schools rows of 030 cover both.
