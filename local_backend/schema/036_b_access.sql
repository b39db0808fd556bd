-- The grade-change report of the bulk marks screen adds its audit entry and notices through the
-- document store's upsert, and an upsert's new row must also pass a read rule. Teachers get only
-- what that check needs: the audit entries naming them as the teacher, and the bare rows of their
-- schools' notices (no field of a notice is shown to them).
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('grade_change_logs', 'read', '{teacher}', 'own', '{teacherUid}', NULL, NULL,
     'grade-change audit entries the teacher wrote (the upsert that adds one reads it back)'),
    ('notifications', 'read', '{teacher}', 'school', '{schoolId}', '{}', NULL,
     'rows only, no fields: the upsert that adds a grade-change notice reads it back');
