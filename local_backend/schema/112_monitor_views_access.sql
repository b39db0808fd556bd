-- The supervisor's student level view shows when each student of its schools was last seen in the
-- portal; a student record without its own time falls back to the student's sign-in account, found
-- by its school or by the student it names, matched by its uid, user name or student id and kept
-- only when its school is one of the scope (the fields shown here); 068 and 101 already open the
-- students, the teachers' records and the schools of the scope; the rules table is emptied and
-- refilled by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('users', 'read', '{monitor}', 'school', '{schoolId,_student}', '{uid,username,studentId,schoolId,lastSeenAt,lastSeen,_deleted}', NULL,
     'the supervisor''s student level view: last activity of own schools'' students');
