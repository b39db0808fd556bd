-- The quiz screen's notices and audit entries go in as upserts (insert, or update on the same
-- path), and the database lets an upsert through only for a row its writer may also see. These
-- rows let a teacher see, of the notices and grade-change entries of its own schools, no field at
-- all: enough for its own writes, nothing to read.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('notifications', 'read', '{teacher}', 'school', '{schoolId}', '{}', NULL,
     'a teacher''s own notice writes (upserts); shows no field'),
    ('grade_change_logs', 'read', '{teacher}', 'school', '{schoolId}', '{}', NULL,
     'a teacher''s own grade-change entries (upserts); shows no field');
