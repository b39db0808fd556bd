-- The student's tuition account as the student sees it: its own payments and the payments that
-- were deleted from it, and its school's payment due dates. Reads only. The rules table is emptied
-- and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payments', 'read', '{student}', 'own', '{_ownStudent}', NULL, NULL,
     'the student''s own payments'),
    ('tuition_payment_deletions', 'read', '{student}', 'own', '{_ownStudent}', NULL, NULL,
     'the deleted payments of the student''s own account'),
    ('dovrane_payment_schedules', 'read', '{student}', 'school', '{_id,schoolId}', NULL, NULL,
     'the payment due dates of the student''s school');
