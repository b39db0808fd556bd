-- The exam committee reads the marks records of its schools' students (through the student each
-- names); it changes them only through norvo_privileged_mark_write.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('marks', 'read', '{examCommittee}', 'school', '{_student}', NULL, NULL,
     'the committee''s marks editor and the records it has written');
