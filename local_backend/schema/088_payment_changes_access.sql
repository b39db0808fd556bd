-- Changes of recorded payments: the accounts department (and a school manager) edits or deletes a
-- payment of a student of its schools, or gives part of it back, through the tuition money
-- functions (144_tuition_money.sql), which rewrite the student's totals and leave the audit record
-- of a deletion in the same transaction. Here are the reads those screens make, and the notices
-- deletions and refunds send to the school's audit recipients. The rules table is emptied and
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payments', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the payments of a student of own schools, recomputed on a change'),

    -- The audit records of deleted payments, written by the deletion.
    ('tuition_payment_deletions', 'read', '{investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'deleted payments of own schools'),

    -- Refunds are read; nobody but the administrator removes one, since a refund keeps its payment
    -- from being deleted.
    ('tuition_payment_refunds', 'read', '{investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'refunds of own schools, summed on every change'),

    -- Audit notices to the school's supervisors and founders (managers hold these rows by 068).
    ('notifications', 'create', '{investor}', 'school_student', '{schoolId}', NULL, NULL,
     'deletion and refund notices about own schools'),
    ('notifications', 'read', '{investor}', 'school', '{schoolId}', '{}', NULL,
     'rows only: the upsert that adds a notice');
-- The recipients (supervisors by accounts department, founders by their mark) are found among the
-- accounts of own schools, which 030 shows with those marks.
