-- The accounts department's overnight reminder of undelivered money. It reads its own accounting
-- preferences (by its user id), the payments and payment deletions of its schools (rows of 065, 088
-- and 089 already open them), and the hand-overs that lower a day's balance; on a yes it writes one
-- hand-over for the past day.
-- Hand-overs of its schools carry the school's id in schoolId, or (older ones, without a school) in
-- accountantId, as the day book matches them. A hand-over the reminder writes without an active
-- school carries no school at all: the department's own key in investorKey is all that marks it.
-- The own read row opens every hand-over under the caller's key, all of them its own writing; the
-- own create row, which must not name a school, is in 140_closing_scope.sql.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_accounting_preferences', 'read', '{investor}', 'own', '{_id}', NULL, NULL,
     'the accountant id and name the reminder hands over under'),
    ('dovrane_accountant_daily_closings', 'read', '{investor}', 'school', '{schoolId,accountantId}', NULL, NULL,
     'hand-overs of own schools, which lower the reminder''s balances'),
    ('dovrane_accountant_daily_closings', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the department''s own hand-overs written without a school'),
    ('dovrane_accountant_daily_closings', 'create', '{investor}', 'school', '{schoolId}', NULL,
     '{accountantId,accountantName,schoolId,schoolName,date,deliveredAmount,delivered,deliveredAt,investorKey,confirmedNextDay}',
     'a past day''s hand-over confirmed by the reminder, at one of own schools');
