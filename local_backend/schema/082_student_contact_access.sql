-- The contact screen finds the student's school through its student record when the home has no
-- school id: also by the record's studentId, for records stored under another document id. The
-- rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'read', '{student}', 'own', '{_ownStudent}', '{studentId,schoolId}', NULL,
     'the school of the student record that names the student by studentId');
