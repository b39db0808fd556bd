-- Changes of recorded payments: the accounts department (and a school manager) edits or deletes a
-- payment of a student of its schools, or gives part of it back. Each change rewrites the
-- student's totals; a deletion leaves its audit record; deletions and refunds notify the school's
-- audit recipients. What they write names only students of the writer's schools (school_student).
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payments', 'update', '{investor,manager}', 'school_student', '{schoolId}', NULL, NULL,
     'edit of a payment of own schools'),
    ('tuition_payments', 'delete', '{investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'deletion of a payment of own schools'),
    -- A failed change writes the deleted payment back as it was.
    ('tuition_payments', 'create', '{manager}', 'school_student', '{schoolId}', NULL, NULL,
     'a deleted payment written back when its change fails'),
    ('tuition_payments', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the payments of a student of own schools, recomputed on a change'),

    -- The audit record of a deleted payment: added, never changed or removed here. The document
    -- store adds through an upsert, which needs the row to be visible to its writer.
    ('tuition_payment_deletions', 'create', '{investor,manager}', 'school_student', '{schoolId}', NULL, NULL,
     'audit record of a payment deleted at one of own schools'),
    ('tuition_payment_deletions', 'read', '{investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'deleted payments of own schools'),

    -- Refunds are added and read; nobody but the administrator removes one, since a refund keeps
    -- its payment from being deleted.
    ('tuition_payment_refunds', 'create', '{investor,manager}', 'school_student', '{schoolId}', NULL, NULL,
     'a refund of a payment of own schools'),
    ('tuition_payment_refunds', 'read', '{investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'refunds of own schools, summed on every change'),

    -- Audit notices to the school's supervisors and founders (managers hold these rows by 068).
    ('notifications', 'create', '{investor}', 'school_student', '{schoolId}', NULL, NULL,
     'deletion and refund notices about own schools'),
    ('notifications', 'read', '{investor}', 'school', '{schoolId}', '{}', NULL,
     'rows only: the upsert that adds a notice');
-- The recipients (supervisors by accounts department, founders by their mark) are found among the
-- accounts of own schools, which 030 shows with those marks.
