-- The teacher statistics screens (teachers and their subjects, subject activity, success rates)
-- read the teachers' assignments, the grades, the schools, the lesson plans, the exam schedules and
-- the marks of the schools of the one who opens them: the exam committee, the school manager, the
-- supervisor and the founder. What earlier files already open is not repeated: the teachers'
-- names for anyone (030), their assignments for the committee (042, 045), the manager (062) and
-- the supervisor and the investor-role founder (116); grades for the manager (030), the committee
-- and the supervisor (116) and the investor role (087); every member's own schools (030); marks
-- for the committee and the manager (031), the supervisor and the investor role (116); lesson
-- plans for the supervisor (110). The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- 043 and 120 show the committee the plans' matching fields but not whether a quiz was done.
    ('lesson_plans', 'read', '{examCommittee}', 'school', '{schoolId}',
     '{teacherId,schoolId,subjectName,subject,gradeName,entryType,isCompleted,_deleted}', NULL,
     'subject activity: the preparations and completed quizzes of own schools'' teachers'),
    ('exam_schedules', 'read', '{examCommittee,monitor}', 'school', '{schoolId}', NULL, NULL,
     'subject activity: the exams of own schools marked done'),
    -- A founder account of role "founder" (one of role investor reads through 087 and 116).
    ('users', 'read', '{founder}', 'school', '{_assignments}', '{assignments}', NULL,
     'success rates: the teachers'' assignments in own schools'),
    ('grades', 'read', '{founder}', 'school', '{schoolId}', NULL, NULL,
     'success rates: the grades of own schools, for the subjects of the assignments'),
    ('marks', 'read', '{founder}', 'school', '{_student}', NULL, NULL,
     'success rates: the marks of own schools'' students');
