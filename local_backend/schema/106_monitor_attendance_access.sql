-- The supervisor's attendance view reads the daily rows of attendance of its schools. 030 already
-- lets every role read its own schools and 068 lets a supervisor read their students; the rules
-- table is emptied and refilled by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'read', '{monitor}', 'school', '{schoolId}', NULL, NULL,
     'the supervisor''s attendance view of own schools');
