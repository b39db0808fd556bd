-- The system administrator's schools screen removes a school's records collection by collection
-- (the ones not opened to him elsewhere are here), and his users list marks the transfer records of
-- a deleted teacher. The rules table is emptied and refilled by 030 at every start, so these rows
-- are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note)
SELECT c, op, '{}', 'admin', '{}', NULL, NULL, 'school deletion: the records of the school'
FROM unnest(ARRAY['lesson_plans', 'notifications', 'tuition_payments']) c,
     unnest(ARRAY['read', 'delete']) op;

INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('teacher_transfer_history', 'read', '{}', 'admin', '{}', NULL, NULL,
     'users list: the records that name a deleted teacher'),
    ('teacher_transfer_history', 'update', '{}', 'admin', '{}', NULL,
     '{accountDeletionRecordedAt,accountDeletionRecordedBy,oldTeacherAccountDeleted,newTeacherAccountDeleted}',
     'users list: the deletion marks');
