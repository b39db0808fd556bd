-- Receipt numbers are unique across every school, so recording a payment checks a new number
-- against all payments: the accounts department sees the receipt number of every payment and,
-- as before, the whole payment only at its own schools. The rules table is emptied and refilled
-- by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payments', 'read', '{investor}', 'signed_in', '{}', '{receiptNumber}', NULL,
     'receipt numbers taken at any school');
