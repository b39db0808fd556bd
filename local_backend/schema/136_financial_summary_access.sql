-- The financial summaries. The accounts department reads the students and payments of its schools
-- through 065's rows already. A founder account of role "founder" reads, of its schools' students,
-- only what its summary works with: the fee, its discount (the fee rules' net fee needs it), the
-- paid amount and the fields that place a student in a school; a founder of role investor reads
-- them through 065's row. The rules table is emptied and refilled by 030 at every start, so these
-- rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'read', '{founder}', 'school', '{schoolId}',
     '{tuitionFee,tuitionDiscountEnabled,tuitionDiscountType,tuitionDiscountValue,tuitionPaid,schoolId,school_id,currentSchoolId,schoolIds,school_ids,school,schoolName,school_name,currentSchoolName,_deleted}',
     NULL, 'the founder''s financial summary: fee, discount, paid and school of own schools'' students');
