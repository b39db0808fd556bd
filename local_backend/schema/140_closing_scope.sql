-- The hand-over the overnight reminder writes without an active school: schoolId and schoolName
-- blank, accountantId the department's accountant, investorKey the department's uid. Under its own
-- key a department may write only such a record: one naming a school would count in that school's
-- day book (by schoolId, else by accountantId or schoolName), so a school is named only through the
-- school rows of 132 and 134, a school of the caller's.
-- The rules table is emptied and refilled by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_accountant_daily_closings', 'create', '{investor}', 'own', '{_ownKeyNoSchool}', NULL,
     '{accountantId,accountantName,schoolId,schoolName,date,deliveredAmount,delivered,deliveredAt,investorKey,confirmedNextDay}',
     'a past day''s hand-over confirmed by the reminder without an active school, under own key');
