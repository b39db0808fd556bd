-- The student's marks screen: the student reads its own marks records, and of the subject
-- sections of its school only the names the screen falls back to. The rules table is emptied and
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('marks', 'read', '{student}', 'own', '{_ownStudent}', NULL, NULL, 'the student''s own marks'),
    ('sections', 'read', '{student}', 'school', '{schoolId}', '{subject,teacherName,_deleted}', NULL,
     'names of the subject sections of the student''s school, for its marks');
