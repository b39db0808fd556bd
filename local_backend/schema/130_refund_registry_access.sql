-- The refund register: the accounts department reads the refunds of its schools (088) and clears a
-- refund's benefit through norvo_refund_benefit_clear_v1 (144_tuition_money.sql). A founder
-- account of role "founder" reads the refunds of its schools and changes nothing; a founder of
-- role investor reads them through 088's row.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payment_refunds', 'read', '{founder}', 'school', '{schoolId}', NULL, NULL,
     'the founder''s refund register and counts of own schools');
