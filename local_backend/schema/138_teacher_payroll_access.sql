-- The accounts department's teacher payroll: its payroll teachers and the salary payments made to
-- them, each marked with the department's user key (investorKey), which is the department's user
-- id. A department keeps only its own records. The rules table is emptied and refilled by 030 at
-- every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('teacher_salary_teachers', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the payroll teachers of own payroll'),
    ('teacher_salary_teachers', 'create', '{investor}', 'own', '{investorKey}', NULL,
     '{investorKey,name,schoolId,teacherUid,userUid,syncedFromUsers,createdAt,updatedAt}',
     'a payroll teacher added by hand or from a teacher account of own schools'),
    ('teacher_salary_teachers', 'update', '{investor}', 'own', '{investorKey}', NULL,
     '{name,schoolId,teacherUid,userUid,syncedFromUsers,updatedAt}',
     'renaming, moving and linking a payroll teacher of own payroll'),
    ('teacher_salary_teachers', 'delete', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'a payroll teacher removed from own payroll (its payments stay)'),

    ('teacher_salary_payments', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the salary payments of own payroll'),
    -- Salaries are recorded and corrected only through norvo_teacher_salary_payment_save_v1 (144),
    -- which holds the one salary per teacher and month when two saves arrive at once.
    ('teacher_salary_payments', 'delete', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'a salary payment deleted from own payroll'),

    -- The synchronisation and the name search of the pickup notice read the teacher accounts.
    -- Every caller already sees their uid, role, isActive, names, schoolId, schoolIds and _deleted
    -- (030); of the teachers of own schools these add the schools they were removed from, their
    -- assignments and their display name, nothing else.
    ('users', 'read', '{investor}', 'school', '{schoolId,schoolIds,_assignments}',
     '{archivedSchoolIds,assignments,displayName}', NULL,
     'payroll: the removals, assignments and display names of the teachers of own schools');

-- The pickup notice to a teacher carries the school of its payroll entry: the notices rows of
-- 088 and 089 (create and the upsert's row-only read, scoped by schoolId to own schools) already
-- let it through, and the push service reaches only accounts of own schools.
