-- The school accounts screen: the accounts department keeps the tuition accounts of its schools'
-- students (fee, discount and each payment), reads the schools' grades for the grade sections and
-- its own receiving accountants. The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'update', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'tuition accounts of own schools'' students'),
    ('tuition_payments', 'create', '{investor}', 'school_student', '{schoolId}', NULL, NULL,
     'a payment recorded at one of own schools'),
    ('grades', 'read', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'the defined grades of own schools'),
    ('dovrane_accountants', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'own receiving accountants');
