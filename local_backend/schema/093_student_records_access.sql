-- The school manager's student records: the register of its schools' students with their last
-- activity, the approval of the students the accounts department handed over, quick edits and the
-- hiding of a student, the students' sign-in accounts, editing and moving a student, a student's
-- complete profile and notices to students. The rules table is emptied and refilled by 030 at every
-- start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- The students' sign-in accounts of own schools: found by the student they name or by their
    -- school, with their activity.
    ('users', 'read', '{manager}', 'school', '{schoolId,_student}',
     '{uid,role,fullName,name,username,email,schoolId,schoolName,gradeId,gradeName,sectionId,sectionName,isActive,studentId,studentSoftDeleted,registrationStatus,lastSeenAt,lastSeen,createdAt,updatedAt,_deleted}',
     NULL, 'student register: sign-in accounts of own schools'' students'),
    ('users', 'create', '{manager}', 'school', '{schoolId}', NULL,
     '{uid,role,fullName,name,username,email,isActive,mustChangePassword,studentId,schoolId,schoolName,gradeId,gradeName,sectionId,sectionName,createdAt,updatedAt}',
     'a new student sign-in account of an own school'),
    ('users', 'update', '{manager}', 'school', '{schoolId,_student}', NULL,
     '{fullName,name,username,isActive,studentSoftDeleted,schoolId,schoolName,gradeId,gradeName,sectionId,sectionName,registrationStatus,updatedAt}',
     'student sign-in accounts following approval, hiding, renaming and moves'),

    -- A notice to all students reaches every student of the platform: the fields its record copies.
    ('students', 'read', '{manager}', 'signed_in', '{}',
     '{fullName,userUid,schoolId,schoolName,gradeName,sectionId,sectionName,_deleted}', NULL,
     'notice to all students of the platform');
