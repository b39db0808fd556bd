-- What the exam committee reads of other records: the teachers of its schools with their teaching
-- assignments, and their weekly lesson rows; a teacher reads its own lesson rows. Committee
-- accounts are created and rebound by the administrator, whose rows in 030 already cover users
-- and schools; the committee reads its own profile and schools through the rows there too. The
-- rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- The sign-in lookup row already shows every profile's name, role and school fields; the
    -- committee needs the assignments on top, and only of the profiles of its schools.
    ('users', 'read', '{examCommittee}', 'school', '{schoolId,schoolIds}', '{assignments}', NULL,
     'the teachers of the committee''s schools and what they teach'),
    ('schedules', 'read', '{examCommittee}', 'school', '{schoolId}',
     '{ownerId,dayName,timeText,subject,subjectName,schoolName,gradeName,sectionName,_deleted}', NULL,
     'lesson counts and compensation slots of the teachers of the committee''s schools'),
    ('schedules', 'read', '{teacher}', 'own', '{ownerId}', NULL, NULL,
     'the teacher''s own weekly lesson rows');
