-- The accountant's day book: the accounts department (role investor) reads the hand-overs of
-- collected money of its schools and adds one per hand-over, always for one of its schools and
-- never changed or removed afterwards; a founder account of role "founder" reads those of its
-- schools and writes nothing (a founder of role investor reads them through the first row). The
-- day's payments, refunds and payment settings are read through 065 and 088; a founder of role
-- "founder" reads the payments of its schools through the last row (its refunds through 130). Hand-overs written
-- without a school (the overnight reminder's) are opened where that writer is built. The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_accountant_daily_closings', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'the day book''s hand-overs of own schools'),
    ('dovrane_accountant_daily_closings', 'create', '{investor}', 'school', '{schoolId}', NULL,
     '{accountantId,accountantName,schoolId,schoolName,date,deliveredAmount,delivered,deliveredAt,investorKey}',
     'a hand-over of collected money at one of own schools'),
    ('dovrane_accountant_daily_closings', 'read', '{founder}', 'school', '{schoolId}', NULL, NULL,
     'the founder''s read-only day book of own schools'),
    ('tuition_payments', 'read', '{founder}', 'school', '{schoolId}', NULL, NULL,
     'the payments of the founder''s read-only day book of own schools');
