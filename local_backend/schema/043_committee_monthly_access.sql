-- What the plan follow-up reads of the teachers' daily entries: the committee the fields that
-- match a preparation to a plan and the page it reached, for the entries of its schools; the
-- teacher its own entries. The rules table is emptied and refilled by 030 at every start, so these
-- rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'read', '{examCommittee}', 'school', '{schoolId}',
     '{teacherId,entryType,schoolId,subjectId,subjectName,subject,gradeId,gradeName,sectionId,sectionName,'
     'fromPage,toPage,createdAt,_deleted}', NULL,
     'the page a teacher''s preparations reached, against its monthly plan'),
    ('lesson_plans', 'read', '{teacher}', 'own', '{teacherId}', NULL, NULL,
     'the teacher''s own daily entries');
