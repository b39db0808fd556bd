-- The daily summary: the accounts department reads the hand-overs of collected money of its
-- schools. Its other reads are open already: students and tuition_payments (065), the deleted
-- payments and the refunds (088). The day book's rules may add the same read row; a second equal
-- row grants nothing more.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_accountant_daily_closings', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'the daily summary''s hand-overs of own schools');
