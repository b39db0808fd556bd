-- Tuition documents: the accounts department prints a student's receipt and a school's accounts
-- statement. The receipt reads the student's payments at the school and the school's payment
-- settings; the statement reads the payments (the whole collection, as far as the caller may see
-- it) for the students it is given. The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payments', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'payments of own schools: the receipt''s payment list and the statement''s period sums'),
    ('dovrane_payment_schedules', 'read', '{investor}', 'school', '{_id,schoolId}', NULL, NULL,
     'due dates and receipt orientations of own schools'),
    ('students', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'students of own schools, whose accounts the receipt and the statement print');
