-- The refund register: the accounts department reads the refunds of its schools (088) and clears a
-- refund's benefit, which changes only the refund's amount and benefit fields and the student's
-- tuition totals (the students row of 087). A founder account of role "founder" reads the refunds
-- of its schools and changes nothing; a founder of role investor reads them through 088's row.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payment_refunds', 'update', '{investor}', 'school_student', '{schoolId}', NULL,
     '{amount,benefitAmount,benefitCleared,benefitClearedAt,benefitClearedByUid,benefitClearedByName,benefitClearedWithoutStudent}',
     'a refund''s benefit cleared into its amount, at one of own schools'),
    ('tuition_payment_refunds', 'read', '{founder}', 'school', '{schoolId}', NULL, NULL,
     'the founder''s refund register and counts of own schools');
