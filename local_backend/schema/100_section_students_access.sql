-- A student moved to another section of its grade takes its attendance and behaviour rows along.
-- A row that carries no school of its own is placed by the student it names, as the teachers' rows
-- are (053, 054); 098 lets the school's manager read those rows, and these let it change only their
-- section. The rules table is emptied and refilled by 030 at every start, so these rows are simply
-- added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'update', '{manager}', 'school_student', '{_student}', NULL, '{sectionId,sectionName,updatedAt}',
     'the rows of a student moved to another section'),
    ('behavior_notes', 'update', '{manager}', 'school_student', '{_student}', NULL, '{sectionId,sectionName,updatedAt}',
     'the rows of a student moved to another section');
