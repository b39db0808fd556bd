-- Pending students: the accounts department registers new students of its schools, corrects
-- them, removes a pending one and brings back one a manager deleted; the students' sign-in
-- accounts follow those changes. The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'create', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'a new student of one of own schools, handed to the manager'),
    ('students', 'delete', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'a pending student of one of own schools removed'),
    -- Sign-in accounts of own schools' students: found by the student they name; after a removal
    -- they name none and keep their school.
    ('users', 'read', '{investor}', 'school', '{_student,schoolId}',
     '{uid,role,fullName,name,username,schoolId,gradeId,gradeName,sectionId,sectionName,isActive,studentId,pendingStudentDeleted,studentSoftDeleted,registrationStatus,updatedAt,_deleted}',
     NULL, 'sign-in accounts of own schools'' students'),
    ('users', 'update', '{investor}', 'school', '{_student,schoolId}', NULL,
     '{fullName,name,gradeName,isActive,studentId,pendingStudentDeleted,studentSoftDeleted,sectionId,updatedAt}',
     'sign-in accounts following a pending student''s edit, removal or restore'),
    -- Deciding whether a pending student still holds money: its payments and refunds wherever they
    -- were recorded.
    ('tuition_payments', 'read', '{investor}', 'school', '{_student}', NULL, NULL,
     'payments of own schools'' students'),
    ('tuition_payment_refunds', 'read', '{investor}', 'school', '{schoolId,_student}', NULL, NULL,
     'refunds of own schools'' students');
