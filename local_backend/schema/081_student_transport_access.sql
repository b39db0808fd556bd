-- The student's bus screen reads its own transport link for the fee: only the fields that decide
-- and carry it, never the contractor's or the driver's ids. The rules table is emptied and
-- refilled by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('transport_assignments', 'read', '{student}', 'own', '{_ownStudent}',
     '{studentId,schoolId,transportEnabled,dovraneTransportFee,_deleted}', NULL,
     'the student''s own transport link: its fee');
