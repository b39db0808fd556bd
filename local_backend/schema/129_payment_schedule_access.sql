-- The payment settings screen: the accounts department writes the settings record of each of its
-- schools (document id = the school's id; reading it is opened by 065) and re-prices the school's
-- students, whose updates 087 already opens to it, and reads the school's grades (087). The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_payment_schedules', 'create', '{investor}', 'school', '{_id}', NULL,
     '{schoolId,schoolName,dates,tuitionOptions,tuitionByGrade,accountantName,accountantId,receiptA4Orientation,receiptA5Orientation,updatedAt}',
     'payment settings of own schools'),
    ('dovrane_payment_schedules', 'update', '{investor}', 'school', '{_id}', NULL,
     '{schoolId,schoolName,dates,tuitionOptions,tuitionByGrade,accountantName,accountantId,receiptA4Orientation,receiptA5Orientation,updatedAt}',
     'payment settings of own schools');
