-- The client writes a notice or a grade-change entry as an upsert (insert, or update on the same
-- path), and the database lets an upsert through only for a row its writer may also see. These
-- rows let a teacher "see" no field at all of what it needs for its own writes: the notices of its
-- schools, and the grade-change entries naming it as their teacher.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('notifications', 'read', '{teacher}', 'school', '{schoolId}', '{}', NULL,
     'a teacher''s own notice writes (upserts); shows no field'),
    ('grade_change_logs', 'read', '{teacher}', 'own', '{teacherUid}', '{}', NULL,
     'a teacher''s own grade-change entries (upserts); shows no field');
