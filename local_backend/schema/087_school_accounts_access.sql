-- The school accounts screen: the accounts department keeps the tuition accounts of its schools'
-- students, reads the schools' grades for the grade sections and its own receiving accountants.
-- Payments and discounts go through the tuition money functions (144_tuition_money.sql), whose
-- write guard also keeps the paid total and the discount out of this row's reach. The rules table
-- is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'update', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'tuition accounts of own schools'' students'),
    ('grades', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'the defined grades of own schools'),
    ('dovrane_accountants', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'own receiving accountants');
